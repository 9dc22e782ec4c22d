// The "Compatibility Fonts List" window: the 8-bit fonts that the schedule and the words
// editor keep as they are, edited on a copy of the process's list (GlobalSuperfontList).
// Closing with OK makes the copy the process's list, has the main window's outline views
// format again and then saves the list to the computer's compatibility font file; any other
// close changes nothing.
//
// Main thread only.
#pragma once

#include <memory>

#include "KVform.BaseButtons.FMX.h"
#include "System.Classes.h"
#include "System.h"

class TListBox;
class TkvAdvSuperfontList;
class TkvButton;
class TkvFontCombo;
class TkvLabel;

class TForm_SuperFonts : public TForm_BaseButtons {
 public:
  explicit TForm_SuperFonts(TComponent* AOwner);
  ~TForm_SuperFonts() override;

  // The window owned by AOwner (the options window), showing a copy of the process's list.
  static TForm_SuperFonts* Create(TComponent* AOwner);

  // The working list (nullptr once the window has closed).
  const TkvAdvSuperfontList* InternalSuperfonts() const noexcept { return FInternalSuperfonts.get(); }

  void ComboBox_FontPopup(TObject* Sender);
  void ComboBox_FontChange(TObject* Sender);
  void Button_RemoveFontClick(TObject* Sender);
  void ListBox_SuperFontsChange(TObject* Sender);

  TkvLabel* Label_Info = nullptr;
  TListBox* ListBox_SuperFonts = nullptr;
  TkvButton* Button_RemoveFont = nullptr;
  TkvFontCombo* ComboBox_Font = nullptr;
  TkvButton* Button_OK = nullptr;
  TkvButton* Button_Cancel = nullptr;

  // Called after an OK close has taken the list and before it is saved, in place of the
  // main window's SuperfontsChanged (found among the window's owners, else the
  // application's main form) when set.
  TNotifyEvent OnSuperfontsChanged;

 protected:
  void DoClose(TCloseAction& CloseAction) override;

 private:
  void BuildControls();
  void RefreshList();

  std::unique_ptr<TkvAdvSuperfontList> FInternalSuperfonts;
};
