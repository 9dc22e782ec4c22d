/*
 * Tests conversions between clock time and media time, and an edit that shows a media time as
 * hours, minutes, seconds and milliseconds. A media time is an int64 count of 100 ns units, so one
 * second is 10000000. The fixture puts the edit on a shown form over a fake platform and counts
 * its change and spin events. The tests set values or send keys, then compare three things that
 * can differ: the stored value, the displayed text and the event counts.
 */
#include "KVctrl.HMSFEdit.FMX.h"

#include <memory>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "System.DateUtils.h"

#include <gtest/gtest.h>

namespace {

using K = TDTFormatPartKind;

// Platform is declared before Form, so it is destroyed later and outlives the form. The edit is
// created with the form as its owner; E is a plain pointer and must not be deleted here.
class KvHMSFEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    Form.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    Form->Show();
    E = new TkvHMSFEdit(Form.get());
    E->SetParent(Form.get());
    E->OnChange = [this](TObject*) { ++Changes; };
    E->OnSpinChange = [this](TObject*) { ++Spins; };
  }
  // Inside this body K is the key code and hides the alias K for the part kinds.
  void Key(uint16_t K) {
    char16_t Ch = 0;
    E->KeyDown(K, Ch, {});
  }
  std::string Shown() const { return UTF16ToUTF8(E->Text()); }

  TFakePlatform Platform;
  std::unique_ptr<TForm> Form;
  TkvHMSFEdit* E = nullptr;
  int Changes = 0;
  int Spins = 0;
};

TEST(MediaTime, ConversionsAndTheFrameGrid) {
  EXPECT_EQ(HoursToMediaTime(2), 72000000000);
  EXPECT_EQ(MinutesToMediaTime(3), 1800000000);
  EXPECT_EQ(SecondsToMediaTime(4), 40000000);
  EXPECT_EQ(MillisecondsToMediaTime(5), 50000);
  // 1.23456 ms is 12345.6 units, rounded to 12346. The other way, halves go to the even
  // millisecond: 1.5 ms and 2.5 ms both give 2.
  EXPECT_EQ(MillisecondsFToMediaTime(1.23456), 12346);
  EXPECT_EQ(MediaTimeToMilliseconds(15000), 2);
  EXPECT_EQ(MediaTimeToMilliseconds(25000), 2);
  EXPECT_DOUBLE_EQ(UnitsToMediaTime(3, 25), 1200000);
  EXPECT_EQ(HMSMToMediaTime(1, 2, 3, 4.5), 36000000000 + 1200000000 + 30000000 + 45000);
  int64_t H = 0;
  int32_t M = 0, S = 0, Ms = 0;
  DecodeMediaTime(HMSMToMediaTime(1, 2, 3, 4.5), H, M, S, Ms);
  EXPECT_EQ(H * 10000 + M * 100 + S, 10203);
  EXPECT_EQ(Ms, 4) << "4.5 ms, ties to even";

  struct TCase {
    int64_t t;
    double Rate;
    TRoundingMode Mode;
    int64_t Expected;
  };
  for (const TCase& C :
       {TCase{1234567, 25, rmNearest, 1200000}, TCase{1234567, 25, rmUp, 1600000}, TCase{1234567, 25, rmDown, 1200000},
        TCase{1600000, 25, rmUp, 1600000}, TCase{333333, 30, rmUp, 333333}, TCase{333334, 30, rmDown, 333333},
        TCase{333334, 30, rmUp, 666667}})
    EXPECT_EQ(SnapToFrameGrid(C.t, C.Rate, C.Mode), C.Expected) << C.t << " at " << C.Rate;
  // Off the grid, the first step only reaches the next line in the direction of travel: up to
  // 1600000, then 2000000; down to 1200000, then 800000.
  EXPECT_EQ(StepFrames(1234567, 2, 25), 2000000) << "to the grid line, then one frame";
  EXPECT_EQ(StepFrames(1234567, -2, 25), 800000);
  EXPECT_EQ(StepFrames(400000, -3, 25), 0) << "never below 0";
  EXPECT_EQ(StepFrames(1234567, 0, 25), 1234567);
}

TEST_F(KvHMSFEdit, StartsAtZeroOnTheMillisecondPart) {
  EXPECT_EQ(E->Format(), u"hh:nn:ss:zzz");
  EXPECT_EQ(E->FormatPart(), K::MSec);
  EXPECT_EQ(E->MediaTime(), 0);
  EXPECT_EQ(Shown(), "00:00:00:000");
  EXPECT_EQ(E->FramesPerSec(), 4);
}

TEST_F(KvHMSFEdit, MillisecondStepsGoByWholeFrames) {
  E->SetMillisecInc(40);
  EXPECT_EQ(E->FramesPerSec(), 25);
  struct TCase {
    int64_t Start;
    uint16_t Key;
    int64_t Expected;
    const char* Text;
  };
  for (const TCase& C :
       {TCase{0, vkUp, 400000, "00:00:00:040"}, TCase{1234567, vkUp, 1600000, "00:00:00:160"},
        TCase{1234567, vkDown, 1200000, "00:00:00:120"}, TCase{9600000, vkUp, 10000000, "00:00:01:000"},
        TCase{10000000, vkDown, 9600000, "00:00:00:960"}, TCase{0, vkDown, 0, "00:00:00:000"}}) {
    SCOPED_TRACE(C.Start);
    // The start is stored as given, even off the grid, so any snapping seen below comes from the
    // key press.
    E->SetMediaTimeNoChange(C.Start);
    Key(C.Key);
    EXPECT_EQ(E->MediaTime(), C.Expected);
    EXPECT_EQ(Shown(), C.Text);
  }
  // 33 ms: 30 frames a second, whole 100 ns units on the way to a full second.
  E->SetMillisecInc(33);
  E->SetMediaTimeNoChange(0);
  // The grid line is rounded afresh at each step. Adding 333333 three times would give 999999 and
  // miss the tenth of a second.
  for (int64_t Expected : {333333, 666667, 1000000}) {
    Key(vkUp);
    EXPECT_EQ(E->MediaTime(), Expected);
  }
}

TEST_F(KvHMSFEdit, TheValueIsClampedToZeroAndTheMaximum) {
  E->SetMediaTime(-5);
  EXPECT_EQ(E->MediaTime(), 0);
  E->SetMaxMediaTime(SecondsToMediaTime(10));
  E->SetMediaTime(150000000);
  EXPECT_EQ(E->MediaTime(), 100000000);
  EXPECT_EQ(Shown(), "00:00:10:000");
  // The sets above were counted too; from zero, the 1 below belongs to lowering the maximum alone.
  Changes = 0;
  E->SetMaxMediaTime(SecondsToMediaTime(4));
  EXPECT_EQ(E->MediaTime(), 40000000) << "a maximum below the value moves it";
  EXPECT_EQ(Changes, 1);
  // Rolling the seconds past the maximum is held at it.
  E->SetFormatPart(K::Sec);
  Key(vkUp);
  EXPECT_EQ(Shown(), "00:00:04:000");
  EXPECT_EQ(E->MediaTime(), 40000000);
  E->SetMaxMediaTime(0);
  Key(vkUp);
  EXPECT_EQ(E->MediaTime(), 50000000) << "no maximum";
}

TEST_F(KvHMSFEdit, AnUntouchedDisplayKeepsTheFullPrecision) {
  E->SetMediaTime(12345);
  EXPECT_EQ(Shown(), "00:00:00:001");
  EXPECT_EQ(E->Milliseconds(), 1);
  E->SetFocus();
  E->ResetFocus();
  EXPECT_EQ(E->MediaTime(), 12345) << "leaving the edit without a change keeps the value";
  // Grid lines are 2500000 units apart here; 1234567 is just under half of that and rounds down to
  // 0.
  EXPECT_EQ(E->FixMediaTime(1234567, true), 0) << "a quarter-second grid at 250 ms";
  EXPECT_EQ(E->FixMediaTime(1234567, false), 1234567);
  E->SetMillisecInc(40);
  EXPECT_EQ(E->FixMediaTime(1234567, true), 1200000);
  EXPECT_DOUBLE_EQ(E->FixMSecs(123.4567, true), 120);
  E->SetMaxMediaTime(1000000);
  EXPECT_EQ(E->FixMediaTime(1234567, true), 1000000) << "above the maximum: the maximum, off the grid or not";
  // 1099999 is nearest to the line at 1200000, which exceeds the maximum, so the limit has to be
  // applied after the snapping.
  EXPECT_EQ(E->FixMediaTime(1100000 - 1, true), 1000000) << "snapped up to the grid and held at the maximum";
  EXPECT_EQ(E->FixMediaTime(-1, true), 0);
}

TEST_F(KvHMSFEdit, ChangesAreAnnouncedOnceAndNeverByTheNoChangeSetters) {
  E->SetMediaTime(SecondsToMediaTime(3));
  E->SetMediaTime(SecondsToMediaTime(3));
  EXPECT_EQ(Changes, 1);
  E->SetMediaTime(SecondsToMediaTime(3) + 1);
  EXPECT_EQ(Changes, 2) << "a change below the display's millisecond is still a change";
  E->SetMediaTimeNoChange(SecondsToMediaTime(9));
  E->SetMillisecondsNoChange(2500);
  EXPECT_EQ(E->MediaTime(), 25000000);
  IVariantNoChange* V = E;
  // The variant carries milliseconds, not media time: 1500 is stored as 15000000 units.
  V->SetVariantNoChange(Variant(int64_t(1500)));
  EXPECT_EQ(E->MediaTime(), 15000000);
  EXPECT_EQ(V->GetVariantNoChange().AsInt64(), 1500);
  EXPECT_EQ(Changes, 2);
  E->SetMilliseconds(1500);
  EXPECT_EQ(Changes, 2) << "the value it holds";
  E->SetMilliseconds(1600);
  EXPECT_EQ(Changes, 3);
}

TEST_F(KvHMSFEdit, RolledAndTypedDisplaysReachTheValueOncePerStep) {
  E->SetMediaTimeNoChange(MinutesToMediaTime(59) + SecondsToMediaTime(30));
  E->SetFormatPart(K::Minute);
  Key(vkUp);
  EXPECT_EQ(Shown(), "01:00:30:000");
  EXPECT_EQ(E->MediaTime(), HoursToMediaTime(1) + SecondsToMediaTime(30));
  EXPECT_EQ(Changes, 1) << "the carry is one change, not one per part";
  EXPECT_EQ(Spins, 1);

  // Digits typed into the seconds reach the value when the edit is left.
  E->SetFocus();
  E->SetFormatPart(K::Sec);
  char16_t C1 = u'4', C2 = u'5';
  uint16_t None = 0;
  E->KeyDown(None, C1, {});
  // FMX passes the key and the character by reference, so the key is set back to 0, a plain
  // character, before the second digit.
  None = 0;
  E->KeyDown(None, C2, {});
  EXPECT_EQ(E->MediaTime(), HoursToMediaTime(1) + SecondsToMediaTime(30)) << "not yet";
  E->ResetFocus();
  EXPECT_EQ(E->MediaTime(), HoursToMediaTime(1) + SecondsToMediaTime(45));
  EXPECT_EQ(Changes, 2);
}

TEST_F(KvHMSFEdit, EdgesOfTheDisplay) {
  // A step above a second still steps: one frame a second.
  E->SetMillisecInc(1500);
  EXPECT_EQ(E->FramesPerSec(), 1);
  E->SetMediaTimeNoChange(0);
  Key(vkUp);
  EXPECT_EQ(E->MediaTime(), SecondsToMediaTime(1));
  // Milliseconds that round to 1000 carry into the seconds.
  E->SetMediaTime(SecondsToMediaTime(2) - 1);
  EXPECT_EQ(Shown(), "00:00:02:000");
  EXPECT_EQ(E->MediaTime(), SecondsToMediaTime(2) - 1);
  // A day or more shows the last millisecond of the day and keeps its value.
  E->SetMediaTime(HoursToMediaTime(25));
  EXPECT_EQ(Shown(), "23:59:59:999");
  EXPECT_EQ(E->MediaTime(), HoursToMediaTime(25));
  E->SetFocus();
  E->ResetFocus();
  EXPECT_EQ(E->MediaTime(), HoursToMediaTime(25)) << "leaving the untouched display keeps it";
}

}  // namespace
