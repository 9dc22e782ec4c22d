/*
 * Compares the top-level items of a schedule with the local libraries and carries out the action
 * chosen for each difference. BuildCheckList puts one record per item into FDataSet with a flag
 * for its action, and copies the items to be listed into a separate check schedule that Selector
 * shows. The record's rowid joins the two: it is the row in the check schedule, or 0 when the item
 * is not listed. Ticks live in Selector and actions in the flags, and Button_ImportClick acts only
 * where both agree. LocateRow and the record loops move the current record of FDataSet, on which
 * the flag methods work.
 */
#include "LMform.ScheduleCheck.FMX.h"

#include <utility>
#include <vector>

#include "FMX.Menus.h"
#include "KV.BusyCursor.h"
#include "KV.Globals.h"
#include "KV.Int64List.h"
#include "KV.InterfaceObjectWrapper.h"
#include "KV.MessageDlg.h"
#include "KV.PleaseWaitDlg.h"
#include "KV.SQLDB.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.CheckBox.FMX.h"
#include "KVctrl.Header.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsShared.h"
#include "LMctrl.ScheduleSelector.FMX.h"
#include "LMform.PresentationCompare.FMX.h"
#include "LmrStreams_library.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "mainIntf.h"

namespace {

const String SDoNothing = u"Do Nothing";
const String SAddToResource = u"Add to Resource";
const String SReplaceInResource = u"Replace in Resource";
const String SUpdateSchedule = u"Update Schedule";
const String SUserSettings = u"User_Settings";
const String SPopupKey = u"ScheduleCheckPopup";
const String SLyricsOnlyKey = u"ScheduleCheckLyricsOnly";
const String SWindowName = u"ScheduleCheck_Window";

// Database indexes of the libraries the check reads.
constexpr int32_t kSongsDB = 0;
constexpr int32_t kSongWordsDB = 2;
constexpr int32_t kMediaDB = 3;
constexpr int32_t kMediaKeysDB = 4;
constexpr int32_t kPresentationsDB = 7;
constexpr int32_t kThemesDB = 9;
constexpr int32_t kLayoutsDB = 11;

// The pointer does not keep the object alive; callers that use it for longer hold the reference
// themselves, as Button_CompareClick does with ThemeHold.
TkvPresentation* ObjectOf(const TkvPresentationRef& Ref) {
  return TkvInterfaceObjectWrapper<TkvPresentation>::GetObjectSafe(Ref);
}

// The test relies on the media types being numbered without a gap from ptVideo to ptAudio, both
// included.
bool IsMediaType(int32_t Type) { return Type >= ptVideo && Type <= ptAudio; }

// Two flags that may share one "select all" state: neither unknown (0) nor equal to the
// library (1), and equal or neither of them "update schedule".
bool Compatible(int32_t A, int32_t B) {
  // For example, scfReplace goes with scfAdd or scfAddNew, since all of them write to the library,
  // and scfUpdateSchedule goes only with itself.
  if (A == scfNotCompared || A == scfSame || B == scfNotCompared || B == scfSame) return false;
  return A == B || (A != scfUpdateSchedule && B != scfUpdateSchedule);
}

// Rolls an open transaction back unless it was ended.
class TRollbackScope {
 public:
  explicit TRollbackScope(TkvSQLDB* DB) : FDB(DB) {}
  ~TRollbackScope() {
    // After an explicit Rollback or a failed begin there is no open transaction, so nothing
    // happens here. An exception is swallowed because this may run while another one is already
    // unwinding.
    if (FDB && FDB->TransCount() > 0) {
      try {
        FDB->Rollback();
      } catch (...) {
      }
    }
  }
  TRollbackScope(const TRollbackScope&) = delete;
  TRollbackScope& operator=(const TRollbackScope&) = delete;

 private:
  TkvSQLDB* FDB;
};

String DataPath() { return IncludeTrailingPathDelimiter(GetFileMgr()->DataPath()); }

// One library database of the data folder (nil when the file is not there).
std::unique_ptr<TkvSQLDB> OpenLibrary(std::vector<int32_t> Indexes) {
  return TlmDatabase::OpenFileTypeDB(DataPath(), Indexes);
}

}  // namespace

TForm_ScheduleCheck::~TForm_ScheduleCheck() {
  // DeInit can be run again after FormCloseQuery has already done it. Its exceptions stop here,
  // since a destructor must not let them out.
  try {
    DeInit();
  } catch (...) {
  }
}

void TForm_ScheduleCheck::Loaded() {
  TForm_BaseTitleButtons::Loaded();
  Layout_Top = FindComponentAs<TkvStyledLayout>(u"Layout_Top");
  Selector = FindComponentAs<TkvScheduleSelector>(u"Selector");
  Header = FindComponentAs<TkvHeader>(u"Header");
  HeaderColumn_CB = FindComponentAs<TkvHeaderColumn>(u"HeaderColumn_CB");
  CheckBox_SelectAllResources = FindComponentAs<TkvCheckBox>(u"CheckBox_SelectAllResources");
  CheckBox_SelectAllSchedule = FindComponentAs<TkvCheckBox>(u"CheckBox_SelectAllSchedule");
  CheckBox_OnlyLyrics = FindComponentAs<TkvCheckBox>(u"CheckBox_OnlyLyrics");
  PopupMenu_Action = FindComponentAs<TPopupMenu>(u"PopupMenu_Action");
  MItem_DoNothing = FindComponentAs<TMenuItem>(u"MItem_DoNothing");
  N2 = FindComponentAs<TMenuItem>(u"N2");
  MItem_AddtoResources = FindComponentAs<TMenuItem>(u"MItem_AddtoResources");
  MItem_ReplaceinResource = FindComponentAs<TMenuItem>(u"MItem_ReplaceinResource");
  N1 = FindComponentAs<TMenuItem>(u"N1");
  MItem_UpdateSchedule = FindComponentAs<TMenuItem>(u"MItem_UpdateSchedule");
  Button_Compare = FindComponentAs<TkvSpeedButton>(u"Button_Compare");
  Button_Cancel = FindComponentAs<TkvButton>(u"Button_Cancel");
  Button_Import = FindComponentAs<TkvButton>(u"Button_Import");
  CheckBox_Popup = FindComponentAs<TkvCheckBox>(u"CheckBox_Popup");

  if (Selector) Selector->SetOnSelChange([this](TObject* S) { SelectorSelChange(S); });
  if (HeaderColumn_CB) HeaderColumn_CB->OnClick = [this](TObject* S) { HeaderColumn_CBClick(S); };
  if (CheckBox_SelectAllResources)
    CheckBox_SelectAllResources->OnChange = [this](TObject* S) { CheckBox_SelectAllResourcesChange(S); };
  if (CheckBox_SelectAllSchedule)
    CheckBox_SelectAllSchedule->OnChange = [this](TObject* S) { CheckBox_SelectAllScheduleChange(S); };
  if (CheckBox_OnlyLyrics) CheckBox_OnlyLyrics->OnChange = [this](TObject* S) { CheckBox_OnlyLyricsChange(S); };
  if (MItem_DoNothing) MItem_DoNothing->OnClick = [this](TObject* S) { MItem_DoNothingClick(S); };
  if (MItem_AddtoResources) MItem_AddtoResources->OnClick = [this](TObject* S) { MItem_AddtoResourcesClick(S); };
  if (MItem_ReplaceinResource)
    MItem_ReplaceinResource->OnClick = [this](TObject* S) { MItem_ReplaceinResourceClick(S); };
  if (MItem_UpdateSchedule) MItem_UpdateSchedule->OnClick = [this](TObject* S) { MItem_UpdateScheduleClick(S); };
  if (Button_Compare) Button_Compare->OnClick = [this](TObject* S) { Button_CompareClick(S); };
  if (Button_Import) Button_Import->OnClick = [this](TObject* S) { Button_ImportClick(S); };
  // This event and the CloseQuery override both lead to FormCloseQuery, whose FClosed flag lets
  // the closing work run once.
  OnCloseQuery = [this](TObject* S, bool& CanClose) { FormCloseQuery(S, CanClose); };
  FormCreate();
}

// --- Opening and closing -------------------------------------------------------------------------

TModalResult TForm_ScheduleCheck::LoadIfNeeded(TComponent* Owner, TkvScheduleSelector* ScheduleSelector,
                                               TkvPresentation* LiveGlobalTheme, bool SystemCall) {
  RegisterLMformScheduleCheckClasses();
  std::unique_ptr<TForm_ScheduleCheck> F(TCommonCustomForm::Create<TForm_ScheduleCheck>(Owner));
  // The result is mrNone when the form is not worth showing; otherwise it is the result of the
  // dialog. The form is freed in both cases.
  if (!F->InitializeForm(ScheduleSelector, LiveGlobalTheme, SystemCall)) return mrNone;
  return F->ShowModal();
}

// Returns whether the form should be shown. A system call gives up before any library is read
// unless the stored popup setting is on, while a user call goes on and says so when nothing was
// found.
bool TForm_ScheduleCheck::InitializeForm(TkvScheduleSelector* ScheduleSelector, TkvPresentation* LiveGlobalTheme,
                                         bool SystemCall) {
  FScheduleSelector = ScheduleSelector;
  FLiveGlobalTheme = LiveGlobalTheme;
  FSystemCall = SystemCall;
  const auto Setting = [this](const String& Key) {
    // Without a global theme both settings read as false, so a system call then ends without
    // showing the form.
    return FLiveGlobalTheme && FLiveGlobalTheme->GetGlobalStylePropertyValue(u"U", SUserSettings, Key).AsBoolean();
  };
  if (CheckBox_Popup) CheckBox_Popup->SetCheckedNoChange(Setting(SPopupKey));
  // This has to be set before BuildCheckList, which reads the box to decide which songs to hide.
  if (CheckBox_OnlyLyrics) CheckBox_OnlyLyrics->SetCheckedNoChange(Setting(SLyricsOnlyKey));
  if (SystemCall && !(CheckBox_Popup && CheckBox_Popup->IsChecked())) return false;

  TkvBusyCursor Busy;
  if (CheckBox_Popup) CheckBox_Popup->SetVisible(true);
  SetCaption(u"Update Local Computer");
  if (Label_Title) Label_Title->SetText(u"Import schedule items");
  if (Label_SubTitle) Label_SubTitle->SetText(u"Individually select which items or properties to update.");
  if (Glyph_Icon && Glyph_Icon->PictureHelper()) {
    Glyph_Icon->PictureHelper()->SetImageCollectionName(u"buttons_large");
    Glyph_Icon->PictureHelper()->SetImageName(u"demodata");
  }
  const int32_t N = BuildCheckList();
  if (N > 0) {
    if (HeaderColumn_CB) HeaderColumn_CB->TextSettings()->SetHorzAlign(TTextAlign::Leading);
    if (Header) Header->SetShowColumnDividers(false);
    return true;
  }
  if (!SystemCall)
    TkvMessageDlg::kvMessageDlg(u"There were no schedule changes found.", mtInformation, TMsgDlgButtons{mbOK}, 0, mrOk);
  return false;
}

void TForm_ScheduleCheck::DeInit() {
  // The records go together with the check schedule their rowids point into. Handlers that find no
  // FDataSet do nothing or locate no row.
  FDataSet.reset();
  if (Selector && Selector->Active()) Selector->CloseSchedule();
}

void TForm_ScheduleCheck::FormCreate() {
  if (MItem_DoNothing) MItem_DoNothing->SetText(SDoNothing);
  if (MItem_AddtoResources) MItem_AddtoResources->SetText(SAddToResource);
  if (MItem_ReplaceinResource) MItem_ReplaceinResource->SetText(SReplaceInResource);
  if (MItem_UpdateSchedule) MItem_UpdateSchedule->SetText(SUpdateSchedule);
}

void TForm_ScheduleCheck::DoShow() {
  TForm_BaseTitleButtons::DoShow();
  // FormShow runs for the first showing only, so the window position is loaded once.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TForm_ScheduleCheck::FormShow() {
  if (TlmOptions* O = GetOptions()) O->LoadWinPos(SWindowName, this, false);
  if (Selector && Selector->Active()) Selector->RefreshData();
}

bool TForm_ScheduleCheck::CloseQuery() {
  bool CanClose = true;
  FormCloseQuery(this, CanClose);
  return CanClose;
}

void TForm_ScheduleCheck::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  // Closing is never refused. The first query does the work, and later ones return at once with
  // CanClose still true.
  if (FClosed) return;
  FClosed = true;
  DeInit();
  if (TlmOptions* O = GetOptions()) O->SaveWinPos(SWindowName, this);
  // The settings come from the check boxes and not from FDataSet, so they can be written after
  // DeInit.
  WriteSettings();
}

void TForm_ScheduleCheck::WriteSettings() {
  if (!FLiveGlobalTheme) return;
  FLiveGlobalTheme->SetGlobalStylePropertyValue(u"U", SUserSettings, SPopupKey, dtBoolean,
                                                Variant(CheckBox_Popup && CheckBox_Popup->IsChecked()));
  FLiveGlobalTheme->SetGlobalStylePropertyValue(u"U", SUserSettings, SLyricsOnlyKey, dtBoolean,
                                                Variant(CheckBox_OnlyLyrics && CheckBox_OnlyLyrics->IsChecked()));
  // The values are put into the global theme first, and the options then store the whole user
  // settings group from it.
  if (TlmOptions* O = GetOptions())
    if (TkvPropertySet* G = FLiveGlobalTheme->Globals()) O->WriteUserSettings(*G, SUserSettings);
}

// --- Records --------------------------------------------------------------------------------------

bool TForm_ScheduleCheck::LocateRow(int64_t RowID) {
  // On success the found record becomes the current one, and RecordFlag and SetRecordFlag then
  // work on it. Row 0 is refused because several records can carry it at once: duplicates, hidden
  // songs and items that could not be loaded.
  return FDataSet && RowID != 0 && FDataSet->LocateFieldData(u"rowid", RowID);
}

int32_t TForm_ScheduleCheck::RecordFlag() const { return FDataSet->FieldByName(u"flag")->AsInteger(); }
void TForm_ScheduleCheck::SetRecordFlag(int32_t Flag) { FDataSet->FieldByName(u"flag")->SetAsInteger(Flag); }
int64_t TForm_ScheduleCheck::RecordRowID() const { return FDataSet->FieldByName(u"rowid")->AsInt64(); }

bool TForm_ScheduleCheck::IsChecked(int64_t RowID) const {
  TkvInt64List* L = Selector ? Selector->ScheduleCheckList() : nullptr;
  // A record with rowid 0 never counts as ticked, so duplicates and hidden songs are passed over
  // by the import.
  return L && RowID != 0 && L->IndexOf(static_cast<uint64_t>(RowID)) >= 0;
}

TkvPresentation* TForm_ScheduleCheck::DefaultSongTheme() {
  // The main window's song theme comes first; the default of the main schedule list is used when
  // there is no main window or it has no such theme.
  if (MainIntf())
    if (TkvPresentation* T = MainIntf()->GetSongTheme()) return T;
  return FScheduleSelector ? ObjectOf(FScheduleSelector->GetDefaultTheme(ptSong)) : nullptr;
}

// With CheckBox_OnlyLyrics ticked, the schedule's song and the library's song both pass through
// here. They get the same theme before their texts are compared, so that a different theme does
// not make them differ.
void TForm_ScheduleCheck::NormaliseSong(TkvPresentation* Song) {
  if (TkvPresentation* Theme = DefaultSongTheme()) {
    // The theme is shared, so it stays locked while the song takes it over.
    TkvLockScope<TkvPresentation> L(Theme);
    Song->UpdateTheme(nullptr, Theme, true);
  } else {
    Song->UpdateTheme(nullptr, nullptr, true);
  }
  Song->ResetSlide(false);
  Song->SetAutoTheme(true);
}

std::unique_ptr<TkvPresentation> TForm_ScheduleCheck::LoadScheduleItem(TkvSQLDB& DB, int64_t RowID,
                                                                       TkvPresentationType Type) {
  // Default holds the reference while the loader uses the raw pointer taken from it. RowID has to
  // belong to DB: src_rowid goes with the examined schedule, and rowid goes with the check
  // schedule once BuildCheckList has copied the item there.
  const TkvPresentationRef Default = Selector->GetDefaultTheme(Type);
  std::unique_ptr<TkvPresentation> P(TkvPresentationsLoader::DBToPresentation(
      GetFileMgr(), nullptr, &DB, String(), Selector->GlobalTheme(), ObjectOf(Default),
      IncludeTrailingPathDelimiter(FScheduleSelector->DBLocation()) + u"media/", GetFileMgr()->MediaDataPath(), RowID,
      Selector->PreferDBGlobal(), true));
  if (P && P->PresentationType() == ptSong && CheckBox_OnlyLyrics && CheckBox_OnlyLyrics->IsChecked())
    NormaliseSong(P.get());
  return P;
}

// Finds the library song by the uid of the schedule's song. The result is null without a schedule
// song or when the library has no song with that uid.
std::unique_ptr<TkvPresentation> TForm_ScheduleCheck::LoadLibrarySong(TkvSQLDB& SongDB, TkvPresentation* ScheduleSong) {
  if (!ScheduleSong) return nullptr;
  const int64_t RowID =
      SongDB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM %s.song WHERE song_item_uid=%s LIMIT 1",
                                        {SongDB.SQLDBPrefix(u"songs"), QuotedStr(ScheduleSong->UID())}));
  if (RowID <= 0) return nullptr;
  TkvPresentationsLoader Loader;
  std::unique_ptr<TkvPresentation> P(
      Loader.SongToPresentationLow(GetFileMgr(), nullptr, SongDB, RowID, FLiveGlobalTheme, DefaultSongTheme()));
  if (P && CheckBox_OnlyLyrics && CheckBox_OnlyLyrics->IsChecked()) NormaliseSong(P.get());
  return P;
}

// --- Set-up ---------------------------------------------------------------------------------------

int32_t TForm_ScheduleCheck::BuildCheckList() {
  DeInit();
  // SelectorDataChange may tick the rows once more after each new build.
  FLoaded = false;
  Selector->SetScheduleCheckView(true);
  Selector->SetImageCollectionName(FScheduleSelector->ImageCollectionName());
  Selector->SetOutputSize(FScheduleSelector->OutputSize());
  Selector->SetPreferDBGlobal(FScheduleSelector->PreferDBGlobal());
  Selector->SetOnCheckChange([this](TObject* S) { SelectorCheckChange(S); });
  Selector->SetOnGetActionStr(
      [this](TObject* S, int64_t RowID, String& Text) { SelectorGetActionStr(S, RowID, Text); });
  Selector->SetOnActionToggle(
      [this](TObject* S, int64_t RowID, const TRectF& R) { SelectorActionToggle(S, RowID, R); });
  Selector->SetOnDataChange([this](TObject* S) { SelectorDataChange(S); });
  // The program's default themes are the ones the main schedule list was given.
  Selector->SetGlobals(FLiveGlobalTheme, ObjectOf(FScheduleSelector->GetDefaultTheme(ptPresentation)),
                       ObjectOf(FScheduleSelector->GetDefaultTheme(ptSong)),
                       ObjectOf(FScheduleSelector->GetDefaultTheme(ptScripture)));
  if (!Selector->CreateNewSchedule()) return 0;
  TkvSQLDB& CheckDB = *Selector->DataSourceSchedule()->DB();

  const String Data = DataPath();
  // The examined schedule alone: its immediate transaction must not hold the libraries that
  // the check schedule's connection has attached.
  auto DB = std::make_unique<TkvSQLDB>(FScheduleSelector->DBFile(), false, String());
  // A library that cannot be opened stays null, and its items then count as missing from the
  // library.
  std::unique_ptr<TkvSQLDB> MediaDB = OpenLibrary({kMediaDB});
  std::unique_ptr<TkvSQLDB> PresDB = OpenLibrary({kPresentationsDB});
  std::unique_ptr<TkvSQLDB> SongDB = OpenLibrary({kSongsDB, kSongWordsDB});
  std::unique_ptr<TkvSQLDB> LayoutDB = OpenLibrary({kLayoutsDB});
  // Declared after DB and therefore destroyed before it, so the rollback still has an open
  // database on every early exit.
  TRollbackScope Rollback(DB.get());
  DB->BeginTransactionImmediate(500);

  FDataSet = std::make_unique<TkvDataSet>();
  TkvDataSet& T = *FDataSet;
  // The query's columns with the types the check reads them as, and the three of its own.
  T.AddDefaultField(u"rowid", dtInt64, false);
  T.AddDefaultField(u"src_rowid", dtInt64, false);
  T.AddDefaultField(u"presentation_type", dtInt, false);
  T.AddDefaultField(u"presentation_uid", dtStr, false);
  T.AddDefaultField(u"presentation_rev_uid", dtStr, false);
  T.AddDefaultField(u"presentation_global_uid", dtStr, false);
  T.AddDefaultField(u"layout_revision", dtInt64, false);
  T.AddDefaultField(u"flag", dtInt, false);
  T.AddDefaultField(u"resource_rowid", dtInt64, false);
  T.AddDefaultField(u"hidden", dtBoolean, false);
  DB->ExecSQLWithTable(
      u"SELECT rowid, rowid src_rowid, presentation_type, presentation_uid, presentation_rev_uid, "
      u"presentation_global_uid, layout_revision FROM presentation WHERE group_level=0 ORDER BY group_level, "
      u"order_index",
      T, false);
  // These field pointers read and write whichever record is current, so each SetRecNo or Next
  // below changes what they refer to.
  TkvField* FRow = T.FieldByName(u"rowid");
  TkvField* FType = T.FieldByName(u"presentation_type");
  TkvField* FUID = T.FieldByName(u"presentation_uid");
  TkvField* FRev = T.FieldByName(u"layout_revision");
  TkvField* FFlag = T.FieldByName(u"flag");
  TkvField* FRes = T.FieldByName(u"resource_rowid");
  TkvField* FHidden = T.FieldByName(u"hidden");
  for (bool More = T.First(); More; More = T.Next()) {
    FFlag->SetAsInteger(scfNotCompared);
    FRes->SetAsInt64(0);
    FHidden->SetAsBoolean(false);
  }

  // Items without a slide are left out.
  for (int32_t R = T.RecordCount(); R >= 1; --R) {
    T.SetRecNo(R);
    if (DB->ExecSQLResultInt(
            SQLFormat(u"SELECT count(rowid) FROM slide WHERE presentation_id=%d LIMIT 1", {FRow->AsInt64()})) == 0)
      T.DelRecord();
  }

  // Later copies of one uid at one layout revision.
  for (int32_t R = 1; R <= T.RecordCount(); ++R) {
    T.SetRecNo(R);
    if (FFlag->AsInteger() == scfDuplicate) continue;
    const String UID = FUID->AsString();
    const int64_t Rev = FRev->AsInt64();
    for (int32_t O = R + 1; O <= T.RecordCount(); ++O) {
      T.SetRecNo(O);
      if (FUID->AsString() == UID && FRev->AsInt64() == Rev) {
        FFlag->SetAsInteger(scfDuplicate);
        // With rowid 0 a duplicate can be neither located nor ticked. Its src_rowid remains for
        // the import.
        FRow->SetAsInt64(0);
      }
    }
  }

  // Each item against its library.
  for (int32_t R = 1; R <= T.RecordCount(); ++R) {
    T.SetRecNo(R);
    // Duplicates are skipped, and so are records that an earlier copy of the same item has already
    // marked as missing.
    if (FFlag->AsInteger() != scfNotCompared) continue;
    const int32_t Type = FType->AsInteger();
    const String UID = QuotedStr(FUID->AsString());
    bool Compared = true;
    int64_t LibRow = 0, LibRev = 0;
    if (IsMediaType(Type)) {
      if (MediaDB) {
        std::unique_ptr<TkvDataSet> Lib = MediaDB->ExecSQLResultTable(
            SQLFormat(u"SELECT rowid, layout_revision, path, filename FROM media WHERE media_uid=%s LIMIT 1", {UID}));
        if (Lib->First()) {
          LibRow = Lib->GetField(0)->AsInt64();
          LibRev = Lib->GetField(1)->AsInt64();
        }
      }
    } else if (Type == ptSong) {
      if (SongDB) {
        std::unique_ptr<TkvDataSet> Lib = SongDB->ExecSQLResultTable(
            SQLFormat(u"SELECT rowid, layout_revision FROM song WHERE song_item_uid=%s", {UID}));
        if (Lib->First()) {
          LibRow = Lib->GetField(0)->AsInt64();
          LibRev = Lib->GetField(1)->AsInt64();
        }
      }
    } else if (Type == ptPresentation || Type == ptPowerPoint) {
      if (PresDB) {
        std::unique_ptr<TkvDataSet> Lib = PresDB->ExecSQLResultTable(SQLFormat(
            u"SELECT rowid, presentation_id, layout_revision FROM file_item WHERE file_item_uid=%s LIMIT 1", {UID}));
        if (Lib->First()) {
          LibRow = Lib->GetField(0)->AsInt64();
          LibRev = Lib->GetField(2)->AsInt64();
          // With the layout library open, the revision of the presentation's own row is compared
          // instead of the one in file_item.
          if (LayoutDB)
            LibRev = LayoutDB->ExecSQLResultInt(
                SQLFormat(u"SELECT layout_revision FROM presentation WHERE rowid=%d", {Lib->GetField(1)->AsInt64()}));
        }
      }
    } else {
      // Other types, such as scripture, keep scfNotCompared and are removed by the last pass.
      Compared = false;
    }
    if (!Compared) continue;
    if (LibRow == 0) {
      const String RawUID = FUID->AsString();
      // The library lacks the item, so its copies that are still uncompared get scfAdd in one go,
      // the current record included. Two revisions of one missing song are therefore both
      // additions.
      for (int32_t O = 1; O <= T.RecordCount(); ++O) {
        T.SetRecNo(O);
        if (FFlag->AsInteger() == scfNotCompared && FUID->AsString() == RawUID && FType->AsInteger() == Type) {
          FFlag->SetAsInteger(scfAdd);
          FRes->SetAsInt64(0);
        }
      }
      // The inner walk ended on another record, so the outer one is made current again.
      T.SetRecNo(R);
    } else {
      FRes->SetAsInt64(LibRow);
      // Only equality counts: a library revision that is higher or lower than the schedule's leads
      // to scfReplace in the same way.
      FFlag->SetAsInteger(LibRev == FRev->AsInt64() ? scfSame : scfReplace);
      PropagateAction(false);
    }
  }

  // What is listed: copies in the check schedule.
  int32_t Count = 0;
  const bool LyricsOnly = CheckBox_OnlyLyrics && CheckBox_OnlyLyrics->IsChecked();
  T.First();
  while (!T.Eof()) {
    const int32_t Flag = FFlag->AsInteger();
    if (Flag != scfReplace && Flag != scfAdd && Flag != scfAddNew && Flag != scfDuplicate) {
      // Deleting brings the next record into place, so the loop goes on without calling Next,
      // which would skip it.
      T.DelRecord();
      continue;
    }
    // Duplicates stay in FDataSet without being listed, because the import has to update them
    // along with their first copy.
    if (Flag != scfDuplicate) {
      std::unique_ptr<TkvPresentation> Item =
          LoadScheduleItem(*DB, FRow->AsInt64(), static_cast<TkvPresentationType>(FType->AsInteger()));
      bool Hidden = false;
      if (Item && LyricsOnly && Item->PresentationType() == ptSong && SongDB) {
        std::unique_ptr<TkvPresentation> Lib = LoadLibrarySong(*SongDB, Item.get());
        // The song is hidden when both sides give the same RTF after NormaliseSong, which means
        // that its revision differs but its compared text does not.
        Hidden = Lib && TkvPresentationsLoader::PresentationToRTF(Item.get()) ==
                            TkvPresentationsLoader::PresentationToRTF(Lib.get());
      }
      if (Hidden) {
        FRow->SetAsInt64(0);
        FHidden->SetAsBoolean(true);
        // A user call counts hidden songs, so the form opens even if nothing else differs and
        // CheckBox_OnlyLyrics can be cleared to list them. A system call does not open the form
        // for them alone.
        if (!FSystemCall) ++Count;
      } else if (Item) {
        // The copy's new row in the check schedule becomes the record's rowid. Count, taken before
        // it is raised, gives its place in the list.
        FRow->SetAsInt64(
            TkvPresentationsLoader::PresentationToDB(GetFileMgr(), CheckDB, Item.get(), 0, Count, true, true));
        ++Count;
      } else {
        // An item that cannot be loaded has no row in the check schedule, so it must not keep the
        // old number, which could match another item's row there.
        FRow->SetAsInt64(0);
      }
    }
    T.Next();
  }
  // The examined schedule was only read, and the transaction ends without changing it.
  DB->Rollback();
  return Count;
}

// Of several copies of one item at most one replaces the library's version; a copy equal to
// the library leaves it alone, and other changed copies become new library items.
void TForm_ScheduleCheck::PropagateAction(bool UserChoice) {
  TkvDataSet& T = *FDataSet;
  // The record to spread from has to be current on entry, and it is current again on return.
  const int32_t Rec = T.RecNo();
  const int32_t F = RecordFlag();
  const String UID = T.FieldByName(u"presentation_uid")->AsString();
  const int32_t Type = T.FieldByName(u"presentation_type")->AsInteger();
  bool Mark = false;
  for (int32_t O = 1; O <= T.RecordCount(); ++O) {
    if (O == Rec) continue;
    T.SetRecNo(O);
    if (T.FieldByName(u"presentation_uid")->AsString() != UID ||
        T.FieldByName(u"presentation_type")->AsInteger() != Type)
      continue;
    const int32_t OF = RecordFlag();
    // A copy equal to the library means that the library's version stays in use, so a copy set to
    // replace it is turned into a new item.
    if (F == scfSame) {
      if (OF == scfReplace) SetRecordFlag(scfAddNew);
    } else if (F == scfReplace) {
      if (OF == scfSame) {
        // During the build the current record gives way. With the library at revision 7 and copies
        // at 7 and 9, the first is the same, so the second becomes scfAddNew. With the library at
        // 5 both differ: the first keeps scfReplace and the second gives way.
        Mark = !UserChoice;
      } else if (OF == scfReplace) {
        if (UserChoice)
          SetRecordFlag(scfAddNew);
        else
          Mark = true;
      }
    }
  }
  T.SetRecNo(Rec);
  // Marking waits until the walk is over, when the starting record is current again.
  if (Mark) SetRecordFlag(scfAddNew);
}

// --- Check boxes and actions ---------------------------------------------------------------------

void TForm_ScheduleCheck::SelectorDataChange(TObject*) {
  if (FLoaded) return;
  // The empty schedule's own first refresh may arrive before the copies are listed: the rows
  // are ticked with the first data that has rows.
  if (Selector->GetCount() == 0) return;
  FLoaded = true;
  Selector->SelectAllCheckBoxes();
}

void TForm_ScheduleCheck::SelectorGetActionStr(TObject*, int64_t RowID, String& ActionStr) {
  ActionStr.clear();
  if (!LocateRow(RowID)) return;
  // An unticked row shows "Do Nothing" whatever its flag is. The flag is kept, so ticking the row
  // brings its former action back.
  if (!IsChecked(RowID)) {
    ActionStr = SDoNothing;
    return;
  }
  switch (RecordFlag()) {
    case scfReplace: ActionStr = SReplaceInResource; break;
    case scfAdd:
    case scfAddNew: ActionStr = SAddToResource; break;
    case scfUpdateSchedule: ActionStr = SUpdateSchedule; break;
    default: break;
  }
}

void TForm_ScheduleCheck::SelectorActionToggle(TObject*, int64_t RowID, const TRectF& R) {
  if (!LocateRow(RowID)) return;
  // The menu handlers run later and get no row of their own, so the row is remembered for them.
  FDropDownRowID = RowID;
  // An item the library lacks can neither replace anything there nor be updated from it, which
  // leaves adding it or doing nothing.
  const bool NotMissing = RecordFlag() != scfAdd;
  if (MItem_ReplaceinResource) MItem_ReplaceinResource->SetEnabled(NotMissing);
  if (MItem_UpdateSchedule) MItem_UpdateSchedule->SetEnabled(NotMissing);
  if (PopupMenu_Action) {
    // R is in client coordinates and Popup takes screen coordinates; the menu opens at the lower
    // left corner of R.
    const TPointF At = ClientToScreen(TPointF(R.Left, R.Bottom));
    PopupMenu_Action->Popup(At.X, At.Y);
  }
}

void TForm_ScheduleCheck::MItem_DoNothingClick(TObject*) { Selector->SelectCheckBox(FDropDownRowID, false); }

void TForm_ScheduleCheck::MItem_AddtoResourcesClick(TObject*) {
  if (!LocateRow(FDropDownRowID)) return;
  // scfAdd already means adding and is kept, since it also records that the library has no
  // version. The other flags become scfAddNew, which adds a second item beside the existing one.
  if (RecordFlag() != scfAdd) {
    SetRecordFlag(scfAddNew);
    PropagateAction(true);
  }
  Selector->SelectCheckBox(FDropDownRowID, true);
  Selector->Repaint();
}

void TForm_ScheduleCheck::MItem_ReplaceinResourceClick(TObject*) {
  if (!LocateRow(FDropDownRowID)) return;
  // The flag is set before the row is ticked, because CheckChanged works out the two select-all
  // boxes from the flags.
  SetRecordFlag(scfReplace);
  Selector->SelectCheckBox(FDropDownRowID, true);
  PropagateAction(true);
  Selector->Repaint();
}

void TForm_ScheduleCheck::MItem_UpdateScheduleClick(TObject*) {
  if (!LocateRow(FDropDownRowID)) return;
  SetRecordFlag(scfUpdateSchedule);
  Selector->SelectCheckBox(FDropDownRowID, true);
  PropagateAction(true);
  Selector->Repaint();
}

void TForm_ScheduleCheck::HeaderColumn_CBClick(TObject*) {
  // Only status 1 clears the ticks; any other status ends with all rows ticked.
  if (Selector->GetCheckBoxStatus() == 1)
    Selector->DeSelectAllCheckBoxes();
  else
    Selector->SelectAllCheckBoxes();
  Selector->Repaint();
}

void TForm_ScheduleCheck::SetAllActions(int32_t Action) {
  if (!FDataSet) return;
  TkvDataSet& T = *FDataSet;
  for (int32_t R = 1; R <= T.RecordCount(); ++R) {
    T.SetRecNo(R);
    const int32_t F = RecordFlag();
    // Items the library lacks are left out, as scfAdd is the only action open to them.
    if (F != scfReplace && F != scfAddNew && F != scfUpdateSchedule) continue;
    // Only a change between the two directions is applied. With scfAddNew as Action, a record set
    // to scfUpdateSchedule becomes scfAddNew, while one set to scfReplace keeps its finer choice.
    if ((Action == scfUpdateSchedule && F != scfUpdateSchedule) ||
        (Action != scfUpdateSchedule && F == scfUpdateSchedule)) {
      SetRecordFlag(Action);
      PropagateAction(true);
    }
  }
}

void TForm_ScheduleCheck::CheckBox_SelectAllResourcesChange(TObject*) {
  if (CheckBox_SelectAllResources->IsChecked()) {
    SetAllActions(scfAddNew);
    Selector->SelectAllCheckBoxes();
  } else {
    // Clearing the box removes the ticks and leaves the flags alone, so the chosen actions return
    // when rows are ticked again.
    Selector->DeSelectAllCheckBoxes();
  }
  Selector->Repaint();
}

void TForm_ScheduleCheck::CheckBox_SelectAllScheduleChange(TObject*) {
  if (CheckBox_SelectAllSchedule->IsChecked()) {
    SetAllActions(scfUpdateSchedule);
    Selector->SelectAllCheckBoxes();
    // A missing item cannot update the schedule.
    TkvInt64List* L = Selector->ScheduleCheckList();
    // Entries are deleted from the end, so the positions still to be visited do not move.
    for (int32_t I = L->Count() - 1; I >= 0; --I) {
      const int64_t RowID = static_cast<int64_t>(L->Items()[I]);
      if (LocateRow(RowID) && RecordFlag() == scfAdd) L->Delete(I);
    }
    // Rows were taken out of the list directly and not through Selector, so the import button and
    // the boxes are brought up to date here.
    CheckChanged();
  } else {
    Selector->DeSelectAllCheckBoxes();
  }
  Selector->Repaint();
}

void TForm_ScheduleCheck::SelectorCheckChange(TObject*) { CheckChanged(); }

// Finds out whether the rows share one direction. Common holds the action they agree on so far,
// and 0 means that none has been found or that they disagree. Ticked rows with scfReplace and
// scfAddNew agree and give "all to the library"; one ticked scfUpdateSchedule row among them
// resets Common to 0 and ends the walk.
void TForm_ScheduleCheck::CheckChanged() {
  int32_t Common = 0;
  bool AnyChecked = false;
  if (FDataSet && Selector->DataSourceSchedule()) {
    for (int32_t I = 1, N = Selector->GetCount(); I <= N; ++I) {
      const int64_t RowID = Selector->DataSourceSchedule()->GetRowID(I);
      if (!LocateRow(RowID)) continue;
      const int32_t F = RecordFlag();
      if (IsChecked(RowID)) {
        AnyChecked = true;
        if (Common == 0) Common = F;
        if (!Compatible(F, Common)) {
          Common = 0;
          break;
        }
      } else {
        if (Common == 0) Common = scfUpdateSchedule;
        // An unticked row fits only while the common action is scfUpdateSchedule and its own flag
        // is a different one. This allows for the missing items that
        // CheckBox_SelectAllScheduleChange leaves unticked.
        if (!(Compatible(Common, scfUpdateSchedule) && Compatible(F, scfAdd))) {
          Common = 0;
          break;
        }
      }
    }
  }
  // Any checked row, also past where the walk stopped.
  if (!AnyChecked && Selector->ScheduleCheckList()) AnyChecked = Selector->ScheduleCheckList()->Count() > 0;
  if (Button_Import) Button_Import->SetEnabled(AnyChecked);
  const bool Import = Button_Import ? Button_Import->Enabled() : AnyChecked;
  if (Import && Common != 0) {
    // The boxes only report the state here. Their change handlers would tick or untick all rows,
    // which is why SetCheckedNoChange is used. With a common action exactly one box is ticked when
    // both exist.
    if (CheckBox_SelectAllSchedule) CheckBox_SelectAllSchedule->SetCheckedNoChange(Common == scfUpdateSchedule);
    if (CheckBox_SelectAllResources)
      CheckBox_SelectAllResources->SetCheckedNoChange(
          !(CheckBox_SelectAllSchedule && CheckBox_SelectAllSchedule->IsChecked()));
  } else {
    if (CheckBox_SelectAllSchedule) CheckBox_SelectAllSchedule->SetCheckedNoChange(false);
    if (CheckBox_SelectAllResources) CheckBox_SelectAllResources->SetCheckedNoChange(false);
  }
}

void TForm_ScheduleCheck::SelectorSelChange(TObject*) {
  bool Enable = false;
  if (Selector->DataSourceSchedule() && Selector->SelectedIndex() > 0 &&
      LocateRow(Selector->DataSourceSchedule()->GetRowID(Selector->SelectedIndex()))) {
    const int32_t F = RecordFlag();
    // These flags mean that the library has a version to compare with; for scfAdd there is none.
    Enable = F == scfReplace || F == scfAddNew || F == scfUpdateSchedule;
  }
  if (Button_Compare) Button_Compare->SetEnabled(Enable);
}

// Decides again for each song whether it is listed, and changes the check schedule and the rowids
// to match. Other types are skipped, because LoadScheduleItem treats only songs differently when
// the box is ticked.
void TForm_ScheduleCheck::CheckBox_OnlyLyricsChange(TObject*) {
  if (!FDataSet || !FScheduleSelector) return;
  TkvBusyCursor Busy;
  const String Data = DataPath();
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenPresentationLayout(FScheduleSelector->DBFile(), Data);
  std::unique_ptr<TkvSQLDB> SongDB = OpenLibrary({kSongsDB, kSongWordsDB});
  TkvSQLDB& CheckDB = *Selector->DataSourceSchedule()->DB();
  const bool LyricsOnly = CheckBox_OnlyLyrics->IsChecked();
  TkvDataSet& T = *FDataSet;
  TkvField* FRow = T.FieldByName(u"rowid");
  bool Loaded = false;
  for (int32_t R = 1; R <= T.RecordCount(); ++R) {
    T.SetRecNo(R);
    if (T.FieldByName(u"presentation_type")->AsInteger() != ptSong || RecordFlag() == scfDuplicate) continue;
    // The song is read afresh from the examined schedule through src_rowid, because the check
    // schedule's copy was written under the previous setting and a hidden song has no copy at all.
    std::unique_ptr<TkvPresentation> Song = LoadScheduleItem(*DB, T.FieldByName(u"src_rowid")->AsInt64(), ptSong);
    if (!Song) continue;
    Loaded = true;
    TkvPresentationsLoader::CleanRowIDs(Song.get());
    // The song gets the row of its present copy in the check schedule, or 0 when it was hidden,
    // before it is written below.
    Song->Setdbid(FRow->AsInt64());
    std::unique_ptr<TkvPresentation> Lib = LyricsOnly && SongDB ? LoadLibrarySong(*SongDB, Song.get()) : nullptr;
    if (Lib &&
        TkvPresentationsLoader::PresentationToRTF(Song.get()) == TkvPresentationsLoader::PresentationToRTF(Lib.get())) {
      if (FRow->AsInt64() != 0) {
        // The copy and its slides are removed together. The rowid is cleared only afterwards,
        // since both statements need it.
        CheckDB.ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE rowid=%d", {FRow->AsInt64()}));
        CheckDB.ExecSQL(SQLFormat(u"DELETE FROM slide WHERE presentation_id=%d", {FRow->AsInt64()}));
      }
      FRow->SetAsInt64(0);
      T.FieldByName(u"hidden")->SetAsBoolean(true);
    } else {
      // The row returned by the write is stored again, as a song that was hidden had none before.
      FRow->SetAsInt64(TkvPresentationsLoader::PresentationToDB(GetFileMgr(), CheckDB, Song.get(), 0,
                                                                Song->OrderIndex(), false, true));
      T.FieldByName(u"hidden")->SetAsBoolean(false);
    }
  }
  // The list is read again only if at least one song was loaded.
  if (Loaded) Selector->RefreshDataInline(nullptr);
}

// --- Compare --------------------------------------------------------------------------------------

void TForm_ScheduleCheck::Button_CompareClick(TObject*) {
  if (!FDataSet || !Selector->DataSourceSchedule() || Selector->SelectedIndex() <= 0) return;
  const int64_t RowID = Selector->DataSourceSchedule()->GetRowID(Selector->SelectedIndex());
  if (!LocateRow(RowID)) return;
  const String Data = DataPath();
  std::unique_ptr<TkvSQLDB> CheckDB = TlmDatabase::OpenPresentationLayout(Selector->DBFile(), Data);
  const auto Type = static_cast<TkvPresentationType>(FDataSet->FieldByName(u"presentation_type")->AsInteger());
  // The copy comes from the check schedule, where RowID is valid, and not from the examined
  // schedule.
  std::unique_ptr<TkvPresentation> Schedule = LoadScheduleItem(*CheckDB, RowID, Type);
  if (!Schedule) return;
  const TkvPresentationType CopyType = Schedule->PresentationType();

  TkvPresentation* CompareTheme = nullptr;
  // ThemeHold keeps the reference until the method ends, since CompareTheme is only a raw pointer
  // taken from it.
  TkvPresentationRef ThemeHold;
  if (CopyType == ptSong) {
    CompareTheme = DefaultSongTheme();
  } else if (CopyType == ptScripture) {
    ThemeHold = FScheduleSelector->GetDefaultTheme(ptScripture);
    CompareTheme = ObjectOf(ThemeHold);
  } else if (!IsThemePresentationType(CopyType) && !IsMediaType(CopyType) && CopyType != ptWeb &&
             CopyType != ptPowerPoint) {
    ThemeHold = FScheduleSelector->GetDefaultTheme(ptPresentation);
    CompareTheme = ObjectOf(ThemeHold);
  }

  std::unique_ptr<TkvSQLDB> LibDB;
  std::unique_ptr<TkvPresentation> Library;
  if (IsMediaType(CopyType)) {
    LibDB = TlmDatabase::OpenFileTypeDB(Data, CopyType);
    const int64_t LibRow =
        LibDB->ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM %s.media WHERE media_uid=%s LIMIT 1",
                                          {LibDB->SQLDBPrefix(u"media"), QuotedStr(Schedule->UID())}));
    if (LibRow > 0)
      Library.reset(TkvPresentationsLoader::MediaToPresentation(GetFileMgr(), nullptr, *LibDB, LibRow, nullptr, nullptr,
                                                                false, 0, FLiveGlobalTheme, CompareTheme));
  } else if (CopyType == ptSong) {
    LibDB = TkvPresentationsLoader::OpenSongDB(Data, true, false);
    Library = LoadLibrarySong(*LibDB, Schedule.get());
  } else if (CopyType == ptPresentation || CopyType == ptPowerPoint) {
    LibDB = TlmDatabase::OpenFileTypeDB(Data, CopyType);
    const int64_t PresID =
        LibDB->ExecSQLResultInt(SQLFormat(u"SELECT presentation_id FROM %s.file_item WHERE file_item_uid=%s LIMIT 1",
                                          {LibDB->SQLDBPrefix(u"presentations"), QuotedStr(Schedule->UID())}));
    if (PresID > 0)
      Library.reset(TkvPresentationsLoader::DBToPresentation(
          GetFileMgr(), nullptr, LibDB.get(), String(), FLiveGlobalTheme, CompareTheme, GetFileMgr()->MediaDataPath(),
          String(), PresID, false, false));
  } else {
    // Types without a library of their own here have nothing to be compared with, so no dialog
    // opens.
    return;
  }
  // The item may be absent from the library, and the comparison then ends without a message.
  if (!Library) return;
  Schedule->SetOutputSize(Selector->OutputSize());
  Library->SetOutputSize(Selector->OutputSize());
  RegisterLMformPresentationCompareClasses();
  // Schedule and Library are declared before Compare and so outlive it; the dialog only keeps
  // pointers to them.
  std::unique_ptr<TForm_PresentationCompare> Compare(TCommonCustomForm::Create<TForm_PresentationCompare>(this));
  Compare->Init(Schedule.get(), Library.get());
  const TModalResult Result = Compare->ShowModal();
  Compare.reset();
  ApplyCompareResult(RowID, Result);
}

void TForm_ScheduleCheck::ApplyCompareResult(int64_t RowID, TModalResult Result) {
  if (!LocateRow(RowID)) return;
  // The dialog answers mrRetry for the library's version, which means updating the schedule, and
  // mrYes for the schedule's version, which means writing to the library. mrNo only unticks the
  // row, and any other result changes nothing.
  if (Result == mrRetry) {
    SetRecordFlag(scfUpdateSchedule);
    Selector->SelectCheckBox(RowID, true);
  } else if (Result == mrYes) {
    const int32_t F = RecordFlag();
    // An action that already writes to the library is kept, so scfReplace stays. A row that was
    // set to scfUpdateSchedule becomes scfAddNew.
    if (F != scfReplace && F != scfAdd && F != scfAddNew) SetRecordFlag(scfAddNew);
    Selector->SelectCheckBox(RowID, true);
  } else if (Result == mrNo) {
    Selector->SelectCheckBox(RowID, false);
  } else {
    return;
  }
  // Changing the tick can lead to CheckChanged, which moves the current record, so the row is
  // located again before PropagateAction starts from it.
  LocateRow(RowID);
  PropagateAction(true);
  Selector->Repaint();
}

// --- Import ---------------------------------------------------------------------------------------

void TForm_ScheduleCheck::Button_ImportClick(TObject*) {
  if (!FDataSet || !FScheduleSelector) return;
  TkvDataSet& T = *FDataSet;
  TkvField* FRow = T.FieldByName(u"rowid");
  TkvField* FSrc = T.FieldByName(u"src_rowid");
  TkvField* FType = T.FieldByName(u"presentation_type");
  TkvField* FUID = T.FieldByName(u"presentation_uid");
  TkvField* FRev = T.FieldByName(u"layout_revision");
  TkvField* FRes = T.FieldByName(u"resource_rowid");
  Ref<IkvPleaseWaitDlg> Wait = TkvPleaseWaitDlg::CreatePleaseWaitDlg(u"Import schedule items");
  Wait->SetProgressStatus(u"Importing items into schedule. Please wait...");
  Wait->SetProgressMax(T.RecordCount());
  Wait->SetProgress(0);
  const bool LyricsOnly = CheckBox_OnlyLyrics && CheckBox_OnlyLyrics->IsChecked();

  // The schedule's copies brought up to the library.
  for (int32_t R = 1; R <= T.RecordCount(); ++R) {
    T.SetRecNo(R);
    Wait->SetProgress(R);
    if (!IsChecked(FRow->AsInt64()) || RecordFlag() != scfUpdateSchedule) continue;
    TkvInt64List Sources;
    // Sources takes original rows, because the update goes to the examined schedule and not to the
    // check schedule.
    Sources.Add(FSrc->AsInt64());
    const String UID = FUID->AsString();
    const int64_t Rev = FRev->AsInt64();
    // Duplicates cannot be ticked themselves, so they are gathered here by the rule that marked
    // them: same uid and same layout revision. They always lie after the first copy, so the walk
    // starts at R + 1.
    for (int32_t O = R + 1; O <= T.RecordCount(); ++O) {
      T.SetRecNo(O);
      if (FUID->AsString() == UID && FRev->AsInt64() == Rev) Sources.Add(FSrc->AsInt64());
    }
    // The inner walk moved the current record, and FType and FRes below have to read the ticked
    // one again.
    T.SetRecNo(R);
    const int32_t Type = FType->AsInteger();
    if (Type == ptSong)
      FScheduleSelector->UpdateSongsFromRowID(FRes->AsInt64(), &Sources, LyricsOnly);
    else if (IsMediaType(Type))
      FScheduleSelector->UpdateMediaFromRowID(FRes->AsInt64(), &Sources);
    else
      FScheduleSelector->UpdatePresentationsFromRowID(FRes->AsInt64(), &Sources);
  }

  const String Data = DataPath();
  std::unique_ptr<TkvSQLDB> CheckDB = TlmDatabase::OpenPresentationLayout(Selector->DBFile(), Data);
  std::unique_ptr<TkvMediaImportList> ImportList = std::make_unique<TkvMediaImportList>();
  std::unique_ptr<TkvSQLDB> LibDB =
      OpenLibrary({kMediaDB, kMediaKeysDB, kLayoutsDB, kPresentationsDB, kThemesDB, kSongsDB, kSongWordsDB});
  if (!LibDB) return;
  LibDB->AddRevisionTableToUpdate(Format(u"%s.media", {LibDB->SQLDBPrefix(u"media")}), 0);

  // The candidates and their media.
  struct TCandidate {
    // The row and the flag are noted now, because the import loop below runs after this walk has
    // moved on.
    int64_t RowID;
    TkvImportFlag Flag;
  };
  std::vector<TCandidate> Candidates;
  Wait->SetProgressStatus(u"Scanning for media items. Please wait...");
  Wait->SetProgress(0);
  for (int32_t R = 1; R <= T.RecordCount(); ++R) {
    T.SetRecNo(R);
    Wait->SetProgress(R);
    const int32_t F = RecordFlag();
    if (!IsChecked(FRow->AsInt64()) || (F != scfReplace && F != scfAdd && F != scfAddNew)) continue;
    const TkvImportFlag Flag =
        F == scfReplace ? TkvImportFlag::Replace : (F == scfAdd ? TkvImportFlag::Add : TkvImportFlag::AddNew);
    std::unique_ptr<TkvPresentation> Copy =
        LoadScheduleItem(*CheckDB, FRow->AsInt64(), static_cast<TkvPresentationType>(FType->AsInteger()));
    if (!Copy) continue;
    TkvPresentationsLoader::BuildMediaImportList(GetFileMgr(), *LibDB, Copy.get(), ImportList,
                                                 Flag == TkvImportFlag::AddNew);
    // Media items do not become candidates, so the last step does not import them a second time.
    if (IsMediaType(FType->AsInteger()))
      SetRecordFlag(scfNotCompared);  // the media import carries it completely
    else
      Candidates.push_back({FRow->AsInt64(), Flag});
  }

  if (ImportList && ImportList->Count() > 0) {
    Wait->SetProgressStatus(u"Importing media. Please wait...");
    Wait->SetProgressMax(ImportList->Count());
    // The media go in as one unit: a failure on any of them takes back the earlier ones, and the
    // exception goes on to the caller before a song or presentation is imported.
    LibDB->BeginTransactionImmediate(500);
    try {
      for (int32_t I = 0; I < ImportList->Count(); ++I) {
        Wait->SetProgress(I + 1);
        TkvPresentationsLoader::ImportMediaFromImportListItem(GetFileMgr(), *LibDB, *ImportList->GetItem(I), false);
      }
      LibDB->Commit();
    } catch (...) {
      LibDB->Rollback();
      throw;
    }
  }

  Wait->SetProgressStatus(u"Importing songs and presentations. Please wait...");
  Wait->SetProgressMax(static_cast<int64_t>(Candidates.size()));
  Wait->SetProgress(0);
  int64_t Done = 0;
  for (const TCandidate& C : Candidates) {
    Wait->SetProgress(++Done);
    // Makes the candidate's record current again, so that FType below reads its type.
    if (!LocateRow(C.RowID)) continue;
    std::unique_ptr<TkvPresentation> Copy =
        LoadScheduleItem(*CheckDB, C.RowID, static_cast<TkvPresentationType>(FType->AsInteger()));
    if (!Copy) continue;
    TkvImportFlag Flag = C.Flag;
    // The media have been imported by now, and their list is passed along with the presentation.
    const int64_t Row =
        TkvPresentationsLoader::ImportPresentation(GetFileMgr(), Copy.get(), Flag, false, ImportList.get(), 0, 0);
    // A result of 0 for a PowerPoint item brings up a warning, and the loop then goes on with the
    // next candidate.
    if (Row == 0 && Copy->PresentationType() == ptPowerPoint)
      TkvMessageDlg::kvMessageDlg(
          Format(u"Error importing PowerPoint file <%s>. Please verify the file is not being used.", {Copy->Title()}),
          mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
  }
}

void RegisterLMformScheduleCheckClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the registrations so that a repeated call returns at once. LoadIfNeeded calls this
  // before it creates the form.
  Done = true;
  RegisterKVformBaseTitleButtonsClasses();
  RegisterKVButtonClasses();
  RegisterKVCheckBoxClasses();
  RegisterKVHeaderClasses();
  RegisterFmxMenusClasses();
  RegisterClass<TkvScheduleSelector>(u"TkvScheduleSelector");
  RegisterClass<TForm_ScheduleCheck>(u"TForm_ScheduleCheck");
  LmrRegisterStreams_library();
}
