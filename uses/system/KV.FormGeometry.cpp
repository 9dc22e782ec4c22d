#include "KV.FormGeometry.h"

#include <atomic>
#include <cmath>

#include "FMX.Controls.h"
#include "FMX.Forms.h"

namespace {

std::atomic<int32_t> GWheelScrollLines{3};

// To the nearest integer, halves to even (the default rounding mode).
int32_t RoundEven(double V) { return int32_t(std::nearbyint(V)); }

float ScaleOf(const TCommonCustomForm* F) {
  const float S = F->WindowScale();
  return S > 0 ? S : 1.0f;
}

}  // namespace

TRect GetFormClientBounds(TCommonCustomForm* Form) {
  const TRectF B = Form->BoundsF();
  return TRect(RoundEven(B.Left), RoundEven(B.Top), RoundEven(B.Right), RoundEven(B.Bottom));
}

void ControlRectToFormRect(TControl* Control, TCommonCustomForm* Form, TRect& R) {
  if (!Form) return;
  if (!Control) {
    const TPointF A = Form->ScreenToClient(TPointF(float(R.Left), float(R.Top)));
    const TPointF B = Form->ScreenToClient(TPointF(float(R.Right), float(R.Bottom)));
    R = TRect(RoundEven(A.X), RoundEven(A.Y), RoundEven(B.X), RoundEven(B.Y));
    return;
  }
  auto* Own = dynamic_cast<TCommonCustomForm*>(Control->Root());
  if (!Own) return;
  const double S1 = ScaleOf(Own), S2 = ScaleOf(Form);
  // The control's top-left corner in its form's client area, in that window's device pixels,
  // then on the screen (device pixels).
  const TPointF Abs = Control->LocalToAbsolute(TPointF(0, 0));
  const TPointF Origin1 = Own->ClientToScreen(TPointF(0, 0));
  const double ScreenX = RoundEven(Abs.X * S1) + double(Origin1.X) * S1;
  const double ScreenY = RoundEven(Abs.Y * S1) + double(Origin1.Y) * S1;
  const double Width = double(Control->Width()) * S1, Height = double(Control->Height()) * S1;
  // Into Form's client area (device pixels), then its logical pixels.
  const TPointF Origin2 = Form->ClientToScreen(TPointF(0, 0));
  const double X = (ScreenX - double(Origin2.X) * S2) / S2;
  const double Y = (ScreenY - double(Origin2.Y) * S2) / S2;
  const int32_t L = RoundEven(X), T = RoundEven(Y);
  R = TRect(L, T, L + RoundEven(Width / S2), T + RoundEven(Height / S2));
}

int32_t WheelScrollLines() { return GWheelScrollLines.load(std::memory_order_relaxed); }

void SetWheelScrollLines(int32_t Lines) { GWheelScrollLines.store(Lines > 0 ? Lines : 3, std::memory_order_relaxed); }
