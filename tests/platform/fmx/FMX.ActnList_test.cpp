/*
 * Checks how shortcuts turn into text and back, how a numeric range settles its values, and how an
 * action shares one range among linked clients. The range cases change a range through its
 * setters, then read back both the settled numbers and the count of notifications. The action
 * cases build on that: a client copies its range into the action, which passes it on to the linked
 * clients. An assignment that changes nothing raises no event, and that keeps the round trip from
 * notifying the sender twice.
 */
#include "FMX.ActnList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "System.TypInfo.h"

namespace {

// The modifiers are single bits above the low byte, which holds the key code, so they combine with
// |: Shift+Ctrl+F5 is 0x2000 | 0x4000 | 0x74 = 0x6074.
constexpr TShortCut Shift = 0x2000, Ctrl = 0x4000, Alt = 0x8000;

struct TShortCutCase {
  TShortCut ShortCut;
  const char16_t* Text;
};

TEST(ShortCutTextTest, KeysAndModifiersBothWays) {
  // Each row must convert both ways, so only the exact spelling ShortCutToText produces belongs
  // here, with Shift ahead of Ctrl. In "Ctrl++" the second plus is the key itself, so a reader
  // can't simply split the text at every plus sign.
  const TShortCutCase Cases[] = {
      {Ctrl | Shift | 0x74, u"Shift+Ctrl+F5"},
      {0x2E, u"Del"},
      {Alt | 0x2D, u"Alt+Ins"},
      {Ctrl | 'S', u"Ctrl+S"},
      {Ctrl | '0', u"Ctrl+0"},
      {0x70, u"F1"},
      {0x87, u"F24"},
      {Ctrl | 0xBC, u"Ctrl+,"},
      {0xBA, u";"},
      {0xDC, u"\\"},
      {0xDE, u"'"},
      {0xC0, u"`"},
      {Shift | 0x0D, u"Shift+Enter"},
      {0x1B, u"Esc"},
      {0x08, u"BkSp"},
      {0x22, u"PgDn"},
      {Ctrl | 0x20, u"Ctrl+Space"},
      {Ctrl | 0x6B, u"Ctrl++"},
      {0x6A, u"*"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.ShortCut));
    EXPECT_EQ(ShortCutToText(C.ShortCut), C.Text);
    EXPECT_EQ(TextToShortCut(C.Text), C.ShortCut);
  }
}

// Two key codes can share one text, so the way back can yield only one of them: 0x65 is written
// "5", and "5" reads as 0x35.
TEST(ShortCutTextTest, NumericPadReadsBackAsTheMainKeys) {
  const TShortCutCase Pad[] = {
      {0x65, u"5"}, {0x60, u"0"}, {Ctrl | 0x69, u"Ctrl+9"}, {0x6D, u"-"}, {0x6E, u"."}, {0x6F, u"/"},
  };
  for (const auto& C : Pad) EXPECT_EQ(ShortCutToText(C.ShortCut), C.Text);
  EXPECT_EQ(TextToShortCut(u"5"), TShortCut('5'));
  EXPECT_EQ(TextToShortCut(u"-"), TShortCut(0xBD));
  EXPECT_EQ(TextToShortCut(u"/"), TShortCut(0xBF));
}

TEST(ShortCutTextTest, ReadingIgnoresCaseAndOrderAndRefusesNonsense) {
  EXPECT_EQ(TextToShortCut(u"ctrl+shift+f5"), TShortCut(Ctrl | Shift | 0x74));
  EXPECT_EQ(TextToShortCut(u"Alt+Shift+a"), TShortCut(Alt | Shift | 'A'));
  EXPECT_EQ(TextToShortCut(u"DEL"), TShortCut(0x2E));
  // 0 stands for no shortcut. A modifier needs a key after it, function keys run from F1 to F24
  // without a leading zero, and a modifier can't take the key's place.
  const char16_t* Bad[] = {u"", u"Ctrl+", u"Ctrl", u"F0", u"F25", u"F05", u"Hyper+A", u"AB", u"Ctrl+Ctrl"};
  for (const char16_t* Text : Bad) EXPECT_EQ(TextToShortCut(Text), 0) << UTF16ToUTF8(Text);
  EXPECT_EQ(ShortCutToText(Ctrl | 0xFF), u"");  // a key without a name
  EXPECT_EQ(ShortCutToText(0), u"");
}

// ---------------------------------------------------------------------------
// Value ranges
// ---------------------------------------------------------------------------

struct TRangeLog {
  // The handlers capture this log by address, so it must stay in place while the watched range can
  // still change.
  int Before = 0;
  int Changed = 0;
  void Watch(TCustomValueRange& R) {
    R.BeforeChange = [this](TObject*) { ++Before; };
    R.OnChanged = [this](TObject*) { ++Changed; };
  }
};

struct TRangeCase {
  const char* What;
  std::function<void(TValueRange&)> Act;
  double Min, Max, Value, Viewport;
  int Notifications;
};

// The value's ceiling is the maximum less the viewport: a viewport of 80 leaves 100 - 80 = 20, and
// one of 500 is first cut to 100, leaving 0. With frequency 15, 40 / 15 = 2.67 rounds to 3 steps,
// giving 45.
TEST(ValueRangeTest, SettersClampAndNotifyOnce) {
  // Each case starts from Min 0, Max 100, Value 40, Frequency 0, Viewport 0.
  const TRangeCase Cases[] = {
      {"value above the maximum", [](TValueRange& R) { R.SetValue(250); }, 0, 100, 100, 0, 1},
      {"value below the minimum", [](TValueRange& R) { R.SetValue(-5); }, 0, 100, 0, 0, 1},
      {"same value", [](TValueRange& R) { R.SetValue(40); }, 0, 100, 40, 0, 0},
      {"minimum past the maximum moves both and the value", [](TValueRange& R) { R.SetMin(150); }, 150, 150, 150, 0, 1},
      {"maximum below the value", [](TValueRange& R) { R.SetMax(30); }, 0, 30, 30, 0, 1},
      {"maximum below the minimum", [](TValueRange& R) { R.SetMax(-10); }, -10, -10, -10, 0, 1},
      {"viewport limits the value", [](TValueRange& R) { R.SetViewportSize(80); }, 0, 100, 20, 80, 1},
      {"viewport larger than the range", [](TValueRange& R) { R.SetViewportSize(500); }, 0, 100, 0, 100, 1},
      {"negative viewport", [](TValueRange& R) { R.SetViewportSize(-3); }, 0, 100, 40, 0, 0},
      {"frequency snaps the value", [](TValueRange& R) { R.SetFrequency(15); }, 0, 100, 45, 0, 1},
      {"a batch notifies once",
       [](TValueRange& R) {
         R.BeginUpdate();
         R.SetMax(200);
         R.SetValue(170);
         // The ceiling is now 200 - 10 = 190, so 170 stands.
         R.SetViewportSize(10);
         R.EndUpdate();
       },
       0, 200, 170, 10, 1},
      {"a batch that changes nothing stays quiet",
       [](TValueRange& R) {
         R.BeginUpdate();
         R.SetValue(40);
         R.EndUpdate();
       },
       0, 100, 40, 0, 0},
      {"not a number leaves the value at the minimum", [](TValueRange& R) { R.SetValue(NAN); }, 0, 100, 0, 0, 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TValueRange R(nullptr);
    // Set before the log is attached, so this change isn't counted.
    R.SetValue(40);
    TRangeLog Log;
    Log.Watch(R);
    C.Act(R);
    EXPECT_EQ(R.Min(), C.Min);
    EXPECT_EQ(R.Max(), C.Max);
    EXPECT_EQ(R.Value(), C.Value);
    EXPECT_EQ(R.ViewportSize(), C.Viewport);
    EXPECT_EQ(Log.Changed, C.Notifications);
    EXPECT_EQ(Log.Before, C.Notifications);
  }
}

TEST(ValueRangeTest, FrequencyStepsAndTheTopStaysReachable) {
  TValueRange R(nullptr);
  R.SetMax(10);
  R.SetFrequency(3);
  // 4.4 / 3 = 1.47 rounds to one step, so the value is 3.
  R.SetValue(4.4);
  EXPECT_EQ(R.Value(), 3);
  R.Inc();
  EXPECT_EQ(R.Value(), 6);
  // 10 is no multiple of 3, yet the maximum is accepted as it is instead of snapping to 9.
  R.SetValue(10);
  EXPECT_EQ(R.Value(), 10);
  R.Dec(2);
  EXPECT_EQ(R.Value(), 3);  // 10 - 6 = 4 snaps to 3
  R.SetRelativeValue(1);
  EXPECT_EQ(R.Value(), 10);
  EXPECT_DOUBLE_EQ(R.RelativeValue(), 1);
  R.SetMin(10);
  EXPECT_EQ(R.RelativeValue(), 0);  // empty range
}

TEST(ValueRangeTest, AssignCopiesInOneChangeAndANestedSetterInTheHandlerIsSeen) {
  TValueRange Source(nullptr), Dest(nullptr);
  Source.SetMax(500);
  Source.SetViewportSize(50);
  Source.SetFrequency(10);
  // The maximum has to be raised first, or 333 would be cut to 100. It then snaps to 330, below
  // the ceiling of 500 - 50 = 450.
  Source.SetValue(333);
  Source.SetTracking(false);
  TRangeLog Log;
  Log.Watch(Dest);
  Dest.Assign(&Source);
  EXPECT_TRUE(Dest.Same(Source));
  EXPECT_EQ(Dest.Value(), 330);
  EXPECT_EQ(Log.Changed, 1);
  Dest.Assign(&Source);
  EXPECT_EQ(Log.Changed, 1);

  // A handler that clamps further gets its own notification, after the first.
  std::vector<double> Seen;
  // This replaces the log's handler, so Log.Changed stops counting here. The nested call ends by
  // itself, because 400 is no longer above 400.
  Dest.OnChanged = [&](TObject*) {
    Seen.push_back(Dest.Value());
    if (Dest.Value() > 400) Dest.SetValue(400);
  };
  Dest.SetValue(440);
  EXPECT_EQ(Seen, (std::vector<double>{440, 400}));

  TComponent NotARange(nullptr);
  EXPECT_THROW(Dest.Assign(&NotARange), EConvertError);
}

}  // namespace

namespace actions {

// A track bar's stand-in: its own range, which follows a linked action's.
class TRangeClient : public TComponent, public IValueRange {
 public:
  explicit TRangeClient(TComponent* AOwner) : TComponent(AOwner), FRange(this), FLink(this) {
    FRange.OnChanged = [this](TObject*) { ++Changes; };
  }
  // A constant -1 means references aren't counted: the owning component decides how long the
  // client lives, and releasing an interface never frees it.
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  TCustomValueRange* GetValueRange() override { return &FRange; }
  // Copies the settings into the client's own range; the caller's object is not kept.
  void SetValueRange(TCustomValueRange* AValue) override { FRange.Assign(AValue); }
  TValueRangeActionLink& Link() { return FLink; }
  // The user moved the thumb: the control hands its range to its action.
  void UserSets(double Value) {
    FRange.SetValue(Value);
    // Without a linked action the cast gives null, and only the client's own range changes.
    if (auto* A = dynamic_cast<TCustomValueRangeAction*>(FLink.Action())) A->ValueRange()->Assign(&FRange);
  }
  int Changes = 0;

 private:
  // Declared before the link, so the range is still alive while the link is destroyed.
  TValueRange FRange;
  TValueRangeActionLink FLink;
};

TEST(ValueRangeActionTest, LinkedClientsFollowTheActionsRange) {
  RegisterActnListClasses();
  // The form owns the list, the action and the clients, and frees whichever of them the test
  // hasn't deleted itself.
  auto Form = std::make_unique<TComponent>(nullptr);
  auto* List = new TActionList(Form.get());
  auto* Action = new TValueRangeAction(Form.get());
  Action->SetActionList(List);
  EXPECT_EQ(List->ActionCount(), 1);
  Action->ValueRange()->SetMax(50);
  Action->ValueRange()->SetValue(20);
  int ActionChanges = 0;
  // Attached after the first two setters, so only later changes are counted.
  Action->OnChange = [&](TObject*) { ++ActionChanges; };

  auto* A = new TRangeClient(Form.get());
  auto* B = new TRangeClient(Form.get());
  A->Link().SetAction(Action);  // takes the action's range at once
  B->Link().SetAction(Action);
  EXPECT_EQ(A->GetValueRange()->Max(), 50);
  EXPECT_EQ(A->GetValueRange()->Value(), 20);
  EXPECT_EQ(A->Changes, 1);

  Action->ValueRange()->BeginUpdate();
  Action->ValueRange()->SetMin(10);
  Action->ValueRange()->SetValue(30);
  Action->ValueRange()->EndUpdate();
  EXPECT_EQ(B->GetValueRange()->Min(), 10);
  EXPECT_EQ(B->GetValueRange()->Value(), 30);
  // One change came from linking and one from the whole batch.
  EXPECT_EQ(B->Changes, 2);
  EXPECT_EQ(ActionChanges, 1);

  A->UserSets(45);  // reaches B through the action, and A only once
  EXPECT_EQ(Action->ValueRange()->Value(), 45);
  EXPECT_EQ(B->GetValueRange()->Value(), 45);
  // Linking, the batch and the user's move make three. When the action hands 45 back, A already
  // holds it and stays quiet.
  EXPECT_EQ(A->Changes, 3);
  EXPECT_EQ(B->Changes, 3);

  delete B;  // its link leaves the action
  Action->ValueRange()->SetValue(11);
  EXPECT_EQ(A->GetValueRange()->Value(), 11);
  delete Action;  // the remaining link is detached
  EXPECT_EQ(A->Link().Action(), nullptr);
  // A keeps the limits it copied, 10 to 50, so 12 is accepted without an action.
  A->UserSets(12);
  EXPECT_EQ(A->GetValueRange()->Value(), 12);
}

TEST(ValueRangeActionTest, ThePublishedRangeIsReachedByPath) {
  RegisterActnListClasses();
  TValueRangeAction Action(nullptr);
  TPropertyPath Value = ResolvePropertyPath(&Action, u"ValueRange.Value");
  TPropertyPath Max = ResolvePropertyPath(&Action, u"ValueRange.Max");
  ASSERT_TRUE(Value);
  ASSERT_TRUE(Max);
  // The maximum goes first: written the other way round, 1000 would be clamped to the default 100
  // and stay there.
  SetFloatProp(Max.Instance, Max.PropInfo, 200);
  SetFloatProp(Value.Instance, Value.PropInfo, 1000);
  EXPECT_EQ(Action.ValueRange()->Value(), 200);  // clamped to the new maximum
  EXPECT_NE(FindClass(u"TActionList"), nullptr);
  EXPECT_NE(FindClass(u"TValueRangeAction"), nullptr);
}

}  // namespace actions
