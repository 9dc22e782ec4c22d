/*
 * Checks the adjust handles of DrawingML geometry: where a handle appears, how dragging it solves
 * for the adjust value behind it, and how point editing turns a line into a curve. THandles builds
 * a geometry from XML, makes a handle object for each handle node and places them through
 * TPixelTransform; tests then drag in device pixels and read the formula text that the drag wrote.
 * Helpers supply presets, a geometry with one configurable handle and an editable square. A fuzz
 * test finally mutates such geometry and lets the geometry's own exceptions pass.
 */
#include "KV.Shape.DrawingML.AdjustHandles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "KV.Shape.AdjustmentHandleList.h"
#include "KV.Shape.DrawingML.GeomEdit.h"
#include "KV.Shape.DrawingML.Parser.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.HandleVisibleProps.h"
#include "ShapeTestSupport.h"
#include "System.Variants.h"

namespace {

using shapetest::Raises;

// Shape EMU to device pixels at 96 per inch, the shape's origin at (Left, Top).
class TPixelTransform : public TInterfacedObject, public IkvShapeTransformMatrix {
 public:
  // With the origin (10, 20) and 9525 EMU to a pixel, shape point (952500, 0) lies at device (110,
  // 20). An origin that is not zero exposes code that forgets to add or subtract it.
  TPixelTransform(float Left, float Top) : FLeft(Left), FTop(Top) {}
  void TransformPointToDevice(float& X, float& Y) override {
    X = EmuToPixels(X) + FLeft;
    Y = EmuToPixels(Y) + FTop;
  }
  void TransformPointToDevice(TPointF& P) override { TransformPointToDevice(P.X, P.Y); }
  void TransformPointToShape(float& X, float& Y) override {
    // The inverse of the way to the device: the origin is in pixels, so it must come off before
    // the scaling to EMU.
    X = PixelsToEmu(X - FLeft);
    Y = PixelsToEmu(Y - FTop);
  }
  void TransformPointToShape(TPointF& P) override { TransformPointToShape(P.X, P.Y); }
  // Distances and sizes are scaled without the origin, as moving the shape does not change a
  // length.
  void TransformDistanceToDevice(float& X, float& Y) override { TransformSizeToDevice(X, Y); }
  void TransformDistanceToShape(float& X, float& Y) override { TransformSizeToShape(X, Y); }
  void TransformSizeToDevice(float& X, float& Y) override {
    X = EmuToPixels(X);
    Y = EmuToPixels(Y);
  }
  void TransformSizeToShape(float& X, float& Y) override {
    X = PixelsToEmu(X);
    Y = PixelsToEmu(Y);
  }
  void TransformPointToShapeUser(float& X, float& Y) override { TransformPointToShape(X, Y); }
  TPointF Transform_GetOrigin() override { return {FLeft, FTop}; }

 private:
  float FLeft, FTop;
};

// A geometry with its handle objects, in the order of its handle nodes, so H[0] belongs to the
// first node. All handles share G, and a drag through one of them is visible in Formula at once.
struct THandles {
  Ref<IkvShapeDrawingML> G;
  Ref<IkvShapeAdjustmentHandles> List = NewAdjustmentHandleList();
  explicit THandles(const String& Snippet) : G(NewShapeDrawingML(Snippet)) {
    // The transform and the origin passed to each handle must agree; both say (10, 20).
    Ref<IkvShapeTransformMatrix> T(new TPixelTransform(10, 20));
    for (const IXMLNodeRef& N : G->GetAdjustHandleNodes())
      List->AddHandle(NewDrawingMLAdjustHandle(G, N, T, TPointF(10, 20), 1.5f));
  }
  Ref<IkvShapeAdjustmentHandle> operator[](int32_t I) { return List->GetHandle(I); }
  // The formula of the named adjust value as the geometry now sees it, such as "val 25000";
  // callers cut the first four characters to get the number. An unknown name gives "(none)", which
  // no test expects.
  String Formula(const String& Name) {
    for (const IXMLNodeRef& N : dynamic_cast<TkvShapeDrawingML&>(*G).AdjustValues())
      if (VarToStr(N->Attributes(u"name")) == Name) return VarToStr(N->Attributes(u"fmla"));
    return u"(none)";
  }
  // The gd elements of the shape's own avLst, as text.
  String OwnAdjustValues() { return dynamic_cast<TkvShapeDrawingML&>(*G).AdjustValuesParentNode()->XML(); }
};

// The default extent of 1905000 × 952500 EMU is 200 × 100 pixels. The sides differ so that a
// mix-up of width, height and short side changes the results.
String Preset(const String& Name, const String& Extent = u"<xfrm><ext cx=\"1905000\" cy=\"952500\"/></xfrm>") {
  return u"<spPr>" + Extent + u"<prstGeom prst=\"" + Name + u"\"/></spPr>";
}

TEST(DrawingMLAdjustHandles, StylesOfRealPresets) {
  shapetest::LoadPresets();
  struct {
    const char16_t* Preset;
    int32_t Handle;
    TkvShapeRenderHandleStyle Style;
  } Cases[] = {{u"roundRect", 0, srhsX}, {u"star5", 0, srhsY},     {u"arc", 0, srhsA},
               {u"donut", 0, srhsR},     {u"blockArc", 1, srhsRA}, {u"wedgeRectCallout", 0, srhsXY}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Preset));
    THandles H(Preset(C.Preset));
    EXPECT_EQ(H[C.Handle]->GetHandleStyle(), C.Style);
  }
  // Every handle of every preset has its axes.
  Ref<IkvShapeDrawingMLPresetGeoms> All = PresetShapeDefinitions();
  // Goes through all definitions by index, so a preset added later is covered without a change
  // here.
  for (int32_t I = 0; I < All->GetShapeCount(); ++I) {
    THandles H(Preset(All->GetShapeName(I)));
    for (int32_t J = 0; J < H.List->GetHandleCount(); ++J)
      EXPECT_NE(H[J]->GetHandleStyle(), srhsInvalid) << UTF16ToUTF8(All->GetShapeName(I)) << " " << J;
  }
  Ref<IkvShapeDrawingML> G = NewShapeDrawingML(Preset(u"rect"));
  // A null node is answered with the invalid style, not with an exception.
  EXPECT_EQ(G->GetHandleAdjustStyle(IXMLNodeRef()), srhsInvalid);
}

TEST(DrawingMLAdjustHandles, HandleObject) {
  shapetest::LoadPresets();
  THandles H(Preset(u"roundRect"));  // 200 × 100 px; the handle at x1 = ss × adj / 100000, on the top
  Ref<IkvShapeAdjustmentHandle> A = H[0];
  // The short side is 100 pixels and the default adjust value 16667, so the handle lies 16.667
  // pixels right of the origin: 26.667.
  EXPECT_NEAR(A->GetX(), 10 + 100 * 16667 / 100000.0f, 1e-3f);
  EXPECT_FLOAT_EQ(A->GetY(), 20);
  EXPECT_EQ(A->GetSize(), 12);
  EXPECT_EQ(A->GetCursor(), -21);
  EXPECT_EQ(A->GetHandleKind(), hskInternal);
  EXPECT_EQ(A->GetHandleMovement(), srhmInsideAdjustHandle);
  EXPECT_EQ(A->GetShapeOrigin(), TPointF(10, 20));
  EXPECT_FALSE(A->GetHasLineTo());
  // A handle without a control line gives its own position as the end of the line.
  EXPECT_EQ(A->GetLineToX(), A->GetX());
  EXPECT_FALSE(A->GetCanDeletePoint()) << "a preset";
  EXPECT_TRUE(AdjustHandleSourceDocument(A)->IsSameNode(H.G->GetAdjustHandleNodes()[0]));
  // roundRect has one handle, so index 1 is already out of range.
  EXPECT_THROW(H.List->GetHandle(1), EListError);
}

TEST(DrawingMLAdjustHandles, DraggingRoundRect) {
  shapetest::LoadPresets();
  THandles H(Preset(u"roundRect"));
  Ref<IkvShapeAdjustmentHandle> A = H[0];
  // The first drag writes the preset copy's value and copies it into the shape.
  A->TransformerMoveX(10 + 25);
  // Within half a pixel: 500 steps of adj on a 100-pixel short side.
  EXPECT_NEAR(StrToInt(H.Formula(u"adj").substr(4)), 25000, 500);
  EXPECT_NEAR(A->GetX(), 35, 0.5f);
  // Formula alone could be satisfied by the preset's copy; this looks for the same value in the
  // shape's own avLst, the part that belongs to the shape's XML.
  const String Own = H.OwnAdjustValues();
  EXPECT_NE(Own.find(u"name=\"adj\" fmla=\"" + H.Formula(u"adj") + u"\""), String::npos) << UTF16ToUTF8(Own);
  // Past either end: exactly the limit, and the shape's own gd changes, no second one.
  A->TransformerMoveXY(500, 300);
  // Pixel 500 would mean an adjust value near 490000, far past the limit. The exact text matters:
  // the solver must land on the limit, not near it.
  EXPECT_EQ(H.Formula(u"adj"), u"val 50000");
  A->TransformerMoveX(-100);
  EXPECT_EQ(H.Formula(u"adj"), u"val 0");
  // Three drags so far, yet one gd: later drags must replace the first one's entry.
  EXPECT_EQ(dynamic_cast<TkvShapeDrawingML&>(*H.G).AdjustValuesParentNode()->ChildNodes()->Count(), 1);
  EXPECT_EQ(StrToInt(H.Formula(u"adj").substr(4)), 0);
  A->TransformerMoveY(999);  // only x counts for this handle
  EXPECT_EQ(H.Formula(u"adj"), u"val 0");
}

TEST(DrawingMLAdjustHandles, ArcAngleFollowsThePointer) {
  shapetest::LoadPresets();
  THandles H(Preset(u"arc"));  // centre at device (110, 70)
  Ref<IkvShapeAdjustmentHandle> A = H[0];
  struct {
    float X, Y;
    const char16_t* Formula;
  } Cases[] = {
      {110, 100, u"val 5400000"},  // straight below: 90°
      {80, 70, u"val 10800000"},   // left: 180°
      {140, 40, u"val 18900000"},  // up and right: 315° (a 2:1 box keeps pointer angles)
      {110, 70, u"val 18900000"},  // the centre changes nothing
      {110, 10, u"val 16200000"},  // straight above
  };
  // The rows run in order on one handle: the centre row expects the value left by the row before
  // it. Angles are in 60000ths of a degree and grow clockwise from the right, as y points down: 90
  // × 60000 = 5400000.
  for (const auto& C : Cases) {
    A->TransformerMoveXY(C.X, C.Y);
    EXPECT_EQ(H.Formula(u"adj1"), C.Formula) << C.X << "," << C.Y;
  }
  // The handle for the start angle must leave the other angle alone.
  EXPECT_EQ(H.Formula(u"adj2"), u"val 0");
}

// A custom geometry with one handle of the given attributes, pos and guides.
String OneHandle(const String& Attrs, const String& Pos) {
  // px is p × 1000 and qy is q × 1000, both in EMU, so a target of 40000 across and 60000 down
  // asks for p = 40 and q = 60. The starting values 10 and 20 show which axis stayed still.
  return u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><avLst><gd name=\"p\" fmla=\"val 10\"/>"
         u"<gd name=\"q\" fmla=\"val 20\"/></avLst><gdLst><gd name=\"px\" fmla=\"*/ p 1000 1\"/>"
         u"<gd name=\"qy\" fmla=\"*/ q 1000 1\"/></gdLst><ahLst><ahXY " +
         Attrs + u">" + Pos + u"</ahXY></ahLst><pathLst/></custGeom></spPr>";
}

TEST(DrawingMLAdjustHandles, AxesThatDoNotMoveAndErrors) {
  // A and B are the expected formulas of p and q. An axis stays where it is when its limits are
  // equal, when the position does not depend on the guide (hc), or when the guide does not exist;
  // the other axis still moves. A missing minY does not stop y.
  struct {
    String Attrs, Pos;
    const char16_t* A;
    const char16_t* B;
    std::string Error;
  } Cases[] = {
      {u"gdRefX=\"p\" minX=\"0\" maxX=\"900\" gdRefY=\"q\" minY=\"0\" maxY=\"900\"", u"<pos x=\"px\" y=\"qy\"/>",
       u"val 40", u"val 60", ""},
      {u"gdRefX=\"p\" minX=\"5\" maxX=\"5\" gdRefY=\"q\" minY=\"0\" maxY=\"900\"", u"<pos x=\"px\" y=\"qy\"/>",
       u"val 10", u"val 60", ""},
      {u"gdRefX=\"p\" minX=\"0\" maxX=\"900\" gdRefY=\"q\" maxY=\"900\"", u"<pos x=\"hc\" y=\"qy\"/>", u"val 10",
       u"val 60", ""},
      {u"gdRefX=\"nosuch\" minX=\"0\" maxX=\"900\"", u"<pos x=\"px\" y=\"qy\"/>", u"val 10", u"val 20", ""},
      {u"gdRefX=\"p\" minX=\"0\" maxX=\"900\"", u"<pos x=\"zz\" y=\"qy\"/>", u"", u"", "Undefined guide: zz"},
      {u"gdRefX=\"p\" minX=\"0\" maxX=\"900\"", u"", u"", u"",
       "Invalid adjustment handle node: no pos child node found"},
      {u"gdRefX=\"p\" minX=\"0\" maxX=\"900\"", u"<pos x=\"px\"/>", u"", u"",
       "Invalid adjustment handle node: pos element does not define x and y"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Attrs + C.Pos));
    THandles H(OneHandle(C.Attrs, C.Pos));
    // Device (10 + 40000 EMU, 20 + 60000 EMU), tolerance one pixel.
    auto Move = [&] { H[0]->TransformerMoveXY(10 + EmuToPixels(40000), 20 + EmuToPixels(60000)); };
    if (!C.Error.empty()) {
      // The handle is built outside the checked call, so a faulty pos must surface at the move and
      // not earlier.
      EXPECT_EQ(Raises<EkvDrawingMLException>(Move), C.Error);
      continue;
    }
    Move();
    // Within half a pixel (4762 EMU) of the target: 4 steps of the adjust value.
    EXPECT_NEAR(StrToInt(H.Formula(u"p").substr(4)), StrToInt(String(C.A).substr(4)), 5) << "p";
    EXPECT_NEAR(StrToInt(H.Formula(u"q").substr(4)), StrToInt(String(C.B).substr(4)), 5) << "q";
  }
  THandles Missing(OneHandle(u"gdRefX=\"p\" minX=\"0\" maxX=\"900\"", u""));
  // Asking for the position reports the missing pos with a message of its own, different from that
  // of the move.
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { Missing[0]->GetPoint(); }), "ahXY missing pos");
  Ref<IkvShapeDrawingML> G = NewShapeDrawingML(OneHandle(u"", u"<pos x=\"1\" y=\"1\"/>"));
  // A node that is no handle is refused, and the message names the node it was given.
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { G->AdjustHandle(G->GetCustGeomPathLstNode(false), 0, 0, 1); }),
            "Invalid adjustment handle pathLst");
}

TEST(DrawingMLAdjustHandles, AFailedSolveLeavesNoTrialValueCached) {
  // The pos guide has no value for negative trial values; the guide between is cached
  // while the solver tries them.
  Ref<IkvShapeDrawingML> G = NewShapeDrawingML(
      u"<spPr><custGeom><avLst><gd name=\"p\" fmla=\"val 100\"/></avLst><gdLst><gd name=\"g\" fmla=\"+- p 0 0\"/>"
      u"<gd name=\"px\" fmla=\"sqrt g\"/></gdLst><ahLst><ahXY gdRefX=\"p\" minX=\"-900\" maxX=\"900\">"
      u"<pos x=\"px\" y=\"t\"/></ahXY></ahLst><pathLst/></custGeom></spPr>");
  // Evaluates px before the solve, sqrt(100 + 0 - 0) = 10, so that values for p = 100 are in place
  // when the solver starts.
  EXPECT_EQ(G->CalcValue(u"px", IXMLNodeRef()), 10);
  EXPECT_EQ(Raises<EkvDrawingMLValException>([&] { G->AdjustHandle(G->GetAdjustHandleNodes()[0], 5, 0, 1); }),
            "Value of \"px\" is not finite");
  // g is asked for first because it lies between p and px: a trial value left in it would show
  // here and also spoil px below.
  EXPECT_EQ(G->CalcValue(u"g", IXMLNodeRef()), 100);
  EXPECT_EQ(G->CalcValue(u"px", IXMLNodeRef()), 10);
  EXPECT_EQ(G->CalcValue(u"p", IXMLNodeRef()), 100);
}

TEST(DrawingMLAdjustHandles, HandlesReferToSamePoint) {
  TXMLDocument D;
  D.LoadFromXML(
      u"<l><ahXY gdRefX=\"x1\" gdRefY=\"y1\"/><ahXY gdRefX=\"c\" gdRefY=\"d\" kvmlCPLineToX=\"x1\" "
      u"kvmlCPLineToY=\"y1\"/><ahXY gdRefX=\"x1\" gdRefY=\"y2\"/><ahXY gdRefX=\"x1\"/><ahXY gdRefX=\"x1\" "
      u"gdRefY=\"y1\"/></l>");
  IXMLNodeListRef L = D.DocumentElement()->ChildNodes();
  struct {
    int32_t A, B;
    bool Same;
  } Cases[] = {{0, 1, true}, {0, 4, true}, {0, 2, false}, {0, 3, false}, {3, 3, true}, {1, 2, false}};
  // Nodes 0 and 1 match although their own guides differ, because node 1's control line ends at
  // x1, y1. One equal axis is not enough (0 and 3), while a node without gdRefY matches itself.
  for (const auto& C : Cases)
    EXPECT_EQ(HandlesReferToSamePoint(L->Nodes(C.A), L->Nodes(C.B)), C.Same) << C.A << "," << C.B;
  EXPECT_FALSE(HandlesReferToSamePoint(L->Nodes(0), IXMLNodeRef()));
  String X, Y;
  EXPECT_FALSE(GetHandleLineToRefs(L->Nodes(0), X, Y));
  EXPECT_TRUE(GetHandleLineToRefs(L->Nodes(1), X, Y));
  EXPECT_EQ(X + Y, u"x1y1");
}

// A square drawn the way point editing writes it: points x1..x4 as adjust values, a
// line with its two control points (cpthird guides moved, cpx guides shown), handles.
String EditableSquare(const String& ExtraPath = u"") {
  String Av =
      u"<gd name=\"x1\" fmla=\"val 0\"/><gd name=\"y1\" fmla=\"val 0\"/><gd name=\"x2\" fmla=\"val 900\"/>"
      u"<gd name=\"y2\" fmla=\"val 0\"/><gd name=\"x3\" fmla=\"val 900\"/><gd name=\"y3\" fmla=\"val 900\"/>"
      u"<gd name=\"x4\" fmla=\"val 0\"/><gd name=\"y4\" fmla=\"val 900\"/>"
      u"<gd name=\"cpdistx1\" fmla=\"+- 0 x2 x1\"/><gd name=\"cpdisty1\" fmla=\"+- 0 y2 y1\"/>"
      u"<gd name=\"cpthirdx1\" fmla=\"*/ cpdistx1 1 3\"/><gd name=\"cpthirdy1\" fmla=\"*/ cpdisty1 1 3\"/>"
      u"<gd name=\"cpx1\" fmla=\"+- x1 cpthirdx1 0\"/><gd name=\"cpy1\" fmla=\"+- y1 cpthirdy1 0\"/>"
      u"<gd name=\"cpx2\" fmla=\"+- x2 0 0\"/><gd name=\"cpy2\" fmla=\"+- y2 0 0\"/>";
  // Limits this wide let the points go practically anywhere, in contrast to the narrow ranges of
  // presets.
  const String Lim = u"minX=\"-1073741824\" maxX=\"1073741823\" minY=\"-1073741824\" maxY=\"1073741823\"";
  // The tests rely on this order: handle 0 is point x1, handle 1 the control point of the first
  // line, handle 2 point x3. The control handle is drawn at cpx1 but writes cpthirdx1, so its
  // offset from the point is what a drag changes.
  String Ah = u"<ahXY gdRefX=\"x1\" gdRefY=\"y1\" " + Lim + u"><pos x=\"x1\" y=\"y1\"/></ahXY>" +
              u"<ahXY gdRefX=\"cpthirdx1\" gdRefY=\"cpthirdy1\" " + Lim +
              u" kvmlCPLineToX=\"x1\" kvmlCPLineToY=\"y1\" kvLineToPromoID=\"1\"><pos x=\"cpx1\" y=\"cpy1\"/></ahXY>" +
              u"<ahXY gdRefX=\"x3\" gdRefY=\"y3\" " + Lim + u"><pos x=\"x3\" y=\"y3\"/></ahXY>";
  // The ID 1 on the first lnTo is the one on the control handle; that pair tells the promotion
  // which line to replace. The UseCP attributes name the guides that become the curve's first two
  // points.
  return u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><avLst>" + Av + u"</avLst><ahLst>" + Ah +
         u"</ahLst><pathLst><path w=\"952500\" h=\"952500\"><moveTo><pt x=\"x1\" y=\"y1\"/></moveTo>"
         u"<lnTo kvLineToPromoID=\"1\" kvLineToPromoUseCP1X=\"cpx1\" kvLineToPromoUseCP1Y=\"cpy1\" "
         u"kvLineToPromoUseCP2X=\"cpx2\" kvLineToPromoUseCP2Y=\"cpy2\"><pt x=\"x2\" y=\"y2\"/></lnTo>"
         u"<lnTo><pt x=\"x3\" y=\"y3\"/></lnTo><lnTo><pt x=\"x4\" y=\"y4\"/></lnTo><close/></path>" +
         ExtraPath + u"</pathLst></custGeom></spPr>";
}

TEST(DrawingMLAdjustHandles, ALinesControlPointPromotesItsLineOnce) {
  THandles H(EditableSquare());
  Ref<IkvShapeAdjustmentHandle> CP = H[1];
  EXPECT_TRUE(CP->GetHasLineTo());
  EXPECT_FLOAT_EQ(CP->GetLineToX(), 10);
  // 300 EMU is about 0.03 pixels, so the control handle lies almost on its point, yet it must be a
  // handle of its own with a line to that point.
  EXPECT_FLOAT_EQ(CP->GetX(), 10 + EmuToPixels(300));
  // Five pixels up, with x unchanged.
  CP->TransformerMoveXY(10 + EmuToPixels(300), 20 + EmuToPixels(-9525 * 5));
  IXMLNodeRef Path = H.G->GetCustGeomPathLstNode(false)->ChildNodes()->First();
  // The line's own end point becomes the third point of the curve. The other segments stay as they
  // were, and the promotion attributes go away with the lnTo.
  EXPECT_EQ(Path->XML(),
            u"<path w=\"952500\" h=\"952500\"><moveTo><pt x=\"x1\" y=\"y1\"/></moveTo>"
            u"<cubicBezTo><pt x=\"cpx1\" y=\"cpy1\"/><pt x=\"cpx2\" y=\"cpy2\"/><pt x=\"x2\" y=\"y2\"/></cubicBezTo>"
            u"<lnTo><pt x=\"x3\" y=\"y3\"/></lnTo><lnTo><pt x=\"x4\" y=\"y4\"/></lnTo><close/></path>");
  // Without its ID the handle is an ordinary one. If the ID stayed, the second drag below would
  // look for a line that has become a curve and raise.
  EXPECT_FALSE(H.G->GetAdjustHandleNodes()[1]->HasAttribute(u"kvLineToPromoID"));
  EXPECT_NEAR(CP->GetY(), 20 - 5, 1.01f) << "the curve's control point follows";
  CP->TransformerMoveXY(10 + EmuToPixels(300), 20);  // a second move: no second promotion
  EXPECT_NEAR(CP->GetY(), 20, 1.01f);
  // Promoting by hand a second time confirms that no line with this ID is left.
  EXPECT_EQ(Raises<EkvDrawingMLException>(
                [&] { PromoteLineTo(u"1", H.G->GetCustGeomPathLstNode(false), H.G->GetAdjustHandleNodes()); }),
            "lineTo ID 1 not found");
}

TEST(DrawingMLAdjustHandles, CanDeletePoint) {
  THandles Square(EditableSquare());
  EXPECT_TRUE(Square[0]->GetCanDeletePoint()) << "a point of a closed path of four segments";
  EXPECT_FALSE(Square[1]->GetCanDeletePoint()) << "a control point";
  // Point x1 starts the path, so the single command found for it is the moveTo.
  EXPECT_EQ(
      GetPointHandleCommands(Square.G->GetAdjustHandleNodes()[0], Square.G->GetCustGeomPathLstNode(false), true).size(),
      1u);
  // x3/y3 also ends a two-segment path, which does not count.
  THandles Two(
      EditableSquare(u"<path><moveTo><pt x=\"x1\" y=\"y1\"/></moveTo><lnTo><pt x=\"x3\" y=\"y3\"/></lnTo>"
                     u"<lnTo><pt x=\"x2\" y=\"y2\"/></lnTo><close/></path>"));
  IXMLNodeRef PathList = Two.G->GetCustGeomPathLstNode(false);
  // With true, the commands of the short path are left out and the one in the square remains; with
  // false, both paths count and the result is two.
  EXPECT_EQ(GetPointHandleCommands(Two.G->GetAdjustHandleNodes()[2], PathList, true).size(), 1u);
  EXPECT_EQ(GetPointHandleCommands(Two.G->GetAdjustHandleNodes()[2], PathList, false).size(), 2u);
  // The point both starts and ends the one path there is. After the short path is left out nothing
  // remains to delete it from, so deletion is refused even though the handle is a real point.
  THandles OnlyTwo(
      u"<spPr><custGeom><avLst><gd name=\"x1\" fmla=\"val 0\"/><gd name=\"y1\" fmla=\"val 0\"/></avLst><ahLst>"
      u"<ahXY gdRefX=\"x1\" gdRefY=\"y1\" minX=\"0\" maxX=\"9\"><pos x=\"x1\" y=\"y1\"/></ahXY></ahLst><pathLst>"
      u"<path><moveTo><pt x=\"x1\" y=\"y1\"/></moveTo><lnTo><pt x=\"5\" y=\"5\"/></lnTo><lnTo><pt x=\"x1\" "
      u"y=\"y1\"/></lnTo><close/></path></pathLst></custGeom></spPr>");
  EXPECT_FALSE(OnlyTwo[0]->GetCanDeletePoint());
}

TEST(DrawingMLAdjustHandles, PenPathFlagAndVisibleDefaults) {
  TXMLDocument D;
  D.LoadFromXML(u"<l><ahXY inPenEditPath=\"TRUE\"/><ahXY inPenEditPath=\"1\"/><ahXY inPenEditPath=\"no\"/><ahXY/></l>");
  IXMLNodeListRef L = D.DocumentElement()->ChildNodes();
  // "TRUE" and "1" switch the flag on; another word or a missing attribute leaves it off.
  EXPECT_TRUE(HandleIsInPenEditPath(L->Nodes(0)));
  EXPECT_TRUE(HandleIsInPenEditPath(L->Nodes(1)));
  EXPECT_FALSE(HandleIsInPenEditPath(L->Nodes(2)));
  EXPECT_FALSE(HandleIsInPenEditPath(L->Nodes(3)));

  Ref<IkvShapeAdjustmentHandleVisibleProperties> P = DefaultAdjustmentHandleVisibleProperties();
  // The defaults are one shared object: the same pointer comes back each time, so changing it
  // would affect everyone who uses it.
  EXPECT_EQ(P.get(), DefaultAdjustmentHandleVisibleProperties().get());
  EXPECT_EQ(P->GetPointFillColor()->GetAlphaColor(), 0xFFFFFF00u);
  EXPECT_EQ(P->GetControlLineColor()->GetAlphaColor(), 0xC8FF0000u);
  EXPECT_EQ(P->GetOuterBoundsLineColor()->GetAlphaColor(), 0xFF808080u);
  EXPECT_EQ(P->GetPointSize(), 8);
  // A new set is separate from the shared one. Setting its point size to 3 must leave the shared 8
  // untouched.
  Ref<IkvShapeAdjustmentHandleVisibleProperties> Q = NewAdjustmentHandleVisibleProperties();
  Q->SetPointSize(3);
  EXPECT_EQ(P->GetPointSize(), 8);
}

TEST(DrawingMLAdjustHandles, MaxPathFillMode) {
  shapetest::LoadPresets();
  struct {
    String Snippet;
    TkvShapePaintFillStyle Expected;
  } Cases[] = {
      {u"<spPr><custGeom><pathLst><path fill=\"none\"/><path fill=\"darken\"/></pathLst></custGeom></spPr>",
       spfsDarken},
      {u"<spPr><custGeom><pathLst/></custGeom></spPr>", spfsClear},
      {u"<spPr><custGeom><pathLst><path fill=\"none\"/><path/></pathLst></custGeom></spPr>", spfsNorm},
      {Preset(u"can"), spfsLighten},  // its top is drawn lighter
      {Preset(u"rect"), spfsNorm},
  };
  // The rows fix the ranking: an empty path list gives spfsClear, any fill beats "none", and a
  // path without a fill attribute counts as normal.
  for (const auto& C : Cases) {
    Ref<IkvShape> S = NewDrawingMLShape(C.Snippet);
    auto* Support = dynamic_cast<IkvShapeDrawingMLSupport*>(S.get());
    // From the shape's root: a prstGeom stands for the preset's copy when the shape is given.
    EXPECT_EQ(MaxPathFillMode(Support, Support->GetDrawingML()->GetShapeNode()->ParentNode()), C.Expected)
        << UTF16ToUTF8(C.Snippet);
  }
  Ref<IkvShape> Can = NewDrawingMLShape(Preset(u"can"));
  // The same node with a null shape: nobody can supply the preset's copy, so the search finds no
  // path.
  EXPECT_EQ(MaxPathFillMode(nullptr, dynamic_cast<IkvShapeDrawingMLSupport&>(*Can).GetDrawingML()->GetShapeNode()),
            spfsClear)
      << "without the shape a prstGeom has no paths";
}

// Appends all elements below N in document order, each parent before its children. N itself is
// left out, so every element returned has a parent and the mutations can remove it from there.
void Elements(const IXMLNodeRef& N, std::vector<IXMLNodeRef>& Out) {
  for (IXMLNodeRef C = N->ChildNodes()->First(); C; C = C->NextSibling())
    if (C->NodeType() == ntElement) {
      Out.push_back(C);
      Elements(C, Out);
    }
}

// Geometry from packages, the clipboard and plug-ins, mutated element by element, goes
// through the parser and every handle's moves raising only the geometry's exceptions.
TEST(DrawingMLAdjustHandlesFuzz, MutatedGeometryRaisesOnlyGeometryErrors) {
  shapetest::LoadPresets();
  // The square brings control lines and promotion, the presets bring angles, radii and guides that
  // depend on each other.
  std::vector<String> Seeds{EditableSquare()};
  for (const char16_t* Name : {u"roundRect", u"arc", u"blockArc", u"star5", u"wedgeRectCallout", u"curvedUpArrow"})
    Seeds.push_back(PresetShapeXMLDocument(Name, true)->DocumentElement()->ChildNodes()->First()->XML());
  // Empty and unparsable text, numbers beyond the range of float (1e39) or below its normal range
  // (1e-39), names that may refer to themselves, and formulas with missing or odd parts.
  const String Tokens[] = {u"",         u" ",   u"1e39",  u"-1e39", u"99999999999999999999",
                           u"NaN",      u"INF", u"x1",    u"w",     u"adj",
                           u"*/ w w w", u"-",   u"1e-39", u"val",   u"+- adj adj adj"};
  std::mt19937 Rng(1228);
  int32_t Moved = 0;
  for (int32_t Round = 0; Round < 1500; ++Round) {
    TXMLDocument D;
    D.LoadFromXML(u"<xml>" + Seeds[Rng() % Seeds.size()] + u"</xml>");
    for (int32_t M = 0, N = 1 + Rng() % 3; M < N; ++M) {
      // Collected anew for each mutation, because the one before may have removed or copied whole
      // subtrees.
      std::vector<IXMLNodeRef> All;
      Elements(D.DocumentElement(), All);
      // Removing the spPr leaves the wrapper empty, and there is nothing more to mutate.
      if (All.empty()) break;
      IXMLNodeRef E = All[Rng() % All.size()];
      IXMLNodeListRef Siblings = E->ParentNode()->ChildNodes();
      // Remove, duplicate or move an element, or, in two cases of five, change one of its
      // attributes.
      switch (Rng() % 5) {
        case 0: Siblings->Remove(E); break;
        case 1: Siblings->Insert(Siblings->IndexOf(E->NodeName()), E->CloneNode(true)); break;
        case 2:
          Siblings->Remove(E);
          // The count is taken after the removal, so Count() + 1 covers all positions including
          // the one behind the last sibling. E keeps the node alive in between.
          Siblings->Insert(int32_t(Rng() % (Siblings->Count() + 1)), E);
          break;
        default: {
          IXMLNodeListRef Attrs = E->AttributeNodes();
          if (Attrs->Count() == 0) break;
          const String Name = Attrs->Nodes(int32_t(Rng() % Attrs->Count()))->NodeName();
          if (Rng() % 2)
            E->SetAttribute(Name, Null());
          else
            E->SetAttribute(Name, Variant(Tokens[Rng() % std::size(Tokens)]));
        }
      }
    }
    try {
      Ref<IkvShapeDrawingML> G = NewShapeDrawingMLFromNode(D.DocumentElement(), true);
      Ref<shapetest::TRecorder> R(new shapetest::TRecorder());
      Ref<IkvShapeDrawingMLParser> P = NewShapeDrawingMLParser(R);
      Ref<IkvShapeTransformMatrix> T(new TPixelTransform(0, 0));
      // The nodes are collected before the first move, since a move can rewrite the path and the
      // handle attributes.
      std::vector<IXMLNodeRef> Nodes = G->GetAdjustHandleNodes();
      for (const IXMLNodeRef& N : Nodes) {
        Ref<IkvShapeAdjustmentHandle> H = NewDrawingMLAdjustHandle(G, N, T, {}, 1);
        // An error in one handle ends the work on that handle alone; the next handles and the
        // parser still run on the geometry it left behind.
        try {
          H->GetHandleStyle();
          H->GetCanDeletePoint();
          H->GetPoint();
          // Targets lie between -100 and 299 pixels, so many fall outside the shape or past a
          // handle's limits.
          H->TransformerMoveXY(float(Rng() % 400) - 100, float(Rng() % 400) - 100);
          ++Moved;
        } catch (const EkvDrawingMLException&) {
        } catch (const EkvDrawingMLFmlaException&) {
        } catch (const EkvDrawingMLValException&) {
        }
      }
      // Parsed after the moves, so the values and paths written by the drags are checked as well
      // as the mutation itself.
      P->ParseDrawingML(G);
    } catch (const EkvDrawingMLException&) {
    } catch (const EkvDrawingMLFmlaException&) {
    } catch (const EkvDrawingMLValException&) {
    } catch (const Exception& Ex) {
      // Reached by an exception of another class. The message carries the XML as it stands then,
      // including what the drags wrote, so the case can be studied alone.
      ADD_FAILURE() << UTF16ToUTF8(Ex.ClassName()) << ": " << UTF16ToUTF8(Ex.Message()) << "\n"
                    << UTF16ToUTF8(D.DocumentElement()->XML());
    }
  }
  // Moved counts drags that ended without an exception. If nearly all mutants failed early, the
  // test would pass without having tried the solver, and this bound prevents that.
  EXPECT_GT(Moved, 300) << "enough mutants stay whole for the solver to run";
}

}  // namespace
