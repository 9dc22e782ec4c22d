/*
 * Lays out, paints and edits the text of a lines source inside a content control. Edits and caret
 * moves go to the source; TextChanged and CaretChanged are the way back, marking the layout stale,
 * scrolling to the caret and repainting. UpdateLayouts rebuilds on demand, so code that reads
 * FParagraphs must first go through it, or through ParagraphOf or TextOrigin, which call it. Text
 * being composed is inserted only in the laid-out copy. There are therefore two kinds of position,
 * plain and shown, and ToShown and FromShown convert between them.
 */
#include "FMX.Text.TextEditor.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// A segment between two word stops that holds only white space is skipped by word moves.
bool IsBlankSegment(const String& S, int32_t A, int32_t B) {
  for (int32_t I = A; I < B;) {
    UChar32 C;
    U16_NEXT(S.data(), I, B, C);
    if (!u_isUWhiteSpace(C)) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TTextEditor
// ---------------------------------------------------------------------------

TTextEditor::TTextEditor(TControl* AOwner, TControl* APresentedControl, TControl* AContent,
                         ITextLinesSource* ALinesSource, IScrollableContent* AScrollableContent, bool AIsMultiLine)
    : FOwner(AOwner),
      FPresentedControl(APresentedControl),
      FContent(AContent),
      FLinesSource(ALinesSource),
      FScrollableContent(AScrollableContent),
      FIsMultiLine(AIsMultiLine),
      FFont(std::make_unique<TFont>()),
      FSelectionFill(std::make_unique<TBrush>(TBrushKind::Solid, TAlphaColor(0x802A8AD4))),
      FCaret(std::make_unique<TCaret>()) {
  // The controls, the lines source and the scrollable content stay with the caller; the font, the
  // selection brush and the caret belong to the editor.
  FWordWrap = AIsMultiLine;
  FFont->OnChanged = [this](TObject*) {
    // Another font changes line breaks and heights, so no layout can be reused, and -1 has the
    // line height measured again.
    FAllStale = true;
    FLayoutStale = true;
    FLineHeight = -1;
    Invalidate();
  };
}

TTextEditor::~TTextEditor() = default;

void TTextEditor::SetContent(TControl* Value) {
  FContent = Value;
  ContentResized();
}

void TTextEditor::SetFont(TFont* Value) { FFont->Assign(Value); }

void TTextEditor::SetFontColor(TAlphaColor Value) {
  if (FFontColor == Value) return;
  FFontColor = Value;
  // The brush brings the colour in at paint time, so layouts and outlines remain usable.
  Invalidate();
}

void TTextEditor::SetHorzAlign(TTextAlign Value) {
  if (FHorzAlign == Value) return;
  FHorzAlign = Value;
  // Alignment enters only in TextOrigin, so no paragraph needs a new layout.
  Invalidate();
}

void TTextEditor::SetWordWrap(bool Value) {
  // A single-line editor stays unwrapped whatever is asked for.
  if (!FIsMultiLine) Value = false;
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  FAllStale = true;
  FLayoutStale = true;
  Invalidate();
}

void TTextEditor::SetShowSelection(bool Value) {
  if (FShowSelection == Value) return;
  FShowSelection = Value;
  FShownSelection = Value ? VisibleSelectionRects() : std::vector<TRectF>();
  Invalidate();
}

void TTextEditor::Invalidate() {
  if (FContent) FContent->Repaint();
}

bool TTextEditor::CanEdit() const {
  return FPresentedControl && FPresentedControl->IsFocused() && FPresentedControl->AbsoluteEnabled();
}

// --- Layout ---

void TTextEditor::TextChanged() {
  // The flag is set first, because CaretChanged asks for the caret's rectangle and that brings the
  // layouts up to date.
  FLayoutStale = true;
  CaretChanged();
}

void TTextEditor::CaretChanged() {
  // Drops the column remembered for vertical moves; MoveCaretTo puts it back after a vertical
  // step.
  FDesiredX = -1;
  KeepCaretInView();
  UpdateCaret();
  // The selection repaints where it was and where it is.
  std::vector<TRectF> Sel = FShowSelection ? VisibleSelectionRects() : std::vector<TRectF>();
  for (const TRectF& R : FShownSelection) InvalidateArea(R);
  for (const TRectF& R : Sel) InvalidateArea(R);
  FShownSelection = std::move(Sel);
  DoSelectionChanged();
}

void TTextEditor::InvalidateArea(const TRectF& R) {
  if (!FContent || !FContent->Scene() || !FContent->ParentedVisible()) return;
  TRectF A = R;
  A.Inflate(2, 1);
  // Whole pixels: a pixel the clip cuts through would get the text blended twice.
  A = FContent->LocalToAbsolute(A);
  FContent->Scene()->AddUpdateRect(
      TRectF(std::floor(A.Left), std::floor(A.Top), std::ceil(A.Right), std::ceil(A.Bottom)));
}

void TTextEditor::DoSelectionChanged() {
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TTextEditor::ContentResized() {
  const float W = FContent ? FContent->Width() : 0;
  // Without wrapping the width has no influence on the layouts, so they are kept. FLayoutWidth is
  // the width that the last rebuild used.
  if (FWordWrap && W != FLayoutWidth) {
    FAllStale = true;
    FLayoutStale = true;
  }
  KeepCaretInView();
  UpdateCaret();
  Invalidate();
}

std::unique_ptr<TTextLayout> TTextEditor::MakeLayout(const String& AText) {
  auto L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->BeginUpdate();
  L->SetFont(FFont.get());
  L->SetWordWrap(FWordWrap);
  // At least 1 wide, so a content that has no size yet still gives a positive limit. Without
  // wrapping no limit is set.
  if (FWordWrap && FContent) L->SetMaxSize(TPointF(std::max(1.0f, FContent->Width()), TTextLayout::MaxLayoutSize.Y));
  L->SetText(AText);
  L->EndUpdate();
  return L;
}

float TTextEditor::LineHeight() {
  // Measured from a sample when first needed and kept until FLineHeight goes back to -1. The
  // result is at least 1, because line counts divide by it.
  if (FLineHeight < 0) {
    auto L = MakeLayout(u"Wg");
    FLineHeight = std::max(1.0f, L->TextHeight());
  }
  return FLineHeight;
}

void TTextEditor::SplitIntoLines(TParagraph& P) {
  auto G = std::make_shared<TParagraphGlyphs>();
  P.Layout->ConvertToPath(G->Whole);
  const float LH = LineHeight();
  // The height is rounded to a number of lines, at least one: with a line height of 16, a
  // paragraph 48 high has 3.
  const size_t Lines = size_t(std::max(1L, std::lround(P.Height / LH)));
  G->Figures.resize(Lines);
  G->Paths.resize(Lines);
  // A figure goes with the line its first point lies on.
  const std::vector<TPathPoint>& Points = G->Whole.PointList();
  for (size_t I = 0; I < Points.size();) {
    size_t End = I + 1;
    while (End < Points.size() && Points[End].Kind != TPathPointKind::MoveTo) ++End;
    const size_t Line = size_t(std::clamp<long>(long(std::floor(Points[I].Point.Y / LH)), 0, long(Lines) - 1));
    G->Figures[Line].emplace_back(I, End);
    I = End;
  }
  P.Glyphs = std::move(G);
}

const TPathData* TTextEditor::LinePath(TParagraph& P, size_t ALine) {
  // Null means a line without figures or past the end. A returned path belongs to the paragraph's
  // glyph cache and lasts until LayoutParagraph drops that cache.
  if (!P.Glyphs) SplitIntoLines(P);
  TParagraphGlyphs& G = *P.Glyphs;
  if (ALine >= G.Paths.size() || G.Figures[ALine].empty()) return nullptr;
  if (!G.Paths[ALine]) {
    // Made when the line is first painted: a repaint of a few lines of a long paragraph
    // copies only those.
    auto Path = std::make_unique<TPathData>();
    const std::vector<TPathPoint>& Points = G.Whole.PointList();
    TPointF Curve[3];
    int Pending = 0;
    for (const auto& [From, To] : G.Figures[ALine])
      for (size_t I = From; I < To; ++I) {
        const TPathPoint& Pt = Points[I];
        switch (Pt.Kind) {
          case TPathPointKind::MoveTo: Path->MoveTo(Pt.Point); break;
          case TPathPointKind::LineTo: Path->LineTo(Pt.Point); break;
          case TPathPointKind::CurveTo:
            // A curve is three points: two control points and its end.
            Curve[Pending++] = Pt.Point;
            if (Pending == 3) {
              Path->CurveTo(Curve[0], Curve[1], Curve[2]);
              Pending = 0;
            }
            break;
          case TPathPointKind::Close: Path->ClosePath(); break;
        }
      }
    G.Paths[ALine] = std::move(Path);
  }
  return G.Paths[ALine].get();
}

void TTextEditor::LayoutParagraph(TParagraph& P) {
  // The outlines were taken from the old layout, so they go with it; SplitIntoLines makes new ones
  // when the paragraph is next painted.
  P.Glyphs.reset();
  P.Layout = MakeLayout(P.Text);
  ++FLayoutPasses;
  P.Width = P.Text.empty() ? 0 : P.Layout->TextWidth();
  // An empty paragraph is still one line high, so that the caret has a line to stand on.
  P.Height = P.Text.empty() ? LineHeight() : std::max(LineHeight(), P.Layout->TextHeight());
}

int32_t TTextEditor::ToShown(int32_t APosition) const {
  // With 2 composed characters at 3, plain position 5 becomes 7, while 3 itself stays in front of
  // the composition.
  return !FMarkedText.empty() && APosition > FMarkedAt ? APosition + int32_t(FMarkedText.size()) : APosition;
}

int32_t TTextEditor::FromShown(int32_t AShown) const {
  // With the same numbers, 7 goes back to 5, and 4, which lies inside the composition, goes to 3.
  if (FMarkedText.empty() || AShown <= FMarkedAt) return AShown;
  const int32_t M = int32_t(FMarkedText.size());
  return AShown >= FMarkedAt + M ? AShown - M : FMarkedAt;
}

void TTextEditor::UpdateLayouts() {
  if (!FLayoutStale) return;
  // Cleared at the start, so that a request for geometry made from ContentSizeChanged below uses
  // the finished paragraphs instead of starting a second rebuild.
  FLayoutStale = false;
  String Shown = FLinesSource ? FLinesSource->GetText() : String();
  if (!FMarkedText.empty()) {
    // The text may have become shorter since the composition's place was set.
    FMarkedAt = std::clamp<int32_t>(FMarkedAt, 0, int32_t(Shown.size()));
    Shown.insert(size_t(FMarkedAt), FMarkedText);
  }
  const float W = FContent ? FContent->Width() : 0;
  if (FWordWrap && W != FLayoutWidth) FAllStale = true;
  FLayoutWidth = W;
  const bool Whole = FAllStale;
  struct TOldPlace {
    const TTextLayout* Layout;
    float Top, Height;
    String Text;
  };
  std::vector<TOldPlace> OldPlaces;
  OldPlaces.reserve(FParagraphs.size());
  // Places and texts are noted before the paragraphs are moved out, since the repaint step below
  // compares against them.
  for (const TParagraph& P : FParagraphs) OldPlaces.push_back({P.Layout.get(), P.Top, P.Height, P.Text});
  // Paragraphs whose text is unchanged keep their layout, wherever they moved to.
  std::unordered_multimap<String, TParagraph> Old;
  // A multimap, because paragraphs may have equal text; each entry is taken once. It has to live
  // until the comparison below is done: layouts left in it keep their addresses occupied, so a new
  // layout cannot be mistaken for an old one by its pointer.
  if (!FAllStale)
    for (TParagraph& P : FParagraphs)
      if (P.Layout) {
        String Key = P.Text;
        Old.emplace(std::move(Key), std::move(P));
      }
  FAllStale = false;
  FParagraphs.clear();
  size_t Start = 0;
  float Top = 0, Widest = 0;
  for (;;) {
    // A single-line editor takes the whole text as one paragraph. In a multi-line one "ab\ncd"
    // gives paragraphs starting at 0 and 3, and a text that ends in a break gets an empty last
    // paragraph. Even an empty text gives one paragraph, so index 0 is valid after a rebuild.
    size_t End = FIsMultiLine ? Shown.find(u'\n', Start) : String::npos;
    String Text = Shown.substr(Start, End == String::npos ? String::npos : End - Start);
    TParagraph P;
    auto It = Old.find(Text);
    if (It != Old.end()) {
      P = std::move(It->second);
      Old.erase(It);
    } else {
      P.Text = std::move(Text);
      LayoutParagraph(P);
    }
    P.Start = int32_t(Start);
    P.Top = Top;
    Top += P.Height;
    Widest = std::max(Widest, P.Width);
    FParagraphs.push_back(std::move(P));
    if (End == String::npos) break;
    Start = End + 1;
  }
  // What changed or moved repaints, where it was and where it is now.
  const float ViewTop = -FViewport.Y + (FIsMultiLine ? 0 : (FContent ? (FContent->Height() - LineHeight()) / 2 : 0));
  const float AreaWidth = std::max(Widest, FContent ? FContent->Width() : 0) + FViewport.X + FCaret->Width() + 2;
  auto Area = [&](float T, float H) { return TRectF(-FViewport.X - 2, ViewTop + T, AreaWidth, ViewTop + T + H); };
  if (Whole) {
    Invalidate();
  } else {
    for (size_t I = 0; I < std::max(FParagraphs.size(), OldPlaces.size()); ++I) {
      const TParagraph* N = I < FParagraphs.size() ? &FParagraphs[I] : nullptr;
      const TOldPlace* O = I < OldPlaces.size() ? &OldPlaces[I] : nullptr;
      // Old and new are compared by index. The same layout at the same place needs no repaint;
      // paragraphs pushed down by an inserted one fail this test and repaint at both places.
      if (N && O && N->Layout.get() == O->Layout && N->Top == O->Top && N->Height == O->Height) continue;
      if (N && O && N->Top == O->Top && N->Height == O->Height) {
        // Edited in place: the lines before the one above the edit keep their text and
        // breaks (only a word running into the edited line could move back up).
        size_t K = 0;
        const size_t M = std::min(N->Text.size(), O->Text.size());
        while (K < M && N->Text[K] == O->Text[K]) ++K;
        TRegion At = N->Layout->RegionForRange(TTextRange(int32_t(K), 0));
        // With a line height of 16, an edit on the line at 48 repaints from 32 down to the
        // paragraph's end.
        const float From = At.empty() ? 0 : std::max(0.0f, At.front().Top - LineHeight());
        InvalidateArea(Area(N->Top + From, N->Height - From));
        continue;
      }
      if (N) InvalidateArea(Area(N->Top, N->Height));
      if (O && !(N && N->Top == O->Top && N->Height == O->Height)) InvalidateArea(Area(O->Top, O->Height));
    }
  }
  const TSizeF Size(Widest, Top);
  // Reported only when it changes, and last, once the paragraphs and the size are complete.
  if (Size.cx != FContentSize.cx || Size.cy != FContentSize.cy) {
    FContentSize = Size;
    if (FScrollableContent) FScrollableContent->ContentSizeChanged(Size);
  }
}

TSizeF TTextEditor::ContentSize() {
  UpdateLayouts();
  return FContentSize;
}

int32_t TTextEditor::ParagraphOf(int32_t AShown) {
  UpdateLayouts();
  // Finds the last paragraph that starts at or before the position. With starts 0 and 3, position
  // 2, just before the break, belongs to paragraph 0, and 3 to paragraph 1.
  auto It = std::upper_bound(FParagraphs.begin(), FParagraphs.end(), AShown,
                             [](int32_t P, const TParagraph& Para) { return P < Para.Start; });
  return It == FParagraphs.begin() ? 0 : int32_t(std::distance(FParagraphs.begin(), It)) - 1;
}

TPointF TTextEditor::TextOrigin() {
  UpdateLayouts();
  float X = -FViewport.X, Y = -FViewport.Y;
  const float W = FContent ? FContent->Width() : 0;
  if (!FIsMultiLine && FContent) {
    // A single line sits in the middle of the content's height; a short one follows the
    // alignment.
    Y = (FContent->Height() - LineHeight()) / 2;
    // In a content 100 wide, a text 40 wide starts at 30 when centred and at 60 when trailing. A
    // text that does not fit keeps its scrolled start.
    if (FContentSize.cx < W) {
      if (FHorzAlign == TTextAlign::Center)
        X = (W - FContentSize.cx) / 2;
      else if (FHorzAlign == TTextAlign::Trailing)
        X = W - FContentSize.cx;
    }
  }
  return TPointF(X, Y);
}

void TTextEditor::SetViewportPosition(const TPointF& Value) {
  UpdateLayouts();
  const float W = FContent ? FContent->Width() : 0, H = FContent ? FContent->Height() : 0;
  // The caret's width is included so that a caret at the end of the longest line can come into
  // view: a text of 150, a caret of 1 and a view of 100 allow up to 51. A single line does not
  // scroll vertically.
  TPointF V(std::clamp(Value.X, 0.0f, std::max(0.0f, FContentSize.cx + FCaret->Width() - W)),
            FIsMultiLine ? std::clamp(Value.Y, 0.0f, std::max(0.0f, FContentSize.cy - H)) : 0.0f);
  // An unchanged position ends here, with no call to the scrollable content and no repaint.
  if (V.X == FViewport.X && V.Y == FViewport.Y) return;
  FViewport = V;
  if (FScrollableContent) FScrollableContent->ViewportPositionChanged(V);
  UpdateCaret();
  Invalidate();
}

void TTextEditor::KeepCaretInView() {
  if (!FContent || !FLinesSource) return;
  // The rectangle already has the scrolling taken off, so its overshoot is the distance still to
  // scroll: a caret of width 1 at 120 in a view of 100 adds 21.
  const TRectF C = CaretRectAt(FLinesSource->GetCaretPosition());
  const float W = FContent->Width(), H = FContent->Height();
  TPointF V = FViewport;
  if (C.Left < 0) V.X += C.Left;
  if (C.Left + FCaret->Width() > W) V.X += C.Left + FCaret->Width() - W;
  if (FIsMultiLine) {
    if (C.Top < 0) V.Y += C.Top;
    if (C.Bottom > H) V.Y += C.Bottom - H;
  }
  SetViewportPosition(V);
}

void TTextEditor::UpdateCaret() {
  if (!FLinesSource) return;
  int32_t Shown = ToShown(FLinesSource->GetCaretPosition());
  // During a composition the caret stands at the cursor within the composed text, not at the
  // source's position.
  if (!FMarkedText.empty()) Shown = FMarkedAt + FMarkedCursor;
  const int32_t I = ParagraphOf(Shown);
  TParagraph& P = FParagraphs[size_t(I)];
  const TPointF O = TextOrigin();
  TRegion R = P.Layout->RegionForRange(TTextRange(Shown - P.Start, 0));
  // If the layout gives no rectangle, or one without height, a line height stands in, so that the
  // caret keeps a visible size.
  TRectF Rect = R.empty() ? TRectF(0, 0, 0, LineHeight()) : R.front();
  if (Rect.Height() <= 0) Rect.Bottom = Rect.Top + LineHeight();
  Rect.Offset(O.X, O.Y + P.Top);
  const bool Visible = CanEdit() && !FLinesSource->GetReadOnly();
  // A caret that neither moved nor changed its visibility costs no repaint; otherwise both the old
  // and the new place are marked.
  if (!(Rect == FCaret->Rect()) || Visible != FCaret->Visible()) {
    const float W = FCaret->Width();
    const TRectF Old = FCaret->Rect();
    InvalidateArea(TRectF(Old.Left, Old.Top, Old.Left + W, Old.Bottom));
    InvalidateArea(TRectF(Rect.Left, Rect.Top, Rect.Left + W, Rect.Bottom));
  }
  FCaret->SetRect(Rect);
  FCaret->SetVisible(Visible);
}

// --- Geometry ---

TRectF TTextEditor::CaretRectAt(int32_t APosition) {
  // Takes a plain position and, unlike UpdateCaret, pays no attention to the cursor within a
  // composition. The result is in content coordinates, with scrolling applied.
  const int32_t Shown = ToShown(APosition);
  const int32_t I = ParagraphOf(Shown);
  TParagraph& P = FParagraphs[size_t(I)];
  const TPointF O = TextOrigin();
  TRegion R = P.Layout->RegionForRange(TTextRange(Shown - P.Start, 0));
  TRectF Rect = R.empty() ? TRectF(0, 0, 0, LineHeight()) : R.front();
  if (Rect.Height() <= 0) Rect.Bottom = Rect.Top + LineHeight();
  Rect.Offset(O.X, O.Y + P.Top);
  return Rect;
}

int32_t TTextEditor::PositionAtPoint(const TPointF& APoint) {
  UpdateLayouts();
  const TPointF O = TextOrigin();
  const float Y = APoint.Y - O.Y;
  // A point above the text falls to the first paragraph and one below it to the last, so a click
  // outside the lines still finds a position.
  size_t I = 0;
  while (I + 1 < FParagraphs.size() && Y >= FParagraphs[I].Top + FParagraphs[I].Height) ++I;
  TParagraph& P = FParagraphs[I];
  const int32_t InPara = P.Layout->PositionAtPoint(TPointF(APoint.X - O.X, Y - P.Top));
  // A point on composed text gives the plain position where the composition stands.
  return FromShown(P.Start + std::clamp<int32_t>(InPara, 0, int32_t(P.Text.size())));
}

std::vector<TRectF> TTextEditor::SelectionRects(int32_t APos, int32_t ALength) {
  std::vector<TRectF> Out;
  // A selection made backwards has a negative length: position 5 with length -3 becomes position 2
  // with length 3.
  if (ALength < 0) {
    APos += ALength;
    ALength = -ALength;
  }
  if (ALength == 0) return Out;
  const int32_t A = ToShown(APos), B = ToShown(APos + ALength);
  const TPointF O = TextOrigin();
  for (int32_t I = ParagraphOf(A); I < int32_t(FParagraphs.size()); ++I) {
    TParagraph& P = FParagraphs[size_t(I)];
    if (P.Start > B) break;
    // Selecting 0 to 3 in "ab\ncd" covers 0 to 2 of the first paragraph. As 3 is past its end at
    // 2, the break is selected too and gets the strip. The second paragraph starts at 3 and adds
    // nothing.
    const int32_t S = std::max(A, P.Start) - P.Start;
    const int32_t E = std::min<int32_t>(B - P.Start, int32_t(P.Text.size()));
    if (E > S)
      for (TRectF R : P.Layout->RegionForRange(TTextRange(S, E - S))) {
        R.Offset(O.X, O.Y + P.Top);
        Out.push_back(R);
      }
    // A selected paragraph break shows as a narrow strip at the paragraph's end.
    if (FIsMultiLine && B > P.Start + int32_t(P.Text.size())) {
      TRegion C = P.Layout->RegionForRange(TTextRange(int32_t(P.Text.size()), 0));
      TRectF R = C.empty() ? TRectF(0, 0, 0, LineHeight()) : C.back();
      if (R.Height() <= 0) R.Bottom = R.Top + LineHeight();
      R.Right = R.Left + LineHeight() / 3;
      R.Offset(O.X, O.Y + P.Top);
      Out.push_back(R);
    }
  }
  return Out;
}

std::vector<TRectF> TTextEditor::VisibleSelectionRects() {
  std::vector<TRectF> Out;
  if (!FLinesSource || !FContent) return Out;
  // Rectangles that touch the content are kept whole, not clipped. Painting and the record in
  // FShownSelection both use this set, so what was drawn is also what gets repainted.
  const TRectF Box = FContent->LocalRect();
  for (const TRectF& R : SelectionRects(FLinesSource->GetSelStart(), FLinesSource->GetSelLength()))
    if (R.Right >= Box.Left && R.Left <= Box.Right && R.Bottom >= Box.Top && R.Top <= Box.Bottom) Out.push_back(R);
  return Out;
}

std::vector<TRectF> TTextEditor::MarkedTextRects() {
  std::vector<TRectF> Out;
  if (FMarkedText.empty()) return Out;
  // This is a position in the shown text already, so it must not pass through ToShown.
  const int32_t A = FMarkedAt;
  const int32_t I = ParagraphOf(A);
  TParagraph& P = FParagraphs[size_t(I)];
  const TPointF O = TextOrigin();
  for (TRectF R : P.Layout->RegionForRange(TTextRange(A - P.Start, int32_t(FMarkedText.size())))) {
    R.Offset(O.X, O.Y + P.Top);
    Out.push_back(R);
  }
  return Out;
}

TRectF TTextEditor::GetSelectionRect() {
  // Gives the caret's rectangle, brought up to date, whatever is selected.
  UpdateCaret();
  return FCaret->Rect();
}

int32_t TTextEditor::LineCount() {
  UpdateLayouts();
  int32_t N = 0;
  const float H = LineHeight();
  // Wrapped lines count: heights of 16 and 48 at a line height of 16 make 1 + 3 = 4.
  for (const TParagraph& P : FParagraphs) N += std::max(1, int32_t(std::lround(P.Height / H)));
  return N;
}

int32_t TTextEditor::LineOfPosition(int32_t APosition) {
  const TRectF C = CaretRectAt(APosition);
  const TPointF O = TextOrigin();
  // Rounds to the nearest line, as a top need not be an exact multiple: 33 at a line height of 16
  // gives floor(2.56) = 2.
  return int32_t(std::floor((C.Top - O.Y) / LineHeight() + 0.5f));
}

// --- Caret movement ---

int32_t TTextEditor::NextCaretPosition(int32_t APosition) {
  const String& T = FLinesSource->GetText();
  if (APosition >= int32_t(T.size())) return int32_t(T.size());
  UpdateLayouts();
  if (!FMarkedText.empty()) {
    // The stops of the shown text would count the preedit: use the plain text.
    auto L = MakeLayout(T);
    return L->NextCaretPosition(APosition);
  }
  const int32_t I = ParagraphOf(APosition);
  const TParagraph& P = FParagraphs[size_t(I)];
  // The break takes one position and is in no paragraph's layout. In "ab\ncd" this steps from 2 to
  // 3, and PriorCaretPosition steps from 3 to 2.
  if (APosition >= P.Start + int32_t(P.Text.size())) return APosition + 1;  // the paragraph break
  return P.Start + P.Layout->NextCaretPosition(APosition - P.Start);
}

int32_t TTextEditor::PriorCaretPosition(int32_t APosition) {
  if (APosition <= 0) return 0;
  UpdateLayouts();
  if (!FMarkedText.empty()) {
    auto L = MakeLayout(FLinesSource->GetText());
    return L->PriorCaretPosition(APosition);
  }
  const int32_t I = ParagraphOf(APosition);
  const TParagraph& P = FParagraphs[size_t(I)];
  if (APosition == P.Start) return APosition - 1;  // back over the paragraph break
  return P.Start + P.Layout->PriorCaretPosition(APosition - P.Start);
}

int32_t TTextEditor::NextWordPosition(int32_t APosition) {
  const String& T = FLinesSource->GetText();
  const int32_t N = int32_t(T.size());
  if (APosition >= N) return N;
  auto L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->SetText(T);
  // Stops are segment borders in ascending order, and the look at the following stop below relies
  // on the last one being the text's length. With stops 0, 3, 4 and 7 for "foo bar", a move from 0
  // passes the blank segment at 3 and lands on 4.
  const std::vector<int32_t> W = L->WordStops();
  // The start of the next segment that is not blank, past the one the caret is in.
  auto It = std::upper_bound(W.begin(), W.end(), APosition);
  for (; It != W.end(); ++It) {
    const int32_t S = *It;
    if (S >= N) return N;
    const int32_t E = *std::next(It);
    // A line break is blank as well, but in a multi-line editor it counts as a stop, so word moves
    // halt at the end of a line.
    if (!IsBlankSegment(T, S, E) || (FIsMultiLine && T[size_t(S)] == u'\n')) return S;
  }
  return N;
}

int32_t TTextEditor::PriorWordPosition(int32_t APosition) {
  const String& T = FLinesSource->GetText();
  if (APosition <= 0) return 0;
  auto L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->SetText(T);
  const std::vector<int32_t> W = L->WordStops();
  // The step back from here gives the last stop before the caret. In "foo bar", 7 leads to 4, and
  // 4 leads past the blank at 3 to 0.
  auto It = std::lower_bound(W.begin(), W.end(), APosition);
  while (It != W.begin()) {
    --It;
    const int32_t S = *It;
    const int32_t E = *std::next(It);
    if (!IsBlankSegment(T, S, E) || (FIsMultiLine && T[size_t(S)] == u'\n')) return S;
  }
  return 0;
}

TTextRange TTextEditor::WordAt(int32_t APosition) {
  const String& T = FLinesSource->GetText();
  const int32_t N = int32_t(T.size());
  if (N == 0) return TTextRange(0, 0);
  auto L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->SetText(T);
  const std::vector<int32_t> W = L->WordStops();
  const int32_t P = std::clamp(APosition, 0, N);
  // It is to be the end of the segment that holds P. The two corrections keep a stop on either
  // side, so a P at the text's end gets the last segment.
  auto It = std::upper_bound(W.begin(), W.end(), P);
  if (It == W.end()) --It;
  if (It == W.begin()) ++It;
  int32_t A = *std::prev(It), B = *It;
  // At the end of a word the caret belongs to it rather than to the space after it.
  if (A == P && A > 0 && IsBlankSegment(T, A, B)) {
    auto Prev = std::prev(It);
    if (Prev != W.begin()) {
      // In "foo bar", position 3 first finds the blank from 3 to 4; here that becomes 0 to 3.
      B = A;
      A = *std::prev(Prev);
    }
  }
  return TTextRange(A, B - A);
}

void TTextEditor::MoveCaret(int32_t APosition, bool AExtend) { MoveCaretTo(APosition, AExtend, false); }

void TTextEditor::MoveCaretTo(int32_t APosition, bool AExtend, bool AKeepX) {
  if (!FLinesSource) return;
  const int32_t N = int32_t(FLinesSource->GetText().size());
  APosition = std::clamp(APosition, 0, N);
  // SetSelection may lead to CaretChanged, which clears FDesiredX, so the value is held here and
  // stored again at the end.
  const float Desired = AKeepX ? FDesiredX : -1;
  if (AExtend) {
    // The anchor is the end of the selection the caret is not at.
    const int32_t S = FLinesSource->GetSelStart(), L = FLinesSource->GetSelLength();
    const int32_t Caret = FLinesSource->GetCaretPosition();
    // With 2 to 5 selected and the caret at 5, the anchor is 2, and a move to 1 stores position 2
    // with length -1. With the caret at 2 the anchor is 5.
    int32_t Anchor = S;
    if (L != 0 && Caret == S) Anchor = S + L;
    if (L == 0) Anchor = Caret;
    FLinesSource->SetSelection(Anchor, APosition - Anchor, APosition);
  } else {
    FLinesSource->SetSelection(APosition, 0, APosition);
  }
  FDesiredX = Desired;
}

int32_t TTextEditor::VisualLineStep(int32_t APosition, int32_t ALines) {
  const TRectF C = CaretRectAt(APosition);
  // The first vertical step records the caret's X and later ones aim for it, so passing through a
  // short line does not lose the column.
  if (FDesiredX < 0) FDesiredX = C.Left;
  const float X = FDesiredX;
  // Aims at the middle of the target line, clear of its borders, where rounding could pick a
  // neighbour.
  const float Y = (C.Top + C.Bottom) / 2 + float(ALines) * LineHeight();
  const TPointF O = TextOrigin();
  // Above the text, a step up from the first line goes to the start of the text, while a longer
  // jump from a lower line lands on the first line at the same X.
  if (Y < O.Y) return ALines < 0 && APosition > 0 && C.Top <= O.Y + 0.5f ? 0 : PositionAtPoint(TPointF(X, O.Y + 1));
  if (Y >= O.Y + FContentSize.cy) return int32_t(FLinesSource->GetText().size());
  return PositionAtPoint(TPointF(X, Y));
}

int32_t TTextEditor::LineEdge(int32_t APosition, bool AEnd) {
  if (!FIsMultiLine) return AEnd ? int32_t(FLinesSource->GetText().size()) : 0;
  const TRectF C = CaretRectAt(APosition);
  const float Y = (C.Top + C.Bottom) / 2;
  // Far enough to be past the line, near enough for a float to tell its stops apart.
  int32_t P = PositionAtPoint(TPointF(AEnd ? 1e5f : -1e5f, Y));
  // A wrapped line ends before the space it hangs at the break.
  if (AEnd) {
    const String& T = FLinesSource->GetText();
    const int32_t I = ParagraphOf(ToShown(P));
    const TParagraph& Para = FParagraphs[size_t(I)];
    const int32_t ParaEnd = Para.Start + int32_t(Para.Text.size());
    // A wrapped line "hello " gives 6, and the space in front of that moves the result to 5. At
    // the paragraph's own end trailing spaces are kept.
    if (P < ParaEnd && P > 0 && u_isUWhiteSpace(T[size_t(P - 1)])) --P;
  }
  return P;
}

void TTextEditor::DeleteBy(bool AForward, bool AWord) {
  const int32_t S = FLinesSource->GetSelStart(), L = FLinesSource->GetSelLength();
  // A selection is deleted as a whole, whatever the direction or unit. Its length may be negative,
  // hence the minimum and the absolute value.
  if (L != 0) {
    FLinesSource->ReplaceRange(std::min(S, S + L), std::abs(L), String(), TTextEditKind::Delete);
    return;
  }
  const int32_t C = FLinesSource->GetCaretPosition();
  const int32_t To = AForward ? (AWord ? NextWordPosition(C) : NextCaretPosition(C))
                              : (AWord ? PriorWordPosition(C) : PriorCaretPosition(C));
  // At the text's start or end nothing lies in that direction, and no empty edit is sent.
  if (To == C) return;
  FLinesSource->ReplaceRange(std::min(C, To), std::abs(To - C), String(), TTextEditKind::Delete);
}

// --- Input ---

void TTextEditor::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (!FLinesSource) return;
  const bool Ctrl = Shift.Contains(ssCtrl), Sh = Shift.Contains(ssShift), Alt = Shift.Contains(ssAlt);
  const int32_t Caret = FLinesSource->GetCaretPosition();
  const int32_t S = FLinesSource->GetSelStart(), L = FLinesSource->GetSelLength();
  const int32_t SelA = std::min(S, S + L), SelB = std::max(S, S + L);
  // Both are references, so zeroing them shows the caller that the key was used. Keys that are not
  // handled return with their values intact.
  auto Consume = [&] {
    Key = 0;
    KeyChar = 0;
  };
  if (Key != 0) {
    if (Alt && !Ctrl) return;
    switch (Key) {
      case vkLeft:
        // A plain arrow key with a selection drops it and goes to its edge on that side, instead
        // of stepping on from the caret.
        if (L != 0 && !Sh && !Ctrl)
          MoveCaret(SelA, false);
        else
          MoveCaret(Ctrl ? PriorWordPosition(Caret) : PriorCaretPosition(Caret), Sh);
        return Consume();
      case vkRight:
        if (L != 0 && !Sh && !Ctrl)
          MoveCaret(SelB, false);
        else
          MoveCaret(Ctrl ? NextWordPosition(Caret) : NextCaretPosition(Caret), Sh);
        return Consume();
      case vkHome: MoveCaret(Ctrl ? 0 : LineEdge(Caret, false), Sh); return Consume();
      case vkEnd:
        MoveCaret(Ctrl ? int32_t(FLinesSource->GetText().size()) : LineEdge(Caret, true), Sh);
        return Consume();
      case vkUp:
      case vkDown:
      case vkPrior:
      case vkNext: {
        // Returned without being consumed, which leaves these keys to whatever surrounds a
        // single-line editor.
        if (!FIsMultiLine) return;
        // The whole lines that fit in the view, at least one: a height of 100 at a line height of
        // 16 gives 6.
        const float Page = FContent ? std::max(1.0f, std::floor(FContent->Height() / LineHeight())) : 1;
        const int32_t Lines = Key == vkUp ? -1 : Key == vkDown ? 1 : Key == vkPrior ? -int32_t(Page) : int32_t(Page);
        // Worked out before scrolling, as it is measured from the caret's present place in the
        // view. The result is a text position, which scrolling does not alter.
        const int32_t To = VisualLineStep(Caret, Lines);
        if (Key == vkPrior || Key == vkNext)
          SetViewportPosition(TPointF(FViewport.X, FViewport.Y + float(Lines) * LineHeight()));
        MoveCaretTo(To, Sh, true);
        return Consume();
      }
      case vkBack: DeleteBy(false, Ctrl); return Consume();
      case vkDelete:
        if (Sh && !Ctrl)
          FLinesSource->CutToClipboard();
        else
          DeleteBy(true, Ctrl);
        return Consume();
      case vkInsert:
        if (Ctrl && !Sh) {
          FLinesSource->CopyToClipboard();
          return Consume();
        }
        if (Sh && !Ctrl) {
          FLinesSource->PasteFromClipboard();
          return Consume();
        }
        return;
      case vkReturn:
        if (!FIsMultiLine || Ctrl) return;
        FLinesSource->ReplaceRange(SelA, SelB - SelA, u"\n", TTextEditKind::Typing);
        return Consume();
      default: break;
    }
    if (Ctrl && !Alt) {
      switch (Key) {
        case 'A': FLinesSource->SelectAll(); return Consume();
        case 'C': FLinesSource->CopyToClipboard(); return Consume();
        case 'X': FLinesSource->CutToClipboard(); return Consume();
        case 'V': FLinesSource->PasteFromClipboard(); return Consume();
        case 'Z':
          if (Sh)
            FLinesSource->Redo();
          else
            FLinesSource->Undo();
          return Consume();
        case 'Y': FLinesSource->Redo(); return Consume();
        default: return;
      }
    }
    return;
  }
  // A typed character (AltGr arrives as Ctrl+Alt and types).
  if (KeyChar < 32 || KeyChar == 127 || (Ctrl && !Alt)) return;
  FLinesSource->ReplaceRange(SelA, SelB - SelA, String(1, KeyChar), TTextEditKind::Typing);
  Consume();
}

void TTextEditor::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button != mbLeft || !FLinesSource) return;
  const int32_t P = PositionAtPoint(TPointF(X, Y));
  if (Shift.Contains(ssDouble)) {
    const TTextRange W = WordAt(P);
    FLinesSource->SetSelection(W.Pos, W.Length, W.Pos + W.Length);
    // Switched off so that moving the mouse before the button is released does not replace the
    // word selection.
    FSelecting = false;
    return;
  }
  MoveCaret(P, Shift.Contains(ssShift));
  FSelecting = true;
}

void TTextEditor::MouseMove(TShiftState /*Shift*/, float X, float Y) {
  if (!FSelecting) return;
  // Extending keeps the anchor that the press set, so the selection can grow and shrink on both
  // sides of it.
  MoveCaret(PositionAtPoint(TPointF(X, Y)), true);
}

void TTextEditor::MouseUp(TMouseButton /*Button*/, TShiftState /*Shift*/, float /*X*/, float /*Y*/) {
  FSelecting = false;
}

// --- Input method ---

void TTextEditor::SetMarkedText(const String& AText, int32_t ACursor) {
  if (AText.empty() && FMarkedText.empty()) return;
  // The place is fixed when a composition begins and kept while its text changes; an empty text
  // ends it. The lines source is not changed here.
  if (FMarkedText.empty() && FLinesSource) {
    // The composition replaces the selection when it is committed; it shows at its start.
    const int32_t S = FLinesSource->GetSelStart(), L = FLinesSource->GetSelLength();
    FMarkedAt = L != 0 ? std::min(S, S + L) : FLinesSource->GetCaretPosition();
  }
  FMarkedText = AText;
  FMarkedCursor = std::clamp<int32_t>(ACursor, 0, int32_t(AText.size()));
  FLayoutStale = true;
  KeepCaretInView();
  UpdateCaret();
  Invalidate();
}

// --- Painting ---

void TTextEditor::DrawSelection(TCanvas* ACanvas) {
  if (!ACanvas || !FShowSelection) return;
  for (const TRectF& R : VisibleSelectionRects()) ACanvas->FillRect(R, 1, FSelectionFill.get());
}

void TTextEditor::RenderText(TCanvas* ACanvas, TAlphaColor AColor) {
  if (!ACanvas) return;
  UpdateLayouts();
  const TPointF O = TextOrigin();
  const float H = FContent ? FContent->Height() : 0;
  // A colour argument of 0 stands for the font colour.
  const TAlphaColor Color = AColor != 0 ? AColor : FFontColor;
  // The layouts stay at (0, 0), where their geometry and drawn outlines were made: each is
  // drawn moved into place by the canvas's matrix, so scrolling lays nothing out again.
  // Each visual line is filled on its own, so a repaint of a few lines of a long paragraph
  // fills only those.
  const TMatrix Saved = ACanvas->Matrix();
  TBrush Brush(TBrushKind::Solid, Color);
  const float LH = LineHeight();
  for (TParagraph& P : FParagraphs) {
    if (FIsMultiLine && (O.Y + P.Top + P.Height < 0 || O.Y + P.Top > H)) continue;
    if (P.Text.empty()) continue;
    if (FContent && !FContent->IsInUpdateRects(TRectF(O.X - 2, O.Y + P.Top, O.X + P.Width + 2, O.Y + P.Top + P.Height)))
      continue;
    if (!P.Glyphs) SplitIntoLines(P);
    bool Moved = false;
    for (size_t L = 0; L < P.Glyphs->Figures.size(); ++L) {
      const float Y = O.Y + P.Top + float(L) * LH;
      if (FContent && !FContent->IsInUpdateRects(TRectF(O.X - 2, Y - 2, O.X + P.Width + 2, Y + LH + 2))) continue;
      const TPathData* Path = LinePath(P, L);
      if (!Path) continue;
      if (!Moved) {
        // Done once for a paragraph, and only when one of its lines is really drawn. It starts
        // from the saved matrix, so the offsets of earlier paragraphs do not add up.
        ACanvas->SetMatrix(Saved);
        ACanvas->MultiplyMatrix(TMatrix::CreateTranslation(O.X, O.Y + P.Top));
        Moved = true;
      }
      ACanvas->FillPath(Path, 1, &Brush);
    }
  }
  // Restored before the underline, whose rectangles already include the text's origin.
  ACanvas->SetMatrix(Saved);
  // The preedit is underlined.
  if (!FMarkedText.empty()) {
    TBrush Line(TBrushKind::Solid, Color);
    for (const TRectF& R : MarkedTextRects())
      ACanvas->FillRect(TRectF(R.Left, R.Bottom - 1, R.Right, R.Bottom), 1, &Line);
  }
}

void TTextEditor::DrawCaret(TCanvas* ACanvas) {
  if (!ACanvas) return;
  // Layout or scrolling may have moved the caret's place since it was last worked out.
  UpdateCaret();
  if (!FCaret->Displayed()) return;
  const TRectF& R = FCaret->Rect();
  TBrush B(TBrushKind::Solid, FCaret->Color());
  ACanvas->FillRect(TRectF(R.Left, R.Top, R.Left + FCaret->Width(), R.Bottom), 1, &B);
}

void TTextEditor::PaintContent(TCanvas* ACanvas) {
  // The order is the stacking: the selection at the bottom, the text over it, the caret on top.
  DrawSelection(ACanvas);
  RenderText(ACanvas);
  DrawCaret(ACanvas);
}
