// The text road's hot path: formatting a slide's text with the shaping formatter. A six-line
// song slide and a 150-word scripture passage at 1920 px, cold (the measurement cache
// emptied before every format; fonts and script caches kept, as in a running program) and
// warm (measurements cached), the fill scale of the song in 1920 x 1080, a width-only
// relayout, and beside them HarfBuzz shaping the same paragraphs in the same fonts and
// sizes, which is the floor any formatter pays. Prints the figures at the end:
// warm format plus fill scale is meant to stay under 4 ms, the cold format within 4 times
// the shaping floor.
#include <benchmark/benchmark.h>

#include <hb.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Canvas.AggPas.h"
#include "FMX.Graphics.h"
#include "FMX.Objects.h"
#include "FMX.TextLayout.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditTextData.h"
#include "System.SysUtils.h"
#include "Text.Faces.h"

namespace {

constexpr float kWidth = 1920;

const std::vector<String>& SongLines() {
  static const std::vector<String> L = {
      u"Amazing grace, how sweet the sound",       u"That saved a wretch like me",
      u"I once was lost, but now am found",        u"Was blind, but now I see",
      u"'Twas grace that taught my heart to fear", u"And grace my fears relieved",
  };
  return L;
}

String Scripture() {
  static const String Words[] = {u"In",     u"the",  u"beginning", u"was",   u"the",  u"Word,", u"and",
                                 u"the",    u"Word", u"was",       u"with",  u"God,", u"and",   u"light",
                                 u"shines", u"in",   u"darkness;", u"grace", u"upon", u"grace."};
  String S;
  for (int I = 0; I < 150; ++I) {
    if (I) S += u' ';
    S += Words[I % 20];
  }
  return S;
}

struct TDoc {
  std::unique_ptr<TaeTextData> Data;
  float PointSize;
};

TDoc MakeDoc(const std::vector<String>& Paragraphs, float Points) {
  TDoc D{std::make_unique<TaeTextData>(), Points};
  auto A = std::make_unique<TaeTextAttributes>();
  A->SetFont(u"Liberation Sans");
  A->SetSize(Points);
  for (const String& T : Paragraphs) {
    TaeRawParagraph* P = D.Data->NewParagraph(-1, paNew);
    P->AppendText(T, A.get(), false);
    P->RunAttributeList().GetRunAttributes(0)->Assign(*A);
    P->ParagraphAttributes().SetAlignment(aepaCenter);
  }
  return D;
}

const TDoc& Song() {
  static TDoc D = MakeDoc(SongLines(), 60);
  return D;
}
const TDoc& Passage() {
  static TDoc D = MakeDoc({Scripture()}, 40);
  return D;
}

std::map<std::string, double>& Means() {
  static std::map<std::string, double> M;
  return M;
}

using Clock = std::chrono::steady_clock;

template <typename F>
void Timed(benchmark::State& State, const std::string& Key, F&& Body) {
  double Total = 0;
  int64_t Count = 0;
  for (auto _ : State) {
    auto T0 = Clock::now();
    Body();
    Total += std::chrono::duration<double>(Clock::now() - T0).count();
    ++Count;
  }
  if (Count) Means()[Key] = Total / double(Count);
}

void BM_FormatCold(benchmark::State& State, const TDoc* Doc, const char* Key) {
  TaeTextFormatterWin F;
  F.Format(*Doc->Data, kWidth);  // fonts and script caches made once
  Timed(State, Key, [&] {
    F.ClearMeasurementCache();
    F.Format(*Doc->Data, kWidth);
    benchmark::DoNotOptimize(F.GetFormatHeight());
  });
}

void BM_FormatWarm(benchmark::State& State, const TDoc* Doc, const char* Key) {
  TaeTextFormatterWin F;
  F.Format(*Doc->Data, kWidth);
  Timed(State, Key, [&] {
    F.Format(*Doc->Data, kWidth);
    benchmark::DoNotOptimize(F.GetFormatHeight());
  });
}

void BM_FillScale(benchmark::State& State) {
  TaeTextFormatterWin F;
  TkvFormatElementTargetDims Dims;
  Dims.Size = TSizeF(1920, 1080);
  F.Format(*Song().Data, kWidth);
  Timed(State, "fill", [&] {
    float S = F.CalcOptimalFillFontScale(*Song().Data, 100, 10, Dims, false);
    benchmark::DoNotOptimize(S);
  });
}

void BM_ReformatWidth(benchmark::State& State) {
  TaeTextFormatterWin F;
  F.Format(*Passage().Data, kWidth);
  bool Narrow = false;
  Timed(State, "relayout", [&] {
    Narrow = !Narrow;
    F.ReformatWidth(Narrow ? 1500.0f : kWidth);
    benchmark::DoNotOptimize(F.GetFormatHeight());
  });
}

// HarfBuzz alone: every paragraph shaped whole in the same face at the same pixel size.
void BM_ShapingFloor(benchmark::State& State, const TDoc* Doc, const char* Key) {
  TTextMatch M = TTextFaces::Match(u"Liberation Sans", false, false);
  if (!M.File) {
    State.SkipWithError("no font");
    return;
  }
  const int32_t Px = TextPixelSize(int32_t(Doc->PointSize), 96);
  hb_font_t* Font = hb_font_create(M.File->HbFace());
  hb_font_set_scale(Font, Px * 64, Px * 64);
  hb_buffer_t* Buf = hb_buffer_create();
  std::vector<String> Texts;
  for (int32_t P = 0; P < Doc->Data->ParagraphCount(); ++P) Texts.push_back(Doc->Data->Paragraphs(P)->Text());
  Timed(State, Key, [&] {
    unsigned Glyphs = 0;
    for (const String& T : Texts) {
      hb_buffer_clear_contents(Buf);
      hb_buffer_add_utf16(Buf, reinterpret_cast<const uint16_t*>(T.data()), int(T.size()), 0, int(T.size()));
      hb_buffer_guess_segment_properties(Buf);
      hb_shape(Font, Buf, nullptr, 0);
      Glyphs += hb_buffer_get_length(Buf);
    }
    benchmark::DoNotOptimize(Glyphs);
  });
  hb_buffer_destroy(Buf);
  hb_font_destroy(Font);
}

// A list row's text part: DejaVu Sans 12, leading, one line trimmed by character, in a
// row 294 x 19; the texts of 10,000 rows made beforehand, each laid out in turn.
struct TRow {
  TText Text{nullptr};
  std::vector<String> Texts;
  size_t Next = 0;
  TRow() {
    Text.SetBounds(3, 0, 294, 19);
    TTextSettings* S = Text.TextSettings();
    S->Font()->SetFamily(u"DejaVu Sans");
    S->Font()->SetSize(12);
    S->SetFontColor(0xFF1B1B1B);
    S->SetHorzAlign(TTextAlign::Leading);
    S->SetWordWrap(false);
    S->SetTrimming(TTextTrimming::Character);
    for (int K = 0; K < 10000; ++K) Texts.push_back(u"Hymn " + IntToStr(K) + u": Amazing grace");
    // The face found and the words shaped once, as in a running program.
    for (int K = 0; K < 3; ++K) {
      Text.SetText(NextText());
      Text.Layout();
    }
  }
  const String& NextText() {
    Next = (Next + 1) % Texts.size();
    return Texts[Next];
  }
};

TRow& Row() {
  static TRow R;
  return R;
}

// Kept out of line so that an instruction count can be taken of it alone.
[[gnu::noinline]] void RowLayoutOnce(TText& T, const String& S) {
  T.SetText(S);
  benchmark::DoNotOptimize(T.Layout());
}

void BM_RowLayout(benchmark::State& State) {
  TRow& R = Row();
  Timed(State, "row layout", [&] { RowLayoutOnce(R.Text, R.NextText()); });
}

void BM_RowLayoutAndDraw(benchmark::State& State) {
  RegisterCanvasAggPas();
  TRow& R = Row();
  TBitmap Bitmap(300, 19);
  TCanvas* C = Bitmap.Canvas();
  Timed(State, "row draw", [&] {
    RowLayoutOnce(R.Text, R.NextText());
    if (C->BeginScene()) {
      R.Text.Layout()->RenderLayout(C);
      C->EndScene();
    }
  });
}

BENCHMARK_CAPTURE(BM_FormatCold, song, &Song(), "song cold")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FormatWarm, song, &Song(), "song warm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShapingFloor, song, &Song(), "song floor")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FormatCold, passage, &Passage(), "passage cold")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FormatWarm, passage, &Passage(), "passage warm")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ShapingFloor, passage, &Passage(), "passage floor")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillScale)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReformatWidth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowLayoutAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto Get = [](const std::string& K) {
    auto It = Means().find(K);
    return It == Means().end() ? 0.0 : It->second * 1e3;
  };
  std::printf("Formatting at %.0f px (ms):\n", double(kWidth));
  for (const char* Text : {"song", "passage"}) {
    const std::string T = Text;
    std::printf("  %-8s cold %8.3f  warm %8.3f  shaping floor %8.3f  cold/floor %5.1f x\n", Text, Get(T + " cold"),
                Get(T + " warm"), Get(T + " floor"),
                Get(T + " floor") > 0 ? Get(T + " cold") / Get(T + " floor") : 0.0);
  }
  std::printf("  song fill scale in 1920 x 1080   %8.3f\n", Get("fill"));
  std::printf("  song warm format + fill scale    %8.3f (target under 4)\n", Get("song warm") + Get("fill"));
  std::printf("  passage width-only relayout      %8.3f\n", Get("relayout"));
  std::printf("A list row's new text (us): laid out %7.3f  laid out and drawn %7.3f\n", 1e3 * Get("row layout"),
              1e3 * Get("row draw"));
  return 0;
}
