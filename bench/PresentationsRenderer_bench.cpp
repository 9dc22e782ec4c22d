// The cost of the output renderer's hand-overs at 1080p. The fold-back target: a frame of the
// live output (a shareable surface of its context, as its surface pool gives one) handed to a
// fold-back target element, made its texture on the paint buffer's thread and painted by the
// element on the fold-back output's context, against a raw CopyTo of the same frame into the
// same target. Each side ends by reading one pixel back, which finishes its GL work. Also
// printed: the hand-over alone and the frame drawn straight, which the painting costs on top
// of a copy (on llvmpipe a textured draw costs many times a framebuffer blit).
// Run with LP_NUM_THREADS=8 and LIBGL_ALWAYS_SOFTWARE=1. Prints milliseconds per frame and
// the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "GPU.Display.h"
#include "KV.Context.DX9.h"
#include "KV.PaintBuffer.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementFoldBackTarget.h"
#include "TestShowController.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr int Frames = 30;

class TBenchController : public lmrtest::TTestShowController {
 public:
  explicit TBenchController(lmrtest::TTestRenderer* R) : TTestShowController(R) {
    FPresentationList = new TkvPresentationList(this);
  }
  ~TBenchController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
};

template <typename F>
double BestMsPerFrame(int Count, F&& Frame) {
  double Best = 1e300;
  for (int Round = 0; Round < 5; ++Round) {
    const auto T0 = std::chrono::steady_clock::now();
    for (int I = 0; I < Count; ++I) Frame();
    const auto T1 = std::chrono::steady_clock::now();
    Best = std::min(Best, std::chrono::duration<double, std::milli>(T1 - T0).count() / Count);
  }
  return Best;
}

// Reads the top left pixel of T: the GL work that wrote T is finished after it.
void Finish(const Ref<IkvTexture>& T) {
  const TRect One(0, 0, 1, 1);
  (void)T->LockRect(&One, {tlfReadOnly});
}

void FoldBackTargetBench() {
  lmrtest::TTestRenderer Renderer;
  TBenchController SC(&Renderer);
  const Ref<IkvContext> C = Renderer.FContext;
  SC.FTargetSize = TRect(0, 0, W, H);
  C->Resize(W, H, 1);
  C->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), W, H));
  SC.SetOutputSize(SC.FTargetSize);
  SC.FDisplayMode = dmLive;
  SC.FDisplayType = dtFoldBack;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  TkvSlideElement* E = S->CreateElement(etFoldBackTarget, -1);
  E->SetUID(u"FOLDBACK_TARGET");
  E->SetPositionLow(0, 0, 1, 1);
  E->ForegroundPainter()->SetResource(TkvPresentationsLoaderOps::CreateResource(rtFoldBackTarget, u"FOLDBACK_TARGET"));
  E->AddMasterOverride(mofForeground, false);
  E->ForegroundPainter()->InitResourceData();
  auto* Data = dynamic_cast<TkvFoldBackTargetResourceData*>(E->ForegroundPainter()->ResourceData());
  if (Data == nullptr) {
    std::printf("no fold-back target data\n");
    return;
  }

  // The live output's renderer, on a context of the same share group, and its frame.
  const Ref<IkvContext> Live = TkvContextDX9::CreateContext();
  if (!Live->InitContext(C)) {
    std::printf("no live context\n");
    return;
  }
  const Ref<IkvTexture> Frame =
      Live->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture, rtRenderTarget, rtShareable}, nullptr);
  Live->LockPaint();
  Live->SetRenderTarget(Frame);
  Live->Clear(0xFF3060A0);
  Live->SetRenderTarget(nullptr);
  Live->UnLockPaint();
  Finish(Frame);
  TGpuContext::ReleaseCurrent();

  const Ref<IkvTexture> Target = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture, rtRenderTarget}, nullptr);
  const double FoldBack = BestMsPerFrame(Frames, [&] {
    Data->AddFrame(Ref<IkvPaintBufferData>(new TkvPaintBufferData(Frame, 0)));
    while (!Data->WaitForPaint()) {
    }
    C->LockPaint();
    C->SetRenderTarget(Target);
    C->Clear(0xFF000000);
    E->ForegroundPainter()->Paint();
    C->SetRenderTarget(nullptr);
    C->UnLockPaint();
    Finish(Target);
  });
  const double Raw = BestMsPerFrame(Frames, [&] {
    C->CopyTo(Target, Frame);
    Finish(Target);
  });
  // Where the time goes: the hand-over alone (queue, paint thread, texture of the frame), and
  // the frame drawn straight over the target as the element's painter draws it.
  const double HandOver = BestMsPerFrame(Frames, [&] {
    Data->AddFrame(Ref<IkvPaintBufferData>(new TkvPaintBufferData(Frame, 0)));
    while (!Data->WaitForPaint()) {
    }
  });
  const double Straight = BestMsPerFrame(Frames, [&] {
    C->LockPaint();
    C->SetRenderTarget(Target);
    C->RenderTexture(Frame, C->GetDims()->ScreenToWorldPaint(TkvVectorRectF(0, 0, W, H)), tsampv_Linear);
    C->SetRenderTarget(nullptr);
    C->UnLockPaint();
    Finish(Target);
  });
  Data->FlushBuffers();

  std::printf("a 1080p frame handed to a fold-back target and painted: %.2f ms per frame\n", FoldBack);
  std::printf("a raw CopyTo of it: %.2f ms per frame\n", Raw);
  std::printf("ratio: %.2f (target 1.5)\n", FoldBack / Raw);
  std::printf("the hand-over alone: %.2f ms; the frame drawn straight: %.2f ms (ratio %.2f)\n", HandOver, Straight,
              FoldBack / Straight);
}

}  // namespace

int main() {
  FoldBackTargetBench();
  return 0;
}
