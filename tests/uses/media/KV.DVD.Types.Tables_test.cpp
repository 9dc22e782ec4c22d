/*
 * Builds small DVD information tables byte by byte, reads them through the table classes and
 * checks the decoded fields, lookups, text dumps and refusals. The builder functions lay out a
 * well-formed table and derive its offsets and last-byte fields from its size; a test then uses it
 * as it is or damages one field. Most reads go through ReadError, which turns the outcome into a
 * string, so that accepted and refused input can stand in the same case lists. The last test calls
 * the readers directly, because it needs to hold the read budget and look at how much of it was
 * spent.
 */
#include "KV.DVD.Types.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "System.Classes.h"
#include "TestExceptions.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Tests compare the whole message, so these two texts tell apart a read that ran out of bytes and
// a table whose own numbers were refused.
const String kEndOfStream = u"Unexpected end of stream";
const String kInvalidHeader = u"Invalid header";

// Writes high byte first and grows the buffer with zeros when needed, but never shrinks it. Fields
// may therefore be written in any order, and skipped bytes read as 0.
void Put16(Bytes& B, size_t At, uint16_t V) {
  if (B.size() < At + 2) B.resize(At + 2);
  B[At] = uint8_t(V >> 8);
  B[At + 1] = uint8_t(V);
}

void Put32(Bytes& B, size_t At, uint32_t V) {
  if (B.size() < At + 4) B.resize(At + 4);
  for (int I = 0; I < 4; ++I) B[At + I] = uint8_t(V >> (24 - 8 * I));
}

// The message a reader raises over B (placed 3 bytes into the stream, as a table sits in
// its file), or "(read)" when it reads.
template <typename TTable>
String ReadError(const Bytes& B, TTable& Table) {
  // Offsets inside a table count from the table's first byte, not from the start of the stream.
  // With the table at position 3, a reader that mixed up the two would land 3 bytes off and fail
  // the tests; at position 0 both would agree.
  Bytes File{0xEE, 0xEE, 0xEE};
  File.insert(File.end(), B.begin(), B.end());
  TBytesStream S(File);
  S.SetPosition(3);
  try {
    // The table is the caller's object, so a test can inspect what was stored after a good read,
    // or what was left after a failed one.
    Table.InitFromStream(S);
  } catch (const Exception& E) {
    return E.Message();
  }
  return u"(read)";
}

// B is a copy, so the caller's bytes stay whole. Count must not exceed the size, or the unsigned
// subtraction wraps to a huge length.
Bytes Cut(Bytes B, size_t Count) {
  B.resize(B.size() - Count);
  return B;
}

// A title search table of Count titles whose last byte is LastTableByte.
Bytes TitleSearch(uint16_t Count, uint32_t LastTableByte) {
  // Layout: an 8-byte header, then 12 bytes for each title. Three titles take 8 + 36 = 44 bytes,
  // so the matching last byte is 43. The caller passes that value separately in order to state a
  // wrong one.
  Bytes B;
  Put16(B, 0, Count);
  Put32(B, 4, LastTableByte);
  for (uint16_t I = 0; I < Count; ++I) {
    const size_t At = 8 + 12 * I;
    // The row's last field goes first: it grows the buffer to the end of the row, which the plain
    // indexing below relies on.
    Put32(B, At + 8, 1000 + I);
    B[At] = 0x3C;  // sequential, with links in buttons, pre/post commands and cells
    B[At + 1] = 1;
    Put16(B, At + 2, uint16_t(I + 2));
    // Two titles go to each title set: rows 0, 1, 2 become set 1 number 1, set 1 number 2 and set
    // 2 number 1.
    B[At + 6] = uint8_t(1 + I / 2);
    B[At + 7] = uint8_t(1 + I % 2);
  }
  return B;
}

// A chapter search table of Units title units with two chapters each.
Bytes ChapterSearch(uint16_t Units) {
  Bytes B;
  Put16(B, 0, Units);
  // The lists follow the 8-byte header and one 4-byte offset per unit. For 3 units they start at
  // 20, 28 and 36, each with two 4-byte entries, and the table ends at byte 43.
  const uint32_t ListsAt = 8 + 4 * Units;
  for (uint16_t U = 0; U < Units; ++U) {
    Put32(B, 8 + 4 * U, ListsAt + 8 * U);
    // Both chapters of unit U name chain U + 1, as programs 1 and 2, so a chain and program pair
    // leads back to a single chapter.
    Put16(B, ListsAt + 8 * U, uint16_t(U + 1));
    Put16(B, ListsAt + 8 * U + 2, 1);
    Put16(B, ListsAt + 8 * U + 4, uint16_t(U + 1));
    Put16(B, ListsAt + 8 * U + 6, 2);
  }
  Put32(B, 4, uint32_t(B.size() - 1));
  return B;
}

TEST(KVDVDTables, SizeChecksAtTheirLimits) {
  struct Case {
    const char* Name;
    std::function<String()> Read;
    String Expected;
  };
  // The buffer stays at 44 bytes, room for three 12-byte cells, and only the stated last byte
  // varies. 7 means no cells and 43 means three; 44 is one byte too many, and 55 would be a whole
  // fourth cell that the file does not hold.
  auto CellTable = [](uint32_t LastByte) {
    Bytes B;
    Put16(B, 0, 1);
    Put32(B, 4, LastByte);
    B.resize(8 + 12 * 3, 0);
    return B;
  };
  // Same idea with a 4-byte header and three 4-byte sectors, 16 bytes in all. A last byte of 3
  // covers just the header and gives an empty map; 2 and 0 would end inside the header itself.
  auto VOBUMap = [](uint32_t LastByte) {
    Bytes B;
    Put32(B, 0, LastByte);
    B.resize(4 + 4 * 3, 0);
    return B;
  };
  // The table and bytes are captured by value, so each case owns its input. The inner lambda must
  // be mutable because ReadError takes the table by non-const reference.
  auto Read = [](auto Table, Bytes B) { return [Table, B]() mutable { return ReadError(B, Table); }; };
  // The cut title table has a count and last byte that agree, so it gets past the header check and
  // fails only when its rows run out of bytes. The cell table and VOBU map that reach past the
  // file are refused as headers instead. The table of 100 title units is consistent in itself, so
  // it is the count that is refused.
  const Case Cases[] = {
      {"3 titles end at byte 43", Read(TkvDVD_VMG_TT_SRPT{}, TitleSearch(3, 43)), u"(read)"},
      {"3 titles ending at 44", Read(TkvDVD_VMG_TT_SRPT{}, TitleSearch(3, 44)), kInvalidHeader},
      {"3 titles cut short", Read(TkvDVD_VMG_TT_SRPT{}, Cut(TitleSearch(3, 43), 1)), kEndOfStream},
      {"99 title units", Read(TkvDVD_VTS_PTT_SRPT{}, ChapterSearch(99)), u"(read)"},
      {"100 title units", Read(TkvDVD_VTS_PTT_SRPT{}, ChapterSearch(100)), kInvalidHeader},
      {"cell table ending at 7", Read(TkvDVD_C_ADT{}, CellTable(7)), u"(read)"},
      {"cell table of 3 cells", Read(TkvDVD_C_ADT{}, CellTable(8 + 12 * 3 - 1)), u"(read)"},
      {"cell table one byte over", Read(TkvDVD_C_ADT{}, CellTable(8 + 12 * 3)), kInvalidHeader},
      {"cell table past the file", Read(TkvDVD_C_ADT{}, CellTable(8 + 12 * 4 - 1)), kInvalidHeader},
      {"VOBU map ending at 3", Read(TkvDVD_VOBU_ADMAP{}, VOBUMap(3)), u"(read)"},
      {"VOBU map ending at 2", Read(TkvDVD_VOBU_ADMAP{}, VOBUMap(2)), kInvalidHeader},
      {"VOBU map ending at 0", Read(TkvDVD_VOBU_ADMAP{}, VOBUMap(0)), kInvalidHeader},
      {"VOBU map of 3 sectors", Read(TkvDVD_VOBU_ADMAP{}, VOBUMap(15)), u"(read)"},
      {"VOBU map past the file", Read(TkvDVD_VOBU_ADMAP{}, VOBUMap(19)), kInvalidHeader},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.Read(), C.Expected) << C.Name;

  TkvDVD_C_ADT Cells;
  ASSERT_EQ(ReadError(CellTable(8 + 12 * 3 - 1), Cells), u"(read)");
  // CellTable states one VOB, yet three cells are expected: the cell count follows from the last
  // byte, (43 + 1 - 8) / 12 = 3, not from the VOB count.
  EXPECT_EQ(Cells.FCellCount, 3);
  TkvDVD_VTS_PTT_SRPT Chapters;
  ASSERT_EQ(ReadError(ChapterSearch(99), Chapters), u"(read)");
  EXPECT_EQ(Chapters.TitleUnitCount(), 99);
  EXPECT_EQ(Chapters.TitleUnitPTTs(98).size(), 2u);
}

TEST(KVDVDTables, SearchTablesFindTitlesChaptersAndPrograms) {
  TkvDVD_VMG_TT_SRPT Titles;
  ASSERT_EQ(ReadError(TitleSearch(3, 43), Titles), u"(read)");
  // Titles 1, 2 in set 1 (numbers 1, 2), title 3 in set 2 (number 1).
  EXPECT_EQ(Titles.FindTitleNumber(1, 2), 2);
  // The result is the 1-based place in the disc's title list: row 2 holds set 2 number 1, hence
  // title 3. A pair that matches no row gives 0.
  EXPECT_EQ(Titles.FindTitleNumber(2, 1), 3);
  EXPECT_EQ(Titles.FindTitleNumber(2, 2), 0);
  // The index accessors are 0-based while the stored numbers start at 1, so set 2 gives 1 and
  // number 1 gives 0.
  EXPECT_EQ(Titles.FTitles[2].TitleSetIndex(), 1);
  EXPECT_EQ(Titles.FTitles[2].TitleUnitIndex(), 0);
  EXPECT_EQ(Titles.FTitles[2].StartSectorOfDisc.ToInt64(), 1002);

  TkvDVD_VTS_PTT_SRPT Chapters;
  ASSERT_EQ(ReadError(ChapterSearch(3), Chapters), u"(read)");
  // Start values that no lookup returns show that both outputs are written, including the zeros of
  // a failed lookup.
  int32_t Unit = -5, Chapter = -5;
  EXPECT_TRUE(Chapters.GetChapterAndTitleUnitNumbers(2, 2, Unit, Chapter));
  EXPECT_EQ(Unit, 2);
  EXPECT_EQ(Chapter, 2);
  // Chain 2 has programs 1 and 2 only. Swapped arguments would be found here, since chain 3 does
  // have a program 2.
  EXPECT_FALSE(Chapters.GetChapterAndTitleUnitNumbers(2, 3, Unit, Chapter));
  EXPECT_EQ(Unit, 0);
  EXPECT_EQ(Chapter, 0);

  // Indexes from the disc: out of range gives -1 and empty lists.
  struct Index {
    int32_t Title, Chapter, PGC, Program;
  };
  // Columns are title and chapter index in, chain and program index out, all 0-based. Title 2,
  // chapter 1 is stored as chain 3, program 2 and comes back as 2 and 1. The other rows step just
  // outside either index.
  const Index Indexes[] = {{2, 1, 2, 1},    {0, 0, 0, 0},   {3, 0, -1, -1},
                           {-1, 0, -1, -1}, {0, 2, -1, -1}, {0, -1, -1, -1}};
  for (const Index& I : Indexes) {
    int32_t PGC = 99, Program = 99;
    Chapters.GetChapterProgramInfo(I.Title, I.Chapter, PGC, Program);
    EXPECT_EQ(PGC, I.PGC) << I.Title << "/" << I.Chapter;
    EXPECT_EQ(Program, I.Program) << I.Title << "/" << I.Chapter;
  }
  EXPECT_TRUE(Chapters.TitleUnitPTTs(3).empty());
  EXPECT_TRUE(Chapters.TitleUnitPTTs(-1).empty());
}

TEST(KVDVDTables, ChapterListsMustFitTheirTable) {
  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
  };
  // The undamaged table has 44 bytes with lists at 20, 28 and 36. A last byte of 47 keeps the
  // final list a multiple of 4 long, so only the file size rules it out. 11 ends the table after
  // the first of three offsets. Moving the second offset to 30 makes the first list 10 bytes long,
  // and moving it to 4 puts it before the first list.
  const Case Cases[] = {
      {"last byte past the file", [](Bytes& B) { Put32(B, 4, uint32_t(B.size() + 3)); }},
      {"offsets do not fit", [](Bytes& B) { Put32(B, 4, 11); }},
      {"list length not a multiple of 4", [](Bytes& B) { Put32(B, 12, 8 + 4 * 3 + 8 + 2); }},
      {"offsets going back", [](Bytes& B) { Put32(B, 12, 4); }},
  };
  for (const Case& C : Cases) {
    Bytes B = ChapterSearch(3);
    C.Damage(B);
    TkvDVD_VTS_PTT_SRPT T;
    EXPECT_EQ(ReadError(B, T), kInvalidHeader) << C.Name;
  }
}

TEST(KVDVDTables, VOBUStartOfASector) {
  Bytes B;
  Put32(B, 0, 15);
  Put32(B, 4, 100);
  Put32(B, 8, 200);
  Put32(B, 12, 300);
  TkvDVD_VOBU_ADMAP Map;
  ASSERT_EQ(ReadError(B, Map), u"(read)");
  EXPECT_EQ(Map.Count(), 3);
  struct Case {
    int64_t Sector;
    bool Next;
    bool Found;
    int64_t Vobu;
  };
  // Without Next the result is the start at or before the sector: 150 gives 100, and 200 gives
  // itself. With Next it is the first start after it, so 200 gives 300. Sectors before the first
  // start are not found, and neither is 300, the last start, in either mode.
  const Case Cases[] = {{150, false, true, 100}, {150, true, true, 200},  {200, false, true, 200},
                        {200, true, true, 300},  {100, false, true, 100}, {299, true, true, 300},
                        {50, false, false, -1},  {300, false, false, -1}, {300, true, false, -1},
                        {-1, false, false, -1}};
  for (const Case& C : Cases) {
    // The odd start value proves that a failed search sets the output to -1 rather than leaving it
    // alone.
    int64_t Vobu = 12345;
    EXPECT_EQ(Map.FindVOBUStart(C.Sector, C.Next, Vobu), C.Found) << C.Sector << " " << C.Next;
    EXPECT_EQ(Vobu, C.Vobu) << C.Sector << " " << C.Next;
  }
}

// A menu table of one language unit holding Chains header-only chains.
Bytes MenuTable(uint16_t Chains) {
  // Bytes 0 to 7 are the table header, 8 to 15 the language unit's entry and 16 to 23 the unit's
  // own header.
  Bytes B(24, 0);
  Put16(B, 0, 1);
  B[8] = 'e', B[9] = 'n', B[10] = 0, B[11] = 0x88;  // title and chapter menus
  Put32(B, 12, 16);
  Put16(B, 16, Chains);
  // Chain offsets count from the unit, not the table. With two chains they are 24 and 260, which
  // are table bytes 40 and 276.
  const uint32_t ChainsAt = 8 + 8 * Chains;
  for (uint16_t I = 0; I < Chains; ++I) {
    // Makes room for the row first, as the single-byte writes below do not grow the buffer.
    B.resize(16 + 8 + 8 * (I + 1), 0);
    B[16 + 8 + 8 * I] = uint8_t(I == 0 ? 0x83 : 0x87);
    B[16 + 8 + 8 * I + 2] = 1;
    B[16 + 8 + 8 * I + 3] = 2;
    Put32(B, 16 + 8 + 8 * I + 4, ChainsAt + 236 * I);
  }
  B.resize(16 + ChainsAt + 236 * Chains, 0);
  // The unit's last byte is relative to the unit and the table's to the table: for two chains, 512
  // bytes in all, they are 495 and 511.
  Put32(B, 20, uint32_t(B.size() - 16 - 1));
  Put32(B, 4, uint32_t(B.size() - 1));
  return B;
}

TEST(KVDVDTables, MenuChainsByLanguageUnit) {
  TkvDVD_VxxM_PGCI_UT Menus;
  ASSERT_EQ(ReadError(MenuTable(2), Menus), u"(read)");
  ASSERT_EQ(Menus.FLUs.size(), 1u);
  const auto& Unit = Menus.FLUs[0];
  // StreamPos is a position in the stream: the 3 leading bytes plus the unit's offset of 16.
  EXPECT_EQ(Unit.StreamPos, 3 + 16);
  ASSERT_EQ(Unit.PGCs.size(), 2u);
  EXPECT_EQ(Unit.LURows[0].PGCType.MenuType(), TkvDVD_PGCType::tRoot);
  EXPECT_EQ(Unit.LURows[1].PGCType.MenuType(), TkvDVD_PGCType::tChapter);
  EXPECT_EQ(Menus.FLUEntries[0].LanguageCodeString(), u"en");
  EXPECT_TRUE(Menus.FLUEntries[0].MenuExistence.Menus() ==
              (TSet<TkvDVD_MenuExistenceFlag::TMenu>{TkvDVD_MenuExistenceFlag::mTitleOrRoot,
                                                     TkvDVD_MenuExistenceFlag::mChapter}));

  // A unit without chains is accepted and has no rows.
  TkvDVD_VxxM_PGCI_UT Empty;
  ASSERT_EQ(ReadError(MenuTable(0), Empty), u"(read)");
  ASSERT_EQ(Empty.FLUs.size(), 1u);
  EXPECT_TRUE(Empty.FLUs[0].LURows.empty());
  EXPECT_TRUE(Empty.FLUs[0].PGCs.empty());

  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
  };
  // The table is 512 bytes long, so an offset of 512 is the first one outside it. 200 rows would
  // need 1608 bytes in a unit of 496. Byte 28 holds the chain offset of the first row.
  const Case Cases[] = {
      {"unit past the table", [](Bytes& B) { Put32(B, 12, uint32_t(B.size())); }},
      {"rows past the table", [](Bytes& B) { Put16(B, 16, 200); }},
      {"chain past the table", [](Bytes& B) { Put32(B, 28, uint32_t(B.size())); }},
  };
  for (const Case& C : Cases) {
    Bytes B = MenuTable(2);
    C.Damage(B);
    TkvDVD_VxxM_PGCI_UT T;
    EXPECT_EQ(ReadError(B, T), kInvalidHeader) << C.Name;
  }
}

std::vector<String> Lines(const String& S) {
  std::vector<String> Result;
  size_t From = 0;
  // Each step skips both characters of the break. The rest is added after the loop, so an empty
  // text gives one empty line and a closing break gives an empty last line.
  for (size_t At; (At = S.find(u"\r\n", From)) != String::npos; From = At + 2)
    Result.push_back(S.substr(From, At - From));
  Result.push_back(S.substr(From));
  return Result;
}

TEST(KVDVDTables, ChainTableDumpsListPointersAndChains) {
  // One language unit of two chains.
  TkvDVD_VxxM_PGCI_UT Menus;
  ASSERT_EQ(ReadError(MenuTable(2), Menus), u"(read)");
  const auto MenuLines = Lines(Menus.ToString());
  const String Chain = Menus.FLUs[0].PGCs[0].ToString();
  // The language extension byte is 0 and is printed as a character, so the expected text needs a
  // real zero character. It is added separately because a string built from a plain literal would
  // end there.
  const std::vector<String> Head = {
      u"Header: NumberOfLanguageUnits: 1 LastTableByte: 511;",
      String(u"LUEntries[0]: LanguageCode+Ext: en") + char16_t(0) +
          u" MenuExistence:  mChapter mTitleOrRoot; "
          u"LUStartByte: 16;",
      u"",
      u"*** LUs[0]: ***",
      u"StreamPos: 19; LUHeader: NumberOfPGCs: 2 LastByteOfLU: 495;",
      u"",
      u"-- PGC 0 --",
      u"LURows[0]: PGCType: tRoot (entry PGC) VMGParentalMask: 1 VTSParentalMask: 2 PGCUnitStartByte: 24",
      u"PGCs[0]: " + Lines(Chain)[0],
  };
  ASSERT_GE(MenuLines.size(), Head.size());
  for (size_t I = 0; I < Head.size(); ++I) EXPECT_EQ(MenuLines[I], Head[I]) << I;
  EXPECT_NE(Menus.ToString().find(u"\r\n\r\n-- PGC 1 --\r\nLURows[1]: PGCType: tChapter (entry PGC)"), String::npos);

  // Two title chains behind their search pointers.
  Bytes B(24, 0);
  // An 8-byte header and two 8-byte pointers put the chains at 24 and 260, and the table ends at
  // byte 495. The top bit of a pointer's first byte marks an entry chain and the low bits hold the
  // title: 0x81 is entry, title 1, and 0x02 is title 2 without the mark.
  Put16(B, 0, 2);
  B[8] = 0x81;
  Put32(B, 12, 24);
  B[16] = 0x02;
  Put32(B, 20, 24 + 236);
  B.resize(24 + 2 * 236, 0);
  Put32(B, 4, uint32_t(B.size() - 1));
  TkvDVD_VTS_PGCI_UT Titles;
  ASSERT_EQ(ReadError(B, Titles), u"(read)");
  const auto TitleLines = Lines(Titles.ToString());
  ASSERT_GE(TitleLines.size(), 3u);
  EXPECT_EQ(TitleLines[0], u"NumberOfPGCs: 2 LastByte: 495;");
  EXPECT_EQ(TitleLines[1], u"* PGC 0: EntryMaskAndTitleNum: 81 (IsEntryPGC: TRUE, TitleNumber: 1); OffsetToPGC: 24");
  EXPECT_EQ(TitleLines[2], Lines(Titles.FPGCs[0].ToString())[0]);
  EXPECT_NE(Titles.ToString().find(u"\r\n* PGC 1: EntryMaskAndTitleNum: 02 (IsEntryPGC: FALSE, TitleNumber: 2); "
                                   u"OffsetToPGC: 260\r\n"),
            String::npos);
  // Pointers that do not fit the table.
  Put32(B, 4, 14);
  // Byte 14 lies inside the first pointer, while two pointers reach to byte 23. The read goes into
  // a table that is already filled, to show that a refusal keeps the old chains.
  EXPECT_EQ(ReadError(B, Titles), kInvalidHeader);
  EXPECT_EQ(Titles.FPGCs.size(), 2u);  // unchanged
}

// An attribute table of two entries: the first 776 bytes long, the second 8.
Bytes AttributeTable() {
  // Entries start at 16 and 792, counted from the table, but each entry's last byte counts from
  // the entry: 775 and 7. The whole table ends at byte 799.
  Bytes B;
  Put16(B, 0, 2);
  Put32(B, 8, 16);
  Put32(B, 12, 16 + 776);
  Put32(B, 16, 775);
  B.resize(16 + 776, 0);
  // The menu copy starts 8 bytes into the entry and the title copy 256 bytes after that.
  B[16 + 8] = 0x4C;  // menu video: MPEG-2 16:9
  B[16 + 8 + 3] = 1;
  B[16 + 8 + 256] = 0x50;  // title video: MPEG-2 PAL
  Put32(B, 16 + 776, 7);
  B.resize(16 + 776 + 8, 0);
  Put32(B, 4, uint32_t(B.size() - 1));
  return B;
}

TEST(KVDVDTables, AttributeEntriesOf776BytesHoldTheirCopies) {
  TkvDVD_VMG_VTS_ATRT Table;
  ASSERT_EQ(ReadError(AttributeTable(), Table), u"(read)");
  ASSERT_EQ(Table.FVTS_ATRT.size(), 2u);
  const auto& Valid = Table.FVTS_ATRT[0];
  EXPECT_TRUE(Valid.FValidCopies);
  EXPECT_EQ(Valid.FVTSM_VOBS_Copy.VideoAttributes.Aspect(), TkvDVD_VideoAttributes::a169);
  EXPECT_EQ(Valid.FVTSM_VOBS_Copy.AudioCount, 1);
  EXPECT_EQ(Valid.FVTS_VOBS_Copy.VideoAttributes.Standard(), TkvDVD_VideoAttributes::sPAL);
  const auto& Short = Table.FVTS_ATRT[1];
  EXPECT_FALSE(Short.FValidCopies);
  // The copies of a short entry stay zeroed instead of picking up the bytes that follow it.
  EXPECT_EQ(Short.FVTS_VOBS_Copy.VideoAttributes.FAttributes[0], 0);
  EXPECT_EQ(Short.ToString(), u"LastByte: 7; VTS*VOBS COPIES INVALID SIZE!");
  const String Text = Table.ToString();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(Text.rfind(u"NumberOfVideoTitleSets: 2; LastTableByte: 799\r\n>> VTS_ATRT 0 Offset: 16; LastByte: 775\r\n"
                       u"* VTSM_VOBS_Copy: ",
                       0),
            0u);
  EXPECT_NE(Text.find(u"\r\n* VTS_VOBS_Copy: "), String::npos);
  EXPECT_NE(Text.find(u"\r\n>> VTS_ATRT 1 Offset: 792; LastByte: 7; VTS*VOBS COPIES INVALID SIZE!"), String::npos);

  // An entry that would end past the table.
  Bytes B = AttributeTable();
  // The first entry covers bytes 16 to 791, so a table ending at 790 is one byte too short for it.
  Put32(B, 4, 16 + 776 - 2);
  TkvDVD_VMG_VTS_ATRT Bad;
  EXPECT_EQ(ReadError(B, Bad), kInvalidHeader);
}

// A time map table of two maps whose entries are 10, 20, ... sectors on.
Bytes TimeMapTable() {
  Bytes B;
  Put16(B, 0, 2);
  Put32(B, 8, 16);
  // The first map has a 4-byte header and three 4-byte entries, which puts the second at 32. Its
  // single entry ends the table at byte 39.
  Put32(B, 12, 16 + 4 + 4 * 3);
  B.resize(16, 0);
  B.insert(B.end(), {2, 0, 0, 3, 0, 0, 0, 10, 0x80, 0, 0, 20, 0, 0, 0, 30});
  B.insert(B.end(), {1, 0, 0, 1, 0x80, 0, 1, 0});
  Put32(B, 4, uint32_t(B.size() - 1));
  return B;
}

TEST(KVDVDTables, TimeMapsAndTheirCheckedAccessors) {
  TkvDVD_VTS_TMAPTI Maps;
  ASSERT_EQ(ReadError(TimeMapTable(), Maps), u"(read)");
  EXPECT_EQ(Maps.NumberOfTimeMaps(), 2);
  const TkvDVD_VTS_TMAP First = Maps.GetTMAP(0);
  EXPECT_EQ(First.FHeader.TimeUnit, 2);
  EXPECT_EQ(First.GetOffset(1).SectorOffset(), 20);
  // The top bit of an entry is a flag and not part of the sector: 0x80000014 is sector 20 with the
  // flag set.
  EXPECT_TRUE(First.GetOffset(1).NextIsDifferentCell());
  EXPECT_EQ(Maps.GetTMAPPtr(1)->GetOffset(0).SectorOffset(), 256);
  // Out of range: an empty map, nil, an empty entry.
  EXPECT_EQ(Maps.GetTMAPPtr(2), nullptr);
  EXPECT_EQ(Maps.GetTMAPPtr(-1), nullptr);
  EXPECT_EQ(Maps.GetTMAP(2).NumberOfEntries(), 0);
  EXPECT_EQ(First.GetOffset(3).SectorOffset(), 0);
  EXPECT_EQ(First.GetOffset(-1).SectorOffset(), 0);
  // The dump of the three-entry map lists entries 0 and 2 and leaves out 1; the one-entry map
  // lists its entry once.
  EXPECT_EQ(Maps.ToString(),
            u"NumberOfTimeMaps: 2, LastByteOfTable: 39\r\n"
            u"* VTS_TMAP[0]: TimeUnit: 2, NumberOfEntries: 3\r\n"
            u"- Offset[0]: SectorOffset: 10; NextIsDifferentCell: FALSE\r\n"
            u"- Offset[2]: SectorOffset: 30; NextIsDifferentCell: FALSE\r\n"
            u"* VTS_TMAP[1]: TimeUnit: 1, NumberOfEntries: 1\r\n"
            u"- Offset[0]: SectorOffset: 256; NextIsDifferentCell: TRUE");

  struct Case {
    const char* Name;
    std::function<void(Bytes&)> Damage;
  };
  // The table has 40 bytes, so a last byte of 40 is the first one outside. Eleven offsets would
  // need 52 bytes. Byte 35 is the low half of the second map's entry count, and two entries would
  // end that map at 44.
  const Case Cases[] = {
      {"last byte just past the file", [](Bytes& B) { Put32(B, 4, uint32_t(B.size())); }},
      {"offsets do not fit", [](Bytes& B) { Put16(B, 0, 11); }},
      {"entries past the file", [](Bytes& B) { B[16 + 16 + 3] = 2; }},
  };
  for (const Case& C : Cases) {
    Bytes B = TimeMapTable();
    C.Damage(B);
    TkvDVD_VTS_TMAPTI T;
    EXPECT_EQ(ReadError(B, T), kInvalidHeader) << C.Name;
  }
}

TEST(KVDVDTables, CellAddressesAndTheirCheckedAccessor) {
  Bytes B(32, 0);
  Put16(B, 0, 2);
  Put32(B, 4, 8 + 24 - 1);
  Put16(B, 8, 1);
  B[10] = 1;
  Put32(B, 12, 0);
  Put32(B, 16, 99);
  Put16(B, 20, 2);
  B[22] = 1;
  Put32(B, 24, 100);
  // Above 2147483647, the signed 32-bit limit, so the sector must be kept and printed as unsigned.
  Put32(B, 28, 4000000000u);
  TkvDVD_C_ADT Cells;
  ASSERT_EQ(ReadError(B, Cells), u"(read)");
  EXPECT_EQ(Cells.GetCell(1).EndSectorInVOB.ToInt64(), 4000000000);
  // An index outside the table gives a zeroed cell rather than an exception.
  EXPECT_EQ(Cells.GetCell(2).VOBID.ToInt32(), 0);
  EXPECT_EQ(Cells.GetCell(-1).StartSectorInVOB.ToInt64(), 0);
  EXPECT_EQ(Cells.ToString(),
            u"NumberOfVOBs: 2; LastByteOfTable: 31; CellCount: 2\r\n"
            u"Cells[0] VOB 1, Cell 1, Start 0, End 99\r\n"
            u"Cells[1] VOB 2, Cell 1, Start 100, End 4000000000");
}

TEST(KVDVDTables, TextsOfTheSmallRecords) {
  TkvDVD_VMG_TT_SRPT Titles;
  ASSERT_EQ(ReadError(TitleSearch(1, 19), Titles), u"(read)");
  TkvDVD_VTS_PTT_SRPT Chapters;
  ASSERT_EQ(ReadError(ChapterSearch(1), Chapters), u"(read)");
  TkvDVD_PGCI_PGC_Info Info{0x85, 0, {0, 0}, TkvBigEndian32::Create(0, 0, 1, 0)};
  TkvDVD_LU_Entry Entry{{'d', 'e'}, 'x', {0x00}, TkvBigEndian32::Create(0, 0, 0, 16)};
  TkvDVD_LU_Row Row{{0x80}, 0, {3, 4}, TkvBigEndian32::Create(0, 0, 0, 24)};
  // Title types 0x3C and 0x38 differ in one bit, 0x04; without it no call places are listed,
  // although their own bits are still set. Chain type 0x03 prints as tNoMenu because the entry bit
  // is missing, whereas 0x83 in the menu table reads as tRoot.
  const struct {
    String Text, Expected;
  } Cases[] = {
      {Titles.ToString(),
       u"Header: NumberOfTitles: 1; LastTableByte: 19.\r\n* Title 0: TitleType: Sequential: True; JumpLinkCall: "
       u"cButton cPrePost cCell; UOPs:;\r\n NumberOfAngles: 1 NumberOfChapters: 2 VMGParentalMask: 0 VTSParentalMask: "
       u"0 "
       u"VTSNumberContaining: 1 NumberInVTS: 1 StartSectorOfDisc: 1000"},
      {TkvDVD_TitleType{0x4F}.ToString(),
       u"Sequential: False; JumpLinkCall: cButton; UOPs: uPTTPlayOrSearch "
       u"uTimePlayOrSearch;"},
      {TkvDVD_TitleType{0x38}.ToString(), u"Sequential: True; JumpLinkCall:; UOPs:;"},
      {Info.ToString(), u"EntryMaskAndTitleNum: 85 (IsEntryPGC: TRUE, TitleNumber: 5); OffsetToPGC: 256"},
      {Entry.ToString(), u"LanguageCode+Ext: dex MenuExistence: none; LUStartByte: 16;"},
      {TkvDVD_MenuExistenceFlag{0xF8}.ToString(), u" mChapter mAngle mAudio mSubPicture mTitleOrRoot"},
      {Row.ToString(), u"PGCType: tNoMenu (entry PGC) VMGParentalMask: 3 VTSParentalMask: 4 PGCUnitStartByte: 24"},
      {TkvDVD_PGCType{0x03}.ToString(), u"tNoMenu"},
      {TkvDVD_PGCType{0x82}.ToString(), u"tTitleMenu (entry PGC)"},
      {Chapters.ToString(),
       u"TitleUnitCount: 1; LastTableByte: 19\r\n-TitleUnitPTTs[0]\r\n\r\n [0] PGCNumber: 1, "
       u"ProgramNumber: 1\r\n [1] PGCNumber: 1, ProgramNumber: 2"},
  };
  for (const auto& C : Cases) EXPECT_EQ(C.Text, C.Expected);
}

// A title chain table whose Pointers search pointers all name one chain of 255 programs,
// 255 cells and 8191 commands (about 72 KB).
Bytes SharedChainTable(uint16_t Pointers) {
  Bytes Chain(236, 0);
  Chain[2] = 255;
  Chain[3] = 255;
  // Offsets count from the chain: the program map is at 236, playback at 491, positions at 6611
  // and commands at 7631. All fit the 16-bit header fields.
  const uint16_t ProgramMap = 236, CellPlayback = ProgramMap + 255, CellPosition = CellPlayback + 255 * 24,
                 Commands = CellPosition + 255 * 4;
  Put16(Chain, 228, Commands);
  Put16(Chain, 230, ProgramMap);
  Put16(Chain, 232, CellPlayback);
  Put16(Chain, 234, CellPosition);
  // Programs start at cells 1 to 255, so each one names a cell that exists.
  for (int P = 0; P < 255; ++P) Chain.push_back(uint8_t(P + 1));
  Chain.resize(Commands, 0);
  Put16(Chain, Commands, 8191);
  // 8 * 8191 + 7 = 65535, the largest value the 16-bit last-byte field holds, so no more commands
  // would fit.
  Put16(Chain, Commands + 6, 8 * 8191 + 7);
  Chain.resize(Commands + 8 + 8 * 8191, 0);

  Bytes B;
  Put16(B, 0, Pointers);
  const uint32_t ChainAt = 8 + 8 * Pointers;
  for (uint16_t I = 0; I < Pointers; ++I) Put32(B, 8 + 8 * I + 4, ChainAt);
  B.resize(ChainAt, 0);
  B.insert(B.end(), Chain.begin(), Chain.end());
  Put32(B, 4, uint32_t(B.size() - 1));
  return B;
}

// A time map table of 65535 maps, all naming one map of 65535 entries.
Bytes SharedTimeMapTable() {
  Bytes B;
  Put16(B, 0, 65535);
  const uint32_t MapAt = 8 + 4 * 65535;
  for (uint32_t I = 0; I < 65535; ++I) Put32(B, 8 + 4 * I, MapAt);
  // The offsets written above end exactly at MapAt, so appending puts the map header where they
  // all point.
  B.insert(B.end(), {1, 0, 0xFF, 0xFF});
  B.resize(MapAt + 4 + 4 * 65535, 0);
  Put32(B, 4, uint32_t(B.size() - 1));
  return B;
}

TEST(KVDVDTables, PointersNamingOneRecordStopAtTheReadBudget) {
  constexpr int64_t k16MB = int64_t(16) << 20;
  // The limit grows with the stream but does not start at zero: an empty stream still gets 16 MB,
  // and one of 16 MB gets 64 MB.
  EXPECT_EQ(TkvDVD_ReadBudget::LimitFor(0), k16MB);
  EXPECT_EQ(TkvDVD_ReadBudget::LimitFor(k16MB), 4 * k16MB);

  // 8000 pointers to one 72 KB chain in a 136 KB file would take 0.6 GB.
  {
    const Bytes B = SharedChainTable(8000);
    ASSERT_LT(B.size(), 140000u);
    TBytesStream S(B);
    TkvDVD_ReadBudget Budget(S.Size());
    TkvDVD_VTS_PGCI_UT Table;
    EXPECT_EQ(lmrtest::MessageOf<Exception>([&] { Table.InitFromStream(S, Budget); }), kInvalidHeader);
    EXPECT_LE(Budget.Used(), k16MB);
    // Reading stops within one chain of the limit, and the chain that would pass it is not counted
    // as used.
    EXPECT_GT(Budget.Used(), k16MB - 100000);
    EXPECT_TRUE(Table.FPGCs.empty());
    // The reader without a budget of its caller's makes one for its stream.
    S.SetPosition(0);
    EXPECT_EQ(lmrtest::MessageOf<Exception>([&] { Table.InitFromStream(S); }), kInvalidHeader);
  }
  // 65535 time maps sharing one map of 65535 entries would take 17 GB.
  {
    const Bytes B = SharedTimeMapTable();
    TBytesStream S(B);
    TkvDVD_ReadBudget Budget(S.Size());
    TkvDVD_VTS_TMAPTI Table;
    EXPECT_EQ(lmrtest::MessageOf<Exception>([&] { Table.InitFromStream(S, Budget); }), kInvalidHeader);
    EXPECT_LE(Budget.Used(), k16MB);
  }
  // The readers of one file share the budget: two tables that each fit do not fit together.
  {
    // A chain takes 73167 bytes, so 150 of them come to about 11 MB. One table fits in 16 MB and
    // two do not.
    const Bytes B = SharedChainTable(150);
    TBytesStream S(B);
    TkvDVD_ReadBudget Budget(S.Size());
    TkvDVD_VTS_PGCI_UT First, Second;
    First.InitFromStream(S, Budget);
    EXPECT_EQ(First.FPGCs.size(), 150u);
    EXPECT_EQ(First.FPGCs[149].FCommandTable.FPreCommands.size(), 8191u);
    S.SetPosition(0);
    EXPECT_EQ(lmrtest::MessageOf<Exception>([&] { Second.InitFromStream(S, Budget); }), kInvalidHeader);
    S.SetPosition(0);
    // The same table reads with a fresh budget, so the refusal above came from what the first
    // table had spent.
    TkvDVD_ReadBudget Fresh(S.Size());
    Second.InitFromStream(S, Fresh);
    EXPECT_EQ(Second.FPGCs.size(), 150u);
  }
}

}  // namespace
