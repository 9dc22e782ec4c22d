/*
 * Builds program chains byte by byte, reads them back through TBytesStream and checks fields,
 * lookups and the text dump. ChainBytes makes the full sample with CommandTableBytes inside it,
 * and ReadChain parses it from a position other than zero. Small parts such as playback times,
 * stream controls, colours and cell categories are tested directly from their bytes. The remaining
 * tests cut or damage the sample and use ReadError to compare the exception message. A change to
 * the sample's layout therefore also changes the offsets, line numbers and sizes expected in later
 * tests.
 */
#include "KV.DVD.PGCTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "System.Classes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Compared literally with the messages of the exceptions raised while reading, so the spelling has
// to match theirs.
const String kEndOfStream = u"Enexpected end of stream";
const String kInvalidHeader = u"Invalid header";

// The bytes are stored raw: pass BCD digits, and in F the rate code in the top two bits above the
// frame digits.
TkvDVD_PlaybackTime Time(uint8_t H, uint8_t M, uint8_t S, uint8_t F) { return TkvDVD_PlaybackTime{{H, M, S, F}}; }

// Overwrites bytes in place and does not grow the vector, so B must already reach past At + 1.
// Append is the one that extends it.
void Put16(Bytes& B, size_t At, uint16_t V) {
  B[At] = uint8_t(V >> 8);
  B[At + 1] = uint8_t(V);
}

void Put32(Bytes& B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = uint8_t(V >> (24 - 8 * I));
}

void Append(Bytes& B, std::initializer_list<uint8_t> More) { B.insert(B.end(), More); }

// A command table of 2 pre-commands and 1 post-command.
Bytes CommandTableBytes() {
  // Three 16-bit counts (pre 2, post 1, cell 0), then the offset of the table's last byte: 8
  // header bytes + 3 commands of 8 bytes - 1 = 31.
  Bytes B{0, 2, 0, 1, 0, 0, 0, 31};
  Append(B, {0x71, 0x00, 0x00, 0x0F, 0x00, 0x01, 0x00, 0x00});  // GPRM15 := 1
  Append(B, {0x30, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});  // exit
  Append(B, {0x20, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03});  // link to chain 3
  return B;
}

// A chain of 3 programs (first cells 1, 4 and 9) and 2 cells over sectors 0..99 and
// 100..199, with every table right after the one before, so that each cut lands in one.
Bytes ChainBytes() {
  // The header takes 236 bytes and starts as zeros; a field not set below reads as zero, which for
  // an audio or subpicture entry means not available.
  Bytes B(236, 0);
  B[2] = 3;
  B[3] = 2;
  // In the last byte, 0x45, the top two bits 01 are the rate code for 25 fps and the low six bits
  // hold the BCD frame count 5.
  Put32(B, 4, 0x01020345);  // 01:02:03.05 at 25 fps
  // 0x23 is bits 0, 1 and 5. Bit 5 together with bit 0 also reads as time search, which the text
  // test below expects.
  Put32(B, 8, 0x00000023);  // time play, chapter play, chapter search
  B[12] = 0x82;             // audio 0: stream 2
  B[28 + 4] = 0x81;         // subpicture 1: 1, 2, 3, 4
  B[28 + 5] = 0x02;
  B[28 + 6] = 0x03;
  B[28 + 7] = 0x14;
  // Three 16-bit chain numbers: next 2, previous 0, go up 7. Byte 162 is the playback mode,
  // shuffle of 3 + 1 programs, and byte 163 the still time.
  Put16(B, 156, 2);
  Put16(B, 158, 0);
  Put16(B, 160, 7);
  B[162] = 0x83;
  B[163] = 5;
  // Each colour takes four bytes; the first is left zero, then come Y, Cr and Cb in this order.
  B[164 + 1] = 235, B[164 + 2] = 128, B[164 + 3] = 128;  // colour 0: white
  B[168 + 1] = 235, B[168 + 2] = 240, B[168 + 3] = 16;   // colour 1
  const Bytes Commands = CommandTableBytes();
  // The offsets count from the chain's first byte. The command table is 32 bytes long, so the
  // program map lands at 268, cell playback at 271 and cell position at 319, and the chain ends
  // after 327 bytes.
  const size_t ProgramMap = 236 + Commands.size();
  const size_t CellPlayback = ProgramMap + 3;
  const size_t CellPosition = CellPlayback + 2 * 24;
  Put16(B, 228, 236);
  Put16(B, 230, uint16_t(ProgramMap));
  Put16(B, 232, uint16_t(CellPlayback));
  Put16(B, 234, uint16_t(CellPosition));
  B.insert(B.end(), Commands.begin(), Commands.end());
  Append(B, {1, 4, 9});
  for (uint32_t Cell = 0; Cell < 2; ++Cell) {
    Bytes C(24, 0);
    // 0x48 has 01 in the top two bits, read as cFirstOfAngle, 00 in the next two, read as bNormal,
    // and the seamless multiplex bit 0x08.
    C[0] = Cell == 0 ? 0x48 : 0x00;  // first cell: angle block, seamless
    // 0x63 is 0x40 (VOBU still) + 0x20 (restricted) + 3 in the low five bits.
    C[1] = Cell == 0 ? 0x63 : 0x00;  // VOBU still, restricted, application type 3
    C[2] = Cell == 0 ? 10 : 0;
    C[3] = Cell == 0 ? 1 : 0;
    // Ten seconds in BCD; 0x40 is the 25 fps code with no frames.
    Put32(C, 4, 0x00001040);
    // Four sector numbers follow: first VOBU start, first ILVU end, last VOBU start and last VOBU
    // end. The second cell has 100, 109, 190 and 199.
    Put32(C, 8, Cell * 100);
    Put32(C, 12, Cell * 100 + 9);
    Put32(C, 16, Cell * 100 + 90);
    Put32(C, 20, Cell * 100 + 99);
    B.insert(B.end(), C.begin(), C.end());
  }
  // Four bytes per cell: a 16-bit VOB id, a zero byte and the cell id, so both cells belong to VOB
  // 1.
  Append(B, {0, 1, 0, 1, 0, 1, 0, 2});
  return B;
}

// Reads a chain placed 5 bytes into the stream, as a chain sits inside its table.
TkvDVD_PGC ReadChain(const Bytes& Chain) {
  Bytes B{0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  B.insert(B.end(), Chain.begin(), Chain.end());
  TBytesStream S(B);
  // The position at the call is the chain's start. Table offset 236 is stream byte 241 here, so a
  // reader that counted from the start of the stream would land 5 bytes too early.
  S.SetPosition(5);
  TkvDVD_PGC P;
  P.InitFromStream(S);
  return P;
}

// Gives the message of a raised Exception, or the marker "(read)" when nothing was raised. Other
// exception types pass through and fail the test.
String ReadError(auto&& Read) {
  try {
    Read();
  } catch (const Exception& E) {
    return E.Message();
  }
  return u"(read)";
}

// Splits at CR LF and keeps empty pieces. The rest after the last separator is added too, so n
// separators give n + 1 lines.
std::vector<String> Lines(const String& S) {
  std::vector<String> Result;
  size_t From = 0;
  for (size_t At; (At = S.find(u"\r\n", From)) != String::npos; From = At + 2)
    Result.push_back(S.substr(From, At - From));
  Result.push_back(S.substr(From));
  return Result;
}

TEST(KVDVDPlaybackTime, DecodesBCDAndTheFrameRateCode) {
  struct Case {
    TkvDVD_PlaybackTime T;
    int64_t PTS;
    int32_t Code;
    float Rate;
    const char16_t* Text;
    const char16_t* Duration;
  };
  const Case Cases[] = {
      {Time(0x01, 0x02, 0x03, 0x45), 335088000, 1, 25.0f, u"01:02:03.05 25fps", u"01:02:03.05"},
      {Time(0x00, 0x10, 0x00, 0xC0), 54000000, 0, 30.0f, u"00:10:00.00 30fps", u"10:00.00"},
      {Time(0x00, 0x00, 0x01, 0xE9), 90000 + 29 * 3000, 0, 30.0f, u"00:00:01.29 30fps", u"00:01.29"},
      // Codes 00 and 10: the frames add nothing.
      {Time(0x00, 0x00, 0x02, 0x12), 180000, 2, 30.0f, u"00:00:02.12 ??fps", u"00:02.12"},
      {Time(0x00, 0x00, 0x02, 0x92), 180000, 2, 30.0f, u"00:00:02.12 ??fps", u"00:02.12"},
      // Past the 32-bit range of ticks.
      {Time(0x07, 0x00, 0x00, 0x40), 7LL * 324000000, 1, 25.0f, u"07:00:00.00 25fps", u"07:00:00.00"},
      {Time(0x99, 0x59, 0x59, 0x40), 99LL * 324000000 + 59LL * 5400000 + 59LL * 90000, 1, 25.0f, u"99:59:59.00 25fps",
       u"99:59:59.00"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(C.T.AsPTS(), C.PTS) << UTF16ToUTF8(C.Text);
    EXPECT_EQ(C.T.FrameRateCode(), C.Code) << UTF16ToUTF8(C.Text);
    EXPECT_EQ(C.T.FrameRate(), C.Rate) << UTF16ToUTF8(C.Text);
    EXPECT_EQ(C.T.ToString(), C.Text);
    EXPECT_EQ(C.T.ToDurationString(), C.Duration);
  }
}

TEST(KVDVDPGCParts, StreamControlsAndPlaybackModes) {
  // The top bit marks the stream as present and the low bits carry its number: 0x83 is stream 3,
  // while 0x07 without the top bit is not available.
  EXPECT_EQ((TkvDVD_PGC_AST_CTL{{0x83, 0xFF}}).ToString(), u"Stream or Substream number 3");
  EXPECT_EQ((TkvDVD_PGC_AST_CTL{{0x07, 0}}).ToString(), u"Stream not available");
  const TkvDVD_PGC_SPST_CTL SP{{0x9F, 0x12, 0x03, 0xF4}};
  // 0x9F keeps 15 from its low nibble; five bits would give 31. There are four entries, so index 4
  // yields 0. The top bit of the first byte alone decides whether the text lists any numbers.
  EXPECT_EQ(SP.StreamNumber(0), 15);  // four bits, not five
  EXPECT_EQ(SP.StreamNumber(4), 0);
  EXPECT_EQ(SP.ToString(), u"Stream numbers: 4x3: 15, Wide: 2, Letterbox: 3, PanScan: 4");
  EXPECT_EQ((TkvDVD_PGC_SPST_CTL{{0x01, 1, 1, 1}}).ToString(), u"Stream not available");

  struct Case {
    uint8_t Byte;
    TkvDVD_PGC_PlaybackModeType Mode;
    int32_t Count;
    const char16_t* Text;
  };
  // Zero is sequential. Otherwise the top bit selects shuffle over random and the low seven bits
  // hold the count minus one: 0x83 gives 4 and 0x7F gives 128.
  const Case Cases[] = {{0x00, mSequential, 0, u"mSequential"},
                        {0x83, mShuffle, 4, u"mShuffle ProgramCount: 4"},
                        {0x03, mRandom, 4, u"mRandom ProgramCount: 4"},
                        {0x80, mShuffle, 1, u"mShuffle ProgramCount: 1"},
                        {0x7F, mRandom, 128, u"mRandom ProgramCount: 128"}};
  for (const Case& C : Cases) {
    const TkvDVD_PGC_PlaybackMode M{C.Byte};
    EXPECT_EQ(M.Mode(), C.Mode) << int(C.Byte);
    EXPECT_EQ(M.ProgramCount(), C.Count) << int(C.Byte);
    EXPECT_EQ(M.ToString(), C.Text);
  }
}

TEST(KVDVDPGCParts, ColoursConvertAsJFIFWithClampingAndTruncation) {
  struct Case {
    uint8_t Y, Cr, Cb;
    int32_t R, G, B;
    const char16_t* Palette;
  };
  // For 235, 240, 16 red is 235 + 1.402 * 112 = 392, clamped to 255. Green is about 193.6 and blue
  // about 36.5; both lose their fraction, so a reader that rounded would give 194 and 37. The last
  // two rows reach the lower clamp at 0.
  const Case Cases[] = {{235, 128, 128, 235, 235, 235, u"EBEBEB"},
                        {235, 240, 16, 255, 193, 36, u"FFC124"},
                        {16, 240, 90, 173, 0, 0, u"AD0000"},
                        {0, 0, 255, 0, 47, 225, u"002FE1"}};
  for (const Case& C : Cases) {
    const TkvDVD_PGC_Color Colour{0, C.Y, C.Cr, C.Cb};
    int32_t R = -1, G = -1, B = -1;
    Colour.ToRGB(R, G, B);
    EXPECT_EQ(R, C.R);
    EXPECT_EQ(G, C.G);
    EXPECT_EQ(B, C.B);
    EXPECT_EQ(Colour.ToRGBInt(), C.R * 65536 + C.G * 256 + C.B);
    EXPECT_EQ(Colour.ToPaletteStr(), C.Palette);
  }
  EXPECT_EQ((TkvDVD_PGC_Color{9, 235, 240, 16}).ToString(), u"Y:235 Cr:240 Cb:16");
}

TEST(KVDVDPGCParts, CellCategoryFlagsAndText) {
  // 0xDE splits into 11 (last of angle), 01 (angle block) and the three flag bits 0x08, 0x04 and
  // 0x02. 0x7F gives the flags 0x40 and 0x20 and the type 31.
  const TkvDVD_PGC_CellCategory A{{0xDE, 0x7F, 200, 3}};
  EXPECT_EQ(A.CellType(), cLastOfAngle);
  EXPECT_EQ(A.BlockType(), bAngle);
  EXPECT_EQ(A.ApplicationCellType(), 31);
  EXPECT_EQ(A.ToString(),
            u"CellType: cLastOfAngle; BlockType: bAngle; Flags: SeamlessMultiplex Interleaved SCRDisc VOBUStillMode "
            u"Restricted SeamlessMultiplex; ApplicationCellType: 31; CellStillTime: 200; CellCommandNumber: 3");
  // Block type 2 and 3 are no angle blocks.
  const TkvDVD_PGC_CellCategory B{{0x60, 0x80, 0, 0}};
  EXPECT_EQ(B.CellType(), cFirstOfAngle);
  EXPECT_EQ(B.BlockType(), bNormal);
  EXPECT_EQ(B.ToString(),
            u"CellType: cFirstOfAngle; BlockType: bNormal; Flags: none; ApplicationCellType: 0; CellStillTime: 0; "
            u"CellCommandNumber: 0");
  // The text before the match, "CellType: cNormal; BlockType: bNormal", is 37 characters long, so
  // the position checks both names as well as the single flag.
  EXPECT_EQ((TkvDVD_PGC_CellCategory{{0x04, 0, 0, 0}}).ToString().find(u"; Flags: Interleaved;"), 37u);
}

TEST(KVDVDPGC, ReadsEveryTableAtItsOffsetFromTheChainStart) {
  const TkvDVD_PGC P = ReadChain(ChainBytes());
  const TkvDVD_PGC_Header& H = P.FPGCHeader;
  EXPECT_EQ(H.NumberOfPrograms, 3);
  EXPECT_EQ(H.NumberOfCells, 2);
  EXPECT_EQ(H.PlaybackTime.AsPTS(), 335088000);
  // Bits 5 and 1 of the mask 0x23 together prohibit index 25.
  EXPECT_TRUE(H.ProhibitedOps.IsProhibited(25));
  EXPECT_EQ(H.NextPGCNumber.ToInt32(), 2);
  EXPECT_EQ(H.GoUpPGCNumber.ToInt32(), 7);
  EXPECT_EQ(H.PlaybackMode.Mode(), mShuffle);
  EXPECT_EQ(H.StillTime, 5);
  EXPECT_EQ(H.ColorTableRGB()[0], 0xEBEBEB);
  EXPECT_EQ(H.ColorTableRGB()[1], 0xFFC124);
  // With both chroma values at 0, red and blue fall below zero and clamp, while green becomes
  // 0.344 * 128 + 0.714 * 128 = 135, or 0x87.
  EXPECT_EQ(H.ColorTableRGB()[2], 0x008700);  // Y 0, Cr 0, Cb 0

  ASSERT_TRUE(P.HasCommandTable() && P.HasProgramMap() && P.HasCellPlayback() && P.HasCellPosition());
  EXPECT_EQ(P.FCommandTable.FHeader.LastByte.ToInt32(), 31);
  ASSERT_EQ(P.FCommandTable.FPreCommands.size(), 2u);
  ASSERT_EQ(P.FCommandTable.FPostCommands.size(), 1u);
  EXPECT_TRUE(P.FCommandTable.FCellCommands.empty());
  EXPECT_EQ(P.FCommandTable.FPreCommands[1].Kind(), mVM_CmdExit);
  EXPECT_EQ(P.FCommandTable.FPostCommands[0].Kind(), mVM_CmdLinkPGCN);
  EXPECT_EQ(P.FProgramMap, (std::vector<uint8_t>{1, 4, 9}));
  ASSERT_EQ(P.FCellPlayback.size(), 2u);
  EXPECT_EQ(P.FCellPlayback[1].FirstVOBUStartSector.ToUInt32(), 100u);
  EXPECT_EQ(P.FCellPlayback[1].LastVOBUEndSector.ToUInt32(), 199u);
  ASSERT_EQ(P.FCellPosition.size(), 2u);
  EXPECT_EQ(P.FCellPosition[1].CellID, 2);

  struct Lookup {
    int64_t Sector;
    int32_t Cell;
  };
  // Cells are numbered from 1 and both ends of a cell's range belong to it: sector 99 is still in
  // cell 1 and sector 100 is in cell 2. A sector in no cell gives 0.
  for (const Lookup& L : {Lookup{0, 1}, Lookup{99, 1}, Lookup{100, 2}, Lookup{199, 2}, Lookup{200, 0}, Lookup{-1, 0}})
    EXPECT_EQ(P.FindCellNumForSector(L.Sector), L.Cell) << L.Sector;
  struct Program {
    int32_t Cell;
    int32_t Program;
  };
  // The answer is the last program whose first cell is not above the given cell. With the map 1 4
  // 9, cell 5 is in program 2 and cell 3 in program 1. Cell 200 still gives 3 although the chain
  // has two cells; cell 0 comes before all programs and gives 0.
  for (const Program& G : {Program{5, 2}, Program{9, 3}, Program{1, 1}, Program{0, 0}, Program{3, 1}, Program{200, 3}})
    EXPECT_EQ(P.FindProgramNumberForCellNum(G.Cell), G.Program) << G.Cell;
}

TEST(KVDVDPGC, TextListsTheHeaderAndEveryTable) {
  const TkvDVD_PGC P = ReadChain(ChainBytes());
  const std::vector<String> L = Lines(P.ToString());
  ASSERT_EQ(L.size(), 1u + 8 + 32 + 16 + 1 + 7 + 1 + 3 + 3);
  EXPECT_EQ(L[0],
            u"NumberOfPrograms: 3; NumberOfCells: 2; PlaybackTime: 01:02:03.05 25fps; ProhibiedOps: 00000023 TimePlay "
            u"ChapterPlay TimeSearch ChapterSearch; NextPGCNumber: 2; PrevPGCNumber: 0; GoUpPGCNumber: 7; "
            u"PlaybackMode: mShuffle "
            u"ProgramCount: 4; StillTime: 5");
  EXPECT_EQ(L[1], u"AudioStreamCtrl[0] Stream or Substream number 2");
  EXPECT_EQ(L[2], u"AudioStreamCtrl[1] Stream not available");
  EXPECT_EQ(L[10], u"SubpictureCtrl[1] Stream numbers: 4x3: 1, Wide: 2, Letterbox: 3, PanScan: 4");
  EXPECT_EQ(L[41], u"ColorTable[0] Y:235 Cr:128 Cb:128");
  EXPECT_EQ(L[56], u"ColorTable[15] Y:0 Cr:0 Cb:0");
  const std::vector<String> Tail(L.begin() + 57, L.end());
  const std::vector<String> Expected{
      u"Offset_Commands: 236; Offset_ProgramMap: 268; Offset_CellPlayback: 271; Offset_CellPosition: 319",
      u"Command table: LastByte: 31",
      u"Pre Commands: ",
      u"71 00 00 0F 00 01 00 00  Set mov",
      u"30 01 00 00 00 00 00 00  Exit",
      u"Post Commands: ",
      u"20 04 00 00 00 00 00 03  LinkPGCN",
      u"Cell Commands: none",
      u"Program map: 1 4 9",
      u"Cell playback table:",
      u"1: CellType: cFirstOfAngle; BlockType: bNormal; Flags: SeamlessMultiplex VOBUStillMode Restricted "
      u"SeamlessMultiplex; ApplicationCellType: 3; CellStillTime: 10; CellCommandNumber: 1; 00:00:10.00 25fps; "
      u"FirstVOBUStartSector: 0; FirstILVUEndSector: 9; LastVOBUStartSector: 90; LastVOBUEndSector: 99",
      u"2: CellType: cNormal; BlockType: bNormal; Flags: none; ApplicationCellType: 0; CellStillTime: 0; "
      u"CellCommandNumber: 0; 00:00:10.00 25fps; FirstVOBUStartSector: 100; FirstILVUEndSector: 109; "
      u"LastVOBUStartSector: 190; LastVOBUEndSector: 199",
      u"Cell position table:",
      u"1: VOBID: 1; CellID: 1",
      u"2: VOBID: 1; CellID: 2",
  };
  EXPECT_EQ(Tail, Expected);
}

TEST(KVDVDPGC, ChainWithoutTablesReadsOnlyItsHeader) {
  Bytes B(236, 0);
  // The header claims 4 programs and 9 cells while all four offsets stay zero. A zero offset means
  // no table, whatever the counts say.
  B[2] = 4;
  B[3] = 9;
  const TkvDVD_PGC P = ReadChain(B);
  EXPECT_FALSE(P.HasCommandTable() || P.HasProgramMap() || P.HasCellPlayback() || P.HasCellPosition());
  EXPECT_TRUE(P.FProgramMap.empty() && P.FCellPlayback.empty() && P.FCellPosition.empty());
  EXPECT_EQ(P.FindCellNumForSector(0), 0);
  EXPECT_EQ(P.FindProgramNumberForCellNum(1), 0);
  const std::vector<String> L = Lines(P.ToString());
  const std::vector<String> Tail(L.end() - 4, L.end());
  EXPECT_EQ(Tail, (std::vector<String>{u"Command table:  none", u"Program map: none", u"Cell playback table: none",
                                       u"Cell position table: none"}));

  // Read into a chain that had tables: the command table is emptied, the others are kept
  // but no longer count.
  TkvDVD_PGC Q = ReadChain(ChainBytes());
  Bytes Wrapped{0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  Wrapped.insert(Wrapped.end(), B.begin(), B.end());
  TBytesStream S(Wrapped);
  S.SetPosition(5);
  Q.InitFromStream(S);
  EXPECT_TRUE(Q.FCommandTable.FPreCommands.empty() && Q.FCommandTable.FPostCommands.empty());
  // The old vectors survive, so lookups and text have to go by the offsets in the new header.
  // Sector 100 was in cell 2 before and must now give 0.
  EXPECT_EQ(Q.FProgramMap.size(), 3u);
  EXPECT_EQ(Q.FCellPlayback.size(), 2u);
  EXPECT_EQ(Q.FindCellNumForSector(100), 0);
  EXPECT_EQ(Q.FindProgramNumberForCellNum(9), 0);
  EXPECT_EQ(Lines(Q.ToString()), L);
}

TEST(KVDVDPGC, EveryCutOfAChainIsAnEndOfStreamAndLeavesTheRecord) {
  const Bytes Full = ChainBytes();
  // The tables touch, so each length below 327 lacks at least one byte that the reader needs.
  for (size_t Len = 0; Len < Full.size(); ++Len) {
    const Bytes Cut(Full.begin(), Full.begin() + Len);
    // Starting from a filled chain shows that a failed read does not empty what the record held.
    TkvDVD_PGC P = ReadChain(Full);
    Bytes B{0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    B.insert(B.end(), Cut.begin(), Cut.end());
    TBytesStream S(B);
    S.SetPosition(5);
    EXPECT_EQ(ReadError([&] { P.InitFromStream(S); }), kEndOfStream) << "length " << Len;
    EXPECT_EQ(P.FProgramMap.size(), 3u);
    EXPECT_EQ(P.FCommandTable.FPreCommands.size(), 2u);
  }
}

TEST(KVDVDPGCCommandTable, CountsMustMatchTheLastByte) {
  struct Case {
    uint16_t Pre, Post, Cell, LastByte;
    const char16_t* Error;  // nullptr: read
  };
  // The last byte must equal 8 + 8 * commands - 1: 7 for none, 15 for one, 31 for three. 0x2000
  // commands need 65543, which 16 bits cannot hold, so the header is refused. 0x1FFF commands need
  // exactly 0xFFFF; the header agrees and the read fails later for lack of data.
  const Case Cases[] = {{0, 0, 0, 7, nullptr},
                        {2, 1, 0, 31, nullptr},
                        {2, 1, 0, 30, u"Invalid header"},
                        {2, 1, 0, 32, u"Invalid header"},
                        {0, 0, 0, 0, u"Invalid header"},
                        {0, 0, 1, 15, nullptr},
                        // 0x2000 commands say 64 KiB, far past the stream
                        {0x2000, 0, 0, 0xFFFF, u"Invalid header"},
                        {0x1FFF, 0, 0, 0xFFFF, u"Enexpected end of stream"}};
  for (const Case& C : Cases) {
    Bytes B(8, 0);
    Put16(B, 0, C.Pre);
    Put16(B, 2, C.Post);
    Put16(B, 4, C.Cell);
    Put16(B, 6, C.LastByte);
    const size_t Commands = size_t(C.Pre) + C.Post + C.Cell;
    // The huge counts get a header without commands, which makes the last case run out of stream.
    if (Commands < 100)
      for (size_t I = 0; I < Commands; ++I) Append(B, {0x30, 0x01, 0, 0, 0, 0, 0, uint8_t(I)});
    TBytesStream S(B);
    TkvDVD_PGC_CommandTable T;
    const String Error = ReadError([&] { T.InitFromStream(S); });
    EXPECT_EQ(Error, C.Error ? String(C.Error) : String(u"(read)")) << C.Pre << " " << C.Post << " " << C.LastByte;
    if (!C.Error) {
      EXPECT_EQ(T.FPreCommands.size() + T.FPostCommands.size() + T.FCellCommands.size(), Commands);
      if (C.Cell == 1) {
        EXPECT_EQ(T.ToString(),
                  u"LastByte: 15\r\nPre Commands: none\r\nPost Commands: none\r\n"
                  u"Cell Commands: \r\n30 01 00 00 00 00 00 00  Exit");
      }
    }
  }
}

TEST(KVDVDPGCCommandTable, EveryCutIsAnEndOfStream) {
  const Bytes Full = CommandTableBytes();
  for (size_t Len = 0; Len < Full.size(); ++Len) {
    TBytesStream S(Bytes(Full.begin(), Full.begin() + Len));
    TkvDVD_PGC_CommandTable T;
    EXPECT_EQ(ReadError([&] { T.InitFromStream(S); }), kEndOfStream) << "length " << Len;
    // Even at length 31, where both pre-commands are complete and the post-command lacks one byte,
    // the table must stay empty.
    EXPECT_TRUE(T.FPreCommands.empty());
  }
}

// Flipped bytes and cuts anywhere in a chain: the reader either reads it or raises one of
// its two messages, and never reads outside the stream (the sanitizer build checks that).
TEST(KVDVDPGC, DamagedChainsRaiseOnlyTheReadersMessages) {
  const Bytes Full = ChainBytes();
  // A fixed seed makes each run produce the same damage, so a failure can be repeated.
  std::mt19937 Rng(20261228);
  int Errors = 0;
  for (int Round = 0; Round < 4000; ++Round) {
    Bytes B = Full;
    const int Flips = 1 + int(Rng() % 6);
    for (int F = 0; F < Flips; ++F) {
      // Most damage goes to the counts and offsets, where it changes what is read.
      const size_t At = Rng() % 3 == 0 ? (Rng() % 2 ? 2 + Rng() % 2 : 228 + Rng() % 8) : Rng() % B.size();
      // About one flip in three is aimed at the counts in bytes 2 and 3 or the offsets in bytes
      // 228 to 235. The rest fall anywhere in the chain.
      B[At] ^= uint8_t(1u << (Rng() % 8));
    }
    // A third of the rounds also cut the chain to a random length, from empty up to uncut.
    if (Rng() % 3 == 0) B.resize(Rng() % (B.size() + 1));
    // An exactly sized heap block, so that a read past the end is caught.
    auto Block = std::make_unique<uint8_t[]>(B.size());
    std::copy(B.begin(), B.end(), Block.get());
    TMemoryStream S;
    S.SetPointer(Block.get(), int64_t(B.size()));
    TkvDVD_PGC P;
    try {
      P.InitFromStream(S);
      (void)P.ToString();
      (void)P.FindCellNumForSector(int64_t(Rng() % 300));
      (void)P.FindProgramNumberForCellNum(int32_t(Rng() % 300));
      // After a successful read the cell vector must match the header's count, even when that
      // count was damaged.
      EXPECT_EQ(P.FCellPlayback.size(), P.HasCellPlayback() ? P.FPGCHeader.NumberOfCells : 0u);
    } catch (const Exception& E) {
      ++Errors;
      EXPECT_TRUE(E.Message() == kEndOfStream || E.Message() == kInvalidHeader) << UTF16ToUTF8(E.Message());
    }
  }
  // Guards against damage that no longer reaches the error paths, which would let the loop pass
  // without testing them.
  EXPECT_GT(Errors, 100);
}

}  // namespace
