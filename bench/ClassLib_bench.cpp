// The class library's object model: reading a form stream of 1,000 components beside
// building the same tree in code (target: at most 3 times as long), and a write through
// the resolved property path "TextSettings.FontColor" beside the direct setter (target:
// at most 4 times as long), with the cost of resolving the path. Prints the ratios.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "System.Classes.h"
#include "System.TypInfo.h"

namespace {

// Shaped like the kit's text settings: a change reports to the owner.
class TBenchTextSettings : public TPersistent {
 public:
  uint32_t FontColor() const { return FFontColor; }
  // Kept out of line so that the direct write costs a real call; inlined, the baseline loop could
  // shrink to almost nothing and distort the ratio. An unchanged value returns early without a
  // notice, so a benchmark must vary the value to time the whole path.
  __attribute__((noinline)) void SetFontColor(uint32_t V) {
    if (FFontColor == V) return;
    FFontColor = V;
    if (OnChanged) OnChanged(this);
  }
  float FontSize() const { return FFontSize; }
  void SetFontSize(float V) {
    if (FFontSize == V) return;
    FFontSize = V;
    if (OnChanged) OnChanged(this);
  }
  TNotifyEvent OnChanged;

 private:
  uint32_t FFontColor = 0xFF000000;
  float FFontSize = 12;
};

// Plain storage: unlike the text settings, its setters neither compare nor notify.
class TBenchPosition : public TPersistent {
 public:
  float X() const { return FX; }
  void SetX(float V) { FX = V; }
  float Y() const { return FY; }
  void SetY(float V) { FY = V; }

 private:
  float FX = 0, FY = 0;
};

class TBenchControl : public TComponent {
 public:
  explicit TBenchControl(TComponent* AOwner)
      : TComponent(AOwner),
        FTextSettings(std::make_unique<TBenchTextSettings>()),
        FPosition(std::make_unique<TBenchPosition>()) {
    // The callback holds a bare this, which stays valid because the control owns the settings
    // object and nothing else keeps it alive.
    FTextSettings->OnChanged = [this](TObject*) { ++Changes; };
  }
  TBenchTextSettings* TextSettings() const { return FTextSettings.get(); }
  TBenchPosition* Position() const { return FPosition.get(); }
  const String& Text() const { return FText; }
  void SetText(const String& V) { FText = V; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool V) { FVisible = V; }
  // Passes on the owned components in index order and ignores the second argument.
  // ComponentCount() here is the inherited method, not the constant of the same name further down.
  void GetChildren(const TGetChildProc& Proc, TComponent*) override {
    for (int32_t I = 0; I < ComponentCount(); ++I) Proc(Components(I));
  }
  int64_t Changes = 0;

 private:
  std::unique_ptr<TBenchTextSettings> FTextSettings;
  std::unique_ptr<TBenchPosition> FPosition;
  String FText;
  bool FVisible = true;
};

// Several benchmarks and StreamText call this, since a filter may run any one of them alone; the
// flag makes later calls do nothing. The defaults published here repeat the fields' initial
// values, so change them together. The two object properties have no setter: the control keeps its
// own instances, and only their contents can be written.
void RegisterBenchClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  Publish<TBenchTextSettings, TPersistent>()
      .Ordinal(u"FontColor", &TBenchTextSettings::FontColor, &TBenchTextSettings::SetFontColor, uint32_t(0xFF000000))
      .Float(u"FontSize", &TBenchTextSettings::FontSize, &TBenchTextSettings::SetFontSize, 12);
  Publish<TBenchPosition, TPersistent>()
      .Float(u"X", &TBenchPosition::X, &TBenchPosition::SetX)
      .Float(u"Y", &TBenchPosition::Y, &TBenchPosition::SetY);
  Publish<TBenchControl, TComponent>()
      .Object(u"TextSettings", &TBenchControl::TextSettings, nullptr)
      .Object(u"Position", &TBenchControl::Position, nullptr)
      .Str(u"Text", &TBenchControl::Text, &TBenchControl::SetText)
      .Ordinal(u"Visible", &TBenchControl::Visible, &TBenchControl::SetVisible, true);
  RegisterClass<TBenchControl>(u"TBenchControl");
}

constexpr int ComponentCount = 1000;

// The tree in code: a form with 1,000 controls, each with a name, a text, a position
// and text settings; every tenth one hidden.
std::unique_ptr<TBenchControl> BuildInCode() {
  auto Form = std::make_unique<TBenchControl>(nullptr);
  Form->SetName(u"Form1");
  for (int I = 0; I < ComponentCount; ++I) {
    auto* C = new TBenchControl(Form.get());
    C->SetName(u"Control" + IntToStr(I));
    C->SetText(u"Verse " + IntToStr(I));
    // Lays the controls out 40 to a row. Control123 gets X = 3 × 10.5 = 31.5 and Y = 3 × 20.25 =
    // 60.75.
    C->Position()->SetX(static_cast<float>(I % 40) * 10.5f);
    C->Position()->SetY(static_cast<float>(I / 40) * 20.25f);
    C->TextSettings()->SetFontColor(0xFF000000u + static_cast<uint32_t>(I));
    C->TextSettings()->SetFontSize(14);
    if (I % 10 == 0) C->SetVisible(false);
  }
  return Form;
}

// Mean seconds per iteration, by name. Timed fills it and main reads it after the run, so the
// names in both places must match exactly.
std::map<std::string, double>& Means() {
  static std::map<std::string, double> M;
  return M;
}

// Measures beside the library's own timer so that main can work out ratios. Two clock reads fall
// on each iteration, which is why the short operations run in batches of Writes. The library may
// call a benchmark several times while it settles the iteration count; each call overwrites the
// mean, so the last one stays.
template <typename F>
void Timed(benchmark::State& S, const char* Name, F&& Body) {
  double Total = 0;
  int64_t Count = 0;
  for (auto _ : S) {
    auto T0 = std::chrono::steady_clock::now();
    Body();
    Total += std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    ++Count;
  }
  Means()[Name] = Total / double(Count);
}

const String& StreamText() {
  static const String Text = [] {
    // Has to come first: the writer can only find the properties once they are published.
    RegisterBenchClasses();
    return ComponentToText(BuildInCode().get());
  }();
  return Text;
}

void BM_BuildTreeInCode(benchmark::State& S) {
  RegisterBenchClasses();
  // The returned tree is a temporary that dies within the body, so the time covers building and
  // freeing. The stream benchmark also frees its tree inside the body, which keeps the ratio fair.
  Timed(S, "build in code", [] { benchmark::DoNotOptimize(BuildInCode()); });
}

void BM_ReadTreeFromStream(benchmark::State& S) {
  const String& Text = StreamText();
  Timed(S, "read stream", [&] {
    std::unique_ptr<TComponent> Form(ReadComponentFromText(Text, nullptr));
    benchmark::DoNotOptimize(Form.get());
  });
}

constexpr int Writes = 1000;

void BM_SetFontColorDirect(benchmark::State& S) {
  RegisterBenchClasses();
  TBenchControl C(nullptr);
  Timed(S, "direct setter", [&] {
    // I & 1 alternates between two colours, so the setter does not take its early return. The one
    // exception is the very first write, which equals the initial 0xFF000000. A batch ends on the
    // odd colour, so the next one starts with a change again.
    for (int I = 0; I < Writes; ++I) C.TextSettings()->SetFontColor(0xFF000000u + static_cast<uint32_t>(I & 1));
  });
  benchmark::DoNotOptimize(C.Changes);
}

void BM_SetFontColorThroughPath(benchmark::State& S) {
  RegisterBenchClasses();
  TBenchControl C(nullptr);
  // Resolved once, outside the timing. The result points at the settings object inside C, so it is
  // usable only while C lives.
  TPropertyPath P = ResolvePropertyPath(&C, u"TextSettings.FontColor");
  if (!P) S.SkipWithError("path not resolved");
  Timed(S, "resolved path", [&] {
    // Writes the same colours as the direct loop and ends in the same SetFontColor, so the ratio
    // shows what the property access adds.
    for (int I = 0; I < Writes; ++I) SetOrdProp(P.Instance, P.PropInfo, 0xFF000000 + (I & 1));
  });
  benchmark::DoNotOptimize(C.Changes);
}

void BM_ResolvePath(benchmark::State& S) {
  RegisterBenchClasses();
  TBenchControl C(nullptr);
  // Made ahead of the loop so that constructing the string is not counted.
  const String Path = u"TextSettings.FontColor";
  Timed(S, "resolve", [&] {
    for (int I = 0; I < Writes; ++I) benchmark::DoNotOptimize(ResolvePropertyPath(&C, Path));
  });
}

BENCHMARK(BM_BuildTreeInCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTreeFromStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetFontColorDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetFontColorThroughPath)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolvePath)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  StreamText();  // build the input before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& M = Means();
  // A filter can leave benchmarks out. The count check comes first because M[...] on a missing
  // name would insert a zero and print a meaningless ratio.
  if (M.count("read stream") && M.count("build in code"))
    std::printf("1,000 components: read %.3f ms, built in code %.3f ms, ratio %.2f (target <= 3)\n",
                M["read stream"] * 1e3, M["build in code"] * 1e3, M["read stream"] / M["build in code"]);
  if (M.count("resolved path") && M.count("direct setter"))
    std::printf(
        "TextSettings.FontColor: resolved path %.2f ns, direct setter %.2f ns a write, ratio %.2f (target <= 4)\n",
        M["resolved path"] * 1e9 / Writes, M["direct setter"] * 1e9 / Writes, M["resolved path"] / M["direct setter"]);
  // The mean covers a batch of 1,000, so it is divided by Writes: 0.0001 s a batch gives 100 ns
  // for one resolution.
  if (M.count("resolve")) std::printf("resolving the path: %.1f ns\n", M["resolve"] * 1e9 / Writes);
  return 0;
}
