/*
 * Runs the DVD virtual machine without a disc and checks its register files, the positions and
 * copies it hands out, the stored resume record and the block layout built from a program chain.
 * Commands go in as raw instruction bytes through Exec, and their effect is read back from the
 * system (SPRM) and general (GPRM) registers, so a wrong decode or byte order shows up as a wrong
 * register value. Each test builds its own objects, so no state passes between tests and their
 * order does not matter.
 */
#include "KV.DVD.VM.h"

#include <gtest/gtest.h>

#include <vector>

#include "System.Classes.h"

namespace {

// Callers pass the full eight bytes of an instruction. Goto and Link are only places for the
// command's output; the tests here look at the registers and drop both.
int32_t Exec(TkvDVD_VM& VM, std::initializer_list<uint8_t> Bytes) {
  TkvDVD_VM_Instruction C;
  size_t i = 0;
  for (uint8_t B : Bytes) C.FBytes[i++] = B;
  int32_t Goto;
  TkvDVD_VM_LinkTarget Link;
  return VM.ExecuteCommand(C, Goto, Link);
}

// Registers 0, 12 and 20 follow the settings and are passed in; the others have fixed defaults.
// Requiring zero in all sixteen general registers also proves that a reset clears what commands
// wrote.
void ExpectDefaults(const TkvDVD_VM& VM, uint16_t Language, uint16_t Country, uint8_t Region) {
  const uint16_t Expected[24] = {Language, 15, 62,     1,      1,      1, 0,      1, 1024,   0, 0, 0,
                                 Country,  15, 0x0C00, 0x4800, 0xFFFF, 0, 0xFFFF, 0, Region, 0, 0, 0};
  for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(VM.SPRM().GetRegister(i), Expected[i]) << "SPRM " << i;
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(VM.GPRM().GetRegisterAsUInt16(i), 0) << "GPRM " << i;
}

TEST(KVDVDVM, RegisterDefaultsAreStoredHighByteFirst) {
  TkvDVD_VM VM;
  EXPECT_EQ(VM.LanguageCode(), "en");
  EXPECT_EQ(VM.CountryCode(), "US");
  ExpectDefaults(VM, 0x656E, 0x5553, 0);
  // 1024 is 0x0400, so byte 0 is 0x04 and byte 1 is 0x00. Looking at the raw bytes catches a swap
  // that GetRegister and its setter could both make and so hide.
  EXPECT_EQ(VM.SPRM().Registers[8].FBytes[0], 0x04);
  EXPECT_EQ(VM.SPRM().Registers[8].FBytes[1], 0x00);
  EXPECT_EQ(VM.SPRM().Registers[14].FBytes[0], 0x0C);
  EXPECT_EQ(VM.SPRM().Registers[0].FBytes[0], 'e');
  EXPECT_EQ(VM.State().Domain, dNone);
  EXPECT_EQ(VM.State().Resolution, TSize(720, 480));
  EXPECT_EQ(VM.DVD(), nullptr);
  EXPECT_EQ(VM.CurrentVOB(), nullptr);
  // Starts at another value, so that dNone below proves the failing call still wrote its output.
  TkvDVD_Domain D = dVTS;
  EXPECT_FALSE(VM.NavGetDomain(D));
  EXPECT_EQ(D, dNone);
}

TEST(KVDVDVM, SettingsWriteTheirRegistersAndSurviveInitRegisters) {
  TkvDVD_VM VM;
  VM.SetLanguageCode("de");
  EXPECT_EQ(VM.SPRM().GetRegister(0), 0x6465);
  // Only two letters fit: a missing one leaves a zero byte ("d" gives 0x6400), an empty code gives
  // 0, and "fra" keeps just 'f' and 'r', 0x6672.
  VM.SetLanguageCode("d");
  EXPECT_EQ(VM.SPRM().GetRegister(0), 0x6400);
  VM.SetLanguageCode("");
  EXPECT_EQ(VM.SPRM().GetRegister(0), 0);
  VM.SetLanguageCode("fra");
  EXPECT_EQ(VM.SPRM().GetRegister(0), 0x6672);
  VM.SetCountryCode("DE");
  EXPECT_EQ(VM.SPRM().GetRegister(12), 0x4445);
  VM.SetEnabledRegions(0xFE);
  EXPECT_EQ(VM.GetEnabledRegions(), 0xFE);
  EXPECT_EQ(VM.SPRM().GetRegister(20), 0x00FE);

  // Commands change registers; InitRegisters brings back the defaults of these settings.
  Exec(VM, {0x71, 0x00, 0, 0x05, 0x12, 0x34, 0, 0});
  // Bit 7 of each operand marks a stream or angle to be set and is not part of the value.
  Exec(VM, {0x51, 0x00, 0, 0x83, 0x84, 0x82, 0, 0});
  Exec(VM, {0x56, 0x00, 0, 0, 0x0C, 0x00, 0, 0});
  // Proves that the commands took effect; otherwise the reset below would have nothing to undo and
  // the test would pass idly.
  ASSERT_EQ(VM.GPRM().GetRegisterAsUInt16(5), 0x1234);
  ASSERT_EQ(VM.SPRM().GetRegister(8), 0x0C00);
  VM.InitRegisters();
  ExpectDefaults(VM, 0x6672, 0x4445, 0xFE);
}

TEST(KVDVDVM, OnlyTheUserRegistersAreWritable) {
  for (int32_t i = -2; i < 40; ++i) {
    // The range runs past both ends of the file, so indexes without a register must answer false
    // too. Registers 0, 12 and 20 are not writable here, although the settings change them.
    const bool Writable = (i >= 1 && i <= 11) || i == 13;
    EXPECT_EQ(TkvDVD_VM_SPRM::GetRegisterIsWritable(i), Writable) << i;
  }
}

TEST(KVDVDVM, RegisterFilesIgnoreIndexesPastThemAndCountersIgnoreWrites) {
  TkvDVD_VM_SPRM S;
  S.SetRegister(24, 7);
  S.SetRegister(-1, 7);
  // A bare register file starts at zero; the defaults such as 1024 in register 8 come from the
  // machine.
  for (int32_t i = 0; i < 24; ++i) EXPECT_EQ(S.GetRegister(i), 0);
  EXPECT_EQ(S.GetRegister(24), 0);

  TkvDVD_VM_GPRM G;
  G.SetRegisterAsUInt16(16, 7);
  G.SetRegisterAsUInt16(-1, 7);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(G.GetRegisterAsUInt16(i), 0);
  G.SetRegisterAsUInt16(3, 0xABCD);
  EXPECT_EQ(G.FRegisters[3].FBytes[0], 0xAB);
  EXPECT_EQ(G.FRegisters[3].FBytes[1], 0xCD);
  G.FRegisterTimeMode[3] = true;
  // In counter mode the register reads as the low 16 bits of its time: 0x123456789 gives 0x6789.
  G.FRegisterTime[3] = 0x123456789ull;
  EXPECT_EQ(G.GetRegisterAsUInt16(3), 0x6789);
  // The write must reach neither the counter nor the stored value, which is why 0xABCD comes back
  // once the mode is switched off.
  G.SetRegisterAsUInt16(3, 1);
  EXPECT_EQ(G.GetRegisterAsUInt16(3), 0x6789);
  G.FRegisterTimeMode[3] = false;
  EXPECT_EQ(G.GetRegisterAsUInt16(3), 0xABCD);
}

TEST(KVDVDVM, PositionReportsTheRegistersItCarries) {
  TkvDVD_VM VM;
  Exec(VM, {0x56, 0x00, 0, 0, 0x0F, 0xFF, 0, 0});  // SPRM 8 := 0x0FFF: button 3
  // 0x82 arrives as audio 2 and 0xC5 as subpicture 0x45: the mark in bit 7 is gone, while bit 6
  // stays in the subpicture value.
  Exec(VM, {0x51, 0x00, 0, 0x82, 0xC5, 0x00, 0, 0});
  Exec(VM, {0x71, 0x00, 0, 0x07, 0x00, 0x2A, 0, 0});
  const TkvDVD_VM_Position P = VM.GetVMPos();
  EXPECT_EQ(P.ButtonHighlight, 3);
  EXPECT_EQ(P.AudioReg, 2);
  EXPECT_EQ(P.SubpictureReg, 0x45);
  EXPECT_EQ(P.GPRM.GetRegisterAsUInt16(7), 0x2A);
  EXPECT_EQ(P.ProgramChainTag, 0u);
  EXPECT_EQ(P.CellSectorStart, 0);
  EXPECT_EQ(P.Still, 0);
}

TEST(KVDVDVM, CloneAndAssignCopyEverythingAndStayApart) {
  TkvDVD_VM A;
  A.SetLanguageCode("nl");
  A.SetCountryCode("BE");
  A.SetEnabledRegions(0x02);
  Exec(A, {0x71, 0x00, 0, 0x09, 0x00, 0x63, 0, 0});
  std::unique_ptr<TkvDVD_VM> B = A.Clone();
  EXPECT_EQ(B->LanguageCode(), "nl");
  EXPECT_EQ(B->CountryCode(), "BE");
  EXPECT_EQ(B->GetEnabledRegions(), 0x02);
  EXPECT_EQ(B->GPRM().GetRegisterAsUInt16(9), 0x63);
  EXPECT_EQ(B->SPRM().GetRegister(0), 0x6E6C);
  // Writes to the clone alone; a register file shared between the two would change A as well.
  Exec(*B, {0x71, 0x00, 0, 0x09, 0x00, 0x01, 0, 0});
  EXPECT_EQ(A.GPRM().GetRegisterAsUInt16(9), 0x63);
  A.Assign(*B);
  EXPECT_EQ(A.GPRM().GetRegisterAsUInt16(9), 0x01);
  EXPECT_EQ(A.CurrentVOB(), nullptr);
}

TEST(KVDVDVM, ResumeStateIsStoredAs26Bytes) {
  TkvDVD_VM_ResumeState R;
  R.VTSNum = 2;
  R.BlockNum = 0x01020304;
  for (int32_t i = 0; i < 5; ++i) R.SysRegisters[i] = TkvBigEndian16::Create(uint8_t(0xA0 + i), uint8_t(i));
  R.PGCNum = -1;
  R.CellNum = 7;
  TBytesStream S;
  R.WriteToStream(S);
  ASSERT_EQ(S.Size(), TkvDVD_VM_ResumeState::kStoredSize);
  // VTSNum takes the first four bytes, then BlockNum with its low byte first. The five registers
  // keep their high byte first, and PGCNum and CellNum end the record: 4 + 4 + 10 + 4 + 4 = 26.
  const std::vector<uint8_t> Expected = {2, 0,    0, 0,    4, 3,    2,    1,    0xA0, 0, 0xA1, 1, 0xA2,
                                         2, 0xA3, 3, 0xA4, 4, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0,    0, 0};
  EXPECT_EQ(std::vector<uint8_t>(S.Bytes().begin(), S.Bytes().begin() + 26), Expected);

  // Writing left the position at the end, so the read has to start with a rewind.
  S.SetPosition(0);
  TkvDVD_VM_ResumeState Back;
  ASSERT_TRUE(Back.ReadFromStream(S));
  EXPECT_EQ(Back.VTSNum, 2);
  EXPECT_EQ(Back.BlockNum, 0x01020304);
  EXPECT_EQ(Back.SysRegisters[4].ToInt32(), 0xA404);
  EXPECT_EQ(Back.PGCNum, -1);
  EXPECT_EQ(Back.CellNum, 7);

  // A cut record leaves the target as it was.
  TBytesStream Cut;
  // One byte short of a record, so every field but the last is there in full.
  Cut.WriteBuffer(S.Bytes().data(), 25);
  Cut.SetPosition(0);
  TkvDVD_VM_ResumeState Untouched;
  Untouched.CellNum = 99;
  EXPECT_FALSE(Untouched.ReadFromStream(Cut));
  EXPECT_EQ(Untouched.CellNum, 99);
  // The cut data holds a 2 for this field, so the 0 shows that nothing is filled in before the
  // whole record has been read.
  EXPECT_EQ(Untouched.VTSNum, 0);
}

// Sectors must stay below 65536, since only their two low bytes are passed on. LastEnd is
// inclusive: 100 to 199 makes 100 blocks.
TkvDVD_PGC_CellPlayback MakeCell(uint8_t Category, uint8_t Seconds, uint32_t First, uint32_t LastEnd) {
  TkvDVD_PGC_CellPlayback C;
  C.Category.FBytes[0] = Category;
  C.PlaybackTime.FBytes[2] = Seconds;  // BCD, below 10
  C.PlaybackTime.FBytes[3] = 0x40;     // 25 frames per second, frame 0
  C.FirstVOBUStartSector = TkvBigEndian32::Create(0, 0, uint8_t(First >> 8), uint8_t(First));
  C.LastVOBUEndSector = TkvBigEndian32::Create(0, 0, uint8_t(LastEnd >> 8), uint8_t(LastEnd));
  return C;
}

// An angle block's later cells add blocks but no time, and start at their block's time.
TEST(KVDVDVM, ChainLayoutCountsAngleCellsInBlocksNotTime) {
  TkvDVD_PGC PGC;
  PGC.FCellPlayback = {
      MakeCell(0x00, 2, 100, 199),  // normal
      MakeCell(0x50, 1, 200, 249),  // first of an angle block
      MakeCell(0x90, 1, 250, 299),  // middle of it
      MakeCell(0xD0, 1, 300, 349),  // last of it
      MakeCell(0x80, 3, 400, 409),  // marked "middle" outside an angle block: counts
  };
  ASSERT_EQ(PGC.FCellPlayback[0].PlaybackTime.AsPTS(), 180000);
  const TkvDVD_VM_PGC_Blocks_Layout Lay = BuildChainLayout(&PGC);
  ASSERT_EQ(Lay.Cells.size(), 5u);
  // AngleOf is the index of the first cell of the angle block, or -1 for a cell that starts its
  // own time, the block's first cell included.
  struct Expect {
    int32_t AngleOf;
    int64_t Time, Block, Sector;
  };
  const Expect E[] = {
      {-1, 0, 0, 100}, {-1, 180000, 100, 200}, {1, 180000, 150, 250}, {1, 180000, 200, 300}, {-1, 270000, 250, 400}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Lay.Cells[i].AngleOf, E[i].AngleOf);
    EXPECT_EQ(Lay.Cells[i].PGCStartTime, E[i].Time);
    EXPECT_EQ(Lay.Cells[i].StartingBlock, E[i].Block);
    EXPECT_EQ(Lay.Cells[i].StartingSector, E[i].Sector);
  }
  // Blocks add up over all cells, 100 + 50 + 50 + 50 + 10. Time leaves out cells 2 and 3: 2 + 1 +
  // 3 seconds at 90000 ticks each.
  EXPECT_EQ(Lay.TotalBlockCount, 260);
  EXPECT_EQ(Lay.TotalTime, 540000);

  // Blocks run on without a gap while sectors may jump: block 249 is sector 349, and block 250 is
  // sector 400. Outside 0 to 259 the answers are -1 for the sector and 0 for the time.
  const int64_t Blocks[][3] = {// block, sector, cell start time
                               {-1, -1, 0},        {0, 100, 0},        {99, 199, 0},       {100, 200, 180000},
                               {149, 249, 180000}, {150, 250, 180000}, {249, 349, 180000}, {250, 400, 270000},
                               {259, 409, 270000}, {260, -1, 0},       {INT64_MAX, -1, 0}};
  for (const auto& B : Blocks) {
    SCOPED_TRACE(B[0]);
    EXPECT_EQ(Lay.FindSectorForBlock(B[0]), B[1]);
    EXPECT_EQ(Lay.FindCellStartingTimeForBlock(B[0]), B[2]);
  }

  const TkvDVD_VM_PGC_Blocks_Layout None = BuildChainLayout(nullptr);
  EXPECT_TRUE(None.Cells.empty());
  EXPECT_EQ(None.TotalTime, 0);
  EXPECT_EQ(None.FindSectorForBlock(0), -1);
  TkvDVD_PGC Empty;
  EXPECT_EQ(BuildChainLayout(&Empty).TotalBlockCount, 0);
}

}  // namespace
