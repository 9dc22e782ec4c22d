// The class library's platform services on Qt 6 Widgets (X11 through xcb, or Qt's offscreen
// platform in tests). TPlatformLinux owns the host's state and registers its services for
// its lifetime: application, window, timer, mouse, displays, clipboard, cursor, default
// metrics, device behaviour, dialogs, native surfaces, the event filter, drag and drop
// (FMX.DragDrop.Qt), the input queue and the printing service (FMX.Printer.Qt).
//
// Application: Run runs Qt's event loop until Terminate; HandleMessage handles the pending
// events and queued main-thread calls without waiting and says whether there were any;
// WaitMessage blocks until an event or a queued call is there.
//
// Wake-up: the run-time library's hook (SetWakeMainThread, chaining the hook that was set
// before) posts one event to a main-thread object, which runs CheckSynchronize; a call queued
// before that event is handled posts nothing more (the queue's reset hook rearms it). Qt
// delivers posted events in nested event loops too (modal loops, dialogs), and the main
// thread sleeps in Qt's own wait between events: nothing polls.
//
// Windows: one top-level QWidget per form, without child widgets (but the containers of
// native surfaces). It hands the form mouse presses (double clicks with ssDouble), moves,
// releases, the wheel (120 a notch), leaving, keys with Windows key numbers (a typed
// character arrives as KeyDown(Key, 0) and then KeyDown(0, Character) for each UTF-16 unit,
// as the class library does), activation, the input method's preedit and commit for the
// focused text control (positions clamped into the preedit), and paints the form's buffer.
// Every event passes the event filters first (an application-wide Qt event filter), with its
// Windows record (WriteHostMessage); one marked handled reaches neither the later filters nor
// the form (activation excepted: it is only told); a press marked Redispatch too comes again,
// queued, to the window under the mouse then. When the application gains or loses the focus,
// each visible host window passes an AppActivate or AppDeactivate event. Popup forms are frameless
// tool windows, never Qt::Popup (which grabs input and closes by itself). Closing a window
// asks the form (Close); the form hides or frees it. X11 tells no start or end of a resize
// drag: the form's StartWindowResize comes with the first resize the host did not ask for
// after a pause, EndWindowResize 300 ms after the last.
//
// Input queue: the keys the window system sends to a host window wait in the host's own queue
// and reach the form from the event loop, one per turn, in their order; the presses still
// waiting are counted (IFMXInputQueueService), so that a form handling one key of a burst can
// tell that more are coming. While keys wait, the window's mouse and wheel input and the input
// method's text queue behind them. Events sent to a host widget itself pass at once.
//
// The modal loop disables the other windows unless KeepOthersEnabled answers true (asked
// once), then asks Done before each wait and handles events (and queued calls) in a nested
// loop until it answers true; then it enables the windows it disabled.
//
// Clipboard: text; a named format as MIME data: "CF_TEXT" and "CF_UNICODETEXT" as
// "text/plain;charset=utf-8" and "text/plain", "Rich Text Format" as "text/rtf" (read also
// from "application/rtf" and "text/richtext"), "CF_HDROP" and "Shell IDList Array" as
// "text/uri-list", "Lumorascene Presentation Data" and "Lumorascene Clipboard Source ID" as
// "application/x-lumorascene-presentation-data" and "...-clipboard-source-id", a name with a
// "/" as itself, any other name as "application/x-lumorascene-" followed by the name in lower
// case with "-" for spaces. Setting a format keeps the other formats this process put there;
// SetFormats replaces everything at once. A format that is not there reads empty (false, no
// bytes).
//
// Drops: every host window takes drags; the form's control under the pointer that takes drags
// gets them (DragEnter, DragOver, DragLeave, DragDrop, DragEnd) with the drag's MIME data as
// the platform data of its TDragObject (formats by name, as on the clipboard) and the dropped
// local files as its Files.
//
// Displays: the QScreens, the primary first as Qt lists them; a refresh rate of 0 counts as
// 60 Hz. Native surfaces: a bare QWindow that Qt never paints, in a window container over a
// control, or frameless on its own for outputs; its X11 id is 0 on a platform other than xcb.
// The mouse input of a surface over a control passes the event filters as the input of the
// control's form (the surface's own handles none).
//
// Everything here runs on the main thread, but the wake-up, which any thread may call. This
// header includes no Qt header.
#pragma once

#include <cstdint>
#include <memory>

#include "FMX.Platform.h"

class TCommonCustomForm;

namespace fmx_qt_detail {
struct THostState;
}

class TPlatformLinux {
 public:
  // Needs the QApplication to exist (made by the program's main or the tests' main); raises
  // Exception "The Qt host needs a QApplication" without one.
  TPlatformLinux();
  // Unregisters the services, restores the previous wake-up hook, destroys the windows left.
  ~TPlatformLinux();
  TPlatformLinux(const TPlatformLinux&) = delete;
  TPlatformLinux& operator=(const TPlatformLinux&) = delete;

  // Times the wake-up posted its event (a burst of queued calls posts few).
  int64_t WakeEventsPosted() const;
  // The host window of AForm as a QWidget* (nullptr without one): for tests and the programs'
  // main, which include Qt themselves.
  void* HostWidget(TCommonCustomForm* AForm) const;
  // The resize drags' pause and end delay in milliseconds (300).
  void SetResizeEndDelay(int32_t Ms);

 private:
  std::shared_ptr<fmx_qt_detail::THostState> FState;
};
