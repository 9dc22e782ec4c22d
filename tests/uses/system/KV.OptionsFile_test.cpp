/*
 * Checks TkvOptionsFile by comparing its answers with the exact bytes on disk. A section is
 * selected with SetTree, and reads and writes then apply to it. Edits show up in reads at once but
 * reach the file through SaveChanges.
 */
#include "KV.OptionsFile.h"

#include <gtest/gtest.h>

#include "TestRoot.h"

namespace {

TEST(TkvOptionsFileTest, ForceCreateWritesTheByteOrderMarkOnly) {
  const std::string Path = lmrtest::MakeTempDir("opt") + "/Profile.lmp";
  {
    TkvOptionsFile F(UTF8ToUTF16(Path), true);
    F.SetTree(u"Profile");
    EXPECT_EQ(F.ReadString(u"Name", u"def"), u"def");
    EXPECT_FALSE(F.ValueExists(u"Name"));
  }
  // The inner scope has ended, so the object is gone before the bytes are read.
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), "\xEF\xBB\xBF");
  // Without ForceCreate a missing file stays missing.
  const std::string Other = Path + ".2";
  { TkvOptionsFile F(UTF8ToUTF16(Other), false); }
  EXPECT_EQ(lmrtest::ReadFileBytes(Other), "");
}

TEST(TkvOptionsFileTest, ReadsOneSectionAndWritesOnlyOnSave) {
  const std::string Path = lmrtest::MakeTempDir("opt") + "/ComputerID";
  lmrtest::WriteFileBytes(Path,
                          "\xEF\xBB\xBF[Other]\r\nName=wrong\r\n[Profile]\r\nName=Main\r\nHex=0x1f\r\n"
                          "Dec=-4\r\nBad=12a\r\nShort=0x\r\n");
  TkvOptionsFile F(UTF8ToUTF16(Path), false);
  F.SetTree(u"Profile");
  // Key lookup ignores case.
  EXPECT_EQ(F.ReadString(u"name"), u"Main");
  // 0x1f is 1 * 16 + 15 = 31.
  EXPECT_EQ(F.ReadInteger(u"Hex"), 31);
  EXPECT_EQ(F.ReadInteger(u"Dec", 9), -4);
  // The whole text must be a number: 12a is not cut to 12, and 0x has no digits, so both give the
  // default.
  EXPECT_EQ(F.ReadInteger(u"Bad", 9), 9);
  EXPECT_EQ(F.ReadInteger(u"Short", 9), 9);
  EXPECT_EQ(F.ReadInteger(u"Missing"), 0);
  F.WriteString(u"Name", u"Renamed");
  F.WriteString(u"New", u"1");
  EXPECT_EQ(F.ReadString(u"Name"), u"Renamed");
  const std::string Before = lmrtest::ReadFileBytes(Path);
  F.SetTree(u"Other");
  EXPECT_EQ(F.ReadString(u"Name"), u"wrong");
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), Before);  // nothing written yet
  F.SaveChanges();
  // The new key goes to the end of its section, and untouched values keep their text, such as
  // 0x1f.
  EXPECT_EQ(lmrtest::ReadFileBytes(Path),
            "\xEF\xBB\xBF[Other]\r\nName=wrong\r\n\r\n[Profile]\r\nName=Renamed\r\nHex=0x1f\r\nDec=-4\r\n"
            "Bad=12a\r\nShort=0x\r\nNew=1\r\n\r\n");
}

}  // namespace
