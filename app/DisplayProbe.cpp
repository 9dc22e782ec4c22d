/*
 * Tries DISPLAY with a real connection that is closed again, and words the message for a start
 * without one.
 */
#include "DisplayProbe.h"

#include <X11/Xlib.h>

#include <cstdlib>

bool CanOpenXDisplay() {
  const char* Name = std::getenv("DISPLAY");
  // An empty DISPLAY counts as unset, here and in NoDisplayMessage, so the check and the message
  // agree.
  if (!Name || !*Name) return false;
  Display* D = XOpenDisplay(Name);
  if (!D) return false;
  XCloseDisplay(D);
  return true;
}

std::string NoDisplayMessage() {
  const char* Name = std::getenv("DISPLAY");
  std::string Why = (Name && *Name) ? std::string("the X display \"") + Name + "\" cannot be opened"
                                    : std::string("DISPLAY is not set");
  return "Lumorascene needs an X display, but " + Why +
         ". Set DISPLAY to a running X server, or set QT_QPA_PLATFORM=offscreen to run without a screen.";
}
