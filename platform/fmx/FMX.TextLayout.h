// Text layout: a text in one font laid out in lines inside a maximum size, drawn on any
// canvas, hit-tested and measured. TTextLayout keeps the settings and the update batch;
// a text layout class lays the text out and draws it. The default class, which serves
// every canvas class that registers none of its own, shapes with HarfBuzz, takes its faces
// from fontconfig (FMX.FontFaces.h), breaks lines and clusters with ICU, orders
// right-to-left runs with ICU's bidi algorithm and fills FreeType's glyph outlines as paths
// through the canvas (the software canvas reads the face's kept outlines where they lie).
//
// Positions are 0-based UTF-16 indices into Text; caret positions lie between grapheme
// clusters (a base and its combining marks, an emoji sequence joined by ZWJ, CR LF are
// one cluster). Sizes and coordinates are canvas units; a font's size is its em in them.
// A layout belongs to one thread at a time; layouts on different threads share faces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "FMX.Graphics.h"
#include "FMX.Types.h"
#include "System.Types.h"

class TTextLayout;

// The length of the paragraph separator at S[I] (CR LF counts 2; LF, CR, VT, FF, NEL,
// U+2028 and U+2029 count 1), 0 when there is none. Every layout class breaks paragraphs
// there.
int32_t ParagraphSeparatorLength(std::u16string_view S, size_t I);

struct TTextRange {
  int32_t Pos = 0;
  int32_t Length = 0;

  constexpr TTextRange() noexcept = default;
  constexpr TTextRange(int32_t APos, int32_t ALength) noexcept : Pos(APos), Length(ALength) {}
  constexpr bool operator==(const TTextRange&) const noexcept = default;
};

using TRegion = std::vector<TRectF>;

// Whether the default layout class takes its shortcuts on this thread (on unless turned
// off): a paragraph of printable ASCII in one face is laid out as one run, without the
// per-cluster search for scripts and faces, and a run whose glyphs follow the text one
// cluster each is placed without sorting its clusters. Off, every text takes the general
// route, which gives the same lines; tests compare the two.
void SetTextLayoutShortcuts(bool Enabled) noexcept;

// One kind of text layout: how it is made for a canvas. Records live as long as the
// process (a function-local static of the registering module).
struct TTextLayoutClassRec {
  String Name;
  std::function<std::unique_ptr<TTextLayout>(TCanvas*)> Create;
};
using TTextLayoutClass = const TTextLayoutClassRec*;

class TTextLayout : public TObject {
 public:
  // The default MaxSize: no limit worth the name.
  static constexpr TPointF MaxLayoutSize{65535, 65535};

  explicit TTextLayout(TCanvas* ACanvas = nullptr);
  ~TTextLayout() override;

  // Changes between BeginUpdate and the last EndUpdate are laid out once, at that EndUpdate;
  // outside a batch the layout is brought up to date when it is next read or drawn.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const noexcept { return FUpdating > 0; }

  // Draws the text with Color at Opacity on ACanvas (LayoutCanvas when nullptr).
  void RenderLayout(TCanvas* ACanvas = nullptr);
  // Appends the glyph outlines, placed as RenderLayout draws them, to APath.
  void ConvertToPath(TPathData& APath);
  // The caret position nearest to APoint: the line at its height (the first or last line
  // when above or below the text), the cluster edge nearest to it across. RoundToWord moves
  // it to the start of the word it falls in.
  int32_t PositionAtPoint(const TPointF& APoint, bool RoundToWord = false);
  // The rectangles, one per line and visual run, that show ARange; an empty range gives
  // the zero-width caret rectangle at its position. RoundToWord widens ARange to whole words.
  TRegion RegionForRange(const TTextRange& ARange, bool RoundToWord = false);

  // The caret positions of Text, ascending, 0 and Text's length included.
  std::vector<int32_t> CaretStops() const;
  // The word boundaries of Text, ascending, 0 and Text's length included (a run of spaces
  // or a punctuation mark lies between two of them, as a word does).
  std::vector<int32_t> WordStops() const;
  // The caret position after / before APosition (clamped to the text).
  int32_t NextCaretPosition(int32_t APosition) const;
  int32_t PriorCaretPosition(int32_t APosition) const;

  // The laid-out text's bounds, placed at TopLeft and aligned inside MaxSize.
  TRectF TextRect();
  float TextWidth();
  float TextHeight();

  TCanvas* LayoutCanvas() const noexcept { return FCanvas; }
  const String& Text() const noexcept { return FText; }
  void SetText(const String& Value);
  // The layout's own font; SetFont copies Value's settings into it.
  TFont* Font() const noexcept { return FFont.get(); }
  void SetFont(TFont* Value);
  TAlphaColor Color() const noexcept { return FColor; }
  void SetColor(TAlphaColor Value);
  float Opacity() const noexcept { return FOpacity; }
  void SetOpacity(float Value);
  TPointF TopLeft() const noexcept { return FTopLeft; }
  void SetTopLeft(const TPointF& Value);
  TPointF MaxSize() const noexcept { return FMaxSize; }
  void SetMaxSize(const TPointF& Value);
  // Lines break at line-break opportunities to fit MaxSize.X, spaces hanging at the break;
  // a word wider than that is cut between grapheme clusters.
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value);
  TTextAlign HorizontalAlign() const noexcept { return FHorizontalAlign; }
  void SetHorizontalAlign(TTextAlign Value);
  TTextAlign VerticalAlign() const noexcept { return FVerticalAlign; }
  void SetVerticalAlign(TTextAlign Value);
  // Other than None: a line wider than MaxSize.X is cut after a cluster (Character) or
  // before a word (Word, a cluster when no word fits) and ends in an ellipsis; lines below
  // MaxSize.Y are dropped and the last one shown ends in an ellipsis that stands for the
  // hidden rest.
  TTextTrimming Trimming() const noexcept { return FTrimming; }
  void SetTrimming(TTextTrimming Value);
  // Lays the text out right to left: the paragraphs' base direction is right to left and
  // Leading / Trailing alignment swap sides.
  bool RightToLeft() const noexcept { return FRightToLeft; }
  void SetRightToLeft(bool Value);

 protected:
  // Lays the text out anew from the settings.
  virtual void DoRenderLayout() = 0;
  virtual void DoDrawLayout(TCanvas* ACanvas) = 0;
  virtual void DoConvertToPath(TPathData& APath) = 0;
  virtual TRectF DoGetTextRect() = 0;
  virtual int32_t DoPositionAtPoint(const TPointF& APoint) = 0;
  virtual TRegion DoRegionForRange(const TTextRange& ARange) = 0;
  // Whether the font changed since the text was last laid out (true before the first time).
  bool FontChangedSinceLayout() const noexcept { return FFontChanged; }

 private:
  void Changed();
  void UpdateLayout();  // lays out when settings changed and no batch is open

  TCanvas* FCanvas;
  std::unique_ptr<TFont> FFont;
  String FText;
  TAlphaColor FColor = TAlphaColors::Black;
  float FOpacity = 1;
  TPointF FTopLeft;
  TPointF FMaxSize = MaxLayoutSize;
  bool FWordWrap = false;
  TTextAlign FHorizontalAlign = TTextAlign::Leading;
  TTextAlign FVerticalAlign = TTextAlign::Leading;
  TTextTrimming FTrimming = TTextTrimming::None;
  bool FRightToLeft = false;
  int32_t FUpdating = 0;
  bool FNeedUpdate = true;
  bool FFontChanged = true;
};

class TTextLayoutManager {
 public:
  // Layouts for canvases of ACanvasClass are made of AClass from now on.
  static void RegisterTextLayout(TTextLayoutClass AClass, TCanvasClass ACanvasClass);
  static void UnregisterTextLayout(TTextLayoutClass AClass);
  // The class for canvases of ACanvasClass: the one registered for it, else the default.
  static TTextLayoutClass TextLayoutByCanvas(TCanvasClass ACanvasClass);
  // The HarfBuzz layout class, which draws on any canvas.
  static TTextLayoutClass DefaultTextLayout();
};
