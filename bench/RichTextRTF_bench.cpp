// The engine's rich text over a library of 1,000 songs of 40 lines with 3 runs each.
//
// Read: every song read back into a document; the baseline is the token scan alone (the
// token expression walked over the same text). Write: every song written; the baseline
// appends the songs' characters to one std::u16string. Words: RTFToWordList over the
// 1,000 texts, as indexing does for a whole library. Each iteration handles all songs.
#include <benchmark/benchmark.h>

#include <vector>

#include "KV.AdvEditRTF.h"
#include "System.RegularExpressions.h"

namespace {

constexpr int kSongs = 1000;
constexpr int kLines = 40;

std::unique_ptr<TaeTextData> Song(int N) {
  static const char16_t* const kWords[] = {u"Amazing grace, ", u"how sweet ", u"the sound ",
                                           u"that saved ",     u"a wretch ",  u"like me"};
  auto d = std::make_unique<TaeTextData>();
  TaeTextAttributes bold, red;
  bold.SetItalicOn();
  red.SetColor(0x0000FF);
  for (int l = 0; l < kLines; ++l) {
    TaeRawParagraph* p = d->NewParagraph(-1, paNew);
    p->AppendText(kWords[(N + l) % 6], nullptr, false);
    p->AppendText(kWords[(N + l + 1) % 6], &bold, false);
    p->AppendText(kWords[(N + l + 2) % 6], &red, false);
  }
  return d;
}

const std::vector<std::unique_ptr<TaeTextData>>& Songs() {
  static const auto songs = [] {
    std::vector<std::unique_ptr<TaeTextData>> r;
    for (int i = 0; i < kSongs; ++i) r.push_back(Song(i));
    return r;
  }();
  return songs;
}

const std::vector<String>& Texts() {
  static const auto texts = [] {
    std::vector<String> r;
    for (const auto& s : Songs()) r.push_back(s->RTF());
    return r;
  }();
  return texts;
}

void BM_ReadSongs(benchmark::State& State) {
  const auto& texts = Texts();
  TaeRTFParser parser;
  for (auto _ : State) {
    for (const String& t : texts) {
      TaeTextData d;
      parser.RTFToTextData(t, &d, nullptr, nullptr);
      benchmark::DoNotOptimize(d.TextLength());
    }
  }
}
BENCHMARK(BM_ReadSongs)->Unit(benchmark::kMillisecond);

void BM_TokenScanBaseline(benchmark::State& State) {
  const auto& texts = Texts();
  TRegExScanner re(
      u"\\{|((?:\\\\'[0-9a-fA-F]{2})+)|(?:\\\\([^\\w\\sa-zA-Z]))|(?:\\\\([a-zA-Z]+)(-?\\d+)? ?)|\\}|(\\\\[\\r\\n]+)|"
      u"(?:[\\r\\n]+)");
  for (auto _ : State) {
    size_t tokens = 0;
    for (const String& t : texts) {
      re.Start(t.data(), t.size());
      while (re.Next()) ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  }
}
BENCHMARK(BM_TokenScanBaseline)->Unit(benchmark::kMillisecond);

void BM_WriteSongs(benchmark::State& State) {
  const auto& songs = Songs();
  for (auto _ : State)
    for (const auto& s : songs) benchmark::DoNotOptimize(s->RTF().size());
}
BENCHMARK(BM_WriteSongs)->Unit(benchmark::kMillisecond);

void BM_AppendCharactersBaseline(benchmark::State& State) {
  const auto& songs = Songs();
  for (auto _ : State)
    for (const auto& s : songs) {
      String out;
      for (int32_t i = 0; i < s->ParagraphCount(); ++i) {
        const String& t = s->Paragraphs(i)->Text();
        for (char16_t c : t) out.push_back(c);
      }
      benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_AppendCharactersBaseline)->Unit(benchmark::kMillisecond);

void BM_WordListOfSongs(benchmark::State& State) {
  const auto& texts = Texts();
  for (auto _ : State)
    for (const String& t : texts) {
      TStringList words;
      RTFToWordList(t, words, 1);
      benchmark::DoNotOptimize(words.Count());
    }
}
BENCHMARK(BM_WordListOfSongs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
