/*
 * Drives a date edit on a shown form and checks the date helpers beside it. The mouse tests send
 * moves and presses to the form in form coordinates, so the form decides which control receives
 * them. The recording subclass logs each trigger before passing it on, which lets a test compare
 * what was sent to the style with what the state getters report. The month helpers are plain
 * functions and are tested without a fixture.
 */
#include "KVctrl.DateEdit.FMX.h"

#include <memory>
#include <string>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.StdCtrls.h"
#include "FMX.Styles.h"
#include "KV.ControlStyles.FMX.h"
#include "KV.InterfaceColor.FMX.h"
#include "KV.StyleResource.FMX.h"
#include "System.Thread.h"

#include <gtest/gtest.h>

namespace {

// Records the triggers the edit sends to its style.
class TRecordingDateEdit : public TkvDateEdit {
 public:
  using TkvDateEdit::TkvDateEdit;
  // Logged before the inherited call, so Sent keeps the order of the sends while the style still
  // gets its trigger.
  void StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger) override {
    Sent.push_back(UTF16ToUTF8(ATrigger));
    TkvDateEdit::StartTriggerAnimation(AInstance, ATrigger);
  }
  std::vector<std::string> Sent;
};

class KvDateEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetInterfaceColorState();
    Kit.reset(CreateKitStyleBook(nullptr));
    Controls.reset(CreateKitControlStyleBook(nullptr));
    Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1, 40);
    Form.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    Form->SetBoundsF(100, 100, 640, 480);
    Form->Show();
    Edit = new TRecordingDateEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 120, 22);
    Edit->SetFormat(u"dd/mm/yyyy");
    Edit->SetDate(EncodeDate(2024, 1, 31));
    Edit->ApplyStyleLookup();
    // A fatal failure in SetUp makes gtest skip the test body, so ArrowPoint can use Arrow()
    // without a check of its own.
    ASSERT_NE(Edit->Arrow(), nullptr);
  }
  void TearDown() override {
    // The form owns the edit, so Edit dangles after this line. The queued calls are then run while
    // the style books and the platform still exist, since those go later with the fixture's
    // members.
    Form.reset();
    while (CheckSynchronize(0)) {
    }
  }
  TPointF ArrowPoint() const { return Edit->Arrow()->LocalToAbsolute(TPointF(9, 11)); }
  // The edit sits at (10, 10) in the form, so this is (30, 21) in the form coordinates MouseMove
  // takes. Away, at (400, 400), is still on the 640 x 480 form but outside the edit's 10..130 by
  // 10..32.
  TPointF TextPoint() const { return Edit->LocalToAbsolute(TPointF(20, 11)); }
  TPointF Away() const { return TPointF(400, 400); }
  void Move(const TPointF& P) { Form->MouseMove({}, P.X, P.Y); }

  // Members are destroyed in reverse order, so the fake platform declared first outlives the style
  // books and the form.
  TFakePlatform Platform;
  std::unique_ptr<TStyleBook> Kit;
  std::unique_ptr<TStyleBook> Controls;
  std::unique_ptr<TForm> Form;
  TRecordingDateEdit* Edit = nullptr;
};

TEST_F(KvDateEdit, WearsTheKitStyleAndStartsNormal) {
  EXPECT_EQ(Edit->StyleLookup(), u"kv.dateedit.style");
  EXPECT_NE(Edit->SelForegroundBrush(), nullptr);
  // Sent is not cleared in SetUp, so this covers every send since construction: no mouse, focus or
  // open calendar has given another state a reason to hold.
  EXPECT_EQ(Edit->Sent, (std::vector<std::string>{"IsNormal"})) << "a new style sends the states that hold";
  EXPECT_TRUE(Edit->IsNormal());
}

TEST_F(KvDateEdit, OnlyALeftPressOnTheArrowOpensTheCalendar) {
  const TPointF P = ArrowPoint();
  Move(P);
  // The right press uses the very point the left press uses next, so the button alone makes the
  // difference.
  Form->MouseDown(mbRight, {}, P.X, P.Y);
  Form->MouseUp(mbRight, {}, P.X, P.Y);
  EXPECT_FALSE(Edit->IsPickerOpened());
  Form->MouseDown(mbLeft, {}, P.X, P.Y);
  EXPECT_TRUE(Edit->IsPickerOpened()) << "on the press, not the click";
  Form->MouseUp(mbLeft, {}, P.X, P.Y);
  EXPECT_TRUE(Edit->IsPickerOpened()) << "the release does not close it again";
  Edit->ClosePicker();
  EXPECT_FALSE(Edit->IsPickerOpened());
}

TEST_F(KvDateEdit, StatesFollowTheMouseThePickerAndTheFocus) {
  Move(TextPoint());
  EXPECT_TRUE(Edit->IsHot());
  EXPECT_FALSE(Edit->IsNormal());
  Edit->Sent.clear();
  Move(ArrowPoint());
  EXPECT_TRUE(Edit->IsHot()) << "the arrow counts as the control";
  Form->MouseDown(mbLeft, {}, ArrowPoint().X, ArrowPoint().Y);
  ASSERT_TRUE(Edit->IsPickerOpened());
  // With the calendar open, IsHotSelected holds while the mouse is over the edit and IsSelectedEx
  // once it has left; the checks before and after the leave expect exactly one of the two.
  EXPECT_TRUE(Edit->IsSelected());
  EXPECT_TRUE(Edit->IsHotSelected());
  EXPECT_FALSE(Edit->IsSelectedEx());
  EXPECT_FALSE(Edit->IsHotDown()) << "selected wins over pressed";
  Form->MouseUp(mbLeft, {}, ArrowPoint().X, ArrowPoint().Y);
  Move(Away());
  // Called directly, so the hot state ends whether or not the move to Away delivered a leave by
  // itself.
  Edit->DoMouseLeave();
  EXPECT_FALSE(Edit->IsHotSelected());
  EXPECT_TRUE(Edit->IsSelectedEx());
  Edit->ClosePicker();
  EXPECT_TRUE(Edit->IsFocused()) << "the closing calendar gives the focus back";
  auto* Other = new TButton(Form.get());
  Other->SetParent(Form.get());
  Other->SetBounds(300, 10, 80, 24);
  Other->SetFocus();
  EXPECT_TRUE(Edit->IsNormal());
  // Cleared once the edit is back to normal, so what Sent holds below comes from SetFocus alone.
  Edit->Sent.clear();

  Edit->SetFocus();
  ASSERT_TRUE(Edit->IsFocused());
  EXPECT_TRUE(Edit->IsFramed());
  EXPECT_FALSE(Edit->IsNormal());
  // Only what changed is sent, in the fixed order (after the class library's own focus
  // trigger).
  const std::vector<std::string> Expected{"IsNormal", "IsFocused", "IsFramed"};
  // Guards the end() - 3 below, which would be out of range on a shorter list.
  ASSERT_GE(Edit->Sent.size(), Expected.size());
  EXPECT_EQ(std::vector<std::string>(Edit->Sent.end() - 3, Edit->Sent.end()), Expected);

  // A held press over the text.
  Move(TextPoint());
  Form->MouseDown(mbLeft, {}, TextPoint().X, TextPoint().Y);
  EXPECT_TRUE(Edit->IsPressed());
  EXPECT_TRUE(Edit->IsHotDown());
  // The edit had the focus before this press, yet the frame gives way to the pressed state while
  // the button is down.
  EXPECT_FALSE(Edit->IsFramed());
  Form->MouseUp(mbLeft, {}, TextPoint().X, TextPoint().Y);
  EXPECT_FALSE(Edit->IsPressed());
}

// The helpers hold the day to the length of the target month: 31 January 2024 goes to 29 February
// and does not run over into March. Comparing whole values checks the time of day along with the
// date.
TEST(KvDateHelpers, MonthsWithTheTimeKept) {
  auto At = [](uint16_t Y, uint16_t M, uint16_t D, uint16_t H, uint16_t N) {
    return EncodeDateTime(Y, M, D, H, N, 0, 0);
  };
  struct TCase {
    TDateTime (*Fn)(TDateTime);
    TDateTime In, Out;
    const char* What;
  };
  const TCase Cases[] = {
      {NextMonthClamped, At(2024, 1, 31, 10, 30), At(2024, 2, 29, 10, 30), "into a leap February"},
      {NextMonthClamped, At(2023, 12, 15, 0, 0), At(2024, 1, 15, 0, 0), "over the year"},
      {PrevMonthClamped, At(2023, 3, 31, 0, 0), At(2023, 2, 28, 0, 0), "into a common February"},
      {PrevMonthClamped, At(2024, 1, 10, 7, 5), At(2023, 12, 10, 7, 5), "back over the year"},
      {EndOfMonthKeepTime, At(2000, 2, 2, 18, 0), At(2000, 2, 29, 18, 0), "2000 is a leap year"},
      {EndOfMonthKeepTime, At(1900, 2, 2, 18, 0), At(1900, 2, 28, 18, 0), "1900 is not"},
      {StartOfMonthKeepTime, At(2024, 5, 17, 9, 15), At(2024, 5, 1, 9, 15), "day 1"},
  };
  for (const TCase& C : Cases) EXPECT_DOUBLE_EQ(C.Fn(C.In), C.Out) << C.What;

  // A month out of range has 0 days. The year 2100 divides by 100 but not by 400 and gets 28 days
  // in February; 2400 divides by 400 and gets 29.
  EXPECT_EQ(DaysInMonthOf(0, 2024), 0);
  EXPECT_EQ(DaysInMonthOf(2, 2024), 29);
  EXPECT_EQ(DaysInMonthOf(2, 2100), 28);
  EXPECT_EQ(DaysInMonthOf(2, 2400), 29);
  EXPECT_EQ(DaysInMonthOf(12, 2023), 31);

  // Before 1899-12-30 the time of day is subtracted from the (negative) day.
  const TDateTime Six = EncodeTime(6, 0, 0, 0);
  // Only the fraction .25, which is 6:00, is taken from the first argument. 1 December 1899 is day
  // -29, so the result is -29.25 and not -28.75.
  const TDateTime Old = EncodeDateKeepTime(2024.25, 1899, 12, 1);
  EXPECT_DOUBLE_EQ(Old, EncodeDate(1899, 12, 1) - Six);
  uint16_t H, M, S, Ms;
  DecodeTime(Old, H, M, S, Ms);
  EXPECT_EQ(H, 6);
  // 15 January 1900 at 6:00 is 16.25 and 15 December 1899 at 6:00 is -15.25, so plain subtraction
  // of days would get the time wrong. The step forward below goes from -29.25 to 2.25.
  EXPECT_DOUBLE_EQ(PrevMonthClamped(EncodeDate(1900, 1, 15) + Six), EncodeDate(1899, 12, 15) - Six)
      << "back over 1899-12-30 the time is subtracted";
  EXPECT_DOUBLE_EQ(NextMonthClamped(Old), EncodeDate(1900, 1, 1) + Six) << "forward over it, added";
}

}  // namespace
