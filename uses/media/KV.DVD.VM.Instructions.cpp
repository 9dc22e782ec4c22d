/*
 * Turns an eight-byte DVD navigation command into readable text for dumps. ToString prints the raw
 * bytes, asks Kind for the command family, gets its name through CommandKindToString, and then
 * adds words for the set operation and the comparison. Kind classifies by byte 0 first, then by
 * the low nibble of byte 1, and for simple links and system jumps by a further sub-code. The text
 * tables are indexed by enum ordinal or by field value, so their order is part of the logic.
 */
#include "KV.DVD.VM.Instructions.h"

#include <iterator>

#include "System.SysUtils.h"

namespace {

// Indexed by enum ordinal, so the entries must stand in the order of TkvDVD_VM_CommandKind.
const char16_t* const kKindTexts[] = {
    u"NOP",
    u"Goto",
    u"Break",
    u"SetTmpPML",
    u"LinkNoLink",
    u"LinkTopCell",
    u"LinkNextCell",
    u"LinkPrevCell",
    u"LinkTopPG",
    u"LinkNextPG",
    u"LinkPrevPG",
    u"LinkTopPGC",
    u"LinkNextPGC",
    u"LinkPrevPGC",
    u"LinkGoupPGC",
    u"LinkTailPGC",
    u"RSM",
    u"LinkPGCN",
    u"LinkPTTN",
    u"LinkPGN",
    u"LinkCN",
    u"Exit",
    u"JumpTT",
    u"JumpVTS_TT",
    u"JumpVTS_PTT",
    u"JumpSS_FP",
    u"JumpSS_VMGM_Menu",
    u"JumpSS_VTSM",
    u"JumpSS_VMGM_PGC",
    u"CallSS_FP",
    u"CallSS_VMGM_Menu",
    u"CallSS_VTSM",
    u"CallSS_VMGM_PGC",
    u"SetSTN",
    u"SetNVTMR",
    u"SetGPRMMD",
    u"SetAMXMD",
    u"SetHL_BTNN",
    u"Set",
    u"SetCLnk",
    u"CSetCLnk",
    u"CSetLnk",
    u"INVALID (Nop)",
    u"mVM_CmdPlayPack (VM Internal)",
};
// Catches a missing or extra entry, but not two entries that were swapped.
static_assert(std::size(kKindTexts) == mVM_CmdPlayPack + 1);

const char16_t* const kSetOpWords[] = {u" mov", u" swp", u" add", u" sub", u" mul", u" div",
                                       u" mod", u" rnd", u" and", u" or",  u" xor"};
// Indexed by compare code minus 1, so code 2 reads " =="; code 0 means no comparison and has no
// entry.
const char16_t* const kCompareWords[] = {u" &", u" ==", u" !=", u" >=", u" >", u" <=", u" <"};

// The simple link kinds by the sub-code in byte 7.
TkvDVD_VM_CommandKind LinkSubKind(uint8_t Code) {
  // Codes 4, 8, 14 and 15 are gaps inside the range and fall to INVALID.
  switch (Code) {
    case 0: return mVM_CmdLinkNoLink;
    case 1: return mVM_CmdLinkTopCell;
    case 2: return mVM_CmdLinkNextCell;
    case 3: return mVM_CmdLinkPrevCell;
    case 5: return mVM_CmdLinkTopPG;
    case 6: return mVM_CmdLinkNextPG;
    case 7: return mVM_CmdLinkPrevPG;
    case 9: return mVM_CmdLinkTopPGC;
    case 10: return mVM_CmdLinkNextPGC;
    case 11: return mVM_CmdLinkPrevPGC;
    case 12: return mVM_CmdLinkGoupPGC;
    case 13: return mVM_CmdLinkTailPGC;
    case 16: return mVM_CmdRSM;
    default: return mVM_CmdINVALID;
  }
}

// Jumps and calls to a system space, by the high nibble of byte 5.
TkvDVD_VM_CommandKind SystemSpaceKind(uint8_t Byte5, TkvDVD_VM_CommandKind First) {
  // Relies on First and the three kinds after it being consecutive in the enum: byte 5 = 0x80 with
  // First = JumpSS_FP gives First + 2, which is JumpSS_VTSM.
  switch (Byte5 >> 4) {
    case 0x0: return First;
    case 0x4: return TkvDVD_VM_CommandKind(First + 1);
    case 0x8: return TkvDVD_VM_CommandKind(First + 2);
    case 0xC: return TkvDVD_VM_CommandKind(First + 3);
    default: return mVM_CmdINVALID;
  }
}

}  // namespace

String CommandKindToString(uint8_t Kind) {
  if (Kind < std::size(kKindTexts)) return kKindTexts[Kind];
  return u"Unknown";
}

int64_t TkvDVD_VM_Instruction::ValBits(int32_t Start, int32_t Count) const {
  uint64_t All = 0;
  // Packs big-endian, so byte 0 ends up in bits 63..56. For the Exit command 30 01, bits 55..48
  // hold 01 and ValBits(55, 8) gives 1.
  for (uint8_t B : FBytes) All = (All << 8) | B;
  int64_t Result = 0;
  for (int32_t Bit = Start; Bit > Start - Count; --Bit) {
    const uint64_t V = (Bit >= 0 && Bit <= 63) ? ((All >> Bit) & 1u) : 0;
    Result = int64_t((uint64_t(Result) << 1) | V);
  }
  return Result;
}

TkvDVD_VM_CommandKind TkvDVD_VM_Instruction::Kind() const {
  const uint8_t B0 = FBytes[0];
  const uint8_t Nibble = FBytes[1] & 0x0F;
  switch (B0) {
    case 0x00:
      if (Nibble <= 3) return TkvDVD_VM_CommandKind(mVM_CmdNOP + Nibble);
      return mVM_CmdINVALID;
    case 0x20:
      switch (Nibble) {
        case 1: return LinkSubKind(FBytes[7]);
        case 4: return mVM_CmdLinkPGCN;
        case 5: return mVM_CmdLinkPTTN;
        case 6: return mVM_CmdLinkPGN;
        case 7: return mVM_CmdLinkCN;
        default: return mVM_CmdINVALID;
      }
    case 0x30:
      switch (Nibble) {
        case 1: return mVM_CmdExit;
        case 2: return mVM_CmdJumpTT;
        case 3: return mVM_CmdJumpVTS_TT;
        case 5: return mVM_CmdJumpVTS_PTT;
        case 6: return SystemSpaceKind(FBytes[5], mVM_CmdJumpSS_FP);
        case 8: return SystemSpaceKind(FBytes[5], mVM_CmdCallSS_FP);
        default: return mVM_CmdINVALID;
      }
    case 0x41:
    case 0x51: return mVM_CmdSetSTN;
    case 0x42:
    case 0x52: return mVM_CmdSetNVTMR;
    case 0x43:
    case 0x53: return mVM_CmdSetGPRMMD;
    case 0x44:
    case 0x54: return mVM_CmdSetAMXMD;
    case 0x46:
    case 0x56: return mVM_CmdSetHL_BTNN;
    case 0xF0: return mVM_CmdPlayPack;
    default: break;
  }
  if (B0 >= 0x60 && B0 <= 0x7F) return mVM_CmdSet;
  if (B0 >= 0x80 && B0 <= 0x9F) return mVM_CmdSetCLnk;
  if (B0 >= 0xA0 && B0 <= 0xBF) return mVM_CmdCSetCLnk;
  if (B0 >= 0xC0 && B0 <= 0xDF) return mVM_CmdCSetLnk;
  return mVM_CmdINVALID;
}

String TkvDVD_VM_Instruction::ToString() const {
  String Result;
  for (uint8_t B : FBytes) Result += Format(u"%.2x ", {B});
  Result += u" ";
  Result += CommandKindToString(Kind());
  const uint8_t SetOp = FBytes[0] & 0x0F;
  // Values 0 and 12 to 15 name no operation and add nothing; byte 0 = 0x71 has value 1 and adds "
  // mov".
  if (SetOp >= 1 && SetOp <= 11) Result += kSetOpWords[SetOp - 1];
  const uint8_t Compare = (FBytes[1] >> 4) & 0x07;
  if (Compare != 0) {
    if (FBytes[0] & 0x10) Result += u" Alt.";
    Result += u" Cmp.";
    Result += kCompareWords[Compare - 1];
  }
  return Result;
}
