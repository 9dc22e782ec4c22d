/*
 * Turns mouse and key input on a dropped list into a pick for its combo, and colours the rows
 * while painting. Keys go to the combo through FComboBox, mouse moves only shift the list's own
 * index, and a release closes the parent popup. Without a combo, keys are handled as in a plain
 * list box.
 */
#include "KVctrl.ComboListBox.FMX.h"

#include "FMX.Controls.Popup.h"

TkvComboListBox::TkvComboListBox(TComponent* AOwner) : TCustomListBox(AOwner) {
  SetStyleLookup(GetDefaultStyleLookupName());
  SetItemHeight(20);
  // Null when the owner is missing or does not implement the interface.
  FComboBox = dynamic_cast<IkvComboListBoxCombo*>(AOwner);
}

bool TkvComboListBox::ItemsStored() const {
  for (int32_t I = 0; I < Count(); ++I)
    if (TListBoxItem* Item = ItemByIndex(I); Item && Item->Stored()) return false;
  return true;
}

void TkvComboListBox::DialogKey(uint16_t& Key, TShiftState Shift) {
  if (!FComboBox) {
    TCustomListBox::DialogKey(Key, Shift);
    return;
  }
  // Both key handlers share FInKey, so a DialogKey arriving during KeyDown is dropped too. The
  // catch lowers it again; left raised, it would shut out every later key.
  if (FInKey) return;
  FInKey = true;
  try {
    FComboBox->DialogKey(Key, Shift);
  } catch (...) {
    FInKey = false;
    throw;
  }
  FInKey = false;
}

void TkvComboListBox::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (!FComboBox) {
    TCustomListBox::KeyDown(Key, KeyChar, Shift);
    return;
  }
  if (FInKey) return;
  FInKey = true;
  try {
    FComboBox->KeyDown(Key, KeyChar, Shift);
  } catch (...) {
    FInKey = false;
    throw;
  }
  FInKey = false;
}

void TkvComboListBox::MouseMove(TShiftState Shift, float X, float Y) {
  TCustomListBox::MouseMove(Shift, X, Y);
  TListBoxItem* Item = ItemByPoint(X, Y);
  // Many moves arrive within one row; skipping a selected or current row keeps the Ctrl branch
  // from toggling it back and forth.
  if (!Item || !Item->Selectable() || Item->IsSelected() || Item->Index() == ItemIndex()) return;
  // At least partly inside the visible area.
  const TRectF R = AbsoluteToLocal(Item->LocalToAbsolute(Item->LocalRect()));
  if (R.Bottom <= 0 || R.Top >= Height()) return;
  if (MultiSelectStyle() == TMultiSelectStyle::Default) {
    if (Shift.Contains(ssCtrl))
      Item->SetIsSelected(!Item->IsSelected());
    else
      SelectRange(Selected() ? Selected() : Item, Item);
  }
  SetItemIndex(Item->Index());
}

void TkvComboListBox::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TCustomListBox::MouseUp(Button, Shift, X, Y);
  auto* Popup = dynamic_cast<TPopup*>(Parent());
  if (!Popup || !Popup->IsOpen() || !FComboBox) return;
  if (X >= 0 && Y >= 0 && X < Width() && Y < Height()) {
    TListBoxItem* Item = ItemByPoint(X, Y);
    // A release on an unselectable row leaves the popup open; one outside the list or on empty
    // space closes it with the index unchanged.
    if (Item && !Item->Selectable()) return;
    // The index must be set before ClosePopup, since the combo takes the pick at the close.
    if (Item) SetItemIndex(Item->Index());
  }
  Popup->ClosePopup();
}

void TkvComboListBox::ApplyStyle() {
  TCustomListBox::ApplyStyle();
  FindStyleResource<TBrushObject>(u"foreground", FTextBrush);
  FindStyleResource<TBrushObject>(u"foreground.selection", FSelectionTextBrush);
}

void TkvComboListBox::FreeStyle() {
  // Both brushes belong to the style's clone, so they are let go before the base frees it.
  FTextBrush = nullptr;
  FSelectionTextBrush = nullptr;
  TCustomListBox::FreeStyle();
}

bool TkvComboListBox::PaintContentChildren() {
  // The rows in view take the text colour of the list's style for their selection state.
  const float Top = ViewportPosition().Y;
  const float Bottom = Top + Height();
  for (int32_t I = 0; I < Count(); ++I) {
    TListBoxItem* Item = ItemByIndex(I);
    if (!Item || !Item->Visible()) continue;
    const float Y = Item->Position()->Y();
    if (Y + Item->Height() <= Top) continue;
    // Relies on the rows lying in ascending order. Scrolled to 50 with height 100 and rows of 20,
    // rows 0 and 1 are skipped, 2 to 7 coloured, and row 8 at 160 ends the loop.
    if (Y >= Bottom) break;
    TBrushObject* B = (I == ItemIndex() || Item->IsSelected()) ? FSelectionTextBrush : FTextBrush;
    if (!B) continue;
    TStyledSettings S = Item->StyledSettings();
    if (S.Contains(TStyledSetting::FontColor)) {
      // While FontColor is a styled setting the style decides the colour, so it is excluded for
      // the row's own colour to count.
      S.Exclude(TStyledSetting::FontColor);
      Item->SetStyledSettings(S);
    }
    if (Item->TextSettings()->FontColor() != B->Brush()->Color())
      Item->TextSettings()->SetFontColor(B->Brush()->Color());
  }
  return TCustomListBox::PaintContentChildren();
}
