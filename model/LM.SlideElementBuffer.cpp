/*
 * Redirects an element's painting into a texture and later draws that texture to the output.
 * CreateBuffer aligns the rectangle, obtains the texture and starts buffering; PaintRenderBuffer
 * ends buffering and draws the result. FRenderTargetSet pairs each start with one end, so the
 * destructor can end buffering whether or not the buffer was painted.
 */
#include "LM.SlideElementBuffer.h"

#include <cmath>

#include "LM.Presentations.h"

// Left 10.3 becomes 11 and then 7, and 10.0 also gives 7, so the left margin is 3 to 4 pixels;
// width 20.5 becomes 29.
TkvVectorRectF TkvSlideElementBuffer::AlignedRect(const TkvVectorRectF& Clip) {
  // A whole-number edge moves by a full pixel.
  const double L = double(Clip.Left) + (1 - (Clip.Left - std::floor(Clip.Left)));
  const double T = double(Clip.Top) + (1 - (Clip.Top - std::floor(Clip.Top)));
  return TkvVectorRectF(TPointF(float(L - 4), float(T - 4)), std::ceil(Clip.Width + 8), std::ceil(Clip.Height + 8));
}

std::unique_ptr<TkvSlideElementBuffer> TkvSlideElementBuffer::CreateBuffer(TkvSlideElement* Element) {
  std::unique_ptr<TkvSlideElementBuffer> B(new TkvSlideElementBuffer());
  B->FContext = Element->Context();
  if (!B->FContext) return nullptr;
  B->ScreenMinMaxDims = AlignedRect(Element->ClipRect());
  B->Offset = TPointF(B->ScreenMinMaxDims.Left, B->ScreenMinMaxDims.Top);
  B->BufferRect = B->ScreenMinMaxDims;
  const double W = std::ceil(B->BufferRect.Width), H = std::ceil(B->BufferRect.Height);
  // The context refuses sizes past the device's largest texture; this guards the conversion.
  if (!(W >= 1 && H >= 1 && W < 2147483648.0 && H < 2147483648.0)) return nullptr;
  B->RenderTexture = B->FContext->GetRenderTargetFromBuffer(uint32_t(W), uint32_t(H), Element->RenderTargetList());
  if (!B->RenderTexture) return nullptr;
  // The redirect must come first, or the clear would hit the current target instead of the
  // texture.
  B->StartBuffering();
  B->FContext->Clear(0);
  return B;
}

// After an early return from CreateBuffer the flag is still false, so a null context is not
// touched here.
TkvSlideElementBuffer::~TkvSlideElementBuffer() {
  EndBuffering();
  RenderTexture = nullptr;
  FContext = nullptr;
}

void TkvSlideElementBuffer::StartBuffering() {
  if (FRenderTargetSet) return;
  FRenderTargetSet = true;
  FBufferingInfo = FContext->GetDims()->StartBuffering(BufferRect);
  FSavRenderTarget = FContext->SetRenderTarget(RenderTexture);
}

void TkvSlideElementBuffer::EndBuffering() {
  if (!FRenderTargetSet) return;
  FRenderTargetSet = false;
  FContext->RestoreRenderTarget(FSavRenderTarget);
  FContext->GetDims()->EndBuffering(FBufferingInfo);
}

void TkvSlideElementBuffer::PaintRenderBuffer() {
  EndBuffering();
  FContext->ResetWorldMatrix();
  FContext->ResetStates();
  FContext->RenderTexture(RenderTexture, FContext->GetDims()->ScreenToWorldPaintNPA(ScreenMinMaxDims), tsampv_Point);
}
