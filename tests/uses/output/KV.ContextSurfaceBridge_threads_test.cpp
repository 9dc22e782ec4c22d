#include "KV.ContextSurfaceBridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../render/ContextDX9TestSupport.h"
#include "KV.Bitmap.h"
#include "OS.KnownFolders.h"
#include "OS.SharedIndex.h"
#include "System.SysUtils.h"
#include "TestRoot.h"
#include "TestWait.h"
#include "TestXvfb.h"

namespace {

using namespace std::chrono_literals;

constexpr int32_t kW = 64, kH = 32;

std::vector<uint32_t> Pattern(uint32_t Seed) {
  std::vector<uint32_t> Px(size_t(kW) * kH);
  for (int32_t Y = 0; Y < kH; ++Y)
    for (int32_t X = 0; X < kW; ++X)
      Px[size_t(Y) * kW + size_t(X)] = 0xFF000000u | uint32_t(X * 4) << 16 | uint32_t(Y * 8) << 8 | (Seed & 0xFF);
  return Px;
}

void SavePng(const std::vector<uint32_t>& Px, const std::string& Name) {
  std::filesystem::create_directories("test-output/output");
  std::unique_ptr<TkvBitmap> Out = TkvBitmap::CreateBitmap(btLocal, kW, kH);
  TBitmapData D;
  ASSERT_TRUE(Out->Map(TMapAccess::Write, D));
  for (int32_t Y = 0; Y < kH; ++Y)
    std::memcpy(static_cast<uint8_t*>(D.Data) + ptrdiff_t(Y) * D.Pitch, &Px[size_t(Y) * kW], size_t(kW) * 4);
  Out->Unmap(D);
  Out->SaveToFile(UTF8ToUTF16("test-output/output/" + Name));
}

// A producer in this process following the slide-show producer's steps on a context of its
// own: it writes a frame into a shared texture of the bridge, then signals "-Client".
class TProducer {
 public:
  explicit TProducer(TkvContextSurfaceBridge* Bridge)
      : FBridge(Bridge),
        FContext(dx9test::NewContext()),
        FClient(TkvNamedEventObj::Create(Bridge->SharedName() + u"-Client")) {}

  // Triple buffering: the index file made as the producer does.
  void MakeIndex() { FIndex = TOSSharedIndex::Create(OSRuntimeFolder() + FBridge->SharedName() + u"-Index"); }
  TOSSharedIndex* Index() { return FIndex.get(); }
  const Ref<IkvEventObj>& Client() const { return FClient; }

  // Writes Px into shared texture Slot.
  void Write(int32_t Slot, const std::vector<uint32_t>& Px) {
    const Ref<IkvTexture> Shared = FBridge->SharedTexture(Slot);
    ASSERT_NE(Shared, nullptr);
    const Ref<IkvTexture> Opened =
        FContext->CreateTexture2(kW, kH, TPixelFormat::BGRA, {rtTexture, rtRenderTarget, rtShareable}, Shared);
    ASSERT_NE(Opened, nullptr);
    const Ref<IkvTexture> Source =
        FContext->CreateTexture2(kW, kH, TPixelFormat::BGRA, {rtTexture, rtLockable}, nullptr);
    dx9test::FillTexture(Source, Px);
    FContext->CopyTo(Opened, Source);
  }
  // Publishes Slot through the index file and signals.
  void Publish(int32_t Slot) {
    FIndex->Exchange(uint32_t(Slot));
    FClient->SetEvent();
  }
  // The single texture: slot 0 under the mutex.
  bool WriteUnderMutex(const std::vector<uint32_t>& Px) {
    const Ref<TkvMutex> M = TkvMutex::Create(FBridge->SharedName());
    if (!TkvMutex::Lock(M, 33)) return false;
    Write(0, Px);
    FClient->SetEvent();
    TkvMutex::UnLock(M);
    return true;
  }

 private:
  TkvContextSurfaceBridge* const FBridge;
  const Ref<IkvContext> FContext;
  const Ref<IkvEventObj> FClient;
  std::unique_ptr<TOSSharedIndex> FIndex;
};

class SurfaceBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    Context = dx9test::NewContext();
    Bridge = TThread::Create<TkvContextSurfaceBridge>();
    Bridge->SetOnChanged([this](TObject*) { ++Changed; });
    Bridge->SetOnManualUpdate([this](TObject*) { ++Asked; });
    Bridge->SetContext(Context);
    Bridge->SetOutputDims(TRect(10, 20, 10 + kW, 20 + kH));
    Bridge->SetBridgeMode(sbmManual);
    // The first update wakes the loop, whose manual pass asks the producer once.
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Asked.load() == 1; }));
  }
  // The producer's request 1549 with textures shared.
  void HookTextures() {
    Bridge->SetContextHooked(true, true);
    ASSERT_EQ(Bridge->BridgeMode(), sbmSharedHandle);
  }

  Ref<IkvContext> Context;
  TThreadPtr<TkvContextSurfaceBridge> Bridge;
  std::atomic<int> Changed{0};
  std::atomic<int> Asked{0};
};

TEST_F(SurfaceBridge, BridgesAreNamedAfterTheProcessAndNumbered) {
  TThreadPtr<TkvContextSurfaceBridge> Next = TThread::Create<TkvContextSurfaceBridge>();
  const String Pid = UpperCase(Format(u"%x", {int32_t(getpid())}));
  const String Mine = Bridge->Name(), Theirs = Next->Name();
  ASSERT_EQ(Mine.rfind(Pid + u"-", 0), 0u);
  ASSERT_EQ(Theirs.rfind(Pid + u"-", 0), 0u);
  EXPECT_EQ(StrToInt(Theirs.substr(Pid.size() + 1)), StrToInt(Mine.substr(Pid.size() + 1)) + 1);
  EXPECT_EQ(Bridge->SharedName(), u"LMR_SURFACE_BRIDGE-" + Mine);
  // A bridge of another process carries that process's id.
  const std::string File = lmrtest::MakeTempDir("bridge") + "/name";
  EXPECT_EQ(lmrtest::RunSelf("SurfaceBridgeChild.*", {{"LMR_BRIDGE_CHILD", File}}, {}), 0);
  const String Child = UTF8ToUTF16(lmrtest::ReadFileBytes(File));
  EXPECT_EQ(Child.rfind(u"LMR_SURFACE_BRIDGE-", 0), 0u);
  EXPECT_EQ(Child.find(u"LMR_SURFACE_BRIDGE-" + Pid + u"-"), String::npos) << "not this process's id";
  EXPECT_EQ(Bridge->SharedFormat(), 4u);
  EXPECT_EQ(Bridge->Width(), kW);
  EXPECT_EQ(Bridge->Height(), kH);
}

// Started by the test above in a process of its own: its bridge's name holds its own id.
TEST(SurfaceBridgeChild, TheNameHoldsThisProcessesId) {
  const char* File = std::getenv("LMR_BRIDGE_CHILD");
  if (!File) GTEST_SKIP() << "runs only in a child started by SurfaceBridge";
  TThreadPtr<TkvContextSurfaceBridge> B = TThread::Create<TkvContextSurfaceBridge>();
  const String Pid = UpperCase(Format(u"%x", {int32_t(getpid())}));
  EXPECT_EQ(B->Name().rfind(Pid + u"-", 0), 0u);
  lmrtest::WriteFileBytes(File, UTF16ToUTF8(B->SharedName()));
}

TEST_F(SurfaceBridge, ASecondContextAbortsSilently) {
  Bridge->SetContext(Context);
  EXPECT_THROW(Bridge->SetContext(dx9test::NewContext()), EAbort);
  EXPECT_EQ(Bridge->Context(), Context);
}

// Request 1549 with textures: three shareable textures whose names the reply carries; asked
// again with the same flags, the same ones.
TEST_F(SurfaceBridge, SharedTexturesAreMadeOnceForTheProducer) {
  const Ref<IkvEventObj> Server = TkvNamedEventObj::Create(Bridge->SharedName() + u"-Server");
  Server->ResetEvent();
  HookTextures();
  EXPECT_FALSE(Server->IsSet()) << "the producer is inside its request";
  const uint64_t H0 = Bridge->SharedHandle(), H1 = Bridge->GetSharedHandleByIndex(1),
                 H2 = Bridge->GetSharedHandleByIndex(2);
  EXPECT_NE(H0, 0u);
  EXPECT_NE(H1, 0u);
  EXPECT_NE(H2, 0u);
  EXPECT_NE(H0, H1);
  EXPECT_NE(H1, H2);
  EXPECT_EQ(Bridge->GetSharedHandleByIndex(3), 0u);
  Bridge->SetContextHooked(true, true);
  EXPECT_EQ(Bridge->SharedHandle(), H0);
  EXPECT_EQ(Bridge->GetSharedHandleByIndex(2), H2);
  // A mode change through the setter tells the producer to ask again.
  Bridge->SetBridgeMode(sbmManual);
  EXPECT_TRUE(Server->IsSet());
}

// Triple buffering: each published slot arrives as a copy; an index out of range is consumed
// without a frame.
TEST_F(SurfaceBridge, PublishedFramesArriveThroughTheIndexFile) {
  HookTextures();
  TProducer P(Bridge.get());
  P.MakeIndex();
  ASSERT_NE(P.Index(), nullptr);
  std::vector<uint32_t> Last;
  for (int32_t Frame = 0; Frame < 4; ++Frame) {
    const int32_t Slot = Frame % 3;
    Last = Pattern(uint32_t(40 * Frame + 7));
    std::thread Producer([&] {
      P.Write(Slot, Last);
      P.Publish(Slot);
    });
    Producer.join();
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Changed.load() == Frame + 1; })) << Frame;
    EXPECT_FALSE(P.Client()->IsSet());
    EXPECT_EQ(dx9test::ReadTexture(Bridge->GetSurface()), Last) << Frame;
  }
  SavePng(dx9test::ReadTexture(Bridge->GetSurface()), "bridge-frame.png");

  P.Index()->Exchange(3);
  P.Client()->SetEvent();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return !P.Client()->IsSet(); }));
  EXPECT_EQ(Changed.load(), 4);
  EXPECT_EQ(dx9test::ReadTexture(Bridge->GetSurface()), Last);
  EXPECT_EQ(Asked.load(), 1) << "the shared textures deliver without asking";
}

// Without an index file the producer writes texture 0 under the mutex.
TEST_F(SurfaceBridge, WithoutAnIndexFileTextureZeroComesUnderTheMutex) {
  HookTextures();
  TProducer P(Bridge.get());
  const std::vector<uint32_t> Px = Pattern(99);
  // While someone else holds the mutex the signal waits.
  const Ref<TkvMutex> Holder = TkvMutex::Create(Bridge->SharedName());
  ASSERT_TRUE(TkvMutex::Lock(Holder, 0));
  std::thread([&] { EXPECT_FALSE(P.WriteUnderMutex(Px)); }).join();
  P.Client()->SetEvent();
  std::this_thread::sleep_for(250ms);
  EXPECT_TRUE(P.Client()->IsSet()) << "the bridge tries again while the signal stays set";
  EXPECT_EQ(Changed.load(), 0);
  P.Client()->ResetEvent();
  // The pass that was trying ends (without the mutex) before the holder lets go.
  ASSERT_TRUE(Bridge->WaitForPause(20000));
  EXPECT_EQ(Changed.load(), 0);
  TkvMutex::UnLock(Holder);
  std::thread([&] { EXPECT_TRUE(P.WriteUnderMutex(Px)); }).join();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Changed.load() == 1; }));
  EXPECT_EQ(dx9test::ReadTexture(Bridge->GetSurface()), Px);
}

// Request 1549 without textures on a manual bridge: each frame signal asks the in-process
// producer, whose bitmap becomes the surface.
TEST_F(SurfaceBridge, AHookWithoutTexturesAsksTheProducerAtEachSignal) {
  const std::vector<uint32_t> Px = Pattern(5);
  Bridge->SetOnManualUpdate([&](TObject*) {
    ++Asked;
    std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(btLocal, kW, kH);
    TBitmapData D;
    if (!B->Map(TMapAccess::Write, D)) return;
    for (int32_t Y = 0; Y < kH; ++Y)
      std::memcpy(static_cast<uint8_t*>(D.Data) + ptrdiff_t(Y) * D.Pitch, &Px[size_t(Y) * kW], size_t(kW) * 4);
    B->Unmap(D);
    Bridge->AddBitmap(B.get());
  });
  const int Before = Asked.load();
  Bridge->SetContextHooked(true, false);
  EXPECT_EQ(Bridge->BridgeMode(), sbmManualWithHook);
  EXPECT_EQ(Bridge->SharedHandle(), 0u);
  const Ref<IkvEventObj> Client = TkvNamedEventObj::Create(Bridge->SharedName() + u"-Client");
  for (int i = 1; i <= 3; ++i) {
    Client->SetEvent();
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return Asked.load() >= Before + i && !Client->IsSet(); })) << i;
  }
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Changed.load() >= 3; }));
  EXPECT_EQ(dx9test::ReadTexture(Bridge->GetSurface()), Px);
}

// The renderer's read asks for a frame only when the producer's screen is ready and no hook
// delivers frames.
TEST_F(SurfaceBridge, ReadingTheSurfaceAsksOnlyWhenReadyAndNotHooked) {
  EXPECT_EQ(Bridge->GetSurface(), nullptr);
  EXPECT_EQ(Asked.load(), 1) << "not ready: nothing asked";
  Bridge->SetReady(true);
  EXPECT_EQ(Bridge->GetSurface(), nullptr);
  EXPECT_EQ(Asked.load(), 2) << "ready without a surface: asked on the caller's thread";
  // Shared textures that never delivered: the read goes back to asking, and tells the producer.
  Bridge->SetContextHooked(false, true);
  ASSERT_EQ(Bridge->BridgeMode(), sbmSharedHandle);
  const Ref<IkvEventObj> Server = TkvNamedEventObj::Create(Bridge->SharedName() + u"-Server");
  Server->ResetEvent();
  EXPECT_EQ(Bridge->GetSurface(), nullptr);
  EXPECT_EQ(Bridge->BridgeMode(), sbmManual);
  EXPECT_TRUE(Server->IsSet());
  EXPECT_GE(Asked.load(), 3);
  Bridge->SetContextHooked(true, false);
  const int Hooked = Asked.load();
  EXPECT_EQ(Bridge->GetSurface(), nullptr);
  EXPECT_EQ(Asked.load(), Hooked) << "hooked: the hook's signals ask";
}

// The loop copies frames while other threads update the textures and read the surface.
TEST_F(SurfaceBridge, TheLoopCopiesWhileOthersUpdateAndRead) {
  HookTextures();
  TProducer P(Bridge.get());
  P.MakeIndex();
  std::atomic<bool> Stop{false};
  std::thread Producer([&] {
    for (uint32_t i = 0; !Stop.load(); ++i) {
      const int32_t Slot = int32_t(i % 3);
      if (Bridge->SharedTexture(Slot)) {
        P.Write(Slot, Pattern(i));
        P.Publish(Slot);
      }
      std::this_thread::sleep_for(2ms);
    }
  });
  std::thread Updater([&] {
    for (int i = 0; i < 20 && !Stop.load(); ++i) {
      Bridge->Update();
      std::this_thread::sleep_for(5ms);
    }
  });
  std::thread Reader([&] {
    while (!Stop.load()) {
      (void)Bridge->GetSurface();
      std::this_thread::sleep_for(1ms);
    }
  });
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return Changed.load() >= 30; }));
  Updater.join();
  Stop = true;
  Producer.join();
  Reader.join();
  EXPECT_NE(Bridge->SharedHandle(), 0u);
}

}  // namespace
