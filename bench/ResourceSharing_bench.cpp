// Binding cost of shared resource data: the painters of 50 elements showing 10 contents are
// unbound and bound again through the controller's list (hash, type and 64-bit key checked),
// beside the same binding whose lookup is one std::unordered_map<uint32_t, Data*> find. The
// list holds 10, 50 or 500 data objects, the 10 shown contents listed last (the slowest place
// for the list's walk). Prints nanoseconds per bound painter and the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "LM.SlideElementColor.h"
#include "ModelTestSupport.h"

namespace {

constexpr int32_t Painters = 50;
constexpr int32_t Contents = 10;

template <typename F>
double BestNsPerBind(F&& Loop) {
  double Best = 1e300;
  for (int Round = 0; Round < 200; ++Round) {
    const auto T0 = std::chrono::steady_clock::now();
    Loop();
    const auto T1 = std::chrono::steady_clock::now();
    Best = std::min(Best, std::chrono::duration<double, std::nano>(T1 - T0).count() / Painters);
  }
  return Best;
}

TkvSlideElement* ShowColor(TkvSlide* S, TColor Color) {
  TkvSlideElement* E = S->CreateElement(etImage, -1);
  auto* R = new TkvColorResource();
  R->SetColor(Color);
  E->BackgroundPainter()->SetResource(R);
  E->AddMasterOverride(mofBackground, false);
  E->BackgroundPainter()->InitResourceData();
  return E;
}

void Run(int32_t Listed) {
  lmrtest::TModelController SC;
  TkvSlide* Keepers = lmrtest::AddSlide(SC.List()->CreatePresentation(ptPresentation));
  // One keeping painter per data object, so that no data is freed while painters rebind.
  for (int32_t I = 0; I < Listed - Contents; ++I) ShowColor(Keepers, TColor(0x010000 + I));
  std::unordered_map<uint32_t, TkvShowResourceData*> Map;
  for (int32_t I = 0; I < Contents; ++I) {
    TkvSlideElement* E = ShowColor(Keepers, TColor(0x020000 + I));
    TkvShowResource* R = E->BackgroundPainter()->Resource();
    Map[R->PainterDataHash(E->BackgroundPainter())] = E->BackgroundPainter()->ResourceData();
  }
  TkvSlide* S = lmrtest::AddSlide(SC.List()->CreatePresentation(ptPresentation));
  std::vector<TkvElementPainter*> Shown;
  for (int32_t I = 0; I < Painters; ++I)
    Shown.push_back(ShowColor(S, TColor(0x020000 + I % Contents))->BackgroundPainter());
  if (SC.ResourceDataList()->Count() != Listed) std::printf("unexpected list of %d\n", SC.ResourceDataList()->Count());

  const Ref<TkvShowResourceDataList>& List = SC.ResourceDataList();
  const double ListNs = BestNsPerBind([&] {
    for (TkvElementPainter* P : Shown) {
      P->SetResourceData(nullptr);
      TkvShowResource* R = P->Resource();
      List->SetResourceData(P, R->PainterDataHash(P), R);
    }
  });
  const double MapNs = BestNsPerBind([&] {
    for (TkvElementPainter* P : Shown) {
      P->SetResourceData(nullptr);
      P->SetResourceData(Map.find(P->Resource()->PainterDataHash(P))->second);
    }
  });
  std::printf("%4d data objects: list %8.1f ns, map %8.1f ns per bound painter, ratio %.2f\n", Listed, ListNs, MapNs,
              ListNs / MapNs);
}

}  // namespace

int main() {
  for (int32_t Listed : {10, 50, 500}) Run(Listed);
  return 0;
}
