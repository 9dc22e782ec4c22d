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

TkvPresentation* ObjectOf(const TkvPresentationRef& Ref) {
  return TkvInterfaceObjectWrapper<TkvPresentation>::GetObjectSafe(Ref);
}

// Runs Work inside a savepoint of DB's open transaction: kept when it returns, undone when it
// raises (and the failure passes on).
template <typename F>
void InSavepoint(TkvSQLDB& DB, F&& Work) {
  DB.ExecSQL(u"SAVEPOINT " + kCopySavepoint);
  try {
    Work();
  } catch (...) {
    DB.ExecSQL(u"ROLLBACK TO " + kCopySavepoint);
    DB.ExecSQL(u"RELEASE " + kCopySavepoint);
    throw;
  }
  DB.ExecSQL(u"RELEASE " + kCopySavepoint);
}

int64_t ItemOf(const TkvInt64List& L, int32_t I) { return static_cast<int64_t>(L.Items()[I]); }

}  // namespace

// --- Shared steps ----------------------------------------------------------------------------

TkvPresentationRef TkvScheduleSelector::ThemeRef(const TkvPresentationRef& Theme) const {
  std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
  return Theme;
}

void TkvScheduleSelector::BeginScheduleUpdate(std::unique_ptr<TkvSQLDB>& DB, std::unique_ptr<TkvSQLDB>* LibDB,
                                              TkvPresentationType LibraryType) {
  LockSelection();
  try {
    const String DataPath = IncludeTrailingPathDelimiter(GetFileMgr()->DataPath());
    DB = TlmDatabase::OpenPresentationLayout(FDBFile, DataPath);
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
    DB->BeginTransactionImmediate();
  } catch (...) {
    if (LibDB) LibDB->reset();
    DB.reset();
    UnLockSelection();
    throw;
  }
}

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
        TkvPresentationsLoader::CleanupThemes(*DB);
        TkvPresentationsLoader::CleanupResources(*DB);
      }
      DB->Commit();
      RefreshDataInline(SelectionList.release());
      Repaint();
    } catch (...) {
      if (DB->TransCount() > 0) DB->Rollback();
      throw;
    }
  } catch (...) {
    Release();
    throw;
  }
  Release();
}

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
  Resource.release();
  DB.ExecSQL(SQLFormat(u"UPDATE presentation SET order_index=order_index+%d WHERE group_level=0 AND order_index >= %d",
                       {1, OrderIndex}));
  TkvPresentationsLoader::PresentationToDB(GetFileMgr(), DB, P.get(), 0, OrderIndex, true, true);
  return 1;
}

// --- Adds from the caller and from the library lists -----------------------------------------

// --- Updates from the libraries --------------------------------------------------------------

// --- The selected item -----------------------------------------------------------------------

void TkvScheduleSelector::UpdatePresentation(TkvPresentation* Presentation) {
  if (!Active() || !Presentation) return;
  LockSelection();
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
        TkvPresentationsLoader::PresentationToDB(GetFileMgr(), *DB, Presentation, 0, FPresentation->OrderIndex(), false,
                                                 true);
        DB->Commit();
      } catch (...) {
        DB->Rollback();
        throw;
      }
    }
    SetModified(true);
    TkvPresentationsLoader::UpdatePresentation(FPresentation.get(), Presentation);
    FLastHash = TkvPresentationsLoader::PresentationToHash(FPresentation.get());
  } catch (...) {
    Unlock();
    throw;
  }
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
  if (!Active() || !Presentation || Presentation->SlideCount() == 0) return;
  TkvLockScope<TkvPresentation> L(Presentation);
  TkvUpdateBatch B(Presentation);
  const std::unique_ptr<TkvBucketList> Sel = BuildSelectionList();
  int32_t Current = 1;
  const int64_t Focused = SelectedIndex() > 0 ? FDataSourceSchedule->GetRowID(SelectedIndex()) : 0;
  if (Focused != 0 && TkvDataSourceSchedule::GetRecTypeRowID(Focused) == ScheduleRecTypeSlide) {
    const int32_t I = Presentation->IndexOfSlideByID(TkvDataSourceSchedule::GetTrueRowID(Focused));
    if (I >= 0) Current = I + 1;
  }
  Presentation->SetCurrentSlideNumLow(Current);
  for (int32_t I = 0; I < Presentation->SlideCount(); ++I) {
    TkvSlide* Slide = Presentation->Slides(I);
    Slide->SetSelected(Sel && Sel->Exists(TkvDataSourceSchedule::DBRowIDToRowID(Slide->RowID(), 1)));
    Slide->UnSelectElementsLow(false);
  }
}

void TkvScheduleSelector::UpdateSelectedFromResource() {
  if (!Active()) return;
  const std::unique_ptr<TkvInt64List> Rows = BuildSelectionOrderedList();
  std::unique_ptr<TkvSQLDB> DB, None;
  BeginScheduleUpdate(DB, nullptr, ptNone);
  try {
    if (Rows) {
      const String DataPath = IncludeTrailingPathDelimiter(GetFileMgr()->DataPath());
      TkvBucketList Seen(64, 4);
      TkvSelectorRootNode* Root = FDataSourceSchedule->Data()->RootNode.get();
      for (int32_t I = 0; I < Rows->Count(); ++I) {
        int64_t Item = ItemOf(*Rows, I);
        if (TkvDataSourceSchedule::GetRecTypeRowID(Item) == ScheduleRecTypeSlide) {
          TkvSelectorNode* Node = Root ? Root->FindNode(Item) : nullptr;
          TkvSelectorNode* Parent = Node ? Node->ParentNode() : nullptr;
          if (!Parent || Parent == Root) continue;
          Item = Parent->RowID();
        }
        if (Seen.Exists(Item)) continue;
        Seen.Add(Item);
        std::unique_ptr<TkvPresentation> P = LoadFromScheduleDB(Item);
        if (!P) continue;
        // Which library row the item came from is not recorded: the library's database is
        // opened, and nothing is read from it.
        std::unique_ptr<TkvSQLDB> LibDB = P->PresentationType() == ptSong
                                              ? TkvPresentationsLoader::OpenSongDB(DataPath, true, false)
                                              : TlmDatabase::OpenFileTypeDB(DataPath, ptPresentation);
      }
    }
  } catch (...) {
    EndScheduleUpdate(DB, None, nullptr, true);
    throw;
  }
  EndScheduleUpdate(DB, None, nullptr, true);
}
