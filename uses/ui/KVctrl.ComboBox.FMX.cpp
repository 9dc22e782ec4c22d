/*
 * Runs a drop-down list over a string list that the combo owns. Each opening builds a new popup
 * and list box from the strings, and closing lets both go, so FPopup and FListBox are null while
 * nothing is dropped down. Index changes meet in SetItemIndexFire, which keeps index, open list
 * and text together. A choice made in the list is not applied during the close: DoClosePopup posts
 * it and MsgEvent sets it later. FInSelect marks text that follows an index, so that matching the
 * text does not reset that index.
 */
#include "KVctrl.ComboBox.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.Platform.h"
#include "KV.HighResTickCount.h"
#include "KV.MsgHandler.h"
#include "KVctrl.ColorCombo.FMX.h"
#include "KVctrl.ComboBoxEdit.FMX.h"
#include "KVctrl.FontCombo.FMX.h"
#include "KVctrl.Memo.FMX.h"
#include "KVctrl.ProgressBar.FMX.h"
#include "KVctrl.RadioButton.FMX.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"
#include "System.UITypes.h"

namespace {

constexpr uint16_t vkF4 = 0x73;

bool Modifiers(TShiftState Shift) { return Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt); }

bool AltAlone(TShiftState Shift) {
  return Shift.Contains(ssAlt) && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl);
}

}  // namespace

TkvCustomComboBox::TkvCustomComboBox(TComponent* AOwner)
    : TkvCustomCombo(AOwner), FPlacementRectangle(std::make_unique<TBounds>()) {
  SetCanFocus(true);
  FModalPopup = false;
  FMsgHandle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& Msg) { MsgEvent(Msg); });
}

TkvCustomComboBox::~TkvCustomComboBox() {
  // First, so that no posted apply or release reaches a combo being destroyed.
  TkvMsgHandler::RemoveHandle(FMsgHandle);
  Destroying();
  // Both pointers are cleared and the close handler removed before the delete, so that tearing
  // down the popup cannot run PopupClosed on a half-destroyed combo.
  FListBox = nullptr;
  if (FPopup) {
    TkvPopup* P = FPopup;
    FPopup = nullptr;
    P->OnClosePopup = nullptr;
    delete P;
  }
}

// --- Items ---

TStrings* TkvCustomComboBox::GetItems() {
  // Made on first use, with the change handler attached at once, so that every later edit of the
  // strings reaches ItemsChanged.
  if (!FItems) {
    FItems = std::make_unique<TStringList>();
    FItems->OnChange = [this](TObject*) { ItemsChanged(); };
  }
  return FItems.get();
}

void TkvCustomComboBox::SetItems(TStrings* Value) { GetItems()->Assign(*Value); }

// The cast is needed because asking for the count may create the list.
int32_t TkvCustomComboBox::Count() const { return const_cast<TkvCustomComboBox*>(this)->GetItems()->Count(); }

void TkvCustomComboBox::ItemsChanged() {
  // The text follows the new strings; the index stays.
  const int32_t Saved = FItemIndex;
  // Without the −1, SetItemIndexFire would find the index unchanged and return before it loads the
  // new text. A saved index of −1 does return there, and the text stays.
  FItemIndex = -1;
  SetItemIndexNoChange(Saved);
}

void TkvCustomComboBox::Clear() {
  if (FListBox) FListBox->Clear();
  GetItems()->Clear();
  // After the strings are cleared, because their change handler puts the old index back: from
  // index 2, ItemsChanged restores 2 with an empty text, and only this line makes it −1.
  FItemIndex = -1;
  SetTextNoChange(String());
  Repaint();
}

// --- Selection ---

void TkvCustomComboBox::SetItemIndex(int32_t Value) {
  // Set even when the index turns out to be equal: UpdateShownItem does nothing until SetItemIndex
  // has been called once. SetItemIndexNoChange leaves the flag alone.
  FPreItemIndexChanged = true;
  SetItemIndexFire(Value, true);
}

void TkvCustomComboBox::SetItemIndexNoChange(int32_t Value) { SetItemIndexFire(Value, false); }

void TkvCustomComboBox::SetItemIndexFire(int32_t Value, bool Fire) {
  if (Value == FItemIndex) return;
  FItemIndex = Value;
  // The text shown follows the index being set: matching it against the items must not
  // move the index (an index past the items shows an empty text and is kept).
  const bool WasInSelect = FInSelect;
  FInSelect = true;
  try {
    if (FListBox) {
      FListBox->SetItemIndex(Value);
      // The open list has the last word: if it settles on another index, that one is taken over
      // here and decides the text below.
      if (FListBox->ItemIndex() != Value) {
        FItemIndex = FListBox->ItemIndex();
        UpdateShownItem(Fire);
      }
    }
    const String S = FItemIndex >= 0 && FItemIndex < Count() ? GetItems()->Strings(FItemIndex) : String();
    if (Fire)
      SetText(S);
    else
      SetTextNoChange(S);
  } catch (...) {
    // The saved value is put back, not false, because this can run inside another call that has
    // set the flag.
    FInSelect = WasInSelect;
    throw;
  }
  FInSelect = WasInSelect;
  Repaint();
}

// The first height that is not 0 wins: the item's own, then ItemHeight, then that of the style's
// "Content"; without any of them the result is 0.
float TkvCustomComboBox::RowHeight(TListBoxItem* Item) {
  if (Item->Height() != 0) return Item->Height();
  if (FItemHeight != 0) return FItemHeight;
  TControl* Content = nullptr;
  FindStyleResource<TControl>(u"Content", Content);
  return Content ? Content->Height() : 0;
}

// Refreshes arrow and text from the current index. An open list is asked before the strings, and
// an index without an item gives an empty text; a style without "Content" leaves the text alone.
void TkvCustomComboBox::UpdateShownItem(bool Fire) {
  if (!FPreItemIndexChanged) return;
  if (FindStyleResource<TControl>(u"Arrow", FArrow)) FArrow->SetEnabled(FCanDropDown);
  TControl* Content = nullptr;
  if (!FindStyleResource<TControl>(u"Content", Content)) return;
  String S;
  if (FListBox) {
    if (TListBoxItem* Item = FListBox->ItemByIndex(FItemIndex)) {
      Item->SetHeight(RowHeight(Item));
      Item->ApplyStyleLookup();
      S = Item->Text();
    }
  } else if (FItemIndex >= 0 && FItemIndex < Count()) {
    S = GetItems()->Strings(FItemIndex);
  }
  const bool WasInSelect = FInSelect;
  FInSelect = true;
  try {
    if (Fire)
      SetText(S);
    else
      SetTextNoChange(S);
  } catch (...) {
    FInSelect = WasInSelect;
    throw;
  }
  FInSelect = WasInSelect;
}

void TkvCustomComboBox::MatchTextToItem() {
  const int32_t N = Count();
  // The comparison is exact, including case, and the first of several equal strings is the one
  // found.
  for (int32_t I = 0; I < N; ++I)
    if (GetItems()->Strings(I) == Text()) {
      if (FListBox) FListBox->SetItemIndex(I);
      return;
    }
  if (FInSelect) return;
  FItemIndex = -1;
  if (FListBox) FListBox->SetItemIndex(-1);
}

// --- Settings ---

void TkvCustomComboBox::SetItemWidth(float Value) {
  FItemWidth = Value < 0 ? 0 : Value;
  // A width under 0.001 counts as unset and follows the control: a combo 100 wide gets a popup of
  // 120. DoRealign and UpdatePopupSize use the same rule, so change them together.
  if (FPopup) FPopup->SetWidth(std::fabs(FItemWidth) < 0.001f ? Width() + 20 : FItemWidth);
}

void TkvCustomComboBox::SetItemHeight(float Value) {
  if (Value == FItemHeight) return;
  FItemHeight = Value;
  if (FListBox && FListBox->ItemHeight() != Value) {
    FListBox->SetItemHeight(Value);
    UpdateShownItem(false);
  }
}

void TkvCustomComboBox::SetListBoxResource(const String& Value) {
  FListBoxResource = Value;
  if (FListBox) FListBox->SetStyleLookup(Value);
}

void TkvCustomComboBox::SetPlacement(TPlacement Value) {
  FPlacement = Value;
  if (FPopup) FPopup->SetPlacement(Value);
}

void TkvCustomComboBox::SetPlacementRectangle(TBounds* Value) {
  FPlacementRectangle->Assign(Value);
  if (FPopup) FPopup->PlacementRectangle()->Assign(Value);
}

void TkvCustomComboBox::SetCanDropDown(bool Value) {
  FCanDropDown = Value;
  // The arrow exists only while a style is applied; UpdateShownItem sets its state again for a new
  // style.
  if (FArrow) FArrow->SetEnabled(Value);
}

// --- Drop-down ---

TkvComboBoxListBox* TkvCustomComboBox::CreateListBox() { return new TkvComboBoxListBox(this); }

void TkvCustomComboBox::DoPopup() {
  // With nothing to list, or dropping down turned off, no popup is built and the base class runs
  // its step in modal form.
  if (Count() == 0 || !FCanDropDown) {
    FModalPopup = true;
    TkvCustomCombo::DoPopup();
    return;
  }
  FModalPopup = false;
  // A second call while the popup exists closes it, which makes DropDown work as a toggle for F4.
  if (FPopup) {
    ClosePopup();
    return;
  }
  auto* P = new TkvPopup(this);
  P->SetParent(this);
  P->SetVisible(false);
  P->SetStyleLookup(u"kv.window.popup.style");
  P->SetPlacementTarget(this);
  P->SetStored(false);
  P->SetLocked(true);
  P->SetDragWithParent(true);
  // P is captured as well, so that PopupClosed can tell which popup is closing after FPopup has
  // been cleared or replaced.
  P->OnClosePopup = [this, P](TObject*) { PopupClosed(P); };
  P->SetPlacement(FPlacement);
  P->PlacementRectangle()->Assign(FPlacementRectangle.get());
  FPopup = P;

  TkvComboBoxListBox* L = CreateListBox();
  if (!L) {
    // Cleared before the throw, so the combo does not keep a pointer to the deleted popup.
    FPopup = nullptr;
    delete P;
    throw EArgumentNilException(Format(u"The function '%s' must not return nil value", {String(u"CreateListBox")}));
  }
  FListBox = L;
  L->SetParent(P);
  L->SetStored(false);
  L->SetAlign(TAlignLayout::Client);
  L->SetShowCheckboxes(false);
  if (!FListBoxResource.empty()) L->SetStyleLookup(FListBoxResource);
  L->SetItemHeight(FItemHeight);
  // One layout of the rows for all of them.
  L->BeginUpdate();
  try {
    L->Items()->Assign(*GetItems());
    for (int32_t I = 0; I < L->Count(); ++I) InitListItem(L->ItemByIndex(I));
  } catch (...) {
    L->EndUpdate();
    throw;
  }
  L->EndUpdate();
  // Only after the list is filled, since the index needs its rows to exist.
  L->SetItemIndex(FItemIndex);

  TkvCustomCombo::DoPopup();
  // Taken after the base class's step, so Escape returns to the index an OnPopup handler may have
  // set.
  FOldItemIndex = FItemIndex;
  if (!FPopup) return;  // closed by an OnPopup handler
  if (Count() > 0) {
    UpdatePopupSize();
    if (FItemIndex == -1)
      L->SetViewportPosition(TPointF(0, 0));
    else if (TListBoxItem* Sel = L->ItemByIndex(FItemIndex))
      L->ScrollToItem(Sel);
    P->Popup(false);
  }
  // Popup may already have been closed again by now; the lock is then not taken, as nothing would
  // release it. FPopupLock remembers that one PressedLockLeave is owed.
  if (FPopup == P) {
    PressedLockEnter();
    FPopupLock = true;
  }
}

void TkvCustomComboBox::UpdatePopupSize() {
  if (!FPopup || !FListBox) return;
  for (int32_t I = 0; I < FListBox->Count(); ++I) {
    TListBoxItem* Item = FListBox->ItemByIndex(I);
    // Heights are settled first, because the sum below reads them.
    Item->SetHeight(RowHeight(Item));
  }
  FPopup->ApplyStyleLookup();
  const float W = std::fabs(FItemWidth) < 0.001f ? Width() + 20 : FItemWidth;
  float ListHeight = 0;
  if (FListBox->ItemHeight() > 0) {
    // Fixed rows: 20 items, DropDownCount 8 and ItemHeight 19 give 8 × 19 = 152; with 3 items it
    // is 57.
    ListHeight = float(std::min(Count(), FDropDownCount)) * FListBox->ItemHeight();
  } else {
    int32_t Taken = 0;
    for (int32_t I = 0; I < FListBox->Count() && Taken < FDropDownCount; ++I) {
      TListBoxItem* Item = FListBox->ItemByIndex(I);
      // Rows placed above the top are neither added nor counted towards DropDownCount.
      if (Item->Position()->Y() < 0) continue;
      ListHeight += Item->Height();
      ++Taken;
    }
  }
  const float H = FPopup->Padding()->Top() + ListHeight + FListBox->BorderHeight() + FPopup->Padding()->Bottom();
  FPopup->SetSize(W, H);
}

void TkvCustomComboBox::PopupClosed(TkvPopup* P) {
  // Closed by itself (a click on an item or elsewhere) unless ClosePopup let it go first.
  const bool SelfClosed = P == FPopup;
  if (FDroppedDown && FPopupLock) {
    FPopupLock = false;
    PressedLockLeave();
  }
  DoClosePopup();
  // The delete is posted because P is still inside its own close call here; deleting it now would
  // pull the object from under that call.
  if (SelfClosed) FMsgHandle->PostMessage([this, P] { delete P; });
}

void TkvCustomComboBox::DoClosePopup() {
  // Read before FListBox is cleared. With no list the index equals FItemIndex, so nothing is
  // posted and the selection stays.
  const int32_t Index = FListBox ? FListBox->ItemIndex() : FItemIndex;
  FPopup = nullptr;
  FListBox = nullptr;
  if (Index != FItemIndex) FMsgHandle->PostMessage(MsgApplyItemIndex, Index, 0);
  TkvCustomCombo::DoClosePopup();
}

void TkvCustomComboBox::ClosePopup() {
  if (!FPopup) return;
  TkvPopup* P = FPopup;
  // Cleared before closing, so PopupClosed does not take the popup for self-closed and post a
  // second delete; this method deletes it below.
  FPopup = nullptr;
  if (P->IsOpen()) {
    P->ClosePopup();
  } else {
    // Never opened (an OnPopup handler closed it first): the close step runs here.
    PopupClosed(P);
  }
  // Removed so that the delete cannot start the close step once more.
  P->OnClosePopup = nullptr;
  delete P;
}

void TkvCustomComboBox::CancelPopup() {
  // Forgetting the list first makes DoClosePopup see no new index, so the highlighted row is
  // dropped instead of applied.
  FListBox = nullptr;
  ClosePopup();
}

void TkvCustomComboBox::MsgEvent(const Ref<IkvMsgHandleMsg>& Msg) {
  // The cast back to 32 bits keeps −1 as −1, so "no selection" survives the trip through the
  // message.
  if (Msg->Msg() == MsgApplyItemIndex) SetItemIndex(int32_t(Msg->wParam()));
}

// --- Keys ---

void TkvCustomComboBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // While dropped down, movement starts from the row highlighted in the list, which may differ
  // from FItemIndex.
  int32_t Index = FDroppedDown && FListBox ? FListBox->ItemIndex() : FItemIndex;
  if (Key == vkF4) {
    // The highlighted row is taken before DropDown closes the list.
    if (FDroppedDown) SetItemIndex(Index);
    DropDown();
    Key = 0;
    return;
  }
  TkvCustomCombo::KeyDown(Key, KeyChar, Shift);
  // Both zero means that the base class has used the key up.
  if (Key == 0 && KeyChar == 0) return;
  const int32_t N = Count();
  if (N == 0) return;
  // With a modifier held, only Escape, Home, End and Alt+Down go on from here.
  if (Modifiers(Shift) && Key != vkEscape && Key != vkHome && Key != vkEnd && !(Key == vkDown && AltAlone(Shift)))
    return;
  if (KeyChar != 0 || Key == vkBack) {
    const uint64_t Now = HighResTickCount64();
    // A pause of TypeAheadResetMs or more starts a new search word; quicker keys extend the old
    // one.
    if (Now - FLastTime >= TypeAheadResetMs) FFilter.clear();
    FLastTime = Now;
    if (KeyChar == vkBack || (KeyChar == 0 && Key == vkBack)) {
      if (!FFilter.empty()) FFilter.pop_back();
    } else {
      FFilter.push_back(KeyChar);
    }
    if (FFilter.empty()) {
      Index = 0;
    } else {
      Index = FItemIndex;
      // The first item that begins with the typed word wins, whatever its case: "be" finds
      // "Berlin" ahead of "Bern". Without a match Index stays at FItemIndex.
      for (int32_t I = 0; I < N; ++I)
        if (AnsiSameText(GetItems()->Strings(I).substr(0, FFilter.size()), FFilter)) {
          Index = I;
          break;
        }
    }
  } else {
    switch (Key) {
      case vkHome: Index = 0; break;
      case vkEnd: Index = N - 1; break;
      case vkPrior:
        // Pages are DropDownCount rows, stopped at the ends: with 8 rows, index 10 goes to 2 and
        // then to 0.
        if (Index > 0) Index = std::max(Index - FDropDownCount, 0);
        break;
      case vkNext:
        if (Index < N - 1) Index = std::min(Index + FDropDownCount, N - 1);
        break;
      case vkUp:
      // The clamp also covers "no selection": from −1, up gives −2 and down gives 0, and both end
      // at 0.
      case vkLeft: Index = std::clamp(Index - 1, 0, N - 1); break;
      case vkDown:
      case vkRight: Index = std::clamp(Index + 1, 0, N - 1); break;
      case vkEscape:
        // Without a popup Escape is left unhandled, for the form to use.
        if (!FPopup) return;
        CancelPopup();
        // Arrow keys have already changed FItemIndex while the list was open, so cancelling must
        // set the index from before the opening. One that no longer fits the items becomes −1.
        Index = FOldItemIndex >= 0 && FOldItemIndex < N ? FOldItemIndex : -1;
        break;
      default: return;
    }
  }
  // Moves the open list too, through SetItemIndexFire. Clearing the key below marks it as handled.
  SetItemIndex(Index);
  Key = 0;
  KeyChar = 0;
}

void TkvCustomComboBox::DialogKey(uint16_t& Key, TShiftState Shift) {
  if (Key == vkReturn && IsFocused()) {
    if (FDroppedDown)
      ClosePopup();
    else
      DropDown();
    Key = 0;
    return;
  }
  TkvCustomCombo::DialogKey(Key, Shift);
}

// --- Control ---

TSizeF TkvCustomComboBox::GetDefaultSize() const {
  Ref<IFMXDefaultMetricsService> M;
  if (TPlatformServices::Current().SupportsPlatformService(M) && M->SupportsDefaultSize(TComponentKind::Edit)) {
    const TSize S = M->GetDefaultSize(TComponentKind::Edit);
    return TSizeF(float(S.cx), float(S.cy));
  }
  // Used when the platform offers no default size for an edit.
  return TSizeF(100, 22);
}

void TkvCustomComboBox::DefineProperties(TFiler& Filer) {
  TkvCustomCombo::DefineProperties(Filer);
  // Older forms stored it; read and dropped.
  Filer.DefineProperty(u"UseSmallScrollBars", nullptr, nullptr, false);
}

void TkvCustomComboBox::DoAddObject(TFmxObject* AObject) {
  // While the list is open, rows added to the combo belong in the list, not among the combo's own
  // children.
  if (FListBox && dynamic_cast<TListBoxItem*>(AObject)) {
    FListBox->AddObject(AObject);
    return;
  }
  TkvCustomCombo::DoAddObject(AObject);
}

void TkvCustomComboBox::DoExit() {
  TkvCustomCombo::DoExit();
  // Losing the focus closes the list but keeps the highlighted row, as Return does.
  ClosePopup();
}

void TkvCustomComboBox::DoRealign() {
  TkvCustomCombo::DoRealign();
  if (FPopup) FPopup->SetWidth(std::fabs(FItemWidth) < 0.001f ? Width() + 20 : FItemWidth);
}

void TkvCustomComboBox::ApplyStyle() {
  TkvCustomCombo::ApplyStyle();
  UpdateShownItem(false);
}

void TkvCustomComboBox::FreeStyle() {
  // Points into the style, so it is dropped before the base class frees that.
  FArrow = nullptr;
  TkvCustomCombo::FreeStyle();
}

void RegisterKVComboBoxClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the calls below, so that one of them coming back here returns at once.
  Done = true;
  RegisterKVCustomComboClasses();
  RegisterKVPopupClasses();
  RegisterFmxListBoxClasses();
  Publish<TkvCustomComboBox, TkvCustomCombo>();
  // Published by the list combo box only: the font combo's items are its own.
  Publish<TkvComboBox, TkvCustomComboBox>()
      .Ordinal(u"DropDownCount", &TkvCustomComboBox::DropDownCount, &TkvCustomComboBox::SetDropDownCount, 8)
      .Ordinal(u"ItemIndex", &TkvCustomComboBox::ItemIndexNoChange, &TkvCustomComboBox::SetItemIndex, -1)
      .Float(u"ItemWidth", &TkvCustomComboBox::ItemWidth, &TkvCustomComboBox::SetItemWidth)
      .Float(u"ItemHeight", &TkvCustomComboBox::ItemHeight, &TkvCustomComboBox::SetItemHeight)
      .Str(u"ListBoxResource", &TkvCustomComboBox::ListBoxResource, &TkvCustomComboBox::SetListBoxResource)
      .Object(u"Items", &TkvCustomComboBox::GetItems, &TkvCustomComboBox::SetItems)
      .Stored(&TkvCustomComboBox::IsItemsStored)
      .Ordinal(u"CanDropDown", &TkvCustomComboBox::CanDropDown, &TkvCustomComboBox::SetCanDropDown, true);
  RegisterClass<TkvComboBox>(u"TkvComboBox");
  // The other controls whose styles share the combo styles' stream.
  RegisterKVProgressBarClasses();
  RegisterKVRadioButtonClasses();
  RegisterKVMemoClasses();
  RegisterKVColorComboClasses();
  RegisterKVFontComboClasses();
  RegisterKVComboBoxEditClasses();
}
