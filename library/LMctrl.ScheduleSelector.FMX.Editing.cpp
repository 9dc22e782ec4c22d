/*
 * Changes the content of an open schedule: it deletes items and slides, works out where a drop
 * lands, imports files and duplicates slides. Row ids of the list carry a record type, item or
 * slide, so they are converted to true ids before they are used on the slide table. Positions live
 * in order_index, per schedule for items and per item for slides. Deleting therefore closes gaps
 * afterwards, while a drop first finds its target and then shifts the later rows to make room.
 */
#include "LMctrl.ScheduleSelector.FMX.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "KV.BucketList.h"
#include "KV.DataSet.h"
#include "KV.FileSearch.h"
#include "KV.FileUtils.h"
#include "KV.GUID.h"
#include "KV.SQLDB.h"
#include "KV.SelectorNodes.h"
#include "KV.Utils.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsQuickInfo.h"
#include "LM.PresentationsShared.h"
#include "LM.SlideElementImage.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// Closes the gaps the deleted rows left: each run of rows between two deleted order indexes
// moves up by the number of deleted rows before it.
void CloseDeletedGaps(TkvSQLDB& DB, const String& Table, const String& Condition, std::vector<int32_t>& Orders) {
  if (Orders.empty()) return;
  // The ranges below need ascending order, and the rows come in the order of the selection.
  std::sort(Orders.begin(), Orders.end());
  const int32_t N = static_cast<int32_t>(Orders.size());
  // With 2 and 5 deleted, rows 3 and 4 move up by one here, and the statement after the loop moves
  // rows from 6 on by two. Neighbouring deletions give an empty range. Working upwards keeps a
  // moved row out of the later ranges.
  for (int32_t K = 0; K + 1 < N; ++K)
    DB.ExecSQL(SQLFormat(u"UPDATE %s SET order_index=order_index-%d WHERE %s order_index > %d and order_index < %d",
                         {Table, K + 1, Condition, Orders[size_t(K)], Orders[size_t(K) + 1]}));
  DB.ExecSQL(SQLFormat(u"UPDATE %s SET order_index=order_index-%d WHERE %s order_index > %d",
                       {Table, N, Condition, Orders[size_t(N) - 1]}));
}

// Reads the row's order index, then deletes the row.
int32_t DeleteOrderedRow(TkvSQLDB& DB, const String& Table, int64_t RowID) {
  // The index has to be read while the row exists. Callers collect these values over several
  // deletions and close the gaps afterwards, so all of them refer to the numbering before the
  // first shift.
  const int32_t Order = static_cast<int32_t>(
      DB.ExecSQLResultInt(SQLFormat(u"SELECT order_index FROM %s WHERE RowID = %d", {Table, RowID})));
  DB.ExecSQL(SQLFormat(u"DELETE FROM %s WHERE RowID = %d", {Table, RowID}));
  return Order;
}

}  // namespace

// Index is a list row. ptNone comes back when no schedule is open or when the lookup leaves the
// type unset.
TkvPresentationType TkvScheduleSelector::GetPresentationType(int32_t Index) {
  TkvPresentationType T = ptNone;
  if (!FDataSourceSchedule || !FDataSourceSchedule->Active()) return T;
  GetScheduleInfo(FDataSourceSchedule->GetRowID(Index), T);
  return T;
}

// Index counts items from 1 and ignores slides, unlike the list row taken by GetPresentationType.
// Index 1 is the root's child 0; anything out of range gives 0.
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

// Deletes either items or slides, in one transaction. As soon as one item is among the rows, the
// items go and the selected slides are passed over; slides are deleted on their own only if no
// item is selected.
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
        // The slide ids are needed for the thumbnail cache, so they are read before the item's row
        // is deleted.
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
        // Skips rows that are no longer in the tree and rows that sit directly under the root,
        // which are not slides.
        if (!Item || Item == Root) continue;
        auto It = std::find_if(Groups.begin(), Groups.end(), [&](const auto& G) { return G.first == Item->RowID(); });
        if (It == Groups.end()) {
          Groups.push_back({Item->RowID(), {}});
          // push_back may move the vector's storage, so the iterator is taken anew.
          It = Groups.end() - 1;
        }
        // A slide listed twice counts once; otherwise the size check below would compare the wrong
        // number with the item's slides.
        if (std::find(It->second.begin(), It->second.end(), RowID) == It->second.end()) It->second.push_back(RowID);
      }
      for (const auto& [ItemID, Slides] : Groups) {
        TkvSelectorNode* Item = Root->FindNode(ItemID);
        // An item whose slides are all selected is left whole. Of three slides, two can be
        // deleted, but selecting all three deletes none of them.
        if (!Item || static_cast<int32_t>(Slides.size()) >= Item->ChildCount()) continue;
        // The item gets a new revision id and new layout and thumbnail revisions, since its
        // content changes although its own row stays.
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
      // Runs inside the transaction, so if the clean-up fails, the rollback brings back the
      // deleted rows as well.
      TkvPresentationsLoader::CleanupThemes(DB);
      TkvPresentationsLoader::CleanupResources(DB);
    }
    DB.Commit();
  } catch (...) {
    DB.Rollback();
    throw;
  }
  // Leaving out whole items can mean that nothing was deleted. The schedule then isn't marked as
  // modified.
  if (!Deleted) return;
  SetModified(true);
  // The cached thumbnails go after the commit; a rollback leaves them in place for the rows that
  // return.
  if (Dropped.Count() > 0) ClearThumbnailCache(Dropped);
}

// Loads an item as an object of its own, which the caller owns, apart from the cached selected
// item. Null means no database, an id below 1 or no such row.
std::unique_ptr<TkvPresentation> TkvScheduleSelector::LoadFromScheduleDB(int64_t PresID) {
  if (!FDataSourceSchedule || !FDataSourceSchedule->DB() || PresID <= 0) return nullptr;
  TkvSQLDB& DB = *FDataSourceSchedule->DB();
  std::unique_ptr<TkvDataSet> Row =
      DB.ExecSQLResultTable(SQLFormat(u"SELECT presentation_type FROM presentation WHERE rowid=%d", {PresID}));
  if (!Row->First()) return nullptr;
  const auto Type = static_cast<TkvPresentationType>(Row->GetField(0)->AsInteger());
  // The type is read first because it selects the default theme. Default and Global hold
  // references, so the bare pointers handed to the loader stay valid if SetGlobals runs meanwhile.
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
  // Both results start at 0, which stands for no target: an empty list, an index below 1, or a
  // position past the end without a drop into an item.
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
  // A slide row, or a drop that isn't into an item, refers to the row at Index itself. For a drop
  // into an item with Index 5 on the next item's row, row 4 gives the target. Index 1 has no row
  // before it, so the results stay 0.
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
  // These defaults describe an item placed at the end, and they also stand when the row's data
  // can't be read.
  OrderIndex = Count;
  if (!FDataSourceSchedule || Count == 0) return;
  int64_t Pres = 0, Slide = 0;
  if (DropNodeBot() && DropNodeParent()) {
    TkvSelectorNode* Item = DropNodeParent();
    Pres = Item->RowID();
    // Appends behind the item's slides. An item without child nodes gives 1, not 0.
    OrderIndex = std::max(Item->ChildCount(), 1);
    RecType = ScheduleRecTypeSlide;
  } else if (Index > Count) {
    // The order index counts items while Count is in list rows. Two items showing three slides
    // each fill eight rows, but a new item at the end gets 2.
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
  // An insertion names the parent: the item for a slide, 0 for an item, which has no parent. A
  // drop onto an existing row names that row, with its slide id if it is a slide.
  if (DropNew() || DropNode()) {
    PresRowID = RecType == ScheduleRecTypeSlide ? Pres : 0;
  } else {
    PresRowID = Pres;
    SlideRowID = RecType == ScheduleRecTypeSlide ? Slide : 0;
  }
}

// Does the work of GetDropTarget from row ids instead of a list position, and returns false when
// the ids don't fit the kind of drop. The results are written before the checks, so use them only
// after true.
bool TkvScheduleSelector::GetDropTargetByRowID(int64_t RowID, int64_t SlideRowID, int64_t& TargetRowID,
                                               int64_t& TargetSlideRowID, int32_t& RecType, int32_t& OrderIndex) {
  OrderIndex = GetCount();
  RecType = ScheduleRecTypePresentation;
  TargetRowID = 0;
  TargetSlideRowID = 0;
  TkvSelectorRootNode* Root =
      FDataSourceSchedule && FDataSourceSchedule->Active() ? FDataSourceSchedule->Data()->RootNode.get() : nullptr;
  TkvSelectorNode* Item = Root && RowID != 0 ? Root->FindNode(RowID) : nullptr;
  // FindNode searches slides too. A node that isn't directly under the root is no item and can't
  // be a target.
  if (Item && Item->ParentNode() != Root) Item = nullptr;
  if (DropNew()) {
    // A new item goes in front of the item RowID, or to the end when RowID is 0. A slide id makes
    // no sense here and is refused.
    if (RowID != 0) {
      if (SlideRowID != 0 || !Item) return false;
      OrderIndex = Root->IndexOfNode(Item);
    } else {
      OrderIndex = PresentationCount();
    }
  } else {
    if (!(DropNode() || DropOver()) || !Item) return false;
    if (SlideRowID != 0) {
      // The list stores slides under ids that carry their record type, so the database id is
      // converted before the search. A slide that doesn't belong to this item isn't found.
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
  // The same convention as in GetDropTarget, so both ways of finding a target feed MakeRoomForDrop
  // alike.
  if (DropNew() || DropNode()) {
    TargetRowID = RecType == ScheduleRecTypeSlide ? RowID : 0;
  } else {
    TargetRowID = RowID;
    TargetSlideRowID = RecType == ScheduleRecTypeSlide ? SlideRowID : 0;
  }
  return true;
}

// Shifts the rows from OrderIndex on to free the places for the dropped ones. With OrderIndex 1
// and two new slides, slides 1 and 2 become 3 and 4, and the new ones take 1 and 2.
void TkvScheduleSelector::MakeRoomForDrop(TkvSQLDB& DB, int32_t ItemCount, int32_t SlideCount, int64_t PresRowID,
                                          int64_t /*SlideRowID*/, int32_t RecType, int32_t OrderIndex) {
  SetModified(true);
  // A drop onto an existing row needs no new place, and an empty list has nothing to shift. The
  // schedule still counts as modified.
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
  // The target is worked out before the shift, because the shift changes the order indexes it is
  // read from.
  GetDropTarget(Index, PresRowID, SlideRowID, RecType, OrderIndex);
  MakeRoomForDrop(DB, ItemCount, SlideCount, PresRowID, SlideRowID, RecType, OrderIndex);
}

bool TkvScheduleSelector::PrepareDropTargetByRowID(TkvSQLDB& DB, int32_t ItemCount, int32_t SlideCount, int64_t RowID,
                                                   int64_t SlideRowID, int64_t& TargetRowID, int64_t& TargetSlideRowID,
                                                   int32_t& RecType, int32_t& OrderIndex) {
  // A refused target returns before MakeRoomForDrop, so the rows and the modified state stay as
  // they were.
  if (!GetDropTargetByRowID(RowID, SlideRowID, TargetRowID, TargetSlideRowID, RecType, OrderIndex)) return false;
  MakeRoomForDrop(DB, ItemCount, SlideCount, TargetRowID, TargetSlideRowID, RecType, OrderIndex);
  return true;
}

// --- Deleting, editing in place ---------------------------------------------------------------

bool TkvScheduleSelector::DoDeleteSelected() {
  // True means that the rows were handed to DeleteRows, not that something was deleted: selecting
  // all slides of an item leaves them in place.
  if (!CanDelete()) return false;
  std::unique_ptr<TkvInt64List> Rows = BuildSelectionOrderedList();
  if (!Rows) return false;
  DeleteRows(*Rows);
  return true;
}

// Returns the order index that the item had. It doesn't close the gap, start a transaction or mark
// the schedule as modified, so those stay with the caller.
int32_t TkvScheduleSelector::DeletePresentationRow(TkvSQLDB& DB, int64_t RowID) {
  const int64_t ID = TkvDataSourceSchedule::GetTrueRowID(RowID);
  const bool Item = TkvDataSourceSchedule::GetRecTypeRowID(RowID) == ScheduleRecTypePresentation;
  if (FPresenationInfo) FPresenationInfo->RemoveRowID(ID, Item);
  TkvBucketList Dropped(16, 4);
  if (Item) {
    // Collected before the delete below, since the slides are looked up through the item's id.
    TkvInt64List Slides;
    DB.ExecSQLWithIntArray(SQLFormat(u"SELECT rowid FROM slide WHERE presentation_id=%d", {ID}), Slides, false,
                           slaCopy);
    for (int32_t S = 0; S < Slides.Count(); ++S)
      Dropped.Add(TkvDataSourceSchedule::DBRowIDToRowID(static_cast<int64_t>(Slides.Items()[S]), ScheduleRecTypeSlide));
  }
  const auto Order = static_cast<int32_t>(
      DB.ExecSQLResultInt(SQLFormat(u"SELECT order_index FROM presentation WHERE RowID = %d", {ID})));
  DB.ExecSQL(SQLFormat(u"DELETE FROM presentation WHERE rowid = %d", {ID}));
  if (Dropped.Count() > 0) ClearThumbnailCache(Dropped);
  return Order;
}

void TkvScheduleSelector::EditFieldAtIndex(const String& FieldName, int32_t Index) {
  TkvSelectorLayout* Layout = ActiveLayout();
  if (!Layout || !FDataSourceSchedule) return;
  // Slide rows and item rows are drawn by different views, so the field is looked up in the view
  // that fits the row. A layout without that view or field makes this a no-op.
  TkvSelectorView* View = Layout->FindView(ViewTypeForIndex(Index) == vtSlide ? u"Slide" : u"Presentation");
  TkvSelectorContainer* Box = View ? View->GetItemByName(FieldName) : nullptr;
  if (!Box) return;
  // The row is scrolled into view before the editor opens on it.
  ScrollInView(Index, false);
  if (Box->EditData(Index)) SetModified(true);
}

void TkvScheduleSelector::EditTitleAtIndex(int32_t Index) { EditFieldAtIndex(u"title", Index); }

void TkvScheduleSelector::EditNoteAtIndex(int32_t Index) { EditFieldAtIndex(u"notes", Index); }

// --- Drags from outside ---------------------------------------------------------------------

bool TkvScheduleSelector::IsScheduleDropFile(const String& FileName) {
  // A shortcut is judged by the file it points to, not by its own extension.
  const String Path = ResolveLinkOrAlias(FileName, false);
  const TkvPresentationType Type = PresentationTypeFromFileName(Path);
  if (Type == ptVideo || Type == ptImage || Type == ptAudio || Type == ptPresentation || Type == ptPowerPoint)
    return true;
  // A recognised type outside the list above is refused here. Only files of unknown type go on to
  // the check of the schedule and presentation extensions.
  if (Type != ptNone) return false;
  const String Ext = ExtractFileExt(Path);
  return SameText(Ext, u".lmsx") || SameText(Ext, u".lmpx") || SameText(Ext, u".lms");
}

void TkvScheduleSelector::DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) {
  Operation = TDragOperation::None;
  TkvBaseSelector::DragOver(Data, Point, Operation);
  // A drag that starts inside the application keeps the base class's answer. For files from
  // outside that answer is thrown away and the file list decides.
  if (Data.Source) return;
  Operation = TDragOperation::None;
  // One usable file is enough to offer Copy, even if the others in the drag are not accepted.
  for (const String& File : Data.Files)
    if (IsScheduleDropFile(File)) {
      Operation = TDragOperation::Copy;
      break;
    }
}

// --- Selected and dragged types -------------------------------------------------------------

TkvPresentationTypes TkvScheduleSelector::GetSelectedTypes(const TkvInt64List* SelectedRecIDs, int64_t DstPresRowID,
                                                           bool& CanDropNode, bool& NeedKeyValidation,
                                                           bool& aPresSelected) {
  // These values stand for an empty selection, which returns an empty set.
  CanDropNode = true;
  NeedKeyValidation = true;
  aPresSelected = false;
  TkvPresentationTypes Result;
  if (!SelectedRecIDs || SelectedRecIDs->Count() == 0 || !FDataSourceSchedule) return Result;
  // The first row decides whether the whole selection is treated as items or as slides.
  aPresSelected = TkvDataSourceSchedule::GetRecTypeRowID(static_cast<int64_t>(SelectedRecIDs->Items()[0])) ==
                  ScheduleRecTypePresentation;
  NeedKeyValidation = aPresSelected;
  TkvSelectorRootNode* Root = FDataSourceSchedule->Data()->RootNode.get();
  int64_t Previous = 0;
  for (int32_t I = 0; I < SelectedRecIDs->Count(); ++I) {
    const auto RowID = static_cast<int64_t>(SelectedRecIDs->Items()[I]);
    TkvSelectorNode* Node = Root ? Root->FindNode(RowID) : nullptr;
    // Slides count under their item, so the type and the comparison with the destination use the
    // item.
    if (Node && TkvDataSourceSchedule::GetRecTypeRowID(RowID) == ScheduleRecTypeSlide) Node = Node->ParentNode();
    if (!Node || Node == Root) continue;
    const int64_t Item = Node->RowID();
    if (aPresSelected) {
      // An item can't be dropped into itself. For slides the rule is reversed: the flag stays true
      // only while they all belong to the destination, so slides from items 7 and 9 dropped on 7
      // give false.
      CanDropNode = CanDropNode && Item != DstPresRowID;
    } else {
      CanDropNode = CanDropNode && Item == DstPresRowID;
      NeedKeyValidation = Item != DstPresRowID;
    }
    // Neighbouring slides of one item need just one type lookup. The set takes repeats anyway, so
    // an item that turns up again later costs a lookup and nothing more.
    if (Item != Previous) {
      TkvPresentationType Type = ptNone;
      GetScheduleInfo(Item, Type);
      Result.Include(Type);
    }
    Previous = Item;
  }
  return Result;
}

TkvPresentationTypes TkvScheduleSelector::GetSelectedTypes(int64_t DstPresRowID, bool& CanDropNode,
                                                           bool& NeedKeyValidation, bool& aPresSelected) {
  std::unique_ptr<TkvInt64List> Rows = BuildSelectionOrderedList();
  // Rows may be null; the overload treats that like an empty selection.
  return GetSelectedTypes(Rows.get(), DstPresRowID, CanDropNode, NeedKeyValidation, aPresSelected);
}

TkvPresentationTypes TkvScheduleSelector::SelectedTypes() {
  bool CanDropNode, NeedKeyValidation, PresSelected;
  // Destination 0 will do, because the flags that depend on it are dropped here.
  return GetSelectedTypes(0, CanDropNode, NeedKeyValidation, PresSelected);
}

TkvPresentationType TkvScheduleSelector::DragDropType() {
  int64_t PresRowID = 0, SlideRowID = 0;
  int32_t RecType = 0, OrderIndex = 0;
  // Uses the same target rule as the drop itself. Between items the target id is 0, so the type
  // stays ptNone.
  GetDropTarget(DragIndex(), PresRowID, SlideRowID, RecType, OrderIndex);
  TkvPresentationType Type = ptNone;
  if (PresRowID != 0) GetScheduleInfo(PresRowID, Type);
  return Type;
}

// --- Whole files into the schedule ----------------------------------------------------------

bool TkvScheduleSelector::AddPowerPointFile(TkvSQLDB& DB, const String& Path, int32_t OrderIndex) {
  TlmFileMgr* FM = GetFileMgr();
  auto P = std::make_unique<TkvPresentation>(nullptr, ptPowerPoint);
  P->SetReady(false);
  // The title is the bare file name: Talk.pptx becomes Talk.
  P->SetTitle(ChangeFileExt(ExtractFileName(Path), String()));
  TkvSlide* Slide = P->CreateSlide();
  {
    // Both batches end with this block, the element's before the slide's, so pending updates are
    // finished before the item is written to the database.
    TkvUpdateBatch SlideBatch(Slide);
    TkvSlideElement* E = Slide->CreateElement(etPowerPoint, -1);
    TkvUpdateBatch Batch(E);
    E->SetUID(u"POWERPOINT");
    E->SetHidden(true);
    E->SetPosition(0, 0, 1, 1);
    E->SetMasterOverrides(TkvMasterOverrides{mofForeground});
    std::unique_ptr<TkvShowResource> R(P->CreateResource(rtPowerPoint, NewGUIDString()));
    if (auto* File = dynamic_cast<TkvImageResource*>(R.get())) {
      // Without a file manager there is nothing to make the path relative to, so the full path is
      // stored.
      File->SetOrgFileName(FM ? AbsolutePathToRelativePath(*FM, Path) : Path);
      File->SetFileName(Path);
      String Hash;
      // The hash, size and date are filled in as far as the file can be read; a failure here
      // doesn't stop the item from being added.
      if (HashFile(2, Path, Hash)) File->SetFileHash(Hash);
      TkvFileSearch Search(Path, kvFileAttrAnyFile);
      if (Search.Found()) {
        File->SetFileSize(Search.Size());
        File->SetModifiedDate(Search.TimeStamp());
      }
    }
    // Ownership passes to the painter, so R must not free the resource.
    E->ForegroundPainter()->SetResource(R.release());
    E->Changed();
  }
  TkvPresentationsLoader::PresentationToDB(FM, DB, P.get(), 0, OrderIndex, true, true);
  return true;
}

// Unpacks another schedule into a temporary folder, copies its items into DB from OrderIndex on
// and returns how many were added. The temporary folder is removed on every way out, and the open
// schedule stays open if the file is rejected.
int32_t TkvScheduleSelector::AppendScheduleFile(TkvSQLDB& DB, const String& FileName, int32_t OrderIndex) {
  TlmFileMgr* FM = GetFileMgr();
  const String Folder = IncludeTrailingPathDelimiter(
      CreateUniqueSubDir(IncludeTrailingPathDelimiter(FM->TempPath()) + u"pcImport", NewGUIDString() + u"-"));
  const auto RemoveFolder = [&Folder] {
    if (DirectoryExists(Folder)) DeleteFilesAndFolder(Folder + u"*", true);
  };
  int32_t Added = 0;
  try {
    TkvPresentationFile Package;
    Package.SetCleanUpOnClose(true);
    if (!OpenPackageFile(Package, FileName, Folder, Folder + u"main.db", false)) {
      RemoveFolder();
      return 0;
    }
    {
      // The copy is read on a connection of its own without the profile's databases attached:
      // the schedule's open transaction holds those.
      auto Src = std::make_unique<TkvSQLDB>(Folder + u"main.db", false, String());
      // Turns off SQLite's waiting for the disk. Losing this extracted copy in a crash does no
      // harm, as it is deleted afterwards.
      Src->ExecSQL(u"PRAGMA synchronous=OFF");
      TkvPresentationsLoader::CleanupFileFileNames(*Src, Folder + u"media/");
      // Marks stale thumbnails in the copy before its items are loaded, as opening a schedule
      // does.
      CheckDBGlobalTheme(Src.get());
      TkvInt64List Items;
      Src->ExecSQLWithIntArray(u"SELECT rowid FROM presentation WHERE group_level=0 ORDER BY group_level, order_index",
                               Items, false, slaCopy);
      const int32_t N = Items.Count();
      // Makes room in one step before the items are written. With three items and OrderIndex 2,
      // the old item 2 moves to 5, and the new ones go in from 2 on.
      DB.ExecSQL(
          SQLFormat(u"UPDATE presentation SET order_index=order_index+%d WHERE group_level=0 AND order_index >= %d",
                    {N, OrderIndex}));
      TkvPresentationRef Global;
      {
        std::lock_guard<TkvCriticalSection> Guard(*FPresLock);
        Global = FIGlobalTheme;
      }
      for (int32_t K = 0; K < N; ++K) {
        const auto RowID = static_cast<int64_t>(Items.Items()[K]);
        const auto Type = static_cast<TkvPresentationType>(
            Src->ExecSQLResultInt(SQLFormat(u"SELECT presentation_type FROM presentation WHERE rowid=%d", {RowID})));
        // The item is rendered with this selector's themes, so the default theme is chosen for
        // each item's type.
        const TkvPresentationRef Default = GetDefaultTheme(Type);
        std::unique_ptr<TkvPresentation> P(TkvPresentationsLoader::DBToPresentation(
            FM, nullptr, Src.get(), String(), Global ? Global->GetObject() : nullptr,
            Default ? Default->GetObject() : nullptr, Folder + u"media/", String(), RowID, false, true));
        if (!P) continue;
        // The media files move from the extracted copy into the schedule's folder.
        for (int32_t S = 0; S < P->SlideCount(); ++S) {
          TkvSlide* Slide = P->Slides(S);
          for (int32_t E = 0; E < Slide->ElementCount(); ++E)
            for (TkvElementPainter* Painter :
                 {Slide->Elements(E)->BackgroundPainter(), Slide->Elements(E)->ForegroundPainter()})
              if (auto* Image = Painter ? dynamic_cast<TkvImageResource*>(Painter->Resource()) : nullptr)
                if (Image->ResourceType() == rtImage) Image->SetMoveFile(true);
        }
        TkvPresentationsLoader::PresentationToDB(FM, DB, P.get(), 0, OrderIndex + K, true, true);
        ++Added;
      }
    }
    // The source connection has closed with the block above, so the package and then the folder
    // can go without an open database inside.
    Package.Close();
  } catch (...) {
    // Package and Src were declared inside the try block, so unwinding has already destroyed them
    // when the folder is deleted.
    RemoveFolder();
    throw;
  }
  RemoveFolder();
  return Added;
}

void TkvScheduleSelector::DragDrop(const TDragObject& Data, const TPointF& Point) {
  if (!Data.Source && !Data.Files.empty()) {
    const String Ext = ExtractFileExt(Data.Files.front());
    // A single schedule file opens as a document when none is open. With a schedule open, or with
    // several files, the files are added to the list instead.
    if (Data.Files.size() == 1 && !Active() && (SameText(Ext, u".lmsx") || SameText(Ext, u".lms")))
      OpenSchedule(Data.Files.front());
    else
      AddFilesFromList(Data.Files);
  }
  // The base class is called after the files have been handled, and for drags from inside the
  // application as well.
  TkvBaseSelector::DragDrop(Data, Point);
}

// --- Duplicating slides ---------------------------------------------------------------------

void TkvScheduleSelector::DuplicateSlides() {
  if (!CanDuplicateSlides()) return;
  int64_t PresID = 0;
  int32_t SlideNum = 0;
  FDataSourceSchedule->GetPresIDAndSlideNumFromIndex(SelectedIndex(), PresID, SlideNum);
  if (SlideNum < 1 || FDataSourceSchedule->GetRecType(SelectedIndex()) != ScheduleRecTypeSlide) return;
  // Works on a fresh copy of the item that holds the selected slide, not on the cached one.
  std::unique_ptr<TkvPresentation> P = LoadFromScheduleDB(TkvDataSourceSchedule::GetTrueRowID(PresID));
  if (!P) return;
  std::unique_ptr<TkvInt64List> Rows = BuildSelectionOrderedList();
  TkvBucketList Selected(16, 4);
  for (int32_t I = 0; Rows && I < Rows->Count(); ++I) {
    const auto RowID = static_cast<int64_t>(Rows->Items()[I]);
    // Slides of other items may be in the selection too. They do no harm, because their ids match
    // no slide of P below.
    if (TkvDataSourceSchedule::GetRecTypeRowID(RowID) == ScheduleRecTypeSlide)
      Selected.Add(TkvDataSourceSchedule::GetTrueRowID(RowID));
  }
  {
    TkvUpdateBatch Batch(P.get());
    // The current slide and the selection marks have to be in place before AddSlide, which is
    // given no slides of its own.
    P->SetCurrentSlideNum(SlideNum);
    for (int32_t I = 0; I < P->SlideCount(); ++I) P->Slides(I)->SetSelected(Selected.Exists(P->Slides(I)->RowID()));
    P->AddSlide(true);
  }
  // The batch has ended by now, so the item is handed over with its updates finished.
  UpdatePresentation(P.get());
}
