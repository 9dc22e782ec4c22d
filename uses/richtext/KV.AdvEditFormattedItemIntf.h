// The contract of a formatted item: one shaped run of a laid-out paragraph (text of one
// script and one set of attributes on one line) with its text range, attributes, geometry,
// neighbours and shaping output, and the derived geometry renderers and hit testing read.
// IaeFormattedItemWin extends it for the platform formatter; the two vector interfaces hand
// out glyph outlines. Operations are listed in slot order.
#pragma once

#include <agg_path_storage.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "FMX.Graphics.h"
#include "KV.AdvEditAttributes.h"
#include "KV.AdvEditFormatTypes.h"
#include "System.Types.h"
#include "System.h"

inline constexpr TGUID IID_IaeFormattedItem{0xD7574A9E,
                                            0xEC27,
                                            0x4FE4,
                                            {0xB7, 0xF8, 0x24, 0x37, 0xCE, 0xF4, 0x4F, 0x26}};
inline constexpr TGUID IID_IaeFormattedItemVectorAGG{0x3BAD76C9,
                                                     0xA69B,
                                                     0x4D37,
                                                     {0xBC, 0x7D, 0x8D, 0x43, 0xB8, 0x7D, 0x73, 0x78}};
inline constexpr TGUID IID_IaeFormattedItemVectorFMX{0x7F417AE8,
                                                     0x4ECF,
                                                     0x4F55,
                                                     {0xB3, 0x97, 0x62, 0xCD, 0xD7, 0xA2, 0xAA, 0x5A}};
inline constexpr TGUID IID_IaeFormattedItemWin{0x748E8346,
                                               0x73D1,
                                               0x479A,
                                               {0x9A, 0xDC, 0xF8, 0xF5, 0xF8, 0x28, 0x1D, 0x01}};

using TAggPathStorageList = std::vector<std::unique_ptr<agg::path_storage>>;
using TPathDataList = std::vector<std::unique_ptr<TPathData>>;

class IaeFormattedItem : public virtual IInterface {
 public:
  virtual String GetText() = 0;
  virtual TaeTextAttributes* GetAttributes() = 0;
  virtual TaeTextRunImmutableType GetImmutableType() = 0;
  virtual String GetImmutableGUID() = 0;
  virtual int32_t GetLineIndex() = 0;
  virtual TRectF GetLayoutBounds() = 0;
  virtual TRectF GetLayoutBoundsPadded() = 0;
  virtual TPointF GetLayoutOrigin() = 0;
  virtual const std::vector<uint16_t>& GetGlyphIndexes() = 0;
  virtual float GetTop() = 0;
  virtual float GetLeft() = 0;
  virtual TRectF GetPadding() = 0;
  virtual int32_t GetParagraphIndex() = 0;
  virtual TaeParagraphAttributes* GetParagraphAttributes() = 0;
  virtual bool GetEmptyParagraph() = 0;
  virtual bool GetFirstInParagraph() = 0;
  virtual bool GetLastInParagraph() = 0;
  virtual float GetHeight() = 0;
  virtual float GetLinePixelHeight() = 0;
  virtual float GetLineTop() = 0;
  virtual float GetLineBaseline() = 0;
  virtual int32_t GetItemOrder() = 0;
  virtual int32_t GetOffsetInText() = 0;
  virtual bool GetIsLineBreak() = 0;
  virtual bool GetVisibleWithoutCaret() = 0;
  virtual bool GetNonEditItem() = 0;
  virtual TaeTextAttributes* GetRenderAttributes() = 0;
  virtual bool GetInvisible() = 0;
  virtual bool GetOverflow() = 0;
  virtual float GetWidth() = 0;
  virtual bool GetNoRenderEndingWhitespace() = 0;
  virtual bool GetStartsDrawLineStyle() = 0;
  virtual bool GetEndsDrawLineStyle() = 0;
  virtual TPointF GetBottomLeftMenuPos() = 0;
  virtual Ref<IaeFormattedItem> GetNextVisibleItem() = 0;
  virtual Ref<IaeFormattedItem> GetPrevVisibleItem() = 0;
  virtual Ref<IaeFormattedItem> GetNextRealItem() = 0;
  virtual Ref<IaeFormattedItem> GetPrevRealItem() = 0;
  // Built on the first call (not locked: the first call must not run on two threads).
  virtual const std::vector<TaeGlyphXAdvance>& GetGlyphXAdvances() = 0;
  virtual void GetCaretDims(float& Offset, float& Height) = 0;
  virtual float UnderscorePosition() = 0;
  virtual float StrikethroughPosition() = 0;
  virtual float UnderscoreSize() = 0;
  virtual float StrikethroughSize() = 0;
  virtual void GetTextDataPosition1(int32_t& FirstOffsetInText, int32_t& LastOffsetInText) = 0;
  virtual bool IsPartOfTextRange1(int32_t Left, int32_t Right) = 0;
  virtual int32_t CalcRenderBaseFontHash() = 0;
};

class IaeFormattedItemVectorAGG : public virtual IaeFormattedItem {
 public:
  // Appends one new outline per glyph, each moved to its place in the run (and by the
  // baseline origin when TranslateToRunOrigin); Dest owns them.
  virtual void CopyRunGlyphPathsAgg(TAggPathStorageList& Dest, bool TranslateToRunOrigin) = 0;
  // The item's own outlines (still owned by the item) and the translation of each.
  virtual void GetGlyphPathsAgg(const TAggPathStorageList*& GlyphPaths, std::vector<TPointF>& GlyphTranslations) = 0;
};

class IaeFormattedItemVectorFMX : public virtual IInterface {
 public:
  virtual void CopyRunGlyphPathsFMX(TPathDataList& Dest, bool TranslateToRunOrigin) = 0;
};
