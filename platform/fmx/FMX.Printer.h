// The printing service: page devices that measure and draw the pages of a document in
// device-independent units, 96 to the inch, with the origin at the page's top left.
//   TPageMeasurer     measures texts in a print font (width, ascent and descent); what a
//                     document is laid out with, so that every device breaks its lines alike.
//   TPageCanvas       a measurer that also draws: texts placed by their top left, lines,
//                     rectangles and PNG pictures scaled into a rectangle.
//   TPageDevice       a document of pages: BeginDoc, NewPage (each page its own size),
//                     EndDoc, or AbortDoc to give the document up (nothing is left).
//   TPrinterService   the devices of the platform's host: a PDF file, a printer, page
//                     pictures, and the print and page set-up dialogs. Without a host (a
//                     program or test that links none) each answers "absent": the factories
//                     raise EPrinter "No printing service", the dialogs return false.
//   TMeasuringPageMeasurer  the measurer of the class library's own text layout (HarfBuzz,
//                     fontconfig), for layouts made without a host.
// Sizes of print fonts are points (1/72 inch); everything else is 1/96 inch.
// Errors: EPrinter "No printing service"; a device that cannot create its file raises
// EFCreateError naming it and leaves nothing behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "FMX.Types.h"
#include "System.SysUtils.h"
#include "System.Types.h"
#include "System.UITypes.h"

LMR_DECLARE_EXCEPTION(EPrinter, Exception);

// Page sizes in 1/96 inch.
inline constexpr float cLetterWidth = 816;    // 8.5 in
inline constexpr float cLetterHeight = 1056;  // 11 in

enum TPrinterOrientation : uint8_t { poPortrait, poLandscape };

struct TPrintFont {
  String Family = u"DejaVu Sans";
  float Size = 10;  // points
  TFontStyles Style;
  TAlphaColor Color = TAlphaColors::Black;

  bool operator==(const TPrintFont& O) const noexcept {
    return Family == O.Family && Size == O.Size && Style == O.Style && Color == O.Color;
  }
  // The em in 1/96 inch.
  float EmUnits() const noexcept { return Size * 96.0f / 72.0f; }
};

struct TPrintFontMetrics {
  float Ascent = 0;
  float Descent = 0;
  float Height() const noexcept { return Ascent + Descent; }
};

class TPageMeasurer {
 public:
  virtual ~TPageMeasurer() = default;
  virtual float TextWidth(const String& Text, const TPrintFont& Font) = 0;
  virtual TPrintFontMetrics FontMetrics(const TPrintFont& Font) = 0;
};

class TPageCanvas : public TPageMeasurer {
 public:
  // Text on one line whose line box starts at TopLeft (the baseline lies Ascent below it).
  virtual void DrawText(const TPointF& TopLeft, const String& Text, const TPrintFont& Font) = 0;
  virtual void DrawLine(const TPointF& A, const TPointF& B, TAlphaColor Color, float Width) = 0;
  // Fill (when not transparent, alpha 0) and then the outline (when Width > 0 and the colour
  // is not transparent).
  virtual void DrawRect(const TRectF& R, TAlphaColor Fill, TAlphaColor Stroke, float Width) = 0;
  // A PNG picture scaled into R; false (nothing drawn) when the bytes do not decode.
  virtual bool DrawPicture(const TRectF& R, std::string_view PNG) = 0;
};

class TPageDevice {
 public:
  virtual ~TPageDevice() = default;
  // Measures at any time; draws between NewPage and the next NewPage or EndDoc.
  virtual TPageCanvas& Canvas() = 0;
  virtual void BeginDoc() = 0;
  virtual void NewPage(float Width, float Height) = 0;
  virtual void EndDoc() = 0;
  virtual void AbortDoc() = 0;
};

// The document information a PDF file carries.
struct TPdfDocumentInfo {
  String Title;
  String Author;
  String Subject;
  String Creator;
};

// What the page set-up and print dialogs show and change.
struct TPrintSettings {
  TPrinterOrientation Orientation = poPortrait;
  int32_t Copies = 1;
  int32_t FromPage = 0;  // 0: all pages
  int32_t ToPage = 0;
  String PrinterName;     // empty: the default printer
  String OutputFileName;  // a file instead of a printer (PDF), empty for a printer
};

// One page drawn into pixels: the page index and its picture as 32-bit premultiplied BGRA
// rows (Width * 4 bytes each).
struct TPagePicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::string Pixels;
};

class TPrinterService {
 public:
  struct THooks {
    std::function<std::unique_ptr<TPageDevice>(const String& FileName, const TPdfDocumentInfo& Info)> CreatePdfDevice;
    std::function<std::unique_ptr<TPageDevice>(const String& DocumentName, const TPrintSettings& Settings)>
        CreatePrinterDevice;
    // Pages drawn at Scale pixels per unit; OnPage receives each one as it ends.
    std::function<std::unique_ptr<TPageDevice>(float Scale, std::function<void(int32_t, TPagePicture&&)> OnPage)>
        CreatePictureDevice;
    // The measurer that the host's devices measure with.
    std::function<TPageMeasurer&()> Measurer;
    std::function<bool(TPrintSettings&)> PrintDialog;
    std::function<bool(TPrintSettings&)> PageSetupDialog;
  };

  // The host installs its hooks (empty hooks remove them); tests may install their own.
  static void SetHooks(THooks Hooks);
  static THooks Hooks();
  static bool Present();

  static std::unique_ptr<TPageDevice> CreatePdfDevice(const String& FileName, const TPdfDocumentInfo& Info);
  static std::unique_ptr<TPageDevice> CreatePrinterDevice(const String& DocumentName, const TPrintSettings& Settings);
  static std::unique_ptr<TPageDevice> CreatePictureDevice(float Scale,
                                                          std::function<void(int32_t, TPagePicture&&)> OnPage);
  // The host's measurer, or the class library's own without a host.
  static TPageMeasurer& Measurer();
  static bool PrintDialog(TPrintSettings& Settings);
  static bool PageSetupDialog(TPrintSettings& Settings);
};

// Measures with the class library's default text layout (usable without a host).
class TMeasuringPageMeasurer : public TPageMeasurer {
 public:
  TMeasuringPageMeasurer();
  ~TMeasuringPageMeasurer() override;
  float TextWidth(const String& Text, const TPrintFont& Font) override;
  TPrintFontMetrics FontMetrics(const TPrintFont& Font) override;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};
