// The place on a fold-back or alternate output where another output's picture is shown: a
// show resource of type rtFoldBackTarget and its run-time data, which receives the other
// output's frames through a paint buffer. The buffer's own thread turns each frame into a
// texture of this output's context; the element's painter draws it like any other content,
// keeping its proportions.
#pragma once

#include "KV.PaintBuffer.h"
#include "LM.Presentations.h"
#include "System.Types.h"

class TkvFoldBackTargetResource : public TkvShowResource {
 public:
  // Of type rtFoldBackTarget.
  TkvFoldBackTargetResource();

  // The uid, so that each fold-back target has data of its own.
  void UpdateDataHash(uint32_t& Hash) override;
  // A fold-back target data owned by the controller's resource-data list; nil without a
  // controller.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override;
};

class TkvFoldBackTargetResourceData : public TkvShowResourceData {
 public:
  // A paint buffer at the frame interval of the owner's rendering context, painting into
  // this data.
  explicit TkvFoldBackTargetResourceData(const Ref<IkvShowResourceDataList>& Owner);
  // Stops the paint buffer first: its handler never runs on a data being torn down.
  ~TkvFoldBackTargetResourceData() override;

  // The base's, and the shown frame is let go.
  void DeviceLost() override;
  bool SupportsResize() override { return false; }
  // Takes the element's margins (left and right scaled, top and bottom pushed by edge
  // elements); answers true and leaves Prepared and Ready as they are.
  bool Prepare(bool Flag, TkvSlideElement* Element, TkvShowResource* Resource) override;
  // Only stops the animation: the last picture stays shown.
  void UnPrepare() override;
  // The element's screen rectangle less the margins.
  TkvVectorRectF GetPaintRect(TkvSlideElement* Element) override;
  // True unless the frame shown was declared opaque by its maker (TkvPaintBufferData::Opaque):
  // an opaque frame drawn unscaled and unturned goes by a copy instead of a blended quad.
  bool Transparent() override;

  // Queue a frame (time stamp 0); a newer one replaces a frame not yet taken. The frame object,
  // nil when the buffer takes no frames.
  Ref<IkvPaintBufferData> AddFrame(TkvBitmap* Bitmap);
  Ref<IkvPaintBufferData> AddFrame(const Ref<IkvTexture>& Surface);
  void AddFrame(const Ref<IkvPaintBufferData>& Data);
  // Waits, at most 250 ms, until the queued frame has been painted; false when the time ran out.
  bool WaitForPaint();
  // Drops the queued frames and the shown one: no texture until the next frame.
  void FlushBuffers();

  // The frame whose texture is shown (kept alive while shown).
  Ref<IkvPaintBufferData> PaintBufferData();

 private:
  // On the paint buffer's thread, for each frame taken.
  void PaintBufferPaint(const Ref<IkvPaintBufferData>& Data);

  Ref<TkvPaintBuffer> FPaintBuffer;
  // Guarded by the data lock.
  Ref<IkvPaintBufferData> FPaintBufferData;
  // Left, top, right, bottom in screen units, taken at Prepare; guarded by the data lock.
  TRectF FMargins;
  // Whether the frame shown was declared opaque; guarded by the data lock.
  bool FOpaqueFrame = false;
};
