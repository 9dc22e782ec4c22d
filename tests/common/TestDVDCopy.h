// Test support: copies of the authored DVD's VIDEO_TS folder that a test may damage, and
// big-endian patches of their files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "TestDVDDisc.h"
#include "TestRoot.h"

namespace lmrtest {

// A fresh copy of the authored VIDEO_TS folder; returns the copy's folder with a trailing "/".
inline std::string CopyVideoTS(const std::string& Prefix = "dvd") {
  const std::string Root = MakeTempDir(Prefix);
  std::filesystem::copy(AuthoredVideoTS(), Root + "/VIDEO_TS", std::filesystem::copy_options::recursive);
  return Root + "/VIDEO_TS/";
}

inline uint32_t Get32(const std::string& B, size_t At) {
  return (uint32_t(uint8_t(B[At])) << 24) | (uint32_t(uint8_t(B[At + 1])) << 16) | (uint32_t(uint8_t(B[At + 2])) << 8) |
         uint8_t(B[At + 3]);
}
inline uint16_t Get16(const std::string& B, size_t At) {
  return uint16_t((uint32_t(uint8_t(B[At])) << 8) | uint8_t(B[At + 1]));
}
inline void Put32(std::string& B, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + size_t(I)] = char(V >> (24 - 8 * I));
}
inline void Put16(std::string& B, size_t At, uint16_t V) {
  B[At] = char(V >> 8);
  B[At + 1] = char(V);
}

}  // namespace lmrtest
