/*
 * Carries a report from a file name or a preview window to an exported document.
 * ConfigureReportExport is where both routes meet: SaveReport calls it directly, while the preview
 * calls it through a handler for the filter it is about to use. Both take an optional
 * OnBeginExport, applied after the common settings.
 */
#include "LMreport.Common.h"

#include "KV.Dialogs.FMX.h"
#include "KV.PleaseWaitDlg.h"
#include "Report.Export.Csv.h"
#include "Report.Export.Pdf.h"
#include "Report.Export.Rtf.h"
#include "Report.Export.Text.h"
#include "Report.Preview.FMX.h"

String AskReportFileName(TComponent* Owner, const String& Title) {
  auto Dialog = std::make_unique<TkvSaveDialog>(Owner);
  Dialog->SetTitle(Title);
  Dialog->SetFilter(cReportSaveFilter);
  // Filter indexes count from 1, so this preselects the first entry. The default extension is
  // added to a name typed without one.
  Dialog->SetFilterIndex(1);
  Dialog->SetDefaultExt(u"pdf");
  Dialog->SetOptions(TOpenOptions{ofOverwritePrompt, ofPathMustExist, ofEnableSizing});
  if (!Dialog->Execute()) return String();
  return Dialog->FileName();
}

void ConfigureReportExport(TReportExportFilter& Filter, const TReportExportOptions& Options) {
  // The save dialog asked before overwriting.
  Filter.OverwritePrompt = false;
  Filter.ShowProgress = true;
  // The please-wait window follows the pages written; it goes with the filter.
  auto Wait = std::make_shared<Ref<IkvPleaseWaitDlg>>();
  // The handler holds the shared pointer by value, so copies of it share one window. The window is
  // created at the first progress call, so an export that reports none never opens it.
  Filter.OnProgress = [Wait](int32_t Page, int32_t Count) {
    if (!*Wait) *Wait = TkvPleaseWaitDlg::CreatePleaseWaitDlg(u"Exporting");
    (*Wait)->SetProgressMax(Count);
    (*Wait)->SetProgress(Page);
  };
  // The filter's actual class selects the remaining settings; a filter of another class keeps just
  // the common ones above.
  if (auto* Pdf = dynamic_cast<TReportPdfExport*>(&Filter)) {
    Pdf->Title = cReportCreator;
    Pdf->Author = cReportCreator;
    Pdf->Subject = cReportPdfSubject;
    Pdf->Creator = cReportCreator;
  } else if (auto* Rtf = dynamic_cast<TReportRtfExport*>(&Filter)) {
    Rtf->Title = cReportCreator;
    Rtf->Author = cReportCreator;
    Rtf->Creator = cReportCreator;
    // Comes after the general setting, so for RTF the option decides.
    Rtf->ShowProgress = Options.RtfProgress;
  } else if (auto* Text = dynamic_cast<TReportTextExport*>(&Filter)) {
    Text->EmptyLines = Options.KeepEmptyLines;
    Text->DeleteEmptyColumns = true;
  } else if (auto* Csv = dynamic_cast<TReportCsvExport*>(&Filter)) {
    Csv->Separator = u",";
  }
}

// Options and the callback are copied into the handler, but the report is passed by address and
// must outlive the call. ShowModal returns when the preview is closed, and the form is then freed.
void ShowReportPreview(TReport& Report, const TReportExportOptions& Options, const String& Caption,
                       const std::function<void(TReportExportFilter&)>& OnBeginExport) {
  std::unique_ptr<TReportPreviewForm> Preview(TCommonCustomForm::CreateNew<TReportPreviewForm>(nullptr));
  if (!Caption.empty()) Preview->SetCaption(Caption);
  Preview->OnConfigureExport = [Options, OnBeginExport](TReportExportFilter& F) {
    ConfigureReportExport(F, Options);
    // Assigned only when given, so that an empty callback does not replace a handler the filter
    // already has.
    if (OnBeginExport) F.OnBeginExport = OnBeginExport;
  };
  Preview->SetReport(&Report);
  Preview->ShowModal();
}

bool SaveReport(TReport& Report, const TReportFileNameCallback& FileNameCallback, const TReportExportOptions& Options,
                const std::function<void(TReportExportFilter&)>& OnBeginExport) {
  // A missing callback counts as a cancelled save. The name is asked for before preparing, so
  // cancelling costs no preparation.
  const String FileName = FileNameCallback ? FileNameCallback() : String();
  if (FileName.empty()) return false;
  Report.PrepareReport();
  std::unique_ptr<TReportExportFilter> Filter = ExportFilterFor(FileName);
  ConfigureReportExport(*Filter, Options);
  if (OnBeginExport) Filter->OnBeginExport = OnBeginExport;
  return Filter->Export(Report.Prepared());
}

// A page 210 wide with margins of 10 on both sides leaves 190.
float ReportContentWidth(const TReport& Report) { return Report.PageWidth() - Report.LeftMargin - Report.RightMargin; }

void AddReportPageFooter(TReport& Report, float Width) {
  TReportBand* F = Report.AddBand(rbkPageFooter, u"PageFooter1");
  F->Height = 22;
  auto* Date = F->Add<TReportMemo>(u"Memo_FooterDate", 0, 2, 200, 18);
  Date->Text = u"[Date]";
  Date->DisplayFormat = u"mm/dd/yyyy";
  Date->Font.Size = 8;
  // Places the memo's right edge at Width: for 700 it runs from 500 to 700. Below a Width of 400
  // it would overlap the date, which takes up the first 200.
  auto* Page = F->Add<TReportMemo>(u"Memo_FooterPage", Width - 200, 2, 200, 18);
  Page->Text = u"Page [Page#]";
  Page->HAlign = haRight;
  Page->Font.Size = 8;
}
