/*
 * Builds and shows the program's message box. kvMessageDlgEx creates the form, fills in text, icon
 * and buttons, and returns the modal result; InitMessageDlgFmx makes this the default
 * implementation behind TkvMessageDlg. Buttons are created at run time for each side of the bar,
 * and FormShow makes the form taller when the message does not fit.
 */
#include "KVform.MessageDlg.FMX.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "FMX.Layouts.h"
#include "FMX.TextLayout.h"
#include "KV.ImageList.h"
#include "KVctrl.Button.FMX.h"
#include "KVform.Base.FMX.h"
#include "LmrStreams_uses.h"

namespace {

constexpr float SButtonWidth = 80;
constexpr float SButtonHeight = 25;

// Measures the caption on one line, without wrapping, in the font the button really uses. The
// style is applied first because the resulting text settings depend on it. The width is rounded up
// so that a fraction of a pixel does not cut the text.
float CaptionWidth(TkvButton* B) {
  B->ApplyStyleLookup();
  std::unique_ptr<TTextLayout> L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->BeginUpdate();
  L->SetText(B->Text());
  L->SetFont(B->ResultingTextSettings()->Font());
  L->SetWordWrap(false);
  L->SetMaxSize(TTextLayout::MaxLayoutSize);
  L->EndUpdate();
  return std::ceil(L->TextWidth());
}

}  // namespace

void TForm_MessageDlg::Loaded() {
  TkvForm::Loaded();
  Panel_Buttons = dynamic_cast<TkvStyledLayout*>(FindComponent(u"Panel_Buttons"));
  Panel_Top = dynamic_cast<TkvStyledLayout*>(FindComponent(u"Panel_Top"));
  Panel_Icon = dynamic_cast<TLayout*>(FindComponent(u"Panel_Icon"));
  Icon = dynamic_cast<TkvGlyph*>(FindComponent(u"Icon"));
  Panel_Message = dynamic_cast<TLayout*>(FindComponent(u"Panel_Message"));
  Label_Msg = dynamic_cast<TLabel*>(FindComponent(u"Label_Msg"));
  ic_msgdlg = dynamic_cast<TkvImageCollection*>(FindComponent(u"ic_msgdlg"));
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetDesignClientSize(463, 95);
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
}

// The size is remembered as well as applied, because CreateHandle has to set it again once the
// window has a frame.
void TForm_MessageDlg::SetDesignClientSize(int32_t AWidth, int32_t AHeight) {
  FDesignClientSize = TSize(AWidth, AHeight);
  SetClientWidth(AWidth);
  SetClientHeight(AHeight);
}

void TForm_MessageDlg::CreateHandle() {
  TkvForm::CreateHandle();
  // Until now the bounds were the client area; the window adds its frame.
  SetClientWidth(FDesignClientSize.cx);
  SetClientHeight(FDesignClientSize.cy);
}

String TForm_MessageDlg::Msg() const { return Label_Msg ? Label_Msg->Text() : String(); }

void TForm_MessageDlg::SetMsg(const String& Value) {
  if (Label_Msg) Label_Msg->SetText(Value);
}

// mtCustom has no image name, so the icon is left as it was.
void TForm_MessageDlg::SetMsgType(TMsgDlgType Value) {
  FMsgType = Value;
  const char16_t* Name = nullptr;
  switch (Value) {
    case mtWarning: Name = u"warning"; break;
    case mtError: Name = u"error"; break;
    case mtInformation: Name = u"information"; break;
    case mtConfirmation: Name = u"question"; break;
    case mtCustom: break;
  }
  if (Name && Icon) Icon->PictureHelper()->SetImageName(Name);
}

// Collects the buttons aligned to one side, sorted by X because the order of the children need not
// be the order on screen. The result is a separate list, so SetSideButtons can delete the buttons
// while walking it.
std::vector<TkvButton*> TForm_MessageDlg::Buttons(TAlignLayout Side) const {
  std::vector<TkvButton*> R;
  if (!Panel_Buttons) return R;
  for (TFmxObject* C : Panel_Buttons->Children())
    if (auto* B = dynamic_cast<TkvButton*>(C); B && B->Align() == Side) R.push_back(B);
  std::sort(R.begin(), R.end(), [](TkvButton* A, TkvButton* B) { return A->Position()->X() < B->Position()->X(); });
  return R;
}

void TForm_MessageDlg::SetButtons(const TkvMsgDlgButtonArray& LeftButtons, const TkvMsgDlgButtonArray& RightButtons) {
  SetSideButtons(LeftButtons, TAlignLayout::Left);
  SetSideButtons(RightButtons, TAlignLayout::Right);
}

// Replaces all buttons of one side. FDefaultResult must be set before this runs, since it is
// compared only while the buttons are made.
void TForm_MessageDlg::SetSideButtons(const TkvMsgDlgButtonArray& List, TAlignLayout Side) {
  if (!Panel_Buttons) return;
  for (TkvButton* B : Buttons(Side)) delete B;
  std::vector<TkvButton*> Made;
  float Widest = 0;
  // Last to first: each new button aligns outside the ones before it on its side, so the
  // row reads in the list's order.
  for (auto It = List.rbegin(); It != List.rend(); ++It) {
    auto* B = new TkvButton(this);
    B->SetParent(Panel_Buttons);
    B->SetSize(SButtonWidth, SButtonHeight);
    B->SetText(It->Caption);
    B->SetTag(It->ModalResult);
    B->SetModalResult(It->ModalResult);
    // If several entries share the default result, the first in the list gets the focus, as it is
    // made last.
    if (It->ModalResult == FDefaultResult) {
      B->SetDefault(true);
      SetActiveControl(B);
    }
    if (It->ModalResult == mrCancel) B->SetCancel(true);
    // The 6 unit gap lies on the inner side of each button, towards the middle of the bar.
    if (Side == TAlignLayout::Left)
      B->Margins()->SetRect(TRectF(0, 0, 6, 0));
    else
      B->Margins()->SetRect(TRectF(6, 0, 0, 0));
    B->SetAlign(Side);
    // The caption gets 20 units of room, but a button is never narrower than SButtonWidth: a
    // caption of 40 keeps 80, one of 95 gives 115.
    B->SetWidth(std::max(B->Width(), CaptionWidth(B) + 20));
    Widest = std::max(Widest, B->Width());
    Made.push_back(B);
  }
  // All buttons of this side take the widest one's width; the other side is sized on its own.
  for (TkvButton* B : Made) B->SetWidth(Widest);
}

void TForm_MessageDlg::FormShow(TObject* /*Sender*/) {
  if (Label_Msg && Panel_Message) {
    Label_Msg->ApplyStyleLookup();
    // Room for the label plus one font size as spare space. A label 80 high with font size 12 in a
    // panel 60 high needs 32 more, so a client height of 95 becomes 127. A short message never
    // shrinks the form.
    const float Need =
        Label_Msg->Height() + Label_Msg->ResultingTextSettings()->Font()->Size() - Panel_Message->Height();
    if (Need > 0) SetClientHeight(ClientHeight() + int32_t(std::round(Need)));
  }
  if (!Application()->MainForm()) CenterOnScreen(this);
}

Ref<IkvMessageDlg> TkvMessageDlgFmx::CreateMessageDlg() { return Ref<IkvMessageDlg>(new TkvMessageDlgFmx()); }

int32_t TkvMessageDlgFmx::kvMessageDlgEx(const String& Title, const String& Msg, uint8_t AType,
                                         const TkvMsgDlgButtonArray& LeftButtons,
                                         const TkvMsgDlgButtonArray& RightButtons, int32_t /*HelpCtx*/,
                                         int32_t DefaultResult) {
  RegisterKVformMessageDlgClasses();
  std::unique_ptr<TForm_MessageDlg> Form(TCommonCustomForm::Create<TForm_MessageDlg>(Screen()->ActiveForm()));
  Form->SetCaption(Title);
  Form->SetMsg(Msg);
  Form->SetMsgType(TMsgDlgType(AType));
  // Has to come before SetButtons, which picks the default button by this value.
  Form->SetDefaultResult(DefaultResult);
  Form->SetButtons(LeftButtons, RightButtons);
  // Without a main form to centre on, the position is left to FormShow, which centres the form on
  // the screen.
  if (!Application()->MainForm()) Form->SetPosition(TFormPosition::Designed);
  return Form->ShowModal();
}

void RegisterKVformMessageDlgClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_uses();
  RegisterKVFormsClasses();
  RegisterFmxLayoutsClasses();
  RegisterKVLayoutsClasses();
  RegisterKVGlyphClasses();
  RegisterKVButtonClasses();
  RegisterImageListClasses();
  RegisterFmxStdCtrlsClasses();
  RegisterClass<TForm_MessageDlg>(u"TForm_MessageDlg");
}

void InitMessageDlgFmx() {
  // Registration runs again in kvMessageDlgEx, where the Done flag turns it into a no-op.
  RegisterKVformMessageDlgClasses();
  TkvMessageDlg::RegisterDefaultCreateMethod(&TkvMessageDlgFmx::CreateMessageDlg);
}
