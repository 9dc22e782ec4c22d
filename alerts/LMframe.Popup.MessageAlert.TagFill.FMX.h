// Running an alert template: the tag-fill popup that asks for the values of the template's
// user text tokens (a row per token, typed values shown at once in a preview of the message),
// and ShowMessageAlertFromTemplate, which loads a template, asks for its values when it has
// user text tokens, and adds the filled alert to the running alerts of its type (a live alert
// to the alternate output's as well).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "KVframe.Popup.FMX.h"
#include "LM.AlertTypes.h"
#include "System.h"

class TkvAlertEdit;
class TkvButton;
class TkvSpeedButton;
class TkvSQLBase;
class TkvStyledLayout;
class TkvTokenData;
class TFrame_TagInputList;

class TFrame_PopupMessageAlertTagFill : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;
  ~TFrame_PopupMessageAlertTagFill() override;

  // Asks for the user token values of RTF; true when the alert should be shown, RTF then
  // the filled text (unchanged when the text has no user text tokens, without asking).
  static bool PromptFillUserTags(const String& Title, TkvTokenData* TokenData, String& RTF, TComponent* Owner,
                                 TControl* Target, TPlacement Placement = TPlacement::Bottom);

  // Keeps the text, makes the popup's token set a copy of TokenData in hybrid mode, fills the
  // list, shows the title and the preview.
  void Init(const String& Title, TkvTokenData* TokenData, const String& RTF);
  // The preview's text.
  String OutputRTF();
  int32_t ItemCount() const;
  TkvTokenData* TokenData() const noexcept { return FTokenData.get(); }
  void RefreshPreview();
  void Button_OKClick(TObject* Sender);

  TkvStyledLayout* Layout_Header = nullptr;
  TkvSpeedButton* Button_Header = nullptr;
  TkvStyledLayout* Layout_Content = nullptr;
  TkvStyledLayout* Layout_TagList = nullptr;
  TFrame_TagInputList* Frame_TagInputList = nullptr;
  TkvStyledLayout* Layout_AlertPreview = nullptr;
  TkvAlertEdit* RichEdit_Message = nullptr;
  TkvStyledLayout* Layout_Buttons = nullptr;
  TkvButton* Button_OK = nullptr;

 protected:
  void Loaded() override;
  void StartLoading() override;

 private:

  String FRTF;
  std::unique_ptr<TkvTokenData> FTokenData;
};

// Runs the template of that row id and type: asks for its user token values (the popup owned
// by Owner, at Target), then adds it under the template's name followed by the millisecond
// tick to the running alerts of AlertType, and for atLive to the alternate output's too.
void ShowMessageAlertFromTemplate(TkvSQLBase& DB, int64_t RowId, TkvAlertType AlertType, TComponent* Owner,
                                  TControl* Target, TPlacement Placement = TPlacement::Bottom);

// Registers the popup's classes and stream, once.
void RegisterLMframePopupMessageAlertTagFillClasses();
