#include "LM.PresentationsRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FMX.Platform.Fakes.h"
#include "RendererTestSupport.h"

namespace {

using namespace rendertest;
using namespace std::chrono_literals;
using lmrtest::WaitUntil;

int32_t CountOf(const std::vector<std::string>& Names, const std::string& Name) {
  return int32_t(std::count(Names.begin(), Names.end(), Name));
}

// Four controllers, each an opaque quad overlapping the one before: where two overlap the later
// layer shows, so the picture proves the layer order; every controller gets its frame bracket
// inside an update batch, in list order.
TEST_F(RendererTest, FramePaintsTheControllersInTheirOrder) {
  TTestShowController L1, L2, L3, L4;
  L1.FQuads = {{TkvVectorRectF(0, 0, 64, 48), Grey}};
  L2.FQuads = {{TkvVectorRectF(0, 0, 32, 48), Red}};
  L3.FQuads = {{TkvVectorRectF(16, 0, 48, 24), Green}};
  L4.FQuads = {{TkvVectorRectF(24, 8, 40, 16), Blue}};
  std::mutex OrderLock;
  std::vector<int> Order;
  int Index = 0;
  for (TTestShowController* SC : {&L1, &L2, &L3, &L4}) {
    const int I = ++Index;
    SC->OnRendererPaint = [&, I] {
      std::lock_guard L(OrderLock);
      Order.push_back(I);
    };
  }
  auto R = MakeRenderer(dmLive, 64, 48);
  for (TTestShowController* SC : {&L1, &L2, &L3, &L4}) R->AddShowController(SC);
  ASSERT_TRUE(PaintAndWait(*R, L4));
  SavePicture(*R, "four-layers");
  const std::vector<uint32_t> Px = Picture(*R);
  ASSERT_EQ(Px.size(), 64u * 48u);
  auto At = [&](int X, int Y) { return Px[size_t(Y) * 64 + size_t(X)]; };
  struct TProbe {
    int X, Y;
    uint32_t Want;
  };
  for (const TProbe& P : {TProbe{60, 40, Grey}, TProbe{4, 40, Red}, TProbe{20, 20, Green}, TProbe{44, 4, Green},
                          TProbe{30, 12, Blue}, TProbe{50, 30, Grey}})
    EXPECT_TRUE(Near(At(P.X, P.Y), P.Want)) << P.X << "," << P.Y << ": " << std::hex << At(P.X, P.Y);
  {
    std::lock_guard L(OrderLock);
    EXPECT_EQ(Order, (std::vector<int>{1, 2, 3, 4}));
  }
  EXPECT_TRUE(R->DXResult());
  std::vector<std::string> Bracket;
  for (const std::string& N : L2.CallNames())
    if (N == "BeginPaint" || N == "Prepare" || N == "Render" || N == "EndPaint") Bracket.push_back(N);
  EXPECT_EQ(Bracket, (std::vector<std::string>{"BeginPaint", "Prepare", "Render", "EndPaint"}));
}

// Not ready: a paint is only remembered; becoming ready paints it, once.
TEST_F(RendererTest, NotReadyPaintsNothingAndReadyPaintsOnce) {
  TTestShowController SC;
  SC.FQuads = {{TkvVectorRectF(0, 0, 32, 24), Red}};
  auto R = MakeRenderer(dmLive, 32, 24);
  R->AddShowController(&SC);
  R->SetReady(false);
  R->Paint();
  R->Invalidate();
  EXPECT_FALSE(R->WaitForRenderEvent(300));
  EXPECT_EQ(SC.RendererFrames(), 0);
  R->SetReady(true);
  ASSERT_TRUE(WaitUntil([&] { return SC.RendererFrames() == 1; }));
  EXPECT_TRUE(R->WaitForRenderEvent(20000));
  // Nothing else was owed.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(SC.RendererFrames(), 1);
}

// A paint asked for inside a frame (on the render thread) does not paint inside it; the
// frame is painted again once the outer lock is given back.
TEST_F(RendererTest, PaintInsideAFrameRepaintsAfterTheUnlock) {
  TTestShowController SC;
  auto R = MakeRenderer(dmLive, 32, 24);
  std::atomic<int32_t> Depth{0}, MaxDepth{0};
  SC.OnRendererPaint = [&] {
    const int32_t D = Depth.fetch_add(1) + 1;
    MaxDepth.store(std::max(MaxDepth.load(), D));
    if (SC.RendererFrames() == 0) R->Paint();
    Depth.fetch_sub(1);
  };
  R->AddShowController(&SC);
  R->Paint();
  // The make-up goes through the main thread's queue (the renderer's own message).
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return SC.RendererFrames() >= 2; }));
  EXPECT_EQ(MaxDepth.load(), 1);
}

// Invalidate does nothing while an animation runs (the thread paints anyway); without one it
// brings a frame.
TEST_F(RendererTest, InvalidateWhileAnimatingDoesNothing) {
  struct TCase {
    bool Animating;
    bool WantFrame;
  };
  for (const TCase& Case : {TCase{true, false}, TCase{false, true}}) {
    SCOPED_TRACE(Case.Animating ? "animating" : "still");
    TTestShowController SC;
    auto R = MakeRenderer(dmLive, 32, 24);
    R->AddShowController(&SC);
    // Not enabled: the count alone, without continuous painting.
    if (Case.Animating) R->StartAnimation();
    R->Invalidate();
    EXPECT_EQ(R->WaitForRenderEvent(Case.WantFrame ? 20000 : 300), Case.WantFrame);
    EXPECT_EQ(SC.RendererFrames() > 0, Case.WantFrame);
    if (Case.Animating) R->StopAnimation();
  }
}

// Commands wait in a queue of 1000 until a frame drains them (before each controller); one
// more is dropped.
TEST_F(RendererTest, AFullCommandQueueDropsTheCommand) {
  TTestShowController SC;
  auto R = MakeRenderer(dmLive, 16, 16);
  // Without controllers nothing drains the queue: the 1000th command is taken, the next one
  // dropped, so the last view port applied is the 1000th.
  for (int I = 0; I < 999; ++I) R->SetViewPort(rvpPowerPoint);
  R->SetViewPort(rvpWeb);
  R->SetViewPort(rvpPreview);
  R->AddShowController(&SC);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  EXPECT_EQ(R->ViewPort(), rvpWeb);
}

// A slide show or web page on a fold-back or alternate output stays on the renderer's own
// picture (no window thumbnails to mirror it with); a main output takes the view port asked.
TEST_F(RendererTest, FoldBackAndAlternateOutputsStayOnTheirOwnPicture) {
  struct TCase {
    TkvPresentationDisplayType Type;
    TkvRenderViewPort Asked, Want;
  };
  for (const TCase& Case : {TCase{dtFoldBack, rvpPowerPoint, rvpDirectX}, TCase{dtFoldBack, rvpWeb, rvpDirectX},
                            TCase{dtAltOutput, rvpPowerPoint, rvpDirectX}, TCase{dtAltOutput, rvpPreview, rvpDirectX},
                            TCase{dtMain, rvpPowerPoint, rvpPowerPoint}, TCase{dtMain, rvpWeb, rvpWeb}}) {
    SCOPED_TRACE(int(Case.Type) * 10 + int(Case.Asked));
    TTestShowController SC;
    auto R = std::make_unique<TkvPresentationsRenderer>(dmFoldBack, Case.Type, nullptr);
    Handles.push_back(WindowlessHandle(16, 16));
    ASSERT_TRUE(R->Init(Handles.back(), TRect(0, 0, 16, 16), false, false, false));
    R->AddShowController(&SC);
    R->SetViewPort(Case.Asked);
    ASSERT_TRUE(PaintAndWait(*R, SC));
    EXPECT_EQ(R->ViewPort(), Case.Want);
  }
}

// A slide that needs another view port (the main controller's BeginPaint says so) makes a
// freeze picture of the last state in that frame, and the view port follows after the frame;
// the content being ready there, the wait ends with it.
TEST_F(RendererTest, AViewPortSwitchHoldsTheOutputOnTheLastState) {
  TTestShowController SC;
  auto R = MakeRenderer(dmLive, 16, 16);
  SC.OnRendererPaint = [&] {
    if (SC.RendererFrames() == 0) R->SetNewViewPort(rvpWeb);
  };
  R->AddShowController(&SC);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  EXPECT_EQ(CountOf(SC.CallNames(), "RenderLastState"), 1);
  // The renderer takes the new view port at the end of the pass.
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return R->ViewPort() == rvpWeb; }));
  EXPECT_EQ(R->WantViewPort(), rvpWeb);
  EXPECT_FALSE(R->WaitingForViewPort());
  // The next frame needs no new freeze picture.
  ASSERT_TRUE(PaintAndWait(*R, SC));
  EXPECT_EQ(CountOf(SC.CallNames(), "RenderLastState"), 1);
}

// FreezeOutput waits for the next frame, at most 4000 ms.
TEST_F(RendererTest, FreezeOutputReturnsWithin4000MsWithoutAFrame) {
  TTestShowController SC;
  auto R = MakeRenderer(dmLive, 16, 16);
  R->AddShowController(&SC);
  R->SetReady(false);
  const auto T0 = std::chrono::steady_clock::now();
  R->FreezeOutput();
  const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - T0).count();
  EXPECT_GE(Ms, 3900);
  EXPECT_LT(Ms, 20000);  // bounded, not endless
  EXPECT_EQ(SC.RendererFrames(), 0);
}

// A controller held by another thread delays the frame until it is free; the holder is never
// blocked meanwhile (its requests return at once).
TEST_F(RendererTest, AHeldControllerDelaysTheFrameWithoutBlockingTheHolder) {
  TTestShowController SC;
  auto R = MakeRenderer(dmLive, 16, 16);
  R->AddShowController(&SC);
  SC.Lock();
  R->Paint();
  EXPECT_FALSE(R->WaitForRenderEvent(300));
  const auto T0 = std::chrono::steady_clock::now();
  R->Paint();
  R->Invalidate();
  R->SetViewPort(rvpDirectX);
  // Blocked, they would wait until the lock is given; a loaded machine may take a while.
  EXPECT_LT(std::chrono::steady_clock::now() - T0, 10s);
  EXPECT_EQ(SC.RendererFrames(), 0);
  SC.UnLock();
  ASSERT_TRUE(WaitUntil([&] { return SC.RendererFrames() >= 1; }));
  EXPECT_TRUE(R->WaitForRenderEvent(20000));
}

// Destruction waits 5000 ms for the render thread; a pass stuck inside a controller's paint is
// left behind, the destruction completes, and the pass, when it comes back, touches nothing
// of the renderer (the sanitizer builds check that).
TEST_F(RendererTest, DestroyingARendererStuckPast5000MsCompletes) {
  TTestShowController SC;
  std::atomic<bool> Entered{false}, Release{false};
  SC.OnRendererPaint = [&] {
    Entered.store(true);
    while (!Release.load()) std::this_thread::sleep_for(5ms);
  };
  auto R = MakeRenderer(dmLive, 16, 16);
  R->AddShowController(&SC);
  R->Paint();
  ASSERT_TRUE(WaitUntil([&] { return Entered.load(); }));
  const auto T0 = std::chrono::steady_clock::now();
  R.reset();
  const auto Ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - T0).count();
  EXPECT_GE(Ms, 4900);
  EXPECT_LT(Ms, 15000);
  EXPECT_EQ(SC.Renderer(), nullptr);
  Release.store(true);
  // The pass closes the controller's bracket and gives its lock back.
  ASSERT_TRUE(WaitUntil([&] {
    if (!SC.TryLock()) return false;
    SC.UnLock();
    return true;
  }));
  const std::vector<std::string> Names = SC.CallNames();
  ASSERT_FALSE(Names.empty());
  EXPECT_EQ(Names.back(), "EndPaint");
}

// The render thread keeps its whole name; the kernel gets the first 15 bytes. A live output's
// thread paints at a raised priority where that is allowed.
TEST_F(RendererTest, TheRenderThreadIsNamedAfterTheDisplayMode) {
  TTestShowController SC;
  auto R = MakeRenderer(dmLive, 16, 16);
  R->AddShowController(&SC);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  EXPECT_EQ(R->ThreadName(), u"ThreadRenderer (Live)");
  std::ifstream F("/proc/self/task/" + std::to_string(R->RenderThreadID()) + "/comm");
  std::string Comm;
  std::getline(F, Comm);
  EXPECT_EQ(Comm, "ThreadRenderer ");
  auto Thumbs = std::make_unique<TkvPresentationsRenderer>(dmThumbs, dtMain, nullptr);
  EXPECT_EQ(Thumbs->ThreadName(), u"ThreadRenderer (Thumbs)");
  // A thumbnail renderer paints on the thread that made it.
  EXPECT_EQ(Thumbs->ThreadContext(), GetCurrentThreadId());
  EXPECT_EQ(R->ThreadContext(), R->RenderThreadID());
}

// An output without width or height is cleared to opaque black and presented; no controller
// is painted.
TEST_F(RendererTest, AZeroSizeOutputPresentsOpaqueBlack) {
  TTestShowController SC;
  SC.FQuads = {{TkvVectorRectF(0, 0, 16, 16), Red}};
  auto R = MakeRenderer(dmPreview, 16, 16, true);
  R->AddShowController(&SC);
  const auto Presents = CountPresents(*R);
  R->SetOutputSize(TRect(0, 0, 0, 0));
  R->Paint();
  ASSERT_TRUE(R->WaitForRenderEvent(20000));
  EXPECT_EQ(SC.RendererFrames(), 0);
  EXPECT_EQ(Presents->load(), 1);
  EXPECT_TRUE(R->DXResult());
  const std::vector<uint32_t> Px = Picture(*R);
  ASSERT_FALSE(Px.empty());
  EXPECT_TRUE(Near(Px[Px.size() / 2], 0xFF000000)) << std::hex << Px[Px.size() / 2];
}

// With the output locked frames are painted but nothing is presented, and the present counts
// as a success.
TEST_F(RendererTest, ALockedOutputPresentsNothing) {
  TTestShowController SC;
  auto R = MakeRenderer(dmLive, 16, 16);
  R->AddShowController(&SC);
  const auto Presents = CountPresents(*R);
  R->SetLockOutput(true);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  EXPECT_EQ(Presents->load(), 0);
  EXPECT_TRUE(R->DXResult());
  R->SetLockOutput(false);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  EXPECT_EQ(Presents->load(), 1);
}

}  // namespace

namespace {

using namespace rendertest;
using lmrtest::WaitUntil;

// A paint buffer that keeps the frames it is handed (on its consumer thread).
class TKeepingBuffer : public TkvPaintBuffer {
 public:
  TKeepingBuffer() : TkvPaintBuffer(16) {
    SetOnPaint([this](TObject*, const Ref<IkvPaintBufferData>& Data) {
      std::lock_guard L(FLock);
      FFrames.push_back(Data);
    });
  }
  std::vector<Ref<IkvPaintBufferData>> Frames() {
    std::lock_guard L(FLock);
    return FFrames;
  }
  size_t Count() {
    std::lock_guard L(FLock);
    return FFrames.size();
  }

 private:
  std::mutex FLock;
  std::vector<Ref<IkvPaintBufferData>> FFrames;
};

// Registers sink makers that hand out keeping buffers, and restores the plain ones.
class SinkTest : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    TkvPresentationsRenderer::RegisterAirSendCreateMethod([this](int32_t, const String& Name, uint32_t) {
      AirSendName = Name;
      AirSend = Ref<TKeepingBuffer>(new TKeepingBuffer);
      return Ref<TkvPaintBuffer>(AirSend.get());
    });
    TkvPresentationsRenderer::RegisterRemoteStreamCreateMethod([this](uint32_t) {
      Remote = Ref<TKeepingBuffer>(new TKeepingBuffer);
      return Ref<TkvPaintBuffer>(Remote.get());
    });
  }
  void TearDown() override {
    TkvPresentationsRenderer::RegisterAirSendCreateMethod(nullptr);
    TkvPresentationsRenderer::RegisterRemoteStreamCreateMethod(nullptr);
  }

  // The surface's pixels, read on this thread.
  static std::vector<uint32_t> Read(TkvPresentationsRenderer& R, const Ref<IkvTexture>& T) {
    R.Lock();
    R.Context()->LockPaint();
    std::vector<uint32_t> Px = dx9test::ReadTexture(T);
    R.Context()->UnLockPaint();
    R.UnLock();
    return Px;
  }

  static void Save(TkvPresentationsRenderer& R, const Ref<IkvTexture>& T, const std::string& Name) {
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "renderer";
    std::filesystem::create_directories(Dir);
    R.Lock();
    R.Context()->LockPaint();
    T->SaveToFile(UTF8ToUTF16((Dir / (Name + ".png")).string()));
    R.Context()->UnLockPaint();
    R.UnLock();
  }

  String AirSendName;
  Ref<TKeepingBuffer> AirSend;
  Ref<TKeepingBuffer> Remote;
};

// The remote stream's copy is 192 lines high at the output's aspect (rounded to 4 decimals),
// its width rounded half to even; it shows the frame.
TEST_F(SinkTest, TheRemoteCopyIs192LinesAtTheOutputsAspect) {
  struct TCase {
    int32_t W, H;
    int32_t WantW;
  };
  for (const TCase& Case : {TCase{64, 36, 341}, TCase{64, 48, 256}}) {
    SCOPED_TRACE(Case.WantW);
    TTestShowController SC;
    SC.FQuads = {{TkvVectorRectF(0, 0, float(Case.W) / 2, float(Case.H)), Red},
                 {TkvVectorRectF(float(Case.W) / 2, 0, float(Case.W), float(Case.H)), Blue}};
    auto R = MakeRenderer(dmLive, Case.W, Case.H);
    R->AddShowController(&SC);
    R->SetEnableRemoteStream(true);
    ASSERT_TRUE(PaintAndWait(*R, SC));
    ASSERT_NE(Remote, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Remote->Count() >= 1; }));
    const Ref<IkvPaintBufferData> F = Remote->Frames().back();
    EXPECT_EQ(F->GetWidth(), Case.WantW);
    EXPECT_EQ(F->GetHeight(), 192);
    ASSERT_NE(F->GetSurface(), nullptr);
    const std::vector<uint32_t> Px = Read(*R, F->GetSurface());
    ASSERT_EQ(Px.size(), size_t(Case.WantW) * 192);
    EXPECT_TRUE(Near(Px[96 * size_t(Case.WantW) + 10], Red)) << std::hex << Px[96 * size_t(Case.WantW) + 10];
    EXPECT_TRUE(Near(Px[96 * size_t(Case.WantW) + size_t(Case.WantW) - 10], Blue));
    if (Case.WantW == 341) Save(*R, F->GetSurface(), "remote-copy");
    // Switched off, the stream goes and takes no more frames.
    R->SetEnableRemoteStream(false);
    ASSERT_TRUE(PaintAndWait(*R, SC));
    Remote = nullptr;
  }
}

// The alpha-key window shows the frame's alpha channel as an opaque grey picture: white where
// the frame is opaque, black where it is clear.
TEST_F(SinkTest, TheAlphaKeyCopyIsTheAlphaChannelInGrey) {
  TTestShowController SC;
  SC.FQuads = {{TkvVectorRectF(0, 0, 16, 24), Red}, {TkvVectorRectF(16, 0, 24, 24), 0x80FF0000}};
  auto R = MakeRenderer(dmLive, 32, 24);
  R->AddShowController(&SC);
  Ref<lmrtest::TRecordingHandle> Alpha = WindowlessHandle(32, 24);
  Alpha->SetVisible(true);
  R->SetAlphaHandle(Alpha);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  IkvSwapChain* Key = Alpha->GetSwapChain();
  ASSERT_NE(Key, nullptr);
  const Ref<IkvTexture> T = Key->GetTexture();
  const std::vector<uint32_t> Px = Read(*R, T);
  ASSERT_EQ(Px.size(), 32u * 24u);
  Save(*R, T, "alpha-key");
  auto At = [&](int X, int Y) { return Px[size_t(Y) * 32 + size_t(X)]; };
  auto Grey = [](uint32_t P) { return ((P >> 16) & 0xFF) == ((P >> 8) & 0xFF) && ((P >> 8) & 0xFF) == (P & 0xFF); };
  EXPECT_TRUE(Near(At(4, 12) | 0xFF000000, 0xFFFFFFFF)) << std::hex << At(4, 12);
  EXPECT_TRUE(Near(At(28, 12) | 0xFF000000, 0xFF000000)) << std::hex << At(28, 12);
  const uint32_t Half = At(20, 12);
  EXPECT_TRUE(Grey(Half)) << std::hex << Half;
  EXPECT_GT(Half & 0xFF, 0x10u);
  EXPECT_LT(Half & 0xFF, 0xF0u);
}

// With NDI on, the sender and two preview sinks receive one and the same frame object; without
// NDI each preview sink gets the frame's surface, unmapped (it shares the renderer's device).
TEST_F(SinkTest, NdiAndTwoPreviewSinksShareOneFrame) {
  TTestShowController SC;
  SC.FQuads = {{TkvVectorRectF(0, 0, 32, 24), Green}};
  auto R = MakeRenderer(dmLive, 32, 24);
  R->AddShowController(&SC);
  Ref<TKeepingBuffer> P1(new TKeepingBuffer), P2(new TKeepingBuffer);
  EXPECT_TRUE(R->AddPreviewWin(P1.get()));
  EXPECT_TRUE(R->AddPreviewWin(P2.get()));
  EXPECT_FALSE(R->AddPreviewWin(P1.get()));
  R->SetEnableAirSend(true);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  ASSERT_NE(AirSend, nullptr);
  EXPECT_EQ(AirSendName, u"Lumorascene Live");
  ASSERT_TRUE(WaitUntil([&] { return AirSend->Count() >= 1 && P1->Count() >= 1 && P2->Count() >= 1; }));
  const Ref<IkvPaintBufferData> F = AirSend->Frames().back();
  EXPECT_EQ(P1->Frames().back().get(), F.get());
  EXPECT_EQ(P2->Frames().back().get(), F.get());
  EXPECT_EQ(F->GetWidth(), 32);
  EXPECT_EQ(F->GetHeight(), 24);

  R->SetEnableAirSend(false);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  ASSERT_TRUE(WaitUntil([&] { return P1->Count() >= 2 && P2->Count() >= 2; }));
  const Ref<IkvPaintBufferData> A = P1->Frames().back(), B = P2->Frames().back();
  EXPECT_NE(A.get(), F.get());
  EXPECT_NE(A.get(), B.get());
  EXPECT_EQ(A->GetSurface(), B->GetSurface());
  EXPECT_EQ(A->GetBuffer(), nullptr);
  const std::vector<uint32_t> Px = Read(*R, A->GetSurface());
  ASSERT_FALSE(Px.empty());
  EXPECT_TRUE(Near(Px[Px.size() / 2], Green));
  R->RemovePreviewWin(P1.get());
  R->RemovePreviewWin(P2.get());
}

}  // namespace

namespace {

using namespace rendertest;
using lmrtest::WaitUntil;

// A present that keeps failing (a window surface whose window has gone) repeats the frame
// once, then the pass ends with DXResult false instead of repeating with the renderer lock
// held: the main thread gets the lock at once. The failed surface is made anew, and a later
// frame presents once the window takes pictures again. On the recording context,
// whose swap chain is told to fail: Mesa's X11 presents report success into a destroyed
// window, so an X server cannot make the present fail.
TEST_F(RendererTest, APresentThatKeepsFailingRepeatsTheFrameOnce) {
  Ref<lmrtest::TRecordingContext> Made;
  TkvContext::RegisterDefaultCreateMethod([&] {
    Made = Ref<lmrtest::TRecordingContext>(new lmrtest::TRecordingContext);
    Made->Recording = false;
    return Ref<IkvContext>(Made.get());
  });
  TTestShowController SC;
  // A preview: the controllers paint straight into the window's back buffer.
  auto R = std::make_unique<TkvPresentationsRenderer>(dmPreview, dtMain, nullptr);
  const Ref<lmrtest::TRecordingHandle> Host = WindowlessHandle(16, 16);
  const bool Inited = R->Init(Host, TRect(0, 0, 16, 16), false, false, false);
  StartContextDX9();
  TkvContext::RegisterDefaultCreateMethod(&TkvContextDX9::CreateContext);
  ASSERT_TRUE(Inited);
  R->AddShowController(&SC);
  auto* Chain = dynamic_cast<lmrtest::TRecordingSwapChain*>(R->Context()->GetMainSwapChain().Get().get());
  ASSERT_NE(Chain, nullptr);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  EXPECT_TRUE(R->DXResult());
  const int32_t Inits = Chain->Inits;

  Chain->PresentFails.store(true);
  const int32_t Frames = SC.RendererFrames(), Presents = Chain->Presents.load();
  R->Paint();
  ASSERT_TRUE(WaitUntil([&] { return SC.RendererFrames() >= Frames + 2; }));
  const auto T0 = std::chrono::steady_clock::now();
  R->Lock();
  R->UnLock();
  EXPECT_LT(std::chrono::steady_clock::now() - T0, std::chrono::seconds(10));
  EXPECT_FALSE(R->DXResult());
  EXPECT_EQ(SC.RendererFrames(), Frames + 2);
  EXPECT_EQ(Chain->Presents.load(), Presents + 2);
  EXPECT_EQ(Chain->Inits, Inits + 1);

  Chain->PresentFails.store(false);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  EXPECT_TRUE(R->DXResult());
  EXPECT_TRUE(Chain->DeviceObject);
  EXPECT_EQ(Chain->Presents.load(), Presents + 3);
  R.reset();
}

}  // namespace

namespace {

using namespace rendertest;
using lmrtest::WaitUntil;

int32_t Count(const std::vector<std::string>& Names, const std::string& Name) {
  return int32_t(std::count(Names.begin(), Names.end(), Name));
}

// The context's device events reach every controller; a lost device also flushes the preview
// sinks. On the recording context, whose device can be lost and restored on demand.
TEST_F(RendererTest, DeviceEventsReachEveryController) {
  Ref<lmrtest::TRecordingContext> Made;
  TkvContext::RegisterDefaultCreateMethod([&] {
    Made = Ref<lmrtest::TRecordingContext>(new lmrtest::TRecordingContext);
    Made->Recording = false;
    return Ref<IkvContext>(Made.get());
  });
  TTestShowController A, B;
  auto R = std::make_unique<TkvPresentationsRenderer>(dmPreview, dtMain, nullptr);
  const bool Inited = R->Init(WindowlessHandle(16, 16), TRect(0, 0, 16, 16), false, false, false);
  TkvContext::RegisterDefaultCreateMethod(&TkvContextDX9::CreateContext);
  ASSERT_TRUE(Inited);
  ASSERT_NE(Made, nullptr);
  R->AddShowController(&A);
  R->AddShowController(&B);
  Made->DoDeviceLost();
  Made->DoDeviceRestored();
  for (TTestShowController* SC : {&A, &B}) {
    EXPECT_EQ(Count(SC->CallNames(), "DeviceLost"), 1);
    EXPECT_EQ(Count(SC->CallNames(), "DeviceChanged"), 1);
  }
  // Geometry changes reach them too.
  R->SetOutputSize(TRect(0, 0, 32, 18));
  R->SetScrollPos(TPointF(4, 4));
  for (TTestShowController* SC : {&A, &B}) {
    EXPECT_GE(Count(SC->CallNames(), "OutputSizeChanged"), 1);
    EXPECT_EQ(Count(SC->CallNames(), "UpdateClipping"), 1);
  }
  R.reset();
}

// A thumbnail renderer paints through the first controller's thumbnail paint, on the calling
// thread, and never through its render thread.
TEST_F(RendererTest, AThumbnailRendererPaintsThumbnailsOnTheCallingThread) {
  TTestShowController SC;
  auto R = MakeRenderer(dmThumbs, 16, 16, true);
  R->AddShowController(&SC);
  R->Paint();
  EXPECT_FALSE(R->WaitForRenderEvent(200));
  R->SafePaint();
  const std::vector<lmrtest::TTestControllerCall> Calls = SC.Calls();
  ASSERT_FALSE(Calls.empty());
  EXPECT_EQ(Calls.back().Name, "PaintThumbnail");
  EXPECT_EQ(Calls.back().Thread, std::this_thread::get_id());
  EXPECT_EQ(SC.RendererFrames(), 0);
}

// An exception inside a frame is caught on the render thread, kept and reported through the
// main thread; the controller's bracket is closed and the thread paints the next frame.
TEST_F(RendererTest, AnExceptionInAFrameLeavesTheThreadPainting) {
  TTestShowController SC;
  bool Thrown = false;
  SC.OnRendererPaint = [&] {
    if (!Thrown) {
      Thrown = true;
      throw Exception(u"the element broke");
    }
  };
  auto R = MakeRenderer(dmLive, 16, 16);
  R->AddShowController(&SC);
  R->Paint();
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return R->LastException() == u"the element broke"; }));
  const std::vector<std::string> Names = SC.CallNames();
  ASSERT_FALSE(Names.empty());
  EXPECT_EQ(Names.back(), "EndPaint");
  EXPECT_TRUE(SC.TryLock());
  SC.UnLock();
  const int32_t Before = SC.RendererFrames();
  R->Paint();
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return SC.RendererFrames() > Before; }));
}

// The output's aspect is rounded to 4 decimals; the actual target is the largest rectangle of
// that aspect centred in the target; the zoom setting read before Init is the stored one.
TEST_F(RendererTest, OutputGeometry) {
  struct TCase {
    TRect Output;
    float Aspect;
  };
  for (const TCase& Case : {TCase{TRect(0, 0, 1920, 1080), 1.7778f}, TCase{TRect(0, 0, 1024, 768), 1.3333f},
                            TCase{TRect(0, 0, 1366, 768), 1.7786f}}) {
    TkvPresentationsRenderer R(dmPreview, dtMain, nullptr);
    EXPECT_EQ(R.OutputSize(), TRect(0, 0, 640, 480));
    R.SetOutputSize(Case.Output);
    EXPECT_FLOAT_EQ(R.OutputAspect(), Case.Aspect);
  }
  TkvPresentationsRenderer R(dmPreview, dtMain, nullptr);
  R.SetOutputSize(TRect(0, 0, 1920, 1080));
  R.SetTargetSize(TRect(0, 0, 200, 200));
  const TRect A = R.ActualTargetSize();
  EXPECT_EQ(A.Width(), 200);
  EXPECT_NEAR(A.Height(), 112, 1);
  EXPECT_NEAR(A.Top, 44, 1);
  EXPECT_TRUE(R.ZoomAuto());
  R.SetZoomAuto(false);
  EXPECT_FALSE(R.ZoomAuto());
}

}  // namespace

namespace {

using namespace rendertest;

// While a slide show or web page takes the window (or a freeze picture is up) the layered
// window gets a premultiplied copy of each frame: the freeze picture first, the frame over it.
// A plain frame leaves the layered window alone.
TEST_F(RendererTest, TheLayeredWindowGetsACopyWhileAForeignWindowIsShown) {
  Ref<TFakeLayeredWindowService> Service(new TFakeLayeredWindowService);
  TPlatformServices::Current().AddPlatformService<IFMXLayeredWindowService>(Service);
  {
    TTestShowController SC;
    SC.FQuads = {{TkvVectorRectF(0, 0, 16, 24), Red}};
    auto R = MakeRenderer(dmLive, 32, 24);
    const Ref<lmrtest::TRecordingHandle> Layered = WindowlessHandle(32, 24);
    Layered->SetHandle(0x77);
    R->SetLayeredHandle(Layered);
    R->AddShowController(&SC);
    ASSERT_TRUE(PaintAndWait(*R, SC));
    EXPECT_EQ(Service->Picture(0x77).Updates, 0);
    // The next frame's slide hands the window over to a web page.
    SC.OnRendererPaint = [&] { R->SetNewViewPort(rvpWeb); };
    ASSERT_TRUE(PaintAndWait(*R, SC));
    const TFakeLayeredWindowService::TPicture P = Service->Picture(0x77);
    EXPECT_EQ(P.Updates, 1);
    ASSERT_EQ(P.Width, 32);
    ASSERT_EQ(P.Height, 24);
    ASSERT_EQ(P.Pixels.size(), 32u * 24u);
    EXPECT_TRUE(Near(P.Pixels[12 * 32 + 4], Red)) << std::hex << P.Pixels[12 * 32 + 4];
    // Where the frame is clear the freeze picture (the last state on black) shows.
    EXPECT_TRUE(Near(P.Pixels[12 * 32 + 28], 0xFF000000)) << std::hex << P.Pixels[12 * 32 + 28];
    // The renderer takes the new view port at the end of the pass, after the sinks.
    EXPECT_TRUE(lmrtest::WaitUntil([&] { return R->ViewPort() == rvpWeb; }));
    SC.OnRendererPaint = nullptr;
  }
  TPlatformServices::Current().RemovePlatformService<IFMXLayeredWindowService>();
}

}  // namespace
