#include "SVG.Document.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>

#include "System.SysUtils.h"

struct TSVGDocument::THandle {
  RsvgHandle* Rsvg = nullptr;
};

namespace {

void ClearError(GError*& Error) {
  if (Error) g_error_free(Error);
  Error = nullptr;
}

RsvgRectangle ToRsvg(const TSVGRect& R) { return RsvgRectangle{R.X, R.Y, R.Width, R.Height}; }
TSVGRect FromRsvg(const RsvgRectangle& R) { return TSVGRect{R.x, R.y, R.width, R.height}; }

// A cairo context over the pixels with the matrix set (x' = x·m11 + y·m21 + m31, and so
// on: the row-vector matrix is cairo's transposed); the caller destroys both.
bool OpenContext(const TSVGPixels& P, const TMatrix& M, const TSVGRect& Viewport, cairo_surface_t*& Surface,
                 cairo_t*& Cr) {
  Surface = nullptr;
  Cr = nullptr;
  if (!P.Bits || P.Width <= 0 || P.Height <= 0 || P.Pitch < P.Width * 4) return false;
  // An empty or unmeasurable viewport shows nothing (librsvg would only complain).
  if (Viewport.IsEmpty() || !std::isfinite(Viewport.X) || !std::isfinite(Viewport.Y) ||
      !std::isfinite(Viewport.Width) || !std::isfinite(Viewport.Height))
    return false;
  Surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(P.Bits), CAIRO_FORMAT_ARGB32, P.Width,
                                                P.Height, P.Pitch);
  Cr = cairo_create(Surface);
  if (cairo_status(Cr) != CAIRO_STATUS_SUCCESS) return false;
  cairo_matrix_t CM;
  cairo_matrix_init(&CM, M.m11, M.m12, M.m21, M.m22, M.m31, M.m32);
  // A matrix that cannot be inverted (zoom 0) paints nothing; cairo would put the context
  // into an error state for good.
  cairo_matrix_t Check = CM;
  if (cairo_matrix_invert(&Check) != CAIRO_STATUS_SUCCESS) return false;
  cairo_set_matrix(Cr, &CM);
  return true;
}

void CloseContext(cairo_surface_t* Surface, cairo_t* Cr) {
  if (Cr) cairo_destroy(Cr);
  if (Surface) {
    cairo_surface_flush(Surface);
    cairo_surface_destroy(Surface);
  }
}

}  // namespace

Ref<TSVGDocument> TSVGDocument::Parse(const void* Data, size_t Size) {
  if (!Data || Size == 0) throw ESVGError(u"empty SVG document");
  GError* Error = nullptr;
  // No base file: librsvg resolves no reference to another file or a URL.
  RsvgHandle* H = rsvg_handle_new_from_data(static_cast<const guint8*>(Data), gsize(Size), &Error);
  if (!H) {
    const String Message = UTF8ToUTF16(Error && Error->message ? Error->message : "invalid SVG document");
    ClearError(Error);
    throw ESVGError(Message);
  }
  ClearError(Error);
  // Absolute units at CSS's 96 pixels to the inch.
  rsvg_handle_set_dpi(H, 96);
  auto* Handle = new THandle{H};
  return Ref<TSVGDocument>(new TSVGDocument(Handle));
}

TSVGDocument::TSVGDocument(THandle* Handle) : FHandle(Handle) {}

TSVGDocument::~TSVGDocument() {
  g_object_unref(FHandle->Rsvg);
  delete FHandle;
}

TSVGIntrinsicDimensions TSVGDocument::IntrinsicDimensions() const {
  gboolean HasW = false, HasH = false, HasVB = false;
  RsvgLength LW{0, RSVG_UNIT_PX}, LH{0, RSVG_UNIT_PX};
  RsvgRectangle VB{0, 0, 0, 0};
  rsvg_handle_get_intrinsic_dimensions(FHandle->Rsvg, &HasW, &LW, &HasH, &LH, &HasVB, &VB);
  TSVGIntrinsicDimensions D;
  D.HasWidth = HasW;
  D.Width = {LW.length, LW.unit == RSVG_UNIT_PERCENT};
  D.HasHeight = HasH;
  D.Height = {LH.length, LH.unit == RSVG_UNIT_PERCENT};
  D.HasViewBox = HasVB;
  D.ViewBox = FromRsvg(VB);
  return D;
}

bool TSVGDocument::IntrinsicSizeInPixels(double& Width, double& Height) const {
  Width = 0;
  Height = 0;
  return rsvg_handle_get_intrinsic_size_in_pixels(FHandle->Rsvg, &Width, &Height);
}

bool TSVGDocument::InkRectForViewport(const TSVGRect& Viewport, TSVGRect& Ink) const {
  GError* Error = nullptr;
  const RsvgRectangle Vp = ToRsvg(Viewport);
  RsvgRectangle InkR{0, 0, 0, 0};
  const bool Ok = rsvg_handle_get_geometry_for_layer(FHandle->Rsvg, nullptr, &Vp, &InkR, nullptr, &Error);
  ClearError(Error);
  Ink = Ok ? FromRsvg(InkR) : TSVGRect{};
  return Ok;
}

void TSVGDocument::Measure() const {
  if (FMeasured) return;
  FMeasured = true;
  double W = 0, H = 0;
  FHasPixelSize = IntrinsicSizeInPixels(W, H);
  FPixelSize = TSVGRect{0, 0, W, H};
  FInkValid = InkRectForViewport(TSVGRect{0, 0, 300, 300}, FInk);
}

TSVGRect TSVGDocument::IntrinsicBounds() const {
  Measure();
  return FHasPixelSize ? FPixelSize : FInk;
}

TSVGRect TSVGDocument::IntrinsicViewport() const {
  Measure();
  return FHasPixelSize ? FPixelSize : TSVGRect{0, 0, 300, 300};
}

bool TSVGDocument::IsEmpty() const {
  Measure();
  return !FInkValid || FInk.IsEmpty();
}

bool TSVGDocument::GeometryForElement(const std::string& Id, TSVGRect& Ink, TSVGRect& Logical) const {
  GError* Error = nullptr;
  RsvgRectangle InkR{0, 0, 0, 0}, LogR{0, 0, 0, 0};
  const bool Ok = rsvg_handle_get_geometry_for_element(FHandle->Rsvg, Id.c_str(), &InkR, &LogR, &Error);
  ClearError(Error);
  Ink = Ok ? FromRsvg(InkR) : TSVGRect{};
  Logical = Ok ? FromRsvg(LogR) : TSVGRect{};
  return Ok;
}

bool TSVGDocument::RenderDocument(const TSVGPixels& Pixels, const TMatrix& Matrix, const TSVGRect& Viewport) const {
  cairo_surface_t* Surface;
  cairo_t* Cr;
  bool Ok = false;
  if (OpenContext(Pixels, Matrix, Viewport, Surface, Cr)) {
    GError* Error = nullptr;
    const RsvgRectangle Vp = ToRsvg(Viewport);
    Ok = rsvg_handle_render_document(FHandle->Rsvg, Cr, &Vp, &Error);
    ClearError(Error);
  }
  CloseContext(Surface, Cr);
  return Ok;
}

bool TSVGDocument::RenderElement(const TSVGPixels& Pixels, const TMatrix& Matrix, const std::string& Id,
                                 const TSVGRect& Viewport) const {
  cairo_surface_t* Surface;
  cairo_t* Cr;
  bool Ok = false;
  if (OpenContext(Pixels, Matrix, Viewport, Surface, Cr)) {
    GError* Error = nullptr;
    const RsvgRectangle Vp = ToRsvg(Viewport);
    Ok = rsvg_handle_render_element(FHandle->Rsvg, Cr, Id.c_str(), &Vp, &Error);
    ClearError(Error);
  }
  CloseContext(Surface, Cr);
  return Ok;
}
