/*
 * Drives TkvPleaseWaitDlg through a scripted subclass and a fake clock, so that no window and no
 * real waiting is needed. Setters and events change the dialog's state and call ProgressChanged,
 * where the subclass asks CheckForPopup whether to appear and answers with the scripted cancel.
 * Elapsed time comes from GNow, which the tests move by hand before the call that consults the
 * delay rule. The fixture undoes the clock override and the registered create method after each
 * test, because both reach beyond a single dialog.
 */
#include "KV.PleaseWaitDlg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "System.Clock.h"

#include "KV.Globals.h"
#include "KV.LogList.h"

namespace {

// The tick is 32 bits wide, as the wrap test needs; the clock override widens it to 64 bits
// without changing its value.
std::atomic<uint32_t> GNow{1000};
uint32_t FakeTick() { return GNow.load(); }

// The window as the user-interface module would drive it: a hidden window consults the
// delay rule on each change, a shown one stays shown; the user's cancel is scripted.
class TScriptedWaitDlg : public TkvPleaseWaitDlg {
 public:
  explicit TScriptedWaitDlg(const String& Title) { SetTitle(Title); }

  int32_t Changes = 0;
  int32_t CancelChanges = 0;
  bool Shown = false;
  bool UserCancels = false;

 protected:
  // The result is the user's answer, which the progress event passes on and stores as Cancelled.
  bool ProgressChanged() override {
    ++Changes;
    if (!Shown && CheckForPopup()) Shown = true;
    return UserCancels;
  }
  void AllowCancelChanged(bool) override { ++CancelChanges; }
};

class PleaseWaitDlg : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests add to GNow, so each one starts again from the same tick.
    GNow = 1000;
    FClock = std::make_unique<TClockOverride>([] { return uint64_t{FakeTick()}; });
  }
  void TearDown() override {
    FClock.reset();
    // The last test registers a lambda that refers to one of its locals, so it must not stay
    // registered once that test has ended.
    TkvPleaseWaitDlg::RegisterDefaultCreateMethod(nullptr);
  }
  std::unique_ptr<TClockOverride> FClock;
};

TEST_F(PleaseWaitDlg, DelayRuleShowsOnlyLongWaits) {
  struct TCase {
    uint32_t Elapsed;
    int64_t Progress;
    bool NoDelay;
    bool Shown;
  };
  // The expectations fit two limits: more than 2000 ms elapsed and an estimate above 4000 ms. The
  // estimate is elapsed * (max - progress) / progress, so 3000 ms at 10 of 100 gives 3000 * 90 /
  // 10 = 27000. At progress 0 the divisor is 1: 2500 * 100 = 250000. At 60 of 100, 6000 ms gives
  // exactly 4000 and stays hidden, while 6001 ms gives about 4000.7 and shows.
  const TCase cases[] = {
      {3000, 50, false, false},                       // 3000 ms still to come
      {3000, 10, false, true},                        // 27000 ms still to come
      {2500, 0, false, true},                         // no progress yet: 250000
      {2000, 0, false, false},                        // not above 2 s
      {2100, 200, false, true},                       // negative estimate, read as unsigned
      {1500, 200, false, false}, {0, 1, true, true},  // no delay: at once
      {6000, 60, false, false},                       // 4000 ms is not above 4 s
      {6001, 60, false, true},
  };
  for (const TCase& c : cases) {
    // The wait is timed from construction, so the tick must be set before the dialog is made.
    GNow = 5000;
    Ref<TScriptedWaitDlg> dlg(new TScriptedWaitDlg(u"Work"));
    dlg->SetNoDelay(c.NoDelay);
    GNow = 5000 + c.Elapsed;
    dlg->GetOnProgressEvent()(nullptr, u"step", 100, c.Progress);
    EXPECT_EQ(dlg->Shown, c.Shown) << c.Elapsed << " ms, progress " << c.Progress;
  }
}

TEST_F(PleaseWaitDlg, ElapsedTimeIsAWrappingDifference) {
  GNow = 0xFFFFF000u;  // 4096 ms before the 32-bit tick wraps
  Ref<TScriptedWaitDlg> dlg(new TScriptedWaitDlg(u"Wrap"));
  GNow = 0x00000400u;  // 5120 ms later
  // 0x400 - 0xFFFFF000 is 0x1400 = 5120 in 32-bit arithmetic. The maximum is still 0 here, so the
  // estimate is negative and counts as huge; the elapsed time decides.
  dlg->SetProgress(1);
  EXPECT_TRUE(dlg->Shown);
}

TEST_F(PleaseWaitDlg, SettersNotifyOnlyOnChange) {
  Ref<TScriptedWaitDlg> dlg(new TScriptedWaitDlg(u"T"));
  // A new dialog starts at 0 of 0 with an empty status, unlike one after Reset, which has a
  // maximum of 100 and a default text.
  dlg->SetProgress(0);
  dlg->SetProgressMax(0);
  dlg->SetProgressStatus(u"");
  EXPECT_EQ(dlg->Changes, 0);
  dlg->SetProgress(5);
  dlg->SetProgress(5);
  dlg->SetProgressMax(10);
  dlg->SetProgressStatus(u"Copying");
  dlg->SetProgressStatus(u"Copying");
  // One change each for the position, the maximum and the status; the repeated calls add none.
  EXPECT_EQ(dlg->Changes, 3);

  dlg->SetAllowCancel(false);
  EXPECT_EQ(dlg->CancelChanges, 0);
  dlg->SetAllowCancel(true);
  dlg->SetAllowCancel(true);
  EXPECT_EQ(dlg->CancelChanges, 1);
  EXPECT_TRUE(dlg->GetAllowCancel());

  // Title, marker and no-delay only store.
  dlg->SetTitle(u"Other");
  dlg->SetProgressMarker(1234);
  dlg->SetNoDelay(true);
  EXPECT_EQ(dlg->Changes, 3);
  EXPECT_EQ(dlg->GetTitle(), u"Other");
  EXPECT_EQ(dlg->GetProgressMarker(), 1234);
}

TEST_F(PleaseWaitDlg, ResetStartsANewWaitAndAShownWindowStaysShown) {
  Ref<TScriptedWaitDlg> dlg(new TScriptedWaitDlg(u"First"));
  GNow += 3000;
  dlg->SetProgress(1);
  ASSERT_TRUE(dlg->Shown);
  dlg->Reset(u"Second");
  EXPECT_TRUE(dlg->Shown);
  EXPECT_EQ(dlg->GetTitle(), u"Second");
  EXPECT_EQ(dlg->GetProgress(), 0);
  EXPECT_EQ(dlg->GetProgressMax(), 100);
  EXPECT_EQ(dlg->GetProgressStatus(), u"Please wait...");

  // On a hidden dialog the reset restarts the clock of the delay rule.
  Ref<TScriptedWaitDlg> hidden(new TScriptedWaitDlg(u"H"));
  GNow += 10000;
  // If the 10000 ms before this call still counted, the dialog would show at the next progress
  // change.
  hidden->Reset(u"H");
  EXPECT_FALSE(hidden->Shown);
  GNow += 1000;
  hidden->SetProgress(1);
  EXPECT_FALSE(hidden->Shown);
  GNow += 1500;
  // 2500 ms have passed since Reset, and 2500 * 98 / 2 = 122500 ms is well above the limit.
  hidden->SetProgress(2);
  EXPECT_TRUE(hidden->Shown);
}

TEST_F(PleaseWaitDlg, ProgressEventStoresWithoutComparingAndReportsTheCancel) {
  Ref<TScriptedWaitDlg> dlg(new TScriptedWaitDlg(u"Pack"));
  TkvPleaseWaitProgressEvent ev = dlg->GetOnProgressEvent();
  EXPECT_FALSE(ev(nullptr, u"file 1", 10, 1));
  EXPECT_FALSE(ev(nullptr, u"file 1", 10, 1));
  // Identical calls still notify, so every call gets a current answer about the cancel.
  EXPECT_EQ(dlg->Changes, 2);
  EXPECT_EQ(dlg->GetProgressStatus(), u"file 1");
  EXPECT_EQ(dlg->GetProgressMax(), 10);
  EXPECT_EQ(dlg->GetProgress(), 1);
  EXPECT_FALSE(dlg->GetCancelled());
  dlg->UserCancels = true;
  EXPECT_TRUE(ev(nullptr, u"file 2", 10, 2));
  EXPECT_TRUE(dlg->GetCancelled());
  // The setters do not touch Cancelled.
  dlg->UserCancels = false;
  dlg->SetProgress(3);
  EXPECT_TRUE(dlg->GetCancelled());
}

TEST_F(PleaseWaitDlg, UpdateEventCountsRows) {
  Ref<TScriptedWaitDlg> dlg(new TScriptedWaitDlg(u"Rows"));
  for (int i = 0; i < 25; ++i) dlg->OnUpdateEvent(nullptr, 18, u"main", u"song", i);
  // The last row id passed is 24, so the position counts calls and does not take over the id.
  EXPECT_EQ(dlg->GetProgress(), 25);
  EXPECT_EQ(dlg->Changes, 25);
}

TEST_F(PleaseWaitDlg, CreateUsesTheRegisteredMethodElseALoggingDialog) {
  Ref<IkvPleaseWaitDlg> logged = TkvPleaseWaitDlg::CreatePleaseWaitDlg(u"Rebuilding search words");
  ASSERT_TRUE(logged);
  EXPECT_EQ(logged->GetTitle(), u"Rebuilding search words");
  logged->Reset(u"Rebuilding search words");
  logged->SetProgressStatus(u"Songs");
  logged->SetProgress(40);  // a position alone adds no entry
  EXPECT_FALSE(logged->GetOnProgressEvent()(nullptr, u"Songs", 100, 41));
  const String log = TroubleshootingLog().GetText();
  EXPECT_NE(log.find(u"Please wait: Rebuilding search words\r\nPlease wait..."), String::npos);
  EXPECT_NE(log.find(u"Please wait: Rebuilding search words\r\nSongs"), String::npos);

  String asked;
  TkvPleaseWaitDlg::RegisterDefaultCreateMethod([&asked](const String& Title) {
    asked = Title;
    return Ref<IkvPleaseWaitDlg>(new TScriptedWaitDlg(Title));
  });
  Ref<IkvPleaseWaitDlg> scripted = TkvPleaseWaitDlg::CreatePleaseWaitDlg(u"Converting");
  EXPECT_EQ(asked, u"Converting");
  EXPECT_NE(dynamic_cast<TScriptedWaitDlg*>(scripted.get()), nullptr);
  EXPECT_EQ(scripted->GetTitle(), u"Converting");
}

}  // namespace
