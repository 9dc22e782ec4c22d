#include "KV.Shape.DrawingML.Utils.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "ShapeTestSupport.h"

namespace {

// Thumbnail workers of the gallery expand the same stored preset reference at once: the
// text is built once, inside the cache, and every worker gets it.
TEST(PresetShapeXMLCacheThreads, FourThreadsBuildOneNameOnce) {
  shapetest::LoadPresets();
  const char16_t* const Names[] = {u"gear9", u"circularArrow"};
  for (const char16_t* Name : Names) {
    const int64_t Builds = PresetShapeXMLCacheBuilds();
    std::latch Start(4);
    std::vector<String> Texts(4);
    std::vector<std::thread> Workers;
    for (int32_t T = 0; T < 4; ++T)
      Workers.emplace_back([&, T] {
        Start.arrive_and_wait();
        Texts[T] = T % 2 ? PresetShapeXMLCached(Name)
                         : ExpandPresetShapeXML(u"<xml><prstGeom prst=\"" + String(Name) + u"\"/></xml>");
      });
    for (std::thread& W : Workers) W.join();
    EXPECT_EQ(PresetShapeXMLCacheBuilds(), Builds + 1) << UTF16ToUTF8(Name);
    const String Want = PresetShapeXML(Name);
    for (const String& Text : Texts) EXPECT_EQ(Text, Want) << UTF16ToUTF8(Name);
  }
}

}  // namespace
