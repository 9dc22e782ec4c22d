#include "OtlComm.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class TCounted : public TInterfacedObject {
 public:
  explicit TCounted(std::atomic<int>* Alive) : FAlive(Alive) { ++*FAlive; }
  ~TCounted() override { --*FAlive; }

 private:
  std::atomic<int>* FAlive;
};

TEST(OmniMessageQueueTest, HoldsExactlyItsCapacityInOrder) {
  for (int32_t Capacity : {1, 2, 250, 10000}) {
    SCOPED_TRACE(Capacity);
    TOmniMessageQueue Q(Capacity);
    EXPECT_TRUE(Q.IsEmpty());
    for (int32_t i = 0; i < Capacity; ++i) ASSERT_TRUE(Q.Enqueue(TOmniMessage(1, i)));
    EXPECT_TRUE(Q.IsFull());
    EXPECT_EQ(Q.Count(), Capacity);
    EXPECT_FALSE(Q.Enqueue(TOmniMessage(1, -1)));
    // Round after round: one out makes room for exactly one in, and the order holds.
    for (int32_t i = 0; i < 3 * Capacity; ++i) {
      TOmniMessage M;
      ASSERT_TRUE(Q.TryDequeue(M));
      ASSERT_EQ(M.MsgData.AsInteger(), i);
      ASSERT_TRUE(Q.Enqueue(TOmniMessage(1, i + Capacity)));
      ASSERT_FALSE(Q.Enqueue(TOmniMessage(1, -1)));
    }
    TOmniMessage M(7, u"untouched");
    for (int32_t i = 0; i < Capacity; ++i) ASSERT_TRUE(Q.TryDequeue(M));
    M = TOmniMessage(7, u"untouched");
    EXPECT_FALSE(Q.TryDequeue(M));
    EXPECT_EQ(M.MsgID, 7);
    EXPECT_EQ(M.MsgData.AsString(), u"untouched");
    EXPECT_TRUE(Q.IsEmpty());
  }
}

TEST(OmniMessageQueueTest, ARefusedEntryStaysWithTheCallerAndQueuedEntriesAreReleasedWithTheQueue) {
  std::atomic<int> Alive{0};
  {
    TOmniMessageQueue Q(2);
    ASSERT_TRUE(Q.Enqueue(TOmniMessage(0, Ref<IInterface>(new TCounted(&Alive)))));
    ASSERT_TRUE(Q.Enqueue(TOmniMessage(0, Ref<IInterface>(new TCounted(&Alive)))));
    TOmniMessage Refused(0, Ref<IInterface>(new TCounted(&Alive)));
    EXPECT_FALSE(Q.Enqueue(std::move(Refused)));
    EXPECT_TRUE(Refused.MsgData.IsInterface());  // not moved from: the sender can retry
    EXPECT_EQ(Alive.load(), 3);
    Refused = TOmniMessage();
    EXPECT_EQ(Alive.load(), 2);
  }
  EXPECT_EQ(Alive.load(), 0);
  TOmniMessageQueue Q(4);
  Q.Enqueue(TOmniMessage(0, Ref<IInterface>(new TCounted(&Alive))));
  Q.Empty();
  EXPECT_EQ(Alive.load(), 0);
  EXPECT_TRUE(Q.IsEmpty());
}

// Several producers against a small queue, with one and with several consumers: every entry
// arrives exactly once and each producer's entries arrive in the order it queued them.
TEST(OmniMessageQueueTest, ManyProducersLoseNothing) {
  constexpr int kProducers = 4, kPerProducer = 20000;
  for (int Consumers : {1, 3}) {
    SCOPED_TRACE(Consumers);
    TOmniMessageQueue Q(64);
    std::vector<std::thread> Threads;
    for (int p = 0; p < kProducers; ++p)
      Threads.emplace_back([&Q, p] {
        for (int i = 0; i < kPerProducer; ++i) {
          TOmniMessage M(static_cast<uint16_t>(p), i);
          while (!Q.Enqueue(M)) std::this_thread::yield();
        }
      });
    std::vector<std::vector<int>> Seen(Consumers * kProducers);
    std::atomic<int> Taken{0};
    std::vector<std::thread> Readers;
    for (int c = 0; c < Consumers; ++c)
      Readers.emplace_back([&, c] {
        TOmniMessage M;
        while (Taken.load() < kProducers * kPerProducer) {
          if (Q.TryDequeue(M)) {
            Seen[c * kProducers + M.MsgID].push_back(M.MsgData.AsInteger());
            ++Taken;
          } else {
            std::this_thread::yield();
          }
        }
      });
    for (auto& T : Threads) T.join();
    for (auto& T : Readers) T.join();
    EXPECT_TRUE(Q.IsEmpty());
    for (int p = 0; p < kProducers; ++p) {
      std::vector<char> Got(kPerProducer, 0);
      for (int c = 0; c < Consumers; ++c) {
        const auto& S = Seen[c * kProducers + p];
        for (size_t k = 1; k < S.size(); ++k) ASSERT_LT(S[k - 1], S[k]) << "producer " << p;
        for (int v : S) {
          ASSERT_EQ(Got[v], 0) << "twice: " << v;
          Got[v] = 1;
        }
      }
      for (int v = 0; v < kPerProducer; ++v) ASSERT_EQ(Got[v], 1) << "lost: " << v;
    }
  }
}

TEST(OmniMessageQueueTest, TheEventObserverSignalsEachEntry) {
  TOmniMessageQueue Plain(4);
  EXPECT_EQ(Plain.NewMessageEvent(), -1);
  TOmniMessageQueue Q(4, true);
  ASSERT_GE(Q.NewMessageEvent(), 0);
  pollfd P{Q.NewMessageEvent(), POLLIN, 0};
  EXPECT_EQ(poll(&P, 1, 0), 0);
  std::thread([&] { Q.Enqueue(TOmniMessage(3)); }).join();
  EXPECT_EQ(poll(&P, 1, 0), 1);
}

}  // namespace
