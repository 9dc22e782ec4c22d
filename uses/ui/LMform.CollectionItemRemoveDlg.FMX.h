// The question before an item leaves a collection: the message dialog with a check box
// below the message, "Permanently delete from Library", that asks whether the item's
// files go too. The row of the box shows only when the caller allows deleting
// (ConfirmDelete); the caller's WantsDelete sets the box and receives its state when the
// dialog closes (a hidden row hands it back as it came; a disabled box reads unchecked).
// Client height 99.
//
// Main thread only.
#pragma once

#include "KVctrl.CheckBox.FMX.h"
#include "KVform.MessageDlg.FMX.h"

class TForm_CollectionItemRemoveDlg : public TForm_MessageDlg {
 public:
  using TForm_MessageDlg::TForm_MessageDlg;

  TLayout* Layout_WantsDelete = nullptr;
  TkvCheckBox* CheckBox_WantsDelete = nullptr;

  bool WantsDelete() const;
  void SetWantsDelete(bool Value);
  bool ConfirmDelete() const;
  void SetConfirmDelete(bool Value);

  // The type's title and the buttons of AButtons on the right; the modal result.
  static int32_t kvCollectionItemRemoveDlg(const String& Msg, TMsgDlgType AType, const TMsgDlgButtons& AButtons,
                                           int32_t HelpCtx, bool ConfirmDelete, bool& WantsDelete,
                                           int32_t DefaultResult);
  static int32_t kvCollectionItemRemoveDlgEx(const String& Title, const String& Msg, TMsgDlgType AType,
                                             const TkvMsgDlgButtonArray& LeftButtons,
                                             const TkvMsgDlgButtonArray& RightButtons, int32_t HelpCtx,
                                             bool ConfirmDelete, bool& WantsDelete, int32_t DefaultResult);

 protected:
  void Loaded() override;
};

int32_t CollectionItemRemoveDlg(const String& Msg, TMsgDlgType AType, const TMsgDlgButtons& AButtons, int32_t HelpCtx,
                                bool ConfirmDelete, bool& WantsDelete, int32_t DefaultResult);

void RegisterLMformCollectionItemRemoveDlgClasses();
