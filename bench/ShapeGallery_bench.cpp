// Opening the shape gallery, as every picker popup does, over a main list of 500 shapes.
// Cold (no database yet): Init beside the same schema and the same rows written with
// prepared statements in one transaction (target: at most 1.5 x). Warm (nothing changed):
// Init beside the engine running the queries Init runs (target: at most 2 x).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KV.AdvEditUtils.h"
#include "KV.SQLite3.h"
#include "KV.ShapeList.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

using namespace SQLite3;

// 500 shapes in all. Item i of category c is numbered c * 25 + i, so category 3, item 4 is "Shape
// 79".
constexpr int kCategories = 20, kPerCategory = 25;

struct TItem {
  std::string Name, Tags, XML;
};

// The process id keeps two runs at the same time out of each other's files, since main deletes the
// whole folder at the end.
std::string Folder() {
  static const std::string Dir =
      std::filesystem::temp_directory_path() / ("lmr-gallery-bench-" + std::to_string(getpid()));
  return Dir;
}

// Built on first use and unchanged afterwards. The prepared inserts bind pointers into these
// strings without copying, so the items must stay where they are.
const std::vector<std::vector<TItem>>& Items() {
  static const std::vector<std::vector<TItem>> All = [] {
    std::vector<std::vector<TItem>> R(kCategories);
    for (int c = 0; c < kCategories; ++c)
      for (int i = 0; i < kPerCategory; ++i) {
        const std::string N = std::to_string(c * kPerCategory + i);
        // Of the five tag words three are the same everywhere, one is shared by a category and one
        // is unique, so both reused and new words are exercised.
        R[c].push_back({"Shape " + N, "shape number" + N + " group" + std::to_string(c) + " common outline",
                        "<spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"914400\" cy=\"914400\"/></a:xfrm>"
                        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></spPr>"});
      }
    return R;
  }();
  return All;
}

// The main list, written once; the folder holds nothing else but the database.
void WriteList() {
  std::filesystem::create_directories(Folder());
  std::string X = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<shapes xmlns:a=\"urn:a\"><shapelist>";
  for (int c = 0; c < kCategories; ++c) {
    X += "<category name=\"Category " + std::to_string(c) + "\">";
    // The text goes in unescaped, so names and tags must not contain quotes, ampersands or angle
    // brackets. The root declares the prefix "a" that the item XML uses.
    for (const TItem& I : Items()[c]) X += "<item name=\"" + I.Name + "\" tags=\"" + I.Tags + "\">" + I.XML + "</item>";
    X += "</category>";
  }
  X += "</shapelist></shapes>\n";
  FILE* F = fopen((Folder() + "/KV.ShapesList.xml").c_str(), "wb");
  fwrite(X.data(), 1, X.size(), F);
  fclose(F);
}

String MainFile() { return UTF8ToUTF16(Folder() + "/KV.ShapesList.xml"); }
// The main file's name has no dot before "List", so this mask does not match it and the list is
// not picked up a second time.
String Mask() { return UTF8ToUTF16(Folder() + "/*.List.xml"); }
// This has to be the name the gallery gives its database in this folder; otherwise the cold
// benchmark would delete nothing and measure a warm start.
std::string DBFile() { return Folder() + "/shapes.1.db"; }

// The journal goes too, because SQLite could take a leftover one for an interrupted transaction of
// the next database with that name. Removing a file that does not exist is no error.
void RemoveDB(const std::string& F) {
  std::filesystem::remove(F);
  std::filesystem::remove(F + "-journal");
}

void BM_InitCold(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    RemoveDB(DBFile());
    State.ResumeTiming();
    // The list lives inside the loop body, so its construction and destruction are timed along
    // with Init.
    TkvShapeList L(MainFile(), Mask());
    L.Init();
    benchmark::DoNotOptimize(L.CategoryCount());
  }
}

// The length -1 reads the text up to its terminator. The caller owns the statement and must
// finalize it; it is null if the SQL does not compile.
sqlite3_stmt* Prepare(sqlite3* DB, const char* SQL) {
  sqlite3_stmt* S = nullptr;
  const String Text = UTF8ToUTF16(SQL);
  sqlite3_prepare16_v2(DB, Text.c_str(), -1, &S, nullptr);
  return S;
}

// An INSERT completes in one step. The reset makes the statement ready for new bindings and
// another run.
void Run(sqlite3_stmt* S) {
  sqlite3_step(S);
  sqlite3_reset(S);
}

void BM_PreparedInsertsCold(benchmark::State& State) {
  // The words of every item as the gallery splits them, made beforehand.
  std::vector<std::vector<std::string>> Words;
  for (const auto& C : Items())
    for (const TItem& I : C) {
      // dupIgnore drops a word repeated within one item, so each shape is linked to a word at most
      // once.
      TStringList L(dupIgnore, true, false);
      SplitWordsToList(UTF8ToUTF16(I.Tags), 1, L);
      std::vector<std::string>& W = Words.emplace_back();
      for (int32_t k = 0; k < L.Count(); ++k) W.push_back(UTF16ToUTF8(L.Get(k)));
    }
  const std::string Schema = UTF16ToUTF8(TkvShapeList::SchemaScript());
  const std::string File = Folder() + "/prepared.db";
  for (auto _ : State) {
    State.PauseTiming();
    RemoveDB(File);
    State.ResumeTiming();
    sqlite3* DB = nullptr;
    sqlite3_open(File.c_str(), &DB);
    sqlite3_exec(DB, "PRAGMA foreign_keys=ON;", nullptr, nullptr, nullptr);
    sqlite3_exec(DB, Schema.c_str(), nullptr, nullptr, nullptr);
    // Without a surrounding transaction each INSERT would commit on its own, and the commits would
    // outweigh the inserts being measured.
    sqlite3_exec(DB, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    // The file row gets the fixed rowid 1, which the file_category statement below repeats as its
    // file_id.
    sqlite3_stmt* FileSt = Prepare(DB, "INSERT INTO file (rowid, filename, modified_date) VALUES (1, ?, ?)");
    sqlite3_stmt* CatSt = Prepare(DB, "INSERT INTO category (name) VALUES (?)");
    sqlite3_stmt* FCSt = Prepare(DB, "INSERT INTO file_category (file_id, category_id, order_index) VALUES (1, ?, ?)");
    sqlite3_stmt* ShapeSt =
        Prepare(DB, "INSERT INTO shape_item (file_category_id, name, xml, type, order_index) VALUES (?, ?, ?, 0, ?)");
    sqlite3_stmt* WordSt = Prepare(DB, "INSERT INTO word_list (word) VALUES (?)");
    sqlite3_stmt* KeySt = Prepare(DB, "INSERT INTO word_key (link_id, word_list_id, field_flag) VALUES (?, ?, 1)");
    sqlite3_bind_text(FileSt, 1, "KV.ShapesList.xml", -1, SQLITE_STATIC);
    sqlite3_bind_int64(FileSt, 2, 133000000000000000);
    Run(FileSt);
    std::map<std::string, int64_t> WordIDs;
    // Counts items across categories. Words was filled in the same nested order, so category 3,
    // item 4 finds its words at index 79.
    size_t Item = 0;
    for (int c = 0; c < kCategories; ++c) {
      const std::string Cat = "Category " + std::to_string(c);
      // SQLITE_STATIC makes SQLite keep the pointer rather than copy the text, so the string must
      // live until Run has stepped the statement.
      sqlite3_bind_text(CatSt, 1, Cat.c_str(), -1, SQLITE_STATIC);
      Run(CatSt);
      // Each new id must be fetched before the next INSERT replaces it: first the category's, then
      // the file_category row's, which all shapes of the category refer to.
      sqlite3_bind_int64(FCSt, 1, sqlite3_last_insert_rowid(DB));
      sqlite3_bind_int(FCSt, 2, c + 1);
      Run(FCSt);
      const int64_t FC = sqlite3_last_insert_rowid(DB);
      int Order = 1;
      for (const TItem& I : Items()[c]) {
        sqlite3_bind_int64(ShapeSt, 1, FC);
        sqlite3_bind_text(ShapeSt, 2, I.Name.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(ShapeSt, 3, I.XML.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(ShapeSt, 4, Order++);
        Run(ShapeSt);
        const int64_t ShapeID = sqlite3_last_insert_rowid(DB);
        for (const std::string& W : Words[Item]) {
          // A word is inserted the first time it appears and its id remembered. "common" is stored
          // once for the first shape, and the other 499 only add a word_key row.
          auto It = WordIDs.find(W);
          if (It == WordIDs.end()) {
            sqlite3_bind_text(WordSt, 1, W.c_str(), -1, SQLITE_STATIC);
            Run(WordSt);
            It = WordIDs.emplace(W, sqlite3_last_insert_rowid(DB)).first;
          }
          sqlite3_bind_int64(KeySt, 1, ShapeID);
          sqlite3_bind_int64(KeySt, 2, It->second);
          Run(KeySt);
        }
        ++Item;
      }
    }
    // The statements must be finalized before the close, as sqlite3_close refuses a connection
    // that still has some.
    for (sqlite3_stmt* S : {FileSt, CatSt, FCSt, ShapeSt, WordSt, KeySt}) sqlite3_finalize(S);
    sqlite3_exec(DB, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(DB);
  }
}

void BM_InitWarm(benchmark::State& State) {
  RemoveDB(DBFile());
  // The untimed first Init builds the database. The temporary is gone at the end of the statement,
  // so every timed Init opens an existing database with a new object.
  TkvShapeList(MainFile(), Mask()).Init();
  for (auto _ : State) {
    TkvShapeList L(MainFile(), Mask());
    L.Init();
    benchmark::DoNotOptimize(L.CategoryCount());
  }
}

// What a warm Init asks of the engine: open with the connection's settings, look at the
// list's time, the file rows in an immediate transaction, the category rows.
void BM_RawWarmQueries(benchmark::State& State) {
  RemoveDB(DBFile());
  TkvShapeList(MainFile(), Mask()).Init();
  const std::string List = Folder() + "/KV.ShapesList.xml";
  // Steps through all rows and reads two columns of each, so the engine really delivers the data.
  // It also finalizes the statement, which the caller must not use again.
  auto ReadAll = [](sqlite3_stmt* S) {
    int64_t Sum = 0;
    while (sqlite3_step(S) == SQLITE_ROW) Sum += sqlite3_column_int64(S, 0) + sqlite3_column_bytes(S, 1);
    sqlite3_finalize(S);
    return Sum;
  };
  for (auto _ : State) {
    struct stat St;
    stat(List.c_str(), &St);
    sqlite3* DB = nullptr;
    sqlite3_open(DBFile().c_str(), &DB);
    sqlite3_exec(DB, "PRAGMA foreign_keys=ON;PRAGMA busy_timeout=1000;", nullptr, nullptr, nullptr);
    sqlite3_exec(DB, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
    int64_t Sum = ReadAll(Prepare(DB, "SELECT rowid, filename, modified_date FROM file"));
    sqlite3_exec(DB, "COMMIT;", nullptr, nullptr, nullptr);
    Sum += ReadAll(Prepare(DB,
                           "SELECT category.rowid, category.name FROM category INNER JOIN file_category ON "
                           "category.rowid=file_category.category_id ORDER BY file_category.file_id, "
                           "file_category.order_index"));
    sqlite3_close(DB);
    // The sum and the file size are handed on as used results, so the reads that produce them
    // cannot be dropped as dead code.
    benchmark::DoNotOptimize(Sum + St.st_size);
  }
}

BENCHMARK(BM_InitCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreparedInsertsCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InitWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawWarmQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  TkvSQLite3Dependecies::CheckForErrors();
  // The list file must exist before any benchmark opens a gallery on it.
  WriteList();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(Folder());
  return 0;
}
