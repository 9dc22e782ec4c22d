/*
 * Exercises the helper functions around DrawingML nodes and shapes: unit conversion, node copying,
 * path questions, flattening, point-edit conversion and preset texts. The first tests work on
 * plain values and small XML trees. The later ones build whole shapes from spPr text or from
 * presets and judge the outcome by a recorded parse, by the serialized XML or by a count of
 * handles. Calls that take a transformer get a real one, whose move callback appends to a list the
 * test then reads. Presets have to be loaded before a test creates or names one.
 */
#include "KV.Shape.DrawingML.Utils.h"

#include <gtest/gtest.h>

#include <numbers>

#include "KV.Shape.Container.h"
#include "KV.Shape.DrawingML.GeomEdit.h"
#include "KV.Shape.DrawingML.Parser.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.SVG.h"
#include "KV.Shape.Transformer.h"
#include "ShapeTestSupport.h"
#include "System.Classes.h"
#include "System.Variants.h"
#include "Xml.XMLDoc.h"

namespace {

// Both directions rest on two ratios. A pixel is 9525 EMU, so 1905000 / 9525 = 200. A degree is
// 60000 angle units, so 5400000 / 60000 = 90 degrees, or pi / 2. Signs carry through, and a full
// turn stays 2 pi instead of wrapping to 0.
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
    // The way back multiplies by a large factor, so rounding shows in the last digits; an absolute
    // tolerance also works for the zero row.
    EXPECT_NEAR(RadiansToMLAngle(A.Radians), A.ML, 1e-6) << A.ML;
  }
}

// Only the space character collapses, so two tabs stay two tabs. Runs at either end shrink to one
// space and are not trimmed, as "   val 1  " giving " val 1 " shows.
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
  // Replaces whatever the fixture's document held. The document is a member, so it is still there
  // while the test works on the nodes returned.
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
  // The flag decides about w and h alone. The attribute extra is left behind either way, and
  // stroke, which this source lacks, is not created on the destination.
  CopyPathAttributes(Source, WithSize, true);
  CopyPathAttributes(Source, NoSize, false);
  EXPECT_EQ(WithSize->XML(), u"<a fill=\"none\" w=\"10\" h=\"20\" penEdit=\"1\"/>");
  EXPECT_EQ(NoSize->XML(), u"<b fill=\"none\" penEdit=\"1\"/>");
  // An attribute the source lacks is left as the destination has it.
  NoSize->SetAttribute(u"stroke", Variant(u"1"));
  CopyPathAttributes(Source, NoSize, false);
  EXPECT_EQ(VarToStr(NoSize->Attributes(u"stroke")), u"1");
}

// The copy drops the prefix, the xmlns declaration, the text "t" and the comment, but keeps
// attributes, nesting and order. The xml wrapper adds no element of its own: its child lands
// directly under dest.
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
  // Five paths, told apart by index: 0 is a pen path with two commands and an extLst, 1 is
  // switched off, 2 has no penEdit, 3 has a value that is not a Boolean, and 4 is a pen path
  // without a drawing command.
  IXMLNodeRef Root = Load(
      u"<pathLst><path penEdit=\"TRUE\"><moveTo><pt x=\"0\" y=\"0\"/></moveTo><lnTo><pt x=\"1\" y=\"1\"/></lnTo>"
      u"<extLst/></path><path penEdit=\"0\"><moveTo/><close/></path><path><lnTo/></path>"
      u"<path penEdit=\"maybe\"><lnTo/></path><path penEdit=\"1\"><extLst/></path></pathLst>");
  IXMLNodeListRef Paths = Root->ChildNodes();
  IXMLNodeRef Pen = Paths->Nodes(0);
  IXMLNodeRef Pt = Pen->ChildNodes()->Nodes(0)->ChildNodes()->First();
  // The value is read without regard to case, so TRUE counts, while "0", a missing attribute and
  // "maybe" all mean no. A pt deep inside a path is answered by the path around it; the pathLst
  // above the paths is not a pen path.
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
  // With only an extLst inside there is no command to return, so the result is an empty reference
  // that callers have to test.
  EXPECT_FALSE(LastPathCommand(Paths->Nodes(4)));

  // The answer is yes only for the last drawing command of a pen path. The moveTo comes too early,
  // the extLst stands last but is no command, the close ends a path with penEdit off, and the root
  // is no command at all.
  EXPECT_TRUE(IsPenEditPathEnd(Last));
  EXPECT_FALSE(IsPenEditPathEnd(Pen->ChildNodes()->Nodes(0)));
  EXPECT_FALSE(IsPenEditPathEnd(Pen->ChildNodes()->Nodes(2)));
  EXPECT_FALSE(IsPenEditPathEnd(LastPathCommand(Paths->Nodes(1))));
  EXPECT_FALSE(IsPenEditPathEnd(Root));
}

TEST(DrawingMLExceptions, CarryTheirMessageAndClass) {
  // Catching by reference to the base class keeps the thrown object whole, so ClassName still
  // reports the derived class.
  try {
    throw EkvDrawingMLValException(u"Value expected");
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"Value expected");
    EXPECT_EQ(String(E.ClassName()), u"EkvDrawingMLValException");
  }
}

using shapetest::Raises;

// For shapes that support DrawingML only, since the interface is used at once. SVGShape results
// therefore go straight to the function being tested.
Ref<IkvShapeDrawingML> GeometryOf(const Ref<IkvShape>& S) {
  return Supports<IkvShapeDrawingMLSupport>(S)->GetDrawingML();
}

// A 100 x 100 px custom shape (952500 EMU) of the given paths in EMU.
Ref<IkvShape> CustomShape(const String& Paths) {
  // The extent is 952500 / 9525 = 100 px each way. ReachingLeft's path states no w or h, so its
  // points are read in the shape's own EMU without scaling.
  return NewDrawingMLShape(u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><pathLst>" + Paths +
                           u"</pathLst></custGeom></spPr>");
}

// A square reaching Left EMU to the left of the frame.
Ref<IkvShape> ReachingLeft(int Left) {
  // Left is negated into the x of the first and last corners: 10 puts them at -10 and makes the
  // drawing 952510 wide in a frame of 952500. With 0 the square fills the frame exactly. The
  // moveTo after the close draws nothing and is there to see whether a conversion drops it.
  return CustomShape(
      Format(u"<path><moveTo><pt x=\"%d\" y=\"0\"/></moveTo><lnTo><pt x=\"952500\" y=\"0\"/></lnTo>"
             u"<lnTo><pt x=\"952500\" y=\"952500\"/></lnTo><lnTo><pt x=\"%d\" y=\"952500\"/></lnTo>"
             u"<close/><moveTo><pt x=\"5\" y=\"5\"/></moveTo></path>",
             {-Left, -Left}));
}

// Turns a geometry into comparable text, one line for each call the parser makes on the recorder.
// R keeps the recorder alive after the temporary parser is gone, so its log can still be read.
String Parsed(const Ref<IkvShapeDrawingML>& G) {
  Ref<shapetest::TRecorder> R(new shapetest::TRecorder());
  NewShapeDrawingMLParser(R)->ParseDrawingML(G);
  return UTF8ToUTF16(R->Log);
}

// The one kind of shape here without DrawingML support, used to reach the refusals.
Ref<IkvShape> SVGShape() {
  const std::string Text =
      "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' height='20'/></svg>";
  TBytesStream S(TBytes(Text.begin(), Text.end()));
  return NewSVGShape(S);
}

int32_t PointHandles(const Ref<IkvShape>& S) {
  int32_t N = 0;
  // Adds one for each handle without a lineTo, so the handles of control points stay out of the
  // count. A converted square gives 4 and the five-pointed star 10, one for each corner.
  for (const IXMLNodeRef& H : GeometryOf(S)->GetAdjustHandleNodes()) N += !HandleHasLineTo(H);
  return N;
}

TEST(DrawingMLShapeUtils, FlatteningMakesTheDrawnBoundsTheFrame) {
  // Starting at 1 shows that the offsets are really written, even where the result is 0.
  float OX = 1, OY = 1;
  Ref<IkvShape> Source = ReachingLeft(10);
  // With the flag set, the drawn bounds become the new frame. The offsets say in EMU where that
  // frame begins relative to the old one: 10 further left gives -10, and the width grows to 952500
  // + 10.
  Ref<IkvShape> Flat = ShapeToCustomGeometry(Source, true, OX, OY);
  EXPECT_EQ(OX, -10);
  EXPECT_EQ(OY, 0);
  EXPECT_EQ(GeometryOf(Flat)->GetEmuExtent(), TSizeF(952510, 952500));
  // The paths moved right by 10 EMU; the trailing moveTo is gone.
  EXPECT_EQ(Parsed(GeometryOf(Flat)),
            u"shape 952510 952500\nlist\npath 952510 952500\nM 0 0\nL 952510 0\nL 952510 952500\nL 0 952500\n"
            u"close\nend path fill 3 stroke 1 closed 1\nend shape\n");
  // Unflattened: the frame and the points stay.
  Ref<IkvShape> Same = ShapeToCustomGeometry(Source, false, OX, OY);
  EXPECT_EQ(OX, 0);
  EXPECT_EQ(OY, 0);
  EXPECT_EQ(GeometryOf(Same)->GetEmuExtent(), TSizeF(952500, 952500));
  // The first point still lies outside the frame at -10, which is what the unflattened form
  // preserves.
  EXPECT_NE(Parsed(GeometryOf(Same)).find(u"M -10 0\nL 952500 0"), String::npos);

  // A preset with guides and arcs becomes plain paths of whole numbers, drawn alike.
  shapetest::LoadPresets();
  Ref<IkvShape> Round = CreatePresetShape(u"roundRect", false);
  Round->SetSize(TSizeF(120, 60));
  Ref<IkvShape> Plain = ShapeToCustomGeometry(Round, true, OX, OY);
  EXPECT_TRUE(ShapeIsCustomGeometry(Plain));
  EXPECT_FALSE(GeometryOf(Plain)->ContainsVariableGeometry());
  EXPECT_EQ(OX, 0);
  EXPECT_EQ(OY, 0);
  // The size is kept to within 0.001 px, about 9.5 EMU, which leaves room for rounding points to
  // whole EMU: 120 px is 1143000 EMU.
  EXPECT_NEAR(Plain->GetWidth(), 120, 0.001);
  EXPECT_NEAR(Plain->GetHeight(), 60, 0.001);
  EXPECT_EQ(Parsed(GeometryOf(Plain)).find(u"A "), String::npos) << "arcs are curves now";

  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { ShapeToCustomGeometry(SVGShape(), true, OX, OY); }),
            "Shape does not support DrawingML");
}

TEST(DrawingMLShapeUtils, QuestionsAboutAShapesGeometry) {
  shapetest::LoadPresets();
  // The custom copy of a preset and the hand-made custom shape both count as custom geometry; only
  // the third question separates them. An SVG shape answers no to all three and raises nothing.
  struct Case {
    const char* What;
    Ref<IkvShape> Shape;
    bool Custom, Preset, Loses;
  } Cases[] = {
      {"preset", CreatePresetShape(u"star5", false), false, true, false},
      {"custom copy of a preset", CreatePresetShape(u"star5", true), true, false, false},
      {"custom", ReachingLeft(0), true, false, true},
      {"SVG", SVGShape(), false, false, false},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(ShapeIsCustomGeometry(C.Shape), C.Custom) << C.What;
    EXPECT_EQ(ShapeIsPreset(C.Shape), C.Preset) << C.What;
    EXPECT_EQ(ShapeLosesGeometryOnHandleMove(C.Shape), C.Loses) << C.What;
  }
}

// Makes transformers that report moves into one list. The callback captures this, so a TMoves has
// to stay in place and outlive its transformers; the tests declare it first, and it is therefore
// destroyed last.
struct TMoves {
  // The shape pointers own nothing and serve only for comparing identity.
  std::vector<std::pair<IkvShape*, TPointF>> Moves;
  Ref<IkvShapeTransformer> Make(const Ref<IkvShape>& Shape, const TPointF& Origin) {
    Ref<IkvShapeTransformer> T = CreateShapeTransformer(
        nullptr, [this](const Ref<IkvShape>& S, const TPointF& P) { Moves.emplace_back(S.get(), P); }, false, nullptr);
    // Placing the shape here does not reach the callback, so the counts in the tests start from an
    // empty list.
    T->InitShape(Shape, Origin, 1);
    return T;
  }
};

TEST(DrawingMLShapeUtils, EditableCopiesAndTheirTransformers) {
  shapetest::LoadPresets();
  Ref<IkvShape> Star = CreatePresetShape(u"star5", false);
  Star->SetSize(TSizeF(150, 150));
  // A recognizable stroke size: if the editable copy shared or copied this style, the 7 would turn
  // up there.
  Supports<IkvShapeDrawingMLSupport>(Star)->GetPaintStyle()->SetStrokeSize(7);
  float OX, OY;
  Ref<IkvShape> Editable = NewEditableShape(Star, OX, OY);
  EXPECT_EQ(PointHandles(Editable), 10);
  EXPECT_NE(Supports<IkvShapeDrawingMLSupport>(Editable)->GetPaintStyle()->GetStrokeSize(), 7) << "a new style";
  EXPECT_TRUE(ShapeLosesGeometryOnHandleMove(Editable));

  // The transformer gets the copy, moved to where the drawn bounds begin.
  TMoves M;
  Ref<IkvShape> Wide = ReachingLeft(95250);  // 10 px
  Ref<IkvShapeTransformer> T = M.Make(Wide, TPointF(50, 40));
  // A second reference, because the conversion replaces the one it is given. Wide keeps the
  // original for comparison and for the next conversion.
  Ref<IkvShape> Shape = Wide;
  ConvertToEditableShape(Shape, T);
  EXPECT_NE(Shape.get(), Wide.get());
  // 100 px plus the 10 px on the left make 110, and the origin moves from 50 to 50 - 10 = 40, so
  // the drawing stays where it was on screen. Y has nothing to make up for.
  EXPECT_NEAR(Shape->GetWidth(), 110, 0.001);
  EXPECT_EQ(PointHandles(Shape), 4);
  ASSERT_EQ(M.Moves.size(), 1u);
  EXPECT_EQ(M.Moves[0].first, Shape.get());
  EXPECT_NEAR(M.Moves[0].second.X, 40, 0.01);
  EXPECT_NEAR(M.Moves[0].second.Y, 40, 0.01);

  // Converting to custom geometry hands the transformer the shape it had.
  Ref<IkvShapeTransformer> T2 = M.Make(Wide, TPointF(50, 40));
  Ref<IkvShape> Flat = ConvertToCustomGeometry(Wide, T2);
  EXPECT_EQ(PointHandles(Flat), 0);
  ASSERT_EQ(M.Moves.size(), 2u);
  EXPECT_EQ(M.Moves[1].first, Wide.get());
  Ref<IkvShape> Svg = SVGShape();
  // The transformer is null as well, yet the message is about the shape: that check comes first.
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { ConvertToEditableShape(Svg, nullptr); }),
            "Shape does not support DrawingML");
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { ConvertToCustomGeometry(Svg, nullptr); }),
            "Shape does not support DrawingML");
}

// Here the shape is converted in place: the caller's object, its paint style and its identity in
// the transformer all stay, while the geometry and the frame change.
TEST(DrawingMLShapeUtils, PrepareShapeForPointEditKeepsTheObjectAndItsStyle) {
  TMoves M;
  Ref<IkvShape> Shape = ReachingLeft(95250);
  Ref<IkvShapePaintStyle> Style = Supports<IkvShapeDrawingMLSupport>(Shape)->GetPaintStyle();
  Ref<IkvShapeTransformer> T = M.Make(Shape, TPointF(50, 40));
  auto Inside = Supports<IkvShapeInsideAdjustHandles>(T);
  // Fills the inside handles with the bounds handles, so there is something for the preparation to
  // remove.
  Inside->SetInsideAdjustHandles(Supports<IkvShapeOutsideAdjustHandles>(T)->BoundsAdjustHandles());
  PrepareShapeForPointEdit(Shape, T);
  EXPECT_EQ(Supports<IkvShapeDrawingMLSupport>(Shape)->GetPaintStyle().get(), Style.get());
  EXPECT_EQ(PointHandles(Shape), 4);
  EXPECT_NEAR(Shape->GetWidth(), 110, 0.001);
  // Both no handle set and an empty one count as removed.
  EXPECT_FALSE(Inside->InsideAdjustHandles() && Inside->InsideAdjustHandles()->GetHandleCount() > 0);
  ASSERT_EQ(M.Moves.size(), 1u);
  EXPECT_EQ(M.Moves[0].first, Shape.get());
  EXPECT_NEAR(M.Moves[0].second.X, 40, 0.01);

  // Comparing the text before and after shows that the null transformer is refused before the
  // shape is touched.
  const String Before = ShapeToXMLText(Shape);
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { PrepareShapeForPointEdit(Shape, nullptr); }),
            "Transformer can not be nil");
  EXPECT_EQ(ShapeToXMLText(Shape), Before);
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { PrepareShapeForPointEdit(SVGShape(), T); }),
            "Invalid shape for this procedure");
}

TEST(DrawingMLShapeUtils, FinishingAMoveConvertsOnlyGeometryThatIsNotKept) {
  shapetest::LoadPresets();
  // Converted is the expected answer of the finishing call and also of the checks that follow it,
  // so a wrong return value and an unwanted change of the geometry are told apart.
  struct Case {
    const char* What;
    Ref<IkvShape> Shape;
    bool Converted;
  } Cases[] = {
      {"preset", CreatePresetShape(u"roundRect", false), false},
      {"custom copy of a preset", CreatePresetShape(u"roundRect", true), false},
      {"custom", ReachingLeft(0), true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TMoves M;
    Ref<IkvShapeTransformer> T = M.Make(C.Shape, TPointF(10, 10));
    const String Before = ShapeToXMLText(C.Shape);
    EXPECT_EQ(Supports<IkvShapeCustomFinishMovement>(C.Shape)->DoCustomFinishMovement(T), C.Converted);
    // Comparing the whole text catches a change of any kind in the shapes that should be left as
    // they are.
    EXPECT_EQ(ShapeToXMLText(C.Shape) != Before, C.Converted);
    EXPECT_EQ(GeometryOf(C.Shape)->GuideValueExists(u"cpthirdx1", nullptr), C.Converted)
        << "its lines have control points";
    EXPECT_EQ(ShapeIsPreset(C.Shape), std::string(C.What) == "preset") << "a preset stays one";
  }
  // Through the transformer, as a drag ends.
  Ref<IkvShape> Shape = ReachingLeft(0);
  TMoves M;
  Ref<IkvShapeTransformer> T = M.Make(Shape, TPointF(10, 10));
  T->FinishMovement(true, false);
  // The local reference was not reassigned, so the four handles show that the shape itself was
  // converted.
  EXPECT_EQ(PointHandles(Shape), 4);
}

TEST(DrawingMLShapeUtils, CopyShapeGeometryToAndGetShapeDrawingML) {
  shapetest::LoadPresets();
  Ref<IkvShape> Star = CreatePresetShape(u"star5", false);
  Star->SetSize(TSizeF(80, 60));
  TMoves M;
  Ref<IkvShapeTransformer> T = M.Make(Star, TPointF(0, 0));
  // Starts as a preset rectangle, so custom geometry in it afterwards can only come from the copy.
  Ref<IkvShapeDrawingML> Dest = NewShapeDrawingML(u"<spPr><prstGeom prst=\"rect\"/></spPr>");
  CopyShapeGeometryTo(Star, T, Dest);
  EXPECT_TRUE(Dest->IsCustomGeometry());
  EXPECT_EQ(Dest->GetEmuExtent(), GeometryOf(Star)->GetEmuExtent());
  int32_t Points = 0;
  // Counted as in PointHandles, which needs a shape, while Dest is a geometry on its own.
  for (const IXMLNodeRef& H : Dest->GetAdjustHandleNodes()) Points += !HandleHasLineTo(H);
  EXPECT_EQ(Points, 10);
  EXPECT_TRUE(M.Moves.empty()) << "the transformer is not moved";

  Ref<IkvShapeDrawingML> G;
  GetShapeDrawingML(Star, T, G);
  // The pointers match: the caller gets the shape's own geometry, and changes made through G reach
  // the star.
  EXPECT_EQ(G.get(), GeometryOf(Star).get());
  // G still holds the star's geometry from the call above, so the empty reference afterwards shows
  // that a refused call clears it.
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { GetShapeDrawingML(Star, nullptr, G); }), "Transformer can not be nil");
  EXPECT_FALSE(G);
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { GetShapeDrawingML(SVGShape(), T, G); }),
            "Shape does not support DrawingML");
}

TEST(DrawingMLShapeUtils, PresetTextsAndTheirCache) {
  shapetest::LoadPresets();
  const String Text = PresetShapeXML(u"star7");
  Ref<IkvShape> Read = ShapeFromXMLText(Text);
  ASSERT_TRUE(Read);
  EXPECT_TRUE(ShapeIsCustomGeometry(Read));
  EXPECT_EQ(VarToStr(GeometryOf(Read)->GetShapeNode()->Attributes(u"kvmlFromDMLPreset")), u"star7");
  // The first cached call builds and the second finds the entry, which makes one build. This holds
  // only while nothing earlier in the process has put star7 into the cache.
  const int64_t Builds = PresetShapeXMLCacheBuilds();
  EXPECT_EQ(PresetShapeXMLCached(u"star7"), Text);
  EXPECT_EQ(PresetShapeXMLCached(u"star7"), Text);
  EXPECT_EQ(PresetShapeXMLCacheBuilds(), Builds + 1);
  EXPECT_THROW(PresetShapeXMLCached(u"noSuchPreset"), EkvDrawingMLException);
  EXPECT_EQ(PresetShapeXMLCacheBuilds(), Builds + 1) << "a failed build leaves no entry";

  // Text comes back only for a prstGeom that names a known preset, with or without a prefix and at
  // either depth. Anything else, malformed or empty input included, is returned unchanged and
  // without an exception.
  struct Case {
    String In;
    bool Expands;
  } Cases[] = {
      {u"<xml><DMLShape><spPr><prstGeom prst=\"star7\"/></spPr></DMLShape></xml>", true},
      {u"<xml><a:prstGeom xmlns:a=\"urn:a\" prst=\"star7\"/></xml>", true},
      {u"<xml><DMLShape><spPr><custGeom/></spPr></DMLShape></xml>", false},
      {u"<xml><prstGeom/></xml>", false},
      {u"<xml><prstGeom prst=\"\"/></xml>", false},
      {u"<xml><prstGeom prst=\"noSuchPreset\"/></xml>", false},
      {u"<xml><DMLShape>", false},
      {u"", false},
      {u"not xml at all", false},
  };
  for (const Case& C : Cases) EXPECT_EQ(ExpandPresetShapeXML(C.In), C.Expands ? Text : C.In) << UTF16ToUTF8(C.In);
  // A match ends the search among its siblings; one deeper in a later sibling wins.
  EXPECT_EQ(ExpandPresetShapeXML(u"<xml><a><prstGeom prst=\"star7\"/><prstGeom prst=\"rect\"/></a></xml>"), Text);
  EXPECT_EQ(
      ExpandPresetShapeXML(u"<xml><a><prstGeom prst=\"rect\"/></a><b><c><prstGeom prst=\"star7\"/></c></b></xml>"),
      Text);
}

}  // namespace
