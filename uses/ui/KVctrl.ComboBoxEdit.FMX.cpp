/*
 * Keeps the text of a combo box and that of a child edit field in step, in both directions. Typing
 * arrives through EditorChangeTracking, which updates the combo silently; the field's OnChange
 * arrives through EditorChange, which ends in DoChange; a text set on the combo itself goes back
 * to the field through DoTextChanged. FLockChangeTracking is raised on the typing path so that the
 * way back does not overwrite and select what is being typed. Focus, hover and a few keys pass
 * from the field to the combo.
 */
#include "KVctrl.ComboBoxEdit.FMX.h"

#include "KV.Forms.FMX.h"
#include "KV.ICU.h"
#include "System.TypInfo.h"
#include "System.UITypes.h"

namespace {

// "0" to "9", or past Latin-1 a character of the Unicode decimal-digit category.
bool IsDecimalDigit(char16_t C) {
  if (C >= u'0' && C <= u'9') return true;
  // Latin-1 signs such as U+00B2 (superscript two) are refused without asking ICU. When ICU is not
  // loaded, only "0" to "9" pass; with it, U+0663 passes too.
  if (C <= 255 || !ICULoaded() || !ICU::u_charType) return false;
  return ICU::u_charType(ICU::UChar32(C)) == ICU::U_DECIMAL_DIGIT_NUMBER;
}

// Raises a counter for the lifetime of the guard.
struct TCountLock {
  // A count rather than a flag, because the locks nest: EditorChangeTracking holds 1 and
  // DoMatchTextToItem makes it 2. The destructor lowers it on an exception as well.
  explicit TCountLock(int32_t& C) : Count(C) { ++Count; }
  ~TCountLock() { --Count; }
  int32_t& Count;
};

}  // namespace

// ---------------------------------------------------------------------------
// TkvComboEdit
// ---------------------------------------------------------------------------

TControl* TkvComboEdit::ParentCombo() const { return dynamic_cast<TkvCustomComboBoxEdit*>(Parent()); }

void TkvComboEdit::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (FNumbersOnly && !IsDecimalDigit(KeyChar)) {
    Key = 0;
    KeyChar = 0;
  } else if (Key == vkReturn || Key == vkEscape || Key == vkUp || Key == vkDown) {
    // Key and KeyChar are references, so a key the combo sets to 0 reaches the inherited handler
    // below as 0.
    if (TControl* C = ParentCombo()) C->KeyDown(Key, KeyChar, Shift);
  }
  TkvEdit::KeyDown(Key, KeyChar, Shift);
}

void TkvComboEdit::DoEnter() {
  TkvEdit::DoEnter();
  // The qualified call bypasses TkvCustomComboBoxEdit::DoEnter, which would move the focus to this
  // field again.
  if (auto* C = static_cast<TkvCustomComboBoxEdit*>(ParentCombo())) C->TkvCustomComboBox::DoEnter();
}

void TkvComboEdit::DoExit() {
  TkvEdit::DoExit();
  if (TControl* C = ParentCombo()) C->DoExit();
}

void TkvComboEdit::DoMouseEnter() {
  TkvEdit::DoMouseEnter();
  if (TControl* C = ParentCombo()) C->DoMouseEnter();
}

void TkvComboEdit::DoMouseLeave() {
  TkvEdit::DoMouseLeave();
  if (TControl* C = ParentCombo()) C->DoMouseLeave();
}

// ---------------------------------------------------------------------------
// TkvCustomComboBoxEdit
// ---------------------------------------------------------------------------

TkvCustomComboBoxEdit::TkvCustomComboBoxEdit(TComponent* AOwner) : TkvCustomComboBox(AOwner) {
  SetStyleLookup(GetDefaultStyleLookupName());
  FEditor = new TkvComboEdit(this);
  FEditor->SetParent(this);
  FEditor->SetStyleLookup(u"kv.edit.embedded.style");
  // The constructor makes the field each time, so it must not be saved with the form as well.
  FEditor->SetStored(false);
  FEditor->SetLocked(true);
  FEditor->OnChange = [this](TObject*) { EditorChange(); };
  FEditor->OnChangeTracking = [this](TObject*) { EditorChangeTracking(); };
}

TkvCustomComboBoxEdit::~TkvCustomComboBoxEdit() {
  // The field is an owned component and outlives this destructor body; its handlers capture this
  // and must not run on a half-destroyed combo.
  FEditor->OnChange = nullptr;
  FEditor->OnChangeTracking = nullptr;
}

void TkvCustomComboBoxEdit::DoEnter() {
  TkvCustomComboBox::DoEnter();
  SafeSetFocusControl(FEditor);
}

void TkvCustomComboBoxEdit::EditorChangeTracking() {
  const String Typed = FEditor->Text();
  if (Text() == Typed) return;
  TCountLock Lock(FLockChangeTracking);
  // Set before SetText, so that CheckTextChanged finds no difference and OnChange stays silent
  // while typing.
  FLastText = Typed;
  TkvCustomComboBox::SetText(Typed);
  DoMatchTextToItem();
  if (!ComponentState().Contains(csLoading) && OnChangeTracking) OnChangeTracking(this);
}

void TkvCustomComboBoxEdit::EditorChange() {
  const String Typed = FEditor->Text();
  // After typing, both texts are already equal and SetText would fire nothing, so DoChange is
  // called directly. When they differ, SetText fires it through CheckTextChanged.
  if (Text() != Typed)
    SetText(Typed);
  else
    DoChange();
}

void TkvCustomComboBoxEdit::DoTextChanged() {
  TkvCustomComboBox::DoTextChanged();
  // FEditor is null until the constructor has made the field.
  if (FLockChangeTracking > 0 || !FEditor) return;
  if (FEditor->Text() != Text()) FEditor->SetTextNoChange(Text());
  FEditor->SelectAll();
}

void TkvCustomComboBoxEdit::DoMatchTextToItem() {
  TCountLock Lock(FLockChangeTracking);
  MatchTextToItem();
}

void TkvCustomComboBoxEdit::DoPopup() {
  // Decided anew at each drop-down and read by DropDown afterwards: with no items it closes the
  // popup state at once, with items the list stays open.
  FModalPopup = Count() == 0;
  TkvCustomComboBox::DoPopup();
}

void TkvCustomComboBoxEdit::AlignMainLayout() {
  TControl* L = LayoutMain();
  if (!L || !FEditor) {
    TkvCustomComboBox::AlignMainLayout();
    return;
  }
  L->SetAlign(TAlignLayout::Client);
  // The field is a child of the combo, so the layout's rectangle is brought into the combo's
  // coordinates and then reduced by the padding. A layout from (2, 2) to (82, 20) with padding 3
  // at the sides and 1 above and below gives a field at (5, 3), 74 wide and 16 high.
  TRectF R = AbsoluteToLocal(L->LocalToAbsolute(L->LocalRect()));
  R = TRectF(R.Left + L->Padding()->Left(), R.Top + L->Padding()->Top(), R.Right - L->Padding()->Right(),
             R.Bottom - L->Padding()->Bottom());
  FEditor->SetBounds(R.Left, R.Top, R.Width(), R.Height());
  FEditor->TextSettings()->SetHorzAlign(TextSettings()->HorzAlign());
  FEditor->TextSettings()->SetVertAlign(TextSettings()->VertAlign());
}

void TkvCustomComboBoxEdit::DoRealign() {
  TkvCustomComboBox::DoRealign();
  // AlignMainLayout moves controls itself, so it waits while a realign is still under way.
  if (Realigning()) return;
  AlignMainLayout();
}

void RegisterKVComboBoxEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVComboBoxClasses();
  RegisterKVEditClasses();
  Publish<TkvCustomComboBoxEdit, TkvCustomComboBox>().Event(u"OnChangeTracking",
                                                            &TkvCustomComboBoxEdit::OnChangeTracking);
  // The defaults 8 and -1 repeat the initial values of FDropDownCount and FItemIndex; change them
  // together.
  Publish<TkvComboBoxEdit, TkvCustomComboBoxEdit>()
      .Ordinal(u"NumbersOnly", &TkvCustomComboBoxEdit::NumbersOnly, &TkvCustomComboBoxEdit::SetNumbersOnly, false)
      .Ordinal(u"ReadOnly", &TkvCustomComboBoxEdit::ReadOnly, &TkvCustomComboBoxEdit::SetReadOnly, false)
      .Ordinal(u"DropDownCount", &TkvCustomComboBox::DropDownCount, &TkvCustomComboBox::SetDropDownCount, 8)
      .Ordinal(u"ItemIndex", &TkvCustomComboBox::ItemIndexNoChange, &TkvCustomComboBox::SetItemIndex, -1)
      .Object(u"Items", &TkvCustomComboBox::GetItems, &TkvCustomComboBox::SetItems)
      .Str(u"StyleLookup", &TkvComboBoxEdit::StyleLookup, &TkvComboBoxEdit::SetStyleLookup, u"kv.comboboxedit.style");
  RegisterClass<TkvComboBoxEdit>(u"TkvComboBoxEdit");
}
