/*
 * Runs the month calendar from a single stored day, FDate: the visible month, caption, grid and
 * highlight are recomputed from it on demand, so no separate month state can drift out of step.
 * Mouse, keyboard and month steps all go through SetDate, which normalises the value, repaints and
 * reports a change. Choosing a day is reported separately, after the date has been set. Painting
 * and hit testing share the same rectangle and cell-date functions, so a layout change made there
 * reaches both.
 */
#include "FMX.Calendar.h"

#include <algorithm>
#include <cmath>

#include <unicode/ucal.h>
#include <unicode/uloc.h>

#include "FMX.Objects.h"
#include "FMX.StdCtrls.h"
#include "System.DateUtils.h"
#include "System.TypInfo.h"

namespace {

constexpr TAlphaColor DefaultTextColor = 0xFF1B1B1B;
constexpr TAlphaColor DefaultSelectionColor = 0xFFCCE4F7;
constexpr TAlphaColor DefaultTodayColor = 0xFF0063B1;
constexpr float DimmedOpacity = 0.45f;

// 0 = Monday … 6 = Sunday.
int32_t MondayBased(TDateTime D) { return (DayOfWeek(D) + 5) % 7; }

}  // namespace

TDateTime IncMonthClamped(TDateTime Value, int32_t Months) {
  uint16_t Y, M, D;
  DecodeDate(Value, Y, M, D);
  if (Y == 0) return Value;
  // Counts months from year 0 with January as 0, so year ends need no special case: January 2026
  // less one month is 2026 * 12 + 0 - 1 = 24311, giving year 2025 and remainder 11, which is
  // December.
  int32_t Total = int32_t(Y) * 12 + (M - 1) + Months;
  const int32_t NY = Total / 12, NM = Total % 12 + 1;
  // Also catches negative totals, whose remainder would not be a valid month, before the month is
  // used.
  if (NY < 1 || NY > 9999) return Value;
  const uint16_t ND = std::min<uint16_t>(D, DaysInAMonth(uint16_t(NY), uint16_t(NM)));
  const TDateTime Day = EncodeDate(uint16_t(NY), uint16_t(NM), ND);
  // In a TDateTime the fraction counts forward from midnight even when the day is negative: -2.25
  // is 06:00 on day -2. The time is therefore taken as a magnitude and applied away from zero.
  const TDateTime T = std::fabs(TimeOf(Value));
  return Day < 0 ? Day - T : Day + T;
}

TCalendar::TCalendar(TComponent* AOwner) : TStyledControl(AOwner) {
  ApplyDefaultSize();
  SetCanFocus(true);
  FDate = DateOf(::Date());
}

void TCalendar::SetDate(TDateTime Value) {
  if (!std::isfinite(Value)) return;
  Value = DateOf(Value);
  // Compared after the time is dropped, so another time on the same day neither repaints nor fires
  // OnChange.
  if (Value == FDate) return;
  FDate = Value;
  Repaint();
  // Comes last, so a handler already reads the new date, and setting that same date again from the
  // handler ends at the comparison above.
  DoChange();
}

void TCalendar::SetFirstDayOfWeek(TCalDayOfWeek Value) {
  if (Value == FFirstDayOfWeek) return;
  FFirstDayOfWeek = Value;
  Repaint();
}

TCalDayOfWeek TCalendar::EffectiveFirstDayOfWeek() const {
  if (FFirstDayOfWeek != dowLocaleDefault) return FFirstDayOfWeek;
  // The locale is the process's from its start: asked once.
  static const TCalDayOfWeek LocaleFirst = [] {
    UErrorCode Err = U_ZERO_ERROR;
    UCalendar* Cal = ucal_open(nullptr, 0, uloc_getDefault(), UCAL_GREGORIAN, &Err);
    // The fallback to Monday is kept by the static too; ICU is not asked again after a failure.
    if (U_FAILURE(Err) || !Cal) return dowMonday;
    const int32_t First = ucal_getAttribute(Cal, UCAL_FIRST_DAY_OF_WEEK);  // 1 = Sunday
    ucal_close(Cal);
    return TCalDayOfWeek((First + 5) % 7);
  }();
  return LocaleFirst;
}

TDateTime TCalendar::Today() const { return DateOf(TodayFunc ? TodayFunc() : ::Date()); }

void TCalendar::PrevMonth() { SetDate(IncMonthClamped(FDate, -1)); }
void TCalendar::NextMonth() { SetDate(IncMonthClamped(FDate, 1)); }

TDateTime TCalendar::FirstGridDate() const {
  uint16_t Y, M, D;
  DecodeDate(FDate, Y, M, D);
  const TDateTime First = FDate - (D - 1);
  // Days to step back to the first column; adding 7 keeps the remainder from going negative. For a
  // month starting on Thursday (3) with Sunday first (6): (3 - 6 + 7) % 7 = 4. At most 6 leading
  // days plus 31 is 37, so the month fits the 42 cells.
  const int32_t Back = (MondayBased(First) - int32_t(EffectiveFirstDayOfWeek()) + 7) % 7;
  return First - Back;
}

// Shares out what the fixed rows leave: at the default height of 160, (160 - 40 - 20) / 6 is about
// 16.7. A control too low for the fixed rows gets height 0, not a negative one.
float TCalendar::CellHeight() const { return std::max(0.f, (Height() - GridTop() - TodayHeight) / 6); }

TRectF TCalendar::PrevButtonRect() const { return TRectF(0, 0, HeaderHeight, HeaderHeight); }
TRectF TCalendar::NextButtonRect() const { return TRectF(Width() - HeaderHeight, 0, Width(), HeaderHeight); }

TRectF TCalendar::CellRect(int32_t Row, int32_t Col) const {
  const float W = Width() / 7, H = CellHeight();
  return TRectF(Col * W, GridTop() + Row * H, (Col + 1) * W, GridTop() + (Row + 1) * H);
}

TRectF TCalendar::TodayRect() const { return TRectF(0, Height() - TodayHeight, Width(), Height()); }

String TCalendar::Caption() const {
  uint16_t Y, M, D;
  DecodeDate(FDate, Y, M, D);
  if (Y == 0) return String();
  return FormatSettings().LongMonthNames[size_t(M - 1)] + u" " + IntToStr(Y);
}

void TCalendar::DoChange() {
  if (OnChange) OnChange(this);
}

void TCalendar::DoDateSelected() {
  if (OnDateSelected) OnDateSelected(this);
}

void TCalendar::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TStyledControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  const TPointF P(X, Y);
  if (PrevButtonRect().Contains(P)) return PrevMonth();
  if (NextButtonRect().Contains(P)) return NextMonth();
  if (TodayRect().Contains(P)) {
    // When today is already the date, SetDate does nothing, but the choice is still reported.
    SetDate(Today());
    return DoDateSelected();
  }
  for (int32_t Row = 0; Row < 6; ++Row)
    for (int32_t Col = 0; Col < 7; ++Col)
      if (CellRect(Row, Col).Contains(P)) {
        // This can move the grid to another month, so the loop must end here: later cells would
        // stand for different dates.
        SetDate(CellDate(Row, Col));
        return DoDateSelected();
      }
}

void TCalendar::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  TStyledControl::KeyDown(Key, KeyChar, Shift);
  uint16_t Y, M, D;
  DecodeDate(FDate, Y, M, D);
  switch (Key) {
    case vkLeft: SetDate(FDate - 1); break;
    case vkRight: SetDate(FDate + 1); break;
    case vkUp: SetDate(FDate - 7); break;
    case vkDown: SetDate(FDate + 7); break;
    case vkPrior: PrevMonth(); break;
    case vkNext: NextMonth(); break;
    case vkHome: SetDate(FDate - (D - 1)); break;
    case vkEnd: SetDate(FDate + (DaysInAMonth(Y, M) - D)); break;
    case vkReturn:
    case vkSpace: DoDateSelected(); break;
    default:
      // Catches a space that arrives as a character without its key code. Other keys return here
      // with Key and KeyChar untouched, while handled ones are zeroed below to mark them consumed.
      if (KeyChar != u' ') return;
      DoDateSelected();
      break;
  }
  Key = 0;
  KeyChar = 0;
}

void TCalendar::AfterPaint() {
  TCanvas* C = Canvas();
  if (!C) return;
  TFont Font;
  Font.SetFamily(u"DejaVu Sans");
  Font.SetSize(11);
  TAlphaColor TextColor = DefaultTextColor, Selection = DefaultSelectionColor, TodayColor = DefaultTodayColor;
  TText* T = nullptr;
  if (FindStyleResource<TText>(u"text", T)) {
    Font.Assign(T->Font());
    TextColor = T->Color();
  }
  TBrushObject* B = nullptr;
  if (FindStyleResource<TBrushObject>(u"selection", B)) Selection = B->Brush()->Color();
  if (FindStyleResource<TBrushObject>(u"today", B)) TodayColor = B->Brush()->Color();
  const float Opacity = AbsoluteOpacity();
  C->SetFont(&Font);
  TBrush Fill(TBrushKind::Solid, TextColor);
  auto Text = [&](const TRectF& R, const String& S, TAlphaColor Color, float AOpacity) {
    Fill.SetColor(Color);
    C->SetFill(&Fill);
    C->FillText(R, S, false, AOpacity, {}, TTextAlign::Center, TTextAlign::Center);
  };
  Text(TRectF(HeaderHeight, 0, Width() - HeaderHeight, HeaderHeight), Caption(), TextColor, Opacity);
  Text(PrevButtonRect(), u"\u25C0", TextColor, Opacity);
  Text(NextButtonRect(), u"\u25B6", TextColor, Opacity);
  const TFormatSettings& FS = FormatSettings();
  const int32_t First = int32_t(EffectiveFirstDayOfWeek());
  for (int32_t Col = 0; Col < 7; ++Col) {
    const int32_t Sunday0 = (First + Col + 1) % 7;  // 0 = Sunday in the settings' names
    const TRectF R = CellRect(0, Col);
    Text(TRectF(R.Left, HeaderHeight, R.Right, GridTop()), FS.ShortDayNames[size_t(Sunday0)].substr(0, 2), TextColor,
         Opacity * 0.7f);
  }
  uint16_t Y, M, D;
  DecodeDate(FDate, Y, M, D);
  // Read once, so every cell of one paint is compared with the same day.
  const TDateTime Now = Today();
  TStrokeBrush Frame(TBrushKind::Solid, TodayColor);
  for (int32_t Row = 0; Row < 6; ++Row)
    for (int32_t Col = 0; Col < 7; ++Col) {
      const TDateTime Day = CellDate(Row, Col);
      const TRectF R = CellRect(Row, Col);
      uint16_t CY, CM, CD;
      DecodeDate(Day, CY, CM, CD);
      // Fill, frame, then number: the selection would otherwise cover today's frame or the text.
      if (Day == FDate) {
        TBrush Sel(TBrushKind::Solid, Selection);
        C->FillRect(R, Opacity, &Sel);
      }
      if (Day == Now)
        C->DrawRect(TRectF(R.Left + 0.5f, R.Top + 0.5f, R.Right - 0.5f, R.Bottom - 0.5f), Opacity, &Frame);
      // Comparing the month without the year is enough, since 42 consecutive days cannot reach the
      // same month of another year.
      Text(R, IntToStr(CD), TextColor, CM == M ? Opacity : Opacity * DimmedOpacity);
    }
  Text(TodayRect(), u"Today", TextColor, Opacity);
}

void RegisterFmxCalendarClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStdCtrlsClasses();
  // The enum names are listed in the order of TCalDayOfWeek's values, 0 to 7; a change to one
  // needs the same change in the other.
  Publish<TCalendar, TStyledControl>()
      .Float(u"Date", &TCalendar::Date, &TCalendar::SetDate)
      .Enum(u"FirstDayOfWeek",
            RegisterEnumTypeInfo(u"TCalDayOfWeek", {u"dowMonday", u"dowTuesday", u"dowWednesday", u"dowThursday",
                                                    u"dowFriday", u"dowSaturday", u"dowSunday", u"dowLocaleDefault"}),
            &TCalendar::FirstDayOfWeek, &TCalendar::SetFirstDayOfWeek, dowLocaleDefault)
      .Event(u"OnChange", &TCalendar::OnChange)
      .Event(u"OnDateSelected", &TCalendar::OnDateSelected);
  RegisterClass<TCalendar>(u"TCalendar");
}
