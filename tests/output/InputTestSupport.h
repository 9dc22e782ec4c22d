// The editor's input on a real output renderer (GL on llvmpipe, surfaceless EGL) with a real
// prepare thread and a real undo stack: a controller in dmEdit showing one presentation with
// one slide, both logging into the undo stack. Points are output pixels of a 640 × 480 output.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "../model/ModelTestSupport.h"
#include "KV.UndoStack.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "RendererTestSupport.h"

namespace inputtest {

class TInputController : public lmrtest::TCollectorDrain, public TkvShowController {
 public:
  ~TInputController() override { SetRenderer(nullptr); }
  TkvPresentationList* List() const { return PresentationList(); }
};

constexpr float OutW = 640, OutH = 480;

class TInputTest : public rendertest::RendererTest {
 protected:
  void SetUp() override {
    rendertest::RendererTest::SetUp();
    Renderer = MakeRenderer(dmEdit, int32_t(OutW), int32_t(OutH));
    SC = std::make_unique<TInputController>();
    SC->SetDisplayMode(dmEdit);
    SC->SetRenderer(Renderer.get());
    TkvShowControllerLock L(SC.get());
    P = SC->List()->CreatePresentation(ptPresentation);
    Stack = CreateUndoStack(P);
    SC->List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    S = lmrtest::AddSlide(P, u"S");
    S->InitUndoStackInfo(Stack);
  }
  void TearDown() override {
    if (Renderer) Renderer->PauseAnimation();
    if (Stack) Stack->SetOwner(nullptr);
    if (SC) {
      SC->List()->SetUndoStack(nullptr);
      SC.reset();
    }
  }

  std::unique_ptr<TkvPresentationsRenderer> Renderer;
  std::unique_ptr<TInputController> SC;
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  Ref<IkvUndoStack> Stack;
};

}  // namespace inputtest
