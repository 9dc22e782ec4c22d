// Painting a list of 10,000 songs in five columns over a real SQLite table, scrolled to the
// middle, on the software canvas at display scales 1 and 2: one full repaint of the 40 rows on
// screen, and 200 quick-paint scroll steps of one row each; beside them the same 40 rows' texts
// drawn from preloaded strings on the same canvas. Prints the milliseconds per frame and the
// ratios at the end (targets: at most 8 ms per frame at scale 1 and at most 3 × the texts).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/common/TestSceneRoot.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Graphics.h"
#include "FMX.Platform.Fakes.h"
#include "KV.DataSet.h"
#include "KV.SQLiteDB.h"
#include "KVctrl.BaseSelector.FMX.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

// The INSERT in SongsFile spells out the same 10000; change both together, or the source will list
// ids that have no row.
constexpr int32_t kRows = 10000;
// 40 rows of height 20 make a view 800 high, and the five columns share the width of 800 at 160
// each.
constexpr int32_t kShown = 40;
constexpr float kRowHeight = 20;
constexpr float kWidth = 800;
constexpr int32_t kSteps = 200;
const char16_t* const kColumns[] = {u"title", u"author", u"copyright", u"ccli", u"year"};

// The songs' table in a fresh file: five text columns per row.
String SongsFile() {
  // The initialiser of a local static runs once per process, so the table is built for the first
  // fixture and the later ones open the same file.
  static const String File = [] {
    const std::filesystem::path Dir = std::filesystem::temp_directory_path() / "lmr-selector-paint-bench";
    std::filesystem::create_directories(Dir);
    const String Path = UTF8ToUTF16((Dir / "songs.db").string());
    // A file left by an earlier run already has the song table, and CREATE TABLE would fail on it.
    std::filesystem::remove(UTF16ToUTF8(Path));
    TkvSQLiteDB DB(Path, false, u"");
    DB.ExecSQL(
        u"CREATE TABLE song (song_id INTEGER PRIMARY KEY, title TEXT, author TEXT, copyright TEXT, "
        u"ccli TEXT, year TEXT)");
    DB.ExecSQL(
        u"INSERT INTO song (title, author, copyright, ccli, year) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
        u"SELECT x + 1 FROM c WHERE x < 10000) SELECT 'Amazing grace, how sweet the sound ' || x, "
        u"'John Newton and friends ' || (x % 97), 'Public domain ' || (x % 13), 'CCLI ' || (x * 7), "
        u"(1700 + x % 300) FROM c");
    return Path;
  }();
  return File;
}

// The song list: row ids in order, the fields a paint asks for read by one query per row.
class TSongSource : public TkvDataSourceSelector {
 public:
  TSongSource(TkvBaseSelector* S, TkvSQLiteDB* DB) : TkvDataSourceSelector(S, false), FDB(DB) {
    for (int32_t I = 1; I <= kRows; ++I) Data()->VisibleIDs->Add(I);
  }
  TkvSQLiteDB* GetDB() override { return FDB; }
  // Reads the requested columns of one row into the data set. A data set of another type fails, an
  // empty field list succeeds without a query, and otherwise exactly one record must come back.
  bool FillRowData(int32_t Index, TStrings* Fields, TkvBaseDataSet* DataSet) override {
    auto* D = dynamic_cast<TkvDataSet*>(DataSet);
    if (!D || Fields->Count() == 0) return D != nullptr;
    String Columns;
    for (int32_t I = 0; I < Fields->Count(); ++I) Columns += (I ? u", " : u"") + Fields->Strings(I);
    FDB->ExecSQLWithTable(Format(u"SELECT %s FROM song WHERE song_id=%d", {Columns, GetRowID(Index)}), *D, false);
    return D->RecordCount() == 1;
  }

 private:
  TkvSQLiteDB* FDB;
};

class TScaledScene : public lmrtest::TTestScene {
 public:
  float GetSceneScale() const override { return Scale; }
  float Scale = 1;
};

struct TFixture {
  explicit TFixture(float AScale) : DB(SongsFile(), false, u"") {
    // Set before the selector joins the scene, so that nothing is laid out at the default scale of
    // 1.
    Scene.Scale = AScale;
    S = new TkvBaseSelector(nullptr);
    S->SetParent(&Scene);
    S->SetBounds(0, 0, kWidth, kShown * kRowHeight);
    S->SetDataSource(new TSongSource(S, &DB));
    auto* L = new TkvSelectorLayout(S, u"Details", sltList);
    L->SetOptions(TkvSelectorLayoutOptions{sloQuickPaint});
    auto* View = new TkvSelectorView(L, u"Row");
    View->SetMinHeight(kRowHeight);
    for (const char16_t* C : kColumns) {
      new TkvSelectorColumn(L, C, C, 40, kWidth / 5, DefaultHeaderColumnOptions);
      new TkvSelectorTextCell(View, C);
    }
    S->UpdateLayoutFull();
    // The bitmap is sized in physical pixels: 800 x 800 at scale 1, 1600 x 1600 at scale 2. The
    // bitmap scale set next lets both be painted with the same logical coordinates.
    Target = std::make_unique<TBitmap>(int32_t(kWidth * AScale), int32_t(kShown * kRowHeight * AScale));
    Target->SetBitmapScale(AScale);
    // 5000 rows of height 20 put the scroll offset at 100000.
    Middle = kRows / 2 * kRowHeight;
    S->SetVScrollValue(Middle);
    // The texts of the rows on screen, for the baseline.
    for (int32_t R = 0; R < kShown; ++R) {
      // 5000 rows lie above the offset, so the texts start with row 5001 and end with row 5040.
      auto Row = S->GetRowData(kRows / 2 + 1 + R);
      std::vector<String> Texts;
      for (const char16_t* C : kColumns) Texts.push_back(Row->FindField(C) ? Row->FindField(C)->AsString() : String());
      Preloaded.push_back(Texts);
    }
  }
  void Paint() {
    TCanvas* C = Target->Canvas();
    if (!C->BeginScene()) return;
    C->Clear(0xFFFFFFFF);
    S->PaintContentPass(C);
    C->EndScene();
  }
  void PaintTexts() {
    TCanvas* C = Target->Canvas();
    if (!C->BeginScene()) return;
    C->Clear(0xFFFFFFFF);
    for (int32_t R = 0; R < kShown; ++R)
      for (int32_t K = 0; K < 5; ++K) {
        // Column 1 of row 2, for example, spans 160 to 320 across and 40 to 60 down, the same grid
        // the selector is given.
        const TRectF Cell(K * kWidth / 5, R * kRowHeight, (K + 1) * kWidth / 5, (R + 1) * kRowHeight);
        C->FillText(Cell, Preloaded[size_t(R)][size_t(K)], false, 1, TFillTextFlags(), TTextAlign::Leading,
                    TTextAlign::Center);
      }
    C->EndScene();
  }
  // The destructor body runs before the members are destroyed, so the selector goes while DB,
  // which its data source points to, still exists.
  ~TFixture() { Scene.DeleteChildren(); }

  TkvSQLiteDB DB;
  TScaledScene Scene;
  TkvBaseSelector* S = nullptr;
  std::unique_ptr<TBitmap> Target;
  float Middle = 0;
  std::vector<std::vector<String>> Preloaded;
};

std::map<std::string, double>& Best() {
  static std::map<std::string, double> M;
  return M;
}

// Keeps the lowest time per name. The library may call a benchmark function several times while it
// settles the iteration count, and the minimum spans all those calls.
void Note(const std::string& Name, double MsPerFrame) {
  auto It = Best().find(Name);
  if (It == Best().end() || MsPerFrame < It->second) Best()[Name] = MsPerFrame;
}

std::string Key(const char* What, int64_t Scale) { return std::string(What) + " x" + std::to_string(Scale); }

void BM_FullRepaint(benchmark::State& State) {
  TFixture F(float(State.range(0)));
  for (auto _ : State) {
    const auto T0 = std::chrono::steady_clock::now();
    F.Paint();
    Note(Key("full", State.range(0)),
         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count());
  }
}
BENCHMARK(BM_FullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_QuickScrollSteps(benchmark::State& State) {
  TFixture F(float(State.range(0)));
  for (auto _ : State) {
    const auto T0 = std::chrono::steady_clock::now();
    for (int32_t K = 1; K <= kSteps; ++K) {
      // The offset moves 1 to 39 rows past the middle and returns to it when K is a multiple of
      // 40, so the 200 steps stay within a small part of the list.
      F.S->SetVScrollValue(F.Middle + float(K % 40) * kRowHeight);
      F.S->RequestQuickPaint();
      F.Paint();
    }
    // The whole run of steps is timed at once and divided by 200, giving a figure per frame that
    // compares with the full repaint.
    Note(Key("quick", State.range(0)),
         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count() / kSteps);
  }
}
BENCHMARK(BM_QuickScrollSteps)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PreloadedTexts(benchmark::State& State) {
  TFixture F(float(State.range(0)));
  for (auto _ : State) {
    const auto T0 = std::chrono::steady_clock::now();
    F.PaintTexts();
    Note(Key("texts", State.range(0)),
         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count());
  }
}
BENCHMARK(BM_PreloadedTexts)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterCanvasAggPas();
  TFakePlatform Platform;  // the quick-paint timer's service
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int64_t Scale : {1, 2}) {
    // A benchmark left out by a command line filter has no entry, and the lookup then yields 0;
    // the test in the print keeps that from becoming a division by zero.
    const double Texts = Best()[Key("texts", Scale)];
    for (const char* What : {"full", "quick"}) {
      const double Ms = Best()[Key(What, Scale)];
      std::printf("scale %lld %-5s %.3f ms per frame   texts %.3f ms   ratio %.2f\n", static_cast<long long>(Scale),
                  What, Ms, Texts, Texts > 0 ? Ms / Texts : 0.0);
    }
  }
  std::printf("targets: at most 8 ms per frame at scale 1, at most 3 x the texts\n");
  return 0;
}
