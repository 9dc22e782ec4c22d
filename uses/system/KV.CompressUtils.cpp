#include "KV.CompressUtils.h"

#include "System.ZLib.h"

#include <cstring>

namespace {

constexpr uint32_t kTrailerMagic = 0x04034B51;
constexpr int32_t kTrailerSize = 10;

uint32_t ReadU32LE(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

// The stored size is only a first guess for the output buffer: it comes from the
// file, so ZDecompressStr caps what it allocates up front, and the output itself
// stops at kMaxInflatedSize whatever the stream claims.
RawByteString Inflate(const uint8_t* Data, int32_t N, uint32_t StoredSize) {
  return ZDecompressStr(std::string_view(reinterpret_cast<const char*>(Data), static_cast<size_t>(N - kTrailerSize)),
                        StoredSize, kMaxInflatedSize, kMaxInflatedSize);
}

}  // namespace

uint32_t TrailerUncompressedSize(const void* Data, int32_t N) {
  if (!Data || N < 2) return 0;
  const auto* p = static_cast<const uint8_t*>(Data);
  // All arithmetic in 64 bits: N and the trailer field come from outside.
  int64_t t = int64_t(p[N - 2]) | int64_t(p[N - 1]) << 8;
  int64_t h = int64_t(N) - 2 - t;
  if (h < 0 || h + 8 > int64_t(N) - 2) return 0;
  if (ReadU32LE(p + h) != kTrailerMagic) return 0;
  return ReadU32LE(p + h + 4);
}

RawByteString DecompressTrailerString(const RawByteString& S) {
  if (S.size() > static_cast<size_t>(INT32_MAX)) return S;
  auto n = static_cast<int32_t>(S.size());
  uint32_t size = TrailerUncompressedSize(S.data(), n);
  // The zlib stream is everything before a 10-byte trailer; a trailer that
  // leaves no room for it cannot be ours.
  if (size == 0 || n < kTrailerSize) return S;
  return Inflate(reinterpret_cast<const uint8_t*>(S.data()), n, size);
}

RawByteString DecompressTrailerStringEx(const void* Data, int32_t Size, TBytes& Header) {
  if (!Data || Size <= 0) return RawByteString();
  const auto* p = static_cast<const uint8_t*>(Data);
  const size_t hdr = Header.size();
  uint32_t stored = TrailerUncompressedSize(Data, Size);
  if (stored == 0 || Size < kTrailerSize) {
    if (static_cast<size_t>(Size) <= hdr) return RawByteString();
    return RawByteString(reinterpret_cast<const char*>(p) + hdr, static_cast<size_t>(Size) - hdr);
  }
  RawByteString all = Inflate(p, Size, stored);
  if (all.size() < hdr) return RawByteString();
  if (hdr) std::memcpy(Header.data(), all.data(), hdr);
  return all.substr(hdr);
}
