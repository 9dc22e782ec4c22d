#include "LM.SlideElementFoldBackTarget.h"

#include "LM.ShowControllerBase.h"

namespace {

// The frame interval of a context, in ms; 60 Hz without one.
uint32_t FrameTimeOf(const Ref<IkvContext>& Context) {
  const uint32_t Interval = Context ? Context->GetVertRetractInterval() : 0;
  return Interval != 0 ? Interval : 1000 / 60;
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvFoldBackTargetResource
// ---------------------------------------------------------------------------

TkvFoldBackTargetResource::TkvFoldBackTargetResource() { SetResourceType(rtFoldBackTarget); }

void TkvFoldBackTargetResource::UpdateDataHash(uint32_t& Hash) { FNVHashUpdateResourceString(UID(), Hash); }

TkvShowResourceData* TkvFoldBackTargetResource::CreateResourceData(uint32_t ADataHash) {
  TkvShowControllerBase* Controller = ShowController();
  if (Controller == nullptr) return nullptr;
  auto* Data = new TkvFoldBackTargetResourceData(Controller->ResourceDataList());
  Data->SetDataHash(ADataHash);
  return Data;
}

// ---------------------------------------------------------------------------
// TkvFoldBackTargetResourceData
// ---------------------------------------------------------------------------

TkvFoldBackTargetResourceData::TkvFoldBackTargetResourceData(const Ref<IkvShowResourceDataList>& Owner)
    : TkvShowResourceData(Owner) {
  SetResourceType(rtFoldBackTarget);
  FPaintBuffer = Ref<TkvPaintBuffer>(new TkvPaintBuffer(FrameTimeOf(Context())));
  FPaintBuffer->SetOnPaint([this](TObject*, const Ref<IkvPaintBufferData>& Data) { PaintBufferPaint(Data); });
}

TkvFoldBackTargetResourceData::~TkvFoldBackTargetResourceData() {
  // Waits for a paint in progress; the buffer itself may go later, at the end of its pass.
  FPaintBuffer->SetOnPaint(nullptr);
  FPaintBuffer->FlushBuffers();
  FPaintBuffer = nullptr;
  FPaintBufferData = nullptr;
}

void TkvFoldBackTargetResourceData::PaintBufferPaint(const Ref<IkvPaintBufferData>& Data) {
  if (!Data) return;
  Ref<IkvTexture> NewTexture;
  const Ref<IkvPaintBufferData> Keep = Data->CreateTexture(Context(), NewTexture);
  // A frame that gives no texture leaves the picture shown.
  if (!NewTexture) return;
  Lock();
  try {
    // A flush (or a lost device) since the frame was taken: the texture is of what was
    // dropped, maybe of the lost device, and goes unshown.
    if (!FPaintBuffer->TakenFrameFlushed()) {
      FPaintBufferData = Keep;
      auto* Frame = dynamic_cast<TkvPaintBufferData*>(Data.get());
      FOpaqueFrame = Frame != nullptr && Frame->Opaque();
      SetTexture(NewTexture);
      SetWidth(Data->GetWidth());
      SetHeight(Data->GetHeight());
    }
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
}

void TkvFoldBackTargetResourceData::DeviceLost() {
  // A frame taken before the loss is not shown after it.
  FPaintBuffer->FlushBuffers();
  TkvShowResourceData::DeviceLost();
  Lock();
  FPaintBufferData = nullptr;
  UnLock();
}

bool TkvFoldBackTargetResourceData::Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) {
  (void)Flag;
  (void)Resource;
  if (Element != nullptr) {
    // The side margins as the text would have them, top and bottom only what edge elements
    // push in.
    const TRectF M(Element->MarginLeftScaled(), Element->MarginTopPush(), Element->MarginRightScaled(),
                   Element->MarginBottomPush());
    Lock();
    FMargins = M;
    UnLock();
  }
  return true;
}

void TkvFoldBackTargetResourceData::UnPrepare() { StopAnimation(); }

TkvVectorRectF TkvFoldBackTargetResourceData::GetPaintRect(TkvSlideElement* Element) {
  if (Element == nullptr) return TkvVectorRectF();
  const TkvVectorRectF R = Element->ScreenDims();
  Lock();
  const TRectF M = FMargins;
  UnLock();
  return TkvVectorRectF(R.Left + M.Left, R.Top + M.Top, R.Left + R.Width - M.Right, R.Top + R.Height - M.Bottom);
}

Ref<IkvPaintBufferData> TkvFoldBackTargetResourceData::AddFrame(TkvBitmap* Bitmap) {
  return FPaintBuffer->AddFrame(Bitmap, 0);
}

Ref<IkvPaintBufferData> TkvFoldBackTargetResourceData::AddFrame(const Ref<IkvTexture>& Surface) {
  return FPaintBuffer->AddFrame(Surface, 0);
}

void TkvFoldBackTargetResourceData::AddFrame(const Ref<IkvPaintBufferData>& Data) { FPaintBuffer->AddFrame(Data); }

bool TkvFoldBackTargetResourceData::WaitForPaint() { return FPaintBuffer->WaitForPaint(); }

void TkvFoldBackTargetResourceData::FlushBuffers() {
  FPaintBuffer->FlushBuffers();
  Lock();
  FPaintBufferData = nullptr;
  FOpaqueFrame = false;
  SetTexture(nullptr);
  UnLock();
}

bool TkvFoldBackTargetResourceData::Transparent() {
  Lock();
  const bool Opaque = FOpaqueFrame && Texture() != nullptr;
  UnLock();
  return !Opaque;
}

Ref<IkvPaintBufferData> TkvFoldBackTargetResourceData::PaintBufferData() {
  Lock();
  Ref<IkvPaintBufferData> Result = FPaintBufferData;
  UnLock();
  return Result;
}
