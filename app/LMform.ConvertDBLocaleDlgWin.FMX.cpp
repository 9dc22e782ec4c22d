/*
 * Builds the sort-order prompt in code, shows it modally and passes the chosen language back
 * through the caller's info record. Create registers the control classes, makes the form, builds
 * its controls and only then fills in the texts. ShowPrompt runs the window and reads the choice
 * while the form still exists. InitConvertDBLocaleDlgWin has to run before the prompt can use this
 * window.
 */
#include "LMform.ConvertDBLocaleDlgWin.FMX.h"

#include <memory>

#include "FMX.Forms.h"
#include "LMframe.LocaleSelection.FMX.h"
#include "System.Classes.h"

namespace {

// Button_OK returns this value through ShowModal and ShowPrompt compares against it, so both must
// use the same constant.
constexpr int32_t kModalOK = 1;
constexpr int32_t kModalCancel = 2;

void RegisterClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVformBaseTitleButtonsClasses();
  RegisterLMframeLocaleSelectionClasses();
  RegisterKVButtonClasses();
  RegisterKVLabelCtrlClasses();
  RegisterClass<TForm_ConvertDBLocaleDlgWin>(u"TForm_ConvertDBLocaleDlgWin");
}

// The labels are aligned to the top and stack downwards, so the order of the calls sets their
// order in the window.
TkvLabel* AddLabel(TForm_ConvertDBLocaleDlgWin* F, TControl* Parent, const String& Name, const String& Text,
                   float Height) {
  auto* L = new TkvLabel(F);
  L->SetName(Name);
  L->SetParent(Parent);
  L->SetAlign(TAlignLayout::Top);
  L->SetHeight(Height);
  L->Margins()->SetBottom(6);
  L->SetWordWrap(true);
  L->SetText(Text);
  return L;
}

TkvButton* AddButton(TForm_ConvertDBLocaleDlgWin* F, TControl* Parent, const String& Name, const String& Text,
                     TModalResult Result) {
  auto* B = new TkvButton(F);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetAlign(TAlignLayout::Right);
  B->SetWidth(80);
  B->Margins()->SetLeft(8);
  B->SetText(Text);
  // A nonzero modal result makes a click close the window and becomes the return value of
  // ShowModal.
  B->SetModalResult(Result);
  return B;
}

}  // namespace

TForm_ConvertDBLocaleDlgWin* TForm_ConvertDBLocaleDlgWin::Create(const TlmConvertDBLocaleDlgInfo& Info) {
  RegisterClasses();
  auto* F = TCommonCustomForm::Create<TForm_ConvertDBLocaleDlgWin>(Application());
  F->SetName(u"Form_ConvertDBLocaleDlg");
  // The label and frame pointers are null until this call, so it must come before the texts are
  // set.
  F->BuildControls();
  F->SetCaption(Info.Title);
  // The title labels come from the base form and may be absent, hence the checks; the controls
  // used below are created by BuildControls.
  if (F->Label_Title) F->Label_Title->SetText(Info.Title);
  if (F->Label_SubTitle) F->Label_SubTitle->SetText(Info.SubTitle);
  F->Label_DatabaseInfo->SetText(Info.DatabaseInfo);
  F->Label_LocaleInfo->SetText(Info.LocaleInfo);
  F->Label_Prompt->SetText(Info.Prompt);
  F->Frame_LocaleSelection1->SetLocaleName(Info.LocaleName);
  return F;
}

void TForm_ConvertDBLocaleDlgWin::BuildControls() {
  SetClientWidth(480);
  SetClientHeight(330);
  SetPosition(TFormPosition::ScreenCenter);
  TControl* Content = Layout_Content ? static_cast<TControl*>(Layout_Content) : nullptr;
  if (Content) {
    Content->Padding()->SetLeft(14);
    Content->Padding()->SetTop(10);
    Content->Padding()->SetRight(14);
    Content->Padding()->SetBottom(8);
  }
  // The texts given here are only initial ones, since Create replaces them with those of Info.
  Label_DatabaseInfo = AddLabel(this, Content, u"Label_DatabaseInfo",
                                u"is using a sort order language not supported on this computer.", 34);
  Label_LocaleInfo = AddLabel(this, Content, u"Label_LocaleInfo", u"US English", 20);
  Label_Prompt = AddLabel(this, Content, u"Label_Prompt",
                          u"Select a new sort order language to convert the database so that it can be opened on "
                          u"this computer and click OK. Click Cancel to abort.",
                          48);
  Frame_LocaleSelection1 = new TFrame_LocaleSelection(this);
  Frame_LocaleSelection1->SetName(u"Frame_LocaleSelection1");
  Frame_LocaleSelection1->SetParent(Content);
  Frame_LocaleSelection1->SetAlign(TAlignLayout::Top);

  TControl* Buttons = Layout_Buttons ? static_cast<TControl*>(Layout_Buttons) : nullptr;
  // Right-aligned from the right: Cancel is the rightmost.
  Button_Cancel = AddButton(this, Buttons, u"Button_Cancel", u"Cancel", kModalCancel);
  // Cancel makes the button answer Esc, as Default makes OK answer Enter.
  Button_Cancel->SetCancel(true);
  Button_OK = AddButton(this, Buttons, u"Button_OK", u"OK", kModalOK);
  Button_OK->SetDefault(true);
}

int32_t TForm_ConvertDBLocaleDlgWin::ShowPrompt(TlmConvertDBLocaleDlgInfo& Info) {
  // The application owns the form, but freeing it here keeps closed prompts from piling up until
  // the program ends.
  std::unique_ptr<TForm_ConvertDBLocaleDlgWin> F(Create(Info));
  const int32_t Result = int32_t(F->ShowModal());
  // The language is read before F goes out of scope. After Cancel, Info keeps the language that
  // was proposed.
  if (Result == kModalOK) Info.LocaleName = F->Frame_LocaleSelection1->LocaleName();
  return Result;
}

void InitConvertDBLocaleDlgWin() {
  TForm_ConvertDBLocaleDlg::RegisterDefaultShowMethod(
      [](TlmConvertDBLocaleDlgInfo& Info) { return TForm_ConvertDBLocaleDlgWin::ShowPrompt(Info); });
}
