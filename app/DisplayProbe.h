// Whether the program can open its X display, asked before any Qt object exists (Qt would
// abort without one). Xlib only: this file and its .cpp include no Qt header.
#pragma once

#include <string>

// True when DISPLAY names an X server that accepts a connection.
bool CanOpenXDisplay();

// The message for a start without a display: it names DISPLAY and QT_QPA_PLATFORM=offscreen.
std::string NoDisplayMessage();
