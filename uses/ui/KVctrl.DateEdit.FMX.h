// TkvDateEdit: the program's date entry field, the class library's TDateEdit with the
// style "kv.dateedit.style" (StyleLookup stored only when it differs), the current part's
// text redrawn in the style's "foreground.selection" brush, the calendar opened by a left
// press on the arrow (not by the click), and the visual states the style animates by:
//
//   IsPressed      a left press held on the control, and the mouse over it
//   IsSelected     the calendar is open
//   IsNormal       not mouse-over, not pressed, not selected, not focused
//   IsHot          mouse-over, not pressed, not selected
//   IsHotDown      mouse-over, pressed, not selected
//   IsHotSelected  mouse-over and selected
//   IsSelectedEx   selected and not hot-selected
//   IsFramed       focused, not mouse-over, not pressed
// (mouse-over: over the control or over its arrow). UpdateStateTriggers sends the
// triggers of the states that changed since it last sent them, in the order IsNormal,
// IsSelected, IsHot, IsHotDown, IsHotSelected, IsSelectedEx, IsPressed, IsFocused,
// IsFramed; a new style starts with every state cleared, so its first update sends every
// state that holds. Nothing is sent before the style has been prepared for painting.
//
// The calendar helpers below keep the time of day (in the negative encoding before
// 1899-12-30, the time is subtracted).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "FMX.DateTimeCtrls.h"
#include "FMX.Objects.h"
#include "System.DateUtils.h"

class TkvDateEdit : public TDateEdit {
 public:
  explicit TkvDateEdit(TComponent* AOwner);

  bool IsPressed() const;
  bool IsSelected() const;
  bool IsNormal() const;
  bool IsHot() const;
  bool IsHotDown() const;
  bool IsHotSelected() const;
  bool IsSelectedEx() const;
  bool IsFramed() const;
  bool StyleLookupStored() const { return StyleLookup() != GetDefaultStyleLookupName(); }

  String GetDefaultStyleLookupName() const override { return u"kv.dateedit.style"; }
  void ApplyStyleLookup() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void DoEnter() override;
  void DoExit() override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;

  TBrushObject* SelForegroundBrush() const { return FSelForegroundBrush; }

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  void HandlerPickerClosed(TObject* Sender) override;
  void HandlerPickerOpened(TObject* Sender) override;
  void DrawSelection(TCanvas* ACanvas) override;
  virtual void UpdateStateTriggers();

 private:
  bool MouseOver() const { return IsMouseOver() || FArrowMouseOver; }

  TBrushObject* FSelForegroundBrush = nullptr;  // in the clone
  bool FPainted = false;
  bool FIsButton = true;
  bool FIsPressed = false;
  bool FInPrepareForPaint = false;
  bool FLastIsFocused = false;
  bool FLastIsNormal = false;
  bool FLastIsHot = false;
  bool FLastIsHotDown = false;
  bool FLastIsHotSelected = false;
  bool FLastIsSelected = false;
  bool FLastIsSelectedEx = false;
  bool FLastIsFramed = false;
  bool FLastIsPressed = false;
  bool FArrowMouseOver = false;
};

// Days of Month (1 … 12) in Year; month 0 gives 0.
int32_t DaysInMonthOf(int32_t Month, int32_t Year);
// Year-Month-Day with DateTime's time of day.
TDateTime EncodeDateKeepTime(TDateTime DateTime, int32_t Year, int32_t Month, int32_t Day);
TDateTime StartOfMonthKeepTime(TDateTime DateTime);
TDateTime EndOfMonthKeepTime(TDateTime DateTime);
// The same day of the next (previous) month, lowered to that month's last day.
TDateTime NextMonthClamped(TDateTime DateTime);
TDateTime PrevMonthClamped(TDateTime DateTime);

// Registers TkvDateEdit with the class registry and publishes its properties, once.
void RegisterKVDateEditClasses();
