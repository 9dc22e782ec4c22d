/*
 * Runs the DrawingML parser over preset and custom geometries and compares the drawing calls it
 * makes with expected text. A geometry is built from XML, the parser walks it, and a recorder
 * turns the calls it receives into log lines such as M, L, C, Q, A and close, framed by shape,
 * list and path lines. Successful cases go through small wrappers that return the log, while the
 * malformed commands keep their own recorder to show how far the walk got. The last test first
 * writes path data into a geometry and then parses it.
 */
#include "KV.Shape.DrawingML.Parser.h"

#include <gtest/gtest.h>

#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.FMX.Utils.h"
#include "ShapeTestSupport.h"

namespace {

using shapetest::Raises;
using shapetest::TRecorder;

// Numbers in the log carry six significant digits: 952500 appears in full, 1905000 as 1.905e+06.
std::string Parse(const Ref<IkvShapeDrawingML>& G) {
  Ref<TRecorder> R(new TRecorder());
  NewShapeDrawingMLParser(R)->ParseDrawingML(G);
  return R->Log;
}

// A custom geometry of 100 × 50 pixels (952500 × 476250 EMU) around Paths.
String Custom(const String& Paths, const String& Extra = u"") {
  // Extra goes in ahead of pathLst, the place for guide lists whose names the paths then use.
  return u"<spPr><xfrm><ext cx=\"952500\" cy=\"476250\"/></xfrm><custGeom>" + Extra + u"<pathLst>" + Paths +
         u"</pathLst></custGeom></spPr>";
}

std::string ParseCustom(const String& Paths, const String& Extra = u"") {
  return Parse(NewShapeDrawingML(Custom(Paths, Extra)));
}

TEST(ShapeDrawingMLParser, EveryPresetParsesTheSameAsItsCustomCopy) {
  shapetest::LoadPresets();
  Ref<IkvShapeDrawingMLPresetGeoms> Presets = PresetShapeDefinitions();
  // Without this guard, an empty preset list would let the loop pass without comparing anything.
  ASSERT_GT(Presets->GetShapeCount(), 100);
  for (int32_t I = 0; I < Presets->GetShapeCount(); ++I) {
    const String Name = Presets->GetShapeName(I);
    SCOPED_TRACE(UTF16ToUTF8(Name));
    std::unique_ptr<TXMLDocument> P = PresetShapeXMLDocument(Name, false), C = PresetShapeXMLDocument(Name, true);
    Ref<IkvShapeDrawingML> Preset = NewShapeDrawingMLFromNode(P->DocumentElement(), true);
    Ref<IkvShapeDrawingML> Copy = NewShapeDrawingMLFromNode(C->DocumentElement(), true);
    ASSERT_TRUE(Preset->IsPreset());
    ASSERT_TRUE(Copy->IsCustomGeometry());
    std::string A, B;
    ASSERT_NO_THROW(A = Parse(Preset));
    ASSERT_NO_THROW(B = Parse(Copy));
    EXPECT_EQ(A, B);
    EXPECT_NE(A.find("\nlist\npath "), std::string::npos) << A;
    // The closing record is ten characters long with its newline, so this requires the log to end
    // with it.
    EXPECT_EQ(A.rfind("end shape\n"), A.size() - 10);
  }
}

TEST(ShapeDrawingMLParser, DefaultRectWalksItsOnePath) {
  shapetest::LoadPresets();
  // With no xfrm, the extent comes out as 1905000 EMU each way, which is 200 pixels at 9525 EMU
  // per pixel.
  EXPECT_EQ(Parse(NewShapeDrawingML(u"<spPr><prstGeom prst=\"rect\"/></spPr>")),
            "shape 1.905e+06 1.905e+06\nlist\npath 1.905e+06 1.905e+06\nM 0 0\nL 1.905e+06 0\n"
            "L 1.905e+06 1.905e+06\nL 0 1.905e+06\nclose\nend path fill 3 stroke 1 closed 1\nend shape\n");
}

TEST(ShapeDrawingMLParser, SkippedAndTransparentElements) {
  // The lists, the text rectangle without children and the connection sites are not walked;
  // a rect with children and elements of other names are walked through.
  const String Extra =
      u"<avLst><gd name=\"adj\" fmla=\"val 10\"/></avLst><gdLst><gd name=\"g\" fmla=\"val 20\"/></gdLst>"
      u"<ahLst><ahXY gdRefX=\"adj\" minX=\"0\" maxX=\"50\"><pos x=\"adj\" y=\"g\"/></ahXY></ahLst>"
      u"<cxnLst><cxn ang=\"0\"><pos x=\"1\" y=\"1\"/></cxn></cxnLst><rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/>";
  // The moveTo logs 10 20, so the guides adj and g are resolved although their lists are not
  // walked. The points at 9, 9 sit in elements that are skipped even inside a path; walking one of
  // them would add an L 9 9 line.
  EXPECT_EQ(ParseCustom(u"<path w=\"10\" h=\"10\"><moveTo><pt x=\"adj\" y=\"g\"/></moveTo>"
                        u"<other><lnTo><pt x=\"1\" y=\"2\"/></lnTo></other>"
                        u"<rect><lnTo><pt x=\"3\" y=\"4\"/></lnTo></rect>"
                        u"<avLst><lnTo><pt x=\"9\" y=\"9\"/></lnTo></avLst>"
                        u"<xfrm><lnTo><pt x=\"9\" y=\"9\"/></lnTo></xfrm>"
                        u"<prstTxWarp><lnTo><pt x=\"9\" y=\"9\"/></lnTo></prstTxWarp></path>",
                        Extra),
            "shape 952500 476250\nlist\npath 10 10\nM 10 20\nL 1 2\nL 3 4\nend path fill 3 stroke 1 closed 0\n"
            "end shape\n");
}

TEST(ShapeDrawingMLParser, PathAttributesAndClosing) {
  // In these cases closed is 1 when the close commands match the moveTos in number, which includes
  // an empty path with none of either; two moveTos and one close give 0. The fill number is the
  // mode's enum value, with 3 for norm as the default. Stroke is turned off by the exact text
  // false, not by False or 0.
  struct {
    String Path;
    std::string Expected;
  } Cases[] = {
      // w and h default to the shape's extent, so the path's coordinates are EMU.
      {u"<path/>", "path 952500 476250\nend path fill 3 stroke 1 closed 1\n"},
      {u"<path w=\"5\"><moveTo><pt x=\"1\" y=\"1\"/></moveTo><close/></path>",
       "path 5 476250\nM 1 1\nclose\nend path fill 3 stroke 1 closed 1\n"},
      {u"<path h=\"5\"><moveTo><pt x=\"1\" y=\"1\"/></moveTo><moveTo><pt x=\"2\" y=\"2\"/></moveTo><close/></path>",
       "path 952500 5\nM 1 1\nM 2 2\nclose\nend path fill 3 stroke 1 closed 0\n"},
      {u"<path fill=\"none\" stroke=\"false\"/>", "path 952500 476250\nend path fill 0 stroke 0 closed 1\n"},
      {u"<path fill=\"darkenLess\" stroke=\"False\"/>", "path 952500 476250\nend path fill 2 stroke 1 closed 1\n"},
      {u"<path stroke=\"0\"/>", "path 952500 476250\nend path fill 3 stroke 1 closed 1\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Path));
    EXPECT_EQ(ParseCustom(C.Path), "shape 952500 476250\nlist\n" + C.Expected + "end shape\n");
  }
}

TEST(ShapeDrawingMLParser, ArcsAndCurves) {
  const std::string Head = "shape 952500 476250\nlist\npath 10 10\nM 0 0\n";
  // Angles are in 60000ths of a degree and are logged in radians: 5400000 is 90 degrees, or
  // 1.57080. An arc with both radii zero draws nothing, but if just one is zero, or one is
  // negative, such radii are raised to 0.1. Points beyond those a curve needs are ignored, as the
  // fourth one in cubicBezTo shows.
  struct {
    String Command;
    std::string Expected;  // after the moveTo
  } Cases[] = {
      {u"<arcTo wR=\"0\" hR=\"0\" stAng=\"5400000\" swAng=\"1\"/>", ""},
      {u"<arcTo wR=\"0\" hR=\"5\" stAng=\"5400000\" swAng=\"-10800000\"/>", "A 0.1 5 1.57080 -3.14159\n"},
      {u"<arcTo wR=\"-3\" hR=\"0\" stAng=\"0\" swAng=\"21600000\"/>", "A 0.1 0.1 0.00000 6.28319\n"},
      // Guide names are evaluated by the geometry: w and h are the shape's extent.
      {u"<arcTo wR=\"w\" hR=\"h\" stAng=\"cd4\" swAng=\"cd2\"/>", "A 952500 476250 1.57080 3.14159\n"},
      {u"<cubicBezTo><pt x=\"1\" y=\"2\"/><pt x=\"3\" y=\"4\"/><pt x=\"5\" y=\"6\"/><pt x=\"7\" y=\"8\"/></cubicBezTo>",
       "C 1 2 3 4 5 6\n"},
      {u"<quadBezTo><pt x=\"1\" y=\"2\"/><pt x=\"3\" y=\"4\"/></quadBezTo>", "Q 1 2 3 4\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Command));
    EXPECT_EQ(ParseCustom(u"<path w=\"10\" h=\"10\"><moveTo><pt x=\"0\" y=\"0\"/></moveTo>" + C.Command + u"</path>"),
              Head + C.Expected + "end path fill 3 stroke 1 closed 0\nend shape\n");
  }
}

TEST(ShapeDrawingMLParser, MalformedCommandsStopTheWalk) {
  struct {
    String Command;
    std::string Message;
  } Cases[] = {
      {u"<cubicBezTo><pt x=\"1\" y=\"2\"/><pt x=\"3\" y=\"4\"/></cubicBezTo>", "cubicBezTo must contain 3 pts"},
      {u"<quadBezTo><pt x=\"1\" y=\"2\"/></quadBezTo>", "quadBezTo must contain 2 pts"},
      {u"<lnTo/>", "lnTo must contain a pt"},
      {u"<moveTo><pt x=\"1\"/></moveTo>", "moveTo must contain a pt"},
      {u"<arcTo wR=\"1\" hR=\"1\" stAng=\"0\"/>", "arcTo Missing attributes"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Message);
    Ref<IkvShapeDrawingML> G = NewShapeDrawingML(
        Custom(u"<path w=\"10\" h=\"10\"><moveTo><pt x=\"0\" y=\"0\"/></moveTo><lnTo><pt x=\"1\" y=\"1\"/></lnTo>" +
               C.Command + u"<close/></path>"));
    // The recorder is created here because Parse would lose its log when the parser throws. The
    // expected log ends at L 1 1: the bad command sends nothing, and neither close, end path nor
    // end shape follows, so a receiver can be left with an unfinished path.
    Ref<TRecorder> R(new TRecorder());
    EXPECT_EQ(Raises<EkvDrawingMLException>([&] { NewShapeDrawingMLParser(R)->ParseDrawingML(G); }), C.Message);
    EXPECT_EQ(R->Log, "shape 952500 476250\nlist\npath 10 10\nM 0 0\nL 1 1\n");
  }
  // An unknown fill text is an error and does not fall back to norm; the case of the first letter
  // is enough to cause it.
  EXPECT_EQ(Raises<EkvDrawingMLException>([] { ParseCustom(u"<path fill=\"Lighten\"/>"); }),
            "Invalid fill mode Lighten");
}

TEST(ShapeDrawingMLParser, AWrittenBackPathParsesToTheSamePoints) {
  Ref<IkvShapeDrawingML> G = NewShapeDrawingML(Custom(u""));
  TXMLDocument D;
  D.LoadFromXML(u"<x/>");
  TPathData P;
  // The halves show the rounding used when writing: 20.5 becomes 20 and 2.5 becomes 2, so ties go
  // to the even number.
  P.MoveTo({10, 20.5f});
  P.LineTo({2.5f, 40});
  AddArcTo(P, 30, 20, 0, 3.14159265f);
  P.ClosePath();
  IXMLNodeRef Path = AddDrawingMLChild(G->GetCustGeomPathLstNode(false), u"path");
  // The path's size equals the shape's extent, so its coordinates are plain EMU.
  Path->SetAttribute(u"w", Variant(u"952500"));
  Path->SetAttribute(u"h", Variant(u"476250"));
  WritePathToDrawingML(P, Path);
  std::string Expected = "shape 952500 476250\nlist\npath 952500 476250\nM 10 20\nL 2 40\n";
  // Entries 0 and 1 are the move and the line, so the arc's curve points start at 2, three to a
  // curve. The bound stops before an incomplete triple, such as a lone closing entry.
  for (int32_t I = 2; I + 2 < P.Count(); I += 3) {
    char B[128];
    // Curve points are rarely whole numbers, so the expected values need the same rounding to
    // match the parsed ones.
    auto R = [](float V) { return double(RoundToInt64(V)); };
    std::snprintf(B, sizeof B, "C %g %g %g %g %g %g\n", R(P.Points(I).Point.X), R(P.Points(I).Point.Y),
                  R(P.Points(I + 1).Point.X), R(P.Points(I + 1).Point.Y), R(P.Points(I + 2).Point.X),
                  R(P.Points(I + 2).Point.Y));
    Expected += B;
  }
  EXPECT_EQ(Parse(G), Expected + "close\nend path fill 3 stroke 1 closed 1\nend shape\n");
}

}  // namespace
