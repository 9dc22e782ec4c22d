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

// The program's own percent coding, one UTF-16 unit at a time: "-./0-9A-Z_a-z" stay, every
// other unit becomes "%" and its code in upper-case hexadecimal, at least two digits (no
// UTF-8: U+00FC gives "%FC", U+03A9 "%3A9"). Decoding turns each "%" followed by two
// hexadecimal digits into the unit of that value and copies everything else; "+" stays.
String URLEncodeText(const String& Text);
String URLDecodeText(const String& Text);

// Query parameters of a URL (a text with a scheme: "file:///x?a=1").
// GetURLQueryParam: whether the query holds Name (compared, percent-encoded the standard
// way, without regard to case; the first wins) and its value decoded as UTF-8 octets.
// SetURLQueryParam: nothing when the parameter already has Value; else any old one goes
// and "Name=Value" (both through URLEncodeText) is appended after "?" or "&".
// RemoveURLQueryParam: drops every pair named Name (URLEncodeText, ASCII case folded);
// false when none was there.
bool GetURLQueryParam(const String& URL, const String& Name, String& Value);
void SetURLQueryParam(String& URL, const String& Name, const String& Value);
bool RemoveURLQueryParam(String& URL, const String& Name);
