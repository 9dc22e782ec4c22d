// Shared enumerations of the capture devices: the pixel layouts a capture input delivers, the
// field order of its frames and the directions a device serves.
#pragma once

#include <cstdint>

#include "System.h"

// Capture pixel layouts; stored ordinals, keep the order.
enum TkvColorSpace : uint8_t {
  vfUnknown,
  vfI420,
  vfYV12,
  vfNV12,
  vfHDYC,
  vfUYVY,
  vfYUY2,
  vfYVYU,
  vfBGRX,
  vfRGBX,
  vfARGB,
  vfRGB24,
  vfY800,
  vfMJPG,
  vfH265,
  vfH264,
  vfV210,
  vfR210
};

// The field order of a capture input's frames; stored by its ordinal, keep the order.
enum class TkvFieldDominance : uint8_t { Unknown, Lower, Upper, Progressive, ProgressiveSegmented };

// The directions a capture device serves; a listener of device changes names the ones it
// wants to hear about.
enum TkvDeviceType : uint8_t { dtInput, dtOutput };
using TkvDeviceTypes = TSet<TkvDeviceType>;
