// Rendering a shape for a slide: cloud and star32 fitted into 1920 × 1080 through the
// bitmap factory (parse, path building, AGG fill and stroke on a safe bitmap), beside AGG
// filling and stroking the same flattened outline into the same buffer directly
// (path_storage, conv_stroke, rasterizer_scanline_aa). Target: at most 1.5 × the direct AGG.
#include <benchmark/benchmark.h>

#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <vector>

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.BitmapFactory.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.FMX.DrawingMLRender.h"
#include "LmrPresetShapes.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

Ref<IkvShape> Shape(const char16_t* Name) {
  static bool Loaded = false;
  if (!Loaded) {
    InitBitmapAggFMX();  // safe bitmaps draw with AGG, as the program sets them up
    InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE));
    Loaded = true;
  }
  Ref<IkvShape> S = CreatePresetShape(Name, false);
  S->SetSize(TSizeF(1000, 1000));
  return S;
}

void BM_RenderShapeFit(benchmark::State& State, const char16_t* Name) {
  Ref<IkvShape> S = Shape(Name);
  TkvBitmapAgg B(W, H);
  for (auto _ : State) {
    TkvShapeBitmapFactory::RenderShapeFit(S, &B, true);
    benchmark::ClobberMemory();
  }
}

void BM_AggDirect(benchmark::State& State, const char16_t* Name) {
  Ref<IkvShape> S = Shape(Name);
  auto R = TkvDrawingMLShapeFMXRender::CreateMem(1, 1);
  const TkvPolygons Polygons = R->RenderFillsToPolygons(S);
  // The same fit as the factory's: 1000 px into 1080 high, centred.
  const double Zoom = 1080.0 / 1001.0, DX = (W - 1000 * Zoom) / 2;
  agg::path_storage Path;
  for (const TPolygon& P : Polygons) {
    bool Start = true;
    for (const TPointF& Q : P) {
      if (Q == PolygonPointBreak || Q == ClosePolygon) {
        Path.close_polygon();
        Start = true;
        continue;
      }
      const double X = Q.X * Zoom + DX, Y = Q.Y * Zoom;
      if (Start)
        Path.move_to(X, Y);
      else
        Path.line_to(X, Y);
      Start = false;
    }
    Path.close_polygon();
  }
  std::vector<uint8_t> Buffer(size_t(W) * H * 4);
  agg::rendering_buffer Rb(Buffer.data(), W, H, W * 4);
  agg::pixfmt_bgra32_pre Pf(Rb);
  agg::renderer_base<agg::pixfmt_bgra32_pre> Ren(Pf);
  agg::rasterizer_scanline_aa<> Ras;
  agg::scanline_u8 Sl;
  for (auto _ : State) {
    Ras.reset();
    Ras.filling_rule(agg::fill_even_odd);
    Ras.add_path(Path);
    agg::render_scanlines_aa_solid(Ras, Sl, Ren, agg::rgba8(235, 206, 135, 255));
    agg::conv_stroke<agg::path_storage> Stroke(Path);
    Stroke.width(1);
    Ras.reset();
    Ras.filling_rule(agg::fill_non_zero);
    Ras.add_path(Stroke);
    agg::render_scanlines_aa_solid(Ras, Sl, Ren, agg::rgba8(0, 0, 0, 255));
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_RenderShapeFit, cloud, u"cloud")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AggDirect, cloud, u"cloud")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderShapeFit, star32, u"star32")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AggDirect, star32, u"star32")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
