/*
 * Tests the shape object around a DrawingML geometry: it reports sizes and text rectangles in
 * pixels while the geometry counts in EMU, carries a paint style, and saves and loads its geometry
 * as XML. The Geometry helper reaches the inner object, so both units can be compared for one
 * shape. Tests that name presets load the collection first.
 */
#include "KV.Shape.DrawingML.Shape.h"

#include <gtest/gtest.h>

#include "KV.Shape.Color.h"
#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "ShapeTestSupport.h"
#include "System.Variants.h"

namespace {

// Casting a reference throws std::bad_cast if the shape lacks the interface, rather than yielding
// a null pointer to check.
Ref<IkvShapeDrawingML> Geometry(const Ref<IkvShape>& S) {
  return dynamic_cast<IkvShapeDrawingMLSupport&>(*S).GetDrawingML();
}

TEST(DrawingMLShape, SizeInPixels) {
  shapetest::LoadPresets();
  Ref<IkvShape> S = NewDrawingMLShape(u"<spPr><prstGeom prst=\"roundRect\"/></spPr>");
  EXPECT_EQ(S->GetSize(), TSizeF(200, 200)) << "no xfrm: the default extent";
  S->SetWidth(100);
  // One pixel is 9525 EMU, so 100 pixels become 952500; the height keeps its default of 1905000.
  EXPECT_EQ(Geometry(S)->GetEmuExtent(), TSizeF(952500, 1905000));
  EXPECT_EQ(S->GetWidth(), 100);
  S->SetWidth(0);
  S->SetHeight(0);
  EXPECT_EQ(S->DesignedDims(), TSizeF(100, 200)) << "0 leaves an axis as it was";
  S->SetSize(TSizeF(0.5f, 1.5f));  // whole EMU, halves to even: 4762.5 and 14287.5
  EXPECT_EQ(Geometry(S)->GetEmuExtent(), TSizeF(4762, 14288));
  EXPECT_TRUE(S->GetCanRenderLayers());
  EXPECT_FALSE(S->GetIsEmpty());
  EXPECT_TRUE(NewBlankDrawingMLShape()->GetIsEmpty());
  EXPECT_TRUE(NewEmptyDrawingMLShape()->GetIsEmpty());
  EXPECT_TRUE(Geometry(NewEmptyDrawingMLShape())->IsCustomGeometry());
}

TEST(DrawingMLShape, TextRectInPixels) {
  Ref<IkvShape> S = NewDrawingMLShape(
      u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><gdLst><gd name=\"q\" fmla=\"*/ w 1 3\"/>"
      u"</gdLst><rect l=\"q\" t=\"9525\" r=\"r\" b=\"b\"/><pathLst/></custGeom></spPr>");
  ASSERT_TRUE(S->GetDefinesTextRect());
  const TRectF R = S->GetTextRect();
  // The guide q is 952500 * 1 / 3 = 317500 EMU, which is about 33.33 pixels at 96 to the inch.
  EXPECT_FLOAT_EQ(R.Left, 317500.0f * 96 / 914400);  // 317500 EMU, a whole number
  EXPECT_FLOAT_EQ(R.Top, 1);
  EXPECT_FLOAT_EQ(R.Right, 100);
  EXPECT_FLOAT_EQ(R.Bottom, 100);
}

TEST(DrawingMLShape, PaintStyleIsMadeOnceAndShared) {
  Ref<IkvShape> S = NewEmptyDrawingMLShape();
  Ref<IkvShapePaintStyle> P = GetShapePaintStyle(S);
  ASSERT_TRUE(P);
  int32_t R, G, B;
  P->GetFillColor()->GetRGB(R, G, B);
  EXPECT_EQ(std::make_tuple(R, G, B), std::make_tuple(135, 206, 235));
  // The first request creates the style; later ones return that same object, so a change made
  // through one reference is seen by all holders.
  EXPECT_EQ(GetShapePaintStyle(S).get(), P.get());
  Ref<IkvShapePaintStyle> Mine = DefaultShapePaintStyle();
  SetShapePaintStyle(S, Mine);
  EXPECT_EQ(GetShapePaintStyle(S).get(), Mine.get());
  SetShapePaintStyle(S, nullptr);
  EXPECT_EQ(GetShapePaintStyle(S).get(), Mine.get()) << "a missing style changes nothing";
}

TEST(DrawingMLShape, SaveAndLoadKeepGeometryNotStyle) {
  shapetest::LoadPresets();
  Ref<IkvShape> S = NewDrawingMLShape(
      u"<spPr><xfrm><ext cx=\"914400\" cy=\"457200\"/></xfrm><prstGeom prst=\"roundRect\"><avLst>"
      u"<gd name=\"adj\" fmla=\"val 30000\"/></avLst></prstGeom></spPr>");
  Ref<IkvShapePaintStyle> Style = GetShapePaintStyle(S);
  Style->SetStrokeSize(7);
  TXMLDocument D;
  D.SetActive(true);
  IXMLNodeRef Parent = D.AddChild(u"shape");
  auto& Xml = dynamic_cast<IkvShapeXMLSerialization&>(*S);
  Xml.SaveToXML(Parent);
  const String Saved = Parent->XML();
  // Changes the size between saving and loading, so the 96 by 48 found afterwards must come from
  // the XML: 914400 / 9525 = 96 and 457200 / 9525 = 48.
  S->SetWidth(10);
  Xml.LoadFromXML(Parent);
  EXPECT_EQ(S->GetSize(), TSizeF(96, 48));
  Ref<IkvShapeDrawingML> G = Geometry(S);
  EXPECT_TRUE(G->IsPreset());
  float Adj = 0;
  ASSERT_TRUE(G->GuideValueExists(u"adj", &Adj));
  EXPECT_EQ(Adj, 30000);
  // Loading keeps the very same style object, along with the stroke size set on it before saving.
  EXPECT_EQ(GetShapePaintStyle(S).get(), Style.get());
  EXPECT_EQ(GetShapePaintStyle(S)->GetStrokeSize(), 7);
  // Saving again gives the same elements.
  TXMLDocument D2;
  D2.SetActive(true);
  IXMLNodeRef Again = D2.AddChild(u"shape");
  Xml.SaveToXML(Again);
  EXPECT_EQ(Again->XML(), Saved);
}

TEST(DrawingMLShape, FromDocumentAndPresetShapes) {
  shapetest::LoadPresets();
  Ref<IkvShape> P = CreatePresetShape(u"star5", false);
  EXPECT_TRUE(Geometry(P)->IsPreset());
  Ref<IkvShape> C = CreatePresetShape(u"star5", true);
  Ref<IkvShapeDrawingML> G = Geometry(C);
  EXPECT_TRUE(G->IsCustomGeometry());
  EXPECT_TRUE(G->PreserveGeometryAfterHandleMovement());
  IXMLNodeRef PathLst = G->GetCustGeomPathLstNode(false);
  ASSERT_TRUE(PathLst);
  // The custom form keeps the preset's own element between custGeom and the path list, so the list
  // is not a direct child of custGeom.
  EXPECT_EQ(PathLst->ParentNode()->LocalName(), u"star5");
  EXPECT_EQ(PathLst->ParentNode()->ParentNode()->LocalName(), u"custGeom");
  EXPECT_EQ(shapetest::Raises<EkvDrawingMLException>([] { CreatePresetShape(u"nosuch", true); }),
            "Preset geometry for shape named \"nosuch\" does not exist.");

  TXMLDocument D;
  D.LoadFromXML(u"<xml><spPr><prstGeom prst=\"rect\"/></spPr></xml>");
  EXPECT_TRUE(Geometry(NewDrawingMLShapeFromDocument(D))->IsPreset());
  // The same content under a root not named xml yields an empty shape, without an exception.
  TXMLDocument Other;
  Other.LoadFromXML(u"<other><spPr><prstGeom prst=\"rect\"/></spPr></other>");
  EXPECT_TRUE(NewDrawingMLShapeFromDocument(Other)->GetIsEmpty());
}

}  // namespace
