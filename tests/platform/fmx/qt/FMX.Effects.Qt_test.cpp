// The placed copy of a bitmap (TPlacedBitmap) on both canvas classes: drawing through it
// gives the very pixels the canvas's own resampling gives.
#include "FMX.Effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Canvas.AggPas.h"
#include "FMX.Canvas.Qt.h"
#include "FMX.Graphics.h"
#include "TestPixels.h"

namespace {

enum TCanvasKind { ckAgg, ckQt };

const char* KindName(TCanvasKind K) { return K == ckQt ? "Qt" : "AGG"; }

std::unique_ptr<TCanvas> MakeCanvas(TCanvasKind Kind, TBitmap& B) {
  if (Kind == ckQt) return std::make_unique<TCanvasQt>(&B);
  return std::make_unique<TCanvasAggPas>(&B);
}

std::vector<uint32_t> Pixels(TBitmap& B) {
  std::vector<uint32_t> P(size_t(B.Width()) * size_t(B.Height()));
  TBitmapData D;
  EXPECT_TRUE(B.Map(TMapAccess::Read, D));
  for (int32_t Y = 0; Y < B.Height(); ++Y)
    std::memcpy(P.data() + size_t(Y) * size_t(B.Width()), D.GetScanline(Y), size_t(B.Width()) * 4);
  B.Unmap(D);
  return P;
}

// An opaque pattern, or transparent, to draw over; its pixel (X, Y) is the pattern's
// (X - Origin, Y - Origin).
void FillBackground(TBitmap& B, bool Opaque, int32_t Origin = 0) {
  TBitmapData D;
  ASSERT_TRUE(B.Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < B.Height(); ++Y) {
    auto* Row = static_cast<uint32_t*>(D.GetScanline(Y));
    for (int32_t X = 0; X < B.Width(); ++X) {
      const uint32_t PX = uint32_t(X - Origin), PY = uint32_t(Y - Origin);
      Row[X] = Opaque ? 0xFF000000u | ((PX * 37) & 255) << 16 | ((PY * 23) & 255) << 8 | ((PX + PY) * 11 & 255) : 0;
    }
  }
  B.Unmap(D);
}

// A soft picture like the ones it is used for: the shadow of a block with a hole.
std::unique_ptr<TBitmap> ShadowPicture(TAlphaColor Color) {
  TBitmap Source(30, 20);
  TBitmapData D;
  EXPECT_TRUE(Source.Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < 20; ++Y)
    for (int32_t X = 0; X < 30; ++X) {
      const bool Hole = X >= 12 && X < 17 && Y >= 6 && Y < 12;
      const uint32_t P = uint32_t(Hole ? 0 : (X < 20 ? 255 : 140)) << 24;
      std::memcpy(D.GetPixelAddr(X, Y), &P, 4);
    }
  Source.Unmap(D);
  auto Shadow = std::make_unique<TBitmap>();
  TShadowEffect::MakeShadow(Source, *Shadow, 2, Color, 0.6f);
  return Shadow;
}

struct TPlacement {
  const char* Name;
  TMatrix M;    // the control's paint matrix
  TRectF Dst;   // where the picture goes under it
  bool Clip;    // a partial repaint: clipped to a rectangle cutting through the picture
  bool Opaque;  // over an opaque pattern, else over transparent pixels
};

// A picture drawn through the placed copy, twice (the copy made, then blitted), gives the
// bytes the canvas gives drawing it itself, at whole and fractional positions, over
// opaque and transparent pixels, on either canvas class. Where a repaint's clip or the
// target's edge cuts the picture, it gives there what the canvas gives for the whole
// picture: the canvas's own resampling starts its rows at the cut, which moves some
// pixels by one level.
TEST(PlacedBitmap, PaintsWhatTheCanvasResamplingPaints) {
  std::unique_ptr<TBitmap> Picture = ShadowPicture(0xFF102030);
  const float PW = float(Picture->Width()), PH = float(Picture->Height());
  // A shadow's destination: its offset (3 at 45 degrees) less its padding of 6.
  const float OX = 2.1213203f - 6, OY = 2.1213203f - 6;
  const TRectF Shadow(OX, OY, OX + PW, OY + PH);
  const TPlacement Cases[] = {
      {"shadow offset, control on whole pixels", TMatrix::CreateTranslation(9, 7), Shadow, false, true},
      {"over transparent pixels", TMatrix::CreateTranslation(9, 7), Shadow, false, false},
      {"clipped repaint", TMatrix::CreateTranslation(9, 7), Shadow, true, true},
      {"clipped repaint, other fraction",
       TMatrix::CreateTranslation(9, 7),
       {0.37f, 0.81f, 0.37f + PW, 0.81f + PH},
       true,
       true},
      {"control on half pixels", TMatrix::CreateTranslation(10.5f, 6.25f), Shadow, false, true},
      {"control at the origin, cut by the target's edge", TMatrix::CreateTranslation(0, 0), Shadow, false, true},
      {"left of the target", TMatrix::CreateTranslation(-3.75f, 12), Shadow, false, true},
      {"whole pixels throughout", TMatrix::CreateTranslation(8, 8), {-6, -6, -6 + PW, -6 + PH}, false, true},
      {"stretched a little", TMatrix::CreateTranslation(5, 9), {0.3f, 0.7f, 0.3f + PW * 1.01f, 0.7f + PH}, true, true},
  };
  const int32_t W = 80, H = 64, Margin = 16;
  const TRect Clip(14, 3, 33, 40);
  for (TCanvasKind Kind : {ckAgg, ckQt})
    for (const TPlacement& P : Cases) {
      const std::string At = std::string(KindName(Kind)) + ": " + P.Name;
      // The canvas's own drawing of the whole picture, on a target large enough to hold
      // it, cut to the target's size; outside a repaint's clip the background stays.
      std::vector<uint32_t> Expected(size_t(W * H));
      {
        TBitmap Big(W + 2 * Margin, H + 2 * Margin), Plain(W, H);
        FillBackground(Big, P.Opaque, Margin);
        FillBackground(Plain, P.Opaque);
        std::unique_ptr<TCanvas> C = MakeCanvas(Kind, Big);
        ASSERT_TRUE(C->BeginScene());
        C->SetMatrix(P.M * TMatrix::CreateTranslation(float(Margin), float(Margin)));
        C->DrawBitmap(Picture.get(), Picture->BoundsF(), P.Dst, 1);
        C->EndScene();
        for (int32_t Y = 0; Y < H; ++Y)
          for (int32_t X = 0; X < W; ++X)
            Expected[size_t(Y * W + X)] = !P.Clip || Clip.Contains(TPoint(X, Y))
                                              ? lmrtest::PixelAt(Big, X + Margin, Y + Margin)
                                              : lmrtest::PixelAt(Plain, X, Y);
      }
      TPlacedBitmap Placed;
      for (int Round = 1; Round <= 2; ++Round) {
        TBitmap B(W, H);
        FillBackground(B, P.Opaque);
        std::unique_ptr<TCanvas> C = MakeCanvas(Kind, B);
        ASSERT_TRUE(C->BeginScene());
        if (P.Clip) C->IntersectClipRect(TRectF(Clip));
        EXPECT_TRUE(Placed.Draw(*C, P.M, *Picture, P.Dst)) << At;
        C->EndScene();
        EXPECT_TRUE(Pixels(B) == Expected) << At << ", draw " << Round;
        // Unclipped and uncut, that is the canvas drawing it on this very target.
        if (!P.Clip && Round == 1) {
          TBitmap Direct(W, H);
          FillBackground(Direct, P.Opaque);
          std::unique_ptr<TCanvas> DC = MakeCanvas(Kind, Direct);
          ASSERT_TRUE(DC->BeginScene());
          DC->SetMatrix(P.M);
          DC->DrawBitmap(Picture.get(), Picture->BoundsF(), P.Dst, 1);
          DC->EndScene();
          const TRectF Device(P.Dst.Left + P.M.m31, P.Dst.Top + P.M.m32, P.Dst.Right + P.M.m31, P.Dst.Bottom + P.M.m32);
          if (Device.Left >= 0 && Device.Top >= 0 && Device.Right <= W && Device.Bottom <= H) {
            EXPECT_TRUE(Pixels(Direct) == Expected) << At << ": the canvas on the target itself";
          }
        }
      }
      EXPECT_EQ(Placed.CopiesMade(), 1u) << At;
    }
}

// What the copy is made of is checked at every draw: another position, destination,
// canvas class or changed pixels make a new copy that again paints what the canvas paints;
// a scaled or turned matrix or canvas is left to the canvas.
TEST(PlacedBitmap, MakesANewCopyForEveryChangeAndLeavesScalingToTheCanvas) {
  std::unique_ptr<TBitmap> Picture = ShadowPicture(0xFF000000);
  const TRectF Dst(-3.87868f, -3.87868f, -3.87868f + float(Picture->Width()), -3.87868f + float(Picture->Height()));
  TPlacedBitmap Placed;
  struct TStep {
    const char* Name;
    TCanvasKind Kind;
    TMatrix M;
    TRectF Dst;
    bool Recolour;  // the picture's pixels written before the draw
    uint64_t Copies;
  };
  const TStep Steps[] = {
      {"first", ckQt, TMatrix::CreateTranslation(6, 6), Dst, false, 1},
      {"the same again", ckQt, TMatrix::CreateTranslation(6, 6), Dst, false, 1},
      {"moved by whole pixels", ckQt, TMatrix::CreateTranslation(20, 11), Dst, false, 1},
      {"moved by a fraction", ckQt, TMatrix::CreateTranslation(20.5f, 11), Dst, false, 2},
      {"other destination",
       ckQt,
       TMatrix::CreateTranslation(20.5f, 11),
       {Dst.Left + 0.25f, Dst.Top, Dst.Right, Dst.Bottom},
       false,
       3},
      {"other canvas class", ckAgg, TMatrix::CreateTranslation(20.5f, 11), Dst, false, 4},
      {"pixels changed", ckAgg, TMatrix::CreateTranslation(20.5f, 11), Dst, true, 5},
  };
  for (const TStep& S : Steps) {
    if (S.Recolour) {
      TBitmapData D;
      ASSERT_TRUE(Picture->Map(TMapAccess::Write, D));
      for (int32_t Y = 0; Y < Picture->Height(); ++Y) {
        auto* Row = static_cast<uint32_t*>(D.GetScanline(Y));
        for (int32_t X = 0; X < Picture->Width(); ++X) Row[X] = (Row[X] & 0xFF000000u) | (Row[X] >> 24);
      }
      Picture->Unmap(D);
    }
    auto Paint = [&](bool ThroughCopy) {
      TBitmap B(70, 56);
      FillBackground(B, true);
      std::unique_ptr<TCanvas> C = MakeCanvas(S.Kind, B);
      EXPECT_TRUE(C->BeginScene());
      if (ThroughCopy) {
        EXPECT_TRUE(Placed.Draw(*C, S.M, *Picture, S.Dst)) << S.Name;
      } else {
        C->SetMatrix(S.M);
        C->DrawBitmap(Picture.get(), Picture->BoundsF(), S.Dst, 1);
      }
      C->EndScene();
      return Pixels(B);
    };
    EXPECT_TRUE(Paint(true) == Paint(false)) << S.Name;
    EXPECT_EQ(Placed.CopiesMade(), S.Copies) << S.Name;
  }
  const TMatrix Refused[] = {TMatrix::CreateScaling(2, 2) * TMatrix::CreateTranslation(4, 4),
                             TMatrix::CreateRotation(0.3f) * TMatrix::CreateTranslation(30, 5)};
  for (const TMatrix& M : Refused) {
    TBitmap B(70, 56);
    FillBackground(B, true);
    const std::vector<uint32_t> Before = Pixels(B);
    std::unique_ptr<TCanvas> C = MakeCanvas(ckQt, B);
    ASSERT_TRUE(C->BeginScene());
    EXPECT_FALSE(Placed.Draw(*C, M, *Picture, Dst));
    C->EndScene();
    EXPECT_TRUE(Pixels(B) == Before) << "nothing drawn";
  }
  // A canvas at scale 2 (a high-density screen) is left to the canvas too.
  TBitmap Dense(140, 112);
  Dense.SetBitmapScale(2);
  std::unique_ptr<TCanvas> C = MakeCanvas(ckQt, Dense);
  ASSERT_TRUE(C->BeginScene());
  EXPECT_FALSE(Placed.Draw(*C, TMatrix::CreateTranslation(6, 6), *Picture, Dst));
  C->EndScene();
}

}  // namespace
