#include "KV.Shape.DrawingML.Utils.h"

#include <gtest/gtest.h>

#include <numbers>

#include "System.Variants.h"
#include "Xml.XMLDoc.h"

namespace {

TEST(DrawingMLUnits, ConvertBothWays) {
  struct Case {
    float Emu, Pixels;
  } Cases[] = {{914400, 96}, {0, 0}, {9525, 1}, {1905000, 200}, {-457200, -48}};
  for (const Case& C : Cases) {
    EXPECT_FLOAT_EQ(EmuToPixels(C.Emu), C.Pixels) << C.Emu;
    EXPECT_FLOAT_EQ(PixelsToEmu(C.Pixels), C.Emu) << C.Pixels;
  }
  struct Angle {
    double ML, Radians;
  } Angles[] = {{5400000, std::numbers::pi / 2},
                {0, 0},
                {10800000, std::numbers::pi},
                {-2700000, -std::numbers::pi / 4},
                {21600000, 2 * std::numbers::pi}};
  for (const Angle& A : Angles) {
    EXPECT_DOUBLE_EQ(MLAngleToRadians(A.ML), A.Radians) << A.ML;
    EXPECT_NEAR(RadiansToMLAngle(A.Radians), A.ML, 1e-6) << A.ML;
  }
}

TEST(DrawingMLUtils, CollapseSpacesShortensRunsOnly) {
  struct Case {
    const char16_t *In, *Out;
  } Cases[] = {{u"*/  w   1 2", u"*/ w 1 2"},
               {u" val 1", u" val 1"},
               {u"   val 1  ", u" val 1 "},
               {u"a\t\tb", u"a\t\tb"},
               {u"", u""},
               {u"    ", u" "}};
  for (const Case& C : Cases) EXPECT_EQ(CollapseSpaces(C.In), String(C.Out)) << UTF16ToUTF8(C.In);
}

class DrawingMLNodes : public ::testing::Test {
 protected:
  IXMLNodeRef Load(const String& Text) {
    Doc.LoadFromXML(Text);
    return Doc.DocumentElement();
  }
  TXMLDocument Doc;
};

TEST_F(DrawingMLNodes, CopyPathAttributesCopiesOnlyThePathAttributesPresent) {
  IXMLNodeRef Root =
      Load(u"<r><path fill=\"none\" w=\"10\" h=\"20\" penEdit=\"1\" extra=\"x\"/><path stroke=\"0\"/></r>");
  IXMLNodeRef Source = Root->ChildNodes()->Nodes(0);
  IXMLNodeRef WithSize = Root->AddChild(u"a");
  IXMLNodeRef NoSize = Root->AddChild(u"b");
  CopyPathAttributes(Source, WithSize, true);
  CopyPathAttributes(Source, NoSize, false);
  EXPECT_EQ(WithSize->XML(), u"<a fill=\"none\" w=\"10\" h=\"20\" penEdit=\"1\"/>");
  EXPECT_EQ(NoSize->XML(), u"<b fill=\"none\" penEdit=\"1\"/>");
  // An attribute the source lacks is left as the destination has it.
  NoSize->SetAttribute(u"stroke", Variant(u"1"));
  CopyPathAttributes(Source, NoSize, false);
  EXPECT_EQ(VarToStr(NoSize->Attributes(u"stroke")), u"1");
}

TEST_F(DrawingMLNodes, CopyXMLNodeCopiesElementsByLocalNameAndFlattensXml) {
  Load(
      u"<xml><a:spPr xmlns:a=\"urn:a\"><a:custGeom kvmlFromDMLPreset=\"rect\">t<!--c--><a:avLst/>"
      u"<a:pathLst><a:path w=\"5\"><a:moveTo><a:pt x=\"1\" y=\"2\"/></a:moveTo></a:path></a:pathLst>"
      u"</a:custGeom></a:spPr></xml>");
  TXMLDocument Target;
  IXMLNodeRef Dest = Target.AddChild(u"dest");
  CopyXMLNode(Dest, Doc.DocumentElement());
  EXPECT_EQ(Dest->XML(),
            u"<dest><spPr><custGeom kvmlFromDMLPreset=\"rect\"><avLst/><pathLst><path w=\"5\"><moveTo>"
            u"<pt x=\"1\" y=\"2\"/></moveTo></path></pathLst></custGeom></spPr></dest>");
  // The copy belongs to the target document: the source can go.
  Doc.SetActive(false);
  EXPECT_EQ(Dest->ChildNodes()->First()->LocalName(), u"spPr");
}

TEST_F(DrawingMLNodes, PenEditQuestions) {
  IXMLNodeRef Root = Load(
      u"<pathLst><path penEdit=\"TRUE\"><moveTo><pt x=\"0\" y=\"0\"/></moveTo><lnTo><pt x=\"1\" y=\"1\"/></lnTo>"
      u"<extLst/></path><path penEdit=\"0\"><moveTo/><close/></path><path><lnTo/></path>"
      u"<path penEdit=\"maybe\"><lnTo/></path><path penEdit=\"1\"><extLst/></path></pathLst>");
  IXMLNodeListRef Paths = Root->ChildNodes();
  IXMLNodeRef Pen = Paths->Nodes(0);
  IXMLNodeRef Pt = Pen->ChildNodes()->Nodes(0)->ChildNodes()->First();
  struct Case {
    IXMLNodeRef Node;
    bool PenEdit;
  } Cases[] = {{Pen, true},  {Pt, true}, {Paths->Nodes(1), false}, {Paths->Nodes(2), false}, {Paths->Nodes(3), false},
               {Root, false}};
  for (size_t I = 0; I < std::size(Cases); ++I) EXPECT_EQ(PathIsPenEdit(Cases[I].Node), Cases[I].PenEdit) << I;

  // The last command skips what is not a drawing command.
  IXMLNodeRef Last = LastPathCommand(Pen);
  ASSERT_TRUE(Last);
  EXPECT_EQ(Last->LocalName(), u"lnTo");
  EXPECT_TRUE(Last->IsSameNode(Pen->ChildNodes()->Nodes(1)));
  EXPECT_EQ(LastPathCommand(Paths->Nodes(1))->LocalName(), u"close");
  EXPECT_FALSE(LastPathCommand(Paths->Nodes(4)));

  EXPECT_TRUE(IsPenEditPathEnd(Last));
  EXPECT_FALSE(IsPenEditPathEnd(Pen->ChildNodes()->Nodes(0)));
  EXPECT_FALSE(IsPenEditPathEnd(Pen->ChildNodes()->Nodes(2)));
  EXPECT_FALSE(IsPenEditPathEnd(LastPathCommand(Paths->Nodes(1))));
  EXPECT_FALSE(IsPenEditPathEnd(Root));
}

TEST(DrawingMLExceptions, CarryTheirMessageAndClass) {
  try {
    throw EkvDrawingMLValException(u"Value expected");
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Value expected");
    EXPECT_EQ(String(E.ClassName()), u"EkvDrawingMLValException");
  }
}

}  // namespace
