// Counting the wrapped lines of 10,000 song texts at a column width: from their cached
// word-width lists (CountWordWrapLines), against a plain loop that splits every text and
// measures every word each time with a table of glyph advances. Real measuring shapes text
// through the font engine and costs far more than the table, so the plain loop is a lower
// bound. Building the lists once (ICU word breaks plus the same measure) is shown for
// information. Prints the figures at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "KV.WordWrapUtils.Linux.h"
#include "KV.WordWrapUtils.h"

namespace {

constexpr int kTexts = 10000;
constexpr float kWidth = 300;
constexpr float kAllowance = 5;

// Advance of a code unit, a little like a proportional font at 12 points.
float Advance(Char C) {
  if (C == u' ') return 3.5f;
  if (C >= u'A' && C <= u'Z') return 8.25f;
  if (C == u'i' || C == u'l' || C == u'j' || C == u't' || C == u'f') return 3.0f;
  if (C == u'm' || C == u'w') return 9.5f;
  return 6.25f;
}

float MeasureWord(TObject*, const String& W) {
  float Sum = 0;
  for (Char C : W) Sum += Advance(C);
  return Sum;
}

struct TData {
  std::vector<String> Texts;
  std::vector<TBytes> Lists;

  TData() {
    InitWordWrapUtilsLinux();
    const char16_t* Words[] = {
        u"Amazing", u"grace", u"how",  u"sweet", u"the",  u"sound",    u"that",  u"saved",  u"a",          u"wretch",
        u"like",    u"me",    u"I",    u"once",  u"was",  u"lost",     u"but",   u"now",    u"am",         u"found",
        u"blind",   u"see",   u"Holy", u"Lord",  u"God",  u"Almighty", u"early", u"in",     u"morning",    u"our",
        u"song",    u"shall", u"rise", u"to",    u"thee", u"merciful", u"and",   u"mighty", u"everlasting"};
    std::mt19937 Rng(2024);
    std::uniform_int_distribution<int> Pick(0, int(std::size(Words)) - 1);
    std::uniform_int_distribution<int> LineLen(4, 9);
    Texts.reserve(kTexts);
    for (int T = 0; T < kTexts; ++T) {
      String S;
      for (int Line = 0; Line < 16; ++Line) {
        if (Line > 0) S += (Line % 4 == 0) ? u"\r\n\r\n" : u"\r\n";
        const int N = LineLen(Rng);
        for (int W = 0; W < N; ++W) {
          if (W > 0) S += u' ';
          S += Words[Pick(Rng)];
        }
      }
      Texts.push_back(std::move(S));
    }
  }
};

TData& Data() {
  static TData D;
  return D;
}

std::map<std::string, double>& Means() {
  static std::map<std::string, double> M;
  return M;
}

using Clock = std::chrono::steady_clock;

// The plain way: split at spaces and line breaks, measure each word, fill lines greedily.
int32_t CountMeasuring(const String& S, float Width) {
  int32_t Lines = 1;
  float X = 0;
  size_t I = 0;
  const size_t N = S.size();
  while (I < N) {
    if (S[I] == u'\r' || S[I] == u'\n') {
      while (I < N && (S[I] == u'\r' || S[I] == u'\n')) ++I;
      ++Lines;
      X = 0;
      continue;
    }
    size_t E = I;
    while (E < N && S[E] != u' ' && S[E] != u'\r' && S[E] != u'\n') ++E;
    if (E < N && S[E] == u' ') ++E;
    const float W = MeasureWord(nullptr, S.substr(I, E - I));
    if (X + W > Width && X > 0) {
      ++Lines;
      X = 0;
    }
    X += W;
    I = E;
  }
  return Lines;
}

void BM_CountFromLists(benchmark::State& State) {
  TData& D = Data();
  if (D.Lists.empty())
    for (const String& S : D.Texts) D.Lists.push_back(BuildWordWrapListMeasured(S, MeasureWord, nullptr, nullptr));
  double Total = 0;
  int64_t Count = 0, Lines = 0;
  for (auto _ : State) {
    auto T0 = Clock::now();
    Lines = 0;
    for (const TBytes& L : D.Lists) Lines += CountWordWrapLines(L, kWidth, kAllowance);
    Total += std::chrono::duration<double>(Clock::now() - T0).count();
    ++Count;
    benchmark::DoNotOptimize(Lines);
  }
  State.counters["lines"] = double(Lines);
  Means()["lists"] = Total / double(Count);
}

void BM_CountMeasuringEveryWord(benchmark::State& State) {
  TData& D = Data();
  double Total = 0;
  int64_t Count = 0, Lines = 0;
  for (auto _ : State) {
    auto T0 = Clock::now();
    Lines = 0;
    for (const String& S : D.Texts) Lines += CountMeasuring(S, kWidth);
    Total += std::chrono::duration<double>(Clock::now() - T0).count();
    ++Count;
    benchmark::DoNotOptimize(Lines);
  }
  State.counters["lines"] = double(Lines);
  Means()["measuring"] = Total / double(Count);
}

void BM_BuildLists(benchmark::State& State) {
  TData& D = Data();
  double Total = 0;
  int64_t Count = 0;
  for (auto _ : State) {
    auto T0 = Clock::now();
    size_t Bytes = 0;
    for (const String& S : D.Texts) Bytes += BuildWordWrapListMeasured(S, MeasureWord, nullptr, nullptr).size();
    Total += std::chrono::duration<double>(Clock::now() - T0).count();
    ++Count;
    benchmark::DoNotOptimize(Bytes);
  }
  Means()["build"] = Total / double(Count);
}

BENCHMARK(BM_CountFromLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountMeasuringEveryWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildLists)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Data();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto Get = [](const char* K) {
    auto It = Means().find(K);
    return It == Means().end() ? 0.0 : It->second * 1e3;
  };
  std::printf("%d song texts at width %.0f:\n", kTexts, double(kWidth));
  std::printf("  counting from cached word-width lists   %9.3f ms\n", Get("lists"));
  std::printf("  plain loop measuring every word         %9.3f ms (glyph-advance table)\n", Get("measuring"));
  if (Get("lists") > 0)
    std::printf("  ratio                                   %9.1f x\n", Get("measuring") / Get("lists"));
  std::printf("  building the lists once (ICU breaks)    %9.3f ms\n", Get("build"));
  return 0;
}
