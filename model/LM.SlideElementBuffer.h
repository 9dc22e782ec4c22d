// The off-screen buffer an element paints into while it casts a shadow: laid over the
// element's clip rectangle on whole pixels, lent by the context for one paint.
#pragma once

#include <memory>

#include "KV.Context.h"

class TkvSlideElement;

class TkvSlideElementBuffer {
 public:
  // A buffer for the element, buffering and cleared; null when no texture could be had.
  static std::unique_ptr<TkvSlideElementBuffer> CreateBuffer(TkvSlideElement* Element);
  ~TkvSlideElementBuffer();
  TkvSlideElementBuffer(const TkvSlideElementBuffer&) = delete;
  TkvSlideElementBuffer& operator=(const TkvSlideElementBuffer&) = delete;

  void StartBuffering();
  void EndBuffering();
  // Ends buffering and draws the buffer back into the output, point sampled.
  void PaintRenderBuffer();

  // The element's clip rectangle moved onto whole pixels, grown by 4 and rounded up.
  static TkvVectorRectF AlignedRect(const TkvVectorRectF& Clip);

  TkvVectorRectF ScreenMinMaxDims;
  Ref<IkvTexture> RenderTexture;
  TPointF Offset;
  TkvVectorRectF BufferRect;

 private:
  TkvSlideElementBuffer() = default;
  Ref<IkvContext> FContext;
  bool FRenderTargetSet = false;
  TkvContextBufferingInfo FBufferingInfo;
  TkvContextRenderTargetInfo FSavRenderTarget;
};
