// The keys of the render mask caches: everything that decides a mask's pixels (the font
// hash, the scale, the quarter-pixel offset, the glyph or the run's glyph indexes, stroke
// and shadow values, line flags and line pixels), with equality and lookup3 hash codes fed
// field by field as stored, and hash/equality adapters for the stores.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KV.AdvEditAttributes.h"
#include "KV.AdvEditFormattedItemIntf.h"
#include "KV.DPIHelper.h"
#include "System.Types.h"

enum TItemLineFlag : uint8_t { lfStrikethrough, lfUnderline, lfStartsLineAttributes, lfEndsLineAttributes };
using TItemLineFlags = TByteSet<TItemLineFlag>;

// A key's hash code: its fields fed into a state that starts at 0.
template <class TKey>
uint32_t MaskKeyHashCode(const TKey& Key) noexcept {
  uint32_t Hash = 0;
  Key.UpdateHashCode(Hash);
  return Hash;
}

struct TBaseDetails {
  int32_t BaseFontHash = 0;
  double Scale = 0;
  TPointF Subpixel;

  static TBaseDetails Create(double Scale, const TPointF& SubPixel, IaeFormattedItemVectorAGG& FormattedItem);
  // The sub-pixel points equal as points, Scale exactly (a NaN never), the font hash.
  bool operator==(const TBaseDetails& O) const noexcept {
    return Subpixel == O.Subpixel && Scale == O.Scale && BaseFontHash == O.BaseFontHash;
  }
  void UpdateHashCode(uint32_t& Hash) const noexcept;
};

struct TStrokeDetails {
  double Width = 0;
  TaeStrokeJoin Join = sjRound;
  TaeStrokePosition Pos = spOutside;

  // All 0 when the attributes are not stroked.
  static TStrokeDetails Create(const TaeTextAttributes& ItemRenderAttributes, IkvDPIHelper& DPIHelper);
  bool operator==(const TStrokeDetails& O) const noexcept { return Width == O.Width && Join == O.Join && Pos == O.Pos; }
  void UpdateHashCode(uint32_t& Hash) const noexcept;
};

struct TShadowDetails {
  int32_t ScaledBlurRadius = 0;
  uint8_t TextFillAlpha = 0;
  uint8_t StrokeAlpha = 0;

  static TShadowDetails Create(const TaeTextAttributes& ItemRenderAttributes, IkvDPIHelper& DPIHelper, double Scale);
  bool operator==(const TShadowDetails&) const noexcept = default;
  void UpdateHashCode(uint32_t& Hash) const noexcept;
};

struct THeader_Mask_Fill_Glyph {
  TBaseDetails BaseDetails;
  uint32_t GlyphIndex = 0;

  static THeader_Mask_Fill_Glyph Create(double Scale, uint32_t GlyphIndex, const TPointF& SubPixel,
                                        IaeFormattedItemVectorAGG& FormattedItem);
  bool operator==(const THeader_Mask_Fill_Glyph& O) const noexcept {
    return GlyphIndex == O.GlyphIndex && BaseDetails == O.BaseDetails;
  }
  void UpdateHashCode(uint32_t& Hash) const noexcept;
  uint32_t GetHashCode() const noexcept { return MaskKeyHashCode(*this); }
};

struct THeader_Mask_Stroke_Glyph {
  THeader_Mask_Fill_Glyph BaseGlyphHeader;
  TStrokeDetails StrokeDetails;

  static THeader_Mask_Stroke_Glyph Create(double Scale, uint32_t GlyphIndex, const TPointF& SubPixel,
                                          IaeFormattedItemVectorAGG& FormattedItem, IkvDPIHelper& DPIHelper);
  bool operator==(const THeader_Mask_Stroke_Glyph& O) const noexcept {
    return BaseGlyphHeader == O.BaseGlyphHeader && StrokeDetails == O.StrokeDetails;
  }
  void UpdateHashCode(uint32_t& Hash) const noexcept;
  uint32_t GetHashCode() const noexcept { return MaskKeyHashCode(*this); }
};

struct THeader_Mask_Fill_Run {
  TBaseDetails BaseDetails;
  TItemLineFlags LineFlags;
  TRect LinePixels;
  // Shared between the keys of one run (and never changed once made).
  std::shared_ptr<const std::vector<uint16_t>> GlyphIndexes;

  // LinePixels is kept only when the item is underlined or struck through.
  static THeader_Mask_Fill_Run Create(double Scale, const TPointF& Subpixel, const TRect& LinePixels,
                                      IaeFormattedItemVectorAGG& FormattedItem);
  size_t GlyphCount() const noexcept { return GlyphIndexes ? GlyphIndexes->size() : 0; }
  bool operator==(const THeader_Mask_Fill_Run& O) const noexcept;
  void UpdateHashCode(uint32_t& Hash) const noexcept;
  uint32_t GetHashCode() const noexcept { return MaskKeyHashCode(*this); }
};

struct THeader_Mask_Stroke_Run {
  THeader_Mask_Fill_Run BaseRunHeader;
  TStrokeDetails StrokeDetails;
  // Stroked, outside, and the text not opaque: the fill is cut out of the stroke.
  bool TextIsTransparentWithOuterStroke = false;

  static THeader_Mask_Stroke_Run Create(double Scale, const TPointF& Subpixel, const TRect& LinePixels,
                                        IaeFormattedItemVectorAGG& FormattedItem, IkvDPIHelper& DPIHelper);
  bool operator==(const THeader_Mask_Stroke_Run& O) const noexcept {
    return BaseRunHeader == O.BaseRunHeader && StrokeDetails == O.StrokeDetails &&
           TextIsTransparentWithOuterStroke == O.TextIsTransparentWithOuterStroke;
  }
  void UpdateHashCode(uint32_t& Hash) const noexcept;
  uint32_t GetHashCode() const noexcept { return MaskKeyHashCode(*this); }
};

struct THeader_Mask_Shadow_Run {
  THeader_Mask_Stroke_Run BaseRunHeader;
  TShadowDetails ShadowDetails;

  static THeader_Mask_Shadow_Run Create(double Scale, const TPointF& Subpixel, const TRect& LinePixels,
                                        IaeFormattedItemVectorAGG& FormattedItem, IkvDPIHelper& DPIHelper);
  bool operator==(const THeader_Mask_Shadow_Run& O) const noexcept {
    return BaseRunHeader == O.BaseRunHeader && ShadowDetails == O.ShadowDetails;
  }
  void UpdateHashCode(uint32_t& Hash) const noexcept;
  uint32_t GetHashCode() const noexcept { return MaskKeyHashCode(*this); }
};

// The stores' comparers: a hash and an equality of one key record each.
template <class TKey>
struct TaeMaskKeyComparer {
  size_t operator()(const TKey& K) const noexcept { return K.GetHashCode(); }
  bool operator()(const TKey& L, const TKey& R) const noexcept { return L == R; }
};
using TEqualityComparer_Mask_Fill_Glyph = TaeMaskKeyComparer<THeader_Mask_Fill_Glyph>;
using TEqualityComparer_Mask_Stroke_Glyph = TaeMaskKeyComparer<THeader_Mask_Stroke_Glyph>;
using TEqualityComparer_Mask_Fill_Run = TaeMaskKeyComparer<THeader_Mask_Fill_Run>;
using TEqualityComparer_Mask_Stroke_Run = TaeMaskKeyComparer<THeader_Mask_Stroke_Run>;
using TEqualityComparer_Mask_Shadow_Run = TaeMaskKeyComparer<THeader_Mask_Shadow_Run>;
