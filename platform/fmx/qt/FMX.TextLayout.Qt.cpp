#include "FMX.TextLayout.Qt.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "FMX.Canvas.Qt.h"

namespace {

constexpr char16_t kEllipsis = u'\u2026';
// Widths within this much of the room still fit (float sums of advances).
constexpr double kFitSlack = 0.01;

QString ToQString(std::u16string_view S) { return QString::fromUtf16(S.data(), qsizetype(S.size())); }

// The paint device the layouts measure on: 72 dots per inch, so that a font's point size
// is its size in canvas units. One per thread (paint devices are not shared).
QPaintDevice* MetricsDevice() {
  thread_local QImage Device = [] {
    QImage I(1, 1, QImage::Format_ARGB32_Premultiplied);
    I.setDotsPerMeterX(2835);  // 72.009 dpi, which Qt rounds to 72
    I.setDotsPerMeterY(2835);
    return I;
  }();
  return &Device;
}

QFont ToQFont(const TFont& F) {
  QFont Q(ToQString(F.Family()));
  Q.setPointSizeF(std::max(0.01, double(F.Size())));
  Q.setBold(F.Style().Contains(fsBold));
  Q.setItalic(F.Style().Contains(fsItalic));
  Q.setUnderline(F.Style().Contains(fsUnderline));
  Q.setStrikeOut(F.Style().Contains(fsStrikeOut));
  Q.setHintingPreference(QFont::PreferNoHinting);
  Q.setKerning(true);
  return Q;
}

bool IsSpaceUnit(char16_t C) { return QChar(C).isSpace(); }

// Every boundary of the kind in S, ascending, 0 and S's length included.
std::vector<int32_t> Boundaries(QTextBoundaryFinder::BoundaryType Type, const QString& S) {
  std::vector<int32_t> R{0};
  QTextBoundaryFinder F(Type, S);
  for (qsizetype P = F.toNextBoundary(); P >= 0; P = F.toNextBoundary())
    if (P > R.back()) R.push_back(int32_t(P));
  if (R.back() != int32_t(S.size())) R.push_back(int32_t(S.size()));
  return R;
}

}  // namespace

struct TTextLayoutQt::TImpl {
  // One shown line: a line of a paragraph's layout, or the only line of a layout of its
  // trimmed text. Positions are indices into Text.
  struct TLine {
    QTextLayout* Layout = nullptr;
    int LineIndex = 0;
    int32_t Offset = 0;  // the index in Text of the layout's first unit
    int32_t Start = 0;
    int32_t End = 0;    // the end of the text the line stands for (hidden text included)
    int32_t Keep = -1;  // trimmed: where the kept text ends (the ellipsis stands after it)
    double Left = 0;
    double Top = 0;
    double Width = 0;
    QTextLine Line() const { return Layout->lineAt(LineIndex); }
  };

  std::vector<std::unique_ptr<QTextLayout>> Layouts;
  std::vector<TLine> Lines;
  QFont Font;
  double LineHeight = 0;
  double Ascent = 0;
  double LineGap = 0;
  double OffsetY = 0;
  TRectF TextRect;

  QTextOption Options(bool Wrap, bool RightToLeft) const {
    QTextOption O;
    O.setWrapMode(Wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    O.setTextDirection(RightToLeft ? Qt::RightToLeft : Qt::LayoutDirectionAuto);
    // Lines are placed across by the layout itself.
    O.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    O.setUseDesignMetrics(true);
    // An unwrapped line's trailing spaces take room; at a wrap they hang.
    if (!Wrap) O.setFlags(QTextOption::IncludeTrailingSpaces);
    return O;
  }

  QTextLayout* NewLayout(const QString& S, bool Wrap, bool RightToLeft) {
    Layouts.push_back(std::make_unique<QTextLayout>(S, Font, MetricsDevice()));
    QTextLayout* L = Layouts.back().get();
    L->setTextOption(Options(Wrap, RightToLeft));
    L->setCacheEnabled(true);
    return L;
  }

  // The line of paragraph text Para (at PS in Text) from A to B cut to fit Room with an
  // ellipsis, standing for the text up to HiddenEnd; Force: the ellipsis is shown even
  // when the whole line would fit.
  TLine Trimmed(const QString& Para, int32_t PS, int32_t A, int32_t B, double Room, bool Force, int32_t HiddenEnd,
                TTextTrimming Trimming, bool RightToLeft) {
    QFontMetricsF M(Font, MetricsDevice());
    const double Dots = M.horizontalAdvance(QString(QChar(kEllipsis)));
    auto Fits = [&](int32_t C) { return M.horizontalAdvance(Para.mid(A, C - A)) + Dots <= Room + kFitSlack; };
    // Where the kept text may end: before a word (word trimming) or a cluster; the widest
    // that fits, found by halving (the width grows with the kept text).
    auto Widest = [&](QTextBoundaryFinder::BoundaryType Type) {
      std::vector<int32_t> Cuts;
      for (int32_t C : Boundaries(Type, Para))
        if (C >= A && C <= B && (Force || C < B)) Cuts.push_back(C);
      auto It = std::partition_point(Cuts.begin(), Cuts.end(), Fits);
      return It == Cuts.begin() ? -1 : *std::prev(It);
    };
    int32_t Keep = -1;
    if (Trimming == TTextTrimming::Word) Keep = Widest(QTextBoundaryFinder::Line);
    if (Keep < 0 || (Keep == A && Trimming == TTextTrimming::Word)) Keep = Widest(QTextBoundaryFinder::Grapheme);
    if (Keep < 0) Keep = A;
    while (Keep > A && IsSpaceUnit(Para[Keep - 1].unicode())) --Keep;
    QTextLayout* L = NewLayout(Para.mid(A, Keep - A) + QChar(kEllipsis), false, RightToLeft);
    L->beginLayout();
    QTextLine Q = L->createLine();
    Q.setLineWidth(std::max(0.0, Room));
    L->endLayout();
    TLine R;
    R.Layout = L;
    R.Offset = PS + A;
    R.Start = PS + A;
    R.End = HiddenEnd;
    R.Keep = PS + Keep;
    R.Width = Q.naturalTextWidth();
    return R;
  }

  // The position in Text of layout position P of line L.
  int32_t TextPos(const TLine& L, int P) const {
    if (L.Keep < 0) return L.Offset + P;
    const int KeepLen = L.Keep - L.Offset;
    return P <= KeepLen ? L.Offset + P : L.End;  // past the ellipsis: the hidden text's end
  }

  // The x of caret position A (in Text) on line L, in layout coordinates.
  double CaretX(const TLine& L, int32_t A) const {
    QTextLine Q = L.Line();
    if (L.Keep >= 0 && A > L.Keep) return Q.cursorToX(L.Keep - L.Offset + 1);  // after the ellipsis
    return Q.cursorToX(std::clamp(A, L.Start, L.End) - L.Offset);
  }

  TPointF Origin(const TTextLayout& T) const { return {T.TopLeft().X, T.TopLeft().Y + float(OffsetY)}; }
};

TTextLayoutQt::TTextLayoutQt(TCanvas* ACanvas) : TTextLayout(ACanvas), FImpl(std::make_unique<TImpl>()) {}

TTextLayoutQt::~TTextLayoutQt() = default;

TTextLayoutClass TTextLayoutQt::LayoutClassRec() {
  static const TTextLayoutClassRec C{u"TTextLayoutQt",
                                     [](TCanvas* ACanvas) { return std::make_unique<TTextLayoutQt>(ACanvas); }};
  return &C;
}

void TTextLayoutQt::DoRenderLayout() {
  TImpl& I = *FImpl;
  I.Lines.clear();
  I.Layouts.clear();
  I.Font = ToQFont(*Font());
  {
    QFontMetricsF M(I.Font, MetricsDevice());
    I.LineGap = std::max(0.0, M.leading());
    I.Ascent = M.ascent();
    I.LineHeight = M.ascent() + M.descent() + I.LineGap;
  }
  const std::u16string_view Text = this->Text();
  const double RoomX = MaxSize().X, RoomY = MaxSize().Y;
  const bool Trim = Trimming() != TTextTrimming::None;
  // With trimming, lines below the room are dropped and the last one shown says so.
  size_t MaxLines = std::numeric_limits<size_t>::max();
  if (Trim && I.LineHeight > 0) MaxLines = std::max<size_t>(1, size_t(std::floor((RoomY + kFitSlack) / I.LineHeight)));
  auto MoreTextAfter = [&](size_t P) {
    for (; P < Text.size(); ++P)
      if (!IsSpaceUnit(Text[P]) && !ParagraphSeparatorLength(Text, P)) return true;
    return false;
  };
  size_t PS = 0;
  while (I.Lines.size() < MaxLines) {
    size_t PE = PS;
    while (PE < Text.size() && !ParagraphSeparatorLength(Text, PE)) ++PE;
    const QString Para = ToQString(Text.substr(PS, PE - PS));
    QTextLayout* L = I.NewLayout(Para, WordWrap(), RightToLeft());
    // The paragraph's lines, then the ones to show.
    std::vector<int> Ends;
    L->beginLayout();
    for (;;) {
      QTextLine Q = L->createLine();
      if (!Q.isValid()) break;
      Q.setLineWidth(std::max(0.0, RoomX));
      Ends.push_back(Q.textStart() + Q.textLength());
      if (Ends.size() >= MaxLines - I.Lines.size()) break;
    }
    L->endLayout();
    if (Ends.empty()) Ends.push_back(0);  // an empty paragraph is an empty line
    int LS = 0;
    for (size_t N = 0; N < Ends.size() && I.Lines.size() < MaxLines; ++N) {
      const int LE = Ends[N];
      const bool Last = I.Lines.size() + 1 == MaxLines && (LE < int(Para.size()) || MoreTextAfter(PE));
      TImpl::TLine Line;
      Line.Layout = L;
      Line.LineIndex = int(N);
      Line.Offset = int32_t(PS);
      Line.Start = int32_t(PS) + LS;
      Line.End = int32_t(PS) + LE;
      Line.Width = N < size_t(L->lineCount()) ? L->lineAt(int(N)).naturalTextWidth() : 0;
      if (Trim && (Last || Line.Width > RoomX + kFitSlack))
        Line = I.Trimmed(Para, int32_t(PS), LS, LE, RoomX, Last, Last ? int32_t(Text.size()) : int32_t(PS) + LE,
                         Trimming(), RightToLeft());
      I.Lines.push_back(Line);
      LS = LE;
    }
    if (PE >= Text.size()) break;
    PS = PE + size_t(ParagraphSeparatorLength(Text, PE));
  }
  // Lines stacked from the top; each placed across by the horizontal alignment.
  for (size_t N = 0; N < I.Lines.size(); ++N) {
    TImpl::TLine& L = I.Lines[N];
    L.Top = double(N) * I.LineHeight;
    TTextAlign H = HorizontalAlign();
    if (RightToLeft() && H != TTextAlign::Center)
      H = H == TTextAlign::Leading ? TTextAlign::Trailing : TTextAlign::Leading;
    L.Left = H == TTextAlign::Leading ? 0 : H == TTextAlign::Center ? (RoomX - L.Width) / 2 : RoomX - L.Width;
    if (L.LineIndex < L.Layout->lineCount())
      L.Line().setPosition(QPointF(L.Left, L.Top + I.LineGap / 2));
    else
      L.Layout = nullptr;  // an empty paragraph's line has no QTextLine
  }
  const double Height = double(I.Lines.size()) * I.LineHeight;
  const TTextAlign V = VerticalAlign();
  I.OffsetY = V == TTextAlign::Leading ? 0 : V == TTextAlign::Center ? (RoomY - Height) / 2 : RoomY - Height;
  double Left = I.Lines.empty() ? 0 : I.Lines[0].Left, Right = Left;
  for (const TImpl::TLine& L : I.Lines) {
    Left = std::min(Left, L.Left);
    Right = std::max(Right, L.Left + L.Width);
  }
  const TPointF O = I.Origin(*this);
  I.TextRect = TRectF(O.X + float(Left), O.Y, O.X + float(Right), O.Y + float(Height));
}

void TTextLayoutQt::DoDrawLayout(TCanvas* ACanvas) {
  TImpl& I = *FImpl;
  if (!ACanvas || I.Lines.empty()) return;
  auto* Q = dynamic_cast<TCanvasQt*>(ACanvas);
  QPainter* P = Q ? Q->ScenePainter() : nullptr;
  if (!P) {
    TPathData Path;
    DoConvertToPath(Path);
    if (Path.IsEmpty()) return;
    TBrush Brush(TBrushKind::Solid, Color());
    ACanvas->FillPath(&Path, Opacity(), &Brush);
    return;
  }
  if (!(Opacity() > 0) || ((Color() >> 24) & 0xFF) == 0) return;
  P->setOpacity(std::min(1.0, double(Opacity())));
  P->setPen(QColor::fromRgba(Color()));
  const TPointF O = I.Origin(*this);
  for (const TImpl::TLine& L : I.Lines)
    if (L.Layout) L.Line().draw(P, QPointF(double(O.X), double(O.Y)));
}

void TTextLayoutQt::DoConvertToPath(TPathData& APath) {
  TImpl& I = *FImpl;
  const TPointF O = I.Origin(*this);
  for (const TImpl::TLine& L : I.Lines) {
    if (!L.Layout) continue;
    const QTextLine Q = L.Line();
    for (const QGlyphRun& Run : Q.glyphRuns()) {
      const QRawFont F = Run.rawFont();
      const QList<quint32> Glyphs = Run.glyphIndexes();
      const QList<QPointF> At = Run.positions();
      for (qsizetype G = 0; G < Glyphs.size() && G < At.size(); ++G) {
        const QPainterPath Outline = F.pathForGlyph(Glyphs[G]);
        const double X = double(O.X) + At[G].x(), Y = double(O.Y) + At[G].y();
        auto Pt = [&](const QPainterPath::Element& E) { return TPointF{float(E.x + X), float(E.y + Y)}; };
        bool Open = false;
        for (int E = 0; E < Outline.elementCount(); ++E) {
          const QPainterPath::Element& El = Outline.elementAt(E);
          switch (El.type) {
            case QPainterPath::MoveToElement:
              if (Open) APath.ClosePath();
              APath.MoveTo(Pt(El));
              Open = true;
              break;
            case QPainterPath::LineToElement: APath.LineTo(Pt(El)); break;
            case QPainterPath::CurveToElement:  // followed by two CurveToData points
              if (E + 2 < Outline.elementCount())
                APath.CurveTo(Pt(El), Pt(Outline.elementAt(E + 1)), Pt(Outline.elementAt(E + 2)));
              E += 2;
              break;
            case QPainterPath::CurveToDataElement: break;
          }
        }
        if (Open) APath.ClosePath();
      }
    }
    // Underline and strike-out as bars under / through the line's text.
    if (!I.Font.underline() && !I.Font.strikeOut()) continue;
    const QFontMetricsF M(I.Font, MetricsDevice());
    const double Baseline = double(O.Y) + Q.y() + Q.ascent();
    const double X0 = double(O.X) + L.Left, X1 = X0 + L.Width;
    auto Bar = [&](double Top) {
      const double Bottom = Top + std::max(M.lineWidth(), 1.0);
      APath.MoveTo({float(X0), float(Top)});
      APath.LineTo({float(X1), float(Top)});
      APath.LineTo({float(X1), float(Bottom)});
      APath.LineTo({float(X0), float(Bottom)});
      APath.ClosePath();
    };
    if (I.Font.underline()) Bar(Baseline + M.underlinePos());
    if (I.Font.strikeOut()) Bar(Baseline - M.strikeOutPos());
  }
}

TRectF TTextLayoutQt::DoGetTextRect() { return FImpl->TextRect; }

int32_t TTextLayoutQt::DoPositionAtPoint(const TPointF& APoint) {
  TImpl& I = *FImpl;
  if (I.Lines.empty()) return 0;
  const TPointF O = I.Origin(*this);
  const TImpl::TLine* L = &I.Lines.back();
  for (const TImpl::TLine& Each : I.Lines)
    if (double(APoint.Y) < double(O.Y) + Each.Top + I.LineHeight) {
      L = &Each;
      break;
    }
  if (!L->Layout) return L->Start;
  const int P = L->Line().xToCursor(double(APoint.X) - double(O.X), QTextLine::CursorBetweenCharacters);
  return I.TextPos(*L, P);
}

TRegion TTextLayoutQt::DoRegionForRange(const TTextRange& ARange) {
  TImpl& I = *FImpl;
  TRegion R;
  if (I.Lines.empty()) return R;
  const TPointF O = I.Origin(*this);
  const int32_t A = ARange.Pos, B = ARange.Pos + std::max(ARange.Length, 0);
  if (ARange.Length <= 0) {
    // The caret: on the line that starts at the position, else the one that ends there.
    const TImpl::TLine* L = nullptr;
    for (const TImpl::TLine& Each : I.Lines)
      if (A >= Each.Start && A <= Each.End) {
        L = &Each;
        if (A < Each.End) break;
      }
    if (!L) L = A < I.Lines.front().Start ? &I.Lines.front() : &I.Lines.back();
    const double X = L->Layout ? I.CaretX(*L, A) : L->Left;
    const float Top = O.Y + float(L->Top);
    R.push_back(TRectF(O.X + float(X), Top, O.X + float(X), Top + float(I.LineHeight)));
    return R;
  }
  for (const TImpl::TLine& L : I.Lines) {
    const int32_t S = std::max(A, L.Start), E = std::min(B, L.End);
    if (S >= E || !L.Layout) continue;
    const QTextLine Q = L.Line();
    // Layout positions of the covered part: the kept text, and the ellipsis when the
    // range reaches past the cut.
    const int From = S - L.Offset;
    int To = E - L.Offset;
    if (L.Keep >= 0) To = E > L.Keep ? L.Keep - L.Offset + 1 : To;
    const int Start = L.Keep >= 0 && S > L.Keep ? L.Keep - L.Offset : From;
    const float Top = O.Y + float(L.Top), Bottom = Top + float(I.LineHeight);
    // The glyph runs of the covered part, each with its selection box; runs of one
    // direction that touch on screen (other fonts, other scripts) join, so that each
    // visual run gives one piece.
    struct TSpan {
      double X0, X1;
      bool RightToLeft;
      bool operator<(const TSpan& B) const { return X0 < B.X0; }
    };
    std::vector<TSpan> Spans;
    for (const QGlyphRun& Run : Q.glyphRuns(Start, To - Start)) {
      const QRectF Box = Run.boundingRect();
      if (Box.width() > 0) Spans.push_back({Box.left(), Box.right(), Run.isRightToLeft()});
    }
    if (Spans.empty()) {
      const double XA = Q.cursorToX(Start), XB = Q.cursorToX(To);
      Spans.push_back({std::min(XA, XB), std::max(XA, XB), false});
    }
    std::sort(Spans.begin(), Spans.end());
    for (size_t N = 0; N < Spans.size(); ++N) {
      const TSpan& Sp = Spans[N];
      if (N > 0 && Spans[N - 1].RightToLeft == Sp.RightToLeft &&
          std::fabs(double(R.back().Right) - (double(O.X) + Sp.X0)) < kFitSlack)
        R.back().Right = std::max(R.back().Right, O.X + float(Sp.X1));
      else
        R.push_back(TRectF(O.X + float(Sp.X0), Top, O.X + float(Sp.X1), Bottom));
    }
  }
  return R;
}

void RegisterTextLayoutQt() {
  TTextLayoutManager::RegisterTextLayout(TTextLayoutQt::LayoutClassRec(), TCanvasQt::CanvasClassRec());
}
