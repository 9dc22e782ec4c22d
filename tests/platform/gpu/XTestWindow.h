// Test support for the tests that draw into X windows of a server of their own: a window
// of the test's connection mapped and exposed, and its pixels read back from the server.
// Include it after <X11/Xlib.h> and <X11/Xutil.h>, and after every header whose names
// Xlib's macros would break.
#pragma once

#include <cstdint>

namespace gputest {

// A W × H window at the root's top left, mapped; returns once the server exposed it.
inline Window MapTestWindow(Display* X, unsigned W, unsigned H) {
  const Window Win = XCreateSimpleWindow(X, DefaultRootWindow(X), 0, 0, W, H, 0, 0, 0);
  XSelectInput(X, Win, StructureNotifyMask | ExposureMask);
  XMapWindow(X, Win);
  XEvent E;
  do XWindowEvent(X, Win, StructureNotifyMask | ExposureMask, &E);
  while (E.type != Expose);
  return Win;
}

// The window's pixel at (X0, Y0) as 0xFFRRGGBB, read from the server after what was asked
// of it so far.
inline uint32_t WindowPixel(Display* X, Window Win, int X0, int Y0) {
  XSync(X, False);
  XImage* Img = XGetImage(X, Win, X0, Y0, 1, 1, AllPlanes, ZPixmap);
  if (!Img) return 0;
  const uint32_t P = uint32_t(XGetPixel(Img, 0, 0)) | 0xFF000000u;
  XDestroyImage(Img);
  return P;
}

}  // namespace gputest
