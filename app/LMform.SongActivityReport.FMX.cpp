/*
 * Collects a period and filters from the dialog, queries the song history and feeds the rows to a
 * report that pulls them through callbacks. The report's layout and callbacks are made once in the
 * constructor; the controls are bound later, in Loaded. RunReport fills the shared state
 * (FDataSet, FAddedOnly, FReportStyle) before it previews or saves, because the callbacks read it
 * while pages are being made. For each line the report asks for, ConsolidateData folds
 * neighbouring records into FCurData, and UserDataSetGetValue hands out its members by name.
 * Closing the dialog drops the result table and the cached captions.
 */
#include "LMform.SongActivityReport.FMX.h"

#include <cmath>

#include "FMX.DateTimeCtrls.h"
#include "FMX.Layouts.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.ComboBox.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Main.Fronts.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace {

// The index of "SongHistory.db" among the profile's databases.
constexpr int32_t cSongHistoryDB = 12;

// A missing field and a null value both read as empty text, so callers can compare results without
// testing first.
String FieldText(TkvDataSet& DS, const char16_t* Name) {
  TkvField* F = DS.FieldByName(Name);
  return F && !F->IsNull() ? F->AsString() : String();
}

// Missing and null both give 0, so a record without a provider_error is not counted as an error.
int32_t FieldInt(TkvDataSet& DS, const char16_t* Name) {
  TkvField* F = DS.FieldByName(Name);
  return F && !F->IsNull() ? F->AsInteger() : 0;
}

// The first (or, with LastDay, the last) day of the month Delta months from Value's.
TDateTime MonthFrom(TDateTime Value, int32_t Delta, bool LastDay) {
  uint16_t Y, M, D;
  DecodeDate(Value, Y, M, D);
  // Counting months from year 0 lets the year roll over by itself. For 15 January 2024 and Delta
  // -1: 2024 * 12 + 0 - 1 = 24287, which divides into year 2023 with remainder 11, so month 12.
  const int32_t Months = int32_t(Y) * 12 + (int32_t(M) - 1) + Delta;
  const auto Year = static_cast<uint16_t>(Months / 12);
  const auto Month = static_cast<uint16_t>(Months % 12 + 1);
  // The day of Value is not carried over, so the 31st cannot produce an invalid date in a shorter
  // month.
  return EncodeDate(Year, Month, LastDay ? DaysInAMonth(Year, Month) : 1);
}

}  // namespace

TForm_SongActivityReportOptions::TForm_SongActivityReportOptions(TComponent* AOwner)
    : TForm_BaseButtons(AOwner), frxReport(std::make_unique<TReport>()) {
  // Needs no dialog controls, which do not exist yet at this point; it works on frxReport alone.
  BuildReport();
}

// Defined here because the header merely forward-declares TkvDataSet, and the unique_ptr to it can
// be destroyed only where the type is complete.
TForm_SongActivityReportOptions::~TForm_SongActivityReportOptions() = default;

void TForm_SongActivityReportOptions::Loaded() {
  TForm_BaseButtons::Loaded();
  // Each string must match the component's name in the form's stream, and the cast its type; the
  // code below relies on these pointers being set.
  ComboBox_TimeFrame = dynamic_cast<TkvComboBox*>(FindComponent(u"ComboBox_TimeFrame"));
  Label_From = dynamic_cast<TkvLabel*>(FindComponent(u"Label_From"));
  DateEdit_From = dynamic_cast<TDateEdit*>(FindComponent(u"DateEdit_From"));
  Label_To = dynamic_cast<TkvLabel*>(FindComponent(u"Label_To"));
  DateEdit_To = dynamic_cast<TDateEdit*>(FindComponent(u"DateEdit_To"));
  Button_PrevMonth = dynamic_cast<TkvButton*>(FindComponent(u"Button_PrevMonth"));
  Button_NextMonth = dynamic_cast<TkvButton*>(FindComponent(u"Button_NextMonth"));
  RadioButton_All = dynamic_cast<TkvRadioButton*>(FindComponent(u"RadioButton_All"));
  RadioButton_Manual = dynamic_cast<TkvRadioButton*>(FindComponent(u"RadioButton_Manual"));
  RadioButton_Auto = dynamic_cast<TkvRadioButton*>(FindComponent(u"RadioButton_Auto"));
  CheckBox_AddedOnly = dynamic_cast<TkvCheckBox*>(FindComponent(u"CheckBox_AddedOnly"));
  Button_OK = dynamic_cast<TkvButton*>(FindComponent(u"Button_OK"));
  Button_Cancel = dynamic_cast<TkvButton*>(FindComponent(u"Button_Cancel"));

  for (const char16_t* Item : {u"Current Year", u"Include All Dates", u"Custom Dates"})
    ComboBox_TimeFrame->Items()->Add(Item);
  RadioButton_All->SetIsChecked(true);
  // Selects the first entry without firing a change, so the dates are filled by the explicit call
  // that follows.
  ComboBox_TimeFrame->SetItemIndexNoChange(0);
  ApplyTimeFrame(0);
  ComboBox_TimeFrame->OnChange = [this](TObject*) { ApplyTimeFrame(ComboBox_TimeFrame->ItemIndex()); };
  Button_PrevMonth->OnClick = [this](TObject*) { PrevMonth(); };
  Button_NextMonth->OnClick = [this](TObject*) { NextMonth(); };
  // A switch of style fires OnChange on the button left as well as on the one chosen. Both end in
  // the same method, which looks at the current state and so gives the same answer.
  for (TkvRadioButton* R : {RadioButton_All, RadioButton_Manual, RadioButton_Auto})
    R->OnChange = [this](TObject*) { UpdateAddedOnlyEnabled(); };
  Button_OK->OnClick = [this](TObject*) {
    // The dialog closes just when the report ran. A cancelled save returns false, and an exception
    // skips this line, so the dialog stays open in both cases.
    if (RunReport()) SetModalResult(mrOk);
  };
  // Cleared last, so a change raised during the setup above does not reach the check box.
  FLoading = false;
}

// Falls back to the system time when no Clock is set.
TDateTime TForm_SongActivityReportOptions::CurrentTime() const { return Clock ? Clock() : Now(); }

void TForm_SongActivityReportOptions::ApplyTimeFrame(int32_t Index) {
  const TDateTime Time = CurrentTime();
  switch (Index) {
    case 0:
      // TDateTime counts in days, so this goes back a fixed 365 of them whatever the calendar:
      // from 1 January 2025 it reaches 2 January 2024, as 2024 has 366 days.
      DateEdit_From->SetDate(Time - 365);
      DateEdit_To->SetDate(Time);
      break;
    case 1:
      // The first day of 1980, whatever the program's date format.
      DateEdit_From->SetDate(EncodeDate(1980, 1, 1));
      DateEdit_To->SetDate(Time);
      break;
    // Custom Dates, and an index of -1 for no selection, leave both dates alone.
    default: break;
  }
}

// Each end moves on its own and snaps to its month's edge: 10 to 20 March 2024 becomes 1 to 29
// February 2024. The time frame box keeps its entry.
void TForm_SongActivityReportOptions::PrevMonth() {
  const TDateTime From = MonthFrom(DateEdit_From->Date(), -1, false);
  const TDateTime To = MonthFrom(DateEdit_To->Date(), -1, true);
  DateEdit_From->SetDate(From);
  DateEdit_To->SetDate(To);
}

void TForm_SongActivityReportOptions::NextMonth() {
  const TDateTime From = MonthFrom(DateEdit_From->Date(), 1, false);
  // Taking the last day afresh for the target month turns 29 February 2024 into 31 March, not 29
  // March.
  const TDateTime To = MonthFrom(DateEdit_To->Date(), 1, true);
  DateEdit_From->SetDate(From);
  DateEdit_To->SetDate(To);
}

void TForm_SongActivityReportOptions::UpdateAddedOnlyEnabled() {
  if (FLoading) return;
  // Changes just whether the box can be used; its check mark is kept for when another style is
  // picked.
  CheckBox_AddedOnly->SetEnabled(!RadioButton_Auto->IsChecked());
}

void TForm_SongActivityReportOptions::BuildReport() {
  TReport& R = *frxReport;
  R.Orientation = poLandscape;
  const float W = ReportContentWidth(R);
  frxUserDataSet = R.AddDataSet(u"frxUserDataSet1");
  // These names tie three places together: the bracketed cell texts below, this list and the
  // comparisons in UserDataSetGetValue. A column added or renamed has to be changed in all of
  // them.
  frxUserDataSet->Fields = {u"Title", u"Author", u"SongNum", u"Add", u"Print", u"Project", u"Provider"};
  frxUserDataSet->OnFirst = [this] {
    // There is no table before the first run or after a close, so the callbacks do nothing then
    // and OnCheckEOF reports the end.
    if (!FDataSet) return;
    FDataSet->First();
    ConsolidateData(true);
  };
  frxUserDataSet->OnNext = [this] {
    if (!FDataSet) return;
    FDataSet->Next();
    ConsolidateData(true);
  };
  frxUserDataSet->OnPrior = [this] {
    if (!FDataSet) return;
    FDataSet->Prev();
    ConsolidateData(false);
  };
  // Either end of the table stops the report, as ConsolidateData leaves an empty line at both.
  frxUserDataSet->OnCheckEOF = [this](bool& Eof) { Eof = !FDataSet || FDataSet->Eof() || FDataSet->BOF(); };
  frxUserDataSet->OnGetValue = [this](const String& Name, Variant& V) { UserDataSetGetValue(Name, V); };

  TReportBand* Title = R.AddBand(rbkReportTitle, u"ReportTitle1");
  Title->Height = 60;
  auto* Header = Title->Add<TReportMemo>(u"Memo_Header", 0, 0, W, 30);
  Header->Text = u"Song Activity Report";
  Header->Font.Size = 16;
  Header->Font.Style = {fsBold};
  Header->HAlign = haCenter;
  auto* Period = Title->Add<TReportMemo>(u"Memo_Period", 0, 34, 140, 20);
  Period->Text = u"Reporting Period";
  Period->Font.Style = {fsBold};
  // Left without text here; RunReport writes the dates for each run.
  Memo_FromDate = Title->Add<TReportMemo>(u"Memo_FromDate", 145, 34, 110, 20);
  Title->Add<TReportMemo>(u"Memo_Through", 260, 34, 70, 20)->Text = u"through";
  Memo_ToDate = Title->Add<TReportMemo>(u"Memo_ToDate", 335, 34, 110, 20);

  // Columns: title, author, song number, the three counts and the provider.
  const float Count = 72;
  const float Provider = 150;
  const float SongNum = 90;
  // Title and author share what the fixed columns leave, so the widths add up to W. With W at 956
  // the fixed ones take 90 + 216 + 150 = 456, and each text column gets 250.
  const float Text = (W - SongNum - 3 * Count - Provider) / 2;
  struct TColumn {
    const char16_t* Name;
    const char16_t* Head;
    float Width;
    TReportHAlign Align;
  };
  const TColumn Columns[] = {{u"Title", u"Title", Text, haLeft},          {u"Author", u"Author", Text, haLeft},
                             {u"SongNum", u"Song #", SongNum, haLeft},    {u"Add", u"Add", Count, haRight},
                             {u"Print", u"Print", Count, haRight},        {u"Project", u"Project", Count, haRight},
                             {u"Provider", u"Provider", Provider, haLeft}};
  TReportBand* Heads = R.AddBand(rbkColumnHeader, u"ColumnHeader1");
  Heads->Height = 24;
  TReportBand* Master = R.AddBand(rbkMasterData, u"MasterData1");
  Master->Height = 20;
  Master->DataSet = frxUserDataSet;
  float X = 0;
  for (const TColumn& C : Columns) {
    // Six units less than the column keep neighbouring texts apart, while X below advances by the
    // full width so heads and cells stay aligned.
    auto* Head = Heads->Add<TReportMemo>(String(u"Memo_Head") + C.Name, X, 0, C.Width - 6, 20);
    Head->Text = C.Head;
    Head->Font.Style = {fsBold};
    Head->HAlign = C.Align;
    Head->WordWrap = false;
    // Remembered because RunReport changes this heading with the report style.
    if (String(C.Name) == u"Add") Memo_HeadAdd = Head;
    auto* Cell = Master->Add<TReportMemo>(String(u"Memo_") + C.Name, X, 0, C.Width - 6, 18);
    // The square brackets make the cell an expression that the report resolves through OnGetValue.
    Cell->Text = String(u"[") + C.Name + u"]";
    Cell->HAlign = C.Align;
    X += C.Width;
  }
  Heads->Add<TReportLine>(u"Line_Head", 0, 22, W, 0);

  AddReportPageFooter(R, W);
}

// Starts on the record the caller has moved to and leaves the cursor on the last record it merged,
// so that the caller's next step lands on a new run.
void TForm_SongActivityReportOptions::ConsolidateData(bool Forward) {
  TkvDataSet& DS = *FDataSet;
  for (;;) {
    // Cleared on each pass, so a skipped run leaves no counts behind and reaching the end yields
    // an empty line.
    FCurData = TConsolidatedData();
    if (DS.Empty() || DS.BOF() || DS.Eof()) return;
    FCurData.Title = FieldText(DS, u"title");
    FCurData.Author = FieldText(DS, u"author");
    FCurData.RefNum = FieldText(DS, u"reference_number");
    FCurData.ProviderID = FieldInt(DS, u"provider_id");
    const String SongID = FieldText(DS, u"rowid");
    int32_t Last = DS.RecNo();
    while (!DS.BOF() && !DS.Eof()) {
      // Compared with the first record of the run. Two different row ids still merge when title
      // and reference number agree, so a song stored twice gives one line.
      if (FieldText(DS, u"rowid") != SongID &&
          !(FieldText(DS, u"title") == FCurData.Title && FieldText(DS, u"reference_number") == FCurData.RefNum))
        break;
      switch (FieldInt(DS, u"action_type")) {
        case 0: ++FCurData.Copied; break;
        case 1: ++FCurData.Printed; break;
        case 2: ++FCurData.Projected; break;
        default: break;
      }
      // Counted in addition to the action above: a printed record with provider_error 2 adds one
      // to Printed and one to Error, not two.
      if (FieldInt(DS, u"provider_error") > 0) ++FCurData.Error;
      Last = DS.RecNo();
      if (Forward)
        DS.Next();
      else
        DS.Prev();
    }
    // The cursor already stands on the first record of the next run, so the loop can go on without
    // moving it.
    if (FAddedOnly && FCurData.Copied == 0) continue;
    // Steps back onto the run. For records 1 to 3 of song A and 4 of song B, reading A stops at 4
    // and returns to 3, so OnNext moves to 4. Without this it would skip 4, and a final run would
    // already look like the end of the table.
    DS.SetRecNo(Last);
    return;
  }
}

String TForm_SongActivityReportOptions::ProviderCaption(int32_t ProviderID) {
  // Empty captions are cached as well, so an id is looked up once until the dialog closes.
  auto It = FProviderCaptions.find(ProviderID);
  if (It != FProviderCaptions.end()) return It->second;
  const String Caption = ProviderID > 0 ? CloudFront().GetProviderCaption(ProviderID) : String();
  FProviderCaptions.emplace(ProviderID, Caption);
  return Caption;
}

// Names match without regard to case; an unknown one leaves Value as it came.
void TForm_SongActivityReportOptions::UserDataSetGetValue(const String& VarName, Variant& Value) {
  const TConsolidatedData& D = FCurData;
  if (SameText(VarName, u"Title"))
    Value = D.Title;
  else if (SameText(VarName, u"Author"))
    Value = D.Author;
  else if (SameText(VarName, u"SongNum"))
    Value = D.RefNum;
  else if (SameText(VarName, u"Add"))
    Value = FReportStyle == rsAutoReported ? D.Error : D.Copied;
  else if (SameText(VarName, u"Print"))
    Value = D.Printed;
  else if (SameText(VarName, u"Project"))
    Value = D.Projected;
  else if (SameText(VarName, u"Provider"))
    Value = ProviderCaption(D.ProviderID);
}

bool TForm_SongActivityReportOptions::RunReport() {
  // The period covers the whole of its last day (the date edit holds the day's start).
  FFromDate = DateOf(DateEdit_From->Date());
  // A day is 1.0, so a To date of 31 March becomes 31 March 23:59:59.999 and does not touch 1
  // April.
  FToDate = DateOf(DateEdit_To->Date()) + 1 - OneMillisecond;
  FAddedOnly = CheckBox_AddedOnly->IsChecked();
  // Anything other than Manual or Auto counts as all activity.
  FReportStyle = RadioButton_Manual->IsChecked() ? rsManual : RadioButton_Auto->IsChecked() ? rsAutoReported : rsAll;
  FReportingIDs = CloudFront().GetOptedInReportingProviderIDs();
  const String SQL = GetSongActivity().GetSongActivityReportSQL(FReportStyle, FReportingIDs, FFromDate, FToDate);
  const String DataPath = IncludeTrailingPathDelimiter(GetFileMgr()->DataPath());
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(DataPath, std::vector<int32_t>{cSongHistoryDB});
  if (!DB) throw ESQLException(u"Cannot open " + DataPath + TlmDatabase::DBFileName(cSongHistoryDB));
  // Held in a field because the callbacks read it later; DB itself is destroyed when this method
  // returns.
  FDataSet = DB->ExecSQLResultTable(SQL);
  FCurData = TConsolidatedData();
  Memo_FromDate->Text = DateToStr(FFromDate);
  Memo_ToDate->Text = DateToStr(FToDate);
  Memo_HeadAdd->Text = FReportStyle == rsAutoReported ? u"Error" : u"Add";
  // The memo texts must be in place by now, since both branches produce pages from the report as
  // it stands.
  if (!FSaveOnly) {
    ShowReportPreview(*frxReport, TReportExportOptions());
    return true;
  }
  return SaveReport(*frxReport, FFileNameCallback, TReportExportOptions());
}

void TForm_SongActivityReportOptions::DoClose(TCloseAction& CloseAction) {
  TForm_BaseButtons::DoClose(CloseAction);
  // Frees the rows after the base class has handled the close; from then on the callbacks find no
  // table and report the end.
  FDataSet.reset();
  FProviderCaptions.clear();
}

void RegisterLMformSongActivityReportClasses() {
  static bool Done = false;
  if (Done) return;
  // Marked before the registrations run, so a nested call returns at once.
  Done = true;
  RegisterKVformBaseButtonsClasses();
  RegisterFmxLayoutsClasses();
  RegisterFmxDateTimeCtrlsClasses();
  RegisterKVButtonClasses();
  RegisterKVCheckBoxClasses();
  RegisterKVComboBoxClasses();
  RegisterKVLabelCtrlClasses();
  RegisterKVRadioButtonClasses();
  RegisterClass<TForm_SongActivityReportOptions>(u"TForm_SongActivityReportOptions");
}
