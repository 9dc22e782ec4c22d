// The DVD-Video navigation machine's data: the system and general register files, the
// resume point, the block layout of a program chain, the navigation state, the position
// snapshot handed to the decoder, the delivery state and the enumerations of its results.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.DVD.BaseTypes.h"
#include "KV.DVD.PGCTypes.h"
#include "KV.DVD.PackTypes.h"
#include "KV.DVD.Types.h"
#include "System.Types.h"

class TkvDVDTitleSet;

// The 24 system registers, each stored high byte first.
struct TkvDVD_VM_SPRM {
  TkvBigEndian16 Registers[24];

  // 0 for an index outside 0..23.
  uint16_t GetRegister(int32_t Index) const;
  // Ignored for an index outside 0..23.
  void SetRegister(int32_t Index, uint16_t Value);
  // True for registers 1 to 11 and 13, false for every other index.
  static bool GetRegisterIsWritable(int32_t RegisterIndex);
};

// The 16 general registers; a register in counter mode reads its counter and ignores writes.
struct TkvDVD_VM_GPRM {
  TkvBigEndian16 FRegisters[16];
  bool FRegisterTimeMode[16]{};
  uint64_t FRegisterTime[16]{};

  // 0 for an index outside 0..15.
  uint16_t GetRegisterAsUInt16(int32_t Index) const;
  // Ignored for an index outside 0..15 and while the register is in counter mode.
  void SetRegisterAsUInt16(int32_t Index, uint16_t Value);
};

// Where RSM goes back to; VTSNum 0 means that none is stored. Stored as 26 bytes: the
// numbers little-endian, the register copies high byte first as in the register file.
struct TkvDVD_VM_ResumeState {
  static constexpr int32_t kStoredSize = 26;

  int32_t VTSNum = 0;
  // Block within the cell.
  int32_t BlockNum = 0;
  // Copies of SPRM 4 to 8.
  TkvBigEndian16 SysRegisters[5];
  int32_t PGCNum = 0;
  int32_t CellNum = 0;

  void WriteToStream(TStream& AStream) const;
  // False, the record unchanged, when the stream ends first.
  bool ReadFromStream(TStream& AStream);
};

// Where a DVD plays, so that playback can start there again, also after a restart. Kept as
// a 329-byte block: integers little-endian, registers high byte first, Booleans one byte,
// a version at the start and a marker at the end, both set whenever the record is written.
struct TkvDVD_VM_Bookmark {
  static constexpr int32_t kStoredSize = 329;
  static constexpr uint32_t kStreamedVersion = 0x0E080001;
  static constexpr uint64_t kStreamSafe = 0xDEADBEEFDEADBEEFull;

  uint32_t _StreamedBookmarkVersion = 0;
  TkvDVD_DiscID DiscID;
  TkvDVD_VM_SPRM SPRM;
  TkvDVD_VM_GPRM GPRM;
  int32_t VTSNum = 0;
  TkvDVD_Domain Domain = dNone;
  TkvDVD_VM_ResumeState Resume;
  int32_t SubpictureReg = 0;
  int32_t AudioReg = 0;
  // 90 kHz.
  int64_t PGCPositionPTS = 0;
  int64_t PGCDurationPTS = 0;
  TkvDVD_PlaybackTime PlaybackTime;
  bool Valid = false;
  uint64_t _StreamSafe1 = 0;

  // The 329 bytes of Source, the version and the end marker set whatever Source holds.
  static void WriteToStream(const TkvDVD_VM_Bookmark& Source, TStream& Dest);
  // Reads 329 bytes from Source's position; true when both markers match. Otherwise (also
  // for nil or a short stream) Dest is all zero and the result false.
  static bool ReadFromStream(TkvDVD_VM_Bookmark& Dest, TStream* Source);
  // A new stream holding the record as written, positioned at 0.
  std::unique_ptr<TMemoryStream> CreateStream() const;
};

struct TkvDVD_VM_Cell_Layout {
  // -1 for a cell that counts toward the chain's time and blocks, else the index of the
  // first cell of its angle block.
  int32_t AngleOf = -1;
  int64_t PGCStartTime = 0;
  // Sum of the sector spans of all earlier cells.
  int64_t StartingBlock = 0;
  // The cell's first VOBU start sector.
  int64_t StartingSector = 0;
};

struct TkvDVD_VM_PGC_Blocks_Layout {
  int64_t TotalBlockCount = 0;
  // 90 kHz ticks.
  int64_t TotalTime = 0;
  std::vector<TkvDVD_VM_Cell_Layout> Cells;

  // The sector of a chain-relative block, -1 outside the chain.
  int64_t FindSectorForBlock(int64_t Block) const;
  // The chain time at which the cell holding Block starts, 0 outside the chain.
  int64_t FindCellStartingTimeForBlock(int64_t Block) const;
};

// The block layout of a chain: every cell adds its sectors; only cells that are not later
// cells of an angle block add their playback time. Empty for no chain or no cells.
TkvDVD_VM_PGC_Blocks_Layout BuildChainLayout(const TkvDVD_PGC* PGC);

struct TkvDVD_VM_State {
  TkvDVD_VM_SPRM SPRM;
  TkvDVD_VM_GPRM GPRM;
  bool Started = false;
  bool Stopped = false;
  // The volume's object, not owned; nil outside title sets.
  TkvDVDTitleSet* VTS = nullptr;
  int32_t VTSNum = 0;
  // A chain record of the volume, not owned.
  const TkvDVD_PGC* ProgramChain = nullptr;
  int32_t ProgramChainNum = 0;
  TkvDVD_VM_PGC_Blocks_Layout ProgramChainLayout;
  PkvDVD_VTS_TMAP PGCTimeMap = nullptr;
  int32_t ProgramNum = 0;
  int32_t CellNum = 0;
  int32_t CellRestart = 0;
  int32_t CellBlock = 0;
  TkvDVD_Domain Domain = dNone;
  TkvDVD_VM_ResumeState Resume;
  int32_t HopTracking = 0;
  int32_t JumpTracking = 0;
  TkvDVD_UOPS ProhibitedUOPS;
  TSize Resolution{720, 480};
};

struct TkvDVD_VM_Position {
  TkvDVD_Domain Domain = dNone;
  int32_t CellNum = 0;
  int32_t CellRestart = 0;
  int32_t CellSectorStart = 0;
  int32_t CellBlockIdx = 0;
  // Still seconds of the cell, plus the chain's when the cell is the chain's last.
  int32_t Still = 0;
  // SPRM 8 bits 15..10.
  uint16_t ButtonHighlight = 0;
  int32_t VTSNum = 0;
  // The address of the current chain record.
  uint64_t ProgramChainTag = 0;
  int32_t SubpictureReg = 0;
  int32_t AudioReg = 0;
  int32_t HopTracking = 0;
  int32_t JumpTracking = 0;
  TkvDVD_UOPS ProhibitedUOPS;
  TkvDVD_VM_GPRM GPRM;
};

struct TkvDVD_VM_VOBU_Pos {
  // The sector of the VOBU's NAV pack.
  int32_t StartBlock = 0;
  // Its last sector relative to StartBlock.
  int32_t LastBlockRel = 0;
  // Sectors delivered after the NAV pack.
  int32_t BlockNum = 0;
  // Offset of the next VOBU; kVOBUEndOfCell marks the end of the cell.
  int32_t Next = 0;
};

constexpr int32_t kVOBUEndOfCell = 0x3FFFFFFF;

struct TkvDVD_VM_NavInfo {
  TkvDVD_VM_Position CurPos;
  TkvDVD_VM_Position NextPos;
  TkvDVD_VM_VOBU_Pos VOBU;
  TkvDVD_PCI PCI;
  TkvDVD_DSI DSI;
  bool SkipStill = false;
  bool SyncWait = false;
  bool SyncWaitSkip = false;
  bool CLUTChanged = false;
  bool HilightChanged = false;
  int64_t CurCellTime = 0;
  int64_t CurVOBUClock = 0;
  int64_t CurVOBUClockEnd = 0;
  int64_t CurVOBUPTSAdj = 0;
  int64_t CellPGCTime = 0;
  // NAV pack sector whose button command last ran; 0x3FFFFFFF or 0 when none.
  uint32_t LastCmdNavBlock = 0;
  TkvVOBSectorBuffer LastNavBlockBuf{};
  bool LastNavBlockBufValid = false;
};

enum TkvDVD_VM_Pack_Status : uint8_t {
  psOK,
  psStill,
  psStreamChangeSubpicture,
  psStreamChangeAudio,
  psChangeVTS,
  psChangePGC,
  psChangeCell,
  psNav,
  psStop,
  psChangeHighlight,
  psChangeColorLUT,
  psChangeUOPS,
  psHop,
  psWait,
  psJump,
  psNOP,
  psReadError,
  psError,
};

enum TkvDVD_VM_MenuID : uint8_t { mEscape, m_Reserved, mTitle, mRoot, mSubpicture, mAudio, mAngle, mPart };
using TkvDVD_VM_MenuIDs = TSet<TkvDVD_VM_MenuID>;

struct TkvDVD_VM_AudioTrack {
  bool IsActive = false;
  int32_t PhysicialIndex = 0;
  TkvDVD_AudioAttributes Attributes;
};
using TkvDVD_VM_AudioTracks = std::vector<TkvDVD_VM_AudioTrack>;

struct TkvDVD_VM_SubpicTrack {
  bool IsActive = false;
  int32_t Channel = 0;
  TkvDVD_SubPictureAttributes Attributes;
};

struct TkvDVD_VM_BtnHilightInfo {
  int32_t ButtonNum = 0;
  TkvDVD_PCI_BTN_Mode Mode = mSelected;
  // HLI_S_PTM.
  int64_t PTS = 0;
  // The colour entry of the button's group for the mode.
  TkvDVD_PCI_SL_COLI Pallet;
  TRect Area;
};

struct TkvDVD_VM_HilightState {
  bool Valid = false;
  TkvDVD_VM_BtnHilightInfo Selected;
  TkvDVD_VM_BtnHilightInfo Activated;
};

struct TkvDVD_VM_SubpicTracksInfo {
  std::vector<TkvDVD_VM_SubpicTrack> Tracks;
  bool ForcedOnly = false;
  bool None = false;
};
