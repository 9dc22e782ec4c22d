/*
 * Finds rectangles, such as lines of text, that fit into the filled area of a set of polygons. The
 * constructors store the polygons and BuildEdges derives edges, bounds, height bands and a hash
 * from them; copies share these tables. GetNextFitRect drives the search: FindFillStart finds
 * where fill begins on a line, FitRectAt measures and cuts the free span there, and both rest on
 * ScanLineCrossing. Edge lists are cached per thread under the id that BuildEdges hands out, so
 * new tables need a new id. The free functions below supply the point, segment and rectangle tests
 * and the hashing.
 */
#include "KV.PolygonWrap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The tolerance is absolute. From 1024 up, neighbouring floats lie more than 1e-4 apart, so there
// the test amounts to plain equality.
bool SameValue(float A, float B) noexcept { return std::fabs(double(A) - double(B)) <= 1e-4; }

// Numbers the edge arrays for the per-thread caches.
std::atomic<uint64_t> NextWrapId{1};

bool IsBreak(const TPointF& P) noexcept { return P == PolygonPointBreak; }

// V moved forward by By (> 0), or to the next float up where adding By no longer changes
// V (from about 1.7e7 on for the small steps of the search): every step of a search moves.
float StepPast(float V, float By) noexcept {
  const float Next = V + By;
  // 20000 + 0.0001 rounds back to 20000, as floats there lie about 0.002 apart; the result is then
  // the next float, about 20000.002.
  return By > 0 && !(Next > V) ? std::nextafter(V, std::numeric_limits<float>::infinity()) : Next;
}

// Left < Right with the two not within SameValue of each other.
bool IsOpen(const TRectF& R) noexcept { return R.Left < R.Right && !SameValue(R.Left, R.Right); }

// The raw bits are hashed, so 0 and -0 give different hashes although they compare equal.
void HashPoint(const TPointF& P, uint32_t& Hash) noexcept {
  uint8_t Bytes[8];
  std::memcpy(Bytes, &P.X, 4);  // little-endian, as the hash is defined
  std::memcpy(Bytes + 4, &P.Y, 4);
  FNVHashUpdate(Bytes, 8, Hash);
}

TRectF NormalizedRect(const TPointF& A, const TPointF& B) noexcept {
  return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

void Extend(TRectF& R, const TPointF& P) noexcept {
  R.Left = std::min(R.Left, P.X);
  R.Top = std::min(R.Top, P.Y);
  R.Right = std::max(R.Right, P.X);
  R.Bottom = std::max(R.Bottom, P.Y);
}

// The condition of the rectangle tests: some segment between consecutive non-break
// points ends inside Rect or keeps a part when clipped to it.
bool SomeSegmentMeetsRect(const TRectF& Rect, const TPolygon& Polygon) {
  // The pair from the last point back to the first is not tested here, while PtInPolygon does take
  // it. An outline therefore has to repeat its first point for its closing side to count.
  for (size_t I = 1; I < Polygon.size(); ++I) {
    if (IsBreak(Polygon[I - 1]) || IsBreak(Polygon[I])) continue;
    if (Rect.Contains(Polygon[I])) return true;
    TPointF A = Polygon[I - 1], B = Polygon[I];
    if (ClipSegmentToRect(A, B, Rect)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvPolygonWrap
// ---------------------------------------------------------------------------

TkvPolygonWrap::TkvPolygonWrap(const TkvPolygons& SourcePolygons)
    : FPolygons(std::make_shared<const TkvPolygons>(SourcePolygons)) {
  BuildEdges();
}

TkvPolygonWrap::TkvPolygonWrap(const TkvPolygons& SourcePolygons, const TMatrix& Matrix)
    : FPolygons(std::make_shared<const TkvPolygons>(TransformPolygons(SourcePolygons, Matrix))) {
  BuildEdges();
}

TkvPolygonWrap::TkvPolygonWrap(const TkvPolygonWrap& CloneFrom) : TInterfacedObject(), IkvPolygonWrap() {
  Assign(CloneFrom);
}

void TkvPolygonWrap::Assign(const TkvPolygonWrap& Source) {
  // Copying the pointers shares the tables. BuildEdges fills new tables before it stores them and
  // does not alter stored ones, so a copy stays valid whatever becomes of its source. The margins
  // are copied by value and can then differ.
  FPolygons = Source.FPolygons;
  FBounds = Source.FBounds;
  FPolygonBounds = Source.FPolygonBounds;
  FEdges = Source.FEdges;
  FMargin = Source.FMargin;
  FPolygonHash = Source.FPolygonHash;
  FValid = Source.FValid;
  FNonRotRect = Source.FNonRotRect;
  FEdgeBands = Source.FEdgeBands;
  // The id stands for the edge tables, which are the same here, so the copy can use the cached
  // lists of its source. Margins play no part in those lists.
  FId = Source.FId;
}

int32_t TkvPolygonWrap::TEdgeBands::BandOf(float Y) const noexcept {
  // With Top 10, a band height of 5 and three bands, Y = 17 gives band 1 and Y = 100 is held to
  // band 2. Heights outside the polygon thus land in an end band, so callers still have to test
  // the edges' own extents. The range is checked as float because converting an oversized float to
  // an integer is undefined.
  const float B = std::floor((Y - Top) / BandHeight);
  if (!(B > 0)) return 0;  // NaN included
  return B >= float(Bands.size()) ? int32_t(Bands.size()) - 1 : int32_t(B);
}

const std::vector<uint32_t>& TkvPolygonWrap::TEdgeBands::Between(float Y0, float Y1,
                                                                 std::vector<uint32_t>& Scratch) const {
  const int32_t B0 = BandOf(Y0), B1 = BandOf(Y1);
  // One band needs no merging, so its own list is returned and Scratch stays untouched; the caller
  // has to tell the two results apart.
  if (B0 == B1) return Bands[size_t(B0)];
  Scratch.clear();
  for (int32_t B = B0; B <= B1; ++B) Scratch.insert(Scratch.end(), Bands[size_t(B)].begin(), Bands[size_t(B)].end());
  // An edge is listed in each band it touches. Bands {0, 2} and {2, 3} join to 0, 2, 2, 3 and
  // leave 0, 2, 3. The ascending order matters as well, since the cuts in FitRectAt depend on it.
  std::sort(Scratch.begin(), Scratch.end());
  Scratch.erase(std::unique(Scratch.begin(), Scratch.end()), Scratch.end());
  return Scratch;
}

Ref<IkvPolygonWrap> TkvPolygonWrap::Clone() { return Ref<IkvPolygonWrap>(new TkvPolygonWrap(*this)); }

void TkvPolygonWrap::BuildEdges() {
  const TkvPolygons& Polygons = *FPolygons;
  FValid = false;
  FBounds = TRectF();
  FPolygonHash = FNVHashInit();
  FNonRotRect = false;
  auto Bounds = std::make_shared<std::vector<TRectF>>(Polygons.size());
  auto Edges = std::make_shared<std::vector<std::vector<TkvPolygonEdge>>>(Polygons.size());
  // The corners of a single polygon; collection is off (5) with several polygons.
  TPointF Corners[4];
  int32_t CornerCount = Polygons.size() == 1 ? 0 : 5;
  bool BoundsStarted = false;
  for (size_t J = 0; J < Polygons.size(); ++J) {
    const TPolygon& P = Polygons[J];
    size_t K = 0;
    while (K < P.size() && IsBreak(P[K])) HashPoint(P[K++], FPolygonHash);
    // A polygon with no real points keeps its slot, so that indices agree across all tables, but
    // adds nothing to FBounds.
    if (K == P.size()) {
      (*Bounds)[J] = TRectF();
      continue;
    }
    HashPoint(P[K], FPolygonHash);
    TPointF Prev = P[K];
    TRectF& PB = (*Bounds)[J];
    PB = TRectF(Prev, Prev);
    // The total bounds start from the first real point. Growing them from the empty rectangle
    // would pull the origin into them.
    if (!BoundsStarted) {
      FBounds = PB;
      BoundsStarted = true;
    }
    if (CornerCount == 0) Corners[CornerCount++] = Prev;
    std::vector<TkvPolygonEdge>& E = (*Edges)[J];
    bool AfterBreak = false;
    for (size_t I = K + 1; I < P.size(); ++I) {
      const TPointF& Pt = P[I];
      HashPoint(Pt, FPolygonHash);
      if (IsBreak(Pt)) {
        AfterBreak = true;
        continue;
      }
      // The first point after a break starts a new part and gets no edge leading to it: A, B,
      // break, C, D gives the edges AB and CD.
      if (AfterBreak) {
        Prev = Pt;
        AfterBreak = false;
        continue;
      }
      E.push_back({Prev, Pt, NormalizedRect(Prev, Pt)});
      Prev = Pt;
      if (CornerCount < 4) Corners[CornerCount++] = Pt;
      // Needs an edge that ends at index 3 or later, with breaks counted in the index. A triangle
      // written A, B, C, A passes; A, B, C alone does not.
      if (I > 2) FValid = true;
      Extend(PB, Pt);
      Extend(FBounds, Pt);
    }
  }
  if (CornerCount == 4) {
    auto Dist = [](const TPointF& A, const TPointF& B) {
      const float DX = A.X - B.X, DY = A.Y - B.Y;
      return std::sqrt(DX * DX + DY * DY);
    };
    auto IsCorner = [&](const TPointF& P) {
      return std::any_of(std::begin(Corners), std::end(Corners), [&](const TPointF& C) { return C == P; });
    };
    // Equal diagonals alone are not enough: a square turned by 45 degrees has them too. It fails
    // because the corners of its bounds are not among its points.
    FNonRotRect = Dist(Corners[0], Corners[2]) == Dist(Corners[1], Corners[3]) && IsCorner(FBounds.TopLeft()) &&
                  IsCorner(TPointF(FBounds.Right, FBounds.Top)) && IsCorner(TPointF(FBounds.Left, FBounds.Bottom)) &&
                  IsCorner(FBounds.BottomRight());
  }
  // About four edges a band, at most 256 bands a polygon.
  auto Bands = std::make_shared<std::vector<TEdgeBands>>(Polygons.size());
  for (size_t J = 0; J < Polygons.size(); ++J) {
    const std::vector<TkvPolygonEdge>& E = (*Edges)[J];
    TEdgeBands& EB = (*Bands)[J];
    const TRectF& PB = (*Bounds)[J];
    // 40 edges give 10 bands, 3 edges still give one and 5000 are held to 256. There is always at
    // least one band, which BandOf relies on when it clamps.
    const size_t Count = std::clamp<size_t>(E.size() / 4, 1, 256);
    EB.Top = PB.Top;
    // A flat polygon has no height; the 1 keeps BandOf from dividing by zero.
    EB.BandHeight = PB.Height() > 0 ? PB.Height() / float(Count) : 1;
    EB.Bands.resize(Count);
    // Edges are filed with the same BandOf that looks them up, so the band of a height Y holds
    // each edge whose extent includes Y. Going through them in order also leaves each band's list
    // ascending.
    for (size_t T = 0; T < E.size(); ++T)
      for (int32_t B = EB.BandOf(E[T].Bounds.Top), Last = EB.BandOf(E[T].Bounds.Bottom); B <= Last; ++B)
        EB.Bands[size_t(B)].push_back(uint32_t(T));
  }
  FPolygonBounds = std::move(Bounds);
  FEdges = std::move(Edges);
  FEdgeBands = std::move(Bands);
  // A fresh id keeps lists cached for other tables from being taken for these. Relaxed ordering is
  // enough, as the number only has to be unique.
  FId = NextWrapId.fetch_add(1, std::memory_order_relaxed);
}

uint32_t TkvPolygonWrap::GetFNVHash() {
  // Continues from the stored hash of the points on a copy, so changed margins show in the result
  // without hashing the points again.
  uint32_t H = FPolygonHash;
  const float M[4] = {FMargin.Left, FMargin.Top, FMargin.Right, FMargin.Bottom};
  uint8_t Bytes[16];
  std::memcpy(Bytes, M, 16);
  FNVHashUpdate(Bytes, 16, H);
  return H;
}

// Equality means equal 32-bit hashes over points and margins; the points themselves are not
// compared. A null Src is unequal.
bool TkvPolygonWrap::IsEqual(const Ref<IkvPolygonWrap>& Src) { return Src && Src->GetFNVHash() == GetFNVHash(); }

void TkvPolygonWrap::SetMargins(float Left, float Top, float Right, float Bottom) {
  // The tables do not depend on the margins, so nothing is rebuilt; the next search and the next
  // hash pick them up.
  FMargin = TRectF(Left, Top, Right, Bottom);
}

namespace {
// The last lists of edges a thread asked for, by wrap and polygon: a line is scanned many
// times at one height while its spans are searched.
struct TEdgeListCache {
  uint64_t Id = 0;
  float Y0 = 0, Y1 = 0;
  bool Valid = false;
  std::vector<uint32_t> Edges;
};
// Slot Z serves polygon Z of whichever wrap asked last. Growing the vector can move the slots, so
// a list returned earlier must not be used after a call for a higher Z.
TEdgeListCache& CacheSlot(std::vector<TEdgeListCache>& Cache, size_t Z) {
  if (Cache.size() <= Z) Cache.resize(Z + 1);
  return Cache[Z];
}
}  // namespace

const std::vector<uint32_t>& TkvPolygonWrap::EdgesOnLine(size_t Z, float Y) const {
  // One cache per thread lets threads search the same wrap without a lock. The returned list lasts
  // until the thread's next call overwrites its slot.
  thread_local std::vector<TEdgeListCache> Cache;
  TEdgeListCache& C = CacheSlot(Cache, Z);
  if (C.Valid && C.Id == FId && C.Y0 == Y) return C.Edges;
  // The tests of the scan that do not depend on where along the line it starts: the edge
  // reaches the line, is not horizontal on it, and is not one of two edges topping a
  // vertex on it.
  const std::vector<TkvPolygonEdge>& E = (*FEdges)[Z];
  const TEdgeBands& EB = (*FEdgeBands)[Z];
  const size_t N = E.size();
  C.Edges.clear();
  for (const uint32_t T : EB.Bands[size_t(EB.BandOf(Y))]) {
    const TkvPolygonEdge& Edge = E[T];
    if (Edge.Bounds.Top > Y) continue;
    // An edge covers its top but not its bottom, so a corner between an upper and a lower edge
    // counts once. With edges from 0 to 10 and from 10 to 20, Y = 10 meets just the second.
    if (Y >= Edge.Bounds.Bottom && Y > Edge.Bounds.Top) continue;
    if (Y == Edge.Pt1.Y && Y == Edge.Pt2.Y) continue;
    // Where two successive edges both start at Y, the line touches the tip of the shape without
    // entering it. Counting them would report fill there.
    if (T > 0 && Edge.Bounds.Top == Y && E[T - 1].Bounds.Top == Y) continue;
    if (T + 1 < N && Edge.Bounds.Top == Y && E[T + 1].Bounds.Top == Y) continue;
    C.Edges.push_back(T);
  }
  C.Id = FId;
  C.Y0 = Y;
  C.Valid = true;
  return C.Edges;
}

const std::vector<uint32_t>& TkvPolygonWrap::EdgesBetween(size_t Z, float Y0, float Y1) const {
  thread_local std::vector<TEdgeListCache> Cache;
  TEdgeListCache& C = CacheSlot(Cache, Z);
  if (C.Valid && C.Id == FId && C.Y0 == Y0 && C.Y1 == Y1) return C.Edges;
  const std::vector<uint32_t>& L = (*FEdgeBands)[Z].Between(Y0, Y1, C.Edges);
  // Between returns either the slot's own list, already filled as scratch, or a band's list, which
  // has to be copied for the cache to hold it. The result covers whole bands, so it can contain
  // edges outside Y0 to Y1.
  if (&L != &C.Edges) C.Edges = L;
  C.Id = FId;
  C.Y0 = Y0;
  C.Y1 = Y1;
  C.Valid = true;
  return C.Edges;
}

bool TkvPolygonWrap::ScanLineCrossing(TPointF& Pt, int32_t Z, bool InsideCheck) const {
  const TRectF& B = (*FPolygonBounds)[size_t(Z)];
  // The scan line ends one unit beyond the polygon's right side, so a crossing on that side still
  // lies before its end.
  const TPointF Far(B.Right + 1, Pt.Y);
  if (Pt.Y < B.Top || Pt.Y >= B.Bottom || Pt.X >= B.Right) {
    Pt = Far;
    return false;
  }
  const std::vector<TkvPolygonEdge>& E = (*FEdges)[size_t(Z)];
  const float X = Pt.X, Y = Pt.Y;
  int32_t Count = 0;
  float MinX = Far.X;
  for (const uint32_t T : EdgesOnLine(size_t(Z), Y)) {
    const TkvPolygonEdge& Edge = E[T];
    if (X >= Edge.Bounds.Right && X > Edge.Bounds.Left) continue;
    TPointF I;
    if (!LineIntersection(Pt, Far, Edge.Pt1, Edge.Pt2, I)) continue;
    // A crossing at X itself does not count. From the left side of a square the right side alone
    // is seen, an odd count, so the point is taken as inside; a search for the end likewise moves
    // on from the border it starts on.
    if (I.X > X) {
      ++Count;
      MinX = std::min(MinX, I.X);
    }
  }
  if (Count == 0) {
    Pt = Far;
    return false;
  }
  // An odd count means that Pt is inside. For a square from 0 to 10, X = 4 sees one crossing: with
  // InsideCheck it stays at 4, without it moves to 10. X = -5 sees two and moves to 0 either way.
  if (!(InsideCheck && Count % 2 == 1)) Pt.X = MinX;
  return true;
}

bool TkvPolygonWrap::FindFillStart(TPointF& Pt, int32_t& Z) const {
  bool Found = false;
  TPointF Best;
  Z = -1;
  for (size_t I = 0; I < FPolygons->size(); ++I) {
    TPointF Q = Pt;
    if (!ScanLineCrossing(Q, int32_t(I), true)) continue;
    if (!Found || Q.X <= Best.X) {  // on equal x the later polygon wins
      Best = Q;
      Z = int32_t(I);
      Found = true;
    }
  }
  if (!Found) {
    Pt.X = FBounds.Right;
    return false;
  }
  Pt = Best;
  return true;
}

// Moves Pt to the next border of polygon MinZ or a later one. Borders of earlier polygons do not
// end the span, and Pt is unchanged when there is none.
bool TkvPolygonWrap::FindFillEnd(TPointF& Pt, int32_t MinZ) const {
  bool Found = false;
  TPointF Best;
  for (size_t I = size_t(std::max(MinZ, 0)); I < FPolygons->size(); ++I) {
    TPointF Q = Pt;
    if (!ScanLineCrossing(Q, int32_t(I), false)) continue;
    if (!Found || Q.X < Best.X) {  // ties keep the earlier polygon
      Best = Q;
      Found = true;
    }
  }
  if (Found) Pt = Best;
  return Found;
}

// Expects Start and Z from FindFillStart. Rect receives the free part of the span, possibly empty
// or narrower than Size.X, so the caller has to check its width; NextX receives the place to go on
// from along the same line.
void TkvPolygonWrap::FitRectAt(TRectF& Rect, const TPointF& Start, const TPointF& Size, int32_t Z, float& NextX) {
  TPointF EndPt = Start;
  if (!FindFillEnd(EndPt, Z)) {
    NextX = FBounds.Right + 1;
    Rect = TRectF();
    return;
  }
  // The span is too narrow even before any cuts, so the search resumes at its end.
  if (Size.X > std::fabs(EndPt.X - Start.X)) {
    NextX = EndPt.X;
    Rect = TRectF();
    return;
  }
  Rect = TRectF(Start.X, Start.Y, EndPt.X, Start.Y + Size.Y);
  NextX = Rect.Right;
  const std::vector<TRectF>& PB = *FPolygonBounds;
  const std::vector<std::vector<TkvPolygonEdge>>& Edges = *FEdges;
  const size_t Count = FPolygons->size();
  // Whole polygons inside the line end it at their left.
  for (size_t I = size_t(Z); I < Count && IsOpen(Rect); ++I)
    if (!PB[I].IsEmpty() && Rect.Contains(PB[I])) {
      Rect.Right = PB[I].Left;
      NextX = std::min(NextX, PB[I].Left);
    }
  // So do edges wholly inside it. Only the edges at the line's height can meet it; they
  // are visited in edge order, as the cuts below depend on it.
  for (size_t I = size_t(Z); I < Count && IsOpen(Rect); ++I) {
    if (!PB[I].IntersectsWith(Rect)) continue;
    for (const uint32_t T : EdgesBetween(I, Rect.Top, Rect.Bottom))
      if (const TkvPolygonEdge& E = Edges[I][T]; E.IsContainedBy(Rect)) {
        Rect.Right = E.Bounds.Left;
        NextX = std::min(NextX, E.Bounds.Right);
      }
  }
  // Edges crossing it cut it from the side they enter.
  for (size_t I = size_t(Z); I < Count && IsOpen(Rect); ++I) {
    if (!PB[I].IntersectsWith(Rect)) continue;
    for (const uint32_t T : EdgesBetween(I, Rect.Top, Rect.Bottom)) {
      const TkvPolygonEdge& E = Edges[I][T];
      if (!IsOpen(Rect)) break;
      if (!E.Bounds.IntersectsWith(Rect)) continue;
      TPointF A = E.Pt1, B = E.Pt2;
      if (!ClipSegmentToRect(A, B, Rect)) continue;
      // The extent of the part of the edge inside Rect decides the cut. In a span from 0 to 100, a
      // part from 80 to 90 sets Right to 80 and NextX to at most 90, a part from 0 to 15 sets Left
      // to 15, and one across the full width leaves nothing.
      const TRectF C = NormalizedRect(A, B);
      if (SameValue(C.Width(), Rect.Width())) {
        Rect.Left = Rect.Right;  // the line is blocked
        NextX = Rect.Right;
      } else if (SameValue(C.Left, Rect.Left)) {
        Rect.Left = C.Right;
      } else {
        Rect.Right = C.Left;
        NextX = std::min(NextX, C.Right);
      }
    }
  }
  // NextX equal to Start.X would make the caller try the same spot again, so it is pushed on by a
  // tiny step.
  if (NextX == Start.X) {
    NextX = StepPast(NextX, 0.0001f);
    return;
  }
  if (Rect.Width() <= 0.0001f) return;
  // A span that survived the cuts can still lie in a hole or outside the fill. Its centre decides:
  // if no polygon from Z on holds it, the span is dropped and the search goes on at its right.
  if (IsPtInPolygons(Rect.CenterPoint(), Z)) return;
  NextX = Rect.Right;
  Rect = TRectF();
}

// Judges a height by the first span from the left bound; spans farther right on that line are not
// tried.
bool TkvPolygonWrap::LineFits(float Y, const TPointF& Size) {
  TPointF P(FBounds.Left, Y);
  int32_t Z;
  if (!FindFillStart(P, Z)) return false;
  TRectF R;
  float NextX;
  FitRectAt(R, P, Size, Z, NextX);
  return R.Width() >= Size.X;
}

TRectF TkvPolygonWrap::GetNextFitRect(const TPointF& TopLeft, float Height, float MinWidth, int32_t& Z,
                                      bool AdvanceYByHeight, bool RecalculatingFromTopLeft) {
  TPointF P = TopLeft;
  TPointF Size;
  // When recalculating, TopLeft already lies inside the left and top margins, so only the other
  // two widen the request. Otherwise all four do and P moves back to the outer corner: with
  // margins of 5, a width of 50 asks for 60, starting 5 further left.
  if (RecalculatingFromTopLeft) {
    Size = TPointF(MinWidth + FMargin.Right, Height + FMargin.Bottom);
  } else {
    Size = TPointF(MinWidth + FMargin.Left + FMargin.Right, Height + FMargin.Top + FMargin.Bottom);
    P = TPointF(P.X - FMargin.Left, P.Y - FMargin.Top);
  }
  const float Step = std::trunc(Size.Y / 2);
  Z = -1;
  while (P.Y < FBounds.Bottom - 1) {
    if (FindFillStart(P, Z)) {
      TRectF R;
      float NextX;
      FitRectAt(R, P, Size, Z, NextX);
      if (R.Width() >= Size.X) {
        if (!RecalculatingFromTopLeft) {
          R.Left += FMargin.Left;
          R.Top += FMargin.Top;
        }
        R.Right -= FMargin.Right;
        R.Bottom = R.Top + Height;
        // Top + Height is rounded, and subtracting Top again can fall just short of Height; the
        // small addition makes up for that.
        if (R.Bottom - R.Top < Height) R.Bottom = R.Top + Height + 0.0001f;
        return R;
      }
      if (NextX < FBounds.Right) {
        // Guards against a step that would not move (FitRectAt moves NextX off Start).
        P.X = NextX > P.X ? NextX : StepPast(P.X, 0.0001f);
        continue;
      }
    }
    // The line is exhausted.
    Z = -1;
    // A recalculation is bound to its line and does not move down.
    if (RecalculatingFromTopLeft) break;
    P.X = FBounds.Left;
    if (AdvanceYByHeight) {
      // Moves by Height without the margins, so consecutive lines sit directly below each other.
      // With a top margin of 5 and a Height of 20, a rectangle at 5 was searched from 0; the next
      // search starts at 20 and gives one at 25. This happens once, after which the finer steps
      // take over.
      P.Y = StepPast(P.Y, Height);
      AdvanceYByHeight = false;
      continue;
    }
    if (Step <= 1) {
      // From 3.2 this goes to 5. The second value matters for floats so large that adding 1 no
      // longer changes them.
      P.Y = std::max(std::ceil(P.Y) + 1, StepPast(P.Y, 1));
      continue;
    }
    // Half-height steps down to a line that fits, then bisection to within 1.
    float C = P.Y, E = 0;
    bool Success = false;
    for (float Y = StepPast(C, Step); Y < FBounds.Bottom - 1; Y = StepPast(Y, Step))
      if (LineFits(Y, Size)) {
        E = Y;
        Success = true;
        break;
      }
    if (!Success) {
      P.Y = FBounds.Bottom;
      break;
    }
    // E stays at a height that LineFits accepted while C closes in from above. From C = 100 and E
    // = 120, a failure at 110 leaves 110 to 120, and so on until they are at most 1 apart.
    while (E - C > 1) {
      const float M = (C + E) / 2;
      if (!(M > C && M < E)) break;  // no float between them: as close as floats go
      if (LineFits(M, Size))
        E = M;
      else
        C = M;
    }
    P = TPointF(FBounds.Left, E);
  }
  Z = -1;
  return TRectF();
}

TRectF TkvPolygonWrap::GetFirstFitRect(float Height, float MinWidth, int32_t& Z) {
  TPointF P = FBounds.TopLeft();
  // GetNextFitRect takes the top margin off again, so the search starts exactly at the top bound.
  // The left margin needs no such step, as the scan runs right to the first fill anyway.
  if (FMargin.Top > 0) P.Y += FMargin.Top;
  return GetNextFitRect(P, Height, MinWidth, Z, false, false);
}

std::vector<TRectF> TkvPolygonWrap::GetAllFitRects(float Height, float MinWidth) {
  std::vector<TRectF> Result;
  int32_t Z;
  TRectF R = GetFirstFitRect(Height, MinWidth, Z);
  while (R.Right > R.Left && R.Top < FBounds.Bottom) {
    Result.push_back(R);
    // Goes on just right of the last rectangle on the same line; passing true makes the first move
    // down a full Height. An empty rectangle ends the loop.
    R = GetNextFitRect(TPointF(StepPast(R.Right, 0.0001f), R.Top), Height, MinWidth, Z, true, false);
  }
  return Result;
}

namespace {
// One pair of PtInPolygon's even-odd rule: whether the segment from A to B toggles.
bool Toggles(const TPointF& A, const TPointF& B, float X, float Y) noexcept {
  // The lower y is excluded and the higher included, so a corner shared by two sides toggles once.
  // For a side from (0, 0) to (10, 10) and Y = 4 the crossing lies at x = 4: X = 3 toggles, X = 5
  // does not.
  if (!(std::min(A.Y, B.Y) < Y && Y <= std::max(A.Y, B.Y) && X <= std::max(A.X, B.X))) return false;
  // Leaves out nearly level sides, whose small y difference would be the divisor below.
  if (SameValue(A.Y, B.Y)) return false;
  return SameValue(A.X, B.X) || (Y - A.Y) * (B.X - A.X) / (B.Y - A.Y) + A.X >= X;
}
}  // namespace

bool TkvPolygonWrap::PtInPolygonAt(const TPointF& Pt, size_t Z) const {
  // The pairs PtInPolygon takes are the edges and the closing pair; only those whose
  // y-extent holds Pt.Y can toggle.
  const TPolygon& P = (*FPolygons)[Z];
  if (P.size() < 3) return false;
  bool Inside = false;
  const std::vector<TkvPolygonEdge>& E = (*FEdges)[Z];
  const TEdgeBands& EB = (*FEdgeBands)[Z];
  for (const uint32_t T : EB.Bands[size_t(EB.BandOf(Pt.Y))])
    if (Toggles(E[T].Pt1, E[T].Pt2, Pt.X, Pt.Y)) Inside = !Inside;
  // The closing pair is not in the edge table. When the outline already repeats its first point,
  // the pair has no height and cannot toggle, so nothing is counted twice.
  if (!IsBreak(P.back()) && !IsBreak(P.front()) && Toggles(P.back(), P.front(), Pt.X, Pt.Y)) Inside = !Inside;
  return Inside;
}

bool TkvPolygonWrap::IsPtInPolygons(const TPointF& Pt, int32_t MinZ) {
  if (!FBounds.Contains(Pt)) return false;
  for (size_t I = size_t(std::max(MinZ, 0)); I < FPolygons->size(); ++I)
    if (PtInPolygonAt(Pt, I)) return true;
  return false;
}

bool TkvPolygonWrap::RectFitsInFill(const TRectF& Rect, int32_t Z) {
  // Also turns away the Z of -1 that a failed search leaves.
  if (Z < 0 || size_t(Z) >= FPolygons->size()) return false;
  if (!(*FPolygonBounds)[size_t(Z)].Contains(Rect)) return false;
  if (!RectInsidePolygon((*FPolygons)[size_t(Z)], Rect)) return false;
  // The last polygon is not tested.
  for (size_t P = size_t(Z) + 1; P + 1 < FPolygons->size(); ++P)
    if (RectIntersectsPolygon(Rect, (*FPolygons)[P])) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

bool PtInPolygon(const TPointF& Pt, const TPolygon& Polygon) {
  const size_t N = Polygon.size();
  if (N < 3) return false;
  bool Inside = false;
  const float X = Pt.X, Y = Pt.Y;
  for (size_t I = 0; I < N; ++I) {
    const TPointF& A = Polygon[I];
    // The modulo closes the outline. Crossings are counted even-odd, so a closed ring from 3 to 7
    // after a break within one from 0 to 10 is a hole: from (5, 5) two sides are crossed, which
    // means outside.
    const TPointF& B = Polygon[(I + 1) % N];
    if (!IsBreak(A) && !IsBreak(B) && Toggles(A, B, X, Y)) Inside = !Inside;
  }
  return Inside;
}

TPointF NearestPointOnPolygon(const TPointF& Pt, const TPolygon& Polygon, float& Distance) {
  // Also the limit of the search: when no segment is nearer than this, Distance stays at 65535 and
  // the result is a default point.
  Distance = 65535;
  TPointF Result;
  for (size_t I = 1; I < Polygon.size(); ++I) {
    const TPointF& A = Polygon[I - 1];
    const TPointF& B = Polygon[I];
    if (IsBreak(A) || IsBreak(B)) continue;
    float Line;
    TPointF Foot;
    // Takes segments of zero length too, for which Norm below would be 0.
    if (A.X == B.X) {
      Line = std::fabs(Pt.X - A.X);
      Foot = TPointF(A.X, Pt.Y);
    } else {
      // a·x + b·y + c = 0 through A and B.
      const float LA = B.Y - A.Y, LB = A.X - B.X, LC = B.X * A.Y - A.X * B.Y;
      const float Norm = std::sqrt(LA * LA + LB * LB);
      const float Signed = (LA * Pt.X + LB * Pt.Y + LC) / Norm;
      Line = std::fabs(Signed);
      Foot = TPointF(Pt.X - LA / Norm * Signed, Pt.Y - LB / Norm * Signed);
    }
    const float D1 = Pt.Distance(A), D2 = Pt.Distance(B);
    const float DX = B.X - A.X, DY = B.Y - A.Y;
    const float Seg2 = DX * DX + DY * DY;
    float D = Line;
    TPointF Near = Foot;
    // The two terms are the squared distances from Foot to A and B. On a segment of length 10, a
    // foot at 3 gives 9 + 49 = 58, below 100, and counts; one at 12 gives 144 + 4 = 148, so it
    // lies beyond the end and the nearer end point is used.
    if (Seg2 < (D1 * D1 - Line * Line) + (D2 * D2 - Line * Line)) {
      D = std::min(D1, D2);
      Near = D1 <= D2 ? A : B;
    }
    if (D < Distance) {
      Distance = D;
      Result = Near;
    }
  }
  return Result;
}

bool RectIntersectsPolygon(const TRectF& Rect, const TPolygon& Polygon) {
  // The corner test catches a rectangle lying wholly inside, where no side meets it; the segment
  // test catches crossing sides and a polygon lying wholly within the rectangle.
  return PtInPolygon(Rect.TopLeft(), Polygon) || SomeSegmentMeetsRect(Rect, Polygon);
}

bool RectInsidePolygon(const TPolygon& Polygon, const TRectF& Rect) {
  // With one corner inside and no side reaching the rectangle, the other corners must be inside as
  // well.
  return PtInPolygon(Rect.TopLeft(), Polygon) && !SomeSegmentMeetsRect(Rect, Polygon);
}

TPolygon PathToPolygon(const TPathData* Path) {
  TPolygon Flat;
  if (!Path) return Flat;
  Path->FlattenToPolygon(Flat, 10);
  // A closed figure already ends on its start; the close marker would be taken for a
  // point here.
  std::erase_if(Flat, [](const TPointF& P) { return P.IsSameExactly(ClosePolygon); });
  return Flat;
}

bool LineIntersection(const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& P4, TPointF& Pt) {
  const float A1 = P2.Y - P1.Y, B1 = P1.X - P2.X, C1 = A1 * P1.X + B1 * P1.Y;
  const float A2 = P4.Y - P3.Y, B2 = P3.X - P4.X, C2 = A2 * P3.X + B2 * P3.Y;
  const float Det = A1 * B2 - A2 * B1;
  // Both lines are taken as endless, so a true result does not mean that the segments meet;
  // ScanLineCrossing filters its edges for that reason. Parallel lines give false and leave Pt
  // unchanged.
  if (Det == 0) return false;
  Pt = TPointF((B2 * C1 - B1 * C2) / Det, (A1 * C2 - A2 * C1) / Det);
  return true;
}

TPolygon RotatedRectPolygon(const TRectF& Rect, float Angle, const TPointF& Center) {
  // Points are multiplied from the left, so the factors apply in reading order: the centre to the
  // origin, the turn with Angle in degrees, then back.
  const TMatrix M = TMatrix::CreateTranslation(-Center.X, -Center.Y) *
                    TMatrix::CreateRotation(Angle * float(3.14159265358979323846 / 180)) *
                    TMatrix::CreateTranslation(Center.X, Center.Y);
  // The first corner is repeated at the end because SomeSegmentMeetsRect does not close the
  // outline itself.
  return {TPointF(Rect.Left, Rect.Top) * M, TPointF(Rect.Right, Rect.Top) * M, TPointF(Rect.Right, Rect.Bottom) * M,
          TPointF(Rect.Left, Rect.Bottom) * M, TPointF(Rect.Left, Rect.Top) * M};
}

bool RectIntersectsRotatedRect(const TRectF& Rect, const TRectF& Other, float Angle, const TPointF& Center) {
  return RectIntersectsPolygon(Rect, RotatedRectPolygon(Other, Angle, Center));
}

bool RectIntersectsRotatedRectC(const TRectF& Rect, const TRectF& Other, float Angle) {
  return RectIntersectsRotatedRect(Rect, Other, Angle, Other.CenterPoint());
}

TkvPolygons TransformPolygons(const TkvPolygons& Polygons, const TMatrix& Matrix) {
  TkvPolygons Result(Polygons.size());
  for (size_t J = 0; J < Polygons.size(); ++J) {
    Result[J].reserve(Polygons[J].size());
    // Breaks are copied untransformed; a transformed one would no longer be recognised and would
    // join the parts.
    for (const TPointF& P : Polygons[J]) Result[J].push_back(IsBreak(P) ? P : P * Matrix);
  }
  return Result;
}

// Bits: 1 left, 2 right, 4 below, 8 above, and 0 for inside. For a rectangle from 0 to 10 the
// point (12, -3) gives 10. The tolerance lets an end just clipped onto a border count as inside
// despite rounding.
int32_t ClipOutCode(const TPointF& Pt, const TRectF& Rect) {
  int32_t Code = 0;
  if (Pt.X < Rect.Left && !SameValue(Pt.X, Rect.Left))
    Code = 1;
  else if (Pt.X > Rect.Right && !SameValue(Pt.X, Rect.Right))
    Code = 2;
  if (Pt.Y < Rect.Top && !SameValue(Pt.Y, Rect.Top))
    Code += 8;
  else if (Pt.Y > Rect.Bottom && !SameValue(Pt.Y, Rect.Bottom))
    Code += 4;
  return Code;
}

bool ClipSegmentToRect(TPointF& P1, TPointF& P2, const TRectF& Rect) {
  // Each pass puts one end on a border, inside along that axis; a few passes suffice.
  for (int Pass = 0; Pass < 8; ++Pass) {
    const int32_t C1 = ClipOutCode(P1, Rect), C2 = ClipOutCode(P2, Rect);
    if (C1 == 0 && C2 == 0) return true;
    // A shared bit means that both ends lie beyond the same side, so the segment cannot reach the
    // rectangle. It also makes the divisions below possible: the ends differ along the axis being
    // clipped, so DY or DX is not 0.
    if (C1 & C2) return false;
    const int32_t C = C1 ? C1 : C2;
    const float DX = P2.X - P1.X, DY = P2.Y - P1.Y;
    TPointF P;
    if (C & 4) {
      P = TPointF(P1.X + DX * (Rect.Bottom - P1.Y) / DY, Rect.Bottom);
    } else if (C & 8) {
      P = TPointF(P1.X + DX * (Rect.Top - P1.Y) / DY, Rect.Top);
    } else if (C & 2) {
      P = TPointF(Rect.Right, P1.Y + DY * (Rect.Right - P1.X) / DX);
    } else {
      P = TPointF(Rect.Left, P1.Y + DY * (Rect.Left - P1.X) / DX);
    }
    (C == C1 ? P1 : P2) = P;
  }
  return ClipOutCode(P1, Rect) == 0 && ClipOutCode(P2, Rect) == 0;
}

// ---------------------------------------------------------------------------
// FNV-1a
// ---------------------------------------------------------------------------

void FNVHashUpdate(const void* Data, int32_t Count, uint32_t& Hash) noexcept {
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  uint32_t H = Hash;
  // Each byte is mixed in before the multiplication, which wraps at 32 bits. Two calls in a row
  // give the same hash as one call over the joined data, so a hash can be carried on later.
  for (int32_t i = 0; i < Count; ++i) H = (H ^ P[i]) * 16777619u;
  Hash = H;
}

void FNVHashUpdateVariant(const Variant& Value, uint32_t& Hash) {
  const String S = VarIsNull(Value) ? String() : VarToStr(Value);
  // Null and empty text hash alike. The fixed bytes let an empty value enter the hash too, where
  // the loop below would leave it unchanged.
  if (S.empty()) {
    static constexpr uint8_t EmptyText[4] = {0xFF, 0xFF, 0x1F, 0x00};
    FNVHashUpdate(EmptyText, 4, Hash);
    return;
  }
  for (char16_t C : S) {
    // The low byte goes first whatever the machine's byte order: the letter A is hashed as 0x41,
    // 0x00.
    const uint8_t Pair[2] = {uint8_t(C & 0xFF), uint8_t(C >> 8)};
    FNVHashUpdate(Pair, 2, Hash);
  }
}
