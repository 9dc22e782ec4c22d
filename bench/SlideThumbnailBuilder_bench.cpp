// Memory hits of the thumbnail builder's lookup: 20 lists with 500 slide pictures each,
// every list asking for its own pictures, beside a std::unordered_map lookup of the same
// keys (target: at most 10 x). And the builder's flush of 40 media pictures into the media
// cache of a real profile, beside encoding the same pictures as JPEG and inserting them
// with the engine's calls in one transaction (target: at most 1.3 x). Prints both ratios
// at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "FMX.Graphics.h"
#include "KV.Bitmap.h"
#include "KV.SQLDB.h"
#include "KV.SQLite3.h"
#include "LM.Database.h"
#include "LM.FileMgr.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t Lists = 20;
constexpr int32_t Slides = 500;

struct TData {
  TkvSlideThumbnailBuilder Builder;
  std::vector<TkvSlideThumbnailBuilderHandle*> Handles;
  std::vector<std::unique_ptr<TkvSlideThumbnailInfo>> Requests;  // list-major
  std::unordered_map<int64_t, int32_t> Map;

  TData() {
    for (int32_t L = 0; L < Lists; ++L) {
      TkvSlideThumbnailBuilderHandle* H = Builder.CreateHandle();
      Handles.push_back(H);
      for (int32_t S = 0; S < Slides; ++S) {
        auto I = std::make_unique<TkvSlideThumbnailInfo>();
        I->Handle = H;
        I->PresentationType = ptPresentation;
        I->PresentationUID = u"presentation-" + UTF8ToUTF16(std::to_string(L));
        I->SlideUID = u"slide-" + UTF8ToUTF16(std::to_string(S));
        I->RowID = S + 1;
        I->Size = 96;
        H->AddNewCachedThumbnailLow(I.get());
        Map.emplace(int64_t(L) * Slides + S, S);
        Requests.push_back(std::move(I));
      }
    }
  }
  ~TData() {
    for (TkvSlideThumbnailBuilderHandle* H : Handles) delete H;
  }
};

TData& Data() {
  static TData D;
  return D;
}

double GetNs = 0, MapNs = 0;

void BM_GetThumbnailMemoryHit(benchmark::State& State) {
  TData& D = Data();
  size_t I = 0;
  int64_t Hits = 0;
  for (auto _ : State) {
    TkvSlideThumbnailInfo* R = D.Requests[I].get();
    Hits += R->Handle->GetThumbnail(R, nullptr, false);
    I = (I + 7919) % D.Requests.size();
  }
  if (Hits != State.iterations()) State.SkipWithError("a lookup missed");
  State.counters["ns"] =
      benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetThumbnailMemoryHit);

void BM_UnorderedMapHit(benchmark::State& State) {
  TData& D = Data();
  size_t I = 0;
  int64_t Sum = 0;
  for (auto _ : State) {
    auto It = D.Map.find(int64_t(I));
    Sum += It->second;
    benchmark::DoNotOptimize(Sum);
    I = (I + 7919) % D.Map.size();
  }
  State.counters["ns"] =
      benchmark::Counter(double(State.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UnorderedMapHit);

// ---------------------------------------------------------------------------
// FlushAll of 40 pictures
// ---------------------------------------------------------------------------

constexpr int32_t FlushPictures = 40;
constexpr int32_t PictureHeight = 96;
constexpr int32_t PictureWidth = 171;  // 16:9

const char* const MediaCacheSchema =
    "CREATE TABLE thumbnails (rowid integer PRIMARY KEY NOT NULL, item_id integer, item_revision integer, "
    "thumbnail_size integer, thumbnail img, valid boolean DEFAULT 1);"
    "CREATE INDEX thumbnails_Index01 ON thumbnails (item_id, thumbnail_size);";

// A slide-like picture: smooth gradients with a little detail, different per item, so that
// the encoder has real work. Opaque and known to be, as a list's build leaves it.
void PaintPicture(TkvBitmap& B, int32_t Item) {
  B.SetWantIsTransparent(true);
  B.SetSize(PictureWidth, PictureHeight);
  TBitmapData D;
  if (!B.TBitmap::Map(TMapAccess::Write, D)) return;
  for (int32_t Y = 0; Y < PictureHeight; ++Y) {
    auto* Row = static_cast<uint32_t*>(D.GetScanline(Y));
    for (int32_t X = 0; X < PictureWidth; ++X) {
      const uint32_t R = static_cast<uint32_t>((X * 255) / PictureWidth);
      const uint32_t G = static_cast<uint32_t>((Y * 255) / PictureHeight);
      const uint32_t Bl = static_cast<uint32_t>(((X + Y) * 7 + Item * 31) & 0xFF);
      Row[X] = 0xFF000000u | (R << 16) | (G << 8) | Bl;
    }
  }
  B.Unmap(D);
  B.SetWantIsTransparent(false);
}

// A profile of its own below a temporary root, its media library with the 40 items, an
// initialised builder with one list, and the 40 pictures that list built.
struct TFlushData {
  std::string Root;
  std::unique_ptr<TlmFileMgr> Mgr;
  std::unique_ptr<TkvSlideThumbnailBuilder> Builder;
  TkvSlideThumbnailBuilderHandle* Handle = nullptr;
  std::vector<std::unique_ptr<TkvSlideThumbnailInfo>> Built;
  std::vector<std::unique_ptr<TkvBitmap>> Pictures;
  std::unique_ptr<TkvSQLDB> MediaCache;  // to empty the cache between runs
  std::string RawFile;
  bool Ok = false;

  TFlushData() {
    char Template[] = "/tmp/lmr-thumb-bench-XXXXXX";
    if (!mkdtemp(Template)) return;
    Root = Template;
    ::setenv("LUMORASCENE_ROOT", Root.c_str(), 1);
    TlmFileMgr::RegisterProfileCheckMethod([](TlmFileMgr&, TlmProfile&) { return true; });
    Mgr = std::make_unique<TlmFileMgr>(0);
    if (Mgr->LoadDefaultProfile() != plrLoaded) return;
    const String Data = Mgr->DataPath();
    ForceDirectories(Data);
    TlmDatabase::RegisterBuildSQLMethod(TlmSchemaAddition::DeviceTables, [](TStringList&) {});
    if (!TlmDatabase::CreateDB(0, Data + u"Songs.db", String()) ||
        !TlmDatabase::CreateDB(2, Data + u"SongWords.db", String()) ||
        !TlmDatabase::CreateDB(3, Data + u"Media.db", String()))
      return;
    {
      TkvSQLDB M(Data + u"Media.db", false, String());
      for (int32_t i = 1; i <= FlushPictures; ++i)
        M.ExecSQL(
            Format(u"INSERT INTO media (rowid, media_uid, media_type, title, revision) VALUES (%d, 'M%d', 2, "
                   u"'t', 3)",
                   {i, i}));
    }
    Builder = std::make_unique<TkvSlideThumbnailBuilder>();
    Builder->Init(*Mgr);
    Handle = Builder->CreateHandle();
    for (int32_t i = 1; i <= FlushPictures; ++i) {
      std::unique_ptr<TkvSlideThumbnailInfo> I(Handle->CreateThumbnailInfoForFileSelector(
          i, PictureHeight, float(PictureWidth) / PictureHeight, ptImage, Format(u"M%d", {i}), 3));
      PaintPicture(*I->Image(), i);
      auto P = std::make_unique<TkvBitmap>(PictureWidth, PictureHeight);
      P->Assign(I->Image());
      if (I->Image()->IsTransparent()) return;
      Pictures.push_back(std::move(P));
      Built.push_back(std::move(I));
    }
    MediaCache = std::make_unique<TkvSQLDB>(Builder->MediaThumbDBFileName(), false, String());
    RawFile = Root + "/raw.thumb.db";
    SQLite3::sqlite3* DB = nullptr;
    SQLite3::sqlite3_open(RawFile.c_str(), &DB);
    SQLite3::sqlite3_exec(DB, MediaCacheSchema, nullptr, nullptr, nullptr);
    SQLite3::sqlite3_close(DB);
    Ok = true;
  }
  ~TFlushData() {
    delete Handle;
    MediaCache.reset();
    Builder.reset();
    Mgr.reset();
    TlmFileMgr::RegisterProfileCheckMethod(nullptr);
    if (!Root.empty()) std::filesystem::remove_all(Root);
  }
};

TFlushData& FlushData() {
  static TFlushData D;
  return D;
}

// The list's 40 new pictures waiting in memory; the cache empty (not timed).
void PrepareFlush(TFlushData& D) {
  D.MediaCache->ExecSQL(u"DELETE FROM thumbnails");
  for (auto& I : D.Built) D.Handle->AddNewCachedThumbnailLow(I.get());
}

void BM_FlushAll40(benchmark::State& State) {
  TFlushData& D = FlushData();
  if (!D.Ok) {
    State.SkipWithError("the profile could not be made");
    return;
  }
  for (auto _ : State) {
    State.PauseTiming();
    PrepareFlush(D);
    State.ResumeTiming();
    D.Builder->FlushAll();
  }
  if (D.MediaCache->ExecSQLResultInt(u"SELECT COUNT(*) FROM thumbnails") != FlushPictures)
    State.SkipWithError("the flush did not write every picture");
}
BENCHMARK(BM_FlushAll40)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The same pictures encoded as the image field encodes an opaque picture, inserted with one
// prepared statement in one transaction.
void BM_EncodeAndRawInsert40(benchmark::State& State) {
  TFlushData& D = FlushData();
  if (!D.Ok) {
    State.SkipWithError("the profile could not be made");
    return;
  }
  using namespace SQLite3;
  sqlite3* DB = nullptr;
  sqlite3_open(D.RawFile.c_str(), &DB);
  sqlite3_stmt* Ins = nullptr;
  sqlite3_prepare16_v2(DB,
                       u"INSERT INTO thumbnails (item_id, item_revision, thumbnail_size, thumbnail, valid) VALUES "
                       u"(?, ?, ?, ?, 1)",
                       -1, &Ins, nullptr);
  for (auto _ : State) {
    State.PauseTiming();
    sqlite3_exec(DB, "DELETE FROM thumbnails", nullptr, nullptr, nullptr);
    State.ResumeTiming();
    sqlite3_exec(DB, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (int32_t i = 0; i < FlushPictures; ++i) {
      TMemoryStream S;
      D.Pictures[size_t(i)]->SaveToStream(S, u".jpg");
      sqlite3_bind_int64(Ins, 1, i + 1);
      sqlite3_bind_int64(Ins, 2, 3);
      sqlite3_bind_int64(Ins, 3, PictureHeight);
      sqlite3_bind_blob(Ins, 4, S.Memory(), int(S.Size()), SQLITE_STATIC);
      sqlite3_step(Ins);
      sqlite3_reset(Ins);
    }
    sqlite3_exec(DB, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(Ins);
  sqlite3_close(DB);
}
BENCHMARK(BM_EncodeAndRawInsert40)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

double FlushNs = 0, RawFlushNs = 0, FlushCpuNs = 0, RawFlushCpuNs = 0;

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& Reports) override {
    ConsoleReporter::ReportRuns(Reports);
    for (const Run& R : Reports) {
      const double Ns = R.GetAdjustedRealTime();
      if (R.benchmark_name().find("GetThumbnail") != std::string::npos) GetNs = Ns;
      if (R.benchmark_name().find("UnorderedMap") != std::string::npos) MapNs = Ns;
      // Of the repetitions the fastest: the one the machine's other work disturbed least.
      if (R.run_type != Run::RT_Iteration || R.error_occurred) continue;
      auto Best = [](double& B, double V) { B = B > 0 ? std::min(B, V) : V; };
      const double Cpu = R.GetAdjustedCPUTime();
      if (R.benchmark_name().find("FlushAll40") != std::string::npos) {
        Best(FlushNs, Ns);
        Best(FlushCpuNs, Cpu);
      }
      if (R.benchmark_name().find("EncodeAndRawInsert40") != std::string::npos) {
        Best(RawFlushNs, Ns);
        Best(RawFlushCpuNs, Cpu);
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  if (GetNs > 0 && MapNs > 0)
    std::printf("GetThumbnail memory hit / unordered_map hit: %.1f x (target <= 10 x)\n", GetNs / MapNs);
  if (FlushNs > 0 && RawFlushNs > 0)
    // The wall time includes the commit's wait for the disk, which other work on the machine
    // stretches; the processor time of the calling thread leaves that wait out.
    std::printf(
        "FlushAll of %d pictures / encoding and raw inserts: %.2f x wall time, %.2f x processor time (target <= "
        "1.3 x)\n",
        FlushPictures, FlushNs / RawFlushNs, FlushCpuNs / RawFlushCpuNs);
  benchmark::Shutdown();
  return 0;
}
