/*
 * Extends the time editor with stepping that carries between parts, a check that can refuse a
 * value, and clipboard access to the selected part. StepUp, StepDown and PasteFromClipboard end in
 * SetPartValue, which changes the formatter's parts and recurses through AdjustPart for a carry or
 * borrow. The formatter's change handler is replaced by FormatterChanged, which accepts or refuses
 * the result. Because one step can change several parts, FRefused records a refusal on the way and
 * the caller then puts the whole earlier value back.
 */
#include "KVctrl.TimeEdit.FMX.h"

#include <cmath>

#include "FMX.Forms.h"
#include "FMX.Platform.h"
#include "FMX.Styles.h"
#include "KV.Utils.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"
#include "System.TypInfo.h"

namespace {

// The whole days of D with the time of day T (subtracted before 1899-12-30).
TDateTime CombineDateTime(TDateTime D, TDateTime T) {
  D = DateOf(D);
  T = std::fabs(TimeOf(T));
  // Before day 0 the fraction still counts forward as a time of day, so it is subtracted: day -2
  // with 0.25 (6:00) gives -2.25, not -1.75.
  return D < 0 ? D - T : D + T;
}

// The same day and the same time of day to the millisecond.
bool SameDateTimeMs(TDateTime A, TDateTime B) {
  // Rounding to whole milliseconds hides floating-point noise: times 1e-10 of a day apart differ
  // by under 0.01 ms and normally compare equal.
  return DateOf(A) == DateOf(B) &&
         std::llround(std::fabs(TimeOf(A)) * 86400000.0) == std::llround(std::fabs(TimeOf(B)) * 86400000.0);
}

}  // namespace

TkvTimeEdit::TkvTimeEdit(TComponent* AOwner) : TTimeEdit(AOwner) {
  RegisterKVTimeEditClasses();
  SetStyleLookup(GetDefaultStyleLookupName());
  // The inherited handler is kept, and FormatterChanged calls it once a value has been accepted.
  FSavFDTChanged = std::move(FDateTimeFormatter->OnChanged);
  FDateTimeFormatter->OnChanged = [this](TObject* Sender) { FormatterChanged(Sender); };
  FLastDateTime = DateTime();
}

void TkvTimeEdit::SetMillisecInc(int32_t Value) {
  if (Value == FMillisecInc) return;
  FMillisecInc = Value;
  MillisecIncChanged();
}

TDTFormatPartKind TkvTimeEdit::FormatPart() const {
  if (FIndexCurrentFormatPart < 0) return TDTFormatPartKind::Unknown;
  return FDateTimeFormatter->Parts(FIndexCurrentFormatPart).Kind();
}

void TkvTimeEdit::SetFormatPart(TDTFormatPartKind Value) {
  if (Value == TDTFormatPartKind::Unknown) return;
  const int32_t I = FDateTimeFormatter->IndexOfPart(Value);
  if (I >= 0) SetFormatPartIndex(I);
}

void TkvTimeEdit::SetDateTimeNoChange(TDateTime Value) {
  // Recorded before the value is set, so that DoDateTimeChanged finds nothing new and returns
  // without the inherited notification.
  FLastDateTime = Value;
  SetDateTime(Value);
}

void TkvTimeEdit::SetDateNoChange(TDateTime Value) { SetDateTimeNoChange(CombineDateTime(Value, DateTime())); }

void TkvTimeEdit::SetTimeNoChange(TDateTime Value) { SetDateTimeNoChange(CombineDateTime(DateTime(), Value)); }

void TkvTimeEdit::CopyToClipboard() {
  Ref<IFMXClipboardService> Svc;
  if (FIndexCurrentFormatPart < 0 || !TPlatformServices::Current().SupportsPlatformService(Svc)) return;
  Svc->SetClipboard(PartDisplayText(FIndexCurrentFormatPart));
}

void TkvTimeEdit::PasteFromClipboard() {
  Ref<IFMXClipboardService> Svc;
  if (!CanInput() || !TPlatformServices::Current().SupportsPlatformService(Svc)) return;
  const TDTFormatPartKind K = FormatPart();
  if (K == TDTFormatPartKind::AMPM || K == TDTFormatPartKind::Unknown) return;
  int32_t V = 0;
  if (!TryStrToInt(Trim(Svc->GetClipboard()), V)) return;
  const TDateTime Before = DateTime();
  FRefused = false;
  // A number beyond the part's range carries like a step: 75 pasted into the minutes of 10:20
  // gives 11:15.
  SetPartValue(FIndexCurrentFormatPart, V);
  if (FRefused) SetDateTime(Before);
  ClearTypedDigits();
  // Called even when the value was refused and put back; RollPart does the same.
  DoSpinChange();
}

void TkvTimeEdit::DialogKey(uint16_t& Key, TShiftState Shift) {
  if (Key == vkReturn && IsFocused()) {
    // Zeroing the key consumes Return, and the inherited handler is not called for it.
    Key = 0;
    DoSpinChange();
    return;
  }
  TTimeEdit::DialogKey(Key, Shift);
}

void TkvTimeEdit::StepUp() { RollPart(1); }

void TkvTimeEdit::StepDown() { RollPart(-1); }

void TkvTimeEdit::RollPart(int32_t Delta) {
  if (!FRolling || !CanInput()) return;
  const TDateTime Before = DateTime();
  FRefused = false;
  AdjustPart(FIndexCurrentFormatPart, Delta);
  // A refused carry or borrow would leave the step half done (19:59 up giving 19:00): a
  // step is taken whole or not at all.
  if (FRefused) SetDateTime(Before);
  ClearTypedDigits();
  DoSpinChange();
}

bool TkvTimeEdit::AdjustPart(int32_t Index, int32_t Delta) {
  const int32_t N = FDateTimeFormatter->Count();
  while (Index >= 0 && (Index >= N || FDateTimeFormatter->Parts(Index).IsLiteral())) --Index;
  // No part is left to the left, so the caller learns that it cannot carry or borrow and must
  // clamp.
  if (Index < 0) return false;
  const TDTFormatPart& P = FDateTimeFormatter->Parts(Index);
  // Milliseconds move by the FMillisecInc grid; the other parts move by Delta itself.
  if (P.Kind() == TDTFormatPartKind::MSec) return SetPartValue(Index, StepToGrid(P.Value(), FMillisecInc, Delta));
  return SetPartValue(Index, P.Value() + Delta);
}

// Sets a part and returns false if the value had to be clamped. Beyond the range it first moves
// the part to the left, which may recurse further: 10:00 with minutes -1 borrows an hour and gives
// -1 + 59 + 1 = 59, so 9:59.
bool TkvTimeEdit::SetPartValue(int32_t Index, int32_t Value) {
  const int32_t N = FDateTimeFormatter->Count();
  if (Index < 0 || Index >= N || FDateTimeFormatter->Parts(Index).IsLiteral()) return false;
  TDTFormatPart& P = FDateTimeFormatter->Parts(Index);
  const int32_t Min = P.Min(), Max = P.Max();
  int32_t NewValue = Value;
  bool Result = true;
  if (Value < Min) {
    if (AdjustPart(Index - 1, -1)) {
      // The range may have changed with the borrow (the days of another month).
      NewValue = Value + FDateTimeFormatter->Parts(Index).Max() + 1;
    } else {
      NewValue = Min;
      Result = false;
      // At the lower end the later parts drop to their minimum as well, so stepping the hour down
      // from 00:30 gives 00:00.
      for (int32_t I = Index + 1; I < N; ++I) {
        TDTFormatPart& Later = FDateTimeFormatter->Parts(I);
        if (!Later.IsLiteral()) Later.SetValue(Later.Min());
      }
    }
  } else if (Value > Max) {
    if (AdjustPart(Index - 1, 1)) {
      // For minutes, 10:59 plus one is 60 % 60 = 0 after the carry, giving 11:00.
      NewValue = Value % (Max + 1);
    } else {
      // At the upper end the later parts keep their values, so stepping the hour up from 23:30
      // leaves 23:30.
      NewValue = Max;
      Result = false;
    }
  }
  FDateTimeFormatter->Parts(Index).SetValue(NewValue);
  return Result;
}

// Accepts every value as it is. The parameter is a reference because FormatterChanged writes it
// back to the formatter, so a changed value would be the one stored.
bool TkvTimeEdit::AcceptDateTime(TDateTime& /*NewDateTime*/) { return true; }

void TkvTimeEdit::DoSpinChange() {
  if (OnSpinChange) OnSpinChange(this);
}

void TkvTimeEdit::DoDateTimeChanged() {
  const TDateTime V = DateTime();
  if (SameDateTimeMs(V, FLastDateTime)) return;
  FLastDateTime = V;
  TTimeEdit::DoDateTimeChanged();
}

void TkvTimeEdit::FormatterChanged(TObject* Sender) {
  // The SetDateTime calls below can raise the formatter's change event again; the flag makes such
  // a nested call return at once.
  if (FInDateTimeChanged) return;
  FInDateTimeChanged = true;
  struct TClear {
    bool& Flag;
    // The destructor clears the flag on every way out, including the early return on refusal and
    // an exception.
    ~TClear() { Flag = false; }
  } Clear{FInDateTimeChanged};
  TDateTime NewDateTime = FDateTimeFormatter->DateTime();
  if (!AcceptDateTime(NewDateTime)) {
    FRefused = true;
    // A refusal goes back to the last accepted value and skips the inherited handler, so the text
    // has to be refreshed here.
    FDateTimeFormatter->SetDateTime(FLastDateTime);
    UpdateText();
    return;
  }
  FDateTimeFormatter->SetDateTime(NewDateTime);
  FLastDateTime = NewDateTime;
  if (FSavFDTChanged) FSavFDTChanged(Sender);
}

void TkvTimeEdit::ApplyStyle() {
  TTimeEdit::ApplyStyle();
  FindStyleResource<TBrushObject>(u"foreground.selection", FSelBrushObject);
}

void TkvTimeEdit::FreeStyle() {
  TTimeEdit::FreeStyle();
  // DrawSelection tests this pointer, so without a style it skips its own drawing.
  FSelBrushObject = nullptr;
}

// Draws the selected part's text again over the inherited selection, in the style's selection
// brush. This happens only while the control is focused, can take keyboard input and has no picker
// open.
void TkvTimeEdit::DrawSelection(TCanvas* ACanvas) {
  TTimeEdit::DrawSelection(ACanvas);
  if (FIndexCurrentFormatPart < 0 || !TextObject() || !CanInput() || !IsKeyboardInputSupported() || !IsFocused() ||
      IsPickerOpened() || !FSelBrushObject)
    return;
  auto* Form = dynamic_cast<TCommonCustomForm*>(Root() ? Root()->GetObject() : nullptr);
  // Focus alone is not enough: a control on a form that is not the active one gets no redrawn
  // text.
  if (Form && Form != Screen()->ActiveForm()) return;
  // Limits the redraw to the visible text area, as the part's rectangle may reach beyond it.
  const TRectF R = TRectF::Intersect(FormatPartRect(FIndexCurrentFormatPart), TextObject()->LocalRect());
  const String S = PartDisplayText(FIndexCurrentFormatPart);
  if (R.IsEmpty() || S.empty()) return;
  ACanvas->Fill()->Assign(FSelBrushObject->Brush());
  ACanvas->SetFont(TextObject()->GetResultingTextSettings()->Font());
  ACanvas->FillText(R, S, false, 1, TFillTextFlags{}, TTextAlign::Center, TTextAlign::Center);
}

void RegisterKVTimeEditClasses() {
  static bool Done = false;
  if (Done) return;
  // Each constructor calls this function, so the flag lets only the first call register.
  Done = true;
  RegisterFmxDateTimeCtrlsClasses();
  RegisterFmxStylesClasses();
  Publish<TkvTimeEdit, TTimeEdit>()
      .Str(u"StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup)
      .Stored(&TkvTimeEdit::StyleLookupStored)
      .Ordinal(u"MillisecInc", &TkvTimeEdit::MillisecInc, &TkvTimeEdit::SetMillisecInc, 250)
      .Ordinal(u"Rolling", &TkvTimeEdit::Rolling, &TkvTimeEdit::SetRolling, true)
      .Event(u"OnSpinChange", &TkvTimeEdit::OnSpinChange);
  RegisterClass<TkvTimeEdit>(u"TkvTimeEdit");
}
