#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsRenderer.h"
#include "LM.SlideElementFoldBackTarget.h"
#include "RendererTestSupport.h"

namespace {

using namespace rendertest;

// A preview sink that counts the frames it paints.
class TCountingBuffer : public TkvPaintBuffer {
 public:
  TCountingBuffer() : TkvPaintBuffer(16) {
    SetOnPaint([this](TObject*, const Ref<IkvPaintBufferData>&) { FPainted.fetch_add(1); });
  }
  int32_t Painted() const noexcept { return FPainted.load(); }

 private:
  std::atomic<int32_t> FPainted{0};
};

// Requests, commands and sinks from three threads at once while the render thread paints and
// the main thread delivers the renderer's messages: nothing races (the thread sanitizer's
// build checks), no request is lost for good, and the renderer still paints afterwards.
TEST_F(RendererTest, RequestsCommandsAndSinksFromThreeThreads) {
  TTestShowController SC;
  SC.FQuads = {{TkvVectorRectF(0, 0, 32, 24), Green}};
  auto R = MakeRenderer(dmLive, 32, 24);
  R->AddShowController(&SC);
  Ref<TCountingBuffer> Kept(new TCountingBuffer);
  ASSERT_TRUE(R->AddPreviewWin(Kept.get()));
  constexpr int Rounds = 300;
  std::atomic<int> Done{0};
  std::vector<std::thread> Threads;
  Threads.emplace_back([&] {
    for (int I = 0; I < Rounds; ++I) {
      R->Paint();
      R->Invalidate();
      R->PaintThread();
      R->InvalidateFrameSkipCache();
    }
    Done.fetch_add(1);
  });
  Threads.emplace_back([&] {
    for (int I = 0; I < Rounds; ++I) {
      R->SetViewPort(I % 3 == 0 ? rvpWeb : rvpDirectX);
      R->SetWantViewPort(I % 2 == 0 ? rvpDirectX : rvpPowerPoint);
      R->SetEnableRemoteStream(I % 4 < 2);
      R->FlushFoldBackTarget();
      R->UpdateFoldBackDurationLeft(I);
    }
    Done.fetch_add(1);
  });
  Threads.emplace_back([&] {
    for (int I = 0; I < Rounds; ++I) {
      Ref<TCountingBuffer> B(new TCountingBuffer);
      R->AddPreviewWin(B.get());
      R->SetEnableAirSend(I % 5 == 0);
      R->SetAirSendFormat(I % 2);
      R->RemovePreviewWin(B.get());
    }
    Done.fetch_add(1);
  });
  EXPECT_TRUE(lmrtest::PumpUntil([&] { return Done.load() == 3; }, std::chrono::seconds(120)));
  for (std::thread& T : Threads) T.join();
  R->SetEnableAirSend(false);
  R->SetEnableRemoteStream(false);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  EXPECT_TRUE(R->DXResult());
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return Kept->Painted() > 0; }));
  R->RemovePreviewWin(Kept.get());
  // Messages the renderer posted to itself meanwhile are delivered before it goes.
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

// A repaint asked for while another thread holds the renderer lock: the render thread, woken
// by it, finds the lock taken and the holder gives it back before the render thread has done
// anything more (a hook holds it there). The frame is painted all the same.
TEST_F(RendererTest, ARepaintAskedWhileTheLockIsHeldIsPainted) {
  TTestShowController SC;
  SC.FQuads = {{TkvVectorRectF(0, 0, 32, 24), Green}};
  auto R = MakeRenderer(dmLive, 32, 24);
  R->AddShowController(&SC);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  std::mutex Lock;
  std::condition_variable Changed;
  bool Busy = false, Released = false;
  TkvPresentationsRenderer::TTestHooks Hooks;
  Hooks.PaintLockBusy = [&] {
    std::unique_lock L(Lock);
    if (Busy) return;
    Busy = true;
    Changed.notify_all();
    Changed.wait_for(L, std::chrono::seconds(20), [&] { return Released; });
  };
  R->SetTestHooks(Hooks);
  const int32_t Before = SC.RendererFrames();
  R->Lock();
  // From a thread other than the render thread: the request wakes the render thread.
  R->Invalidate();
  {
    std::unique_lock L(Lock);
    ASSERT_TRUE(Changed.wait_for(L, std::chrono::seconds(20), [&] { return Busy; }));
  }
  R->UnLock();
  {
    std::lock_guard L(Lock);
    Released = true;
    Changed.notify_all();
  }
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return SC.RendererFrames() > Before; }, std::chrono::seconds(10)));
  R->SetTestHooks({});
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

// While an animation has nothing new to show, the render thread rests a frame period between
// its looks. A paint request made during a look ends the rest after that look at once; the
// rests before and after it run their length (the request is not left noted, which would keep
// the thread from resting at all).
TEST_F(RendererTest, APaintRequestEndsTheRestBetweenAnAnimationsLooks) {
  class TNothingNew : public TTestShowController {
   public:
    std::function<void()> OnLook;
    bool CanSkipFrameRender(int32_t&) override {
      if (OnLook) OnLook();
      return true;
    }
  } SC;
  auto R = MakeRenderer(dmLive, 16, 16);
  R->AddShowController(&SC);
  ASSERT_TRUE(PaintAndWait(*R, SC));
  std::mutex Lock;
  std::vector<bool> Rests;
  int32_t Looks = 0;
  SC.OnLook = [&] {
    std::lock_guard L(Lock);
    // The request arrives during the third look (as a go-live's would).
    if (++Looks == 3) R->PaintThread();
  };
  TkvPresentationsRenderer::TTestHooks Hooks;
  Hooks.FrameRestEnded = [&](bool Asked) {
    std::lock_guard L(Lock);
    Rests.push_back(Asked);
  };
  R->SetTestHooks(Hooks);
  R->SetEnabled(true);
  R->StartAnimation();
  EXPECT_TRUE(lmrtest::WaitUntil(
      [&] {
        std::lock_guard L(Lock);
        return Rests.size() >= 6;
      },
      std::chrono::seconds(20)));
  R->StopAnimation();
  R->PauseAnimation();
  R->SetTestHooks({});
  SC.OnLook = nullptr;
  std::lock_guard L(Lock);
  ASSERT_GE(Rests.size(), 6u) << Looks << " looks";
  EXPECT_EQ(std::vector<bool>(Rests.begin(), Rests.begin() + 6),
            (std::vector<bool>{false, false, true, false, false, false}));
}

// A fold-back target element on a new slide of Stage (the slide made current), with its data.
TkvFoldBackTargetResourceData* AddFoldBackTarget(lmrtest::TModelController& Stage) {
  TkvPresentation* P = Stage.List()->CreatePresentation(ptSong);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* E = S->CreateElement(etFoldBackTarget, -1);
  E->SetUID(u"FOLDBACK_TARGET");
  E->SetPositionLow(0, 0, 1, 1);
  E->ForegroundPainter()->SetResource(TkvPresentationsLoaderOps::CreateResource(rtFoldBackTarget, u"FOLDBACK_TARGET"));
  E->AddMasterOverride(mofForeground, false);
  E->ForegroundPainter()->InitResourceData();
  Stage.Lock();
  Stage.FCurrentState->SetSlide(S);
  Stage.UnLock();
  return dynamic_cast<TkvFoldBackTargetResourceData*>(E->ForegroundPainter()->ResourceData());
}

bool OnPaintBufferThread() {
  char Name[16] = {};
  pthread_getname_np(pthread_self(), Name, sizeof Name);
  return std::string(Name) == "PaintBuffer";
}

// The fold-back target's paint thread reads the renderer's context for a frame while another
// thread frees the renderer. A hook holds the read between the link's read and the context's
// until the freeing thread has either freed the renderer or waits for the read: the read gets
// the live renderer's context (its going waits for the read), never a freed renderer's.
TEST_F(RendererTest, ARendererFreedWhileAFoldBackFrameIsMadeIsNeverReadFreed) {
  lmrtest::TModelController Stage;
  auto R = MakeRenderer(dmLive, 32, 24);
  R->AddShowController(&Stage);
  TkvFoldBackTargetResourceData* Data = AddFoldBackTarget(Stage);
  ASSERT_NE(Data, nullptr);
  std::atomic<bool> Armed{true}, InRead{false}, AtLink{false}, LinkChanged{false}, Freed{false};
  std::atomic<pid_t> Freer{0};
  Stage.SetRendererLinkHook([&](TkvShowControllerBase::TRendererLinkPoint Point) {
    if (Point == TkvShowControllerBase::rlpChanging) AtLink.store(true);
    if (Point == TkvShowControllerBase::rlpChanged) LinkChanged.store(true);
    if (Point != TkvShowControllerBase::rlpRead || !OnPaintBufferThread() || !Armed.exchange(false)) return;
    InRead.store(true);
    ASSERT_TRUE(lmrtest::WaitUntil([&] { return AtLink.load(); }));
    // Asleep at the link (waiting for this read), or past it: then on until it freed the renderer.
    if (!lmrtest::WaitUntilBlocked(Freer.load(), [&] { return LinkChanged.load(); })) {
      ASSERT_TRUE(lmrtest::WaitUntil([&] { return Freed.load(); }));
    }
  });
  const std::vector<uint32_t> Px(16 * 16, 0xFF00C000u);
  Data->AddFrame(Ref<IkvPaintBufferData>(new TkvPaintBufferData(16, 16, TPixelFormat::BGRA, Px.data(), 16 * 4, 0)));
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return InRead.load(); }));
  std::thread Freeing([&] {
    Freer.store(pid_t(GetCurrentThreadId()));
    R.reset();
    Freed.store(true);
  });
  Freeing.join();
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return Data->WaitForPaint(); }));
  EXPECT_EQ(Stage.RendererContext(), nullptr);
  Stage.SetRendererLinkHook(nullptr);
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

// Frames reach the fold-back output's target while the main thread clears that output's
// presentations. A hook holds the render thread just before it hands a frame to the target it
// found, until the presentations are cleared and the collector has freed what it was given:
// the target stays alive for the frame and goes after it.
TEST_F(RendererTest, AFoldBackTargetClearedWhileFramesArriveLivesUntilTheFrameIsHandedOver) {
  constexpr int32_t W = 32, H = 24;
  lmrtest::TModelController Live, Stage;
  Live.FQuads = {{TkvVectorRectF(0, 0, W, H), Red}};
  TkvSlide* LiveSlide = lmrtest::AddSlide(Live.List()->CreatePresentation(ptPresentation));
  Live.FActiveState->SetSlide(LiveSlide);
  Stage.FDisplayType = dtFoldBack;
  Stage.FDisplayMode = dmFoldBack;
  auto Master = MakeRenderer(dmLive, W, H);
  auto Child = std::make_unique<TkvPresentationsRenderer>(dmFoldBack, dtFoldBack, Master.get());
  Handles.push_back(WindowlessHandle(W, H));
  ASSERT_TRUE(Child->Init(Handles.back(), TRect(0, 0, W, H), false, false, false));
  Child->SetEnabled(true);
  Master->AddShowController(&Live);
  Child->AddShowController(&Stage);
  Stage.FTargetSize = TRect(0, 0, W, H);
  Stage.SetOutputSize(Stage.FTargetSize);
  ASSERT_NE(AddFoldBackTarget(Stage), nullptr);
  ASSERT_TRUE(Child->NeedsFrames());

  std::atomic<bool> Armed{true}, Held{false}, Released{false};
  TkvPresentationsRenderer::TTestHooks Hooks;
  Hooks.FoldBackFrameToTarget = [&](IkvPaintBufferData*) {
    if (!Armed.exchange(false)) return;
    Held.store(true);
    EXPECT_TRUE(lmrtest::WaitUntil([&] { return Released.load(); }));
  };
  Child->SetTestHooks(Hooks);
  Master->Paint();
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Held.load(); }));
  Stage.List()->ClearAll();
  { lmrtest::TCollectorDrain Drain; }
  Released.store(true);
  ASSERT_TRUE(PaintAndWait(*Master, Live));
  Child->SetTestHooks({});
  Child.reset();
  lmrtest::PumpUntil([] { return !CheckSynchronize(0); }, std::chrono::seconds(5));
}

}  // namespace

namespace {

// The actual target size, made up on demand, is asked by the prepare threads of several
// controllers at once while the main thread changes the output and target sizes: nothing
// races (the thread sanitizer's build checks), and once the changes stop every thread reads
// the size a renderer given the last sizes makes.
TEST_F(RendererTest, TheActualTargetSizeAskedFromSeveralThreadsWhileTheSizesChange) {
  auto R = MakeRenderer(dmLive, 32, 24);
  std::atomic<bool> Stop{false};
  std::vector<std::thread> Askers;
  for (int T = 0; T < 3; ++T)
    Askers.emplace_back([&] {
      while (!Stop.load()) (void)R->ActualTargetSize();
    });
  for (int I = 0; I < 200; ++I) {
    R->SetTargetSize(TRect(0, 0, 64 + I % 7, 48 + I % 5));
    R->SetOutputSize(TRect(0, 0, 32 + I % 3, 24 + I % 4));
  }
  Stop.store(true);
  for (std::thread& T : Askers) T.join();

  auto Fresh = MakeRenderer(dmLive, 32, 24);
  Fresh->SetTargetSize(R->TargetSize());
  Fresh->SetOutputSize(R->OutputSize());
  std::vector<TRect> Seen(3);
  std::vector<std::thread> Readers;
  for (int T = 0; T < 3; ++T) Readers.emplace_back([&, T] { Seen[size_t(T)] = R->ActualTargetSize(); });
  for (std::thread& T : Readers) T.join();
  for (const TRect& S : Seen) EXPECT_EQ(S, Fresh->ActualTargetSize());
}

}  // namespace
