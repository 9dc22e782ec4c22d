/*
 * Feeds the selector list from a data source that reads the alert table over its own connection,
 * with loads on the refresh thread and edits on the main thread. A load records the table's
 * revision and then reads the rows; NewDataApplied compares that revision with the current one and
 * either starts a monitor or loads again. Both classes use FRevisionLock for this exchange.
 * FDataSourceAlerts is a plain pointer to the source the base owns, so it has to be cleared or
 * replaced along with it.
 */
#include "LMctrl.AlertSelector.FMX.h"

#include <mutex>

#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KV.Thread.h"
#include "LM.Alerts.h"
#include "LM.FileMgr.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

const TResStringRec SDeleteAlert{u"SAlertSelectorDeleteAlert", u"Are you sure you want to delete this alert?"};
const TResStringRec SDeleteAlerts{u"SAlertSelectorDeleteAlerts",
                                  u"Are you sure you want to delete the %d selected alerts?"};

constexpr const char16_t* kAlertTable = u"alert";

bool Aborted(const TkvThread* Thread) { return Thread && Thread->AbortThread(); }

TkvField* EnsureField(TkvBaseDataSet* DataSet, const String& Name, TkvFieldType Type) {
  if (TkvField* F = DataSet->FindField(Name)) return F;
  return DataSet->AddDefaultField(Name, Type, false);
}

}  // namespace

String ActiveAlertsDBFileName() {
  return IncludeTrailingPathDelimiter(GetFileMgr()->SharedDataOptionsProfileDataPath()) + cAlertsDBFileName;
}

// --- TkvDataSourceAlerts ---------------------------------------------------------------------

TkvDataSourceAlerts::TkvDataSourceAlerts(TkvAlertSelector* ParentSelector, TkvAlertType AlertType)
    : TkvDataSourceSelector(nullptr, false), FParentSelector(ParentSelector), FAlertType(AlertType) {
  FDB = std::make_unique<TkvSQLDB>(ActiveAlertsDBFileName(), false, String());
  // GetRevision and AddRevisionMonitor use the same table name and type key. The three must agree,
  // or a rename made here would not show up as a new revision to the list.
  FDB->AddRevisionTableToUpdate(kAlertTable, static_cast<int32_t>(AlertType));
}

TkvDataSourceAlerts::~TkvDataSourceAlerts() {
  // The refresh thread reads through FDB: it must be idle before the connection goes.
  StopRefreshThread();
  if (FDB) FDB->RemoveAllMonitors();
}

TkvSQLiteDB* TkvDataSourceAlerts::GetDB() { return FDB.get(); }

int64_t TkvDataSourceAlerts::LastRevision() const {
  std::lock_guard<TkvCriticalSection> Guard(*FParentSelector->FRevisionLock);
  return FLastRevision;
}

void TkvDataSourceAlerts::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options,
                                           const String& SearchText, int32_t SearchFlag, TkvDataSourceData* NewData) {
  TkvDataSourceSelector::LoadDataOnThread(Thread, Options, SearchText, SearchFlag, NewData);
  if (Aborted(Thread)) return;
  {
    // The revision must be read before the rows. If 7 is read and a write then makes it 8,
    // NewDataApplied finds 8 against 7 and loads again. Read after the rows, 8 would match and
    // rows from before the write would stay on show.
    std::lock_guard<TkvCriticalSection> Guard(*FParentSelector->FRevisionLock);
    FParentSelector->FRevisionChanged = true;
    FLastRevision = FDB->GetRevision(kAlertTable, static_cast<int32_t>(FAlertType));
  }
  std::unique_ptr<TkvDataSet> Rows;
  try {
    Rows = TkvAlert::GetAlertTemplatesFromDB(*FDB, FAlertType);
  } catch (const std::exception&) {
    // A locked or damaged database: this pass ends without rows.
    return;
  }
  TkvDataSourceData& New = *NewData;
  New.BaseIDs->Clear();
  // Column 0 is the row id. Both id lists are filled in record order, so position n in them is
  // record n of Rows, which FillRowData relies on.
  for (bool Ok = Rows->First(); Ok; Ok = Rows->Next()) New.BaseIDs->Add(Rows->GetField(0)->AsInt64());
  New.VisibleIDs->Assign(*New.BaseIDs);
  // ExtraData is a raw owning pointer: the earlier object is deleted before the new rows are
  // handed over.
  delete New.ExtraData;
  New.ExtraData = Rows.release();
}

bool TkvDataSourceAlerts::FillRowData(int32_t Index, TStrings*, TkvBaseDataSet* DataSet) {
  auto* Rows = dynamic_cast<TkvDataSet*>(Data()->ExtraData);
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  // Index counts from 1: with three rows, 1 to 3 pass and 0 and 4 are refused. When no rows have
  // been loaded, ExtraData fails the cast and the result is false.
  if (!Rows || !Table || Index < 1 || Index > Data()->VisibleIDs->Count() || Index > Rows->RecordCount())
    return false;
  Rows->SetRecNo(Index);
  TkvField* RowID = EnsureField(Table, u"rowid", dtInt64);
  TkvField* Name = EnsureField(Table, u"name", dtStr);
  // Leaves the table with a single record. EnsureField reuses the fields it finds, so filling the
  // same table again does not add the columns twice.
  Table->ClearData();
  Table->AddRecord();
  RowID->SetAsInt64(Rows->GetField(0)->AsInt64());
  Name->SetAsString(Rows->GetField(1)->AsString());
  return true;
}

bool TkvDataSourceAlerts::SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Table || RowID <= 0) return false;
  Table->LocateID(RowID);
  TkvField* Name = Table->FindField(u"name");
  if (!Name) return false;
  // The stored template is loaded and just its name changed, so its other values are written back
  // as they were read.
  std::unique_ptr<TkvAlert> Alert = TkvAlert::AlertTemplateFromDB(*FDB, RowID, FAlertType);
  Alert->SetName(Name->AsString());
  if (!TkvAlert::UpdateAlertTemplateInDB(*FDB, *Alert, nullptr)) {
    TkvMessageDlg::kvMessageDlg(LoadResString(SAlertNameExists), mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
    return false;
  }
  return true;
}

void TkvDataSourceAlerts::RevisionChanged(int64_t, int64_t Revision) {
  if (Revision != LastRevision()) RefreshData();
}

// --- TkvAlertSelector ------------------------------------------------------------------------

TkvAlertSelector::TkvAlertSelector(TComponent* AOwner)
    : TkvBaseSelector(AOwner), FRevisionLock(new TkvCriticalSection()) {
  SetAllowsDelete(true);
}

// The source goes in the body because a load still running locks FRevisionLock through its parent
// pointer, and members are destroyed after the body has run.
TkvAlertSelector::~TkvAlertSelector() {
  // The data source stops its refresh thread before its connection goes.
  SetDataSource(nullptr);
  FDataSourceAlerts = nullptr;
}

void TkvAlertSelector::SetAlertType(TkvAlertType Value) {
  // Stored before the list is initialised again, because DoInitSelector builds the new data source
  // with this type.
  FAlertType = Value;
  ReInitSelector();
}

TkvSQLDB* TkvAlertSelector::DB() const { return FDataSourceAlerts ? FDataSourceAlerts->DB() : nullptr; }

String TkvAlertSelector::DeleteQuestion(int32_t Count) {
  return Count == 1 ? LoadResString(SDeleteAlert) : Format(LoadResString(SDeleteAlerts), {Count});
}

void TkvAlertSelector::BuildLayout() {
  auto* L = new TkvSelectorLayout(this, u"Detail", sltList);
  L->SetAutoVarDims(false);
  L->SetMinItemSpacing(1);
  L->SetOptions(TkvSelectorLayoutOptions{});
  auto* View = new TkvSelectorView(L, u"Main");
  auto* Name = new TkvSelectorTextCell(View, u"name");
  Name->SetAlign(TAlignLayout::Client);
  Name->SetMinWidth(100);
  Name->Padding()->SetLeft(2);
  Name->SetOptions(TkvSelectorContainerOptions{scoEditable});
  Name->SetRequired(true);
}

void TkvAlertSelector::DoInitSelector() {
  BeginUpdate();
  try {
    // Cleared before the base lets go of the source, so it does not point to a freed object.
    FDataSourceAlerts = nullptr;
    SetDataSource(nullptr);
    if (LayoutCount() == 0) {
      BuildLayout();
      SetActiveLayout(GetLayouts(0));
    }
    auto Source = std::make_unique<TkvDataSourceAlerts>(this, FAlertType);
    Source->SetSortField(u"name");
    // Set before RefreshData: NewDataApplied returns early on a null pointer and would skip the
    // revision check, leaving the table without a monitor.
    FDataSourceAlerts = Source.get();
    SetDataSource(Source.release());
    RefreshData();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  TkvBaseSelector::DoInitSelector();
}

void TkvAlertSelector::DoDeInitSelector() {
  FDataSourceAlerts = nullptr;
  TkvBaseSelector::DoDeInitSelector();
}

void TkvAlertSelector::NewDataApplied(TkvDataSourceData* Data) {
  TkvBaseSelector::NewDataApplied(Data);
  TkvDataSourceAlerts* DS = FDataSourceAlerts;
  if (!DS) return;
  bool Reload = false;
  {
    std::lock_guard<TkvCriticalSection> Guard(*FRevisionLock);
    if (FRevisionChanged) {
      FRevisionChanged = false;
      const int32_t Key = static_cast<int32_t>(FAlertType);
      const int32_t Revision = DS->FDB->GetRevision(kAlertTable, Key);
      // With 7 recorded and 7 now, the monitor starts from 7 and reports later changes. With 8
      // now, the rows are out of date, and no monitor is added until a reload has been applied and
      // compared in turn.
      if (Revision == DS->FLastRevision)
        DS->FDB->AddRevisionMonitor(kAlertTable, MsgHandle(), 0, Revision, Key);
      else
        Reload = true;
    }
  }
  // Outside the revision lock: an inline pass takes the refresh lock before the revision lock.
  if (Reload) RefreshData();
}

void TkvAlertSelector::SelectAlert(int64_t RowID) {
  if (!FDataSourceAlerts) return;
  auto Selection = std::make_unique<TkvBucketList>(1, 16);
  Selection->Add(RowID);
  RefreshDataInline(Selection.release());
  // Positions start at 1, so 0 or less means there is no row to scroll to.
  if (SelectedIndex() > 0) ScrollInView(SelectedIndex());
}

std::vector<int64_t> TkvAlertSelector::SelectedRowIDs() const {
  std::vector<int64_t> R;
  TkvDataSourceSelector* DS = DataSource();
  if (!DS) return R;
  const int32_t Count = DS->GetRecordCount();
  for (int32_t I = 1; I <= Count; ++I)
    if (GetSelected(I)) R.push_back(DS->GetRowID(I));
  return R;
}

bool TkvAlertSelector::DoDeleteSelected() {
  if (!FDataSourceAlerts) return false;
  // The row ids are gathered before the question is shown, so the deletion works on the rows it
  // asked about even if positions in the list change meanwhile.
  const std::vector<int64_t> IDs = SelectedRowIDs();
  if (IDs.empty()) return false;
  if (TkvMessageDlg::kvMessageDlg(DeleteQuestion(int32_t(IDs.size())), mtConfirmation, TMsgDlgButtons{mbYes, mbNo},
                                  0, mrNo) != mrYes)
    return false;
  for (int64_t RowID : IDs) TkvAlert::DeleteAlertTemplateFromDB(*FDataSourceAlerts->DB(), RowID);
  return true;
}
