/*
 * Exercises TkvDataSetParadox on Paradox tables that the tests make themselves, then checks
 * opening, moving between records, field values, memos and refusals. WritePxTable produces
 * well-formed tables through pxlib, so the reader is measured against another implementation;
 * TRawTable lays out the bytes by hand, so headers, block counts and record data can claim things
 * the file does not hold. The fixture supplies a temporary directory and turns raw bytes into a
 * file name the data set can take. Fuzzed copies of a pxlib table close the run.
 */
#include "KV.DataSetParadox.h"

#include <gtest/gtest.h>
// pxlib's header declares its C functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "System.Classes.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

// ---------------------------------------------------------------------------
// Tables written by pxlib
// ---------------------------------------------------------------------------

struct TPxField {
  const char* Name;
  int Type;
  int Len;
};

// One cell for WritePxTable. The field type decides which member is read: D for numbers, currency
// and time stamps, S for text, memos and blobs, and L for the rest.
struct TPxValue {
  bool Null = false;
  long L = 0;
  double D = 0;
  std::string S;
};

TPxValue PxL(long V) {
  TPxValue R;
  R.L = V;
  return R;
}
TPxValue PxD(double V) {
  TPxValue R;
  R.D = V;
  return R;
}
TPxValue PxS(std::string V) {
  TPxValue R;
  R.S = std::move(V);
  return R;
}
TPxValue PxNull() {
  TPxValue R;
  R.Null = true;
  return R;
}

// The copy includes the closing NUL and comes from the document's own allocator. It is handed to
// pxlib inside the field array, and nothing here frees it.
char* PxDup(pxdoc_t* Doc, const std::string& S) {
  char* R = static_cast<char*>(Doc->malloc(Doc, S.size() + 1, "name"));
  std::memcpy(R, S.c_str(), S.size() + 1);
  return R;
}

// Writes a table (and its ".MB" file when MBPath is given) through pxlib.
void WritePxTable(const std::string& Path, const std::vector<TPxField>& Fields,
                  const std::vector<std::vector<TPxValue>>& Rows, const std::string& MBPath = {}) {
  pxdoc_t* Doc = PX_new();
  // ASSERT macros need a function that returns void, and a failure ends just this helper: the
  // calling test goes on.
  ASSERT_NE(Doc, nullptr);
  const int N = static_cast<int>(Fields.size());
  auto* F = static_cast<pxfield_t*>(Doc->malloc(Doc, sizeof(pxfield_t) * Fields.size(), "fields"));
  for (int i = 0; i < N; ++i) {
    F[i].px_fname = PxDup(Doc, Fields[i].Name);
    F[i].px_ftype = static_cast<char>(Fields[i].Type);
    F[i].px_flen = Fields[i].Len;
    F[i].px_fdc = 0;
  }
  ASSERT_GE(PX_create_file(Doc, F, N, Path.c_str(), pxfFileTypNonIndexDB), 0);
  if (!MBPath.empty()) {
    ASSERT_GE(PX_set_blob_file(Doc, MBPath.c_str()), 0);
  }
  for (const auto& Row : Rows) {
    std::vector<pxval_t> Vals(Fields.size());
    std::vector<pxval_t*> Ptrs(Fields.size());
    // The pxlib values hold bare pointers into Keep and Vals, so both are sized up front and live
    // until the record has been inserted; growing either would move the data.
    std::vector<std::string> Keep(Fields.size());
    for (int i = 0; i < N; ++i) {
      pxval_t& V = Vals[i];
      std::memset(&V, 0, sizeof(V));
      V.type = Fields[i].Type;
      V.isnull = Row[i].Null ? 1 : 0;
      // The value is a union. The integer goes in first, and the double or the string then
      // overwrites it for the types that need one.
      V.value.lval = Row[i].L;
      if (Fields[i].Type == pxfNumber || Fields[i].Type == pxfTimestamp || Fields[i].Type == pxfCurrency)
        V.value.dval = Row[i].D;
      if (Fields[i].Type == pxfAlpha || Fields[i].Type == pxfMemoBLOb || Fields[i].Type == pxfBLOb) {
        Keep[i] = Row[i].S;
        V.value.str.val = Keep[i].data();
        V.value.str.len = static_cast<int>(Keep[i].size());
        if (Keep[i].empty()) V.isnull = 1;
      }
      Ptrs[i] = &V;
    }
    ASSERT_GE(PX_insert_record(Doc, Ptrs.data()), 0);
  }
  PX_close(Doc);
  PX_delete(Doc);
}

// ---------------------------------------------------------------------------
// Tables written byte by byte
// ---------------------------------------------------------------------------

void Put16(std::string& B, size_t At, int V) {
  // Low byte first; a negative value is kept as its two's complement, so -2 becomes FE FF.
  B[At] = static_cast<char>(V & 0xFF);
  B[At + 1] = static_cast<char>((V >> 8) & 0xFF);
}
void Put32(std::string& B, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + i] = static_cast<char>((V >> (8 * i)) & 0xFF);
}

// A table with the extended header, its fields and its blocks of records, each record given
// as its bytes; every value can be spoilt before Bytes.
struct TRawTable {
  int RecordSize = 2;
  int HeaderSize = 0x800;
  int FileType = 2;
  int MaxTableSize = 1;
  int64_t NumRecords = -1;  // -1: the records written
  int FileBlocks = -1;      // -1: the blocks written
  int NumFields = -1;       // -1: the fields given
  int FileVersion = 12;
  uint32_t Encryption2 = 0;
  std::vector<std::pair<uint8_t, uint8_t>> Desc = {{0x03, 2}};
  std::vector<std::string> Names = {"Value"};
  std::vector<std::vector<std::string>> Blocks;
  // Stored in the block head as the offset of the last record from the first, so three two-byte
  // records give 4 and an empty block gives -2.
  std::vector<int> AddDataSize;  // per block, when given

  std::string Bytes() const {
    const int nf = NumFields >= 0 ? NumFields : static_cast<int>(Desc.size());
    std::string B(static_cast<size_t>(HeaderSize), '\0');
    Put16(B, 0x00, RecordSize);
    Put16(B, 0x02, HeaderSize);
    B[0x04] = static_cast<char>(FileType);
    B[0x05] = static_cast<char>(MaxTableSize);
    int64_t Records = 0;
    for (const auto& Blk : Blocks) Records += static_cast<int64_t>(Blk.size());
    Put32(B, 0x06, static_cast<uint32_t>(NumRecords >= 0 ? NumRecords : Records));
    Put16(B, 0x0C, FileBlocks >= 0 ? FileBlocks : static_cast<int>(Blocks.size()));
    Put16(B, 0x21, nf);
    B[0x39] = static_cast<char>(FileVersion);
    Put32(B, 0x5C, Encryption2);
    for (size_t i = 0; i < Desc.size() && 0x78 + 2 * i + 1 < B.size(); ++i) {
      B[0x78 + 2 * i] = static_cast<char>(Desc[i].first);
      B[0x78 + 2 * i + 1] = static_cast<char>(Desc[i].second);
    }
    // Names start after a gap that grows by six bytes a field: 391 for one field. A claimed 300
    // fields moves the start to 2185, beyond the default 2048-byte header, and the loop then
    // writes no name at all.
    size_t At = 385 + 6 * static_cast<size_t>(std::max(nf, 0));
    for (const std::string& N : Names) {
      if (At + N.size() + 1 > B.size()) break;
      std::memcpy(&B[At], N.data(), N.size());
      At += N.size() + 1;
    }
    const size_t BlockSize = static_cast<size_t>(MaxTableSize) * 1024;
    for (size_t b = 0; b < Blocks.size(); ++b) {
      std::string Blk(BlockSize, '\0');
      const int Count = static_cast<int>(Blocks[b].size());
      Put16(Blk, 4, b < AddDataSize.size() ? AddDataSize[b] : (Count - 1) * RecordSize);
      // Records follow the six-byte block head, which leaves 1018 bytes in a 1024-byte block. They
      // advance by RecordSize whatever their own length, and the copy is cut at the block's end.
      size_t p = 6;
      for (const std::string& R : Blocks[b]) {
        if (p >= BlockSize) break;
        std::memcpy(&Blk[p], R.data(), std::min(R.size(), BlockSize - p));
        p += static_cast<size_t>(RecordSize);
      }
      B += Blk;
    }
    return B;
  }
};

// Encodes a short the way the table stores it: sign bit flipped, high byte first. 1 becomes 80 01
// and -5 becomes 7F FB, so the stored bytes sort in numeric order; 00 00 reads as null.
std::string Short(int16_t V) {
  const uint16_t U = static_cast<uint16_t>(V) ^ 0x8000;
  return std::string{static_cast<char>(U >> 8), static_cast<char>(U & 0xFF)};
}

class ParadoxTable : public ::testing::Test {
 protected:
  void SetUp() override { Dir = lmrtest::MakeTempDir("paradox") + "/"; }
  String Write(const std::string& Name, const std::string& Bytes) {
    lmrtest::WriteFileBytes(Dir + Name, Bytes);
    return UTF8ToUTF16(Dir + Name);
  }
  std::string Dir;
};

// Every value of every record, read the way the import reads them: nothing may crash.
void ReadEverything(TkvDataSetParadox& T) {
  // Also run on tables that were refused, so First and Eof have to cope with a closed table.
  for (T.First(); !T.Eof(); T.Next())
    for (int32_t i = 0; i < T.FieldCount(); ++i) {
      TkvField* F = T.GetField(i);
      (void)F->AsString();
      if (F->FieldType() == dtBlob) (void)F->GetBlobStream();
    }
}

TEST_F(ParadoxTable, ReadsBackWhatPxlibWrote) {
  const std::string DB = Dir + "Songs.DB";
  const std::string MB = Dir + "Songs.MB";
  const TDateTime When = EncodeDate(2020, 1, 2) + EncodeTime(3, 4, 5, 0);
  // TDateTime counts days from 30 December 1899 and the stored stamp counts milliseconds from the
  // year 1, with 693594 days between the two scales. 2 January 2020 is day 43832, so the stamp's
  // day is 737426.
  const double WhenMS = (std::trunc(When) + 693594.0) * 86400000.0 + (3 * 3600 + 4 * 60 + 5) * 1000.0;
  // At 244 bytes this cannot fit in the 20-byte field, so its text has to come through the memo
  // file.
  const std::string LongMemo = std::string(240, 'w') + " end";
  WritePxTable(DB,
               {{"Title", pxfAlpha, 40},
                {"Song Number", pxfShort, 2},
                {"RecID", pxfLong, 4},
                {"Amount", pxfNumber, 8},
                {"Override Enabled", pxfLogical, 1},
                {"Stamp", pxfTimestamp, 8},
                {"Words", pxfMemoBLOb, 20}},
               {{PxS("Amazing Grace"), PxL(5), PxL(100000), PxD(2.5), PxL(1), PxD(WhenMS), PxS("short")},
                {PxS("\xCF\xF1\xE0\xEB\xEE\xEC"), PxL(-5), PxL(-70000), PxD(-0.125), PxL(0), PxNull(), PxS(LongMemo)},
                {PxNull(), PxNull(), PxNull(), PxNull(), PxNull(), PxNull(), PxNull()}},
               MB);
  TkvDataSetParadox T(UTF8ToUTF16(DB));
  T.SetAnsiCodePage(1251);
  ASSERT_TRUE(T.OpenTable());
  EXPECT_TRUE(T.Active());
  ASSERT_EQ(T.RecordCount(), 3);
  ASSERT_EQ(T.FieldCount(), 7);
  const TkvFieldType Types[] = {dtStr, dtInt, dtInt64, dtNumeric, dtBoolean, dtDateTime, dtBlob};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(T.GetField(i)->FieldType(), Types[i]) << i;
  EXPECT_NE(dynamic_cast<TkvParadoxField*>(T.FieldByName(u"song number")), nullptr);

  ASSERT_TRUE(T.First());
  EXPECT_EQ(T.FieldByName(u"Title")->AsString(), u"Amazing Grace");
  EXPECT_EQ(T.FieldByName(u"Song Number")->AsInteger(), 5);
  EXPECT_EQ(T.FieldByName(u"RecID")->AsInt64(), 100000);
  EXPECT_DOUBLE_EQ(T.FieldByName(u"Amount")->AsDouble(), 2.5);
  EXPECT_TRUE(T.FieldByName(u"Override Enabled")->AsBoolean());
  EXPECT_NEAR(T.FieldByName(u"Stamp")->AsDateTime(), When, 1.0 / 86400000.0);
  EXPECT_EQ(T.FieldByName(u"Words")->AsString(), u"short");

  ASSERT_TRUE(T.Next());
  EXPECT_EQ(T.FieldByName(u"Title")->AsString(), u"\u041F\u0441\u0430\u043B\u043E\u043C");
  EXPECT_EQ(T.FieldByName(u"Song Number")->AsInteger(), -5);
  EXPECT_EQ(T.FieldByName(u"RecID")->AsInt64(), -70000);
  EXPECT_DOUBLE_EQ(T.FieldByName(u"Amount")->AsDouble(), -0.125);
  EXPECT_FALSE(T.FieldByName(u"Override Enabled")->AsBoolean());
  EXPECT_TRUE(T.FieldByName(u"Stamp")->IsNull());
  EXPECT_EQ(T.FieldByName(u"Words")->AsString(), UTF8ToUTF16(LongMemo));  // from the ".MB" file

  ASSERT_TRUE(T.Next());
  for (int32_t i = 0; i < 7; ++i) EXPECT_TRUE(T.GetField(i)->IsNull()) << i;
  EXPECT_FALSE(T.Next());
  EXPECT_TRUE(T.FieldByName(u"Title")->IsNull());  // after the last record

  // Read-only, and denying writers while open.
  T.First();
  EXPECT_FALSE(T.FieldByName(u"RecID")->SetData(nullptr));
  // The second opener denies nothing itself, so the refusal comes from the share mode the data set
  // opened the file with.
  EXPECT_THROW(TFileStream(UTF8ToUTF16(DB), fmOpenReadWrite | fmShareDenyNone), EFOpenError);

  T.CloseTable();
  EXPECT_FALSE(T.Active());
  EXPECT_EQ(T.RecordCount(), 0);
  EXPECT_EQ(T.FieldCount(), 0);
  // Reopening after a close uses the table name still held; assigning another name closes the
  // table, and the new name has no file to open.
  T.SetActive(true);
  EXPECT_EQ(T.RecordCount(), 3);
  T.SetTableName(UTF8ToUTF16(Dir + "Other.DB"));
  EXPECT_FALSE(T.Active());
  EXPECT_FALSE(T.OpenTable());
}

TEST_F(ParadoxTable, RichTextFieldsAreRewritten) {
  const std::string DB = Dir + "Rich.DB";
  // Both sizes are 24, so the conversion drops them along with the centring word; the blank before
  // \par is what followed the second size.
  const std::string Words = "{\\rtf1\\qc\\fs24 Gr\\'fc\\'df\\fs24 \\par}";
  WritePxTable(DB, {{"Title", pxfAlpha, 40}, {"Words", pxfMemoBLOb, 11}},
               {{PxS("caf\\'e9"), PxS(Words)}, {PxS("plain \xE9"), PxS("caf\xE9")}}, Dir + "Rich.MB");
  TkvDataSetParadox T(UTF8ToUTF16(DB));
  T.SetAnsiCodePage(1252);
  ASSERT_TRUE(T.OpenTable());
  auto* Title = dynamic_cast<TkvParadoxField*>(T.FieldByName(u"Title"));
  auto* W = dynamic_cast<TkvParadoxField*>(T.FieldByName(u"Words"));
  ASSERT_TRUE(Title && W);
  Title->SetRichTextFormat(true);
  W->SetRichTextFormat(true);
  T.First();
  EXPECT_EQ(Title->AsString(), u"caf\\u233?");
  EXPECT_EQ(W->AsString(), u"{\\rtf1 Gr\\u252?\\u223? \\par}");
  EXPECT_EQ(W->GetBlobStream()->Position(), 0);
  T.Next();
  // The flag can change while the table is open and affects the next read. With it off, byte E9
  // arrives as the character itself, decoded from code page 1252.
  Title->SetRichTextFormat(false);
  W->SetRichTextFormat(false);
  EXPECT_EQ(Title->AsString(), u"plain \u00E9");
  EXPECT_EQ(W->AsString(), u"caf\u00E9");  // a memo converted from the code page
}

TEST_F(ParadoxTable, NumbersAndLogicalsDecodeFromTheirBytes) {
  TRawTable R;
  R.RecordSize = 3;
  R.Desc = {{0x03, 2}, {0x09, 1}};
  R.Names = {"Short", "Logical"};
  // Lengths are given because the third record is made of NUL bytes. The short 80 05 is 5 and 7F
  // FB is -5; the logical 81 is true and 80 is false; zero bytes mean null.
  R.Blocks = {{std::string("\x80\x05\x81", 3), std::string("\x7F\xFB\x80", 3), std::string("\x00\x00\x00", 3)}};
  TkvDataSetParadox T(Write("N.DB", R.Bytes()));
  ASSERT_TRUE(T.OpenTable());
  ASSERT_EQ(T.RecordCount(), 3);
  const struct {
    int32_t Short;
    bool Logical;
    bool Null;
  } Want[] = {{5, true, false}, {-5, false, false}, {0, false, true}};
  T.First();
  for (const auto& W : Want) {
    EXPECT_EQ(T.FieldByName(u"Short")->AsInteger(), W.Short);
    EXPECT_EQ(T.FieldByName(u"Logical")->AsBoolean(), W.Logical);
    EXPECT_EQ(T.FieldByName(u"Short")->IsNull(), W.Null);
    T.Next();
  }
}

TEST_F(ParadoxTable, RecordsAreFoundThroughTheBlockTotals) {
  TRawTable R;
  R.Blocks = {{Short(1), Short(2), Short(3)}, {}, {Short(4), Short(5), Short(6), Short(7), Short(8)}};
  // Divided by the record size and raised by one, these give 3, 0 and 5 records, with running
  // totals of 3, 3 and 8. Record 4 therefore has to skip the empty block and land at the start of
  // the third.
  R.AddDataSize = {2 * 2, -2, 4 * 2};
  TkvDataSetParadox T(Write("B.DB", R.Bytes()));
  ASSERT_TRUE(T.OpenTable());
  ASSERT_EQ(T.RecordCount(), 8);
  TkvField* V = T.FieldByName(u"Value");
  T.SetRecNo(4);  // the first record of the third block
  EXPECT_EQ(V->AsInteger(), 4);
  T.SetRecNo(2);  // back into the first block
  EXPECT_EQ(V->AsInteger(), 2);
  int32_t Expect = 1;
  for (T.First(); !T.Eof(); T.Next()) EXPECT_EQ(V->AsInteger(), Expect++);
  EXPECT_EQ(Expect, 9);
}

TEST_F(ParadoxTable, UnsupportedTablesAreRefusedAndLeftAlone) {
  TRawTable Big;
  Big.MaxTableSize = 8;
  Big.Blocks = {{Short(1)}};
  TkvDataSetParadox T1(Write("Big.DB", Big.Bytes()));
  EXPECT_FALSE(T1.OpenTable());
  EXPECT_FALSE(T1.Active());

  TRawTable Old;
  Old.FileVersion = 3;
  Old.Blocks = {{Short(1)}};
  const std::string Bytes = Old.Bytes();
  const String Name = Write("Old.DB", Bytes);
  TkvDataSetParadox T2(Name);
  EXPECT_FALSE(T2.OpenTable());
  EXPECT_NE(T2.LastError().find(Name), String::npos) << UTF16ToUTF8(T2.LastError());
  EXPECT_EQ(lmrtest::ReadFileBytes(Dir + "Old.DB"), Bytes);
  EXPECT_EQ(T2.RecordCount(), 0);

  TkvDataSetParadox T3(u"");
  EXPECT_FALSE(T3.OpenTable());
  TkvDataSetParadox T4(UTF8ToUTF16(Dir + "Missing.DB"));
  EXPECT_FALSE(T4.OpenTable());
}

// A memo in each of its forms: in the record, alone in a block of the ".MB" file, and shared
// in a block with others; and spoilt forms that read as empty.
TEST_F(ParadoxTable, MemoFormsByteByByte) {
  const std::string Alone = std::string(300, 'a');
  const std::string Shared = "shared value!";
  std::string MB(0x3000, '\0');
  // A type 2 block holds one value: its length stands at offset 3 and its data begins at offset 9.
  MB[0x1000] = 2;
  Put32(MB, 0x1003, static_cast<uint32_t>(Alone.size()));
  std::memcpy(&MB[0x1009], Alone.data(), Alone.size());
  MB[0x2000] = 3;
  const int Index = 2;
  // A type 3 block holds a table of five-byte entries from offset 12. Entry 2 sits at 0x2016 and
  // sends the reader to 16 units of 16 bytes, which is 0x2100.
  const size_t Entry = 0x2000 + 12 + 5 * Index;
  MB[Entry] = 0x10;                                           // data at 16 × 16 bytes
  // The 13 bytes take 13 / 16 + 1 = 1 unit, and the remainder 13 gives the exact length.
  MB[Entry + 1] = static_cast<char>(Shared.size() / 16 + 1);  // units
  MB[Entry + 4] = static_cast<char>(Shared.size() % 16);      // remainder
  std::memcpy(&MB[0x2000 + 16 * 0x10], Shared.data(), Shared.size());

  // The low byte of Offset picks the entry in a shared block, with 0xFF for a block of one value,
  // and the higher bits give where the block starts: 0x2002 is entry 2 of the block at 0x2000. An
  // Offset of 0 keeps the value in the four lead bytes.
  const auto Memo = [](const std::string& Lead, uint32_t Offset, uint32_t Length) {
    std::string R(14, '\0');
    std::memcpy(&R[0], Lead.data(), std::min<size_t>(Lead.size(), 4));
    Put32(R, 4, Offset);
    Put32(R, 8, Length);
    return R;
  };
  TRawTable R;
  R.RecordSize = 14;
  R.Desc = {{0x0C, 14}};
  R.Names = {"Words"};
  R.Blocks = {{
      Memo("abcd", 0, 3),                                                  // in the record: "abc"
      Memo("abcd", 0, 99),                                                 // in the record, at most its 4 bytes
      Memo("aaaa", 0x1000 | 0xFF, static_cast<uint32_t>(Alone.size())),    // a block of its own
      Memo("shar", 0x2000 | Index, static_cast<uint32_t>(Shared.size())),  // a shared block
      Memo("aaaa", 0x1000 | 0xFF, 299),                                    // length does not match
      Memo("shar", 0x1000 | Index, static_cast<uint32_t>(Shared.size())),  // block of the wrong kind
      Memo("xxxx", 0x7FFF00 | 0xFF, 10),                                   // past the end of the file
      Memo("xxxx", 0x2F00 | 0xFF, 0xFFFFFFF0u),                            // length past the end
  }};
  R.RecordSize = 14;
  Write("Memo.DB", R.Bytes());
  lmrtest::WriteFileBytes(Dir + "memo.mb", MB);  // found whatever its letter case
  TkvDataSetParadox T(UTF8ToUTF16(Dir + "Memo.DB"));
  ASSERT_TRUE(T.OpenTable());
  // The spoilt forms read as empty and do not fall back to the lead bytes in the record.
  const std::string Want[] = {"abc", "abcd", Alone, Shared, "", "", "", ""};
  int i = 0;
  for (T.First(); !T.Eof(); T.Next(), ++i)
    EXPECT_EQ(T.FieldByName(u"Words")->AsUTF8String(), Want[i]) << "record " << i + 1;
  EXPECT_EQ(i, 8);
  T.CloseTable();

  // Without the memo file only the values in the record are read.
  ASSERT_EQ(std::remove((Dir + "memo.mb").c_str()), 0);
  ASSERT_TRUE(T.OpenTable());
  T.SetRecNo(3);
  EXPECT_EQ(T.FieldByName(u"Words")->AsUTF8String(), "");
  T.SetRecNo(1);
  EXPECT_EQ(T.FieldByName(u"Words")->AsUTF8String(), "abc");
}

// Headers and blocks that claim what the file does not hold: each table is refused, or reads
// within what is there.
TEST_F(ParadoxTable, CorruptTablesAreRefusedOrReadEmpty) {
  const auto Base = [] {
    TRawTable R;
    R.Blocks = {{Short(1), Short(2)}};
    return R;
  };
  struct TCorruption {
    const char* Name;
    std::function<void(TRawTable&)> Spoil;
    bool Opens;
    int32_t Records;
  };
  // A block has 1018 bytes for records, so a record size of 1020 cannot fit. The negative field
  // count is passed as 0xFFFF, since -1 would tell TRawTable to use its own count.
  const TCorruption Cases[] = {
      {"recordSize 0", [](TRawTable& R) { R.RecordSize = 0; }, false, 0},
      {"recordSize beyond the block", [](TRawTable& R) { R.RecordSize = 1020; }, false, 0},
      {"numFields 0", [](TRawTable& R) { R.NumFields = 0; }, false, 0},
      {"numFields 300", [](TRawTable& R) { R.NumFields = 300; }, false, 0},
      {"numFields negative", [](TRawTable& R) { R.NumFields = 0xFFFF; }, false, 0},
      {"fields past the record",
       [](TRawTable& R) {
         R.Desc = {{0x03, 2}, {0x01, 40}};
         R.Names = {"A", "B"};
       },
       false, 0},
      {"two fields of one name",
       [](TRawTable& R) {
         // Two one-byte fields fill the two-byte record exactly, so the names, equal apart from
         // case, are the sole reason to refuse.
         R.Desc = {{0x09, 1}, {0x09, 1}};
         R.Names = {"A", "a"};
       },
       false, 0},
      {"names past the end of the file",
       [](TRawTable& R) {
         // The file ends at byte 400 and the names would start at 391, which leaves nine zero
         // bytes and no name.
         R.HeaderSize = 400;
         R.Blocks.clear();
         R.Names = {};
       },
       false, 0},
      {"encrypted", [](TRawTable& R) { R.Encryption2 = 0x1234; }, false, 0},
      {"addDataSize huge",
       [](TRawTable& R) {
         // 0x7FFF claims 32767 / 2 + 1 = 16384 records, but the block has room for 1018 / 2 = 509,
         // and that limit wins over the header's 100000 as well.
         R.AddDataSize = {0x7FFF};
         R.NumRecords = 100000;
       },
       true, 509},
      {"addDataSize negative", [](TRawTable& R) { R.AddDataSize = {-32768}; }, true, 0},
      {"numRecords 2^31", [](TRawTable& R) { R.NumRecords = int64_t(1) << 31; }, true, 0},
      {"numRecords 2^31 - 1", [](TRawTable& R) { R.NumRecords = 0x7FFFFFFF; }, true, 2},
      {"a block past the end",
       [](TRawTable& R) {
         R.FileBlocks = 40;
         R.NumRecords = 40000;
       },
       true, 2},
      {"header size past the end",
       [](TRawTable& R) {
         R.HeaderSize = 0xFFFF;
         R.Blocks.clear();
         R.FileBlocks = 3;
       },
       true, 0},
  };
  for (const TCorruption& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRawTable R = Base();
    C.Spoil(R);
    std::string Bytes = R.Bytes();
    // Cut to 0x900 bytes, the file ends far short of the claimed header size but still holds the
    // field descriptors and the name. The row is picked by its Name, so the two strings must stay
    // equal.
    if (std::string(C.Name) == "header size past the end") Bytes.resize(0x900);
    TkvDataSetParadox T(Write("C.DB", Bytes));
    EXPECT_EQ(T.OpenTable(), C.Opens);
    EXPECT_EQ(T.RecordCount(), C.Records);
    ReadEverything(T);
  }
}

TEST_F(ParadoxTable, TimeStampsOutsideTheDatesReadEmpty) {
  // Paradox's floating-point form: most significant byte first, the sign bit set for a
  // positive number, every bit inverted for a negative one.
  const auto Stamp = [](double MS) {
    uint64_t U;
    std::memcpy(&U, &MS, 8);
    U = (U >> 63) ? ~U : U | (uint64_t(1) << 63);
    std::string R(8, '\0');
    for (int i = 0; i < 8; ++i) R[i] = static_cast<char>((U >> (8 * (7 - i))) & 0xFF);
    return R;
  };
  TRawTable R;
  R.RecordSize = 8;
  R.Desc = {{0x15, 8}};
  R.Names = {"Stamp"};
  // The first four are no date at all or far out of range. The last is 737418 whole days and 84800
  // seconds, which is 25 December 2019 at 23:33:20.
  R.Blocks = {{Stamp(std::numeric_limits<double>::quiet_NaN()), Stamp(std::numeric_limits<double>::infinity()),
               Stamp(1e300), Stamp(-1e300), Stamp(63713000000000.0)}};
  TkvDataSetParadox T(Write("S.DB", R.Bytes()));
  ASSERT_TRUE(T.OpenTable());
  T.First();
  for (int i = 0; i < 4; ++i, T.Next()) EXPECT_TRUE(T.FieldByName(u"Stamp")->IsNull()) << i;
  EXPECT_FALSE(T.FieldByName(u"Stamp")->IsNull());
  const TDateTime D = T.FieldByName(u"Stamp")->AsDateTime();
  EXPECT_GT(D, EncodeDate(2019, 1, 1));
  EXPECT_LT(D, EncodeDate(2021, 1, 1));
}

// Seeded mutations and truncations of a pxlib table and its ".MB" file: every one opens or is
// refused, and reading every value of every record stays inside the files.
TEST_F(ParadoxTable, FuzzedTablesAreReadSafely) {
  const std::string DB = Dir + "Fuzz.DB";
  const std::string MB = Dir + "Fuzz.MB";
  std::vector<std::vector<TPxValue>> Rows;
  // Lengths rise with the row, Words from 10 to 417 bytes and Bin from 0 to 220, so memos of many
  // sizes are present; the empty Bin of row 0 is written as null.
  for (int i = 0; i < 12; ++i)
    Rows.push_back({PxS("Song " + std::to_string(i)), PxL(i - 6), PxL(i * 1000), PxD(i / 3.0), PxL(i % 2),
                    PxD(63713000000000.0 + i), PxS(std::string(static_cast<size_t>(i * 37), 'x') + "\\'e9\\fs24 "),
                    PxS(std::string(static_cast<size_t>(i * 20), 'b'))});
  WritePxTable(DB,
               {{"Title", pxfAlpha, 30},
                {"N", pxfShort, 2},
                {"L", pxfLong, 4},
                {"D", pxfNumber, 8},
                {"B", pxfLogical, 1},
                {"T", pxfTimestamp, 8},
                {"Words", pxfMemoBLOb, 16},
                {"Bin", pxfBLOb, 12}},
               Rows, MB);
  const std::string GoodDB = lmrtest::ReadFileBytes(DB);
  const std::string GoodMB = lmrtest::ReadFileBytes(MB);
  ASSERT_FALSE(GoodDB.empty());
  ASSERT_FALSE(GoodMB.empty());
  std::mt19937 Rng(1312);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int Opened = 0;
  int Runs = 0;
  for (; Runs < 3000 && std::chrono::steady_clock::now() < Deadline; ++Runs) {
    std::string D = GoodDB;
    std::string M = GoodMB;
    // A reference, so the edits land in whichever copy was chosen; the memo file is spoilt in
    // about a third of the runs.
    std::string& Target = Rng() % 3 == 0 ? M : D;
    const int Edits = 1 + static_cast<int>(Rng() % 6);
    for (int e = 0; e < Edits && !Target.empty(); ++e) {
      // Mostly the header and the first block, where the sizes and offsets live.
      const size_t Span = std::min<size_t>(Target.size(), Rng() % 2 ? 0x80 : 0x1400);
      const size_t At = Rng() % Span;
      switch (Rng() % 5) {
        case 0: Target[At] = static_cast<char>(Rng() & 0xFF); break;
        case 1: Target[At] = static_cast<char>(Target[At] ^ (1 << (Rng() % 8))); break;
        case 2: Target[At] = static_cast<char>(Rng() % 2 ? 0xFF : 0x00); break;
        case 3: Target.resize(Rng() % Target.size()); break;  // truncation
        default: Target[At] = static_cast<char>(Target[At] + 1); break;
      }
    }
    // New files each time: rewriting one file in place makes the file system flush it.
    const std::string Name = Dir + "F" + std::to_string(Runs);
    lmrtest::WriteFileBytes(Name + ".DB", D);
    lmrtest::WriteFileBytes(Name + ".MB", M);
    // Declared before the data set, so it is destroyed after it: the table closes first and the
    // files are then removed, on the early continue as well.
    struct TRemove {
      std::string N;
      ~TRemove() {
        std::remove((N + ".DB").c_str());
        std::remove((N + ".MB").c_str());
      }
    } Remove{Name};
    TkvDataSetParadox T(UTF8ToUTF16(Name + ".DB"));
    T.SetAnsiCodePage(Runs % 2 ? 932 : 1252);
    if (!T.OpenTable()) continue;
    ++Opened;
    // The mutation may have renamed or retyped the field; the cast then gives null and the switch
    // is skipped.
    if (auto* W = dynamic_cast<TkvParadoxField*>(T.FieldByName(u"Words"))) W->SetRichTextFormat(Runs % 3 == 0);
    // A record takes at least one byte, so a count above the file's size would come from the
    // header and not from the data.
    ASSERT_LE(static_cast<size_t>(T.RecordCount()), D.size());
    ReadEverything(T);
  }
  // Both counts show that the loop did real work: the deadline did not cut it short at once, and
  // some tables got as far as being read.
  EXPECT_GT(Runs, 500);
  EXPECT_GT(Opened, 0);
}

}  // namespace
