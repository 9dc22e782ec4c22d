// The DVD-Video navigation machine: the player registers of a set-top player, the commands
// of the disc run on them, and the navigation state the decoder drives. It has no lock of
// its own: the decoder calls it under its monitor. Nothing here raises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "KV.DVD.VM.Instructions.h"
#include "KV.DVD.VM.Types.h"
#include "KV.DVD.VOB.h"

class TkvDVDVideo;
class TkvDVDVideoManager;

class TkvDVD_VM : public TObject {
 public:
  // Most commands one command list may run; it ends runaway Goto loops.
  static constexpr int32_t kCommandBound = 125000;

  // Language "en", country "US", the register defaults; no volume, domain dNone.
  TkvDVD_VM();
  ~TkvDVD_VM() override;

  const std::string& LanguageCode() const { return FLanguageCode; }
  // Stores the code and writes its first two letters into SPRM 0 (a missing letter is 0).
  void SetLanguageCode(const std::string& Value);
  const std::string& CountryCode() const { return FCountryCode; }
  // Stores the code and writes its first two letters into SPRM 12.
  void SetCountryCode(const std::string& Value);
  uint8_t GetEnabledRegions() const { return FRegionRegister; }
  // Stores the region mask and writes it into SPRM 20's low byte.
  void SetEnabledRegions(uint8_t Value);

  const TkvDVD_VM_SPRM& SPRM() const { return FState.SPRM; }
  const TkvDVD_VM_GPRM& GPRM() const { return FState.GPRM; }
  const TkvDVD_VM_State& State() const { return FState; }
  TkvDVDVideo* DVD() const { return FDVD; }
  TkvDVD_VTS_VOB* CurrentVOB() const { return FVOB.get(); }
  TkvDVD_VM_Position VMPos() const { return GetVMPos(); }
  int64_t CurrentVOBUTimeAdjustment() const { return FNav.CurVOBUPTSAdj; }
  int64_t CurrentVOBUTimeStart() const { return FNav.CurVOBUClock; }
  int64_t CurrentVOBUTimeEnd() const { return FNav.CurVOBUClockEnd; }
  // The sector of the NAV pack last taken in.
  uint32_t CurrentVOBULBN() const { return FNav.PCI.PCI_GI.NV_PCK_LBN.ToUInt32(); }

  // Ejects the volume in place, then takes DVD (not owned) and resets to first play.
  void InsertDVD(TkvDVDVideo* DVD);
  // Forgets the volume and clears the whole state, registers included; domain dNone.
  void EjectDVD();
  // Register defaults, then the first-play domain; first play runs on BeginPlayback.
  void ResetVM();

  // Clears the delivery state and the navigation state, then sets the register defaults
  // (SPRM 0, 12 and 20 from the language, country and region settings).
  void InitRegisters();

  // A new machine with this one's settings, volume reference, state and delivery state.
  std::unique_ptr<TkvDVD_VM> Clone() const;
  // Copies settings, volume reference, state and delivery state; drops this machine's
  // sector reader, so that its next delivery opens one for its title set again.
  void Assign(const TkvDVD_VM& Source);

  TkvDVD_VM_Position GetVMPos() const;
  // The domain; the result is whether first play has run.
  bool NavGetDomain(TkvDVD_Domain& Domain) const;
  // The operations prohibited now, none before first play.
  TkvDVD_UOPS NavGetProhibitedUOPS() const;
  TSize NavGetCurrentResolution() const { return FState.Resolution; }
  void NavGetCurrentNavPtrs(PkvDVD_PCI& PCIPtr, PkvDVD_DSI& DSIPtr) const;
  // The last NAV pack delivered (2048 bytes); false when there is none.
  bool NavGetLastNavPack(const uint8_t*& Pack, int32_t& Size) const;

  // The current domain's video attributes; false (zero attributes) when it has none.
  bool GetVideoAttributes(TkvDVD_VideoAttributes& Attributes) const;
  bool NavGetCurrentVideoAttributes(TkvDVD_VideoAttributes& Attributes) const { return GetVideoAttributes(Attributes); }
  bool NavGetTitleCount(int32_t& TitleCount) const;
  bool NavGetTitleChapterCount(int32_t TitleNum, int32_t& ChapterCount) const;
  bool NavGetTitleAngleCount(int32_t TitleNum, int32_t& AngleCount) const;
  // In menus the menu id of the current chain as the chapter; in titles the disc title and
  // chapter of the current program.
  bool NavGetCurrentTitleInfo(int32_t& TitleNum, int32_t& ChapterNum) const;
  bool NavGetCurrentTitleProgram(int32_t& TitleNum, int32_t& PGCNum, int32_t& ProgramNum) const;

  // First play: fresh registers when an Exit stopped the machine, the first-play chain and
  // its commands. False when it stopped again.
  bool BeginPlayback();
  // Runs the current cell's command, or goes on to the next cell or chain.
  void FinishCurrentCell();
  // Starts Cell and, when it stays the current cell, playback at Block within it.
  void StartCellAtBlock(int32_t Cell, int32_t Block);
  // Runs a button's command and follows its link; false when it gives none.
  bool ExecuteButtonCommand(const TkvDVD_VM_Instruction& Command);

  // Refused (false, nothing changed) before first play, without a chain, for a title past
  // the disc's; a chapter past the title's plays chapter 1.
  bool NavPlayTitle(int32_t TitleNum, int32_t Chapter);
  bool NavPlayChapter(int32_t Chapter);
  // The next chapter of the title; without chapter search allowed it ends a still, or
  // skips the rest of a cell without buttons.
  bool NavChapterNext();
  bool NavChapterPrev();
  bool NavProgramNext();
  bool NavProgramPrev();
  // Calls a menu; without Force only one the disc allows now. mEscape in a menu resumes the
  // title when a resume point is stored.
  bool NavMenuCall(TkvDVD_VM_MenuID MenuID, bool Force);
  TkvDVD_VM_MenuIDs NavGetAllowedMenuCalls() const;

  // The audio attributes of control entry Index of the current domain; nil when none.
  const TkvDVD_AudioAttributes* GetAudioAttributes(int32_t Index) const;
  // The physical stream of a logical audio stream (see the chain's audio control table),
  // and the control entry it came from (-1 when none).
  int32_t GetAudioPhysStream(int32_t Logical, int32_t* Entry = nullptr) const;
  // The subpicture attributes of entry Index of the current domain; nil when none (a menu
  // VOB lists one entry).
  const TkvDVD_SubPictureAttributes* GetSubpictureAttributes(int32_t Index) const;
  int32_t GetSubpictureStream() const;
  bool GetSubpicturesForcedOnly() const;
  void GetAngleInfo(int32_t& Angle, int32_t& AngleCount) const;
  void NavGetCurrentAngleInfo(int32_t& ActiveAngle, int32_t& AngleCount) const {
    GetAngleInfo(ActiveAngle, AngleCount);
  }
  TkvDVD_VideoAttributes::TAspect NavGetCurrentAspect() const;
  int32_t NavGetActiveAudioPhysStream() const;
  uint8_t NavGetActiveAudioSubstreamID() const;
  int32_t NavGetActiveSubpictureLogicalStream() const;
  uint8_t NavGetActiveSubpictureSubstreamID() const;

  // Buttons of a NAV pack's PCI (the current one for nil). Selecting never activates but
  // for a button with auto-action (not on hover); the result is whether one was activated.
  bool NavButton_SelectByNumber(int32_t ButtonNum, bool IsMouseHover, PkvDVD_PCI PCI = nullptr);
  bool NavButton_SelectUpper(PkvDVD_PCI PCI = nullptr) { return SelectNeighbour(0, PCI); }
  bool NavButton_SelectLower(PkvDVD_PCI PCI = nullptr) { return SelectNeighbour(1, PCI); }
  bool NavButton_SelectLeft(PkvDVD_PCI PCI = nullptr) { return SelectNeighbour(2, PCI); }
  bool NavButton_SelectRight(PkvDVD_PCI PCI = nullptr) { return SelectNeighbour(3, PCI); }
  bool NavButton_SelectByPoint(TPoint Point, PkvDVD_PCI PCI = nullptr);
  bool NavButton_ActivateByPoint(TPoint Point, PkvDVD_PCI PCI = nullptr);
  // Runs the selected button's command once per delivery of its NAV pack; on a still menu
  // without a selected button it ends the still and the cell.
  bool NavButton_Activate(PkvDVD_PCI PCI = nullptr);
  std::vector<TRect> NavButton_GetRects(PkvDVD_PCI PCI = nullptr) const;
  int32_t NavButton_CurrentSelection() const;
  uint16_t NavGetCurrentButtonHighlight() const { return FNav.CurPos.ButtonHighlight; }
  int32_t NavGetCurrentButtonHighlightState() const { return (FState.SPRM.GetRegister(8) >> 10) & 63; }
  bool NavGetButtonHighlightInfo(int32_t ButtonNum, TkvDVD_PCI_BTN_Mode Mode, TkvDVD_VM_BtnHilightInfo& Info,
                                 PkvDVD_PCI PCI = nullptr) const;
  bool NavGetCurrentHilightState(TkvDVD_VM_HilightState& ButtonState) const;
  bool NavGetCurInButtonMenu() const;

  int32_t NavGetActiveAudioLogicalStream() const { return FState.SPRM.GetRegister(1); }
  // Selects the audio control entry that names the physical stream; false when none does,
  // when it is already selected, or (without Force) when the disc forbids the change.
  bool NavSetActiveAudioPhysStream(int32_t PhysicalIdx, bool Force);
  // One track per available audio control entry, each with that entry's attributes.
  TkvDVD_VM_AudioTracks NavGetCurrentAudioInfo() const;
  bool NavGetActiveSubpicturesForcedOnly() const { return GetSubpicturesForcedOnly(); }
  TkvDVD_VM_SubpicTracksInfo NavGetCurrentSubpicInfo() const;
  // 62 selects no stream; another channel keeps the display flag.
  bool NavSetActiveSubpicturesChannel(int32_t ChannelIndex, bool Force);
  bool NavSetActiveSubpicturesForcedOnly(bool Value, bool Force);
  // Takes effect at the next interleaved-unit end.
  bool NavSetActiveAngle(int32_t AngleNum);

  // The delivered block within the current program (within the chain with RelPGC) and the
  // blocks there; false until the delivery has caught up with navigation.
  bool NavGetBlockPosition(int64_t& Block, int64_t& BlockCount, bool RelPGC) const;
  // soCurrent counts from the block NavGetBlockPosition reports.
  bool NavSetBlockPosition(int64_t Offset, TSeekOrigin Origin, bool RelPGC, int64_t& NewBlock);
  bool NavGetPGCPosition(int64_t& CurPTS, int64_t& DurationPTS) const;
  // Through the chain's time map; HiAccuracy walks the NAV packs from one entry earlier to
  // the last VOBU starting at or before SeekPTS.
  bool NavSetPGCPosition(int64_t SeekPTS, int64_t& NewPTS, bool ProcessCommands, bool HiAccuracy);
  bool NavCanSafelySetPGCPosition() const;
  bool FindVOBU(TkvDVD_Domain Domain, int64_t Sector, bool Next, int64_t& VOBUSector) const;

  // True in a title set's title with a time map, not in a still, once the delivery has
  // caught up with the title set.
  bool CanGetBookmark() const;
  // Fills Bookmark whether or not one can be taken; the result and Valid are
  // CanGetBookmark.
  bool GetBookmark(TkvDVD_VM_Bookmark& Bookmark) const;
  // Refused, the machine untouched, for a bookmark that is not Valid, of another disc or
  // none, or outside a title. Otherwise the machine is reset to the bookmark's chapter,
  // its registers, and its position within the chain.
  bool SetBookmark(const TkvDVD_VM_Bookmark& Bookmark);

  // One sector to decode or one navigation event per call; Pack points into the machine's
  // buffer. LockCell keeps delivery inside the current cell (psStop at its end).
  bool NavGetNextPack(const uint8_t*& Pack, int32_t& Size, TkvDVD_VM_Pack_Status& Status, bool LockCell);
  // Ends a still or a wait.
  void NavStillSkip();
  // Ends a wait.
  void NavWaitSkip();
  void ForceNavWait();

  // Runs Count commands of the list from index Start (a negative Count: to the end). True
  // with the link of the command that gave one; false (Link = Exit) when the list is empty,
  // ran out, broke off, jumped outside it or ran kCommandBound commands.
  bool ExecuteCommandList(const std::vector<TkvDVD_VM_Instruction>& Commands, int32_t Start, int32_t Count,
                          TkvDVD_VM_LinkTarget& Link);
  // 0: continue; 1: go to line GotoLine (1-based within the list); 2: Link holds a link.
  int32_t ExecuteCommand(const TkvDVD_VM_Instruction& Command, int32_t& GotoLine, TkvDVD_VM_LinkTarget& Link);

 private:
  // The chains of the current domain: the chain records, their entry bytes and, for
  // titles, the time maps.
  struct TDomainChains {
    const std::vector<TkvDVD_PGC>* PGCs = nullptr;
    std::vector<uint8_t> EntryBytes;
    const TkvDVD_VTS_TMAPTI* TimeMaps = nullptr;
    int32_t Count() const { return PGCs ? int32_t(PGCs->size()) : 0; }
  };

  TkvDVDVideoManager* VMG() const;
  void FollowLink(TkvDVD_VM_LinkTarget Link);
  TkvDVD_VM_LinkTarget RSMLink(uint16_t Button);
  TkvDVD_VM_LinkTarget JumpSSVTSMLink(const TkvDVD_VM_LinkTarget& Link);
  TkvDVD_VM_LinkTarget StartProgramChain();
  TkvDVD_VM_LinkTarget StartProgramChainAt(int32_t Program);
  TkvDVD_VM_LinkTarget PreCommandsOrProgram();
  TkvDVD_VM_LinkTarget StartProgram();
  TkvDVD_VM_LinkTarget StartCell();
  TkvDVD_VM_LinkTarget FinishCell();
  TkvDVD_VM_LinkTarget FinishProgramChain();
  void EnterDomain(TkvDVD_Domain Domain);
  bool SelectTitleSet(int32_t VTSNum);
  bool SelectProgramChain(int32_t Number);
  void SelectFirstPlayChain();
  bool SelectMenuChain(int32_t MenuID);
  int32_t FindMenuChainNumber(int32_t MenuID) const;
  TDomainChains GetDomainChains() const;
  void StoreResumePoint(int32_t Cell, int32_t Block);
  bool JumpToPart(int32_t VTSNum, int32_t TitleInSet, int32_t Part);
  bool JumpToTitle(int32_t TitleNum, int32_t Part);
  bool SyncProgramWithCell();
  bool CallMenu(TkvDVD_VM_MenuID MenuID);
  bool ChapterSteppingAllowed(int32_t& Chapter, int32_t& ChapterCount) const;
  bool ResumeFromMenu();
  void SetButton(uint16_t Button);
  int32_t CellCount() const;
  const TkvDVD_PGC_CellPlayback* Cell(int32_t Num) const;

  bool SelectNeighbour(int32_t Direction, PkvDVD_PCI PCI);
  bool ButtonsAvailable(const TkvDVD_PCI& PCI) const;
  int32_t FindButtonAtPoint(TPoint Point, const TkvDVD_PCI& PCI) const;
  bool GetProgramCellRange(bool RelPGC, int32_t& First, int32_t& Last) const;
  bool OpenTitleSetVOB(int32_t Number, TkvDVD_Domain Domain);
  bool AcceptHop();
  bool AcceptTitleSetChange();
  void AcceptCellChange();
  bool ReadNavPack(int64_t Sector);
  void ApplySearchInfo();
  void ComputeVOBUTimes(int64_t CellStart);
  void EndCell();
  bool HighlightChanged();
  void PutAudioPayload(int32_t& Size);

  // A register byte of a command: bit 7 a system register, else a general one; a number
  // past the file reads 0.
  uint16_t ReadRegisterRef(uint8_t Ref) const;
  // The immediate value at byte P and P + 1, or the register named by byte P + 1.
  uint16_t Operand(const TkvDVD_VM_Instruction& C, int32_t P, bool Immediate) const;
  void SetOperation(uint8_t Op, int32_t Reg, uint16_t Value, int32_t Reg2);
  bool LinkInstruction(const TkvDVD_VM_Instruction& C, TkvDVD_VM_LinkTarget& Link) const;
  bool LinkSubInstruction(const TkvDVD_VM_Instruction& C, TkvDVD_VM_LinkTarget& Link) const;
  bool JumpInstruction(const TkvDVD_VM_Instruction& C, TkvDVD_VM_LinkTarget& Link) const;
  void SetSPRM(int32_t Index, uint16_t Value) { FState.SPRM.SetRegister(Index, Value); }
  void WriteLetters(int32_t Register, const std::string& Code);

  std::string FLanguageCode;
  std::string FCountryCode;
  uint8_t FRegionRegister = 0;
  TkvDVDVideo* FDVD = nullptr;  // not owned
  // How deep FinishProgramChain is nested, copies of the machine made inside it included: a next
  // chain that has nothing to play finishes at once and goes on to its own next chain, which may
  // lead back, and so may the root menu a chain's end falls back on. Clone carries it; Assign
  // leaves it.
  int32_t FFinishDepth = 0;
  TkvDVD_VM_State FState;
  TkvDVD_VM_NavInfo FNav;
  std::unique_ptr<TkvDVD_VTS_VOB> FVOB;
  TkvVOBSectorBuffer FBlockBuffer{};
};
