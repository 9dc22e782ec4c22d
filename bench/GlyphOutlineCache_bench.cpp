// The glyph outline cache against its baselines: a hit against copying the same
// agg::path_storage (one thread and eight), a miss against loading and decomposing the
// glyph with FreeType directly.
#include <benchmark/benchmark.h>

#include <agg_path_storage.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "KV.AdvEditGlyphPathsAGG.Linux.h"
#include "Text.Faces.h"

namespace {

const String kFamily = u"DejaVu Sans";
// 12 points at 96 dpi is 12 * 96 / 72 = 16 pixels. The two uncached benchmarks pass that 16
// literally, so a change here must be made there too or the figures stop being comparable.
constexpr int32_t kSize = 12, kDpi = 96;  // 16 pixels per em
constexpr uint32_t kMissGlyphs = 700;     // below the trimming threshold

uint32_t GlyphOfG() {
  TTextMatch M = TTextFaces::Match(kFamily, false, false);
  // An FT_Face must not be used by two threads at once, so the lock is held until the lookup has
  // returned.
  std::lock_guard<std::mutex> G(M.File->Lock());
  return FT_Get_Char_Index(M.File->Face(), U'g');
}

std::unique_ptr<agg::path_storage> Fetch(uint32_t Glyph) {
  return TaeTrueTypeWinGlyphToAggPath::Cache().CreateOrCopyGlyphPathFromCache(kFamily, kSize, kDpi, false, false, Glyph,
                                                                              false);
}

void BM_CopyPathStorage(benchmark::State& State) {
  // Initialised once, by whichever thread gets here first while the others wait; after that, all
  // of them only read it.
  static const std::unique_ptr<agg::path_storage> Source = Fetch(GlyphOfG());
  for (auto _ : State) {
    auto Copy = std::make_unique<agg::path_storage>(*Source);
    benchmark::DoNotOptimize(Copy.get());
  }
}
BENCHMARK(BM_CopyPathStorage)->Threads(1)->Threads(8)->UseRealTime();

void BM_CacheHit(benchmark::State& State) {
  static const uint32_t Glyph = GlyphOfG();
  // Puts the glyph in the cache before timing starts, so that the first timed fetch is not a miss.
  Fetch(Glyph);
  for (auto _ : State) {
    auto Copy = Fetch(Glyph);
    benchmark::DoNotOptimize(Copy.get());
  }
}
BENCHMARK(BM_CacheHit)->Threads(1)->Threads(8)->UseRealTime();

// FreeType on a face of its own, decomposed straight into a path storage.
struct TDirect {
  FT_Library Lib = nullptr;
  FT_Face Face = nullptr;
  TDirect() {
    TTextMatch M = TTextFaces::Match(kFamily, false, false);
    FT_Init_FreeType(&Lib);
    FT_New_Face(Lib, M.File->Path().c_str(), M.File->Index(), &Face);
    // A width of 0 means the same as the height.
    FT_Set_Pixel_Sizes(Face, 0, 16);
  }
  ~TDirect() {
    // The face belongs to the library, so it goes first.
    FT_Done_Face(Face);
    FT_Done_FreeType(Lib);
  }
};

int MoveTo(const FT_Vector* To, void* U) {
  // FreeType gives 26.6 fixed point with y upwards: (96, 640) becomes (1.5, -10).
  static_cast<agg::path_storage*>(U)->move_to(To->x / 64.0, -To->y / 64.0);
  // Zero lets the decomposition go on; any other value would abort it.
  return 0;
}
int LineTo(const FT_Vector* To, void* U) {
  static_cast<agg::path_storage*>(U)->line_to(To->x / 64.0, -To->y / 64.0);
  return 0;
}
int ConicTo(const FT_Vector* C, const FT_Vector* To, void* U) {
  static_cast<agg::path_storage*>(U)->curve3(C->x / 64.0, -C->y / 64.0, To->x / 64.0, -To->y / 64.0);
  return 0;
}
int CubicTo(const FT_Vector* C1, const FT_Vector* C2, const FT_Vector* To, void* U) {
  static_cast<agg::path_storage*>(U)->curve4(C1->x / 64.0, -C1->y / 64.0, C2->x / 64.0, -C2->y / 64.0, To->x / 64.0,
                                             -To->y / 64.0);
  return 0;
}

void BM_DirectLoadDecompose(benchmark::State& State) {
  static TDirect D;
  // The last two fields are shift and delta; at 0 the points arrive unscaled and unmoved.
  static const FT_Outline_Funcs Funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
  uint32_t G = 0;
  for (auto _ : State) {
    auto Path = std::make_unique<agg::path_storage>();
    // Glyphs run from 1 to 700 and start again: G = 699 gives 700, G = 700 gives 1. Each load
    // overwrites the face's single glyph slot, so the outline must be decomposed before the next
    // one.
    FT_Load_Glyph(D.Face, 1 + G++ % kMissGlyphs, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING);
    FT_Outline_Decompose(&D.Face->glyph->outline, &Funcs, Path.get());
    benchmark::DoNotOptimize(Path.get());
  }
}
BENCHMARK(BM_DirectLoadDecompose);

// The registry's decomposition alone, into a path storage (no cache).
class TStorageSink : public TTextOutlineSink {
 public:
  agg::path_storage P;
  void MoveTo(double X, double Y) override { P.move_to(X, Y); }
  void LineTo(double X, double Y) override { P.line_to(X, Y); }
  void ConicTo(double CX, double CY, double X, double Y) override { P.curve3(CX, CY, X, Y); }
  void CubicTo(double A, double B, double C, double D, double X, double Y) override { P.curve4(A, B, C, D, X, Y); }
  // FT_Outline_Funcs has no closing callback, so the direct path above gets no such call.
  void Close() override { P.close_polygon(); }
};

void BM_RegistryDecompose(benchmark::State& State) {
  TTextMatch M = TTextFaces::Match(kFamily, false, false);
  uint32_t G = 0;
  for (auto _ : State) {
    auto Sink = std::make_unique<TStorageSink>();
    DecomposeGlyph(*M.File, 16, 1 + G++ % kMissGlyphs, {}, *Sink);
    benchmark::DoNotOptimize(Sink.get());
  }
}
BENCHMARK(BM_RegistryDecompose);

void BM_CacheMiss(benchmark::State& State) {
  auto& Cache = TaeTrueTypeWinGlyphToAggPath::Cache();
  // Glyphs left by an earlier benchmark or run would otherwise count as hits.
  Cache.Clear();
  uint32_t G = 0;
  for (auto _ : State) {
    // By now glyphs 1 to 700 have been fetched, so the cache is emptied, off the clock, before
    // they come round again.
    if (G == kMissGlyphs) {
      State.PauseTiming();
      Cache.Clear();
      G = 0;
      State.ResumeTiming();
    }
    auto Path = Fetch(1 + G++);
    benchmark::DoNotOptimize(Path.get());
  }
  State.counters["misses"] = double(Cache.CacheMisses());
}
BENCHMARK(BM_CacheMiss);

}  // namespace

BENCHMARK_MAIN();
