// Set operations of TkvInt64List on two sorted lists of 1,000,000 random row ids that share
// half of their values, against the standard algorithms on std::vector<int64_t> writing into
// a reserved output. Then the word search's case, lists in query order (not sorted): slaAnd
// of 10,000 candidates with 100,000 link ids, and slaOr and slaSubSrc of two 10,000-id
// lists that share half, each against std::sort of copies and the standard algorithm.
// Prints the ratio of each pair at the end (target: at most 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "KV.Int64List.h"

namespace {

constexpr size_t N = 1000000;

struct TData {
  std::vector<int64_t> A, B;  // ascending, |A ∩ B| = N / 2
  TkvInt64List ListA, ListB;  // the same values, marked sorted
  TkvInt64List ShuffledA;     // A's values in random order (not sorted)

  TData() {
    std::mt19937_64 Rng(4711);
    std::vector<int64_t> Ids;
    Ids.reserve(N * 3 / 2 + N / 10);
    // Random draws can repeat, so the pool is filled to 1,550,000, sorted and stripped of
    // duplicates, then topped up again if fewer than 1,500,000 remain. Distinct ids are what make
    // the overlap of A and B exact. The shift by one clears the top bit, so the cast cannot give a
    // negative id.
    while (Ids.size() < N * 3 / 2) {
      while (Ids.size() < N * 3 / 2 + N / 20) Ids.push_back(int64_t(Rng() >> 1));
      std::sort(Ids.begin(), Ids.end());
      Ids.erase(std::unique(Ids.begin(), Ids.end()), Ids.end());
    }
    // The pool is ascending here. Without the shuffle, A and B would be two overlapping value
    // ranges, and a merge would meet one long run of A, one shared run and one run of B where it
    // should meet interleaved values.
    std::shuffle(Ids.begin(), Ids.end(), Rng);
    Ids.resize(N * 3 / 2);
    // A takes positions 0 to 999,999 and B takes 500,000 to 1,499,999, so the shared ids are those
    // at 500,000 to 999,999.
    A.assign(Ids.begin(), Ids.begin() + N);
    B.assign(Ids.begin() + N / 2, Ids.end());
    std::sort(A.begin(), A.end());
    std::sort(B.begin(), B.end());
    for (int64_t V : A) ListA.Add(V);
    for (int64_t V : B) ListB.Add(V);
    ListA.Sort();
    ListB.Sort();
    std::vector<int64_t> Shuffled = A;
    std::shuffle(Shuffled.begin(), Shuffled.end(), Rng);
    for (int64_t V : Shuffled) ShuffledA.Add(V);
  }
};

// Built on the first call and shared by the benchmarks of the sorted lists, which must treat it as
// read-only: a change would alter the input of those that run later.
TData& Data() {
  static TData D;
  return D;
}

// Mean seconds per operation of each benchmark, for the summary.
std::map<std::string, double>& Means() {
  // The key is the name passed to the Run functions, and main looks it up by the same text. The
  // library may call a benchmark function several times while it settles the iteration count; each
  // call overwrites the entry, so the last one counts.
  static std::map<std::string, double> M;
  return M;
}

using Clock = std::chrono::steady_clock;

// The operation changes List, so each iteration fills it afresh from ListA or ShuffledA with the
// library's timer paused. A separate clock wraps just the operation, which keeps the refill and
// the cost of pausing out of the mean in the summary.
void RunList(benchmark::State& State, TkvListAssignOp Op, const char* Name, bool Unsorted = false) {
  TData& D = Data();
  TkvInt64List List;
  double Total = 0;
  int64_t Count = 0;
  for (auto _ : State) {
    State.PauseTiming();
    List.Assign(Unsorted ? D.ShuffledA : D.ListA);
    State.ResumeTiming();
    auto T0 = Clock::now();
    List.Assign(D.ListB, Op);
    Total += std::chrono::duration<double>(Clock::now() - T0).count();
    ++Count;
    benchmark::DoNotOptimize(List.Items());
  }
  State.counters["result"] = List.Count();
  Means()[Name] = Total / double(Count);
}

// Algo appends to Out, so Out has to be empty before each call. clear keeps the capacity, and the
// reserve of 2,000,000 would hold even a union without overlap, so no reallocation falls into the
// timed part.
template <typename F>
void RunStd(benchmark::State& State, F Algo, const char* Name) {
  TData& D = Data();
  std::vector<int64_t> Out;
  Out.reserve(D.A.size() + D.B.size());
  double Total = 0;
  int64_t Count = 0;
  for (auto _ : State) {
    Out.clear();
    auto T0 = Clock::now();
    Algo(D.A, D.B, Out);
    Total += std::chrono::duration<double>(Clock::now() - T0).count();
    ++Count;
    benchmark::DoNotOptimize(Out.data());
  }
  // Shows whether both sides computed a set of the same size: this data gives 1,500,000 for the
  // union and 500,000 each for the intersection and the difference.
  State.counters["result"] = double(Out.size());
  Means()[Name] = Total / double(Count);
}

void BM_Int64List_Or(benchmark::State& S) { RunList(S, slaOr, "slaOr"); }
void BM_Std_SetUnion(benchmark::State& S) {
  RunStd(
      S,
      [](auto& A, auto& B, auto& Out) {
        std::set_union(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(Out));
      },
      "set_union");
}
void BM_Int64List_And(benchmark::State& S) { RunList(S, slaAnd, "slaAnd"); }
void BM_Std_SetIntersection(benchmark::State& S) {
  RunStd(
      S,
      [](auto& A, auto& B, auto& Out) {
        std::set_intersection(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(Out));
      },
      "set_intersection");
}
// For information: this list in random order, where each item is looked up by bisection.
void BM_Int64List_AndUnsorted(benchmark::State& S) { RunList(S, slaAnd, "slaAnd (unsorted list)", true); }
void BM_Int64List_SubSrc(benchmark::State& S) { RunList(S, slaSubSrc, "slaSubSrc"); }
void BM_Std_SetDifference(benchmark::State& S) {
  RunStd(
      S,
      [](auto& A, auto& B, auto& Out) {
        // The order of the operands matters here: this keeps the values of A that B lacks.
        std::set_difference(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(Out));
      },
      "set_difference");
}

// The unsorted inputs of the word search: Candidates (10,000, in random order) against
// LinkIds (100,000 in random order, holding 5,000 of the candidates); Other (10,000 in
// random order, sharing 5,000 with Candidates).
struct TUnsortedData {
  std::vector<int64_t> Candidates, LinkIds, Other;
  TkvInt64List CandidateList, LinkIdList, OtherList;

  TUnsortedData() {
    std::mt19937_64 Rng(1913);
    std::vector<int64_t> Ids;
    // The shift by 40 leaves 24 bits, so ids lie below 16,777,216 and a few hundred repeats are to
    // be expected among 125,000 draws. That normally leaves well over 120,000; if not, the loop
    // draws again. The slices below reach up to position 110,000.
    while (Ids.size() < 120000) {
      while (Ids.size() < 125000) Ids.push_back(int64_t(Rng() >> 40));
      std::sort(Ids.begin(), Ids.end());
      Ids.erase(std::unique(Ids.begin(), Ids.end()), Ids.end());
    }
    std::shuffle(Ids.begin(), Ids.end(), Rng);
    // The slices come from one pool of distinct ids. Positions 5,000 to 9,999 lie in Candidates,
    // in LinkIds and in Other, which makes the overlap exactly 5,000.
    Candidates.assign(Ids.begin(), Ids.begin() + 10000);
    LinkIds.assign(Ids.begin() + 5000, Ids.begin() + 105000);
    Other.assign(Ids.begin() + 5000, Ids.begin() + 10000);
    Other.insert(Other.end(), Ids.begin() + 105000, Ids.begin() + 110000);
    // Up to here the shared ids stand at the front of LinkIds and Other, in the same order as at
    // the end of Candidates; the shuffles break up that block. Candidates is already in random
    // order from the shuffle of the pool.
    std::shuffle(LinkIds.begin(), LinkIds.end(), Rng);
    std::shuffle(Other.begin(), Other.end(), Rng);
    for (int64_t V : Candidates) CandidateList.Add(V);
    for (int64_t V : LinkIds) LinkIdList.Add(V);
    for (int64_t V : Other) OtherList.Add(V);
  }
};

TUnsortedData& Unsorted() {
  static TUnsortedData D;
  return D;
}

// Works as RunList does, except that the library's timer keeps running during the refill. The
// library's own time therefore includes that copy, while the mean in the summary does not.
void RunUnsortedList(benchmark::State& State, TkvListAssignOp Op, const TkvInt64List& Source, const char* Name) {
  TUnsortedData& D = Unsorted();
  TkvInt64List List;
  double Total = 0;
  int64_t Count = 0;
  for (auto _ : State) {
    List.Assign(D.CandidateList);
    auto T0 = Clock::now();
    List.Assign(Source, Op);
    Total += std::chrono::duration<double>(Clock::now() - T0).count();
    ++Count;
    benchmark::DoNotOptimize(List.Items());
  }
  State.counters["result"] = List.Count();
  Means()[Name] = Total / double(Count);
}

// std::sort of copies of both inputs, then the algorithm into a reserved output.
template <typename F>
void RunUnsortedStd(benchmark::State& State, const std::vector<int64_t>& Source, F Algo, const char* Name) {
  TUnsortedData& D = Unsorted();
  std::vector<int64_t> A, B, Out;
  A.reserve(D.Candidates.size());
  B.reserve(Source.size());
  Out.reserve(D.Candidates.size() + Source.size());
  double Total = 0;
  int64_t Count = 0;
  for (auto _ : State) {
    Out.clear();
    auto T0 = Clock::now();
    // The copies belong to the timed work. Sorting the shared vectors in place would hand sorted
    // input to the next iteration.
    A.assign(D.Candidates.begin(), D.Candidates.end());
    B.assign(Source.begin(), Source.end());
    std::sort(A.begin(), A.end());
    std::sort(B.begin(), B.end());
    Algo(A, B, Out);
    Total += std::chrono::duration<double>(Clock::now() - T0).count();
    ++Count;
    benchmark::DoNotOptimize(Out.data());
  }
  State.counters["result"] = double(Out.size());
  Means()[Name] = Total / double(Count);
}

void BM_Unsorted_And(benchmark::State& S) { RunUnsortedList(S, slaAnd, Unsorted().LinkIdList, "slaAnd 10k x 100k"); }
void BM_UnsortedStd_And(benchmark::State& S) {
  RunUnsortedStd(
      S, Unsorted().LinkIds,
      [](auto& A, auto& B, auto& Out) {
        std::set_intersection(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(Out));
      },
      "sort+intersection 10k x 100k");
}
void BM_Unsorted_Or(benchmark::State& S) { RunUnsortedList(S, slaOr, Unsorted().OtherList, "slaOr 10k x 10k"); }
void BM_UnsortedStd_Or(benchmark::State& S) {
  RunUnsortedStd(
      S, Unsorted().Other,
      [](auto& A, auto& B, auto& Out) {
        std::set_union(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(Out));
      },
      "sort+union 10k x 10k");
}
void BM_Unsorted_SubSrc(benchmark::State& S) {
  RunUnsortedList(S, slaSubSrc, Unsorted().OtherList, "slaSubSrc 10k x 10k");
}
void BM_UnsortedStd_SubSrc(benchmark::State& S) {
  RunUnsortedStd(
      S, Unsorted().Other,
      [](auto& A, auto& B, auto& Out) {
        std::set_difference(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(Out));
      },
      "sort+difference 10k x 10k");
}

BENCHMARK(BM_Int64List_Or)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Std_SetUnion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Int64List_And)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Std_SetIntersection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Int64List_AndUnsorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Int64List_SubSrc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Std_SetDifference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unsorted_And)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnsortedStd_And)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unsorted_Or)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnsortedStd_Or)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unsorted_SubSrc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnsortedStd_SubSrc)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Data();  // build the input before any timing
  Unsorted();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // These texts have to equal the names given to the Run functions to the letter, because a name
  // that is not found drops its row. set_intersection is the baseline of two rows.
  const std::pair<const char*, const char*> Pairs[] = {{"slaOr", "set_union"},
                                                       {"slaAnd", "set_intersection"},
                                                       {"slaAnd (unsorted list)", "set_intersection"},
                                                       {"slaSubSrc", "set_difference"},
                                                       {"slaAnd 10k x 100k", "sort+intersection 10k x 100k"},
                                                       {"slaOr 10k x 10k", "sort+union 10k x 10k"},
                                                       {"slaSubSrc 10k x 10k", "sort+difference 10k x 10k"}};
  for (const auto& [Ours, Theirs] : Pairs) {
    // A benchmark left out by a filter has no mean, so its row is skipped. find leaves the map as
    // it is, where operator[] would insert a zero and spoil the ratio.
    auto O = Means().find(Ours), T = Means().find(Theirs);
    if (O == Means().end() || T == Means().end()) continue;
    // The means are in seconds, hence the factor 1e3. The ratio is the list's time over the
    // standard algorithm's: 3 ms against 2 ms prints 1.50, just within the target.
    std::printf("%-22s %8.3f ms   std::%-28s %8.3f ms   ratio %.2f\n", Ours, O->second * 1e3, Theirs, T->second * 1e3,
                O->second / T->second);
  }
  return 0;
}
