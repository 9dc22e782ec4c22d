// A pool of GPU surfaces of one size and pixel format for the output renderer, and the
// copy of a composed frame onto a layered window. Runs on the GL back end; the layered
// window is the class library's layered-window service.
//
// GetSurface hands out a pooled surface as soon as only the pool holds it (its own and
// its storage's counts at most 1) and creates one only when none of the wanted kind is
// free. A new size or format releases every pooled surface; one held by a caller stays
// valid for its holder. Not locked: one thread (the render thread) uses a pool.
#pragma once

#include <cstdint>
#include <vector>

#include "KV.Context.h"

// What the caller will do with the surface.
enum TkvContextSurfaceBufferLockType : uint8_t {
  ssltForce,  // the processor must be able to read it
  ssltTrue,   // it should be shareable with other contexts
  ssltFalse   // a plain render target
};

class TkvContextSurfaceBuffer {
 public:
  explicit TkvContextSurfaceBuffer(const Ref<IkvContext>& Context);
  ~TkvContextSurfaceBuffer();
  TkvContextSurfaceBuffer(const TkvContextSurfaceBuffer&) = delete;
  TkvContextSurfaceBuffer& operator=(const TkvContextSurfaceBuffer&) = delete;

  // A surface of that size and format with the resource types of LockType; nil when none
  // can be created.
  Ref<IkvTexture> GetSurface(uint32_t SurfaceWidth, uint32_t SurfaceHeight, TPixelFormat Format,
                             TkvContextSurfaceBufferLockType LockType);

  // Copies the lockable Surface onto the layered window of Handle (its host window). A
  // surface that cannot be locked, a handle without a window, or no layered-window service
  // leave the window as it was.
  static void UpdateLayeredWindowFromTexture(const Ref<IkvContextHandle>& Handle, const Ref<IkvTexture>& Surface);

 private:
  Ref<IkvTexture> FindFree(TkvResourceTypes Types) const;

  Ref<IkvContext> FContext;
  uint32_t FSurfaceWidth = 0;
  uint32_t FSurfaceHeight = 0;
  TPixelFormat FFormat = TPixelFormat::None;
  std::vector<Ref<IkvTexture>> FSurfaces;
};
