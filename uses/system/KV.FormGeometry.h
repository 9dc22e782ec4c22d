// Geometry services for the program's windows, and the wheel's lines per notch.
//
// GetFormClientBounds: the form's bounds as the class library reports them, to whole pixels.
// The frame that Windows would take off (its invisible resize borders) has no counterpart on
// X11, where the window manager's frame lies outside the window: the insets are 0.
//
// ControlRectToFormRect(Control, Form, R): with a Control, R becomes the rectangle that
// Control covers, in Form's client coordinates (logical pixels): the control's top-left
// corner in its own form's client area (its absolute position), to that window's device
// pixels (times its scale S1, rounded), to the screen; its size times S1; then the corner
// into Form's client area and everything over Form's scale S2, rounded. Without a Control,
// R comes in as a screen rectangle and both corners go through Form's ScreenToClient,
// rounded. Rounding is to the nearest integer, halves to even. A control on no form leaves R
// as it is.
//
// WheelScrollLines: 3 unless the program's start sets the desktop's value (the toolkit's).
// A wheel delta of d is d / 120 × WheelScrollLines lines.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "System.Types.h"

class TCommonCustomForm;
class TControl;

TRect GetFormClientBounds(TCommonCustomForm* Form);
void ControlRectToFormRect(TControl* Control, TCommonCustomForm* Form, TRect& R);

int32_t WheelScrollLines();
void SetWheelScrollLines(int32_t Lines);
