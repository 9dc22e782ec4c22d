#include "KV.DVD.VM.Types.h"

namespace {

TkvBigEndian16 ToBE16(uint16_t Value) { return TkvBigEndian16::Create(uint8_t(Value >> 8), uint8_t(Value)); }

void WriteInt32LE(TStream& AStream, int32_t Value) {
  const uint32_t U = uint32_t(Value);
  const uint8_t B[4] = {uint8_t(U), uint8_t(U >> 8), uint8_t(U >> 16), uint8_t(U >> 24)};
  AStream.WriteBuffer(B, 4);
}

bool ReadInt32LE(TStream& AStream, int32_t& Value) {
  uint8_t B[4];
  if (!AStream.TryReadBuffer(B, 4)) return false;
  Value = int32_t(uint32_t(B[0]) | (uint32_t(B[1]) << 8) | (uint32_t(B[2]) << 16) | (uint32_t(B[3]) << 24));
  return true;
}

// The cell of the last layout entry whose StartingBlock <= Block, or nullptr.
const TkvDVD_VM_Cell_Layout* CellForBlock(const TkvDVD_VM_PGC_Blocks_Layout& L, int64_t Block) {
  const TkvDVD_VM_Cell_Layout* Found = nullptr;
  for (const TkvDVD_VM_Cell_Layout& C : L.Cells)
    if (C.StartingBlock <= Block) Found = &C;
  return Found;
}

}  // namespace

uint16_t TkvDVD_VM_SPRM::GetRegister(int32_t Index) const {
  return Index >= 0 && Index < 24 ? uint16_t(Registers[Index].ToInt32()) : 0;
}

void TkvDVD_VM_SPRM::SetRegister(int32_t Index, uint16_t Value) {
  if (Index >= 0 && Index < 24) Registers[Index] = ToBE16(Value);
}

bool TkvDVD_VM_SPRM::GetRegisterIsWritable(int32_t RegisterIndex) {
  return RegisterIndex >= 0 && RegisterIndex <= 15 && ((0x2FFE >> RegisterIndex) & 1) != 0;
}

uint16_t TkvDVD_VM_GPRM::GetRegisterAsUInt16(int32_t Index) const {
  if (Index < 0 || Index >= 16) return 0;
  if (FRegisterTimeMode[Index]) return uint16_t(FRegisterTime[Index]);
  return uint16_t(FRegisters[Index].ToInt32());
}

void TkvDVD_VM_GPRM::SetRegisterAsUInt16(int32_t Index, uint16_t Value) {
  if (Index < 0 || Index >= 16 || FRegisterTimeMode[Index]) return;
  FRegisters[Index] = ToBE16(Value);
}

void TkvDVD_VM_ResumeState::WriteToStream(TStream& AStream) const {
  WriteInt32LE(AStream, VTSNum);
  WriteInt32LE(AStream, BlockNum);
  for (const TkvBigEndian16& R : SysRegisters) AStream.WriteBuffer(R.FBytes, 2);
  WriteInt32LE(AStream, PGCNum);
  WriteInt32LE(AStream, CellNum);
}

bool TkvDVD_VM_ResumeState::ReadFromStream(TStream& AStream) {
  TkvDVD_VM_ResumeState R;
  bool Ok = ReadInt32LE(AStream, R.VTSNum) && ReadInt32LE(AStream, R.BlockNum);
  for (TkvBigEndian16& S : R.SysRegisters) Ok = Ok && S.ReadFromStream(AStream);
  Ok = Ok && ReadInt32LE(AStream, R.PGCNum) && ReadInt32LE(AStream, R.CellNum);
  if (Ok) *this = R;
  return Ok;
}

int64_t TkvDVD_VM_PGC_Blocks_Layout::FindSectorForBlock(int64_t Block) const {
  if (Block < 0 || Block >= TotalBlockCount) return -1;
  const TkvDVD_VM_Cell_Layout* C = CellForBlock(*this, Block);
  return C ? C->StartingSector + Block - C->StartingBlock : -1;
}

int64_t TkvDVD_VM_PGC_Blocks_Layout::FindCellStartingTimeForBlock(int64_t Block) const {
  if (Block < 0 || Block >= TotalBlockCount) return 0;
  const TkvDVD_VM_Cell_Layout* C = CellForBlock(*this, Block);
  return C ? C->PGCStartTime : 0;
}

TkvDVD_VM_PGC_Blocks_Layout BuildChainLayout(const TkvDVD_PGC* PGC) {
  TkvDVD_VM_PGC_Blocks_Layout L;
  if (!PGC || PGC->FCellPlayback.empty()) return L;
  L.Cells.reserve(PGC->FCellPlayback.size());
  int32_t RefIndex = 0;
  int64_t RefTime = 0;
  for (size_t i = 0; i < PGC->FCellPlayback.size(); ++i) {
    const TkvDVD_PGC_CellPlayback& Cell = PGC->FCellPlayback[i];
    const TkvDVD_PGC_CellCategory& Cat = Cell.Category;
    const bool LaterAngleCell = Cat.BlockType() == bAngle && Cat.CellType() != cFirstOfAngle;
    TkvDVD_VM_Cell_Layout CL;
    if (LaterAngleCell) {
      CL.AngleOf = RefIndex;
    } else {
      CL.AngleOf = -1;
      RefIndex = int32_t(i);
      RefTime = L.TotalTime;
    }
    CL.PGCStartTime = RefTime;
    CL.StartingBlock = L.TotalBlockCount;
    CL.StartingSector = Cell.FirstVOBUStartSector.ToInt64();
    L.Cells.push_back(CL);
    L.TotalBlockCount += Cell.LastVOBUEndSector.ToInt64() - Cell.FirstVOBUStartSector.ToInt64() + 1;
    if (!LaterAngleCell) L.TotalTime += Cell.PlaybackTime.AsPTS();
  }
  return L;
}
