// The text element against its floors: PrepareText of a four-paragraph song element at 1080p
// (layout, rasterising, texture upload, publishing) beside the same work done straight (Format,
// RenderFullToBitmap and the upload of the same text); and NormalizeTextSizes over ten slides,
// a second, unchanged run beside the first. Prints nanoseconds and the ratios. Under Callgrind
// (valgrind --tool=callgrind --collect-atstart=no) the normalising runs are collected on their
// own and dumped as "normalize-first" and "normalize-again".
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchBest.h"
#include "FMX.Surfaces.h"
#include "KV.Context.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

class TBenchController : public lmrtest::TModelController {
 public:
  explicit TBenchController(lmrtest::TTestRenderer* R) : TModelController(R) {
    FTargetSize = FActualTargetSize = TRect(0, 0, W, H);
    RendererContext()->Resize(float(W), float(H), 1);
    RendererContext()->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(W), float(H)));
    SetOutputSize(FTargetSize);
    FDisplayMode = dmPreview;  // every prepare renders at once
  }
};

std::unique_ptr<TaeTextData> Song(float Size) {
  TaeTextAttributes A;
  A.SetFont(u"DejaVu Sans");
  A.SetSize(Size);
  A.SetColor(0xFFFFFF);
  A.SetStrokeOff();
  A.SetShadowOff();
  auto D = std::make_unique<TaeTextData>();
  for (const char16_t* L : {u"Amazing grace, how sweet the sound", u"That saved a wretch like me",
                            u"I once was lost, but now am found", u"Was blind, but now I see"}) {
    TaeRawParagraph* P = D->NewParagraph(-1, paNew);
    P->ParagraphAttributes().SetAlignment(aepaCenter);
    P->AppendText(L, &A, false);
    P->RunAttributeList().GetRunAttributes(0)->Assign(A);
  }
  return D;
}

}  // namespace

int main() {
  lmrtest::TTestRenderer Renderer;
  TBenchController SC(&Renderer);
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"LYRICS");
  auto* T = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource());
  T->SetTextFromTextData(*Song(54));
  E->ForegroundPainter()->InitResourceData();
  TkvTextResourceData* Data = T->ExistingResourceData();
  TaeRenderBitmapCache Cache;
  T->SetTextRenderCache(&Cache);

  // The element's prepare: the layout is invalidated each time, as an edit does.
  const double Prepare = BestNs(30, [&] {
    T->InvalidateFormatting();
    Data->Prepare(false, E, T);
  });
  // The same work straight: layout, full render into a surface, texture upload.
  const auto Doc = Song(54);
  TaeTextFormatterWin F;
  TaeRenderAgg R;
  R.SetNonGlobalCache(&Cache);
  const TkvFormatElementTargetDims Dims = TkvTextResource::GetFormatTargetDims(E);
  const double Direct = BestNs(30, [&] {
    F.InvalidateFormatting();
    F.Format(*Doc, Dims);
    TBitmapSurface Surface;
    R.RenderFullToBitmap(Surface, {0, 0}, TRectF(0, 0, float(W), float(H)), F, 0);
    Ref<IkvTexture> Tex = Renderer.FContext->CreateTexture(&Surface, {rtTexture}, nullptr);
  });
  std::printf(
      "PrepareText of a four-paragraph song at 1080p: %.0f ns; Format + RenderFullToBitmap + upload: %.0f ns; "
      "ratio %.3f (target <= 1.2)\n",
      Prepare, Direct, Prepare / Direct);

  // Ten slides of one normalised element.
  std::vector<TkvTextResource::TkvAutoSizeElementItem> Items;
  for (int32_t I = 0; I < 10; ++I) {
    auto* Slide = new TkvSlide(P->SlideList());
    P->SlideList()->Add(Slide);
    TkvSlideElement* El = TkvPresentationsLoaderOps::CreateTextElement(Slide, u"CONTENT");
    El->SetPositionLow(0.1f, 0.1f, 0.8f, 0.3f + 0.05f * float(I % 4));
    auto* Text = dynamic_cast<TkvTextResource*>(El->ForegroundPainter()->Resource());
    Text->SetTextFromTextData(*Song(60 + float(I)));
    Items.push_back({El, false, 1});
  }
  TaeTextFormatterWin Scratch;
  CALLGRIND_START_INSTRUMENTATION;
  const auto T0 = std::chrono::steady_clock::now();
  TkvTextResource::NormalizeTextSizes(Items, Scratch, 100);
  const auto T1 = std::chrono::steady_clock::now();
  CALLGRIND_DUMP_STATS_AT("normalize-first");
  const double Again = BestNs(20, [&] { TkvTextResource::NormalizeTextSizes(Items, Scratch, 100); });
  CALLGRIND_DUMP_STATS_AT("normalize-again");
  CALLGRIND_STOP_INSTRUMENTATION;
  const double First = std::chrono::duration<double, std::nano>(T1 - T0).count();
  std::printf("NormalizeTextSizes over ten slides: first %.0f ns, again %.0f ns; ratio %.4f (target <= 0.05)\n", First,
              Again, Again / First);
  return 0;
}
