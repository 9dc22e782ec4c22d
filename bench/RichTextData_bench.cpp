// The rich-text document under typing, and attribute equality.
//
// Insert: 10,000 single-character TaeTextData::InsertText calls at seeded positions in a
// 300-paragraph song; the baseline makes the same inserts into one std::u16string of the
// song's text. Each benchmark iteration is one insert, so the time shown is per insert.
//
// EqualTo: equal attribute objects compared by their cached complete hashes; the baseline
// compares every hashed field through the getters.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "KV.AdvEditTextData.h"

namespace {

// The count is fixed so that both insert benchmarks grow their text by the same 10,000 characters;
// the cost of an insert depends on the length reached.
constexpr int kInserts = 10000;
constexpr int kParagraphs = 300;

String SongLine(int I) {
  static const char16_t* const kLines[] = {u"Amazing grace, how sweet the sound", u"That saved a wretch like me",
                                           u"I once was lost, but now am found", u"Was blind, but now I see"};
  return kLines[I % 4];
}

// The 300 paragraphs are 75 rounds of the four lines. A round has 34 + 27 + 33 + 24 = 118
// characters, so the lines hold 8,850 in all before the first insert.
std::unique_ptr<TaeTextData> Song() {
  auto d = std::make_unique<TaeTextData>();
  for (int i = 0; i < kParagraphs; ++i) d->NewParagraph(-1, paNew)->AppendText(SongLine(i), nullptr, false);
  return d;
}

void BM_TextDataInsert(benchmark::State& State) {
  auto d = Song();
  // Both insert benchmarks seed with 7, so they draw the same raw numbers in the same order.
  std::mt19937 rng(7);
  uint32_t length = uint32_t(d->TextLength());  // kept here, as the baseline keeps its size
  for (auto _ : State) {
    // Document positions count from 1: with a length of 8,850 the remainder is 0 to 8,849 and the
    // position 1 to 8,850. The increment comes after the remainder is taken, so the new character
    // counts from the next draw on. The length must start above zero, or the remainder is
    // undefined.
    const int32_t at = 1 + int32_t(rng() % length++);
    d->InsertText(u"a", at, true, nullptr);
  }
  benchmark::DoNotOptimize(d->TextLength());
  State.counters["paragraphs"] = d->ParagraphCount();
}
// Without a fixed count the library would choose one from the measured time, and the document
// would end at a different size from run to run.
BENCHMARK(BM_TextDataInsert)->Iterations(kInserts)->Unit(benchmark::kMicrosecond);

void BM_U16StringInsertBaseline(benchmark::State& State) {
  auto d = Song();
  String text;
  // The paragraphs are joined before the timed loop, so the baseline pays for moving characters
  // only, with no paragraph or attribute upkeep.
  for (int32_t i = 0; i < d->ParagraphCount(); ++i) text += d->Paragraphs(i)->Text();
  std::mt19937 rng(7);
  for (auto _ : State) {
    // String positions count from 0, so the same draw lands one lower than in the document
    // benchmark. The remainder is below the size, so the insert always has characters to move
    // behind it.
    const size_t at = rng() % text.size();
    text.insert(at, 1, u'a');
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_U16StringInsertBaseline)->Iterations(kInserts)->Unit(benchmark::kMicrosecond);

// The result is flat: each original sits at an even index and its equal clone right after it, 128
// objects for 64 pairs. Both EqualTo benchmarks rely on that layout.
std::vector<std::unique_ptr<TaeTextAttributes>> EqualPairs() {
  std::vector<std::unique_ptr<TaeTextAttributes>> r;
  for (int i = 0; i < 64; ++i) {
    auto a = std::make_unique<TaeTextAttributes>();
    a->SetFont(u"Liberation Sans");
    // Sizes run from 20 to 23 and colours from 0 to 3, so neighbouring pairs differ from each
    // other while the two halves of a pair stay equal.
    a->SetSize(float(20 + i % 4));
    a->SetColor(TColor(i % 4));
    a->SetItalicOn();
    a->SetShadowAngle(90);
    auto b = a->Clone();
    // The returned hashes are dropped; the calls are here so that the hashing happens during setup
    // and not inside the timed comparison.
    a->AttributesHash();
    b->AttributesHash();
    r.push_back(std::move(a));
    r.push_back(std::move(b));
  }
  return r;
}

// Every field that enters the complete hash, through the getters.
bool FieldByFieldEqual(const TaeTextAttributes& A, const TaeTextAttributes& B) {
  // The chain stops at the first difference. The pairs it is given are equal, so every getter on
  // both sides is called and the full cost is measured. A field added to the complete hash belongs
  // here too, or the two benchmarks no longer compare the same thing.
  return A.DefaultStyle() == B.DefaultStyle() && A.DefaultFont() == B.DefaultFont() &&
         A.DefaultSizeRaw() == B.DefaultSizeRaw() && A.DefaultColor() == B.DefaultColor() &&
         A.DefaultBGColor() == B.DefaultBGColor() && A.DefaultAlpha() == B.DefaultAlpha() &&
         A.DefaultStrokeColor() == B.DefaultStrokeColor() && A.DefaultStrokeAlpha() == B.DefaultStrokeAlpha() &&
         A.DefaultStrokeWidthFactor() == B.DefaultStrokeWidthFactor() &&
         A.DefaultStrokeJoin() == B.DefaultStrokeJoin() && A.DefaultStrokePosition() == B.DefaultStrokePosition() &&
         A.DefaultShadowColor() == B.DefaultShadowColor() && A.DefaultShadowAlpha() == B.DefaultShadowAlpha() &&
         A.DefaultShadowRadiusFactor() == B.DefaultShadowRadiusFactor() &&
         A.DefaultShadowAngle() == B.DefaultShadowAngle() &&
         A.DefaultShadowOffsetFactor() == B.DefaultShadowOffsetFactor() && A.UsingDefFont() == B.UsingDefFont() &&
         A.UsingDefSize() == B.UsingDefSize() && A.UsingDefColor() == B.UsingDefColor() &&
         A.UsingDefBGColor() == B.UsingDefBGColor() && A.UsingDefAlpha() == B.UsingDefAlpha() &&
         A.UsingDefStrokeColor() == B.UsingDefStrokeColor() && A.UsingDefStrokeAlpha() == B.UsingDefStrokeAlpha() &&
         A.UsingDefStrokeWidth() == B.UsingDefStrokeWidth() && A.UsingDefStrokeJoin() == B.UsingDefStrokeJoin() &&
         A.UsingDefStrokePosition() == B.UsingDefStrokePosition() &&
         A.UsingDefShadowColor() == B.UsingDefShadowColor() && A.UsingDefShadowAlpha() == B.UsingDefShadowAlpha() &&
         A.UsingDefShadowRadius() == B.UsingDefShadowRadius() && A.UsingDefShadowAngle() == B.UsingDefShadowAngle() &&
         A.UsingDefShadowOffset() == B.UsingDefShadowOffset() && A.Font() == B.Font() && A.SizeRaw() == B.SizeRaw() &&
         A.Color() == B.Color() && A.BGColor() == B.BGColor() && A.Alpha() == B.Alpha() && A.Style() == B.Style() &&
         A.StrokeColor() == B.StrokeColor() && A.StrokeAlpha() == B.StrokeAlpha() &&
         A.StrokeWidthFactor() == B.StrokeWidthFactor() && A.StrokeJoin() == B.StrokeJoin() &&
         A.StrokePosition() == B.StrokePosition() && A.ShadowColor() == B.ShadowColor() &&
         A.ShadowAlpha() == B.ShadowAlpha() && A.ShadowRadiusFactor() == B.ShadowRadiusFactor() &&
         A.ShadowAngle() == B.ShadowAngle() && A.ShadowOffsetFactor() == B.ShadowOffsetFactor() &&
         A.TemplateStyle() == B.TemplateStyle() && A.Tag() == B.Tag() && A.AutoSizeFactor() == B.AutoSizeFactor() &&
         A.ScaleFactor() == B.ScaleFactor() && A.Misspelled() == B.Misspelled();
}

void BM_EqualToCachedHash(benchmark::State& State) {
  const auto objects = EqualPairs();
  size_t i = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(objects[i]->EqualTo(*objects[i + 1]));
    // Steps of 2 keep i on an original and i + 1 on its clone. After the last pair, 126 + 2 = 128
    // wraps to 0, so i + 1 never passes 127.
    i = (i + 2) % objects.size();
  }
}
BENCHMARK(BM_EqualToCachedHash);

void BM_FieldByFieldBaseline(benchmark::State& State) {
  const auto objects = EqualPairs();
  size_t i = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(FieldByFieldEqual(*objects[i], *objects[i + 1]));
    // Walks the pairs in the same order as the cached-hash benchmark, so both touch the same
    // sequence of objects.
    i = (i + 2) % objects.size();
  }
}
BENCHMARK(BM_FieldByFieldBaseline);

}  // namespace

BENCHMARK_MAIN();
