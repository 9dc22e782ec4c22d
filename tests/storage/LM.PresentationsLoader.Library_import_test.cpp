// Library rows of presentations and themes, the media import list and the import of
// presentations into the library, on a fresh profile under LUMORASCENE_ROOT with every
// library database of the layout, real files in the library folders and the real model.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementImage.h"
#include "System.DateUtils.h"
#include "System.IOUtils.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;
using Loader = TkvPresentationsLoader;

// The two string helpers bridge the byte strings of lmrtest, std::filesystem and libzip, which are
// UTF-8, and the UTF-16 String of the model. Paths cross this border in nearly every test, so a
// file name goes through S8 before it is written or listed directly.
String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string S8(const String& S) { return UTF16ToUTF8(S); }

// A profile of its own per test with the fifteen library databases in its data folder.
class LibraryImport : public ::testing::Test {
 protected:
  // Order matters here: the init calls and the builder registration come first, then the profile
  // is loaded, and only then can DataPath() and the Res...Path() folders be asked for. The
  // databases go in last because their place depends on that profile.
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    // The lambda leaves the statement list as it receives it, so this addition brings no SQL of
    // its own to the databases created below.
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    FM = GetFileMgr();
    const std::string Name = "Import" + std::to_string(++Counter);
    // The profile is a small INI text with a UTF-8 byte order mark and CRLF line ends. Its file
    // name must match the name given to LoadProfileByName, and AppInstDataDir points to a new
    // temporary folder so that two tests do not meet in one data folder.
    lmrtest::WriteFileBytes(
        S8(FM->ProfilesPath()) + Name + ".lmp",
        "\xEF\xBB\xBF[Profile]\r\nAppInstDataDir=" + lmrtest::MakeTempDir("importlib") + "\r\nOptions=Main\r\n");
    ASSERT_EQ(FM->LoadProfileByName(S16(Name)), 0);
    Data = IncludeTrailingPathDelimiter(FM->DataPath());
    ForceDirectories(Data);
    for (int32_t I = 0; I < TlmDatabase::DBCount; ++I)
      ASSERT_TRUE(TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"")) << I;
    // Tests write straight into these folders and Names() lists them; a directory_iterator on a
    // missing folder throws, so they have to exist even when a test expects them to stay empty.
    for (const String& F :
         {FM->ResPresentationPath(), FM->ResThemePath(), FM->ResImagePath(), FM->ResVideoPath(), FM->ResAudioPath()})
      ForceDirectories(F);
  }
  // The file manager comes from GetFileMgr() and is not owned by the fixture, so the test takes
  // its profile off it rather than destroying it.
  void TearDown() override { FM->SetActiveProfile(nullptr); }

  // The presentation library (Presentations.db with its keys) or the theme library.
  std::unique_ptr<TkvSQLDB> Library(bool Themes) {
    // In either library file_item and word_key can be read without a prefix. For presentations the
    // keys also answer to the name presentationkeys, which a later test uses to tell them from the
    // song keys.
    return Themes ? TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{9, 10})
                  : TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{7, 8});
  }

  // Gives an item whose texts and date are fixed, so rows can be compared exactly: uid P1 yields
  // the title "Grace P1". DBID is what the library row stores as its presentation id, and together
  // with the uid it decides whether a second write meets the same row or a clash.
  static std::unique_ptr<TkvPresentation> NewPresentation(TkvPresentationType Type, const String& UID, int64_t DBID) {
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(UID);
    P->Setdbid(DBID);
    P->SetTitle(u"Grace " + UID);
    P->SetAuthor(u"Newton");
    P->SetTags(u"hymn");
    P->SetModifiedDate(EncodeDateTime(2024, 3, 5, 10, 20, 30, 0));
    return P;
  }

  // The media library with the layouts the connections of resources look at.
  std::unique_ptr<TkvSQLDB> MediaLibrary() { return TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{3, 4, 11}); }

  // A file as a received package holds it, with its facts.
  struct TMediaFile {
    // Full path of the file outside the library folders; it becomes the resource's FileName, the
    // source of the copy.
    String Path;
    int64_t Size;
    // Read back from the disk after the write, so it is the date as the file system keeps it. The
    // import compares dates to decide whether a picture changed, and a date taken from a clock
    // could differ from it.
    TDateTime Date;
  };
  TMediaFile PackageFile(const std::string& Name, const std::string& Content) {
    const std::string P = Pkg + "/" + Name;
    lmrtest::WriteFileBytes(P, Content);
    return {S16(P), static_cast<int64_t>(Content.size()), GetFileOrFolderDate(S16(P))};
  }
  // A slide of P showing the picture File under the uid UID; stored once as OrgFileName.
  static TkvImageResource* AddPicture(TkvPresentation* P, const String& UID, const TMediaFile& File,
                                      const String& OrgFileName) {
    // Each call adds a slide of its own, so calling it twice with one uid gives two slides that
    // share a picture. The returned pointer belongs to the element inside P and must not be used
    // after P is gone.
    TkvSlide* Slide = P->CreateSlide();
    TkvSlideElement* E = Loader::CreateGenericElement(Slide, etImage, rtImage);
    auto* Image = dynamic_cast<TkvImageResource*>(E->ForegroundPainter()->OwnResource());
    Image->SetUID(UID);
    Image->SetTitle(u"Lily of the valley");
    // FileName says where the bytes are now, while OrgFileName supplies the name for the library
    // copy. The two may differ: a source called lily2.jpg can be stored as "<images>lily.jpg".
    Image->SetFileName(File.Path);
    Image->SetOrgFileName(OrgFileName);
    Image->SetFileSize(File.Size);
    Image->SetModifiedDate(File.Date);
    // The hash is made from the uid, not from the content. Two files with different bytes under
    // one uid therefore carry the same hash, and a change between them shows in size and date
    // alone.
    Image->SetFileHash(u"hash-" + UID);
    return Image;
  }
  // The names in a library folder, hidden ones included.
  static std::set<std::string> Names(const String& Folder) {
    // Gives bare names without their folder, subfolders counted as well. As a set it compares in
    // one step with the expected names, whatever order the file system lists them in.
    std::set<std::string> Result;
    for (const auto& E : fs::directory_iterator(S8(Folder))) Result.insert(E.path().filename().string());
    return Result;
  }

  // Static, so it goes on counting across the tests of the process and gives Import1, Import2 and
  // so on; the profile files share one folder and would otherwise overwrite each other.
  static inline int Counter = 0;
  TlmFileMgr* FM = nullptr;
  String Data;
  // GoogleTest builds a new fixture object for each test, so this initializer makes a new package
  // folder each time.
  std::string Pkg = lmrtest::MakeTempDir("pkgmedia");
};

// ---------------------------------------------------------------------------
// Library rows
// ---------------------------------------------------------------------------

TEST_F(LibraryImport, OnlyPresentationsPowerPointAndThemesHaveRows) {
  // The items carry a uid, an id and texts just like the ones that do get rows in the next tests,
  // so the result 0 is down to the type.
  auto DB = Library(false);
  for (TkvPresentationType Type : {ptSong, ptWeb, ptVideo, ptScripture}) {
    auto P = NewPresentation(Type, u"S", 4);
    EXPECT_EQ(Loader::UpdatePresentationInfo(FM, *DB, P.get(), String(), 0, false), 0) << int(Type);
  }
  // Both tables are counted because search words without a row would be left behind unnoticed if
  // file_item alone were checked.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM word_key"), 0);
}

TEST_F(LibraryImport, AThemeWrittenTwiceKeepsOneRowAndAUidClashGetsAFreshUid) {
  auto DB = Library(true);
  auto T = NewPresentation(ptPresentationTheme, u"T1", 7);
  // The row argument is 0, so the method has to find an existing row by itself. It returns the row
  // id, which is why the second call can be compared with First.
  const int64_t First = Loader::UpdatePresentationInfo(FM, *DB, T.get(), String(), 0, false);
  ASSERT_GT(First, 0);
  T->SetTitle(u"Renamed");
  EXPECT_EQ(Loader::UpdatePresentationInfo(FM, *DB, T.get(), String(), 0, false), First);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 1);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT title FROM file_item"), u"Renamed");
  // No aspect ratio was set on the theme; the row then holds the word Auto and not an empty text.
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT aspect_ratio FROM file_item"), u"Auto");
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT presentation_type FROM file_item"), ptPresentationTheme);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT file_based FROM file_item"), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT ready FROM file_item"), 1);
  // The title "Renamed" is searched for as 'renamed': words are kept in lower case. A hit shows
  // that the second write refreshed the search words along with the title.
  EXPECT_GT(DB->ExecSQLResultInt(
                u"SELECT count(*) FROM word_key k JOIN word_list w ON w.rowid=k.word_list_id WHERE w.word='renamed'"),
            0);

  // The same uid under another presentation row: a new row with a fresh uid.
  auto Clash = NewPresentation(ptSongTheme, u"T1", 8);
  // The uid is again T1 but the presentation id is 8 where the first row has 7, so this is not a
  // rewrite of that row.
  const int64_t Second = Loader::UpdatePresentationInfo(FM, *DB, Clash.get(), String(), 0, false);
  EXPECT_NE(Second, First);
  EXPECT_NE(DB->ExecSQLResultString(SQLFormat(u"SELECT file_item_uid FROM file_item WHERE rowid=%d", {Second})), u"T1");

  // For presentations a clash is an error.
  auto Pres = Library(false);
  // The same situation as with the themes, uid P1 under the ids 1 and 2. Here the second write
  // raises ESQLException instead of picking another uid, so callers have to settle the uid
  // beforehand.
  auto A = NewPresentation(ptPresentation, u"P1", 1), B = NewPresentation(ptPresentation, u"P1", 2);
  Loader::UpdatePresentationInfo(FM, *Pres, A.get(), String(), 0, false);
  EXPECT_THROW(Loader::UpdatePresentationInfo(FM, *Pres, B.get(), String(), 0, false), ESQLException);
}

TEST_F(LibraryImport, AFileBasedRowTakesTheFileFactsAfterItsDateIsSet) {
  auto DB = Library(false);
  // The subfolder matters: the row splits the full name into the path "<presentations>Easter/",
  // the file name "Sunday.lmpx" and the folder "Easter", with the root replaced by a token so that
  // the library can move.
  const String File = FM->ResPresentationPath() + u"Easter/Sunday.lmpx";
  ForceDirectories(ExtractFilePath(File));
  lmrtest::WriteFileBytes(S8(File), "twelve bytes");
  auto P = NewPresentation(ptPresentation, u"P1", 3);
  P->SetAspectRatioStr(u"16:9");
  const int64_t Row = Loader::UpdatePresentationInfo(FM, *DB, P.get(), File, 0, true);
  ASSERT_GT(Row, 0);
  EXPECT_EQ(S8(DB->ExecSQLResultString(u"SELECT path FROM file_item")), "<presentations>Easter/");
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT filename FROM file_item"), u"Sunday.lmpx");
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT folder FROM file_item"), u"Easter");
  // The text written above, "twelve bytes", is 12 characters long.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT filesize FROM file_item"), 12);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT aspect_ratio FROM file_item"), u"16:9");
  // Dates count in days, so 1.0 / 86400 is one second. The file was written a moment ago and would
  // bear today's date; that it shows the presentation's date of 2024 means the call has set it on
  // the file.
  EXPECT_NEAR(GetFileOrFolderDate(File), P->ModifiedDate(), 1.0 / 86400);

  TkvPresentationSelectorInfo Info;
  // The last argument chooses whether the texts are left out: false fills title and tags, true
  // clears them. Info is used again for the second read, so the empty texts there also prove that
  // old values do not survive.
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *DB, ptPresentation, static_cast<int32_t>(Row), Info, false));
  EXPECT_EQ(Info.FileName, File);
  EXPECT_EQ(Info.PresentationID, 3);
  EXPECT_EQ(Info.FileUID, u"P1");
  EXPECT_TRUE(Info.FileBased);
  EXPECT_TRUE(Info.Ready);
  EXPECT_EQ(Info.PresentationType, ptPresentation);
  EXPECT_NEAR(Info.ModifiedDate, P->ModifiedDate(), 1.0 / 86400);
  EXPECT_EQ(Info.Title, u"Grace P1");
  EXPECT_EQ(Info.Tags, u"hymn");
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *DB, ptPresentation, static_cast<int32_t>(Row), Info, true));
  EXPECT_EQ(Info.Title + Info.Author + Info.Copyright + Info.Description + Info.Tags, u"");

  // Written again without a file: the row keeps its file; a file gone (or hidden) turns it
  // into a database-based item.
  EXPECT_EQ(Loader::UpdatePresentationInfo(FM, *DB, P.get(), String(), Row, false), Row);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT file_based FROM file_item"), 1);
  // This file does exist on disk; the leading dot alone makes it count as hidden. The row then
  // drops its path, name, folder and size, though the row id remains.
  const String Hidden = FM->ResPresentationPath() + u".Hidden.lmpx";
  lmrtest::WriteFileBytes(S8(Hidden), "x");
  EXPECT_EQ(Loader::UpdatePresentationInfo(FM, *DB, P.get(), Hidden, Row, true), Row);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT file_based FROM file_item"), 0);
  EXPECT_EQ(DB->ExecSQLResultString(u"SELECT path || filename || folder FROM file_item"), u"");
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT filesize FROM file_item"), 0);
}

TEST_F(LibraryImport, ReadingRowsThatAreNotThere) {
  auto DB = Library(false);
  // Row 5 has a source_filename and counts as not there, although its other columns are filled;
  // row 6 has NULL in that column and is readable.
  DB->ExecSQL(
      u"INSERT INTO file_item (rowid, file_item_uid, title, path, filename, source_filename) VALUES "
      u"(5, 'C', 'Copy', '<presentations>', 'a.lmpx', '/elsewhere/a.lmpx'), "
      u"(6, 'S', 'Slides', '<presentations>', 'Talk.PPTX', NULL)");
  TkvPresentationSelectorInfo Info;
  // Three ways to miss: 0 is no row id at all, 5 is the row with a source file, 99 does not exist.
  // The title is filled before each call to show that a miss resets the info instead of leaving
  // the values of an earlier read.
  for (int32_t Row : {0, 5, 99}) {
    Info.Title = u"left over";
    EXPECT_FALSE(Loader::GetPresentationInfo(FM, *DB, ptPresentation, Row, Info, false)) << Row;
    EXPECT_EQ(Info.RowID, Row);
    EXPECT_EQ(Info.Title, u"");
    EXPECT_FALSE(Info.FileBased);
    // Even after a miss the info has a uid, one that begins with "1-", so a caller cannot use an
    // empty FileUID as the sign of a missing row; the return value is that sign.
    EXPECT_EQ(Info.FileUID.substr(0, 2), u"1-");
  }
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *DB, ptPresentation, 6, Info, false));
  // The row gives no type, so it is worked out from the file name. The extension is in capitals
  // here, which shows that its case does not matter.
  EXPECT_EQ(Info.PresentationType, ptPowerPoint);

  auto Themes = Library(true);
  // Theme rows name their type as a number: 13 is read back as ptSongTheme, while 200 stands for
  // no known theme type and falls back to ptTheme, the type that was asked for.
  Themes->ExecSQL(
      u"INSERT INTO file_item (rowid, file_item_uid, title, presentation_type) VALUES (1, 'T', 'Theme', 13), "
      u"(2, 'U', 'Odd', 200)");
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *Themes, ptTheme, 1, Info, true));
  EXPECT_EQ(Info.PresentationType, ptSongTheme);
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *Themes, ptTheme, 2, Info, true));
  EXPECT_EQ(Info.PresentationType, ptTheme);
}

// ---------------------------------------------------------------------------
// Media import list
// ---------------------------------------------------------------------------

TEST_F(LibraryImport, MediaAreCopiedOnceUnderAFreeNameAndNotAgainWhenUnchanged) {
  const String Images = FM->ResImagePath();
  // With lily.jpg and lily(1).jpg taken, the first free name is lily(2).jpg. Neither file belongs
  // to a media row, so the import must not touch them or take them for its own copy.
  lmrtest::WriteFileBytes(S8(Images) + "lily.jpg", "someone else's");
  lmrtest::WriteFileBytes(S8(Images) + "lily(1).jpg", "another one");
  const TMediaFile Lily = PackageFile("lily.jpg", "LILY-DATA");
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  // The original name is a Windows path from another computer. Just its last part may be used,
  // split at the backslashes even though the test runs on a system with forward slashes.
  AddPicture(P.get(), u"LILY", Lily, u"C:\\Users\\Ann\\Pictures\\lily.jpg");
  AddPicture(P.get(), u"LILY", Lily, u"C:\\Users\\Ann\\Pictures\\lily.jpg");
  auto DB = MediaLibrary();

  std::unique_ptr<TkvMediaImportList> List;
  Loader::BuildMediaImportList(FM, *DB, P.get(), List, false);
  ASSERT_TRUE(List);
  ASSERT_EQ(List->Count(), 1) << "one item per uid";
  // The result is the row id in the media table, used below to address the row.
  const int64_t Row = Loader::ImportMediaFromImportList(FM, *DB, *List, false);
  ASSERT_GT(Row, 0);
  const std::string Copy = S8(Images) + "lily(2).jpg";
  EXPECT_EQ(lmrtest::ReadFileBytes(Copy), "LILY-DATA");
  EXPECT_EQ(Names(Images), (std::set<std::string>{"lily.jpg", "lily(1).jpg", "lily(2).jpg"}));
  EXPECT_EQ(DB->ExecSQLResultString(SQLFormat(u"SELECT path || filename FROM media WHERE rowid=%d", {Row})),
            u"<images>lily(2).jpg");
  EXPECT_EQ(DB->ExecSQLResultString(SQLFormat(u"SELECT media_uid FROM media WHERE rowid=%d", {Row})), u"LILY");
  // The import also updates the list: the item's resource_filename now names the library copy, and
  // that is how the presentation can later be pointed to it.
  EXPECT_EQ(S8(PresentationsLoaderRows::TextOf(List->GetItem(0)->Items(0), u"resource_filename")), Copy);
  // The word comes from the title "Lily of the valley" set by AddPicture. The keys live in a
  // second database, attached to this connection under the name mediakeys.
  EXPECT_GT(DB->ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM mediakeys.word_key k JOIN mediakeys.word_list w "
                                           u"ON w.rowid=k.word_list_id WHERE k.link_id=%d AND w.word='valley'",
                                           {Row})),
            0);

  // The library copy now has the package's size but its own date: the row's date follows
  // the package's item, so a second import of the same media finds it unchanged.
  SetFileOrFolderDate(S16(Copy), Lily.Date);
  std::unique_ptr<TkvMediaImportList> Again;
  Loader::BuildMediaImportList(FM, *DB, P.get(), Again, false);
  // The existing row id is returned although nothing is copied, so a caller gets a usable id in
  // both cases. Three names in the folder and one media row show that nothing was added.
  EXPECT_EQ(Loader::ImportMediaFromImportList(FM, *DB, *Again, false), Row);
  EXPECT_EQ(Names(Images).size(), 3u);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM media"), 1);

  // A changed file under the same uid is copied over the library's.
  const TMediaFile Changed = PackageFile("lily2.jpg", "LILY-DATA-NEW");
  auto Q = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  AddPicture(Q.get(), u"LILY", Changed, u"<images>lily.jpg");
  std::unique_ptr<TkvMediaImportList> Third;
  Loader::BuildMediaImportList(FM, *DB, Q.get(), Third, false);
  EXPECT_EQ(Loader::ImportMediaFromImportList(FM, *DB, *Third, false), Row);
  EXPECT_EQ(lmrtest::ReadFileBytes(Copy), "LILY-DATA-NEW");
  EXPECT_EQ(DB->ExecSQLResultInt(SQLFormat(u"SELECT filesize FROM media WHERE rowid=%d", {Row})), 13);
  EXPECT_EQ(Names(Images).size(), 3u) << "no hidden copy left behind";

  // A media item imported as a new item: a new uid, row and copy.
  auto M = std::make_unique<TkvPresentation>(nullptr, ptImage);
  AddPicture(M.get(), u"LILY", Lily, u"<images>lily.jpg");
  std::unique_ptr<TkvMediaImportList> New;
  Loader::BuildMediaImportList(FM, *DB, M.get(), New, true);
  const int64_t NewRow = Loader::ImportMediaFromImportList(FM, *DB, *New, false);
  EXPECT_NE(NewRow, Row);
  EXPECT_NE(DB->ExecSQLResultString(SQLFormat(u"SELECT media_uid FROM media WHERE rowid=%d", {NewRow})), u"LILY");
  EXPECT_EQ(lmrtest::ReadFileBytes(S8(Images) + "lily(3).jpg"), "LILY-DATA");
}

TEST_F(LibraryImport, ALaterItemOfTheSameUidReplacesTheListsItem) {
  const TMediaFile Lily = PackageFile("lily.jpg", "LILY");
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  // A and B point into P's slides 0 and 1 and stay valid as long as P does; the cases below change
  // their titles and dates in place.
  TkvImageResource* A = AddPicture(P.get(), u"U", Lily, u"<images>lily.jpg");
  TkvImageResource* B = AddPicture(P.get(), u"U", Lily, u"<images>lily.jpg");
  auto DB = MediaLibrary();
  // AddPicture adds its element last on the slide, so the picture is found at ElementCount() - 1
  // whatever else CreateSlide put there.
  auto PainterOf = [&](int32_t Slide) {
    return P->Slides(Slide)->Elements(P->Slides(Slide)->ElementCount() - 1)->ForegroundPainter();
  };
  struct TCase {
    double Shift;  // days after A's date
    bool Force;
    const char16_t* Expected;
  };
  // Dates are compared in steps of two seconds. From 10:20:30 one day later wins and one day
  // earlier loses; 10:20:31 falls into the same step as 10:20:30 and does not count as later. With
  // Force set the date plays no part, and even the older item replaces the first.
  const TCase Cases[] = {{1.0, false, u"second"},
                         {-1.0, false, u"first"},
                         {1.0 / 86400, false, u"first"},  // within the same two-second step
                         {-1.0, true, u"second"}};
  for (const TCase& C : Cases) {
    TkvMediaImportList List;
    A->SetTitle(u"first");
    // The even second is needed for the third case: from 10:20:29 one second more would reach the
    // next step and the result would turn round.
    const TDateTime Base = EncodeDateTime(2024, 3, 5, 10, 20, 30, 0);  // an even second
    A->SetModifiedDate(Base);
    B->SetTitle(u"second");
    B->SetModifiedDate(Base + C.Shift);
    // AddPainter returns the item's index in the list. Both calls give 0, since the second either
    // replaces the item at that place or leaves it there; the title tells which of the two
    // happened.
    EXPECT_EQ(List.AddPainter(FM, PainterOf(0), *DB, false, false), 0);
    EXPECT_EQ(List.AddPainter(FM, PainterOf(1), *DB, C.Force, false), 0);
    ASSERT_EQ(List.Count(), 1);
    EXPECT_EQ(PresentationsLoaderRows::TextOf(List.GetItem(0)->Items(0), u"title"), C.Expected) << C.Shift;
  }
  TkvMediaImportList List;
  // A missing painter and one without a picture both give -1 and leave the list empty, which the
  // next two checks confirm: GetItem raises on an index out of range, IndexOf answers -1 for an
  // unknown uid.
  EXPECT_EQ(List.AddPainter(FM, nullptr, *DB, false, false), -1);
  EXPECT_EQ(List.AddPainter(FM, PainterOf(0)->Element()->BackgroundPainter(), *DB, false, false), -1);
  EXPECT_THROW(List.GetItem(0), EListError);
  EXPECT_EQ(List.IndexOf(u"U"), -1);

  // PowerPoint presentations bring no media list.
  P->SetPresentationType(ptPowerPoint);
  std::unique_ptr<TkvMediaImportList> None;
  Loader::BuildMediaImportList(FM, *DB, P.get(), None, false);
  EXPECT_FALSE(None);
}

// A copy that fails (a file-size limit) raises, the import rolls back: no media row names
// a missing file, and nothing is left in the library folder.
TEST_F(LibraryImport, AFailingMediaCopyRaisesAndWritesNoRow) {
  // 200000 bytes are well above the limit of 64 * 1024 = 65536 set in the child, so the copy
  // breaks off after it has begun.
  const TMediaFile Big = PackageFile("big.jpg", std::string(200000, 'b'));
  // The limit applies to a whole process, so the import runs in a child and the parent keeps
  // working without it. Results come back through the exit code: 0 for the expected error, 2 for
  // no error, 3 for an error that does not name the file, 5 for any other exception.
  const pid_t Pid = fork();
  if (Pid == 0) {
    int Code = 0;
    try {
      // By default a write past the limit ends the process with SIGXFSZ. With the signal ignored
      // the write fails with EFBIG instead, so the copying code sees an ordinary error.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit L {
        64 * 1024, RLIM_INFINITY
      };
      setrlimit(RLIMIT_FSIZE, &L);
      auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
      AddPicture(P.get(), u"BIG", Big, u"<images>big.jpg");
      // Opened after the fork, and the parent opens its own connection below, so no database
      // connection is carried from one process into the other.
      auto DB = MediaLibrary();
      std::unique_ptr<TkvMediaImportList> List;
      Loader::BuildMediaImportList(FM, *DB, P.get(), List, false);
      try {
        Loader::ImportMediaFromImportList(FM, *DB, *List, false);
        Code = 2;
      } catch (const EFCreateError& E) {
        Code = E.Message().find(u"big.jpg") != String::npos ? 0 : 3;
      }
    } catch (...) {
      Code = 5;
    }
    // _exit ends the child at once, without the exit handlers, static destructors and buffered
    // output it inherited from the test program.
    _exit(Code);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  // If a signal had killed the child there would be no exit code to read, so this is checked
  // first.
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  auto DB = MediaLibrary();
  // The parent looks at the same databases and folder from outside: neither row, search words nor
  // a partly written file may remain.
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM media"), 0);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM mediakeys.word_key"), 0);
  EXPECT_TRUE(Names(FM->ResImagePath()).empty());

  // A source the package does not hold is not copied, and the import goes on.
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  // No file was ever written at this path; size and date are made up to look like a real item. The
  // import still returns a row id, so a missing source is treated differently from a copy that
  // fails.
  AddPicture(P.get(), u"GONE", {S16(Pkg + "/gone.jpg"), 5, Big.Date}, u"<images>gone.jpg");
  std::unique_ptr<TkvMediaImportList> List;
  Loader::BuildMediaImportList(FM, *DB, P.get(), List, false);
  EXPECT_GT(Loader::ImportMediaFromImportList(FM, *DB, *List, false), 0);
  EXPECT_TRUE(Names(FM->ResImagePath()).empty());
}

// ---------------------------------------------------------------------------
// Importing presentations
// ---------------------------------------------------------------------------

std::unique_ptr<TkvPresentation> NewSong(const String& UID, const String& Title) {
  TkvSongData Data;
  Data.ItemUID = UID;
  Data.Title = Title;
  Data.Author = u"Newton";
  Data.Words = u"Amazing grace how sweet the sound";
  Data.PlainText = true;
  TkvPresentation* P = nullptr;
  Loader::CreateUpdateSongPresentation(nullptr, P, nullptr, nullptr, Data, ptSong);
  return std::unique_ptr<TkvPresentation>(P);
}

TEST_F(LibraryImport, SongFlagsAddAddNewAndAddIfNotExist) {
  auto Song = NewSong(u"SONG-1", u"Amazing Grace");
  // The flag goes in as the wish and comes out as what was done, so it has to be set again before
  // each call. Here Add stays Add because the uid is new.
  TkvImportFlag Flag = TkvImportFlag::Add;
  const int64_t First = Loader::ImportPresentation(FM, Song.get(), Flag, false, nullptr, 0, 0);
  ASSERT_GT(First, 0);
  EXPECT_EQ(Flag, TkvImportFlag::Add);
  auto DB = TlmDatabase::OpenFileTypeDB(Data, ptSong);
  EXPECT_EQ(DB->ExecSQLResultString(SQLFormat(u"SELECT song_item_uid FROM song WHERE rowid=%d", {First})), u"SONG-1");

  // The same uid once more: a second song under a new uid.
  auto Again = NewSong(u"SONG-1", u"Amazing Grace");
  Flag = TkvImportFlag::Add;
  const int64_t Second = Loader::ImportPresentation(FM, Again.get(), Flag, false, nullptr, 0, 0);
  // Add on a known uid does not overwrite: the flag turns into AddNew, and the presentation object
  // itself receives the new uid, with its revision uid set to the same value.
  EXPECT_EQ(Flag, TkvImportFlag::AddNew);
  EXPECT_NE(Second, First);
  EXPECT_NE(Again->UID(), u"SONG-1");
  EXPECT_EQ(Again->UID(), Again->RevUID());
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song"), 2);

  // Only when it is not there: nothing written, the existing id.
  auto Third = NewSong(u"SONG-1", u"Changed");
  Flag = TkvImportFlag::AddIfNotExist;
  EXPECT_EQ(Loader::ImportPresentation(FM, Third.get(), Flag, false, nullptr, 0, 0), First);
  EXPECT_EQ(Flag, TkvImportFlag::None);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song"), 2);
  EXPECT_EQ(DB->ExecSQLResultInt(u"SELECT count(*) FROM song WHERE title='Changed'"), 0);
}

TEST_F(LibraryImport, APresentationWithItsMediaBecomesALibraryItem) {
  const TMediaFile Lily = PackageFile("lily.jpg", "LILY-DATA");
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(u"PRES-1");
  P->SetTitle(u"Easter morning");
  TkvImageResource* Image = AddPicture(P.get(), u"LILY", Lily, u"<images>lily.jpg");
  // Replace is asked for, but the last argument, the id of the item to replace, is 0. The import
  // then adds the item and reports Add.
  TkvImportFlag Flag = TkvImportFlag::Replace;
  const int64_t Row = Loader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0);
  ASSERT_GT(Row, 0);
  EXPECT_EQ(Flag, TkvImportFlag::Add) << "Replace without an item";
  // The import changes the presentation in memory as well: the picture now names the library copy
  // and no longer the package file, which may be deleted afterwards.
  EXPECT_EQ(S8(Image->FileName()), S8(FM->ResImagePath()) + "lily.jpg");
  EXPECT_EQ(lmrtest::ReadFileBytes(S8(FM->ResImagePath()) + "lily.jpg"), "LILY-DATA");

  auto Pres = Library(false);
  EXPECT_EQ(Pres->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 1);
  // The returned id is the presentation's, which the library row stores as presentation_id. The
  // library row has an id of its own, and its search words are linked to that one, hence the
  // separate lookup of FileRow.
  EXPECT_EQ(Pres->ExecSQLResultInt(u"SELECT presentation_id FROM file_item"), Row);
  EXPECT_EQ(Pres->ExecSQLResultInt(u"SELECT file_based FROM file_item"), 0);
  // The row's words are in the presentations' keys, not in the songs' that the import's
  // connection also holds.
  const int64_t FileRow = Pres->ExecSQLResultInt(u"SELECT rowid FROM file_item");
  EXPECT_GT(Pres->ExecSQLResultInt(SQLFormat(u"SELECT count(*) FROM presentationkeys.word_key k JOIN "
                                             u"presentationkeys.word_list w ON w.rowid=k.word_list_id WHERE "
                                             u"k.link_id=%d AND w.word='easter'",
                                             {FileRow})),
            0);
  TkvSQLDB SongKeys(Data + u"SongKeys.db", false, String());
  EXPECT_EQ(SongKeys.ExecSQLResultInt(u"SELECT count(*) FROM word_key"), 0);
  auto Media = MediaLibrary();
  EXPECT_EQ(Media->ExecSQLResultInt(u"SELECT count(*) FROM media WHERE media_uid='LILY'"), 1);

  // Imported again as a replacement of its row: the same row, no second copy.
  auto Q = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  Q->SetUID(u"PRES-1");
  Q->SetTitle(u"Easter evening");
  AddPicture(Q.get(), u"LILY", Lily, u"<images>lily.jpg");
  // Gives the library copy the date of the package file, so that size and date agree and the
  // picture counts as unchanged.
  SetFileOrFolderDate(FM->ResImagePath() + u"lily.jpg", Lily.Date);
  Flag = TkvImportFlag::Replace;
  EXPECT_EQ(Loader::ImportPresentation(FM, Q.get(), Flag, false, nullptr, 0, Row), Row);
  EXPECT_EQ(Flag, TkvImportFlag::Replace);
  EXPECT_EQ(Pres->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 1);
  EXPECT_EQ(Pres->ExecSQLResultString(u"SELECT title FROM file_item"), u"Easter evening");
  EXPECT_EQ(Names(FM->ResImagePath()).size(), 1u);
}

// A slide show of 20 slides: its file is copied into the presentation folder once, every
// slide's resource names the copy, and the library row is the copy's.
TEST_F(LibraryImport, APowerPointSlideShowCopiesItsFileOnce) {
  // Takes the name Talk.pptx, so the imported file has to move to Talk(1).pptx and the two cannot
  // be confused.
  lmrtest::WriteFileBytes(S8(FM->ResPresentationPath()) + "Talk.pptx", "someone else's talk");
  const TMediaFile Show = PackageFile("Talk.pptx", "PPTX-BYTES");
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPowerPoint);
  P->SetUID(u"SHOW-1");
  P->SetTitle(u"Mission report");
  std::vector<TkvImageResource*> Resources;
  for (int I = 0; I < 20; ++I) {
    TkvSlideElement* E = Loader::CreateGenericElement(P->CreateSlide(), etPowerPoint, rtPowerPoint);
    if (I == 0) E->SetUID(u"POWERPOINT");
    auto* R = dynamic_cast<TkvImageResource*>(E->ForegroundPainter()->OwnResource());
    ASSERT_NE(R, nullptr);
    // The same uid and file on all 20 slides: the copy must be made for the first and then shared,
    // or the folder would fill up to Talk(20).pptx.
    R->SetUID(u"SHOW-FILE");
    R->SetFileName(Show.Path);
    R->SetOrgFileName(u"D:\\Talks\\Talk.pptx");
    Resources.push_back(R);
  }
  TkvImportFlag Flag = TkvImportFlag::Add;
  ASSERT_GT(Loader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0), 0);
  const String Copy = FM->ResPresentationPath() + u"Talk(1).pptx";
  EXPECT_EQ(lmrtest::ReadFileBytes(S8(Copy)), "PPTX-BYTES");
  // Two files are the one placed there before the import and the single copy.
  EXPECT_EQ(Names(FM->ResPresentationPath()).size(), 2u);
  for (TkvImageResource* R : Resources) EXPECT_EQ(R->FileName(), Copy);
  EXPECT_TRUE(Names(FM->ResImagePath()).empty()) << "a slide show brings no media list";
  auto Pres = Library(false);
  EXPECT_EQ(Pres->ExecSQLResultString(u"SELECT path || filename FROM file_item"), u"<presentations>Talk(1).pptx");
  EXPECT_EQ(Pres->ExecSQLResultInt(u"SELECT file_based FROM file_item"), 1);
  TkvPresentationSelectorInfo Info;
  // The row is asked for as ptPresentation and answers ptPowerPoint, so one library serves both
  // kinds and callers must read the type from the info.
  ASSERT_TRUE(Loader::GetPresentationInfo(FM, *Pres, ptPresentation,
                                          static_cast<int32_t>(Pres->ExecSQLResultInt(u"SELECT rowid FROM file_item")),
                                          Info, true));
  EXPECT_EQ(Info.PresentationType, ptPowerPoint);
}

TEST_F(LibraryImport, AThemeStoredWithAGroupLevelIsReplacedInPlace) {
  auto T = std::make_unique<TkvPresentation>(nullptr, ptPresentationTheme);
  T->SetUID(u"THEME-1");
  T->SetRevUID(u"REV-1");
  T->SetTitle(u"Blue");
  T->CreateSlide();
  TkvImportFlag Flag = TkvImportFlag::Add;
  const int64_t Row = Loader::ImportPresentation(FM, T.get(), Flag, false, nullptr, 0, 0);
  ASSERT_GT(Row, 0);
  TkvSQLDB Layouts(Data + u"PresentationLayouts.db", false, String());
  // The level is written straight into the layout database, since this state cannot be reached
  // through the import calls used here. The next import has to find the theme by its uid in spite
  // of it.
  Layouts.ExecSQL(SQLFormat(u"UPDATE presentation SET group_level=1 WHERE rowid=%d", {Row}));
  T->SetTitle(u"Dark blue");
  Flag = TkvImportFlag::Add;
  // Unlike a song, a theme with a known uid is not doubled by Add: the same id comes back and the
  // flag says Replace.
  EXPECT_EQ(Loader::ImportPresentation(FM, T.get(), Flag, false, nullptr, 0, 0), Row);
  EXPECT_EQ(Flag, TkvImportFlag::Replace);
  auto Themes = Library(true);
  EXPECT_EQ(Themes->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 1);
  EXPECT_EQ(Themes->ExecSQLResultString(u"SELECT title FROM file_item"), u"Dark blue");
  EXPECT_EQ(Themes->ExecSQLResultInt(u"SELECT presentation_type FROM file_item"), ptPresentationTheme);

  // The built-in themes and kinds the library does not hold are not imported.
  T->SetUID(u"GLOBAL");
  Flag = TkvImportFlag::Add;
  EXPECT_EQ(Loader::ImportPresentation(FM, T.get(), Flag, false, nullptr, 0, 0), 0);
  auto Web = std::make_unique<TkvPresentation>(nullptr, ptWeb);
  EXPECT_EQ(Loader::ImportPresentation(FM, Web.get(), Flag, false, nullptr, 0, 0), 0);
}

TEST_F(LibraryImport, AFailingLibraryWriteRollsTheImportBack) {
  {
    TkvSQLDB Pres(Data + u"Presentations.db", false, String());
    Pres.ExecSQL(u"DROP TABLE file_item");
  }
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
  P->SetUID(u"PRES-2");
  P->CreateSlide();
  TkvImportFlag Flag = TkvImportFlag::Add;
  // The failure is reported as 0, not raised. The presentation and its slide are stored in another
  // database file than the missing table, so the two zero counts show that the rollback reaches
  // across the databases.
  EXPECT_EQ(Loader::ImportPresentation(FM, P.get(), Flag, false, nullptr, 0, 0), 0);
  TkvSQLDB Layouts(Data + u"PresentationLayouts.db", false, String());
  EXPECT_EQ(Layouts.ExecSQLResultInt(u"SELECT count(*) FROM presentation"), 0);
  EXPECT_EQ(Layouts.ExecSQLResultInt(u"SELECT count(*) FROM slide"), 0);
}

// ---------------------------------------------------------------------------
// Package summary and import
// ---------------------------------------------------------------------------

// The entry names of an archive.
std::set<std::string> Entries(const std::string& Path) {
  std::set<std::string> R;
  int Err = 0;
  zip_t* Za = zip_open(Path.c_str(), ZIP_RDONLY, &Err);
  if (!Za) return R;
  for (zip_int64_t I = 0; I < zip_get_num_entries(Za, 0); ++I)
    R.insert(zip_get_name(Za, static_cast<zip_uint64_t>(I), 0));
  // zip_discard closes the archive without writing, so looking at a package cannot change its
  // bytes.
  zip_discard(Za);
  return R;
}

// Every file below Root with its content, for "nothing changed here" checks.
std::map<std::string, std::string> Tree(const std::string& Root) {
  std::map<std::string, std::string> R;
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(Root, Ec); !Ec && It != fs::recursive_directory_iterator(); ++It)
    if (It->is_regular_file()) R[It->path().string()] = lmrtest::ReadFileBytes(It->path().string());
  return R;
}

// Builds on the library fixture: MakePackage puts a finished package into a library folder, Import
// runs the file import on it, and WorkFoldersGone checks what is left in the temporary folder. The
// import works on the package in place, so tests keep its bytes beforehand when they need to
// compare.
class PackageImport : public LibraryImport {
 protected:
  // A package saved by the package writer: one slide with a text and a picture of its own.
  // Version, when given, replaces the database's version row before the save.
  std::string MakePackage(const std::string& Name, TkvPresentationType Type, const String& UID,
                          const std::string& Version = "", const std::string& VersionMin = "") {
    // File name, content and picture uid all contain the package's uid. PKG-1 gives the content
    // "LILY-PKG-1" and the uid IMG-PKG-1, so a test can tell whose picture has reached the
    // library.
    const TMediaFile Picture = PackageFile(UTF16ToUTF8(UID) + "-lily.jpg", "LILY-" + UTF16ToUTF8(UID));
    auto P = std::make_unique<TkvPresentation>(nullptr, Type);
    P->SetUID(UID);
    P->SetRevUID(UID + u"-rev");
    P->SetTitle(u"Easter " + UID);
    P->SetAuthor(u"Ann");
    TkvImageResource* Image = AddPicture(P.get(), u"IMG-" + UID, Picture, u"<images>lily.jpg");
    Image->SetCopyFile(true);
    TkvPresentationFile F;
    {
      // The inner block ends the database connection before SaveAs packs the file, so the version
      // change below is complete in the package.
      auto DB = F.CreateDB(S16(lmrtest::MakeTempDir("pkgwork")));
      Loader::PresentationToDB(FM, *DB, P.get(), 0, 0, true, true);
      if (!Version.empty())
        DB->ExecSQL(Format(u"UPDATE info SET version='%s', version_min='%s' WHERE rowid=1",
                           {S16(Version), S16(VersionMin.empty() ? std::string("6.5.1.0") : VersionMin)}));
    }
    const std::string Folder = S8(Type == ptPresentation ? FM->ResPresentationPath() : FM->ResThemePath());
    const std::string Path = Folder + Name;
    // An EXPECT because the method returns a value: the ASSERT macros return without one and would
    // not compile here.
    EXPECT_TRUE(F.SaveAs(FM, S16(Path), nullptr));
    return Path;
  }
  String Temp() const { return FM->TempPath(); }
  // Returns the import's code: 0 for success, 2 when the lock is held elsewhere, and numbers from
  // 301 on for refusals.
  int32_t Import(const std::string& Path, TkvPresentationType Type, const String& FileUID = u"FILE-1",
                 int64_t PresID = 0) {
    return TkvPresentationFile::ImportPresentation(*FM, S16(Path), 0, FileUID, PresID, Temp(), Type);
  }
  // Unpacked packages lie below pcImport in the temporary folder. The folder itself may stay as
  // long as it is empty, so both states count as clean up done.
  bool WorkFoldersGone() const {
    const std::string Root = S8(Temp()) + "pcImport";
    return !fs::exists(Root) || fs::is_empty(Root);
  }
};

TEST_F(PackageImport, ACurrentPackageBecomesALibraryItemWithoutItsMedia) {
  // This local name hides the fixture member Pkg inside the test; MakePackage still uses the
  // member for its source picture.
  const std::string Pkg = MakePackage("Easter.lmpx", ptPresentation, u"PKG-1");
  ASSERT_EQ(Entries(Pkg).count("media/"), 1u);
  EXPECT_EQ(Import(Pkg, ptPresentation), 0);
  // Once the picture is in the library the package is reduced to its database. The check before
  // the import, which finds "media/", makes sure there was something to remove.
  EXPECT_EQ(Entries(Pkg), (std::set<std::string>{"main.db"}));
  EXPECT_TRUE(WorkFoldersGone());
  auto Pres = Library(false);
  EXPECT_EQ(Pres->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 1);
  EXPECT_EQ(Pres->ExecSQLResultString(u"SELECT path || filename FROM file_item"), u"<presentations>Easter.lmpx");
  EXPECT_EQ(Pres->ExecSQLResultInt(u"SELECT file_based FROM file_item"), 1);
  // The size is taken after the import, so it is that of the reduced package; a row written with
  // the size from before would fail here.
  EXPECT_EQ(Pres->ExecSQLResultInt(u"SELECT filesize FROM file_item"), static_cast<int64_t>(fs::file_size(Pkg)));
  EXPECT_EQ(lmrtest::ReadFileBytes(S8(FM->ResImagePath()) + "lily.jpg"), "LILY-PKG-1");
  auto Media = MediaLibrary();
  EXPECT_EQ(Media->ExecSQLResultInt(u"SELECT count(*) FROM media WHERE media_uid='IMG-PKG-1'"), 1);
  // The lock file is gone with the import.
  EXPECT_FALSE(FileExists(FM->FileBuilderLockFileName(u"Presentations")));

  // The package's summary: read whole, with its words.
  TkvPresentationType Type = ptNone;
  String UID, RevUID, Title, Author, Words, Aspect;
  ASSERT_TRUE(TkvPresentationFile::GetPresentationInfo(*FM, S16(Pkg), Type, UID, RevUID, Title, Author, Words, Aspect));
  EXPECT_EQ(Type, ptPresentation);
  EXPECT_EQ(UID, u"PKG-1");
  EXPECT_EQ(Title, u"Easter PKG-1");
  EXPECT_EQ(Author, u"Ann");
  EXPECT_EQ(Aspect, u"");
}

TEST_F(PackageImport, RefusalsGiveTheirCodesAndChangeNothing) {
  const std::string Theme = MakePackage("Blue.lmtx", ptPresentationTheme, u"THM-1");
  const std::string Newer = MakePackage("Newer.lmpx", ptPresentation, u"NEW-1", "9.0.0.0", "9.0.0.0");
  // A proper archive with a readme.txt but no main.db, which separates "no database inside" from
  // "not an archive".
  const std::string Empty = S8(FM->ResPresentationPath()) + "Empty.lmpx";
  {
    int Err = 0;
    zip_t* Za = zip_open(Empty.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
    zip_source_t* Src = zip_source_buffer(Za, "hello", 5, 0);
    zip_file_add(Za, "readme.txt", Src, 0);
    zip_close(Za);
  }
  // Taken when all three packages are in place, so it covers the packages themselves as well as
  // the rest of the resource folders.
  const auto Before = Tree(S8(FM->ResourceRoot()));
  struct TCase {
    std::string Path;
    TkvPresentationType Type;
    int32_t Code;
  } Cases[] = {{Theme, ptPresentation, 301}, {Empty, ptPresentation, 302}, {Newer, ptPresentation, 304}};
  for (const TCase& C : Cases) EXPECT_EQ(Import(C.Path, C.Type), C.Code) << C.Path;
  EXPECT_EQ(Tree(S8(FM->ResourceRoot())), Before);
  EXPECT_TRUE(WorkFoldersGone());
  EXPECT_EQ(Library(false)->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 0);

  // The summary of a package that needs a newer program: its facts without words; of one
  // without a database: none.
  TkvPresentationType Type = ptNone;
  // Words starts with a text so that the empty result below proves it was cleared and not merely
  // left alone.
  String UID, RevUID, Title, Author, Words = u"stale", Aspect;
  ASSERT_TRUE(
      TkvPresentationFile::GetPresentationInfo(*FM, S16(Newer), Type, UID, RevUID, Title, Author, Words, Aspect));
  EXPECT_EQ(UID, u"NEW-1");
  EXPECT_EQ(Title, u"Easter NEW-1");
  EXPECT_EQ(Words, u"");
  EXPECT_FALSE(
      TkvPresentationFile::GetPresentationInfo(*FM, S16(Empty), Type, UID, RevUID, Title, Author, Words, Aspect));
  EXPECT_TRUE(WorkFoldersGone());

  // A library row that cannot be written: 303, the package as it was.
  const std::string Pkg = MakePackage("Easter.lmpx", ptPresentation, u"PKG-2");
  const std::string Bytes = lmrtest::ReadFileBytes(Pkg);
  {
    TkvSQLDB Pres(Data + u"Presentations.db", false, String());
    Pres.ExecSQL(u"DROP TABLE file_item");
  }
  EXPECT_EQ(Import(Pkg, ptPresentation), 303);
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Bytes);
  EXPECT_TRUE(WorkFoldersGone());
}

TEST_F(PackageImport, AnotherProcessHoldingTheLockGivesTwoAtOnce) {
  const std::string Pkg = MakePackage("Easter.lmpx", ptPresentation, u"PKG-3");
  const std::string Lock = S8(FM->FileBuilderLockFileName(u"presentations"));
  ForceDirectories(ExtractFilePath(S16(Lock)));
  // Two pipes keep the processes in step: through Up the child reports that it holds the lock,
  // through Down the parent tells it to finish.
  int Up[2], Down[2];
  ASSERT_EQ(pipe(Up), 0);
  ASSERT_EQ(pipe(Down), 0);
  const pid_t Pid = fork();
  if (Pid == 0) {
    // The lock has to belong to another process for this test, and it must be an open file
    // description lock on the same file. The empty braces zero the structure: start and length 0
    // mean the whole file, and this kind of lock requires l_pid to be 0.
    const int Fd = ::open(Lock.c_str(), O_RDWR | O_CREAT, 0644);
    struct flock Fl {};
    Fl.l_type = F_WRLCK;
    Fl.l_whence = SEEK_SET;
    const char Ok = Fd >= 0 && ::fcntl(Fd, F_OFD_SETLK, &Fl) == 0 ? 'y' : 'n';
    (void)!::write(Up[1], &Ok, 1);
    // This read blocks, which keeps the child alive and the lock held until the parent has tried
    // its import. The exit that follows closes the descriptor and so frees the lock.
    char C;
    (void)!::read(Down[0], &C, 1);
    _exit(0);
  }
  char Ok = 0;
  // Waits for the child's answer; without it the import could run before the lock is taken and
  // succeed by chance.
  ASSERT_EQ(::read(Up[0], &Ok, 1), 1);
  ASSERT_EQ(Ok, 'y');
  const std::string Bytes = lmrtest::ReadFileBytes(Pkg);
  EXPECT_EQ(Import(Pkg, ptPresentation), 2);
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Bytes);
  (void)!::write(Down[1], "q", 1);
  int Status = 0;
  // The child must have ended before the last import, or its lock could still be in place and the
  // code would be 2 again.
  waitpid(Pid, &Status, 0);
  for (int Fd : {Up[0], Up[1], Down[0], Down[1]}) ::close(Fd);
  EXPECT_TRUE(WorkFoldersGone());
  EXPECT_EQ(Import(Pkg, ptPresentation), 0) << "free again";
}

TEST_F(PackageImport, AnOlderPackageIsConvertedInTheWorkFolder) {
  const std::string Pkg = MakePackage("Old.lmpx", ptPresentation, u"OLD-1", "8.0.6.0", "6.5.1.0");
  EXPECT_EQ(Import(Pkg, ptPresentation), 0);
  EXPECT_EQ(Entries(Pkg), (std::set<std::string>{"main.db"}));
  TkvPresentationType Type = ptNone;
  String UID, RevUID, Title, Author, Words, Aspect;
  ASSERT_TRUE(TkvPresentationFile::GetPresentationInfo(*FM, S16(Pkg), Type, UID, RevUID, Title, Author, Words, Aspect));
  EXPECT_EQ(UID, u"OLD-1");
  EXPECT_TRUE(WorkFoldersGone());
}

TEST_F(PackageImport, AHostileUidStaysInsideTheImportFolder) {
  const std::string Pkg = MakePackage("Easter.lmpx", ptPresentation, u"PKG-4");
  const std::string Sentinel = S8(Temp()) + "../sentinel.txt";
  lmrtest::WriteFileBytes(Sentinel, "keep");
  // Remembers all files in the folder above the temporary one, the sentinel included, to compare
  // them after the import.
  const auto Outside = Tree(fs::weakly_canonical(S8(Temp()) + "..").string());
  // The uid would climb two folders if it were joined to a path as it stands. The import is
  // expected to succeed all the same, and not to refuse the uid.
  EXPECT_EQ(Import(Pkg, ptPresentation, u"../../escape"), 0);
  EXPECT_EQ(lmrtest::ReadFileBytes(Sentinel), "keep");
  EXPECT_TRUE(WorkFoldersGone());
  // Two places the uid could lead to: from two levels below the temporary folder it ends in
  // Temp()/escape, from the temporary folder itself it ends two levels above.
  EXPECT_FALSE(fs::exists(S8(Temp()) + "escape"));
  EXPECT_FALSE(fs::exists(fs::weakly_canonical(S8(Temp()) + "../../escape")));
  // Files that no longer exist are passed over, since temporary files may come and go; those that
  // remain must have kept their content.
  for (const auto& [Path, Content] : Outside)
    if (fs::exists(Path)) {
      EXPECT_EQ(lmrtest::ReadFileBytes(Path), Content) << Path;
    }
}

// A media copy that fails in the import: a code, no media row naming a missing file, and
// the package as it was.
TEST_F(PackageImport, AFailingMediaCopyKeepsThePackageWhole) {
  const std::string Pkg = MakePackage("Easter.lmpx", ptPresentation, u"PKG-5");
  {
    // Big media, so that the copy meets the limit while the small database writes do not.
    TkvPresentationFile F;
    ASSERT_TRUE(F.Open(S16(Pkg), S16(lmrtest::MakeTempDir("bigwork"))));
    const std::string Media = S8(F.Location()) + "media/";
    // Each media file grows to 400000 bytes, above the limit of 300 * 1024 = 307200 set in the
    // child below.
    for (const auto& E : fs::directory_iterator(Media))
      lmrtest::WriteFileBytes(E.path().string(), std::string(400000, 'x'));
    F.SetCleanUpOnClose(true);
    ASSERT_TRUE(F.Save(FM));
  }
  const std::string Bytes = lmrtest::ReadFileBytes(Pkg);
  const pid_t Pid = fork();
  if (Pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit L {
      300 * 1024, RLIM_INFINITY
    };
    setrlimit(RLIMIT_FSIZE, &L);
    // Any code other than 0 from the import is what the test wants, so it becomes exit code 0. An
    // import that reports success ends as 2, and an exception as 3, because this entry point must
    // answer with codes.
    int Code = 1;
    try {
      Code = Import(Pkg, ptPresentation) != 0 ? 0 : 2;
    } catch (...) {
      Code = 3;
    }
    _exit(Code);
  }
  int Status = 0;
  waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
  // The package may be reduced to its database only after the media are in the library. Since the
  // copy failed, it must still have its pictures, byte for byte.
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Bytes);
  EXPECT_EQ(MediaLibrary()->ExecSQLResultInt(u"SELECT count(*) FROM media"), 0);
  EXPECT_EQ(Library(false)->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), 0);
  EXPECT_TRUE(Names(FM->ResImagePath()).empty());
}

// Damaged packages from elsewhere: truncated and with seeded byte changes, in the archive and
// in its "main.db". Every outcome is a code; a refusal leaves the package and the library as
// they were, and no work folder stays.
TEST_F(PackageImport, DamagedPackagesGiveCodesOnly) {
  const std::string Good = MakePackage("Good.lmpx", ptPresentation, u"PKG-6");
  const std::string GoodBytes = lmrtest::ReadFileBytes(Good);
  std::string DBBytes;
  {
    TkvPresentationFile F;
    F.SetCleanUpOnClose(true);
    ASSERT_TRUE(F.Open(S16(Good), S16(lmrtest::MakeTempDir("gooddb"))));
    // Read while F is open, as the unpacked database lies in a work folder that F was told to
    // clean up on closing.
    DBBytes = lmrtest::ReadFileBytes(S8(F.DBFileName()));
  }
  // The bytes are in memory now; with the good package gone, Bad.lmpx is the one package the loop
  // works on.
  fs::remove(Good);
  // An archive holding Bytes as its "main.db".
  auto Repack = [](const std::string& Bytes) {
    const std::string Zip = lmrtest::MakeTempDir("repack") + "/p.zip";
    int Err = 0;
    zip_t* Za = zip_open(Zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Err);
    // The last argument 0 leaves the buffer with the caller, and libzip reads it when the archive
    // is closed, so Bytes has to live until zip_close. The archive around the bytes is intact,
    // which lets the damage get past unpacking to the database code.
    zip_source_t* Src = zip_source_buffer(Za, Bytes.data(), Bytes.size(), 0);
    zip_file_add(Za, "main.db", Src, 0);
    zip_close(Za);
    return lmrtest::ReadFileBytes(Zip);
  };
  std::vector<std::string> Inputs;
  // Cuts at 1/12 to 11/12 of the length, so neither the empty nor the whole file occurs. That
  // makes 11 cuts of the archive and 11 of the database, and with the 24 rounds below 70 inputs in
  // total.
  for (size_t I = 1; I < 12; ++I) {
    Inputs.push_back(GoodBytes.substr(0, GoodBytes.size() * I / 12));
    Inputs.push_back(Repack(DBBytes.substr(0, DBBytes.size() * I / 12)));
  }
  // A fixed seed gives the same sequence of numbers in each run, so a failure can be repeated.
  std::mt19937 Gen(20261231);
  for (int Round = 0; Round < 24; ++Round) {
    std::string P = GoodBytes, D = DBBytes;
    // Makes 1 to 6 changes: round 0 makes one, round 5 six, round 6 one again. A position can be
    // hit twice or get the byte it already had, so this is the upper limit of what differs.
    for (int C = 0; C < 1 + Round % 6; ++C) {
      P[std::uniform_int_distribution<size_t>(0, P.size() - 1)(Gen)] = static_cast<char>(Gen());
      D[std::uniform_int_distribution<size_t>(0, D.size() - 1)(Gen)] = static_cast<char>(Gen());
    }
    Inputs.push_back(P);
    Inputs.push_back(Repack(D));
  }
  const std::string Bad = S8(FM->ResPresentationPath()) + "Bad.lmpx";
  auto Pres = Library(false);
  auto Media = MediaLibrary();
  const auto Start = std::chrono::steady_clock::now();
  for (size_t I = 0; I < Inputs.size(); ++I) {
    // Written anew each time, because an import that succeeds rewrites the package.
    lmrtest::WriteFileBytes(Bad, Inputs[I]);
    // Counted before each input and not expected to be 0: some damaged inputs may still be
    // accepted and leave rows for the following ones.
    const int64_t Rows = Pres->ExecSQLResultInt(u"SELECT count(*) FROM file_item");
    const int64_t MediaRows = Media->ExecSQLResultInt(u"SELECT count(*) FROM media");
    TkvPresentationType Type = ptNone;
    String UID, RevUID, Title, Author, Words, Aspect;
    (void)TkvPresentationFile::GetPresentationInfo(*FM, S16(Bad), Type, UID, RevUID, Title, Author, Words, Aspect);
    // The summary call above may answer either way; it is there to show that it returns on such
    // input. The import must then give one of the known codes, and for a refusal the bytes and
    // both row counts have to match the values taken just before.
    const int32_t Code = Import(Bad, ptPresentation, u"BAD");
    EXPECT_TRUE(Code == 0 || Code == 2 || (Code >= 301 && Code <= 305)) << I << ": " << Code;
    if (Code != 0) {
      EXPECT_EQ(lmrtest::ReadFileBytes(Bad), Inputs[I]) << I;
      EXPECT_EQ(Pres->ExecSQLResultInt(u"SELECT count(*) FROM file_item"), Rows) << I;
      EXPECT_EQ(Media->ExecSQLResultInt(u"SELECT count(*) FROM media"), MediaRows) << I;
    }
    EXPECT_TRUE(WorkFoldersGone()) << I;
  }
  // A limit for the whole loop, checked when it has ended; it shows inputs that make the reader
  // very slow.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(120));
}

}  // namespace
