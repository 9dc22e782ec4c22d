/*
 * Checks property sets as trees of typed values in memory and as ini-style text files. The file
 * tests build a set through Field, write it with WriteFile or WriteFileSection and compare raw
 * bytes, or put bytes on disk and see what ReadFile makes of them. Reading goes over what the set
 * already holds: an existing value's type decides how its text is converted, and an unknown key
 * becomes text. Other tests cover refused names, two processes sharing a file, and lookup,
 * copying, merging and listing without a file.
 */
#include "KV.PropertySet.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "KV.Int64List.h"
#include "System.DateUtils.h"
#include "System.IniFiles.h"
#include "TestRoot.h"

namespace {

String S16(const std::string& S) { return UTF8ToUTF16(S); }
using lmrtest::kBOM;

// The members initialise in declaration order, each from the one before, so Dir must stay first
// and File last. Path serves the byte-level helpers; File is the same path as the String that the
// property set takes.
class TPropertySetTest : public ::testing::Test {
 protected:
  std::string Dir = lmrtest::MakeTempDir("props");
  std::string Path = Dir + "/UserSettings";
  String File = S16(Path);
};

void SetInt(TkvPropertySet& P, const String& Name, int32_t V) { P.Field(Name, true, dtInt)->SetAsInteger(V); }
void SetStr(TkvPropertySet& P, const String& Name, const String& V) { P.Field(Name, true, dtStr)->SetAsString(V); }

// ---------------------------------------------------------------------------
// File format
// ---------------------------------------------------------------------------

TEST_F(TPropertySetTest, WriteFileGivesTheExactBytes) {
  TkvPropertySet P;
  SetStr(P, u"b", u"x");
  SetInt(P, u"A", 1);
  P.Field(u"W", u"Left", true, dtInt)->SetAsInteger(10);
  P.WriteFile(File);
  // Top-level values go into the section with the empty name, and a nested set becomes a section
  // of its own. Keys come in ordinal order, so A precedes b whatever the order of adding.
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), kBOM + "[]\r\nA=1\r\nb=x\r\n\r\n[W]\r\nLeft=10\r\n\r\n");

  // A nested set of a nested set gets a flat section, in the order sections are first written.
  P.Field(u"W", u"Inner", true, dtPropSet)->GetPropSet()->Field(u"K", true, dtStr)->SetAsString(u"v");
  P.WriteFile(File);
  // Inner comes before W because a section starts with its first written key. W's keys are visited
  // in order, Inner before Left, so K is written to [Inner] before Left opens [W].
  EXPECT_EQ(lmrtest::ReadFileBytes(Path),
            kBOM + "[]\r\nA=1\r\nb=x\r\n\r\n[Inner]\r\nK=v\r\n\r\n[W]\r\nLeft=10\r\n\r\n");
  TkvPropertySet R;
  R.ReadFile(File);
  ASSERT_NE(R.Field(u"Inner", u"K"), nullptr);
  EXPECT_EQ(R.Field(u"Inner", u"K")->AsString(), u"v");
}

TEST_F(TPropertySetTest, ValueTextsByType) {
  TFormatSettings Saved = FormatSettings();
  // The settings are global and shared with the other tests, so they are put back below. Num must
  // still be written as 2.5 with a point, since numbers in the file do not follow the user's
  // decimal separator.
  FormatSettings().DecimalSeparator = u',';  // a user locale with a decimal comma
  TkvPropertySet P;
  P.Field(u"Num", true, dtNumeric)->SetAsDouble(2.5);
  P.Field(u"On", true, dtBoolean)->SetAsBoolean(true);
  P.Field(u"Off", true, dtBoolean)->SetAsBoolean(false);
  P.Field(u"Big", true, dtInt64)->SetAsInt64(5000000000LL);
  P.Field(u"Neg", true, dtInt64)->SetAsInt64(-5000000000LL);
  P.Field(u"Byte", true, dtByte)->SetAsByte(200);
  TMemoryStream* Blob = P.Field(u"Blob", true, dtBlob)->GetBlobStream();
  const uint8_t Bytes[] = {0x00, 0xFF, 0x10, 0xAB};
  Blob->WriteBuffer(Bytes, 4);
  // The list is written as the raw bytes of its 64-bit items in hex, lowest byte first: 1 gives
  // 0100000000000000 and 0x0102030405060708 gives 0807060504030201.
  TkvInt64List* Ids = P.Field(u"Ids", true, dtInt64a)->GetInt64List();
  Ids->Add(int64_t(1));
  Ids->Add(int64_t(0x0102030405060708LL));
  // Rich and Nothing have no line in the expected text: rich text and null values are not written
  // to the file.
  P.Field(u"Rich", true, dtRTF)->SetAsString(u"{\\rtf}");
  P.Field(u"Nothing", true, dtNull);
  const TDateTime When = EncodeDateTime(2024, 3, 5, 14, 7, 9, 0);
  P.Field(u"When", true, dtDateTime)->SetAsDateTime(When);
  P.WriteFile(File);
  // WhenText has to be made before the settings are restored, so that it uses the ones WriteFile
  // used.
  const std::string WhenText = UTF16ToUTF8(DateTimeToStr(When, FormatSettings()));
  FormatSettings() = Saved;
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), kBOM +
                                              "[]\r\n"
                                              "Big=5000000000\r\n"
                                              "Blob=00FF10AB\r\n"
                                              "Byte=200\r\n"
                                              "Ids=01000000000000000807060504030201\r\n"
                                              "Neg=-5000000000\r\n"
                                              "Num=2.5\r\n"
                                              "Off=0\r\n"
                                              "On=1\r\n"
                                              "When=" +
                                              WhenText +
                                              "\r\n"
                                              "\r\n");

  // Read back over values of the same types.
  TkvPropertySet R;
  // These empty typed values tell ReadFile how to convert; without them the keys would arrive as
  // dtStr.
  R.Field(u"Big", true, dtInt64);
  R.Field(u"Neg", true, dtInt64);
  R.Field(u"Blob", true, dtBlob);
  R.Field(u"Ids", true, dtInt64a);
  R.Field(u"When", true, dtDateTime);
  R.Field(u"Num", true, dtNumeric);
  R.ReadFile(File);
  EXPECT_EQ(R.Field(u"Big")->AsInt64(), 5000000000LL);
  EXPECT_EQ(R.Field(u"Neg")->AsInt64(), -5000000000LL);
  TMemoryStream* B = R.Field(u"Blob")->GetBlobStream();
  ASSERT_EQ(B->Size(), 4);
  EXPECT_EQ(memcmp(B->Memory(), Bytes, 4), 0);
  TkvInt64List* L = R.Field(u"Ids")->GetInt64List();
  ASSERT_EQ(L->Count(), 2);
  EXPECT_EQ(L->Items()[1], 0x0102030405060708ULL);
  // A TDateTime counts days, so 1/86400 is one second; the text form may drop anything finer.
  EXPECT_NEAR(R.Field(u"When")->AsDateTime(), When, 1.0 / 86400);
  EXPECT_EQ(R.Field(u"Num")->AsDouble(), 2.5);
}

// ---------------------------------------------------------------------------
// Reading over defaults
// ---------------------------------------------------------------------------

TEST_F(TPropertySetTest, ReadingAFileIntoAnEmptySetGivesTexts) {
  lmrtest::WriteFileBytes(Path, kBOM + "[]\r\nA=1\r\nb=x\r\n\r\n[W]\r\nLeft=10\r\n\r\n");
  TkvPropertySet P;
  P.ReadFile(File);
  ASSERT_TRUE(P.Contains(u"A") && P.Contains(u"b") && P.Contains(u"W", u"Left"));
  EXPECT_EQ(P.Field(u"A")->FieldType(), dtStr);
  EXPECT_EQ(P.Field(u"A")->AsString(), u"1");
  EXPECT_EQ(P.Field(u"b")->AsString(), u"x");
  EXPECT_EQ(P.Field(u"W", u"Left")->FieldType(), dtStr);
  EXPECT_EQ(P.Field(u"W", u"Left")->AsString(), u"10");

  // Over typed defaults the keys take the defaults' types; what the file lacks stays.
  TkvPropertySet T;
  SetInt(T, u"A", 5);
  SetStr(T, u"Kept", u"default");
  T.ReadFile(File);
  EXPECT_EQ(T.Field(u"A")->FieldType(), dtInt);
  EXPECT_EQ(T.Field(u"A")->AsInteger(), 1);
  EXPECT_EQ(T.Field(u"Kept")->AsString(), u"default");

  // The byte-order mark is optional.
  lmrtest::WriteFileBytes(Path, "[]\r\nA=3\r\n");
  T.ReadFile(File);
  EXPECT_EQ(T.Field(u"A")->AsInteger(), 3);
}

TEST_F(TPropertySetTest, TypedReadsKeepTheDefaultWhenTheTextDoesNotFit) {
  // Text that does not convert leaves Initial in place: 5000000000 is too big for dtInt, and 0x
  // has no digits. A byte instead wraps, 300 - 256 = 44. 705032704 is 5000000000 - 4294967296, the
  // low 32 bits of the large case, and must still read as itself. A number accepts a comma or a
  // point as decimal sign, and text loses its outer blanks.
  struct TCase {
    TkvFieldType Type;
    const char16_t* Initial;  // set through AsString (dtBoolean: "0"/"1")
    const char* Text;
    const char16_t* Expected;  // AsString afterwards
  } Cases[] = {
      {dtInt, u"7", "abc", u"7"},
      {dtInt, u"7", "0x1F", u"31"},
      {dtInt, u"7", "0x", u"7"},
      {dtInt, u"7", "-3", u"-3"},
      {dtInt, u"7", "5000000000", u"7"},
      {dtBoolean, u"1", "True", u"True"},
      {dtBoolean, u"0", "1", u"True"},
      {dtBoolean, u"1", "0", u"False"},
      {dtNumeric, u"1", "2,5", u"2.5"},
      {dtNumeric, u"1", "2.5", u"2.5"},
      {dtNumeric, u"1", "x", u"1"},
      {dtInt64, u"1", "5000000000", u"5000000000"},
      {dtInt64, u"1", "705032704", u"705032704"},
      {dtInt64, u"1", "0xFFFFFFFF", u"-1"},  // eight hex digits read as 32 bits, as before
      {dtInt64, u"1", "0x100000000", u"4294967296"},
      {dtInt64, u"1", "many", u"1"},
      {dtByte, u"1", "300", u"44"},
      {dtStr, u"d", "  padded  ", u"padded"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Text) + " as " + UTF16ToUTF8(FieldTypeName(C.Type)));
    lmrtest::WriteFileBytes(Path, std::string("[]\r\nK=") + C.Text + "\r\n");
    TkvPropertySet P;
    TkvPropertyValue* V = P.Field(u"K", true, C.Type);
    if (C.Type == dtBoolean)
      V->SetAsBoolean(String(C.Initial) == u"1");
    else if (C.Type == dtNumeric)
      V->SetAsDouble(StrToFloat(C.Initial, TFormatSettings::Invariant()));
    else
      V->SetAsString(C.Initial);
    P.ReadFile(File);
    EXPECT_EQ(P.Field(u"K")->FieldType(), C.Type);
    // V was taken before the read and is still used here: ReadFile changes an existing value in
    // place. Numbers are formatted with the invariant settings so that 2.5 is expected in any
    // locale.
    const String Got = C.Type == dtNumeric ? FloatToStr(V->AsDouble(), TFormatSettings::Invariant()) : V->AsString();
    EXPECT_EQ(Got, C.Expected);
  }
}

TEST_F(TPropertySetTest, ASectionNamingAPlainValueIsSkipped) {
  lmrtest::WriteFileBytes(Path, "[]\r\nName=v\r\n[Name]\r\nK=1\r\n[Fresh]\r\nK=2\r\n");
  TkvPropertySet P;
  SetStr(P, u"Name", u"plain");
  P.ReadFile(File);
  // The [] section sets Name to v; [Name] then meets a plain value, and its K is neither put
  // inside it nor moved to the top level.
  EXPECT_EQ(P.Field(u"Name")->AsString(), u"v");
  EXPECT_FALSE(P.Contains(u"K"));
  ASSERT_EQ(P.Field(u"Fresh")->FieldType(), dtPropSet);
  EXPECT_EQ(P.Field(u"Fresh", u"K")->AsString(), u"2");
}

TEST_F(TPropertySetTest, LineBreaksInTextsSurviveAWriteAndRead) {
  TkvPropertySet P;
  // Written raw, this text would end the line and open a section Evil with a key Admin. The writer
  // has to encode the breaks so that the reader restores the same text.
  SetStr(P, u"Note", u"first\r\n[Evil]\r\nAdmin=1");
  SetStr(P, u"After", u"z");
  P.WriteFile(File);
  TkvPropertySet R;
  R.ReadFile(File);
  EXPECT_FALSE(R.Contains(u"Evil"));
  EXPECT_FALSE(R.Contains(u"Admin"));
  EXPECT_EQ(R.Field(u"Note")->AsString(), u"first\r\n[Evil]\r\nAdmin=1");
  EXPECT_EQ(R.Field(u"After")->AsString(), u"z");
}

// A picture whose header names a known type but whose body is damaged keeps the value's
// picture, and the keys after it are still read.
TEST_F(TPropertySetTest, ADamagedPictureKeepsItsDefaultAndTheNextKeysAreRead) {
  struct TCase {
    TkvFieldType Type;
    const char* Hex;
  } Cases[] = {
      {dtPNG, "89504E470D0A1A0A0000000D4948445200000010000000100806000000DEADBEEF0102030405"},
      {dtJPEG, "FFD8FFE000104A46494600010100000100010000FFDB00FF0102030405060708"},
      {dtBMP, "424D3600000000000000360000002800000010000000100000000100200000000000FFFF"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(FieldTypeName(C.Type)));
    lmrtest::WriteFileBytes(Path, std::string("[]\r\nPicture=") + C.Hex +
                                      "\r\nSize=2\r\nName=after\r\n"
                                      "[Sub]\r\nK=later section\r\n");
    TkvPropertySet P;
    TkvPropertyValue* Picture = P.Field(u"Picture", true, C.Type);
    // A 3 by 2 picture marks the default; an emptied bitmap would no longer have this size.
    Picture->GetBitmap()->Clear(3, 2);
    SetInt(P, u"Size", 1);
    SetStr(P, u"Name", u"before");
    // ReadFile has to handle the decoding error itself; an exception leaving it would stop the
    // read before Size, Name and [Sub].
    ASSERT_NO_THROW(P.ReadFile(File));
    EXPECT_EQ(Picture->GetBitmap()->Width(), 3);
    EXPECT_EQ(Picture->GetBitmap()->Height(), 2);
    EXPECT_EQ(P.Field(u"Size")->AsInteger(), 2);
    EXPECT_EQ(P.Field(u"Name")->AsString(), u"after");
    ASSERT_NE(P.Field(u"Sub", u"K"), nullptr);
    EXPECT_EQ(P.Field(u"Sub", u"K")->AsString(), u"later section");
  }
}

// A name that would not read back as written is refused before the file is touched.
TEST_F(TPropertySetTest, NamesThatWouldNotReadBackAreRefused) {
  TkvPropertySet Good;
  SetStr(Good, u"Kept", u"1");
  Good.WriteFile(File);
  const std::string Before = lmrtest::ReadFileBytes(Path);
  // These names would change meaning in the file: a line break starts a new line, a=b would read
  // as key a with value b=1, and a leading blank would be trimmed, giving K.
  struct TCase {
    const char* What;
    std::function<void(TkvPropertySet&)> Fill;
  } Cases[] = {
      {"key with a line break", [](TkvPropertySet& P) { SetStr(P, u"a\r\n[Evil]\r\nAdmin", u"1"); }},
      {"key with =", [](TkvPropertySet& P) { SetStr(P, u"a=b", u"1"); }},
      {"nested set with a line feed", [](TkvPropertySet& P) { P.Field(u"S\nT", u"K", true, dtInt)->SetAsInteger(1); }},
      {"key in a nested set with a blank",
       [](TkvPropertySet& P) { P.Field(u"S", u" K", true, dtInt)->SetAsInteger(1); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TkvPropertySet P;
    // Kept differs from the 1 on disk, so even a partly done write would change the bytes compared
    // below.
    SetStr(P, u"Kept", u"2");
    C.Fill(P);
    EXPECT_THROW(P.WriteFile(File), EIniFileException);
    EXPECT_THROW(P.WriteFileSection(File, u"Live"), EIniFileException);
    EXPECT_EQ(lmrtest::ReadFileBytes(Path), Before);
  }
}

TEST_F(TPropertySetTest, WriteFileSectionLeavesOtherSectionsAlone) {
  lmrtest::WriteFileBytes(Path, kBOM + "[Live]\r\nOld=1\r\n\r\n[Alt]\r\n ; kept\r\nX = 1\r\nbare\r\n\r\n");
  TkvPropertySet P;
  SetInt(P, u"Width", 800);
  P.Field(u"Sub", u"K", true, dtStr)->SetAsString(u"s");
  // A section is replaced as a whole, so Old disappears. [Sub] precedes [Live] because Sub sorts
  // before Width and its section is written to first. In Alt the comment line is lost and X = 1
  // becomes X=1, while the line without = is kept.
  P.WriteFileSection(File, u"Live");
  // Live and the nested set's section are replaced and move to the end; Alt stays, its
  // lines as the reader normalised them.
  EXPECT_EQ(lmrtest::ReadFileBytes(Path),
            kBOM + "[Alt]\r\nX=1\r\nbare\r\n\r\n[Sub]\r\nK=s\r\n\r\n[Live]\r\nWidth=800\r\n\r\n");
}

TEST_F(TPropertySetTest, AMissingFileChangesNothing) {
  TkvPropertySet P;
  SetInt(P, u"A", 1);
  P.ReadFile(S16(Dir + "/missing"));
  EXPECT_EQ(P.Dictionary().size(), 1u);
}

// Two processes rewriting their own sections of one file keep each other's values.
TEST_F(TPropertySetTest, ConcurrentProcessesDoNotLoseEachOthersSections) {
  auto Writer = [&](const String& Section) {
    const pid_t Pid = fork();
    if (Pid == 0) {
      int Rc = 0;
      // An exception must not leave the child's branch, or the child would go on as a second copy
      // of the test run; it is reported through the exit code instead.
      try {
        for (int32_t I = 1; I <= 20; ++I) {
          TkvPropertySet S;
          SetInt(S, u"Count", I);
          // WriteFileSection has to carry over the other process's section, so reading the file
          // and writing it back must not interleave with the other process; otherwise an older
          // Count could be put back.
          S.WriteFileSection(File, Section);
        }
      } catch (...) {
        Rc = 1;
      }
      // _exit skips exit handlers and the flushing of output buffers inherited from the parent,
      // which would otherwise run or print twice.
      _exit(Rc);
    }
    return Pid;
  };
  const pid_t A = Writer(u"ProcessA");
  const pid_t B = Writer(u"ProcessB");
  for (pid_t Pid : {A, B}) {
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  }
  TkvPropertySet R;
  R.ReadFile(File);
  ASSERT_TRUE(R.Contains(u"ProcessA", u"Count"));
  ASSERT_TRUE(R.Contains(u"ProcessB", u"Count"));
  EXPECT_EQ(R.Field(u"ProcessA", u"Count")->AsString(), u"20");
  EXPECT_EQ(R.Field(u"ProcessB", u"Count")->AsString(), u"20");
}

// ---------------------------------------------------------------------------
// Values and sets in memory
// ---------------------------------------------------------------------------

TEST_F(TPropertySetTest, GetAndSetPropertyValue) {
  TkvPropertySet P;
  SetStr(P, u"Comma", u"12,5");
  SetStr(P, u"Word", u"abc");
  P.Field(u"Null", true, dtInt);
  // The default's type steers the result. With a numeric default the text 12,5 becomes the double
  // 12.5, although the default itself is an integer; with a text default below it stays as it is.
  // Text that is no number comes back as text, not as the default.
  Variant V = P.GetPropertyValue(u"Comma", Variant(0));
  EXPECT_EQ(VarType(V), varDouble);
  EXPECT_EQ(V.AsDouble(), 12.5);
  V = P.GetPropertyValue(u"Word", Variant(1.0));
  EXPECT_TRUE(VarIsStr(V));
  EXPECT_EQ(V.AsString(), u"abc");
  EXPECT_EQ(P.GetPropertyValue(u"Missing", Variant(7)).AsInteger(), 7);
  EXPECT_EQ(P.GetPropertyValue(u"Null", Variant(7)).AsInteger(), 7);
  EXPECT_EQ(P.GetPropertyValue(u"Comma", Variant(u"d")).AsString(), u"12,5");

  // The result tells whether anything changed: storing 3 again gives false.
  EXPECT_TRUE(P.SetPropertyValue(u"N", dtInt, Variant(3)));
  EXPECT_FALSE(P.SetPropertyValue(u"N", dtInt, Variant(3)));
  EXPECT_TRUE(P.SetPropertyValue(u"N", dtStr, Variant(u"4")));
  EXPECT_EQ(P.Field(u"N")->FieldType(), dtInt);  // the existing value keeps its type
  EXPECT_EQ(P.Field(u"N")->AsInteger(), 4);
  // N already has a value, so 9 is not stored; M is missing and gets it.
  EXPECT_FALSE(P.SetPropertyValueIfNeeded(u"N", dtInt, Variant(9)));
  EXPECT_TRUE(P.SetPropertyValueIfNeeded(u"M", dtInt, Variant(9)));
  EXPECT_EQ(P.GetPropertyValue(u"M", Variant(0)).AsInteger(), 9);
  EXPECT_TRUE(P.SetPropertyValue(u"Word", dtStr, Variant(5)));  // text vs number: different
}

TEST_F(TPropertySetTest, FieldLookupsAndRemoval) {
  TkvPropertySet P;
  EXPECT_EQ(P.Field(u"S", u"K"), nullptr);
  EXPECT_EQ(P.Field(u"S", u"K", false, dtInt), nullptr);
  EXPECT_FALSE(P.Contains(u"S"));
  TkvPropertyValue* K = P.Field(u"S", u"K", true, dtInt);
  ASSERT_NE(K, nullptr);
  EXPECT_TRUE(K->IsNull());
  EXPECT_EQ(K->Owner(), P.Field(u"S")->GetPropSet());
  SetInt(P, u"Plain", 1);
  EXPECT_EQ(P.Field(u"Plain", u"K"), nullptr);  // not a nested set
  EXPECT_EQ(P.Field(u"Plain")->GetPropSet(), nullptr);
  EXPECT_FALSE(P.Contains(u"k"));  // names are exact

  // With the next line, three values named K exist: at the top, in S and in Deep inside S.
  // RemoveRecursive has to reach the last one, two levels down, while the nested sets themselves
  // stay.
  P.Field(u"S", u"Deep", true, dtPropSet)->GetPropSet()->Field(u"K", true, dtInt);
  SetInt(P, u"K", 2);
  P.RemoveRecursive(u"K");
  EXPECT_FALSE(P.Contains(u"K"));
  EXPECT_FALSE(P.Contains(u"S", u"K"));
  EXPECT_FALSE(P.Field(u"S", u"Deep")->GetPropSet()->Contains(u"K"));
  P.Remove(u"S", u"Deep");
  EXPECT_FALSE(P.Contains(u"S", u"Deep"));
  P.Remove(u"Plain", u"x");  // not a nested set: nothing
  EXPECT_TRUE(P.Contains(u"Plain"));
}

TEST_F(TPropertySetTest, AssignIsDeepAndBlobsArriveEmpty) {
  TkvPropertySet P;
  SetStr(P, u"T", u"text");
  P.Field(u"Blob", true, dtBlob)->GetBlobStream()->WriteBuffer("abc", 3);
  P.Field(u"N", u"K", true, dtInt)->SetAsInteger(1);
  TkvPropertySet C;
  SetInt(C, u"Gone", 1);
  C.Assign(&P);
  EXPECT_FALSE(C.Contains(u"Gone"));
  EXPECT_EQ(C.Field(u"T")->AsString(), u"text");
  ASSERT_FALSE(C.Field(u"Blob")->IsNull());
  // The copy has a stream, so it is not null, but the three bytes of the source are not copied.
  // Code that needs the content has to transfer it itself.
  EXPECT_EQ(C.Field(u"Blob")->GetBlobStream()->Size(), 0);
  // Changing the copy's nested value must not reach P, so nested sets are duplicated rather than
  // shared.
  C.Field(u"N", u"K")->SetAsInteger(2);
  EXPECT_EQ(P.Field(u"N", u"K")->AsInteger(), 1);
  C.Assign(nullptr);
  EXPECT_TRUE(C.Dictionary().empty());

  TkvPropertySet D;
  D.AssignPropertySetToSection(&P, u"Copy");
  EXPECT_EQ(D.Field(u"Copy", u"T")->AsString(), u"text");
  TkvPropertySet E;
  E.AssignSection(&P, u"N");
  EXPECT_EQ(E.Field(u"N", u"K")->AsInteger(), 1);
  E.AssignSection(&P, u"T");  // not a nested set there: the section only goes
  EXPECT_FALSE(E.Contains(u"T"));
}

TEST_F(TPropertySetTest, MergeWithAndWithoutOverride) {
  TkvPropertySet Mine, Theirs;
  SetInt(Mine, u"Both", 1);
  Mine.Field(u"N", u"A", true, dtInt)->SetAsInteger(1);
  SetInt(Theirs, u"Both", 2);
  SetInt(Theirs, u"Only", 3);
  Theirs.Field(u"N", u"A", true, dtInt)->SetAsInteger(2);
  Theirs.Field(u"N", u"B", true, dtInt)->SetAsInteger(4);

  TkvPropertySet Keep;
  Keep.Assign(&Mine);
  // Without override existing values win and missing ones are added, also inside nested sets: A
  // stays 1 and B arrives with 4.
  Keep.Merge(&Theirs, false);
  EXPECT_EQ(Keep.Field(u"Both")->AsInteger(), 1);
  EXPECT_EQ(Keep.Field(u"Only")->AsInteger(), 3);
  EXPECT_EQ(Keep.Field(u"N", u"A")->AsInteger(), 1);
  EXPECT_EQ(Keep.Field(u"N", u"B")->AsInteger(), 4);

  TkvPropertySet Over;
  Over.Assign(&Mine);
  Over.Merge(&Theirs, true);
  EXPECT_EQ(Over.Field(u"Both")->AsInteger(), 2);
  EXPECT_EQ(Over.Field(u"N", u"A")->AsInteger(), 2);
  Over.Merge(nullptr, true);
  EXPECT_EQ(Over.Dictionary().size(), 3u);
}

TEST_F(TPropertySetTest, DelimitedListAndListing) {
  TkvPropertySet P;
  SetStr(P, u"L", u"a b;c;;\"d\"");
  // The semicolon is the one separator: the blank in "a b" does not split, and the empty item
  // between two semicolons is kept, which makes four.
  auto L = P.DelimitedFieldToStringList(u"L", u';');
  ASSERT_EQ(L->Count(), 4);
  EXPECT_EQ((*L)[0], u"a b");
  EXPECT_EQ((*L)[2], u"");
  EXPECT_EQ(P.DelimitedFieldToStringList(u"Missing", u';')->Count(), 0);

  TkvPropertySet Q;
  SetInt(Q, u"B", 2);
  Q.Field(u"A", true, dtBoolean)->SetAsBoolean(true);
  Q.Field(u"Null", true, dtStr);
  Q.Field(u"N", u"X", true, dtBlob)->GetBlobStream();
  TStringList Lines;
  // Values are listed in name order, nested ones four spaces deeper. An empty blob still shows as
  // a blob, unlike the unset text, which shows as null.
  Q.WriteToStringList(Lines, 0);
  EXPECT_EQ(Lines.Text(),
            u"A (dtBoolean): True\r\nB (dtInt): 2\r\nN (dtPropSet): \r\n    X (dtBlob): <blob>\r\n"
            u"Null (dtStr): <null>\r\n");
  // The inspector's stream gets the same lines as text without a byte-order mark.
  TStringStream Stream;
  Q.DebugInspect(Stream);
  EXPECT_EQ(Stream.DataString(), Lines.Text());
}

}  // namespace
