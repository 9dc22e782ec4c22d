// The schedule summary report: "Schedule Summary" "for" the schedule's name, then one line
// per top-level item of the schedule in its order, the icon of the item's kind (from the
// image collection "buttons_small", the kind's icon name, at the icon's own size) beside its
// title; the page footer shows the date and "Page [Page#]". Letter paper.
//
// SetDB runs "SELECT title, presentation_type FROM presentation WHERE group_level=0 ORDER BY
// group_level, order_index" on the schedule's database (not owned; database errors pass on).
// PreviewReport shows the preview, or with SaveOnly exports to the file FileNameCallback
// names (nothing when it answers empty). ReportTitle is the preview's caption.
//
// Main thread only.
#pragma once

#include <memory>

#include "FMX.Forms.h"
#include "LMreport.Common.h"

class TkvDataSet;
class TkvSQLDB;

class TReport_ScheduleSummary : public TForm {
 public:
  explicit TReport_ScheduleSummary(TComponent* AOwner);
  ~TReport_ScheduleSummary() override;

  TkvSQLDB* DB() const noexcept { return FDB; }
  void SetDB(TkvSQLDB* Value);
  const String& ReportTitle() const noexcept { return FReportTitle; }
  void SetReportTitle(const String& Value) { FReportTitle = Value; }
  const String& ScheduleName() const noexcept { return FScheduleName; }
  void SetScheduleName(const String& Value);

  void PreviewReport();

  bool SaveOnly() const noexcept { return FSaveOnly; }
  void SetSaveOnly(bool Value) noexcept { FSaveOnly = Value; }
  void SetFileNameCallback(TReportFileNameCallback Value) { FFileNameCallback = std::move(Value); }

  TReport& Report() noexcept { return *frxReport; }

 private:
  void BuildReport();
  void UserDataSetCheckEOF(bool& Eof);
  void UserDataSetGetValue(const String& VarName, Variant& Value);
  void PictureBeforePrint(TReportObject& Picture);

  std::unique_ptr<TReport> frxReport;
  TReportUserDataSet* frxUserDataSet = nullptr;
  TkvSQLDB* FDB = nullptr;
  std::unique_ptr<TkvDataSet> FDataSet;
  int32_t FRecNo = 0;
  String FReportTitle;
  String FScheduleName;
  bool FSaveOnly = false;
  TReportFileNameCallback FFileNameCallback;
};

// The collection the summary takes its kind icons from.
inline constexpr const char16_t* cReportIconCollection = u"buttons_small";
