// The presentations loader against the engine's own calls, in one run:
// - reading a package presentation of 200 slides with six colour and picture elements each
//   (DBToPresentation), beside bare prepare and step loops over the same SELECT statements
//   (recorded from the reader by the engine's statement trace), target <= 3x;
// - the search words of 10,000 library items (AddFileWords in one transaction), beside bare
//   prepared INSERTs of the same word_list and word_key rows, target <= 2x.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchBest.h"
#include "KV.DataSet.h"
#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "KV.SQLite3.h"
#include "LM.Database.h"
#include "LM.Presentations.h"
#include "LM.PresentationsFile.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementImage.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

using namespace SQLite3;

constexpr int kSlides = 200;
constexpr int kItems = 10000;

// The lambda runs on the first call only, so later calls return the same path without emptying the
// folder again. The process id keeps two runs at once apart, and remove_all clears what an earlier
// process with the same id may have left.
std::string Folder() {
  static const std::string Dir = [] {
    const std::string D = std::filesystem::temp_directory_path() / ("lmr-loader-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(D);
    std::filesystem::create_directories(D + "/pkg/media");
    return D;
  }();
  return Dir;
}

// --- The package ---------------------------------------------------------------------------

// A package of one presentation: kSlides slides, each with three colour elements and three
// picture elements (three picture files shared by content, each element its own resource row).
std::unique_ptr<TkvSQLDB> MakePackage(int64_t& PresID) {
  const std::string Dir = Folder();
  std::unique_ptr<TkvSQLDB> DB = TkvPresentationFile::CreateDBLow(UTF8ToUTF16(Dir + "/pkg/main.db"), true);
  std::vector<String> Pictures;
  for (int I = 0; I < 3; ++I) {
    const std::string P = Dir + "/in" + std::to_string(I) + ".jpg";
    FILE* F = std::fopen(P.c_str(), "wb");
    // The three files differ in both size and content: 4096 bytes of 'a', 4097 of 'b' and 4098 of
    // 'c'.
    const std::string Bytes(4096 + I, char('a' + I));
    std::fwrite(Bytes.data(), 1, Bytes.size(), F);
    std::fclose(F);
    Pictures.push_back(UTF8ToUTF16(P));
  }
  // One transaction spans all 200 x 6 = 1,200 elements and their resources; without it SQLite
  // would commit each INSERT on its own.
  DB->BeginTransaction();
  DB->ExecSQL(
      u"INSERT INTO presentation (presentation_uid, presentation_rev_uid, presentation_type, group_level, title) "
      u"VALUES ('BENCH', 'rev', 1, 0, 'Bench')");
  PresID = DB->GetLastInsertRowID();
  for (int S = 0; S < kSlides; ++S) {
    DB->ExecSQL(
        SQLFormat(u"INSERT INTO slide (presentation_id, slide_uid, title, order_index, theme_id, "
                  u"modified_theme_id) VALUES (%d, 'S%d', 'Slide %d', %d, 0, 0)",
                  {PresID, S, S, S}));
    // Taken before the element loop, because the inserts in there move the connection's last row
    // id on.
    const int64_t SlideID = DB->GetLastInsertRowID();
    for (int E = 0; E < 6; ++E) {
      int64_t Background = 0, Foreground = 0;
      int32_t Type;
      if (E < 3) {
        TkvColorResource C;
        C.SetUID(u"COLOR");
        // The multiplication binds before the mask. Slide 1, element 2 gives (1 * 6 + 2) * 977 =
        // 7816; the largest value, 1196 * 977 = 1168492, still fits in 24 bits, so all 600 colours
        // differ.
        C.SetColor(TColor((S * 6 + E) * 977 & 0xFFFFFF));
        Background = TkvPresentationsLoader::ResourceToDB(nullptr, *DB, &C, true);
        Type = etImage;
      } else {
        TkvImageResource R;
        R.SetUID(Format(u"IMG-%d-%d", {S, E}));
        // Elements 3 to 5 take pictures 0 to 2, so each file is used once per slide.
        const String& P = Pictures[static_cast<size_t>(E - 3)];
        String Hash;
        HashFile(2, P, Hash);
        TDateTime Age = 0;
        FileAge(P, Age);
        R.SetFileName(P);
        R.SetOrgFileName(P);
        R.SetFileHash(Hash);
        R.SetFileSize(::FileSize(P));
        R.SetModifiedDate(Age);
        R.SetCopyFile(true);
        Foreground = TkvPresentationsLoader::ResourceToDB(nullptr, *DB, &R, true);
        Type = etImage;
      }
      // Zero means that the element has no such resource and becomes an SQL NULL. Elements 0 to 2
      // thus store a background only, elements 3 to 5 a foreground only.
      auto Id = [](int64_t V) { return V == 0 ? String(u"NULL") : IntToStr(V); };
      DB->ExecSQL(SQLFormat(
          u"INSERT INTO element (slide_id, element_uid, element_type, element_style_type, order_index, x, y, width, "
          u"height, background_resource_id, foreground_resource_id, shape_resource_id, internal_mute, from_master) "
          u"VALUES (%d, 'E%d', %d, 9, %d, 0.125, 0.25, 0.5, 0.375, %s, %s, NULL, 0, 0)",
          {SlideID, E, Type, E, Id(Background), Id(Foreground)}));
    }
  }
  DB->Commit();
  return DB;
}

// The caller owns the returned presentation; each caller here wraps it in a unique_ptr at once.
// The media path is the folder beside the database that MakePackage fills.
TkvPresentation* ReadPackage(TkvSQLDB& DB, int64_t PresID) {
  const String Media = UTF8ToUTF16(Folder() + "/pkg/media/");
  return TkvPresentationsLoader::DBToPresentation(nullptr, nullptr, &DB, String(), nullptr, nullptr, Media, String(),
                                                  PresID, false, true);
}

// The statements one read runs, recorded through the engine's trace.
std::vector<std::string>* gTrace = nullptr;
// SQLite calls this as a traced statement starts. The text is copied into the list because the
// pointer need not outlive the callback.
int TraceStatement(unsigned, void*, void* Stmt, void* Text) {
  (void)Stmt;
  if (gTrace) gTrace->emplace_back(static_cast<const char*>(Text));
  return 0;
}
using TTraceV2 = int (*)(sqlite3*, unsigned, int (*)(unsigned, void*, void*, void*), void*);

std::vector<std::string> RecordSelects(TkvSQLDB& DB, int64_t PresID) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so a second copy is
  // never loaded. Without it the function returns an empty list, which BM_ReadPresentation reports
  // as an error.
  void* Lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
  auto Trace = Lib ? reinterpret_cast<TTraceV2>(dlsym(Lib, "sqlite3_trace_v2")) : nullptr;
  std::vector<std::string> All, Selects;
  if (!Trace) return Selects;
  // The list is in place before tracing starts, and tracing stops before the list is let go, so
  // the callback never sees a dead pointer. Switching it off also keeps its cost out of the timed
  // reads.
  gTrace = &All;
  Trace(DB.Handle(), 1 /* SQLITE_TRACE_STMT */, &TraceStatement, nullptr);
  std::unique_ptr<TkvPresentation> P(ReadPackage(DB, PresID));
  Trace(DB.Handle(), 0, nullptr, nullptr);
  gTrace = nullptr;
  dlclose(Lib);
  // Only texts that begin with upper-case SELECT are kept. Repeats and their order stay, so a
  // query the reader runs once per slide is also run that often by the bare loop.
  for (const std::string& S : All)
    if (S.compare(0, 6, "SELECT") == 0) Selects.push_back(S);
  return Selects;
}

// Every statement prepared (from UTF-16, as the layer does), stepped to its end with each column read as its type,
// finalized.
size_t StepAll(sqlite3* DB, const std::vector<std::string>& Statements) {
  // The sum serves only to make the column reads count: the caller passes it to DoNotOptimize, so
  // the compiler can't drop them.
  size_t Bytes = 0;
  for (const std::string& SQL : Statements) {
    sqlite3_stmt* St = nullptr;
    const String Text = UTF8ToUTF16(SQL);
    if (sqlite3_prepare16_v2(DB, Text.c_str(), -1, &St, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(St) == SQLITE_ROW) {
      const int N = sqlite3_column_count(St);
      for (int C = 0; C < N; ++C) {
        switch (sqlite3_column_type(St, C)) {
          case SQLITE_INTEGER: Bytes += static_cast<size_t>(sqlite3_column_int64(St, C) & 1); break;
          case SQLITE_FLOAT: Bytes += sqlite3_column_double(St, C) > 0 ? 1 : 0; break;
          case SQLITE_TEXT:
            // The text is fetched before its length: sqlite3_column_text may convert the value to
            // UTF-8, and sqlite3_column_bytes then gives the size of that form.
            benchmark::DoNotOptimize(sqlite3_column_text(St, C));
            Bytes += static_cast<size_t>(sqlite3_column_bytes(St, C));
            break;
          case SQLITE_BLOB:
            benchmark::DoNotOptimize(sqlite3_column_blob(St, C));
            Bytes += static_cast<size_t>(sqlite3_column_bytes(St, C));
            break;
          default: break;
        }
      }
    }
    sqlite3_finalize(St);
  }
  return Bytes;
}

// --- The words -------------------------------------------------------------------------------

const char16_t* kWordTables[] = {
    u"CREATE TABLE word_list (rowid INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, word TEXT UNIQUE NOT NULL)",
    u"CREATE TABLE word_key (link_id INTEGER NOT NULL, word_list_id INTEGER NOT NULL, field_flag INTEGER, "
    u"PRIMARY KEY (link_id, word_list_id))"};

// Both sides call this within their timed rounds, so creating the file and tables counts for each.
// A leftover journal has to go with its database, since SQLite could otherwise try to roll it back
// into the new file.
std::unique_ptr<TkvSQLDB> FreshWordsDB(const char* Name) {
  const std::string F = Folder() + "/" + Name;
  std::filesystem::remove(F);
  std::filesystem::remove(F + "-journal");
  auto DB = std::make_unique<TkvSQLDB>(UTF8ToUTF16(F), false, String());
  for (const char16_t* SQL : kWordTables) DB->ExecSQL(SQL);
  return DB;
}

// The library items: a media-like row each, words from a vocabulary of a few thousand.
std::unique_ptr<TkvDataSet> MakeItems() {
  auto Set = std::make_unique<TkvDataSet>();
  for (const char16_t* Name : {u"title", u"author", u"copyright", u"filename", u"description", u"tags", u"folder"})
    Set->AddField(Name, dtStr);
  auto Word = [](int N) { return Format(u"w%dx", {N}); };
  // Item 3001 gets the title "w1x w7x Grace" (3001 % 3000 and 21007 % 3000), author w3001x, file
  // w3001x.mp4, description word w1x and tag w4001x. At multiples of 500 both title words are
  // equal, as in "w500x w500x", so repeated words within an item occur too.
  for (int I = 0; I < kItems; ++I) {
    Set->AddRecord();
    Set->FindField(u"title")->SetAsString(Word(I % 3000) + u" " + Word((I * 7) % 3000) + u" Grace");
    Set->FindField(u"author")->SetAsString(Word(3000 + I % 500));
    Set->FindField(u"copyright")->SetAsString(u"Public Domain");
    Set->FindField(u"filename")->SetAsString(Word(I) + u".mp4");
    Set->FindField(u"description")->SetAsString(Word(I % 1000) + u" morning worship");
    Set->FindField(u"tags")->SetAsString(u"easter " + Word(4000 + I % 50));
    Set->FindField(u"folder")->SetAsString(u"Videos");
  }
  return Set;
}

// Holds the word itself and not its id, because each database hands out its own word_list ids.
struct TWordRow {
  int64_t LinkID;
  std::string Word;
  int64_t Flag;
};

double WordsLayerNs(TkvDataSet& Items, std::vector<TWordRow>* Rows) {
  // Declared outside the timed lambda so that the last round's database is still open for the
  // query below.
  std::unique_ptr<TkvSQLDB> DB;
  const double Ns = BestNs(3, [&] {
    // In later rounds the previous connection is still open while its file is removed. Linux
    // allows this: the unlinked file lives on until the assignment closes that connection.
    DB = FreshWordsDB("words-layer.db");
    DB->BeginTransaction();
    for (int I = 1; I <= Items.RecordCount(); ++I) {
      Items.SetRecNo(I);
      TkvPresentationsLoader::AddFileWords(*DB, Items, I, String());
    }
    DB->Commit();
  });
  // Reading the rows back lies outside the timing. Sorting by k.rowid, the implicit row id of
  // word_key, keeps the order in which an item's rows were written.
  if (Rows) {
    auto T = DB->ExecSQLResultTable(
        u"SELECT k.link_id, w.word, k.field_flag FROM word_key k JOIN word_list w ON w.rowid=k.word_list_id ORDER BY "
        u"k.link_id, k.rowid");
    for (int I = 1; I <= T->RecordCount(); ++I) {
      T->SetRecNo(I);
      Rows->push_back({T->GetField(0)->AsInt64(), UTF16ToUTF8(T->GetField(1)->AsString()), T->GetField(2)->AsInt64()});
    }
  }
  return Ns;
}

// The same rows through prepared statements with bound values: each word inserted when new and
// its id looked up, then its key row.
double WordsRawNs(const std::vector<TWordRow>& Rows) {
  // Opening the database, preparing, committing and closing all fall within the timed round.
  return BestNs(3, [&] {
    std::unique_ptr<TkvSQLDB> Owner = FreshWordsDB("words-raw.db");
    sqlite3* DB = Owner->Handle();
    sqlite3_exec(DB, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt *Word = nullptr, *Find = nullptr, *Key = nullptr;
    sqlite3_prepare16_v2(DB, u"INSERT OR IGNORE INTO word_list (word) VALUES (?)", -1, &Word, nullptr);
    // The id is looked up and not taken from the last insert, because INSERT OR IGNORE adds no row
    // for a known word and would leave an older id there.
    sqlite3_prepare16_v2(DB, u"SELECT rowid FROM word_list WHERE word=? LIMIT 1", -1, &Find, nullptr);
    sqlite3_prepare16_v2(DB, u"INSERT OR REPLACE INTO word_key (link_id, word_list_id, field_flag) VALUES (?, ?, ?)",
                         -1, &Key, nullptr);
    for (const TWordRow& R : Rows) {
      // SQLITE_STATIC makes SQLite use the string in place. That holds because Rows outlives the
      // statements and isn't changed meanwhile.
      sqlite3_bind_text(Word, 1, R.Word.c_str(), static_cast<int>(R.Word.size()), SQLITE_STATIC);
      sqlite3_step(Word);
      // A statement has to be reset after a step before it can be bound again; the same goes for
      // the other two.
      sqlite3_reset(Word);
      sqlite3_bind_text(Find, 1, R.Word.c_str(), static_cast<int>(R.Word.size()), SQLITE_STATIC);
      // The id is read before the reset below, which ends the row.
      const int64_t ID = sqlite3_step(Find) == SQLITE_ROW ? sqlite3_column_int64(Find, 0) : 0;
      sqlite3_reset(Find);
      sqlite3_bind_int64(Key, 1, R.LinkID);
      sqlite3_bind_int64(Key, 2, ID);
      sqlite3_bind_int64(Key, 3, R.Flag);
      sqlite3_step(Key);
      sqlite3_reset(Key);
    }
    // The statements belong to Owner's connection, so they are finalized before Owner closes it at
    // the end of the round.
    sqlite3_finalize(Word);
    sqlite3_finalize(Find);
    sqlite3_finalize(Key);
    sqlite3_exec(DB, "COMMIT;", nullptr, nullptr, nullptr);
  });
}

// --- The run -------------------------------------------------------------------------------

void BM_ReadPresentation(benchmark::State& State) {
  int64_t PresID = 0;
  std::unique_ptr<TkvSQLDB> DB = MakePackage(PresID);
  {
    // The first read brings the stored rows up to date; the timed ones find nothing to refresh.
    std::unique_ptr<TkvPresentation> P(ReadPackage(*DB, PresID));
    // After SkipWithError the State loop runs no pass, so the times stay zero and the ratio's
    // guard avoids a division by zero.
    if (!P || P->SlideList()->Count() != kSlides) State.SkipWithError("the package did not read back");
  }
  const std::vector<std::string> Selects = RecordSelects(*DB, PresID);
  if (Selects.empty()) State.SkipWithError("no statement trace");
  double Layer = 0, Raw = 0;
  for (auto _ : State) {
    Layer = BestNs(5, [&] {
      // The presentation is destroyed within the lambda, so freeing it counts as part of the
      // loader's time.
      std::unique_ptr<TkvPresentation> P(ReadPackage(*DB, PresID));
      benchmark::DoNotOptimize(P.get());
    });
    Raw = BestNs(5, [&] { benchmark::DoNotOptimize(StepAll(DB->Handle(), Selects)); });
  }
  State.counters["statements"] = double(Selects.size());
  State.counters["loader_ms"] = Layer / 1e6;
  State.counters["bare_ms"] = Raw / 1e6;
  State.counters["ratio"] = Raw > 0 ? Layer / Raw : 0;
}

void BM_AddFileWords(benchmark::State& State) {
  std::unique_ptr<TkvDataSet> Items = MakeItems();
  std::vector<TWordRow> Rows;
  double Layer = 0, Raw = 0;
  for (auto _ : State) {
    // WordsLayerNs appends, so the list is emptied first; the raw side then replays exactly the
    // rows of this pass.
    Rows.clear();
    Layer = WordsLayerNs(*Items, &Rows);
    Raw = WordsRawNs(Rows);
  }
  State.counters["key_rows"] = double(Rows.size());
  // Nanoseconds to milliseconds: 2,500,000 becomes 2.5.
  State.counters["loader_ms"] = Layer / 1e6;
  State.counters["bare_ms"] = Raw / 1e6;
  State.counters["ratio"] = Raw > 0 ? Layer / Raw : 0;
}

}  // namespace

// One iteration is enough because BestNs repeats the work inside it. The library's own time
// therefore covers both sides with all their rounds; the counters hold the figures to compare.
BENCHMARK(BM_ReadPresentation)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFileWords)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  InitPresentationsFile();
  InitPresentationsLoader();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // By now the benchmarks have closed their databases. If a filter ran none of them, this call to
  // Folder creates the directory just to remove it.
  std::filesystem::remove_all(Folder());
  return 0;
}
