// A module's log line sink: where its refused requests and failures are written. Lines go to
// standard error until a sink is set (the program sets one that feeds its troubleshooting
// log). Any thread may write or replace the sink; a line being written while the sink is
// replaced goes to the old one or the new one, never to neither.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "System.SysUtils.h"

using TOSLogLineSink = std::function<void(const String& Line)>;

class TOSLogSink {
 public:
  // Returns the sink it replaces; nullptr goes back to standard error.
  TOSLogLineSink Set(TOSLogLineSink Sink) {
    std::lock_guard<std::mutex> L(FLock);
    return std::exchange(FSink, std::move(Sink));
  }
  // Called outside the lock, so a sink may log again or replace itself.
  void Write(const String& Line) const;

 private:
  mutable std::mutex FLock;  // guards FSink
  TOSLogLineSink FSink;
};
