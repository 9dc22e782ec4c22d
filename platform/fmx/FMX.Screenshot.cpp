/*
 * Paints a control into a new bitmap of its size in pixels, rounded up so that a fractional edge
 * is not cut off: 100.5 units at scale 1.5 give 151 pixels.
 */
#include "FMX.Screenshot.h"

#include <cmath>

std::unique_ptr<TBitmap> MakeScreenshot(TControl* Control) {
  if (!Control) return nullptr;
  const float Scale = Control->Scene() ? Control->Scene()->GetSceneScale() : 1.0f;
  const int32_t W = static_cast<int32_t>(std::ceil(Control->Width() * Scale));
  const int32_t H = static_cast<int32_t>(std::ceil(Control->Height() * Scale));
  if (W <= 0 || H <= 0) return nullptr;
  auto B = std::make_unique<TBitmap>(W, H);
  B->SetBitmapScale(Scale);
  if (TCanvas* C = B->Canvas(); C && C->BeginScene()) {
    C->Clear(0);
    Control->PaintTo(C, TRectF(0, 0, float(W), float(H)));
    C->EndScene();
  }
  return B;
}
