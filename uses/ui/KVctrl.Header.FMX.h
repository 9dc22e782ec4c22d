// The column header above the program's lists and grids: TkvHeader lays out its columns
// (TkvHeaderColumn, styled speed buttons, default style "kv.headercolumn.style") from left
// to right; the list that owns the header sorts, sizes its cells and saves the layout
// through the header's events.
//
// Columns: the header's TkvHeaderColumn children in child order, but for two internal
// columns the user never sees as columns (the background column behind all others, child
// 0, and the filler that takes the width left at the right) and the column being dragged;
// the invisible placeholder that holds a dragged column's slot counts. Count,
// GetHeaderColumn (nullptr out of range) and ColumnIndex use that order; hidden columns
// keep their index.
//
// Options of a column (Options reads the effective ones): hcoClickable, hcoMovable and
// hcoResizable only while the header has hoClickable, hoMovable and hoResizable; hcoHidden
// exactly while the column is not visible; without HitTest no hcoMovable nor
// hcoClickable. Default 47 (movable, resizable, clickable, sortable, hidable).
//
// The user:
//   - resizes a column by its right edge (a 3-wide strip with the west-east cursor), or
//     its left neighbour by its left edge: never below MinWidth (25 by default);
//     OnColumnTrack may change or refuse each step (begin, resize, end; begin and end
//     broadcast TkvMessageSizeBegin / TkvMessageSizeEnd for the form), OnColumnResize
//     follows each step;
//   - clicks a column (hcoClickable): the sorted column reverses its order, another one
//     sorts in the order it had last; OnColumnSort once per change;
//   - drags a column (hoMovable and the column's own hcoMovable) once the mouse moved more
//     than 6 units from the press: a placeholder keeps its slot, the column follows the
//     mouse (never left of the leading run of immovable columns), and a neighbour swaps
//     with the placeholder once the dragged column's edge passes a quarter of the
//     narrower of the two widths into it; the others slide there in 0.2 s. The drop
//     reports OnColumnDrag(from, to) and a drag never clicks;
//   - hides and shows columns from the context menu: one item per column without
//     hcoNotMenuable, enabled with hcoHidable, checked while shown; no hidable column, no
//     menu. OnColumnOptions follows every change of a column's Options, and
//     OnColumnVisibility every choice in the menu.
//
// The columns of one header form one radio group of the button, "hig_" + the header's
// name. Freeing an internal column outside the header's destruction (through Free) takes
// it out of the header and raises EComponentError "You cannot delete a column by
// default"; nothing is destroyed.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "FMX.Ani.h"
#include "FMX.Controls.h"
#include "FMX.Menus.h"
#include "KV.LibraryConsts.h"  // TkvSortOrder, the order a list is sorted in
#include "KVctrl.Button.FMX.h"

class TkvHeader;

enum TkvHeaderColumnOption : uint8_t {
  hcoMovable,
  hcoResizable,
  hcoClickable,
  hcoSortable,
  hcoHidden,
  hcoHidable,
  hcoNotMenuable
};
using TkvHeaderColumnOptions = TSet<TkvHeaderColumnOption>;
inline constexpr TkvHeaderColumnOptions DefaultHeaderColumnOptions{hcoMovable, hcoResizable, hcoClickable, hcoSortable,
                                                                   hcoHidable};

enum TkvHeaderOption : uint8_t { hoMovable, hoResizable, hoClickable };
using TkvHeaderOptions = TSet<TkvHeaderOption>;
inline constexpr TkvHeaderOptions DefaultHeaderOptions{hoMovable, hoResizable, hoClickable};

enum TkvHeaderColumnTrackState : uint8_t { ctsTrackBegin, ctsTrackResize, ctsTrackEnd };

class TkvHeaderColumn;

using TkvHeaderColumnDragEvent = std::function<void(TkvHeader* Header, int32_t FromIndex, int32_t ToIndex)>;
using TkvHeaderColumnResizeEvent = std::function<void(TkvHeader* Header, TkvHeaderColumn* Column)>;
using TkvHeaderColumnTrackEvent = std::function<void(TkvHeader* Header, TkvHeaderColumn* Column, float& Width,
                                                     TkvHeaderColumnTrackState State, bool& Allow)>;
using TkvHeaderColumnSortEvent = std::function<void(TkvHeader* Header, TkvHeaderColumn* Column)>;
using TkvHeaderColumnVisibilityEvent = std::function<void(TkvHeader* Header, TkvHeaderColumn* Column)>;
using TkvHeaderColumnOptionsEvent = std::function<void(TkvHeader* Header, TkvHeaderColumn* Column)>;

class TkvHeaderColumn : public TkvSpeedButton {
 public:
  // The left sizing strip: a left press resizes the previous column by its right strip.
  class TLeftSplitterControl : public TControl {
   public:
    explicit TLeftSplitterControl(TComponent* AOwner) : TControl(AOwner) {}
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  };

  explicit TkvHeaderColumn(TComponent* AOwner);
  ~TkvHeaderColumn() override;

  // Frees the column (an internal one refuses, see the top of this file).
  void Free();

  TkvHeader* Header() const noexcept { return FHeader; }
  int32_t ColumnIndex() const;
  TkvSortOrder SortOrder() const noexcept { return FSortOrder; }
  void SetSortOrder(TkvSortOrder Value);
  float MinWidth() const noexcept { return FMinWidth; }
  void SetMinWidth(float Value);
  TkvHeaderColumnOptions Options() const { return EffectiveOptions(true); }
  void SetOptions(const TkvHeaderColumnOptions& Value);
  bool IsDragging() const noexcept { return FIsDragging; }
  void SetIsDragging(bool Value);
  bool IsSelected() const override { return FIsSelected && !FIsDragging; }
  void SetIsSelected(bool Value) override;
  void SetIsSelectedNoCheck(bool Value) override { SetIsSelected(Value); }
  bool IsSorting() const { return IsSelected() && Options().Contains(hcoSortable); }
  bool IsSortingAsc() const { return IsSorting() && FSortOrder == soAscending; }
  bool IsSortingDes() const { return IsSorting() && FSortOrder == soDescending; }
  const TSides& Sides() const noexcept { return FSides; }
  void SetSides(const TSides& Value);
  // The sizing strips (for the header and for tests).
  TControl* Splitter() const noexcept { return FSplitter; }
  TControl* LeftSplitter() const noexcept { return FLeftSplitter; }
  float NewX() const noexcept { return FNewX; }
  bool IsAnimating() const noexcept { return FIsAnimating; }

  void ApplyTriggers() override;
  String GetDefaultStyleLookupName() const override { return u"kv.headercolumn.style"; }
  void Click() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  bool ShowContextMenu(const TPointF& ScreenPosition) override;
  virtual void SplitterMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);

 protected:
  friend class TkvHeader;
  void Loaded() override;
  void ParentChanged() override;
  void ChangeOrder() override;
  void DoSetVisible(bool Value) override;
  void DoMatrixChanged(TObject* Sender) override;
  void Resize() override;
  void ApplyStyle() override;
  // Internal columns refuse to be freed; the header marks them when it goes.
  virtual void CheckCanFree() {}
  // The options with the header's and (with UseHitTest) the hit test's limits.
  TkvHeaderColumnOptions EffectiveOptions(bool UseHitTest) const;
  // The column whose right strip the left strip resizes.
  TkvHeaderColumn* PreviousColumn() const;
  void SplitterMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void SplitterMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
  void ApplySidesToStyle();
  void SlideTo(float X);
  void StopSlide();

  TkvHeader* FHeader = nullptr;
  mutable int32_t FColumnIndex = -1;
  TControl* FSplitter = nullptr;                  // a child
  TLeftSplitterControl* FLeftSplitter = nullptr;  // a child
  bool FMouseDown = false;
  TPointF FDownPos;
  TkvSortOrder FSortOrder = soAscending;
  float FMinWidth = 25;
  TkvHeaderColumnOptions FOptions = DefaultHeaderColumnOptions;
  bool FIsDragging = false;
  bool FIsSelected = false;
  TSides FSides = AllSides;
  float FNewX = 0;
  bool FIsAnimating = false;
  bool FResizing = false;

 private:
  // The button's own toggle on a release must not touch the sort selection: Click decides.
  bool FInButtonMouseUp = false;
  // A drag began since the last press: the release is no click.
  bool FDragged = false;
  TFloatAnimation* FSlide = nullptr;  // a child, made for the first slide
};

// The background and the filler column.
class TInternalColumn : public TkvHeaderColumn {
 public:
  explicit TInternalColumn(TComponent* AOwner) : TkvHeaderColumn(AOwner) {}
  bool IsCanFree() const noexcept { return FIsCanFree; }
  void SetIsCanFree(bool Value) { FIsCanFree = Value; }

 protected:
  void CheckCanFree() override;

 private:
  bool FIsCanFree = false;
};

class TkvHeader : public TStyledControl, public IItemsContainer {
 public:
  explicit TkvHeader(TComponent* AOwner);
  ~TkvHeader() override;

  TFmxObject* GetObject() override { return this; }
  int32_t GetItemsCount() const override { return Count(); }
  TFmxObject* GetItem(int32_t AIndex) const override { return GetHeaderColumn(AIndex); }

  const TkvHeaderOptions& Options() const noexcept { return FOptions; }
  void SetOptions(const TkvHeaderOptions& Value) { FOptions = Value; }
  const TSides& Sides() const noexcept { return FSides; }
  void SetSides(const TSides& Value);
  bool ShowColumnDividers() const noexcept { return FShowColumnDividers; }
  void SetShowColumnDividers(bool Value);

  int32_t Count() const { return int32_t(Columns().size()); }
  TkvHeaderColumn* GetHeaderColumn(int32_t Index) const;
  void ClearColumns();
  void MoveColumn(int32_t CurIndex, int32_t NewIndex);
  void OnColumnShowHideMenuItemClick(TObject* Sender);
  bool ShowContextMenu(const TPointF& ScreenPosition) override;
  void SetName(const String& NewName) override;
  TSizeF GetDefaultSize() const override;

  // The internal columns, the drag's state and the column menu (for the list and tests).
  TkvHeaderColumn* BKColumn() const noexcept { return FBKColumn; }
  TkvHeaderColumn* LastColumn() const noexcept { return FLastColumn; }
  TkvHeaderColumn* DragColumn() const noexcept { return FDragColumn; }
  TkvHeaderColumn* EmptyColumn() const noexcept { return FEmptyColumn; }
  bool Dragging() const noexcept { return FDragging; }
  TPopupMenu* ColumnMenu() const noexcept { return FColumnMenu.get(); }

  TkvHeaderColumnDragEvent OnColumnDrag;
  TkvHeaderColumnResizeEvent OnColumnResize;
  TkvHeaderColumnTrackEvent OnColumnTrack;
  TkvHeaderColumnSortEvent OnColumnSort;
  TkvHeaderColumnVisibilityEvent OnColumnVisibility;
  TkvHeaderColumnOptionsEvent OnColumnOptions;

 protected:
  friend class TkvHeaderColumn;
  void DoRealign() override;
  void DoRemoveObject(TFmxObject* AObject) override;
  void ChangeChildren() override;
  // The columns in child order (see the top of this file).
  std::vector<TkvHeaderColumn*> Columns() const;
  void SelectColumn(TkvHeaderColumn* Column);
  void ClearColumnIndexes();
  void BeginColumnDrag(TkvHeaderColumn* Column, float X);
  void ColumnDragMove(float X);
  void EndColumnDrag();
  void DropStep();
  void UpdateColumnSides();
  void UpdateSides(TkvHeaderColumn* Column, TkvHeaderColumn* Previous);
  bool IsInternal(const TkvHeaderColumn* Column) const { return Column == FBKColumn || Column == FLastColumn; }
  void SetGroupNames();

  TkvHeaderOptions FOptions = DefaultHeaderOptions;
  TSides FSides = AllSides;
  std::unique_ptr<TPopupMenu> FColumnMenu;
  bool FShowColumnDividers = true;
  TkvHeaderColumn* FBKColumn = nullptr;    // a child
  TkvHeaderColumn* FLastColumn = nullptr;  // a child
  TkvHeaderColumn* FDragColumn = nullptr;
  TkvHeaderColumn* FEmptyColumn = nullptr;  // a child while dragging
  float FMouseDownX = 0;
  float FMouseMoveX = 0;
  float FLastMousePos = 0;
  int32_t FMouseDir = 0;
  int32_t FDragColumnIndex = -1;
  float FDragColumnX = 0;
  bool FDragging = false;
};

// Registers TkvHeader and TkvHeaderColumn with their published properties, once.
void RegisterKVHeaderClasses();
