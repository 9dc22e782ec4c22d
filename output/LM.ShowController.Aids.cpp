// The show controller's small services to the editor and the outputs: the icons drawn over
// slides, rasterised from the program's vector images at the window scale and kept as
// textures; the carets of the element being edited; text typed into the slide; live spelling
// reports; the control a drag starts from.
#include <cmath>
#include <memory>
#include <mutex>

#include "KV.Bitmap.h"
#include "KV.SVGImage.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.SlideElementPowerPoint.h"
#include "System.Clock.h"

namespace {

enum TIconImage : int32_t { iiAudio, iiRotate, iiLockedSizer, iiCloseLive, iiCount };

// The program's icon images. An image serves one thread at a time, and every output's render
// thread draws from them: IconLock guards the slots and every use of an image.
std::mutex& IconLock() {
  static std::mutex M;
  return M;
}

TkvSVGImage*& IconImage(int32_t Which) {
  static TkvSVGImage* Images[iiCount] = {};
  return Images[Which];
}

void SetIconImage(int32_t Which, TkvSVGImage* Image) {
  std::lock_guard L(IconLock());
  IconImage(Which) = Image;
}

// The rounding of the icon sizes: to the nearest integer, halves to even.
int32_t RoundEven(double Value) { return int32_t(std::nearbyint(Value)); }

}  // namespace

// ---------------------------------------------------------------------------
// Icon images
// ---------------------------------------------------------------------------

void TkvShowController::SetAudioIconImage(TkvSVGImage* Image) {
  std::lock_guard L(IconLock());
  IconImage(iiAudio) = Image;
  // A document that did not parse has no size: its icon keeps the square ratio.
  float Ratio = 1;
  if (Image && Image->Width() > 0 && Image->Height() > 0) Ratio = float(Image->Width()) / float(Image->Height());
  SetAudioIconRatio(Ratio);
}

void TkvShowController::SetRotateIconImage(TkvSVGImage* Image) { SetIconImage(iiRotate, Image); }

void TkvShowController::SetLockedSizerIconImage(TkvSVGImage* Image) { SetIconImage(iiLockedSizer, Image); }

void TkvShowController::SetCloseLiveIconImage(TkvSVGImage* Image) { SetIconImage(iiCloseLive, Image); }

// ---------------------------------------------------------------------------
// Icon textures
// ---------------------------------------------------------------------------

void TkvShowController::UpdateIconTexture(Ref<IkvTexture>& Field, int32_t Which, int32_t W0) {
  const Ref<IkvContext> C = RendererContext();
  if (!C) return;
  std::unique_ptr<TkvBitmap> Bitmap;
  {
    // The image is used under the lock; the texture is made after it is given back, so no
    // output waits for another's context.
    std::lock_guard L(IconLock());
    TkvSVGImage* Image = IconImage(Which);
    if (!Image) return;
    const int32_t IW = Image->Width(), IH = Image->Height();
    if (IW <= 0 || IH <= 0) return;
    const float Aspect = float(IW) / float(IH);
    if (W0 == 0) W0 = IW;
    const int32_t W = RoundEven(double(W0) * double(FWindowScale));
    const int32_t H = RoundEven(double(W) / double(Aspect));
    if (W <= 0 || H <= 0) return;
    if (Field && Field->GetWidth() == uint32_t(W) && Field->GetHeight() == uint32_t(H)) return;
    Bitmap = TkvBitmap::CreateBitmap(btSafe, W, H);
    Image->RenderToBitmap(*Bitmap, W, H, true);
  }
  Field = C->CreateTexture(Bitmap.get(), {rtTexture}, nullptr);
}

Ref<IkvTexture> TkvShowController::AudioIconTexture() {
  if (FDisplayMode == dmEdit) UpdateIconTexture(FAudioIconTexture, iiAudio, 512);
  return FAudioIconTexture;
}

Ref<IkvTexture> TkvShowController::RotateIconTexture() {
  if (FDisplayMode == dmEdit) UpdateIconTexture(FRotateIconTexture, iiRotate, 0);
  return FRotateIconTexture;
}

Ref<IkvTexture> TkvShowController::LockedSizerIconTexture() {
  if (FDisplayMode == dmEdit) UpdateIconTexture(FLockedSizerIconTexture, iiLockedSizer, 0);
  return FLockedSizerIconTexture;
}

Ref<IkvTexture> TkvShowController::CloseLiveIconTexture() {
  if (FDisplayMode == dmLive || FDisplayMode == dmFoldBack)
    UpdateIconTexture(FCloseLiveIconTexture, iiCloseLive, std::min(RoundEven(double(FOutputWidth) * 0.5), 50));
  return FCloseLiveIconTexture;
}

TkvVectorRectF TkvShowController::CloseLiveIconRect() {
  const Ref<IkvContext> C = RendererContext();
  const Ref<IkvTexture> T = FCloseLiveIconTexture;
  if (!C || !T) return {};
  const float W = float(T->GetWidth()), H = float(T->GetHeight());
  return TkvVectorRectF(TPointF(C->GetDims()->GetDisplayArea().Width - W, 0), W, H);
}

// ---------------------------------------------------------------------------
// Carets and typing
// ---------------------------------------------------------------------------

void TkvShowController::SetCaretElement(TkvSlideElement* Value) {
  if (Value == FCaretElement) return;
  if (FCaretElement) StopAnimation();
  FCaretElement = Value;
  if (Value) StartAnimation();
}

void TkvShowController::SetDragCaretElement(TkvSlideElement* Value) {
  if (!Value && !FDragCaretElement) return;
  FDragCaretElement = Value;
  Paint();
}

void TkvShowController::ResetCaretBlink() noexcept { FCaretInterval.store(ClockTicks()); }

bool TkvShowController::InsertText(const String& Text) {
  TkvShowControllerLock L(this);
  TkvSlide* S = CurrentSlide();
  if (!S || !RendererContext()) return false;
  if (FDisplayMode != dmEdit) return S->InsertText(Text);
  if (FMouseHighlight || FMouseCanDrag || S->ElementList()->SelectedCount() != 1) return false;
  TkvSlideElement* E = S->SelectedElement();
  if (!E || !E->Focused() || !E->CanEdit()) return false;
  ResetCaretBlink();
  return E->InsertText(Text);
}

void TkvShowController::SetWantCheckerBoard(bool Value) {
  if (Value == FWantCheckerBoard) return;
  FWantCheckerBoard = Value;
  Invalidate();
}

// ---------------------------------------------------------------------------
// Reports of the text being edited
// ---------------------------------------------------------------------------

void TkvShowController::LiveSpellUpdate(bool TextChanged) {
  FLiveSpellUpdateTextChanged = TextChanged;
  if (!DoUpdateAction(scuLiveSpellUpdate)) return;
  if (OnLiveSpellUpdate) OnLiveSpellUpdate(this, lsusFocusedElement, TextChanged);
}

// ---------------------------------------------------------------------------
// The program's activation
// ---------------------------------------------------------------------------

void TkvShowController::AppActivated() {
  TkvShowControllerLock L(this);
  TkvSlide* S = CurrentSlide();
  if (TkvPowerPointResourceData* Show = S ? S->GetLivePowerPointResourceData() : nullptr) Show->AppActivated();
}
