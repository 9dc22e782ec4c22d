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

  using TkvShowController::FInvalidated;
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
      TkvElementPainter* Painter = E->ForegroundPainter();
      Painter->SetResource(Media ? Media : new TTestMediaResource(rtVideo, u"clip"));
      E->AddMasterOverride(mofForeground, false);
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
    return MediaElement->ForegroundPainter()->ResourceData();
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

// A child shows through its master's data list, so a change its data reports reaches the
// child's painters too: the child's slide showing the data is laid out again (the master told
// only its own presentations).
TEST_F(ShowControllerNotifyTest, AChangeOfSharedDataReachesTheChildsPainters) {
  TNotifyController Master;
  Attach(Master);
  TNotifyController Child;
  Child.SetDisplayMode(dmLive);
  Child.SetDisplayType(dtFoldBack);
  Child.SetMasterShowController(&Master);
  TkvSlide* S = nullptr;
  TkvShowResourceData* Data = nullptr;
  {
    TkvShowControllerLock L(&Child);
    S = lmrtest::AddSlide(Child.List()->CreatePresentation(ptPresentation));
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
    E->ForegroundPainter()->SetResource(new TTestMediaResource(rtVideo, u"clip"));
    E->AddMasterOverride(mofForeground, false);
    E->ForegroundPainter()->InitResourceData();
    Data = E->ForegroundPainter()->ResourceData();
  }
  ASSERT_NE(Data, nullptr);
  ASSERT_EQ(Data->Owner().get(), Master.ResourceDataList().get());
  const int64_t Layout = S->LayoutRev();
  Master.NotifyResourceData(Data, {cfDimsChanged});
  EXPECT_GT(S->LayoutRev(), Layout);
  Child.SetMasterShowController(nullptr);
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
// Repaint decision and size limits
// ---------------------------------------------------------------------------

// A frame is asked for only when the current slide, its layout revision or its desired
// thumbnail revision differ from what was painted last; the change is reported either way.
TEST_F(ShowControllerNotifyTest, ARepaintIsAskedForOnlyWhenTheSlideDiffersFromThePainted) {
  const struct {
    const char* Name;
    bool OtherSlide, OtherLayout, OtherThumb, NoSlide;
    bool WantPaint;
  } Cases[] = {
      {"as painted", false, false, false, false, false},
      {"another slide was painted", true, false, false, false, true},
      {"the layout changed", false, true, false, false, true},
      {"the thumbnail is wanted anew", false, false, true, false, true},
      {"no current slide", false, false, false, true, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNotifyController SC;
    Attach(SC);
    TkvSlide* S = C.NoSlide ? nullptr : LiveSlide(SC);
    int32_t Changes = 0;
    SC.OnChange = [&](TObject*) { ++Changes; };
    {
      TkvShowControllerLock L(&SC);
      SC.FLastSlidePainted = C.OtherSlide ? nullptr : S;
      SC.FLastRevisionPainted = S ? S->LayoutRev() + (C.OtherLayout ? 1 : 0) : 0;
      SC.FLastThumbRevPainted = S ? S->ThumbDesiredRev() + (C.OtherThumb ? 1 : 0) : 0;
    }
    SC.FInvalidated = true;
    SC.RepaintIfSlideChanged();
    EXPECT_EQ(!SC.FInvalidated, C.WantPaint);
    CheckSynchronize(0);
    EXPECT_EQ(Changes, 1);
    SC.SetRenderer(nullptr);
    Renderer.reset();
  }
}

// The slide's size limits reach the context's dims only outside drags, brackets and batches;
// a change gathered meanwhile is applied once by the call that follows them, and reported once.
TEST_F(ShowControllerNotifyTest, SizeLimitsChangedDuringADragAreAppliedOnceAfterIt) {
  TNotifyController SC;
  Attach(SC);
  LiveSlide(SC);
  int32_t Reports = 0;
  SC.OnSlideMinMaxChanged = [&](TObject*) { ++Reports; };
  // The playing medium's data changes are taken on its threads in a batch of the controller,
  // under its lock; a call made while such a batch is open is deferred to that batch's end,
  // and any batch's end applies a gathered change (and posts it). Each step here holds the
  // lock, so the only batches that open and close are the test's.
  const auto Locked = [&](auto Step) {
    TkvShowControllerLock L(&SC);
    Step();
  };
  const auto Changed = [&](bool WantInline) { Locked([&] { SC.SlideMinMaxChanged(WantInline); }); };
  Changed(false);
  CheckSynchronize(0);
  Reports = 0;
  Changed(false);
  CheckSynchronize(0);
  EXPECT_EQ(Reports, 0) << "unchanged limits";

  const auto MoveTo = [&](float X) { Locked([&] { MediaElement->SetPositionLow(X, 0.25f, 1.5f, 0.5f); }); };
  SC.FMouseDragging = true;
  MoveTo(-1.0f);
  Changed(false);
  Changed(false);
  CheckSynchronize(0);
  EXPECT_EQ(Reports, 0) << "held during the drag";
  EXPECT_TRUE(SC.IsUpdateFlagSet(scuSlideMinMaxChanged));
  Locked([&] {
    SC.FMouseDragging = false;
    SC.SlideMinMaxChanged(false);  // as the mouse is released
    EXPECT_FALSE(SC.IsUpdateFlagSet(scuSlideMinMaxChanged));
  });
  CheckSynchronize(0);
  EXPECT_EQ(Reports, 1);

  // In a batch: applied as it closes.
  SC.BeginUpdate();
  MoveTo(0.25f);
  Changed(false);
  CheckSynchronize(0);
  EXPECT_EQ(Reports, 1);
  Locked([&] { SC.EndUpdate(); });
  CheckSynchronize(0);
  EXPECT_EQ(Reports, 2);

  // In a bracket: held; inline afterwards: raised at once.
  SC.ChangeBegin();
  MoveTo(-1.0f);
  Changed(true);
  EXPECT_EQ(Reports, 2);
  Locked([&] {
    // (Under one hold: a batch end in between would take the gathered flag and post it.)
    SC.ChangeEnd();
    SC.SlideMinMaxChanged(true);
    EXPECT_EQ(Reports, 3);
  });
  CheckSynchronize(0);
  EXPECT_EQ(Reports, 3);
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

// The volume a medium plays at: the painter's volume times the controller's, by the slide's
// view percent, rounded half to even; nothing for muted parts or without data, and the slide
// of another medium (whose painter has no data yet) adds nothing.
TEST_F(ShowControllerNotifyTest, TheDataPlaysAtTheVolumeItsPaintersGiveIt) {
  const struct {
    const char* Name;
    int32_t ControllerVolume, PainterVolume;
    float ViewPercent;
    bool ControllerMute, PainterMute, ElementMute, OtherData;
    int32_t Want;
  } Cases[] = {
      {"full", 100, 100, 1, false, false, false, false, 100},
      {"half of 45 rounds down to even", 50, 45, 1, false, false, false, false, 22},
      {"half of 47 rounds up to even", 50, 47, 1, false, false, false, false, 24},
      {"half in view", 100, 80, 0.5f, false, false, false, false, 40},
      {"controller muted", 100, 100, 1, true, false, false, false, 0},
      {"painter muted", 100, 100, 1, false, true, false, false, 0},
      {"element muted", 100, 100, 1, false, false, true, false, 0},
      {"no data", 100, 100, 1, false, false, false, true, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNotifyController SC;
    Attach(SC);
    TkvSlide* S = LiveSlide(SC);
    TkvShowResourceData* Data = DataOf(SC);
    ASSERT_NE(Data, nullptr);
    {
      // Another presentation with its own medium.
      TkvShowControllerLock L(&SC);
      TkvSlide* Other = lmrtest::AddSlide(SC.List()->CreatePresentation(ptPresentation));
      TkvSlideElement* E = Other->CreateElement(etImage, -1);
      E->ForegroundPainter()->SetResource(new TTestMediaResource(rtVideo, u"other"));
      E->AddMasterOverride(mofForeground, false);
      Other->SetViewPercent(1);
    }
    SC.SetVolume(C.ControllerVolume);
    SC.SetMute(C.ControllerMute);
    {
      // Counted under the same lock: a frame after it shows the live slide whole again.
      TkvShowControllerLock L(&SC);
      TkvElementPainter* Painter = MediaElement->ForegroundPainter();
      Painter->SetVolume(C.PainterVolume);
      Painter->SetMute(C.PainterMute);
      MediaElement->SetInternalMute(C.ElementMute);
      S->SetViewPercent(C.ViewPercent);
      EXPECT_EQ(SC.CountResourceDataUse(C.OtherData ? nullptr : Data), C.Want);
    }
    SC.SetRenderer(nullptr);
    Renderer.reset();
  }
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

// ---------------------------------------------------------------------------
// Transport
// ---------------------------------------------------------------------------

// The seek timer runs on a timer service whose time the test moves, and the seek's tick on a
// test clock moved with it.
class ShowControllerTransportTest : public ShowControllerNotifyTest {
 protected:
  static constexpr int64_t Second = 10000000;  // progress units
  void SetUp() override {
    ShowControllerNotifyTest::SetUp();
    TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Ref<IFMXTimerService>(Timers.get()));
  }
  void TearDown() override {
    TPlatformServices::Current().RemovePlatformService<IFMXTimerService>();
    ShowControllerNotifyTest::TearDown();
  }
  // A live slide of SC whose medium lasts Duration, its progress calculated.
  TkvSlide* MediaSlide(TNotifyController& SC, int64_t Duration) {
    TkvSlide* S = LiveSlide(SC, Media = new TTestMediaResource(rtVideo, u"clip"));
    TkvShowResourceData* Data = DataOf(SC);
    EXPECT_NE(Data, nullptr);
    if (Data) Data->SetDuration(Duration);
    SC.CalculateProgress(false);
    EXPECT_EQ(SC.Duration(), Duration);
    return S;
  }
  int64_t ProgressOf(TNotifyController& SC, TkvSlide* S) {
    TkvShowControllerLock L(&SC);
    return S->Progress();
  }
  bool SlideWasToldToSeek() {
    for (const std::string& Call : Media->Log()->Taken())
      if (Call.rfind("SeekStart", 0) == 0) return true;
    return false;
  }
  // Moves both clocks on by one timer interval at a time; the slide's position after each.
  std::vector<int64_t> Hold(TNotifyController& SC, TkvSlide* S, int32_t Ms) {
    std::vector<int64_t> At{ProgressOf(SC, S)};
    for (int32_t T = 0; T < Ms; T += 15) {
      Clock.Advance(15);
      Timers->Advance(15);
      At.push_back(ProgressOf(SC, S));
    }
    return At;
  }
  Ref<TFakeTimerService> Timers{new TFakeTimerService};
  TTestClock Clock;
  TTestMediaResource* Media = nullptr;
};

// Fast forward held for 9 s moves a quarter of real time per tick at first and doubles its speed
// at 250, 500, 1000, 2000, 3000, 6000 and 8000 ms, then stands at the duration; rewinding goes
// back the same way and stands at 0. Ending the seek stops the timer and the animation.
TEST_F(ShowControllerTransportTest, AHeldSeekFollowsTheSpeedTableAndStopsAtTheEnds) {
  TNotifyController SC;
  Attach(SC);
  TkvSlide* S = MediaSlide(SC, 90 * Second);
  SC.SeekForward();
  EXPECT_TRUE(SC.InSeek());
  EXPECT_TRUE(SC.SeekTimerRunning());
  EXPECT_TRUE(SlideWasToldToSeek());
  EXPECT_EQ(SC.Animations.load(), 1);
  const std::vector<int64_t> At = Hold(SC, S, 9000);
  const struct {
    int32_t HeldMs;  // at the tick
    int64_t Step;
  } Steps[] = {{15, 37500},     {240, 37500},    {255, 75000},    {495, 75000},    {510, 150000},
               {990, 150000},   {1005, 300000},  {1995, 300000},  {2010, 600000},  {2985, 600000},
               {3000, 1200000}, {5985, 1200000}, {6000, 2400000}, {7995, 2400000}, {8010, 4800000}};
  for (const auto& St : Steps) {
    SCOPED_TRACE(St.HeldMs);
    const size_t K = size_t(St.HeldMs / 15);
    EXPECT_EQ(At[K] - At[K - 1], St.Step);
  }
  EXPECT_EQ(At[16], 600000) << "a quarter of real time for the first 240 ms";
  EXPECT_EQ(At[533], 628125000);
  EXPECT_EQ(At.back(), 90 * Second);
  EXPECT_EQ(At[At.size() - 2], 90 * Second) << "stands at the duration";
  SC.SeekEnd();
  EXPECT_FALSE(SC.InSeek());
  EXPECT_FALSE(SC.SeekTimerRunning());
  EXPECT_EQ(SC.Animations.load(), 0);
  SC.SeekEnd();
  EXPECT_EQ(SC.Animations.load(), 0) << "a second end stops nothing";

  // The slide stands at its end now: fast forward starts nothing, rewinding runs back to 0.
  SC.SeekForward();
  EXPECT_FALSE(SC.InSeek());
  SC.CalculateProgress(false);
  SC.SeekRewind();
  ASSERT_TRUE(SC.InSeek());
  const std::vector<int64_t> Back = Hold(SC, S, 12000);
  EXPECT_EQ(Back[1] - Back[0], -37500);
  EXPECT_EQ(Back.back(), 0);
  SC.SeekEnd();
  EXPECT_EQ(SC.Animations.load(), 0);
}

// Seeks that cannot move start nothing: no timer, no animation, the slide not told.
TEST_F(ShowControllerTransportTest, ASeekThatCannotMoveStartsNothing) {
  const struct {
    const char* Name;
    bool Rewinding;
    int64_t Progress;  // of a 20 s medium; -1: no current slide
  } Cases[] = {
      {"rewinding at 0", true, 0},
      {"fast forward at the end", false, 20 * Second},
      {"no current slide", false, -1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNotifyController SC;
    Attach(SC);
    if (C.Progress >= 0) {
      MediaSlide(SC, 20 * Second);
      SC.SetProgress(C.Progress);
      SlideWasToldToSeek();
    }
    if (C.Rewinding)
      SC.SeekRewind();
    else
      SC.SeekForward();
    SC.SeekStart(C.Rewinding);
    EXPECT_FALSE(SC.InSeek());
    EXPECT_FALSE(SC.SeekTimerRunning());
    EXPECT_EQ(Timers->TimerCount(), 0);
    EXPECT_EQ(SC.Animations.load(), 0);
    if (Media) {
      EXPECT_FALSE(SlideWasToldToSeek());
    }
    Media = nullptr;
    SC.SetRenderer(nullptr);
    Renderer.reset();
  }
}

// Play, pause and stop: a new state issues its command and reports once, an unchanged one
// issues nothing; the children follow.
TEST_F(ShowControllerTransportTest, OnlyAChangedPlayStateIssuesACommand) {
  TNotifyController SC, Child;
  Attach(SC);
  MediaSlide(SC, 20 * Second);
  Child.SetMasterShowController(&SC);
  int32_t Reports = 0;
  SC.OnPlayBackStateChange = [&](TObject*) { ++Reports; };
  CheckSynchronize(0);
  const struct {
    TkvPlayBackState State;
    int32_t WantReports;
  } Steps[] = {{pbsPlaying, 1}, {pbsPlaying, 0}, {pbsPaused, 1}, {pbsPaused, 0},
               {pbsStopped, 1}, {pbsStopped, 0}, {pbsPlaying, 1}};
  for (const auto& St : Steps) {
    SCOPED_TRACE(int(St.State));
    Reports = 0;
    SC.SetProgress(5 * Second);
    SC.SetPlayState(St.State);
    CheckSynchronize(0);
    EXPECT_EQ(Reports, St.WantReports);
    EXPECT_EQ(SC.PlayState(), St.State);
    EXPECT_EQ(Child.PlayState(), St.State);
    // Stopping brings the slide to its start; an unchanged state leaves it where it stands.
    EXPECT_EQ(SC.CurrentSlide()->Progress(), St.State == pbsStopped && St.WantReports ? 0 : 5 * Second);
  }
  // The preview's switch plays and pauses; the children follow it.
  for (const bool On : {false, true, false}) {
    SCOPED_TRACE(On);
    SC.SetPreviewMode(On);
    CheckSynchronize(0);
    const TkvPlayBackState Want = On ? pbsPlaying : pbsPaused;
    EXPECT_EQ(SC.PlayState(), Want);
    EXPECT_EQ(Child.PlayState(), Want);
    EXPECT_EQ(Child.PreviewMode(), On);
  }
  SC.SetPreviewMode(true);
  SC.Stop();
  EXPECT_FALSE(SC.PreviewMode());
  Child.SetMasterShowController(nullptr);
}

// A child follows its master's position: its seek counts the animation but runs no timer and
// does not tell the slide.
TEST_F(ShowControllerTransportTest, AChildRunsNoSeekTimer) {
  TNotifyController SC;
  Attach(SC);
  TkvSlide* S = MediaSlide(SC, 20 * Second);
  TNotifyController Child;
  Child.SetMasterShowController(&SC);
  {
    TkvShowControllerLock L(&SC);
    Child.FCurrentState->SetSlide(S);
  }
  Child.SeekStart(false);
  EXPECT_TRUE(Child.InSeek());
  EXPECT_EQ(Child.Animations.load(), 1);
  EXPECT_FALSE(Child.SeekTimerRunning());
  EXPECT_EQ(Timers->TimerCount(), 0);
  EXPECT_FALSE(SlideWasToldToSeek());
  Child.SeekEnd();
  EXPECT_EQ(Child.Animations.load(), 0);
  {
    TkvShowControllerLock L(&SC);
    Child.FCurrentState->Clear();
  }
  Child.SetMasterShowController(nullptr);
}

// The slide leaves the output during a seek: the ticks move nothing, and the end still stops
// the timer and the animation the start counted.
TEST_F(ShowControllerTransportTest, ASeekEndedAfterTheSlideLeftStillStopsItsAnimation) {
  TNotifyController SC;
  Attach(SC);
  TkvSlide* S = MediaSlide(SC, 20 * Second);
  SC.SeekForward();
  ASSERT_TRUE(SC.SeekTimerRunning());
  Hold(SC, S, 60);
  Media = nullptr;
  SC.ClearPresentations();
  ASSERT_EQ(SC.CurrentSlide(), nullptr);
  for (int I = 0; I < 4; ++I) {
    Clock.Advance(15);
    Timers->Advance(15);
  }
  SC.SeekEnd();
  EXPECT_FALSE(SC.InSeek());
  EXPECT_FALSE(SC.SeekTimerRunning());
  EXPECT_EQ(SC.Animations.load(), 0);
}

// The end of the media on a decode thread during a seek: the seek goes on until the main thread
// ends it (its timer belongs there).
TEST_F(ShowControllerTransportTest, GraphCompleteDuringASeekEndsItOnTheMainThread) {
  TNotifyController SC;
  Attach(SC);
  TkvSlide* S = MediaSlide(SC, 20 * Second);
  SC.SeekForward();
  ASSERT_TRUE(SC.InSeek());
  Hold(SC, S, 300);
  std::thread Decode([&] { SC.GraphComplete(); });
  Decode.join();
  EXPECT_TRUE(SC.InSeek());
  EXPECT_TRUE(SC.SeekTimerRunning());
  CheckSynchronize(0);
  EXPECT_FALSE(SC.InSeek());
  EXPECT_FALSE(SC.SeekTimerRunning());
  EXPECT_EQ(Timers->TimerCount(), 0);
  EXPECT_EQ(SC.Animations.load(), 0);
}

// The position drag pauses the slide and counts an animation until it ends, once, also on the
// children; it remembers the slide under black.
TEST_F(ShowControllerTransportTest, APositionDragIsCountedOnceAndReachesTheChildren) {
  TNotifyController SC;
  Attach(SC);
  TkvSlide* S = MediaSlide(SC, 20 * Second);
  TNotifyController Child;
  Child.SetMasterShowController(&SC);
  {
    TkvShowControllerLock L(&SC);
    Child.FCurrentState->SetSlide(S);
  }
  SC.ProgressStart();
  SC.ProgressStart();
  EXPECT_TRUE(SC.InProgress());
  EXPECT_TRUE(Child.InProgress());
  EXPECT_EQ(SC.Animations.load(), 1);
  EXPECT_EQ(Child.Animations.load(), 1);
  SC.FBlackScreen = true;
  SC.FLastCalculateProgress = 7;
  SC.ProgressEnd();
  SC.ProgressEnd();
  SC.FBlackScreen = false;
  EXPECT_FALSE(SC.InProgress());
  EXPECT_FALSE(Child.InProgress());
  EXPECT_EQ(SC.Animations.load(), 0);
  EXPECT_EQ(Child.Animations.load(), 0);
  EXPECT_EQ(SC.FLastCalculateProgress, 0);
  EXPECT_EQ(SC.BlackLogoSlide(), S);
  {
    TkvShowControllerLock L(&SC);
    Child.FCurrentState->Clear();
  }
  Child.SetMasterShowController(nullptr);
}

}  // namespace
