// Test support: the demo form's section of labels, time and date fields and dialogs (see
// KitDemo.h), and pictures of the three dialogs.
//
//   labels   one in each label style of the kit;
//   fields   a time edit ("nn:ss"), a media-time edit ("hh:nn:ss:zzz") and a date edit;
//   dialogs  buttons opening the message dialog, the remove dialog and the input query.
// RenderKitDemoDialogs writes each dialog, as it looks when shown, to a PNG file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "FMX.Forms.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.MessageDlg.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.DateEdit.FMX.h"
#include "KVctrl.HMSFEdit.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.TimeEdit.FMX.h"
#include "KVform.InputQuery.FMX.h"
#include "KVform.MessageDlg.FMX.h"
#include "LMform.CollectionItemRemoveDlg.FMX.h"
#include "System.DateUtils.h"

namespace lmrtest {

inline constexpr float KitDemoDialogsWidth = 260;

// Fills Section (a column of the demo form, 28 units of title at its top); Form owns the
// controls. The control styles' book must be loaded (the controls section loads it).
inline void AddKitDemoDialogs(TCommonCustomForm* Form, TLayout* Section) {
  float Y = 32;
  const std::pair<const char16_t*, const char16_t*> Labels[] = {
      {u"kv.label.title.style", u"Title"},         {u"kv.label.style", u"Label"},
      {u"kv.label.semibold.style", u"Semibold"},   {u"kv.label.subtitle.style", u"Subtitle"},
      {u"kv.label.hyperlink.style", u"Hyperlink"},
  };
  for (const auto& [Style, Text] : Labels) {
    auto* L = new TkvLabel(Form);
    L->SetParent(Section);
    L->Position()->SetPoint(TPointF(8, Y));
    L->SetWordWrap(false);
    L->SetStyleLookup(Style);
    L->SetText(Text);
    Y += 22;
  }
  Y += 6;
  auto* Time = new TkvTimeEdit(Form);
  Time->SetParent(Section);
  Time->SetBounds(8, Y, 90, 22);
  Time->SetFormat(u"nn:ss");
  Time->SetDateTime(EncodeTime(0, 4, 30, 0));
  auto* Media = new TkvHMSFEdit(Form);
  Media->SetParent(Section);
  Media->SetBounds(106, Y, 120, 22);
  Media->SetMillisecInc(40);
  Media->SetMediaTime(HMSMToMediaTime(1, 2, 3, 440));
  Y += 30;
  auto* Date = new TkvDateEdit(Form);
  Date->SetParent(Section);
  Date->SetBounds(8, Y, 120, 22);
  Date->SetFormat(u"dd/mm/yyyy");
  Date->SetDate(EncodeDate(2026, 12, 27));
  Y += 34;
  auto Button = [&](const String& Text, std::function<void()> Open) {
    auto* B = new TkvButton(Form);
    B->SetParent(Section);
    B->SetBounds(8, Y, 160, 24);
    B->SetText(Text);
    B->OnClick = [Open](TObject*) { Open(); };
    Y += 30;
  };
  // The message dialog itself, not the front: the demo registers nothing process-wide.
  Button(u"Message dialog", [] {
    TkvMessageDlgFmx::CreateMessageDlg()->kvMessageDlgEx(u"Confirm", u"Remove the song from the service?",
                                                         mtConfirmation, {}, TkvMessageDlg::ButtonsToVarArray(mbYesNo),
                                                         0, mrNo);
  });
  Button(u"Remove dialog", [] {
    bool WantsDelete = false;
    CollectionItemRemoveDlg(u"Remove \"Amazing Grace\" from the library?", mtWarning, mbYesNo, 0, true, WantsDelete,
                            mrNo);
  });
  Button(u"Input query", [Form] {
    String Name = u"Sunday";
    TForm_InputQuery::InputQuery(Form, u"New playlist", u"Name of the playlist:", Name);
  });
}

// Shows each dialog without its modal run, paints it and writes it to
// <Prefix>-<dialog>.png in the working folder.
inline void RenderKitDemoDialogs(const std::string& Prefix) {
  RegisterKVformMessageDlgClasses();
  RegisterLMformCollectionItemRemoveDlgClasses();
  RegisterKVformInputQueryClasses();
  auto Render = [&](TCommonCustomForm* F, const char* Name) {
    F->Show();
    F->Invalidate();
    F->PaintUpdateRects();
    F->Buffer()->SaveToFile(UTF8ToUTF16(Prefix + "-" + Name + ".png"));
    F->Hide();
  };
  {
    std::unique_ptr<TForm_MessageDlg> F(TCommonCustomForm::Create<TForm_MessageDlg>(nullptr));
    F->SetCaption(u"Confirm");
    F->SetMsg(u"The service has changed.\nSave the changes before closing?");
    F->SetMsgType(mtConfirmation);
    F->SetDefaultResult(mrYes);
    F->SetButtons({}, TkvMessageDlg::ButtonsToVarArray(mbYesNoCancel));
    Render(F.get(), "message");
  }
  {
    std::unique_ptr<TForm_CollectionItemRemoveDlg> F(TCommonCustomForm::Create<TForm_CollectionItemRemoveDlg>(nullptr));
    F->SetCaption(u"Warning");
    F->SetMsg(u"Remove \"Amazing Grace\" from the library?");
    F->SetMsgType(mtWarning);
    F->SetDefaultResult(mrNo);
    F->SetConfirmDelete(true);
    F->SetButtons({}, TkvMessageDlg::ButtonsToVarArray(mbYesNo));
    Render(F.get(), "remove");
  }
  {
    std::unique_ptr<TForm_InputQuery> F(TCommonCustomForm::Create<TForm_InputQuery>(nullptr));
    F->SetCaption(u"New playlist");
    F->Label_Prompt->SetText(u"Name of the playlist:");
    F->Edit_Response->SetText(u"Sunday morning");
    Render(F.get(), "input-query");
  }
}

}  // namespace lmrtest
