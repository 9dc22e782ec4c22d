/*
 * Turns a shape into pixels in stages: measure its vector bounds, round them out to a whole-pixel
 * rectangle, size and clear a bitmap to that, then draw with the origin shifted into the bitmap.
 * Measuring and drawing each ask TRenderFactory for a fresh renderer chosen by what the shape
 * supports. The bounds record links the stages, so a caller can keep one and clip it anew without
 * measuring again. The canvas variants draw into a temporary bitmap first and copy that across.
 * The origin, zoom, window scale and transformer used for drawing must match those used for
 * measuring, or the shape no longer fits its bitmap.
 */
#include "KV.Shape.BitmapFactory.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "KV.Bitmap.h"
#include "KV.Shape.FMX.DrawingMLRender.h"
#include "KV.Shape.FMX.MLPathExt.h"
#include "KV.Shape.SVG.h"
#include "System.SysUtils.h"

namespace {

// The most pixels a measured bitmap may have on either side; Rasterize cuts off whatever lies
// beyond it.
constexpr int32_t kMaxBitmapSide = 8100;

const TkvShapeRenderLayers kAllLayers{srlFill, srlStroke, srlHandles};

// Names the dynamic class of an object for error texts. __cxa_demangle allocates its result with
// malloc, so the unique_ptr releases it with std::free rather than delete; when demangling fails,
// the mangled name is used instead.
String ClassNameOf(const TObject* O) {
  if (!O) return u"nil";
  int Status = 0;
  const char* Mangled = typeid(*O).name();
  std::unique_ptr<char, void (*)(void*)> Name(abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status), std::free);
  return UTF8ToUTF16(Status == 0 && Name ? Name.get() : Mangled);
}

// Converts the untyped bitmap argument before anything is locked or resized, so a wrong type
// throws and changes nothing.
TBitmap* AsBitmap(TObject* Bitmap) {
  auto* B = dynamic_cast<TBitmap*>(Bitmap);
  if (!B) throw Exception(u"Unsupported Bitmap type.");
  return B;
}

// Half a pixel of margin, rounded outwards; clipped and capped as the flag tells.
TRect Rasterize(const TRectF& R, const TRectF& Clip, bool& Clipped) {
  // Example without clipping: (10.2, 5, 20.2, 15) becomes left floor(9.7) = 9, top floor(4.5) = 4,
  // right ceil(20.7) = 21 and bottom ceil(15.5) = 16, a bitmap of 12 × 12 pixels.
  TRectF Cut = R;
  Clipped = false;
  if (!(Clip == TRectF(0, 0, 0, 0))) {
    // The clip is applied before the margin, so the result can reach a pixel past the clip
    // rectangle: a cut at left 0 gives floor(-0.5) = -1. Clipped tells whether the intersection
    // changed the vector bounds.
    Cut = TRectF::Intersect(R, Clip);
    Clipped = !(Cut == R);
  }
  TRect Out;
  // Written as negated comparisons so that a NaN extent also lands here. An empty rectangle gets
  // no margin; with it, a zero width would grow to at least one pixel and a shape without extent
  // would get a bitmap.
  if (!(Cut.Width() > 0) || !(Cut.Height() > 0)) {
    Out = TRect(int32_t(std::nearbyint(Cut.Left)), int32_t(std::nearbyint(Cut.Top)), int32_t(std::nearbyint(Cut.Right)),
                int32_t(std::nearbyint(Cut.Bottom)));
  } else {
    Out = TRect(int32_t(std::floor(double(Cut.Left) - 0.5)), int32_t(std::floor(double(Cut.Top) - 0.5)),
                int32_t(std::ceil(double(Cut.Right) + 0.5)), int32_t(std::ceil(double(Cut.Bottom) + 0.5)));
  }
  // The cap keeps the left and top edges and gives up the right and bottom, so the placement and
  // the origin derived from it stay valid. It counts as clipping even when no clip rectangle was
  // given.
  if (Out.Width() > kMaxBitmapSide) {
    Out.Right = Out.Left + kMaxBitmapSide;
    Clipped = true;
  }
  if (Out.Height() > kMaxBitmapSide) {
    Out.Bottom = Out.Top + kMaxBitmapSide;
    Clipped = true;
  }
  return Out;
}

}  // namespace

// DrawingML is tested first, so a shape that supports both kinds gets the DrawingML renderer. The
// cast is done here rather than through AsBitmap because this path reports a wrong bitmap as
// EInvalidCast.
Ref<IkvShapeRenderer> TRenderFactory::NewShapeBitmapRenderer(const Ref<IkvShape>& Shape, TObject* Bitmap) {
  if (Supports<IkvShapeDrawingMLSupport>(Shape)) {
    auto* B = dynamic_cast<TBitmap*>(Bitmap);
    if (!B) throw EInvalidCast(u"Invalid class typecast");
    return NewBitmapShapeRenderer(B);
  }
  if (Supports<IkvShapeSVGSupport>(Shape)) return NewSVGBitmapShapeRenderer(Bitmap);
  throw Exception(u"No memory renderer available for this shape.");
}

Ref<IkvShapeRenderer> TRenderFactory::NewShapeMemRenderer(const Ref<IkvShape>& Shape) {
  if (Supports<IkvShapeDrawingMLSupport>(Shape)) return NewMemShapeRenderer(1, 1);
  if (Supports<IkvShapeSVGSupport>(Shape)) return NewSVGMemShapeRenderer(1, 1);
  throw Exception(u"No memory renderer available for this shape.");
}

TkvShapeNewPathExtProc TkvShapeBitmapFactory::GetPathExtFactoryProcForShape(const Ref<IkvShape>& Shape) {
  return Supports<IkvShapeDrawingMLSupport>(Shape) ? &NewDrawingMLPathExt : nullptr;
}

void TkvShapeBitmapFactory::GetRenderBounds(const Ref<IkvShape>& Shape, const TPointF& ShapeOrigin,
                                            const Ref<IkvShapeTransformer>& Transformer, float Zoom, float aWindowScale,
                                            TRectF& Bounds, TRectF& FillOnly) {
  // Measuring needs no target bitmap, hence the memory renderer. The transformer has to be set
  // before Calculate2, since the bounds are to include its effect.
  auto R = TRenderFactory::NewShapeMemRenderer(Shape);
  R->SetTransformer(Transformer);
  Bounds = R->Calculate2(Shape, ShapeOrigin, FillOnly, Zoom, aWindowScale);
}

TkvShapeBitmapFactoryRasterBounds TkvShapeBitmapFactory::GetBoundsMulti(const Ref<IkvShape>& Shape,
                                                                        const TPointF& ClientOrigin,
                                                                        const TRectF& ClientClipping,
                                                                        const Ref<IkvShapeTransformer>& Transformer,
                                                                        float Zoom, float aWindowScale) {
  // The origin and both vector bounds must be in the record before UpdateBoundsMulti runs, because
  // it derives every raster field from them.
  TkvShapeBitmapFactoryRasterBounds B;
  B.ClientOrigin = ClientOrigin;
  B.ClientZoom = Zoom;
  B.ClientWindowScale = aWindowScale;
  GetRenderBounds(Shape, ClientOrigin, Transformer, Zoom, aWindowScale, B.ClientVectorBounds, B.ClientFillBounds);
  UpdateBoundsMulti(B, ClientClipping);
  return B;
}

// Recomputes the pixel fields for another clip rectangle from the stored vector bounds. It needs a
// record filled by GetBoundsMulti, and suits a scrolled or resized view as long as shape, origin,
// zoom and transformer are unchanged.
void TkvShapeBitmapFactory::UpdateBoundsMulti(TkvShapeBitmapFactoryRasterBounds& B, const TRectF& NewClientClipping) {
  B.ClientClipping = NewClientClipping;
  B.ClientRasterBounds = Rasterize(B.ClientVectorBounds, B.ClientClipping, B.BitmapClipped);
  // Only the full bounds decide BitmapClipped; the fill's own clipping result is dropped.
  bool Ignored = false;
  B.ClientRasterFillBounds = Rasterize(B.ClientFillBounds, B.ClientClipping, Ignored);
  B.BitmapSize = TSize(B.ClientRasterBounds.Width(), B.ClientRasterBounds.Height());
  B.ClientBitmapPlacement = TPoint(B.ClientRasterBounds.Left, B.ClientRasterBounds.Top);
  // Keeps the rule that placement plus internal origin equals the client origin. With a client
  // origin of (10, 5) and a raster corner at (9, 4), the shape is drawn at (1, 1) inside the
  // bitmap, and putting the bitmap at (9, 4) brings it back to (10, 5).
  B.BitmapInternalOrigin =
      TPointF(B.ClientOrigin.X - float(B.ClientBitmapPlacement.X), B.ClientOrigin.Y - float(B.ClientBitmapPlacement.Y));
}

void TkvShapeBitmapFactory::SizeBitmap(TObject* Bitmap, const TSize& Size) {
  TBitmap* B = AsBitmap(Bitmap);
  // The mutex is recursive because callers that go on to render already hold it when they come
  // here.
  std::lock_guard<std::recursive_mutex> Hold(B->Monitor());
  B->SetSize(Size.cx, Size.cy);
  // Clearing to 0 makes each pixel fully transparent, so the render does not mix with old content.
  // A size without pixels has nothing to clear and opens no scene.
  if (Size.cx > 0 && Size.cy > 0 && B->Canvas()->BeginScene()) {
    B->Canvas()->Clear(0);
    B->Canvas()->EndScene();
  }
}

// Draws at an origin given in bitmap pixels, over whatever the bitmap holds: it neither sizes,
// clears nor locks, which is left to the callers.
void TkvShapeBitmapFactory::RenderShape(const Ref<IkvShape>& Shape, TObject* Bitmap,
                                        const TPointF& InternalOriginAdjustment, bool Mask,
                                        TkvShapeRenderLayers RenderLayers, const Ref<IkvShapeTransformer>& Transformer,
                                        float Zoom, float aWindowScale) {
  // Tested up front so that a shape of neither kind is reported as unsupported, not with the
  // renderer factory's message.
  if (!Supports<IkvShapeDrawingMLSupport>(Shape) && !Supports<IkvShapeSVGSupport>(Shape))
    throw Exception(u"Unsupported shape.");
  auto R = TRenderFactory::NewShapeBitmapRenderer(Shape, Bitmap);
  R->SetTransformer(Transformer);
  if (Mask)
    R->RenderMask(Shape, InternalOriginAdjustment, RenderLayers, Zoom, aWindowScale);
  else
    R->Render(Shape, InternalOriginAdjustment, RenderLayers, Zoom, aWindowScale);
}

TPoint TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(const TkvShapeBitmapFactoryRasterBounds& RasterBounds,
                                                       const Ref<IkvShape>& Shape, TObject* Bitmap, bool Mask,
                                                       TkvShapeRenderLayers RenderLayers,
                                                       const Ref<IkvShapeTransformer>& Transformer) {
  TBitmap* B = AsBitmap(Bitmap);
  // Held across sizing and drawing, so that other code taking the same monitor cannot meet the
  // bitmap cleared but not yet drawn.
  std::lock_guard<std::recursive_mutex> Hold(B->Monitor());
  SizeBitmap(Bitmap, RasterBounds.BitmapSize);
  // Zoom and window scale come from the record, which keeps them equal to the measured ones; the
  // transformer is not in the record and must be passed again unchanged.
  if (RasterBounds.BitmapSize.cx != 0 && RasterBounds.BitmapSize.cy != 0)
    RenderShape(Shape, Bitmap, RasterBounds.BitmapInternalOrigin, Mask, RenderLayers, Transformer,
                RasterBounds.ClientZoom, RasterBounds.ClientWindowScale);
  return RasterBounds.ClientBitmapPlacement;
}

TPoint TkvShapeBitmapFactory::RenderShapeAndSizeBitmap(const Ref<IkvShape>& Shape, const TPointF& Origin,
                                                       TObject* Bitmap, bool Mask, TkvShapeRenderLayers RenderLayers,
                                                       const Ref<IkvShapeTransformer>& Transformer, float Zoom,
                                                       float aWindowScale) {
  // The zero rectangle means no clipping, so only the size cap limits the bitmap.
  const auto Bounds = GetBoundsMulti(Shape, Origin, TRectF(0, 0, 0, 0), Transformer, Zoom, aWindowScale);
  return RenderShapeAndSizeBitmap(Bounds, Shape, Bitmap, Mask, RenderLayers, Transformer);
}

TPoint TkvShapeBitmapFactory::RenderShapeBitmapForClientPlacement(const TRect&, const TPointF& ShapeOrigin,
                                                                  const Ref<IkvShape>& Shape, TObject* Bitmap,
                                                                  bool Mask, TkvShapeRenderLayers RenderLayers,
                                                                  const Ref<IkvShapeTransformer>& Transformer,
                                                                  float Zoom, float aWindowScale) {
  TBitmap* B = AsBitmap(Bitmap);
  std::lock_guard<std::recursive_mutex> Hold(B->Monitor());
  const auto Bounds = GetBoundsMulti(Shape, ShapeOrigin, TRectF(0, 0, 0, 0), Transformer, Zoom, aWindowScale);
  SizeBitmap(Bitmap, Bounds.BitmapSize);
  // A bitmap of no pixels gets no render, as in the record form.
  if (Bounds.BitmapSize.cx != 0 && Bounds.BitmapSize.cy != 0)
    RenderShape(Shape, Bitmap, Bounds.BitmapInternalOrigin, Mask, RenderLayers, Transformer, Zoom, aWindowScale);
  return Bounds.ClientBitmapPlacement;
}

void TkvShapeBitmapFactory::RenderShapeFit(const Ref<IkvShape>& Shape, TObject* Bitmap, bool Center) {
  if (Shape->GetWidth() == 0 || Shape->GetHeight() == 0) return;
  TBitmap* B = AsBitmap(Bitmap);
  if (B->Width() < 1 || B->Height() < 1) return;
  // The zoom comes from the shape's whole drawn bounds (with the raster margin), never from
  // a bitmap capped to kMaxBitmapSide: a shape that passes the cap would be fitted as a
  // magnified corner. The bitmap the shape is fitted into is the cap.
  TRectF Vector, Fill;
  // Measured at origin 0 and zoom 1 without a transformer, so the result can serve as the base
  // that the zoom is applied to.
  GetRenderBounds(Shape, TPointF(0, 0), nullptr, 1, 1, Vector, Fill);
  if (!(Vector.Width() > 0) || !(Vector.Height() > 0)) return;
  // The same margin as in Rasterize, but kept in doubles: huge bounds would not fit an int32_t,
  // and infinite ones are turned away below.
  const double Left = std::floor(double(Vector.Left) - 0.5), Top = std::floor(double(Vector.Top) - 0.5);
  const double W = std::ceil(double(Vector.Right) + 0.5) - Left, H = std::ceil(double(Vector.Bottom) + 0.5) - Top;
  if (!std::isfinite(W) || !std::isfinite(H)) return;
  const double ZY = double(B->Height()) / H;
  const double ZX = double(B->Width()) / W;
  // The smaller ratio lets both sides fit. Bounds of (0.5, 0.5, 99.5, 49.5) give W = 100 and H =
  // 50; in a 200 × 200 bitmap ZX = 2 and ZY = 4, so the zoom is 2.
  const double Zoom = std::min(ZX, ZY);
  // Moves the top left corner of the bounds to pixel (0, 0): with Left = -1 and a zoom of 2 the
  // origin's X is 2.
  TPointF Origin(float(-Left * Zoom), float(-Top * Zoom));
  // Only the axis with room to spare is shifted. In the 200 × 200 example the drawing is 100
  // pixels high, so Y moves down by (200 - 100) / 2 = 50. Equal ratios leave nothing to share out.
  if (Center) {
    if (ZY > ZX)
      Origin.Y += float((double(B->Height()) - H * Zoom) / 2);
    else if (ZY < ZX)
      Origin.X += float((double(B->Width()) - W * Zoom) / 2);
  }
  RenderShape(Shape, Bitmap, Origin, false, kAllLayers, nullptr, float(Zoom), 1);
}

TPoint TkvShapeBitmapFactory::RenderShapeToCanvas(const Ref<IkvShape>& Shape, TObject* Canvas, const TRect& ClientRect,
                                                  const TPointF& ShapeOrigin, bool Mask,
                                                  TkvShapeRenderLayers RenderLayers,
                                                  const Ref<IkvShapeTransformer>& Transformer, float Zoom,
                                                  float aWindowScale) {
  // ClientRect matters only for being empty or not; it neither clips nor places the drawing. An
  // empty one returns before the canvas type is looked at.
  if (ClientRect.IsEmpty() || Shape->GetWidth() == 0 || Shape->GetHeight() == 0) return TPoint(0, 0);
  auto* C = dynamic_cast<TCanvas*>(Canvas);
  if (!C) throw Exception(Format(u"Unsupported Canvas type %s", {ClassNameOf(Canvas)}));
  auto Temp = TkvBitmap::CreateBitmap(btSafe);
  const TPoint At = RenderShapeBitmapForClientPlacement(ClientRect, ShapeOrigin, Shape, Temp.get(), Mask, RenderLayers,
                                                        Transformer, Zoom, aWindowScale);
  // Source and destination have the same size, so the copy does not scale; the bitmap lands at the
  // placement that the measurement gave.
  if (Temp->Width() > 0 && Temp->Height() > 0)
    C->DrawBitmap(Temp.get(), TRectF(0, 0, float(Temp->Width()), float(Temp->Height())),
                  TRectF(float(At.X), float(At.Y), float(At.X + Temp->Width()), float(At.Y + Temp->Height())), 1,
                  false);
  return At;
}

TPoint TkvShapeBitmapFactory::RenderShapeToCanvas(const Ref<IkvShape>& Shape, TObject* Canvas, const TRect& Rect) {
  if (Rect.IsEmpty() || Shape->GetWidth() == 0 || Shape->GetHeight() == 0) return TPoint(0, 0);
  auto* C = dynamic_cast<TCanvas*>(Canvas);
  if (!C) throw Exception(Format(u"Unsupported Canvas type %s", {ClassNameOf(Canvas)}));
  auto Temp = TkvBitmap::CreateBitmap(btSafe);
  // The bitmap takes the exact size of the rectangle, so the fit does all the scaling and the copy
  // below is one to one. Sizing also clears it, which RenderShapeFit relies on, as it draws over
  // existing content.
  SizeBitmap(Temp.get(), TSize(Rect.Width(), Rect.Height()));
  RenderShapeFit(Shape, Temp.get(), true);
  C->DrawBitmap(Temp.get(), TRectF(0, 0, float(Temp->Width()), float(Temp->Height())), TRectF(Rect), 1, false);
  return TPoint(Rect.Left, Rect.Top);
}

bool TkvShapeBitmapFactory::ValidateShape(const Ref<IkvShape>& Shape, String& Error) {
  try {
    // A trial render whose pixels are thrown away; only its exceptions count. Creating the
    // renderer inside the try block means that an unsupported shape is reported through Error as
    // well.
    TRenderFactory::NewShapeMemRenderer(Shape)->Render(Shape, kAllLayers);
    // The text rectangle is evaluated for its exceptions alone, and only for shapes that define
    // one.
    if (Shape->GetDefinesTextRect()) Shape->GetTextRect();
  } catch (const Exception& E) {
    Error = E.Message();
    return false;
  }
  Error = String();
  return true;
}
