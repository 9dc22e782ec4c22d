/*
 * Feeds a player one event or sector per call and holds the stream, angle and still handling
 * around that. NavGetNextPack compares FNav.CurPos, which is what the consumer has been told, with
 * FNav.NextPos, a fresh snapshot of the machine, and reports one difference per call before
 * sectors flow. Payloads and sectors share FBlockBuffer, so a returned pointer keeps its data only
 * until the next call. The selection methods write an SPRM register and leave it to later calls to
 * announce the change.
 */
#include "KV.DVD.VM.h"

#include <cstring>

#include "KV.DVD.VMG.h"
#include "KV.DVD.VTS.h"
#include "KV.DVD.h"

namespace {

// Little-endian whatever the host is, so 0x01020304 is stored as 04 03 02 01.
void Put32(uint8_t* B, int32_t At, int64_t V) {
  for (int32_t i = 0; i < 4; ++i) B[At + i] = uint8_t(uint64_t(V) >> (8 * i));
}

void Put64(uint8_t* B, int32_t At, uint64_t V) {
  for (int32_t i = 0; i < 8; ++i) B[At + i] = uint8_t(V >> (8 * i));
}

uint32_t BE32(const uint8_t* P) {
  return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}

// An angle address: low 30 bits, negated when bit 31 is set.
int32_t AngleOffset(uint32_t A) {
  // 0x80000010 becomes -16, a step of sixteen sectors back; bit 30 is dropped.
  const int32_t V = int32_t(A & 0x3FFFFFFF);
  return (A & 0x80000000u) ? -V : V;
}

}  // namespace

// ---------------------------------------------------------------------------
// Streams and angles of the current domain
// ---------------------------------------------------------------------------

const TkvDVD_AudioAttributes* TkvDVD_VM::GetAudioAttributes(int32_t Index) const {
  if (Index < 0 || Index >= 8) return nullptr;
  const TkvDVDTitleSet* VTS = FState.VTS;
  switch (FState.Domain) {
    case dVMG: {
      const TkvDVDVideoManager* M = VMG();
      if (!M || Index >= M->VMGM_MAT().VMGM_VOBS_Attributes.AudioCount) return nullptr;
      return &M->VMGM_MAT().VMGM_VOBS_Attributes.AudioAttributes[Index];
    }
    case dVTS: return VTS ? &VTS->VTSI_MAT().VTST_VOBS_Attributes.AudioAttributes[Index] : nullptr;
    case dVTSM: return VTS ? &VTS->VTSI_MAT().VTSM_VOBS_Attributes.AudioAttributes[Index] : nullptr;
    default: return nullptr;
  }
}

const TkvDVD_SubPictureAttributes* TkvDVD_VM::GetSubpictureAttributes(int32_t Index) const {
  if (Index < 0) return nullptr;
  const TkvDVDTitleSet* VTS = FState.VTS;
  switch (FState.Domain) {
    case dVMG: {
      const TkvDVDVideoManager* M = VMG();
      if (!M || Index > 0 || Index >= M->VMGM_MAT().VMGM_VOBS_Attributes.SubPictureCount) return nullptr;
      return &M->VMGM_MAT().VMGM_VOBS_Attributes.SubPictureAttributes;
    }
    case dVTS: return VTS && Index < 32 ? &VTS->VTSI_MAT().VTST_VOBS_Attributes.SubPictureAttributes[Index] : nullptr;
    case dVTSM: return VTS && Index == 0 ? &VTS->VTSI_MAT().VTSM_VOBS_Attributes.SubPictureAttributes : nullptr;
    default: return nullptr;
  }
}

int32_t TkvDVD_VM::GetAudioPhysStream(int32_t Logical, int32_t* Entry) const {
  if (Entry) *Entry = -1;
  const TkvDVD_PGC* PGC = FState.ProgramChain;
  if (!PGC) return 0;
  // Outside a title the register's choice is ignored and entry 0 is tried first.
  if (FState.Domain != dVTS) Logical = 0;
  const TkvDVD_PGC_AudioControlArray& Ctl = PGC->FPGCHeader.AudioStreamCtrl;
  if (Logical >= 0 && Logical < 8 && Ctl[Logical].Available()) {
    if (Entry) *Entry = Logical;
    return Ctl[Logical].StreamNumber();
  }
  // When the wanted entry is not available, the first available one stands in: if only entry 2 is
  // present, with stream 1, a request for 5 returns 1 and sets Entry to 2.
  for (int32_t i = 0; i < 8; ++i)
    if (Ctl[i].Available()) {
      if (Entry) *Entry = i;
      return Ctl[i].StreamNumber();
    }
  // A title without audio gives -1, whereas menus fall back to stream 0.
  return FState.Domain == dVTS ? -1 : 0;
}

// The low six bits of SPRM 2 hold the stream, and bit 6 is the display switch that the next method
// reads.
int32_t TkvDVD_VM::GetSubpictureStream() const { return FState.Domain == dVTS ? FState.SPRM.GetRegister(2) & 63 : 0; }

bool TkvDVD_VM::GetSubpicturesForcedOnly() const {
  return FState.Domain == dVTS && (FState.SPRM.GetRegister(2) & 0x40) == 0;
}

void TkvDVD_VM::GetAngleInfo(int32_t& Angle, int32_t& AngleCount) const {
  Angle = 1;
  AngleCount = 1;
  const TkvDVDVideoManager* M = VMG();
  if (FState.Domain != dVTS || !M) return;
  const int32_t Title = FState.SPRM.GetRegister(4);
  const std::vector<TkvDVD_VMG_TitleDetails>& Titles = M->VMG_TT_SRPT().FTitles;
  if (Title < 1 || Title > int32_t(Titles.size())) return;
  const TkvDVD_VMG_TitleDetails& T = Titles[size_t(Title) - 1];
  // The angle count applies only while the title registers name a title in the current title set;
  // otherwise the answer stays angle 1 of 1.
  if (T.VTSNumberContaining != FState.VTSNum || T.NumberInVTS != FState.SPRM.GetRegister(5)) return;
  Angle = FState.SPRM.GetRegister(3);
  AngleCount = T.NumberOfAngles;
}

TkvDVD_VideoAttributes::TAspect TkvDVD_VM::NavGetCurrentAspect() const {
  TkvDVD_VideoAttributes V;
  return GetVideoAttributes(V) ? V.Aspect() : TkvDVD_VideoAttributes::a43;
}

int32_t TkvDVD_VM::NavGetActiveAudioPhysStream() const {
  if (!FState.Started || !FState.ProgramChain) return -1;
  const int32_t Phys = GetAudioPhysStream(FState.SPRM.GetRegister(1));
  if (Phys >= 0) return Phys;
  for (const TkvDVD_PGC_AST_CTL& C : FState.ProgramChain->FPGCHeader.AudioStreamCtrl)
    if (C.Available()) return C.StreamNumber();
  return -1;
}

uint8_t TkvDVD_VM::NavGetActiveAudioSubstreamID() const {
  if (!FState.Started || !FState.ProgramChain) return 0;
  // The attribute table runs parallel to the chain's audio control table: the entry that
  // names the physical stream holds its attributes.
  int32_t Entry = -1;
  const int32_t Phys = GetAudioPhysStream(FState.SPRM.GetRegister(1), &Entry);
  if (Phys < 0) return 0;
  const TkvDVD_AudioAttributes* A = GetAudioAttributes(Entry);
  return A ? A->CalcSubstreamID(uint8_t(Phys)) : 0;
}

int32_t TkvDVD_VM::NavGetActiveSubpictureLogicalStream() const {
  if (!FState.Started || !FState.ProgramChain) return -1;
  const int32_t S = GetSubpictureStream();
  // SPRM 2 can name streams up to 63 while only 32 are usable, so the range test must come before
  // the table is indexed.
  if (S >= 32 || !FState.ProgramChain->FPGCHeader.SubpictureCtrl[S].Available()) return -1;
  const TkvDVD_PGC_SPST_CTL& C = FState.ProgramChain->FPGCHeader.SubpictureCtrl[S];
  // A 4:3 picture uses the first stream number of the entry, other aspects the second one.
  return NavGetCurrentAspect() == TkvDVD_VideoAttributes::a43 ? C.StreamNumber(0) : C.StreamNumber(1);
}

uint8_t TkvDVD_VM::NavGetActiveSubpictureSubstreamID() const {
  const int32_t S = NavGetActiveSubpictureLogicalStream();
  // 0 stands for no stream; stream 3 gives 0x23.
  return S < 0 ? 0 : uint8_t(0x20 + S);
}

// ---------------------------------------------------------------------------
// Delivery
// ---------------------------------------------------------------------------

void TkvDVD_VM::NavStillSkip() {
  // EndCell reloads Still from the machine, so clearing it below is not enough; this flag lets the
  // repeated EndCell go past the still.
  FNav.SkipStill = true;
  FNav.SyncWait = false;
  FNav.SyncWaitSkip = true;
  FNav.CurPos.Still = 0;
}

void TkvDVD_VM::NavWaitSkip() {
  FNav.SyncWait = false;
  FNav.SyncWaitSkip = true;
}

void TkvDVD_VM::ForceNavWait() {
  if (!FState.Started || FState.Stopped) return;
  FNav.SyncWait = true;
  FNav.SyncWaitSkip = false;
}

bool TkvDVD_VM::HighlightChanged() {
  return FNav.CurPos.ButtonHighlight != FNav.NextPos.ButtonHighlight || FNav.HilightChanged;
}

bool TkvDVD_VM::ReadNavPack(int64_t Sector) {
  if (!FVOB) return false;
  TkvRawVOBPack_Raw Raw;
  try {
    FVOB->GetRawPackBuf(Sector, Raw.FData);
  } catch (const Exception&) {
    return false;
  }
  PkvDVD_PCI PCI = nullptr;
  PkvDVD_DSI DSI = nullptr;
  if (!Raw.GetNavPacketsPtr(PCI, DSI) || !PCI || !DSI) return false;
  std::memcpy(FNav.LastNavBlockBuf, Raw.FData, kDVDSectorSize);
  std::memcpy(FBlockBuffer, Raw.FData, kDVDSectorSize);
  FNav.LastNavBlockBufValid = true;
  // Read before the copy below overwrites it, since change detection needs both values.
  const int32_t OldSS = FNav.PCI.HLI.HLI_GI.HLI_SS.FBytes[1];
  FNav.PCI = *PCI;
  FNav.DSI = *DSI;
  const int32_t NewSS = FNav.PCI.HLI.HLI_GI.HLI_SS.FBytes[1];
  // A status of 1 brings new highlight data and a drop to 0 ends it; 2 and 3 continue the current
  // highlight and raise no change.
  if ((OldSS != 0 && NewSS == 0) || NewSS == 1) FNav.HilightChanged = true;
  FState.ProhibitedUOPS = FNav.PCI.PCI_GI.VOBU_UOP_CTL;
  if (FState.ProgramChain)
    FState.ProhibitedUOPS = FState.ProhibitedUOPS | FState.ProgramChain->FPGCHeader.ProhibitedOps;
  return true;
}

void TkvDVD_VM::ApplySearchInfo() {
  const TkvDVD_DSI& D = FNav.DSI;
  FNav.VOBU.StartBlock = int32_t(D.DSI_GI.NV_PCK_LBN.ToUInt32());
  FNav.VOBU.LastBlockRel = int32_t(D.DSI_GI.VOBU_EA.ToUInt32());
  FNav.VOBU.Next = int32_t(D.VOBU_SRI.NV.ToUInt32() & 0x3FFFFFFF);
  int32_t Angle, Count;
  GetAngleInfo(Angle, Count);
  if (Count == 0 || Angle <= 0 || Angle > 9) return;
  // Angles are followed only at a VOBU with both of these flags set; elsewhere the plain successor
  // stands.
  if (!D.SML_PBI.IVLU.IsSet(14) || !D.SML_PBI.IVLU.IsSet(12)) return;
  // Entries take four bytes here and six in the seamless table below, so angle 3 starts at byte 8
  // here and at byte 12 there.
  const uint32_t NonSeamless = BE32(FNav.PCI.NSML_AGLI.NSML_AGL + (Angle - 1) * 4);
  if (NonSeamless != 0) {
    // A nonzero entry whose distance is 0 keeps the plain successor, and the seamless table is not
    // consulted.
    if ((NonSeamless & 0x3FFFFFFF) != 0) FNav.VOBU.Next = AngleOffset(NonSeamless);
    return;
  }
  const uint32_t Seamless = BE32(D.SML_AGL.AGL + (Angle - 1) * 6);
  if (Seamless == 0) return;
  // The seamless branch plays on to the end of the interleaved unit before it moves, so the block
  // count is replaced as well.
  FNav.VOBU.LastBlockRel = int32_t(D.SML_PBI.IVLU_EA.ToUInt32());
  FNav.VOBU.Next = AngleOffset(Seamless);
}

void TkvDVD_VM::ComputeVOBUTimes(int64_t CellStart) {
  FNav.CurCellTime = FNav.DSI.DSI_GI.C_ELTM.AsPTS();
  FNav.CurVOBUClock = FNav.PCI.PCI_GI.VOBU_S_PTM.ToUInt32();
  FNav.CurVOBUClockEnd = FNav.PCI.PCI_GI.VOBU_E_PTM.ToUInt32();
  // Adding this to a clock value gives the position in the program chain: cell start 900000,
  // elapsed 90000 and clock 50000 give 940000, and 50000 + 940000 is 990000.
  FNav.CurVOBUPTSAdj = CellStart + FNav.CurCellTime - FNav.CurVOBUClock;
}

bool TkvDVD_VM::AcceptHop() {
  const TkvDVD_VM_Position& N = FNav.NextPos;
  TkvDVD_VM_VOBU_Pos& V = FNav.VOBU;
  int32_t Angle, Count;
  GetAngleInfo(Angle, Count);
  int32_t Block = N.CellBlockIdx;
  // A lead of 8192 or more marks a hop that has to be resolved for the current angle, unlike the
  // single step a button command adds.
  if (N.HopTracking >= FNav.CurPos.HopTracking + 8192 && Count > 1) {
    if (!ReadNavPack(int64_t(N.CellSectorStart) + N.CellBlockIdx)) return false;
    ApplySearchInfo();
    if (V.Next != kVOBUEndOfCell) {
      // Next counts from the VOBU and Block from the cell: start 5000, next 40 and a cell at 4900
      // give 140.
      Block = V.StartBlock + V.Next - N.CellSectorStart;
      FState.CellBlock = Block;
    }
  }
  // Recorded only here, so a failed read above leaves the hop pending and the next call tries it
  // again.
  FNav.CurPos.HopTracking = N.HopTracking;
  V.StartBlock = N.CellSectorStart + Block;
  // With the block counts and Next at 0, the next sector read is the nav pack at StartBlock
  // itself.
  V.LastBlockRel = 0;
  V.BlockNum = 0;
  V.Next = 0;
  return true;
}

bool TkvDVD_VM::OpenTitleSetVOB(int32_t Number, TkvDVD_Domain Domain) {
  if (FVOB && FVOB->TagVTSNum == Number && FVOB->TagDomain == Domain) return true;
  // The old VOB is released before the new one is opened; a failure leaves FVOB null, which makes
  // NavGetNextPack try again.
  FVOB.reset();
  try {
    FVOB = FDVD ? FDVD->CreateVOB(Number, Domain) : nullptr;
  } catch (const Exception&) {
    FVOB.reset();
  }
  return FVOB != nullptr;
}

bool TkvDVD_VM::AcceptTitleSetChange() {
  const TkvDVD_VM_Position& N = FNav.NextPos;
  const int32_t Number = (N.Domain == dVTS || N.Domain == dVTSM) ? N.VTSNum : 0;
  // The payload holds the old number at 0, the old domain at 4, the new number at 8 and the new
  // domain at 12. It must be filled before CurPos is overwritten below.
  Put32(FBlockBuffer, 0, FNav.CurPos.VTSNum);
  std::memset(FBlockBuffer + 4, 0, 4);
  FBlockBuffer[4] = FNav.CurPos.Domain;
  Put32(FBlockBuffer, 8, Number);
  std::memset(FBlockBuffer + 12, 0, 4);
  FBlockBuffer[12] = N.Domain;
  const bool Ok = OpenTitleSetVOB(Number, N.Domain);
  FNav.CurPos.VTSNum = N.VTSNum;
  FNav.CurPos.Domain = N.Domain;
  FNav.CLUTChanged = true;
  FNav.HilightChanged = true;
  // -1 differs from any valid cell or register value, so the cell and both stream selections are
  // announced again for the new VOB.
  FNav.CurPos.CellNum = -1;
  FNav.CurPos.SubpictureReg = -1;
  FNav.CurPos.AudioReg = -1;
  return Ok;
}

void TkvDVD_VM::AcceptCellChange() {
  const TkvDVD_VM_Position& N = FNav.NextPos;
  FNav.CurPos.CellNum = N.CellNum;
  FNav.CurPos.CellRestart = N.CellRestart;
  FNav.CurPos.CellSectorStart = N.CellSectorStart;
  FNav.CurPos.CellBlockIdx = N.CellBlockIdx;
  FNav.VOBU = TkvDVD_VM_VOBU_Pos{N.CellSectorStart + N.CellBlockIdx, 0, 0, 0};
  FNav.CurCellTime = 0;
  FNav.CurVOBUClock = -1;
  FNav.CurVOBUClockEnd = -1;
  FNav.CurVOBUPTSAdj = 0;
  const std::vector<TkvDVD_VM_Cell_Layout>& Cells = FState.ProgramChainLayout.Cells;
  FNav.CellPGCTime = FState.CellNum >= 1 && size_t(FState.CellNum) <= Cells.size()
                         ? Cells[size_t(FState.CellNum) - 1].PGCStartTime
                         : 0;
  FNav.CLUTChanged = true;
  FNav.HilightChanged = true;
  FNav.CurPos.SubpictureReg = -1;
  FNav.CurPos.AudioReg = -1;
  Put32(FBlockBuffer, 0, FState.CellNum);
  Put32(FBlockBuffer, 4, FState.ProgramNum);
  Put32(FBlockBuffer, 8, FState.SPRM.GetRegister(4));
  Put32(FBlockBuffer, 12, N.Still);
}

void TkvDVD_VM::EndCell() {
  // A cell with a still normally comes through here twice. The first pass raises the wait and
  // returns, and once the wait is released psStill is reported on each call. After NavStillSkip
  // has cleared Still, the end of the cell is reached again and the second pass finishes it.
  FNav.CurPos.Still = FNav.NextPos.Still;
  const bool Buttons = FNav.PCI.HLI.HLI_GI.HLI_SS.ToInt32() != 0;
  if ((FNav.CurPos.Still != 0 || Buttons) && !FNav.SyncWaitSkip) FNav.SyncWait = true;
  if (FNav.CurPos.Still != 0 && !FNav.SkipStill) return;
  FinishCurrentCell();
  FNav.CurPos.Still = 0;
  FNav.SkipStill = false;
  FNav.SyncWaitSkip = false;
}

void TkvDVD_VM::PutAudioPayload(int32_t& Size) {
  std::memset(FBlockBuffer, 0, 16);
  int32_t Entry = -1;
  const int32_t Phys = GetAudioPhysStream(FState.SPRM.GetRegister(1), &Entry);
  const TkvDVD_AudioAttributes* A = Phys >= 0 ? GetAudioAttributes(Entry) : nullptr;
  FBlockBuffer[0] = uint8_t(FState.SPRM.GetRegister(1));
  FBlockBuffer[1] = uint8_t(Phys);
  FBlockBuffer[2] = A ? A->CalcSubstreamID(uint8_t(Phys)) : 0;
  // The address of the attribute entry, or 0 if there is none. It means something only inside this
  // process, and the receiver does not own what it points to.
  Put64(FBlockBuffer, 8, uint64_t(reinterpret_cast<uintptr_t>(A)));
  Size = 16;
}

bool TkvDVD_VM::NavGetNextPack(const uint8_t*& Pack, int32_t& Size, TkvDVD_VM_Pack_Status& Status, bool LockCell) {
  Pack = nullptr;
  Size = 0;
  Status = psError;
  if (!FState.Started && !BeginPlayback()) return false;
  if (!FState.ProgramChain) return false;
  if (FState.Stopped) {
    Status = psStop;
    // The stop is reported once; a further call goes through BeginPlayback again.
    FState.Started = false;
    return true;
  }
  TkvDVD_VM_Position& Cur = FNav.CurPos;
  TkvDVD_VM_Position& Next = FNav.NextPos;
  Next = GetVMPos();
  // Tested before the wait, so that a hop gets through while the consumer is held.
  if (Cur.HopTracking != Next.HopTracking) {
    if (!AcceptHop()) return false;
    Status = psHop;
    return true;
  }
  if (FNav.SyncWait) {
    // During a wait only highlight changes go out, and none for a chain that has not been
    // announced yet.
    if (Cur.ProgramChainTag == Next.ProgramChainTag && HighlightChanged()) {
      Put32(FBlockBuffer, 0, Next.ButtonHighlight);
      Cur.ButtonHighlight = Next.ButtonHighlight;
      FNav.HilightChanged = false;
      Pack = FBlockBuffer;
      Size = 4;
      Status = psChangeHighlight;
    } else {
      Status = psWait;
    }
    return true;
  }
  // From here changes are reported from the outside in: title set, chain, cell, colours, streams,
  // highlight. Accepting a title set or cell change resets inner markers, so the inner events
  // follow it.
  if (!FVOB || Cur.Domain != Next.Domain || Cur.VTSNum != Next.VTSNum) {
    if (!AcceptTitleSetChange()) return false;
    Pack = FBlockBuffer;
    Size = 16;
    Status = psChangeVTS;
    return true;
  }
  Pack = FBlockBuffer;
  if (Cur.ProgramChainTag != Next.ProgramChainTag) {
    Cur.ProgramChainTag = Next.ProgramChainTag;
    std::memset(FBlockBuffer, 0, 16);
    Put64(FBlockBuffer, 0, Next.ProgramChainTag);
    FBlockBuffer[8] = NavGetActiveAudioSubstreamID();
    Put32(FBlockBuffer, 12, FState.ProgramChain->FPGCHeader.StillTime);
    Size = 16;
    Status = psChangePGC;
    return true;
  }
  if (Cur.CellNum != Next.CellNum || Cur.CellRestart != Next.CellRestart ||
      Cur.CellSectorStart != Next.CellSectorStart) {
    AcceptCellChange();
    Size = 16;
    Status = psChangeCell;
    return true;
  }
  if (FNav.CLUTChanged) {
    const TkvDVD_PGC_ColorTableRGB RGB = FState.ProgramChain->FPGCHeader.ColorTableRGB();
    for (int32_t i = 0; i < 16; ++i) Put32(FBlockBuffer, i * 4, RGB[size_t(i)]);
    FNav.CLUTChanged = false;
    Size = 64;
    Status = psChangeColorLUT;
    return true;
  }
  if (Cur.SubpictureReg != Next.SubpictureReg) {
    Cur.SubpictureReg = Next.SubpictureReg;
    FBlockBuffer[0] = NavGetActiveSubpictureSubstreamID();
    FBlockBuffer[1] = GetSubpicturesForcedOnly() ? 1 : 0;
    Size = 2;
    Status = psStreamChangeSubpicture;
    return true;
  }
  if (Cur.AudioReg != Next.AudioReg) {
    Cur.AudioReg = Next.AudioReg;
    PutAudioPayload(Size);
    Status = psStreamChangeAudio;
    return true;
  }
  if (HighlightChanged()) {
    Put32(FBlockBuffer, 0, Next.ButtonHighlight);
    Cur.ButtonHighlight = Next.ButtonHighlight;
    FNav.HilightChanged = false;
    Size = 4;
    Status = psChangeHighlight;
    return true;
  }
  if (Cur.ProhibitedUOPS != Next.ProhibitedUOPS) {
    Cur.ProhibitedUOPS = Next.ProhibitedUOPS;
    std::memcpy(FBlockBuffer, Next.ProhibitedUOPS.FUOPValue, 4);
    Size = 4;
    Status = psChangeUOPS;
    return true;
  }
  if (Cur.Still != 0) {
    Put32(FBlockBuffer, 0, Cur.Still);
    Size = 4;
    Status = psStill;
    return true;
  }
  TkvDVD_VM_VOBU_Pos& V = FNav.VOBU;
  // The nav pack went out on its own, so with LastBlockRel 3 this branch delivers StartBlock + 1
  // to StartBlock + 3.
  if (V.BlockNum < V.LastBlockRel) {
    // psJump is held back until here because the clock values it carries exist only after a nav
    // pack of the new place was read.
    if (Cur.JumpTracking != Next.JumpTracking) {
      Put64(FBlockBuffer, 0, uint64_t(FNav.CurVOBUClock + FNav.CurVOBUPTSAdj));
      Put64(FBlockBuffer, 8, uint64_t(FState.ProgramChainLayout.TotalTime));
      Cur.JumpTracking = Next.JumpTracking;
      Size = 16;
      Status = psJump;
      return true;
    }
    // This copy follows the data being delivered, and GetBookmark saves it.
    Cur.GPRM = Next.GPRM;
    Pack = nullptr;
    // Advanced before the read, so a caller that goes on after psReadError gets the next sector
    // instead of the failed one.
    ++V.BlockNum;
    try {
      FVOB->GetRawPackBuf(int64_t(V.StartBlock) + V.BlockNum, FBlockBuffer);
    } catch (const Exception&) {
      Status = psReadError;
      return false;
    }
    Pack = FBlockBuffer;
    Size = kDVDSectorSize;
    Status = psOK;
    return true;
  }
  if (V.Next == kVOBUEndOfCell) {
    Pack = nullptr;
    // With LockCell set nothing is changed, so repeated calls keep returning psStop at this spot.
    if (LockCell) {
      Status = psStop;
      return true;
    }
    EndCell();
    Status = psNOP;
    return true;
  }
  Pack = nullptr;
  if (!ReadNavPack(int64_t(V.StartBlock) + V.Next)) return false;
  FState.CellBlock = V.StartBlock - Cur.CellSectorStart;
  ApplySearchInfo();
  V.BlockNum = 0;
  // Reading the same nav pack again, as a looping menu does, makes its buttons usable again; the
  // end marker serves as "no block".
  if (FNav.LastCmdNavBlock == FNav.PCI.PCI_GI.NV_PCK_LBN.ToUInt32()) FNav.LastCmdNavBlock = kVOBUEndOfCell;
  const std::vector<TkvDVD_VM_Cell_Layout>& Cells = FState.ProgramChainLayout.Cells;
  ComputeVOBUTimes(FState.CellNum >= 1 && size_t(FState.CellNum) <= Cells.size()
                       ? Cells[size_t(FState.CellNum) - 1].PGCStartTime
                       : 0);
  Pack = FBlockBuffer;
  Size = kDVDSectorSize;
  Status = psNav;
  return true;
}

// ---------------------------------------------------------------------------
// Stream and angle selection
// ---------------------------------------------------------------------------

bool TkvDVD_VM::NavSetActiveAudioPhysStream(int32_t PhysicalIdx, bool Force) {
  if (!FState.ProgramChain || !FState.Started) return false;
  if (!Force && NavGetProhibitedUOPS().IsProhibited(20)) return false;
  const TkvDVD_PGC_AudioControlArray& Ctl = FState.ProgramChain->FPGCHeader.AudioStreamCtrl;
  for (int32_t i = 0; i < 8; ++i) {
    // The register takes a logical number, so the entry that names the physical stream is searched
    // for, and the first match decides.
    if (!Ctl[i].Available() || Ctl[i].StreamNumber() != PhysicalIdx) continue;
    // False here means that nothing had to change, not that the stream is missing.
    if (i == FState.SPRM.GetRegister(1)) return false;
    SetSPRM(1, uint16_t(i));
    return true;
  }
  return false;
}

TkvDVD_VM_AudioTracks TkvDVD_VM::NavGetCurrentAudioInfo() const {
  TkvDVD_VM_AudioTracks Tracks;
  if (!FState.ProgramChain) return Tracks;
  const int32_t Active = NavGetActiveAudioPhysStream();
  const TkvDVD_PGC_AudioControlArray& Ctl = FState.ProgramChain->FPGCHeader.AudioStreamCtrl;
  for (int32_t i = 0; i < 8; ++i) {
    if (!Ctl[i].Available()) continue;
    TkvDVD_VM_AudioTrack T;
    T.PhysicialIndex = Ctl[i].StreamNumber();
    if (const TkvDVD_AudioAttributes* A = GetAudioAttributes(i)) T.Attributes = *A;
    T.IsActive = T.PhysicialIndex == Active;
    Tracks.push_back(T);
  }
  return Tracks;
}

TkvDVD_VM_SubpicTracksInfo TkvDVD_VM::NavGetCurrentSubpicInfo() const {
  TkvDVD_VM_SubpicTracksInfo Info;
  Info.ForcedOnly = GetSubpicturesForcedOnly();
  Info.None = (FState.SPRM.GetRegister(2) & 0x20) != 0;
  if (!FState.ProgramChain || FState.Domain != dVTS || !FState.VTS) return Info;
  const int32_t S = GetSubpictureStream();
  const TkvDVD_T_VOBS_Attributes& A = FState.VTS->VTSI_MAT().VTST_VOBS_Attributes;
  for (int32_t i = 0; i < 32 && i < A.SubPictureCount; ++i) {
    if (!FState.ProgramChain->FPGCHeader.SubpictureCtrl[i].Available()) continue;
    TkvDVD_VM_SubpicTrack T;
    T.Channel = i;
    T.Attributes = A.SubPictureAttributes[i];
    T.IsActive = i == S;
    Info.Tracks.push_back(T);
  }
  return Info;
}

bool TkvDVD_VM::NavSetActiveSubpicturesChannel(int32_t ChannelIndex, bool Force) {
  if (!FState.ProgramChain || !FState.Started) return false;
  if (!Force && NavGetProhibitedUOPS().IsProhibited(21)) return false;
  const uint16_t Old = FState.SPRM.GetRegister(2);
  // Other channels keep the two upper bits, so 0x41 with channel 3 becomes 0x43. 62 is stored
  // bare, which also clears the display switch.
  const uint16_t New = ChannelIndex == 62 ? 62 : uint16_t((Old & 0xC0) | (ChannelIndex & 63));
  if (New == Old) return false;
  SetSPRM(2, New);
  return true;
}

bool TkvDVD_VM::NavSetActiveSubpicturesForcedOnly(bool Value, bool Force) {
  if (!FState.ProgramChain || !FState.Started) return false;
  if (!Force && NavGetProhibitedUOPS().IsProhibited(21)) return false;
  const uint16_t Old = FState.SPRM.GetRegister(2);
  // Bit 6 switches normal display on, so forced-only clears it: 0x43 becomes 0x03.
  const uint16_t New = uint16_t((Value ? (Old & ~0x40) : (Old | 0x40)) & 0xFF);
  if (New == Old) return false;
  SetSPRM(2, New);
  return true;
}

bool TkvDVD_VM::NavSetActiveAngle(int32_t AngleNum) {
  if (NavGetProhibitedUOPS().IsProhibited(22) || AngleNum == FState.SPRM.GetRegister(3)) return false;
  // Only the register changes here; ApplySearchInfo picks the angle up through GetAngleInfo when
  // it handles the next nav pack.
  SetSPRM(3, uint16_t(AngleNum));
  return true;
}
