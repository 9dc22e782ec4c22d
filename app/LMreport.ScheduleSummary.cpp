/*
 * Lists the top-level items of a schedule, one row each with an icon and a title. SetDB runs the
 * query and keeps the result; PreviewReport then rewinds and hands the report to the preview or
 * the export. The engine pulls rows through UserDataSetCheckEOF, which also advances FRecNo, the
 * 1-based current row that the title and icon callbacks depend on. SetDB has to come before
 * PreviewReport, or the list is empty.
 */
#include "LMreport.ScheduleSummary.h"

#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.ImageList.h"
#include "KV.SQLDB.h"
#include "KV.SVGImage.h"
#include "LM.MediaKindNames.h"
#include "System.SysUtils.h"

TReport_ScheduleSummary::TReport_ScheduleSummary(TComponent* AOwner)
    : TForm(AOwner), frxReport(std::make_unique<TReport>()) {
  SetName(u"Report_ScheduleSummary");
  BuildReport();
}

// Defaulted here because deleting FDataSet needs the complete TkvDataSet, which the header only
// forward-declares.
TReport_ScheduleSummary::~TReport_ScheduleSummary() = default;

void TReport_ScheduleSummary::BuildReport() {
  TReport& R = *frxReport;
  const float W = ReportContentWidth(R);
  frxUserDataSet = R.AddDataSet(u"frxUserDataSet1");
  frxUserDataSet->Fields = {u"Title"};
  frxUserDataSet->OnCheckEOF = [this](bool& Eof) { UserDataSetCheckEOF(Eof); };
  frxUserDataSet->OnGetValue = [this](const String& Name, Variant& V) { UserDataSetGetValue(Name, V); };

  TReportBand* Title = R.AddBand(rbkReportTitle, u"ReportTitle1");
  Title->Height = 70;
  auto* Header = Title->Add<TReportMemo>(u"Memo_Header", 0, 0, W, 30);
  Header->Text = u"Schedule Summary";
  Header->Font.Size = 16;
  Header->Font.Style = {fsBold};
  Header->HAlign = haCenter;
  auto* For = Title->Add<TReportMemo>(u"Memo_For", 0, 32, W, 16);
  For->Text = u"for";
  For->HAlign = haCenter;
  // The name through a variable: a "[" in a file name is not an expression.
  auto* Name = Title->Add<TReportMemo>(u"Memo_ScheduleName", 0, 50, W, 18);
  Name->Text = u"[ScheduleName]";
  Name->HAlign = haCenter;
  Name->Font.Style = {fsBold};
  R.SetVariable(u"ScheduleName", String());

  TReportBand* Master = R.AddBand(rbkMasterData, u"MasterData1");
  Master->Height = 22;
  Master->DataSet = frxUserDataSet;
  auto* Picture = Master->Add<TReportPicture>(u"Picture_Type", 0, 2, 18, 18);
  Picture->Stretch = false;
  // The icon differs from row to row, so it is loaded just before each picture prints.
  Picture->OnBeforePrint = [this](TReportObject& O) { PictureBeforePrint(O); };
  Master->Add<TReportMemo>(u"Memo_Title", 26, 2, W - 26, 18)->Text = u"[Title]";

  AddReportPageFooter(R, W);
}

void TReport_ScheduleSummary::SetDB(TkvSQLDB* Value) {
  FDataSet.reset();
  FRecNo = 0;
  FDB = Value;
  if (!FDB) return;
  FDataSet = FDB->ExecSQLResultTable(
      u"SELECT title, presentation_type FROM presentation WHERE group_level=0 ORDER BY group_level, order_index");
}

void TReport_ScheduleSummary::SetScheduleName(const String& Value) {
  FScheduleName = Value;
  // Passed to the report at once, so PreviewReport need not set it again.
  frxReport->SetVariable(u"ScheduleName", Value);
}

// Asking for the end also moves to the next row. With two rows, FRecNo goes 0, 1, 2 over two
// calls; the third finds 2 >= 2, reports the end and resets to 0 for another pass. An extra call
// per row would therefore skip an item.
void TReport_ScheduleSummary::UserDataSetCheckEOF(bool& Eof) {
  Eof = !FDataSet || FRecNo >= FDataSet->RecordCount();
  if (Eof) {
    FRecNo = 0;
    return;
  }
  ++FRecNo;
  FDataSet->SetRecNo(FRecNo);
}

void TReport_ScheduleSummary::UserDataSetGetValue(const String& VarName, Variant& Value) {
  // FRecNo 0 means that no row has been fetched yet, so Value is left alone.
  if (!FDataSet || FRecNo < 1 || !SameText(VarName, u"Title")) return;
  TkvField* F = FDataSet->FieldByName(u"title");
  Value = F && !F->IsNull() ? F->AsString() : String();
}

void TReport_ScheduleSummary::PictureBeforePrint(TReportObject& Object) {
  auto& Picture = static_cast<TReportPicture&>(Object);
  // The same picture object serves every row: without this, an item with no icon would show the
  // one before it.
  Picture.PNG.clear();
  if (!FDataSet || FRecNo < 1) return;
  TkvField* F = FDataSet->FieldByName(u"presentation_type");
  if (!F || F->IsNull()) return;
  const String Name = PresentationTypeToName(static_cast<TkvPresentationType>(F->AsInteger()));
  TkvImageCollection* Icons = TkvImageCollectionList::FindImageCollection(cReportIconCollection);
  // The SVG is looked up first for its own width and height, which give the bitmap's size; a kind
  // without a name or an image leaves the picture empty.
  TkvSVGImage* SVG = Icons && !Name.empty() ? Icons->GetSVG(Name) : nullptr;
  if (!SVG) return;
  TkvBitmap Bitmap;
  TkvImageCollectionList::LoadBitmap(Bitmap, cReportIconCollection, Name,
                                     TSizeF(float(SVG->Width()), float(SVG->Height())), 1.0f);
  Picture.SetBitmap(Bitmap);
}

void TReport_ScheduleSummary::PreviewReport() {
  // A run that stopped before the last row would leave FRecNo in the middle, and the next one
  // would start there.
  FRecNo = 0;
  if (FSaveOnly) {
    SaveReport(*frxReport, FFileNameCallback, TReportExportOptions());
    return;
  }
  ShowReportPreview(*frxReport, TReportExportOptions(), FReportTitle);
}
