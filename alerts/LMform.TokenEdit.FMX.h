// TForm_TokenEdit: the "Add/Edit Token" dialog for one token. The token's type chooses the
// panels shown below the type and name: a clock its format (and the custom format when
// "custom" is chosen), the countdowns their format and overrun, the specific time and the
// timer their time, and the timer its starting point when the opener asks for it. The
// shown panels are stacked one below the other and the form's height follows them.
//
// OK refuses an empty (trimmed) name with "Please enter a valid name."; otherwise it writes
// the controls into the token and closes with OK: a clock keeps its chosen format, or the
// custom edit's text for "custom" ("hh:nn" when that is empty); a countdown its countdown
// format; the time of day is stored on 1 February 2000. Changing the type only changes the
// panels: the token's stored format stays until OK writes it.
//
// Main thread only. Runs on the class library.
#pragma once

#include <cstdint>

#include "FMX.Layouts.h"
#include "KVform.BaseButtons.FMX.h"

class TkvButton;
class TkvCheckBox;
class TkvComboBox;
class TkvEdit;
class TkvLabel;
class TkvTimeEdit;
class TkvTokenItem;

class TForm_TokenEdit : public TForm_BaseButtons {
 public:
  using TForm_BaseButtons::TForm_BaseButtons;

  // Shows TokenItem (kept, not owned) in the controls; ShowStartingPoint offers a timer's
  // starting point.
  void Init(TkvTokenItem* TokenItem, bool ShowStartingPoint);
  // The panels of the chosen type, stacked, and the form's height after them.
  void UpdateUI();
  // The OK button: checks the name, writes the token and closes with OK.
  void OKClick();

  TkvTokenItem* TokenItem() const { return FTokenItem; }

  TLayout* Panel_Options = nullptr;
  TkvLabel* Label_Type = nullptr;
  TkvComboBox* ComboBox_Type = nullptr;
  TkvLabel* Label_Name = nullptr;
  TkvEdit* Edit_Name = nullptr;
  TLayout* Panel_Format = nullptr;
  TkvLabel* Label_Format = nullptr;
  TkvComboBox* ComboBox_Format = nullptr;
  TLayout* Panel_CountDownFormat = nullptr;
  TkvLabel* Label_CountDownFormat = nullptr;
  TkvComboBox* ComboBox_CountDownFormat = nullptr;
  TLayout* Panel_CustomFormat = nullptr;
  TkvLabel* Label_CustomFormat = nullptr;
  TkvEdit* Edit_CustomFormat = nullptr;
  TLayout* Panel_StartingPoint = nullptr;
  TkvLabel* Label_StartingPoint = nullptr;
  TkvComboBox* ComboBox_StartingPoint = nullptr;
  TLayout* Panel_Time = nullptr;
  TkvLabel* Label_Time = nullptr;
  TkvTimeEdit* TimeEdit = nullptr;
  TLayout* Panel_AllowOverrun = nullptr;
  TkvCheckBox* CheckBox_AllowOverrun = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;

 protected:
  void Loaded() override;

 private:
  void FillControls();

  int32_t FIgnoreUpdateUI = 0;
  TkvTokenItem* FTokenItem = nullptr;
  bool FShowStartingPoint = false;
};

// The items of the dialog's lists, in order (the clock's and countdown's trailing blanks
// included).
extern const char16_t* const TokenTypeItems[7];
extern const char16_t* const ClockFormatItems[7];
extern const char16_t* const CountDownFormatItems[3];

// Registers TForm_TokenEdit with the class registry and its stream, once.
void RegisterLMformTokenEditClasses();
