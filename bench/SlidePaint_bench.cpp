// The cost of painting a slide: TkvSlide::Paint of 10 colour elements over a full-screen
// background at 1080p, against the same textures drawn straight as quads with RenderTexture;
// then 3 shadowed elements, the first frame (the shadow made) against steady frames (the kept
// shadow drawn). Every frame is read back, which finishes the GL work, on both sides alike.
// Run with LP_NUM_THREADS=8 and LIBGL_ALWAYS_SOFTWARE=1. Prints milliseconds per frame and
// the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchBest.h"
#include "KV.Context.h"
#include "KV.ContextVertex.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr int Frames = 20;

}  // namespace

int main() {
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC(&Renderer);
  SC.FTargetSize = TRect(0, 0, W, H);
  Renderer.FContext->Resize(W, H, 1);
  Renderer.FContext->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), W, H));
  SC.SetOutputSize(SC.FTargetSize);
  SC.FDisplayMode = dmLive;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  TkvPresentationsLoaderOps::SetElementColor(S->FindElementByUID(u"BACKGROUND"), 0x202020, true, false);
  for (int I = 0; I < 10; ++I) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0.08f * float(I), 0.05f * float(I), 0.3f, 0.3f);
    TkvPresentationsLoaderOps::SetElementColor(E, TColor(0x1F1F1F * (I + 1)), true, false);
  }
  S->InitResourceData();
  S->AquireResourceData();
  S->PrepareSlide(false);

  // The same quads straight: each element's data texture at its screen rectangle.
  const Ref<IkvContext> C = Renderer.FContext;
  struct Quad {
    Ref<IkvTexture> Texture;
    TkvVectorRectF Rect;
  };
  std::vector<Quad> Quads;
  for (int32_t I = 0; I < S->ElementCount(); ++I) {
    TkvSlideElement* E = S->Elements(I);
    TkvShowResourceData* D = E->BackgroundPainter()->ResourceData();
    if (D == nullptr || E->ElementType() == etAudio) continue;
    D->Lock();
    Quads.push_back({D->Texture(), C->GetDims()->ScreenToWorldPaintNPA(E->ScreenDims())});
    D->UnLock();
  }

  const double Slide =
      BestMsPerFrame(Frames, [&] { (void)Renderer.Render(W, H, 0xFF000000, [&] { S->Paint(false, 0); }); });
  const double Straight = BestMsPerFrame(Frames, [&] {
    (void)Renderer.Render(W, H, 0xFF000000, [&] {
      for (const Quad& Q : Quads) {
        C->ResetWorldMatrix();
        C->ResetStates();
        C->RenderTexture(Q.Texture, Q.Rect, tsampv_Linear);
      }
    });
  });

  // Three of them cast a shadow.
  std::vector<TkvSlideElement*> Shadowed;
  for (int32_t I = 0; I < S->ElementCount() && Shadowed.size() < 3; ++I) {
    TkvSlideElement* E = S->Elements(I);
    if (E->ElementType() != etImage) continue;
    E->SetShadow(true);
    E->SetShadowOpacity(80);
    E->SetShadowOffset(20);
    E->SetShadowAngle(315);
    Shadowed.push_back(E);
  }
  S->UnPrepared();
  S->PrepareSlide(false);
  const double First = BestMsPerFrame(1, [&] {
    for (TkvSlideElement* E : Shadowed) E->SetShadowTexture(nullptr);
    (void)Renderer.Render(W, H, 0xFF000000, [&] { S->Paint(false, 0); });
  });
  const double Steady =
      BestMsPerFrame(Frames, [&] { (void)Renderer.Render(W, H, 0xFF000000, [&] { S->Paint(false, 0); }); });
  S->ReleaseResourceData();

  std::printf("slide paint, 10 colour elements at 1080p: %.2f ms per frame\n", Slide);
  std::printf("the same quads straight: %.2f ms per frame\n", Straight);
  std::printf("ratio: %.2f (target 1.5)\n", Slide / Straight);
  std::printf("3 shadowed elements: first frame %.2f ms, steady %.2f ms\n", First, Steady);
  return 0;
}
