// The program's message dialog: TForm_MessageDlg, a modal form with an icon by message
// type, the message and two rows of buttons, and TkvMessageDlgFmx, the message-dialog
// front's dialog (InitMessageDlgFmx registers it, so every kvMessageDlg question of the
// program shows this form).
//
// Form: client 463 x 95, placed over the active form. Buttons come as a left and a right
// list of (caption, modal result): each list replaces the buttons of its side; a button is
// 80 x 25, or its caption's width + 20 when wider, and every button of a side takes the
// width of the widest one. The button whose result is the default result is the Default
// button and the active control; the one with result 2 is the Cancel button (Escape). A
// message longer than the message panel makes the form taller when it is shown (by label
// height + font size − panel height, whole pixels); a short one keeps 95. Before the
// application has a main form, the dialog is centred on the screen.
//
// Icons (image collection "ic_msgdlg"): warning "warning", error "error", information
// "information", confirmation "question"; a custom type keeps the stream's "question".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "FMX.Layouts.h"
#include "FMX.StdCtrls.h"
#include "KV.Forms.FMX.h"
#include "KV.MessageDlg.h"
#include "KVctrl.Glyph.FMX.h"
#include "KVctrl.Layouts.FMX.h"

class TkvButton;
class TkvImageCollection;

class TForm_MessageDlg : public TkvForm {
 public:
  using TkvForm::TkvForm;

  TkvStyledLayout* Panel_Buttons = nullptr;
  TkvStyledLayout* Panel_Top = nullptr;
  TLayout* Panel_Icon = nullptr;
  TkvGlyph* Icon = nullptr;
  TLayout* Panel_Message = nullptr;
  TLabel* Label_Msg = nullptr;
  TkvImageCollection* ic_msgdlg = nullptr;

  String Msg() const;
  void SetMsg(const String& Value);
  TMsgDlgType MsgType() const { return FMsgType; }
  void SetMsgType(TMsgDlgType Value);
  int32_t DefaultResult() const { return FDefaultResult; }
  void SetDefaultResult(int32_t Value) { FDefaultResult = Value; }
  void SetButtons(const TkvMsgDlgButtonArray& LeftButtons, const TkvMsgDlgButtonArray& RightButtons);
  // The buttons of one side, left to right.
  std::vector<TkvButton*> Buttons(TAlignLayout Side) const;

  void FormShow(TObject* Sender);
  // The client size the form takes when its window is made (the stream's, 463 x 95).
  void SetDesignClientSize(int32_t AWidth, int32_t AHeight);

 protected:
  void Loaded() override;
  void CreateHandle() override;

 private:
  void SetSideButtons(const TkvMsgDlgButtonArray& Buttons, TAlignLayout Side);

  TMsgDlgType FMsgType = mtCustom;
  int32_t FDefaultResult = 0;
  TSize FDesignClientSize{463, 95};
};

class TkvMessageDlgFmx : public TInterfacedObject, public IkvMessageDlg {
 public:
  static Ref<IkvMessageDlg> CreateMessageDlg();

  int32_t kvMessageDlgEx(const String& Title, const String& Msg, uint8_t AType, const TkvMsgDlgButtonArray& LeftButtons,
                         const TkvMsgDlgButtonArray& RightButtons, int32_t HelpCtx, int32_t DefaultResult) override;
};

// Registers the form's classes and TkvMessageDlgFmx as the front's dialog (again after an
// unregistration; from main and the tests).
void InitMessageDlgFmx();
void RegisterKVformMessageDlgClasses();
