/*
 * Checks a time editor that works on one part of its format at a time, such as the minutes. The
 * tests set a value silently, select a part and then send a key, a clipboard text or a direct
 * call, comparing the displayed text and the number of spin and change events. The format has to
 * be set before the part, because the part is looked up in it.
 */
#include "KVctrl.TimeEdit.FMX.h"

#include <memory>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "KVctrl.Button.FMX.h"
#include "System.DateUtils.h"

#include <gtest/gtest.h>

namespace {

using K = TDTFormatPartKind;

constexpr uint16_t KeyC = 0x43;
constexpr uint16_t KeyV = 0x56;

std::string Shown(const TkvTimeEdit& E) { return UTF16ToUTF8(E.Text()); }

class KvTimeEdit : public ::testing::Test {
 protected:
  // The form owns the edit, so the raw pointer stays valid for the whole test. The handlers are
  // attached after the format, which keeps setup out of both counts.
  void SetUp() override {
    Form.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    E = new TkvTimeEdit(Form.get());
    E->SetParent(Form.get());
    E->SetFormat(u"hh:nn:ss");
    E->OnSpinChange = [this](TObject*) { ++Spins; };
    E->OnChange = [this](TObject*) { ++Changes; };
  }
  // KeyDown takes the key and character by reference and may alter them. Working on copies lets
  // callers pass constants, at the price of not seeing whether the key was consumed.
  void Key(uint16_t K, TShiftState Shift = {}) {
    char16_t Ch = 0;
    E->KeyDown(K, Ch, Shift);
  }

  TFakePlatform Platform;
  std::unique_ptr<TForm> Form;
  TkvTimeEdit* E = nullptr;
  int Spins = 0;
  int Changes = 0;
};

TEST_F(KvTimeEdit, StartsInTheKitStyleWithRollingOnAndAQuarterSecondStep) {
  EXPECT_EQ(E->StyleLookup(), u"kv.timeedit.style");
  EXPECT_TRUE(E->Rolling());
  EXPECT_EQ(E->MillisecInc(), 250);
  EXPECT_EQ(E->FormatPart(), K::Unknown);
  E->SetFormatPart(K::Sec);
  // Separators count as parts too: in hh:nn:ss the hours are 0, the minutes 2 and the seconds 4.
  EXPECT_EQ(E->FormatPartIndex(), 4);
  E->SetFormatPart(K::Unknown);
  EXPECT_EQ(E->FormatPart(), K::Sec) << "Unknown selects nothing";
}

TEST_F(KvTimeEdit, StepsCarryIntoAndBorrowFromTheNeighbouringParts) {
  struct TCase {
    const char16_t* Format;
    TDateTime Start;
    K Part;
    uint16_t Key;
    const char* Expected;
  };
  // A step past a part's end wraps it and moves its neighbour: 10:59 plus a minute is 11:00.
  // Milliseconds go to the next multiple of 250, not by 250 from where they are: 130 goes up to
  // 250 or down to 0, and 750 goes up to 1000, which carries into the seconds.
  const TCase Cases[] = {
      {u"hh:nn:ss", EncodeTime(10, 59, 30, 0), K::Minute, vkUp, "11:00:30"},
      {u"hh:nn:ss", EncodeTime(11, 0, 30, 0), K::Minute, vkDown, "10:59:30"},
      // Nothing to borrow from: the part and every later one go to their minimum.
      {u"hh:nn:ss", EncodeTime(0, 0, 10, 0), K::Hour24, vkDown, "00:00:00"},
      {u"hh:nn:ss", EncodeTime(0, 5, 10, 0), K::Minute, vkDown, "00:04:10"},
      {u"hh:nn:ss", EncodeTime(0, 0, 10, 0), K::Sec, vkDown, "00:00:09"},
      {u"hh:nn:ss", EncodeTime(0, 0, 0, 0), K::Sec, vkDown, "00:00:00"},
      // The carry stops at the hours: the parts stay at their maximum.
      {u"hh:nn:ss", EncodeTime(23, 59, 59, 0), K::Sec, vkUp, "23:59:59"},
      {u"hh:nn:ss", EncodeTime(22, 59, 59, 0), K::Sec, vkUp, "23:00:00"},
      // Milliseconds on the grid of 250.
      {u"hh:nn:ss.zzz", EncodeTime(0, 0, 0, 130), K::MSec, vkUp, "00:00:00.250"},
      {u"hh:nn:ss.zzz", EncodeTime(0, 0, 0, 130), K::MSec, vkDown, "00:00:00.000"},
      {u"hh:nn:ss.zzz", EncodeTime(0, 0, 0, 250), K::MSec, vkUp, "00:00:00.500"},
      {u"hh:nn:ss.zzz", EncodeTime(0, 0, 0, 750), K::MSec, vkUp, "00:00:01.000"},
      {u"hh:nn:ss.zzz", EncodeTime(0, 0, 1, 0), K::MSec, vkDown, "00:00:00.750"},
      // A format without hours carries no further than the minutes.
      {u"nn:ss", EncodeTime(0, 59, 59, 0), K::Sec, vkUp, "59:59"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Format) + " " + std::string(C.Expected));
    E->SetFormat(C.Format);
    E->SetDateTimeNoChange(C.Start);
    E->SetFormatPart(C.Part);
    Spins = 0;
    Key(C.Key);
    EXPECT_EQ(Shown(*E), C.Expected);
    // The spin is reported even where the value cannot move, as at 23:59:59 or 00:00:00.
    EXPECT_EQ(Spins, 1);
  }
}

TEST_F(KvTimeEdit, WithoutRollingStepsDoNothing) {
  E->SetDateTimeNoChange(EncodeTime(10, 59, 30, 0));
  E->SetFormatPart(K::Minute);
  E->SetRolling(false);
  Key(vkUp);
  Key(vkDown);
  EXPECT_EQ(Shown(*E), "10:59:30");
  EXPECT_EQ(Spins, 0);
  // Rolling is turned on again so that only the disabled state can hold back the next key.
  E->SetRolling(true);
  E->SetEnabled(false);
  Key(vkUp);
  EXPECT_EQ(Shown(*E), "10:59:30") << "a disabled edit takes no input";
  EXPECT_EQ(Spins, 0);
}

TEST_F(KvTimeEdit, PasteTakesATrimmedWholeNumberIntoTheCurrentPart) {
  E->SetDateTimeNoChange(EncodeTime(10, 5, 30, 0));
  E->SetFormatPart(K::Minute);
  Platform.Clipboard->SetClipboard(u" 42 ");
  Key(KeyV, {ssCtrl});
  EXPECT_EQ(Shown(*E), "10:42:30");
  EXPECT_EQ(Spins, 1);
  for (const char16_t* Bad : {u"4a", u"", u"4 2", u"10:42"}) {
    Platform.Clipboard->SetClipboard(Bad);
    E->PasteFromClipboard();
    EXPECT_EQ(Shown(*E), "10:42:30") << UTF16ToUTF8(Bad);
  }
  EXPECT_EQ(Spins, 1);
  // A number past the part's range carries like a step.
  Platform.Clipboard->SetClipboard(u"75");
  // 75 minutes are one hour and 15 minutes, so 10:42 becomes 11:15; the old 42 is replaced, not
  // added to.
  E->PasteFromClipboard();
  EXPECT_EQ(Shown(*E), "11:15:30");

  E->SetFormatPart(K::Sec);
  Key(KeyC, {ssCtrl});
  EXPECT_EQ(Platform.Clipboard->GetClipboard(), u"30") << "copy takes the current part only";
}

TEST_F(KvTimeEdit, NoChangeSettersReplaceTheirHalfOfTheValueSilently) {
  const TDateTime Start = EncodeDateTime(2024, 5, 1, 8, 0, 0, 0);
  E->SetDateTimeNoChange(Start);
  E->SetTimeNoChange(EncodeTime(12, 0, 0, 0));
  EXPECT_DOUBLE_EQ(E->DateTime(), EncodeDateTime(2024, 5, 1, 12, 0, 0, 0));
  // The 23:00 in the argument is ignored; the noon set before is kept.
  E->SetDateNoChange(EncodeDateTime(2025, 1, 2, 23, 0, 0, 0));
  EXPECT_DOUBLE_EQ(E->DateTime(), EncodeDateTime(2025, 1, 2, 12, 0, 0, 0));
  // Before 1899-12-30 the time of day is subtracted.
  E->SetDateNoChange(EncodeDate(1899, 12, 1));
  // A TDateTime before day 0 keeps its time as a magnitude: 1899-12-01 is day -29, and noon on it
  // is -29.5. Adding the half day would give -28.5, which reads as noon on 1899-12-02.
  EXPECT_DOUBLE_EQ(E->Time(), EncodeTime(12, 0, 0, 0));
  EXPECT_DOUBLE_EQ(E->Date(), EncodeDate(1899, 12, 1));
  EXPECT_EQ(Changes, 0);
}

TEST_F(KvTimeEdit, EnterInTheFocusedEditIsASpinAndGoesNoFurther) {
  auto* Ok = new TkvButton(Form.get());
  Ok->SetParent(Form.get());
  Ok->SetDefault(true);
  int Clicks = 0;
  Ok->OnClick = [&](TObject*) { ++Clicks; };
  Form->Show();
  E->SetFocus();
  ASSERT_TRUE(E->IsFocused());
  uint16_t K = vkReturn;
  char16_t Ch = 0;
  Form->KeyDown(K, Ch, {});
  EXPECT_EQ(Spins, 1);
  EXPECT_EQ(Clicks, 0) << "the form's default button does not see it";

  Ok->SetFocus();
  // Loaded again because the first KeyDown received the variable by reference and may have cleared
  // it.
  K = vkReturn;
  Form->KeyDown(K, Ch, {});
  EXPECT_EQ(Spins, 1) << "an edit without the focus leaves Enter alone";
}

// An edit that keeps its hours below 20: what the hook refuses leaves the value as it was.
class TEveningGuardEdit : public TkvTimeEdit {
 public:
  using TkvTimeEdit::TkvTimeEdit;

 protected:
  // The new value arrives by reference before it is stored, so the hook can rewrite it in place or
  // return false to keep the old one. 19:58:30 is stored as 19:58:00, while 20:00 is turned down
  // whole and not cut back to 19:59.
  bool AcceptDateTime(TDateTime& NewDateTime) override {
    uint16_t H, M, S, Ms;
    DecodeTime(NewDateTime, H, M, S, Ms);
    if (H >= 20) return false;
    // Seconds are dropped.
    NewDateTime = EncodeTime(H, M, 0, 0);
    return true;
  }
};

TEST_F(KvTimeEdit, TheAcceptHookAdjustsOrRefusesANewValue) {
  auto* G = new TEveningGuardEdit(Form.get());
  G->SetParent(Form.get());
  G->SetFormat(u"hh:nn:ss");
  G->SetDateTime(EncodeTime(19, 58, 30, 0));
  EXPECT_EQ(Shown(*G), "19:58:00");
  G->SetFormatPart(K::Minute);
  char16_t Ch = 0;
  uint16_t Up = vkUp;
  G->KeyDown(Up, Ch, {});
  EXPECT_EQ(Shown(*G), "19:59:00");
  Up = vkUp;
  G->KeyDown(Up, Ch, {});
  EXPECT_EQ(Shown(*G), "19:59:00") << "20:00 is refused";
  EXPECT_DOUBLE_EQ(G->DateTime(), EncodeTime(19, 59, 0, 0));
}

}  // namespace
