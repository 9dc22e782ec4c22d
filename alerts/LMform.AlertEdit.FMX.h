// TForm_AlertEdit: the "Edit Alert" dialog for one alert template: its name, the styled
// message with tokens, how it shows ("Static", "Scrolling", "Scroll when needed"), how long
// ("1" to "9" passes, "Until I Remove", "Until Token Expiration" with the countdown token that
// ends it) and, for a static message, its alignment.
//
// The opener sets the row id (-1 for a new template), the manager's connection, the alert
// type and the manager's token set, calls Init and shows the form modally. OK checks the
// name ("Please enter a name for this alert.") and the message ("Please enter a message to
// display for this alert."), then saves: display count 9 is etManual, 10 with an end token
// etTimeToken, 0 to 8 etDuration with that many passes + 1, anything else three passes. A
// name another template of the type has keeps the form open with "This alert name already
// exists.  Please try a different name."; on success the form closes with OK and RowID is
// the template's.
//
// The tool bar's bold, italic, underline, shadow and outline buttons (Ctrl+B, Ctrl+I, Ctrl+U)
// toggle the style of the selection; "Reset Styles" sets every attribute of the selection back
// to its default; the font and colour combos set theirs. "Tokens" drops down the tokens popup
// and inserts the token picked at the caret.
//
// Main thread only. Runs on the class library and the rich edit.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.ActnList.h"
#include "FMX.Layouts.h"
#include "KV.AdvEditAttributes.h"
#include "KVform.BaseButtons.FMX.h"
#include "LM.Color.FMX.h"
#include "LM.AlertTypes.h"
#include "LMframe.PopupTokens.FMX.h"

class TkvAlert;
class TkvAlertEdit;
class TkvButton;
class TkvColorCombo;
class TkvComboBox;
class TkvEdit;
class TkvFontCombo;
class TkvLabel;
class TkvSpeedButton;
class TkvSQLBase;
class TkvTokenData;
class TkvSlideElement;

// The template style the message element of the live message theme gives the alert texts.
inline constexpr int32_t AlertMessageTextStyle = 600;
// The element of the live message global theme's first slide that shows the alerts; nil
// without a main window, theme, slide or element.
TkvSlideElement* LiveMessageAlertElement();

class TForm_AlertEdit : public TForm_BaseButtons {
 public:
  using TForm_BaseButtons::TForm_BaseButtons;
  ~TForm_AlertEdit() override;

  // What the opener sets before Init.
  int64_t RowID() const noexcept { return FRowID; }
  void SetRowID(int64_t Value) noexcept { FRowID = Value; }
  void SetDB(TkvSQLBase* Value) noexcept { FDB = Value; }
  TkvAlertType AlertType() const noexcept { return FAlertType; }
  void SetAlertType(TkvAlertType Value) noexcept { FAlertType = Value; }
  TkvTokenData* TokenData() const noexcept { return FTokenData; }
  void SetTokenData(TkvTokenData* Value) noexcept { FTokenData = Value; }

  // Loads the template (a new one for -1) into the controls.
  void Init();
  // The token set changed: the open tokens popup refills, the message shows the token values,
  // the token names are listed again.
  void AlertChanged();
  // The tool bar, the alignment and the token name after the selection and the combos.
  void UpdateControls();
  // The OK button: checks, saves and closes with OK.
  void OKClick();
  // Saves the controls into the template; false when its name is taken.
  bool Save();
  // The tokens button.
  void ButtonTagsClick();
  // The style buttons' command on the selection.
  void ToggleStyle(TaeAttributeVar Attribute, bool On);
  void ResetStyles();

  TkvAlert* Alert() const noexcept { return FAlert.get(); }
  TaeParagraphAlignment TextAlignment() const noexcept { return FTextAlignment; }
  const String& TokenUID() const noexcept { return FTokenUID; }
  // The event the tokens popup points at its refill while it is open.
  TkvTokenDataChangedEvent& OnTokenDataChanged() { return FOnTokenDataChanged; }

  TkvLabel* Label_Name = nullptr;
  TkvEdit* Edit_Name = nullptr;
  TkvLabel* Label_Message = nullptr;
  TLayout* Layout_ToolBar = nullptr;
  TkvSpeedButton* Button_Bold = nullptr;
  TkvSpeedButton* Button_Italic = nullptr;
  TkvSpeedButton* Button_Underline = nullptr;
  TkvSpeedButton* Button_Shadow = nullptr;
  TkvSpeedButton* Button_Outline = nullptr;
  TkvColorCombo* ColorCombo_FontColor = nullptr;
  TkvButton* Button_Reset = nullptr;
  TkvButton* Button_Tags = nullptr;
  TkvFontCombo* ComboBox_Font = nullptr;
  TkvAlertEdit* RichEdit_Message = nullptr;
  TkvLabel* Label_DisplayMethod = nullptr;
  TkvComboBox* ComboBox_DisplayMethod = nullptr;
  TkvLabel* Label_DisplayCount = nullptr;
  TkvComboBox* ComboBox_DisplayCount = nullptr;
  TkvLabel* Label_TextAlignment = nullptr;
  TkvComboBox* ComboBox_TextAlignment = nullptr;
  TkvLabel* Label_TokenName = nullptr;
  TkvComboBox* ComboBox_TokenName = nullptr;
  TkvButton* OK = nullptr;
  TkvButton* Button_Cancel = nullptr;

  TActionList* ActionList = nullptr;
  TCustomAction* Action_Bold = nullptr;
  TCustomAction* Action_Italic = nullptr;
  TCustomAction* Action_Underline = nullptr;
  TCustomAction* Action_Shadow = nullptr;
  TCustomAction* Action_Outline = nullptr;
  TCustomAction* Action_Copy = nullptr;
  TCustomAction* Action_Cut = nullptr;
  TCustomAction* Action_Paste = nullptr;
  TCustomAction* Action_SelectAll = nullptr;
  TCustomAction* Action_ResetStyles = nullptr;

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

 protected:
  void Loaded() override;

 private:
  // Finds the controls the form file holds, fills the lists and makes the actions.
  void FindControls();
  TCustomAction* MakeAction(const char16_t* Name, const String& Category, const String& Caption,
                            const String& ShortCut, std::function<void()> Execute);
  void FontColorPopup();

  std::unique_ptr<TkvColorList> FTextThemeColors;
  std::unique_ptr<TkvColorList> FTextRecentColors;
  std::unique_ptr<TaeTextAttributes> FSelTextAttrib;
  std::unique_ptr<TaeParagraphAttributes> FSelParaAttrib;
  TaeParagraphAlignment FTextAlignment = aepaLeft;
  String FTokenUID;
  std::unique_ptr<TkvAlert> FAlert;
  TkvAlertType FAlertType = atLive;
  TkvTokenData* FTokenData = nullptr;  // the manager's
  TkvSQLBase* FDB = nullptr;           // the manager's
  int64_t FRowID = -1;
  TkvTokenDataChangedEvent FOnTokenDataChanged;
  int32_t FUpdating = 0;
};

// The display-count item of a template: etManual 9, etTimeToken 10, etDuration the passes - 1
// (at least 0).
int32_t AlertDisplayCountIndex(TkvAlertEndType EndType, int32_t RepeatCount);
// What a display-count item saves: Index 9 etManual, 10 with a token etTimeToken, else
// etDuration with Index + 1 passes below 9 and three otherwise.
void AlertEndFromDisplayCount(int32_t Index, bool HasToken, TkvAlertEndType& EndType, int32_t& RepeatCount);

// Registers TForm_AlertEdit with the class registry and its stream, once.
void RegisterLMformAlertEditClasses();
