// A live use of a logged song (AddAction with saProject) beside the same statements through
// the engine's calls directly: open the log, begin immediate, read the song row, insert the
// action, commit, close. The log should stay within 1.5 x.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "KV.SQLBase.h"
#include "KV.SQLite3.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.PresentationsLoader.h"
#include "LM.SongActivity.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"

namespace {

using namespace SQLite3;

// A data folder with a fresh song log holding one song.
std::string Folder(const char* Name) {
  // The process id in the path keeps two runs at the same time apart, and Name keeps the two
  // benchmarks' logs apart. The result ends in a slash, so a caller can append a file name
  // directly.
  const std::string Dir =
      std::filesystem::temp_directory_path() / ("lmr-songlog-bench-" + std::to_string(::getpid())) / Name;
  // The library may call a benchmark function several times while it settles the iteration count;
  // clearing the folder gives each call a new log instead of one grown by the call before.
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  TlmDatabase::CreateDB(12, UTF8ToUTF16(Dir + "/SongHistory.db"), u"");
  return Dir + "/";
}

TkvSongData Song() {
  TkvSongData D;
  D.GlobalUID = u"{5B0E8C2A-4A7D-4C3E-9A51-7E2D6F1B3C90}";
  D.Title = u"Amazing Grace";
  D.Author = u"John Newton";
  D.ReferenceNumber = u"22025";
  D.ProviderID = -1;
  return D;
}

void BM_AddActionProject(benchmark::State& State) {
  TlmFileMgr* FM = GetFileMgr();
  FM->SetDataPathOverride(UTF8ToUTF16(Folder("layer")));
  const TkvSongData D = Song();
  // Runs before the timed loop, so what the song's first use costs is not counted.
  GetSongActivity().AddAction(*FM, D, saCopy);
  for (auto _ : State) GetSongActivity().AddAction(*FM, D, saProject);
}

void BM_RawStatements(benchmark::State& State) {
  const std::string File = Folder("raw") + "SongHistory.db";
  {
    sqlite3* DB = nullptr;
    sqlite3_open(File.c_str(), &DB);
    // The uid must equal the GlobalUID in Song(): otherwise the timed SELECT finds no row, SongID
    // stays 0 and the actions are inserted under song 0 without any error showing.
    sqlite3_exec(DB,
                 "INSERT INTO song (song_uid, title, reference_number, provider_id) VALUES "
                 "('{5B0E8C2A-4A7D-4C3E-9A51-7E2D6F1B3C90}', 'Amazing Grace', '22025', -1)",
                 nullptr, nullptr, nullptr);
    sqlite3_close(DB);
  }
  const TkvSongData D = Song();
  for (auto _ : State) {
    // Opening and closing belong to the timed work, so no prepared statement carries over from one
    // iteration to the next.
    sqlite3* DB = nullptr;
    sqlite3_open_v2(File.c_str(), &DB, SQLITE_OPEN_READWRITE, nullptr);
    // Takes the write lock before the read, so no other connection can write between the SELECT
    // and the INSERT.
    sqlite3_exec(DB, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    // The same texts as the log's, prepared from UTF-16.
    const String Select = SQLFormat(u"SELECT * FROM song WHERE song_uid=%s LIMIT 1", {QuotedStr(D.GlobalUID)});
    sqlite3_stmt* St = nullptr;
    sqlite3_prepare16_v2(DB, Select.c_str(), -1, &St, nullptr);
    int64_t SongID = 0;
    if (sqlite3_step(St) == SQLITE_ROW) {
      SongID = sqlite3_column_int64(St, 0);
      // Fetching each column as UTF-16 makes the row's text conversion count; DoNotOptimize keeps
      // the unused results from being dropped.
      for (int C = 0; C < sqlite3_column_count(St); ++C) benchmark::DoNotOptimize(sqlite3_column_text16(St, C));
    }
    // St is reused for the insert below, and sqlite3_close refuses a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(St);
    const String Insert = SQLFormat(u"INSERT INTO action (song_id, date, action_type) VALUES (%d, %d, %d)",
                                    {SongID, DateTimeToSQLTimeUTC(Now()), int32_t(saProject)});
    sqlite3_prepare16_v2(DB, Insert.c_str(), -1, &St, nullptr);
    sqlite3_step(St);
    sqlite3_finalize(St);
    sqlite3_exec(DB, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(DB);
  }
}

}  // namespace

BENCHMARK(BM_AddActionProject)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_RawStatements)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
int main(int argc, char** argv) {
  TkvSQLite3Dependecies::CheckForErrors();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Must name the same parent folder as Folder() builds, so that both benchmarks' logs go at once.
  std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                              ("lmr-songlog-bench-" + std::to_string(::getpid())));
  return 0;
}
