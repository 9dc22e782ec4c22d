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

// Marks every data pack (private stream 1, audio and video) of the copy's VOB files as
// scrambled, as the packs of a protected disc are.
inline void ScrambleDataPacks(const std::string& Folder) {
  for (const char* File : {"VIDEO_TS.VOB", "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_02_1.VOB"}) {
    const std::string Path = Folder + File;
    if (!std::filesystem::exists(Path)) continue;
    std::string Bytes = ReadFileBytes(Path);
    for (size_t At = 0; At + 2048 <= Bytes.size(); At += 2048) {
      const uint8_t Id = uint8_t(Bytes[At + 17]);
      if ((uint8_t(Bytes[At + 13]) & 7) == 0 && (Id == 0xBD || (Id >= 0xC0 && Id <= 0xEF))) Bytes[At + 20] |= 0x10;
    }
    WriteFileBytes(Path, Bytes);
  }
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
