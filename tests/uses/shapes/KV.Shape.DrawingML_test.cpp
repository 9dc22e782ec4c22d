/*
 * Evaluates guide formulas with TkvDrawingMLGuides and checks the values, the error messages and
 * what the value cache holds afterwards. The fixture creates gd elements in a document and appends
 * the nodes to the two guide lists; CalcValue then resolves a name, evaluates its arguments first
 * and caches results under their names together with the arguments they came from. A cached value
 * hides later edits of its node, so a test edits, removes the name from the cache and only then
 * calculates again. Until a test changes the extent, the shape measures 1905000 by 1905000 EMU.
 */
#include "KV.Shape.DrawingML.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "KV.Shape.DrawingML.Utils.h"
#include "System.SysUtils.h"
#include "System.Variants.h"
#include "Xml.XMLDoc.h"

namespace {

// A geometry's guide lists made from gd elements, as validation lists them.
class Guides : public ::testing::Test {
 protected:
  // Each pair is a gd's name and formula; avLst entries first, then gdLst.
  void Load(std::initializer_list<std::pair<const char16_t*, const char16_t*>> AdjustValues,
            std::initializer_list<std::pair<const char16_t*, const char16_t*>> GuideList) {
    // The document is replaced, but the lists of G are only appended to. A second call within one
    // test would leave the first call's nodes in front.
    Doc.LoadFromXML(u"<custGeom><avLst/><gdLst/></custGeom>");
    IXMLNodeRef Av = Doc.DocumentElement()->ChildNodes()->Nodes(0);
    IXMLNodeRef Gd = Doc.DocumentElement()->ChildNodes()->Nodes(1);
    for (auto [Name, Fmla] : AdjustValues) G.AdjustValues().push_back(Add(Av, Name, Fmla));
    for (auto [Name, Fmla] : GuideList) G.Guides().push_back(Add(Gd, Name, Fmla));
  }
  static IXMLNodeRef Add(const IXMLNodeRef& Parent, const char16_t* Name, const char16_t* Fmla) {
    IXMLNodeRef N = Parent->AddChild(u"gd");
    N->SetAttribute(u"name", Variant(String(Name)));
    // A null formula leaves the attribute out, which is a different case from an empty one: the
    // two give different error messages.
    if (Fmla) N->SetAttribute(u"fmla", Variant(String(Fmla)));
    return N;
  }
  // Returns the message if F throws an E, and otherwise a text saying what happened instead, so
  // the comparison itself reports a wrong class or a missing exception. E has to be caught before
  // its base class.
  template <typename E>
  static String Raises(const std::function<void()>& F) {
    try {
      F();
    } catch (const E& Ex) {
      return Ex.Message();
    } catch (const Exception& Ex) {
      return u"wrong class: " + String(Ex.ClassName()) + u": " + Ex.Message();
    }
    return u"no exception";
  }
  // Asks the cache directly and evaluates nothing, so the question does not change the answer.
  bool Cached(const String& Name) {
    Ref<ICachedMLValue> V;
    return G.CachedValues()->TryGetValue(Name, V);
  }

  TXMLDocument Doc;
  // Declared after Doc and so destroyed before it, which releases the node references while the
  // document still exists.
  TkvDrawingMLGuides G;
};

TEST_F(Guides, OperatorsOnATable) {
  struct Case {
    const char16_t* Fmla;
    float Value;
  } Cases[] = {
      {u"*/ 3 4 2", 6},
      {u"*/ 3 4 0", 0},
      {u"+- 3 4 10", -3},
      {u"+/ 3 5 2", 4},
      {u"+/ 3 5 0", 0},
      {u"?: 1 7 9", 7},
      {u"?: 0 7 9", 9},
      {u"?: -1 7 9", 9},
      {u"abs -4.5", 4.5f},
      {u"abs 4.5", 4.5f},
      {u"at2 0 -5", 16200000},
      {u"at2 0 5", 5400000},
      {u"at2 0 0", 0},
      {u"at2 1 -1", -2700000},
      {u"at2 -1 0", 10800000},
      {u"cat2 10 3 4", 6},
      {u"cos 10 5400000", 0},
      {u"cos 10 10800000", -10},
      {u"max 3 4", 4},
      {u"max 4 3", 4},
      {u"min 3 4", 3},
      {u"min 4 3", 3},
      {u"mod 2 3 6", 7},
      {u"pin 0 150000 100000", 100000},
      {u"pin 200 100 150", 200},
      {u"pin 0 50 100", 50},
      {u"sat2 10 3 4", 8},
      {u"sin 10 5400000", 10},
      {u"sin 10 -1800000", -5},
      {u"sqrt 16", 4},
      {u"tan 10 2700000", 10},
      {u"val 0.25", 0.25f},
      {u"val -1e3", -1000},
      // Spaces collapse before the text is split.
      {u"*/  3   4  2", 6},
      // Built-ins at the default extent of 1905000 x 1905000.
      {u"*/ w 1 2", 952500},
      {u"+- hc vc 0", 1905000},
      {u"val wd10", 190500},
      {u"val ssd4", 476250},
      {u"+- cd2 cd4 cd8", 13500000},
      {u"+- 3cd4 3cd8 0", 24300000},
      {u"+- 5cd8 7cd8 0", 32400000},
      {u"+- r b l", 3810000},
      {u"+- ls ss t", 3810000},
  };
  for (const Case& C : Cases) {
    Doc.LoadFromXML(u"<gdLst/>");
    // The node is in neither list of G: EvaluateGuide takes a node directly, without looking up
    // its name.
    IXMLNodeRef N = Add(Doc.DocumentElement(), u"g", C.Fmla);
    TCacheDependencyList Deps;
    float V = 0;
    ASSERT_NO_THROW(V = G.EvaluateGuide(N, Deps)) << UTF16ToUTF8(C.Fmla);
    // The relative part allows for float precision at large angles, where neighbouring values near
    // 16200000 lie 1 apart. The absolute part covers an expected 0, such as the cosine of a right
    // angle.
    EXPECT_NEAR(V, C.Value, std::abs(C.Value) * 1e-6 + 1e-4) << UTF16ToUTF8(C.Fmla);
  }
}

TEST_F(Guides, GuidesSeeEarlierGuidesAndAdjustValuesSeeEarlierAdjustValues) {
  // A formula sees only what stands before it. adj3 asks for a guide, adj4 and x3 for later
  // entries, and x4 for itself; each has to fail. The last two guides reuse the name of an adjust
  // value and of a built-in.
  Load({{u"adj1", u"val 25000"},
        {u"adj2", u"*/ adj1 2 1"},
        {u"adj3", u"val x1"},
        {u"adj4", u"val adj5"},
        {u"adj5", u"val 1"}},
       {{u"x1", u"*/ w adj2 100000"},
        {u"x2", u"+- x1 adj1 0"},
        {u"x3", u"val x4"},
        {u"x4", u"val x4"},
        {u"adj1", u"val 7"},
        {u"w", u"val 3"}});
  using V = EkvDrawingMLValException;
  EXPECT_EQ(Raises<V>([&] { G.CalcValue(u"x3", nullptr); }), u"Guide \"x4\" not found");
  EXPECT_EQ(Raises<V>([&] { G.CalcValue(u"x4", nullptr); }), u"Node references self");
  EXPECT_EQ(Raises<V>([&] { G.CalcValue(u"adj3", nullptr); }), u"Guide \"x1\" not found");
  EXPECT_EQ(Raises<V>([&] { G.CalcValue(u"adj4", nullptr); }), u"Guide \"adj5\" not found");
  // Found, the value is written where asked; the name itself is not cached.
  float Out = 0;
  EXPECT_TRUE(G.GuideValueExists(u"x1", &Out));
  // adj2 is 25000 * 2 / 1 = 50000, so x1 is 1905000 * 50000 / 100000 = 952500.
  EXPECT_EQ(Out, 1905000 / 2);
  EXPECT_FALSE(Cached(u"x1"));
  EXPECT_EQ(G.CalcValue(u"x2", nullptr), 1905000 / 2 + 25000);
  EXPECT_EQ(G.CalcValue(u"adj2", nullptr), 50000);
  // A guide named like an adjust value, or like a built-in, is never used by that name.
  EXPECT_EQ(G.CalcValue(u"adj1", nullptr), 25000);
  EXPECT_EQ(G.CalcValue(u"w", nullptr), 1905000);
  EXPECT_EQ(Raises<V>([&] { G.CalcValue(u"nothing", nullptr); }), u"Guide \"nothing\" not found");
  EXPECT_EQ(Raises<V>([&] { G.CalcValue(u"", nullptr); }), u"Value expected");
  // Failures cache nothing for the failed token.
  EXPECT_FALSE(Cached(u"x3"));
  EXPECT_FALSE(Cached(u"x4"));

  // wd7 is in no list but is made up from the width and the number after wd. Without a number
  // there, the name is an ordinary one and is not found.
  EXPECT_TRUE(G.GuideValueExists(u"wd7", nullptr));
  EXPECT_FALSE(G.GuideValueExists(u"nothing", &Out));
  EXPECT_FALSE(G.GuideValueExists(u"wd", &Out));
  EXPECT_FALSE(G.GuideValueExists(u"wdx", &Out));
}

TEST_F(Guides, EachEvaluationReadsTheNamesAsTheyAreNow) {
  Load({}, {{u"g1", u"val 1"}, {u"g3", u"val 3"}});
  EXPECT_EQ(G.CalcValue(u"g1", nullptr), 1);
  // Renamed behind the back of G, which is not told. The next lookup still finds g2, because names
  // are read from the nodes at each evaluation.
  G.Guides()[0]->SetAttribute(u"name", Variant(u"g2"));
  EXPECT_EQ(G.CalcValue(u"g2", nullptr), 1);
  // The old node remains in the document but not in the list, and only the list counts. g3 was not
  // evaluated before, so no cached value can answer for it either.
  G.Guides()[1] = Add(Doc.DocumentElement()->ChildNodes()->Nodes(1), u"g4", u"val 4");
  EXPECT_EQ(G.CalcValue(u"g4", nullptr), 4);
  float V = 0;
  EXPECT_FALSE(G.GuideValueExists(u"g3", &V));
  EXPECT_EQ(G.FindGuideNode(u"g3", nullptr, false), nullptr);
}

TEST_F(Guides, FormulaTextsAreChecked) {
  // After collapsing, "val  1 " still ends in a space and so has an empty second argument. " val
  // 1" begins with one, which makes the operator empty and leaves nothing after "Unknown formula
  // ". A lone operator is refused like an empty text, before its name matters.
  Load({}, {{u"nofmla", nullptr},
            {u"one", u"val"},
            {u"trailing", u"val  1 "},
            {u"leading", u" val 1"},
            {u"many", u"*/ 1 2"},
            {u"op", u"pow 2 3"},
            {u"empty", u""}});
  using F = EkvDrawingMLFmlaException;
  struct Case {
    const char16_t *Name, *Message;
  } Cases[] = {{u"nofmla", u"Node does not have fmla attribute"},
               {u"one", u"Invalid formula"},
               {u"empty", u"Invalid formula"},
               {u"trailing", u"Invalid argument count in formula val 1 "},
               {u"leading", u"Unknown formula "},
               {u"many", u"Invalid argument count in formula */ 1 2"},
               {u"op", u"Unknown formula pow"}};
  for (const Case& C : Cases)
    EXPECT_EQ(Raises<F>([&] { G.CalcValue(C.Name, nullptr); }), String(C.Message)) << UTF16ToUTF8(C.Name);
}

TEST_F(Guides, AGuideDefinedAgainKeepsEachDefinitionsValue) {
  // The guides between two definitions read the first, later guides and the outside the last;
  // each definition is cached with its own dependants.
  Load({{u"adj", u"val 10"}},
       {{u"q", u"*/ adj 1 1"}, {u"u", u"+- q 0 0"}, {u"q", u"*/ adj 2 1"}, {u"v", u"+- q 0 0"}, {u"q", u"*/ v 3 1"}});
  // The second round has to give the same numbers although all three definitions share one name in
  // the cache.
  for (int32_t Round = 0; Round < 2; ++Round) {  // cold, then from the cache
    SCOPED_TRACE(Round);
    // In list order: q = 10 * 1 = 10, u = 10, q = 10 * 2 = 20, v = 20, q = 20 * 3 = 60. A single
    // value for q would make either u or v wrong.
    EXPECT_EQ(G.CalcValue(u"q", nullptr), 60);
    EXPECT_EQ(G.CalcValue(u"u", nullptr), 10);
    EXPECT_EQ(G.CalcValue(u"v", nullptr), 20);
  }
  EXPECT_TRUE(G.FindGuideNode(u"q", nullptr, false)->IsSameNode(G.Guides()[4]));
  // Searching from v, at index 3, finds the nearest q before it, at index 2, and not the last one.
  EXPECT_TRUE(G.FindGuideNode(u"q", G.Guides()[3], false)->IsSameNode(G.Guides()[2]));
  // A change of the adjust value reaches every definition's dependants.
  G.AdjustValues()[0]->SetAttribute(u"fmla", Variant(String(u"val 3")));
  // One removal has to clear u, v and all definitions of q. With adj = 3 they become u = 3, v = 3
  // * 2 = 6 and q = 6 * 3 = 18.
  G.CachedValues()->Remove({u"adj"});
  EXPECT_EQ(G.CalcValue(u"u", nullptr), 3);
  EXPECT_EQ(G.CalcValue(u"v", nullptr), 6);
  EXPECT_EQ(G.CalcValue(u"q", nullptr), 18);
}

TEST_F(Guides, ArgumentsPastTheOperatorsCountAreNotRead) {
  // x uses 5 + 0 - 2 and ignores the fourth argument; y would fail if the unknown name "nothing"
  // were looked up. In z the space at the end leaves an empty argument, which is refused even
  // though it lies past the count.
  Load({}, {{u"x", u"+- 5 0 2 0"}, {u"y", u"val 1 nothing"}, {u"z", u"+- 5 0  2 "}});
  EXPECT_EQ(G.CalcValue(u"x", nullptr), 3);
  EXPECT_EQ(G.CalcValue(u"y", nullptr), 1);
  // An empty argument still makes the formula invalid.
  EXPECT_EQ(Raises<EkvDrawingMLFmlaException>([&] { G.CalcValue(u"z", nullptr); }),
            u"Invalid argument count in formula +- 5 0 2 ");
}

TEST_F(Guides, ValuesAreCachedWithTheirArgumentsAsDependencies) {
  Load({{u"adj", u"val 50000"}}, {{u"x1", u"*/ w adj 100000"}, {u"x2", u"+- x1 0 0"}, {u"y1", u"*/ h 1 2"}});
  EXPECT_EQ(G.CalcValue(u"x2", nullptr), 952500);
  EXPECT_EQ(G.CalcValue(u"y1", nullptr), 952500);
  // Dependencies keep the order of the formula and its repeats, as the two zeros of x2 show.
  // Numbers are cached under their own text like names, but they and the built-ins depend on
  // nothing.
  struct Case {
    const char16_t* Name;
    TCacheDependencyList Deps;
  } Cases[] = {{u"x2", {u"x1", u"0", u"0"}},
               {u"x1", {u"w", u"adj", u"100000"}},
               {u"adj", {u"50000"}},
               {u"100000", {}},
               {u"50000", {}},
               {u"w", {}},
               {u"y1", {u"h", u"1", u"2"}}};
  for (const Case& C : Cases) {
    Ref<ICachedMLValue> V;
    ASSERT_TRUE(G.CachedValues()->TryGetValue(C.Name, V)) << UTF16ToUTF8(C.Name);
    EXPECT_EQ(V->GetDependencies(), C.Deps) << UTF16ToUTF8(C.Name);
  }
  // A cached value is returned although its node changed: only removal renews it.
  G.AdjustValues()[0]->SetAttribute(u"fmla", Variant(u"val 100000"));
  EXPECT_EQ(G.CalcValue(u"x2", nullptr), 952500);
  // Takes x1 and x2 along, since they were computed from adj; y1 depends only on h and numbers and
  // stays. With adj at 100000, x2 becomes the full width of 1905000.
  G.CachedValues()->Remove({u"adj"});
  EXPECT_EQ(G.CalcValue(u"x2", nullptr), 1905000);
  EXPECT_TRUE(Cached(u"y1"));
}

TEST_F(Guides, TheOverrideReplacesOneAdjustValue) {
  Load({{u"adj", u"val 50000"}}, {{u"x1", u"*/ w adj 100000"}});
  // The given number stands in for the formula of that node: 1905000 * 20000 / 100000 = 381000.
  // The formula is not read, so adj is cached without dependencies.
  G.SetOverrideAdjustHandle(G.AdjustValues()[0], 20000);
  EXPECT_EQ(G.CalcValue(u"x1", nullptr), 381000);
  Ref<ICachedMLValue> V;
  ASSERT_TRUE(G.CachedValues()->TryGetValue(u"adj", V));
  EXPECT_TRUE(V->GetDependencies().empty());
  // A null node ends the override. The removal after it is needed because adj is still cached with
  // the overriding 20000.
  G.SetOverrideAdjustHandle(IXMLNodeRef(), 0);
  G.CachedValues()->Remove({u"adj"});
  EXPECT_EQ(G.CalcValue(u"x1", nullptr), 952500);
}

TEST_F(Guides, NonFiniteValuesRaiseAndAreNotCached) {
  // The error names the token whose value is not finite, which need not be the guide asked for:
  // gInf fails at INF, and div at wd0. 1e39 fails as a literal because it exceeds the range of a
  // float, while big has valid arguments and fails on its own result.
  Load({}, {{u"neg", u"sqrt -1"},
            {u"big", u"*/ 1e30 1e30 1"},
            {u"gInf", u"val INF"},
            {u"gNan", u"+- 1 NAN 0"},
            {u"div", u"val wd0"},
            {u"lit", u"val 1e39"},
            {u"fine", u"val 2"}});
  struct Case {
    const char16_t *Name, *Message;
  } Cases[] = {{u"neg", u"Value of \"neg\" is not finite"},  {u"big", u"Value of \"big\" is not finite"},
               {u"gInf", u"Value of \"INF\" is not finite"}, {u"gNan", u"Value of \"NAN\" is not finite"},
               {u"div", u"Value of \"wd0\" is not finite"},  {u"lit", u"Value of \"1e39\" is not finite"},
               {u"hd0", u"Value of \"hd0\" is not finite"},  {u"-INF", u"Value of \"-INF\" is not finite"}};
  for (const Case& C : Cases) {
    EXPECT_EQ(Raises<EkvDrawingMLValException>([&] { G.CalcValue(C.Name, nullptr); }), String(C.Message))
        << UTF16ToUTF8(C.Name);
    EXPECT_FALSE(Cached(C.Name));
  }
  // A guide that exists but has no finite value raises here too; false is kept for names that are
  // not found.
  EXPECT_EQ(Raises<EkvDrawingMLValException>([&] { G.GuideValueExists(u"neg", nullptr); }),
            u"Value of \"neg\" is not finite");
  EXPECT_EQ(G.CalcValue(u"fine", nullptr), 2);
}

TEST_F(Guides, ALongChainIsRefusedPastTheNestingLimit) {
  Doc.LoadFromXML(u"<gdLst/>");
  IXMLNodeRef Parent = Doc.DocumentElement();
  G.Guides().push_back(Add(Parent, u"g0", u"val 1"));
  // Each guide adds 1 to the one before, so guide n has the value n + 1 and needs n + 1 nested
  // evaluations from an empty cache.
  for (int I = 1; I < 10000; ++I) {
    String Name = u"g" + IntToStr(I), Prev = u"g" + IntToStr(I - 1);
    G.Guides().push_back(Add(Parent, Name.c_str(), (u"+- " + Prev + u" 1 0").c_str()));
  }
  // g9999 down to g8976 are 1024 nested guides, and the next one is refused.
  EXPECT_EQ(Raises<EkvDrawingMLValException>([&] { G.CalcValue(u"g9999", nullptr); }),
            u"Guide \"g8975\" nests too deeply");
  // Nothing on the failed path was cached, and the depth count is back at zero: a chain
  // within the limit evaluates.
  EXPECT_FALSE(Cached(u"g8976"));
  EXPECT_EQ(G.CalcValue(u"g1000", nullptr), 1001);
  // Works only after the line above: g1000 is cached by then, so 1000 guides nest here. From an
  // empty cache it would take 2001, past the limit.
  EXPECT_EQ(G.CalcValue(u"g2000", nullptr), 2001);
}

TEST_F(Guides, AnExtentChangeRenewsWhatWasComputedFromThatAxis) {
  Load({}, {{u"x7", u"val wd7"}, {u"x8", u"+- wd8 0 0"}, {u"y3", u"val hd3"}, {u"s", u"val ssd5"}, {u"c", u"val cd4"}});
  // Fills the cache first, so that the checks below can tell dropped entries from kept ones.
  for (const char16_t* N : {u"x7", u"x8", u"y3", u"s", u"c"}) G.CalcValue(N, nullptr);
  // A zero leaves that axis as it is, and the result says whether the extent changed. Here the
  // height is the same, so nothing does.
  EXPECT_FALSE(G.ChangeEmuExtent(0, 1905000));
  EXPECT_TRUE(G.ChangeEmuExtent(700000, 0));
  EXPECT_EQ(G.EmuExtent(), TSizeF(700000, 1905000));
  // Every divisor of the width goes, whatever its divisor; the height's stay.
  EXPECT_EQ(G.CalcValue(u"x7", nullptr), 100000);
  EXPECT_EQ(G.CalcValue(u"x8", nullptr), 87500);
  EXPECT_EQ(G.CalcValue(u"s", nullptr), 140000);
  EXPECT_TRUE(Cached(u"y3"));
  EXPECT_TRUE(Cached(u"c"));
  // Only the height differs, so the width's values stay cached. The shorter side is now 300000,
  // which makes s 300000 / 5 = 60000.
  EXPECT_TRUE(G.ChangeEmuExtent(700000, 300000));
  EXPECT_FALSE(Cached(u"y3"));
  EXPECT_FALSE(Cached(u"s"));
  EXPECT_TRUE(Cached(u"x7"));
  EXPECT_EQ(G.CalcValue(u"y3", nullptr), 100000);
  EXPECT_EQ(G.CalcValue(u"s", nullptr), 60000);
  for (const char16_t* N : {u"w", u"h", u"hc", u"vc", u"r", u"b", u"ss", u"ls"}) G.CalcValue(N, nullptr);
  G.ChangeEmuExtent(800000, 0);
  // ss and ls depend on both axes and are dropped with either one, even though the shorter side is
  // still 300000 here.
  for (const char16_t* N : {u"w", u"hc", u"r", u"ss", u"ls"}) EXPECT_FALSE(Cached(N)) << UTF16ToUTF8(N);
  for (const char16_t* N : {u"h", u"vc", u"b"}) EXPECT_TRUE(Cached(N)) << UTF16ToUTF8(N);
  G.ChangeEmuExtent(0, 900000);
  for (const char16_t* N : {u"h", u"vc", u"b"}) EXPECT_FALSE(Cached(N)) << UTF16ToUTF8(N);
}

TEST_F(Guides, NumbersUseAPointWhateverTheDefaultFormat) {
  // The program's default number format may use a comma (the user's locale).
  TFormatSettings& FS = FormatSettings();
  const Char Saved = FS.DecimalSeparator;
  FS.DecimalSeparator = u',';
  Load({}, {{u"x", u"*/ 2.5 w 1"}, {u"y", u"val wd2.5"}});
  String Comma;
  float X = 0, Y = 0;
  // The results go into locals and all exceptions are swallowed, so the separator is restored
  // before the first check runs. After an exception the variables not yet set keep their initial
  // values, and the checks fail on those.
  try {
    X = G.CalcValue(u"x", nullptr);
    Y = G.CalcValue(u"y", nullptr);
    Comma = Raises<EkvDrawingMLValException>([&] { G.CalcValue(u"2,5", nullptr); });
  } catch (...) {
  }
  FS.DecimalSeparator = Saved;
  // 2.5 * 1905000 = 4762500 and 1905000 / 2.5 = 762000. With a comma the text is no number and is
  // looked up as a guide name instead.
  EXPECT_EQ(X, 4762500);
  EXPECT_EQ(Y, 762000);
  EXPECT_EQ(Comma, u"Guide \"2,5\" not found");
}

TEST_F(Guides, RandomFormulasRaiseOnlyTheFormulaAndValueErrors) {
  // Formulas of random tokens, some well formed, most not: each evaluation gives a finite
  // value or one of the two DrawingML errors, never anything else.
  const String Words[] = {u"*/",  u"+-",   u"+/",   u"?:",    u"abs", u"at2",  u"cat2", u"cos", u"max", u"min", u"mod",
                          u"pin", u"sat2", u"sin",  u"sqrt",  u"tan", u"val",  u"w",    u"h",   u"wd0", u"hd3", u"ssd",
                          u"0",   u"-1",   u"1e38", u"1e-45", u"INF", u"NAN",  u"g0",   u"g7",  u"a1",  u"",    u" ",
                          u"  ",  u"%s",   u"1,5",  u"2.5",   u"cd4", u"3cd4", u"g",    u"a0",  u"ls",  u"\t",  u"x"};
  // The fixed seed gives the same formulas in each run, so a failure can be repeated.
  std::mt19937 Rng(20261228);
  for (int Round = 0; Round < 200; ++Round) {
    TkvDrawingMLGuides Fresh;
    // Gives each round empty lists and an empty cache; the previous round's state is destroyed
    // with Fresh at the end of the loop body.
    std::swap(G, Fresh);
    Doc.LoadFromXML(u"<custGeom><avLst/><gdLst/></custGeom>");
    for (int I = 0; I < 12; ++I) {
      String F;
      // Joins one to five words with single spaces. An empty or blank word therefore also produces
      // runs of spaces and spaces at the ends.
      for (int T = 0, N = 1 + int(Rng() % 5); T < N; ++T) F += (T ? u" " : u"") + Words[Rng() % std::size(Words)];
      // The first three entries become a0 to a2 in avLst, the other nine g0 to g8 in gdLst, so
      // formulas can name earlier, later or missing entries.
      String Name = (I < 3 ? u"a" : u"g") + IntToStr(I < 3 ? I : I - 3);
      IXMLNodeRef Parent = Doc.DocumentElement()->ChildNodes()->Nodes(I < 3 ? 0 : 1);
      (I < 3 ? G.AdjustValues() : G.Guides()).push_back(Add(Parent, Name.c_str(), F.c_str()));
    }
    for (const char16_t* Name : {u"a0", u"a1", u"a2", u"g0", u"g3", u"g8", u"w", u"wd2"}) {
      try {
        EXPECT_TRUE(std::isfinite(G.CalcValue(Name, nullptr)));
        float V = 0;
        if (G.GuideValueExists(Name, &V)) {
          EXPECT_TRUE(std::isfinite(V));
        }
      } catch (const EkvDrawingMLFmlaException&) {
      } catch (const EkvDrawingMLValException&) {
      } catch (const Exception& E) {
        // Records the stray exception and goes on with the remaining names and rounds.
        ADD_FAILURE() << UTF16ToUTF8(String(E.ClassName()) + u": " + E.Message());
      }
    }
  }
}

}  // namespace
