#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "KV.AdvEditFormat.Linux.h"
#include "KV.AdvEditTextData.h"

namespace {

// A document in several scripts and fonts, some needing fallback.
std::unique_ptr<TaeTextData> MixedDoc(int32_t Variant) {
  static const String Texts[] = {
      u"Amazing grace, how sweet the sound that saved a wretch like me",
      u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 and peace 123",
      u"\u05E9\u05DC\u05D5\u05DD \u0928\u092E\u0938\u094D\u0924\u0947 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35",
      u"\u4E2D x\u0301 \U00100000 end",
  };
  static const String Fonts[] = {u"Liberation Sans", u"DejaVu Serif", u"Noto Sans"};
  auto D = std::make_unique<TaeTextData>();
  for (int32_t P = 0; P < 4; ++P) {
    auto A = std::make_unique<TaeTextAttributes>();
    A->SetFont(Fonts[size_t((P + Variant) % 3)]);
    A->SetSize(float(12 + (P + Variant) % 4 * 6));
    if ((P + Variant) % 5 == 0) A->SetBoldOn();
    TaeRawParagraph* Para = D->NewParagraph(-1, paNew);
    Para->AppendText(Texts[size_t(P)], A.get(), false);
    Para->RunAttributeList().GetRunAttributes(0)->Assign(*A);
  }
  return D;
}

// What a layout comes to: every item's line, place, width and glyphs.
std::vector<float> Summary(TaeTextFormatterWin& F) {
  std::vector<float> R{F.GetFormatHeight(), float(F.Lines().size())};
  for (const auto& Item : F.FormattedEditItems()) {
    const TaeFormatterItemData& D = Item->Data();
    R.insert(R.end(), {float(D.LineIndex), D.Left, D.Top, D.Width});
    for (uint16_t G : D.Glyphs) R.push_back(float(G));
  }
  return R;
}

// Four threads format documents of their own at once (each its own formatter, as the slide
// threads do), over the process's shared faces and fallback table; every layout is the one
// a single thread makes.
TEST(FormatterThreads, FourThreadsFormatTheirOwnDocuments) {
  constexpr int Threads = 4, Rounds = 12;
  std::vector<std::vector<float>> Expected;
  for (int T = 0; T < Threads; ++T) {
    TaeTextFormatterWin F;
    auto D = MixedDoc(T);
    F.Format(*D, 400.0f);
    Expected.push_back(Summary(F));
  }
  std::vector<int> Mismatches(Threads, 0);
  std::vector<std::thread> Pool;
  for (int T = 0; T < Threads; ++T)
    Pool.emplace_back([&, T] {
      auto D = MixedDoc(T);
      for (int R = 0; R < Rounds; ++R) {
        // A new formatter each round: caches are made while other threads shape.
        TaeTextFormatterWin F;
        F.Format(*D, 400.0f);
        if (Summary(F) != Expected[size_t(T)]) ++Mismatches[size_t(T)];
        F.ReformatWidth(250.0f);
        F.Format(*D, 400.0f);
        if (Summary(F) != Expected[size_t(T)]) ++Mismatches[size_t(T)];
      }
    });
  for (std::thread& T : Pool) T.join();
  for (int T = 0; T < Threads; ++T) EXPECT_EQ(Mismatches[size_t(T)], 0) << "thread " << T;
}

// A formatter lays out again and again while other threads hold items of its earlier
// layouts: an item a reader still holds is never filled again (its text and glyphs stay as
// they were handed over), and the items the readers drop are filled again safely
// (ThreadSanitizer sees the last release on the reader's side before the refill).
TEST(FormatterThreads, ItemsHeldByOtherThreadsAreNeverFilledAgain) {
  constexpr int Readers = 4, Rounds = 120;
  struct THanded {
    Ref<IaeFormattedItemWin> Item;
    String Text;
    std::vector<uint16_t> Glyphs;
  };
  std::mutex Lock;
  std::deque<THanded> Mailbox;  // guarded by Lock
  std::atomic<bool> Done{false};
  std::atomic<int> Checked{0}, Mismatches{0};
  std::vector<std::thread> Pool;
  for (int T = 0; T < Readers; ++T)
    Pool.emplace_back([&] {
      for (;;) {
        THanded H;
        bool Empty;
        {
          std::lock_guard<std::mutex> G(Lock);
          Empty = Mailbox.empty();
          if (Empty && Done) return;
          if (!Empty) {
            H = std::move(Mailbox.front());
            Mailbox.pop_front();
          }
        }
        if (Empty) {
          std::this_thread::yield();
          continue;
        }
        const TaeFormatterItemData& D = H.Item->Data();
        if (D.Text != H.Text || D.Glyphs != H.Glyphs) ++Mismatches;
        ++Checked;
        H.Item = nullptr;  // the reader's release, possibly the last reference
      }
    });
  auto One = MixedDoc(0), Two = MixedDoc(1);
  TaeTextFormatterWin F;
  for (int R = 0; R < Rounds; ++R) {
    if (R % 7 == 0) F.ClearMeasurementCache();
    F.Format(R % 2 ? *Two : *One, R % 3 ? 400.0f : 900.0f);
    const auto& Items = F.FormattedEditItems();
    std::lock_guard<std::mutex> G(Lock);
    for (size_t K = size_t(R % 3); K < Items.size(); K += 3)
      Mailbox.push_back({Items[K], Items[K]->Data().Text, Items[K]->Data().Glyphs});
  }
  Done = true;
  for (std::thread& T : Pool) T.join();
  EXPECT_EQ(Mismatches.load(), 0);
  EXPECT_GT(Checked.load(), Rounds);
}

}  // namespace
