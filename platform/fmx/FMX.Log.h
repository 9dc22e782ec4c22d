// The class library's debug log: a line for whoever troubleshoots the program. Every line goes
// to stderr and to the sink the program installs (the diagnostic log list, when debugging is
// switched on). Any thread.
#pragma once

#include <functional>

#include "System.h"

namespace Log {

using TLogSink = std::function<void(const String& Text)>;

void d(const String& Text);
// Replaces the sink (none: stderr only) and returns the one it replaces.
TLogSink SetSink(TLogSink Sink);

}  // namespace Log
