#include "Agg2D.h"

#include <vector>

// AGG's rasteriser reads vertex coordinates that its path commands always set; GCC
// cannot see that through the inlined templates.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <agg_basics.h>
#include <agg_conv_stroke.h>
#include <agg_ellipse.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_gray.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_rounded_rect.h>
#include <agg_scanline_u.h>

struct TAgg2D::TImpl {
  agg::rendering_buffer Buffer;
  agg::rasterizer_scanline_aa<> Rasterizer;
  agg::scanline_u8 Scanline;
  bool Attached = false;
};

namespace {

agg::line_join_e ToAgg(TAggLineJoin J) {
  switch (J) {
    case ljMiter: return agg::miter_join;
    case ljBevel: return agg::bevel_join;
    case ljRound: break;
  }
  return agg::round_join;
}

template <class TPixFmt>
void RenderSolid(agg::rendering_buffer& Buffer, agg::rasterizer_scanline_aa<>& Ras, agg::scanline_u8& Sl, TAggColor C,
                 bool Premultiplied) {
  TPixFmt PixFmt(Buffer);
  agg::renderer_base<TPixFmt> Base(PixFmt);
  agg::rgba8 Color(C.r, C.g, C.b, C.a);
  if (Premultiplied) Color.premultiply();
  agg::render_scanlines_aa_solid(Ras, Sl, Base, typename TPixFmt::color_type(Color));
}

}  // namespace

TAgg2D::TAgg2D(TAggPixelFormat Format) : FImpl(std::make_unique<TImpl>()), FFormat(Format) {}

TAgg2D::~TAgg2D() = default;

void TAgg2D::Attach(uint8_t* Buf, uint32_t Width, uint32_t Height, int32_t Stride) {
  FImpl->Buffer.attach(Buf, Width, Height, Stride);
  FImpl->Attached = Buf != nullptr && Width > 0 && Height > 0;
}

namespace {

template <class TSource>
void AddToRasterizer(agg::rasterizer_scanline_aa<>& Ras, TSource& Source) {
  Ras.reset();
  Ras.add_path(Source);
}

}  // namespace

template <class TPath>
void TAgg2D::DrawPath(TPath& Path, bool Fill) {
  TImpl& I = *FImpl;
  auto Render = [&](TAggColor C) {
    switch (FFormat) {
      case apfBGRA: RenderSolid<agg::pixfmt_bgra32_pre>(I.Buffer, I.Rasterizer, I.Scanline, C, true); break;
      case apfRGBA: RenderSolid<agg::pixfmt_rgba32_pre>(I.Buffer, I.Rasterizer, I.Scanline, C, true); break;
      case apfGray8: RenderSolid<agg::pixfmt_gray8>(I.Buffer, I.Rasterizer, I.Scanline, C, false); break;
    }
  };
  I.Rasterizer.filling_rule(agg::fill_non_zero);
  if (Fill && !FNoFill) {
    AddToRasterizer(I.Rasterizer, Path);
    Render(FFillColor);
  }
  if (!FNoLine && FLineWidth > 0) {
    agg::conv_stroke<TPath> S(Path);
    S.width(FLineWidth);
    S.line_join(ToAgg(FLineJoin));
    S.line_cap(agg::round_cap);
    AddToRasterizer(I.Rasterizer, S);
    Render(FLineColor);
  }
}

void TAgg2D::Line(double X1, double Y1, double X2, double Y2) {
  if (!FImpl->Attached) return;
  agg::path_storage Path;
  Path.move_to(X1, Y1);
  Path.line_to(X2, Y2);
  DrawPath(Path, false);
}

void TAgg2D::Rectangle(double X1, double Y1, double X2, double Y2) {
  if (!FImpl->Attached) return;
  agg::path_storage Path;
  Path.move_to(X1, Y1);
  Path.line_to(X2, Y1);
  Path.line_to(X2, Y2);
  Path.line_to(X1, Y2);
  Path.close_polygon();
  DrawPath(Path, true);
}

void TAgg2D::RoundedRect(double X1, double Y1, double X2, double Y2, double R) {
  if (!FImpl->Attached) return;
  agg::rounded_rect Shape(X1, Y1, X2, Y2, R);
  Shape.normalize_radius();
  DrawPath(Shape, true);
}

void TAgg2D::Ellipse(double CX, double CY, double RX, double RY) {
  if (!FImpl->Attached) return;
  agg::ellipse Shape(CX, CY, RX, RY);
  DrawPath(Shape, true);
}

void TAgg2D::Polygon(const double* Xy, int NumPoints) {
  if (!FImpl->Attached || NumPoints < 2) return;
  agg::path_storage Path;
  Path.move_to(Xy[0], Xy[1]);
  for (int i = 1; i < NumPoints; ++i) Path.line_to(Xy[2 * i], Xy[2 * i + 1]);
  Path.close_polygon();
  DrawPath(Path, true);
}

void TAgg2D::Polyline(const double* Xy, int NumPoints) {
  if (!FImpl->Attached || NumPoints < 2) return;
  agg::path_storage Path;
  Path.move_to(Xy[0], Xy[1]);
  for (int i = 1; i < NumPoints; ++i) Path.line_to(Xy[2 * i], Xy[2 * i + 1]);
  DrawPath(Path, false);
}
