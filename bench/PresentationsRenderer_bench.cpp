// The cost of the output renderer's hand-overs at 1080p. The fold-back target: a frame of the
// live output (a shareable surface of its context, as its surface pool gives one) handed to a
// fold-back target element, made its texture on the paint buffer's thread and painted by the
// element on the fold-back output's context, against a raw CopyTo of the same frame into the
// same target. Each side ends by reading one pixel back, which finishes its GL work. The frame
// is declared opaque, so the painter copies it by a framebuffer blit. Also printed: the same
// without the clear under it, the quad road (the copy switched off), the hand-over alone and
// the frame drawn straight, which the painting costs on top of a copy (on llvmpipe a textured
// draw costs many times a framebuffer blit).
// Run with LP_NUM_THREADS=8 and LIBGL_ALWAYS_SOFTWARE=1. Prints milliseconds per frame and
// the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchBest.h"
#include "GPU.Display.h"
#include "KV.Context.DX9.h"
#include "KV.PaintBuffer.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsRenderer.h"
#include "LM.SlideElementFoldBackTarget.h"
#include "RecordingContext.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr int Frames = 30;

using TBenchController = lmrtest::TModelController;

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
  // No side margins: the frame lands on the target's pixels one to one.
  E->SetStylePropertyValue(u"Text_Margins", u"Left", dtNumeric, Variant(0.0));
  E->SetStylePropertyValue(u"Text_Margins", u"Right", dtNumeric, Variant(0.0));
  E->ForegroundPainter()->SetResource(TkvPresentationsLoaderOps::CreateResource(rtFoldBackTarget, u"FOLDBACK_TARGET"));
  E->AddMasterOverride(mofForeground, false);
  E->ForegroundPainter()->InitResourceData();
  auto* Data = dynamic_cast<TkvFoldBackTargetResourceData*>(E->ForegroundPainter()->ResourceData());
  if (Data == nullptr) {
    std::printf("no fold-back target data\n");
    return;
  }
  Data->Prepare(false, E, E->ForegroundPainter()->Resource());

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
  // The live frame is cleared opaque, and its maker says so: the painter copies it.
  auto OpaqueFrame = [&] {
    Ref<TkvPaintBufferData> D(new TkvPaintBufferData(Frame, 0));
    D->SetOpaque(true);
    return Ref<IkvPaintBufferData>(D.get());
  };
  auto PaintedFrame = [&](bool ClearFirst) {
    return BestMsPerFrame(Frames, [&] {
      Data->AddFrame(OpaqueFrame());
      while (!Data->WaitForPaint()) {
      }
      C->LockPaint();
      C->SetRenderTarget(Target);
      if (ClearFirst) C->Clear(0xFF000000);
      E->ForegroundPainter()->Paint();
      C->SetRenderTarget(nullptr);
      C->UnLockPaint();
      Finish(Target);
    });
  };
  auto* Device = dynamic_cast<TkvContextDX9*>(C.get());
  const double FoldBack = PaintedFrame(true);
  // Without the clear: the element covers the whole target with opaque pixels.
  const double NoClear = PaintedFrame(false);
  // The quad road, for scale.
  if (Device) Device->SetBlitTextures(false);
  const double QuadRoad = PaintedFrame(true);
  if (Device) Device->SetBlitTextures(true);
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
  std::printf("painted without the clear under it: %.2f ms (ratio %.2f); as a quad after a clear: %.2f ms (ratio %.2f)\n",
              NoClear, NoClear / Raw, QuadRoad, QuadRoad / Raw);
  std::printf("the hand-over alone: %.2f ms; the frame drawn straight: %.2f ms (ratio %.2f)\n", HandOver, Straight,
              FoldBack / Straight);
}

// The renderer's frame of a 1080p live output: four blended full-screen layers, the remote
// copy, the full copy and one preview sink, painted by a safe paint on this thread, against the
// same draws made straight through a context (the off-screen target, the layers, both copies,
// the window picture and the present).
void RendererFrameBench() {
  std::vector<std::unique_ptr<lmrtest::TTestShowController>> Layers;
  const TAlphaColor Colours[] = {0xFF204080, 0x80FF0000, 0x8000FF00, 0x800000FF};
  for (TAlphaColor Colour : Colours) {
    Layers.push_back(std::make_unique<lmrtest::TTestShowController>());
    Layers.back()->FQuads = {{TkvVectorRectF(0, 0, W, H), Colour}};
  }
  Ref<lmrtest::TRecordingHandle> Host(new lmrtest::TRecordingHandle);
  Host->UpdateNativeBounds(W, H, 1, true);
  auto R = std::make_unique<TkvPresentationsRenderer>(dmLive, dtMain, nullptr);
  if (!R->Init(Host, TRect(0, 0, W, H), false, false, false)) {
    std::printf("no renderer context\n");
    return;
  }
  for (auto& L : Layers) R->AddShowController(L.get());
  R->SetEnableRemoteStream(true);
  Ref<TkvPaintBuffer> Preview(new TkvPaintBuffer(16));
  R->AddPreviewWin(Preview.get());
  const Ref<IkvContext> RC = R->Context();
  const double Renderer = BestMsPerFrame(Frames, [&] {
    R->SafePaint();
    RC->LockPaint();
    Finish(RC->GetMainSwapChain().Get()->GetTexture());
    RC->UnLockPaint();
  });
  R->RemovePreviewWin(Preview.get());

  Ref<lmrtest::TRecordingHandle> Host2(new lmrtest::TRecordingHandle);
  Host2->UpdateNativeBounds(W, H, 1, true);
  const Ref<IkvContext> C = TkvContextDX9::CreateContext();
  C->GetInitParams()->SetOutputHandle(Ref<IkvContextHandle>(Host2.get()));
  if (!C->InitContext(nullptr)) {
    std::printf("no context\n");
    return;
  }
  C->GetDims()->SetOutputSize(TkvVectorRectF(0, 0, W, H));
  const Ref<IkvTexture> M = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture, rtRenderTarget}, nullptr);
  const Ref<IkvTexture> Rem =
      C->CreateTexture2(341, 192, TPixelFormat::BGRA, {rtTexture, rtRenderTarget, rtLockable}, nullptr);
  const Ref<IkvTexture> Full = C->CreateTexture2(W, H, TPixelFormat::BGRA, {rtTexture, rtRenderTarget}, nullptr);
  const double Straight = BestMsPerFrame(Frames, [&] {
    C->LockPaint();
    C->BeginScene();
    const TkvVectorRectF Whole(0, 0, W, H);
    const TkvContextRenderTargetInfo Back = C->SetRenderTarget(M);
    C->Clear(0);
    for (TAlphaColor Colour : Colours) C->BlendRect(Colour, Whole);
    for (const Ref<IkvTexture>& Copy : {Rem, Full}) {
      const TkvContextRenderTargetInfo Info = C->SetRenderTarget(Copy);
      C->Clear(0);
      C->RenderTexture(M, Whole, Whole, false, false, 0);
      C->RestoreRenderTarget(Info);
    }
    C->RestoreRenderTarget(Back);
    C->Clear(0xFF000000);
    C->RenderTexture(M, Whole, Whole, true, false, 0);
    C->EndScene();
    C->Present(false);
    C->EndRenderLoop(true);
    Finish(C->GetMainSwapChain().Get()->GetTexture());
    C->UnLockPaint();
  });
  C->GetInitParams()->SetOutputHandle(nullptr);

  std::printf("the renderer's 1080p frame (4 layers, remote and full copy, a preview sink): %.2f ms per frame\n",
              Renderer);
  std::printf("the same draws straight through a context: %.2f ms per frame\n", Straight);
  std::printf("ratio: %.2f (target 1.15)\n", Renderer / Straight);
}

}  // namespace

int main() {
  StartContextDX9();
  RendererFrameBench();
  FoldBackTargetBench();
  return 0;
}
