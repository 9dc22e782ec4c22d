/*
 * Checks the XML container that holds a shape as text: writing an SVG or DrawingML shape, finding
 * the first shape element when reading, and the errors for bad input. Shapes pass through
 * ShapeToXMLText and ShapeFromXMLText, and the results are told apart by the support interface
 * they offer. The constants and helpers at the top supply one SVG and one triangle to the tests.
 * The last test feeds cut and randomly edited container texts to the reader and accepts a fixed
 * set of errors.
 */
#include "KV.Shape.Container.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.SVG.h"
#include "System.NetEncoding.h"
#include "System.SysUtils.h"

namespace {

const char kSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><rect width='40' height='20' "
    "fill='#ff0000'/></svg>";

// A 100 × 100 px custom geometry: one closed triangle.
const char16_t kTriangle[] =
    u"<spPr><xfrm><ext cx=\"952500\" cy=\"952500\"/></xfrm><custGeom><pathLst><path w=\"100\" h=\"100\">"
    u"<moveTo><pt x=\"0\" y=\"100\"/></moveTo><lnTo><pt x=\"50\" y=\"0\"/></lnTo><lnTo><pt x=\"100\" y=\"100\"/>"
    u"</lnTo><close/></path></pathLst></custGeom></spPr>";

// Runs F and returns the text of the Exception it raised, or "no exception", so that a call which
// wrongly succeeds fails the comparison with a readable value. Other exception types pass through
// to the test framework.
std::string Message(const std::function<void()>& F) {
  try {
    F();
  } catch (const Exception& E) {
    return UTF16ToUTF8(E.Message());
  }
  return "no exception";
}

std::string BytesOf(const Ref<IkvShape>& Shape) {
  auto* S = dynamic_cast<TkvBVESVGShape*>(Shape.get());
  if (!S || !S->SourceStream()) return "<none>";
  return std::string(static_cast<const char*>(S->SourceStream()->Memory()), size_t(S->SourceStream()->Size()));
}

String SvgElement() {
  // sizeof counts the terminating zero of the literal; without the - 1 it would be encoded as part
  // of the SVG and the bytes read back would differ from kSvg.
  return u"<SVGShape><svgstreamb64>" + Base64Encoding().EncodeBytesToString(kSvg, sizeof kSvg - 1) +
         u"</svgstreamb64></SVGShape>";
}

// A shape that cannot be written as XML.
class TPlainShape : public TInterfacedObject, public IkvShape {
 public:
  // Fixed answers are enough: the class has neither the SVG nor the DrawingML support interface,
  // and the test needs just the refusal to write it.
  TSizeF GetSize() override { return TSizeF(1, 1); }
  void SetSize(const TSizeF&) override {}
  float GetWidth() override { return 1; }
  void SetWidth(float) override {}
  float GetHeight() override { return 1; }
  void SetHeight(float) override {}
  bool GetDefinesTextRect() override { return false; }
  TRectF GetTextRect() override { return {}; }
  bool GetIsEmpty() override { return true; }
  bool GetCanRenderLayers() override { return false; }
  TSizeF DesignedDims() override { return TSizeF(1, 1); }
};

// Both kinds written and read back: the SVG shape keeps its bytes and comes back at its
// intrinsic size, the DrawingML shape keeps its geometry. The text is the container as
// written: a version-only declaration, "xml", the shape element in the container's
// default namespace.
TEST(ShapeContainer, BothKindsRoundTrip) {
  TBytesStream Stream(TBytes(kSvg, kSvg + sizeof kSvg - 1));
  Ref<IkvShape> Svg = NewSVGShape(Stream);
  // A size unlike the intrinsic 40 × 20, so that the checks below prove the container does not
  // carry the size that was set.
  Svg->SetSize(TSizeF(400, 10));
  const String SvgText = ShapeToXMLText(Svg);
  // rfind with position 0 can match at the start alone, which makes this a prefix test.
  EXPECT_EQ(SvgText.rfind(u"<?xml version=\"1.0\"?>\n<xml>\n  <SVGShape xmlns=\"", 0), 0u) << UTF16ToUTF8(SvgText);
  EXPECT_NE(SvgText.find(String(kShapeContainerNamespace) + u"\">\n    <svgstreamb64>"), String::npos);
  EXPECT_TRUE(String(kShapeContainerNamespace).ends_with(u"/2014/presentation/shapes"));
  // The direct route from SVG text must give the same text as the shape above, even though that
  // shape was resized.
  EXPECT_EQ(SVGTextToShapeXML(UTF8ToUTF16(kSvg)), SvgText);
  const Ref<IkvShape> SvgBack = ShapeFromXMLText(SvgText);
  ASSERT_TRUE(Supports<IkvShapeSVGSupport>(SvgBack));
  EXPECT_EQ(BytesOf(SvgBack), kSvg);
  EXPECT_EQ(SvgBack->GetSize(), TSizeF(40, 20));

  const Ref<IkvShape> Dml = NewDrawingMLShape(kTriangle);
  const String DmlText = ShapeToXMLText(Dml);
  EXPECT_NE(DmlText.find(u"<DMLShape xmlns=\""), String::npos) << UTF16ToUTF8(DmlText);
  const Ref<IkvShape> DmlBack = ShapeFromXMLText(DmlText);
  ASSERT_TRUE(Supports<IkvShapeDrawingMLSupport>(DmlBack));
  EXPECT_FALSE(Supports<IkvShapeSVGSupport>(DmlBack));
  // Writing the shape that was read gives the same text again, so repeated saving does not alter
  // it.
  EXPECT_EQ(ShapeToXMLText(DmlBack), DmlText);
  EXPECT_EQ(DmlBack->GetSize(), Dml->GetSize());
  EXPECT_TRUE(Supports<IkvShapeDrawingMLSupport>(DmlBack)->GetDrawingML()->IsCustomGeometry());

  EXPECT_EQ(Message([] { ShapeToXMLText(Ref<IkvShape>(new TPlainShape())); }), "Shape does not support XML");
}

// The first "SVGShape" or "DMLShape" in document order at any depth, whatever the
// document element and the namespaces; "UnknownShape" is searched through; names are
// compared exactly.
TEST(ShapeContainer, FindsTheFirstShapeElement) {
  const String S = SvgElement();
  const String D = u"<DMLShape>" + String(kTriangle) + u"</DMLShape>";
  struct TCase {
    const char* Name;
    String Text;
    const char* Kind;  // "svg", "dml" or "none"
  } const Cases[] = {
      {"svg at the top", u"<xml>" + S + u"</xml>", "svg"},
      {"nested in wrappers", u"<xml><a><b>" + D + u"</b></a></xml>", "dml"},
      {"first in document order", u"<xml><a><b>" + D + u"</b></a>" + S + u"</xml>", "dml"},
      {"earlier sibling before deeper", u"<xml>" + S + u"<a>" + D + u"</a></xml>", "svg"},
      {"through UnknownShape", u"<xml><UnknownShape><x/>" + D + u"</UnknownShape></xml>", "dml"},
      {"UnknownShape alone", u"<xml><UnknownShape><svgstreamb64>PHN2Zy8+</svgstreamb64></UnknownShape></xml>", "none"},
      {"lower-case names", u"<xml><dmlshape/><svgshape/><Dmlshape/></xml>", "none"},
      {"empty xml", u"<?xml version=\"1.0\"?><xml/>", "none"},
      {"other namespace and root",
       u"<doc xmlns:p=\"urn:other\"><p:SVGShape><p:svgstreamb64>" +
           Base64Encoding().EncodeBytesToString(kSvg, sizeof kSvg - 1) + u"</p:svgstreamb64></p:SVGShape></doc>",
       "svg"},
      {"the shape element as root", S, "svg"},
      {"comments and text around", u"<!-- c --><xml>text<?pi x?>" + S + u"</xml>", "svg"},
  };
  // A text with no shape element gives a null shape rather than an exception, so null is a result
  // of its own here. "other" would reveal a shape with neither interface.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const Ref<IkvShape> Shape = ShapeFromXMLText(C.Text);
    const char* Kind = !Shape                                      ? "none"
                       : Supports<IkvShapeSVGSupport>(Shape)       ? "svg"
                       : Supports<IkvShapeDrawingMLSupport>(Shape) ? "dml"
                                                                   : "other";
    EXPECT_STREQ(Kind, C.Kind);
    if (Shape && std::string(Kind) == "svg") {
      EXPECT_EQ(BytesOf(Shape), kSvg);
    }
  }
  // Errors of the parser and of the shape's load pass through.
  EXPECT_THROW(ShapeFromXMLText(u"<xml><SVGShape>"), EDOMParseError);
  // Empty text is not a document and raises, unlike the well-formed <xml/> above, which yields no
  // shape.
  EXPECT_THROW(ShapeFromXMLText(u""), EDOMParseError);
  // The two messages separate a missing svgstreamb64 element from one that is present but empty.
  EXPECT_EQ(Message([] { ShapeFromXMLText(u"<xml><SVGShape/></xml>"); }), "invalid svg shape xml");
  EXPECT_EQ(Message([] { ShapeFromXMLText(u"<xml><SVGShape><svgstreamb64/></SVGShape></xml>"); }),
            "invalid svg shape data");
}

// The factories: an uninitialised SVG shape to load into, and the renderer that copies a
// DrawingML shape's paths into another's custom geometry.
TEST(ShapeContainer, Factories) {
  // Size and emptiness can be asked before anything is loaded; asking for the SVG object raises.
  const Ref<IkvShape> Empty = TkvShapeEmptySVGFactory::NewUninitializedSVGShape();
  ASSERT_TRUE(Supports<IkvShapeSVGSupport>(Empty));
  EXPECT_TRUE(Empty->GetIsEmpty());
  EXPECT_EQ(Empty->GetSize(), TSizeF(0, 0));
  EXPECT_EQ(Message([&] { Supports<IkvShapeSVGSupport>(Empty)->GetSVGObject(); }), "shape not initialized");

  const Ref<IkvShape> Source = NewDrawingMLShape(kTriangle);
  const Ref<IkvShape> Target = NewEmptyDrawingMLShape();
  const auto Flatten = TkvShapeFlattenFactory::NewDrawingMLShapeToDrawingMLShape();
  ASSERT_TRUE(Flatten);
  Flatten->RenderToDrawingMLShape(Source, Target, true, 0, 0, 1);
  const IXMLNodeRef PathLst = Supports<IkvShapeDrawingMLSupport>(Target)->GetDrawingML()->GetCustGeomPathLstNode(false);
  ASSERT_TRUE(PathLst);
  // The triangle is one path in the source and must arrive as one path, with its lines, in a
  // target that began empty.
  EXPECT_EQ(PathLst->ChildNodes()->Count(), 1);
  EXPECT_NE(PathLst->XML().find(u"lnTo"), String::npos);
}

// Truncated and mutated container texts of both kinds: a shape, none, or the parser's or
// the shapes' own errors; nothing else.
TEST(ShapeContainer, TruncatedAndMutatedTextsFailCleanly) {
  TBytesStream Stream(TBytes(kSvg, kSvg + sizeof kSvg - 1));
  const String Texts[] = {ShapeToXMLText(NewSVGShape(Stream)), ShapeToXMLText(NewDrawingMLShape(kTriangle))};
  // A fixed seed repeats the same random numbers in every run, so a failing text can be produced
  // again.
  std::mt19937 Random(2014);
  // Reads one text and, if a shape comes out, also asks its size and emptiness, since an error may
  // surface there instead of during the load. The specific handlers stand before the general one
  // because handlers are tried in order.
  auto Try = [](const String& Text) {
    try {
      if (const Ref<IkvShape> Shape = ShapeFromXMLText(Text)) {
        Shape->GetSize();
        Shape->GetIsEmpty();
      }
    } catch (const EDOMParseError&) {
    } catch (const EkvDrawingMLException&) {
    } catch (const EkvDrawingMLFmlaException&) {
    } catch (const EkvDrawingMLValException&) {
    } catch (const Exception& E) {
      const String M = E.Message();
      // The assertion returns from this lambda, not from the test, so the remaining texts are
      // still tried after a failure.
      ASSERT_TRUE(M == u"invalid svg shape xml" || M == u"invalid svg shape data")
          << UTF16ToUTF8(String(E.ClassName())) << ": " << UTF16ToUTF8(M) << "\n"
          << UTF16ToUTF8(Text);
    }
  };
  for (const String& Text : Texts) {
    // Every prefix, from the empty text to the whole one.
    for (size_t Len = 0; Len <= Text.size(); ++Len) Try(Text.substr(0, Len));
    for (int I = 0; I < 300; ++I) {
      String M = Text;
      // One to three edits; an erase can use up the text, and taking a remainder by a size of zero
      // must not happen.
      for (int J = 0, N = 1 + int(Random() % 3); J < N && !M.empty(); ++J) {
        const size_t At = Random() % M.size();
        switch (Random() % 3) {
          // The literal has 13 characters, so index 0 to 12 never picks its terminating zero.
          case 0: M[At] = char16_t(u" <>/=\"aZ0+&;#"[Random() % 13]); break;
          case 1: M.erase(At, 1 + Random() % 6); break;
          // Repeats a piece of the text elsewhere; substr shortens a piece that would run past the
          // end.
          default: M.insert(At, M.substr(Random() % M.size(), 1 + Random() % 12)); break;
        }
      }
      Try(M);
    }
  }
}

}  // namespace
