// The schedule details report: "Schedule Detail" "for" the schedule's name on every page,
// then each top-level item of the schedule on a page of its own (continued on the next pages
// when it is longer): its title in bold and its words, the text of its slides as the outline
// editor renders it (bold, italic and underline kept); the page footer shows the item's
// author and copyright, the date and "Page [Page#]". Letter paper.
//
// SetScheduleSelector takes the schedule's database from the list (not owned) and runs
// "SELECT rowid, presentation_type FROM presentation WHERE group_level=0 ORDER BY
// group_level, order_index"; each item is loaded from it with GlobalTheme, the default theme
// the list gives its kind, the schedule's "media/" folder beside its database (the profile's
// media folder as the alternative) and the list's prefer-database-global flag. Song items are
// collected as song data; once the prepared report is printed or an export begins, each is
// logged as printed (saPrint), once per preparation. For a CSV file the words' line breaks
// become blanks. Database and loading errors pass on.
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "FMX.Forms.h"
#include "LM.PresentationsLoader.h"
#include "LMreport.Common.h"

class TkvDataSet;
class TkvOutlineEdit;
class TkvPresentation;
class TkvScheduleSelector;
class TkvSQLDB;

class TReport_ScheduleDetails : public TForm {
 public:
  explicit TReport_ScheduleDetails(TComponent* AOwner);
  ~TReport_ScheduleDetails() override;

  TkvScheduleSelector* ScheduleSelector() const noexcept { return FScheduleSelector; }
  void SetScheduleSelector(TkvScheduleSelector* Value);
  TkvPresentation* GlobalTheme() const noexcept { return FGlobalTheme; }
  void SetGlobalTheme(TkvPresentation* Value) noexcept { FGlobalTheme = Value; }
  const String& ReportTitle() const noexcept { return FReportTitle; }
  void SetReportTitle(const String& Value) { FReportTitle = Value; }
  const String& ScheduleName() const noexcept { return FScheduleName; }
  void SetScheduleName(const String& Value) { FScheduleName = Value; }

  void PreviewReport();

  bool SaveOnly() const noexcept { return FSaveOnly; }
  void SetSaveOnly(bool Value) noexcept { FSaveOnly = Value; }
  void SetFileNameCallback(TReportFileNameCallback Value) { FFileNameCallback = std::move(Value); }

  TReport& Report() noexcept { return *frxReport; }
  // The song items of the last preparation.
  const std::vector<TkvSongData>& SongList() const noexcept { return FSongList; }

  TkvOutlineEdit* OutlineEdit_Words = nullptr;

 private:
  void BuildReport();
  void LoadCurrentItem();
  void SetPrinted();
  void UserDataSetGetValue(const String& VarName, Variant& Value);

  std::unique_ptr<TReport> frxReport;
  TReportUserDataSet* frxUserDataSet = nullptr;
  TkvScheduleSelector* FScheduleSelector = nullptr;
  TkvSQLDB* FDB = nullptr;
  std::unique_ptr<TkvDataSet> FDataSet;
  TkvPresentation* FGlobalTheme = nullptr;
  String FReportTitle;
  String FScheduleName;
  // The current item.
  String FTitle;
  String FAuthor;
  String FCopyright;
  String FWords;
  std::vector<TkvSongData> FSongList;
  bool FCsvLines = false;
  bool FPrinted = false;
  bool FSaveOnly = false;
  TReportFileNameCallback FFileNameCallback;
};
