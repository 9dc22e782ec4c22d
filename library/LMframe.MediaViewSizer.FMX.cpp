/*
 * Translates between a view size and a position on a track whose marks line up with a column of
 * buttons. The track runs against the value: position 0 is size 100, position 100 is size 0, and
 * in the full layout the stretch beyond 100 belongs to the details view. The track's maximum is
 * computed from the buttons' places, so it has to be set before a value is converted. Until
 * SetInitialState marks the frame ready, values are merely stored.
 */
#include "LMframe.MediaViewSizer.FMX.h"

#include <algorithm>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.TrackBar.FMX.h"
#include "LMframe.ViewSizer.Track.FMX.h"

void TFrame_MediaViewSizer::Loaded() {
  TFrame_ResourceViewSizer::Loaded();
  // A name that is absent from the stream, or belongs to another control type, leaves its pointer
  // null.
  auto Find = [this](const char16_t* Name) { return FindComponent(Name); };
  Layout_Icons = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_Icons"));
  Layout_Details = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_Details"));
  Layout_List = dynamic_cast<TkvStyledLayout*>(Find(u"Layout_List"));
  Divider_Icons = dynamic_cast<TkvStyledLayout*>(Find(u"Divider_Icons"));
  Divider_List = dynamic_cast<TkvStyledLayout*>(Find(u"Divider_List"));
  SpeedButton_LargeIcons = dynamic_cast<TkvSpeedButton*>(Find(u"SpeedButton_LargeIcons"));
  SpeedButton_MediumIcons = dynamic_cast<TkvSpeedButton*>(Find(u"SpeedButton_MediumIcons"));
  SpeedButton_SmallIcons = dynamic_cast<TkvSpeedButton*>(Find(u"SpeedButton_SmallIcons"));
  SpeedButton_List = dynamic_cast<TkvSpeedButton*>(Find(u"SpeedButton_List"));
  SpeedButton_Details = dynamic_cast<TkvSpeedButton*>(Find(u"SpeedButton_Details"));
  for (TkvSpeedButton* B :
       {SpeedButton_LargeIcons, SpeedButton_MediumIcons, SpeedButton_SmallIcons, SpeedButton_List, SpeedButton_Details})
    if (B) B->OnClick = [this](TObject* S) { ButtonClick(S); };
  if (Popup_Main) Popup_Main->OnResized = [this](TObject* S) { Popup_MainResized(S); };
}

// The mode has no field of its own; it is read from the list row's visibility, and without that
// row it counts as the full layout.
bool TFrame_MediaViewSizer::ShowSizeOnly() const { return Layout_List && !Layout_List->Visible(); }

void TFrame_MediaViewSizer::SetShowSizeOnly(bool Value) {
  if (!Layout_List || !Layout_Details || Value == ShowSizeOnly()) return;
  // The frame shrinks and grows by this same sum, so switching back and forth restores the height:
  // two rows of 24 take away 48 and later return 48.
  const float Rows = Layout_List->Height() + Layout_Details->Height();
  Layout_List->SetVisible(!Value);
  Layout_Details->SetVisible(!Value);
  if (Divider_Icons) Divider_Icons->SetVisible(!Value);
  if (Value) {
    SetHeight(Height() - Rows);
  } else {
    SetHeight(Height() + Rows);
    // "List" right below the icon area, "Details" right below "List".
    if (Layout_Icons)
      Layout_List->Position()->SetY(Layout_Icons->Position()->Y() + Layout_Icons->Height() +
                                    Layout_Icons->Margins()->Bottom());
    // Builds on the Y just given to the list row, so the two rows must be placed in this order.
    Layout_Details->Position()->SetY(Layout_List->Position()->Y() + Layout_List->Height() +
                                     Layout_List->Margins()->Bottom());
  }
}

double TFrame_MediaViewSizer::Fraction(TControl* Button) const {
  // The lower end of the scale is the last button still showing, which depends on the mode.
  TControl* Bottom =
      ShowSizeOnly() ? static_cast<TControl*>(SpeedButton_SmallIcons) : static_cast<TControl*>(SpeedButton_Details);
  return ViewSizerFraction(SpeedButton_LargeIcons, Bottom, Button);
}

int32_t TFrame_MediaViewSizer::TrackPositionOf(TkvSpeedButton* Button) const {
  const double Max = TrackBar->Max();
  // The cap keeps a button at or past the lower end from exceeding the rounded maximum, for
  // example 133 when the maximum is 133.33.
  return std::min(ViewSizerRound(Fraction(Button) * Max), ViewSizerRound(Max));
}

void TFrame_MediaViewSizer::Popup_MainResized(TObject*) {
  if (!FReady || !TrackBar) return;
  if (ShowSizeOnly()) {
    const double F = Fraction(SpeedButton_SmallIcons);
    if (F > 0) TrackBar->SetMax(float(ViewSizerRound(100.0 / F)));
  } else {
    const double F = Fraction(SpeedButton_List);
    // Scales the track so that the list button falls on position 100: a fraction of 0.75 gives a
    // maximum of 133.33. A fraction of 0 would divide by zero and leaves the maximum alone.
    if (F > 0) TrackBar->SetMax(float(100.0 / F));
  }
}

void TFrame_MediaViewSizer::SetInitialState() {
  // The handler is detached so that restoring the stored value is not reported as a user's change;
  // it is put back on an exception too.
  const TNotifyEvent Saved = FOnChange;
  FOnChange = nullptr;
  try {
    // Must come first: the two calls below do not touch the track while the frame is not ready.
    FReady = true;
    Popup_MainResized(nullptr);
    SetValue(FValue);
  } catch (...) {
    FOnChange = Saved;
    throw;
  }
  FOnChange = Saved;
  TFrame_ResourceViewSizer::SetInitialState();
}

float TFrame_MediaViewSizer::GetValue() {
  if (!FReady || !TrackBar) return FValue;
  const float V = TrackBar->Value();
  // Position 100 itself still yields 0, the list view; only positions past it yield the details
  // button's tag.
  if (V > 100) return ShowSizeOnly() ? 100.0f : float(SpeedButton_Details->Tag());
  return 100 - V;
}

void TFrame_MediaViewSizer::SetValue(float Value) {
  if (!FReady || !TrackBar) {
    FValue = Value;
    return;
  }
  float Track = 0;
  // Negative values stand for views without an icon size. The details tag goes to its button's
  // position, another negative value to the track's end; a size of 30 becomes position 70.
  if (Value < 0) {
    if (ShowSizeOnly())
      Track = 0;
    else if (Value == float(SpeedButton_Details->Tag()))
      Track = float(TrackPositionOf(SpeedButton_Details));
    else
      Track = TrackBar->Max();
  } else {
    Track = 100 - Value;
  }
  TrackBar->SetValueNoChange(Track);
}

void TFrame_MediaViewSizer::TrackBarTracking(TObject*) {
  if (!ShowSizeOnly() && TrackBar) {
    const int32_t L = TrackPositionOf(SpeedButton_List);
    const int32_t D = TrackPositionOf(SpeedButton_Details);
    // From the list mark downwards the thumb rests only on a mark, whichever half it is in. With
    // marks at 100 and 133 the middle is 116, so 110 snaps to 100 and 120 to 133; positions below
    // 100 stay free.
    const int32_t M = L + (D - L) / 2;
    const float V = TrackBar->Value();
    float Snapped = V;
    if (V >= L && V <= M)
      Snapped = float(L);
    else if (V > M && V <= D)
      Snapped = float(D);
    if (Snapped != V) {
      // Setting the value tracks again; that run reports.
      TrackBar->SetValue(Snapped);
      return;
    }
  }
  if (FOnChange) FOnChange(this);
}

void TFrame_MediaViewSizer::ButtonClick(TObject* Sender) {
  auto* B = dynamic_cast<TkvSpeedButton*>(Sender);
  CloseUp();
  if (!B || !TrackBar) return;
  // A positive tag is itself the track position; otherwise the position is worked out from where
  // the button sits.
  TrackBar->SetValue(B->Tag() > 0 ? float(B->Tag()) : float(TrackPositionOf(B)));
}
