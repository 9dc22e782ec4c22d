// Scripture: every verse text of a 31,102-verse translation (66 books) through
// GetScriptureText, beside the raw path (the book's blob read, inflated, UTF-8 to UTF-16, each
// verse cut out as a substring); then the word-wrap lists of the whole translation rebuilt
// (every verse measured) beside loaded from the cache file. Prints the ratio of the verse texts
// at the end (target: at most 1.2).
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
#include "KV.WordWrapUtils.Linux.h"
#include "LM.BibleConnections.h"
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

}  // namespace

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
  TkvBibleTranslations::FreeBibleTranslations();
  std::filesystem::remove_all(Bible().Folder);
  return 0;
}
