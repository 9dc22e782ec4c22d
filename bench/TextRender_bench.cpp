// The text renderers against their floors: a song slide at 1920 x 1080 with stroke and
// shadow through the anti-aliased renderer, the first frame (every mask built) and a
// repeated frame (masks from the cache), beside AGG filling the same outlines straight into
// the picture and a plain blend loop over the whole area; and a 40-line editor paint
// through the plain text output beside the anti-aliased renderer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "FMX.Surfaces.h"
#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditMaskOps.h"
#include "KV.AdvEditRenderAgg.h"
#include "KV.AdvEditRenderGDI.Linux.h"
#include "KV.AdvEditTextData.h"

namespace {

// Stroke and shadow are set either way, on or off, so the measured work doesn't hang on the
// defaults of a new attributes object.
std::unique_ptr<TaeTextAttributes> Attributes(float Size, bool Effects) {
  auto A = std::make_unique<TaeTextAttributes>();
  A->SetFont(u"DejaVu Sans");
  A->SetSize(Size);
  A->SetColor(0xFFFFFF);
  A->SetBoldOff();
  if (Effects) {
    A->SetStrokeOn();
    A->SetStrokeColor(0x000000);
    A->SetShadowOn();
    A->SetShadowColor(0x000000);
  } else {
    A->SetStrokeOff();
    A->SetShadowOff();
  }
  return A;
}

// Makes one paragraph per line, each with a single run that is given A in full. Lines that are too
// wide are left for the formatter to wrap.
std::unique_ptr<TaeTextData> Doc(const std::vector<String>& Lines, const TaeTextAttributes& A,
                                 TaeParagraphAlignment Align) {
  auto D = std::make_unique<TaeTextData>();
  for (const String& L : Lines) {
    TaeRawParagraph* P = D->NewParagraph(-1, paNew);
    P->ParagraphAttributes().SetAlignment(Align);
    P->AppendText(L, &A, false);
    P->RunAttributeList().GetRunAttributes(0)->Assign(A);
  }
  return D;
}

// Member order matters: A is made before D, whose initializer reads it, and Cache comes before R,
// so the cache outlives the renderer that holds its address.
struct TSlide {
  std::unique_ptr<TaeTextAttributes> A = Attributes(54, true);
  std::unique_ptr<TaeTextData> D = Doc({u"Amazing grace, how sweet the sound", u"That saved a wretch like me",
                                        u"I once was lost, but now am found", u"Was blind, but now I see",
                                        u"'Twas grace that taught my heart to fear", u"And grace my fears relieved"},
                                       *A, aepaCenter);
  TaeTextFormatterWin F;
  TaeRenderBitmapCache Cache;
  TaeRenderAgg R;
  TBitmapSurface Surface;
  TSlide() {
    // Laid out once here, so the frames measure rendering and not formatting.
    F.Format(*D, 1920);
    R.SetNonGlobalCache(&Cache);
    R.SetRenderColors(TaeRenderColors());
    // The repeated frame needs the masks of the frame before it, so the cache must not clean
    // itself between frames.
    Cache.SetAutoCleanCache(false);
  }
  void Frame() { R.RenderFullToBitmap(Surface, {0, 0}, TRectF(0, 0, 1920, 1080), F, 0); }
};

// Shared by three benchmarks, so the cache may be full or empty when one begins; each benchmark
// that depends on its state sets it up first.
TSlide& Slide() {
  static TSlide S;
  return S;
}

void BM_SlideFirstFrame(benchmark::State& State) {
  TSlide& S = Slide();
  for (auto _ : State) {
    // Emptying the cache is kept out of the time; only the frame that must build every mask again
    // is counted.
    State.PauseTiming();
    S.Cache.ClearCaches();
    State.ResumeTiming();
    S.Frame();
  }
  // Read after the loop, once a frame has been rendered into the surface.
  State.counters["width"] = S.Surface.Width();
  State.counters["height"] = S.Surface.Height();
}
BENCHMARK(BM_SlideFirstFrame)->Unit(benchmark::kMillisecond);

void BM_SlideRepeatFrame(benchmark::State& State) {
  TSlide& S = Slide();
  // An untimed frame fills the cache, so even the first timed frame finds its masks when this
  // benchmark runs alone.
  S.Frame();
  for (auto _ : State) S.Frame();
}
BENCHMARK(BM_SlideRepeatFrame)->Unit(benchmark::kMillisecond);

// The outlines filled straight into a 1920 x 1080 picture (no stroke, no shadow).
void BM_AggDirectFill(benchmark::State& State) {
  TSlide& S = Slide();
  std::vector<uint8_t> Px(size_t(1920) * 1080 * 4);
  TAgg2D Agg(apfBGRA);
  for (auto _ : State) {
    // The clearing is timed on purpose as part of the frame; without it each pass would draw over
    // the last.
    std::memset(Px.data(), 0, Px.size());
    Agg.Attach(Px.data(), 1920, 1080, 1920 * 4);
    Agg.NoLine();
    Agg.FillColor({255, 255, 255, 255});
    for (const Ref<IaeFormattedItem>& I : S.F.GetAllFormattedItems()) {
      Ref<IaeFormattedItemVectorAGG> V = Supports<IaeFormattedItemVectorAGG>(I);
      const TAggPathStorageList* Paths = nullptr;
      std::vector<TPointF> T;
      V->GetGlyphPathsAgg(Paths, T);
      const TPointF O = V->GetLayoutOrigin();
      // Paths stays null if the item hands out none, and the loop is then skipped. T holds the
      // offset of the glyph with the same index.
      for (size_t G = 0; Paths && G < Paths->size(); ++G) {
        // Without the reset the translations would add up from glyph to glyph. With an origin of
        // (100, 50) and an offset of (20, 0), the glyph lands at (120, 50).
        Agg.ResetTransformations();
        Agg.Translate(O.X + T[G].X, O.Y + T[G].Y);
        // Drops the previous glyph's outline, which would otherwise be filled again with this one.
        Agg.ResetPath();
        Agg.AddPath(*(*Paths)[G]);
        Agg.DrawPath(dpfFillOnly);
      }
    }
    benchmark::DoNotOptimize(Px.data());
  }
}
BENCHMARK(BM_AggDirectFill)->Unit(benchmark::kMillisecond);

// One colour blended through a mask of mixed coverage over the whole 1920 x 1080 area.
void BM_BlendLoopFullArea(benchmark::State& State) {
  std::vector<uint8_t> Px(size_t(1920) * 1080 * 4, 0x40), Mask(size_t(1920) * 1080);
  // The cast keeps the low 8 bits: pixel 36 gives 252 and pixel 37 gives 259 - 256 = 3. As 7 is
  // odd, any 256 pixels in a row take every coverage value once.
  for (size_t i = 0; i < Mask.size(); ++i) Mask[i] = uint8_t(i * 7);
  const TkvBitmapData D = TkvBitmapData::Create(Px.data(), 1920 * 4, 1920, 1080, TPixelFormat::BGRA);
  const TkvBitmapData M = TkvBitmapData::Create(Mask.data(), 1920, 1920, 1080, TPixelFormat::L);
  for (auto _ : State) {
    // The picture isn't reset between passes, so the time holds the blend alone, with no clearing.
    BlendColorThroughMask(M, D, 0, 0, 0xFFFFFF, 255, TRect(), 0);
    benchmark::DoNotOptimize(Px.data());
  }
}
BENCHMARK(BM_BlendLoopFullArea)->Unit(benchmark::kMillisecond);

struct TEditor {
  std::unique_ptr<TaeTextAttributes> A = Attributes(12, false);
  std::unique_ptr<TaeTextData> D;
  TaeTextFormatterWin F;
  TaeRenderAgg Agg;
  TaeRenderGDIBitmap Gdi;
  std::vector<uint8_t> Px;
  TkvBitmapData View;
  int32_t W = 800, H = 0;
  TEditor() {
    std::vector<String> Lines;
    for (int i = 0; i < 40; ++i) Lines.push_back(u"Line " + IntToStr(i + 1) + u": the quick brown fox jumps over the lazy dog");
    D = Doc(Lines, *A, aepaLeft);
    F.Format(*D, float(W));
    // The height follows from the layout, so Format must run first, and the buffer and view are
    // sized from H after it.
    H = int32_t(F.GetFormatHeight()) + 4;
    Px.assign(size_t(W) * H * 4, 0xFF);
    // Created once Px has its final size, because resizing the vector could move the storage whose
    // address is passed here.
    View = TkvBitmapData::Create(Px.data(), W * 4, W, H, TPixelFormat::BGRA);
    TaeRenderColors C;
    C.BackgroundFill = 0xFFFFFFFF;
    // Both renderers get the same colours and later paint the same layout into the same view, so
    // their times can be compared.
    Agg.SetRenderColors(C);
    Gdi.SetRenderColors(C);
    A->SetColor(0);
  }
};

TEditor& Editor() {
  static TEditor E;
  return E;
}

void BM_EditorPaintPlainText(benchmark::State& State) {
  TEditor& E = Editor();
  for (auto _ : State) E.Gdi.Render(E.View, E.F, TSize(E.W, E.H), TPoint(0, 0));
  // Counts laid-out lines, which would exceed the 40 paragraphs if any of them wrapped at 800
  // pixels.
  State.counters["lines"] = double(E.F.Lines().size());
}
BENCHMARK(BM_EditorPaintPlainText)->Unit(benchmark::kMillisecond);

void BM_EditorPaintAntiAliased(benchmark::State& State) {
  TEditor& E = Editor();
  // One untimed paint first, so work done only on a first paint, such as building masks, stays out
  // of the figure.
  E.Agg.Render(E.View, E.F, {0, 0}, false, 0xFFFFFFFF, true, false, false);
  for (auto _ : State) E.Agg.Render(E.View, E.F, {0, 0}, false, 0xFFFFFFFF, true, false, false);
}
BENCHMARK(BM_EditorPaintAntiAliased)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
