/*
 * Turns mouse, focus and calendar changes of a date field into style triggers, redraws the current
 * date part in the style's own brush, and does month arithmetic on dates. The event overrides run
 * the base's handling and call UpdateStateTriggers, which compares the present states with the
 * FLast flags. ApplyStyle hooks the arrow and fetches the brush; FreeStyle undoes both. FPainted
 * gates the triggers: ApplyStyleLookup sets it once the style is prepared, FreeStyle clears it.
 * The free functions split a date, change its year, month or day and join it with the old time.
 */
#include "KVctrl.DateEdit.FMX.h"

#include <cassert>

#include "FMX.Forms.h"
#include "FMX.Styles.h"
#include "KV.DateUtils.h"
#include "System.TypInfo.h"

TkvDateEdit::TkvDateEdit(TComponent* AOwner) : TDateEdit(AOwner) {
  RegisterKVDateEditClasses();
  SetStyleLookup(GetDefaultStyleLookupName());
}

// FIsPressed stays set while a held press is dragged off the control, but the result turns false
// there and true again on return.
bool TkvDateEdit::IsPressed() const { return FIsPressed && MouseOver(); }
bool TkvDateEdit::IsSelected() const { return IsPickerOpened(); }
bool TkvDateEdit::IsNormal() const { return !MouseOver() && !IsPressed() && !IsSelected() && !IsFocused(); }
bool TkvDateEdit::IsHot() const { return MouseOver() && !IsPressed() && !IsSelected(); }
bool TkvDateEdit::IsHotDown() const { return MouseOver() && IsPressed() && !IsSelected(); }
bool TkvDateEdit::IsHotSelected() const { return MouseOver() && IsSelected(); }
// While the calendar is open, exactly one of IsHotSelected and IsSelectedEx holds, depending on
// the mouse.
bool TkvDateEdit::IsSelectedEx() const { return IsSelected() && !IsHotSelected(); }
bool TkvDateEdit::IsFramed() const { return IsFocused() && !MouseOver() && !IsPressed(); }

void TkvDateEdit::ApplyStyle() {
  TDateEdit::ApplyStyle();
  FindStyleResource<TBrushObject>(u"foreground.selection", FSelForegroundBrush);
  if (TControl* A = Arrow()) {
    // The calendar opens on the press, so the release that follows cannot close it again.
    A->OnClick = nullptr;
    A->OnMouseDown = [this](TObject*, TMouseButton Button, TShiftState, float, float) {
      if (Button == mbLeft) OpenPicker();
      UpdateStateTriggers();
    };
    // MouseOver() joins this flag with the control's own hover state, so pointing at the arrow
    // counts as pointing at the field.
    A->OnMouseEnter = [this](TObject*) {
      FArrowMouseOver = true;
      UpdateStateTriggers();
    };
    A->OnMouseLeave = [this](TObject*) {
      FArrowMouseOver = false;
      UpdateStateTriggers();
    };
  }
}

void TkvDateEdit::FreeStyle() {
  // The brush lives in the style clone, so the pointer is dropped before the base frees the style;
  // DrawSelection tests it for null.
  FSelForegroundBrush = nullptr;
  if (TControl* A = Arrow()) {
    A->OnMouseDown = nullptr;
    A->OnMouseEnter = nullptr;
    A->OnMouseLeave = nullptr;
  }
  FLastIsFocused = FLastIsNormal = FLastIsHot = FLastIsHotDown = FLastIsHotSelected = false;
  FLastIsSelected = FLastIsSelectedEx = FLastIsFramed = FLastIsPressed = false;
  // A press held across the style change is forgotten too, so its MouseUp sends no triggers.
  FArrowMouseOver = FIsPressed = FPainted = false;
  TDateEdit::FreeStyle();
}

void TkvDateEdit::ApplyStyleLookup() {
  // A call arriving from inside PrepareForPaint goes to the base only. FPainted is still false
  // then, so without this guard it would start PrepareForPaint again.
  if (FInPrepareForPaint) {
    TDateEdit::ApplyStyleLookup();
    return;
  }
  // Asked before the base call, which applies the pending style and so ends the need.
  if (IsNeedStyleLookup()) FPainted = false;
  TDateEdit::ApplyStyleLookup();
  if (FPainted) return;
  FInPrepareForPaint = true;
  PrepareForPaint();
  FInPrepareForPaint = false;
  FPainted = true;
  UpdateStateTriggers();
}

void TkvDateEdit::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TDateEdit::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft) {
    FIsPressed = true;
    UpdateStateTriggers();
  }
}

void TkvDateEdit::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (FIsPressed) {
    // Dropped before the base call, so code run there on the release already finds IsPressed()
    // false.
    FIsPressed = false;
    UpdateStateTriggers();
  }
  TDateEdit::MouseUp(Button, Shift, X, Y);
}

void TkvDateEdit::DoEnter() {
  TDateEdit::DoEnter();
  UpdateStateTriggers();
}

void TkvDateEdit::DoExit() {
  TDateEdit::DoExit();
  UpdateStateTriggers();
}

void TkvDateEdit::DoMouseEnter() {
  TDateEdit::DoMouseEnter();
  UpdateStateTriggers();
}

void TkvDateEdit::DoMouseLeave() {
  TDateEdit::DoMouseLeave();
  UpdateStateTriggers();
}

void TkvDateEdit::HandlerPickerOpened(TObject* Sender) {
  TDateEdit::HandlerPickerOpened(Sender);
  UpdateStateTriggers();
}

void TkvDateEdit::HandlerPickerClosed(TObject* Sender) {
  TDateEdit::HandlerPickerClosed(Sender);
  UpdateStateTriggers();
}

void TkvDateEdit::UpdateStateTriggers() {
  if (!FPainted) return;
  struct TState {
    const char16_t* Name;
    bool Value;
    bool& Last;
  };
  // The values are all taken before the first trigger goes out, and Last refers to the member
  // itself, so the loop's assignment updates the flag. Example: the mouse enters an idle,
  // unfocused field; IsNormal goes from true to false and IsHot from false to true, so these two
  // are sent, in that order.
  TState States[] = {
      {u"IsNormal", IsNormal(), FLastIsNormal},
      {u"IsSelected", IsSelected(), FLastIsSelected},
      {u"IsHot", IsHot(), FLastIsHot},
      {u"IsHotDown", IsHotDown(), FLastIsHotDown},
      {u"IsHotSelected", IsHotSelected(), FLastIsHotSelected},
      {u"IsSelectedEx", IsSelectedEx(), FLastIsSelectedEx},
      {u"IsPressed", IsPressed(), FLastIsPressed},
      {u"IsFocused", IsFocused(), FLastIsFocused},
      {u"IsFramed", IsFramed(), FLastIsFramed},
  };
  for (TState& S : States) {
    if (S.Value == S.Last) continue;
    StartTriggerAnimation(this, S.Name);
    ApplyTriggerEffect(this, S.Name);
    S.Last = S.Value;
  }
}

void TkvDateEdit::DrawSelection(TCanvas* ACanvas) {
  TDateEdit::DrawSelection(ACanvas);
  if (FIndexCurrentFormatPart < 0 || !TextObject() || !CanInput() || !IsKeyboardInputSupported() || !IsFocused() ||
      IsPickerOpened() || !FSelForegroundBrush)
    return;
  auto* Form = dynamic_cast<TCommonCustomForm*>(Root() ? Root()->GetObject() : nullptr);
  if (Form && Form != Screen()->ActiveForm()) return;
  // A part lying wholly outside the text area gives an empty rectangle and is not redrawn.
  const TRectF R = TRectF::Intersect(FormatPartRect(FIndexCurrentFormatPart), TextObject()->LocalRect());
  const String S = PartDisplayText(FIndexCurrentFormatPart);
  if (R.IsEmpty() || S.empty()) return;
  ACanvas->Fill()->Assign(FSelForegroundBrush->Brush());
  ACanvas->SetFont(TextObject()->GetResultingTextSettings()->Font());
  ACanvas->FillText(R, S, false, 1, TFillTextFlags{}, TTextAlign::Center, TTextAlign::Center);
}

// ---------------------------------------------------------------------------
// Calendar helpers
// ---------------------------------------------------------------------------

int32_t DaysInMonthOf(int32_t Month, int32_t Year) {
  assert(Month >= 0 && Month <= 12 && "DaysInMonthOf takes months 0 to 12");
  static constexpr int32_t Days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Reached with a bad month only where asserts are compiled out.
  if (Month < 0 || Month > 12) return 0;
  return Days[Month] + (Month == 2 && IsLeapYear(uint16_t(Year)) ? 1 : 0);
}

TDateTime EncodeDateKeepTime(TDateTime DateTime, int32_t Year, int32_t Month, int32_t Day) {
  return EncodeDateKeepTime(uint16_t(Year), uint16_t(Month), uint16_t(Day), DateTime);
}

TDateTime StartOfMonthKeepTime(TDateTime DateTime) {
  uint16_t Y = 0, M = 0, D = 0;
  DecodeDate(DateTime, Y, M, D);
  return EncodeDateKeepTime(DateTime, int32_t(Y), int32_t(M), 1);
}

TDateTime EndOfMonthKeepTime(TDateTime DateTime) {
  uint16_t Y = 0, M = 0, D = 0;
  DecodeDate(DateTime, Y, M, D);
  return EncodeDateKeepTime(DateTime, int32_t(Y), int32_t(M), DaysInMonthOf(M, Y));
}

TDateTime NextMonthClamped(TDateTime DateTime) {
  uint16_t Y = 0, M = 0, D = 0;
  DecodeDate(DateTime, Y, M, D);
  int32_t NY = Y, NM = M + 1;
  // Wrapped before DaysInMonthOf, which takes no month 13. 31 December 2023 gives NM 13, then 1
  // with NY 2024, so 31 January 2024; 31 January 2023 gives min(31, 28), so 28 February.
  if (NM > 12) {
    NM = 1;
    ++NY;
  }
  return EncodeDateKeepTime(DateTime, NY, NM, std::min<int32_t>(D, DaysInMonthOf(NM, NY)));
}

TDateTime PrevMonthClamped(TDateTime DateTime) {
  uint16_t Y = 0, M = 0, D = 0;
  DecodeDate(DateTime, Y, M, D);
  int32_t NY = Y, NM = M - 1;
  if (NM < 1) {
    NM = 12;
    --NY;
  }
  // 31 March 2024 gives min(31, 29), so 29 February; 15 January 2024 wraps to 15 December 2023.
  return EncodeDateKeepTime(DateTime, NY, NM, std::min<int32_t>(D, DaysInMonthOf(NM, NY)));
}

void RegisterKVDateEditClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the work, so a nested call returns at once; the constructor calls this for each
  // instance.
  Done = true;
  RegisterFmxDateTimeCtrlsClasses();
  RegisterFmxStylesClasses();
  Publish<TkvDateEdit, TDateEdit>()
      .Str(u"StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup)
      .Stored(&TkvDateEdit::StyleLookupStored)
      .Ordinal(u"IsNormal", &TkvDateEdit::IsNormal, nullptr)
      .Ordinal(u"IsHot", &TkvDateEdit::IsHot, nullptr)
      .Ordinal(u"IsHotDown", &TkvDateEdit::IsHotDown, nullptr)
      .Ordinal(u"IsHotSelected", &TkvDateEdit::IsHotSelected, nullptr)
      .Ordinal(u"IsSelected", &TkvDateEdit::IsSelected, nullptr)
      .Ordinal(u"IsSelectedEx", &TkvDateEdit::IsSelectedEx, nullptr)
      .Ordinal(u"IsFramed", &TkvDateEdit::IsFramed, nullptr)
      .Ordinal(u"IsPressed", &TkvDateEdit::IsPressed, nullptr);
  RegisterClass<TkvDateEdit>(u"TkvDateEdit");
}
