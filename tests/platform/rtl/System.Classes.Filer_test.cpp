// The text form filer: a round trip of a tree with every kind of value, inherited and
// inline streams over their ancestors, what DefineProperties adds, and malformed
// streams that raise with their place and leave nothing behind.
#include "System.Classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ClassLibTestClasses.h"
#include "LmrStreams_platform_tests.h"
#include "System.TypInfo.h"
#include "TestProcess.h"

namespace {

using namespace classlibtest;

// The frame's stream the fixture registers; a test that replaces it puts this back.
constexpr const char* SFrameStream =
    "object Frame: TTestFrame\n"
    "  Align = Top\n"
    "  object Label1: TTestControl\n"
    "    Text = 'frame label'\n"
    "  end\n"
    "end\n";

// The three classes below add nothing to TTestControl. They exist because streams are registered
// and found by class, so each needs a class of its own, and the derived form needs a base whose
// stream is applied first.
class TTestBaseForm : public TTestControl {
 public:
  using TTestControl::TTestControl;
};
class TTestDerivedForm : public TTestBaseForm {
 public:
  using TTestBaseForm::TTestBaseForm;
};
class TTestFrame : public TTestControl {
 public:
  using TTestControl::TTestControl;
};

// Registers the test classes and streams, and gives each test an empty log that the controls write
// their Loaded calls to.
class Filer : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    // Registrations last as long as the process while the fixture is built anew for each test, so
    // the flag lets only the first SetUp make them.
    static bool Done = false;
    if (!Done) {
      Done = true;
      RegisterClass<TTestBaseForm>(u"TTestBaseForm");
      RegisterClass<TTestDerivedForm>(u"TTestDerivedForm");
      RegisterClass<TTestFrame>(u"TTestFrame");
      // Text 'base' and the button's Tag 5 do not occur in the derived stream. A derived form that
      // shows them proves that this stream was read too.
      RegisterComponentResource(u"TTestBaseForm",
                                "object BaseForm: TTestBaseForm\n"
                                "  Count = 1\n"
                                "  Text = 'base'\n"
                                "  object Button1: TTestControl\n"
                                "    Text = 'base button'\n"
                                "    Tag = 5\n"
                                "  end\n"
                                "end\n");
      // Count replaces the base's 1 and Button1 is changed in place, while Extra is new here. Its
      // Buddy names a component that only the base stream creates, so references have to be bound
      // across both streams.
      RegisterComponentResource(u"TTestDerivedForm",
                                "inherited BaseForm: TTestDerivedForm\n"
                                "  Count = 2\n"
                                "  inherited Button1: TTestControl\n"
                                "    Text = 'derived button'\n"
                                "  end\n"
                                "  object Extra: TTestControl\n"
                                "    Buddy = Button1\n"
                                "  end\n"
                                "end\n");
      RegisterComponentResource(u"TTestFrame", SFrameStream);
    }
    Log.clear();
    TTestControl::SharedLog() = &Log;
  }
  // The log is a member of the fixture, which is destroyed after the test. Leaving the shared
  // pointer set would let a control loaded later write into freed memory.
  void TearDown() override { TTestControl::SharedLog() = nullptr; }

  std::vector<String> Log;
};

// A tree with a value of every kind, built in code.
std::unique_ptr<TTestControl> BuildForm() {
  auto Form = std::make_unique<TTestControl>(nullptr);
  Form->SetName(u"Form1");
  // The line break and the apostrophe cannot stand as they are inside a quoted string; they are
  // written as #13#10 and as a doubled quote.
  Form->SetText(u"Order of service\r\nit's Sunday");
  Form->SetAlign(TTestAlign::Client);
  Form->SetCount(0);
  // Needs more than 32 bits, so a value cut down to an int32_t on the way would come back as 0.
  Form->SetBig(int64_t(1) << 40);
  Form->SetColor(0xFFFF0000);
  Form->SetOpacity(0.5);
  Form->SetTag(-7);
  Form->TextSettings()->SetFontColor(0xFF102030);
  Form->TextSettings()->Font()->SetStyle({fsBold, fsUnderline});
  Form->TextSettings()->Font()->SetSize(14.5f);
  Form->Lines()->Add(u"first");
  Form->Lines()->Add(u"with 'quotes'");
  // An empty line has to survive as an item of its own and not vanish from the list.
  Form->Lines()->Add(u"");
  auto* Col = static_cast<TTestItem*>(Form->Columns()->Add());
  Col->SetCaption(u"Title");
  Col->SetWidth(120);
  Form->Columns()->Add();  // all defaults
  // Holds a zero and a line feed, which only come through if the data is written as hex digits:
  // 000AFF7E.
  Form->Data = {0x00, 0x0A, 0xFF, 0x7E};
  // The event is set by the name of a published method on the form, because the stream holds just
  // that name and the reader looks it up on the root again.
  SetMethodProp(Form.get(), GetPropInfo(Form.get(), u"OnClick"), Form.get(), u"HandleClick");
  auto* Panel = new TTestPanel(Form.get());
  Panel->SetName(u"Panel1");
  Panel->SetCaption(u"Songs");
  Panel->SetVisible(false);
  // Owned by the panel and not by the form, so the stream has to reach it as Panel1.Button1.
  auto* Button = new TTestControl(Panel);
  Button->SetName(u"Button1");
  Button->Position()->SetX(12.25f);
  // The handler belongs to the form although the event is the button's: handler names are resolved
  // on the root, not on the component that has the event.
  SetMethodProp(Button, GetPropInfo(Button, u"OnValue"), Form.get(), u"HandleValue");
  Panel->SetBuddy(Button);  // a reference to a component read after it
  auto* Plain = new TComponent(Form.get());
  Plain->SetName(u"Timer1");
  // The high 16 bits hold Top and the low 16 bits Left, so this is written as Left = 8 and Top =
  // 24.
  Plain->SetDesignInfo((24 << 16) | 8);
  return Form;
}

TEST_F(Filer, RoundTripKeepsEveryKindOfValueAndWritesNoDefaults) {
  auto Form = BuildForm();
  String Text = ComponentToText(Form.get());
  // Defaults and unstored values are not written.
  for (const char16_t* Absent : {u"Visible = True", u"Width = 50", u"WordWrap", u"HorzAlign", u"Name ="})
    EXPECT_EQ(Text.find(Absent), String::npos) << UTF16ToUTF8(Absent) << "\n" << UTF16ToUTF8(Text);
  // The leading spaces are part of each check: two put a line on the form or name its child, four
  // put Visible and Buddy inside Panel1. Color appears as an identifier and not as a number.
  for (const char16_t* Present :
       {u"object Form1: TTestControl\n", u"  Text = 'Order of service'#13#10'it''s Sunday'\n", u"  Color = claRed\n",
        u"  TextSettings.Font.Style = [fsBold, fsUnderline]\n", u"  Lines.Strings = (\n    'first'\n",
        u"  Data = {\n    000AFF7E}\n", u"  OnClick = HandleClick\n", u"    Visible = False\n",
        u"    Buddy = Panel1.Button1\n", u"  object Timer1: TComponent\n    Left = 8\n    Top = 24\n",
        u"  Columns = <\n    item\n      Caption = 'Title'\n      Width = 120\n    end\n    item\n    end>\n"})
    EXPECT_NE(Text.find(Present), String::npos) << UTF16ToUTF8(Present) << "\n" << UTF16ToUTF8(Text);

  // With no root given the reader creates one from the class in the first line, and the caller
  // owns the result.
  std::unique_ptr<TComponent> Copy(ReadComponentFromText(Text, nullptr));
  auto* F = dynamic_cast<TTestControl*>(Copy.get());
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->Name(), u"Form1");
  EXPECT_EQ(F->Text(), Form->Text());
  EXPECT_EQ(F->Align(), TTestAlign::Client);
  EXPECT_EQ(F->Big(), int64_t(1) << 40);
  EXPECT_EQ(F->Color(), 0xFFFF0000u);
  EXPECT_DOUBLE_EQ(F->Opacity(), 0.5);
  EXPECT_EQ(F->Tag(), -7);
  EXPECT_EQ(F->TextSettings()->FontColor(), 0xFF102030u);
  EXPECT_EQ(F->TextSettings()->Font()->Style(), (TTestFontStyles{fsBold, fsUnderline}));
  EXPECT_FLOAT_EQ(F->TextSettings()->Font()->Size(), 14.5f);
  EXPECT_TRUE(F->Lines()->Equals(*Form->Lines()));
  ASSERT_EQ(F->Columns()->Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(F->Columns()->Items(0))->Width(), 120);
  EXPECT_EQ(F->Data, Form->Data);
  auto* Panel = dynamic_cast<TTestPanel*>(F->FindComponent(u"Panel1"));
  ASSERT_NE(Panel, nullptr);
  EXPECT_EQ(Panel->Caption(), u"Songs");
  // The panel notes whether it got its parent while still loading; the reader has to set the
  // parent before it ends the loading state.
  EXPECT_TRUE(Panel->ParentedWhileLoading);
  EXPECT_FALSE(Panel->Visible());
  auto* Button = dynamic_cast<TTestControl*>(Panel->FindComponent(u"Button1"));
  ASSERT_NE(Button, nullptr);
  EXPECT_EQ(Panel->Buddy(), Button);
  EXPECT_FLOAT_EQ(Button->Position()->X(), 12.25f);
  EXPECT_EQ(F->FindComponent(u"Timer1")->DesignInfo(), (24 << 16) | 8);
  // Events run on the root that was read.
  F->OnClick(F);
  // The click counts on the copy. Had the reader carried over the source's handler, Form would
  // have counted it and this would still be 0.
  EXPECT_EQ(F->Clicks, 1);
  Button->OnValue(Button, 9);
  EXPECT_EQ(F->LastValue, 9);
  // Loaded once each, in the order read, after the references were bound.
  EXPECT_EQ(Log, (std::vector<String>{u"loaded Form1", u"loaded Panel1 buddy Button1", u"loaded Button1"}));
  for (TComponent* C : {static_cast<TComponent*>(F), static_cast<TComponent*>(Panel), static_cast<TComponent*>(Button)})
    EXPECT_FALSE(C->ComponentState().Contains(csLoading) || C->ComponentState().Contains(csReading));
  // Written again, the copy gives the same text.
  EXPECT_EQ(ComponentToText(F), Text);
}

// A component with a published state that can only be read (as the styles read a
// button's IsPressed) beside an ordinary property.
class TReadOnlyProbe : public TComponent {
 public:
  using TComponent::TComponent;
  // Has no setter, so a stream that named it could not be read back.
  bool Busy() const { return true; }
  int32_t Count() const { return FCount; }
  void SetCount(int32_t Value) { FCount = Value; }

 private:
  int32_t FCount = 0;
};

// Were the writer to emit Busy, reading the text into Q would fail on a property that cannot be
// set. Leaving it out is what makes the text readable again.
TEST_F(Filer, PropertiesThatCannotBeSetAreNotWrittenSoACopyReadsBack) {
  // The published properties and the registration belong to the process, so a repeated run of this
  // test must not add them twice.
  static bool Done = false;
  if (!Done) {
    Done = true;
    // The null where Count has its setter is what makes Busy read-only.
    Publish<TReadOnlyProbe, TComponent>()
        .Ordinal(u"Busy", &TReadOnlyProbe::Busy, nullptr)
        .Ordinal(u"Count", &TReadOnlyProbe::Count, &TReadOnlyProbe::SetCount, 0);
    RegisterClass<TReadOnlyProbe>(u"TReadOnlyProbe");
  }
  TReadOnlyProbe P(nullptr);
  // Differs from the 0 that Count is published with, so it has to be written.
  P.SetCount(3);
  const String Text = ComponentToText(&P);
  EXPECT_EQ(Text.find(u"Busy"), String::npos) << UTF16ToUTF8(Text);
  EXPECT_NE(Text.find(u"Count = 3"), String::npos) << UTF16ToUTF8(Text);
  // Reading into an existing component: Q is the root that the values are set on, and no new one
  // is made.
  TReadOnlyProbe Q(nullptr);
  ReadComponentFromText(Text, &Q);
  EXPECT_EQ(Q.Count(), 3);
}

TEST_F(Filer, ValueSyntaxVariants) {
  // Forms the writer does not produce itself but the reader accepts: hex integers, exponents, a
  // string joined with + over a line break, property paths in any case, a color as a number, nil
  // for a reference and an event, list strings on one line, an object without a name, CRLF line
  // ends and no line break after the last end.
  std::unique_ptr<TComponent> C(
      ReadComponentFromText(u"object X: TTestControl\r\n"
                            u"  Count = $7F\r\n"
                            u"  Big = -9223372036854775807\r\n"
                            u"  Opacity = 2.5E-1\r\n"
                            u"  Text = 'a' +\r\n   'b'#$41#66\r\n"
                            u"  textsettings.font.size = 9\r\n"
                            u"  Color = 255\r\n"
                            u"  Buddy = nil\r\n"
                            u"  OnClick = nil\r\n"
                            u"  UseSmallScrollBars = True\r\n"
                            u"  Items.Strings = ('x' 'y')\r\n"
                            u"  object TTestControl\r\n  end\r\n"
                            u"end",
                            nullptr));
  auto* X = static_cast<TTestControl*>(C.get());
  EXPECT_EQ(X->Count(), 127);
  // One above the smallest int64_t, so the sign and all 63 bits have to be read without passing
  // through a double.
  EXPECT_EQ(X->Big(), -9223372036854775807);
  EXPECT_DOUBLE_EQ(X->Opacity(), 0.25);
  // 'a' and 'b' are joined by the plus sign; #$41 is hex for 65, the letter A, and #66 is decimal
  // for B.
  EXPECT_EQ(X->Text(), u"abAB");
  EXPECT_FLOAT_EQ(X->TextSettings()->Font()->Size(), 9);
  EXPECT_EQ(X->Color(), 255u);
  // The stream called the property Items.Strings, and its two strings arrive in Lines.
  EXPECT_EQ(X->Lines()->Text(), u"x\r\ny\r\n");
  ASSERT_EQ(X->ComponentCount(), 1);
  EXPECT_EQ(X->Components(0)->Name(), u"");
}

TEST_F(Filer, InheritedStreamsApplyOverTheirAncestorsAndWriteOnlyDifferences) {
  TTestDerivedForm Form(nullptr);
  // Reads the streams from the base class down: first Count = 1 and Text 'base', then the derived
  // stream, which sets Count to 2 and leaves Text alone.
  ASSERT_TRUE(InitInheritedComponent(&Form));
  EXPECT_EQ(Form.Name(), u"BaseForm");
  EXPECT_EQ(Form.Count(), 2);
  EXPECT_EQ(Form.Text(), u"base");
  auto* Button = static_cast<TTestControl*>(Form.FindComponent(u"Button1"));
  ASSERT_NE(Button, nullptr);
  EXPECT_EQ(Button->Text(), u"derived button");
  // From the base stream; the derived one changes only the button's text.
  EXPECT_EQ(Button->Tag(), 5);
  auto* Extra = static_cast<TTestControl*>(Form.FindComponent(u"Extra"));
  ASSERT_NE(Extra, nullptr);
  EXPECT_EQ(Extra->Buddy(), Button);
  EXPECT_EQ(Log, (std::vector<String>{u"loaded BaseForm", u"loaded Button1", u"loaded Extra buddy Button1"}))
      << "once each, after both streams";

  // A second object holding just what the base stream gives, for the writer to compare the form
  // with.
  TTestBaseForm Ancestor(nullptr);
  ASSERT_TRUE(InitInheritedComponent(&Ancestor));
  // Now differs from the ancestor's 5, so Tag has to show up in the difference.
  Button->SetTag(6);
  String Text = ComponentToText(&Form, &Ancestor);
  // Text 'base' equals the ancestor's and is left out, while Count is 2 against 1 and stays.
  // Button1 exists in the ancestor and is written as inherited; Extra does not and is written as a
  // whole object.
  EXPECT_EQ(Text,
            u"inherited BaseForm: TTestDerivedForm\n"
            u"  Count = 2\n"
            u"  inherited Button1: TTestControl\n"
            u"    Tag = 6\n"
            u"    Text = 'derived button'\n"
            u"  end\n"
            u"  object Extra: TTestControl\n"
            u"    Count = 0\n"  // no default: always written
            u"    Buddy = Button1\n"
            u"  end\n"
            u"end\n");
  // Read over a fresh ancestor, the difference gives the same form.
  TTestDerivedForm Again(nullptr);
  // With the form's own class as the second argument no stream is read and the result is false, so
  // Again is still bare. The next line then reads the base stream alone.
  ASSERT_TRUE(InitInheritedComponent(&Again, ClassOf<TTestDerivedForm>()) == false);
  // The text holds only what differs from the base form, and its "inherited Button1" needs a
  // button that is already there.
  ASSERT_TRUE(ReadComponentRes(u"TTestBaseForm", &Again));
  ReadComponentFromText(Text, &Again);
  EXPECT_EQ(static_cast<TTestControl*>(Again.FindComponent(u"Button1"))->Tag(), 6);
  // Writing against the same ancestor once more shows that the difference was neither lost nor
  // widened by the trip.
  EXPECT_EQ(ComponentToText(&Again, &Ancestor), Text);
}

// Further forms of one class under one owner take the first free name after their stream's:
// BaseForm_1, BaseForm_2 (and one freed leaves its name free again).
TEST_F(Filer, FormsOfOneClassUnderOneOwnerTakeNumberedNames) {
  TComponent Owner(nullptr);
  std::vector<TTestBaseForm*> Forms;
  for (int32_t I = 0; I < 3; ++I) {
    Forms.push_back(new TTestBaseForm(&Owner));
    // The form already belongs to Owner when its stream names it BaseForm, so from the second form
    // on the plain name is taken and a number is added.
    ASSERT_TRUE(InitInheritedComponent(Forms.back()));
  }
  EXPECT_EQ(Forms[0]->Name(), u"BaseForm");
  EXPECT_EQ(Forms[1]->Name(), u"BaseForm_1");
  EXPECT_EQ(Forms[2]->Name(), u"BaseForm_2");
  // Each read its own children.
  for (TTestBaseForm* F : Forms) EXPECT_NE(F->FindComponent(u"Button1"), nullptr);
  // Frees the name in the middle. The next form gets _1 again and not _3, so the lowest free
  // number is searched for each time and no counter is kept.
  delete Forms[1];
  auto* Again = new TTestBaseForm(&Owner);
  ASSERT_TRUE(InitInheritedComponent(Again));
  EXPECT_EQ(Again->Name(), u"BaseForm_1");
  // Without an owner there is nothing to clash with.
  TTestBaseForm Free1(nullptr), Free2(nullptr);
  // Both forms have a null owner, and names have to be unique only among the components of one
  // owner, so neither gets a number.
  ASSERT_TRUE(InitInheritedComponent(&Free1));
  ASSERT_TRUE(InitInheritedComponent(&Free2));
  EXPECT_EQ(Free2.Name(), u"BaseForm");
}

TEST_F(Filer, InlineFramesReadTheirOwnStreamFirst) {
  std::unique_ptr<TComponent> Root(
      ReadComponentFromText(u"object Form2: TTestControl\n"
                            u"  inline Frame1: TTestFrame\n"
                            u"    inherited Label1: TTestControl\n"
                            u"      Text = 'changed'\n"
                            u"    end\n"
                            u"  end\n"
                            u"  object Other: TTestControl\n"
                            u"    Buddy = Frame1.Label1\n"
                            u"  end\n"
                            u"end\n",
                            nullptr));
  // The frame's own stream calls it Frame; the name given in the outer stream wins.
  auto* Frame = dynamic_cast<TTestFrame*>(Root->FindComponent(u"Frame1"));
  ASSERT_NE(Frame, nullptr);
  // The inline mark is what later makes the writer compare the frame with its own stream and write
  // "inline" instead of "object".
  EXPECT_TRUE(Frame->ComponentState().Contains(csInline));
  EXPECT_EQ(Frame->Align(), TTestAlign::Top) << "from the frame's own stream";
  auto* Label = static_cast<TTestControl*>(Frame->FindComponent(u"Label1"));
  ASSERT_NE(Label, nullptr);
  // The label was made by the frame's stream with 'frame label'; the outer stream then changed
  // that same label.
  EXPECT_EQ(Label->Text(), u"changed");
  // The path goes through the frame to a label that the outer stream lists only as inherited.
  EXPECT_EQ(static_cast<TTestControl*>(Root->FindComponent(u"Other"))->Buddy(), Label);
  String Text = ComponentToText(Root.get());
  EXPECT_NE(
      Text.find(
          u"  inline Frame1: TTestFrame\n    inherited Label1: TTestControl\n      Text = 'changed'\n    end\n  end\n"),
      String::npos)
      << UTF16ToUTF8(Text);
  // Top is what the frame's own stream gives, so it is no difference and a later change to that
  // stream can still reach this frame.
  EXPECT_EQ(Text.find(u"Align = Top"), String::npos) << "the frame's own values are not repeated";
}

// Each broken stream raises EReadError at its place; reading into a given root leaves
// the root without the components the stream made, and nothing is called Loaded.
TEST_F(Filer, MalformedStreamsRaiseWithTheirPlaceAndLeaveNothingBehind) {
  // Line and Column count from 1. Prop is compared even when empty, for errors that belong to no
  // property; an empty Message means that the wording is not checked.
  struct Case {
    const char* What;
    String Text;
    int32_t Line, Column;
    String Prop;
    String Message;
  };
  const String Head = u"object Form1: TTestControl\n  object Panel1: TTestPanel\n";
  // The place depends on the kind of error. A value that does not fit its property is reported at
  // the property's name, column 5. A syntax error is reported where reading stopped: in "    Data
  // = {0A0}" the brace opens in column 12, the digits fill 13 to 15, and the missing fourth digit
  // shows at the closing brace in 16. References and events are reported at their value, so Nobody
  // gives column 13 and NoSuchMethod column 15.
  const Case Cases[] = {
      {"truncated", Head + u"    Text = 'x'\n", 4, 1, u"", u"Unexpected end of stream on line 4, column 1"},
      {"unknown class", Head + u"  end\n  object B: TNoSuchButton\n  end\nend", 4, 3, u"",
       u"Error reading B: Class TNoSuchButton not found on line 4, column 3"},
      {"unknown property", Head + u"    Colour = 1\n  end\nend", 3, 5, u"Colour",
       u"Error reading Panel1.Colour: Property Colour does not exist on line 3, column 5"},
      {"unknown nested property", Head + u"    TextSettings.Font.Weight = 1\n  end\nend", 3, 5,
       u"TextSettings.Font.Weight", u""},
      {"bad set member", Head + u"    TextSettings.Font.Style = [fsBold, fsHuge]\n  end\nend", 3, 5,
       u"TextSettings.Font.Style",
       u"Error reading Panel1.TextSettings.Font.Style: Invalid property value on line 3, column 5"},
      {"odd hex", Head + u"    Data = {0A0}\n  end\nend", 3, 16, u"", u"Invalid binary value on line 3, column 16"},
      {"bad hex digit", Head + u"    Data = {0G}\n  end\nend", 3, 14, u"",
       u"Invalid binary value on line 3, column 14"},
      {"bad enumeration", Head + u"    Align = Middle\n  end\nend", 3, 5, u"Align", u""},
      {"string for an integer", Head + u"    Count = '3'\n  end\nend", 3, 5, u"Count", u""},
      {"integer for a string", Head + u"    Text = 3\n  end\nend", 3, 5, u"Text", u""},
      {"unterminated string", Head + u"    Text = 'abc\n  end\nend", 3, 16, u"",
       u"Invalid string constant on line 3, column 16"},
      {"missing =", Head + u"    Text 'abc'\n  end\nend", 3, 10, u"", u"'=' expected on line 3, column 10"},
      {"number too large", Head + u"    Big = 99999999999999999999\n  end\nend", 3, 11, u"",
       u"Invalid number on line 3, column 11"},
      {"duplicate name", Head + u"  end\n  object Panel1: TTestControl\n  end\nend", 4, 3, u"",
       u"Error reading Panel1: A component named Panel1 already exists on line 4, column 3"},
      {"reference to nothing", Head + u"    Buddy = Nobody\n  end\nend", 3, 13, u"Buddy",
       u"Error reading Panel1.Buddy: Invalid property value on line 3, column 13"},
      {"unknown event handler", Head + u"    OnClick = NoSuchMethod\n  end\nend", 3, 15, u"OnClick", u""},
      {"event of another signature", Head + u"    OnClick = HandleValue\n  end\nend", 3, 15, u"OnClick", u""},
      {"missing ancestor", Head + u"  end\n  inherited Ghost: TTestControl\n  end\nend", 4, 3, u"",
       u"Error reading Ghost: Ancestor for 'Ghost' not found on line 4, column 3"},
      {"property after a child", Head + u"  end\n  Text = 'late'\nend", 4, 3, u"",
       u"'end' expected on line 4, column 3"},
      {"text after the end", Head + u"  end\nend\nend", 5, 1, u"", u"'end of stream' expected on line 5, column 1"},
      {"bad collection", Head + u"    Columns = <\n      thing\n    >\n  end\nend", 4, 7, u"",
       u"'item' expected on line 4, column 7"},
      {"item property", Head + u"    Columns = <\n      item\n        Height = 3\n      end>\n  end\nend", 5, 9,
       u"Height", u""},
  };
  for (const Case& K : Cases) {
    SCOPED_TRACE(K.What);
    // With a given root the reader has to take back out of it what it added; without one it also
    // made the root and has to free the whole tree itself.
    for (bool GivenRoot : {true, false}) {
      Log.clear();
      TTestControl Root(nullptr);
      try {
        std::unique_ptr<TComponent> Made(ReadComponentFromText(K.Text, GivenRoot ? &Root : nullptr));
        ADD_FAILURE() << "no exception";
        continue;
      } catch (const EReadError& E) {
        EXPECT_EQ(E.Line, K.Line);
        EXPECT_EQ(E.Column, K.Column);
        EXPECT_EQ(E.PropName, K.Prop);
        // PropName, Line and Column are checked above in either case.
        if (!K.Message.empty()) {
          EXPECT_EQ(E.Message(), K.Message);
        }
      }
      // Components that stayed behind would be owned by Root and half read. In most cases Panel1
      // had already been started when the error came.
      EXPECT_EQ(Root.ComponentCount(), 0) << "the partial tree is freed";
      // The root outlives the failed read, so it must not be left in the loading state.
      EXPECT_FALSE(Root.ComponentState().Contains(csLoading));
      // Loaded is called only after the whole stream was read and bound, so an error anywhere
      // before that means no calls at all, not even for objects already complete.
      EXPECT_TRUE(Log.empty()) << "nothing is Loaded";
    }
  }
}

// Objects nested Objects deep, one line each, the innermost holding the property line
// Inner (on line Objects + 1).
String NestedObjects(int32_t Objects, const String& Inner) {
  String S;
  for (int32_t K = 0; K < Objects; ++K) S += u"object TTestControl\n";
  S += Inner + u"\n";
  for (int32_t K = 0; K < Objects; ++K) S += u"end\n";
  return S;
}

String Repeated(const String& Part, int32_t Times) {
  String S;
  // Times must not be negative, as the cast would turn it into a huge size. Reserving once matters
  // for the deep cases, where 100000 repeats of the 16 characters "Columns = <item " make 1.6
  // million.
  S.reserve(Part.size() * size_t(Times));
  for (int32_t K = 0; K < Times; ++K) S += Part;
  return S;
}

// "Columns = <item " nested Items deep around Inner, closed again.
String NestedItems(int32_t Items, const String& Inner = u"") {
  // All on one line, so the column alone tells the level: each opening adds 16 characters, and the
  // first "item" stands in column 12.
  return Repeated(u"Columns = <item ", Items) + Inner + u" " + Repeated(u"end> ", Items);
}
// NestedLists(2) is "Lines = (())"; the first parenthesis is in column 9 and each further one a
// column later.
String NestedLists(int32_t Lists) { return u"Lines = " + Repeated(u"(", Lists) + Repeated(u")", Lists); }

// Objects, lists and collection items count together against one limit of 500 levels; the
// first level past it raises at its own place.
TEST_F(Filer, NestingPastTheLimitRaisesAtItsPlace) {
  struct TCase {
    const char* What;
    String Text;
    int32_t Line, Column;
  };
  const TCase Cases[] = {
      {"objects and an item", NestedObjects(500, u"Columns = <item Caption = 'deep' end>"), 501, 12},
      {"lists in an object", NestedObjects(1, NestedLists(500)), 2, 9 + 499},
      {"items in an object", NestedObjects(1, NestedItems(500)), 2, 499 * 16 + 12},
      {"objects, items and lists", NestedObjects(200, NestedItems(150, NestedLists(151))), 201, 150 * 16 + 9 + 150},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestControl Root(nullptr);
    try {
      std::unique_ptr<TComponent> Made(ReadComponentFromText(C.Text, &Root));
      ADD_FAILURE() << "no exception";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Message(), Format(u"Stream nested too deeply on line %d, column %d", {C.Line, C.Column}));
      EXPECT_EQ(E.Line, C.Line);
      EXPECT_EQ(E.Column, C.Column);
    }
    // The objects nested above the failing place are freed as well, not just the innermost.
    EXPECT_EQ(Root.ComponentCount(), 0);
  }
  // At the limit (499 objects and an item) the stream reads.
  std::unique_ptr<TComponent> Made(
      ReadComponentFromText(NestedObjects(499, u"Columns = <item Caption = 'deep' end>"), nullptr));
  auto* Deepest = dynamic_cast<TTestControl*>(Made.get());
  // Counts the root itself, so 499 nested objects mean 498 steps down.
  int32_t Levels = 1;
  // Each object owns exactly one child but the innermost, which owns none and ends the walk. A
  // child of another class makes Deepest null, which ends it too and is caught by the ASSERT
  // below.
  while (Deepest && Deepest->ComponentCount() == 1) {
    Deepest = dynamic_cast<TTestControl*>(Deepest->Components(0));
    ++Levels;
  }
  EXPECT_EQ(Levels, 499);
  ASSERT_NE(Deepest, nullptr);
  ASSERT_EQ(Deepest->Columns()->Count(), 1);
  // The item at level 500 was not merely accepted: its value was read as well.
  EXPECT_EQ(static_cast<TTestItem*>(Deepest->Columns()->Items(0))->Caption(), u"deep");
}

// A stream nested far deeper than any form, read in a child on a 4 MiB stack: without the
// limit the parser's recursion overflows it and kills the child.
TEST_F(Filer, AStreamNestedTensOfThousandsDeepRaisesInsteadOfOverflowingTheStack) {
  // 200 times the limit, so a parser that checked the depth only after recursing would run out of
  // stack.
  constexpr int32_t Deep = 100000;
  struct TCase {
    const char* What;
    String Text;
    int32_t Line;
  };
  const TCase Cases[] = {
      {"objects", NestedObjects(Deep, u""), 501},
      {"lists", NestedObjects(1, NestedLists(Deep)), 2},
      {"collection items", NestedObjects(1, NestedItems(Deep)), 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // A stack overflow ends a process with a signal and cannot be caught, so the read runs in a
    // child and reports through its exit code. The small stack makes the result independent of the
    // limit set on the machine.
    const int Rc = lmrtest::RunChildOnStack(4 << 20, [&C] {
      try {
        std::unique_ptr<TComponent> Made(ReadComponentFromText(C.Text, nullptr));
        return 1;
      } catch (const EReadError& E) {
        // The line is compared too, so an error of the same kind raised at some other depth does
        // not pass as the expected one.
        return E.Message().starts_with(u"Stream nested too deeply") && E.Line == C.Line ? 0 : 2;
      }
    });
    EXPECT_EQ(Rc, 0) << "1: read without an error, 2: another error, above 128: killed by a signal";
  }
}

}  // namespace

namespace {

using namespace classlibtest;

// A component's text is what its stream holds, read back as UTF-8: also for strings with
// characters beyond the first plane, a lone surrogate (U+FFFD through UTF-8) and a NUL.
TEST_F(Filer, TheTextOfAComponentIsItsStreamReadAsUtf8) {
  // The halves of surrogate pairs are tried alone at the start of a gap, before other text, at the
  // end and in the wrong order, since a converter that looks at the next unit can go wrong in each
  // place. The last value gives its length because a String made from the pointer alone would end
  // at the NUL.
  const String Values[] = {
      u"plain",
      u"caf\u00E9 \u4E16\u754C",
      String(u"pair \xD83D\xDE00 end"),
      String(u"lone high \xD83D here"),
      String(u"lone low \xDE00 here"),
      String(u"high at the end \xD83D"),
      String(u"low then high \xDE00\xD83D"),
      String(u"nul \0 inside", 13),
  };
  for (const String& V : Values) {
    TTestControl C(nullptr);
    C.SetName(u"Probe");
    // The value goes in twice, as a string property and as a line of a list, so both ways of
    // writing a string are covered.
    C.SetText(V);
    C.Lines()->Add(V);
    TStringStream S;
    WriteComponentToStream(S, &C);
    // ComponentToText has to give what the bytes decode to and not what the component holds. For a
    // lone surrogate these differ: the stream has U+FFFD in its place.
    EXPECT_EQ(ComponentToText(&C), S.DataString()) << UTF16ToUTF8(V);
  }
}

// A text read again is not parsed again, so what is read must follow the text: the same
// text gives the same values, a changed one (a value, a child, only the layout) its own,
// and a text that does not parse raises each time it is read.
TEST_F(Filer, AStreamReadAgainReadsWhatItsTextSaysNow) {
  struct TCase {
    const char* What;
    String Text;
    String Caption, ChildText;
    int32_t Count;
  };
  const String A =
      u"object Form1: TTestControl\n  Text = 'one'\n  Count = 1\n"
      u"  object Child: TTestControl\n    Text = 'child'\n  end\nend\n";
  // Two long texts, more than the parsed texts kept together: the second pushes the
  // first out.
  const String LongX(300000, u'x'), LongY(300000, u'y');
  // Sets no Count, so the rows that use it expect 0.
  auto Long = [](const String& Caption) {
    return u"object Form1: TTestControl\n  Text = '" + Caption +
           u"'\n  object Child: TTestControl\n    Text = 'long'\n  end\nend\n";
  };
  // The order of the rows matters, since each is read after those before it. A repeated text may
  // be answered from what was kept, a changed one must not be, and the rows after the long texts
  // read what may have been pushed out. The row with the new layout also sets Count to 3, so an
  // answer kept from the first text would show as 1.
  const TCase Cases[] = {
      {"first", A, u"one", u"child", 1},
      {"the same text", A, u"one", u"child", 1},
      {"a value changed",
       u"object Form1: TTestControl\n  Text = 'two'\n  Count = 1\n"
       u"  object Child: TTestControl\n    Text = 'child'\n  end\nend\n",
       u"two", u"child", 1},
      {"a child's value changed",
       u"object Form1: TTestControl\n  Text = 'one'\n  Count = 1\n"
       u"  object Child: TTestControl\n    Text = 'kid'\n  end\nend\n",
       u"one", u"kid", 1},
      {"only the layout changed",
       u"object Form1: TTestControl\n  Text = 'one'\n  Count = 3\n"
       u"    object Child: TTestControl\n Text = 'child'\n  end\nend",
       u"one", u"child", 3},
      {"the first text again", A, u"one", u"child", 1},
      {"a long text", Long(LongX), LongX, u"long", 0},
      {"another long text", Long(LongY), LongY, u"long", 0},
      {"the first long text again", Long(LongX), LongX, u"long", 0},
      {"the first text after the long ones", A, u"one", u"child", 1},
  };
  for (const TCase& C : Cases) {
    // A new form for each row, so no value or child can be left over from the row before.
    TTestControl Form(nullptr);
    ReadComponentFromText(C.Text, &Form);
    // Compared with == inside EXPECT_TRUE so that a failure does not print strings of 300000
    // characters.
    EXPECT_TRUE(Form.Text() == C.Caption) << C.What;
    EXPECT_EQ(Form.Count(), C.Count) << C.What;
    auto* Child = static_cast<TTestControl*>(Form.FindComponent(u"Child"));
    ASSERT_NE(Child, nullptr) << C.What;
    EXPECT_EQ(Child->Text(), C.ChildText) << C.What;
  }
  // A registered stream replaced by another text is read as the new text.
  RegisterComponentResource(u"TTestFrame", "object Frame: TTestFrame\n  Count = 4\nend\n");
  {
    TTestFrame F(nullptr);
    ASSERT_TRUE(InitInheritedComponent(&F));
    EXPECT_EQ(F.Count(), 4);
  }
  // Same name and same length as the stream before, with one digit changed. Anything kept under
  // the name or the length alone would still give 4.
  RegisterComponentResource(u"TTestFrame", "object Frame: TTestFrame\n  Count = 5\nend\n");
  {
    TTestFrame F(nullptr);
    ASSERT_TRUE(InitInheritedComponent(&F));
    EXPECT_EQ(F.Count(), 5);
  }
  // SetUp registers this stream only once per process, so without this line each later test that
  // uses the frame would get Count = 5.
  RegisterComponentResource(u"TTestFrame", SFrameStream);
  // The second round shows that a failed parse is not kept as if it had succeeded: the same text
  // raises again, at the same place.
  for (int Round = 0; Round < 2; ++Round) {
    TTestControl Form(nullptr);
    try {
      ReadComponentFromText(u"object Form1: TTestControl\n  Text = 'x'\n", &Form);
      ADD_FAILURE() << "a truncated stream was read, round " << Round;
    } catch (const EReadError& E) {
      EXPECT_EQ(E.Message(), u"Unexpected end of stream on line 3, column 1") << "round " << Round;
    }
  }
}

// A tree that a direct copy takes: every kind of value but references, events and
// defined properties, with children owned at two levels.
std::unique_ptr<TTestControl> BuildCopyable() {
  auto Form = std::make_unique<TTestControl>(nullptr);
  // A tab, an apostrophe and a number sign all mean something in the text form, so reading the
  // text has to undo their escapes to match a copy that never had any.
  Form->SetText(u"tab\there, it's a #quote");
  Form->SetAlign(TTestAlign::Client);
  Form->SetBig(int64_t(1) << 40);
  Form->SetColor(0xFFFF0000);  // written as an identifier
  Form->SetCount(-3);
  // 0.1 has no exact binary form, so the two ways agree only if the text carries enough digits to
  // give the same double back. The font size 14.1f and the position 0.1f ask the same of a float.
  Form->SetOpacity(0.1);
  Form->SetTag(-7);
  Form->TextSettings()->SetFontColor(0xFF102030);
  Form->TextSettings()->SetHorzAlign(TTestTextAlign::Trailing);
  Form->TextSettings()->Font()->SetStyle({fsBold, fsUnderline});
  Form->TextSettings()->Font()->SetSize(14.1f);
  Form->Position()->SetX(0.1f);
  Form->Lines()->Add(u"first");
  Form->Lines()->Add(u"");
  auto* Col = static_cast<TTestItem*>(Form->Columns()->Add());
  Col->SetCaption(u"Title");
  Col->SetWidth(120);
  Form->Columns()->Add();
  auto* Panel = new TTestPanel(Form.get());
  Panel->SetName(u"Panel1");
  Panel->SetCaption(u"Songs");
  Panel->SetVisible(false);
  // Owned by the panel, which gives the copy a second level to follow.
  auto* Button = new TTestControl(Panel);
  Button->SetName(u"Button1");
  Button->Position()->SetY(-12.25f);
  new TTestControl(Form.get());  // without a name
  return Form;
}

// What reading the source's text into a new control makes, and the Loaded calls.
struct TCopyResult {
  // Written from the copy, so it compares all stored values and children at once.
  String Text;
  std::vector<String> Log;
  // The font's own count of changes. It tells a copy that sets a value more or fewer times than
  // the reader, even when the final values agree.
  int FontChanges = 0;
  bool ChildrenParentedWhileLoading = true;
  // As set, before writing replaces what it cannot write.
  String Strings;
};

// The log is copied into the result before it is emptied at the end, so the next copy described
// starts with no calls. Text and Lines are also kept as they are, because the written text shows
// U+FFFD for a lone surrogate and would hide a copy that failed to replace it.
TCopyResult Describe(TTestControl* Copy, std::vector<String>& Log) {
  TCopyResult R{ComponentToText(Copy), Log, Copy->TextSettings()->Font()->Changes, true,
                Copy->Text() + u"|" + Copy->Lines()->Text()};
  // Looks at the direct children only; a child that is no TTestControl is passed over.
  for (int32_t I = 0; I < Copy->ComponentCount(); ++I)
    if (auto* C = dynamic_cast<TTestControl*>(Copy->Components(I)); C && !C->ParentedWhileLoading)
      R.ChildrenParentedWhileLoading = false;
  Log.clear();
  return R;
}

// A direct copy sets what reading the text sets: the same text written back, the same
// Loaded calls in the same order, the same setters called, children parented while
// loading; values the text changes on the way (a lone surrogate, a set's bits without a
// name, zero's sign) change the same way.
TEST_F(Filer, ADirectCopyMakesWhatReadingTheTextMakes) {
  struct TCase {
    const char* What;
    std::function<void(TTestControl&)> Change;
  };
  // Each change is applied to a fresh tree from BuildCopyable, so the cases do not add up.
  const TCase Cases[] = {
      {"every kind of value", [](TTestControl&) {}},
      {"lone surrogates",
       [](TTestControl& F) {
         F.SetText(String(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC00));
         F.Lines()->Add(String(1, char16_t(0xDBFF)));
         F.Lines()->Add(u"\U0001F600");  // a pair stays
       }},
      {"set bits without names",
       [](TTestControl& F) { F.TextSettings()->Font()->SetStyle(TTestFontStyles::FromBits(0x31)); }},
      {"minus zero", [](TTestControl& F) { F.SetOpacity(-0.0); }},
      {"defaults only",
       [](TTestControl& F) {
         // Puts the values back to where they are not written at all; the children stay as they
         // are.
         F.SetText(String());
         F.SetAlign(TTestAlign::None);
         F.Lines()->Clear();
         F.Columns()->Clear();
       }},
      {"a collection item whose values are all defaults",
       [](TTestControl& F) {
         F.Columns()->Clear();
         F.Columns()->Add();
       }},
  };
  for (const TCase& C : Cases) {
    auto Source = BuildCopyable();
    C.Change(*Source);
    // Taken before the copy, for two uses: as the input for the reader and, at the end, as proof
    // that copying left the source alone.
    const String Text = ComponentToText(Source.get());
    Log.clear();
    // Returns a new component without an owner, so the caller has to free it.
    std::unique_ptr<TComponent> Direct(CopyComponentDirect(Source.get()));
    ASSERT_NE(Direct, nullptr) << C.What;
    auto* D = dynamic_cast<TTestControl*>(Direct.get());
    ASSERT_NE(D, nullptr) << C.What;
    EXPECT_EQ(Direct->Owner(), nullptr) << C.What;
    // Has to come before the text is read below: both copies write their Loaded calls to the same
    // log, and Describe empties it in between.
    const TCopyResult Got = Describe(D, Log);
    TTestControl Read(nullptr);
    ReadComponentFromText(Text, &Read);
    const TCopyResult Want = Describe(&Read, Log);
    EXPECT_EQ(UTF16ToUTF8(Got.Text), UTF16ToUTF8(Want.Text)) << C.What;
    EXPECT_EQ(Got.Log, Want.Log) << C.What;
    // Equal text is not enough here, as a setter called twice leaves the same value behind.
    EXPECT_EQ(Got.FontChanges, Want.FontChanges) << C.What;
    EXPECT_TRUE(Got.Strings == Want.Strings) << C.What;
    EXPECT_TRUE(Got.ChildrenParentedWhileLoading) << C.What;
    EXPECT_EQ(ComponentToText(Source.get()), Text) << C.What << ": the source changed";
  }
}

// What only the text carries (names resolved after reading, what DefineProperties
// writes, an inline child's own stream, values the reader refuses) ends a direct copy
// with nothing left of it, the source as it was.
TEST_F(Filer, ADirectCopyGivesUpOnWhatOnlyTheTextCarries) {
  struct TCase {
    const char* What;
    std::function<void(TTestControl&)> Change;
  };
  // In each case the copy has to notice that it cannot go on. References and events are names that
  // are resolved on the finished tree, the inline panel would need its own stream read first, and
  // neither a NaN nor the enumeration value 9 has a text that the reader takes.
  const TCase Cases[] = {
      {"a reference to a named component",
       [](TTestControl& F) {
         // The button is owned by the panel, so the copy meets the reference on Panel1 before it
         // has made Button1.
         static_cast<TTestControl*>(F.FindComponent(u"Panel1"))
             ->SetBuddy(F.FindComponent(u"Panel1")->FindComponent(u"Button1"));
       }},
      {"an event bound by name",
       [](TTestControl& F) {
         auto* B = static_cast<TTestControl*>(F.FindComponent(u"Panel1")->FindComponent(u"Button1"));
         // Sits two levels down, so the copy has already made the form and part of the panel when
         // it has to give up.
         SetMethodProp(B, GetPropInfo(B, u"OnValue"), &F, u"HandleValue");
       }},
      {"defined binary data",
       [](TTestControl& F) {
         F.Data = {1, 2, 3};
       }},
      {"a component's place on the designer",
       [](TTestControl& F) {
         // A plain TComponent has no published property for its place; Left and Top reach the text
         // through DefineProperties.
         auto* Timer = new TComponent(&F);
         Timer->SetName(u"Timer1");
         Timer->SetDesignInfo((24 << 16) | 8);
       }},
      {"an inline child", [](TTestControl& F) { F.FindComponent(u"Panel1")->SetInline(true); }},
      {"a float that is not a number", [](TTestControl& F) { F.SetOpacity(std::nan("")); }},
      {"an enumeration value without a name", [](TTestControl& F) { F.SetAlign(static_cast<TTestAlign>(9)); }},
  };
  for (const TCase& C : Cases) {
    auto Source = BuildCopyable();
    C.Change(*Source);
    // Writing works for all of these; only the direct copy refuses them.
    const String Text = ComponentToText(Source.get());
    Log.clear();
    // Giving up is reported by a null result and not by an exception, so a caller can go on with
    // the text.
    EXPECT_EQ(CopyComponentDirect(Source.get()), nullptr) << C.What;
    EXPECT_TRUE(Log.empty()) << C.What << ": Loaded was called on what was made";
    EXPECT_EQ(ComponentToText(Source.get()), Text) << C.What << ": the source changed";
  }
}

// Has a class of its own because its stream is found by the class name; no stream for it is
// registered in this code by hand.
class TTestEmbeddedForm : public TTestControl {
 public:
  using TTestControl::TTestControl;
};

TEST(FilerEmbedded, StreamsBuiltIntoTheProgramAreFoundByName) {
  // This test does not use the fixture, so it registers the classes itself and can run alone.
  RegisterTestClasses();
  RegisterClass<TTestEmbeddedForm>(u"TTestEmbeddedForm");
  // Makes the streams linked into the program known, so it has to come before the lookup.
  LmrRegisterStreams_platform_tests();
  String Text;
  // Streams are found whatever the case of the name, here all in lower case.
  ASSERT_TRUE(FindComponentResource(u"ttestembeddedform", Text));
  TTestEmbeddedForm Form(nullptr);
  // The class has no stream from the fixture, so the values checked below can only come from the
  // built-in one.
  ASSERT_TRUE(InitInheritedComponent(&Form));
  EXPECT_EQ(Form.Name(), u"EmbeddedForm");
  EXPECT_EQ(Form.Text(), u"Welcome\r\nto worship");
  EXPECT_EQ(Form.TextSettings()->FontColor(), 0xFFFF0000u);
  auto* Song = static_cast<TTestControl*>(Form.FindComponent(u"Song"));
  ASSERT_NE(Song, nullptr);
  EXPECT_EQ(Song->Lines()->Count(), 2);
  EXPECT_EQ(Song->Data, (TBytes{0xCA, 0xFE}));
  // A missing stream is an ordinary answer: both calls return false and raise nothing.
  EXPECT_FALSE(FindComponentResource(u"TNoSuchForm", Text));
  EXPECT_FALSE(ReadComponentRes(u"TNoSuchForm", &Form));
}

}  // namespace
