/*
 * Checks TkvFileSearch and kvMatchesFileMask against a small folder tree made afresh for each
 * test. The fixture lays out plain, hidden, read-only, linked and special entries, and SearchAll
 * runs one search to its end and returns names with attributes, so a test compares whole result
 * lists including their order. The mask table needs no files. The last test drives the search
 * object by hand, because it looks at the current result between steps and changes the filter
 * halfway.
 */
#include "KV.FileSearch.h"

#include "KV.DateUtils.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string U8(const String& S) { return UTF16ToUTF8(S); }

// Every result of one search, name -> attributes, in the order found.
std::vector<std::pair<std::string, uint32_t>> SearchAll(const std::string& Path, uint32_t Attr) {
  std::vector<std::pair<std::string, uint32_t>> r;
  TkvFileSearch s(S16(Path), Attr);
  // The constructor already stands on the first result, so Found is asked before any FindNext;
  // calling FindNext first would lose that result.
  for (bool f = s.Found(); f; f = s.FindNext()) r.emplace_back(U8(s.Name()), s.Attr());
  return r;
}

std::vector<std::string> Names(const std::vector<std::pair<std::string, uint32_t>>& R) {
  std::vector<std::string> n;
  for (const auto& [name, attr] : R) n.push_back(name);
  return n;
}

class FileSearch : public ::testing::Test {
 protected:
  // Ten entries are made here. With "." and ".." a search for everything therefore gives 12
  // results, the number the attribute test expects, so an entry added here changes that count.
  void SetUp() override {
    FDir = lmrtest::MakeTempDir("search");
    fs::create_directories(FDir + "/Sub");
    fs::create_directories(FDir + "/.cache");
    lmrtest::WriteFileBytes(FDir + "/b.txt", "12345");
    lmrtest::WriteFileBytes(FDir + "/A.TXT", "1");
    lmrtest::WriteFileBytes(FDir + "/noext", "");
    lmrtest::WriteFileBytes(FDir + "/.hidden", "");
    lmrtest::WriteFileBytes(FDir + "/ro.txt", "");
    chmod((FDir + "/ro.txt").c_str(), 0444);
    symlink("Sub", (FDir + "/link").c_str());
    symlink("b.txt", (FDir + "/flink").c_str());
    mkfifo((FDir + "/pipe").c_str(), 0600);
  }
  std::string FDir;
};

TEST_F(FileSearch, AttributesStandInForTheWindowsOnesAndFilterOnlyHiddenSystemAndFolders) {
  constexpr uint32_t RO = kvFileAttrReadOnly, H = kvFileAttrHidden, S = kvFileAttrSystem, D = kvFileAttrDirectory,
                     A = kvFileAttrArchive, L = kvFileAttrReparsePoint;
  // Plain files only (and the other bits of Attr never filter); in name order.
  EXPECT_EQ(SearchAll(FDir + "/*.*", 0),
            (std::vector<std::pair<std::string, uint32_t>>{
                {"A.TXT", A}, {"b.txt", A}, {"flink", A | L}, {"noext", A}, {"ro.txt", A | RO}}));
  // Read-only, archive and normal bits in the request neither add nor remove results, so this list
  // must equal the one for 0. It also shows that "*" and "*.*" mean the same, since "noext" has no
  // dot.
  EXPECT_EQ(Names(SearchAll(FDir + "/*", RO | A | kvFileAttrNormal)), Names(SearchAll(FDir + "/*.*", 0)));

  std::map<std::string, uint32_t> all;
  for (const auto& [n, a] : SearchAll(FDir + "/*", kvFileAttrAnyFile)) all[n] = a;
  // The size is checked before the lookups below, because operator[] on a map inserts a missing
  // name and would raise the count.
  EXPECT_EQ(all.size(), 12u);  // "." and ".." are results like other folders
  EXPECT_EQ(all["."], D);
  EXPECT_EQ(all[".."], D);
  EXPECT_EQ(all["Sub"], D);
  EXPECT_EQ(all["link"], D | L);
  EXPECT_EQ(all[".cache"], D | H);
  EXPECT_EQ(all[".hidden"], A | H);
  EXPECT_EQ(all["pipe"], S);

  // Each of hidden, system and directory is found only when asked for.
  EXPECT_EQ(Names(SearchAll(FDir + "/.*", H)), std::vector<std::string>{".hidden"});
  EXPECT_EQ(Names(SearchAll(FDir + "/p*", 0)), std::vector<std::string>{});
  EXPECT_EQ(Names(SearchAll(FDir + "/p*", S)), std::vector<std::string>{"pipe"});
  EXPECT_EQ(Names(SearchAll(FDir + "/?ub", 0)), std::vector<std::string>{});
  EXPECT_EQ(Names(SearchAll(FDir + "/?ub", D)), std::vector<std::string>{"Sub"});
}

TEST_F(FileSearch, MasksIgnoreCaseAndLiteralNamesAndFoldersAreLookedUpDirectly) {
  EXPECT_EQ(Names(SearchAll(FDir + "/*.txt", 0)), (std::vector<std::string>{"A.TXT", "b.txt", "ro.txt"}));
  EXPECT_EQ(Names(SearchAll(FDir + "/a.*", 0)), std::vector<std::string>{"A.TXT"});
  EXPECT_EQ(Names(SearchAll(FDir + "/b.txt", 0)), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(Names(SearchAll(FDir + "/missing.txt", 0)), std::vector<std::string>{});
  // The folder itself, by its path without a delimiter; with one, nothing.
  EXPECT_EQ(Names(SearchAll(FDir + "/Sub", kvFileAttrDirectory)), std::vector<std::string>{"Sub"});
  EXPECT_EQ(Names(SearchAll(FDir + "/Sub/", kvFileAttrAnyFile)), std::vector<std::string>{});
  EXPECT_EQ(Names(SearchAll(FDir + "/nowhere/*", kvFileAttrAnyFile)), std::vector<std::string>{});
}

TEST(FileMask, WildCards) {
  struct {
    const char16_t* Mask;
    const char16_t* Name;
    bool Match;
  } cases[] = {
      {u"*", u"anything.at.all", true},
      {u"*", u"", true},
      {u"*.JPG", u"photo.jpg", true},
      {u"*.JPG", u"photo.jpeg", false},
      {u"?.TXT", u"a.txt", true},
      {u"?.TXT", u"ab.txt", false},
      {u"A*B*C", u"aXbYc", true},
      {u"A*B*C", u"aXbYcZ", false},
      {u"*AB", u"aab", true},
      {u"ÄPFEL*", u"äpfel 2", true},
      {u"", u"x", false},
      {u"X", u"x", true},
  };
  // "*AB" on "aab" is the case that needs a second try: the star first takes nothing, "a" fits A,
  // the next "a" fails against B, and only then does the star take one character.
  for (const auto& c : cases) EXPECT_EQ(kvMatchesFileMask(c.Mask, c.Name), c.Match) << U8(c.Mask) << " " << U8(c.Name);
}

TEST_F(FileSearch, CurrentResultSizeDatesAndExcludeAttr) {
  // 2021-06-15 12:30:00 UTC.
  timespec t[2] = {{1623760200, 0}, {1623760200, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (FDir + "/b.txt").c_str(), t, 0), 0);
  TkvFileSearch s(S16(FDir + "/b.txt"), 0);
  ASSERT_TRUE(s.Found());
  EXPECT_EQ(s.Size(), 5);
  // Dates count in days, so 1e-9 allows about 0.09 ms of rounding.
  EXPECT_NEAR(s.TimeStampUTC(), EncodeDateTime(2021, 6, 15, 12, 30, 0, 0), 1e-9);
  TkvSearchRec r = s.SearchRec();
  EXPECT_EQ(r.Name, u"b.txt");
  EXPECT_EQ(r.Size, 5);
  EXPECT_EQ(r.Attr, kvFileAttrArchive);
  EXPECT_EQ(r.TimeStamp, FileTimeToLocalDateTime(DateTimeToFileTime(r.TimeStampUTC)));
  EXPECT_FALSE(s.FindNext());
  EXPECT_FALSE(s.Found());

  // Writing ExcludeAttr changes what the following results skip.
  TkvFileSearch d(S16(FDir + "/*"), kvFileAttrAnyFile);
  ASSERT_TRUE(d.Found());
  // The search already stands on its first result, which stays as it was. The new value acts from
  // the next FindNext on, so the list below holds just the five entries that are neither folder,
  // hidden nor system.
  d.SetExcludeAttr(kvFileAttrDirectory | kvFileAttrHidden | kvFileAttrSystem);
  std::vector<std::string> rest;
  while (d.FindNext()) rest.push_back(U8(d.Name()));
  EXPECT_EQ(rest, (std::vector<std::string>{"A.TXT", "b.txt", "flink", "noext", "ro.txt"}));
  d.FindClose();
  // A closed search answers false instead of going on.
  EXPECT_FALSE(d.FindNext());
}

}  // namespace
