// The show controller on a real output renderer (GL on llvmpipe, surfaceless EGL) with a real
// prepare thread: its life and links, messages and update order, geometry and renderer binding,
// go-live through the prepare pass, and the playback state. Slides carry elements of the test
// media kind, whose data records its preparation and can stay not ready like opening media.
#include "LM.ShowController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementPowerPoint.h"
#include "LM.SlideElementText.h"
#include "LM.TokenData.h"
#include "RendererTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::TextOf;
using lmrtest::TTestMediaData;
using lmrtest::TTestMediaLog;
using lmrtest::TTestMediaResource;
using lmrtest::WaitUntil;

// Media that is still opening after its prepare while Opening is set: the slide is not ready
// until the test sets the data ready.
class TOpeningResource : public TTestMediaResource {
 public:
  using TTestMediaResource::TTestMediaResource;
  std::atomic<bool> Opening{false};
  std::atomic<TkvShowResourceData*> LastData{nullptr};

  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override {
    TkvShowControllerBase* Controller = ShowController();
    if (!Controller) return nullptr;
    auto* Data = new TOpeningData(Controller->ResourceDataList(), Log(), this);
    Data->SetDataHash(ADataHash);
    Data->Assign(this);
    LastData = Data;
    return Data;
  }

 private:
  class TOpeningData : public TTestMediaData {
   public:
    TOpeningData(const Ref<IkvShowResourceDataList>& Owner, std::shared_ptr<TTestMediaLog> Log,
                 TOpeningResource* Resource)
        : TTestMediaData(Owner, std::move(Log)), FResource(Resource) {}
    bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override {
      const bool Result = TTestMediaData::Prepare(Flag, Element, Resource);
      if (FResource->Opening) SetReady(false);
      return Result;
    }

   private:
    TOpeningResource* FResource;
  };
};

// Counts the geometry reports the renderer or the setters send. Going, it waits until the
// collector has freed the data its end handed over (else still queued at the test's exit).
class TProbeController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TProbeController() override { SetRenderer(nullptr); }
  std::atomic<int32_t> SizeChanges{0};
  void OutputSizeChanged() override {
    SizeChanges.fetch_add(1);
    TkvShowController::OutputSizeChanged();
  }
  // Run when a presentation asks for the target size (as its aspect is computed).
  std::function<void()> OnTargetSize;
  TRect TargetSize() override {
    if (OnTargetSize) OnTargetSize();
    return TkvShowController::TargetSize();
  }
  TkvPresentationList* List() const { return PresentationList(); }
};

// A slide of P showing one element of the given resource.
TkvSlide* SlideShowing(TkvPresentation* P, TkvShowResource* R) {
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  E->BackgroundPainter()->SetResource(R);
  E->AddMasterOverride(mofBackground, false);
  return S;
}

// A presentation of the controller with N slides, each with its own test media.
TkvPresentation* PresentationOf(TProbeController& SC, int N, TkvPresentationType Type = ptPresentation) {
  TkvShowControllerLock L(&SC);
  TkvPresentation* P = SC.List()->CreatePresentation(Type);
  for (int I = 0; I < N; ++I) SlideShowing(P, new TTestMediaResource(rtImage, String(u"slide ") + char16_t(u'0' + I)));
  P->SetCurrentSlideNum(1);
  return P;
}

template <typename F>
auto Under(TkvShowControllerBase& SC, F&& Fn) {
  TkvShowControllerLock L(&SC);
  return Fn();
}

class ShowControllerTest : public rendertest::RendererTest {
 protected:
  // A controller of that mode painting through a live renderer of 64 x 48.
  void Attach(TProbeController& SC, TkvPresentationDisplayMode Mode = dmLive) {
    SC.SetDisplayMode(Mode);
    if (!Renderer) Renderer = MakeRenderer(Mode, 64, 48);
    SC.SetRenderer(Renderer.get());
  }
  // Waits until the slide is the paint state's, or a frame has taken it over from there.
  static bool PaintStateHolds(TProbeController& SC, TkvSlide* S) {
    return WaitUntil([&] { return Under(SC, [&] { return SC.PaintSlide() == S || SC.ActiveSlide() == S; }); });
  }
  // A frame has taken S over: it is on the output.
  static bool ActiveHolds(TProbeController& SC, TkvSlide* S) {
    return WaitUntil([&] { return Under(SC, [&] { return SC.ActiveSlide() == S; }); });
  }
  std::unique_ptr<TkvPresentationsRenderer> Renderer;
};

// ---------------------------------------------------------------------------
// Life and links
// ---------------------------------------------------------------------------

TEST_F(ShowControllerTest, ANewControllerStartsAtItsDefaults) {
  TProbeController A;
  TProbeController B;
  EXPECT_EQ(B.Index(), A.Index() + 1);
  EXPECT_EQ(A.OutputSize(), TRect(0, 0, 64, 48));
  EXPECT_EQ(A.OutputWidth(), 64);
  EXPECT_EQ(A.OutputHeight(), 48);
  EXPECT_DOUBLE_EQ(A.OutputAspect(), 1.3333);
  EXPECT_EQ(A.TargetSize(), TRect(0, 0, 64, 48));
  EXPECT_EQ(A.Volume(), 100);
  EXPECT_FALSE(A.Mute());
  EXPECT_EQ(A.WindowScale(), 1.0f);
  EXPECT_EQ(A.PlayState(), pbsStopped);
  EXPECT_EQ(A.CurrentSlide(), nullptr);
  EXPECT_TRUE(A.Ready());
  EXPECT_FALSE(A.BookMarkActive());
  EXPECT_TRUE(A.AutoCleanup());
  EXPECT_EQ(A.DisplayMode(), dmEdit);
  EXPECT_EQ(A.TextRenderCache(), TkvShowControllerBase::SharedTextRenderCache());
  ASSERT_NE(A.PrepareThread(), nullptr);
  EXPECT_EQ(A.PrepareThread()->Name(), u"ShowControllerPrepare");
  EXPECT_EQ(A.PresentationCount(), 0);
}

// A child shares its master's lock and resource data; moving to another master leaves the old
// one's children; a master that goes first lets every child go, so none keeps a dangling master
// (each child's own lock serves it again).
TEST_F(ShowControllerTest, ChildrenFollowTheirMasterAndAreLetGoWhenItGoes) {
  TProbeController C1, C2;
  auto M1 = std::make_unique<TProbeController>();
  TProbeController M2;
  C1.SetMasterShowController(M1.get());
  C2.SetMasterShowController(M1.get());
  ASSERT_EQ(M1->Children().Count(), 2);
  EXPECT_EQ(M1->Children().Items(0), &C1);
  EXPECT_EQ(C1.ResourceDataList(), M1->ResourceDataList());
  EXPECT_EQ(C1.ResourceDataList()->ShowController(), M1.get());

  // The shared lock: C1 held on another thread keeps M1 and C2 from being try-locked.
  std::atomic<bool> Held{false}, Release{false};
  std::thread Holder([&] {
    C1.Lock();
    Held = true;
    while (!Release) std::this_thread::yield();
    C1.UnLock();
  });
  ASSERT_TRUE(WaitUntil([&] { return Held.load(); }));
  EXPECT_FALSE(C2.TryLock());
  EXPECT_FALSE(M1->TryLock());
  Release = true;
  Holder.join();
  ASSERT_TRUE(C2.TryLock());
  EXPECT_EQ(M1->LockDepth(), 1);
  C2.UnLock();

  // The same master again changes nothing; another master takes the child over.
  C2.SetMasterShowController(M1.get());
  EXPECT_EQ(M1->Children().Count(), 2);
  C2.SetMasterShowController(&M2);
  EXPECT_EQ(M1->Children().Count(), 1);
  EXPECT_EQ(M2.Children().IndexOf(&C2), 0);
  EXPECT_EQ(C2.ResourceDataList(), M2.ResourceDataList());
  C2.SetMasterShowController(M1.get());

  M1.reset();
  EXPECT_EQ(C1.MasterShowController(), nullptr);
  EXPECT_EQ(C2.MasterShowController(), nullptr);
  C1.Lock();
  EXPECT_EQ(C1.LockDepth(), 1);
  C1.UnLock();
}

TEST_F(ShowControllerTest, LockShowControllersLocksWhatIsGiven) {
  TProbeController A, B;
  struct TCase {
    TkvShowControllerBase* First;
    TkvShowControllerBase* Second;
    int32_t DepthA, DepthB;
  } Cases[] = {{&A, nullptr, 1, 0}, {nullptr, nullptr, 0, 0}, {&A, &B, 1, 1}, {&A, &A, 2, 0}};
  for (const TCase& C : Cases) {
    const TkvShowControllerPair Pair = LockShowControllers(C.First, C.Second);
    EXPECT_EQ(A.LockDepth(), C.DepthA);
    EXPECT_EQ(B.LockDepth(), C.DepthB);
    UnLockShowControllers(Pair);
    EXPECT_EQ(A.LockDepth(), 0);
    EXPECT_EQ(B.LockDepth(), 0);
  }
}

// ---------------------------------------------------------------------------
// Messages and the update order
// ---------------------------------------------------------------------------

// Inside an update batch the notifications are gathered; the batch's end sends them in the
// controller's order (selection, caret, playback type, playback state, slide, show end),
// whatever order they were asked in.
// Loading holds back slide change and show end.
TEST_F(ShowControllerTest, GatheredNotificationsReachTheMainThreadInTheirOrder) {
  TProbeController SC;
  std::vector<std::string> Events;
  SC.OnSelectionChange = [&](TObject*) { Events.push_back("selection"); };
  SC.OnCaretChange = [&](TObject*) { Events.push_back("caret"); };
  SC.OnSlideChange = [&](TObject*) { Events.push_back("slide"); };
  SC.OnShowEnd = [&](TObject*) { Events.push_back("end"); };
  SC.OnPlayBackStateChange = [&](TObject*) { Events.push_back("state"); };
  SC.OnPlayBackTypeChange = [&](TObject*) { Events.push_back("type"); };

  SC.BeginUpdate();
  SC.ShowEnded();
  SC.CurrentSlideChanged();
  SC.PlayBackStateChanged();
  SC.CaretChanged();
  SC.PlayBackTypeChanged();
  SC.SelectionChanged();
  EXPECT_TRUE(Events.empty());
  SC.EndUpdate();
  CheckSynchronize(0);
  EXPECT_EQ(Events, (std::vector<std::string>{"selection", "caret", "type", "state", "slide", "end"}));

  Events.clear();
  SC.BeginLoad();
  SC.CurrentSlideChanged();
  SC.ShowEnded();
  SC.SelectionChanged();
  CheckSynchronize(0);
  SC.EndLoad();
  EXPECT_EQ(Events, std::vector<std::string>{"selection"});
  // A number the handle does not know is ignored.
  SC.MsgHandle()->PostMessage(12345, 0, 0);
  CheckSynchronize(0);
  EXPECT_EQ(Events, std::vector<std::string>{"selection"});
}

TEST_F(ShowControllerTest, AMessageSentBeforeTheControllerWentIsNotDelivered) {
  auto Fired = std::make_shared<int>(0);
  {
    TProbeController SC;
    SC.OnSlideChange = [Fired](TObject*) { ++*Fired; };
    SC.OnSelectionChange = [Fired](TObject*) { ++*Fired; };
    SC.CurrentSlideChanged();
    SC.SelectionChanged();
  }
  CheckSynchronize(0);
  EXPECT_EQ(*Fired, 0);
}

// ---------------------------------------------------------------------------
// Geometry and the renderer
// ---------------------------------------------------------------------------

TEST_F(ShowControllerTest, OutputAndTargetGeometryWithoutRenderer) {
  struct TCase {
    TRect Target, Output;
    double Aspect;
    TRect Actual;
    int32_t Area;
  } Cases[] = {
      {TRect(0, 0, 1920, 1080), TRect(0, 0, 1000, 1000), 1.0, TRect(420, 0, 1500, 1080), 1500},
      {TRect(0, 0, 1920, 1080), TRect(0, 0, 1920, 1080), 1.7778, TRect(0, 0, 1920, 1080), 1500},
      {TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 768), 1.3333, TRect(0, 0, 1024, 768), 896},
  };
  for (const TCase& C : Cases) {
    TProbeController SC;
    SC.SetTargetSize(C.Target);
    SC.SetOutputSize(C.Output);
    EXPECT_DOUBLE_EQ(SC.OutputAspect(), C.Aspect);
    EXPECT_EQ(SC.ActualTargetSize(), C.Actual);
    EXPECT_EQ(SC.TargetArea(), C.Area);
    EXPECT_EQ(SC.Zoom(), 1.0f);
    EXPECT_EQ(SC.OutputScale(), 1.0f);
    // The same size again reports nothing.
    const int32_t Before = SC.SizeChanges.load();
    SC.SetOutputSize(C.Output);
    SC.SetTargetSize(C.Target);
    EXPECT_EQ(SC.SizeChanges.load(), Before);
  }
}

TEST_F(ShowControllerTest, LiveModeRenamesThePrepareThreadAndDropsTheTextCache) {
  struct TCase {
    TkvPresentationDisplayMode Mode;
    const char16_t* Name;
    bool Cache;
  } Cases[] = {{dmLive, u"ShowControllerPrepare (Live)", false},
               {dmPreviewEditorTransition, u"ShowControllerPrepare (PreviewEditorTran)", true},
               {dmThumbs, u"ShowControllerPrepare (Thumbs)", false},
               {dmEdit, u"ShowControllerPrepare (Edit)", true}};
  TProbeController SC;
  for (const TCase& C : Cases) {
    SC.SetDisplayMode(C.Mode);
    EXPECT_EQ(SC.PrepareThread()->Name(), C.Name);
    EXPECT_EQ(SC.TextRenderCache() != nullptr, C.Cache);
  }
}

// An attached renderer is the source of the sizes and reports its changes back; in the editing
// mode the zoom border follows the window scale; detaching an owned renderer frees it.
TEST_F(ShowControllerTest, TheRendererOwnsTheSizesOnceAttached) {
  TProbeController SC;
  SC.SetDisplayMode(dmEdit);
  Handles.push_back(rendertest::WindowlessHandle(1280, 720));
  TkvPresentationsRenderer* R = SC.CreateRenderer(Handles.back(), TRect(0, 0, 1280, 720), false);
  ASSERT_NE(R, nullptr);
  EXPECT_TRUE(SC.OwnsRenderer());
  EXPECT_EQ(R->ShowControllerCount(), 1);
  EXPECT_EQ(SC.OutputSize(), TRect(0, 0, 1280, 720));
  EXPECT_NEAR(SC.OutputAspect(), 1.7778, 1e-9);
  const int32_t Before = SC.SizeChanges.load();
  SC.SetOutputSize(TRect(0, 0, 640, 480));
  EXPECT_GT(SC.SizeChanges.load(), Before);
  EXPECT_EQ(SC.OutputWidth(), 640);
  EXPECT_NEAR(SC.OutputAspect(), 1.3333, 1e-9);
  SC.SetRenderer(nullptr);
  EXPECT_EQ(SC.Renderer(), nullptr);
  EXPECT_FALSE(SC.OwnsRenderer());
  EXPECT_EQ(SC.Zoom(), 1.0f);
}

// The margin the editing modes keep around the slide, read back from the renderer's context:
// 64 window-scaled pixels against the output's shorter side, following the scale and the
// output; the other modes keep none.
TEST_F(ShowControllerTest, TheZoomBorderFollowsScaleAndOutputInTheEditingModes) {
  struct TCase {
    TkvPresentationDisplayMode Mode;
    float AtOne, AtTwo, AtTwoSmaller;
  } Cases[] = {
      {dmEdit, 0.0889f, 0.1778f, 0.2667f}, {dmPreviewEditorTransition, 0.0889f, 0.1778f, 0.2667f}, {dmLive, 0, 0, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(int(C.Mode));
    TProbeController SC;
    SC.SetDisplayMode(C.Mode);
    Handles.push_back(rendertest::WindowlessHandle(1280, 720));
    TkvPresentationsRenderer* R = SC.CreateRenderer(Handles.back(), TRect(0, 0, 1280, 720), false);
    ASSERT_NE(R, nullptr);
    const Ref<IkvContextDims> Dims = R->Context()->GetDims();
    EXPECT_NEAR(Dims->GetZoomBorder(), C.AtOne, 1e-4);
    SC.SetWindowScale(2);
    EXPECT_NEAR(Dims->GetZoomBorder(), C.AtTwo, 1e-4);
    SC.SetOutputSize(TRect(0, 0, 640, 480));
    EXPECT_NEAR(Dims->GetZoomBorder(), C.AtTwoSmaller, 1e-4) << "128 / 480";
    SC.SetRenderer(nullptr);
  }
}

// ---------------------------------------------------------------------------
// Go-live
// ---------------------------------------------------------------------------

TEST_F(ShowControllerTest, NoneTakesNoLockAndPaintRecordsNothing) {
  TProbeController SC;
  Attach(SC);
  TkvPresentation* P = PresentationOf(SC, 2);
  std::atomic<bool> Held{false}, Release{false};
  std::thread Holder([&] {
    SC.Lock();
    Held = true;
    while (!Release) std::this_thread::yield();
    SC.UnLock();
  });
  ASSERT_TRUE(WaitUntil([&] { return Held.load(); }));
  SC.GoLive(lsNone, P->SlideList()->Items(0), false, true);
  Release = true;
  Holder.join();

  SC.GoLive(lsPaint, P->SlideList()->Items(0), false, true);
  EXPECT_EQ(SC.PrepareSlideOfState(), nullptr);
  EXPECT_EQ(SC.PaintSlide(), nullptr);
  EXPECT_EQ(SC.CurrentSlide(), nullptr);
}

// A slide goes live through the prepare thread to the paint state; media still opening leaves
// it delayed until its data is ready; a slide prepared elsewhere still asks for a paint.
TEST_F(ShowControllerTest, APreparedSlideIsPaintedAndOneNotReadyWaits) {
  TProbeController SC;
  Attach(SC);
  auto Presents = CountPresents(*Renderer);
  TkvPresentation* P = PresentationOf(SC, 1);
  auto* Opening = new TOpeningResource(rtVideo, u"opening");
  TkvSlide* Slow = Under(SC, [&] { return SlideShowing(P, Opening); });
  TkvSlide* First = P->SlideList()->Items(0);

  SC.GoLive(lsNextPresentation, First, false, true);
  ASSERT_TRUE(PaintStateHolds(SC, First));
  EXPECT_EQ(SC.CurrentSlide(), First);
  EXPECT_EQ(SC.PlayState(), pbsPlaying);

  Opening->Opening = true;
  SC.GoLive(lsSlide, Slow, false, true);
  ASSERT_TRUE(WaitUntil([&] { return Under(SC, [&] { return SC.DelayedSlide() == Slow; }); }));
  EXPECT_EQ(SC.PaintSlide(), nullptr);

  const int32_t Before = Presents->load();
  SC.SlidePrepared(First);
  EXPECT_EQ(Under(SC, [&] { return SC.DelayedSlide(); }), Slow);
  EXPECT_TRUE(WaitUntil([&] { return Presents->load() > Before; }));

  ASSERT_NE(Opening->LastData.load(), nullptr);
  Opening->LastData.load()->SetReady(true);
  ASSERT_TRUE(PaintStateHolds(SC, Slow));
  EXPECT_EQ(Under(SC, [&] { return SC.DelayedSlide(); }), nullptr);
}

// The presentation of the slide sent out shows its tokens as the output asks: values live, on
// fold-back and in the transition preview, names elsewhere. Another presentation is untouched.
TEST_F(ShowControllerTest, TheSlidesTokensShowValuesOnlyWhereTheServiceIsShown) {
  const struct {
    TkvPresentationDisplayMode Mode;
    TkvTokenEditMode Want;
  } Cases[] = {{dmLive, temDisplay}, {dmFoldBack, temDisplay}, {dmPreviewTransition, temDisplay},
               {dmEdit, temEdit},    {dmPreview, temEdit},     {dmPreviewEdit, temEdit},
               {dmThumbs, temEdit}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(int(C.Mode));
    TProbeController SC;
    SC.SetDisplayMode(C.Mode);
    TkvPresentation* P = PresentationOf(SC, 1);
    TkvPresentation* Other = PresentationOf(SC, 1);
    const TkvTokenEditMode Before = C.Want == temDisplay ? temHybrid : temDisplay;
    P->TokenData()->SetEditMode(Before);
    Other->TokenData()->SetEditMode(Before);
    SC.GoLive(lsNextPresentation, P->SlideList()->Items(0), false, false);
    EXPECT_EQ(P->TokenData()->EditMode(), C.Want);
    EXPECT_EQ(Other->TokenData()->EditMode(), Before);
  }
}

// A request that arrives while the pass prepares a slide makes the pass start over with it.
TEST_F(ShowControllerTest, ANewRequestDuringAPassRestartsIt) {
  TProbeController SC;
  Attach(SC);
  TkvPresentation* P = PresentationOf(SC, 0);
  auto* Held = new TTestMediaResource(rtImage, u"held");
  TkvSlide* A = Under(SC, [&] { return SlideShowing(P, Held); });
  TkvSlide* B = Under(SC, [&] { return SlideShowing(P, new TTestMediaResource(rtImage, u"b")); });
  Held->Log()->HoldPrepare = true;
  SC.GoLive(lsNextPresentation, A, false, true);
  ASSERT_TRUE(WaitUntil([&] { return Held->Log()->PrepareEntered.load(); }));
  // The pass holds the lock while it prepares; the request waits for it on another thread.
  std::thread Requester([&] { SC.GoLive(lsSlide, B, false, true); });
  Held->Log()->ReleasePrepare();
  Requester.join();
  ASSERT_TRUE(PaintStateHolds(SC, B));
  EXPECT_EQ(SC.CurrentSlide(), B);
}

// A request that the running pass took up by itself (it was recorded while the pass prepared
// another slide) is started afterwards: starting it leaves the pass working on it, so the
// slide is prepared and painted rather than dropped.
TEST_F(ShowControllerTest, StartingARequestThePassAlreadyTookKeepsIt) {
  TProbeController SC;
  Attach(SC);
  TkvPresentation* P = PresentationOf(SC, 0);
  auto* HeldA = new TTestMediaResource(rtImage, u"a");
  auto* HeldB = new TTestMediaResource(rtImage, u"b");
  TkvSlide* A = Under(SC, [&] { return SlideShowing(P, HeldA); });
  TkvSlide* B = Under(SC, [&] { return SlideShowing(P, HeldB); });
  HeldA->Log()->HoldPrepare = true;
  HeldB->Log()->HoldPrepare = true;
  SC.GoLive(lsNextPresentation, A, false, true);
  ASSERT_TRUE(WaitUntil([&] { return HeldA->Log()->PrepareEntered.load(); }));
  SC.GoLiveLow(lsSlide, B, false, false, false);
  HeldA->Log()->ReleasePrepare();
  ASSERT_TRUE(WaitUntil([&] { return HeldB->Log()->PrepareEntered.load(); }));
  ASSERT_TRUE(Under(SC, [&] { return SC.InThreadPrepareSlide() && !SC.PrepareSlideOfState(); }));
  SC.GoLivePrepare(lsSlide, false);
  HeldB->Log()->ReleasePrepare();
  ASSERT_TRUE(PaintStateHolds(SC, B));
  EXPECT_TRUE(Under(SC, [&] { return B->Prepared(); }));
  EXPECT_EQ(SC.CurrentSlide(), B);
}

// The screen switches, one row per case: what the controller shows and remembers afterwards.
TEST_F(ShowControllerTest, ScreenSwitchesAndBookmarks) {
  enum TStep { Black, Logo, Clear, UnBlack };
  struct TCase {
    const char* Name;
    bool BlackPresentation, LogoPresentation;
    std::vector<TStep> Steps;
    bool WantBlack, WantLogo, WantClear;
    bool BlackLogoIsFirst;
  } Cases[] = {
      {"black without a black presentation", false, false, {Black}, false, false, false, false},
      {"black, then logo", true, true, {Black, Logo}, false, true, false, true},
      {"clear during black", true, false, {Black, Clear}, true, false, true, true},
      {"clear during black, then un-black", true, false, {Black, Clear, UnBlack}, false, false, true, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TProbeController SC;
    Attach(SC);
    TkvPresentation* Show = PresentationOf(SC, 2);
    TkvPresentation* BlackP = PresentationOf(SC, 1);
    TkvPresentation* LogoP = PresentationOf(SC, 1);
    if (C.BlackPresentation) SC.SetBlackPresentation(BlackP);
    if (C.LogoPresentation) SC.SetLogoPresentation(LogoP);
    TkvSlide* First = Show->SlideList()->Items(0);
    SC.GoLive(lsNextPresentation, First, false, true);
    ASSERT_TRUE(PaintStateHolds(SC, First));
    for (TStep S : C.Steps) {
      switch (S) {
        case Black: SC.SetBlackScreen(true); break;
        case Logo: SC.SetLogoScreen(true); break;
        case Clear: SC.SetClearScreen(true); break;
        case UnBlack: SC.SetBlackScreen(false); break;
        default: break;
      }
      if (S == Clear) {
        EXPECT_EQ(Under(SC, [&] { return SC.PrepareSlideOfState(); }), nullptr);
      }
      SC.PrepareThread()->WaitForPause(0);
    }
    EXPECT_EQ(SC.BlackScreen(), C.WantBlack);
    EXPECT_EQ(SC.LogoScreen(), C.WantLogo);
    EXPECT_EQ(SC.ClearScreen(), C.WantClear);
    EXPECT_EQ(SC.BlackLogoSlide() == First, C.BlackLogoIsFirst);
    EXPECT_EQ(SC.CurrentSlide(), First);
    SC.SetRenderer(nullptr);
    Renderer.reset();
  }
}

// Leaving a presentation marks it for deletion unless it is the black or logo presentation or
// holds the bookmark, and never in the editing mode; a bookmark already taken is kept.
TEST_F(ShowControllerTest, AutoCleanupMarksThePresentationLeft) {
  struct TCase {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    bool LeaveBlack;
    TkvGoLiveState Request;
    bool Marked;
  } Cases[] = {
      {"live", dmLive, false, lsNextPresentation, true},
      {"editing", dmEdit, false, lsNextPresentation, false},
      {"the black presentation", dmLive, true, lsNextPresentation, false},
      {"the bookmark's presentation", dmLive, false, lsNextPresSaveBookMark, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TProbeController SC;
    Attach(SC, C.Mode);
    TkvPresentation* A = PresentationOf(SC, 1);
    TkvPresentation* B = PresentationOf(SC, 1);
    TkvPresentation* D = PresentationOf(SC, 1);
    if (C.LeaveBlack) SC.SetBlackPresentation(A);
    SC.GoLive(lsNextPresentation, A->SlideList()->Items(0), false, true);
    ASSERT_TRUE(PaintStateHolds(SC, A->SlideList()->Items(0)));
    SC.GoLive(C.Request, B->SlideList()->Items(0), false, true);
    ASSERT_TRUE(PaintStateHolds(SC, B->SlideList()->Items(0)));
    // The mark is the request's; a frame that has finished the change since hands it on to A
    // (and may have freed it once B was on the output).
    EXPECT_EQ(Under(SC,
                    [&] {
                      bool Held = false;
                      for (int32_t I = 0; I < SC.PresentationCount(); ++I) Held = Held || SC.GetPresentation(I) == A;
                      return SC.DeletePresentation() == A || !Held || A->Deleted();
                    }),
              C.Marked);
    if (C.Request == lsNextPresSaveBookMark) {
      // A second interruption keeps the first bookmark.
      EXPECT_EQ(SC.BookMarkSlide(), A->SlideList()->Items(0));
      SC.GoLive(lsNextPresSaveBookMark, D->SlideList()->Items(0), false, true);
      ASSERT_TRUE(PaintStateHolds(SC, D->SlideList()->Items(0)));
      EXPECT_EQ(SC.BookMarkSlide(), A->SlideList()->Items(0));
      EXPECT_TRUE(SC.BookMarkActive());
      EXPECT_EQ(SC.BookMarkPresentation(), A);
      // Coming back: the bookmark's slide is current again and the bookmark is gone; a second
      // restore without a bookmark changes nothing.
      SC.GoLive(lsRestoreBookMark, nullptr, false, true);
      ASSERT_TRUE(PaintStateHolds(SC, A->SlideList()->Items(0)));
      EXPECT_EQ(SC.CurrentSlide(), A->SlideList()->Items(0));
      EXPECT_FALSE(SC.BookMarkActive());
      EXPECT_EQ(SC.PlayState(), pbsPlaying);
      SC.GoLive(lsRestoreBookMark, nullptr, false, true);
      EXPECT_EQ(SC.PrepareSlideOfState(), nullptr);
      EXPECT_EQ(SC.CurrentSlide(), A->SlideList()->Items(0));
    }
    SC.SetRenderer(nullptr);
    Renderer.reset();
  }
}

// The options sample switches black off and shows a sample next-item text for as many lines
// as the fold-back output's next-item element has; its restore brings the switches and the
// text back, and black goes live again.
TEST_F(ShowControllerTest, TheOptionsSampleSavesAndRestoresTheSwitchesAndText) {
  TProbeController SC;
  Attach(SC);
  SC.SetDisplayType(dtFoldBack);
  SC.UpdateFoldBackNextItem(u"Psalm 23");
  TkvPresentation* Show = PresentationOf(SC, 1);
  TkvPresentation* Options = PresentationOf(SC, 2);
  SC.SetBlackPresentation(PresentationOf(SC, 1));
  TkvSlide* First = Show->SlideList()->Items(0);
  SC.GoLive(lsNextPresentation, First, false, true);
  // Each step waits for its slide to be on the output, as an operator would see it, before the
  // next switch changes what a frame still to come would do with it.
  ASSERT_TRUE(ActiveHolds(SC, First));
  SC.SetBlackScreen(true);
  SC.PrepareThread()->WaitForPause(0);

  TkvSlide* One = Options->SlideList()->Items(0);
  TkvSlide* Two = Options->SlideList()->Items(1);
  ASSERT_TRUE(Under(SC, [&] { return Two->SetStylePropertyValue(u"NextLine_Attributes", u"Line_Count", dtInt, 2); }));
  struct TCase {
    TkvSlide* Slide;
    const char16_t* Text;
  } Cases[] = {{One, u"next line"}, {Two, u"next line 1\r\nnext line 2"}};
  for (const TCase& C : Cases) {
    SC.GoLive(lsOptions, C.Slide, false, true);
    ASSERT_TRUE(ActiveHolds(SC, C.Slide));
    EXPECT_TRUE(SC.OptionsActive());
    EXPECT_FALSE(SC.BlackScreen());
    EXPECT_EQ(SC.FoldBackNextItem(), C.Text);
  }
  SC.GoLive(lsRestoreOptions, nullptr, false, true);
  ASSERT_TRUE(PaintStateHolds(SC, SC.BlackPresentation()->SlideList()->Items(0)))
      << "paint " << SC.PaintSlide() << ", active " << SC.ActiveSlide() << ", paused " << SC.PausedSlide()
      << ", the black slide " << SC.BlackPresentation()->SlideList()->Items(0) << ", active state "
      << int(SC.ActiveGoLiveState());
  EXPECT_FALSE(SC.OptionsActive());
  EXPECT_TRUE(SC.BlackScreen());
  EXPECT_EQ(SC.FoldBackNextItem(), u"Psalm 23");
  EXPECT_EQ(SC.CurrentSlide(), First);
  EXPECT_EQ(SC.ActiveGoLiveState(), lsBlack);
}

// The fed texts reach only a fold-back output, and each one-value form keeps the other value.
TEST_F(ShowControllerTest, FoldBackTextsReachOnlyAFoldBackOutput) {
  struct TStep {
    const char16_t* Text;
    int64_t Left;
    bool TextOnly, LeftOnly;
    const char16_t* WantText;
    int64_t WantLeft;
  } Steps[] = {{u"Psalm 23", 50, false, false, u"Psalm 23", 50},
               {u"Amen", 0, true, false, u"Amen", 50},
               {u"", 70, false, true, u"Amen", 70}};
  for (const TkvPresentationDisplayType Type : {dtFoldBack, dtMain, dtAltOutput}) {
    TProbeController SC;
    SC.SetDisplayType(Type);
    for (const TStep& S : Steps) {
      if (S.TextOnly)
        SC.UpdateFoldBackNextItem(S.Text);
      else if (S.LeftOnly)
        SC.UpdateFoldBackDurationLeft(S.Left);
      else
        SC.UpdateFoldBackNextItem(S.Text, S.Left);
      const bool FoldBack = Type == dtFoldBack;
      EXPECT_EQ(SC.FoldBackNextItem(), FoldBack ? String(S.WantText) : String()) << int(Type);
      EXPECT_EQ(SC.FoldBackDurationLeft(), FoldBack ? S.WantLeft : 0) << int(Type);
    }
  }
}

// A slide change waiting while black is on is parked beneath black by the abort, and is what
// the output counts as active.
TEST_F(ShowControllerTest, AbortGoLiveDuringBlackParksTheSlide) {
  TProbeController SC;
  Attach(SC);
  TkvPresentation* Show = PresentationOf(SC, 2);
  SC.SetBlackPresentation(PresentationOf(SC, 1));
  TkvSlide* First = Show->SlideList()->Items(0);
  TkvSlide* Second = Show->SlideList()->Items(1);
  SC.GoLive(lsNextPresentation, First, false, true);
  ASSERT_TRUE(PaintStateHolds(SC, First));
  SC.SetBlackScreen(true);
  SC.PrepareThread()->WaitForPause(0);
  SC.GoLive(lsSlide, Second, false, false);
  EXPECT_EQ(SC.PrepareSlideOfState(), Second);
  SC.AbortGoLive();
  EXPECT_EQ(SC.PausedSlide(), Second);
  EXPECT_EQ(SC.ActiveSlide(), Second);
  EXPECT_EQ(SC.PrepareSlideOfState(), nullptr);
  EXPECT_EQ(SC.PaintSlide(), nullptr);
  EXPECT_TRUE(SC.BlackScreen());
}

// ---------------------------------------------------------------------------
// Playback
// ---------------------------------------------------------------------------

TEST_F(ShowControllerTest, VolumeReachesEveryChildAndProgressOnlyTheMaster) {
  TProbeController M, C1, C2;
  C1.SetMasterShowController(&M);
  C2.SetMasterShowController(&M);
  C1.SetVolume(40);
  C2.SetVolume(60);
  int32_t MasterStates = 0;
  M.OnPlayBackStateChange = [&](TObject*) { ++MasterStates; };
  M.SetVolume(100);
  EXPECT_EQ(C1.Volume(), 100);
  EXPECT_EQ(C2.Volume(), 100);
  CheckSynchronize(0);
  EXPECT_EQ(MasterStates, 0);

  int32_t ChildProgress = 0;
  C1.OnProgressChange = [&](TObject*) { ++ChildProgress; };
  C1.FProgressValid = true;
  C1.FProgress = 5;
  C1.UpdateProgress();
  EXPECT_EQ(ChildProgress, 0);
}

TEST_F(ShowControllerTest, TwoStateChangesBeforeTheMainThreadRunsGiveOneReport) {
  TProbeController SC;
  int32_t States = 0;
  SC.OnPlayBackStateChange = [&](TObject*) { ++States; };
  SC.SetMute(true);
  SC.SetVolume(50);
  CheckSynchronize(0);
  EXPECT_EQ(States, 1);
  SC.SetMute(false);
  CheckSynchronize(0);
  EXPECT_EQ(States, 2);
}

TEST_F(ShowControllerTest, BlackOrLogoIsAnAttributeEvenWithoutASlide) {
  TProbeController SC;
  EXPECT_FALSE(SC.HotPlayBackAttributes().Contains(pbaBlackOrLogo));
  SC.FBlackScreen = true;
  EXPECT_TRUE(SC.HotPlayBackAttributes().Contains(pbaBlackOrLogo));
}

// The end of the media comes on a decode-like thread while the main thread holds the lock: it
// completes without the lock, restarts a repeating slide (false) or ends it (true), and reaches
// every child.
TEST_F(ShowControllerTest, GraphCompleteFromADecodeThreadNeedsNoLock) {
  for (const bool Repeat : {true, false}) {
    SCOPED_TRACE(Repeat ? "repeating" : "once");
    TProbeController SC, Child;
    Attach(SC);
    Child.SetMasterShowController(&SC);
    TkvPresentation* P = PresentationOf(SC, 1);
    SC.GoLive(lsNextPresentation, P->SlideList()->Items(0), false, true);
    ASSERT_TRUE(PaintStateHolds(SC, P->SlideList()->Items(0)));
    SC.SetRepeating(Repeat);
    EXPECT_EQ(SC.Repeating(), Repeat);
    SC.Lock();
    bool Answer = !Repeat;
    std::thread Decode([&] { Answer = SC.GraphComplete(); });
    Decode.join();
    SC.UnLock();
    EXPECT_EQ(Answer, !Repeat);
    CheckSynchronize(0);
    Child.SetMasterShowController(nullptr);
    SC.SetRenderer(nullptr);
    Renderer.reset();
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Presentations held
// ---------------------------------------------------------------------------

namespace {

// A presentation of three slides with a text each, holding a theme which holds a theme of its
// own, each theme with a text slide; the second slide is current.
void FillWithThemes(TkvPresentation* P) {
  for (int I = 0; I < 3; ++I) TkvPresentationsLoaderOps::CreateTextElement(lmrtest::AddSlide(P), u"TITLE");
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptPresentationTheme);
  TkvPresentationsLoaderOps::CreateTextElement(lmrtest::AddSlide(Theme), u"TITLE");
  TkvPresentation* Inner = Theme->Themes()->CreatePresentation(ptPresentationTheme);
  TkvPresentationsLoaderOps::CreateTextElement(lmrtest::AddSlide(Inner), u"TITLE");
  P->SetCurrentSlideNumLow(2);
}

// The text resources of P's slides and of all its themes, each with how deep its theme sits.
void CollectTexts(TkvPresentation* P, int32_t Depth, std::vector<std::pair<TkvTextResource*, int32_t>>& Out) {
  for (int32_t S = 0; S < P->SlideCount(); ++S)
    for (int32_t E = 0; E < P->Slides(S)->ElementCount(); ++E)
      if (TkvTextResource* T = TextOf(P->Slides(S)->Elements(E))) Out.emplace_back(T, Depth);
  for (int32_t I = 0; I < P->Themes()->Count(); ++I) CollectTexts(P->Themes()->Items(I), Depth + 1, Out);
}

// P is fitted to SC: its helper is the controller's, and so are every text's helper and cache,
// in its slides and its themes down to the depth given (a deep copy holds its source's themes
// in one list).
void ExpectFitted(TProbeController& SC, TkvPresentation* P, int32_t ThemeDepth) {
  EXPECT_EQ(P->DPIHelper().get(), SC.DPIHelper().get());
  std::vector<std::pair<TkvTextResource*, int32_t>> Texts;
  CollectTexts(P, 0, Texts);
  std::set<int32_t> Depths;
  for (const auto& [T, Depth] : Texts) {
    Depths.insert(Depth);
    EXPECT_EQ(T->TextRenderCache(), SC.TextRenderCache()) << "depth " << Depth;
    EXPECT_EQ(T->DPIHelper().get(), SC.DPIHelper().get()) << "depth " << Depth;
  }
  std::set<int32_t> Want;
  for (int32_t D = 0; D <= ThemeDepth; ++D) Want.insert(D);
  EXPECT_EQ(Depths, Want) << "the slides' texts and the themes' down to the depth";
}

}  // namespace

// The copy belongs to this controller, shows the source's current slide and is fitted; it is
// made with the source's controller locked too when the source has one, and only then.
TEST_F(ShowControllerTest, AddPresentationCopiesAndFitsUnderBothControllers) {
  TProbeController A, B;
  A.SetDisplayMode(dmEdit);  // the editing modes share a text cache
  ASSERT_NE(A.TextRenderCache(), nullptr);
  enum TSource { InOther, FreeStanding, InSelf };
  struct TCase {
    const char* Name;
    TSource Source;
    bool OtherLocked;
  } Cases[] = {{"source of another controller", InOther, true},
               {"free-standing source", FreeStanding, false},
               {"source of this controller", InSelf, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::unique_ptr<TkvPresentation> Free;
    TkvPresentation* Src = nullptr;
    if (C.Source == FreeStanding) {
      Free = std::make_unique<TkvPresentation>(nullptr, ptPresentation);
      Src = Free.get();
    } else {
      Src = (C.Source == InOther ? B : A).List()->CreatePresentation(ptPresentation);
    }
    FillWithThemes(Src);
    int32_t SeenA = -1, SeenB = -1;
    A.OnTargetSize = [&] {
      SeenA = A.LockDepth();
      SeenB = B.LockDepth();
    };
    TkvPresentation* Copy = A.AddPresentation(Src);
    A.OnTargetSize = nullptr;
    EXPECT_GE(SeenA, C.Source == InSelf ? 2 : 1) << "this controller, and the source's when it is this one";
    EXPECT_EQ(SeenB > 0, C.OtherLocked);
    EXPECT_EQ(A.LockDepth(), 0);
    EXPECT_EQ(B.LockDepth(), 0);
    ASSERT_NE(Copy, Src);
    EXPECT_EQ(Copy->ShowController(), &A);
    EXPECT_EQ(Copy->SlideCount(), 3);
    EXPECT_EQ(Copy->CurrentSlideNum(), 2);
    EXPECT_NE(Copy->Slides(1), Src->Slides(1)) << "a deep copy";
    ExpectFitted(A, Copy, 1);
    EXPECT_EQ(A.List()->IndexOf(Copy), A.PresentationCount() - 1) << "appended";
  }
}

// Handed over whole, a presentation leaves the old controller (whose states let go of its
// slide) and is fitted to the new one; the quick copy takes a free-standing copy the same way.
TEST_F(ShowControllerTest, TakePresentationMovesItBetweenControllers) {
  TProbeController A, B;
  B.SetDisplayMode(dmEdit);
  for (TProbeController* SC : {&A, &B}) {
    SC->SetTargetSize(SC == &A ? TRect(0, 0, 1000, 1000) : TRect(0, 0, 1920, 1080));
    SC->SetOutputSize(SC->TargetSize());
  }
  auto Make = [](TProbeController& SC) {
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    P->SetAspectRatioStr(u"4:3");
    P->CalculateAspectDims();
    return P;
  };
  TkvPresentation* P = Make(A);
  FillWithThemes(P);
  const TkvContextAspectDims OnB = Make(B)->AspectDims();
  ASSERT_NE(P->AspectDims().xFactorTar, OnB.xFactorTar) << "the outputs differ";
  A.SetCurrentSlide(P->Slides(1));
  ASSERT_EQ(A.CurrentSlide(), P->Slides(1));

  EXPECT_EQ(B.TakePresentation(P), P);
  EXPECT_EQ(A.PresentationCount(), 0);
  EXPECT_EQ(B.PresentationCount(), 2);
  EXPECT_EQ(P->ShowController(), &B);
  EXPECT_EQ(A.CurrentSlide(), nullptr) << "the old controller let go of the slide";
  EXPECT_EQ(P->AspectDims().xFactorTar, OnB.xFactorTar) << "the aspect computed again for the new output";
  EXPECT_EQ(P->AspectDims().yFactorTar, OnB.yFactorTar);
  ExpectFitted(B, P, 2);
  B.TakePresentation(P);
  EXPECT_EQ(B.PresentationCount(), 2) << "taking one already held changes nothing";

  TkvPresentation* Quick = B.AddPresentationQuick(P, nullptr, nullptr);
  ASSERT_NE(Quick, P);
  EXPECT_EQ(B.PresentationCount(), 3);
  EXPECT_EQ(Quick->ShowController(), &B);
  EXPECT_EQ(Quick->SlideCount(), 3);
  ExpectFitted(B, Quick, 1);
}

// The fed texts reach the current slide's own elements: the next-item line on a fold-back
// output only, the nursery alert on any; without a current slide only the stored text changes.
TEST_F(ShowControllerTest, FedTextsReachTheCurrentSlide) {
  InitWordWrapUtilsLinux();  // as the program's start does
  for (const TkvPresentationDisplayType Type : {dtFoldBack, dtMain}) {
    SCOPED_TRACE(int(Type));
    TProbeController SC;
    SC.SetDisplayType(Type);
    SC.SetOutputSize(TRect(0, 0, 1920, 1080));
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    TkvSlide* S = lmrtest::AddSlide(P);
    TkvSlideElement* Next = TkvPresentationsLoaderOps::CreateTextElement(S, u"NEXT_SLIDE");
    Next->SetPositionLow(0, 0, 1, 0.1f);
    TkvSlideElement* Alert = TkvPresentationsLoaderOps::CreateTextElement(S, u"NURSERY_ALERT");

    SC.UpdateNurseryAlert(u"Parents of 42");
    SC.UpdateFoldBackNextItem(u"Benediction", 0);
    EXPECT_EQ(TextOf(Alert)->PlainText(), u"") << "no current slide";
    EXPECT_EQ(TextOf(Next)->PlainText(), u"");

    SC.SetCurrentSlide(S);
    SC.UpdateNurseryAlert(u"Parents of 42");
    SC.UpdateFoldBackNextItem(u"Benediction", 0);
    EXPECT_EQ(TextOf(Alert)->PlainText(), u"Parents of 42");
    EXPECT_EQ(TextOf(Next)->PlainText(), Type == dtFoldBack ? u"Benediction" : u"")
        << "the last slide announces the next item";
  }
}

// Changed font fallbacks reach the content of every held presentation, in list order.
TEST_F(ShowControllerTest, FontFallbacksReachEveryPresentationInOrder) {
  struct TFallbackResource : TTestMediaResource {
    TFallbackResource(String Name, std::vector<std::string>* Log)
        : TTestMediaResource(rtImage, Name), FName(UTF16ToUTF8(Name)), FLog(Log) {}
    void FontFallbacksChanged() override { FLog->push_back(FName); }
    std::string FName;
    std::vector<std::string>* FLog;
  };
  TProbeController SC;
  std::vector<std::string> Log;
  for (const char16_t* Name : {u"first", u"second"}) {
    TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
    SlideShowing(P, new TFallbackResource(Name, &Log));
  }
  SC.FontFallbacksChanged();
  EXPECT_EQ(Log, (std::vector<std::string>{"first", "second"}));
}

// ---------------------------------------------------------------------------
// Transport attributes
// ---------------------------------------------------------------------------

namespace {

// Media offering the given transport controls, itself and through its run-time data.
class TControlsResource : public TTestMediaResource {
 public:
  TControlsResource(TkvShowResourceType Type, TkvPlayBackAttributes Own, TkvPlayBackAttributes OfData)
      : TTestMediaResource(Type, u"controls " + IntToStr(++Made)), FOwn(Own), FOfData(OfData) {}
  TkvPlayBackAttributes PlayBackAttributes() const override { return FOwn; }
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override {
    TkvShowControllerBase* Controller = ShowController();
    if (!Controller) return nullptr;
    auto* Data = new TControlsData(Controller->ResourceDataList(), Log(), FOfData);
    Data->SetDataHash(ADataHash);
    Data->Assign(this);
    return Data;
  }

 private:
  class TControlsData : public TTestMediaData {
   public:
    TControlsData(const Ref<IkvShowResourceDataList>& Owner, std::shared_ptr<TTestMediaLog> Log,
                  TkvPlayBackAttributes Attributes)
        : TTestMediaData(Owner, std::move(Log)), FAttributes(Attributes) {}
    TkvPlayBackAttributes PlayBackAttributes() override { return FAttributes; }

   private:
    TkvPlayBackAttributes FAttributes;
  };
  static inline int32_t Made = 0;
  TkvPlayBackAttributes FOwn, FOfData;
};

}  // namespace

// What the transport offers for the current slide, stored on its presentation: a menu only
// for a single medium, background sound only as audio, repeating media without chapters and
// menu, hidden elements nothing, and the slide's own advance.
TEST_F(ShowControllerTest, TransportAttributesOfTheCurrentSlide) {
  using A = TkvPlayBackAttributes;
  struct TMedia {
    TkvShowResourceType Type;
    A Own, OfData;
    bool Interactive, Repeats, Hidden;
  };
  const A Menu{pbaMenu, pbaChapters, pbaSeeking};
  struct TCase {
    const char* Name;
    TkvPresentationType PresentationType;
    std::vector<TMedia> Media;
    bool SelfAdvancing;
    A Want;
  } Cases[] = {
      {"two interactive media with menus",
       ptVideo,
       {{rtVideo, Menu, {}, true, false, false}, {rtVideo, Menu, {}, true, false, false}},
       false,
       A{pbaChapters, pbaSeeking}},
      {"one interactive medium with a menu", ptVideo, {{rtVideo, Menu, {}, true, false, false}}, false, Menu},
      {"the data's controls join the resource's",
       ptVideo,
       {{rtVideo, {pbaSeeking}, {pbaTime}, true, false, false}},
       false,
       A{pbaSeeking, pbaTime}},
      {"background audio",
       ptAudio,
       {{rtAudio, {pbaAudio, pbaSeeking, pbaPlayPause}, {}, false, false, false}},
       false,
       A{pbaAudio}},
      {"repeating media beside one with a menu",
       ptVideo,
       {{rtVideo, Menu, {}, true, true, false}, {rtVideo, {pbaMenu}, {}, true, false, false}},
       false,
       A{pbaSeeking, pbaMenu}},
      {"a hidden medium", ptVideo, {{rtVideo, Menu, {}, true, false, true}}, false, A{}},
      {"an image item that waits for a click", ptImage, {{rtImage, {}, {}, false, false, false}}, false, A{}},
      {"a self-advancing song slide",
       ptSong,
       {},
       true,
       A{pbaNextPrev, pbaSeeking, pbaProgress, pbaProgressEnabled, pbaPlayPause, pbaRepeating}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TProbeController SC;
    int32_t TypeReports = 0;
    SC.OnPlayBackTypeChange = [&](TObject*) { ++TypeReports; };
    TkvPresentation* P = SC.List()->CreatePresentation(C.PresentationType);
    TkvSlide* S = lmrtest::AddSlide(P);
    for (const TMedia& M : C.Media) {
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      TkvElementPainter* Painter = E->ForegroundPainter();
      Painter->SetResource(new TControlsResource(M.Type, M.Own, M.OfData));
      E->AddMasterOverride(mofForeground, false);
      E->SetStylePropertyValue(Painter->SectionName(), u"Interactive", dtBoolean, Variant(M.Interactive));
      E->SetStylePropertyValue(Painter->SectionName(), u"RepeatingType", dtByte,
                               Variant(uint8_t(M.Repeats ? tsTrue : tsFalse)));
      if (M.Hidden) E->SetHidden(true);
    }
    if (C.SelfAdvancing) S->SetStylePropertyValue(u"SlideAdvance", u"Action", dtInt, Variant(int32_t(saAuto)));
    Attach(SC);
    SC.SetCurrentSlide(S);
    ASSERT_TRUE(PaintStateHolds(SC, S));
    ASSERT_EQ(SC.CurrentSlide(), S);
    CheckSynchronize(0);
    TypeReports = 0;
    SC.Lock();
    P->SetPlayBackAttributes({pbaBlackOrLogo});  // what an earlier slide left
    SC.UnLock();
    SC.PlayBackTypeChange();
    EXPECT_EQ(P->PlayBackAttributes(), C.Want);
    CheckSynchronize(0);
    EXPECT_EQ(TypeReports, 1);
  }
}

// A lost device reaches every held presentation down to its elements, live or not, which are
// prepared again afterwards; the themes keep theirs (they are not visited).
TEST_F(ShowControllerTest, ALostDeviceUnpreparesEveryHeldPresentation) {
  TProbeController SC;
  Attach(SC);
  TkvPresentation* Live = PresentationOf(SC, 1);
  TkvPresentation* Held = PresentationOf(SC, 1);
  TkvSlide* Shown = Live->Slides(0);
  TkvSlideElement* LiveElement = Shown->Elements(Shown->ElementCount() - 1);
  TkvSlideElement* HeldElement = Held->Slides(0)->Elements(Held->Slides(0)->ElementCount() - 1);
  TkvPresentation* Theme = Under(SC, [&] { return Live->Themes()->CreatePresentation(ptPresentationTheme); });
  TkvSlideElement* ThemeElement = Under(SC, [&] {
    TkvSlide* S = SlideShowing(Theme, new TTestMediaResource(rtImage, u"theme"));
    return S->Elements(S->ElementCount() - 1);
  });
  SC.GoLive(lsNextPresentation, Shown, false, true);
  ASSERT_TRUE(PaintStateHolds(SC, Shown));
  Under(SC, [&] {
    HeldElement->SetPreparedTree(true);
    ThemeElement->SetPreparedTree(true);
    return 0;
  });
  ASSERT_TRUE(Under(SC, [&] { return LiveElement->PreparedFlag(); }));

  // The renderer's lost-device handler calls this under the renderer's lock, so no paint pass can
  // prepare the live element again before it is looked at; the test holds the lock the same way.
  Renderer->Lock();
  SC.DeviceLost();
  Under(SC, [&] {
    EXPECT_FALSE(LiveElement->PreparedFlag()) << "the live slide's element";
    EXPECT_FALSE(HeldElement->PreparedFlag()) << "an element of a presentation held but not shown";
    EXPECT_TRUE(ThemeElement->PreparedFlag()) << "the themes are not visited";
    return 0;
  });
  Renderer->UnLock();

  SC.GoLive(lsSlide, Shown, false, true);
  EXPECT_TRUE(WaitUntil([&] { return Under(SC, [&] { return LiveElement->PreparedFlag(); }); }))
      << "prepared again for the next paint";
}

// ---------------------------------------------------------------------------
// Slide shows live
// ---------------------------------------------------------------------------

namespace {

// A slide-show document that can run live here; its running show does nothing of its own.
class TRunnableShow : public TkvPowerPointResource {
 public:
  explicit TRunnableShow(String Document) : FDocument(std::move(Document)) { SetUID(FDocument); }
  bool ValidPowerPointVersion() override { return true; }
  void UpdateDataHash(uint32_t& Hash) override { FNVHashUpdateResourceString(FDocument, Hash); }
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override {
    TkvShowControllerBase* Controller = ShowController();
    if (!Controller) return nullptr;
    auto* Data = new TRunning(Controller->ResourceDataList(), FActivations);
    Data->SetDataHash(ADataHash);
    Data->Assign(this);
    return Data;
  }

 private:
  class TRunning : public TkvPowerPointResourceData {
   public:
    TRunning(const Ref<IkvShowResourceDataList>& Owner, std::shared_ptr<std::atomic<int32_t>> Activations)
        : TkvPowerPointResourceData(Owner), FActivations(std::move(Activations)) {}
    void AppActivated() override { FActivations->fetch_add(1); }
    bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override {
      TkvShowResourceData::Prepare(Flag, Element, Resource);
      return true;
    }
    bool Paused() override { return false; }
    void PrevBuild() override {}
    void NextBuild() override {}
    void SetCurrentSlide(int32_t) override {}

   private:
    std::shared_ptr<std::atomic<int32_t>> FActivations;
  };
  String FDocument;

 public:
  // How often the running shows of this document heard the program's activation; the count
  // outlives the document (a presentation that left the output may be let go with it).
  std::shared_ptr<std::atomic<int32_t>> Activations() const { return FActivations; }

 private:
  std::shared_ptr<std::atomic<int32_t>> FActivations = std::make_shared<std::atomic<int32_t>>(0);
};

// A slide of P showing the document in its "POWERPOINT" element.
TkvSlide* ShowSlide(TkvPresentation* P, const String& Document) {
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = S->CreateElement(etPowerPoint, -1);
  E->SetUID(u"POWERPOINT");
  E->SetPositionLow(0, 0, 1, 1);
  E->ForegroundPainter()->SetResource(new TRunnableShow(Document));
  E->AddMasterOverride(mofForeground, false);
  return S;
}

}  // namespace

// The program's activation reaches the running show of the live slide show, each time; a
// controller without a slide, or whose slide shows no slide show, has nothing to tell.
TEST_F(ShowControllerTest, TheProgramsActivationReachesTheLiveSlideShow) {
  TProbeController SC;
  SC.SetMainShowController(false);
  Attach(SC);
  SC.AppActivated();
  TkvSlide* Show = nullptr;
  TkvSlide* Plain = nullptr;
  TRunnableShow* Document = nullptr;
  Under(SC, [&] {
    Show = ShowSlide(SC.List()->CreatePresentation(ptPowerPoint), u"first.pptx");
    Document =
        dynamic_cast<TRunnableShow*>(Show->ElementList()->FindByUID(u"POWERPOINT")->ForegroundPainter()->Resource());
    Plain = SlideShowing(SC.List()->CreatePresentation(ptPresentation), new TTestMediaResource(rtImage, u"x"));
    return 0;
  });
  ASSERT_NE(Document, nullptr);
  const std::shared_ptr<std::atomic<int32_t>> Activations = Document->Activations();
  SC.GoLive(lsNextPresentation, Show, false, true);
  ASSERT_TRUE(WaitUntil([&] { return Under(SC, [&] { return Show->GetLivePowerPointResourceData() != nullptr; }); }));
  SC.AppActivated();
  SC.AppActivated();
  EXPECT_EQ(Activations->load(), 2);
  SC.GoLive(lsNextPresentation, Plain, false, true);
  ASSERT_TRUE(WaitUntil([&] { return Under(SC, [&] { return SC.CurrentSlide() == Plain; }); }));
  SC.AppActivated();
  EXPECT_EQ(Activations->load(), 2) << "the slide on the output shows no slide show";
  SC.SetRenderer(nullptr);
}

// Going live from one slide show to another freezes the output on the old show's last frame
// (the renderer then waits until the new slide is ready); any other change does not.
TEST_F(ShowControllerTest, SwitchingBetweenTwoSlideShowsFreezesTheOutput) {
  enum TNext { OtherShow, SameShow, NotAShow };
  struct TCase {
    const char* Name;
    TNext Next;
    bool Freezes;
  } Cases[] = {{"another slide show", OtherShow, true},
               {"the same slide show's next slide", SameShow, false},
               {"a presentation that is no slide show", NotAShow, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TProbeController SC;
    // Not the main controller: its frames keep the renderer's own view port (no slide-show
    // window takes the output here), so the renderer waits only for the freeze.
    SC.SetMainShowController(false);
    Attach(SC);
    TkvSlide* First = nullptr;
    TkvSlide* Next = nullptr;
    Under(SC, [&] {
      TkvPresentation* Show = SC.List()->CreatePresentation(ptPowerPoint);
      First = ShowSlide(Show, u"first.pptx");
      if (C.Next == OtherShow) Next = ShowSlide(SC.List()->CreatePresentation(ptPowerPoint), u"second.pptx");
      if (C.Next == SameShow) Next = ShowSlide(Show, u"first.pptx");
      if (C.Next == NotAShow)
        Next = SlideShowing(SC.List()->CreatePresentation(ptPresentation), new TTestMediaResource(rtImage, u"x"));
      return 0;
    });
    SC.GoLive(lsNextPresentation, First, false, true);
    // The frame that shows the painted slide makes it the active one.
    ASSERT_TRUE(WaitUntil([&] { return Under(SC, [&] { return SC.ActiveSlide() == First; }); }));
    ASSERT_NE(Under(SC, [&] { return First->GetLivePowerPointResourceData(); }), nullptr) << "the show runs";
    ASSERT_FALSE(Renderer->WaitingForViewPort());

    SC.GoLive(C.Next == SameShow ? lsSlide : lsNextPresentation, Next, false, true);
    ASSERT_TRUE(PaintStateHolds(SC, Next));
    // The go-live waits a while for the frame that freezes the output; a loaded machine may
    // bring that frame later.
    if (C.Freezes)
      EXPECT_TRUE(WaitUntil([&] { return Renderer->WaitingForViewPort(); }));
    else
      EXPECT_FALSE(Renderer->WaitingForViewPort());
    SC.SlidePrepared(Next);
    EXPECT_FALSE(Renderer->WaitingForViewPort()) << "the new slide ready, the output moves on";
    SC.SetRenderer(nullptr);
  }
}

namespace {

// A controller that animates while it moves from one renderer to another takes its count
// along: the old renderer stops, the new one animates until the controller stops.
TEST_F(ShowControllerTest, AnAnimatingControllerTakesItsCountToItsNewRenderer) {
  auto A = MakeRenderer(dmLive, 16, 16);
  auto B = MakeRenderer(dmLive, 16, 16);
  TkvShowController SC;
  SC.SetDisplayMode(dmLive);
  SC.SetRenderer(A.get());
  SC.StartAnimation();
  SC.StartAnimation();
  EXPECT_EQ(A->AnimationCount(), 1);
  SC.SetRenderer(B.get());
  EXPECT_EQ(A->AnimationCount(), 0);
  EXPECT_EQ(B->AnimationCount(), 1);
  SC.StopAnimation();
  EXPECT_EQ(B->AnimationCount(), 1);
  SC.StopAnimation();
  EXPECT_EQ(B->AnimationCount(), 0);
  // Moved while still, it raises nothing.
  SC.SetRenderer(A.get());
  EXPECT_EQ(A->AnimationCount(), 0);
  EXPECT_EQ(B->AnimationCount(), 0);
  SC.SetRenderer(nullptr);
}

// An animation whose picture has not moved lets the renderer skip its looks, but not while a
// go-live's slide waits in the paint state: that slide is shown at the next frame, not at the
// animation's next picture. The renderer's lock, held, keeps the frame from taking it meanwhile.
TEST_F(ShowControllerTest, AnAnimationWithNothingNewSkipsNoLookWhileAGoLivesSlideWaits) {
  class TStillAnimation : public TTestMediaData {
   public:
    using TTestMediaData::TTestMediaData;
    int32_t FrameCounter() override { return 7; }
  };
  TProbeController SC;
  Attach(SC);
  TkvPresentation* P = PresentationOf(SC, 2);
  TkvSlide* First = P->SlideList()->Items(0);
  TkvSlide* Second = P->SlideList()->Items(1);
  // A transition (once the registry is made) counts as an animation of its own: each go-live
  // here ends its transition at once, so that the still animation is the only one.
  const auto EndTransition = [&] {
    TkvShowControllerLock L(&SC);
    SC.EndTransition(true);
  };
  SC.GoLive(lsNextPresentation, First, false, true);
  ASSERT_TRUE(ActiveHolds(SC, First));
  EndTransition();
  auto Log = std::make_shared<TTestMediaLog>();
  auto* Still = new TStillAnimation(SC.ResourceDataList(), Log);
  SC.ResourceDataList()->Add(Still);
  Still->StartAnimation();
  int32_t Sum = 0;
  // The first look sees a picture it has not shown; later ones find nothing new (once the
  // controller's lock is free: a look while it is busy skips nothing).
  EXPECT_FALSE(SC.CanSkipFrameRender(Sum));
  EXPECT_TRUE(WaitUntil([&] { return SC.CanSkipFrameRender(Sum); }));
  Renderer->Lock();
  SC.GoLive(lsSlide, Second, false, true);
  const bool Waits = WaitUntil([&] { return Under(SC, [&] { return SC.PaintSlide() == Second; }); });
  EXPECT_TRUE(Waits);
  if (Waits) {
    EXPECT_TRUE(SC.PaintStateWaiting());
    EXPECT_FALSE(SC.CanSkipFrameRender(Sum));
  }
  Renderer->UnLock();
  EXPECT_TRUE(ActiveHolds(SC, Second));
  EndTransition();
  // Taken over: the animation's looks are skipped again.
  EXPECT_TRUE(WaitUntil([&] { return SC.CanSkipFrameRender(Sum); }));
  Still->StopAnimation();
  delete Still;
  SC.SetRenderer(nullptr);
}

}  // namespace
