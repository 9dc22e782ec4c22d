/*
 * Extends the base track with a snap zone around zero, a change lock, a sibling control and a
 * gliding thumb. The base track keeps values that include the zone; Min and Value take it out and
 * ToBase puts it in, so each method must know which of the two scales it holds. New values go
 * through SetValue, and the resulting DoTracking and DoChanged either notify at once or, under the
 * lock, note what is owed. The thumb, selection and highlight are all placed by ThumbRectForValue.
 * A glide changes only what is drawn: Value is final before it starts.
 */
#include "KVctrl.TrackBar.FMX.h"

#include <algorithm>
#include <cmath>

#include "FMX.Edit.h"
#include "FMX.Objects.h"
#include "KV.FloatAnimationValue.FMX.h"
#include "KV.Forms.FMX.h"
#include "System.Math.h"
#include "System.TypInfo.h"

TkvCustomTrackBar::TkvCustomTrackBar(TComponent* AOwner) : TCustomTrack(AOwner) {
  // The style's triggers read IsPressed by reflection: ours must be published.
  RegisterKVTrackBarClasses();
  SetMinThumbSize(1);
  SetStyleLookup(GetDefaultStyleLookupName());
  SetCanFocus(true);
}

TkvCustomTrackBar::~TkvCustomTrackBar() {
  // The animations' handlers capture this bar, so they are removed before the rest of it goes.
  FreeThumbAnimations();
  // Without this the sibling would keep a link to a bar that no longer exists.
  if (FSibling) FSibling->RemoveFreeNotify(this);
  FSibling = nullptr;
}

// ---------------------------------------------------------------------------
// The snap zone
// ---------------------------------------------------------------------------

float TkvCustomTrackBar::Min() const {
  // A negative base minimum includes the snap zone: with FSnapSize 20, a base minimum of -120
  // reads as -100.
  const float M = TCustomTrack::Min();
  return M < 0 ? M + float(FSnapSize) : M;
}

void TkvCustomTrackBar::SetMin(float Value) { TCustomTrack::SetMin(ToBase(Value)); }

float TkvCustomTrackBar::Value() const {
  const float B = TCustomTrack::Value();
  const float Snap = float(FSnapSize);
  // Every base value inside the zone reads as 0. With FSnapSize 20, base -10 gives 0, base -50
  // gives -30 and base 35 stays 35.
  if (B >= -Snap && B <= 0) return 0;
  if (B < -Snap) return B + Snap;
  return B;
}

void TkvCustomTrackBar::SetValue(float Value) { TCustomTrack::SetValue(ToBase(Value)); }

bool TkvCustomTrackBar::MinStored() const { return ValuesStored() && Min() != 0; }

bool TkvCustomTrackBar::ValueStored() const { return ValuesStored() && Value() != 0; }

// ---------------------------------------------------------------------------
// The change lock
// ---------------------------------------------------------------------------

void TkvCustomTrackBar::SetValueNoChange(float Value) {
  LockChange();
  // The flags are saved so that this change leaves no trace in them. The last unlock then finds
  // nothing to deliver for it, while notifications already owed under an outer LockChange remain
  // owed.
  const bool WantChanged = FWantChanged;
  const bool WantTracking = FWantTracking;
  try {
    SetValue(Value);
  } catch (...) {
    // A throw must also restore the flags and release the lock; otherwise the count would stay
    // above zero and hold back every later notification.
    FWantChanged = WantChanged;
    FWantTracking = WantTracking;
    UnLockChange();
    throw;
  }
  FWantChanged = WantChanged;
  FWantTracking = WantTracking;
  UnLockChange();
}

void TkvCustomTrackBar::LockChange() { ++FLockChangeCnt; }

void TkvCustomTrackBar::UnLockChange() {
  assert(FLockChangeCnt > 0 && "UnLockChange without LockChange");
  if (FLockChangeCnt <= 0) return;
  // Only the unlock that brings the count to zero delivers. However many changes were held back,
  // tracking and change are each reported once, in that order.
  if (--FLockChangeCnt > 0) return;
  if (FWantTracking) DoTracking();
  if (FWantChanged) DoChanged();
}

void TkvCustomTrackBar::DoTracking() {
  if (FLockChangeCnt == 0) {
    // Cleared before the handlers run, so a request that a handler raises under a lock of its own
    // is not wiped out afterwards.
    FWantTracking = false;
    TCustomTrack::DoTracking();
    UpdateHighlight();
  } else {
    // The highlight follows the value even while notifications are held back.
    UpdateHighlight();
    FWantTracking = true;
  }
}

void TkvCustomTrackBar::DoChanged() {
  if (FLockChangeCnt == 0) {
    FWantChanged = false;
    TCustomTrack::DoChanged();
    UpdateHighlight();
    // The sibling is updated only by an unlocked change; code that sets a value under the lock and
    // wants the sibling in step calls UpdateSibling itself.
    UpdateSibling();
  } else {
    UpdateHighlight();
    FWantChanged = true;
  }
}

void TkvCustomTrackBar::SetVariantNoChange(const Variant& V) { SetValueNoChange(float(V.AsDouble())); }

double TkvCustomTrackBar::GetValueInRange(double aValue, double aRange) {
  // An empty range has no position but its start.
  if (aRange == 0) return Min();
  // Maps 0 … aRange linearly onto Min … Max: with a range of 0 to 100, 30 out of 120 gives 25.
  // Values outside aRange are not limited here.
  return Min() + aValue / aRange * (Max() - Min());
}

// ---------------------------------------------------------------------------
// The sibling
// ---------------------------------------------------------------------------

void TkvCustomTrackBar::SetSibling(TControl* Value) {
  if (Value == FSibling) return;
  if (FSibling) FSibling->RemoveFreeNotify(this);
  FSibling = Value;
  // The notification lets FreeNotification clear FSibling when the other control is destroyed
  // first.
  if (FSibling) FSibling->AddFreeNotify(this);
}

void TkvCustomTrackBar::FreeNotification(TObject* AObject) {
  if (AObject == FSibling) FSibling = nullptr;
  TCustomTrack::FreeNotification(AObject);
}

void TkvCustomTrackBar::UpdateSibling() {
  // A sibling that cannot take a value without reporting a change is left alone.
  if (!FSibling || !dynamic_cast<IVariantNoChange*>(FSibling)) return;
  PushValueToSibling(FSibling, Value(), Min(), Max());
  if (auto* Text = dynamic_cast<ITextActions*>(FSibling)) {
    // Focus moves only while the left button is held, so a value set from code does not take the
    // focus away from another control.
    if (FMouseDown) SafeSetFocusControl(FSibling);
    Text->SelectAll();
  }
}

// ---------------------------------------------------------------------------
// Selection
// ---------------------------------------------------------------------------

void TkvCustomTrackBar::SetSelectionVisible(bool Value) {
  if (Value == FSelectionVisible) return;
  FSelectionVisible = Value;
  Realign();
}

void TkvCustomTrackBar::SetSelectionStart(float Value) {
  if (Value == FSelectionStart) return;
  // −1 marks "no in point" and is kept whatever the range.
  if (Value < Min() && Value != -1) Value = Min();
  FSelectionStart = Value;
  Realign();
}

void TkvCustomTrackBar::SetSelectionEnd(float Value) {
  if (Value == FSelectionEnd) return;
  // Start and end are not checked against each other; UpdateRangeElement hides a span that comes
  // out empty.
  if (Value > Max()) Value = Max();
  FSelectionEnd = Value;
  Realign();
}

void TkvCustomTrackBar::UpdateRangeElement(TControl* Element, bool Show, float StartValue, float EndValue) {
  if (!Element) return;
  if (!Show) {
    Element->SetVisible(false);
    return;
  }
  TControl* Track = TrackPart();
  const TRectF A = ThumbRectForValue(ToBase(StartValue));
  const TRectF B = ThumbRectForValue(ToBase(EndValue));
  // The span runs from the thumb's near edge at the start value to its far edge at the end value,
  // so equal values still cover one thumb's length.
  TPointF P0(A.Left, A.Top), P1(B.Right, B.Bottom);
  if (Track) {
    // The thumb rectangles are in the bar's coordinates, while the element is placed in the
    // track's.
    P0 = Track->AbsoluteToLocal(LocalToAbsolute(P0));
    P1 = Track->AbsoluteToLocal(LocalToAbsolute(P1));
  }
  TRectF R;
  if (Orientation() == TOrientation::Horizontal)
    R = TRectF(std::max(Element->Margins()->Left(), P0.X), Element->Position()->Y(), P1.X,
               Element->Position()->Y() + Element->Height());
  else
    R = TRectF(Element->Position()->X(), std::max(P0.Y, Element->Margins()->Top()),
               Element->Position()->X() + Element->Width(), P1.Y);
  const bool Empty = R.Right <= R.Left || R.Bottom <= R.Top;
  Element->SetVisible(!Empty);
  if (!Empty) {
    // An aligned element would have these bounds replaced by its parent's layout.
    Element->SetAlign(TAlignLayout::None);
    Element->SetBoundsRect(R);
  }
  Element->Repaint();
}

void TkvCustomTrackBar::UpdateSelection() {
  UpdateRangeElement(FTrackSel, FSelectionVisible, FSelectionStart, FSelectionEnd);
}

void TkvCustomTrackBar::UpdateHighlight() {
  if (FHighlightDropped) {
    if (Highlight()) Highlight()->SetVisible(false);
    return;
  }
  // The highlight follows the thumb, also while it glides.
  float End = Value();
  if (FThumbAnim) {
    // The animation runs on the base scale, so the snap zone is taken out as in Value(): with
    // FSnapSize 20, -50 becomes -30 and -10 becomes 0. UpdateRangeElement puts it back through
    // ToBase.
    const float B = FThumbAnim->CurrentValue();
    End = B < 0 ? std::min(0.f, B + float(FSnapSize)) : B;
  }
  // The highlight and the selection exclude each other: showing the selection hides the highlight.
  UpdateRangeElement(Highlight(), !FSelectionVisible, Min(), End);
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

TSizeF TkvCustomTrackBar::CalcThumbSize() const {
  const float OW = FThumbOrgSize.Width(), OH = FThumbOrgSize.Height();
  // Without a usable natural size there is no ratio to keep, and the divisions below would be by
  // zero.
  if (OW == 0 || OH == 0) return TSizeF(1, 1);
  if (Orientation() == TOrientation::Horizontal) {
    // ThumbSize() is the thickness across the track, 0 meaning the style's own, and the length
    // follows in proportion. A 10 by 20 thumb on a horizontal bar with ThumbSize 30 becomes 15 by
    // 30.
    float H = ThumbSize() != 0 ? ThumbSize() : OH;
    H = std::max(H, 1.f);
    return TSizeF(std::round(OW * H / OH), std::round(H));
  }
  float W = ThumbSize() != 0 ? ThumbSize() : OW;
  W = std::max(W, 1.f);
  return TSizeF(std::round(W), std::round(OH * W / OW));
}

float TkvCustomTrackBar::GetThumbSize() const {
  // The length along the track, which ValueAtPoint takes off the space the thumb can travel.
  const TSizeF S = CalcThumbSize();
  return std::round(Orientation() == TOrientation::Horizontal ? S.Width() : S.Height());
}

TRectF TkvCustomTrackBar::ThumbRectForValue(float V) const {
  TControl* Track = TrackPart();
  if (!Track) return TRectF();
  const float Snap = float(FSnapSize);
  // V is on the base scale. The whole zone is drawn at its middle, so the thumb stays still for
  // every value that reads as 0. When Min is not negative there is no zone to centre on.
  if (V >= -Snap && V <= 0 && Min() < 0) V = -Snap / 2;
  const TSizeF S = CalcThumbSize();
  const bool H = Orientation() == TOrientation::Horizontal;
  const float L = H ? Track->Width() : Track->Height();
  const float Size = H ? S.Width() : S.Height();
  const float BMin = TCustomTrack::Min();
  const float Viewport = ViewportSize() > 0 ? ViewportSize() : 0;
  // Max needs no conversion, because the zone lies below zero.
  const float Range = Max() - BMin - Viewport;
  // The centre moves between half a thumb from either end. With a base range of -120 to 100, a
  // 240-pixel track, a 20-pixel thumb and FSnapSize 20, zero is drawn as -10 and lands at 10 + 220
  // * 110 / 220 = 120, the middle. An empty range puts the thumb at the start.
  const float C = Range <= 0 ? Size / 2 : Size / 2 + (L - Size) * (V - BMin) / Range;
  if (H) {
    const float X = Track->Position()->X(), Y = (Height() - S.Height()) / 2;
    return TRectF(X + C - S.Width() / 2, Y, X + C + S.Width() / 2, Y + S.Height());
  }
  const float X = (Width() - S.Width()) / 2, Y = Track->Position()->Y();
  return TRectF(X, Y + C - S.Height() / 2, X + S.Width(), Y + C + S.Height() / 2);
}

TRectF TkvCustomTrackBar::GetThumbRect(float AValue) const {
  // During a glide the animated value wins over AValue, so a realign does not throw the thumb to
  // its final place.
  return ThumbRectForValue(FThumbAnim ? FThumbAnim->CurrentValue() : AValue);
}

float TkvCustomTrackBar::ValueAtPoint(const TPointF& P) const {
  const float S = GetThumbSize();
  const bool H = Orientation() == TOrientation::Horizontal;
  const float Length = H ? Width() : Height();
  const float At = H ? P.X : P.Y;
  const float D = Length - S;
  const float Viewport = ViewportSize() > 0 ? ViewportSize() : 0;
  float R = Min();
  if (D > 0) {
    // Half a thumb is taken off so that the thumb's centre lands under the pointer. On a 220-pixel
    // bar with a 20-pixel thumb, position 60 gives 50 / 200 = 0.25, which is 25 in a range of 0 to
    // 100.
    const float T = std::clamp((At - S / 2) / D, 0.f, 1.f);
    R = Min() + T * (Max() - Min() - Viewport);
  }
  // Rounds to the nearest multiple of Frequency, counted from zero and not from Min: with 10, a
  // value of 25 becomes 30.
  if (Frequency() != 0) R = std::round(R / Frequency()) * Frequency();
  // Rounding can step past an end, so the result is limited again. The inner max keeps the upper
  // limit from falling below the lower one, which std::clamp does not allow.
  return std::clamp(R, Min(), std::max(Min(), Max() - Viewport));
}

// ---------------------------------------------------------------------------
// Mouse and the glide
// ---------------------------------------------------------------------------

void TkvCustomTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Not the base track's click handling: a press anywhere moves the thumb there.
  TStyledControl::MouseDown(Button, Shift, X, Y);
  // Set before the value changes, since UpdateSibling reads it to decide whether to move the
  // focus.
  if (Button == mbLeft) FMouseDown = true;
  Capture();
  StartTriggerAnimation(this, u"IsPressed");
  ApplyTriggerEffect(this, u"IsPressed");
  if (Button == mbLeft) SetValueAnimated(ValueAtPoint(TPointF(X, Y)), true);
}

void TkvCustomTrackBar::MouseMove(TShiftState Shift, float X, float Y) {
  TStyledControl::MouseMove(Shift, X, Y);
  // A drag does not glide: the thumb goes straight to the pointer, and a new value cuts short the
  // glide started by the press.
  if (FMouseDown) SetValueAnimated(ValueAtPoint(TPointF(X, Y)), false);
}

void TkvCustomTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TStyledControl::MouseUp(Button, Shift, X, Y);
  // Read before the flag is cleared. OnTrackEnd then fires only for a left release that follows a
  // left press, whether or not the value changed.
  const bool WasDown = FMouseDown && Button == mbLeft;
  if (Button == mbLeft) FMouseDown = false;
  ReleaseCapture();
  if (!WasDown) return;
  StartTriggerAnimation(this, u"IsPressed");
  ApplyTriggerEffect(this, u"IsPressed");
  if (OnTrackEnd) OnTrackEnd(this);
}

void TkvCustomTrackBar::FreeThumbAnimations() {
  delete FThumbAnim;
  FThumbAnim = nullptr;
  delete FDoneAnim;
  FDoneAnim = nullptr;
}

void TkvCustomTrackBar::SetValueAnimated(float V, bool Animate) {
  // With an unchanged value a running glide is left to finish.
  if (SameValue(V, Value())) return;
  delete FDoneAnim;
  FDoneAnim = nullptr;
  TThumb* Th = Thumb();
  // The glide runs in base-track values, the ones the thumb is placed by.
  float Start = TCustomTrack::Value();
  if (Th) {
    // FThumbAnim is cleared before SetValue below, so the parts are placed by the new value and
    // not by the old glide. The next glide starts where this one stood, without a jump.
    if (TFloatAnimationValue* Running = std::exchange(FThumbAnim, nullptr)) {
      Start = Running->CurrentValue();
      delete Running;  // cut short where it is
    }
  }
  // Notifications and the sibling update happen here, ahead of the glide, which has no further
  // effect on the value.
  SetValue(V);
  if (!Th || !Animate) {
    UpdateParts();
    return;
  }
  auto* A = new TFloatAnimationValue(Th);
  A->SetParent(Th);
  A->SetStartValue(Start);
  // Read back after SetValue, so the glide ends at the value the base track really took.
  A->SetStopValue(TCustomTrack::Value());
  A->SetDuration(0.3f);
  A->SetInterpolation(TInterpolationType::Quartic);
  A->SetAnimationType(TAnimationType::Out);
  A->OnProcess = [this, Th](TObject* Sender) {
    const auto* Anim = static_cast<TFloatAnimationValue*>(Sender);
    // Only the coordinate along the track is moved. The Realign lets UpdateHighlight follow, as it
    // reads the running animation.
    const TRectF R = ThumbRectForValue(Anim->CurrentValue());
    if (Orientation() == TOrientation::Horizontal)
      Th->Position()->SetX(R.Left);
    else
      Th->Position()->SetY(R.Top);
    Realign();
  };
  A->OnFinish = [this](TObject* Sender) {
    // Ignores an animation that is no longer the current one.
    if (Sender != FThumbAnim) return;
    // The animation is still running its own handler and cannot be deleted here. It is kept in
    // FDoneAnim until the next change of value or FreeThumbAnimations.
    FDoneAnim = FThumbAnim;
    FThumbAnim = nullptr;
    Realign();
  };
  // Assigned before Start, because OnFinish recognises its animation by this pointer.
  FThumbAnim = A;
  A->Start();
}

// ---------------------------------------------------------------------------
// Style
// ---------------------------------------------------------------------------

void TkvCustomTrackBar::ApplyStyle() {
  // The thumb's natural size, before the base track places (and sizes) it.
  FThumbOrgSize = TSizeF(1, 1);
  if (auto* Th = dynamic_cast<TThumb*>(FindStyleResource(u"thumb"))) FThumbOrgSize = TSizeF(Th->Width(), Th->Height());
  TCustomTrack::ApplyStyle();
  FTrackSel = nullptr;
  if (TControl* Track = TrackPart()) FTrackSel = dynamic_cast<TControl*>(Track->TFmxObject::FindStyleResource(u"selection"));
  if (TThumb* Th = Thumb()) {
    // Presses pass through the thumb to the bar, whose MouseDown handles them wherever they fall.
    Th->SetHitTest(false);
    // The thumb's look is its children in the bar's style, or a style of its own.
    TFmxObject* Fill = Th->TFmxObject::FindStyleResource(u"fillcolor");
    if (!Fill) Fill = Th->FindStyleResource(u"fillcolor");
    FThumbBK = dynamic_cast<TShape*>(Fill);
    if (FThumbBK) UpdateThumbBackground();
  }
  // The base ApplyStyle ran before FTrackSel was looked up, so the parts are placed once more with
  // it.
  UpdateParts();
}

void TkvCustomTrackBar::FreeStyle() {
  // The glides are children of the thumb, which goes with the style.
  FreeThumbAnimations();
  FTrackSel = nullptr;
  FThumbBK = nullptr;
  // Only a style whose track shows a picture drops the highlight; the next style starts with it
  // allowed.
  FHighlightDropped = false;
  TCustomTrack::FreeStyle();
}

void TkvCustomTrackBar::DoRealign() {
  // The base track goes first, because the selection and highlight are measured from the track's
  // resulting place and size.
  TCustomTrack::DoRealign();
  UpdateSelection();
  UpdateHighlight();
}

void TkvCustomTrackBar::UpdateParts() {
  TCustomTrack::UpdateParts();
  UpdateSelection();
  UpdateHighlight();
}

// ---------------------------------------------------------------------------

void RegisterKVTrackBarClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the registration, so a nested call returns at once.
  Done = true;
  RegisterFmxStdCtrlsClasses();
  // Min and Value are published again with this class's accessors, so that reading and storing
  // them by name uses values without the snap zone.
  Publish<TkvCustomTrackBar, TCustomTrack>()
      .Float(u"Min", &TkvCustomTrackBar::Min, &TkvCustomTrackBar::SetMin)
      .Stored(&TkvCustomTrackBar::MinStored)
      .Float(u"Value", &TkvCustomTrackBar::Value, &TkvCustomTrackBar::SetValue)
      .Stored(&TkvCustomTrackBar::ValueStored)
      .Ordinal(u"IsPressed", &TkvCustomTrackBar::IsPressed, nullptr)
      .Stored(false)
      .Event(u"OnTrackEnd", &TkvCustomTrackBar::OnTrackEnd);
  Publish<TkvTrackBar, TkvCustomTrackBar>()
      .Str(u"StyleLookup", &TStyledControl::StyleLookup, &TStyledControl::SetStyleLookup)
      .Stored(&TkvCustomTrackBar::IsStyleLookupStored)
      .Object(u"Sibling", &TkvCustomTrackBar::Sibling, &TkvCustomTrackBar::SetSibling)
      .Ordinal(u"SelectionVisible", &TkvCustomTrackBar::SelectionVisible, &TkvCustomTrackBar::SetSelectionVisible,
               false)
      .Float(u"SelectionStart", &TkvCustomTrackBar::SelectionStart, &TkvCustomTrackBar::SetSelectionStart)
      .Stored(&TkvCustomTrackBar::SelectionStartStored)
      .Float(u"SelectionEnd", &TkvCustomTrackBar::SelectionEnd, &TkvCustomTrackBar::SetSelectionEnd)
      .Stored(&TkvCustomTrackBar::SelectionEndStored);
  RegisterClass<TkvTrackBar>(u"TkvTrackBar");
}
