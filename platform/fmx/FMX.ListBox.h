// The list box of the user-interface class library: TCustomListBox / TListBox, a scroll
// box whose content holds TListBoxItem rows, one under the other, as wide as the
// viewport.
//
// Items: ListItems / ItemByIndex are the rows in order (the visible ones take room; the
// others keep their index); Items is the same list as strings (adding a string adds a
// row with that text, deleting one frees its row, Clear frees them all). An ItemHeight
// above 0 gives every row that height, else each row keeps its own Height (19 by
// default). ItemsStored: the strings are stored only while every row is a plain row made
// from a string.
//
// Selection: ItemIndex is the current row (−1: none; an index out of range selects
// nothing); Selected is its item. MultiSelectStyle None: a click or a key selects one
// row. Default: a click toggles the row's IsSelected; the keys move the current row and
// Space toggles it. Extended: a click selects the row alone, Ctrl+click toggles it,
// Shift+click and Shift+keys select the range from the anchor (the row last clicked
// without Shift). Rows whose Selectable is off are passed over by the keys and ignore
// clicks. OnChange runs when ItemIndex changes. Keys: Up, Down, Home, End, Page Up and
// Page Down (a viewport's height of rows); the current row is scrolled into view
// (ScrollToItem: the least scrolling that shows the whole row).
//
// ShowCheckboxes shows each row's check box (the style's "check" part); a click on it, or
// Space with None or Extended, toggles the row's IsChecked and runs OnChangeCheck. Space
// acts once, on the typed character, whether it comes with its key or after it.
//
// Rows out of the viewport are neither styled nor painted: a row applies its style only
// once it is (partly) in view, and a row that leaves the view gives its style up (it is
// styled anew when it comes back), so that the tree holds the looks of the rows in view
// only however long the list. BorderHeight is what the list's height holds beside its
// rows: its padding and the viewport's distance to the box's edges.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.StdCtrls.h"
#include "System.Classes.h"

class TCustomListBox;

enum class TMultiSelectStyle : uint8_t { None, Default, Extended };

class TListBoxItem : public TTextControl {
 public:
  explicit TListBoxItem(TComponent* AOwner);
  ~TListBoxItem() override;

  TCustomListBox* ListBox() const;
  // The position among the list's rows (−1 outside a list).
  int32_t Index() const;
  bool IsSelected() const { return FIsSelected; }
  void SetIsSelected(bool Value);
  bool IsChecked() const { return FIsChecked; }
  void SetIsChecked(bool Value);
  bool Selectable() const { return FSelectable; }
  void SetSelectable(bool Value) { FSelectable = Value; }
  TSizeF GetDefaultSize() const override { return TSizeF(100, 19); }
  // Made from a string of Items (and so stored as one).
  bool FromString() const { return FFromString; }

  // Styles the row only while it is in the list's viewport.
  void PrepareForPaint() override;
  // A press on the row selects it in its list, as a press on the list there does.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  // The list's check part, and the look of the selection and the check.
  TControl* CheckPart() const { return FCheck; }
  // A trigger walk from the row: the look no longer holds just what its last restyle in
  // the plain state made of it.
  void StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) override;
  void ApplyTriggerEffect(TFmxObject* AInstance, const String& ATrigger) override;

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  void Resize() override;
  void DoSetVisible(bool Value) override;
  void ParentChanged() override;
  // A look its list kept from a row that left the view (still on the list's shelf, which
  // it leaves for this row within the root), else a clone.
  TFmxObject* CloneStyleResource(TFmxObject* Source) override;

 private:
  friend class TCustomListBox;
  friend class TListBoxStrings;
  bool FIsSelected = false;
  bool FIsChecked = false;
  bool FSelectable = true;
  bool FFromString = false;
  TControl* FCheck = nullptr;  // in the clone
  TCustomListBox* FList = nullptr;
  // Neither selected, checked, hovered nor focused: the state in which a row's look may be
  // passed on to another row.
  bool InPlainState() const { return !FIsSelected && !FIsChecked && !IsMouseOver() && !IsFocused(); }
  // Set when the row restyled in its plain state (not selected, checked, hovered or
  // focused, its look its only child), with the animation activity stamp then; dropped by
  // any trigger walk from the row since (the animations' own stamps tell of the others).
  bool FLookSettled = false;
  uint64_t FSettledAt = 0;
  // The spare look the last CloneStyleResource took, and the stamp it was settled at
  // (0: none or not settled).
  TFmxObject* FTakenLook = nullptr;
  uint64_t FTakenSettledAt = 0;
};

class TCustomListBox : public TCustomScrollBox, public IItemsContainer {
 public:
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;

  TFmxObject* GetObject() override { return this; }
  int32_t GetItemsCount() const override { return Count(); }
  TFmxObject* GetItem(int32_t AIndex) const override { return ItemByIndex(AIndex); }

  TStrings* Items() const { return FItems.get(); }
  int32_t Count() const { return int32_t(FRows.size()); }
  TListBoxItem* ListItems(int32_t Index) const { return ItemByIndex(Index); }
  TListBoxItem* ItemByIndex(int32_t Index) const;
  int32_t ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int32_t Value);
  TListBoxItem* Selected() const { return ItemByIndex(FItemIndex); }
  float ItemHeight() const { return FItemHeight; }
  void SetItemHeight(float Value);
  TMultiSelectStyle MultiSelectStyle() const { return FMultiSelectStyle; }
  void SetMultiSelectStyle(TMultiSelectStyle Value);
  bool ShowCheckboxes() const { return FShowCheckboxes; }
  void SetShowCheckboxes(bool Value);
  // The selected rows, in order.
  std::vector<TListBoxItem*> SelectedItems() const;
  void ClearSelection();
  void SelectRange(TListBoxItem* From, TListBoxItem* To);
  void ScrollToItem(TListBoxItem* Item);
  void Clear();
  float BorderHeight() const;
  bool ItemsStored() const;
  // The row under a point of the box (local coordinates), or nullptr.
  TListBoxItem* ItemByPoint(float X, float Y) const;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnChangeCheck;

 protected:
  friend class TListBoxItem;
  friend class TListBoxStrings;
  virtual void DoChange();
  virtual void DoChangeCheck(TListBoxItem* Item);
  // The selection by a left press at a point of the box (local coordinates).
  virtual void MouseSelect(float X, float Y, TShiftState Shift);
  TRectF DoCalcContentBounds() override;
  void ContentAddObject(TFmxObject* AObject) override;
  void ContentInsertObject(int32_t Index, TFmxObject* AObject) override;
  void ContentBeforeRemoveObject(TFmxObject* AObject) override;
  void ContentRemoveObject(TFmxObject* AObject) override;
  void DoEndUpdate() override;
  // The rows' places are to be worked out again.
  void InvalidateLayout();
  // Whether a row lies (partly) in the viewport.
  bool InView(const TListBoxItem* Item) const;
  void DoViewportPositionChange() override;
  // Paints the rows in view only (found by their places, without visiting the others).
  bool PaintContentChildren() override;
  // Only the rows in view are prepared for painting (and so restyled).
  bool PushContentToPrepare(std::vector<TControl*>& Stack) const override;
  void DoRealignContent(const TRectF& R) override;
  // A style resource that spare looks were copied from is gone: so are they.
  void FreeNotification(TObject* AObject) override;
  // The spare looks belong to the root the list is in: they go when it leaves it.
  void DoRootChanged() override;

 private:
  void RowsChanged();
  // The rows from the first in view on up to the first below the view (found by their
  // places, without visiting the others); hidden rows among them are not skipped.
  std::pair<size_t, size_t> RowsInView() const;
  // Takes the looks away from the styled rows out of view: those of rows in their plain
  // state are kept for the rows coming into view (paging restyles a screenful of rows),
  // the others freed.
  void DropHiddenStyles();
  // A kept look copied from Source for a row taking the Styled text settings from the
  // style, or nullptr; the caller owns it. SettledAt: the stamp of the row that gave it up
  // when that row left it settled (TListBoxItem), else 0.
  TFmxObject* TakeSpareLook(TFmxObject* Source, const TStyledSettings& Styled, uint64_t& SettledAt);
  void FreeSpareLooks();
  int32_t StepSelectable(int32_t From, int32_t Dir) const;
  void MoveCurrent(int32_t NewIndex, TShiftState Shift);

  std::unique_ptr<TStrings> FItems;
  std::vector<TListBoxItem*> FRows;        // the content's rows in order, not owned
  std::vector<TListBoxItem*> FStyledRows;  // the rows with a look, not owned
  // Looks kept for reuse with the resource each was copied from; they are children of
  // FLookShelf, a holder below the list (FMX.Types.h): in the list's root, so that a look
  // moves from row to shelf to row without leaving it, and out of reach of every walk
  // down the tree.
  struct TSpareLook {
    TFmxObject* Source;
    TFmxObject* Look;
    uint64_t SettledAt;
    TStyledSettings Styled;  // the text settings its last row took from the style
  };
  std::vector<TSpareLook> FSpareLooks;
  std::unique_ptr<TFmxObject> FLookShelf;
  int32_t FItemIndex = -1;
  int32_t FAnchor = -1;
  float FItemHeight = 0;
  TMultiSelectStyle FMultiSelectStyle = TMultiSelectStyle::None;
  bool FShowCheckboxes = false;
  bool FLayoutValid = false;
  float FLayoutWidth = -1;
  TRectF FLayoutBounds;
};

class TListBox : public TCustomListBox {
 public:
  using TCustomListBox::TCustomListBox;
};

// Registers the classes of this module with the class registry and publishes their
// properties, once.
void RegisterFmxListBoxClasses();
