#include "LMctrl.ScheduleSelector.FMX.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.GUID.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "KV.Utils.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// Closes the gaps the deleted rows left: each run of rows between two deleted order indexes
// moves up by the number of deleted rows before it.
void CloseDeletedGaps(TkvSQLDB& DB, const String& Table, const String& Condition, std::vector<int32_t>& Orders) {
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
      CloseDeletedGaps(DB, u"presentation", u"group_level=0 AND", Orders);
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
        CloseDeletedGaps(DB, u"slide", SQLFormat(u"presentation_id=%d AND", {ItemID}), Orders);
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

// --- Drop positions ---------------------------------------------------------------------------

void TkvScheduleSelector::DragIndexToPresInfo(int32_t Index, int64_t& PresRowID, int64_t& SlideRowID) {
  PresRowID = 0;
  SlideRowID = 0;
  const int32_t Count = GetCount();
  if (!FDataSourceSchedule || Count == 0 || Index <= 0) return;
  int32_t Kind;
  if (Index <= Count)
    Kind = FDataSourceSchedule->GetRecType(Index);
  else if (DropNode())
    Kind = ScheduleRecTypePresentation;
  else
    return;
  // The row a node stands for: a slide gives its item and itself, an item itself.
  const auto Take = [&](TkvSelectorNode* Node, bool WithSlide) {
    if (!Node) return;
    if (TkvDataSourceSchedule::GetRecTypeRowID(Node->RowID()) == ScheduleRecTypeSlide) {
      if (TkvSelectorNode* Item = Node->ParentNode()) PresRowID = TkvDataSourceSchedule::GetTrueRowID(Item->RowID());
      if (WithSlide) SlideRowID = TkvDataSourceSchedule::GetTrueRowID(Node->RowID());
    } else {
      PresRowID = Node->RowID();
    }
  };
  if (!DropNode() || Kind == ScheduleRecTypeSlide) {
    Take(FDataSourceSchedule->GetNodeAtIndex(Index), true);
  } else if (Index != 1) {
    // Into an item at its end: the row before the drag index belongs to that item.
    Take(FDataSourceSchedule->GetNodeAtIndex(Index - 1), false);
  }
}

void TkvScheduleSelector::GetDropTarget(int32_t Index, int64_t& PresRowID, int64_t& SlideRowID, int32_t& RecType,
                                        int32_t& OrderIndex) {
  PresRowID = 0;
  SlideRowID = 0;
  RecType = ScheduleRecTypePresentation;
  const int32_t Count = GetCount();
  OrderIndex = Count;
  if (!FDataSourceSchedule || Count == 0) return;
  int64_t Pres = 0, Slide = 0;
  if (DropNodeBot() && DropNodeParent()) {
    TkvSelectorNode* Item = DropNodeParent();
    Pres = Item->RowID();
    OrderIndex = std::max(Item->ChildCount(), 1);
    RecType = ScheduleRecTypeSlide;
  } else if (Index > Count) {
    OrderIndex = PresentationCount();
  } else {
    TStringList Fields;
    Fields.Add(u"presentation_type");
    Fields.Add(u"order_index");
    TkvDataSet Row;
    if (!FDataSourceSchedule->PrepareRowData(Index, &Fields, &Row)) return;
    OrderIndex = Row.FindField(u"order_index")->AsInteger();
    RecType = Row.FindField(u"rectype")->AsInteger();
    Pres = Row.FindField(u"pres_rowid")->AsInt64();
    if (RecType == ScheduleRecTypeSlide) Slide = Row.FindField(u"slide_rowid")->AsInt64();
  }
  if (DropNew() || DropNode()) {
    PresRowID = RecType == ScheduleRecTypeSlide ? Pres : 0;
  } else {
    PresRowID = Pres;
    SlideRowID = RecType == ScheduleRecTypeSlide ? Slide : 0;
  }
}

bool TkvScheduleSelector::GetDropTargetByRowID(int64_t RowID, int64_t SlideRowID, int64_t& TargetRowID,
                                               int64_t& TargetSlideRowID, int32_t& RecType, int32_t& OrderIndex) {
  OrderIndex = GetCount();
  RecType = ScheduleRecTypePresentation;
  TargetRowID = 0;
  TargetSlideRowID = 0;
  TkvSelectorRootNode* Root =
      FDataSourceSchedule && FDataSourceSchedule->Active() ? FDataSourceSchedule->Data()->RootNode.get() : nullptr;
  TkvSelectorNode* Item = Root && RowID != 0 ? Root->FindNode(RowID) : nullptr;
  if (Item && Item->ParentNode() != Root) Item = nullptr;
  if (DropNew()) {
    if (RowID != 0) {
      if (SlideRowID != 0 || !Item) return false;
      OrderIndex = Root->IndexOfNode(Item);
    } else {
      OrderIndex = PresentationCount();
    }
  } else {
    if (!(DropNode() || DropOver()) || !Item) return false;
    if (SlideRowID != 0) {
      const int32_t Position = Item->IndexOf(TkvDataSourceSchedule::DBRowIDToRowID(SlideRowID, ScheduleRecTypeSlide));
      if (Position < 0) return false;
      OrderIndex = Position;
      RecType = ScheduleRecTypeSlide;
    } else if (DropNode()) {
      OrderIndex = std::max(Item->ChildCount(), 1);
      RecType = ScheduleRecTypeSlide;
    } else {
      OrderIndex = Root->IndexOfNode(Item);
    }
  }
  if (DropNew() || DropNode()) {
    TargetRowID = RecType == ScheduleRecTypeSlide ? RowID : 0;
  } else {
    TargetRowID = RowID;
    TargetSlideRowID = RecType == ScheduleRecTypeSlide ? SlideRowID : 0;
  }
  return true;
}

void TkvScheduleSelector::MakeRoomForDrop(TkvSQLDB& DB, int32_t ItemCount, int32_t SlideCount, int64_t PresRowID,
                                          int64_t /*SlideRowID*/, int32_t RecType, int32_t OrderIndex) {
  SetModified(true);
  if (GetCount() == 0 || !(DropNew() || DropNode())) return;
  if (RecType == ScheduleRecTypeSlide)
    DB.ExecSQL(SQLFormat(u"UPDATE slide SET order_index=order_index+%d WHERE presentation_id=%d AND order_index >= %d",
                         {SlideCount, PresRowID, OrderIndex}));
  else
    DB.ExecSQL(
        SQLFormat(u"UPDATE presentation SET order_index=order_index+%d WHERE group_level=0 AND order_index >= %d",
                  {ItemCount, OrderIndex}));
}

void TkvScheduleSelector::PrepareDropTarget(TkvSQLDB& DB, int32_t Index, int32_t ItemCount, int32_t SlideCount,
                                            int64_t& PresRowID, int64_t& SlideRowID, int32_t& RecType,
                                            int32_t& OrderIndex) {
  GetDropTarget(Index, PresRowID, SlideRowID, RecType, OrderIndex);
  MakeRoomForDrop(DB, ItemCount, SlideCount, PresRowID, SlideRowID, RecType, OrderIndex);
}

bool TkvScheduleSelector::PrepareDropTargetByRowID(TkvSQLDB& DB, int32_t ItemCount, int32_t SlideCount, int64_t RowID,
                                                   int64_t SlideRowID, int64_t& TargetRowID, int64_t& TargetSlideRowID,
                                                   int32_t& RecType, int32_t& OrderIndex) {
  if (!GetDropTargetByRowID(RowID, SlideRowID, TargetRowID, TargetSlideRowID, RecType, OrderIndex)) return false;
  MakeRoomForDrop(DB, ItemCount, SlideCount, TargetRowID, TargetSlideRowID, RecType, OrderIndex);
  return true;
}
