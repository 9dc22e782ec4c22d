#include "KV.AdvEditMaskOps.h"

#include <agg_path_storage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "FMX.SystemColors.h"

namespace {

// An owned 8-bit mask or 32-bit picture with a view over it; the pitch is padded (and
// negative on request) so that a routine that ignores the pitch shows.
struct TPixels {
  int32_t W, H, Bpp, Pitch;
  std::vector<uint8_t> Mem;
  TkvBitmapData View;
  TPixels(int32_t AW, int32_t AH, TPixelFormat Format, bool BottomUp = false, uint8_t Fill = 0)
      : W(AW), H(AH), Bpp(PixelFormatBytesPerPixel(Format)), Pitch(AW * Bpp + 3) {
    Mem.assign(size_t(Pitch) * size_t(std::max(AH, 1)), Fill);
    uint8_t* Row0 = BottomUp ? Mem.data() + size_t(Pitch) * size_t(AH - 1) : Mem.data();
    View = TkvBitmapData::Create(Row0, BottomUp ? -Pitch : Pitch, AW, AH, Format);
  }
  uint8_t& At(int32_t X, int32_t Y, int32_t C = 0) { return View.GetScanLine(Y)[X * Bpp + C]; }
  // The padding bytes after each row, which nothing may write.
  bool PaddingUntouched(uint8_t Fill = 0) {
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t i = W * Bpp; i < Pitch; ++i)
        if (View.GetScanLine(Y)[i] != Fill) return false;
    return true;
  }
};

void FillRandom(TPixels& P, std::mt19937& Rng) {
  std::uniform_int_distribution<int> Byte(0, 255), Pick(0, 3);
  for (int32_t Y = 0; Y < P.H; ++Y)
    for (int32_t X = 0; X < P.W; ++X) {
      // Plenty of 0 and 255, the bytes with special rules.
      const int K = Pick(Rng);
      P.At(X, Y) = K == 0 ? 0 : K == 1 ? 255 : uint8_t(Byte(Rng));
    }
}

}  // namespace

// The three combine modes and the weighted add against a per-pixel model, over random
// masks placed inside, across every edge and wholly outside, with both row orders.
TEST(MaskOps, CombineModesMatchAPerPixelModel) {
  std::mt19937 Rng(7);
  std::uniform_int_distribution<int> Size(1, 9), Pos(-12, 14), Alpha(0, 255);
  for (int Round = 0; Round < 400; ++Round) {
    TPixels Src(Size(Rng), Size(Rng), TPixelFormat::A, Round % 2 == 1);
    TPixels Dst(Size(Rng), Size(Rng), TPixelFormat::A, Round % 3 == 1);
    FillRandom(Src, Rng);
    FillRandom(Dst, Rng);
    const int32_t X = Pos(Rng), Y = Pos(Rng);
    const int Mode = Round % 4;  // 3: the weighted add
    const uint8_t A = uint8_t(Alpha(Rng));
    std::vector<uint8_t> Expected;
    for (int32_t Dy = 0; Dy < Dst.H; ++Dy)
      for (int32_t Dx = 0; Dx < Dst.W; ++Dx) {
        const int32_t Sx = Dx - X, Sy = Dy - Y;
        const bool In = Sx >= 0 && Sy >= 0 && Sx < Src.W && Sy < Src.H;
        const int D = Dst.At(Dx, Dy), S = In ? Src.At(Sx, Sy) : 0;
        int E = D;
        if (Mode == 0 && In) E = std::max(D, S);
        if (Mode == 1 && In) E = std::min(D, 255 - S);
        if (Mode == 2) E = In ? std::min(D, S) : 0;
        if (Mode == 3 && In) E = std::max(D, ((A + 1) * S) >> 8);
        Expected.push_back(uint8_t(E));
      }
    if (Mode == 3)
      CombineMask8Alpha(Src.View, Dst.View, X, Y, A);
    else
      CombineMask8(Src.View, Dst.View, X, Y, Mode);
    std::vector<uint8_t> Got;
    for (int32_t Dy = 0; Dy < Dst.H; ++Dy)
      for (int32_t Dx = 0; Dx < Dst.W; ++Dx) Got.push_back(Dst.At(Dx, Dy));
    ASSERT_EQ(Got, Expected) << "round " << Round << " mode " << Mode << " at " << X << "," << Y << " src " << Src.W
                             << "x" << Src.H << " dst " << Dst.W << "x" << Dst.H;
    ASSERT_TRUE(Dst.PaddingUntouched()) << "round " << Round;
  }
}

TEST(MaskOps, CombineEdgeCases) {
  TPixels Dst(4, 3, TPixelFormat::A, false, 0);
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 4; ++X) Dst.At(X, Y) = 200;
  TPixels Full(4, 3, TPixelFormat::A, false, 255);
  // Union and cut-out leave a destination alone when the source lies outside...
  CombineMask8(Full.View, Dst.View, 10, 0, mcmUnion);
  CombineMask8(Full.View, Dst.View, -4, 0, mcmCutOut);
  EXPECT_EQ(Dst.At(0, 0), 200);
  // ... an intersect with it clears everything, and a full source cuts a pixel to 0.
  TPixels Copy = Dst;
  Copy.View = TkvBitmapData::Create(Copy.Mem.data(), Copy.Pitch, 4, 3, TPixelFormat::A);
  CombineMask8(Full.View, Copy.View, 0, 3, mcmIntersect);
  EXPECT_EQ(Copy.At(3, 2), 0);
  EXPECT_EQ(Copy.At(0, 0), 0);
  CombineMask8(Full.View, Dst.View, 0, 0, mcmCutOut);
  EXPECT_EQ(Dst.At(2, 1), 0);
  // The weighted add at 255 is the plain maximum, at 0 a full byte adds nothing.
  TPixels Half(1, 1, TPixelFormat::A, false, 100);
  CombineMask8Alpha(Full.View, Half.View, 0, 0, 0);
  EXPECT_EQ(Half.At(0, 0), 100);
  CombineMask8Alpha(Full.View, Half.View, 0, 0, 255);
  EXPECT_EQ(Half.At(0, 0), 255);
  // A 32-bit "mask" is refused rather than read as bytes.
  TPixels Wide(2, 2, TPixelFormat::BGRA, false, 9);
  CombineMask8(Full.View, Wide.View, 0, 0, mcmIntersect);
  EXPECT_EQ(Wide.At(1, 1, 3), 9);
}

TEST(MaskOps, BlendColorThroughMask) {
  struct TCase {
    const char* Name;
    TPixelFormat Format;
    uint8_t Coverage, Opacity;
    uint32_t Before;  // bytes in memory order, first byte lowest
    uint32_t After;
  };
  // Colour $0080FF40: red $40, green $FF, blue $80.
  const TCase Cases[] = {
      {"full coverage, full opacity: a plain store", TPixelFormat::BGRA, 255, 255, 0x11223344, 0xFF40FF80},
      {"RGBA keeps red first", TPixelFormat::RGBA, 255, 255, 0x11223344, 0xFF80FF40},
      {"coverage 0 leaves the pixel", TPixelFormat::BGRA, 0, 255, 0x11223344, 0x11223344},
      // k = 128: 0 + ((128-0)*128 >> 8) = 64, 0 + 127, 0 + 32; alpha 128 + 0 - 0 = 128.
      {"half coverage over transparent", TPixelFormat::BGRA, 128, 255, 0x00000000, 0x80207F40},
      // k = ((128 + 1) * 255) >> 8 = 128.
      {"half opacity", TPixelFormat::BGRA, 255, 128, 0x00000000, 0x80207F40},
      // Darker colour over white: d + ((c - d) * k >> 8) with c < d; alpha 128 + 255 - 128 = 255.
      {"half coverage over opaque white", TPixelFormat::BGRA, 128, 255, 0xFFFFFFFF, 0xFF9FFFBF},
  };
  for (const TCase& C : Cases) {
    TPixels Mask(1, 1, TPixelFormat::A, false, C.Coverage);
    TPixels Dst(1, 1, C.Format);
    std::memcpy(&Dst.At(0, 0), &C.Before, 4);
    BlendColorThroughMask(Mask.View, Dst.View, 0, 0, 0x0080FF40, C.Opacity, TRect(), 0);
    uint32_t Got;
    std::memcpy(&Got, &Dst.At(0, 0), 4);
    EXPECT_EQ(Got, C.After) << C.Name << std::hex << " got " << Got;
  }
}

TEST(MaskOps, BlendClipModesPlacementAndSystemColours) {
  TPixels Mask(4, 4, TPixelFormat::A, true, 255);
  const TRect Clip(1, 1, 3, 3);  // mask coordinates: the centre 2 x 2
  auto Painted = [&](int32_t Mode, int32_t X, int32_t Y) {
    TPixels Dst(5, 5, TPixelFormat::BGRA);
    BlendColorThroughMask(Mask.View, Dst.View, X, Y, 0x000000FF, 255, Clip, Mode);
    std::string S;
    for (int32_t Py = 0; Py < 5; ++Py) {
      for (int32_t Px = 0; Px < 5; ++Px) S += Dst.At(Px, Py, 3) ? '#' : '.';
      S += '/';
    }
    EXPECT_TRUE(Dst.PaddingUntouched());
    return S;
  };
  EXPECT_EQ(Painted(0, 0, 0), "####./####./####./####./...../");
  EXPECT_EQ(Painted(1, 0, 0), "####./#..#./#..#./####./...../");
  EXPECT_EQ(Painted(7, 0, 0), "...../.##../.##../...../...../");
  // Placed across the top-left corner: the clip stays in mask coordinates.
  EXPECT_EQ(Painted(7, -2, -2), "#..../...../...../...../...../");
  EXPECT_EQ(Painted(0, 4, 4), "...../...../...../...../....#/");
  EXPECT_EQ(Painted(0, 5, 0), "...../...../...../...../...../");

  // A system colour goes through the table, which the host may overwrite.
  ResetSysColors();
  SetSysColor(COLOR_HIGHLIGHT, 0x00123456);
  TPixels One(1, 1, TPixelFormat::A, false, 255);
  TPixels Dst(1, 1, TPixelFormat::RGBA);
  BlendColorThroughMask(One.View, Dst.View, 0, 0, clHighlight, 255, TRect(), 0);
  EXPECT_EQ(Dst.At(0, 0, 0), 0x56);
  EXPECT_EQ(Dst.At(0, 0, 2), 0x12);
  ResetSysColors();
  EXPECT_EQ(ColorToRGB(clHighlight), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(ColorToRGB(0x00ABCDEF), 0x00ABCDEFu);

  // Any destination other than 32-bit RGBA or BGRA is left alone.
  TPixels Bgr(1, 1, TPixelFormat::BGR, false, 7);
  BlendColorThroughMask(One.View, Bgr.View, 0, 0, 0xFF, 255, TRect(), 0);
  EXPECT_EQ(Bgr.At(0, 0, 0), 7);
}

TEST(MaskOps, PathPixelBounds) {
  TAggPathStorage Square;
  Square.move_to(0, 0);
  Square.line_to(10, 0);
  Square.line_to(10, 10);
  Square.line_to(0, 10);
  Square.close_polygon();
  struct TCase {
    TPointF Origin;
    double Extent, Scale;
    TRect Expected;
  };
  const TCase Cases[] = {
      {{0.25f, 0}, 0, 1, TRect(-1, -1, 11, 11)},
      {{0, 0}, 0, 1, TRect(-1, -1, 11, 11)},
      {{0, 0}, 0, 2, TRect(-1, -1, 21, 21)},
      {{3.5f, -2}, 1.5, 1, TRect(1, -4, 16, 10)},
  };
  for (const TCase& C : Cases) {
    const TRect R = PathPixelBounds(Square, C.Origin, C.Extent, C.Scale);
    EXPECT_EQ(R, C.Expected) << R.Left << "," << R.Top << "," << R.Right << "," << R.Bottom;
  }
  EXPECT_EQ(PathPixelBounds(TAggPathStorage(), {5, 5}, 3, 2), TRect(0, 0, 0, 0));
}

TEST(MaskOps, StackBlurSpreadsATentAndClampsTheRadius) {
  // A dot in the middle, or (for the large radii) a bright left half.
  auto Blurred = [](int32_t Radius, bool BottomUp, bool HalfPlane = false) {
    TPixels P(41, 41, TPixelFormat::L, BottomUp);
    P.At(20, 20) = 255;
    if (HalfPlane)
      for (int32_t Y = 0; Y < 41; ++Y)
        for (int32_t X = 0; X < 20; ++X) P.At(X, Y) = 255;
    StackBlurGray8(P.View, Radius);
    EXPECT_TRUE(P.PaddingUntouched());
    std::vector<uint8_t> Out;
    for (int32_t Y = 0; Y < 41; ++Y)
      for (int32_t X = 0; X < 41; ++X) Out.push_back(P.At(X, Y));
    return Out;
  };
  const std::vector<uint8_t> R3 = Blurred(3, false);
  auto At = [&](int32_t X, int32_t Y) { return R3[size_t(Y * 41 + X)]; };
  // Symmetric in both axes, highest at the centre, falling off with distance, nothing past
  // the radius.
  for (int32_t D = 1; D <= 4; ++D) {
    EXPECT_EQ(At(20 - D, 20), At(20 + D, 20)) << D;
    EXPECT_EQ(At(20, 20 - D), At(20, 20 + D)) << D;
    EXPECT_EQ(At(20 - D, 20), At(20, 20 - D)) << D;
    EXPECT_LE(At(20 + D, 20), At(20 + D - 1, 20)) << D;
  }
  EXPECT_GT(At(20, 20), At(21, 20));
  EXPECT_GT(At(22, 20), 0);
  EXPECT_EQ(At(24, 20), 0);
  EXPECT_EQ(At(20, 24), 0);
  // The row order of the memory does not matter.
  EXPECT_EQ(Blurred(3, true), R3);
  // Radii past 254 blur as 254.
  const std::vector<uint8_t> R254 = Blurred(254, false, true);
  EXPECT_EQ(Blurred(300, false, true), R254);
  EXPECT_NE(Blurred(200, false, true), R254);
  EXPECT_GT(R254[20 * 41 + 40], 0);
  // Radius 0 and pictures with more than one byte a pixel are left alone.
  TPixels P(3, 3, TPixelFormat::L);
  P.At(1, 1) = 255;
  StackBlurGray8(P.View, 0);
  EXPECT_EQ(P.At(0, 1), 0);
  TPixels Q(3, 3, TPixelFormat::BGRA);
  Q.At(1, 1) = 255;
  StackBlurGray8(Q.View, 2);
  EXPECT_EQ(Q.At(0, 1), 0);
}

TEST(MaskOps, DrawerHelpers) {
  TPixels Mask(12, 12, TPixelFormat::L);
  TAgg2D Agg(apfGray8);
  Mask.View.AttachTo(Agg);
  TAggPathStorage Tri;
  Tri.move_to(1, 1);
  Tri.line_to(9, 1);
  Tri.line_to(1, 9);
  Tri.close_polygon();
  Agg.ResetPath();
  AggCopyPath(Agg, Tri);
  Agg.DrawPath(dpfFillOnly);
  EXPECT_EQ(Mask.At(2, 2), 255);
  EXPECT_EQ(Mask.At(8, 8), 0);
  // Aligned, a rectangle's corners move to pixel centres, so its one-pixel outline lies
  // on whole pixels at full coverage; unaligned at x.0 it straddles two at half.
  TPixels A(12, 12, TPixelFormat::L), B(12, 12, TPixelFormat::L);
  for (TPixels* P : {&A, &B}) {
    P->View.AttachTo(Agg);
    Agg.NoFill();
    Agg.LineColor({255, 255, 255, 255});
    AggRectangle(Agg, TRectF(2, 2, 8, 8), P == &A);
  }
  EXPECT_EQ(A.At(2, 5), 255);
  EXPECT_EQ(A.At(3, 5), 0);
  EXPECT_GT(B.At(1, 5), 100);
  EXPECT_LT(B.At(1, 5), 160);
}

// The blend against a per-pixel model of its formulas: random masks (many 0 and 255
// bytes) and pictures, widths that leave every remainder of four, opacities 255, 128, 1 and
// 0, both channel orders, placements across the edges, with and without a clip.
TEST(MaskOps, BlendMatchesAPerPixelModel) {
  std::mt19937 Rng(11);
  std::uniform_int_distribution<int> Byte(0, 255), Size(1, 23), Pos(-6, 10), Pick(0, 3);
  const uint8_t Opacities[] = {255, 128, 1, 0};
  for (int Round = 0; Round < 300; ++Round) {
    const TPixelFormat F = Round % 2 ? TPixelFormat::RGBA : TPixelFormat::BGRA;
    TPixels Mask(Size(Rng), Size(Rng), TPixelFormat::A);
    FillRandom(Mask, Rng);
    TPixels Dst(Size(Rng), Size(Rng), F, Round % 3 == 0);
    for (int32_t Y = 0; Y < Dst.H; ++Y)
      for (int32_t X = 0; X < Dst.W * 4; ++X) Dst.View.GetScanLine(Y)[X] = uint8_t(Byte(Rng));
    const uint8_t Op = Opacities[Round % 4];
    const TColor Colour = TColor(Byte(Rng)) | TColor(Byte(Rng)) << 8 | TColor(Byte(Rng)) << 16;
    const int32_t PX = Pos(Rng), PY = Pos(Rng);
    const int32_t Mode = Round % 5 == 0 ? 1 + Pick(Rng) % 2 : 0;
    const TRect Clip(1, 1, 5, 4);
    // The model.
    std::vector<uint8_t> Want(Dst.Mem);
    const uint8_t R = uint8_t(Colour), G = uint8_t(Colour >> 8), B = uint8_t(Colour >> 16);
    const uint8_t C[4] = {F == TPixelFormat::RGBA ? R : B, G, F == TPixelFormat::RGBA ? B : R, 255};
    for (int32_t V = 0; V < Mask.H; ++V)
      for (int32_t U = 0; U < Mask.W; ++U) {
        const int32_t X = PX + U, Y = PY + V;
        if (X < 0 || Y < 0 || X >= Dst.W || Y >= Dst.H) continue;
        const int32_t Cov = Mask.At(U, V);
        if (Cov == 0) continue;
        const bool Inside = U >= Clip.Left && U < Clip.Right && V >= Clip.Top && V < Clip.Bottom;
        if (Mode == 1 && Inside) continue;
        if (Mode == 2 && !Inside) continue;
        uint8_t* P = Want.data() + (Dst.View.GetScanLine(Y) - Dst.Mem.data()) + X * 4;
        if (Op == 255 && Cov == 255) {
          std::memcpy(P, C, 4);
          continue;
        }
        const int32_t K = Op == 255 ? Cov : ((Op + 1) * Cov) >> 8;
        for (int c = 0; c < 3; ++c) P[c] = uint8_t(P[c] + ((C[c] - P[c]) * K >> 8));
        P[3] = uint8_t(K + P[3] - ((K * P[3] + 255) >> 8));
      }
    BlendColorThroughMask(Mask.View, Dst.View, PX, PY, Colour, Op, Clip, Mode);
    ASSERT_EQ(Dst.Mem, Want) << "round " << Round << " opacity " << int(Op) << " mode " << Mode << " mask " << Mask.W
                             << "x" << Mask.H << " at " << PX << "," << PY;
  }
}
