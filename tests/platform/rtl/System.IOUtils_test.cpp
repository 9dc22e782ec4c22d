/*
 * Checks the file-name functions, which work on text alone, and then the calls that touch the
 * disk, the clock and the environment. The name tests are tables or single calls with literal
 * results. The disk tests work in temporary folders and depend on their order, since each step
 * builds on the files and folders the previous ones left behind. Most failures are expected as a
 * return value, such as false or -1, and a few as exceptions.
 */
#include "System.IOUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "System.DateUtils.h"
#include "TestRoot.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

TEST(FileNames, PartsOfAName) {
  // Path keeps its trailing delimiter and Dir drops it, except where that would empty the root or
  // where the delimiter is doubled, as in "a//".
  struct Case {
    String Name, Path, Dir, File, Ext;
  };
  const Case Cases[] = {
      {u"/a/b/c.txt", u"/a/b/", u"/a/b", u"c.txt", u".txt"},
      {u"/c.txt", u"/", u"/", u"c.txt", u".txt"},
      {u"c.tar.gz", u"", u"", u"c.tar.gz", u".gz"},
      {u"/a.b/c", u"/a.b/", u"/a.b", u"c", u""},
      {u"/a/b/", u"/a/b/", u"/a/b", u"", u""},
      {u"a//b", u"a//", u"a//", u"b", u""},
      {u".hidden", u"", u"", u".hidden", u".hidden"},
      {u"", u"", u"", u"", u""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Name));
    EXPECT_EQ(ExtractFilePath(C.Name), C.Path);
    EXPECT_EQ(ExtractFileDir(C.Name), C.Dir);
    EXPECT_EQ(ExtractFileName(C.Name), C.File);
    EXPECT_EQ(ExtractFileExt(C.Name), C.Ext);
  }
  EXPECT_EQ(ChangeFileExt(u"/a/b.txt", u".bak"), u"/a/b.bak");
  // The dot belongs to the folder name, so the file has no extension to replace and the new one is
  // appended.
  EXPECT_EQ(ChangeFileExt(u"/a.d/b", u".bak"), u"/a.d/b.bak");
  EXPECT_EQ(ChangeFileExt(u"b.txt", u""), u"b");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a"), u"/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a/"), u"/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u""), u"/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a/"), u"/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a"), u"/a");
  // Even the root loses its delimiter here, whereas ExtractFileDir keeps it for "/c.txt".
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/"), u"");
}

TEST(FileNames, ExpandFileName) {
  EXPECT_EQ(ExpandFileName(u"/a/./b//c/../d"), u"/a/b/d");
  EXPECT_EQ(ExpandFileName(u"/a/b/"), u"/a/b/");
  EXPECT_EQ(ExpandFileName(u"/../.."), u"/");
  EXPECT_EQ(ExpandFileName(u""), u"");
  // The current folder belongs to the whole process, so it is saved here and put back at the end
  // for the tests that follow.
  String Cwd = GetCurrentDir();
  std::string Dir = lmrtest::MakeTempDir("expand");
  ASSERT_TRUE(SetCurrentDir(U(Dir)));
  // Read back instead of reusing Dir: if the temporary path runs through a symbolic link, the
  // system may report the resolved name.
  String Here = GetCurrentDir();
  EXPECT_EQ(ExpandFileName(u"x/../y.txt"), Here + u"/y.txt");
  EXPECT_EQ(ExpandFileName(u".."), ExtractFileDir(Here));
  SetCurrentDir(Cwd);
}

TEST(FileSystem, FoldersAndFiles) {
  String Root = U(lmrtest::MakeTempDir("fsys"));
  String Deep = Root + u"/one/tw\u00f6/three/";
  EXPECT_FALSE(DirectoryExists(Deep));
  EXPECT_TRUE(ForceDirectories(Deep));
  EXPECT_TRUE(DirectoryExists(Deep));
  EXPECT_TRUE(ForceDirectories(Deep));  // already there
  // An existing folder is a failure for CreateDir but a success for ForceDirectories.
  EXPECT_FALSE(CreateDir(Root + u"/one"));
  EXPECT_THROW(ForceDirectories(u""), EInOutError);

  String F = Deep + u"song.txt";
  lmrtest::WriteFileBytes(UTF16ToUTF8(F), "12345");
  EXPECT_TRUE(FileExists(F));
  EXPECT_FALSE(FileExists(Deep));
  EXPECT_FALSE(DirectoryExists(F));
  EXPECT_EQ(FileSize(F), 5);
  EXPECT_EQ(FileSize(Deep), -1);
  EXPECT_EQ(FileSize(Deep + u"none"), -1);

  TDateTime Age = 0;
  ASSERT_TRUE(FileAge(F, Age));
  time_t Now = time(nullptr);
  struct tm L;
  localtime_r(&Now, &L);
  // FileAge gives local time in days. Unix seconds are shifted by the zone offset, divided by
  // 86400 and moved by 25569, the day number of 1 January 1970. The check allows a minute of
  // difference.
  double NowLocal = 25569.0 + static_cast<double>(Now + L.tm_gmtoff) / 86400.0;
  EXPECT_NEAR(Age, NowLocal, 60.0 / 86400.0);
  EXPECT_FALSE(FileAge(Deep + u"none", Age));

  // Renaming never replaces an existing entry, as on Windows.
  String G = Deep + u"other.txt";
  lmrtest::WriteFileBytes(UTF16ToUTF8(G), "keep");
  EXPECT_FALSE(RenameFile(F, G));
  EXPECT_EQ(lmrtest::ReadFileBytes(UTF16ToUTF8(G)), "keep");
  EXPECT_TRUE(DeleteFile(G));
  EXPECT_TRUE(RenameFile(F, G));
  EXPECT_FALSE(FileExists(F));
  EXPECT_FALSE(DeleteFile(F));
  EXPECT_FALSE(DeleteFile(Deep));  // not a folder
  EXPECT_FALSE(RemoveDir(Deep));   // not empty
  EXPECT_TRUE(DeleteFile(G));
  EXPECT_TRUE(RemoveDir(Deep));
}

// DOS file dates: two-second steps, packed fields, set and read back through the file.
TEST(FileSystem, DosFileDates) {
  const TDateTime When = EncodeDateTime(2024, 3, 7, 9, 5, 33, 700);
  const int32_t Packed = DateTimeToFileDate(When);
  // The year is stored from 1980, so 2024 gives 44, and seconds are halved, so 33 becomes 16 and
  // reads back as 32.
  EXPECT_EQ(Packed, int32_t((44u << 25) | (3u << 21) | (7u << 16) | (9u << 11) | (5u << 5) | 16u));
  EXPECT_EQ(FileDateToDateTime(Packed), EncodeDateTime(2024, 3, 7, 9, 5, 32, 0));
  // Dates before 1980 don't fit the format and pack to 0, a value that the reverse conversion
  // refuses.
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), 0);
  EXPECT_THROW(FileDateToDateTime(0), EConvertError);

  const String Dir = UTF8ToUTF16(lmrtest::MakeTempDir("dosdate")) + u"/";
  const String File = Dir + u"a.txt";
  EXPECT_EQ(FileAge(File), -1);
  EXPECT_NE(FileSetDate(File, Packed), 0);
  lmrtest::WriteFileBytes(UTF16ToUTF8(File), "x");
  EXPECT_EQ(FileSetDate(File, Packed), 0);
  EXPECT_EQ(FileAge(File), Packed);
  EXPECT_EQ(FileAge(Dir), -1);
}

TEST(FileSystem, EnvironmentVariable) {
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows; joined, it would read as \x9Fe.
  setenv("LMR_IOUTILS_TEST",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         1);
  EXPECT_EQ(GetEnvironmentVariable(u"LMR_IOUTILS_TEST"), u"Gr\u00fc\u00dfe");
  unsetenv("LMR_IOUTILS_TEST");
  EXPECT_EQ(GetEnvironmentVariable(u"LMR_IOUTILS_TEST"), u"");
}

}  // namespace
