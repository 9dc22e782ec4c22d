/*
 * Checks the placeholder shape from two sides: the geometry the parser reports into a recorder's
 * text log, and the pixels left once the shape is rendered with its own paint style. The geometry
 * test compares a filtered log in order and then looks for declarations in the XML text. The
 * drawing test compares the style with the default one, renders into a transparent bitmap and
 * probes points on and between the lines.
 */
#include "KV.Shape.Placeholder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../shapes/ShapeTestSupport.h"
#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.Parser.h"
#include "KV.Shape.FMX.DrawingMLRender.h"
#include "System.SysUtils.h"
#include "TestPixels.h"

namespace {

// Built from the Linux link to the running executable, so the file lands beside the binary
// whatever the working directory is.
String BuildFolderFile(const char* Name) {
  return UTF8ToUTF16((std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string());
}

TEST(ShapePlaceholder, IsABoxWithBothDiagonalsInThreeUnfilledUnitPaths) {
  Ref<IkvShape> S = NewPlaceholderShape();
  Ref<shapetest::TRecorder> R(new shapetest::TRecorder());
  NewShapeDrawingMLParser(Ref<IkvShapeDrawingMLParserCallback>(R))
      ->ParseDrawingML(Supports<IkvShapeDrawingMLSupport>(S)->GetDrawingML());
  // The paths' extents and commands, in the geometry's order.
  std::vector<std::string> Lines;
  std::istringstream In(R->Log);
  // Other kinds of log line are dropped before the comparison; "end path" needs its own test
  // because each prefix must match at position 0.
  for (std::string L; std::getline(In, L);)
    if (L.rfind("path ", 0) == 0 || L.rfind("end path", 0) == 0 || L.rfind("M ", 0) == 0 || L.rfind("L ", 0) == 0 ||
        L == "close")
      Lines.push_back(L);
  // Points are fractions of the shape's size: at 160 x 80, "L 1 1" ends 160 right of and 80 below
  // the origin.
  const std::vector<std::string> Want = {
      "path 1 1",
      "M 0 0",
      "L 0 1",
      "L 1 1",
      "L 1 0",
      "close",
      "end path fill 0 stroke 1 closed 1",
      "path 1 1",
      "M 0 0",
      "L 1 1",
      "end path fill 0 stroke 1 closed 0",
      "path 1 1",
      "M 1 0",
      "L 0 1",
      "end path fill 0 stroke 1 closed 0",
  };
  EXPECT_EQ(Lines, Want) << R->Log;
  const String XML = PlaceholderShapeXML();
  EXPECT_NE(XML.find(u"<a:avLst/>"), String::npos);
  EXPECT_NE(XML.find(u"xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""), String::npos);
  EXPECT_NE(XML.find(u"xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""), String::npos);
}

TEST(ShapePlaceholder, DrawsRedOnePixelLinesWithItsOwnStyle) {
  const Ref<IkvShapePaintStyle> Default = DefaultShapePaintStyle();
  Ref<IkvShape> S = NewPlaceholderShape();
  Ref<IkvShapePaintStyle> Style = GetShapePaintStyle(S);
  ASSERT_TRUE(Style);
  EXPECT_EQ(Style->GetStrokeColor()->GetAlphaColor(), 0xFFFF0000u);
  EXPECT_FLOAT_EQ(Style->GetStrokeSize(), 1.0f);
  EXPECT_EQ(Style->GetFillColor()->GetAlphaColor(), Default->GetFillColor()->GetAlphaColor());
  EXPECT_EQ(Style->GetAllowStroke(), Default->GetAllowStroke());
  // The default itself is left as it was.
  EXPECT_EQ(DefaultShapePaintStyle()->GetStrokeColor()->GetAlphaColor(), Default->GetStrokeColor()->GetAlphaColor());
  EXPECT_FLOAT_EQ(DefaultShapePaintStyle()->GetStrokeSize(), Default->GetStrokeSize());

  // At the size of an element, 160 x 80, drawn at (20, 10).
  S->SetSize(TSizeF(160, 80));
  TkvBitmapAgg B(200, 100);
  B.Canvas()->BeginScene();
  // Zero alpha everywhere, which the last check relies on.
  B.Canvas()->Clear(0);
  B.Canvas()->EndScene();
  NewBitmapShapeRenderer(&B)->Render(S, TPointF(20, 10), {srlFill, srlStroke}, 1, 1);
  B.SaveToFile(BuildFolderFile("shape-placeholder-geometry.png"));  // for a person to look at
  // The reddest pixel near a point: a one-pixel line may fall between two pixels.
  auto RedNear = [&B](int32_t X, int32_t Y) {
    // The two maxima cover the whole 3 x 3 block, so one pixel with green or blue above 16 spoils
    // the match even beside a pure red one.
    int32_t Best = 0, Other = 0;
    for (int32_t DY = -1; DY <= 1; ++DY)
      for (int32_t DX = -1; DX <= 1; ++DX) {
        const uint32_t P = lmrtest::PixelAt(B, X + DX, Y + DY);
        Best = std::max<int32_t>(Best, (P >> 16) & 0xFF);
        Other = std::max<int32_t>({Other, int32_t((P >> 8) & 0xFF), int32_t(P & 0xFF)});
      }
    return Best >= 128 && Other <= 16;
  };
  // The box spans x 20 to 180 and y 10 to 90. The probe (60, 30) is a quarter of the way along
  // both axes, hence on the first diagonal; at y 25 the diagonals pass x 50 and 150, far from 100.
  struct Probe {
    const char* Where;
    int32_t X, Y;
    bool Red;
  } Probes[] = {
      {"top edge", 100, 10, true},
      {"bottom edge", 100, 90, true},
      {"left edge", 20, 50, true},
      {"right edge", 180, 50, true},
      {"centre", 100, 50, true},
      {"first diagonal", 60, 30, true},
      {"second diagonal", 140, 30, true},
      {"above the centre", 100, 25, false},
      {"left of the centre", 45, 50, false},
      {"outside", 190, 95, false},
  };
  for (const Probe& P : Probes) EXPECT_EQ(RedNear(P.X, P.Y), P.Red) << P.Where;
  // No fill: between the lines nothing is drawn.
  EXPECT_EQ(lmrtest::PixelAt(B, 100, 25) >> 24, 0u);
}

}  // namespace
