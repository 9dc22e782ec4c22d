/*
 * Shows a prepared report in a window with a tool bar, a column of thumbnails and one zoomed page.
 * SetReport prepares the report if it has no pages yet; a change of page or zoom then ends in
 * Refresh, which redraws the page and brings selection, label and buttons into line with
 * FPageIndex and FZoom. PagePicture renders thumbnails and the large page through DrawPage, as
 * printing does. Thumbnails are rebuilt when the pages themselves change, in SetReport and
 * PageSetup. Printing and export work from the prepared pages, not from these pictures.
 */
#include "Report.Preview.FMX.h"

#include <algorithm>
#include <cstring>

#include "FMX.Dialogs.h"
#include "FMX.Graphics.h"
#include "FMX.Layouts.h"
#include "FMX.Platform.h"
#include "FMX.StdCtrls.h"
#include "Report.Export.Csv.h"
#include "Report.Export.Pdf.h"
#include "Report.Export.Rtf.h"
#include "Report.Export.Text.h"

namespace {

constexpr float kThumbScale = 0.15f;
constexpr float kThumbPaneWidth = 150;
constexpr float kMinZoom = 0.25f;
constexpr float kMaxZoom = 4;

String LowerExt(const String& FileName) {
  size_t Dot = FileName.find_last_of(u'.');
  size_t Slash = FileName.find_last_of(u'/');
  // A dot in a folder name is no extension: in /a.b/report the last dot comes before the last
  // slash, and the result is empty.
  if (Dot == String::npos || (Slash != String::npos && Dot < Slash)) return {};
  return LowerCase(FileName.substr(Dot));
}

}  // namespace

// The extension alone decides the format, in upper or lower case; an unknown or missing one gives
// PDF.
std::unique_ptr<TReportExportFilter> ExportFilterFor(const String& FileName) {
  const String Ext = LowerExt(FileName);
  std::unique_ptr<TReportExportFilter> F;
  if (Ext == u".txt")
    F = std::make_unique<TReportTextExport>();
  else if (Ext == u".rtf")
    F = std::make_unique<TReportRtfExport>();
  else if (Ext == u".csv")
    F = std::make_unique<TReportCsvExport>();
  else
    F = std::make_unique<TReportPdfExport>();
  F->FileName = FileName;
  return F;
}

// ---------------------------------------------------------------------------
// Page pictures
// ---------------------------------------------------------------------------

TReportPageView::TReportPageView(TComponent* AOwner) : TControl(AOwner) {}
TReportPageView::~TReportPageView() = default;

void TReportPageView::SetPicture(std::unique_ptr<TBitmap> Picture) {
  FPicture = std::move(Picture);
  Repaint();
}

void TReportPageView::Paint() {
  TCanvas* C = Canvas();
  if (!C) return;
  const TRectF R = LocalRect();
  C->Fill()->SetKind(TBrushKind::Solid);
  C->Fill()->SetColor(TAlphaColors::White);
  C->FillRect(R, 1);
  if (FPicture && !FPicture->IsEmpty()) C->DrawBitmap(FPicture.get(), FPicture->BoundsF(), R, 1, false);
  C->Stroke()->SetKind(TBrushKind::Solid);
  C->Stroke()->SetColor(Selected ? 0xFF3070D0 : TAlphaColors::Gray);
  C->Stroke()->SetThickness(Selected ? 2 : 1);
  C->DrawRect(R, 1);
}

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

TReportPreviewForm::TReportPreviewForm(TComponent* AOwner) : TForm(AOwner) {
  SetCaption(u"Preview");
  SetBoundsF(40, 40, 1000, 760);
  Fill()->SetKind(TBrushKind::Solid);
  Fill()->SetColor(0xFFD8D8D8);
  BuildControls();
}

TReportPreviewForm::~TReportPreviewForm() = default;

// The form owns the controls made here, so none of them is deleted by hand. This must run before
// anything calls Refresh, which uses FPageView and FPageLabel without a check.
void TReportPreviewForm::BuildControls() {
  FToolBar = new TLayout(this);
  FToolBar->SetParent(this);
  FToolBar->SetAlign(TAlignLayout::Top);
  FToolBar->SetHeight(34);
  struct TTool {
    const char16_t* Name;
    const char16_t* Text;
    float Width;
    std::function<void()> Do;
  };
  const TTool Tools[] = {
      {u"Print", u"Print", 60, [this] { PrintReport(); }},
      {u"Export", u"Export", 60, [this] { ExportReport(); }},
      {u"ZoomIn", u"+", 32, [this] { ZoomIn(); }},
      {u"ZoomOut", u"-", 32, [this] { ZoomOut(); }},
      {u"FullScreen", u"Full Screen", 90, [this] { SetFullScreen(!FFullScreen); }},
      {u"Thumbnails", u"Thumbnails", 90, [this] { SetThumbnailsVisible(!FThumbnailsVisible); }},
      {u"PageSetup", u"Page Setup", 90, [this] { PageSetup(); }},
      {u"First", u"|<", 32, [this] { First(); }},
      {u"Prior", u"<", 32, [this] { Prior(); }},
      {u"Next", u">", 32, [this] { Next(); }},
      {u"Last", u">|", 32, [this] { Last(); }},
      {u"Close", u"Close", 60, [this] { Close(); }},
  };
  float X = 4;
  for (const TTool& T : Tools) {
    auto* B = new TButton(this);
    B->SetName(String(u"Button") + T.Name);
    B->SetParent(FToolBar);
    B->SetText(T.Text);
    B->SetBounds(X, 4, T.Width, 26);
    // A copy, because T refers to the local table, which is gone by the time the button is
    // clicked.
    auto Do = T.Do;
    B->OnClick = [Do](TObject*) { Do(); };
    FButtons.push_back(B);
    X += T.Width + 4;
  }
  FPageLabel = new TLabel(this);
  FPageLabel->SetParent(FToolBar);
  FPageLabel->SetBounds(X + 8, 8, 140, 20);

  FThumbs = new TScrollBox(this);
  FThumbs->SetParent(this);
  FThumbs->SetAlign(TAlignLayout::Left);
  FThumbs->SetWidth(kThumbPaneWidth);

  FPageBox = new TScrollBox(this);
  FPageBox->SetParent(this);
  FPageBox->SetAlign(TAlignLayout::Client);
  FPageView = new TReportPageView(this);
  FPageView->SetParent(FPageBox);
  FPageView->SetHitTest(false);
}

// Finds a button by its short name in the table: First gives the control named ButtonFirst. The
// result is null when there is none.
TButton* TReportPreviewForm::Button(const String& Name) const {
  for (TButton* B : FButtons)
    if (B->Name() == u"Button" + Name) return B;
  return nullptr;
}

// The pointer is kept and used by later calls, so the report must stay alive as long as the form
// works with it. Thumbnails are built before Refresh because Refresh marks the selected one.
void TReportPreviewForm::SetReport(TReport* Report) {
  FReport = Report;
  if (FReport && FReport->Prepared().Count() == 0) FReport->PrepareReport();
  FPageIndex = 0;
  RenderThumbnails();
  Refresh();
}

int32_t TReportPreviewForm::PageCount() const { return FReport ? FReport->Prepared().Count() : 0; }

void TReportPreviewForm::SetPageIndex(int32_t Value) {
  const int32_t N = PageCount();
  // The inner max keeps the upper bound at 0 for an empty report; std::clamp is undefined when its
  // bounds are crossed.
  Value = std::clamp(Value, 0, std::max(0, N - 1));
  if (Value == FPageIndex) return;
  FPageIndex = Value;
  Refresh();
}

void TReportPreviewForm::SetZoom(float Value) {
  Value = std::clamp(Value, kMinZoom, kMaxZoom);
  if (Value == FZoom) return;
  FZoom = Value;
  Refresh();
}

void TReportPreviewForm::SetThumbnailsVisible(bool Value) {
  FThumbnailsVisible = Value;
  // In full screen the wish is only remembered; leaving full screen applies the stored value.
  FThumbs->SetVisible(Value && !FFullScreen);
}

void TReportPreviewForm::SetFullScreen(bool Value) {
  // Entering twice would store the screen's bounds as the normal ones, and the way back would be
  // lost.
  if (Value == FFullScreen) return;
  FFullScreen = Value;
  if (Value) {
    FNormalBounds = BoundsF();
    TRectF Screen = FNormalBounds;
    if (auto D = TPlatformServices::Current().GetPlatformService<IFMXMultiDisplayService>();
        D && D->GetDisplayCount() > 0)
      Screen = D->GetDisplay(0).Bounds;
    FToolBar->SetVisible(false);
    FThumbs->SetVisible(false);
    SetBoundsF(Screen);
  } else {
    FToolBar->SetVisible(true);
    FThumbs->SetVisible(FThumbnailsVisible);
    SetBoundsF(FNormalBounds);
  }
}

std::unique_ptr<TBitmap> TReportPreviewForm::PagePicture(int32_t Index, float Scale) const {
  auto Bm = std::make_unique<TBitmap>();
  if (!FReport || Index < 0 || Index >= PageCount()) return Bm;
  // Declared before the device, whose callback writes to it, so that it is destroyed after the
  // device.
  TPagePicture Pic;
  auto Dev = TPrinterService::CreatePictureDevice(Scale, [&](int32_t, TPagePicture&& P) { Pic = std::move(P); });
  Dev->BeginDoc();
  const TPreparedPage& Page = FReport->Prepared().Pages()[size_t(Index)];
  Dev->NewPage(Page.Width, Page.Height);
  FReport->Prepared().DrawPage(Index, Dev->Canvas());
  Dev->EndDoc();
  if (Pic.Width <= 0) return Bm;
  Bm->SetSize(Pic.Width, Pic.Height);
  TBitmapData D;
  if (Bm->Map(TMapAccess::Write, D)) {
    // Copied row by row, since a row of the mapped bitmap may take more bytes than 4 per pixel.
    for (int32_t Y = 0; Y < Pic.Height; ++Y)
      std::memcpy(static_cast<uint8_t*>(D.Data) + size_t(Y) * size_t(D.Pitch),
                  Pic.Pixels.data() + size_t(Y) * size_t(Pic.Width) * 4, size_t(Pic.Width) * 4);
    Bm->Unmap(D);
  }
  return Bm;
}

void TReportPreviewForm::RenderThumbnails() {
  // The list must be emptied along with the controls, because Refresh walks it.
  for (TReportPageView* V : FThumbViews) delete V;
  FThumbViews.clear();
  float Y = 8;
  for (int32_t I = 0; I < PageCount(); ++I) {
    const TPreparedPage& P = FReport->Prepared().Pages()[size_t(I)];
    auto* V = new TReportPageView(this);
    V->PageIndex = I;
    V->SetParent(FThumbs);
    const float W = P.Width * kThumbScale, H = P.Height * kThumbScale;
    // A page 800 wide gives a thumbnail 120 wide, placed at (150 - 16 - 120) / 2 = 7.
    V->SetBounds((kThumbPaneWidth - 16 - W) / 2, Y, W, H);
    V->SetPicture(PagePicture(I, kThumbScale));
    // The click moves the page without rebuilding the thumbnails, so the clicked view is not
    // deleted inside its own handler.
    V->OnClick = [this, I](TObject*) { SetPageIndex(I); };
    FThumbViews.push_back(V);
    Y += H + 10;
  }
}

void TReportPreviewForm::RenderPage() {
  if (!FReport || PageCount() == 0) {
    FPageView->SetPicture(nullptr);
    FPageView->SetSize(0, 0);
    return;
  }
  const TPreparedPage& P = FReport->Prepared().Pages()[size_t(FPageIndex)];
  // The page is rendered anew at the current zoom instead of enlarging a stored picture, so its
  // text stays sharp.
  FPageView->SetBounds(10, 10, P.Width * FZoom, P.Height * FZoom);
  FPageView->SetPicture(PagePicture(FPageIndex, FZoom));
}

void TReportPreviewForm::Refresh() {
  RenderPage();
  for (TReportPageView* V : FThumbViews) {
    V->Selected = V->PageIndex == FPageIndex;
    V->Repaint();
  }
  FPageLabel->SetText(u"Page " + IntToStr(PageCount() ? FPageIndex + 1 : 0) + u" of " + IntToStr(PageCount()));
  if (TButton* B = Button(u"First")) B->SetEnabled(FPageIndex > 0);
  if (TButton* B = Button(u"Prior")) B->SetEnabled(FPageIndex > 0);
  if (TButton* B = Button(u"Next")) B->SetEnabled(FPageIndex + 1 < PageCount());
  if (TButton* B = Button(u"Last")) B->SetEnabled(FPageIndex + 1 < PageCount());
  // SetZoom clamps to these same bounds, so at a limit the values are equal and the button goes
  // off.
  if (TButton* B = Button(u"ZoomIn")) B->SetEnabled(FZoom < kMaxZoom);
  if (TButton* B = Button(u"ZoomOut")) B->SetEnabled(FZoom > kMinZoom);
}

bool TReportPreviewForm::PrintReport() {
  if (!FReport || PageCount() == 0) return false;
  TPrintSettings S;
  S.Orientation = FReport->Orientation;
  if (!TPrinterService::PrintDialog(S)) return false;
  auto Dev = TPrinterService::CreatePrinterDevice(Caption(), S);
  // The range passes through as the dialog left it; Print takes 0 as no limit. An exception here
  // skips OnAfterPrint.
  FReport->Prepared().Print(*Dev, S.FromPage, S.ToPage);
  if (FReport->OnAfterPrint) FReport->OnAfterPrint(*FReport);
  return true;
}

bool TReportPreviewForm::PageSetup() {
  if (!FReport) return false;
  TPrintSettings S;
  S.Orientation = FReport->Orientation;
  if (!TPrinterService::PageSetupDialog(S)) return false;
  // The report is prepared again only when the orientation changed; the result is true whenever
  // the dialog was accepted, changed or not.
  if (S.Orientation != FReport->Orientation) {
    FReport->Orientation = S.Orientation;
    FReport->PrepareReport();
    // The new pages may be fewer: from index 7 with 6 pages left it drops to 5. RenderPage indexes
    // without a check, so this must come before Refresh.
    FPageIndex = std::min(FPageIndex, std::max(0, PageCount() - 1));
    RenderThumbnails();
    Refresh();
  }
  return true;
}

bool TReportPreviewForm::ExportReport() {
  if (!FReport) return false;
  TSaveDialog D(this);
  D.SetTitle(u"Export");
  D.SetFilter(cReportSaveFilter);
  D.SetFilterIndex(1);
  D.SetDefaultExt(u"pdf");
  D.SetOptions(D.Options() + TOpenOptions{ofOverwritePrompt, ofPathMustExist});
  if (!D.Execute() || D.FileName().empty()) return false;
  std::unique_ptr<TReportExportFilter> F = ExportFilterFor(D.FileName());
  // The dialog asked before overwriting.
  F->OverwritePrompt = false;
  // Runs after the file name and the prompt are set, so the handler has the last word on the
  // filter's fields.
  if (OnConfigureExport) OnConfigureExport(*F);
  // File errors leave as exceptions and do not turn into a false result.
  return F->Export(FReport->Prepared());
}
