// Modal runs on the fake loop: each round of the loop runs the main-thread call queue and
// moves the fake clock on by 10 ms, so the timers below fire at known rounds.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "System.Thread.h"
#include "TestExceptions.h"

#include <gtest/gtest.h>

namespace {

class ModalRuns : public ::testing::Test {
 protected:
  // Other is visible, giving each run a second window to disable. Form stays hidden, because
  // ShowModal refuses a form that is already visible.
  void SetUp() override {
    RegisterFmxFormsClasses();
    Other.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    Other->Show();
    Form.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
  }
  void TearDown() override {
    // The callbacks are registered outside the fixture and capture locals of the test body, so
    // none may stay for a later ShowModal to ask.
    for (int32_t Id : CallBacks) RemoveModalCallBack(Id);
    // Runs what is still queued while the forms exist; they are destroyed only after TearDown
    // returns.
    while (CheckSynchronize(0)) {
    }
  }
  // A timer of the fake clock that runs Proc once, Ms from now.
  void At(int32_t Ms, std::function<void()> Proc) {
    // The timer's procedure needs the handle that CreateTimer has yet to return, so both sides
    // share a cell that the assignment fills. Destroying the timer first is what makes it fire
    // once.
    auto Handle = std::make_shared<TFmxHandle>(0);
    *Handle = Platform.Timers->CreateTimer(Ms, [this, Handle, Proc] {
      Platform.Timers->DestroyTimer(*Handle);
      Proc();
    });
    Pending.push_back(*Handle);
  }
  // Drops the timers that have not fired.
  void ClearTimers() {
    for (TFmxHandle H : Pending) Platform.Timers->DestroyTimer(H);
    Pending.clear();
  }
  std::vector<TFmxHandle> Pending;
  void AddCallBack(TModalCallBack C) { CallBacks.push_back(AddModalCallBack(std::move(C))); }

  // Declared before the forms so that it outlives them: members are destroyed in reverse order,
  // Form, then Other, then Platform.
  TFakePlatform Platform;
  std::unique_ptr<TForm> Other;
  std::unique_ptr<TForm> Form;
  std::vector<int32_t> CallBacks;
};

TEST_F(ModalRuns, CallsQueuedByManyWorkersRunInTheLoopAndTheLastEndsIt) {
  constexpr int Threads = 8, CallsEach = 50;
  int Ran = 0;
  bool OtherDisabledMeanwhile = true;
  std::vector<std::thread> Workers;
  std::atomic<int> Started{0};
  // Starting the workers from OnShow makes their calls arrive while ShowModal is already under
  // way.
  Form->OnShow = [&](TObject*) {
    for (int T = 0; T < Threads; ++T)
      Workers.emplace_back([&] {
        ++Started;
        for (int I = 0; I < CallsEach; ++I)
          TThread::Queue(nullptr, [&] {
            // Ran and the flag need no lock, since queued procedures run one at a time on the main
            // thread. The 400th call (8 * 50) sets the result, so a single lost call would leave
            // the run without an end.
            OtherDisabledMeanwhile = OtherDisabledMeanwhile && !Platform.Windows->IsWindowEnabled(Other.get());
            if (++Ran == Threads * CallsEach) Form->SetModalResult(mrOk);
          });
      });
  };
  EXPECT_EQ(Form->ShowModal(), mrOk);
  for (std::thread& W : Workers) W.join();
  EXPECT_EQ(Ran, Threads * CallsEach);
  EXPECT_TRUE(OtherDisabledMeanwhile);
  EXPECT_TRUE(Platform.Windows->IsWindowEnabled(Other.get()));
  EXPECT_FALSE(Form->Visible());
  EXPECT_FALSE(Form->FormState().Contains(TFmxFormState::Modal));
}

TEST_F(ModalRuns, CallBacksHoldTheShowInOrderOrCancelItBeforeTheFormAppears) {
  struct TCase {
    const char* Name;
    int64_t FirstWaitsUntil;   // the first callback answers "wait" until then (ms)
    int64_t SecondWaitsUntil;  // the second likewise, after the first is done
    TModalResult SetInCallBack;
    int32_t ResultAt;  // a timer sets mrYes then (ms from the start)
    TModalResult Expected;
    bool Shown;
  };
  // In the first case the show is held to 100 ms by one callback and to 300 by the other, then the
  // timer ends the run at 500. In the last, the result arrives at 200 while the first callback
  // would wait until 1000, so the form never appears.
  const TCase Cases[] = {
      {"held, then shown", 100, 300, mrNone, 500, mrYes, true},
      {"no wait", 0, 0, mrNone, 50, mrYes, true},
      {"cancelled by the callback's result", 0, 0, mrAbort, 500, mrAbort, false},
      {"result set while held", 1000, 0, mrNone, 200, mrYes, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (int32_t Id : CallBacks) RemoveModalCallBack(Id);
    CallBacks.clear();
    // The cancelled case returns before its 500 ms timer fires, and that timer still points to the
    // form replaced below.
    ClearTimers();
    Form.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    TForm* F = Form.get();
    const int64_t Start = Platform.Timers->Now();
    std::vector<std::string> Log;
    bool VisibleWhileHeld = false;
    AddCallBack([&, F](TCommonCustomForm* Asked) {
      EXPECT_EQ(Asked, F);
      VisibleWhileHeld = VisibleWhileHeld || Platform.Windows->IsWindowVisible(F);
      if (C.SetInCallBack != mrNone) F->SetModalResult(C.SetInCallBack);
      const bool Wait = Platform.Timers->Now() - Start < C.FirstWaitsUntil;
      // Logs a repeated answer once, so being asked again while the second callback waits adds
      // nothing. Being asked again after "second done" would add a third entry and fail the
      // comparison.
      if (!Wait && (Log.empty() || Log.back() != "first done")) Log.push_back("first done");
      return Wait;
    });
    AddCallBack([&, F](TCommonCustomForm*) {
      VisibleWhileHeld = VisibleWhileHeld || Platform.Windows->IsWindowVisible(F);
      const bool Wait = Platform.Timers->Now() - Start < C.SecondWaitsUntil;
      // Log.back() needs an entry: this relies on the second callback being asked only after the
      // first has stopped waiting.
      if (!Wait && Log.back() != "second done") Log.push_back("second done");
      return Wait;
    });
    At(C.ResultAt, [F] { F->SetModalResult(mrYes); });
    EXPECT_EQ(F->ShowModal(), C.Expected);
    EXPECT_FALSE(VisibleWhileHeld);
    const bool Shown = Platform.Windows->HasWindow(F) && Platform.Windows->Window(F).ShowCount == 1;
    EXPECT_EQ(Shown, C.Shown);
    if (C.Shown) {
      EXPECT_EQ(Log, (std::vector<std::string>{"first done", "second done"}));
      EXPECT_GE(Platform.Timers->Now() - Start, std::max<int64_t>(C.ResultAt, C.SecondWaitsUntil));
    }
    EXPECT_FALSE(F->Visible());
  }
}

TEST_F(ModalRuns, EndsWhenTheApplicationTerminates) {
  At(100, [] { Application()->Terminate(); });
  EXPECT_EQ(Form->ShowModal(), mrNone);
  EXPECT_TRUE(Form->Visible());  // not hidden while the application ends
  // Held by a callback, a terminating application ends the run before the form shows.
  Platform.App->Reset();
  // A new form is needed, as Form is still visible from the run above and would be refused.
  std::unique_ptr<TForm> Held(TCommonCustomForm::CreateNew<TForm>(nullptr));
  AddCallBack([](TCommonCustomForm*) { return true; });
  At(50, [] { Application()->Terminate(); });
  EXPECT_EQ(Held->ShowModal(), mrNone);
  EXPECT_FALSE(Platform.Windows->HasWindow(Held.get()));
}

TEST_F(ModalRuns, CloseActionsOfAModalRun) {
  // caNone refuses the first result: the run goes on until the second.
  int Closes = 0;
  // The mrOk at 100 ms meets caNone and is dropped; Close at 200 ms meets caHide, so the run
  // returns mrCancel after two closes.
  Form->OnClose = [&](TObject*, TCloseAction& A) { A = ++Closes == 1 ? caNone : caHide; };
  At(100, [this] { Form->SetModalResult(mrOk); });
  At(200, [this] { Form->Close(); });  // Close on a modal form is a cancel
  EXPECT_EQ(Form->ShowModal(), mrCancel);
  EXPECT_EQ(Closes, 2);
  EXPECT_FALSE(Form->Visible());

  // caFree releases the form after the run returned its result.
  auto* Freed = TCommonCustomForm::CreateNew<TForm>(nullptr);
  bool Gone = false;
  Freed->OnDestroy = [&](TObject*) { Gone = true; };
  // Freed stays a raw pointer because caFree makes the form delete itself; an owner would delete
  // it again.
  Freed->OnClose = [](TObject*, TCloseAction& A) { A = caFree; };
  At(50, [Freed] { Freed->SetModalResult(mrOk); });
  EXPECT_EQ(Freed->ShowModal(), mrOk);
  EXPECT_FALSE(Gone);
  // The release waits in the main-thread queue, which is why Gone is still false above and turns
  // true once the queue is drained.
  while (CheckSynchronize(0)) {
  }
  EXPECT_TRUE(Gone);
}

TEST_F(ModalRuns, OtherWindowsStayEnabledOnlyForTheMostRecentPopupForm) {
  std::unique_ptr<TCustomPopupForm> Popup(TCommonCustomForm::CreateNew<TCustomPopupForm>(nullptr));
  Popup->OnClose = [](TObject*, TCloseAction& A) { A = caHide; };
  std::unique_ptr<TCustomPopupForm> Older(TCommonCustomForm::CreateNew<TCustomPopupForm>(nullptr));
  // Older is open in both cases, so the first shows that a visible popup does not keep other
  // windows enabled when the modal form is a plain one.
  Older->Show();
  struct TCase {
    TCommonCustomForm* Modal;
    bool OthersEnabled;
  };
  for (const TCase& C : {TCase{Form.get(), false}, TCase{Popup.get(), true}}) {
    SCOPED_TRACE(C.OthersEnabled);
    std::vector<TCommonCustomForm*> Disabled;
    Platform.Windows->OnModalStart = [&](TCommonCustomForm*, const std::vector<TCommonCustomForm*>& D) {
      Disabled = D;
    };
    bool OtherEnabledMeanwhile = false;
    // Sampled from a timer inside the run, since the windows are enabled again by the time
    // ShowModal returns.
    At(30, [&] {
      OtherEnabledMeanwhile = Platform.Windows->IsWindowEnabled(Other.get());
      C.Modal->SetModalResult(mrOk);
    });
    EXPECT_EQ(C.Modal->ShowModal(), mrOk);
    EXPECT_EQ(OtherEnabledMeanwhile, C.OthersEnabled);
    EXPECT_EQ(Disabled.empty(), C.OthersEnabled);
    EXPECT_TRUE(Platform.Windows->IsWindowEnabled(Other.get()));
    EXPECT_TRUE(Platform.Windows->IsWindowEnabled(Older.get()));
  }
  EXPECT_EQ(Popup->FormStyle(), TFmxFormStyle::Normal);  // a modal popup is a normal form
}

TEST_F(ModalRuns, RefusesVisibleFormsAndHostsWithoutAWindowService) {
  EXPECT_EQ(lmrtest::MessageOf<EInvalidOperation>([&] { Other->ShowModal(); }), u"Cannot make a visible window modal");
  TPlatformServices::Current().RemovePlatformService<IFMXWindowService>();
  EXPECT_EQ(lmrtest::MessageOf<EUnsupportedPlatformService>([&] { Form->ShowModal(); }), u"No window service");
  EXPECT_FALSE(Form->FormState().Contains(TFmxFormState::Modal));
  // Puts the service back, as Other and Form are destroyed only after this body ends.
  TPlatformServices::Current().AddPlatformService<IFMXWindowService>(Ref<IFMXWindowService>(Platform.Windows.get()));
}

}  // namespace
