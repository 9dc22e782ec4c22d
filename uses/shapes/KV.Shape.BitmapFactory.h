// Shapes into pixels: measuring a shape for an origin, zoom, window scale and transformer,
// working out the whole-pixel bitmap that covers it (half a pixel of margin, clipped to a
// client rectangle, capped in size), sizing a bitmap to it and rendering the shape's
// layers or mask into it, with fitted and canvas variants. No state: renderers are made per
// call, and a bitmap being sized and drawn into is held under its monitor throughout.
#pragma once
#include "FMX.Graphics.h"
#include "KV.Shape.Intf.h"
#include "KV.Shape.Transformer.h"

struct TkvShapeBitmapFactoryRasterBounds {
  TPointF ClientOrigin;
  TRectF ClientClipping;  // (0, 0, 0, 0): no clipping
  float ClientZoom = 1;
  float ClientWindowScale = 1;
  TRectF ClientVectorBounds;
  TRect ClientRasterBounds;
  TSize BitmapSize;
  bool BitmapClipped = false;
  TPointF BitmapInternalOrigin;
  TPoint ClientBitmapPlacement;
  TRectF ClientFillBounds;
  TRect ClientRasterFillBounds;
};

class TkvShapeBitmapFactory {
 public:
  TkvShapeBitmapFactory() = delete;

  // NewDrawingMLPathExt for a DrawingML shape, else none.
  static TkvShapeNewPathExtProc GetPathExtFactoryProcForShape(const Ref<IkvShape>& Shape);
  static void GetRenderBounds(const Ref<IkvShape>& Shape, const TPointF& ShapeOrigin,
                              const Ref<IkvShapeTransformer>& Transformer, float Zoom, float aWindowScale,
                              TRectF& Bounds, TRectF& FillOnly);
  static TkvShapeBitmapFactoryRasterBounds GetBoundsMulti(const Ref<IkvShape>& Shape, const TPointF& ClientOrigin,
                                                          const TRectF& ClientClipping,
                                                          const Ref<IkvShapeTransformer>& Transformer, float Zoom,
                                                          float aWindowScale);
  static void UpdateBoundsMulti(TkvShapeBitmapFactoryRasterBounds& BoundsMulti, const TRectF& NewClientClipping);
  // Bitmap: an FMX bitmap, else EInvalidCast.
  static void RenderShape(const Ref<IkvShape>& Shape, TObject* Bitmap, const TPointF& InternalOriginAdjustment,
                          bool Mask, TkvShapeRenderLayers RenderLayers, const Ref<IkvShapeTransformer>& Transformer,
                          float Zoom, float aWindowScale);
  static TPoint RenderShapeAndSizeBitmap(const TkvShapeBitmapFactoryRasterBounds& RasterBounds,
                                         const Ref<IkvShape>& Shape, TObject* Bitmap, bool Mask,
                                         TkvShapeRenderLayers RenderLayers,
                                         const Ref<IkvShapeTransformer>& Transformer);
  static TPoint RenderShapeAndSizeBitmap(const Ref<IkvShape>& Shape, const TPointF& Origin, TObject* Bitmap, bool Mask,
                                         TkvShapeRenderLayers RenderLayers, const Ref<IkvShapeTransformer>& Transformer,
                                         float Zoom, float aWindowScale);
  // ClientRect is not used; a zero-size measurement renders nothing.
  static TPoint RenderShapeBitmapForClientPlacement(const TRect& ClientRect, const TPointF& ShapeOrigin,
                                                    const Ref<IkvShape>& Shape, TObject* Bitmap, bool Mask,
                                                    TkvShapeRenderLayers RenderLayers,
                                                    const Ref<IkvShapeTransformer>& Transformer, float Zoom,
                                                    float aWindowScale);
  // The whole shape as large as fits, over what the bitmap holds.
  static void RenderShapeFit(const Ref<IkvShape>& Shape, TObject* Bitmap, bool Center);
  static TPoint RenderShapeToCanvas(const Ref<IkvShape>& Shape, TObject* Canvas, const TRect& ClientRect,
                                    const TPointF& ShapeOrigin, bool Mask, TkvShapeRenderLayers RenderLayers,
                                    const Ref<IkvShapeTransformer>& Transformer, float Zoom, float aWindowScale);
  static TPoint RenderShapeToCanvas(const Ref<IkvShape>& Shape, TObject* Canvas, const TRect& Rect);
  // False with the message of a failing render (Exception only; others pass through).
  static bool ValidateShape(const Ref<IkvShape>& Shape, String& Error);

 private:
  static void SizeBitmap(TObject* Bitmap, const TSize& Size);
};

// The renderer class for a shape.
class TRenderFactory {
 public:
  TRenderFactory() = delete;
  // Bitmap: an FMX bitmap, else EInvalidCast.
  static Ref<IkvShapeRenderer> NewShapeBitmapRenderer(const Ref<IkvShape>& Shape, TObject* Bitmap);
  // Over its own 1 × 1 bitmap, for measuring and validation.
  static Ref<IkvShapeRenderer> NewShapeMemRenderer(const Ref<IkvShape>& Shape);
};
