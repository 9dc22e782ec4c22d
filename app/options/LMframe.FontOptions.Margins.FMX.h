// TFrame_FontOptionsMargins, the "Margins" card of the font options: the text margins of the
// elements ("Text_Margins"), shown in pixels of the target width (left, right) and height
// (top, bottom).
//
// Main thread only.
#pragma once

#include "LMframe.FontOptions.Font.FMX.h"

class TFrame_FontOptionsMargins : public TFrame_FontOptionsBase {
 public:
  explicit TFrame_FontOptionsMargins(TComponent* AOwner);

  TkvSpinBox* SpinBox_Left = nullptr;
  TkvSpinBox* SpinBox_Right = nullptr;
  TkvSpinBox* SpinBox_Top = nullptr;
  TkvSpinBox* SpinBox_Bottom = nullptr;

 protected:
  void UpdateUILow() override;

 private:
  void MarginChange(TkvSpinBox* Spin, const String& Key, bool Horizontal);
};
