/*
 * Decodes and runs the navigation commands of a DVD. ExecuteCommandList steps through a list and
 * ExecuteCommand handles one command, reporting 0 to go on, 1 to go to a line and 2 when a link or
 * jump was found. Links are only described in a TkvDVD_VM_LinkTarget here and left for the caller
 * to follow, while register changes take effect at once. The link and jump decoders return false
 * for codes they don't know, and such a command then acts as if it had no link.
 */
#include "KV.DVD.VM.h"

#include "System.Math.h"

namespace {

// Operator 0 is no comparison: always true.
bool Compare(uint8_t Op, uint16_t A, uint16_t B) {
  switch (Op) {
    case 1: return (A & B) != 0;
    case 2: return A == B;
    case 3: return A != B;
    case 4: return A >= B;
    case 5: return A > B;
    case 6: return A <= B;
    case 7: return A < B;
    default: return true;
  }
}

// The top three bits of byte 0 give the command type, so 0x71 is type 3 with the immediate flag
// set and set operation 1.
uint8_t CmdType(const TkvDVD_VM_Instruction& C) { return C.FBytes[0] >> 5; }
bool CmdImmediate(const TkvDVD_VM_Instruction& C) { return (C.FBytes[0] & 0x10) != 0; }
uint8_t CmdSetOp(const TkvDVD_VM_Instruction& C) { return C.FBytes[0] & 0x0F; }
bool CmdCompareImmediate(const TkvDVD_VM_Instruction& C) { return (C.FBytes[1] & 0x80) != 0; }
uint8_t CmdCompareOp(const TkvDVD_VM_Instruction& C) { return (C.FBytes[1] >> 4) & 7; }
uint8_t CmdNibble(const TkvDVD_VM_Instruction& C) { return C.FBytes[1] & 0x0F; }
uint16_t CmdButton(const TkvDVD_VM_Instruction& C) { return uint16_t(C.ValBits(15, 6)); }
uint16_t Word(const TkvDVD_VM_Instruction& C, int32_t P) { return uint16_t((C.FBytes[P] << 8) | C.FBytes[P + 1]); }

}  // namespace

uint16_t TkvDVD_VM::ReadRegisterRef(uint8_t Ref) const {
  // Bit 7 chooses the register file: 0x85 reads SPRM 5 and 0x03 reads GPRM 3.
  if (Ref & 0x80) return FState.SPRM.GetRegister(Ref & 127);
  return FState.GPRM.GetRegisterAsUInt16(Ref & 127);
}

uint16_t TkvDVD_VM::Operand(const TkvDVD_VM_Instruction& C, int32_t P, bool Immediate) const {
  // An immediate takes both bytes as a big-endian word; a register reference sits in the second
  // byte alone.
  return Immediate ? Word(C, P) : ReadRegisterRef(C.FBytes[P + 1]);
}

void TkvDVD_VM::SetOperation(uint8_t Op, int32_t Reg, uint16_t Value, int32_t Reg2) {
  TkvDVD_VM_GPRM& G = FState.GPRM;
  // Working in 32 bits lets sums and products pass 65535 before they are clamped; even 65535 times
  // 65535 still fits.
  const uint32_t R = G.GetRegisterAsUInt16(Reg), V = Value;
  uint32_t Result;
  switch (Op) {
    case 1: Result = V; break;
    case 2:
      // This is a swap: Reg2 takes the old value of Reg, and Value was read before the call, so
      // neither is lost.
      G.SetRegisterAsUInt16(Reg2, uint16_t(R));
      Result = V;
      break;
    case 3: Result = std::min<uint32_t>(R + V, 0xFFFF); break;
    case 4: Result = R > V ? R - V : 0; break;
    case 5: Result = std::min<uint32_t>(R * V, 0xFFFF); break;
    // A zero divisor yields 0xFFFF instead of a division fault.
    case 6: Result = V == 0 ? 0xFFFF : R / V; break;
    case 7: Result = V == 0 ? 0xFFFF : R % V; break;
    // Random starts at 0, so adding one gives 1 to V.
    case 8: Result = V == 0 ? 1 : uint32_t(Random(int32_t(V))) + 1; break;
    case 9: Result = R & V; break;
    case 10: Result = R | V; break;
    case 11: Result = R ^ V; break;
    // An unknown operation, 0 included, leaves both registers alone.
    default: return;
  }
  G.SetRegisterAsUInt16(Reg, uint16_t(Result));
}

bool TkvDVD_VM::LinkSubInstruction(const TkvDVD_VM_Instruction& C, TkvDVD_VM_LinkTarget& Link) const {
  TkvDVD_VM_CommandKind Kind;
  switch (C.FBytes[7] & 31) {
    // Code 0 counts as a found link too, so a command list ends on it rather than going on.
    case 0: Kind = mVM_CmdLinkNoLink; break;
    case 1: Kind = mVM_CmdLinkTopCell; break;
    case 2: Kind = mVM_CmdLinkNextCell; break;
    case 3: Kind = mVM_CmdLinkPrevCell; break;
    case 5: Kind = mVM_CmdLinkTopPG; break;
    case 6: Kind = mVM_CmdLinkNextPG; break;
    case 7: Kind = mVM_CmdLinkPrevPG; break;
    case 9: Kind = mVM_CmdLinkTopPGC; break;
    case 10: Kind = mVM_CmdLinkNextPGC; break;
    case 11: Kind = mVM_CmdLinkPrevPGC; break;
    case 12: Kind = mVM_CmdLinkGoupPGC; break;
    case 13: Kind = mVM_CmdLinkTailPGC; break;
    case 16: Kind = mVM_CmdRSM; break;
    default: return false;
  }
  Link = TkvDVD_VM_LinkTarget::Make(Kind, CmdButton(C));
  return true;
}

bool TkvDVD_VM::LinkInstruction(const TkvDVD_VM_Instruction& C, TkvDVD_VM_LinkTarget& Link) const {
  switch (CmdNibble(C)) {
    case 1: return LinkSubInstruction(C, Link);
    case 4: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdLinkPGCN, Word(C, 6)); return true;
    case 5: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdLinkPTTN, uint16_t(C.ValBits(9, 10)), CmdButton(C)); return true;
    case 6: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdLinkPGN, uint16_t(C.ValBits(6, 7)), CmdButton(C)); return true;
    case 7: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdLinkCN, C.FBytes[7], CmdButton(C)); return true;
    default: return false;
  }
}

bool TkvDVD_VM::JumpInstruction(const TkvDVD_VM_Instruction& C, TkvDVD_VM_LinkTarget& Link) const {
  const uint8_t* B = C.FBytes;
  switch (CmdNibble(C)) {
    case 1: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdExit); return true;
    case 2: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdJumpTT, B[5]); return true;
    case 3: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdJumpVTS_TT, B[5]); return true;
    case 5: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdJumpVTS_PTT, B[5], uint16_t(C.ValBits(41, 10))); return true;
    case 6:
      // The upper half of byte 5 selects the kind of target and the lower half the menu, so 0x83
      // asks for menu 3 of a title set.
      switch (B[5] >> 4) {
        case 0x0: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdJumpSS_FP); return true;
        case 0x4: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdJumpSS_VMGM_Menu, B[5] & 15); return true;
        case 0x8: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdJumpSS_VTSM, B[4], B[3], B[5] & 15); return true;
        case 0xC: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdJumpSS_VMGM_PGC, Word(C, 2)); return true;
        default: return false;
      }
    case 8:
      switch (B[5] >> 4) {
        case 0x0: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdCallSS_FP, B[4]); return true;
        case 0x4: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdCallSS_VMGM_Menu, B[5] & 15, B[4]); return true;
        case 0x8: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdCallSS_VTSM, B[5] & 15, B[4]); return true;
        case 0xC: Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdCallSS_VMGM_PGC, Word(C, 2), B[4]); return true;
        default: return false;
      }
    default: return false;
  }
}

int32_t TkvDVD_VM::ExecuteCommand(const TkvDVD_VM_Instruction& Command, int32_t& GotoLine, TkvDVD_VM_LinkTarget& Link) {
  const TkvDVD_VM_Instruction& C = Command;
  const uint8_t* B = C.FBytes;
  Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdLinkNoLink);
  GotoLine = 0;
  const bool I = CmdImmediate(C);
  const uint8_t Op = CmdCompareOp(C);
  const int32_t Linked = 2;
  switch (CmdType(C)) {
    case 0:
      if (Compare(Op, ReadRegisterRef(B[3]), Operand(C, 4, CmdCompareImmediate(C)))) {
        switch (CmdNibble(C)) {
          case 1: GotoLine = B[7]; break;
          // As a line number, 256 becomes index 255, which lies past the end of a list of up to
          // 255 commands, so the list stops.
          case 2: GotoLine = 256; break;
          case 3:
            SetSPRM(13, B[6] & 15);
            GotoLine = B[7];
            break;
          default: break;
        }
      }
      return GotoLine > 0 ? 1 : 0;
    case 1:
      if (!I) {
        if (Compare(Op, ReadRegisterRef(B[3]), Operand(C, 4, CmdCompareImmediate(C))) && LinkInstruction(C, Link))
          return Linked;
      } else if (Compare(Op, ReadRegisterRef(B[6]), ReadRegisterRef(B[7])) && JumpInstruction(C, Link)) {
        return Linked;
      }
      break;
    case 2:
      if (!Compare(Op, ReadRegisterRef(B[6]), ReadRegisterRef(B[7]))) break;
      switch (CmdSetOp(C)) {
        case 1:
          for (int32_t k = 0; k < 3; ++k) {
            const uint8_t S = B[3 + k];
            // Bytes 3 to 5 belong to SPRM 1 to 3, and bit 7 says whether to write: an immediate
            // 0x82 in byte 4 sets SPRM 2 to 2, while 0x02 leaves it alone.
            if (S & 0x80) SetSPRM(1 + k, I ? uint16_t(S & 127) : FState.GPRM.GetRegisterAsUInt16(S & 15));
          }
          break;
        case 4: SetSPRM(11, Operand(C, 4, I)); break;
        case 6: SetSPRM(8, Operand(C, 4, I)); break;
        default: break;
      }
      if (LinkInstruction(C, Link)) return Linked;
      break;
    case 3:
      if (!Compare(Op, ReadRegisterRef(B[2]), Operand(C, 6, CmdCompareImmediate(C)))) break;
      SetOperation(CmdSetOp(C), B[3] & 15, Operand(C, 4, I), B[5] & 15);
      if (CmdNibble(C) != 0 && LinkInstruction(C, Link)) return Linked;
      break;
    case 4:
    case 5:
    case 6: {
      const uint8_t Type = CmdType(C);
      // Type 4 sets before it compares, so the condition sees the registers as the set left them.
      // In type 5 both the set and the link depend on the condition; in type 6 only the set does,
      // and the link is tried regardless.
      if (Type == 4) SetOperation(CmdSetOp(C), B[2] & 15, Operand(C, 2, I), B[3] & 15);
      const bool Cond =
          Compare(Op, FState.GPRM.GetRegisterAsUInt16(CmdNibble(C)), Operand(C, 4, CmdCompareImmediate(C)));
      if (Type != 4 && Cond) SetOperation(CmdSetOp(C), B[2] & 15, Operand(C, 2, I), B[3] & 15);
      if ((Type == 6 || Cond) && LinkSubInstruction(C, Link)) return Linked;
      break;
    }
    default: break;
  }
  return 0;
}

bool TkvDVD_VM::ExecuteCommandList(const std::vector<TkvDVD_VM_Instruction>& Commands, int32_t Start, int32_t Count,
                                   TkvDVD_VM_LinkTarget& Link) {
  // A list that runs out leaves Exit in Link and returns false.
  Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdExit);
  if (Commands.empty()) return false;
  const int64_t Size = int64_t(Commands.size());
  // Start counts from 0 and a negative Count means up to the end; Start 2 with Count 3 in a list
  // of 10 stops after index 4.
  const int64_t Last = Count < 0 ? Size - 1 : std::min<int64_t>(int64_t(Start) + Count - 1, Size - 1);
  int64_t i = Start;
  int32_t Executed = 0;
  // The bound ends a list whose gotos would loop forever.
  while (i <= Last && i >= 0 && Executed < kCommandBound) {
    int32_t GotoLine = 0;
    TkvDVD_VM_LinkTarget L;
    const int32_t R = ExecuteCommand(Commands[size_t(i)], GotoLine, L);
    ++Executed;
    if (R == 2) {
      Link = L;
      return true;
    }
    i = R == 1 ? int64_t(GotoLine) - 1 : i + 1;
  }
  Link = TkvDVD_VM_LinkTarget::Make(mVM_CmdExit);
  return false;
}
