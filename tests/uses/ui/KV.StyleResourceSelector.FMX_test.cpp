/*
 * Checks how a selector placed under a shape drives the shape's brush from the style. The selector
 * creates one animation for each row of a trigger table, and an animation applies its stop value
 * when its conditions hold on the control above the shape. TStateHost plays that control: a test
 * sets its flags with Enter and then sends a trigger with Raise. Blends move on when the test
 * advances the fake platform's timers. The second half uses single animations with a start and a
 * stop value to check how solid, gradient and picture brushes become a fill.
 */
#include "KV.StyleResourceSelector.FMX.h"

#include <memory>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.Objects.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.Styles.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "KV.Types.h"
#include "TestPixels.h"
#include "TestScene.h"

#include <gtest/gtest.h>

namespace {

using lmrtest::PixelAt;
using lmrtest::TTestScene;

// One element with a colour per state and scheme: the top byte after alpha tells the state
// (1 normal ... 6 focused), the low byte the scheme (0 light, 1 dark).
const char16_t* const StateStyle =
    u"object TStyleContainer\n"
    u"  object TLayout\n"
    u"    StyleName = 't.state.clr'\n"
    u"    object TLayout\n"
    u"      StyleName = 'light'\n"
    u"      object TBrushObject\n        StyleName = 'normal'\n        Brush.Color = xFF010000\n      end\n"
    u"      object TBrushObject\n        StyleName = 'hot'\n        Brush.Color = xFF020000\n      end\n"
    u"      object TBrushObject\n        StyleName = 'hotdown'\n        Brush.Color = xFF030000\n      end\n"
    u"      object TBrushObject\n        StyleName = 'hotselected'\n        Brush.Color = xFF040000\n      end\n"
    u"      object TBrushObject\n        StyleName = 'selected'\n        Brush.Color = xFF050000\n      end\n"
    u"      object TBrushObject\n        StyleName = 'focused'\n        Brush.Color = xFF060000\n      end\n"
    u"    end\n"
    u"    object TLayout\n"
    u"      StyleName = 'dark'\n"
    u"      object TBrushObject\n        StyleName = 'normal'\n        Brush.Color = xFF010001\n      end\n"
    u"      object TBrushObject\n        StyleName = 'hot'\n        Brush.Color = xFF020001\n      end\n"
    u"      object TBrushObject\n        StyleName = 'hotdown'\n        Brush.Color = xFF030001\n      end\n"
    u"      object TBrushObject\n        StyleName = 'hotselected'\n        Brush.Color = xFF040001\n      end\n"
    u"      object TBrushObject\n        StyleName = 'selected'\n        Brush.Color = xFF050001\n      end\n"
    u"      object TBrushObject\n        StyleName = 'focused'\n        Brush.Color = xFF060001\n      end\n"
    u"    end\n"
    u"  end\n"
    u"end\n";

constexpr TAlphaColor LightNormal = 0xFF010000, LightHot = 0xFF020000, LightHotDown = 0xFF030000,
                      LightSelected = 0xFF050000, DarkHot = 0xFF020001;

// The states a control publishes for the trigger table, set by the test; Raise sends a
// trigger the way a control does when one of them changes.
class TStateHost : public TControl {
 public:
  explicit TStateHost(TComponent* AOwner) : TControl(AOwner) {}
  // Button and Normal start out true, so the row "IsButton=true;IsNormal=true" holds as soon as a
  // shape is put into a new host. Edit starts out false, which keeps the edit rows from applying.
  bool Button = true, Normal = true, Hot = false, HotDown = false, HotSelected = false, SelectedEx = false,
       Framed = false, Selected = false, Edit = false, Focused = false, MouseOver = false, Pressed = false;
  // Name picks the animations to look at, and their conditions are then tested against the flags.
  // The flags must therefore be set before this is called.
  void Raise(const String& Name) { ::StartTriggerAnimation(this, this, Name); }
};

// SetUp calls this for each test, and the static flag keeps the properties from being published
// more than once in the program.
void PublishStateHost() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  // The published names must be spelled as in the trigger strings, since a condition such as
  // "IsHot=true" is matched to a property by its name.
  Publish<TStateHost, TControl>()
      .Ordinal(u"IsButton", &TStateHost::Button, nullptr)
      .Ordinal(u"IsNormal", &TStateHost::Normal, nullptr)
      .Ordinal(u"IsHot", &TStateHost::Hot, nullptr)
      .Ordinal(u"IsHotDown", &TStateHost::HotDown, nullptr)
      .Ordinal(u"IsHotSelected", &TStateHost::HotSelected, nullptr)
      .Ordinal(u"IsSelectedEx", &TStateHost::SelectedEx, nullptr)
      .Ordinal(u"IsFramed", &TStateHost::Framed, nullptr)
      .Ordinal(u"IsSelected", &TStateHost::Selected, nullptr)
      .Ordinal(u"IsEdit", &TStateHost::Edit, nullptr)
      .Ordinal(u"IsFocused", &TStateHost::Focused, nullptr)
      .Ordinal(u"IsMouseOver", &TStateHost::MouseOver, nullptr)
      .Ordinal(u"IsPressed", &TStateHost::Pressed, nullptr);
}

class KvStyleResourceSelector : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    RegisterKVStyleResourceSelectorClasses();
    RegisterFmxObjectsClasses();
    PublishStateHost();
    Kit.reset(CreateKitStyleBook(nullptr));
    Book = std::make_unique<TStyleBook>(nullptr);
    Book->SetUseStyleManager(true);
    Book->LoadFromText(StateStyle);
    Host = new TStateHost(nullptr);
    Host->SetBounds(0, 0, 100, 40);
    Host->SetParent(&Scene);
  }
  void TearDown() override {
    Scheme.SetActiveColor(icLight);
    // The scene goes first, taking the host, the shapes and their selectors with it while the
    // style books they look into still exist.
    Scene.DeleteChildren();
    Book.reset();
    Kit.reset();
    ResetInterfaceColorState();
  }

  // A rectangle in the host whose Fill a selector drives.
  TkvStyleResourceSelector* Selected(TRectangle*& Shape, TkvControlType AType = ctAuto, const String& AName = {}) {
    // The shape gets no parent here, so nothing is applied until the test puts it into the host,
    // and white stays as the mark of an untouched fill. The selector is a child of the shape and
    // goes when the shape is freed. AName matters: a selector named "selected" blends over time,
    // where others apply their states at once.
    Shape = new TRectangle(nullptr);
    Shape->SetBounds(0, 0, 100, 40);
    Shape->Fill()->SetColor(0xFFFFFFFF);
    auto* S = new TkvStyleResourceSelector(nullptr);
    S->SetStyleName(AName);
    S->SetParent(Shape);
    S->SetControlType(AType);
    S->SetPropertyName(u"Fill");
    S->SetStyleLookup(u"t.state.clr");
    return S;
  }

  // Puts the host into state Name: every flag off but the ones given.
  void Enter(std::initializer_list<bool TStateHost::*> On) {
    // Button, Edit, Focused, MouseOver and Pressed are not in this list and keep their values;
    // Button has to stay true for the button rows to hold. No trigger is sent, so the shape does
    // not change until Raise is called.
    for (bool TStateHost::*F : {&TStateHost::Normal, &TStateHost::Hot, &TStateHost::HotDown, &TStateHost::HotSelected,
                                &TStateHost::SelectedEx, &TStateHost::Framed, &TStateHost::Selected})
      Host->*F = false;
    for (bool TStateHost::*F : On) Host->*F = true;
  }

  // Declared ahead of the scene so that it is created first and destroyed last, which keeps its
  // timers there for as long as the scene exists.
  TFakePlatform Platform;
  TTestScene Scene;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Book;
  TStateHost* Host = nullptr;
  TkvInterfaceColorSelector Scheme{nullptr};
};

TEST_F(KvStyleResourceSelector, EachControlTypeCreatesItsRowsOfTheTriggerTable) {
  struct TRow {
    const char16_t* State;
    bool Default;
    const char16_t* Trigger;
  };
  // The order of the rows is part of what is checked, since they are compared by index and another
  // test takes row 1 as the hot row. ctAuto joins three groups: six rows for buttons, two for
  // IsSelected and two for edits. It has two default rows, and their IsButton and IsEdit
  // conditions decide which of them applies to a given control.
  const struct {
    TkvControlType Type;
    std::vector<TRow> Rows;
  } Cases[] = {
      {ctAuto,
       {{u"normal", true, u"IsButton=true;IsNormal=true"},
        {u"hot", false, u"IsButton=true;IsHot=true"},
        {u"hotdown", false, u"IsButton=true;IsHotDown=true"},
        {u"hotselected", false, u"IsButton=true;IsHotSelected=true"},
        {u"selected", false, u"IsButton=true;IsSelectedEx=true"},
        {u"focused", false, u"IsButton=true;IsFramed=true"},
        {u"normal", false, u"IsSelected=false"},
        {u"selected", false, u"IsSelected=true"},
        {u"normal", true, u"IsEdit=true;IsFocused=false"},
        {u"focused", false, u"IsEdit=true;IsFocused=true"}}},
      {ctButton,
       {{u"normal", true, u"IsMouseOver=false;IsPressed=false;IsFocused=false"},
        {u"hot", false, u"IsMouseOver=true;IsPressed=false"},
        {u"selected", false, u"IsPressed=true"},
        {u"focused", false, u"IsFramed=true"}}},
      {ctEdit, {{u"normal", true, u"IsFocused=false"}, {u"focused", false, u"IsFocused=true"}}},
      {ctMouseOver,
       {{u"normal", true, u"IsMouseOver=false;IsPressed=false"},
        {u"hot", false, u"IsMouseOver=true;IsPressed=false"},
        {u"selected", false, u"IsPressed=true"}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(int(C.Type));
    auto Shape = std::make_unique<TRectangle>(nullptr);
    auto* S = new TkvStyleResourceSelector(nullptr);
    S->SetStyleName(u"fill");
    S->SetParent(Shape.get());
    S->SetControlType(C.Type);
    S->SetPropertyName(u"Fill");
    S->SetStyleLookup(u"t.state.clr");
    const auto Animations = S->StateAnimations();
    // Must stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(Animations.size(), C.Rows.size());
    for (size_t I = 0; I < Animations.size(); ++I) {
      const TkvStyleResourceAnimationInternal* A = Animations[I];
      EXPECT_EQ(A->Trigger(), C.Rows[I].Trigger) << I;
      EXPECT_EQ(A->TriggerInverse(), u"") << I;
      EXPECT_EQ(A->StopValue()->StyleState(), C.Rows[I].State) << I;
      EXPECT_EQ(A->StopValue()->StyleLookup(), u"t.state.clr") << I;
      EXPECT_EQ(A->StartValue()->StyleLookup(), u"") << I;
      EXPECT_EQ(A->DefaultStyle(), C.Rows[I].Default) << I;
      EXPECT_EQ(A->StyleName(), u"fill") << I;
      EXPECT_EQ(A->PropertyName(), u"Fill") << I;
      // With no start lookup, the animation begins at whatever colour the shape has at that
      // moment.
      EXPECT_TRUE(A->StartFromCurrent()) << I;
      // Not stored, so the animations are not written with the style. The selector makes them
      // again when it is read or cloned.
      EXPECT_FALSE(A->Stored()) << I;
      EXPECT_EQ(A->Duration(), 0.f) << I;
    }
    // A new resource replaces them; the selector freed takes them along.
    S->SetStyleLookup(u"kv.button.text.clr");
    // An unchanged count shows that the old rows were replaced; adding the new ones to them would
    // double it.
    EXPECT_EQ(S->StateAnimations().size(), C.Rows.size());
    delete S;
    // The animations are children of the shape, beside the selector and not below it, so the
    // selector has to remove them itself when it is freed.
    EXPECT_EQ(Shape->ChildrenCount(), 0);
  }
}

TEST_F(KvStyleResourceSelector, TheDefaultRowsApplyWhenTheShapeJoinsARoot) {
  TRectangle* Shape;
  Selected(Shape);
  EXPECT_EQ(Shape->Fill()->Color(), 0xFFFFFFFFu) << "no root yet: nothing applied";
  // Joining the host, which is already in the scene, gives the shape a root. That is what makes
  // the default rows test their conditions and apply.
  Shape->SetParent(Host);
  EXPECT_EQ(Shape->Fill()->Color(), LightNormal);
  EXPECT_EQ(Shape->Fill()->Kind(), TBrushKind::Solid);
}

TEST_F(KvStyleResourceSelector, WithDurationZeroStatesApplyAtOnceAndTheLastStartedWins) {
  TRectangle* Shape;
  Selected(Shape);
  Shape->SetParent(Host);
  Enter({&TStateHost::Hot});
  // Normal is already false here, so this trigger finds its condition unmet and starts nothing.
  // The hot row applies on the next one.
  Host->Raise(u"IsNormal");
  Host->Raise(u"IsHot");
  EXPECT_EQ(Shape->Fill()->Color(), LightHot);
  Enter({&TStateHost::HotDown});
  Host->Raise(u"IsHot");
  Host->Raise(u"IsHotDown");
  EXPECT_EQ(Shape->Fill()->Color(), LightHotDown);
  // A pressed button raises IsSelected (row "selected") before IsHotSelected: the hot
  // selected value, started last, stands.
  Enter({&TStateHost::HotSelected, &TStateHost::Selected});
  // The row "IsSelected=true" has no IsButton condition, so it applies to this button as well and
  // gives the plain selected colour first.
  Host->Raise(u"IsSelected");
  EXPECT_EQ(Shape->Fill()->Color(), LightSelected);
  Host->Raise(u"IsHotSelected");
  EXPECT_EQ(Shape->Fill()->Color(), 0xFF040000u);
  // A trigger whose conditions do not all hold starts nothing.
  Host->Raise(u"IsFramed");
  EXPECT_EQ(Shape->Fill()->Color(), 0xFF040000u);
}

TEST_F(KvStyleResourceSelector, ASelectorNamedSelectedBlendsOverItsDuration) {
  TRectangle* Shape;
  auto* S = Selected(Shape, ctAuto, u"selected");
  Shape->SetParent(Host);
  ASSERT_EQ(Shape->Fill()->Color(), LightNormal);
  // Row 1 of the ctAuto table, the one triggered by "IsButton=true;IsHot=true".
  TkvStyleResourceAnimationInternal* HotRow = S->StateAnimations()[1];
  EXPECT_FLOAT_EQ(HotRow->Duration(), 0.2f);
  Enter({&TStateHost::Hot});
  Host->Raise(u"IsHot");
  ASSERT_TRUE(HotRow->Running());
  Platform.Timers->Advance(100);
  ASSERT_TRUE(HotRow->Running());
  // Halfway through 0.2 seconds the time should be near 0.5. The wide limits allow for timer steps
  // that do not land exactly on 100 milliseconds.
  const float T = HotRow->NormalizedTime();
  EXPECT_GT(T, 0.2f);
  EXPECT_LT(T, 0.8f);
  // The colour is worked out from the time the animation reports, not from the 100 milliseconds,
  // so the check does not depend on the timer's step. The target comes first and T is its share:
  // at 0 the fill is still LightNormal, at 1 it is LightHot.
  EXPECT_EQ(Shape->Fill()->Color(), BlendAlphaColorsF(LightHot, LightNormal, T));
  // Brings the total to 300 milliseconds, well past the end, so the animation has stopped and the
  // fill holds the exact target.
  Platform.Timers->Advance(200);
  EXPECT_FALSE(HotRow->Running());
  EXPECT_EQ(Shape->Fill()->Color(), LightHot);
  // The group's timing re-times the animations it governs.
  S->AnimationSelected()->SetDuration(0.5f);
  EXPECT_FLOAT_EQ(HotRow->Duration(), 0.5f);
  S->AnimationHot()->SetDuration(0.3f);
  EXPECT_FLOAT_EQ(HotRow->Duration(), 0.5f) << "a selector named selected is timed by AnimationSelected only";
}

TEST_F(KvStyleResourceSelector, ASchemeSwitchReappliesOnlyTheLastAppliedStateInTheNewColour) {
  TRectangle* Shape;
  auto* S = Selected(Shape);
  Shape->SetParent(Host);
  Enter({&TStateHost::Hot});
  Host->Raise(u"IsHot");
  ASSERT_EQ(Shape->Fill()->Color(), LightHot);
  int LastApplied = 0;
  // Counts the rows that still remember an action. The default row applied when the shape joined
  // the host, so the hot row must have taken its place; with two rows left, a scheme switch would
  // apply both and the order would decide the colour.
  for (TkvStyleResourceAnimationInternal* A : S->StateAnimations()) LastApplied += A->LastAction() != adNone;
  EXPECT_EQ(LastApplied, 1);
  Scheme.SetActiveColor(icDark);
  EXPECT_EQ(Shape->Fill()->Color(), DarkHot) << "the hot state again, in the dark scheme";
  // A shape painted in a fixed colour by someone else is left alone by a selector that
  // has applied nothing.
  TRectangle* Other;
  // This shape is never put into the host, so no default row applies and its selector has no state
  // to repeat.
  Selected(Other);
  Other->Fill()->SetColor(0xFF123456);
  Scheme.SetActiveColor(icLight);
  EXPECT_EQ(Other->Fill()->Color(), 0xFF123456u);
  EXPECT_EQ(Shape->Fill()->Color(), LightHot);
  // Other has no parent that would free it, while Shape goes with the scene.
  delete Other;
}

TEST_F(KvStyleResourceSelector, ChangingTheControlTypeKeepsTheTriggers) {
  TRectangle* Shape;
  auto* S = Selected(Shape);
  std::vector<String> Before;
  for (auto* A : S->StateAnimations()) Before.push_back(A->Trigger());
  // The lookup has already created the ten ctAuto rows, and they stay although ctEdit alone would
  // make two. The property name, in contrast, is passed on to the existing animations.
  S->SetControlType(ctEdit);
  S->SetPropertyName(u"Stroke");
  std::vector<String> After;
  for (auto* A : S->StateAnimations()) {
    After.push_back(A->Trigger());
    EXPECT_EQ(A->PropertyName(), u"Stroke");
  }
  EXPECT_EQ(After, Before);
  // The shape was never given a parent, so the test frees it here together with its selector.
  delete Shape;
}

TEST_F(KvStyleResourceSelector, ASelectorReadFromAStyleDrivesTheCloneNotTheStyle) {
  auto Style = std::make_unique<TStyleBook>(nullptr);
  Style->LoadFromText(
      u"object TStyleContainer\n"
      u"  object TRectangle\n"
      u"    StyleName = 't.shape.style'\n"
      u"    object TkvStyleResourceSelector\n"
      u"      StyleName = 'fill'\n"
      u"      PropertyName = 'Fill'\n"
      u"      StyleLookup = 't.state.clr'\n"
      u"    end\n"
      u"  end\n"
      u"end\n");
  ASSERT_NE(Style->Style(), nullptr);
  // This book is not handed to the style manager, so the shape is looked up in its own tree. The
  // colours still come from the fixture's book, where "t.state.clr" lives.
  TFmxObject* Original = Style->Style()->FindStyleResource(u"t.shape.style");
  ASSERT_NE(Original, nullptr);
  EXPECT_EQ(Original->ChildrenCount(), 11) << "the selector and its ten state animations";
  std::unique_ptr<TFmxObject> Copy(Original->Clone(nullptr));
  // Copying the ten animations as well as creating new ones would give 21 children.
  EXPECT_EQ(Copy->ChildrenCount(), 11) << "the clone's selector makes its own; none is copied";
  auto* Shape = static_cast<TRectangle*>(Copy.release());
  // The host takes over the released clone, and the scene frees both in TearDown. Joining the root
  // applies the default row, which shows that the clone's animations work on the clone's own fill.
  Shape->SetParent(Host);
  EXPECT_EQ(Shape->Fill()->Color(), LightNormal);
}

// ---------------------------------------------------------------------------
// Values of one animation
// ---------------------------------------------------------------------------

class KvStyleResourceAnimation : public KvStyleResourceSelector {
 protected:
  void SetUp() override {
    KvStyleResourceSelector::SetUp();
    auto Container = std::make_unique<TLayout>(nullptr);
    // Returns the brush of the new object so that the caller can go on setting it up. The object
    // belongs to Container, which keeps the pointer valid.
    auto Add = [&](const String& Name, TBrushKind Kind, TAlphaColor Color) {
      auto* O = new TBrushObject(nullptr);
      O->SetStyleName(Name);
      O->Brush()->SetKind(Kind);
      O->Brush()->SetColor(Color);
      O->SetParent(Container.get());
      return O->Brush();
    };
    Add(u"v.solid", TBrushKind::Solid, 0xFF00FF00);
    // Has a colour on purpose: a value that reads as 0 shows that the kind was respected and the
    // green ignored.
    Add(u"v.none", TBrushKind::None, 0xFF00FF00);
    TBrush* G = Add(u"v.gradient", TBrushKind::Gradient, 0xFF808080);
    // Removes the points a new gradient already has, so that it runs from red at 0 to blue at 1
    // and nothing else.
    G->Gradient()->Points()->Clear();
    G->Gradient()->Points()->AddPoint(0xFFFF0000, 0);
    G->Gradient()->Points()->AddPoint(0xFF0000FF, 1);
    // A gradient without points, for the case where there is nothing to draw.
    Add(u"v.gradient.empty", TBrushKind::Gradient, 0xFF808080)->Gradient()->Points()->Clear();
    for (auto [Name, Colour] : {std::pair{u"v.red.picture", 0xFFFF0000u}, std::pair{u"v.blue.picture", 0xFF0000FFu}}) {
      TBrush* B = Add(Name, TBrushKind::Bitmap, 0);
      B->Bitmap()->Bitmap()->SetSize(10, 10);
      B->Bitmap()->Bitmap()->Clear(Colour);
    }
    Values = std::make_unique<TStyleBook>(nullptr);
    Values->SetUseStyleManager(true);
    Values->SetStyle(std::move(Container));
  }
  void TearDown() override {
    // Taken away in the reverse order of SetUp, before the books and the scene of the base
    // fixture.
    Values.reset();
    KvStyleResourceSelector::TearDown();
  }

  // Creates the animation but does not start it. The shape becomes its parent and frees it. An
  // empty Start leaves the start value without a brush, which is a case of its own in the tests,
  // and a duration of 0 applies the stop value at once.
  TkvStyleResourceAnimation* Animate(TRectangle* Shape, const String& Start, const String& Stop, float Duration = 0) {
    auto* A = new TkvStyleResourceAnimation(nullptr);
    A->SetParent(Shape);
    A->SetPropertyName(u"Fill");
    A->SetDuration(Duration);
    A->StartValue()->SetStyleLookup(Start);
    A->StopValue()->SetStyleLookup(Stop);
    return A;
  }
  // Unlike the shape made by Selected, this one is in the host from the start, so a default style
  // set on its animation later comes too late for the moment of joining.
  TRectangle* Shape(float W = 100, float H = 40) {
    auto* R = new TRectangle(nullptr);
    R->SetBounds(0, 0, W, H);
    R->Fill()->SetColor(0xFFFFFFFF);
    R->SetParent(Host);
    return R;
  }

  std::unique_ptr<TStyleBook> Values;
};

TEST_F(KvStyleResourceAnimation, TheBrushKindsOfTheValuesDecideHowTheFillIsAnimated) {
  {
    SCOPED_TRACE("solid start, gradient stop: different kinds animate as colours");
    TRectangle* R = Shape();
    // The start is solid and the stop is not, so the fill is animated as a colour and stays Solid.
    // The gradient counts as colour 0, not as the grey 0xFF808080 stored in its brush.
    Animate(R, u"v.solid", u"v.gradient")->Start();
    EXPECT_EQ(R->Fill()->Kind(), TBrushKind::Solid);
    EXPECT_EQ(R->Fill()->Color(), 0u) << "a gradient stop has no solid colour";
  }
  {
    SCOPED_TRACE("no start brush, gradient stop: a gradient");
    TRectangle* R = Shape();
    // With no start brush to disagree, the stop value's kind decides, and the gradient is drawn
    // into a bitmap that the wrap mode stretches over the shape.
    Animate(R, u"", u"v.gradient")->Start();
    EXPECT_EQ(R->Fill()->Kind(), TBrushKind::Bitmap);
    EXPECT_EQ(R->Fill()->Bitmap()->WrapMode(), TWrapMode::TileStretch);
    TBitmap* B = R->Fill()->Bitmap()->Bitmap();
    // Has to hold before the pixels are read, since they are taken at fixed places. Column 25 is
    // the middle, and rows 0 and 39 are the first and last.
    ASSERT_EQ(B->Width(), 50);
    EXPECT_EQ(B->Height(), 40);
    EXPECT_GT(PixelAt(*B, 25, 39) & 0xFF, PixelAt(*B, 25, 0) & 0xFF) << "blue at the gradient's end (top down)";
    EXPECT_LT((PixelAt(*B, 25, 39) >> 16) & 0xFF, (PixelAt(*B, 25, 0) >> 16) & 0xFF) << "red at its start";
  }
  {
    SCOPED_TRACE("an unresolvable path or a resource-kind fill leaves the property alone");
    TRectangle* R = Shape();
    // Both values can be resolved, so the property path is the one thing that can fail. Start must
    // then pass quietly and leave the fill white.
    auto* A = Animate(R, u"v.solid", u"v.solid");
    A->SetPropertyName(u"NoSuch.Thing");
    A->Start();
    EXPECT_EQ(R->Fill()->Color(), 0xFFFFFFFFu);
  }
}

TEST_F(KvStyleResourceAnimation, AppliedAtOnceValuesBecomeColoursOrGradientBitmaps) {
  // Gradient sizes are rounded to whole pixels, and the width goes no further than 50 here: 300 x
  // 20 is drawn as 50 x 20, while 20.4 x 7.6 becomes 20 x 8. An empty gradient still makes the
  // fill a bitmap, but one of size 0 x 0. The kind None becomes solid colour 0.
  struct TCase {
    const char16_t* Stop;
    float W, H;
    TBrushKind Kind;
    TAlphaColor Color;
    int32_t BitmapW, BitmapH;
  } Cases[] = {
      {u"v.none", 100, 40, TBrushKind::Solid, 0, 0, 0},
      {u"v.solid", 100, 40, TBrushKind::Solid, 0xFF00FF00, 0, 0},
      {u"v.gradient.empty", 100, 40, TBrushKind::Bitmap, 0, 0, 0},
      {u"v.gradient", 300, 20, TBrushKind::Bitmap, 0, 50, 20},
      {u"v.gradient", 20.4f, 7.6f, TBrushKind::Bitmap, 0, 20, 8},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Stop) + " " + std::to_string(C.W));
    // Built by hand instead of with Shape(), because the default style must be set before the
    // shape joins the root.
    auto* R = new TRectangle(nullptr);
    R->SetBounds(0, 0, C.W, C.H);
    R->Fill()->SetColor(0xFFFFFFFF);
    auto* A = Animate(R, u"", C.Stop);
    A->SetDefaultStyle(true);
    R->SetParent(Host);  // joins the root: the default action applies the stop value
    EXPECT_EQ(A->LastAction(), adDst);
    EXPECT_EQ(R->Fill()->Kind(), C.Kind);
    if (C.Kind == TBrushKind::Solid) {
      EXPECT_EQ(R->Fill()->Color(), C.Color);
    } else {
      EXPECT_EQ(R->Fill()->Bitmap()->Bitmap()->Width(), C.BitmapW);
      EXPECT_EQ(R->Fill()->Bitmap()->Bitmap()->Height(), C.BitmapH);
    }
  }
}

// The premultiplied pixel of Second drawn at A2 over First at A1 on transparent.
uint32_t CrossFadeModel(TAlphaColor First, float A1, TAlphaColor Second, float A2) {
  // Source-over for one channel: the second picture's share plus what it lets through of the
  // first. Red at 1 under blue at 0.5 gives 0xFF800080; with the red at 0.5 too, alpha falls to
  // 191 and the pixel is 0xBF400080. The alpha bytes of the two colours are not read, so both must
  // be opaque.
  auto Channel = [&](int Shift) {
    const float F = ((First >> Shift) & 0xFF) * A1, S = ((Second >> Shift) & 0xFF) * A2;
    return uint32_t(std::lround(S + F * (1 - A2)));
  };
  const uint32_t Alpha = uint32_t(std::lround(255 * (A2 + A1 * (1 - A2))));
  return (Alpha << 24) | (Channel(16) << 16) | (Channel(8) << 8) | Channel(0);
}

// Works per channel with an inclusive limit, so small rounding differences between the drawing and
// the model pass while a wrong opacity does not.
bool NearPixel(uint32_t A, uint32_t B, int Tolerance = 4) {
  for (int Shift = 0; Shift < 32; Shift += 8)
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > Tolerance) return false;
  return true;
}

TEST_F(KvStyleResourceAnimation, ThePictureCrossFadeKeepsTheOldPictureOpaqueUntilNinetyPercent) {
  for (bool Blend : {false, true}) {
    SCOPED_TRACE(Blend ? "Blend" : "plain");
    // The same size as the two pictures, so that no scaling gets into the pixel being compared.
    TRectangle* R = Shape(10, 10);
    auto* A = Animate(R, u"v.red.picture", u"v.blue.picture", 1);
    A->SetBlend(Blend);
    A->Start();
    int Checked = 0;
    while (A->Running()) {
      const float T = A->NormalizedTime();
      TBitmap* B = R->Fill()->Bitmap()->Bitmap();
      ASSERT_EQ(B->Width(), 10);
      // Without Blend the old picture stays at full strength up to 0.9 and then falls to 0 over
      // the last tenth: 0.5 at T = 0.95. With Blend it fades from the start as the new one comes
      // in, so the fill is partly transparent on the way, with an alpha of about 191 at T = 0.5.
      const float Old = Blend ? 1 - T : (T < 0.9f ? 1.f : (1 - T) * 10);
      const uint32_t Expected = CrossFadeModel(0xFFFF0000, Old, 0xFF0000FF, T);
      EXPECT_TRUE(NearPixel(PixelAt(*B, 5, 5), Expected))
          << "t " << T << ": " << std::hex << PixelAt(*B, 5, 5) << " expected " << Expected;
      ++Checked;
      // Steps of 50 milliseconds through one second give about twenty samples, with some of them
      // in the last tenth where the plain fade drops.
      Platform.Timers->Advance(50);
    }
    // Without this count, an animation that ended at once would skip the loop and pass with
    // nothing compared.
    EXPECT_GT(Checked, 10);
    EXPECT_TRUE(NearPixel(PixelAt(*R->Fill()->Bitmap()->Bitmap(), 5, 5), 0xFF0000FF)) << "the end: the new picture";
  }
}

}  // namespace
