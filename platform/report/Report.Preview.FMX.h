// The report preview: a form of the class library that shows a prepared report's pages as
// pictures drawn by the printing service's picture device, with a tool bar (print, export,
// zoom in and out, full screen, thumbnails, page set-up, first, prior, next and last page,
// close) and no editing.
//   SetReport       the report shown (prepared here when it has no pages yet).
//   Page navigation PageIndex (0-based), First, Prior, Next, Last; the caption of the page
//                   label is "Page n of N".
//   Zoom            the scale of the page (1: 96 units to the inch on the screen), 0.25 to 4;
//                   ZoomIn and ZoomOut step by a quarter.
//   Thumbnails      a column of small pages at the left; a click shows that page.
//   FullScreen      the form covers its display, the tool bar and thumbnails hidden; off
//                   restores the bounds and panes it had.
//   PrintReport     the print dialog, then the pages it chose on the printer device;
//                   the report's OnAfterPrint follows a print that was made.
//   PageSetup       the page set-up dialog; a changed orientation prepares the report again.
//   ExportReport    the save dialog with the report filters; the export is chosen by the
//                   chosen name's extension (ExportFilterFor) and OnConfigureExport may set
//                   it up; answers whether a file was written.
// Needs the printing service's picture device (the Qt host); main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "FMX.Forms.h"
#include "Report.Engine.h"
#include "Report.Export.h"

class TButton;
class TLabel;
class TLayout;
class TScrollBox;
class TReportPageView;

// The filter of the save dialogs of reports.
inline constexpr const char16_t* cReportSaveFilter =
    u"PDF (*.pdf)|*.pdf|CSV (*.csv)|*.csv|TXT (*.txt)|*.txt|RTF (*.rtf)|*.rtf";

// The export for a file name by its extension, without regard to case: ".txt" text, ".rtf"
// RTF, ".csv" CSV, anything else PDF.
std::unique_ptr<TReportExportFilter> ExportFilterFor(const String& FileName);

class TReportPreviewForm : public TForm {
 public:
  explicit TReportPreviewForm(TComponent* AOwner);
  ~TReportPreviewForm() override;

  void SetReport(TReport* Report);
  TReport* Report() const noexcept { return FReport; }

  int32_t PageCount() const;
  int32_t PageIndex() const noexcept { return FPageIndex; }
  void SetPageIndex(int32_t Value);
  void First() { SetPageIndex(0); }
  void Prior() { SetPageIndex(FPageIndex - 1); }
  void Next() { SetPageIndex(FPageIndex + 1); }
  void Last() { SetPageIndex(PageCount() - 1); }

  float Zoom() const noexcept { return FZoom; }
  void SetZoom(float Value);
  void ZoomIn() { SetZoom(FZoom + 0.25f); }
  void ZoomOut() { SetZoom(FZoom - 0.25f); }

  bool ThumbnailsVisible() const noexcept { return FThumbnailsVisible; }
  void SetThumbnailsVisible(bool Value);
  bool FullScreen() const noexcept { return FFullScreen; }
  void SetFullScreen(bool Value);

  bool PrintReport();
  bool PageSetup();
  bool ExportReport();
  std::function<void(TReportExportFilter&)> OnConfigureExport;

  // The parts, for tests and the program's set-up.
  TLayout* ToolBar() const noexcept { return FToolBar; }
  TButton* Button(const String& Name) const;
  TLabel* PageLabel() const noexcept { return FPageLabel; }
  TScrollBox* Thumbnails() const noexcept { return FThumbs; }
  // The page picture shown (its size: the page at the zoom).
  TReportPageView* PageView() const noexcept { return FPageView; }
  int32_t ThumbnailCount() const noexcept { return int32_t(FThumbViews.size()); }
  TReportPageView* Thumbnail(int32_t Index) const { return FThumbViews.at(size_t(Index)); }

 private:
  void BuildControls();
  void Refresh();
  void RenderPage();
  void RenderThumbnails();
  std::unique_ptr<TBitmap> PagePicture(int32_t Index, float Scale) const;

  TReport* FReport = nullptr;
  int32_t FPageIndex = 0;
  float FZoom = 1;
  bool FThumbnailsVisible = true;
  bool FFullScreen = false;
  TRectF FNormalBounds;
  TLayout* FToolBar = nullptr;
  TLabel* FPageLabel = nullptr;
  TScrollBox* FThumbs = nullptr;
  TScrollBox* FPageBox = nullptr;
  TReportPageView* FPageView = nullptr;
  std::vector<TReportPageView*> FThumbViews;
  std::vector<TButton*> FButtons;
};

// A control that shows one picture of a page (white behind it, a grey frame around it).
class TReportPageView : public TControl {
 public:
  explicit TReportPageView(TComponent* AOwner);
  ~TReportPageView() override;
  void SetPicture(std::unique_ptr<TBitmap> Picture);
  TBitmap* Picture() const noexcept { return FPicture.get(); }
  int32_t PageIndex = 0;
  bool Selected = false;

 protected:
  void Paint() override;

 private:
  std::unique_ptr<TBitmap> FPicture;
};
