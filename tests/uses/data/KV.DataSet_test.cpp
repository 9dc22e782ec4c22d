#include "KV.DataSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KV.DateUtils.h"
#include "KV.Int32List.h"
#include "KV.Int64List.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace {

// One record set with a field of every type ("f0".."f18", the field of type t is "f<t>")
// and one record.
class AllTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int t = 0; t < kvFieldTypeCount; ++t) DS.AddField(u"f" + IntToStr(t), static_cast<TkvFieldType>(t));
    DS.AddRecord();
  }
  TkvField& F(TkvFieldType T) { return *DS.FindField(u"f" + IntToStr(static_cast<int32_t>(T))); }

  TkvDataSet DS;
};

// Runs the test body with the local time zone set to Zone.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* Zone) {
    if (const char* tz = std::getenv("TZ")) FOld = tz;
    setenv("TZ", Zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (FOld)
      setenv("TZ", FOld->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> FOld;
};

std::string StreamBytes(TStream* S) {
  if (!S) return "<none>";
  std::string Out(static_cast<size_t>(S->Size()), '\0');
  S->SetPosition(0);
  if (!Out.empty()) S->ReadBuffer(Out.data(), static_cast<int64_t>(Out.size()));
  return Out;
}

// A W x H picture of one colour (0xAARRGGBB).
std::unique_ptr<TkvFieldBitmap> Picture(int32_t W, int32_t H, TAlphaColor Colour) {
  auto B = std::make_unique<TkvFieldBitmap>(W, H);
  B->Clear(Colour);
  return B;
}

// The colour of pixel (0, 0).
TAlphaColor PixelOf(TBitmap& B) {
  TBitmapData D;
  if (!B.Map(TMapAccess::Read, D)) return 0xDEADBEEF;
  uint32_t C;
  std::memcpy(&C, D.GetPixelAddr(0, 0), 4);
  B.Unmap(D);
  return C;
}

// A stream's content decoded again, transparency worked out while loading.
std::unique_ptr<TkvBitmap> Decode(TStream* S) {
  auto B = std::make_unique<TkvBitmap>();
  if (!S) return B;
  S->SetPosition(0);
  B->SetWantIsTransparent(true);
  EXPECT_TRUE(B->LoadFromStream(*S));
  return B;
}

const TAlphaColor kHalfRed = 0x80FF0000;
const TAlphaColor kGreen = 0xFF00FF00;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

TEST(FieldType, StoredOrdinalsNamesSizesAndBlobKinds) {
  struct Row {
    TkvFieldType T;
    int Ord;
    const char16_t* Name;
    int Size;
    bool Blob;
    bool Image;
  };
  const Row Rows[] = {
      {dtInt, 0, u"dtInt", 4, false, false},         {dtInt64, 1, u"dtInt64", 8, false, false},
      {dtNumeric, 2, u"dtNumeric", 8, false, false}, {dtStr, 3, u"dtStr", 8, false, false},
      {dtNull, 4, u"dtNull", 0, false, false},       {dtBoolean, 5, u"dtBoolean", 1, false, false},
      {dtByte, 6, u"dtByte", 1, false, false},       {dtDateTime, 7, u"dtDateTime", 8, false, false},
      {dtBlob, 8, u"dtBlob", 8, true, false},        {dtInt32a, 9, u"dtInt32a", 8, true, false},
      {dtInt64a, 10, u"dtInt64a", 8, true, false},   {dtJPEG, 11, u"dtJPEG", 8, true, true},
      {dtBMP, 12, u"dtBMP", 8, true, true},          {dtPNG, 13, u"dtPNG", 8, true, true},
      {dtPropSet, 14, u"dtPropSet", 0, true, false}, {dtRTF, 15, u"dtRTF", 8, false, false},
      {dtIMG, 16, u"dtIMG", 8, true, true},          {dtFloat2, 17, u"dtFloat2", 0, false, false},
      {dtMatrix, 18, u"dtMatrix", 0, false, false},
  };
  ASSERT_EQ(std::size(Rows), size_t(kvFieldTypeCount));
  for (const Row& R : Rows) {
    SCOPED_TRACE(UTF16ToUTF8(R.Name));
    EXPECT_EQ(static_cast<int>(R.T), R.Ord);
    EXPECT_EQ(FieldTypeName(R.T), R.Name);
    EXPECT_EQ(FieldTypeDataSize(R.T), R.Size);
    EXPECT_EQ(IsBlobFieldType(R.T), R.Blob);
    EXPECT_EQ(IsImageFieldType(R.T), R.Image);
  }
}

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

struct ReadCase {
  const char* Name;
  TkvFieldType T;
  std::function<void(TkvField&)> Store;
  int32_t I;
  int64_t I64;
  double D;
  String S;
  bool B;
  uint8_t By;
};

TEST_F(AllTypes, EveryTypeReadThroughEveryAccessor) {
  auto Blob = [](const std::string& Bytes) {
    return [Bytes](TkvField& Fd) { Fd.GetBlobStream()->WriteBuffer(Bytes.data(), int64_t(Bytes.size())); };
  };
  const ReadCase Cases[] = {
      {"int", dtInt, [](TkvField& f) { f.SetAsInteger(300); }, 300, 300, 300, u"300", true, 44},
      {"int 256", dtInt, [](TkvField& f) { f.SetAsInteger(256); }, 256, 256, 256, u"256", false, 0},
      {"int negative", dtInt, [](TkvField& f) { f.SetAsInteger(-1); }, -1, -1, -1, u"-1", true, 255},
      {"int64", dtInt64, [](TkvField& f) { f.SetAsInt64(5000000000); }, 705032704, 5000000000, 5e9, u"5000000000",
       false, 0},
      {"numeric", dtNumeric, [](TkvField& f) { f.SetAsDouble(2.5); }, 2, 2, 2.5, u"2.5", true, 2},
      {"numeric negative", dtNumeric, [](TkvField& f) { f.SetAsDouble(-3.7); }, -3, -3, -3.7, u"-3.7", true, 252},
      {"numeric 3.5 rounds to even", dtNumeric, [](TkvField& f) { f.SetAsDouble(3.5); }, 3, 3, 3.5, u"3.5", true, 4},
      {"str number", dtStr, [](TkvField& f) { f.SetAsString(u"42"); }, 42, 42, 42, u"42", true, 42},
      {"str text", dtStr, [](TkvField& f) { f.SetAsString(u"abc"); }, 0, 0, 0, u"abc", false, 0},
      {"str decimal comma", dtStr, [](TkvField& f) { f.SetAsString(u"1,5"); }, 0, 0, 1.5, u"1,5", false, 0},
      {"str true", dtStr, [](TkvField& f) { f.SetAsString(u"true"); }, 0, 0, 0, u"true", true, 0},
      {"str 300", dtStr, [](TkvField& f) { f.SetAsString(u"300"); }, 300, 300, 300, u"300", true, 44},
      {"rtf", dtRTF, [](TkvField& f) { f.SetAsString(u"7"); }, 7, 7, 7, u"7", true, 0},
      {"boolean", dtBoolean, [](TkvField& f) { f.SetAsBoolean(true); }, 1, 1, 1, u"True", true, 1},
      {"boolean false", dtBoolean, [](TkvField& f) { f.SetAsBoolean(false); }, 0, 0, 0, u"False", false, 0},
      {"byte", dtByte, [](TkvField& f) { f.SetAsByte(200); }, 200, 200, 200, u"200", false, 200},
      {"date-time count", dtDateTime, [](TkvField& f) { f.SetAsSQLTime(1234); }, 1234, 1234, 1234, u"", true, 0},
      {"blob", dtBlob, Blob("hi"), 0, 0, 0, u"hi", false, 0},
      {"blob with NUL", dtBlob, Blob(std::string("ab\0cd", 5)), 0, 0, 0, u"ab", false, 0},
      {"blob not UTF-8", dtBlob, Blob("caf\xE9"), 0, 0, 0, u"caf\u00E9", false, 0},
      {"int32 list", dtInt32a, [](TkvField& f) { f.GetInt32List()->Add(5); }, 0, 0, 0, u"", false, 0},
      {"int64 list", dtInt64a, [](TkvField& f) { f.GetInt64List()->Add(5); }, 0, 0, 0, u"", false, 0},
      {"jpeg", dtJPEG, [](TkvField& f) { f.GetBitmap(); }, 0, 0, 0, u"", false, 0},
      {"bmp", dtBMP, [](TkvField& f) { f.GetBitmap(); }, 0, 0, 0, u"", false, 0},
      {"png", dtPNG, [](TkvField& f) { f.GetBitmap(); }, 0, 0, 0, u"", false, 0},
      {"img", dtIMG, [](TkvField& f) { f.GetBitmap(); }, 0, 0, 0, u"", false, 0},
      {"null", dtNull, [](TkvField& f) { f.SetAsInteger(5); }, 0, 0, 0, u"", false, 0},
      {"prop set", dtPropSet, [](TkvField& f) { f.SetAsInteger(5); }, 0, 0, 0, u"", false, 0},
      {"float2", dtFloat2, [](TkvField& f) { f.SetAsInteger(5); }, 0, 0, 0, u"", false, 0},
      {"matrix", dtMatrix, [](TkvField& f) { f.SetAsString(u"5"); }, 0, 0, 0, u"", false, 0},
  };
  for (const ReadCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvField& Fd = F(C.T);
    C.Store(Fd);
    EXPECT_EQ(Fd.AsInteger(), C.I);
    EXPECT_EQ(Fd.AsInt64(), C.I64);
    EXPECT_DOUBLE_EQ(Fd.AsDouble(), C.D);
    if (C.T != dtDateTime) {
      EXPECT_EQ(Fd.AsString(), C.S);
      if (C.T != dtByte) {
        EXPECT_EQ(Fd.AsUTF8String(), UTF16ToUTF8(C.S));
      }
    }
    EXPECT_EQ(Fd.AsBoolean(), C.B);
    EXPECT_EQ(Fd.AsByte(), C.By);
    if (C.T == dtByte || C.T == dtDateTime) {
      EXPECT_EQ(Fd.AsUTF8String(), "");
    }
    if (C.T == dtInt32a || C.T == dtInt64a || IsImageFieldType(C.T)) {
      EXPECT_FALSE(Fd.IsNull());
    }
    if (FieldTypeDataSize(C.T) == 0) {
      EXPECT_TRUE(Fd.IsNull());
    }
    Fd.Clear();
  }
}

struct WriteCase {
  const char* Name;
  std::function<void(TkvField&)> Write;
  // Per type: the value read back with AsString (nullopt: the field stays null).
  std::vector<std::pair<TkvFieldType, std::optional<String>>> Expect;
};

TEST_F(AllTypes, EveryAccessorWritesEveryType) {
  const std::optional<String> Null;
  const WriteCase Cases[] = {
      {"AsInteger 300",
       [](TkvField& f) { f.SetAsInteger(300); },
       {{dtInt, u"300"},
        {dtInt64, u"300"},
        {dtNumeric, u"300"},
        {dtStr, u"300"},
        {dtRTF, u"300"},
        {dtBoolean, u"True"},
        {dtByte, u"44"},
        {dtBlob, Null},
        {dtInt64a, Null},
        {dtJPEG, Null}}},
      {"AsInteger 256", [](TkvField& f) { f.SetAsInteger(256); }, {{dtBoolean, u"False"}, {dtByte, u"0"}}},
      {"AsInt64 5e9",
       [](TkvField& f) { f.SetAsInt64(5000000000); },
       {{dtInt, u"705032704"},
        {dtInt64, u"5000000000"},
        {dtNumeric, u"5000000000"},
        {dtStr, u"5000000000"},
        {dtBoolean, u"False"},
        {dtByte, u"0"},
        {dtBlob, Null}}},
      {"AsDouble 2.7",
       [](TkvField& f) { f.SetAsDouble(2.7); },
       {{dtInt, u"2"},
        {dtInt64, u"2"},
        {dtNumeric, u"2.7"},
        {dtStr, u"2.7"},
        {dtBoolean, u"True"},
        {dtByte, u"2"},
        {dtBlob, Null}}},
      {"AsDouble -1.5", [](TkvField& f) { f.SetAsDouble(-1.5); }, {{dtInt, u"-1"}, {dtByte, u"255"}}},
      {"AsString 12",
       [](TkvField& f) { f.SetAsString(u"12"); },
       {{dtInt, u"12"},
        {dtInt64, u"12"},
        {dtNumeric, u"12"},
        {dtStr, u"12"},
        {dtByte, u"12"},
        {dtBoolean, u"True"},
        {dtInt32a, Null}}},
      {"AsString 0.25", [](TkvField& f) { f.SetAsString(u"0.25"); }, {{dtNumeric, u"0.25"}}},
      {"AsString yes", [](TkvField& f) { f.SetAsString(u"yes"); }, {{dtBoolean, u"False"}, {dtStr, u"yes"}}},
      {"AsBoolean true",
       [](TkvField& f) { f.SetAsBoolean(true); },
       {{dtInt, u"1"},
        {dtInt64, u"1"},
        {dtNumeric, u"1"},
        {dtStr, u"True"},
        {dtRTF, u"True"},
        {dtBoolean, u"True"},
        {dtByte, Null}}},
      {"AsByte 7",
       [](TkvField& f) { f.SetAsByte(7); },
       {{dtInt, u"7"},
        {dtInt64, u"7"},
        {dtNumeric, u"7"},
        {dtStr, u"7"},
        {dtRTF, Null},
        {dtBoolean, u"True"},
        {dtByte, u"7"}}},
      {"AsByte 0", [](TkvField& f) { f.SetAsByte(0); }, {{dtBoolean, u"False"}}},
      {"AsUTF8String",
       [](TkvField& f) { f.SetAsUTF8String("\xC3\xA9t\xC3\xA9"); },
       {{dtStr, u"\u00E9t\u00E9"},
        {dtRTF, u"\u00E9t\u00E9"},
        {dtByte, Null},
        {dtDateTime, Null},
        {dtBoolean, u"False"}}},
      {"AsVariant int",
       [](TkvField& f) { f.SetAsVariant(Variant(int32_t(9))); },
       {{dtInt, u"9"},
        {dtInt64, u"9"},
        {dtNumeric, u"9"},
        {dtStr, u"9"},
        {dtBoolean, u"True"},
        {dtByte, u"9"},
        {dtBlob, Null}}},
  };
  for (const WriteCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (const auto& [T, Want] : C.Expect) {
      SCOPED_TRACE(UTF16ToUTF8(FieldTypeName(T)));
      TkvField& Fd = F(T);
      Fd.ClearLow();
      DS.ClearModified();
      C.Write(Fd);
      EXPECT_TRUE(Fd.Modified()) << "every setter marks its field";
      if (Want) {
        EXPECT_FALSE(Fd.IsNull());
        EXPECT_EQ(Fd.AsString(), *Want);
      } else {
        EXPECT_TRUE(Fd.IsNull());
      }
    }
  }
}

TEST_F(AllTypes, ParsingSettersRaiseForTextThatIsNoNumberAndGettersDoNot) {
  for (TkvFieldType T : {dtInt, dtInt64, dtByte, dtDateTime, dtNumeric}) {
    SCOPED_TRACE(UTF16ToUTF8(FieldTypeName(T)));
    EXPECT_THROW(F(T).SetAsString(u"12a"), EConvertError);
    EXPECT_TRUE(F(T).IsNull());
  }
  EXPECT_NO_THROW(F(dtBoolean).SetAsString(u"12a"));
  EXPECT_FALSE(F(dtBoolean).AsBoolean());
  F(dtStr).SetAsString(u"12a");
  EXPECT_EQ(F(dtStr).AsInteger(), 0);
  EXPECT_EQ(F(dtStr).AsInt64(), 0);
  EXPECT_EQ(F(dtStr).AsByte(), 0);
  EXPECT_EQ(F(dtStr).AsDouble(), 0);
}

TEST_F(AllTypes, VariantsFromTheNativeSlot) {
  // Null or not, the slot's own value.
  Variant V = F(dtInt).AsVariant();
  EXPECT_EQ(V.VType(), varInteger);
  EXPECT_EQ(V.AsInteger(), 0);
  F(dtInt64).SetAsInt64(5000000000);
  EXPECT_EQ(F(dtInt64).AsVariant().VType(), varInt64);
  EXPECT_EQ(F(dtInt64).AsVariant().AsInt64(), 5000000000);
  F(dtByte).SetAsByte(3);
  EXPECT_EQ(F(dtByte).AsVariant().VType(), varByte);
  F(dtBoolean).SetAsBoolean(true);
  EXPECT_EQ(F(dtBoolean).AsVariant().VType(), varBoolean);
  F(dtRTF).SetAsString(u"r");
  EXPECT_EQ(F(dtRTF).AsVariant().AsString(), u"r");
  EXPECT_EQ(F(dtNumeric).AsVariant().VType(), varDouble);
  EXPECT_EQ(F(dtBlob).AsVariant().VType(), varEmpty);

  F(dtStr).SetAsVariant(Variant(String(u"abc")));
  EXPECT_EQ(F(dtStr).AsString(), u"abc");
  DS.ClearModified();
  F(dtStr).SetAsVariant(Null());
  EXPECT_TRUE(F(dtStr).IsNull());
  EXPECT_TRUE(F(dtStr).Modified());

  TDateTime Local = EncodeDateTime(2024, 3, 7, 9, 5, 0, 0);
  F(dtDateTime).SetAsVariant(Variant::FromDateTime(Local));
  Variant D = F(dtDateTime).AsVariant();
  EXPECT_EQ(D.VType(), varDate);
  EXPECT_NEAR(D.AsDouble(), Local, 1e-9);
}

TEST_F(AllTypes, DBStringQuotesEveryValueAndLeavesNullBare) {
  EXPECT_EQ(F(dtInt).AsDBString(), u"null");
  EXPECT_EQ(F(dtStr).AsDBString(), u"null");
  F(dtStr).SetAsString(u"it's 'here'");
  EXPECT_EQ(F(dtStr).AsDBString(), u"'it''s ''here'''");
  F(dtStr).SetAsString(u"");
  EXPECT_EQ(F(dtStr).AsDBString(), u"''");
  F(dtInt).SetAsInteger(-5);
  EXPECT_EQ(F(dtInt).AsDBString(), u"'-5'");
  F(dtNumeric).SetAsDouble(1.5);
  EXPECT_EQ(F(dtNumeric).AsDBString(), u"'1.5'");
  F(dtBoolean).SetAsBoolean(true);
  EXPECT_EQ(F(dtBoolean).AsDBString(), u"'1'");
  F(dtBoolean).SetAsBoolean(false);
  EXPECT_EQ(F(dtBoolean).AsDBString(), u"'0'");
  F(dtDateTime).SetAsSQLTime(133540000000000000);
  EXPECT_EQ(F(dtDateTime).AsDBString(), u"'133540000000000000'");
  F(dtByte).SetAsByte(9);
  EXPECT_EQ(F(dtByte).AsDBString(), u"'9'");
}

// ---------------------------------------------------------------------------
// Date-times
// ---------------------------------------------------------------------------

TEST_F(AllTypes, DateTimesAreStoredInUTCAndReadInLocalTime) {
  ZoneGuard Zone("America/New_York");
  TDateTime Local = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);  // EDT, UTC-4
  TkvField& D = F(dtDateTime);
  D.SetAsDateTime(Local);
  EXPECT_NEAR(D.AsDateTime(), Local, 1e-9);
  EXPECT_NEAR(D.AsDateTimeUTC(), EncodeDateTime(2024, 7, 1, 16, 0, 0, 0), 1e-9);
  EXPECT_EQ(D.AsSQLTime(), FileTimeToInt64(LocalDateTimeToFileTime(Local)));
  D.SetAsDateTimeUTC(EncodeDateTime(2024, 1, 1, 5, 0, 0, 0));  // EST, UTC-5
  EXPECT_NEAR(D.AsDateTime(), EncodeDateTime(2024, 1, 1, 0, 0, 0, 0), 1e-9);

  // An Int64 field carries a date-time without zone shifts.
  TkvField& I = F(dtInt64);
  I.SetAsDateTime(Local);
  EXPECT_NEAR(I.AsDateTime(), Local, 1e-9);
  EXPECT_EQ(I.AsSQLTime(), FileTimeToInt64(DateTimeToFileTime(Local)));

  // Other types are left untouched and unmarked.
  DS.ClearModified();
  F(dtStr).SetAsDateTime(Local);
  F(dtInt).SetAsDateTimeUTC(Local);
  F(dtNumeric).SetAsSQLTime(5);
  EXPECT_FALSE(F(dtStr).Modified());
  EXPECT_FALSE(F(dtInt).Modified());
  EXPECT_FALSE(F(dtNumeric).Modified());
  EXPECT_TRUE(F(dtStr).IsNull());
  EXPECT_EQ(F(dtInt).AsSQLTime(), 0);

  // The text form: long time, ", ", short date; empty when null.
  const TFormatSettings& FS = FormatSettings();
  D.SetAsDateTime(Local);
  EXPECT_EQ(D.AsString(),
            FormatDateTime(FS.LongTimeFormat, Local, FS) + u", " + FormatDateTime(FS.ShortDateFormat, Local, FS));
  D.ClearLow();
  EXPECT_EQ(D.AsString(), u"");
}

TEST_F(AllTypes, StoredZeroReadsAsTheCurrentTimeInEveryZone) {
  for (const char* Zone : {"America/New_York", "Asia/Tokyo", "UTC"}) {
    SCOPED_TRACE(Zone);
    ZoneGuard G(Zone);
    F(dtDateTime).SetAsSQLTime(0);
    F(dtInt64).SetAsSQLTime(0);
    TDateTime Before = Now();
    TDateTime DT = F(dtDateTime).AsDateTime();
    TDateTime I64 = F(dtInt64).AsDateTime();
    TDateTime UTC = F(dtDateTime).AsDateTimeUTC();
    TDateTime After = Now();
    // Not shifted twice: a dtDateTime 0 is the UTC clock, read back as local time.
    EXPECT_GE(DT, Before - OneSecond);
    EXPECT_LE(DT, After + OneSecond);
    EXPECT_GE(I64, Before - OneSecond);
    EXPECT_LE(I64, After + OneSecond);
    EXPECT_NEAR(UTC, NowUTC(), 5 * OneSecond);
  }
}

// ---------------------------------------------------------------------------
// Rows and values
// ---------------------------------------------------------------------------

TEST(DataSet, FieldsAddedAfterRowsReadNullAndGrowTheRowWhenWritten) {
  TkvDataSet DS;
  TkvField* A = DS.AddField(u"a", dtInt);
  DS.AddRecord();
  A->SetAsInteger(1);
  DS.AddRecord();
  A->SetAsInteger(2);
  TkvField* B = DS.AddField(u"b", dtStr);
  TkvField* C = DS.AddField(u"c", dtInt64);
  EXPECT_EQ(B->FieldNo(), 2);
  EXPECT_EQ(C->FieldNo(), 3);
  EXPECT_EQ(B->DataOffset(), 5);
  EXPECT_EQ(C->DataOffset(), 14);
  EXPECT_TRUE(B->IsNull());
  EXPECT_TRUE(C->IsNull());
  C->SetAsInt64(77);  // grows the row past b's slot
  EXPECT_TRUE(B->IsNull());
  EXPECT_EQ(C->AsInt64(), 77);
  EXPECT_EQ(A->AsInteger(), 2);
  DS.First();
  EXPECT_EQ(A->AsInteger(), 1);
  EXPECT_TRUE(C->IsNull());
  B->SetAsString(u"x");
  EXPECT_EQ(B->AsString(), u"x");
  EXPECT_TRUE(C->IsNull());
}

TEST(DataSet, TextsKeepEmptyValuesAndStopAtAnEmbeddedNul) {
  TkvDataSet DS;
  TkvField* S = DS.AddField(u"s", dtStr);
  DS.AddRecord();
  EXPECT_TRUE(S->IsNull());
  S->SetAsString(u"");
  EXPECT_FALSE(S->IsNull());
  EXPECT_EQ(S->AsString(), u"");
  S->SetAsString(String(u"ab\0cd", 5));
  EXPECT_EQ(S->AsString(), u"ab");
  S->SetAsString(u"\u00DCber \U0001F600");
  EXPECT_EQ(S->AsString(), u"\u00DCber \U0001F600");
  EXPECT_EQ(S->AsUTF8String(),
            "\xC3\x9C"
            "ber \xF0\x9F\x98\x80");
  S->Clear();
  EXPECT_TRUE(S->IsNull());
}

TEST(DataSet, WritesWithoutACurrentRecordStoreNothingButMarkTheField) {
  TkvDataSet DS;
  TkvField* I = DS.AddField(u"i", dtInt);
  TkvField* B = DS.AddField(u"b", dtBlob);
  I->SetAsInteger(5);
  EXPECT_TRUE(I->Modified());
  EXPECT_TRUE(I->IsNull());
  EXPECT_EQ(B->GetBlobStream(), nullptr);  // created, refused and destroyed again
  DS.AddRecord();
  DS.Next();
  ASSERT_TRUE(DS.Eof());
  EXPECT_FALSE(I->SetData(nullptr));
  EXPECT_EQ(B->GetBlobStream(), nullptr);
}

TEST(DataSet, AddFieldReturnsTheExistingFieldWhateverItsCase) {
  TkvDataSet DS;
  TkvField* A = DS.AddField(u"Title", dtStr);
  EXPECT_EQ(DS.AddField(u"tITLE", dtInt), A);
  EXPECT_EQ(A->FieldType(), dtStr);
  EXPECT_EQ(DS.FieldCount(), 1);
  EXPECT_EQ(DS.FindField(u"TITLE"), A);
  EXPECT_EQ(DS.FieldByName(u"nope"), nullptr);
  EXPECT_EQ(DS.FindField(1), A);
  EXPECT_EQ(DS.FindField(2), nullptr);
  EXPECT_EQ(DS.GetField(1), nullptr);
  EXPECT_EQ(DS.GetField(-1), nullptr);
  TkvField* C = DS.AddCalculatedField(u"calc", dtInt);
  EXPECT_TRUE(C->Calculated());
  TkvField* D = DS.AddDefaultField(u"def", dtInt, false);
  EXPECT_TRUE(D->DefaultField());
  EXPECT_FALSE(D->Calculated());
}

// ---------------------------------------------------------------------------
// Cursor and modified flags
// ---------------------------------------------------------------------------

TEST(DataSet, CursorOnAnEmptySet) {
  TkvDataSet DS;
  DS.AddField(u"a", dtInt);
  EXPECT_FALSE(DS.First());
  EXPECT_TRUE(DS.BOF());
  EXPECT_TRUE(DS.Eof());
  EXPECT_TRUE(DS.Empty());
  EXPECT_FALSE(DS.Last());
  EXPECT_EQ(DS.RecNo(), 1);
  EXPECT_FALSE(DS.Next());
  EXPECT_FALSE(DS.Prev());
  EXPECT_FALSE(DS.DelRecord());
}

TEST(DataSet, CursorWalksAndDelRecordMovesIt) {
  TkvDataSet DS;
  TkvField* A = DS.AddField(u"a", dtInt);
  for (int i = 1; i <= 3; ++i) {
    DS.AddRecord();
    A->SetAsInteger(i * 10);
    EXPECT_EQ(DS.RecNo(), i);
  }
  std::vector<int> Seen;
  for (bool ok = DS.First(); ok; ok = DS.Next()) Seen.push_back(A->AsInteger());
  EXPECT_EQ(Seen, (std::vector<int>{10, 20, 30}));
  EXPECT_EQ(DS.RecNo(), 4);
  EXPECT_FALSE(DS.DelRecord());  // after the last
  DS.SetRecNo(9);                // beyond RecordCount + 1: ignored
  EXPECT_EQ(DS.RecNo(), 4);
  DS.SetRecNo(-3);  // accepted, before the first
  EXPECT_TRUE(DS.BOF());
  EXPECT_FALSE(DS.DelRecord());
  EXPECT_EQ(DS.RecordCount(), 3);

  DS.Last();
  EXPECT_TRUE(DS.DelRecord());  // the last: the new last becomes current
  EXPECT_EQ(DS.RecNo(), 2);
  EXPECT_EQ(A->AsInteger(), 20);
  DS.First();
  EXPECT_TRUE(DS.DelRecord());  // the first: the next one moves up
  EXPECT_EQ(DS.RecNo(), 1);
  EXPECT_EQ(A->AsInteger(), 20);
  EXPECT_TRUE(DS.DelRecord());  // the only one
  EXPECT_EQ(DS.RecNo(), 0);
  EXPECT_TRUE(DS.Empty());
}

TEST(DataSet, ModifiedFlagsFireOncePerFieldAndRecordOutsideLoading) {
  TkvDataSet DS;
  TkvField* A = DS.AddField(u"a", dtInt);
  TkvField* RowId = DS.AddField(u"ROWID", dtInt64);
  std::vector<String> Events;
  DS.SetOnFieldChange([&](TkvBaseDataSet* Set, TkvField* Fd) {
    EXPECT_EQ(Set, &DS);
    Events.push_back(Fd->FieldName());
  });
  DS.SetLoadingData(true);
  DS.AddRecord();
  A->SetAsInteger(1);
  DS.SetLoadingData(false);
  EXPECT_FALSE(A->Modified());
  EXPECT_TRUE(Events.empty());

  A->SetAsInteger(2);
  A->SetAsInteger(3);
  RowId->SetAsInt64(9);
  EXPECT_EQ(Events, (std::vector<String>{u"a", u"ROWID"}));
  A->SetDirty(true);
  DS.AddRecord();  // moving clears the flags, without events
  EXPECT_FALSE(A->Modified());
  EXPECT_FALSE(A->Dirty());
  EXPECT_EQ(Events.size(), 2u);
  A->SetAsInteger(4);
  EXPECT_EQ(Events.size(), 3u);

  DS.ClearModified();
  DS.SetModified();
  EXPECT_TRUE(A->Modified());
  EXPECT_FALSE(RowId->Modified());
  EXPECT_EQ(Events.size(), 3u);
}

// ---------------------------------------------------------------------------
// ClearData
// ---------------------------------------------------------------------------

TEST(DataSet, ClearDataKeepsDefaultFieldsRepackedAndContinuesTheNumbering) {
  TkvDataSet DS;
  DS.AddField(u"a", dtInt);                   // no 1, offset 0
  DS.AddDefaultField(u"b", dtStr, false);     // no 2, offset 5
  DS.AddField(u"c", dtBlob);                  // no 3, offset 14
  DS.AddDefaultField(u"d", dtBoolean, true);  // no 4, offset 23
  for (int i = 0; i < 3; ++i) {
    DS.AddRecord();
    DS.FieldByName(u"b")->SetAsString(u"text " + IntToStr(i));
    DS.FieldByName(u"c")->GetBlobStream()->WriteBuffer("blob", 4);
    DS.FieldByName(u"d")->SetAsBoolean(true);
  }
  DS.ClearData();
  EXPECT_EQ(DS.RecordCount(), 0);
  EXPECT_EQ(DS.RecNo(), 0);
  ASSERT_EQ(DS.FieldCount(), 2);
  TkvField* B = DS.GetField(0);
  TkvField* D = DS.GetField(1);
  EXPECT_EQ(B->FieldName(), u"b");
  EXPECT_EQ(B->FieldNo(), 0);
  EXPECT_EQ(B->DataOffset(), 0);
  EXPECT_EQ(D->FieldName(), u"d");
  EXPECT_EQ(D->FieldNo(), 1);
  EXPECT_EQ(D->DataOffset(), 9);
  EXPECT_TRUE(D->Calculated());
  EXPECT_FALSE(B->Modified());

  // The list's own counters go on where they were.
  TkvField* E = DS.AddField(u"e", dtInt64);
  EXPECT_EQ(E->FieldNo(), 5);
  EXPECT_EQ(E->DataOffset(), 25);
  DS.AddRecord();
  B->SetAsString(u"after");
  D->SetAsBoolean(true);
  E->SetAsInt64(-1);
  EXPECT_EQ(B->AsString(), u"after");
  EXPECT_TRUE(D->AsBoolean());
  EXPECT_EQ(E->AsInt64(), -1);
}

TEST(DataSet, ClearDataWithoutRowsKeepsEveryFieldAndLockFieldNamesKeepsThemAll) {
  TkvDataSet DS;
  DS.AddField(u"a", dtInt);
  DS.AddField(u"b", dtInt);
  DS.ClearData();
  EXPECT_EQ(DS.FieldCount(), 2);
  DS.AddRecord();
  DS.LockFieldNames();
  DS.ClearData();
  EXPECT_EQ(DS.FieldCount(), 2);
  EXPECT_EQ(DS.RecordCount(), 0);
  DS.AddRecord();
  DS.ClearData();
  EXPECT_EQ(DS.FieldCount(), 2);
}

// ---------------------------------------------------------------------------
// Locate
// ---------------------------------------------------------------------------

class Songs : public ::testing::Test {
 protected:
  void SetUp() override {
    RowId = DS.AddField(u"rowid", dtInt64);
    Title = DS.AddField(u"title", dtStr);
    const char16_t* Titles[] = {u"Amazing Grace", u"Be Thou My Vision", u"Come Thou Fount"};
    for (int i = 0; i < 3; ++i) {
      DS.AddRecord();
      RowId->SetAsInt64(100 + i);
      Title->SetAsString(Titles[i]);
    }
  }
  TkvDataSet DS;
  TkvField* RowId = nullptr;
  TkvField* Title = nullptr;
};

TEST_F(Songs, LocateStaysPutOnAMatchAndWalksFromTheFirstOtherwise) {
  DS.SetRecNo(2);
  Title->SetAsString(u"Be Thou My Vision!");
  ASSERT_TRUE(Title->Modified());
  EXPECT_TRUE(DS.LocateID(101));
  EXPECT_EQ(DS.RecNo(), 2);
  EXPECT_TRUE(Title->Modified()) << "a hit on the current record keeps the flags";

  EXPECT_TRUE(DS.LocateID(100));
  EXPECT_EQ(DS.RecNo(), 1);
  EXPECT_FALSE(Title->Modified());
  EXPECT_TRUE(DS.LocateFieldData(u"TITLE", String(u"come thou FOUNT")));
  EXPECT_EQ(DS.RecNo(), 3);
  EXPECT_FALSE(DS.LocateID(7));
  EXPECT_EQ(DS.RecNo(), 3) << "a miss leaves the cursor on the last record examined";
  DS.First();
  EXPECT_FALSE(DS.LocateFieldData(u"title", String(u"Nothing")));
  EXPECT_EQ(DS.RecNo(), 3);
  EXPECT_FALSE(DS.LocateFieldData(u"missing", int64_t(100)));
}

TEST_F(Songs, AssignToInt64ListAppendsSortsAndDropsDuplicates) {
  RowId->SetAsInt64(3);  // record 3
  DS.SetRecNo(1);
  RowId->SetAsInt64(3);
  DS.SetRecNo(2);
  RowId->SetAsInt64(1);
  TkvInt64List L;
  L.Add(2);
  DS.AssignToInt64List(u"rowid", L, true);
  EXPECT_EQ(std::vector<uint64_t>(L.Items(), L.Items() + L.Count()), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(DS.RecNo(), 2);
  TkvInt64List All;
  DS.AssignToInt64List(u"rowid", All, false);
  EXPECT_EQ(std::vector<uint64_t>(All.Items(), All.Items() + All.Count()), (std::vector<uint64_t>{1, 3, 3}));
}

TEST_F(Songs, AssignCopiesByNameThroughTheTypesAccessors) {
  TkvDataSet Dst;
  TkvField* T = Dst.AddField(u"TITLE", dtStr);
  TkvField* Id = Dst.AddField(u"rowid", dtInt);
  TkvField* Extra = Dst.AddField(u"extra", dtInt);
  Dst.AddRecord();
  DS.SetRecNo(2);
  Dst.Assign(DS);
  EXPECT_EQ(T->AsString(), u"Be Thou My Vision");
  EXPECT_EQ(Id->AsInteger(), 101);
  EXPECT_TRUE(Extra->IsNull());
}

TEST(DataSet, AssignCarriesDateTimesBooleansAndPictures) {
  TkvDataSet Src, Dst;
  TkvField* SD = Src.AddField(u"d", dtDateTime);
  TkvField* SB = Src.AddField(u"b", dtStr);
  TkvField* SP = Src.AddField(u"p", dtPNG);
  TkvField* SL = Src.AddField(u"l", dtInt64a);
  TkvField* SJ = Src.AddField(u"j", dtJPEG);
  TkvField* DD = Dst.AddField(u"d", dtDateTime);
  TkvField* DB = Dst.AddField(u"b", dtBoolean);
  TkvField* DP = Dst.AddField(u"p", dtPNG);
  TkvField* DL = Dst.AddField(u"l", dtInt64a);
  TkvField* DJ = Dst.AddField(u"j", dtIMG);
  Src.AddRecord();
  Dst.AddRecord();
  TDateTime When = EncodeDateTime(2023, 12, 24, 18, 30, 0, 0);
  SD->SetAsDateTime(When);
  SB->SetAsString(u"True");
  SP->GetBitmap()->Assign(*Picture(3, 2, kGreen));
  SL->GetInt64List()->Add(5);
  SJ->GetBitmap()->Assign(*Picture(1, 1, kGreen));
  Dst.Assign(Src);
  EXPECT_NEAR(DD->AsDateTime(), When, 1e-9);
  EXPECT_TRUE(DB->AsBoolean());
  ASSERT_NE(DP->GetBitmap(), SP->GetBitmap());
  EXPECT_EQ(DP->GetBitmap()->Width(), 3);
  EXPECT_EQ(DP->GetBitmap()->Height(), 2);
  EXPECT_EQ(PixelOf(*DP->GetBitmap()), kGreen);
  EXPECT_TRUE(DL->IsNull()) << "id lists travel as text, which they have none of";
  EXPECT_TRUE(DJ->IsNull()) << "pictures of another type carry nothing";
}

// ---------------------------------------------------------------------------
// Sort
// ---------------------------------------------------------------------------

std::vector<String> Column(TkvDataSet& DS, const String& Name) {
  std::vector<String> Out;
  int32_t Saved = DS.RecNo();
  for (bool ok = DS.First(); ok; ok = DS.Next()) Out.push_back(DS.FieldByName(Name)->AsString());
  DS.SetRecNo(Saved);
  return Out;
}

TkvDataSet* Fill(TkvDataSet& DS, const String& Name, TkvFieldType T, const std::vector<String>& Values) {
  TkvField* F = DS.AddField(Name, T);
  for (const String& V : Values) {
    DS.AddRecord();
    F->SetAsString(V);
  }
  return &DS;
}

TEST(DataSetSort, TextOrdinalOrNaturalNumbersByValue) {
  struct Case {
    const char* Name;
    TkvFieldType T;
    bool Ascending;
    bool HandleNumbers;
    std::vector<String> In, Out;
  };
  const Case Cases[] = {
      {"ordinal text", dtStr, true, false, {u"b10", u"B2", u"a", u"b2"}, {u"B2", u"a", u"b10", u"b2"}},
      {"natural text", dtStr, true, true, {u"b10", u"B3", u"a", u"b2"}, {u"a", u"b2", u"B3", u"b10"}},
      {"natural descending", dtStr, false, true, {u"b10", u"B3", u"a", u"b2"}, {u"b10", u"B3", u"b2", u"a"}},
      {"bytes as text", dtByte, true, false, {u"9", u"10", u"100", u"2"}, {u"10", u"100", u"2", u"9"}},
      {"bytes natural", dtByte, true, true, {u"9", u"10", u"100", u"2"}, {u"2", u"9", u"10", u"100"}},
      {"numbers by value", dtNumeric, true, false, {u"10", u"-2.5", u"9", u"0.5"}, {u"-2.5", u"0.5", u"9", u"10"}},
      {"int64 descending", dtInt64, false, false, {u"10", u"-2", u"9", u"10"}, {u"10", u"10", u"9", u"-2"}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvDataSet DS;
    Fill(DS, u"v", C.T, C.In);
    DS.SetRecNo(2);
    DS.Sort(u"V", C.Ascending, C.HandleNumbers);
    EXPECT_EQ(Column(DS, u"v"), C.Out);
    EXPECT_EQ(DS.RecNo(), 2);
  }
}

TEST(DataSetSort, ManyRandomRowsEndInOrderWithEveryRowKept) {
  std::mt19937 Rng(42);
  TkvDataSet DS;
  TkvField* K = DS.AddField(u"k", dtInt);
  TkvField* Tag = DS.AddField(u"tag", dtStr);
  std::multiset<std::pair<int, String>> Expected;
  for (int i = 0; i < 500; ++i) {
    DS.AddRecord();
    int V = static_cast<int>(Rng() % 50);
    K->SetAsInteger(V);
    Tag->SetAsString(IntToStr(i));
    Expected.insert({V, IntToStr(i)});
  }
  DS.Sort(u"k", true, false);
  std::multiset<std::pair<int, String>> Got;
  int Prev = -1;
  for (bool ok = DS.First(); ok; ok = DS.Next()) {
    EXPECT_LE(Prev, K->AsInteger());
    Prev = K->AsInteger();
    Got.insert({K->AsInteger(), Tag->AsString()});
  }
  EXPECT_EQ(Got, Expected);
}

TEST(DataSetSort, MissingFieldOrEmptySetChangesNothing) {
  TkvDataSet DS;
  Fill(DS, u"v", dtStr, {u"b", u"a"});
  DS.Sort(u"nope", true, false);
  EXPECT_EQ(Column(DS, u"v"), (std::vector<String>{u"b", u"a"}));
  TkvDataSet Empty;
  Empty.AddField(u"v", dtStr);
  Empty.Sort(u"v", true, false, u"w", false);
  EXPECT_EQ(Empty.RecordCount(), 0);
}

TEST(DataSetSort, TwoLevelSortOrdersEachExactRunByTheSecondField) {
  TkvDataSet DS;
  TkvField* Book = DS.AddField(u"book", dtStr);
  TkvField* Chapter = DS.AddField(u"chapter", dtStr);
  const std::pair<const char16_t*, const char16_t*> Rows[] = {{u"Psalms", u"23"},  {u"John", u"3"},  {u"psalms", u"1"},
                                                              {u"Psalms", u"100"}, {u"John", u"11"}, {u"Psalms", u"2"},
                                                              {u"Acts", u"2"}};
  for (auto& [B, C] : Rows) {
    DS.AddRecord();
    Book->SetAsString(B);
    Chapter->SetAsString(C);
  }
  DS.SetRecNo(3);
  DS.Sort(u"book", true, false, u"chapter", true);
  EXPECT_EQ(Column(DS, u"book"),
            (std::vector<String>{u"Acts", u"John", u"John", u"Psalms", u"Psalms", u"Psalms", u"psalms"}));
  EXPECT_EQ(Column(DS, u"chapter"), (std::vector<String>{u"2", u"3", u"11", u"2", u"23", u"100", u"1"}));
  EXPECT_EQ(DS.RecNo(), 3);

  // Ordinal order inside the runs.
  DS.Sort(u"book", true, false, u"chapter", false);
  EXPECT_EQ(Column(DS, u"chapter"), (std::vector<String>{u"2", u"11", u"3", u"100", u"2", u"23", u"1"}));
}

TEST(DataSetSort, SameAlternateNameDoesNoSecondPass) {
  TkvDataSet DS;
  TkvField* V = DS.AddField(u"v", dtStr);
  for (const char16_t* S : {u"b", u"a10", u"a9"}) {
    DS.AddRecord();
    V->SetAsString(S);
  }
  // The second pass would sort the runs naturally; there is none, so "a10" < "a9" stays.
  DS.Sort(u"v", true, false, u"v", true);
  EXPECT_EQ(Column(DS, u"v"), (std::vector<String>{u"a10", u"a9", u"b"}));
}

// ---------------------------------------------------------------------------
// Blobs, id lists and pictures
// ---------------------------------------------------------------------------

TEST(DataSetBlobs, StreamsAndListsAreMadeOnFirstUseAndOwnedByTheRow) {
  TkvDataSet DS;
  TkvField* B = DS.AddField(u"b", dtBlob);
  TkvField* L32 = DS.AddField(u"l32", dtInt32a);
  TkvField* L64 = DS.AddField(u"l64", dtInt64a);
  DS.AddRecord();
  EXPECT_TRUE(B->IsNull());
  TMemoryStream* S = B->GetBlobStream();
  ASSERT_NE(S, nullptr);
  EXPECT_FALSE(B->IsNull());
  S->WriteBuffer("hello", 5);
  EXPECT_EQ(B->GetBlobStream(), S);
  EXPECT_EQ(S->Position(), 0);
  EXPECT_EQ(B->AsString(), u"hello");
  B->SetAsString(u"\u00E9");
  EXPECT_EQ(StreamBytes(S), "\xC3\xA9");
  EXPECT_EQ(L32->GetInt64List(), nullptr);
  EXPECT_EQ(B->GetInt32List(), nullptr);
  L32->GetInt32List()->Add(7);
  L64->GetInt64List()->Add(-1);
  EXPECT_EQ(L64->GetInt64List()->Count(), 1);

  // A blob field without a stream takes no text.
  DS.AddRecord();
  B->SetAsString(u"lost");
  EXPECT_TRUE(B->IsNull());

  // Replacing a value frees the old object; the set frees what the rows own (ASan checks).
  DS.First();
  auto* Other = new TMemoryStream();
  B->SetData(&Other);
  EXPECT_EQ(B->GetBlobStream(), Other);
  B->SetData(&Other);  // storing the same object again keeps it
  EXPECT_EQ(B->GetBlobStream(), Other);
  DS.AddRecord();
  L64->GetInt64List()->Add(1);
  EXPECT_TRUE(DS.DelRecord());
}

TEST(DataSetBlobs, FieldsThatDoNotFreeDataLeaveTheObjectToItsOwner) {
  TkvDataSet DS;
  TkvField* B = DS.AddField(u"b", dtBlob);
  DS.AddRecord();
  TMemoryStream Mine;
  TMemoryStream* P = &Mine;
  B->SetFreeData(false);
  B->SetData(&P);
  EXPECT_EQ(B->GetBlobStream(), &Mine);
  B->Clear();
  EXPECT_TRUE(B->IsNull());
  B->SetData(&P);
  DS.ClearData();  // must not free Mine
}

TEST(DataSetBlobs, BlobListBindsStreamsInMarkerOrder) {
  TkvDataSet DS;
  TkvField* I = DS.AddField(u"i", dtInt);
  TkvField* B = DS.AddField(u"b", dtBlob);
  TkvField* L32 = DS.AddField(u"l32", dtInt32a);
  TkvField* L64 = DS.AddField(u"l64", dtInt64a);
  TkvField* Empty64 = DS.AddField(u"e64", dtInt64a);
  DS.AddRecord();
  B->GetBlobStream()->WriteBuffer("raw", 3);
  L32->GetInt32List()->Add(0x01020304);
  L64->GetInt64List()->Add(-2);

  TkvBlobList List;
  EXPECT_FALSE(List.AddField(*I));
  for (TkvField* F : {B, L32, L64, Empty64}) EXPECT_TRUE(List.AddField(*F));
  List.AddBlob(nullptr, dtPropSet);
  TkvInt32List Loose;  // the caller's object, not the list's
  List.AddBlob(&Loose, dtPropSet);
  ASSERT_EQ(List.Count(), 6);
  List.Prepare();
  EXPECT_EQ(List.Items(0)->BlobStream(), B->GetBlobStream()) << "a blob binds the field's own stream";
  EXPECT_EQ(StreamBytes(List.Items(0)->BlobStream()), "raw");
  EXPECT_EQ(StreamBytes(List.Items(1)->BlobStream()), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(StreamBytes(List.Items(2)->BlobStream()), std::string(8, '\xFE').replace(1, 7, 7, '\xFF'));
  EXPECT_EQ(List.Items(3)->BlobStream(), nullptr) << "never created: bound as NULL";
  EXPECT_EQ(List.Items(4)->BlobStream(), nullptr);
  EXPECT_EQ(List.Items(5)->BlobStream(), nullptr) << "a property set is always NULL";
  List.Prepare();  // again: streams are made afresh
  EXPECT_EQ(List.Items(1)->BlobStream()->Position(), 0);
  EXPECT_EQ(List.Items(0)->BlobStream(), B->GetBlobStream());
}

TEST(DataSetPictures, PicturesAreEncodedByTypeAndDtIMGByTransparency) {
  TkvDataSet DS;
  struct Case {
    TkvFieldType T;
    TAlphaColor Colour;
    const char* Magic;
    bool Lossless;
  };
  const Case Cases[] = {
      {dtPNG, kGreen, "\x89PNG", true},        {dtBMP, kGreen, "BM", true},
      {dtJPEG, kGreen, "\xFF\xD8\xFF", false}, {dtIMG, kHalfRed, "\x89PNG", true},  // transparent: PNG keeps the alpha
      {dtIMG, kGreen, "\xFF\xD8\xFF", false},
  };
  std::vector<TkvField*> Fields;
  for (size_t i = 0; i < std::size(Cases); ++i) Fields.push_back(DS.AddField(u"p" + IntToStr(int32_t(i)), Cases[i].T));
  DS.AddRecord();
  TkvBlobList List;
  for (size_t i = 0; i < std::size(Cases); ++i) {
    Fields[i]->GetBitmap()->Assign(*Picture(8, 8, Cases[i].Colour));
    EXPECT_TRUE(List.AddField(*Fields[i]));
  }
  List.Prepare();
  for (size_t i = 0; i < std::size(Cases); ++i) {
    const Case& C = Cases[i];
    SCOPED_TRACE(UTF16ToUTF8(FieldTypeName(C.T)) + " " + C.Magic);
    TStream* S = List.Items(int32_t(i))->BlobStream();
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->Position(), 0);
    std::string Bytes = StreamBytes(S);
    EXPECT_EQ(Bytes.compare(0, std::strlen(C.Magic), C.Magic), 0);
    auto Back = Decode(S);
    EXPECT_EQ(Back->Width(), 8);
    EXPECT_EQ(Back->Height(), 8);
    if (C.Lossless) {
      EXPECT_EQ(PixelOf(*Back), PixelOf(*Fields[i]->GetBitmap()));
    }
    EXPECT_EQ(Back->IsTransparent(), (C.Colour >> 24) != 0xFF);
  }
}

TEST(DataSetPictures, AnEmptyPictureCannotBeBound) {
  TkvDataSet DS;
  TkvField* P = DS.AddField(u"p", dtPNG);
  DS.AddRecord();
  P->GetBitmap();
  TkvBlobList List;
  List.AddField(*P);
  EXPECT_THROW(List.Prepare(), EBitmapSavingFailed);
}

TEST(DataSetPictures, ExtensionsByTypeAndTransparency) {
  auto Clear = Picture(2, 2, kHalfRed);
  auto Opaque = Picture(2, 2, kGreen);
  TkvFieldBitmap NoPixels;
  EXPECT_EQ(TkvBaseField::GetImageExtension(Clear.get(), dtJPEG), u".jpg");
  EXPECT_EQ(TkvBaseField::GetImageExtension(Clear.get(), dtBMP), u".bmp");
  EXPECT_EQ(TkvBaseField::GetImageExtension(Opaque.get(), dtPNG), u".png");
  EXPECT_EQ(TkvBaseField::GetImageExtension(Clear.get(), dtIMG), u".png");
  EXPECT_EQ(TkvBaseField::GetImageExtension(&NoPixels, dtIMG), u".png");
  EXPECT_EQ(TkvBaseField::GetImageExtension(Opaque.get(), dtIMG), u".jpg");
  EXPECT_EQ(TkvBaseField::GetImageExtension(nullptr, dtIMG), u".jpg");
  EXPECT_EQ(TkvBaseField::GetImageExtension(Clear.get(), dtBlob), u"");
  // A class-library bitmap that is no TkvBitmap gets the same pixel test.
  TBitmap Plain(2, 2);
  Plain.Clear(kHalfRed);
  EXPECT_EQ(TkvBaseField::GetImageExtension(&Plain, dtIMG), u".png");
  Plain.Clear(kGreen);
  EXPECT_EQ(TkvBaseField::GetImageExtension(&Plain, dtIMG), u".jpg");

  TkvDataSet DS;
  TkvField* Img = DS.AddField(u"img", dtIMG);
  TkvField* S = DS.AddField(u"s", dtStr);
  DS.AddRecord();
  EXPECT_EQ(S->ImageExtension(), u"");
  EXPECT_EQ(S->GetBitmap(), nullptr);
  EXPECT_EQ(Img->GetBitmap()->BitmapType(), btGUI);
  EXPECT_EQ(Img->ImageExtension(), u".png");  // a new picture has no pixels
  Img->GetBitmap()->Assign(*Opaque);
  EXPECT_EQ(Img->ImageExtension(), u".jpg");
}

TEST(DataSetPictures, TakeDataPassesOwnershipBetweenFieldsOfOneImageType) {
  TkvDataSet A, B;
  TkvField* From = A.AddField(u"p", dtJPEG);
  TkvField* To = B.AddField(u"p", dtJPEG);
  TkvField* Other = B.AddField(u"q", dtPNG);
  A.AddRecord();
  B.AddRecord();
  TkvFieldBitmap* Pic = From->GetBitmap();
  Other->TakeData(*From);
  EXPECT_TRUE(From->FreeData()) << "types differ: nothing passes";
  To->TakeData(*From);
  EXPECT_EQ(To->GetBitmap(), Pic);
  EXPECT_FALSE(From->FreeData());
  A.ClearData();  // must not free Pic, which B's row owns now
  EXPECT_EQ(To->GetBitmap(), Pic);
}

// ---------------------------------------------------------------------------
// String lists
// ---------------------------------------------------------------------------

TEST(DataSet, StringListsFromAndToTheFieldsText) {
  TkvDataSet DS;
  TkvField* S = DS.AddField(u"s", dtStr);
  DS.AddRecord();
  S->SetAsString(u"one, two,three");
  auto L = S->CreateStringList();
  ASSERT_EQ(L->Count(), 3);
  EXPECT_EQ(L->Strings(1), u" two");
  L->Delete(0);
  S->SetUsingStringList(*L);
  EXPECT_EQ(S->AsString(), u" two\r\nthree\r\n");
}

}  // namespace
