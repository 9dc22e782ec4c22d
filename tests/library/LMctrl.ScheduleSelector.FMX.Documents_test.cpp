// The schedule list's documents on real packages: new, save and reopen keeping the order;
// a package another process holds; damaged and other-version packages; the save question;
// a failing package write; a refresh pass that does not pause; export; the theme copies and
// their spoiled thumbnails; the open schedule's work folder on failure and on close.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "../profile/LM.FileMgrTestSupport.h"
#include "KV.Context.DX9.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.Int64List.h"
#include "KV.MessageDlg.h"
#include "KV.MsgHandler.h"
#include "KV.SQLDB.h"
#include "KV.Utils.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestProcess.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

// Paths and titles are std::string on the file system side and String on the list's side. These
// two cross between them through UTF-8, so a non-ASCII name keeps its characters both ways.
String S16(const std::string& S) { return UTF8ToUTF16(S); }
std::string S8(const String& S) { return UTF16ToUTF8(S); }

// Records the dialogs of the message-dialog front and answers with Answer.
class TRecordedDialogs : public TInterfacedObject, public IkvMessageDlg {
 public:
  // One record for each dialog, in the order shown. The flags, buttons and the two trailing
  // integers of the call are not kept, so tests can check the wording but not the buttons offered.
  struct TShown {
    String Title;
    String Msg;
  };
  TRecordedDialogs(std::vector<TShown>* Shown, int32_t Answer) : FShown(Shown), FAnswer(Answer) {}
  // Returns at once with the fixed answer, so code that asks a question goes on without a user.
  int32_t kvMessageDlgEx(const String& Title, const String& Msg, uint8_t, const TkvMsgDlgButtonArray&,
                         const TkvMsgDlgButtonArray&, int32_t, int32_t) override {
    FShown->push_back({Title, Msg});
    return FAnswer;
  }

 private:
  // Not owned. It points at the fixture's Shown vector, which therefore has to outlive every
  // dialog object made from it.
  std::vector<TShown>* FShown;
  int32_t FAnswer;
};

// Runs the calls queued for the main thread until a pass reports nothing done. The timeout is
// zero, so it does not wait for calls that another thread has yet to queue.
void Pump() {
  while (CheckSynchronize(0)) {
  }
}

// Each test gets its own temporary Dir for packages and a recorder in place of the real dialogs.
// The schedules opened in a test are owned by the lists the test makes, not by the fixture.
class ScheduleDocuments : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsFile();
    InitLocalReadyStateDB();
    InitPresentationsLoader();
    // The list's show controller renders on llvmpipe.
    ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
    StartContextDX9();
    Dir = lmrtest::MakeTempDir("schedule-docs");
    Answer(mrOk);
  }
  // The registered factory captures this fixture, so it is taken out before the fixture goes away;
  // a later dialog would otherwise write into a destroyed Shown.
  void TearDown() override { TkvMessageDlg::RegisterDefaultCreateMethod(nullptr); }

  // Replaces the factory, so the new answer holds for dialogs created from now on. Shown is not
  // cleared here; a test that counts dialogs over several steps clears it itself.
  void Answer(int32_t Result) {
    TkvMessageDlg::RegisterDefaultCreateMethod(
        [this, Result] { return Ref<IkvMessageDlg>(new TRecordedDialogs(&Shown, Result)); });
  }

  // An item written through the loader: a presentation titled Title with Slides slides.
  static void AddItem(TkvSQLDB& DB, const String& Title, int32_t OrderIndex, int32_t Slides = 1) {
    auto P = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
    // Fresh GUIDs keep items distinct even when two have the same title.
    P->SetUID(NewGUIDString());
    P->SetRevUID(NewGUIDString());
    P->SetTitle(Title);
    for (int32_t I = 0; I < Slides; ++I) lmrtest::AddSlide(P.get());
    TkvPresentationsLoader::PresentationToDB(GetFileMgr(), DB, P.get(), 0, OrderIndex, true, true);
  }

  // A package of Titles in that order; Mutate runs on its database before it is written.
  std::string MakePackage(const std::string& Name, const std::vector<String>& Titles, const String& Mutate = String()) {
    TkvPresentationFile F;
    {
      // The connection lives in this inner block so that it is destroyed before SaveAs writes the
      // package. F stays outside the block because it is still needed for the save.
      std::unique_ptr<TkvSQLDB> DB = F.CreateDB(S16(lmrtest::MakeTempDir("pkg-work")));
      // Order indexes start at 1: for two titles the items are written with 1 and 2.
      for (size_t I = 0; I < Titles.size(); ++I) AddItem(*DB, Titles[I], static_cast<int32_t>(I + 1));
      // Runs last, on the finished database, so a changed version or a dropped table is what ends
      // up in the package and no later write repairs it.
      if (!Mutate.empty()) DB->ExecSQL(Mutate);
    }
    const std::string Path = Dir + "/" + Name;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns the
    // path. After a failed save the path still goes back to the caller.
    EXPECT_TRUE(F.SaveAs(GetFileMgr(), S16(Path), nullptr));
    F.Close();
    return Path;
  }

  // Reads the titles from the open schedule's database, not from the rows the list shows, so the
  // result does not depend on a refresh having finished. The filter on group_level=0 leaves out
  // rows of other levels.
  static std::vector<String> Titles(TkvScheduleSelector& L) {
    std::vector<String> R;
    std::unique_ptr<TkvDataSet> T = L.DataSourceSchedule()->DB()->ExecSQLResultTable(
        u"SELECT title FROM presentation WHERE group_level=0 ORDER BY order_index");
    // First tells whether there is a row at all, so an empty schedule gives an empty vector
    // without touching a field.
    for (bool More = T->First(); More; More = T->Next()) R.push_back(T->GetField(0)->AsString());
    return R;
  }

  // The list comes back with no schedule open. It is given no owner, so the unique_ptr alone
  // decides when it is destroyed.
  static std::unique_ptr<TkvScheduleSelector> MakeList() {
    auto L = std::make_unique<TkvScheduleSelector>(nullptr);
    L->SetName(u"ScheduleList");
    return L;
  }

  std::string Dir;
  std::vector<TRecordedDialogs::TShown> Shown;
};

// --- Life cycle ----------------------------------------------------------------------------------

TEST_F(ScheduleDocuments, ANewScheduleSavedAndOpenedAgainKeepsItsItemsInOrder) {
  auto L = MakeList();
  int32_t ActiveChanges = 0, FileNameChanges = 0;
  L->SetOnActiveChange([&](TObject*) { ++ActiveChanges; });
  L->SetOnFileNameChanged([&](TObject*) { ++FileNameChanges; });
  EXPECT_FALSE(L->Active());
  ASSERT_TRUE(L->CreateNewSchedule());
  EXPECT_TRUE(L->Active());
  EXPECT_EQ(ActiveChanges, 1);
  EXPECT_TRUE(L->FileName().empty());
  EXPECT_FALSE(L->Modified());
  EXPECT_TRUE(FileExists(L->DBFile()));
  EXPECT_EQ(L->DBFile(), L->DBLocation() + u"main.db");
  for (const char16_t* T : {u"Call to Worship", u"Amazing Grace", u"Psalm 23"})
    AddItem(*L->DataSourceSchedule()->DB(), T, L->PresentationCount() + 1);
  // The items were written straight to the database behind the list's back. Refreshing inline
  // reads them on this thread, so the count can be checked on the next line without waiting.
  L->RefreshDataInline(nullptr);
  EXPECT_EQ(L->PresentationCount(), 3);
  // Set by hand because writing through the loader is not an edit made in the list. Without it the
  // check after the save could not show that saving clears the flag.
  L->SetModified(true);

  const std::string Pkg = Dir + "/sunday.lmsx";
  ASSERT_TRUE(L->SaveScheduleAs(S16(Pkg), false));
  EXPECT_FALSE(L->Modified());
  EXPECT_EQ(L->FileName(), S16(Pkg));
  // Counted from the start of the test, so it also proves that creating the unnamed schedule
  // raised no file name change.
  EXPECT_EQ(FileNameChanges, 1);
  // Taken before the close, so that the folder's removal can be checked afterwards and the
  // reopened schedule's folder compared with it.
  const String OldFolder = L->DBLocation();
  ASSERT_TRUE(L->CloseSchedule());
  EXPECT_FALSE(L->Active());
  EXPECT_FALSE(DirectoryExists(OldFolder)) << "the work folder goes with the schedule";

  ASSERT_TRUE(L->OpenSchedule(S16(Pkg)));
  EXPECT_EQ(L->FileName(), S16(Pkg));
  // Opening unpacks into a new work folder, named with the pres- prefix, and does not reuse the
  // earlier one.
  EXPECT_NE(L->DBLocation(), OldFolder);
  EXPECT_TRUE(S8(L->DBLocation()).find("/pres-") != std::string::npos);
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"Call to Worship", u"Amazing Grace", u"Psalm 23"}));
  EXPECT_EQ(L->PresentationCount(), 3);
  EXPECT_FALSE(L->Modified());
  EXPECT_TRUE(Shown.empty());
}

TEST_F(ScheduleDocuments, APackageAnotherProcessHoldsIsRefusedAndTheOpenScheduleStays) {
  const std::string Open = MakePackage("open.lmsx", {u"Kept"});
  const std::string Held = MakePackage("held.lmsx", {u"Held"});
  auto L = MakeList();
  ASSERT_TRUE(L->OpenSchedule(S16(Open)));
  // A real second process holds the package. It opens the file, reports 'y', then blocks in Get
  // until the parent sends a byte; returning destroys F and so releases the package.
  lmrtest::TChildProcess Child([Held](int In, int Out) {
    TkvPresentationFile F;
    F.QuickOpen(S16(Held), S16(lmrtest::MakeTempDir("child-work")));
    lmrtest::TChildProcess::Put(Out, 'y');
    lmrtest::TChildProcess::Get(In);
    return 0;
  });
  // The open below must not start before the child has the package, or it could succeed and the
  // test would depend on timing.
  ASSERT_EQ(Child.Receive(), 'y');
  EXPECT_FALSE(L->OpenSchedule(S16(Held)));
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0].Msg, u"Cannot open schedule file. The file is currently locked by another user.");
  // The refusal has to come before the current schedule is closed: the list still has its file
  // name and its items.
  EXPECT_TRUE(L->Active());
  EXPECT_EQ(L->FileName(), S16(Open));
  EXPECT_EQ(Titles(*L), std::vector<String>{u"Kept"});
  Child.Send('r');
  // Waiting for the exit, not just sending the byte, makes sure the hold is gone before the
  // package is opened again.
  EXPECT_EQ(Child.Wait(), 0);
  // Released, it opens.
  EXPECT_TRUE(L->OpenSchedule(S16(Held)));
  EXPECT_EQ(Titles(*L), std::vector<String>{u"Held"});
}

// Packages from other computers: each refused one shows its dialog, opens nothing and leaves
// no work folder; a schedule of an older schema is converted and opened.
TEST_F(ScheduleDocuments, DamagedAndOtherVersionPackagesAreRefusedOrConverted) {
  // An empty Title means that the dialog's title is not checked for a refused case; Msg is
  // compared for every refused case.
  struct TCase {
    const char* Name;
    std::string File;
    bool Opens;
    String Title;
    String Msg;
  };
  const std::string Bad = Dir + "/damaged.lmsx";
  // Starts with the signature of a zip entry and then goes on as plain text, so a check of the
  // first four bytes alone would take it for a package.
  lmrtest::WriteFileBytes(Bad, "PK\x03\x04 not really a zip archive");
  const std::string Legacy = Dir + "/old.lms";
  lmrtest::WriteFileBytes(Legacy, "Lumorascene Schedule File Version    5");
  // A sound package in everything but its name, so the refusal can come from the extension alone.
  const std::string Renamed = MakePackage("renamed.zip", {u"Zip"});
  const std::vector<TCase> Cases = {
      {"not a zip archive", Bad, false, u"", u"Cannot open schedule file. The file is an invalid Lumorascene file."},
      {"a legacy schedule without its version", Legacy, false, u"",
       u"Cannot open schedule file. The file version is not supported."},
      {"another extension", Renamed, false, u"",
       u"Cannot open schedule file. The file is an invalid Lumorascene file."},
      {"a package without a database", MakePackage("nodb.lmsx", {}, u"DROP TABLE info"), false, u"",
       u"Cannot open schedule file. The file is an invalid Lumorascene file."},
      {"a newer version", MakePackage("newer.lmsx", {u"New"}, u"UPDATE info SET version_min='9.0.0.0' WHERE rowid=1"),
       false, u"Upgrade Required",
       u"It appears the data you are trying to access was created with a newer version of Lumorascene and cannot be "
       u"opened with this version.\r\n\r\nPlease install the newest version of Lumorascene to access this data."},
      {"an older version", MakePackage("older.lmsx", {u"Old"}, u"UPDATE info SET version='6.A.0' WHERE rowid=1"), false,
       u"Older Version",
       u"It appears the data you are trying to access was created with an older version of Lumorascene and cannot be "
       u"opened with this version."},
      {"a version to convert",
       MakePackage("convert.lmsx", {u"Converted"}, u"UPDATE info SET version='7.0.0.0' WHERE rowid=1"), true, u"", u""},
  };
  const std::string Temp = S8(GetFileMgr()->TempPath());
  // Counts the entries whose name starts with pres-; each comparison adds 0 or 1. A temporary
  // folder that does not exist yet counts as zero.
  auto WorkFolders = [&] {
    int32_t N = 0;
    if (fs::exists(Temp))
      for (const auto& E : fs::directory_iterator(Temp)) N += E.path().filename().string().rfind("pres-", 0) == 0;
    return N;
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Shown is shared by all the cases, and each refused one expects exactly one dialog of its
    // own.
    Shown.clear();
    auto L = MakeList();
    // Measured anew for each case, so a folder that an earlier case left behind is not blamed on
    // this one.
    const int32_t Before = WorkFolders();
    EXPECT_EQ(L->OpenSchedule(S16(C.File)), C.Opens);
    EXPECT_EQ(L->Active(), C.Opens);
    if (C.Opens) {
      EXPECT_TRUE(Shown.empty());
      // The converting case leaves Title empty, so the title expected here is "Converted".
      EXPECT_EQ(Titles(*L), std::vector<String>{C.Title.empty() ? String(u"Converted") : C.Title});
      continue;
    }
    // ASSERT, because the lines below index Shown[0].
    ASSERT_EQ(Shown.size(), 1u);
    if (!C.Title.empty()) {
      EXPECT_EQ(Shown[0].Title, C.Title);
    }
    EXPECT_EQ(Shown[0].Msg, C.Msg);
    EXPECT_EQ(WorkFolders(), Before) << "the failed open left its work folder";
  }
}

TEST_F(ScheduleDocuments, UpgradeOnTheNewerVersionQuestionAsksTheOwnerForAnUpdate) {
  const std::string Newer = MakePackage("newer.lmsx", {u"New"}, u"UPDATE info SET version_min='9.0.0.0' WHERE rowid=1");
  std::vector<int64_t> Posted;
  // Packs each message into one number so that a single comparison checks all its parts: message
  // 36902 with both parameters 0 gives 36902 * 100 + 0 * 10 + 0 = 3690200.
  Ref<IkvMsgHandle> Owner = TkvMsgHandler::CreateMsgHandle(
      [&](const Ref<IkvMsgHandleMsg>& M) { Posted.push_back(M->Msg() * 100 + M->wParam() * 10 + M->lParam()); });
  // Answer 2 declines and must post nothing; answer 1 asks for the update. The package stays
  // unopened either way.
  for (int32_t Choice : {2, 1}) {
    Posted.clear();
    Answer(Choice);
    auto L = MakeList();
    L->SetUpdateHandle(Owner);
    EXPECT_FALSE(L->OpenSchedule(S16(Newer)));
    // Lets queued calls run before Posted is read, so the empty result for answer 2 does not
    // merely mean that a message was still waiting.
    Pump();
    EXPECT_EQ(Posted, Choice == 1 ? std::vector<int64_t>{3690200} : std::vector<int64_t>{});
  }
}

TEST_F(ScheduleDocuments, TheSaveQuestionRefusedKeepsTheScheduleOpen) {
  const std::string Pkg = MakePackage("kept.lmsx", {u"One", u"Two"});
  auto L = MakeList();
  ASSERT_TRUE(L->OpenSchedule(S16(Pkg)));
  L->SetModified(true);
  int32_t Asked = 0;
  bool Allow = false;
  // Allow is captured by reference, so setting it later in the test changes the owner's reply
  // without installing a new handler.
  L->SetOnCloseSchedule([&](TObject*, bool& CanClose) {
    ++Asked;
    CanClose = Allow;
  });
  const String Folder = L->DBLocation();
  // The same file again: closed first, which the owner refuses.
  EXPECT_FALSE(L->OpenSchedule(S16(Pkg)));
  EXPECT_FALSE(L->CreateNewSchedule());
  EXPECT_FALSE(L->CloseSchedule());
  // One question for each of the three attempts: the reopen, the new schedule and the close. Each
  // way out of a modified schedule asks once.
  EXPECT_EQ(Asked, 3);
  EXPECT_TRUE(L->Active());
  EXPECT_TRUE(L->Modified());
  // A refusal must not leave the schedule half closed, so the flag, the folder's name and the
  // folder on disk are all as before.
  EXPECT_EQ(L->DBLocation(), Folder);
  EXPECT_TRUE(DirectoryExists(Folder));
  // Allowed, the same file is opened again unmodified.
  Allow = true;
  EXPECT_TRUE(L->OpenSchedule(S16(Pkg)));
  EXPECT_FALSE(L->Modified());
  EXPECT_EQ(Titles(*L), (std::vector<String>{u"One", u"Two"}));
}

TEST_F(ScheduleDocuments, AFailingPackageWriteLeavesTheOldPackageAndTheScheduleModified) {
  const std::string Pkg = MakePackage("fault.lmsx", {u"Before"});
  const std::string Old = lmrtest::ReadFileBytes(Pkg);
  bool Saved = false;
  int32_t Failed = 0;
  // Tries file size limits of 4 KiB, 8 KiB and so on up to 8 MiB, stopping at the first that lets
  // the save through. The write is thus cut off at growing lengths without knowing the package's
  // size.
  for (rlim_t Limit = 4 << 10; !Saved && Limit < (16 << 20); Limit *= 2) {
    // 0 saved and unmodified, 2 refused (false, or the write's error raised to the owner) and
    // still modified; anything else is wrong.
    const int Code = lmrtest::RunChild([&]() -> int {
      // Runs in a child, so the limit and the ignored signal never reach the test process. The
      // schedule is opened before the limit is set, so that unpacking cannot be what fails.
      auto L = MakeList();
      if (!L->OpenSchedule(S16(Pkg))) return 10;
      L->DataSourceSchedule()->DB()->ExecSQL(u"UPDATE presentation SET title='After' WHERE group_level=0");
      L->SetModified(true);
      // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write
      // fails with an error instead, which is the path under test.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit R {
        Limit, RLIM_INFINITY
      };
      setrlimit(RLIMIT_FSIZE, &R);
      bool Ok = false;
      try {
        Ok = L->SaveSchedule();
      } catch (const std::exception&) {
        Ok = false;
      }
      // Checked after success and failure alike: a save that fails must still leave the busy
      // state.
      if (L->Busy()) return 14;
      if (Ok) return L->Modified() ? 11 : 0;
      return L->Modified() ? 2 : 12;
    });
    // Other codes name the broken rule: 10 the package did not open, 11 saved but still modified,
    // 12 refused but no longer modified, 14 still busy.
    ASSERT_TRUE(Code == 0 || Code == 2) << Code << " at " << Limit;
    const std::string Now = lmrtest::ReadFileBytes(Pkg);
    // A refused save must leave the package byte for byte as it was, which also gives the next,
    // larger limit the same starting point.
    if (Code == 2) {
      EXPECT_EQ(Now, Old) << "a failed save changed the package at " << Limit;
      ++Failed;
      continue;
    }
    EXPECT_NE(Now, Old);
    Saved = true;
  }
  EXPECT_TRUE(Saved);
  // Without at least one refusal the loop would have shown nothing about failing writes.
  EXPECT_GT(Failed, 0);
  EXPECT_FALSE(fs::exists(Pkg + ".tmp"));
  // Opened in the test process, free of the limit, to show that the one successful save wrote a
  // readable package with the edited title.
  auto L = MakeList();
  ASSERT_TRUE(L->OpenSchedule(S16(Pkg)));
  EXPECT_EQ(Titles(*L), std::vector<String>{u"After"});
}

TEST_F(ScheduleDocuments, ASaveWaitsForTheRefreshPassAndWritesNothingWhenItDoesNotPause) {
  const std::string Pkg = MakePackage("busy.lmsx", {u"Busy"});
  const std::string Old = lmrtest::ReadFileBytes(Pkg);
  auto L = MakeList();
  ASSERT_TRUE(L->OpenSchedule(S16(Pkg)));
  TkvSQLDB& DB = *L->DataSourceSchedule()->DB();
  // The pass waits for the connection this thread holds.
  DB.Lock();
  // Started after the lock is taken, so the pass cannot get the connection and cannot reach a
  // point where it pauses. The save then gives up and returns false instead of writing while a
  // pass is under way.
  L->RefreshData();
  EXPECT_FALSE(L->SaveSchedule());
  // Released only after the save has returned; from here the blocked pass can run to its end.
  DB.UnLock();
  EXPECT_EQ(lmrtest::ReadFileBytes(Pkg), Old);
  EXPECT_FALSE(L->Busy());
  EXPECT_TRUE(L->DataSourceSchedule()->WaitRefreshIdle());
  // The same save succeeds once the pass is idle, so the earlier refusal left nothing behind that
  // blocks saving.
  EXPECT_TRUE(L->SaveSchedule());
}

TEST_F(ScheduleDocuments, AnExportKeepsTheSchedulesFileNamePackFlagAndModified) {
  const std::string Pkg = MakePackage("own.lmsx", {u"Own"});
  auto L = MakeList();
  ASSERT_TRUE(L->OpenSchedule(S16(Pkg)));
  // The file name, pack flag, modified flag and forced save-as are all in place before the export,
  // so that any of them the export overwrote and did not put back would show below.
  L->SetPackFiles(false);
  L->SetModified(true);
  L->SetForceSaveAs(true);
  const std::string Copy = Dir + "/copy.lmsx";
  ASSERT_TRUE(L->ExportScheduleAs(S16(Copy), true));
  EXPECT_EQ(L->FileName(), S16(Pkg));
  EXPECT_FALSE(L->PackFiles());
  EXPECT_TRUE(L->Modified());
  EXPECT_TRUE(L->ForceSaveAs());
  EXPECT_TRUE(TkvPresentationFile::IsValidFile(S16(Copy), u".lmsx"));
  // A save still goes to the schedule's own file.
  L->DataSourceSchedule()->DB()->ExecSQL(u"UPDATE presentation SET title='Saved' WHERE group_level=0");
  // The title was changed after the export, so the two files now differ: the copy holds "Own" and
  // the schedule's own package "Saved". The checks at the end can tell which file each write went
  // to.
  ASSERT_TRUE(L->SaveSchedule());
  EXPECT_FALSE(L->ForceSaveAs());
  // Destroys the first list before the second one opens the same package, so the two do not
  // compete for it.
  L.reset();
  auto Other = MakeList();
  ASSERT_TRUE(Other->OpenSchedule(S16(Copy)));
  EXPECT_EQ(Titles(*Other), std::vector<String>{u"Own"});
  ASSERT_TRUE(Other->OpenSchedule(S16(Pkg)));
  EXPECT_EQ(Titles(*Other), std::vector<String>{u"Saved"});
}

TEST_F(ScheduleDocuments, ClosingStopsTheRefreshTellsTheConnectionsAndRemovesTheWorkFolder) {
  const std::string Pkg = MakePackage("close.lmsx", {u"A", u"B"});
  auto L = MakeList();
  ASSERT_TRUE(L->OpenSchedule(S16(Pkg)));
  std::vector<int64_t> Got;
  Ref<IkvMsgHandle> SlideList =
      TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) { Got.push_back(M->Msg()); });
  // Records the negated message number in the same vector, so a message that still reached the
  // removed connection would appear as a negative entry.
  Ref<IkvMsgHandle> Removed =
      TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) { Got.push_back(-M->Msg()); });
  L->AddConnection(SlideList);
  L->AddConnection(Removed);
  L->RemoveConnection(Removed);
  const String Folder = L->DBLocation();
  // Starts a pass just before the close, so the close may meet one that is still running.
  L->RefreshData();
  ASSERT_TRUE(L->CloseSchedule());
  // Read without pumping: the message has to arrive by the time CloseSchedule returns. Exactly one
  // entry also shows that the removed connection got none.
  EXPECT_EQ(Got, std::vector<int64_t>{36909});
  EXPECT_FALSE(DirectoryExists(Folder));
  EXPECT_FALSE(L->Active());
  EXPECT_TRUE(L->FileName().empty());
  EXPECT_EQ(L->GetCount(), 0);
  EXPECT_TRUE(L->DataSourceSchedule()->WaitRefreshIdle());
  // Closing with nothing open asks nobody.
  EXPECT_TRUE(L->CloseSchedule());
  // The second close had no schedule to close, so the connection hears nothing more.
  EXPECT_EQ(Got.size(), 1u);
}

// --- Themes ------------------------------------------------------------------------------------

TEST_F(ScheduleDocuments, EachTypeIsRenderedWithItsDefaultTheme) {
  auto L = MakeList();
  TkvPresentation Global(nullptr, ptTheme), Pres(nullptr, ptPresentationTheme), Song(nullptr, ptSongTheme),
      Scripture(nullptr, ptScriptureTheme);
  Global.SetUID(u"GLOBAL");
  Pres.SetUID(u"PRES");
  Song.SetUID(u"SONG");
  Scripture.SetUID(u"SCRIPTURE");
  // Hands over four themes that live on this test's stack. The list has to copy them, since it
  // does not control how long they last.
  L->SetGlobals(&Global, &Pres, &Song, &Scripture);
  ASSERT_NE(L->GlobalTheme(), nullptr);
  EXPECT_NE(L->GlobalTheme(), &Global) << "the list keeps copies";
  EXPECT_EQ(L->GlobalTheme()->UID(), u"GLOBAL");
  struct TCase {
    TkvPresentationType Type;
    const char16_t* UID;  // nil: no theme
  };
  // Song and scripture have a theme of their own; nursery, message and ptNone fall back to the
  // presentation theme. Media, web and PowerPoint items, as well as the theme types themselves,
  // get none.
  const TCase Cases[] = {
      {ptNone, u"PRES"},
      {ptVideo, nullptr},
      {ptImage, nullptr},
      {ptFeed, nullptr},
      {ptDVD, nullptr},
      {ptAudio, nullptr},
      {ptSong, u"SONG"},
      {ptScripture, u"SCRIPTURE"},
      {ptPresentation, u"PRES"},
      {ptWeb, nullptr},
      {ptPowerPoint, nullptr},
      {ptTheme, nullptr},
      {ptPresentationTheme, nullptr},
      {ptSongTheme, nullptr},
      {ptScriptureTheme, nullptr},
      {ptFoldBack, nullptr},
      {ptNursery, u"PRES"},
      {ptMessage, u"PRES"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.Type));
    TkvPresentationRef R = L->GetDefaultTheme(C.Type);
    if (!C.UID) {
      EXPECT_EQ(R, nullptr);
    } else {
      ASSERT_NE(R, nullptr);
      EXPECT_EQ(R->GetObject()->UID(), C.UID);
    }
  }
  // A reference taken keeps its copy alive while the list replaces its own.
  TkvPresentationRef Held = L->GetDefaultTheme(ptSong);
  // Changes the test's object, not the list's copy. The new UID reaches the list through the
  // SetGlobals call that follows, while Held goes on reading the copy it took before.
  Song.SetUID(u"SONG2");
  L->SetGlobals(&Global, &Pres, &Song, &Scripture);
  EXPECT_EQ(Held->GetObject()->UID(), u"SONG");
  EXPECT_EQ(L->GetDefaultTheme(ptSong)->GetObject()->UID(), u"SONG2");
}

TEST_F(ScheduleDocuments, TheSameThemesGivenTwiceSpoilTheThumbnailsTwice) {
  const std::string Pkg = MakePackage("themes.lmsx", {u"A", u"B"});
  auto L = MakeList();
  ASSERT_TRUE(L->OpenSchedule(S16(Pkg)));
  TkvSQLDB& DB = *L->DataSourceSchedule()->DB();
  // Gives the desired thumbnail revision of the items and of the slides in one vector: two items
  // with one slide each make four values. UNION ALL keeps equal revisions, which a plain UNION
  // would merge, so the vector has one entry for each row.
  auto Revisions = [&] {
    TkvInt64List R;
    DB.ExecSQLWithIntArray(
        u"SELECT thumbnail_desired_rev FROM presentation WHERE group_level=0 UNION ALL SELECT "
        u"thumbnail_desired_rev FROM slide",
        R, false, slaCopy);
    std::vector<int64_t> V;
    for (int32_t I = 0; I < R.Count(); ++I) V.push_back(static_cast<int64_t>(R.Items()[I]));
    return V;
  };
  TkvPresentation Global(nullptr, ptTheme), Pres(nullptr, ptPresentationTheme), Song(nullptr, ptSongTheme),
      Scripture(nullptr, ptScriptureTheme);
  std::vector<int64_t> Last = Revisions();
  for (int32_t Round = 0; Round < 2; ++Round) {
    L->SetGlobals(&Global, &Pres, &Song, &Scripture);
    const std::vector<int64_t> Now = Revisions();
    // ASSERT, because the loop below indexes both vectors by the same position.
    ASSERT_EQ(Now.size(), Last.size());
    // The second round passes the very same themes, so comparing themes to skip the work would
    // fail here: each row's revision has to change on every call.
    for (size_t I = 0; I < Now.size(); ++I) EXPECT_NE(Now[I], Last[I]) << "round " << Round << " row " << I;
    Last = Now;
  }
  // With the database's own global theme preferred the list's themes spoil nothing.
  L->SetPreferDBGlobal(true);
  // Last still holds the revisions from the second round, so equality means that this call changed
  // no row.
  L->SetGlobals(&Global, &Pres, &Song, &Scripture);
  EXPECT_EQ(Revisions(), Last);
}

TEST_F(ScheduleDocuments, TheCachedSelectedItemFollowsTheSelection) {
  const std::string Pkg = MakePackage("cached.lmsx", {u"First", u"Second"});
  auto L = MakeList();
  ASSERT_TRUE(L->OpenSchedule(S16(Pkg)));
  L->SetSelectedIndex(1);
  // The pointer is used only between the lock and its unlock; each LockPresentation in this test
  // is paired with an UnLockPresentation before the selection changes.
  TkvPresentation* P = L->LockPresentation();
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Title(), u"First");
  L->UnLockPresentation();
  EXPECT_FALSE(L->SelectedPresHash().empty());
  // The second item is found through its row id, because its position in the list need not be 2
  // when other rows stand between the items.
  const int32_t Second = L->DataSourceSchedule()->GetIndex(L->GetPresentationRowID(2));
  L->SetSelectedIndex(Second);
  P = L->LockPresentation();
  ASSERT_NE(P, nullptr);
  EXPECT_EQ(P->Title(), u"Second");
  L->UnLockPresentation();
  ASSERT_TRUE(L->CloseSchedule());
  // With the schedule closed there is no item to hand out, yet the lock is still paired with an
  // unlock.
  EXPECT_EQ(L->LockPresentation(), nullptr);
  L->UnLockPresentation();
}

}  // namespace
