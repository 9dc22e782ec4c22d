// The schedule list's state and its schedule documents: new, open, save, save as, export and
// close of the package, the theme copies items are rendered with and the cached selected item.
#include "LMctrl.ScheduleSelector.FMX.h"

#include <mutex>

#include "KV.FileUtils.h"
#include "KV.BusyCursor.h"
#include "KV.Globals.h"
#include "KV.MessageDlg.h"
#include "KV.PleaseWaitDlg.h"
#include "KV.PropertySet.h"
#include "KV.SQLDB.h"
#include "LM.FileMgr.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "LM.ScheduleFileLegacy.h"
#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.SysUtils.h"

namespace {

// Sets a flag and restores its old value on every way out.
class TFlagScope {
 public:
  // The old value is kept rather than assumed false, so scopes can nest. If a save runs inside an
  // open, the inner scope restores true and FBusy falls back only when the outer scope ends.
  explicit TFlagScope(bool& Flag) : FFlag(Flag), FOld(Flag) { Flag = true; }
  ~TFlagScope() { FFlag = FOld; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

// The dialog's progress handler as the package's progress event, until the scope ends.
class TPackageProgress {
 public:
  // The handler is copied into the lambda, which drops the package argument and passes nullptr as
  // the sender. Its return value goes back to the package unchanged. A dialog without a handler
  // leaves the package's event untouched.
  TPackageProgress(TkvPresentationFile& Package, const Ref<IkvPleaseWaitDlg>& Dlg) : FPackage(Package) {
    TkvPleaseWaitProgressEvent Handler = Dlg->GetOnProgressEvent();
    if (Handler)
      Package.SetOnProgress([Handler](TkvPresentationFile*, const String& Status, int64_t Total, int64_t Written) {
        return Handler(nullptr, Status, Total, Written);
      });
  }
  // The package can outlive the dialog, as FPresentationFile does, so the event has to be taken
  // off before the dialog reference goes. Declare the scope after the dialog to keep that order.
  ~TPackageProgress() { FPackage.SetOnProgress(nullptr); }
  TPackageProgress(const TPackageProgress&) = delete;
  TPackageProgress& operator=(const TPackageProgress&) = delete;

 private:
  TkvPresentationFile& FPackage;
};

bool DefaultPackFiles() {
  return GetOptions()
      ->ComputerSettings()
      ->GetPropertyValue(u"Computer_Settings", u"Default_Pack_Files", false)
      .AsBoolean();
}

void Warning(const String& Msg) { TkvMessageDlg::kvMessageDlg(Msg, mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk); }

// A deep copy of Theme held by a new reference; an empty reference for nil.
TkvPresentationRef CopyTheme(TkvPresentation* Theme) {
  if (!Theme) return nullptr;
  // The unique_ptr owns the copy while Assign runs, so an exception there frees it. The wrapper
  // takes over with release().
  auto Copy = std::make_unique<TkvPresentation>(nullptr, Theme->PresentationType());
  Copy->Assign(Theme, true, false);
  return TkvInterfaceObjectWrapper<TkvPresentation>::Wrap(Copy.release());
}

// Gives a bare pointer that holds no reference of its own. The caller has to keep Ref alive for as
// long as the pointer is used.
TkvPresentation* ObjectOf(const TkvPresentationRef& Ref) {
  return TkvInterfaceObjectWrapper<TkvPresentation>::GetObjectSafe(Ref);
}

}  // namespace

// --- Life time -------------------------------------------------------------------------------

TkvScheduleSelector::TkvScheduleSelector(TComponent* AOwner) : TkvBaseSelector(AOwner) {
  FUserZoom = 0;
  // The size and the ratio belong together: 640 by 480 gives about 1.333. EnsureShowController
  // later uses this size for output, target and renderer alike.
  FOutputSize = TRect(0, 0, 640, 480);
  FScreenAspectRatio = 640.0 / 480.0;
  FPackFiles = DefaultPackFiles();
  SetAllowsDelete(true);
  SetBackSpaceDelete(true);
  SetMultiSelect(true);
  SetPopupMenuOptions(TkvSelectorPopupMenuOptions{spmiView});
  FPresentationFile = std::make_unique<TkvPresentationFile>();
  FPresentationFile->SetCleanUpOnClose(true);
  FPresenationInfo = std::make_unique<TkvPresentationsQuickInfoList>();
  // This lock has to be re-entrant for one thread: LockPresentation enters it,
  // LoadCurrentPresentation enters it again, and GetDefaultTheme a third time.
  FPresLock = Ref<TkvCriticalSection>(new TkvCriticalSection);
  FConnectionsLock = Ref<TkvCriticalSection>(new TkvCriticalSection);
}

// Tears down in order of dependence: first the data source with its threads, then the package and
// the renderer, and last the themes and the cached item that those could still have been using.
TkvScheduleSelector::~TkvScheduleSelector() {
  // The data source stops its threads and tells the connections while the list still stands.
  SetDataSource(nullptr);
  FDataSourceSchedule = nullptr;
  FPresentationFile.reset();
  FShowController.reset();
  FPresenationInfo.reset();
  {
    std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
    FIGlobalTheme = nullptr;
    FISongTheme = nullptr;
    FIScriptureTheme = nullptr;
    FIPresentationTheme = nullptr;
    FPresentation.reset();
  }
  FScheduleCheckList.reset();
  // This guard lasts to the end of the destructor body. The lock is a member and goes after the
  // body, so it still exists when the guard gives it back.
  std::lock_guard<TkvCriticalSection> Guard(*FConnectionsLock);
  FConnectionHandles.clear();
}

// --- Properties ------------------------------------------------------------------------------

bool TkvScheduleSelector::Active() const { return FDataSourceSchedule && FDataSourceSchedule->Active(); }

// The event fires on a real change only, so setting the same value again is silent. SetFileName
// below follows the same rule.
void TkvScheduleSelector::SetModified(bool Value) {
  if (FModified == Value) return;
  FModified = Value;
  DoModifiedChange();
}

void TkvScheduleSelector::SetFileName(const String& Value) {
  if (FFileName == Value) return;
  FFileName = Value;
  DoFileNameChange();
}

void TkvScheduleSelector::SetImageCollectionName(const String& Value) {
  if (FImageCollectionName == Value) return;
  FImageCollectionName = Value;
  if (FDataSourceSchedule) Repaint();
}

// The lock covers reading the reference, not the use of the result. The pointer is borrowed from
// the selector's copy, which SetGlobals replaces.
TkvPresentation* TkvScheduleSelector::GlobalTheme() const {
  std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
  return ObjectOf(FIGlobalTheme);
}

void TkvScheduleSelector::DoActiveChange() {
  if (FOnActiveChange) FOnActiveChange(this);
}

void TkvScheduleSelector::DoModifiedChange() {
  if (FOnModifiedChange) FOnModifiedChange(this);
}

void TkvScheduleSelector::DoFileNameChange() {
  if (FOnFileNameChange) FOnFileNameChange(this);
}

void TkvScheduleSelector::DoZoomChange() {
  if (FOnZoomChange) FOnZoomChange(this);
}

// Asks the handler whether the schedule may close. CanClose starts as true, so without a handler
// the close goes ahead; a handler refuses by setting it to false.
bool TkvScheduleSelector::DoCloseSchedule() {
  bool CanClose = true;
  if (FOnCloseSchedule) FOnCloseSchedule(this, CanClose);
  return CanClose;
}

// --- Documents -------------------------------------------------------------------------------

bool TkvScheduleSelector::CreateNewSchedule() {
  InitSelector();
  // A refused close ends here, before the name, the pack setting or the package has been touched.
  if (!CloseSchedule()) return false;
  EnsureShowController();
  SetFileName(String());
  FPackFiles = DefaultPackFiles();
  {
    // CreateDB hands back an open connection. The block closes it once the path has been read, so
    // the data source then opens the file by name on its own connection.
    std::unique_ptr<TkvSQLDB> DB = FPresentationFile->CreateDB(*GetFileMgr());
    FDBLocation = FPresentationFile->Location();
    FDBFile = DB->DBFileName();
  }
  FDataSourceSchedule->OpenDB(FDBFile);
  RefreshData();
  DoActiveChange();
  return true;
}

// Picks the reader by the content check, package format first and legacy format second. A
// different file that is locked or of neither format is turned down before anything closes, so the
// current schedule stays open.
bool TkvScheduleSelector::OpenSchedule(const String& AFileName) {
  if (!FDataSourceSchedule) InitSelector();
  TFlagScope Busy(FBusy);
  // Reopening the file that is already open closes it first, ahead of the lock check below. The
  // close handler can still refuse, which ends the open.
  if (!AFileName.empty() && SameText(AFileName, FFileName) && !CloseSchedule()) return false;
  if (FileExists(AFileName) && TkvPresentationFile::IsFileLocked(AFileName)) {
    Warning(u"Cannot open schedule file. The file is currently locked by another user.");
    return false;
  }
  if (TkvPresentationFile::IsValidFile(AFileName, u".lmsx")) return OpenPackageSchedule(AFileName);
  if (TlmLegacyScheduleFile::IsValidFile(AFileName)) return OpenLegacySchedule(AFileName);
  Warning(u"Cannot open schedule file. The file is an invalid Lumorascene file.");
  return false;
}

bool TkvScheduleSelector::OpenPackageSchedule(const String& FileName) {
  // If OpenSchedule has already closed the same file, this call finds nothing active and returns
  // true without asking the handler again.
  if (!CloseSchedule()) return false;
  const String Folder = IncludeTrailingPathDelimiter(GetFileMgr()->GetNewPresentationDir());
  const String DBFileName = Folder + u"main.db";
  // The location fields and the file name are set after this point, so a failed open doesn't leave
  // them naming a folder that OpenPackageFile has removed.
  if (!OpenPackageFile(*FPresentationFile, FileName, Folder, DBFileName, true)) return false;
  FDBLocation = Folder;
  FDBFile = DBFileName;
  SetFileName(FileName);
  FPackFiles = FPresentationFile->PackFiles();
  EnsureShowController();
  if (CanFocus()) SetFocus();
  FDataSourceSchedule->OpenDB(FDBFile);
  TkvPresentationsLoader::CleanupFileFileNames(*FDataSourceSchedule->DB(), FDBLocation + u"media/");
  // Has to come before the refresh below, so that thumbnails made with another global theme are
  // already marked when the rows are read.
  CheckDBGlobalTheme(FDataSourceSchedule->DB());
  // The selection stays locked while bookmarks and rows are replaced. The catch block gives the
  // lock back before it passes the exception on; without it the selection would stay locked after
  // a failed refresh.
  LockSelection();
  try {
    ClearBookMarks();
    RefreshDataInline(nullptr);
  } catch (...) {
    UnLockSelection();
    throw;
  }
  UnLockSelection();
  DoActiveChange();
  return true;
}

bool TkvScheduleSelector::OpenLegacySchedule(const String& FileName) {
  // The version is checked before CloseSchedule, so an unsupported file costs the user nothing
  // that is open.
  if (!TlmLegacyScheduleFile::IsValidVersion(FileName)) {
    Warning(u"Cannot open schedule file. The file version is not supported.");
    return false;
  }
  if (!CloseSchedule()) return false;
  {
    // A legacy file isn't opened in place: its items are imported into a newly created database,
    // and its media goes to that database's folder. The block closes this connection before the
    // data source opens the file.
    std::unique_ptr<TkvSQLDB> DB = FPresentationFile->CreateDB(*GetFileMgr());
    FDBLocation = FPresentationFile->Location();
    FDBFile = DB->DBFileName();
    ImportLegacyScheduleFile(*DB, FileName, FDBLocation, 0);
  }
  // Has to follow CloseSchedule, which clears both this flag and the file name. A successful
  // SaveScheduleAs clears the flag again.
  FForceSaveAs = true;
  SetFileName(FileName);
  EnsureShowController();
  if (CanFocus()) SetFocus();
  FDataSourceSchedule->OpenDB(FDBFile);
  RefreshDataInline(nullptr);
  DoActiveChange();
  return true;
}

// Copies the items of a legacy file into DB, starting at OrderIndex, and returns how many were
// written. A file that can't be opened gives 0 without a message from here.
int32_t TkvScheduleSelector::ImportLegacyScheduleFile(TkvSQLDB& DB, const String& FileName, const String& DestDir,
                                                      int32_t OrderIndex) {
  TkvBusyCursor Cursor;
  Ref<IkvPleaseWaitDlg> Dlg = TkvPleaseWaitDlg::CreatePleaseWaitDlg(u"Opening Schedule File");
  Dlg->SetAllowCancel(true);
  TlmLegacyScheduleFile File;
  if (!File.OpenFile(FileName, DestDir)) return 0;
  // The limit is 50 * 1024 * 1024 bytes; a file of exactly that size still keeps the dialog's
  // delay.
  if (File.FileSize() > 52428800) Dlg->SetNoDelay(true);
  if (TkvPleaseWaitProgressEvent Handler = Dlg->GetOnProgressEvent())
    File.SetOnProgress([Handler](TkvPresentationFile*, const String& Status, int64_t Total, int64_t Written) {
      return Handler(nullptr, Status, Total, Written);
    });
  TlmFileMgr* FM = GetFileMgr();
  // Counts written items, not read ones, and sets the order index. With OrderIndex 3 and three
  // items of which the second yields nothing, the other two get 3 and 4, with no gap.
  int32_t Written = 0;
  const uint32_t Count = File.ItemCount();
  for (uint32_t I = 0; I < Count; ++I) {
    std::unique_ptr<TkvPresentation> P(File.FileItemToPresentation(I, this));
    if (File.SaveFailed()) Warning(u"Unable to save the file to your computer!");
    if (!P) continue;
    // Each item is written whole or not at all; the items written before stay.
    TkvPresentationsLoader::PresentationToDB(FM, DB, P.get(), 0, OrderIndex + Written, true, true);
    ++Written;
  }
  // The handler came from the dialog, so it is taken off File before the dialog reference is
  // dropped. The reference goes before the warning below, so the wait dialog isn't held while the
  // user reads it.
  File.SetOnProgress(nullptr);
  Dlg = nullptr;
  if (File.DVDNotLoaded() || File.FeedNotLoaded())
    Warning(u"One or more schedule items could not be loaded in this version of Lumorascene.");
  return Written;
}

int32_t TkvScheduleSelector::AppendLegacyScheduleFile(TkvSQLDB& DB, const String& FileName, int32_t OrderIndex) {
  if (!TlmLegacyScheduleFile::IsValidVersion(FileName)) {
    Warning(u"Cannot open schedule file. The file version is not supported.");
    return 0;
  }
  return ImportLegacyScheduleFile(DB, FileName, FDBLocation, OrderIndex);
}

// Extracts a package into Folder, checks its database and converts it if needed. Opening a
// schedule and importing one into another share this; the import passes CloseOnFailure as false so
// that a bad file doesn't close the schedule it was dropped on.
bool TkvScheduleSelector::OpenPackageFile(TkvPresentationFile& Package, const String& FileName, const String& Folder,
                                          const String& DBFileName, bool CloseOnFailure) {
  TkvBusyCursor Cursor;
  Ref<IkvPleaseWaitDlg> Dlg = TkvPleaseWaitDlg::CreatePleaseWaitDlg(u"Opening Schedule File");
  Dlg->SetAllowCancel(true);
  bool Opened;
  {
    // The progress event lives for the extraction only. It is gone before the checks, the
    // conversion and the clean-up in Failed.
    TPackageProgress Progress(Package, Dlg);
    Opened = Package.Open(FileName, Folder);
  }
  // Read here because Failed closes the package. A cancel by the user then skips the warning below
  // but still removes the extracted folder.
  FCancelled = Package.Cancelled();
  // A failed attempt leaves nothing behind: the package closes (which unlocks its work
  // folder) and the folder extracted for it goes.
  auto Failed = [&Package, &Folder]() {
    Package.Close();
    if (DirectoryExists(Folder)) DeleteFilesAndFolder(IncludeTrailingPathDelimiter(Folder) + u"*", true);
    return false;
  };
  if (!Opened) {
    if (!FCancelled) Warning(u"Cannot open schedule file.");
    return Failed();
  }
  TkvPresentationInfo Info(nullptr, DBFileName);
  if (!Info.Valid) {
    if (CloseOnFailure) CloseSchedule();
    Warning(u"Cannot open schedule file. The file is an invalid Lumorascene file.");
    return Failed();
  }
  // Decides by the version found in the database: too new or blocked fails with a message,
  // convertible is upgraded first, and everything else is accepted as it is.
  switch (Info.ConvertType) {
    case ctConvertUpgradeReq: {
      if (CloseOnFailure) CloseSchedule();
      const int32_t Answer = TkvMessageDlg::kvMessageDlgEx(
          u"Upgrade Required",
          u"It appears the data you are trying to access was created with a newer version of Lumorascene and cannot "
          u"be opened with this version.\r\n\r\nPlease install the newest version of Lumorascene to access this data.",
          mtWarning, TkvMsgDlgButtonArray{}, TkvMsgDlgButtonArray{{u"Upgrade", 1}, {u"Cancel", 2}}, 0, 2);
      // 1 is the number given to the Upgrade button above. The request is posted, not run here,
      // and the open fails whichever button was chosen.
      if (Answer == 1 && FUpdateHandle) FUpdateHandle->PostMessage(int64_t(36902), 0, 0);
      return Failed();
    }
    case ctConvertBlock:
      if (CloseOnFailure) CloseSchedule();
      TkvMessageDlg::kvMessageDlgEx(u"Older Version",
                                    u"It appears the data you are trying to access was created with an older version "
                                    u"of Lumorascene and cannot be opened with this version.",
                                    mtWarning, TkvMsgDlgButtonArray{}, TkvMsgDlgButtonArray{{u"OK", mrOk}}, 0, mrOk);
      return Failed();
    case ctConvertUP:
      // Converts the extracted copy inside Folder, not the file the user picked. That file changes
      // when the schedule is saved.
      if (!TkvPresentationFile::ConvertDB(DBFileName, Info.Version, Dlg)) {
        if (CloseOnFailure) CloseSchedule();
        return Failed();
      }
      return true;
    default: return true;
  }
}

// FFileName goes in by reference. That holds because SetFileName returns early on an equal value
// and so doesn't write to the string being read.
bool TkvScheduleSelector::SaveSchedule() { return SaveScheduleAs(FFileName, FPackFiles); }

bool TkvScheduleSelector::SaveScheduleAs(const String& AFileName, bool APackFiles) {
  FPackFiles = APackFiles;
  SetFileName(AFileName);
  const bool Result = WriteScheduleFile(AFileName, APackFiles);
  // Both flags are cleared after a successful write only, so a cancelled or failed save leaves the
  // schedule marked as modified.
  if (Result) {
    FForceSaveAs = false;
    SetModified(false);
  }
  return Result;
}

// Writes a copy on the side: the selector's file name, its pack setting and its modified state
// stay as they were.
bool TkvScheduleSelector::ExportScheduleAs(const String& AFileName, bool APackFiles) {
  return WriteScheduleFile(AFileName, APackFiles);
}

bool TkvScheduleSelector::WriteScheduleFile(const String& FileName, bool PackFiles) {
  TFlagScope Busy(FBusy);
  TkvBusyCursor Cursor;
  // Reset before the early returns, so a caller doesn't read the cancel of an earlier operation as
  // the reason for this failure.
  FCancelled = false;
  if (!Active()) return false;
  // Saving waits for a running refresh, and gives up if the data source doesn't become idle.
  if (!FDataSourceSchedule->WaitRefreshIdle()) return false;
  TkvPresentationRef Global;
  {
    std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
    // Taking a second reference under the lock keeps the theme alive through the whole save, even
    // if SetGlobals swaps in a new one meanwhile. The lock itself isn't held while the file is
    // written.
    Global = FIGlobalTheme;
  }
  FPresentationFile->SetGlobalTheme(ObjectOf(Global));
  FPresentationFile->SetPackFiles(PackFiles);
  Ref<IkvPleaseWaitDlg> Dlg = TkvPleaseWaitDlg::CreatePleaseWaitDlg(u"Saving Schedule File");
  Dlg->SetAllowCancel(true);
  EnsureShowController();
  bool Result = false;
  {
    TPackageProgress Progress(*FPresentationFile, Dlg);
    // Nothing renders from the work folder's media while it is written.
    FShowController->Lock();
    try {
      Result = FPresentationFile->SaveAs(GetFileMgr(), FileName, FPresenationInfo.get());
    } catch (...) {
      // Mirrors the normal way out: rendering is unlocked and the package forgets the borrowed
      // theme pointer before Global releases its reference.
      FShowController->UnLock();
      FPresentationFile->SetGlobalTheme(nullptr);
      FCancelled = Dlg->GetCancelled();
      throw;
    }
    FShowController->UnLock();
  }
  FPresentationFile->SetGlobalTheme(nullptr);
  FCancelled = Dlg->GetCancelled();
  return Result;
}

// Returns true when no schedule is open afterwards, which includes the case that none was open.
// False means that the handler refused and nothing has changed.
bool TkvScheduleSelector::CloseSchedule() {
  if (!Active()) return true;
  if (!DoCloseSchedule()) return false;
  // The order matters: the refresh thread and the thumbnail builder read the database, so they
  // stop before CloseDB, and the database closes before the package, which was told to clean up on
  // close.
  FDataSourceSchedule->StopRefreshThread();
  if (TkvSlideThumbnailBuilderHandle* Handle = FDataSourceSchedule->ThumbnailBuilder()) Handle->Reset(true);
  FDataSourceSchedule->CloseDB();
  FPresentationFile->Close();
  SetFileName(String());
  ClearThumbnailCache(false);
  FPresenationInfo->Clear();
  {
    // The cached item and its hash go together under the lock, so a later load can't match an item
    // of the closed schedule.
    std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
    FPresentation.reset();
    FLastHash.clear();
  }
  RefreshDataInline(nullptr);
  SetModified(false);
  FForceSaveAs = false;
  DoActiveChange();
  return true;
}

// --- Themes and the cached item --------------------------------------------------------------

void TkvScheduleSelector::SetGlobals(TkvPresentation* GlobalTheme, TkvPresentation* PresentationTheme,
                                     TkvPresentation* SongTheme, TkvPresentation* ScriptureTheme) {
  EnsureShowController();
  if (!FPreferDBGlobal && FDataSourceSchedule) FDataSourceSchedule->ClearLastPresHash();
  // The deep copies are made before the lock is taken, so threads that want a theme wait for four
  // swaps and not for the copying.
  TkvPresentationRef NewGlobal = CopyTheme(GlobalTheme);
  TkvPresentationRef NewPresentation = CopyTheme(PresentationTheme);
  TkvPresentationRef NewSong = CopyTheme(SongTheme);
  TkvPresentationRef NewScripture = CopyTheme(ScriptureTheme);
  {
    std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
    // The previous copies leave with the locals, after the lock is given back.
    std::swap(FIGlobalTheme, NewGlobal);
    std::swap(FISongTheme, NewSong);
    std::swap(FIScriptureTheme, NewScripture);
    std::swap(FIPresentationTheme, NewPresentation);
  }
  // When the database's own global theme is preferred, these themes don't decide the look of the
  // thumbnails, so they are left alone.
  if (!FPreferDBGlobal && Active()) {
    TkvPresentationsLoader::SpoilThumbnails(*FDataSourceSchedule->DB());
    Repaint();
  }
  LoadCurrentPresentation(0);
}

TkvPresentationRef TkvScheduleSelector::GetDefaultTheme(TkvPresentationType PresentationType) {
  // The result is a counted reference, so it stays valid after the lock is released and after a
  // later SetGlobals. Themes and plain media types have no default; types not listed fall back to
  // the presentation theme.
  std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
  switch (PresentationType) {
    case ptSong: return FISongTheme;
    case ptScripture: return FIScriptureTheme;
    case ptTheme:
    case ptPresentationTheme:
    case ptSongTheme:
    case ptScriptureTheme:
    case ptFoldBack:
    case ptVideo:
    case ptImage:
    case ptFeed:
    case ptDVD:
    case ptAudio:
    case ptWeb:
    case ptPowerPoint: return nullptr;
    default: return FIPresentationTheme;
  }
}

void TkvScheduleSelector::CheckDBGlobalTheme(TkvSQLDB* DB) {
  if (FPreferDBGlobal || !DB) return;
  String UID, RevUID;
  TkvPresentationsLoader::DBToPresentationData(*DB, -1, 2, UID, RevUID);
  bool Spoil = false;
  {
    std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
    // Both ids have to match. A theme with the same UID but another RevUID has been edited since,
    // so its thumbnails count as stale. Without a global theme nothing is marked.
    if (TkvPresentation* Global = ObjectOf(FIGlobalTheme)) Spoil = Global->UID() != UID || Global->RevUID() != RevUID;
  }
  if (Spoil) TkvPresentationsLoader::SpoilThumbnails(*DB);
}

void TkvScheduleSelector::SetPreferDBGlobal(bool Value) {
  if (FPreferDBGlobal == Value) return;
  if (FDataSourceSchedule) {
    // Background work stops before the flag changes, so one refresh doesn't mix rows made under
    // the old setting with rows made under the new one.
    FDataSourceSchedule->StopRefreshThread();
    if (TkvSlideThumbnailBuilderHandle* Handle = FDataSourceSchedule->ThumbnailBuilder()) Handle->Reset(false);
    FDataSourceSchedule->ClearLastPresHash();
  }
  FPreferDBGlobal = Value;
  ClearThumbnailCache(false);
  if (FDataSourceSchedule) RefreshData();
}

void TkvScheduleSelector::LoadCurrentPresentation(int64_t PresRowID) {
  if (!Active()) return;
  TkvSQLDB& DB = *FDataSourceSchedule->DB();
  int64_t SelPresID = 0;
  int32_t SlideNum = 1;
  FDataSourceSchedule->GetPresIDAndSlideNumFromIndex(SelectedIndex(), SelPresID, SlideNum);
  std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
  // 0 means whichever item is selected. Another id acts as a filter: a change to an item that
  // isn't selected leaves the cache alone.
  if (PresRowID != 0 && PresRowID != SelPresID) return;
  const TkvPresentationRef Global = FIGlobalTheme;
  const TkvPresentationRef Default = GetDefaultTheme(GetPresentationType(SelectedIndex()));
  const String Hash = SelPresID > 0 ? TkvPresentationsLoader::PresDBToHash(DB, SelPresID) : String();
  // The cache counts as current if the hash, the object and its row id all fit. The order index is
  // then read again, because the object is kept and its stored position may have moved.
  if (Hash == FLastHash && FPresentation && FPresentation->dbid() == SelPresID) {
    FPresentation->SetOrderIndex(static_cast<int32_t>(
        DB.ExecSQLResultInt(SQLFormat(u"SELECT order_index FROM presentation WHERE rowid=%d", {SelPresID}))));
    return;
  }
  FPresentation.reset();
  if (SelPresID > 0)
    FPresentation.reset(TkvPresentationsLoader::DBToPresentation(
        GetFileMgr(), nullptr, &DB, String(), ObjectOf(Global), ObjectOf(Default),
        IncludeTrailingPathDelimiter(DB.DBFilePath()) + u"media/", String(), SelPresID, FPreferDBGlobal, true));
  // Stored after the load. If the load throws or yields nothing, FPresentation is empty, so the
  // test above fails and the next call tries again.
  FLastHash = Hash;
}

// Returns with the lock held, so the cached item can't be replaced while the caller uses it. Pair
// it with UnLockPresentation even when the result is null; after an exception the lock has already
// been given back.
TkvPresentation* TkvScheduleSelector::LockPresentation() {
  FPresLock->Enter();
  try {
    LoadCurrentPresentation(0);
  } catch (...) {
    FPresLock->Leave();
    throw;
  }
  return FPresentation.get();
}

void TkvScheduleSelector::UnLockPresentation() { FPresLock->Leave(); }

void TkvScheduleSelector::EnsureShowController() {
  if (FShowController) return;
  // The controller becomes a member once it is fully set up. If a step throws, FShowController
  // stays empty and the next call starts afresh.
  auto SC = std::make_unique<TkvShowController>();
  SC->SetDisplayMode(dmThumbs);
  SC->SetOutputSize(FOutputSize);
  SC->SetTargetSize(FOutputSize);
  SC->CreateRenderer(nullptr, FOutputSize, true);
  SC->SetHideFeedIcon(true);
  FShowController = std::move(SC);
}
