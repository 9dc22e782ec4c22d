// A context window fed by a paint buffer: frames queued from any thread (a renderer's preview
// sink) become a texture on the window's context on the buffer's thread, and the newest is
// drawn letterboxed (its aspect kept, centred) on a transparent black ground. A frame paints
// at once on the buffer's thread unless the last paint is less than 30 ms old; the others
// fold into one main-thread repaint.
#pragma once

#include <atomic>
#include <mutex>

#include "KV.PaintBuffer.h"
#include "KVctrl.ContextWin.FMX.h"

class TkvPreviewWin : public TkvContextWin {
 public:
  explicit TkvPreviewWin(TComponent* AOwner);
  ~TkvPreviewWin() override;

  // Each queues a frame (time stamp 0) and answers it; none without a paint buffer.
  Ref<IkvPaintBufferData> AddFrame(int32_t Width, int32_t Height, TPixelFormat Format, const void* Bits, int32_t Pitch);
  Ref<IkvPaintBufferData> AddFrame(TkvBitmap* Bitmap);
  Ref<IkvPaintBufferData> AddFrame(const Ref<IkvTexture>& Texture);
  void AddFrame(const Ref<IkvPaintBufferData>& Data);
  // Drops the queued frame and the one shown.
  void FlushBuffers();
  // Waits (bounded by the paint buffer) until the queued frame has been painted.
  bool WaitForPaint();
  // The sink to hand to a renderer as a preview target; none before the context exists.
  const Ref<IkvPaintBuffer>& PaintBuffer() const { return FPaintBuffer; }
  // The size of the frame shown (0 × 0 before the first).
  int32_t FrameWidth() const { return FWidth; }
  int32_t FrameHeight() const { return FHeight; }

 protected:
  void DoDeviceLost() override;
  void DoContextPaint() override;
  void Init() override;

 private:
  void FrameArrived(const Ref<IkvPaintBufferData>& Data);
  Ref<IkvTexture> CurrentTexture();

  Ref<IkvPaintBuffer> FPaintBuffer;
  // FTextureLock guards FTexture and FPaintBufferData (the frame that must live as long as
  // that texture): the buffer's thread replaces them while a paint reads them.
  std::mutex FTextureLock;
  Ref<IkvTexture> FTexture;
  Ref<IkvPaintBufferData> FPaintBufferData;
  std::atomic<int32_t> FWidth{0};
  std::atomic<int32_t> FHeight{0};
};
