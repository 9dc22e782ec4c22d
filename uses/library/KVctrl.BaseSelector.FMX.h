// The base of the data-bound lists: the data source that holds a list's snapshot of row ids
// (TkvDataSourceSelector) and the list control with its selection of items (TkvBaseSelector).
// Items are addressed by 1-based indexes: item 1 is the first visible item, 0 means none.
//
// So far the control keeps its selection and answers which rows are selected and focused; the
// refresh thread, painting, layouts, keyboard and mouse are not part of it yet.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FMX.Controls.h"
#include "KV.Base.h"
#include "KV.DataSourceDataBase.h"
#include "KV.Int64List.h"

class TkvBaseSelector;
class TkvDataSourceSelector;
class TkvSQLiteDB;

// One snapshot of a list's rows, with the data source it belongs to.
class TkvDataSourceData : public TkvDataSourceDataBase {
 public:
  TkvDataSourceData(TkvDataSourceSelector* aParent, bool aUseNodes)
      : TkvDataSourceDataBase(aUseNodes), Parent(aParent) {}

  TkvDataSourceSelector* Parent = nullptr;
};

// The model behind a list: the snapshot shown now and the row behind each item. Each concrete
// list derives from it and answers its own database.
class TkvDataSourceSelector : public TkvObject {
 public:
  // With aOutlineView the snapshots carry a node tree, else flat id lists.
  explicit TkvDataSourceSelector(bool aOutlineView);
  ~TkvDataSourceSelector() override;

  // The list control that owns the data source; nil until it is attached to one.
  TkvBaseSelector* Selector() const noexcept { return FSelector; }
  bool OutlineView() const noexcept { return FOutlineView; }
  // The snapshot shown now (never nil).
  TkvDataSourceData* Data() const noexcept { return FData.get(); }

  // The list's database; none here, for the lists to answer.
  virtual TkvSQLiteDB* GetDB() { return nullptr; }
  // The visible node count of the tree, else the count of the visible ids.
  virtual int32_t GetRecordCount();
  // The row id of the visible node, or the visible id at position Index - 1; 0 for index 0 and
  // beyond the items.
  virtual int64_t GetRowID(int32_t Index);

 private:
  friend class TkvBaseSelector;

  TkvBaseSelector* FSelector = nullptr;
  bool FOutlineView = false;
  std::unique_ptr<TkvDataSourceData> FData;
};

// The styled control every data-bound list derives from.
class TkvBaseSelector : public TStyledControl {
 public:
  explicit TkvBaseSelector(TComponent* AOwner);
  ~TkvBaseSelector() override;

  // Owned from the call on; the previous one is freed. The selection is emptied and sized to
  // the new source's items (items beyond it count as not selected and cannot be selected).
  TkvDataSourceSelector* DataSource() const noexcept { return FDataSource.get(); }
  void SetDataSource(TkvDataSourceSelector* Value);

  // Several items may be selected (true at first); otherwise the focused item is the selection.
  bool MultiSelect() const noexcept { return FMultiSelect; }
  void SetMultiSelect(bool Value) noexcept { FMultiSelect = Value; }

  // False beyond the selection's items; without MultiSelect the focused item counts as
  // selected, else its own mark.
  bool GetSelected(int32_t Index) const;
  // Nothing beyond the selection's items; marks or clears the item and counts.
  void SetSelected(int32_t Index, bool Value);
  int32_t SelectedCount() const noexcept { return FSelectedCount; }

  // The focused item (0 none). SelectedIndexLow moves the focus and changes no mark.
  int32_t SelectedIndex() const noexcept { return FSelectedIndex; }
  void SetSelectedIndexLow(int32_t Value) noexcept { FSelectedIndex = Value; }

  // The row ids of the selected items in list order, owned by the caller; nil without a data
  // source.
  std::unique_ptr<TkvInt64List> BuildSelectionOrderedList() const;

 private:
  std::unique_ptr<TkvDataSourceSelector> FDataSource;
  bool FMultiSelect = true;
  // Item Index is bit (Index - 1) mod 8 of byte (Index - 1) div 8.
  std::vector<uint8_t> FSelectedItems;
  int32_t FSelectedCount = 0;
  int32_t FSelectedIndex = 0;
};
