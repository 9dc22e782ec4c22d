// The "Font Fallbacks" window: the fallback font of every Unicode block, edited on a copy of
// the process's fallback table (GlobalFontFallback). OK makes the copy the process's table,
// saves the entries that differ from the built-in defaults to the computer's custom fallback
// file and then has the main window lay its texts out again; Cancel changes nothing.
//
// Main thread only.
#pragma once

#include "KVform.BaseButtons.FMX.h"
#include "System.Classes.h"
#include "System.h"

class TkvButton;
class TFrame_FontFallbackList;

class TForm_FontFallbacks : public TForm_BaseButtons {
 public:
  using TForm_BaseButtons::TForm_BaseButtons;

  // The window owned by AOwner (the options window), its list showing the process's table.
  static TForm_FontFallbacks* Create(TComponent* AOwner);

  void Button_SetAllToDefaultsClick(TObject* Sender);
  // Assigns, saves to the file manager's custom fallback file, then notifies.
  void Button_OKClick(TObject* Sender);

  TFrame_FontFallbackList* Frame_FontFallbackList1 = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;
  TkvButton* Button_SetAllToDefaults = nullptr;

  // Called after an OK has saved the file, in place of the main window's
  // FontFallbacksChanged (found among the window's owners, else the application's main
  // form) when set.
  TNotifyEvent OnFontFallbacksChanged;

 private:
  void BuildControls();
  void ListChange(TObject* Sender);
};
