#include "KV.DebugInspector.h"

#include "KV.Base.h"
#include "System.SysUtils.h"
#include "TestRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A writer on a memory stream and what it wrote so far.
struct Dump {
  explicit Dump(TWriteJSONMode Mode = TWriteJSONMode::Loose)
      : Stream(new TMemoryStream), W(MakeRef<TKVDebugWriter>(Stream, Mode, true)) {}
  std::string Text() const {
    return std::string(static_cast<const char*>(Stream->Memory()), static_cast<size_t>(Stream->Size()));
  }
  TMemoryStream* Stream;
  Ref<IKVDebugWriter> W;
};

TEST(DebugWriter, ObjectLayout) {
  Dump D;
  D.W->BeginObject(u"any")->Prop(u"a", 1, false)->Prop(u"b", u"t", true)->EndObject(true);
  // The closing brace stands at the indentation the last item's end wrote.
  EXPECT_EQ(D.Text(), "{\r\n  a: 1,\r\n  b: \"t\"\r\n  }\r\n");
  EXPECT_EQ(D.W->GetDepth(), 0);
  EXPECT_EQ(D.W->GetIndentStr(), u"");
}

TEST(DebugWriter, StrictQuotesNamesAndLooseQuotesOnlyNamesWithAColon) {
  Dump S(TWriteJSONMode::Strict);
  S.W->BeginObject(u"")->Prop(u"a", 1, false)->Prop(u"say \"hi\"", true, true)->EndObject(true);
  EXPECT_EQ(S.Text(), "{\r\n  \"a\": 1,\r\n  \"say \"\"hi\"\"\": True\r\n  }\r\n");

  Dump L;
  L.W->Prop(u"x:y", 2.5, true);
  EXPECT_EQ(L.Text(), "\"x:y\": 2.5\r\n");
}

TEST(DebugWriter, NilValueAndItemEnds) {
  Dump D;
  D.W->BeginList(u"")->Value(static_cast<TObject*>(nullptr), false)->Value(3, true)->EndList(true);
  EXPECT_EQ(D.Text(), "[\r\n  nil\r\n  ,\r\n  3\r\n  ]\r\n");
}

TEST(DebugWriter, MultiLineStrings) {
  Dump L;
  L.W->BeginObject(u"")->Prop(u"s", u"one\r\ntwo", true)->EndObject(true);
  EXPECT_EQ(L.Text(), "{\r\n  s: \r\n    \"one\\ntwo\"\r\n  }\r\n");

  Dump S(TWriteJSONMode::Strict);
  S.W->BeginObject(u"")->Prop(u"s", u"one\ntwo", true)->EndObject(true);
  EXPECT_EQ(S.Text(), "{\r\n  \"s\": \r\n    \"one\n    two\"\r\n  }\r\n");
}

struct Point {
  int X, Y;
};
enum TColour : uint8_t { clRed, clGreen, clBlue };

TEST(DebugWriter, GenericValuesSetsAndErrors) {
  Dump D;
  D.W->Prop(u"p").Value(Point{1, 2}, true);
  D.W->Prop(u"n").Value(int64_t{-5}, true);
  TTypeInfo Colour;
  Colour.Kind = tkEnumeration;
  Colour.OrdType = otUByte;
  Colour.EnumNames = {u"clRed", u"clGreen", u"clBlue"};
  D.W->SetValue(TSet<TColour>{clRed, clBlue}, &Colour, true);
  TTypeInfo Rec;
  Rec.Kind = tkRecord;
  D.W->SetValue(TSet<TColour>{clRed}, &Rec, true);
  EXPECT_EQ(D.Text(),
            "p: <ERROR: unexpected type kind \"tkRecord\">\r\n"
            "n: -5\r\n"
            "[\r\n  clRed,\r\n  clBlue\r\n  ]\r\n\r\n"
            "<ERROR: invalid data type for set element>\r\n");
}

// A small object graph: a node that writes itself, holding children, a string list and a
// link that may close a cycle.
class TNode : public TObject, public IDebugInspectable {
 public:
  explicit TNode(String AName) : Name(std::move(AName)) {}
  void DebugInspect(const Ref<IKVDebugWriter>& W) override {
    W->BeginObject(u"")->Prop(u"name", Name, false);
    W->Prop(u"tags", &Tags, false);
    W->Prop(u"kids", &Kids, false);
    W->Prop(u"link", Link, true);
    W->EndObject(false);
  }
  String Name;
  TStringList Tags;
  TkvObjectList Kids{true};
  TObject* Link = nullptr;
};

class TPlain : public TObject {};

TEST(DebugInspect, SmallGraph) {
  TNode Root(u"root");
  Root.Tags.Add(u"x");
  Root.Kids.Add(new TNode(u"kid"));
  Root.Kids.Add(new TPlain);
  Dump D;
  D.W->Inspect(&Root);
  const std::string T = D.Text();
  EXPECT_EQ(T.rfind("{\r\n  name: \"root\",\r\n  tags: [\r\n    \"x\",\r\n    ],\r\n  ,\r\n", 0), 0u) << T;
  EXPECT_NE(T.find("name: \"kid\""), std::string::npos) << T;
  EXPECT_NE(T.find("<ERROR: (anonymous namespace)::TPlain>"), std::string::npos) << T;
  EXPECT_NE(T.find("link: nil"), std::string::npos) << T;
  EXPECT_EQ(D.W->GetDepth(), 0) << "every bracket closed";
}

TEST(DebugInspect, CycleAndDepthEndInErrorMarks) {
  TNode A(u"a");
  auto* B = new TNode(u"b");
  A.Kids.Add(B);
  B->Link = &A;  // a -> b -> a
  Dump D;
  D.W->Inspect(&A);
  const std::string T = D.Text();
  EXPECT_NE(T.find("link: <ERROR: cycle>"), std::string::npos) << T;
  EXPECT_EQ(D.W->GetDepth(), 0);

  // A chain deeper than the limit, without cycles.
  TNode Top(u"0");
  TNode* Cur = &Top;
  for (int I = 1; I < 200; ++I) {
    auto* Next = new TNode(IntToStr(I));
    Cur->Kids.Add(Next);
    Cur = Next;
  }
  Dump Deep;
  Deep.W->Inspect(&Top);
  EXPECT_NE(Deep.Text().find("<ERROR: too deep>"), std::string::npos);
  EXPECT_EQ(Deep.Text().find("name: \"100\""), std::string::npos);
  EXPECT_EQ(Deep.W->GetDepth(), 0);

  // A shared child that is not a cycle is written each time.
  TNode Shared(u"shared");
  TNode Twice(u"twice");
  Twice.Kids.SetOwnsObjects(false);
  Twice.Kids.Add(&Shared);
  Twice.Kids.Add(&Shared);
  Dump S;
  S.W->Inspect(&Twice);
  const std::string ST = S.Text();
  EXPECT_NE(ST.find("shared"), ST.rfind("shared"));
  EXPECT_EQ(ST.find("cycle"), std::string::npos);
}

class TIntfNode : public TInterfacedObject, public IDebugInspectableStream {
 public:
  void DebugInspect(TStream& Stream) override { Stream.WriteBuffer("raw", 3); }
};
class TIntfPlain : public TInterfacedObject {};

TEST(DebugInspect, InterfacesAndFiles) {
  Dump D;
  D.W->Inspect(Ref<IInterface>(MakeRef<TIntfNode>()));
  D.W->Inspect(Ref<IInterface>(MakeRef<TIntfPlain>()));
  D.W->Inspect(Ref<IInterface>());
  EXPECT_EQ(D.Text(), "raw<ERROR: interfaced (anonymous namespace)::TIntfPlain>nil\r\n");

  const std::string Path = lmrtest::MakeTempDir("inspect") + "/dump.txt";
  {
    Ref<IKVDebugWriter> W = MakeRef<TKVDebugWriter>(UTF8ToUTF16(Path), TWriteJSONMode::Strict);
    W->Value(u"\xE9", true);
  }
  EXPECT_EQ(lmrtest::ReadFileBytes(Path), "\"\xC3\xA9\"\r\n");  // UTF-8 without a byte-order mark
}

}  // namespace
