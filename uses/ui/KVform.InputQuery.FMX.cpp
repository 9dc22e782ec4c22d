/*
 * Asks for one line of text in a modal form. InputQuery registers the classes, creates and fills
 * the form and shows it; Loaded has by then bound the controls and the OK handler, which alone
 * decides whether an answer closes the form with mrOk. The caller's Value is written only after
 * that result.
 */
#include "KVform.InputQuery.FMX.h"

#include <memory>

#include "KV.MessageDlg.h"
#include "LmrStreams_uses.h"
#include "System.SysUtils.h"

void TForm_InputQuery::Loaded() {
  TkvForm::Loaded();
  Layout_Buttons = dynamic_cast<TkvStyledLayout*>(FindComponent(u"Layout_Buttons"));
  Button_OK = dynamic_cast<TkvButton*>(FindComponent(u"Button_OK"));
  Button_Cancel = dynamic_cast<TkvButton*>(FindComponent(u"Button_Cancel"));
  Layout_Content = dynamic_cast<TkvStyledLayout*>(FindComponent(u"Layout_Content"));
  Label_Prompt = dynamic_cast<TkvLabel*>(FindComponent(u"Label_Prompt"));
  Edit_Response = dynamic_cast<TkvEdit*>(FindComponent(u"Edit_Response"));
  SetBorderIcons(TBorderIcons{});
  SetClientWidth(461);
  SetClientHeight(122);
  if (Button_OK) Button_OK->OnClick = [this](TObject* Sender) { Button_OKClick(Sender); };
  if (Edit_Response) SetActiveControl(Edit_Response);
}

void TForm_InputQuery::CreateHandle() {
  TkvForm::CreateHandle();
  // Until now the bounds were the client area; the window adds its frame.
  SetClientWidth(461);
  SetClientHeight(122);
}

// The trimmed text goes back into the edit before the check, so InputQuery later reads the trimmed
// answer, and a refused one leaves the edit empty. A refusal sets no modal result, which keeps the
// form open.
void TForm_InputQuery::Button_OKClick(TObject* /*Sender*/) {
  if (!Edit_Response) return;
  const String Answer = Trim(Edit_Response->Text());
  Edit_Response->SetText(Answer);
  if (!Answer.empty()) {
    SetModalResult(mrOk);
    return;
  }
  TkvMessageDlg::kvMessageDlg(u"Please enter a value.", mtError, TMsgDlgButtons{mbOK}, 0, mrOk);
}

bool TForm_InputQuery::InputQuery(TComponent* Owner, const String& Caption, const String& Prompt, String& Value) {
  RegisterKVformInputQueryClasses();
  // A form is used as it is, another visual object is replaced by the form it sits on, and any
  // other component ends up as no owner, which centres the query on the main form.
  if (Owner && !dynamic_cast<TCommonCustomForm*>(Owner)) {
    auto* Object = dynamic_cast<TFmxObject*>(Owner);
    Owner = Object ? GetParentForm(Object) : nullptr;
  }
  std::unique_ptr<TForm_InputQuery> Form(TCommonCustomForm::Create<TForm_InputQuery>(Owner));
  if (!Owner) Form->SetPosition(TFormPosition::MainFormCenter);
  Form->SetCaption(Caption);
  if (Form->Label_Prompt) Form->Label_Prompt->SetText(Prompt);
  if (Form->Edit_Response) Form->Edit_Response->SetText(Value);
  if (Form->ShowModal() != mrOk) return false;
  Value = Form->Edit_Response ? Form->Edit_Response->Text() : Value;
  return true;
}

void RegisterKVformInputQueryClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_uses();
  RegisterKVFormsClasses();
  RegisterKVLayoutsClasses();
  RegisterKVButtonClasses();
  RegisterKVEditClasses();
  RegisterKVLabelCtrlClasses();
  RegisterClass<TForm_InputQuery>(u"TForm_InputQuery");
}
