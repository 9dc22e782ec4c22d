// The class library's user-interface canvas; runs on Qt 6's QPainter. It paints straight
// into its bitmap's premultiplied BGRA pixels through a QImage of format
// ARGB32_Premultiplied laid over the mapped memory (no copy): anti-aliased solid, gradient
// and bitmap brushes; strokes with their caps, joins (miter limit twice the pen's width)
// and dashes; bitmaps interpolated bilinearly (HighSpeed: the nearest pixel); the canvas
// matrix on top of the bitmap's scale; and the clip, a device rectangle while every clip
// rectangle stays axis-aligned under the matrix, a device path once a clip is rotated or
// a rectangle excluded.
//
// It draws what TCanvasAggPas draws, with the same geometry: paths fill by the even-odd
// rule; a linear gradient runs from StartPosition to StopPosition of the filled shape's
// bounds, a radial one from the bounds' centre out to the ellipse inscribed in them, its
// colours interpolated in straight alpha (the gradient's own InterpolateColor, sampled);
// bitmap brushes tile from the bounds' top-left at the bitmap's logical size. Pixels differ
// from the software canvas's at anti-aliased edges only.
//
// Drawing happens between BeginScene and EndScene: the painter starts on the first
// operation of a scene that draws and ends with the scene, while the bitmap's pixels stay
// mapped for writing; outside a scene, and on an empty bitmap, the operations draw
// nothing. Each scene starts with no clip. Text goes through the Qt text layout
// (FMX.TextLayout.Qt.h), which paints its glyph runs with this canvas's painter.
//
// A bitmap drawn pixel for pixel (DrawBitmapAt), Clear and a ClearRect of whole pixels are
// held back, each with the clip of its moment, until the next drawing operation, the
// scene's end or a mapping of the bitmap: a fill of straight lines with an opaque solid
// brush coming next leaves the whole pixels it paints over out of them (a form's clear and
// a shadow under an opaque body). Opaque solid fills of whole pixels and clears write the
// pixels' values straight in. The pixels are those the painter would give either way.
//
// Threads: a canvas belongs to its bitmap and one thread at a time; forms and
// user-interface bitmaps draw on the main thread.
#pragma once

#include <memory>

#include "FMX.Graphics.h"

class QPainter;

class TCanvasQt : public TCanvas {
 public:
  explicit TCanvasQt(TBitmap* ABitmap);
  ~TCanvasQt() override;

  // The canvas class record of this canvas ("TCanvasQt").
  static TCanvasClass CanvasClassRec();

  void IntersectClipRect(const TRectF& ARect) override;
  void ExcludeClipRect(const TRectF& ARect) override;

  // The painter of the current scene, its world transform set to the canvas's logical →
  // device transform and its clip to the canvas's; nullptr outside a scene, on an empty
  // bitmap or under an empty clip. The caller may change the pen, brush, opacity and
  // transform (the next operation sets them again), not the clip. Valid until the next
  // operation of this canvas.
  QPainter* ScenePainter();

 protected:
  bool DoBeginScene() override;
  void DoEndScene() override;
  void DoClear(TAlphaColor AColor) override;
  void DoClearRect(const TRectF& ARect, TAlphaColor AColor) override;
  void DoFillRect(const TRectF& ARect, float AOpacity, const TBrush& ABrush) override;
  void DoFillEllipse(const TRectF& ARect, float AOpacity, const TBrush& ABrush) override;
  void DoFillPath(const TPathData& APath, float AOpacity, const TBrush& ABrush) override;
  void DoDrawRect(const TRectF& ARect, float AOpacity, const TStrokeBrush& ABrush) override;
  void DoDrawLine(const TPointF& APt1, const TPointF& APt2, float AOpacity, const TStrokeBrush& ABrush) override;
  void DoDrawPath(const TPathData& APath, float AOpacity, const TStrokeBrush& ABrush) override;
  void DoDrawBitmap(TBitmap& ABitmap, const TRectF& SrcRect, const TRectF& DstRect, float AOpacity,
                    bool HighSpeed) override;
  // Held back until the next drawing operation (see above and DrawBitmapAt); the fill that
  // comes next leaves out the whole pixels it paints over unless the clip is a path (a
  // rotated or excluded rectangle made it).
  void DoDrawBitmapAt(TBitmap& ABitmap, int32_t X, int32_t Y) override;
  void DoFlush() override;
  std::shared_ptr<void> DoSaveClip() override;
  void DoRestoreClip(const std::shared_ptr<void>& Clip) override;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Makes TCanvasQt the default canvas class (TCanvasManager::SetDefaultCanvas) and the Qt
// text layout the layout of its canvases. The Qt host calls it once its application
// exists (text needs Qt's font database), after RegisterCanvasAggPas.
void RegisterCanvasQt();
