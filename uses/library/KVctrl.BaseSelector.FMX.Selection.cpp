// The list control's selection of items (marks, focus, Shift ranges and Ctrl toggles, the
// reports of changes) and the keyboard and mouse handling built on it: navigation by rows and
// pages, expanding and collapsing with the arrows, quick locate by typing, select-all, delete,
// the context-menu keys, clicks, click-to-edit, double clicks, the wheel and the start of a drag.
// Main thread.
#include "KVctrl.BaseSelector.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.Menus.h"
#include "FMX.Platform.h"
#include "KV.FormGeometry.h"
#include "KV.HighResTickCount.h"

namespace {

// A press must have been focused this long before a click on a selected item edits it, and
// the pointer must move more than this many pixels to start a drag (or to stop an edit).
constexpr uint32_t cEditFocusMs = 480;
constexpr float cDragThreshold = 6.0f;
// Up to this many items are invalidated one by one; more repaint the list once.
constexpr int32_t cPerItemRepaints = 10;

// Each axis is compared on its own and the limit itself does not count: with a distance of 6, a
// move of (6, 6) is still in place, while (6.5, 0) is beyond.
bool MovedBeyond(const TPointF& A, const TPointF& B, float Distance) {
  return std::fabs(A.X - B.X) > Distance || std::fabs(A.Y - B.Y) > Distance;
}

}  // namespace

// --- Marks and focus --------------------------------------------------------------------------

bool TkvBaseSelector::GetSelected(int32_t Index) const {
  // Items count from 1 and eight share a byte, so item 10 is bit 1 of byte 1. The limit here is
  // the size of the mark array, not the record count.
  if (Index < 1 || static_cast<size_t>((Index - 1) / 8) >= FSelectedItems.size()) return false;
  // With single selection the focus alone decides the answer, whatever the mark bits hold.
  if (!FMultiSelect) return Index == FSelectedIndex;
  return (FSelectedItems[static_cast<size_t>((Index - 1) / 8)] & (1u << ((Index - 1) % 8))) != 0;
}

// Sets or clears one mark and keeps FSelectedCount equal to the number of set bits. It does not
// ask CanSelect and does not touch the focus; the callers see to both.
void TkvBaseSelector::SetSelected(int32_t Index, bool Value) {
  if (Index < 1 || static_cast<size_t>((Index - 1) / 8) >= FSelectedItems.size()) return;
  uint8_t& Byte = FSelectedItems[static_cast<size_t>((Index - 1) / 8)];
  const auto Bit = static_cast<uint8_t>(1u << ((Index - 1) % 8));
  // Compares the bit itself rather than GetSelected, which answers by the focus in single
  // selection. Without this exit, setting a mark twice would count it twice.
  if (((Byte & Bit) != 0) == Value) return;
  if (Value) {
    Byte |= Bit;
    ++FSelectedCount;
  } else {
    Byte &= static_cast<uint8_t>(~Bit);
    --FSelectedCount;
  }
  // During a bulk change the caller repaints once at the end instead.
  if (!FSelectRangeQuick) InvalidateItem(Index);
}

// Without a layout or a scene there is nothing to redraw, and index 0 (no focus) is accepted, so
// callers may pass FSelectedIndex unchecked. The area invalidated reaches five pixels past the
// item on each side.
void TkvBaseSelector::InvalidateItem(int32_t Index) {
  if (Index < 1 || !FActiveLayout || !Scene()) return;
  TRectF R = GetItemRect(Index);
  if (R.IsEmpty()) return;
  R.Inflate(5, 5);
  InvalidateRect(R);
}

void TkvBaseSelector::RepaintOrHold() {
  if (IsUpdating())
    FWantChange = true;
  else
    Repaint();
}

// Drops all marks but leaves FSelectedIndex alone. The marked items must be invalidated before the
// array is wiped, since the old bits are what tells which items to redraw.
void TkvBaseSelector::ClearSelectedItems() {
  if (FSelectedCount > 0 && FSelectedCount <= cPerItemRepaints) {
    for (size_t B = 0; B < FSelectedItems.size(); ++B)
      if (FSelectedItems[B] != 0)
        for (int32_t Bit = 0; Bit < 8; ++Bit)
          if (FSelectedItems[B] & (1u << Bit)) InvalidateItem(static_cast<int32_t>(B) * 8 + Bit + 1);
  } else if (FSelectedCount > cPerItemRepaints) {
    RepaintOrHold();
  }
  // The array is sized anew to the present record count, so this is also where it follows a
  // changed list. Count / 8 + 1 gives 2 bytes for 10 records and 1 byte for an empty list; it is
  // never empty afterwards.
  const int32_t Count = FDataSource ? FDataSource->GetRecordCount() : 0;
  FSelectedItems.assign(static_cast<size_t>(Count / 8) + 1, 0);
  FSelectedCount = 0;
}

// Moves the focus and its bookmark together, without marks, repaint or report. An item that cannot
// be selected leaves both as they were; 0 passes the check and means no focus.
void TkvBaseSelector::SetSelectedIndexLow(int32_t Value) {
  if (FDataSource && Value > 0 && !FDataSource->CanSelect(Value)) return;
  FSelectedIndex = Value;
  if (!FDataSource) return;
  FSelectedBookMark = FDataSource->MakeBookMark(Value);
  FSelectedBookMark.SelectableOnly = true;
}

void TkvBaseSelector::SetSelectedIndex(int32_t Value) { SetMultiSelectIndex(Value, TShiftState(), false, false); }

// Forgets the Shift anchor and the last range along with the marks, so a later Shift selection
// cannot start from an item of the old selection. The old focus is invalidated before its index is
// lost.
void TkvBaseSelector::ClearFocusAndMarks() {
  FLastShiftSelect = 0;
  FLastSelectStart = 0;
  FLastSelectEnd = 0;
  ClearSelectedItems();
  InvalidateItem(FSelectedIndex);
  FSelectedIndex = 0;
  FSelectedBookMark.Index = 0;
  FSelectedBookMark.RowID = 0;
}

// Accepts the ends in either order. Marking passes over items that cannot be selected, while
// unmarking takes every item in the range.
void TkvBaseSelector::MarkRange(int32_t First, int32_t Last, bool Value) {
  if (First > Last) std::swap(First, Last);
  First = std::max(First, 1);
  // Items 3 to 12 are ten and are invalidated one by one; 3 to 13 are eleven and cause one
  // repaint.
  const bool Once = Last - First + 1 > cPerItemRepaints;
  const bool Quick = FSelectRangeQuick;
  if (Once) FSelectRangeQuick = true;
  for (int32_t I = First; I <= Last; ++I)
    if (!Value || FDataSource->CanSelect(I)) SetSelected(I, Value);
  // The earlier value comes back, so a caller that had already silenced the single repaints keeps
  // them silenced.
  FSelectRangeQuick = Quick;
  if (Once) RepaintOrHold();
}

// The common path of keyboard and mouse selection. Without modifiers one item replaces the
// selection, Shift marks a range from an anchor, and Ctrl toggles one item; Shift wins when both
// are down. Single selection takes the first way whatever the modifiers. Calls beyond the last
// item or during a drag are ignored.
void TkvBaseSelector::SetMultiSelectIndex(int32_t Value, TShiftState Shift, bool KeyEvent, bool AnchorTop) {
  // A key with Ctrl held therefore selects like the plain key and never toggles.
  if (KeyEvent) Shift.Exclude(ssCtrl);
  if (!FDataSource || Value > GetCount() || FDragging) return;
  // 0 (or less) is no item: the selection empties and nothing is focused.
  if (Value < 1) {
    if (FSelectedIndex == 0 && FSelectedCount == 0) return;
    ClearFocusAndMarks();
    if (FSelChangedLocked == 0) RepaintOrHold();
    SelectionChanged();
    return;
  }
  // An item that cannot be selected is only scrolled into view; selection and focus stay.
  if (!FDataSource->CanSelect(Value)) {
    ScrollInView(Value, AnchorTop);
    return;
  }
  FSelectRangeQuick = false;
  bool Changed = false;
  const bool ShiftDown = Shift.Contains(ssShift);
  const bool CtrlDown = Shift.Contains(ssCtrl);
  if (!FMultiSelect || (!ShiftDown && !CtrlDown)) {
    // A right click on a selected item keeps a multi-selection.
    const bool KeepForMenu = FMultiSelect && GetSelected(Value) && Shift.Contains(ssRight);
    if (!KeepForMenu && (Value != FSelectedIndex || FSelectedCount > 1)) {
      // A plain selection ends the Shift series, so the next Shift range is anchored at this item.
      FLastShiftSelect = 0;
      ClearSelectedItems();
      if (FSelectedIndex != Value) {
        InvalidateItem(FSelectedIndex);
        FSelectedIndex = 0;
      }
      SetSelected(Value, true);
      SetSelectedIndexLow(Value);
      FLastSelectStart = Value;
      FLastSelectEnd = Value;
      Changed = true;
    }
    ScrollInView(Value, AnchorTop);
  } else if (ShiftDown) {
    // The range already ends at this item, so there is nothing to mark or report.
    if (Value == FSelectedIndex) {
      ScrollInView(Value, AnchorTop);
      return;
    }
    // No range is remembered, as after the selection was emptied, so the focus stands in for it.
    // If there is no focus either, it stays 0 and the unmarking below is skipped.
    if (FLastSelectStart == 0) {
      FLastSelectStart = FSelectedIndex;
      FLastSelectEnd = FSelectedIndex;
    }
    // The anchor is set by the first Shift selection and kept by the following ones. From item 5,
    // Shift+Down twice marks 5 to 7; Shift+Up then unmarks 5 to 7 and marks 5 to 6. A Shift click
    // does not unmark the last range, so it adds to what is marked.
    if (FLastShiftSelect == 0) FLastShiftSelect = FSelectedIndex > 0 ? FSelectedIndex : Value;
    // A key moves the range's end: the range selected last goes first.
    if (KeyEvent && FLastSelectStart > 0) MarkRange(FLastSelectStart, FLastSelectEnd, false);
    InvalidateItem(FSelectedIndex);
    SetSelectedIndexLow(Value);
    MarkRange(FLastShiftSelect, Value, true);
    FLastSelectStart = std::min(FLastShiftSelect, Value);
    FLastSelectEnd = std::max(FLastShiftSelect, Value);
    ScrollInView(Value, AnchorTop);
    Changed = true;
  } else {
    // Ctrl ends the Shift series too; the next range starts from the focus left by this toggle.
    FLastShiftSelect = 0;
    ScrollInView(Value, AnchorTop);
    // The last selected item cannot be toggled off.
    if (GetSelected(Value) && FSelectedCount == 1) return;
    SetSelected(Value, !GetSelected(Value));
    // An item toggled off cannot keep the focus. The nearest marked item above takes it, and only
    // if there is none, the nearest below: with 2, 8 and 9 marked, toggling 8 off focuses 2.
    int32_t Focus = Value;
    if (!GetSelected(Value)) {
      Focus = 0;
      for (int32_t I = Value - 1; I >= 1 && Focus == 0; --I)
        if (GetSelected(I)) Focus = I;
      const int32_t Count = GetCount();
      for (int32_t I = Value + 1; I <= Count && Focus == 0; ++I)
        if (GetSelected(I)) Focus = I;
    }
    InvalidateItem(FSelectedIndex);
    SetSelectedIndexLow(Focus);
    FLastSelectStart = Focus;
    FLastSelectEnd = Focus;
    Changed = true;
  }
  // While the control updates the repaint waits for the end of the update.
  if (FSelChangedLocked == 0) RepaintOrHold();
  if (Changed) SelectionChanged();
}

// Lets callers pass results of plain arithmetic such as Focus - 1. In an empty list the value
// becomes 1, which is beyond the count and ignored, so this way never empties the selection.
void TkvBaseSelector::SelectIndexClamped(int32_t Value, TShiftState Shift, bool KeyEvent) {
  const int32_t Count = GetCount();
  if (Value > Count) Value = Count;
  if (Value < 1) Value = 1;
  SetMultiSelectIndex(Value, Shift, KeyEvent, false);
}

// Adds marks to those already set and leaves the focus where it is. Items that cannot be selected
// are skipped.
void TkvBaseSelector::SelectAll() {
  if (!FMultiSelect || !FDataSource) return;
  BeginUpdate();
  try {
    const int32_t Count = GetCount();
    FSelectRangeQuick = true;
    for (int32_t I = 1; I <= Count; ++I)
      if (FDataSource->CanSelect(I)) SetSelected(I, true);
    // The flag must be cleared on the failing path as well, or later single changes would no
    // longer be redrawn.
    FSelectRangeQuick = false;
    RepaintOrHold();
  } catch (...) {
    FSelectRangeQuick = false;
    EndUpdate();
    throw;
  }
  EndUpdate();
  // Comes after EndUpdate, because a report made during the update would only be noted, not sent.
  SelectionChanged();
}

void TkvBaseSelector::ClearSelection() {
  BeginUpdate();
  try {
    ClearFocusAndMarks();
    RepaintOrHold();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  SelectionChanged();
}

// --- Reports ----------------------------------------------------------------------------------

void TkvBaseSelector::UnLockSelection() {
  if (FSelChangedLocked == 0) return;
  if (--FSelChangedLocked == 0 && FWantSelChange) SelectionChanged();
}

void TkvBaseSelector::ResetWantSelChange() noexcept {
  FWantSelChange = false;
  FWantPreSelChange = false;
}

// Decides whether a change is reported now or held. During an update or a lock both reports are
// held. During a mouse press the early report goes out at once and the final one waits for
// EndMouseSelect.
void TkvBaseSelector::SelectionChanged() {
  if (IsUpdating() || FSelChangedLocked > 0) {
    FWantPreSelChange = true;
  } else {
    FirePreSelChange();
    if (!FSelMouseLocked) {
      FireSelChange();
      return;
    }
  }
  // Several held changes become one report, and the mouse flag is the one from the first of them.
  if (!FWantSelChange) {
    FWantSelChange = true;
    FWantInMouseSelect = FInMouseSelect;
  }
}

// --- Trees --------------------------------------------------------------------------------------

bool TkvBaseSelector::IsIndexExpandable(int32_t Index) {
  return Index != 0 && FActiveLayout && FActiveLayout->LayoutType() == sltOutline && FDataSource &&
         FDataSource->HasButton(Index);
}

bool TkvBaseSelector::IsButtonPos(const TPointF& Point) {
  if (!FActiveLayout || FActiveLayout->LayoutType() != sltOutline || !FDataSource) return false;
  const int32_t Index = GetItemIndexFromPos(Point);
  if (Index < 1 || Index > GetCount()) return false;
  const auto Depth = static_cast<float>(FDataSource->GetItemDepth(Index));
  // The point is turned into content coordinates by adding the horizontal scroll. With an outline
  // width of 16, the button of an item at depth 2 spans 32 to 48, both edges included.
  const float X = Point.X + FHScrollBarInfo->Value();
  return Depth * FOutlineWidth <= X && X <= (Depth + 1) * FOutlineWidth && FDataSource->HasButton(Index);
}

// --- Keyboard -----------------------------------------------------------------------------------

void TkvBaseSelector::First(TShiftState Shift) { SelectIndexClamped(1, Shift, true); }

void TkvBaseSelector::Last(TShiftState Shift) { SelectIndexClamped(GetCount(), Shift, true); }

// With a focus, a page moves the selection; without one, it only scrolls the view.
void TkvBaseSelector::PageUp(TShiftState Shift) {
  if (!FActiveLayout) return;
  const float Viewport = FVScrollBarInfo->ViewportSize();
  if (FSelectedIndex > 0) {
    const TRectF R = FActiveLayout->GetItemRect(FSelectedIndex);
    // The target lies four pixels less than a viewport from the far edge of the focused item. For
    // an item from 400 to 420 and a viewport of 200, that is 420 - 196 = 224.
    const int32_t I = FActiveLayout->GetNearestItemIndexFromOffset(TPointF(R.Left, R.Bottom - (Viewport - 4)));
    SelectIndexClamped(std::max(I, 1), Shift, true);
  } else if (FVScrollBarInfo->Visible()) {
    FVScrollBarInfo->SetValue(std::max(FVScrollBarInfo->Value() - Viewport, FVScrollBarInfo->Min()));
    VScrollChanged();
  }
}

void TkvBaseSelector::PageDown(TShiftState Shift) {
  if (!FActiveLayout) return;
  const float Viewport = FVScrollBarInfo->ViewportSize();
  if (FSelectedIndex > 0) {
    const TRectF R = FActiveLayout->GetItemRect(FSelectedIndex);
    // Mirrors PageUp, measured from the item's top: 400 + 196 = 596 in the same case.
    const int32_t I = FActiveLayout->GetNearestItemIndexFromOffset(TPointF(R.Left, R.Top + (Viewport - 4)));
    SelectIndexClamped(std::min(I, GetCount()), Shift, true);
  } else if (FVScrollBarInfo->Visible()) {
    const float Limit = std::max(FVScrollBarInfo->Max() - Viewport, 0.0f);
    FVScrollBarInfo->SetValue(std::min(FVScrollBarInfo->Value() + Viewport, Limit));
    VScrollChanged();
  }
}

// Key and KeyChar are passed by reference: a handler takes the key by setting both to 0, and
// clearing only one lets the navigation run.
bool TkvBaseSelector::ProcessKeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (OnKeyDown) {
    OnKeyDown(this, Key, KeyChar, Shift);
    if (Key == 0 && KeyChar == 0) return true;
  }
  return ProcessKeyDownLow(Key, KeyChar, Shift);
}

bool TkvBaseSelector::ProcessKeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (OnKeyUp) {
    OnKeyUp(this, Key, KeyChar, Shift);
    if (Key == 0 && KeyChar == 0) return true;
  }
  return false;
}

bool TkvBaseSelector::ProcessKeyDownLow(uint16_t& Key, char16_t& /*KeyChar*/, TShiftState Shift) {
  // Up and Down move by a whole row of the layout. With 4 columns, Down goes from item 6 to 10 and
  // Up to 2; a step past either end stops at the first or last item.
  const int32_t Cols = FActiveLayout ? std::max(FActiveLayout->Cols(), 1) : 1;
  const int32_t Focus = FSelectedIndex;
  switch (Key) {
    case vkPrior: PageUp(Shift); break;
    case vkNext: PageDown(Shift); break;
    case vkEnd: Last(Shift); break;
    case vkHome: First(Shift); break;
    case vkLeft: {
      // Left first collapses an expanded item, then goes to the parent, and otherwise to the
      // previous item. The step to the parent drops Shift, so it selects the parent alone.
      if (IsIndexExpandable(Focus) && FDataSource->IsExpanded(Focus)) {
        FDataSource->ExpandCollapseItem(Focus);
        break;
      }
      const int32_t Parent = FDataSource ? FDataSource->IndexOfParent(Focus) : Focus;
      if (Parent != Focus && IsIndexExpandable(Parent) && FDataSource->CanSelect(Parent))
        SelectIndexClamped(Parent, TShiftState(), true);
      else
        SelectIndexClamped(Focus - 1, Shift, true);
      break;
    }
    case vkUp: SelectIndexClamped(Focus - Cols, Shift, true); break;
    case vkRight:
      if (IsIndexExpandable(Focus) && !FDataSource->IsExpanded(Focus))
        FDataSource->ExpandCollapseItem(Focus);
      else
        SelectIndexClamped(Focus + 1, Shift, true);
      break;
    case vkDown: SelectIndexClamped(Focus + Cols, Shift, true); break;
    default: return false;
  }
  // A navigation key counts as used even when the selection could not move any further.
  Key = 0;
  return true;
}

void TkvBaseSelector::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TStyledControl::KeyDown(Key, KeyChar, Shift);
  // The inherited call comes first and may use up the key; nothing is done here once it has
  // cleared both values.
  if ((Key != 0 || KeyChar != 0) && !ProcessKeyDownLow(Key, KeyChar, Shift)) {
    // Ctrl+A arrives as the key A (the host types no control character).
    const bool CtrlA = Shift.Contains(ssCtrl) && (Key == u'A' || KeyChar == u'a' || KeyChar == u'A');
    if (CtrlA) {
      SelectAll();
      Key = 0;
      KeyChar = 0;
    } else if (!FReadOnly && (Key == vkDelete ||
                              (Key == vkBack && FBackSpaceDelete && (!FSearchLocator || FSearchLocator->AtStart())))) {
      if (DeleteSelected()) {
        Key = 0;
        KeyChar = 0;
      }
    }
  }
  // Keys without a character and control characters end here, as does Ctrl+A, whose KeyChar was
  // set to 0 above.
  if (KeyChar < 0x20) return;
  // Quick locate: the typed word finds an item, by the locator when it locates, else by the
  // data source's look-up; a letter that finds nothing is not added.
  const bool ByLocator = FSearchLocator && FSearchLocator->Visible() && FSearchLocator->Mode() == slmLocate;
  if (!ByLocator) {
    // Switching the timer off and on starts its interval again, so it runs from the latest
    // character.
    FQuickLocateTimer->SetEnabled(false);
    FQuickLocateTimer->SetEnabled(true);
  }
  FInQuickLocate = true;
  bool Found = false;
  try {
    if (ByLocator) {
      Found = FSearchLocator->LocateValue(KeyChar, FQuickLocateString);
    } else {
      // The attempt is made on a copy. After "ab", an "x" that finds nothing leaves "ab", and a
      // following "c" is looked up as "abc".
      String Text = FQuickLocateString + KeyChar;
      int32_t NewSelStart = 0;
      Found = LookUpValue(0, Text, NewSelStart);
    }
  } catch (...) {
    FInQuickLocate = false;
    throw;
  }
  FInQuickLocate = false;
  if (Found) FQuickLocateString += KeyChar;
}

void TkvBaseSelector::DialogKey(uint16_t& Key, TShiftState Shift) {
  if (!IsFocused()) {
    TStyledControl::DialogKey(Key, Shift);
    return;
  }
  if (Shift.Contains(ssCtrl) && Key == u'A') {
    SelectAll();
    Key = 0;
    return;
  }
  const bool ShiftF10 = Key == vkF10 && Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
  const bool MenuKey = Key == vkApps && !Shift.Contains(ssAlt);
  if ((ShiftF10 || MenuKey) && FActiveLayout) {
    Key = 0;
    // Scrolling comes before the rectangle is read, so the menu opens at the item's new place.
    ScrollInView(FSelectedIndex);
    // The focused row's top-left corner; the client's corner without a focused item.
    TPointF P(0, ClientRect().Top);
    if (FSelectedIndex > 0) {
      const TRectF R = GetItemRect(FSelectedIndex);
      P = TPointF(std::max(R.Left, 0.0f), std::max(R.Top, ClientRect().Top));
    }
    ShowContextMenu(LocalToScreen(P));
    return;
  }
  TStyledControl::DialogKey(Key, Shift);
}

bool TkvBaseSelector::ShowContextMenu(const TPointF& ScreenPosition) {
  if (OnContextPopup) {
    bool Handled = false;
    OnContextPopup(this, ScreenPosition, Handled);
    if (Handled) return true;
  }
  // The items are added before the inherited call, which shows the menu. A handler that reports
  // the request as handled prevents both.
  if (auto* Menu = dynamic_cast<TPopupMenu*>(PopupMenu())) AppendPopupMenuItems(Menu);
  return TStyledControl::ShowContextMenu(ScreenPosition);
}

// --- Mouse --------------------------------------------------------------------------------------

void TkvBaseSelector::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // The second press of a double click leaves the selection state alone; its position is kept for
  // DblClick, and the flag makes MouseUp skip its own work.
  if (Shift.Contains(ssDouble)) {
    FDblClickPress = true;
    FDblClickPos = TPointF(X, Y);
    TStyledControl::MouseDown(Button, Shift, X, Y);
    return;
  }
  FDblClickPress = false;
  FMouseDownPos = TPointF(X, Y);
  FWantDrag = false;
  FWantEdit = false;
  FMouseIndex = 0;
  FMouseShiftIndex = 0;
  FLastContainer = nullptr;
  // From here until EndMouseSelect, final change reports are held, including those for changes
  // made inside the inherited press.
  FSelMouseLocked = true;
  // The snapshot must be taken before the press changes the selection, since EndMouseSelect may
  // have to bring this state back.
  if (FDragDropNoSelect) FSavState = CreateSelectorState();
  // Measured before the inherited press can take the focus, so the click that focuses the list
  // does not start an edit.
  const bool FocusedLongEnough = IsFocused() && HighResTickCount() - FFocusTickCount > cEditFocusMs;
  // The inherited press takes the focus when the control may have it.
  TStyledControl::MouseDown(Button, Shift, X, Y);
  FInMouseSelect = true;
  // A selection put off until the release uses the modifiers of the press, not those held at the
  // release.
  FMouseShift = Shift;
  const TPointF P(X, Y);
  const int32_t Index = FDataSource ? GetItemIndexFromPos(P) : 0;
  if (Index >= 1 && Index <= GetCount()) {
    // A press on the tree button only expands or collapses. FMouseIndex stays 0, so the release
    // neither selects nor edits.
    if (Button == mbLeft && IsButtonPos(P)) {
      FDataSource->ExpandCollapseItem(Index);
      if (FDataSource->IsExpanded(Index)) ScrollInView(Index, FDataSource->GetLastItemIndex(Index), true);
    } else if (FDataSource->CanSelect(Index)) {
      ScrollInView(Index);
      if (!FMultiSelect || FDataSource->CanMultiSelect(Index, Shift)) {
        FMouseIndex = Index;
        // Has to be read before the item is selected below; afterwards each click would seem to
        // hit a selected item.
        if (Button == mbLeft) FWantEdit = GetSelected(Index);
        // A press on a selected item (or with Ctrl) waits for the release, so that dragging a
        // multi-selection keeps it.
        if (FMultiSelect && (GetSelected(Index) || Shift.Contains(ssCtrl)) && FSelectedCount > 0)
          FMouseShiftIndex = Index;
        else
          SelectIndexClamped(Index, Shift, false);
        if (Button == mbLeft) {
          FLastContainer = FActiveLayout ? FActiveLayout->GetContainerFromPos(P) : nullptr;
          FWantDrag = true;
          FWantEdit = FWantEdit && FocusedLongEnough;
        }
        FLastMouseRowID = FDataSource->GetRowID(Index);
      }
    }
  }
  FInMouseSelect = false;
}

void TkvBaseSelector::MouseMove(TShiftState Shift, float X, float Y) {
  TStyledControl::MouseMove(Shift, X, Y);
  if (FWantDrag && CanDragLow() && MovedBeyond(TPointF(X, Y), FMouseDownPos, cDragThreshold)) {
    // Cleared first, so further moves during the drag do not start another one.
    FWantDrag = false;
    BeginDragDrop(FMouseDownPos);
  }
}

void TkvBaseSelector::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TStyledControl::MouseUp(Button, Shift, X, Y);
  if (FDblClickPress) {
    FDblClickPress = false;
    return;
  }
  FInMouseSelect = true;
  // Lifts the hold first; a selection put off until now is then reported directly.
  EndMouseSelect(false);
  if (FMouseIndex > 0) {
    if (FMouseShiftIndex > 0) {
      FMouseShiftIndex = 0;
      SelectIndexClamped(FMouseIndex, FMouseShift, false);
    }
    // The edit waits for a timer, which gives a double click the chance to cancel it.
    if (Button == mbLeft && FWantEdit && !MovedBeyond(TPointF(X, Y), FMouseDownPos, cDragThreshold) && FLastContainer &&
        FLastContainer->Options().Contains(scoEditable))
      FTimerEdit->SetEnabled(true);
  }
  FWantDrag = false;
  FInMouseSelect = false;
}

void TkvBaseSelector::EndMouseSelect(bool RestoreSaved) {
  // During a drag the hold stays, and a later call has to end it.
  if (!FSelMouseLocked || FDragging) return;
  FSelMouseLocked = false;
  if (!FWantSelChange) return;
  if (RestoreSaved && FSavState) {
    // The snapshot is moved out, so it is used at most once.
    std::unique_ptr<TkvSelectorState> Saved = std::move(FSavState);
    if (Saved->SelectedBookMark.Index == 0) FSelectedIndex = 0;
    ApplySelectorState(Saved.get());
  } else {
    SelectionChanged();
  }
}

void TkvBaseSelector::DblClick() {
  // The first click of the pair may already have started the edit timer.
  FTimerEdit->SetEnabled(false);
  FWantEdit = false;
  const int32_t Index = FDataSource ? GetItemIndexFromPos(FDblClickPos) : 0;
  if (IsIndexExpandable(Index)) {
    // The button was served by the first press; toggling again here would undo it.
    if (IsButtonPos(FDblClickPos)) {
      EndMouseSelect(false);
      return;
    }
    if (!FActiveLayout->Options().Contains(sloOutlineNoDblClk)) {
      FDataSource->ExpandCollapseItem(Index);
      if (FDataSource->IsExpanded(Index)) ScrollInView(Index, FDataSource->GetLastItemIndex(Index), true);
      EndMouseSelect(false);
      return;
    }
  }
  if (Index >= 1 && Index <= GetCount() && FDataSource->CanSelect(Index)) TStyledControl::DblClick();
  EndMouseSelect(false);
}

void TkvBaseSelector::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) {
  TStyledControl::MouseWheel(Shift, WheelDelta, Handled);
  if (Handled || !FActiveLayout) return;
  // Deltas come in 1/120 notches; a touchpad's fractions scroll by fractions of a line.
  const double Step = std::fabs(WheelDelta / 120.0 * WheelScrollLines());
  const bool Horizontal = Shift.Contains(ssHorizontal);
  TkvSelectorScrollBarInfo* Bar = Horizontal ? FHScrollBarInfo.get() : FVScrollBarInfo.get();
  if (Bar->Visible()) {
    // One call scrolls at most one viewport. A delta of -60 with 3 lines per notch gives 1.5
    // steps; with a small change of 20 the bar moves 30 forward.
    const auto Amount = static_cast<float>(std::min<double>(Bar->ViewportSize(), Bar->SmallChange() * Step));
    const float Old = Bar->Value();
    const float New = WheelDelta < 0 ? std::min(Old + Amount, std::max(Bar->Max() - Bar->ViewportSize(), 0.0f))
                                     : std::max(Old - Amount, 0.0f);
    if (New != Old) {
      Bar->SetValue(New);
      if (Horizontal)
        HScrollChanged();
      else
        VScrollChanged();
    }
  }
  // The wheel counts as used even when the bar is hidden or already at its end.
  Handled = true;
}
