// Sorting file names and data-set keys in natural order (NaturalCompare).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "KV.Utils.h"

namespace {

// The fixed seed gives each run the same names in the same order, so times from separate runs can
// be compared.
std::vector<String> MakeNames(size_t Count) {
  std::mt19937 Rng(12345);
  const char16_t* Stems[] = {u"Song ", u"song ", u"Psalm ", u"Slide_", u"Hymn-", u"\u00c4rger "};
  std::vector<String> Names;
  Names.reserve(Count);
  for (size_t i = 0; i < Count; ++i) {
    String S = Stems[Rng() % 6];
    // Numbers run from 0 to 1999 without padding: by characters "Song 10" sorts before "Song 9",
    // by number after it.
    S += UTF8ToUTF16(std::to_string(Rng() % 2000));
    S += (Rng() % 3 == 0) ? u" (live).mp4" : u".txt";
    Names.push_back(std::move(S));
  }
  return Names;
}

void BM_NaturalCompareSort(benchmark::State& State) {
  const std::vector<String> Names = MakeNames(static_cast<size_t>(State.range(0)));
  for (auto _ : State) {
    // Sorting pointers leaves Names in its generated order, so each iteration starts from the same
    // unsorted input.
    std::vector<const String*> Order;
    Order.reserve(Names.size());
    for (const String& S : Names) Order.push_back(&S);
    std::sort(Order.begin(), Order.end(), [](const String* A, const String* B) { return NaturalCompare(*A, *B) < 0; });
    benchmark::DoNotOptimize(Order.data());
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}
BENCHMARK(BM_NaturalCompareSort)->Arg(10000);

void BM_NaturalCompareEqualPrefix(benchmark::State& State) {
  // The letter case differs, and the last numbers, 0001234 and 1235, differ in leading zeros and
  // in their final digit.
  const String A = u"Worship Service 2024-03-05 Morning Slide 0001234.png";
  const String B = u"worship service 2024-03-05 morning slide 1235.png";
  for (auto _ : State) benchmark::DoNotOptimize(NaturalCompare(A, B));
}
BENCHMARK(BM_NaturalCompareEqualPrefix);

}  // namespace

BENCHMARK_MAIN();
