// TkvVertexBuffer: the vertex list every textured quad of a rendering context is drawn
// from, in world space. A quad is four consecutive vertices (left top, right top, left
// bottom, right bottom) drawn as a strip of two triangles. Every vertex holds a position,
// a colour and two texture-coordinate pairs (32 bytes). The constructors build quads for
// a paint rectangle: plain, fitted by aspect mode, a nine-slice cut, a rotated clip; the
// operations recolour, move, tile and clip them to a view port. Plain memory: any thread.
#pragma once

#include <memory>

#include "FMX.Types3D.h"
#include "KV.Types.h"

class TkvVertexBuffer : public TVertexBuffer {
 public:
  // Position, colour and two texture-coordinate pairs.
  static const TVertexFormats& QuadFormat() noexcept;

  TkvVertexBuffer(const TVertexFormats& AFormat, int32_t ALength);

  static std::unique_ptr<TkvVertexBuffer> Create3D(const TkvVectorRectF& PaintRectF, const TPointF& TextCoord1,
                                                   const TPointF& TextCoord2);
  static std::unique_ptr<TkvVertexBuffer> Create3D(const TkvVectorRectF& PaintRectF);
  // Nine quads: corners of CutSize keep their size, edges and centre stretch, the centre
  // inset by one texel. FullCutSize and FullTextureSize are in texels.
  static std::unique_ptr<TkvVertexBuffer> CreateCutVertices(const TkvVectorRectF& aRectF, const TPointF& CutSize,
                                                            const TPointF& FullCutSize, const TPointF& FullTextureSize);
  // One quad of a picture of Size fitted into PaintRectF; arZoom crops the texture
  // instead of drawing outside. PaintRectF returns the rectangle covered.
  static std::unique_ptr<TkvVertexBuffer> CreateVerticesWithAspect(TkvVectorRectF& PaintRectF, const TPointF& Size,
                                                                   TAspectRatio AspectRatioFlag);
  static std::unique_ptr<TkvVertexBuffer> CreateVerticesWithAspect(TkvVectorRectF& PaintRectF, const TPointF& Size,
                                                                   TAspectRatio AspectRatioFlag,
                                                                   const TPointF& PaddingSizeF);
  // One quad: the part of PaintRectF inside ClipRectF, turned by Angle degrees; without
  // Flip the texture is upside down.
  static std::unique_ptr<TkvVertexBuffer> CreateClipVertices(const TkvVectorRectF& ClipRectF,
                                                             const TkvVectorRectF& PaintRectF, bool Flip,
                                                             int32_t Angle);

  const TVertexFormats& VertexFormat() const noexcept { return FFormat; }

  // Four vertices from Start: Rect's corners, texture coordinates T1..T2, white, z = 0.
  void SetQuad(int32_t Start, const TkvVectorRectF& Rect, const TPointF& T1, const TPointF& T2);
  void SetAlpha(uint8_t Alpha);
  void SetColor(TAlphaColor Color);
  void Translate(float X, float Y, float Z);
  // Non-zero texture coordinates become X (horizontally) and Y (vertically).
  void Tile(float X, float Y);
  // Source's quads clipped to ViewPort, packed in order; quads outside are dropped.
  void AssignWithViewPort(const TVertexBuffer& Source, const TkvVectorRectF& ViewPort);
  void SetTexCoord1(const TPointF& pt1, const TPointF& pt2);
  TVertexDeclaration GetVertexDeclarations() const { return GetVertexDeclaration(FFormat); }
  // Texture coordinates of PaintSpace lying inside TextureSpace.
  static void FixTexCoords(const TkvVectorRectF& PaintSpace, const TkvVectorRectF& TextureSpace, TPointF& t1,
                           TPointF& t2);

 private:
  TVertexFormats FFormat;
};
