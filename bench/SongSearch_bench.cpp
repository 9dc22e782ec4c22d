// The library search's hot paths on the seeded song corpus (bench/SongCorpus, 10,000 songs),
// one run each, each beside its baseline in the same run; the summary at the end prints the
// pairs and their ratios.
//  - Indexing: the search keys of 10,000 songs (title, author, copyright, administrator,
//    reference number and the words of the rich-text lyrics) written by AddSongWords in one
//    transaction, beside raw prepared sqlite3 inserts of the same word and key rows into
//    empty keys tables. Target <= 2x.
//  - Word search: SearchWordKeys over every song for typed texts, beside the same queries
//    run raw with an std::unordered_set intersection (for information; the list's
//    keystroke cases measure the targets). The raw side has no phrase check: for the
//    phrase case it stops after the words.
// More cases join as functions registered below; each records its figures with Record.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BenchFigures.h"
#include "BenchLibraryRoot.h"
#include "BenchRawSearch.h"
#include "KV.AdvEditRTF.h"
#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.SQLite3.h"
#include "KV.SearchUtils.h"
#include "KV.WordKeys.h"
#include "LM.Database.h"
#include "SongCorpus.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

using benchfigures::Record;

using namespace SQLite3;
namespace fs = std::filesystem;

constexpr int32_t kSongs = 10000;

std::string Folder() {
  static const std::string Dir = benchlibrary::MakeBenchFolder("songsearch");
  return Dir;
}

double ElapsedMs(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
}

// The song list's indexed fields, as the list describes them.
const TkvWordKeyFlags kSongFields[] = {
    {2, u"title", false, true, u"Title", u""},
    {4, u"author", false, true, u"Author", u""},
    {8, u"copyright", false, true, u"Copyright", u""},
    {64, u"administrator", false, true, u"Administrator", u""},
    {128, u"reference_number", false, true, u"Reference", u""},
    {1, u"word.words", true, true, u"Words", u"LEFT JOIN word ON word.song_id=song.rowid"},
};
constexpr int32_t kSongFieldsHigh = sizeof(kSongFields) / sizeof(kSongFields[0]) - 1;

void BM_IndexSongs(benchmark::State& State) {
  double Index = 0, Raw = 0;
  int64_t Words = 0, Keys = 0;
  for (auto _ : State) {
    const String Data = UTF8ToUTF16(Folder() + "/index/");
    fs::remove_all(UTF16ToUTF8(Data));
    ForceDirectories(Data);
    for (int32_t I : {0, 1, 2}) TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"");
    std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(Data, ptSong);
    songcorpus::InsertSongRows(*DB, kSongs);

    // For information: reading the rows and listing their words alone (no keys written).
    auto T0 = std::chrono::steady_clock::now();
    {
      std::unique_ptr<TkvDataSet> Rows = DB->ExecSQLResultTable(
          u"SELECT s.rowid, s.title, s.author, s.copyright, s.administrator, s.reference_number, w.words FROM song s "
          u"LEFT JOIN word w ON w.song_id=s.rowid ORDER BY s.rowid");
      int64_t Listed = 0;
      for (bool Ok = Rows->First(); Ok && !Rows->Eof(); Ok = Rows->Next()) {
        TStringList List(dupIgnore, true, false);
        RTFToWordList(Rows->FieldByName(u"words")->AsString(), List, 1);
        for (const char16_t* F : {u"title", u"author", u"copyright", u"administrator", u"reference_number"})
          SplitWordsToList(Rows->FieldByName(F)->AsString(), 2, List);
        Listed += List.Count();
      }
      benchmark::DoNotOptimize(Listed);
    }
    State.counters["listing_words_ms"] = ElapsedMs(T0);

    T0 = std::chrono::steady_clock::now();
    DB->BeginTransactionImmediate();
    songcorpus::IndexSongs(*DB, kSongs);
    DB->Commit();
    Index = ElapsedMs(T0);

    // The rows the indexing wrote, inserted raw into empty tables.
    std::vector<std::string> WordRows;
    std::vector<std::array<int64_t, 3>> KeyRows;
    {
      auto W = DB->ExecSQLResultTable(u"SELECT word FROM songkeys.word_list ORDER BY rowid");
      for (bool Ok = W->First(); Ok && !W->Eof(); Ok = W->Next())
        WordRows.push_back(UTF16ToUTF8(W->GetField(0)->AsString()));
      auto K =
          DB->ExecSQLResultTable(u"SELECT link_id, word_list_id, field_flag FROM songkeys.word_key ORDER BY rowid");
      for (bool Ok = K->First(); Ok && !K->Eof(); Ok = K->Next())
        KeyRows.push_back({K->GetField(0)->AsInt64(), K->GetField(1)->AsInt64(), K->GetField(2)->AsInt64()});
    }
    DB.reset();
    Words = static_cast<int64_t>(WordRows.size());
    Keys = static_cast<int64_t>(KeyRows.size());
    const String Bare = UTF8ToUTF16(Folder() + "/bare/");
    fs::remove_all(UTF16ToUTF8(Bare));
    ForceDirectories(Bare);
    TlmDatabase::CreateDB(1, Bare + u"SongKeys.db", u"");
    T0 = std::chrono::steady_clock::now();
    sqlite3* Raw3 = nullptr;
    sqlite3_open(UTF16ToUTF8(Bare + u"SongKeys.db").c_str(), &Raw3);
    sqlite3_exec(Raw3, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    sqlite3_stmt* InsWord = nullptr;
    sqlite3_stmt* InsKey = nullptr;
    sqlite3_prepare16_v2(Raw3, u"INSERT INTO word_list (word) VALUES (?)", -1, &InsWord, nullptr);
    sqlite3_prepare16_v2(Raw3, u"INSERT OR REPLACE INTO word_key (link_id, word_list_id, field_flag) VALUES (?, ?, ?)",
                         -1, &InsKey, nullptr);
    for (const std::string& W : WordRows) {
      sqlite3_bind_text(InsWord, 1, W.data(), static_cast<int>(W.size()), SQLITE_STATIC);
      sqlite3_step(InsWord);
      sqlite3_reset(InsWord);
    }
    for (const auto& K : KeyRows) {
      for (int C = 0; C < 3; ++C) sqlite3_bind_int64(InsKey, C + 1, K[static_cast<size_t>(C)]);
      sqlite3_step(InsKey);
      sqlite3_reset(InsKey);
    }
    sqlite3_finalize(InsWord);
    sqlite3_finalize(InsKey);
    sqlite3_exec(Raw3, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(Raw3);
    Raw = ElapsedMs(T0);
  }
  State.counters["words"] = static_cast<double>(Words);
  State.counters["keys"] = static_cast<double>(Keys);
  Record(State, "index 10,000 songs", Index, Raw, "raw prepared inserts");
}

// The corpus, opened once for the searches.
TkvSQLDB& SearchDB() {
  static std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(songcorpus::CorpusDataFolder(kSongs), ptSong);
  return *DB;
}

void BM_SearchWordKeys(benchmark::State& State, const char16_t* Text, int32_t Mask, const char* Name) {
  TkvSQLDB& DB = SearchDB();
  TkvInt64List All;
  std::vector<int64_t> AllIds;
  for (int32_t I = 1; I <= kSongs; ++I) {
    All.Add(I);
    AllIds.push_back(I);
  }
  const TkvSearchData Search(Text, Mask);
  double Ours = 0, Raw = 0;
  size_t Found = 0, RawFound = 0;
  sqlite3* Raw3 = nullptr;
  sqlite3_open(UTF16ToUTF8(songcorpus::CorpusDataFolder(kSongs) + u"SongKeys.db").c_str(), &Raw3);
  for (auto _ : State) {
    TkvInt64List Ids;
    Ids.Assign(All);
    auto T0 = std::chrono::steady_clock::now();
    SearchWordKeys(nullptr, DB, u"song", Search, Mask, Ids, kSongFields, kSongFieldsHigh);
    Ours += ElapsedMs(T0);
    Found = static_cast<size_t>(Ids.Count());
    T0 = std::chrono::steady_clock::now();
    RawFound = benchrawsearch::RawWordSearch(Raw3, Search, Mask, AllIds);
    Raw += ElapsedMs(T0);
  }
  sqlite3_close(Raw3);
  const double N = static_cast<double>(State.iterations());
  State.counters["found"] = static_cast<double>(Found);
  State.counters["raw_found"] = static_cast<double>(RawFound);
  Record(State, Name, Ours / N, Raw / N, "raw SQL + unordered_set");
}

BENCHMARK(BM_IndexSongs)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchWordKeys, a, u"a", 255, "search \"a\" mask 255")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchWordKeys, amazing_gr, u"amazing gr", 255, "search \"amazing gr\" mask 255")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchWordKeys, amazing_gr_title, u"amazing gr", 2, "search \"amazing gr\" mask 2")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchWordKeys, open_start, u"*ace", 255, "search \"*ace\" mask 255")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchWordKeys, phrase, u"\"amazing grace\"", 255, "search phrase \"amazing grace\" 255")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int Result = benchlibrary::RunInOwnRoot(argc, argv, Folder());
  benchfigures::PrintFigures();
  return Result;
}
