/*
 * Draws filled and stroked shapes into a pixel buffer supplied by the caller. Each shape method
 * builds an AGG vertex source and hands it to DrawShape, which flattens curves, strokes them if
 * asked, applies the transform, rasterises the outline and blends one solid colour through the
 * pixel format chosen by FFormat. Attach has to come first: until then the drawing methods return
 * at once, and a new Attach resets colours, transform and clip box. The rasteriser and scanline
 * are scratch shared by successive draws, while the current path stays until ResetPath.
 */
#include "Agg2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// AGG's rasteriser reads vertex coordinates that its path commands always set; GCC
// cannot see that through the inlined templates.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// GCC 12 sees the stack blur's pod_vector free its old buffer on a resize and then wrongly
// believes the new one is the freed pointer.
#pragma GCC diagnostic ignored "-Wuse-after-free"

#include <agg_basics.h>
#include <agg_bounding_rect.h>
#include <agg_conv_curve.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_ellipse.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_gray.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
// After the renderer base, which it uses without including.
#include <agg_blur.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>
#include <agg_trans_affine.h>

// Keeps AGG's types out of the header. Rasterizer and Scanline carry no result from one draw to
// the next; Clip is in pixels, so Transform does not affect it.
struct TAgg2D::TImpl {
  agg::rendering_buffer Buffer;
  agg::rasterizer_scanline_aa<> Rasterizer;
  agg::scanline_u8 Scanline;
  agg::trans_affine Transform;
  agg::path_storage Path;
  TAggRectD Clip;
  // True after an Attach with a non-null buffer and non-zero width and height; tested before
  // pixels are touched.
  bool Attached = false;
};

namespace {

// Round is the return after the switch, so a value outside the enumerators also gives a round
// join.
agg::line_join_e ToAgg(TAggLineJoin J) {
  switch (J) {
    case ljMiter: return agg::miter_join;
    case ljBevel: return agg::bevel_join;
    case ljRound: break;
  }
  return agg::round_join;
}

agg::line_cap_e ToAgg(TAggLineCap C) {
  switch (C) {
    case lcButt: return agg::butt_cap;
    case lcSquare: return agg::square_cap;
    case lcRound: break;
  }
  return agg::round_cap;
}


// AGG's pixel formats are separate types, hence one instantiation for each. Ras must already hold
// the outline in pixels; this sweeps it and blends C by coverage.
template <class TPixFmt>
void RenderSolidTo(agg::rendering_buffer& Buffer, agg::rasterizer_scanline_aa<>& Ras, agg::scanline_u8& Sl,
                   const TAggRectD& Clip, TAggColor C, bool Premultiplied) {
  TPixFmt PixFmt(Buffer);
  agg::renderer_base<TPixFmt> Base(PixFmt);
  // The renderer's box is inclusive; an empty box draws nothing.
  const int X1 = int(std::floor(Clip.x1)), Y1 = int(std::floor(Clip.y1));
  // Low edges round down and high edges round up, so partly covered pixels stay in: x from 2.5 to
  // 7.2 gives columns 2 to 7, and 0 to 100 gives 0 to 99.
  const int X2 = int(std::ceil(Clip.x2)) - 1, Y2 = int(std::ceil(Clip.y2)) - 1;
  // AGG's clip_box swaps reversed edges, so an empty box such as 5 to 5 (X1 = 5, X2 = 4) would
  // otherwise become two columns wide.
  if (X2 < X1 || Y2 < Y1) return;
  Base.clip_box(X1, Y1, X2, Y2);
  agg::rgba8 Color(C.r, C.g, C.b, C.a);
  // The _pre formats blend premultiplied colours: red 200 at alpha 128 becomes 100.
  if (Premultiplied) Color.premultiply();
  agg::render_scanlines_aa_solid(Ras, Sl, Base, typename TPixFmt::color_type(Color));
}

template <class TSource>
void AddToRasterizer(agg::rasterizer_scanline_aa<>& Ras, TSource& Source) {
  // Drops the previous outline; without it a stroke would be added to the cells of the fill drawn
  // before it.
  Ras.reset();
  Ras.add_path(Source);
}

}  // namespace

// Control points count as vertices, so the box can exceed the drawn curve: a quadratic from (0, 0)
// to (100, 0) with control point (50, 100) gives y2 = 100, though the curve peaks at 50.
bool AggPathBounds(const TAggPathStorage& Path, TAggRectD& R) {
  if (Path.total_vertices() == 0) return false;
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool First = true;
  for (unsigned i = 0; i < Path.total_vertices(); ++i) {
    double X, Y;
    // End-of-polygon entries carry the coordinates (0, 0), which would wrongly pull the box to the
    // origin.
    if (!agg::is_vertex(Path.vertex(i, &X, &Y))) continue;
    if (First) {
      X1 = X2 = X;
      Y1 = Y2 = Y;
      First = false;
    } else {
      X1 = std::min(X1, X);
      Y1 = std::min(Y1, Y);
      X2 = std::max(X2, X);
      Y2 = std::max(Y2, Y);
    }
  }
  if (First) return false;
  R = {X1, Y1, X2, Y2};
  return true;
}

void AggStackBlurGray8(uint8_t* Buf, uint32_t Width, uint32_t Height, int32_t Stride, unsigned Radius) {
  if (Buf == nullptr || Width == 0 || Height == 0 || Radius == 0) return;
  agg::rendering_buffer Buffer(Buf, Width, Height, Stride);
  agg::pixfmt_gray8 PixFmt(Buffer);
  agg::stack_blur_gray8(PixFmt, Radius, Radius);
}

TAgg2D::TAgg2D(TAggPixelFormat Format) : FImpl(std::make_unique<TImpl>()), FFormat(Format) {}

// Defined here because unique_ptr needs the complete TImpl to delete it.
TAgg2D::~TAgg2D() = default;

// Reads the buffer's size for the clip box, so it must run after the buffer is attached. The
// current path is left alone.
void TAgg2D::ResetState() noexcept {
  FImpl->Transform.reset();
  FImpl->Clip = {0, 0, double(FImpl->Buffer.width()), double(FImpl->Buffer.height())};
  FFillColor = {255, 255, 255, 255};
  FLineColor = {0, 0, 0, 255};
  FNoFill = false;
  FNoLine = false;
  FLineWidth = 1.0;
  FLineJoin = ljRound;
  FLineCap = lcRound;
  FMiterLimit = 4.0;
}

void TAgg2D::Attach(uint8_t* Buf, uint32_t Width, uint32_t Height, int32_t Stride) {
  // With a negative stride AGG finds row 0 from the lowest address: height 3 and stride -40 put it
  // at Buf + 80.
  FImpl->Buffer.attach(Buf, Width, Height, Stride);
  FImpl->Attached = Buf != nullptr && Width > 0 && Height > 0;
  ResetState();
}

uint32_t TAgg2D::Width() const noexcept { return FImpl->Buffer.width(); }
uint32_t TAgg2D::Height() const noexcept { return FImpl->Buffer.height(); }

void TAgg2D::ClearAll(TAggColor C) {
  TImpl& I = *FImpl;
  if (!I.Attached) return;
  agg::rgba8 Color(C.r, C.g, C.b, C.a);
  switch (FFormat) {
    case apfBGRA: {
      agg::pixfmt_bgra32_pre PixFmt(I.Buffer);
      agg::renderer_base<agg::pixfmt_bgra32_pre> Base(PixFmt);
      Base.clear(Color);
      break;
    }
    case apfRGBA: {
      agg::pixfmt_rgba32_pre PixFmt(I.Buffer);
      agg::renderer_base<agg::pixfmt_rgba32_pre> Base(PixFmt);
      Base.clear(Color);
      break;
    }
    case apfGray8: {
      agg::pixfmt_gray8 PixFmt(I.Buffer);
      agg::renderer_base<agg::pixfmt_gray8> Base(PixFmt);
      // One byte per pixel: the colour is reduced to its luminance, and its alpha is not stored.
      Base.clear(agg::gray8(Color));
      break;
    }
  }
}

void TAgg2D::ResetTransformations() noexcept { FImpl->Transform.reset(); }

TAggTransformations TAgg2D::Transformations() const noexcept {
  const agg::trans_affine& T = FImpl->Transform;
  // AGG's own order, shy before shx; swapping the two would turn a rotation the other way.
  return {T.sx, T.shy, T.shx, T.sy, T.tx, T.ty};
}

void TAgg2D::SetTransformations(const TAggTransformations& T) noexcept {
  FImpl->Transform = agg::trans_affine(T.sx, T.shy, T.shx, T.sy, T.tx, T.ty);
}

// The new matrix is multiplied on after the old one, so order matters: Scale(2, 2) then
// Translate(10, 0) takes x = 3 to 16, the reverse order to 26.
void TAgg2D::Scale(double SX, double SY) noexcept { FImpl->Transform *= agg::trans_affine_scaling(SX, SY); }

void TAgg2D::Translate(double X, double Y) noexcept { FImpl->Transform *= agg::trans_affine_translation(X, Y); }

void TAgg2D::Affine(const TAggTransformations& T) noexcept {
  FImpl->Transform *= agg::trans_affine(T.sx, T.shy, T.shx, T.sy, T.tx, T.ty);
}

void TAgg2D::WorldToScreen(double& X, double& Y) const noexcept { FImpl->Transform.transform(&X, &Y); }

// Needs an invertible transform, since AGG divides by the determinant; a scale of 0 on an axis
// makes that zero.
void TAgg2D::ScreenToWorld(double& X, double& Y) const noexcept { FImpl->Transform.inverse_transform(&X, &Y); }

void TAgg2D::AlignPoint(double& X, double& Y) const noexcept {
  WorldToScreen(X, Y);
  // Pixel centres lie at .5, where a line one pixel wide covers one pixel row or column instead of
  // half of two. At scale 2, x = 3.4 maps to 6.8, snaps to 6.5 and returns as 3.25.
  X = std::floor(X) + 0.5;
  Y = std::floor(Y) + 0.5;
  ScreenToWorld(X, Y);
}

void TAgg2D::ClipBox(double X1, double Y1, double X2, double Y2) noexcept {
  const double W = FImpl->Buffer.width(), H = FImpl->Buffer.height();
  // Replaces the former box rather than intersecting with it. A box wholly outside collapses: 120
  // to 150 on a width of 100 becomes 100 to 100, which draws nothing.
  FImpl->Clip = {std::clamp(X1, 0.0, W), std::clamp(Y1, 0.0, H), std::clamp(X2, 0.0, W), std::clamp(Y2, 0.0, H)};
}

TAggRectD TAgg2D::GetClipBox() const noexcept { return FImpl->Clip; }

void TAgg2D::ResetPath() noexcept { FImpl->Path.remove_all(); }
void TAgg2D::MoveTo(double X, double Y) { FImpl->Path.move_to(X, Y); }
void TAgg2D::LineTo(double X, double Y) { FImpl->Path.line_to(X, Y); }
// Stores the control and end points as they are, starting from the path's last point; flattening
// waits until DrawShape.
void TAgg2D::QuadricCurveTo(double XCtrl, double YCtrl, double XTo, double YTo) {
  FImpl->Path.curve3(XCtrl, YCtrl, XTo, YTo);
}
void TAgg2D::CubicCurveTo(double XCtrl1, double YCtrl1, double XCtrl2, double YCtrl2, double XTo, double YTo) {
  FImpl->Path.curve4(XCtrl1, YCtrl1, XCtrl2, YCtrl2, XTo, YTo);
}
void TAgg2D::ClosePolygon() { FImpl->Path.close_polygon(); }

void TAgg2D::AddPath(const TAggPathStorage& Path) {
  // concat_path reads through a non-const vertex source interface.
  TAggPathStorage& Source = const_cast<TAggPathStorage&>(Path);
  // Moves the read position of Path, not its vertices. Path must be another storage than the
  // drawer's own, because concat_path reads until the source ends and appending would keep moving
  // that end.
  Source.rewind(0);
  FImpl->Path.concat_path(Source);
}

const TAggPathStorage& TAgg2D::Path() const noexcept { return FImpl->Path; }

// Path may be any AGG vertex source, here a path storage, rounded rectangle or ellipse. The fill
// comes first so that the stroke lies on top of it.
template <class TPath>
void TAgg2D::DrawShape(TPath& Path, bool Fill, bool Stroke, bool FillWithLine) {
  TImpl& I = *FImpl;
  // Turns the run-time format into a compile-time one. Grey blends with straight alpha, hence no
  // premultiplying.
  auto Render = [&](TAggColor C) {
    switch (FFormat) {
      case apfBGRA:
        RenderSolidTo<agg::pixfmt_bgra32_pre>(I.Buffer, I.Rasterizer, I.Scanline, I.Clip, C, true);
        break;
      case apfRGBA:
        RenderSolidTo<agg::pixfmt_rgba32_pre>(I.Buffer, I.Rasterizer, I.Scanline, I.Clip, C, true);
        break;
      case apfGray8: RenderSolidTo<agg::pixfmt_gray8>(I.Buffer, I.Rasterizer, I.Scanline, I.Clip, C, false); break;
    }
  };
  I.Rasterizer.filling_rule(agg::fill_non_zero);
  I.Rasterizer.gamma(agg::gamma_none());
  // Must precede adding vertices: AGG clips them as they arrive, and clip_box itself resets the
  // rasteriser.
  I.Rasterizer.clip_box(I.Clip.x1, I.Clip.y1, I.Clip.x2, I.Clip.y2);
  agg::conv_curve<TPath> Curve(Path);
  // FillWithLine switches both the test and the colour to the line's, so NoFill does not suppress
  // such a fill but NoLine does.
  if (Fill && (FillWithLine ? !FNoLine : !FNoFill)) {
    agg::conv_transform<agg::conv_curve<TPath>> Transformed(Curve, I.Transform);
    AddToRasterizer(I.Rasterizer, Transformed);
    Render(FillWithLine ? FLineColor : FFillColor);
  }
  if (Stroke && !FNoLine && FLineWidth > 0) {
    // Stroked before the transform, so the transform's scale applies to the width.
    agg::conv_stroke<agg::conv_curve<TPath>> S(Curve);
    S.width(FLineWidth);
    S.line_join(ToAgg(FLineJoin));
    S.line_cap(ToAgg(FLineCap));
    S.miter_limit(FMiterLimit);
    // Tells the stroker how much its output will be enlarged, so round joins and caps get enough
    // segments: at scale 10 a width of 2 covers 20 pixels.
    S.approximation_scale(I.Transform.scale());
    agg::conv_transform<agg::conv_stroke<agg::conv_curve<TPath>>> Transformed(S, I.Transform);
    AddToRasterizer(I.Rasterizer, Transformed);
    Render(FLineColor);
  }
}

void TAgg2D::DrawPath(TAggDrawPathFlag Flag) {
  if (!FImpl->Attached || FImpl->Path.total_vertices() == 0) return;
  switch (Flag) {
    case dpfFillOnly: DrawShape(FImpl->Path, true, false); break;
    case dpfStrokeOnly: DrawShape(FImpl->Path, false, true); break;
    case dpfFillAndStroke: DrawShape(FImpl->Path, true, true); break;
    case dpfFillWithLineColor: DrawShape(FImpl->Path, true, false, true); break;
  }
}

void TAgg2D::Line(double X1, double Y1, double X2, double Y2) {
  if (!FImpl->Attached) return;
  // A local path, so drawing a shape leaves the current path untouched.
  agg::path_storage Path;
  Path.move_to(X1, Y1);
  Path.line_to(X2, Y2);
  DrawShape(Path, false, true);
}

void TAgg2D::Rectangle(double X1, double Y1, double X2, double Y2) {
  if (!FImpl->Attached) return;
  agg::path_storage Path;
  Path.move_to(X1, Y1);
  Path.line_to(X2, Y1);
  Path.line_to(X2, Y2);
  Path.line_to(X1, Y2);
  // Closing gives the stroke a join at the first corner instead of two caps.
  Path.close_polygon();
  DrawShape(Path, true, true);
}

void TAgg2D::RoundedRect(double X1, double Y1, double X2, double Y2, double R) {
  if (!FImpl->Attached) return;
  agg::rounded_rect Shape(X1, Y1, X2, Y2, R);
  // Shrinks radii that do not fit: a 100 by 20 box with R = 15 needs 30 along its short side, so R
  // becomes 10.
  Shape.normalize_radius();
  DrawShape(Shape, true, true);
}

void TAgg2D::Ellipse(double CX, double CY, double RX, double RY) {
  if (!FImpl->Attached) return;
  agg::ellipse Shape(CX, CY, RX, RY);
  DrawShape(Shape, true, true);
}

void TAgg2D::Polygon(const double* Xy, int NumPoints) {
  // Also turns away zero and negative counts before Xy is read. Two points enclose no area but
  // still give a stroke.
  if (!FImpl->Attached || NumPoints < 2) return;
  agg::path_storage Path;
  Path.move_to(Xy[0], Xy[1]);
  for (int i = 1; i < NumPoints; ++i) Path.line_to(Xy[2 * i], Xy[2 * i + 1]);
  Path.close_polygon();
  DrawShape(Path, true, true);
}

void TAgg2D::Polyline(const double* Xy, int NumPoints) {
  if (!FImpl->Attached || NumPoints < 2) return;
  agg::path_storage Path;
  Path.move_to(Xy[0], Xy[1]);
  for (int i = 1; i < NumPoints; ++i) Path.line_to(Xy[2 * i], Xy[2 * i + 1]);
  // Left unclosed, so both ends get the current line cap.
  DrawShape(Path, false, true);
}
