// The main window closing while other processes' requests arrive on its pipe: helper
// messages and hand-overs posted from the pipe server's threads reach the window while it
// exists and are dropped once it has let go of its handle, never delivered to a freed one.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../MainWindowFixture.h"
#include "KV.Globals.h"
#include "LM.HelperConnection.h"
#include "OS.Pipe.h"

namespace {

using lmrtest::RunUntil;
using MainWindowThreads = lmrtest::MainWindowFixture;

TEST_F(MainWindowThreads, PipeRequestsPostedWhileClosing) {
  Make();
  Shown(Form);
  ASSERT_TRUE(RunUntil([&] { return Form->InitialShownMain(); }));
  constexpr int Clients = 6;
  std::atomic<int> Failed{0}, Sent{0};
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Threads;
  for (int T = 0; T < Clients; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; !Stop; ++I) {
        TOSPipeRecord Q, A;
        if (I % 2) {
          // A finished update download, as the helper reports it.
          Q.SetInteger(u"RequestType", 2);
          Q.SetInteger(u"MessageID", 4);
          Q.SetInteger(u"MessageValue", 0);
        } else {
          Q.SetInteger(u"RequestType", 3);
          Q.SetString(u"CommandLineFile", u"/nowhere/f" + IntToStr(T * 1000 + I) + u".lms");
        }
        if (!OSPipeSend(u"LMR_PIPE_8", Q, A) || A.Integer(u"Result") != 1) ++Failed;
        ++Sent;
      }
    });
  // Some requests reach the window; then it closes and goes while more arrive. (The waits are
  // bounds for a loaded machine under the thread sanitizer, where a round trip can take seconds.)
  EXPECT_TRUE(RunUntil([&] { return Sent >= 20; }, 60000));
  Form->Close();
  Free();
  const int AtClose = Sent;
  EXPECT_TRUE(RunUntil([&] { return Sent >= AtClose + 20; }, 60000));
  Stop = true;
  for (std::thread& T : Threads) T.join();
  // What was queued for the window before it went is not run any more.
  CheckSynchronize();
  QCoreApplication::processEvents();
  EXPECT_EQ(Failed, 0);
  EXPECT_EQ(GetHelperConnection().TargetHandle(), nullptr);
  SetPendingOpenFile(u"");
}

}  // namespace
