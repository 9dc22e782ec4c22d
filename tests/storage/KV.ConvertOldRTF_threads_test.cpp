#include "KV.ConvertOldRTF.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Texts of four code pages rewritten on four threads at once, each code page's table made
// by whichever thread comes first: every thread gets its own matches and the same answers.
TEST(ConvertOldRTFThreads, TextsOfSeveralCodePagesAtOnce) {
  struct TCase {
    int32_t CodePage;
    std::string Text, Expected;
  };
  const std::vector<TCase> Cases = {
      {1252, "{\\qc\\fs24 caf\\'e9\\par}", "{ caf\\u233?\\par}"},
      {1251, "{\\fs24 \\'e9\\fs28 \\'f9}", "{\\fs24 \\u1081?\\fs28 \\u1097?}"},
      {932, "\\'82\\'a0\\'82 \\'aa", "\\u12354?\\u-3? \\u-150?"},
      {1255, "\\ql \\'d9\\'e0", "\\u-3?\\u1488?"},
  };
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Threads;
  for (size_t t = 0; t < Cases.size(); ++t)
    Threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        const TCase& C = Cases[(t + static_cast<size_t>(i)) % Cases.size()];
        if (ConvertOldRTFText(C.Text, C.CodePage) != C.Expected) ++Wrong;
        if (AnsiCodePageToUTF8("\xE9", C.CodePage).empty()) ++Wrong;
      }
    });
  for (std::thread& T : Threads) T.join();
  EXPECT_EQ(Wrong.load(), 0);
  for (const TCase& C : Cases) EXPECT_EQ(ConvertOldRTFText(C.Text, C.CodePage), C.Expected) << C.CodePage;
}

}  // namespace
