// The show controller's frames on a real output renderer (GL on llvmpipe, surfaceless EGL) with
// its real prepare and render threads: what a frame takes over and shows (black and logo
// parking included), paint requests gathered in a batch or made during a frame, a frame waiting
// for a held controller lock, the animation count that keeps frames coming, and thumbnails cut
// to their presentation's aspect. Slides show full-size colour elements, so the picture tells
// which slide is on the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.SlideElementBuildVideo.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementWeb.h"
#include "RendererTestSupport.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;
using rendertest::Near;

// 0x00BBGGRR colours of the slides and the 0xAARRGGBB words they paint.
constexpr TColor RedSlide = 0x0000FF, GreenSlide = 0x00FF00, BlueSlide = 0xFF0000;
constexpr uint32_t RedPx = 0xFFFF0000, GreenPx = 0xFF00FF00, BluePx = 0xFF0000FF;

class TPaintController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TPaintController() override { SetRenderer(nullptr); }
  // Paint requests made while the next frame paints.
  std::atomic<int32_t> PaintsInFrame{0};
  // Run after each frame's paint, on the render thread under the lock.
  std::function<void()> AfterRender;
  void Render() override {
    TkvShowController::Render();
    if (AfterRender) AfterRender();
    for (; PaintsInFrame.load() > 0; PaintsInFrame.fetch_sub(1)) Paint();
  }
  TkvPresentationList* List() const { return PresentationList(); }
};

// A slide of P covered by one colour element, with a test medium beside it.
TkvSlide* ColourSlide(TkvPresentation* P, TColor Colour, std::shared_ptr<lmrtest::TTestMediaLog>* Log = nullptr) {
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0, 0, 1, 1);
  auto* C = new TkvColorResource();
  C->SetColor(Colour);
  E->BackgroundPainter()->SetResource(C);
  E->AddMasterOverride(mofBackground, false);
  auto* Medium = new lmrtest::TTestMediaResource(rtVideo, u"medium");
  TkvSlideElement* M = S->CreateElement(etImage, -1);
  M->SetPositionLow(0.9f, 0.9f, 0.05f, 0.05f);
  M->BackgroundPainter()->SetResource(Medium);
  M->AddMasterOverride(mofBackground, false);
  if (Log) *Log = Medium->Log();
  return S;
}

template <typename F>
auto Under(TkvShowControllerBase& SC, F&& Fn) {
  TkvShowControllerLock L(&SC);
  return Fn();
}

std::filesystem::path OutputDir() {
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "showcontroller";
  std::filesystem::create_directories(Dir);
  return Dir;
}

class ShowControllerPaintTest : public rendertest::RendererTest {
 protected:
  // A live controller painting through a live renderer of 64 x 48, its presentation P.
  void SetUp() override {
    RendererTest::SetUp();
    SC = std::make_unique<TPaintController>();
    SC->SetDisplayMode(dmLive);
    Renderer = MakeRenderer(dmLive, 64, 48);
    Presents = CountPresents(*Renderer);
    SC->SetRenderer(Renderer.get());
    P = Under(*SC, [&] { return SC->List()->CreatePresentation(ptPresentation); });
  }
  void TearDown() override {
    SC.reset();
    Renderer.reset();
  }
  TkvSlide* Slide(TColor Colour, std::shared_ptr<lmrtest::TTestMediaLog>* Log = nullptr) {
    return Under(*SC, [&] { return ColourSlide(P, Colour, Log); });
  }
  // The centre pixel of the output.
  uint32_t Centre() { return Picture(*Renderer)[size_t(24 * 64 + 32)]; }
  // Waits until a frame shows Colour at the centre.
  bool Shows(uint32_t Colour) {
    return WaitUntil([&] {
      Renderer->Paint();
      return Near(Centre(), Colour);
    });
  }
  TkvSlide* Active() {
    return Under(*SC, [&] { return SC->ActiveSlide(); });
  }
  // Waits until the change of slides is finished: no transition runs and the slide that was on
  // the output before is let go.
  bool Finished() {
    return WaitUntil([&] {
      Renderer->Paint();
      return Under(*SC, [&] { return !SC->InTransition() && !SC->LastActiveSlide(); });
    });
  }
  // Every frame asked for so far has been painted: a frame asked for now has run, and the
  // renderer is idle once its frame count stops growing (the request may have come while a
  // frame was painting, and then asks for one more).
  void Settle() {
    const int32_t Before = Presents->load();
    Renderer->Paint();
    ASSERT_TRUE(WaitUntil([&] { return Presents->load() > Before; }));
    Renderer->Lock();
    Renderer->UnLock();
    ASSERT_TRUE(lmrtest::WaitUntilSteady([&] { return Presents->load(); }, std::chrono::milliseconds(100)));
  }

  std::unique_ptr<TPaintController> SC;
  std::unique_ptr<TkvPresentationsRenderer> Renderer;
  TkvPresentation* P = nullptr;
  std::shared_ptr<std::atomic<int32_t>> Presents;
};

// A slide sent live is taken over by the next frame and shown; the slide before it is hidden
// and let go once the change (its blend) is finished, and neither keeps the go-live state after
// its first frame.
TEST_F(ShowControllerPaintTest, TheNextFrameTakesThePreparedSlideOver) {
  TkvSlide* Red = Slide(RedSlide);
  TkvSlide* Green = Slide(GreenSlide);
  SC->GoLive(lsNextPresentation, Red, false, true);
  ASSERT_TRUE(Shows(RedPx));
  EXPECT_EQ(Active(), Red);
  EXPECT_TRUE(Red->Showing());
  EXPECT_EQ(Under(*SC, [&] { return SC->PaintSlide(); }), nullptr);

  SC->GoLive(lsSlide, Green, false, true);
  ASSERT_TRUE(Shows(GreenPx));
  ASSERT_TRUE(Finished());
  Renderer->Lock();
  Renderer->Context()->LockPaint();
  Renderer->Context()->GetMainSwapChain().Get()->GetTexture()->SaveToFile(
      UTF8ToUTF16((OutputDir() / "live-slide.png").string()));
  Renderer->Context()->UnLockPaint();
  Renderer->UnLock();
  EXPECT_TRUE(std::filesystem::exists(OutputDir() / "live-slide.png"));
  Under(*SC, [&] {
    EXPECT_EQ(SC->ActiveSlide(), Green);
    // The slide before is hidden once the change is finished.
    EXPECT_FALSE(Red->Showing());
    EXPECT_EQ(SC->ActiveGoLiveState(), lsNone);
    EXPECT_FLOAT_EQ(Green->ViewPercent(), 1);
    EXPECT_FLOAT_EQ(Red->ViewPercent(), 0);
    return 0;
  });
  // The paint event of the presentation tells waiters it was painted.
  EXPECT_TRUE(P->WaitForPaintEvent(0));
}

// Under black a slide sent live is parked: it is not shown and the black slide stays; once black
// goes the parked slide goes live from its beginning and the parking ends.
TEST_F(ShowControllerPaintTest, ASlideSentUnderBlackWaitsAndStartsFromItsBeginning) {
  TkvSlide* Red = Slide(RedSlide);
  TkvSlide* Green = Slide(GreenSlide);
  TkvPresentation* BlackP = Under(*SC, [&] {
    TkvPresentation* B = SC->List()->CreatePresentation(ptPresentation);
    ColourSlide(B, BlueSlide);
    B->SetCurrentSlideNum(1);
    return B;
  });
  SC->SetBlackPresentation(BlackP);
  SC->GoLive(lsNextPresentation, Red, false, true);
  ASSERT_TRUE(Shows(RedPx));
  SC->SetBlackScreen(true);
  ASSERT_TRUE(Shows(BluePx));
  EXPECT_EQ(Under(*SC, [&] { return SC->PausedSlide(); }), Red) << "what black covers is kept";

  Under(*SC, [&] {
    Green->SetProgress(50000000);
    return 0;
  });
  SC->GoLive(lsSlide, Green, false, true);
  ASSERT_TRUE(WaitUntil([&] { return Under(*SC, [&] { return SC->PausedSlide() == Green && !SC->PaintSlide(); }); }));
  Settle();
  EXPECT_TRUE(Near(Centre(), BluePx)) << std::hex << Centre();
  EXPECT_FALSE(Green->Showing());
  EXPECT_EQ(Green->Progress(), 0);

  SC->SetBlackScreen(false);
  ASSERT_TRUE(Shows(GreenPx));
  Under(*SC, [&] {
    EXPECT_TRUE(Green->Showing());
    EXPECT_EQ(Green->Progress(), 0);
    EXPECT_EQ(SC->PausedSlide(), nullptr);
    EXPECT_EQ(SC->ActiveSlide(), Green);
    return 0;
  });
}

// A live build video on the slide that covers the output follows a slide parked beneath it to
// that slide's number, as a running slide show does.
TEST_F(ShowControllerPaintTest, ABuildVideoOnTheCoveringSlideMovesToTheParkedSlide) {
  TkvSlide* Red = Slide(RedSlide);
  TkvSlide* Green = Slide(GreenSlide);
  TkvBuildVideoControlResourceData* Control = nullptr;
  TkvPresentation* BlackP = Under(*SC, [&] {
    TkvPresentation* B = SC->List()->CreatePresentation(ptPresentation);
    TkvSlide* S = ColourSlide(B, BlueSlide);
    TkvSlideElement* E = S->CreateElement(etBuildVideoControl, -1);
    E->SetUID(u"BUILDVIDEOCONTROL");
    E->ForegroundPainter()->SetResource(new TkvBuildVideoControlResource());
    E->ForegroundPainter()->InitResourceData();
    Control = dynamic_cast<TkvBuildVideoControlResourceData*>(E->ForegroundPainter()->ResourceData());
    B->SetCurrentSlideNum(1);
    return B;
  });
  ASSERT_NE(Control, nullptr);
  // One record per slide of the show, each without build points.
  Control->SetTimingData({{0, 1000, 100, {}, false}, {1000, 2000, 1100, {}, false}, {2000, 3000, 2100, {}, false}});
  SC->SetBlackPresentation(BlackP);
  SC->GoLive(lsNextPresentation, Red, false, true);
  ASSERT_TRUE(Shows(RedPx));
  SC->SetBlackScreen(true);
  ASSERT_TRUE(Shows(BluePx));
  const int32_t Before = Control->CurrentSlide();
  const int32_t Target = Under(*SC, [&] { return Green->SlideNo(); });
  ASSERT_NE(Before, Target);

  SC->GoLive(lsSlide, Green, false, true);
  ASSERT_TRUE(WaitUntil([&] { return Under(*SC, [&] { return SC->PausedSlide() == Green && !SC->PaintSlide(); }); }));
  EXPECT_EQ(Control->CurrentSlide(), Target);
}

// A live web page leaving the output for another presentation is hidden and holds a still of
// itself for the change; moving within its own presentation holds nothing.
TEST_F(ShowControllerPaintTest, AWebPageLeavingForAnotherPresentationHoldsItsStill) {
  TkvSlide* Red = Slide(RedSlide);
  TkvSlide* Page = nullptr;
  TkvSlide* NextPage = nullptr;
  TkvWebResourceData* Data = nullptr;
  Under(*SC, [&] {
    TkvPresentation* Web = SC->List()->CreatePresentation(ptWeb);
    for (TkvSlide** S : {&Page, &NextPage}) {
      *S = lmrtest::AddSlide(Web);
      TkvSlideElement* E = (*S)->CreateElement(etWeb, -1);
      E->SetUID(u"WEB");
      auto* R = new TkvWebResource();
      R->SetURL(u"https://example.org/");
      E->BackgroundPainter()->SetResource(R);
      E->BackgroundPainter()->InitResourceData();
      if (*S == Page) Data = dynamic_cast<TkvWebResourceData*>(E->BackgroundPainter()->ResourceData());
    }
    return 0;
  });
  ASSERT_NE(Data, nullptr);
  TkvShowControllerRenderState From, Within, Away;
  From.SetSlide(Page);
  Within.SetSlide(NextPage);
  Away.SetSlide(Red);
  Under(*SC, [&] {
    EXPECT_FALSE(SC->FreezeGDIResources(From, Within));
    EXPECT_FALSE(Data->Transitioning());
    EXPECT_TRUE(SC->FreezeGDIResources(From, Away));
    EXPECT_TRUE(Data->Transitioning());
    EXPECT_FALSE(Page->Showing());
    return 0;
  });
}

// A repaint of the slide on screen paints it again without starting it anew: it is not shown a
// second time, and that frame leaves its share of the sound alone.
TEST_F(ShowControllerPaintTest, ARepaintDoesNotRestartWhatRuns) {
  TkvSlide* Green = Slide(GreenSlide);
  SC->GoLive(lsNextPresentation, Slide(RedSlide), false, true);
  ASSERT_TRUE(Shows(RedPx));
  SC->GoLive(lsSlide, Green, false, true);
  ASSERT_TRUE(Shows(GreenPx));
  ASSERT_TRUE(Finished());
  Settle();
  std::atomic<float> ShareAfterRepaint{-1};
  Under(*SC, [&] {
    Green->SetViewPercent(0.5f);
    SC->AfterRender = [&] {
      if (SC->ActiveGoLiveState() == lsNone && ShareAfterRepaint.load() < 0) ShareAfterRepaint = Green->ViewPercent();
    };
    // What a basic change hands the frame: the slide on screen, to be painted again.
    SC->FPaintState->SetSlide(Green);
    SC->FPaintState->State = lsPaint;
    return 0;
  });
  Renderer->Paint();
  ASSERT_TRUE(WaitUntil([&] { return ShareAfterRepaint.load() >= 0; }));
  EXPECT_FLOAT_EQ(ShareAfterRepaint.load(), 0.5f);
  Under(*SC, [&] {
    SC->AfterRender = nullptr;
    EXPECT_EQ(SC->ActiveSlide(), Green);
    EXPECT_EQ(SC->PaintSlide(), nullptr);
    EXPECT_TRUE(Green->Showing());
    return 0;
  });
  EXPECT_TRUE(Near(Centre(), GreenPx));
}

// Two paint requests inside one update batch give one frame when the batch ends; requests made
// while a frame paints are answered by that frame.
TEST_F(ShowControllerPaintTest, PaintRequestsInABatchOrAFrameGiveOneFrame) {
  SC->GoLive(lsNextPresentation, Slide(RedSlide), false, true);
  ASSERT_TRUE(Shows(RedPx));
  // The slide's blend-in has ended: its frames are not counted below.
  ASSERT_TRUE(Finished());
  Settle();
  struct TCase {
    const char* Name;
    bool InBatch;
    int32_t InFrame;
  } Cases[] = {{"two in a batch", true, 0}, {"two during a frame", false, 2}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const int32_t Before = Presents->load();
    SC->PaintsInFrame = C.InFrame;
    if (C.InBatch) {
      SC->BeginUpdate();
      SC->Paint();
      SC->Paint();
      SC->EndUpdate();
    } else {
      SC->Paint();
    }
    ASSERT_TRUE(WaitUntil([&] { return Presents->load() > Before; }));
    // Not a wait for something to happen: no second frame may follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Presents->load(), Before + 1);
  }
}

// A frame asked for while another thread holds the controller lock waits for it, then paints
// what the holder left.
TEST_F(ShowControllerPaintTest, AHeldLockDelaysTheFrameUntilItIsGiven) {
  TkvSlide* Green = Slide(GreenSlide);
  SC->GoLive(lsNextPresentation, Slide(RedSlide), false, true);
  ASSERT_TRUE(Shows(RedPx));
  // The slide's blend-in has ended: its frames are not counted below.
  ASSERT_TRUE(Finished());
  Settle();
  std::atomic<bool> Sent{false}, Release{false};
  std::thread Holder([&] {
    // Taken in the render thread's order, the renderer's lock first: a frame that painted the
    // controller before its lock was taken here has been presented, and the next one waits.
    Renderer->Lock();
    SC->Lock();
    Renderer->UnLock();
    SC->GoLive(lsSlide, Green, false, true);
    Sent = true;
    while (!Release) std::this_thread::yield();
    SC->UnLock();
  });
  ASSERT_TRUE(WaitUntil([&] { return Sent.load(); }));
  const int32_t Before = Presents->load();
  Renderer->PaintThread();
  // Not a wait for something to happen: nothing may be painted while the lock is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(Presents->load(), Before);
  Release = true;
  Holder.join();
  ASSERT_TRUE(WaitUntil([&] { return Presents->load() > Before; }));
  EXPECT_TRUE(Shows(GreenPx));
  EXPECT_EQ(Active(), Green);
}

// While anything animates the renderer paints frame after frame without being asked; the
// renderer is told only of the first start and the last stop.
TEST_F(ShowControllerPaintTest, AnimationsKeepFramesComingUntilTheLastStops) {
  SC->GoLive(lsNextPresentation, Slide(RedSlide), false, true);
  ASSERT_TRUE(Shows(RedPx));
  // The slide's blend counts an animation of its own until it ends.
  ASSERT_TRUE(Finished());
  Settle();
  // Enabled, as the output window enables it: an animation makes it paint continuously.
  Renderer->SetEnabled(true);
  const int32_t Base = Renderer->AnimationCount();
  SC->StartAnimation();
  SC->StartAnimation();
  EXPECT_EQ(SC->AnimationCounter(), 2);
  EXPECT_EQ(Renderer->AnimationCount(), Base + 1);
  int32_t From = Presents->load();
  EXPECT_TRUE(WaitUntil([&] { return Presents->load() >= From + 5; }));
  SC->StopAnimation();
  EXPECT_TRUE(Renderer->IsAnimating());
  From = Presents->load();
  EXPECT_TRUE(WaitUntil([&] { return Presents->load() >= From + 3; })) << "one animation still runs";
  SC->StopAnimation();
  EXPECT_EQ(SC->AnimationCounter(), 0);
  EXPECT_EQ(Renderer->AnimationCount(), Base);
  EXPECT_FALSE(Renderer->IsAnimating());
  // A frame already on its way when the animation stopped (a repaint or a progress report asked
  // for before) may still come.
  Settle();
  From = Presents->load();
  // Not a wait for something to happen: no frame may come unasked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Presents->load(), From);
}

// ---------------------------------------------------------------------------
// Thumbnails
// ---------------------------------------------------------------------------

// A thumbnail painter renders the current slide on a thread of its own into a plain bitmap cut
// to the presentation's aspect at the painter's full height; a presentation that wants one
// thumbnail gets it instead of the slide.
TEST_F(ShowControllerPaintTest, ThumbnailsKeepTheirAspectAtFullHeight) {
  struct TCase {
    const char* Name;
    int32_t W, H;
    const char16_t* Aspect;
    bool WholePresentation;
    int32_t WantW, WantH;
  } Cases[] = {
      {"4:3 from a 16:9 painter", 160, 90, u"4:3", false, 120, 90},
      {"16:9 from a 4:3 painter", 160, 120, u"16:9", false, 213, 120},
      {"the painter's own aspect", 160, 90, u"16:9", false, 160, 90},
      {"no aspect of its own", 160, 90, u"", false, 160, 90},
      {"one thumbnail for the presentation", 160, 90, u"1:1", true, 90, 90},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TPaintController Thumbs;
    Thumbs.SetDisplayMode(dmThumbs);
    auto R = MakeRenderer(dmThumbs, C.W, C.H);
    Thumbs.SetRenderer(R.get());
    TkvPresentation* TP = Under(Thumbs, [&] { return Thumbs.List()->CreatePresentation(ptPresentation); });
    TkvSlide* S = Under(Thumbs, [&] {
      TP->SetAspectRatioStr(C.Aspect);
      TP->SetWantThumbnail(C.WholePresentation);
      TkvSlide* Made = ColourSlide(TP, RedSlide);
      TP->SetCurrentSlideNum(1);
      return Made;
    });
    Thumbs.SetCurrentSlide(S);
    std::thread Painter([&] { R->SafePaint(); });
    Painter.join();
    EXPECT_TRUE(Thumbs.ThumbnailResultGood());
    EXPECT_EQ(Thumbs.DisplayMode(), dmThumbs);
    TkvBitmap* T = C.WholePresentation ? TP->Thumbnail() : S->Thumbnail();
    ASSERT_NE(T, nullptr);
    EXPECT_EQ(C.WholePresentation ? TP->ThumbRev() : S->ThumbRev(),
              C.WholePresentation ? TP->ThumbDesiredRev() : S->ThumbDesiredRev());
    EXPECT_EQ(T->Width(), C.WantW);
    EXPECT_EQ(T->Height(), C.WantH);
    TBitmapData D;
    ASSERT_TRUE(T->Map(TMapAccess::Read, D));
    EXPECT_TRUE(Near(D.GetPixel(C.WantW / 2, C.WantH / 2), RedPx)) << std::hex << D.GetPixel(C.WantW / 2, C.WantH / 2);
    T->Unmap(D);
    if (C.W == 160 && C.H == 90 && C.WantW == 120) {
      T->SaveToFile(UTF8ToUTF16((OutputDir() / "thumbnail-4x3.png").string()));
      EXPECT_TRUE(std::filesystem::exists(OutputDir() / "thumbnail-4x3.png"));
    }
    Thumbs.SetRenderer(nullptr);
  }
}

// A thumbnail whose scene cannot begin is not made, and the controller says so; the next good
// render says so too. On the recording context, whose scenes can be made to fail.
TEST_F(ShowControllerPaintTest, AThumbnailWhoseSceneCannotBeginIsNotMade) {
  Ref<lmrtest::TRecordingContext> Made;
  TkvContext::RegisterDefaultCreateMethod([&] {
    Made = Ref<lmrtest::TRecordingContext>(new lmrtest::TRecordingContext);
    Made->Recording = false;
    return Ref<IkvContext>(Made.get());
  });
  auto R = std::make_unique<TkvPresentationsRenderer>(dmThumbs, dtMain, nullptr);
  const bool Inited = R->Init(rendertest::WindowlessHandle(32, 24), TRect(0, 0, 32, 24), false, false, false);
  StartContextDX9();
  TkvContext::RegisterDefaultCreateMethod(&TkvContextDX9::CreateContext);
  ASSERT_TRUE(Inited);
  TPaintController Thumbs;
  Thumbs.SetDisplayMode(dmThumbs);
  Thumbs.SetRenderer(R.get());
  TkvSlide* S = Under(Thumbs, [&] {
    TkvPresentation* TP = Thumbs.List()->CreatePresentation(ptPresentation);
    TkvSlide* Made = ColourSlide(TP, RedSlide);
    TP->SetCurrentSlideNum(1);
    return Made;
  });
  Thumbs.SetCurrentSlide(S);
  const struct {
    bool ScenesFail;
    bool Good;
  } Steps[] = {{false, true}, {true, false}, {false, true}};
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.ScenesFail ? "scenes fail" : "scenes begin");
    Made->ScenesFail.store(Step.ScenesFail);
    S->SetThumbnail(nullptr);
    std::thread Painter([&] { R->SafePaint(); });
    Painter.join();
    EXPECT_EQ(Thumbs.ThumbnailResultGood(), Step.Good);
    EXPECT_EQ(S->Thumbnail() != nullptr, Step.Good);
  }
  Thumbs.SetRenderer(nullptr);
}

}  // namespace
