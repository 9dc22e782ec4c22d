/*
 * Implements the register files, the stored forms of the resume point and the bookmark, and the
 * block layout of a program chain. The stored forms are written and read field by field through
 * the little-endian helpers, so the order of the fields in a writer and its reader must stay the
 * same. BuildChainLayout makes one entry per cell with running totals of blocks and time, and the
 * two lookups search those entries for the cell holding a block.
 */
#include "KV.DVD.VM.Types.h"

#include <algorithm>

namespace {

TkvBigEndian16 ToBE16(uint16_t Value) { return TkvBigEndian16::Create(uint8_t(Value >> 8), uint8_t(Value)); }

// Shifting an unsigned copy makes the bytes independent of the host's byte order and keeps
// negative values intact: -2 is stored as FE FF FF FF.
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

// Bytes must not exceed 8, the size of the buffer. The lowest byte goes first, so 0x0E080001 in 4
// bytes becomes 01 00 08 0E.
void WriteLE(TStream& AStream, uint64_t Value, int32_t Bytes) {
  uint8_t B[8];
  for (int32_t i = 0; i < Bytes; ++i) B[i] = uint8_t(Value >> (8 * i));
  AStream.WriteBuffer(B, Bytes);
}

uint64_t FromLE(const uint8_t* B, int32_t Bytes) {
  uint64_t V = 0;
  for (int32_t i = Bytes - 1; i >= 0; --i) V = (V << 8) | B[i];
  return V;
}

// The cell of the last layout entry whose StartingBlock <= Block, or nullptr.
const TkvDVD_VM_Cell_Layout* CellForBlock(const TkvDVD_VM_PGC_Blocks_Layout& L, int64_t Block) {
  const TkvDVD_VM_Cell_Layout* Found = nullptr;
  // There is no early exit because the last match wins, which relies on the entries being in block
  // order. With starts 0, 50 and 90, Block 60 picks the second.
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
  // Bit n of the mask stands for register n: shifting by 13 leaves 1 in the lowest bit, shifting
  // by 12 leaves 0. SetRegister does not consult this, so a caller that must respect it has to ask
  // first.
  return RegisterIndex >= 0 && RegisterIndex <= 15 && ((0x2FFE >> RegisterIndex) & 1) != 0;
}

uint16_t TkvDVD_VM_GPRM::GetRegisterAsUInt16(int32_t Index) const {
  if (Index < 0 || Index >= 16) return 0;
  // Only the low 16 bits of the counter are visible, so it wraps: 70000 reads as 4464.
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
  // Reading into a temporary keeps this record whole when the stream ends halfway; once a read
  // fails, Ok skips the remaining ones.
  TkvDVD_VM_ResumeState R;
  bool Ok = ReadInt32LE(AStream, R.VTSNum) && ReadInt32LE(AStream, R.BlockNum);
  for (TkvBigEndian16& S : R.SysRegisters) Ok = Ok && S.ReadFromStream(AStream);
  Ok = Ok && ReadInt32LE(AStream, R.PGCNum) && ReadInt32LE(AStream, R.CellNum);
  if (Ok) *this = R;
  return Ok;
}

void TkvDVD_VM_Bookmark::WriteToStream(const TkvDVD_VM_Bookmark& Source, TStream& Dest) {
  // The constant is written, not Source's own version field, so a record that was never loaded
  // from a stream can still be read back. The end marker is handled the same way.
  WriteLE(Dest, kStreamedVersion, 4);
  Dest.WriteBuffer(Source.DiscID.Value, sizeof(Source.DiscID.Value));
  for (const TkvBigEndian16& R : Source.SPRM.Registers) Dest.WriteBuffer(R.FBytes, 2);
  for (const TkvBigEndian16& R : Source.GPRM.FRegisters) Dest.WriteBuffer(R.FBytes, 2);
  for (bool M : Source.GPRM.FRegisterTimeMode) WriteLE(Dest, M ? 1 : 0, 1);
  for (uint64_t T : Source.GPRM.FRegisterTime) WriteLE(Dest, T, 8);
  WriteInt32LE(Dest, Source.VTSNum);
  WriteLE(Dest, Source.Domain, 1);
  Source.Resume.WriteToStream(Dest);
  WriteInt32LE(Dest, Source.SubpictureReg);
  WriteInt32LE(Dest, Source.AudioReg);
  WriteLE(Dest, uint64_t(Source.PGCPositionPTS), 8);
  WriteLE(Dest, uint64_t(Source.PGCDurationPTS), 8);
  Dest.WriteBuffer(Source.PlaybackTime.FBytes, 4);
  WriteLE(Dest, Source.Valid ? 1 : 0, 1);
  WriteLE(Dest, kStreamSafe, 8);
}

bool TkvDVD_VM_Bookmark::ReadFromStream(TkvDVD_VM_Bookmark& Dest, TStream* Source) {
  Dest = TkvDVD_VM_Bookmark();
  uint8_t B[kStoredSize];
  if (!Source || !Source->TryReadBuffer(B, kStoredSize)) return false;
  // Both markers are checked before any field is taken over. The end marker sits at 321, the sum
  // of the sizes of all fields before it, so adding or resizing a field moves this offset and
  // kStoredSize.
  if (FromLE(B, 4) != kStreamedVersion || FromLE(B + 321, 8) != kStreamSafe) return false;
  TkvDVD_VM_Bookmark R;
  const uint8_t* P = B;
  R._StreamedBookmarkVersion = uint32_t(FromLE(P, 4));
  P += 4;
  std::copy(P, P + 33, R.DiscID.Value);
  P += 33;
  // The comma makes the advance of P part of the loop body, so it moves two bytes for each
  // register.
  for (TkvBigEndian16& Reg : R.SPRM.Registers) Reg = TkvBigEndian16::Create(P[0], P[1]), P += 2;
  for (TkvBigEndian16& Reg : R.GPRM.FRegisters) Reg = TkvBigEndian16::Create(P[0], P[1]), P += 2;
  // A Boolean byte other than 0 reads as true.
  for (bool& M : R.GPRM.FRegisterTimeMode) M = *P++ != 0;
  for (uint64_t& T : R.GPRM.FRegisterTime) T = FromLE(P, 8), P += 8;
  R.VTSNum = int32_t(uint32_t(FromLE(P, 4)));
  P += 4;
  R.Domain = TkvDVD_Domain(*P++);
  // The resume point's 26 bytes go through a stream of their own so that its own reader can parse
  // them. The rewind is needed because writing leaves the position at the end.
  TMemoryStream Resume;
  Resume.WriteBuffer(P, TkvDVD_VM_ResumeState::kStoredSize);
  Resume.SetPosition(0);
  R.Resume.ReadFromStream(Resume);
  P += TkvDVD_VM_ResumeState::kStoredSize;
  R.SubpictureReg = int32_t(uint32_t(FromLE(P, 4)));
  P += 4;
  R.AudioReg = int32_t(uint32_t(FromLE(P, 4)));
  P += 4;
  R.PGCPositionPTS = int64_t(FromLE(P, 8));
  P += 8;
  R.PGCDurationPTS = int64_t(FromLE(P, 8));
  P += 8;
  std::copy(P, P + 4, R.PlaybackTime.FBytes);
  P += 4;
  R.Valid = *P++ != 0;
  R._StreamSafe1 = FromLE(P, 8);
  Dest = R;
  return true;
}

std::unique_ptr<TMemoryStream> TkvDVD_VM_Bookmark::CreateStream() const {
  auto S = std::make_unique<TMemoryStream>();
  WriteToStream(*this, *S);
  // Rewound so that the caller, who owns the stream, can read it from the first byte.
  S->SetPosition(0);
  return S;
}

// Block counts the sectors of every cell, later angles included, unlike the positions of
// NavGetBlockPosition, so the two cannot be mixed in a chain with angle blocks. A cell starting at
// block 50 and sector 300 maps block 60 to sector 310.
int64_t TkvDVD_VM_PGC_Blocks_Layout::FindSectorForBlock(int64_t Block) const {
  if (Block < 0 || Block >= TotalBlockCount) return -1;
  const TkvDVD_VM_Cell_Layout* C = CellForBlock(*this, Block);
  return C ? C->StartingSector + Block - C->StartingBlock : -1;
}

// A result of 0 is ambiguous: it is also the correct time for a block in the first cell.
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
    // Later angles play instead of the first one, so they share its start time and leave TotalTime
    // alone. For cells of 10 s, two angles of 5 s and a cell of 8 s, the starts are 0, 10, 10 and
    // 15 s and the total is 23 s.
    const bool LaterAngleCell = Cat.BlockType() == bAngle && Cat.CellType() != cFirstOfAngle;
    TkvDVD_VM_Cell_Layout CL;
    if (LaterAngleCell) {
      CL.AngleOf = RefIndex;
    } else {
      CL.AngleOf = -1;
      RefIndex = int32_t(i);
      // Taken before this cell's own time is added below, so it is the cell's start, and the later
      // angles that follow reuse it.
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
