// The class library's software canvas; runs on AGG 2.6. It draws into its bitmap's
// premultiplied BGRA pixels with anti-aliased scanlines (plain coverage, no gamma):
// solid, gradient and bitmap brushes; strokes with their caps, joins and dashes; bitmaps
// interpolated bilinearly (HighSpeed: the nearest pixel); the canvas matrix on top of the
// bitmap's scale; and the clip, a device rectangle while every clip rectangle stays
// axis-aligned under the matrix, with a coverage mask of the target's size beneath it once
// a clip is rotated or a rectangle excluded.
//
// Paths fill by the even-odd rule; glyph outlines by the non-zero rule, as fonts define
// them (FillGlyphOutlines, and FillPathNonZero for text converted to a path). A linear
// gradient runs along the line from StartPosition to StopPosition of the filled shape's
// bounds, a radial one from the bounds' centre out to the ellipse inscribed in them;
// colours are interpolated in straight alpha and premultiplied afterwards. Bitmap brushes
// tile from the bounds' top-left at the bitmap's logical size (pixels / BitmapScale).
//
// Drawing happens between BeginScene and EndScene, while the canvas holds its bitmap's
// pixels mapped for writing; outside a scene, and on an empty bitmap, the operations draw
// nothing. Each scene starts with no clip.
//
// Threads: a canvas belongs to its bitmap and keeps its drawing state to itself (no state
// is shared between canvases), so canvases of different bitmaps draw on different threads
// at once; one canvas is used by one thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "FMX.FontFaces.h"
#include "FMX.Graphics.h"

// A glyph's outline at its place on the canvas: the outline's points moved by (X, Y).
struct TPlacedGlyphOutline {
  const TGlyphPath* Outline = nullptr;
  float X = 0;
  float Y = 0;
};

class TCanvasAggPas : public TCanvas {
 public:
  explicit TCanvasAggPas(TBitmap* ABitmap);
  ~TCanvasAggPas() override;

  // The canvas class record of this canvas ("TCanvasAggPas").
  static TCanvasClass CanvasClassRec();

  void IntersectClipRect(const TRectF& ARect) override;
  void ExcludeClipRect(const TRectF& ARect) override;

  // Fills with AColor at AOpacity what FillPathNonZero fills for the path whose points are
  // each outline's points moved by its place, one outline after the other: the same
  // pixels, read straight from the outlines instead of from a path built of their copies
  // (a text layout's glyphs, its underline bars). Contours wound the same way that overlap
  // (variable fonts, composite glyphs, a bar across a stem) fill as one.
  void FillGlyphOutlines(const std::vector<TPlacedGlyphOutline>& Outlines, float AOpacity, TAlphaColor AColor);
  // FillPath with a solid brush of AColor, by the non-zero rule instead of the even-odd one.
  void FillPathNonZero(const TPathData& APath, float AOpacity, TAlphaColor AColor);

 protected:
  bool DoBeginScene() override;
  void DoEndScene() override;
  void DoClear(TAlphaColor AColor) override;
  void DoClearRect(const TRectF& ARect, TAlphaColor AColor) override;
  void DoFillRect(const TRectF& ARect, float AOpacity, const TBrush& ABrush) override;
  void DoFillEllipse(const TRectF& ARect, float AOpacity, const TBrush& ABrush) override;
  void DoFillPath(const TPathData& APath, float AOpacity, const TBrush& ABrush) override;
  void DoDrawPath(const TPathData& APath, float AOpacity, const TStrokeBrush& ABrush) override;
  void DoDrawBitmap(TBitmap& ABitmap, const TRectF& SrcRect, const TRectF& DstRect, float AOpacity,
                    bool HighSpeed) override;
  std::shared_ptr<void> DoSaveClip() override;
  void DoRestoreClip(const std::shared_ptr<void>& Clip) override;

 private:
  void FillPathByRule(const TPathData& APath, float AOpacity, const TBrush& ABrush, bool NonZero);

  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Makes TCanvasAggPas the default canvas class (TCanvasManager::SetDefaultCanvas). The
// program's main and the test mains call it at start-up; a host with a canvas of its own
// registers that one afterwards.
void RegisterCanvasAggPas();
