/*
 * Gives a button the text, drop-down and key behaviour that combo boxes build on. Text changes run
 * through CheckTextChanged, which compares with FLastText and so decides whether OnChange fires. A
 * drop-down runs from DropDown through DoPopup to DoClosePopup, with FDroppedDown raised in
 * between; descendants override these steps.
 */
#include "KVctrl.CustomCombo.FMX.h"

#include "System.TypInfo.h"
#include "System.UITypes.h"

namespace {

constexpr uint16_t vkF4 = 0x73;

}  // namespace

TkvCustomCombo::TkvCustomCombo(TComponent* AOwner) : TkvCustomButton(AOwner) {
  SetStyleLookup(GetDefaultStyleLookupName());
  SetSize(60, 22);
  SetCanFocus(true);
  SetAutoCapture(true);
  SetSelectOnMouseDown(true);
  TextSettings()->SetHorzAlign(TTextAlign::Leading);
}

void TkvCustomCombo::SetText(const String& Value) {
  TkvCustomButton::SetText(Value);
  CheckTextChanged();
}

void TkvCustomCombo::SetTextNoChange(const String& Value) {
  // With FLastText already equal, CheckTextChanged returns early; matching and DoTextChanged are
  // then run by hand, and only DoChange is left out.
  FLastText = Value;
  SetText(Value);
  MatchTextToItem();
  DoTextChanged();
}

void TkvCustomCombo::CheckTextChanged() {
  if (Text() == FLastText) return;
  // Stored before the calls below, so that a handler setting the same text again ends at the test
  // above.
  FLastText = Text();
  MatchTextToItem();
  DoTextChanged();
  DoChange();
}

void TkvCustomCombo::DoTextChanged() { TkvCustomButton::DoTextChanged(); }

void TkvCustomCombo::DoChange() {
  if (ComponentState().Contains(csLoading)) return;
  if (OnChange) OnChange(this);
}

void TkvCustomCombo::DropDown() {
  DoPopup();
  if (FModalPopup) DoClosePopup();
}

void TkvCustomCombo::DoPopup() {
  PressedLockEnter();
  FDroppedDown = true;
  try {
    if (OnPopup) {
      OnPopup(this);
    } else if (TPopupMenu* Menu = DropDownMenu()) {
      // For a combo 22 high this is the local point (-2, 20), so the menu overlaps the lower edge
      // by 2.
      const TPointF P = LocalToScreen(TPointF(-2, Height() - 2));
      Menu->Popup(P.X, P.Y);
      DoClosePopup();
    }
  } catch (...) {
    PressedLockLeave();
    throw;
  }
  PressedLockLeave();
}

void TkvCustomCombo::DoClosePopup() {
  // The handler still sees FDroppedDown true, so F4 or Enter cannot drop down again from within
  // it.
  if (OnClosePopup) OnClosePopup(this);
  FDroppedDown = false;
}

void TkvCustomCombo::DoSelect() {
  // OnSelect comes first, so what its handler changes is in place for the drop-down.
  if (OnSelect) OnSelect(this);
  DropDown();
}

void TkvCustomCombo::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // Alt+Down counts only without Shift and Ctrl, while F4 and Enter open with any modifiers.
  const bool AltDown = Key == vkDown && Shift.Contains(ssAlt) && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl);
  if (!FDroppedDown && (Key == vkF4 || Key == vkReturn || AltDown)) {
    DropDown();
    Key = 0;
    return;
  }
  TkvCustomButton::KeyDown(Key, KeyChar, Shift);
}

bool TkvCustomCombo::GetLayoutVisible() { return AbsoluteEnabled(); }

void TkvCustomCombo::UpdateLayoutVisible() {
  // There is no layout until a style is applied, so ApplyStyle repeats this for each new one, and
  // RecalcEnabled when the enabled state may have changed.
  if (TControl* L = LayoutMain()) L->SetVisible(GetLayoutVisible());
}

void TkvCustomCombo::ApplyStyle() {
  TkvCustomButton::ApplyStyle();
  UpdateLayoutVisible();
}

void TkvCustomCombo::RecalcEnabled() {
  TkvCustomButton::RecalcEnabled();
  UpdateLayoutVisible();
}

void RegisterKVCustomComboClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVButtonClasses();
  Publish<TkvCustomCombo, TkvCustomButton>()
      .Str(u"StyleLookup", &TkvCustomCombo::StyleLookup, &TkvCustomCombo::SetStyleLookup, u"kv.combobox.style")
      .Event(u"OnPopup", &TkvCustomCombo::OnPopup)
      .Event(u"OnClosePopup", &TkvCustomCombo::OnClosePopup);
}
