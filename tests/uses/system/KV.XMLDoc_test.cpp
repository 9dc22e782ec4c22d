#include "KV.XMLDoc.h"

#include <gtest/gtest.h>

namespace {

TEST(kvXMLDocument, AddElementAndAddAttribute) {
  TkvXMLDocument D;
  D.SetActive(true);
  IXMLNodeRef Root = D.AddChild(u"settings");
  IXMLNodeRef Field = D.AddElement(Root, u"sortfield", u"title");
  IXMLNodeRef Empty = D.AddElement(Root, u"filter", u"");
  D.AddAttribute(Root, u"version", u"1.0");
  D.AddAttribute(Root, u"src", u"PC");
  D.AddAttribute(Root, u"version", u"2.0");  // replaces

  EXPECT_EQ(Field->ParentNode()->NodeName(), u"settings");
  EXPECT_TRUE(Field->IsTextElement());
  EXPECT_FALSE(Empty->HasChildNodes());  // an empty value gives no text node
  EXPECT_EQ(Root->ChildNodes()->Count(), 2);
  EXPECT_EQ(Root->AttributeNodes()->Count(), 2);
  EXPECT_EQ(VarToStr(Root->Attributes(u"version")), u"2.0");
  EXPECT_EQ(Root->XML(), u"<settings version=\"2.0\" src=\"PC\"><sortfield>title</sortfield><filter/></settings>");

  TkvXMLDocument E;
  E.LoadFromXML(D.XML());
  EXPECT_EQ(VarToStr(E.DocumentElement()->Attributes(u"src")), u"PC");
  EXPECT_EQ(VarToStr(E.DocumentElement()->ChildValues(u"sortfield")), u"title");
}

}  // namespace
