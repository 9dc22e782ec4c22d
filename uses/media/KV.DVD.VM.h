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

  // Runs Count commands of the list from index Start (a negative Count: to the end). True
  // with the link of the command that gave one; false (Link = Exit) when the list is empty,
  // ran out, broke off, jumped outside it or ran kCommandBound commands.
  bool ExecuteCommandList(const std::vector<TkvDVD_VM_Instruction>& Commands, int32_t Start, int32_t Count,
                          TkvDVD_VM_LinkTarget& Link);
  // 0: continue; 1: go to line GotoLine (1-based within the list); 2: Link holds a link.
  int32_t ExecuteCommand(const TkvDVD_VM_Instruction& Command, int32_t& GotoLine, TkvDVD_VM_LinkTarget& Link);

 private:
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
  TkvDVD_VM_State FState;
  TkvDVD_VM_NavInfo FNav;
  std::unique_ptr<TkvDVD_VTS_VOB> FVOB;
  TkvVOBSectorBuffer FBlockBuffer{};
};
