#include "KV.MsgHandler.h"

#include "KV.EventObj.h"
#include "TestWait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using lmrtest::PumpUntil;
using lmrtest::WaitUntilBlocked;

using namespace std::chrono_literals;

class KvSyncMsgHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(IsMainThread());
    Drain();
    FOldLog = TkvMsgHandler::SetExceptionLog([this](const String& Text) {
      std::lock_guard<std::mutex> L(FLogLock);
      FLog.push_back(Text);
    });
  }
  void TearDown() override {
    Drain();
    TkvMsgHandler::SetExceptionLog(FOldLog);
  }
  static void Drain() {
    while (CheckSynchronize(0) || TkvMsgHandler::QueuedCount() > 0) {
    }
  }
  std::vector<String> Log() {
    std::lock_guard<std::mutex> L(FLogLock);
    return FLog;
  }

  std::mutex FLogLock;
  std::vector<String> FLog;
  TkvMsgHandlerLogProc FOldLog;
};

struct TReceived {
  int64_t Msg, wParam, lParam;
  TThreadID Thread;
};

TEST_F(KvSyncMsgHandler, TheFourDeliveryModes) {
  std::vector<TReceived> Got;  // written on the thread that delivers; read after a join or pump
  Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) {
    Got.push_back({M->Msg(), M->wParam(), M->lParam(), GetCurrentThreadId()});
  });
  const TThreadID Main = GetCurrentThreadId();

  // Queue on the main thread: delivered before Queue returns.
  TkvMsgHandler::Queue(H, 1, 10, -10);
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_EQ(Got[0].Msg, 1);
  EXPECT_EQ(Got[0].wParam, 10);
  EXPECT_EQ(Got[0].lParam, -10);

  // PostMessage on the main thread: only after control went back to the loop.
  H->PostMessage(2, INT64_MAX, INT64_MIN);
  EXPECT_EQ(Got.size(), 1u);
  EXPECT_TRUE(CheckSynchronize(0));
  ASSERT_EQ(Got.size(), 2u);
  EXPECT_EQ(Got[1].wParam, INT64_MAX);
  EXPECT_EQ(Got[1].lParam, INT64_MIN);

  // SendMessage from a worker: returns after the event ran on the main thread.
  std::atomic<bool> Sent{false};
  size_t SeenBySender = 0;
  std::thread W([&] {
    H->SendMessage(3, 0, 0);
    SeenBySender = Got.size();  // ordered by the call queue's hand-over
    Sent = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return Sent.load(); }));
  W.join();
  EXPECT_EQ(SeenBySender, 3u);

  // Queue from a worker returns at once; the main thread delivers later.
  std::thread Q([&] { H->Queue(4, 0, 0); });
  Q.join();
  EXPECT_EQ(Got.size(), 3u);
  ASSERT_TRUE(PumpUntil([&] { return Got.size() == 4; }));

  // Direct: at once on the calling thread.
  TThreadID Worker = 0;
  std::thread D([&] {
    Worker = GetCurrentThreadId();
    TkvMsgHandler::Direct(H, 5, 0, 0);
  });
  D.join();
  ASSERT_EQ(Got.size(), 5u);

  std::vector<int64_t> Order;
  for (const auto& R : Got) Order.push_back(R.Msg);
  EXPECT_EQ(Order, (std::vector<int64_t>{1, 2, 3, 4, 5}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Got[i].Thread, Main) << i;
  EXPECT_EQ(Got[4].Thread, Worker);
  TkvMsgHandler::RemoveHandle(H);
  EXPECT_FALSE(H);
}

TEST_F(KvSyncMsgHandler, ValueAndMethodFormsAndHandleKinds) {
  std::vector<String> Texts;
  int Events = 0;
  Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) {
    ++Events;
    EXPECT_EQ(M->wParam(), 0);
    EXPECT_EQ(M->lParam(), 0);
    EXPECT_EQ(M->Handle(), H);
    Texts.push_back(String(u"#") + UTF8ToUTF16(std::to_string(M->Msg())) + u" " + M->OmniValue().AsString());
  });
  H->Queue(uint16_t(65535), TOmniValue(String(u"Psalm 23")));
  H->Direct(uint16_t(7), TOmniValue(42));
  EXPECT_EQ(Texts, (std::vector<String>{u"#65535 Psalm 23", u"#7 42"}));

  // A method message to a message handle calls the method, not the event.
  int Methods = 0;
  H->Queue([&] { ++Methods; });
  EXPECT_EQ(Methods, 1);
  EXPECT_EQ(Events, 2);

  // A method handle serves methods and drops the other forms.
  Ref<IkvMsgHandle> MH = TkvMsgHandler::CreateMethodHandle();
  MH->Queue(1, 2, 3);
  MH->Queue(uint16_t(1), TOmniValue(1));
  MH->SendMessage([&] { ++Methods; });
  MH->PostMessage([&] { ++Methods; });
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(Methods, 3);

  // A null handle does nothing, in every mode.
  Ref<IkvMsgHandle> Null;
  TkvMsgHandler::Queue(Null, 1, 2, 3);
  TkvMsgHandler::PostMessage(Null, uint16_t(1), TOmniValue(1));
  TkvMsgHandler::SendMessage(Null, [&] { ++Methods; });
  TkvMsgHandler::Direct(Null, [&] { ++Methods; });
  TkvMsgHandler::RemoveHandle(Null);
  EXPECT_EQ(TkvMsgHandler::QueuedCount(), 0);
  EXPECT_EQ(Methods, 3);
  TkvMsgHandler::RemoveHandle(H);
  TkvMsgHandler::RemoveHandle(MH);
}

TEST_F(KvSyncMsgHandler, KeptMessagesKeepTheirValuesAndTheOrderHoldsAcrossHandles) {
  std::vector<std::pair<char, int64_t>> Order;
  std::vector<Ref<IkvMsgHandleMsg>> Kept;
  Ref<IkvMsgHandle> A, B;
  A = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) {
    Order.emplace_back('A', M->Msg());
    if (M->Msg() % 2 == 0) Kept.push_back(M);  // a receiver may keep its message
  });
  B = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) {
    Order.emplace_back('B', M->Msg());
    M->SetHandle(A);  // ... or give it another handle
  });
  std::thread W([&] {
    for (int i = 0; i < 6; ++i) A->PostMessage(i, i * 10, -i);
    B->PostMessage(100, 0, 0);
    A->PostMessage(6, 60, -6);
    B->PostMessage(101, 0, 0);
    B->PostMessage(102, 0, 0);
  });
  W.join();
  ASSERT_TRUE(PumpUntil([&] { return Order.size() == 10; }));
  std::vector<std::pair<char, int64_t>> Want{{'A', 0}, {'A', 1},   {'A', 2}, {'A', 3},   {'A', 4},
                                             {'A', 5}, {'B', 100}, {'A', 6}, {'B', 101}, {'B', 102}};
  EXPECT_EQ(Order, Want);
  ASSERT_EQ(Kept.size(), 4u);
  for (size_t k = 0; k < Kept.size(); ++k) {
    int64_t i = int64_t(k) * 2;
    EXPECT_EQ(Kept[k]->Msg(), i);
    EXPECT_EQ(Kept[k]->wParam(), i * 10);
    EXPECT_EQ(Kept[k]->lParam(), -i);
    EXPECT_EQ(Kept[k]->Handle(), A);
  }
  Kept.clear();
  TkvMsgHandler::RemoveHandle(A);
  TkvMsgHandler::RemoveHandle(B);
}

TEST_F(KvSyncMsgHandler, AFullQueueBlocksAWorkerUntilTheMainThreadDrainsAndLosesNothing) {
  constexpr int N = TkvMsgHandler::QueueSize + 1;
  std::vector<int64_t> Got;
  Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) { Got.push_back(M->Msg()); });
  std::atomic<int> Posted{0};
  std::atomic<pid_t> Tid{0};
  std::thread W([&] {
    Tid = gettid();
    for (int i = 0; i < N; ++i) {
      H->PostMessage(i, 0, 0);
      ++Posted;
    }
  });
  // The main thread is busy (it does not run the call queue): the worker stops at the 10001st.
  while (Tid.load() == 0) std::this_thread::yield();
  while (Posted.load() < N - 1) std::this_thread::yield();
  ASSERT_TRUE(WaitUntilBlocked(Tid.load(), [&] { return Posted.load() == N; }));
  EXPECT_EQ(Posted.load(), N - 1) << "the 10001st message must wait for the main thread";
  EXPECT_EQ(TkvMsgHandler::QueuedCount(), TkvMsgHandler::QueueSize);
  EXPECT_TRUE(Got.empty());
  ASSERT_TRUE(PumpUntil([&] { return Posted.load() == N && Got.size() == size_t(N); }));
  W.join();
  for (int i = 0; i < N; ++i) ASSERT_EQ(Got[i], i);
  TkvMsgHandler::RemoveHandle(H);
}

TEST_F(KvSyncMsgHandler, TheMainThreadSendingThe10001stDrainsItselfAndCarriesOn) {
  constexpr int N = TkvMsgHandler::QueueSize + 1;
  std::vector<int64_t> Got;
  Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) { Got.push_back(M->Msg()); });
  for (int i = 0; i < N; ++i) H->PostMessage(i, 0, 0);
  EXPECT_EQ(Got.size(), size_t(TkvMsgHandler::QueueSize)) << "the full queue was drained by the sender";
  EXPECT_EQ(TkvMsgHandler::QueuedCount(), 1);
  ASSERT_TRUE(PumpUntil([&] { return Got.size() == size_t(N); }));
  for (int i = 0; i < N; ++i) ASSERT_EQ(Got[i], i);
  TkvMsgHandler::RemoveHandle(H);
}

TEST_F(KvSyncMsgHandler, MessagesForARemovedHandleAreDroppedAndTheHandleDiesAfterTheLastDrains) {
  int Delivered = 0;
  Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>&) { ++Delivered; });
  auto* Raw = static_cast<TkvMsgHandle*>(H.get());
  Ref<IkvMsgHandle> Observer = H;
  H->PostMessage(1, 0, 0);
  std::thread W([&] {
    H->Queue(2, 0, 0);
    H->PostMessage([&] { ++Delivered; });
  });
  W.join();
  TkvMsgHandler::RemoveHandle(H);
  EXPECT_FALSE(H);
  EXPECT_FALSE(Raw->Connected());
  EXPECT_GE(Raw->RefCount(), 4) << "the observer and at least one reference per queued message";
  ASSERT_TRUE(PumpUntil([] { return TkvMsgHandler::QueuedCount() == 0; }));
  while (CheckSynchronize(0)) {
  }
  EXPECT_EQ(Delivered, 0);
  EXPECT_EQ(Raw->RefCount(), 1) << "the drained messages let go of the handle";
  // Nothing connects a removed handle again: later messages are dropped as well.
  Observer->Queue(3, 0, 0);
  Observer->Direct(4, 0, 0);
  EXPECT_EQ(Delivered, 0);
}

TEST_F(KvSyncMsgHandler, RemoveHandleInsideItsOwnEventReturnsAndTheEventRunsToItsEnd) {
  Ref<IkvMsgHandle> H;
  std::string Capture = "captured state outlives the removal";
  std::vector<std::string> Seen;
  H = TkvMsgHandler::CreateMsgHandle([&, Capture](const Ref<IkvMsgHandleMsg>& M) {
    TkvMsgHandler::RemoveHandle(H);
    Seen.push_back(Capture + " " + std::to_string(M->Msg()));
  });
  Ref<IkvMsgHandle> Keep = H;
  Keep->PostMessage(1, 0, 0);
  Keep->PostMessage(2, 0, 0);
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_FALSE(H);
  EXPECT_EQ(Seen, std::vector<std::string>{"captured state outlives the removal 1"});
}

TEST_F(KvSyncMsgHandler, ANestedDrainKeepsTheOrderOfQueuing) {
  std::vector<int64_t> Got;
  Ref<IkvMsgHandle> H;
  H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) {
    Got.push_back(M->Msg());
    if (M->Msg() == 1) H->Queue(3, 0, 0);  // on the main thread: a nested drain at once
  });
  H->PostMessage(1, 0, 0);
  H->PostMessage(2, 0, 0);
  EXPECT_TRUE(CheckSynchronize(0));
  EXPECT_EQ(Got, (std::vector<int64_t>{1, 2, 3}));
  TkvMsgHandler::RemoveHandle(H);
}

TEST_F(KvSyncMsgHandler, AReceiverExceptionReachesOnlyTheSenderOfThatMessage) {
  std::vector<int64_t> Got;
  Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) {
    Got.push_back(M->Msg());
    if (M->Msg() >= 100) throw EConvertError(u"bad message " + UTF8ToUTF16(std::to_string(M->Msg())));
  });

  // Worker B waits in SendMessage for message 1; then worker C posts 100, which throws. B's drain
  // delivers both: B returns normally and 100's exception is logged.
  std::atomic<bool> BDone{false};
  bool BRaised = true;
  std::atomic<pid_t> BTid{0};
  std::thread B([&] {
    BTid = gettid();
    try {
      H->SendMessage(1, 0, 0);
      BRaised = false;
    } catch (...) {
    }
    BDone = true;
  });
  while (TkvMsgHandler::QueuedCount() < 1) std::this_thread::yield();
  std::thread C([&] { H->PostMessage(100, 0, 0); });
  C.join();
  ASSERT_TRUE(PumpUntil([&] { return BDone.load(); }));
  B.join();
  EXPECT_FALSE(BRaised);
  EXPECT_EQ(Got, (std::vector<int64_t>{1, 100}));
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_NE(Log()[0].find(u"EConvertError: bad message 100"), String::npos) << UTF16ToUTF8(Log()[0]);

  // The sender of the throwing message gets its exception; the messages around it still arrive.
  Got.clear();
  std::atomic<bool> Done{false};
  String Raised;
  std::thread S([&] {
    try {
      H->SendMessage(101, 0, 0);
    } catch (const EConvertError& E) {
      Raised = E.Message();
    }
    Done = true;
  });
  while (TkvMsgHandler::QueuedCount() < 1) std::this_thread::yield();
  std::thread P([&] { H->PostMessage(2, 0, 0); });
  P.join();
  ASSERT_TRUE(PumpUntil([&] { return Done.load(); }));
  S.join();
  EXPECT_EQ(Raised, u"bad message 101");
  EXPECT_EQ(Got, (std::vector<int64_t>{101, 2}));
  EXPECT_EQ(Log().size(), 1u);

  // On the main thread: Queue and SendMessage raise for their own message; a posted one is
  // logged and the messages behind it are delivered.
  EXPECT_THROW(H->Queue(102, 0, 0), EConvertError);
  EXPECT_THROW(H->SendMessage(103, 0, 0), EConvertError);
  Got.clear();
  H->PostMessage(104, 0, 0);
  H->PostMessage(3, 0, 0);
  EXPECT_NO_THROW(CheckSynchronize(0));
  EXPECT_EQ(Got, (std::vector<int64_t>{104, 3}));
  EXPECT_EQ(Log().size(), 2u);

  // Direct raises in the caller.
  EXPECT_THROW(H->Direct(105, 0, 0), EConvertError);
  TkvMsgHandler::RemoveHandle(H);
}

TEST_F(KvSyncMsgHandler, DisconnectWaitsForADeliveryRunningOnAnotherThread) {
  Ref<IkvEventObj> InEvent = MakeRef<TkvEventObj>(), Release = MakeRef<TkvEventObj>();
  std::atomic<bool> Finished{false};
  Ref<IkvMsgHandle> H = TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>&) {
    InEvent->SetEvent();
    Release->WaitFor(20000);
    Finished = true;
  });
  std::thread W([&] { H->Direct(1, 0, 0); });
  ASSERT_TRUE(InEvent->WaitForSet(20000));
  // The delivery returns once the removal blocks on this thread (or, wrongly, returned).
  const pid_t MainTid = gettid();
  std::atomic<bool> Removed{false};
  std::thread R([&] {
    WaitUntilBlocked(MainTid, [&] { return Removed.load(); });
    Release->SetEvent();
  });
  Ref<IkvMsgHandle> Keep = H;
  TkvMsgHandler::RemoveHandle(H);
  EXPECT_TRUE(Finished) << "Disconnect returned while the event still ran";
  Removed = true;
  R.join();
  W.join();
}

// Sizes of the stress runs: a few seconds normally; the sanitizers run every access many times
// slower, so they get fewer rounds of the same mix.
#if defined(__SANITIZE_THREAD__)
// The thread sanitizer slows the main thread's drain far more than the posters, so the queue
// stays full of their messages and each send waits behind them: fewer posters and sends keep
// the run well inside its time limit while every path still races.
constexpr int kStressSends = 60;
constexpr int kStressMainCalls = 800;
constexpr int kStressPosters = 4;
constexpr auto kPosterPause = std::chrono::microseconds(500);
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kStressSends = 150;
constexpr int kStressMainCalls = 2000;
constexpr int kStressPosters = 10;
constexpr auto kPosterPause = std::chrono::microseconds(200);
#else
constexpr int kStressSends = 2000;
constexpr int kStressMainCalls = 40000;
constexpr int kStressPosters = 30;
constexpr auto kPosterPause = std::chrono::microseconds(20);
#endif
constexpr int kStressSenders = 8;

// Workers that post to their own handle until told to stop, keeping the message queue busy
// with cells that are claimed but not yet filled. They post in short bursts and hold back while
// the queue is well filled, so that they leave the processors to the senders and the main thread.
class TPosters {
 public:
  explicit TPosters(int Count) {
    FHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>&) { ++FDelivered; });
    for (int i = 0; i < Count; ++i)
      FThreads.emplace_back([this, i] {
        for (int64_t n = 0; !FStop.load(std::memory_order_relaxed); ++n) {
          if (n % 8 == 0 || TkvMsgHandler::QueuedCount() > 500)
            std::this_thread::sleep_for(kPosterPause);
          else
            FHandle->PostMessage(1, n, i);
        }
      });
  }
  ~TPosters() { Stop(); }
  void Stop() {
    FStop = true;
    for (auto& T : FThreads)
      if (T.joinable()) T.join();
    TkvMsgHandler::RemoveHandle(FHandle);
  }

 private:
  Ref<IkvMsgHandle> FHandle;
  std::atomic<bool> FStop{false};
  std::atomic<int64_t> FDelivered{0};
  std::vector<std::thread> FThreads;
};

// Each synchronous send must return only after its own receiver ran, and a receiver's exception
// must reach exactly the sender of that message, also while many other senders and posters fill
// the queue at once.
TEST_F(KvSyncMsgHandler, StressWorkersSendingReturnOnlyAfterTheirOwnReceiverRan) {
  // Plain messages: the receiver records the number of each sender's last message.
  std::array<std::atomic<int64_t>, kStressSenders> LastSeen{};
  for (auto& L : LastSeen) L = -1;
  Ref<IkvMsgHandle> Plain = TkvMsgHandler::CreateMsgHandle(
      [&](const Ref<IkvMsgHandleMsg>& M) { LastSeen[static_cast<size_t>(M->Msg())] = M->wParam(); });
  Ref<IkvMsgHandle> Methods = TkvMsgHandler::CreateMethodHandle();

  std::atomic<int> Early{0}, WrongException{0}, MissingException{0}, Finished{0};
  TPosters Posters(kStressPosters);
  std::vector<std::thread> Senders;
  for (int k = 0; k < kStressSenders; ++k)
    Senders.emplace_back([&, k] {
      const String Mine = u"sender " + UTF8ToUTF16(std::to_string(k));
      for (int i = 0; i < kStressSends; ++i) {
        if (i % 2 == 0) {
          Plain->SendMessage(k, i, 0);
          if (LastSeen[static_cast<size_t>(k)].load() != i) ++Early;
          continue;
        }
        // The method writes into this frame: it must have run before SendMessage returns.
        int Ran = 0;
        const bool Throws = i % 5 == 1;
        try {
          Methods->SendMessage([&Ran, Throws, &Mine] {
            Ran = 1;
            if (Throws) throw EConvertError(Mine);
          });
          if (Throws) ++MissingException;
        } catch (const EConvertError& E) {
          if (!Throws || E.Message() != Mine) ++WrongException;
        }
        if (Ran != 1) ++Early;
      }
      ++Finished;
    });
  // The senders need the main thread until they are done: on a time-out it goes on pumping, so
  // that the failure is reported instead of a hang in the joins.
  const auto AllDone = [&] { return Finished.load() == kStressSenders; };
  EXPECT_TRUE(PumpUntil(AllDone, std::chrono::seconds(100), 1));
  while (!AllDone()) CheckSynchronize(1);
  for (auto& T : Senders) T.join();
  Posters.Stop();
  Drain();
  EXPECT_EQ(Early.load(), 0) << "SendMessage returned before its receiver ran";
  EXPECT_EQ(WrongException.load(), 0);
  EXPECT_EQ(MissingException.load(), 0);
  EXPECT_TRUE(Log().empty()) << "a sender's exception reached the log: " << UTF16ToUTF8(Log().front());
  TkvMsgHandler::RemoveHandle(Plain);
  TkvMsgHandler::RemoveHandle(Methods);
}

// Queue and SendMessage on the main thread deliver their own message before they return while
// workers post.
TEST_F(KvSyncMsgHandler, StressMainThreadQueueAndSendDeliverTheirOwnMessageWhileWorkersPost) {
  int64_t LastSeen = -1;
  Ref<IkvMsgHandle> Plain =
      TkvMsgHandler::CreateMsgHandle([&](const Ref<IkvMsgHandleMsg>& M) { LastSeen = M->wParam(); });
  Ref<IkvMsgHandle> Methods = TkvMsgHandler::CreateMethodHandle();
  int Early = 0, WrongException = 0;
  TPosters Posters(kStressPosters);
  for (int i = 0; i < kStressMainCalls; ++i) {
    switch (i % 4) {
      case 0:
        Plain->Queue(1, i, 0);
        if (LastSeen != i) ++Early;
        break;
      case 1:
        Plain->SendMessage(1, i, 0);
        if (LastSeen != i) ++Early;
        break;
      default: {
        int Ran = 0;
        try {
          if (i % 4 == 2)
            Methods->Queue([&Ran, i] {
              Ran = 1;
              if (i % 8 == 2) throw EConvertError(u"mine");
            });
          else
            Methods->SendMessage([&Ran] { Ran = 1; });
          if (i % 8 == 2) ++WrongException;
        } catch (const EConvertError&) {
          if (i % 8 != 2) ++WrongException;
        }
        if (Ran != 1) ++Early;
      }
    }
    if (i % 64 == 0) CheckSynchronize(0);  // the loop's own drains keep the queue moving
  }
  Posters.Stop();
  Drain();
  EXPECT_EQ(Early, 0) << "a main-thread Queue or SendMessage returned before its receiver ran";
  EXPECT_EQ(WrongException, 0);
  EXPECT_TRUE(Log().empty());
  TkvMsgHandler::RemoveHandle(Plain);
  TkvMsgHandler::RemoveHandle(Methods);
}

}  // namespace
