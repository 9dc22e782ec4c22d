// A slide painted into a real GL context on llvmpipe: the two layers, the paint parts, the
// edit-mode icons last, the first-slide copyright, the fold-back and alternate outputs' skips
// and the clip of an output that starts left of the buffer; and the prepare pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.Context.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestRenderer;
using lmrtest::TTestShowController;

constexpr int32_t W = 1920, H = 1080;
constexpr uint32_t Black = 0xFF000000, Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF;

class TPaintController : public TTestShowController {
 public:
  explicit TPaintController(TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
    FTargetSize = TRect(0, 0, W, H);
    FRenderer->FContext->Resize(float(W), float(H), 1);
    SetOutputSize(FTargetSize);
  }
  ~TPaintController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
  void SetOutputSize(const TRect& Value) override {
    TTestShowController::SetOutputSize(Value);
    if (FRenderer && FRenderer->FContext)
      FRenderer->FContext->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), Value.Width(), Value.Height()));
  }
};

bool Near(uint32_t A, uint32_t B, int32_t Tolerance = 2) {
  for (int32_t Shift : {0, 8, 16, 24})
    if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

void SavePng(const std::vector<uint32_t>& Px, const char* Name) {
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(W, H);
  for (int32_t Y = 0; Y < H; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * size_t(W)], size_t(W) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

class SlidePaint : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    S = AddSlide(P);
    Background = S->FindElementByUID(u"BACKGROUND");
    ASSERT_NE(Background, nullptr);
    Fill(Background, 0x0000FF);  // red (a GDI colour)
  }
  // A colour fill on the element's background.
  static void Fill(TkvSlideElement* E, TColor Color) {
    ASSERT_NE(TkvPresentationsLoaderOps::SetElementColor(E, Color, true, false), nullptr);
  }
  TkvSlideElement* Add(TkvSlideElementType Type, float X, float Y, float Wd, float Ht, TColor Color) {
    TkvSlideElement* E = S->CreateElement(Type, -1);
    E->SetPositionLow(X, Y, Wd, Ht);
    Fill(E, Color);
    return E;
  }
  // Data bound, acquired and prepared on this thread, as a render state takes the slide.
  void Ready() {
    S->UnPrepared();
    S->InitResourceData();
    if (!Acquired) S->AquireResourceData();
    Acquired = true;
    S->PrepareSlide(false);
  }
  std::vector<uint32_t> Paint(bool BackgroundOnly = false, uint8_t Part = 0) {
    return Renderer.Render(W, H, Black, [&] { S->Paint(BackgroundOnly, Part); });
  }
  static uint32_t At(const std::vector<uint32_t>& Px, int32_t X, int32_t Y) {
    return Px[size_t(Y) * size_t(W) + size_t(X)];
  }
  void TearDown() override {
    if (Acquired) S->ReleaseResourceData();
  }

  TTestRenderer Renderer;
  TPaintController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  TkvSlideElement* Background = nullptr;
  bool Acquired = false;
};

TEST_F(SlidePaint, TheBaseLayerFirstThePartsAndEditIconsLast) {
  // A comment first in the list, a picture, and a fold-back target listed after the picture
  // that overlaps it: the target is base layer and so goes below the picture.
  TkvSlideElement* Comment = Add(etComment, 0.0f, 0.5f, 0.5f, 0.5f, 0x000000);
  Add(etImage, 0.25f, 0.25f, 0.5f, 0.5f, 0xFF0000);         // blue
  Add(etFoldBackTarget, 0.5f, 0.5f, 0.5f, 0.5f, 0x00FF00);  // green
  Comment->BackgroundPainter()->SetOpacity(100);
  Ready();
  struct Probe {
    int32_t X, Y;
  };
  const Probe Outside{50, 50}, Picture{700, 400}, Overlap{1200, 700}, TargetOnly{1700, 1000}, CommentOnly{200, 1000};
  struct Case {
    const char* What;
    TkvPresentationDisplayMode Mode;
    bool BackgroundOnly;
    uint8_t Part;
    uint32_t Outside, Picture, Overlap, TargetOnly, CommentOnly;
  } Cases[] = {
      {"live, all", dmLive, false, 0, Red, Blue, Blue, Green, Red},
      {"live, background", dmLive, false, 1, Red, Red, Red, Red, Red},
      {"live, background only", dmLive, true, 0, Red, Red, Red, Red, Red},
      {"live, all but background", dmLive, false, 2, Black, Blue, Blue, Green, Black},
      // In edit mode the comment is painted last, over the picture's lower left.
      {"edit, all", dmEdit, false, 0, Red, Blue, Blue, Green, Black},
  };
  for (const Case& C : Cases) {
    SC.FDisplayMode = C.Mode;
    const std::vector<uint32_t> Px = Paint(C.BackgroundOnly, C.Part);
    for (auto [Pr, Want, Name] : {std::tuple{Outside, C.Outside, "outside"},
                                  {Picture, C.Picture, "picture"},
                                  {Overlap, C.Overlap, "overlap"},
                                  {TargetOnly, C.TargetOnly, "target"},
                                  {CommentOnly, C.CommentOnly, "comment"}})
      EXPECT_TRUE(Near(At(Px, Pr.X, Pr.Y), Want)) << C.What << " " << Name << std::hex << " " << At(Px, Pr.X, Pr.Y);
    if (C.Mode == dmEdit) {
      EXPECT_TRUE(Near(At(Px, 600, 700), Black)) << "the comment covers the picture " << std::hex << At(Px, 600, 700);
      SavePng(Px, "slide-layers.png");
    }
  }
  // Locked, nothing is painted.
  SC.FDisplayMode = dmLive;
  S->LockPaint();
  EXPECT_TRUE(Near(At(Paint(), Picture.X, Picture.Y), Black));
  S->UnLockPaint();
  EXPECT_TRUE(Near(At(Paint(), Picture.X, Picture.Y), Blue));
}

TEST_F(SlidePaint, CopyrightOnTheFirstSlideOnlyWhenMarkedSo) {
  TkvSlideElement* Copyright = Add(etText, 0.25f, 0.25f, 0.5f, 0.5f, 0xFF0000);
  Copyright->SetUID(u"COPYRIGHT");
  Ready();
  SC.FDisplayMode = dmLive;
  struct Case {
    bool FirstOnly, FirstSlide, Painted;
  } Cases[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
  for (const Case& C : Cases) {
    Copyright->SetStylePropertyValue(u"Song_Copyright_Attributes", u"First_Slide_Only", dtBoolean,
                                     Variant(C.FirstOnly));
    S->SetFirstSlide(C.FirstSlide);
    EXPECT_TRUE(Near(At(Paint(), 960, 540), C.Painted ? Blue : Red)) << C.FirstOnly << " " << C.FirstSlide;
  }
}

TEST_F(SlidePaint, FoldBackAndAlternateOutputsSkipTheirElements) {
  TkvSlideElement* Target = Add(etFoldBackTarget, 0.0f, 0.0f, 0.25f, 0.25f, 0x00FF00);
  TkvSlideElement* Styled = Add(etImage, 0.75f, 0.75f, 0.25f, 0.25f, 0xFF0000);
  Styled->SetElementStyleType(estFoldBack);
  Ready();
  SC.FDisplayMode = dmLive;
  TkvSlide* Other = AddSlide(P);
  struct Case {
    TkvPresentationDisplayType Type;
    TkvRenderViewPort View;
    bool Frozen;
    bool FrozenHere;
    bool TargetShown, StyledShown;
  } Cases[] = {
      {dtMain, rvpPreview, false, false, true, true},      {dtAltOutput, rvpPreview, false, false, false, false},
      {dtAltOutput, rvpDirectX, false, false, true, true}, {dtFoldBack, rvpPreview, false, false, false, false},
      {dtFoldBack, rvpDirectX, false, false, true, false}, {dtFoldBack, rvpDirectX, true, true, true, false},
      {dtFoldBack, rvpDirectX, true, false, false, true},  {dtFoldBack, rvpWeb, true, false, true, true},
  };
  for (const Case& C : Cases) {
    SC.FDisplayType = C.Type;
    Renderer.FViewPort = C.View;
    Renderer.FFoldBackFrozen = C.Frozen;
    Renderer.FFoldBackFrozenSlide = C.FrozenHere ? S : Other;
    const std::vector<uint32_t> Px = Paint();
    const std::string What = std::to_string(C.Type) + " " + std::to_string(C.View) + " " + std::to_string(C.Frozen) +
                             std::to_string(C.FrozenHere);
    EXPECT_TRUE(Near(At(Px, 100, 100), C.TargetShown ? Green : Red)) << What;
    EXPECT_TRUE(Near(At(Px, 1800, 1000), C.StyledShown ? Blue : Red)) << What;
  }
  Renderer.FFoldBackFrozen = false;
  Renderer.FFoldBackFrozenSlide = nullptr;
  (void)Target;
}

TEST_F(SlidePaint, AnOutputLeftOfTheBufferIsClippedAndTheViewPortRestored) {
  // An element that reaches out past the output's right edge.
  Add(etImage, 0.9f, 0.25f, 0.2f, 0.5f, 0xFF0000);
  SC.FDisplayMode = dmLive;
  Ready();
  const Ref<IkvContextDims> D = Renderer.FContext->GetDims();
  const TkvVectorRectF Before = D->GetViewPortPost();
  TkvVectorRectF After;
  auto PaintSeeing = [&] {
    return Renderer.Render(W, H, Black, [&] {
      S->Paint(false, 0);
      After = D->GetViewPortPost();
    });
  };
  // The output is the buffer: nothing is clipped and the view port is left alone.
  std::vector<uint32_t> Px = PaintSeeing();
  EXPECT_TRUE(Near(At(Px, 1830, 540), Blue)) << std::hex << At(Px, 1830, 540);
  EXPECT_EQ(After, Before);
  // Scrolled so that the output begins 100 pixels left of the buffer.
  D->SetScrollPos(TPointF(-860.0f / 1920.0f, 0.5f));
  ASSERT_NEAR(S->OutputRect().Left, -100, 0.01);
  Px = PaintSeeing();
  SavePng(Px, "slide-viewport.png");
  EXPECT_TRUE(Near(At(Px, 1810, 540), Blue)) << std::hex << At(Px, 1810, 540);
  EXPECT_TRUE(Near(At(Px, 1810, 100), Red)) << std::hex << At(Px, 1810, 100);
  for (int32_t X : {1830, W - 1})
    for (int32_t Y : {10, 540})
      EXPECT_TRUE(Near(At(Px, X, Y), Black)) << X << "," << Y << std::hex << " " << At(Px, X, Y);
  // Nothing inside the buffer is lost on the left.
  EXPECT_TRUE(Near(At(Px, 0, 540), Red)) << std::hex << At(Px, 0, 540);
  EXPECT_EQ(After, Before) << "restored after the paint";
  // Locked, the view port is not touched either.
  S->LockPaint();
  Px = PaintSeeing();
  EXPECT_EQ(After, Before);
  S->UnLockPaint();
}

TEST_F(SlidePaint, ALineBorderAtTheElementsAndItsOwnOpacity) {
  Fill(Background, 0x000000);
  // Blue, 480 x 270 to 1440 x 810, with a white line: the line is what shows in green.
  TkvSlideElement* E = Add(etImage, 0.25f, 0.25f, 0.5f, 0.5f, 0xFF0000);
  E->SetBorder(ebLine);
  E->SetBorderColor(0xFFFFFF);
  E->SetBorderSize(20);
  SC.FDisplayMode = dmLive;
  // The brightest line pixel across the left edge.
  auto Edge = [&](const std::vector<uint32_t>& Px) {
    uint32_t Best = 0;
    for (int32_t X = 440; X < 520; ++X) Best = std::max(Best, (At(Px, X, 540) >> 8) & 0xFF);
    return Best;
  };
  struct Case {
    int32_t Opacity, BorderOpacity;
    uint32_t Alpha;  // Round(O/100 x BO/100 x 255)
  } Cases[] = {{100, 100, 255}, {50, 50, 64}, {100, 30, 76}, {0, 100, 0}};
  for (const Case& C : Cases) {
    E->SetOpacity(C.Opacity);
    E->SetBorderOpacity(C.BorderOpacity);
    Ready();
    ASSERT_NE(E->BorderTexture(), nullptr);
    const std::vector<uint32_t> Px = Paint();
    EXPECT_NEAR(int32_t(Edge(Px)), int32_t(C.Alpha), 2) << C.Opacity << " " << C.BorderOpacity;
    EXPECT_EQ((At(Px, 960, 540) >> 8) & 0xFF, 0u) << "no line inside " << std::hex << At(Px, 960, 540);
  }
  // Turned with the element: at 90 degrees about its centre the left edge lies at x = 690.
  E->SetOpacity(100);
  E->SetBorderOpacity(100);
  E->SetRotation(90);
  Ready();
  const std::vector<uint32_t> Px = Paint();
  uint32_t Turned = 0;
  for (int32_t X = 650; X < 730; ++X) Turned = std::max(Turned, (At(Px, X, 540) >> 8) & 0xFF);
  EXPECT_GT(Turned, 250u);
  EXPECT_LT(Edge(Px), 5u) << "nothing is left at the unturned edge";
}

TEST_F(SlidePaint, ASharpShadowAtItsAngleAndOffsetIsMadeOnceAndKept) {
  Fill(Background, 0x000000);
  TkvSlideElement* E = Add(etImage, 0.25f, 0.25f, 0.25f, 0.25f, 0xFF0000);  // blue, 480 x 270 to 960 x 540
  E->SetShadow(true);
  E->SetShadowColor(0x00FF00);
  E->SetShadowOpacity(100);
  E->SetShadowRadius(0);
  E->SetShadowOffset(40);
  SC.FDisplayMode = dmLive;
  struct Case {
    int32_t Angle;
    int32_t X, Y;  // inside the shadow, outside the element
  } Cases[] = {{0, 980, 400}, {270, 700, 560}, {90, 700, 250}, {180, 460, 400}};
  for (const Case& C : Cases) {
    E->SetShadowAngle(C.Angle);
    Ready();
    E->SetShadowTexture(nullptr);
    std::vector<uint32_t> Px = Paint();
    const Ref<IkvTexture> Made = E->ShadowTexture();
    ASSERT_NE(Made, nullptr) << C.Angle;
    EXPECT_TRUE(Near(At(Px, C.X, C.Y), Green)) << C.Angle << std::hex << " " << At(Px, C.X, C.Y);
    EXPECT_TRUE(Near(At(Px, 700, 400), Blue)) << "the element above its shadow " << std::hex << At(Px, 700, 400);
    EXPECT_TRUE(Near(At(Px, 1100, 800), Black)) << std::hex << At(Px, 1100, 800);
    if (C.Angle == 270) SavePng(Px, "slide-effects.png");
    // The next paint draws the kept shadow, the same.
    Px = Paint();
    EXPECT_EQ(E->ShadowTexture(), Made) << C.Angle;
    EXPECT_TRUE(Near(At(Px, C.X, C.Y), Green)) << C.Angle << " kept " << std::hex << At(Px, C.X, C.Y);
    EXPECT_TRUE(Near(At(Px, 700, 400), Blue)) << std::hex << At(Px, 700, 400);
  }
  // A new clip size remakes it; no opacity, no shadow.
  const Ref<IkvTexture> Before = E->ShadowTexture();
  E->SetPositionLow(0.25f, 0.25f, 0.3f, 0.25f);
  (void)Paint();
  EXPECT_NE(E->ShadowTexture(), Before);
  E->SetShadowOpacity(0);
  E->SetShadowTexture(nullptr);
  const std::vector<uint32_t> Px = Paint();
  EXPECT_EQ(E->ShadowTexture(), nullptr);
  EXPECT_TRUE(Near(At(Px, 700, 560), Black)) << std::hex << At(Px, 700, 560);
}

}  // namespace
