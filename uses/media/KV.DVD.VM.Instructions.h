// The DVD-Video navigation command record: eight bytes in disc order, their kind and their
// text form as the diagnostic dumps list them.
#pragma once

#include <cstdint>

#include "KV.DVD.BaseTypes.h"

// The ordinal is also the kind byte of a link target.
enum TkvDVD_VM_CommandKind : uint8_t {
  mVM_CmdNOP,
  mVM_CmdGoto,
  mVM_CmdBreak,
  mVM_CmdSetTmpPML,
  mVM_CmdLinkNoLink,
  mVM_CmdLinkTopCell,
  mVM_CmdLinkNextCell,
  mVM_CmdLinkPrevCell,
  mVM_CmdLinkTopPG,
  mVM_CmdLinkNextPG,
  mVM_CmdLinkPrevPG,
  mVM_CmdLinkTopPGC,
  mVM_CmdLinkNextPGC,
  mVM_CmdLinkPrevPGC,
  mVM_CmdLinkGoupPGC,
  mVM_CmdLinkTailPGC,
  mVM_CmdRSM,
  mVM_CmdLinkPGCN,
  mVM_CmdLinkPTTN,
  mVM_CmdLinkPGN,
  mVM_CmdLinkCN,
  mVM_CmdExit,
  mVM_CmdJumpTT,
  mVM_CmdJumpVTS_TT,
  mVM_CmdJumpVTS_PTT,
  mVM_CmdJumpSS_FP,
  mVM_CmdJumpSS_VMGM_Menu,
  mVM_CmdJumpSS_VTSM,
  mVM_CmdJumpSS_VMGM_PGC,
  mVM_CmdCallSS_FP,
  mVM_CmdCallSS_VMGM_Menu,
  mVM_CmdCallSS_VTSM,
  mVM_CmdCallSS_VMGM_PGC,
  mVM_CmdSetSTN,
  mVM_CmdSetNVTMR,
  mVM_CmdSetGPRMMD,
  mVM_CmdSetAMXMD,
  mVM_CmdSetHL_BTNN,
  mVM_CmdSet,
  mVM_CmdSetCLnk,
  mVM_CmdCSetCLnk,
  mVM_CmdCSetLnk,
  mVM_CmdINVALID,
  mVM_CmdPlayPack,
};

// The text of a kind ordinal ("Exit", "INVALID (Nop)", ...); "Unknown" past the last kind.
String CommandKindToString(uint8_t Kind);

struct TkvDVD_VM_Instruction {
  uint8_t FBytes[8]{};

  // The unsigned value of bits Start down to Start - Count + 1, bit 63 being the top bit
  // of byte 0. Bits outside 63..0 read as 0.
  int64_t ValBits(int32_t Start, int32_t Count) const;
  static TkvDVD_VM_Instruction NewCmdExit() { return TkvDVD_VM_Instruction{{0x30, 0x01, 0, 0, 0, 0, 0, 0}}; }
  static TkvDVD_VM_Instruction NewCmdNOP() { return TkvDVD_VM_Instruction{}; }
  // The kind the bytes show; it serves the text form only.
  TkvDVD_VM_CommandKind Kind() const;
  String ToString() const;
  bool ReadFromStream(TStream& AStream) { return DVDReadField(AStream, FBytes); }
};
static_assert(sizeof(TkvDVD_VM_Instruction) == 8);

// What a command asks the machine to do next. Kind is a command-kind ordinal:
// mVM_CmdNOP = nothing further, mVM_CmdExit = stop, mVM_CmdPlayPack = deliver the current cell.
struct TkvDVD_VM_LinkTarget {
  uint8_t Kind = mVM_CmdNOP;
  uint16_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;

  static TkvDVD_VM_LinkTarget Make(TkvDVD_VM_CommandKind AKind, uint16_t D1 = 0, uint16_t D2 = 0, uint16_t D3 = 0) {
    return TkvDVD_VM_LinkTarget{AKind, D1, D2, D3};
  }
  friend bool operator==(const TkvDVD_VM_LinkTarget&, const TkvDVD_VM_LinkTarget&) = default;
};
