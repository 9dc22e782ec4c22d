/*
 * Checks drawing geometry built from XML snippets: what validation adds, how guides are evaluated,
 * how extent changes take effect, which errors are raised, and how the preset collection behaves.
 * Most tests construct a shape, which also validates it, and then inspect it through the interface
 * or, by way of Impl, through the concrete class. The preset collection is shared by the whole
 * process, so tests that use it call LoadPresets first, and the test that needs it absent starts
 * the program again in a child process. The broadest tests pass presets and mutated snippets
 * through AllValues, which forces their guides to be evaluated.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>

#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "LmrPresetShapes.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

// Callable from any test in any order. If the load throws, call_once leaves the flag unset, so the
// next caller tries again instead of running without presets.
void LoadPresets() {
  static std::once_flag Once;
  std::call_once(Once, [] { InitPresetGeom(UTF8ToUTF16(LMR_PRESET_SHAPES_FILE)); });
}

// Turns the outcome of F into text, so one comparison checks both class and message. An exception
// of another class is reported with its name, and a call that returns normally gives "no
// exception", so neither can be mistaken for the expected message.
template <typename E>
String Raises(const std::function<void()>& F) {
  // Handlers are tried in order, so the one for E has to stand before the general one, which would
  // otherwise take the exception and report a wrong class.
  try {
    F();
  } catch (const E& Ex) {
    return Ex.Message();
  } catch (const Exception& Ex) {
    return u"wrong class: " + String(Ex.ClassName()) + u": " + Ex.Message();
  }
  return u"no exception";
}

// Gives access to node lists and the value cache, which the tests read from the concrete class.
// The reference does not keep the object alive, so G must outlive it.
TkvShapeDrawingML& Impl(const Ref<IkvShapeDrawingML>& G) { return dynamic_cast<TkvShapeDrawingML&>(*G); }

// Joins the name attributes in list order, so a single string comparison covers count, names and
// order.
String Names(const std::vector<IXMLNodeRef>& Nodes) {
  String S;
  for (const IXMLNodeRef& N : Nodes) S += (S.empty() ? u"" : u",") + VarToStr(N->Attributes(u"name"));
  return S;
}

// The geometry's own elements as text, the way SerializeTo hands them on.
String Serialized(const Ref<IkvShapeDrawingML>& G) {
  TXMLDocument D;
  D.SetActive(true);
  IXMLNodeRef Root = D.AddChild(u"out");
  G->SerializeTo(Root);
  return Root->XML();
}

// With w 914400, h 457200 and adj 25000, the guides come to x1 = 914400 * 25000 / 100000 = 228600
// and y1 = 457200 * 25000 / 100000 = 114300. Several tests below rely on these numbers.
const String CustomBox =
    u"<spPr><xfrm><ext cx=\"914400\" cy=\"457200\"/></xfrm><custGeom>"
    u"<avLst><gd name=\"adj\" fmla=\"val 25000\"/></avLst>"
    u"<gdLst><gd name=\"x1\" fmla=\"*/ w adj 100000\"/><gd name=\"y1\" fmla=\"*/ h adj 100000\"/></gdLst>"
    u"<ahLst><ahXY gdRefX=\"adj\" minX=\"0\" maxX=\"50000\"><pos x=\"x1\" y=\"t\"/></ahXY></ahLst>"
    u"<rect l=\"x1\" t=\"y1\" r=\"r\" b=\"b\"/>"
    u"<pathLst><path><moveTo><pt x=\"l\" y=\"t\"/></moveTo><lnTo><pt x=\"x1\" y=\"b\"/></lnTo></path></pathLst>"
    u"</custGeom></spPr>";

TEST(ShapeDrawingML, CustomGeometryIsIndexedAndEvaluated) {
  Ref<IkvShapeDrawingML> G = NewShapeDrawingML(CustomBox);
  TkvShapeDrawingML& I = Impl(G);
  EXPECT_EQ(G->GetEmuExtent(), TSizeF(914400, 457200));
  EXPECT_EQ(Names(I.AdjustValues()), u"adj");
  EXPECT_EQ(Names(I.Guides()), u"x1,y1");
  ASSERT_EQ(G->GetAdjustHandleNodes().size(), 1u);
  EXPECT_EQ(G->GetAdjustHandleNodes()[0]->LocalName(), u"ahXY");
  EXPECT_TRUE(G->ContainsVariableGeometry());
  EXPECT_TRUE(G->IsCustomGeometry());
  EXPECT_FALSE(G->IsPreset());
  EXPECT_FALSE(G->IsEmptyGeometry());
  EXPECT_FALSE(G->PreserveGeometryAfterHandleMovement());
  EXPECT_FALSE(G->GetPresetGeomNode());
  EXPECT_EQ(G->GetShapeNode()->LocalName(), u"custGeom");
  ASSERT_TRUE(G->DefinesTextRect());
  float l, t, r, b;
  G->GetEmuTextRect(l, t, r, b);
  EXPECT_FLOAT_EQ(l, 228600);
  EXPECT_FLOAT_EQ(t, 114300);
  EXPECT_FLOAT_EQ(r, 914400);
  EXPECT_FLOAT_EQ(b, 457200);
  float V = 0;
  EXPECT_TRUE(G->GuideValueExists(u"y1", &V));
  EXPECT_FLOAT_EQ(V, 114300);
  // The snippet does not declare hc, yet it is found: built-in names count as well as declared
  // guides. A null pointer asks about existence without fetching the value.
  EXPECT_TRUE(G->GuideValueExists(u"hc", nullptr));
  EXPECT_FALSE(G->GuideValueExists(u"nothing", &V));

  // Points: children without both coordinates are skipped.
  TXMLDocument D;
  // The element named other has both coordinates and is still passed over, so the name matters
  // too: pt and pos are taken. Coordinates may be guide names or plain numbers, as in the pair 3
  // and y1.
  D.LoadFromXML(u"<lnTo><pt x=\"x1\" y=\"h\"/><pt x=\"1\"/><other x=\"1\" y=\"2\"/><pos x=\"3\" y=\"y1\"/></lnTo>");
  // The list starts with a stale point to show that the call replaces the contents; if it
  // appended, Points[0] would still be (9, 9).
  TkvDrawingMLPoints Points{{9, 9}};
  ASSERT_EQ(G->GetChildPosValues(D.DocumentElement(), Points), 2);
  EXPECT_EQ(Points[0], TPointF(228600, 457200));
  EXPECT_EQ(Points[1], TPointF(3, 114300));
  D.LoadFromXML(u"<close/>");
  EXPECT_EQ(G->GetChildPosValues(D.DocumentElement(), Points), 0);
  EXPECT_TRUE(Points.empty());

  // Without a rect, the text rectangle is the whole extent.
  Ref<IkvShapeDrawingML> E = NewShapeDrawingML(u"<custGeom><pathLst/></custGeom>");
  EXPECT_FALSE(E->DefinesTextRect());
  E->GetEmuTextRect(l, t, r, b);
  EXPECT_EQ(TRectF(l, t, r, b), TRectF(0, 0, 1905000, 1905000));
}

TEST(ShapeDrawingML, MissingPartsAreAddedInTheirPlaces) {
  // Result is compared as text, so the place, prefix and attribute order of what validation adds
  // all count. A cx added to an ext that already has cy, for example, comes after it.
  struct Case {
    const char* What;
    const char16_t* Snippet;
    const char16_t* Result;  // the root's children after validation
    TSizeF Extent;
  };
  const Case Cases[] = {
      {"no xfrm: one goes first into the geometry's parent, an avLst first into custGeom",
       u"<spPr><custGeom><pathLst/></custGeom></spPr>",
       u"<spPr xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:xfrm><a:ext cx=\"1905000\" "
       u"cy=\"1905000\"/></a:xfrm><custGeom><avLst/><pathLst/></custGeom></spPr>",
       {1905000, 1905000}},
      {"no parent: the root takes the xfrm",
       u"<custGeom><avLst/></custGeom>",
       u"<a:xfrm><a:ext cx=\"1905000\" cy=\"1905000\"/></a:xfrm><custGeom><avLst/></custGeom>",
       {1905000, 1905000}},
      {"an xfrm without ext gets one",
       u"<spPr><xfrm rot=\"0\"/><custGeom><avLst/></custGeom></spPr>",
       u"<spPr><xfrm rot=\"0\"><ext cx=\"1905000\" cy=\"1905000\"/></xfrm><custGeom><avLst/></custGeom></spPr>",
       {1905000, 1905000}},
      {"a missing cx is written with the default",
       u"<spPr><xfrm><ext cy=\"100.5\"/></xfrm><custGeom><avLst/></custGeom></spPr>",
       u"<spPr><xfrm><ext cy=\"100.5\" cx=\"1905000\"/></xfrm><custGeom><avLst/></custGeom></spPr>",
       {1905000, 100.5f}},
      {"prefixed elements keep their prefix in what is added",
       u"<p:spPr xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:xfrm/><a:custGeom/></p:spPr>",
       u"<p:spPr xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:xfrm><a:ext cx=\"1905000\" cy=\"1905000\"/></a:xfrm>"
       u"<a:custGeom><a:avLst/></a:custGeom></p:spPr>",
       {1905000, 1905000}},
      {"a parent with its own a: the xfrm gets a prefix of its own",
       u"<spPr xmlns:a=\"urn:other\"><a:custGeom/></spPr>",
       u"<spPr xmlns:a=\"urn:other\"><NS1:xfrm xmlns:NS1=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
       u"<NS1:ext cx=\"1905000\" cy=\"1905000\"/></NS1:xfrm><a:custGeom><a:avLst/></a:custGeom></spPr>",
       {1905000, 1905000}},
  };
  // Numbers are read and written with "." whatever the user's decimal separator.
  struct TCommaLocale {
    // The member initializer runs before the constructor body, so Old holds the separator from
    // before the change. The destructor puts it back even when a failed ASSERT leaves the test
    // early; otherwise later tests would run with a comma.
    Char Old = FormatSettings().DecimalSeparator;
    TCommaLocale() { FormatSettings().DecimalSeparator = u','; }
    ~TCommaLocale() { FormatSettings().DecimalSeparator = Old; }
  } Comma;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    Ref<IkvShapeDrawingML> G = NewShapeDrawingML(C.Snippet);
    TkvShapeDrawingML& I = Impl(G);
    String Out;
    // The root can hold several top-level elements, as when the xfrm is placed beside a custGeom
    // that has no parent, so the children are joined one after the other.
    for (IXMLNodeRef N = I.RootNode()->ChildNodes()->First(); N; N = N->NextSibling()) Out += N->XML();
    EXPECT_EQ(Out, C.Result);
    EXPECT_EQ(G->GetEmuExtent(), C.Extent);
    ASSERT_TRUE(I.AdjustValuesParentNode());
    EXPECT_EQ(I.AdjustValuesParentNode()->LocalName(), u"avLst");
    // The added ext is the one the extent is written to.
    G->SetEmuExtent(12.5f, 0);
    EXPECT_EQ(VarToStr(I.EmuExtNode()->Attributes(u"cx")), u"12.5");
    EXPECT_EQ(G->GetEmuExtent(), TSizeF(12.5f, C.Extent.cy));
  }
}

TEST(ShapeDrawingML, AnExtentChangeIsWrittenAndRenewsTheValuesOfItsAxis) {
  Ref<IkvShapeDrawingML> G = NewShapeDrawingML(CustomBox);
  TkvShapeDrawingML& I = Impl(G);
  // Both guides are calculated before the extent changes, so a value wrongly kept from the old
  // width would show up in the checks that follow.
  EXPECT_FLOAT_EQ(G->CalcValue(u"x1", nullptr), 228600);
  EXPECT_FLOAT_EQ(G->CalcValue(u"y1", nullptr), 114300);
  G->SetEmuExtent(1828800, 0);  // 0: the height stays
  EXPECT_EQ(VarToStr(I.EmuExtNode()->Attributes(u"cx")), u"1828800");
  EXPECT_EQ(VarToStr(I.EmuExtNode()->Attributes(u"cy")), u"457200");
  // x1 depends on w and doubles with it: 1828800 * 25000 / 100000 = 457200. y1 depends on h alone
  // and keeps its value.
  EXPECT_FLOAT_EQ(G->CalcValue(u"x1", nullptr), 457200);
  EXPECT_FLOAT_EQ(G->CalcValue(u"y1", nullptr), 114300);
  // Validating again reads the written extent back, also an extent of 0 (which SetEmuExtent
  // leaves alone).
  G->Validate();
  EXPECT_EQ(G->GetEmuExtent(), TSizeF(1828800, 457200));
  EXPECT_FLOAT_EQ(G->CalcValue(u"x1", nullptr), 457200);
  // Writes the attribute directly because SetEmuExtent treats 0 as "no change". The object takes
  // up the new height when Validate reads the node again, and y1 then becomes 0 * 25000 / 100000 =
  // 0.
  I.EmuExtNode()->SetAttribute(u"cy", Variant(String(u"0")));
  G->Validate();
  EXPECT_EQ(G->GetEmuExtent(), TSizeF(1828800, 0));
  EXPECT_FLOAT_EQ(G->CalcValue(u"y1", nullptr), 0);
  EXPECT_FLOAT_EQ(G->CalcValue(u"x1", nullptr), 457200);
}

TEST(ShapeDrawingML, StructureErrorsRaiseTheirTexts) {
  // The case with the unknown name needs a loaded collection; without one, the lookup would raise
  // the text about calling InitPresetGeom instead.
  LoadPresets();
  struct Case {
    const char16_t* Snippet;
    const char16_t* Message;
  };
  const Case Cases[] = {
      {u"<prstGeom prst=\"rect\"/><custGeom/><prstGeom prst=\"rect\"/>",
       u"Invalid document. Cannot have two shape geometry nodes."},
      {u"<prstGeom/>", u"prstGeom must define the prst attribute"},
      {u"<prstGeom prst=\"\"/>", u"prstGeom must define the prst attribute"},
      {u"<spPr><xfrm/></spPr>", u"No geometry node defined. A valid shape must have a custGeom or prstGeom node."},
      {u"", u"No geometry node defined. A valid shape must have a custGeom or prstGeom node."},
      {u"<prstGeom prst=\"nope\"/>", u"Preset geometry for shape named \"nope\" does not exist."},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Raises<EkvDrawingMLException>([&] { NewShapeDrawingML(C.Snippet); }), C.Message)
        << UTF16ToUTF8(C.Snippet);
  EXPECT_THROW(NewShapeDrawingML(u"<custGeom>"), EDOMParseError);
  // Nesting past the parser's depth limit is refused before anything walks it.
  String Deep;
  for (int32_t I = 0; I < 300; ++I) Deep += u"<g>";
  Deep += u"<custGeom/>";
  for (int32_t I = 0; I < 300; ++I) Deep += u"</g>";
  EXPECT_THROW(NewShapeDrawingML(Deep), EDOMParseError);
  // This text is not well formed by itself, although its tags would pair up if it were pasted
  // between an opening and a closing xml tag.
  EXPECT_THROW(NewShapeDrawingML(u"</xml><xml>"), EDOMParseError);
  // 1e40 is a readable number but lies above the largest float, about 3.4e38, so it gets the "not
  // finite" text, while "wide" is no number at all and gets the other one.
  EXPECT_EQ(Raises<EkvDrawingMLValException>([] { NewShapeDrawingML(u"<xfrm><ext cx=\"1e40\"/></xfrm><custGeom/>"); }),
            u"Value of \"cx\" is not finite");
  EXPECT_EQ(Raises<EkvDrawingMLValException>([] { NewShapeDrawingML(u"<xfrm><ext cy=\"wide\"/></xfrm><custGeom/>"); }),
            u"Invalid number \"wide\" for cy");

  // An object made without a snippet has no geometry node. Asking for its kind and asking for its
  // path list fail with different texts.
  Ref<IkvShapeDrawingML> Empty = NewEmptyShapeDrawingML();
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { Empty->IsCustomGeometry(); }), u"Shape geometry node not validated.");
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { Empty->GetCustGeomPathLstNode(true); }), u"Invalid geometry node.");
  Ref<IkvShapeDrawingML> Preset = NewShapeDrawingML(u"<prstGeom prst=\"rect\"/>");
  // Passing true asks for a missing path list to be created, but a preset shape has no custGeom to
  // put it in, so the call raises rather than adding one.
  EXPECT_EQ(Raises<EkvDrawingMLException>([&] { Preset->GetCustGeomPathLstNode(true); }), u"Invalid geometry node.");
}

TEST(ShapeDrawingML, EmptyGeometry) {
  LoadPresets();
  // Make is a function rather than a finished shape, so construction happens inside the loop,
  // under the trace that names the case.
  struct Case {
    const char* What;
    std::function<Ref<IkvShapeDrawingML>()> Make;
    bool Empty;
  };
  // A text rectangle does not count as content: the last case defines one and is still empty
  // because it has no path list.
  const Case Cases[] = {
      {"empty valid", [] { return NewEmptyValidShapeDrawingML(); }, true},
      {"no root", [] { return NewEmptyShapeDrawingML(); }, true},
      {"preset", [] { return NewShapeDrawingML(u"<prstGeom prst=\"rect\"/>"); }, false},
      {"custom with paths", [] { return NewShapeDrawingML(CustomBox); }, false},
      {"custom without paths",
       [] { return NewShapeDrawingML(u"<custGeom><rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/></custGeom>"); }, true},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    EXPECT_EQ(C.Make()->IsEmptyGeometry(), C.Empty);
  }
  // The empty valid geometry: p:spPr declaring p and a, holding one empty a:custGeom.
  Ref<IkvShapeDrawingML> G = NewEmptyValidShapeDrawingML();
  EXPECT_EQ(G->GetShapeNode()->NamespaceURI(), DrawingMLNamespace);
  EXPECT_EQ(G->GetShapeNode()->ParentNode()->NamespaceURI(), PresentationMLNamespace);
  EXPECT_FALSE(G->ContainsVariableGeometry());
  // A path list is made on request, and found from then on.
  IXMLNodeRef P = G->GetCustGeomPathLstNode(true);
  ASSERT_TRUE(P);
  EXPECT_TRUE(P->IsSameNode(G->GetCustGeomPathLstNode(false)));
  EXPECT_EQ(P->NodeName(), u"a:pathLst");
  // The new path list has no paths in it, yet the geometry no longer counts as empty: the presence
  // of the list decides, not what it holds.
  EXPECT_FALSE(G->IsEmptyGeometry());
  // Reset: back to the empty geometry, a new cache included.
  G->CalcValue(u"w", nullptr);
  ResetToEmptyCustomGeometry(G);
  EXPECT_TRUE(G->IsEmptyGeometry());
  EXPECT_FALSE(G->GetCustGeomPathLstNode(false));
  Ref<ICachedMLValue> V;
  EXPECT_FALSE(Impl(G).GuideValues().CachedValues()->TryGetValue(u"w", V));
}

TEST(ShapeDrawingML, NodeConstructorCopiesAndSerializeToHandsOn) {
  TXMLDocument D;
  D.LoadFromXML(
      u"<p:sp xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><p:spPr><a:custGeom kvmlFromDMLPreset=\"x\">"
      u"<a:pathLst/></a:custGeom></p:spPr><p:txBody/></p:sp>");
  IXMLNodeRef Sp = D.DocumentElement();
  // The flag chooses what is copied under the new root: false copies the node itself, so sp comes
  // first; true copies its children, so spPr and txBody stand directly below the root.
  Ref<IkvShapeDrawingML> Whole = NewShapeDrawingMLFromNode(Sp, false);
  Ref<IkvShapeDrawingML> Children = NewShapeDrawingMLFromNode(Sp, true);
  EXPECT_EQ(Impl(Whole).RootNode()->ChildNodes()->First()->LocalName(), u"sp");
  EXPECT_EQ(Impl(Children).RootNode()->ChildNodes()->First()->LocalName(), u"spPr");
  // The kvmlFromDMLPreset attribute makes the difference here, whatever its value: CustomBox is
  // custom geometry without it and answers false.
  EXPECT_TRUE(Whole->PreserveGeometryAfterHandleMovement());
  // The original is not touched; the copy got its xfrm and avLst. Copies are made by local
  // name, so what is handed on has no prefixes.
  EXPECT_EQ(D.DocumentElement()->XML().find(u"xfrm"), String::npos);
  EXPECT_EQ(Serialized(Children),
            u"<out><spPr><xfrm><ext cx=\"1905000\" cy=\"1905000\"/></xfrm><custGeom kvmlFromDMLPreset=\"x\">"
            u"<avLst/><pathLst/></custGeom></spPr><txBody/></out>");
  // A copy of the copy is the same geometry.
  TXMLDocument Out;
  Out.SetActive(true);
  IXMLNodeRef Root = Out.AddChild(u"holder");
  Children->SerializeTo(Root);
  // The handed-on elements already contain xfrm and avLst, so validating the second copy has
  // nothing to add and both texts agree.
  EXPECT_EQ(Serialized(NewShapeDrawingMLFromNode(Root, true)), Serialized(Children));
  // An empty object serializes nothing.
  EXPECT_EQ(Serialized(NewEmptyShapeDrawingML()), u"<out/>");
}

TEST(ShapeDrawingML, RemoveTrailingMoveTo) {
  Ref<IkvShapeDrawingML> G = NewShapeDrawingML(
      u"<custGeom><pathLst>"
      u"<path n=\"1\"><moveTo><pt x=\"0\" y=\"0\"/></moveTo><lnTo><pt x=\"1\" y=\"1\"/></lnTo><moveTo/><moveTo/></path>"
      u"<path n=\"2\"><moveTo/><moveTo/></path>"
      u"<path n=\"3\"><moveTo/><close/></path>"
      u"<path n=\"4\"><moveTo/></path>"
      u"</pathLst></custGeom>");
  // Path 1 loses its two closing moves but keeps the first, since a line follows it. Paths 2 and 4
  // consist of moves alone and disappear as whole elements. Path 3 stays as it is because its last
  // command is close.
  RemoveTrailingMoveTo(G);
  EXPECT_EQ(G->GetCustGeomPathLstNode(false)->XML(),
            u"<pathLst><path n=\"1\"><moveTo><pt x=\"0\" y=\"0\"/></moveTo><lnTo><pt x=\"1\" y=\"1\"/></lnTo></path>"
            u"<path n=\"3\"><moveTo/><close/></path></pathLst>");
}

TEST(ShapeDrawingML, AShapesAdjustValueReplacesThePresetsAfterItsOtherDefaults) {
  LoadPresets();
  Ref<IkvShapeDrawingML> G = NewShapeDrawingML(
      u"<spPr><prstGeom prst=\"accentBorderCallout1\"><avLst><gd name=\"adj2\" fmla=\"val 5\"/></avLst>"
      u"</prstGeom></spPr>");
  TkvShapeDrawingML& I = Impl(G);
  // The shape's adj2 takes the place of the preset's own adj2 but is listed last, after the
  // remaining defaults, so the order differs from the preset's numbering.
  EXPECT_EQ(Names(I.AdjustValues()), u"adj1,adj3,adj4,adj2");
  // The last entry is the shape's own node, not one in the preset copy, so an edit to it lands in
  // the shape's XML.
  EXPECT_TRUE(I.AdjustValues().back()->ParentNode()->IsSameNode(I.AdjustValuesParentNode()));
  EXPECT_FLOAT_EQ(G->CalcValue(u"adj2", nullptr), 5);
  EXPECT_FLOAT_EQ(G->CalcValue(u"adj1", nullptr), 18750);
  // The snippet has no xfrm, so w is the default 1905000 and x1 = 5 * 1905000 / 100000 = 95.25.
  EXPECT_FLOAT_EQ(G->CalcValue(u"x1", nullptr), 5 * 1905000.0f / 100000);
  EXPECT_TRUE(G->IsPreset());
  EXPECT_FALSE(G->IsCustomGeometry());
  EXPECT_TRUE(G->PreserveGeometryAfterHandleMovement());
  ASSERT_TRUE(G->GetPresetGeomNode());
  EXPECT_EQ(G->GetPresetGeomNode()->LocalName(), u"PresetLocalNode");
  // The handles are the preset copy's; the shape has no ahLst of its own.
  EXPECT_EQ(G->GetAdjustHandleNodes().size(), 2u);
  EXPECT_FALSE(I.AdjustHandlesParentNode());
  // The preset copy is made once: validating again keeps it even when prst changed.
  G->GetShapeNode()->SetAttribute(u"prst", Variant(String(u"rect")));
  G->Validate();
  EXPECT_EQ(Names(I.AdjustValues()), u"adj1,adj3,adj4,adj2");
}

// Every guide and adjust value of G and its text rectangle; evaluation raises on a value that
// is not finite.
std::vector<float> AllValues(const Ref<IkvShapeDrawingML>& G) {
  std::vector<float> R;
  TkvShapeDrawingML& I = Impl(G);
  // Adjust values come first, then guides, the text rectangle and the handle positions. The order
  // is fixed, so the results of two shapes made from one preset can be compared element by
  // element.
  for (const auto* List : {&I.AdjustValues(), &I.Guides()})
    for (const IXMLNodeRef& N : *List) R.push_back(G->CalcValue(VarToStr(N->Attributes(u"name")), nullptr));
  float l, t, r, b;
  G->GetEmuTextRect(l, t, r, b);
  R.insert(R.end(), {l, t, r, b});
  TkvDrawingMLPoints Points;
  for (const IXMLNodeRef& H : G->GetAdjustHandleNodes()) {
    G->GetChildPosValues(H, Points);
    for (const TPointF& P : Points) R.insert(R.end(), {P.X, P.Y});
  }
  return R;
}

TEST(PresetGeometries, EveryPresetValidatesBothWaysWithFiniteGuidesAtEveryExtent) {
  LoadPresets();
  Ref<IkvShapeDrawingMLPresetGeoms> P = PresetShapeDefinitions();
  ASSERT_EQ(P->GetShapeCount(), 188);  // the published 187 and the program's defaultRect
  // These are pixels, at 9525 EMU each: a square of 1905000 EMU, then a very narrow and a very
  // flat shape of 9525 by 9525000 EMU. The extreme proportions strain guides that divide by a side
  // or use the shorter one.
  const TSizeF Extents[] = {{200, 200}, {1, 1000}, {1000, 1}};
  for (int32_t Index = 0; Index < P->GetShapeCount(); ++Index) {
    const String Name = P->GetShapeName(Index);
    for (bool AsCustom : {false, true}) {
      SCOPED_TRACE(UTF16ToUTF8(Name) + (AsCustom ? " as custom geometry" : " as preset"));
      std::unique_ptr<TXMLDocument> Doc = PresetShapeXMLDocument(Name, AsCustom);
      IXMLNodeRef Xml = Doc->DocumentElement();
      Ref<IkvShapeDrawingML> FromNode = NewShapeDrawingMLFromNode(Xml, true);
      // Serializes the first child and parses it again, so the shape built from text is checked
      // beside the one built from nodes.
      Ref<IkvShapeDrawingML> FromText = NewShapeDrawingML(Xml->ChildNodes()->First()->XML());
      for (const Ref<IkvShapeDrawingML>& G : {FromNode, FromText}) {
        EXPECT_EQ(G->IsPreset(), !AsCustom);
        EXPECT_EQ(G->IsCustomGeometry(), AsCustom);
        EXPECT_TRUE(G->PreserveGeometryAfterHandleMovement());
        EXPECT_FALSE(G->IsEmptyGeometry());
        if (AsCustom) {
          EXPECT_TRUE(G->GetCustGeomPathLstNode(false));  // one level below custGeom
        }
      }
      // An exception is recorded and the loop goes on to the next form or preset, with the trace
      // naming the culprit. A failed ASSERT inside the block ends the whole test.
      try {
        for (const TSizeF& E : Extents) {
          // A changed extent gives what a shape made at that extent computes.
          FromNode->SetEmuExtent(PixelsToEmu(E.cx), PixelsToEmu(E.cy));
          String Fresh = Xml->ChildNodes()->First()->XML();
          // The first ">" closes the start tag of the outer spPr, so the xfrm becomes its first
          // child. The invariant format keeps the decimal point independent of the user's
          // settings.
          Fresh.insert(Fresh.find(u'>') + 1, Format(u"<xfrm><ext cx=\"%s\" cy=\"%s\"/></xfrm>",
                                                    {FloatToStr(PixelsToEmu(E.cx), TFormatSettings::Invariant()),
                                                     FloatToStr(PixelsToEmu(E.cy), TFormatSettings::Invariant())}));
          Ref<IkvShapeDrawingML> Made = NewShapeDrawingML(Fresh);
          ASSERT_EQ(Made->GetEmuExtent(), FromNode->GetEmuExtent());
          std::vector<float> Changed = AllValues(FromNode), Direct = AllValues(Made);
          // Finiteness is checked before the comparison because NaN is unequal even to itself and
          // would otherwise appear as a mismatch between the two shapes.
          for (float V : Changed) ASSERT_TRUE(std::isfinite(V));
          // The comparison is exact, with no tolerance: a value left over from the previous extent
          // must not pass as a rounding difference.
          ASSERT_EQ(Changed, Direct) << E.cx << " x " << E.cy;
        }
      } catch (const Exception& Ex) {
        ADD_FAILURE() << UTF16ToUTF8(Ex.Message());
      }
    }
  }
}

TEST(PresetGeometries, HandValues) {
  LoadPresets();
  Ref<IkvShapeDrawingML> Rect = NewShapeDrawingML(u"<prstGeom prst=\"rect\"/>");
  ASSERT_TRUE(Rect->DefinesTextRect());
  float l, t, r, b;
  Rect->GetEmuTextRect(l, t, r, b);
  EXPECT_EQ(TRectF(l, t, r, b), TRectF(0, 0, 1905000, 1905000));
  EXPECT_FALSE(Rect->ContainsVariableGeometry());
  // roundRect: the corner x1 = ss * adj / 100000 with adj 16667, the text inset il = x1 * 29289 / 100000.
  Ref<IkvShapeDrawingML> Round = NewShapeDrawingML(u"<prstGeom prst=\"roundRect\"/>");
  Round->SetEmuExtent(1000000, 400000);
  // ss is the shorter side, 400000, so x1 = 400000 * 16667 / 100000 = 66668, and the inset is
  // about 19526.39.
  EXPECT_FLOAT_EQ(Round->CalcValue(u"x1", nullptr), 66668);
  Round->GetEmuTextRect(l, t, r, b);
  EXPECT_NEAR(l, 19526.3985, 0.01);
  // The bottom edge is near 380474, where neighbouring floats are 1/32 apart, so rounding alone
  // can exceed the 0.01 used for the left edge.
  EXPECT_NEAR(b, 400000 - 19526.3985, 0.05);
  // The program's default shape: rect's geometry with its two adjust values at 0.
  Ref<IkvShapeDrawingML> Default = NewShapeDrawingML(u"<prstGeom prst=\"defaultRect\"/>");
  EXPECT_EQ(Names(Impl(Default).AdjustValues()), u"lmAdj1,lmAdj2");
  EXPECT_EQ(Default->CalcValue(u"lmAdj2", nullptr), 0);
  Default->GetEmuTextRect(l, t, r, b);
  EXPECT_EQ(TRectF(l, t, r, b), TRectF(0, 0, 1905000, 1905000));
}

TEST(PresetGeometries, TheCollectionsOperationsAndTexts) {
  LoadPresets();
  Ref<IkvShapeDrawingMLPresetGeoms> P = PresetShapeDefinitions();
  EXPECT_EQ(P->GetShapeName(0), u"accentBorderCallout1");
  EXPECT_EQ(P->IndexOfShapeName(u"defaultRect"), 187);
  EXPECT_EQ(P->GetShapeName(P->IndexOfShapeName(u"roundRect")), u"roundRect");
  // Names are matched with regard to case: rect exists, Rect does not. Unknown and empty names
  // give -1 here, and the XML lookup gives an empty string, whereas building a shape from an
  // unknown name raises.
  EXPECT_EQ(P->IndexOfShapeName(u"Rect"), -1);
  EXPECT_EQ(P->IndexOfShapeName(u""), -1);
  EXPECT_EQ(P->GetShapeXMLByName(u"nothing"), u"");
  EXPECT_EQ(P->GetShapeXMLByName(u"roundRect"), P->GetShapeXML(P->IndexOfShapeName(u"roundRect")));
  EXPECT_EQ(P->GetShapeXMLByName(u"roundRect").substr(0, 11), u"<roundRect>");

  struct Case {
    const char* XML;
    const char16_t* Message;
  };
  // The root element has to be spelled presetShapeDefinitons. The first case has one more "i" and
  // is refused with the same text as an unrelated root; the third has the right root but no
  // shapes.
  const Case Cases[] = {
      {"<presetShapeDefinitions><rect/></presetShapeDefinitions>",
       u"Invalid XML for preset geometry collection: presetShapeDefinitons does not exist."},
      {"<shapes><rect/></shapes>",
       u"Invalid XML for preset geometry collection: presetShapeDefinitons does not exist."},
      {"<presetShapeDefinitons/>", u"Invalid XML for preset geometry collection: no shapes defined."},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Raises<EkvDrawingMLException>([&] { TkvShapeDrawingMLPresetGeoms::CreateFromString(C.XML); }), C.Message);
    TBytesStream S(TBytes(C.XML, C.XML + strlen(C.XML)));
    EXPECT_EQ(Raises<EkvDrawingMLException>([&] { TkvShapeDrawingMLPresetGeoms::CreateFromStream(S); }), C.Message);
  }
  EXPECT_THROW(TkvShapeDrawingMLPresetGeoms::CreateFromString("<presetShapeDefinitons>"), EDOMParseError);
  // A stream in another encoding is read by its declaration.
  const char Latin1[] =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><presetShapeDefinitons><caf\xe9/>"
      "</presetShapeDefinitons>";
  TBytesStream S(TBytes(Latin1, Latin1 + strlen(Latin1)));
  // The byte E9 is an e with an acute accent in ISO-8859-1 but is not valid UTF-8 before a slash,
  // so the right name proves that the declared encoding was used.
  EXPECT_EQ(TkvShapeDrawingMLPresetGeoms::CreateFromStream(S)->GetShapeName(0), u"caf\u00e9");

  // A file that does not load leaves the collection in place.
  EXPECT_ANY_THROW(InitPresetGeom(u"/nonexistent/KV.PresetShapes.1.xml"));
  EXPECT_EQ(PresetShapeDefinitions()->GetShapeCount(), 188);
}

// Runs in a process of its own (this test program started again for this test alone), where
// nothing has loaded the presets.
TEST(PresetGeometriesBeforeInit, EveryUseFailsWithTheInitText) {
  const char* const Fresh = "LMR_TEST_PRESETS_NOT_LOADED";
  // The variable tells the two runs apart. Where it is not set, the test starts the child, waits
  // for it and returns; where it is set, the checks below run.
  if (!getenv(Fresh)) {
    pid_t Pid = fork();
    ASSERT_NE(Pid, -1);
    if (Pid == 0) {
      setenv(Fresh, "1", 1);
      // A fork alone would inherit a collection loaded by an earlier test. Replacing the process
      // image discards it, and the filter keeps out the tests that would load it again.
      execl("/proc/self/exe", "uses_tests", "--gtest_filter=PresetGeometriesBeforeInit.*", nullptr);
      // Reached when execl fails. The status 127 makes the parent's check fail, and _exit skips
      // the exit handlers and buffered output inherited from the parent.
      _exit(127);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "status " << Status;
    return;
  }
  const String Text = u"Call kvDrawingMLPresetGeom.InitPresetGeom before using PresetShapeDefinitions.";
  TXMLDocument D;
  D.LoadFromXML(u"<xml/>");
  const std::function<void()> Uses[] = {
      [] { PresetShapeDefinitions(); },
      [&] { CopyPresetGeometry(D.DocumentElement(), u"rect"); },
      [] { PresetShapeXMLDocument(u"rect", true); },
      [] { NewShapeDrawingML(u"<spPr><prstGeom prst=\"rect\"/></spPr>"); },
  };
  for (const auto& Use : Uses) EXPECT_EQ(Raises<EkvDrawingMLException>(Use), Text);
  // Custom geometry needs no presets.
  EXPECT_NO_THROW(NewShapeDrawingML(CustomBox));
}

TEST(PresetGeometries, PresetShapeXMLDocumentBothWays) {
  LoadPresets();
  // This form merely names the preset; its definition is not copied into the document.
  std::unique_ptr<TXMLDocument> D = PresetShapeXMLDocument(u"star5", false);
  EXPECT_EQ(D->DocumentElement()->XML(),
            u"<xml xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
            u"xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:spPr><a:prstGeom prst=\"star5\"/>"
            u"</p:spPr></xml>");
  // This form copies the definition in an element named after the preset, one level below
  // custGeom, and records the name in an attribute. It therefore needs the name to exist, as the
  // last check shows.
  D = PresetShapeXMLDocument(u"star5", true);
  IXMLNodeRef Geom = D->DocumentElement()->ChildNodes()->First()->ChildNodes()->First();
  EXPECT_EQ(Geom->NodeName(), u"a:custGeom");
  EXPECT_EQ(VarToStr(Geom->Attributes(u"kvmlFromDMLPreset")), u"star5");
  ASSERT_EQ(Geom->ChildNodes()->Count(), 1);
  EXPECT_EQ(Geom->ChildNodes()->First()->LocalName(), u"star5");
  EXPECT_EQ(Raises<EkvDrawingMLException>([] { PresetShapeXMLDocument(u"star55", true); }),
            u"Preset geometry for shape named \"star55\" does not exist.");
}

// Mutated preset and custom geometry (cut short, bytes flipped, tokens swapped) raises only
// the parser's and the geometry's exceptions, and never crashes or leaks.
TEST(ShapeDrawingMLFuzz, MutatedGeometryRaisesOnlyTheExpectedClasses) {
  LoadPresets();
  std::vector<String> Seeds{CustomBox,
                            u"<spPr><prstGeom prst=\"wedgeRoundRectCallout\"><avLst>"
                            u"<gd name=\"adj1\" fmla=\"val -20833\"/></avLst></prstGeom></spPr>"};
  for (const char16_t* Name : {u"trapezoid", u"arc", u"gear9", u"curvedDownArrow"})
    Seeds.push_back(PresetShapeXMLDocument(Name, true)->DocumentElement()->ChildNodes()->First()->XML());
  const String Tokens[] = {u"w",        u"h",   u"adj",  u"x1", u"0",   u"-1", u"1e39",  u"NAN",
                           u"INF",      u"wd0", u"sqrt", u"*/", u"at2", u"gd", u"avLst", u"prstGeom",
                           u"custGeom", u"\"",  u"<",    u">",  u"/",   u" "};
  // The seed is fixed and the choices use plain remainders rather than library distributions, so a
  // failing input turns up again on the next run.
  std::mt19937 Rng(20261228);
  int32_t Accepted = 0;
  for (int32_t Round = 0; Round < 3000; ++Round) {
    String S = Seeds[Rng() % Seeds.size()];
    for (int32_t M = 0, N = 1 + Rng() % 4; M < N; ++M) {
      // S must not be empty here, or the remainder would divide by zero; the check at the end of
      // the loop body guarantees this for the next mutation.
      size_t At = Rng() % S.size();
      switch (Rng() % 3) {
        // Keeps the text before At and nine tenths of the rest: with 100 characters and At 50, 50
        // + 45 = 95 remain. A single cut thus removes about a tenth at most.
        case 0: S.resize(At + (S.size() - At) * 9 / 10); break;
        // Flips one of the seven lowest bits, so an ASCII character stays within ASCII.
        case 1: S[At] = static_cast<char16_t>(S[At] ^ (1u << (Rng() % 7))); break;
        default: {
          const String& T = Tokens[Rng() % std::size(Tokens)];
          // Overwrites one to four characters, fewer at the end of the text, with a token that may
          // be longer or shorter, so the length can change.
          S.replace(At, std::min<size_t>(S.size() - At, 1 + Rng() % 4), T);
        }
      }
      if (S.empty()) S = u"<";
    }
    try {
      Ref<IkvShapeDrawingML> G = NewShapeDrawingML(S);
      G->SetEmuExtent(1000, 99999);
      AllValues(G);
      ++Accepted;
    } catch (const EDOMParseError&) {
    } catch (const EkvDrawingMLException&) {
    } catch (const EkvDrawingMLFmlaException&) {
    } catch (const EkvDrawingMLValException&) {
    } catch (const Exception& Ex) {
      ADD_FAILURE() << UTF16ToUTF8(Ex.ClassName()) << ": " << UTF16ToUTF8(Ex.Message()) << "\n" << UTF16ToUTF8(S);
    }
  }
  // The mutations leave enough documents whole for the geometry's own checks to be reached.
  EXPECT_GT(Accepted, 30);
}

}  // namespace
