// Transitions between what a live output shows, through the real controller, its prepare and
// render threads and the shipped effects on a real output renderer (GL on llvmpipe, surfaceless
// EGL). The time is the real time moved on by the test's jumps (frames keep their real pace), so
// a picture read after a jump shows the part of the run the jumps made, plus at most the real
// time the test has taken since the transition began. Slides are covered by colour elements, so
// the picture tells which slide (or which blend of two) is on the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.Context.DX9.h"
#include "LM.Presentations.h"
#include "LM.PresentationsTransition8.h"
#include "LM.ShowController.h"
#include "LM.SlideElementColor.h"
#include "RendererTestSupport.h"
#include "System.Clock.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;

// 0x00BBGGRR colours of the elements and the 0xAARRGGBB words they paint.
constexpr TColor RedColour = 0x0000FF, GreenColour = 0x00FF00, BlueColour = 0xFF0000, GreyColour = 0x404040;
constexpr uint32_t RedPx = 0xFFFF0000, GreenPx = 0xFF00FF00, BluePx = 0xFF0000FF;
// A run long enough that the real time a test takes is a small part of it.
constexpr int32_t LongMs = 100000;

// Each channel within Tolerance.
bool Close(uint32_t A, uint32_t B, int Tolerance = 2) {
  for (int S = 0; S < 32; S += 8) {
    const int X = int((A >> S) & 0xFF), Y = int((B >> S) & 0xFF);
    if (X - Y > Tolerance || Y - X > Tolerance) return false;
  }
  return true;
}

// Red and blue mixed: Part of the way from From to To, per channel.
uint32_t Mix(uint32_t From, uint32_t To, double Part) {
  uint32_t R = 0;
  for (int S = 0; S < 32; S += 8) {
    const double A = double((From >> S) & 0xFF), B = double((To >> S) & 0xFF);
    R |= uint32_t(std::lround(A + (B - A) * Part)) << S;
  }
  return R;
}

// Each channel of Px between those of the blends at parts Lo and Hi (within 2). A run is never
// before its start nor past its end, so the parts are kept to [0, 1] (a part below 0 would carry
// a channel into the next one).
bool Between(uint32_t Px, uint32_t From, uint32_t To, double Lo, double Hi) {
  const uint32_t A = Mix(From, To, std::clamp(Lo, 0.0, 1.0)), B = Mix(From, To, std::clamp(Hi, 0.0, 1.0));
  for (int S = 0; S < 32; S += 8) {
    const int P = int((Px >> S) & 0xFF), X = int((A >> S) & 0xFF), Y = int((B >> S) & 0xFF);
    if (P < std::min(X, Y) - 2 || P > std::max(X, Y) + 2) return false;
  }
  return true;
}

class TTransController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TTransController() override { SetRenderer(nullptr); }
  TkvPresentationList* List() const { return PresentationList(); }
};

template <typename F>
auto Under(TkvShowControllerBase& SC, F&& Fn) {
  TkvShowControllerLock L(&SC);
  return Fn();
}

// An element of S covering (X, Y, W, H) of the slide in one colour.
TkvSlideElement* ColourElement(TkvSlide* S, TColor Colour, float X, float Y, float W, float H,
                               const String& UID = u"") {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(X, Y, W, H);
  if (!UID.empty()) E->SetUID(UID);
  auto* C = new TkvColorResource();
  C->SetColor(Colour);
  E->BackgroundPainter()->SetResource(C);
  E->AddMasterOverride(mofBackground, false);
  return E;
}

// The transition style of a slide in Section; an empty UID turns it off.
void Style(TkvSlide* S, const String& UID, int32_t DurationMs, const String& Section = u"TransitionIn",
           bool LockBackground = false) {
  S->SetStylePropertyValue(Section, u"UID", dtStr, Variant(UID));
  S->SetStylePropertyValue(Section, u"Duration", dtInt, Variant(DurationMs));
  // A code of no curve: the part of the run is the part of the time.
  S->SetStylePropertyValue(Section, u"Easing", dtInt, Variant(8));
  S->SetStylePropertyValue(Section, u"LockBackground", dtBoolean, Variant(LockBackground));
}

std::filesystem::path OutputDir() {
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "transitions";
  std::filesystem::create_directories(Dir);
  return Dir;
}

class ShowControllerTransitionTest : public rendertest::RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // The registry is made on the main thread, as the program makes it at start.
    GlobalPresentationsTransition();
  }
  void TearDown() override {
    SC.reset();
    Renderer.reset();
  }
  // A controller of that mode and display type on a renderer of 64 x 48, its presentation P of
  // that type.
  void Start(TkvPresentationDisplayMode Mode = dmLive, TkvPresentationDisplayType Type = dtMain,
             TkvPresentationType PType = ptPresentation) {
    SC = std::make_unique<TTransController>();
    SC->SetDisplayMode(Mode);
    SC->SetDisplayType(Type);
    Renderer = MakeRenderer(Mode, 64, 48);
    Presents = CountPresents(*Renderer);
    SC->SetRenderer(Renderer.get());
    P = Under(*SC, [&] { return SC->List()->CreatePresentation(PType); });
  }
  // A slide of P covered by Colour with a long blend (or the transition given).
  TkvSlide* Slide(TColor Colour, const String& UID = u"kvDXBlend", int32_t DurationMs = LongMs,
                  TkvPresentation* In = nullptr) {
    return Under(*SC, [&] {
      TkvSlide* S = lmrtest::AddSlide(In ? In : P);
      ColourElement(S, Colour, 0, 0, 1, 1);
      Style(S, UID, DurationMs);
      return S;
    });
  }
  uint32_t Centre() { return Picture(*Renderer)[size_t(24 * 64 + 32)]; }
  // Waits until a frame has taken S over.
  bool Taken(TkvSlide* S) {
    return WaitUntil([&] {
      Renderer->Paint();
      return Under(*SC, [&] { return SC->FActiveState->Slide() == S && !SC->PaintSlide(); });
    });
  }
  bool Running() {
    return Under(*SC, [&] { return SC->InTransition(); });
  }
  // Two frames begun after now have been shown.
  void Frames() {
    const int32_t Before = Presents->load();
    ASSERT_TRUE(WaitUntil([&] {
      Renderer->Paint();
      return Presents->load() >= Before + 2;
    }));
    Renderer->Lock();
    Renderer->UnLock();
  }
  // The next transition begins now: the jumps count from here.
  void Begin() {
    RealStart = RealClockTicks64();
    Jumped = 0;
  }
  // Moves the clock on by Ms and shows a frame of that time.
  void Advance(uint64_t Ms) {
    Jumped += Ms;
    Offset.fetch_add(Ms);
    Frames();
  }
  // The picture at the centre is the blend from From to To at the part of a run of DurationMs
  // the jumps made, give or take the real time since Begin.
  ::testing::AssertionResult CentreAt(uint32_t From, uint32_t To, double DurationMs) {
    return CentreBetween(From, To, double(Jumped) / DurationMs,
                         double(Jumped + (RealClockTicks64() - RealStart)) / DurationMs);
  }
  ::testing::AssertionResult CentreBetween(uint32_t From, uint32_t To, double Lo, double Hi) {
    const uint32_t Px = Centre();
    if (Between(Px, From, To, Lo, Hi)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << Px << " is no blend between " << Mix(From, To, Lo) << " and "
                                         << Mix(From, To, std::min(Hi, 1.0)) << std::dec << " (part " << Lo << " to "
                                         << Hi << ")";
  }
  // Runs the clock past the end and waits until the change is finished.
  bool Finish() {
    Offset.fetch_add(10000000);
    return WaitUntil([&] {
      Renderer->Paint();
      return Under(*SC, [&] { return !SC->InTransition() && !SC->LastActiveSlide(); });
    });
  }
  void Save(const std::string& Name) {
    Renderer->Lock();
    Renderer->Context()->LockPaint();
    Renderer->Context()->GetMainSwapChain().Get()->GetTexture()->SaveToFile(
        UTF8ToUTF16((OutputDir() / (Name + ".png")).string()));
    Renderer->Context()->UnLockPaint();
    Renderer->UnLock();
    EXPECT_TRUE(std::filesystem::exists(OutputDir() / (Name + ".png")));
  }

  std::atomic<uint64_t> Offset{0};
  TClockOverride Clock{[this] { return RealClockTicks64() + Offset.load(); }};
  uint64_t RealStart = 0, Jumped = 0;
  uint64_t TestNow() const { return RealClockTicks64() + Offset.load(); }
  std::unique_ptr<TTransController> SC;
  std::unique_ptr<TkvPresentationsRenderer> Renderer;
  TkvPresentation* P = nullptr;
  std::shared_ptr<std::atomic<int32_t>> Presents;
};

// Two slides sent live one after the other blend on the test clock: the picture is the mix at
// each part of the run, the sound crosses over with it, one animation is counted while it runs,
// and at its end the slide before is hidden and let go.
TEST_F(ShowControllerTransitionTest, ASlideBlendsInOnTheClockAndTheOneBeforeIsLetGo) {
  Start();
  TkvSlide* Red = Slide(RedColour);
  // Long enough that the real time the frames take is a small part of the run.
  constexpr int32_t BlendMs = 5000;
  TkvSlide* Blue = Slide(BlueColour, u"kvDXBlend", BlendMs);
  SC->GoLive(lsNextPresentation, Red, false, true);
  ASSERT_TRUE(Taken(Red));
  ASSERT_TRUE(Finish());
  Frames();
  EXPECT_TRUE(Close(Centre(), RedPx)) << std::hex << Centre();
  Save("live-road-before");
  const int32_t Base = Renderer->AnimationCount();

  const uint64_t Sent = TestNow();
  SC->GoLive(lsSlide, Blue, false, true);
  ASSERT_TRUE(Taken(Blue));
  // The run began between the sending and now.
  const uint64_t TakenOver = TestNow();
  EXPECT_TRUE(Running());
  EXPECT_EQ(SC->AnimationCounter(), 1);
  EXPECT_EQ(Renderer->AnimationCount(), Base + 1);
  const struct {
    const char* Name;
    uint64_t Ms;
  } Steps[] = {{"live-road-25", BlendMs / 4}, {"live-road-50", BlendMs / 2}, {"live-road-75", BlendMs * 3 / 4}};
  for (const auto& Step : Steps) {
    SCOPED_TRACE(Step.Name);
    // The clock is brought to that time of the run (the frames' own time counts in).
    const uint64_t Target = Sent + Step.Ms;
    if (Target > TestNow()) Offset.fetch_add(Target - TestNow());
    Frames();
    const double Lo = (double(Target) - double(TakenOver)) / BlendMs, Hi = double(TestNow() - Sent) / BlendMs;
    EXPECT_TRUE(CentreBetween(RedPx, BluePx, Lo, Hi));
    Save(Step.Name);
    if (Hi < 1)
      Under(*SC, [&] {
        EXPECT_EQ(SC->LastActiveSlide(), Red);
        EXPECT_GE(Blue->ViewPercent(), Lo - 0.01);
        EXPECT_NEAR(Red->ViewPercent() + Blue->ViewPercent(), 1, 0.001);
        return 0;
      });
  }
  ASSERT_TRUE(Finish());
  Frames();
  EXPECT_TRUE(Close(Centre(), BluePx)) << std::hex << Centre();
  Save("live-road-after");
  Under(*SC, [&] {
    EXPECT_FALSE(Red->Showing());
    EXPECT_FLOAT_EQ(Red->ViewPercent(), 0);
    EXPECT_FLOAT_EQ(Blue->ViewPercent(), 1);
    return 0;
  });
  EXPECT_EQ(SC->AnimationCounter(), 0);
  EXPECT_EQ(Renderer->AnimationCount(), Base);
}

// Which styles run a transition: a uid of no effect, no uid or no duration show the new slide at
// once, and the slide before is let go by that frame.
TEST_F(ShowControllerTransitionTest, WithoutAKnownEffectTheSlideIsShownAtOnce) {
  const struct {
    const char* Name;
    const char16_t* UID;
    int32_t Duration;
    bool Runs;
  } Cases[] = {
      {"the plain blend", u"kvDXBlend", LongMs, true},
      {"a uid of no effect", u"kvNoSuchEffect", LongMs, false},
      {"no uid", u"", LongMs, false},
      {"no duration", u"kvDXBlend", 0, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Start();
    TkvSlide* Red = Slide(RedColour, u"", 0);
    TkvSlide* Green = Slide(GreenColour, C.UID, C.Duration);
    SC->GoLive(lsNextPresentation, Red, false, true);
    ASSERT_TRUE(Taken(Red));
    Frames();
    Begin();
    SC->GoLive(lsSlide, Green, false, true);
    ASSERT_TRUE(Taken(Green));
    Frames();
    EXPECT_EQ(Running(), C.Runs);
    // A running blend is still at its start.
    if (C.Runs)
      EXPECT_TRUE(CentreAt(RedPx, GreenPx, LongMs));
    else
      EXPECT_TRUE(Close(Centre(), GreenPx)) << std::hex << Centre();
    EXPECT_EQ(Under(*SC, [&] { return SC->LastActiveSlide(); }), C.Runs ? Red : nullptr);
    SC.reset();
    Renderer.reset();
  }
}

// A slide sent while a transition runs ends it at once: the new transition starts from the slide
// that was its destination, and the slide it came from is let go.
TEST_F(ShowControllerTransitionTest, ANewSlideMidTransitionStartsFromTheDestination) {
  Start();
  TkvSlide* Red = Slide(RedColour);
  TkvSlide* Green = Slide(GreenColour);
  TkvSlide* Blue = Slide(BlueColour);
  SC->GoLive(lsNextPresentation, Red, false, true);
  ASSERT_TRUE(Taken(Red));
  ASSERT_TRUE(Finish());
  Begin();
  SC->GoLive(lsSlide, Green, false, true);
  ASSERT_TRUE(Taken(Green));
  Frames();
  Advance(LongMs / 2);
  EXPECT_TRUE(CentreAt(RedPx, GreenPx, LongMs));

  Begin();
  SC->GoLive(lsSlide, Blue, false, true);
  ASSERT_TRUE(Taken(Blue));
  EXPECT_TRUE(Running());
  EXPECT_EQ(SC->AnimationCounter(), 1) << "the ended transition gave its count back";
  Under(*SC, [&] {
    EXPECT_EQ(SC->LastActiveSlide(), Green);
    EXPECT_FALSE(Red->Showing());
    EXPECT_FLOAT_EQ(Red->ViewPercent(), 0);
    return 0;
  });
  Frames();
  Advance(LongMs / 4);
  EXPECT_TRUE(CentreAt(GreenPx, BluePx, LongMs));
  ASSERT_TRUE(Finish());
  EXPECT_EQ(SC->AnimationCounter(), 0);
}

// Outputs and presentations that never transition, beside those that do: fold-back outputs,
// slide shows, web pages, nursery and message presentations, and the next presentation in the
// normal preview.
TEST_F(ShowControllerTransitionTest, SomeOutputsAndPresentationsNeverTransition) {
  const struct {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    TkvPresentationDisplayType Type;
    TkvPresentationType PType;
    TkvGoLiveState Request;
    bool Runs;
  } Cases[] = {
      {"live", dmLive, dtMain, ptPresentation, lsSlide, true},
      {"live, the next presentation", dmLive, dtMain, ptPresentation, lsNextPresentation, true},
      {"preview, a slide", dmPreview, dtMain, ptPresentation, lsSlide, true},
      {"preview, the next presentation", dmPreview, dtMain, ptPresentation, lsNextPresentation, false},
      {"a fold-back output", dmFoldBack, dtFoldBack, ptPresentation, lsSlide, false},
      {"a slide show", dmLive, dtMain, ptPowerPoint, lsSlide, false},
      {"a web page", dmLive, dtMain, ptWeb, lsSlide, false},
      {"a nursery text", dmLive, dtMain, ptNursery, lsSlide, false},
      {"a message", dmLive, dtMain, ptMessage, lsSlide, false},
      {"the editor", dmEdit, dtMain, ptPresentation, lsSlide, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Start(C.Mode, C.Type, C.PType);
    TkvSlide* Red = Slide(RedColour);
    TkvSlide* Green = Slide(GreenColour);
    SC->GoLive(lsNextPresentation, Red, false, true);
    ASSERT_TRUE(Taken(Red));
    ASSERT_TRUE(Finish());
    SC->GoLive(C.Request, Green, false, true);
    ASSERT_TRUE(Taken(Green));
    Frames();
    EXPECT_EQ(Running(), C.Runs);
    EXPECT_EQ(SC->AnimationCounter(), C.Runs ? 1 : 0);
    SC.reset();
    Renderer.reset();
  }
}

// Black screen takes its transition from the black slide's "TransitionInBlack" both ways: going
// to black (the new active slide) and coming back (the slide that was active). The same style on
// the live slide runs neither.
TEST_F(ShowControllerTransitionTest, BlackTransitionsAreReadFromTheBlackSlide) {
  const struct {
    const char* Name;
    bool OnBlackSlide;
  } Cases[] = {{"style on the black slide", true}, {"style on the live slide", false}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    Start();
    TkvSlide* Live = Slide(RedColour, u"", 0);
    TkvSlide* BlackSlide = nullptr;
    TkvPresentation* BlackP = Under(*SC, [&] {
      TkvPresentation* B = SC->List()->CreatePresentation(ptPresentation);
      BlackSlide = lmrtest::AddSlide(B);
      ColourElement(BlackSlide, GreyColour, 0, 0, 1, 1);
      Style(BlackSlide, u"", 0);
      Style(BlackSlide, C.OnBlackSlide ? u"kvDXBlend" : u"", LongMs, u"TransitionInBlack");
      Style(Live, C.OnBlackSlide ? u"" : u"kvDXBlend", LongMs, u"TransitionInBlack");
      B->SetCurrentSlideNum(1);
      return B;
    });
    SC->SetBlackPresentation(BlackP);
    SC->GoLive(lsNextPresentation, Live, false, true);
    ASSERT_TRUE(Taken(Live));
    ASSERT_TRUE(Finish());
    for (const bool Black : {true, false}) {
      SCOPED_TRACE(Black ? "to black" : "from black");
      SC->SetBlackScreen(Black);
      ASSERT_TRUE(Taken(Black ? BlackSlide : Live));
      EXPECT_EQ(Running(), C.OnBlackSlide);
      ASSERT_TRUE(Finish());
    }
    SC.reset();
    Renderer.reset();
  }
}

// With the background locked, two slides sharing a background show it steady while the rest of
// each runs through a push; without the lock the push moves it with the slides.
TEST_F(ShowControllerTransitionTest, ALockedBackgroundStaysWhileTheRestPushes) {
  for (const bool Lock : {true, false}) {
    SCOPED_TRACE(Lock ? "locked" : "not locked");
    Start();
    // The left half green as the background; a square of each slide's own colour on the right.
    auto Make = [&](TColor Square) {
      return Under(*SC, [&] {
        TkvSlide* S = lmrtest::AddSlide(P);
        ColourElement(S, GreenColour, 0, 0, 0.5f, 1, u"BACKGROUND");
        ColourElement(S, Square, 0.625f, 0.25f, 0.25f, 0.5f);
        Style(S, u"kvDXPush", LongMs, u"TransitionIn", Lock);
        return S;
      });
    };
    TkvSlide* A = Make(RedColour);
    TkvSlide* B = Make(BlueColour);
    SC->GoLive(lsNextPresentation, A, false, true);
    ASSERT_TRUE(Taken(A));
    ASSERT_TRUE(Finish());
    SC->GoLive(lsSlide, B, false, true);
    ASSERT_TRUE(Taken(B));
    EXPECT_EQ(SC->TransitionLocksBackground(), Lock);
    Frames();
    for (int Step = 1; Step <= 3; ++Step) {
      SCOPED_TRACE(Step);
      Advance(LongMs / 4);
      const std::vector<uint32_t> Px = Picture(*Renderer);
      const uint32_t Background = Px[size_t(8 * 64 + 16)];  // left half, above nothing else
      if (Lock) {
        EXPECT_TRUE(Close(Background, GreenPx)) << std::hex << Background;
      } else if (Step == 2) {
        EXPECT_FALSE(Close(Background, GreenPx)) << std::hex << Background;
      }
      if (Step == 2) Save(Lock ? "lock-background-50" : "pushed-background-50");
    }
    ASSERT_TRUE(Finish());
    SC.reset();
    Renderer.reset();
  }
}

// A context of the GL back end that refuses render targets from its pool when told to.
class TRefusingContext : public TkvContextDX9 {
 public:
  Ref<IkvTexture> GetRenderTargetFromBuffer(uint32_t Width, uint32_t Height, TkvContextClientList* Clients) override {
    if (Refuse.load()) return nullptr;
    return TkvContextDX9::GetRenderTargetFromBuffer(Width, Height, Clients);
  }
  static inline std::atomic<bool> Refuse{false};
};

// Without pooled targets a frame shows the new slide as it is (at full volume); once targets can
// be had again the next frame composes the running transition.
TEST_F(ShowControllerTransitionTest, WithoutPooledTargetsTheFrameHasNoTransition) {
  TkvContext::RegisterDefaultCreateMethod([] { return Ref<IkvContext>(new TRefusingContext); });
  Start();
  StartContextDX9();
  TkvContext::RegisterDefaultCreateMethod(&TkvContextDX9::CreateContext);
  TkvSlide* Red = Slide(RedColour);
  TkvSlide* Blue = Slide(BlueColour);
  SC->GoLive(lsNextPresentation, Red, false, true);
  ASSERT_TRUE(Taken(Red));
  ASSERT_TRUE(Finish());
  TRefusingContext::Refuse = true;
  Begin();
  SC->GoLive(lsSlide, Blue, false, true);
  ASSERT_TRUE(Taken(Blue));
  Advance(LongMs / 4);
  EXPECT_TRUE(Running());
  EXPECT_TRUE(Close(Centre(), BluePx)) << std::hex << Centre();
  Under(*SC, [&] {
    EXPECT_FLOAT_EQ(Blue->ViewPercent(), 1);
    EXPECT_FLOAT_EQ(Red->ViewPercent(), 0);
    return 0;
  });
  // The run's time begins with its first composed frame.
  TRefusingContext::Refuse = false;
  Begin();
  Frames();
  Advance(LongMs / 4);
  EXPECT_TRUE(CentreAt(RedPx, BluePx, LongMs));
  ASSERT_TRUE(Finish());
}

// Clearing the presentations while a transition runs ends it: its animation count is given back
// and the renderer stops painting continuously.
TEST_F(ShowControllerTransitionTest, ClearingThePresentationsEndsARunningTransition) {
  Start();
  Renderer->SetEnabled(true);
  TkvSlide* Red = Slide(RedColour);
  TkvSlide* Blue = Slide(BlueColour);
  SC->GoLive(lsNextPresentation, Red, false, true);
  ASSERT_TRUE(Taken(Red));
  ASSERT_TRUE(Finish());
  const int32_t Base = Renderer->AnimationCount();
  SC->GoLive(lsSlide, Blue, false, true);
  ASSERT_TRUE(Taken(Blue));
  EXPECT_TRUE(Running());
  EXPECT_TRUE(Renderer->IsAnimating());
  SC->ClearPresentations();
  EXPECT_FALSE(Running());
  EXPECT_EQ(SC->AnimationCounter(), 0);
  EXPECT_EQ(Renderer->AnimationCount(), Base);
  EXPECT_FALSE(Renderer->IsAnimating());
  EXPECT_EQ(SC->PresentationCount(), 0);
}

}  // namespace
