// Property reflection over small classes shaped like the kit's: typed access by name,
// dotted paths through nested persistents, defaults and stored tests, events bound by
// name.
#include "System.TypInfo.h"

#include <gtest/gtest.h>

#include "ClassLibTestClasses.h"
#include "TestExceptions.h"

namespace {

using namespace classlibtest;

using lmrtest::MessageOf;

// SetUp runs before every test of this fixture, so RegisterTestClasses is called many times in one
// process and has to stand repetition. Tests also publish further properties themselves, and those
// calls come after this registration.
class TypInfo : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestClasses(); }
};

TEST_F(TypInfo, TypedAccessByNameIgnoresCase) {
  TTestControl C(nullptr);
  // A Boolean is written and read through the ordinal calls, with 0 for false. The name is given
  // in lower case here and in capitals for the read below, and both must find the same property.
  SetOrdProp(&C, u"visible", 0);
  EXPECT_FALSE(C.Visible());
  EXPECT_EQ(GetOrdProp(&C, u"VISIBLE"), 0);
  SetEnumProp(&C, u"Align", u"client");
  EXPECT_EQ(C.Align(), TTestAlign::Client);
  EXPECT_EQ(GetEnumProp(&C, u"align"), u"Client");
  SetFloatProp(&C, u"Opacity", 0.25);
  EXPECT_DOUBLE_EQ(C.Opacity(), 0.25);
  SetStrProp(&C, u"text", u"Psalm 23");
  EXPECT_EQ(GetStrProp(&C, u"Text"), u"Psalm 23");
  // A value above 32 bits shows that ordinals travel as 64-bit integers: the low 32 bits of 1 <<
  // 40 are all zero, so narrowing on the way would store 0.
  SetOrdProp(&C, u"Big", int64_t(1) << 40);
  EXPECT_EQ(C.Big(), int64_t(1) << 40);
  SetOrdProp(&C, u"Tag", -7);
  EXPECT_EQ(C.Tag(), -7);
  SetStrProp(&C, u"Name", u"Button1");
  EXPECT_EQ(C.Name(), u"Button1");
  EXPECT_EQ(GetObjectProp(&C, u"TextSettings"), C.TextSettings());
  TTestControl Other(nullptr);
  SetObjectProp(&C, u"Buddy", &Other);
  EXPECT_EQ(C.Buddy(), &Other);
  // The text names the members out of order and with a space after the comma. Reading the set back
  // gives them in enumeration order without spaces, and the true argument asks for the brackets.
  SetSetProp(C.TextSettings()->Font(), u"Style", u"[fsItalic, fsBold]");
  EXPECT_EQ(C.TextSettings()->Font()->Style(), (TTestFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(GetSetProp(C.TextSettings()->Font(), u"Style", true), u"[fsBold,fsItalic]");
  EXPECT_EQ(PropType(&C, u"Align"), tkEnumeration);
  EXPECT_EQ(PropType(&C, u"Visible"), tkEnumeration) << "Boolean is an enumeration";
  // Align and Visible share the kind tkEnumeration, so the kind alone cannot tell a Boolean from
  // another enumeration; the type information can.
  EXPECT_EQ(GetPropInfo(&C, u"Visible")->PropType, TypeInfoBoolean());
  EXPECT_EQ(PropType(&C, u"Opacity"), tkFloat);
  EXPECT_EQ(PropType(&C, u"OnClick"), tkMethod);
  EXPECT_EQ(PropType(&C, u"Columns"), tkClass);
}

// Each row makes one call that has to throw, and the whole message is compared, so a changed
// wording fails here too. The lambdas capture C and P by reference, so all rows work on the same
// two objects and the checks after the loop see what any of them left behind.
TEST_F(TypInfo, TypedAccessErrors) {
  TTestControl C(nullptr);
  TTestPosition P;
  struct Case {
    const char* What;
    std::function<void()> Call;
    String Message;
  };
  const Case Cases[] = {
      {"unknown property", [&] { GetOrdProp(&C, u"Nope"); }, u"Property Nope does not exist"},
      {"ordinal access to a string", [&] { SetOrdProp(&C, u"Text", 1); }, u"Invalid property type: string"},
      {"string access to a float", [&] { GetStrProp(&C, u"Opacity"); }, u"Invalid property type: Double"},
      {"enumeration access to an integer", [&] { SetEnumProp(&C, u"Count", u"x"); }, u"Invalid property type: Integer"},
      {"unknown member", [&] { SetEnumProp(&C, u"Align", u"Middle"); }, u"Invalid property element: Middle"},
      {"unknown set member", [&] { SetSetProp(C.TextSettings()->Font(), u"Style", u"[fsBold,fsHuge]"); },
       u"Invalid property element: fsHuge"},
      {"unclosed set", [&] { SetSetProp(C.TextSettings()->Font(), u"Style", u"[fsBold"); },
       u"Invalid property element: [fsBold"},
      {"owned object", [&] { SetObjectProp(&C, u"TextSettings", nullptr); }, u"Property is read-only"},
      {"object of another class", [&] { SetObjectProp(&C, u"Buddy", &P); }, u"Invalid property value"},
  };
  for (const Case& K : Cases) {
    String Got;
    try {
      K.Call();
      // Reached only when the call returned normally. The placeholder text matches no expected
      // message, so a missing exception fails the comparison instead of passing unnoticed.
      Got = u"<no exception>";
    } catch (const Exception& E) {
      Got = E.Message();
    }
    EXPECT_EQ(Got, K.Message) << K.What;
  }
  // Failed writes change nothing.
  EXPECT_EQ(C.Align(), TTestAlign::None);
  // One rejected text was [fsBold,fsHuge], whose first member is valid. The style must still be
  // empty, so the whole text has to be converted before anything is assigned.
  EXPECT_EQ(C.TextSettings()->Font()->Style(), TTestFontStyles{});
  EXPECT_EQ(C.Buddy(), nullptr);
  // Objects without published properties.
  TStringList L;
  // Looking up property information reports an unknown name with nullptr, unlike the typed calls
  // above, which throw for it.
  EXPECT_EQ(GetPropInfo(&L, u"Text"), nullptr);
  EXPECT_TRUE(GetPropList(&L).empty());
}

TEST_F(TypInfo, DottedPathsReachNestedPersistentsAndFailCleanly) {
  TTestControl C(nullptr);
  TTestControl Buddy(nullptr);
  Buddy.SetName(u"Buddy1");
  struct Case {
    String Path;
    TObject* Instance;  // nullptr: the path is bad
    const char16_t* Prop;
  };
  // The expected instance is the object that holds the last property, not that property's value:
  // TextSettings.Font gives the text settings object together with Font, while
  // textsettings.font.SIZE goes one level further and gives the font itself.
  const Case Cases[] = {
      {u"TextSettings.FontColor", C.TextSettings(), u"FontColor"},
      {u"textsettings.font.SIZE", C.TextSettings()->Font(), u"Size"},
      {u"Position.X", C.Position(), u"X"},
      {u"TextSettings", &C, u"TextSettings"},
      {u"TextSettings.Font", C.TextSettings(), u"Font"},
      {u"Visible", &C, u"Visible"},
      {u"", nullptr, nullptr},
      {u".", nullptr, nullptr},
      {u"TextSettings.", nullptr, nullptr},
      {u".FontColor", nullptr, nullptr},
      {u"TextSettings..FontColor", nullptr, nullptr},
      {u"Position.Z", nullptr, nullptr},
      {u"Nope.X", nullptr, nullptr},
      {u"Visible.X", nullptr, nullptr},
      {u"Buddy.Name", nullptr, nullptr},  // no buddy yet
  };
  for (const Case& K : Cases) {
    TPropertyPath R = ResolvePropertyPath(&C, K.Path);
    if (!K.Instance) {
      EXPECT_FALSE(R) << UTF16ToUTF8(K.Path);
      EXPECT_EQ(R.Instance, nullptr);
      continue;
    }
    // An assertion rather than an expectation, because the lines below read through R.PropInfo,
    // which a failed lookup may leave null.
    ASSERT_TRUE(R) << UTF16ToUTF8(K.Path);
    EXPECT_EQ(R.Instance, K.Instance) << UTF16ToUTF8(K.Path);
    // The name comes from the published property, so it keeps its published spelling: the path
    // ending in SIZE yields Size.
    EXPECT_EQ(R.PropInfo->Name, K.Prop);
  }
  // Writing through a resolved path reaches the nested object and its change report.
  TPropertyPath Color = ResolvePropertyPath(&C, u"TextSettings.FontColor");
  // The resolved pair takes the place of an object and a name. One write must raise the nested
  // object's Changes to exactly 1, which shows that it went through the setter and ran it once.
  SetOrdProp(Color.Instance, Color.PropInfo, 0xFFFF0000);
  EXPECT_EQ(C.TextSettings()->FontColor(), 0xFFFF0000u);
  EXPECT_EQ(C.TextSettings()->Changes, 1);
  EXPECT_EQ(Color.PropInfo->PropType, ColorInfo());
  TPropertyPath X = ResolvePropertyPath(&C, u"Position.X");
  // 12.5 has an exact float representation, so passing it as a double to a float property loses
  // nothing.
  SetFloatProp(X.Instance, X.PropInfo, 12.5);
  EXPECT_FLOAT_EQ(C.Position()->X(), 12.5f);
  // Through a reference, once it is set.
  C.SetBuddy(&Buddy);
  TPropertyPath Name = ResolvePropertyPath(&C, u"Buddy.Name");
  ASSERT_TRUE(Name);
  EXPECT_EQ(Name.Instance, &Buddy);
  // A null root object gives an empty result, just as a bad path does, so a caller can test the
  // result alone.
  EXPECT_EQ(ResolvePropertyPath(nullptr, u"Visible").PropInfo, nullptr);
}

TEST_F(TypInfo, InheritedPropertiesComeFirstAndUnpublishedSubclassesInheritThem) {
  // This class publishes nothing of its own, so whatever is found on it has to come from
  // TTestPanel and the classes above it.
  class TSubPanel : public TTestPanel {
   public:
    using TTestPanel::TTestPanel;
  };
  TSubPanel S(nullptr);
  std::vector<String> Names;
  for (const TPropInfo* P : GetPropList(&S)) Names.push_back(P->Name);
  // Stops the test before the indexing and the call to back() below, which need a list that is not
  // empty.
  ASSERT_GE(Names.size(), 4u);
  EXPECT_EQ(Names[0], u"Name");
  EXPECT_EQ(Names[1], u"Tag");
  EXPECT_EQ(Names.back(), u"Caption");
  EXPECT_TRUE(IsPublishedProp(&S, u"caption"));
  EXPECT_TRUE(IsPublishedProp(&S, u"TextSettings"));
  TTestControl C(nullptr);
  EXPECT_FALSE(IsPublishedProp(&C, u"Caption")) << "a base does not see its descendants' properties";
  // Publishing a name again keeps the first.
  Publish<TTestPanel, TTestControl>().Str(u"caption", &TTestPanel::Text, &TTestPanel::SetText);
  // The publication just above ties caption to the Text accessors. Had it replaced the first one,
  // the x would land in Text and Caption would stay empty, so both are checked.
  SetStrProp(&S, u"Caption", u"x");
  EXPECT_EQ(S.Caption(), u"x");
  EXPECT_EQ(S.Text(), u"");
}

// A class's list of properties follows what it and its ancestors publish, however often
// it was asked for before: a property published later on the class or on an ancestor is
// in the next list, in its place, and one published again under an inherited name
// replaces the inherited one there.
TEST_F(TypInfo, ThePropertyListFollowsLaterPublishing) {
  // The accessors do nothing useful because only the names and their order are examined; the
  // derived class can publish the same pair under other names.
  class TListBase : public TPersistent {
   public:
    int32_t A() const { return 1; }
    void SetA(int32_t) {}
  };
  class TListDerived : public TListBase {};
  TListDerived D;
  auto Names = [&D] {
    std::vector<String> R;
    for (const TPropInfo* P : GetPropList(&D)) R.push_back(P->Name);
    return R;
  };
  Publish<TListBase, TPersistent>().Ordinal(u"A", &TListBase::A, &TListBase::SetA, 0);
  Publish<TListDerived, TListBase>().Ordinal(u"B", &TListBase::A, &TListBase::SetA, 0);
  struct TStep {
    const char* What;
    // A plain function pointer is enough since the lambdas in the table capture nothing.
    void (*Publish)();
    std::vector<String> Expected;
  };
  // The steps build on each other and must stay in this order, because a published property
  // remains for the steps after it. Publishing c on the derived class puts it in the slot of the
  // inherited C, between A and B, while publishing a on the base, which already has A itself,
  // leaves the first entry in place.
  const TStep Steps[] = {
      {"first", [] {}, {u"A", u"B"}},
      {"asked again", [] {}, {u"A", u"B"}},
      {"the base publishes another",
       [] { Publish<TListBase, TPersistent>().Ordinal(u"C", &TListBase::A, &TListBase::SetA, 0); },
       {u"A", u"C", u"B"}},
      {"the class publishes another",
       [] { Publish<TListDerived, TListBase>().Ordinal(u"D", &TListBase::A, &TListBase::SetA, 0); },
       {u"A", u"C", u"B", u"D"}},
      {"the class publishes an inherited name",
       [] { Publish<TListDerived, TListBase>().Ordinal(u"c", &TListBase::A, &TListBase::SetA, 0); },
       {u"A", u"c", u"B", u"D"}},
      {"the base publishes a name it has",
       [] { Publish<TListBase, TPersistent>().Ordinal(u"a", &TListBase::A, &TListBase::SetA, 0); },
       {u"A", u"c", u"B", u"D"}},
  };
  for (const TStep& S : Steps) {
    S.Publish();
    EXPECT_EQ(Names(), S.Expected) << S.What;
    // The second request follows with no publishing in between, so it also checks that asking for
    // the list does not alter it.
    EXPECT_EQ(Names(), S.Expected) << S.What << ", asked twice";
  }
}

TEST_F(TypInfo, DefaultsAndStoredTests) {
  TTestControl C(nullptr);
  struct Case {
    const char16_t* Prop;
    bool Default;
  };
  // The object is untouched here, so these rows show what counts as default at the start,
  // including an event with no handler and a reference that is null.
  const Case Fresh[] = {
      {u"Visible", true}, {u"Opacity", true}, {u"Text", true},
      {u"Align", true},   {u"Tag", true},     {u"Count", false},  // an integer without a default is always written
      {u"OnClick", true}, {u"Buddy", true},   {u"Big", true},
  };
  for (const Case& K : Fresh)
    EXPECT_EQ(IsDefaultPropValue(&C, GetPropInfo(&C, K.Prop)), K.Default) << UTF16ToUTF8(K.Prop);
  C.SetVisible(false);
  C.SetOpacity(0.5);
  C.SetText(u"a");
  C.SetAlign(TTestAlign::Top);
  C.SetTag(1);
  C.OnClick = [](TObject*) {};
  for (const char16_t* P : {u"Visible", u"Opacity", u"Text", u"Align", u"Tag", u"OnClick"})
    EXPECT_FALSE(IsDefaultPropValue(&C, GetPropInfo(&C, P))) << UTF16ToUTF8(P);
  // The font's family and size start with values of their own as defaults, so the comparison has
  // to use the published default.
  TTestFont* F = C.TextSettings()->Font();
  EXPECT_TRUE(IsDefaultPropValue(F, GetPropInfo(F, u"Family"))) << "a string's own default";
  EXPECT_TRUE(IsDefaultPropValue(F, GetPropInfo(F, u"Size"))) << "a float's own default";
  EXPECT_TRUE(IsDefaultPropValue(F, GetPropInfo(F, u"Style")));

  // Whether a property is stored is a separate question from whether it has its default value. For
  // Lines the answer depends on the object's state: no while the list is empty, yes once it holds
  // a line.
  EXPECT_FALSE(IsStoredProp(&C, GetPropInfo(&C, u"Name")));
  EXPECT_FALSE(IsStoredProp(&C, GetPropInfo(&C, u"Lines")));
  C.Lines()->Add(u"one");
  EXPECT_TRUE(IsStoredProp(&C, GetPropInfo(&C, u"Lines")));
  EXPECT_TRUE(IsStoredProp(&C, GetPropInfo(&C, u"Visible")));
}

TEST_F(TypInfo, EventsBindToPublishedMethodsByName) {
  TTestControl Form(nullptr);
  TTestControl Button(&Form);
  const TPropInfo* OnClick = GetPropInfo(&Button, u"OnClick");
  const TPropInfo* OnValue = GetPropInfo(&Button, u"OnValue");
  // The third argument is the object whose published methods are searched, here the form and not
  // the button that owns the event. The name matches in any case, and GetMethodName returns the
  // published spelling.
  ASSERT_TRUE(SetMethodProp(&Button, OnClick, &Form, u"handleclick"));
  EXPECT_EQ(GetMethodName(&Button, OnClick), u"HandleClick");
  Button.OnClick(&Button);
  EXPECT_EQ(Form.Clicks, 1) << "the handler runs on the form";
  ASSERT_TRUE(SetMethodProp(&Button, OnValue, &Form, u"HandleValue"));
  Button.OnValue(&Button, 42);
  EXPECT_EQ(Form.LastValue, 42);
  // A method of another signature, or none, changes nothing.
  EXPECT_FALSE(SetMethodProp(&Button, OnClick, &Form, u"HandleValue"));
  EXPECT_FALSE(SetMethodProp(&Button, OnClick, &Form, u"Missing"));
  // Both refused bindings returned false and left the earlier handler in place, so a failed
  // attempt does not clear the event.
  EXPECT_EQ(GetMethodName(&Button, OnClick), u"HandleClick");
  // Set in code: assigned, but no name to write.
  Button.OnClick = [](TObject*) {};
  EXPECT_TRUE(IsEventAssigned(&Button, OnClick));
  EXPECT_EQ(GetMethodName(&Button, OnClick), u"");
  // An empty name is a valid request to clear the event and returns true, whereas an unknown name
  // returns false and keeps the handler.
  EXPECT_TRUE(SetMethodProp(&Button, OnClick, &Form, u""));
  EXPECT_FALSE(IsEventAssigned(&Button, OnClick));
}

TEST_F(TypInfo, EnumerationAndSetTexts) {
  const TTypeInfo* E = FontStyleInfo();
  const TTypeInfo* S = FontStylesInfo();
  // Positions count from 0, so fsUnderline is 2. A position outside the enumeration, on either
  // side, gives an empty text and no exception.
  EXPECT_EQ(GetEnumName(E, 2), u"fsUnderline");
  EXPECT_EQ(GetEnumName(E, 4), u"");
  EXPECT_EQ(GetEnumName(E, -1), u"");
  EXPECT_EQ(GetEnumValue(E, u"FSITALIC"), 1);
  EXPECT_EQ(GetEnumValue(E, u"fsNone"), -1);
  EXPECT_EQ(GetEnumValue(TypeInfoBoolean(), u"true"), 1);
  struct Case {
    String Text;
    uint64_t Bits;
  };
  // Each member sets the bit at its position: fsStrikeOut is bit 3 and fsBold bit 0, so together
  // they give 8 + 1 = 9. Brackets and surrounding spaces are optional, and naming a member twice
  // sets the same bit again.
  const Case Cases[] = {
      {u"[]", 0}, {u"", 0}, {u" [ fsStrikeOut ,fsBold ] ", 9}, {u"fsItalic", 2}, {u"[fsBold,fsBold]", 1}};
  for (const Case& K : Cases) EXPECT_EQ(StringToSet(S, K.Text), K.Bits) << UTF16ToUTF8(K.Text);
  EXPECT_EQ(SetToString(S, 9, true), u"[fsBold,fsStrikeOut]");
  EXPECT_EQ(SetToString(S, 0), u"");
  // The trailing comma leaves an empty element, which is an error, although a wholly empty list is
  // accepted as the empty set.
  EXPECT_THROW(StringToSet(S, u"[fsBold,]"), EPropertyConvertError);
  EXPECT_EQ(RegisterEnumTypeInfo(u"TTestFontStyle", {u"other"}), E) << "the first registration stays";
}

}  // namespace
