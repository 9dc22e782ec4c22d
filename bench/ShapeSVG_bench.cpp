// Rendering an SVG shape for a slide: a 960 × 540 picture (gradients, a hundred paths,
// text-free) turned by 15° and zoomed into 1920 × 1080 through the SVG shape renderer,
// beside librsvg painting the same document into the same pixels with the same matrix and
// viewport directly (rsvg_handle_render_document on a cairo surface). Target: at most
// 1.2 × the direct render.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <string>

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.SVG.h"
#include "KV.Shape.Transformer.h"
#include "System.SysUtils.h"

namespace {

constexpr int32_t W = 1920, H = 1080;
constexpr float kAngle = 15 * 3.14159265f / 180;

// Depends on no outside state, so both cases get an identical document.
std::string Picture() {
  std::string S =
      "<svg xmlns='http://www.w3.org/2000/svg' width='960' height='540'><defs>"
      "<linearGradient id='sky' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#1e3c72'/>"
      "<stop offset='1' stop-color='#2a5298'/></linearGradient>"
      "<radialGradient id='sun'><stop offset='0' stop-color='#fff6b0'/><stop offset='1' "
      "stop-color='#ffb000' stop-opacity='0'/></radialGradient></defs>"
      "<rect width='960' height='540' fill='url(#sky)'/><circle cx='760' cy='120' r='90' fill='url(#sun)'/>";
  for (int I = 0; I < 100; ++I) {
    // Multiplying and wrapping scatters the paths over the lower part of the picture: I = 10 gives
    // X = 970 % 960 = 10 and Y = 300 + 530 % 240 = 350.
    const int X = (I * 97) % 960, Y = 300 + (I * 53) % 240;
    // The colour is a decimal number read as hex digits. It stays between 100000 and 883981 for
    // these I, so it has six digits; I = 1 gives 107919.
    S += "<path d='M" + std::to_string(X) + " " + std::to_string(Y) + " q 30 -60 60 0 t 60 0 l -20 40 z' fill='#" +
         std::to_string(100000 + I * 7919 % 800000).substr(0, 6) + "' fill-opacity='0.7' stroke='#203040'/>";
  }
  return S + "</svg>";
}

struct TFixture {
  Ref<TkvBVESVGShape> Shape;
  Ref<TkvShapeTransformer> Transformer;
  TFixture() {
    InitBitmapAggFMX();
    const std::string Text = Picture();
    TBytesStream S(TBytes(Text.begin(), Text.end()));
    Shape = Ref<TkvBVESVGShape>(new TkvBVESVGShape(S));
    Transformer = Ref<TkvShapeTransformer>(new TkvShapeTransformer());
    Transformer->SetSupportHandles({});
    Transformer->SetRotation(kAngle);
  }
};

// The zoomed picture is 1536 × 864, and the origin (192, 108) centres that in 1920 × 1080. Turned
// by 15° it is about 1232 high, so its corners are clipped at top and bottom.
constexpr float kZoom = 1.6f;
const TPointF kOrigin(192, 108);

void BM_SVGShapeRender(benchmark::State& State) {
  TFixture F;
  TkvBitmapAgg B(W, H);
  auto R = TkvSVGShapeBVERender::CreateBitmap(&B);
  R->SetTransformer(F.Transformer);
  for (auto _ : State) {
    R->Render(Ref<IkvShape>(F.Shape), kOrigin, {srlFill}, kZoom, 1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SVGShapeRender)->Unit(benchmark::kMillisecond);

void BM_LibrsvgDirect(benchmark::State& State) {
  // Constructing the fixture runs InitBitmapAggFMX before the bitmap is created.
  TFixture F;
  TkvBitmapAgg B(W, H);
  const std::string Text = Picture();
  GError* Error = nullptr;
  // Parsed once outside the loop, so only painting is compared.
  RsvgHandle* Handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(Text.data()), Text.size(), &Error);
  // The renderer's matrix: about the shape's centre, then the zoom and the origin.
  const float CX = 480, CY = 270;
  // The leftmost factor applies first. The centre (480, 270) goes to zero, is unmoved by the
  // rotation, returns, scales to (768, 432) and lands on (960, 540), the middle of the bitmap.
  const TMatrix M = TMatrix::CreateTranslation(-CX, -CY) * TMatrix::CreateRotation(kAngle) *
                    TMatrix::CreateTranslation(CX, CY) * TMatrix::CreateScaling(kZoom, kZoom) *
                    TMatrix::CreateTranslation(kOrigin.X, kOrigin.Y);
  cairo_matrix_t CM;
  cairo_matrix_init(&CM, M.m11, M.m12, M.m21, M.m22, M.m31, M.m32);
  // Given in the document's units before the matrix, so the viewport itself adds no scaling.
  const RsvgRectangle Viewport{0, 0, 960, 540};
  for (auto _ : State) {
    TBitmapData D;
    // The cairo surface borrows the mapped pixels instead of copying them, so it has to be gone
    // before Unmap.
    B.Map(TMapAccess::ReadWrite, D);
    cairo_surface_t* Surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(D.Data),
                                                                   CAIRO_FORMAT_ARGB32, D.Width(), D.Height(), D.Pitch);
    cairo_t* Cr = cairo_create(Surface);
    cairo_set_matrix(Cr, &CM);
    rsvg_handle_render_document(Handle, Cr, &Viewport, nullptr);
    // The context holds a reference to the surface and goes first; the flush then completes
    // pending drawing into the pixels.
    cairo_destroy(Cr);
    cairo_surface_flush(Surface);
    cairo_surface_destroy(Surface);
    B.Unmap(D);
    benchmark::ClobberMemory();
  }
  g_object_unref(Handle);
}
BENCHMARK(BM_LibrsvgDirect)->Unit(benchmark::kMillisecond);

}  // namespace

// No summary is printed here: the ratio comes from comparing the two reported times.
BENCHMARK_MAIN();
