// TFrame_FontOptionsOutline, the "Outline" card of the font options: style ("None", "Outer",
// "Center", "Inner"), colour, join, size (pixels of the target area) and opacity. With "None"
// the card keeps only its style row and its content is disabled and shows no values.
//
// Main thread only.
#pragma once

#include "LMframe.FontOptions.Font.FMX.h"

class TkvComboBox;

class TFrame_FontOptionsOutline : public TFrame_FontOptionsBase {
 public:
  explicit TFrame_FontOptionsOutline(TComponent* AOwner);

  // Height of the style row with its margins, taken at creation.
  float FSelectorHeight = 0;

  TLayout* Layout_OutlineSelector = nullptr;
  TkvComboBox* ComboBox_OutlineStyle = nullptr;
  TLayout* Layout_OutlineContent = nullptr;
  TkvColorCombo* ColorCombo_OutlineColor = nullptr;
  TkvComboBox* ComboBox_OutlineJoin = nullptr;
  TkvTrackBar* TrackBar_OutlineSize = nullptr;
  TkvSpinBox* SpinBox_OutlineSize = nullptr;
  TkvTrackBar* TrackBar_OutlineOpacity = nullptr;
  TkvSpinBox* SpinBox_OutlineOpacity = nullptr;

  // What the colour combo's picker applies.
  void ApplyOutlineColor(TAlphaColor Color);

 protected:
  void UpdateUILow() override;

 private:
  void StyleChange();
  void SizeChange(double Pixels);
  void OpacityChange(double Value);
  // The page's height for the content shown or not.
  void FitHeight(bool ContentShown);
};
