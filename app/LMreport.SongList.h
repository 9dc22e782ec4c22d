// The song list report: every song of the active profile's "Songs.db" by title, with its
// author, under the header "Song List" and the heads "Title" and "Author", and the total
// "[COUNT(MasterData1)] Total Songs" at the end; the page footer shows the date
// ("mm/dd/yyyy") and "Page [Page#]". Letter paper.
//
// PreviewReport opens the database, reads "SELECT song.title, song.author FROM song ORDER BY
// song.title" and shows the preview, or, with SaveOnly, asks FileNameCallback for a file and
// exports to it (nothing at all when the answer is empty). Database errors pass on.
//
// Main thread only.
#pragma once

#include <memory>

#include "FMX.Forms.h"
#include "LMreport.Common.h"

class TkvDataSet;
class TkvSQLDB;

class TReport_SongList : public TForm {
 public:
  explicit TReport_SongList(TComponent* AOwner);
  ~TReport_SongList() override;

  void PreviewReport();

  bool SaveOnly() const noexcept { return FSaveOnly; }
  void SetSaveOnly(bool Value) noexcept { FSaveOnly = Value; }
  void SetFileNameCallback(TReportFileNameCallback Value) { FFileNameCallback = std::move(Value); }

  // The report design and, after PreviewReport, its prepared pages.
  TReport& Report() noexcept { return *frxReport; }

 private:
  void BuildReport();
  void OpenData();
  void UserDataSetCheckEOF(bool& Eof);
  void UserDataSetGetValue(const String& VarName, Variant& Value);

  std::unique_ptr<TReport> frxReport;
  TReportUserDataSet* frxUserDataSet = nullptr;
  std::unique_ptr<TkvSQLDB> FDB;
  std::unique_ptr<TkvDataSet> FDataSet;
  int32_t FRecNo = 0;
  bool FSaveOnly = false;
  TReportFileNameCallback FFileNameCallback;
};
