/*
 * Builds lists of textured quads and reworks them in place. The factories compute rectangles and
 * texture coordinates and, except for the rotated clip, write them through SetQuad, which fixes
 * the corner order the rest relies on. AssignWithViewPort reads back only corners 0 and 3 of a
 * quad and rebuilds it white at z = 0, so clipping has to come before SetColor, SetAlpha or a move
 * in z. When source and target both have the packed layout, ClipPacked does the work; otherwise a
 * general loop does.
 */
#include "KV.ContextVertex.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr TAlphaColor kWhite = 0xFFFFFFFF;

std::unique_ptr<TkvVertexBuffer> NewQuads(int32_t Count) {
  return std::make_unique<TkvVertexBuffer>(TkvVertexBuffer::QuadFormat(), Count * 4);
}

// Left, top, right, bottom.
TkvVectorRectF Edges(float L, float T, float R, float B) { return TkvVectorRectF(L, T, R, B); }

}  // namespace

// The order of the formats matches the member order of TPackedVertex, which AssignWithViewPort
// lays over a buffer whose format equals this one.
const TVertexFormats& TkvVertexBuffer::QuadFormat() noexcept {
  static const TVertexFormats Format{TVertexFormat::Vertex, TVertexFormat::Color0, TVertexFormat::TexCoord0,
                                     TVertexFormat::TexCoord1};
  return Format;
}

TkvVertexBuffer::TkvVertexBuffer(const TVertexFormats& AFormat, int32_t ALength)
    : TVertexBuffer(AFormat, ALength), FFormat(AFormat) {}

// Start counts vertices, so quad q begins at q * 4. Swapping the X values of T1 and T2 mirrors the
// picture. The second texture-coordinate pair is left untouched.
void TkvVertexBuffer::SetQuad(int32_t Start, const TkvVectorRectF& Rect, const TPointF& T1, const TPointF& T2) {
  const float L = Rect.Left, T = Rect.Top, R = Rect.GetRight(), B = Rect.GetBottom();
  const TPoint3D Pos[4] = {{L, T, 0}, {R, T, 0}, {L, B, 0}, {R, B, 0}};
  const TPointF Tex[4] = {{T1.X, T1.Y}, {T2.X, T1.Y}, {T1.X, T2.Y}, {T2.X, T2.Y}};
  for (int32_t i = 0; i < 4; ++i) {
    SetVertices(Start + i, Pos[i]);
    SetTexCoord0(Start + i, Tex[i]);
    SetColor0(Start + i, kWhite);
  }
}

std::unique_ptr<TkvVertexBuffer> TkvVertexBuffer::Create3D(const TkvVectorRectF& PaintRectF, const TPointF& TextCoord1,
                                                           const TPointF& TextCoord2) {
  auto V = NewQuads(1);
  V->SetQuad(0, PaintRectF, TextCoord1, TextCoord2);
  return V;
}

std::unique_ptr<TkvVertexBuffer> TkvVertexBuffer::Create3D(const TkvVectorRectF& PaintRectF) {
  return Create3D(PaintRectF, TPointF(0, 0), TPointF(1, 1));
}

// The eight border slices come first and the centre last, 36 vertices in all. CutSize is in the
// units of aRectF, so a border can be drawn larger or smaller than its texels. aRectF needs at
// least twice CutSize each way: with width 10 and a cut of 8 the middle column would run from 8
// back to 2.
std::unique_ptr<TkvVertexBuffer> TkvVertexBuffer::CreateCutVertices(const TkvVectorRectF& aRectF,
                                                                    const TPointF& CutSize, const TPointF& FullCutSize,
                                                                    const TPointF& FullTextureSize) {
  const float L = aRectF.Left, T = aRectF.Top, R = aRectF.GetRight(), B = aRectF.GetBottom();
  const float cw = CutSize.X, ch = CutSize.Y;
  // A cut of 8 texels in a 64-texel texture gives u = 0.125 and du = 0.015625, so the centre
  // samples from 0.140625 to 0.859375.
  const float u = FullCutSize.X / FullTextureSize.X, v = FullCutSize.Y / FullTextureSize.Y;
  const float du = 1 / FullTextureSize.X, dv = 1 / FullTextureSize.Y;
  struct Slice {
    TkvVectorRectF Rect;
    TPointF T1, T2;
  };
  const Slice Slices[9] = {
      {Edges(L, T, L + cw, T + ch), {0, 0}, {u, v}},
      {Edges(L + cw, T, R - cw, T + ch), {u, 0}, {1 - u, v}},
      {Edges(R - cw, T, R, T + ch), {1 - u, 0}, {1, v}},
      {Edges(L, T + ch, L + cw, B - ch), {0, v}, {u, 1 - v}},
      {Edges(R - cw, T + ch, R, B - ch), {1 - u, v}, {1, 1 - v}},
      {Edges(L, B - ch, L + cw, B), {0, 1 - v}, {u, 1}},
      {Edges(L + cw, B - ch, R - cw, B), {u, 1 - v}, {1 - u, 1}},
      {Edges(R - cw, B - ch, R, B), {1 - u, 1 - v}, {1, 1}},
      {Edges(L + cw, T + ch, R - cw, B - ch), {u + du, v + dv}, {1 - u - du, 1 - v - dv}},
  };
  auto V = NewQuads(9);
  for (int32_t i = 0; i < 9; ++i) V->SetQuad(i * 4, Slices[i].Rect, Slices[i].T1, Slices[i].T2);
  return V;
}

std::unique_ptr<TkvVertexBuffer> TkvVertexBuffer::CreateVerticesWithAspect(TkvVectorRectF& PaintRectF,
                                                                           const TPointF& Size,
                                                                           TAspectRatio AspectRatioFlag) {
  return CreateVerticesWithAspect(PaintRectF, Size, AspectRatioFlag, TPointF(0, 0));
}

// Fits the picture, turns an overhang into a crop for arZoom, then applies the padding. PaintRectF
// is read until the last step overwrites it, so a second call with the same variable starts from
// the first call's result.
std::unique_ptr<TkvVertexBuffer> TkvVertexBuffer::CreateVerticesWithAspect(TkvVectorRectF& PaintRectF,
                                                                           const TPointF& Size,
                                                                           TAspectRatio AspectRatioFlag,
                                                                           const TPointF& PaddingSizeF) {
  TkvVectorRectF Fitted = TkvVectorRectF(0, 0, Size.X, Size.Y).FitInto(PaintRectF, AspectRatioFlag, 4);
  TPointF T1(0, 0), T2(1, 1);
  // A negative width runs leftwards, so there an overhang shows as a fitted left edge greater than
  // the paint rectangle's.
  const bool OverX = (PaintRectF.Width < 0 && Fitted.Left > PaintRectF.Left) ||
                     (PaintRectF.Width >= 0 && PaintRectF.Left > Fitted.Left);
  const bool OverY =
      (PaintRectF.Height < 0 && Fitted.Top > PaintRectF.Top) || (PaintRectF.Height >= 0 && PaintRectF.Top > Fitted.Top);
  if (AspectRatioFlag == arZoom && (OverX || OverY)) {
    if (OverX) {
      // c is the share of the picture cut off at each side: paint left 0 against fitted left -50
      // and width 200 gives 0.25, so 0.25 to 0.75 remains. Taking 1 - c for the far side relies on
      // an equal overhang at both ends.
      const float c = float((double(PaintRectF.Left) - Fitted.Left) / Fitted.Width);
      T1 = TPointF(c, 0);
      T2 = TPointF(1 - c, 1);
      Fitted.Left = PaintRectF.Left;
      Fitted.Width = PaintRectF.Width;
    } else {
      const float c = float((double(PaintRectF.Top) - Fitted.Top) / Fitted.Height);
      T1 = TPointF(0, c);
      T2 = TPointF(1, 1 - c);
      Fitted.Top = PaintRectF.Top;
      Fitted.Height = PaintRectF.Height;
    }
  }
  // Padding changes the rectangle only; T1 and T2 stay, so the same part of the picture covers the
  // new size.
  if (PaddingSizeF.X != 0 || PaddingSizeF.Y != 0) Fitted.Inflate(PaddingSizeF.X, PaddingSizeF.Y);
  auto V = NewQuads(1);
  V->SetQuad(0, Fitted, T1, T2);
  PaintRectF = Fitted;
  return V;
}

// Each texture coordinate is a turned corner's fraction of the turned paint rectangle, so clipping
// cuts the picture without rescaling it. Both rectangles must be turned by the same Angle, and
// PaintRectF needs a width and a height, since both become divisors.
std::unique_ptr<TkvVertexBuffer> TkvVertexBuffer::CreateClipVertices(const TkvVectorRectF& ClipRectF,
                                                                     const TkvVectorRectF& PaintRectF, bool Flip,
                                                                     int32_t Angle) {
  const TkvVectorRectF Clip = TkvVectorRectF::Intersect(ClipRectF, PaintRectF);
  TPointF p[4];
  Clip.GetAnglePts(Angle, p[0], p[1], p[2], p[3]);
  TkvVectorRectF Paint = PaintRectF.GetAngleRect(Angle);
  Paint.NormalizeRect();
  TPointF t[4];
  for (int i = 0; i < 4; ++i)
    t[i] =
        TPointF(float((double(p[i].X) - Paint.Left) / Paint.Width), float((double(p[i].Y) - Paint.Top) / Paint.Height));
  // Strip order: top left, top right, bottom left, bottom right.
  const int Order[4] = {0, 1, 3, 2};
  // The points go round the rectangle, with 2 at bottom right and 3 at bottom left, while a strip
  // wants bottom left third. TexFlip equals Order, so each corner keeps its own coordinate;
  // TexPlain exchanges the top and bottom corners.
  const int TexFlip[4] = {0, 1, 3, 2};
  const int TexPlain[4] = {3, 2, 0, 1};
  auto V = NewQuads(1);
  for (int i = 0; i < 4; ++i) {
    V->SetVertices(i, TPoint3D(p[Order[i]].X, p[Order[i]].Y, 0));
    V->SetColor0(i, kWhite);
    V->SetTexCoord0(i, t[Flip ? TexFlip[i] : TexPlain[i]]);
  }
  return V;
}

// Replaces the top byte only: 0xFFFFFFFF with Alpha 0x80 becomes 0x80FFFFFF. The cast comes before
// the shift because a uint8_t is promoted to int, which cannot hold 128 or more shifted by 24.
void TkvVertexBuffer::SetAlpha(uint8_t Alpha) {
  for (int32_t i = 0; i < Length(); ++i) SetColor0(i, (Color0(i) & 0x00FFFFFF) | (TAlphaColor(Alpha) << 24));
}

void TkvVertexBuffer::SetColor(TAlphaColor Color) {
  for (int32_t i = 0; i < Length(); ++i) SetColor0(i, Color);
}

void TkvVertexBuffer::Translate(float X, float Y, float Z) {
  for (int32_t i = 0; i < Length(); ++i) {
    const TPoint3D P = Vertices(i);
    SetVertices(i, TPoint3D(P.X + X, P.Y + Y, P.Z + Z));
  }
}

// Suits quads whose coordinates start at 0: Tile(3, 2) turns 0..1 into 0..3 across and 0..2 down.
// On a quad cropped to 0.25..0.75 both sides would become X.
void TkvVertexBuffer::Tile(float X, float Y) {
  for (int32_t i = 0; i < Length(); ++i) {
    TPointF T = TexCoord0(i);
    if (T.X != 0) T.X = X;
    if (T.Y != 0) T.Y = Y;
    SetTexCoord0(i, T);
  }
}

namespace {

// A vertex of the quad format as it lies in memory.
struct TPackedVertex {
  float X, Y, Z;
  TAlphaColor Color;
  float U0, V0, U1, V1;
};
// The clipping code steps through raw buffer memory by this struct, so a changed size would shift
// the vertices it reads.
static_assert(sizeof(TPackedVertex) == 32);

// One axis of the overlap the way TkvVectorRectF::Intersect takes it: the quad's
// direction decides which edge is the lower one. False when nothing is left.
bool OverlapAxis(float QA, float QB, float VA, float VB, float& OA, float& OB) noexcept {
  // A quad from 10 to 0 against a view from 8 to 2 keeps 8 to 2; its signed width of -6 counts as
  // an overlap.
  if (QB - QA < 0) {
    OA = std::min(QA, VA);
    OB = std::max(QB, VB);
    return OB - OA < 0;
  }
  OA = std::max(QA, VA);
  OB = std::min(QB, VB);
  return OB - OA > 0;
}

// The quad-format case of AssignWithViewPort, for a view port whose horizontal and
// vertical directions are XNeg and YNeg: a quad is kept only when it runs the view port's
// way, so the overlap of each axis needs no test of the quad's direction, and the tests
// that drop a quad are taken together. Returns the count of quads written to Out. Quad q
// is read before quad Kept <= q is written, so In may be Out.
template <bool XNeg, bool YNeg>
int32_t ClipPacked(const TPackedVertex* In, TPackedVertex* Out, int32_t Quads, float VL, float VT, float VR,
                   float VB) noexcept {
  int32_t Kept = 0;
  for (int32_t q = 0; q < Quads; ++q) {
    const TPackedVertex& V0 = In[size_t(q) * 4];
    const TPackedVertex& V3 = In[size_t(q) * 4 + 3];
    const float AX = V0.X, AY = V0.Y, DX = V3.X, DY = V3.Y;
    const float TAX = V0.U0, TAY = V0.V0, TDX = V3.U0, TDY = V3.V0;
    const float QW = DX - AX, QH = DY - AY;
    // Dropped when it has no width or height or runs against the view port: one test an
    // axis (a NaN extent fails "< 0" and passes "<= 0", as it fails both "== 0" and "< 0").
    const bool DropX = XNeg ? !(QW < 0) : QW <= 0;
    const bool DropY = YNeg ? !(QH < 0) : QH <= 0;
    if (DropX | DropY) continue;
    const float OL = XNeg ? std::min(AX, VL) : std::max(AX, VL);
    const float OR = XNeg ? std::max(DX, VR) : std::min(DX, VR);
    const float OT = YNeg ? std::min(AY, VT) : std::max(AY, VT);
    const float OB = YNeg ? std::max(DY, VB) : std::min(DY, VB);
    const bool KeepX = XNeg ? OR - OL < 0 : OR - OL > 0;
    const bool KeepY = YNeg ? OB - OT < 0 : OB - OT > 0;
    // Edges that merely touch leave an extent of 0, which drops the quad.
    if (!(KeepX & KeepY)) continue;
    float T1X = TAX, T1Y = TAY, T2X = TDX, T2Y = TDY;
    if ((OL != AX) | (OR != DX) | (OT != AY) | (OB != DY)) {  // cut: the texture follows
      // Texture change per unit of position; the drop tests above rule out a zero divisor. A quad
      // from 0 to 100 with texture 0 to 1, seen from 25 to 75, has FX = 0.01 and gets 0.25 to
      // 0.75. Uncut quads skip this and keep their coordinates exactly.
      const double FX = (double(TDX) - TAX) / QW, FY = (double(TDY) - TAY) / QH;
      T1X = float(TAX + (double(OL) - AX) * FX), T1Y = float(TAY + (double(OT) - AY) * FY);
      T2X = float(TDX + (double(OR) - DX) * FX), T2Y = float(TDY + (double(OB) - DY) * FY);
    }
    TPackedVertex* Dst = Out + size_t(Kept) * 4;
    Dst[0] = {OL, OT, 0, kWhite, T1X, T1Y, 0, 0};
    Dst[1] = {OR, OT, 0, kWhite, T2X, T1Y, 0, 0};
    Dst[2] = {OL, OB, 0, kWhite, T1X, T2Y, 0, 0};
    Dst[3] = {OR, OB, 0, kWhite, T2X, T2Y, 0, 0};
    ++Kept;
  }
  return Kept;
}

}  // namespace

void TkvVertexBuffer::AssignWithViewPort(const TVertexBuffer& Source, const TkvVectorRectF& ViewPort) {
  // Clipping never adds quads, so the source's length is room enough. The buffer pointers below
  // are taken after this call so that they refer to the resized storage.
  SetLength(Source.Length());
  const float VL = ViewPort.Left, VT = ViewPort.Top, VR = ViewPort.GetRight(), VB = ViewPort.GetBottom();
  const bool VEmpty = ViewPort.IsEmpty();
  // Quads are written straight into the packed layout when this buffer has it.
  const bool Packed = FFormat == QuadFormat() && VertexSize() == 32;
  const bool SourcePacked = Source.Format() == QuadFormat() && Source.VertexSize() == 32;
  const int32_t Quads = Source.Length() / 4;
  // The packed layout is plain data: its bytes are read and written as vertex records
  // (the buffer's storage is suitably aligned and sized for them).
  const auto* In = reinterpret_cast<const TPackedVertex*>(Source.Buffer());
  auto* Out = reinterpret_cast<TPackedVertex*>(Buffer());
  if (Packed && SourcePacked) {
    // An empty view port meets nothing.
    int32_t Kept = 0;
    if (!VEmpty) {
      // The view port's direction is the same for all quads, so it is resolved once here and
      // passed as template arguments.
      const bool XNeg = VR - VL < 0, YNeg = VB - VT < 0;
      if (XNeg)
        Kept = YNeg ? ClipPacked<true, true>(In, Out, Quads, VL, VT, VR, VB)
                    : ClipPacked<true, false>(In, Out, Quads, VL, VT, VR, VB);
      else
        Kept = YNeg ? ClipPacked<false, true>(In, Out, Quads, VL, VT, VR, VB)
                    : ClipPacked<false, false>(In, Out, Quads, VL, VT, VR, VB);
    }
    SetLength(Kept * 4);
    return;
  }
  // Quad q is read before quad Kept <= q is written, so Source may be this buffer.
  int32_t Kept = 0;
  for (int32_t q = 0; q < Quads; ++q) {
    TPoint3D A, D;
    TPointF TA, TD;
    if (SourcePacked) {
      const TPackedVertex& V0 = In[size_t(q) * 4];
      const TPackedVertex& V3 = In[size_t(q) * 4 + 3];
      A = {V0.X, V0.Y, V0.Z}, D = {V3.X, V3.Y, V3.Z}, TA = {V0.U0, V0.V0}, TD = {V3.U0, V3.V0};
    } else {
      A = Source.Vertices(q * 4), D = Source.Vertices(q * 4 + 3);
      TA = Source.TexCoord0(q * 4), TD = Source.TexCoord0(q * 4 + 3);
    }
    const float QW = D.X - A.X, QH = D.Y - A.Y;
    // A view port of the other direction meets nothing (an empty one meets nothing either).
    if (VEmpty || QW == 0 || QH == 0 || (QW < 0) != (VR - VL < 0) || (QH < 0) != (VB - VT < 0)) continue;
    float OL, OR, OT, OB;
    if (!OverlapAxis(A.X, D.X, VL, VR, OL, OR) || !OverlapAxis(A.Y, D.Y, VT, VB, OT, OB)) continue;
    float T1X = TA.X, T1Y = TA.Y, T2X = TD.X, T2Y = TD.Y;
    if (OL != A.X || OR != D.X || OT != A.Y || OB != D.Y) {  // cut: the texture follows
      const double FX = (double(TD.X) - TA.X) / QW, FY = (double(TD.Y) - TA.Y) / QH;
      T1X = float(TA.X + (double(OL) - A.X) * FX), T1Y = float(TA.Y + (double(OT) - A.Y) * FY);
      T2X = float(TD.X + (double(OR) - D.X) * FX), T2Y = float(TD.Y + (double(OB) - D.Y) * FY);
    }
    if (Packed) {
      TPackedVertex* Dst = Out + size_t(Kept) * 4;
      Dst[0] = {OL, OT, 0, kWhite, T1X, T1Y, 0, 0};
      Dst[1] = {OR, OT, 0, kWhite, T2X, T1Y, 0, 0};
      Dst[2] = {OL, OB, 0, kWhite, T1X, T2Y, 0, 0};
      Dst[3] = {OR, OB, 0, kWhite, T2X, T2Y, 0, 0};
    } else {
      // This buffer's layout is not the struct's, so the quad goes through the vertex setters.
      SetQuad(Kept * 4, TkvVectorRectF(OL, OT, OR, OB), TPointF(T1X, T1Y), TPointF(T2X, T2Y));
    }
    ++Kept;
  }
  // Cuts off the unused tail; with no quad kept the buffer ends up empty.
  SetLength(Kept * 4);
}

// Touches the first quad only, or fewer vertices when the buffer is shorter. This overload hides
// the base's per-vertex method of the same name, hence the qualified call.
void TkvVertexBuffer::SetTexCoord1(const TPointF& pt1, const TPointF& pt2) {
  const TPointF Tex[4] = {{pt1.X, pt1.Y}, {pt2.X, pt1.Y}, {pt1.X, pt2.Y}, {pt2.X, pt2.Y}};
  for (int32_t i = 0; i < 4 && i < Length(); ++i) TVertexBuffer::SetTexCoord1(i, Tex[i]);
}

// t2 is t1 plus the size ratio, so t1 is set first and the two must be different variables.
// PaintSpace at 50 with width 100 in a TextureSpace at 0 with width 200 gives 0.25 and 0.75.
// TextureSpace needs non-zero sizes.
void TkvVertexBuffer::FixTexCoords(const TkvVectorRectF& PaintSpace, const TkvVectorRectF& TextureSpace, TPointF& t1,
                                   TPointF& t2) {
  t1 = TPointF(float((double(PaintSpace.Left) - TextureSpace.Left) / TextureSpace.Width),
               float((double(PaintSpace.Top) - TextureSpace.Top) / TextureSpace.Height));
  t2 = TPointF(float(t1.X + double(PaintSpace.Width) / TextureSpace.Width),
               float(t1.Y + double(PaintSpace.Height) / TextureSpace.Height));
}
