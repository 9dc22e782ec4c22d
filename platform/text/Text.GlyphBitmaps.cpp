/*
 * Turns glyph outlines into grey coverage bitmaps, keeps them in one process-wide cache and blends
 * them into pixel rows. A request looks in the cache first; on a miss the glyph is loaded, styled,
 * rendered and copied under the font file's lock, then stored under the cache's lock. The two
 * locks are never held together, so they cannot deadlock against each other. Blending is a
 * separate step that works on a finished bitmap and takes no lock.
 */
#include "Text.GlyphBitmaps.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include FT_OUTLINE_H

namespace {

// Holds everything that changes the rendered bitmap; an option added to the rendering must also
// get a bit in Options here, or two different bitmaps would share one entry.
struct TKey {
  const TTextFontFile* File;
  int32_t PixelSize;
  uint32_t Glyph;
  uint8_t Options;
  bool operator==(const TKey&) const noexcept = default;
};

struct TKeyHash {
  size_t operator()(const TKey& K) const noexcept {
    size_t H = std::hash<const void*>()(K.File);
    H = H * 1000003u ^ size_t(K.PixelSize);
    H = H * 1000003u ^ size_t(K.Glyph);
    return H * 1000003u ^ K.Options;
  }
};

constexpr size_t MaxCachedGlyphs = 50000;

struct TCache {
  std::mutex Lock;
  // Keyed by the file's address: the face registry keeps every file open to the end.
  std::unordered_map<TKey, TTextGlyphCoverageRef, TKeyHash> Map;
};

TCache& Cache() {
  static TCache C;
  return C;
}

// Each failure returns the empty bitmap rather than null, and the caller caches it, so a glyph
// that fails is not tried again until the cache is cleared.
TTextGlyphCoverageRef Render(const TTextFontFile& File, int32_t PixelSize, uint32_t GlyphIndex,
                             const TTextOutlineOptions& Options) {
  auto Result = std::make_shared<TTextGlyphCoverage>();
  // Held until the rows are copied, because the glyph slot belongs to the face and the next load
  // overwrites it.
  std::lock_guard<std::mutex> G(File.Lock());
  if (!File.ActivatePixelSize(PixelSize)) return Result;
  FT_Face Face = File.Face();
  const FT_Int32 Flags = FT_LOAD_NO_BITMAP | (Options.Hinted ? FT_LOAD_TARGET_NORMAL : FT_LOAD_NO_HINTING);
  if (FT_Load_Glyph(Face, GlyphIndex, Flags) != 0 || Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return Result;
  // Must come before FT_Render_Glyph, which replaces the slot's outline with a bitmap.
  ApplySyntheticStylesLocked(Face, Options);
  if (FT_Render_Glyph(Face->glyph, FT_RENDER_MODE_NORMAL) != 0) return Result;
  const FT_Bitmap& B = Face->glyph->bitmap;
  if (B.pixel_mode != FT_PIXEL_MODE_GRAY || B.width == 0 || B.rows == 0) return Result;
  Result->Left = Face->glyph->bitmap_left;
  // FreeType measures bitmap_top upward from the baseline: 12 becomes Top -12, so with the pen at
  // y 100 the first row lands on 88.
  Result->Top = -Face->glyph->bitmap_top;
  Result->Width = int32_t(B.width);
  Result->Height = int32_t(B.rows);
  Result->Bits.resize(size_t(B.width) * B.rows);
  // FreeType's pitch is negative for a bitmap stored bottom-up.
  const uint8_t* Row = B.pitch >= 0 ? B.buffer : B.buffer - int64_t(B.pitch) * (B.rows - 1);
  // Copies Width bytes a row and steps by the pitch, which drops any row padding.
  for (unsigned y = 0; y < B.rows; ++y, Row += B.pitch) std::memcpy(&Result->Bits[size_t(y) * B.width], Row, B.width);
  return Result;
}

}  // namespace

TTextGlyphCoverageRef GlyphCoverage(const TTextFontFileRef& File, int32_t PixelSize, uint32_t GlyphIndex,
                                    const TTextOutlineOptions& Options) {
  if (!File) return nullptr;
  const TKey Key{
      File.get(), PixelSize, GlyphIndex,
      uint8_t((Options.Hinted ? 1 : 0) | (Options.SyntheticBold ? 2 : 0) | (Options.SyntheticOblique ? 4 : 0))};
  TCache& C = Cache();
  {
    std::lock_guard<std::mutex> G(C.Lock);
    auto It = C.Map.find(Key);
    if (It != C.Map.end()) return It->second;
  }
  // Rendered outside the cache's lock: only the face's own lock is held meanwhile.
  TTextGlyphCoverageRef Made = Render(*File, PixelSize, GlyphIndex, Options);
  std::lock_guard<std::mutex> G(C.Lock);
  // Clearing before the insert keeps the map at 50,000 entries or fewer.
  if (C.Map.size() >= MaxCachedGlyphs) C.Map.clear();
  // If another thread stored the same glyph meanwhile, emplace keeps that entry, and this call
  // returns it and drops its own.
  return C.Map.emplace(Key, Made).first->second;
}

void BlendGlyphCoverage(uint8_t* Row0, int32_t Pitch, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                        const TTextGlyphCoverage& Coverage, int32_t PenX, int32_t PenY, uint32_t RGB,
                        const TRect& Clip) noexcept {
  if (Row0 == nullptr || (BytesPerPixel != 3 && BytesPerPixel != 4)) return;
  const int32_t X0 = PenX + Coverage.Left, Y0 = PenY + Coverage.Top;
  // Intersects the glyph box, Clip and the view. An empty intersection, or an empty bitmap, leaves
  // a loop with no passes, so Bits is not indexed out of range.
  const int32_t L = std::max({X0, Clip.Left, 0}), T = std::max({Y0, Clip.Top, 0});
  const int32_t R = std::min({X0 + Coverage.Width, Clip.Right, Width});
  const int32_t B = std::min({Y0 + Coverage.Height, Clip.Bottom, Height});
  const int32_t C[3] = {int32_t((RGB >> 16) & 0xFF), int32_t((RGB >> 8) & 0xFF), int32_t(RGB & 0xFF)};  // B, G, R
  // 4-byte pixels four at a time, in 16-bit lanes with the same integer steps as below
  // (every intermediate stays under 65536); alpha 255 where coverage falls.
  const __m128i Colour = _mm_setr_epi16(int16_t(C[0]), int16_t(C[1]), int16_t(C[2]), 255, int16_t(C[0]), int16_t(C[1]),
                                        int16_t(C[2]), 255);
  const __m128i Max = _mm_set1_epi16(255), Round = _mm_set1_epi16(127), One = _mm_set1_epi16(1);
  const __m128i Zero = _mm_setzero_si128(), AlphaBytes = _mm_set1_epi32(int32_t(0xFF000000u));
  // The largest sum is 255 * 255 + 127 = 65152; adding 1 and 65152 >> 8 = 254 gives 65407, which
  // still fits an unsigned 16-bit lane and shifts down to 255.
  auto Blend2 = [&](__m128i D, __m128i K) {  // two pixels, their bytes and coverage in 16-bit lanes
    const __m128i X =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(D, _mm_sub_epi16(Max, K)), _mm_mullo_epi16(Colour, K)), Round);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(X, One), _mm_srli_epi16(X, 8)), 8);
  };
  for (int32_t Y = T; Y < B; ++Y) {
    const uint8_t* S = &Coverage.Bits[size_t(Y - Y0) * size_t(Coverage.Width)];
    uint8_t* D = Row0 + int64_t(Y) * Pitch + int64_t(L) * BytesPerPixel;
    int32_t X = L;
    if (BytesPerPixel == 4) {
      for (; X + 4 <= R; X += 4, D += 16) {
        uint32_t K4;
        std::memcpy(&K4, S + (X - X0), 4);
        // The loop header still advances X and D here, so skipping four uncovered pixels keeps
        // them in step.
        if (K4 == 0) continue;
        __m128i K = _mm_cvtsi32_si128(int32_t(K4));
        K = _mm_unpacklo_epi8(K, K);
        K = _mm_unpacklo_epi16(K, K);  // each coverage byte four times, one per channel
        const __m128i Px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(D));
        const __m128i Lo = Blend2(_mm_unpacklo_epi8(Px, Zero), _mm_unpacklo_epi8(K, Zero));
        const __m128i Hi = Blend2(_mm_unpackhi_epi8(Px, Zero), _mm_unpackhi_epi8(K, Zero));
        // Blending alone would leave alpha partial (0 under coverage 128 gives 128), so the
        // covered pixels get 255 by OR. Uncovered ones in the group blend back to their old bytes,
        // alpha included.
        const __m128i Covered = _mm_andnot_si128(_mm_cmpeq_epi8(K, Zero), AlphaBytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(D), _mm_or_si128(_mm_packus_epi16(Lo, Hi), Covered));
      }
    }
    // Takes the last one to three 4-byte pixels of a row, and every pixel of a 3-byte view.
    for (; X < R; ++X, D += BytesPerPixel) {
      const int32_t K = S[X - X0];
      if (K == 0) continue;
      // Rounded d * (1 - k) + c * k; x / 255 as (x + 1 + (x >> 8)) >> 8, exact below 65535.
      for (int c = 0; c < 3; ++c) {
        // For example 200 under colour 0 at coverage 128: 200 * 127 + 127 = 25527, then (25527 + 1
        // + 99) >> 8 = 100.
        const int32_t V = D[c] * (255 - K) + C[c] * K + 127;
        D[c] = uint8_t((V + 1 + (V >> 8)) >> 8);
      }
      if (BytesPerPixel == 4) D[3] = 255;
    }
  }
}

size_t GlyphCoverageCacheCount() {
  std::lock_guard<std::mutex> G(Cache().Lock);
  return Cache().Map.size();
}
