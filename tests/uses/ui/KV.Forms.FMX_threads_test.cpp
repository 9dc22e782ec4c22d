// TkvForm::FreeInThread while other threads keep posting to the forms' message handles.
#include "KV.Forms.FMX.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "KV.MsgHandler.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace {

struct TFreed {
  std::mutex Lock;  // guards Threads
  std::vector<TThreadID> Threads;
};

// Notes the thread that destroys it in a TFreed it does not own, which therefore has to outlive
// the form.
class TWatchedForm : public TkvForm {
 public:
  TWatchedForm(TComponent* AOwner, TFreed* AFreed) : TkvForm(AOwner), FFreed(AFreed) {}
  ~TWatchedForm() override {
    std::lock_guard<std::mutex> G(FFreed->Lock);
    FFreed->Threads.push_back(GetCurrentThreadId());
  }
  Ref<IkvMsgHandle> Handle() const { return MsgHandle(); }

 private:
  TFreed* FFreed;
};

TEST(KvFormThreads, FreeInThreadTakesTheWindowAtOnceAndFreesOnTheMainThread) {
  RegisterKVFormsClasses();
  TFakePlatform Platform;
  TFreed Freed;
  constexpr int Count = 32;
  std::vector<TWatchedForm*> Forms;
  // These references let the workers go on posting to a handle after its form is gone.
  std::vector<Ref<IkvMsgHandle>> Handles;
  for (int I = 0; I < Count; ++I) {
    auto* F = new TWatchedForm(nullptr, &Freed);
    F->Show();
    Forms.push_back(F);
    Handles.push_back(F->Handle());
  }
  std::atomic<bool> Stop{false};
  std::atomic<int> Finished{0};
  std::vector<std::thread> Workers;
  for (int T = 0; T < 8; ++T)
    Workers.emplace_back([&, T] {
      // The offset T spreads the workers over the handles: worker 3 in round 30 posts to (30 + 3)
      // % 32 = 1.
      for (int Round = 0; !Stop.load(); ++Round)
        TkvMsgHandler::PostMessage(Handles[size_t((Round + T) % Count)], 1, Round, 0);
      ++Finished;
    });

  // Taken by reference because FreeInThread sets the caller's pointer to null; Was keeps the
  // address for the window lookup.
  for (TWatchedForm*& F : Forms) {
    TWatchedForm* Was = F;
    TkvForm::FreeInThread(F);
    EXPECT_EQ(F, nullptr);
    EXPECT_FALSE(Platform.Windows->HasWindow(Was)) << "the window goes at once";
    CheckSynchronize(0);  // the main loop turns meanwhile
  }
  // Bounded, so a form that is never freed fails the count below instead of hanging. The lock is
  // taken only after CheckSynchronize, since form destructors run inside that call and lock the
  // same mutex.
  for (int I = 0; I < 1000; ++I) {
    CheckSynchronize(1);
    std::lock_guard<std::mutex> G(Freed.Lock);
    if (Freed.Threads.size() == size_t(Count)) break;
  }
  Stop = true;
  // A worker may wait for room in the dispatcher's queue: drain it until they are done.
  while (Finished.load() < int(Workers.size())) CheckSynchronize(1);
  for (std::thread& W : Workers) W.join();
  // With the workers joined nothing new is posted by them, so this empties what they left behind.
  while (CheckSynchronize(0)) {
  }
  Handles.clear();
  ASSERT_EQ(Freed.Threads.size(), size_t(Count));
  for (TThreadID Id : Freed.Threads) EXPECT_EQ(Id, MainThreadID());
}

}  // namespace
