/*
 * Feeds hand-built eight-byte commands to the virtual machine and checks the return code, goto
 * line, link and registers that come back. Two tables drive most of it: one runs single commands
 * through ExecuteCommand, the other runs whole lists through ExecuteCommandList. Each row gets a
 * new machine, so the start values are the machine's defaults plus whatever SetG puts in first.
 * SetG itself works through a mov command, so a broken mov shows up in nearly every test here. The
 * random-number test is the exception to this isolation: its generator is shared by all machines
 * and must be reseeded around it.
 */
#include "KV.DVD.VM.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "System.Math.h"

namespace {

using Bytes8 = std::vector<uint8_t>;
using RegValues = std::vector<std::pair<int32_t, uint16_t>>;

// Copies at most eight bytes. A longer list is cut off without an error, and a shorter one leaves
// the remaining bytes as the default constructor set them, so the tables spell out all eight.
TkvDVD_VM_Instruction Cmd(const Bytes8& B) {
  TkvDVD_VM_Instruction C;
  for (size_t i = 0; i < 8 && i < B.size(); ++i) C.FBytes[i] = B[i];
  return C;
}

// General register Index := Value, by the machine's own move command.
TkvDVD_VM_Instruction MovG(int32_t Index, uint16_t Value) {
  // Byte 0 is type 3 with the immediate flag and set operation 1; byte 1 is 0, so there is neither
  // a condition nor a link. The value goes in high byte first: MovG(2, 0x1234) gives 71 00 00 02
  // 12 34 00 00. Index should stay within 0 to 15, because the machine masks the register number
  // and 0x13 would land in g3.
  return Cmd({0x71, 0x00, 0x00, uint8_t(Index), uint8_t(Value >> 8), uint8_t(Value), 0x00, 0x00});
}

// Return code 0 means the mov neither jumped nor linked. A failed ASSERT leaves only this helper,
// not the calling test, so the caller carries on with the register unset and may report further
// failures that follow from the first.
void SetG(TkvDVD_VM& VM, int32_t Index, uint16_t Value) {
  int32_t Goto = 0;
  TkvDVD_VM_LinkTarget Link;
  ASSERT_EQ(VM.ExecuteCommand(MovG(Index, Value), Goto, Link), 0);
  ASSERT_EQ(VM.GPRM().GetRegisterAsUInt16(Index), Value);
}

// Operands left out become 0, and the single-command test compares all three data fields, so a
// link with fewer operands must also come back with zeros in the rest.
TkvDVD_VM_LinkTarget L(TkvDVD_VM_CommandKind Kind, uint16_t D1 = 0, uint16_t D2 = 0, uint16_t D3 = 0) {
  return TkvDVD_VM_LinkTarget::Make(Kind, D1, D2, D3);
}

// One row of the single-command table. The lists of registers hold pairs of number and value.
struct CommandCase {
  const char* Name;
  // Set before the command runs. Registers not listed keep the new machine's value, which several
  // rows rely on being 0: "Exit if g0 == g1, true" sets neither register.
  RegValues GPRMBefore;
  Bytes8 Bytes;
  // 0 goes on with the next command, 1 goes to GotoLine, 2 leaves by Link.
  int32_t Result;
  int32_t GotoLine;
  TkvDVD_VM_LinkTarget Link;  // checked when Result is 2
  // Only the registers listed here and in SPRMAfter are compared; a stray change to another one
  // goes unnoticed by the row.
  RegValues GPRMAfter;
  RegValues SPRMAfter;
};

// Every command form, its condition, its register change and its link.
TEST(KVDVDVMCommands, EachFormChangesItsRegistersAndGivesItsLink) {
  // Filler for rows that give no link. It is never compared, since a real LinkNoLink command
  // returns 2 and has rows of its own.
  const TkvDVD_VM_LinkTarget None = L(mVM_CmdLinkNoLink);
  // In byte 0 the top three bits are the type, the next bit selects an immediate operand and the
  // low nibble is the set operation. In byte 1 the top bit selects an immediate comparand, the
  // next three are the comparison and the low nibble is the jump or link form. So 0x71 0xA0 is
  // type 3, immediate, mov, if equal to an immediate. Link operands can share a 16-bit word:
  // LinkPTTN with 0x0FFF splits into the low ten bits, 0x3FF, and the button above them, 3.
  const CommandCase Cases[] = {
      // Type 0: special commands.
      {"NOP", {}, {0x00, 0x00, 0, 0, 0, 0, 0, 0x05}, 0, 0, None, {}, {}},
      {"Goto", {}, {0x00, 0x01, 0, 0, 0, 0, 0, 0x03}, 1, 3, None, {}, {}},
      {"Goto line 0 continues", {}, {0x00, 0x01, 0, 0, 0, 0, 0, 0x00}, 0, 0, None, {}, {}},
      {"Goto if g0 == 5, true", {{0, 5}}, {0x00, 0xA1, 0x00, 0x00, 0x00, 0x05, 0x00, 0x03}, 1, 3, None, {}, {}},
      {"Goto if g0 == 5, false", {{0, 4}}, {0x00, 0xA1, 0x00, 0x00, 0x00, 0x05, 0x00, 0x03}, 0, 0, None, {}, {}},
      {"Goto if g0 < g1 (registers)",
       {{0, 1}, {1, 2}},
       {0x00, 0x71, 0x00, 0x00, 0x00, 0x01, 0, 0x07},
       1,
       7,
       None,
       {},
       {}},
      {"Break", {}, {0x00, 0x02, 0, 0, 0, 0, 0, 0}, 1, 256, None, {}, {}},
      {"SetTmpPML", {}, {0x00, 0x03, 0, 0, 0, 0, 0x17, 0x04}, 1, 4, None, {}, {{13, 7}}},
      // Type 1, links.
      {"LinkNextPGC with button", {}, {0x20, 0x01, 0, 0, 0, 0, 0x08, 0x0A}, 2, 0, L(mVM_CmdLinkNextPGC, 2), {}, {}},
      {"LinkNoLink is a link", {}, {0x20, 0x01, 0, 0, 0, 0, 0x0C, 0x00}, 2, 0, L(mVM_CmdLinkNoLink, 3), {}, {}},
      {"RSM", {}, {0x20, 0x01, 0, 0, 0, 0, 0, 0x10}, 2, 0, L(mVM_CmdRSM), {}, {}},
      {"LinkTailPGC", {}, {0x20, 0x01, 0, 0, 0, 0, 0, 0x0D}, 2, 0, L(mVM_CmdLinkTailPGC), {}, {}},
      {"unknown sub-code 4", {}, {0x20, 0x01, 0, 0, 0, 0, 0, 0x04}, 0, 0, None, {}, {}},
      {"sub-code takes the low 5 bits", {}, {0x20, 0x01, 0, 0, 0, 0, 0, 0xE9}, 2, 0, L(mVM_CmdLinkTopPGC), {}, {}},
      {"LinkPGCN", {}, {0x20, 0x04, 0, 0, 0, 0, 0x01, 0x23}, 2, 0, L(mVM_CmdLinkPGCN, 0x123), {}, {}},
      {"LinkPTTN", {}, {0x20, 0x05, 0, 0, 0, 0, 0x0F, 0xFF}, 2, 0, L(mVM_CmdLinkPTTN, 0x3FF, 3), {}, {}},
      {"LinkPGN", {}, {0x20, 0x06, 0, 0, 0, 0, 0x04, 0x85}, 2, 0, L(mVM_CmdLinkPGN, 5, 1), {}, {}},
      {"LinkCN", {}, {0x20, 0x07, 0, 0, 0, 0, 0x0C, 0x07}, 2, 0, L(mVM_CmdLinkCN, 7, 3), {}, {}},
      {"link nibble 2", {}, {0x20, 0x02, 0, 0, 0, 0, 0, 0x01}, 0, 0, None, {}, {}},
      {"LinkPGCN if g0 == 5, true",
       {{0, 5}},
       {0x20, 0xA4, 0, 0x00, 0x00, 0x05, 0x00, 0x03},
       2,
       0,
       L(mVM_CmdLinkPGCN, 3),
       {},
       {}},
      {"LinkPGCN if g0 == 5, false", {{0, 4}}, {0x20, 0xA4, 0, 0x00, 0x00, 0x05, 0x00, 0x03}, 0, 0, None, {}, {}},
      // Type 1 with I: jumps and calls.
      {"Exit", {}, {0x30, 0x01, 0, 0, 0, 0, 0, 0}, 2, 0, L(mVM_CmdExit), {}, {}},
      {"JumpTT", {}, {0x30, 0x02, 0, 0, 0, 0x03, 0, 0}, 2, 0, L(mVM_CmdJumpTT, 3), {}, {}},
      {"JumpVTS_TT", {}, {0x30, 0x03, 0, 0, 0, 0x02, 0, 0}, 2, 0, L(mVM_CmdJumpVTS_TT, 2), {}, {}},
      {"JumpVTS_PTT", {}, {0x30, 0x05, 0xFD, 0x05, 0, 0x02, 0, 0}, 2, 0, L(mVM_CmdJumpVTS_PTT, 2, 0x105), {}, {}},
      {"JumpSS_FP", {}, {0x30, 0x06, 0, 0, 0, 0x00, 0, 0}, 2, 0, L(mVM_CmdJumpSS_FP), {}, {}},
      {"JumpSS_VMGM_Menu", {}, {0x30, 0x06, 0, 0, 0, 0x43, 0, 0}, 2, 0, L(mVM_CmdJumpSS_VMGM_Menu, 3), {}, {}},
      {"JumpSS_VTSM", {}, {0x30, 0x06, 0, 0x02, 0x01, 0x83, 0, 0}, 2, 0, L(mVM_CmdJumpSS_VTSM, 1, 2, 3), {}, {}},
      {"JumpSS_VMGM_PGC", {}, {0x30, 0x06, 0x01, 0x05, 0, 0xC0, 0, 0}, 2, 0, L(mVM_CmdJumpSS_VMGM_PGC, 0x105), {}, {}},
      {"JumpSS other target", {}, {0x30, 0x06, 0, 0, 0, 0x20, 0, 0}, 0, 0, None, {}, {}},
      {"CallSS_FP", {}, {0x30, 0x08, 0, 0, 0x07, 0x00, 0, 0}, 2, 0, L(mVM_CmdCallSS_FP, 7), {}, {}},
      {"CallSS_VMGM_Menu", {}, {0x30, 0x08, 0, 0, 0x07, 0x43, 0, 0}, 2, 0, L(mVM_CmdCallSS_VMGM_Menu, 3, 7), {}, {}},
      {"CallSS_VTSM", {}, {0x30, 0x08, 0, 0, 0x07, 0x83, 0, 0}, 2, 0, L(mVM_CmdCallSS_VTSM, 3, 7), {}, {}},
      {"CallSS_VMGM_PGC", {}, {0x30, 0x08, 0, 0x09, 0x07, 0xC0, 0, 0}, 2, 0, L(mVM_CmdCallSS_VMGM_PGC, 9, 7), {}, {}},
      {"CallSS other target", {}, {0x30, 0x08, 0, 0, 0x07, 0x10, 0, 0}, 0, 0, None, {}, {}},
      {"jump nibble 4", {}, {0x30, 0x04, 0, 0, 0, 0, 0, 0}, 0, 0, None, {}, {}},
      {"Exit if g0 == g1, true", {}, {0x30, 0x21, 0, 0, 0, 0, 0x00, 0x01}, 2, 0, L(mVM_CmdExit), {}, {}},
      {"Exit if g0 == g1, false", {{1, 1}}, {0x30, 0x21, 0, 0, 0, 0, 0x00, 0x01}, 0, 0, None, {}, {}},
      // Type 2: system registers.
      {"SetSTN immediate", {}, {0x51, 0x00, 0, 0x81, 0x00, 0xC3, 0, 0}, 0, 0, None, {}, {{1, 1}, {2, 62}, {3, 0x43}}},
      {"SetSTN from a general register",
       {{2, 5}},
       {0x41, 0x00, 0, 0x82, 0x00, 0x00, 0, 0},
       0,
       0,
       None,
       {},
       {{1, 5}, {2, 62}, {3, 1}}},
      {"SetAMXMD", {}, {0x54, 0x00, 0, 0, 0x12, 0x34, 0, 0}, 0, 0, None, {}, {{11, 0x1234}}},
      {"SetHL_BTNN from a register",
       {{4, 0x0C00}},
       {0x46, 0x00, 0, 0, 0x00, 0x04, 0, 0},
       0,
       0,
       None,
       {},
       {{8, 0x0C00}}},
      {"SetHL_BTNN and LinkTopCell",
       {},
       {0x56, 0x01, 0, 0, 0x08, 0x00, 0, 0x01},
       2,
       0,
       L(mVM_CmdLinkTopCell),
       {},
       {{8, 0x0800}}},
      {"SetHL_BTNN if g0 == g1, false",
       {{1, 1}},
       {0x56, 0x21, 0, 0, 0x08, 0x00, 0x00, 0x01},
       0,
       0,
       None,
       {},
       {{8, 1024}}},
      {"SetNVTMR links, no register",
       {},
       {0x52, 0x04, 0, 0, 0, 0x0A, 0x00, 0x07},
       2,
       0,
       L(mVM_CmdLinkPGCN, 7),
       {},
       {{9, 0}, {10, 0}}},
      {"SetGPRMMD links, no register",
       {{3, 9}},
       {0x53, 0x01, 0, 0x03, 0, 0, 0, 0x10},
       2,
       0,
       L(mVM_CmdRSM),
       {{3, 9}},
       {}},
      // Type 3: general register set with a condition on byte 2's register.
      {"mov immediate", {}, {0x71, 0x00, 0, 0x00, 0x00, 0x01, 0, 0}, 0, 0, None, {{0, 1}}, {}},
      {"mov from a system register", {}, {0x61, 0x00, 0, 0x00, 0x00, 0x81, 0, 0}, 0, 0, None, {{0, 15}}, {}},
      {"mov from system register 31 reads 0",
       {{0, 5}},
       {0x61, 0x00, 0, 0x00, 0x00, 0x9F, 0, 0},
       0,
       0,
       None,
       {{0, 0}},
       {}},
      {"mov from general register 31 reads 0",
       {{0, 5}, {15, 9}},
       {0x61, 0x00, 0, 0x00, 0x00, 0x1F, 0, 0},
       0,
       0,
       None,
       {{0, 0}, {15, 9}},
       {}},
      {"target register number is masked", {}, {0x71, 0x00, 0, 0x13, 0x00, 0x05, 0, 0}, 0, 0, None, {{3, 5}}, {}},
      {"swp", {{0, 7}, {1, 9}}, {0x62, 0x00, 0, 0x00, 0x00, 0x01, 0, 0}, 0, 0, None, {{0, 9}, {1, 7}}, {}},
      {"add saturates", {{0, 0xFFF0}}, {0x73, 0x00, 0, 0x00, 0x00, 0x20, 0, 0}, 0, 0, None, {{0, 0xFFFF}}, {}},
      {"add", {{0, 0x100}}, {0x73, 0x00, 0, 0x00, 0x00, 0x20, 0, 0}, 0, 0, None, {{0, 0x120}}, {}},
      {"sub stops at 0", {{0, 5}}, {0x74, 0x00, 0, 0x00, 0x00, 0x07, 0, 0}, 0, 0, None, {{0, 0}}, {}},
      {"sub", {{0, 7}}, {0x74, 0x00, 0, 0x00, 0x00, 0x05, 0, 0}, 0, 0, None, {{0, 2}}, {}},
      {"mul saturates", {{0, 0xFFFF}}, {0x75, 0x00, 0, 0x00, 0xFF, 0xFF, 0, 0}, 0, 0, None, {{0, 0xFFFF}}, {}},
      {"mul", {{0, 300}}, {0x75, 0x00, 0, 0x00, 0x00, 0x03, 0, 0}, 0, 0, None, {{0, 900}}, {}},
      {"div", {{0, 10}}, {0x76, 0x00, 0, 0x00, 0x00, 0x03, 0, 0}, 0, 0, None, {{0, 3}}, {}},
      {"div by 0", {{0, 10}}, {0x76, 0x00, 0, 0x00, 0x00, 0x00, 0, 0}, 0, 0, None, {{0, 0xFFFF}}, {}},
      {"mod", {{0, 10}}, {0x77, 0x00, 0, 0x00, 0x00, 0x03, 0, 0}, 0, 0, None, {{0, 1}}, {}},
      {"mod by 0", {{0, 10}}, {0x77, 0x00, 0, 0x00, 0x00, 0x00, 0, 0}, 0, 0, None, {{0, 0xFFFF}}, {}},
      {"rnd of 0", {{0, 10}}, {0x78, 0x00, 0, 0x00, 0x00, 0x00, 0, 0}, 0, 0, None, {{0, 1}}, {}},
      {"rnd of 1", {{0, 10}}, {0x78, 0x00, 0, 0x00, 0x00, 0x01, 0, 0}, 0, 0, None, {{0, 1}}, {}},
      {"and", {{0, 0x0F0F}}, {0x79, 0x00, 0, 0x00, 0x00, 0xFF, 0, 0}, 0, 0, None, {{0, 0x000F}}, {}},
      {"or", {{0, 0x0F0F}}, {0x7A, 0x00, 0, 0x00, 0x00, 0xFF, 0, 0}, 0, 0, None, {{0, 0x0FFF}}, {}},
      {"xor", {{0, 0x0F0F}}, {0x7B, 0x00, 0, 0x00, 0x00, 0xFF, 0, 0}, 0, 0, None, {{0, 0x0FF0}}, {}},
      {"set operation 12 changes nothing", {{0, 3}}, {0x7C, 0x00, 0, 0x00, 0x00, 0xFF, 0, 0}, 0, 0, None, {{0, 3}}, {}},
      {"mov if g2 == 5, true", {{2, 5}}, {0x71, 0xA0, 0x02, 0x00, 0x00, 0x01, 0x00, 0x05}, 0, 0, None, {{0, 1}}, {}},
      {"mov if g2 == 5, false", {{2, 4}}, {0x71, 0xA0, 0x02, 0x00, 0x00, 0x01, 0x00, 0x05}, 0, 0, None, {{0, 0}}, {}},
      {"mov and LinkPGCN",
       {},
       {0x71, 0x04, 0, 0x00, 0x00, 0x01, 0x00, 0x02},
       2,
       0,
       L(mVM_CmdLinkPGCN, 2),
       {{0, 1}},
       {}},
      // Types 4 to 6: set, condition on the nibble's register, link sub-instruction.
      {"type 4 sets, then links",
       {},
       {0x91, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01},
       2,
       0,
       L(mVM_CmdLinkTopCell),
       {{0, 5}},
       {}},
      {"type 4 sets whatever the condition",
       {},
       {0x91, 0xA1, 0x00, 0x05, 0x00, 0x09, 0x00, 0x01},
       0,
       0,
       None,
       {{0, 5}},
       {}},
      {"type 5, false: no set, no link",
       {},
       {0xB1, 0xA1, 0x00, 0x05, 0x00, 0x09, 0x00, 0x01},
       0,
       0,
       None,
       {{0, 0}},
       {}},
      {"type 5, true: set and link",
       {{1, 9}},
       {0xB1, 0xA1, 0x00, 0x05, 0x00, 0x09, 0x00, 0x01},
       2,
       0,
       L(mVM_CmdLinkTopCell),
       {{0, 5}},
       {}},
      {"type 6, false: no set, but a link",
       {},
       {0xD1, 0xA1, 0x00, 0x05, 0x00, 0x09, 0x00, 0x01},
       2,
       0,
       L(mVM_CmdLinkTopCell),
       {{0, 0}},
       {}},
      {"type 6, true: set and link",
       {{1, 9}},
       {0xD1, 0xA1, 0x00, 0x05, 0x00, 0x09, 0x00, 0x01},
       2,
       0,
       L(mVM_CmdLinkTopCell),
       {{0, 5}},
       {}},
      {"type 5 from a register",
       {{0, 3}, {3, 8}},
       {0xA3, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02},
       2,
       0,
       L(mVM_CmdLinkNextCell),
       {{0, 11}, {3, 8}},
       {}},
      // Type 7 does nothing.
      {"type 7", {}, {0xF1, 0xFF, 0x00, 0x05, 0x00, 0x09, 0x00, 0x01}, 0, 0, None, {{0, 0}}, {}},
  };
  for (const CommandCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A new machine for each row, because expectations such as s8 staying 1024 or s2 staying 62
    // are its start values and would break if an earlier row's changes carried over.
    TkvDVD_VM VM;
    for (auto [Index, Value] : C.GPRMBefore) SetG(VM, Index, Value);
    // Neither -1 nor a PlayPack link with 9, 9, 9 is expected by any row, so an output the command
    // forgot to write shows up as a mismatch.
    int32_t Goto = -1;
    TkvDVD_VM_LinkTarget Link = L(mVM_CmdPlayPack, 9, 9, 9);
    EXPECT_EQ(VM.ExecuteCommand(Cmd(C.Bytes), Goto, Link), C.Result);
    EXPECT_EQ(Goto, C.GotoLine);
    // With any other result the link has no meaning to the caller, so its contents are left open.
    if (C.Result == 2) {
      EXPECT_EQ(Link.Kind, C.Link.Kind);
      EXPECT_EQ(Link.Data1, C.Link.Data1);
      EXPECT_EQ(Link.Data2, C.Link.Data2);
      EXPECT_EQ(Link.Data3, C.Link.Data3);
    }
    for (auto [Index, Value] : C.GPRMAfter) EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(Index), Value) << "g" << Index;
    for (auto [Index, Value] : C.SPRMAfter) EXPECT_EQ(VM.SPRM().GetRegister(Index), Value) << "s" << Index;
  }
}

// The comparisons are unsigned 16-bit: a mov under each operator runs exactly when it holds.
TEST(KVDVDVMCommands, ComparisonsAreUnsigned) {
  // Op is the three-bit comparison number from byte 1, A the value put in g2 and B the immediate
  // it is compared with.
  struct Case {
    uint8_t Op;
    uint16_t A, B;
    bool Holds;
  };
  // Operator 1 tests for common bits: 0x0C and 0x04 share one, 0x0C and 0x03 share none. Operator
  // 0 is no condition, so the mov runs although 1 and 2 differ. The rows with 0xFFFF and 0x8000
  // would turn out the other way if the values were compared as signed, where they are negative.
  const Case Cases[] = {
      {1, 0x0C, 0x04, true}, {1, 0x0C, 0x03, false}, {2, 5, 5, true},      {2, 5, 6, false},
      {3, 5, 6, true},       {3, 5, 5, false},       {4, 5, 5, true},      {4, 4, 5, false},
      {4, 0xFFFF, 1, true},  {5, 6, 5, true},        {5, 5, 5, false},     {5, 0x8000, 0x7FFF, true},
      {6, 5, 5, true},       {6, 6, 5, false},       {6, 1, 0xFFFF, true}, {7, 4, 5, true},
      {7, 5, 5, false},      {7, 0xFFFF, 0, false},  {0, 1, 2, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "op " << int(C.Op) << " a " << C.A << " b " << C.B);
    TkvDVD_VM VM;
    SetG(VM, 2, C.A);
    // g0 := 1 when g2 <op> B (immediate).
    const Bytes8 B = {0x71, uint8_t(0x80 | (C.Op << 4)), 0x02, 0x00, 0x00, 0x01, uint8_t(C.B >> 8), uint8_t(C.B)};
    int32_t Goto;
    TkvDVD_VM_LinkTarget Link;
    VM.ExecuteCommand(Cmd(B), Goto, Link);
    // g0 is 0 on a new machine, so 0 shows that the mov was skipped.
    EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(0), C.Holds ? 1 : 0);
  }
}

// Registers named past the files read 0, and nothing is ever written outside them.
TEST(KVDVDVMCommands, RegistersPastTheFilesReadZeroAndAreNotWritten) {
  TkvDVD_VM VM;
  // Every general register gets a value other than 0. If a number past the file were masked
  // instead, 16 would read g0 as 0x1000 and the comparison with 0 below would fail.
  for (int32_t i = 0; i < 16; ++i) SetG(VM, i, uint16_t(0x1000 + i));
  // A copy, not a reference, so that it keeps the values from before the loop for the comparison
  // at the end.
  const TkvDVD_VM_State Before = VM.State();
  // Compare against SPRM 24..127 and GPRM 16..127: each reads 0, so "== 0" holds.
  for (int32_t Ref = 0; Ref < 256; ++Ref) {
    // Bit 7 of a register reference picks the system file, the low seven bits the number in it.
    // 0x9F is system register 31, past the last one, 23; 0x1F is general register 31, past 15.
    const bool Past = (Ref & 0x80) ? (Ref & 127) > 23 : (Ref & 127) > 15;
    if (!Past) continue;
    SCOPED_TRACE(Ref);
    int32_t Goto;
    TkvDVD_VM_LinkTarget Link;
    // Goto 9 if register Ref == 0 (immediate).
    EXPECT_EQ(VM.ExecuteCommand(Cmd({0x00, 0xA1, 0x00, uint8_t(Ref), 0x00, 0x00, 0x00, 0x09}), Goto, Link), 1);
    // Exit if register Ref == g0 (0x1000): never.
    EXPECT_EQ(VM.ExecuteCommand(Cmd({0x30, 0x21, 0, 0, 0, 0, uint8_t(Ref), 0x00}), Goto, Link), 0);
  }
  // The commands above only read, so both files must match the copy exactly, not just in the
  // registers that were named.
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(i), Before.GPRM.GetRegisterAsUInt16(i));
  for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(VM.SPRM().GetRegister(i), Before.SPRM.GetRegister(i));
  // The accessors are held to the same rule when called directly, including with a negative
  // number.
  EXPECT_EQ(VM.SPRM().GetRegister(24), 0);
  EXPECT_EQ(VM.SPRM().GetRegister(-1), 0);
  EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(16), 0);
}

TEST(KVDVDVMCommands, RndDrawsFromOneToTheValueAndRepeatsUnderASeed) {
  // Runs N rnd commands on one new machine and collects g0 after each. The limit V is an immediate
  // operand, so the previous draw left in g0 does not narrow the next one.
  auto Draws = [](uint16_t V, int32_t N) {
    TkvDVD_VM VM;
    std::vector<uint16_t> Out;
    const TkvDVD_VM_Instruction Rnd = Cmd({0x78, 0x00, 0, 0x00, uint8_t(V >> 8), uint8_t(V), 0, 0});
    for (int32_t i = 0; i < N; ++i) {
      int32_t Goto;
      TkvDVD_VM_LinkTarget Link;
      VM.ExecuteCommand(Rnd, Goto, Link);
      Out.push_back(VM.GPRM().GetRegisterAsUInt16(0));
    }
    return Out;
  };
  // The seed belongs to the shared generator, not to a machine. That is why a second call to
  // Draws, with another new machine, repeats the same 600 values once the seed is set again.
  RandomSeed(2024);
  const std::vector<uint16_t> Six = Draws(6, 600);
  std::set<uint16_t> Seen(Six.begin(), Six.end());
  // Comparing whole sets checks both ends at once: no 0, no 7, and each value from 1 to 6 drawn at
  // least once. The fixed seed keeps this from depending on luck.
  EXPECT_EQ(Seen, (std::set<uint16_t>{1, 2, 3, 4, 5, 6}));
  RandomSeed(2024);
  EXPECT_EQ(Draws(6, 600), Six);
  // At the largest limit, a result that wrapped round in 16 bits would show up as 0.
  for (uint16_t R : Draws(0xFFFF, 2000)) EXPECT_GE(R, 1);
  std::vector<uint16_t> Two = Draws(2, 200);
  EXPECT_EQ(std::set<uint16_t>(Two.begin(), Two.end()), (std::set<uint16_t>{1, 2}));
  // Takes the shared generator off the fixed seed, so tests that run later in this process do not
  // inherit its sequence.
  Randomize();
}

// One row of the list table. Unlike in CommandCase, Link is compared in every row.
struct ListCase {
  const char* Name;
  std::vector<Bytes8> Commands;
  // Start counts from 0, while the lines named by a Goto count from 1. A negative Count means to
  // the end of the list.
  int32_t Start, Count;
  // True only when a command in the list gave a link; running out, Break and the command limit all
  // give false.
  bool Result;
  TkvDVD_VM_LinkTarget Link;
  RegValues GPRMAfter;
};

TEST(KVDVDVMCommands, CommandListsFollowGotosBreaksAndLinks) {
  const Bytes8 G0Is1 = {0x71, 0x00, 0, 0x00, 0x00, 0x01, 0, 0};
  const Bytes8 G1Is2 = {0x71, 0x00, 0, 0x01, 0x00, 0x02, 0, 0};
  const Bytes8 G2Is3 = {0x71, 0x00, 0, 0x02, 0x00, 0x03, 0, 0};
  const Bytes8 G0Add1 = {0x73, 0x00, 0, 0x00, 0x00, 0x01, 0, 0};
  // Lines start at 1 and 0 means no jump, so GotoLine(3) goes to the third command, index 2.
  auto GotoLine = [](uint8_t Line) { return Bytes8{0x00, 0x01, 0, 0, 0, 0, 0, Line}; };
  const Bytes8 Break = {0x00, 0x02, 0, 0, 0, 0, 0, 0};
  const Bytes8 LinkPGCN3 = {0x20, 0x04, 0, 0, 0, 0, 0x00, 0x03};
  // What a list hands back as its link when no command gave one, together with the result false.
  const TkvDVD_VM_LinkTarget Exit = L(mVM_CmdExit);
  const ListCase Cases[] = {
      {"empty list", {}, 0, -1, false, Exit, {}},
      {"runs out", {G0Is1, G1Is2}, 0, -1, false, Exit, {{0, 1}, {1, 2}}},
      {"Goto skips", {GotoLine(3), G0Is1, G1Is2}, 0, -1, false, Exit, {{0, 0}, {1, 2}}},
      {"Goto line 0 continues", {GotoLine(0), G0Is1}, 0, -1, false, Exit, {{0, 1}}},
      {"Goto past the list ends it", {GotoLine(9), G0Is1}, 0, -1, false, Exit, {{0, 0}}},
      {"Break ends the list", {G0Is1, Break, G1Is2}, 0, -1, false, Exit, {{0, 1}, {1, 0}}},
      {"a link ends the list", {G0Is1, LinkPGCN3, G1Is2}, 0, -1, true, L(mVM_CmdLinkPGCN, 3), {{0, 1}, {1, 0}}},
      {"Start and Count", {G0Is1, G1Is2, G2Is3}, 1, 1, false, Exit, {{0, 0}, {1, 2}, {2, 0}}},
      {"Count past the list", {G0Is1, G1Is2, G2Is3}, 1, 50, false, Exit, {{0, 0}, {1, 2}, {2, 3}}},
      {"negative Count: to the end", {G0Is1, G1Is2, G2Is3}, 1, -1, false, Exit, {{0, 0}, {1, 2}, {2, 3}}},
      {"negative Start", {G0Is1}, -1, -1, false, Exit, {{0, 0}}},
      // Lines count within the whole list, so a Goto may go back before Start.
      {"Goto before Start", {G0Add1, GotoLine(9), GotoLine(1)}, 2, 1, false, Exit, {{0, 1}}},
      // The bound: half of 125000 commands add.
      {"runaway loop", {G0Add1, GotoLine(1)}, 0, -1, false, Exit, {{0, 62500}}},
      {"two Gotos to each other", {GotoLine(2), GotoLine(1)}, 0, -1, false, Exit, {}},
  };
  for (const ListCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvDVD_VM VM;
    std::vector<TkvDVD_VM_Instruction> List;
    for (const Bytes8& B : C.Commands) List.push_back(Cmd(B));
    // No row expects PlayPack, so the call has to overwrite the link even for an empty list or a
    // negative Start.
    TkvDVD_VM_LinkTarget Link = L(mVM_CmdPlayPack);
    EXPECT_EQ(VM.ExecuteCommandList(List, C.Start, C.Count, Link), C.Result);
    EXPECT_EQ(Link, C.Link);
    for (auto [Index, Value] : C.GPRMAfter) EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(Index), Value) << "g" << Index;
  }
}

}  // namespace
