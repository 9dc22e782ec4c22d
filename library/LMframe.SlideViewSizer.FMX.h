// TFrame_SlideViewSizer: the popup that sets the size of slide thumbnails: a vertical track
// from "Large Icons" (100) to "Small Icons" (0), an optional extra view below them (Position
// -1; the schedule list's "Summary View") and an optional check item. The track's positions
// follow the buttons' centres; the range above 100 belongs to the extra item, and the slider
// never rests between the smallest size and the extra view. Every change of the track is
// reported through OnChange while the popup is open.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "KVframe.Popup.FMX.h"

class TkvSpeedButton;
class TkvTrackBar;
class TkvCheckBox;
class TkvStyledLayout;

class TFrame_SlideViewSizer : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;

  TkvStyledLayout* Panel_CheckBox = nullptr;
  TkvStyledLayout* Divider_CheckBox = nullptr;
  TkvStyledLayout* Panel_Buttons = nullptr;
  TkvStyledLayout* Divider_Buttons = nullptr;
  TkvStyledLayout* Panel_Icons = nullptr;
  TkvSpeedButton* SpeedButton_SmallIcons = nullptr;
  TkvSpeedButton* SpeedButton_LargeIcons = nullptr;
  TkvSpeedButton* SpeedButton_MediumIcons = nullptr;
  TkvStyledLayout* Panel_ExtraItem = nullptr;
  TkvSpeedButton* SpeedButton_ExtraItem = nullptr;
  TkvStyledLayout* Panel_TrackBar = nullptr;
  TkvStyledLayout* Divider_TrackBar = nullptr;
  TkvTrackBar* TrackBar = nullptr;
  TkvCheckBox* CheckButton1 = nullptr;
  TkvSpeedButton* CheckButton = nullptr;
  TNotifyEvent FOnChange;

  // The extra item's text; the item shows exactly when it is not empty.
  String ExtraItem() const;
  void SetExtraItem(const String& Value);
  String CheckBoxText() const;
  void SetCheckBoxText(const String& Value);
  bool CheckBoxSelected() const;
  void SetCheckBoxSelected(bool Value);
  bool ShowCheckOption() const;
  void SetShowCheckOption(bool Value);
  // 0 (smallest) to 100 (largest), -1 the extra view; stored until the popup is ready.
  int32_t Position() const;
  void SetPosition(int32_t Value);
  bool Ready() const noexcept { return FReady; }
  // Closes the popup with result 1.
  void CloseUp();

  // The track position of a button (its tag when above 0, else by its centre).
  int32_t TrackPositionOf(TkvSpeedButton* Button) const;
  void TrackBarTracking(TObject* Sender);
  void ButtonClick(TObject* Sender);
  void CheckButtonClick(TObject* Sender);
  void Popup_MainResized(TObject* Sender);

 protected:
  void Loaded() override;
  void SetInitialState() override;

 private:
  // f(b): 0 for "Large Icons", 1 for the bottom reference.
  double Fraction(TControl* Button) const;

  bool FMouseDown = false;
  bool FReady = false;
  int32_t FPosition = 0;
};

// Registers TFrame_SlideViewSizer with the class registry (and its stream), once.
void RegisterLMframeSlideViewSizerClasses();
