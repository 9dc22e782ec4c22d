/*
 * Resets, copies and snapshots the state of the navigation machine. FState holds the registers and
 * the place on the disc, FNav what was last delivered; the language, country and region settings
 * live outside both, so InitRegisters can clear the two and write the settings back in. GetVMPos
 * condenses FState into a position record, and InitRegisters keeps one in FNav.CurPos.
 */
#include "KV.DVD.VM.h"

#include <cstring>

TkvDVD_VM::TkvDVD_VM() : FLanguageCode("en"), FCountryCode("US") { InitRegisters(); }

TkvDVD_VM::~TkvDVD_VM() = default;

// The first letter goes into the high byte and the second into the low one, so "en" gives 0x656E
// and "US" 0x5553.
void TkvDVD_VM::WriteLetters(int32_t Register, const std::string& Code) {
  const uint8_t Hi = Code.size() > 0 ? uint8_t(Code[0]) : 0;
  const uint8_t Lo = Code.size() > 1 ? uint8_t(Code[1]) : 0;
  SetSPRM(Register, uint16_t((Hi << 8) | Lo));
}

void TkvDVD_VM::SetLanguageCode(const std::string& Value) {
  if (Value == FLanguageCode) return;
  FLanguageCode = Value;
  WriteLetters(0, Value);
}

void TkvDVD_VM::SetCountryCode(const std::string& Value) {
  if (Value == FCountryCode) return;
  FCountryCode = Value;
  WriteLetters(12, Value);
}

void TkvDVD_VM::SetEnabledRegions(uint8_t Value) {
  if (Value == FRegionRegister) return;
  FRegionRegister = Value;
  SetSPRM(20, uint16_t((FState.SPRM.GetRegister(20) & 0xFF00) | Value));
}

void TkvDVD_VM::InitRegisters() {
  // Both records are cleared before anything is set, since clearing them later would wipe the
  // registers written below.
  FNav = TkvDVD_VM_NavInfo{};
  FState = TkvDVD_VM_State{};
  FState.Resolution = TSize(720, 480);
  WriteLetters(0, FLanguageCode);
  SetSPRM(1, 15);
  SetSPRM(2, 62);
  SetSPRM(3, 1);
  SetSPRM(4, 1);
  SetSPRM(5, 1);
  SetSPRM(7, 1);
  // Selects button 1: the button number sits in the bits from 10 up, and 1 << 10 is 1024.
  SetSPRM(8, 1024);
  WriteLetters(12, FCountryCode);
  SetSPRM(13, 15);
  SetSPRM(14, 0x0C00);
  SetSPRM(15, 0x4800);
  SetSPRM(16, 0xFFFF);
  SetSPRM(18, 0xFFFF);
  SetSPRM(20, FRegionRegister);
  // Has to come last, because the snapshot reads registers 1, 2 and 8 as set above.
  FNav.CurPos = GetVMPos();
}

std::unique_ptr<TkvDVD_VM> TkvDVD_VM::Clone() const {
  auto VM = std::make_unique<TkvDVD_VM>();
  VM->Assign(*this);
  // A copy made inside a chain's end (its fall-back on the root menu runs on a copy) goes on
  // counting from there: counted afresh, a root menu whose chain ends at once fell back on itself
  // through a new copy each time until the stack ran out.
  VM->FFinishDepth = FFinishDepth;
  return VM;
}

void TkvDVD_VM::Assign(const TkvDVD_VM& Source) {
  if (&Source == this) return;
  FLanguageCode = Source.FLanguageCode;
  FCountryCode = Source.FCountryCode;
  FRegionRegister = Source.FRegionRegister;
  FDVD = Source.FDVD;
  FState = Source.FState;
  FNav = Source.FNav;
  FVOB.reset();
}

TkvDVD_VM_Position TkvDVD_VM::GetVMPos() const {
  TkvDVD_VM_Position P;
  P.Domain = FState.Domain;
  P.CellNum = FState.CellNum;
  P.CellRestart = FState.CellRestart;
  P.CellBlockIdx = FState.CellBlock;
  P.ButtonHighlight = uint16_t((FState.SPRM.GetRegister(8) >> 10) & 63);
  P.VTSNum = FState.VTSNum;
  // The chain's address serves as its identity, so two chain records with equal contents still
  // count as different.
  P.ProgramChainTag = uint64_t(reinterpret_cast<uintptr_t>(FState.ProgramChain));
  P.SubpictureReg = FState.SPRM.GetRegister(2);
  P.AudioReg = FState.SPRM.GetRegister(1);
  P.HopTracking = FState.HopTracking;
  P.JumpTracking = FState.JumpTracking;
  P.ProhibitedUOPS = FState.ProhibitedUOPS;
  P.GPRM = FState.GPRM;
  const TkvDVD_PGC* PGC = FState.ProgramChain;
  // Cell numbers count from 1; with 0 or a number past the list the sector and the still time keep
  // the record's defaults.
  if (PGC && FState.CellNum > 0 && size_t(FState.CellNum) <= PGC->FCellPlayback.size()) {
    const TkvDVD_PGC_CellPlayback& Cell = PGC->FCellPlayback[size_t(FState.CellNum) - 1];
    P.CellSectorStart = int32_t(Cell.FirstVOBUStartSector.ToUInt32());
    P.Still = Cell.Category.CellStillTime();
    // The last cell also carries the chain's own still time: 5 for the cell and 10 for the chain
    // give 15.
    if (FState.CellNum == PGC->FPGCHeader.NumberOfCells) P.Still += PGC->FPGCHeader.StillTime;
  }
  return P;
}

bool TkvDVD_VM::NavGetDomain(TkvDVD_Domain& Domain) const {
  Domain = FState.Domain;
  return FState.Started;
}

TkvDVD_UOPS TkvDVD_VM::NavGetProhibitedUOPS() const {
  return FState.Started ? FState.ProhibitedUOPS : TkvDVD_UOPS::EmptyUOPS();
}

void TkvDVD_VM::NavGetCurrentNavPtrs(PkvDVD_PCI& PCIPtr, PkvDVD_DSI& DSIPtr) const {
  PCIPtr = &FNav.PCI;
  DSIPtr = &FNav.DSI;
}

bool TkvDVD_VM::NavGetLastNavPack(const uint8_t*& Pack, int32_t& Size) const {
  // Pack and Size are set even when the result is false, so test the result before using the
  // bytes.
  Pack = FNav.LastNavBlockBuf;
  Size = kDVDSectorSize;
  return FNav.LastNavBlockBufValid;
}
