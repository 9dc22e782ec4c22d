// The main window's reports: the File menu's print and save actions of the song list, the
// song activity report and the open schedule's summary and details, and the set-up of the
// two schedule reports from the window's schedule list and live theme.
#include "LMform.LumorasceneMain.FMX.h"

#include <memory>

#include "FMX.ActnList.h"
#include "FMX.Menus.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.SongActivityReport.FMX.h"
#include "LMreport.ScheduleDetails.h"
#include "LMreport.ScheduleSummary.h"
#include "LMreport.SongList.h"
#include "System.Actions.h"
#include "System.IOUtils.h"

namespace {

using THandler = void (TFormLumorasceneMain::*)(TObject*);

// One row ties an action's name, caption and menu item to the form field that keeps it and the
// method that runs it, so CreateReportActions can wire every report in one loop. Field and Execute
// are member pointers: they hold no object and need a form instance before they can be used.
struct TReportAction {
  const char16_t* Name;
  const char16_t* Caption;
  const char16_t* MenuItem;
  TCustomAction* TFormLumorasceneMain::*Field;
  THandler Execute;
};

// The rows come in print and save pairs. An ampersand marks the access key; here only the print
// captions carry one, on L, A, S and P, so they do not clash with each other. A new report needs a
// row here as well as its own field and Execute method on the form.
const TReportAction cReportActions[] = {
    {u"Action_PrintSongList", u"Print Song &List Report...", u"MItem_PrintSongList",
     &TFormLumorasceneMain::Action_PrintSongList, &TFormLumorasceneMain::Action_PrintSongListExecute},
    {u"Action_SaveSongList", u"Save Song List Report...", u"MItem_SaveSongList",
     &TFormLumorasceneMain::Action_SaveSongList, &TFormLumorasceneMain::Action_SaveSongListExecute},
    {u"Action_PrintSongActivity", u"Print Song &Activity Report...", u"MItem_PrintSongActivity",
     &TFormLumorasceneMain::Action_PrintSongActivity, &TFormLumorasceneMain::Action_PrintSongActivityExecute},
    {u"Action_SaveSongActivity", u"Save Song Activity Report...", u"MItem_SaveSongActivity",
     &TFormLumorasceneMain::Action_SaveSongActivity, &TFormLumorasceneMain::Action_SaveSongActivityExecute},
    {u"Action_PrintScheduleSummary", u"Print Schedule Report (&Summary)...", u"MItem_PrintScheduleSummary",
     &TFormLumorasceneMain::Action_PrintScheduleSummary, &TFormLumorasceneMain::Action_PrintScheduleSummaryExecute},
    {u"Action_SaveScheduleSummary", u"Save Schedule Report (Summary)...", u"MItem_SaveScheduleSummary",
     &TFormLumorasceneMain::Action_SaveScheduleSummary, &TFormLumorasceneMain::Action_SaveScheduleSummaryExecute},
    {u"Action_PrintScheduleDetails", u"&Print Schedule Report (Details)...", u"MItem_PrintScheduleDetails",
     &TFormLumorasceneMain::Action_PrintScheduleDetails, &TFormLumorasceneMain::Action_PrintScheduleDetailsExecute},
    {u"Action_SaveScheduleDetails", u"Save Schedule Report (Details)...", u"MItem_SaveScheduleDetails",
     &TFormLumorasceneMain::Action_SaveScheduleDetails, &TFormLumorasceneMain::Action_SaveScheduleDetailsExecute},
};

// The schedule's name in a report: its file name without folder, "UNTITLED" without a file.
String ScheduleReportName(const String& FileName) {
  // For example, "D:\Shows\Easter.abc" gives "Easter.abc": the folder goes and the extension
  // stays.
  return FileName.empty() ? String(u"UNTITLED") : ExtractFileName(FileName);
}

}  // namespace

// Walks the table once, then switches off the four schedule actions. The order matters, because
// the second loop reads form fields that the first one fills.
void TFormLumorasceneMain::CreateReportActions() {
  for (const TReportAction& D : cReportActions) {
    TCustomAction* A = FindOrCreateAction(D.Name);
    A->SetCategory(u"File");
    A->SetCaption(D.Caption);
    // The method pointer is copied into the closure and called on this form, so the handler stays
    // valid after the loop variable is gone.
    A->OnExecute = [this, Execute = D.Execute](TObject* Sender) { (this->*Execute)(Sender); };
    this->*D.Field = A;
    // A menu item that is not found is skipped; its action still exists and can be run in other
    // ways.
    if (auto* Item = FindComponentAs<TMenuItem>(D.MenuItem)) Item->SetAction(A);
  }
  // The schedule reports need an open schedule; the schedule list's active change keeps them
  // from here on.
  for (TCustomAction* A : {Action_PrintScheduleSummary, Action_SaveScheduleSummary, Action_PrintScheduleDetails,
                           Action_SaveScheduleDetails})
    A->SetEnabled(false);
}

// ---------------------------------------------------------------------------
// Set-up of the schedule reports
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::SetUpScheduleDetailsReport(TReport_ScheduleDetails* Report) {
  // The theme is read at this moment, so a report takes the live theme in force when it is
  // started.
  Report->SetGlobalTheme(GetLiveGlobalTheme());
  Report->SetScheduleSelector(ScheduleSelector);
  // The title takes the file name with its folder, while the schedule name below is the short
  // form. For a schedule without a file the title is empty and the name is "UNTITLED".
  Report->SetReportTitle(ScheduleSelector->FileName());
  Report->SetScheduleName(ScheduleReportName(ScheduleSelector->FileName()));
}

// Unlike the details report, which is handed the whole schedule selector, the summary works from
// the schedule's database alone.
void TFormLumorasceneMain::SetUpScheduleSummaryReport(TReport_ScheduleSummary* Report) {
  TkvDataSourceSchedule* Source = ScheduleSelector->DataSourceSchedule();
  // Without a data source the report is given a null database instead of the call being skipped.
  Report->SetDB(Source ? Source->DB() : nullptr);
  Report->SetReportTitle(ScheduleSelector->FileName());
  Report->SetScheduleName(ScheduleReportName(ScheduleSelector->FileName()));
}

// ---------------------------------------------------------------------------
// The actions
// ---------------------------------------------------------------------------

void TFormLumorasceneMain::RunSongList(bool SaveOnly) {
  // The form is named as owner, but the unique_ptr destroys the report when this method returns,
  // so PreviewReport must have finished with it by then.
  std::unique_ptr<TReport_SongList> Report(TCommonCustomForm::CreateNew<TReport_SongList>(this));
  if (SaveOnly) {
    Report->SetSaveOnly(true);
    // The callback takes a plain pointer because the unique_ptr keeps ownership. The pointer stays
    // good since the report outlives the callback it holds.
    TReport_SongList* Owner = Report.get();
    Report->SetFileNameCallback([Owner] { return AskReportFileName(Owner, u"Save Song List Report"); });
  }
  // Printing and saving share this call; the save-only flag and the file name callback must be set
  // before it.
  Report->PreviewReport();
}

// This report goes through an options dialog first, so the save-only flag and the callback are
// given to the dialog and not to a report.
void TFormLumorasceneMain::RunSongActivity(bool SaveOnly) {
  // The registration has to precede Create, which, unlike the CreateNew used for the other
  // reports, builds a form from its stored layout.
  RegisterLMformSongActivityReportClasses();
  std::unique_ptr<TForm_SongActivityReportOptions> Dialog(
      TCommonCustomForm::Create<TForm_SongActivityReportOptions>(this));
  if (SaveOnly) {
    Dialog->SetSaveOnly(true);
    TForm_SongActivityReportOptions* Owner = Dialog.get();
    Dialog->SetFileNameCallback([Owner] { return AskReportFileName(Owner, u"Save Song Activity Report"); });
  }
  Dialog->ShowModal();
}

void TFormLumorasceneMain::RunScheduleSummary(bool SaveOnly) {
  std::unique_ptr<TReport_ScheduleSummary> Report(TCommonCustomForm::CreateNew<TReport_ScheduleSummary>(this));
  // The set-up runs for both print and save, and before the preview, so the report has its
  // database and names when it starts.
  SetUpScheduleSummaryReport(Report.get());
  if (SaveOnly) {
    Report->SetSaveOnly(true);
    TReport_ScheduleSummary* Owner = Report.get();
    Report->SetFileNameCallback([Owner] { return AskReportFileName(Owner, u"Save Schedule Summary Report"); });
  }
  Report->PreviewReport();
}

void TFormLumorasceneMain::RunScheduleDetails(bool SaveOnly) {
  std::unique_ptr<TReport_ScheduleDetails> Report(TCommonCustomForm::CreateNew<TReport_ScheduleDetails>(this));
  // Theme, selector and names are put in place first, because PreviewReport below is the last call
  // made on the report.
  SetUpScheduleDetailsReport(Report.get());
  if (SaveOnly) {
    Report->SetSaveOnly(true);
    TReport_ScheduleDetails* Owner = Report.get();
    Report->SetFileNameCallback([Owner] { return AskReportFileName(Owner, u"Save Schedule Details Report"); });
  }
  Report->PreviewReport();
}

// The eight handlers differ only in the flag they pass: false previews for printing, true makes
// the run save-only.
void TFormLumorasceneMain::Action_PrintSongListExecute(TObject*) { RunSongList(false); }
void TFormLumorasceneMain::Action_SaveSongListExecute(TObject*) { RunSongList(true); }
void TFormLumorasceneMain::Action_PrintSongActivityExecute(TObject*) { RunSongActivity(false); }
void TFormLumorasceneMain::Action_SaveSongActivityExecute(TObject*) { RunSongActivity(true); }
void TFormLumorasceneMain::Action_PrintScheduleSummaryExecute(TObject*) { RunScheduleSummary(false); }
void TFormLumorasceneMain::Action_SaveScheduleSummaryExecute(TObject*) { RunScheduleSummary(true); }
void TFormLumorasceneMain::Action_PrintScheduleDetailsExecute(TObject*) { RunScheduleDetails(false); }
void TFormLumorasceneMain::Action_SaveScheduleDetailsExecute(TObject*) { RunScheduleDetails(true); }
