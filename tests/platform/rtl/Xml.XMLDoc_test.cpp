#include "Xml.XMLDoc.h"

#include <gtest/gtest.h>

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
  ASSERT_TRUE(D.Active());
  IXMLNodeRef Root = D.DocumentElement();
  ASSERT_TRUE(Root);
  EXPECT_EQ(Root->NodeName(), u"settings");
  EXPECT_EQ(VarToStr(Root->Attributes(u"version")), u"1.0");
  EXPECT_TRUE(VarIsNull(Root->Attributes(u"missing")));
  // White space between elements is not kept as nodes.
  IXMLNodeListRef Children = Root->ChildNodes();
  ASSERT_EQ(Children->Count(), 3);
  EXPECT_EQ(Children->IndexOf(u"sortorder"), 1);
  EXPECT_EQ(Children->IndexOf(u"nothing"), -1);
  EXPECT_FALSE(Children->FindNode(u"nothing"));
  EXPECT_EQ(Children->FindNode(u"sortfield")->Text(), u"title");
  EXPECT_TRUE(Children->Nodes(0)->IsTextElement());
  EXPECT_FALSE(Children->Nodes(2)->HasChildNodes());
  EXPECT_EQ(VarToStr(Root->ChildValues(u"sortorder")), u"1");
  EXPECT_TRUE(VarIsNull(Root->ChildValues(u"nothing")));
  EXPECT_THROW(Children->Nodes(3), EListError);
  EXPECT_EQ(Children->Nodes(1)->ParentNode()->NodeName(), u"settings");
  EXPECT_FALSE(Root->ParentNode());
}

TEST(XMLDocument, PrefixedNamesAndSiblings) {
  TXMLDocument D;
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
  EXPECT_FALSE(Last->IsSameNode(IXMLNodeRef()));
}

TEST(XMLDocument, BuildsSavesAndLoadsAgainThroughAStream) {
  TXMLDocument D;
  D.SetActive(true);
  IXMLNodeRef Root = D.AddChild(u"layout");
  Root->SetAttribute(u"name", Variant(String(u"a \"quoted\" <name> & more")));
  IXMLNodeRef Col = Root->AddChild(u"column");
  Col->SetText(u"<b>&amp; not markup</b> \u00E9\U0001F600");
  TMemoryStream M;
  D.SaveToStream(M);
  M.SetPosition(0);
  TXMLDocument E;
  E.LoadFromStream(M);
  IXMLNodeRef R = E.DocumentElement();
  EXPECT_EQ(VarToStr(R->Attributes(u"name")), u"a \"quoted\" <name> & more");
  EXPECT_EQ(R->ChildNodes()->First()->Text(), u"<b>&amp; not markup</b> \u00E9\U0001F600");
  EXPECT_EQ(E.Version(), u"1.0");
  Root->SetAttribute(u"name", Null());
  EXPECT_FALSE(Root->HasAttribute(u"name"));
}

TEST(XMLDocument, BrokenTextRaisesAndLeavesTheDocumentInactive) {
  TXMLDocument D;
  EXPECT_THROW(D.LoadFromXML(u"<a><b></a>"), EDOMParseError);
  EXPECT_FALSE(D.Active());
  EXPECT_THROW(D.LoadFromXML(u""), EDOMParseError);
}

TEST(XMLDocument, NodesOutliveAReload) {
  TXMLDocument D;
  D.LoadFromXML(u"<a><b>x</b></a>");
  IXMLNodeRef B = D.DocumentElement()->ChildNodes()->First();
  D.LoadFromXML(u"<c/>");
  EXPECT_EQ(B->Text(), u"x");
  TXMLDocument Other;
  Other.LoadFromXML(u"<z/>");
  EXPECT_THROW(Other.DocumentElement()->ChildNodes()->Add(B), EXMLDocError);
}

// Documents may declare a DTD with internal entities, but nothing outside the document
// is ever read, and entity expansion is bounded.
TEST(XMLDocumentSafety, InternalEntitiesExpandExternalOnesAreNeverRead) {
  const std::string Dir = lmrtest::MakeTempDir("xml");
  lmrtest::WriteFileBytes(Dir + "/secret.txt", "TOPSECRET");
  lmrtest::WriteFileBytes(Dir + "/evil.dtd", "<!ENTITY leak \"TOPSECRET\">");
  const String Url = u"file://" + UTF8ToUTF16(Dir);

  TXMLDocument D;
  D.LoadFromXML(u"<!DOCTYPE r [<!ENTITY who \"World\">]><r>Hello &who;</r>");
  EXPECT_EQ(D.DocumentElement()->Text(), u"Hello World");

  const String Docs[] = {
      u"<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + Url + u"/secret.txt\">]><r>[&ext;]</r>",
      u"<!DOCTYPE r [<!ENTITY ext SYSTEM \"" + UTF8ToUTF16(Dir) + u"/secret.txt\">]><r>[&ext;]</r>",
      u"<!DOCTYPE r SYSTEM \"" + Url + u"/evil.dtd\"><r>[&leak;]</r>",
      u"<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + Url + u"/evil.dtd\"> %p;]><r>[&leak;]</r>",
      u"<!DOCTYPE r [<!ENTITY net SYSTEM \"http://127.0.0.1:9/x\">]><r>[&net;]</r>",
  };
  for (const String& Doc : Docs) {
    TXMLDocument X;
    try {
      X.LoadFromXML(Doc);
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
  auto Nested = [](int Depth) {
    String S;
    for (int I = 0; I < Depth; ++I) S += u"<a>";
    for (int I = 0; I < Depth; ++I) S += u"</a>";
    return S;
  };
  TXMLDocument D;
  D.LoadFromXML(Nested(200));
  EXPECT_TRUE(D.Active());
  EXPECT_THROW(D.LoadFromXML(Nested(300)), EDOMParseError);
  EXPECT_THROW(D.LoadFromXML(Nested(100000)), EDOMParseError);
  EXPECT_FALSE(D.Active());
}

}  // namespace
