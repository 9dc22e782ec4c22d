#include "KV.FileList.h"

#include "AtomicWriteFaultLoop.h"
#include "KV.FileUtils.h"
#include "System.RegularExpressions.h"
#include "System.SysUtils.h"
#include "TestReadOnly.h"
#include "TestRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string U8(const String& S) { return UTF16ToUTF8(S); }
bool Exists(const std::string& P) { return access(P.c_str(), F_OK) == 0; }

// The entries' paths relative to their source folders, in list order.
std::vector<std::string> Relative(const TkvFileList& L) {
  std::vector<std::string> r;
  for (int32_t i = 0; i < L.Count(); ++i) {
    const TkvFileListObject* e = L.GetItem(i);
    r.push_back(U8(e->FullName.substr(std::min<size_t>(e->RootPathLen, e->FullName.size()))));
  }
  return r;
}

using Paths = std::vector<std::string>;

// root/
//   .hid  f10.txt  f2.txt  ro.txt (read-only)
//   a/  x.jpg  b/ y.txt
//   pics.jpg/  q.txt  z.jpg
//   loop -> ../outside (a link to a folder outside the tree)
class FileList : public ::testing::Test {
 protected:
  void SetUp() override {
    FBase = lmrtest::MakeTempDir("filelist");
    FRoot = FBase + "/root";
    fs::create_directories(FRoot + "/a/b");
    fs::create_directories(FRoot + "/pics.jpg");
    fs::create_directories(FBase + "/outside");
    for (const char* f :
         {"/.hid", "/f10.txt", "/f2.txt", "/ro.txt", "/a/x.jpg", "/a/b/y.txt", "/pics.jpg/q.txt", "/pics.jpg/z.jpg"})
      lmrtest::WriteFileBytes(FRoot + f, f);
    chmod((FRoot + "/ro.txt").c_str(), 0444);
    lmrtest::WriteFileBytes(FBase + "/outside/keep.txt", "keep");
    symlink("../outside", (FRoot + "/loop").c_str());
  }
  std::string FBase, FRoot;
};

TEST_F(FileList, RecursiveScanListsEverythingBelowTheFolderInSearchOrder) {
  TkvFileList list;
  EXPECT_EQ(list.AddSource(S16(FRoot + "/*.*"), kvFileAttrAnyFile, true), 12);
  // Folders first, each followed by its contents, then the files; the link is listed
  // but not entered.
  EXPECT_EQ(Relative(list), (Paths{"a", "a/b", "a/b/y.txt", "a/x.jpg", "loop", "pics.jpg", "pics.jpg/q.txt",
                                   "pics.jpg/z.jpg", ".hid", "f10.txt", "f2.txt", "ro.txt"}));
  EXPECT_EQ(U8(list.GetItem(2)->FullName), FRoot + "/a/b/y.txt");
  EXPECT_EQ(list.GetItem(2)->SearchRec.Name, u"y.txt");
  EXPECT_EQ(list.GetItem(2)->SearchRec.Size, 10);  // "/a/b/y.txt"
  EXPECT_TRUE(list.GetItem(2)->Hash.empty());
  EXPECT_EQ(list.GetItem(4)->SearchRec.Attr, kvFileAttrDirectory | kvFileAttrReparsePoint);

  // A second source accumulates with its own root.
  EXPECT_EQ(list.AddSource(S16(FRoot + "/a/b/*"), kvFileAttrAnyFile, false), 1);
  EXPECT_EQ(Relative(list).back(), "y.txt");

  // The natural order puts a folder before its contents and 2 before 10.
  list.Sort();
  EXPECT_EQ(Relative(list), (Paths{".hid", "a", "a/b", "a/b/y.txt", "y.txt", "a/x.jpg", "f2.txt", "f10.txt", "loop",
                                   "pics.jpg", "pics.jpg/q.txt", "pics.jpg/z.jpg", "ro.txt"}));
}

TEST_F(FileList, TheMaskAlsoChoosesTheFoldersThatAreEntered) {
  TkvFileList list;
  EXPECT_EQ(list.AddSource(S16(FRoot + "/*.JPG"), kvFileAttrAnyFile, true), 2);
  EXPECT_EQ(Relative(list), (Paths{"pics.jpg", "pics.jpg/z.jpg"}));  // a/x.jpg: "a" does not match
}

TEST_F(FileList, FolderPathsLimitsAndSingleFiles) {
  TkvFileList folder;
  EXPECT_EQ(folder.AddSource(S16(FRoot + "/a/"), kvFileAttrAnyFile, false), 1);  // the folder, not its contents
  ASSERT_EQ(folder.Count(), 1);
  EXPECT_EQ(U8(folder.GetItem(0)->FullName), FRoot + "/a");

  TkvFileList limited;
  limited.SetLimit(1);
  EXPECT_EQ(limited.AddSource(S16(FRoot + "/*.*"), kvFileAttrAnyFile, false), 1);
  TkvFileList empty;
  empty.SetLimit(1);
  EXPECT_EQ(empty.AddSource(S16(FRoot + "/a/b/*.*"), kvFileAttrAnyFile, false), 1);
  fs::remove(FRoot + "/a/b/y.txt");
  EXPECT_EQ(empty.AddSource(S16(FRoot + "/a/b/*.*"), kvFileAttrAnyFile, false), 0);

  TkvFileList single;
  EXPECT_EQ(single.AddSource(S16(FRoot + "/f2.txt"), kvFileAttrArchive | kvFileAttrNormal, false), 1);
  EXPECT_EQ(U8(single.GetItem(0)->FullName), FRoot + "/f2.txt");
  EXPECT_EQ(single.AddSource(S16(FRoot + "/missing.txt"), kvFileAttrArchive | kvFileAttrNormal, false), 0);
}

TEST_F(FileList, AttributeMasks) {
  const uint32_t RO = kvFileAttrReadOnly, H = kvFileAttrHidden, D = kvFileAttrDirectory, A = kvFileAttrArchive,
                 N = kvFileAttrNormal;
  const std::vector<std::tuple<uint32_t, Paths>> cases = {
      {D, {"a", "loop", "pics.jpg"}},
      {RO, {"ro.txt"}},
      {A | N, {"f10.txt", "f2.txt", "ro.txt"}},
      {N, {}},  // every regular file carries the archive bit, so none is "normal"
      {H | A, {".hid", "f10.txt", "f2.txt", "ro.txt"}},
      {kvFileAttrAnyFile, {"a", "loop", "pics.jpg", ".hid", "f10.txt", "f2.txt", "ro.txt"}},
  };
  for (const auto& [mask, expected] : cases) {
    TkvFileList list;
    list.AddSource(S16(FRoot + "/*"), mask, false);
    EXPECT_EQ(Relative(list), expected) << "mask " << mask;
  }
}

TEST_F(FileList, LookupsAndEntryAccess) {
  TkvFileList list;
  list.AddSource(S16(FRoot + "/*.*"), kvFileAttrAnyFile, true);
  EXPECT_EQ(list.IndexOfFile(u"X.JPG"), 3);     // any folder, any case
  EXPECT_EQ(list.IndexOfFile(u"a/x.jpg"), -1);  // only the name is compared
  EXPECT_EQ(list.IndexOfFileRegex(u"^Y\\.tXt$"), 2);
  EXPECT_EQ(list.IndexOfFileRegex(u"\\d{2}"), 9);
  EXPECT_EQ(list.IndexOfFileRegex(u"^nothing"), -1);
  EXPECT_THROW(list.IndexOfFileRegex(u"("), ERegularExpressionError);

  EXPECT_THROW(list.GetItem(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(list.GetItem(list.Count()), EArgumentOutOfRangeException);
  EXPECT_THROW(list.Delete(list.Count()), EArgumentOutOfRangeException);
  list.PutItem(0, std::make_unique<TkvFileListObject>(u"/x/new", TkvSearchRec{}, 3));
  EXPECT_EQ(Relative(list)[0], "new");
  const int32_t n = list.Count();
  list.Delete(0);
  EXPECT_EQ(list.Count(), n - 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// What the list holds and what is on disk after a bulk delete.
TEST_F(FileList, DeleteAllFilesKeepsExactlyWhatIsLeftOnDisk) {
  TkvFileList list;
  list.AddSource(S16(FRoot + "/*.*"), kvFileAttrAnyFile, true);
  // A file that arrives after the listing keeps its folders from being removed.
  lmrtest::WriteFileBytes(FRoot + "/a/b/late.txt", "late");
  // An entry already gone counts as deleted.
  fs::remove(FRoot + "/f10.txt");
  list.DeleteAllFiles();
  EXPECT_EQ(Relative(list), (Paths{"a", "a/b"}));
  EXPECT_EQ(list.Progress(), 100);
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(FRoot)) left.push_back(e.path().lexically_relative(FRoot));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Paths{"a", "a/b", "a/b/late.txt"}));
  // The link went, the folder it named is untouched.
  EXPECT_EQ(lmrtest::ReadFileBytes(FBase + "/outside/keep.txt"), "keep");
}

TEST_F(FileList, DeleteAllFilesKeepsTheEntriesThatCouldNotBeDeleted) {
  TkvFileList list;
  list.AddSource(S16(FRoot + "/a/*.*"), kvFileAttrAnyFile, true);
  // The listed folder became a file: its entries fail with ENOTDIR, which stops root too.
  fs::remove_all(FRoot + "/a/b");
  lmrtest::WriteFileBytes(FRoot + "/a/b", "a file where the folder was");
  list.DeleteAllFiles();
  EXPECT_EQ(Relative(list), (Paths{"b", "b/y.txt"}));
  EXPECT_EQ(lmrtest::ReadFileBytes(FRoot + "/a/b"), "a file where the folder was");
  EXPECT_FALSE(Exists(FRoot + "/a/x.jpg"));
}

TEST_F(FileList, CancelFromTheProgressEventStopsBeforeTheNextEntry) {
  TkvFileList list;
  list.AddSource(S16(FRoot + "/*"), kvFileAttrArchive | kvFileAttrNormal, false);
  ASSERT_EQ(list.Count(), 3);
  std::vector<std::tuple<std::string, int32_t>> events;
  list.SetOnProgressChanged([&](const String& FileName, const String& AltText, int32_t Progress) {
    EXPECT_TRUE(AltText.empty());
    events.emplace_back(U8(FileName), Progress);
    if (!FileName.empty()) list.SetCancelled(true);
  });
  list.DeleteAllFiles();
  // Sorted: f2.txt, f10.txt, ro.txt; the last goes first.
  EXPECT_EQ(Relative(list), (Paths{"f2.txt", "f10.txt"}));
  EXPECT_FALSE(Exists(FRoot + "/ro.txt"));
  EXPECT_TRUE(list.Cancelled());
  EXPECT_EQ(events.back(), std::make_tuple(FRoot + "/ro.txt", 100));
  // One event per change, never a repeat.
  for (size_t i = 1; i < events.size(); ++i) EXPECT_NE(events[i], events[i - 1]);

  // Setting the same value again fires nothing.
  const size_t before = events.size();
  list.SetProgress(100);
  list.SetProgressFileName(S16(FRoot + "/ro.txt"));
  EXPECT_EQ(events.size(), before);
}

// ---------------------------------------------------------------------------
// Copy, move, rename: failed entries stay, targets are never lost
// ---------------------------------------------------------------------------

class BulkTransfer : public ::testing::Test {
 protected:
  // src/ a.txt  gone.txt  ok/c.txt  sub/b.txt;  dst/ gone.txt ("old"), dst/sub a regular file
  void SetUp() override {
    FSrc = lmrtest::MakeTempDir("bulk-src");
    FDst = lmrtest::MakeTempDir("bulk-dst");
    fs::create_directories(FSrc + "/ok");
    fs::create_directories(FSrc + "/sub");
    for (const char* f : {"/a.txt", "/gone.txt", "/ok/c.txt", "/sub/b.txt"}) lmrtest::WriteFileBytes(FSrc + f, f);
    lmrtest::WriteFileBytes(FDst + "/gone.txt", "old");
    lmrtest::WriteFileBytes(FDst + "/sub", "a file where a folder would go");
  }
  Paths DestNames() const {
    Paths r;
    for (const auto& e : fs::recursive_directory_iterator(FDst)) r.push_back(e.path().lexically_relative(FDst));
    std::sort(r.begin(), r.end());
    return r;
  }
  std::string FSrc, FDst;
};

TEST_F(BulkTransfer, CopyKeepsTheListAndNeverDamagesAnExistingTarget) {
  TkvFileList list;
  list.AddSource(S16(FSrc + "/*.*"), kvFileAttrAnyFile, true);
  fs::remove(FSrc + "/gone.txt");  // its copy fails
  list.SetProgress(50);            // the copy starts again from 0
  std::vector<int32_t> progress;
  list.SetOnProgressChanged([&](const String&, const String&, int32_t P) {
    if (progress.empty() || progress.back() != P) progress.push_back(P);
  });
  const Paths listed = Relative(list);
  list.CopyFilesTo(S16(FDst));
  EXPECT_EQ(Relative(list), listed) << "a copy leaves the list as it was";
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst + "/a.txt"), "/a.txt");
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst + "/ok/c.txt"), "/ok/c.txt");
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst + "/gone.txt"), "old");
  EXPECT_EQ(DestNames(), (Paths{"a.txt", "gone.txt", "ok", "ok/c.txt", "sub"}));  // no temporary left
  EXPECT_TRUE(Exists(FSrc + "/a.txt"));
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(BulkTransfer, CopyWhereTheTargetFolderCannotBeMade) {
  // A file where the target folder must go (ENOTDIR, which stops root too).
  lmrtest::WriteFileBytes(FDst + "/ok", "a file where the folder would go");
  TkvFileList list;
  list.AddSource(S16(FSrc + "/ok/*"), kvFileAttrAnyFile, false);
  list.AddSource(S16(FSrc + "/a.txt"), kvFileAttrAnyFile, false);
  list.CopyFilesTo(S16(FDst + "/ok"));
  EXPECT_EQ(Relative(list), (Paths{"c.txt", "a.txt"}));
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst + "/ok"), "a file where the folder would go");
  EXPECT_EQ(DestNames(), (Paths{"gone.txt", "ok", "sub"})) << "no partial target";
  EXPECT_EQ(list.Progress(), 100);
}

TEST_F(BulkTransfer, ACopyOverAnExistingFileLeavesTheOldOrTheNewFile) {
  const std::string big(300000, 'n');
  lmrtest::WriteFileBytes(FSrc + "/ok/c.txt", big);
  ASSERT_EQ(chmod((FSrc + "/ok/c.txt").c_str(), 0640), 0);
  const std::string target = FDst + "/ok/c.txt";
  fs::create_directories(FDst + "/ok");
  lmrtest::RunAtomicWriteFaultLoop(
      FDst + "/ok", [&] { lmrtest::WriteFileBytes(target, "old"); },
      [&] {
        TkvFileList list;
        list.AddSource(S16(FSrc + "/ok/*"), kvFileAttrAnyFile, false);
        list.CopyFilesTo(S16(FDst + "/ok"));
        // A copy reports no result (the list stays as it was): the target tells.
        if (lmrtest::ReadFileBytes(target) != big) throw std::runtime_error("not copied");
      },
      [&](const lmrtest::TFaultRun& run) {
        const std::string got = lmrtest::ReadFileBytes(target);
        EXPECT_TRUE(got == "old") << got.size() << " bytes";
        EXPECT_TRUE(run.Threw) << "the failed copy replaced the target";
      });
  TkvFileList list;
  list.AddSource(S16(FSrc + "/ok/*"), kvFileAttrAnyFile, false);
  list.CopyFilesTo(S16(FDst + "/ok"));
  EXPECT_EQ(list.Count(), 1) << "a copy leaves the list as it was";
  EXPECT_TRUE(lmrtest::ReadFileBytes(target) == big);
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(DestNames(), (Paths{"gone.txt", "ok", "ok/c.txt", "sub"}));
}

TEST_F(BulkTransfer, MoveKeepsTheFilesThatCouldNotBeMoved) {
  TkvFileList list;
  list.AddSource(S16(FSrc + "/*.*"), kvFileAttrAnyFile, true);
  list.MoveFilesTo(S16(FDst));
  EXPECT_EQ(Relative(list), (Paths{"sub/b.txt"}));
  EXPECT_TRUE(Exists(FSrc + "/sub/b.txt"));
  EXPECT_FALSE(Exists(FSrc + "/a.txt"));
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst + "/gone.txt"), "/gone.txt");  // replaced
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst + "/ok/c.txt"), "/ok/c.txt");
  EXPECT_EQ(list.Progress(), 100);

  // A target folder that cannot be made (a file in its place, ENOTDIR) keeps the files where
  // they are.
  lmrtest::WriteFileBytes(FDst + "/elsewhere", "a file");
  list.MoveFilesTo(S16(FDst + "/elsewhere"));
  EXPECT_EQ(Relative(list), (Paths{"sub/b.txt"}));
  EXPECT_TRUE(Exists(FSrc + "/sub/b.txt"));
}

TEST_F(BulkTransfer, RenameKeepsTheFilesThatCouldNotBeRenamed) {
  for (const char* f : {"/x.new", "/y.new", "/z.new"}) lmrtest::WriteFileBytes(FDst + f, f);
  fs::create_directories(FDst + "/y.lmb/inside");  // a folder where y.lmb would go
  TkvFileList list;
  list.AddSource(S16(FDst + "/*.new"), kvFileAttrArchive | kvFileAttrNormal, false);
  list.RenameFilesTo(u".lmb");
  EXPECT_EQ(Relative(list), (Paths{"y.new"}));
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst + "/x.lmb"), "/x.new");
  EXPECT_EQ(lmrtest::ReadFileBytes(FDst + "/z.lmb"), "/z.new");
  EXPECT_TRUE(Exists(FDst + "/y.new"));
  EXPECT_FALSE(Exists(FDst + "/x.new"));
}

}  // namespace
