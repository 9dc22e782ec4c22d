/*
 * Records print jobs as text in memory instead of printing them. While a TFakePrinter lives, its
 * hooks in TPrinterService make each new printer device append to FJobs and answer both dialogs
 * from preset values. A device is its own canvas: NewPage opens a page, and each later drawing
 * call adds one line to the newest page. Text measuring still goes to the service's Measurer.
 */
#include "FMX.Printer.Fakes.h"

#include <cstdio>

namespace {

// %g keeps six significant digits and drops trailing zeros, so 10.0f gives "10" and 0.1f gives
// "0.1" despite its float error.
std::string Num(float V) {
  char B[32];
  snprintf(B, sizeof B, "%g", double(V));
  return B;
}

// Arial at 12 in bold italic gives "Arial 12 bi"; without a style there is no trailing space.
std::string FontText(const TPrintFont& F) {
  std::string S = UTF16ToUTF8(F.Family) + " " + Num(F.Size);
  std::string St;
  if (F.Style.Contains(fsBold)) St += "b";
  if (F.Style.Contains(fsItalic)) St += "i";
  if (F.Style.Contains(fsUnderline)) St += "u";
  if (!St.empty()) S += " " + St;
  return S;
}

}  // namespace

class TFakePrinter::TDevice : public TPageDevice, public TPageCanvas {
 public:
  TDevice(TFakePrinter& Owner, size_t Job) : FOwner(Owner), FJob(Job) {}
  TPageCanvas& Canvas() override { return *this; }
  void BeginDoc() override {}
  void NewPage(float Width, float Height) override { Job().Pages.push_back({Width, Height, {}}); }
  void EndDoc() override { Job().Ended = true; }
  void AbortDoc() override { Job().Aborted = true; }

  float TextWidth(const String& Text, const TPrintFont& Font) override {
    return TPrinterService::Measurer().TextWidth(Text, Font);
  }
  TPrintFontMetrics FontMetrics(const TPrintFont& Font) override {
    return TPrinterService::Measurer().FontMetrics(Font);
  }
  void DrawText(const TPointF& P, const String& Text, const TPrintFont& Font) override {
    Record("text " + Num(P.X) + "," + Num(P.Y) + " " + FontText(Font) + ": " + UTF16ToUTF8(Text));
  }
  // Colours are left out of the record, so lines differing only in colour read the same.
  void DrawLine(const TPointF& A, const TPointF& B, TAlphaColor, float W) override {
    Record("line " + Num(A.X) + "," + Num(A.Y) + " " + Num(B.X) + "," + Num(B.Y) + " " + Num(W));
  }
  void DrawRect(const TRectF& R, TAlphaColor, TAlphaColor, float W) override {
    Record("rect " + Num(R.Left) + "," + Num(R.Top) + " " + Num(R.Width()) + "x" + Num(R.Height()) + " " + Num(W));
  }
  bool DrawPicture(const TRectF& R, std::string_view PNG) override {
    static const char kSig[] = "\x89PNG\r\n\x1a\n";
    // Only the signature is checked, nothing is decoded; the eight signature bytes alone count as
    // undecodable.
    bool Ok = PNG.size() > 8 && PNG.substr(0, 8) == std::string_view(kSig, 8);
    Record(std::string(Ok ? "picture " : "picture undecodable ") + Num(R.Left) + "," + Num(R.Top) + " " +
           Num(R.Width()) + "x" + Num(R.Height()));
    return Ok;
  }

 private:
  // Looked up by index on each call, so a job added later cannot leave a stale reference.
  TJob& Job() { return FOwner.FJobs[FJob]; }
  void Record(std::string S) {
    // Drawing before the first NewPage is dropped.
    if (!Job().Pages.empty()) Job().Pages.back().Calls.push_back(std::move(S));
  }
  TFakePrinter& FOwner;
  size_t FJob;
};

TFakePrinter::TFakePrinter() : FSaved(TPrinterService::Hooks()) {
  // Starting from the saved hooks keeps those not replaced below.
  TPrinterService::THooks H = FSaved;
  H.CreatePrinterDevice = [this](const String& Doc, const TPrintSettings& S) -> std::unique_ptr<TPageDevice> {
    FJobs.push_back({Doc, S, {}, false, false});
    return std::make_unique<TDevice>(*this, FJobs.size() - 1);
  };
  H.PrintDialog = [this](TPrintSettings& S) {
    ++PrintDialogs;
    // No preset answer acts as a cancel: S stays untouched, yet the call is counted.
    if (!PrintAnswer) return false;
    S = *PrintAnswer;
    return true;
  };
  H.PageSetupDialog = [this](TPrintSettings& S) {
    ++PageSetupDialogs;
    if (!PageSetupAnswer) return false;
    S = *PageSetupAnswer;
    return true;
  };
  TPrinterService::SetHooks(std::move(H));
}

// The hooks capture this, so they must be gone before the object is.
TFakePrinter::~TFakePrinter() { TPrinterService::SetHooks(FSaved); }
