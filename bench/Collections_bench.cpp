// A song collection loaded as a list's refresh pass loads it, on the seeded 10,000-song corpus:
// one "contains amazing" rule on any field with 500 inclusions and 50 exclusions, beside the
// word search of the same text over the same candidates alone (the rule's own cost).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "BenchLibraryRoot.h"
#include "KV.Collections.h"
#include "KV.DataSet.h"
#include "KV.DataSourceDataBase.h"
#include "KV.Int64List.h"
#include "KV.LibraryConsts.h"
#include "KV.SQLDB.h"
#include "KV.SearchUtils.h"
#include "KV.Thread.h"
#include "KV.WordKeys.h"
#include "LM.Database.h"
#include "SongCorpus.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t kSongs = 10000;
// The benchmark's folder (removed at the end of the run).
std::string GFolder;

const TkvWordKeyFlags SongFlags[] = {
    {2, u"title", false, true, u"Title", String()},
    {4, u"author", false, true, u"Author", String()},
    {8, u"copyright", false, true, u"Copyright", String()},
    {64, u"administrator", false, true, u"Administrator", String()},
    {128, u"reference_number", false, true, u"Song Number", String()},
    {1, u"word.words", true, true, u"Words", u"LEFT JOIN word ON song.rowid=word.song_id"},
};
constexpr int32_t SongFlagsHigh = 5;

class TIdleThread : public TkvThread {
 public:
  TIdleThread() : TkvThread(true) {}

 protected:
  void Execute() override {}
};

// The corpus copied into the benchmark's folder, with the collection stored in it.
struct TLibrary {
  String Dir;
  std::unique_ptr<TkvSQLDB> Songs;
  TkvInt64List AllIDs;
  int64_t CollectionID = 0;
  TThreadPtr<TIdleThread> Thread = TThread::Create<TIdleThread>();

  TLibrary() {
    Dir = songcorpus::CopyCorpus(kSongs, UTF8ToUTF16(GFolder) + u"/data/");
    Songs = TlmDatabase::OpenFileTypeDB(Dir, ptSong);
    Songs->ExecSQLWithIntArray(u"SELECT rowid FROM song", AllIDs, false, slaCopy);
    TkvSQLDB Coll(Dir + cCollectionsDBFileName, false, String());
    Coll.ExecSQL(u"INSERT INTO collection (parent_id, collection_type, name) VALUES (-1001, 1, 'amazing')");
    CollectionID = Coll.GetLastInsertRowID();
    Coll.ExecSQL(
        SQLFormat(u"INSERT INTO detail (collection_id, use_rules, match_type) VALUES (%d, 1, 0)", {CollectionID}));
    const int64_t Detail = Coll.GetLastInsertRowID();
    Coll.ExecSQL(SQLFormat(
        u"INSERT INTO condition (detail_id, field, condition, value1) VALUES (%d, 'any field', %d, 'amazing')",
        {Detail, int32_t(ccContains)}));
    std::mt19937 Rng(122);
    for (const auto& [Column, Count] : {std::pair{u"inclusions", 500}, std::pair{u"exclusions", 50}}) {
      TkvInt64List L;
      for (int32_t I = 0; I < Count; ++I) L.Add(int64_t(1 + Rng() % kSongs));
      TMemoryStream M;
      L.SaveToStream(M);
      M.SetPosition(0);
      Coll.UpdateBlob(SQLFormat(u"UPDATE detail SET %s=? WHERE collection_id=%d", {String(Column), CollectionID}), M);
    }
  }
};

TLibrary& Library() {
  static TLibrary L;
  return L;
}

void BM_CollectionContainsAmazing(benchmark::State& State) {
  TLibrary& L = Library();
  int64_t Shown = 0;
  for (auto _ : State) {
    TkvDataSourceDataBase Data(false);
    Data.CollectionID = L.CollectionID;
    Data.VisibleIDs->Assign(L.AllIDs);
    TkvCollectionLoader::LoadCollectionResults(
        L.Thread.get(), L.Dir, Data,
        [&](TkvThread* T, TkvDataSourceDataBase& D, TkvDataSet& Details, TkvDataSet& Rules, TkvInt64List& Results) {
          EvaluateWordKeyRules(T, *L.Songs, u"song", D, Details, Rules, Results, SongFlags, SongFlagsHigh);
        });
    Shown = Data.CollectionIDs->Count();
  }
  State.counters["rows"] = double(Shown);
}
BENCHMARK(BM_CollectionContainsAmazing)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Baseline: the word search of the rule's text over the same candidates.
void BM_SearchWordKeysAlone(benchmark::State& State) {
  TLibrary& L = Library();
  int64_t Found = 0;
  for (auto _ : State) {
    const TkvSearchData Search(u"amazing", 255);
    TkvInt64List IDs;
    IDs.Assign(L.AllIDs);
    SearchWordKeys(nullptr, *L.Songs, u"song", Search, 255, IDs, SongFlags, SongFlagsHigh);
    Found = IDs.Count();
  }
  State.counters["rows"] = double(Found);
}
BENCHMARK(BM_SearchWordKeysAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  GFolder = benchlibrary::MakeBenchFolder("collections");
  return benchlibrary::RunInOwnRoot(argc, argv, GFolder);
}
