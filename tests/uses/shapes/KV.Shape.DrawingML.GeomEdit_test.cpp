#include "KV.Shape.DrawingML.GeomEdit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.DrawingML.Parser.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.FMX.DrawingMLRender.h"
#include "KV.Shape.Transformer.h"
#include "ShapeTestSupport.h"
#include "System.SysUtils.h"
#include "TestPixels.h"

namespace {

using shapetest::Raises;

String Flat(const String& Paths) {
  return u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><pathLst>" + Paths +
         u"</pathLst></custGeom></spPr>";
}

// Flat paths (integer points) made editable the way the editor does it.
Ref<IkvShapeDrawingML> Editable(const String& Paths) {
  Ref<IkvShapeDrawingML> Source = NewShapeDrawingML(Flat(Paths));
  Ref<IkvShapeDrawingML> Dest = NewEmptyValidShapeDrawingML();
  Dest->SetEmuExtent(Source->GetEmuExtent().cx, Source->GetEmuExtent().cy);
  CopyCustomGeometry(Source, Dest);
  return Dest;
}

TkvShapeDrawingML& Geometry(const Ref<IkvShapeDrawingML>& G) { return dynamic_cast<TkvShapeDrawingML&>(*G); }

// The whole geometry as text, to see that nothing changed.
String Text(const Ref<IkvShapeDrawingML>& G) { return Geometry(G).RootNode()->XML(); }

String Parsed(const Ref<IkvShapeDrawingML>& G) {
  Ref<shapetest::TRecorder> R(new shapetest::TRecorder());
  NewShapeDrawingMLParser(R)->ParseDrawingML(G);
  return UTF8ToUTF16(R->Log);
}

// The handle element that moves guide RefX.
IXMLNodeRef Handle(const Ref<IkvShapeDrawingML>& G, const String& RefX) {
  for (const IXMLNodeRef& N : G->GetAdjustHandleNodes())
    if (VarToStr(N->Attributes(u"gdRefX")) == RefX) return N;
  return nullptr;
}

int32_t CountHandles(const Ref<IkvShapeDrawingML>& G, bool Control) {
  int32_t N = 0;
  for (const IXMLNodeRef& H : G->GetAdjustHandleNodes()) N += HandleHasLineTo(H) == Control;
  return N;
}

IXMLNodeRef Path(const Ref<IkvShapeDrawingML>& G, int32_t Index) {
  return G->GetCustGeomPathLstNode(false)->ChildNodes()->Nodes(Index);
}

String Pt(int X, int Y) { return Format(u"<pt x=\"%d\" y=\"%d\"/>", {X, Y}); }
String M(int X, int Y) { return u"<moveTo>" + Pt(X, Y) + u"</moveTo>"; }
String L(int X, int Y) { return u"<lnTo>" + Pt(X, Y) + u"</lnTo>"; }
String C(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  return u"<cubicBezTo>" + Pt(X1, Y1) + Pt(X2, Y2) + Pt(X3, Y3) + u"</cubicBezTo>";
}

const String Triangle =
    u"<path w=\"900\" h=\"900\">" + M(0, 900) + L(450, 0) + L(900, 900) + L(0, 900) + u"<close/></path>";

TEST(GeomEditCopy, AClosedTriangleGetsThreePointsAndSixControlPoints) {
  Ref<IkvShapeDrawingML> G = Editable(Triangle);
  EXPECT_EQ(CountHandles(G, false), 3);
  EXPECT_EQ(CountHandles(G, true), 6);
  // The line back to the start reuses the start's guides; every line carries its number
  // and the names of its control points.
  EXPECT_EQ(Path(G, 0)->XML(),
            u"<a:path w=\"900\" h=\"900\"><a:moveTo><a:pt x=\"x1\" y=\"y1\"/></a:moveTo>"
            u"<a:lnTo kvLineToPromoID=\"1\" kvLineToPromoUseCP1X=\"cpx1\" kvLineToPromoUseCP1Y=\"cpy1\" "
            u"kvLineToPromoUseCP2X=\"cpx2\" kvLineToPromoUseCP2Y=\"cpy2\"><a:pt x=\"x2\" y=\"y2\"/></a:lnTo>"
            u"<a:lnTo kvLineToPromoID=\"2\" kvLineToPromoUseCP1X=\"cpx3\" kvLineToPromoUseCP1Y=\"cpy3\" "
            u"kvLineToPromoUseCP2X=\"cpx4\" kvLineToPromoUseCP2Y=\"cpy4\"><a:pt x=\"x3\" y=\"y3\"/></a:lnTo>"
            u"<a:lnTo kvLineToPromoID=\"3\" kvLineToPromoUseCP1X=\"cpx5\" kvLineToPromoUseCP1Y=\"cpy5\" "
            u"kvLineToPromoUseCP2X=\"cpx6\" kvLineToPromoUseCP2Y=\"cpy6\"><a:pt x=\"x1\" y=\"y1\"/></a:lnTo>"
            u"<a:close/></a:path>");
  // The first point and the first control point with their guides and handles.
  EXPECT_EQ(Handle(G, u"x1")->XML(),
            u"<a:ahXY gdRefX=\"x1\" gdRefY=\"y1\" minX=\"-1073741824\" maxX=\"1073741823\" minY=\"-1073741824\" "
            u"maxY=\"1073741823\"><a:pos x=\"x1\" y=\"y1\"/></a:ahXY>");
  EXPECT_EQ(Handle(G, u"cpthirdx1")->XML(),
            u"<a:ahXY gdRefX=\"cpthirdx1\" gdRefY=\"cpthirdy1\" minX=\"-1073741824\" maxX=\"1073741823\" "
            u"minY=\"-1073741824\" maxY=\"1073741823\" kvmlCPLineToX=\"x1\" kvmlCPLineToY=\"y1\" "
            u"kvLineToPromoID=\"1\"><a:pos x=\"cpx1\" y=\"cpy1\"/></a:ahXY>");
  String Guides;
  for (const IXMLNodeRef& Gd : Geometry(G).AdjustValues())
    Guides += VarToStr(Gd->Attributes(u"name")) + u"=" + VarToStr(Gd->Attributes(u"fmla")) + u";";
  EXPECT_EQ(Guides.substr(0, Guides.find(u"cpdistx3")),
            u"x1=val 0;y1=val 900;x2=val 450;y2=val 0;cpdistx1=+- 0 x2 x1;cpdisty1=+- 0 y2 y1;"
            u"cpthirdx1=*/ cpdistx1 1 3;cpthirdy1=*/ cpdisty1 1 3;cpx1=+- x1 cpthirdx1 0;cpy1=+- y1 cpthirdy1 0;"
            u"cpdistx2=+- 0 x1 x2;cpdisty2=+- 0 y1 y2;cpthirdx2=*/ cpdistx2 1 3;cpthirdy2=*/ cpdisty2 1 3;"
            u"cpx2=+- x2 cpthirdx2 0;cpy2=+- y2 cpthirdy2 0;x3=val 900;y3=val 900;");
  // The closing line's control points run between point 3 and the start.
  EXPECT_EQ(VarToStr(Handle(G, u"cpthirdx5")->Attributes(u"kvmlCPLineToX")), u"x3");
  EXPECT_EQ(VarToStr(Handle(G, u"cpthirdx6")->Attributes(u"kvmlCPLineToX")), u"x1");
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx5", nullptr), 600);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpy6", nullptr), 900);
  // Each control point sits a third of the way along its line.
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx1", nullptr), 150);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpy1", nullptr), 600);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx2", nullptr), 300);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpy2", nullptr), 300);
}

TEST(GeomEditCopy, EditableCopiesDrawTheSameAsTheirSources) {
  struct Case {
    const char* What;
    String Paths;
    int32_t Points, Controls;
    bool ClosingLine = false;  // before the first close, to the start at (0, 0)
  } Cases[] = {
      {"triangle", Triangle, 3, 6},
      // A close after a point other than the start: a closing line with two control points.
      {"open end closed", u"<path>" + M(0, 0) + L(100, 0) + L(100, 100) + u"<close/></path>", 3, 6, true},
      {"curves",
       u"<path fill=\"none\">" + M(10, 10) + C(20, -30, 60, 50, 90, 10) + C(95, 5, 20, 20, 10, 10) + u"<close/></path>",
       2, 4},
      {"two sub-paths",
       u"<path>" + M(0, 0) + L(10, 0) + L(10, 10) + u"<close/>" + M(20, 20) + L(30, 20) + L(30, 30) + L(20, 20) +
           u"<close/></path>",
       6, 12, true},
      {"open pen path", u"<path penEdit=\"true\" stroke=\"false\">" + M(5, 5) + L(50, 5) + L(5, 5) + u"</path>", 3, 4},
  };
  for (const Case& T : Cases) {
    SCOPED_TRACE(T.What);
    Ref<IkvShapeDrawingML> Source = NewShapeDrawingML(Flat(T.Paths));
    Ref<IkvShapeDrawingML> G = Editable(T.Paths);
    EXPECT_EQ(CountHandles(G, false), T.Points);
    EXPECT_EQ(CountHandles(G, true), T.Controls);
    // Closing lines are drawn as the close would have drawn them.
    String Want = Parsed(Source), Got = Parsed(G);
    if (T.ClosingLine) Want.insert(Want.find(u"close"), u"L 0 0\n");
    EXPECT_EQ(Got, Want);
  }
  // Pen paths: every point handle and the curve control points carry the flag, the start
  // is never shared (the pen may still move it), line control points of copied lines never.
  Ref<IkvShapeDrawingML> Pen =
      Editable(u"<path penEdit=\"1\">" + M(5, 5) + L(50, 5) + C(60, 5, 60, 50, 5, 5) + u"</path>");
  EXPECT_EQ(CountHandles(Pen, false), 3);
  for (const IXMLNodeRef& H : Pen->GetAdjustHandleNodes())
    EXPECT_EQ(HandleIsInPenEditPath(H), !H->HasAttribute(u"kvLineToPromoID")) << UTF16ToUTF8(H->XML());
  EXPECT_EQ(VarToStr(Path(Pen, 0)->Attributes(u"penEdit")), u"1");
  // A pen path closed away from its start: the closing line's control points are pen ones.
  Ref<IkvShapeDrawingML> PenClosed =
      Editable(u"<path penEdit=\"1\">" + M(5, 5) + L(50, 5) + L(50, 50) + u"<close/></path>");
  EXPECT_TRUE(HandleIsInPenEditPath(Handle(PenClosed, u"cpthirdx5")));
  EXPECT_FALSE(HandleIsInPenEditPath(Handle(PenClosed, u"cpthirdx1")));
}

TEST(GeomEditCopy, CurveControlPointsFollowTheirAnchors) {
  Ref<IkvShapeDrawingML> G = Editable(u"<path>" + M(10, 10) + C(20, -30, 60, 50, 90, 10) + u"</path>");
  EXPECT_EQ(VarToStr(Handle(G, u"relx1")->Attributes(u"kvmlCPLineToX")), u"x1");
  EXPECT_EQ(VarToStr(Handle(G, u"relx2")->Attributes(u"kvmlCPLineToX")), u"x2");
  EXPECT_FLOAT_EQ(G->CalcValue(u"relx1", nullptr), 10);
  EXPECT_FLOAT_EQ(G->CalcValue(u"rely2", nullptr), 40);
  // Dragging the end point takes its control point along; the first stays with the start.
  G->AdjustHandle(Handle(G, u"x2"), 190, 110, 1);
  EXPECT_FLOAT_EQ(G->CalcValue(u"x2", nullptr), 190);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx2", nullptr), 160);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpy2", nullptr), 150);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx1", nullptr), 20);
}

TEST(GeomEditCopy, CommandsItCannotCopyRaise) {
  struct Case {
    String Paths;
    const char* Message;
  } Cases[] = {
      {u"<path>" + M(0, 0) + u"<arcTo wR=\"1\" hR=\"1\" stAng=\"0\" swAng=\"1\"/></path>",
       "Path node name \"arcTo\" is not supported for CopyDrawingMLMakeEditablePoints"},
      {u"<path>" + M(0, 0) + u"<quadBezTo>" + Pt(1, 1) + Pt(2, 2) + u"</quadBezTo></path>",
       "Path node name \"quadBezTo\" is not supported for CopyDrawingMLMakeEditablePoints"},
      {u"<extLst/>", "Path node name \"extLst\" is not supported for CopyDrawingMLMakeEditablePoints"},
      {u"<path><moveTo/></path>", "Invalid child nodes"},
      {u"<path>" + L(5, 5) + u"</path>",
       "lineTo must start from a defined position in a path if we are to add control points."},
      {u"<path>" + C(1, 1, 2, 2, 3, 3) + u"</path>", "cubicBezTo must start from a defined position in a path."},
      {u"<path>" + M(0, 0) + u"<cubicBezTo>" + Pt(1, 1) + Pt(2, 2) + u"</cubicBezTo></path>", "Invalid child nodes"},
      {u"<path>" + M(0, 0) + u"<cubicBezTo>" + Pt(1, 1) + Pt(2, 2) + u"<pos x=\"3\" y=\"3\"/></cubicBezTo></path>",
       "Invalid child nodes"},
  };
  for (const Case& T : Cases)
    EXPECT_EQ(Raises<EkvDrawingMLException>([&] { Editable(T.Paths); }), T.Message) << UTF16ToUTF8(T.Paths);
  // Coordinates must be numbers (guide names are not flat geometry).
  EXPECT_THROW(Editable(u"<path>" + M(0, 0) + u"<lnTo><pt x=\"hc\" y=\"2\"/></lnTo></path>"), EVariantError);
  EXPECT_THROW(Editable(u"<path>" + M(0, 0) + u"<lnTo><pt x=\"1\"/></lnTo></path>"), EVariantError);
}

TEST(GeomEditCopy, CopyCustomGeometryChecksBothSides) {
  shapetest::LoadPresets();
  const String Square = u"<path>" + M(0, 0) + L(900, 0) + L(900, 900) + L(0, 900) + u"<close/></path>";
  struct Case {
    String Source, Dest;
    const char* Message;
  } Cases[] = {
      {u"<spPr><custGeom><gdLst><gd name=\"g\" fmla=\"val 1\"/></gdLst><pathLst>" + Square +
           u"</pathLst></custGeom></spPr>",
       u"", "Source contains variable geometry"},
      {u"<spPr><prstGeom prst=\"star5\"/></spPr>", u"", "Source contains variable geometry"},
      {u"<spPr><prstGeom prst=\"rect\"/></spPr>", u"", "Source is a preset shape"},
      {Flat(Square), Flat(Square), "Destination DrawingML is not empty"},
      {Flat(Square),
       u"<spPr><custGeom><ahLst><ahXY gdRefX=\"a\"><pos x=\"1\" y=\"1\"/></ahXY></ahLst></custGeom></spPr>",
       "Destination DrawingML is not empty"},
  };
  for (const Case& T : Cases) {
    Ref<IkvShapeDrawingML> Dest = T.Dest.empty() ? NewEmptyValidShapeDrawingML() : NewShapeDrawingML(T.Dest);
    const String Before = Text(Dest);
    EXPECT_EQ(Raises<EkvDrawingMLException>([&] { CopyCustomGeometry(NewShapeDrawingML(T.Source), Dest); }), T.Message);
    EXPECT_EQ(Text(Dest), Before);
  }
  // No path list in the source: nothing to copy, nothing changes.
  Ref<IkvShapeDrawingML> Dest = NewEmptyValidShapeDrawingML();
  Dest->SetEmuExtent(952500, 952500);
  const String Before = Text(Dest);
  CopyCustomGeometry(NewShapeDrawingML(u"<spPr><custGeom/></spPr>"), Dest);
  EXPECT_EQ(Text(Dest), Before);
  EXPECT_TRUE(Dest->IsEmptyGeometry());
  // A flat square becomes editable: four points, eight control points, the same outline
  // (its closing edge is a line of its own now).
  CopyCustomGeometry(NewShapeDrawingML(Flat(Square)), Dest);
  EXPECT_EQ(CountHandles(Dest, false), 4);
  EXPECT_EQ(CountHandles(Dest, true), 8);
  String Want = Parsed(NewShapeDrawingML(Flat(Square)));
  Want.insert(Want.find(u"close"), u"L 0 0\n");
  EXPECT_EQ(Parsed(Dest), Want);
  EXPECT_FALSE(Dest->IsEmptyGeometry());
}

}  // namespace
