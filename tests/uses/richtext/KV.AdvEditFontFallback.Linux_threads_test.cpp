#include "KV.AdvEditFontFallback.Linux.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Tables assigned to each other from several threads at once, while others read and search:
// no deadlock, and every read sees one whole table.
TEST(FontFallbackThreads, AssignBothWaysWhileOthersReadAndSearch) {
  TkvAdvFontFallback A, B;
  A.AddOrSetDefaultFallbacks();
  for (int32_t I = 0; I < UnicodeBlockCount; ++I) B.AddOrSetFallback(I, u"B");
  std::vector<std::thread> Threads;
  std::atomic<int> Bad{0};
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      for (int I = 0; I < 300; ++I) {
        if (T % 4 == 0)
          A.Assign(B);
        else if (T % 4 == 1)
          B.Assign(A);
        else if (T % 4 == 2) {
          TStringList L;
          A.SaveToTemplate(L);
          if (L.Count() != 259) ++Bad;
        } else {
          TFindFontLinkFallback S;
          if (!FindFirstFontFallback(u"DejaVu Sans", u"\u05D0", S) || S.FontName.empty()) ++Bad;
        }
      }
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Bad.load(), 0);
}

}  // namespace
