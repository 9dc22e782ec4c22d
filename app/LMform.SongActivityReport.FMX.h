// The song activity report and its options dialog ("Select Report Period"): the uses of
// songs (copied, printed, shown live) logged in the active profile's "SongHistory.db" over a
// period, one line per song, landscape Letter.
//
// The dialog: a time frame ("Current Year": a year back from now to now; "Include All
// Dates": 1 Jan 1980 to now; "Custom Dates": the dates as they are; the first applied when
// the dialog is made), "From" and "To" dates with buttons that move both a month back or
// forward (From to the first day of its month, To to the last of its), the report style
// ("All Activity", "Manually Reported Activity", "Auto-Reported Activity") and "Only disply
// songs added within the report period" (off for auto-reported activity). OK runs the
// report: the query of TkvSongActivity::GetSongActivityReportSQL on "SongHistory.db", the
// header's dates in the program's short date format, the first count column headed "Error"
// for auto-reported activity (else "Add"); then the preview, or with SaveOnly the file the
// callback names. A save whose callback answers empty writes nothing and leaves the dialog
// open; otherwise the dialog closes with OK. Database errors pass on.
//
// Lines: the records come ordered by title and song; a line is a run of records of one song,
// or of songs that share title and reference number, read forwards (first, next) or backwards
// (prior). Action type 0 counts as Copied, 1 Printed, 2 Projected, a provider error above 0
// as Error. With AddedOnly, lines without a copy are skipped. The provider column shows the
// provider's caption (the cloud front's, cached per id; empty for ids of 0 or less).
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "KVform.BaseButtons.FMX.h"
#include "LM.SongActivity.h"
#include "LMreport.Common.h"

class TDateEdit;
class TkvButton;
class TkvCheckBox;
class TkvComboBox;
class TkvDataSet;
class TkvLabel;
class TkvRadioButton;

// One line of the report.
struct TConsolidatedData {
  String Title;
  String Author;
  String RefNum;
  int32_t ProviderID = 0;
  int32_t Copied = 0;
  int32_t Printed = 0;
  int32_t Projected = 0;
  int32_t Error = 0;
};

class TForm_SongActivityReportOptions : public TForm_BaseButtons {
 public:
  explicit TForm_SongActivityReportOptions(TComponent* AOwner);
  ~TForm_SongActivityReportOptions() override;

  TkvComboBox* ComboBox_TimeFrame = nullptr;
  TkvLabel* Label_From = nullptr;
  TDateEdit* DateEdit_From = nullptr;
  TkvLabel* Label_To = nullptr;
  TDateEdit* DateEdit_To = nullptr;
  TkvButton* Button_PrevMonth = nullptr;
  TkvButton* Button_NextMonth = nullptr;
  TkvRadioButton* RadioButton_All = nullptr;
  TkvRadioButton* RadioButton_Manual = nullptr;
  TkvRadioButton* RadioButton_Auto = nullptr;
  TkvCheckBox* CheckBox_AddedOnly = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;

  bool SaveOnly() const noexcept { return FSaveOnly; }
  void SetSaveOnly(bool Value) noexcept { FSaveOnly = Value; }
  void SetFileNameCallback(TReportFileNameCallback Value) { FFileNameCallback = std::move(Value); }
  // The time of "now" (Now unless set).
  std::function<TDateTime()> Clock;

  // The time frame entries 0 ("Current Year"), 1 ("Include All Dates"), 2 ("Custom Dates").
  void ApplyTimeFrame(int32_t Index);
  void PrevMonth();
  void NextMonth();
  // What OK does; false when the save was cancelled (the dialog stays open).
  bool RunReport();

  // The report design and, after a run, its prepared pages.
  TReport& Report() noexcept { return *frxReport; }
  const TConsolidatedData& CurData() const noexcept { return FCurData; }

 protected:
  void Loaded() override;
  void DoClose(TCloseAction& CloseAction) override;

 private:
  void BuildReport();
  void UpdateAddedOnlyEnabled();
  TDateTime CurrentTime() const;
  void ConsolidateData(bool Forward);
  String ProviderCaption(int32_t ProviderID);
  void UserDataSetGetValue(const String& VarName, Variant& Value);

  std::unique_ptr<TReport> frxReport;
  TReportUserDataSet* frxUserDataSet = nullptr;
  TReportMemo* Memo_FromDate = nullptr;
  TReportMemo* Memo_ToDate = nullptr;
  TReportMemo* Memo_HeadAdd = nullptr;
  std::unique_ptr<TkvDataSet> FDataSet;
  TDateTime FFromDate = 0;
  TDateTime FToDate = 0;
  bool FAddedOnly = false;
  TkvReportStyle FReportStyle = rsAll;
  std::vector<int32_t> FReportingIDs;
  std::map<int32_t, String> FProviderCaptions;
  TConsolidatedData FCurData;
  bool FSaveOnly = false;
  TReportFileNameCallback FFileNameCallback;
  bool FLoading = true;
};

// Registers the dialog with the class registry and its stream, once.
void RegisterLMformSongActivityReportClasses();
