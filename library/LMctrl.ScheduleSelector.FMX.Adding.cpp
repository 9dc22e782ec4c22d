/*
 * Writes items into the schedule's work database and rewrites the ones already there from a
 * library or from an edited presentation. An add from a list or a caller resolves the drop
 * position, then makes room in the items' order or merges into an existing item inside one
 * immediate transaction; dropped files are written one after another without a common one.
 * Afterwards the list is refreshed and the new rows are selected. Updates of copies run between
 * BeginScheduleUpdate and EndScheduleUpdate and meet in UpdatePresentationsFromPresentationLow.
 * Theme fields are shared state, read through ThemeRef, and a selection lock must be released on
 * failures too.
 */
#include "LMctrl.ScheduleSelector.FMX.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.GUID.h"
#include "KV.Int64List.h"
#include "KV.MessageDlg.h"
#include "KV.SQLDB.h"
#include "KV.SQLSavepoint.h"
#include "KV.SelectorNodes.h"
#include "KV.Utils.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsShared.h"
#include "LM.ShowController.h"
#include "LMctrl.PresentationSelector.FMX.h"
#include "LM.ScheduleFileLegacy.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "LMctrl.SongSelector.FMX.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "mainIntf.h"

namespace {

const String kLockedLine = u"Cannot open schedule file. The file is currently locked by another user.";
const String kInvalidLine = u"Cannot open schedule file. The file is an invalid Lumorascene file.";
// The savepoint each rewritten copy of an update is written in.
const String kCopySavepoint = u"schedule_update_copy";

// Gives the bare object behind a reference without keeping it alive. The reference has to outlive
// the use: callers hold it in a local, or pass a temporary inside the same call expression, where
// it lives until that expression ends.
TkvPresentation* ObjectOf(const TkvPresentationRef& Ref) {
  return TkvInterfaceObjectWrapper<TkvPresentation>::GetObjectSafe(Ref);
}

// A plain file with content: what a dropped name must be before its kind is asked. Folders,
// dangling links and empty files are refused like files of no known kind.
bool IsNonEmptyFile(const String& FileName) {
  // stat follows links, so a link to a regular file passes while a dangling one makes the call
  // fail.
  struct stat St {};
  return ::stat(UTF16ToUTF8(FileName).c_str(), &St) == 0 && S_ISREG(St.st_mode) && St.st_size > 0;
}

int64_t ItemOf(const TkvInt64List& L, int32_t I) { return static_cast<int64_t>(L.Items()[I]); }

}  // namespace

// --- Shared steps ----------------------------------------------------------------------------

TkvPresentationRef TkvScheduleSelector::ThemeRef(const TkvPresentationRef& Theme) const {
  // The argument is a reference to the field itself, so the copy made by the return is the actual
  // read, and it happens while FPresLock is held. The caller then owns a reference that stays
  // valid if the field is replaced afterwards.
  std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
  return Theme;
}

// Loads one item from an open schedule database; the caller owns the result. An id of 0 or less,
// or one without a row, gives nullptr, so callers must test it.
std::unique_ptr<TkvPresentation> TkvScheduleSelector::LoadFromScheduleDB(TkvSQLDB& DB, int64_t PresID) {
  if (PresID <= 0) return nullptr;
  // The type is read ahead of the item itself because the default theme handed to the loader
  // depends on it.
  std::unique_ptr<TkvDataSet> Row =
      DB.ExecSQLResultTable(SQLFormat(u"SELECT presentation_type FROM presentation WHERE rowid=%d", {PresID}));
  if (!Row->First()) return nullptr;
  const auto Type = static_cast<TkvPresentationType>(Row->GetField(0)->AsInteger());
  const TkvPresentationRef Default = GetDefaultTheme(Type);
  const TkvPresentationRef Global = ThemeRef(FIGlobalTheme);
  return std::unique_ptr<TkvPresentation>(TkvPresentationsLoader::DBToPresentation(
      GetFileMgr(), nullptr, &DB, String(), ObjectOf(Global), ObjectOf(Default), DB.DBFilePath() + u"media/", String(),
      PresID, FPreferDBGlobal, true));
}

// On success the selection is locked, DB is open and an immediate transaction is running, and the
// caller must finish with EndScheduleUpdate. On failure all of that is undone here before the
// exception goes on, so EndScheduleUpdate must not be called then.
void TkvScheduleSelector::BeginScheduleUpdate(std::unique_ptr<TkvSQLDB>& DB, std::unique_ptr<TkvSQLDB>* LibDB,
                                              TkvPresentationType LibraryType) {
  LockSelection();
  try {
    const String DataPath = IncludeTrailingPathDelimiter(GetFileMgr()->DataPath());
    DB = TlmDatabase::OpenPresentationLayout(FDBFile, DataPath);
    // With ptNone no library is opened and LibDB stays null. Video, image and audio share one
    // library, opened as ptVideo whichever of them was asked for; a type that no branch names
    // opens the theme library.
    if (LibDB && LibraryType != ptNone) {
      if (LibraryType == ptSong)
        *LibDB = TkvPresentationsLoader::OpenSongDB(DataPath, true, false);
      else if (LibraryType >= ptVideo && LibraryType <= ptAudio)
        *LibDB = TlmDatabase::OpenFileTypeDB(DataPath, ptVideo);
      else if (LibraryType == ptPresentation || LibraryType == ptPowerPoint)
        *LibDB = TlmDatabase::OpenFileTypeDB(DataPath, LibraryType);
      else
        *LibDB = TlmDatabase::OpenFileTypeDB(DataPath, ptTheme);
    }
    // Begun last, so that a library that cannot be opened leaves no transaction behind: the
    // handler below just closes the connections and unlocks.
    DB->BeginTransactionImmediate();
  } catch (...) {
    if (LibDB) LibDB->reset();
    DB.reset();
    UnLockSelection();
    throw;
  }
}

// Counterpart of BeginScheduleUpdate: commits, refreshes the list, then releases the selection
// lock and both connections whether or not this succeeded. SelectionList is taken over and may be
// null.
void TkvScheduleSelector::EndScheduleUpdate(std::unique_ptr<TkvSQLDB>& DB, std::unique_ptr<TkvSQLDB>& LibDB,
                                            std::unique_ptr<TkvBucketList> SelectionList, bool Cleanup) {
  const auto Release = [&] {
    UnLockSelection();
    LibDB.reset();
    DB.reset();
  };
  try {
    try {
      if (Cleanup) {
        // The cleanup belongs to the same transaction as the rewrites, so a failure here rolls
        // back both together.
        TkvPresentationsLoader::CleanupThemes(*DB);
        TkvPresentationsLoader::CleanupResources(*DB);
      }
      DB->Commit();
      // Comes after the commit, so the rows are rebuilt from what is really stored.
      RefreshDataInline(SelectionList.release());
      Repaint();
    } catch (...) {
      // A failure can also come from the refresh or the repaint, when the commit is already done.
      // The count tells the two cases apart: rolling back is right only while a transaction is
      // still open.
      if (DB->TransCount() > 0) DB->Rollback();
      throw;
    }
  } catch (...) {
    Release();
    throw;
  }
  Release();
}

// Runs Body on a connection of its own that is closed again on return, before the caller refreshes
// the list. Unlike RunScheduleUpdate it neither locks the selection nor refreshes, and it opens no
// library.
template <class TBody>
void TkvScheduleSelector::InScheduleTransaction(TBody&& Body) {
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenPresentationLayout(FDBFile, GetFileMgr()->DataPath());
  InImmediateTransaction(*DB, [&] { Body(*DB); });
}

// Runs Body with the selection locked for the whole update. Body gets the schedule database and a
// library pointer, which is null when LibraryType is ptNone, so a Body that reads the library must
// be given a real type.
template <class TBody>
void TkvScheduleSelector::RunScheduleUpdate(TkvPresentationType LibraryType, TBody&& Body) {
  std::unique_ptr<TkvSQLDB> DB, LibDB;
  BeginScheduleUpdate(DB, &LibDB, LibraryType);
  try {
    Body(*DB, LibDB.get());
  } catch (...) {
    // What was rewritten before the failure commits and shows; then the failure goes on
    // (or the end's own failure instead).
    EndScheduleUpdate(DB, LibDB, nullptr, true);
    throw;
  }
  EndScheduleUpdate(DB, LibDB, nullptr, true);
}

// Index is the 1-based row of the first new item; -1 refreshes without selecting. The last row is
// selected first and a Shift selection then goes back to the first: Index 5 with Count 3 selects
// row 7 and extends to row 5. Index 0 is taken as row 1.
void TkvScheduleSelector::SelectAfterAdding(int32_t Index, int32_t Count) {
  LockSelection();
  try {
    RefreshDataInline(nullptr);
    if (Index != -1 && Count > 0) {
      const int32_t First = std::max(Index, 1);
      SetMultiSelectIndex(First + Count - 1, {}, false, false);
      SetMultiSelectIndex(First, TShiftState{ssShift}, false, false);
    }
  } catch (...) {
    UnLockSelection();
    throw;
  }
  UnLockSelection();
  Repaint();
}

// --- Files from outside ----------------------------------------------------------------------

int32_t TkvScheduleSelector::AddMediaFile(TkvSQLDB& DB, const String& FileName, TkvPresentationType FileType,
                                          int32_t OrderIndex) {
  // The result is the number of items added, 0 or 1, which AddFilesFromList sums up to place the
  // next file. A type without a media type, an unreadable file or a presentation that cannot be
  // made counts as 0 and leaves the schedule untouched.
  const TkvMediaType MediaType = PresentationTypeToMediaType(FileType);
  if (MediaType == mtNone) return 0;
  std::unique_ptr<TkvShowResource> Resource(TkvPresentationsLoader::MediaFileToResource(
      GetFileMgr(), FDataSourceSchedule ? FDataSourceSchedule->DB() : nullptr, FileName, MediaType));
  if (!Resource) return 0;
  const TkvPresentationRef Global = ThemeRef(FIGlobalTheme);
  // The presentation's slide takes the resource, which no element owns yet.
  std::unique_ptr<TkvPresentation> P(
      TkvPresentationsLoader::CreatePresentationFromResource(nullptr, Resource.get(), ObjectOf(Global), false));
  if (!P) return 0;
  // Given up only once the presentation exists: on the early return above, the pointer still frees
  // the resource, and without this release it would be freed twice.
  Resource.release();
  // Opens a gap at OrderIndex by moving the top-level items from there on up by one. It must
  // precede the insert, or the new item itself would be moved as well. For an append no item lies
  // that far, and nothing moves.
  DB.ExecSQL(SQLFormat(u"UPDATE presentation SET order_index=order_index+%d WHERE group_level=0 AND order_index >= %d",
                       {1, OrderIndex}));
  TkvPresentationsLoader::PresentationToDB(GetFileMgr(), DB, P.get(), 0, OrderIndex, true, true);
  return 1;
}

void TkvScheduleSelector::AddFilesFromList(const std::vector<String>& FileList) {
  if (FileList.empty()) return;
  // Without an open schedule a new one is created first; if that does not happen, the files are
  // dropped silently.
  if (!Active() && !CreateNewSchedule()) return;
  SetDropMode(true, false, false);
  // Rows shown before anything is added. SelectAdded counts from here, while the order numbers
  // count from Items below; with expanded items the two differ.
  const int32_t Count = GetCount();
  // New items go after the last item: its count, not the rows shown (expanded items show
  // their slides as rows too, and the rows' count would leave a gap in the items' order).
  const int32_t Items = PresentationCount();
  int32_t Added = 0;
  String Refusals;
  // Collects the refusals, one line for each file, so that the user gets a single warning after
  // the loop and a bad file does not stop the ones behind it.
  const auto Refuse = [&Refusals](const String& Line, const String& File) {
    Refusals += Line + Format(u" <%s>", {ExtractFileName(File)}) + u"\r\n";
  };
  // Selects the rows that follow the old last one: with 10 rows before and 2 items added, row 12
  // is selected and the selection extended back to row 11. Callers make sure that Added is above
  // 0, otherwise the range would end before it starts.
  const auto SelectAdded = [&] {
    LockSelection();
    try {
      RefreshDataInline(nullptr);
      const int32_t First = std::max(Count + 1, 1);
      SetMultiSelectIndex(First + Added - 1, {}, false, false);
      SetMultiSelectIndex(First, TShiftState{ssShift}, false, false);
    } catch (...) {
      UnLockSelection();
      throw;
    }
    UnLockSelection();
  };
  try {
    // No transaction spans the loop, so items of earlier files survive a later failure. The
    // connection lives inside this try block and is therefore closed before the rows are
    // refreshed, on success and on failure alike.
    auto DB = std::make_unique<TkvSQLDB>(FDBFile, false, String());
    for (const String& File : FileList) {
      // Added grows by the number of items, not of files. With 3 items present and a first file
      // that brings 2, the second file starts at order 5.
      const int32_t OrderIndex = Items + Added;
      if (!IsNonEmptyFile(File)) {
        Refuse(kInvalidLine, File);
        continue;
      }
      const TkvPresentationType Type = PresentationTypeFromFileName(File);
      switch (Type) {
        case ptVideo:
        case ptImage:
        case ptAudio: Added += AddMediaFile(*DB, File, Type, OrderIndex); break;
        case ptPowerPoint:
          if (AddPowerPointFile(*DB, File, OrderIndex)) ++Added;
          break;
        case ptPresentation:
        case ptNone:
          // An unknown extension ends up here too, so the content decides: the current package
          // formats are tried first, then the legacy one, and what fits neither is refused. The
          // schedule that is open in this list skips the lock test, so adding it to itself is not
          // refused as locked.
          if (!SameText(File, FFileName) && TkvPresentationFile::IsFileLocked(File))
            Refuse(kLockedLine, File);
          else if (TkvPresentationFile::IsValidFile(File, u".lmsx") || TkvPresentationFile::IsValidFile(File, u".lmpx"))
            Added += AppendScheduleFile(*DB, File, OrderIndex);
          else if (TlmLegacyScheduleFile::IsValidFile(File))
            Added += AppendLegacyScheduleFile(*DB, File, OrderIndex);
          else
            Refuse(kInvalidLine, File);
          break;
        default: break;  // theme files are not schedule items
      }
    }
  } catch (...) {
    // What the earlier files wrote stays in the work folder: the list shows it and the
    // schedule counts as changed, so a later close asks to save it.
    if (Added > 0) {
      SetModified(true);
      // A second failure while showing the rows is swallowed, so that the caller gets the one that
      // stopped the adding.
      try {
        SelectAdded();
      } catch (...) {
      }
    }
    throw;
  }
  Refusals = Trim(Refusals);
  // Shown even when other files were added, and before those are selected.
  if (!Refusals.empty()) TkvMessageDlg::kvMessageDlg(Refusals, mtWarning, TMsgDlgButtons{mbOK}, 0, mrOk);
  if (Added > 0) {
    SelectAdded();
    SetModified(true);
  }
}

// --- Adds from the caller and from the library lists -----------------------------------------

void TkvScheduleSelector::AddPresentation(TkvPresentation* Presentation, int32_t Index) {
  // Takes effect only while the drop mode is set to new items; in another mode the call does
  // nothing.
  if (!DropNew() || !Presentation) return;
  {
    // The block closes this connection before the list is refreshed below.
    TkvSQLDB DB(FDBFile, false, String());
    DB.BeginTransactionImmediate();
    try {
      int64_t PresRowID = 0, SlideRowID = 0;
      int32_t RecType = 0, OrderIndex = 0;
      PrepareDropTarget(DB, Index, 1, 1, PresRowID, SlideRowID, RecType, OrderIndex);
      TkvPresentationsLoader::PresentationToDB(GetFileMgr(), DB, Presentation, 0, OrderIndex, true, true);
      DB.Commit();
    } catch (...) {
      DB.Rollback();
      throw;
    }
  }
  LockSelection();
  try {
    RefreshDataInline(nullptr);
    SetSelectedIndex(std::max(Index, 1));
  } catch (...) {
    UnLockSelection();
    throw;
  }
  UnLockSelection();
}

void TkvScheduleSelector::AddMediaFromSelector(TkvBaseSelector* MediaSelector, int32_t Index) {
  // The position is turned into row ids here, and the overload finds its target by them. Index
  // goes along merely to select the new rows afterwards.
  int64_t PresRowID = 0, SlideRowID = 0;
  DragIndexToPresInfo(Index, PresRowID, SlideRowID);
  AddMediaFromSelector(MediaSelector, PresRowID, SlideRowID, Index);
}

void TkvScheduleSelector::AddMediaFromSelector(TkvBaseSelector* MediaSelector, int64_t PresRowId, int64_t SlideRowID,
                                               int32_t Index) {
  if (!MediaSelector || !MediaSelector->DataSource()) return;
  const std::unique_ptr<TkvInt64List> Rows = MediaSelector->BuildSelectionOrderedList();
  if (!Rows || Rows->Count() == 0) return;
  // Several media can go in as new items or in node mode, but not together onto one existing
  // place.
  if (Rows->Count() > 1 && !DropNew() && !DropNode()) return;
  TkvSQLiteDB* MediaDB = MediaSelector->DataSource()->GetDB();
  if (!MediaDB) return;
  const int32_t N = Rows->Count();
  TlmFileMgr* FM = GetFileMgr();
  const TkvPresentationRef Global = ThemeRef(FIGlobalTheme);
  {
    TkvPresentationsLoader Loader;
    InScheduleTransaction([&](TkvSQLDB& DB) {
      int64_t DstPresRowID = 0, DstSlideRowID = 0;
      int32_t DstRecType = 0, OrderIndex = 0;
      // Room for all N rows is made in one step, so the loop can number them from the start: with
      // OrderIndex 2 and three media they take 2, 3 and 4.
      PrepareDropTargetByRowID(DB, N, N, PresRowId, SlideRowID, DstPresRowID, DstSlideRowID, DstRecType, OrderIndex);
      for (int32_t I = 0; I < N; ++I)
        Loader.MediaToDBLow(FM, DB, ObjectOf(Global), nullptr, DB.DBFilePath() + u"media/", FM->MediaDataPath(),
                            DstPresRowID, DstSlideRowID, DstRecType, *MediaDB, ItemOf(*Rows, I), OrderIndex + I,
                            FPreferDBGlobal);
    });
  }
  SelectAfterAdding(Index, N);
}

void TkvScheduleSelector::AddSongsFromSelector(TkvSongSelector* SongSelector, int32_t Index) {
  int64_t PresRowID = 0, SlideRowID = 0;
  DragIndexToPresInfo(Index, PresRowID, SlideRowID);
  AddSongsFromSelector(SongSelector, PresRowID, SlideRowID, Index);
}

void TkvScheduleSelector::AddSongsFromSelector(TkvSongSelector* SongSelector, int64_t PresRowId, int64_t SlideRowID,
                                               int32_t Index) {
  if (!SongSelector) return;
  const std::unique_ptr<TkvInt64List> Rows = SongSelector->BuildSelectionOrderedList();
  if (!Rows || Rows->Count() == 0) return;
  // Stricter than for media: several songs are accepted only as new items.
  if (Rows->Count() > 1 && !DropNew()) return;
  const int32_t N = Rows->Count();
  TlmFileMgr* FM = GetFileMgr();
  const TkvPresentationRef Global = ThemeRef(FIGlobalTheme);
  const TkvPresentationRef SongTheme = ThemeRef(FISongTheme);
  {
    // One song run: the song databases and the show controller open once for every song.
    TkvPresentationsLoader Loader;
    Loader.InitSongLoading(IncludeTrailingPathDelimiter(SongSelector->DataPath()), true, false);
    // Done before the first song is loaded, so that all songs of the run use the same sizes: the
    // thumbnail size as output and the list's output size as target.
    if (TkvShowControllerBase* SC = Loader.ShowController()) {
      int32_t W = 0, H = 0;
      GetThumbnailSize(W, H);
      SC->SetOutputSize(TRect(0, 0, W, H));
      if (auto* Controller = dynamic_cast<TkvShowController*>(SC)) Controller->SetTargetSize(FOutputSize);
    }
    InScheduleTransaction([&](TkvSQLDB& DB) {
      int64_t DstPresRowID = 0, DstSlideRowID = 0;
      int32_t DstRecType = 0, OrderIndex = 0;
      // The target is only looked up here. Room is made later, in the branch that adds items,
      // because a merge into an existing item must not shift the others.
      GetDropTargetByRowID(PresRowId, SlideRowID, DstPresRowID, DstSlideRowID, DstRecType, OrderIndex);
      if (DstRecType != 0) {
        // A merge loads the existing item, inserts the songs at OrderIndex, which here is a
        // position inside that item, and writes the whole item back under its own place in the
        // schedule.
        std::unique_ptr<TkvPresentation> Dst = LoadFromScheduleDB(DB, DstPresRowID);
        if (Dst) {
          SongSelector->AddSelectedToPresentationAtIndex(Dst.get(), OrderIndex);
          TkvPresentationsLoader::PresentationToDB(FM, DB, Dst.get(), 0, Dst->OrderIndex(), false, true);
          SetModified(true);
        }
      } else {
        MakeRoomForDrop(DB, N, N, DstPresRowID, DstSlideRowID, DstRecType, OrderIndex);
        for (int32_t I = 0; I < N; ++I)
          Loader.SongToDBLow(FM, DB, ItemOf(*Rows, I), OrderIndex++, ObjectOf(Global), ObjectOf(SongTheme), true, true);
      }
    });
  }
  SelectAfterAdding(Index, N);
}

void TkvScheduleSelector::AddScripturesFromSelector(TkvScriptureSelector* ScriptureSelector, int32_t Index) {
  int64_t PresRowID = 0, SlideRowID = 0;
  DragIndexToPresInfo(Index, PresRowID, SlideRowID);
  AddScripturesFromSelector(ScriptureSelector, PresRowID, SlideRowID, Index);
}

void TkvScheduleSelector::AddScripturesFromSelector(TkvScriptureSelector* ScriptureSelector, int64_t PresRowId,
                                                    int64_t SlideRowID, int32_t Index) {
  // Rows count from 1, so 0 or less means that no scripture is selected.
  if (!ScriptureSelector || ScriptureSelector->SelectedIndex() <= 0) return;
  TlmFileMgr* FM = GetFileMgr();
  const TkvPresentationRef Global = ThemeRef(FIGlobalTheme);
  const TkvPresentationRef ScriptureTheme = ThemeRef(FIScriptureTheme);
  {
    InScheduleTransaction([&](TkvSQLDB& DB) {
      int64_t DstPresRowID = 0, DstSlideRowID = 0;
      int32_t DstRecType = 0, OrderIndex = 0;
      GetDropTargetByRowID(PresRowId, SlideRowID, DstPresRowID, DstSlideRowID, DstRecType, OrderIndex);
      if (DstRecType != 0) {
        std::unique_ptr<TkvPresentation> Dst = LoadFromScheduleDB(DB, DstPresRowID);
        if (Dst) {
          ScriptureSelector->AddSelectedToPresentationAtIndex(Dst.get(), OrderIndex, ObjectOf(Global), FOutputSize);
          TkvPresentationsLoader::PresentationToDB(FM, DB, Dst.get(), 0, Dst->OrderIndex(), false, true);
          SetModified(true);
        }
      } else {
        // The whole scripture selection becomes a single item, which is why room is made for one
        // and one row is selected afterwards, however many verses are selected.
        std::unique_ptr<TkvPresentation> P(TkvPresentationsLoader::ScriptureToPresentation(
            nullptr, *ScriptureSelector, ObjectOf(Global), ObjectOf(ScriptureTheme), FOutputSize, FOutputSize));
        MakeRoomForDrop(DB, 1, 1, DstPresRowID, DstSlideRowID, DstRecType, OrderIndex);
        if (P) TkvPresentationsLoader::PresentationToDB(FM, DB, P.get(), 0, OrderIndex, true, true);
      }
    });
  }
  LockSelection();
  try {
    RefreshDataInline(nullptr);
    if (Index != -1) SetSelectedIndex(std::max(Index, 1));
  } catch (...) {
    UnLockSelection();
    throw;
  }
  UnLockSelection();
  Repaint();
}

void TkvScheduleSelector::AddPresentationFromSelector(TkvPresentationSelector* PresentationSelector, int32_t Index) {
  int64_t PresRowID = 0, SlideRowID = 0;
  DragIndexToPresInfo(Index, PresRowID, SlideRowID);
  AddPresentationFromSelector(PresentationSelector, PresRowID, SlideRowID, Index);
}

void TkvScheduleSelector::AddPresentationFromSelector(TkvPresentationSelector* PresentationSelector, int64_t PresRowId,
                                                      int64_t SlideRowID, int32_t Index) {
  if (!PresentationSelector || !PresentationSelector->DataSourcePresentation()) return;
  TkvSQLDB* PresDB = PresentationSelector->DataSourcePresentation()->DB();
  if (!PresDB) return;
  const std::unique_ptr<TkvInt64List> Rows = PresentationSelector->BuildSelectionOrderedList();
  if (!Rows || Rows->Count() == 0) return;
  // Several items cannot be dropped over an existing one.
  if (Rows->Count() > 1 && DropOver()) return;
  // Items whose file is in error are not added.
  for (int32_t I = Rows->Count() - 1; I >= 0; --I)
    if (PresDB->ExecSQLResultInt(SQLFormat(u"SELECT count(rowid) FROM file_item WHERE rowid=%d AND error_no=0 LIMIT 1",
                                           {ItemOf(*Rows, I)})) == 0)
      Rows->Delete(I);
  // The filter runs from the end so that a deletion does not shift rows still to be checked. N is
  // taken after it: room is made and rows are selected for the remaining items, say 3 of 5 when
  // two are in error.
  if (Rows->Count() == 0) return;
  const int32_t N = Rows->Count();
  const TkvPresentationType FolderType = PresentationSelector->FolderType();
  TlmFileMgr* FM = GetFileMgr();
  const TkvPresentationRef Global = ThemeRef(FIGlobalTheme);
  {
    TkvPresentationsLoader Loader;
    InScheduleTransaction([&](TkvSQLDB& DB) {
      int64_t DstPresRowID = 0, DstSlideRowID = 0;
      int32_t DstRecType = 0, OrderIndex = 0;
      GetDropTargetByRowID(PresRowId, SlideRowID, DstPresRowID, DstSlideRowID, DstRecType, OrderIndex);
      // A new item is loaded with the default theme for presentations, while content dropped on an
      // existing item gets the default of that item's type. The reference is declared out here
      // because Build uses the bare object for as long as the loop runs.
      TkvPresentationRef Default;
      if (DropNew() || DropNode()) {
        Default = GetDefaultTheme(ptPresentation);
      } else {
        TkvPresentationType TargetType = ptNone;
        GetScheduleInfo(DstPresRowID, TargetType);
        Default = GetDefaultTheme(TargetType);
      }
      // Loads the selected item at I; shared by the merge and the insert below. It may give null,
      // and both skip such an item.
      const auto Build = [&](int32_t I) {
        return std::unique_ptr<TkvPresentation>(
            Loader.PresentationSelectorToPresentationLow(FM, nullptr, *PresDB, FolderType, ItemOf(*Rows, I),
                                                         ObjectOf(Global), ObjectOf(Default), false, false, true));
      };
      // Themes are kept out of the merge even when an item is the target: their slides are not
      // content to insert, so they go through ThemeToDBLow with the target's ids.
      if (DstRecType != 0 && FolderType != ptTheme) {
        std::unique_ptr<TkvPresentation> Dst = LoadFromScheduleDB(DB, DstPresRowID);
        if (Dst) {
          for (int32_t I = 0; I < N; ++I)
            if (std::unique_ptr<TkvPresentation> Src = Build(I))
              Dst->AddPresentationAtIndex(Src.get(), OrderIndex, false);
          // Renewed after the inserts and before the write, so that the stored item carries the
          // new revision.
          Dst->UpdateRevision();
          TkvPresentationsLoader::PresentationToDB(FM, DB, Dst.get(), 0, Dst->OrderIndex(), false, true);
          SetModified(true);
        }
      } else {
        MakeRoomForDrop(DB, N, N, DstPresRowID, DstSlideRowID, DstRecType, OrderIndex);
        // The order number advances in the loop header, so a skipped item still uses up its
        // number. With OrderIndex 4 and the second of three items giving null, the others are
        // written at 4 and 6, inside the room made for three.
        for (int32_t I = 0; I < N; ++I, ++OrderIndex) {
          std::unique_ptr<TkvPresentation> Src = Build(I);
          if (!Src) continue;
          // Asked of the loaded presentation and not of the list's folder type.
          if (Src->IsThemeType())
            Loader.ThemeToDBLow(FM, DB, ObjectOf(Global), ObjectOf(Default), Src.get(), DB.DBFilePath() + u"media/",
                                FM->MediaDataPath(), DstPresRowID, DstSlideRowID, DstRecType, OrderIndex, true,
                                FPreferDBGlobal);
          else
            Loader.PresentationToDBLow(FM, DB, Src.get(), 0, OrderIndex, true, true);
        }
      }
    });
  }
  SelectAfterAdding(Index, N);
}

// --- Updates from the libraries --------------------------------------------------------------

void TkvScheduleSelector::UpdateSongsFromSelector(TkvSongSelector* SongSelector) {
  if (!SongSelector) return;
  const std::unique_ptr<TkvInt64List> Rows = SongSelector->BuildSelectionOrderedList();
  UpdateSongsFromList(Rows.get(), nullptr, false);
}

// DstList names the schedule rows to rewrite; with null the copies are found by the song's uid.
void TkvScheduleSelector::UpdateSongsFromRowID(int64_t RowID, TkvInt64List* DstList, bool LyricsOnly) {
  TkvInt64List List;
  List.Add(RowID);
  UpdateSongsFromList(&List, DstList, LyricsOnly);
}

void TkvScheduleSelector::UpdateSongsFromList(const TkvInt64List* List, TkvInt64List* DstList, bool LyricsOnly) {
  if (!List || List->Count() == 0) return;
  RunScheduleUpdate(ptSong, [&](TkvSQLDB& DB, TkvSQLDB* SongDB) {
    // One bad row does not end the work on purpose: all songs share a transaction, and what was
    // rewritten before an exception is still committed by RunScheduleUpdate.
    for (int32_t I = 0; I < List->Count(); ++I) {
      const int64_t RowID = ItemOf(*List, I);
      const String UID =
          SongDB->ExecSQLResultString(SQLFormat(u"SELECT song_item_uid FROM song WHERE rowid=%d LIMIT 1", {RowID}));
      UpdatePresentationsFromPresentationLow(DB, SongDB, nullptr, RowID, UID, ptSong, DstList, LyricsOnly);
    }
  });
}

void TkvScheduleSelector::UpdateSongsFromPresentation(TkvPresentation* Presentation) {
  if (!Presentation) return;
  // The presentation itself is the source, so no library is opened, and id and uid are passed
  // empty because the uid is taken from the presentation.
  RunScheduleUpdate(ptNone, [&](TkvSQLDB& DB, TkvSQLDB*) {
    UpdatePresentationsFromPresentationLow(DB, nullptr, Presentation, 0, String(), ptSong, nullptr, false);
  });
}

void TkvScheduleSelector::UpdateMediaFromSelector(TkvBaseSelector* MediaSelector) {
  if (!MediaSelector) return;
  const std::unique_ptr<TkvInt64List> Rows = MediaSelector->BuildSelectionOrderedList();
  // ptVideo stands for media of any kind here, since they share one library and the branch for
  // media covers the range from video to audio.
  UpdatePresentationsFromList(Rows.get(), ptVideo, nullptr);
}

void TkvScheduleSelector::UpdateMediaFromRowID(int64_t RowID, TkvInt64List* DstList) {
  TkvInt64List List;
  List.Add(RowID);
  UpdatePresentationsFromList(&List, ptVideo, DstList);
}

void TkvScheduleSelector::UpdatePresentationsFromSelector(TkvPresentationSelector* PresentationSelector) {
  if (!PresentationSelector) return;
  const std::unique_ptr<TkvInt64List> Rows = PresentationSelector->BuildSelectionOrderedList();
  UpdatePresentationsFromList(Rows.get(), PresentationSelector->FolderType(), nullptr);
}

void TkvScheduleSelector::UpdatePresentationsFromRowID(int64_t RowID, TkvInt64List* DstList) {
  TkvInt64List List;
  List.Add(RowID);
  UpdatePresentationsFromList(&List, ptPresentation, DstList);
}

void TkvScheduleSelector::UpdatePresentationsFromList(const TkvInt64List* List, TkvPresentationType PresentationType,
                                                      TkvInt64List* DstList) {
  if (!List || List->Count() == 0) return;
  RunScheduleUpdate(PresentationType, [&](TkvSQLDB& DB, TkvSQLDB* LibDB) {
    // Media rows are used directly, but a library item leads to its presentation row, and that
    // row's id is passed on: for file_item 12 with presentation_id 40 the update works with 40.
    // Items in error, or without a presentation row, are left out by the join and their copies
    // stay as they are.
    const bool Media = PresentationType >= ptVideo && PresentationType <= ptAudio;
    for (int32_t I = 0; I < List->Count(); ++I) {
      const int64_t RowID = ItemOf(*List, I);
      std::unique_ptr<TkvDataSet> Row = LibDB->ExecSQLResultTable(
          Media ? SQLFormat(u"SELECT rowid, media_uid uid FROM media WHERE rowid=%d", {RowID})
                : SQLFormat(u"SELECT presentation.rowid rowid, presentation.presentation_uid uid, "
                            u"presentation.presentation_rev_uid FROM file_item INNER JOIN presentation ON "
                            u"presentation.rowid=file_item.presentation_id WHERE file_item.rowid=%d AND "
                            u"file_item.error_no=0 LIMIT 1",
                            {RowID}));
      if (!Row->First()) continue;
      const int64_t PresID = Row->FieldByName(u"rowid")->AsInt64();
      if (PresID == 0) continue;
      UpdatePresentationsFromPresentationLow(DB, LibDB, nullptr, PresID, Row->FieldByName(u"uid")->AsString(),
                                             PresentationType, DstList, false);
    }
  });
}

void TkvScheduleSelector::UpdatePresentationsFromPresentation(TkvPresentation* Presentation) {
  if (!Presentation) return;
  RunScheduleUpdate(ptNone, [&](TkvSQLDB& DB, TkvSQLDB*) {
    UpdatePresentationsFromPresentationLow(DB, nullptr, Presentation, 0, String(), ptPresentation, nullptr, false);
  });
}

void TkvScheduleSelector::UpdatePresentationsFromPresentationLow(TkvSQLDB& DB, TkvSQLDB* PresDB,
                                                                 TkvPresentation* aPresentation, int64_t PresentationID,
                                                                 const String& aUID,
                                                                 TkvPresentationType PresentationType,
                                                                 TkvInt64List* DstList, bool LyricsOnly) {
  // The core of the updates: picks the schedule rows to replace, builds the new content once from
  // the given presentation or the library row, then writes it over each target. The caller holds
  // the transaction and does the refresh. A given presentation wins over the library arguments.
  const String UID = aPresentation ? aPresentation->UID() : aUID;
  TkvInt64List Found;
  const TkvInt64List* Targets = DstList;
  if (!Targets) {
    DB.ExecSQLWithIntArray(SQLFormat(u"SELECT rowid FROM presentation WHERE presentation_uid=%s", {QuotedStr(UID)}),
                           Found, false, slaCopy);
    Targets = &Found;
  }
  if (Targets->Count() == 0) return;
  SetModified(true);

  TlmFileMgr* FM = GetFileMgr();
  const TkvPresentationRef Global = ThemeRef(FIGlobalTheme);
  std::unique_ptr<TkvPresentation> New;
  if (aPresentation) {
    // A copy, because AssignRowIDs below writes row ids into New and must not touch the caller's
    // presentation.
    New.reset(TkvPresentationsLoader::CopyPresentation(aPresentation, aPresentation->CurrentSlideNum()));
  } else if (PresDB && PresentationType == ptSong) {
    TkvPresentationsLoader Loader;
    New.reset(Loader.SongToPresentationLow(FM, nullptr, *PresDB, PresentationID, ObjectOf(Global),
                                           ObjectOf(ThemeRef(FISongTheme))));
    if (New && LyricsOnly) {
      // The program's default song theme (the main window's; without one, the list's).
      TkvPresentationRef ListSongTheme = ThemeRef(FISongTheme);
      // ListSongTheme is a named local so that this bare pointer stays valid through the update
      // below.
      TkvPresentation* Theme = MainIntf() ? MainIntf()->GetSongTheme() : ObjectOf(ListSongTheme);
      if (Theme) {
        // The theme may be the main window's, so it is locked while it is being read.
        TkvLockScope<TkvPresentation> L(Theme);
        New->UpdateTheme(nullptr, Theme, true);
      } else {
        New->UpdateTheme(nullptr, nullptr, true);
      }
      New->ResetSlide(false);
      New->SetAutoTheme(true);
    }
  } else if (PresDB && PresentationType >= ptVideo && PresentationType <= ptAudio) {
    New.reset(TkvPresentationsLoader::MediaToPresentation(FM, nullptr, *PresDB, PresentationID, nullptr, nullptr, false,
                                                          0, ObjectOf(Global),
                                                          ObjectOf(GetDefaultTheme(PresentationType))));
  } else if (PresDB) {
    TkvPresentationsLoader Loader;
    New.reset(Loader.DBToPresentationLow(FM, nullptr, PresDB, String(), ObjectOf(Global),
                                         ObjectOf(GetDefaultTheme(PresentationType)), FM->MediaDataPath(), String(),
                                         PresentationID, false, false));
  }
  if (!New) return;  // the library row yields nothing: the copies stay

  const bool Theme = New->IsThemeType();
  TkvBucketList ThemeUsers(64, 4);
  // The bucket list answers whether an item is known, the vector keeps the order in which the
  // items were met. An item with many affected slides is thus updated once at the end.
  std::vector<int64_t> ThemeUserOrder;
  int64_t Kept = 0;
  for (int32_t K = 0; K < Targets->Count(); ++K) {
    const int64_t T = ItemOf(*Targets, K);
    // One copy at a time: a copy whose rewrite fails is left as it was.
    WriteUndoable(DB, kCopySavepoint, [&] {
      if (Theme) {
        DB.ExecSQL(SQLFormat(u"DELETE FROM slide WHERE modified_theme_id=%d", {T}));
        // Theme copies are merged into one. With targets 5 and 9, the theme is written over 5 and
        // Kept takes the id this write returns; slides that use theme 9 are then pointed to Kept
        // and row 9 is deleted.
        if (K == 0) {
          std::unique_ptr<TkvPresentation> Old = LoadFromScheduleDB(DB, T);
          // Takes over the old copy's row ids, so that slides that refer to this theme by id still
          // find it after the write.
          if (Old) TkvPresentationsLoader::AssignRowIDs(New.get(), Old.get());
          Kept = TkvPresentationsLoader::PresentationToDB(FM, DB, New.get(), 1, 0, false, true);
        } else {
          std::unique_ptr<TkvDataSet> Slides =
              DB.ExecSQLResultTable(SQLFormat(u"SELECT rowid, presentation_id FROM slide WHERE theme_id=%d;", {T}));
          for (bool More = Slides->First(); More; More = Slides->Next()) {
            DB.ExecSQL(SQLFormat(u"UPDATE slide SET theme_id=%d, thumbnail_desired_rev=%d WHERE rowid=%d;",
                                 {Kept, GetGlobalGUID()->GetSeq64Int(), Slides->GetField(0)->AsInt64()}));
            const int64_t User = Slides->GetField(1)->AsInt64();
            if (!ThemeUsers.Exists(User)) {
              ThemeUsers.Add(User);
              ThemeUserOrder.push_back(User);
            }
          }
          // Deleted last: the slides have to be moved off this theme first, or they would name a
          // row that is gone.
          DB.ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE rowid=%d;", {T}));
        }
      } else {
        std::unique_ptr<TkvPresentation> Old = LoadFromScheduleDB(DB, T);
        if (!Old) return;  // no such item (any more)
        // New is reused for all targets, so it gets the ids of the current one on each pass. This
        // needs the old item, which is why that is loaded before its row is deleted.
        TkvPresentationsLoader::AssignRowIDs(New.get(), Old.get());
        // The delete returns the order number of the removed row, and the new version is written
        // there, so the item keeps its place: one at order 3 is replaced at order 3.
        const int32_t OrderIndex = DeletePresentationRow(DB, T);
        TkvPresentationsLoader::PresentationToDB(FM, DB, New.get(), 0, OrderIndex, false, true);
      }
    });
  }
  if (Theme) ClearThumbnailCache(true);
  // Slides that changed their theme got a new desired thumbnail revision above; the items that own
  // them get one here, after the last target, within the caller's transaction.
  for (int64_t User : ThemeUserOrder)
    DB.ExecSQL(SQLFormat(u"UPDATE presentation SET thumbnail_desired_rev=%d WHERE rowid=%d;",
                         {GetGlobalGUID()->GetSeq64Int(), User}));
}

// --- The selected item -----------------------------------------------------------------------

void TkvScheduleSelector::UpdatePresentation(TkvPresentation* Presentation) {
  if (!Active() || !Presentation) return;
  // Locks are taken in the order selection, given presentation, own presentation, and released in
  // reverse. Keep this order, since a different one elsewhere could deadlock.
  LockSelection();
  // Taken before the write, because the refresh rebuilds the rows and needs it to restore the
  // selection.
  std::unique_ptr<TkvBucketList> Sel = BuildSelectionList();
  Presentation->Lock();
  LockPresentation();
  const auto Unlock = [&] {
    UnLockPresentation();
    Presentation->UnLock();
    UnLockSelection();
  };
  if (!FPresentation) {
    Unlock();
    return;
  }
  try {
    {
      std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenPresentationLayout(FDBFile, GetFileMgr()->DataPath());
      DB->BeginTransactionImmediate();
      try {
        // The place comes from the item held by the list, not from the given presentation, whose
        // own order number need not match this schedule.
        TkvPresentationsLoader::PresentationToDB(GetFileMgr(), *DB, Presentation, 0, FPresentation->OrderIndex(), false,
                                                 true);
        DB->Commit();
      } catch (...) {
        DB->Rollback();
        throw;
      }
    }
    SetModified(true);
    // Follows the commit, so a failed write leaves the item in memory as it was, in step with the
    // database. The hash is then taken from the updated item.
    TkvPresentationsLoader::UpdatePresentation(FPresentation.get(), Presentation);
    FLastHash = TkvPresentationsLoader::PresentationToHash(FPresentation.get());
  } catch (...) {
    Unlock();
    throw;
  }
  // Released ahead of the refresh, which therefore runs without it. From here on the Unlock helper
  // must not be used, as it would release this lock a second time.
  UnLockPresentation();
  try {
    RefreshDataInline(Sel.release());
  } catch (...) {
    Presentation->UnLock();
    UnLockSelection();
    throw;
  }
  Presentation->UnLock();
  UnLockSelection();
}

std::unique_ptr<TkvPresentation> TkvScheduleSelector::LoadFromSchedule(int64_t PresID, int32_t SlideNum) {
  std::unique_ptr<TkvPresentation> Copy;
  LockPresentation();
  try {
    // The item that the list holds in memory is copied instead of read from the database, and the
    // copy also takes over the row ids and the selection. Other items are loaded below, outside
    // the lock, and can come back null.
    if (FPresentation && FPresentation->dbid() == PresID) {
      Copy.reset(TkvPresentationsLoader::CopyPresentation(FPresentation.get(), SlideNum));
      Copy->UpdateRowIDsAndSelected(FPresentation.get(), true);
      UpdatePresentationSelected(Copy.get());
    }
  } catch (...) {
    UnLockPresentation();
    throw;
  }
  UnLockPresentation();
  if (Copy) return Copy;
  std::unique_ptr<TkvPresentation> R = LoadFromScheduleDB(PresID);
  if (R) R->SetCurrentSlideNumLow(SlideNum);
  return R;
}

void TkvScheduleSelector::UpdatePresentationSelected(TkvPresentation* Presentation) {
  // Carries the list's selection over to the slides of Presentation. Without slides there is
  // nothing to mark, and the current slide stays unchanged.
  if (!Active() || !Presentation || Presentation->SlideCount() == 0) return;
  TkvLockScope<TkvPresentation> L(Presentation);
  TkvUpdateBatch B(Presentation);
  const std::unique_ptr<TkvBucketList> Sel = BuildSelectionList();
  // Slide numbers count from 1 and the lookup from 0: a focused slide found at index 4 becomes
  // number 5. If an item row has the focus, or the slide belongs to another item, the first slide
  // is used.
  int32_t Current = 1;
  const int64_t Focused = SelectedIndex() > 0 ? FDataSourceSchedule->GetRowID(SelectedIndex()) : 0;
  if (Focused != 0 && TkvDataSourceSchedule::GetRecTypeRowID(Focused) == ScheduleRecTypeSlide) {
    const int32_t I = Presentation->IndexOfSlideByID(TkvDataSourceSchedule::GetTrueRowID(Focused));
    if (I >= 0) Current = I + 1;
  }
  Presentation->SetCurrentSlideNumLow(Current);
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I) {
    TkvSlide* Slide = Presentation->Slides(I);
    // The list keys its rows by an id that includes the record type, so the slide's database id is
    // converted before the lookup. Without a selection list all slides are unselected.
    Slide->SetSelected(Sel && Sel->Exists(TkvDataSourceSchedule::DBRowIDToRowID(Slide->RowID(), 1)));
    Slide->UnSelectElementsLow(false);
  }
}

void TkvScheduleSelector::UpdateSelectedFromResource() {
  if (!Active()) return;
  const std::unique_ptr<TkvInt64List> Rows = BuildSelectionOrderedList();
  RunScheduleUpdate(ptNone, [&](TkvSQLDB& DB, TkvSQLDB*) {
    if (Rows) {
      const String DataPath = IncludeTrailingPathDelimiter(GetFileMgr()->DataPath());
      TkvBucketList Seen(64, 4);
      TkvSelectorRootNode* Root = FDataSourceSchedule->Data()->RootNode.get();
      for (int32_t I = 0; I < Rows->Count(); ++I) {
        int64_t Item = ItemOf(*Rows, I);
        // A slide row stands for the item it belongs to, found as its parent in the list's tree. A
        // slide that is no longer in the tree, or sits directly under the root, is passed over.
        if (TkvDataSourceSchedule::GetRecTypeRowID(Item) == ScheduleRecTypeSlide) {
          TkvSelectorNode* Node = Root ? Root->FindNode(Item) : nullptr;
          TkvSelectorNode* Parent = Node ? Node->ParentNode() : nullptr;
          if (!Parent || Parent == Root) continue;
          Item = Parent->RowID();
        }
        // Several selected slides of one item, or the item together with its slides, lead to the
        // same id and are handled once.
        if (Seen.Exists(Item)) continue;
        Seen.Add(Item);
        std::unique_ptr<TkvPresentation> P = LoadFromScheduleDB(DB, Item);
        if (!P) continue;
        // Which library row the item came from is not recorded: the library's database is
        // opened, and nothing is read from it.
        std::unique_ptr<TkvSQLDB> LibDB = P->PresentationType() == ptSong
                                              ? TkvPresentationsLoader::OpenSongDB(DataPath, true, false)
                                              : TlmDatabase::OpenFileTypeDB(DataPath, ptPresentation);
      }
    }
  });
}
