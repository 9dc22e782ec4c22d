// The song list's hot paths on the seeded 10,000-song corpus (bench/SongCorpus), one run each,
// each beside its baseline in the same run; the summary at the end prints the pairs.
//  - Keystrokes: "amazing grace" letter by letter, from the request to the hand-over on the
//    main thread, 20 runs, masks 255 and 2: the 95th percentile of one letter and the worst
//    95th percentile from two letters, beside the same words run raw with an
//    std::unordered_set intersection on the index (bench/BenchRawSearch.h) and an FTS5 prefix
//    query. Targets: <= 150 ms for one
//    letter, <= 50 ms from two, <= 1.5x raw SQL.
//  - Main-thread stall: the longest gap of a 1 ms heartbeat (each beat loads one row as a
//    paint does, on the shared connection) during the keystroke runs; target <= 16 ms.
//  - A burst of 12 keys 60 ms apart, each straight into the list's search text (the search
//    box's own 200 ms delay left out): the hand-overs it gives and the time from the last key
//    to the hand-over beside the single search of the final text (<= 1.5x).
//  - Full load and a title/author flip beside the ordered select alone; the look-up of "am"
//    in a view of about half the songs beside its raw query; each <= 1.5x.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "BenchFigures.h"
#include "BenchLibraryRoot.h"
#include "BenchRawSearch.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLDB.h"
#include "KV.SQLite3.h"
#include "KV.SearchUtils.h"
#include "LM.Database.h"
#include "LMctrl.SongSelector.FMX.h"
#include "SongCorpus.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

using benchfigures::Record;

using namespace SQLite3;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSongs = 10000;

std::string Folder() {
  static const std::string Dir = benchlibrary::MakeBenchFolder("songlist");
  return Dir;
}

double Ms(Clock::time_point T0, Clock::time_point T1 = Clock::now()) {
  return std::chrono::duration<double, std::milli>(T1 - T0).count();
}

double Percentile(std::vector<double> V, double P) {
  if (V.empty()) return 0;
  std::sort(V.begin(), V.end());
  const size_t I = std::min(V.size() - 1, size_t(P * double(V.size() - 1) + 0.5));
  return V[I];
}

// The list, counting its hand-overs.
class TBenchList : public TkvSongSelector {
 public:
  using TkvSongSelector::TkvSongSelector;
  int32_t HandOvers = 0;

 protected:
  void NewDataApplied(TkvDataSourceData* Data) override {
    ++HandOvers;
    TkvSongSelector::NewDataApplied(Data);
  }
};

// The corpus copied once (the list writes nothing, but the revision check takes the lock).
String Data() {
  static const String D = [] {
    const String F = songcorpus::CopyCorpus(kSongs, UTF8ToUTF16(Folder() + "/data/"));
    for (int32_t I : {5, 11, 12})
      if (!FileExists(F + TlmDatabase::DBFileName(I))) TlmDatabase::CreateDB(I, F + TlmDatabase::DBFileName(I), u"");
    return F;
  }();
  return D;
}

// The longest gap between two beats of the main thread's heartbeat, over every wait.
double GStall = 0;

// Beats every 1 ms until Done: each beat serves the main-thread queue and loads the first
// row's fields as a paint would; records the longest gap.
void Heartbeat(TBenchList& S, const std::function<bool()>& Done) {
  TStringList Fields;
  Fields.Add(u"title");
  Fields.Add(u"author");
  Clock::time_point Last = Clock::now();
  const Clock::time_point Start = Last;
  while (!Done() && Ms(Start) < 20000) {
    while (CheckSynchronize(0)) {
    }
    if (S.GetCount() > 0) {
      TkvDataSet Row;
      S.DataSource()->FillRowData(1, &Fields, &Row);
    }
    const Clock::time_point Now = Clock::now();
    GStall = std::max(GStall, Ms(Last, Now));
    Last = Now;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  while (CheckSynchronize(0)) {
  }
}

std::unique_ptr<TBenchList> MakeList() {
  auto S = std::make_unique<TBenchList>(nullptr);
  S->SetLibraryID(-1000);
  S->SetDataPath(Data());
  S->RefreshDataInline(nullptr);
  return S;
}

// Request to hand-over of one search text.
double TimeSearch(TBenchList& S, const String& Text, int32_t Mask) {
  const int32_t Before = S.HandOvers;
  const Clock::time_point T0 = Clock::now();
  S.SetSearchText(Text, Mask);
  Heartbeat(S, [&] { return S.HandOvers > Before; });
  return Ms(T0);
}

// An FTS5 index of the same fields (the lyrics as stored), built once.
std::string FtsFile() {
  static const std::string F = [] {
    const std::string Name = Folder() + "/fts.db";
    sqlite3* Fts = nullptr;
    sqlite3_open(Name.c_str(), &Fts);
    sqlite3_exec(Fts,
                 "CREATE VIRTUAL TABLE song_fts USING fts5(title, author, copyright, administrator, "
                 "reference_number, words);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(Fts, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* Ins = nullptr;
    sqlite3_prepare16_v2(Fts,
                         u"INSERT INTO song_fts (rowid, title, author, copyright, administrator, "
                         u"reference_number, words) VALUES (?,?,?,?,?,?,?)",
                         -1, &Ins, nullptr);
    for (int32_t I = 1; I <= kSongs; ++I) {
      const songcorpus::TCorpusSong S = songcorpus::MakeSong(I);
      String Words;
      for (const String& L : S.Lines) Words += L + u"\n";
      const std::string Cols[] = {UTF16ToUTF8(S.Title),           UTF16ToUTF8(S.Author),
                                  UTF16ToUTF8(S.Copyright),       UTF16ToUTF8(S.Administrator),
                                  UTF16ToUTF8(S.ReferenceNumber), UTF16ToUTF8(Words)};
      sqlite3_bind_int64(Ins, 1, I);
      for (int C = 0; C < 6; ++C) sqlite3_bind_text(Ins, C + 2, Cols[C].data(), int(Cols[C].size()), SQLITE_STATIC);
      sqlite3_step(Ins);
      sqlite3_reset(Ins);
    }
    sqlite3_finalize(Ins);
    sqlite3_exec(Fts, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(Fts);
    return Name;
  }();
  return F;
}

// The FTS5 query of a typed text: every word a prefix (mask 2: in the title).
size_t FtsSearch(sqlite3* Fts, const String& Text, int32_t Mask) {
  const TkvSearchData Search(Text, Mask);
  std::string Match;
  for (int32_t I = 0; Search.SearchList && I < Search.SearchList->Count(); ++I) {
    std::string W = UTF16ToUTF8(Search.SearchList->Get(I));
    W.erase(std::remove(W.begin(), W.end(), '%'), W.end());
    if (W.empty()) continue;
    if (!Match.empty()) Match += " AND ";
    Match += (Mask == 2 ? "title:\"" : "\"") + W + "\"*";
  }
  if (Match.empty()) return 0;
  sqlite3_stmt* St = nullptr;
  sqlite3_prepare16_v2(Fts, u"SELECT rowid FROM song_fts WHERE song_fts MATCH ?", -1, &St, nullptr);
  sqlite3_bind_text(St, 1, Match.data(), int(Match.size()), SQLITE_STATIC);
  size_t N = 0;
  while (sqlite3_step(St) == SQLITE_ROW) ++N;
  sqlite3_finalize(St);
  return N;
}

void BM_Keystrokes(benchmark::State& State, int32_t Mask) {
  const String Text = u"amazing grace";
  std::unique_ptr<TBenchList> S = MakeList();
  std::vector<std::vector<double>> Ours(Text.size()), Raw(Text.size()), Fts(Text.size());
  sqlite3* Raw3 = nullptr;
  sqlite3_open(UTF16ToUTF8(Data() + u"SongKeys.db").c_str(), &Raw3);
  sqlite3* Fts3 = nullptr;
  sqlite3_open(FtsFile().c_str(), &Fts3);
  std::vector<int64_t> All;
  for (int32_t I = 1; I <= kSongs; ++I) All.push_back(I);
  GStall = 0;
  for (auto _ : State) {
    for (int Run = 0; Run < 20; ++Run) {
      TimeSearch(*S, u"", Mask);
      for (size_t N = 1; N <= Text.size(); ++N) {
        const String Prefix = Text.substr(0, N);
        if (Prefix.back() == u' ') continue;
        Ours[N - 1].push_back(TimeSearch(*S, Prefix, Mask));
        Clock::time_point T0 = Clock::now();
        benchmark::DoNotOptimize(benchrawsearch::RawWordSearch(Raw3, TkvSearchData(Prefix, Mask), Mask, All));
        Raw[N - 1].push_back(Ms(T0));
        T0 = Clock::now();
        benchmark::DoNotOptimize(FtsSearch(Fts3, Prefix, Mask));
        Fts[N - 1].push_back(Ms(T0));
      }
    }
  }
  sqlite3_close(Raw3);
  sqlite3_close(Fts3);
  double Worst = 0, WorstRaw = 0, WorstFts = 0, WorstMedian = 0;
  for (size_t N = 2; N <= Text.size(); ++N) {
    if (Ours[N - 1].empty()) continue;
    Worst = std::max(Worst, Percentile(Ours[N - 1], 0.95));
    WorstMedian = std::max(WorstMedian, Percentile(Ours[N - 1], 0.5));
    WorstRaw = std::max(WorstRaw, Percentile(Raw[N - 1], 0.95));
    WorstFts = std::max(WorstFts, Percentile(Fts[N - 1], 0.95));
  }
  const std::string M = " mask " + std::to_string(Mask);
  Record(State, "1 letter p95" + M, Percentile(Ours[0], 0.95), Percentile(Raw[0], 0.95), "raw SQL + unordered_set");
  Record(State, "1 letter p95 (FTS5)" + M, Percentile(Ours[0], 0.95), Percentile(Fts[0], 0.95), "FTS5 prefix");
  Record(State, "1 letter median" + M, Percentile(Ours[0], 0.5), Percentile(Raw[0], 0.5), "raw SQL + unordered_set");
  Record(State, "2+ letters worst p95" + M, Worst, WorstRaw, "raw SQL + unordered_set");
  Record(State, "2+ letters worst p95 (FTS5)" + M, Worst, WorstFts, "FTS5 prefix");
  Record(State, "2+ letters worst median" + M, WorstMedian, 0, "-");
  Record(State, "main-thread stall" + M, GStall, 16, "one frame");
}

void BM_Burst(benchmark::State& State) {
  const String Text = u"amazing grace";
  std::unique_ptr<TBenchList> S = MakeList();
  double LastToHandOver = 0, Single = 0;
  int32_t Passes = 0;
  for (auto _ : State) {
    TimeSearch(*S, u"", 255);
    Single = TimeSearch(*S, Text, 255);
    TimeSearch(*S, u"", 255);
    const int32_t Before = S->HandOvers;
    Clock::time_point LastKey;
    int32_t AtLastKey = 0;
    for (size_t N = 2; N <= Text.size(); ++N) {  // 12 keys
      LastKey = Clock::now();
      AtLastKey = S->HandOvers;
      S->SetSearchText(Text.substr(0, N), 255);
      if (N < Text.size()) Heartbeat(*S, [&] { return Ms(LastKey) >= 60; });
    }
    // A pass that began before the last key is dropped: the next hand-over is the final text's.
    Heartbeat(*S, [&] { return S->HandOvers > AtLastKey; });
    LastToHandOver = Ms(LastKey);
    Passes = S->HandOvers - Before;
  }
  State.counters["hand-overs"] = Passes;
  std::printf("burst of 12 keys 60 ms apart: %d hand-overs\n", Passes);
  Record(State, "burst: last key to hand-over", LastToHandOver, Single, "single search of the final text");
}

void BM_LoadAndFlip(benchmark::State& State) {
  std::unique_ptr<TBenchList> S = MakeList();
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(Data(), ptSong);
  double Load = 0, Flip = 0, RawLoad = 0, RawFlip = 0;
  for (auto _ : State) {
    Clock::time_point T0 = Clock::now();
    S->RefreshDataInline(nullptr);
    Load = Ms(T0);
    T0 = Clock::now();
    TkvInt64List L;
    DB->ExecSQLWithIntArray(u"SELECT rowid FROM song order by title", L, false, slaCopy);
    RawLoad = Ms(T0);
    const int32_t Before = S->HandOvers;
    T0 = Clock::now();
    S->DataSource()->SetSort(u"author", soAscending);
    Heartbeat(*S, [&] { return S->HandOvers > Before; });
    Flip = Ms(T0);
    T0 = Clock::now();
    DB->ExecSQLWithIntArray(u"SELECT rowid FROM song order by author", L, false, slaCopy);
    RawFlip = Ms(T0);
    S->DataSource()->SetSort(u"title", soAscending);
    Heartbeat(*S, [&] { return S->HandOvers > Before + 1; });
  }
  Record(State, "full load (title)", Load, RawLoad, "ordered select alone");
  Record(State, "flip title -> author", Flip, RawFlip, "ordered select alone");
}

void BM_LookUp(benchmark::State& State) {
  std::unique_ptr<TBenchList> S = MakeList();
  // A view of about half the songs: the songs with "the" anywhere.
  TimeSearch(*S, u"the ", 255);
  std::unique_ptr<TkvSQLDB> DB = TlmDatabase::OpenFileTypeDB(Data(), ptSong);
  double Ours = 0, Raw = 0;
  for (auto _ : State) {
    String Text = u"am";
    int32_t SelStart = 0;
    Clock::time_point T0 = Clock::now();
    benchmark::DoNotOptimize(S->LookUpValue(1, Text, SelStart));
    Ours = Ms(T0);
    T0 = Clock::now();
    auto Rows = DB->ExecSQLResultTable(u"SELECT rowid, title FROM song WHERE title like 'am%' order by title");
    benchmark::DoNotOptimize(Rows->RecordCount());
    Raw = Ms(T0);
  }
  State.counters["view"] = S->GetCount();
  std::printf("look-up view: %d songs\n", S->GetCount());
  Record(State, "look-up \"am\"", Ours, Raw, "raw query");
}

BENCHMARK_CAPTURE(BM_Keystrokes, mask255, 255)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Keystrokes, mask2, 2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Burst)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndFlip)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookUp)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int Result = benchlibrary::RunInOwnRoot(argc, argv, Folder());
  benchfigures::PrintFigures();
  return Result;
}
