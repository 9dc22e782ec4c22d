// The hand-over point between a renderer and a slow consumer of its frames. The renderer adds
// frames from its render thread and never waits; the buffer's own consumer thread
// ("PaintBuffer") takes the newest frame and hands it to the consumer. Runs on the GL back
// end: a surface frame is mapped by a read lock, a glReadPixels through the consumer
// thread's shared context after the texture's last-write fence.
//
// A frame (TkvPaintBufferData) wraps a GPU surface, a copy of raw pixels or a bitmap's stream
// form. One frame object may sit in several paint buffers at once; it goes with its last
// reference, which also ends the read lock of a mapped surface.
//
// The queue holds one frame: a frame added before the consumer took the previous one
// replaces it. Each pass of the consumer holds a counted reference to its buffer, so a buffer
// released during a long OnPaint goes when that pass ends (on the consumer thread, which does
// not wait for itself) and the release returns at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "KV.Bitmap.h"
#include "KV.Context.h"
#include "KV.CriticalSection.h"
#include "KV.EventObj.h"
#include "KV.ThreadLoop.h"

class TOmniMessageQueue;
struct TkvPaintBufferLink;

// {07C5264C-DA6A-4079-92C2-089F1A43E1D1}
inline constexpr TGUID IID_IkvPaintBufferData{0x07C5264C,
                                              0xDA6A,
                                              0x4079,
                                              {0x92, 0xC2, 0x08, 0x9F, 0x1A, 0x43, 0xE1, 0xD1}};
// {768F6371-FD3C-4A74-B4E0-CF10DA2A0E3B}
inline constexpr TGUID IID_IkvPaintBuffer{0x768F6371, 0xFD3C, 0x4A74, {0xB4, 0xE0, 0xCF, 0x10, 0xDA, 0x2A, 0x0E, 0x3B}};

class IkvPaintBufferData : public virtual IInterface {
 public:
  // The pixels (raw or mapped), the encoded picture of format None, or none.
  virtual void* GetBuffer() = 0;
  // Stores the pointer as memory of someone else's (a texture lock): the frame never frees it.
  virtual void SetBuffer(void* Value) = 0;
  // Bytes per row of raw pixels; the whole length of an encoded picture.
  virtual int32_t GetPitch() = 0;
  virtual void SetPitch(int32_t Value) = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  // None: an encoded picture in Buffer.
  virtual TPixelFormat GetFormat() = 0;
  virtual Ref<IkvTexture> GetSurface() = 0;
  virtual uint32_t GetTimeStamp() = 0;
  // The read lock on the surface while the frame is mapped.
  virtual Ref<IkvTextureLock> GetLockedRect() = 0;
  // Exchanges the lock for Value and releases the old one.
  virtual void SetLockedRect(const Ref<IkvTextureLock>& Value) = 0;
  // Serialise mapping: the frame may be queued in several buffers.
  virtual void Lock() = 0;
  virtual void UnLock() = 0;
  // A texture of Context showing the frame, or none (Texture). The result is the frame itself
  // when Texture is the frame's shared surface opened in Context: the caller holds it as long
  // as it uses Texture. Otherwise it is none.
  virtual Ref<IkvPaintBufferData> CreateTexture(const Ref<IkvContext>& Context, Ref<IkvTexture>& Texture) = 0;
};

class TkvPaintBufferData : public TInterfacedObject, public IkvPaintBufferData {
 public:
  // A copy of Height rows of Pitch bytes from pBits.
  TkvPaintBufferData(int32_t Width, int32_t Height, TPixelFormat Format, const void* pBits, int32_t Pitch,
                     uint32_t TimeStamp);
  // The bitmap's stream form, of format None; Pitch is its length in bytes.
  TkvPaintBufferData(TkvBitmap* Bitmap, uint32_t TimeStamp);
  // The surface itself, without pixels of its own until mapped.
  TkvPaintBufferData(const Ref<IkvTexture>& Surface, uint32_t TimeStamp);

  void* GetBuffer() override { return FBuffer.load(std::memory_order_acquire); }
  void SetBuffer(void* Value) override;
  int32_t GetPitch() override { return FPitch.load(std::memory_order_acquire); }
  void SetPitch(int32_t Value) override { FPitch.store(Value, std::memory_order_release); }
  int32_t GetWidth() override { return FWidth; }
  int32_t GetHeight() override { return FHeight; }
  TPixelFormat GetFormat() override { return FFormat; }
  Ref<IkvTexture> GetSurface() override { return FSurface; }
  uint32_t GetTimeStamp() override { return FTimeStamp; }
  Ref<IkvTextureLock> GetLockedRect() override;
  void SetLockedRect(const Ref<IkvTextureLock>& Value) override;
  void Lock() override { FLock->Enter(); }
  void UnLock() override { FLock->Leave(); }
  Ref<IkvPaintBufferData> CreateTexture(const Ref<IkvContext>& Context, Ref<IkvTexture>& Texture) override;

  // Whether every pixel of the frame is opaque, as its maker knows it (false until told): a
  // consumer may then copy the frame where it would blend it.
  bool Opaque() const { return FOpaque.load(std::memory_order_acquire); }
  void SetOpaque(bool Value) { FOpaque.store(Value, std::memory_order_release); }

 protected:
  // Frees the buffer unless it is someone else's, then ends the read lock.
  ~TkvPaintBufferData() override;

 private:
  // FLock serialises mapping and guards FLockedRect.
  const Ref<TkvCriticalSection> FLock;
  std::atomic<void*> FBuffer{nullptr};
  std::atomic<bool> FExtBuffer{false};
  std::atomic<int32_t> FPitch{0};
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TPixelFormat FFormat = TPixelFormat::None;
  const Ref<IkvTexture> FSurface;
  uint32_t FTimeStamp = 0;
  Ref<IkvTextureLock> FLockedRect;
  std::atomic<bool> FOpaque{false};
};

// Runs on the buffer's consumer thread for each frame it takes.
using TkvPaintBufferOnPaintEvent = std::function<void(TObject* Sender, const Ref<IkvPaintBufferData>& Data)>;

class IkvPaintBuffer : public virtual IInterface {
 public:
  virtual TkvPaintBufferOnPaintEvent GetOnPaint() = 0;
  virtual void SetOnPaint(TkvPaintBufferOnPaintEvent Value) = 0;
  // Each form queues a frame (replacing one not yet taken) and returns it; none when the
  // buffer takes no frames.
  virtual Ref<IkvPaintBufferData> AddFrame(int32_t Width, int32_t Height, TPixelFormat Format, const void* pBits,
                                           int32_t Pitch, uint32_t TimeStamp) = 0;
  virtual Ref<IkvPaintBufferData> AddFrame(TkvBitmap* Bitmap, uint32_t TimeStamp) = 0;
  virtual Ref<IkvPaintBufferData> AddFrame(const Ref<IkvTexture>& Surface, uint32_t TimeStamp) = 0;
  virtual void AddFrame(const Ref<IkvPaintBufferData>& Data) = 0;
  // Drops the queued frame.
  virtual void FlushBuffers() = 0;
  // Waits, at most 250 ms, until the frame queued last before the call has been painted (at
  // once when the consumer stopped); false when the time ran out. A flushed frame is never
  // painted: after a flush the wait is for the frame the consumer holds, if any.
  virtual bool WaitForPaint() = 0;
  // For OnPaint, on the consumer thread: whether FlushBuffers ran since the frame in hand was
  // taken. A consumer that makes something of the frame outside its own lock checks it under
  // that lock before it keeps the result, so that a flush is never undone.
  virtual bool TakenFrameFlushed() = 0;
};

class TkvPaintBuffer : public TInterfacedObject, public IkvPaintBuffer {
 public:
  // How long the destruction waits for the consumer thread, and WaitForPaint for a paint.
  static constexpr uint32_t DestroyWaitTime = 1500;
  static constexpr uint32_t PaintWaitTime = 250;

  // VerticalRetraceInterval: the producer's frame interval in ms.
  explicit TkvPaintBuffer(uint32_t VerticalRetraceInterval);

  TkvPaintBufferOnPaintEvent GetOnPaint() override;
  // Once it returns on another thread than the consumer's, the previous handler is not running
  // any more and is never called again.
  void SetOnPaint(TkvPaintBufferOnPaintEvent Value) override;
  Ref<IkvPaintBufferData> AddFrame(int32_t Width, int32_t Height, TPixelFormat Format, const void* pBits, int32_t Pitch,
                                   uint32_t TimeStamp) override;
  Ref<IkvPaintBufferData> AddFrame(TkvBitmap* Bitmap, uint32_t TimeStamp) override;
  Ref<IkvPaintBufferData> AddFrame(const Ref<IkvTexture>& Surface, uint32_t TimeStamp) override;
  void AddFrame(const Ref<IkvPaintBufferData>& Data) override;
  void FlushBuffers() override;
  bool WaitForPaint() override;
  bool TakenFrameFlushed() override;

  uint32_t FrameTime() const noexcept { return FFrameTime; }

 protected:
  // Sets the consumer's abort flag and ends its thread, waiting at most 1500 ms; on the
  // consumer thread itself (the last reference went with a pass) the thread ends after the
  // pass and frees itself.
  ~TkvPaintBuffer() override;

  // Whether the buffer takes frames; true here.
  virtual bool WantFrames() { return true; }
  // Processes at most one frame: false when there was none. Here: the frame is mapped
  // (shareable surfaces are left to the consumer) and handed to OnPaint.
  virtual bool PaintNextFrame();
  // The queued frame, or none.
  Ref<IkvPaintBufferData> DequeueFrame();
  // Makes a surface frame readable in place through a read lock of its surface: only a
  // surface that is not shareable, unless Force. Nothing for a frame that has a buffer already.
  void MapFrame(const Ref<IkvPaintBufferData>& Data, bool Force);
  // Calls OnPaint when assigned.
  void DoPaint(const Ref<IkvPaintBufferData>& Data);

 private:
  void QueueFrame(const Ref<IkvPaintBufferData>& Data);
  // One pass of the consumer thread.
  void ConsumerLoop();
  // A counted reference to this buffer, or none once its last reference has gone.
  Ref<TkvPaintBuffer> TryReference() noexcept;

  TThreadPtr<TkvThreadLoopProc> FThreadPainter;
  const uint32_t FFrameTime;
  const std::unique_ptr<TOmniMessageQueue> FBufferList;
  // FQueueLock guards the queue's changes and the counts below; FPaintedChanged is signalled
  // when a paint ends and when the consumer stops. Frames are numbered as they are queued:
  // FQueuedNo is the newest frame's number (after a flush: the number of the frame taken
  // last), FTakenNo the one the consumer took last, FPaintedNo the last it painted.
  std::mutex FQueueLock;
  std::condition_variable FPaintedChanged;
  uint64_t FQueuedNo = 0;
  uint64_t FTakenNo = 0;
  uint64_t FPaintedNo = 0;
  uint64_t FFlushCount = 0;
  uint64_t FTakenFlushCount = 0;
  bool FStopped = false;
  // FPaintLock guards FOnPaint and is held while the handler runs.
  std::recursive_mutex FPaintLock;
  TkvPaintBufferOnPaintEvent FOnPaint;
  // Shared with the consumer thread's pass.
  const std::shared_ptr<TkvPaintBufferLink> FLink;
};
