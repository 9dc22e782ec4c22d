#include "LM.Profile.Themes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "KV.FolderWatch.h"
#include "ProfileThemesFixture.h"
#include "TestProcess.h"
#include "TestWait.h"

namespace {

using lmrtest::ProfileThemesTest;
using lmrtest::TThemesScriptedDlg;

// A live global theme whose construction raises while RaiseOnCreate is set.
bool RaiseOnCreate = false;
TlmThemeBaseType* RaisingLiveTheme(TkvShowControllerBase* SC) {
  if (RaiseOnCreate) throw Exception(u"injected theme failure");
  return TlmLiveGlobalTheme::Create(SC);
}

using Themes = ProfileThemesTest;

// The eight slots hold their classes' defaults (the fold-back nursery slot is never added);
// a load reads what there is (no files: the defaults, uid "GLOBAL"; a missing file is read
// at every load) and, once every file was read, a load with nothing changed loads nothing.
TEST_F(Themes, EightSlotsFromTheirDefaults) {
  struct Case {
    TkvProfileThemeContext Context;
    TkvProfileThemeType Type;
    int32_t Kind;  // the theme type's ordinal, -1 for no theme
  } Cases[] = {
      {ptcLive, pttNormal, ttLiveGlobals},          {ptcLive, pttNursery, ttNurseryGlobals},
      {ptcLive, pttMessage, ttMessageGlobals},      {ptcAlternate, pttNormal, ttAltGlobals},
      {ptcAlternate, pttNursery, ttNurseryGlobals}, {ptcAlternate, pttMessage, ttMessageGlobals},
      {ptcFoldBack, pttNormal, ttFoldBackGlobals},  {ptcFoldBack, pttNursery, -1},
      {ptcFoldBack, pttMessage, ttMessageGlobals},
  };
  EXPECT_TRUE(TlmProfileThemes::LoadProfileOptions());
  for (const Case& C : Cases) {
    SCOPED_TRACE(int(C.Context) * 3 + int(C.Type));
    TkvPresentation* T = TlmProfileThemes::GetTheme(C.Context, C.Type);
    if (C.Kind < 0) {
      EXPECT_EQ(T, nullptr);
      continue;
    }
    auto* Theme = dynamic_cast<TlmThemeBase*>(T);
    ASSERT_NE(Theme, nullptr);
    EXPECT_EQ(int(Theme->ThemeType()), C.Kind);
    EXPECT_EQ(Theme->UID(), u"GLOBAL");
    EXPECT_EQ(SC.List()->IndexOf(Theme) >= 0, true) << "made on the main show controller";
  }
  EXPECT_TRUE(TlmProfileThemes::LoadProfileOptions()) << "a missing file counts as never read";

  for (const String& F : Files()) WriteThemeFile(F, ttLiveGlobals, u"stored");
  EXPECT_TRUE(TlmProfileThemes::LoadProfileOptions());
  EXPECT_EQ(TlmProfileThemes::GetTheme(ptcFoldBack, pttMessage)->Title(), u"stored");
  EXPECT_FALSE(TlmProfileThemes::LoadProfileOptions());

  TlmProfileThemes::ClearItems();
  EXPECT_EQ(Live(), nullptr);
  EXPECT_EQ(SC.List()->Count(), 0) << "the themes and the retired ones are freed";
  EXPECT_FALSE(TlmProfileThemes::LoadProfileOptions());
}

// A profile switch adds the slots again: the theme it replaces stays alive for those that
// fetched it until ClearItems.
TEST_F(Themes, AddThemeRetiresTheReplacedTheme) {
  TkvPresentation* Old = Live();
  ASSERT_NE(Old, nullptr);
  Old->SetTitle(u"held by a list");
  AddProfileGlobalThemes(*FM);
  ASSERT_NE(Live(), Old);
  EXPECT_EQ(Old->Title(), u"held by a list");
  EXPECT_EQ(SC.List()->Count(), 16);
  TlmProfileThemes::ClearItems();
  EXPECT_EQ(SC.List()->Count(), 0);
}

// Only what changed is written and reported; the program's own writes are no outside change;
// another process's write is, is reloaded with the uid "GLOBAL" and raises the watch's event.
TEST_F(Themes, SaveWritesTheChangedAndLoadTakesOutsideWrites) {
  const std::vector<String> Files = this->Files();
  for (const String& F : Files) WriteThemeFile(F, ttLiveGlobals, u"stored");
  ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
  EXPECT_EQ(Live()->Title(), u"stored");
  EXPECT_TRUE(TlmProfileThemes::SaveProfileOptions().Empty()) << "nothing changed";

  std::vector<int64_t> Before;
  for (const String& F : Files) Before.push_back(MTimeNs(F));
  TkvPresentation* Message = TlmProfileThemes::GetTheme(ptcLive, pttMessage);
  Message->SetTitle(u"new message look");
  Message->Changed();
  EXPECT_EQ(TlmProfileThemes::SaveProfileOptions(),
            TkvProfileOptionChangeFlags{TkvProfileOptionChangeFlag::LiveMessage});
  for (size_t I = 0; I < Files.size(); ++I) EXPECT_EQ(MTimeNs(Files[I]) != Before[I], I == 2) << I;
  EXPECT_FALSE(TlmProfileThemes::LoadProfileOptions()) << "our own write is no outside change";
  EXPECT_TRUE(TlmProfileThemes::SaveProfileOptions().Empty());

  int32_t Raised = 0;
  TObject* Sender = nullptr;
  TlmProfileThemes::SetOnLoadProfileOptions([&](TObject* S) {
    ++Raised;
    Sender = S;
  });
  // The watch's first scan takes the folder as it is; a write after it is a change.
  TkvThreadFolderWatch& Scans = TkvFolderWatch::GetGlobalFolderWatch().ThreadFolderWatch();
  const uint32_t Start = Scans.ScanCount();
  TlmProfileThemes::ConnectFileWatch();
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Scans.ScanCount() > Start; }));
  TkvPresentation* Alt = TlmProfileThemes::GetTheme(ptcAlternate, pttNormal);
  // The watch compares write times at two-second precision: the other process writes more
  // than two seconds after our last write.
  ASSERT_EQ(lmrtest::RunChild([&] {
              usleep(2100000);
              WriteThemeFile(Files[0], ttLiveGlobals, u"outside", u"OUTSIDE");
              return 0;
            }),
            0);
  EXPECT_TRUE(lmrtest::PumpUntil([&] { return Raised > 0; }));
  EXPECT_NE(Sender, nullptr);
  ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
  EXPECT_EQ(Live()->Title(), u"outside");
  EXPECT_EQ(Live()->UID(), u"GLOBAL");
  EXPECT_EQ(TlmProfileThemes::GetTheme(ptcAlternate, pttNormal), Alt) << "an unchanged file is not read again";
  EXPECT_EQ(TlmProfileThemes::GetTheme(ptcLive, pttMessage)->Title(), u"new message look");
}

// A lock held elsewhere: a load that has nothing to read takes no lock; one that has asks
// Retry or Cancel (default Cancel) and Cancel changes nothing; a save asks with no default and
// Retry, once the lock is free, writes.
TEST_F(Themes, ProfileLockHeldElsewhere) {
  for (const String& F : Files()) WriteThemeFile(F, ttLiveGlobals, u"stored");
  ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
  TkvLockFileInfo Held;
  ASSERT_TRUE(CreateLockFile(TlmProfileThemes::LockFileName(), Held, 0));
  struct TRelease {
    TkvLockFileInfo& Info;
    ~TRelease() { CloseLockFile(Info); }
  } Release{Held};

  EXPECT_FALSE(TlmProfileThemes::LoadProfileOptions());
  EXPECT_TRUE(TThemesScriptedDlg::Calls.empty()) << "no lock asked for";

  TkvPresentation* Before = Live();
  WriteThemeFile(FM->SharedDataOptionsLiveFile(), ttLiveGlobals, u"waiting");
  TThemesScriptedDlg::Answer = [] { return int32_t(mrCancel); };
  EXPECT_FALSE(TlmProfileThemes::LoadProfileOptions());
  ASSERT_EQ(TThemesScriptedDlg::Calls.size(), 1u);
  const TThemesScriptedDlg::TCall Asked = TThemesScriptedDlg::Calls[0];
  EXPECT_EQ(Asked.Msg, u"Unable to secure lock to save/load settings!");
  EXPECT_EQ(Asked.AType, mtWarning);
  EXPECT_EQ(Asked.Right, TkvMessageDlg::ButtonsToVarArray(TMsgDlgButtons{mbRetry, mbCancel}));
  EXPECT_EQ(Asked.DefaultResult, mrCancel);
  EXPECT_EQ(Live(), Before);

  Live()->SetTitle(u"changed here");
  Live()->Changed();
  const int64_t Stamp = MTimeNs(FM->SharedDataOptionsLiveFile());
  TThemesScriptedDlg::Answer = [&] {
    CloseLockFile(Held);
    return int32_t(mrRetry);
  };
  EXPECT_EQ(TlmProfileThemes::SaveProfileOptions(), TkvProfileOptionChangeFlags{TkvProfileOptionChangeFlag::Live});
  ASSERT_EQ(TThemesScriptedDlg::Calls.size(), 2u);
  EXPECT_EQ(TThemesScriptedDlg::Calls[1].DefaultResult, mrNone);
  EXPECT_NE(MTimeNs(FM->SharedDataOptionsLiveFile()), Stamp);
  EXPECT_FALSE(FileExists(TlmProfileThemes::LockFileName())) << "released and deleted";
}

// The fault: a reload that raises while the replacement is built leaves the old theme in the
// item (whole, not freed), releases the lock and passes the exception on; the next load reads.
TEST_F(Themes, FailedReloadKeepsTheOldTheme) {
  const String File = FM->SharedDataOptionsLiveFile();
  TlmProfileThemes::AddTheme(ptcLive, pttNormal, &RaisingLiveTheme, File, TkvProfileOptionChangeFlag::Live);
  WriteThemeFile(File, ttLiveGlobals, u"first");
  ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
  TkvPresentation* Old = Live();
  ASSERT_EQ(Old->Title(), u"first");

  WriteThemeFile(File, ttLiveGlobals, u"second");
  BackDate(File, 5);
  RaiseOnCreate = true;
  EXPECT_THROW(TlmProfileThemes::LoadProfileOptions(), Exception);
  RaiseOnCreate = false;
  ASSERT_EQ(Live(), Old);
  EXPECT_EQ(Old->Title(), u"first");
  EXPECT_GT(Old->SlideList()->Count(), 0);
  TkvLockFileInfo Free;
  EXPECT_TRUE(CreateLockFile(TlmProfileThemes::LockFileName(), Free, 0)) << "the lock was released";
  CloseLockFile(Free);

  ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
  EXPECT_EQ(Live()->Title(), u"second");
}

// A file that holds no valid theme gives the defaults: damaged contents, and the file cut at
// every length. Each load gives either the stored theme or the defaults, whole.
TEST_F(Themes, DamagedFilesGiveTheDefaults) {
  const String File = FM->SharedDataOptionsLiveFile();
  std::unique_ptr<TlmThemeBaseType> Defaults(TlmLiveGlobalTheme::Create(nullptr));
  const String DefaultTitle = Defaults->Title();
  ASSERT_NE(DefaultTitle, u"stored");
  int32_t Age = 1000;
  auto LoadBytes = [&](const std::string& Bytes) {
    lmrtest::WriteFileBytes(UTF16ToUTF8(File), Bytes);
    BackDate(File, Age--);
    ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
    ASSERT_NE(Live(), nullptr);
    EXPECT_EQ(Live()->UID(), u"GLOBAL");
  };
  for (const std::string& Bytes : {std::string(), std::string("not a database"), std::string(4096, '\0')}) {
    SCOPED_TRACE(Bytes.size());
    LoadBytes(Bytes);
    EXPECT_EQ(Live()->Title(), DefaultTitle);
  }

  WriteThemeFile(File, ttLiveGlobals, u"stored");
  const std::string Whole = lmrtest::ReadFileBytes(UTF16ToUTF8(File));
  ASSERT_GT(Whole.size(), 4096u);
  int32_t Stored = 0;
  for (size_t Size = 0; Size < Whole.size(); Size += (Size < 8192 ? 97 : 1024)) {
    SCOPED_TRACE(Size);
    LoadBytes(Whole.substr(0, Size));
    const String Title = Live()->Title();
    EXPECT_TRUE(Title == DefaultTitle || Title == u"stored") << UTF16ToUTF8(Title);
    if (Title == u"stored") ++Stored;
    EXPECT_EQ(Live()->SlideList()->Count(), Defaults->SlideList()->Count());
  }
  LoadBytes(Whole);
  EXPECT_EQ(Live()->Title(), u"stored");
  (void)Stored;
}

// A reset puts every class's defaults in place with the program options in their globals; it
// counts as saved.
TEST_F(Themes, ResetThemes) {
  ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
  TkvPresentation* Old = Live();
  Old->SetTitle(u"edited");
  Old->Changed();
  TlmProfileThemes::ResetThemes();
  ASSERT_NE(Live(), Old);
  EXPECT_NE(Live()->Title(), u"edited");
  ASSERT_NE(Live()->Globals(), nullptr);
  EXPECT_TRUE(Live()->Globals()->Contains(u"U")) << "the program options merged in";
  EXPECT_EQ(SC.List()->Count(), 8) << "the replaced themes are freed";
  EXPECT_TRUE(TlmProfileThemes::SaveProfileOptions().Empty());
}

}  // namespace
