// TFrame_PopupShortCuts: the popup a label row's shortcut field opens: the label's shortcut
// list above an edit in which the operator presses the key combination to add. A key down
// in the edit (but Enter and Escape) shows the combination's display text, all selected,
// and types nothing; "Add" is enabled for a combination that is not a lone modifier key;
// releasing a key while "Add" is off clears the edit; releasing Enter with "Add" on adds
// the combination as a row and clears the edit; the "Add" button adds it and keeps it.
// There is no cancel: however the popup closes, its rows are the result.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KVframe.Popup.FMX.h"
#include "System.Classes.h"
#include "System.h"

class TkvButton;
class TkvEdit;
class TkvLabel;
class TLayout;
class TFrame_ShortCutList;

class TFrame_PopupShortCuts : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;

  // Opens the popup below DropDownControl on KeyString's rows and waits until it closes;
  // true when the rows' key string differs from the one given, which it then replaces.
  static bool ShowPopup(TComponent* Parent, TControl* DropDownControl, String& KeyString);

  String KeyString();
  void SetKeyString(const String& Value);

  void Edit_ShortCutKeyDown(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void Edit_ShortCutKeyUp(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void Button_AddClick(TObject* Sender);

  TLayout* Layout_AddNew = nullptr;
  TkvLabel* Label_AddNew = nullptr;
  TkvEdit* Edit_ShortCut = nullptr;
  TkvButton* Button_Add = nullptr;
  TFrame_ShortCutList* Frame_ShortCutList = nullptr;

 protected:
  void Loaded() override;

 private:
  void AddEditText();
};

// Registers the popup's classes and streams, once.
void RegisterLMframePopupShortCutsClasses();
