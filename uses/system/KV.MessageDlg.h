// The message-dialog front: questions and messages from code that has no window of its
// own. The front shows nothing itself; the user-interface module registers a create
// method at start, and until it does every question answers its caller's default result
// and is written to the troubleshooting log.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "System.UITypes.h"
#include "System.h"

// One button of a dialog: its caption ("&" marks the access key) and the modal result it
// gives.
struct TkvMsgDlgButton {
  String Caption;
  TModalResult ModalResult = mrNone;

  bool operator==(const TkvMsgDlgButton& O) const = default;
};
// A row of buttons, in the order they are shown.
using TkvMsgDlgButtonArray = std::vector<TkvMsgDlgButton>;

class IkvMessageDlg : public virtual IInterface {
 public:
  // Shows the box modally and returns the modal result of the button pressed (or the
  // implementation's own result when the box is closed otherwise).
  virtual int32_t kvMessageDlgEx(const String& Title, const String& Msg, uint8_t AType,
                                 const TkvMsgDlgButtonArray& LeftButtons, const TkvMsgDlgButtonArray& RightButtons,
                                 int32_t HelpCtx, int32_t DefaultResult) = 0;
};

// Returns a new dialog, or null.
using TkvMessageDlgCreateMethod = std::function<Ref<IkvMessageDlg>()>;

class TkvMessageDlg {
 public:
  TkvMessageDlg() = delete;

  // Stores the create method, replacing an earlier one (an empty one unregisters).
  static void RegisterDefaultCreateMethod(TkvMessageDlgCreateMethod CreateMethod);

  // "Warning", "Error", "Information", "Confirm"; any other type "Application Message".
  static String TypeToTitle(uint8_t AType);
  // One button per member of AButtons in the order yes, no, OK, cancel, all, yes to all,
  // no to all, abort, retry, ignore, close; help adds nothing.
  static TkvMsgDlgButtonArray ButtonsToVarArray(const TMsgDlgButtons& AButtons);
  // Releases the buttons of an array (it is empty afterwards).
  static void FinalizeVarArray(TkvMsgDlgButtonArray& Array);

  // The buttons of AButtons on the right, the type's title.
  static int32_t kvMessageDlg(const String& Msg, uint8_t AType, const TMsgDlgButtons& AButtons, int32_t HelpCtx,
                              int32_t DefaultResult);
  // The registered dialog's answer; DefaultResult when no create method is registered or
  // it makes no dialog (the question is then logged).
  static int32_t kvMessageDlgEx(const String& Title, const String& Msg, uint8_t AType,
                                const TkvMsgDlgButtonArray& LeftButtons, const TkvMsgDlgButtonArray& RightButtons,
                                int32_t HelpCtx, int32_t DefaultResult);
  // An information message with one OK button.
  static void kvShowMessage(const String& Msg);
};
