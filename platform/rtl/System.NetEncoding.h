// Base64 as the run-time library's encoding class writes it: the standard alphabet with
// "=" padding, in lines of CharsPerLine characters (76 by default) joined by
// LineSeparator (CR LF by default; 0 characters per line writes one line). Decoding skips
// every character outside the alphabet, line breaks included, and stops at the first
// "=": a group cut short keeps the whole bytes it holds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "System.SysUtils.h"
#include "System.h"

class TBase64Encoding {
 public:
  explicit TBase64Encoding(int32_t CharsPerLine = 76, String LineSeparator = u"\r\n");

  String EncodeBytesToString(const void* Data, size_t Size) const;
  String EncodeBytesToString(const TBytes& Bytes) const { return EncodeBytesToString(Bytes.data(), Bytes.size()); }
  TBytes DecodeStringToBytes(const String& Input) const;

 private:
  int32_t FCharsPerLine;
  String FLineSeparator;
};

// The default encoding (76-character lines joined by CR LF).
const TBase64Encoding& Base64Encoding();
