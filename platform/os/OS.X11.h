// The process's own connection to the X server of $DISPLAY, for the few window facts the
// system reads and writes beside the toolkit: the owning process of a window, its type and
// state hints, its input shape, whether it exists. Qt talks to the server on its own
// connection; both see the same windows.
//
// The connection is opened on first use and kept; without a display (offscreen, headless)
// every call answers false or 0. Every call runs under one lock and with X errors trapped:
// a request on a window that is gone (BadWindow and the like) makes that call answer false
// instead of ending the process, as Xlib's default error handler would. The handler is
// installed once (process-wide), chains to the previous handler for errors of other
// connections, and only traps errors on this connection.
//
// Window ids are X11 window ids (XID). This header includes no Xlib header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace osx11 {

// Whether a display could be opened.
bool Available();

// Whether Window exists on the server.
bool WindowExists(uint64_t Window);
// The process id of _NET_WM_PID, 0 when the window has none (or is gone).
uint32_t WindowProcessId(uint64_t Window);

// _NET_WM_WINDOW_TYPE: replaces the list with the one atom of that name
// ("_NET_WM_WINDOW_TYPE_UTILITY").
bool SetWindowType(uint64_t Window, const std::string& TypeAtom);
// The atom names of _NET_WM_WINDOW_TYPE.
std::vector<std::string> WindowTypes(uint64_t Window);
// Adds (or removes) a state atom ("_NET_WM_STATE_SKIP_TASKBAR") in _NET_WM_STATE, and asks
// the window manager for it when the window is mapped.
bool SetWindowState(uint64_t Window, const std::string& StateAtom, bool On);
std::vector<std::string> WindowStates(uint64_t Window);

// An empty input shape: input passes through the window. Needs the shape extension.
bool SetEmptyInputShape(uint64_t Window);
// The number of rectangles of the input shape (-1 on failure).
int32_t InputShapeRectangles(uint64_t Window);

// The bounding shape: the window shows only the rectangle (X, Y, Width, Height) of itself, and
// nothing of itself when Width or Height is 0; ClearBoundingShape shows it whole again. Needs the
// shape extension.
bool SetBoundingShape(uint64_t Window, int32_t X, int32_t Y, int32_t Width, int32_t Height);
bool ClearBoundingShape(uint64_t Window);
// Puts the window above its siblings.
bool RaiseWindow(uint64_t Window);

// A 32-bit cardinal property of our own (set, read, deleted).
bool SetCardinalProperty(uint64_t Window, const std::string& Name, uint32_t Value);
bool GetCardinalProperty(uint64_t Window, const std::string& Name, uint32_t& Value);
bool DeleteProperty(uint64_t Window, const std::string& Name);

bool MapWindow(uint64_t Window);
bool UnmapWindow(uint64_t Window);
// The window's size in pixels.
bool WindowSize(uint64_t Window, int32_t& Width, int32_t& Height);
// The window's rectangle in root-window coordinates (its origin and size).
bool WindowGeometry(uint64_t Window, int32_t& X, int32_t& Y, int32_t& Width, int32_t& Height);
// The id of the window's visual, 0 when the window is gone.
uint64_t WindowVisualId(uint64_t Window);
// The colour (0xRRGGBB) the server fills the window with where it has no content of its own
// (when it is mapped, or a part of it is exposed); with ClearNow the whole window is filled
// with it at once. Without Fill the window has no background: what it showed stays.
bool SetWindowBackground(uint64_t Window, bool Fill, uint32_t Rgb, bool ClearNow);
// Whether the window is mapped and viewable.
bool WindowViewable(uint64_t Window);

// Whether a compositing manager owns the screen's _NET_WM_CM_S<n> selection.
bool CompositorRunning();

}  // namespace osx11
