#include "KV.ContextVertex.h"

#include <memory>

namespace {

constexpr TAlphaColor kWhite = 0xFFFFFFFF;

std::unique_ptr<TkvVertexBuffer> NewQuads(int32_t Count) {
  return std::make_unique<TkvVertexBuffer>(TkvVertexBuffer::QuadFormat(), Count * 4);
}

// Left, top, right, bottom.
TkvVectorRectF Edges(float L, float T, float R, float B) { return TkvVectorRectF(L, T, R, B); }

}  // namespace

const TVertexFormats& TkvVertexBuffer::QuadFormat() noexcept {
  static const TVertexFormats Format{TVertexFormat::Vertex, TVertexFormat::Color0, TVertexFormat::TexCoord0,
                                     TVertexFormat::TexCoord1};
  return Format;
}

TkvVertexBuffer::TkvVertexBuffer(const TVertexFormats& AFormat, int32_t ALength)
    : TVertexBuffer(AFormat, ALength), FFormat(AFormat) {}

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

std::unique_ptr<TkvVertexBuffer> TkvVertexBuffer::Create3D(const TkvVectorRectF& PaintRectF,
                                                           const TPointF& TextCoord1, const TPointF& TextCoord2) {
  auto V = NewQuads(1);
  V->SetQuad(0, PaintRectF, TextCoord1, TextCoord2);
  return V;
}

std::unique_ptr<TkvVertexBuffer> TkvVertexBuffer::Create3D(const TkvVectorRectF& PaintRectF) {
  return Create3D(PaintRectF, TPointF(0, 0), TPointF(1, 1));
}

std::unique_ptr<TkvVertexBuffer> TkvVertexBuffer::CreateCutVertices(const TkvVectorRectF& aRectF,
                                                                    const TPointF& CutSize,
                                                                    const TPointF& FullCutSize,
                                                                    const TPointF& FullTextureSize) {
  const float L = aRectF.Left, T = aRectF.Top, R = aRectF.GetRight(), B = aRectF.GetBottom();
  const float cw = CutSize.X, ch = CutSize.Y;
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

std::unique_ptr<TkvVertexBuffer> TkvVertexBuffer::CreateVerticesWithAspect(TkvVectorRectF& PaintRectF,
                                                                           const TPointF& Size,
                                                                           TAspectRatio AspectRatioFlag,
                                                                           const TPointF& PaddingSizeF) {
  TkvVectorRectF Fitted = TkvVectorRectF(0, 0, Size.X, Size.Y).FitInto(PaintRectF, AspectRatioFlag, 4);
  TPointF T1(0, 0), T2(1, 1);
  const bool OverX = (PaintRectF.Width < 0 && Fitted.Left > PaintRectF.Left) ||
                     (PaintRectF.Width >= 0 && PaintRectF.Left > Fitted.Left);
  const bool OverY = (PaintRectF.Height < 0 && Fitted.Top > PaintRectF.Top) ||
                     (PaintRectF.Height >= 0 && PaintRectF.Top > Fitted.Top);
  if (AspectRatioFlag == arZoom && (OverX || OverY)) {
    if (OverX) {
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
  if (PaddingSizeF.X != 0 || PaddingSizeF.Y != 0) Fitted.Inflate(PaddingSizeF.X, PaddingSizeF.Y);
  auto V = NewQuads(1);
  V->SetQuad(0, Fitted, T1, T2);
  PaintRectF = Fitted;
  return V;
}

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
    t[i] = TPointF(float((double(p[i].X) - Paint.Left) / Paint.Width),
                   float((double(p[i].Y) - Paint.Top) / Paint.Height));
  // Strip order: top left, top right, bottom left, bottom right.
  const int Order[4] = {0, 1, 3, 2};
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

void TkvVertexBuffer::Tile(float X, float Y) {
  for (int32_t i = 0; i < Length(); ++i) {
    TPointF T = TexCoord0(i);
    if (T.X != 0) T.X = X;
    if (T.Y != 0) T.Y = Y;
    SetTexCoord0(i, T);
  }
}

void TkvVertexBuffer::AssignWithViewPort(const TVertexBuffer& Source, const TkvVectorRectF& ViewPort) {
  SetLength(Source.Length());
  int32_t Kept = 0;
  for (int32_t q = 0; q + 3 < Source.Length(); q += 4) {
    const TPoint3D A = Source.Vertices(q), D = Source.Vertices(q + 3);
    const TPointF TA = Source.TexCoord0(q), TD = Source.TexCoord0(q + 3);
    const TkvVectorRectF Q(A.X, A.Y, D.X, D.Y);
    const TkvVectorRectF X(TA.X, TA.Y, TD.X, TD.Y);
    TkvVectorRectF O;
    TkvVectorRectF::Intersect(O, Q, ViewPort);
    // Disjoint rectangles leave an extent of the wrong sign (or none) behind.
    if (!(double(O.Width) * Q.Width > 0 && double(O.Height) * Q.Height > 0)) continue;
    const double FX = double(X.Width) / Q.Width, FY = double(X.Height) / Q.Height;
    const TPointF T1(float(X.Left + (double(O.Left) - Q.Left) * FX), float(X.Top + (double(O.Top) - Q.Top) * FY));
    const TPointF T2(float(X.GetRight() + (double(O.GetRight()) - Q.GetRight()) * FX),
                     float(X.GetBottom() + (double(O.GetBottom()) - Q.GetBottom()) * FY));
    SetQuad(Kept * 4, O, T1, T2);
    ++Kept;
  }
  SetLength(Kept * 4);
}

void TkvVertexBuffer::SetTexCoord1(const TPointF& pt1, const TPointF& pt2) {
  const TPointF Tex[4] = {{pt1.X, pt1.Y}, {pt2.X, pt1.Y}, {pt1.X, pt2.Y}, {pt2.X, pt2.Y}};
  for (int32_t i = 0; i < 4 && i < Length(); ++i) TVertexBuffer::SetTexCoord1(i, Tex[i]);
}

void TkvVertexBuffer::FixTexCoords(const TkvVectorRectF& PaintSpace, const TkvVectorRectF& TextureSpace,
                                   TPointF& t1, TPointF& t2) {
  t1 = TPointF(float((double(PaintSpace.Left) - TextureSpace.Left) / TextureSpace.Width),
               float((double(PaintSpace.Top) - TextureSpace.Top) / TextureSpace.Height));
  t2 = TPointF(float(t1.X + double(PaintSpace.Width) / TextureSpace.Width),
               float(t1.Y + double(PaintSpace.Height) / TextureSpace.Height));
}
