#include "KVctrl.PreviewWin.FMX.h"

TkvPreviewWin::TkvPreviewWin(TComponent* AOwner) : TkvContextWin(AOwner) {}

TkvPreviewWin::~TkvPreviewWin() {
  // Once this returns the buffer's thread runs no frame of this window any more.
  if (FPaintBuffer) FPaintBuffer->SetOnPaint(nullptr);
  FPaintBuffer = nullptr;
  std::lock_guard<std::mutex> G(FTextureLock);
  FTexture = nullptr;
  FPaintBufferData = nullptr;
}

void TkvPreviewWin::Init() {
  TkvContextWin::Init();
  if (!Context()) return;
  FPaintBuffer = Ref<IkvPaintBuffer>(new TkvPaintBuffer(Context()->GetVertRetractInterval()));
  FPaintBuffer->SetOnPaint([this](TObject*, const Ref<IkvPaintBufferData>& Data) { FrameArrived(Data); });
}

Ref<IkvPaintBufferData> TkvPreviewWin::AddFrame(int32_t Width, int32_t Height, TPixelFormat Format, const void* Bits,
                                                int32_t Pitch) {
  return FPaintBuffer ? FPaintBuffer->AddFrame(Width, Height, Format, Bits, Pitch, 0) : nullptr;
}

Ref<IkvPaintBufferData> TkvPreviewWin::AddFrame(TkvBitmap* Bitmap) {
  return FPaintBuffer ? FPaintBuffer->AddFrame(Bitmap, 0) : nullptr;
}

Ref<IkvPaintBufferData> TkvPreviewWin::AddFrame(const Ref<IkvTexture>& Texture) {
  return FPaintBuffer ? FPaintBuffer->AddFrame(Texture, 0) : nullptr;
}

void TkvPreviewWin::AddFrame(const Ref<IkvPaintBufferData>& Data) {
  if (FPaintBuffer) FPaintBuffer->AddFrame(Data);
}

void TkvPreviewWin::FlushBuffers() {
  if (FPaintBuffer) FPaintBuffer->FlushBuffers();
  Ref<IkvTexture> OldTexture;
  Ref<IkvPaintBufferData> OldData;
  {
    std::lock_guard<std::mutex> G(FTextureLock);
    OldTexture.swap(FTexture);
    OldData.swap(FPaintBufferData);
  }
}

bool TkvPreviewWin::WaitForPaint() { return FPaintBuffer ? FPaintBuffer->WaitForPaint() : true; }

Ref<IkvTexture> TkvPreviewWin::CurrentTexture() {
  std::lock_guard<std::mutex> G(FTextureLock);
  return FTexture;
}

void TkvPreviewWin::FrameArrived(const Ref<IkvPaintBufferData>& Data) {
  const Ref<IkvContext> C = Context();
  if (!Data || !C) return;
  Ref<IkvTexture> Texture;
  Ref<IkvPaintBufferData> Keep = Data->CreateTexture(C, Texture);
  // A frame whose texture could not be made leaves the previous one on screen.
  if (!Texture) return;
  Ref<IkvTexture> OldTexture;
  Ref<IkvPaintBufferData> OldData;
  {
    std::lock_guard<std::mutex> G(FTextureLock);
    // A flush (or a lost device) since the frame was taken: its texture goes unshown.
    if (FPaintBuffer->TakenFrameFlushed()) {
      OldTexture = std::move(Texture);
      OldData = std::move(Keep);
      return;
    }
    OldTexture = FTexture;
    OldData = FPaintBufferData;
    FTexture = Texture;
    FPaintBufferData = Keep;
    FWidth = Data->GetWidth();
    FHeight = Data->GetHeight();
  }
  // The old texture goes outside the lock (its release may take the context's).
  OldTexture = nullptr;
  OldData = nullptr;
  PaintNowOrInvalidate();
}

void TkvPreviewWin::DoContextPaint() {
  const Ref<IkvContext> C = Context();
  C->Clear(0);
  int32_t W = 0, H = 0;
  Ref<IkvTexture> T;
  {
    std::lock_guard<std::mutex> G(FTextureLock);
    T = FTexture;
    W = FWidth;
    H = FHeight;
  }
  if (T && W > 0 && H > 0) {
    const Ref<IkvContextDims> D = C->GetDims();
    // Centred in the display area at its own aspect (FitInto places it there); the texture
    // is drawn in world coordinates.
    const TkvVectorRectF R = TkvVectorRectF(0, 0, float(W), float(H)).FitInto(D->GetDisplayArea(), 4);
    C->RenderTexture(T, D->ScreenToWorld(R), tsampv_Linear);
  }
  TkvContextWin::DoContextPaint();
}

void TkvPreviewWin::DoDeviceLost() {
  // A frame taken before the loss is not shown after it.
  if (FPaintBuffer) FPaintBuffer->FlushBuffers();
  TkvContextWin::DoDeviceLost();
  Ref<IkvTexture> OldTexture;
  Ref<IkvPaintBufferData> OldData;
  {
    std::lock_guard<std::mutex> G(FTextureLock);
    OldTexture.swap(FTexture);
    OldData.swap(FPaintBufferData);
  }
}
