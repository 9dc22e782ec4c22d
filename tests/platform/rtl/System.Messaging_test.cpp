/*
 * Checks how TMessageManager routes a message: the exact class of the sent object picks the
 * listeners, which run in subscription order. A subscription returns an id, and that id together
 * with the message class is what later removes the listener. Messages passed as a pointer are
 * deleted by the send unless its third argument is false, while those passed by reference stay
 * with the caller. Later tests stress the same rules with changes made during a send, long random
 * sequences and concurrent threads.
 */
#include "System.Messaging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

// A class of its own rather than an alias, so its listeners can be told apart from those of
// TMessage<String>, its base.
class TTextMessage : public TMessage<String> {
 public:
  using TMessage<String>::TMessage;
};
class TOtherMessage : public TMessage<int32_t> {
 public:
  using TMessage<int32_t>::TMessage;
};

// Reports its own destruction through a flag owned by the test, which makes disposal by the
// manager observable. The flag has to outlive the message.
class TTrackedMessage : public TMessage<int32_t> {
 public:
  explicit TTrackedMessage(bool* Deleted) : TMessage<int32_t>(1), FDeleted(Deleted) {}
  ~TTrackedMessage() override { *FDeleted = true; }

 private:
  bool* FDeleted;
};

TEST(MessageManagerTest, DeliversByExactClassInSubscriptionOrder) {
  TMessageManager M;
  std::vector<String> Got;
  TObject Sender;
  int32_t A = M.SubscribeToMessage<TTextMessage>([&](TObject* S, TMessageBase* Msg) {
    EXPECT_EQ(S, &Sender);
    Got.push_back(u"a:" + dynamic_cast<TTextMessage*>(Msg)->Value());
  });
  int32_t B = M.SubscribeToMessage<TTextMessage>([&](TObject*, TMessageBase*) { Got.push_back(u"b"); });
  // TTextMessage derives from this class, yet the listener stays silent when one is sent: lookup
  // does not climb to base classes.
  M.SubscribeToMessage<TMessage<String>>([&](TObject*, TMessageBase*) { Got.push_back(u"base"); });
  M.SubscribeToMessage<TOtherMessage>([&](TObject*, TMessageBase*) { Got.push_back(u"other"); });
  EXPECT_NE(A, B);
  M.SendMessage(&Sender, new TTextMessage(u"hi"));
  EXPECT_EQ(Got, (std::vector<String>{u"a:hi", u"b"}));
  Got.clear();
  M.Unsubscribe<TTextMessage>(A);
  TTextMessage Kept(u"again");
  M.SendMessage(&Sender, Kept);  // by reference: not disposed
  EXPECT_EQ(Got, (std::vector<String>{u"b"}));
  EXPECT_EQ(Kept.Value(), u"again");
}

TEST(MessageManagerTest, UnsubscribingAndSubscribingDuringASend) {
  TMessageManager M;
  std::vector<int> Got;
  // Declared ahead of the lambdas because the first listener captures both by reference. It reads
  // them only during a send, when both ids have been assigned.
  int32_t Second = 0, Self = 0;
  // The first listener removes the second one and itself, and adds a new one.
  Self = M.SubscribeToMessage<TOtherMessage>([&](TObject*, TMessageBase*) {
    Got.push_back(1);
    M.Unsubscribe<TOtherMessage>(Second);
    M.Unsubscribe<TOtherMessage>(Self);
    M.SubscribeToMessage<TOtherMessage>([&](TObject*, TMessageBase*) { Got.push_back(3); });
  });
  Second = M.SubscribeToMessage<TOtherMessage>([&](TObject*, TMessageBase*) { Got.push_back(2); });
  M.SendMessage(nullptr, new TOtherMessage(0));
  // Only 1 arrives: the second listener was removed before its turn, and the one added during the
  // send has to wait for the next send, which yields 3.
  EXPECT_EQ(Got, (std::vector<int>{1}));
  M.SendMessage(nullptr, new TOtherMessage(0));
  EXPECT_EQ(Got, (std::vector<int>{1, 3}));
  M.Unsubscribe<TOtherMessage>(12345);  // unknown ids are ignored
}

TEST(MessageManagerTest, DisposesTheMessageAlsoWhenAListenerRaises) {
  TMessageManager M;
  bool Deleted = false;
  M.SendMessage(nullptr, new TTrackedMessage(&Deleted));  // no listener at all
  EXPECT_TRUE(Deleted);
  M.SubscribeToMessage<TTrackedMessage>([](TObject*, TMessageBase*) { throw EAbort(u"no"); });
  Deleted = false;
  EXPECT_THROW(M.SendMessage(nullptr, new TTrackedMessage(&Deleted)), EAbort);
  EXPECT_TRUE(Deleted);
  Deleted = false;
  TTrackedMessage* Kept = new TTrackedMessage(&Deleted);
  // With false the caller keeps ownership even when a listener throws, hence the explicit delete
  // below.
  EXPECT_THROW(M.SendMessage(nullptr, Kept, false), EAbort);
  EXPECT_FALSE(Deleted);
  delete Kept;
  EXPECT_EQ(&TMessageManager::DefaultManager(), &TMessageManager::DefaultManager());
}

// Random subscriptions and removals (enough to sweep the removed entries out many times),
// checked against a plain list of the live ids after every step.
TEST(MessageManagerTest, DeliveryFollowsAReferenceListThroughManyRemovals) {
  TMessageManager M;
  std::vector<int32_t> Live;
  std::vector<int32_t> Got;
  // The fixed seed makes the sequence repeatable, so a failing step number can be reproduced.
  std::mt19937 Rng(20261227);
  for (int Step = 0; Step < 4000; ++Step) {
    // Roughly two steps in three subscribe, so the list grows over the run while removals hit
    // random positions in it.
    if (Live.empty() || Rng() % 3 != 0) {
      // The id is known only after subscribing, so the listener reads it through a shared slot
      // that is filled before any send.
      auto Slot = std::make_shared<int32_t>(0);
      const int32_t Id =
          M.SubscribeToMessage<TOtherMessage>([&Got, Slot](TObject*, TMessageBase*) { Got.push_back(*Slot); });
      *Slot = Id;
      M.Unsubscribe<TOtherMessage>(-1);  // an unknown id changes nothing
      Live.push_back(Id);
    } else {
      const size_t I = Rng() % Live.size();
      M.Unsubscribe<TOtherMessage>(Live[I]);
      M.Unsubscribe<TOtherMessage>(Live[I]);  // twice: the second does nothing
      // erase keeps the remaining ids in subscription order, so comparing Got with Live checks the
      // order of delivery as well as the set of listeners.
      Live.erase(Live.begin() + std::ptrdiff_t(I));
    }
    if (Step % 97 == 0 || Live.size() < 3) {
      Got.clear();
      M.SendMessage(nullptr, new TOtherMessage(0));
      ASSERT_EQ(Got, Live) << "step " << Step;
    }
  }
}

// Three classes, each sent to before anyone listens, then emptied completely and
// subscribed to again, rounds over: a send reaches its own class's current listeners only.
TEST(MessageManagerTest, ClassesEmptiedAndSubscribedAgainKeepApart) {
  TMessageManager M;
  std::vector<String> Got;
  // Clears Got before sending and returns a copy, so a result holds the deliveries of that one
  // send.
  auto Send = [&](TMessageBase* Msg) {
    Got.clear();
    M.SendMessage(nullptr, Msg);
    return Got;
  };
  EXPECT_TRUE(Send(new TTextMessage(u"x")).empty());
  EXPECT_TRUE(Send(new TOtherMessage(1)).empty());
  for (int Round = 0; Round < 3; ++Round) {
    // Tags listeners with their round: in round 1 a text send must give "t1" three times, and a
    // listener left over from round 0 would show up as "t0".
    const String R = String(1, char16_t(u'0' + Round));
    std::vector<int32_t> Text, Other, Base;
    for (int I = 0; I < 3; ++I) {
      Text.push_back(M.SubscribeToMessage<TTextMessage>([&, R](TObject*, TMessageBase*) { Got.push_back(u"t" + R); }));
      Other.push_back(
          M.SubscribeToMessage<TOtherMessage>([&, R](TObject*, TMessageBase*) { Got.push_back(u"o" + R); }));
    }
    Base.push_back(
        M.SubscribeToMessage<TMessage<String>>([&, R](TObject*, TMessageBase*) { Got.push_back(u"b" + R); }));
    EXPECT_EQ(Send(new TTextMessage(u"x")), (std::vector<String>(3, u"t" + R)));
    EXPECT_EQ(Send(new TOtherMessage(1)), (std::vector<String>(3, u"o" + R)));
    EXPECT_EQ(Send(new TMessage<String>(u"x")), (std::vector<String>{u"b" + R}));
    for (int32_t Id : Text) M.Unsubscribe<TTextMessage>(Id);
    EXPECT_TRUE(Send(new TTextMessage(u"x")).empty());
    EXPECT_EQ(Send(new TOtherMessage(1)), (std::vector<String>(3, u"o" + R)));
    for (int32_t Id : Other) M.Unsubscribe<TOtherMessage>(Id);
    for (int32_t Id : Other) M.Unsubscribe<TTextMessage>(Id);  // another class's ids change nothing
    M.Unsubscribe<TMessage<String>>(Base[0]);
    EXPECT_TRUE(Send(new TOtherMessage(1)).empty());
    EXPECT_TRUE(Send(new TMessage<String>(u"x")).empty());
  }
}

TEST(MessageManagerTest, UnsubscribingReleasesWhatTheListenerHolds) {
  TMessageManager M;
  auto Held = std::make_shared<int>(7);
  std::vector<int32_t> Ids;
  for (int I = 0; I < 40; ++I) Ids.push_back(M.SubscribeToMessage<TOtherMessage>([Held](TObject*, TMessageBase*) {}));
  // 40 listeners hold one copy each, plus the local Held: 41. Removing ten must drop the count to
  // 31 right away, without waiting for a later send or the manager's destruction.
  EXPECT_EQ(Held.use_count(), 41);
  for (int I = 0; I < 10; ++I) M.Unsubscribe<TOtherMessage>(Ids[size_t(I)]);
  EXPECT_EQ(Held.use_count(), 31);
  for (int I = 10; I < 40; ++I) M.Unsubscribe<TOtherMessage>(Ids[size_t(I)]);
  EXPECT_EQ(Held.use_count(), 1);
}

// Senders on four threads while four others subscribe and unsubscribe listeners that hold
// memory of their own (a listener freed while a send still calls it is a use after free
// under the sanitizers); every send reaches the listener subscribed throughout.
TEST(MessageManagerTest, SendsAndSubscriptionsFromManyThreads) {
  TMessageManager M;
  // Atomic because the four senders can run this listener at the same time.
  std::atomic<int64_t> Steady{0};
  const int32_t SteadyId = M.SubscribeToMessage<TOtherMessage>([&](TObject*, TMessageBase*) { ++Steady; });
  std::atomic<bool> Stop{false};
  std::atomic<int64_t> Sends{0};
  std::vector<std::thread> Threads;
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      while (!Stop.load()) {
        M.SendMessage(nullptr, new TOtherMessage(1));
        ++Sends;
      }
    });
  std::atomic<int64_t> Calls{0};
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 200; ++I) {
        auto Held = std::make_shared<int>(I);
        const int32_t Id =
            M.SubscribeToMessage<TOtherMessage>([Held, &Calls](TObject*, TMessageBase*) { Calls += *Held >= 0; });
        std::this_thread::yield();
        M.Unsubscribe<TOtherMessage>(Id);
      }
    });
  // Threads 4 to 7 subscribe and finish by themselves; 0 to 3 send until Stop is set. Joining the
  // senders before setting Stop would hang.
  for (size_t T = 4; T < Threads.size(); ++T) Threads[T].join();
  Stop = true;
  for (size_t T = 0; T < 4; ++T) Threads[T].join();
  // Removed only after the senders have ended, since an earlier removal would let sends miss it
  // and break the equality below.
  M.Unsubscribe<TOtherMessage>(SteadyId);
  EXPECT_EQ(Steady.load(), Sends.load());
}

}  // namespace
