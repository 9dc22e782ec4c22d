// Adding files to the library and deleting library items through the file builder, on a
// fresh profile under LUMORASCENE_ROOT with every library database, real files and links in
// the library folders, a recording helper connection and a scripted overwrite answer. The
// builder's own passes are held at their folder lock (until the operation under test pauses
// them again), so that each check sees what the operation left.
#include "LM.FileBuilder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "LM.FileBuilderTestSupport.h"
#include "LM.FileMgr.PathTokens.h"
#include "System.UITypes.h"

namespace {

namespace fs = std::filesystem;
using lmrtest::S16;
using lmrtest::S8;

// The builder watching the five library folders of a fresh profile, its first pass done and
// its later passes held at their first folder lock until they are aborted.
class FileBuilderFiles : public lmrtest::FileBuilderFixture {
 protected:
  void SetUp() override {
    lmrtest::FileBuilderFixture::SetUp();
    Outside = lmrtest::MakeTempDir("dropped");
    B->SetOnSyncFolderLocked([this](const String&) {
      auto* Worker = dynamic_cast<TkvThread*>(TThread::CurrentThread());
      EXPECT_NE(Worker, nullptr) << "passes run on the builder's thread";
      while (HoldPasses.load() && Worker && !Worker->AbortThread())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    Start();
    B->ResetThread();
    HoldPasses.store(true);
    Helper.Clear();
  }
  void TearDown() override {
    HoldPasses.store(false);
    lmrtest::FileBuilderFixture::TearDown();
  }

  // The library folder of a kind as the builder watches it (with a trailing "/").
  std::string Folder(TkvPresentationType Type) {
    return S8(B->BaseFolder() + B->FolderOfType(Type)->FolderName()) + "/";
  }
  std::string Dropped(const std::string& Name, const std::string& Content) {
    const std::string P = Outside + "/" + Name;
    lmrtest::WriteFileBytes(P, Content);
    return P;
  }
  // The table of a kind, opened as the builder opens it.
  std::unique_ptr<TkvSQLDB> Library(TkvPresentationType Type, String& Table) {
    String Key;
    return TlmDatabase::OpenFileTypeDB(Data, Type, Table, Key, true);
  }
  int64_t Int(TkvPresentationType Type, const String& SQL) {
    String Table;
    auto DB = Library(Type, Table);
    return DB->ExecSQLResultInt(SQLFormat(SQL, {Table}));
  }
  String Text(TkvPresentationType Type, const String& SQL) {
    String Table;
    auto DB = Library(Type, Table);
    return DB->ExecSQLResultString(SQLFormat(SQL, {Table}));
  }
  void Exec(TkvPresentationType Type, const String& SQL) {
    String Table;
    auto DB = Library(Type, Table);
    DB->ExecSQL(SQLFormat(SQL, {Table}));
  }
  // A media row for a file of a library folder (path in token form).
  int64_t AddMediaRow(TkvPresentationType Type, const String& UID, const String& Path, const String& FileName,
                      const String& Alias = String()) {
    String Table;
    auto DB = Library(Type, Table);
    DB->ExecSQL(
        SQLFormat(u"INSERT INTO %s (media_uid, media_type, title, path, filename, alias_filename, usage_type) "
                  u"VALUES (%s, %d, %s, %s, %s, %s, 1)",
                  {Table, QuotedStr(UID), static_cast<int32_t>(Type), QuotedStr(FileName), QuotedStr(Path),
                   QuotedStr(FileName), QuotedStr(Alias)}));
    return DB->GetLastInsertRowID();
  }
  // The record types the helper program was told, each for this profile and row 0.
  std::vector<TkvPresentationType> Told() {
    std::vector<TkvPresentationType> R;
    for (const auto& [Profile, Type, RowID] : Helper.Calls()) {
      EXPECT_EQ(Profile, S16(Name));
      EXPECT_EQ(RowID, 0);
      R.push_back(Type);
    }
    return R;
  }
  void Add(const std::vector<std::string>& Sources, TkvPresentationType Type, bool ShortCutsOnly, int64_t UserID = 77) {
    TStringList List;
    for (const std::string& S : Sources) List.Add(S16(S));
    B->AddFiles(List, Type, Selected, ShortCutsOnly, UserID);
  }
  bool Delete(std::initializer_list<int64_t> IDs, TkvPresentationType Type, bool CheckForUse) {
    TkvInt64List List;
    for (int64_t ID : IDs) List.Add(ID);
    return B->DeleteFiles(List, Type, CheckForUse);
  }
  // Whether another holder could take the lock file of a library folder now.
  bool LockIsFree(const String& LibraryFolder) {
    TkvLockFileInfo Lock;
    const bool Free = CreateLockFile(FM->FileBuilderLockFileName(LibraryFolder), Lock, 0);
    CloseLockFile(Lock);
    return Free;
  }
  // A folder outside the library as rows store it: absolute, delimited by "\".
  static String StoredFolder(const std::string& Folder) {
    String R = S16(Folder + "/");
    std::replace(R.begin(), R.end(), u'/', u'\\');
    return R;
  }
  static bool IsLink(const std::string& P) {
    std::error_code Ec;
    return fs::is_symlink(P, Ec);
  }
  static bool Exists(const std::string& P) {
    std::error_code Ec;
    return fs::exists(fs::symlink_status(P, Ec));
  }

  std::string Outside;  // where the dropped files come from
  std::atomic<bool> HoldPasses{false};
  TkvBucketList Selected{64, 4};
};

// ---------------------------------------------------------------------------
// Adding
// ---------------------------------------------------------------------------

TEST_F(FileBuilderFiles, CopiesGetRowsNamingTheFileTheHelperCopiesIn) {
  struct Case {
    TkvPresentationType Type;
    const char* Name;
    bool AspectOption, RepeatOption;
  };
  const Case Cases[] = {
      {ptVideo, "sunrise.mp4", true, true}, {ptImage, "lily.jpg", true, false}, {ptAudio, "chimes.mp3", false, true}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Helper.Clear();
    Selected.Clear();
    const std::string Src = Dropped(C.Name, "content of " + std::string(C.Name));
    const std::string Missing = Outside + "/missing.mp4";
    const std::string Hidden = Dropped(".hidden.mp4", "x");
    Add({Missing, Src, Hidden}, C.Type, false, 42);

    String Table;
    auto DB = Library(C.Type, Table);
    std::unique_ptr<TkvDataSet> Row = DB->ExecSQLResultTable(
        SQLFormat(u"SELECT rowid, * FROM %s WHERE media_type=%d", {Table, static_cast<int32_t>(C.Type)}));
    ASSERT_EQ(Row->RecordCount(), 1) << "the missing and the hidden source are left out";
    Row->First();
    const String Token = AbsolutePathToRelativePath(*FM, S16(Folder(C.Type)));
    EXPECT_EQ(Row->FieldByName(u"path")->AsString(), Token);
    EXPECT_EQ(Row->FieldByName(u"filename")->AsString(), S16(C.Name));
    EXPECT_EQ(Row->FieldByName(u"title")->AsString(), ExtractFileNameNoExt(S16(C.Name)));
    EXPECT_EQ(Row->FieldByName(u"source_filename")->AsString(), S16(Src));
    EXPECT_EQ(Row->FieldByName(u"source_userid")->AsInt64(), 42);
    EXPECT_FALSE(Row->FieldByName(u"ready")->AsBoolean());
    EXPECT_TRUE(Row->FieldByName(u"want_mediainfo")->AsBoolean());
    EXPECT_TRUE(Row->FieldByName(u"alias_filename")->AsString().empty());
    EXPECT_EQ(Row->FieldByName(u"filesize")->AsInt64(), static_cast<int64_t>(fs::file_size(Src)));
    EXPECT_EQ(Row->FieldByName(u"error_no")->AsInt64(), 0);
    EXPECT_TRUE(Row->FieldByName(u"media_uid")->AsString().starts_with(u"1-"));
    EXPECT_NE(Row->FieldByName(u"layout_revision")->AsInt64(), Row->FieldByName(u"revision")->AsInt64());
    EXPECT_FALSE(Row->FieldByName(u"usage_type")->IsNull());
    EXPECT_EQ(Row->FieldByName(u"aspect_type")->IsNull(), !C.AspectOption);
    EXPECT_EQ(Row->FieldByName(u"repeating_type")->IsNull(), !C.RepeatOption);
    const int64_t RowID = Row->FieldByName(u"rowid")->AsInt64();
    EXPECT_TRUE(Selected.Exists(RowID));
    EXPECT_EQ(Selected.Count(), 1);
    EXPECT_GT(DB->ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM word_key WHERE link_id=%d", {RowID})), 0);
    // The copy is the helper program's work; it is told once, with the kind.
    EXPECT_FALSE(Exists(Folder(C.Type) + C.Name));
    EXPECT_EQ(Told(), std::vector<TkvPresentationType>{C.Type});
    EXPECT_TRUE(Exists(Src));
  }
}

TEST_F(FileBuilderFiles, PresentationsAreCopiesToBeReadAndThemesNeedAThemePackage) {
  const std::string Slides = Dropped("Easter.pptx", "not read here");
  Add({Slides}, ptPresentation, false);
  EXPECT_EQ(Int(ptPresentation, u"SELECT count(*) FROM %s"), 1);
  EXPECT_EQ(Text(ptPresentation, u"SELECT title FROM %s"), u"Easter");
  EXPECT_EQ(Int(ptPresentation, u"SELECT ready FROM %s"), 0);
  EXPECT_EQ(Int(ptPresentation, u"SELECT pptstate FROM %s"), 0);
  EXPECT_EQ(Text(ptPresentation, u"SELECT source_filename FROM %s"), S16(Slides));
  EXPECT_EQ(Selected.Count(), 1);

  // A file that is no package gets no row in the themes folder.
  Selected.Clear();
  Add({Dropped("Blue.lmtx", "no zip")}, ptTheme, false);
  EXPECT_EQ(Int(ptTheme, u"SELECT count(*) FROM %s"), 0);
  EXPECT_EQ(Selected.Count(), 0);
  EXPECT_EQ(Told(), (std::vector<TkvPresentationType>{ptPresentation, ptTheme}));
}

TEST_F(FileBuilderFiles, ShortcutsLinkToTheFileWhereItIs) {
  const std::string Src = Dropped("clip.mp4", "video bytes");
  Add({Src}, ptVideo, true);
  const std::string Link = Folder(ptVideo) + "clip.mp4.lnk";
  ASSERT_TRUE(IsLink(Link));
  EXPECT_EQ(fs::read_symlink(Link).string(), Src);

  String Table;
  auto DB = Library(ptVideo, Table);
  std::unique_ptr<TkvDataSet> Row = DB->ExecSQLResultTable(SQLFormat(u"SELECT rowid, * FROM %s", {Table}));
  ASSERT_EQ(Row->RecordCount(), 1);
  Row->First();
  const int64_t RowID = Row->FieldByName(u"rowid")->AsInt64();
  EXPECT_EQ(Row->FieldByName(u"alias_filename")->AsString(), u"<videos>clip.mp4.lnk");
  EXPECT_EQ(Row->FieldByName(u"path")->AsString(), StoredFolder(Outside));
  EXPECT_EQ(Row->FieldByName(u"filename")->AsString(), u"clip.mp4");
  EXPECT_EQ(Row->FieldByName(u"title")->AsString(), u"clip");
  EXPECT_TRUE(Row->FieldByName(u"ready")->AsBoolean());
  EXPECT_TRUE(Row->FieldByName(u"source_filename")->IsNull());
  EXPECT_TRUE(Row->FieldByName(u"source_userid")->IsNull());
  EXPECT_TRUE(Selected.Exists(RowID));
  EXPECT_TRUE(Told().empty()) << "shortcuts need nothing of the helper program";
  const int64_t Revision = Row->FieldByName(u"revision")->AsInt64();

  // Adding the same file again finds the shortcut pointing at it: the row is only selected.
  Selected.Clear();
  Add({Src}, ptVideo, true);
  EXPECT_EQ(Int(ptVideo, u"SELECT count(*) FROM %s"), 1);
  EXPECT_EQ(Int(ptVideo, u"SELECT revision FROM %s"), Revision);
  EXPECT_TRUE(Selected.Exists(RowID));

  // The next pass of the builder finds the row in step with the link and leaves it.
  HoldPasses.store(false);
  B->Refresh();
  ASSERT_TRUE(lmrtest::WaitUntil([this] { return !B->InitialScan(); }, 60000));
  B->ResetThread();
  EXPECT_EQ(Int(ptVideo, u"SELECT count(*) FROM %s"), 1);
  EXPECT_EQ(Int(ptVideo, u"SELECT revision FROM %s"), Revision);
  EXPECT_TRUE(Told().empty());

  // A file of the same name from elsewhere re-targets the shortcut and rewrites its row.
  const std::string Other = lmrtest::MakeTempDir("elsewhere") + "/clip.mp4";
  lmrtest::WriteFileBytes(Other, "other video");
  HoldPasses.store(true);
  Add({Other}, ptVideo, true);
  EXPECT_EQ(fs::read_symlink(Link).string(), Other);
  EXPECT_EQ(Int(ptVideo, u"SELECT count(*) FROM %s"), 1);
  EXPECT_EQ(Text(ptVideo, u"SELECT path FROM %s"), StoredFolder(fs::path(Other).parent_path().string()));
  EXPECT_NE(Int(ptVideo, u"SELECT revision FROM %s"), Revision);
  EXPECT_EQ(lmrtest::ReadFileBytes(Src), "video bytes");
}

TEST_F(FileBuilderFiles, AFileInTheLibraryFolderIsOnlySelected) {
  const std::string InLibrary = Folder(ptImage) + "here.jpg";
  lmrtest::WriteFileBytes(InLibrary, "picture");
  const int64_t RowID = AddMediaRow(ptImage, u"H", u"<images>", u"here.jpg");
  const std::string Unlisted = Folder(ptImage) + "norow.jpg";
  lmrtest::WriteFileBytes(Unlisted, "picture");
  Add({InLibrary, Unlisted}, ptImage, false);
  EXPECT_EQ(Selected.Count(), 1);
  EXPECT_TRUE(Selected.Exists(RowID));
  // Nothing is written: the file without a row gets one from the next pass.
  EXPECT_EQ(Int(ptImage, u"SELECT count(*) FROM %s"), 1);
  EXPECT_TRUE(Text(ptImage, u"SELECT source_filename FROM %s").empty());
  EXPECT_EQ(lmrtest::ReadFileBytes(InLibrary), "picture");
}

TEST_F(FileBuilderFiles, ExistingDestinationsFollowTheOverwriteAnswer) {
  // b.jpg and c.jpg are in the library already, d.jpg is new.
  struct Case {
    const char* What;
    TModalResult Answer;
    std::vector<uint8_t> Results;  // what the dialog leaves per file (b, c, d)
    bool ReplacedB, ReplacedC, AddedD;
  };
  const Case Cases[] = {
      {"replace the files in the destination folder", mrYesToAll, {}, true, true, true},
      {"skip these files", mrNoToAll, {}, false, false, true},
      {"file by file", mrOk, {mrNo, mrYes, mrYes}, false, true, true},
      {"cancel", mrCancel, {}, false, false, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    B->ResetThread();
    Exec(ptImage, u"DELETE FROM %s");
    Helper.Clear();
    Selected.Clear();
    const int64_t BRow = AddMediaRow(ptImage, u"B", u"<images>", u"b.jpg");
    const int64_t CRow = AddMediaRow(ptImage, u"C", u"<images>", u"c.jpg");
    const int64_t Before = Int(ptImage, u"SELECT max(revision) FROM %s");
    lmrtest::WriteFileBytes(Folder(ptImage) + "b.jpg", "old b");
    lmrtest::WriteFileBytes(Folder(ptImage) + "c.jpg", "old c");
    const std::string PosterFrame = S8(IncludeTrailingPathDelimiter(FM->PosterFramePath())) + "B.w=1.jpg";
    ForceDirectories(FM->PosterFramePath());
    lmrtest::WriteFileBytes(PosterFrame, "frame");

    std::vector<std::string> Asked;
    B->SetOnOverwriteEvent([&](TStrings& Dst, TStrings& Src, std::vector<uint8_t>& Results) {
      EXPECT_FALSE(LockIsFree(u"Images")) << "asked under the folder's lock";
      EXPECT_EQ(Dst.Count(), Src.Count());
      for (int32_t I = 0; I < Dst.Count(); ++I) Asked.push_back(S8(Dst[I]));
      Results = C.Results;
      return C.Answer;
    });
    Add({Dropped("b.jpg", "new b"), Dropped("c.jpg", "new c"), Dropped("d.jpg", "new d")}, ptImage, false);
    B->SetOnOverwriteEvent(nullptr);

    EXPECT_EQ(Asked, (std::vector<std::string>{Folder(ptImage) + "b.jpg", Folder(ptImage) + "c.jpg",
                                               Folder(ptImage) + "d.jpg"}));
    auto Replaced = [&](int64_t RowID) {
      return Int(ptImage, SQLFormat(u"SELECT count(*) FROM %%s WHERE rowid=%d AND source_filename IS NOT NULL AND "
                                    u"ready=0 AND revision>%d",
                                    {RowID, Before})) == 1;
    };
    EXPECT_EQ(Replaced(BRow), C.ReplacedB);
    EXPECT_EQ(Replaced(CRow), C.ReplacedC);
    EXPECT_EQ(Selected.Exists(BRow), C.ReplacedB);
    EXPECT_EQ(Selected.Exists(CRow), C.ReplacedC);
    EXPECT_EQ(Int(ptImage, u"SELECT count(*) FROM %s WHERE filename='d.jpg'"), C.AddedD ? 1 : 0);
    EXPECT_EQ(Int(ptImage, u"SELECT count(*) FROM %s"), C.AddedD ? 3 : 2) << "a replaced file keeps its row";
    // The replaced item's previews go.
    EXPECT_EQ(Exists(PosterFrame), !C.ReplacedB);
    // Nothing is copied here: the old files stay until the helper program copies.
    EXPECT_EQ(lmrtest::ReadFileBytes(Folder(ptImage) + "b.jpg"), "old b");
    EXPECT_EQ(Told(),
              C.Answer == mrCancel ? std::vector<TkvPresentationType>{} : std::vector<TkvPresentationType>{ptImage});
    // The folder's lock is free again once the pass that followed is stopped.
    B->ResetThread();
    EXPECT_TRUE(LockIsFree(u"Images"));
  }
}

TEST_F(FileBuilderFiles, AMarkedDestinationIsReplacedWithoutAsking) {
  // A deletion that failed: the row is gone, the file and its marker are still there.
  const std::string Target = Folder(ptImage) + "gone.jpg";
  lmrtest::WriteFileBytes(Target, "old");
  lmrtest::WriteFileBytes(Target + ".$del", "");
  std::vector<std::string> Asked;
  B->SetOnOverwriteEvent([&](TStrings& Dst, TStrings&, std::vector<uint8_t>& Results) {
    Results.assign(static_cast<size_t>(Dst.Count()), mrNo);
    return mrNoToAll;
  });
  const std::string Src = Dropped("gone.jpg", "new");
  Add({Src}, ptImage, false);
  EXPECT_FALSE(Exists(Target + ".$del")) << "the pending deletion is called off";
  EXPECT_EQ(Int(ptImage, u"SELECT count(*) FROM %s WHERE filename='gone.jpg'"), 1);
  EXPECT_EQ(Text(ptImage, u"SELECT source_filename FROM %s"), S16(Src));
}

TEST_F(FileBuilderFiles, FailuresRollBackAndStartTheThreadAgain) {
  TkvSQLDB Media(Data + TlmDatabase::DBFileName(3), false, String());
  Media.ExecSQL(
      u"CREATE TRIGGER refuse_insert BEFORE INSERT ON media WHEN NEW.filename='b.mp4' BEGIN "
      u"SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(Add({Dropped("a.mp4", "a"), Dropped("b.mp4", "b")}, ptVideo, false), ESQLException);
  EXPECT_EQ(Int(ptVideo, u"SELECT count(*) FROM %s"), 0) << "the row of a.mp4 is rolled back";
  EXPECT_FALSE(B->FileThread()->AbortThread()) << "the thread was started again";
  B->ResetThread();
  EXPECT_TRUE(LockIsFree(u"Videos"));

  const std::string File = Folder(ptVideo) + "kept.mp4";
  lmrtest::WriteFileBytes(File, "kept");
  const int64_t First = AddMediaRow(ptVideo, u"K1", u"<videos>", u"kept.mp4");
  const int64_t Second = AddMediaRow(ptVideo, u"K2", u"<videos>", u"other.mp4");
  Media.ExecSQL(
      u"CREATE TRIGGER refuse_delete BEFORE DELETE ON media WHEN OLD.media_uid='K2' BEGIN "
      u"SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_THROW(Delete({First, Second}, ptVideo, false), ESQLException);
  EXPECT_EQ(Int(ptVideo, u"SELECT count(*) FROM %s"), 2) << "the deletion of the first row is rolled back";
  EXPECT_FALSE(B->FileThread()->AbortThread());
  EXPECT_TRUE(Told().empty()) << "the helper program is told of neither";
}

// ---------------------------------------------------------------------------
// Deleting
// ---------------------------------------------------------------------------

TEST_F(FileBuilderFiles, ItemsInUseStayOrStopTheDeletion) {
  // 1 is shown by a stored presentation, 2 by an open schedule, 3 by nothing.
  std::vector<int64_t> IDs;
  for (const char* Name : {"one.jpg", "two.jpg", "three.jpg"}) {
    lmrtest::WriteFileBytes(Folder(ptImage) + Name, Name);
    IDs.push_back(AddMediaRow(ptImage, S16(std::string("U-") + Name), u"<images>", S16(Name)));
  }
  {
    TkvSQLDB Layouts(Data + TlmDatabase::DBFileName(11), false, String());
    Layouts.ExecSQL(u"INSERT INTO resource (resource_uid, resource_type) VALUES ('U-one.jpg', 2)");
  }
  std::vector<String> Checked;
  B->SetOnUpdateResourceConnections([&](const String& UID, const String& File, TkvUpdateAction Action) {
    if (Action == utaCheck) Checked.push_back(File);
    return Action == utaCheck && UID == u"U-two.jpg";
  });

  EXPECT_FALSE(Delete({IDs[0], IDs[1], IDs[2]}, ptImage, true));
  EXPECT_EQ(Int(ptImage, u"SELECT count(*) FROM %s"), 3);
  for (const char* Name : {"one.jpg", "two.jpg", "three.jpg"}) EXPECT_TRUE(Exists(Folder(ptImage) + Name)) << Name;
  EXPECT_TRUE(Told().empty());

  TkvInt64List List;
  for (int64_t ID : IDs) List.Add(ID);
  Checked.clear();
  B->ResetThread();
  EXPECT_TRUE(B->DeleteFilesLow(List, ptImage, true, true));
  B->StartThread();
  // The schedule was asked about the rows the stored presentations do not use, by file.
  EXPECT_EQ(Checked, (std::vector<String>{u"<images>two.jpg", u"<images>three.jpg"}));
  EXPECT_EQ(Int(ptImage, u"SELECT count(*) FROM %s"), 2);
  EXPECT_EQ(Int(ptImage, SQLFormat(u"SELECT count(*) FROM %%s WHERE rowid=%d", {IDs[2]})), 0);
  EXPECT_TRUE(Exists(Folder(ptImage) + "one.jpg"));
  EXPECT_TRUE(Exists(Folder(ptImage) + "two.jpg"));
  EXPECT_FALSE(Exists(Folder(ptImage) + "three.jpg"));

  // Without the check they go.
  EXPECT_TRUE(Delete({IDs[0], IDs[1]}, ptImage, false));
  EXPECT_EQ(Int(ptImage, u"SELECT count(*) FROM %s"), 0);
  EXPECT_FALSE(Exists(Folder(ptImage) + "one.jpg"));
  EXPECT_EQ(Told(), std::vector<TkvPresentationType>{ptNone});
}

TEST_F(FileBuilderFiles, DeletingAShortcutUnlinksItAndKeepsItsTarget) {
  const std::string Src = Dropped("song.mp3", "audio");
  Add({Src}, ptAudio, true);
  const std::string Link = Folder(ptAudio) + "song.mp3.lnk";
  ASSERT_TRUE(IsLink(Link));
  const int64_t RowID = Int(ptAudio, u"SELECT rowid FROM %s");
  ASSERT_GT(Int(ptAudio, SQLFormat(u"SELECT count(*) FROM word_key WHERE link_id=%d", {RowID})), 0);

  EXPECT_TRUE(Delete({RowID}, ptAudio, false));
  EXPECT_FALSE(Exists(Link));
  EXPECT_EQ(lmrtest::ReadFileBytes(Src), "audio");
  EXPECT_EQ(Int(ptAudio, u"SELECT count(*) FROM %s"), 0);
  EXPECT_EQ(Int(ptAudio, SQLFormat(u"SELECT count(*) FROM word_key WHERE link_id=%d", {RowID})), 0);

  // A link whose target is gone goes all the same.
  Add({Dropped("song.mp3", "audio")}, ptAudio, true);
  fs::remove(Src);
  EXPECT_TRUE(Delete({Int(ptAudio, u"SELECT rowid FROM %s")}, ptAudio, false));
  EXPECT_FALSE(Exists(Link));
}

TEST_F(FileBuilderFiles, AFileSharedByRowsGoesWithTheLastOfThem) {
  const std::string File = Folder(ptImage) + "shared.jpg";
  lmrtest::WriteFileBytes(File, "shared");
  const int64_t First = AddMediaRow(ptImage, u"S1", u"<images>", u"shared.jpg");
  const int64_t Second = AddMediaRow(ptImage, u"S2", u"<images>", u"shared.jpg");
  // A shortcut row naming the same file counts as another file (its link).
  const int64_t Linked = AddMediaRow(ptImage, u"S3", u"<images>", u"shared.jpg", u"<images>other.lnk");

  EXPECT_TRUE(Delete({First}, ptImage, false));
  EXPECT_TRUE(Exists(File));
  EXPECT_TRUE(Delete({Second}, ptImage, false));
  EXPECT_FALSE(Exists(File));
  EXPECT_EQ(Int(ptImage, u"SELECT count(*) FROM %s"), 1);
  EXPECT_EQ(Int(ptImage, u"SELECT rowid FROM %s"), Linked);

  // Deleted together, the second row finds the first already gone.
  lmrtest::WriteFileBytes(File, "shared");
  B->ResetThread();
  const int64_t ThirdRow = AddMediaRow(ptImage, u"S4", u"<images>", u"shared.jpg");
  const int64_t FourthRow = AddMediaRow(ptImage, u"S5", u"<images>", u"shared.jpg");
  EXPECT_TRUE(Delete({ThirdRow, FourthRow}, ptImage, false));
  EXPECT_FALSE(Exists(File));
}

TEST_F(FileBuilderFiles, FilesThatCannotGoKeepTheirRowOrLeaveAMarker) {
  // A read-only file keeps its row and its file.
  const std::string ReadOnly = Folder(ptImage) + "kept.jpg";
  lmrtest::WriteFileBytes(ReadOnly, "kept");
  ASSERT_EQ(chmod(ReadOnly.c_str(), 0444), 0);
  const int64_t Kept = AddMediaRow(ptImage, u"K", u"<images>", u"kept.jpg");
  // A file that cannot be deleted (replaced by a folder that is not empty) loses its row and
  // is marked for a later pass.
  const std::string Blocked = Folder(ptImage) + "blocked.jpg";
  fs::create_directories(Blocked);
  lmrtest::WriteFileBytes(Blocked + "/inside.txt", "x");
  const int64_t Gone = AddMediaRow(ptImage, u"G", u"<images>", u"blocked.jpg");
  // A feed has no file of its own.
  String Table;
  Library(ptImage, Table)
      ->ExecSQL(SQLFormat(u"INSERT INTO %s (media_uid, media_type, title, path, filename) VALUES ('F', 3, 'feed', "
                          u"'<images>', 'kept.jpg')",
                          {Table}));
  const int64_t Feed = Int(ptImage, u"SELECT rowid FROM %s WHERE media_uid='F'");

  EXPECT_TRUE(Delete({Kept, Gone, Feed}, ptImage, false));
  EXPECT_EQ(Int(ptImage, u"SELECT count(*) FROM %s"), 1);
  EXPECT_EQ(Int(ptImage, u"SELECT rowid FROM %s"), Kept);
  EXPECT_EQ(lmrtest::ReadFileBytes(ReadOnly), "kept");
  EXPECT_TRUE(fs::is_directory(Blocked));
  ASSERT_TRUE(fs::is_regular_file(Blocked + ".$del"));
  EXPECT_EQ(fs::file_size(Blocked + ".$del"), 0u);

  // A marker that is there already stays as it is.
  lmrtest::WriteFileBytes(Blocked + ".$del", "earlier");
  B->ResetThread();
  const int64_t Again = AddMediaRow(ptImage, u"G2", u"<images>", u"blocked.jpg");
  EXPECT_TRUE(Delete({Again}, ptImage, false));
  EXPECT_EQ(lmrtest::ReadFileBytes(Blocked + ".$del"), "earlier");
  chmod(ReadOnly.c_str(), 0644);
}

TEST_F(FileBuilderFiles, DeletingAPresentationTakesItsStoredPresentation) {
  const std::string File = Folder(ptPresentation) + "Service.lmpx";
  lmrtest::WriteFileBytes(File, "package");
  {
    TkvSQLDB Layouts(Data + TlmDatabase::DBFileName(11), false, String());
    Layouts.ExecSQL(u"INSERT INTO presentation (rowid, presentation_type, group_level) VALUES (40, 8, 0)");
    Layouts.ExecSQL(u"INSERT INTO slide (rowid, presentation_id) VALUES (400, 40)");
  }
  Exec(ptPresentation,
       u"INSERT INTO %s (rowid, file_item_uid, title, presentation_id, path, filename) VALUES (4, 'P', 'Service', 40, "
       u"'<presentations>', 'Service.lmpx')");
  EXPECT_TRUE(Delete({4}, ptPresentation, true));
  EXPECT_EQ(Int(ptPresentation, u"SELECT count(*) FROM %s"), 0);
  EXPECT_FALSE(Exists(File));
  TkvSQLDB Layouts(Data + TlmDatabase::DBFileName(11), false, String());
  EXPECT_EQ(Layouts.ExecSQLResultInt(u"SELECT count(*) FROM presentation WHERE rowid=40"), 0);
}

}  // namespace
