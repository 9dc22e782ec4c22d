// The search-key rebuild of a library of 5,000 songs, in one run: RebuildKeys over the data
// folder (the other libraries empty) beside bare INSERTs of the same word rows (the words
// and keys the rebuild wrote, inserted through the SQL layer into empty keys tables in one
// transaction). Target <= 2x.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchLibraryRoot.h"
#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.LocalReadyState.DB.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.RebuildKeys.h"
#include "System.SysUtils.h"

namespace {

namespace fs = std::filesystem;
// Builds a song library on disk, times one key rebuild over it, then times a plain replay of the
// rows that rebuild produced. MakeLibrary fills the data folder before the timed loop.
// BM_RebuildKeys runs the rebuild, reads SongKeys.db back into memory and inserts the same rows
// into a new keys database in a sibling folder. Both paths lie under the one directory that
// Folder() returns, which main also hands to the runner. The counters carry the separate figures,
// since the benchmark's own time spans both parts and the copying between them.
constexpr int kSongs = 5000;

// The directory is made at the first call, which is main's argument to RunInOwnRoot; later calls
// return the same path.
std::string Folder() {
  static const std::string Dir = benchlibrary::MakeBenchFolder("rebuildkeys");
  return Dir;
}

// Nanoseconds since T0; the counters divide by 1e6 to give milliseconds.
double Elapsed(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - T0).count();
}

const char16_t* const kVocabulary[] = {
    u"grace", u"sweet", u"sound",  u"saved",    u"wretch",  u"lost",  u"found",   u"blind",  u"see",      u"heart",
    u"fear",  u"hour",  u"first",  u"believed", u"dangers", u"toils", u"snares",  u"come",   u"safe",     u"far",
    u"home",  u"lead",  u"lord",   u"promised", u"good",    u"hope",  u"secures", u"shield", u"portion",  u"life",
    u"flesh", u"fail",  u"mortal", u"cease",    u"possess", u"veil",  u"joy",     u"peace",  u"earth",    u"dissolve",
    u"snow",  u"sun",   u"shine",  u"god",      u"called",  u"below", u"forever", u"mine",   u"thousand", u"years"};
constexpr int kVocabularySize = sizeof(kVocabulary) / sizeof(kVocabulary[0]);

// The words of song I: four lines of eight words from the vocabulary.
String Lyrics(int I) {
  String S;
  uint32_t X = static_cast<uint32_t>(I) * 2654435761u + 1;
  for (int Line = 0; Line < 4; ++Line) {
    for (int W = 0; W < 8; ++W) {
      // The index comes from the upper 16 bits, because the low bits of such a generator repeat
      // after short periods. For song 1 the first step gives X = 2522823939; shifted right by 16
      // that is 38495, and 38495 % 50 = 45 picks "below".
      X = X * 1103515245u + 12345u;
      if (W > 0) S += u" ";
      S += kVocabulary[(X >> 16) % kVocabularySize];
    }
    S += u"\r\n";
  }
  return S;
}

// A data folder with every library database and kSongs songs with their words (rich text
// as the song writer stores it), written once.
String MakeLibrary() {
  // The path ends in a slash because file names are appended to it directly, here and in the
  // benchmark.
  const String Data = UTF8ToUTF16(Folder() + "/library/");
  ForceDirectories(Data);
  for (int32_t I = 0; I < TlmDatabase::DBCount; ++I) TlmDatabase::CreateDB(I, Data + TlmDatabase::DBFileName(I), u"");
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(Data, std::vector<int32_t>{0, 2});
  // One transaction holds all 10,000 inserts, so they do not each pay for a commit.
  DB->BeginTransactionImmediate();
  for (int I = 1; I <= kSongs; ++I) {
    TkvSongData Song;
    Song.Words = Lyrics(I);
    Song.PlainText = true;
    // The plain words go through a presentation and back, so that Stored.Words has the stored
    // form. The loader hands the new object out through Raw, and P frees it at the end of the
    // pass.
    TkvPresentation* Raw = nullptr;
    TkvPresentationsLoader::CreateUpdateSongPresentation(nullptr, Raw, nullptr, nullptr, Song, ptSong);
    std::unique_ptr<TkvPresentation> P(Raw);
    const TkvSongData Stored = TkvPresentationsLoader::PresentationToSongData(P.get());
    DB->ExecSQL(
        SQLFormat(u"INSERT INTO song (rowid, song_item_uid, title, author, copyright, reference_number) "
                  u"VALUES (%d, %s, %s, %s, %s, %s)",
                  {I, QuotedStr(Format(u"SONG-%d", {I})), QuotedStr(Format(u"Song of grace number %d", {I})),
                   QuotedStr(u"John Newton"), QuotedStr(u"Public Domain"), QuotedStr(Format(u"%d", {I}))}));
    DB->ExecSQL(SQLFormat(u"INSERT INTO word (song_id, words) VALUES (%d, %s)", {I, QuotedStr(Stored.Words)}));
  }
  DB->Commit();
  return Data;
}

// One word_key row, its members in the column order of the SELECT that fills it.
struct TKey {
  int64_t Link, Word, Flag;
};

void BM_RebuildKeys(benchmark::State& State) {
  const String Data = MakeLibrary();
  TlmFileMgr* FM = GetFileMgr();
  double Rebuild = 0, Bare = 0;
  int64_t KeyCount = 0, WordCount = 0;
  for (auto _ : State) {
    auto T0 = std::chrono::steady_clock::now();
    TkvRebuildKeys::RebuildKeys(FM, Data, [](const String&, int64_t, int64_t) {});
    Rebuild = Elapsed(T0);

    // The rows the rebuild wrote.
    std::vector<String> Words;
    std::vector<TKey> Keys;
    {
      // Copying the rows into memory between the two timings keeps reading out of both figures.
      TkvSQLDB Src(Data + u"SongKeys.db", false, String());
      auto W = Src.ExecSQLResultTable(u"SELECT rowid, word FROM word_list ORDER BY rowid");
      for (bool Ok = W->First(); Ok && !W->Eof(); Ok = W->Next()) Words.push_back(W->GetField(1)->AsString());
      auto K = Src.ExecSQLResultTable(u"SELECT link_id, word_list_id, field_flag FROM word_key ORDER BY rowid");
      for (bool Ok = K->First(); Ok && !K->Eof(); Ok = K->Next())
        Keys.push_back({K->GetField(0)->AsInt64(), K->GetField(1)->AsInt64(), K->GetField(2)->AsInt64()});
    }
    WordCount = static_cast<int64_t>(Words.size());
    KeyCount = static_cast<int64_t>(Keys.size());

    const String Bench = UTF8ToUTF16(Folder() + "/bare/");
    // Any earlier copy is removed, so the replay starts from empty tables.
    fs::remove_all(UTF16ToUTF8(Bench));
    ForceDirectories(Bench);
    TlmDatabase::CreateDB(1, Bench + u"SongKeys.db", u"");
    // The clock restarts after the database is created; opening it, formatting the statements, the
    // commit and closing it all count.
    T0 = std::chrono::steady_clock::now();
    {
      TkvSQLDB DB(Bench + u"SongKeys.db", false, String());
      DB.BeginTransactionImmediate();
      for (const String& W : Words) DB.ExecSQL(SQLFormat(u"INSERT INTO word_list (word) VALUES (%s)", {QuotedStr(W)}));
      for (const TKey& K : Keys)
        DB.ExecSQL(SQLFormat(u"INSERT OR REPLACE INTO word_key (link_id, word_list_id, field_flag) VALUES (%d, %d, %d)",
                             {K.Link, K.Word, K.Flag}));
      DB.Commit();
    }
    Bare = Elapsed(T0);
  }
  State.counters["rebuild_ms"] = Rebuild / 1e6;
  State.counters["bare_inserts_ms"] = Bare / 1e6;
  State.counters["ratio"] = Bare > 0 ? Rebuild / Bare : 0;
  State.counters["keys"] = static_cast<double>(KeyCount);
  State.counters["words"] = static_cast<double>(WordCount);
}

}  // namespace

BENCHMARK(BM_RebuildKeys)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchlibrary::RunInOwnRoot(argc, argv, Folder()); }
