/*
 * Puts one coverage mask over another bitmap and combines the two pixel by pixel. The combining
 * and painting functions check the pixel formats, let Overlap turn a placement into a clipped
 * rectangle, and then walk its rows through GetScanLine, so the loops themselves need no bounds
 * tests. Painting has a four-pixel SSE2 path and a scalar path that must give identical bytes,
 * because one row can use both. The remaining functions pass outlines, rectangles and shadows on
 * to the AGG library. No state survives a call.
 */
#include "KV.AdvEditMaskOps.h"

#include <agg_path_storage.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FMX.SystemColors.h"

#include <emmintrin.h>

// A negative X moves the start into the source instead: X = -3 with W = 10 becomes SrcX = 3, X =
// 0, W = 7. SrcX and SrcY are pure outputs, so whatever the caller had in them is overwritten.
void ClipMaskRect(const TkvBitmapData& Dest, int32_t& X, int32_t& Y, int32_t& W, int32_t& H,
                  const TkvBitmapData& Source, int32_t& SrcX, int32_t& SrcY) noexcept {
  if (X < 0) {
    SrcX = -X;
    X = 0;
    W -= SrcX;
  } else {
    SrcX = 0;
  }
  if (Y < 0) {
    SrcY = -Y;
    Y = 0;
    H -= SrcY;
  } else {
    SrcY = 0;
  }
  // The limits use the X, Y, SrcX and SrcY already adjusted above, so this has to come last. W and
  // H are not raised to zero: a placement right of Dest leaves W negative, which Overlap reports
  // as empty.
  W = std::min(W, Dest.Width - X);
  H = std::min(H, Dest.Height - Y);
  W = std::min(W, Source.Width - SrcX);
  H = std::min(H, Source.Height - SrcY);
}

namespace {

// The overlap of Source placed at (X, Y) in Dest; false when it is empty.
struct TOverlap {
  int32_t X, Y, W, H, SrcX, SrcY;
};

bool Overlap(const TkvBitmapData& Source, const TkvBitmapData& Dest, int32_t X, int32_t Y, TOverlap& O) noexcept {
  O.X = X;
  O.Y = Y;
  O.W = Source.Width;
  O.H = Source.Height;
  ClipMaskRect(Dest, O.X, O.Y, O.W, O.H, Source, O.SrcX, O.SrcY);
  return O.W > 0 && O.H > 0;
}

bool IsMask(const TkvBitmapData& B) noexcept { return B.Data != nullptr && B.BytesPerPixel == 1; }

void ClearRows(const TkvBitmapData& Dest, int32_t From, int32_t To) noexcept {
  for (int32_t Row = std::max(From, 0); Row < std::min(To, Dest.Height); ++Row)
    std::memset(Dest.GetScanLine(Row), 0, size_t(Dest.Width));
}

}  // namespace

// A Source without data counts as an empty mask and not as an error, so intersecting with it
// clears Dest. A Source that has data in another pixel size leaves Dest untouched in every mode.
void CombineMask8(const TkvBitmapData& Source, const TkvBitmapData& Dest, int32_t X, int32_t Y, int32_t Mode) noexcept {
  if (!IsMask(Dest) || (Source.Data != nullptr && Source.BytesPerPixel != 1)) return;
  TOverlap O;
  if (Source.Data == nullptr || !Overlap(Source, Dest, X, Y, O)) {
    if (Mode == mcmIntersect) ClearRows(Dest, 0, Dest.Height);
    return;
  }
  for (int32_t Row = 0; Row < O.H; ++Row) {
    const uint8_t* S = Source.GetScanLine(O.SrcY + Row) + O.SrcX;
    uint8_t* D = Dest.GetScanLine(O.Y + Row) + O.X;
    switch (Mode) {
      case mcmUnion:
        for (int32_t i = 0; i < O.W; ++i) D[i] = std::max(D[i], S[i]);
        break;
      case mcmCutOut:
        // Cutting out limits the coverage to what the source leaves free: D = 200 and S = 100 give
        // min(200, 155) = 155, and S = 255 gives 0.
        for (int32_t i = 0; i < O.W; ++i) D[i] = std::min<uint8_t>(D[i], uint8_t(255 - S[i]));
        break;
      case mcmIntersect:
        for (int32_t i = 0; i < O.W; ++i) D[i] = std::min(D[i], S[i]);
        break;
      default: return;
    }
  }
  if (Mode != mcmIntersect) return;
  if (O.X == 0 && O.Y == 0 && O.W == Dest.Width && O.H == Dest.Height) return;
  // What the source does not cover is outside the intersection.
  ClearRows(Dest, 0, O.Y);
  ClearRows(Dest, O.Y + O.H, Dest.Height);
  // The rows above and below are cleared by now; these are the strips left and right of the
  // overlap in the rows it does touch.
  for (int32_t Row = O.Y; Row < O.Y + O.H; ++Row) {
    uint8_t* D = Dest.GetScanLine(Row);
    std::memset(D, 0, size_t(O.X));
    std::memset(D + O.X + O.W, 0, size_t(Dest.Width - O.X - O.W));
  }
}

void CombineMask8Alpha(const TkvBitmapData& Source, const TkvBitmapData& Dest, int32_t X, int32_t Y,
                       uint8_t Alpha) noexcept {
  if (!IsMask(Dest) || !IsMask(Source)) return;
  TOverlap O;
  if (!Overlap(Source, Dest, X, Y, O)) return;
  // Adding 1 lets the shift by 8 stand in for a division by 255: Alpha 255 becomes 256 and returns
  // S unchanged, Alpha 127 turns 200 into (128 * 200) >> 8 = 100, and Alpha 0 gives 0 for any S.
  const uint32_t A = uint32_t(Alpha) + 1;
  for (int32_t Row = 0; Row < O.H; ++Row) {
    const uint8_t* S = Source.GetScanLine(O.SrcY + Row) + O.SrcX;
    uint8_t* D = Dest.GetScanLine(O.Y + Row) + O.X;
    for (int32_t i = 0; i < O.W; ++i) D[i] = std::max(D[i], uint8_t((A * S[i]) >> 8));
  }
}

namespace {

// Four pixels of D (alpha last) through the coverages M[0..3], with the same integer
// formulas as one pixel at a time: colour d + ((c - d) * k >> 8), computed as
// (d * (256 - k) + c * k) >> 8, which is the same and never leaves 16 bits; alpha
// k + a - ((k * a + 255) >> 8); coverage 0 leaves a pixel as it is; full coverage at full
// opacity stores the colour.
inline void BlendFour(uint8_t* D, const uint8_t* M, __m128i Colour16, __m128i Solid, __m128i AlphaLanes,
                      uint32_t Opacity) noexcept {
  // The copy reads four coverages at once without needing M to be aligned; a zero word means that
  // none of the four pixels changes.
  uint32_t Cov4;
  std::memcpy(&Cov4, M, 4);
  if (Cov4 == 0) return;
  const __m128i Zero = _mm_setzero_si128();
  const __m128i Px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D));
  __m128i Cov = _mm_cvtsi32_si128(int(Cov4));
  Cov = _mm_unpacklo_epi8(Cov, Cov);
  Cov = _mm_unpacklo_epi16(Cov, Cov);  // each pixel's coverage in its four bytes
  __m128i KLo = _mm_unpacklo_epi8(Cov, Zero), KHi = _mm_unpackhi_epi8(Cov, Zero);
  if (Opacity != 255) {
    // This branch has Opacity at 254 or less, so the product is at most 255 * 255 = 65025 and fits
    // an unsigned 16-bit lane.
    const __m128i Os = _mm_set1_epi16(short(Opacity + 1));
    KLo = _mm_srli_epi16(_mm_mullo_epi16(KLo, Os), 8);
    KHi = _mm_srli_epi16(_mm_mullo_epi16(KHi, Os), 8);
  }
  const __m128i C256 = _mm_set1_epi16(256), C255 = _mm_set1_epi16(255);
  auto Half = [&](__m128i P, __m128i K) {
    const __m128i Col =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(P, _mm_sub_epi16(C256, K)), _mm_mullo_epi16(Colour16, K)), 8);
    // Computed in all lanes, kept in the alpha lanes. K = 255 over A = 255 gives 510 - (65280 >>
    // 8) = 255, and K = 128 over A = 0 gives 128.
    const __m128i A = _mm_sub_epi16(_mm_add_epi16(K, P), _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(K, P), C255), 8));
    return _mm_or_si128(_mm_and_si128(AlphaLanes, A), _mm_andnot_si128(AlphaLanes, Col));
  };
  __m128i Out = _mm_packus_epi16(Half(_mm_unpacklo_epi8(Px, Zero), KLo), Half(_mm_unpackhi_epi8(Px, Zero), KHi));
  if (Opacity == 255) {
    // At K = 255 the blend still keeps 1/256 of the old pixel: colour 255 over 0 gives 65025 >> 8
    // = 254. Pixels with full coverage therefore take the solid colour, as the scalar loop does.
    const __m128i Full = _mm_cmpeq_epi8(Cov, _mm_set1_epi8(char(0xFF)));
    Out = _mm_or_si128(_mm_and_si128(Full, Solid), _mm_andnot_si128(Full, Out));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(D), Out);
}

}  // namespace

void BlendColorThroughMask(const TkvBitmapData& Mask, const TkvBitmapData& Dest, int32_t X, int32_t Y, TColor Color,
                           uint8_t Opacity, const TRect& ClipRect, int32_t ClipMode) noexcept {
  const TPixelFormat Format = Dest.PixelFormat();
  if ((Format != TPixelFormat::RGBA && Format != TPixelFormat::BGRA) || Dest.Data == nullptr || !IsMask(Mask)) return;
  TOverlap O;
  if (!Overlap(Mask, Dest, X, Y, O)) return;
  const TColor RGB = ColorToRGB(Color);
  const uint8_t R = uint8_t(RGB), G = uint8_t(RGB >> 8), B = uint8_t(RGB >> 16);
  // Channel order in memory: RGBA keeps red first, BGRA blue first; alpha is last in both.
  uint8_t C[4];
  if (Format == TPixelFormat::RGBA) {
    C[0] = R;
    C[2] = B;
  } else {
    C[0] = B;
    C[2] = R;
  }
  C[1] = G;
  C[3] = 255;
  uint32_t Solid;
  std::memcpy(&Solid, C, 4);
  const __m128i Colour16 = _mm_setr_epi16(C[0], C[1], C[2], 255, C[0], C[1], C[2], 255);
  const __m128i Solid4 = _mm_set1_epi32(int(Solid));
  const __m128i AlphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  for (int32_t Row = 0; Row < O.H; ++Row) {
    const int32_t V = O.SrcY + Row;
    const uint8_t* M = Mask.GetScanLine(V) + O.SrcX;
    uint8_t* D = Dest.GetScanLine(O.Y + Row) + int64_t(O.X) * 4;
    int32_t i = 0;
    // Without a clip, four pixels at a time; the rest (and clipped rows) one by one.
    if (ClipMode == 0)
      for (; i + 4 <= O.W; i += 4, D += 16) BlendFour(D, M + i, Colour16, Solid4, AlphaLanes, Opacity);
    // D and i go on from where the four-pixel loop stopped, so at most three pixels are left here
    // in an unclipped row.
    for (; i < O.W; ++i, D += 4) {
      const uint32_t Cov = M[i];
      if (Cov == 0) continue;
      if (ClipMode != 0) {
        const int32_t U = O.SrcX + i;
        const bool Inside = U >= ClipRect.Left && U < ClipRect.Right && V >= ClipRect.Top && V < ClipRect.Bottom;
        // Mode 1 skips what lies inside the rectangle, the other nonzero modes skip what lies
        // outside. U and V are mask coordinates, so the rectangle moves along with the mask.
        if (ClipMode == 1 ? Inside : !Inside) continue;
      }
      if (Opacity == 255 && Cov == 255) {
        std::memcpy(D, &Solid, 4);
        continue;
      }
      const uint32_t K = Opacity == 255 ? Cov : ((uint32_t(Opacity) + 1) * Cov) >> 8;
      // The shift rounds a negative difference downwards, which keeps this equal to BlendFour: 200
      // towards 100 at K = 128 is 200 + (-12800 >> 8) = 150, and there (25600 + 12800) >> 8 = 150.
      for (int c = 0; c < 3; ++c) D[c] = uint8_t(int32_t(D[c]) + ((int32_t(C[c]) - int32_t(D[c])) * int32_t(K) >> 8));
      const uint32_t A = D[3];
      D[3] = uint8_t(K + A - ((K * A + 255) >> 8));
    }
  }
}

TRect PathPixelBounds(const TAggPathStorage& Path, const TPointF& Origin, double Extent, double Scale) noexcept {
  TAggRectD B;
  if (!AggPathBounds(Path, B)) return TRect(0, 0, 0, 0);
  // Extent is scaled along with the path, while the half pixel is added after scaling. With Scale
  // 2, Extent 1, Origin 0 and x from 10 to 20, the left edge is floor(17.5) = 17 and the right
  // edge ceil(42.5) = 43.
  return TRect(int32_t(std::floor(Scale * (B.x1 - Extent) - 0.5 + Origin.X)),
               int32_t(std::floor(Scale * (B.y1 - Extent) - 0.5 + Origin.Y)),
               int32_t(std::ceil(Scale * (B.x2 + Extent) + 0.5 + Origin.X)),
               int32_t(std::ceil(Scale * (B.y2 + Extent) + 0.5 + Origin.Y)));
}

void AggCopyPath(TAgg2D& Agg, const TAggPathStorage& Path) { Agg.AddPath(Path); }

void AggRectangle(TAgg2D& Agg, const TRectF& Rect, bool Align) {
  double X1 = Rect.Left, Y1 = Rect.Top, X2 = Rect.Right, Y2 = Rect.Bottom;
  if (Align) {
    Agg.AlignPoint(X1, Y1);
    Agg.AlignPoint(X2, Y2);
  }
  Agg.Rectangle(X1, Y1, X2, Y2);
}

void StackBlurGray8(const TkvBitmapData& Bitmap, int32_t Radius) {
  if (!IsMask(Bitmap) || Radius <= 0 || Bitmap.Width <= 0 || Bitmap.Height <= 0) return;
  AggStackBlurGray8(Bitmap.LowestRow(), uint32_t(Bitmap.Width), uint32_t(Bitmap.Height), Bitmap.Pitch,
                    unsigned(std::min(Radius, 254)));
}
