#include "FMX.Effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FMX.Graphics.h"
#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "System.TypInfo.h"
#include "TestPixels.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::PixelAt;
using lmrtest::TTestScene;

namespace {

// Sets premultiplied BGRA pixels directly.
void PutPixel(TBitmap& B, int32_t X, int32_t Y, uint32_t BGRA) {
  TBitmapData D;
  ASSERT_TRUE(B.Map(TMapAccess::Write, D));
  std::memcpy(D.GetPixelAddr(X, Y), &BGRA, 4);
  B.Unmap(D);
}

uint8_t Channel(uint32_t P, int Shift) { return uint8_t((P >> Shift) & 0xFF); }

// One opaque pixel blurred three times with a 3-wide box: along each axis the kernel is
// 1 3 6 7 6 3 1 (over 27), so the 7 × 7 alphas are 255 · k(x) · k(y) / 729.
TEST(ShadowTest, SinglePixelMatchesTheThreeBoxKernel) {
  TBitmap Source(1, 1);
  PutPixel(Source, 0, 0, 0xFFFFFFFF);
  TBitmap Shadow;
  TShadowEffect::MakeShadow(Source, Shadow, 1, 0xFFFF0000, 1);
  ASSERT_EQ(Shadow.Width(), 7);
  ASSERT_EQ(Shadow.Height(), 7);
  const int K[7] = {1, 3, 6, 7, 6, 3, 1};
  for (int Y = 0; Y < 7; ++Y)
    for (int X = 0; X < 7; ++X) {
      const uint32_t P = PixelAt(Shadow, X, Y);
      const double Expected = 255.0 * K[X] * K[Y] / 729.0;
      EXPECT_NEAR(Channel(P, 24), Expected, 2) << X << "," << Y;
      EXPECT_EQ(Channel(P, 16), Channel(P, 24)) << "red, premultiplied";
      EXPECT_EQ(Channel(P, 8), 0);
      EXPECT_EQ(Channel(P, 0), 0);
    }
}

// A block with a transparent hole, against a direct convolution with the same kernel
// computed here in doubles; colour and opacity applied to every channel.
TEST(ShadowTest, BlockMatchesADirectConvolution) {
  const int SW = 10, SH = 6, R = 2, Pad = 3 * R;
  TBitmap Source(SW, SH);
  std::vector<double> A(size_t(SW * SH), 0);
  for (int Y = 0; Y < SH; ++Y)
    for (int X = 0; X < SW; ++X) {
      const bool Hole = X >= 4 && X < 6 && Y >= 2 && Y < 4;
      const uint8_t Alpha = Hole ? 0 : (X < 5 ? 255 : 128);
      PutPixel(Source, X, Y, uint32_t(Alpha) << 24);
      A[size_t(Y * SW + X)] = Alpha;
    }
  TBitmap Shadow;
  const TAlphaColor Color = 0xFF3366CC;
  TShadowEffect::MakeShadow(Source, Shadow, R, Color, 0.5f);
  ASSERT_EQ(Shadow.Width(), SW + 2 * Pad);
  ASSERT_EQ(Shadow.Height(), SH + 2 * Pad);
  // The one-axis kernel of three boxes of width 2R + 1.
  std::vector<double> Box(2 * R + 1, 1.0 / (2 * R + 1)), Kernel = {1};
  for (int Pass = 0; Pass < 3; ++Pass) {
    std::vector<double> Next(Kernel.size() + Box.size() - 1, 0);
    for (size_t I = 0; I < Kernel.size(); ++I)
      for (size_t J = 0; J < Box.size(); ++J) Next[I + J] += Kernel[I] * Box[J];
    Kernel = Next;
  }
  const int Half = int(Kernel.size() / 2);
  for (int Y = 0; Y < Shadow.Height(); ++Y)
    for (int X = 0; X < Shadow.Width(); ++X) {
      double Sum = 0;
      for (int KY = -Half; KY <= Half; ++KY)
        for (int KX = -Half; KX <= Half; ++KX) {
          const int SX = X - Pad + KX, SY = Y - Pad + KY;
          if (SX < 0 || SY < 0 || SX >= SW || SY >= SH) continue;
          Sum += A[size_t(SY * SW + SX)] * Kernel[size_t(KX + Half)] * Kernel[size_t(KY + Half)];
        }
      const double Alpha = Sum * 0.5;
      const uint32_t P = PixelAt(Shadow, X, Y);
      const std::string At = std::to_string(X) + "," + std::to_string(Y);
      EXPECT_NEAR(Channel(P, 24), Alpha, 2) << At;
      EXPECT_NEAR(Channel(P, 16), 0x33 * Alpha / 255, 2) << At;
      EXPECT_NEAR(Channel(P, 8), 0x66 * Alpha / 255, 2) << At;
      EXPECT_NEAR(Channel(P, 0), 0xCC * Alpha / 255, 2) << At;
    }
}

TEST(ShadowTest, WidensTheUpdateRectangleAndFollowsItsTrigger) {
  RegisterFmxLayoutsClasses();
  RegisterFmxEffectsClasses();
  TLayout Box(nullptr);
  Box.SetBounds(100, 100, 40, 20);
  const TRectF Plain = Box.UpdateRect();
  auto* Shadow = new TShadowEffect(nullptr);
  Shadow->SetDistance(10);
  Shadow->SetDirection(0);
  Shadow->SetSoftness(0.5f);  // radius 4, reach 12
  Shadow->SetParent(&Box);
  const TRectF Wide = Box.UpdateRect();
  // Reach 12 less the offset of 10 to the left.
  EXPECT_NEAR(Wide.Left, Plain.Left - 2, 1e-3);
  EXPECT_NEAR(Wide.Right, Plain.Right + 10 + 12, 1e-3);
  EXPECT_NEAR(Wide.Top, Plain.Top - 12, 1e-3);
  EXPECT_NEAR(Wide.Bottom, Plain.Bottom + 12, 1e-3);
  // Direction 90 is straight down.
  Shadow->SetDirection(90);
  EXPECT_NEAR(Shadow->GetOffset().X, 0, 1e-4);
  EXPECT_NEAR(Shadow->GetOffset().Y, 10, 1e-4);
  EXPECT_NEAR(Box.UpdateRect().Bottom, Plain.Bottom + 10 + 12, 1e-3);
  // The trigger switches it by the control's properties.
  Shadow->SetTrigger(u"Visible=false");
  ApplyTriggerEffect(&Box, &Box, u"Visible");
  EXPECT_FALSE(Shadow->Enabled());
  EXPECT_EQ(Box.UpdateRect(), Plain);
  ApplyTriggerEffect(&Box, &Box, u"Enabled");  // not its trigger: unchanged
  EXPECT_FALSE(Shadow->Enabled());
  Shadow->SetTrigger(u"Visible=true");
  ApplyTriggerEffect(&Box, &Box, u"Visible");
  EXPECT_TRUE(Shadow->Enabled());
  EXPECT_FLOAT_EQ(float(GetFloatProp(Shadow, u"Softness")), 0.5f);
}

// A 40 × 40 black square at (20, 20) with a shadow 10 to the right, blurred with a box of
// 1: across the shadow's right edge at x = 70 the alphas follow the kernel's running sums
// 27, 26, 23, 17, 10, 4, 1 (over 27); the square itself is painted over its shadow.
TEST(ShadowTest, PaintedUnderItsControlAtTheOffset) {
  TTestScene Scene;
  auto* Square = new TRectangle(nullptr);
  Square->SetBounds(20, 20, 40, 40);
  Square->Fill()->SetColor(0xFF000000);
  Square->Stroke()->SetKind(TBrushKind::None);
  Square->SetParent(&Scene);
  auto* Shadow = new TShadowEffect(nullptr);
  Shadow->SetDistance(10);
  Shadow->SetDirection(0);
  Shadow->SetSoftness(0.125f);
  Shadow->SetOpacity(1);
  Shadow->SetShadowColor(0xFF0000FF);
  Shadow->SetParent(Square);
  ASSERT_EQ(Shadow->BlurRadius(), 1);
  TBitmap B(100, 80);
  PaintScene(Scene, B, "shadow");
  struct TProbe {
    int X, Y, Sum;
  };
  const TProbe Probes[] = {{64, 40, 27}, {66, 40, 27}, {67, 40, 26}, {68, 40, 23}, {69, 40, 17},
                           {70, 40, 10}, {71, 40, 4},  {72, 40, 1},  {73, 40, 0},  {65, 19, 10},
                           {65, 17, 1},  {65, 16, 0},  {15, 40, 0}};
  for (const TProbe& P : Probes) {
    const uint32_t Px = PixelAt(B, P.X, P.Y);
    const double Alpha = 255.0 * P.Sum / 27;
    const std::string At = std::to_string(P.X) + "," + std::to_string(P.Y);
    EXPECT_NEAR(int(Px >> 24), Alpha, 3) << At;
    EXPECT_NEAR(int(Px & 0xFF), Alpha, 3) << At << " blue, premultiplied";
    EXPECT_EQ(int((Px >> 8) & 0xFFFF), 0) << At;
  }
  EXPECT_EQ(PixelAt(B, 40, 40), 0xFF000000u) << "the square over its shadow";
  // Switched off, the shadow is gone.
  Shadow->SetEnabled(false);
  PaintScene(Scene, B, "shadow-off");
  EXPECT_EQ(PixelAt(B, 65, 40), 0u);
}

// Painting a shadow leaves the canvas as it found it: its matrix, brushes and clip, at
// the first paint (the picture made) and the next (the picture kept), whole-pixel and
// fractional (drawn by the canvas itself).
TEST(ShadowTest, LeavesTheCanvasStateAsItWas) {
  TTestScene Scene;
  auto* Square = new TRectangle(nullptr);
  Square->SetBounds(10, 10, 20, 20);
  Square->SetParent(&Scene);
  auto* Shadow = new TShadowEffect(nullptr);
  Shadow->SetParent(Square);
  for (const TMatrix& M : {TMatrix::CreateTranslation(10, 10), TMatrix::CreateTranslation(10.5f, 9.25f)}) {
    TBitmap B(60, 60);
    TCanvas* C = B.Canvas();
    ASSERT_TRUE(C && C->BeginScene());
    C->SetMatrix(TMatrix::CreateTranslation(1, 2));
    C->IntersectClipRect(TRectF(0, 0, 40, 40));
    C->Fill()->SetColor(0xFF00FF00);
    C->Stroke()->SetThickness(3);
    for (int Paint = 1; Paint <= 2; ++Paint) {
      Shadow->PaintBehind(Square, C, M);
      EXPECT_TRUE(C->Matrix() == TMatrix::CreateTranslation(1, 2)) << "paint " << Paint;
      EXPECT_EQ(C->Fill()->Color(), 0xFF00FF00u) << "paint " << Paint;
      EXPECT_EQ(C->Stroke()->Thickness(), 3.f) << "paint " << Paint;
    }
    // The clip still holds, under the same matrix.
    C->FillRect(TRectF(-10, -10, 70, 70), 1);
    C->EndScene();
    EXPECT_EQ(PixelAt(B, 45, 45), 0u);
    EXPECT_EQ(PixelAt(B, 0, 1), 0u);
    EXPECT_EQ(PixelAt(B, 40, 41), 0xFF00FF00u);
  }
}

// What the shadow cache's scene is made of: a panel holding a block, the panel shadowed.
struct TCachedShadowState {
  TAlphaColor BlockColor = 0xFF202020;
  float BlockOpacity = 1;
  float BlockWidth = 13;
  float ShadowOpacity = 0.7f;
};

struct TCachedShadowScene {
  explicit TCachedShadowScene(const TCachedShadowState& S) {
    Panel = new TLayout(nullptr);
    Panel->SetBounds(10, 10, 37, 23);
    Panel->SetParent(&Scene);
    Block = new TRectangle(nullptr);
    Block->Stroke()->SetKind(TBrushKind::None);
    Block->SetParent(Panel);
    Shadow = new TShadowEffect(nullptr);
    Shadow->SetDistance(4);
    Shadow->SetSoftness(0.25f);
    Shadow->SetParent(Panel);
    Apply(S);
  }
  void Apply(const TCachedShadowState& S) {
    Block->Fill()->SetColor(S.BlockColor);
    Block->SetOpacity(S.BlockOpacity);
    Block->SetBounds(3, 4, S.BlockWidth, 11);
    Shadow->SetOpacity(S.ShadowOpacity);
  }
  std::vector<uint32_t> Paint(const std::string& Name) {
    TBitmap B(70, 50);
    PaintScene(Scene, B, Name);
    std::vector<uint32_t> Pixels;
    for (int Y = 0; Y < B.Height(); ++Y)
      for (int X = 0; X < B.Width(); ++X) Pixels.push_back(PixelAt(B, X, Y));
    return Pixels;
  }
  TTestScene Scene;
  TLayout* Panel;
  TRectangle* Block;
  TShadowEffect* Shadow;
};

// The shadow is kept while nothing it shows changes, painted again for a change of what
// is inside the control, and blurred again only when the alphas or the effect changed;
// after every step the picture is the one a scene built in that state paints.
TEST(ShadowTest, KeptBetweenPaintsUntilWhatItShadowsChanges) {
  RegisterFmxLayoutsClasses();
  RegisterFmxEffectsClasses();
  TCachedShadowState State;
  TCachedShadowScene Live(State);
  struct TStep {
    const char* Name;
    void (*Change)(TCachedShadowState&);
    int Paints, Blurs;
  };
  const TStep Steps[] = {
      {"first paint", [](TCachedShadowState&) {}, 1, 1},
      {"unchanged", [](TCachedShadowState&) {}, 0, 0},
      {"block recoloured, same alphas", [](TCachedShadowState& S) { S.BlockColor = 0xFF2060A0; }, 1, 0},
      {"block half transparent", [](TCachedShadowState& S) { S.BlockOpacity = 0.5f; }, 1, 1},
      {"block wider", [](TCachedShadowState& S) { S.BlockWidth = 20; }, 1, 1},
      {"shadow lighter", [](TCachedShadowState& S) { S.ShadowOpacity = 0.3f; }, 1, 1},
      {"back to the first state", [](TCachedShadowState& S) { S = TCachedShadowState(); }, 1, 0},
  };
  for (const TStep& Step : Steps) {
    Step.Change(State);
    Live.Apply(State);
    const uint64_t Paints = TShadowEffect::ShadowPaintCount(), Blurs = TShadowEffect::ShadowBlurCount();
    const std::vector<uint32_t> Picture = Live.Paint("shadow-kept");
    EXPECT_EQ(TShadowEffect::ShadowPaintCount() - Paints, uint64_t(Step.Paints)) << Step.Name;
    EXPECT_EQ(TShadowEffect::ShadowBlurCount() - Blurs, uint64_t(Step.Blurs)) << Step.Name;
    TCachedShadowScene Fresh(State);
    EXPECT_EQ(Fresh.Paint("shadow-fresh"), Picture) << Step.Name;
  }
  // Moving the control paints it once more for its shadow (its matrix is part of what it
  // shows), and then keeps that; resizing paints it again.
  const uint64_t Paints = TShadowEffect::ShadowPaintCount();
  Live.Panel->Position()->SetPoint(TPointF(12, 10));
  Live.Paint("shadow-kept");
  EXPECT_EQ(TShadowEffect::ShadowPaintCount(), Paints + 1);
  Live.Paint("shadow-kept");
  EXPECT_EQ(TShadowEffect::ShadowPaintCount(), Paints + 1);
  Live.Panel->SetSize(30, 23);
  Live.Paint("shadow-kept");
  EXPECT_EQ(TShadowEffect::ShadowPaintCount(), Paints + 2);
}

}  // namespace

namespace {

// The alphas of a picture go into its shadow whatever the picture's width (the alpha
// bytes are taken sixteen pixels at a time, the rest one by one): with no blur and an
// opaque colour at full opacity, the shadow's alphas are the picture's.
TEST(ShadowTest, AnUnblurredShadowHasThePicturesAlphasAtEveryWidth) {
  uint32_t Seed = 12345;
  auto Next = [&Seed] { return Seed = Seed * 1664525u + 1013904223u; };
  for (const int W : {1, 3, 15, 16, 17, 31, 32, 33, 47, 64, 67}) {
    const int H = 3;
    TBitmap Source(W, H);
    std::vector<uint8_t> Alphas;
    {
      TBitmapData D;
      ASSERT_TRUE(Source.Map(TMapAccess::Write, D));
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
          // Premultiplied: every colour channel at most the alpha.
          const uint8_t A = uint8_t(Next() >> 24);
          const uint32_t C = A ? Next() % (uint32_t(A) + 1) : 0;
          const uint32_t Px = uint32_t(A) << 24 | C << 16 | (C / 2) << 8 | C / 3;
          std::memcpy(D.GetPixelAddr(X, Y), &Px, 4);
          Alphas.push_back(A);
        }
      Source.Unmap(D);
    }
    TBitmap Shadow;
    TShadowEffect::MakeShadow(Source, Shadow, 0, 0xFF000000, 1);
    ASSERT_EQ(Shadow.Width(), W);
    ASSERT_EQ(Shadow.Height(), H);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X)
        EXPECT_EQ(int(PixelAt(Shadow, X, Y) >> 24), int(Alphas[size_t(Y * W + X)]))
            << "width " << W << " at " << X << "," << Y;
  }
}

// The blur takes shortcuts where rows repeat (the straight sides of a shape): a row equal
// to the one above blurs as that one did, and a column step whose incoming and outgoing
// rows are equal keeps the row above. Over pictures with and without repeats, the alphas
// are exactly those of three plain box blurs each way (the rounded mean of each window).
TEST(ShadowTest, BlurredAlphasAreThoseOfPlainBoxBlursWithRepeatsOrNot) {
  struct TCase {
    const char* Name;
    int W, H, Radius;
    std::function<uint8_t(int, int)> Alpha;
  };
  uint32_t Seed = 777;
  auto Next = [&Seed] { return Seed = Seed * 1664525u + 1013904223u; };
  std::vector<uint8_t> Noise(64 * 64);
  for (uint8_t& V : Noise) V = uint8_t(Next() >> 24);
  const TCase Cases[] = {
      {"filled rectangle", 40, 30, 2, [](int, int) { return uint8_t(255); }},
      {"rectangle with a pointer on top", 40, 30, 2,
       [](int X, int Y) { return uint8_t(Y >= 8 || (X >= 14 + Y && X < 26 - Y) ? 255 : 0); }},
      {"translucent bands", 33, 27, 3, [](int, int Y) { return uint8_t(Y < 9    ? 90
                                                                       : Y < 18 ? 200
                                                                                : 40); }},
      {"stripes one row apart", 30, 24, 2, [](int X, int Y) { return uint8_t(Y % 2 ? 255 : X * 8); }},
      {"repeats broken by one row", 36, 40, 5, [](int X, int Y) { return uint8_t(Y == 20 ? 7 : 180 + X); }},
      {"rows alike but for their last pixels", 34, 26, 2,
       [](int X, int Y) { return uint8_t(X < 31 ? 200 : Y * 37 % 256); }},
      {"noise", 37, 29, 2, [&Noise](int X, int Y) { return Noise[size_t(Y * 64 + X)]; }},
      {"narrower than the window", 3, 20, 4, [](int X, int Y) { return uint8_t(Y > 5 ? 255 : 60 * X); }},
      {"radius one", 20, 20, 1, [](int X, int Y) { return uint8_t(X > 4 && Y > 4 && X < 15 ? 255 : 0); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const int R = Case.Radius, Pad = 3 * R, W = Case.W + 2 * Pad, H = Case.H + 2 * Pad;
    TBitmap Source(Case.W, Case.H);
    std::vector<int> A(size_t(W * H), 0);
    {
      TBitmapData D;
      ASSERT_TRUE(Source.Map(TMapAccess::Write, D));
      for (int Y = 0; Y < Case.H; ++Y)
        for (int X = 0; X < Case.W; ++X) {
          const uint32_t V = Case.Alpha(X, Y);
          const uint32_t Px = V << 24;
          std::memcpy(D.GetPixelAddr(X, Y), &Px, 4);
          A[size_t((Y + Pad) * W + X + Pad)] = int(V);
        }
      Source.Unmap(D);
    }
    // Three passes of a box of 2R + 1 along rows, then along columns, outside is 0.
    const int Window = 2 * R + 1;
    auto Box = [&](bool Rows) {
      std::vector<int> Out(A.size());
      for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
          int Sum = 0;
          for (int K = -R; K <= R; ++K) {
            const int SX = Rows ? X + K : X, SY = Rows ? Y : Y + K;
            if (SX >= 0 && SY >= 0 && SX < W && SY < H) Sum += A[size_t(SY * W + SX)];
          }
          Out[size_t(Y * W + X)] = (Sum * 2 + Window) / (2 * Window);
        }
      A = Out;
    };
    for (int Pass = 0; Pass < 3; ++Pass) {
      Box(true);
      Box(false);
    }
    TBitmap Shadow;
    TShadowEffect::MakeShadow(Source, Shadow, R, 0xFF000000, 1);
    ASSERT_EQ(Shadow.Width(), W);
    ASSERT_EQ(Shadow.Height(), H);
    int Differ = 0;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X)
        if (int(PixelAt(Shadow, X, Y) >> 24) != A[size_t(Y * W + X)] && Differ++ < 4)
          ADD_FAILURE() << X << "," << Y << ": " << int(PixelAt(Shadow, X, Y) >> 24) << " against "
                        << A[size_t(Y * W + X)];
    EXPECT_EQ(Differ, 0);
  }
}

// The bitmap a control is painted into for its shadow is kept for the next shadow of that
// size on the thread; whatever the one before it painted, a shadow is the one a thread
// that never painted a shadow makes (a fresh bitmap, a fresh canvas, no kept shadows).
TEST(ShadowTest, TheBitmapKeptForTheNextShadowGivesWhatAFreshOneGives) {
  RegisterFmxLayoutsClasses();
  RegisterFmxEffectsClasses();
  struct TCase {
    const char* Name;
    TCachedShadowState State;
    float PanelWidth;
  };
  const TCase Cases[] = {
      {"first", {}, 37},
      {"another block, same size", {0xFF802020, 0.6f, 30, 0.7f}, 37},
      {"a narrow block", {0xFF202020, 1, 4, 0.5f}, 37},
      {"a wider panel", {0xFF202020, 1, 13, 0.7f}, 45},
      {"back to the first size", {0xFF102030, 1, 20, 0.9f}, 37},
  };
  auto Picture = [](const TCase& C) {
    TCachedShadowScene Scene(C.State);
    Scene.Panel->SetSize(C.PanelWidth, 23);
    return Scene.Paint("shadow-kept-bitmap");
  };
  for (const TCase& C : Cases) {
    const std::vector<uint32_t> Kept = Picture(C);
    std::vector<uint32_t> Fresh;
    std::thread([&] { Fresh = Picture(C); }).join();
    EXPECT_EQ(Kept, Fresh) << C.Name;
  }
}

// A given bitmap processed off-line: the picture (a block with a transparent hole) painted at
// ContentOffset into a bitmap of GetRect's size becomes its shadow moved by the effect's
// offset, pixel for pixel the shadow MakeShadow blurs, and all of it lies in the bitmap.
TEST(ShadowTest, ProcessingABitmapMakesTheShadowOfItsAlphasAtTheOffset) {
  const int SW = 12, SH = 8;
  TBitmap Source(SW, SH);
  for (int Y = 0; Y < SH; ++Y)
    for (int X = 0; X < SW; ++X) {
      const bool Hole = X >= 5 && X < 7 && Y >= 3 && Y < 5;
      PutPixel(Source, X, Y, Hole ? 0u : (X < 6 ? 0xFFFFFFFFu : 0x80808080u));
    }
  struct TCase {
    float Direction, Distance, Softness;
    int DX, DY;  // the offset in whole pixels
  };
  const TCase Cases[] = {
      {0, 3, 0, 3, 0}, {90, 2, 0.125f, 0, 2}, {180, 4, 0.25f, -4, 0}, {270, 1, 0.25f, 0, -1}, {45, 0, 0.5f, 0, 0}};
  for (const TCase& C : Cases) {
    TShadowEffect E(nullptr);
    E.SetDirection(C.Direction);
    E.SetDistance(C.Distance);
    E.SetSoftness(C.Softness);
    E.SetOpacity(0.5f);
    E.SetShadowColor(0xFF3366CC);
    EXPECT_TRUE(E.EffectStyle().Empty()) << "drawn under the picture";
    const TRectF R(0, 0, float(SW), float(SH));
    const TRectF Dst = E.GetRect(R);
    const TPointF O = E.ContentOffset(R);
    TBitmap Visual(int32_t(std::ceil(Dst.Width() - 1e-3f)), int32_t(std::ceil(Dst.Height() - 1e-3f)));
    Visual.Clear(0);
    {
      TBitmapData In, Out;
      ASSERT_TRUE(Source.Map(TMapAccess::Read, In));
      ASSERT_TRUE(Visual.Map(TMapAccess::Write, Out));
      for (int Y = 0; Y < SH; ++Y)
        std::memcpy(Out.GetPixelAddr(int(std::lround(O.X)), Y + int(std::lround(O.Y))), In.GetPixelAddr(0, Y),
                    size_t(SW) * 4);
      Visual.Unmap(Out);
      Source.Unmap(In);
    }
    E.ProcessEffect(nullptr, Visual, 1);
    TBitmap Shadow;
    TShadowEffect::MakeShadow(Source, Shadow, E.BlurRadius(), 0xFF3366CC, 0.5f);
    const int Pad = E.BlurRadius() * 3;
    const std::string Name = std::to_string(int(C.Direction)) + "/" + std::to_string(C.Softness);
    uint64_t SumVisual = 0, SumShadow = 0;
    for (int Y = 0; Y < Shadow.Height(); ++Y)
      for (int X = 0; X < Shadow.Width(); ++X) SumShadow += Channel(PixelAt(Shadow, X, Y), 24);
    for (int Y = 0; Y < Visual.Height(); ++Y)
      for (int X = 0; X < Visual.Width(); ++X) {
        const uint32_t P = PixelAt(Visual, X, Y);
        SumVisual += Channel(P, 24);
        const int SX = X - int(std::lround(O.X)) - C.DX + Pad, SY = Y - int(std::lround(O.Y)) - C.DY + Pad;
        const bool Inside = SX >= 0 && SY >= 0 && SX < Shadow.Width() && SY < Shadow.Height();
        const uint32_t Expected = Inside ? PixelAt(Shadow, SX, SY) : 0;
        for (int Shift : {0, 8, 16, 24})
          ASSERT_NEAR(Channel(P, Shift), Channel(Expected, Shift), 1) << Name << " at " << X << "," << Y;
      }
    EXPECT_NEAR(double(SumVisual), double(SumShadow), double(Visual.Width() * Visual.Height()) / 2)
        << Name << ": the bitmap holds the whole shadow";
  }
}

// A fractional offset lands between pixels: an unblurred opaque pixel half a pixel to the
// right covers two pixels at half its alpha, and twice the factor moves it twice as far.
TEST(ShadowTest, ProcessingMovesByFractionsOfAPixelAndScalesWithTheFactor) {
  TShadowEffect E(nullptr);
  E.SetDirection(0);
  E.SetDistance(0.5f);
  E.SetSoftness(0);
  E.SetOpacity(1);
  E.SetShadowColor(0xFF000000);
  TBitmap V(4, 1);
  V.Clear(0);
  PutPixel(V, 1, 0, 0xFFFFFFFF);
  E.ProcessEffect(nullptr, V, 1);
  const uint8_t Half[4] = {0, 128, 128, 0};
  for (int X = 0; X < 4; ++X) EXPECT_NEAR(Channel(PixelAt(V, X, 0), 24), Half[X], 1) << X;
  EXPECT_EQ(Channel(PixelAt(V, 1, 0), 16), 0) << "black";
  TBitmap W(4, 1);
  W.Clear(0);
  PutPixel(W, 1, 0, 0xFFFFFFFF);
  E.ProcessEffect(nullptr, W, 2);
  EXPECT_EQ(Channel(PixelAt(W, 1, 0), 24), 0);
  EXPECT_EQ(Channel(PixelAt(W, 2, 0), 24), 255) << "a whole pixel at factor 2";
}

}  // namespace
