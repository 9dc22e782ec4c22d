// Requests to end the program by signal (SIGTERM from the session or a service manager,
// SIGINT from a terminal), turned into a call on a thread of the watch's own.
//
// While a TOSTerminationWatch exists the two signals no longer end the process: the handler
// only writes the signal's number into a pipe (which is safe in a signal handler), and the
// watch's thread calls OnSignal with it, once per signal, outside any handler; OnSignal may
// post work to the main thread. One watch at a time. Destroying the watch restores the
// actions the signals had before and joins its thread; a signal that arrived and was not yet
// handed on is dropped.
#pragma once

#include <functional>
#include <thread>

#include "OS.Fd.h"

class TOSTerminationWatch {
 public:
  explicit TOSTerminationWatch(std::function<void(int Signal)> OnSignal);
  ~TOSTerminationWatch();
  TOSTerminationWatch(const TOSTerminationWatch&) = delete;
  TOSTerminationWatch& operator=(const TOSTerminationWatch&) = delete;

  // False when the pipe or the handlers could not be set up (the signals keep their actions).
  bool Active() const noexcept { return FActive; }

 private:
  void Run();

  std::function<void(int)> FOnSignal;
  TOSFd FRead, FWrite, FStop;
  bool FActive = false;
  std::thread FThread;
};
