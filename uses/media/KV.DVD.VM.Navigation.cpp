/*
 * Runs the navigation side of a DVD player: it keeps the current domain, title set, program chain,
 * program and cell in FState and moves between them. The Select and Jump methods choose a
 * position, while the Start and Finish methods run the chain's commands and return a link saying
 * what comes next. FollowLink turns such links into further moves until one asks for a cell to be
 * played, the machine stops, or a link needs no move. Menu calls and program steps are tried on a
 * clone that is assigned back only on success; a title jump saves the state and restores it on
 * failure. Titles, chains, programs and cells are numbered from 1, so each table access subtracts
 * 1.
 */
#include "KV.DVD.VM.h"

#include <algorithm>
#include <cctype>

#include "KV.DVD.VMG.h"
#include "KV.DVD.VTS.h"
#include "KV.DVD.h"
#include "System.Math.h"

namespace {

using Link_t = TkvDVD_VM_LinkTarget;

Link_t MakeLink(TkvDVD_VM_CommandKind Kind) { return Link_t::Make(Kind); }

bool IsAngleBlockCell(const TkvDVD_PGC_CellPlayback& C) {
  return C.Category.BlockType() == bAngle && C.Category.CellType() != cNormal;
}

// The menu language unit for a register holding two letters: the last unit from the second
// on whose code matches ignoring case, else the first.
const TkvDVD_VxxM_PGCI_UT::TVxxM_LU* ChooseLanguageUnit(const TkvDVD_VxxM_PGCI_UT& Table, uint16_t Language) {
  // The units and their language codes are parallel lists; taking the shorter length keeps index i
  // valid in both.
  const size_t N = std::min(Table.FLUs.size(), Table.FLUEntries.size());
  if (N == 0) return nullptr;
  // The first letter is in the high byte: 0x656E splits into 0x65 'e' and 0x6E 'n'.
  const int Hi = std::tolower(Language >> 8), Lo = std::tolower(Language & 0xFF);
  // Stopping at 1 leaves unit 0 as the fallback and keeps the unsigned index from wrapping below
  // zero; with a single unit the loop does not run.
  for (size_t i = N - 1; i >= 1; --i) {
    const uint8_t* Code = Table.FLUEntries[i].LanguageCode;
    if (std::tolower(Code[0]) == Hi && std::tolower(Code[1]) == Lo) return &Table.FLUs[i];
  }
  return &Table.FLUs[0];
}

}  // namespace

TkvDVDVideoManager* TkvDVD_VM::VMG() const { return FDVD ? FDVD->VideoManager() : nullptr; }

void TkvDVD_VM::InsertDVD(TkvDVDVideo* DVD) {
  // Ejecting first clears the state of the old disc, whose title set and chain pointers would
  // otherwise outlive the change.
  if (FDVD) EjectDVD();
  FDVD = DVD;
  ResetVM();
}

void TkvDVD_VM::EjectDVD() {
  FDVD = nullptr;
  FVOB.reset();
  EnterDomain(dNone);
  FNav = TkvDVD_VM_NavInfo{};
  // The state holds raw pointers into the disc's tables, so it must not survive the disc. The disc
  // object itself is only forgotten here, not deleted.
  FState = TkvDVD_VM_State{};
}

void TkvDVD_VM::ResetVM() {
  InitRegisters();
  EnterDomain(dFirstPlay);
}

void TkvDVD_VM::SetButton(uint16_t Button) {
  // Register 8 holds the button number in its upper six bits, so button 3 is stored as 3072.
  // Button 0 means "keep the current selection"; numbers above 63 do not fit in 16 bits.
  if (Button != 0) SetSPRM(8, uint16_t(Button * 1024));
}

int32_t TkvDVD_VM::CellCount() const {
  return FState.ProgramChain ? int32_t(FState.ProgramChain->FCellPlayback.size()) : 0;
}

const TkvDVD_PGC_CellPlayback* TkvDVD_VM::Cell(int32_t Num) const {
  // CellCount is 0 without a chain, so this one test also guards the chain pointer used below.
  if (Num < 1 || Num > CellCount()) return nullptr;
  return &FState.ProgramChain->FCellPlayback[size_t(Num) - 1];
}

bool TkvDVD_VM::GetVideoAttributes(TkvDVD_VideoAttributes& Attributes) const {
  Attributes = TkvDVD_VideoAttributes{};
  const TkvDVDTitleSet* VTS = FState.VTS;
  switch (FState.Domain) {
    case dVTS:
      if (!VTS) return false;
      Attributes = VTS->VTSI_MAT().VTST_VOBS_Attributes.VideoAttributes;
      return true;
    case dVTSM:
      if (!VTS || !VTS->HasMenuVOB()) return false;
      Attributes = VTS->VTSI_MAT().VTSM_VOBS_Attributes.VideoAttributes;
      return true;
    // First play, the manager menu and no domain at all share this branch, and it fails when the
    // disc has no manager menu video.
    default: {
      const TkvDVDVideoManager* M = VMG();
      if (!M || !M->HasMenuVOB()) return false;
      Attributes = M->VMGM_MAT().VMGM_VOBS_Attributes.VideoAttributes;
      return true;
    }
  }
}

bool TkvDVD_VM::NavGetTitleCount(int32_t& TitleCount) const {
  const TkvDVDVideoManager* M = VMG();
  // Without a disc the count is 0 and the call still succeeds. Callers rely on this: their range
  // test then rejects every title number before VMG() is dereferenced.
  TitleCount = M ? int32_t(M->VMG_TT_SRPT().FTitles.size()) : 0;
  return true;
}

bool TkvDVD_VM::NavGetTitleChapterCount(int32_t TitleNum, int32_t& ChapterCount) const {
  ChapterCount = 0;
  int32_t Count;
  NavGetTitleCount(Count);
  if (TitleNum < 1 || TitleNum > Count) return false;
  ChapterCount = VMG()->VMG_TT_SRPT().FTitles[size_t(TitleNum) - 1].NumberOfChapters.ToInt32();
  return true;
}

bool TkvDVD_VM::NavGetTitleAngleCount(int32_t TitleNum, int32_t& AngleCount) const {
  AngleCount = 0;
  int32_t Count;
  NavGetTitleCount(Count);
  if (TitleNum < 1 || TitleNum > Count) return false;
  AngleCount = VMG()->VMG_TT_SRPT().FTitles[size_t(TitleNum) - 1].NumberOfAngles;
  return true;
}

bool TkvDVD_VM::NavGetCurrentTitleInfo(int32_t& TitleNum, int32_t& ChapterNum) const {
  TitleNum = 0;
  ChapterNum = 0;
  switch (FState.Domain) {
    case dVMG:
    case dVTSM: {
      const TDomainChains Chains = GetDomainChains();
      const int32_t N = FState.ProgramChainNum;
      if (N < 1 || N > int32_t(Chains.EntryBytes.size())) return false;
      // In a menu there is no title, so TitleNum stays 0 and ChapterNum carries the low four bits
      // of the chain's entry byte: 0x83 gives 3.
      ChapterNum = Chains.EntryBytes[size_t(N) - 1] & 0x0F;
      return true;
    }
    case dVTS: {
      const TkvDVDVideoManager* M = VMG();
      if (!FState.VTS || !M) return false;
      int32_t TitleUnit = 0;
      // The chapter table knows only titles within this set; the manager's table then maps set and
      // title unit to the disc-wide number. No match there makes the whole call fail.
      FState.VTS->VTS_PTT_SRPT().GetChapterAndTitleUnitNumbers(FState.ProgramChainNum, FState.ProgramNum, TitleUnit,
                                                               ChapterNum);
      TitleNum = M->VMG_TT_SRPT().FindTitleNumber(FState.VTSNum, TitleUnit);
      return TitleNum > 0;
    }
    default: return false;
  }
}

bool TkvDVD_VM::NavGetCurrentTitleProgram(int32_t& TitleNum, int32_t& PGCNum, int32_t& ProgramNum) const {
  TitleNum = 0;
  PGCNum = FState.ProgramChainNum;
  ProgramNum = FState.ProgramNum;
  if (FState.Domain == dVTS) {
    int32_t Chapter;
    NavGetCurrentTitleInfo(TitleNum, Chapter);
  }
  // The numbers are filled in either way; the result tells whether playback has started with a
  // chain selected.
  return FState.Started && FState.ProgramChain;
}

// ---------------------------------------------------------------------------
// Domains, title sets and chains
// ---------------------------------------------------------------------------

void TkvDVD_VM::EnterDomain(TkvDVD_Domain Domain) {
  FState.Domain = Domain;
  // Leaving for these domains forgets the set number but keeps the VTS pointer. Anything that
  // needs the number, such as a resume point, must be stored before this call.
  if (Domain == dNone || Domain == dFirstPlay || Domain == dVMG) FState.VTSNum = 0;
}

bool TkvDVD_VM::SelectTitleSet(int32_t VTSNum) {
  if (!FDVD || VTSNum < 1) return false;
  TkvDVDTitleSet* TS = nullptr;
  String Error;
  // The disc counts title sets from 0. A failure here leaves the state as it was.
  if (!FDVD->TryGetTitleSet(VTSNum - 1, TS, Error) || !TS) return false;
  FState.VTSNum = VTSNum;
  FState.VTS = TS;
  // The old chain, layout and time map belong to the previous selection, so they are dropped. The
  // caller has to select a chain again before anything can play.
  FState.ProgramChain = nullptr;
  FState.ProgramChainNum = 0;
  FState.ProgramChainLayout = BuildChainLayout(nullptr);
  FState.PGCTimeMap = nullptr;
  FState.CellNum = 0;
  FState.ProgramNum = 0;
  TkvDVD_VideoAttributes V;
  // The attributes are picked by the domain in force at this moment; 720 by 480 stands in when
  // there are none.
  FState.Resolution = GetVideoAttributes(V) ? V.GetStorageResolution() : TSize(720, 480);
  return true;
}

TkvDVD_VM::TDomainChains TkvDVD_VM::GetDomainChains() const {
  TDomainChains C;
  const TkvDVD_VxxM_PGCI_UT* Menus = nullptr;
  switch (FState.Domain) {
    case dVTS:
      if (FState.VTS) {
        const TkvDVD_VTS_PGCI_UT& T = FState.VTS->VTS_PGCI_UT();
        C.PGCs = &T.FPGCs;
        // Entry bytes run parallel to the chains; FindMenuChainNumber and NavGetCurrentTitleInfo
        // look them up by chain number.
        for (const TkvDVD_PGCI_PGC_Info& I : T.FPGCInfos) C.EntryBytes.push_back(I.EntryMaskAndTitleNum);
        C.TimeMaps = &FState.VTS->VTS_TMAPTI();
      }
      return C;
    case dFirstPlay:
    case dVMG:
      if (const TkvDVDVideoManager* M = VMG()) Menus = &M->VMGM_PGCI_UT();
      break;
    case dVTSM:
      if (FState.VTS) Menus = &FState.VTS->VTSM_PGCI_UT();
      break;
    default: return C;
  }
  if (!Menus) return C;
  // Register 0 supplies the menu language. A table without units leaves PGCs unset, so there is no
  // chain to select.
  if (const auto* LU = ChooseLanguageUnit(*Menus, FState.SPRM.GetRegister(0))) {
    C.PGCs = &LU->PGCs;
    for (const TkvDVD_LU_Row& R : LU->LURows) C.EntryBytes.push_back(R.PGCType.FByte);
  }
  return C;
}

bool TkvDVD_VM::SelectProgramChain(int32_t Number) {
  const TDomainChains Chains = GetDomainChains();
  // A number out of range, including the 0 that means "no such chain", is refused and the current
  // chain stays selected.
  if (Number < 1 || Number > Chains.Count()) return false;
  FState.ProgramChain = &(*Chains.PGCs)[size_t(Number) - 1];
  FState.ProgramChainNum = Number;
  // Callers that want another program must set it after this call. CellNum is not touched here.
  FState.ProgramNum = 1;
  FState.ProgramChainLayout = BuildChainLayout(FState.ProgramChain);
  // Only the title domain supplies time maps, so menu chains get null.
  FState.PGCTimeMap =
      Chains.TimeMaps && !Chains.TimeMaps->FVTS_TMAPs.empty() ? Chains.TimeMaps->GetTMAPPtr(Number - 1) : nullptr;
  return true;
}

void TkvDVD_VM::SelectFirstPlayChain() {
  EnterDomain(dFirstPlay);
  const TkvDVDVideoManager* M = VMG();
  FState.ProgramChain = M ? &M->FirstPlayPGC() : nullptr;
  // The first-play chain stands outside the numbered tables, hence number 0.
  FState.ProgramChainNum = 0;
  FState.ProgramChainLayout = BuildChainLayout(FState.ProgramChain);
  FState.PGCTimeMap = nullptr;
}

int32_t TkvDVD_VM::FindMenuChainNumber(int32_t MenuID) const {
  const TDomainChains Chains = GetDomainChains();
  const int32_t N = std::min<int32_t>(Chains.Count(), int32_t(Chains.EntryBytes.size()));
  for (int32_t i = 0; i < N; ++i)
    if (Chains.EntryBytes[size_t(i)] == (0x80 | MenuID)) return i + 1;
  return 0;
}

bool TkvDVD_VM::SelectMenuChain(int32_t MenuID) {
  // The menu domain must be entered before the call, because the chain list is taken from the
  // current domain.
  if (FState.Domain != dVMG && FState.Domain != dVTSM) return false;
  return SelectProgramChain(FindMenuChainNumber(MenuID));
}

// Saves where a title was left so that RSMLink can return to it. Cell 0 stands for the current
// cell. It has to run before the domain changes, as EnterDomain may zero VTSNum and RSMLink
// refuses a set number below 1.
void TkvDVD_VM::StoreResumePoint(int32_t Cell, int32_t Block) {
  TkvDVD_VM_ResumeState& R = FState.Resume;
  R.CellNum = Cell != 0 ? Cell : FState.CellNum;
  R.BlockNum = Block;
  R.VTSNum = FState.VTSNum;
  R.PGCNum = FState.ProgramChainNum;
  // Registers 4 to 8 cover title, title in set, chain, chapter and button; RSMLink writes the same
  // five back.
  for (int32_t i = 0; i < 5; ++i) R.SysRegisters[i] = FState.SPRM.Registers[4 + i];
}

// Selects a chapter without starting it. Failures after SelectTitleSet leave the title set changed
// and no chain selected, so a caller that must go on playing has to restore the state itself, as
// NavPlayTitle does.
bool TkvDVD_VM::JumpToPart(int32_t VTSNum, int32_t TitleInSet, int32_t Part) {
  if (VTSNum <= 0 || TitleInSet <= 0 || Part <= 0 || !FDVD || VTSNum > FDVD->GetTitleSetCount()) return false;
  if (!SelectTitleSet(VTSNum)) return false;
  EnterDomain(dVTS);
  const TkvDVD_VTS_PTT_SRPT& PTT = FState.VTS->VTS_PTT_SRPT();
  if (TitleInSet > PTT.TitleUnitCount()) return false;
  const std::vector<TkvDVD_VTS_PTT_SRPT::TVTS_PTT> Parts = PTT.TitleUnitPTTs(TitleInSet - 1);
  if (Part > int32_t(Parts.size())) return false;
  // The chapter table names a chain and a program. If part 3 maps to chain 5, program 2, register
  // 6 becomes 5, register 7 becomes 3 and ProgramNum ends as 2.
  const int32_t PGCN = Parts[size_t(Part) - 1].PGCNumber.ToInt32();
  const int32_t PGN = Parts[size_t(Part) - 1].ProgramNumber.ToInt32();
  const TkvDVDVideoManager* M = VMG();
  const int32_t TTN = M ? M->VMG_TT_SRPT().FindTitleNumber(VTSNum, TitleInSet) : 0;
  SetSPRM(6, uint16_t(PGCN));
  SetSPRM(7, uint16_t(Part));
  SetSPRM(4, uint16_t(TTN));
  if (TTN == 0) {
    FState.ProgramChain = nullptr;
    FState.ProgramChainLayout = BuildChainLayout(nullptr);
    FState.PGCTimeMap = nullptr;
    return false;
  }
  SetSPRM(5, uint16_t(TitleInSet));
  const bool Ok = SelectProgramChain(PGCN);
  // Must follow SelectProgramChain, which resets the program to 1.
  FState.ProgramNum = PGN;
  return Ok;
}

bool TkvDVD_VM::JumpToTitle(int32_t TitleNum, int32_t Part) {
  int32_t Count;
  NavGetTitleCount(Count);
  if (TitleNum < 1 || TitleNum > Count) return false;
  const TkvDVD_VMG_TitleDetails& T = VMG()->VMG_TT_SRPT().FTitles[size_t(TitleNum) - 1];
  // Translates the disc-wide title number into a title set and the title's number inside that set.
  return JumpToPart(T.VTSNumberContaining, T.NumberInVTS, Part);
}

// Derives the program, and in a title also the chapter register, from CellNum. False means that
// the cell lies outside the chain or belongs to no program; StartCell and FinishCell take that as
// the end of the chain.
bool TkvDVD_VM::SyncProgramWithCell() {
  const TkvDVD_PGC* PGC = FState.ProgramChain;
  if (!PGC || FState.CellNum < 1 || FState.CellNum > CellCount()) return false;
  const int32_t Program = PGC->FindProgramNumberForCellNum(FState.CellNum);
  if (Program < 1) return false;
  FState.ProgramNum = Program;
  if (FState.Domain == dVTS && FState.VTS) {
    int32_t TitleUnit = 0, Chapter = 0;
    if (FState.VTS->VTS_PTT_SRPT().GetChapterAndTitleUnitNumbers(FState.ProgramChainNum, Program, TitleUnit, Chapter))
      SetSPRM(7, uint16_t(Chapter));
  }
  return true;
}

// ---------------------------------------------------------------------------
// Chains, programs and cells
// ---------------------------------------------------------------------------

TkvDVD_VM_LinkTarget TkvDVD_VM::PreCommandsOrProgram() {
  const TkvDVD_PGC* PGC = FState.ProgramChain;
  Link_t Link;
  // A link produced by the pre-commands replaces normal play, so the program starts only when they
  // yield none. Both callers have already checked that the chain is not null.
  if (PGC->HasCommandTable() && ExecuteCommandList(PGC->FCommandTable.FPreCommands, 0, -1, Link)) return Link;
  return StartProgram();
}

TkvDVD_VM_LinkTarget TkvDVD_VM::StartProgramChain() {
  const TkvDVD_PGC* PGC = FState.ProgramChain;
  if (!PGC) return MakeLink(mVM_CmdExit);
  // Program, cell and block are reset before the pre-commands run, so links that move relative to
  // the position start from the top of the chain.
  FState.ProgramNum = 1;
  FState.CellNum = 0;
  FState.CellBlock = 0;
  const TkvDVD_PGC_PlaybackMode& Mode = PGC->FPGCHeader.PlaybackMode;
  if (Mode.Mode() != mSequential) {
    // Random and shuffle only choose the first program.
    const int32_t Count = Mode.ProgramCount();
    // Random(Count) yields 0 to Count - 1, so a count of 4 picks a program from 1 to 4.
    FState.ProgramNum = Count > 0 ? Random(Count) + 1 : 1;
  }
  return PreCommandsOrProgram();
}

TkvDVD_VM_LinkTarget TkvDVD_VM::StartProgramChainAt(int32_t Program) {
  if (!FState.ProgramChain) return MakeLink(mVM_CmdExit);
  // Unlike StartProgramChain this keeps the requested program, yet the pre-commands still run
  // first and may lead elsewhere.
  FState.ProgramNum = Program;
  FState.CellNum = 0;
  FState.CellBlock = 0;
  return PreCommandsOrProgram();
}

TkvDVD_VM_LinkTarget TkvDVD_VM::StartProgram() {
  const TkvDVD_PGC* PGC = FState.ProgramChain;
  if (!PGC) return MakeLink(mVM_CmdExit);
  // Stepping past the last program is the normal end of a chain. This test comes before the range
  // check below, which treats any other bad number as a stop.
  if (FState.ProgramNum > PGC->FPGCHeader.NumberOfPrograms) return FinishProgramChain();
  if (FState.ProgramNum < 1 || size_t(FState.ProgramNum) > PGC->FProgramMap.size()) return MakeLink(mVM_CmdExit);
  // The program map gives the first cell of each program.
  FState.CellNum = PGC->FProgramMap[size_t(FState.ProgramNum) - 1];
  return StartCell();
}

TkvDVD_VM_LinkTarget TkvDVD_VM::StartCell() {
  const TkvDVD_PGC_CellPlayback* C = Cell(FState.CellNum);
  if (!C) return MakeLink(mVM_CmdExit);
  if (C->Category.BlockType() == bAngle && C->Category.CellType() == cFirstOfAngle) {
    // Angle 0 names no cell of the block: the block's first cell plays.
    const int32_t Angle = FState.SPRM.GetRegister(3);
    // With the block starting at cell 4 and angle 2 selected, cell 4 + 2 - 1 = 5 plays. If the
    // result falls outside the block's angle cells, CellNum stays put.
    const int32_t A = FState.CellNum + Angle - 1;
    if (A >= 1 && A <= CellCount() && IsAngleBlockCell(*Cell(A))) FState.CellNum = A;
  }
  if (!SyncProgramWithCell()) return FinishProgramChain();
  // Counts every start, so even a repeat of the same cell number changes the value.
  ++FState.CellRestart;
  FState.CellBlock = 0;
  // This kind ends the loop in FollowLink: the position is now ready for playing.
  return MakeLink(mVM_CmdPlayPack);
}

TkvDVD_VM_LinkTarget TkvDVD_VM::FinishCell() {
  const TkvDVD_PGC* PGC = FState.ProgramChain;
  if (!PGC) return MakeLink(mVM_CmdExit);
  const TkvDVD_PGC_CellPlayback* C = Cell(FState.CellNum);
  if (!C) return FinishProgramChain();
  // The cell's command number counts from 1 and 0 means none. A number past the end of the list is
  // ignored and play moves on.
  const int32_t Command = C->Category.CellCommandNumber();
  const std::vector<TkvDVD_VM_Instruction>& CellCommands = PGC->FCommandTable.FCellCommands;
  Link_t Link;
  if (Command != 0 && PGC->HasCommandTable() && size_t(Command) <= CellCommands.size() &&
      ExecuteCommandList(CellCommands, Command - 1, 1, Link))
    return Link;
  // Read before CellNum moves on, since it describes the cell that has just ended.
  const bool AngleBlock = C->Category.BlockType() == bAngle && C->Category.CellType() != cNormal;
  ++FState.CellNum;
  if (AngleBlock) {
    // Skips the other angles of the same scene. In a block of cells 4, 5 and 6, finishing cell 5
    // goes to 6, the last angle, and then to 7. A directly following block is not skipped, because
    // its first cell has a different type.
    while (FState.CellNum <= CellCount()) {
      const TkvDVD_PGC_CellType T = Cell(FState.CellNum)->Category.CellType();
      if (T != cMiddleOfAngle && T != cLastOfAngle) break;
      ++FState.CellNum;
    }
  }
  // Past the last cell the sync fails, and that is how the chain comes to its end.
  return SyncProgramWithCell() ? StartCell() : FinishProgramChain();
}

// Ends a chain by trying its post-commands, then the next chain its header names, then the root
// menu, and stops when none of them leads anywhere.
TkvDVD_VM_LinkTarget TkvDVD_VM::FinishProgramChain() {
  const TkvDVD_PGC* PGC = FState.ProgramChain;
  if (!PGC) return MakeLink(mVM_CmdExit);
  // Chains with nothing to play, each naming the next (or itself), would recurse until the stack
  // ran out: past as many hops as a domain has chains the machine stops.
  constexpr int32_t kChainHopBound = 999;
  // The destructor lowers the depth on every return path, so the counter measures nesting and not
  // the total number of chains finished.
  struct TDepth {
    int32_t& D;
    ~TDepth() { --D; }
  } Depth{++FFinishDepth};
  if (FFinishDepth > kChainHopBound) {
    FState.Stopped = true;
    return MakeLink(mVM_CmdExit);
  }
  Link_t Link;
  if (PGC->HasCommandTable() && ExecuteCommandList(PGC->FCommandTable.FPostCommands, 0, -1, Link)) return Link;
  if (SelectProgramChain(PGC->FPGCHeader.NextPGCNumber.ToInt32())) return StartProgram();
  // NavMenuCall has already followed its links and taken over the resulting state. The NOP makes
  // the outer FollowLink return without moving again.
  if (NavMenuCall(mRoot, true)) return MakeLink(mVM_CmdNOP);
  return MakeLink(mVM_CmdExit);
}

// ---------------------------------------------------------------------------
// Links
// ---------------------------------------------------------------------------

TkvDVD_VM_LinkTarget TkvDVD_VM::RSMLink(uint16_t Button) {
  const TkvDVD_VM_ResumeState R = FState.Resume;
  if (R.VTSNum < 1) return MakeLink(mVM_CmdExit);
  // Set before SelectTitleSet, which reads the video attributes of the current domain to find the
  // resolution.
  FState.Domain = dVTS;
  if (!SelectTitleSet(R.VTSNum)) return MakeLink(mVM_CmdExit);
  SelectProgramChain(R.PGCNum);
  for (int32_t i = 0; i < 5; ++i) FState.SPRM.Registers[4 + i] = R.SysRegisters[i];
  // Register 8 is among the five just restored, so the button has to be set afterwards or it would
  // be overwritten.
  SetButton(Button);
  // A stored cell of 0 means no cell was playing, so the chain starts from its first program.
  if (R.CellNum == 0) {
    FState.ProgramNum = 1;
    return StartProgram();
  }
  FState.CellNum = R.CellNum;
  if (!SyncProgramWithCell()) return MakeLink(mVM_CmdLinkTailPGC);
  // The cell is entered directly and not through StartCell, which would reset CellBlock to 0 and
  // lose the place inside the cell.
  FState.CellBlock = R.BlockNum;
  return MakeLink(mVM_CmdPlayPack);
}

TkvDVD_VM_LinkTarget TkvDVD_VM::JumpSSVTSMLink(const TkvDVD_VM_LinkTarget& Link) {
  // Data1 is the title set, with 0 meaning "stay in the current set and domain". Data2 is the
  // title within the set and the low byte of Data3 the menu.
  if (Link.Data1 != 0) {
    if (Link.Data1 != FState.VTSNum && !SelectTitleSet(Link.Data1)) {
      FState.VTS = nullptr;
      return MakeLink(mVM_CmdExit);
    }
    if (!FState.VTS || !FState.VTS->HasVTSM_PGCI_UT()) return MakeLink(mVM_CmdExit);
    EnterDomain(dVTSM);
  }
  SetSPRM(5, Link.Data2);
  const TkvDVDVideoManager* M = VMG();
  SetSPRM(4, uint16_t(M ? M->VMG_TT_SRPT().FindTitleNumber(FState.VTSNum, Link.Data2) : 0));
  // Works only from a menu domain: with Data1 = 0 in a title, SelectMenuChain refuses and the link
  // ends in Exit.
  if (SelectMenuChain(Link.Data3 & 0xFF)) return StartProgramChain();
  return MakeLink(mVM_CmdExit);
}

// Drives the machine: each pass performs one link and replaces it with the link that results, so a
// jump, its pre-commands and the next jump unroll in this loop.
void TkvDVD_VM::FollowLink(TkvDVD_VM_LinkTarget Link) {
  // A chain whose commands link back to itself would loop here for ever under the
  // decoder's monitor: past the command bound the machine stops.
  int32_t Links = 0;
  while (Link.Kind != mVM_CmdPlayPack) {
    if (++Links > kCommandBound) {
      FState.Stopped = true;
      return;
    }
    ++FState.JumpTracking;
    // For most links Data1 is the button to highlight. For part, program and cell links Data1 is
    // the target and Data2 the button.
    const uint16_t D1 = Link.Data1, D2 = Link.Data2;
    const TkvDVD_PGC* PGC = FState.ProgramChain;
    // Worked out anew on each pass, because the previous link may have changed the domain.
    const bool InTitleSet = FState.Domain == dVTS && FState.VTS;
    switch (Link.Kind) {
      // Changes at most the button and leaves playback where it is.
      case mVM_CmdLinkNoLink: SetButton(D1); return;
      case mVM_CmdLinkTopCell:
        SetButton(D1);
        Link = StartCell();
        break;
      case mVM_CmdLinkNextCell:
        SetButton(D1);
        // No range check is needed here, as StartCell turns a cell outside the chain into Exit.
        ++FState.CellNum;
        Link = StartCell();
        break;
      case mVM_CmdLinkPrevCell:
        SetButton(D1);
        --FState.CellNum;
        Link = StartCell();
        break;
      case mVM_CmdLinkTopPG:
        SetButton(D1);
        Link = StartProgram();
        break;
      case mVM_CmdLinkNextPG:
        SetButton(D1);
        ++FState.ProgramNum;
        Link = StartProgram();
        break;
      case mVM_CmdLinkPrevPG:
        SetButton(D1);
        // At the first program the link restarts that program and does not go below 1.
        if (FState.ProgramNum > 1) --FState.ProgramNum;
        Link = StartProgram();
        break;
      case mVM_CmdLinkTopPGC:
        SetButton(D1);
        Link = StartProgramChain();
        break;
      case mVM_CmdLinkNextPGC:
      case mVM_CmdLinkPrevPGC:
      case mVM_CmdLinkGoupPGC: {
        SetButton(D1);
        int32_t N = 0;
        if (PGC) {
          const TkvDVD_PGC_Header& H = PGC->FPGCHeader;
          N = Link.Kind == mVM_CmdLinkNextPGC   ? H.NextPGCNumber.ToInt32()
              : Link.Kind == mVM_CmdLinkPrevPGC ? H.PrevPGCNumber.ToInt32()
                                                : H.GoUpPGCNumber.ToInt32();
        }
        // A header number of 0 means that no such chain exists, and the link then stops the
        // machine.
        Link = N > 0 && SelectProgramChain(N) ? StartProgramChain() : MakeLink(mVM_CmdExit);
        break;
      }
      case mVM_CmdLinkTailPGC:
        SetButton(D1);
        Link = FinishProgramChain();
        break;
      case mVM_CmdRSM: Link = RSMLink(D1); break;
      case mVM_CmdLinkPGCN:
        SelectProgramChain(D1);
        Link = StartProgramChain();
        break;
      case mVM_CmdLinkPTTN:
        SetButton(D2);
        // The part is counted within the current title, whose number inside the set is kept in
        // register 5.
        Link = JumpToPart(FState.VTSNum, FState.SPRM.GetRegister(5), D1) ? StartProgram() : MakeLink(mVM_CmdExit);
        break;
      case mVM_CmdLinkPGN:
        SetButton(D2);
        FState.ProgramNum = D1;
        Link = StartProgram();
        break;
      case mVM_CmdLinkCN:
        SetButton(D2);
        FState.CellNum = D1;
        Link = StartCell();
        break;
      case mVM_CmdExit: FState.Stopped = true; return;
      case mVM_CmdJumpTT: Link = JumpToTitle(D1, 1) ? StartProgramChain() : MakeLink(mVM_CmdExit); break;
      case mVM_CmdJumpVTS_TT:
        Link = JumpToPart(FState.VTSNum, D1, 1) ? StartProgramChain() : MakeLink(mVM_CmdExit);
        break;
      case mVM_CmdJumpVTS_PTT:
        // JumpToPart has set ProgramNum to the chapter's program; it is passed on because
        // StartProgramChain would reset it.
        Link = JumpToPart(FState.VTSNum, D1, D2) ? StartProgramChainAt(FState.ProgramNum) : MakeLink(mVM_CmdExit);
        break;
      case mVM_CmdJumpSS_FP:
        SelectFirstPlayChain();
        Link = StartProgramChain();
        break;
      case mVM_CmdJumpSS_VMGM_Menu:
        // A title reaches the manager's menus through the CallSS kinds, which store a resume
        // point; this jump stores none and is refused there.
        if (FState.Domain == dNone || FState.Domain == dVTS) {
          Link = MakeLink(mVM_CmdExit);
          break;
        }
        EnterDomain(dVMG);
        Link = SelectMenuChain(D1 & 0xFF) ? StartProgramChain() : MakeLink(mVM_CmdExit);
        break;
      case mVM_CmdJumpSS_VTSM: Link = JumpSSVTSMLink(Link); break;
      case mVM_CmdJumpSS_VMGM_PGC: {
        const TkvDVDVideoManager* M = VMG();
        if (!M || !M->HasVMGM_PGCI_UT()) {
          Link = MakeLink(mVM_CmdExit);
          break;
        }
        EnterDomain(dVMG);
        Link = SelectProgramChain(D1) ? StartProgramChain() : MakeLink(mVM_CmdExit);
        break;
      }
      case mVM_CmdCallSS_FP:
        StoreResumePoint(D1, 0);
        SelectFirstPlayChain();
        Link = StartProgramChain();
        break;
      case mVM_CmdCallSS_VMGM_Menu:
        if (!InTitleSet) {
          Link = MakeLink(mVM_CmdExit);
          break;
        }
        // Comes before EnterDomain, which zeroes the title set number the resume point needs.
        StoreResumePoint(D2, 0);
        EnterDomain(dVMG);
        Link = SelectMenuChain(D1 & 0xFF) ? StartProgramChain() : MakeLink(mVM_CmdExit);
        break;
      case mVM_CmdCallSS_VTSM:
        if (!InTitleSet) {
          Link = MakeLink(mVM_CmdExit);
          break;
        }
        StoreResumePoint(D2, 0);
        EnterDomain(dVTSM);
        SelectMenuChain(D1 & 0xFF);
        Link = StartProgramChain();
        break;
      case mVM_CmdCallSS_VMGM_PGC: {
        const TkvDVDVideoManager* M = VMG();
        if (FState.Domain != dVTS || !M || !M->HasVMGM_PGCI_UT()) {
          Link = MakeLink(mVM_CmdExit);
          break;
        }
        StoreResumePoint(D2, 0);
        EnterDomain(dVMG);
        Link = SelectProgramChain(D1) ? StartProgramChain() : MakeLink(mVM_CmdExit);
        break;
      }
      // NOP and other kinds without a move end here, leaving the position as it is.
      default: return;
    }
  }
}

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

void TkvDVD_VM::StartCellAtBlock(int32_t CellNum, int32_t Block) {
  FState.CellNum = CellNum;
  FollowLink(StartCell());
  // StartCell sets the block to 0, so the wanted block goes in afterwards, and only if the same
  // cell is still current. An angle choice or a link may have moved to another cell, where the
  // block would not apply.
  if (FState.CellNum == CellNum) FState.CellBlock = Block;
}

void TkvDVD_VM::FinishCurrentCell() { FollowLink(FinishCell()); }

bool TkvDVD_VM::ExecuteButtonCommand(const TkvDVD_VM_Instruction& Command) {
  int32_t GotoLine;
  Link_t Link;
  // Only result 2 comes with a link to follow; after any other result the position stays and false
  // is returned.
  if (ExecuteCommand(Command, GotoLine, Link) != 2) return false;
  FollowLink(Link);
  return true;
}

bool TkvDVD_VM::BeginPlayback() {
  if (FState.Stopped) InitRegisters();
  FState.Started = true;
  SelectFirstPlayChain();
  FollowLink(StartProgramChain());
  // A missing first-play chain turns into an Exit link, which sets Stopped and makes this return
  // false.
  return !FState.Stopped;
}

bool TkvDVD_VM::ResumeFromMenu() {
  if (FState.Resume.VTSNum < 1) return false;
  FollowLink(MakeLink(mVM_CmdRSM));
  // True means only that a resume point existed. The resume itself may still stop the machine, so
  // NavMenuCall checks Stopped as well.
  return true;
}

bool TkvDVD_VM::CallMenu(TkvDVD_VM_MenuID MenuID) {
  const TkvDVD_Domain Old = FState.Domain;
  if (Old == dNone || Old == dFirstPlay) return false;
  // Stored only when leaving a title. Going from one menu to another keeps the earlier point, so
  // resuming still returns to the title.
  if (Old == dVTS) StoreResumePoint(0, FState.CellBlock);
  if (MenuID == mEscape || MenuID == mTitle) {
    const TkvDVDVideoManager* M = VMG();
    if (!M || !M->HasVMGM_PGCI_UT()) return false;
    FState.Domain = dVMG;
  } else if (MenuID >= mRoot && MenuID <= mPart) {
    if (!FState.VTS || !FState.VTS->HasVTSM_PGCI_UT()) return false;
    FState.Domain = dVTSM;
  } else {
    return false;
  }
  if (GetDomainChains().Count() == 0 || !SelectMenuChain(MenuID)) {
    // The domain was assigned directly, which left VTSNum alone, so putting back the old domain is
    // enough here.
    FState.Domain = Old;
    return false;
  }
  FollowLink(StartProgramChain());
  return true;
}

TkvDVD_VM_MenuIDs TkvDVD_VM::NavGetAllowedMenuCalls() const {
  const TkvDVD_UOPS U = NavGetProhibitedUOPS();
  TkvDVD_VM_MenuIDs Allowed{mEscape};
  const TkvDVD_VM_MenuID Menus[] = {mTitle, mRoot, mSubpicture, mAudio, mAngle, mPart};
  for (int32_t i = 0; i < 6; ++i)
    if (!U.IsProhibited(10 + i)) Allowed.Include(Menus[i]);
  return Allowed;
}

bool TkvDVD_VM::NavMenuCall(TkvDVD_VM_MenuID MenuID, bool Force) {
  if (!FState.ProgramChain) return false;
  // Force skips the permission test, as FinishProgramChain needs when a chain runs out.
  if (!Force && (MenuID > mPart || !NavGetAllowedMenuCalls().Contains(MenuID))) return false;
  // The call is tried on a copy, so a missing menu or one that stops the machine leaves this
  // machine playing undisturbed.
  std::unique_ptr<TkvDVD_VM> C = Clone();
  bool Done = false;
  // Escape inside a menu goes back to the title. Without a resume point it falls back to the root
  // menu.
  if (MenuID == mEscape && C->FState.Domain != dVTS) {
    Done = C->ResumeFromMenu();
    if (!Done) MenuID = mRoot;
  }
  if (!Done) Done = C->CallMenu(MenuID);
  if (!Done || C->FState.Stopped) return false;
  Assign(*C);
  ++FState.HopTracking;
  ++FState.JumpTracking;
  FNav.CurPos.Still = 0;
  return true;
}

bool TkvDVD_VM::NavPlayTitle(int32_t TitleNum, int32_t Chapter) {
  int32_t Count;
  NavGetTitleCount(Count);
  if (!FState.Started || !FState.ProgramChain || TitleNum < 1 || TitleNum > Count) return false;
  int32_t Chapters = 0;
  NavGetTitleChapterCount(TitleNum, Chapters);
  // A chapter outside the title falls back to the first: asking for 12 of 8 starts chapter 1.
  const int32_t Part = Chapter >= 1 && Chapter <= Chapters ? Chapter : 1;
  // A jump that fails half-way has already changed the title set: put the state back.
  const TkvDVD_VM_State Before = FState;
  if (!JumpToTitle(TitleNum, Part)) {
    FState = Before;
    return false;
  }
  Link_t Link = StartProgramChainAt(FState.ProgramNum);
  // If the pre-commands or the cell start lead anywhere but to a playable cell, that link is
  // dropped and the requested program is started directly.
  if (Link.Kind != mVM_CmdPlayPack) Link = StartProgram();
  FollowLink(Link);
  ++FState.HopTracking;
  ++FState.JumpTracking;
  // A still of the cell left behind ends with the jump, as for a menu call or a button.
  FNav.CurPos.Still = 0;
  return true;
}

bool TkvDVD_VM::NavPlayChapter(int32_t Chapter) {
  int32_t Title, Current;
  if (!NavGetCurrentTitleInfo(Title, Current)) return false;
  NavPlayTitle(Title, Chapter);
  return true;
}

bool TkvDVD_VM::ChapterSteppingAllowed(int32_t& Chapter, int32_t& ChapterCount) const {
  int32_t Title = 0;
  Chapter = 0;
  ChapterCount = 0;
  if (NavGetProhibitedUOPS().IsProhibited(25) || !NavGetCurrentTitleInfo(Title, Chapter)) return false;
  // In a menu the title is 0, which NavGetTitleChapterCount rejects, so chapter stepping is
  // refused there.
  return NavGetTitleChapterCount(Title, ChapterCount) && ChapterCount > 0;
}

bool TkvDVD_VM::NavChapterNext() {
  int32_t Chapter, Count;
  // Chapter 5 of 8 goes to 6. At chapter 8 there is no next chapter and the step continues with
  // the next program.
  if (ChapterSteppingAllowed(Chapter, Count)) return Chapter < Count ? NavPlayChapter(Chapter + 1) : NavProgramNext();
  if (FNav.CurPos.Still != 0) {
    NavStillSkip();
    return true;
  }
  // Without chapters the step skips what is left of the cell, unless it is a menu.
  if (FState.Stopped || !FState.ProgramChain || FNav.PCI.HLI.HLI_GI.HLI_SS.ToInt32() != 0) return false;
  FinishCurrentCell();
  FState.HopTracking += 8192;
  ++FState.JumpTracking;
  return true;
}

bool TkvDVD_VM::NavChapterPrev() {
  int32_t Chapter, Count;
  // At chapter 1 the step replays chapter 1.
  if (ChapterSteppingAllowed(Chapter, Count)) return NavPlayChapter(std::max(Chapter - 1, 1));
  return NavProgramPrev();
}

bool TkvDVD_VM::NavProgramNext() {
  if (NavGetProhibitedUOPS().IsProhibited(7)) return false;
  std::unique_ptr<TkvDVD_VM> C = Clone();
  // Refers to the clone's state, so the checks below see what FollowLink changed there while this
  // machine stays untouched.
  TkvDVD_VM_State& S = C->FState;
  if (S.ProgramNum <= 0 || !S.ProgramChain) return false;
  if (S.ProgramNum < S.ProgramChain->FPGCHeader.NumberOfPrograms) {
    ++S.ProgramNum;
    C->FollowLink(C->StartProgram());
  } else {
    // After the last program the chain is finished properly, so its post-commands decide what
    // follows.
    C->FollowLink(C->FinishProgramChain());
  }
  // A step that would stop the machine is discarded along with the clone, and playback goes on as
  // before.
  if (S.Stopped) return false;
  Assign(*C);
  ++FState.HopTracking;
  ++FState.JumpTracking;
  // A still of the cell left behind ends with the jump, as for a menu call or a button.
  FNav.CurPos.Still = 0;
  return true;
}

bool TkvDVD_VM::NavProgramPrev() {
  if (NavGetProhibitedUOPS().IsProhibited(6)) return false;
  std::unique_ptr<TkvDVD_VM> C = Clone();
  TkvDVD_VM_State& S = C->FState;
  if (S.ProgramNum <= 0 || !S.ProgramChain) return false;
  if (S.ProgramNum != 1) {
    --S.ProgramNum;
    C->FollowLink(C->StartProgram());
  } else {
    const int32_t Prev = S.ProgramChain->FPGCHeader.PrevPGCNumber.ToInt32();
    if (Prev > 0 && C->SelectProgramChain(Prev)) {
      // The previous chain is started from its top so that its pre-commands take effect, and is
      // then moved to its last program.
      C->FollowLink(C->StartProgramChain());
      // Checked again, since the commands just run may have selected a different chain, and the
      // last program is taken from whichever is current now.
      if (S.ProgramChain) {
        S.ProgramNum = S.ProgramChain->FPGCHeader.NumberOfPrograms;
        C->FollowLink(C->StartProgram());
      }
    }
  }
  if (S.Stopped) return false;
  Assign(*C);
  ++FState.HopTracking;
  ++FState.JumpTracking;
  // A still of the cell left behind ends with the jump, as for a menu call or a button.
  FNav.CurPos.Still = 0;
  return true;
}
