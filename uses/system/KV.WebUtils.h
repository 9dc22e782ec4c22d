// Small web helpers: trailing slashes, file URLs and whether the machine is on line (the
// kernel's routing table: a default route through an interface that is up).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "System.h"

// Text with "/" appended when it is empty or does not end in "/".
String IncludeTrailingSlash(const String& Text);
// "file:///" followed by Path with every "\" replaced by "/" (a leading "/" of a Linux
// path is not doubled).
String FilePathToFileURL(const String& Path);

// Whether the system has a way to the Internet. The answer is kept for 3000 ms and reused
// within that time; it never fails (an unreadable routing table counts as off line).
bool IsInternetConnected();

// Tests: the probe behind IsInternetConnected (null restores the real one); the call also
// forgets the cached answer and returns the previous probe. The cache is timed with
// HighResTickCount, which a test clock moves.
using TkvInternetProbe = std::function<bool()>;
TkvInternetProbe SetInternetProbeForTesting(TkvInternetProbe Probe);

// The probe's rule on the texts of /proc/net/route and /proc/net/ipv6_route: a route to
// everywhere (destination 0, prefix length 0 for IPv6) that is up, not a reject route,
// through an interface for which InterfaceUp answers true.
bool HasDefaultRoute(const std::string& IPv4Routes, const std::string& IPv6Routes,
                     const std::function<bool(const std::string& Interface)>& InterfaceUp);
