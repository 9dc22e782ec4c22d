// Test support: a paint-buffer frame whose texture is made at a point the test controls. The
// frame is a real one (raw pixels); its CreateTexture waits, once it has begun, until the test
// lets it go on, so that the test can act while the consumer thread is making the texture.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "KV.PaintBuffer.h"

namespace lmrtest {

class THeldPaintBufferFrame : public TInterfacedObject, public IkvPaintBufferData {
 public:
  // A W x H frame of one BGRA colour.
  THeldPaintBufferFrame(int32_t W, int32_t H, uint32_t Colour) {
    std::vector<uint32_t> Px(size_t(W) * size_t(H), Colour);
    FFrame = Ref<IkvPaintBufferData>(new TkvPaintBufferData(W, H, TPixelFormat::BGRA, Px.data(), W * 4, 0));
  }

  // Waits until CreateTexture has begun; false after 20 s.
  bool WaitStarted() {
    std::unique_lock<std::mutex> L(FLock);
    return FChanged.wait_for(L, std::chrono::seconds(20), [&] { return FStarted; });
  }
  // Lets CreateTexture go on.
  void Release() {
    std::lock_guard<std::mutex> L(FLock);
    FReleased = true;
    FChanged.notify_all();
  }
  // Whether CreateTexture made a texture and returned.
  bool Made() {
    std::lock_guard<std::mutex> L(FLock);
    return FMade;
  }

  void* GetBuffer() override { return FFrame->GetBuffer(); }
  void SetBuffer(void* Value) override { FFrame->SetBuffer(Value); }
  int32_t GetPitch() override { return FFrame->GetPitch(); }
  void SetPitch(int32_t Value) override { FFrame->SetPitch(Value); }
  int32_t GetWidth() override { return FFrame->GetWidth(); }
  int32_t GetHeight() override { return FFrame->GetHeight(); }
  TPixelFormat GetFormat() override { return FFrame->GetFormat(); }
  Ref<IkvTexture> GetSurface() override { return FFrame->GetSurface(); }
  uint32_t GetTimeStamp() override { return FFrame->GetTimeStamp(); }
  Ref<IkvTextureLock> GetLockedRect() override { return FFrame->GetLockedRect(); }
  void SetLockedRect(const Ref<IkvTextureLock>& Value) override { FFrame->SetLockedRect(Value); }
  void Lock() override { FFrame->Lock(); }
  void UnLock() override { FFrame->UnLock(); }
  Ref<IkvPaintBufferData> CreateTexture(const Ref<IkvContext>& Context, Ref<IkvTexture>& Texture) override {
    {
      std::unique_lock<std::mutex> L(FLock);
      FStarted = true;
      FChanged.notify_all();
      FChanged.wait_for(L, std::chrono::seconds(20), [&] { return FReleased; });
    }
    Ref<IkvPaintBufferData> Keep = FFrame->CreateTexture(Context, Texture);
    std::lock_guard<std::mutex> L(FLock);
    FMade = Texture != nullptr;
    return Keep;
  }

 private:
  Ref<IkvPaintBufferData> FFrame;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FStarted = false, FReleased = false, FMade = false;
};

}  // namespace lmrtest
