// 100,000 rows inserted in one transaction and read back into a data set, through the SQL
// layer and with the engine's calls directly; the layer should stay within 1.5 x.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "KV.DataSet.h"
#include "KV.SQLDB.h"
#include "KV.SQLite3.h"
#include "System.SysUtils.h"

namespace {

using namespace SQLite3;

constexpr int kRows = 100000;

// Returns a path in a folder named after the process id, so runs side by side do not share files.
// The journal goes along with the database, because SQLite would try to roll a leftover one back
// into the new file. Removing a file that does not exist is no error.
std::string FreshFile(const char* Name) {
  const std::string dir = std::filesystem::temp_directory_path() / ("lmr-sqlite-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string f = dir + "/" + Name;
  std::filesystem::remove(f);
  std::filesystem::remove(f + "-journal");
  return f;
}

// An INTEGER PRIMARY KEY is SQLite's rowid, so the inserts leave song_id out and the rows are
// numbered from 1.
const char16_t* kSchema = u"CREATE TABLE song (song_id INTEGER PRIMARY KEY, title TEXT, plays INT32, added INTEGER)";

void BM_Layer(benchmark::State& State) {
  for (auto _ : State) {
    // Creating the file and the table is inside the timed loop here and in BM_Raw, so it weighs on
    // both alike.
    const std::string file = FreshFile("layer.db");
    TkvSQLDB db(UTF8ToUTF16(file), false, u"");
    db.ExecSQL(kSchema);
    // One transaction for all rows: otherwise every insert would commit, and the disk would
    // outweigh the layer's own cost.
    db.BeginTransactionImmediate();
    for (int i = 0; i < kRows; ++i)
      db.ExecSQL(SQLFormat(u"INSERT INTO song (title, plays, added) VALUES ('Song %d', %d, %d)",
                           {i, i % 100, int64_t(i) * 1000}));
    db.Commit();
    TkvDataSet t;
    db.ExecSQLWithTable(u"SELECT song_id, title, plays, added FROM song", t, false);
    benchmark::DoNotOptimize(t.RecordCount());
  }
}

void BM_Raw(benchmark::State& State) {
  for (auto _ : State) {
    const std::string file = FreshFile("raw.db");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, UTF16ToUTF8(kSchema).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
      // The same work as the layer's: a text per row, prepared from UTF-16.
      const String sql =
          Format(u"INSERT INTO song (title, plays, added) VALUES ('Song %d', %d, %d)", {i, i % 100, int64_t(i) * 1000});
      sqlite3_stmt* st = nullptr;
      // The length of -1 makes SQLite read up to the terminating zero. The statement is compiled
      // anew for each row, as its values are part of the text: row 250 inserts 'Song 250', 50 and
      // 250000.
      sqlite3_prepare16_v2(db, sql.c_str(), -1, &st, nullptr);
      sqlite3_step(st);
      sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    TkvDataSet t;
    TkvField* id = t.AddField(u"song_id", dtInt64);
    TkvField* title = t.AddField(u"title", dtStr);
    TkvField* plays = t.AddField(u"plays", dtInt);
    TkvField* added = t.AddField(u"added", dtInt64);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare16_v2(db, u"SELECT song_id, title, plays, added FROM song", -1, &st, nullptr);
    // One string serves all rows, so its buffer is reused instead of allocated for each title.
    std::string text;
    while (sqlite3_step(st) == SQLITE_ROW) {
      t.AddRecord();
      const int64_t a = sqlite3_column_int64(st, 0);
      id->SetData(&a);
      text.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                  static_cast<size_t>(sqlite3_column_bytes(st, 1)));
      title->SetData(&text);
      const int32_t p = sqlite3_column_int(st, 2);
      plays->SetData(&p);
      const int64_t d = sqlite3_column_int64(st, 3);
      added->SetData(&d);
    }
    // The statement has to be finalized first; sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(t.RecordCount());
  }
}

BENCHMARK(BM_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TkvSQLite3Dependecies::CheckForErrors();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The folder name is built here a second time and must match the one in FreshFile, or the
  // databases stay behind.
  std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                              ("lmr-sqlite-bench-" + std::to_string(getpid())));
  return 0;
}
