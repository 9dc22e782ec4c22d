// The picture formats an output can be published in on the network video link, their settings
// and the order the options list shows them in.
#pragma once

#include <cstdint>

#include "System.h"

enum TkvNewTekFormat : uint8_t {
  ntfNTSC1920x1080_29,
  ntfNTSC1920x1080_24,
  ntfNTSC1280x720_60,
  ntfNTSC720x480_29,
  ntfPAL1920x1080_25,
  ntfPAL1280x720_50,
  ntfPAL720x576_25,
  ntfNTSC1920x1080_60,
  ntfPAL1920x1080_50
};

inline constexpr int32_t NewTekFormatCount = 9;

struct TkvNewTekSettings {
  int32_t xres = 0;
  int32_t yres = 0;
  int32_t frame_rate_n = 0;
  int32_t frame_rate_d = 0;
  bool progressive = false;
  float aspect_ratio = 0;
  bool audio_enabled = false;
  int32_t no_channels = 0;
  int32_t sample_rate = 0;
};

// The settings of a format value; any value that names no format gives those of the first.
TkvNewTekSettings NewTekFormatToSettings(int32_t Format);

// The formats in the order of the options list, and their captions there.
extern const TkvNewTekFormat NewTekFormatOrder[NewTekFormatCount];
extern const char16_t* const NewTekFormatCaptions[NewTekFormatCount];

// The position of Format in the options list; 0 when it is not listed.
int32_t NewTekFormatToIndex(int32_t Format);
