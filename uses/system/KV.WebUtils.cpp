#include "KV.WebUtils.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "KV.HighResTickCount.h"

namespace {

constexpr uint32_t kCacheMs = 3000;
constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT

std::string ReadSmallFile(const char* Path) {
  std::ifstream In(Path);
  if (!In) return std::string();
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

std::vector<std::string> Words(const std::string& Line) {
  std::istringstream In(Line);
  std::vector<std::string> Result;
  std::string W;
  while (In >> W) Result.push_back(W);
  return Result;
}

bool ParseHex(const std::string& S, unsigned long& Value) {
  if (S.empty() || S.size() > 16) return false;
  try {
    size_t Used = 0;
    Value = std::stoul(S, &Used, 16);
    return Used == S.size();
  } catch (...) {
    return false;
  }
}

// The interface is administratively up and its link is not down (an operstate of
// "unknown" counts as up: tunnels and some drivers never report one).
bool SystemInterfaceUp(const std::string& Interface) {
  if (Interface.empty() || Interface.find('/') != std::string::npos || Interface == "." || Interface == "..")
    return false;
  const std::string Base = "/sys/class/net/" + Interface + "/";
  unsigned long Flags = 0;
  std::string FlagText = ReadSmallFile((Base + "flags").c_str());
  while (!FlagText.empty() && (FlagText.back() == '\n' || FlagText.back() == ' ')) FlagText.pop_back();
  if (FlagText.rfind("0x", 0) == 0) FlagText = FlagText.substr(2);
  if (!ParseHex(FlagText, Flags) || (Flags & 0x1) == 0) return false;  // IFF_UP
  const std::string State = ReadSmallFile((Base + "operstate").c_str());
  return State.rfind("down", 0) != 0 && State.rfind("lowerlayerdown", 0) != 0;
}

bool SystemProbe() {
  try {
    return HasDefaultRoute(ReadSmallFile("/proc/net/route"), ReadSmallFile("/proc/net/ipv6_route"), SystemInterfaceUp);
  } catch (...) {
    return false;
  }
}

struct TState {
  std::mutex Lock;
  // Lock guards the fields below.
  TkvInternetProbe Probe;
  bool HasAnswer = false;
  bool Answer = false;
  uint32_t AnswerTick = 0;
};

TState& State() {
  static TState S;
  return S;
}

}  // namespace

String IncludeTrailingSlash(const String& Text) {
  if (!Text.empty() && Text.back() == u'/') return Text;
  return Text + u"/";
}

String FilePathToFileURL(const String& Path) {
  String P = Path;
  for (Char& C : P)
    if (C == u'\\') C = u'/';
  if (!P.empty() && P.front() == u'/') P.erase(0, 1);
  return u"file:///" + P;
}

bool HasDefaultRoute(const std::string& IPv4Routes, const std::string& IPv6Routes,
                     const std::function<bool(const std::string& Interface)>& InterfaceUp) {
  std::istringstream V4(IPv4Routes);
  std::string Line;
  bool Header = true;
  while (std::getline(V4, Line)) {
    if (Header) {  // "Iface Destination Gateway Flags ..."
      Header = false;
      continue;
    }
    const auto W = Words(Line);
    unsigned long Dest = 0, Flags = 0, Mask = 0;
    if (W.size() < 8 || !ParseHex(W[1], Dest) || !ParseHex(W[3], Flags) || !ParseHex(W[7], Mask)) continue;
    if (Dest == 0 && Mask == 0 && (Flags & kRouteUp) && !(Flags & kRouteReject) && W[0] != "lo" && InterfaceUp(W[0]))
      return true;
  }
  std::istringstream V6(IPv6Routes);
  while (std::getline(V6, Line)) {
    // dest prefix-length source source-length next-hop metric refcount use flags interface
    const auto W = Words(Line);
    unsigned long Prefix = 0, Flags = 0;
    if (W.size() < 10 || W[0] != std::string(32, '0') || !ParseHex(W[1], Prefix) || !ParseHex(W[8], Flags)) continue;
    if (Prefix == 0 && (Flags & kRouteUp) && !(Flags & kRouteReject) && W[9] != "lo" && InterfaceUp(W[9])) return true;
  }
  return false;
}

bool IsInternetConnected() {
  TState& S = State();
  TkvInternetProbe Probe;
  uint32_t Now;
  {
    std::lock_guard Guard(S.Lock);
    Now = HighResTickCount();
    if (S.HasAnswer && Now - S.AnswerTick < kCacheMs) return S.Answer;
    Probe = S.Probe;
  }
  bool Answer = false;
  try {
    Answer = Probe ? Probe() : SystemProbe();
  } catch (...) {
    Answer = false;
  }
  std::lock_guard Guard(S.Lock);
  S.HasAnswer = true;
  S.Answer = Answer;
  S.AnswerTick = Now;
  return Answer;
}

TkvInternetProbe SetInternetProbeForTesting(TkvInternetProbe Probe) {
  TState& S = State();
  std::lock_guard Guard(S.Lock);
  TkvInternetProbe Old = std::move(S.Probe);
  S.Probe = std::move(Probe);
  S.HasAnswer = false;
  return Old;
}
