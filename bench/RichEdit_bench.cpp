// The rich edit control against its floors: the live spell check of a 300-line song through
// the control beside Hunspell checking the same words directly; a full-screen paint
// (1920 x 1080, 40 lines) through the plain text output and through the anti-aliased
// renderer; and a repaint with a valid buffer, which only draws the cached picture, beside
// one draw of such a picture onto the same canvas.
#include <benchmark/benchmark.h>

#include <hunspell/hunspell.hxx>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Canvas.AggPas.h"
#include "FMX.Graphics.h"
#include "KV.AdvEditAddictSpelling.Linux.h"
#include "KVctrl.RichEdit.FMX.h"
#include "System.SysUtils.h"

namespace {

const char* const Verse[] = {"Amazing grace how sweet the sound",       "That saved a wretch like me",
                             "I once was lost but now am found",        "Was blind but now I see",
                             "Twas grace that taught my heart to fear", "And grace my fears relieved"};

String Song(int Lines) {
  String S;
  for (int I = 0; I < Lines; ++I) {
    if (I) S += u'\r';
    S += UTF8ToUTF16(Verse[I % 6]);
  }
  return S;
}

class TBenchRichEdit : public TkvRichEdit {
 public:
  using TkvRichEdit::ContentPaint;
  using TkvRichEdit::InvalidateBuffer;
  using TkvRichEdit::TkvRichEdit;
};

std::string TempRoot() {
  char Template[] = "/tmp/richedit-bench-XXXXXX";
  const char* Dir = mkdtemp(Template);
  return Dir ? Dir : "/tmp";
}

void BM_DoLiveSpellCheck300Lines(benchmark::State& State) {
  const std::string Root = TempRoot();
  Ref<IaeSpeller> Speller = CreateAddictSpellWrap(UTF8ToUTF16(Root + "/Dictionaries/"),
                                                  UTF8ToUTF16(Root + "/Spelling/"), UTF8ToUTF16(Root + "/program/"));
  TBenchRichEdit E(nullptr);
  E.SetBounds(0, 0, 800, 600);
  E.SetText(Song(300));
  E.SetLiveSpeller(Speller);
  for (auto _ : State) benchmark::DoNotOptimize(E.DoLiveSpellCheck());
  State.counters["misspelled"] = double(E.InputManager()->MisspelledWordCount());
}
BENCHMARK(BM_DoLiveSpellCheck300Lines)->Unit(benchmark::kMillisecond);

void BM_HunspellSpellSameWords(benchmark::State& State) {
  Hunspell H("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
  std::vector<std::string> Words;
  for (int I = 0; I < 300; ++I) {
    std::string Line = Verse[I % 6];
    size_t P = 0;
    while (P < Line.size()) {
      const size_t Q = Line.find(' ', P);
      Words.push_back(Line.substr(P, Q == std::string::npos ? std::string::npos : Q - P));
      if (Q == std::string::npos) break;
      P = Q + 1;
    }
  }
  for (auto _ : State) {
    int Bad = 0;
    for (const std::string& W : Words) Bad += !H.spell(W);
    benchmark::DoNotOptimize(Bad);
  }
  State.counters["words"] = double(Words.size());
}
BENCHMARK(BM_HunspellSpellSameWords)->Unit(benchmark::kMillisecond);

// A full-screen control with 40 lines and a selection, painted onto a bitmap canvas.
struct TScreen {
  TBenchRichEdit E{nullptr};
  TBitmap Target{1920, 1080};
  explicit TScreen(bool Platform) {
    RegisterCanvasAggPas();
    E.SetBounds(0, 0, 1920, 1080);
    E.SetDefaultFont(u"DejaVu Sans", 20);
    E.SetText(Song(40));
    E.SetPlatformRendering(Platform);
    E.InputManager()->SetSelection(10, 200);
  }
  void Paint() {
    TCanvas* C = Target.Canvas();
    C->BeginScene();
    E.ContentPaint(nullptr, C, E.RealClientRect());
    C->EndScene();
  }
};

void FullScreenPaint(benchmark::State& State, bool Platform) {
  TScreen S(Platform);
  for (auto _ : State) {
    S.E.InvalidateBuffer();
    S.Paint();
  }
  State.counters["renders"] = double(S.E.RenderCount());
}
void BM_FullScreenPaintGDI(benchmark::State& State) { FullScreenPaint(State, true); }
void BM_FullScreenPaintAntiAliased(benchmark::State& State) { FullScreenPaint(State, false); }
BENCHMARK(BM_FullScreenPaintGDI)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenPaintAntiAliased)->Unit(benchmark::kMillisecond);

void BM_RepaintValidBuffer(benchmark::State& State) {
  TScreen S(true);
  S.Paint();
  const int32_t Before = S.E.RenderCount();
  for (auto _ : State) S.Paint();
  State.counters["renders"] = double(S.E.RenderCount() - Before);
}
BENCHMARK(BM_RepaintValidBuffer)->Unit(benchmark::kMillisecond);

// The floor of the repaint: one draw of a full-screen picture onto the same canvas.
void BM_CanvasDrawBitmapFloor(benchmark::State& State) {
  RegisterCanvasAggPas();
  TBitmap Target(1920, 1080), Picture(1920, 1080);
  Picture.Clear(0xFFFFFFFF);
  TCanvas* C = Target.Canvas();
  for (auto _ : State) {
    C->BeginScene();
    C->DrawBitmap(&Picture, Picture.BoundsF(), Target.BoundsF(), 1, true);
    C->EndScene();
  }
}
BENCHMARK(BM_CanvasDrawBitmapFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
