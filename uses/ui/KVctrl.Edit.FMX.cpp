/*
 * Filters out change events that carry no new text, and adds select-all on the focusing click and
 * key entry from code to the edit. The model keeps one last-reported text per event and compares
 * the current text with it. The edit finds its presentation by name, so the registration at the
 * end must match DefinePresentationName.
 */
#include "KVctrl.Edit.FMX.h"

#include "FMX.Edit.Style.h"
#include "KV.Edit.Style.FMX.h"
#include "KV.Text.TextEditor.FMX.h"
#include "System.TypInfo.h"

// ---------------------------------------------------------------------------
// TkvEditModel
// ---------------------------------------------------------------------------

void TkvEditModel::SetTextNoChange(const String& Value) {
  // Both change tests then see no change.
  FLastText = Value;
  FLastTextTracking = Value;
  // Comes last, because a change test run inside it must already find the new text recorded.
  SetText(Value);
}

void TkvEditModel::DoChange() {
  if (Text() != FLastText) TCustomEditModel::DoChange();
  // Read after the base call, so a text set by an OnChange handler is the one recorded. Typing
  // "abc" over "ab" and back to "ab" before the commit reports nothing.
  FLastText = Text();
  FLastTextTracking = Text();
}

void TkvEditModel::DoChangeTracking() {
  if (Text() != FLastTextTracking) {
    FLastTextTracking = Text();
    TCustomEditModel::DoChangeTracking();
    return;
  }
  // The base runs without the event.
  TNotifyEvent Saved = std::move(OnChangeTracking);
  // A moved-from event need not be empty, so it is cleared explicitly.
  OnChangeTracking = nullptr;
  try {
    TCustomEditModel::DoChangeTracking();
  } catch (...) {
    // Without this an exception in the base would lose the user's handler.
    OnChangeTracking = std::move(Saved);
    throw;
  }
  OnChangeTracking = std::move(Saved);
}

// ---------------------------------------------------------------------------
// TkvEdit
// ---------------------------------------------------------------------------

TkvEdit::TkvEdit(TComponent* AOwner) : TEdit(AOwner) { SetStyleLookup(GetDefaultStyleLookupName()); }

String TkvEdit::DefinePresentationName() const {
  return u"kvEdit-" + TPresentationProxyFactory::PresentationSuffix(ControlType());
}

TkvTextEditor* TkvEdit::TextEditor() {
  auto* P = dynamic_cast<TkvStyledEdit*>(Presentation());
  return P ? P->GetTextEditor() : nullptr;
}

void TkvEdit::InsertKey(uint16_t Key, char16_t KeyChar, TShiftState Shift) {
  uint16_t K = Key;
  char16_t C = KeyChar;
  // Both handlers take the key by reference, so KeyUp receives what KeyDown left in the copies.
  KeyDown(K, C, Shift);
  KeyUp(K, C, Shift);
}

void TkvEdit::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Noted before the base call, which may move the focus here.
  FMouseDownFocus = !IsFocused();
  TEdit::MouseDown(Button, Shift, X, Y);
}

void TkvEdit::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TEdit::MouseUp(Button, Shift, X, Y);
  // A drag selection made during the focusing click stays.
  if (FMouseDownFocus && FAutoSelectAll && SelLength() == 0) SelectAll();
  FMouseDownFocus = false;
}

void RegisterKVEditClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxEditStyleClasses();
  Publish<TkvEdit, TEdit>()
      .Ordinal(u"IsEdit", &TkvEdit::IsEdit, nullptr)
      .Ordinal(u"AutoSelectAll", &TkvEdit::AutoSelectAll, &TkvEdit::SetAutoSelectAll, false)
      .Str(u"StyleLookup", &TkvEdit::StyleLookup, &TkvEdit::SetStyleLookup, u"kv.edit.style");
  RegisterClass<TkvEdit>(u"TkvEdit");
  TPresentationProxyFactory::Current().Register(u"kvEdit-Style",
                                                PresentationProxyClass<TStyledPresentationProxy<TkvStyledEdit>>());
}
