// Scripture: every verse text of a 31,102-verse translation (66 books) through
// GetScriptureText, beside the raw path (the book's blob read, inflated, UTF-8 to UTF-16, each
// verse cut out as a substring); then the word-wrap lists of the whole translation rebuilt
// (every verse measured) beside loaded from the cache file. Prints the ratio of the verse texts
// at the end (target: at most 1.2). The scripture list's data: a two-word search of the whole
// translation beside the raw word look-ups with std::set_intersection (target: at most 1.5),
// and a whole-translation load of the list's data with the file open and its word-width lists
// loaded (target: under 100 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchBest.h"
#include "BibleFixture.h"
#include "FMX.Canvas.AggPas.h"
#include "KV.CompressUtils.h"
#include "KV.DataSet.h"
#include "KV.SQLiteDB.h"
#include "KV.SearchUtils.h"
#include "KV.WordWrapUtils.Linux.h"
#include "LM.BibleConnections.h"
#include "LM.DataSourceScripture.h"
#include "LMctrl.ScriptureSelector.FMX.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

struct TBenchBible {
  std::string Folder;
  String Plugins, Local;
  lmrtest::TBibleFixtureContent Content;
};

TBenchBible& Bible() {
  static TBenchBible B = [] {
    TBenchBible R;
    R.Folder = std::filesystem::temp_directory_path() / ("lmr-scripture-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(R.Folder);
    R.Plugins = UTF8ToUTF16(R.Folder) + u"/Bibles/";
    R.Local = UTF8ToUTF16(R.Folder) + u"/Local/";
    ForceDirectories(R.Plugins);
    ForceDirectories(R.Local);
    R.Content = lmrtest::WriteBibleFile(R.Plugins + u"large.lmb", lmrtest::LargeBible());
    TkvBibleTranslations::InitBibleTranslations(R.Plugins, R.Local, R.Local + u"BibleSettings.ini");
    return R;
  }();
  return B;
}

double GTextNs = 0, GRawNs = 0;

void BM_GetScriptureText_AllVerses(benchmark::State& State) {
  TBenchBible& B = Bible();
  TkvBibleConnections Set;
  Set.OpenBibleTranslation(1);
  size_t Units = 0;
  for (auto _ : State) {
    GTextNs = std::min(GTextNs == 0 ? 1e300 : GTextNs, BestNs(1, [&] {
                         for (uint64_t ID : B.Content.IDs) Units += Set.GetScriptureText(ID).size();
                       }));
  }
  benchmark::DoNotOptimize(Units);
  State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(B.Content.IDs.size()));
}

// The least the verse texts cost: per book its blob, inflated and decoded once, each verse a
// substring of it.
void BM_RawPath_AllVerses(benchmark::State& State) {
  TBenchBible& B = Bible();
  TkvSQLiteDB DB(B.Plugins + u"large.lmb", true, u"", true);
  size_t Units = 0;
  for (auto _ : State) {
    GRawNs = std::min(
        GRawNs == 0 ? 1e300 : GRawNs, BestNs(1, [&] {
          int32_t Book = 0;
          String Text;
          for (uint64_t ID : B.Content.IDs) {
            if (ParseBibleIDBookNo(ID) != Book) {
              Book = ParseBibleIDBookNo(ID);
              auto S = DB.ExecSQLResultTable(Format(u"SELECT stream FROM streams WHERE rowid=%d", {Book}));
              S->First();
              TMemoryStream* M = S->FieldByName(u"stream")->GetBlobStream();
              TBytes Prefix(2);
              Text = UTF8ToUTF16(DecompressTrailerStringEx(M->Memory(), int32_t(M->Size()), Prefix));
            }
            Units +=
                Text.substr(size_t(ParseBibleIDScriptureOffset(ID)), size_t(ParseBibleIDScriptureLength(ID))).size();
          }
        }));
  }
  benchmark::DoNotOptimize(Units);
  State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(B.Content.IDs.size()));
}

void BM_WordWrapCache_Rebuilt(benchmark::State& State) {
  Bible();
  for (auto _ : State) {
    State.PauseTiming();
    {
      TkvSQLiteDB Cache(BibleTranslations()->BibleCachePath(), false, u"");
      Cache.ExecSQL(u"DELETE FROM word_wrap_cache");
    }
    TkvBibleConnections Set;
    Set.OpenBibleTranslation(1);
    State.ResumeTiming();
    Set.LoadWordWrapListCache(1, u"DejaVu Sans", 12, 1);
    benchmark::DoNotOptimize(Set.Items(1)->WordWrapList().size());
  }
}

void BM_WordWrapCache_Loaded(benchmark::State& State) {
  Bible();
  {
    TkvBibleConnections Set;
    Set.OpenBibleTranslation(1);
    Set.LoadWordWrapListCache(1, u"DejaVu Sans", 12, 1);
  }
  for (auto _ : State) {
    State.PauseTiming();
    TkvBibleConnections Set;
    Set.OpenBibleTranslation(1);
    State.ResumeTiming();
    Set.LoadWordWrapListCache(1, u"DejaVu Sans", 12, 1);
    benchmark::DoNotOptimize(Set.Items(1)->WordWrapList().size());
  }
}

double GSearchNs = 0, GRawSearchNs = 0, GLoadNs = 0;

// "grace peace": "grace" looked up whole, "peace" as a prefix, as the list's search makes them.
void BM_SearchTranslation_TwoWords(benchmark::State& State) {
  TBenchBible& B = Bible();
  TkvBibleConnections Set;
  Set.OpenBibleTranslation(1);
  const TkvSearchData Search(u"grace peace", 255);
  TkvInt64List Ids;
  for (auto _ : State) {
    GSearchNs = std::min(GSearchNs == 0 ? 1e300 : GSearchNs, BestNs(1, [&] {
                           Ids.Assign(Set.Items(1)->BibleIDs());
                           Ids.SetSorted(true);
                           TkvDataSourceScripture::SearchTranslation(nullptr, Set, Search, 1, Ids);
                         }));
  }
  benchmark::DoNotOptimize(Ids.Count());
  State.counters["verses"] = Ids.Count();
  (void)B;
}

// The same verses from the two look-ups' keys: sorted, intersected, and the ids whose key is
// among them kept by a merge.
void BM_RawSearch_TwoWords(benchmark::State& State) {
  TBenchBible& B = Bible();
  TkvSQLiteDB DB(B.Plugins + u"large.lmb", true, u"", true);
  std::vector<uint64_t> Ids(B.Content.IDs.begin(), B.Content.IDs.end());
  std::vector<uint64_t> Found;
  for (auto _ : State) {
    GRawSearchNs =
        std::min(GRawSearchNs == 0 ? 1e300 : GRawSearchNs, BestNs(1, [&] {
                   TkvInt32List A, C;
                   DB.ExecSQLWithIntArray(u"SELECT verse_info FROM words WHERE word like 'grace'", A, false, slaCopy);
                   DB.ExecSQLWithIntArray(u"SELECT verse_info FROM words WHERE word like 'peace%'", C, false, slaCopy);
                   std::vector<uint32_t> KA(A.Items(), A.Items() + A.Count());
                   std::vector<uint32_t> KC(C.Items(), C.Items() + C.Count());
                   std::sort(KA.begin(), KA.end());
                   std::sort(KC.begin(), KC.end());
                   std::vector<uint32_t> Both;
                   std::set_intersection(KA.begin(), KA.end(), KC.begin(), KC.end(), std::back_inserter(Both));
                   Found.clear();
                   size_t K = 0;
                   for (uint64_t ID : Ids) {
                     const uint32_t Key = uint32_t(ID >> 34) << 2;
                     while (K < Both.size() && Both[K] < Key) ++K;
                     if (K < Both.size() && Both[K] == Key) Found.push_back(ID);
                   }
                 }));
  }
  benchmark::DoNotOptimize(Found.size());
  State.counters["verses"] = double(Found.size());
}

// The list's data of the whole translation, the file open and its word-width lists loaded.
void BM_LoadDataOnThread_WholeTranslation_Warm(benchmark::State& State) {
  TBenchBible& B = Bible();
  const String DataPath = UTF8ToUTF16(B.Folder) + u"/Data/";
  ForceDirectories(DataPath);
  TkvScriptureSelector List(nullptr);
  List.SetLibraryID(1);
  List.SetDataPath(DataPath);
  List.RefreshDataInline(nullptr);
  TkvDataSourceScripture* DS = List.DataSourceScripture();
  int32_t Rows = 0;
  for (auto _ : State) {
    GLoadNs = std::min(GLoadNs == 0 ? 1e300 : GLoadNs, BestNs(1, [&] {
                         TkvDataSourceData New(DS, false);
                         New.LibraryID = 1;
                         New.SortField = u"reference";
                         DS->LoadDataOnThread(nullptr, TkvSelectorRefreshOptions{sroData}, String(), 0, &New);
                         Rows = New.VisibleIDs->Count();
                       }));
  }
  State.counters["rows"] = Rows;
}

}  // namespace

BENCHMARK(BM_SearchTranslation_TwoWords)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RawSearch_TwoWords)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadDataOnThread_WholeTranslation_Warm)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GetScriptureText_AllVerses)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawPath_AllVerses)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WordWrapCache_Rebuilt)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WordWrapCache_Loaded)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  RegisterCanvasAggPas();
  InitWordWrapUtilsLinux();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (GRawNs > 0 && GTextNs > 0)
    std::printf("GetScriptureText over every verse / raw path: %.2f (target: at most 1.2)\n", GTextNs / GRawNs);
  if (GRawSearchNs > 0 && GSearchNs > 0)
    std::printf("two-word SearchTranslation / raw look-ups with set_intersection: %.2f (target: at most 1.5)\n",
                GSearchNs / GRawSearchNs);
  if (GLoadNs > 0)
    std::printf("whole-translation LoadDataOnThread, warm: %.1f ms (target: under 100)\n", GLoadNs / 1e6);
  TkvBibleTranslations::FreeBibleTranslations();
  std::filesystem::remove_all(Bible().Folder);
  return 0;
}
