// TaeTextFormatterBase: the part of the rich-text formatter that does not shape: its
// settings with their invalidation and hash, the target-dimension bookkeeping, the order of
// a format and of a re-layout, paragraph text preparation (display and shaping texts,
// capitalisation), list bullets and their indents, the render-attribute hooks with their
// shared copies, navigation over the laid-out items, the renderer selection range, the
// caret-dimension cache and the clip test; and where lines go: the wrap rows and cells of a
// layout (one cell per line, several side by side inside a polygon), overflow below the
// box, vertical alignment inside a polygon, the optimal fill font scale of a text for a box
// and the division of a formatted text into pages. The platform formatter derives from it
// and adds measuring, line layout, hit testing and caret movement (the pure virtual
// operations); its line layout asks NextCell for every line and GrowLastRow when an item is
// taller than its line.
//
// Wrap geometry. The box is the wrap polygon's bounds less its margins, or (0, 0,
// FormatWidth, no bottom) for a width. Every line takes the next cell: below the last one
// for a width or a rectangle; inside a polygon first further right in the same row (the
// paragraph continues in the next span), then lower down. The first line that does not fit
// the polygon is placed 4.0 below the box with the inner width, every later one below the
// previous; NextCell answers false for all of them. The first line of a rectangle is
// placed even when it is too tall; a polygon without area holds no line at all. LastCell
// raises Exception "No wrap rows." when there is no row.
//
// A format runs: ResetFormatting; BuildFormattingBullets; per paragraph
// AddRenderParagraphAttributes, PrepareParagraphText and per run AddRenderRunAttributes and
// ShareTextAttributes; the line layout; SetFormatted. ReformatWidth / ReformatPolygonWrap
// lay the measured items out again between OnBeforeReformatWidth and OnAfterReformatWidth.
//
// One thread at a time; no locks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "KV.AdvEditFormatTypes.h"
#include "KV.AdvEditFormattedItem.Linux.h"
#include "KV.AdvEditSelectionTypes.h"
#include "KV.AdvEditTextData.h"
#include "KV.DPIHelper.h"
#include "System.Classes.h"

enum TaeFormatMode : uint8_t { fmWYSIWYG, fmPlainText, fmOutline };
enum TaeTextScrollType : uint8_t { tstNone, tstStatic, tstScrolling, tstScrollIfNeeded };
enum TaeFormatTransform : uint8_t { ftCapAll, ftCapCertainWords, ftCapFirstLineChar };
using TaeFormatTransforms = TSet<TaeFormatTransform>;

// Lets the owner change a copy of a paragraph's or a run's attributes for rendering.
using TaeGetParagraphAttributesEvent =
    std::function<void(TObject* Sender, const TaeRawParagraph& Paragraph, TaeParagraphAttributes& ParagraphAttributes)>;
using TaeGetRunAttributesEvent =
    std::function<void(TObject* Sender, const TaeRawParagraph& Paragraph, TaeTextAttributes& RunAttributes)>;
using TaeGetRunRenderTextColorEvent = std::function<TColor(TObject* Sender, const Ref<IaeFormattedItem>& Item)>;
using TaeFormattedItemList = std::vector<Ref<IaeFormattedItem>>;
using TaeFormattedItemWinList = std::vector<Ref<IaeFormattedItemWin>>;

// One rectangle holding one laid-out line.
struct TaeFormatWrapCell {
  TRectF Bounds;
  int32_t Column = 0;     // position within its row
  int32_t Row = 0;        // index of the row
  int32_t CellIndex = 0;  // the line the cell carries (the items' LineIndex)
  int32_t Z = 0;          // the polygon holding the rectangle; 0 for rectangular wrapping
  // At least the asked minimum width and, in fmWYSIWYG, above the box's bottom.
  bool RealFits = false;
};

// A horizontal band of cells, left to right in the order they were added.
struct TaeFormatWrapRow {
  TRectF Bounds;    // union of its cells
  int32_t Row = 0;  // the number of rows before it
  std::vector<TaeFormatWrapCell> Cells;
};
using TaeFormatWrapRows = std::vector<TaeFormatWrapRow>;
// Pages of a formatted text (DivideTextData).
using TaeTextDataArray = std::vector<std::unique_ptr<TaeTextData>>;

struct TaeFormattingBullet {
  bool ValidBullet = false;    // a bullet or number (not zero-width, not hidden)
  bool VisibleBullet = false;  // drawn: valid, and the paragraph is neither empty nor a new line
  String Text;
  int32_t Level = -1;  // -1 outside lists and for hidden paragraphs
  int32_t LevelIndex = 0;
  // The bullet's text attributes (underline and strike-through off); none when not valid.
  std::shared_ptr<TaeTextAttributes> RunAttributes;
  int32_t ParagraphIndex = 0;
};

class TaeTextFormatterBase : public TObject {
 public:
  // Without a DPI helper the formatter makes one with its defaults.
  explicit TaeTextFormatterBase(const Ref<IkvDPIHelper>& DPIHelper = nullptr);
  ~TaeTextFormatterBase() override;

  // The operations the platform formatter supplies, in this order.
  // The widest bullet measured for a list level in the current layout; 0 when none.
  virtual float GetMaxBulletWidth(int32_t ListLevel) = 0;
  virtual float GetFormatHeight() = 0;
  // Some line did not fit the box.
  virtual bool GetOverflowed() = 0;
  // Items laid out after the text overflowed, the overflowing word's included.
  virtual int32_t GetOverflowedAmount() = 0;
  virtual TaeFormattedItemList GetAllFormattedItems() = 0;
  // Whether item references stay valid across ReformatWidth.
  virtual bool GetItemsSurviveReformatWidth() = 0;
  // Lay the measured items out again (no measuring).
  virtual void RelayoutWidth(float Width) = 0;
  virtual void RelayoutPolygonWrap(const Ref<IkvPolygonWrap>& PolygonWrap) = 0;
  // The edit items (no bullets) in text order; all navigation here walks this list.
  virtual const TaeFormattedItemWinList& GetFormattedEditItems() = 0;
  virtual void CalcCaretDims(const TaeTextAttributes& SourceAttributesText, const TaeRawParagraph* UsingParagraph,
                             float& Offset, float& Height) = 0;
  // Places the measured items in lines from OffsetY; the number of lines.
  virtual int32_t LayoutLines(float OffsetY) = 0;
  // The union of the lines that are not overflow.
  virtual TRectF GetLinesBounds() = 0;
  virtual void SetFormatFontsForPlatformRender(bool Value);
  virtual float GetMaxLineWidth() = 0;
  virtual void GetLineTextRange(int32_t LineIndex, int32_t& FirstPos, int32_t& LastPos) = 0;
  // Settings, event, the wrap target and the layout are not copied.
  virtual void AssignSettings(const TaeTextFormatterBase& Src);
  virtual TPointF GetXYFromSelectionPoint(const TaeSelectionPoint& SelectionPoint) = 0;
  virtual TaeSelectionPoint GetSelectionPointFromXY(float X, float Y, bool WithParagraphSpace) = 0;
  virtual void SelectionPointExpandToWord(const TaeSelectionPoint& SelectionPoint, TaeSelectionPoint& Left,
                                          TaeSelectionPoint& Right) = 0;
  virtual TaeSelectionPoint SelectionPointAdvance(const TaeSelectionInfo& SelectionInfo, bool ToWordBreak,
                                                  bool VisibleOnly, bool Selecting) = 0;
  virtual TaeSelectionPoint SelectionPointRetire(const TaeSelectionInfo& SelectionInfo, bool ToWordBreak,
                                                 bool Selecting) = 0;
  virtual TaeSelectionPoint SelectionPointUp(const TaeSelectionInfo& SelectionInfo, bool Selecting,
                                             float OverrideX) = 0;
  virtual TaeSelectionPoint SelectionPointDown(const TaeSelectionInfo& SelectionInfo, bool Selecting,
                                               float OverrideX) = 0;
  virtual TPointF GetXYFromItem(const Ref<IaeFormattedItem>& Item, int32_t AfterCharPos) = 0;
  virtual Ref<IaeFormattedItem> GetItemPtrAtXY(float X, float Y) = 0;
  virtual void UpdateSettingsFNVHash(uint32_t& Value) const;
  virtual void Format(const TaeTextData& TextData, float Width) = 0;
  virtual void Format(const TaeTextData& TextData, const Ref<IkvPolygonWrap>& PolygonWrap) = 0;
  // Formats new text for the current wrap target.
  virtual void ReformatText(const TaeTextData& TextData) = 0;
  // The paragraph's text items, then its bullet items; nothing is laid out again.
  virtual TaeFormattedItemList CreateParaFormattedItems(int32_t ParaIndex) = 0;
  virtual void ClearMeasurementCache() {}
  virtual void GetDefaultSystemFont(String& Family, float& Size) = 0;

  // For TargetDims: inside their polygon (taking its vertical alignment) or at Size.cx.
  void Format(const TaeTextData& TextData, const TkvFormatElementTargetDims& TargetDims);
  // Lay out again for a new target, between OnBeforeReformatWidth and OnAfterReformatWidth.
  void ReformatWidth(float NewWidth);
  void ReformatPolygonWrap(const Ref<IkvPolygonWrap>& NewPolygonWrap);
  void ReformatDims(const TkvFormatElementTargetDims& NewDims);
  TNotifyEvent OnBeforeReformatWidth, OnAfterReformatWidth;

  float FormatHeight() { return GetFormatHeight(); }
  float ParagraphHeight(int32_t ParaIndex) { return GetParagraphHeight(ParaIndex); }
  bool Overflowed() { return GetOverflowed(); }
  int32_t OverflowedAmount() { return GetOverflowedAmount(); }
  const Ref<IkvPolygonWrap>& FormatPolygonWrap() const { return FFormatPolygonWrap; }
  int32_t ActiveParaIndex() const { return FActiveParaIndex; }
  void SetActiveParaIndex(int32_t Value) { FActiveParaIndex = Value; }

  // Render-time substitution of attributes, and the text colour of an item.
  TaeGetParagraphAttributesEvent OnGetRenderParagraphAttribtues;
  TaeGetRunAttributesEvent OnGetRenderRunAttribtues;
  TaeGetRunRenderTextColorEvent OnGetRunRenderTextColor;
  // OnGetRunRenderTextColor's answer, else the colour of the item's render attributes.
  TColor GetRunRenderTextColor(const Ref<IaeFormattedItem>& Item);
  static uint32_t RunAttributesDictionaryKey(const TaeTextAttributes& RunAttributes) {
    return RunAttributes.AttributesHash();
  }

  // The item holding text position CharPos; the closest probed item when none holds it.
  Ref<IaeFormattedItem> GetItemPtrAtCharPos(int32_t CharPos);
  // Point and position conversions; unformatted: no position, no item.
  TaeSelectionPos GetSelectionPosFromSelectionPoint(const TaeSelectionPoint& SelectionPoint);
  TaeSelectionPoint GetSelectionPointFromSelectionPos(const TaeSelectionPos& SelectionPos);
  // Moves to the start or end of the paragraph, the previous or next one.
  TaeSelectionPoint SelectionPointParaStart(const TaeSelectionPoint& SelectionPoint, bool AllowPreviousPara);
  TaeSelectionPoint SelectionPointParaEnd(const TaeSelectionPoint& SelectionPoint, bool AllowNextPara);
  TaeSelectionPoint SelectionPointParaPrev(const TaeSelectionPoint& SelectionPoint);
  TaeSelectionPoint SelectionPointParaNext(const TaeSelectionPoint& SelectionPoint);
  // The first and last visible edit items' ends; the first visible item of a paragraph.
  TaeSelectionPoint GetFirstSelectionPoint();
  TaeSelectionPoint GetLastSelectionPoint();
  TaeSelectionPoint GetSelectionPointForParagraph(int32_t ParagraphIndex);

  // The start of the item's wrap row (the items of earlier lines sharing the row included),
  // position 0; the end of its row, position = the last item's text length.
  TaeSelectionPoint SelectionPointVisualLineStart(const TaeSelectionPoint& SelectionPoint);
  TaeSelectionPoint SelectionPointVisualLineEnd(const TaeSelectionPoint& SelectionPoint);

  // The fill font scale: the scale at which the text's largest font gets the largest whole
  // point size between MinPoint and MaxPoint for which the text fits TargetDims (in a
  // polygon: nothing overflows; else: its height fits the box height less the scaled
  // margins and, unless scrolling, no line is wider than the box). 1.0 for a text without
  // font sizes; the scale of MaxPoint for a text that does not fit at MinPoint. With
  // tstScrollIfNeeded the actual scrolling becomes tstScrolling when the text is too wide
  // at MaxPoint, else tstStatic, and the result is the scale of MaxPoint. The formatter is
  // left formatted at the last trial, with that trial's font scale.
  float CalcOptimalFillFontScale(const TaeTextData& TextData, float MaxPoint, float MinPoint,
                                 const TkvFormatElementTargetDims& TargetDims, bool ScaleMargins);
  // The same with a header laid out above the text (their heights add up).
  float CalcOptimalFillFontScaleWithHeader(const TaeTextData& TextData, const TaeTextData& HeaderData, float MaxPoint,
                                           float MinPoint, const TkvFormatElementTargetDims& TargetDims,
                                           bool ScaleMargins);
  // The smallest fill scale of the texts (margins scaled); 3.4028235e38 for no text. With
  // Apply, a result other than 1.0 and above 0 rescales every text (and the header).
  float CalcOptimalFillFontMultiple(float MaxPoint, float MinPoint, const TkvFormatElementTargetDims& TargetDims,
                                    bool Apply, const std::vector<TaeTextData*>& TextDataList);
  float CalcOptimalFillFontMultipleWithHeader(float MaxPoint, float MinPoint,
                                              const TkvFormatElementTargetDims& TargetDims, bool Apply,
                                              const std::vector<TaeTextData*>& TextDataList,
                                              TaeTextData& HeaderTextData);
  // Pages of the text this formatter has just formatted, each about TargetHeight high: one
  // copy when it fits or has no line; one page per line when the line height rounds to 0
  // or TargetHeight leaves no room for a line.
  TaeTextDataArray DivideTextData(const TaeTextData& FormattedTextData, float TargetHeight);

  // The wrap rows of the current layout.
  const TaeFormatWrapRows& FormatWrapRows() const { return FFormatWrapRows; }
  // The bounds of every cell, row by row, left to right.
  std::vector<TRectF> GetFormatCellsBounds() const;
  // Both the number of wrap rows.
  int32_t VisibleLineCount() const { return int32_t(FFormatWrapRows.size()); }
  int32_t VisualLineCount() const { return int32_t(FFormatWrapRows.size()); }
  bool WrapOverflowed() const { return FWrapOverflowed; }
  // The last cell of the last row; Exception "No wrap rows." when there is none.
  const TaeFormatWrapCell& LastCell() const;
  // The row holding line LineIndex (a binary search); 0 for a line in no row.
  int32_t RowOfLine(int32_t LineIndex) const;
  // A row's bounds; EListError outside the rows.
  TRectF GetRowBounds(int32_t Index) const;
  // A cell's bounds; (0, 0, 0, 0) when either index is out of range.
  TRectF GetCellBounds(int32_t Row, int32_t Col) const;
  // No wrap polygon, or one that is an unrotated rectangle.
  bool IsRectangularWrap() const;

  // The text range handed to renderers: 1-based first and last position; -1, -1 when none.
  void GetSelectionCharsForRenderer(int32_t& TextPosFirst, int32_t& TextPosLast) const {
    TextPosFirst = FSelectionFirstTextPos;
    TextPosLast = FSelectionLastTextPos;
  }
  void SetSelectionCharsForRenderer(int32_t TextPosFirst, int32_t TextPosLast) {
    FSelectionFirstTextPos = TextPosFirst;
    FSelectionLastTextPos = TextPosLast;
  }
  void ClearSelectionInfoForRenderer() { FSelectionFirstTextPos = FSelectionLastTextPos = -1; }
  // A selection's range (First 1-based, Last inclusive); false and 0, 0 when none.
  bool GetSelectionCharsFromSelectionInfo(const TaeSelectionInfo& SelectionInfo, int32_t& TextPosFirst,
                                          int32_t& TextPosLast, bool& SelectionIsReversed);
  void SetSelectionInfoForRenderer(const TaeSelectionInfo& SelectionInfo);
  // The padded bounds of the edit items overlapping the renderer range; empty when unset.
  TRectF GetSelectedItemsBoundsForRenderer();
  // The padded bounds of the items that show something; empty when none.
  TRectF CalcItemsLayoutBounds();
  // Measured once per attributes format hash for the formatter's life.
  TaeCaretDims GetCaretDimsForAttributes(const TaeTextAttributes& SourceAttributesText,
                                         const TaeRawParagraph* UsingParagraph);
  uint32_t FormatSettingsHash() const;

  float FixedLineHeight() const { return FFixedLineHeight; }
  void SetFixedLineHeight(float Value) { FFixedLineHeight = Value; }
  bool WordWrap() const { return FWordWrap && FActualTextScrolling != tstScrolling; }
  void SetWordWrap(bool Value);
  TaeTextScrollType TextScrolling() const { return FTextScrolling; }
  void SetTextScrolling(TaeTextScrollType Value);
  TaeTextScrollType ActualTextScrolling() const { return FActualTextScrolling; }
  void SetActualTextScrolling(TaeTextScrollType Value) { FActualTextScrolling = Value; }
  TaeFormatTransforms Transforms() const { return FTransforms; }
  void SetTransforms(TaeFormatTransforms Value);
  TaeFormatMode FormatMode() const { return FFormatMode; }
  void SetFormatMode(TaeFormatMode Value);
  bool TagFormatting() const { return FTagFormatting; }
  void SetTagFormatting(bool Value);
  TaeVerticalAlign PolygonWrapVAlign() const { return FPolygonWrapVAlign; }
  void SetPolygonWrapVAlign(TaeVerticalAlign Value);
  bool AutoListLevelIndent() const { return FAutoListLevelIndent; }
  void SetAutoListLevelIndent(bool Value);
  float AutoListLevelMargin() const { return FAutoListLevelMargin; }
  void SetAutoListLevelMargin(float Value);
  float FontScale() const { return FFontScale; }
  void SetFontScale(float Value);
  bool FormatFontsForPlatformRender() const { return FFormatFontsForPlatformRender; }
  bool OptimalVisualWrapping() const { return FOptimalVisualWrapping; }
  void SetOptimalVisualWrapping(bool Value) { FOptimalVisualWrapping = Value; }
  bool IgnoreAlignment() const { return FIgnoreAlignment; }
  void SetIgnoreAlignment(bool Value) { FIgnoreAlignment = Value; }
  const Ref<IkvDPIHelper>& DPIHelper() const { return FDPIHelper; }
  void SetDPIHelper(const Ref<IkvDPIHelper>& Value) { FDPIHelper = Value; }
  float FormatWidth() const { return FFormatWidth; }
  bool Formatted() const { return FFormatted; }
  const TStringList& CapWords() const { return *FCapWords; }
  // Loads the words capitalised by ftCapCertainWords from comma text, when it changed.
  void AssignCapWords(const String& CommaDelimitedText);

  // Clears the layout flag and the renderer range; tells the selection holders when a
  // layout existed.
  void InvalidateFormatting();
  TNotifyEvent OnInvalidateSelectionPoints;

  // Whether TargetDims need a new format; taking them over without formatting.
  bool FormatDiff(const TkvFormatElementTargetDims& TargetDims) const;
  void ReplaceTargetDimsLow(const TkvFormatElementTargetDims& TargetDims);

  // The display text (U+2029 at the end, the transforms applied), the shaping text (every
  // U+2028 and U+2029 a space) and whether the paragraph is empty. Both texts have the
  // paragraph text's length plus its separator, so positions agree with the document.
  void PrepareParagraphText(const String& Text, String& DisplayText, String& ShapingText, bool& EmptyParagraph) const;

  // One bullet per paragraph of TextData.
  void BuildFormattingBullets(const TaeTextData& TextData);
  // A copy of a paragraph's bullet; an index outside the list raises EListError.
  TaeFormattingBullet GetFormattingBullet(int32_t ParagraphIndex) const;
  int32_t FormattingBulletCount() const { return int32_t(FFormattingBulletList.size()); }
  // The text of a bullet of Type with counter N (BulletText for lbtBullet).
  static String BulletTextFor(TaeListBulletType Type, int32_t N, const String& BulletText);

 protected:
  virtual float GetParagraphHeight(int32_t ParaIndex) = 0;

  // The start of every format: unformatted, no renderer range, selection holders told
  // (always), the attribute copies and bullets of the last layout dropped.
  void ResetFormatting();
  // The paragraph's attributes for rendering: a copy kept by the formatter when the owner
  // substitutes them, else the paragraph's own.
  TaeParagraphAttributes* AddRenderParagraphAttributes(const TaeRawParagraph& Paragraph,
                                                       TaeParagraphAttributes& ParagraphAttributes);
  // A run's attributes for rendering: the owner's substitute, one object for substitutes
  // that hash alike; without the event, the shared copy of the run's attributes (items
  // never point into the document, which may change under a layout).
  std::shared_ptr<TaeTextAttributes> AddRenderRunAttributes(const TaeRawParagraph& Paragraph,
                                                            const TaeTextAttributes& RunAttributes);
  // The formatter's one copy of attributes that hash alike, made on first use.
  std::shared_ptr<TaeTextAttributes> ShareTextAttributes(const TaeTextAttributes& Attributes);
  void ShareTextAttributes(std::shared_ptr<TaeTextAttributes>& Attributes) {
    if (Attributes) Attributes = ShareTextAttributes(*Attributes);
  }
  // The indent of a list paragraph's level and the room for its bullet.
  void CalcBulletIndents(const TaeParagraphAttributes& ParagraphAttributes, int32_t ParagraphIndex, float& LevelIndent,
                         float& BulletWidth);
  // What margins, bullet and level indent take from the wrap width (0 or less).
  float GetBulletAdjustedWidthDelta(const TaeParagraphAttributes& ParagraphAttributes);
  // Whether the item, with room for its height, stroke and shadow, can touch ClipRect.
  bool ItemIntersectsRect(const Ref<IaeFormattedItem>& Item, const TRectF& ClipRect);
  void DoBeforeReformatWidth() {
    if (OnBeforeReformatWidth) OnBeforeReformatWidth(this);
  }
  void DoAfterReformatWidth() {
    if (OnAfterReformatWidth) OnAfterReformatWidth(this);
  }
  void SetFormatted() { FFormatted = true; }

  // Wrap geometry, for the line layout.
  // Wrap at Width: no polygon, no rows.
  void PrepareWidth(float Width);
  // Wrap inside a clone of PolygonWrap (the caller's is never changed); the format width is
  // its bounds' width rounded; no rows.
  void PreparePolygonWrap(const Ref<IkvPolygonWrap>& PolygonWrap);
  // LayoutLines (0), then, inside a polygon with centre or bottom alignment, again at the
  // offset that aligns the lines: at once in an unrotated rectangle, by bisection in any
  // other shape (lines reflow when they move).
  void LayoutLinesAligned();
  // The cell for the next line, added to the rows; SpaceBefore is the gap above it when it
  // starts a paragraph. False when the line is overflow (placed below the box).
  bool NextCell(float Height, float MinWidth, bool NewParagraph, float SpaceBefore, TaeFormatWrapCell& Cell);
  // Makes the current row NewHeight tall (tops kept) for a taller item joining the current
  // line; inside a polygon every cell must still fit, and with NewMinWidth > 0 the last cell
  // is searched again for that width. CellBounds receives the last cell's bounds. False
  // leaves the row as it was.
  bool GrowLastRow(float NewHeight, TRectF& CellBounds, float NewMinWidth);
  // No rows, FLastLogicalLineIndex -1, not overflowed.
  void ClearWrapRows();

  int32_t FSelectionFirstTextPos = -1, FSelectionLastTextPos = -1;
  float FFixedLineHeight = 0;
  bool FWordWrap = true;
  TaeFormatTransforms FTransforms;
  std::unique_ptr<TStringList> FCapWords;
  bool FAutoListLevelIndent = true;
  float FAutoListLevelMargin = 75.0f;
  float FFontScale = 1.0f;
  Ref<IkvDPIHelper> FDPIHelper;
  bool FOptimalVisualWrapping = true;
  bool FIgnoreAlignment = false;
  bool FTagFormatting = true;
  bool FFormatted = false;
  TaeTextScrollType FActualTextScrolling = tstNone;
  TaeTextScrollType FTextScrolling = tstNone;
  TaeFormatMode FFormatMode = fmWYSIWYG;
  int32_t FActiveParaIndex = -1;
  String FLastAssignedCapWordsString;
  TaeVerticalAlign FPolygonWrapVAlign = fvaTop;
  bool FWrapOverflowed = false;
  bool FFormatFontsForPlatformRender = false;
  TaeFormatWrapRows FFormatWrapRows;
  int32_t FLastLogicalLineIndex = -1;
  float FFormatWidth = 300.0f;
  Ref<IkvPolygonWrap> FFormatPolygonWrap;
  float FFormatOffsetY = 0;
  Ref<IkvDPIHelper> FDPIHelperFormat;
  std::vector<TaeFormattingBullet> FFormattingBulletList;
  std::vector<int32_t> FMeasureBulletParagraphIndex;
  std::vector<std::unique_ptr<TaeParagraphAttributes>> FParagraphAttributeCopies;
  std::vector<std::unique_ptr<TaeParagraphAttributes>> FRenderParagraphAttributes;
  std::unordered_map<uint32_t, std::shared_ptr<TaeTextAttributes>> FRenderAttributes;
  std::unordered_map<uint32_t, std::shared_ptr<TaeTextAttributes>> FTextAttributesCopies;
  // The copies of the format before, taken over by ShareTextAttributes while equal.
  std::unordered_map<uint32_t, std::shared_ptr<TaeTextAttributes>> FLastTextAttributesCopies;

 private:
  // The box (the polygon's bounds, or the width with no bottom) and it less the margins.
  TRectF WrapBox() const;
  TRectF WrapInnerBox() const;
  TaeFormatWrapCell FitCell(const TPointF& TopLeft, float Height, float MinWidth, bool AdvanceYByHeight);
  void AddRow(TaeFormatWrapCell& Cell);
  void AddCellToRow(TaeFormatWrapCell& Cell);
  float CalcFillScale(const TaeTextData& TextData, const TaeTextData* HeaderData, float MaxPoint, float MinPoint,
                      const TkvFormatElementTargetDims& TargetDims, bool ScaleMargins);

  std::optional<std::unordered_map<uint32_t, TaeCaretDims>> FCaretDimCache;
};
