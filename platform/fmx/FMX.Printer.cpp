/*
 * Passes requests for page devices, dialogs and a measurer to the functions that the platform's
 * host has installed, and settles what happens when there are none. The installed set is one
 * process-wide value: callers take a copy of it under a lock and run the copy once the lock is
 * released. Text is measured here with the class library's own layout when no measurer is
 * installed.
 */
#include "FMX.Printer.h"

#include <mutex>

#include "FMX.Graphics.h"
#include "FMX.TextLayout.h"

namespace {

// Guards the installed hooks.
std::mutex& HooksLock() {
  static std::mutex M;
  return M;
}
TPrinterService::THooks& InstalledHooks() {
  static TPrinterService::THooks H;
  return H;
}
// Returns a copy so that a hook runs without the lock held: it may call SetHooks or Hooks itself,
// and a swap on another thread cannot destroy a function while it runs.
TPrinterService::THooks CurrentHooks() {
  std::lock_guard<std::mutex> G(HooksLock());
  return InstalledHooks();
}
[[noreturn]] void RaiseAbsent() { throw EPrinter(u"No printing service"); }

}  // namespace

void TPrinterService::SetHooks(THooks H) {
  std::lock_guard<std::mutex> G(HooksLock());
  InstalledHooks() = std::move(H);
}

TPrinterService::THooks TPrinterService::Hooks() { return CurrentHooks(); }

// Looks at the PDF hook only. The other factories test their own hook, so they can still raise
// when this is true.
bool TPrinterService::Present() { return bool(CurrentHooks().CreatePdfDevice); }

std::unique_ptr<TPageDevice> TPrinterService::CreatePdfDevice(const String& FileName, const TPdfDocumentInfo& Info) {
  auto H = CurrentHooks();
  if (!H.CreatePdfDevice) RaiseAbsent();
  return H.CreatePdfDevice(FileName, Info);
}

std::unique_ptr<TPageDevice> TPrinterService::CreatePrinterDevice(const String& DocumentName,
                                                                  const TPrintSettings& Settings) {
  auto H = CurrentHooks();
  if (!H.CreatePrinterDevice) RaiseAbsent();
  return H.CreatePrinterDevice(DocumentName, Settings);
}

std::unique_ptr<TPageDevice> TPrinterService::CreatePictureDevice(float Scale,
                                                                  std::function<void(int32_t, TPagePicture&&)> OnPage) {
  auto H = CurrentHooks();
  if (!H.CreatePictureDevice) RaiseAbsent();
  return H.CreatePictureDevice(Scale, std::move(OnPage));
}

TPageMeasurer& TPrinterService::Measurer() {
  auto H = CurrentHooks();
  if (H.Measurer) return H.Measurer();
  // One per thread, because each measurement rewrites the measurer's layout and font. The
  // reference must not go to another thread.
  thread_local TMeasuringPageMeasurer Own;
  return Own;
}

bool TPrinterService::PrintDialog(TPrintSettings& Settings) {
  auto H = CurrentHooks();
  return H.PrintDialog && H.PrintDialog(Settings);
}

bool TPrinterService::PageSetupDialog(TPrintSettings& Settings) {
  auto H = CurrentHooks();
  return H.PageSetupDialog && H.PageSetupDialog(Settings);
}

struct TMeasuringPageMeasurer::TImpl {
  std::unique_ptr<TTextLayout> Layout;
  TFont Font;
};

TMeasuringPageMeasurer::TMeasuringPageMeasurer() : FImpl(std::make_unique<TImpl>()) {
  FImpl->Layout = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
}

TMeasuringPageMeasurer::~TMeasuringPageMeasurer() = default;

namespace {
// The size given is the em in 1/96 inch, not points: 10 points become 13.33. Wrapping is off, so
// the width is that of one unbroken line.
void Configure(TTextLayout& L, TFont& F, const String& Text, const TPrintFont& Font) {
  L.BeginUpdate();
  F.SetFamily(Font.Family);
  F.SetSize(Font.EmUnits());
  F.SetStyle(Font.Style);
  L.SetFont(&F);
  L.SetWordWrap(false);
  L.SetText(Text);
  L.EndUpdate();
}
}  // namespace

float TMeasuringPageMeasurer::TextWidth(const String& Text, const TPrintFont& Font) {
  if (Text.empty()) return 0;
  Configure(*FImpl->Layout, FImpl->Font, Text, Font);
  return FImpl->Layout->TextWidth();
}

TPrintFontMetrics TMeasuringPageMeasurer::FontMetrics(const TPrintFont& Font) {
  Configure(*FImpl->Layout, FImpl->Font, u"Hg", Font);
  // A line height of 15 gives an ascent of 12 and a descent of 3, which add up to the line again.
  const float H = FImpl->Layout->TextHeight();
  // The layout gives the line height only: the baseline lies at about four fifths of it.
  return {H * 0.8f, H * 0.2f};
}
