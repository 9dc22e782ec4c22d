// The pieces the view-size popups share: where a button sits along the vertical track (its
// centre between a top and a bottom button), the rounding of track positions (to the nearest
// integer, ties to even) and the track bar's set-up (vertical, steps of 1, no focus; a press
// and release of the left button, or the end of a glide, closes the popup).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "System.Classes.h"

class TControl;
class TkvTrackBar;

// The vertical centre of a control in absolute coordinates.
double ViewSizerCentreOf(TControl* C);

// Where Button's centre lies from Top's centre (0) to Bottom's (1); 0 when both centres are
// the same.
double ViewSizerFraction(TControl* Top, TControl* Bottom, TControl* Button);

// Value rounded to the nearest integer, ties to even.
int32_t ViewSizerRound(double Value);

// Sets up a sizer's track bar: vertical, frequency 1, no focus; then Prepare (the popup's own
// range or first value); then OnTracking on every track, and OnClose at the end of a glide and
// at a left-button release that followed a left-button press on the track. MouseDown holds
// that press and lives as long as the track bar.
void SetUpViewSizerTrackBar(TkvTrackBar* TrackBar, bool& MouseDown, const std::function<void(TkvTrackBar*)>& Prepare,
                            TNotifyEvent OnTracking, std::function<void()> OnClose);
