#include "KV.FolderWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "KV.FolderWatch.Linux.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

using lmrtest::PumpUntil;

using namespace std::chrono_literals;

// A client with a callback that counts its calls (and checks where they run).
struct TClient {
  int Calls = 0;
  bool OffMain = false;
  bool Throws = false;
  void Changed() {
    ++Calls;
    OffMain = OffMain || !IsMainThread();
    if (Throws) throw Exception(u"callback failed");
  }
  TkvFolderWatchNotify Notify() { return FolderWatchMethod<TClient, &TClient::Changed>(this); }
};

class KvSyncFolderWatchGlobal : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IsMainThread());
    TkvFolderWatchLinux::SetForcePolling(GetParam());
    TkvFolderWatchLinux::SetPollInterval(100);
    Dir = lmrtest::MakeTempDir("fwg");
    Watch = std::make_unique<TkvFolderWatch>();
    TkvFolderWatch::SetCallBackErrorReport([this](const String& Text) { Errors.push_back(Text); });
  }
  void TearDown() override {
    Watch.reset();
    TkvFolderWatch::SetCallBackErrorReport(nullptr);
    TkvFolderWatchLinux::SetForcePolling(false);
    TkvFolderWatchLinux::SetPollInterval(1000);
  }
  uint64_t Acquire(const std::string& Pattern, TClient& C) {
    return Watch->AquireFileItem(UTF8ToUTF16(Dir), UTF8ToUTF16(Pattern), 0, {fwFileName, fwLastWrite, fwCreate}, false,
                                 C.Notify());
  }
  // Waits until the pass that saw a change made before this call has run its report: with
  // inotify the change's own two scans (the signalled one, then the rebuild after the report);
  // polling scans without pause, so four scans make sure.
  void AwaitPass() {
    TkvThreadFolderWatch& T = Watch->ThreadFolderWatch();
    const uint32_t Start = T.ScanCount();
    const uint32_t Needed = GetParam() ? 4 : 2;
    ASSERT_TRUE(PumpUntil([&] { return T.ScanCount() - Start >= Needed; }));
    CheckSynchronize(0);
  }

  std::string Dir;
  std::unique_ptr<TkvFolderWatch> Watch;
  std::vector<String> Errors;
};

INSTANTIATE_TEST_SUITE_P(Modes, KvSyncFolderWatchGlobal, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& P) { return P.param ? "Polling" : "Inotify"; });

// Callbacks run on the main thread, each distinct one once per pass however many of its
// handles changed; a callback that throws is reported and the others still run; a closed
// handle is no longer called while another handle on the same pattern still is.
TEST_P(KvSyncFolderWatchGlobal, CallbacksOncePerPass) {
  TClient Shared, Failing, Other;
  Failing.Throws = true;
  const uint64_t H1 = Acquire("*.txt", Shared);
  const uint64_t H2 = Acquire("*.txt", Shared);  // the same method on the same object
  EXPECT_NE(H1, H2);
  Acquire("*.txt", Failing);
  const uint64_t H4 = Acquire("*.txt", Other);
  Watch->CloseHandle(999);  // not open: nothing happens
  ASSERT_TRUE(PumpUntil([&] { return Watch->ThreadFolderWatch().ScanCount() > 0; }));

  lmrtest::WriteFileBytes(Dir + "/a.txt", "1");
  ASSERT_TRUE(PumpUntil([&] { return Other.Calls == 1; }));
  EXPECT_EQ(Shared.Calls, 1);
  EXPECT_EQ(Failing.Calls, 1);
  EXPECT_FALSE(Shared.OffMain || Other.OffMain);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], u"callback failed");

  Watch->CloseHandle(H4);
  lmrtest::WriteFileBytes(Dir + "/b.txt", "1");
  // Other would be called in the same delivery, right after Shared.
  ASSERT_TRUE(PumpUntil([&] { return Shared.Calls == 2; }));
  EXPECT_EQ(Other.Calls, 1);
}

// Nothing is reported while paused; after Resume reporting starts again. Whether a
// change written during the pause is reported after it depends on whether the watch
// thread rescanned before or after Resume (its settle delay), so that is not asserted.
TEST_P(KvSyncFolderWatchGlobal, PauseAndResume) {
  TClient C, Probe;
  Acquire("*.txt", C);
  Acquire("*.probe", Probe);
  ASSERT_TRUE(PumpUntil([&] { return Watch->ThreadFolderWatch().ScanCount() > 0; }));
  Watch->Pause();
  lmrtest::WriteFileBytes(Dir + "/a.txt", "1");
  AwaitPass();
  EXPECT_EQ(C.Calls, 0);
  Watch->Resume();
  lmrtest::WriteFileBytes(Dir + "/x.probe", "1");
  ASSERT_TRUE(PumpUntil([&] { return Probe.Calls == 1; }));
  const int before = C.Calls;
  EXPECT_LE(before, 1);
  lmrtest::WriteFileBytes(Dir + "/b.txt", "1");
  EXPECT_TRUE(PumpUntil([&] { return C.Calls == before + 1; }));
}

TEST(KvSyncFolderWatchGlobalInstance, MadeOnceAndFreed) {
  TkvFolderWatch& A = TkvFolderWatch::GetGlobalFolderWatch();
  EXPECT_EQ(&A, &TkvFolderWatch::GetGlobalFolderWatch());
  EXPECT_EQ(A.ThreadFolderWatch().Name(), u"GlobalFolderWatch");
  EXPECT_EQ(A.ThreadFolderWatch().Priority(), tpIdle);
  TkvFolderWatch::FreeGlobalFolderWatch();
}

}  // namespace
