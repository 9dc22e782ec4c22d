// TFrame_MediaViewSizer: the media, presentation and theme lists' popup: icon sizes 1 to 100
// (larger is bigger), "List" (0) and "Details" (-1), or in size-only mode the sizes alone; and
// the collection-load choice. Opening the popup reports no change.
//
// Main thread only.
#pragma once

#include "LMframe.ResourceViewSizer.FMX.h"

class TkvSpeedButton;

class TFrame_MediaViewSizer : public TFrame_ResourceViewSizer {
 public:
  using TFrame_ResourceViewSizer::TFrame_ResourceViewSizer;

  TkvStyledLayout* Layout_Icons = nullptr;
  TkvStyledLayout* Layout_Details = nullptr;
  TkvStyledLayout* Layout_List = nullptr;
  TkvStyledLayout* Divider_Icons = nullptr;
  TkvStyledLayout* Divider_List = nullptr;
  TkvSpeedButton* SpeedButton_LargeIcons = nullptr;
  TkvSpeedButton* SpeedButton_MediumIcons = nullptr;
  TkvSpeedButton* SpeedButton_SmallIcons = nullptr;
  TkvSpeedButton* SpeedButton_List = nullptr;
  TkvSpeedButton* SpeedButton_Details = nullptr;

  float GetValue() override;
  void SetValue(float Value) override;
  bool ShowSizeOnly() const;
  void SetShowSizeOnly(bool Value);
  bool Ready() const noexcept { return FReady; }

  int32_t TrackPositionOf(TkvSpeedButton* Button) const;
  void TrackBarTracking(TObject* Sender) override;
  void ButtonClick(TObject* Sender) override;
  void Popup_MainResized(TObject* Sender);

 protected:
  void Loaded() override;
  void SetInitialState() override;

 private:
  double Fraction(TControl* Button) const;

  bool FReady = false;
  float FValue = 0;
};
