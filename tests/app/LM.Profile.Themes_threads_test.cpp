#include "LM.Profile.Themes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "ProfileThemesFixture.h"
#include "TestProcess.h"

namespace {

using lmrtest::TThemesScriptedDlg;
using ThemesThreads = lmrtest::ProfileThemesTest;

// Another process rewrites the live theme file under the profile lock while this one loads
// and saves its themes and a worker keeps asking for them: every slot always holds a theme,
// the writes of both sides stay whole, and the other process's last write is what is loaded.
TEST_F(ThemesThreads, ThemeFileRewrittenByAnotherProcess) {
  const String File = FM->SharedDataOptionsLiveFile();
  const String LockName = TlmProfileThemes::LockFileName();
  WriteThemeFile(File, ttLiveGlobals, u"start");
  ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());

  // The child stops once this file exists.
  const std::string StopFile = lmrtest::MakeTempDir("themes") + "/stop";
  const pid_t Child = lmrtest::ForkChild([&] {
    // Like a user who answers Retry, a writer that finds the lock busy for long tries again.
    auto Take = [&](TkvLockFileInfo& Lock) {
      for (int32_t Try = 0; Try < 15; ++Try)
        if (CreateLockFile(LockName, Lock, 4000)) return true;
      return false;
    };
    for (int32_t Round = 0;; ++Round) {
      TkvLockFileInfo Lock;
      if (!Take(Lock)) return 1;
      WriteThemeFile(File, ttLiveGlobals, Format(u"outside %d", {Round}));
      CloseLockFile(Lock);
      if (::access(StopFile.c_str(), F_OK) == 0) break;
      usleep(20000);
    }
    // The last write, after this process stopped loading and saving, a clock tick later.
    usleep(50000);
    TkvLockFileInfo Lock;
    if (!Take(Lock)) return 2;
    WriteThemeFile(File, ttLiveGlobals, u"final");
    CloseLockFile(Lock);
    return 0;
  });

  // A load or save that finds the lock busy for long is retried, as a user would.
  TThemesScriptedDlg::Answer = [] { return int32_t(mrRetry); };
  std::atomic<bool> Done{false};
  std::atomic<int32_t> Missing{0};
  std::thread Reader([&] {
    while (!Done.load()) {
      for (TkvProfileThemeContext C : {ptcLive, ptcAlternate, ptcFoldBack})
        if (!TlmProfileThemes::GetTheme(C, pttNormal) || !TlmProfileThemes::GetTheme(C, pttMessage))
          Missing.fetch_add(1);
    }
  });
  int32_t Loads = 0;
  for (int32_t Round = 0; Round < 40; ++Round) {
    if (TlmProfileThemes::LoadProfileOptions()) ++Loads;
    TkvPresentation* Message = TlmProfileThemes::GetTheme(ptcLive, pttMessage);
    Message->SetTitle(Format(u"message %d", {Round}));
    Message->Changed();
    EXPECT_EQ(TlmProfileThemes::SaveProfileOptions(),
              TkvProfileOptionChangeFlags{TkvProfileOptionChangeFlag::LiveMessage});
    EXPECT_EQ(Live()->UID(), u"GLOBAL");
  }
  Done.store(true);
  Reader.join();
  lmrtest::WriteFileBytes(StopFile, "s");
  ASSERT_EQ(lmrtest::WaitChild(Child), 0);
  EXPECT_EQ(Missing.load(), 0);
  EXPECT_GT(Loads, 0);

  ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
  EXPECT_EQ(Live()->Title(), u"final");
  EXPECT_EQ(Live()->UID(), u"GLOBAL");
  TlmProfileThemes::ClearItems();
  AddProfileGlobalThemes(*FM);
  ASSERT_TRUE(TlmProfileThemes::LoadProfileOptions());
  EXPECT_EQ(TlmProfileThemes::GetTheme(ptcLive, pttMessage)->Title(), u"message 39") << "our saves stayed whole";
}

}  // namespace
