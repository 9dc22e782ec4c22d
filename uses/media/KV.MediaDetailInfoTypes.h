// The facts of a media file, and what a frame grab is asked for.
#pragma once

#include <cstdint>

#include "KV.VideoAlphaChannelTypes.h"
#include "System.h"

class TkvBitmap;

struct TkvMediaDetailInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  int64_t Duration = 0;  // 100-ns units
  int32_t vStreamCount = 0;
  int32_t aStreamCount = 0;
  // Codec identifiers; -1 none.
  int32_t vStreamType = 0;
  int32_t aStreamType = 0;
  int32_t aStreamProfile = 0;
};
using PkvMediaDetailInfo = TkvMediaDetailInfo*;

struct TkvMediaDetailInput {
  String FileName;
  int64_t StartPos = -1;        // 100-ns units; -1 lets the grab choose
  TkvBitmap* Bitmap = nullptr;  // nil: details only
  TkvVideoAlphaChannelMode AlphaChannelMode = acmAuto;
  PkvMediaDetailInfo PMediaDetailInfo = nullptr;
  int32_t Width = 0;  // the video's frame size, filled on the way
  int32_t Height = 0;
};
