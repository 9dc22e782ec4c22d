#include "KV.BitmapRotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

// A picture of 4-byte pixels, each holding its own number (Y * W + X) or a fill value.
struct TPicture {
  int32_t W, H;
  std::vector<uint32_t> Px;
  TPicture(int32_t AW, int32_t AH, bool Numbered) : W(AW), H(AH), Px(size_t(AW * AH), kUntouched) {
    if (Numbered)
      for (size_t i = 0; i < Px.size(); ++i) Px[i] = uint32_t(i);
  }
  TkvBitmapData View() { return TkvBitmapData::Create(Px.data(), W * 4, W, H, TPixelFormat::BGRA); }
  uint32_t At(int32_t X, int32_t Y) const { return Px[size_t(Y * W + X)]; }
};

uint32_t Number(int32_t X, int32_t Y, int32_t W) { return uint32_t(Y * W + X); }

// The turn of a square picture of side N: which source pixel each destination pixel shows.
uint32_t Turned(int32_t Angle, int32_t X, int32_t Y, int32_t N) {
  const int32_t l = N - 1;
  switch (Angle) {
    case 0: return Number(X, Y, N);
    case 90: return Number(l - Y, X, N);
    case 180: return Number(l - X, l - Y, N);
    default:  // 270
      return Number(Y, l - X, N);
  }
}

TEST(KvBitmapRotate, QuarterTurnsOfASquareArePermutations) {
  for (int32_t N : {1, 4, 5, 16})
    for (int32_t Angle : {0, 90, 180, 270})
      for (bool Crop : {false, true}) {
        SCOPED_TRACE(testing::Message() << "N " << N << " angle " << Angle << " crop " << Crop);
        TPicture Src(N, N, true), Dst(N, N, false);
        RotateBitmapData(Dst.View(), Src.View(), Angle, Crop);
        for (int32_t Y = 0; Y < N; ++Y)
          for (int32_t X = 0; X < N; ++X) ASSERT_EQ(Dst.At(X, Y), Turned(Angle, X, Y, N)) << X << "," << Y;
      }
}

TEST(KvBitmapRotate, SmallerDestinationShowsTheCentreOrTheWholeWithCrop) {
  TPicture Src(4, 4, true);
  struct TCase {
    bool Crop;
    uint32_t Expected[4];  // (0,0), (1,0), (0,1), (1,1)
  };
  const TCase Cases[] = {
      // The middle 2 × 2 turned half round.
      {false, {Number(2, 2, 4), Number(1, 2, 4), Number(2, 1, 4), Number(1, 1, 4)}},
      // The corners of the whole picture turned half round.
      {true, {Number(3, 3, 4), Number(0, 3, 4), Number(3, 0, 4), Number(0, 0, 4)}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Crop);
    TPicture Dst(2, 2, false);
    RotateBitmapData(Dst.View(), Src.View(), 180, C.Crop);
    EXPECT_EQ(Dst.At(0, 0), C.Expected[0]);
    EXPECT_EQ(Dst.At(1, 0), C.Expected[1]);
    EXPECT_EQ(Dst.At(0, 1), C.Expected[2]);
    EXPECT_EQ(Dst.At(1, 1), C.Expected[3]);
  }
}

TEST(KvBitmapRotate, PixelsWithoutASourceAreLeftAlone) {
  // A 4 × 4 picture centred in 6 × 6: a one-pixel border has nothing to show.
  TPicture Src(4, 4, true), Dst(6, 6, false);
  RotateBitmapData(Dst.View(), Src.View(), 90, false);
  for (int32_t Y = 0; Y < 6; ++Y)
    for (int32_t X = 0; X < 6; ++X) {
      const bool Border = X == 0 || Y == 0 || X == 5 || Y == 5;
      EXPECT_EQ(Dst.At(X, Y), Border ? kUntouched : Turned(90, X - 1, Y - 1, 4)) << X << "," << Y;
    }
  // A turn by 45° leaves the corners of a same-sized destination without a source.
  TPicture Src45(9, 9, true), Dst45(9, 9, false);
  RotateBitmapData(Dst45.View(), Src45.View(), 45, false);
  EXPECT_EQ(Dst45.At(0, 0), kUntouched);
  EXPECT_EQ(Dst45.At(8, 8), kUntouched);
  EXPECT_EQ(Dst45.At(4, 4), Number(4, 4, 9));  // the centre stays
}

// Turned by any angle, every pixel of a centred destination shows the source pixel nearest to
// where it turns to, as worked out for that pixel alone: the last row and column too (they were
// left unfilled where the turned position came within a pixel of the source's edge).
TEST(KvBitmapRotate, EveryPixelShowsTheNearestTurnedSourcePixel) {
  for (const auto& [N, M] : {std::pair{141, 100}, {29, 20}, {30, 21}, {10, 7}, {9, 9}})
    for (int32_t Angle = 0; Angle < 360; Angle += 3) {
      SCOPED_TRACE(testing::Message() << N << " into " << M << " angle " << Angle);
      TPicture Src(N, N, true), Dst(M, M, false);
      RotateBitmapData(Dst.View(), Src.View(), Angle, false);
      const double R = Angle * M_PI / 180, C = std::cos(R), S = std::sin(R), Mid = (N - 1) / 2.0;
      const int32_t Left = (N - M) / 2;
      int32_t Wrong = 0;
      for (int32_t Y = 0; Y < M; ++Y)
        for (int32_t X = 0; X < M; ++X) {
          const double DX = Left + X - Mid, DY = Left + Y - Mid;
          const int32_t SX = int32_t(std::floor(DX * C - DY * S + Mid + 0.5));
          const int32_t SY = int32_t(std::floor(DX * S + DY * C + Mid + 0.5));
          const bool Inside = SX >= 0 && SX < N && SY >= 0 && SY < N;
          // A position within a thousandth of a pixel of a rounding edge may go either way.
          const double FX = DX * C - DY * S + Mid + 0.5, FY = DX * S + DY * C + Mid + 0.5;
          if (std::fabs(FX - std::round(FX)) < 1e-3 || std::fabs(FY - std::round(FY)) < 1e-3) continue;
          Wrong += Dst.At(X, Y) != (Inside ? Number(SX, SY, N) : kUntouched);
        }
      ASSERT_EQ(Wrong, 0);
    }
}

TEST(KvBitmapRotate, EmptyViewsDoNothing) {
  TPicture Src(3, 3, true), Dst(3, 3, false);
  RotateBitmapData(Dst.View(), TkvBitmapData::Create(Src.Px.data(), 12, 0, 3, TPixelFormat::BGRA), 90, false);
  RotateBitmapData(TkvBitmapData::Create(Dst.Px.data(), 12, 3, 0, TPixelFormat::BGRA), Src.View(), 90, false);
  for (uint32_t P : Dst.Px) EXPECT_EQ(P, kUntouched);
}

TEST(KvBitmapRotate, OneBytePixelsAndPaddedRows) {
  // 3 × 3 grey pixels in rows of 5 bytes: the padding is never written.
  std::vector<uint8_t> Src(15, 0xEE), Dst(15, 0xEE);
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 3; ++X) Src[size_t(Y * 5 + X)] = uint8_t(Y * 3 + X);
  RotateBitmapData(TkvBitmapData::Create(Dst.data(), 5, 3, 3, TPixelFormat::L),
                   TkvBitmapData::Create(Src.data(), 5, 3, 3, TPixelFormat::L), 180, false);
  const uint8_t Expected[15] = {8, 7, 6, 0xEE, 0xEE, 5, 4, 3, 0xEE, 0xEE, 2, 1, 0, 0xEE, 0xEE};
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(Dst[i], Expected[i]) << i;
}

}  // namespace
