/*
 * Checks that shaping text on several threads at once gives the result one thread gives. A helper
 * runs a string through itemizing, breaking, shaping and placing, and folds break bits, glyph ids,
 * advances and font heights into one number, or -1 if a step fails. The test takes that number
 * once alone, then 480 times on eight threads with a pair of caches for each run, and compares
 * after the threads have joined.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Text.Script.h"

namespace {

// Shapes, breaks and places a mixed paragraph; the glyph ids and advances summed.
int64_t ShapeParagraph(TTextScriptCache& Latin, TTextScriptCache& Arabic, const String& Text) {
  std::vector<SCRIPT_ITEM> Items;
  std::vector<SCRIPT_LOGATTR> Attrs(Text.size());
  if (ScriptItemize(Text.data(), int32_t(Text.size()), Items) != SCRIPT_S_OK) return -1;
  if (ScriptBreak(Text.data(), int32_t(Text.size()), Attrs.data()) != SCRIPT_S_OK) return -1;
  int64_t Sum = 0;
  for (const SCRIPT_LOGATTR& A : Attrs) Sum += A.Bits;
  // The last item only marks the end of the text, so the loop stops one short and takes each
  // length from the next item's start.
  for (size_t i = 0; i + 1 < Items.size(); ++i) {
    SCRIPT_ANALYSIS A = Items[i].a;
    const int32_t Start = Items[i].iCharPos, Len = Items[i + 1].iCharPos - Start;
    TTextScriptCache& Cache = A.fRTL() ? Arabic : Latin;
    std::vector<uint16_t> Glyphs(size_t(Len) * 2 + 16), Clust(static_cast<size_t>(Len));
    std::vector<SCRIPT_VISATTR> Vis(Glyphs.size());
    int32_t N = 0;
    if (ScriptShape(Cache, Text.data() + Start, Len, int32_t(Glyphs.size()), &A, Glyphs.data(), Clust.data(),
                    Vis.data(), &N) != SCRIPT_S_OK)
      return -1;
    std::vector<int32_t> Adv(static_cast<size_t>(N));
    std::vector<GOFFSET> Off(static_cast<size_t>(N));
    ABC Abc;
    if (ScriptPlace(Cache, Glyphs.data(), N, Vis.data(), &A, Adv.data(), Off.data(), &Abc) != SCRIPT_S_OK) return -1;
    for (int32_t G = 0; G < N; ++G) Sum += Glyphs[size_t(G)] * 7 + Adv[size_t(G)];
    int32_t Height = 0;
    ScriptCacheGetHeight(Cache, &Height);
    Sum += Height;
  }
  return Sum;
}

// Threads with caches of their own over the process's shared faces and ICU data give the
// answers one thread gives.
TEST(ScriptThreads, ConcurrentShapingMatchesSingleThreaded) {
  const String Text = u"Grace and peace \u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 to you, 123.";
  int64_t Expected;
  {
    TTextScriptCache Latin(u"Liberation Sans", false, false, 21), Arabic(u"Noto Sans Arabic", false, false, 21);
    Expected = ShapeParagraph(Latin, Arabic, Text);
  }
  // Rules out -1, which would otherwise match a failure on every thread.
  ASSERT_GT(Expected, 0);
  constexpr int Threads = 8, Rounds = 60;
  std::vector<int64_t> Results(Threads * Rounds, 0);
  std::vector<std::thread> Pool;
  for (int T = 0; T < Threads; ++T)
    Pool.emplace_back([&, T] {
      for (int R = 0; R < Rounds; ++R) {
        // A fresh cache now and then, so that fonts are made while others shape.
        TTextScriptCache Latin(u"Liberation Sans", false, false, 21), Arabic(u"Noto Sans Arabic", false, false, 21);
        // Thread 2 in round 5 writes slot 125; no two runs share a slot, so the vector needs no
        // lock.
        Results[size_t(T * Rounds + R)] = ShapeParagraph(Latin, Arabic, Text);
      }
    });
  for (std::thread& T : Pool) T.join();
  for (int64_t R : Results) EXPECT_EQ(R, Expected);
}

}  // namespace
