// TFrame_FontOptionsShadow, the "Shadow" card of the font options: on or off, colour, angle
// (dial and spin box, 0 … 359), offset and blur (pixels of the target area) and opacity. With
// "None" the card keeps only its style row and shows no values.
//
// Main thread only.
#pragma once

#include "LMframe.FontOptions.Font.FMX.h"

class TkvComboBox;
class TkvSpinDial;

class TFrame_FontOptionsShadow : public TFrame_FontOptionsBase {
 public:
  explicit TFrame_FontOptionsShadow(TComponent* AOwner);

  // Height of the style row with its margins, taken at creation.
  float FSelectorHeight = 0;

  TLayout* Layout_ShadowSelector = nullptr;
  TkvComboBox* ComboBox_ShadowStyle = nullptr;
  TLayout* Layout_ShadowContent = nullptr;
  TkvColorCombo* ColorCombo_ShadowColor = nullptr;
  TkvSpinDial* SpinDial_ShadowAngle = nullptr;
  TkvSpinBox* SpinBox_ShadowAngle = nullptr;
  TkvTrackBar* TrackBar_ShadowOffset = nullptr;
  TkvSpinBox* SpinBox_ShadowOffset = nullptr;
  TkvTrackBar* TrackBar_ShadowBlur = nullptr;
  TkvSpinBox* SpinBox_ShadowBlur = nullptr;
  TkvTrackBar* TrackBar_ShadowOpacity = nullptr;
  TkvSpinBox* SpinBox_ShadowOpacity = nullptr;

  // What the colour combo's picker applies.
  void ApplyShadowColor(TAlphaColor Color);

 protected:
  void UpdateUILow() override;

 private:
  void FitHeight(bool ContentShown);
};
