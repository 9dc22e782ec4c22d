// The window of the sort-order prompt (a library's language is not supported on this
// computer): the library's name and language above the locale selection frame, OK and
// Cancel. InitConvertDBLocaleDlgWin registers it as the prompt's show method.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.LabelCtrl.FMX.h"
#include "KVform.BaseTitleButtons.FMX.h"
#include "LMform.ConvertDBLocaleDlg.FMX.h"

class TFrame_LocaleSelection;

class TForm_ConvertDBLocaleDlgWin : public TForm_BaseTitleButtons {
 public:
  using TForm_BaseTitleButtons::TForm_BaseTitleButtons;

  // The window (owned by the application) showing Info's texts, Info.LocaleName proposed.
  static TForm_ConvertDBLocaleDlgWin* Create(const TlmConvertDBLocaleDlgInfo& Info);
  // Shows the window for Info modally and frees it: the modal result (1 OK, 2 Cancel); with
  // OK Info.LocaleName is the chosen language.
  static int32_t ShowPrompt(TlmConvertDBLocaleDlgInfo& Info);

  TkvLabel* Label_DatabaseInfo = nullptr;
  TkvLabel* Label_LocaleInfo = nullptr;
  TkvLabel* Label_Prompt = nullptr;
  TFrame_LocaleSelection* Frame_LocaleSelection1 = nullptr;
  TkvButton* Button_Cancel = nullptr;
  TkvButton* Button_OK = nullptr;

 private:
  void BuildControls();
};

// Makes TForm_ConvertDBLocaleDlgWin the sort-order prompt's window (once per call; the last
// registration wins).
void InitConvertDBLocaleDlgWin();
