// The class library's platform services on Qt 6 Widgets (X11 through xcb, or Qt's offscreen
// platform in tests). TPlatformLinux owns the host's state and registers its services.
//
// Application: Run runs Qt's event loop until Terminate; HandleMessage handles the pending
// events and queued main-thread calls without waiting; WaitMessage blocks until an event or a
// queued call is there.
//
// Wake-up: the run-time library's hook (SetWakeMainThread, chaining the hook that was set
// before) posts one event to a main-thread object, which runs CheckSynchronize; a second call
// queued before that event is handled posts nothing more (the queue's reset hook rearms it).
// Qt delivers posted events in nested event loops too (modal loops, dialogs), and the main
// thread sleeps in Qt's own wait between events: nothing polls.
//
// This header includes no Qt header, so code that only makes and registers the host need not
// see Qt.
#pragma once

#include <memory>

#include "FMX.Platform.h"

namespace fmx_qt_detail {
struct THostState;
}

class TPlatformLinux {
 public:
  // Needs the QApplication to exist (made by the program's main or the tests' main); makes
  // the services and registers them, installs the wake-up hook.
  TPlatformLinux();
  // Unregisters the services and restores the previous wake-up hook.
  ~TPlatformLinux();
  TPlatformLinux(const TPlatformLinux&) = delete;
  TPlatformLinux& operator=(const TPlatformLinux&) = delete;

  // Times the wake-up posted its event (tests: a burst of queued calls posts few).
  int64_t WakeEventsPosted() const;

 private:
  std::shared_ptr<fmx_qt_detail::THostState> FState;
};
