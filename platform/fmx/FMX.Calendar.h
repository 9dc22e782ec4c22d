// The class library's month calendar: TCalendar shows the month of its Date as a grid of
// six weeks (the days of the neighbouring months filling the first and last weeks, drawn
// dimmed), with the month and year above it between a previous-month and a next-month
// button, the names of the days, and a "Today" row below.
//
// Date is a whole day (a time of day is dropped); changing it fires OnChange once.
// PrevMonth and NextMonth move Date to the same day of the month before or after (across
// the year's end), lowered to that month's last day when it has fewer days. Presses: the
// buttons step the month, a day of the grid becomes Date (a neighbouring month's day
// shows that month) and is chosen (OnDateSelected), the "Today" row makes today Date
// and chooses it. Keys: Left and Right a day, Up and Down a week, Page Up and Page Down
// a month, Home and End the month's first and last day; Enter and Space choose Date.
//
// FirstDayOfWeek is the first column; dowLocaleDefault takes the user's locale's (ICU).
// The look: the style "calendarstyle" draws the background; its "text" object, when
// there is one, gives the font and the colour of the days; the brush objects "selection"
// and "today" (when there) colour the chosen day's cell and today's frame.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"

enum TCalDayOfWeek : uint8_t {
  dowMonday,
  dowTuesday,
  dowWednesday,
  dowThursday,
  dowFriday,
  dowSaturday,
  dowSunday,
  dowLocaleDefault
};

class TCalendar : public TStyledControl {
 public:
  // The rows: header, day names, six weeks, "Today".
  static constexpr float HeaderHeight = 22;
  static constexpr float DayNamesHeight = 18;
  static constexpr float TodayHeight = 20;

  explicit TCalendar(TComponent* AOwner);
  TSizeF GetDefaultSize() const override { return TSizeF(180, 160); }

  TDateTime Date() const { return FDate; }
  void SetDate(TDateTime Value);
  TCalDayOfWeek FirstDayOfWeek() const { return FFirstDayOfWeek; }
  void SetFirstDayOfWeek(TCalDayOfWeek Value);
  // The first column's day (dowMonday … dowSunday), the locale's for dowLocaleDefault.
  TCalDayOfWeek EffectiveFirstDayOfWeek() const;
  // Today's date (TodayFunc when set, else the clock's).
  TDateTime Today() const;

  void PrevMonth();
  void NextMonth();

  // The grid's first day (top left), and the day of a cell (Row 0 … 5, Col 0 … 6).
  TDateTime FirstGridDate() const;
  TDateTime CellDate(int32_t Row, int32_t Col) const { return FirstGridDate() + Row * 7 + Col; }
  // Local rectangles of the parts.
  TRectF PrevButtonRect() const;
  TRectF NextButtonRect() const;
  TRectF CellRect(int32_t Row, int32_t Col) const;
  TRectF TodayRect() const;
  // "December 2026": the settings' long month name and the year.
  String Caption() const;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;

  TNotifyEvent OnChange;
  // A day was chosen (pressed, Enter or Space, or "Today").
  TNotifyEvent OnDateSelected;
  // Stands in for the clock (tests).
  std::function<TDateTime()> TodayFunc;

 protected:
  // Draws over the style's background.
  void AfterPaint() override;
  virtual void DoChange();
  virtual void DoDateSelected();

 private:
  float GridTop() const { return HeaderHeight + DayNamesHeight; }
  float CellHeight() const;

  TDateTime FDate = 0;
  TCalDayOfWeek FFirstDayOfWeek = dowLocaleDefault;
};

// The same day of the month Months away, lowered to that month's last day when it has
// fewer (the time of day kept).
TDateTime IncMonthClamped(TDateTime Value, int32_t Months);

// Registers TCalendar with the class registry and publishes its properties, once.
void RegisterFmxCalendarClasses();
