// The cost of preparing elements that only moved: a prepare pass (both passes, every input of
// the derived textures gathered and compared) over 50 prepared elements with a line border
// and a reflection, each moved first, against resolving afresh (past the elements' caches of
// resolved values, GetStylePropertyValueUncached) the five section revisions that the pass
// compares. The same revisions read through the caches are printed for scale. Nothing may be rebuilt on a move: the benchmark checks that the border
// textures and reflection masks are the same objects after every pass. Prints nanoseconds
// per element and the ratio. Under Callgrind (valgrind --tool=callgrind --collect-atstart=no)
// each loop is collected on its own and dumped as "prepare" and "revisions".
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "BenchBest.h"
#include "LM.Presentations.h"
#include "TestMediaKind.h"
#include "ModelTestSupport.h"

namespace {

constexpr int Elements = 50;
constexpr int Passes = 40;

template <typename F>
double BestNsPerElement(F&& Loop) {
  return BestNs(15, Loop) / (Passes * Elements);
}

}  // namespace

int main() {
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC(&Renderer);
  SC.FTargetSize = TRect(0, 0, 1920, 1080);
  Renderer.FContext->Resize(1920, 1080, 1);
  Renderer.FContext->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), 1920, 1080));
  SC.SetOutputSize(SC.FTargetSize);
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  std::vector<TkvSlideElement*> List;
  for (int I = 0; I < Elements; ++I) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetPositionLow(0.01f * float(I % 10), 0.02f * float(I / 10), 0.2f, 0.15f);
    E->BackgroundPainter()->SetResource(new lmrtest::TTestMediaResource(rtImage, u"picture"));
    E->AddMasterOverride(mofBackground, false);
    E->SetBorder(ebLine);
    E->SetReflection(true);
    E->SetPreparedTree(false);
    E->PrepareShape(false);
    E->PreparePainters(false);
    List.push_back(E);
  }
  std::vector<IkvTexture*> Borders, Masks;
  for (TkvSlideElement* E : List) {
    Borders.push_back(E->BorderTexture().get());
    Masks.push_back(E->ReflectionMask().get());
  }

  float Step = 0;
  auto PrepareLoop = [&] {
    for (int Pass = 0; Pass < Passes; ++Pass) {
      Step = Step > 0.5f ? 0 : Step + 0.001f;
      for (TkvSlideElement* E : List) {
        E->SetPositionLow(Step, E->Y(), E->Width(), E->Height());
        E->SetPreparedTree(false);
        E->PrepareShape(false);
        E->PreparePainters(false);
      }
    }
  };
  int64_t Sum = 0;
  auto RevisionLoop = [&] {
    for (int Pass = 0; Pass < Passes; ++Pass)
      for (TkvSlideElement* E : List)
        for (const char16_t* Section : {u"Shadow", u"Foreground", u"Background", u"Border", u"Reflection"})
          Sum += E->GetStylePropertyValueUncached(Section, u"$revision$").AsInt64();
  };
  auto CachedRevisionLoop = [&] {
    for (int Pass = 0; Pass < Passes; ++Pass)
      for (TkvSlideElement* E : List)
        for (const char16_t* Section : {u"Shadow", u"Foreground", u"Background", u"Border", u"Reflection"})
          Sum += E->GetStylePropertyValue(Section, u"$revision$").AsInt64();
  };

  const double Prepare = BestNsPerElement(PrepareLoop);
  const double Revisions = BestNsPerElement(RevisionLoop);
  const double CachedRevisions = BestNsPerElement(CachedRevisionLoop);
  int Rebuilt = 0;
  for (size_t I = 0; I < List.size(); ++I)
    if (List[I]->BorderTexture().get() != Borders[I] || List[I]->ReflectionMask().get() != Masks[I]) ++Rebuilt;

  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_TOGGLE_COLLECT;
  PrepareLoop();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("prepare");
  CALLGRIND_TOGGLE_COLLECT;
  RevisionLoop();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("revisions");
  CALLGRIND_STOP_INSTRUMENTATION;

  std::printf("prepare pass of a moved element: %.0f ns\n", Prepare);
  std::printf("resolving its five section revisions afresh: %.0f ns\n", Revisions);
  std::printf("the same five read through the element's cache: %.0f ns\n", CachedRevisions);
  std::printf("ratio: %.2f (target 1.5)\n", Prepare / Revisions);
  std::printf("elements whose border or mask was rebuilt: %d (checksum %lld)\n", Rebuilt, (long long)Sum);
  return Rebuilt == 0 ? 0 : 1;
}
