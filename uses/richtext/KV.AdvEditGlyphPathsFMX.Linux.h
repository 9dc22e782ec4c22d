// The glyph outline cache of the formatted items' class-library outline copy: outlines as
// TPathData, each contour closed.
#pragma once

#include "FMX.Graphics.h"

#include <memory>

#include "KV.AdvEditTrueTypeGlyphs.Linux.h"
#include "KV.DPIHelper.h"

class TaeTextAttributes;

class TaeTrueTypeWinGlyphToFMXPath {
 public:
  TaeTrueTypeWinGlyphToFMXPath() = delete;
  // The outline of a glyph of a run in the run's font; new path data the caller owns.
  static std::unique_ptr<TPathData> CreateGlyphPathDataFMX(const TaeTextAttributes& Attributes,
                                                           const Ref<IkvDPIHelper>& DPIHelper, uint32_t GlyphIndex,
                                                           bool Hinting);
  static void Clean();  // 800, 500
  static void Clear();
  static int64_t GetCacheHits();
  static int64_t GetCacheMisses();
  static int64_t GetCacheCreateCollisions();
  static int32_t GetCacheCount();
  static TaeTrueTypeGlyphPaths<TPathData>& Cache();
};
