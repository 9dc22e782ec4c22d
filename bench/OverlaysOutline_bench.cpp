// The cost of a selection frame's outline texture: CreateOutlineTexture of a 1920 x 1080
// rectangle (line width 2, padding 4, white, no fill) on a context of the GL back end on
// llvmpipe, against the same work done directly: the rectangle stroked with AGG into a cleared
// surface of the same size and that surface made a texture. Prints milliseconds for each and
// the ratio (target 1.2).
#include <agg_conv_stroke.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_scanline_u.h>

#include <algorithm>
#include <cstdio>

#include "BenchBest.h"
#include "KV.Context.DX9.h"
#include "TestShowController.h"

namespace {

constexpr float W = 1920, H = 1080, LineWidth = 2;
constexpr int32_t Padding = 4;
constexpr int32_t Rounds = 15;

// The rectangle stroked into a surface of the padded size, then uploaded.
Ref<IkvTexture> DirectOutline(IkvContext& Context) {
  TBitmapSurface Surface(int32_t(W) + 2 * Padding, int32_t(H) + 2 * Padding);
  Surface.Clear(0);
  agg::rendering_buffer Buffer(Surface.Bits(), unsigned(Surface.Width()), unsigned(Surface.Height()), Surface.Pitch());
  agg::pixfmt_bgra32_pre PixFmt(Buffer);
  agg::renderer_base<agg::pixfmt_bgra32_pre> Base(PixFmt);
  agg::rasterizer_scanline_aa<> Rasterizer;
  agg::scanline_u8 Scanline;
  const double L = Padding + LineWidth / 2.0, T = L, R = Padding + W - LineWidth / 2.0,
               B = Padding + H - LineWidth / 2.0;
  agg::path_storage Path;
  Path.move_to(L, T);
  Path.line_to(R, T);
  Path.line_to(R, B);
  Path.line_to(L, B);
  Path.close_polygon();
  agg::conv_stroke<agg::path_storage> Stroke(Path);
  Stroke.width(LineWidth);
  Stroke.line_join(agg::miter_join_round);
  Rasterizer.add_path(Stroke);
  agg::render_scanlines_aa_solid(Rasterizer, Scanline, Base, agg::rgba8(255, 255, 255, 255));
  return Context.CreateTexture(&Surface, {rtTexture}, nullptr);
}

}  // namespace

int main() {
  StartContextDX9();
  lmrtest::TTestRenderer Renderer;
  if (!Renderer.FContext) {
    std::fprintf(stderr, "no rendering context\n");
    return 1;
  }
  lmrtest::TTestShowController Controller(&Renderer);
  Ref<IkvTexture> Kept;
  // Alternated, so that neither side has the machine's warm-up to itself.
  double Outline = 1e300, Direct = 1e300;
  for (int32_t Pass = 0; Pass < 3; ++Pass) {
    Outline = std::min(Outline, BestNs(Rounds, [&] {
                         TkvVectorRectF Rect(TPointF(100, 100), W, H);
                         Controller.CreateOutlineTexture(Kept, &Rect, 0xFFFFFFFF, 0, LineWidth, ebjMitter, Padding, 0,
                                                         nullptr, false, nullptr);
                       }));
    if (!Kept) {
      std::fprintf(stderr, "no outline texture\n");
      return 1;
    }
    Direct = std::min(Direct, BestNs(Rounds, [&] { Kept = DirectOutline(*Renderer.FContext); }));
  }
  std::printf("CreateOutlineTexture of %.0f x %.0f: %.2f ms\n", W, H, Outline / 1e6);
  std::printf("direct AGG stroke + upload: %.2f ms\n", Direct / 1e6);
  std::printf("ratio: %.2f (target 1.2)\n", Outline / Direct);
  return 0;
}
