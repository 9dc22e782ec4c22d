/*
 * Pins how an eight-byte navigation command is decoded, without a disc or a machine. Literal byte
 * patterns go through a small builder into an instruction, whose kind, text and bit fields are
 * then compared with fixed expectations, mostly in tables. One more test fills instructions from a
 * byte stream. The tests share no state and can run in any order.
 */
#include "KV.DVD.VM.Instructions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Fills from byte 0 on, so a short list leaves the later bytes as default construction left them.
// Nothing checks the count, so a list must not exceed the eight bytes of a command.
TkvDVD_VM_Instruction Cmd(std::initializer_list<uint8_t> Bytes) {
  TkvDVD_VM_Instruction C;
  size_t I = 0;
  for (uint8_t B : Bytes) C.FBytes[I++] = B;
  return C;
}

TEST(KVDVDVMInstruction, NewCommandsAndTheirText) {
  const TkvDVD_VM_Instruction Exit = TkvDVD_VM_Instruction::NewCmdExit();
  EXPECT_EQ(Exit.Kind(), mVM_CmdExit);
  EXPECT_EQ(Exit.ToString(), u"30 01 00 00 00 00 00 00  Exit");
  const TkvDVD_VM_Instruction Nop = TkvDVD_VM_Instruction::NewCmdNOP();
  for (uint8_t B : Nop.FBytes) EXPECT_EQ(B, 0);
  EXPECT_EQ(Nop.ToString(), u"00 00 00 00 00 00 00 00  NOP");
}

// The low four bits of byte 0 pick the set operation (0x71 gives 1, mov; 0x7B gives 11, xor), and
// a value without a name, as 12 in 0x7C, adds no word. Bits 6..4 of byte 1 pick the comparison:
// 0xA1 gives 2, "==", and 0x70 gives 7, "<". Zero there adds nothing.
TEST(KVDVDVMInstruction, TextAddsTheSetOperationAndTheComparison) {
  struct Case {
    TkvDVD_VM_Instruction C;
    const char16_t* Text;
  };
  const Case Cases[] = {
      {Cmd({0x71, 0x00, 0x00, 0x0F, 0x00, 0x01, 0x00, 0x00}), u"71 00 00 0F 00 01 00 00  Set mov"},
      {Cmd({0x7B, 0x00, 0, 0, 0, 0, 0, 0}), u"7B 00 00 00 00 00 00 00  Set xor"},
      {Cmd({0x7C, 0x00, 0, 0, 0, 0, 0, 0}), u"7C 00 00 00 00 00 00 00  Set"},
      // I set: the comparison is marked as the alternative form.
      {Cmd({0x00, 0xA1, 0x00, 0x81, 0x00, 0x05, 0x00, 0x03}), u"00 A1 00 81 00 05 00 03  Goto Cmp. =="},
      {Cmd({0x56, 0x70, 0, 0, 0, 0, 0, 0}), u"56 70 00 00 00 00 00 00  SetHL_BTNN div Alt. Cmp. <"},
      {Cmd({0x20, 0x11, 0, 0, 0, 0, 0, 0x10}), u"20 11 00 00 00 00 00 10  RSM Cmp. &"},
      {Cmd({0xE0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), u"E0 FF FF FF FF FF FF FF  INVALID (Nop) Cmp. <"},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.C.ToString(), C.Text);
}

TEST(KVDVDVMInstruction, KindsFollowTheBytePatterns) {
  struct Case {
    TkvDVD_VM_Instruction C;
    TkvDVD_VM_CommandKind Kind;
  };
  // Neighbouring rows mark the edges of each pattern. 0x00 0x72 is still Break because the
  // comparison bits do not count, while 0x21 0x04 is invalid although 0x20 0x04 is a link. For
  // JumpSS the top two bits of byte 5 choose the target: 0x00, 0x43, 0x83 and 0xC0 give 0 to 3.
  const Case Cases[] = {
      {Cmd({0x00, 0x01}), mVM_CmdGoto},
      {Cmd({0x00, 0x72}), mVM_CmdBreak},
      {Cmd({0x00, 0x03}), mVM_CmdSetTmpPML},
      {Cmd({0x00, 0x04}), mVM_CmdINVALID},
      {Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 0}), mVM_CmdLinkNoLink},
      {Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 1}), mVM_CmdLinkTopCell},
      {Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 4}), mVM_CmdINVALID},
      {Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 13}), mVM_CmdLinkTailPGC},
      {Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 16}), mVM_CmdRSM},
      {Cmd({0x20, 0x01, 0, 0, 0, 0, 0, 17}), mVM_CmdINVALID},
      {Cmd({0x20, 0x04}), mVM_CmdLinkPGCN},
      {Cmd({0x20, 0x07}), mVM_CmdLinkCN},
      {Cmd({0x20, 0x08}), mVM_CmdINVALID},
      {Cmd({0x21, 0x04}), mVM_CmdINVALID},
      {Cmd({0x30, 0x02}), mVM_CmdJumpTT},
      {Cmd({0x30, 0x04}), mVM_CmdINVALID},
      {Cmd({0x30, 0x05}), mVM_CmdJumpVTS_PTT},
      {Cmd({0x30, 0x06, 0, 0, 0, 0x00}), mVM_CmdJumpSS_FP},
      {Cmd({0x30, 0x06, 0, 0, 0, 0x43}), mVM_CmdJumpSS_VMGM_Menu},
      {Cmd({0x30, 0x06, 0, 0, 0, 0x83}), mVM_CmdJumpSS_VTSM},
      {Cmd({0x30, 0x06, 0, 0, 0, 0xC0}), mVM_CmdJumpSS_VMGM_PGC},
      {Cmd({0x30, 0x06, 0, 0, 0, 0x20}), mVM_CmdINVALID},
      {Cmd({0x30, 0x08, 0, 0, 0, 0x00}), mVM_CmdCallSS_FP},
      {Cmd({0x30, 0x08, 0, 0, 0, 0xC0}), mVM_CmdCallSS_VMGM_PGC},
      {Cmd({0x41}), mVM_CmdSetSTN},
      {Cmd({0x51}), mVM_CmdSetSTN},
      {Cmd({0x52}), mVM_CmdSetNVTMR},
      {Cmd({0x43}), mVM_CmdSetGPRMMD},
      {Cmd({0x54}), mVM_CmdSetAMXMD},
      {Cmd({0x45}), mVM_CmdINVALID},
      {Cmd({0x46}), mVM_CmdSetHL_BTNN},
      {Cmd({0x60}), mVM_CmdSet},
      {Cmd({0x7F}), mVM_CmdSet},
      {Cmd({0x9F}), mVM_CmdSetCLnk},
      {Cmd({0xA0}), mVM_CmdCSetCLnk},
      {Cmd({0xDF}), mVM_CmdCSetLnk},
      {Cmd({0xF0}), mVM_CmdPlayPack},
      {Cmd({0xF1}), mVM_CmdINVALID},
  };
  // The command's text is added to a failure, since all rows share this one check.
  for (const Case& C : Cases) EXPECT_EQ(C.C.Kind(), C.Kind) << UTF16ToUTF8(C.C.ToString());
}

// The numbers are ordinals, so a kind inserted in the middle shifts the later ones and fails here.
// 43 is the last with a text; 44 and 255 check the fallback beyond it.
TEST(KVDVDVMInstruction, KindTextsByOrdinal) {
  EXPECT_EQ(CommandKindToString(0), u"NOP");
  EXPECT_EQ(CommandKindToString(4), u"LinkNoLink");
  EXPECT_EQ(CommandKindToString(14), u"LinkGoupPGC");
  EXPECT_EQ(CommandKindToString(21), u"Exit");
  EXPECT_EQ(CommandKindToString(37), u"SetHL_BTNN");
  EXPECT_EQ(CommandKindToString(42), u"INVALID (Nop)");
  EXPECT_EQ(CommandKindToString(43), u"mVM_CmdPlayPack (VM Internal)");
  EXPECT_EQ(CommandKindToString(44), u"Unknown");
  EXPECT_EQ(CommandKindToString(255), u"Unknown");
}

TEST(KVDVDVMInstruction, ValBitsCountsFromTheTopBitOfTheFirstByte) {
  // Jump to title 3, chapter 0x2A5 of the title set; button field 0x2D in bits 15..10.
  const TkvDVD_VM_Instruction C = Cmd({0x30, 0x05, 0x02, 0xA5, 0x00, 0x03, 0xB4, 0xFF});
  EXPECT_EQ(C.ValBits(63, 3), 1);  // type
  EXPECT_EQ(C.ValBits(60, 1), 1);  // immediate flag
  EXPECT_EQ(C.ValBits(59, 4), 0);  // set operation
  // Bits 41..32 span two bytes: the low two bits of 0x02, then all of 0xA5.
  EXPECT_EQ(C.ValBits(41, 10), 0x2A5);
  EXPECT_EQ(C.ValBits(23, 8), 3);  // byte 5
  // 0xB4 is 10110100 in binary; its upper six bits, 101101, are 0x2D.
  EXPECT_EQ(C.ValBits(15, 6), 0x2D);
  EXPECT_EQ(C.ValBits(9, 10), 0x0FF);
  EXPECT_EQ(C.ValBits(63, 64), 0x300502A50003B4FFLL);
  // A full 32-bit field must come back as a positive 64-bit value, not sign-extended to -1.
  EXPECT_EQ(Cmd({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).ValBits(31, 32), 0xFFFFFFFFLL);
  EXPECT_EQ(C.ValBits(3, 0), 0);
}

TEST(KVDVDVMInstruction, ReadsItsEightBytesOrFails) {
  // Eleven bytes: one whole command, then three bytes of a second, so the first read succeeds and
  // the next one comes up short.
  const std::vector<uint8_t> Bytes{0x30, 0x01, 0, 0, 0, 0, 0, 0, 0x71, 0x00, 0x00};
  TBytesStream S(Bytes);
  TkvDVD_VM_Instruction A, B;
  ASSERT_TRUE(A.ReadFromStream(S));
  EXPECT_EQ(A.Kind(), mVM_CmdExit);
  EXPECT_FALSE(B.ReadFromStream(S));
}

}  // namespace
