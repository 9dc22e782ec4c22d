// Test support: what the fake network video runtime (a shared object the tests build and copy
// under the runtime's seven library names) recorded. The test reaches the loaded copy's record
// through FakeNDI_Record, looked up with dlsym in the main library.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "KV.NewTekNDI.h"

struct FakeNDIVideoCall {
  NDIlib_video_frame_v2_t Frame;  // p_data as it was given
  bool Async = false;
  bool HasFrame = false;
  uint64_t Sum = 0;  // of every byte of the frame: the runtime reads the whole buffer
  int64_t TimeUS = 0;
};

struct FakeNDIAudioCall {
  NDIlib_audio_frame_v2_t Frame;
  std::vector<float> Samples;  // no_channels planes of no_samples
  int64_t TimeUS = 0;
};

struct FakeNDIRecord {
  std::mutex Lock;
  // Set by the test before the runtime is used.
  bool InitializeResult = true;
  bool FailCreate = false;
  // What the runtime was asked (under Lock).
  std::vector<std::string> Calls;
  // Instances made and not destroyed yet.
  int32_t Live = 0;
  std::string Name, Groups;
  bool ClockVideo = false, ClockAudio = false;
  std::string Metadata;
  int32_t MetadataLength = 0;
  int64_t MetadataTimecode = 0;
  std::vector<FakeNDIVideoCall> Video;
  std::vector<uint8_t> LastPixels;  // of the last frame sent
  std::vector<FakeNDIAudioCall> Audio;
  int64_t AudioStartUS = 0;
  // Video frames sent with a picture: a pixel whose colour is not black.
  int32_t PictureFrames = 0;
  // Sends (video or audio) inside the runtime right now.
  int32_t InFlight = 0;
  // Set by the test: the next video send waits inside the runtime (VideoHeld true) until the
  // test sets ReleaseVideo (at most 20 s). Changed is signalled with each of them.
  bool HoldVideo = false;
  bool VideoHeld = false;
  bool ReleaseVideo = false;
  std::condition_variable Changed;
};

using FakeNDIRecordFn = FakeNDIRecord* (*)();

#ifndef LMR_NDI_RECORDS_ONLY
#include <dlfcn.h>

#include <filesystem>

namespace lmrtest {

// Copies the fake runtime into Dir under the names of the library positions given (each a
// file of its own), the main library from the build without its last entry point when Short.
inline void MakeFakeNDIRuntime(const std::string& Dir, const std::vector<int32_t>& Positions, bool Short = false) {
  namespace fs = std::filesystem;
  fs::create_directories(Dir);
  for (int32_t P : Positions) {
    const std::string Name = UTF16ToUTF8(NDILibraryNames[P]) + ".so";
    fs::copy_file(P == NDILibraryCount - 1 && Short ? LMR_FAKE_NDI_SHORT : LMR_FAKE_NDI, fs::path(Dir) / Name,
                  fs::copy_options::overwrite_existing);
  }
}

inline std::vector<int32_t> AllNDILibraries() { return {0, 1, 2, 3, 4, 5, 6}; }

// The record of the main library loaded from Dir; nullptr while it is not loaded.
inline FakeNDIRecord* FakeNDIRecordOf(const std::string& Dir) {
  const std::string Path = Dir + "/" + UTF16ToUTF8(NDILibraryNames[NDILibraryCount - 1]) + ".so";
  void* H = dlopen(Path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!H) return nullptr;
  auto Fn = reinterpret_cast<FakeNDIRecordFn>(dlsym(H, "FakeNDI_Record"));
  dlclose(H);
  return Fn ? Fn() : nullptr;
}

}  // namespace lmrtest
#endif
