/*
 * Converts bytes to Base64 text and back. Encoding packs three bytes into 24 bits and sends each
 * resulting character through one helper that also breaks the lines; decoding collects six bits
 * per character and releases a byte whenever eight are ready. Neither direction keeps state
 * between calls.
 */
#include "System.NetEncoding.h"

#include <utility>

namespace {

constexpr char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int32_t SextetOf(char16_t C) {
  if (C >= u'A' && C <= u'Z') return C - u'A';
  if (C >= u'a' && C <= u'z') return C - u'a' + 26;
  if (C >= u'0' && C <= u'9') return C - u'0' + 52;
  if (C == u'+') return 62;
  if (C == u'/') return 63;
  return -1;
}

}  // namespace

TBase64Encoding::TBase64Encoding(int32_t CharsPerLine, String LineSeparator)
    : FCharsPerLine(CharsPerLine), FLineSeparator(std::move(LineSeparator)) {}

String TBase64Encoding::EncodeBytesToString(const void* Data, size_t Size) const {
  const auto* B = static_cast<const uint8_t*>(Data);
  String Out;
  const size_t Chars = (Size + 2) / 3 * 4;
  // Separators are rounded up: 57 bytes make 76 characters and reserve room for one separator,
  // though none is written.
  Out.reserve(Chars + (FCharsPerLine > 0 ? Chars / size_t(FCharsPerLine) * FLineSeparator.size() : 0));
  int32_t OnLine = 0;
  auto Put = [&](char16_t C) {
    // Breaking before the next character, not after a full line, keeps the text from ending in a
    // separator.
    if (FCharsPerLine > 0 && OnLine == FCharsPerLine) {
      Out += FLineSeparator;
      OnLine = 0;
    }
    Out += C;
    ++OnLine;
  };
  size_t I = 0;
  for (; I + 3 <= Size; I += 3) {
    const uint32_t V = uint32_t(B[I]) << 16 | uint32_t(B[I + 1]) << 8 | B[I + 2];
    Put(kAlphabet[V >> 18]);
    Put(kAlphabet[V >> 12 & 63]);
    Put(kAlphabet[V >> 6 & 63]);
    Put(kAlphabet[V & 63]);
  }
  // One byte left fills two characters, the low four bits being zero: 0x4D gives "TQ==".
  if (Size - I == 1) {
    const uint32_t V = uint32_t(B[I]) << 16;
    Put(kAlphabet[V >> 18]);
    Put(kAlphabet[V >> 12 & 63]);
    Put(u'=');
    Put(u'=');
  } else if (Size - I == 2) {
    const uint32_t V = uint32_t(B[I]) << 16 | uint32_t(B[I + 1]) << 8;
    Put(kAlphabet[V >> 18]);
    Put(kAlphabet[V >> 12 & 63]);
    Put(kAlphabet[V >> 6 & 63]);
    Put(u'=');
  }
  return Out;
}

TBytes TBase64Encoding::DecodeStringToBytes(const String& Input) const {
  TBytes Out;
  Out.reserve(Input.size() / 4 * 3);
  uint32_t Bits = 0;
  int32_t NBits = 0;
  for (const char16_t C : Input) {
    if (C == u'=') break;
    const int32_t S = SextetOf(C);
    if (S < 0) continue;
    // At most six bits are pending here, so the mask drops only bits already written out.
    Bits = (Bits << 6 | uint32_t(S)) & 0xFFFFFF;
    NBits += 6;
    if (NBits >= 8) {
      NBits -= 8;
      Out.push_back(uint8_t(Bits >> NBits));
    }
  }
  return Out;
}

const TBase64Encoding& Base64Encoding() {
  static const TBase64Encoding Encoding;
  return Encoding;
}
