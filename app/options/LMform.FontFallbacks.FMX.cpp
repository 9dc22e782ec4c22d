/*
 * Builds the window's controls in code and moves the fallback table between the list frame and the
 * process. Create builds the controls, hooks the list's change event and then fills the list from
 * the global table. Set All to Defaults refills only the list; the global table is written in the
 * OK handler alone.
 */
#include "LMform.FontFallbacks.FMX.h"

#include "FMX.Forms.h"
#include "KV.AdvEditFontFallback.Linux.h"
#include "KVctrl.Button.FMX.h"
#include "LM.FileMgr.h"
#include "LM.Form.Options.Intf.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMframe.FontFallbackList.FMX.h"
#include "System.UITypes.h"

namespace {

void RegisterClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVformBaseButtonsClasses();
  RegisterKVButtonClasses();
  RegisterClass<TForm_FontFallbacks>(u"TForm_FontFallbacks");
}

TkvButton* AddButton(TComponent* Owner, TControl* Parent, const String& Name, const String& Text, float Width,
                     TAlignLayout Align) {
  auto* B = new TkvButton(Owner);
  B->SetName(Name);
  B->SetParent(Parent);
  B->SetAlign(Align);
  B->SetWidth(Width);
  // The gap of 8 goes on the side facing the middle of the row, so buttons on the same edge stay
  // apart.
  if (Align == TAlignLayout::Right)
    B->Margins()->SetLeft(8);
  else
    B->Margins()->SetRight(8);
  B->SetText(Text);
  return B;
}

}  // namespace

TForm_FontFallbacks* TForm_FontFallbacks::Create(TComponent* AOwner) {
  RegisterClasses();
  auto* F = TCommonCustomForm::Create<TForm_FontFallbacks>(AOwner);
  F->SetName(u"Form_FontFallbacks");
  F->SetCaption(u"Font Fallbacks");
  F->BuildControls();
  // Hooked before Init, so a change reported while the list fills already reaches ListChange.
  F->Frame_FontFallbackList1->SetOnChange([F](TObject* Sender) { F->ListChange(Sender); });
  F->Frame_FontFallbackList1->Init(GlobalFontFallback());
  return F;
}

void TForm_FontFallbacks::BuildControls() {
  SetClientWidth(640);
  SetClientHeight(560);
  SetPosition(TFormPosition::OwnerFormCenter);
  TControl* Content = Layout_Content ? static_cast<TControl*>(Layout_Content) : static_cast<TControl*>(nullptr);
  Frame_FontFallbackList1 = new TFrame_FontFallbackList(this);
  Frame_FontFallbackList1->SetName(u"Frame_FontFallbackList1");
  // Without a content layout the list sits on the form itself.
  Frame_FontFallbackList1->SetParent(Content ? static_cast<TFmxObject*>(Content) : this);
  Frame_FontFallbackList1->SetAlign(TAlignLayout::Client);

  TControl* Buttons = Layout_Buttons;
  Button_Cancel = AddButton(this, Buttons, u"Button_Cancel", u"Cancel", 80, TAlignLayout::Right);
  // A modal result makes the button end ShowModal by itself, so the OK handler only applies the
  // data.
  Button_Cancel->SetModalResult(mrCancel);
  Button_Cancel->SetCancel(true);
  Button_OK = AddButton(this, Buttons, u"Button_OK", u"OK", 80, TAlignLayout::Right);
  Button_OK->SetModalResult(mrOk);
  Button_OK->SetDefault(true);
  Button_OK->OnClick = [this](TObject* Sender) { Button_OKClick(Sender); };
  Button_SetAllToDefaults =
      AddButton(this, Buttons, u"Button_SetAllToDefaults", u"Set All to Defaults", 130, TAlignLayout::Left);
  Button_SetAllToDefaults->OnClick = [this](TObject* Sender) { Button_SetAllToDefaultsClick(Sender); };
}

void TForm_FontFallbacks::ListChange(TObject*) {
  // The list frame is created before this button, so a change may be reported while the button is
  // still null.
  if (Button_SetAllToDefaults && Frame_FontFallbackList1)
    Button_SetAllToDefaults->SetEnabled(Frame_FontFallbackList1->HasNonDefaults());
}

void TForm_FontFallbacks::Button_SetAllToDefaultsClick(TObject*) {
  // Works on a local table, so Cancel still discards the reset.
  TkvAdvFontFallback Defaults;
  Defaults.AddOrSetDefaultFallbacks();
  Frame_FontFallbackList1->Init(Defaults);
}

void TForm_FontFallbacks::Button_OKClick(TObject*) {
  // The order matters: the table is assigned before it is saved, and both are done before the
  // notice, so whoever is told finds the new choices in place. With no handler and no main window
  // nobody is told.
  TkvAdvFontFallback& Global = GlobalFontFallback();
  Frame_FontFallbackList1->AssignChoicesTo(Global);
  Global.SaveNonDefaultsToTemplateFile(GetFileMgr()->CustomFontFallbacksPath());
  if (OnFontFallbacksChanged)
    OnFontFallbacksChanged(this);
  else if (TFormLumorasceneMain* Main = FindMainWindow(Owner()))
    Main->FontFallbacksChanged();
}
