// A resource data's owner link read by many paint threads (its controller, its context) while
// another thread detaches the data from its list, as dropping its last painter does. Each
// reader sees the list's controller until the detach and nothing after it; the thread
// sanitizer runs this.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "TestShowController.h"
#include "TestWait.h"

namespace {

TEST(ResourceDataThreads, TheOwnerLinkIsReadByManyThreadsWhileTheDataIsDetached) {
  lmrtest::TTestShowController Controller;
  Ref<TkvShowResourceDataList> List{new TkvShowResourceDataList(&Controller)};
  constexpr int Readers = 8, Rounds = 200;
  for (int Round = 0; Round < Rounds; ++Round) {
    auto D = std::make_unique<TkvShowResourceData>(List);
    List->Add(D.get());
    std::atomic<int> Reading{0};
    std::atomic<bool> Detached{false}, Done{false}, Wrong{false};
    std::vector<std::thread> Threads;
    for (int R = 0; R < Readers; ++R)
      Threads.emplace_back([&] {
        bool Counted = false, Gone = false;
        while (!Done.load()) {
          const bool After = Detached.load();
          TkvShowControllerBase* SC = D->ShowController();
          const Ref<IkvContext> Context = D->Context();
          (void)Context;
          // Once it answered nothing, it never answers the controller again.
          if (SC == nullptr) Gone = true;
          if ((SC != nullptr && (Gone || After)) || (SC != nullptr && SC != &Controller)) Wrong = true;
          if (!Counted) {
            Counted = true;
            Reading.fetch_add(1);
          }
        }
      });
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Reading.load() == Readers; }));
    D->DetachFromOwner();
    Detached = true;
    Done = true;
    for (std::thread& T : Threads) T.join();
    EXPECT_FALSE(Wrong.load()) << "round " << Round;
    EXPECT_EQ(D->ShowController(), nullptr);
    EXPECT_EQ(List->Count(), 0) << "the detach took the data out of the list";
  }
  List->ClearShowController();
}

}  // namespace
