// A message panel: the running alerts of one alert type in a message list, and the drop-down
// button "Message Alert" that opens the message selector popup. A simple message typed there
// is added (three passes) to the panel's list and to the alternate output's; a template run
// from it adds its alert itself. Either way the new alert's row (the last) is selected.
// "Create/Edit alert template..." opens the alert manager once the popups have closed.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "FMX.Forms.h"
#include "LM.AlertTypes.h"
#include "System.h"

class IkvMsgHandle;
class IkvMsgHandleMsg;
class TkvButton;
class TkvStyledLayout;
class TFrame_MessageList;
class TFrame_PopupMessageSelector;

class TFrame_Messages : public TFrame {
 public:
  using TFrame::TFrame;
  ~TFrame_Messages() override;
  // The panel (from its stream) owned by AOwner.
  static TFrame_Messages* Create(TComponent* AOwner);

  TkvAlertType AlertType() const;
  // The message list's type, and the open popup's.
  void SetAlertType(TkvAlertType Value);
  // While the selector is open (else nil).
  TFrame_PopupMessageSelector* MessageSelector() const noexcept { return FFrameMessageSelector; }
  // Adds Text as a simple message (a new GUID its id) to the panel's list and the alternate
  // output's, then selects the last row.
  void ShowSimpleMessage(const String& Text);

  void Button_MessageAlertClick(TObject* Sender);
  // Closes every open popup, then opens the alert manager of AlertType modally from the
  // main thread's queue (with Use on), once the popups' own loops have ended.
  static void AddNewTemplate(TkvAlertType AlertType);

  TkvStyledLayout* SplitterBar_LiveMessage = nullptr;
  TkvButton* Button_MessageAlert = nullptr;
  TFrame_MessageList* Frame_MessageList = nullptr;

 protected:
  void Loaded() override;

 private:
  void DoMsg(const Ref<IkvMsgHandleMsg>& Msg);

  TFrame_PopupMessageSelector* FFrameMessageSelector = nullptr;
  Ref<IkvMsgHandle> FMsgHandle;
};

// The private message that opens the alert manager for the panel's alert type.
inline constexpr int64_t WM_MESSAGES_ADDNEWTEMPLATE = 36927;

// Registers the panel's classes and stream, once.
void RegisterLMframeMessagesClasses();
