// Style resolution cost: a key that no level holds, read on an element three master elements
// deep whose presentation has a global theme with a counterpart element, against one lookup
// that finds its key in a single property set. Prints nanoseconds per read, the ratio and the
// cost per level. Under Callgrind (valgrind --tool=callgrind --collect-atstart=no) each loop
// is collected on its own and dumped as "misses" and "hits" for the instruction counts.
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"

namespace {

constexpr int Reads = 10000;
// Own set, three master elements, the counterpart, the default set.
constexpr int Levels = 6;

TkvSlide* AddSlide(TkvPresentation* P, const String& UID) {
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  S->SetUID(UID);
  return S;
}

TkvSlideElement* AddElement(TkvSlide* S, const String& UID) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetUID(UID);
  return E;
}

template <typename F>
double BestNsPerRead(F&& Loop) {
  double Best = 1e300;
  for (int Round = 0; Round < 30; ++Round) {
    const auto T0 = std::chrono::steady_clock::now();
    Loop();
    const auto T1 = std::chrono::steady_clock::now();
    Best = std::min(Best, std::chrono::duration<double, std::nano>(T1 - T0).count() / Reads);
  }
  return Best;
}

}  // namespace

int main() {
  TkvPresentation P(nullptr, ptSong);
  auto* Global = new TkvPresentation(P.Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  AddSlide(Global, u"PRESENTATION");
  AddSlide(Global, u"SONG");
  TkvSlide* GMaster = AddSlide(Global, u"MASTER");
  AddElement(GMaster, u"PHOTO");
  AddElement(GMaster, u"DEFAULT")->SetElementStyleType(estDefault);
  TkvSlide* M3 = AddSlide(&P, u"M3");
  TkvSlide* M2 = AddSlide(&P, u"M2");
  TkvSlide* M1 = AddSlide(&P, u"M1");
  TkvSlide* S = AddSlide(&P, u"S");
  M3->AddChildSlide(M2);
  M2->AddChildSlide(M1);
  M1->AddChildSlide(S);
  TkvSlideElement* Previous = nullptr;
  TkvSlideElement* E = nullptr;
  for (TkvSlide* Sl : {M3, M2, M1, S}) {
    E = AddElement(Sl, u"TEXT");
    E->StyleProperties()->Field(u"Border", u"Size", true, dtInt)->SetAsVariant(Variant(4));
    if (Previous) E->SetMasterElement(Previous);
    Previous = E;
  }
  TkvPropertySet Set;
  Set.Field(u"Border", u"Size", true, dtInt)->SetAsVariant(Variant(4));
  const String Section = u"Border", Missing = u"NoSuchKey", Present = u"Size";

  int64_t Sink = 0;
  auto Misses = [&] {
    for (int I = 0; I < Reads; ++I) Sink += VarIsClear(E->GetStylePropertyValue(Section, Missing)) ? 1 : 0;
  };
  auto Hits = [&] {
    for (int I = 0; I < Reads; ++I) Sink += Set.GetPropertyValue(Section, Present, Unassigned()).AsInteger();
  };

  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_TOGGLE_COLLECT;
  Misses();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("misses");
  CALLGRIND_TOGGLE_COLLECT;
  Hits();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("hits");
  CALLGRIND_STOP_INSTRUMENTATION;

  const double Miss = BestNsPerRead(Misses);
  const double Hit = BestNsPerRead(Hits);
  std::printf("%d element misses (3 masters deep, global counterpart): %.1f ns per read\n", Reads, Miss);
  std::printf("%d property set hits: %.1f ns per read\n", Reads, Hit);
  std::printf("ratio miss / hit: %.2f (target <= 10)\n", Miss / Hit);
  std::printf("cost per level (%d levels): %.1f ns\n", Levels, Miss / Levels);
  return Sink == 0 ? 1 : 0;
}
