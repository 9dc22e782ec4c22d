// TaeFormattedItemWin: the formatted item of the platform formatter (HarfBuzz shaping),
// with everything it knows in TaeFormatterItemData, which the formatter fills through
// Data(). Glyph outlines come from the glyph outline caches; the outline list, the glyph
// translations and the per-glyph pen positions are built on first use and kept, as is the
// base font hash. Also the measurement records the formatter caches per run and per font.
//
// The neighbour links are strong references: whoever drops a layout clears the links of
// its items (Data().NextVisibleItem = nullptr and so on), or the items keep each other.
#pragma once

#include <memory>
#include <vector>

#include "KV.AdvEditFormattedItemIntf.h"
#include "KV.DPIHelper.h"
#include "Text.ScriptTypes.h"

class IaeFormattedItemWin;

struct TaeOutlineTextmetric {
  uint32_t Hash = 0;
  TTextOutlineMetrics ItemMeasurements;
  float SpaceWidth = 0;
};

struct TaeFormatterItemData {
  String Text;
  int32_t ParagraphIndex = 0;
  TaeTextRunImmutableType ImmutableType = itNone;
  String ImmutableGUID;
  std::shared_ptr<TaeTextAttributes> Attributes;
  bool FirstInParagraph = false, LastInParagraph = false;
  int32_t OffsetInText = 0;
  bool EmptyParagraph = false;
  float Height = 0;
  float LineTop = 0;
  TRectF Padding;
  float Top = 0, Left = 0;
  float LinePixelHeight = 0;
  float LineBaseline = 0;
  int32_t LineIndex = 0;
  Ref<IaeFormattedItemWin> NextVisibleItem, PrevVisibleItem;
  Ref<IaeFormattedItemWin> NextRealItem, PrevRealItem;
  int32_t ItemOrder = 0;
  std::shared_ptr<TaeParagraphAttributes> ParagraphAttributes;
  std::shared_ptr<TaeParagraphAttributes> RenderParagraphAttributes;
  String TagGUID;
  bool VerticalCenter = false;
  bool Invisible = false;
  bool Overflow = false;
  bool NoRenderEndingWhitespace = false;
  bool CanBreak = false;
  bool StartsDrawLineStyle = false, EndsDrawLineStyle = false;
  std::shared_ptr<TaeTextAttributes> RenderAttributes;
  float Width = 0;
  float PixelDescent = 0;
  bool VisibleWithoutCaret = false;
  bool IsBullet = false;
  bool NonEditItem = false;
  int32_t GlyphCount = 0;
  std::vector<uint16_t> Glyphs;
  std::vector<uint16_t> Clust;  // per character: its glyph
  std::vector<SCRIPT_VISATTR> VisAttrs;
  std::vector<int32_t> AdvanceWidths;
  std::vector<GOFFSET> GlyphOffsets;
  std::vector<::ABC> GlyphABCs;
  ::ABC ABC;
  String OverrideFont;
  std::shared_ptr<const TaeOutlineTextmetric> OutlineTextMetricPtr;
  std::shared_ptr<const TaeOutlineTextmetric> OutlineTextMetricPtrNoSuperSub;
  SCRIPT_ANALYSIS ScriptAnalysis;
  std::vector<SCRIPT_LOGATTR> ScriptLogAttrs;
  float LineTopOffset = 0;
  float SuperSubAdjust = 0;
  bool FUseUnderscoreOverrides = false, FUseStrikethroughOverrides = false;
  float StrikethroughPositionOverride = 0, StrikethroughSizeOverride = 0;
  float UnderscorePositionOverride = 0, UnderscoreSizeOverride = 0;
  Ref<IkvDPIHelper> DPIHelper;
};

struct TaeItemMeasurements {
  String Text;
  // The text around the item that its shaping saw (empty when it sees none), part of the
  // cache key.
  String ContextBefore, ContextAfter;
  uint32_t AttributeFormatCacheHash = 0;
  int32_t ScaledFontSize = 0;
  float Width = 0, Height = 0;
  int32_t GlyphCount = 0;
  std::vector<uint16_t> Glyphs, Clust;
  std::vector<::ABC> GlyphABCs;
  std::vector<SCRIPT_VISATTR> VisAttrs;
  std::vector<int32_t> AdvanceWidths;
  std::vector<GOFFSET> GlyphOffsets;
  ::ABC ABC;
  String OverrideFont;
  std::shared_ptr<const TaeOutlineTextmetric> OutlineTextMetricPtr;
  SCRIPT_ANALYSIS Analysis;        // as shaped: the undefined script when fallback ran out
  uint16_t AskedAnalysisBits = 0;  // the analysis the item asked for, part of the cache key

  void SetGlyphBufferSize(int32_t Size) {
    Glyphs.resize(size_t(Size));
    VisAttrs.resize(size_t(Size));
  }
  void GrowGlyphBufferSize(int32_t Count) { SetGlyphBufferSize(int32_t(Glyphs.size()) + Count); }
};

class IaeFormattedItemWin : public virtual IaeFormattedItem {
 public:
  virtual String UseFont() = 0;
  virtual bool DrawLinePropertiesEqualTo(const Ref<IaeFormattedItemWin>& Value) = 0;
  virtual float PaddedWidth() = 0;
  virtual float PaddedHeight() = 0;
  virtual float PaddedHeightWithSuperAdjust() = 0;
  virtual uint32_t RenderHash() = 0;
  virtual uint32_t RenderStrokeHash() = 0;
  virtual uint32_t RenderShadowHash() = 0;
  virtual TaeFormatterItemData& Data() = 0;
};

class TaeFormattedItemWin : public TInterfacedObject,
                            public IaeFormattedItemVectorAGG,
                            public IaeFormattedItemVectorFMX,
                            public IaeFormattedItemWin {
 public:
  TaeFormattedItemWin() = default;

  // IaeFormattedItem
  String GetText() override { return FData.Text; }
  TaeTextAttributes* GetAttributes() override { return FData.Attributes.get(); }
  TaeTextRunImmutableType GetImmutableType() override { return FData.ImmutableType; }
  String GetImmutableGUID() override { return FData.ImmutableGUID; }
  int32_t GetLineIndex() override { return FData.LineIndex; }
  TRectF GetLayoutBounds() override;
  TRectF GetLayoutBoundsPadded() override;
  TPointF GetLayoutOrigin() override;
  const std::vector<uint16_t>& GetGlyphIndexes() override { return FData.Glyphs; }
  float GetTop() override { return FData.Top; }
  float GetLeft() override { return FData.Left; }
  TRectF GetPadding() override { return FData.Padding; }
  int32_t GetParagraphIndex() override { return FData.ParagraphIndex; }
  TaeParagraphAttributes* GetParagraphAttributes() override { return FData.ParagraphAttributes.get(); }
  bool GetEmptyParagraph() override { return FData.EmptyParagraph; }
  bool GetFirstInParagraph() override { return FData.FirstInParagraph; }
  bool GetLastInParagraph() override { return FData.LastInParagraph; }
  float GetHeight() override { return FData.Height; }
  float GetLinePixelHeight() override { return FData.LinePixelHeight; }
  float GetLineTop() override { return FData.LineTop; }
  float GetLineBaseline() override { return FData.LineBaseline; }
  int32_t GetItemOrder() override { return FData.ItemOrder; }
  int32_t GetOffsetInText() override { return FData.OffsetInText; }
  bool GetIsLineBreak() override;
  bool GetVisibleWithoutCaret() override { return FData.VisibleWithoutCaret; }
  bool GetNonEditItem() override { return FData.NonEditItem; }
  TaeTextAttributes* GetRenderAttributes() override { return FData.RenderAttributes.get(); }
  bool GetInvisible() override { return FData.Invisible; }
  bool GetOverflow() override { return FData.Overflow; }
  float GetWidth() override { return FData.Width; }
  bool GetNoRenderEndingWhitespace() override { return FData.NoRenderEndingWhitespace; }
  bool GetStartsDrawLineStyle() override { return FData.StartsDrawLineStyle; }
  bool GetEndsDrawLineStyle() override { return FData.EndsDrawLineStyle; }
  TPointF GetBottomLeftMenuPos() override;
  Ref<IaeFormattedItem> GetNextVisibleItem() override { return Ref<IaeFormattedItem>(FData.NextVisibleItem.get()); }
  Ref<IaeFormattedItem> GetPrevVisibleItem() override { return Ref<IaeFormattedItem>(FData.PrevVisibleItem.get()); }
  Ref<IaeFormattedItem> GetNextRealItem() override { return Ref<IaeFormattedItem>(FData.NextRealItem.get()); }
  Ref<IaeFormattedItem> GetPrevRealItem() override { return Ref<IaeFormattedItem>(FData.PrevRealItem.get()); }
  const std::vector<TaeGlyphXAdvance>& GetGlyphXAdvances() override;
  void GetCaretDims(float& Offset, float& Height) override;
  float UnderscorePosition() override;
  float StrikethroughPosition() override;
  float UnderscoreSize() override;
  float StrikethroughSize() override;
  void GetTextDataPosition1(int32_t& FirstOffsetInText, int32_t& LastOffsetInText) override;
  bool IsPartOfTextRange1(int32_t Left, int32_t Right) override;
  int32_t CalcRenderBaseFontHash() override;

  // IaeFormattedItemVectorAGG
  void CopyRunGlyphPathsAgg(TAggPathStorageList& Dest, bool TranslateToRunOrigin) override;
  void GetGlyphPathsAgg(const TAggPathStorageList*& GlyphPaths, std::vector<TPointF>& GlyphTranslations) override;
  // IaeFormattedItemVectorFMX
  void CopyRunGlyphPathsFMX(TPathDataList& Dest, bool TranslateToRunOrigin) override;

  // IaeFormattedItemWin
  String UseFont() override;
  bool DrawLinePropertiesEqualTo(const Ref<IaeFormattedItemWin>& Value) override;
  float PaddedWidth() override;
  float PaddedHeight() override;
  float PaddedHeightWithSuperAdjust() override;
  uint32_t RenderHash() override;
  uint32_t RenderStrokeHash() override;
  uint32_t RenderShadowHash() override;
  TaeFormatterItemData& Data() override { return FData; }

  // Whether the caller's reference is the only one (then nobody else can see the item).
  bool SoleReference() const noexcept { return ReferencedOnlyBy(1); }
  // Whether exactly Count references are held: the formatter's own, counted by it.
  bool ReferencedOnlyBy(int32_t Count) const noexcept { return FRefCount.load(std::memory_order_acquire) == Count; }
  // Empties the item as NewFormattedItemWin makes one, keeping the buffers of its texts and
  // glyph arrays, so a formatter can fill it again without allocating. Only for an item
  // nobody else holds (SoleReference) whose neighbour links are already cut.
  void Recycle();
  // Drops only what the item worked out from its data (glyph outlines, translations, pen
  // positions, the base font hash) and leaves Data() as it is, for a formatter that sets
  // every field of Data() again before anyone sees the item: a pointer it sets again to the
  // same target costs no count up and down. The same conditions as Recycle.
  void RecycleForRefill();

 protected:
  ~TaeFormattedItemWin() override = default;

 private:
  void BuildGlyphPaths();
  bool Hinting();

  TaeFormatterItemData FData;
  int32_t FRenderBaseFontHash = 0;  // 0: not computed yet
  std::unique_ptr<TAggPathStorageList> FGlyphPathsAgg;
  std::vector<TPointF> FGlyphTranslations;
  std::vector<TaeGlyphXAdvance> FGlyphXAdvances;
};

// A new item with every field zero or empty, for the formatter to fill through Data().
Ref<IaeFormattedItemWin> NewFormattedItemWin();
