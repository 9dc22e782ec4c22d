// The software canvas against AGG called directly, on a 1030 × 643 bitmap: 200 rounded
// rectangles, 20 scaled bitmap draws and 50 text runs, each load drawn through TCanvas
// (TCanvasAggPas) and with the same AGG calls made by hand (rounded_rect or the glyph
// outlines, the scanline rasteriser, the solid and bilinear image spans). The text runs
// go through the canvas as controls draw them, from laid-out TTextLayouts (RenderLayout);
// the direct side fills the same glyph outlines. Canvas.FillText, which lays the text out
// on every call, is timed beside them for information. Prints the ratios of the best runs
// at the end (target: at most 1.3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <agg_conv_curve.h>
#include <agg_image_accessors.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa_nogamma.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>

#include "FMX.Canvas.AggPas.h"
#include "FMX.Graphics.h"
#include "FMX.TextLayout.h"

namespace {

constexpr int32_t W = 1030, H = 643;
constexpr int kRects = 200, kBitmaps = 20, kTexts = 50;

const char16_t* const kLines[] = {u"Amazing grace, how sweet the sound",  u"That saved a wretch like me",
                                  u"I once was lost, but now am found",   u"Was blind, but now I see",
                                  u"Verse 2 \u2014 Chorus \u2014 Bridge", u"Welcome! Please silence your phones."};

using TPixFmt = agg::pixfmt_bgra32_pre;
using TRasterizer = agg::rasterizer_scanline_aa_nogamma<agg::rasterizer_sl_clip_dbl>;

struct TRectJob {
  TRectF R;
  TAlphaColor Color;
};

// The same pseudo-random scene for both sides.
struct TScene {
  std::vector<TRectJob> Rects;
  std::vector<TRectF> BitmapDst;
  std::unique_ptr<TBitmap> Picture;
  struct TTextJob {
    TRectF R;
    String Text;
    float Size;
    TAlphaColor Color;
  };
  std::vector<TTextJob> Texts;
  TScene() {
    uint32_t X = 12345;
    auto Next = [&X](uint32_t N) {
      X = X * 1664525u + 1013904223u;
      return (X >> 8) % N;
    };
    for (int I = 0; I < kRects; ++I) {
      const float L = float(Next(W - 150)), T = float(Next(H - 150));
      const float RW = 30.0f + float(Next(120)), RH = 30.0f + float(Next(120));
      Rects.push_back({TRectF(L, T, L + RW, T + RH), 0xA0000000u | (Next(0xFFFFFF))});
    }
    for (int I = 0; I < kBitmaps; ++I) {
      const float L = float(Next(W - 260)), T = float(Next(H - 160));
      BitmapDst.push_back(TRectF(L, T, L + 250, T + 150));
    }
    for (int I = 0; I < kTexts; ++I) {
      const float L = float(Next(W - 400)), T = float(Next(H - 40));
      Texts.push_back({TRectF(L, T, L + 400, T + 40), kLines[I % std::size(kLines)], 14.0f + float(Next(14)),
                       0xFF000000u | Next(0x808080)});
    }
    Picture = std::make_unique<TBitmap>(200, 120);
    TBitmapData D;
    if (Picture->Map(TMapAccess::Write, D)) {
      for (int32_t Y = 0; Y < D.Height(); ++Y)
        for (int32_t Xp = 0; Xp < D.Width(); ++Xp) {
          const uint32_t P = 0xFF000000u | uint32_t(Xp * 255 / 200) << 16 | uint32_t(Y * 255 / 120) << 8 | 0x80;
          std::memcpy(D.GetPixelAddr(Xp, Y), &P, 4);
        }
      Picture->Unmap(D);
    }
  }
};

TScene& Scene() {
  static TScene S;
  return S;
}

agg::rgba8 Premultiplied(TAlphaColor C) {
  agg::rgba8 R(uint8_t(C >> 16), uint8_t(C >> 8), uint8_t(C), uint8_t(C >> 24));
  R.premultiply();
  return R;
}

std::map<std::string, double>& Best() {
  static std::map<std::string, double> M;
  return M;
}

// Times one frame each way per iteration, the two alternating, so that a loaded machine
// slows both alike; keeps the best of each.
template <class TCanvasFn, class TDirectFn>
void RunPair(benchmark::State& S, const std::string& Name, TCanvasFn CanvasFrame, TDirectFn DirectFrame) {
  double MinC = 1e30, MinD = 1e30;
  auto Time = [](auto& Fn) {
    const auto T0 = std::chrono::steady_clock::now();
    Fn();
    const auto T1 = std::chrono::steady_clock::now();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(T1 - T0).count();
  };
  for (auto _ : S) {
    MinC = std::min(MinC, Time(CanvasFrame));
    MinD = std::min(MinD, Time(DirectFrame));
  }
  Best()["canvas " + Name] = MinC;
  Best()["direct " + Name] = MinD;
}

// ---------------------------------------------------------------------------
// Through the canvas
// ---------------------------------------------------------------------------

void CanvasRects(TCanvas& C) {
  C.Fill()->SetKind(TBrushKind::Solid);
  for (const TRectJob& J : Scene().Rects) {
    C.Fill()->SetColor(J.Color);
    C.FillRect(J.R, 10, 10, AllCorners, 1);
  }
}

void CanvasBitmaps(TCanvas& C) {
  TBitmap* P = Scene().Picture.get();
  for (const TRectF& D : Scene().BitmapDst) C.DrawBitmap(P, P->BoundsF(), D, 1);
}

// Laid out once, as a control keeps its layout; drawn every frame.
std::vector<std::unique_ptr<TTextLayout>>& Layouts() {
  static std::vector<std::unique_ptr<TTextLayout>> L;
  if (L.empty())
    for (const TScene::TTextJob& J : Scene().Texts) {
      L.push_back(TTextLayoutManager::DefaultTextLayout()->Create(nullptr));
      TTextLayout& T = *L.back();
      T.BeginUpdate();
      T.Font()->SetFamily(u"DejaVu Sans");
      T.Font()->SetSize(J.Size);
      T.SetText(J.Text);
      T.SetColor(J.Color);
      T.SetTopLeft(J.R.TopLeft());
      T.SetMaxSize(TPointF(J.R.Width(), J.R.Height()));
      T.EndUpdate();
    }
  return L;
}

void CanvasTexts(TCanvas& C) {
  for (auto& L : Layouts()) L->RenderLayout(&C);
}

void CanvasFillTexts(TCanvas& C) {
  C.Fill()->SetKind(TBrushKind::Solid);
  for (const TScene::TTextJob& J : Scene().Texts) {
    C.Fill()->SetColor(J.Color);
    C.Font()->SetSize(J.Size);
    C.FillText(J.R, J.Text, false, 1, {}, TTextAlign::Leading, TTextAlign::Leading);
  }
}

// ---------------------------------------------------------------------------
// AGG by hand
// ---------------------------------------------------------------------------

struct TDirect {
  agg::rendering_buffer Buf;
  TPixFmt Pix{Buf};
  agg::renderer_base<TPixFmt> Ren{Pix};
  TRasterizer Ras;
  agg::scanline_u8 Sl;
  void Attach(TBitmapData& D) {
    Buf.attach(static_cast<uint8_t*>(D.Data), unsigned(D.Width()), unsigned(D.Height()), D.Pitch);
    Pix.attach(Buf);
    Ren.attach(Pix);
  }
};

void DirectRects(TDirect& A) {
  for (const TRectJob& J : Scene().Rects) {
    agg::rounded_rect RR(J.R.Left, J.R.Top, J.R.Right, J.R.Bottom, 10);
    RR.normalize_radius();
    A.Ras.reset();
    A.Ras.add_path(RR);
    agg::render_scanlines_aa_solid(A.Ras, A.Sl, A.Ren, Premultiplied(J.Color));
  }
}

void DirectBitmaps(TDirect& A) {
  TBitmap* P = Scene().Picture.get();
  TBitmapData SD;
  if (!P->Map(TMapAccess::Read, SD)) return;
  agg::rendering_buffer SrcBuf(static_cast<uint8_t*>(SD.Data), unsigned(SD.Width()), unsigned(SD.Height()), SD.Pitch);
  TPixFmt Src(SrcBuf);
  using TAcc = agg::image_accessor_clone<TPixFmt>;
  using TInter = agg::span_interpolator_linear<>;
  TAcc Acc(Src);
  agg::span_allocator<agg::rgba8> Alloc;
  for (const TRectF& D : Scene().BitmapDst) {
    agg::trans_affine M = agg::trans_affine_scaling(D.Width() / SD.Width(), D.Height() / SD.Height()) *
                          agg::trans_affine_translation(D.Left, D.Top);
    M.invert();
    TInter Inter(M);
    agg::span_image_filter_rgba_bilinear<TAcc, TInter> Gen(Acc, Inter);
    agg::path_storage R;
    R.move_to(D.Left, D.Top);
    R.line_to(D.Right, D.Top);
    R.line_to(D.Right, D.Bottom);
    R.line_to(D.Left, D.Bottom);
    R.close_polygon();
    A.Ras.reset();
    A.Ras.add_path(R);
    agg::render_scanlines_aa(A.Ras, A.Sl, A.Ren, Alloc, Gen);
  }
  P->Unmap(SD);
}

// One frame each way: clear to white, then the load.
// The layouts' glyph outlines as AGG paths, made once.
struct TGlyphRun {
  agg::path_storage Path;
  agg::rgba8 Color;
};
std::vector<TGlyphRun>& GlyphRuns() {
  static std::vector<TGlyphRun> Runs;
  if (Runs.empty())
    for (auto& L : Layouts()) {
      TPathData P;
      L->ConvertToPath(P);
      TGlyphRun R;
      const std::vector<TPathPoint>& Pts = P.PointList();
      for (size_t I = 0; I < Pts.size(); ++I) {
        const TPathPoint& Pt = Pts[I];
        switch (Pt.Kind) {
          case TPathPointKind::MoveTo: R.Path.move_to(Pt.Point.X, Pt.Point.Y); break;
          case TPathPointKind::LineTo: R.Path.line_to(Pt.Point.X, Pt.Point.Y); break;
          case TPathPointKind::CurveTo:
            R.Path.curve4(Pt.Point.X, Pt.Point.Y, Pts[I + 1].Point.X, Pts[I + 1].Point.Y, Pts[I + 2].Point.X,
                          Pts[I + 2].Point.Y);
            I += 2;
            break;
          case TPathPointKind::Close: R.Path.close_polygon(); break;
        }
      }
      R.Color = Premultiplied(L->Color());
      Runs.push_back(std::move(R));
    }
  return Runs;
}

void DirectTexts(TDirect& A) {
  for (TGlyphRun& R : GlyphRuns()) {
    agg::conv_curve<agg::path_storage> C(R.Path);
    A.Ras.reset();
    A.Ras.filling_rule(agg::fill_even_odd);
    A.Ras.add_path(C);
    agg::render_scanlines_aa_solid(A.Ras, A.Sl, A.Ren, R.Color);
  }
}

template <void (*CanvasDraw)(TCanvas&), void (*DirectDraw)(TDirect&)>
void BM_Load(benchmark::State& S, const char* Name) {
  TBitmap CanvasTarget(W, H), DirectTarget(W, H);
  TCanvas* C = CanvasTarget.Canvas();
  TDirect A;
  RunPair(
      S, Name,
      [&] {
        C->BeginScene();
        C->Clear(0xFFFFFFFF);
        CanvasDraw(*C);
        C->EndScene();
      },
      [&] {
        TBitmapData D;
        if (!DirectTarget.Map(TMapAccess::ReadWrite, D)) return;
        A.Attach(D);
        A.Ren.clear(agg::rgba8(255, 255, 255, 255));
        DirectDraw(A);
        DirectTarget.Unmap(D);
      });
}

void BM_RoundedRects(benchmark::State& S) { BM_Load<CanvasRects, DirectRects>(S, "rects"); }
void BM_BitmapDraws(benchmark::State& S) { BM_Load<CanvasBitmaps, DirectBitmaps>(S, "bitmaps"); }
void BM_TextRuns(benchmark::State& S) { BM_Load<CanvasTexts, DirectTexts>(S, "text"); }
void BM_FillTextRuns(benchmark::State& S) { BM_Load<CanvasFillTexts, DirectTexts>(S, "filltext"); }

BENCHMARK(BM_RoundedRects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BitmapDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillTextRuns)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterCanvasAggPas();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Scene();
  GlyphRuns();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double Canvas = 0, Direct = 0;
  for (const char* Load : {"rects", "bitmaps", "text"}) {
    auto C = Best().find(std::string("canvas ") + Load), D = Best().find(std::string("direct ") + Load);
    if (C == Best().end() || D == Best().end() || D->second <= 0) continue;
    std::printf("%-8s canvas %.3f ms   direct %.3f ms   ratio %.2f\n", Load, C->second * 1e3, D->second * 1e3,
                C->second / D->second);
    Canvas += C->second;
    Direct += D->second;
  }
  if (Direct > 0)
    std::printf("all      canvas %.3f ms   direct %.3f ms   ratio %.2f (target <= 1.3, best runs)\n", Canvas * 1e3,
                Direct * 1e3, Canvas / Direct);
  auto F = Best().find("canvas filltext"), D = Best().find("direct filltext");
  if (F != Best().end() && D != Best().end() && D->second > 0)
    std::printf("FillText, laid out per call: canvas %.3f ms   direct outlines %.3f ms   ratio %.2f (information)\n",
                F->second * 1e3, D->second * 1e3, F->second / D->second);
  return 0;
}
