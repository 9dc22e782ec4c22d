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
// with one that a float would change keeps doubles instead. One allocation holds the
// entry and its vertices.
class TaeAggGlyphVertices {
 public:
  template <typename F>
  struct TVertex {
    F X, Y;
    unsigned Cmd;
  };
  using TNarrow = TVertex<float>;
  using TWide = TVertex<double>;
  static std::unique_ptr<TaeAggGlyphVertices> Create(const TNarrow* Vertices, size_t Count);
  static std::unique_ptr<TaeAggGlyphVertices> CreateWide(const TWide* Vertices, size_t Count);
  // Path's vertices as floats; nullptr when a coordinate is not a float.
  static std::unique_ptr<TaeAggGlyphVertices> CreateNarrow(const agg::path_storage& Path);
  static void operator delete(void* P) noexcept { ::operator delete(P); }
  TaeAggGlyphVertices(const TaeAggGlyphVertices&) = delete;
  TaeAggGlyphVertices& operator=(const TaeAggGlyphVertices&) = delete;

  size_t Count() const noexcept { return FCount; }
  bool Wide() const noexcept { return FWide; }
  const TNarrow* Narrow() const noexcept { return reinterpret_cast<const TNarrow*>(this + 1); }
  const TWide* WideVertices() const noexcept { return reinterpret_cast<const TWide*>(this + 1); }

 private:
  TaeAggGlyphVertices(size_t ACount, bool AWide) noexcept : FCount(ACount), FWide(AWide) {}
  template <typename TV>
  static std::unique_ptr<TaeAggGlyphVertices> Make(const TV* Vertices, size_t Count, bool Wide);
  // The vertices follow at the next multiple of 16 bytes.
  alignas(16) size_t FCount;
  bool FWide;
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
