/*
 * Edits a list of keyboard shortcuts in a drop-down and returns it as one key string. ShowPopup
 * loads the string into the list frame, waits for the popup to close and reads the string back
 * from the list. New entries come from the edit field, which shows a pressed key combination
 * instead of typing it; the field's text is the one record of that combination, and AddEditText
 * converts it when the user adds it. The Add button's enabled state links the key handlers: key
 * down sets it, and key up reads it to decide whether the text may stay.
 */
#include "LMframe.PopupShortCuts.FMX.h"

#include <memory>

#include "FMX.Layouts.h"
#include "KV.MenuUtils.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Header.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "LMframe.ShortCutList.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.UITypes.h"

namespace {

// The modifier keys themselves: Shift, Ctrl, Alt and the two Windows keys.
bool IsModifierKey(uint16_t Key) { return Key == 16 || Key == 17 || Key == 18 || Key == 61 || Key == 62; }

}  // namespace

void TFrame_PopupShortCuts::Loaded() {
  TFrame_Popup::Loaded();
  if (Layout_AddNew) return;
  TFmxObject* Main = Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this;

  Layout_AddNew = new TLayout(this);
  Layout_AddNew->SetName(u"Layout_AddNew");
  Layout_AddNew->SetParent(Main);
  Layout_AddNew->SetAlign(TAlignLayout::Bottom);
  // Of the 52, padding takes 8 and the label 20, which leaves 24 for the edit field and the Add
  // button.
  Layout_AddNew->SetHeight(52);
  Layout_AddNew->Padding()->SetRect(TRectF(6, 4, 6, 4));

  Label_AddNew = new TkvLabel(this);
  Label_AddNew->SetName(u"Label_AddNew");
  Label_AddNew->SetParent(Layout_AddNew);
  Label_AddNew->SetAlign(TAlignLayout::Top);
  Label_AddNew->SetHeight(20);
  Label_AddNew->SetText(u"Add New ShortCut");

  Button_Add = new TkvButton(this);
  Button_Add->SetName(u"Button_Add");
  Button_Add->SetParent(Layout_AddNew);
  Button_Add->SetAlign(TAlignLayout::Right);
  Button_Add->SetWidth(60);
  Button_Add->Margins()->SetLeft(6);
  Button_Add->SetText(u"Add");
  // Nothing has been pressed yet; Edit_ShortCutKeyDown enables the button once a usable
  // combination is shown.
  Button_Add->SetEnabled(false);

  Edit_ShortCut = new TkvEdit(this);
  Edit_ShortCut->SetName(u"Edit_ShortCut");
  Edit_ShortCut->SetParent(Layout_AddNew);
  Edit_ShortCut->SetAlign(TAlignLayout::Client);

  Frame_ShortCutList = TFrame_ShortCutList::Create(this);
  Frame_ShortCutList->SetName(u"Frame_ShortCutList");
  Frame_ShortCutList->SetParent(Main);
  Frame_ShortCutList->SetAlign(TAlignLayout::Client);
  if (Frame_ShortCutList->hc_ShortCut) Frame_ShortCutList->hc_ShortCut->SetText(u"ShortCut Key Sequence");

  Edit_ShortCut->OnKeyDown = [this](TObject* S, uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
    Edit_ShortCutKeyDown(S, Key, KeyChar, Shift);
  };
  Edit_ShortCut->OnKeyUp = [this](TObject* S, uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
    Edit_ShortCutKeyUp(S, Key, KeyChar, Shift);
  };
  Button_Add->OnClick = [this](TObject* S) { Button_AddClick(S); };
}

String TFrame_PopupShortCuts::KeyString() { return Frame_ShortCutList ? Frame_ShortCutList->KeyString() : String(); }

void TFrame_PopupShortCuts::SetKeyString(const String& Value) {
  if (Frame_ShortCutList) Frame_ShortCutList->SetKeyString(Value);
}

void TFrame_PopupShortCuts::Edit_ShortCutKeyDown(TObject*, uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  // Return and Escape pass through unchanged and so cannot be recorded as shortcuts here; Return
  // adds the shown combination when it is released.
  if (Key == vkReturn || Key == vkEscape) return;
  // Must be worked out before Key and KeyChar are cleared below.
  const TShortCut Value = CharToShortCut(Key, KeyChar, Shift);
  Edit_ShortCut->SetText(ShortCutToDisplayText(Value));
  Edit_ShortCut->SelectAll();
  // A character's event without a key code counts as the key that types the character.
  const uint16_t KeyCode = Key != 0 ? Key : uint16_t(Value & 0xFF);
  // Holding Ctrl alone shows its text but leaves Add disabled; pressing A as well gives a complete
  // combination and enables it.
  Button_Add->SetEnabled(Value != 0 && !IsModifierKey(KeyCode));
  // Both are passed by reference, and clearing them marks the key as handled. Otherwise the edit
  // would also type the character over the selected shortcut text.
  Key = 0;
  KeyChar = 0;
}

void TFrame_PopupShortCuts::Edit_ShortCutKeyUp(TObject*, uint16_t& Key, char16_t&, TShiftState) {
  // A disabled button means the last key down gave no complete shortcut, such as Ctrl pressed and
  // released alone, so its text is removed. After Ctrl+A the button is enabled and the text
  // survives the release of both keys.
  if (!Button_Add->Enabled()) {
    Edit_ShortCut->SetText(String());
    return;
  }
  if (Key == vkReturn) {
    AddEditText();
    Edit_ShortCut->SetText(String());
  }
}

void TFrame_PopupShortCuts::Button_AddClick(TObject*) { AddEditText(); }

void TFrame_PopupShortCuts::AddEditText() {
  // The field holds the display form of the shortcut, while the list takes the hot key form, hence
  // the conversion.
  if (Frame_ShortCutList) Frame_ShortCutList->AddItem(ShortCutTextToHotKeyStr(Edit_ShortCut->Text()));
}

// Returns true and replaces KeyString when the list's string differs from it on closing. The way
// the popup was closed is not looked at, so additions count even if the user just clicks
// elsewhere.
bool TFrame_PopupShortCuts::ShowPopup(TComponent* Parent, TControl* DropDownControl, String& KeyString) {
  RegisterLMframePopupShortCutsClasses();
  std::unique_ptr<TFrame_PopupShortCuts> Popup(TFrame::Create<TFrame_PopupShortCuts>(nullptr));
  AdoptFrame(Popup.get(), Parent);
  Popup->SetKeyString(KeyString);
  if (Popup->Edit_ShortCut) Popup->Edit_ShortCut->SetFocus();
  Popup->Popup(DropDownControl, TPlacement::Bottom, false);
  // Read before the frame is destroyed, because the string comes from its list.
  const String Result = Popup->KeyString();
  Popup.reset();
  if (Result == KeyString) return false;
  KeyString = Result;
  return true;
}

void RegisterLMframePopupShortCutsClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  // The streams and the classes of the controls used here are registered before the popup's own
  // class, and ShowPopup calls this before it creates the frame.
  LmrRegisterStreams_app_startup();
  RegisterKVframePopupClasses();
  RegisterKVButtonClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterFmxLayoutsClasses();
  RegisterLMframeShortCutListClasses();
  RegisterClass<TFrame_PopupShortCuts>(u"TFrame_PopupShortCuts");
}
