// The library file builder on a real profile tree: the real inotify watch, real library
// databases, real packages, and lock files held by a second real process.
#include "LM.FileBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>

#include "KV.DataSet.h"
#include "LM.FileBuilderTestSupport.h"
#include "LM.Presentations.h"

namespace {

using namespace lmrtest;
using lmrtest::TChildProcess;

class FileBuilder : public FileBuilderFixture {
 protected:
  // A package saved by the package writer into a library folder (no slides).
  std::string MakePackage(const std::string& RelPath, TkvPresentationType Type, const String& UID) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(UID);
    P->SetRevUID(UID + u"-rev");
    P->SetTitle(u"Title " + UID);
    P->SetAuthor(u"Ann");
    TkvPresentationFile F;
    {
      auto DB = F.CreateDB(S16(MakeTempDir("pkgwork")));
      TkvPresentationsLoader::PresentationToDB(FM, *DB, P.get(), 0, 0, true, true);
    }
    const std::string Path = Root + RelPath;
    fs::create_directories(fs::path(Path).parent_path());
    EXPECT_TRUE(F.SaveAs(FM, S16(Path), nullptr));
    return Path;
  }

  // A second program that holds the named lock file of the profile's locks folder until told
  // to let go ('r') and answers 'y' once it holds it.
  std::unique_ptr<TChildProcess> HoldLock(const String& LockFile) {
    const std::string P = S8(LockFile);
    fs::create_directories(fs::path(P).parent_path());
    auto Child = std::make_unique<TChildProcess>([P](int In, int Out) {
      int Fd = ::open(P.c_str(), O_RDWR | O_CREAT, 0644);
      struct flock Fl {};
      Fl.l_type = F_WRLCK;
      Fl.l_whence = SEEK_SET;
      if (Fd < 0 || ::fcntl(Fd, F_OFD_SETLK, &Fl) != 0) return 1;
      TChildProcess::Put(Out, 'y');
      TChildProcess::Get(In);
      return 0;
    });
    EXPECT_EQ(Child->Receive(), 'y');
    return Child;
  }

  std::set<std::string> MediaFiles(int Type) {
    std::set<std::string> R;
    auto DB = MediaDB();
    auto Set =
        DB->ExecSQLResultTable(S16("SELECT path || filename FROM media WHERE media_type=" + std::to_string(Type)));
    for (bool More = Set->First(); More; More = Set->Next()) R.insert(S8(Set->GetField(0)->AsString()));
    return R;
  }
};

TEST_F(FileBuilder, ANewFileInTheWatchedFolderGetsItsRowAndTellsTheHelperOnce) {
  Start();
  Helper.Clear();
  Put("Videos/song.mp4", "0123456789");
  ASSERT_TRUE(WaitUntil([&] { return MediaInt("SELECT count(*) FROM media WHERE filename='song.mp4'") == 1; }));
  B->ResetThread();
  auto DB = MediaDB();
  auto Row = DB->ExecSQLResultTable(u"SELECT * FROM media");
  ASSERT_TRUE(Row->First());
  EXPECT_EQ(Row->FieldByName(u"media_type")->AsInteger(), 1);
  EXPECT_TRUE(Row->FieldByName(u"ready")->AsBoolean());
  EXPECT_TRUE(Row->FieldByName(u"want_mediainfo")->AsBoolean());
  for (const char16_t* F : {u"usage_type", u"aspect_type", u"repeating_type", u"error_no"})
    EXPECT_EQ(Row->FieldByName(F)->AsInteger(), 0) << S8(F);
  EXPECT_EQ(Row->FieldByName(u"title")->AsString(), u"song");
  EXPECT_EQ(Row->FieldByName(u"path")->AsString(), u"<videos>");
  EXPECT_EQ(Row->FieldByName(u"filesize")->AsInt64(), 10);
  EXPECT_EQ(Row->FieldByName(u"media_uid")->AsString().substr(0, 2), u"1-");
  EXPECT_GT(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key WHERE link_id=(SELECT rowid FROM media)"), 0);
  const auto Calls = Helper.Calls();
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(std::get<0>(Calls[0]), S16(Name));
  EXPECT_EQ(std::get<1>(Calls[0]), ptVideo);
  EXPECT_EQ(std::get<2>(Calls[0]), 0);

  // A pass over the unchanged folder writes nothing and tells nobody.
  const int64_t Revision = MediaInt("SELECT revision FROM media");
  Pass();
  EXPECT_EQ(MediaInt("SELECT revision FROM media"), Revision);
  EXPECT_EQ(Helper.Calls().size(), 1u);
}

TEST_F(FileBuilder, RenamedMovedAndTouchedFiles) {
  Put("Images/a.jpg");
  Put("Images/keep.jpg");
  Start();
  const String OldUID = MediaStr("SELECT media_uid FROM media WHERE filename='a.jpg'");
  const int64_t OldID = MediaInt("SELECT rowid FROM media WHERE filename='a.jpg'");
  ASSERT_FALSE(OldUID.empty());

  // A rename: the old row goes with its words, the new name gets a new uid.
  fs::rename(Folder("Images") + "a.jpg", Folder("Images") + "b.jpg");
  Pass();
  EXPECT_EQ(MediaFiles(2), (std::set<std::string>{"<images>b.jpg", "<images>keep.jpg"}));
  EXPECT_EQ(MediaInt("SELECT count(*) FROM word_key WHERE link_id=" + std::to_string(OldID)), 0);
  EXPECT_NE(MediaStr("SELECT media_uid FROM media WHERE filename='b.jpg'"), OldUID);

  // A move into a sub-folder: a new row for the new place, its folder the sub-folder.
  const String BUID = MediaStr("SELECT media_uid FROM media WHERE filename='b.jpg'");
  fs::create_directories(Folder("Images") + "Spring");
  fs::rename(Folder("Images") + "b.jpg", Folder("Images") + "Spring/b.jpg");
  Pass();
  EXPECT_EQ(MediaFiles(2), (std::set<std::string>{"<images>Spring\\b.jpg", "<images>keep.jpg"}));
  EXPECT_EQ(MediaStr("SELECT folder FROM media WHERE filename='b.jpg'"), u"Spring");
  EXPECT_NE(MediaStr("SELECT media_uid FROM media WHERE filename='b.jpg'"), BUID);

  // Touches: within the same two-second step the row stays; a later time or a new size
  // rewrites it (new revision, hash emptied for the helper to compute again).
  struct TCase {
    const char* What;
    int64_t MTime;
    const char* Bytes;
    bool Rewritten;
  } Cases[] = {{"same step", 1700000001, "data", false},
               {"later time", 1700000004, "data", true},
               {"new size", 1700000004, "longer data", true}};
  for (const TCase& C : Cases) {
    MediaDB()->ExecSQL(u"UPDATE media SET file_hash='H' WHERE filename='keep.jpg'");
    const int64_t Rev = MediaInt("SELECT revision FROM media WHERE filename='keep.jpg'");
    Put("Images/keep.jpg", C.Bytes, C.MTime);
    Pass();
    EXPECT_EQ(MediaInt("SELECT revision FROM media WHERE filename='keep.jpg'") != Rev, C.Rewritten) << C.What;
    EXPECT_EQ(MediaStr("SELECT file_hash FROM media WHERE filename='keep.jpg'").empty(), C.Rewritten) << C.What;
    EXPECT_EQ(MediaInt("SELECT filesize FROM media WHERE filename='keep.jpg'"),
              static_cast<int64_t>(std::string(C.Bytes).size()))
        << C.What;
  }
}

TEST_F(FileBuilder, RowsThatStandForNoFileOfTheFolderAreKept) {
  auto Items = ItemDB(false);
  Items->ExecSQL(
      u"INSERT INTO file_item (rowid, file_item_uid, title, path, filename, alias_filename, file_based, "
      u"presentation_id) "
      u"VALUES (1, 'DB-1', 'S', '<presentations>', 'stored.lmpx', '', 0, 0), "
      u"(2, 'FB-1', 'G', '<presentations>', 'gone.lmpx', '', 1, 0)");
  Items.reset();
  MediaDB()->ExecSQL(
      u"INSERT INTO media (rowid, media_uid, title, media_type, path, filename, alias_filename, source_filename) "
      u"VALUES "
      u"(1, 'CP-1', 'C', 1, '<videos>', 'copying.mp4', '', '/elsewhere/copying.mp4'), "
      u"(2, 'GO-1', 'G', 1, '<videos>', 'gone.mp4', '', '')");
  Start();
  Pass();
  auto After = ItemDB(false);
  EXPECT_EQ(After->ExecSQLResultString(u"SELECT group_concat(file_item_uid) FROM file_item"), u"DB-1");
  EXPECT_EQ(MediaStr("SELECT group_concat(media_uid) FROM media"), u"CP-1");
}

TEST_F(FileBuilder, PackagesInThePresentationAndThemeFolders) {
  MakePackage("Themes/Blue.lmtx", ptPresentationTheme, u"THM-1");
  MakePackage("Themes/NotATheme.lmpx", ptPresentation, u"PRS-9");
  Put("Themes/notes.txt");
  MakePackage("Presentations/Easter.lmpx", ptPresentation, u"PKG-1");
  MakePackage("Presentations/Sunday.lmpx", ptPresentation, u"PKG-2");
  // PKG-1 is the uid of a row already.
  ItemDB(false)->ExecSQL(
      u"INSERT INTO file_item (file_item_uid, title, path, filename, alias_filename, file_based) "
      u"VALUES ('PKG-1', 'Old', '', '', '', 0)");
  Start();

  auto Themes = ItemDB(true);
  EXPECT_EQ(Themes->ExecSQLResultString(u"SELECT group_concat(filename) FROM file_item"), u"Blue.lmtx");
  EXPECT_EQ(Themes->ExecSQLResultString(u"SELECT file_item_uid FROM file_item"), u"THM-1");
  EXPECT_EQ(Themes->ExecSQLResultInt(u"SELECT presentation_type FROM file_item"), ptPresentationTheme);
  EXPECT_EQ(Themes->ExecSQLResultString(u"SELECT title FROM file_item"), u"Title THM-1");

  auto Items = ItemDB(false);
  EXPECT_EQ(Items->ExecSQLResultString(u"SELECT file_item_uid FROM file_item WHERE filename='Sunday.lmpx'"), u"PKG-2");
  const String Fresh = Items->ExecSQLResultString(u"SELECT file_item_uid FROM file_item WHERE filename='Easter.lmpx'");
  EXPECT_EQ(Fresh.substr(0, 2), u"1-");
  EXPECT_EQ(Items->ExecSQLResultInt(u"SELECT ready FROM file_item WHERE filename='Easter.lmpx'"), 0);
  EXPECT_EQ(Items->ExecSQLResultString(u"SELECT author FROM file_item WHERE filename='Easter.lmpx'"), u"Ann");
  EXPECT_EQ(Helper.Types(), (std::vector<TkvPresentationType>{ptPresentation, ptPresentation, ptTheme}));
}

TEST_F(FileBuilder, DeleteMarkersHiddenNamesAndBareExtensions) {
  Put("Videos/clip.mp4");
  Put("Videos/clip.mp4.$del", "");
  Put("Videos/gone.mp4.$del", "");
  Put("Videos/.hidden.mp4");
  Put("Videos/.mp4");
  Put("Videos/.private/inside.mp4");
  Put("Videos/Open/seen.mp4");
  Start();
  EXPECT_EQ(MediaFiles(1), (std::set<std::string>{"<videos>Open\\seen.mp4"}));
  for (const char* Gone : {"clip.mp4", "clip.mp4.$del", "gone.mp4.$del"})
    EXPECT_FALSE(fs::exists(Folder("Videos") + Gone)) << Gone;
  for (const char* Kept : {".hidden.mp4", ".mp4", ".private/inside.mp4"})
    EXPECT_TRUE(fs::exists(Folder("Videos") + Kept)) << Kept;
}

TEST_F(FileBuilder, ShortcutsFollowTheirTargetAndPendingCopiesKeepTheirTitle) {
  const std::string Outside = MakeTempDir("fboutside");
  WriteFileBytes(Outside + "/a.mp4", "first");
  WriteFileBytes(Outside + "/b.mp4", "second target");
  fs::create_directories(Folder("Videos"));
  fs::create_symlink(Outside + "/a.mp4", Folder("Videos") + "a.mp4.lnk");
  // A copy the helper program has not made yet, under a title of its own.
  Put("Audio/pending.mp3", "partly");
  MediaDB()->ExecSQL(
      u"INSERT INTO media (media_uid, title, author, media_type, path, filename, alias_filename, source_filename, "
      u"ready) VALUES ('PC-1', 'Amazing Grace', 'Newton', 5, '<audio>', 'pending.mp3', '', '/source/pending.mp3', 1)");
  Start();
  EXPECT_EQ(MediaStr("SELECT alias_filename FROM media WHERE media_type=1"), u"<videos>a.mp4.lnk");
  EXPECT_EQ(MediaStr("SELECT filename FROM media WHERE media_type=1"), u"a.mp4");
  EXPECT_EQ(MediaStr("SELECT title FROM media WHERE media_type=1"), u"a");
  // A target outside the library folders is stored with its absolute folder, delimited by "\\".
  std::string OutsideKey = Outside + "/";
  for (char& C : OutsideKey)
    if (C == '/') C = '\\';
  EXPECT_EQ(S8(MediaStr("SELECT path FROM media WHERE media_type=1")), OutsideKey);
  EXPECT_EQ(MediaStr("SELECT title || '/' || author FROM media WHERE media_type=5"), u"Amazing Grace/Newton");
  EXPECT_EQ(MediaInt("SELECT ready FROM media WHERE media_type=5"), 0);

  // Re-targeted by a new link renamed over the old one: the row names the new target.
  fs::create_symlink(Outside + "/b.mp4", Folder("Videos") + "new.lnk");
  fs::rename(Folder("Videos") + "new.lnk", Folder("Videos") + "a.mp4.lnk");
  Pass();
  EXPECT_EQ(MediaStr("SELECT filename FROM media WHERE media_type=1"), u"b.mp4");
  EXPECT_EQ(MediaInt("SELECT count(*) FROM media WHERE media_type=1"), 1);

  // A target that is gone leaves the row as it is while the link is there.
  const int64_t Rev = MediaInt("SELECT revision FROM media WHERE media_type=1");
  fs::remove(Outside + "/b.mp4");
  Pass();
  EXPECT_EQ(MediaInt("SELECT revision FROM media WHERE media_type=1"), Rev);
  EXPECT_EQ(MediaStr("SELECT filename FROM media WHERE media_type=1"), u"b.mp4");
}

TEST_F(FileBuilder, NamesThatDifferOnlyInCaseGetOneRow) {
  Put("Audio/Hymn.mp3");
  Put("Audio/hymn.mp3");
  Start();
  Pass();
  Pass();
  EXPECT_EQ(MediaInt("SELECT count(*) FROM media"), 1);
}

TEST_F(FileBuilder, RefreshScansEveryFolderAndAnAbortedPassKeepsTheInitialScan) {
  Start();
  EXPECT_FALSE(B->InitialScan());
  // A row written behind the watch's back: only a pass over every folder finds its file gone.
  MediaDB()->ExecSQL(
      u"INSERT INTO media (media_uid, title, media_type, path, filename, alias_filename, source_filename) VALUES "
      u"('X-1', 'ghost', 5, '<audio>', 'ghost.mp3', '', '')");
  Pass();
  EXPECT_EQ(MediaInt("SELECT count(*) FROM media"), 0);

  // The pass stops at its first folder, as ResetThread stops it.
  std::atomic<bool> Armed{true};
  B->SetOnSyncFolderLocked([&](const String&) {
    if (Armed.load()) B->FileThread()->SetAbortThread(true);
  });
  B->Refresh();
  ASSERT_TRUE(B->FileThread()->WaitForPause(60000));
  EXPECT_TRUE(B->InitialScan());
  Armed.store(false);
  Put("Audio/late.mp3");
  B->StartThread();
  ASSERT_TRUE(B->FileThread()->WaitForPause(60000));
  B->ResetThread();
  EXPECT_FALSE(B->InitialScan());
  EXPECT_EQ(MediaFiles(5), (std::set<std::string>{"<audio>late.mp3"}));
}

TEST_F(FileBuilder, ASecondProgramHoldingAFolderLockMakesThePassSkipThatFolder) {
  Put("Videos/held.mp4");
  Put("Images/free.jpg");
  auto Holder = HoldLock(FM->SharedDataLocksPath() + u"fb.videos.lck");
  Start();
  EXPECT_TRUE(MediaFiles(1).empty());
  EXPECT_EQ(MediaFiles(2), (std::set<std::string>{"<images>free.jpg"}));
  // The builder uses the file manager's folders and never makes lower-case twins.
  std::vector<std::string> Names;
  for (const auto& F : B->FolderList()) Names.push_back(S8(F->FolderName()));
  EXPECT_EQ(Names, (std::vector<std::string>{"Videos", "Images", "Audio", "Presentations", "Themes"}));
  for (const char* Lower : {"videos", "images", "audio", "presentations", "themes"})
    EXPECT_FALSE(fs::exists(Root + Lower)) << Lower;

  Holder->Send('r');
  EXPECT_EQ(Holder->Wait(), 0);
  Pass();
  EXPECT_EQ(MediaFiles(1), (std::set<std::string>{"<videos>held.mp4"}));
  EXPECT_FALSE(fs::exists(S8(FM->SharedDataLocksPath()) + "fb.videos.lck"));
}

TEST_F(FileBuilder, AFolderThatCannotBeListedKeepsItsRows) {
  // Each case breaks the Images folder (or its sub-folder) and mends it again.
  struct TCase {
    const char* What;
    bool WholeFolder;  // the library folder itself cannot be listed: it counts as not scanned
    std::function<void(const std::string& Images)> Break;
    std::function<void(const std::string& Images)> Restore;
  } Cases[] = {
      {"renamed away", true, [](const std::string& I) { fs::rename(I, I + ".away"); },
       [](const std::string& I) { fs::rename(I + ".away", I); }},
      {"replaced by a file", true,
       [](const std::string& I) {
         fs::rename(I, I + ".away");
         WriteFileBytes(I, "not a folder");
       },
       [](const std::string& I) {
         fs::remove(I);
         fs::rename(I + ".away", I);
       }},
      {"sub-folder unreadable", false, [](const std::string& I) { fs::permissions(I + "/Sub", fs::perms::none); },
       [](const std::string& I) { fs::permissions(I + "/Sub", fs::perms::owner_all); }},
  };
  Put("Images/one.jpg");
  Put("Images/Sub/two.jpg");
  Start();
  const std::set<std::string> Before{"<images>one.jpg", "<images>Sub\\two.jpg"};
  ASSERT_EQ(MediaFiles(2), Before);
  const int64_t IDs = MediaInt("SELECT sum(rowid) FROM media");
  const std::string Images = Root + "Images";
  for (const TCase& C : Cases) {
    if (!C.WholeFolder && ::geteuid() == 0) continue;  // root reads every folder
    C.Break(Images);
    Pass();
    EXPECT_EQ(MediaFiles(2), Before) << C.What;
    EXPECT_EQ(B->InitialScan(), C.WholeFolder) << C.What;
    C.Restore(Images);
    Pass();
    EXPECT_EQ(MediaFiles(2), Before) << C.What;
    EXPECT_EQ(MediaInt("SELECT sum(rowid) FROM media"), IDs) << C.What;
    EXPECT_FALSE(B->InitialScan()) << C.What;
  }
}

TEST_F(FileBuilder, NoLibraryFolderIsMadeWhileTheResourceRootIsMissing) {
  fs::remove_all(Root);
  Start();
  EXPECT_FALSE(fs::exists(Root));
  EXPECT_EQ(B->FolderList().size(), 5u);
  // Once the root is back, the folders are made at the next reset.
  fs::create_directories(Root);
  Start();
  for (const char* F : {"Videos", "Images", "Audio", "Presentations", "Themes"})
    EXPECT_TRUE(fs::is_directory(Root + F)) << F;
}

}  // namespace
