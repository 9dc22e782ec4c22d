/*
 * Checks the date and time formatter on its own, then the edits that use it, then the date edit's
 * drop-down calendar. The formatter tests give it a value or a text and compare the parts, ranges
 * and result. The edit tests place a focused edit in a scene on a fake platform, send it keys,
 * clipboard texts or mouse presses, and compare its text, current part index and count of OnChange
 * calls. Several tables run on one object, each row starting from the state the row before left,
 * so the order of their rows matters. The picker tests use a whole form instead of the scene,
 * because the calendar opens in a popup form of its own.
 */
#include "FMX.DateTimeCtrls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FMX.Forms.h"
#include "FMX.Platform.Fakes.h"
#include "FMX.TextLayout.h"
#include "System.DateUtils.h"
#include "System.Thread.h"
#include "TestPixels.h"
#include "TestScene.h"

using lmrtest::PaintScene;
using lmrtest::PixelAt;
using lmrtest::TTestScene;

namespace {

using K = TDTFormatPartKind;

// Gives gtest narrow text, which it can compare with plain literals and print legibly when a check
// fails.
std::string U8(const String& S) { return UTF16ToUTF8(S); }

// Sets both separators explicitly, so the expected texts do not hang on what the invariant
// settings contain.
TFormatSettings Settings() {
  TFormatSettings FS = TFormatSettings::Invariant();
  FS.DateSeparator = u'/';
  FS.TimeSeparator = u':';
  return FS;
}

// ---------------------------------------------------------------------------
// The formatter
// ---------------------------------------------------------------------------

struct TPartRow {
  // Unknown marks literal text between the fields. Its Min and Max are fillers that the test does
  // not compare.
  K Kind;
  int32_t Min, Max;
  const char16_t* Text;
};

TEST(DateTimeFormatter, FormatsSplitIntoPartsWithRangesAndPaddedTexts) {
  // 2024-02-09 19:05:03.045: a leap February, an hour past noon, small numbers.
  const TDateTime V = EncodeDateTime(2024, 2, 9, 19, 5, 3, 45);
  struct TCase {
    const char16_t* Format;
    std::vector<TPartRow> Parts;
  };
  // Literals count as parts, so in hh:nn:ss the hour is part 0, the minute part 2 and the second
  // part 4; the edit tests use the same indices. The day's maximum follows the month held: 29
  // here, for February 2024.
  const TCase Cases[] = {
      {u"hh:nn:ss:zzz",
       {{K::Hour24, 0, 23, u"19"},
        {K::Unknown, 0, 0, u":"},
        {K::Minute, 0, 59, u"05"},
        {K::Unknown, 0, 0, u":"},
        {K::Sec, 0, 59, u"03"},
        {K::Unknown, 0, 0, u":"},
        {K::MSec, 0, 999, u"045"}}},
      {u"nn:ss", {{K::Minute, 0, 59, u"05"}, {K::Unknown, 0, 0, u":"}, {K::Sec, 0, 59, u"03"}}},
      {u"hh:nn:ss",
       {{K::Hour24, 0, 23, u"19"},
        {K::Unknown, 0, 0, u":"},
        {K::Minute, 0, 59, u"05"},
        {K::Unknown, 0, 0, u":"},
        {K::Sec, 0, 59, u"03"}}},
      // m right after an hour is the minute.
      {u"HH:mm:ss",
       {{K::Hour24, 0, 23, u"19"},
        {K::Unknown, 0, 0, u":"},
        {K::Minute, 0, 59, u"05"},
        {K::Unknown, 0, 0, u":"},
        {K::Sec, 0, 59, u"03"}}},
      {u"dd/mm/yyyy",
       {{K::Day, 1, 29, u"09"},
        {K::Unknown, 0, 0, u"/"},
        {K::Month, 1, 12, u"02"},
        {K::Unknown, 0, 0, u"/"},
        {K::Year, 1, 9999, u"2024"}}},
      {u"d mmm yy",
       {{K::Day, 1, 29, u"9"},
        {K::Unknown, 0, 0, u" "},
        {K::Month, 1, 12, u"Feb"},
        {K::Unknown, 0, 0, u" "},
        {K::Year, 1, 9999, u"24"}}},
      {u"h:nn am/pm",
       {{K::Hour12, 1, 12, u"7"},
        {K::Unknown, 0, 0, u":"},
        {K::Minute, 0, 59, u"05"},
        {K::Unknown, 0, 0, u" "},
        {K::AMPM, 0, 1, u"pm"}}},
      {u"'at' h z",
       {{K::Unknown, 0, 0, u"at "}, {K::Hour24, 0, 23, u"19"}, {K::Unknown, 0, 0, u" "}, {K::MSec, 0, 999, u"45"}}},
      // No parts at all: the literal text.
      {u"-- --", {{K::Unknown, 0, 0, u"-- --"}}},
  };
  for (const TCase& C : Cases) {
    TDateTimeFormatter F(C.Format, Settings());
    F.SetDateTime(V);
    // This has to stop the test on a mismatch, because the loop below runs to F.Count() and
    // indexes the expected rows with it.
    ASSERT_EQ(F.Count(), int32_t(C.Parts.size())) << U8(C.Format);
    String Whole;
    for (int32_t I = 0; I < F.Count(); ++I) {
      const TDTFormatPart& P = F.Parts(I);
      const TPartRow& R = C.Parts[size_t(I)];
      EXPECT_EQ(P.Kind(), R.Kind) << U8(C.Format) << " part " << I;
      if (R.Kind != K::Unknown) {
        EXPECT_EQ(P.Min(), R.Min) << U8(C.Format) << " part " << I;
        EXPECT_EQ(P.Max(), R.Max) << U8(C.Format) << " part " << I;
      }
      EXPECT_EQ(U8(P.DisplayText()), U8(R.Text)) << U8(C.Format) << " part " << I;
      // The parts joined in order must give the whole text: "09" + "/" + "02" + "/" + "2024" is
      // "09/02/2024".
      Whole += R.Text;
    }
    EXPECT_EQ(U8(F.Text()), U8(Whole));
    EXPECT_DOUBLE_EQ(F.DateTime(), V) << "the fields the format does not show are kept";
  }
}

TEST(DateTimeFormatter, PartValuesAreClampedAndADayPastTheMonthsEndIsLowered) {
  // The am/pm in the format makes hh a twelve-hour part, so its kind is Hour12 although it is
  // written like the 24-hour one.
  TDateTimeFormatter F(u"dd/mm/yyyy hh:nn am/pm", Settings());
  F.SetDateTime(EncodeDateTime(2024, 1, 31, 9, 30, 0, 0));
  int Changes = 0;
  F.OnChanged = [&](TObject*) { ++Changes; };
  struct TCase {
    K Kind;
    int32_t Value;
    const char16_t* Text;
    int Changes;
  };
  // The rows build on each other, from 31/01/2024 09:30. Setting the month to 2 also moves the day
  // from 31 to 29, yet counts as one change. Hour12 keeps the half of the day: 12 while pm is
  // 12:30, and switching that to am gives 00:30.
  const TCase Cases[] = {
      {K::Month, 2, u"29/02/2024 09:30 am", 1},    // lowered to the leap February's last day
      {K::Year, 2023, u"28/02/2023 09:30 am", 1},  // and again in a common year
      {K::Day, 40, u"28/02/2023 09:30 am", 0},     // clamped to 28: nothing changed
      {K::Month, 0, u"28/01/2023 09:30 am", 1},    // clamped to 1
      {K::AMPM, 1, u"28/01/2023 09:30 pm", 1},    {K::Hour12, 12, u"28/01/2023 12:30 pm", 1},  // 12 pm is noon
      {K::AMPM, 0, u"28/01/2023 12:30 am", 1},                                                 // 12 am is midnight
  };
  for (const TCase& C : Cases) {
    Changes = 0;
    F.Parts(F.IndexOfPart(C.Kind)).SetValue(C.Value);
    EXPECT_EQ(U8(F.Text()), U8(C.Text));
    EXPECT_EQ(Changes, C.Changes) << U8(C.Text);
  }
  EXPECT_DOUBLE_EQ(F.DateTime(), EncodeDateTime(2023, 1, 28, 0, 30, 0, 0));
  Changes = 0;
  F.SetDateTime(F.DateTime());
  EXPECT_EQ(Changes, 0) << "the same value again is no change";
}

TEST(DateTimeFormatter, ReadsOnlyAWholeTextInItsFormat) {
  TDateTimeFormatter F(u"dd mmmm yyyy hh:nn", Settings());
  // Seconds 9 and milliseconds 10 are not zero, so a parse that dropped the fields missing from
  // the format would show.
  const TDateTime Before = EncodeDateTime(2020, 5, 6, 7, 8, 9, 10);
  F.SetDateTime(Before);
  struct TCase {
    const char16_t* Text;
    bool Reads;
    TDateTime Value;
  };
  const TCase Cases[] = {
      // The seconds and milliseconds it does not show stay.
      {u"24 December 2026 18:45", true, EncodeDateTime(2026, 12, 24, 18, 45, 9, 10)},
      {u"24 december 2026 18:45", true, EncodeDateTime(2026, 12, 24, 18, 45, 9, 10)},
      {u"31 June 2026 18:45", true, EncodeDateTime(2026, 6, 30, 18, 45, 9, 10)},  // lowered
      {u"24 Dec 2026 18:45", false, 0},                                           // not the long name
      {u"24 December 2026", false, 0},
      {u"24 December 2026 18:45 ", false, 0},
      {u"24 December 2026 24:00", false, 0},
      {u"24-December-2026 18:45", false, 0},
      {u"", false, 0},
  };
  for (const TCase& C : Cases) {
    TDateTime V = -1;
    EXPECT_EQ(F.TryParse(C.Text, V), C.Reads) << U8(C.Text);
    if (C.Reads) {
      EXPECT_DOUBLE_EQ(V, C.Value) << U8(C.Text);
    }
    // TryParse hands its result out through V and leaves the formatter's own value alone, so each
    // row takes its hidden seconds from the same base.
    EXPECT_DOUBLE_EQ(F.DateTime(), Before);
  }
  // Twelve-hour texts: the AM/PM part decides the half of the day.
  TDateTimeFormatter H(u"h:nn am/pm", Settings());
  // H is given no value of its own, so the results are compared as bare times of day. 7:05 PM
  // becomes 19:05 and 12:30 am becomes 00:30, while 13 lies outside the 1 to 12 of a twelve-hour
  // part.
  TDateTime V = 0;
  ASSERT_TRUE(H.TryParse(u"7:05 PM", V));
  EXPECT_DOUBLE_EQ(V, EncodeTime(19, 5, 0, 0));
  ASSERT_TRUE(H.TryParse(u"12:30 am", V));
  EXPECT_DOUBLE_EQ(V, EncodeTime(0, 30, 0, 0));
  EXPECT_FALSE(H.TryParse(u"13:30 am", V));
  EXPECT_FALSE(H.TryParse(u"1:30 xm", V));
}

// ---------------------------------------------------------------------------
// The edit
// ---------------------------------------------------------------------------

// A focused edit of 160 × 22 in a scene, with the fake platform's clipboard.
class DateTimeEdits : public ::testing::Test {
 protected:
  void SetUp() override { RegisterFmxDateTimeCtrlsClasses(); }
  // Puts an edit in the scene at height Y and focuses it. A second edit in a test passes Y = 30 to
  // sit clear of the first, which is 22 high, and takes the focus from it.
  template <typename T>
  T* Place(const String& Format, TDateTime Value, float Y = 0) {
    auto* E = new T(nullptr);
    E->SetParent(&Scene);
    E->SetBounds(0, Y, 160, 22);
    E->SetFormat(Format);
    E->SetDateTime(Value);
    // Hooked up after the format and value are set, so the preparation is not counted in Changes.
    E->OnChange = [this](TObject*) { ++Changes; };
    Scene.Controls.PaintRects(nullptr, {});  // applies the style
    E->SetFocus();
    return E;
  }
  // Types Keys: characters, or "<" ">" "^" "v" "#" for Left, Right, Up, Down, Backspace.
  void Type(TControl* E, const std::u16string& Keys) {
    for (char16_t C : Keys) {
      // A command key travels as a code in Key with Ch at 0, a character as Ch with Key at 0.
      // KeyDown takes both by reference and clears what it has used.
      uint16_t Key = 0;
      char16_t Ch = C;
      switch (C) {
        case u'<':
          Key = vkLeft;
          Ch = 0;
          break;
        case u'>':
          Key = vkRight;
          Ch = 0;
          break;
        case u'^':
          Key = vkUp;
          Ch = 0;
          break;
        // The letter v stands for Down, so this helper cannot type a lower-case v as text.
        case u'v':
          Key = vkDown;
          Ch = 0;
          break;
        case u'#':
          Key = vkBack;
          Ch = 0;
          break;
        default: break;
      }
      E->KeyDown(Key, Ch, {});
      // This also holds for keys that have no effect: the refused letters, keys typed into a
      // read-only edit and keys sent to a format without parts all pass through here.
      EXPECT_EQ(Key, 0);
      EXPECT_EQ(Ch, 0) << "every key the edit takes is consumed";
    }
  }
  // Sends a shortcut straight to the given edit, focused or not. The key is the code of the
  // capital letter, with no character beside it.
  void CtrlKey(TControl* E, uint16_t Key) {
    char16_t Ch = 0;
    E->KeyDown(Key, Ch, {ssCtrl});
  }

  // Declared ahead of Scene, so it is built first and destroyed last, and the fake services exist
  // for as long as the scene does.
  TFakePlatform Platform;
  TTestScene Scene;
  // Shared by every edit that Place makes in a test. Tests set it to zero before the steps they
  // want to count.
  int Changes = 0;
};

TEST_F(DateTimeEdits, DigitsFillThePartsAndAdvanceLeftAndRightMoveAndOthersAreRefused) {
  auto* E = Place<TTimeEdit>(u"hh:nn:ss", EncodeTime(10, 20, 30, 0));
  ASSERT_EQ(E->FormatPartIndex(), 0) << "entering makes the first part current";
  struct TStep {
    const char16_t* Keys;
    const char16_t* Text;
    int32_t Part;
    int Changes;
  };
  // A digit completes a part when no further digit could fit. For the hour, 1 could still become
  // 10 to 19, so it waits, and 4 then makes 14. For the minute, 7 would need at least 70, above
  // 59, so the edit moves on. Typing 25 counts two changes: first 02, then 25 cut to 23.
  const TStep Steps[] = {
      {u"1", u"01:20:30", 0, 1},                               // one digit: 10 + more could still fit
      {u"4", u"14:20:30", 2, 1},                               // two digits: on to the minutes
      {u"7", u"14:07:30", 4, 1},                               // 70 could not be: on at once
      {u"x:-", u"14:07:30", 4, 0},                             // refused
      {u"05", u"14:07:05", 4, 2},                              // the last part stays current
      {u"<<", u"14:07:05", 0, 0},  {u"<", u"14:07:05", 0, 0},  // no part before the first
      {u"25", u"23:07:05", 2, 2},                              // past the maximum: the maximum
      {u">>>", u"23:07:05", 4, 0}, {u"<", u"23:07:05", 2, 0},
      {u"0", u"23:00:05", 2, 1},  // 0 is in range: taken at once
      {u"9", u"23:09:05", 4, 1},
  };
  for (const TStep& S : Steps) {
    Changes = 0;
    Type(E, S.Keys);
    EXPECT_EQ(U8(E->Text()), U8(S.Text)) << U8(S.Keys);
    EXPECT_EQ(E->FormatPartIndex(), S.Part) << U8(S.Keys);
    EXPECT_EQ(Changes, S.Changes) << U8(S.Keys);
  }
  EXPECT_EQ(U8(E->TextObject()->Text()), "23:09:05") << "the text object shows it";
  // Read-only: nothing goes in, the current part still moves.
  E->SetReadOnly(true);
  Changes = 0;
  // The current part is 4 at this point, so the single Left at the end brings it to 2. The digits,
  // Up, Down and Backspace before it leave both text and part alone.
  Type(E, u"12^v#<");
  EXPECT_EQ(U8(E->Text()), "23:09:05");
  EXPECT_EQ(E->FormatPartIndex(), 2);
  EXPECT_EQ(Changes, 0);
}

TEST_F(DateTimeEdits, DatePartsTypedPastTheMonthsEndAreLowered) {
  auto* E = Place<TDateEdit>(u"dd/mm/yyyy", EncodeDate(2024, 4, 15));
  // April's maximum is 30, so 3 waits for a second digit (3 × 10 still fits). The 1 then makes 31,
  // which is cut to 30, and the month becomes current.
  Type(E, u"31");
  EXPECT_EQ(U8(E->Text()), "30/04/2024") << "April has 30 days";
  EXPECT_EQ(E->FormatPartIndex(), 2);
  Type(E, u"<31");
  EXPECT_EQ(U8(E->Text()), "30/04/2024") << "31 is no day of April either";
  Type(E, u"2");  // 2 × 10 is past 12: the month at once
  EXPECT_EQ(U8(E->Text()), "29/02/2024") << "a February of a leap year";
  EXPECT_EQ(E->FormatPartIndex(), 4);
  // The year is applied with its fourth digit. 2023 has no 29 February, so the day drops to 28
  // along with it.
  Type(E, u"2023");
  EXPECT_EQ(U8(E->Text()), "28/02/2023");
  EXPECT_DOUBLE_EQ(E->Date(), EncodeDate(2023, 2, 28));
}

TEST_F(DateTimeEdits, StepsStayInThePartsRange) {
  // Each field starts at or near an end of its range, so that one step wraps it. A wrap does not
  // carry: minute 00 stepped down becomes 59 and the hour stays 11.
  auto* E = Place<TTimeEdit>(u"hh:nn:ss:zzz am/pm", EncodeTime(23, 0, 59, 999));
  struct TStep {
    const char16_t* Keys;
    const char16_t* Text;
  };
  // Hour12 runs 1 … 12; the AM/PM part is reached with Right.
  const TStep Steps[] = {
      {u"^", u"12:00:59:999 pm"},  {u"^", u"01:00:59:999 pm"},  {u"vv", u"11:00:59:999 pm"},
      {u">v", u"11:59:59:999 pm"}, {u">^", u"11:59:00:999 pm"}, {u">^", u"11:59:00:000 pm"},
      {u"v", u"11:59:00:999 pm"},  {u">^", u"11:59:00:999 am"}, {u"^", u"11:59:00:999 pm"},
  };
  for (const TStep& S : Steps) {
    Type(E, S.Keys);
    EXPECT_EQ(U8(E->Text()), U8(S.Text)) << U8(S.Keys);
  }
  // The day wraps within the month it is in: up from 29 February 2024 gives 1, and down from 1
  // gives 29, not 31.
  auto* D = Place<TDateEdit>(u"dd/mm/yyyy", EncodeDate(2024, 2, 29), 30);
  Type(D, u"^");
  EXPECT_EQ(U8(D->Text()), "01/02/2024");
  Type(D, u"v");
  EXPECT_EQ(U8(D->Text()), "29/02/2024");
}

TEST_F(DateTimeEdits, BackspaceTakesDigitsBackAndThenEmptiesToTheMask) {
  auto* E = Place<TTimeEdit>(u"hh:nn:ss", EncodeTime(10, 20, 30, 0));
  Changes = 0;
  Type(E, u"1");
  EXPECT_EQ(U8(E->TypedDigits()), "1");
  // Taking back the only typed digit empties the whole edit, not just the hour.
  Type(E, u"#");
  EXPECT_TRUE(E->IsEmpty());
  EXPECT_EQ(U8(E->Text()), "__:__:__");
  EXPECT_EQ(U8(E->TextObject()->Text()), "__:__:__");
  EXPECT_EQ(Changes, 2) << "the digit, then the emptying";
  E->SetMaskChar(u'-');
  EXPECT_EQ(U8(E->Text()), "--:--:--");
  Type(E, u"#");
  EXPECT_TRUE(E->IsEmpty());
  EXPECT_EQ(Changes, 2) << "empty already";
  // Emptying hides the value without discarding it: the minutes and seconds return as 20 and 30
  // around the new hour.
  Type(E, u"0");
  EXPECT_FALSE(E->IsEmpty()) << "a digit fills it again";
  EXPECT_EQ(U8(E->Text()), "00:20:30");
  EXPECT_EQ(Changes, 3);
  // A complete part forgets its digits: Backspace then has none to take back.
  Type(E, u"<12#");
  EXPECT_TRUE(E->IsEmpty());
  Type(E, u"<1");
  EXPECT_EQ(U8(E->Text()), "01:20:30");
  // A year waits for all its digits (a year 2 on the way to 2024 would lower a 29 February).
  E->SetFormat(u"dd/mm/yyyy");
  E->SetDateTime(EncodeDate(2024, 2, 29));
  E->SetFormatPartIndex(4);
  // The three digits are only pending, so the date shown does not move. Backspace leaves 20, and
  // the next 20 completes 2020, a leap year that keeps the 29th.
  Type(E, u"203#");
  EXPECT_EQ(U8(E->TypedDigits()), "20");
  EXPECT_EQ(U8(E->Text()), "29/02/2024");
  Type(E, u"20");
  EXPECT_EQ(U8(E->Text()), "29/02/2020");
}

TEST_F(DateTimeEdits, CopyAndPasteTakeOnlyAWholeTextInTheFormat) {
  auto* A = Place<TTimeEdit>(u"hh:nn:ss", EncodeTime(10, 20, 30, 0));
  auto* B = Place<TTimeEdit>(u"hh:nn:ss", EncodeTime(1, 2, 3, 0), 30);
  CtrlKey(A, u'C');
  EXPECT_EQ(U8(Platform.Clipboard->GetClipboard()), "10:20:30");
  struct TCase {
    const char16_t* Clip;
    const char16_t* Text;
    int Changes;
  };
  // Blanks and line ends around the text are ignored. A text is refused as a whole when a part is
  // missing (11:22), out of range (hour 25) or left over (a fourth number). Pasting the time
  // already shown is accepted but counts no change.
  const TCase Cases[] = {
      {u"10:20:30", u"10:20:30", 1},    {u"  11:22:33\n", u"11:22:33", 1},
      {u"11:22:33", u"11:22:33", 0},    {u"11:22", u"11:22:33", 0},
      {u"25:00:00", u"11:22:33", 0},    {u"ab", u"11:22:33", 0},
      {u"11:22:33:44", u"11:22:33", 0}, {u"", u"11:22:33", 0},
  };
  bool First = true;
  for (const TCase& C : Cases) {
    // The first row pastes what edit A copied above, so it checks the way from one edit to the
    // other. The later rows put their own text on the clipboard.
    if (!First) Platform.Clipboard->SetClipboard(C.Clip);
    First = false;
    Changes = 0;
    CtrlKey(B, u'V');
    EXPECT_EQ(U8(B->Text()), U8(C.Text)) << U8(C.Clip);
    EXPECT_EQ(Changes, C.Changes) << U8(C.Clip);
  }
  // An empty edit copies nothing and a paste fills it.
  B->SetIsEmpty(true);
  // A marker text: if the empty edit did copy, the marker would be overwritten.
  Platform.Clipboard->SetClipboard(u"keep");
  CtrlKey(B, u'C');
  EXPECT_EQ(U8(Platform.Clipboard->GetClipboard()), "keep");
  Platform.Clipboard->SetClipboard(u"11:22:33");
  Changes = 0;
  B->PasteFromClipboard();
  EXPECT_FALSE(B->IsEmpty());
  EXPECT_EQ(Changes, 1) << "filled with the value it held: one change";
}

TEST_F(DateTimeEdits, APartsRectangleIsItsTextInTheTextObjectsLayout) {
  auto* E = Place<TTimeEdit>(u"hh:nn:ss:zzz", EncodeTime(7, 5, 3, 45));
  ASSERT_NE(E->TextObject(), nullptr);
  // The same text in DejaVu Sans 12, laid out on its own.
  auto L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->BeginUpdate();
  L->SetText(u"07:05:03:045");
  L->Font()->SetFamily(u"DejaVu Sans");
  L->Font()->SetSize(12);
  L->SetMaxSize(TPointF(E->TextObject()->Width(), E->TextObject()->Height()));
  L->SetVerticalAlign(TTextAlign::Center);
  L->EndUpdate();
  // Character positions of the seven parts in 07:05:03:045. The colons stand at 2, 5 and 8, and
  // the milliseconds start at 9 with length 3.
  const int32_t Starts[] = {0, 2, 3, 5, 6, 8, 9};
  const int32_t Lengths[] = {2, 1, 2, 1, 2, 1, 3};
  float Right = 0;
  for (int32_t I = 0; I < 7; ++I) {
    const TRectF R = E->FormatPartRect(I);
    const TRectF Ref = L->RegionForRange(TTextRange(Starts[I], Lengths[I])).front();
    EXPECT_NEAR(R.Left, Ref.Left, 0.01) << I;
    EXPECT_NEAR(R.Right, Ref.Right, 0.01) << I;
    EXPECT_NEAR(R.Top, Ref.Top, 0.01) << I;
    EXPECT_NEAR(R.Bottom, Ref.Bottom, 0.01) << I;
    // Rules out a pass in which both layouts return empty rectangles.
    EXPECT_GT(R.Width(), 2) << I;
    EXPECT_NEAR(R.Left, Right, 0.01) << "the parts follow each other";
    Right = R.Right;
  }
  // Index 7 lies one past the last part and gives an empty rectangle.
  EXPECT_TRUE(E->FormatPartRect(7).IsEmpty());
  // A press on a part's text (or beside the text) makes it current.
  const TPointF Org = E->TextObject()->LocalToAbsolute(TPointF(0, 0));
  const TRectF Min = E->FormatPartRect(2);
  Scene.Controls.MouseDown(mbLeft, {}, Org.X + (Min.Left + Min.Right) / 2, 11);
  Scene.Controls.MouseUp(mbLeft, {}, Org.X + (Min.Left + Min.Right) / 2, 11);
  EXPECT_EQ(E->FormatPartIndex(), 2);
  Scene.Controls.MouseDown(mbLeft, {}, 150, 11);
  Scene.Controls.MouseUp(mbLeft, {}, 150, 11);
  EXPECT_EQ(E->FormatPartIndex(), 6) << "right of the text: the last part";
}

// The current part is drawn as the selection (the style's colour, the digits in white)
// only while the edit has the focus.
TEST_F(DateTimeEdits, TheCurrentPartIsDrawnSelectedWhileFocused) {
  auto* E = Place<TTimeEdit>(u"hh:nn:ss", EncodeTime(10, 20, 30, 0));
  E->SetFormatPartIndex(2);
  const TPointF Org = E->TextObject()->LocalToAbsolute(TPointF(0, 0));
  const TRectF R = E->FormatPartRect(2);
  // One pixel in from the corner of the part lies on the selection's background, clear of the
  // digits.
  const int X = int(Org.X + R.Left + 1), Y = int(Org.Y + R.Top + 1);
  TBitmap Focused(160, 22);
  PaintScene(Scene, Focused, "timeedit-selected");
  EXPECT_EQ(PixelAt(Focused, X, Y), 0xFF0078D7u);
  int Light = 0;
  // Counts nearly white pixels by their blue and red bytes. The background 0xFF0078D7 has blue D7
  // and red 00 and passes neither limit, so what is counted comes from the digits.
  for (int PX = int(Org.X + R.Left); PX < int(Org.X + R.Right); ++PX)
    for (int PY = int(Org.Y + R.Top); PY < int(Org.Y + R.Bottom); ++PY)
      if ((PixelAt(Focused, PX, PY) & 0xFF) > 0xF0 && ((PixelAt(Focused, PX, PY) >> 16) & 0xFF) > 0xC0) ++Light;
  EXPECT_GT(Light, 10) << "the digits in the selection text colour";
  E->ResetFocus();
  TBitmap Unfocused(160, 22);
  PaintScene(Scene, Unfocused, "timeedit-unfocused");
  // The same pixel is white once the focus has gone.
  EXPECT_EQ(PixelAt(Unfocused, X, Y), 0xFFFFFFFFu);
}

TEST_F(DateTimeEdits, AStylesStepButtonsStepTheCurrentPart) {
  // Up and down buttons stacked at the right end, 16 wide.
  TStyleBook Book(nullptr);
  // The edit finds its text and buttons by these style names. In an edit 160 wide the buttons
  // cover x from 144 to 160, the upper one y 0 to 11 and the lower one the rest down to 22, so the
  // presses at (152, 5) and (152, 16) hit their middles.
  Book.LoadFromText(
      u"object TStyleContainer\n"
      u"  object TRectangle\n    StyleName = 'spintimeedit'\n"
      u"    object TText\n      StyleName = 'text'\n      Align = Client\n    end\n"
      u"    object TLayout\n      Align = Right\n      Size.Width = 16\n"
      u"      object TRectangle\n        StyleName = 'upbutton'\n        Align = Top\n        Size.Height = 11\n"
      u"      end\n"
      u"      object TRectangle\n        StyleName = 'downbutton'\n        Align = Client\n      end\n"
      u"    end\n"
      u"  end\n"
      u"end\n");
  Book.SetUseStyleManager(true);
  auto* E = Place<TTimeEdit>(u"hh:nn", EncodeTime(10, 20, 0, 0));
  E->SetStyleLookup(u"spintimeedit");
  // Applies the new style. The button looked up below belongs to it, so this has to come first.
  Scene.Controls.PaintRects(nullptr, {});
  int Entered = 0, Left = 0;
  TControl* Up = dynamic_cast<TControl*>(E->FindStyleResource(u"upbutton"));
  ASSERT_NE(Up, nullptr);
  Up->OnMouseEnter = [&](TObject*) { ++Entered; };
  Up->OnMouseLeave = [&](TObject*) { ++Left; };
  // Separate start and end points let a press be released somewhere other than where it began.
  auto Press = [&](TPointF From, TPointF To) {
    Scene.Controls.MouseMove({}, From.X, From.Y);
    Scene.Controls.MouseDown(mbLeft, {}, From.X, From.Y);
    Scene.Controls.MouseMove({}, To.X, To.Y);
    Scene.Controls.MouseUp(mbLeft, {}, To.X, To.Y);
  };
  Changes = 0;
  Press({152, 5}, {152, 5});
  EXPECT_EQ(U8(E->Text()), "11:20");
  Press({152, 16}, {152, 16});
  Press({152, 16}, {152, 16});
  EXPECT_EQ(U8(E->Text()), "09:20");
  Press({152, 5}, {152, 16});  // released on the other button: no click
  EXPECT_EQ(U8(E->Text()), "09:20");
  // One step up and two down, 10 to 11 to 10 to 9. The press released on the other button adds
  // nothing.
  EXPECT_EQ(Changes, 3);
  // The pointer enters the up button for the first and the last press, and leaves it on the way to
  // the down button in the second and the last.
  EXPECT_EQ(Entered, 2);
  EXPECT_EQ(Left, 2);
  EXPECT_EQ(E->FormatPartIndex(), 0) << "a press on a button leaves the current part";
}

TEST_F(DateTimeEdits, AFormatWithoutPartsShowsItsTextAndTakesNothing) {
  auto* E = Place<TTimeEdit>(u"'no time'", EncodeTime(10, 0, 0, 0));
  EXPECT_EQ(U8(E->Text()), "no time");
  // With no field to select, the index is -1, and the keys typed below must cope with that.
  EXPECT_EQ(E->FormatPartIndex(), -1);
  Changes = 0;
  Type(E, u"12^v<>");
  EXPECT_EQ(U8(E->Text()), "no time");
  EXPECT_EQ(Changes, 0);
  // An empty format is the settings' short time format.
  E->SetFormat(u"");
  // Format() returns the format in effect, not the empty string that was set.
  EXPECT_EQ(E->Formatter()->Format(), FormatSettings().ShortTimeFormat);
  EXPECT_EQ(E->FormatPartIndex(), 0);
}

TEST_F(DateTimeEdits, DateAndTimeSettersKeepTheOtherHalf) {
  auto* E = Place<TDateEdit>(u"dd/mm/yyyy hh:nn", EncodeDateTime(2024, 5, 1, 8, 0, 0, 0));
  Changes = 0;
  E->SetTime(EncodeTime(12, 30, 0, 0));
  EXPECT_DOUBLE_EQ(E->DateTime(), EncodeDateTime(2024, 5, 1, 12, 30, 0, 0));
  // The 23:00 in the argument is dropped: only its day is used, and the edit keeps 12:30.
  E->SetDate(EncodeDateTime(2023, 1, 2, 23, 0, 0, 0));
  EXPECT_DOUBLE_EQ(E->DateTime(), EncodeDateTime(2023, 1, 2, 12, 30, 0, 0));
  EXPECT_EQ(Changes, 2);
  // Before 1899-12-30 the time of day counts forward from the negative day.
  E->SetDate(EncodeDate(1899, 12, 29));
  // Day 1899-12-29 is stored as -1, so 12:30 on it is about -1.5208. Plainly adding the time would
  // give -0.4792, which reads as 11:30 on the 30th.
  EXPECT_EQ(U8(E->Text()), "29/12/1899 12:30");
}

// ---------------------------------------------------------------------------
// The date edit's picker
// ---------------------------------------------------------------------------

// A form at (100, 100) with a date edit at (10, 10), its style applied.
class DatePicker : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFmxDateTimeCtrlsClasses();
    Platform.Displays->AddDisplay(TRectF(0, 0, 1920, 1080), 1, 40);
    Form.reset(TCommonCustomForm::CreateNew<TForm>(nullptr));
    Form->SetBoundsF(100, 100, 640, 480);
    Form->Show();
    Edit = new TDateEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 10, 120, 22);
    Edit->SetFormat(u"dd/mm/yyyy");
    Edit->SetDate(EncodeDate(2026, 12, 24));
    // Nothing has painted the form yet, so the style is applied by hand. The arrow comes with it.
    Edit->ApplyStyleLookup();
    Edit->OnChange = [this](TObject*) { ++Changes; };
    Edit->OnOpenPicker = [this](TObject*) { Log.push_back("open"); };
    Edit->OnClosePicker = [this](TObject*) { Log.push_back("close"); };
    // A failure here keeps the test body from running, where ArrowPoint would use the arrow
    // unchecked.
    ASSERT_NE(Edit->Arrow(), nullptr);
  }
  // The form goes first, while the platform still exists. The loop then runs queued main-thread
  // calls until none is left, so none carries over into the next test.
  void TearDown() override {
    Form.reset();
    while (CheckSynchronize(0)) {
    }
  }
  // The arrow's centre in the form's coordinates.
  TPointF ArrowPoint() const { return Edit->Arrow()->LocalToAbsolute(TPointF(9, 11)); }
  // Moves the pointer there before pressing, as a real mouse would, and releases at the same
  // point.
  void Press(TMouseButton Button, const TPointF& P) {
    Form->MouseMove({}, P.X, P.Y);
    Form->MouseDown(Button, {}, P.X, P.Y);
    Form->MouseUp(Button, {}, P.X, P.Y);
  }

  TFakePlatform Platform;
  std::unique_ptr<TForm> Form;
  // Owned by Form, so it is no longer valid once TearDown has reset the form.
  TDateEdit* Edit = nullptr;
  int Changes = 0;
  // Holds the picker events in the order they came, so a missing or doubled one shows as well.
  std::vector<std::string> Log;
};

TEST_F(DatePicker, TheArrowOpensTheCalendarAndAPickSetsTheDateOnce) {
  Press(mbRight, ArrowPoint());
  EXPECT_FALSE(Edit->IsPickerOpened()) << "not with the right button";
  Press(mbLeft, ArrowPoint());
  ASSERT_TRUE(Edit->IsPickerOpened());
  ASSERT_NE(Edit->Popup(), nullptr);
  EXPECT_TRUE(Edit->Popup()->IsOpen());
  TCalendar* Cal = Edit->Calendar();
  EXPECT_DOUBLE_EQ(Cal->Date(), EncodeDate(2026, 12, 24)) << "the calendar opens on the edit's date";
  EXPECT_TRUE(Cal->IsFocused());
  // Navigating in the calendar is no pick.
  Cal->NextMonth();
  Cal->PrevMonth();
  EXPECT_EQ(Changes, 0);
  // The grid's first row starts before December: its last cell of the first row is the
  // 6th with Monday first.
  Cal->SetFirstDayOfWeek(dowMonday);
  // 1 December 2026 is a Tuesday, so the first row runs from Monday 30 November to Sunday 6
  // December, and column 6 is the 6th.
  const TRectF Cell = Cal->CellRect(0, 6);
  // The cell's rectangle is in the calendar's own coordinates, so the mouse events go to the
  // calendar and not through the form.
  Cal->MouseDown(mbLeft, {}, (Cell.Left + Cell.Right) / 2, (Cell.Top + Cell.Bottom) / 2);
  Cal->MouseUp(mbLeft, {}, (Cell.Left + Cell.Right) / 2, (Cell.Top + Cell.Bottom) / 2);
  EXPECT_DOUBLE_EQ(Edit->Date(), EncodeDate(2026, 12, 6));
  EXPECT_EQ(Changes, 1);
  EXPECT_FALSE(Edit->IsPickerOpened());
  EXPECT_FALSE(Edit->Popup()->IsOpen());
  EXPECT_EQ(Log, (std::vector<std::string>{"open", "close"}));
  EXPECT_TRUE(Edit->IsFocused()) << "the focus comes back";
  // Picking the date it holds is no change; Enter picks too.
  Press(mbLeft, ArrowPoint());
  ASSERT_TRUE(Edit->IsPickerOpened());
  uint16_t Key = vkReturn;
  char16_t Ch = 0;
  // The key goes to the popup's form, because the calendar in it has the focus while the picker is
  // open.
  Edit->Popup()->PopupForm()->KeyDown(Key, Ch, {});
  EXPECT_FALSE(Edit->IsPickerOpened());
  EXPECT_EQ(Changes, 1);
}

TEST_F(DatePicker, EscapeClosesWithoutAChangeAndTheArrowClosesAnOpenPicker) {
  Press(mbLeft, ArrowPoint());
  ASSERT_TRUE(Edit->IsPickerOpened());
  TCustomPopupForm* F = Edit->Popup()->PopupForm();
  // Right goes from 24 to 25 December 2026, Down adds a week to 1 January 2027, and Page Down adds
  // a month to 1 February 2027.
  for (uint16_t K : {vkRight, vkDown, vkNext}) {
    // KeyDown takes the key by reference and may clear it, so each round passes a fresh copy.
    uint16_t Key = K;
    char16_t Ch = 0;
    F->KeyDown(Key, Ch, {});
  }
  EXPECT_DOUBLE_EQ(Edit->Calendar()->Date(), EncodeDate(2027, 2, 1)) << "moved in the calendar";
  uint16_t Key = vkEscape;
  char16_t Ch = 0;
  F->KeyDown(Key, Ch, {});
  EXPECT_FALSE(Edit->IsPickerOpened());
  // Moving about in the calendar leaves the edit's date alone until a date is picked.
  EXPECT_DOUBLE_EQ(Edit->Date(), EncodeDate(2026, 12, 24));
  EXPECT_EQ(Changes, 0);
  // F4 opens, the arrow closes again.
  Key = 0x73;
  Edit->KeyDown(Key, Ch, {});
  ASSERT_TRUE(Edit->IsPickerOpened());
  Edit->ClosePicker();
  EXPECT_FALSE(Edit->IsPickerOpened());
  EXPECT_EQ(Changes, 0);
  EXPECT_EQ(Log, (std::vector<std::string>{"open", "close", "open", "close"}));
}

}  // namespace
