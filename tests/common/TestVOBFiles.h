// Test support: VOB files of numbered packs, each pack telling which file and which pack
// of it it is, so that a read can be checked against where it came from.
#pragma once

#include <cstdint>
#include <string>

#include "TestRoot.h"

namespace lmrtest {

// Pack Index of file FileTag: bytes 0..3 the tag, 4..7 the index (big-endian), the rest a
// pattern of both.
inline std::string NumberedPack(uint32_t FileTag, uint32_t Index) {
  std::string Pack(2048, '\0');
  for (int I = 0; I < 4; ++I) {
    Pack[size_t(I)] = char(FileTag >> (24 - 8 * I));
    Pack[size_t(4 + I)] = char(Index >> (24 - 8 * I));
  }
  for (size_t I = 8; I < Pack.size(); ++I) Pack[I] = char((I * 31 + FileTag * 7 + Index) & 0xFF);
  return Pack;
}

// Writes Count numbered packs of FileTag to Path (UTF-8), then Extra bytes of a partial pack.
inline void WriteVOBFile(const std::string& Path, uint32_t FileTag, uint32_t Count, size_t Extra = 0) {
  std::string Bytes;
  Bytes.reserve(Count * 2048 + Extra);
  for (uint32_t I = 0; I < Count; ++I) Bytes += NumberedPack(FileTag, I);
  Bytes.append(Extra, '\x5A');
  WriteFileBytes(Path, Bytes);
}

}  // namespace lmrtest
