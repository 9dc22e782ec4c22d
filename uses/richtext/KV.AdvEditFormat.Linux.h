// TaeTextFormatterWin: the rich-text layout engine, on the script layer of platform/text
// (ICU itemizing and breaks, HarfBuzz shaping, FreeType metrics, fontconfig faces).
//
// A format cuts every visible paragraph into items (at most 200 characters, cut at script,
// run, tag and break boundaries), shapes and places each with font fallback, keeping the
// measurements in a cache per (format hash, text, analysis word, scaled size), then breaks
// the items into lines inside the width or the wrap polygon's cells (the base's wrap rows),
// spaces paragraphs, balances centred lines, orders each line visually, computes baselines,
// aligns lines, places bullets, links the items and marks the underline runs.
//
// Shaping falls back through the font fallback table (the block's font, then the fonts
// linked to the run's own), then shapes in the run's own font with the undefined script,
// which always answers with glyphs (.notdef for what no font has); a run whose shaping
// still fails is shaped as spaces, and at worst placed with no glyphs (width 1).
//
// Failures of itemizing, break analysis, placing, glyph widths and font heights raise
// Exception "Call to <ScriptItemize|ScriptBreak|GetScriptPlace|ScriptGetGlyphABCWidth|
// ScriptCacheGetHeight> failed with result 0x<8 hex digits>"; the layout is then not
// marked formatted.
//
// Script caches (one HarfBuzz font per font, style and pixel size) and outline metrics live
// as long as the formatter and are freed with it; the measurement cache until
// ClearMeasurementCache. The items of a dropped layout that nobody else holds, and the
// measurements ClearMeasurementCache drops, are kept emptied and filled again by the next
// format, so a format allocates little once its formatter has run. One thread at a time;
// formatters on different threads share only the process's faces and the fallback table,
// which lock themselves; an item handed to another thread stays as it is while held.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "KV.AdvEditFormatBase.h"

class TTextScriptCache;

struct TaeFormattedLineInfo {
  int32_t FirstItem = 0, LastItem = -1;  // indexes into the text items, inclusive
  int32_t ParagraphIndex = 0;
  TaeParagraphAttributes* ParagraphAttributes = nullptr;  // not owned
  TaeParagraphAttributes* RenderParagraphAttributes = nullptr;
  float BaselineOffset = 0;
  TRectF Bounds;
  float HorizontalPixelsUsed = 0;
  bool SoftLineBreak = false;  // the line starts after a U+2028
  int32_t LogicalRow = 0, LogicalColumn = 0, LogicalCellIndex = 0;
  bool Overflow = false;
};

using TaeTextFormatterGetImmutableDims =
    std::function<void(TObject* Sender, TaeTextRunImmutableType ImmutableType, const String& TagCaption, float& Width,
                       float& Height, bool& VerticalCenter)>;

class TaeTextFormatterWin : public TaeTextFormatterBase {
 public:
  explicit TaeTextFormatterWin(const Ref<IkvDPIHelper>& DPIHelper = nullptr);
  ~TaeTextFormatterWin() override;

  float GetMaxBulletWidth(int32_t ListLevel) override;
  float GetFormatHeight() override { return FFormatHeight; }
  bool GetOverflowed() override { return FOverflowed; }
  int32_t GetOverflowedAmount() override { return FOverflowedAmount; }
  TaeFormattedItemList GetAllFormattedItems() override;
  bool GetItemsSurviveReformatWidth() override { return true; }
  void RelayoutWidth(float Width) override;
  void RelayoutPolygonWrap(const Ref<IkvPolygonWrap>& PolygonWrap) override;
  const TaeFormattedItemWinList& GetFormattedEditItems() override { return FMeasuredItems; }
  void CalcCaretDims(const TaeTextAttributes& SourceAttributesText, const TaeRawParagraph* UsingParagraph,
                     float& Offset, float& Height) override;
  int32_t LayoutLines(float OffsetY) override;
  TRectF GetLinesBounds() override;
  float GetMaxLineWidth() override { return FMaxLineWidth; }
  void GetLineTextRange(int32_t LineIndex, int32_t& FirstCharPos, int32_t& LastCharPos) override;
  void AssignSettings(const TaeTextFormatterBase& Src) override { TaeTextFormatterBase::AssignSettings(Src); }
  TPointF GetXYFromSelectionPoint(const TaeSelectionPoint& SelectionPoint) override;
  TaeSelectionPoint GetSelectionPointFromXY(float X, float Y, bool WithParagraphSpace) override;
  void SelectionPointExpandToWord(const TaeSelectionPoint& SelectionPoint, TaeSelectionPoint& Left,
                                  TaeSelectionPoint& Right) override;
  TaeSelectionPoint SelectionPointAdvance(const TaeSelectionInfo& SelectionInfo, bool ToWordBreak, bool VisibleOnly,
                                          bool Selecting) override;
  TaeSelectionPoint SelectionPointRetire(const TaeSelectionInfo& SelectionInfo, bool ToWordBreak,
                                         bool Selecting) override;
  TaeSelectionPoint SelectionPointUp(const TaeSelectionInfo& SelectionInfo, bool Selecting, float OverrideX) override;
  TaeSelectionPoint SelectionPointDown(const TaeSelectionInfo& SelectionInfo, bool Selecting, float OverrideX) override;
  TPointF GetXYFromItem(const Ref<IaeFormattedItem>& Item, int32_t AfterCharPos) override;
  Ref<IaeFormattedItem> GetItemPtrAtXY(float X, float Y) override;
  void UpdateSettingsFNVHash(uint32_t& Value) const override { TaeTextFormatterBase::UpdateSettingsFNVHash(Value); }
  using TaeTextFormatterBase::Format;
  void Format(const TaeTextData& TextData, float Width) override;
  void Format(const TaeTextData& TextData, const Ref<IkvPolygonWrap>& PolygonWrap) override;
  void ReformatText(const TaeTextData& TextData) override;
  TaeFormattedItemList CreateParaFormattedItems(int32_t ParaIndex) override;
  void ClearMeasurementCache() override;
  void GetDefaultSystemFont(String& Family, float& Size) override;

  // The line under a point: the last line whose top is at or above Y (0 above all).
  int32_t LineAtXY(float X, float Y);

  bool CacheMeasurements() const { return FCacheMeasurements; }
  void SetCacheMeasurements(bool Value);
  // Entries of the measurement cache (for owners that watch its growth).
  size_t MeasurementCacheCount() const { return FMeasurementsCache.size(); }
  size_t ScriptCacheCount() const { return FScriptCaches.size(); }
  TaeTextFormatterGetImmutableDims OnGetImmutableDims;

  float MaxLineHeight() const { return FMaxLineHeight; }
  float MaxLineWidth() const { return FMaxLineWidth; }
  float LastFormatActualWidth() const { return FMaxLineWidth; }
  bool VisibleLines() const { return FVisibleLines; }
  const std::vector<TaeFormattedLineInfo>& Lines() const { return FLogicalLines; }
  const TaeFormattedItemWinList& FormattedEditItems() const { return FMeasuredItems; }
  const TaeFormattedItemWinList& FormattedBulletItems() const { return FMeasuredBulletItems; }
  // The visible items of each line, in visual order.
  const std::vector<TaeFormattedItemWinList>& FormattedLogicalLines() const { return FFormattedLogicalLines; }
  int32_t TotalItemCount() const { return int32_t(FMeasuredBulletItems.size() + FMeasuredItems.size()); }
  // The text items whose ImmutableType is not itNone.
  TaeFormattedItemList ImmutableItems();
  void EnumerateFormattedItemsClipped(const TRectF& ClipRect,
                                      const std::function<void(const Ref<IaeFormattedItem>&)>& Callback);
  int32_t GetVisibleLineItemCount(int32_t LineIndex) const;
  Ref<IaeFormattedItem> GetLastVisibleItem() const;
  // The script cache for the attributes' font (or OverrideFont) at their scaled size.
  TTextScriptCache* GetScriptCache(const TaeTextAttributes& Attributes, uint16_t EScript, const String& OverrideFont);
  bool ShouldExcludeParagraphFromSpellCheck(const TaeRawParagraph& Paragraph) const;

 protected:
  float GetParagraphHeight(int32_t ParaIndex) override;

 private:
  struct TRun {
    int32_t Start = 0;  // 0-based in the paragraph's display text
    const TaeTextAttributes* Attributes = nullptr;
    TaeTextRunImmutableType ImmutableType = itNone;
    String ImmutableGUID, TagGUID;
    bool WYSIWYGHidden = false;
  };
  // An item ItemizeParagraph has measured and is about to make, and the copies of its run's
  // attributes (Copies indexes them).
  struct TPendingItem {
    int32_t Start = 0, Len = 0;
    bool Cut = false;
    size_t Copies = 0;
    SCRIPT_ANALYSIS Analysis;
    std::shared_ptr<TaeItemMeasurements> M;
  };
  struct TRunCopies {
    const TRun* Run = nullptr;
    std::shared_ptr<TaeTextAttributes> Shared, Render;
  };
  // A paragraph's texts and per-character tables while it is itemized, kept with their
  // buffers from paragraph to paragraph.
  // The paragraph's text around an item that its shaping sees (ScriptShapingContext):
  // empty on both sides for an item whose shaping does not depend on its neighbours.
  struct TShapingContext {
    String Before, After;
    bool Empty() const noexcept { return Before.empty() && After.empty(); }
  };
  struct TItemizeScratch {
    std::vector<TPendingItem> Pending;
    std::vector<TRunCopies> Copies;
    String Display, Shaping, ShapeText;
    TShapingContext Context;
    std::vector<uint8_t> Start;  // 1 where an item may start
    std::vector<SCRIPT_ITEM> ScriptItems;
    std::vector<int32_t> ItemOf;
    std::vector<SCRIPT_LOGATTR> Attrs;
  };
  void FormatParagraphs(const TaeTextData& TextData);
  void ItemizeParagraph(const TaeRawParagraph& Paragraph, const String& Text,
                        const TaeParagraphAttributes& RenderParagraphAttributes, const std::vector<TRun>& Runs,
                        int32_t DocOffset, int32_t ParagraphIndex, TaeFormattedItemWinList& Target, bool Editable,
                        bool VisibleWithoutCaret, bool IsBullet);
  // AttributesHash is Attributes.GetFormatCacheHash of the format's DPI helper, worked out
  // once per run by the caller.
  // Text is shaped in Context, and measurements are kept by both.
  std::shared_ptr<TaeItemMeasurements> GetItemMeasurements(const String& Text, const TShapingContext& Context,
                                                           const TaeTextAttributes& Attributes, uint32_t AttributesHash,
                                                           SCRIPT_ANALYSIS& Analysis);
  void MeasureRun(TaeItemMeasurements& M, const String& Text, const TShapingContext& Context,
                  const TaeTextAttributes& Attributes, uint32_t AttributesHash, SCRIPT_ANALYSIS& Analysis);
  TTextScriptCache* GetScriptCache(const TaeTextAttributes& Attributes, uint32_t AttributesHash, uint16_t EScript,
                                   const String& OverrideFont);
  uint32_t FormatCacheHash(const TaeTextAttributes& Attributes) const;
  int32_t ScaledFontSize(const TaeTextAttributes& Attributes) const;
  int32_t MeasurePixelSize(const TaeTextAttributes& Attributes) const;
  std::shared_ptr<const TaeOutlineTextmetric> GetOutlineTextMetric(const TaeTextAttributes& Attributes,
                                                                   uint32_t AttributesHash, const String& FontName);
  void ApplySuperSubAdjust(TaeFormatterItemData& D);
  void ApplyImmutableDims(TaeFormatterItemData& D);
  void ApplyTagPadding();
  float PlaceBulletItems(int32_t ParagraphIndex, int32_t LineIndex, bool Measuring);

  void FormatLinesWidth(float Width);
  void FormatLinesPolygon(const Ref<IkvPolygonWrap>& PolygonWrap);
  void PostLayout();
  void MeasureWordUnit(int32_t I, int32_t& Count, float& Width, float& Height, float& HeightSuper);
  void CommitLine(TaeFormattedLineInfo& Line, float X);
  void TrimLineEndWhitespace(TaeFormattedLineInfo& Line, bool Marking, float& Width);
  void BalanceCenteredLines();
  bool MoveLastWordDown(int32_t UpperIndex, TaeFormattedLineInfo& Upper, TaeFormattedLineInfo& Lower);
  void MeasureLineRange(const TaeFormattedLineInfo& Line, float& Width, float& Height);
  float PlaceLineRange(const TaeFormattedLineInfo& Line, int32_t LineIndex);
  void ResetVisualLines(size_t Count);
  void BuildVisualLines();
  void CalcLineMetrics();
  void AlignLines();
  void LinkItems();
  void MarkDrawLineStyleRuns();
  void ClearItems();
  Ref<IaeFormattedItemWin> NewItem();
  static void CutLinks(TaeFormatterItemData& D);
  std::shared_ptr<TaeParagraphAttributes> ShareParagraphAttributes(const TaeParagraphAttributes& Attributes,
                                                                   int32_t ParagraphIndex);
  bool IsSingleWhiteSpace(const Ref<IaeFormattedItemWin>& Item) const;
  float RecalcMaxLineWidth();

  // Hit testing and caret movement.
  TaeSelectionPoint MoveIntoNextVisible(const Ref<IaeFormattedItemWin>& Start, Ref<IaeFormattedItemWin> Item, int32_t I,
                                        bool Collapsing);
  TaeSelectionPoint ApplyLineSelectingFix(const TaeSelectionInfo& SelectionInfo, bool Selecting, float X,
                                          const TaeSelectionPoint& Result);
  TaeSelectionPoint PointAtRow(int32_t Row, float X);

  bool FCacheMeasurements = true;
  float FFormatHeight = 0;
  float FMaxLineHeight = 0;
  float FMaxLineWidth = 0;
  bool FVisibleLines = false;
  bool FOverflowed = false;
  int32_t FOverflowedAmount = 0;
  std::map<int32_t, float> FMaxBulletWidths;
  std::unordered_map<uint32_t, std::unique_ptr<TTextScriptCache>> FScriptCaches;
  std::unordered_map<uint32_t, std::shared_ptr<const TaeOutlineTextmetric>> FOutlineTextMetricCache;
  std::unordered_map<uint32_t, std::shared_ptr<TaeItemMeasurements>> FMeasurementsCache;
  std::optional<TaeFormattedItemList> FAllFormattedItems, FAllImmutableItems;
  TaeFormattedItemWinList FMeasuredBulletItems;
  TaeFormattedItemWinList FMeasuredItems;
  std::vector<TaeFormattedLineInfo> FLogicalLines;
  std::vector<TaeFormattedItemWinList> FFormattedLogicalLines;
  // Emptied line lists of earlier layouts (at most SpareLineListLimit) and the visual-order
  // pass's scratch, kept with their buffers.
  static constexpr size_t SpareLineListLimit = 4096;
  std::vector<TaeFormattedItemWinList> FSpareLineLists;
  std::vector<int32_t> FVisibleScratch;  // BuildVisualLines: a line's visible item indexes
  TItemizeScratch FItemizeScratch;
  // MeasureRun's scratch: an item's text with its context around it.
  String FShapeInContext;
  // The script cache MeasureRun looked up last for the run ItemizeParagraph is on, in the
  // run's own font, by analysis bits; forgotten whenever ItemizeParagraph moves to a run.
  struct TRunScriptCache {
    const TaeTextAttributes* Attributes = nullptr;
    uint32_t AttributesHash = 0;
    uint16_t AnalysisBits = 0;
    TTextScriptCache* Cache = nullptr;
  };
  TRunScriptCache FRunScriptCache;
  // The outline metrics of the run's own font MeasureRun looked up last, forgotten with
  // FRunScriptCache.
  struct TRunOutline {
    const TaeTextAttributes* Attributes = nullptr;
    uint32_t AttributesHash = 0;
    std::shared_ptr<const TaeOutlineTextmetric> Metric;
  };
  TRunOutline FRunOutline;
  std::vector<TRun> FRunScratch;
  // The items' copy of each paragraph's render attributes, by paragraph index, kept from
  // the last format while the paragraph's attributes stay equal to it: the items of the
  // next layout share it again instead of a new copy per format.
  std::vector<std::shared_ptr<TaeParagraphAttributes>> FParagraphAttributeShares;
  std::vector<uint8_t> FLevelScratch;
  std::vector<int32_t> FOrderScratch;
  // Items of earlier layouts that nobody else held when they were dropped, emptied, for
  // the next layout to fill without allocating.
  std::vector<Ref<TaeFormattedItemWin>> FSpareItems;
  // The neighbours LinkItems linked each edit item to, by index (-1: none), valid from
  // LinkItems until the next layout starts; ClearItems counts the links to an item by them.
  struct TLinks {
    int32_t PrevVisible = -1, NextVisible = -1;
  };
  std::vector<TLinks> FLinks;
  bool FLinksValid = false;
  std::vector<uint8_t> FKeepScratch;
  // Entries of the measurement cache dropped by ClearMeasurementCache, most with their
  // measurement, for new measurements to fill again with their glyph buffers (at most
  // SpareMeasurementLimit).
  using TMeasurementNode = decltype(FMeasurementsCache)::node_type;
  std::vector<TMeasurementNode> FSpareMeasurements;
  bool FLineSelectingFix = false;
};
