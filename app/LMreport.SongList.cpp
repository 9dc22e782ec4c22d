/*
 * Prints all songs with their authors in two columns and a total below. PreviewReport calls
 * OpenData, which opens the song database if needed and runs the query afresh, and then passes the
 * report to the preview or the export. The engine fetches rows through UserDataSetCheckEOF, which
 * steps FRecNo, and UserDataSetGetValue reads the columns of that row.
 */
#include "LMreport.SongList.h"

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "System.SysUtils.h"

namespace {

// The index of "Songs.db" among the profile's databases.
constexpr int32_t cSongsDB = 0;

}  // namespace

TReport_SongList::TReport_SongList(TComponent* AOwner) : TForm(AOwner), frxReport(std::make_unique<TReport>()) {
  SetName(u"Report_SongList");
  BuildReport();
}

// Members are destroyed in reverse order of declaration, so the result table goes before the
// database it was read from.
TReport_SongList::~TReport_SongList() = default;

void TReport_SongList::BuildReport() {
  TReport& R = *frxReport;
  const float W = ReportContentWidth(R);
  frxUserDataSet = R.AddDataSet(u"frxUserDataSet1");
  // These names must equal the query's column names, since UserDataSetGetValue passes them
  // straight to FieldByName.
  frxUserDataSet->Fields = {u"title", u"author"};
  frxUserDataSet->OnCheckEOF = [this](bool& Eof) { UserDataSetCheckEOF(Eof); };
  frxUserDataSet->OnGetValue = [this](const String& Name, Variant& V) { UserDataSetGetValue(Name, V); };

  TReportBand* Title = R.AddBand(rbkReportTitle, u"ReportTitle1");
  Title->Height = 36;
  auto* Header = Title->Add<TReportMemo>(u"Memo_Header", 0, 0, W, 30);
  Header->Text = u"Song List";
  Header->Font.Size = 16;
  Header->Font.Style = {fsBold};
  Header->HAlign = haCenter;

  TReportBand* Heads = R.AddBand(rbkColumnHeader, u"ColumnHeader1");
  Heads->Height = 24;
  // Two equal columns with a gap of 10 between them: at a width of 700 the titles span 0 to 340
  // and the authors start at 350.
  const float Half = W / 2;
  auto* HeadTitle = Heads->Add<TReportMemo>(u"Memo_HeadTitle", 0, 0, Half - 10, 20);
  HeadTitle->Text = u"Title";
  HeadTitle->Font.Style = {fsBold};
  auto* HeadAuthor = Heads->Add<TReportMemo>(u"Memo_HeadAuthor", Half, 0, Half, 20);
  HeadAuthor->Text = u"Author";
  HeadAuthor->Font.Style = {fsBold};
  Heads->Add<TReportLine>(u"Line_Head", 0, 22, W, 0);

  TReportBand* Master = R.AddBand(rbkMasterData, u"MasterData1");
  Master->Height = 20;
  Master->DataSet = frxUserDataSet;
  Master->Add<TReportMemo>(u"Memo_Title", 0, 0, Half - 10, 18)->Text = u"[title]";
  Master->Add<TReportMemo>(u"Memo_Author", Half, 0, Half, 18)->Text = u"[author]";

  TReportBand* Summary = R.AddBand(rbkSummary, u"ReportSummary1");
  Summary->Height = 28;
  Summary->Add<TReportLine>(u"Line_Summary", 0, 2, W, 0);
  auto* Total = Summary->Add<TReportMemo>(u"Memo_Total", 0, 6, W, 18);
  // The total counts the printed rows of MasterData1, so the band's name and this expression have
  // to change together.
  Total->Text = u"[COUNT(MasterData1)] Total Songs";
  Total->Font.Style = {fsBold};

  AddReportPageFooter(R, W);
}

// The database stays open between calls, but the query runs on each one, so a second preview reads
// the songs again. Resetting FRecNo makes the new result start at its first row.
void TReport_SongList::OpenData() {
  FDataSet.reset();
  FRecNo = 0;
  if (!FDB) {
    const String DataPath = IncludeTrailingPathDelimiter(GetFileMgr()->DataPath());
    FDB = TlmDatabase::OpenFileTypeDB(DataPath, std::vector<int32_t>{cSongsDB});
    // The message gives the full path, as a null result alone would not tell the user which file
    // failed.
    if (!FDB) throw ESQLException(u"Cannot open " + DataPath + TlmDatabase::DBFileName(cSongsDB));
  }
  FDataSet = FDB->ExecSQLResultTable(u"SELECT song.title, song.author FROM song ORDER BY song.title");
}

// Each call that does not report the end steps to the next row, so it must be made once per row.
// For a single song the first call selects row 1, and the second reports the end and sets FRecNo
// back to 0.
void TReport_SongList::UserDataSetCheckEOF(bool& Eof) {
  Eof = !FDataSet || FRecNo >= FDataSet->RecordCount();
  if (Eof) {
    FRecNo = 0;
    return;
  }
  ++FRecNo;
  FDataSet->SetRecNo(FRecNo);
}

void TReport_SongList::UserDataSetGetValue(const String& VarName, Variant& Value) {
  if (!FDataSet || FRecNo < 1) return;
  TkvField* F = FDataSet->FieldByName(VarName);
  // A song with no author (NULL) prints an empty cell.
  Value = F && !F->IsNull() ? F->AsString() : String();
}

void TReport_SongList::PreviewReport() {
  if (FSaveOnly) {
    // Nothing is read or written when the save is cancelled.
    const String FileName = FFileNameCallback ? FFileNameCallback() : String();
    if (FileName.empty()) return;
    OpenData();
    // The callback was already asked above; the lambda returns that answer so that the user is not
    // asked twice.
    SaveReport(
        *frxReport, [&] { return FileName; }, TReportExportOptions());
    return;
  }
  OpenData();
  ShowReportPreview(*frxReport, TReportExportOptions());
}
