// The input query: a modal form asking for one line of text under a prompt.
//
// InputQuery(Owner, Caption, Prompt, Value) shows the form (owned by Owner's form, or
// centred on the main form without an owner) with Value in the edit; OK trims the answer
// (leading and trailing white space) and returns true with Value set to it. An answer that
// is empty after trimming is refused with the error "Please enter a value." and the form
// stays open. Cancel, Escape and the close box return false and leave Value as it was.
// Client 461 x 122.
//
// Main thread only.
#pragma once

#include "FMX.Layouts.h"
#include "KV.Forms.FMX.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.Edit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.Layouts.FMX.h"

class TForm_InputQuery : public TkvForm {
 public:
  using TkvForm::TkvForm;

  TkvStyledLayout* Layout_Buttons = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;
  TkvStyledLayout* Layout_Content = nullptr;
  TkvLabel* Label_Prompt = nullptr;
  TkvEdit* Edit_Response = nullptr;

  static bool InputQuery(TComponent* Owner, const String& Caption, const String& Prompt, String& Value);

  void Button_OKClick(TObject* Sender);

 protected:
  void Loaded() override;
  void CreateHandle() override;
};

void RegisterKVformInputQueryClasses();
