// Rendering a shape for a slide: cloud and star32 fitted into 1920 × 1080 through the
// bitmap factory (parse, path building, AGG fill and stroke on a safe bitmap), beside AGG
// filling and stroking the same flattened outline into the same buffer directly
// (path_storage, conv_stroke, rasterizer_scanline_aa). Target: at most 1.5 × the direct AGG.
// Hit testing under the pointer: the transformer's GetHandleAtXY and IsPointInStroke over a
// shape of 100 paths beside PtInPolygon and NearestPointOnPolygon on the same outlines
// (with the same bounding-box test first). Target: at most 1.2 ×.
// Every preset at 1000 px fitted into 1920 × 1080 through the factory beside the direct AGG
// fill and stroke of all their outlines, both timed in the one case. Target: at most 1.2 ×.
// Every pair's figures and ratio are printed together at the end of the run.
#include <benchmark/benchmark.h>

#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "BenchFigures.h"

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.PolygonWrap.h"
#include "KV.Shape.BitmapFactory.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.FMX.DrawingMLRender.h"
#include "KV.Shape.FMX.MLPathExt.h"
#include "KV.Shape.Transformer.h"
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

// A shape's filled outlines as AGG's path, fitted as the factory fits a 1000 px shape into
// the 1920 × 1080 buffer: 1000 px into 1080 high, centred.
agg::path_storage DirectPath(const Ref<IkvShape>& S) {
  auto R = TkvDrawingMLShapeFMXRender::CreateMem(1, 1);
  const TkvPolygons Polygons = R->RenderFillsToPolygons(S);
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
  return Path;
}

struct TDirectTarget {
  std::vector<uint8_t> Buffer = std::vector<uint8_t>(size_t(W) * H * 4);
  agg::rendering_buffer Rb{Buffer.data(), W, H, W * 4};
  agg::pixfmt_bgra32_pre Pf{Rb};
  agg::renderer_base<agg::pixfmt_bgra32_pre> Ren{Pf};
  agg::rasterizer_scanline_aa<> Ras;
  agg::scanline_u8 Sl;

  void Draw(agg::path_storage& Path) {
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
  }
};

void BM_AggDirect(benchmark::State& State, const char16_t* Name) {
  agg::path_storage Path = DirectPath(Shape(Name));
  TDirectTarget T;
  for (auto _ : State) {
    T.Draw(Path);
    benchmark::ClobberMemory();
  }
}

double Ms(std::chrono::steady_clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

// Every preset through the factory, and the direct AGG drawing of the same outlines, in turns.
void BM_AllPresets(benchmark::State& State) {
  Shape(u"rect");  // loads the presets
  const auto Defs = PresetShapeDefinitions();
  std::vector<Ref<IkvShape>> Shapes;
  std::vector<agg::path_storage> Paths;
  for (int32_t I = 0; I < Defs->GetShapeCount(); ++I) {
    Shapes.push_back(Shape(Defs->GetShapeName(I).c_str()));
    Paths.push_back(DirectPath(Shapes.back()));
  }
  TkvBitmapAgg B(W, H);
  TDirectTarget T;
  std::vector<double> Ours, Direct;
  for (auto _ : State) {
    const auto T0 = std::chrono::steady_clock::now();
    for (const Ref<IkvShape>& S : Shapes) TkvShapeBitmapFactory::RenderShapeFit(S, &B, true);
    const auto T1 = std::chrono::steady_clock::now();
    for (agg::path_storage& P : Paths) T.Draw(P);
    const auto T2 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    Ours.push_back(Ms(T1 - T0));
    Direct.push_back(Ms(T2 - T1));
  }
  benchfigures::Record(State, std::to_string(Shapes.size()) + " presets fitted", Median(Ours), Median(Direct),
                       "AGG direct");
}

// 100 circles of four curves each on a 10 × 10 grid, 1000 × 1000 px, drawn once at (50, 50)
// through a transformer that keeps the outlines for its hit tests.
struct THitScene {
  Ref<IkvShape> Shape;
  Ref<IkvShapeTransformer> Transformer;
  TkvShapeFMXMLPathExt* Outlines = nullptr;
  std::unique_ptr<TkvBitmapAgg> Bitmap;
  std::vector<TPointF> Points;  // under the pointer: a 33 × 33 grid over the shape and around it
  float Thickness = 0;

  THitScene() {
    Shape = ::Shape(u"rect");  // loads the presets and sets up the safe bitmaps
    String Paths;
    for (int I = 0; I < 100; ++I) {
      const int CX = I % 10 * 100 + 50, CY = I / 10 * 100 + 50, R = 40, K = 22;  // K = R * 0.5523
      Paths += Format(
          u"<path w=\"1000\" h=\"1000\"><moveTo><pt x=\"%d\" y=\"%d\"/></moveTo>"
          u"<cubicBezTo><pt x=\"%d\" y=\"%d\"/><pt x=\"%d\" y=\"%d\"/><pt x=\"%d\" y=\"%d\"/></cubicBezTo>"
          u"<cubicBezTo><pt x=\"%d\" y=\"%d\"/><pt x=\"%d\" y=\"%d\"/><pt x=\"%d\" y=\"%d\"/></cubicBezTo>"
          u"<cubicBezTo><pt x=\"%d\" y=\"%d\"/><pt x=\"%d\" y=\"%d\"/><pt x=\"%d\" y=\"%d\"/></cubicBezTo>"
          u"<cubicBezTo><pt x=\"%d\" y=\"%d\"/><pt x=\"%d\" y=\"%d\"/><pt x=\"%d\" y=\"%d\"/></cubicBezTo>"
          u"<close/></path>",
          {CX + R, CY,     CX + R, CY + K, CX + K, CY + R, CX,     CY + R, CX - K, CY + R, CX - R, CY + K, CX - R,
           CY,     CX - R, CY - K, CX - K, CY - R, CX,     CY - R, CX + K, CY - R, CX + R, CY - K, CX + R, CY});
    }
    Shape = NewDrawingMLShape(u"<spPr><xfrm><ext cx=\"9525000\" cy=\"9525000\"/></xfrm><custGeom><pathLst>" + Paths +
                              u"</pathLst></custGeom></spPr>");
    Transformer = CreateShapeTransformer(nullptr, nullptr, false, NewDrawingMLPathExt);
    Bitmap = std::make_unique<TkvBitmapAgg>(1100, 1100);
    auto R = NewBitmapShapeRenderer(Bitmap.get());
    R->SetTransformer(Transformer);
    R->Render(Shape, TPointF(50, 50), {srlFill, srlStroke}, 1, 1);
    Outlines = dynamic_cast<TkvShapeFMXMLPathExt*>(
        Supports<IkvShapeTransformerPathExtSupport>(Transformer)->GetPathExt(false).get());
    Thickness = Supports<IkvShapeDrawingMLSupport>(Shape)->GetPaintStyle()->GetStrokeSize() + 2;
    for (int Y = 0; Y <= 32; ++Y)
      for (int X = 0; X <= 32; ++X) Points.emplace_back(float(X) * 34.4f, float(Y) * 34.4f);
  }
};

THitScene& HitScene() {
  static THitScene Scene;
  return Scene;
}

int64_t TransformerPass(THitScene& S) {
  int64_t Hits = 0;
  for (const TPointF& P : S.Points) {
    Hits += bool(S.Transformer->GetHandleAtXY(P.X, P.Y));
    Hits += S.Transformer->IsPointInStroke(P.X, P.Y, 2);
  }
  return Hits;
}

// The same answers straight from the outlines: the bounding-box test, then the polygon.
struct TPolygonScene {
  struct TOutline {
    TRectF Bounds;
    const TPolygon* Polygon;
  };
  std::vector<TOutline> Fills, Strokes;
  float Half = 0;

  explicit TPolygonScene(THitScene& S) : Half(S.Thickness / 2) {
    for (const auto& P : S.Outlines->Paths()) {
      auto* I = dynamic_cast<TkvFMXShapePathInfo*>(P.get());
      if (I->GetMLFilled()) Fills.push_back({I->Bounds(), &I->Polygon()});
    }
    for (const auto& P : S.Outlines->Steps()) {
      auto* I = dynamic_cast<TkvFMXShapePathInfo*>(P.get());
      Strokes.push_back({I->Bounds(), &I->Polygon()});
    }
  }

  int64_t Pass(const std::vector<TPointF>& Points) const {
    int64_t Hits = 0;
    for (const TPointF& P : Points) {
      for (auto I = Fills.rbegin(); I != Fills.rend(); ++I)
        if (I->Bounds.Contains(P) && PtInPolygon(P, *I->Polygon)) {
          ++Hits;
          break;
        }
      for (auto I = Strokes.rbegin(); I != Strokes.rend(); ++I) {
        TRectF B = I->Bounds;
        B.Inflate(Half, Half);
        if (!B.Contains(P)) continue;
        float Distance = 0;
        NearestPointOnPolygon(P, *I->Polygon, Distance);
        if (Distance <= Half) {
          ++Hits;
          break;
        }
      }
    }
    return Hits;
  }
};

bool HasOutlines(benchmark::State& State, THitScene& S) {
  if (S.Outlines && S.Outlines->Paths().size() == 100) return true;
  State.SkipWithError("the transformer kept no outlines");
  return false;
}

void BM_TransformerHitTest(benchmark::State& State) {
  THitScene& S = HitScene();
  if (!HasOutlines(State, S)) return;
  int64_t Hits = 0;
  for (auto _ : State) Hits += TransformerPass(S);
  benchmark::DoNotOptimize(Hits);
  State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(S.Points.size()));
}

void BM_PolygonHitTest(benchmark::State& State) {
  THitScene& S = HitScene();
  if (!HasOutlines(State, S)) return;
  const TPolygonScene P(S);
  int64_t Hits = 0;
  for (auto _ : State) Hits += P.Pass(S.Points);
  benchmark::DoNotOptimize(Hits);
  State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(S.Points.size()));
}

// Ours and the baseline in turns within one case, so that both see the same load; the
// medians go to the figures printed at the end.
template <typename FOurs, typename FBase>
void Paired(benchmark::State& State, const std::string& Case, const std::string& BaseName, FOurs&& Ours,
            FBase&& Base) {
  std::vector<double> A, B;
  for (auto _ : State) {
    const auto T0 = std::chrono::steady_clock::now();
    Ours();
    const auto T1 = std::chrono::steady_clock::now();
    Base();
    const auto T2 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    A.push_back(Ms(T1 - T0));
    B.push_back(Ms(T2 - T1));
  }
  benchfigures::Record(State, Case, Median(A), Median(B), BaseName);
}

void BM_FitPaired(benchmark::State& State, const char16_t* Name) {
  Ref<IkvShape> S = Shape(Name);
  agg::path_storage Path = DirectPath(S);
  TkvBitmapAgg B(W, H);
  TDirectTarget T;
  Paired(State, UTF16ToUTF8(Name) + " fitted", "AGG direct", [&] { TkvShapeBitmapFactory::RenderShapeFit(S, &B, true); },
         [&] { T.Draw(Path); });
}

void BM_HitTestPaired(benchmark::State& State) {
  THitScene& S = HitScene();
  if (!HasOutlines(State, S)) return;
  const TPolygonScene P(S);
  int64_t Hits = 0;
  Paired(State, "hit test, 1089 points", "polygons with box test", [&] { Hits += TransformerPass(S); },
         [&] { Hits += P.Pass(S.Points); });
  benchmark::DoNotOptimize(Hits);
}

}  // namespace

BENCHMARK_CAPTURE(BM_RenderShapeFit, cloud, u"cloud")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AggDirect, cloud, u"cloud")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderShapeFit, star32, u"star32")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AggDirect, star32, u"star32")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformerHitTest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PolygonHitTest)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FitPaired, cloud, u"cloud")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FitPaired, star32, u"star32")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitTestPaired)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllPresets)->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  benchfigures::PrintFigures();
  std::printf("targets: presets at most 1.2 x, cloud at most 1.5 x, hit test at most 1.2 x their baselines\n");
  return 0;
}
