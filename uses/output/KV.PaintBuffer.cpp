#include "KV.PaintBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "OtlComm.h"
#include "System.Classes.h"

namespace {

// A memory stream whose block the frame takes over after the bitmap was saved into it.
class TTakenMemoryStream : public TMemoryStream {
 public:
  // The block (malloc'ed, freed with std::free) and its length; the stream is empty after.
  void* Take(int64_t& Length) {
    void* Block = FMemory;
    Length = FSize;
    FMemory = nullptr;
    FSize = 0;
    FCapacity = 0;
    FPosition = 0;
    return Block;
  }
};

// Holds the frame's lock for a scope.
class TFrameLock {
 public:
  explicit TFrameLock(IkvPaintBufferData* Data) : FData(Data) { FData->Lock(); }
  ~TFrameLock() { FData->UnLock(); }
  TFrameLock(const TFrameLock&) = delete;
  TFrameLock& operator=(const TFrameLock&) = delete;

 private:
  IkvPaintBufferData* FData;
};

}  // namespace

// ---------------------------------------------------------------------------
// TkvPaintBufferData
// ---------------------------------------------------------------------------

TkvPaintBufferData::TkvPaintBufferData(int32_t Width, int32_t Height, TPixelFormat Format, const void* pBits,
                                       int32_t Pitch, uint32_t TimeStamp)
    : FLock(new TkvCriticalSection), FWidth(Width), FHeight(Height), FFormat(Format), FTimeStamp(TimeStamp) {
  FPitch.store(Pitch);
  if (pBits == nullptr || Height <= 0 || Pitch <= 0) return;
  const size_t Size = size_t(Height) * size_t(Pitch);
  void* Block = std::malloc(Size);
  if (Block == nullptr) throw std::bad_alloc();
  std::memcpy(Block, pBits, Size);
  FBuffer.store(Block);
}

TkvPaintBufferData::TkvPaintBufferData(TkvBitmap* Bitmap, uint32_t TimeStamp)
    : FLock(new TkvCriticalSection), FTimeStamp(TimeStamp) {
  if (Bitmap == nullptr) return;
  FWidth = Bitmap->Width();
  FHeight = Bitmap->Height();
  TTakenMemoryStream Stream;
  Bitmap->SaveToStream(Stream);
  int64_t Length = 0;
  void* Block = Stream.Take(Length);
  if (Length <= 0 || Length > INT32_MAX) {
    std::free(Block);
    return;
  }
  FBuffer.store(Block);
  FPitch.store(int32_t(Length));
}

TkvPaintBufferData::TkvPaintBufferData(const Ref<IkvTexture>& Surface, uint32_t TimeStamp)
    : FLock(new TkvCriticalSection), FSurface(Surface), FTimeStamp(TimeStamp) {
  if (!Surface) return;
  FWidth = int32_t(Surface->GetWidth());
  FHeight = int32_t(Surface->GetHeight());
  FFormat = Surface->GetPixelFormat();
}

TkvPaintBufferData::~TkvPaintBufferData() {
  if (!FExtBuffer.load()) std::free(FBuffer.load());
  FBuffer.store(nullptr);
  // Ends the texture lock before the surface goes.
  ClearInterface(FLockedRect);
}

void TkvPaintBufferData::SetBuffer(void* Value) {
  void* Old = FBuffer.exchange(Value, std::memory_order_acq_rel);
  // A block of the frame's own that is replaced would be lost.
  if (!FExtBuffer.exchange(true) && Old != Value) std::free(Old);
}

Ref<IkvTextureLock> TkvPaintBufferData::GetLockedRect() {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  return FLockedRect;
}

void TkvPaintBufferData::SetLockedRect(const Ref<IkvTextureLock>& Value) {
  Ref<IkvTextureLock> Old;
  {
    std::lock_guard<TkvCriticalSection> L(*FLock);
    Old = ExchangeInterface(FLockedRect, Value);
  }
  // Old is released here, outside the lock: that ends its texture lock.
}

Ref<IkvPaintBufferData> TkvPaintBufferData::CreateTexture(const Ref<IkvContext>& Context, Ref<IkvTexture>& Texture) {
  Texture = nullptr;
  if (!Context) return nullptr;
  uint32_t W = uint32_t(std::max(FWidth, 0)), H = uint32_t(std::max(FHeight, 0));
  Context->TextureDims(W, H);
  void* Buffer = GetBuffer();
  const int32_t Pitch = GetPitch();

  if (FFormat == TPixelFormat::None) {
    // An encoded picture: decoded by the context from the frame's own memory, without a copy.
    if (Buffer == nullptr || Pitch <= 0) return nullptr;
    TMemoryStream Stream;
    Stream.SetPointer(Buffer, Pitch);
    Texture = Context->CreateTexture(Stream, {rtTexture}, nullptr);
    return nullptr;
  }
  if (!FSurface && Buffer == nullptr) return nullptr;

  if (FSurface && FSurface->GetValid()) {
    if (Context->SameDevice(FSurface->GetContext())) {
      Texture = FSurface;
      return nullptr;
    }
    if (FSurface->GetResourceFlags().Contains(rfShareable)) {
      const TkvResourceTypes Types = FSurface->GetResourceTypes();
      if (Types == TkvResourceTypes{rtRenderTarget}) {
        // A plain render target cannot be sampled where it is opened: copied into a texture.
        const Ref<IkvTexture> Opened = Context->CreateTexture2(FWidth, FHeight, FFormat, Types, FSurface);
        if (Opened) {
          const Ref<IkvTexture> Copy = Context->CreateTexture(W, H, FFormat, {rtTexture}, nullptr);
          if (Copy) {
            Context->CopyTo(Copy, Opened);
            Texture = Copy;
          }
        }
        return nullptr;
      }
      Texture = Context->CreateTexture2(FWidth, FHeight, FFormat, Types, FSurface);
      return Ref<IkvPaintBufferData>(this);
    }
  }

  // Raw pixels, or a surface mapped by its read lock. An unmapped surface of another device
  // has nothing to upload.
  if (Buffer == nullptr) return nullptr;
  Texture = Context->CreateTexture(W, H, FFormat, {rtTexture, rtLockable}, nullptr);
  if (Texture) Context->UpdateTexture(Texture, Buffer, Pitch);
  return nullptr;
}

// ---------------------------------------------------------------------------
// TkvPaintBuffer
// ---------------------------------------------------------------------------

// What the consumer thread's pass reaches the buffer through. The destruction clears Buffer
// first, so a pass that starts late (or a thread left behind) never touches a freed buffer.
struct TkvPaintBufferLink {
  std::mutex Lock;
  TkvPaintBuffer* Buffer = nullptr;  // guarded by Lock
};

TkvPaintBuffer::TkvPaintBuffer(uint32_t VerticalRetraceInterval)
    : FFrameTime(VerticalRetraceInterval),
      FBufferList(std::make_unique<TOmniMessageQueue>(1)),
      FLink(std::make_shared<TkvPaintBufferLink>()) {
  FLink->Buffer = this;
  FThreadPainter = TThread::Create<TkvThreadLoopProc>(true);
  FThreadPainter->SetName(u"PaintBuffer");
  FThreadPainter->SetOnLoop([Link = FLink] {
    Ref<TkvPaintBuffer> Self;
    {
      std::lock_guard<std::mutex> L(Link->Lock);
      if (Link->Buffer != nullptr) Self = Link->Buffer->TryReference();
    }
    if (Self) Self->ConsumerLoop();
    // Releasing Self may destroy the buffer here, on its own consumer thread.
  });
}

TkvPaintBuffer::~TkvPaintBuffer() {
  {
    std::lock_guard<std::mutex> L(FLink->Lock);
    FLink->Buffer = nullptr;
  }
  if (FThreadPainter) {
    FThreadPainter->SetAbortThread(true);
    if (GetCurrentThreadId() == FThreadPainter->ThreadID()) {
      // The last reference went with a pass: the thread ends after it and frees itself.
      FThreadPainter->SetFreeOnTerminate(true);
      FThreadPainter->Terminate();
      (void)FThreadPainter.release();
    } else {
      TkvThread::DestroyNoWait(FThreadPainter, DestroyWaitTime);
    }
  }
  std::lock_guard<std::mutex> L(FQueueLock);
  FStopped = true;
  FPaintedChanged.notify_all();
}

Ref<TkvPaintBuffer> TkvPaintBuffer::TryReference() noexcept {
  int32_t N = FRefCount.load(std::memory_order_relaxed);
  while (N > 0)
    if (FRefCount.compare_exchange_weak(N, N + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
      return Ref<TkvPaintBuffer>::Adopt(this);
  return nullptr;
}

TkvPaintBufferOnPaintEvent TkvPaintBuffer::GetOnPaint() {
  std::lock_guard<std::recursive_mutex> L(FPaintLock);
  return FOnPaint;
}

void TkvPaintBuffer::SetOnPaint(TkvPaintBufferOnPaintEvent Value) {
  TkvPaintBufferOnPaintEvent Old;
  {
    std::lock_guard<std::recursive_mutex> L(FPaintLock);
    Old = std::exchange(FOnPaint, std::move(Value));
  }
}

Ref<IkvPaintBufferData> TkvPaintBuffer::AddFrame(int32_t Width, int32_t Height, TPixelFormat Format, const void* pBits,
                                                 int32_t Pitch, uint32_t TimeStamp) {
  if (!WantFrames()) return nullptr;
  Ref<IkvPaintBufferData> Data(new TkvPaintBufferData(Width, Height, Format, pBits, Pitch, TimeStamp));
  QueueFrame(Data);
  return Data;
}

Ref<IkvPaintBufferData> TkvPaintBuffer::AddFrame(TkvBitmap* Bitmap, uint32_t TimeStamp) {
  if (!WantFrames()) return nullptr;
  Ref<IkvPaintBufferData> Data(new TkvPaintBufferData(Bitmap, TimeStamp));
  QueueFrame(Data);
  return Data;
}

Ref<IkvPaintBufferData> TkvPaintBuffer::AddFrame(const Ref<IkvTexture>& Surface, uint32_t TimeStamp) {
  if (!WantFrames()) return nullptr;
  Ref<IkvPaintBufferData> Data(new TkvPaintBufferData(Surface, TimeStamp));
  QueueFrame(Data);
  return Data;
}

void TkvPaintBuffer::AddFrame(const Ref<IkvPaintBufferData>& Data) {
  if (!Data || !WantFrames()) return;
  QueueFrame(Data);
}

void TkvPaintBuffer::QueueFrame(const Ref<IkvPaintBufferData>& Data) {
  const TOmniMessage Msg(0, TOmniValue(Data));
  // A dropped frame goes outside the lock: its last release may end a surface's read lock.
  std::vector<TOmniMessage> Dropped;
  {
    std::lock_guard<std::mutex> L(FQueueLock);
    ++FQueuedNo;
    // The newest frame wins: one not yet taken is dropped (another producer's, too).
    while (!FBufferList->Enqueue(Msg)) {
      Dropped.emplace_back();
      FBufferList->TryDequeue(Dropped.back());
    }
  }
  FThreadPainter->UnPauseThread();
}

void TkvPaintBuffer::FlushBuffers() {
  std::vector<TOmniMessage> Dropped;
  std::lock_guard<std::mutex> L(FQueueLock);
  TOmniMessage M;
  while (FBufferList->TryDequeue(M)) Dropped.push_back(std::move(M));
  // What is left to paint is the frame in hand, if the consumer has one.
  FQueuedNo = FTakenNo;
  ++FFlushCount;
  FPaintedChanged.notify_all();
}

bool TkvPaintBuffer::WaitForPaint() {
  std::unique_lock<std::mutex> L(FQueueLock);
  const uint64_t Wanted = FQueuedNo;
  return FPaintedChanged.wait_for(L, std::chrono::milliseconds(PaintWaitTime),
                                  [&] { return FStopped || (Wanted > 0 && FPaintedNo >= Wanted); });
}

bool TkvPaintBuffer::TakenFrameFlushed() {
  std::lock_guard<std::mutex> L(FQueueLock);
  return FFlushCount != FTakenFlushCount;
}

Ref<IkvPaintBufferData> TkvPaintBuffer::DequeueFrame() {
  TOmniMessage Msg;
  {
    std::lock_guard<std::mutex> L(FQueueLock);
    if (!FBufferList->TryDequeue(Msg)) return nullptr;
    FTakenNo = FQueuedNo;
    FTakenFlushCount = FFlushCount;
  }
  return Msg.MsgData.AsInterface<IkvPaintBufferData>();
}

void TkvPaintBuffer::ConsumerLoop() {
  while (!FThreadPainter->AbortThread()) {
    if (!PaintNextFrame()) return;
    std::lock_guard<std::mutex> L(FQueueLock);
    FPaintedNo = FTakenNo;
    FPaintedChanged.notify_all();
  }
  std::lock_guard<std::mutex> L(FQueueLock);
  FStopped = true;
  FPaintedChanged.notify_all();
}

bool TkvPaintBuffer::PaintNextFrame() {
  const Ref<IkvPaintBufferData> Data = DequeueFrame();
  if (!Data) return false;
  MapFrame(Data, false);
  DoPaint(Data);
  return true;
}

void TkvPaintBuffer::DoPaint(const Ref<IkvPaintBufferData>& Data) {
  std::lock_guard<std::recursive_mutex> L(FPaintLock);
  if (FOnPaint) FOnPaint(this, Data);
}

void TkvPaintBuffer::MapFrame(const Ref<IkvPaintBufferData>& Data, bool Force) {
  if (!Data) return;
  const Ref<IkvTexture> Surface = Data->GetSurface();
  if (!Surface) return;
  // Shareable surfaces are opened by the consumer in its own context (CreateTexture).
  if (!Force && Surface->GetResourceFlags().Contains(rfShareable)) return;
  TFrameLock L(Data.get());
  if (Data->GetBuffer() != nullptr) return;
  const Ref<IkvTextureLock> Lock = Surface->LockRect(nullptr, {tlfReadOnly, tlfNoSysLock});
  if (!Lock) return;
  Data->SetLockedRect(Lock);
  Data->SetBuffer(Lock->GetData());
  Data->SetPitch(Lock->GetPitch());
}
