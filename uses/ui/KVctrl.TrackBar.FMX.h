// TkvCustomTrackBar / TkvTrackBar: the program's slider (style "kv.trackbar.style"; forms
// also pick "kv.trackbar.2.style", "kv.trackbar.noselection.style", "kv.trackbar.menu.style"
// and "kv.player.trackbar.style"), the class library's track with:
//
//   A zero snap zone. On a range reaching below zero the base track is made SnapSize (2)
//     units longer at zero: Min −100 runs the base from −102; every base value in
//     −2 … 0 reads 0 and the thumb rests in the middle of that stretch for 0, so the
//     base track's own key steps pause at zero for two steps. Value and Min map both ways
//     (writing −1 stores −3); Max is the base track's. With Min ≥ 0 nothing changes.
//   A selection (SelectionStart … SelectionEnd, shown when SelectionVisible) placed on the
//     style's "selection" element inside "track"; without a selection the base track's
//     "highlight" runs from Min to the value. SelectionStart below Min becomes Min, except
//     −1 (no in point), which is kept; SelectionEnd above Max becomes Max.
//   Pressing glides the thumb to the pressed point over 0.3 s (quartic, easing out) while
//     Value already holds the new value; dragging then follows the mouse without a glide.
//     A press during a glide starts the new glide where the thumb is. OnTrackEnd fires
//     when the left button is released after a press.
//   A change lock: LockChange / UnLockChange nest; notifications raised meanwhile are held
//     back and raised, tracking first, when the outermost lock closes. ValueNoChange
//     writes the value dropping the notifications that write causes (one held back
//     before stays held back).
//   The sibling protocol (KVctrl.Base.FMX.h): after every unlocked change the value is
//     pushed into Sibling without its change event; a sibling with text actions (a spin
//     box) gets the focus later when the bar was pressed, and its whole text selected.
//
// A missing style element switches off the feature that needs it, silently.
//
// TkvTrackBar publishes the properties; Min, Value, SelectionStart and SelectionEnd are
// not stored while a value-range action is linked. Main thread only.
#pragma once

#include "FMX.StdCtrls.h"
#include "KVctrl.Base.FMX.h"

class TFloatAnimationValue;
class TShape;

class TkvCustomTrackBar : public TCustomTrack, public IkvValueRange, public IVariantNoChange {
 public:
  explicit TkvCustomTrackBar(TComponent* AOwner);
  ~TkvCustomTrackBar() override;

  // The snap-zone mapping (see the banner).
  float Min() const;
  void SetMin(float Value);
  float Value() const;
  void SetValue(float Value);
  float ValueNoChange() const { return Value(); }
  void SetValueNoChange(float Value);
  int32_t SnapSize() const noexcept { return FSnapSize; }

  void LockChange();
  void UnLockChange();
  bool IsChangeLocked() const noexcept { return FLockChangeCnt > 0; }

  bool SelectionVisible() const noexcept { return FSelectionVisible; }
  void SetSelectionVisible(bool Value);
  float SelectionStart() const noexcept { return FSelectionStart; }
  void SetSelectionStart(float Value);
  float SelectionEnd() const noexcept { return FSelectionEnd; }
  void SetSelectionEnd(float Value);

  TControl* Sibling() const noexcept { return FSibling; }
  void SetSibling(TControl* Value);
  void UpdateSibling();

  // IkvValueRange, IVariantNoChange.
  double GetValueInRange(double aValue, double aRange) override;
  Variant GetVariantNoChange() override { return Variant(double(Value())); }
  void SetVariantNoChange(const Variant& V) override;

  // The left button went down on the bar and has not been released (the style's
  // "IsPressed" trigger reads it).
  bool IsPressed() const noexcept { return FMouseDown; }
  // The running glide (nullptr when the thumb stands still).
  TFloatAnimationValue* ThumbAnimation() const noexcept { return FThumbAnim; }
  // The thumb's natural size as the style gives it, (1, 1) without a thumb.
  TSizeF ThumbOrgSize() const noexcept { return FThumbOrgSize; }
  TControl* SelectionElement() const noexcept { return FTrackSel; }
  TShape* ThumbBackground() const noexcept { return FThumbBK; }

  // The value under a local point: the thumb's centre there, rounded to Frequency.
  float ValueAtPoint(const TPointF& P) const;
  // The thumb's rectangle for a base-track value (the snap zone's values at its middle).
  TRectF ThumbRectForValue(float V) const;
  TRectF GetThumbRect(float AValue) const override;
  using TCustomTrack::GetThumbRect;
  float GetThumbSize() const override;

  virtual bool IsStyleLookupStored() const { return StyleLookup() != GetDefaultStyleLookupName(); }
  String GetDefaultStyleLookupName() const override { return u"kv.trackbar.style"; }
  bool MinStored() const;
  bool ValueStored() const;
  bool SelectionStartStored() const { return ValuesStored() && FSelectionStart != 0; }
  bool SelectionEndStored() const { return ValuesStored() && FSelectionEnd != 0; }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  TNotifyEvent OnTrackEnd;

 protected:
  // After a style with a thumb "fillcolor" shape is applied.
  virtual void UpdateThumbBackground() {}
  void FreeNotification(TObject* AObject) override;
  void ApplyStyle() override;
  void FreeStyle() override;
  void DoRealign() override;
  void UpdateParts() override;
  void DoChanged() override;
  void DoTracking() override;
  void SetValueAnimated(float V, bool Animate);
  TSizeF CalcThumbSize() const;
  void UpdateSelection();
  void UpdateHighlight();
  void UpdateRangeElement(TControl* Element, bool Show, float StartValue, float EndValue);

  int32_t FSnapSize = 2;
  bool FSelectionVisible = false;
  float FSelectionStart = 0;
  float FSelectionEnd = 0;
  bool FMouseDown = false;
  TSizeF FThumbOrgSize = TSizeF(1, 1);
  TControl* FSibling = nullptr;
  TFloatAnimationValue* FThumbAnim = nullptr;  // a child of the thumb
  int32_t FLockChangeCnt = 0;
  bool FWantChanged = false;
  bool FWantTracking = false;
  TControl* FTrackSel = nullptr;  // in the style
  TShape* FThumbBK = nullptr;     // in the style
  bool FHighlightDropped = false;  // the style's highlight is hidden for good

 private:
  void FreeThumbAnimations();
  // The base value Value v stands for.
  float ToBase(float V) const { return V < 0 ? V - float(FSnapSize) : V; }
  // A finished glide, freed at the next glide: it cannot free itself from its own
  // finish handler.
  TFloatAnimationValue* FDoneAnim = nullptr;
};

class TkvTrackBar : public TkvCustomTrackBar {
 public:
  using TkvCustomTrackBar::TkvCustomTrackBar;
};

// Registers the track bars with the class registry and publishes their properties, once.
void RegisterKVTrackBarClasses();
