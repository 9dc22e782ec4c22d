/*
 * Turns control positions into fractions along a track and wires a track bar so that its popup
 * closes when the user is done with it. The track's owner supplies the pressed flag, and the
 * handlers keep a pointer to it between press and release.
 */
#include "LMframe.ViewSizer.Track.FMX.h"

#include "KVctrl.TrackBar.FMX.h"
#include "System.Math.h"

double ViewSizerCentreOf(TControl* C) {
  const TRectF R = C->LocalToAbsolute(TRectF(0, 0, C->Width(), C->Height()));
  // Absolute coordinates make the centres comparable even when the buttons have different parents.
  return R.Top + R.Height() / 2;
}

double ViewSizerFraction(TControl* Top, TControl* Bottom, TControl* Button) {
  const double T = ViewSizerCentreOf(Top);
  const double Span = ViewSizerCentreOf(Bottom) - T;
  // Centres at 10, 90 and 50 for top, bottom and button give 40 / 80 = 0.5.
  return Span != 0 ? (ViewSizerCentreOf(Button) - T) / Span : 0.0;
}

int32_t ViewSizerRound(double Value) { return static_cast<int32_t>(Round(Value)); }

void SetUpViewSizerTrackBar(TkvTrackBar* TrackBar, bool& MouseDown, const std::function<void(TkvTrackBar*)>& Prepare,
                            TNotifyEvent OnTracking, std::function<void()> OnClose) {
  TrackBar->SetOrientation(TOrientation::Vertical);
  TrackBar->SetFrequency(1);
  TrackBar->SetCanFocus(false);
  if (Prepare) Prepare(TrackBar);
  TrackBar->OnTracking = std::move(OnTracking);
  TrackBar->OnTrackEnd = [OnClose](TObject*) { OnClose(); };
  bool* Down = &MouseDown;
  TrackBar->OnMouseDown = [Down](TObject*, TMouseButton B, TShiftState, float, float) {
    if (B == TMouseButton::mbLeft) *Down = true;
  };
  TrackBar->OnMouseUp = [Down, OnClose](TObject*, TMouseButton B, TShiftState, float, float) {
    if (B == TMouseButton::mbLeft && *Down) {
      *Down = false;
      OnClose();
    }
  };
}
