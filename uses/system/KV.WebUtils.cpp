#include "KV.WebUtils.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "KV.HighResTickCount.h"
#include "System.SysUtils.h"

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

namespace {

int HexDigit(char16_t C) {
  if (C >= u'0' && C <= u'9') return C - u'0';
  if (C >= u'A' && C <= u'F') return C - u'A' + 10;
  if (C >= u'a' && C <= u'f') return C - u'a' + 10;
  return -1;
}

// The encoded names are ASCII: fold only A-Z, whatever the locale.
String AsciiLower(String S) {
  for (char16_t& C : S)
    if (C >= u'A' && C <= u'Z') C = char16_t(C + 32);
  return S;
}

std::vector<String> SplitAt(const String& S, char16_t Sep) {
  std::vector<String> Parts;
  size_t Start = 0;
  for (;;) {
    size_t P = S.find(Sep, Start);
    if (P == String::npos) {
      Parts.push_back(S.substr(Start));
      return Parts;
    }
    Parts.push_back(S.substr(Start, P - Start));
    Start = P + 1;
  }
}

// RFC 3986: a URI starts with a scheme, a letter then letters, digits, "+", "-" or ".", and ":".
bool HasScheme(const String& URL) {
  if (URL.empty() || !((URL[0] >= u'A' && URL[0] <= u'Z') || (URL[0] >= u'a' && URL[0] <= u'z'))) return false;
  for (size_t I = 1; I < URL.size(); ++I) {
    char16_t C = URL[I];
    if (C == u':') return true;
    bool Ok = (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') || C == u'+' ||
              C == u'-' || C == u'.';
    if (!Ok) return false;
  }
  return false;
}

// Standard percent coding of the UTF-8 octets; the unreserved characters stay.
String StandardEncode(const String& Text) {
  static const char Hex[] = "0123456789ABCDEF";
  String Out;
  for (unsigned char B : UTF16ToUTF8(Text)) {
    bool Unreserved = (B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z') || (B >= '0' && B <= '9') || B == '-' ||
                      B == '.' || B == '_' || B == '~';
    if (Unreserved) {
      Out += char16_t(B);
    } else {
      Out += u'%';
      Out += char16_t(Hex[B >> 4]);
      Out += char16_t(Hex[B & 15]);
    }
  }
  return Out;
}

String StandardDecode(const String& Text) {
  std::string Octets;
  String Run;  // units between escapes, converted together so surrogate pairs stay whole
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == u'%' && Text.size() - I > 2 && HexDigit(Text[I + 1]) >= 0 && HexDigit(Text[I + 2]) >= 0) {
      Octets += UTF16ToUTF8(Run);
      Run.clear();
      Octets += char(HexDigit(Text[I + 1]) * 16 + HexDigit(Text[I + 2]));
      I += 2;
    } else {
      Run += Text[I];
    }
  }
  Octets += UTF16ToUTF8(Run);
  return UTF8ToUTF16(Octets);
}

}  // namespace

String URLEncodeText(const String& Text) {
  String Out;
  for (char16_t C : Text) {
    bool Keep = C == u'-' || C == u'.' || C == u'/' || (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') ||
                C == u'_' || (C >= u'a' && C <= u'z');
    if (Keep)
      Out += C;
    else
      Out.append(u"%").append(IntToHex(uint32_t(C), 2));
  }
  return Out;
}

String URLDecodeText(const String& Text) {
  String Out;
  for (size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == u'%' && Text.size() - I > 2 && HexDigit(Text[I + 1]) >= 0 && HexDigit(Text[I + 2]) >= 0) {
      Out += char16_t(HexDigit(Text[I + 1]) * 16 + HexDigit(Text[I + 2]));
      I += 2;
    } else {
      Out += Text[I];
    }
  }
  return Out;
}

bool GetURLQueryParam(const String& URL, const String& Name, String& Value) {
  if (!HasScheme(URL)) return false;
  size_t Q = URL.find(u'?');
  if (Q == String::npos) return false;
  size_t End = URL.find(u'#', Q);
  const String Query = URL.substr(Q + 1, End == String::npos ? String::npos : End - Q - 1);
  const String Key = AsciiLower(StandardEncode(Name));
  for (const String& Pair : SplitAt(Query, u'&')) {
    size_t Eq = Pair.find(u'=');
    if (AsciiLower(Pair.substr(0, Eq)) != Key) continue;
    Value = Eq == String::npos ? String() : StandardDecode(Pair.substr(Eq + 1));
    return true;
  }
  return false;
}

bool RemoveURLQueryParam(String& URL, const String& Name) {
  std::vector<String> Pieces = SplitAt(URL, u'?');
  if (Pieces.size() < 2) return false;
  std::vector<String> Pairs = SplitAt(Pieces[1], u'&');
  const String Key = AsciiLower(URLEncodeText(Name));
  bool Removed = false;
  for (size_t I = Pairs.size(); I-- > 0;) {
    const String P = AsciiLower(Pairs[I]);
    if (P == Key || P.rfind(Key + u"=", 0) == 0) {
      Pairs.erase(Pairs.begin() + std::ptrdiff_t(I));
      Removed = true;
    }
  }
  if (!Removed) return false;
  String Result = Pieces[0];
  for (size_t I = 0; I < Pairs.size(); ++I) Result += (I == 0 ? u"?" : u"&") + Pairs[I];
  URL = Result;
  return true;
}

void SetURLQueryParam(String& URL, const String& Name, const String& Value) {
  String Old;
  if (GetURLQueryParam(URL, Name, Old)) {
    if (Old == Value) return;
    RemoveURLQueryParam(URL, Name);
  }
  URL += URL.find(u'?') != String::npos ? u"&" : u"?";
  URL += URLEncodeText(Name) + u"=" + URLEncodeText(Value);
}
