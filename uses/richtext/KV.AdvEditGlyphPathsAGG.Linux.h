// The glyph outline cache of the anti-aliased renderer: outlines as agg::path_storage
// (AGG 2.6), each contour closed with a line back to its start when it ends elsewhere.
#pragma once

#include <agg_path_storage.h>

#include <memory>
#include <vector>

#include "KV.AdvEditTrueTypeGlyphs.Linux.h"
#include "KV.DPIHelper.h"

class TaeTextAttributes;

// A cached outline: the vertices and commands of its path storage, a few hundred bytes
// where a storage holds blocks of several kilobytes; a copy is built from them in one pass.
// Coordinates are kept as floats, which hold FreeType's 26.6 values exactly; an outline
// with one that a float would change keeps doubles instead.
struct TaeAggGlyphVertices {
  template <typename F>
  struct TVertex {
    F X, Y;
    unsigned Cmd;
  };
  std::vector<TVertex<float>> Vertices;
  std::vector<TVertex<double>> WideVertices;
};

class TaeTrueTypeWinGlyphToAggPath {
 public:
  TaeTrueTypeWinGlyphToAggPath() = delete;
  // The outline of a glyph of a run, in OverrideFont when it is not empty (a fallback
  // font), else the run's font; a new storage the caller owns.
  static std::unique_ptr<agg::path_storage> CreateGlyphPathDataAGG(const TaeTextAttributes& Attributes,
                                                                   const String& OverrideFont,
                                                                   const Ref<IkvDPIHelper>& DPIHelper,
                                                                   uint32_t GlyphIndex, bool Hinting);
  static void Clean();  // 800, 500
  static void Clear();
  static int64_t GetCacheHits();
  static int64_t GetCacheMisses();
  static int64_t GetCacheCreateCollisions();
  static int32_t GetCacheCount();
  static TaeTrueTypeGlyphPaths<agg::path_storage, TaeAggGlyphVertices>& Cache();
};
