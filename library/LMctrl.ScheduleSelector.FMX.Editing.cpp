#include "LMctrl.ScheduleSelector.FMX.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "KV.BucketList.h"
#include "KV.GUID.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "KV.Utils.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "System.SysUtils.h"

namespace {

// Closes the gaps the deleted rows left: each run of rows between two deleted order indexes
// moves up by the number of deleted rows before it.
void CloseOrderGaps(TkvSQLDB& DB, const String& Table, const String& Condition, std::vector<int32_t>& Orders) {
  if (Orders.empty()) return;
  std::sort(Orders.begin(), Orders.end());
  const int32_t N = static_cast<int32_t>(Orders.size());
  for (int32_t K = 0; K + 1 < N; ++K)
    DB.ExecSQL(SQLFormat(u"UPDATE %s SET order_index=order_index-%d WHERE %s order_index > %d and order_index < %d",
                         {Table, K + 1, Condition, Orders[size_t(K)], Orders[size_t(K) + 1]}));
  DB.ExecSQL(SQLFormat(u"UPDATE %s SET order_index=order_index-%d WHERE %s order_index > %d",
                       {Table, N, Condition, Orders[size_t(N) - 1]}));
}

// Reads the row's order index, then deletes the row.
int32_t DeleteOrderedRow(TkvSQLDB& DB, const String& Table, int64_t RowID) {
  const int32_t Order = static_cast<int32_t>(
      DB.ExecSQLResultInt(SQLFormat(u"SELECT order_index FROM %s WHERE RowID = %d", {Table, RowID})));
  DB.ExecSQL(SQLFormat(u"DELETE FROM %s WHERE RowID = %d", {Table, RowID}));
  return Order;
}

}  // namespace

TkvPresentationType TkvScheduleSelector::GetPresentationType(int32_t Index) {
  TkvPresentationType T = ptNone;
  if (!FDataSourceSchedule || !FDataSourceSchedule->Active()) return T;
  GetScheduleInfo(FDataSourceSchedule->GetRowID(Index), T);
  return T;
}

int64_t TkvScheduleSelector::GetPresentationRowID(int32_t Index) {
  if (!FDataSourceSchedule || !FDataSourceSchedule->Active()) return 0;
  TkvSelectorRootNode* Root = FDataSourceSchedule->Data()->RootNode.get();
  if (!Root || Index < 1 || Index > Root->ChildCount()) return 0;
  return Root->Children(Index - 1)->RowID();
}

int32_t TkvScheduleSelector::PresentationCount() {
  if (!FDataSourceSchedule || !FDataSourceSchedule->Active()) return 0;
  TkvSelectorRootNode* Root = FDataSourceSchedule->Data()->RootNode.get();
  return Root ? Root->ChildCount() : 0;
}

void TkvScheduleSelector::DeleteRows(const TkvInt64List& Rows) {
  if (!FDataSourceSchedule || !FDataSourceSchedule->Active() || Rows.Count() == 0) return;
  TkvSQLDB& DB = *FDataSourceSchedule->DB();
  TkvSelectorRootNode* Root = FDataSourceSchedule->Data()->RootNode.get();
  bool AnyItem = false;
  for (int32_t I = 0; I < Rows.Count() && !AnyItem; ++I)
    AnyItem = TkvDataSourceSchedule::GetRecTypeRowID(static_cast<int64_t>(Rows.Items()[I])) == 0;

  TkvBucketList Dropped(std::max(Rows.Count(), 1) * 4, 4);
  bool Deleted = false;
  DB.BeginTransactionImmediate();
  try {
    if (AnyItem) {
      std::vector<int32_t> Orders;
      for (int32_t I = 0; I < Rows.Count(); ++I) {
        const int64_t RowID = static_cast<int64_t>(Rows.Items()[I]);
        if (TkvDataSourceSchedule::GetRecTypeRowID(RowID) != 0) continue;
        if (FPresenationInfo) FPresenationInfo->RemoveRowID(RowID, true);
        TkvInt64List Slides;
        DB.ExecSQLWithIntArray(SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d", {RowID}), Slides, false,
                               slaCopy);
        for (int32_t S = 0; S < Slides.Count(); ++S)
          Dropped.Add(TkvDataSourceSchedule::DBRowIDToRowID(static_cast<int64_t>(Slides.Items()[S]), 1));
        Orders.push_back(DeleteOrderedRow(DB, u"presentation", RowID));
      }
      CloseOrderGaps(DB, u"presentation", u"group_level=0 AND", Orders);
      Deleted = !Orders.empty();
    } else {
      // Slides are grouped by their item, in the order the items first appear; every item
      // keeps at least one slide and has its own gaps closed and its own new revisions.
      std::vector<std::pair<int64_t, std::vector<int64_t>>> Groups;
      for (int32_t I = 0; I < Rows.Count(); ++I) {
        const int64_t RowID = static_cast<int64_t>(Rows.Items()[I]);
        TkvSelectorNode* Node = Root ? Root->FindNode(RowID) : nullptr;
        TkvSelectorNode* Item = Node ? Node->ParentNode() : nullptr;
        if (!Item || Item == Root) continue;
        auto It = std::find_if(Groups.begin(), Groups.end(), [&](const auto& G) { return G.first == Item->RowID(); });
        if (It == Groups.end()) {
          Groups.push_back({Item->RowID(), {}});
          It = Groups.end() - 1;
        }
        if (std::find(It->second.begin(), It->second.end(), RowID) == It->second.end()) It->second.push_back(RowID);
      }
      for (const auto& [ItemID, Slides] : Groups) {
        TkvSelectorNode* Item = Root->FindNode(ItemID);
        if (!Item || static_cast<int32_t>(Slides.size()) >= Item->ChildCount()) continue;
        DB.ExecSQL(SQLFormat(
            u"UPDATE presentation SET presentation_rev_uid=%s, layout_revision=%d, thumbnail_desired_rev=%d WHERE "
            u"rowid=%d",
            {QuotedStr(NewGUIDString()), GetGlobalGUID()->GetSeq64Int(), GetGlobalGUID()->GetSeq64Int(), ItemID}));
        std::vector<int32_t> Orders;
        for (int64_t RowID : Slides) {
          const int64_t SlideID = TkvDataSourceSchedule::GetTrueRowID(RowID);
          if (FPresenationInfo) FPresenationInfo->RemoveRowID(SlideID, false);
          Orders.push_back(DeleteOrderedRow(DB, u"slide", SlideID));
        }
        CloseOrderGaps(DB, u"slide", SQLFormat(u"presentation_id=%d AND", {ItemID}), Orders);
        Deleted = true;
      }
    }
    if (Deleted) {
      TkvPresentationsLoader::CleanupThemes(DB);
      TkvPresentationsLoader::CleanupResources(DB);
    }
    DB.Commit();
  } catch (...) {
    DB.Rollback();
    throw;
  }
  if (!Deleted) return;
  SetModified(true);
  if (Dropped.Count() > 0) ClearThumbnailCache(Dropped);
}

std::unique_ptr<TkvPresentation> TkvScheduleSelector::LoadFromScheduleDB(int64_t PresID) {
  if (!FDataSourceSchedule || !FDataSourceSchedule->DB() || PresID <= 0) return nullptr;
  TkvSQLDB& DB = *FDataSourceSchedule->DB();
  std::unique_ptr<TkvDataSet> Row =
      DB.ExecSQLResultTable(SQLFormat(u"SELECT presentation_type FROM presentation WHERE rowid=%d", {PresID}));
  if (!Row->First()) return nullptr;
  const auto Type = static_cast<TkvPresentationType>(Row->GetField(0)->AsInteger());
  const TkvPresentationRef Default = GetDefaultTheme(Type);
  TkvPresentationRef Global;
  {
    std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
    Global = FIGlobalTheme;
  }
  return std::unique_ptr<TkvPresentation>(TkvPresentationsLoader::DBToPresentation(
      GetFileMgr(), nullptr, &DB, String(), Global ? Global->GetObject() : nullptr,
      Default ? Default->GetObject() : nullptr, DB.DBFilePath() + u"media/", String(), PresID, FPreferDBGlobal, true));
}
