// A feed's wanted input properties changed on one thread while another uses the resource:
// the set's change event reaches the resource outside the set's lock, so neither the
// resource lock nor the set's lock is held against the other and both threads finish.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "LM.SlideElementFeed.h"
#include "TestWait.h"

// The resource is held (as a prepare thread holds it) while another thread changes its video
// width: the value is in the set at once and the set stays free, the resource learns of it
// once it is let go.
TEST(FeedResourceThreads, AChangeWhileTheResourceIsHeldLandsWhenItIsLetGo) {
  TkvFeedResource R;
  R.SetUID(u"F");
  R.SetPrepared(true);
  const uint32_t Before = R.ResourceHash();
  R.Lock();
  std::atomic<pid_t> Tid{0};
  std::atomic<bool> Done{false};
  std::thread Changer([&] {
    Tid = gettid();
    R.VideoProps()->SetWidth(1280);
    Done = true;
  });
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Tid.load() != 0; }));
  ASSERT_TRUE(lmrtest::WaitUntilBlocked(Tid.load(), [&] { return Done.load(); }))
      << "the change event waits for the resource";
  EXPECT_EQ(R.VideoProps()->Width(), 1280);
  ASSERT_TRUE(R.VideoProps()->TryLock()) << "the event is raised outside the set's lock";
  R.VideoProps()->UnLock();
  EXPECT_TRUE(R.Prepared());
  EXPECT_EQ(R.ResourceHash(), Before) << "not stale until the event arrives";
  R.UnLock();
  Changer.join();
  EXPECT_FALSE(R.Prepared());
  TkvFeedResource Fresh;
  Fresh.SetUID(u"F");
  Fresh.VideoProps()->SetWidth(1280);
  EXPECT_EQ(R.ResourceHash(), Fresh.ResourceHash());
  EXPECT_NE(R.ResourceHash(), Before);
}

// The other order: a batch holds the set while the resource works out its hash (resource
// lock, then the set's); the batch's event, raised after the set is let go, waits for the
// resource and then stales the hash.
TEST(FeedResourceThreads, ABatchOpenWhileTheHashIsWorkedOutFinishesOnBothThreads) {
  TkvFeedResource R;
  R.SetUID(u"G");
  R.SetPrepared(true);
  const pid_t MainTid = gettid();
  std::atomic<bool> Opened{false};
  std::atomic<bool> Hashed{false};
  std::thread Batch([&] {
    R.VideoProps()->BeginUpdate();
    R.VideoProps()->SetWidth(720);
    R.VideoProps()->SetHeight(576);
    Opened = true;
    EXPECT_TRUE(lmrtest::WaitUntilBlocked(MainTid, [&] { return Hashed.load(); }));
    R.VideoProps()->EndUpdate();
  });
  // Spun rather than slept on: the batch takes this thread's first sleep for the wait on the
  // set's lock.
  while (!Opened.load()) std::this_thread::yield();
  (void)R.ResourceHash();
  Hashed = true;
  Batch.join();
  EXPECT_FALSE(R.Prepared()) << "the batch's one event arrived";
  TkvFeedResource Fresh;
  Fresh.SetUID(u"G");
  Fresh.VideoProps()->SetWidth(720);
  Fresh.VideoProps()->SetHeight(576);
  EXPECT_EQ(R.ResourceHash(), Fresh.ResourceHash());
}
