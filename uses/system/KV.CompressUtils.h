// Strings that may be stored plain or zlib-compressed with a 10-byte trailer:
// zlib stream, then 51 4B 03 04, the uncompressed length (u32 LE) and the
// trailer header length 8 (u16 LE).
#pragma once

#include "System.h"

// The most bytes a compressed string inflates to. Chapter texts and song words are
// far smaller; a stream that inflates past this raises EZDecompressionError.
inline constexpr size_t kMaxInflatedSize = size_t(64) << 20;

// 0 when the N bytes at Data are not a compressed string, else the stored
// uncompressed length.
uint32_t TrailerUncompressedSize(const void* Data, int32_t N);

// The inflated bytes of a compressed string, or S itself when it is not one.
// Raises EZDecompressionError when the trailer is valid but the data is damaged or
// inflates past kMaxInflatedSize.
RawByteString DecompressTrailerString(const RawByteString& S);

// Like DecompressTrailerString, but the first Header.size() bytes of the result
// are copied into Header and the rest is returned. An inflated result shorter
// than Header gives an empty result (Header untouched). Bytes that are not a
// compressed string are returned after their first Header.size() bytes, with
// Header left as it was.
RawByteString DecompressTrailerStringEx(const void* Data, int32_t Size, TBytes& Header);
