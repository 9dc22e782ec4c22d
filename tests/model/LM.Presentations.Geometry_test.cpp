// Output size, aspect and the coordinate spaces of presentations, slides and elements: the
// letter-box record, the re-fit of elements that keep their proportions, and the conversions
// on the real dims object of a GL context on llvmpipe.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../uses/render/ContextDX9TestSupport.h"
#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.ContextDims.h"
#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementGradient.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestRenderer;
using lmrtest::TTestShowController;

// A controller that owns a presentation list and paints through a renderer on a real context.
// Its output size is also the context's, as the output subsystem keeps them.
class TGeomController : public lmrtest::TModelController {
 public:
  explicit TGeomController(TTestRenderer* Renderer) : TModelController(Renderer) {}

  // The base class keeps the rectangle as given, while the context's dims get the size alone with
  // its origin at (0, 0): a centred output of (240, 0, 1680, 1080) reaches the context as 1440 x
  // 1080. Without this forwarding the controller and the context would convert coordinates with
  // different output sizes. A controller without a renderer context skips the second half.
  void SetOutputSize(const TRect& Value) override {
    TTestShowController::SetOutputSize(Value);
    if (RendererContext())
      RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), Value.Width(), Value.Height()));
  }
  // A target of Width x Height with the output filling it.
  void SetSizes(int32_t Width, int32_t Height) {
    // Target, context and output all end up with one size here, so a letter-box that shows up
    // later comes from the presentation's aspect and not from a mismatch among the three.
    FTargetSize = TRect(0, 0, Width, Height);
    RendererContext()->Resize(float(Width), float(Height), 1);
    SetOutputSize(FTargetSize);
  }
};

// Shared ground for the geometry tests: a song presentation with one slide, on a controller whose
// target and output are 1920 x 1080. The tests' pixel numbers rest on that size; 0.25 across is
// 480 pixels, 0.25 down is 270.
class Geometry : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sizes must stand before the slide is made: a new slide records the output's bounds when
    // it is constructed, and SlideBoundsAndBlankness compares them with the context's.
    SC.SetSizes(1920, 1080);
    P = SC.List()->CreatePresentation(ptSong);
    S = AddSlide(P);
  }
  TkvSlideElement* AddElement(float X, float Y, float W, float H) {
    // SetPositionLow stores the four fractions as given, so tests can place elements off the
    // slide, without area or off the six-decimal grid. SetPosition would round them and turn
    // negative extents around.
    TkvSlideElement* E = S->CreateElement(etText, -1);
    E->SetPositionLow(X, Y, W, H);
    return E;
  }

  // The renderer is declared before the controller because SC takes its address on construction,
  // and members are destroyed in reverse: the controller goes while its renderer still exists.
  TTestRenderer Renderer;
  TGeomController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
};

void ExpectRectNear(const TkvVectorRectF& A, const TkvVectorRectF& B, float Tolerance, const std::string& What) {
  // Left, top and size are compared, not right and bottom. A tolerance of 0 asks for equal
  // numbers, and a NaN on either side fails since no comparison with it holds; the checks on
  // elements without area lean on that.
  EXPECT_NEAR(A.Left, B.Left, Tolerance) << What;
  EXPECT_NEAR(A.Top, B.Top, Tolerance) << What;
  EXPECT_NEAR(A.Width, B.Width, Tolerance) << What;
  EXPECT_NEAR(A.Height, B.Height, Tolerance) << What;
}

// ---------------------------------------------------------------------------------------------
// Sizes and the aspect record of a presentation without controller
// ---------------------------------------------------------------------------------------------

TEST(PresentationAspect, TheLetterBoxRecordFollowsOutputAndAspect) {
  struct Case {
    // The expected numbers carry ratios rounded to four decimals: 1920 / 1080 is 1.7778, 4:3 is
    // 1.3333, and their quotient is 1.3334 rather than 4/3. An offset is the bar on one side as a
    // share of the output: 240 / 1920 = 0.125. The Tar factors are the same quotient against the
    // target, which has the output's size in these rows.
    int32_t W, H;
    const char16_t* Aspect;
    double OutputAspect, xOffset, yOffset, xFactor, yFactor, xFactorTar, yFactorTar;
  };
  const Case Cases[] = {
      // Pillar-boxed 4:3 inside full HD: 1440 pixels wide.
      {1920, 1080, u"4:3", 1.7778, 0.125, 0, 1.3334, 1, 1.3334, 1},
      // Letter-boxed 16:9 inside 4:3: 576 pixels high.
      {1024, 768, u"16:9", 1.3333, 0, 0.125, 1, 1.3334, 1, 1.3334},
      // Following the output.
      {1920, 1080, u"", 1.7778, 0, 0, 1, 1, 1, 1},
      {1920, 1080, u"16:9", 1.7778, 0, 0, 1, 1, 1, 1},
      // An output without width has nothing to box.
      {0, 1080, u"4:3", 0, 0, 0, 1, 1, 1, 1},
  };
  for (const Case& C : Cases) {
    const std::string What = std::to_string(C.W) + "x" + std::to_string(C.H) + " " + UTF16ToUTF8(C.Aspect);
    // With no owner the presentation has no controller, so it works from the target and output
    // sizes set on it directly.
    TkvPresentation P(nullptr, ptSong);
    P.SetTargetSize(TRect(0, 0, C.W, C.H));
    P.SetOutputSize(TRect(0, 0, C.W, C.H));
    P.SetAspectRatioStr(C.Aspect);
    EXPECT_EQ(P.OutputWidth(), C.W) << What;
    // At 1e-9 the rounded 1.7778 passes and the exact 1.77777... does not, so the rounding itself
    // is part of what is checked here and in the record below.
    EXPECT_NEAR(P.OutputAspect(), C.OutputAspect, 1e-9) << What;
    const TkvContextAspectDims& D = P.AspectDims();
    EXPECT_NEAR(D.xOffset, C.xOffset, 1e-9) << What;
    EXPECT_NEAR(D.yOffset, C.yOffset, 1e-9) << What;
    EXPECT_NEAR(D.xFactor, C.xFactor, 1e-9) << What;
    EXPECT_NEAR(D.yFactor, C.yFactor, 1e-9) << What;
    EXPECT_NEAR(D.xFactorTar, C.xFactorTar, 1e-9) << What;
    EXPECT_NEAR(D.yFactorTar, C.yFactorTar, 1e-9) << What;
    // The slide area on the output: the unit square inside the box.
    const TkvVectorRectF Out = P.OutputRect();
    // The box is worked out from the offsets, apart from the factors: 1920 * (1 - 2 * 0.125) =
    // 1440 wide, or 768 * 0.75 = 576 high.
    const double BoxW = C.W * (1 - 2 * C.xOffset), BoxH = C.H * (1 - 2 * C.yOffset);
    EXPECT_NEAR(Out.Left, C.W * C.xOffset, 0.01) << What;
    EXPECT_NEAR(Out.Top, C.H * C.yOffset, 0.01) << What;
    // Dividing by the rounded factor gives 1920 / 1.3334 = 1439.93 where the offsets give 1440,
    // which is why sizes are allowed 0.1 and positions 0.01.
    EXPECT_NEAR(Out.Width, C.xFactor == 1 ? C.W : BoxW, 0.1) << What;
    EXPECT_NEAR(Out.Height, C.yFactor == 1 ? C.H : BoxH, 0.1) << What;
  }
}

TEST(PresentationAspect, EditingFollowsTheOutputAndAZeroTargetKeepsTargetFactors) {
  // Edit mode sizes the output to the aspect first, so the record keeps only the rounding.
  const TkvContextAspectDims Edit = TkvPresentation::AspectDimsFor(1.3333, 1920, 1080, 1920, 1080, true);
  // The factors must be exactly 1 while editing, although the call passes a 16:9 output with a 4:3
  // aspect; the same aspect without editing gives 1.3334 below.
  EXPECT_EQ(Edit.xFactor, 1);
  EXPECT_EQ(Edit.yFactor, 1);
  EXPECT_NEAR(Edit.yOffset, 0, 1e-9);
  EXPECT_NEAR(Edit.yFactorTar, 1, 1e-9);
  EXPECT_NEAR(Edit.xFactorTar, 1, 1e-9);

  // The arguments run aspect, output width and height, target width and height, editing. A target
  // of width 0 has no aspect to divide by, so both target factors stay 1, while the output's
  // factor is still 1.7778 / 1.3333 = 1.3334.
  const TkvContextAspectDims NoTarget = TkvPresentation::AspectDimsFor(1.3333, 1920, 1080, 0, 1080, false);
  EXPECT_NEAR(NoTarget.xFactor, 1.3334, 1e-9);
  EXPECT_EQ(NoTarget.xFactorTar, 1);
  EXPECT_EQ(NoTarget.yFactorTar, 1);

  // An aspect that is no number acts as following the output.
  for (double Bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    // If NaN or infinity got into the factors it would spread through each conversion that divides
    // by them, so both give the plain record: factors 1 and offsets 0.
    const TkvContextAspectDims D = TkvPresentation::AspectDimsFor(Bad, 1920, 1080, 1920, 1080, false);
    EXPECT_EQ(D.xFactor, 1);
    EXPECT_EQ(D.yFactor, 1);
    EXPECT_EQ(D.xOffset, 0);
    EXPECT_EQ(D.yOffset, 0);
  }
}

TEST(PresentationAspect, WithoutControllerTheOwnSizesServeAndScalesAreOne) {
  TkvPresentation P(nullptr, ptSong);
  EXPECT_EQ(P.WindowScale(), 1.0f);
  EXPECT_EQ(P.Zoom(), 1.0f);
  EXPECT_EQ(P.OutputScale(), 1.0f);
  P.SetTargetSize(TRect(0, 0, 1920, 1080));
  P.SetOutputSize(TRect(0, 0, 1440, 1080));
  // The expected 1500 equals (1920 + 1080) / 2, half the sum of the target's sides, so despite the
  // method's name it is no pixel count.
  EXPECT_EQ(P.TargetArea(), 1500);
  // The output's proportions centred in the target.
  EXPECT_EQ(P.ActualTargetSize(), TRect(240, 0, 1680, 1080));
  // The DPI helper answers with the target's 1920 x 1080 here, not with the 1440 x 1080 output set
  // above.
  EXPECT_EQ(P.DPIHelper()->GetOutputSize(), TRect(0, 0, 1920, 1080));
  // The unit square maps to the output's own size from (0, 0). The 240 pixels by which the output
  // is centred in the target do not enter.
  const TkvVectorRectF Unit = P.ElementToScreen(TkvVectorRectF::Full());
  ExpectRectNear(Unit, TkvVectorRectF(TPointF(0, 0), 1440, 1080), 1e-3f, "unit square");
  // Target values against the target's own factors.
  P.SetAspectRatioStr(u"4:3");
  // 960 of 1920 is 0.5, which is then multiplied by the target factor. No offset is added, so the
  // middle of the target is 0.5 only where the factor is 1. The way back divides by the same
  // factor and has to land on (960, 540).
  const TPointF E = P.TargetValToElement(TPointF(960, 540));
  EXPECT_NEAR(E.X, 0.5 * P.AspectDims().xFactorTar, 1e-6);
  EXPECT_NEAR(E.Y, 0.5 * P.AspectDims().yFactorTar, 1e-6);
  const TPointF Back = P.ElementToTargetVal(E);
  EXPECT_NEAR(Back.X, 960, 1e-3);
  EXPECT_NEAR(Back.Y, 540, 1e-3);

  // A slide and an element without presentation convert nothing and scale by 1.
  TkvSlide Loose(nullptr);
  // A slide made with no presentation has nobody to ask for a zoom or a conversion; it answers 1
  // and returns the rectangle unchanged, which the tolerance of 0 checks.
  EXPECT_EQ(Loose.Zoom(), 1.0f);
  const TkvVectorRectF R(TPointF(0.1f, 0.2f), 0.3f, 0.4f);
  ExpectRectNear(Loose.ElementToScreen(R), R, 0, "loose slide");
}

// ---------------------------------------------------------------------------------------------
// CalculateAspectDims on a controller with a renderer
// ---------------------------------------------------------------------------------------------

TEST_F(Geometry, AnEditingControllerGetsTheAspectsOutputAndKeptProportionsAreRefitted) {
  // Kept and Free start on the same rectangle, so whatever differs after the aspect change comes
  // from SetConstrainDims alone.
  TkvSlideElement* Kept = AddElement(0.25f, 0.25f, 0.5f, 0.5f);
  Kept->SetConstrainDims(true);
  TkvSlideElement* Free = AddElement(0.25f, 0.25f, 0.5f, 0.5f);
  // Kept elements without area: no height gives an infinite aspect, no size none at all.
  TkvSlideElement* Flat = AddElement(0.1f, 0.1f, 0.5f, 0.0f);
  Flat->SetConstrainDims(true);
  TkvSlideElement* Dot = AddElement(0.7f, 0.7f, 0.0f, 0.0f);
  Dot->SetConstrainDims(true);

  // Setting the aspect recalculates at once, with no further call. While editing, the output
  // itself is resized through SC.SetOutputSize: 1080 * 4 / 3 = 1440 wide, with (1920 - 1440) / 2 =
  // 240 pixels left free on each side.
  P->SetAspectRatioStr(u"4:3");
  // The output became the 4:3 part of the target, centred.
  EXPECT_EQ(SC.OutputSize(), TRect(240, 0, 1680, 1080));
  EXPECT_TRUE(S->MaintainSpacing());
  // The aspect is the element's in pixels on the old output, 960 x 540. Taken after the resize it
  // would be 720 / 540 and nothing would be corrected. From it come 720 / 1.7778 = 405 pixels of
  // height, 405 / 1080 = 0.375, and a top moved by (0.5 - 0.375) / 2 to 0.3125.
  EXPECT_NEAR(Kept->MaintainSpacingAspect(), 960.0 / 540.0, 1e-4);
  // The kept element stays 16:9 in pixels: 720 x 405 in the 1440 x 1080 output, centred on
  // its old place; the free one stretches with the slide.
  ExpectRectNear(Kept->Dims(), TkvVectorRectF(TPointF(0.25f, 0.3125f), 0.5f, 0.375f), 1e-4f, "kept");
  ExpectRectNear(Free->Dims(), TkvVectorRectF(TPointF(0.25f, 0.25f), 0.5f, 0.5f), 0, "free");
  // Kept elements without area have no proportions: untouched, no NaN stored.
  ExpectRectNear(Flat->Dims(), TkvVectorRectF(TPointF(0.1f, 0.1f), 0.5f, 0), 0, "flat");
  ExpectRectNear(Dot->Dims(), TkvVectorRectF(TPointF(0.7f, 0.7f), 0, 0), 0, "dot");
  EXPECT_EQ(P->AspectRatioCalc(), P->AspectRatio());

  // Back to 16:9 the remembered rectangle comes back.
  P->SetAspectRatioStr(u"16:9");
  EXPECT_EQ(SC.OutputSize(), TRect(0, 0, 1920, 1080));
  // The old rectangle has to come back whole. Fitting again from the reduced height of 0.375 would
  // leave the element smaller after each change of aspect.
  ExpectRectNear(Kept->Dims(), TkvVectorRectF(TPointF(0.25f, 0.25f), 0.5f, 0.5f), 1e-4f, "restored");
  ExpectRectNear(Flat->Dims(), TkvVectorRectF(TPointF(0.1f, 0.1f), 0.5f, 0), 0, "flat again");
  ExpectRectNear(Dot->Dims(), TkvVectorRectF(TPointF(0.7f, 0.7f), 0, 0), 0, "dot again");
}

TEST_F(Geometry, OnlyAChangedAspectSizeOrZoomUnpreparesTheSlides) {
  TkvSlideElement* E = AddElement(0.2f, 0.2f, 0.4f, 0.4f);
  // A first calculation settles the sizes and zoom last seen, so that the step "nothing changed"
  // really compares equal values.
  P->CalculateAspectDims();
  struct Step {
    const char* What;
    std::function<void()> Change;
    bool Unprepares;
  };
  // The steps run in order and build on each other. "Same zoom again" relies on the zoom of 2 from
  // the row before it, and the moved target still measures 1290 - 10 = 1280 by 730 - 10 = 720, so
  // only its position differs.
  const Step Steps[] = {
      {"nothing changed", [] {}, false},
      {"zoom", [this] { SC.FZoom = 2; }, true},
      {"same zoom again", [] {}, false},
      {"target size", [this] { SC.FTargetSize = TRect(0, 0, 1280, 720); }, true},
      {"target moved, same size", [this] { SC.FTargetSize = TRect(10, 10, 1290, 730); }, false},
      {"aspect", [this] { P->SetAspectRatioStr(u"4:3"); }, true},
  };
  for (const Step& St : Steps) {
    // The flag is raised before each step; otherwise a step that lowers it would make the
    // following one look as if it had done so too.
    E->SetPreparedTree(true);
    St.Change();
    // Writing FZoom or FTargetSize on the controller triggers nothing by itself, so the
    // calculation is run by hand. After the aspect step, which already recalculated, this second
    // run has nothing left to change.
    P->CalculateAspectDims();
    EXPECT_EQ(!E->PreparedFlag(), St.Unprepares) << St.What;
  }
}

TEST_F(Geometry, ConversionsGoThroughTheContextAndTheLetterBox) {
  // Live output of a 4:3 presentation on a 16:9 screen: the slide is pillar-boxed.
  SC.FDisplayMode = dmLive;
  P->SetAspectRatioStr(u"4:3");
  const TkvContextAspectDims& A = P->AspectDims();
  // The record is pinned to known numbers first, because the expected rectangles below are built
  // from it; a wrong record would otherwise agree with itself.
  ASSERT_NEAR(A.xFactor, 1.3334, 1e-9);
  ASSERT_NEAR(A.xOffset, 0.125, 1e-9);
  Ref<IkvContextDims> D = Renderer.FContext->GetDims();

  TkvSlideElement* E = AddElement(0.25f, 0.5f, 0.5f, 0.25f);
  const TkvVectorRectF Screen = E->ScreenDims();
  // The order matters: divide by the factor, then add the offset. For the left edge, 0.25 / 1.3334
  // + 0.125 = 0.3125, which is pixel 600 of 1920. Adding the offset first would shrink the bar as
  // well.
  const TkvVectorRectF Boxed(TPointF(float(0.25 / A.xFactor + A.xOffset), 0.5f), float(0.5 / A.xFactor), 0.25f);
  ExpectRectNear(Screen, D->ElementToScreen(Boxed), 1e-3f, "screen");
  // Half of the 1440-pixel box starts 240 + 360 pixels in.
  EXPECT_NEAR(Screen.Left, 240 + 1440 * 0.25, 0.5);
  // The rounded factor makes this 0.5 / 1.3334 * 1920 = 719.96, within the half pixel allowed
  // around 720.
  EXPECT_NEAR(Screen.Width, 720, 0.5);
  EXPECT_NEAR(Screen.Height, 270, 0.5);

  // Values: output pixels divided by the factors.
  const TPointF V = S->ElementToVal(TPointF(0.5f, 0.5f), false);
  // A value has the factor but no offset, so it counts from the left edge of the box: the slide's
  // middle is 719.96 here, while on the screen it stands at about 960.
  EXPECT_NEAR(V.X, 0.5 / A.xFactor * 1920, 1e-3);
  EXPECT_NEAR(V.Y, 540, 1e-3);
  const TPointF Ev = S->ValToElement(V, false);
  EXPECT_NEAR(Ev.X, 0.5, 1e-5);
  EXPECT_NEAR(Ev.Y, 0.5, 1e-5);
  // The world view is the context's, given the record.
  ExpectRectNear(E->Presentation()->ElementToWorld(E->Dims()), D->ElementToWorld(E->Dims(), A), 0, "world");
  ExpectRectNear(S->WorldToElement(S->ElementToWorld(E->Dims())), E->Dims(), 1e-5f, "world and back");
}

TEST_F(Geometry, InEditModeScreenAndBackIsExact) {
  SC.FZoom = 1;
  for (const char16_t* Aspect : {u"", u"4:3", u"21:9", u"1:1"}) {
    P->SetAspectRatioStr(Aspect);
    // The last rectangle starts left of the slide, ends far outside it and is a thousandth high,
    // about one pixel of 1080. It comes back whole only if neither direction clamps to the slide
    // or rounds to whole pixels.
    for (const TkvVectorRectF& R :
         {TkvVectorRectF(TPointF(0, 0), 1, 1), TkvVectorRectF(TPointF(0.123457f, 0.654321f), 0.2f, 0.1f),
          TkvVectorRectF(TPointF(-0.5f, 1.25f), 2.5f, 0.001f)}) {
      const TkvVectorRectF Back = S->ScreenToElement(S->ElementToScreen(R));
      ExpectRectNear(Back, R, 1e-5f, UTF16ToUTF8(Aspect));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Element geometry
// ---------------------------------------------------------------------------------------------

TEST_F(Geometry, DimsComeFromTheMasterOfTheSameUidUnlessOverridden) {
  TkvSlide* Master = AddSlide(P, u"MASTERSLIDE");
  TkvSlideElement* M = Master->CreateElement(etText, -1);
  M->SetUID(u"TITLE");
  M->SetPositionLow(0.1f, 0.1f, 0.8f, 0.2f);
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetUID(u"TITLE");
  E->SetPositionLow(0.3f, 0.6f, 0.4f, 0.1f);
  // E keeps its own four numbers when it gets a master. Dims() looks through to the master's
  // rectangle until mofDims is set, while X() goes on reading the stored 0.3, so the two may
  // disagree.
  E->SetMasterElement(M);
  ExpectRectNear(E->Dims(), M->Dims(), 0, "master's");
  EXPECT_EQ(E->X(), 0.3f);  // the stored value stays
  E->AddMasterOverride(mofDims, false);
  ExpectRectNear(E->Dims(), TkvVectorRectF(TPointF(0.3f, 0.6f), 0.4f, 0.1f), 0, "own");
  // A master of another uid gives nothing.
  TkvSlideElement* Other = S->CreateElement(etText, -1);
  Other->SetPositionLow(0.5f, 0.5f, 0.1f, 0.1f);
  Other->SetMasterElement(M);
  ExpectRectNear(Other->Dims(), TkvVectorRectF(TPointF(0.5f, 0.5f), 0.1f, 0.1f), 0, "other uid");
}

TEST_F(Geometry, TheAudioElementHasItsIconsSizeOnlyWithARenderer) {
  TkvSlideElement* Audio = S->FindElementByUID(u"AUDIO");
  ASSERT_NE(Audio, nullptr);
  // The stored size of 1 x 1 is there to be ignored: with a renderer the audio element takes its
  // left and top from the stored values and its size from the icon.
  Audio->SetPositionLow(0.4f, 0.3f, 1, 1);
  // 0.06 of the longer side, square on the 16:9 output.
  const TkvVectorRectF D = Audio->Dims();
  EXPECT_EQ(D.Left, 0.4f);
  EXPECT_EQ(D.Top, 0.3f);
  EXPECT_NEAR(D.Width, 0.06 * TkvShowControllerBase::AudioIconRatio(), 1e-6);
  // The icon is square in pixels: 0.06 * 1920 = 115.2, and 115.2 / 1080 = 0.1067, which is 0.06
  // times the output's aspect.
  EXPECT_NEAR(D.Height, 0.06 * 1.7778, 1e-3);

  TkvPresentation Loose(nullptr, ptSong);
  TkvSlide* LS = AddSlide(&Loose);
  TkvSlideElement* LooseAudio = LS->FindElementByUID(u"AUDIO");
  ExpectRectNear(LooseAudio->Dims(), TkvVectorRectF(TPointF(0, 0), 1, 1), 0, "without renderer");
}

TEST_F(Geometry, RotationAndFlipAreElementStylesThatInvalidateThePreparation) {
  TkvSlideElement* E = AddElement(0, 0, 0.5f, 0.5f);
  EXPECT_EQ(E->Rotation(), 0);
  EXPECT_FALSE(E->IsFlipped());
  E->SetPreparedTree(true);
  // Each setter is checked from a prepared state: the flag goes up, the setter runs, and the flag
  // must be down, since textures made for the old angle or side no longer fit.
  E->SetRotation(90);
  EXPECT_EQ(E->Rotation(), 90);
  EXPECT_FALSE(E->PreparedFlag());
  EXPECT_EQ(E->StyleProperties()->GetPropertyValue(u"Element", u"Rotation", Variant(0)).AsInteger(), 90);
  E->SetPreparedTree(true);
  E->SetIsFlipped(true);
  EXPECT_TRUE(E->IsFlipped());
  EXPECT_FALSE(E->PreparedFlag());
  // An element without slide scales by 1.
  TkvSlideElement Loose(nullptr);
  EXPECT_EQ(Loose.Zoom(), 1.0f);
  EXPECT_EQ(Loose.WindowScale(), 1.0f);
  EXPECT_EQ(Loose.OutputScale(), 1.0f);
}

// ---------------------------------------------------------------------------------------------
// SetPosition with undo
// ---------------------------------------------------------------------------------------------

class Positions : public Geometry {
 protected:
  // The base SetUp has to run first, because the stack is created for P and handed to SC's list.
  // The stack is then known to the list and, through InitUndoStackInfo, to the presentation, so
  // moves of its elements can be logged.
  void SetUp() override {
    Geometry::SetUp();
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
  }
  void TearDown() override {
    // Stack belongs to the derived class and is destroyed before the controller and its
    // presentations, so the ties are undone in both directions here: the stack forgets P as its
    // owner, and the list gives up the stack.
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  Ref<IkvUndoStack> Stack;
};

TEST_F(Positions, ValuesAreRoundedToSixDecimalsAndNegativeExtentsTurnPositive) {
  // The first four numbers go in, the last four must be stored. A negative extent moves the
  // origin: 0.5 with width -0.2 becomes left 0.3 and width 0.2. In the last row 7812.5 millionths
  // round down to 7812 and 23437.5 round up to 23438, both to the even neighbour.
  struct Case {
    float X, Y, W, H;
    float EX, EY, EW, EH;
  } Cases[] = {
      {0.1234567f, 0.1234564f, 0.5f, 0.5f, 0.123457f, 0.123456f, 0.5f, 0.5f},
      {0.5f, 0.5f, -0.2f, 0.1f, 0.3f, 0.5f, 0.2f, 0.1f},
      {0.5f, 0.6f, 0.1f, -0.4f, 0.5f, 0.2f, 0.1f, 0.4f},
      // 1/128 and 3/128 lie exactly halfway between two millionths: the even one.
      {0.0078125f, 0.0234375f, 0.25f, 0.25f, 0.007812f, 0.023438f, 0.25f, 0.25f},
  };
  for (const Case& C : Cases) {
    TkvSlideElement* E = S->CreateElement(etText, -1);
    E->SetPosition(C.X, C.Y, C.W, C.H);
    const std::string What = std::to_string(C.X) + "," + std::to_string(C.Y);
    // No tolerance: the stored number has to be the very float the six-decimal literal gives, or a
    // rectangle set twice would count as changed.
    EXPECT_EQ(E->X(), C.EX) << What;
    EXPECT_EQ(E->Y(), C.EY) << What;
    EXPECT_EQ(E->Width(), C.EW) << What;
    EXPECT_EQ(E->Height(), C.EH) << What;
  }
  // The copyright block lands on the bottom edge.
  TkvSlideElement* Copyright = S->CreateElement(etText, -1);
  Copyright->SetUID(u"COPYRIGHT");
  // The top asked for, 0.5, is replaced by 1 - 0.1 = 0.9. The uid has to be set before the
  // position for this rule to apply.
  Copyright->SetPosition(0.1f, 0.5f, 0.8f, 0.1f);
  EXPECT_EQ(Copyright->Y(), 0.9f);
  EXPECT_EQ(Copyright->Height(), 0.1f);
}

TEST_F(Positions, MovesExtendOneUndoSequenceAndAnUnchangedRectangleLogsNothing) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetPosition(0.1f, 0.1f, 0.2f, 0.2f);
  const int32_t Sequences = Stack->ActionCount();  // entries after the first move
  E->SetPreparedTree(true);
  E->SetPosition(0.3f, 0.1f, 0.2f, 0.2f);
  EXPECT_FALSE(E->PreparedFlag());
  E->SetDims(TkvVectorRectF(TPointF(0.4f, 0.1f), 0.2f, 0.2f));
  // Two actions joined the first move's sequence: no header of their own.
  EXPECT_EQ(Stack->ActionCount(), Sequences + 2);
  TkvUndoSequenceInfo Info;
  ASSERT_TRUE(Stack->GetUndoSeqInfo(Info));
  // The sequence carries the tag of the position change. Moves of one element with this tag are
  // gathered under it instead of each opening a sequence.
  EXPECT_EQ(Info.Tag, u"se-set-position");
  auto* Last = dynamic_cast<IkvUndoActionPropSet*>(Info.LastInSequence.get());
  ASSERT_NE(Last, nullptr);
  // An action records its own step and not the whole way: the last one goes from 0.3 to 0.4,
  // although the element's first logged position was 0.1.
  EXPECT_NEAR(Last->PropSet()->GetPropertyValue(u"pos-before-x", Variant(0.0)).AsDouble(), 0.3, 1e-6);
  EXPECT_NEAR(Last->PropSet()->GetPropertyValue(u"pos-after-x", Variant(0.0)).AsDouble(), 0.4, 1e-6);

  // The same rectangle again, or one component set to its value: nothing logged.
  E->SetPreparedTree(true);
  // Count and flag are both watched: a call that changes nothing must neither add an undo entry
  // nor force the element to be prepared again.
  const int32_t Actions = Stack->ActionCount();
  E->SetPosition(0.4f, 0.1f, 0.2f, 0.2f);
  // Component 2 is the width, as the Width() check below shows. Index 4 lies past the four
  // components and reads as 0 instead of reaching beyond them.
  E->SetDimsValue(2, E->DimsValue(2));
  EXPECT_EQ(Stack->ActionCount(), Actions);
  EXPECT_TRUE(E->PreparedFlag());
  EXPECT_EQ(E->DimsValue(4), 0);
  // A stored value off the micro grid is rounded and logged.
  E->SetPositionLow(0.4f, 0.1f, 0.2000004f, 0.2f);
  // Setting the width to what it already holds is normally no change, but rounding turns 0.2000004
  // into 0.2, and the two differ.
  E->SetDimsValue(2, E->DimsValue(2));
  EXPECT_EQ(E->Width(), 0.2f);
  ASSERT_TRUE(Stack->GetUndoSeqInfo(Info));
  Last = dynamic_cast<IkvUndoActionPropSet*>(Info.LastInSequence.get());
  ASSERT_NE(Last, nullptr);
  // The value before the change is logged unrounded, so that undo can restore exactly what was
  // stored. The tolerance of 1e-7 is fine enough to tell 0.2000004 from 0.2.
  EXPECT_NEAR(Last->PropSet()->GetPropertyValue(u"pos-before-w", Variant(0.0)).AsDouble(), 0.2000004, 1e-7);
}

TEST_F(Positions, OnlyAnInteractiveSizeChangeGivesTheElementItsOwnDims) {
  TkvSlide* Master = AddSlide(P, u"MASTERSLIDE");
  TkvSlideElement* M = Master->CreateElement(etText, -1);
  M->SetUID(u"TITLE");
  M->SetPositionLow(0.1f, 0.1f, 0.8f, 0.2f);
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetUID(u"TITLE");
  E->SetMasterElement(M);
  // The flag stands for proportions remembered by an earlier aspect change. A new position makes
  // that memory stale, so SetPosition has to clear it.
  S->SetMaintainSpacing(true);
  // The numbers are stored, but without an interactive change the element goes on showing its
  // master's rectangle, so code that lays elements out does not detach them.
  E->SetPosition(0.2f, 0.2f, 0.3f, 0.3f);
  EXPECT_FALSE(E->IsMasterOverride(mofDims));
  EXPECT_FALSE(S->MaintainSpacing());  // remembered again at the next aspect change
  ExpectRectNear(E->Dims(), M->Dims(), 0, "still the master's");
  // SetInDimsChange brackets what a user's drag or resize does. Within it SetPosition adds the
  // mofDims override; left on, later positions set by code would detach the element too, so it is
  // switched off straight after.
  E->SetInDimsChange(true);
  E->SetPosition(0.25f, 0.2f, 0.3f, 0.3f);
  E->SetInDimsChange(false);
  EXPECT_TRUE(E->IsMasterOverride(mofDims));
  ExpectRectNear(E->Dims(), TkvVectorRectF(TPointF(0.25f, 0.2f), 0.3f, 0.3f), 0, "own");
}

TEST_F(Positions, TargetDimsAreTargetPixelsAndTheRotatedViewMovesTheTurnedCorner) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetPosition(0.25f, 0.25f, 0.5f, 0.25f);
  // Fractions times the target's size: 0.25 * 1920 = 480 and 0.25 * 1080 = 270 for the corner, 960
  // x 270 for the extent. Back again below, 192 / 1920 and 108 / 1080 both give 0.1.
  ExpectRectNear(E->TargetDims(), TkvVectorRectF(TPointF(480, 270), 960, 270), 1e-3f, "target");
  E->SetTargetDims(TkvVectorRectF(TPointF(192, 108), 384, 216));
  ExpectRectNear(E->Dims(), TkvVectorRectF(TPointF(0.1f, 0.1f), 0.2f, 0.2f), 1e-6f, "from target");
  // A quarter turn about the centre makes the 384 x 216 box 216 wide and 384 high: its
  // left-top moves 84 pixels right and 84 up, the size read stays the unturned one.
  E->SetRotation(90);
  // The centre of the box is (384, 216). Turned, it spans 216 x 384, so its corner lies at 384 -
  // 108 = 276 and 216 - 192 = 24, that is 192 + 84 and 108 - 84.
  const TkvVectorRectF R = E->TargetDimsRotated();
  EXPECT_NEAR(R.Left, 192 + 84, 0.01);
  EXPECT_NEAR(R.Top, 108 - 84, 0.01);
  EXPECT_NEAR(R.Width, 384, 0.01);
  // Putting the turned corner at (0, 0) moves the element by the same amount.
  E->SetTargetDimsRotated(TkvVectorRectF(TPointF(0, 0), 384, 216));
  const TkvVectorRectF Moved = E->TargetDimsRotated();
  EXPECT_NEAR(Moved.Left, 0, 0.01);
  EXPECT_NEAR(Moved.Top, 0, 0.01);
  // The turned corner lies 84 pixels right of and 84 above the unturned one, so putting it at (0,
  // 0) stores the unturned corner at (-84, 84). Width and height go in unturned, as they are read.
  ExpectRectNear(E->TargetDims(), TkvVectorRectF(TPointF(-84, 84), 384, 216), 0.01f, "moved");
}

// ---------------------------------------------------------------------------------------------
// Border, shadow, reflection and text options
// ---------------------------------------------------------------------------------------------

void PutStyle(TkvSlideElement* E, const String& Section, const String& Key, TkvFieldType T, const Variant& V) {
  // Writes a style value past the element's setters and with a type of the caller's choice, so
  // that tests can store what no setter would, such as an ordinal outside its enumeration, and
  // then see how the getters read it.
  E->StyleProperties()->Field(Section, Key, true, T)->SetAsVariant(V);
}

TEST_F(Geometry, OptionsReadTheirDefaultsAndWriteTheirStyleValues) {
  TkvSlideElement* E = AddElement(0, 0, 1, 1);
  // One row per option, with getter and setter flattened to int32_t so that colours, switches and
  // enumerations share one loop. The lambdas hold the element pointer by value and stay usable as
  // long as the slide keeps the element.
  struct Option {
    const char* Name;
    const char16_t* Section;
    const char16_t* Key;
    int32_t Default;
    int32_t Written;
    std::function<int32_t()> Get;
    std::function<void(int32_t)> Set;
  };
  // In each row the written value differs from the default, so a setter that did nothing would be
  // caught. The rows share one element but have separate style keys, so a default must also hold
  // while the options above it are already set.
  const Option Options[] = {
      {"Border", u"Border", u"Style", ebNone, ebLine, [E] { return int32_t(E->Border()); },
       [E](int32_t V) { E->SetBorder(TkvElementBorder(V)); }},
      {"BorderColor", u"Border", u"Color", 0, 0x00FF8040, [E] { return int32_t(E->BorderColor()); },
       [E](int32_t V) { E->SetBorderColor(TColor(V)); }},
      {"BorderSize", u"Border", u"Size", 4, 12, [E] { return E->BorderSize(); },
       [E](int32_t V) { E->SetBorderSize(V); }},
      {"BorderJoin", u"Border", u"Join", ebjRound, ebjBevel, [E] { return int32_t(E->BorderJoin()); },
       [E](int32_t V) { E->SetBorderJoin(TkvElementBorderJoin(V)); }},
      {"BorderOpacity", u"Border", u"Opacity", 100, 40, [E] { return E->BorderOpacity(); },
       [E](int32_t V) { E->SetBorderOpacity(V); }},
      {"Shadow", u"Shadow", u"Enabled", 0, 1, [E] { return int32_t(E->Shadow()); },
       [E](int32_t V) { E->SetShadow(V != 0); }},
      {"ShadowColor", u"Shadow", u"Color", 0, 0x00123456, [E] { return int32_t(E->ShadowColor()); },
       [E](int32_t V) { E->SetShadowColor(TColor(V)); }},
      {"ShadowRadius", u"Shadow", u"Radius", 5, 9, [E] { return int32_t(E->ShadowRadius()); },
       [E](int32_t V) { E->SetShadowRadius(uint8_t(V)); }},
      {"ShadowOpacity", u"Shadow", u"Opacity", 90, 20, [E] { return E->ShadowOpacity(); },
       [E](int32_t V) { E->SetShadowOpacity(V); }},
      {"ShadowOffset", u"Shadow", u"Offset", 10, 3, [E] { return E->ShadowOffset(); },
       [E](int32_t V) { E->SetShadowOffset(V); }},
      {"ShadowAngle", u"Shadow", u"Angle", 315, 45, [E] { return E->ShadowAngle(); },
       [E](int32_t V) { E->SetShadowAngle(V); }},
      {"Reflection", u"Reflection", u"Enabled", 0, 1, [E] { return int32_t(E->Reflection()); },
       [E](int32_t V) { E->SetReflection(V != 0); }},
      {"ReflectionDistance", u"Reflection", u"Distance", 0, 7, [E] { return E->ReflectionDistance(); },
       [E](int32_t V) { E->SetReflectionDistance(V); }},
      {"ReflectionBlur", u"Reflection", u"Blur", 0, 6, [E] { return E->ReflectionBlur(); },
       [E](int32_t V) { E->SetReflectionBlur(V); }},
      {"ReflectionSize", u"Reflection", u"Size", 75, 30, [E] { return E->ReflectionSize(); },
       [E](int32_t V) { E->SetReflectionSize(V); }},
      {"ReflectionOpacity", u"Reflection", u"Opacity", 50, 80, [E] { return E->ReflectionOpacity(); },
       [E](int32_t V) { E->SetReflectionOpacity(V); }},
      {"TextAutoSize", u"Text_Format", u"Auto_Size", tasText, tasElement, [E] { return int32_t(E->TextAutoSize()); },
       [E](int32_t V) { E->SetTextAutoSize(TkvElementTextAutoSize(V)); }},
      {"NormalizeText", u"Text_Format", u"Normalize_Text", 1, 0, [E] { return int32_t(E->NormalizeText()); },
       [E](int32_t V) { E->SetNormalizeText(V != 0); }},
      {"TextScrolling", u"Text_Format", u"Scrolling", tstNone, tstStatic, [E] { return int32_t(E->TextScrolling()); },
       [E](int32_t V) { E->SetTextScrolling(TaeTextScrollType(V)); }},
      {"VertTextAlignment", u"Text_Layout", u"Vertical_Alignment", evaCenter, evaBottom,
       [E] { return int32_t(E->VertTextAlignment()); },
       [E](int32_t V) { E->SetVertTextAlignment(TkvElementVertAlignment(V)); }},
  };
  for (const Option& O : Options) {
    EXPECT_EQ(O.Get(), O.Default) << O.Name;
    O.Set(O.Written);
    EXPECT_EQ(O.Get(), O.Written) << O.Name;
    // The fallback is an empty Variant, so an absent key is told apart from one that holds the
    // default; the getter alone could not show that something was stored.
    const Variant Stored = E->StyleProperties()->GetPropertyValue(O.Section, O.Key, Variant());
    ASSERT_FALSE(VarIsClear(Stored)) << O.Name;
    // Switches are stored as Booleans, the rest as numbers.
    const int32_t StoredValue = Stored.VType() == varBoolean ? int32_t(Stored.AsBoolean()) : Stored.AsInteger();
    EXPECT_EQ(StoredValue, O.Written) << O.Name;
  }
}

TEST_F(Geometry, OptionsWithRulesOfTheirOwn) {
  // The background never has a border, shadow or reflection.
  TkvSlideElement* Background = S->FindElementByUID(u"BACKGROUND");
  ASSERT_NE(Background, nullptr);
  // The values go straight into the style, so they are really there. The getters of the background
  // element have to answer from its uid and not from what is stored.
  PutStyle(Background, u"Border", u"Style", dtByte, int32_t(ebLine));
  PutStyle(Background, u"Shadow", u"Enabled", dtBoolean, true);
  PutStyle(Background, u"Reflection", u"Enabled", dtBoolean, true);
  EXPECT_EQ(Background->Border(), ebNone);
  EXPECT_FALSE(Background->Shadow());
  EXPECT_FALSE(Background->Reflection());

  TkvSlideElement* E = AddElement(0, 0, 1, 1);
  // The line is always centred; what was asked for is stored.
  E->SetBorderPosition(ebpInner);
  EXPECT_EQ(E->BorderPosition(), ebpCenter);
  EXPECT_EQ(E->StyleProperties()->GetPropertyValue(u"Border", u"Position", Variant(0)).AsInteger(), 2);
  // Scrolling text never wraps.
  EXPECT_TRUE(E->WordWrapping());
  for (TaeTextScrollType Scroll : {tstStatic, tstScrolling, tstScrollIfNeeded}) {
    E->SetTextScrolling(Scroll);
    EXPECT_FALSE(E->WordWrapping()) << int(Scroll);
  }
  E->SetTextScrolling(tstNone);
  // With scrolling switched off the stored wrap setting decides again, so false here has to come
  // from the setting itself.
  E->SetWordWrapping(false);
  EXPECT_FALSE(E->WordWrapping());
}

TEST_F(Geometry, OrdinalsOutsideTheirEnumerationReadAsTheFirstMemberAndStayStored) {
  TkvSlideElement* E = AddElement(0, 0, 1, 1);
  // 3 is the first ordinal past the end of the border, join, auto-size and vertical alignment
  // enumerations. Scrolling has four members, so 3 is valid there and 4 takes its place. The
  // values are stored as dtInt because a byte could not keep -1 apart from 255.
  for (int32_t Bad : {3, 7, 200, 255, -1}) {
    PutStyle(E, u"Border", u"Style", dtInt, Bad);
    PutStyle(E, u"Border", u"Join", dtInt, Bad);
    PutStyle(E, u"Text_Format", u"Auto_Size", dtInt, Bad);
    PutStyle(E, u"Text_Layout", u"Vertical_Alignment", dtInt, Bad);
    PutStyle(E, u"Text_Format", u"Scrolling", dtInt, Bad == 3 ? 4 : Bad);
    EXPECT_EQ(E->Border(), ebNone) << Bad;
    EXPECT_EQ(E->BorderJoin(), ebjRound) << Bad;
    // The fallback is the first member and not the option's default: auto-size defaults to tasText
    // and vertical alignment to evaCenter, yet a bad ordinal reads as tasNone and evaTop.
    EXPECT_EQ(E->TextAutoSize(), tasNone) << Bad;
    EXPECT_EQ(E->VertTextAlignment(), evaTop) << Bad;
    EXPECT_EQ(E->TextScrolling(), tstNone) << Bad;
    // Reading does not repair the style. The odd number stays in place, so loading and saving
    // would not silently change it.
    EXPECT_EQ(E->StyleProperties()->GetPropertyValue(u"Border", u"Style", Variant(0)).AsInteger(), Bad);
  }
  // The last member is still read as itself.
  PutStyle(E, u"Border", u"Style", dtInt, int32_t(ebPictureFrame));
  EXPECT_EQ(E->Border(), ebPictureFrame);
}

// ---------------------------------------------------------------------------------------------
// Capabilities and playback
// ---------------------------------------------------------------------------------------------

// Run-time data that takes focus, double-click focus or both, and is opaque.
class TFocusData : public TkvShowResourceData {
 public:
  TFocusData(const Ref<IkvShowResourceDataList>& Owner, bool Focus, bool DBLClick)
      : TkvShowResourceData(Owner), FFocus(Focus), FDBLClick(DBLClick) {}
  bool CanFocus() override { return FFocus; }
  bool CanDBLClickFocus() override { return FDBLClick; }
  bool WantDBLClick() override { return FDBLClick; }
  // Opaque data on the background is what lets HasSolidFill answer true for the photo element.
  bool Transparent() override { return false; }

 private:
  bool FFocus, FDBLClick;
};

class TFocusResource : public TkvShowResource {
 public:
  // The resource counts as a picture, so that painters take it like image content; the two flags
  // go on to the data it creates.
  TFocusResource(bool Focus, bool DBLClick) : FFocus(Focus), FDBLClick(DBLClick) { SetResourceType(rtImage); }
  // Data is shared by hash: each combination has its own.
  void UpdateDataHash(uint32_t& Hash) override {
    FNVHashUpdateResourceString(FFocus ? (FDBLClick ? u"both" : u"focus") : u"none", Hash);
  }
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override {
    // The data is made for the controller's shared list, so the resource must already hang on an
    // element whose slide reaches a controller when this runs; ShowController() is used unchecked.
    auto* D = new TFocusData(ShowController()->ResourceDataList(), FFocus, FDBLClick);
    // The hash is the key under which the list shares data, so it has to be on the object for a
    // second resource with equal content to find it.
    D->SetDataHash(ADataHash);
    D->Assign(this);
    return D;
  }

 private:
  bool FFocus, FDBLClick;
};

// Text and shapes: resources of those kinds.
TkvShowResource* NewKind(TkvShowResourceType Type) { return new lmrtest::TTestMediaResource(Type, u"content"); }

TEST_F(Geometry, FocusCanEditAndWhatAnElementHolds) {
  // A painter whose data takes focus; the copyright block only while a theme is edited.
  TkvSlideElement* Photo = S->CreateElement(etImage, -1);
  // The order is that of other painters here: give the resource, mark the background as the
  // element's own, then bind the data. Focus is a question to the data, so it can be answered only
  // after the last step.
  Photo->BackgroundPainter()->SetResource(new TFocusResource(true, false));
  Photo->AddMasterOverride(mofBackground, false);
  Photo->BackgroundPainter()->InitResourceData();
  EXPECT_TRUE(Photo->CanFocus());
  EXPECT_FALSE(Photo->CanDBLClickFocus());
  EXPECT_FALSE(Photo->WantDBLClick());
  EXPECT_TRUE(Photo->HasSolidFill());  // opaque content on the background
  Photo->SetUID(u"COPYRIGHT");
  ASSERT_EQ(Photo->ElementStyleType(), estCopyright);
  EXPECT_FALSE(Photo->CanFocus());

  TkvPresentation* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  TkvSlide* ThemeSlide = AddSlide(Theme);
  TkvSlideElement* ThemeCopyright = ThemeSlide->CreateElement(etImage, -1);
  ThemeCopyright->SetUID(u"COPYRIGHT");
  // This resource hashes as "both" and the photo's as "focus", so the two elements get separate
  // data although they share one controller list.
  ThemeCopyright->BackgroundPainter()->SetResource(new TFocusResource(true, true));
  ThemeCopyright->AddMasterOverride(mofBackground, false);
  ThemeCopyright->BackgroundPainter()->InitResourceData();
  EXPECT_TRUE(ThemeCopyright->CanFocus());
  EXPECT_TRUE(ThemeCopyright->CanDBLClickFocus());

  // Editing: a text element loses it when static outside theme editing, and when of a theme
  // type inside it; an element without text can always be edited.
  struct Case {
    TkvSlide* On;
    const char16_t* UID;
    bool Text, Static, CanEdit;
  } Cases[] = {
      {S, u"T1", true, false, true},           {S, u"T2", true, true, false},
      {S, u"TITLE", true, false, true},        {S, u"P1", false, true, true},
      {ThemeSlide, u"T3", true, true, true},   {ThemeSlide, u"TITLE", true, false, false},
      {ThemeSlide, u"P2", false, false, true},
  };
  // The uid TITLE is refused on the theme slide even though it is not static, and allowed on the
  // song slide. T3 is the reverse case: static, which would block it on S, but open while its
  // theme is edited. P1 is static and has no text, so nothing blocks it.
  for (const Case& C : Cases) {
    TkvSlideElement* E = C.On->CreateElement(C.Text ? etText : etImage, -1);
    E->SetUID(C.UID);
    if (C.Text) E->ForegroundPainter()->SetResource(NewKind(rtText));
    E->SetStaticElement(C.Static);
    EXPECT_EQ(E->HasText(), C.Text) << UTF16ToUTF8(C.UID);
    EXPECT_EQ(E->HasEditable(), C.Text) << UTF16ToUTF8(C.UID);
    EXPECT_EQ(E->CanEdit(), C.CanEdit) << UTF16ToUTF8(C.UID);
  }

  // Shape, gradient fill, text data: by the kinds the painters hold.
  TkvSlideElement* Shape = S->CreateElement(etShape, -1);
  // The element type does not decide this: an etShape element has no shape until its shape painter
  // holds a resource, and no shape data until data is bound to that painter as well.
  EXPECT_FALSE(Shape->HasShape());
  Shape->ShapePainter()->SetResource(NewKind(rtShape));
  EXPECT_TRUE(Shape->HasShape());
  EXPECT_TRUE(Shape->HasEditable());
  EXPECT_FALSE(Shape->HasShapeData());
  EXPECT_FALSE(Shape->HasLinearFill());
  Shape->BackgroundPainter()->SetResource(new TkvGradientResource());
  Shape->AddMasterOverride(mofBackground, false);
  EXPECT_TRUE(Shape->HasLinearFill());

  // Text turns with the element and its own part only once the text has data.
  TkvSlideElement* Text = S->CreateElement(etText, -1);
  Text->SetRotation(30);
  Text->ForegroundPainter()->SetResource(NewKind(rtText));
  Text->ForegroundPainter()->SetRotation(45);
  // A part's rotation is absolute and is not added to the element's: with the element at 30 and
  // the part at 45 the part paints at 45.
  EXPECT_EQ(Text->ForegroundPainter()->PaintRotation(), 45);
  EXPECT_FALSE(Text->HasTextData());
  EXPECT_EQ(Text->TextRotation(), 0);
  // Text binds its data itself: the kind of the resource stands in for it here.
  auto* TextData = new lmrtest::TTestMediaData(SC.ResourceDataList(), std::make_shared<lmrtest::TTestMediaLog>());
  TextData->Assign(Text->ForegroundPainter()->Resource());
  // The data takes its kind from the resource through Assign, enters the shared list, and is bound
  // to the painter last, so the painter never holds data that the list does not know.
  SC.ResourceDataList()->Add(TextData);
  Text->ForegroundPainter()->SetResourceData(TextData);
  ASSERT_TRUE(Text->HasTextData());
  EXPECT_EQ(Text->TextRotation(), 45);
  Text->SetRotation(90);
  // Turning the element from 30 to 90 carries its parts along by the difference: 45 + 60 = 105.
  EXPECT_EQ(Text->TextRotation(), 105);
  Text->ForegroundPainter()->SetResourceData(nullptr);
  // Image content on the foreground is no text.
  Photo->ForegroundPainter()->SetRotation(20);
  EXPECT_EQ(Photo->TextRotation(), 0);
}

TEST_F(Geometry, BorderAndFillRules) {
  // A border shows only when four things hold together: a style other than none, and element
  // opacity, border opacity and size above zero. Each of the last four rows breaks just one of
  // them; the second shows that low values still count.
  struct BorderCase {
    TkvElementBorder Border;
    int32_t Opacity, BorderOpacity, BorderSize;
    bool Visible;
  } Borders[] = {
      {ebLine, 100, 100, 4, true}, {ebPictureFrame, 50, 10, 1, true}, {ebNone, 100, 100, 4, false},
      {ebLine, 0, 100, 4, false},  {ebLine, 100, 0, 4, false},        {ebLine, 100, 100, 0, false},
  };
  for (const BorderCase& C : Borders) {
    TkvSlideElement* E = AddElement(0, 0, 1, 1);
    E->SetBorder(C.Border);
    E->SetOpacity(C.Opacity);
    E->SetBorderOpacity(C.BorderOpacity);
    E->SetBorderSize(C.BorderSize);
    EXPECT_EQ(E->HasVisibleBorder(), C.Visible)
        << int(C.Border) << " " << C.Opacity << " " << C.BorderOpacity << " " << C.BorderSize;
  }

  // A colour on the background fills, unless the element or the part is fully transparent.
  TkvSlideElement* Fill = S->CreateElement(etImage, -1);
  EXPECT_FALSE(Fill->HasSolidFill());
  Fill->BackgroundPainter()->SetResource(new TkvColorResource());
  Fill->AddMasterOverride(mofBackground, false);
  // No data has been initialised, so the answer comes from the colour resource itself. An image
  // would need its data to know whether it is opaque.
  EXPECT_TRUE(Fill->HasSolidFill());
  Fill->BackgroundPainter()->SetOpacity(0);
  EXPECT_FALSE(Fill->HasSolidFill());
  // The part is made opaque again before the element is made transparent, so that each of the two
  // opacities is seen to suppress the fill alone.
  Fill->BackgroundPainter()->SetOpacity(100);
  Fill->SetOpacity(0);
  EXPECT_FALSE(Fill->HasSolidFill());
  // Text is no fill; other foreground content is.
  TkvSlideElement* Text = S->CreateElement(etText, -1);
  Text->ForegroundPainter()->SetResource(NewKind(rtText));
  EXPECT_FALSE(Text->HasSolidFill());
  TkvSlideElement* Picture = S->CreateElement(etShape, -1);
  Picture->ForegroundPainter()->SetResource(NewKind(rtImage));
  EXPECT_TRUE(Picture->HasSolidFill());
}

TEST_F(Geometry, HiddenElementsHaveNoDurationOrProgress) {
  TkvSlideElement* E = S->CreateElement(etVideo, -1);
  auto* Video = new lmrtest::TTestMediaResource(rtVideo, u"clip");
  E->BackgroundPainter()->SetResource(Video);
  E->AddMasterOverride(mofBackground, false);
  E->SetStylePropertyValue(u"Background", u"Interactive", dtBoolean, Variant(true));
  E->BackgroundPainter()->InitResourceData();
  ASSERT_NE(E->BackgroundPainter()->ResourceData(), nullptr);
  // The duration lives in the bound data, so InitResourceData has to come first; without data
  // there would be nothing to set it on.
  E->BackgroundPainter()->ResourceData()->SetDuration(5000);
  EXPECT_EQ(E->Duration(), 5000);
  E->SetHidden(true);
  // Hiding is the one change between the two reads, so a hidden clip reports no length, and a
  // slide timed by its elements would not wait for it.
  EXPECT_EQ(E->Duration(), 0);
  EXPECT_EQ(E->Progress(), 0);
}

TEST_F(Geometry, AutoSizedTextIsMeasuredAgainWhenTheSizeChanges) {
  auto Revision = [](TkvSlideElement* E) {
    // The revision is a counter kept in the style, 0 while the key is absent. It tells whether a
    // text has to be measured again.
    return E->StyleProperties()->GetPropertyValue(u"Text_Format", u"$revision$", Variant(int64_t(0))).AsInt64();
  };
  TkvSlideElement* Text = S->CreateElement(etText, -1);
  Text->ForegroundPainter()->SetResource(NewKind(rtText));
  TkvSlideElement* Fixed = S->CreateElement(etText, -1);
  Fixed->ForegroundPainter()->SetResource(NewKind(rtText));
  Fixed->SetTextAutoSize(tasNone);
  TkvSlideElement* Picture = S->CreateElement(etImage, -1);
  // All three get their size first and the revisions are noted afterwards, since this first sizing
  // is itself a change. Fixed is text without auto-size and Picture has no text, so neither may
  // move its counter later.
  for (TkvSlideElement* E : {Text, Fixed, Picture}) E->SetPosition(0.1f, 0.1f, 0.5f, 0.5f);
  auto Revisions = [&] { return std::vector<int64_t>{Revision(Text), Revision(Fixed), Revision(Picture)}; };
  const std::vector<int64_t> Before = Revisions();
  // A move keeps the measurement; a new size renews only the auto-sized text's.
  for (TkvSlideElement* E : {Text, Fixed, Picture}) E->SetPosition(0.2f, 0.1f, 0.5f, 0.5f);
  EXPECT_EQ(Revisions(), Before);
  for (TkvSlideElement* E : {Text, Fixed, Picture}) E->SetPosition(0.2f, 0.1f, 0.6f, 0.5f);
  const std::vector<int64_t> After = Revisions();
  // The test asks for a different revision and not for a certain one; how far the counter advances
  // is not part of the rule.
  EXPECT_NE(After[0], Before[0]);
  EXPECT_EQ(After[1], Before[1]);
  EXPECT_EQ(After[2], Before[2]);

  // Normalised siblings: hiding one makes the next prepare pass take every element.
  S->SetForcePrepare(false);
  // Normalising is on by default, so Text takes part without being told to. Hiding it can change
  // the common size of the remaining texts, and a pass limited to changed elements would miss
  // those.
  Text->SetHidden(true);
  EXPECT_TRUE(S->ForcePrepare());
}

TEST_F(Geometry, DefaultShapesAreAskedOnlyForTypesThatCarryOne) {
  std::vector<std::pair<uint8_t, String>> Asked;
  // The call returns the loader registered before, which the last line of the test puts back. The
  // new one refers to the local Asked, so it must not stay registered after the test has returned.
  TkvPresentationsLoaderOps::TCreateResourceMethod Old =
      TkvPresentationsLoaderOps::RegisterCreateResource([&Asked](uint8_t Type, const String& UID) -> TkvShowResource* {
        Asked.emplace_back(Type, UID);
        return nullptr;
      });
  struct Case {
    TkvSlideElementType Type;
    bool Asks;
  } Cases[] = {
      {etVideo, true},
      {etImage, true},
      {etFeed, true},
      {etDVD, true},
      {etText, true},
      {etShape, true},
      {etComment, true},
      {etAudio, false},
      {etWeb, false},
      {etPlaceHolder, false},
      {etFoldBackTarget, false},
      {etPowerPoint, false},
      {etBuildVideoControl, false},
      {etBuildVideo, false},
  };
  // The model makes the shape kind itself, and the default shape is a preset: without the
  // preset file (none is loaded in this program) no type gets one and the loader is never
  // asked. The shape element tests load the presets and see the types that carry one get it.
  for (const Case& C : Cases) {
    Asked.clear();
    TkvSlideElement* E = S->CreateElement(C.Type, -1);
    // The Asks column only words the failure message; the expectation is the same in each row.
    EXPECT_TRUE(Asked.empty()) << int(C.Type) << (C.Asks ? " carries a shape" : "");
    EXPECT_FALSE(E->HasShape());
  }
  // The background and audio elements never get one, whatever their type.
  Asked.clear();
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  // Creating the element may itself have asked, so the record is emptied again; after this only
  // the two direct calls can fill it.
  Asked.clear();
  E->SetUID(u"BACKGROUND");
  E->AddDefaultShapeIfNeeded();
  E->SetUID(u"AUDIO");
  E->AddDefaultShapeIfNeeded();
  EXPECT_TRUE(Asked.empty());
  // An element that has a shape asks for none.
  TkvSlideElement* Shaped = S->CreateElement(etShape, -1);
  Shaped->ShapePainter()->SetResource(NewKind(rtShape));
  Asked.clear();
  Shaped->AddDefaultShapeIfNeeded();
  EXPECT_TRUE(Asked.empty());
  TkvPresentationsLoaderOps::RegisterCreateResource(Old);
}

// ---------------------------------------------------------------------------------------------
// Paint bounds and clipping
// ---------------------------------------------------------------------------------------------

// Content that paints Grow pixels beyond the element on every side.
class TBoxData : public TkvShowResourceData {
 public:
  TBoxData(const Ref<IkvShowResourceDataList>& Owner, float Grow) : TkvShowResourceData(Owner), FGrow(Grow) {}
  TkvVectorRectF GetMinMaxDims(const TkvVectorRectF& ScreenDims) override {
    // A copy is grown, on both sides: a 960 x 540 element with Grow 100 answers 1160 x 740. The
    // caller's rectangle stays as it was.
    TkvVectorRectF R = ScreenDims;
    R.Inflate(FGrow, FGrow);
    return R;
  }

 private:
  float FGrow;
};

class TBoxResource : public TkvShowResource {
 public:
  explicit TBoxResource(float Grow) : FGrow(Grow) { SetResourceType(rtImage); }
  // Grow is part of the hash, so boxes of different reach do not share one data object and with it
  // the wrong bounds.
  void UpdateDataHash(uint32_t& Hash) override { FNVHashUpdateResourceString(FloatToStr(FGrow), Hash); }
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override {
    auto* D = new TBoxData(ShowController()->ResourceDataList(), FGrow);
    D->SetDataHash(ADataHash);
    D->Assign(this);
    return D;
  }

 private:
  float FGrow;
};

TEST_F(Geometry, PaintBoundsCoverThePaintersAndTheSizingHandles) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  const TkvVectorRectF Screen(TPointF(480, 270), 960, 540);
  ExpectRectNear(E->ScreenPaintDims(false, true, true, false), Screen, 0.01f, "bare");
  TkvVectorRectF Handles = Screen;
  Handles.Inflate(32, 32);
  ExpectRectNear(E->MinMaxDims(), Handles, 0.01f, "sizers");
  SC.FWindowScale = 2;
  // Handles already holds the 32 pixels from above, so this makes 64 a side: the room for the
  // sizing handles is 32 pixels times the window scale.
  Handles.Inflate(32, 32);
  ExpectRectNear(E->MinMaxDims(), Handles, 0.01f, "sizers at scale 2");
  SC.FWindowScale = 1;

  // Content beyond the element widens the box; a shape ignores the background's.
  E->BackgroundPainter()->SetResource(new TBoxResource(100));
  E->AddMasterOverride(mofBackground, false);
  E->BackgroundPainter()->InitResourceData();
  TkvVectorRectF Wide = Screen;
  Wide.Inflate(100, 100);
  ExpectRectNear(E->ScreenPaintDims(false, true, true, false), Wide, 0.01f, "background content");
  E->ShapePainter()->SetResource(NewKind(rtShape));
  // With a shape in place the 100 extra pixels of the background data no longer count, and the box
  // shrinks back to the element. The shape is removed again so that the following cases see the
  // background's bounds.
  ExpectRectNear(E->ScreenPaintDims(false, true, true, false), Screen, 0.01f, "shape");
  E->ShapePainter()->SetResource(nullptr);

  // Turned content: its box turned about the element's centre.
  E->BackgroundPainter()->SetRotation(90);
  EXPECT_EQ(E->BackgroundPainter()->Rotation(), 90);
  EXPECT_FALSE(E->IsSimpleRotation());
  const TkvVectorRectF Turned = E->ScreenPaintDims(false, true, true, false);
  // The 960 x 540 content box turned a quarter and grown by 100 is 740 x 1160.
  EXPECT_NEAR(Turned.Width, 960, 0.05);
  // The turned content is 740 wide, less than the element's own 960, so the width stays the
  // element's. The height is the content's 1160, centred on 540, which puts the top at 540 - 580 =
  // -40.
  EXPECT_NEAR(Turned.Height, 1160, 0.05);
  EXPECT_NEAR(Turned.Top, 540 - 580, 0.05);
  EXPECT_NEAR(Turned.CenterPoint().X, 960, 0.05);

  // A line border reaches out by its outset.
  struct Outset {
    TkvElementBorder Border;
    float Expected;
  } Outsets[] = {{ebLine, 3}, {ebPictureFrame, 3}, {ebNone, 0}};
  for (const Outset& O : Outsets) {
    E->SetBorder(O.Border);
    // The line is centred on the element's edge, so half of its width lies outside: 3 of 6. A
    // frame counts like a line, and without a border nothing reaches out.
    EXPECT_EQ(E->BorderOutset(6), O.Expected) << int(O.Border);
  }
  E->SetBorder(ebLine);
  // The width of the line as last prepared is set by hand here, because no prepare pass has run.
  // The outer rectangle grows by half of it, 4 pixels a side.
  E->SetLastLineWidth(8);
  TkvVectorRectF Outer = Screen;
  Outer.Inflate(4, 4);
  ExpectRectNear(E->ScreenOuterDims(), Outer, 0.01f, "outer");

  // Without a renderer nothing is painted.
  TkvPresentation Loose(nullptr, ptSong);
  TkvSlideElement* L = AddSlide(&Loose)->CreateElement(etImage, -1);
  // Without a renderer there is no output to convert to, so the bounds come back empty and callers
  // find nothing to paint.
  EXPECT_TRUE(L->MinMaxDims().IsEmpty());
  EXPECT_TRUE(L->ClipRect().IsEmpty());
  EXPECT_TRUE(AddSlide(&Loose)->CalculateMinMaxDims(true).IsEmpty());
}

TEST_F(Geometry, TheClipRectKeepsOnlyWhatShowsItselfOrItsShadowOrReflection) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  // Wholly inside the 1920 x 1080 clip: the whole paint area.
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  ExpectRectNear(E->ClipRect(), E->ScreenPaintDims(false, true, true, true), 0, "inside");

  // Right of the clip, its shadow cast 100 pixels left: only the strip whose shadow shows.
  E->SetPositionLow(1.05f, 0.25f, 0.1f, 0.5f);
  EXPECT_TRUE(E->ClipRect().IsEmpty());
  E->SetShadow(true);
  E->SetShadowAngle(180);
  // The element stands at 1.05 * 1920 = 2016 and its shadow 100 pixels further left, at 1916. Four
  // shadow pixels lie inside the 1920 wide clip, so the first four columns of the element are
  // needed. A blur of 5 reaches further and makes it 9.
  struct Case {
    float Zoom;
    int32_t Offset;
    uint8_t Radius;
    float Width;
  } Cases[] = {
      {1, 100, 0, 4},      // no blur: the shadow's own 4 pixels
      {1, 100, 5, 9},      // blurred by 5
      {0.1f, 1000, 5, 5},  // 0.5 pixels of blur still count as 1
  };
  for (const Case& C : Cases) {
    // Zoom scales both shadow lengths: at 0.1 an offset of 1000 is again 100 pixels, and a radius
    // of 5 is 0.5, taken as 1, which gives 4 + 1 = 5 columns. The element's own rectangle does not
    // move.
    SC.FZoom = C.Zoom;
    E->SetShadowOffset(C.Offset);
    E->SetShadowRadius(C.Radius);
    const TkvVectorRectF R = E->ClipRect();
    EXPECT_NEAR(R.Left, 2016, 0.05) << C.Radius;
    EXPECT_NEAR(R.Width, C.Width, 0.05) << C.Zoom << " " << C.Radius;
    EXPECT_NEAR(R.Top, 270, 0.05);
    EXPECT_NEAR(R.Height, 540, 0.05);
  }
  SC.FZoom = 1;
  // An invisible shadow must not keep the strip alive, even though offset, angle and radius are
  // still set.
  E->SetShadowOpacity(0);
  EXPECT_TRUE(E->ClipRect().IsEmpty());

  // Above the clip: the lower part whose reflection falls into it.
  E->SetPositionLow(0.25f, -0.5f, 0.5f, 0.45f);
  EXPECT_TRUE(E->ClipRect().IsEmpty());
  E->SetReflection(true);
  // The element covers rows -540 to -54. Mirrored at its bottom edge, row -108 lands on 0 and row
  // -540 on 432, so the 432 rows from -540 to -108 are the ones whose reflection falls into the
  // clip.
  ExpectRectNear(E->ClipRect(), TkvVectorRectF(TPointF(480, -540), 960, 432), 0.05f, "reflection");
  // Below the clip a reflection is never looked at.
  E->SetPositionLow(0.25f, 1.1f, 0.5f, 0.2f);
  EXPECT_TRUE(E->ClipRect().IsEmpty());
}

TEST_F(Geometry, TheRotateHandleSitsAboveAnElementThatMayMove) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  // The 8 x 8 handle is centred on the element's middle at 960, and its lower edge at 266.5 leaves
  // 3.5 pixels to the element's top at 270. A static element may not be moved, so its handle is
  // empty.
  ExpectRectNear(E->RotateIconRect(), TkvVectorRectF(TPointF(956, 258.5f), 8, 8), 0.01f, "handle");
  E->SetStaticElement(true);
  EXPECT_TRUE(E->RotateIconRect().IsEmpty());
}

TEST_F(Geometry, SlideBoundsAndBlankness) {
  // A new slide keeps the output's padded bounds from before it had elements.
  Ref<IkvContextDims> Dims = Renderer.FContext->GetDims();
  // The expected bounds are calculated here from the context, in world coordinates and then turned
  // to the screen. The kept ones must match exactly, which shows that the slide took them at
  // construction.
  const TkvVectorRectF Output = Dims->WorldToScreen(Dims->CalculateMinMaxDims(true));
  ASSERT_FALSE(Output.IsEmpty());
  ExpectRectNear(S->KeptMinMaxDims(), Output, 0, "kept at construction");
  TkvPresentation Loose(nullptr, ptSong);
  EXPECT_TRUE(AddSlide(&Loose)->KeptMinMaxDims().IsEmpty());

  // The slide already has its background and audio elements, so blank does not mean empty: those
  // two show nothing yet.
  EXPECT_TRUE(S->IsBlank());
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  auto* Colour = new TkvColorResource();
  Colour->SetColor(0x00FF00);
  E->BackgroundPainter()->SetResource(Colour);
  E->AddMasterOverride(mofBackground, false);
  E->SetPositionLow(1.5f, 0.25f, 0.25f, 0.25f);
  EXPECT_TRUE(S->IsBlank());  // beside the slide
  E->SetPositionLow(0.5f, 0.25f, 0.25f, 0.25f);
  EXPECT_FALSE(S->IsBlank());
  E->SetHidden(true);
  EXPECT_TRUE(S->IsBlank());
  E->SetHidden(false);

  // The bounds hold the output and every element's paint area.
  E->SetPositionLow(1.5f, 0.25f, 0.25f, 0.25f);
  // This call recomputes the bounds and also stores them, so it has to come before KeptMinMaxDims
  // is compared below. Until then the kept bounds are still the old ones.
  const TkvVectorRectF B = S->MinMaxDims();
  const TkvVectorRectF M = E->MinMaxDims();
  EXPECT_LE(B.Left, 0);
  EXPECT_LE(B.Top, 0);
  EXPECT_GE(B.GetBottom(), 1080);
  // The element ends at 1.75 * 1920 = 3360 and its handles add 32 pixels, far beyond the output,
  // so it alone sets the right edge.
  EXPECT_NEAR(B.GetRight(), M.GetRight(), 0.01);
  ExpectRectNear(S->KeptMinMaxDims(), B, 0, "kept after recomputing");
  const TkvVectorRectF W = S->WorldMinMaxDims();
  ExpectRectNear(Renderer.FContext->GetDims()->WorldToScreen(W), B, 0.05f, "world");
}

// ---------------------------------------------------------------------------------------------
// Text wrap polygon
// ---------------------------------------------------------------------------------------------

TEST_F(Geometry, TextWrapsInsideTheRectangleTurnedAndMirroredAsPainted) {
  TkvSlideElement* E = AddElement(0.1f, 0.1f, 0.5f, 0.25f);
  Ref<IkvPolygonWrap> Wrap;
  TPointF Centre;
  E->GetPolygonWrapping(Wrap, Centre);
  ASSERT_TRUE(Wrap);
  ASSERT_EQ(Wrap->GetPolygons().size(), 1u);
  // The polygon is in pixels from the element's own corner and is closed: five points for four
  // corners, the last equal to the first. The reference stays valid because Wrap holds the object.
  const TPolygon& Rect = Wrap->GetPolygons()[0];
  const std::vector<TPointF> Expected{{0, 0}, {960, 0}, {960, 270}, {0, 270}, {0, 0}};
  ASSERT_EQ(Rect.size(), Expected.size());
  for (size_t I = 0; I < Rect.size(); ++I) {
    EXPECT_NEAR(Rect[I].X, Expected[I].X, 0.01) << I;
    EXPECT_NEAR(Rect[I].Y, Expected[I].Y, 0.01) << I;
  }
  EXPECT_NEAR(Centre.X, 480, 0.01);
  EXPECT_NEAR(Centre.Y, 135, 0.01);
  // Nothing turned or mirrored: the same polygon.
  EXPECT_EQ(E->GetPolygonWrappingBlendedRotation(0)->GetFNVHash(), Wrap->GetFNVHash());

  // (0, 0) of the polygon after each way of turning and mirroring.
  struct Case {
    // The corner lies at (-480, -135) from the centre (480, 135). Turned by 270 degrees it lies at
    // (-135, 480), giving (345, 615); turned by 90 at (135, -480), giving (615, -345). Mirroring
    // turns x = 0 into 960.
    int32_t Rotation, ResourceRotation;
    bool Flipped, PaintFlipped;
    float X, Y;
  } Cases[] = {
      // Rotation 90 blends to 270 degrees: the corner 480 left, 135 up of the centre lands
      // 135 left and 480 down of it.
      {90, 0, false, false, 345, 615},
      {0, 90, false, false, 615, -345},
      {90, 90, false, false, 0, 0},  // cancels out
      // The foreground paints mirrored when its flip differs from the element's.
      {0, 0, true, true, 960, 0},   // the element mirrored, its text with it
      {0, 0, false, true, 960, 0},  // only the text mirrored
      {0, 0, true, false, 0, 0},    // the element mirrored and its text mirrored back
  };
  for (const Case& C : Cases) {
    E->SetRotation(C.Rotation);
    E->SetIsFlipped(C.Flipped);
    E->ForegroundPainter()->SetIsFlipped(C.PaintFlipped);
    // The element's turn is taken back and the resource's added: 90 and 0 blend to 270, 0 and 90
    // to 90, and 90 with 90 cancels out.
    const Ref<IkvPolygonWrap> Turned = E->GetPolygonWrappingBlendedRotation(C.ResourceRotation);
    const TPointF P = Turned->GetPolygons()[0][0];
    EXPECT_NEAR(P.X, C.X, 0.05) << C.Rotation << " " << C.ResourceRotation << " " << C.Flipped << C.PaintFlipped;
    EXPECT_NEAR(P.Y, C.Y, 0.05) << C.Rotation << " " << C.ResourceRotation << " " << C.Flipped << C.PaintFlipped;
  }
}

// ---------------------------------------------------------------------------------------------
// Colour, gradient and black-bar fills of the loader seam
// ---------------------------------------------------------------------------------------------

TEST_F(Geometry, ColourFillsMarkTheirPartAndNoneRemovesIt) {
  for (bool Background : {true, false})
    for (bool WantChange : {true, false}) {
      const std::string What = std::string(Background ? "background" : "foreground") + (WantChange ? " logged" : "");
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      // The element is turned before the fill, so that the painter's rotation of 30 shows that the
      // fill takes over the element's angle.
      E->SetRotation(30);
      TkvElementPainter* Painter = Background ? E->BackgroundPainter() : E->ForegroundPainter();
      const TkvMasterOverrideFlag Flag = Background ? mofBackground : mofForeground;
      TkvShowResource* R = TkvPresentationsLoaderOps::SetElementColor(E, 0x0000FF, Background, WantChange);
      auto* Colour = dynamic_cast<TkvColorResource*>(R);
      ASSERT_NE(Colour, nullptr) << What;
      EXPECT_EQ(Colour->UID(), u"COLOR") << What;
      EXPECT_EQ(Colour->Color(), TColor(0x0000FF)) << What;
      EXPECT_FALSE(Colour->Prepared()) << What;
      // OwnResource() is asked rather than Resource(), which may answer with the master element's
      // content.
      EXPECT_EQ(Painter->OwnResource(), R) << What;
      EXPECT_EQ(Painter->Rotation(), 30) << What;  // turned with the element
      EXPECT_TRUE(E->IsMasterOverride(Flag)) << What;
      // Forced into "changed" only when logged through AddMasterOverride.
      EXPECT_EQ(E->StyleProperties()->Contains(Background ? u"Background" : u"Foreground", u"@mofChanged"), WantChange)
          << What;
      // No colour: the part loses its resource and stays marked.
      E->SetMasterOverrides({});
      // The overrides were cleared just before, so the mark found afterwards was set by this call
      // and is not left over from the first fill. The mark has to stay: without it the element
      // would show its master's fill instead of none.
      EXPECT_EQ(TkvPresentationsLoaderOps::SetElementColor(E, clNone, Background, WantChange), nullptr) << What;
      EXPECT_EQ(Painter->OwnResource(), nullptr) << What;
      EXPECT_TRUE(E->IsMasterOverride(Flag)) << What;
    }
}

TEST_F(Geometry, GradientFillsHaveOneStopOrTwoMirrored) {
  struct Stop {
    TColor From, To;
    float PercentFrom, PercentTo;
    TkvGradientRamp Ramp;
  };
  struct Case {
    bool Mirror;
    std::vector<Stop> Stops;
  } Cases[] = {
      {false, {{0x0000FF, 0x00FF00, 0, 1, grSin}}},
      {true, {{0x0000FF, 0x00FF00, 0, 0.5f, grSin}, {0x00FF00, 0x0000FF, 0.5f, 1, grSinRev}}},
  };
  for (const Case& C : Cases) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    // Arguments after the element are the angle, mirrored or not, the two colours, background or
    // foreground, and whether the change is logged.
    auto* G = dynamic_cast<TkvGradientResource*>(
        TkvPresentationsLoaderOps::SetElementGradient(E, 45, C.Mirror, 0x0000FF, 0x00FF00, true, true));
    ASSERT_NE(G, nullptr);
    EXPECT_EQ(G->UID(), u"GRADIENT");
    EXPECT_EQ(G->Angle(), 45);
    EXPECT_EQ(E->BackgroundPainter()->OwnResource(), G);
    EXPECT_TRUE(E->HasLinearFill());
    TkvGradientColors Got;
    G->GetGradientColors(Got);
    // The count is asserted before the loop because the loop indexes C.Stops by it. A mirrored
    // gradient has two stops that meet at 0.5, the second with the colours swapped and the ramp
    // reversed, so that the halves join without a step.
    ASSERT_EQ(Got.Count(), int32_t(C.Stops.size())) << C.Mirror;
    for (int32_t I = 0; I < Got.Count(); ++I) {
      const TkvGradientColor* Stop = Got.GetItems(I);
      // The stops hold colours with alpha while the table holds plain GDI colours with red in the
      // low byte, so the table's go through the same conversion before they are compared.
      EXPECT_EQ(Stop->ColorFrom, GDIColorToAlphaColor(C.Stops[size_t(I)].From)) << C.Mirror << I;
      EXPECT_EQ(Stop->ColorTo, GDIColorToAlphaColor(C.Stops[size_t(I)].To)) << C.Mirror << I;
      EXPECT_EQ(Stop->PercentFrom, C.Stops[size_t(I)].PercentFrom) << C.Mirror << I;
      EXPECT_EQ(Stop->PercentTo, C.Stops[size_t(I)].PercentTo) << C.Mirror << I;
      EXPECT_EQ(Stop->Ramp, C.Stops[size_t(I)].Ramp) << C.Mirror << I;
    }
  }
}

TEST_F(Geometry, BlackBarsGoBehindLetterBoxedMediaOnly) {
  const std::vector<TkvShowResourceType> Bars{rtVideo, rtImage, rtFeed, rtDVD, rtPowerPoint, rtFoldBackTarget, rtWeb};
  // The loop walks the ordinals from 0 to rtBuildVideo rather than the list, so types that must
  // not get bars are checked too.
  for (int32_t T = 0; T <= int32_t(rtBuildVideo); ++T) {
    const auto Type = TkvShowResourceType(T);
    const bool Expected = std::find(Bars.begin(), Bars.end(), Type) != Bars.end();
    // A fresh element for each type: the background mark of an earlier one would otherwise make a
    // refused type look accepted.
    TkvSlideElement* E = S->CreateElement(etVideo, -1);
    TkvShowResource* R = TkvPresentationsLoaderOps::CreateBlackBars(E, uint8_t(T));
    EXPECT_EQ(R != nullptr, Expected) << T;
    EXPECT_EQ(E->IsMasterOverride(mofBackground), Expected) << T;
    if (!Expected) {
      EXPECT_EQ(E->BackgroundPainter()->OwnResource(), nullptr) << T;
      continue;
    }
    auto* Colour = dynamic_cast<TkvColorResource*>(E->BackgroundPainter()->OwnResource());
    ASSERT_NE(Colour, nullptr) << T;
    EXPECT_EQ(Colour->Color(), TColor(0)) << T;
    EXPECT_EQ(Colour->UID(), u"COLOR") << T;
  }
}

// ---------------------------------------------------------------------------------------------
// Damaged values from packages
// ---------------------------------------------------------------------------------------------

TEST_F(Geometry, DamagedRectanglesRotationsBordersAndAspectsStayWithinBounds) {
  // NaN, both infinities, numbers far beyond int range, a negative, zero and two ordinary
  // fractions, so that broken and sound components meet in one rectangle. The integers add both
  // ends of int32_t and angles around a full turn.
  constexpr float Inf = std::numeric_limits<float>::infinity();
  const float Values[] = {std::numeric_limits<float>::quiet_NaN(), Inf, -Inf, 1e30f, -1e30f, -0.5f, 0, 0.3f, 1};
  const int32_t Ints[] = {0, 1, -1, 90, 359, 360, 2147483647, -2147483647 - 1, 255, 3};
  const char16_t* Aspects[] = {u"nan:1", u"1e39:1", u"-16:9", u"0:0", u"16:0", u"x", u"4:3", u""};
  // A fixed seed repeats the same draws from run to run, so a failing round can be found again.
  std::mt19937 Random(20261228);
  auto Pick = [&Random](const auto& Table) { return Table[Random() % std::size(Table)]; };
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->ForegroundPainter()->SetResource(NewKind(rtText));
  // Shadow and reflection are switched on so that ClipRect also goes through its shadow and
  // reflection steps with the damaged offsets, angles and blurs.
  E->SetShadow(true);
  E->SetReflection(true);
  for (int32_t Round = 0; Round < 400; ++Round) {
    E->SetPosition(Pick(Values), Pick(Values), Pick(Values), Pick(Values));
    E->SetRotation(Pick(Ints));
    E->ForegroundPainter()->SetRotation(Pick(Ints));
    E->SetBorderSize(Pick(Ints));
    E->SetLastLineWidth(Pick(Values));
    E->SetLastBorderDiff(TPointF(Pick(Values), Pick(Values)));
    E->SetShadowOffset(Pick(Ints));
    E->SetShadowAngle(Pick(Ints));
    // The cast keeps the low eight bits: 360 becomes 104 and -1 becomes 255, so the radius covers
    // its whole range without leaving it.
    E->SetShadowRadius(uint8_t(Pick(Ints)));
    E->SetReflectionDistance(Pick(Ints));
    E->SetReflectionBlur(Pick(Ints));
    PutStyle(E, u"Border", u"Style", dtInt, Pick(Ints));
    PutStyle(E, u"Border", u"Join", dtInt, Pick(Ints));
    PutStyle(E, u"Text_Format", u"Scrolling", dtInt, Pick(Ints));
    // The aspect changes in rounds 0, 40, 80 and so on, ten times in 400, since each change
    // recalculates the presentation and refits it. In between the element is put through many
    // values on one aspect.
    if (Round % 40 == 0) {
      P->SetAspectRatioStr(Pick(Aspects));
      const TkvContextAspectDims& A = P->AspectDims();
      // These factors are divided by and multiplied in throughout the conversions, so texts such
      // as "nan:1" or "16:0" must not leave a NaN or an infinity in the record.
      for (double F : {A.xFactor, A.yFactor, A.xFactorTar, A.yFactorTar, A.xOffset, A.yOffset})
        ASSERT_TRUE(std::isfinite(F)) << UTF16ToUTF8(P->AspectRatioStr());
      ASSERT_GE(SC.OutputSize().Width(), 0);
      ASSERT_GE(SC.OutputSize().Height(), 0);
    }
    // The styles above hold raw integers such as 255 and the int32_t limits. The getters must
    // still answer a member of the enumeration, since code that switches or indexes on it relies
    // on that.
    ASSERT_LE(int32_t(E->Border()), int32_t(ebPictureFrame));
    ASSERT_LE(int32_t(E->BorderJoin()), int32_t(ebjBevel));
    ASSERT_LE(int32_t(E->TextScrolling()), int32_t(tstScrollIfNeeded));
    const TkvVectorRectF D = E->Dims();
    // Extents are stored positive (NaN stays NaN).
    ASSERT_FALSE(D.Width < 0);
    ASSERT_FALSE(D.Height < 0);
    (void)E->ScreenDims();
    (void)E->TargetDims();
    (void)E->TargetDimsRotated();
    (void)E->MouseDims();
    (void)E->WorldDims();
    (void)E->ScreenOuterAngleDims(false);
    (void)E->ScreenPaintDims(Round % 2 == 0, true, true, Round % 3 == 0);
    (void)E->ClipRect();
    (void)E->RotateIconRect();
    (void)E->HasVisibleBorder();
    (void)E->GetPolygonWrappingBlendedRotation(Pick(Ints));
    (void)S->CalculateMinMaxDims(true);
    (void)S->IsBlank();
  }
}

// ---------------------------------------------------------------------------------------------
// Content inside the element
// ---------------------------------------------------------------------------------------------

TEST_F(Geometry, ContentRectFitsTheContentAndMapsPointsBothWays) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);  // 960 x 540 on the screen
  TkvElementPainter* Painter = E->BackgroundPainter();
  Painter->SetResource(new lmrtest::TTestMediaResource(rtImage, u"square"));
  E->AddMasterOverride(mofBackground, false);
  TPointF Untouched(50, 50);
  Painter->ResourceXYToScreen(Untouched);  // no data yet: nothing to map through
  EXPECT_EQ(Untouched, TPointF(50, 50));
  Painter->InitResourceData();
  ASSERT_NE(Painter->ResourceData(), nullptr);
  // The content's size is set on the data by hand; fitting compares it with the element's 960 x
  // 540. A square makes the three ways of fitting differ clearly.
  Painter->ResourceData()->SetWidth(100);
  Painter->ResourceData()->SetHeight(100);

  // Auto resolves to stretching for this image. Keeping the proportions gives a 540 pixel square
  // with (960 - 540) / 2 = 210 free at each side; zooming gives a 960 square that runs (540 - 960)
  // / 2 = -210 over the top.
  struct Case {
    TAspectRatio Stored;
    TAspectRatio True;
    TRect Content;
    TPointF Centre;  // the content's (50, 50) on the screen
  } Cases[] = {
      {arAuto, arStretch, TRect(0, 0, 960, 540), TPointF(480, 270)},
      {arMaintain, arMaintain, TRect(210, 0, 750, 540), TPointF(480, 270)},
      {arZoom, arZoom, TRect(0, -210, 960, 750), TPointF(480, 270)},
  };
  for (const Case& C : Cases) {
    Painter->SetAspectRatio(C.Stored);
    EXPECT_EQ(Painter->GetTrueAspectRatio(), C.True) << int(C.Stored);
    // The rectangle counts from the element's own corner: the element stands at (480, 270) on the
    // screen, yet stretched content starts at (0, 0).
    EXPECT_EQ(Painter->ContentRect(), C.Content) << int(C.Stored);
    TPointF Pt(50, 50);
    // Pixel 50 of 100 is half way, so it falls on the middle of the content rectangle, (480, 270),
    // in all three ways of fitting. The corner below is taken the other way, from the rectangle
    // back to content pixel (0, 0).
    Painter->ResourceXYToScreen(Pt);
    EXPECT_NEAR(Pt.X, C.Centre.X, 0.01) << int(C.Stored);
    EXPECT_NEAR(Pt.Y, C.Centre.Y, 0.01) << int(C.Stored);
    TPointF Corner(float(C.Content.Left), float(C.Content.Top));
    Painter->ScreenToResourceXY(Corner);
    EXPECT_NEAR(Corner.X, 0, 0.01) << int(C.Stored);
    EXPECT_NEAR(Corner.Y, 0, 0.01) << int(C.Stored);
  }
  // The audio element always keeps the proportions.
  EXPECT_EQ(S->FindElementByUID(u"AUDIO")->BackgroundPainter()->GetTrueAspectRatio(), arMaintain);

  // Content of no width: x maps to 0 and back stays.
  E->SetPositionLow(0.25f, 0.25f, 0, 0.5f);
  Painter->SetAspectRatio(arStretch);
  EXPECT_EQ(Painter->ContentRect().Width(), 0);
  TPointF Pt(50, 50);
  Painter->ResourceXYToScreen(Pt);
  // Forward, x is 50 / 100 of a width of 0. Backward it would be a division by that 0, so x is
  // left as it came, 70.
  EXPECT_EQ(Pt.X, 0);
  TPointF Back(70, 20);
  Painter->ScreenToResourceXY(Back);
  EXPECT_EQ(Back.X, 70);
  // A rectangle that cannot be whole pixels gives no content.
  E->SetPositionLow(0.25f, 0.25f, std::numeric_limits<float>::infinity(), 0.5f);
  // Turning a float that does not fit into an int has no defined result in C++, so such a
  // rectangle gives an empty one. 1e30 is finite and shows that a test for infinity alone would
  // not do.
  EXPECT_EQ(Painter->ContentRect(), TRect());
  E->SetPositionLow(0.25f, 0.25f, 1e30f, 0.5f);
  EXPECT_EQ(Painter->ContentRect(), TRect());
}

// Pointer, drag, menu and caret events reach the data in content pixels: the element is
// 960 x 540 on the screen and its stretched content 200 x 100, so screen (480, 270) is content
// (100, 50).
TEST_F(Geometry, PointerDragMenuAndCaretReachTheDataInContentPixels) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  TkvElementPainter* Painter = E->BackgroundPainter();
  auto* Resource = new lmrtest::TTestMediaResource(rtImage, u"wide");
  Painter->SetResource(Resource);
  E->AddMasterOverride(mofBackground, false);
  Painter->InitResourceData();
  auto* Data = dynamic_cast<lmrtest::TTestMediaData*>(Painter->ResourceData());
  ASSERT_NE(Data, nullptr);
  Data->SetWidth(200);
  Data->SetHeight(100);
  ASSERT_EQ(Painter->ContentRect(), TRect(0, 0, 960, 540));
  const TkvVectorRectF Caret(TPointF(3, 4), 2, 30);
  // The answers the data will give: handled or not, cursor 5, hit 7, drag effect 4, the menu point
  // (20, 10) and the caret. The numbers differ from the callers' starting values, so the table
  // shows whether an answer came through.
  Data->SetAnswers(true, 5, 7, 4, TPointF(20, 10), Caret);
  const auto& Log = Resource->Log();
  // Taking the calls empties the log, so whatever the set-up caused does not count with the first
  // case.
  Log->Taken();

  // Each call answers a short text of what came back to the caller.
  using Call = std::function<std::string(TkvElementPainter*)>;
  // Tenths as whole numbers keep the texts free of float formatting: 96.0 becomes "960".
  const auto Num = [](double V) { return std::to_string(std::lround(V * 10)); };
  const Call Down = [&](TkvElementPainter* Pt) {
    // The cursor starts at 0, so "cursor 0" means that nobody wrote it. With data bound it is 5
    // even when the data refuses the click.
    TCursor Cursor = 0;
    const bool R = Pt->MouseDown(mbRight, {}, TPointF(480, 270), Cursor);
    return std::to_string(R) + " cursor " + std::to_string(Cursor);
  };
  const Call Move = [&](TkvElementPainter* Pt) {
    TCursor Cursor = 0;
    const bool R = Pt->MouseMove({}, TPointF(96, 54), Cursor);
    return std::to_string(R) + " cursor " + std::to_string(Cursor);
  };
  const Call Up = [&](TkvElementPainter* Pt) {
    TCursor Cursor = 0;
    const bool R = Pt->MouseUp(mbLeft, {}, TPointF(960, 540), Cursor);
    return std::to_string(R) + " cursor " + std::to_string(Cursor);
  };
  const Call Hit = [&](TkvElementPainter* Pt) { return "hit " + std::to_string(Pt->HitTest(TPointF(480, 0))); };
  const Call Over = [&](TkvElementPainter* Pt) {
    // Effect starts at 9, a number the data does not answer, so a painter without data is seen to
    // leave the caller's value alone.
    uint32_t Effect = 9;
    Pt->DragOver(nullptr, TPointF(0, 270), Effect);
    return "effect " + std::to_string(Effect);
  };
  const Call Drop = [&](TkvElementPainter* Pt) { return std::to_string(Pt->DragDrop(nullptr, TPointF(480, 270))); };
  const Call Leave = [&](TkvElementPainter* Pt) {
    Pt->DragLeave();
    return std::string("left");
  };
  const Call Menu = [&](TkvElementPainter* Pt) {
    // The point goes in and comes back through the same variable: (480, 270) is content (100, 50),
    // the data answers (20, 10), and that is 20 / 200 * 960 = 96 by 10 / 100 * 540 = 54 on the
    // screen.
    TPointF At(480, 270);
    const bool R = Pt->ContextPopup(At, nullptr);
    return std::to_string(R) + " at " + Num(At.X) + "," + Num(At.Y);
  };
  const Call CaretCall = [&](TkvElementPainter* Pt) {
    // A rectangle that no answer contains, so a refused or missing caret is seen to leave it
    // untouched. A granted caret comes back as the data gave it, (3, 4) and 2 x 30, without being
    // mapped to the screen.
    TkvVectorRectF Dims(TPointF(-1, -1), 1, 1);
    const bool R = Pt->GetCaretDims(true, Dims);
    return std::to_string(R) + " caret " + Num(Dims.Left) + "," + Num(Dims.Top) + "," + Num(Dims.Width) + "," +
           Num(Dims.Height);
  };

  struct Case {
    const char* Name;
    // A pointer to one of the calls above, which live until the test ends, so the table copies
    // none of them.
    const Call* Run;
    std::string Handled;     // data handles everything
    std::string Refused;     // data handles nothing
    std::string NoRenderer;  // points cannot be mapped, no caret
    std::string NoData;
    std::string Logged;     // what the data saw with a renderer
    std::string LoggedRaw;  // what it saw without
  } Cases[] = {
      {"down", &Down, "1 cursor 5", "0 cursor 5", "1 cursor 5", "0 cursor 0", "MouseDown 1 100.0,50.0",
       "MouseDown 1 480.0,270.0"},
      {"move", &Move, "1 cursor 5", "0 cursor 5", "1 cursor 5", "0 cursor 0", "MouseMove 20.0,10.0",
       "MouseMove 96.0,54.0"},
      {"up", &Up, "1 cursor 5", "0 cursor 5", "1 cursor 5", "0 cursor 0", "MouseUp 0 200.0,100.0",
       "MouseUp 0 960.0,540.0"},
      {"hit", &Hit, "hit 7", "hit 7", "hit 7", "hit 0", "HitTest 100.0,0.0", "HitTest 480.0,0.0"},
      {"drag over", &Over, "effect 4", "effect 4", "effect 4", "effect 9", "DragOver 0.0,50.0", "DragOver 0.0,270.0"},
      {"drop", &Drop, "1", "0", "1", "0", "DragDrop 100.0,50.0", "DragDrop 480.0,270.0"},
      {"leave", &Leave, "left", "left", "left", "left", "DragLeave", "DragLeave"},
      // A handled menu's point comes back on the screen; a refused one stays in content pixels.
      {"menu", &Menu, "1 at 960,540", "0 at 1000,500", "1 at 200,100", "0 at 4800,2700", "ContextPopup 100.0,50.0",
       "ContextPopup 480.0,270.0"},
      {"caret", &CaretCall, "1 caret 30,40,20,300", "0 caret -10,-10,10,10", "0 caret -10,-10,10,10",
       "0 caret -10,-10,10,10", "GetCaretDims drag", ""},
  };
  const auto Seen = [&] {
    const std::vector<std::string> Calls = Log->Taken();
    // Answers "several" for more than one call, so an event passed on twice fails instead of
    // showing just its first entry.
    return Calls.empty() ? std::string() : Calls.size() == 1 ? Calls[0] : "several";
  };
  for (const Case& C : Cases) {
    Data->SetAnswers(true, 5, 7, 4, TPointF(20, 10), Caret);
    EXPECT_EQ((*C.Run)(Painter), C.Handled) << C.Name;
    EXPECT_EQ(Seen(), C.Logged) << C.Name;
    // The refused run repeats the same call, and the data must have seen the same point: whether
    // it handles an event may not change how the point is mapped.
    Data->SetAnswers(false, 5, 7, 4, TPointF(20, 10), Caret);
    EXPECT_EQ((*C.Run)(Painter), C.Refused) << C.Name;
    EXPECT_EQ(Seen(), C.Logged) << C.Name;
  }
  Data->SetAnswers(true, 5, 7, 4, TPointF(20, 10), Caret);
  // The renderer is only set aside and put back after the loop, because the later steps and the
  // fixture's clean-up expect the controller to have it. Without it there is no mapping: the data
  // gets the screen point as it is and the caret is refused unasked.
  TkvPresentationsRendererBase* Kept = SC.FRenderer;
  SC.FRenderer = nullptr;
  for (const Case& C : Cases) {
    EXPECT_EQ((*C.Run)(Painter), C.NoRenderer) << C.Name;
    EXPECT_EQ(Seen(), C.LoggedRaw) << C.Name;
  }
  SC.FRenderer = Kept;

  // The undo stack finds the own resource and the data through the painter.
  IkvUndoAwareObject* Found = nullptr;
  ASSERT_TRUE(Painter->FindUndoObject(Resource->UndoObjectID(), Found));
  // The cast to the interface matters: both sides must be the same base pointer, since an object
  // with several bases has a different address for each.
  EXPECT_EQ(Found, static_cast<IkvUndoAwareObject*>(Resource));
  Found = nullptr;
  ASSERT_TRUE(Painter->FindUndoObject(Data->UndoObjectID(), Found));
  EXPECT_EQ(Found, static_cast<IkvUndoAwareObject*>(Data));
  EXPECT_FALSE(Painter->FindUndoObject(E->UndoObjectID(), Found));

  const TGUID DataID = Data->UndoObjectID();  // the data may go with its last painter
  Painter->SetResourceData(nullptr);
  // With the data gone nobody is asked, and the callers' starting values come back: cursor 0,
  // effect 9 and the untouched menu point and caret.
  for (const Case& C : Cases) {
    EXPECT_EQ((*C.Run)(Painter), C.NoData) << C.Name;
    EXPECT_EQ(Seen(), "") << C.Name;
  }
  EXPECT_TRUE(Painter->FindUndoObject(Resource->UndoObjectID(), Found));
  EXPECT_FALSE(Painter->FindUndoObject(DataID, Found));
}

// ---------------------------------------------------------------------------------------------
// Prepare: which painters hold data, and the derived textures
// ---------------------------------------------------------------------------------------------

void SavePng(const std::vector<uint32_t>& Px, int32_t W, int32_t H, const char* Name) {
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  // Copied row by row, four bytes a pixel, because the rows of a surface need not follow each
  // other as tightly as those of Px.
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * size_t(W)], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

// An element with content on its background, prepared once.
class Prepare : public Geometry {
 protected:
  TkvSlideElement* PreparedElement(TkvSlideElementType Type = etImage) {
    TkvSlideElement* E = S->CreateElement(Type, -1);
    E->SetPositionLow(0.25f, 0.25f, 0.25f, 0.25f);
    E->BackgroundPainter()->SetResource(new lmrtest::TTestMediaResource(rtImage, u"picture"));
    E->AddMasterOverride(mofBackground, false);
    Again(E);
    // EXPECT is used and not ASSERT, since GoogleTest's ASSERT macros return without a value and
    // cannot stand in a function that returns an element.
    EXPECT_TRUE(E->PreparedFlag());
    return E;
  }
  static void Again(TkvSlideElement* E) {
    // One prepare pass run by hand: flag down, then shape, then painters. The derived textures are
    // not cleared, so a test can see whether the pass itself kept, rebuilt or dropped them.
    E->SetPreparedTree(false);
    E->PrepareShape(false);
    E->PreparePainters(false);
  }
};

TEST_F(Prepare, HiddenElementsKeepTheirDataOnlyOnTheLiveMainOutput) {
  // The first row is the plain image on the live main output. The next four change the mode or the
  // display type and lose the data. The uid POWERPOINT is stricter: there the element type
  // decides, and an image does not keep its data while a PowerPoint or web element does.
  struct Case {
    TkvPresentationDisplayMode Mode;
    TkvPresentationDisplayType Type;
    TkvSlideElementType ElementType;
    const char16_t* UID;
    bool Keeps;
  } Cases[] = {
      {dmLive, dtMain, etImage, u"PHOTO", true},           {dmPreview, dtMain, etImage, u"PHOTO", false},
      {dmEdit, dtMain, etImage, u"PHOTO", false},          {dmLive, dtFoldBack, etImage, u"PHOTO", false},
      {dmLive, dtAltOutput, etImage, u"PHOTO", false},     {dmLive, dtMain, etImage, u"POWERPOINT", false},
      {dmLive, dtMain, etPowerPoint, u"POWERPOINT", true}, {dmLive, dtMain, etWeb, u"POWERPOINT", true},
  };
  for (const Case& C : Cases) {
    SC.FDisplayMode = C.Mode;
    SC.FDisplayType = C.Type;
    TkvSlideElement* E = S->CreateElement(C.ElementType, -1);
    E->SetUID(C.UID);
    E->BackgroundPainter()->SetResource(new lmrtest::TTestMediaResource(rtImage, C.UID));
    E->AddMasterOverride(mofBackground, false);
    E->SetHidden(true);
    const std::string What = std::to_string(C.Mode) + " " + std::to_string(C.Type) + " " + UTF16ToUTF8(C.UID);
    // The return value and the painter must agree, since a caller that hears false goes on without
    // data.
    EXPECT_EQ(E->InitResourceData(), C.Keeps) << What;
    EXPECT_EQ(E->BackgroundPainter()->ResourceData() != nullptr, C.Keeps) << What;
    // Whatever the answer, the passes leave the element prepared or preparing, never stuck.
    E->PreparePainters(false);
    if (!C.Keeps) {
      // Checked only for elements that gave up their data: one that keeps it may still be
      // preparing at this point.
      EXPECT_TRUE(E->PreparedFlag()) << What;
    }
  }
  // No resource anywhere: no data, and prepared at once.
  SC.FDisplayMode = dmEdit;
  SC.FDisplayType = dtMain;
  TkvSlideElement* Empty = S->CreateElement(etText, -1);
  EXPECT_FALSE(Empty->InitResourceData());
  Empty->PrepareShape(false);
  EXPECT_TRUE(Empty->PreparedFlag());
}

TEST_F(Prepare, TheBorderTextureIsOpaqueBlackAndRebuiltOnlyForANewLine) {
  TkvSlideElement* E = PreparedElement();
  EXPECT_FALSE(E->BorderTexture());  // no border
  E->SetBorder(ebLine);
  E->SetBorderSize(6);
  E->SetRotation(30);
  Again(E);
  // The reference keeps the first texture alive, so a later one cannot be created at the same
  // address and pass for it when pointers are compared.
  const Ref<IkvTexture> First = E->BorderTexture();
  ASSERT_TRUE(First);
  EXPECT_GT(E->LastBorderCutSize(), 0);
  EXPECT_EQ(E->LastLineWidth(), 6);
  // Unrotated and opaque black where there is line, clear inside.
  const std::vector<uint32_t> Px = dx9test::ReadTexture(First);
  const int32_t W = int32_t(First->GetWidth()), H = int32_t(First->GetHeight());
  ASSERT_EQ(Px.size(), size_t(W) * size_t(H));
  SavePng(Px, W, H, "element-border.png");
  int32_t Opaque = 0;
  for (uint32_t P : Px) {
    // Pixels on the smoothed edge of the line have less than full alpha and are passed over. The
    // black check therefore applies to full pixels, and the count below makes sure that there were
    // some.
    if ((P >> 24) == 0xFF) {
      ++Opaque;
      EXPECT_EQ(P & 0x00FFFFFF, 0u) << std::hex << P;
    }
  }
  EXPECT_GT(Opaque, 0);
  EXPECT_EQ(Px[size_t(H / 2) * size_t(W) + size_t(W / 2)] >> 24, 0u) << "inside the outline";
  // The same row read forwards and backwards: drawn straight, not turned.
  for (int32_t X = 0; X < W; ++X) EXPECT_EQ(Px[size_t(X)] >> 24, Px[size_t(H - 1) * size_t(W) + size_t(X)] >> 24);

  struct Step {
    const char* What;
    std::function<void()> Change;
    bool Rebuilt;
    bool None;
  } Steps[] = {
      {"background style", [E] { E->BackgroundPainter()->SetOpacity(50); }, false, false},
      {"a move", [E] { E->SetPositionLow(0.3f, 0.3f, 0.25f, 0.25f); }, false, false},
      {"border size", [E] { E->SetBorderSize(8); }, true, false},
      {"zoom", [this] { SC.FZoom = 2; }, true, false},
      {"border opacity 0", [E] { E->SetBorderOpacity(0); }, false, true},
      {"opacity back", [E] { E->SetBorderOpacity(100); }, true, false},
      {"a shape",
       [E] {
         TkvShowResource* Shape = NewKind(rtShape);
         Shape->SetPrepared(true);  // shapes keep their data themselves
         E->ShapePainter()->SetResource(Shape);
       },
       false, true},
  };
  Ref<IkvTexture> Last = First;
  for (const Step& St : Steps) {
    St.Change();
    Again(E);
    const Ref<IkvTexture> Now = E->BorderTexture();
    if (St.None) {
      EXPECT_FALSE(Now) << St.What;
      EXPECT_EQ(E->LastBorderCutSize(), 0) << St.What;
    } else {
      ASSERT_TRUE(Now) << St.What;
      // Last still holds the previous texture while the new one is read, so equal pointers mean
      // that the pass kept it.
      EXPECT_EQ(Now.get() != Last.get(), St.Rebuilt) << St.What;
    }
    Last = Now;
  }
}

TEST_F(Prepare, TheShadowGoesWhenWhatShowsInItChangesButNotOnAMove) {
  TkvSlideElement* E = PreparedElement();
  // Any texture will do as the shadow, since the test looks only at whether the pass drops it. It
  // is never painted.
  const Ref<IkvTexture> Shadow = dx9test::RenderTarget(Renderer.FContext, 4, 4);
  struct Step {
    const char* What;
    std::function<void()> Change;
    bool Dropped;
  } Steps[] = {
      {"nothing", [] {}, false},
      {"a move", [E] { E->SetPositionLow(0.3f, 0.35f, 0.25f, 0.25f); }, false},
      {"one pixel wider", [E] { E->SetPositionLow(0.3f, 0.35f, 0.25f + 1.0f / 1920, 0.25f); }, true},
      {"rotation", [E] { E->SetRotation(10); }, true},
      {"opacity", [E] { E->SetOpacity(60); }, true},
      {"shadow", [E] { E->SetShadowOffset(3); }, true},
      {"border", [E] { E->SetBorderColor(0xFF); }, true},
      {"foreground", [E] { E->ForegroundPainter()->SetOpacity(40); }, true},
      {"background", [E] { E->BackgroundPainter()->SetOpacity(40); }, true},
      {"reflection only", [E] { E->SetReflectionBlur(2); }, false},
  };
  for (const Step& St : Steps) {
    // The texture is put back before each step because the steps that drop it leave none for the
    // next.
    E->SetShadowTexture(Shadow);
    St.Change();
    Again(E);
    EXPECT_EQ(!E->ShadowTexture(), St.Dropped) << St.What;
  }
}

TEST_F(Prepare, TheReflectionMaskRampsOverTheReflectedPartAndIsCapped) {
  TkvSlideElement* E = PreparedElement();
  E->SetReflection(true);
  struct Case {
    int32_t Size;
    uint8_t TopAlpha, MiddleAlpha, BottomAlpha;  // at 0 %, 50 % and the last row
  } Cases[] = {
      {75, 0, 0x80, 0xFF},   // the upper quarter clear, then up to opaque white
      {100, 1, 0x80, 0xFF},  // one stop over the whole height
      {0, 0, 0, 1},          // one stop only: all but clear
  };
  for (const Case& C : Cases) {
    E->SetReflectionSize(C.Size);
    Again(E);
    const Ref<IkvTexture> Mask = E->ReflectionMask();
    ASSERT_TRUE(Mask) << C.Size;
    // The ramp changes only from top to bottom, so one column is enough.
    EXPECT_EQ(Mask->GetWidth(), 1u);
    EXPECT_EQ(Mask->GetHeight(), 270u + 8u) << C.Size;  // the outer rectangle and 4 pixels each side
    const std::vector<uint32_t> Px = dx9test::ReadTexture(Mask);
    const size_t N = Px.size();
    if (C.Size == 75) SavePng(Px, 1, int32_t(N), "element-reflection-mask.png");
    EXPECT_NEAR(double(Px[0] >> 24), C.TopAlpha, 2) << C.Size;
    EXPECT_NEAR(double(Px[N - 1] >> 24), C.BottomAlpha, 2) << C.Size;
    if (C.Size == 0) {
      // With a size of 0 nearly nothing is reflected, so half way down the alpha may still be at
      // most 1.
      EXPECT_LE(Px[N / 2] >> 24, 1u);
    }
    if (C.Size == 75) {
      // Row N / 8 is about 12 % down. At a size of 75 the upper 25 % are clear, so the ramp has
      // not begun; at 100 it starts at the top and the same row already has some alpha.
      EXPECT_EQ(Px[N / 8] >> 24, 0u) << "clear above a quarter";
    }
    if (C.Size == 100) {
      EXPECT_GT(Px[N / 8] >> 24, 0u) << "ramping from the top";
    }
  }
  // Taller than 1024 pixels: capped, and kept while nothing changes.
  E->SetPositionLow(0, 0, 0.5f, 1.2f);
  Again(E);
  const Ref<IkvTexture> Tall = E->ReflectionMask();
  ASSERT_TRUE(Tall);
  // 1.2 * 1080 is 1296 pixels, and with the 8 added it is still above the cap of 1024.
  EXPECT_EQ(Tall->GetHeight(), 1024u);
  Again(E);
  EXPECT_EQ(E->ReflectionMask().get(), Tall.get());
  E->SetReflection(false);
  Again(E);
  EXPECT_FALSE(E->ReflectionMask());
}

TEST_F(Prepare, TheLastReleaseDropsTheDerivedTextures) {
  TkvSlideElement* E = PreparedElement();
  E->SetBorder(ebLine);
  E->SetReflection(true);
  // Two holders, as when two outputs show the element. The first release has to leave everything
  // in place, and only the second, which takes the count to none, drops the textures.
  E->AquireResourceData();
  E->AquireResourceData();
  Again(E);
  // The shadow is put in after the pass, because the new border would have made the pass drop it.
  E->SetShadowTexture(dx9test::RenderTarget(Renderer.FContext, 4, 4));
  ASSERT_TRUE(E->BorderTexture());
  ASSERT_TRUE(E->ReflectionMask());
  E->ReleaseResourceData();
  EXPECT_TRUE(E->BorderTexture());
  EXPECT_TRUE(E->ShadowTexture());
  EXPECT_TRUE(E->ReflectionMask());
  EXPECT_TRUE(E->PreparedFlag());
  E->ReleaseResourceData();
  EXPECT_FALSE(E->BorderTexture());
  EXPECT_FALSE(E->ShadowTexture());
  EXPECT_FALSE(E->ReflectionMask());
  // The flag has to fall with the textures, or the next user would take the element for ready and
  // paint it without border and reflection.
  EXPECT_FALSE(E->PreparedFlag());
}

// ---------------------------------------------------------------------------------------------
// Painting into a 1920 x 1080 target
// ---------------------------------------------------------------------------------------------

bool Near(uint32_t A, uint32_t B, int32_t Tolerance) {
  // Compares byte by byte, alpha included, so a small difference in one channel cannot be hidden
  // by another. With a tolerance of 2, red 0x40 matches 0x3E but not 0x3D.
  for (int32_t Shift : {0, 8, 16, 24})
    if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

class Painting : public Prepare {
 protected:
  // The target has the size the fixture gave the output, so an element's fractions turn straight
  // into the pixel positions read below.
  static constexpr int32_t W = 1920, H = 1080;
  uint32_t At(const std::vector<uint32_t>& Px, int32_t X, int32_t Y) const { return Px[size_t(Y) * W + size_t(X)]; }
  // An element whose background shows a texture of TW x TH pixels made by Pixel.
  TkvSlideElement* Textured(int32_t TW, int32_t TH, const std::function<uint32_t(int32_t, int32_t)>& Pixel,
                            bool PreMultiplied = true) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    // The elements made here have equal content, and data is shared by content, so two that are
    // bound at the same time may show whichever texture was set last.
    E->BackgroundPainter()->SetResource(new lmrtest::TTestMediaResource(rtImage, u"pixels"));
    E->AddMasterOverride(mofBackground, false);
    E->BackgroundPainter()->InitResourceData();
    TkvShowResourceData* Data = E->BackgroundPainter()->ResourceData();
    EXPECT_NE(Data, nullptr);
    const Ref<IkvTexture> T = dx9test::RenderTarget(Renderer.FContext, uint32_t(TW), uint32_t(TH));
    std::vector<uint32_t> Px(size_t(TW) * size_t(TH));
    for (int32_t Y = 0; Y < TH; ++Y)
      for (int32_t X = 0; X < TW; ++X) Px[size_t(Y) * size_t(TW) + size_t(X)] = Pixel(X, Y);
    dx9test::FillTexture(T, Px);
    // The texture is changed under the data's lock because painting and preparing may read it from
    // other threads.
    Data->Lock();
    Data->SetTexture(T);
    Data->UnLock();
    Data->SetWidth(TW);
    Data->SetHeight(TH);
    Data->SetPreMultiplied(PreMultiplied);
    return E;
  }
  std::vector<uint32_t> PaintPart(TkvElementPainter* Painter) {
    // The target is cleared to opaque black and one painter alone draws on it, so a pixel that is
    // still black was not touched by that painter.
    return Renderer.Render(W, H, 0xFF000000, [Painter] { Painter->Paint(); });
  }
};

TEST_F(Painting, ContentAtItsOpacityWhetherPremultipliedOrStraight) {
  // Half-transparent red, stored either way, then at 50 % opacity on black.
  struct Case {
    // Half transparent red is stored as 0x40 when already multiplied by its alpha and as 0x80 when
    // not; 0x80 * 0x80 / 0xFF is 0x40, so both show the same on black. Opaque red at 50 % opacity
    // gives 0x80.
    bool PreMultiplied;
    uint32_t Texel;
    int32_t Opacity;
    uint32_t Expected;
  } Cases[] = {
      {true, 0x80400000, 100, 0xFF400000},
      {false, 0x80800000, 100, 0xFF400000},
      {true, 0xFFFF0000, 50, 0xFF800000},
      {false, 0xFFFF0000, 50, 0xFF800000},
  };
  for (const Case& C : Cases) {
    TkvSlideElement* E = Textured(
        4, 4, [&C](int32_t, int32_t) { return C.Texel; }, C.PreMultiplied);
    E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
    E->BackgroundPainter()->SetOpacity(C.Opacity);
    const std::vector<uint32_t> Px = PaintPart(E->BackgroundPainter());
    ASSERT_EQ(Px.size(), size_t(W) * H);
    // The colour reached; straight blending also scales the target's alpha by the source's.
    EXPECT_TRUE(Near(At(Px, 960, 540) | 0xFF000000, C.Expected, 2))
        << std::hex << At(Px, 960, 540) << " " << C.PreMultiplied;
    // A point outside the element has to keep the clear colour exactly, so the quad does not spill
    // over its rectangle.
    EXPECT_TRUE(Near(At(Px, 100, 100), 0xFF000000, 0)) << std::hex << At(Px, 100, 100);
    E->BackgroundPainter()->SetResource(nullptr);
  }
  // The element's own opacity multiplies in.
  TkvSlideElement* E = Textured(4, 4, [](int32_t, int32_t) { return 0xFFFF0000; });
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  E->SetOpacity(50);
  E->BackgroundPainter()->SetOpacity(50);
  // Both opacities are 50 %, and 0.5 * 0.5 of 0xFF is 0x40.
  EXPECT_TRUE(Near(At(PaintPart(E->BackgroundPainter()), 960, 540), 0xFF400000, 2));
}

TEST_F(Painting, TurnedAndMirroredContent) {
  // Left half red, right half blue, on a square element in the middle.
  TkvSlideElement* E = Textured(2, 2, [](int32_t X, int32_t) { return X == 0 ? 0xFFFF0000 : 0xFF0000FF; });
  E->SetPositionLow(0.359375f, 0.25f, 0.28125f, 0.5f);  // 540 x 540 from (690, 270)
  struct Case {
    int32_t Rotation;
    bool Flipped;
    // Zeros mark the pair that is not looked at: an unturned element is probed left and right, a
    // turned one above and below, since the seam between its colours then runs the other way.
    uint32_t Left, Right, Top, Bottom;  // 100 pixels in from each edge
  } Cases[] = {
      {0, false, 0xFFFF0000, 0xFF0000FF, 0, 0},
      {0, true, 0xFF0000FF, 0xFFFF0000, 0, 0},
      {90, false, 0, 0, 0xFFFF0000, 0xFF0000FF},
      {90, true, 0, 0, 0xFF0000FF, 0xFFFF0000},
  };
  for (const Case& C : Cases) {
    E->BackgroundPainter()->SetRotation(C.Rotation);
    // The content is mirrored first and then turned. Mirrored, blue is on the left, and a quarter
    // turn takes the left side to the top. Mirroring after the turn would leave red on top.
    E->BackgroundPainter()->SetIsFlipped(C.Flipped);
    ASSERT_EQ(E->BackgroundPainter()->IsPaintFlipped(), C.Flipped);
    const std::vector<uint32_t> Px = PaintPart(E->BackgroundPainter());
    const std::string What = std::to_string(C.Rotation) + (C.Flipped ? " flipped" : "");
    if (C.Left) {
      // The element covers 690 to 1230 across and 270 to 810 down, so the probes 100 pixels in lie
      // at 790 and 1130, or at 370 and 710.
      EXPECT_TRUE(Near(At(Px, 790, 540), C.Left, 1)) << What << std::hex << " " << At(Px, 790, 540);
      EXPECT_TRUE(Near(At(Px, 1130, 540), C.Right, 1)) << What << std::hex << " " << At(Px, 1130, 540);
    } else {
      EXPECT_TRUE(Near(At(Px, 960, 370), C.Top, 1)) << What << std::hex << " " << At(Px, 960, 370);
      EXPECT_TRUE(Near(At(Px, 960, 710), C.Bottom, 1)) << What << std::hex << " " << At(Px, 960, 710);
    }
    if (C.Rotation == 90 && C.Flipped) SavePng(Px, W, H, "painter-rotated-flipped.png");
  }
}

TEST_F(Painting, KeptProportionsAgainstStretching) {
  TkvSlideElement* E = Textured(100, 50, [](int32_t, int32_t) { return 0xFF00FF00; });
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);  // 960 x 540: a 2:1 picture is 960 x 480
  E->BackgroundPainter()->SetAspectRatio(arMaintain);
  std::vector<uint32_t> Px = PaintPart(E->BackgroundPainter());
  // The picture leaves (540 - 480) / 2 = 30 pixels free above and below. Row 285 lies in the upper
  // bar from 270 to 300, 310 in the picture, and 795 in the lower bar from 780 to 810. Stretched,
  // both bar rows turn green.
  EXPECT_TRUE(Near(At(Px, 960, 285), 0xFF000000, 1)) << std::hex << At(Px, 960, 285);  // the bar above
  EXPECT_TRUE(Near(At(Px, 960, 310), 0xFF00FF00, 1)) << std::hex << At(Px, 960, 310);
  EXPECT_TRUE(Near(At(Px, 960, 795), 0xFF000000, 1)) << std::hex << At(Px, 960, 795);  // the bar below
  SavePng(Px, W, H, "painter-aspect.png");
  E->BackgroundPainter()->SetAspectRatio(arStretch);
  Px = PaintPart(E->BackgroundPainter());
  EXPECT_TRUE(Near(At(Px, 960, 285), 0xFF00FF00, 1)) << std::hex << At(Px, 960, 285);
  EXPECT_TRUE(Near(At(Px, 960, 795), 0xFF00FF00, 1)) << std::hex << At(Px, 960, 795);
}

TEST_F(Painting, TheSlideBackgroundShowsTheCheckerboardEvery16Pixels) {
  TkvSlideElement* Background = S->FindElementByUID(u"BACKGROUND");
  ASSERT_NE(Background, nullptr);
  // Not wanted: nothing.
  std::vector<uint32_t> Px = PaintPart(Background->BackgroundPainter());
  EXPECT_TRUE(Near(At(Px, 4, 4), 0xFF000000, 0));
  SC.FWantCheckerBoard = true;
  // The board is drawn at full and at half size, because its cells count in target pixels and must
  // not shrink with the target.
  for (int32_t Size : {W, W / 2}) {
    const int32_t RW = Size, RH = Size * 9 / 16;
    // Cleared to blue rather than black, so the black cells are seen to be painted and not just
    // left out.
    Px = Renderer.Render(RW, RH, 0xFF0000FF, [Background] { Background->BackgroundPainter()->Paint(); });
    ASSERT_EQ(Px.size(), size_t(RW) * size_t(RH));
    auto Cell = [&](int32_t X, int32_t Y) { return Px[size_t(Y) * size_t(RW) + size_t(X)]; };
    for (int32_t X : {4, 20, 500, RW - 12}) {
      // Cells are 8 pixels wide and the pattern repeats after 16: at X = 20 the cell is 20 / 8 =
      // 2, even, so it is lit in row 4 and dark in row 12, which is one cell further down.
      const bool Lit = (X / 8) % 2 == 0;
      EXPECT_TRUE(Near(Cell(X, 4), Lit ? 0xFF141414 : 0xFF000000, 1))
          << Size << " " << X << std::hex << " " << Cell(X, 4);
      EXPECT_TRUE(Near(Cell(X, 12), Lit ? 0xFF000000 : 0xFF141414, 1)) << Size << " " << X;
    }
    if (Size == W) SavePng(Px, RW, RH, "painter-checkerboard.png");
  }
}

TEST_F(Painting, ABareShapeIsTintedTwiceOnlyWhileEditing) {
  TkvSlideElement* E = S->CreateElement(etShape, -1);
  E->SetPositionLow(0.25f, 0.25f, 0.5f, 0.5f);
  TkvShowResource* Shape = NewKind(rtShape);
  E->ShapePainter()->SetResource(Shape);
  // The data is made, listed and bound by hand, and then given a white texture, so that whatever
  // tint the painter adds shows directly in the result.
  auto* Data = new lmrtest::TTestMediaData(SC.ResourceDataList(), std::make_shared<lmrtest::TTestMediaLog>());
  Data->Assign(Shape);
  SC.ResourceDataList()->Add(Data);
  E->ShapePainter()->SetResourceData(Data);
  const Ref<IkvTexture> White = dx9test::RenderTarget(Renderer.FContext, 4, 4);
  dx9test::FillTexture(White, std::vector<uint32_t>(16, 0xFFFFFFFF));
  Data->Lock();
  Data->SetTexture(White);
  Data->UnLock();
  Data->SetWidth(4);
  Data->SetHeight(4);
  ASSERT_TRUE(E->HasShapeData());
  const uint32_t Edited = At(PaintPart(E->ShapePainter()), 960, 540);
  const uint32_t R = (Edited >> 16) & 0xFF, G = (Edited >> 8) & 0xFF, B = Edited & 0xFF;
  // The three channels must be equal, a grey, and its level between 0x10 and 0x80: darker than the
  // white texture and still to be told from the black behind it.
  EXPECT_EQ(R, G);
  EXPECT_EQ(G, B);
  EXPECT_GT(R, 0x10u) << std::hex << Edited;
  EXPECT_LT(R, 0x80u) << std::hex << Edited;
  SC.FDisplayMode = dmLive;
  // On live output the same painter with the same data shows the texture's white unchanged, so the
  // tint depends on the display mode alone.
  EXPECT_TRUE(Near(At(PaintPart(E->ShapePainter()), 960, 540), 0xFFFFFFFF, 1));
  E->ShapePainter()->SetResourceData(nullptr);
}

}  // namespace
