/*
 * Lists the profiles on a refresh thread and lets the user rename, select and delete them. Each
 * load builds a complete snapshot of rows with their ids, and the base classes hand it to the main
 * thread, where the data source fills cells from it and the selector restores its selection. The
 * active and the selected profile are remembered by name, whereas rows are addressed by row id, so
 * the code keeps translating between the two. The selector holds a plain pointer to the data
 * source beside the owning reference in its base, and clears it before the source is replaced or
 * torn down.
 */
#include "LMctrl.ProfileSelector.FMX.h"

#include <fstream>

#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "KV.MessageDlg.h"
#include "KV.Thread.h"
#include "System.Classes.h"
#include "System.IOUtils.h"
#include "System.ResStrings.h"
#include "System.SysUtils.h"

namespace {

const TResStringRec SDeleteProfile{u"SProfileSelectorDeleteProfile", u"Are you sure you want to delete this profile?"};
const TResStringRec SDeleteProfiles{u"SProfileSelectorDeleteProfiles",
                                    u"Are you sure you want to delete the %d selected profiles?"};

// The mark is text, not an image, because the layout shows "active_icon" in a text cell.
constexpr const char16_t* kActiveMark = u"\u2713";

// A null thread counts as not aborted, so a load can also run without one.
bool Aborted(const TkvThread* Thread) { return Thread && Thread->AbortThread(); }

// Creates a column only when it is missing, so a table that is filled repeatedly gets each column
// once.
TkvField* EnsureField(TkvBaseDataSet* DataSet, const String& Name, TkvFieldType Type) {
  if (TkvField* F = DataSet->FindField(Name)) return F;
  return DataSet->AddDefaultField(Name, Type, false);
}

// The rows of one snapshot, owned by it as its extra data.
class TProfileRows : public TObject {
 public:
  // These rows go when their snapshot goes, so pointers from FindRow must not be kept across a
  // refresh.
  std::vector<TkvProfileRow> Rows;
};

// Opening the file tests more than its existence: a file that exists but may not be read also
// answers false.
bool FileReadable(const String& FileName) {
  std::ifstream In(UTF16ToUTF8(FileName), std::ios::binary);
  return bool(In);
}

}  // namespace

// --- TkvDataSourceProfiles -------------------------------------------------------------------

TkvDataSourceProfiles::TkvDataSourceProfiles(TkvProfileSelector* ParentSelector, TlmFileMgr* FileMgr)
    : TkvDataSourceSelector(nullptr, false),
      FProfileSelector(ParentSelector),
      FFileMgr(FileMgr ? *FileMgr : *GetFileMgr()),
      FProfileMgr(FFileMgr) {}

// Members are destroyed before the base class destructor runs, so leaving the stop to the base
// would be too late.
TkvDataSourceProfiles::~TkvDataSourceProfiles() {
  // The refresh thread reads through FProfileMgr and the row-id map.
  StopRefreshThread();
}

void TkvDataSourceProfiles::LoadDataOnThread(TkvThread* Thread, TkvSelectorRefreshOptions Options,
                                             const String& SearchText, int32_t SearchFlag,
                                             TkvDataSourceData* NewData) {
  TkvDataSourceSelector::LoadDataOnThread(Thread, Options, SearchText, SearchFlag, NewData);
  if (Aborted(Thread)) return;
  TStringList Names;
  FProfileMgr.GetProfilesList(Names);
  auto Rows = std::make_unique<TProfileRows>();
  for (int32_t I = 0; I < Names.Count(); ++I) {
    // Leaving here frees the rows gathered so far, and the row-id map stays as the last completed
    // load left it.
    if (Aborted(Thread)) return;
    const String Name = Names.Strings(I);
    TkvProfileRow Row;
    if (!FileReadable(FFileMgr.ProfilesPath() + Name + u".lmp") || !FProfileMgr.GetProfileDataByName(Name, Row.Rec)) {
      TroubleshootingLog().AddListFromString(u"Profile file cannot be read: " + Name);
      continue;
    }
    Rows->Rows.push_back(std::move(Row));
  }
  {
    // Known profiles keep their row ids; new ones count on from the last id given.
    std::lock_guard<std::mutex> Guard(FRowIDLock);
    // Only keys met in this load enter the new map, so vanished profiles drop out. FNextRowID
    // never goes back, so their row ids are not given to other profiles.
    std::map<String, int64_t> IDs;
    // With known ids A=1 and B=2 and a counter at 2, files with the ids A, A and C get the rows 1,
    // 3 and 4, and the map becomes A=1, C=4.
    for (TkvProfileRow& Row : Rows->Rows) {
      // A profile without an id is tracked by its name under a prefix, so renaming such a profile
      // gives it a new row id.
      const String Key = Row.Rec.Id.empty() ? u"name:" + Row.Rec.Name : Row.Rec.Id;
      auto Known = FRowIDs.find(Key);
      auto Taken = IDs.find(Key);
      if (Taken != IDs.end())
        Row.RowID = ++FNextRowID;  // two files with one id: the second gets a row of its own
      else if (Known != FRowIDs.end())
        Row.RowID = Known->second;
      else
        Row.RowID = ++FNextRowID;
      // For a repeated key emplace changes nothing, so the first file keeps the remembered row id.
      IDs.emplace(Key, Row.RowID);
    }
    FRowIDs = std::move(IDs);
  }
  TkvDataSourceData& New = *NewData;
  New.BaseIDs->Clear();
  // The ids are added in the order of Rows; FillRowData relies on this when it uses a list index
  // as a position in Rows.
  for (const TkvProfileRow& Row : Rows->Rows) New.BaseIDs->Add(Row.RowID);
  New.VisibleIDs->Assign(*New.BaseIDs);
  // The snapshot owns its extra data through a plain pointer, so the old object is deleted before
  // the new one is handed over.
  delete New.ExtraData;
  New.ExtraData = Rows.release();
}

const std::vector<TkvProfileRow>* TkvDataSourceProfiles::ShownRows() const {
  // The cast yields null both when there is no extra data yet and when it is of another type.
  auto* Rows = dynamic_cast<TProfileRows*>(Data()->ExtraData);
  return Rows ? &Rows->Rows : nullptr;
}

const TkvProfileRow* TkvDataSourceProfiles::FindRow(int64_t RowID) const {
  if (const std::vector<TkvProfileRow>* Rows = ShownRows())
    for (const TkvProfileRow& Row : *Rows)
      if (Row.RowID == RowID) return &Row;
  return nullptr;
}

// Index counts from 1: with three rows, 1 to 3 are accepted and 3 reads the element at position 2.
// Anything outside that range answers false before the table is touched.
bool TkvDataSourceProfiles::FillRowData(int32_t Index, TStrings*, TkvBaseDataSet* DataSet) {
  const std::vector<TkvProfileRow>* Rows = ShownRows();
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  if (!Rows || !Table || Index < 1 || Index > Data()->VisibleIDs->Count() || size_t(Index) > Rows->size())
    return false;
  const TkvProfileRow& Row = (*Rows)[size_t(Index - 1)];
  TkvField* RowID = EnsureField(Table, u"rowid", dtInt64);
  TkvField* UniqueID = EnsureField(Table, u"unique_id", dtStr);
  TkvField* Name = EnsureField(Table, u"name", dtStr);
  TkvField* Location = EnsureField(Table, u"location", dtStr);
  TkvField* Options = EnsureField(Table, u"options", dtStr);
  TkvField* DesiredLocale = EnsureField(Table, u"desiredlocale", dtStr);
  EnsureField(Table, u"location_icon", dtBlob);
  TkvField* ActiveIcon = EnsureField(Table, u"active_icon", dtStr);
  // The table carries just the requested row. The field pointers fetched above are used after this
  // call, so the columns have to be in place before the data is cleared.
  Table->ClearData();
  Table->AddRecord();
  RowID->SetAsInt64(Row.RowID);
  UniqueID->SetAsString(Row.Rec.Id);
  Name->SetAsString(Row.Rec.Name);
  Location->SetAsString(Row.Rec.DataInstPath);
  Options->SetAsString(Row.Rec.Options);
  DesiredLocale->SetAsString(Row.Rec.DesiredLocale);
  // The test for an empty name keeps a row from being marked while no profile is active.
  const bool Active = FProfileSelector && !FProfileSelector->FActiveProfile.empty() &&
                      Row.Rec.Name == FProfileSelector->FActiveProfile;
  ActiveIcon->SetAsString(Active ? String(kActiveMark) : String());
  return true;
}

// Looks up the old row by its id, because UpdateProfile needs the old name to find the profile and
// the new one comes from the edited table.
bool TkvDataSourceProfiles::SaveRowData(TkvBaseDataSet* DataSet, int64_t RowID) {
  auto* Table = dynamic_cast<TkvDataSet*>(DataSet);
  const TkvProfileRow* Old = FindRow(RowID);
  if (!Table || !Old) return false;
  Table->LocateID(RowID);
  TkvField* NameField = Table->FindField(u"name");
  if (!NameField) return false;
  const TlmProfileRec Rec = Old->Rec;  // the row goes with the next refresh
  const String NewName = NameField->AsString();
  TkvField* LocationField = Table->FindField(u"location");
  String Location = LocationField ? LocationField->AsString() : Rec.DataInstPath;
  // An existing folder is passed on unchanged, so a new name alone does not alter the location. If
  // it is missing, a rename to "Choir" gives the shared folder followed by "Choir/".
  if (!DirectoryExists(Location)) Location = IncludeTrailingPathDelimiter(FFileMgr.SharedPath()) + NewName + u"/";
  if (FProfileSelector) {
    // Both remembered names follow the rename; otherwise the next refresh would find no row for
    // them and the mark and selection would be lost.
    if (!FProfileSelector->FActiveProfile.empty() && Rec.Name == FProfileSelector->FActiveProfile)
      FProfileSelector->FActiveProfile = NewName;
    if (!FProfileSelector->FSelectedProfile.empty() && Rec.Name == FProfileSelector->FSelectedProfile)
      FProfileSelector->FSelectedProfile = NewName;
  }
  return FProfileMgr.UpdateProfile(Rec.Name, NewName, Location, Rec.Options, Rec.DesiredLocale);
}

// --- TkvProfileSelector ----------------------------------------------------------------------

TkvProfileSelector::TkvProfileSelector(TComponent* AOwner) : TkvBaseSelector(AOwner) {
  SetAllowsDelete(true);
  SetBackSpaceDelete(true);
}

TkvProfileSelector::~TkvProfileSelector() {
  // The data source stops its refresh thread before the list's fields go.
  SetDataSource(nullptr);
  FDataSourceProfiles = nullptr;
}

// The result points into the data source, so it must be fetched again after the list is
// initialised anew.
TlmProfilesMgr* TkvProfileSelector::ProfileMgr() const {
  return FDataSourceProfiles ? &FDataSourceProfiles->ProfileMgr() : nullptr;
}

String TkvProfileSelector::DeleteQuestion(int32_t Count) {
  return Count == 1 ? LoadResString(SDeleteProfile) : Format(LoadResString(SDeleteProfiles), {Count});
}

// Builds the row as two narrow side holders with the name filling the space between. The cell
// names must match the field names in FillRowData, since that is how a cell finds its value.
void TkvProfileSelector::BuildLayout() {
  auto* L = new TkvSelectorLayout(this, u"Detail", sltList);
  L->SetAutoVarDims(false);
  L->SetMinItemSpacing(1);
  L->SetOptions(TkvSelectorLayoutOptions{});
  auto* View = new TkvSelectorView(L, u"Main");

  auto* LeftHolder = new TkvSelectorContainer(View, u"LeftHolder");
  LeftHolder->SetAlign(TAlignLayout::Left);
  LeftHolder->SetMinHeight(20);
  LeftHolder->SetMinWidth(16);
  auto* Active = new TkvSelectorTextCell(LeftHolder, u"active_icon");
  Active->SetAlign(TAlignLayout::Client);
  Active->SetMinWidth(16);
  Active->SetMinHeight(16);
  Active->SetAlignment(TTextAlign::Center);

  auto* RightHolder = new TkvSelectorContainer(View, u"RightHolder");
  RightHolder->SetAlign(TAlignLayout::Right);
  RightHolder->SetMinHeight(20);
  RightHolder->SetMinWidth(16);
  auto* Icon = new TkvSelectorImageCell(RightHolder, u"location_icon");
  Icon->SetAlign(TAlignLayout::Client);
  Icon->SetMinWidth(16);
  Icon->SetMinHeight(16);
  Icon->SetTransparent(true);

  auto* Name = new TkvSelectorTextCell(View, u"name");
  Name->SetAlign(TAlignLayout::Client);
  Name->SetMinWidth(100);
  Name->Padding()->SetLeft(2);
  // Makes the name editable in place; SaveRowData takes the edited text from the "name" field.
  Name->SetOptions(TkvSelectorContainerOptions{scoEditable});
  Name->SetRequired(true);
}

void TkvProfileSelector::DoInitSelector() {
  BeginUpdate();
  try {
    FDataSourceProfiles = nullptr;
    SetDataSource(nullptr);
    // Layouts outlive the data source, so a second initialisation reuses the first one instead of
    // adding another.
    if (LayoutCount() == 0) {
      BuildLayout();
      SetActiveLayout(GetLayouts(0));
    }
    auto Source = std::make_unique<TkvDataSourceProfiles>(this, FFileMgr);
    Source->SetSortField(u"name");
    // The plain pointer is taken before release gives up ownership, and it is set before the
    // refresh, whose results are handled through it.
    FDataSourceProfiles = Source.get();
    SetDataSource(Source.release());
    RefreshData();
  } catch (...) {
    // Each BeginUpdate needs its EndUpdate, also on failure, or the list would stay in its
    // updating state.
    EndUpdate();
    throw;
  }
  EndUpdate();
  TkvBaseSelector::DoInitSelector();
}

void TkvProfileSelector::DoDeInitSelector() {
  // Cleared before the base tears down, so that methods called meanwhile see null and return
  // early.
  FDataSourceProfiles = nullptr;
  TkvBaseSelector::DoDeInitSelector();
}

void TkvProfileSelector::NewDataApplied(TkvDataSourceData* Data) {
  // The base goes first because MarkRows looks the selected name up in the rows now shown.
  TkvBaseSelector::NewDataApplied(Data);
  MarkRows();
}

void TkvProfileSelector::MarkRows() {
  if (!FDataSourceProfiles) return;
  if (!FSelectedProfile.empty()) {
    if (const std::vector<TkvProfileRow>* Rows = FDataSourceProfiles->ShownRows())
      for (const TkvProfileRow& Row : *Rows)
        if (Row.Rec.Name == FSelectedProfile) {
          const int32_t Index = FDataSourceProfiles->GetIndex(Row.RowID);
          // An index of 0 or less means that the row is not visible. A row that is already the
          // sole selection is left alone, which avoids selecting it again after every refresh.
          if (Index > 0 && !(SelectedCount() == 1 && GetSelected(Index))) SetSelectedIndex(Index);
          break;
        }
  }
  Repaint();
}

// With nothing selected, making "A" active also selects "A". Making "B" active afterwards moves
// only the mark, and "A" stays selected.
void TkvProfileSelector::SetActiveProfile(const String& Value) {
  if (Value == FActiveProfile) return;
  FActiveProfile = Value;
  if (FSelectedProfile.empty() && !Value.empty())
    SetSelectedProfile(Value);
  else
    MarkRows();
}

void TkvProfileSelector::SetSelectedProfile(const String& Value) {
  if (Value == FSelectedProfile) return;
  FSelectedProfile = Value;
  MarkRows();
}

// Returns copies, which stay valid when a refresh replaces the snapshot.
std::vector<TkvProfileRow> TkvProfileSelector::SelectedRows() const {
  std::vector<TkvProfileRow> R;
  if (!FDataSourceProfiles) return R;
  const int32_t Count = FDataSourceProfiles->GetRecordCount();
  for (int32_t I = 1; I <= Count; ++I)
    if (GetSelected(I))
      if (const TkvProfileRow* Row = FDataSourceProfiles->FindRow(FDataSourceProfiles->GetRowID(I)))
        R.push_back(*Row);
  return R;
}

// Goes through the list index and row id instead of reading the snapshot directly, so the names
// come in the order shown.
std::vector<String> TkvProfileSelector::Names() const {
  std::vector<String> R;
  if (!FDataSourceProfiles) return R;
  const int32_t Count = FDataSourceProfiles->GetRecordCount();
  for (int32_t I = 1; I <= Count; ++I)
    if (const TkvProfileRow* Row = FDataSourceProfiles->FindRow(FDataSourceProfiles->GetRowID(I)))
      R.push_back(Row->Rec.Name);
  return R;
}

bool TkvProfileSelector::DoDeleteSelected() {
  if (!FDataSourceProfiles) return false;
  // The rows are copied before the question is asked, so the profiles deleted are the ones that
  // were counted in it, even if the list refreshes meanwhile.
  const std::vector<TkvProfileRow> Rows = SelectedRows();
  if (Rows.empty()) return false;
  // Any answer other than Yes, including closing the dialog, deletes nothing.
  if (TkvMessageDlg::kvMessageDlg(DeleteQuestion(int32_t(Rows.size())), mtConfirmation, TMsgDlgButtons{mbYes, mbNo},
                                  0, mrNo) != mrYes)
    return false;
  for (const TkvProfileRow& Row : Rows) FDataSourceProfiles->ProfileMgr().DeleteProfileByName(Row.Rec.Name);
  return true;
}

void RegisterLMctrlProfileSelectorClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterClass<TkvProfileSelector>(u"TkvProfileSelector");
}
