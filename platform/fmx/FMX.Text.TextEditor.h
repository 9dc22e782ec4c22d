// The text editor of the edit, memo and spin box presentations: it lays out the text of
// its lines source in one layout per paragraph, paints it into the presentation's content
// control (selection fill, text, input-method preedit, caret) and turns keys and the mouse
// into caret moves, selections and edits that it hands to the lines source (the model),
// which applies them under its rules and keeps the undo history.
//
// Positions are 0-based UTF-16 indices into the source's text, paragraphs are separated by
// LF (a multi-line source holds no other line break). The caret moves between grapheme
// clusters (the text layout's caret stops: a base with its combining marks, a surrogate
// pair, CR LF; an unpaired surrogate is a cluster of its own), and with Ctrl between the
// starts of words. Keys:
//   Left/Right           one cluster (a selection collapses to its edge without Shift);
//   Ctrl+Left/Right      to the start of the previous / next word;
//   Home/End             the start / end of the visual line (Ctrl: of the text);
//   Up/Down, PgUp/PgDn   (multi-line) a visual line / a page, keeping the caret's x;
//   Shift with any move  extends the selection from its anchor;
//   Backspace/Delete     the selection, else the cluster before / after the caret
//                        (Ctrl: to the start of the previous / next word);
//   Ctrl+A/C/X/V/Z/Y     select all, copy, cut, paste, undo, redo (Ctrl+Shift+Z redo,
//                        Ctrl+Insert copy, Shift+Insert paste, Shift+Delete cut);
//   Enter                (multi-line) a paragraph break; single-line editors leave it;
//   a typed character    replaces the selection.
// A handled key is consumed (Key and KeyChar set to 0); others are left for the control.
// Mouse: a press places the caret (Shift extends), dragging extends the selection, a
// double click selects the word under the point.
//
// Layout is lazy: a paragraph is laid out again only when its text, the font or the wrap
// width changed, so typing into a long text lays out one paragraph per key. Repaints are
// as small: an edit invalidates its paragraph from the line above the edit (all of what
// moved when the paragraph's height changed), a caret or selection move where it was and
// where it is, in whole pixels; painting fills only the visual lines that meet the paint's
// update rectangles.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "FMX.Platform.h"
#include "FMX.TextLayout.h"

class TTextLayout;

// How a user edit joins the undo history: typed characters that follow each other form
// one step; a paste, a deletion, a cut or a commit of the input method is a step of its own.
enum class TTextEditKind : uint8_t { Typing, Paste, Delete, Cut, InputMethod, Other };

// What a text editor shows and edits (the edit and memo models).
class ITextLinesSource {
 public:
  virtual ~ITextLinesSource() = default;
  virtual const String& GetText() const = 0;
  // The selection's anchor and its signed length (the selection runs from SelStart to
  // SelStart + SelLength, which may lie before it), and the caret.
  virtual int32_t GetSelStart() const = 0;
  virtual int32_t GetSelLength() const = 0;
  virtual int32_t GetCaretPosition() const = 0;
  // Moves the selection and the caret (clamped to the text); ends a run of typing.
  virtual void SetSelection(int32_t ASelStart, int32_t ASelLength, int32_t ACaretPosition) = 0;
  virtual bool GetReadOnly() const = 0;
  // The user replaces [APos, APos + ALength) with AText: the source applies its rules and
  // puts the caret after what it inserted; false when it refused or nothing changed.
  virtual bool ReplaceRange(int32_t APos, int32_t ALength, const String& AText, TTextEditKind AKind) = 0;
  virtual void SelectAll() = 0;
  virtual void CopyToClipboard() = 0;
  virtual void CutToClipboard() = 0;
  virtual void PasteFromClipboard() = 0;
  virtual bool Undo() = 0;
  virtual bool Redo() = 0;
};

// A presentation that scrolls its content: the editor reports the size of the laid-out
// text and moves the view to keep the caret in view; the presentation shows scroll bars.
class IScrollableContent {
 public:
  virtual ~IScrollableContent() = default;
  virtual void ContentSizeChanged(const TSizeF& ASize) = 0;
  virtual void ViewportPositionChanged(const TPointF& APosition) = 0;
};

// The caret: a bar of Width in Color at the editor's caret rectangle. Hidden while not
// Visible or TemporarilyHidden (an undefined value, a selection being shown).
class TCaret : public TPersistent {
 public:
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value) { FVisible = Value; }
  bool TemporarilyHidden() const { return FTemporarilyHidden; }
  void SetTemporarilyHidden(bool Value) { FTemporarilyHidden = Value; }
  bool Displayed() const { return FVisible && !FTemporarilyHidden; }
  TAlphaColor Color() const { return FColor; }
  void SetColor(TAlphaColor Value) { FColor = Value; }
  float Width() const { return FWidth; }
  void SetWidth(float Value) { FWidth = Value; }
  // Content coordinates.
  const TRectF& Rect() const { return FRect; }
  void SetRect(const TRectF& Value) { FRect = Value; }

 private:
  bool FVisible = false;
  bool FTemporarilyHidden = false;
  TAlphaColor FColor = TAlphaColors::Black;
  float FWidth = 1;
  TRectF FRect;
};

class TTextEditor : public TObject {
 public:
  // AOwner: the presentation; APresentedControl: the control whose focus and state the
  // editor follows; AContent: the control it paints into (and whose local coordinates
  // its rectangles use); ALinesSource: the model.
  TTextEditor(TControl* AOwner, TControl* APresentedControl, TControl* AContent, ITextLinesSource* ALinesSource,
              IScrollableContent* AScrollableContent, bool AIsMultiLine);
  ~TTextEditor() override;
  TTextEditor(const TTextEditor&) = delete;
  TTextEditor& operator=(const TTextEditor&) = delete;

  TControl* Owner() const { return FOwner; }
  TControl* PresentedControl() const { return FPresentedControl; }
  TControl* Content() const { return FContent; }
  void SetContent(TControl* Value);
  ITextLinesSource* LinesSource() const { return FLinesSource; }
  IScrollableContent* ScrollableContent() const { return FScrollableContent; }
  bool IsMultiLine() const { return FIsMultiLine; }

  // --- Settings ---
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value);
  TAlphaColor FontColor() const { return FFontColor; }
  void SetFontColor(TAlphaColor Value);
  TTextAlign HorzAlign() const { return FHorzAlign; }
  void SetHorzAlign(TTextAlign Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  // The brush the selection is filled with.
  TBrush* SelectionFill() const { return FSelectionFill.get(); }
  void SetSelectionFill(TBrush* Value) { FSelectionFill->Assign(Value); }
  TCaret* Caret() const { return FCaret.get(); }
  // Whether the selection is painted (the presentation: focused, or keeping it on exit).
  bool ShowSelection() const { return FShowSelection; }
  void SetShowSelection(bool Value);

  // --- Layout ---
  // The source's text changed: the changed paragraphs are laid out at the next use.
  void TextChanged();
  // The source's caret or selection changed: the caret follows and is kept in view.
  void CaretChanged();
  // The content's size changed.
  void ContentResized();
  // The size of the laid-out text (the widest line, all paragraphs' height).
  TSizeF ContentSize();
  // The view's top-left in text coordinates (0, 0: unscrolled).
  TPointF ViewportPosition() const { return FViewport; }
  void SetViewportPosition(const TPointF& Value);
  float LineHeight();

  // --- Geometry (content coordinates) ---
  int32_t PositionAtPoint(const TPointF& APoint);
  TRectF CaretRectAt(int32_t APosition);
  // The rectangles of [APos, APos + ALength) that meet the content's rectangle.
  std::vector<TRectF> SelectionRects(int32_t APos, int32_t ALength);
  std::vector<TRectF> VisibleSelectionRects();
  // The rectangle of the caret, or of the preedit while there is one (for the input
  // method's candidate window).
  TRectF GetSelectionRect();
  // Lines as laid out (a wrapped paragraph has several); the visual line of APosition.
  int32_t LineCount();
  int32_t LineOfPosition(int32_t APosition);

  // --- Caret movement (text positions) ---
  int32_t NextCaretPosition(int32_t APosition);
  int32_t PriorCaretPosition(int32_t APosition);
  int32_t NextWordPosition(int32_t APosition);
  int32_t PriorWordPosition(int32_t APosition);
  // The word around APosition, as a range.
  TTextRange WordAt(int32_t APosition);
  // Moves the caret to APosition; with AExtend the selection runs from its anchor to it.
  void MoveCaret(int32_t APosition, bool AExtend);

  // --- Input ---
  // Handles an editing key (see the top of this file); Key and KeyChar set to 0 when it did.
  virtual void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  void MouseMove(TShiftState Shift, float X, float Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
  bool Selecting() const { return FSelecting; }

  // --- Input method ---
  // The composition shown underlined at the caret, inside the text (empty: none), with
  // its cursor; positions of the source's text keep their meaning meanwhile.
  void SetMarkedText(const String& AText, int32_t ACursor);
  const String& MarkedText() const { return FMarkedText; }
  // The rectangles of the shown preedit (content coordinates).
  std::vector<TRectF> MarkedTextRects();

  // --- Painting (on the content's canvas, content coordinates) ---
  // The selection fill, the text, the preedit and the caret.
  virtual void PaintContent(TCanvas* ACanvas);
  void DrawSelection(TCanvas* ACanvas);
  // The text in AColor (its own FontColor when it is the default 0, which is transparent).
  void RenderText(TCanvas* ACanvas, TAlphaColor AColor = 0);
  void DrawCaret(TCanvas* ACanvas);
  // Paragraph layouts made since the editor was made (tests and benchmarks).
  uint64_t LayoutPasses() const { return FLayoutPasses; }

  TNotifyEvent OnSelectionChanged;

 protected:
  // The selection or caret changed (after the caret was placed).
  virtual void DoSelectionChanged();
  // Whether the control takes typing (focused and enabled).
  bool CanEdit() const;

 private:
  // A paragraph's glyph outlines, and each visual line's share of them.
  struct TParagraphGlyphs {
    TPathData Whole;
    // Per line, the [first, end) point ranges of its figures in Whole.
    std::vector<std::vector<std::pair<size_t, size_t>>> Figures;
    // Per line, its outlines on their own (made when first painted).
    std::vector<std::unique_ptr<TPathData>> Paths;
  };
  struct TParagraph {
    String Text;
    int32_t Start = 0;
    float Top = 0;
    float Height = 0;
    float Width = 0;
    std::unique_ptr<TTextLayout> Layout;
    // Made at the first paint after the layout.
    std::shared_ptr<TParagraphGlyphs> Glyphs;
  };

  void UpdateLayouts();
  std::unique_ptr<TTextLayout> MakeLayout(const String& AText);
  void LayoutParagraph(TParagraph& P);
  void SplitIntoLines(TParagraph& P);
  const TPathData* LinePath(TParagraph& P, size_t ALine);
  int32_t ParagraphOf(int32_t APosition);
  TPointF TextOrigin();
  void KeepCaretInView();
  void UpdateCaret();
  int32_t VisualLineStep(int32_t APosition, int32_t ALines);
  // AKeepX: the x the caret keeps across vertical moves stays (Up, Down, pages).
  void MoveCaretTo(int32_t APosition, bool AExtend, bool AKeepX);
  int32_t LineEdge(int32_t APosition, bool AEnd);
  void DeleteBy(bool AForward, bool AWord);
  void Invalidate();
  // Repaints R (content coordinates), a little widened for antialiasing.
  void InvalidateArea(const TRectF& R);
  // Between the source's positions and those of the shown text (which holds the preedit).
  int32_t ToShown(int32_t APosition) const;
  int32_t FromShown(int32_t AShown) const;

  TControl* FOwner;
  TControl* FPresentedControl;
  TControl* FContent;
  ITextLinesSource* FLinesSource;
  IScrollableContent* FScrollableContent;
  bool FIsMultiLine;
  std::unique_ptr<TFont> FFont;
  TAlphaColor FFontColor = TAlphaColors::Black;
  TTextAlign FHorzAlign = TTextAlign::Leading;
  bool FWordWrap = false;
  std::unique_ptr<TBrush> FSelectionFill;
  std::unique_ptr<TCaret> FCaret;
  bool FShowSelection = false;
  std::vector<TParagraph> FParagraphs;
  bool FLayoutStale = true;
  // Settings that every paragraph's layout depends on changed.
  bool FAllStale = true;
  float FLayoutWidth = -1;
  float FLineHeight = -1;
  TSizeF FContentSize;
  TPointF FViewport;
  // The x the caret keeps across Up/Down (content coordinates; below 0: none).
  float FDesiredX = -1;
  bool FSelecting = false;
  String FMarkedText;
  int32_t FMarkedCursor = 0;
  int32_t FMarkedAt = 0;  // the source position the preedit is shown at
  uint64_t FLayoutPasses = 0;
  // The selection rectangles as last shown (content coordinates).
  std::vector<TRectF> FShownSelection;
};
