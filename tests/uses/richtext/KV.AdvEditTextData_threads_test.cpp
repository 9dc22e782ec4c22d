#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "KV.AdvEditTextData.h"

namespace {

// The answers a walk over the paragraphs from the first gives, per position 1..TextLength.
struct TWalk {
  std::vector<int32_t> Para, InPara;
  int32_t Length = 0;
};

TWalk Walk(const TaeTextData& D) {
  TWalk W;
  for (int32_t i = 0; i < D.ParagraphCount(); ++i)
    for (int32_t c = 1; c <= D.Paragraphs(i)->TextLength(); ++c) {
      W.Para.push_back(i);
      W.InPara.push_back(c);
    }
  W.Length = int32_t(W.Para.size());
  return W;
}

// Many threads ask one document position questions at once, right after each change, so
// that they meet at the rebuilding of the paragraph-start table; every answer must be the
// walk's.
TEST(TextDataThreads, ManyReadersOfOneChangedDocumentGetTheWalksAnswers) {
  constexpr int Readers = 8;
  std::mt19937 rng(3);
  auto d = std::make_unique<TaeTextData>();
  for (int i = 0; i < 120; ++i)
    d->NewParagraph(-1, paNew)->AppendText(String(size_t(1 + i % 17), char16_t(u'a' + i % 26)), nullptr, false);

  for (int round = 0; round < 40; ++round) {
    const int32_t len = d->TextLength();
    if (round % 2)
      d->InsertText(u"grace\r", 1 + int32_t(rng() % uint32_t(len)), false, nullptr);
    else
      d->Paragraphs(int32_t(rng() % uint32_t(d->ParagraphCount())))->AppendText(u"sweet", nullptr, false);
    const TWalk expected = Walk(*d);

    std::atomic<int> wrong{0};
    std::latch start(Readers);
    std::vector<std::thread> readers;
    for (int r = 0; r < Readers; ++r)
      readers.emplace_back([&, r] {
        std::mt19937 order(uint32_t(round * Readers + r));
        start.arrive_and_wait();
        if (d->TextLength() != expected.Length) ++wrong;
        for (int k = 0; k < 2000; ++k) {
          // Half the questions walk forward, half jump about.
          const int32_t pos = k % 2 ? 1 + (k / 2) % expected.Length : 1 + int32_t(order() % uint32_t(expected.Length));
          const size_t at = size_t(pos - 1);
          if (d->GetParagraphAtCharIndex(pos) != expected.Para[at] ||
              d->GetIndexInParagraph(pos) != expected.InPara[at])
            ++wrong;
        }
      });
    for (std::thread& t : readers) t.join();
    ASSERT_EQ(wrong.load(), 0) << "round " << round;
  }
}

}  // namespace
