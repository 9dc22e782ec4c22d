// TFrame_PopupLabelInfoNames: the popup of suggested label names that a label row's name
// field drops down: the usual song parts, then the three special labels. The entry under
// the pointer is selected; a click takes the selected entry's name and closes the popup;
// closing it otherwise keeps the name it was opened with. The popup is as high as all its
// entries need.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KVframe.Popup.FMX.h"
#include "System.Classes.h"
#include "System.h"

class TkvLabel;
class TLayout;
class TListBox;

// The special labels: scripture slides, slides whose label is no known one, slides without
// a label.
extern const char16_t* const SLabelScripture;
extern const char16_t* const SLabelOther;
extern const char16_t* const SLabelEmpty;

class TFrame_PopupLabelInfoNames : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;

  // Opens the popup below DropDownControl with the entry equal to LabelName (case ignored)
  // selected and waits until it closes; true when the chosen name differs from LabelName,
  // which it then replaces.
  static bool ShowPopup(TComponent* Parent, TControl* DropDownControl, String& LabelName);

  const String& LabelName() const noexcept { return FLabelName; }
  float BaseHeight() const noexcept { return FBaseHeight; }

  void ListBox_LabelNamesMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
  void ListBox_LabelNamesClick(TObject* Sender);

  TLayout* Layout_Header = nullptr;
  TkvLabel* Label_Header = nullptr;
  TListBox* ListBox_LabelNames = nullptr;

 protected:
  void Loaded() override;

 private:
  // FBaseHeight, and the height that shows every entry without scrolling.
  void FitHeight();

  String FLabelName;
  float FBaseHeight = 0;
};

// Registers the popup's classes and streams, once.
void RegisterLMframePopupLabelInfoNamesClasses();
