/*
 * Flat DrawingML paths, written as plain integers, are turned into editable geometry in which
 * coordinates become named guides with drag handles, and point edits are then made on the result.
 * The small builders supply the path XML, and the edited geometry is read back as XML text, as a
 * parser log or as a short outline of commands. Later tests draw such shapes into bitmaps and drag
 * their handles through a transformer. The last test feeds randomly damaged geometry to the same
 * calls and accepts only a known set of errors. A recurring rule is that a refused edit leaves the
 * geometry's text exactly as it was.
 */
#include "KV.Shape.DrawingML.GeomEdit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>

#include "KV.Bitmap.Agg.FMX.h"
#include "KV.Shape.DrawingML.Parser.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.FMX.DrawingMLRender.h"
#include "KV.Shape.FMX.MLPathExt.h"
#include "KV.Shape.HandleVisibleProps.h"
#include "KV.Shape.Transformer.h"
#include "ShapeTestSupport.h"
#include "System.SysUtils.h"
#include "TestPixels.h"

namespace {

using shapetest::Raises;

// The extent is 952500 EMU each way, which is 100 pixels at 9525 EMU per pixel. Names carry no
// namespace prefix here, while the editable copy writes its elements with "a:".
String Flat(const String& Paths) {
  return u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><pathLst>" + Paths +
         u"</pathLst></custGeom></spPr>";
}

// Flat paths (integer points) made editable the way the editor does it.
Ref<IkvShapeDrawingML> Editable(const String& Paths) {
  Ref<IkvShapeDrawingML> Source = NewShapeDrawingML(Flat(Paths));
  Ref<IkvShapeDrawingML> Dest = NewEmptyValidShapeDrawingML();
  // Source and copy need the same extent, because the parser logs compared later begin with the
  // size, as in "shape 952500 952500".
  Dest->SetEmuExtent(Source->GetEmuExtent().cx, Source->GetEmuExtent().cy);
  CopyCustomGeometry(Source, Dest);
  return Dest;
}

// Gives the tests the members that the interface lacks, such as RootNode and AdjustValues. The
// cast is to a reference, so another implementation of the interface would throw std::bad_cast
// rather than yield null.
TkvShapeDrawingML& Geometry(const Ref<IkvShapeDrawingML>& G) { return dynamic_cast<TkvShapeDrawingML&>(*G); }

// The whole geometry as text, to see that nothing changed.
String Text(const Ref<IkvShapeDrawingML>& G) { return Geometry(G).RootNode()->XML(); }

// Runs the geometry through the real parser into a recorder and returns one line per drawing call,
// such as "L 100 100". Guides arrive there as numbers, so flat geometry and its editable copy can
// be compared although their XML differs.
String Parsed(const Ref<IkvShapeDrawingML>& G) {
  Ref<shapetest::TRecorder> R(new shapetest::TRecorder());
  NewShapeDrawingMLParser(R)->ParseDrawingML(G);
  return UTF8ToUTF16(R->Log);
}

// The handle element that moves guide RefX.
IXMLNodeRef Handle(const Ref<IkvShapeDrawingML>& G, const String& RefX) {
  // Point handles are found under names like x1. Control points of lines move an offset from their
  // anchor, so they are found under cpthirdx1, and those of curves under relx1. The first match
  // wins, and no match gives null, which the deletion tests rely on to see that a handle is gone.
  for (const IXMLNodeRef& N : G->GetAdjustHandleNodes())
    if (VarToStr(N->Attributes(u"gdRefX")) == RefX) return N;
  return nullptr;
}

// Control is true to count control points and false to count the points on the outline.
// HandleHasLineTo tells the two kinds apart, and the comparison adds 1 for each handle of the
// wanted kind.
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
// The first two points are the control points and the third is where the curve ends, the order
// DrawingML expects inside cubicBezTo.
String C(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  return u"<cubicBezTo>" + Pt(X1, Y1) + Pt(X2, Y2) + Pt(X3, Y3) + u"</cubicBezTo>";
}

// The last line already returns to the start at 0,900, so the close adds no edge of its own.
// Square further down leaves its last edge to the close instead.
const String Triangle =
    u"<path w=\"900\" h=\"900\">" + M(0, 900) + L(450, 0) + L(900, 900) + L(0, 900) + u"<close/></path>";

TEST(GeomEditCopy, AClosedTriangleGetsThreePointsAndSixControlPoints) {
  Ref<IkvShapeDrawingML> G = Editable(Triangle);
  // Four commands carry points, but the last line ends at the start and shares its guides, which
  // leaves three points. Each of the three lines brings two control points, hence six.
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
  // The handle refers to the offset cpthirdx1 but is placed at cpx1, the anchor plus that offset.
  // Dragging therefore changes the offset, and the control point keeps following its anchor x1.
  // The promo number ties the handle to the line that turns into a curve once it is dragged.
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
  // The closing line runs from 900,900 to 0,900. Its first control point lies at 900 + (0 - 900) /
  // 3 = 600, and its second keeps y at 900 because the line is level.
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx5", nullptr), 600);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpy6", nullptr), 900);
  // Each control point sits a third of the way along its line.
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx1", nullptr), 150);
  // Along y the first line goes from 900 to 0, so its first control point is at 900 - 300 = 600.
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpy1", nullptr), 600);
  // The second control point is measured back from the line's end: x = 450 - 150 = 300 and y = 0 +
  // 300 = 300.
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx2", nullptr), 300);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpy2", nullptr), 300);
}

TEST(GeomEditCopy, EditableCopiesDrawTheSameAsTheirSources) {
  struct Case {
    const char* What;
    String Paths;
    // Each line or curve has two control points, and a closing line that the copy has to add
    // counts as a line. The two sub-paths give 3 + 3 points and 6 + 6 control points, although
    // only the first needs a closing line. The open pen path ends where it starts but keeps three
    // points, because a pen path does not share its start.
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
    // The copy writes the closing edge as a line before the close, so the source's log gets the
    // same line. Only the first close is patched: the second sub-path returns to 20,20 by itself.
    // The search cannot hit the word "closed" first, as that stands in the summary after the
    // path's commands.
    if (T.ClosingLine) Want.insert(Want.find(u"close"), u"L 0 0\n");
    EXPECT_EQ(Got, Want);
  }
  // Pen paths: every point handle and the curve control points carry the flag, the start
  // is never shared (the pen may still move it), line control points of copied lines never.
  Ref<IkvShapeDrawingML> Pen =
      Editable(u"<path penEdit=\"1\">" + M(5, 5) + L(50, 5) + C(60, 5, 60, 50, 5, 5) + u"</path>");
  // The last curve ends at 5,5 like the start, and outside a pen path the two would share one
  // handle, giving two points instead of three.
  EXPECT_EQ(CountHandles(Pen, false), 3);
  // Control points of copied lines are the handles that carry kvLineToPromoID, so lacking that
  // attribute must go together with being a pen handle.
  for (const IXMLNodeRef& H : Pen->GetAdjustHandleNodes())
    EXPECT_EQ(HandleIsInPenEditPath(H), !H->HasAttribute(u"kvLineToPromoID")) << UTF16ToUTF8(H->XML());
  EXPECT_EQ(VarToStr(Path(Pen, 0)->Attributes(u"penEdit")), u"1");
  // A pen path closed away from its start: the closing line's control points are pen ones.
  Ref<IkvShapeDrawingML> PenClosed =
      Editable(u"<path penEdit=\"1\">" + M(5, 5) + L(50, 5) + L(50, 50) + u"<close/></path>");
  // Two lines are copied and the close adds a third, so control points 5 and 6 belong to the
  // closing line, while number 1 belongs to a copied line.
  EXPECT_TRUE(HandleIsInPenEditPath(Handle(PenClosed, u"cpthirdx5")));
  EXPECT_FALSE(HandleIsInPenEditPath(Handle(PenClosed, u"cpthirdx1")));
}

TEST(GeomEditCopy, CurveControlPointsFollowTheirAnchors) {
  // Curve control points are stored as offsets from the nearer end: relx1 = 20 - 10 = 10 from the
  // start, and rely2 = 50 - 10 = 40 from the end point.
  Ref<IkvShapeDrawingML> G = Editable(u"<path>" + M(10, 10) + C(20, -30, 60, 50, 90, 10) + u"</path>");
  EXPECT_EQ(VarToStr(Handle(G, u"relx1")->Attributes(u"kvmlCPLineToX")), u"x1");
  EXPECT_EQ(VarToStr(Handle(G, u"relx2")->Attributes(u"kvmlCPLineToX")), u"x2");
  EXPECT_FLOAT_EQ(G->CalcValue(u"relx1", nullptr), 10);
  EXPECT_FLOAT_EQ(G->CalcValue(u"rely2", nullptr), 40);
  // Dragging the end point takes its control point along; the first stays with the start.
  G->AdjustHandle(Handle(G, u"x2"), 190, 110, 1);
  // The end moves from 90,10 to 190,110 while the offsets -30 and 40 stay, so the second control
  // point lands at 160,150.
  EXPECT_FLOAT_EQ(G->CalcValue(u"x2", nullptr), 190);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx2", nullptr), 160);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpy2", nullptr), 150);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx1", nullptr), 20);
}

TEST(GeomEditCopy, CommandsItCannotCopyRaise) {
  // The messages are compared word for word. The cases cover commands that are valid DrawingML but
  // have no editable form, a node in the path list that is no path, drawing commands with no
  // current point before them, and wrong children: none at all, two points for a curve, or a third
  // child that is not a pt.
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
  // A missing y fails in the same way as a guide name: the attribute's value does not convert to a
  // number.
  EXPECT_THROW(Editable(u"<path>" + M(0, 0) + u"<lnTo><pt x=\"1\"/></lnTo></path>"), EVariantError);
}

TEST(GeomEditCopy, CopyCustomGeometryChecksBothSides) {
  // Two of the sources name presets, so the preset definitions are loaded before any case runs.
  shapetest::LoadPresets();
  const String Square = u"<path>" + M(0, 0) + L(900, 0) + L(900, 900) + L(0, 900) + u"<close/></path>";
  // The source checks have an order: star5 is a preset as well, yet it reports its variable
  // geometry, while rect has no adjust values and reaches the preset check. A destination counts
  // as filled when it has paths, but also when it has nothing more than a handle list.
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
    // An empty Dest text stands for a fresh, empty destination, the one state the copy accepts.
    Ref<IkvShapeDrawingML> Dest = T.Dest.empty() ? NewEmptyValidShapeDrawingML() : NewShapeDrawingML(T.Dest);
    // The destination's text is kept so that a refusal can be shown to come before the first
    // change to it.
    const String Before = Text(Dest);
    EXPECT_EQ(Raises<EkvDrawingMLException>([&] { CopyCustomGeometry(NewShapeDrawingML(T.Source), Dest); }), T.Message);
    EXPECT_EQ(Text(Dest), Before);
  }
  // No path list in the source: nothing to copy, nothing changes.
  Ref<IkvShapeDrawingML> Dest = NewEmptyValidShapeDrawingML();
  // The extent is set before the text is kept, so it does not count as a change, and the same
  // destination can later be compared with Flat(Square).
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

// The commands of every path, one letter and the point references each.
String Outline(const Ref<IkvShapeDrawingML>& G) {
  // Paths are joined by " / " and commands by " | ". Points appear as their attribute text, not as
  // values, so "L x2,y2" shows that a line still uses guides and "L 900,450" that it holds plain
  // numbers. A command without a letter of its own keeps its full name.
  String R;
  for (IXMLNodeRef P = G->GetCustGeomPathLstNode(false)->ChildNodes()->First(); P; P = P->NextSibling()) {
    if (!R.empty()) R += u" / ";
    String Path;
    for (IXMLNodeRef Cmd = P->ChildNodes()->First(); Cmd; Cmd = Cmd->NextSibling()) {
      const String Name = Cmd->LocalName();
      String Item = Name == u"moveTo"       ? u"M"
                    : Name == u"lnTo"       ? u"L"
                    : Name == u"cubicBezTo" ? u"C"
                    : Name == u"close"      ? u"Z"
                                            : Name;
      for (IXMLNodeRef Pt = Cmd->ChildNodes()->First(); Pt; Pt = Pt->NextSibling())
        Item += u" " + VarToStr(Pt->Attributes(u"x")) + u"," + VarToStr(Pt->Attributes(u"y"));
      Path += (Path.empty() ? u"" : u" | ") + Item;
    }
    R += Path;
  }
  return R;
}

// Appends a path written by hand to the geometry's path list.
void AppendPath(const Ref<IkvShapeDrawingML>& G, const String& PathXML) {
  // The path goes into the list without passing through the editable copy. It can therefore name
  // guides that already exist, such as x2, or use arcTo, both of which the copy refuses.
  TXMLDocument D;
  D.LoadFromXML(PathXML);
  CopyXMLNode(G->GetCustGeomPathLstNode(false), D.DocumentElement());
}

// Three lines and a close. The editable copy adds the edge back to the start, so its outline is M
// x1 | L x2 | L x3 | L x4 | L x1 | Z, with four points and eight control points.
const String Square = u"<path>" + M(0, 0) + L(900, 0) + L(900, 900) + L(0, 900) + u"<close/></path>";

TEST(GeomEditDeletePoint, EachCommandKindGoesItsWay) {
  // Control points are numbered in pairs along the path, so the curve to x3 owns cpx3 and cpx4.
  // Deleting x2 between two curves leaves one curve from cpx1, the first of the earlier pair, to
  // cpx4, the second of the later pair. In the last case the second path also starts at 0,0 but
  // has its own guides x6 and y6, so deleting x1 does not reach it: points are matched by guide
  // name, not by position.
  struct Case {
    const char* What;
    String Paths;
    const char16_t* Point;
    String After;
  } Cases[] = {
      {"a line's end", Square, u"x2", u"M x1,y1 | L x3,y3 | L x4,y4 | L x1,y1 | Z"},
      // The start moves on to the next point; the closing line, next to the moveTo now, goes.
      {"the start", Square, u"x1", u"M x2,y2 | L x3,y3 | L x4,y4 | Z"},
      // A curve between curves: the merged curve keeps the deleted one's first control point.
      {"a curve's end between curves",
       u"<path>" + M(10, 10) + C(30, 0, 60, 0, 90, 10) + C(100, 40, 100, 60, 50, 90) + C(20, 90, 0, 40, 10, 10) +
           u"<close/></path>",
       u"x2", u"M x1,y1 | C cpx1,cpy1 cpx4,cpy4 x3,y3 | C cpx5,cpy5 cpx6,cpy6 x1,y1 | Z"},
      {"a curve's end before a line",
       u"<path>" + M(0, 0) + C(30, -30, 60, -30, 100, 0) + L(100, 100) + L(0, 100) + u"<close/></path>", u"x2",
       u"M x1,y1 | L x3,y3 | L x4,y4 | L x1,y1 | Z"},
      // A line before a curve: the curve starts bending at the line's first control point.
      {"a line's end before a curve",
       u"<path>" + M(0, 0) + L(100, 0) + C(130, 30, 130, 70, 100, 100) + L(0, 100) + u"<close/></path>", u"x2",
       u"M x1,y1 | C cpx1,cpy1 cpx4,cpy4 x3,y3 | L x4,y4 | L x1,y1 | Z"},
      {"the start, another path untouched", Square + u"<path>" + M(0, 0) + L(50, 50) + L(0, 900) + u"</path>", u"x1",
       u"M x2,y2 | L x3,y3 | L x4,y4 | Z / M x6,y6 | L x7,y7 | L x8,y8"},
  };
  for (const Case& T : Cases) {
    SCOPED_TRACE(T.What);
    Ref<IkvShapeDrawingML> G = Editable(T.Paths);
    // H is fetched before the deletion and held, since the handle can no longer be looked up
    // afterwards.
    const IXMLNodeRef H = Handle(G, T.Point);
    ASSERT_TRUE(H);
    ASSERT_TRUE(G->GetCanDeletePoint(H));
    // Values cached before the deletion do not survive it.
    G->CalcValue(String(T.Point), nullptr);
    const size_t Handles = G->GetAdjustHandleNodes().size();
    EXPECT_TRUE(DrawingMLDeletePoint(G, H));
    EXPECT_EQ(Outline(G), T.After);
    // The handle is gone from the list and from the XML; the point's guides stay.
    EXPECT_EQ(G->GetAdjustHandleNodes().size(), Handles - 1);
    EXPECT_FALSE(Handle(G, T.Point));
    // The handle list and the XML are checked separately, because both have to lose the handle for
    // the next edit to see the same set.
    EXPECT_EQ(Geometry(G).AdjustHandlesParentNode()->ChildNodes()->Count(), int32_t(Handles - 1));
    // Guides must outlive the handle: formulas such as cpdistx1 = x2 - x1 still name them.
    EXPECT_TRUE(G->GuideValueExists(T.Point, nullptr));
  }
  // A point that ends a moveTo and the line after it: the moveTo takes the line's point,
  // and the line, gone with that, is not deleted twice.
  Ref<IkvShapeDrawingML> Twice = Editable(Square);
  // The second path still shows x2 afterwards, since its moveTo takes over the reference of the
  // line, which is x2 as well, and that guide still has a value.
  AppendPath(Twice, u"<path><moveTo><pt x=\"x2\" y=\"y2\"/></moveTo><lnTo><pt x=\"x2\" y=\"y2\"/></lnTo>" + L(1, 1) +
                        L(2, 2) + u"</path>");
  EXPECT_TRUE(DrawingMLDeletePoint(Twice, Handle(Twice, u"x2")));
  EXPECT_EQ(Outline(Twice), u"M x1,y1 | L x3,y3 | L x4,y4 | L x1,y1 | Z / M x2,y2 | L 1,1 | L 2,2");

  // A curve's end before a line becomes an alias of the point before it, so that the
  // line's control points start there.
  Ref<IkvShapeDrawingML> G = Editable(Cases[3].Paths);
  // Cases is indexed by position here, so entry 3 has to stay the curve before a line. That line
  // runs from 100,0 to 100,100, which puts cpx3 at 100. Once x2 stands for x1, which is 0, the
  // line starts at 0,0 and cpx3 becomes 0 + 100 / 3.
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx3", nullptr), 100);
  EXPECT_TRUE(DrawingMLDeletePoint(G, Handle(G, u"x2")));
  EXPECT_FLOAT_EQ(G->CalcValue(u"x2", nullptr), 0);
  EXPECT_FLOAT_EQ(G->CalcValue(u"cpx3", nullptr), 100.f / 3);
  EXPECT_EQ(Parsed(G),
            u"shape 952500 952500\nlist\npath 952500 952500\nM 0 0\nL 100 100\nL 0 100\nL 0 0\n"
            u"close\nend path fill 3 stroke 1 closed 1\nend shape\n");
}

TEST(GeomEditDeletePoint, NothingChangesWhenAnyCommandCannotGo) {
  // Extra is appended by hand after the editable copy is made. Result is the expected return value
  // and counts only when Raises is empty. True does not mean that something was deleted: a handle
  // for which there is no command to remove also gives true, while false means a command stood in
  // the way.
  struct Case {
    const char* What;
    String Paths, Extra;
    const char16_t* Point;
    bool Result;
    const char* Raises;
  } Cases[] = {
      // Too few segments left to delete from: no command, nothing to do.
      {"two segments closed", u"<path>" + M(0, 0) + L(100, 0) + L(0, 0) + u"<close/></path>", u"", u"x2", true, ""},
      {"one segment open", u"<path>" + M(0, 0) + L(100, 0) + u"</path>", u"", u"x2", true, ""},
      {"a control point", Square, u"", u"cpthirdx1", true, ""},
      // The point ends a line of the square, deletable, and then ends an open path with a
      // moveTo, which cannot go: the square stays as it was.
      {"a later moveTo ends an open path", Square,
       u"<path>" + M(0, 0) + L(1, 1) + L(2, 2) + u"<moveTo><pt x=\"x2\" y=\"y2\"/></moveTo></path>", u"x2", false, ""},
      {"a later moveTo wraps round a closed path", Square,
       u"<path>" + M(0, 0) + L(1, 1) + L(2, 2) + L(3, 3) + u"<moveTo><pt x=\"x2\" y=\"y2\"/></moveTo><close/></path>",
       u"x2", false, ""},
      {"a later moveTo before a command it cannot take", Square,
       u"<path><moveTo><pt x=\"x2\" y=\"y2\"/></moveTo><arcTo wR=\"1\" hR=\"1\" stAng=\"0\" swAng=\"1\"/>" + L(1, 1) +
           L(2, 2) + u"</path>",
       u"x2", false, "Invalid DrawingML for deleting point"},
      {"a curve before a line, after no point", Square,
       u"<path><arcTo wR=\"1\" hR=\"1\" stAng=\"0\" swAng=\"1\"/><cubicBezTo>" + Pt(1, 1) + Pt(2, 2) +
           u"<pt x=\"x2\" y=\"y2\"/></cubicBezTo>" + L(1, 1) + L(2, 2) + u"</path>",
       u"x2", false, "Invalid DrawingML for deleting point"},
  };
  for (const Case& T : Cases) {
    SCOPED_TRACE(T.What);
    Ref<IkvShapeDrawingML> G = Editable(T.Paths);
    // The appended path follows the square, whose own line to x2 could be deleted. An edit that
    // changed each path as it met it would already have altered the square when the second path
    // refuses.
    if (!T.Extra.empty()) AppendPath(G, T.Extra);
    const IXMLNodeRef H = Handle(G, T.Point);
    ASSERT_TRUE(H);
    const String Before = Text(G);
    const size_t Handles = G->GetAdjustHandleNodes().size();
    // After a raised error the same two checks apply as after a refusal: equal text and an equal
    // number of handles.
    if (*T.Raises) {
      EXPECT_EQ(Raises<EkvDrawingMLException>([&] { DrawingMLDeletePoint(G, H); }), T.Raises);
    } else {
      EXPECT_EQ(DrawingMLDeletePoint(G, H), T.Result);
    }
    EXPECT_EQ(Text(G), Before);
    EXPECT_EQ(G->GetAdjustHandleNodes().size(), Handles);
  }
}

TEST(GeomEditInsertPoint, LinesTakeTheRoundedPointAndCurvesSplitAtTheNearestSample) {
  Ref<IkvShapeDrawingML> G = Editable(Square);
  const IXMLNodeRef Path0 = Path(G, 0);
  IXMLNodeRef Third = Path0->ChildNodes()->Nodes(2);  // the line to x3
  // The point is given in whole units, and the halves do not go up here: 900.5 becomes 900 and
  // 450.5 becomes 450. The new line stands before the one that was passed in and ends in plain
  // numbers, without guides or a handle.
  EXPECT_TRUE(DrawingMLInsertPoint(G, Third, 900.5f, 450.5f));
  EXPECT_EQ(Outline(G), u"M x1,y1 | L x2,y2 | L 900,450 | L x3,y3 | L x4,y4 | L x1,y1 | Z");
  EXPECT_FALSE(DrawingMLInsertPoint(G, Path0->ChildNodes()->Nodes(0), 1, 1)) << "a moveTo";
  EXPECT_FALSE(DrawingMLInsertPoint(G, Path0->ChildNodes()->Last(), 1, 1)) << "a close";

  // A curve of editable geometry: both halves are written in numbers and draw the curve.
  Ref<IkvShapeDrawingML> Curve =
      Editable(u"<path>" + M(0, 0) + C(0, 300000, 300000, 300000, 300000, 0) + L(0, 0) + u"</path>");
  IXMLNodeRef Bez = Path(Curve, 0)->ChildNodes()->Nodes(1);
  // The click lies straight above the middle of the curve, so it splits at t = 0.5. Halving the
  // sides of the control polygon gives 0,150000 and 75000,225000 for the left half, with the new
  // point at 150000,225000. The far end is written as 300000,0 in place of x2,y2.
  EXPECT_TRUE(DrawingMLInsertPoint(Curve, Bez, 150000, 400000));
  EXPECT_EQ(Outline(Curve),
            u"M x1,y1 | C 0,150000 75000,225000 150000,225000 | C 225000,225000 300000,150000 300000,0 | "
            u"L x1,y1");
  // Near the start it splits just after it (t = 0.0001), never at it.
  Ref<IkvShapeDrawingML> Near =
      Editable(u"<path>" + M(0, 0) + C(0, 3000000, 3000000, 3000000, 3000000, 0) + u"</path>");
  Bez = Path(Near, 0)->ChildNodes()->Nodes(1);
  // At t = 0.0001 the point is about 0.09,899.91, written as 0,900. The first control point is a
  // ten-thousandth of the way up to 3000000, which is 300. Splitting at t = 0 would instead leave
  // a left half of no length.
  EXPECT_TRUE(DrawingMLInsertPoint(Near, Bez, -500, -500));
  EXPECT_EQ(Outline(Near), u"M x1,y1 | C 0,300 0,600 0,900 | C 600,3000000 3000000,2999700 3000000,0");

  struct Case {
    String Paths;
    int32_t Index;
    const char* Message;
  } Errors[] = {
      {u"<path><arcTo wR=\"1\" hR=\"1\" stAng=\"0\" swAng=\"1\"/>" + C(1, 1, 2, 2, 3, 3) + u"</path>", 1,
       "Node before insertion does not contain an ending point."},
      {u"<path>" + C(1, 1, 2, 2, 3, 3) + u"</path>", 0, "Node before insertion does not contain an ending point."},
      {u"<path>" + M(0, 0) + u"<cubicBezTo>" + Pt(1, 1) + Pt(2, 2) + u"</cubicBezTo></path>", 1,
       "Node after insertion is not a valid curve."},
  };
  for (const auto& E : Errors) {
    // The flat geometry is used directly, because the editable copy would already refuse the
    // arcTo, the curve without a start and the curve with two points.
    Ref<IkvShapeDrawingML> Bad = NewShapeDrawingML(Flat(E.Paths));
    const IXMLNodeRef Node = Path(Bad, 0)->ChildNodes()->Nodes(E.Index);
    const String Before = Text(Bad);
    EXPECT_EQ(Raises<EkvDrawingMLException>([&] { DrawingMLInsertPoint(Bad, Node, 2, 2); }), E.Message);
    EXPECT_EQ(Text(Bad), Before);
  }
}

TEST(GeomEditInsertPoint, SplitCubicAtNearestPoint) {
  const TPointF S(0, 0), C1(0, 3000), C2(3000, 3000), E(3000, 0);
  // The cubic's formula with the zero terms left out: S is the origin, C1 has only a y and E only
  // an x. At T = 0.5 it gives 1500,2250, the third click of the table.
  auto At = [&](double T) {
    const double U = 1 - T;
    return TPointF(float(3 * U * T * T * 3000 + T * T * T * 3000), float(3 * U * U * T * 3000 + 3 * U * T * T * 3000));
  };
  struct Case {
    TPointF Click;
    // T is the sample expected to be nearest. Clicks beyond the ends give 0.0001 and 0.9998, so
    // neither half is ever empty here. A click far above the middle gives 0.5, as does one on the
    // curve itself.
    double T;
  } Cases[] = {{{-100, -100}, 0.0001}, {{3100, -50}, 0.9998}, {{1500, 2250}, 0.5}, {{1500, 9000}, 0.5}};
  for (const Case& K : Cases) {
    std::array<TPointF, 3> Left, Right;
    // Each half comes back as first control point, second control point and end, without its
    // start: the left half starts at S and the right half at Left[2].
    SplitCubicAtNearestPoint(S, C1, C2, E, K.Click, Left, Right);
    const TPointF Want = At(K.T);
    EXPECT_NEAR(Left[2].X, Want.X, 0.01) << K.T;
    EXPECT_NEAR(Left[2].Y, Want.Y, 0.01) << K.T;
    EXPECT_EQ(Right[2], E);
    // The halves are the curve: their control polygons come from the same point.
    EXPECT_NEAR(Left[0].X, S.X + (C1.X - S.X) * K.T, 0.01);
    EXPECT_NEAR(Left[0].Y, S.Y + (C1.Y - S.Y) * K.T, 0.01);
    EXPECT_NEAR(Right[1].X, C2.X + (E.X - C2.X) * K.T, 0.01);
  }
}

TEST(GeomEditSimpleEdits, PathsAndCommands) {
  Ref<IkvShapeDrawingML> G = Editable(Square);
  // A new path takes its w and h from the extent, so a fractional width shows that the fraction is
  // kept in the text.
  G->SetEmuExtent(952500.5f, 1905000);
  const IXMLNodeRef P = DrawingMLAddPath(G, 10, 20);
  ASSERT_TRUE(P);
  EXPECT_EQ(
      P->XML(),
      u"<a:path w=\"952500.5\" h=\"1905000\" fill=\"none\"><a:moveTo><a:pt x=\"10\" y=\"20\"/></a:moveTo></a:path>");
  const IXMLNodeRef Close = DrawingMLClosePath(G, P);
  // Closing a closed path hands back the close that is already there, so callers may ask again
  // without adding one.
  EXPECT_TRUE(DrawingMLClosePath(G, P)->IsSameNode(Close)) << "no second close";
  const IXMLNodeRef Line = DrawingMLAddLineTo(G, P, -5, 7);
  EXPECT_TRUE(P->ChildNodes()->Last()->IsSameNode(Line)) << "after the close";
  // The outline is cut after " / " to look only at the new path, which follows the square.
  EXPECT_EQ(Outline(G).substr(Outline(G).find(u" / ") + 3), u"M 10,20 | Z | L -5,7");
  EXPECT_TRUE(DrawingMLDeleteLastCommand(G, P));
  EXPECT_TRUE(DrawingMLDeleteLastCommand(G, P));
  EXPECT_EQ(Outline(G).substr(Outline(G).find(u" / ") + 3), u"M 10,20");
  // Found by attribute, compared as variants.
  P->SetAttribute(u"kvPenID", Variant(u"7"));
  EXPECT_TRUE(DrawingMLFindPath(G, u"kvPenID", Variant(7))->IsSameNode(P));
  // The square has no fill attribute and is passed over, which makes the new path the first match.
  EXPECT_TRUE(DrawingMLFindPath(G, u"fill", Variant(u"none"))->IsSameNode(P));
  EXPECT_FALSE(DrawingMLFindPath(G, u"kvPenID", Variant(8)));
  // The first path now holds text under the attribute searched for. The search must step over it
  // without a conversion error to reach the path behind it.
  Path(G, 0)->SetAttribute(u"kvPenID", Variant(u"seven"));
  EXPECT_TRUE(DrawingMLFindPath(G, u"kvPenID", Variant(7))->IsSameNode(P)) << "text that is no number is not 7";
  // Only the list's own paths are deleted.
  EXPECT_FALSE(DrawingMLDeletePath(G, P->ChildNodes()->First()));
  EXPECT_TRUE(DrawingMLDeletePath(G, P));
  EXPECT_EQ(G->GetCustGeomPathLstNode(false)->ChildNodes()->Count(), 1);
  EXPECT_FALSE(DrawingMLDeletePath(G, P));
  SetPathFillMode(Path(G, 0), spfsDarkenLess);
  EXPECT_EQ(VarToStr(Path(G, 0)->Attributes(u"fill")), u"darkenLess");

  // An empty custom geometry gets its path list with the first path.
  Ref<IkvShapeDrawingML> Empty = NewEmptyValidShapeDrawingML();
  EXPECT_TRUE(DrawingMLAddPath(Empty, 0, 0));
  EXPECT_FALSE(Empty->IsEmptyGeometry());
}

TEST(GeomEditSimpleEdits, PresetsAndEmptyGeometryRefuseEveryEdit) {
  shapetest::LoadPresets();
  TXMLDocument D;
  D.LoadFromXML(u"<path><moveTo><pt x=\"0\" y=\"0\"/></moveTo><lnTo><pt x=\"1\" y=\"1\"/></lnTo></path>");
  // A path from another document, with one moveTo and one line. It is passed where a path or
  // command is expected, and its child count is checked at the end so that a refused edit is known
  // not to have touched it either.
  const IXMLNodeRef Foreign = D.DocumentElement();
  for (Ref<IkvShapeDrawingML> G :
       {NewShapeDrawingML(u"<spPr><prstGeom prst=\"star5\"/></spPr>"),
        NewShapeDrawingML(u"<spPr><prstGeom prst=\"rect\"/></spPr>"), NewEmptyShapeDrawingML()}) {
    auto& T = Geometry(G);
    // The root node can be null for the empty geometry, in which case an empty string stands for
    // its text before and after.
    const String Before = T.RootNode() ? Text(G) : String();
    EXPECT_FALSE(T.CanEditPoints());
    // A handle of the geometry itself is used where there is one, so the refusal does not hang on
    // the handle being foreign.
    const IXMLNodeRef AnyHandle = G->GetAdjustHandleNodes().empty() ? Foreign : G->GetAdjustHandleNodes()[0];
    EXPECT_FALSE(DrawingMLDeletePoint(G, AnyHandle));
    EXPECT_FALSE(DrawingMLInsertPoint(G, Foreign->ChildNodes()->Last(), 1, 1));
    EXPECT_FALSE(DrawingMLAddPath(G, 1, 1));
    EXPECT_FALSE(DrawingMLDeletePath(G, Foreign));
    EXPECT_FALSE(DrawingMLDeleteLastCommand(G, Foreign));
    EXPECT_FALSE(DrawingMLClosePath(G, Foreign));
    EXPECT_FALSE(DrawingMLFindPath(G, u"fill", Variant(u"none")));
    EXPECT_FALSE(DrawingMLAddLineTo(G, Foreign, 1, 1));
    EXPECT_EQ(T.RootNode() ? Text(G) : String(), Before);
    EXPECT_EQ(Foreign->ChildNodes()->Count(), 2);
  }
}

Ref<IkvShapeDrawingML> GeometryOfShape(const Ref<IkvShape>& S) {
  return Supports<IkvShapeDrawingMLSupport>(S)->GetDrawingML();
}

String BuildFolderFile(const char* Name) {
  // Resolves the running program through /proc, which ties it to Linux, and puts the file beside
  // the executable whatever the working directory is.
  return UTF8ToUTF16((std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string());
}

// A shape of Size pixels whose geometry is Source's flat paths made editable.
Ref<IkvShape> EditableShape(const Ref<IkvShapeDrawingML>& Source, float Size) {
  // The copy is written into the geometry object the shape hands out, so the shape itself draws
  // the editable paths. The source must pass the checks of CopyCustomGeometry, which is why
  // callers flatten presets first.
  Ref<IkvShape> S = NewEmptyDrawingMLShape();
  S->SetSize(TSizeF(Size, Size));
  CopyCustomGeometry(Source, Supports<IkvShapeDrawingMLSupport>(S)->GetDrawingML());
  return S;
}

// The shape drawn into flat custom geometry in EMU, as the editor flattens shapes.
Ref<IkvShapeDrawingML> Flattened(const Ref<IkvShape>& Shape, float Size) {
  // Resizes the shape passed in, so that it and the flat target agree in size. The renderer writes
  // its drawing calls as paths into Flat; the 4 by 4 bitmap only gives it something to be created
  // on. A moveTo left at the end draws nothing and is removed, as it would otherwise become a
  // point of its own in the editable copy.
  Shape->SetSize(TSizeF(Size, Size));
  Ref<IkvShape> Flat = NewEmptyDrawingMLShape();
  Flat->SetSize(TSizeF(Size, Size));
  TkvBitmapAgg Scratch(4, 4);
  TkvDrawingMLShapeFMXRender::CreateBmp(&Scratch)->RenderToDrawingMLShape(Shape, Flat, true, 0, 0, 1);
  Ref<IkvShapeDrawingML> G = Supports<IkvShapeDrawingMLSupport>(Flat)->GetDrawingML();
  RemoveTrailingMoveTo(G);
  return G;
}

Ref<IkvShapeDrawingML> FlatPreset(const char* Name, float Size) {
  shapetest::LoadPresets();
  return Flattened(CreatePresetShape(UTF8ToUTF16(Name), false), Size);
}

Ref<IkvShapeTransformer> HandleTransformer() {
  // Both options are needed for the counts below, which expect the outline's points and the
  // control points of every segment in one list.
  Ref<IkvShapeTransformer> T = CreateShapeTransformer(nullptr, nullptr, false, NewDrawingMLPathExt);
  T->SetSupportHandles({stfInsideAdjust, stfAllControlPoints});
  return T;
}

int32_t CountCommands(const Ref<IkvShapeDrawingML>& G, const char16_t* Name) {
  int32_t N = 0;
  for (IXMLNodeRef C = Path(G, 0)->ChildNodes()->First(); C; C = C->NextSibling()) N += C->LocalName() == Name;
  return N;
}

TEST(GeomEditPicture, EditableShapesShowTheirPointsAndControlPoints) {
  // The counts follow from the outlines: a star has ten corners and ten lines, hence 10 and 20,
  // and two open curves have three points and four control points. The curve starts at y 600 of
  // 900, which in 120 pixels is 80, so with its origin at y 30 the first handle is at pixel row
  // 110.
  struct Item {
    Ref<IkvShape> Shape;
    TPointF Origin;
    int32_t Points, Controls;
  } Items[] = {
      {EditableShape(FlatPreset("triangle", 120), 120), {20, 30}, 3, 6},
      {EditableShape(FlatPreset("star5", 150), 150), {170, 15}, 10, 20},
      {EditableShape(
           Flattened(NewDrawingMLShape(Flat(u"<path w=\"900\" h=\"900\" fill=\"none\">" + M(0, 600) +
                                            C(0, 0, 300, 0, 450, 300) + C(600, 600, 900, 900, 900, 300) + u"</path>")),
                     120),
           120),
       {350, 30},
       3,
       4},
  };
  TkvBitmapAgg Sheet(500, 190);
  Sheet.Canvas()->BeginScene();
  Sheet.Canvas()->Clear(0xFF303030);
  Sheet.Canvas()->EndScene();
  const auto Props = DefaultAdjustmentHandleVisibleProperties();
  for (Item& I : Items) {
    Ref<IkvShapeTransformer> T = HandleTransformer();
    Ref<IkvShapeRenderer> R = NewBitmapShapeRenderer(&Sheet);
    // The transformer is attached before rendering, and its handle list is read afterwards, when
    // the handles have been placed for this shape and origin.
    R->SetTransformer(T);
    R->Render(I.Shape, I.Origin, {srlFill, srlStroke, srlHandles}, 1, 1);
    Ref<IkvShapeAdjustmentHandles> List = Supports<IkvShapeInsideAdjustHandles>(T)->InsideAdjustHandles();
    ASSERT_TRUE(List);
    int32_t Points = 0, Controls = 0;
    for (int32_t N = 0; N < List->GetHandleCount(); ++N) {
      const auto H = List->GetHandle(N);
      (H->GetHasLineTo() ? Controls : Points) += 1;
      // Each handle is painted where its guides put it, unless a later one covers it.
      bool Covered = false;
      // Later handles are painted over earlier ones. A handle whose centre lies within 9 pixels of
      // a later one in both directions may show the other's colour, so it is counted but its pixel
      // is not checked.
      for (int32_t Later = N + 1; Later < List->GetHandleCount(); ++Later) {
        const TPointF A = H->GetPoint(), B = List->GetHandle(Later)->GetPoint();
        Covered |= std::fabs(A.X - B.X) < 9 && std::fabs(A.Y - B.Y) < 9;
      }
      if (Covered) continue;
      const TPointF At = H->GetPoint();
      // Control points and outline points have different fill colours, so the pixel proves the
      // kind of the handle as well as its place.
      const uint32_t Want =
          (H->GetHasLineTo() ? Props->GetControlPointFillColor() : Props->GetPointFillColor())->GetAlphaColor();
      EXPECT_EQ(lmrtest::PixelAt(Sheet, int32_t(std::floor(At.X)), int32_t(std::floor(At.Y))), Want)
          << N << " at " << At.X << "," << At.Y;
    }
    EXPECT_EQ(Points, I.Points);
    EXPECT_EQ(Controls, I.Controls);
  }
  // The first point of the curve sits where it starts, two thirds down its left edge.
  EXPECT_EQ(lmrtest::PixelAt(Sheet, 350, 110), Props->GetPointFillColor()->GetAlphaColor());
  Sheet.SaveToFile(BuildFolderFile("shapes-pointedit.png"));  // for a person to look at
}

TEST(GeomEditPicture, DraggingAStarsControlPointPromotesItsLineOnce) {
  Ref<IkvShape> Star = EditableShape(FlatPreset("star5", 150), 150);
  Ref<IkvShapeDrawingML> G = Supports<IkvShapeDrawingMLSupport>(Star)->GetDrawingML();
  // Counted before any drag, as the base for the later counts: each promotion turns one lnTo into
  // one cubicBezTo.
  const int32_t Lines = CountCommands(G, u"lnTo");
  ASSERT_EQ(CountCommands(G, u"cubicBezTo"), 0);
  TkvBitmapAgg B(200, 200);
  Ref<IkvShapeTransformer> T = HandleTransformer();
  Ref<IkvShapeRenderer> R = NewBitmapShapeRenderer(&B);
  R->SetTransformer(T);
  // Renders first and then collects the control points, so each call gives handles for the
  // geometry as it is now. They come in path order, so H[0] and H[1] belong to the first line and
  // H[2] to the next.
  auto Controls = [&] {
    R->Render(Star, TPointF(20, 20), {srlFill, srlStroke, srlHandles}, 1, 1);
    std::vector<Ref<IkvShapeAdjustmentHandle>> Out;
    auto List = Supports<IkvShapeInsideAdjustHandles>(T)->InsideAdjustHandles();
    for (int32_t I = 0; I < List->GetHandleCount(); ++I)
      if (List->GetHandle(I)->GetHasLineTo()) Out.push_back(List->GetHandle(I));
    return Out;
  };
  std::vector<Ref<IkvShapeAdjustmentHandle>> H = Controls();
  const TPointF Start = H[0]->GetPoint();
  T->MoveHandleXY(H[0], Start.X + 6, Start.Y - 4);
  EXPECT_EQ(CountCommands(G, u"cubicBezTo"), 1);
  EXPECT_EQ(CountCommands(G, u"lnTo"), Lines - 1);
  // The position may be off by about one pixel after the move. H[0] is the handle taken before the
  // promotion, so it must still follow the control point now that the line is a curve.
  EXPECT_NEAR(H[0]->GetX(), Start.X + 6, 1.01f);
  EXPECT_NEAR(H[0]->GetY(), Start.Y - 4, 1.01f);
  // Again, and the line's other control point: the curve bends, no second promotion.
  T->MoveHandleXY(H[0], Start.X + 10, Start.Y);
  T->MoveHandleXY(H[1], H[1]->GetX() - 5, H[1]->GetY());
  H = Controls();
  EXPECT_EQ(CountCommands(G, u"cubicBezTo"), 1);
  // Another line's control point promotes that line.
  T->MoveHandleXY(H[2], H[2]->GetX() + 3, H[2]->GetY() + 3);
  EXPECT_EQ(CountCommands(G, u"cubicBezTo"), 2);
  EXPECT_EQ(CountCommands(G, u"lnTo"), Lines - 2);
}

// Lists the elements below N in document order, parents before children, without N itself. Text
// nodes are left out. The caller gets a finished list and may change the tree while walking it.
void Elements(const IXMLNodeRef& N, std::vector<IXMLNodeRef>& Out) {
  for (IXMLNodeRef C = N->ChildNodes()->First(); C; C = C->NextSibling())
    if (C->NodeType() == ntElement) {
      Out.push_back(C);
      Elements(C, Out);
    }
}

// What custom geometry from packages, the clipboard and plug-ins may raise on its way
// through validation, the editable copy, the point edits, the parser and the flattening:
// the geometry's own errors, the XML parser's and the variant's conversion of coordinates,
// and the renderer's messages for paths it cannot draw.
bool ExpectedError(const Exception& E) {
  if (dynamic_cast<const EkvDrawingMLException*>(&E) || dynamic_cast<const EkvDrawingMLFmlaException*>(&E) ||
      dynamic_cast<const EkvDrawingMLValException*>(&E) || dynamic_cast<const EDOMParseError*>(&E) ||
      dynamic_cast<const EVariantError*>(&E))
    return true;
  // These errors are known only by their text, so the message must match exactly; a reworded
  // message would count as unexpected.
  const String M = E.Message();
  return M == u"Invalid geometry." || M == u"Nested paths are not valid" ||
         M == u"Invalid geometry: ArcTo cannot begin a path.";
}

// Runs F; an expected error is an answer, anything else fails the test with the geometry.
template <typename F>
void Try(F&& Body, const String& Geometry) {
  // Calls are wrapped one by one, so an expected error ends just that call and the edits after it
  // still run on the same geometry. A C++ exception that does not derive from Exception is not
  // caught here.
  try {
    Body();
  } catch (const Exception& E) {
    if (!ExpectedError(E))
      ADD_FAILURE() << UTF16ToUTF8(String(E.ClassName())) << ": " << UTF16ToUTF8(E.Message()) << "\n"
                    << UTF16ToUTF8(Geometry);
  }
}

// Every point edit on an editable geometry; a refused or failed deletion changes nothing.
void EditEverything(const Ref<IkvShapeDrawingML>& G, std::mt19937& Rng, const String& Source) {
  auto& T = Geometry(G);
  if (!T.RootNode() || !T.CanEditPoints()) return;
  // Works on a copy of the handle list, because a deletion shortens the geometry's own list. About
  // one handle in three is tried.
  std::vector<IXMLNodeRef> Handles = G->GetAdjustHandleNodes();
  for (const IXMLNodeRef& H : Handles) {
    if (Rng() % 3) continue;
    const String Before = Text(G);
    // Deleted stays false both when the call returns false and when it raises, so one comparison
    // covers the two outcomes.
    bool Deleted = false;
    Try([&] { Deleted = DrawingMLDeletePoint(G, H); }, Source);
    if (!Deleted) {
      EXPECT_EQ(Text(G), Before) << UTF16ToUTF8(Source);
    }
    // The handle may already be deleted at this point, and its answer does not matter, only that
    // no unexpected error comes out.
    Try([&] { G->GetCanDeletePoint(H); }, Source);
  }
  // Nodes are gathered once, before the edits. Some may have been taken out of their path by the
  // time their turn comes, so the edits also meet detached nodes. X and Y run from -500000 to
  // 1499999, which reaches outside the shape on both sides.
  std::vector<IXMLNodeRef> Nodes;
  Elements(G->GetCustGeomPathLstNode(true), Nodes);
  for (const IXMLNodeRef& N : Nodes) {
    if (Rng() % 4) continue;
    const float X = float(int32_t(Rng() % 2000000) - 500000), Y = float(int32_t(Rng() % 2000000) - 500000);
    Try([&] { DrawingMLInsertPoint(G, N, X, Y); }, Source);
    if (N->LocalName() == u"path") {
      Try([&] { DrawingMLAddLineTo(G, N, 5, 5); }, Source);
      Try([&] { DrawingMLClosePath(G, N); }, Source);
      if (Rng() % 2) Try([&] { DrawingMLDeleteLastCommand(G, N); }, Source);
    }
  }
  Try([&] { DrawingMLAddPath(G, -7, 7); }, Source);
  // The edited geometry is parsed at the end, so damage that an edit accepted quietly shows up as
  // an unexpected error here.
  Try(
      [&] {
        Ref<shapetest::TRecorder> R(new shapetest::TRecorder());
        NewShapeDrawingMLParser(R)->ParseDrawingML(G);
      },
      Source);
}

TEST(GeomEditFuzz, MutatedAndTruncatedGeometryRaisesOnlyTheExpectedErrors) {
  shapetest::LoadPresets();
  std::vector<String> Seeds{
      Flat(Triangle), Flat(Square),
      Flat(u"<path>" + M(10, 10) + C(30, 0, 60, 0, 90, 10) + C(100, 40, 100, 60, 50, 90) + L(10, 10) +
           u"<close/></path><path penEdit=\"1\">" + M(5, 5) + L(50, 5) + u"</path>"),
      Flat(u"<path>" + M(0, 0) + L(100, 0) + u"<close/>" + M(20, 20) + C(1, 2, 3, 4, 5, 6) + u"</path>")};
  // And the editable forms of the flat ones, as stored after an edit.
  for (size_t I = 0, N = Seeds.size(); I < N; ++I) {
    // The paths are cut out between the pathLst tags: 9 is the length of "<pathLst>", and Editable
    // wraps them again. N is fixed before the loop, so the four flat seeds gain four editable ones
    // and the added ones are not copied again.
    Ref<IkvShapeDrawingML> E = Editable(Seeds[I].substr(
        Seeds[I].find(u"<pathLst>") + 9, Seeds[I].find(u"</pathLst>") - Seeds[I].find(u"<pathLst>") - 9));
    // Drops the 5 characters of "<xml>" and the 6 of "</xml>", 11 in all.
    Seeds.push_back(Text(E).substr(5, Text(E).size() - 11));  // without the wrapping <xml>
  }
  const String Tokens[] = {u"",  u" ",  u"1e39", u"-1e39", u"2147483648", u"-2147483649", u"NaN",        u"x1",
                           u"w", u"hc", u"1.5",  u"$7F",   u"+- x1 x1 0", u"val x2",      u"*/ cpx1 0 0"};
  // The fixed seed gives the same 1200 rounds in each run, so a failing round can be repeated.
  std::mt19937 Rng(2812);
  int32_t Edited = 0;
  for (int32_t Round = 0; Round < 1200; ++Round) {
    const String& Seed = Seeds[Rng() % Seeds.size()];
    String Source;
    // Every fourth round, 300 in all, takes a prefix of the seed. Its length is at most one less
    // than the whole, so the text is cut each time.
    if (Round % 4 == 3) {
      // A text cut short anywhere.
      Source = Seed.substr(0, Rng() % Seed.size());
    } else {
      // The wrapping element gives the seed a parent, so that even its outermost element can be
      // removed, doubled or moved. It is cut off again after the mutations.
      TXMLDocument D;
      D.LoadFromXML(u"<xml>" + Seed + u"</xml>");
      for (int32_t M = 0, N = 1 + Rng() % 3; M < N; ++M) {
        // Gathered anew for each mutation, since the one before may have removed or added
        // elements. When nothing is left, the remaining mutations are skipped.
        std::vector<IXMLNodeRef> All;
        Elements(D.DocumentElement(), All);
        if (All.empty()) break;
        IXMLNodeRef E = All[Rng() % All.size()];
        IXMLNodeListRef Siblings = E->ParentNode()->ChildNodes();
        // Two results in five fall to the attribute change, and one each to removing, doubling and
        // moving. An element is copied or moved among its own siblings, so order and number change
        // but not depth.
        switch (Rng() % 5) {
          case 0: Siblings->Remove(E); break;
          case 1: Siblings->Insert(int32_t(Rng() % (Siblings->Count() + 1)), E->CloneNode(true)); break;
          case 2:
            Siblings->Remove(E);
            // The count is taken after the removal, and adding 1 allows the place behind the last
            // sibling. E keeps hold of the node while it is out of the list.
            Siblings->Insert(int32_t(Rng() % (Siblings->Count() + 1)), E);
            break;
          default: {
            IXMLNodeListRef Attrs = E->AttributeNodes();
            if (Attrs->Count() == 0) break;
            const String Name = Attrs->Nodes(int32_t(Rng() % Attrs->Count()))->NodeName();
            // Three times in four the attribute gets one of the tokens, otherwise Null.
            E->SetAttribute(Name, Rng() % 4 ? Variant(Tokens[Rng() % std::size(Tokens)]) : Null());
          }
        }
      }
      Source = D.DocumentElement()->XML();
      Source = Source.substr(5, Source.size() - 11);
    }
    Try(
        [&] {
          Ref<IkvShapeDrawingML> G = NewShapeDrawingML(Source);
          // The same two conditions the copy checks on its source, so rounds with other geometry
          // skip the copy and go straight to the direct edits.
          if (G->IsCustomGeometry() && !G->ContainsVariableGeometry()) {
            Ref<IkvShapeDrawingML> E = NewEmptyValidShapeDrawingML();
            Try([&] { CopyCustomGeometry(G, E); }, Source);
            EditEverything(E, Rng, Source);
          }
          EditEverything(G, Rng, Source);
          // Reached only when the geometry loaded, so texts refused on loading do not count.
          ++Edited;
          if (Round % 5 == 0) {
            Ref<IkvShape> S = NewDrawingMLShape(Source);
            // Every fifth round takes the way of a whole shape: the transformer is given the shape
            // and its origin first, then the shape is prepared for point editing, and only then is
            // its geometry edited.
            Ref<IkvShapeTransformer> T = CreateShapeTransformer(nullptr, nullptr, false, nullptr);
            T->InitShape(S, TPointF(3, 4), 1);
            PrepareShapeForPointEdit(S, T);
            EditEverything(GeometryOfShape(S), Rng, Source);
          }
        },
        Source);
  }
  // A lower bound of 300 in 1200 rounds keeps the test from passing with nothing done, as it would
  // if nearly every mutation were refused on loading.
  EXPECT_GT(Edited, 300) << "most mutations still load";
}

}  // namespace
