// The show controller's notifications and transport on a real output renderer (GL on llvmpipe,
// surfaceless EGL) and a real prepare thread: change brackets, events held back by update
// batches and loading, run-time data changes that find the lock busy, and the transport
// commands with the seek timer on a timer service and a clock the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "FMX.Platform.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "RendererTestSupport.h"
#include "System.Clock.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::TTestMediaResource;
using lmrtest::WaitUntil;

// A controller that can hold the render thread inside its frame (with the controller locked,
// as every frame is painted), and that records where run-time data changes reached it and the
// animations it was asked to count. Going, it leaves its renderer first and waits for the
// collector.
class TNotifyController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TNotifyController() override {
    Release();
    SetRenderer(nullptr);
  }
  TkvPresentationList* List() const { return PresentationList(); }

  // The next frame stops inside Render until Release.
  void HoldNextFrame() {
    std::lock_guard<std::mutex> L(FHoldLock);
    FHold = true;
    FHolding = false;
  }
  bool WaitUntilHolding() {
    return WaitUntil([&] {
      std::lock_guard<std::mutex> L(FHoldLock);
      return FHolding;
    });
  }
  void Release() {
    std::lock_guard<std::mutex> L(FHoldLock);
    FHold = false;
    FHoldGate.notify_all();
  }
  void Render() override {
    TkvShowController::Render();
    std::unique_lock<std::mutex> L(FHoldLock);
    if (!FHold) return;
    FHolding = true;
    FHoldGate.wait(L, [&] { return !FHold; });
  }

  void NotifyResourceData(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) override {
    {
      std::lock_guard<std::mutex> L(FHoldLock);
      NotifiedOn.push_back(std::this_thread::get_id());
    }
    TkvShowController::NotifyResourceData(Data, Flags);
  }
  std::vector<std::thread::id> Notified() {
    std::lock_guard<std::mutex> L(FHoldLock);
    return NotifiedOn;
  }

  void StartAnimation() override {
    Animations.fetch_add(1);
    TkvShowController::StartAnimation();
  }
  void StopAnimation() override {
    Animations.fetch_sub(1);
    TkvShowController::StopAnimation();
  }
  std::atomic<int32_t> Animations{0};

  using TkvShowController::FLastRevisionPainted;
  using TkvShowController::FLastSlidePainted;
  using TkvShowController::FLastThumbRevPainted;

 private:
  std::mutex FHoldLock;
  std::condition_variable FHoldGate;
  bool FHold = false;
  bool FHolding = false;
  std::vector<std::thread::id> NotifiedOn;
};

class ShowControllerNotifyTest : public rendertest::RendererTest {
 protected:
  void TearDown() override {
    if (Renderer) Renderer->PauseAnimation();
  }
  void Attach(TNotifyController& SC) {
    SC.SetDisplayMode(dmLive);
    if (!Renderer) Renderer = MakeRenderer(dmLive, 64, 48);
    SC.SetRenderer(Renderer.get());
  }
  // A presentation of SC with one slide showing one interactive medium, made current and
  // prepared.
  TkvSlide* LiveSlide(TNotifyController& SC, TTestMediaResource* Media = nullptr) {
    TkvSlide* S;
    {
      TkvShowControllerLock L(&SC);
      TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
      S = lmrtest::AddSlide(P);
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
      TkvElementPainter* Painter = E->BackgroundPainter();
      Painter->SetResource(Media ? Media : new TTestMediaResource(rtVideo, u"clip"));
      E->AddMasterOverride(mofBackground, false);
      MediaElement = E;
      E->SetStylePropertyValue(Painter->SectionName(), u"Interactive", dtBoolean, Variant(true));
    }
    SC.SetCurrentSlide(S);
    EXPECT_TRUE(WaitUntil([&] {
      TkvShowControllerLock L(&SC);
      return SC.PaintSlide() == S || SC.ActiveSlide() == S;
    }));
    return S;
  }
  TkvShowResourceData* DataOf(TNotifyController& SC) {
    TkvShowControllerLock L(&SC);
    return MediaElement->BackgroundPainter()->ResourceData();
  }
  // The element of the last LiveSlide.
  TkvSlideElement* MediaElement = nullptr;
  std::unique_ptr<TkvPresentationsRenderer> Renderer;
};

// ---------------------------------------------------------------------------
// Change brackets
// ---------------------------------------------------------------------------

// Changes inside a bracket give the hot event while it is open and one change event when it
// closes; changes outside give one change event however many came before the main thread
// ran; loading holds back both; a change on its way is raised at once on request.
TEST_F(ShowControllerNotifyTest, ChangeBracketsGiveHotChangesAndOneChangeAtTheirEnd) {
  const struct {
    const char* Name;
    int32_t Brackets;  // opened before the changes, closed after them
    bool DeliverInside;
    bool Loading;
    bool CallIfNeeded;  // asks for the change at once after the changes
    bool WantHot;
    int32_t WantChanges;
  } Cases[] = {
      {"one bracket, delivered inside and after", 1, true, false, false, true, 1},
      {"one bracket, delivered only after", 1, false, false, false, true, 1},
      {"nested brackets", 2, true, false, false, true, 1},
      {"no bracket", 0, false, false, false, false, 1},
      {"no bracket, asked for at once", 0, false, false, true, false, 1},
      {"loading", 1, true, true, false, false, 0},
      {"loading, no bracket", 0, false, true, false, false, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNotifyController SC;
    int32_t Hot = 0, Changes = 0;
    SC.OnChangeHot = [&](TObject*) { ++Hot; };
    SC.OnChange = [&](TObject*) { ++Changes; };
    if (C.Loading) SC.BeginLoad();
    for (int32_t B = 0; B < C.Brackets; ++B) SC.ChangeBegin();
    for (int I = 0; I < 10; ++I) SC.ShowChanged();
    if (C.DeliverInside) {
      CheckSynchronize(0);
      EXPECT_EQ(Changes, 0) << "no change event while a bracket is open";
    }
    if (C.CallIfNeeded) {
      SC.CallChangeIfNeeded();
      EXPECT_EQ(Changes, 1) << "raised at once";
    }
    for (int32_t B = 0; B < C.Brackets; ++B) {
      if (B + 1 < C.Brackets) {
        SC.ChangeEnd();
        CheckSynchronize(0);
        EXPECT_EQ(Changes, 0) << "an inner bracket closing";
      } else {
        SC.ChangeEnd();
      }
    }
    CheckSynchronize(0);
    if (C.Loading) SC.EndLoad();
    CheckSynchronize(0);
    EXPECT_EQ(Hot > 0, C.WantHot);
    EXPECT_EQ(Changes, C.WantChanges);
    // Nothing is left on its way.
    SC.CallChangeIfNeeded();
    CheckSynchronize(0);
    EXPECT_EQ(Changes, C.WantChanges);
  }
}

// Without a change handler nothing is asked for, and a later handler hears only later changes.
TEST_F(ShowControllerNotifyTest, ChangesWithoutAHandlerLeaveNothingBehind) {
  TNotifyController SC;
  SC.ChangeBegin();
  SC.ShowChanged();
  SC.ChangeEnd();
  SC.ShowChanged();
  int32_t Changes = 0;
  SC.OnChange = [&](TObject*) { ++Changes; };
  CheckSynchronize(0);
  SC.CallChangeIfNeeded();
  EXPECT_EQ(Changes, 0);
  SC.ShowChanged();
  CheckSynchronize(0);
  EXPECT_EQ(Changes, 1);
}

// ---------------------------------------------------------------------------
// Events held back by batches and loading
// ---------------------------------------------------------------------------

// The presentation moving past its last slide inside an update batch: the show-end event is
// queued when the batch closes (at once, being on the main thread), not before; while loading
// it is not raised at all.
TEST_F(ShowControllerNotifyTest, ShowEndedInABatchFiresAfterIt) {
  for (const bool Loading : {false, true}) {
    SCOPED_TRACE(Loading ? "loading" : "shown");
    TNotifyController SC;
    int32_t Ends = 0, Slides = 0;
    SC.OnShowEnd = [&](TObject*) { ++Ends; };
    SC.OnSlideChange = [&](TObject*) { ++Slides; };
    TkvPresentation* P;
    {
      TkvShowControllerLock L(&SC);
      P = SC.List()->CreatePresentation(ptPresentation);
      lmrtest::AddSlide(P);
      P->SetCurrentSlideNum(1);
    }
    if (Loading) SC.BeginLoad();
    SC.BeginUpdate();
    P->NextSlide(false);
    SC.CurrentSlideChanged();
    CheckSynchronize(0);
    EXPECT_EQ(Ends, 0) << "held by the batch";
    SC.EndUpdate();
    EXPECT_EQ(Ends, Loading ? 0 : 1) << "queued on the main thread: delivered as the batch closes";
    CheckSynchronize(0);
    if (Loading) SC.EndLoad();
    CheckSynchronize(0);
    EXPECT_EQ(Ends, Loading ? 0 : 1);
    EXPECT_EQ(Slides, Loading ? 0 : 1);
  }
}

// ---------------------------------------------------------------------------
// Run-time data changes
// ---------------------------------------------------------------------------

// A worker changes the data while the render thread paints with the controller locked: the
// worker does not wait for the frame, nothing is applied meanwhile, and the main thread applies
// the change once the frame is over; the painter's element hears it and the owner gets the
// change event.
TEST_F(ShowControllerNotifyTest, AWorkersDataChangeDuringAFrameIsAppliedOnTheMainThread) {
  TNotifyController SC;
  Attach(SC);
  LiveSlide(SC);
  TkvShowResourceData* Data = DataOf(SC);
  ASSERT_NE(Data, nullptr);
  CheckSynchronize(0);
  int32_t Changes = 0;
  SC.OnChange = [&](TObject*) { ++Changes; };

  SC.HoldNextFrame();
  Renderer->Paint();
  ASSERT_TRUE(SC.WaitUntilHolding());
  std::atomic<bool> WorkerDone{false};
  std::thread Worker([&] {
    Data->Changed();
    WorkerDone = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return WorkerDone.load(); })) << "the worker waited for the frame";
  Worker.join();
  // (The main thread's own delivery would wait here for the frame, so it runs after it.)
  EXPECT_TRUE(SC.Notified().empty()) << "applied while the frame held the lock";

  SC.Release();
  ASSERT_TRUE(WaitUntil([&] {
    CheckSynchronize(0);
    return !SC.Notified().empty();
  }));
  for (const std::thread::id& On : SC.Notified()) EXPECT_EQ(On, std::this_thread::get_id());
  ASSERT_TRUE(WaitUntil([&] {
    CheckSynchronize(0);
    return Changes > 0;
  }));
  // The change was taken: nothing is pending any more.
  SC.Lock();
  EXPECT_TRUE(SC.ResourceDataList()->ResourceChangedDelay({}).Empty());
  SC.UnLock();
}

// Without waiting the changes are taken only when the lock is free: another thread holding it
// gives false and leaves them pending; waiting takes them once it is given back.
TEST_F(ShowControllerNotifyTest, TakingTheChangesWithoutWaitingNeedsAFreeLock) {
  TNotifyController SC;
  EXPECT_TRUE(SC.ApplyResourceDataChanges(false));
  std::mutex M;
  std::condition_variable Cv;
  bool Locked = false, Go = false;
  std::thread Holder([&] {
    SC.Lock();
    {
      std::unique_lock<std::mutex> L(M);
      Locked = true;
      Cv.notify_all();
      Cv.wait(L, [&] { return Go; });
    }
    SC.UnLock();
  });
  {
    std::unique_lock<std::mutex> L(M);
    Cv.wait(L, [&] { return Locked; });
  }
  EXPECT_FALSE(SC.ApplyResourceDataChanges(false));
  {
    std::lock_guard<std::mutex> L(M);
    Go = true;
    Cv.notify_all();
  }
  EXPECT_TRUE(SC.ApplyResourceDataChanges(true));
  Holder.join();
  EXPECT_EQ(SC.LockDepth(), 0);
}

}  // namespace
