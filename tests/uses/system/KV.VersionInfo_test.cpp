/*
 * Checks how dotted version texts are packed into a number, compared and shortened, and what is
 * read from the program itself, a file without version data and a missing path.
 */
#include "KV.VersionInfo.h"

#include "OS.KnownFolders.h"
#include "TestRoot.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionStrings, FieldsOfVersionNumbers) {
  struct Case {
    const char16_t* S;
    uint64_t Expect;
  };
  // Each part takes 16 bits, the first one highest. A number is stored plus 2, so 8 becomes
  // 0x000A; this leaves 0 for "A" or an absent part and 1 for "B", which places letters before the
  // number 0.
  const Case cases[] = {
      {u"8.0.7.0", 0x000A000200090002ull},
      {u"6.5.1.0", 0x0008000700030002ull},
      {u"8..1", 0x000A000000030000ull},  // an empty part keeps its place
      {u"7.A", 0x0009000000000000ull},
      {u"7.B", 0x0009000100000000ull},
      {u"1.2.3.4.5", 0x0003000400050006ull},  // parts after the fourth are ignored
      {u"", 0},
      {u"1.70000", 0x0003FFFF00000000ull},  // clamped, does not spill into field one
  };
  for (const auto& c : cases) EXPECT_EQ(VersionStringToInt64(c.S), c.Expect) << UTF16ToUTF8(c.S);
  EXPECT_THROW(VersionStringToInt64(u"8.x"), EConvertError);
}

TEST(VersionStrings, Compare) {
  struct Case {
    const char16_t* A;
    const char16_t* B;
    int32_t Expect;
  };
  // Only the parts both texts have are compared, so "8.0" equals "8.0.1".
  const Case cases[] = {
      {u"6.5.1.0", u"8.0.7.0", -1}, {u"7.A", u"7.B", -1},  {u"7.B", u"7.0", -1},        {u"8.0.6.9", u"8.0.7.0", -1},
      {u"8.1", u"8.0.9", 1},        {u"8.0", u"8.0.1", 0}, {u"8.0.7.0", u"8.0.7.0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersionStrings(c.A, c.B), c.Expect) << UTF16ToUTF8(c.A) << " vs " << UTF16ToUTF8(c.B);
    EXPECT_EQ(CompareVersionStrings(c.B, c.A), -c.Expect);
  }
  // The second argument is the number of dots to keep.
  EXPECT_EQ(TruncateVersionString(u"8.0.7.0", 1), u"8.0");
  EXPECT_EQ(TruncateVersionString(u"8.0", 3), u"8.0");
  EXPECT_EQ(CountDots(u"8.0.7.0"), 3);
}

TEST(VersionInfo, ProgramAndOtherFiles) {
  EXPECT_EQ(AppVersionInfo().FileVersion, u"8.0.7.0");
  EXPECT_EQ(AppVersionInfo().ProductBuild, u"8.0.7");
  EXPECT_EQ(ReadFileVersionInfo(OSProgramFileName()).ProductName, u"Lumorascene");
  std::string other = lmrtest::MakeTempDir() + "/plain.bin";
  // Starts like an executable but carries no version data, so the fields must come back empty
  // without an exception.
  lmrtest::WriteFileBytes(other, "MZ not really");
  TVersionInfo v = ReadFileVersionInfo(UTF8ToUTF16(other));
  EXPECT_TRUE(v.CompanyName.empty() && v.FileVersion.empty() && v.ProductBuild.empty());
  EXPECT_TRUE(ReadFileVersionInfo(u"/no/such/file").ProductName.empty());
}

}  // namespace
