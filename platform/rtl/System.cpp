/*
 * Converts text between UTF-16 and UTF-8, and GUIDs between fields, bytes and braced text, and
 * gives exceptions their UTF-8 message. The UTF-8 readers share one decoder that reports malformed
 * input together with the bytes to skip, so a caller can either replace and go on or stop. Random
 * GUIDs are filled as raw bytes and then go through the same byte layout as stored ones.
 */
#include "System.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <random>

// ---------------------------------------------------------------------------
// UTF conversion
// ---------------------------------------------------------------------------

namespace {

// Expects a code point up to 0x10FFFF that is no surrogate; nothing is checked here. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUTF8(std::string& Out, uint32_t CP) {
  if (CP < 0x80) {
    Out.push_back(static_cast<char>(CP));
  } else if (CP < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (CP >> 6)));
    Out.push_back(static_cast<char>(0x80 | (CP & 0x3F)));
  } else if (CP < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (CP >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((CP >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (CP & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (CP >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((CP >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((CP >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (CP & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at S[i]; returns the code point or -1 when malformed
// and sets Len to the number of bytes consumed (at least 1).
int32_t DecodeUTF8(std::string_view S, size_t i, size_t& Len) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(S[k]); };
  uint8_t c = b(i);
  Len = 1;
  if (c < 0x80) return c;
  int n;
  uint32_t cp;
  // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
  // to 0, below 0x80, and is refused.
  uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    n = 1;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 2;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 3;
    cp = c & 0x07;
    min = 0x10000;
  } else
    return -1;
  for (int k = 1; k <= n; ++k) {
    if (i + k >= S.size() || (b(i + k) & 0xC0) != 0x80) {
      // Only the bytes before the offending one are consumed, so that one is decoded afresh. E2 82
      // 41 fails at k = 2 and becomes one U+FFFD followed by "A".
      Len = k;
      return -1;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Set before the range check, so a complete but forbidden sequence is skipped as a whole: the
  // surrogate ED A0 80 counts as one error of three bytes.
  Len = n + 1;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return static_cast<int32_t>(cp);
}

}  // namespace

std::string UTF16ToUTF8(std::u16string_view S) {
  std::string out;
  out.reserve(S.size() + S.size() / 2);
  for (size_t i = 0; i < S.size(); ++i) {
    uint32_t c = S[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i passes over
      // the low half, which would otherwise be taken for a lone surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (S[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUTF8(out, c);
  }
  return out;
}

char32_t CodePointAt(std::u16string_view S, size_t I, size_t& Units) {
  const char32_t C = S[I];
  if (C >= 0xD800 && C <= 0xDBFF && I + 1 < S.size() && S[I + 1] >= 0xDC00 && S[I + 1] <= 0xDFFF) {
    Units = 2;
    return 0x10000 + ((C - 0xD800) << 10) + (char32_t(S[I + 1]) - 0xDC00);
  }
  Units = 1;
  return C;
}

void ReplaceLoneSurrogates(String& S) {
  for (size_t i = 0; i < S.size(); ++i) {
    const Char C = S[i];
    if (C < 0xD800 || C > 0xDFFF) continue;
    // A complete pair is stepped over; looking at its low half on its own would replace it.
    if (C <= 0xDBFF && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF)
      ++i;
    else
      S[i] = 0xFFFD;
  }
}

String UTF8ToUTF16(std::string_view S) {
  String out;
  // Enough for the whole result: no sequence yields more UTF-16 units than it has bytes, and a
  // malformed one yields a single unit for at least one byte.
  out.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    size_t len;
    int32_t cp = DecodeUTF8(S, i, len);
    i += len;
    if (cp < 0) cp = 0xFFFD;
    if (cp >= 0x10000) {
      // The reverse of the pair formula: 0x1F600 leaves 0xF600, which splits into D800 + 0x3D and
      // DC00 + 0x200.
      cp -= 0x10000;
      out.push_back(static_cast<Char>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<Char>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<Char>(cp));
    }
  }
  return out;
}

bool IsValidUTF8(std::string_view Bytes) {
  size_t i = 0;
  while (i < Bytes.size()) {
    size_t len;
    if (DecodeUTF8(Bytes, i, len) < 0) return false;
    i += len;
  }
  return true;
}

// ---------------------------------------------------------------------------
// GUIDs
// ---------------------------------------------------------------------------

bool TGUID::operator<(const TGUID& O) const noexcept {
  // Fields compare as numbers, so this order is not that of the ToBytes output, where the low byte
  // of D1 comes first.
  if (D1 != O.D1) return D1 < O.D1;
  if (D2 != O.D2) return D2 < O.D2;
  if (D3 != O.D3) return D3 < O.D3;
  return std::memcmp(D4, O.D4, 8) < 0;
}

void TGUID::ToBytes(uint8_t Out[16]) const noexcept {
  Out[0] = D1 & 0xFF;
  Out[1] = (D1 >> 8) & 0xFF;
  Out[2] = (D1 >> 16) & 0xFF;
  Out[3] = D1 >> 24;
  Out[4] = D2 & 0xFF;
  Out[5] = D2 >> 8;
  Out[6] = D3 & 0xFF;
  Out[7] = D3 >> 8;
  std::memcpy(Out + 8, D4, 8);
}

TGUID TGUID::FromBytes(const uint8_t In[16]) noexcept {
  TGUID g;
  // Each byte is widened before shifting, as In[3] << 24 in a signed int could overflow. Bytes 33
  // 22 11 00 give D1 = 0x00112233.
  g.D1 = uint32_t(In[0]) | uint32_t(In[1]) << 8 | uint32_t(In[2]) << 16 | uint32_t(In[3]) << 24;
  g.D2 = static_cast<uint16_t>(In[4] | In[5] << 8);
  g.D3 = static_cast<uint16_t>(In[6] | In[7] << 8);
  std::memcpy(g.D4, In + 8, 8);
  return g;
}

TGUID TGUID::NewGuid() {
  uint8_t b[16];
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop continues at got.
  while (got < sizeof b) {
    ssize_t n = getrandom(b + got, sizeof b - got, 0);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else {
      // getrandom cannot fail for 16 bytes once the pool is ready; fall back anyway.
      std::random_device rd;
      // Fills whatever is still missing, which also ends the outer loop.
      for (; got < sizeof b; ++got) b[got] = static_cast<uint8_t>(rd());
    }
  }
  TGUID g = FromBytes(b);
  // Replaces the top four bits, the first digit of the third group in the text: 0xABCD becomes
  // 0x4BCD.
  g.D3 = static_cast<uint16_t>((g.D3 & 0x0FFF) | 0x4000);   // version 4
  g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return g;
}

int32_t CreateGUID(TGUID& G) {
  G = TGUID::NewGuid();
  return 0;
}

namespace {
const char16_t kHexUpper[] = u"0123456789ABCDEF";

void AppendHex(String& S, uint64_t V, int Digits) {
  // Writes the highest digit first and keeps leading zeros: 0x1A with four digits gives "001A".
  for (int i = Digits - 1; i >= 0; --i) S.push_back(kHexUpper[(V >> (i * 4)) & 0xF]);
}

}  // namespace

int HexDigitValue(Char c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

String GUIDToString(const TGUID& G) {
  String s;
  // 32 digits, four hyphens and two braces.
  s.reserve(38);
  s.push_back(u'{');
  AppendHex(s, G.D1, 8);
  s.push_back(u'-');
  AppendHex(s, G.D2, 4);
  s.push_back(u'-');
  AppendHex(s, G.D3, 4);
  s.push_back(u'-');
  AppendHex(s, G.D4[0], 2);
  AppendHex(s, G.D4[1], 2);
  s.push_back(u'-');
  for (int i = 2; i < 8; ++i) AppendHex(s, G.D4[i], 2);
  s.push_back(u'}');
  return s;
}

bool TryStringToGUID(const String& S, TGUID& Out) {
  // The length is tested first, which keeps the fixed positions here and below in range.
  if (S.size() != 38 || S[0] != u'{' || S[37] != u'}' || S[9] != u'-' || S[14] != u'-' || S[19] != u'-' ||
      S[24] != u'-')
    return false;
  auto hex = [&](size_t pos, int digits, uint64_t& v) {
    v = 0;
    for (int i = 0; i < digits; ++i) {
      int h = HexDigitValue(S[pos + i]);
      if (h < 0) return false;
      v = (v << 4) | static_cast<uint64_t>(h);
    }
    return true;
  };
  TGUID g;
  uint64_t v;
  if (!hex(1, 8, v)) return false;
  g.D1 = static_cast<uint32_t>(v);
  if (!hex(10, 4, v)) return false;
  g.D2 = static_cast<uint16_t>(v);
  if (!hex(15, 4, v)) return false;
  g.D3 = static_cast<uint16_t>(v);
  if (!hex(20, 2, v)) return false;
  g.D4[0] = static_cast<uint8_t>(v);
  if (!hex(22, 2, v)) return false;
  g.D4[1] = static_cast<uint8_t>(v);
  for (int i = 0; i < 6; ++i) {
    // The pairs start at 25, 27 and so on to 35, so the last digit is at 36, just before the
    // closing brace.
    if (!hex(25 + 2 * i, 2, v)) return false;
    g.D4[2 + i] = static_cast<uint8_t>(v);
  }
  // Out is written only after all the digits have parsed; on failure it keeps its old value.
  Out = g;
  return true;
}

TGUID StringToGUID(const String& S) {
  TGUID g;
  if (!TryStringToGUID(S, g)) throw EConvertError(u"'" + S + u"' is not a valid GUID value");
  return g;
}

// ---------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------

const char* Exception::what() const noexcept {
  // FWhat is filled on the first call and reused; SetMessage empties it to force a new conversion.
  // The returned pointer therefore lasts until the message changes or the exception is destroyed.
  if (FWhat.empty() && !FMessage.empty()) {
    // The conversion may run out of memory, and an exception leaving this noexcept function would
    // end the program.
    try {
      FWhat = UTF16ToUTF8(FMessage);
    } catch (...) {
      return "Exception";
    }
  }
  return FWhat.c_str();
}
