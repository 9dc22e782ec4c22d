// The welcome page's refresh ending on its thread while the getting-started window closes and
// the refresh is restarted or stopped: the report reaches the main thread only for a refresh
// that is still the running one, never after it was stopped, and nothing touches a freed
// window or update.
#include "LM.Onboarding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "../MainWindowFixture.h"
#include "../OnboardingFixture.h"
#include "LM.FileMgr.h"
#include "LMform.Onboarding.FMX.h"
#include "System.IOUtils.h"
#include "System.Thread.h"

namespace {

using lmrtest::RunUntil;
using OnboardingThreads = lmrtest::MainWindowFixture;

TEST_F(OnboardingThreads, RefreshEndsWhileTheWindowCloses) {
  ASSERT_NE(Make(), nullptr);
  // The window's own start-up refresh first.
  RunUntil(
      [] {
        CheckSynchronize(0);
        return false;
      },
      300);
  auto Owned = std::make_unique<lmrtest::TOnboardingCloudFront>();
  lmrtest::TOnboardingCloudFront* Front = Owned.get();
  RegisterCloudFront(std::move(Owned));
  TkvOnboardingFormController::LoadSettings(UTF8ToUTF16(lmrtest::MakeTempDir("onboarding") + "/Onboarding.ini"),
                                            u"8.2.0.14");
  const String Local = IncludeTrailingPathDelimiter(GetFileMgr()->WebPath()) + u"welcome.html";
  ForceDirectories(ExtractFilePath(Local));
  // The fetch takes 0 to 3 ms and gives up when stopped.
  std::atomic<uint32_t> Seed{1};
  Front->Fetch = [&](const String&, const Ref<IkvEventObj>& Abort) {
    std::mt19937 R(Seed.fetch_add(1));
    const auto Until = std::chrono::steady_clock::now() + std::chrono::microseconds(R() % 3000);
    while (std::chrono::steady_clock::now() < Until)
      if (Abort->IsSet()) return false;
    return false;
  };
  std::mt19937 Random(16107);
  int32_t Reports = 0;
  int32_t Started = 0;
  for (int32_t Round = 0; Round < 150; ++Round) {
    TkvOnboardingFormController::Init([&] { ++Reports; });
    ++Started;
    ASSERT_TRUE(TkvOnboardingFormController::ShowOnboarding(Form, Round % 2 == 0));
    // Let the thread run a little, or not at all.
    const int32_t Steps = int32_t(Random() % 4);
    for (int32_t S = 0; S < Steps; ++S) {
      std::this_thread::sleep_for(std::chrono::microseconds(Random() % 1500));
      CheckSynchronize(0);
    }
    if (TkvOnboardingFormController* C = TkvOnboardingFormController::OpenController()) {
      ASSERT_NE(C->Form(), nullptr);
      switch (Random() % 3) {
        case 0: C->Form()->Close(); break;
        case 1: Front->Browser->OnCloseRequest(); break;
        default: break;  // left open: the next round brings it forward
      }
    }
    if (Random() % 3 == 0) TkvOnboardingFormController::ThreadAbort();
    CheckSynchronize(0);
  }
  // The last refresh ends and reports (unless it was stopped).
  RunUntil(
      [] {
        CheckSynchronize(0);
        return false;
      },
      100);
  EXPECT_LE(Reports, Started);
  EXPECT_GT(Front->Updates.load(), 0);
  TkvOnboardingFormController::ThreadAbort();
  const int32_t After = Reports;
  RunUntil(
      [] {
        CheckSynchronize(0);
        return false;
      },
      50);
  EXPECT_EQ(Reports, After) << "no report after the refresh was stopped";
  if (TkvOnboardingFormController* C = TkvOnboardingFormController::OpenController()) C->Form()->Close();
  RunUntil([] { return false; }, 50);
  EXPECT_FALSE(TkvOnboardingFormController::IsOpen());
}

}  // namespace
