// Brings frames that another producer makes into a texture of the program's rendering context
// (the GL back end), for the renderer to paint like other slide content. A producer either
// shares its frames as three textures of the context's share group that the bridge makes
// (shared-handle mode: the producer publishes the texture it wrote last through an index file
// and sets the "-Client" event; with no index file it writes texture 0 under the bridge's
// named mutex), or hands over bitmaps when asked (the manual modes: the web page element, the
// slide-show player's preview).
//
// The bridge's objects are named after it: the mutex SharedName (a file of the runtime
// folder), the in-process events SharedName + "-Client" and "-Server", and the index file
// SharedName + "-Index" in the runtime folder, which the producer makes.
//
// The bridge is its own loop thread, which copies the frames; owners hold it in a TThreadPtr.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "KV.Context.h"
#include "KV.EventObj.h"
#include "KV.Mutex.h"
#include "KV.ThreadLoop.h"
#include "System.Types.h"

class TOSSharedIndex;
class TkvContextSurfaceBuffer;
class TkvBitmap;

enum TkvDXSBMode : uint8_t { sbmSharedHandle, sbmManual, sbmManualWithHook };

// The requests of the slide-show producer that the bridge answers.
inline constexpr int32_t kvSurfaceBridgeAttachMsg = 1548;
inline constexpr int32_t kvSurfaceBridgeSharedTextureMsg = 1549;
inline constexpr int32_t kvSurfaceBridgeScreenReadyMsg = 1525;
// The shared format's code in the reply: BGRA.
inline constexpr uint32_t kvSurfaceBridgeFormatBGRA = 4;

using TkvSurfaceBridgeEvent = std::function<void(TObject* Sender)>;

class TkvContextSurfaceBridge : public TkvThreadLoop {
 public:
  // The wait for the mutex of the single shared texture, and for the loop at the end.
  static constexpr uint32_t MutexWaitTime = 100;
  static constexpr uint32_t StopWaitTime = 4000;

  TkvContextSurfaceBridge();
  ~TkvContextSurfaceBridge() override;

  // The id of this process.
  static uint32_t GetProcessID();

  // "LMR_SURFACE_BRIDGE-" + the process id in upper-case hexadecimal + "-" + the bridge's
  // number in this process (from 1).
  String SharedName() const { return u"LMR_SURFACE_BRIDGE-" + FName; }
  const String& Name() const noexcept { return FName; }

  Ref<IkvContext> Context();
  // The first context is kept (with a pool of surfaces for it); another one raises EAbort.
  void SetContext(const Ref<IkvContext>& Value);
  TRect OutputDims();
  // The shared textures take its size at the next Update.
  void SetOutputDims(const TRect& Value);
  int32_t Width();
  int32_t Height();
  bool Ready() const noexcept { return FReady.load(); }
  void SetReady(bool Value) noexcept { FReady.store(Value); }
  TkvDXSBMode BridgeMode();
  // Stores the mode, runs Update and sets "-Server" (the producer asks again); nothing for
  // the shared-handle mode without a context, or for the mode in force once updated.
  void SetBridgeMode(TkvDXSBMode Value);
  bool ContextHooked();
  bool TextureHooked();
  // The producer's answer to request 1549 (TextureHooked: it shares textures); switches the
  // mode to follow and runs Update without setting "-Server".
  void SetContextHooked(bool ContextHooked, bool TextureHooked);
  bool ActivePreview();
  // In the manual mode: refresh every PreviewInterval ms by itself.
  void SetActivePreview(bool Value);
  uint32_t PreviewInterval();
  void SetPreviewInterval(uint32_t Value);

  // Makes the shared textures (shared-handle mode) or sets the manual repeat; waits for the
  // loop to pause first. Any thread but the loop's.
  void Update();
  // The latest frame, or none; in manual use it may first ask the producer for one, on the
  // calling thread.
  Ref<IkvTexture> GetSurface();
  // The in-process producer's frame; the caller keeps the bitmap.
  void AddBitmap(TkvBitmap* Bitmap);

  // The shared textures' handles (their GL names); 0 when absent.
  uint64_t SharedHandle() { return GetSharedHandleByIndex(0); }
  uint64_t GetSharedHandleByIndex(int32_t Index);
  // The shared texture of a slot, for a producer in this process; none when absent.
  Ref<IkvTexture> SharedTexture(int32_t Index);
  uint32_t SharedFormat() const noexcept { return kvSurfaceBridgeFormatBGRA; }

  TkvSurfaceBridgeEvent OnManualUpdate();
  void SetOnManualUpdate(TkvSurfaceBridgeEvent Value);
  TkvSurfaceBridgeEvent OnChanged();
  void SetOnChanged(TkvSurfaceBridgeEvent Value);

  void Lock() { FLock.lock(); }
  void UnLock() { FLock.unlock(); }

 protected:
  void DoLoop() override;

 private:
  void DoManualUpdate();
  void DoChanged();
  void CopySharedFrame();
  void ReleaseTexturesLocked();
  void CloseIndexMap();
  void CloseSyncObjects();

  const String FName;
  std::atomic<bool> FReady{false};
  std::atomic<int32_t> FLockLoopCount{0};
  // FLock guards the fields from here to FOnChanged.
  std::recursive_mutex FLock;
  bool FContextHooked = false;
  bool FTextureHooked = false;
  Ref<IkvContext> FContext;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TRect FOutputDims{};
  TkvDXSBMode FBridgeMode = sbmManual;
  std::array<uint64_t, 3> FSharedHandles{};
  std::array<Ref<IkvTexture>, 3> FSharedTextures;
  bool FInited = false;
  Ref<IkvTexture> FSurface;
  bool FActivePreview = false;
  uint32_t FPreviewInterval = 1000;
  TkvSurfaceBridgeEvent FOnManualUpdate;
  TkvSurfaceBridgeEvent FOnChanged;
  // The loop thread's own: the pool it copies into, and the producer's index file.
  std::unique_ptr<TkvContextSurfaceBuffer> FSurfaceBuffer;
  std::unique_ptr<TOSSharedIndex> FSharedIndex;
  Ref<TkvMutex> FMutex;
  Ref<IkvEventObj> FPropChangeEvent;
  Ref<IkvEventObj> FClientEvent;
};
