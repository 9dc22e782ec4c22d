#include "FMX.Ani.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FMX.Layouts.h"
#include "FMX.Platform.h"
#include "System.TypInfo.h"

namespace {

// The timer service is a fake clock for the whole test.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxLayoutsClasses();
    RegisterFmxAniClasses();
    Clock = Ref<TFakeTimerService>(new TFakeTimerService);
    TPlatformServices::Current().AddPlatformService<IFMXTimerService>(Ref<IFMXTimerService>(Clock.get()));
  }
  void TearDown() override { TPlatformServices::Current().RemovePlatformService<IFMXTimerService>(); }

  Ref<TFakeTimerService> Clock;
};

// A control with two Boolean state properties for triggers.
class TStateControl : public TLayout {
 public:
  explicit TStateControl(TComponent* AOwner) : TLayout(AOwner) {
    static bool Published = [] {
      Publish<TStateControl, TControl>()
          .Ordinal(u"IsHot", &TStateControl::IsHot, &TStateControl::IsHot, false)
          .Ordinal(u"IsPressed", &TStateControl::IsPressed, &TStateControl::IsPressed, false);
      return true;
    }();
    (void)Published;
  }
  bool IsHot = false;
  bool IsPressed = false;
};

// A colour property for "Fill.Color": an owned object with an ordinal property.
class TTestFill : public TPersistent {
 public:
  TAlphaColor Color = 0xFF000000;
};

class TFilledControl : public TLayout {
 public:
  explicit TFilledControl(TComponent* AOwner) : TLayout(AOwner) {
    static bool Published = [] {
      Publish<TTestFill, TPersistent>().Ordinal(u"Color", &TTestFill::Color, &TTestFill::Color);
      Publish<TFilledControl, TControl>().Object(
          u"Fill", [](TFilledControl& C) { return &C.Fill; }, nullptr);
      return true;
    }();
    (void)Published;
  }
  TTestFill Fill;
};

// Another class with an "IsHot" of its own, its two flags where TStateControl keeps
// IsHot and IsPressed: a property kept from TStateControl would read NotHot here.
class TOtherStateControl : public TLayout {
 public:
  explicit TOtherStateControl(TComponent* AOwner) : TLayout(AOwner) {
    static bool Published = [] {
      Publish<TOtherStateControl, TControl>().Ordinal(u"IsHot", &TOtherStateControl::Hot, &TOtherStateControl::Hot,
                                                      false);
      return true;
    }();
    (void)Published;
  }
  bool NotHot = false;
  bool Hot = true;
};

// A published class that publishes its "IsHot" and "Fill" only when a test asks it to
// (a class of its own for each test).
template <int Tag>
class TLatePublishedControl : public TLayout {
 public:
  explicit TLatePublishedControl(TComponent* AOwner) : TLayout(AOwner) {
    static bool Published = (Publish<TLatePublishedControl, TControl>(), true);
    (void)Published;
  }
  static void PublishProperties() {
    Publish<TTestFill, TPersistent>().Ordinal(u"Color", &TTestFill::Color, &TTestFill::Color);
    Publish<TLatePublishedControl, TControl>()
        .Ordinal(u"IsHot", &TLatePublishedControl::Hot, &TLatePublishedControl::Hot, false)
        .Object(
            u"Fill", [](TLatePublishedControl& C) { return C.Fill; }, nullptr);
  }
  bool Hot = true;
  TTestFill Own;
  TTestFill* Fill = &Own;
};
using TLateStateControl = TLatePublishedControl<1>;
using TLateFilledControl = TLatePublishedControl<2>;

// FindProperty's answer, for comparing with ResolvePropertyPath.
class TProbeAnimation : public TColorAnimation {
 public:
  using TColorAnimation::TColorAnimation;
  TPropertyPath Found() {
    FindProperty();
    return {Instance(), PropInfo()};
  }
};

TEST(InterpolationTest, EveryKindAtTheStartMiddleAndEnd) {
  struct TCase {
    TInterpolationType Kind;
    float In, Out, InOut;  // at t = 0.5
  };
  const float S = 1.70158f;
  const TCase Cases[] = {
      {TInterpolationType::Linear, 0.5f, 0.5f, 0.5f},
      {TInterpolationType::Quadratic, 0.25f, 0.75f, 0.5f},
      {TInterpolationType::Cubic, 0.125f, 0.875f, 0.5f},
      {TInterpolationType::Quartic, 0.0625f, 0.9375f, 0.5f},
      {TInterpolationType::Quintic, 0.03125f, 0.96875f, 0.5f},
      {TInterpolationType::Sinusoidal, 1 - std::cos(float(M_PI) / 4), std::sin(float(M_PI) / 4), 0.5f},
      {TInterpolationType::Exponential, std::pow(2.f, -5), 1 - std::pow(2.f, -5), 0.5f},
      {TInterpolationType::Circular, 1 - std::sqrt(0.75f), std::sqrt(0.75f), 0.5f},
      // 2^-5 · sin((-0.5 - 0.075) · 2π / 0.3), and its mirror.
      {TInterpolationType::Elastic, -std::pow(2.f, -5) * std::sin((-0.5f - 0.075f) * 2 * float(M_PI) / 0.3f),
       1 + std::pow(2.f, -5) * std::sin((0.5f - 0.075f) * 2 * float(M_PI) / 0.3f), 0.5f},
      {TInterpolationType::Back, 0.25f * ((S + 1) * 0.5f - S), 1 + 0.25f * (-(S + 1) * 0.5f + S), 0.5f},
      {TInterpolationType::Bounce, 1 - 0.765625f, 0.765625f, 0.5f},
  };
  for (const TCase& C : Cases) {
    const std::string What = "kind " + std::to_string(int(C.Kind));
    for (TAnimationType T : {TAnimationType::In, TAnimationType::Out, TAnimationType::InOut}) {
      EXPECT_NEAR(InterpolateNormalized(0, C.Kind, T), 0, 1e-3) << What;
      EXPECT_NEAR(InterpolateNormalized(1, C.Kind, T), 1, 1e-3) << What;
    }
    EXPECT_NEAR(InterpolateNormalized(0.5f, C.Kind, TAnimationType::In), C.In, 1e-4) << What;
    EXPECT_NEAR(InterpolateNormalized(0.5f, C.Kind, TAnimationType::Out), C.Out, 1e-4) << What;
    EXPECT_NEAR(InterpolateNormalized(0.5f, C.Kind, TAnimationType::InOut), C.InOut, 1e-4) << What;
  }
}

TEST_F(AnimationTest, FloatAnimationRunsOnTheClockAndFinishes) {
  TLayout Box(nullptr);
  auto* A = new TFloatAnimation(nullptr);
  A->SetParent(&Box);
  A->SetPropertyName(u"Position.X");
  A->SetStartValue(0);
  A->SetStopValue(100);
  A->SetDuration(1);
  int Finished = 0, Processed = 0;
  A->OnFinish = [&](TObject*) { ++Finished; };
  A->OnProcess = [&](TObject*) { ++Processed; };
  A->Start();
  EXPECT_TRUE(A->Running());
  EXPECT_EQ(Clock->TimerCount(), 1);
  Clock->Advance(496);  // 31 frames of 16 ms
  EXPECT_NEAR(Box.Position()->X(), 49.6, 1e-3);
  EXPECT_EQ(Processed, 1 + 31);
  Clock->Advance(600);
  EXPECT_FLOAT_EQ(Box.Position()->X(), 100);
  EXPECT_FALSE(A->Running());
  EXPECT_EQ(Finished, 1);
  // The last animation to stop takes the timer with it.
  EXPECT_EQ(Clock->TimerCount(), 0);
}

TEST_F(AnimationTest, DelayInverseLoopAutoReverseAndStops) {
  TLayout Box(nullptr);
  auto* A = new TFloatAnimation(nullptr);
  A->SetParent(&Box);
  A->SetPropertyName(u"Opacity");
  A->SetStartValue(0);
  A->SetStopValue(1);
  A->SetDuration(0.4f);
  A->SetDelay(0.2f);
  A->Start();
  Clock->Advance(192);
  EXPECT_FLOAT_EQ(Box.Opacity(), 1);  // untouched in the delay
  Clock->Advance(208);                // 0.2 s past the delay
  EXPECT_NEAR(Box.Opacity(), 0.5, 0.01);
  // Stop jumps to the end.
  A->Stop();
  EXPECT_FLOAT_EQ(Box.Opacity(), 1);
  // Inverse runs from the end back to the start.
  A->SetDelay(0);
  A->SetInverse(true);
  A->Start();
  Clock->Advance(96);
  EXPECT_NEAR(Box.Opacity(), 0.76, 0.01);
  A->StopAtCurrent();
  EXPECT_NEAR(Box.Opacity(), 0.76, 0.01);
  // Loop with AutoReverse: up, down, up ... until stopped; then back at the start.
  A->SetInverse(false);
  A->SetLoop(true);
  A->SetAutoReverse(true);
  A->Start();
  Clock->Advance(400);
  EXPECT_NEAR(Box.Opacity(), 1, 0.01);
  Clock->Advance(208);
  EXPECT_NEAR(Box.Opacity(), 0.48, 0.01);
  Clock->Advance(800);
  EXPECT_TRUE(A->Running());
  A->Stop();
  EXPECT_FLOAT_EQ(Box.Opacity(), 0);
  EXPECT_FALSE(A->Inverse());
  EXPECT_EQ(Clock->TimerCount(), 0);
}

TEST_F(AnimationTest, DurationZeroAppliesTheEndAtOnce) {
  TLayout Box(nullptr);
  auto* A = new TFloatAnimation(nullptr);
  A->SetParent(&Box);
  A->SetPropertyName(u"Position.Y");
  A->SetStopValue(42);
  A->SetDuration(0);
  int Finished = 0;
  A->OnFinish = [&](TObject*) { ++Finished; };
  A->Start();
  EXPECT_FLOAT_EQ(Box.Position()->Y(), 42);
  EXPECT_FALSE(A->Running());
  EXPECT_EQ(Finished, 1);
  EXPECT_EQ(Clock->TimerCount(), 0);
  A->SetInverse(true);
  A->Start();
  EXPECT_FLOAT_EQ(Box.Position()->Y(), 0);
}

TEST_F(AnimationTest, TriggersOverTwoBooleansAndTheInverseTrigger) {
  TStateControl Button(nullptr);
  auto* A = new TFloatAnimation(nullptr);
  A->SetParent(&Button);
  A->SetPropertyName(u"Position.X");
  A->SetStopValue(10);
  A->SetDuration(0);
  A->SetTrigger(u"IsHot=true;IsPressed=false");
  A->SetTriggerInverse(u"IsHot=false");
  struct TStep {
    bool Hot, Pressed;
    const char16_t* Raised;
    float X;  // Position.X after the trigger
  };
  const TStep Steps[] = {
      {true, true, u"IsHot", 0},       // IsPressed is not false
      {true, false, u"IsFocused", 0},  // a name the trigger does not hold
      {true, false, u"ishot", 10},     // names without regard to case
      {false, false, u"IsHot", 0},     // the inverse trigger runs inverted
      {true, false, u"IsPressed", 10},
  };
  for (const TStep& S : Steps) {
    Button.IsHot = S.Hot;
    Button.IsPressed = S.Pressed;
    StartTriggerAnimation(&Button, &Button, S.Raised);
    EXPECT_FLOAT_EQ(Button.Position()->X(), S.X) << UTF16ToUTF8(S.Raised);
  }
  // A missing property never holds.
  A->SetTrigger(u"IsHot=true;NoSuchThing=true");
  Button.Position()->SetX(0);
  StartTriggerAnimation(&Button, &Button, u"IsHot");
  EXPECT_FLOAT_EQ(Button.Position()->X(), 0);
}

TEST_F(AnimationTest, ColorThroughAnObjectProperty) {
  TFilledControl Shape(nullptr);
  auto* A = new TColorAnimation(nullptr);
  A->SetParent(&Shape);
  A->SetPropertyName(u"Fill.Color");
  A->SetStartValue(0xFF000000);
  A->SetStopValue(0xFFFF8000);
  A->SetDuration(0.5f);
  A->Start();
  Clock->Advance(256);
  EXPECT_EQ(Shape.Fill.Color, 0xFF834200u);
  Clock->Advance(300);
  EXPECT_EQ(Shape.Fill.Color, 0xFFFF8000u);
  // A path that names nothing animates nothing.
  A->SetPropertyName(u"Fill.Nothing");
  A->Start();
  Clock->Advance(600);
  EXPECT_EQ(Shape.Fill.Color, 0xFFFF8000u);
}

// Conditions keep the property they found: asked of an instance of another class, or
// after a class has published more, they look again.
TEST_F(AnimationTest, TriggerConditionsFollowTheClassTheyAreAskedOf) {
  TStateControl State(nullptr);
  TOtherStateControl Other(nullptr);
  TLateStateControl Late(nullptr);
  TLayout Plain(nullptr);
  const std::vector<TTriggerCondition> Hot = ParseTrigger(u"IsHot=true");
  const bool LateUnpublished = !GetPropInfo(&Late, u"IsHot");
  struct TAsk {
    TObject* Instance;
    bool Fires;
  };
  const TAsk Asks[] = {
      {&State, false}, {&Other, true}, {&State, false}, {&Plain, false},
      {&Other, true},  {&Other, true}, {&State, false},
  };
  for (const TAsk& A : Asks) {
    EXPECT_EQ(TriggerFires(A.Instance, Hot, u"IsHot"), A.Fires);
    EXPECT_EQ(TriggerFires(A.Instance, u"IsHot=true", u"IsHot"), A.Fires);
  }
  State.IsHot = true;
  EXPECT_TRUE(TriggerFires(&State, Hot, u"IsHot"));
  if (LateUnpublished) {
    // Late's class is published, without IsHot yet.
    EXPECT_FALSE(TriggerFires(&Late, Hot, u"IsHot"));
    EXPECT_FALSE(TriggerFires(&Late, Hot, u"IsHot"));
  }
  TLateStateControl::PublishProperties();
  EXPECT_TRUE(TriggerFires(&Late, Hot, u"IsHot"));
  Late.Hot = false;
  EXPECT_FALSE(TriggerFires(&Late, Hot, u"IsHot"));
}

// A property animation finds what ResolvePropertyPath finds from its parent, start after
// start, as the parent, the objects along the path, the path and the classes change.
TEST_F(AnimationTest, PropertyPathsAreFoundAsResolvePropertyPathFindsThem) {
  TFilledControl Filled(nullptr);
  TLateFilledControl Late(nullptr);
  TStateControl State(nullptr);
  const bool LateUnpublished = !GetPropInfo(&Late, u"Fill");
  auto* A = new TProbeAnimation(nullptr);
  A->SetStopValue(0xFF102030);
  A->SetDuration(0);
  auto Check = [&](const char* Step) {
    const TPropertyPath Want = ResolvePropertyPath(A->Parent(), A->PropertyName());
    const TPropertyPath Got = A->Found();
    EXPECT_EQ(Got.Instance, Want.Instance) << Step;
    EXPECT_EQ(Got.PropInfo, Want.PropInfo) << Step;
  };
  const String Paths[] = {u"Fill.Color", u"Fill..Color",  u".Fill",         u"Fill.",       u"Fill", u"fill.COLOR",
                          u"Opacity",    u"Fill.Nothing", u"Nothing.Color", u"IsHot.Color", u""};
  TFmxObject* Parents[] = {&Filled, &State, &Late, &Filled, &Late};
  for (const String& P : Paths) {
    A->SetPropertyName(P);
    for (TFmxObject* Parent : Parents) {
      A->SetParent(Parent);
      Check(UTF16ToUTF8(P + u" in " + Parent->ClassName()).c_str());
      Check(UTF16ToUTF8(P + u" again").c_str());
    }
  }
  A->SetPropertyName(u"Fill.Color");
  A->SetParent(&Late);
  if (LateUnpublished) {
    A->Start();
    EXPECT_EQ(Late.Own.Color, 0xFF000000u);
  }
  TLateFilledControl::PublishProperties();
  Check("once Fill is published");
  A->Start();
  EXPECT_EQ(Late.Own.Color, 0xFF102030u);
  // The object along the path is read again at each start.
  TTestFill Replacement;
  Late.Fill = &Replacement;
  Check("a new Fill object");
  A->SetStopValue(0xFF405060);
  A->Start();
  EXPECT_EQ(Replacement.Color, 0xFF405060u);
  EXPECT_EQ(Late.Own.Color, 0xFF102030u);
  Late.Fill = nullptr;
  Check("no Fill object");
  A->Start();
  EXPECT_EQ(Replacement.Color, 0xFF405060u);
  // Another parent of another class with the same path.
  A->SetParent(&Filled);
  A->Start();
  EXPECT_EQ(Filled.Fill.Color, 0xFF405060u);
  A->SetParent(nullptr);
  Check("no parent");
  delete A;
}

TEST_F(AnimationTest, FreedWhileRunningLeavesTheClock) {
  TLayout Box(nullptr);
  std::vector<TFloatAnimation*> L;
  for (int I = 0; I < 3; ++I) {
    auto* A = new TFloatAnimation(nullptr);
    A->SetParent(&Box);
    A->SetPropertyName(u"Position.X");
    A->SetStopValue(100);
    A->SetDuration(1);
    L.push_back(A);
  }
  // A frame of the first frees the third while the clock goes through the running ones.
  L[0]->OnProcess = [&](TObject*) {
    if (L[2] && L[2]->Running()) {
      delete L[2];
      L[2] = nullptr;
    }
  };
  for (TFloatAnimation* A : L) A->Start();
  Clock->Advance(160);
  EXPECT_EQ(L[2], nullptr);
  EXPECT_GT(Box.Position()->X(), 0);
  delete L[0];
  delete L[1];
  EXPECT_EQ(Clock->TimerCount(), 0);
}

TEST_F(AnimationTest, EnabledStartsAndStreamsByName) {
  TLayout Box(nullptr);
  auto* A = new TFloatAnimation(nullptr);
  SetStrProp(A, u"PropertyName", u"Position.X");
  SetEnumProp(A, u"Interpolation", u"Quadratic");
  SetFloatProp(A, u"StopValue", 100);
  SetFloatProp(A, u"Duration", 1);
  A->SetEnabled(true);
  EXPECT_FALSE(A->Running());  // no parent yet
  A->SetParent(&Box);
  EXPECT_TRUE(A->Running());
  Clock->Advance(496);
  EXPECT_NEAR(Box.Position()->X(), 100 * 0.496 * 0.496, 0.01);
  A->SetEnabled(false);
  EXPECT_FLOAT_EQ(Box.Position()->X(), 100);
}

// Styles give the colours of colour animations as colour names or "x" and eight hex digits.
TEST_F(AnimationTest, ColorAnimationStreamsItsColoursAsColourNames) {
  const String Text =
      u"object TLayout\n"
      u"  object TColorAnimation\n"
      u"    PropertyName = 'Fill.Color'\n"
      u"    StartValue = xFFE1E1E1\n"
      u"    StopValue = claRed\n"
      u"  end\n"
      u"end\n";
  std::unique_ptr<TComponent> Root(ReadComponentFromText(Text, nullptr));
  auto* Box = dynamic_cast<TLayout*>(Root.get());
  ASSERT_NE(Box, nullptr);
  ASSERT_EQ(Box->ChildrenCount(), 1);
  auto* A = dynamic_cast<TColorAnimation*>(Box->Children()[0]);
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->StartValue(), 0xFFE1E1E1u);
  EXPECT_EQ(A->StopValue(), TAlphaColors::Red);
  const String Back = ComponentToText(Box);
  EXPECT_NE(Back.find(u"StopValue = claRed"), String::npos);
  EXPECT_NE(Back.find(u"StartValue = xFFE1E1E1"), String::npos);
}

}  // namespace
