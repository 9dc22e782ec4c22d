// Text flowing inside a shape: TkvPolygonWrap turns an outline given as polygons into the
// rectangles in which successive lines of text of a given height and minimum width fit.
// Beside it the polygon and rectangle tests of hit testing and selection, and the FNV-1a
// 32-bit hashing with which layout inputs are fingerprinted across the program.
//
// Polygons are point lists (TPolygon); a PolygonPointBreak point separates sub-paths (no
// edge joins the points either side of it). Points are equal by TPointF's equality.
// Arithmetic is in single precision; SameValue below means |a − b| ≤ 0.0001. The edges
// of a polygon run from each point to the next, none from the last back to the first,
// while PtInPolygon closes the polygon.
//
// A wrap is immutable after construction but for its margins, which take part in its
// hash; clones share the polygon, bounds and edge arrays. A wrap may be read from several
// threads at once; margins are set by its owner before it is shared.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FMX.Graphics.h"
#include "System.Math.Vectors.h"
#include "System.Types.h"
#include "System.Variants.h"
#include "System.h"

using TkvPolygons = std::vector<TPolygon>;

// One edge of a polygon: its two points and the normalised rectangle they span.
struct TkvPolygonEdge {
  TPointF Pt1;
  TPointF Pt2;
  TRectF Bounds;

  // Both points lie in Rect (x ≥ Left, x < Right, y ≥ Top, y < Bottom).
  bool IsContainedBy(const TRectF& Rect) const noexcept { return Rect.Contains(Pt1) && Rect.Contains(Pt2); }
};

class IkvPolygonWrap : public virtual IInterface {
 public:
  virtual TRectF GetBounds() = 0;
  // The polygons' hash updated with the margins' 16 bytes.
  virtual uint32_t GetFNVHash() = 0;
  // Some polygon has an edge ending at its fourth point or later.
  virtual bool GetValid() = 0;
  virtual Ref<IkvPolygonWrap> Clone() = 0;
  // The first line rectangle from the top; (0, 0, 0, 0) and Z −1 when none. Z is the
  // index of the polygon whose fill holds the rectangle.
  virtual TRectF GetFirstFitRect(float Height, float MinWidth, int32_t& Z) = 0;
  // The next line rectangle at or after TopLeft: further right on the same line, then on
  // lines below. AdvanceYByHeight: when the line is exhausted, the next one tried is a
  // text height further down before the search steps. RecalculatingFromTopLeft: TopLeft
  // is already inside the margins and only its own line is searched.
  virtual TRectF GetNextFitRect(const TPointF& TopLeft, float Height, float MinWidth, int32_t& Z, bool AdvanceYByHeight,
                                bool RecalculatingFromTopLeft) = 0;
  virtual std::vector<TRectF> GetAllFitRects(float Height, float MinWidth) = 0;
  virtual const TkvPolygons& GetPolygons() = 0;
  // Pt lies in the bounds (half-open) and in some polygon with index MinZ or more.
  virtual bool IsPtInPolygons(const TPointF& Pt, int32_t MinZ) = 0;
  // Rect lies in polygon Z's bounds (edges included) and inside polygon Z, and meets none
  // of the polygons after Z but the last one.
  virtual bool RectFitsInFill(const TRectF& Rect, int32_t Z) = 0;
  // The wrap is one axis-aligned rectangle.
  virtual bool IsNonRotatedRectangle() = 0;
  // Margins are amounts (Left, Top, Right, Bottom), not a rectangle; all 0 at first.
  virtual void SetMargins(float Left, float Top, float Right, float Bottom) = 0;
  virtual void SetMargins(const TRectF& Margins) = 0;
  virtual TRectF GetMargins() = 0;
  // Same hash.
  virtual bool IsEqual(const Ref<IkvPolygonWrap>& Src) = 0;
};

class TkvPolygonWrap : public TInterfacedObject, public IkvPolygonWrap {
 public:
  explicit TkvPolygonWrap(const TkvPolygons& SourcePolygons);
  // The polygons transformed by Matrix (TransformPolygons).
  TkvPolygonWrap(const TkvPolygons& SourcePolygons, const TMatrix& Matrix);
  explicit TkvPolygonWrap(const TkvPolygonWrap& CloneFrom);

  // Copies every field; the arrays are shared.
  void Assign(const TkvPolygonWrap& Source);

  TRectF GetBounds() override { return FBounds; }
  uint32_t GetFNVHash() override;
  bool GetValid() override { return FValid; }
  Ref<IkvPolygonWrap> Clone() override;
  TRectF GetFirstFitRect(float Height, float MinWidth, int32_t& Z) override;
  TRectF GetNextFitRect(const TPointF& TopLeft, float Height, float MinWidth, int32_t& Z, bool AdvanceYByHeight,
                        bool RecalculatingFromTopLeft) override;
  std::vector<TRectF> GetAllFitRects(float Height, float MinWidth) override;
  const TkvPolygons& GetPolygons() override { return *FPolygons; }
  bool IsPtInPolygons(const TPointF& Pt, int32_t MinZ) override;
  bool RectFitsInFill(const TRectF& Rect, int32_t Z) override;
  bool IsNonRotatedRectangle() override { return FNonRotRect; }
  void SetMargins(float Left, float Top, float Right, float Bottom) override;
  void SetMargins(const TRectF& Margins) override { FMargin = Margins; }
  TRectF GetMargins() override { return FMargin; }
  bool IsEqual(const Ref<IkvPolygonWrap>& Src) override;

 protected:
  // The steps of the search, for classes that search the lines another way.
  //
  // Where the horizontal line through Pt crosses polygon Z to the right of Pt; with
  // InsideCheck, a Pt inside the polygon stays where it is.
  bool ScanLineCrossing(TPointF& Pt, int32_t Z, bool InsideCheck) const;
  bool FindFillStart(TPointF& Pt, int32_t& Z) const;
  bool FindFillEnd(TPointF& Pt, int32_t MinZ) const;
  void FitRectAt(TRectF& Rect, const TPointF& Start, const TPointF& Size, int32_t Z, float& NextX);
  // A fill start on the line at (Left, Y) whose free rectangle is at least Size.X wide.
  bool LineFits(float Y, const TPointF& Size);

 private:
  // A polygon's edges by horizontal band: a scan line or a line rectangle visits only
  // the edges at its height. Each band lists the indices of the edges whose y-extent
  // touches it, in edge order.
  struct TEdgeBands {
    float Top = 0;
    float BandHeight = 1;
    std::vector<std::vector<uint32_t>> Bands;
    int32_t BandOf(float Y) const noexcept;
    // The edges touching [Y0, Y1], in edge order (the band's own list, or Scratch).
    const std::vector<uint32_t>& Between(float Y0, float Y1, std::vector<uint32_t>& Scratch) const;
  };

  void BuildEdges();
  // The edges of polygon Z that a scan at height Y takes into account, and those whose
  // y-extent touches [Y0, Y1], in edge order; cached per thread for the last height asked.
  const std::vector<uint32_t>& EdgesOnLine(size_t Z, float Y) const;
  const std::vector<uint32_t>& EdgesBetween(size_t Z, float Y0, float Y1) const;
  // PtInPolygon on polygon Z through its edges at Pt's height.
  bool PtInPolygonAt(const TPointF& Pt, size_t Z) const;

  std::shared_ptr<const TkvPolygons> FPolygons;
  TRectF FBounds;
  std::shared_ptr<const std::vector<TRectF>> FPolygonBounds;
  std::shared_ptr<const std::vector<std::vector<TkvPolygonEdge>>> FEdges;
  TRectF FMargin;
  uint32_t FPolygonHash = 0;
  bool FValid = false;
  bool FNonRotRect = false;
  std::shared_ptr<const std::vector<TEdgeBands>> FEdgeBands;
  // Names the edge arrays (shared by clones) in the per-thread caches.
  uint64_t FId = 0;
};

// Even-odd rule over the closed polygon (the last point joined to the first); false for
// fewer than 3 points. Edges touching a break point take no part.
bool PtInPolygon(const TPointF& Pt, const TPolygon& Polygon);
// The point of the polygon's segments (no closing segment) nearest to Pt and its distance
// (65535 and (0, 0) when there is no segment).
TPointF NearestPointOnPolygon(const TPointF& Pt, const TPolygon& Polygon, float& Distance);
// Rect's top-left corner is inside the polygon, or some segment (no closing segment, none
// across a break) ends inside Rect or crosses it.
bool RectIntersectsPolygon(const TRectF& Rect, const TPolygon& Polygon);
// Rect's top-left corner is inside and no segment ends in or crosses Rect.
bool RectInsidePolygon(const TPolygon& Polygon, const TRectF& Rect);
// The path flattened with flatness 10: a break point before each figure after the first;
// each closed figure ends on its start point.
TPolygon PathToPolygon(const TPathData* Path);
// Where the line through P1 and P2 meets the line through P3 and P4; false when they are
// parallel (the determinant is exactly 0).
bool LineIntersection(const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& P4, TPointF& Pt);
// Rect's corners (top-left, top-right, bottom-right, bottom-left, top-left again) turned by
// Angle degrees about Center (x' = x·cos − y·sin, y' = x·sin + y·cos).
TPolygon RotatedRectPolygon(const TRectF& Rect, float Angle, const TPointF& Center);
bool RectIntersectsRotatedRect(const TRectF& Rect, const TRectF& Other, float Angle, const TPointF& Center);
// The same, turned about Other's centre.
bool RectIntersectsRotatedRectC(const TRectF& Rect, const TRectF& Other, float Angle);
// Every point times Matrix; break points stay as they are.
TkvPolygons TransformPolygons(const TkvPolygons& Polygons, const TMatrix& Matrix);
// 1 left of Rect, else 2 right of it; plus 8 above, else 4 below; a coordinate within
// SameValue of a border counts as inside.
int32_t ClipOutCode(const TPointF& Pt, const TRectF& Rect);
// Cohen-Sutherland: moves the ends of the segment onto Rect's borders (bottom, top,
// right, left, tested in that order); false when nothing of it is inside (both ends
// share an outside code).
bool ClipSegmentToRect(TPointF& P1, TPointF& P2, const TRectF& Rect);

// The offset basis 2166136261 (0x811C9DC5).
constexpr uint32_t FNVHashInit() noexcept { return 2166136261u; }
// For each of Count bytes in order: Hash := (Hash xor byte) × 16777619, modulo 2^32;
// nothing happens when Count is 0 or negative.
void FNVHashUpdate(const void* Data, int32_t Count, uint32_t& Hash) noexcept;
// The value's text (empty for Null): an empty text hashes the bytes FF FF 1F 00, any
// other its UTF-16 code units as little-endian byte pairs.
void FNVHashUpdateVariant(const Variant& Value, uint32_t& Hash);
