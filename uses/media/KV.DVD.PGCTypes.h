// DVD-Video program chains: the playback time, the chain header with its stream controls,
// playback mode and colour table, the cell tables, the command table, and the reader that
// fills a chain from an information file's stream.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "KV.DVD.BaseTypes.h"
#include "KV.DVD.VM.Instructions.h"

// Hours, minutes and seconds as two BCD digits each; byte 3 bits 7..6 the frame-rate code
// (01 = 25, 11 = 30 frames per second), bits 5..0 the frames as two BCD digits.
struct TkvDVD_PlaybackTime {
  uint8_t FBytes[4]{};

  // 90 kHz ticks; frames count only under the 25 and 30 frames-per-second codes.
  int64_t AsPTS() const;
  // 0 (30 fps), 1 (25 fps), 2 (any other code).
  int32_t FrameRateCode() const;
  float FrameRate() const { return FrameRateCode() == 1 ? 25.0f : 30.0f; }
  // "hh:mm:ss.ff" when there are hours, else "mm:ss.ff".
  String ToDurationString() const;
  // "hh:mm:ss.ff 25fps" ("30fps", "??fps").
  String ToString() const;
  bool ReadFromStream(TStream& AStream) { return DVDReadField(AStream, FBytes); }
};
static_assert(sizeof(TkvDVD_PlaybackTime) == 4);

// Audio stream control of a chain.
struct TkvDVD_PGC_AST_CTL {
  uint8_t FValue[2]{};

  bool Available() const { return (FValue[0] & 0x80) != 0; }
  int32_t StreamNumber() const { return FValue[0] & 0x07; }
  String ToString() const;
};
static_assert(sizeof(TkvDVD_PGC_AST_CTL) == 2);

// Subpicture stream control of a chain: one stream number per display mode.
struct TkvDVD_PGC_SPST_CTL {
  uint8_t FValue[4]{};

  bool Available() const { return (FValue[0] & 0x80) != 0; }
  // Mode 0 = 4:3, 1 = wide, 2 = letterbox, 3 = pan-scan; another mode gives 0.
  int32_t StreamNumber(int32_t Mode) const { return Mode >= 0 && Mode <= 3 ? FValue[Mode] & 0x0F : 0; }
  String ToString() const;
};
static_assert(sizeof(TkvDVD_PGC_SPST_CTL) == 4);

using TkvDVD_PGC_AudioControlArray = TkvDVD_PGC_AST_CTL[8];
using TkvDVD_PGC_SubpictureControlArray = TkvDVD_PGC_SPST_CTL[32];

enum TkvDVD_PGC_PlaybackModeType : uint8_t { mSequential, mRandom, mShuffle };

struct TkvDVD_PGC_PlaybackMode {
  uint8_t FValue = 0;

  TkvDVD_PGC_PlaybackModeType Mode() const;
  // The programs a random or shuffle chain plays; 0 for a sequential one.
  int32_t ProgramCount() const { return Mode() == mSequential ? 0 : (FValue & 0x7F) + 1; }
  String ToString() const;
};
static_assert(sizeof(TkvDVD_PGC_PlaybackMode) == 1);

struct TkvDVD_PGC_Color {
  uint8_t Reserved = 0;
  uint8_t Y = 0;
  uint8_t Cr = 0;
  uint8_t Cb = 0;

  // Full-range (JFIF) YCbCr to RGB, each channel clamped to 0..255 and truncated.
  void ToRGB(int32_t& R, int32_t& G, int32_t& B) const;
  // R × 65536 + G × 256 + B.
  int32_t ToRGBInt() const;
  // "Y:%d Cr:%d Cb:%d".
  String ToString() const;
  // "RRGGBB" in upper-case hexadecimal.
  String ToPaletteStr() const;
};
static_assert(sizeof(TkvDVD_PGC_Color) == 4);

using TkvDVD_PGC_ColorTable = TkvDVD_PGC_Color[16];
// 16 colours as 0x00RRGGBB.
using TkvDVD_PGC_ColorTableRGB = std::array<int32_t, 16>;

struct TkvDVD_PGC_ColorTableRGBRec {
  TkvDVD_PGC_ColorTableRGB ColorTable{};
};

// The first 236 bytes of a chain.
struct TkvDVD_PGC_Header {
  uint8_t Padding[2]{};
  uint8_t NumberOfPrograms = 0;
  uint8_t NumberOfCells = 0;
  TkvDVD_PlaybackTime PlaybackTime;
  TkvDVD_UOPS ProhibitedOps;
  TkvDVD_PGC_AudioControlArray AudioStreamCtrl{};
  TkvDVD_PGC_SubpictureControlArray SubpictureCtrl{};
  // 1-based chain numbers, 0 = none.
  TkvBigEndian16 NextPGCNumber;
  TkvBigEndian16 PrevPGCNumber;
  TkvBigEndian16 GoUpPGCNumber;
  TkvDVD_PGC_PlaybackMode PlaybackMode;
  uint8_t StillTime = 0;
  TkvDVD_PGC_ColorTable ColorTable{};
  // Byte offsets from the chain's start, 0 = no such table.
  TkvBigEndian16 Offset_Commands;
  TkvBigEndian16 Offset_ProgramMap;
  TkvBigEndian16 Offset_CellPlayback;
  TkvBigEndian16 Offset_CellPosition;

  TkvDVD_PGC_ColorTableRGB ColorTableRGB() const;
  String ToString() const;
  // Reads the 236 bytes field by field; false when the stream ends first.
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_PGC_Header) == 236);

enum TkvDVD_PGC_CellType : uint8_t { cNormal, cFirstOfAngle, cMiddleOfAngle, cLastOfAngle };
enum TkvDVD_PGC_BlockType : uint8_t { bNormal, bAngle };

struct TkvDVD_PGC_CellCategory {
  uint8_t FBytes[4]{};

  TkvDVD_PGC_CellType CellType() const { return TkvDVD_PGC_CellType(FBytes[0] >> 6); }
  TkvDVD_PGC_BlockType BlockType() const { return ((FBytes[0] >> 4) & 3) == 1 ? bAngle : bNormal; }
  bool SeamlessMultiplex() const { return (FBytes[0] & 0x08) != 0; }
  bool Interleaved() const { return (FBytes[0] & 0x04) != 0; }
  bool SCRDisc() const { return (FBytes[0] & 0x02) != 0; }
  bool VOBUStillMode() const { return (FBytes[1] & 0x40) != 0; }
  bool Restricted() const { return (FBytes[1] & 0x20) != 0; }
  int32_t ApplicationCellType() const { return FBytes[1] & 0x1F; }
  int32_t CellStillTime() const { return FBytes[2]; }
  // 1-based cell command, 0 = none.
  int32_t CellCommandNumber() const { return FBytes[3]; }
  String ToString() const;
};
static_assert(sizeof(TkvDVD_PGC_CellCategory) == 4);

// Sectors are relative to the start of the domain's VOB files.
struct TkvDVD_PGC_CellPlayback {
  TkvDVD_PGC_CellCategory Category;
  TkvDVD_PlaybackTime PlaybackTime;
  TkvBigEndian32 FirstVOBUStartSector;
  TkvBigEndian32 FirstILVUEndSector;
  TkvBigEndian32 LastVOBUStartSector;
  TkvBigEndian32 LastVOBUEndSector;

  // FirstVOBUStartSector <= Sector <= LastVOBUEndSector.
  bool SectorInCell(int64_t Sector) const {
    return FirstVOBUStartSector.ToInt64() <= Sector && Sector <= LastVOBUEndSector.ToInt64();
  }
  String ToString() const;
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_PGC_CellPlayback) == 24);

struct TkvDVD_PGC_CellPosition {
  TkvBigEndian16 VOBID;
  uint8_t Reserved = 0;
  uint8_t CellID = 0;

  String ToString() const;
  bool ReadFromStream(TStream& AStream);
};
static_assert(sizeof(TkvDVD_PGC_CellPosition) == 4);

// A chain's pre-, post- and cell commands, stored one after another after the header.
struct TkvDVD_PGC_CommandTable {
  struct THeader {
    TkvBigEndian16 PreCount;
    TkvBigEndian16 PostCount;
    TkvBigEndian16 CellCount;
    // The offset of the table's last byte.
    TkvBigEndian16 LastByte;
  };
  static_assert(sizeof(THeader) == 8);

  THeader FHeader;
  std::vector<TkvDVD_VM_Instruction> FPreCommands;
  std::vector<TkvDVD_VM_Instruction> FPostCommands;
  std::vector<TkvDVD_VM_Instruction> FCellCommands;

  // Reads a table whose first byte is at the stream's position. Raises "Enexpected end of
  // stream" when it is cut short and "Invalid header" when its size disagrees with its
  // counts; the record is unchanged then.
  void InitFromStream(TStream& AStream);
  String ToString() const;
};

struct TkvDVD_PGC {
  TkvDVD_PGC_Header FPGCHeader;
  TkvDVD_PGC_CommandTable FCommandTable;
  // Each program's first cell number, 1-based.
  std::vector<uint8_t> FProgramMap;
  // One entry per cell.
  std::vector<TkvDVD_PGC_CellPlayback> FCellPlayback;
  std::vector<TkvDVD_PGC_CellPosition> FCellPosition;

  // Reads a chain whose first byte is at the stream's position. A cut chain raises
  // "Enexpected end of stream", a bad command table "Invalid header"; the record is
  // unchanged then. A table whose offset is 0 keeps what the record held.
  void InitFromStream(TStream& AStream);
  bool HasCommandTable() const { return FPGCHeader.Offset_Commands.ToInt32() != 0; }
  bool HasProgramMap() const { return FPGCHeader.Offset_ProgramMap.ToInt32() != 0; }
  bool HasCellPlayback() const { return FPGCHeader.Offset_CellPlayback.ToInt32() != 0; }
  bool HasCellPosition() const { return FPGCHeader.Offset_CellPosition.ToInt32() != 0; }
  // The 1-based number of the first cell holding Sector, 0 when none.
  int32_t FindCellNumForSector(int64_t Sector) const;
  // The 1-based number of the last program whose first cell is <= CellNum, 0 when none.
  int32_t FindProgramNumberForCellNum(int32_t CellNum) const;
  String ToString() const;
};

using PkvDVD_PGC = TkvDVD_PGC*;
