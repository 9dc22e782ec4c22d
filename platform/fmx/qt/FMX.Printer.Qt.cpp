/*
 * Renders paged documents through Qt to a PDF file, a printer or in-memory pictures, and shows the
 * print and page setup dialogs. TPrinterServiceQt installs factories as hooks in TPrinterService;
 * each device then runs BeginDoc, NewPage per page, and EndDoc or AbortDoc. A device owns its
 * QPainter and lends it to its TQtPageCanvas, which ignores text, lines and rectangles while it
 * has none. All devices work in units of 1/96 inch and share one measurer, so a layout measured
 * once fits each of them.
 */
#include "FMX.Printer.Qt.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "OS.AtomicFile.h"

namespace {

constexpr int kDpi = 96;
// 96 / 0.0254 = 3779.5, rounded up because QImage takes whole dots per metre.
constexpr int kDotsPerMeter = 3780;  // 96 dots per inch

QString QStr(const String& S) { return QString::fromStdU16String(S); }

// fromRgba keeps the alpha byte; constructing QColor from a QRgb directly would make the colour
// opaque.
QColor QColorOf(TAlphaColor C) { return QColor::fromRgba(QRgb(C)); }

// The size is in points, so its extent in units depends on the device's resolution: 12 points are
// 16 units at 96 dots per inch. Hinting is off so that glyph widths don't snap to a device's
// pixels and drift from the measured ones.
QFont QFontOf(const TPrintFont& F) {
  QFont Q(QStr(F.Family));
  Q.setPointSizeF(F.Size);
  Q.setBold(F.Style.Contains(fsBold));
  Q.setItalic(F.Style.Contains(fsItalic));
  Q.setUnderline(F.Style.Contains(fsUnderline));
  Q.setStrikeOut(F.Style.Contains(fsStrikeOut));
  Q.setHintingPreference(QFont::PreferNoHinting);
  Q.setKerning(true);
  return Q;
}

// One measurer for every device: metrics at 96 dots per inch, without hinting.
class TQtPageMeasurer : public TPageMeasurer {
 public:
  TQtPageMeasurer() : FRef(1, 1, QImage::Format_ARGB32_Premultiplied) {
    FRef.setDotsPerMeterX(kDotsPerMeter);
    FRef.setDotsPerMeterY(kDotsPerMeter);
  }
  float TextWidth(const String& Text, const TPrintFont& Font) override {
    // Metrics must run first: it also sets FLastKey, which selects this font's width table below.
    const QFontMetricsF& M = Metrics(Font);
    // Reports measure the same words again and again (heads, footers, repeated values).
    auto& Widths = FWidths[FLastKey];
    auto It = Widths.find(Text);
    if (It != Widths.end()) return It->second;
    const float W = float(M.horizontalAdvance(QStr(Text)));
    // Bounds the memory per font: a full table is emptied and fills again from the texts that
    // follow.
    if (Widths.size() >= 8192) Widths.clear();
    Widths.emplace(Text, W);
    return W;
  }
  TPrintFontMetrics FontMetrics(const TPrintFont& Font) override {
    const QFontMetricsF& M = Metrics(Font);
    return {float(M.ascent()), float(M.descent())};
  }

 private:
  // Returns the cached metrics of a font, making them on first use, and leaves FLastKey, FLastFont
  // and FLast describing that font. Colour is not part of the key, as it doesn't change widths.
  const QFontMetricsF& Metrics(const TPrintFont& F) {
    // Runs of one font follow each other: the last one answers without a look-up.
    if (FLast && FLastFont.Family == F.Family && FLastFont.Size == F.Size && FLastFont.Style == F.Style) return *FLast;
    // The size enters in hundredths, cut to a whole number: 10.5 gives 1050. Sizes that agree to
    // that precision share one entry.
    std::u16string Key = F.Family + u'|' + IntToStr(int32_t(F.Size * 100)) + u'|' + IntToStr(int32_t(F.Style.ToBits()));
    auto It = FCache.find(Key);
    if (It == FCache.end()) It = FCache.emplace(Key, QFontMetricsF(QFontOf(F), &FRef)).first;
    FLastKey = Key;
    FLastFont = F;
    // The pointer stays valid because std::map never moves its nodes and nothing is erased from
    // FCache. A container that relocates its elements would break this.
    FLast = &It->second;
    return It->second;
  }
  // A one-pixel image that is never drawn on: it only gives QFontMetricsF a device of 96 dots per
  // inch, in place of the screen's resolution.
  QImage FRef;
  std::map<std::u16string, QFontMetricsF> FCache;
  TPrintFont FLastFont;
  std::u16string FLastKey;
  const QFontMetricsF* FLast = nullptr;
  std::map<std::u16string, std::unordered_map<std::u16string, float>> FWidths;
};

// Built on first use, not at program start, and kept until exit. Its caches have no lock, so calls
// must stay on one thread.
TQtPageMeasurer& SharedMeasurer() {
  static TQtPageMeasurer M;
  return M;
}

// Draws through a painter that some device owns; measures with the shared measurer.
class TQtPageCanvas : public TPageCanvas {
 public:
  QPainter* Painter = nullptr;
  // The font and pen last set on Painter (a new page's painter starts with none).
  TPrintFont FFont;
  float FAscent = 0;
  // False forces the next DrawText to set font and pen again. Whatever changes the painter's pen
  // or starts a page must clear it, or text would be drawn with a line's colour.
  bool FHaveFont = false;
  QPainter* FFontPainter = nullptr;
  float TextWidth(const String& Text, const TPrintFont& Font) override {
    return SharedMeasurer().TextWidth(Text, Font);
  }
  TPrintFontMetrics FontMetrics(const TPrintFont& Font) override { return SharedMeasurer().FontMetrics(Font); }
  void DrawText(const TPointF& TopLeft, const String& Text, const TPrintFont& Font) override {
    if (!Painter) return;
    if (!FHaveFont || !(FFont == Font) || FFontPainter != Painter) {
      Painter->setFont(QFontOf(Font));
      Painter->setPen(QColorOf(Font.Color));
      FFont = Font;
      FAscent = SharedMeasurer().FontMetrics(Font).Ascent;
      FHaveFont = true;
      FFontPainter = Painter;
    }
    // Qt places text by its baseline while callers give the top of the line, hence the ascent: a
    // top of 100 with an ascent of 12.5 draws at 112.5.
    Painter->drawText(QPointF(TopLeft.X, TopLeft.Y + FAscent), QStr(Text));
  }
  void DrawLine(const TPointF& A, const TPointF& B, TAlphaColor Color, float Width) override {
    if (!Painter) return;
    FHaveFont = false;  // the pen changes
    Painter->setPen(QPen(QColorOf(Color), Width));
    Painter->drawLine(QPointF(A.X, A.Y), QPointF(B.X, B.Y));
  }
  void DrawRect(const TRectF& R, TAlphaColor Fill, TAlphaColor Stroke, float Width) override {
    if (!Painter) return;
    QRectF Q(R.Left, R.Top, R.Width(), R.Height());
    FHaveFont = false;
    if (TAlphaColorRec(Fill).A > 0) Painter->fillRect(Q, QColorOf(Fill));
    // A width of 0 means no outline here; Qt would draw a pen of width 0 as a hairline.
    if (Width > 0 && TAlphaColorRec(Stroke).A > 0) {
      Painter->setPen(QPen(QColorOf(Stroke), Width));
      Painter->setBrush(Qt::NoBrush);
      Painter->drawRect(Q);
    }
  }
  // Stretches the picture to fill R without keeping its proportions. The result tells whether the
  // PNG could be decoded, so empty or broken data gives false, and a good picture gives true even
  // without a painter.
  bool DrawPicture(const TRectF& R, std::string_view PNG) override {
    FHaveFont = false;
    QImage I;
    if (PNG.empty() || !I.loadFromData(reinterpret_cast<const uchar*>(PNG.data()), int(PNG.size()), "PNG"))
      return false;
    if (Painter) {
      Painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
      // Pictures (icons) keep their pixels in a PDF: no lossy compression.
      Painter->setRenderHint(QPainter::LosslessImageRendering, true);
      Painter->drawImage(QRectF(R.Left, R.Top, R.Width(), R.Height()), I);
    }
    return true;
  }
};

// Qt wants the upright paper size plus an orientation, so a wide page is swapped first: 1123 x 794
// becomes 794 x 1123 units, or 595.5 x 842.25 points, as landscape. A square page counts as
// portrait. Margins are zero, so the page's coordinates start at the paper's corner.
QPageLayout LayoutFor(float Width, float Height) {
  const bool Landscape = Width > Height;
  const float W = Landscape ? Height : Width, H = Landscape ? Width : Height;
  QPageSize Size =
      (W == cLetterWidth && H == cLetterHeight)
          ? QPageSize(QPageSize::Letter)
          : QPageSize(QSizeF(W * 72.0 / kDpi, H * 72.0 / kDpi), QPageSize::Point, QString(), QPageSize::ExactMatch);
  return QPageLayout(Size, Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Point);
}

QString XmlEscape(const String& S) { return QStr(S).toHtmlEscaped(); }

// Builds the whole PDF in memory and hands it to FFile only in EndDoc, so an aborted document
// writes and commits nothing.
class TQtPdfDevice : public TPageDevice {
 public:
  TQtPdfDevice(const String& FileName, const TPdfDocumentInfo& Info) : FFile(FileName), FInfo(Info) {}
  TPageCanvas& Canvas() override { return FCanvas; }
  void BeginDoc() override {
    FBuffer.open(QIODevice::WriteOnly);
    FWriter.emplace(&FBuffer);
    FWriter->setResolution(kDpi);
    FWriter->setTitle(QStr(FInfo.Title));
    // Author and Subject reach the PDF only through the XMP packet set next.
    FWriter->setCreator(QStr(FInfo.Creator));
    FWriter->setDocumentXmpMetadata(QByteArray::fromStdString(PdfXmpPacket(FInfo)));
  }
  void NewPage(float Width, float Height) override {
    FCanvas.FHaveFont = false;
    // The layout must be set before begin or newPage, since it applies to the page started next.
    // begin opens the first page itself; calling newPage there as well would leave a blank page in
    // front.
    FWriter->setPageLayout(LayoutFor(Width, Height));
    if (!FPainter.isActive()) {
      FPainter.begin(&*FWriter);
      FCanvas.Painter = &FPainter;
    } else {
      FWriter->newPage();
    }
  }
  void EndDoc() override {
    if (!FPainter.isActive()) {
      // A document without pages still is one: a blank page.
      FWriter->setPageLayout(LayoutFor(cLetterWidth, cLetterHeight));
      FPainter.begin(&*FWriter);
    }
    // The order matters: ending the painter completes the PDF in the buffer, and only then may the
    // writer go and the bytes be read.
    FPainter.end();
    FCanvas.Painter = nullptr;
    FWriter.reset();
    const QByteArray& B = FBuffer.data();
    FFile.Write(B.constData(), size_t(B.size()));
    FFile.Commit();
  }
  void AbortDoc() override {
    if (FPainter.isActive()) FPainter.end();
    FCanvas.Painter = nullptr;
    FWriter.reset();
  }

 private:
  TOSAtomicFile FFile;
  TPdfDocumentInfo FInfo;
  QBuffer FBuffer;
  std::optional<QPdfWriter> FWriter;
  // Declared after the writer and the buffer so that it is destroyed before them; a painter must
  // not outlive its device.
  QPainter FPainter;
  TQtPageCanvas FCanvas;
};

class TQtPrinterDevice : public TPageDevice {
 public:
  // A non-empty OutputFileName turns the job into a PDF file. The orientation comes from each
  // page's size in NewPage, not from S.Orientation.
  TQtPrinterDevice(const String& DocumentName, const TPrintSettings& S) : FPrinter(QPrinter::HighResolution) {
    if (!S.PrinterName.empty()) FPrinter.setPrinterName(QStr(S.PrinterName));
    if (!S.OutputFileName.empty()) {
      FPrinter.setOutputFormat(QPrinter::PdfFormat);
      FPrinter.setOutputFileName(QStr(S.OutputFileName));
    }
    FPrinter.setResolution(kDpi);
    FPrinter.setDocName(QStr(DocumentName));
    FPrinter.setCopyCount(std::max(1, S.Copies));
    FPrinter.setFullPage(true);
  }
  TPageCanvas& Canvas() override { return FCanvas; }
  void BeginDoc() override {}
  void NewPage(float Width, float Height) override {
    FCanvas.FHaveFont = false;
    FPrinter.setPageLayout(LayoutFor(Width, Height));
    if (!FPainter.isActive()) {
      // On failure the canvas still has no painter, so later text, lines and rectangles do
      // nothing.
      if (!FPainter.begin(&FPrinter)) throw EPrinter(u"Printing could not start");
      FCanvas.Painter = &FPainter;
    } else {
      FPrinter.newPage();
    }
  }
  void EndDoc() override {
    if (FPainter.isActive()) FPainter.end();
    FCanvas.Painter = nullptr;
  }
  void AbortDoc() override {
    if (FPainter.isActive()) {
      // abort has to come before end, which would otherwise finish the job and let it print.
      FPrinter.abort();
      FPainter.end();
    }
    FCanvas.Painter = nullptr;
  }

 private:
  QPrinter FPrinter;
  QPainter FPainter;
  TQtPageCanvas FCanvas;
};

// Paints each page into an image and passes it to FOnPage once the page is complete, that is, at
// the next NewPage or at EndDoc. AbortDoc drops the page in progress, but pages already passed on
// stay delivered.
class TQtPictureDevice : public TPageDevice {
 public:
  TQtPictureDevice(float Scale, std::function<void(int32_t, TPagePicture&&)> OnPage)
      : FScale(Scale > 0 ? Scale : 1), FOnPage(std::move(OnPage)) {}
  TPageCanvas& Canvas() override { return FCanvas; }
  void BeginDoc() override { FIndex = -1; }
  void NewPage(float Width, float Height) override {
    FCanvas.FHaveFont = false;
    // Must precede both the new index and the new image: the painter is still active on the old
    // image, and the callback needs the old index. With two pages, the second NewPage delivers
    // page 0 and EndDoc delivers page 1.
    Flush();
    ++FIndex;
    // An 816 x 1056 page at scale 0.5 gives 408 x 528 pixels; a tiny page still gets one pixel
    // each way, as a painter can't begin on an empty image.
    FImage = QImage(std::max(1, int(std::lround(Width * FScale))), std::max(1, int(std::lround(Height * FScale))),
                    QImage::Format_ARGB32_Premultiplied);
    // Stays at 96 dots per inch whatever the scale: the painter's scale below already enlarges the
    // text, and a scaled resolution would enlarge it twice.
    FImage.setDotsPerMeterX(kDotsPerMeter);
    FImage.setDotsPerMeterY(kDotsPerMeter);
    // A new QImage holds uninitialised pixels, so the fill is needed.
    FImage.fill(Qt::white);
    FPainter.begin(&FImage);
    FPainter.setRenderHint(QPainter::Antialiasing, true);
    FPainter.setRenderHint(QPainter::TextAntialiasing, true);
    FPainter.scale(FScale, FScale);
    FCanvas.Painter = &FPainter;
  }
  void EndDoc() override { Flush(); }
  void AbortDoc() override {
    if (FPainter.isActive()) FPainter.end();
    FCanvas.Painter = nullptr;
  }

 private:
  void Flush() {
    if (!FPainter.isActive()) return;
    FPainter.end();
    FCanvas.Painter = nullptr;
    TPagePicture P;
    P.Width = FImage.width();
    P.Height = FImage.height();
    // Rows are packed without gaps, four bytes a pixel, as premultiplied ARGB32 in the machine's
    // byte order.
    P.Pixels.resize(size_t(P.Width) * size_t(P.Height) * 4);
    for (int Y = 0; Y < P.Height; ++Y)
      std::memcpy(P.Pixels.data() + size_t(Y) * size_t(P.Width) * 4, FImage.constScanLine(Y), size_t(P.Width) * 4);
    if (FOnPage) FOnPage(FIndex, std::move(P));
  }
  float FScale;
  std::function<void(int32_t, TPagePicture&&)> FOnPage;
  int32_t FIndex = -1;
  QImage FImage;
  QPainter FPainter;
  TQtPageCanvas FCanvas;
};

void ToPrinter(QPrinter& P, const TPrintSettings& S) {
  P.setPageOrientation(S.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  P.setCopyCount(std::max(1, S.Copies));
  // A FromPage of 0 or less means all pages and leaves Qt's default range. An end before the start
  // is raised to it: from 3 to 0 prints page 3 only.
  if (S.FromPage > 0) {
    P.setPrintRange(QPrinter::PageRange);
    P.setFromTo(S.FromPage, std::max(S.FromPage, S.ToPage));
  }
  if (!S.PrinterName.empty()) P.setPrinterName(QStr(S.PrinterName));
}

void FromPrinter(const QPrinter& P, TPrintSettings& S) {
  S.Orientation = P.pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
  S.Copies = P.copyCount();
  if (P.printRange() == QPrinter::PageRange) {
    S.FromPage = P.fromPage();
    S.ToPage = P.toPage();
  } else {
    // Anything but an explicit page range is stored as 0 and 0, which ToPrinter reads back as no
    // range.
    S.FromPage = S.ToPage = 0;
  }
  S.PrinterName = P.printerName().toStdU16String();
  S.OutputFileName = P.outputFileName().toStdU16String();
}

}  // namespace

// Builds the XMP metadata as UTF-8. The document's texts go through XmlEscape, because a bare
// ampersand or angle bracket in a title would make the XML malformed.
std::string PdfXmpPacket(const TPdfDocumentInfo& Info) {
  QString X;
  X += QStringLiteral("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n");
  X += QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n");
  X += QStringLiteral("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n");
  X += QStringLiteral(
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n");
  X += QStringLiteral("<dc:format>application/pdf</dc:format>\n");
  X += QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">") + XmlEscape(Info.Title) +
       QStringLiteral("</rdf:li></rdf:Alt></dc:title>\n");
  X += QStringLiteral("<dc:creator><rdf:Seq><rdf:li>") + XmlEscape(Info.Author) +
       QStringLiteral("</rdf:li></rdf:Seq></dc:creator>\n");
  X += QStringLiteral("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">") + XmlEscape(Info.Subject) +
       QStringLiteral("</rdf:li></rdf:Alt></dc:description>\n");
  X += QStringLiteral("<xmp:CreatorTool>") + XmlEscape(Info.Creator) + QStringLiteral("</xmp:CreatorTool>\n");
  X += QStringLiteral("</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>");
  return X.toUtf8().toStdString();
}

TPrinterServiceQt::TPrinterServiceQt() {
  TPrinterService::THooks H;
  H.CreatePdfDevice = [](const String& FileName, const TPdfDocumentInfo& Info) -> std::unique_ptr<TPageDevice> {
    return std::make_unique<TQtPdfDevice>(FileName, Info);
  };
  H.CreatePrinterDevice = [](const String& Doc, const TPrintSettings& S) -> std::unique_ptr<TPageDevice> {
    return std::make_unique<TQtPrinterDevice>(Doc, S);
  };
  H.CreatePictureDevice = [](float Scale,
                             std::function<void(int32_t, TPagePicture &&)> OnPage) -> std::unique_ptr<TPageDevice> {
    return std::make_unique<TQtPictureDevice>(Scale, std::move(OnPage));
  };
  H.Measurer = []() -> TPageMeasurer& { return SharedMeasurer(); };
  // The settings make a round trip through a temporary QPrinter, which must outlive the dialog. S
  // changes only when the user accepts; cancelling returns false and leaves it as it was.
  H.PrintDialog = [](TPrintSettings& S) {
    QPrinter P;
    ToPrinter(P, S);
    QPrintDialog D(&P, QApplication::activeWindow());
    if (D.exec() != QDialog::Accepted) return false;
    FromPrinter(P, S);
    return true;
  };
  H.PageSetupDialog = [](TPrintSettings& S) {
    QPrinter P;
    ToPrinter(P, S);
    QPageSetupDialog D(&P, QApplication::activeWindow());
    if (D.exec() != QDialog::Accepted) return false;
    FromPrinter(P, S);
    return true;
  };
  TPrinterService::SetHooks(std::move(H));
}

// The hooks belong to TPrinterService as a whole, not to this object, so no second instance should
// be alive when one is destroyed: its hooks would go too.
TPrinterServiceQt::~TPrinterServiceQt() { TPrinterService::SetHooks({}); }
