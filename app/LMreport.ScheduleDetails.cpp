/*
 * Prints each top-level schedule item by driving a report engine through callbacks. The
 * constructor lays out the bands once. SetScheduleSelector then runs the query, and PreviewReport
 * starts a preview or an export. While pages are prepared, the data set callbacks move the query
 * cursor and LoadCurrentItem fills the current-item strings, which UserDataSetGetValue hands to
 * the memos. Songs met on the way gather in FSongList until SetPrinted logs them.
 */
#include "LMreport.ScheduleDetails.h"

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.SongActivity.h"
#include "LMctrl.OutlineEdit.FMX.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "Report.Export.Csv.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

TReport_ScheduleDetails::TReport_ScheduleDetails(TComponent* AOwner)
    : TForm(AOwner), frxReport(std::make_unique<TReport>()) {
  SetName(u"Report_ScheduleDetails");
  OutlineEdit_Words = TkvOutlineEdit::Create(this);
  OutlineEdit_Words->SetName(u"OutlineEdit_Words");
  OutlineEdit_Words->SetParent(this);
  // The editor is never shown: LoadCurrentItem uses it only to turn an item's slides into HTML.
  OutlineEdit_Words->SetVisible(false);
  BuildReport();
}

// Defaulted here and not in the header, where TkvDataSet is only forward-declared: the unique_ptr
// needs the complete type to delete it.
TReport_ScheduleDetails::~TReport_ScheduleDetails() = default;

void TReport_ScheduleDetails::BuildReport() {
  TReport& R = *frxReport;
  const float W = ReportContentWidth(R);
  R.SetVariable(u"ScheduleName", String());
  // Each preparation loads the items again, so the songs of the last one are dropped here;
  // clearing FPrinted lets the new pages be logged once more.
  R.OnBeginDoc = [this](TReport&) {
    FSongList.clear();
    FPrinted = false;
  };
  R.OnAfterPrint = [this](TReport&) { SetPrinted(); };
  frxUserDataSet = R.AddDataSet(u"frxUserDataSet1");
  frxUserDataSet->Fields = {u"SongTitle", u"Song", u"Author", u"Copyright", u"ScheduleName"};
  // The three move callbacks load the item straight after moving, so the strings the memos read
  // belong to the row the cursor is on.
  frxUserDataSet->OnFirst = [this] {
    if (!FDataSet) return;
    FDataSet->First();
    LoadCurrentItem();
  };
  frxUserDataSet->OnNext = [this] {
    if (!FDataSet) return;
    FDataSet->Next();
    LoadCurrentItem();
  };
  frxUserDataSet->OnPrior = [this] {
    if (!FDataSet) return;
    FDataSet->Prev();
    LoadCurrentItem();
  };
  // BOF ends the data as Eof does: after a step back past the first row there is no item to print.
  frxUserDataSet->OnCheckEOF = [this](bool& Eof) { Eof = !FDataSet || FDataSet->Eof() || FDataSet->BOF(); };
  frxUserDataSet->OnGetValue = [this](const String& Name, Variant& V) { UserDataSetGetValue(Name, V); };

  TReportBand* Header = R.AddBand(rbkPageHeader, u"PageHeader1");
  Header->Height = 48;
  auto* Caption = Header->Add<TReportMemo>(u"Memo_Header", 0, 0, W, 26);
  Caption->Text = u"Schedule Detail";
  Caption->Font.Size = 14;
  Caption->Font.Style = {fsBold};
  Caption->HAlign = haCenter;
  auto* For = Header->Add<TReportMemo>(u"Memo_ScheduleName", 0, 26, W, 18);
  For->Text = u"for [ScheduleName]";
  For->HAlign = haCenter;
  Header->Add<TReportLine>(u"Line_Header", 0, 46, W, 0);

  TReportBand* Master = R.AddBand(rbkMasterData, u"MasterData1");
  Master->Height = 60;
  Master->DataSet = frxUserDataSet;
  Master->StartNewPage = true;
  Master->AllowSplit = true;
  auto* Title = Master->Add<TReportMemo>(u"Memo_SongTitle", 0, 4, W, 22);
  Title->Text = u"[SongTitle]";
  Title->Font.Size = 12;
  Title->Font.Style = {fsBold};
  auto* Words = Master->Add<TReportMemo>(u"Memo_Song", 0, 30, W, 24);
  Words->Text = u"[Song]";
  // FWords carries tags, such as the <br> put in by LoadCurrentItem, which would otherwise print
  // as text.
  Words->AllowHTMLTags = true;

  TReportBand* Footer = R.AddBand(rbkPageFooter, u"PageFooter1");
  Footer->Height = 44;
  Footer->Add<TReportLine>(u"Line_Footer", 0, 0, W, 0);
  auto* Author = Footer->Add<TReportMemo>(u"Memo_Author", 0, 3, W, 16);
  Author->Text = u"[Author]";
  Author->Font.Size = 8;
  Author->WordWrap = false;
  auto* Copyright = Footer->Add<TReportMemo>(u"Memo_Copyright", 0, 18, W, 16);
  Copyright->Text = u"[Copyright]";
  Copyright->Font.Size = 8;
  Copyright->WordWrap = false;
  auto* Date = Footer->Add<TReportMemo>(u"Memo_FooterDate", W - 300, 3, 130, 16);
  Date->Text = u"[Date]";
  Date->DisplayFormat = u"mm/dd/yyyy";
  Date->Font.Size = 8;
  Date->HAlign = haRight;
  auto* Page = Footer->Add<TReportMemo>(u"Memo_FooterPage", W - 160, 3, 160, 16);
  Page->Text = u"Page [Page#]";
  Page->Font.Size = 8;
  Page->HAlign = haRight;
}

void TReport_ScheduleDetails::SetScheduleSelector(TkvScheduleSelector* Value) {
  // The old result goes before the database pointer changes. With no selector, or one without a
  // schedule database, FDataSet stays null, the callbacks do nothing and the data set reports its
  // end at once.
  FDataSet.reset();
  FScheduleSelector = Value;
  FDB = Value && Value->DataSourceSchedule() ? Value->DataSourceSchedule()->DB() : nullptr;
  if (!FDB) return;
  // Every row has group_level 0, so order_index alone decides the order of the pages.
  FDataSet = FDB->ExecSQLResultTable(
      u"SELECT rowid, presentation_type FROM presentation WHERE group_level=0 ORDER BY group_level, order_index");
}

// Clears the strings before anything can return early, so a row that cannot be loaded prints blank
// instead of repeating the previous item's title and words.
void TReport_ScheduleDetails::LoadCurrentItem() {
  FTitle.clear();
  FAuthor.clear();
  FCopyright.clear();
  FWords.clear();
  if (!FDataSet || !FDB || FDataSet->BOF() || FDataSet->Eof()) return;
  TkvField* RowID = FDataSet->FieldByName(u"rowid");
  TkvField* Type = FDataSet->FieldByName(u"presentation_type");
  if (!RowID || !Type) return;
  const auto Kind = static_cast<TkvPresentationType>(Type->AsInteger());
  const TkvPresentationRef Default = FScheduleSelector->GetDefaultTheme(Kind);
  TlmFileMgr* FM = GetFileMgr();
  std::unique_ptr<TkvPresentation> P(TkvPresentationsLoader::DBToPresentation(
      FM, nullptr, FDB, String(), FGlobalTheme, Default ? Default->GetObject() : nullptr, FDB->DBFilePath() + u"media/",
      FM->MediaDataPath(), RowID->AsInt64(), FScheduleSelector->PreferDBGlobal(), true));
  if (!P) return;
  if (Kind == ptSong) FSongList.push_back(TkvPresentationsLoader::PresentationToSongData(P.get()));
  FTitle = P->Title();
  FAuthor = P->Author();
  FCopyright = P->Copyright();
  // P is destroyed when this method ends, so the editor is given null again once the HTML is
  // taken.
  OutlineEdit_Words->SetPresentation(P.get());
  // Trailing line breaks are cut first, then the inner ones replaced: "A\r\nB\r\n\r\n" becomes
  // "A<br>B", or "A B" for CSV.
  String HTML = OutlineEdit_Words->RenderedHTML();
  OutlineEdit_Words->SetPresentation(nullptr);
  while (EndsStr(u"\r\n", HTML)) HTML.resize(HTML.size() - 2);
  // The memo's HTML takes line breaks as tags; a CSV line keeps the words on one line.
  FWords = StringReplace(HTML, u"\r\n", FCsvLines ? u" " : u"<br>", {rfReplaceAll});
}

// Names match without regard to case; an unknown name leaves Value as it came.
void TReport_ScheduleDetails::UserDataSetGetValue(const String& VarName, Variant& Value) {
  if (SameText(VarName, u"SongTitle"))
    Value = FTitle;
  else if (SameText(VarName, u"Song"))
    Value = FWords;
  else if (SameText(VarName, u"Author"))
    Value = FAuthor;
  else if (SameText(VarName, u"Copyright"))
    Value = FCopyright;
  else if (SameText(VarName, u"ScheduleName"))
    Value = FScheduleName;
}

// Reached both after printing and when an export begins. FPrinted makes the second call return, so
// printing a preview and then exporting it logs each collected song only once.
void TReport_ScheduleDetails::SetPrinted() {
  if (FPrinted) return;
  FPrinted = true;
  for (const TkvSongData& Song : FSongList) GetSongActivity().AddAction(Song, saPrint);
}

void TReport_ScheduleDetails::PreviewReport() {
  frxReport->SetVariable(u"ScheduleName", FScheduleName);
  TReportExportOptions Options;
  Options.KeepEmptyLines = true;
  Options.RtfProgress = false;
  auto BeginExport = [this](TReportExportFilter&) { SetPrinted(); };
  if (FSaveOnly) {
    // The name is asked for before preparation because its extension decides how the words are
    // built; an empty answer ends here with nothing prepared.
    const String FileName = FFileNameCallback ? FFileNameCallback() : String();
    if (FileName.empty()) return;
    // Must be set before SaveReport, as LoadCurrentItem reads it while the pages are prepared. The
    // comparison ignores case, so "Plan.CSV" counts too.
    FCsvLines = SameText(ExtractFileExt(FileName), u".csv");
    SaveReport(
        *frxReport, [&] { return FileName; }, Options, BeginExport);
    return;
  }
  // An earlier CSV save may have left this true, which would run the words of the preview together
  // on one line.
  FCsvLines = false;
  ShowReportPreview(*frxReport, Options, FReportTitle, BeginExport);
}
