// A memo of 10,000 characters (100 wrapped paragraphs) on the software canvas, 400 × 600:
// typing 1,000 characters into the middle of it (words, and a paragraph break every 100
// characters; and once all into one paragraph), each key moving the caret and repainting
// what the memo invalidated, beside one full layout of the same text at the same width.
// Only the paragraph that changed is laid out again ("layouts/key" counts the paragraph
// layouts per key), so a key should cost under 2 ms and less than the full layout.
#include <benchmark/benchmark.h>

#include "../tests/common/TestSceneRoot.h"
#include "FMX.Canvas.AggPas.h"
#include "FMX.Graphics.h"
#include "FMX.Memo.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.TextLayout.h"
#include "System.SysUtils.h"

namespace {

constexpr float MemoWidth = 400, MemoHeight = 600;

String MemoText() {
  String S;
  const String Words = u"The Lord is my shepherd, I shall not want; he makes me lie down in green pastures. ";
  for (int P = 0; P < 100; ++P) {
    if (P > 0) S += u'\n';
    String Para = IntToStr(P) + u": ";
    while (Para.size() < 99) Para += Words;
    S += Para.substr(0, 99);
  }
  return S;
}

struct TFixture {
  TFixture() : Bitmap(int32_t(MemoWidth), int32_t(MemoHeight)) {
    RegisterCanvasAggPas();
    RegisterFmxMemoClasses();
    Scene.Canvas = Bitmap.Canvas();
    Memo = new TMemo(nullptr);
    Memo->SetBounds(0, 0, MemoWidth, MemoHeight);
    Memo->SetParent(&Scene);
    Memo->SetWordWrap(true);
    Memo->SetText(MemoText());
    Paint();
    Memo->SetFocus();
  }

  void Paint() {
    std::vector<TRectF> R;
    R.swap(Scene.UpdateRects);
    if (R.empty()) R.push_back(TRectF(0, 0, MemoWidth, MemoHeight));
    if (Scene.Canvas->BeginScene()) {
      Scene.Controls.PaintRects(Scene.Canvas, R);
      Scene.Canvas->EndScene();
    }
  }

  TTextEditor* Editor() { return dynamic_cast<TStyledMemo*>(Memo->Presentation())->Editor(); }

  TFakePlatform Platform;
  lmrtest::TTestScene Scene;
  TBitmap Bitmap;
  TMemo* Memo = nullptr;
};

TFixture& Fixture() {
  static TFixture F;
  return F;
}

// Types Keys characters at the caret, repainting after each: with ParagraphEvery above 0,
// every ParagraphEvery-th character is Enter (text typed as paragraphs), else all go into
// one paragraph.
void TypeKeys(benchmark::State& State, int ParagraphEvery) {
  TFixture& F = Fixture();
  F.Memo->SetText(MemoText());
  F.Memo->SetCaretPosition({50, 99});
  F.Paint();
  const uint64_t Before = F.Editor()->LayoutPasses();
  int64_t Keys = 0;
  for (auto _ : State) {
    uint16_t Key = 0;
    char16_t C = char16_t(u'a' + Keys % 26);
    if (Keys % 7 == 6) C = u' ';
    if (ParagraphEvery > 0 && Keys % ParagraphEvery == ParagraphEvery - 1) {
      Key = vkReturn;
      C = 0;
    }
    F.Scene.Controls.KeyDown(Key, C, {});
    F.Paint();
    ++Keys;
  }
  State.counters["layouts/key"] = double(F.Editor()->LayoutPasses() - Before) / double(std::max<int64_t>(1, Keys));
  State.counters["chars"] = double(F.Memo->Text().size());
}

// Text as it is typed: a paragraph break every 100 characters.
void BM_MemoTypingKey(benchmark::State& State) { TypeKeys(State, 100); }
BENCHMARK(BM_MemoTypingKey)->Iterations(1000)->Unit(benchmark::kMillisecond);

// All 1,000 characters into one paragraph, which grows to 1,100 characters (12 lines).
void BM_MemoTypingOneParagraph(benchmark::State& State) { TypeKeys(State, 0); }
BENCHMARK(BM_MemoTypingOneParagraph)->Iterations(1000)->Unit(benchmark::kMillisecond);

void BM_MemoFullLayout(benchmark::State& State) {
  const String Text = MemoText();
  TFixture& F = Fixture();
  const float Width = F.Editor()->Content()->Width();
  auto L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->SetWordWrap(true);
  L->SetMaxSize(TPointF(Width, TTextLayout::MaxLayoutSize.Y));
  bool Flip = false;
  for (auto _ : State) {
    // A different last character each time, so that each pass lays the whole text out.
    L->SetText(Flip ? Text : Text + u".");
    Flip = !Flip;
    benchmark::DoNotOptimize(L->TextHeight());
  }
}
BENCHMARK(BM_MemoFullLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
