// The cost of one inspector refresh: GetSelectedStyles and GetSelectedStylesHot of 10 slides
// with 20 selected elements each (colour or gradient backgrounds, some with border and shadow),
// merged into one cleared set, against the sum of (a) the same getters read into locals and
// (b) the values written with the difference test straight into a property set. Prints
// microseconds per refresh and the ratio refresh / (a + b) (target 1.5). Under Callgrind
// (valgrind --tool=callgrind --collect-atstart=no) each loop is collected on its own and
// dumped as "refresh", "getters" and "writes" for the instruction counts.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <vector>

#include "BenchBest.h"
#include "LM.Presentations.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementGradient.h"
#include "ModelTestSupport.h"

namespace {

// 10 slides of 20 elements give 200 selected elements per refresh. The setup picks each element's
// look from its index J, 0 to 19, so changing PerSlide also changes the mix.
constexpr int Slides = 10;
constexpr int PerSlide = 20;

// One recorded getter result. Section and Key are plain pointers that outlive the call which
// recorded them, so they must point at string literals, never at the buffer of a temporary String.
struct TValue {
  const char16_t* Section;
  const char16_t* Key;
  TkvFieldType FieldType;
  Variant Value;
};

// The getters the merge reads for one slide, into Out (cleared by the caller).
void ReadGetters(TkvSlide* S, std::vector<TValue>& Out) {
  // These are read once per slide, before its elements. The table is local, but the pointers
  // copied from it into Out refer to literals and stay valid after the return.
  const struct {
    const char16_t* Section;
    const char16_t* Key;
    TkvFieldType FieldType;
  } SlideValues[] = {{u"TransitionIn", u"UID", dtStr},
                     {u"TransitionIn", u"Duration", dtInt},
                     {u"TransitionIn", u"LockBackground", dtBoolean},
                     {u"TransitionIn", u"AlwaysReset", dtBoolean},
                     {u"TransitionIn", u"MirrorEasing", dtBoolean},
                     {u"TransitionIn", u"Easing", dtInt},
                     {u"TransitionIn", u"Ramp", dtInt},
                     {u"SlideAdvance", u"Action", dtByte},
                     {u"SlideAdvance", u"Delay", dtInt},
                     {u"SlideAdvance", u"Looping", dtBoolean}};
  for (const auto& V : SlideValues)
    Out.push_back({V.Section, V.Key, V.FieldType, S->GetStylePropertyValue(V.Section, V.Key)});
  // Records one painter under the given section. Without a resource only FillType 0 is recorded; a
  // resource that is neither colour nor gradient gives Type and Opacity but no FillType.
  auto Painter = [&Out](const char16_t* Section, TkvElementPainter* P) {
    TkvShowResource* R = P->Resource();
    if (R == nullptr) {
      Out.push_back({Section, u"FillType", dtByte, Variant(uint8_t(0))});
      return;
    }
    Out.push_back({Section, u"Type", dtByte, Variant(uint8_t(R->ResourceType()))});
    Out.push_back({Section, u"Opacity", dtByte, Variant(uint8_t(P->Opacity()))});
    if (auto* C = dynamic_cast<TkvColorResource*>(R)) {
      Out.push_back({Section, u"FillType", dtByte, Variant(uint8_t(1))});
      Out.push_back({Section, u"Color", dtInt, Variant(int32_t(C->Color()))});
    } else if (auto* G = dynamic_cast<TkvGradientResource*>(R)) {
      TkvGradientColors Colors;
      G->GetGradientColors(Colors);
      Out.push_back({Section, u"FillType", dtByte, Variant(uint8_t(2))});
      Out.push_back({Section, u"GradientAngle", dtInt, Variant(G->Angle())});
      // Two colour pairs count as mirrored. The from and to colours come from pair 0, so a
      // gradient needs at least one; the one built in main has exactly one and is recorded as not
      // mirrored, 0xFFFF0000 to 0xFF0000FF.
      Out.push_back({Section, u"GradientMirror", dtBoolean, Variant(Colors.Count() == 2)});
      Out.push_back({Section, u"GradientFromColor", dtInt, Variant(int32_t(Colors.GetItems(0)->ColorFrom))});
      Out.push_back({Section, u"GradientToColor", dtInt, Variant(int32_t(Colors.GetItems(0)->ColorTo))});
    }
  };
  for (int32_t I = 0; I < S->ElementCount(); ++I) {
    TkvSlideElement* E = S->Elements(I);
    // The background is tested before the selection filter, so it is recorded even when it is not
    // selected. Its fill is read from the foreground painter but filed under SlideBackground.
    if (E->UID() == u"BACKGROUND") {
      Painter(u"SlideBackground", E->ForegroundPainter());
      continue;
    }
    if (E->Hidden() || !(E->Selected() || E->InternalSelected())) continue;
    Out.push_back({u"Element", u"Static", dtBoolean, Variant(E->StaticElement())});
    Out.push_back({u"Element", u"IsThemeType", dtBoolean, Variant(E->IsThemeType())});
    Out.push_back({u"Element", u"Selected", dtBoolean, Variant(E->Selected())});
    Out.push_back({u"Element", u"Opacity", dtByte, Variant(uint8_t(E->Opacity()))});
    Out.push_back({u"Element", u"ConstrainDims", dtBoolean, Variant(E->ConstrainDims())});
    Out.push_back({u"Border", u"Style", dtByte, Variant(uint8_t(E->Border()))});
    // The details are read only when there is a border: an element without one adds a single
    // Border value, one with a border adds six. The shadow below works the same way.
    if (E->Border() != ebNone) {
      Out.push_back({u"Border", u"Color", dtInt, Variant(int32_t(E->BorderColor()))});
      Out.push_back({u"Border", u"Size", dtInt, Variant(E->BorderSize())});
      Out.push_back({u"Border", u"Join", dtByte, Variant(uint8_t(E->BorderJoin()))});
      Out.push_back({u"Border", u"Position", dtByte, Variant(uint8_t(E->BorderPosition()))});
      Out.push_back({u"Border", u"Opacity", dtByte, Variant(uint8_t(E->BorderOpacity()))});
    }
    Out.push_back({u"Shadow", u"Enabled", dtBoolean, Variant(E->Shadow())});
    if (E->Shadow()) {
      Out.push_back({u"Shadow", u"Color", dtInt, Variant(int32_t(E->ShadowColor()))});
      Out.push_back({u"Shadow", u"Radius", dtInt, Variant(int32_t(E->ShadowRadius()))});
      Out.push_back({u"Shadow", u"Opacity", dtByte, Variant(uint8_t(E->ShadowOpacity()))});
      Out.push_back({u"Shadow", u"Offset", dtInt, Variant(E->ShadowOffset())});
      Out.push_back({u"Shadow", u"Angle", dtInt, Variant(E->ShadowAngle())});
    }
    Out.push_back({u"Reflection", u"Enabled", dtBoolean, Variant(E->Reflection())});
    Painter(u"Background", E->BackgroundPainter());
    Painter(u"Foreground", E->ForegroundPainter());
    Painter(u"Shape", E->ShapePainter());
    Out.push_back({u"Element", u"Rotation", dtInt, Variant(E->Rotation())});
    Out.push_back({u"Element", u"IsFlipped", dtBoolean, Variant(E->IsFlipped())});
    const TkvVectorRectF R = E->TargetDimsRotated();
    // The conversion to int32_t drops the fraction, so 76.8 is recorded as 76.
    Out.push_back({u"Element", u"Left", dtInt, Variant(int32_t(R.Left))});
    Out.push_back({u"Element", u"Top", dtInt, Variant(int32_t(R.Top))});
    Out.push_back({u"Element", u"Width", dtInt, Variant(int32_t(R.Width))});
    Out.push_back({u"Element", u"Height", dtInt, Variant(int32_t(R.Height))});
  }
  // The set levels of both passes.
  for (int32_t Flag : {0, 1})
    Out.push_back({u"Element", u"$set_level$", dtByte, Variant(S->GetSetLevels(Flag).ElementSetLevel)});
}

// The merge's write: the difference test, then the value.
void Write(TkvPropertySet& Set, const TValue& V) {
  TkvPropertyValue* F = Set.Field(V.Section, V.Key);
  if (F != nullptr) {
    // The test has to come before the store below; afterwards the field would be compared with the
    // value it just received and no difference would ever be marked.
    if (F->AsVariant() != V.Value) Set.Field(V.Section, u"$" + String(V.Key), true, dtBoolean)->SetAsBoolean(true);
  } else {
    F = Set.Field(V.Section, V.Key, true, V.FieldType);
  }
  F->SetAsVariant(V.Value);
}

}  // namespace

int main() {
  lmrtest::TTestRenderer Renderer;
  lmrtest::TModelController SC(&Renderer);
  SC.SetSizes(1920, 1080);
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  std::vector<TkvSlide*> List;
  // Within each slide J % 4 gives 5 gradients and 15 plain colours, J % 3 gives 7 borders and J %
  // 5 gives 4 shadows. Element 0 has gradient, border and shadow together.
  for (int I = 0; I < Slides; ++I) {
    TkvSlide* S = lmrtest::AddSlide(P);
    for (int J = 0; J < PerSlide; ++J) {
      TkvSlideElement* E = S->CreateElement(etImage, -1);
      E->SetPositionLow(0.04f * float(J), 0.03f * float(J), 0.2f, 0.1f);
      if (J % 4 == 0) {
        auto* G = new TkvGradientResource();
        TkvGradientColors Stops;
        Stops.AddColor(0xFFFF0000, 0xFF0000FF, 0, 1);
        G->SetGradientColors(Stops);
        E->BackgroundPainter()->SetResource(G);
      } else {
        auto* C = new TkvColorResource();
        // A grey that changes with both indexes: slide 2, element 3 gets 0x050505. Neighbouring
        // elements and slides therefore differ, and the difference test has real work to do.
        C->SetColor(TColor(0x010101 * (J + I)));
        E->BackgroundPainter()->SetResource(C);
      }
      E->AddMasterOverride(mofBackground, false);
      if (J % 3 == 0) E->SetBorder(ebLine);
      if (J % 5 == 0) E->SetShadow(true);
      E->SetOpacity(J % 2 == 0 ? 100 : 80);
      E->SetSelected(true);
    }
    List.push_back(S);
  }

  TkvPropertySet Merged;
  // Clearing first makes each run merge from nothing; otherwise later runs would find every field
  // already present. The first pass covers all slides before the hot pass starts.
  auto Refresh = [&] {
    Merged.Clear();
    for (TkvSlide* S : List) S->GetSelectedStyles(&Merged);
    for (TkvSlide* S : List) S->GetSelectedStylesHot(&Merged);
  };
  std::vector<TValue> Values;
  // Clearing a vector keeps its capacity, so once the first run has sized it, repeated runs with
  // the same number of values do not pay for allocation.
  Values.reserve(4096);
  auto Getters = [&] {
    Values.clear();
    for (TkvSlide* S : List) ReadGetters(S, Values);
  };
  // Fills Values before anything is measured, because Writes replays that list and would otherwise
  // have nothing to write.
  Getters();
  TkvPropertySet Written;
  auto Writes = [&] {
    Written.Clear();
    for (const TValue& V : Values) Write(Written, V);
  };

  CALLGRIND_START_INSTRUMENTATION;
  // Collection is off at the start, so the first toggle of each pair turns it on and the second
  // turns it off. Keep the pairs whole: one missing toggle would invert all the later ones. Each
  // dump also resets the counters, so a dump holds its own loop only.
  CALLGRIND_TOGGLE_COLLECT;
  Refresh();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("refresh");
  CALLGRIND_TOGGLE_COLLECT;
  Getters();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("getters");
  CALLGRIND_TOGGLE_COLLECT;
  Writes();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("writes");
  CALLGRIND_STOP_INSTRUMENTATION;

  // The wall-clock figures are taken after instrumentation has stopped. Dividing nanoseconds by
  // 1e3 gives microseconds.
  const double R = BestNs(15, Refresh) / 1e3;
  const double A = BestNs(15, Getters) / 1e3;
  const double B = BestNs(15, Writes) / 1e3;
  std::printf("inspector refresh (%d slides x %d selected elements): %.1f us\n", Slides, PerSlide, R);
  std::printf("(a) the getters into locals (%zu values): %.1f us\n", Values.size(), A);
  std::printf("(b) the values written with the difference test: %.1f us\n", B);
  std::printf("ratio refresh / (a + b): %.2f (target 1.5)\n", R / (A + B));
  // An empty merged set means the refresh gathered nothing, so the timings are worthless and the
  // exit code reports failure.
  return Merged.Dictionary().empty() ? 1 : 0;
}
