// Test support for the model's tests: a recording controller that owns a presentation list,
// as the output subsystem's does, and slides added to a presentation.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "LM.Presentations.h"
#include "LM.SlideElementText.h"
#include "TestShowController.h"
#include "TestWait.h"

namespace lmrtest {

class TModelController : public TTestShowController {
 public:
  TModelController() { FPresentationList = new TkvPresentationList(this); }
  // One that paints through Renderer on a real context.
  explicit TModelController(TTestRenderer* Renderer) : TTestShowController(Renderer) {
    FPresentationList = new TkvPresentationList(this);
  }
  ~TModelController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
  // A target of Width x Height with the output filling it (with a renderer).
  void SetSizes(int32_t Width, int32_t Height) {
    FTargetSize = TRect(0, 0, Width, Height);
    RendererContext()->Resize(float(Width), float(Height), 1);
    TTestShowController::SetOutputSize(FTargetSize);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(Width), float(Height)));
  }
  // The eight render states, for checks that none holds a freed slide.
  std::vector<TkvShowControllerRenderState*> States() const {
    return {FCurrentState.get(), FActiveState.get(), FPrepareState.get(),    FDelayedState.get(),
            FPaintState.get(),   FPausedState.get(), FLastActiveState.get(), FBookMarkState.get()};
  }
};

// A model controller with a 1920 x 1080 target and output and no renderer.
class TFullHDModelController : public TModelController {
 public:
  TFullHDModelController() {
    FTargetSize = TRect(0, 0, 1920, 1080);
    FActualTargetSize = FTargetSize;
    SetOutputSize(FTargetSize);
  }
};

// The text resource E's foreground painter holds, or nil.
inline TkvTextResource* TextOf(TkvSlideElement* E) {
  TkvElementPainter* P = E ? E->ForegroundPainter() : nullptr;
  return P ? dynamic_cast<TkvTextResource*>(P->Resource()) : nullptr;
}

// One pass of the prepare thread over S: under the presentation's delete lock, the slide
// pinned and its data held while it prepares.
inline void PrepareSlidePass(TkvSlide* S) {
  TkvPresentation* P = S->Presentation();
  P->AquireDeleteLock();
  {
    TkvSlidePreparePin Pin(S);
    S->AquireResourceData();
    S->PrepareSlide(true);
    S->ReleaseResourceData();
  }
  P->ReleaseDeleteLock();
}

// Runs the controller's render and prepare passes one after the other on a thread of its own
// until Stop (or its end, also when a test's assertion leaves early); then the passes' hooks
// are cleared.
class TControllerPassThread {
 public:
  explicit TControllerPassThread(TTestShowController& Controller)
      : FController(Controller), FThread([this] {
          while (!FStop.load()) {
            EXPECT_TRUE(FController.RenderOnce());
            EXPECT_TRUE(FController.PrepareOnce());
          }
        }) {}
  ~TControllerPassThread() { Stop(); }
  TControllerPassThread(const TControllerPassThread&) = delete;
  TControllerPassThread& operator=(const TControllerPassThread&) = delete;
  void Stop() {
    if (!FThread.joinable()) return;
    FStop.store(true);
    FThread.join();
    FController.OnPrepare = nullptr;
    FController.OnRender = nullptr;
  }

 private:
  TTestShowController& FController;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// A new slide appended to P's slide list, with UID when one is given.
inline TkvSlide* AddSlide(TkvPresentation* P, const String& UID = u"") {
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  if (!UID.empty()) S->SetUID(UID);
  return S;
}

}  // namespace lmrtest
