/*
 * Checks the XML document and its nodes: loading, walking, editing, saving, namespaces, and the
 * limits on entities and nesting. A typical test loads a short text, reaches nodes from the
 * document element, changes the tree and compares the written XML. Node references stay usable
 * after their node leaves the tree or the document loads another text, and several tests depend on
 * that. Where namespaces matter the result is also loaded again, because text that merely looks
 * right may not parse.
 */
#include "Xml.XMLDoc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "System.Classes.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

namespace {

TEST(XMLDocument, LoadsWalksAndReadsAttributes) {
  TXMLDocument D;
  EXPECT_FALSE(D.Active());
  D.LoadFromXML(
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<settings version=\"1.0\" src=\"PC\">\n"
      u"  <sortfield>title</sortfield>\n  <sortorder>1</sortorder>\n  <empty/>\n</settings>");
  // ASSERT stops the test here, since the lines below would follow an empty reference.
  ASSERT_TRUE(D.Active());
  IXMLNodeRef Root = D.DocumentElement();
  ASSERT_TRUE(Root);
  EXPECT_EQ(Root->NodeName(), u"settings");
  EXPECT_EQ(VarToStr(Root->Attributes(u"version")), u"1.0");
  // A missing attribute reads as null, not as empty text, so the two can be told apart.
  EXPECT_TRUE(VarIsNull(Root->Attributes(u"missing")));
  // White space between elements is not kept as nodes.
  IXMLNodeListRef Children = Root->ChildNodes();
  ASSERT_EQ(Children->Count(), 3);
  EXPECT_EQ(Children->IndexOf(u"sortorder"), 1);
  EXPECT_EQ(Children->IndexOf(u"nothing"), -1);
  // A failed search returns an empty reference, while an index out of range raises, as Nodes(3)
  // does below.
  EXPECT_FALSE(Children->FindNode(u"nothing"));
  EXPECT_EQ(Children->FindNode(u"sortfield")->Text(), u"title");
  EXPECT_TRUE(Children->Nodes(0)->IsTextElement());
  EXPECT_FALSE(Children->Nodes(2)->HasChildNodes());
  EXPECT_EQ(VarToStr(Root->ChildValues(u"sortorder")), u"1");
  EXPECT_TRUE(VarIsNull(Root->ChildValues(u"nothing")));
  EXPECT_THROW(Children->Nodes(3), EListError);
  EXPECT_EQ(Children->Nodes(1)->ParentNode()->NodeName(), u"settings");
  // The root reports no parent node although it belongs to the document.
  EXPECT_FALSE(Root->ParentNode());
}

TEST(XMLDocument, PrefixedNamesAndSiblings) {
  TXMLDocument D;
  // The root has three children: an element, a text and an element. The sibling checks below count
  // on this order.
  D.LoadFromXML(u"<p:sp xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:first a:id=\"1\"/>text<a:last/></p:sp>");
  IXMLNodeRef Root = D.DocumentElement();
  EXPECT_EQ(Root->LocalName(), u"sp");
  IXMLNodeRef First = Root->ChildNodes()->First();
  IXMLNodeRef Last = Root->ChildNodes()->Last();
  EXPECT_EQ(First->LocalName(), u"first");
  EXPECT_EQ(First->AttributeNodes()->First()->LocalName(), u"id");
  EXPECT_FALSE(First->PreviousSibling());
  EXPECT_FALSE(Last->NextSibling());
  // Text between elements is a sibling too.
  EXPECT_EQ(First->NextSibling()->NodeType(), ntText);
  EXPECT_EQ(First->NextSibling()->LocalName(), u"#text");
  EXPECT_EQ(Last->PreviousSibling()->PreviousSibling()->LocalName(), u"first");
  EXPECT_FALSE(First->AttributeNodes()->First()->NextSibling());
  EXPECT_TRUE(Last->PreviousSibling()->PreviousSibling()->IsSameNode(First));
  EXPECT_FALSE(Last->IsSameNode(First));
  // An empty reference is accepted and matches no node.
  EXPECT_FALSE(Last->IsSameNode(IXMLNodeRef()));
}

TEST(XMLDocument, BuildsSavesAndLoadsAgainThroughAStream) {
  TXMLDocument D;
  // Activating without a load gives an empty document that can take a root.
  D.SetActive(true);
  IXMLNodeRef Root = D.AddChild(u"layout");
  Root->SetAttribute(u"name", Variant(String(u"a \"quoted\" <name> & more")));
  IXMLNodeRef Col = Root->AddChild(u"column");
  // The text contains what looks like a tag and an entity. Both have to be escaped when written,
  // or "&amp;" would come back as a bare "&".
  Col->SetText(u"<b>&amp; not markup</b> \u00E9\U0001F600");
  TMemoryStream M;
  D.SaveToStream(M);
  // Writing left the position at the end, so it is set back for the load to find the saved bytes.
  M.SetPosition(0);
  TXMLDocument E;
  E.LoadFromStream(M);
  IXMLNodeRef R = E.DocumentElement();
  EXPECT_EQ(VarToStr(R->Attributes(u"name")), u"a \"quoted\" <name> & more");
  EXPECT_EQ(R->ChildNodes()->First()->Text(), u"<b>&amp; not markup</b> \u00E9\U0001F600");
  EXPECT_EQ(E.Version(), u"1.0");
  // Assigning null removes the attribute instead of storing an empty value.
  Root->SetAttribute(u"name", Null());
  EXPECT_FALSE(Root->HasAttribute(u"name"));
}

TEST(XMLDocument, BrokenTextRaisesAndLeavesTheDocumentInactive) {
  TXMLDocument D;
  EXPECT_THROW(D.LoadFromXML(u"<a><b></a>"), EDOMParseError);
  EXPECT_FALSE(D.Active());
  // An empty text has no root element, so it is an error and not an empty document.
  EXPECT_THROW(D.LoadFromXML(u""), EDOMParseError);
}

TEST(XMLDocument, NodesOutliveAReload) {
  TXMLDocument D;
  D.LoadFromXML(u"<a><b>x</b></a>");
  // Held across the next load, which replaces the tree it came from.
  IXMLNodeRef B = D.DocumentElement()->ChildNodes()->First();
  D.LoadFromXML(u"<c/>");
  EXPECT_EQ(B->Text(), u"x");
  TXMLDocument Other;
  Other.LoadFromXML(u"<z/>");
  // B still belongs to D, and a node of one document is not accepted into the tree of another.
  EXPECT_THROW(Other.DocumentElement()->ChildNodes()->Add(B), EXMLDocError);
}

// The text of a document after a save and a fresh load, so that a namespace the tree uses
// but does not declare shows as a load error instead of passing unnoticed.
String Reloaded(TXMLDocument& D) {
  TXMLDocument E;
  E.LoadFromXML(D.XML());
  // Returns the root's text only, so anything written before the root stays out of the
  // comparisons.
  return E.DocumentElement()->XML();
}

TEST(XMLDocumentNamespaces, NewElementsTakeThePrefixInScopeOrDeclareTheirOwn) {
  const String A = u"urn:a", P = u"urn:p";
  struct Case {
    const char* What;
    TXMLDocOptions Options;
    const char16_t* TagName;
    // When empty, the namespace is to come from the prefix in TagName.
    String URI;
    const char16_t* NodeName;  // nullptr: refused
    // Whether the new element carries an xmlns declaration of its own.
    bool DeclaresItself;
  };
  // The parent sees urn:p as the default namespace and "a" bound to urn:a. So "sp" in urn:p needs
  // nothing, and "ext" in urn:a becomes "a:ext" through doAutoPrefix. Without that option it stays
  // "ext" and declares urn:a as its default. "x" in urn:q gets the generated prefix NS1, or a new
  // default without doAutoPrefix. A namespace not in scope is refused when doNamespaceDecl is off,
  // and so is an unknown prefix without a URI.
  const Case Cases[] = {
      {"prefix in scope", {doNamespaceDecl, doAutoPrefix}, u"a:ext", A, u"a:ext", false},
      {"prefix looked up", {doNamespaceDecl, doAutoPrefix}, u"ext", A, u"a:ext", false},
      {"prefix only", {}, u"a:ext", u"", u"a:ext", false},
      {"default namespace", {doNamespaceDecl, doAutoPrefix}, u"sp", P, u"sp", false},
      {"new prefix", {doNamespaceDecl, doAutoPrefix}, u"q:x", u"urn:q", u"q:x", true},
      {"prefix bound elsewhere", {doNamespaceDecl}, u"a:x", u"urn:q", u"a:x", true},
      {"generated prefix", {doNamespaceDecl, doAutoPrefix}, u"x", u"urn:q", u"NS1:x", true},
      {"new default", {doNamespaceDecl}, u"x", u"urn:q", u"x", true},
      {"prefixed without auto-prefix", {doNamespaceDecl}, u"ext", A, u"ext", true},
      {"undeclared without decl", {doAutoPrefix}, u"x", u"urn:q", nullptr, false},
      {"unknown prefix", {doNamespaceDecl, doAutoPrefix}, u"z:x", u"", nullptr, false},
      {"bad name", {doNamespaceDecl, doAutoPrefix}, u"a:1x", A, nullptr, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TXMLDocument D;
    D.SetOptions(C.Options);
    D.LoadFromXML(u"<sp xmlns=\"urn:p\" xmlns:a=\"urn:a\"><a:xfrm/></sp>");
    IXMLNodeRef Parent = D.DocumentElement()->ChildNodes()->First();
    if (!C.NodeName) {
      EXPECT_THROW(Parent->AddChild(C.TagName, C.URI), EXMLDocError);
      // A refused call must leave the parent as it was, without a half-made child.
      EXPECT_FALSE(Parent->HasChildNodes());
      continue;
    }
    IXMLNodeRef N = Parent->AddChild(C.TagName, C.URI);
    EXPECT_EQ(N->NodeName(), C.NodeName);
    // The rows that succeed with an empty URI use the prefix "a", so urn:a is the namespace to
    // expect.
    EXPECT_EQ(N->NamespaceURI(), C.URI.empty() ? A : C.URI);
    // The text of a node in the tree leaves out what its ancestors declare, so an xmlns found here
    // belongs to the element itself.
    EXPECT_EQ(N->XML().find(u"xmlns") != String::npos, C.DeclaresItself) << UTF16ToUTF8(N->XML());
    // What was written reads back in the same namespace.
    TXMLDocument E;
    E.LoadFromXML(D.XML());
    // The path goes from the root to a:xfrm and on to the new element.
    IXMLNodeRef Back = E.DocumentElement()->ChildNodes()->First()->ChildNodes()->First();
    EXPECT_EQ(Back->NamespaceURI(), N->NamespaceURI());
    EXPECT_EQ(Back->LocalName(), N->LocalName());
  }
}

TEST(XMLDocumentNamespaces, DeclaredPrefixesAndPrefixedNames) {
  TXMLDocument D;
  D.SetActive(true);
  IXMLNodeRef Root = D.AddChild(u"xml");
  Root->DeclareNamespace(u"a", u"urn:a");
  Root->DeclareNamespace(u"a", u"urn:a");  // again with the same URI: nothing changes
  // A prefix already declared on an element cannot be bound to a second URI, since names using it
  // would change their meaning.
  EXPECT_THROW(Root->DeclareNamespace(u"a", u"urn:other"), EXMLDocError);
  EXPECT_THROW(Root->DeclareNamespace(u"b", u""), EXMLDocError);
  // The prefix is found on the parent, so the written XML holds one declaration and not two.
  IXMLNodeRef Geom = Root->AddChild(u"a:custGeom", u"urn:a");
  EXPECT_EQ(Geom->Prefix(), u"a");
  EXPECT_EQ(Geom->LocalName(), u"custGeom");
  EXPECT_EQ(Root->XML(), u"<xml xmlns:a=\"urn:a\"><a:custGeom/></xml>");
  // Plain elements and text have no namespace.
  EXPECT_EQ(Root->NamespaceURI(), u"");
  EXPECT_EQ(Root->Prefix(), u"");
  Geom->SetText(u"t");
  EXPECT_EQ(Geom->ChildNodes()->First()->NamespaceURI(), u"");
  // An element made by the document declares its own namespace.
  IXMLNodeRef Free = D.CreateElement(u"p:sp", u"urn:p");
  EXPECT_EQ(Free->XML(), u"<p:sp xmlns:p=\"urn:p\"/>");
  // Creating an element does not place it: it has no parent until it is added to a list.
  EXPECT_FALSE(Free->ParentNode());
}

TEST(XMLDocumentEditing, InsertRemoveAndMoveChildren) {
  TXMLDocument D;
  D.LoadFromXML(u"<r><a/><b/><c/></r>");
  IXMLNodeRef R = D.DocumentElement();
  IXMLNodeListRef L = R->ChildNodes();
  // Joins the child names into one string. It reads the list L afresh at each call, so L has to
  // follow the edits made to the tree.
  auto Names = [&] {
    String S;
    for (int32_t I = 0; I < L->Count(); ++I) S += L->Nodes(I)->NodeName();
    return S;
  };
  L->Insert(0, D.CreateElement(u"x"));
  EXPECT_EQ(Names(), u"xabc");
  // An index equal to Count appends. One past that raises.
  L->Insert(L->Count(), D.CreateElement(u"y"));
  EXPECT_EQ(Names(), u"xabcy");
  // The node at 4 is taken out and put in at 2, so "xabcy" becomes "xaybc" and Count stays 5.
  L->Insert(2, L->Nodes(4));  // a child moves within its list
  EXPECT_EQ(Names(), u"xaybc");
  EXPECT_THROW(L->Insert(7, D.CreateElement(u"z")), EListError);
  EXPECT_THROW(L->Insert(-1, D.CreateElement(u"z")), EListError);

  IXMLNodeRef B = L->Nodes(3);
  // Remove returns the index the node had, or -1 when it is not in the list.
  EXPECT_EQ(L->Remove(B), 3);
  EXPECT_EQ(L->Remove(B), -1);
  EXPECT_FALSE(B->ParentNode());
  EXPECT_FALSE(B->NextSibling());
  EXPECT_EQ(Names(), u"xayc");
  L->Delete(0);
  // Three children are left, so 3 is one past the last index.
  EXPECT_THROW(L->Delete(3), EListError);
  EXPECT_EQ(Names(), u"ayc");
  L->Insert(1, B);  // a removed child can come back
  EXPECT_EQ(Names(), u"abyc");
  EXPECT_TRUE(B->ParentNode()->IsSameNode(R));

  // A node cannot go below itself; text nodes placed side by side stay two nodes.
  IXMLNodeRef A = L->First();
  // R is the parent of A, so adding it here would close a loop in the tree.
  EXPECT_THROW(A->ChildNodes()->Add(R), EXMLDocError);
  A->ChildNodes()->Add(D.CreateNode(u"one", ntText));
  IXMLNodeRef Two = D.CreateNode(u"two", ntText);
  // Were the texts joined, Two would no longer be a node of its own, and the count and its text
  // below would be wrong.
  A->ChildNodes()->Add(Two);
  EXPECT_EQ(A->ChildNodes()->Count(), 2);
  EXPECT_EQ(Two->Text(), u"two");
  // The document holds one root.
  EXPECT_THROW(D.ChildNodes()->Add(D.CreateElement(u"second")), EXMLDocError);

  // Attributes: removing one keeps it usable, and it can be added to another element.
  R->SetAttribute(u"k", Variant(String(u"v")));
  IXMLNodeRef K = R->AttributeNodes()->First();
  EXPECT_EQ(R->AttributeNodes()->Remove(K), 0);
  EXPECT_FALSE(R->HasAttribute(u"k"));
  A->AttributeNodes()->Add(K);
  EXPECT_EQ(VarToStr(A->Attributes(u"k")), u"v");
  // Unlike a child, an attribute that is already in the list is not moved by a second insert.
  EXPECT_THROW(A->AttributeNodes()->Insert(0, K), EXMLDocError);
}

TEST(XMLDocumentEditing, ARemovedSubtreeKeepsTheNamespacesItUses) {
  TXMLDocument D;
  // Both prefixes are declared on the root only, so the subtree taken out below depends on its
  // parent for "a".
  D.LoadFromXML(u"<p:sp xmlns:p=\"urn:p\" xmlns:a=\"urn:a\"><a:xfrm a:rot=\"1\"><a:ext cx=\"1\"/></a:xfrm></p:sp>");
  IXMLNodeRef Xfrm = D.DocumentElement()->ChildNodes()->First();
  D.DocumentElement()->ChildNodes()->Remove(Xfrm);
  // The old root, where the prefixes were declared, goes; the removed subtree does not
  // refer to its declarations any more.
  D.SetDocumentElement(D.CreateElement(u"xml"));
  D.DocumentElement()->ChildNodes()->Add(Xfrm);
  // The declaration of "a" moved to the top of the subtree and serves a:rot and a:ext as well. "p"
  // is not used inside, so it is not copied.
  EXPECT_EQ(Reloaded(D), u"<xml><a:xfrm xmlns:a=\"urn:a\" a:rot=\"1\"><a:ext cx=\"1\"/></a:xfrm></xml>");
}

TEST(XMLDocumentEditing, CloneNodeCopiesDeepOrShallow) {
  TXMLDocument D;
  D.LoadFromXML(u"<r xmlns:a=\"urn:a\"><a:gd name=\"adj\" fmla=\"val 5\"><a:pt x=\"1\"/>t</a:gd></r>");
  IXMLNodeRef Gd = D.DocumentElement()->ChildNodes()->First();
  IXMLNodeRef Deep = Gd->CloneNode(true);
  IXMLNodeRef Shallow = Gd->CloneNode(false);
  EXPECT_FALSE(Deep->ParentNode());
  EXPECT_FALSE(Deep->IsSameNode(Gd));
  // Having no parent, the clone carries the declaration of "a" that the original takes from the
  // root.
  EXPECT_EQ(Deep->XML(), u"<a:gd xmlns:a=\"urn:a\" name=\"adj\" fmla=\"val 5\"><a:pt x=\"1\"/>t</a:gd>");
  // A shallow clone keeps the attributes and leaves out the child nodes.
  EXPECT_EQ(Shallow->XML(), u"<a:gd xmlns:a=\"urn:a\" name=\"adj\" fmla=\"val 5\"/>");
  // A clone is independent of its original.
  Deep->SetAttribute(u"fmla", Variant(String(u"val 6")));
  EXPECT_EQ(VarToStr(Gd->Attributes(u"fmla")), u"val 5");
  // Attributes can be cloned too, and the text of an attribute node is its value.
  IXMLNodeRef Attr = Gd->AttributeNodes()->First()->CloneNode(true);
  EXPECT_EQ(Attr->Text(), u"adj");
  EXPECT_FALSE(Attr->ParentNode());
  // Placed in the tree it keeps its own (now redundant) declaration.
  D.DocumentElement()->ChildNodes()->Add(Deep);
  EXPECT_EQ(Reloaded(D),
            u"<r xmlns:a=\"urn:a\"><a:gd name=\"adj\" fmla=\"val 5\"><a:pt x=\"1\"/>t</a:gd>"
            u"<a:gd xmlns:a=\"urn:a\" name=\"adj\" fmla=\"val 6\"><a:pt x=\"1\"/>t</a:gd></r>");
}

TEST(XMLDocument, EveryChangeGivesTheDocumentANewGeneration) {
  TXMLDocument D, Other;
  D.LoadFromXML(u"<r><a n=\"1\">t</a><b/></r>");
  Other.LoadFromXML(u"<r><a n=\"1\">t</a><b/></r>");
  IXMLNodeRef R = D.DocumentElement(), A = R->ChildNodes()->First();
  // Two documents loaded from the same text still have different generations, so equal numbers do
  // not arise from equal content.
  EXPECT_NE(R->DocumentGeneration(), Other.DocumentElement()->DocumentGeneration());
  struct Case {
    const char* What;
    std::function<void()> Change;
  };
  // The rows run in order on one tree and build on each other. "attribute removed" needs the
  // attribute set before it. "child moved" brings b to the front, so "child removed" deletes b and
  // leaves A in place. Replacing the root comes last because it takes R out of the document.
  const Case Cases[] = {
      {"attribute", [&] { A->SetAttribute(u"n", Variant(String(u"2"))); }},
      {"attribute removed", [&] { A->SetAttribute(u"n", Null()); }},
      {"text", [&] { A->SetText(u"u"); }},
      {"child added", [&] { A->AddChild(u"c"); }},
      {"child in a namespace", [&] { A->AddChild(u"q:c", u"urn:q"); }},
      {"namespace declared", [&] { R->DeclareNamespace(u"z", u"urn:z"); }},
      {"child moved", [&] { R->ChildNodes()->Insert(0, R->ChildNodes()->Last()); }},
      {"child removed", [&] { R->ChildNodes()->Delete(0); }},
      {"attribute node added", [&] { R->AttributeNodes()->Add(D.CreateNode(u"k", ntAttribute)); }},
      {"root replaced", [&] { D.SetDocumentElement(D.CreateElement(u"s")); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    // Read through A, which has to stay tied to its document even after the root is replaced.
    uint64_t Before = A->DocumentGeneration();
    // Reading changes nothing.
    R->XML();
    // Looking up an attribute that an earlier row removed must not count as a change either.
    A->Attributes(u"n");
    EXPECT_EQ(A->DocumentGeneration(), Before);
    C.Change();
    EXPECT_NE(A->DocumentGeneration(), Before);
  }
}

TEST(XMLDocument, AutoIndentIndentsTheTextOfANode) {
  TXMLDocument D;
  D.LoadFromXML(u"<r><a><b/></a></r>");
  EXPECT_EQ(D.DocumentElement()->XML(), u"<r><a><b/></a></r>");
  // The option acts when text is written, so the tree already loaded comes out indented without
  // another load.
  D.SetOptions(D.Options() + TXMLDocOptions{doNodeAutoIndent});
  EXPECT_EQ(D.DocumentElement()->XML(), u"<r>\n  <a>\n    <b/>\n  </a>\n</r>");
  // The option outlives a load.
  D.LoadFromXML(u"<r><a/></r>");
  EXPECT_EQ(D.DocumentElement()->XML(), u"<r>\n  <a/>\n</r>");
}

// Documents may declare a DTD with internal entities, but nothing outside the document
// is ever read, and entity expansion is bounded.
TEST(XMLDocumentSafety, InternalEntitiesExpandExternalOnesAreNeverRead) {
  const std::string Dir = lmrtest::MakeTempDir("xml");
  // The same marker word is in both files, so any outside read shows up as that word in the
  // document.
  lmrtest::WriteFileBytes(Dir + "/secret.txt", "TOPSECRET");
  lmrtest::WriteFileBytes(Dir + "/evil.dtd", "<!ENTITY leak \"TOPSECRET\">");
  const String Url = u"file://" + UTF8ToUTF16(Dir);

  TXMLDocument D;
  // Shows first that entities do expand, or the checks below would pass for the wrong reason.
  D.LoadFromXML(u"<!DOCTYPE r [<!ENTITY who \"World\">]><r>Hello &who;</r>");
  EXPECT_EQ(D.DocumentElement()->Text(), u"Hello World");

  // The rows try a file URL, a plain path, an external DTD, a parameter entity that pulls in the
  // DTD, and a network address.
  const String Docs[] = {
      u"<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + Url + u"/secret.txt\">]><r>[&ext;]</r>",
      u"<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + UTF8ToUTF16(Dir) + u"/secret.txt\">]><r>[&ext;]</r>",
      u"<!DOCTYPE r SYSTEM \"" + Url + u"/evil.dtd\"><r>[&leak;]</r>",
      u"<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + Url + u"/evil.dtd\"> %p;]><r>[&leak;]</r>",
      u"<!DOCTYPE r [<!ENTITY net SYSTEM \"http://127.0.0.1:9/x\">]><r>[&net;]</r>",
  };
  for (const String& Doc : Docs) {
    // A new document for each row, so that one outcome cannot affect the next.
    TXMLDocument X;
    try {
      X.LoadFromXML(Doc);
      // A load that succeeds is allowed, provided the marker does not appear in the markup or in
      // the text.
      EXPECT_EQ(X.XML().find(u"TOPSECRET"), String::npos) << UTF16ToUTF8(Doc);
      EXPECT_EQ(X.DocumentElement()->Text().find(u"TOPSECRET"), String::npos);
    } catch (const EDOMParseError&) {
      // Refusing the document is as good.
    }
  }
}

TEST(XMLDocumentSafety, EntityAmplificationIsRefused) {
  String Doc = u"<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  String Prev = u"lol";
  // Each level names the one before it ten times, so lol9 stands for 10^9 copies of "lol". That is
  // 3 billion characters from a document of about 760.
  for (int I = 1; I <= 9; ++I) {
    const String Name = u"lol" + IntToStr(I);
    String Value;
    for (int J = 0; J < 10; ++J) Value += u"&" + Prev + u";";
    Doc += u"<!ENTITY " + Name + u" \"" + Value + u"\">";
    Prev = Name;
  }
  Doc += u"]><lolz>&" + Prev + u";</lolz>";
  TXMLDocument D;
  EXPECT_THROW(D.LoadFromXML(Doc), EDOMParseError);
}

// Routines that walk a document recursively rely on the parser's depth limit.
TEST(XMLDocumentSafety, NestingPastTheParsersLimitIsRefused) {
  // Builds Depth elements, each inside the one before, with the closing tags in a second loop.
  auto Nested = [](int Depth) {
    String S;
    for (int I = 0; I < Depth; ++I) S += u"<a>";
    for (int I = 0; I < Depth; ++I) S += u"</a>";
    return S;
  };
  TXMLDocument D;
  D.LoadFromXML(Nested(200));
  EXPECT_TRUE(D.Active());
  // 200 levels load and 300 do not, so the limit lies between them.
  EXPECT_THROW(D.LoadFromXML(Nested(300)), EDOMParseError);
  // A depth far past the limit has to end in the same exception and not in an exhausted stack.
  EXPECT_THROW(D.LoadFromXML(Nested(100000)), EDOMParseError);
  // The document was active after the 200-level load. A failed load does not keep that earlier
  // content.
  EXPECT_FALSE(D.Active());
}

}  // namespace
