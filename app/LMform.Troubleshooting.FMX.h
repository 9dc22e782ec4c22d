// The troubleshooting windows: a diagnostic log in a read-only rich edit with copy commands
// (its popup menu: Copy, Copy All) above a "Close" button. TForm_Troubleshooting shows the
// program log; the video codec, PowerPoint and auto-reporting windows derive from it and
// show their own logs under a heading.
//
// Main thread only.
#pragma once

#include "FMX.Menus.h"
#include "KVctrl.Button.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVctrl.RichEdit.FMX.h"
#include "KVform.BaseButtons.FMX.h"
#include "System.Actions.h"

class TForm_Troubleshooting : public TForm_BaseButtons {
 public:
  using TForm_BaseButtons::TForm_BaseButtons;

  TkvLabel* Label_Heading = nullptr;  // nil in the program log's window
  TkvRichEdit* RichEdit_Log = nullptr;
  TPopupMenu* PopupMenu_Log = nullptr;
  TkvButton* Button_Close = nullptr;
  TCustomAction* Action_CopySelected = nullptr;
  TCustomAction* Action_CopyAll = nullptr;

  // Fills RichEdit_Log with the window's log.
  void FormCreate();

  void Action_CopySelectedExecute(TObject* Sender);
  void Action_CopySelectedUpdate(TObject* Sender);
  void Action_CopyAllExecute(TObject* Sender);
  void Action_CopyAllUpdate(TObject* Sender);

 protected:
  void Loaded() override;
  void CreateHandle() override;
  void DoShow() override;
  // The log's text.
  virtual String LogText();
  // The client size of the window.
  virtual int32_t DesignClientHeight() const { return 332; }

 private:
  void BuildLog();
};

// Registers the window with the class registry and its stream, once.
void RegisterLMformTroubleshootingClasses();
