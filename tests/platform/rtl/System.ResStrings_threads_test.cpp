#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "System.ResStrings.h"

namespace {

constexpr TResStringRec SCaption{u"SThreadsCaption", u"Double click to edit"};

// Painting threads read texts while the main thread switches the language: every read is
// one whole wording, never a torn or dangling one.
TEST(ResStringsThreads, ReadsDuringLanguageSwitchesGiveWholeTexts) {
  const String English = u"Double click to edit";
  const String German = u"Zum Bearbeiten doppelklicken";
  const String French = u"Double-cliquez pour modifier";
  std::atomic<bool> Stop{false};
  std::atomic<int> Torn{0};
  std::atomic<int64_t> Reads{0};
  std::vector<std::thread> Readers;
  for (int t = 0; t < 4; ++t)
    Readers.emplace_back([&] {
      while (!Stop.load(std::memory_order_relaxed)) {
        String Text = LoadResString(SCaption);
        if (Text != English && Text != German && Text != French) Torn.fetch_add(1);
        Reads.fetch_add(1, std::memory_order_relaxed);
      }
    });
  for (int i = 0; i < 1000; ++i) {
    SetResStringTranslation(SCaption.Identifier, i % 3 == 0 ? German : French);
    if (i % 5 == 0) SetResStringTranslation(SCaption.Identifier, u"");
    if (i % 7 == 0) ClearResStringTranslations();
  }
  // Let the readers see the table at rest too before they stop.
  int64_t Seen = Reads.load();
  while (Reads.load() < Seen + 1000) std::this_thread::yield();
  Stop = true;
  for (std::thread& T : Readers) T.join();
  ClearResStringTranslations();
  EXPECT_EQ(Torn.load(), 0);
  EXPECT_EQ(LoadResString(SCaption), English);
}

}  // namespace
