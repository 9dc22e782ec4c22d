/*
 * Reloads the preset collection on the main thread while four workers build preset shapes and read
 * their text rectangles. Bad rectangles and exceptions are counted in one shared atomic, which is
 * asserted after the workers are joined.
 */
#include "KV.Shape.DrawingML.PresetGeom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "LmrPresetShapes.h"
#include "System.SysUtils.h"

namespace {

// Render threads validate preset shapes while the plug-in check loads the presets again:
// each validation copies from a whole collection, old or new.
TEST(PresetGeometriesThreads, ValidationWhileThePresetsAreLoadedAgain) {
  const String File = UTF8ToUTF16(LMR_PRESET_SHAPES_FILE);
  InitPresetGeom(File);
  const char16_t* const Names[] = {u"rect", u"roundRect", u"trapezoid", u"gear9", u"circularArrow", u"defaultRect"};
  constexpr int32_t Rounds = 60;
  std::atomic<int32_t> Running{4};
  std::atomic<int32_t> Failures{0};
  std::vector<std::thread> Workers;
  for (int32_t T = 0; T < 4; ++T)
    Workers.emplace_back([&, T] {
      for (int32_t R = 0; R < Rounds; ++R) {
        // Adding T staggers the workers: in round 0 they ask for rect, roundRect, trapezoid and
        // gear9.
        const String Name = Names[(R + T) % std::size(Names)];
        try {
          Ref<IkvShapeDrawingML> G = NewShapeDrawingML(u"<spPr><prstGeom prst=\"" + Name + u"\"/></spPr>");
          float l, t, r, b;
          G->GetEmuTextRect(l, t, r, b);
          if (!(r > l && b > t && r <= 1905000 && b <= 1905000)) ++Failures;
        } catch (const Exception&) {
          ++Failures;
        }
      }
      --Running;
    });
  int32_t Loads = 0;
  // The second condition forces three reloads even if the workers finish early.
  while (Running > 0 || Loads < 3) {
    InitPresetGeom(File);
    ++Loads;
  }
  for (std::thread& W : Workers) W.join();
  EXPECT_EQ(Failures, 0);
  EXPECT_EQ(PresetShapeDefinitions()->GetShapeCount(), 188);
}

}  // namespace
