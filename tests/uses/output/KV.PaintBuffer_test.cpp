#include "KV.PaintBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "KV.Bitmap.h"
#include "TestWait.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A gate the consumer's OnPaint waits at, so a test knows the consumer is busy.
class TGate {
 public:
  void Enter() {
    std::unique_lock<std::mutex> L(FLock);
    ++FEntered;
    FChanged.notify_all();
    FChanged.wait_for(L, 20s, [&] { return FOpen; });
  }
  bool WaitEntered(int Count) {
    std::unique_lock<std::mutex> L(FLock);
    return FChanged.wait_for(L, 20s, [&] { return FEntered >= Count; });
  }
  void Open() {
    std::lock_guard<std::mutex> L(FLock);
    FOpen = true;
    FChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  int FEntered = 0;
  bool FOpen = false;
};

// What OnPaint saw, in order.
struct TPainted {
  std::mutex Lock;
  std::vector<uint32_t> Stamps;
  std::vector<pid_t> Threads;
  void Add(const Ref<IkvPaintBufferData>& Data) {
    std::lock_guard<std::mutex> L(Lock);
    Stamps.push_back(Data->GetTimeStamp());
    Threads.push_back(pid_t(GetCurrentThreadId()));
  }
  std::vector<uint32_t> Snapshot() {
    std::lock_guard<std::mutex> L(Lock);
    return Stamps;
  }
};

// WaitForPaint gives up after 250 ms; on a loaded machine (a sanitizer build, a consumer
// thread making its first GL context) a paint may take longer, so a test waits several rounds.
template <class TBuffer>
bool PaintedSoon(TBuffer* B) {
  for (int Round = 0; Round < 80; ++Round)
    if (B->WaitForPaint()) return true;
  return false;
}

int32_t RefCountOf(const Ref<IkvPaintBufferData>& D) { return dynamic_cast<TkvPaintBufferData*>(D.get())->RefCount(); }

Ref<IkvPaintBufferData> AddPixels(const Ref<TkvPaintBuffer>& B, uint32_t Stamp) {
  const uint32_t Px[4] = {Stamp, Stamp, Stamp, Stamp};
  return B->AddFrame(2, 2, TPixelFormat::BGRA, Px, 8, Stamp);
}

// Frames added while the consumer paints: only the newest of them is painted, the ones it
// replaced are released at once, and each paint runs on the consumer thread.
TEST(PaintBuffer, OfFramesAddedWhileTheConsumerIsBusyOnlyTheNewestIsPainted) {
  Ref<TkvPaintBuffer> B(new TkvPaintBuffer(16));
  TGate Gate;
  TPainted Painted;
  B->SetOnPaint([&](TObject*, const Ref<IkvPaintBufferData>& D) {
    Painted.Add(D);
    if (D->GetTimeStamp() == 1) Gate.Enter();
  });
  const Ref<IkvPaintBufferData> First = AddPixels(B, 1);
  ASSERT_TRUE(Gate.WaitEntered(1));
  std::vector<Ref<IkvPaintBufferData>> Burst;
  for (uint32_t S = 2; S <= 11; ++S) Burst.push_back(AddPixels(B, S));
  // Every replaced frame is held by the test alone.
  for (size_t I = 0; I + 1 < Burst.size(); ++I) EXPECT_EQ(RefCountOf(Burst[I]), 1) << I;
  Gate.Open();
  EXPECT_TRUE(PaintedSoon(B.get()));
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Painted.Snapshot().size() >= 2; }));
  EXPECT_EQ(Painted.Snapshot(), (std::vector<uint32_t>{1, 11}));
  for (pid_t T : Painted.Threads) EXPECT_NE(T, pid_t(GetCurrentThreadId()));
}

// WaitForPaint waits 250 ms for a paint that does not come: nothing was ever queued, or the
// queued frame was flushed while the consumer was busy with another.
TEST(PaintBuffer, WaitForPaintGivesUpAfter250ms) {
  struct TCase {
    const char* Name;
    bool FlushWhileBusy;
  };
  for (const TCase& Case : {TCase{"nothing queued", false}, TCase{"flushed before painted", true}}) {
    SCOPED_TRACE(Case.Name);
    Ref<TkvPaintBuffer> B(new TkvPaintBuffer(16));
    TGate Gate;
    TPainted Painted;
    B->SetOnPaint([&](TObject*, const Ref<IkvPaintBufferData>& D) {
      Painted.Add(D);
      if (D->GetTimeStamp() == 1) Gate.Enter();
    });
    if (Case.FlushWhileBusy) {
      AddPixels(B, 1);
      ASSERT_TRUE(Gate.WaitEntered(1));
      AddPixels(B, 2);
      B->FlushBuffers();
    }
    const auto Start = Clock::now();
    EXPECT_FALSE(B->WaitForPaint());
    const auto Waited = Clock::now() - Start;
    EXPECT_GE(Waited, 245ms);
    EXPECT_LT(Waited, 5s);
    Gate.Open();
    if (Case.FlushWhileBusy) {
      EXPECT_TRUE(PaintedSoon(B.get()));
      EXPECT_EQ(Painted.Snapshot(), (std::vector<uint32_t>{1}));
    }
  }
}

// A frame queued while the one before is painted: once that paint has ended and the consumer
// is busy with the newer frame, WaitForPaint still waits (the newer frame is not painted yet)
// and answers true only after the newer frame's paint.
TEST(PaintBuffer, WaitForPaintWaitsForTheFrameQueuedDuringThePaintBefore) {
  Ref<TkvPaintBuffer> B(new TkvPaintBuffer(16));
  TGate First, Second;
  B->SetOnPaint([&](TObject*, const Ref<IkvPaintBufferData>& D) {
    if (D->GetTimeStamp() == 1) First.Enter();
    if (D->GetTimeStamp() == 2) Second.Enter();
  });
  AddPixels(B, 1);
  ASSERT_TRUE(First.WaitEntered(1));
  AddPixels(B, 2);
  First.Open();
  // The first frame's paint is over: the consumer is in the second one's.
  ASSERT_TRUE(Second.WaitEntered(1));
  EXPECT_FALSE(B->WaitForPaint()) << "the frame queued last is still being painted";
  Second.Open();
  EXPECT_TRUE(PaintedSoon(B.get()));
}

// A buffer released during a long OnPaint: the release returns at once, the buffer stays
// whole until the pass ends and then goes on the consumer thread. Released while idle, it
// goes on the releasing thread and its consumer ends within the destruction's wait.
class TWatchedBuffer : public TkvPaintBuffer {
 public:
  TWatchedBuffer(std::atomic<pid_t>& DestroyedOn) : TkvPaintBuffer(16), FDestroyedOn(DestroyedOn) {}

 protected:
  ~TWatchedBuffer() override { FDestroyedOn.store(pid_t(GetCurrentThreadId())); }

 private:
  std::atomic<pid_t>& FDestroyedOn;
};

TEST(PaintBuffer, ReleasedDuringALongPaintItReturnsAtOnceAndGoesAfterThePass) {
  std::atomic<pid_t> DestroyedOn{0};
  Ref<TkvPaintBuffer> B(new TWatchedBuffer(DestroyedOn));
  TGate Gate;
  std::atomic<pid_t> PaintedOn{0};
  std::atomic<bool> PaintEnded{false};
  B->SetOnPaint([&](TObject*, const Ref<IkvPaintBufferData>&) {
    PaintedOn.store(pid_t(GetCurrentThreadId()));
    Gate.Enter();
    PaintEnded.store(true);
  });
  AddPixels(B, 1);
  ASSERT_TRUE(Gate.WaitEntered(1));
  const auto Start = Clock::now();
  B = nullptr;
  EXPECT_LT(Clock::now() - Start, 1500ms);
  EXPECT_EQ(DestroyedOn.load(), 0) << "destroyed while its pass still ran";
  Gate.Open();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return DestroyedOn.load() != 0; }));
  EXPECT_TRUE(PaintEnded.load());
  EXPECT_EQ(DestroyedOn.load(), PaintedOn.load());

  // Idle: destroyed by the release itself.
  DestroyedOn.store(0);
  Ref<TkvPaintBuffer> Idle(new TWatchedBuffer(DestroyedOn));
  Idle->SetOnPaint([](TObject*, const Ref<IkvPaintBufferData>&) {});
  AddPixels(Idle, 1);
  EXPECT_TRUE(PaintedSoon(Idle.get()));
  // Idle once the pass that painted has given back its reference (the paint is reported
  // before the pass ends).
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Idle->RefCount() == 1; }));
  const auto IdleStart = Clock::now();
  Idle = nullptr;
  EXPECT_LT(Clock::now() - IdleStart, 1500ms);
  EXPECT_EQ(DestroyedOn.load(), pid_t(GetCurrentThreadId()));
}

// Clearing OnPaint from another thread waits for a call in progress: once it returns, the old
// handler never runs again, so its owner may go.
TEST(PaintBuffer, ClearingOnPaintWaitsForTheRunningHandler) {
  Ref<TkvPaintBuffer> B(new TkvPaintBuffer(16));
  TGate Gate;
  std::atomic<int> Running{0}, Calls{0};
  B->SetOnPaint([&](TObject*, const Ref<IkvPaintBufferData>&) {
    Running.store(1);
    ++Calls;
    Gate.Enter();
    Running.store(0);
  });
  AddPixels(B, 1);
  ASSERT_TRUE(Gate.WaitEntered(1));
  const pid_t Clearing = pid_t(GetCurrentThreadId());
  std::thread Opener([&] {
    // Opens the gate once the clearing thread blocks in SetOnPaint.
    EXPECT_TRUE(lmrtest::WaitUntilBlocked(Clearing, [] { return false; }));
    Gate.Open();
  });
  B->SetOnPaint(nullptr);
  EXPECT_EQ(Running.load(), 0);
  Opener.join();
  AddPixels(B, 2);
  EXPECT_TRUE(PaintedSoon(B.get()));
  EXPECT_EQ(Calls.load(), 1);
}

// ---------------------------------------------------------------------------
// Surface frames on the GL back end
// ---------------------------------------------------------------------------

constexpr int32_t kW = 8, kH = 4;

// A picture whose every pixel differs, opaque.
std::vector<uint32_t> Pattern() {
  std::vector<uint32_t> Px(size_t(kW) * kH);
  for (int32_t Y = 0; Y < kH; ++Y)
    for (int32_t X = 0; X < kW; ++X)
      Px[size_t(Y) * kW + X] = 0xFF000000u | uint32_t(X * 30) << 16 | uint32_t(Y * 60) << 8 | 0x40u;
  return Px;
}

// The producer draws the pattern into Surface as the render thread draws a frame.
void Produce(const Ref<IkvContext>& C, const Ref<IkvTexture>& Surface, const std::vector<uint32_t>& Px) {
  const Ref<IkvTexture> Source = C->CreateTexture2(kW, kH, TPixelFormat::BGRA, {rtTexture, rtLockable}, nullptr);
  ASSERT_NE(Source, nullptr);
  dx9test::FillTexture(Source, Px);
  C->Resize(kW, kH, 1);
  C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, kW, kH));
  C->LockPaint();
  C->SetRenderTarget(Surface);
  C->Clear(0xFF000000);
  C->RenderTexture(Source, C->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, kW, kH)), tsampv_Point);
  C->SetRenderTarget(nullptr);
  C->UnLockPaint();
}

// Rows of a mapped buffer without the pitch's padding.
std::vector<uint32_t> Rows(const void* Buffer, int32_t Pitch, int32_t W, int32_t H) {
  std::vector<uint32_t> Px(size_t(W) * size_t(H));
  for (int32_t Y = 0; Y < H; ++Y)
    std::memcpy(&Px[size_t(Y) * W], static_cast<const uint8_t*>(Buffer) + ptrdiff_t(Y) * Pitch, size_t(W) * 4);
  return Px;
}

void SavePng(const std::vector<uint32_t>& Px, int32_t W, int32_t H, const std::string& Name) {
  std::filesystem::create_directories("test-output/renderer");
  std::unique_ptr<TkvBitmap> Out = TkvBitmap::CreateBitmap(btLocal, W, H);
  TBitmapData D;
  ASSERT_TRUE(Out->Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < H; ++Y)
    std::memcpy(static_cast<uint8_t*>(D.Data) + ptrdiff_t(Y) * D.Pitch, &Px[size_t(Y) * W], size_t(W) * 4);
  Out->Unmap(D);
  Out->SaveToFile(UTF8ToUTF16("test-output/renderer/" + Name + ".png"));
}

// The consumer of a lockable surface (a network sender's kind): maps with force.
class TForcingPaintBuffer : public TkvPaintBuffer {
 public:
  using TkvPaintBuffer::TkvPaintBuffer;

 protected:
  bool PaintNextFrame() override {
    const Ref<IkvPaintBufferData> Data = DequeueFrame();
    if (!Data) return false;
    MapFrame(Data, true);
    DoPaint(Data);
    return true;
  }
};

struct TSurfaceCase {
  const char* Name;
  TkvResourceTypes Types;
  bool Force;
  bool Mapped;
};

const TSurfaceCase kSurfaceCases[] = {
    {"LockableTarget", {rtRenderTarget, rtLockable}, false, true},
    {"ShareableLockable", {rtRenderTarget, rtShareable, rtLockable}, false, false},
    {"ShareableLockableForced", {rtRenderTarget, rtShareable, rtLockable}, true, true},
    {"ShareableTarget", {rtTexture, rtRenderTarget, rtShareable}, false, false},
};

class PaintBufferSurfaces : public ::testing::TestWithParam<TSurfaceCase> {};

// A surface frame reaches OnPaint on the consumer thread: a readable one mapped in place (its
// buffer shows the producer's pixels through the read lock, which ends with the frame), a
// shareable one unmapped, for the consumer to use itself: in the producer's own device
// CreateTexture answers the surface and makes nothing.
TEST_P(PaintBufferSurfaces, AFrameIsMappedOrLeftForTheConsumerByItsSurface) {
  const TSurfaceCase& Case = GetParam();
  const Ref<IkvContext> C = dx9test::NewContext();
  Ref<IkvTexture> Surface = C->CreateTexture2(kW, kH, TPixelFormat::BGRA, Case.Types, nullptr);
  ASSERT_NE(Surface, nullptr);
  const std::vector<uint32_t> Px = Pattern();
  Produce(C, Surface, Px);
  ASSERT_EQ(dx9test::ReadTexture(Surface), Px) << "the producer's draw";

  Ref<TkvPaintBuffer> B(Case.Force ? new TForcingPaintBuffer(16) : new TkvPaintBuffer(16));
  struct TSeen {
    bool Called = false;
    bool HasBuffer = false, HasLock = false;
    std::vector<uint32_t> Pixels;
    int64_t TextureID = -1;
    bool Kept = true;
  } Seen;
  B->SetOnPaint([&](TObject*, const Ref<IkvPaintBufferData>& D) {
    Seen.Called = true;
    Seen.HasBuffer = D->GetBuffer() != nullptr;
    Seen.HasLock = D->GetLockedRect() != nullptr;
    if (Seen.HasBuffer) Seen.Pixels = Rows(D->GetBuffer(), D->GetPitch(), D->GetWidth(), D->GetHeight());
    Ref<IkvTexture> T;
    Seen.Kept = D->CreateTexture(C, T) != nullptr;
    if (T) Seen.TextureID = T->GetUniqueID();
  });
  Ref<IkvPaintBufferData> Frame = B->AddFrame(Surface, 7);
  ASSERT_NE(Frame, nullptr);
  EXPECT_EQ(Frame->GetWidth(), kW);
  EXPECT_EQ(Frame->GetHeight(), kH);
  EXPECT_EQ(Frame->GetFormat(), TPixelFormat::BGRA);
  EXPECT_EQ(Frame->GetTimeStamp(), 7u);
  ASSERT_TRUE(PaintedSoon(B.get()));
  ASSERT_TRUE(Seen.Called);
  EXPECT_EQ(Seen.HasBuffer, Case.Mapped);
  EXPECT_EQ(Seen.HasLock, Case.Mapped);
  if (Case.Mapped) {
    EXPECT_EQ(Seen.Pixels, Px);
    SavePng(Seen.Pixels, kW, kH, std::string("paint-buffer-mapped-") + Case.Name);
  }
  EXPECT_EQ(Seen.TextureID, Surface->GetUniqueID()) << "the same device uses the surface itself";
  EXPECT_FALSE(Seen.Kept);

  // The read lock holds the surface; it ends with the frame's last reference.
  const int32_t Held = Surface->GetRefCount();
  Frame = nullptr;
  B = nullptr;
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Surface->GetRefCount() == 1; })) << Held;
}

INSTANTIATE_TEST_SUITE_P(All, PaintBufferSurfaces, ::testing::ValuesIn(kSurfaceCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A frame turned into a texture of a consumer's context that is not the producer's device.
struct TTextureCase {
  const char* Name;
  // Makes the frame in the producer's context; Expected gets the pixels the texture must show.
  std::function<Ref<IkvPaintBufferData>(const Ref<IkvContext>& Producer, std::vector<uint32_t>& Expected)> Make;
  bool Texture;      // a texture is made
  bool Kept;         // the result is the frame, to be held while the texture is used
  bool SameStorage;  // the texture shows the producer's surface itself (changes show through)
};

Ref<IkvTexture> DrawnSurface(const Ref<IkvContext>& P, TkvResourceTypes Types, std::vector<uint32_t>& Expected) {
  Ref<IkvTexture> S = P->CreateTexture2(kW, kH, TPixelFormat::BGRA, Types, nullptr);
  EXPECT_NE(S, nullptr);
  Expected = Pattern();
  if (S) Produce(P, S, Expected);
  return S;
}

const TTextureCase kTextureCases[] = {
    {"RawPixels",
     [](const Ref<IkvContext>&, std::vector<uint32_t>& E) {
       E = Pattern();
       // A pitch wider than the row: the padding is not pixels.
       std::vector<uint32_t> Padded(size_t(kW + 2) * kH, 0x12345678u);
       for (int32_t Y = 0; Y < kH; ++Y) std::memcpy(&Padded[size_t(Y) * (kW + 2)], &E[size_t(Y) * kW], kW * 4);
       return Ref<IkvPaintBufferData>(
           new TkvPaintBufferData(kW, kH, TPixelFormat::BGRA, Padded.data(), (kW + 2) * 4, 0));
     },
     true, false, false},
    {"Bitmap",
     [](const Ref<IkvContext>&, std::vector<uint32_t>& E) {
       E = Pattern();
       std::unique_ptr<TkvBitmap> Bm = TkvBitmap::CreateBitmap(btLocal, kW, kH);
       TBitmapData D;
       EXPECT_TRUE(Bm->Map(TMapAccess::Write, D));
       for (int32_t Y = 0; Y < kH; ++Y)
         std::memcpy(static_cast<uint8_t*>(D.Data) + ptrdiff_t(Y) * D.Pitch, &E[size_t(Y) * kW], kW * 4);
       Bm->Unmap(D);
       Ref<IkvPaintBufferData> F(new TkvPaintBufferData(Bm.get(), 0));
       EXPECT_EQ(F->GetFormat(), TPixelFormat::None);
       EXPECT_GT(F->GetPitch(), 8) << "the encoded picture's length";
       Bm.reset();  // the frame holds its own encoded copy
       return F;
     },
     true, false, false},
    {"UndecodableBitmap",
     [](const Ref<IkvContext>&, std::vector<uint32_t>&) {
       const uint8_t Junk[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 1, 2};
       return Ref<IkvPaintBufferData>(new TkvPaintBufferData(4, 1, TPixelFormat::None, Junk, int32_t(sizeof Junk), 0));
     },
     false, false, false},
    {"ShareableSurfaceOpened",
     [](const Ref<IkvContext>& P, std::vector<uint32_t>& E) {
       return Ref<IkvPaintBufferData>(
           new TkvPaintBufferData(DrawnSurface(P, {rtTexture, rtRenderTarget, rtShareable}, E), 0));
     },
     true, true, true},
    {"ShareableRenderTargetCopied",
     [](const Ref<IkvContext>& P, std::vector<uint32_t>& E) {
       // A plain render target opened from a shared surface stays shareable.
       const Ref<IkvTexture> S = DrawnSurface(P, {rtTexture, rtRenderTarget, rtShareable}, E);
       const Ref<IkvTexture> Target = P->CreateTexture2(kW, kH, TPixelFormat::BGRA, {rtRenderTarget}, S);
       EXPECT_TRUE(Target && Target->GetResourceFlags().Contains(rfShareable));
       return Ref<IkvPaintBufferData>(new TkvPaintBufferData(Target, 0));
     },
     true, false, false},
    {"UnmappedSurfaceOfAnotherDevice",
     [](const Ref<IkvContext>& P, std::vector<uint32_t>& E) {
       return Ref<IkvPaintBufferData>(new TkvPaintBufferData(DrawnSurface(P, {rtRenderTarget, rtLockable}, E), 0));
     },
     false, false, false},
    {"NoSurface",
     [](const Ref<IkvContext>&, std::vector<uint32_t>&) {
       return Ref<IkvPaintBufferData>(new TkvPaintBufferData(Ref<IkvTexture>(), 0));
     },
     false, false, false},
};

class PaintBufferTextures : public ::testing::TestWithParam<TTextureCase> {};

TEST_P(PaintBufferTextures, AFrameBecomesATextureOfTheConsumersContext) {
  const TTextureCase& Case = GetParam();
  const Ref<IkvContext> Producer = dx9test::NewContext();
  const Ref<IkvContext> Consumer = dx9test::NewContext();
  ASSERT_FALSE(Consumer->SameDevice(Producer));
  std::vector<uint32_t> Expected;
  const Ref<IkvPaintBufferData> Frame = Case.Make(Producer, Expected);
  Ref<IkvTexture> T;
  const Ref<IkvPaintBufferData> Kept = Frame->CreateTexture(Consumer, T);
  ASSERT_EQ(bool(T), Case.Texture);
  EXPECT_EQ(Kept.get(), Case.Kept ? Frame.get() : nullptr);
  if (!T) return;
  EXPECT_EQ(T->GetWidth(), uint32_t(kW));
  EXPECT_EQ(T->GetHeight(), uint32_t(kH));
  EXPECT_EQ(dx9test::ReadTexture(T), Expected);
  if (Frame->GetSurface()) {
    EXPECT_NE(T->GetUniqueID(), Frame->GetSurface()->GetUniqueID());
    // What the producer draws next shows through an opened surface, never through a copy.
    std::vector<uint32_t> Next(Expected.size(), 0xFF00FF00u);
    Produce(Producer, Frame->GetSurface(), Next);
    EXPECT_EQ(dx9test::ReadTexture(T), Case.SameStorage ? Next : Expected);
  }
}

INSTANTIATE_TEST_SUITE_P(All, PaintBufferTextures, ::testing::ValuesIn(kTextureCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A mapped frame of another device is uploaded from its mapped pixels.
TEST(PaintBuffer, AMappedFrameOfAnotherDeviceIsUploadedFromItsPixels) {
  const Ref<IkvContext> Producer = dx9test::NewContext();
  const Ref<IkvContext> Consumer = dx9test::NewContext();
  std::vector<uint32_t> Expected;
  const Ref<IkvTexture> S = DrawnSurface(Producer, {rtRenderTarget, rtLockable}, Expected);
  Ref<TkvPaintBuffer> B(new TkvPaintBuffer(16));
  std::vector<uint32_t> Uploaded;
  B->SetOnPaint([&](TObject*, const Ref<IkvPaintBufferData>& D) {
    Ref<IkvTexture> T;
    EXPECT_EQ(D->CreateTexture(Consumer, T), nullptr);
    if (T) Uploaded = dx9test::ReadTexture(T);
  });
  B->AddFrame(S, 0);
  ASSERT_TRUE(PaintedSoon(B.get()));
  EXPECT_EQ(Uploaded, Expected);
}

// Producers on three threads feed two buffers, one of them mapping with force, and share
// frame objects between both; a fourth thread flushes and waits. Each buffer paints one
// producer's frames in their order, a frame shared by both is mapped once, and the last frame
// added is painted last.
TEST(PaintBufferThreads, ProducersFlushesAndSharedFramesFromSeveralThreads) {
  const Ref<IkvContext> C = dx9test::NewContext();
  std::vector<uint32_t> Expected;
  const Ref<IkvTexture> Shared = DrawnSurface(C, {rtRenderTarget, rtLockable}, Expected);
  ASSERT_NE(Shared, nullptr);
  Ref<TkvPaintBuffer> Plain(new TkvPaintBuffer(16));
  Ref<TkvPaintBuffer> Forcing(new TForcingPaintBuffer(16));
  struct TLog {
    std::mutex Lock;
    std::vector<uint32_t> LastOf = std::vector<uint32_t>(3, 0);
    bool InOrder = true;
    uint32_t Last = 0;
    bool SharedPixelsRight = true;
  };
  TLog Logs[2];
  auto Handler = [&](TLog& Log) {
    return [&Log, &Expected](TObject*, const Ref<IkvPaintBufferData>& D) {
      const uint32_t Stamp = D->GetTimeStamp();
      std::lock_guard<std::mutex> L(Log.Lock);
      Log.Last = Stamp;
      if (Stamp >= 1000000) {
        if (void* Buf = D->GetBuffer()) {
          if (Rows(Buf, D->GetPitch(), D->GetWidth(), D->GetHeight()) != Expected) Log.SharedPixelsRight = false;
        }
        return;
      }
      const uint32_t Producer = Stamp / 10000, N = Stamp % 10000;
      if (Producer < 3) {
        if (N <= Log.LastOf[Producer]) Log.InOrder = false;
        Log.LastOf[Producer] = N;
      }
    };
  };
  Plain->SetOnPaint(Handler(Logs[0]));
  Forcing->SetOnPaint(Handler(Logs[1]));

  std::atomic<bool> Done{false};
  std::vector<std::thread> Producers;
  constexpr uint32_t Frames = 300;
  std::vector<Ref<IkvPaintBufferData>> SharedFrames(3);
  for (uint32_t P = 0; P < 3; ++P)
    Producers.emplace_back([&, P] {
      for (uint32_t N = 1; N <= Frames; ++N) {
        AddPixels(Plain, P * 10000 + N);
        AddPixels(Forcing, P * 10000 + N);
        if (N % 100 == 0) {
          // One surface frame object queued in both buffers at once.
          Ref<IkvPaintBufferData> F(new TkvPaintBufferData(Shared, 1000000 + P * 10 + N / 100));
          Plain->AddFrame(F);
          Forcing->AddFrame(F);
        }
      }
    });
  std::thread Flusher([&] {
    while (!Done.load()) {
      Plain->FlushBuffers();
      Forcing->WaitForPaint();
      std::this_thread::yield();
    }
  });
  for (std::thread& T : Producers) T.join();
  Done.store(true);
  Flusher.join();

  for (int I = 0; I < 2; ++I) {
    const Ref<TkvPaintBuffer>& B = I == 0 ? Plain : Forcing;
    AddPixels(B, 999999);
    // The paint event says a frame was painted, not which: the last one is waited for.
    EXPECT_TRUE(lmrtest::WaitUntil([&] {
      std::lock_guard<std::mutex> L(Logs[I].Lock);
      return Logs[I].Last == 999999u;
    })) << I;
    std::lock_guard<std::mutex> L(Logs[I].Lock);
    EXPECT_TRUE(Logs[I].InOrder) << I;
  }
  // Both map the readable surface; every shared frame either mapped shows the producer's
  // pixels (how many reached a paint depends on the flushes).
  for (TLog& Log : Logs) EXPECT_TRUE(Log.SharedPixelsRight);
  Plain = nullptr;
  Forcing = nullptr;
}

// One frame object mapped by two consumers at once is mapped once: both read the same lock.
TEST(PaintBufferThreads, AFrameInTwoBuffersIsMappedOnce) {
  const Ref<IkvContext> C = dx9test::NewContext();
  std::vector<uint32_t> Expected;
  const Ref<IkvTexture> S = DrawnSurface(C, {rtRenderTarget, rtLockable}, Expected);
  ASSERT_NE(S, nullptr);
  for (int Round = 0; Round < 20; ++Round) {
    Ref<TkvPaintBuffer> A(new TForcingPaintBuffer(16)), B(new TForcingPaintBuffer(16));
    std::mutex Lock;
    std::vector<void*> Buffers;
    std::vector<IkvTextureLock*> Locks;
    auto Record = [&](TObject*, const Ref<IkvPaintBufferData>& D) {
      std::lock_guard<std::mutex> L(Lock);
      Buffers.push_back(D->GetBuffer());
      Locks.push_back(D->GetLockedRect().get());
    };
    A->SetOnPaint(Record);
    B->SetOnPaint(Record);
    const Ref<IkvPaintBufferData> F(new TkvPaintBufferData(S, 0));
    A->AddFrame(F);
    B->AddFrame(F);
    ASSERT_TRUE(PaintedSoon(A.get()));
    ASSERT_TRUE(PaintedSoon(B.get()));
    std::lock_guard<std::mutex> L(Lock);
    ASSERT_EQ(Buffers.size(), 2u);
    EXPECT_NE(Buffers[0], nullptr);
    EXPECT_EQ(Buffers[0], Buffers[1]) << Round;
    EXPECT_EQ(Locks[0], Locks[1]) << Round;
    EXPECT_EQ(Rows(F->GetBuffer(), F->GetPitch(), kW, kH), Expected);
  }
}

}  // namespace
