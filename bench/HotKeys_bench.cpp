// The configured keys at the cost of one key press: the main window's HotKeyDown for a slide
// key (Right, the live slide list focused), which reads every hot-key list it consults anew
// from the settings, beside a lookup of the same press in pre-parsed sets of the same lists
// (the baseline); and the label jump "V", "2", "0", Enter on a 60-slide song whose verse 20 is
// slide 58 (the search reads every slide's label line). Under the Qt host on an Xvfb of its
// own. Targets: under 50 µs a press; the label jump under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchMainWindowHost.h"
#include "BenchQtLoop.h"
#include "FMX.Forms.h"
#include "KV.AdvEditTextData.h"
#include "KV.MenuUtils.FMX.h"
#include "KV.PropertySet.h"
#include "LM.HotKeys.h"
#include "LM.LabelInfos.h"
#include "LM.Options.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementText.h"
#include "LMctrl.SlideSelector.FMX.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "LMform.Splash8.FMX.h"
#include "ProgramRegistrationsQt.h"
#include "System.SysUtils.h"
#include "System.UITypes.h"

namespace {

using TClock = std::chrono::steady_clock;
using lmrbench::RunUntil;

TFormLumorasceneMain* GForm = nullptr;
double GBaselineUs = 0, GHotKeyDownUs = 0, GLabelJumpUs = 0;

const char16_t* const kNames[] = {u"SlideNextKeys",    u"SlidePrevKeys",    u"SlideFirstKeys", u"SlideLastKeys",
                                  u"ScheduleNextKeys", u"SchedulePrevKeys", u"GoLiveNextKeys", u"BlackScreenKeys",
                                  u"ClearScreenKeys",  u"LogoScreenKeys"};

double UsPer(TClock::time_point From, int64_t N) {
  return std::chrono::duration<double, std::micro>(TClock::now() - From).count() / double(N);
}

// The baseline: the lists parsed once into sets of shortcuts, the press looked up in each.
void BM_PreParsedLookup(benchmark::State& State) {
  std::vector<std::unordered_set<TShortCut>> Sets;
  TkvPropertySet& K = *GetOptions()->HotKeySettings();
  for (const char16_t* Name : kNames) {
    std::unordered_set<TShortCut> S;
    const String List = HotKeyListText(K, Name);
    size_t Start = 0;
    while (Start <= List.size()) {
      size_t Comma = List.find(u',', Start);
      if (Comma == String::npos) Comma = List.size();
      S.insert(HotKeyStrToShortCut(Trim(List.substr(Start, Comma - Start))));
      Start = Comma + 1;
    }
    Sets.push_back(std::move(S));
  }
  int64_t N = 0;
  const auto T0 = TClock::now();
  for (auto _ : State) {
    const TShortCut Press = CharToShortCut(vkRight, 0, TShiftState());
    int32_t Hits = 0;
    for (const auto& S : Sets) Hits += int32_t(S.count(Press));
    benchmark::DoNotOptimize(Hits);
    ++N;
  }
  GBaselineUs = UsPer(T0, N);
}

void BM_HotKeyDownSlideKey(benchmark::State& State) {
  int64_t N = 0;
  const auto T0 = TClock::now();
  for (auto _ : State) {
    uint16_t Key = vkRight;
    char16_t Char = 0;
    benchmark::DoNotOptimize(GForm->HotKeyDown(Key, Char, TShiftState()));
    ++N;
  }
  GHotKeyDownUs = UsPer(T0, N);
}

// A song of 60 slides: verses 1 ... 20, each followed by the chorus and a slide without a
// label; verse 20 is slide 58.
std::unique_ptr<TkvPresentation> SixtySlideSong() {
  auto P = std::make_unique<TkvPresentation>(nullptr, ptSong);
  P->SetUID(u"BENCH-SONG");
  for (int32_t I = 0; I < 60; ++I) {
    auto* S = new TkvSlide(P->SlideList());
    P->SlideList()->Add(S);
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SONG");
    TaeTextData Doc;
    const String Label = I % 3 == 0 ? Format(u"Verse %d", {I / 3 + 1}) : I % 3 == 1 ? String(u"Chorus") : String();
    if (!Label.empty()) {
      TaeRawParagraph* L = Doc.NewParagraph(-1, paNew);
      L->AppendText(Label, nullptr, false);
      L->SetTemplateStyleNo(102);
    }
    TaeRawParagraph* T = Doc.NewParagraph(-1, paNew);
    T->AppendText(u"A line of the song's words", nullptr, false);
    T->SetTemplateStyleNo(101);
    if (auto* Text = dynamic_cast<TkvTextResource*>(E->ForegroundPainter()->Resource())) Text->SetTextFromTextData(Doc);
  }
  return P;
}

void BM_LabelJump60Slides(benchmark::State& State) {
  std::unique_ptr<TkvPresentation> Song = SixtySlideSong();
  TlmLabelKeyDownData Data;
  int64_t N = 0;
  int32_t Slide = 0;
  const auto T0 = TClock::now();
  for (auto _ : State) {
    for (uint16_t Key : {uint16_t(86), uint16_t(0), uint16_t(0), vkReturn}) {
      char16_t Char = Key == 0 ? (Data.TypedSlideNo.empty() ? u'2' : u'0') : 0;
      uint16_t K = Key;
      FindLabelJumpSlide(K, Char, TShiftState(), Song.get(), Data, Slide);
    }
    ++N;
  }
  GLabelJumpUs = UsPer(T0, N);
  if (Slide != 58) State.SkipWithError("verse 20 not found");
}

BENCHMARK(BM_PreParsedLookup)->Iterations(2000000);
BENCHMARK(BM_HotKeyDownSlideKey)->Iterations(200000);
BENCHMARK(BM_LabelJump60Slides)->Iterations(5000);

}  // namespace

int main(int argc, char** argv) {
  lmrbench::TMainWindowBenchHost Bench(argc, argv, "1280x800x24", "hotkeys");
  if (!Bench.Ok()) return 1;
  InitProgramRegistrationsQt();
  GForm = TFormLumorasceneMain::CreateMainForm(nullptr);
  GForm->Show();
  if (!RunUntil([] { return GForm->InitialShownMain(); }, 20000)) {
    std::fprintf(stderr, "the main window did not come up\n");
    return 1;
  }
  GForm->Activate();
  if (GForm->SlideSelector_Live) GForm->SlideSelector_Live->SetFocus();
  GetLabelInfos().AddLabelInfo(u"Verse", 0xFF3366FF, 0xFFFFFFFF, 0, 0, u"86");
  GetLabelInfos().AddLabelInfo(u"Chorus", 0xFF993366, 0xFFFFFFFF, 0, 0, u"67");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("%-44s %9.3f us   %-28s %9.3f us   ratio %.1f\n", "HotKeyDown, slide key", GHotKeyDownUs,
              "pre-parsed set lookup", GBaselineUs, GBaselineUs > 0 ? GHotKeyDownUs / GBaselineUs : 0.0);
  std::printf("%-44s %9.3f us   %-28s %9.3f us\n", "label jump V 2 0 Enter, 60-slide song", GLabelJumpUs, "target",
              1000.0);
  std::printf("targets: HotKeyDown under 50 us a press; the label jump under 1000 us\n");
  delete GForm;
  delete TForm_Splash8::CurrentSplash();
  return 0;
}
