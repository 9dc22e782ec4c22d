#include "Text.GlyphBitmaps.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include FT_OUTLINE_H

namespace {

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

TTextGlyphCoverageRef Render(const TTextFontFile& File, int32_t PixelSize, uint32_t GlyphIndex,
                             const TTextOutlineOptions& Options) {
  auto Result = std::make_shared<TTextGlyphCoverage>();
  std::lock_guard<std::mutex> G(File.Lock());
  if (!File.ActivatePixelSize(PixelSize)) return Result;
  FT_Face Face = File.Face();
  const FT_Int32 Flags = FT_LOAD_NO_BITMAP | (Options.Hinted ? FT_LOAD_TARGET_NORMAL : FT_LOAD_NO_HINTING);
  if (FT_Load_Glyph(Face, GlyphIndex, Flags) != 0 || Face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return Result;
  ApplySyntheticStylesLocked(Face, Options);
  if (FT_Render_Glyph(Face->glyph, FT_RENDER_MODE_NORMAL) != 0) return Result;
  const FT_Bitmap& B = Face->glyph->bitmap;
  if (B.pixel_mode != FT_PIXEL_MODE_GRAY || B.width == 0 || B.rows == 0) return Result;
  Result->Left = Face->glyph->bitmap_left;
  Result->Top = -Face->glyph->bitmap_top;
  Result->Width = int32_t(B.width);
  Result->Height = int32_t(B.rows);
  Result->Bits.resize(size_t(B.width) * B.rows);
  // FreeType's pitch is negative for a bitmap stored bottom-up.
  const uint8_t* Row = B.pitch >= 0 ? B.buffer : B.buffer - int64_t(B.pitch) * (B.rows - 1);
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
  if (C.Map.size() >= MaxCachedGlyphs) C.Map.clear();
  return C.Map.emplace(Key, Made).first->second;
}

void BlendGlyphCoverage(uint8_t* Row0, int32_t Pitch, int32_t Width, int32_t Height, int32_t BytesPerPixel,
                        const TTextGlyphCoverage& Coverage, int32_t PenX, int32_t PenY, uint32_t RGB,
                        const TRect& Clip) noexcept {
  if (Row0 == nullptr || (BytesPerPixel != 3 && BytesPerPixel != 4)) return;
  const int32_t X0 = PenX + Coverage.Left, Y0 = PenY + Coverage.Top;
  const int32_t L = std::max({X0, Clip.Left, 0}), T = std::max({Y0, Clip.Top, 0});
  const int32_t R = std::min({X0 + Coverage.Width, Clip.Right, Width});
  const int32_t B = std::min({Y0 + Coverage.Height, Clip.Bottom, Height});
  const int32_t C[3] = {int32_t((RGB >> 16) & 0xFF), int32_t((RGB >> 8) & 0xFF), int32_t(RGB & 0xFF)};  // B, G, R
  for (int32_t Y = T; Y < B; ++Y) {
    const uint8_t* S = &Coverage.Bits[size_t(Y - Y0) * size_t(Coverage.Width)];
    uint8_t* D = Row0 + int64_t(Y) * Pitch + int64_t(L) * BytesPerPixel;
    for (int32_t X = L; X < R; ++X, D += BytesPerPixel) {
      const int32_t K = S[X - X0];
      if (K == 0) continue;
      // Rounded d * (1 - k) + c * k; x / 255 as (x + 1 + (x >> 8)) >> 8, exact below 65535.
      for (int c = 0; c < 3; ++c) {
        const int32_t X = D[c] * (255 - K) + C[c] * K + 127;
        D[c] = uint8_t((X + 1 + (X >> 8)) >> 8);
      }
      if (BytesPerPixel == 4) D[3] = 255;
    }
  }
}

size_t GlyphCoverageCacheCount() {
  std::lock_guard<std::mutex> G(Cache().Lock);
  return Cache().Map.size();
}
