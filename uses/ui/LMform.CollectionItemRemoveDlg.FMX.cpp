/*
 * Adds a check box row to the message dialog and runs it as a modal question. The free function
 * and kvCollectionItemRemoveDlg lead to kvCollectionItemRemoveDlgEx, which creates the form, fills
 * it, shows it and copies the box's state back to the caller.
 */
#include "LMform.CollectionItemRemoveDlg.FMX.h"

#include <memory>

void TForm_CollectionItemRemoveDlg::Loaded() {
  TForm_MessageDlg::Loaded();
  Layout_WantsDelete = dynamic_cast<TLayout*>(FindComponent(u"Layout_WantsDelete"));
  CheckBox_WantsDelete = dynamic_cast<TkvCheckBox*>(FindComponent(u"CheckBox_WantsDelete"));
  // Overrides the base's 95 and must be set before the window is made, since that is when the
  // design size is applied.
  SetDesignClientSize(463, 99);
}

bool TForm_CollectionItemRemoveDlg::WantsDelete() const {
  return CheckBox_WantsDelete && CheckBox_WantsDelete->IsChecked();
}

void TForm_CollectionItemRemoveDlg::SetWantsDelete(bool Value) {
  if (CheckBox_WantsDelete) CheckBox_WantsDelete->SetIsChecked(Value);
}

// There is no field for this: the row's visibility is the state.
bool TForm_CollectionItemRemoveDlg::ConfirmDelete() const {
  return Layout_WantsDelete && Layout_WantsDelete->Visible();
}

void TForm_CollectionItemRemoveDlg::SetConfirmDelete(bool Value) {
  if (Layout_WantsDelete) Layout_WantsDelete->SetVisible(Value);
}

int32_t TForm_CollectionItemRemoveDlg::kvCollectionItemRemoveDlg(const String& Msg, TMsgDlgType AType,
                                                                 const TMsgDlgButtons& AButtons, int32_t HelpCtx,
                                                                 bool ConfirmDelete, bool& WantsDelete,
                                                                 int32_t DefaultResult) {
  // The set of buttons becomes an array for the right side, while the left side stays empty. The
  // array has to live until the dialog has closed and is finalised after that.
  TkvMsgDlgButtonArray Buttons = TkvMessageDlg::ButtonsToVarArray(AButtons);
  const int32_t R = kvCollectionItemRemoveDlgEx(TkvMessageDlg::TypeToTitle(AType), Msg, AType, {}, Buttons, HelpCtx,
                                                ConfirmDelete, WantsDelete, DefaultResult);
  TkvMessageDlg::FinalizeVarArray(Buttons);
  return R;
}

int32_t TForm_CollectionItemRemoveDlg::kvCollectionItemRemoveDlgEx(const String& Title, const String& Msg,
                                                                   TMsgDlgType AType,
                                                                   const TkvMsgDlgButtonArray& LeftButtons,
                                                                   const TkvMsgDlgButtonArray& RightButtons,
                                                                   int32_t /*HelpCtx*/, bool ConfirmDelete,
                                                                   bool& WantsDelete, int32_t DefaultResult) {
  // The form is created from its registered class, so registration comes first; repeated calls
  // return at once.
  RegisterLMformCollectionItemRemoveDlgClasses();
  // The form belongs to the active form, but the unique_ptr frees it on return, also when
  // ShowModal raises.
  std::unique_ptr<TForm_CollectionItemRemoveDlg> Form(
      TCommonCustomForm::Create<TForm_CollectionItemRemoveDlg>(Screen()->ActiveForm()));
  Form->SetCaption(Title);
  Form->SetMsg(Msg);
  Form->SetMsgType(AType);
  Form->SetDefaultResult(DefaultResult);
  Form->SetWantsDelete(WantsDelete);
  Form->SetConfirmDelete(ConfirmDelete);
  Form->SetButtons(LeftButtons, RightButtons);
  const int32_t R = Form->ShowModal();
  // Copied back whichever button closed the dialog, so a caller must check the returned result
  // before acting on WantsDelete.
  WantsDelete = Form->WantsDelete();
  return R;
}

int32_t CollectionItemRemoveDlg(const String& Msg, TMsgDlgType AType, const TMsgDlgButtons& AButtons, int32_t HelpCtx,
                                bool ConfirmDelete, bool& WantsDelete, int32_t DefaultResult) {
  return TForm_CollectionItemRemoveDlg::kvCollectionItemRemoveDlg(Msg, AType, AButtons, HelpCtx, ConfirmDelete,
                                                                  WantsDelete, DefaultResult);
}

void RegisterLMformCollectionItemRemoveDlgClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  // The base form's and the check box's classes are registered first, as this form's stream uses
  // them.
  RegisterKVformMessageDlgClasses();
  RegisterKVCheckBoxClasses();
  RegisterClass<TForm_CollectionItemRemoveDlg>(u"TForm_CollectionItemRemoveDlg");
}
