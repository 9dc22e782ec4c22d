// How a video carries its alpha channel: found automatically, in the lower half of the
// picture, or in its right half.
#pragma once

#include <cstdint>

enum TkvVideoAlphaChannelMode : uint8_t { acmAuto, acmTopToBottom, acmSideBySide };
