#include "KV.BitmapGradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "KV.Bitmap.h"
#include "TestPixels.h"

namespace {

using lmrtest::PixelAt;

constexpr TAlphaColor kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
constexpr uint32_t kSentinel = 0xFF123456;  // opaque, so it survives premultiplication

// An opaque grey pixel of level V.
uint32_t Grey(double V) {
  const uint32_t G = uint32_t(std::nearbyint(V));
  return 0xFF000000u | G << 16 | G << 8 | G;
}

TkvGradientColors OneStop(TAlphaColor From, TAlphaColor To, float P0, float P1, TkvGradientRamp Ramp = grLinear) {
  TkvGradientColors C;
  C.AddColor(From, To, P0, P1, Ramp);
  return C;
}

TEST(KvBitmapGradient, OneStopDownAndAcrossInEachQuarterDirection) {
  const TkvGradientColors C = OneStop(kWhite, kBlack, 0, 1);
  // Row or column i has t = (i + 1) / 100 from white to black, or from black to white
  // when the direction is reversed.
  struct TCase {
    int32_t Angle, W, H;
    bool Reversed;
  };
  const TCase Cases[] = {{270, 1, 100, false}, {90, 1, 100, true}, {0, 100, 1, false}, {180, 100, 1, true}};
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Angle);
    TkvBitmap B(K.W, K.H);
    DrawGradientAtAngle(B, C, K.Angle);
    for (int32_t i = 0; i < 100; ++i) {
      const double t = (i + 1) / 100.0;
      const uint32_t Want = K.Reversed ? Grey(255 * t) : Grey(255 - 255 * t);
      ASSERT_EQ(PixelAt(B, K.W == 1 ? 0 : i, K.W == 1 ? i : 0), Want) << i;
    }
  }
  // Type 0 is top to bottom; a row is one colour across.
  TkvBitmap B(3, 100);
  DrawGradientByType(B, C, 0);
  EXPECT_EQ(PixelAt(B, 2, 0), Grey(255 - 2.55));
  EXPECT_EQ(PixelAt(B, 0, 99), kBlack);
}

TEST(KvBitmapGradient, BandLimits) {
  struct TCase {
    float P0, P1;
    int32_t FirstRow, LastRow;  // painted rows (or columns); -1 when none
    double FirstT, LastT;       // t of the first and last painted ones
  };
  const TCase Cases[] = {
      {0.5f, 0.5f, -1, -1, 0, 0},                   // empty band
      {0.7f, 0.3f, -1, -1, 0, 0},                   // backwards band
      {-0.2f, 0.5f, 0, 49, 21.0 / 70, 1},           // starts before the picture
      {0.75f, 1.25f, 75, 99, 1.0 / 50, 25.0 / 50},  // ends after it
      {0.25f, 0.75f, 25, 74, 1.0 / 50, 1},          // inside
  };
  // Down the rows of one column (270°), and across the columns of three rows (0°), where
  // every row shows the same colours.
  for (const bool Across : {false, true})
    for (const TCase& K : Cases) {
      SCOPED_TRACE(testing::Message() << K.P0 << ".." << K.P1 << (Across ? " across" : " down"));
      const int32_t W = Across ? 100 : 1, H = Across ? 3 : 100;
      TkvBitmap B(W, H);
      B.Clear(kSentinel);
      DrawGradientAtAngle(B, OneStop(kWhite, kBlack, K.P0, K.P1), Across ? 0 : 270);
      auto At = [&](int32_t Pos, int32_t Other) { return Across ? PixelAt(B, Pos, Other) : PixelAt(B, Other, Pos); };
      for (int32_t Other = 0; Other < (Across ? H : W); ++Other) {
        for (int32_t Pos = 0; Pos < 100; ++Pos) {
          const bool Painted = Pos >= K.FirstRow && Pos <= K.LastRow && K.FirstRow >= 0;
          if (!Painted) {
            ASSERT_EQ(At(Pos, Other), kSentinel) << Pos;
          }
        }
        if (K.FirstRow >= 0) {
          EXPECT_EQ(At(K.FirstRow, Other), Grey(255 - 255 * K.FirstT));
          EXPECT_EQ(At(K.LastRow, Other), Grey(255 - 255 * K.LastT));
        }
      }
    }
}

TEST(KvBitmapGradient, StopsKeepTheirOrderAndReverseWithTheDirection) {
  TkvGradientColors C;
  C.AddColor(0xFFFF0000, 0xFFFF0000, 0, 0.5f);
  C.AddColor(0xFF0000FF, 0xFF0000FF, 0.5f, 1);
  TkvBitmap Down(1, 10), Up(1, 10);
  DrawGradientAtAngle(Down, C, 270);
  DrawGradientAtAngle(Up, C, 90);
  for (int32_t Y = 0; Y < 10; ++Y) {
    EXPECT_EQ(PixelAt(Down, 0, Y), Y < 5 ? 0xFFFF0000u : 0xFF0000FFu) << Y;
    EXPECT_EQ(PixelAt(Up, 0, Y), Y < 5 ? 0xFF0000FFu : 0xFFFF0000u) << Y;
  }
  // Angles are taken round the circle.
  TkvBitmap Wrapped(1, 10);
  DrawGradientAtAngle(Wrapped, C, -270);
  for (int32_t Y = 0; Y < 10; ++Y) EXPECT_EQ(PixelAt(Wrapped, 0, Y), PixelAt(Up, 0, Y)) << Y;
}

TEST(KvBitmapGradient, SineRampsAndTheirMirror) {
  constexpr int32_t N = 20;
  const double HalfPi = std::numbers::pi / 2;
  for (TkvGradientRamp Ramp : {grSin, grSinRev}) {
    SCOPED_TRACE(int(Ramp));
    const TkvGradientColors C = OneStop(kWhite, kBlack, 0, 1, Ramp);
    TkvBitmap Down(1, N), Up(1, N);
    DrawGradientAtAngle(Down, C, 270);
    DrawGradientAtAngle(Up, C, 90);
    for (int32_t i = 0; i < N; ++i) {
      const double u = (i + 1) / double(N);
      const double t = Ramp == grSin ? std::sin(u * HalfPi) : 1 - std::sin((1 - u) * HalfPi);
      EXPECT_EQ(PixelAt(Down, 0, i), Grey(255 - 255 * t)) << i;
    }
    // Painted the other way the ramp is mirrored too: bottom-up row i shows what top-down
    // row N - 2 - i shows (both count their first row as t = 1 / N).
    for (int32_t i = 0; i + 1 < N; ++i) EXPECT_EQ(PixelAt(Up, 0, i), PixelAt(Down, 0, N - 2 - i)) << i;
  }
}

TEST(KvBitmapGradient, OffGridAngleTurnsAWiderPictureIntoPlace) {
  // 45° on 100 × 100 paints 141 columns and turns their middle in: the top-right corner
  // shows the last columns (black within the fixed-point steps), the bottom-left the
  // first (t = 1 / 141), the centre the middle one.
  TkvBitmap B(100, 100);
  B.Clear(kSentinel);
  DrawGradientByType(B, OneStop(kWhite, kBlack, 0, 1), 2);
  EXPECT_LE(PixelAt(B, 99, 0) & 0xFF, 2u);
  EXPECT_EQ(PixelAt(B, 0, 99), Grey(255 - 255.0 / 141));
  const uint32_t Mid = PixelAt(B, 50, 50) & 0xFF;
  EXPECT_NEAR(double(Mid), 255 - 255 * 71.0 / 141, 2.0);
  // The painted colour changes along the diagonal and stays along the other one.
  EXPECT_NEAR(double(PixelAt(B, 30, 30) & 0xFF), double(PixelAt(B, 70, 70) & 0xFF), 2.0);
  EXPECT_GT(PixelAt(B, 20, 80) & 0xFF, PixelAt(B, 80, 20) & 0xFF);
  // The picture's far corner lies just outside the turned work picture: not painted.
  EXPECT_EQ(PixelAt(B, 0, 0), kSentinel);
}

TEST(KvBitmapGradient, OffGridAnglesPaintALocalWorkBitmapOfTheTurnedBounds) {
  // The local kind's class, replaced for the test by one that notes the sizes it makes.
  static std::vector<TSize> Made;
  static const TkvBitmapClass Recording{[] { return std::make_unique<TkvBitmap>(); },
                                        [](int32_t W, int32_t H) {
                                          Made.push_back(TSize(W, H));
                                          return std::make_unique<TkvBitmap>(W, H);
                                        },
                                        [](TStream& S) { return std::make_unique<TkvBitmap>(S); },
                                        [](const String& F) { return std::make_unique<TkvBitmap>(F); }};
  const TkvBitmapClass* Saved = TkvBitmap::LocalBitmapClass();
  TkvBitmap::SetLocalBitmapClass(&Recording);
  Made.clear();
  const TkvGradientColors C = OneStop(kWhite, kBlack, 0, 1);
  TkvBitmap Square(100, 100), Wide(200, 50);
  DrawGradientAtAngle(Square, C, 45);
  DrawGradientAtAngle(Wide, C, 30);   // 200 cos 30 + 50 sin 30, 200 sin 30 + 50 cos 30
  DrawGradientAtAngle(Wide, C, 150);  // the same bounds
  DrawGradientAtAngle(Wide, C, 90);   // on the grid: none
  TkvBitmap::SetLocalBitmapClass(Saved);
  const std::vector<TSize> Want = {TSize(141, 141), TSize(198, 143), TSize(198, 143)};
  EXPECT_EQ(Made, Want);
}

TEST(KvBitmapGradient, HalfTransparentStopsArePremultipliedInEveryType) {
  const TkvGradientColors C = OneStop(0x80FF0000, 0x80FF0000, 0, 1);
  for (int32_t Type = 0; Type < 4; ++Type) {
    SCOPED_TRACE(Type);
    TkvBitmap B(20, 20);
    DrawGradientByType(B, C, Type);
    EXPECT_EQ(PixelAt(B, 10, 10), 0x80800000u);
    EXPECT_EQ(PixelAt(B, 19, 0), 0x80800000u);
  }
}

TEST(KvBitmapGradient, NothingToPaint) {
  const TkvGradientColors C = OneStop(kWhite, kBlack, 0, 1);
  for (int32_t Type : {-1, 4, 100}) {
    TkvBitmap B(4, 4);
    B.Clear(kSentinel);
    DrawGradientByType(B, C, Type);
    for (int32_t Y = 0; Y < 4; ++Y)
      for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(PixelAt(B, X, Y), kSentinel) << Type;
  }
  TkvBitmap Empty;
  DrawGradientAtAngle(Empty, C, 30);
  EXPECT_TRUE(Empty.IsEmpty());
}

TEST(KvBitmapGradient, ColorListAssignAndGDIColors) {
  TkvGradientColors A;
  A.AddTColor(0x0000FF, 0xFF0000, 0.1f, 0.9f, grSin);  // GDI red to blue
  A.AddColor(kWhite, kBlack, 0, 1);
  TkvGradientColors B;
  B.AddColor(kBlack, kBlack, 0, 1);
  B.Assign(A);
  ASSERT_EQ(B.Count(), 2);
  EXPECT_EQ(B.GetItems(0)->ColorFrom, 0xFFFF0000u);
  EXPECT_EQ(B.GetItems(0)->ColorTo, 0xFF0000FFu);
  EXPECT_EQ(B.GetItems(0)->PercentFrom, 0.1f);
  EXPECT_EQ(B.GetItems(0)->Ramp, grSin);
  EXPECT_NE(B.GetItems(0), A.GetItems(0));
  EXPECT_EQ(B.GetItems(2), nullptr);
  B.Clear();
  EXPECT_EQ(B.Count(), 0);
}

}  // namespace
