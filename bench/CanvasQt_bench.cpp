// A demo form's full repaint at 1280 × 800 through the QPainter canvas (TCanvasQt), beside
// the same primitives drawn by QPainter straight on an image of the same size: a gradient
// header with its title, a side bar of 16 rows, 24 cards (rounded rectangle with outline,
// a circle, a separator line, a title and a wrapped description) and a row of 5 buttons.
// The canvas's repaint should stay within 1.3 × the raw QPainter drawing; the same form on
// the software canvas is printed beside them for scale, and the form without its labels
// (shapes alone) through both. Labels draw through the canvas's
// FillText, so text goes through the canvas class's text layout, as QPainter's drawText
// lays its text out on every call too.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tests/common/TestSceneRoot.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Canvas.Qt.h"
#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "FMX.Objects.h"

namespace {

// The bitmap behind the canvas, the repaint rectangle and the raw QImage all take their size from
// these two, so both sides fill the same number of pixels.
constexpr float FormWidth = 1280, FormHeight = 800;
const String Family = u"DejaVu Sans";

// A label as controls draw their captions: the canvas's FillText in the local rectangle.
class TBenchLabel : public TControl {
 public:
  explicit TBenchLabel(TComponent* AOwner) : TControl(AOwner) {}
  String Text;
  float Size = 12;
  TAlphaColor Color = 0xFF202020;
  bool WordWrap = false;
  TTextAlign Horz = TTextAlign::Leading;

 protected:
  // Sets brush, family and size on each paint, because one canvas serves the whole form and may
  // still hold what another control set. Without a canvas it draws nothing.
  void Paint() override {
    TCanvas* C = Canvas();
    if (!C) return;
    C->Fill()->SetKind(TBrushKind::Solid);
    C->Fill()->SetColor(Color);
    C->Font()->SetFamily(Family);
    C->Font()->SetSize(Size);
    C->FillText(LocalRect(), Text, WordWrap, AbsoluteOpacity(), {}, Horz, TTextAlign::Center);
  }
};

// What the raw QPainter drawing repeats: each primitive in form coordinates.
struct TPrimitive {
  enum TKind : uint8_t { pkRect, pkGradientRect, pkEllipse, pkLine, pkText };
  TKind Kind = pkRect;
  QRectF Rect;
  double Radius = 0;
  // The meaning depends on Kind. For pkGradientRect, Fill is the top colour and Stroke the bottom
  // one; for pkText, Fill is the pen colour. pkEllipse is drawn without a pen, so its Stroke stays
  // an invalid colour.
  QColor Fill, Stroke;
  double Thickness = 0;
  QString Text;
  double Size = 12;
  bool WordWrap = false;
  Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
};

// Sets geometry and colours only. Text, size, wrapping and alignment keep their defaults until
// Label overwrites them.
TPrimitive Shape(TPrimitive::TKind Kind, const QRectF& Rect, double Radius, QColor Fill, QColor Stroke,
                 double Thickness = 0) {
  TPrimitive P;
  P.Kind = Kind;
  P.Rect = Rect;
  P.Radius = Radius;
  P.Fill = Fill;
  P.Stroke = Stroke;
  P.Thickness = Thickness;
  return P;
}

// Holds one picture twice: as controls under Scene, and as the flat list Raw in form coordinates.
// A shape added to one must be added to the other, or the two timings no longer compare the same
// drawing.
struct TForm {
  TForm(TCanvasClass Class, bool AWithText) : WithText(AWithText), Bitmap(int32_t(FormWidth), int32_t(FormHeight)) {
    // WithText and Bitmap are ready here because the initialiser list has run, and Build reads
    // WithText through Label. The scene gets a plain pointer; Canvas keeps the ownership.
    Canvas = Class->CreateFromBitmap(Bitmap);
    Scene.Canvas = Canvas.get();
    Build();
  }

  QRectF Q(float X, float Y, float W, float H) { return QRectF(X, Y, W, H); }

  // X and Y are relative to Parent, and OX, OY give the parent's place on the form, which only Raw
  // needs. A 1-wide pen is centred on its outline, hence the half-pixel inset: the first side bar
  // row, at 8, 64 and 240 × 40, is recorded as 8.5, 64.5 and 239 × 39, so its stroke covers x from
  // 8 to 248.
  TRectangle* Rect(TFmxObject* Parent, float X, float Y, float W, float H, float Radius, TAlphaColor Fill,
                   TAlphaColor Stroke, float OX, float OY) {
    auto* R = new TRectangle(nullptr);
    R->SetBounds(X, Y, W, H);
    R->SetXRadius(Radius);
    R->SetYRadius(Radius);
    R->Fill()->SetColor(Fill);
    R->Stroke()->SetColor(Stroke);
    R->SetParent(Parent);
    // The shape rectangle: half the stroke's thickness inside.
    Raw.push_back(Shape(TPrimitive::pkRect, Q(OX + X + 0.5f, OY + Y + 0.5f, W - 1, H - 1), Radius, QColor::fromRgba(Fill),
                   QColor::fromRgba(Stroke), 1));
    return R;
  }

  void Label(TFmxObject* Parent, float X, float Y, float W, float H, const String& Text, float Size, bool Wrap,
             TTextAlign Horz, float OX, float OY) {
    // Leaves before either the control or the primitive exists, so a form without text lacks its
    // labels in both lists.
    if (!WithText) return;
    auto* L = new TBenchLabel(nullptr);
    L->SetBounds(X, Y, W, H);
    L->Text = Text;
    L->Size = Size;
    L->WordWrap = Wrap;
    L->Horz = Horz;
    L->SetParent(Parent);
    TPrimitive P = Shape(TPrimitive::pkText, Q(OX + X, OY + Y, W, H), 0, QColor(), QColor());
    // Read from the control rather than repeated, so both drawings follow a change to the label's
    // default colour.
    P.Fill = QColor::fromRgba(L->Color);
    P.Text = QString::fromUtf16(Text.data(), qsizetype(Text.size()));
    P.Size = Size;
    P.WordWrap = Wrap;
    P.Align = (Horz == TTextAlign::Center ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    Raw.push_back(P);
  }

  void Build() {
    // Header: a gradient band and the form's title.
    auto* Header = new TRectangle(nullptr);
    Header->SetBounds(0, 0, FormWidth, 56);
    Header->Fill()->SetKind(TBrushKind::Gradient);
    Header->Fill()->Gradient()->SetColor(0xFF203A60);
    Header->Fill()->Gradient()->SetColor1(0xFF3A6EA5);
    Header->Stroke()->SetKind(TBrushKind::None);
    Header->SetParent(&Scene);
    // No inset here: the header has no stroke, so its fill reaches the edges of its bounds.
    Raw.push_back(Shape(TPrimitive::pkGradientRect, Q(0, 0, FormWidth, 56), 0, QColor::fromRgba(0xFF203A60),
                   QColor::fromRgba(0xFF3A6EA5)));
    Label(&Scene, 16, 8, 600, 40, u"Sunday morning service \u2014 order of worship", 20, false, TTextAlign::Leading, 0,
          0);
    // Side bar rows.
    for (int I = 0; I < 16; ++I) {
      const float Y = 64.0f + 44.0f * float(I);
      Rect(&Scene, 8, Y, 240, 40, 4, I % 2 ? 0xFFF4F4F4 : 0xFFE8EEF6, 0xFFC0C8D0, 0, 0);
      Label(&Scene, 16, Y, 224, 40, u"Item " + UTF8ToUTF16(std::to_string(I + 1)) + u": Call to worship", 13, false,
            TTextAlign::Leading, 0, 0);
    }
    // Cards.
    for (int I = 0; I < 24; ++I) {
      // Six cards a row, with I / 6 as a whole-number division. Card 7 is in column 1 of row 1, so
      // X = 264 + 168 = 432 and Y = 64 + 150 = 214. The last column ends at 1104 + 160 = 1264,
      // inside the form's 1280.
      const float X = 264.0f + 168.0f * float(I % 6), Y = 64.0f + 150.0f * float(I / 6);
      TRectangle* Card = Rect(&Scene, X, Y, 160, 142, 8, 0xFFFFFFFF, 0xFFB0B8C0, 0, 0);
      auto* Icon = new TCircle(nullptr);
      Icon->SetBounds(8, 8, 32, 32);
      Icon->Fill()->SetColor(0xFF3A6EA5);
      Icon->Stroke()->SetKind(TBrushKind::None);
      Icon->SetParent(Card);
      // The icon's bounds are local to the card, while the raw copy adds the card's X and Y. It
      // comes after the card in Raw, since PaintRaw draws in list order and the card's fill would
      // cover it otherwise.
      Raw.push_back(Shape(TPrimitive::pkEllipse, Q(X + 8, Y + 8, 32, 32), 0, QColor::fromRgba(0xFF3A6EA5), QColor()));
      auto* Sep = new TLine(nullptr);
      Sep->SetBounds(8, 48, 144, 1);
      Sep->SetLineType(TLineType::Top);
      Sep->Stroke()->SetColor(0xFFD0D0D0);
      Sep->SetParent(Card);
      // The line lies on the top edge of bounds at Y + 48. The raw pen is centred, so 48.5 makes
      // it cover the pixel row from 48 to 49 instead of smearing over two rows.
      Raw.push_back(Shape(TPrimitive::pkLine, Q(X + 8, Y + 48.5f, 144, 0), 0, QColor(), QColor::fromRgba(0xFFD0D0D0), 1));
      // Here the parent is the card, so X and Y go in as the offset: the title of card 7 is
      // recorded at 432 + 48 = 480, 214 + 8 = 222.
      Label(Card, 48, 8, 104, 32, u"Hymn " + UTF8ToUTF16(std::to_string(100 + I)), 14, false, TTextAlign::Leading, X,
            Y);
      Label(Card, 8, 54, 144, 80, u"Amazing grace, how sweet the sound that saved a wretch like me", 11, true,
            TTextAlign::Leading, X, Y);
    }
    // Buttons.
    for (int I = 0; I < 5; ++I) {
      const float X = 264.0f + 140.0f * float(I), Y = 748;
      Rect(&Scene, X, Y, 128, 36, 6, 0xFFE0E6EE, 0xFF8090A0, 0, 0);
      Label(&Scene, X, Y, 128, 36, I == 0 ? u"Present" : u"Button", 13, false, TTextAlign::Center, 0, 0);
    }
  }

  // One full frame. If BeginScene refuses, nothing is drawn and EndScene is not called.
  void PaintAll() {
    if (!Canvas->BeginScene()) return;
    Canvas->Clear(0xFFF0F0F0);
    // A single rectangle over the whole form makes this a complete repaint, not a partial update.
    Scene.Controls.PaintRects(Canvas.get(), {TRectF(0, 0, FormWidth, FormHeight)});
    Canvas->EndScene();
  }

  bool WithText;
  lmrtest::TTestScene Scene;
  TBitmap Bitmap;
  // Declared after Bitmap, so it is destroyed before the bitmap it draws on.
  std::unique_ptr<TCanvas> Canvas;
  std::vector<TPrimitive> Raw;
};

// Draws the list in order, so later entries cover earlier ones. The painter and font are set up
// inside the call, so their cost counts in each timed frame.
void PaintRaw(QImage& Image, const std::vector<TPrimitive>& Raw) {
  QPainter P(&Image);
  P.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  // The same background as the Clear in PaintAll. It is opaque and covers the image, so no frame
  // shows through the next.
  P.fillRect(Image.rect(), QColor::fromRgba(0xFFF0F0F0));
  QFont Font(QString::fromUtf16(Family.data(), qsizetype(Family.size())));
  Font.setHintingPreference(QFont::PreferNoHinting);
  for (const TPrimitive& E : Raw) {
    switch (E.Kind) {
      case TPrimitive::pkRect:
        // Pen and brush persist in the painter, so each case sets what it uses; otherwise a
        // rectangle after an ellipse would lose its outline to NoPen.
        P.setPen(QPen(E.Stroke, E.Thickness));
        P.setBrush(E.Fill);
        P.drawRoundedRect(E.Rect, E.Radius, E.Radius);
        break;
      case TPrimitive::pkGradientRect: {
        QLinearGradient G(E.Rect.topLeft(), E.Rect.bottomLeft());
        G.setColorAt(0, E.Fill);
        G.setColorAt(1, E.Stroke);
        P.fillRect(E.Rect, G);
        break;
      }
      case TPrimitive::pkEllipse:
        P.setPen(Qt::NoPen);
        P.setBrush(E.Fill);
        P.drawEllipse(E.Rect);
        break;
      case TPrimitive::pkLine:
        P.setPen(QPen(E.Stroke, E.Thickness));
        // Only the top edge is used, as the recorded rectangle has no height.
        P.drawLine(E.Rect.topLeft(), E.Rect.topRight());
        break;
      case TPrimitive::pkText:
        // The size is cut to whole pixels; the labels use 20, 14, 13 and 11, so nothing is lost.
        Font.setPixelSize(int(E.Size));
        P.setFont(Font);
        P.setPen(E.Fill);
        P.drawText(E.Rect, int(E.Align) | (E.WordWrap ? Qt::TextWordWrap : 0), E.Text);
        break;
    }
  }
}

// Built on the first call and kept. The benchmarks call it ahead of their loops, so building the
// tree is not timed, and repeated runs reuse the same controls.
TForm& QtForm() {
  static TForm F(TCanvasQt::CanvasClassRec(), true);
  return F;
}

TForm& QtShapes() {
  static TForm F(TCanvasQt::CanvasClassRec(), false);
  return F;
}

// Builds the same tree as QtForm, labels included; only the canvas class differs.
TForm& AggForm() {
  static TForm F(TCanvasAggPas::CanvasClassRec(), true);
  return F;
}

void BM_DemoFormRepaintCanvasQt(benchmark::State& State) {
  TForm& F = QtForm();
  for (auto _ : State) F.PaintAll();
}
BENCHMARK(BM_DemoFormRepaintCanvasQt)->Unit(benchmark::kMillisecond);

void BM_DemoFormPrimitivesRawQPainter(benchmark::State& State) {
  TForm& F = QtForm();
  // Premultiplied ARGB is a format QPainter's raster engine draws to directly, so the baseline
  // carries no conversion cost. The image is created once, outside the loop.
  QImage Image(int(FormWidth), int(FormHeight), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) PaintRaw(Image, F.Raw);
}
BENCHMARK(BM_DemoFormPrimitivesRawQPainter)->Unit(benchmark::kMillisecond);

// The form without its labels: the shapes alone, through the canvas and by QPainter.
void BM_DemoFormShapesCanvasQt(benchmark::State& State) {
  TForm& F = QtShapes();
  for (auto _ : State) F.PaintAll();
}
BENCHMARK(BM_DemoFormShapesCanvasQt)->Unit(benchmark::kMillisecond);

void BM_DemoFormShapesRawQPainter(benchmark::State& State) {
  TForm& F = QtShapes();
  QImage Image(int(FormWidth), int(FormHeight), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) PaintRaw(Image, F.Raw);
}
BENCHMARK(BM_DemoFormShapesRawQPainter)->Unit(benchmark::kMillisecond);

void BM_DemoFormRepaintCanvasAggPas(benchmark::State& State) {
  TForm& F = AggForm();
  for (auto _ : State) F.PaintAll();
}
BENCHMARK(BM_DemoFormRepaintCanvasAggPas)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before QGuiApplication, which picks its platform plugin while it is constructed. The
  // 1 replaces a value already set, so the run needs no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication App(argc, argv);
  RegisterCanvasAggPas();
  RegisterCanvasQt();
  // Paints and saves one frame before the benchmarks start, so the picture can be checked by eye
  // even when a filter leaves the Qt benchmarks out. The application object must already exist,
  // because text drawing needs its font database.
  QtForm().PaintAll();
  QtForm().Bitmap.SaveToFile(u"CanvasQt_bench-form.png");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
