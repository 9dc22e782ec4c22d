// Keeps the program's window looking active while another process's window (a slide show
// the program drives) or one of the program's overlay popups has the focus. Two kinds of
// lock: process locks (a list of process ids; the same id may be in it more than once, each
// AddProcessLock adds one and each RemProcessLock removes one) and deactivate locks (a
// count). From the first lock taken to the last released, ActivateNCListener listens to the
// non-client activation messages of the message hooks (one subscription).
//
// On Linux the window manager paints the captions and the program cannot learn which window
// of another process has the focus, so the listener keeps the bookkeeping and marks nothing
// handled. IsHandleLocked asks for the process of an X11 window by its _NET_WM_PID.
//
// State: created by Init (or by the first lock taken), freed by DeInit (which also ends the
// subscription). IsProcessLocked answers false while there is none. Every operation may be
// called from any thread; one lock serialises them. The listener runs on the main thread.
#pragma once

#include <cstdint>

#include "System.Messaging.h"

class TkvForegroundWindowLock {
 public:
  static void Init();
  static void DeInit();

  static void AddProcessLock(uint32_t ProcessID);
  static void RemProcessLock(uint32_t ProcessID);
  static bool IsProcessLocked(uint32_t ProcessID);
  // IsProcessLocked of the process that owns the X11 window Handle (false when it has none).
  static bool IsHandleLocked(uint64_t Handle);

  static void EnterDeactivateLock();
  static void LeaveDeactivateLock();
  static bool IsDeactivateLock();

  // Whether the listener is subscribed.
  static bool Listening();

  static void ActivateNCListener(TObject* Sender, TMessageBase* Message);
};
