// What the GL back end's tests share: a context on llvmpipe, and texture pixels written
// and read through locks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../platform/gpu/GpuTestSupport.h"
#include "KV.Context.DX9.h"

namespace dx9test {

// A context of the back end with its device, on llvmpipe.
inline Ref<IkvContext> NewContext() {
  EXPECT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  Ref<IkvContext> C = TkvContextDX9::CreateContext();
  EXPECT_TRUE(C->InitContext(nullptr));
  return C;
}

// The texture's pixels as 0xAARRGGBB words (BGRA bytes), row 0 first, through a read lock.
inline std::vector<uint32_t> ReadTexture(const Ref<IkvTexture>& T) {
  const Ref<IkvTextureLock> L = T->LockRect(nullptr, {tlfReadOnly});
  std::vector<uint32_t> Px;
  if (!L) {
    ADD_FAILURE() << "no read lock";
    return Px;
  }
  void* Data = nullptr;
  int32_t Pitch = 0, W = 0, H = 0;
  TPixelFormat PF = TPixelFormat::None;
  L->GetBitmapData(Data, Pitch, W, H, PF);
  Px.resize(size_t(W) * size_t(H));
  for (int32_t Y = 0; Y < H; ++Y)
    std::memcpy(&Px[size_t(Y) * size_t(W)], static_cast<uint8_t*>(Data) + Y * Pitch, size_t(W) * 4);
  return Px;
}

// Fills the whole texture through a discarding lock.
inline void FillTexture(const Ref<IkvTexture>& T, const std::vector<uint32_t>& Px) {
  const Ref<IkvTextureLock> L = T->LockRect(nullptr, {tlfDiscard});
  ASSERT_NE(L, nullptr);
  void* Data = nullptr;
  int32_t Pitch = 0, W = 0, H = 0;
  TPixelFormat PF = TPixelFormat::None;
  L->GetBitmapData(Data, Pitch, W, H, PF);
  ASSERT_EQ(Px.size(), size_t(W) * size_t(H));
  for (int32_t Y = 0; Y < H; ++Y)
    std::memcpy(static_cast<uint8_t*>(Data) + Y * Pitch, &Px[size_t(Y) * size_t(W)], size_t(W) * 4);
}

inline Ref<IkvTexture> RenderTarget(const Ref<IkvContext>& C, uint32_t W, uint32_t H) {
  return C->CreateTexture2(W, H, TPixelFormat::None, {rtTexture, rtRenderTarget}, nullptr);
}

}  // namespace dx9test
