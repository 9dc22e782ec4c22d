// Picture sources at full-frame size. A 1920 × 1080 slide (gradient background, shapes,
// a blurred glow, text) through TkvSVGImage::RenderToBitmap beside librsvg rendering the
// same document into a plain cairo surface (target: at most 1.1 times as long), and a
// 1920 × 1080 gradient painted at 45° (through the turned work bitmap) beside 0° (the
// rotation's cost). Prints the ratios of the best runs at the end.
#include <benchmark/benchmark.h>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.BitmapGradient.h"
#include "KV.SVGImage.h"

namespace {

// Times two pairs of jobs at one frame size and keeps the fastest run of each in a global, in
// seconds. Each benchmark prepares its document, colours and pixels first and passes only the
// drawing to Run, which writes the global that main reads after the benchmarks have finished. A
// global still at 0 means its benchmark did not get as far as Run, and main then leaves out that
// pair's line.
constexpr int32_t W = 1920, H = 1080;

// Built on the first call and shared, so both renderers parse exactly the same bytes.
const std::string& SlideSvg() {
  static const std::string S = [] {
    std::string T =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="1920" height="1080" viewBox="0 0 1920 1080">
  <defs>
    <linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#10204a"/><stop offset="0.6" stop-color="#3a5fa8"/><stop offset="1" stop-color="#c9d8f0"/>
    </linearGradient>
    <radialGradient id="sun" cx="0.5" cy="0.5" r="0.5">
      <stop offset="0" stop-color="#fff3c0"/><stop offset="1" stop-color="#ffb000" stop-opacity="0"/>
    </radialGradient>
    <filter id="glow"><feGaussianBlur stdDeviation="12"/></filter>
  </defs>
  <rect width="1920" height="1080" fill="url(#bg)"/>
  <circle cx="1500" cy="260" r="220" fill="url(#sun)" filter="url(#glow)"/>
  <path d="M0 900 C 400 780 800 1000 1200 860 S 1700 820 1920 900 L 1920 1080 L 0 1080 Z" fill="#1d3b2a" opacity="0.85"/>
)svg";
    // Forty translucent squares in a repeating seven-step stair: i = 8 lands at x = 60 + 360 = 420
    // and y = 700 - 30 = 670. The last one ends at x = 1845, inside the 1920 wide slide.
    for (int i = 0; i < 40; ++i)
      T += "  <rect x=\"" + std::to_string(60 + i * 45) + "\" y=\"" + std::to_string(700 - (i % 7) * 30) +
           "\" width=\"30\" height=\"30\" rx=\"6\" fill=\"#ffffff\" fill-opacity=\"0.25\" stroke=\"#ffffff\"/>\n";
    T +=
        R"svg(  <text x="960" y="480" text-anchor="middle" font-family="DejaVu Sans" font-size="96" fill="#ffffff">The Lord is my shepherd</text>
  <text x="960" y="600" text-anchor="middle" font-family="DejaVu Sans" font-size="56" fill="#e8eefc">I shall not want</text>
</svg>
)svg";
    return T;
  }();
  return S;
}

double GMinSvg = 0, GMinRsvg = 0, GMinGrad0 = 0, GMinGrad45 = 0;

template <class TFn>
void Run(benchmark::State& S, double& Min, TFn Fn) {
  // The library may call a benchmark several times while it settles on an iteration count.
  // Starting afresh here means the figure left for main is the best of the last call only.
  Min = 1e30;
  for (auto _ : S) {
    const auto T0 = std::chrono::steady_clock::now();
    Fn();
    const auto T1 = std::chrono::steady_clock::now();
    // Makes the compiler treat the pixels as read, so that writes nobody looks at are not dropped.
    // It stands after T1 and adds nothing to the time.
    benchmark::ClobberMemory();
    Min = std::min(Min, std::chrono::duration<double>(T1 - T0).count());
  }
}

void BM_SVGImage_RenderToBitmap(benchmark::State& S) {
  TkvSVGImage Svg;
  TBytesStream Text(TBytes(SlideSvg().begin(), SlideSvg().end()));
  // Back to the start, so that loading reads the document from its first byte.
  Text.SetPosition(0);
  Svg.LoadFromStream(Text);
  if (Svg.Empty()) S.SkipWithError("the slide does not parse");
  auto B = TkvBitmap::CreateBitmap(btLocal);
  Run(S, GMinSvg, [&] { Svg.RenderToBitmap(*B, W, H, true); });
}

void BM_Librsvg_PlainCairoSurface(benchmark::State& S) {
  GError* Error = nullptr;
  RsvgHandle* Handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(SlideSvg().data()), SlideSvg().size(), &Error);
  // Returning before Run leaves GMinRsvg at 0, which keeps the slide's ratio from being printed.
  if (!Handle) {
    S.SkipWithError("the slide does not parse");
    return;
  }
  std::vector<uint32_t> Px(size_t(W) * H);
  Run(S, GMinRsvg, [&] {
    // Cairo composites over what the buffer already holds, so each run has to start from
    // transparent pixels or it would draw on top of the previous picture. The clearing counts as
    // part of the time.
    std::memset(Px.data(), 0, Px.size() * 4);
    // The surface borrows Px and does not own it, so Px has to outlive the surface; both cairo
    // objects are released within the run. The stride is 1920 * 4 = 7680 bytes.
    cairo_surface_t* Surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(Px.data()),
                                                                   CAIRO_FORMAT_ARGB32, W, H, W * 4);
    cairo_t* Cr = cairo_create(Surface);
    const RsvgRectangle Viewport{0, 0, double(W), double(H)};
    rsvg_handle_render_document(Handle, Cr, &Viewport, nullptr);
    cairo_destroy(Cr);
    cairo_surface_destroy(Surface);
  });
  g_object_unref(Handle);
}

void Gradient(benchmark::State& S, double& Min, int32_t Angle) {
  TkvGradientColors C;
  // The two bands meet at 0.6 in the same colour, so there is no visible step. Colours and
  // positions are those of the slide's background gradient.
  C.AddColor(0xFF10204A, 0xFF3A5FA8, 0, 0.6f, grSin);
  C.AddColor(0xFF3A5FA8, 0xFFC9D8F0, 0.6f, 1, grLinear);
  TkvBitmap B(W, H);
  // The bitmap and the colours are made once outside the timing, and both benchmarks come through
  // here, so their figures differ only by the angle.
  Run(S, Min, [&] { DrawGradientAtAngle(B, C, Angle); });
}

void BM_Gradient_0(benchmark::State& S) { Gradient(S, GMinGrad0, 0); }
void BM_Gradient_45(benchmark::State& S) { Gradient(S, GMinGrad45, 45); }

BENCHMARK(BM_SVGImage_RenderToBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Librsvg_PlainCairoSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gradient_0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gradient_45)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Arguments left over after Initialize has taken its own stop the program, so a mistyped flag
  // does not start a long run with the wrong settings.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (GMinSvg > 0 && GMinRsvg > 0)
    std::printf("SVG slide: RenderToBitmap %.2f ms   librsvg into cairo %.2f ms   ratio %.3f (best runs)\n",
                GMinSvg * 1e3, GMinRsvg * 1e3, GMinSvg / GMinRsvg);
  // The cost is the difference of the two best runs and the factor their quotient: 4 ms and 10 ms
  // would print 6.00 ms and x2.50.
  if (GMinGrad0 > 0 && GMinGrad45 > 0)
    std::printf("Gradient 1080p: 0 deg %.2f ms   45 deg %.2f ms   rotation cost %.2f ms (x%.2f)\n", GMinGrad0 * 1e3,
                GMinGrad45 * 1e3, (GMinGrad45 - GMinGrad0) * 1e3, GMinGrad45 / GMinGrad0);
  return 0;
}
