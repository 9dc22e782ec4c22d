// TFrame_FontOptionsFormatting, the "Auto Sizing" and "Formatting" cards of the font options
// ("Text_Format"): auto sizing and normalising, word wrapping, capitalisation and the list of
// proper words, a global style of the elements' presentations ("P" / "Text_Attributes" /
// "Proper_Words", comma-separated; one word a line in the memo, typed in upper case).
//
// Main thread only.
#pragma once

#include "LMframe.FontOptions.Font.FMX.h"

class TkvRadioButton;
class TkvCheckBox;
class TkvMemo;

class TFrame_FontOptionsFormatting : public TFrame_FontOptionsBase {
 public:
  explicit TFrame_FontOptionsFormatting(TComponent* AOwner);

  // The "Auto Sizing" card is shown only while enabled.
  bool AutoSizeEnabled() const noexcept { return FAutoSizeEnabled; }
  void SetAutoSizeEnabled(bool Value);

  bool FAutoSizeEnabled = false;
  // The memo's text is being loaded: its change writes nothing.
  bool FLockMemoChange = false;

  TFrame_InspectorCard* Card_AutoSizing = nullptr;
  TFrame_InspectorCard* Card_Formatting = nullptr;
  TLayout* Layout_AutoSizing = nullptr;
  TkvRadioButton* RadioButton_NoAutoSize = nullptr;
  TkvRadioButton* RadioButton_AutoSize = nullptr;
  TkvCheckBox* CheckBox_NormalizeText = nullptr;
  // The "Formatting" card's contents (the page's Layout_Page).
  TLayout* Layout_Formatting = nullptr;
  TkvCheckBox* CheckBox_WordWrapping = nullptr;
  TkvCheckBox* CheckBox_CapitalizeAll = nullptr;
  TkvCheckBox* CheckBox_CapitalizeFirst = nullptr;
  TkvCheckBox* CheckBox_CapitalizeProper = nullptr;
  TkvMemo* Memo_ProperWords = nullptr;

 protected:
  void UpdateUILow() override;

 private:
  void ProperWordsChange();
};
