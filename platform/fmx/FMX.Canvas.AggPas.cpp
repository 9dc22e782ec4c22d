#include "FMX.Canvas.AggPas.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "System.Math.Vectors.h"

// AGG's rasteriser reads vertex coordinates that its path commands always set; GCC
// cannot see that through the inlined templates.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <agg_alpha_mask_u8.h>
#include <agg_basics.h>
#include <agg_conv_curve.h>
#include <agg_conv_dash.h>
#include <agg_conv_stroke.h>
#include <agg_conv_transform.h>
#include <agg_ellipse.h>
#include <agg_image_accessors.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa_nogamma.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_gradient.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

namespace {

using TPixFmt = agg::pixfmt_bgra32_pre;
using TRenBase = agg::renderer_base<TPixFmt>;
using TRasterizer = agg::rasterizer_scanline_aa_nogamma<agg::rasterizer_sl_clip_dbl>;
using TMask = agg::alpha_mask_gray8;
using TMaskedScanline = agg::scanline_u8_am<TMask>;
using TInterpolator = agg::span_interpolator_linear<agg::trans_affine>;

// Entries of a gradient's colour table.
constexpr int kGradientLutSize = 1024;
// Gradient space: the gradient runs from 0 to this many units, which keeps AGG's
// fixed-point gradient distances fine enough for large shapes.
constexpr double kGradientLength = 1024;

inline uint8_t MulDiv255(unsigned A, unsigned B) noexcept {
  const unsigned T = A * B + 128;
  return uint8_t((T + (T >> 8)) >> 8);
}

// A straight alpha colour (0xAARRGGBB) premultiplied, its alpha scaled by Opacity (0..255).
agg::rgba8 PremultipliedColor(TAlphaColor C, unsigned Opacity) noexcept {
  const unsigned A = MulDiv255((C >> 24) & 0xFF, Opacity);
  return agg::rgba8(MulDiv255((C >> 16) & 0xFF, A), MulDiv255((C >> 8) & 0xFF, A), MulDiv255(C & 0xFF, A), A);
}

unsigned OpacityByte(float Opacity) noexcept {
  if (!(Opacity > 0)) return 0;  // NaN too
  if (Opacity >= 1) return 255;
  return unsigned(std::lround(Opacity * 255.0f));
}

// The canvas matrix (row vectors: P' = P × M) as AGG's transform.
agg::trans_affine ToAgg(const TMatrix& M) noexcept {
  return agg::trans_affine(M.m11, M.m12, M.m21, M.m22, M.m31, M.m32);
}

bool IsAxisAligned(const agg::trans_affine& M) noexcept { return std::fabs(M.shx) < 1e-9 && std::fabs(M.shy) < 1e-9; }

bool IsWholePixel(double V) noexcept { return std::fabs(V - std::round(V)) < 1e-9; }

// A move by whole pixels and nothing else.
bool IsWholePixelTranslation(const agg::trans_affine& M) noexcept {
  return M.sx == 1.0 && M.sy == 1.0 && M.shx == 0.0 && M.shy == 0.0 && IsWholePixel(M.tx) && IsWholePixel(M.ty);
}

// What an area is painted with.
struct TAggPaint {
  enum TKind : uint8_t { pkSolid, pkGradient, pkImage };
  enum TImageWrap : uint8_t { iwClamp, iwRepeat, iwTransparent };
  TKind Kind = pkSolid;
  agg::rgba8 Color;  // pkSolid: premultiplied, opacity applied
  // pkGradient: premultiplied colours, opacity applied; the device → gradient space
  // transform (the gradient runs along x from 0 to kGradientLength, or out from the
  // origin to radius kGradientLength when Radial).
  bool Radial = false;
  const std::vector<agg::rgba8>* Lut = nullptr;  // owned by the canvas
  agg::trans_affine ToGradient;
  // pkImage: premultiplied BGRA rows, the device → image pixel transform.
  const uint8_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;
  agg::trans_affine ToImage;
  TImageWrap Wrap = iwClamp;
  bool Nearest = false;
  unsigned Opacity = 255;  // pkImage
};

// The colour table AGG's gradient span reads.
struct TLutRef {
  const std::vector<agg::rgba8>* Lut;
  unsigned size() const { return unsigned(Lut->size()); }
  const agg::rgba8& operator[](unsigned I) const { return (*Lut)[I]; }
};

// An ellipse's radial distance: the gradient space is scaled so that the ellipse is a
// circle, so a plain circle function serves.
using TRadialFunc = agg::gradient_circle;
using TLinearFunc = agg::gradient_x;

enum TBlendMode : uint8_t { bmBlend, bmCopy };

// The scanline renderer: AGG's render_scanlines with span generators, an opacity that
// scales the coverage, and a copy mode (ClearRect) that replaces pixels by coverage
// instead of compositing over them.
template <class TScanline, class TSpanGen>
void RenderSpans(TRasterizer& Ras, TScanline& Sl, TRenBase& Ren, TSpanGen& Gen, unsigned Opacity, TBlendMode Mode) {
  if (!Ras.rewind_scanlines()) return;
  Sl.reset(Ras.min_x(), Ras.max_x());
  agg::span_allocator<agg::rgba8> Alloc;
  std::vector<agg::int8u> Covers;
  Gen.prepare();
  while (Ras.sweep_scanline(Sl)) {
    const int Y = Sl.y();
    unsigned NumSpans = Sl.num_spans();
    auto Span = Sl.begin();
    for (; NumSpans; --NumSpans, ++Span) {
      int X = Span->x;
      int Len = Span->len;
      const agg::int8u* Cov = Span->covers;
      // Clip the span to the renderer's box (the rasteriser's clip already keeps it
      // inside; the box is the pixel bounds of the target).
      if (Y < Ren.ymin() || Y > Ren.ymax()) continue;
      if (X < Ren.xmin()) {
        const int D = Ren.xmin() - X;
        if (D >= Len) continue;
        X += D;
        Len -= D;
        Cov += D;
      }
      if (X + Len - 1 > Ren.xmax()) {
        Len = Ren.xmax() - X + 1;
        if (Len <= 0) continue;
      }
      agg::rgba8* Colors = Alloc.allocate(unsigned(Len));
      Gen.generate(Colors, X, Y, unsigned(Len));
      if (Opacity < 255) {
        Covers.assign(Cov, Cov + Len);
        for (auto& C : Covers) C = MulDiv255(C, Opacity);
        Cov = Covers.data();
      }
      if (Mode == bmBlend) {
        Ren.ren().blend_color_hspan(X, Y, unsigned(Len), Colors, Cov, agg::cover_full);
      } else {
        agg::int8u* P = Ren.ren().row_ptr(Y) + size_t(X) * 4;
        for (int I = 0; I < Len; ++I, P += 4) {
          const unsigned C = Cov[I];
          const unsigned IC = 255 - C;
          P[TPixFmt::order_type::R] = uint8_t(MulDiv255(P[TPixFmt::order_type::R], IC) + MulDiv255(Colors[I].r, C));
          P[TPixFmt::order_type::G] = uint8_t(MulDiv255(P[TPixFmt::order_type::G], IC) + MulDiv255(Colors[I].g, C));
          P[TPixFmt::order_type::B] = uint8_t(MulDiv255(P[TPixFmt::order_type::B], IC) + MulDiv255(Colors[I].b, C));
          P[TPixFmt::order_type::A] = uint8_t(MulDiv255(P[TPixFmt::order_type::A], IC) + MulDiv255(Colors[I].a, C));
        }
      }
    }
  }
}

// A span of one colour.
struct TSolidSpan {
  agg::rgba8 Color;
  void prepare() {}
  void generate(agg::rgba8* Span, int, int, unsigned Len) { std::fill(Span, Span + Len, Color); }
};

// Scales every colour of another span by an opacity (image spans).
template <class TInner>
struct TOpacitySpan {
  TInner& Inner;
  unsigned Opacity;
  void prepare() { Inner.prepare(); }
  void generate(agg::rgba8* Span, int X, int Y, unsigned Len) {
    Inner.generate(Span, X, Y, Len);
    if (Opacity >= 255) return;
    for (unsigned I = 0; I < Len; ++I) {
      Span[I].r = MulDiv255(Span[I].r, Opacity);
      Span[I].g = MulDiv255(Span[I].g, Opacity);
      Span[I].b = MulDiv255(Span[I].b, Opacity);
      Span[I].a = MulDiv255(Span[I].a, Opacity);
    }
  }
};

template <class TScanline>
void RenderPaint(TRasterizer& Ras, TScanline& Sl, TRenBase& Ren, const TAggPaint& Paint, TBlendMode Mode) {
  switch (Paint.Kind) {
    case TAggPaint::pkSolid: {
      // One colour blended: AGG's solid renderer blends each pixel as the colour span
      // would, without filling a span of colours first.
      if (Mode == bmBlend) {
        agg::render_scanlines_aa_solid(Ras, Sl, Ren, Paint.Color);
        return;
      }
      TSolidSpan Gen{Paint.Color};
      RenderSpans(Ras, Sl, Ren, Gen, 255, Mode);
      return;
    }
    case TAggPaint::pkGradient: {
      agg::trans_affine M = Paint.ToGradient;
      TInterpolator Inter(M);
      TLutRef Lut{Paint.Lut};
      if (Paint.Radial) {
        TRadialFunc F;
        agg::span_gradient<agg::rgba8, TInterpolator, TRadialFunc, TLutRef> Gen(Inter, F, Lut, 0, kGradientLength);
        RenderSpans(Ras, Sl, Ren, Gen, 255, Mode);
      } else {
        TLinearFunc F;
        agg::span_gradient<agg::rgba8, TInterpolator, TLinearFunc, TLutRef> Gen(Inter, F, Lut, 0, kGradientLength);
        RenderSpans(Ras, Sl, Ren, Gen, 255, Mode);
      }
      return;
    }
    case TAggPaint::pkImage: {
      agg::rendering_buffer Buf(const_cast<uint8_t*>(Paint.Bits), unsigned(Paint.Width), unsigned(Paint.Height),
                                Paint.Stride);
      TPixFmt Src(Buf);
      agg::trans_affine M = Paint.ToImage;
      TInterpolator Inter(M);
      auto Run = [&](auto& Accessor) {
        using TAcc = std::remove_reference_t<decltype(Accessor)>;
        if (Paint.Nearest) {
          agg::span_image_filter_rgba_nn<TAcc, TInterpolator> Inner(Accessor, Inter);
          TOpacitySpan<decltype(Inner)> Gen{Inner, Paint.Opacity};
          RenderSpans(Ras, Sl, Ren, Gen, 255, Mode);
        } else {
          agg::span_image_filter_rgba_bilinear<TAcc, TInterpolator> Inner(Accessor, Inter);
          TOpacitySpan<decltype(Inner)> Gen{Inner, Paint.Opacity};
          RenderSpans(Ras, Sl, Ren, Gen, 255, Mode);
        }
      };
      switch (Paint.Wrap) {
        case TAggPaint::iwRepeat: {
          agg::image_accessor_wrap<TPixFmt, agg::wrap_mode_repeat, agg::wrap_mode_repeat> Acc(Src);
          Run(Acc);
          break;
        }
        case TAggPaint::iwTransparent: {
          agg::image_accessor_clip<TPixFmt> Acc(Src, agg::rgba8(0, 0, 0, 0));
          Run(Acc);
          break;
        }
        case TAggPaint::iwClamp: {
          agg::image_accessor_clone<TPixFmt> Acc(Src);
          Run(Acc);
          break;
        }
      }
      return;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The drawing surface: a premultiplied BGRA target, its clip and the rasteriser
// ---------------------------------------------------------------------------

namespace {

// The clip: a device rectangle, and under it an optional coverage mask of the target's
// size (rotated rectangles, excluded rectangles). Masks are shared between saved states
// and copied before they change.
struct TAggClip {
  agg::rect_d Rect{0, 0, 0, 0};
  std::shared_ptr<std::vector<uint8_t>> Mask;
};

class TAggSurface {
 public:
  void Attach(uint8_t* Bits, int32_t Width, int32_t Height, int32_t Stride) {
    FBuffer.attach(Bits, unsigned(Width), unsigned(Height), Stride);
    FPixFmt.attach(FBuffer);
    FRen.attach(FPixFmt);
    FWidth = Width;
    FHeight = Height;
    ResetClip();
  }
  void Detach() {
    FBuffer.attach(nullptr, 0, 0, 0);
    FWidth = FHeight = 0;
    FClip = TAggClip{};
  }
  bool Attached() const noexcept { return FWidth > 0 && FHeight > 0; }
  int32_t Width() const noexcept { return FWidth; }
  int32_t Height() const noexcept { return FHeight; }
  agg::rendering_buffer& Buffer() noexcept { return FBuffer; }

  const TAggClip& Clip() const noexcept { return FClip; }
  // A clip saved in another scene keeps its rectangle; its mask only when the target
  // still has the mask's size.
  void SetClip(const TAggClip& C) {
    FClip = C;
    if (FClip.Mask && FClip.Mask->size() != size_t(FWidth) * size_t(FHeight)) FClip.Mask.reset();
  }
  void ResetClip() { FClip = TAggClip{agg::rect_d(0, 0, FWidth, FHeight), nullptr}; }
  bool ClipEmpty() const noexcept { return !(FClip.Rect.x2 > FClip.Rect.x1 && FClip.Rect.y2 > FClip.Rect.y1); }

  // Narrows the clip to a device-space quadrilateral (a rectangle through the matrix).
  void IntersectClip(const agg::trans_affine& M, const agg::rect_d& R) {
    if (!Attached()) return;
    if (IsAxisAligned(M)) {
      agg::rect_d D = DeviceBounds(M, R);
      FClip.Rect.x1 = std::max(FClip.Rect.x1, D.x1);
      FClip.Rect.y1 = std::max(FClip.Rect.y1, D.y1);
      FClip.Rect.x2 = std::min(FClip.Rect.x2, D.x2);
      FClip.Rect.y2 = std::min(FClip.Rect.y2, D.y2);
      return;
    }
    // Rotated: the device bounds narrow the rectangle, the mask takes the edges.
    agg::rect_d D = DeviceBounds(M, R);
    std::vector<uint8_t>& Mask = OwnMask();
    std::vector<uint8_t> Cover(Mask.size(), 0);
    RasterizeCover(M, R, Cover);
    for (size_t I = 0; I < Mask.size(); ++I) Mask[I] = MulDiv255(Mask[I], Cover[I]);
    FClip.Rect.x1 = std::max(FClip.Rect.x1, std::floor(D.x1));
    FClip.Rect.y1 = std::max(FClip.Rect.y1, std::floor(D.y1));
    FClip.Rect.x2 = std::min(FClip.Rect.x2, std::ceil(D.x2));
    FClip.Rect.y2 = std::min(FClip.Rect.y2, std::ceil(D.y2));
  }

  // Takes a rectangle through the matrix out of the clip.
  void ExcludeClip(const agg::trans_affine& M, const agg::rect_d& R) {
    if (!Attached()) return;
    std::vector<uint8_t>& Mask = OwnMask();
    std::vector<uint8_t> Cover(Mask.size(), 0);
    RasterizeCover(M, R, Cover);
    for (size_t I = 0; I < Mask.size(); ++I) Mask[I] = MulDiv255(Mask[I], 255 - Cover[I]);
  }

  // Fills the area Source (device coordinates) describes with Paint.
  template <class TVertexSource>
  void Fill(TVertexSource& Source, const TAggPaint& Paint, TBlendMode Mode = bmBlend,
            agg::filling_rule_e Rule = agg::fill_non_zero) {
    if (!Attached() || ClipEmpty()) return;
    FRas.reset();
    FRas.filling_rule(Rule);
    FRas.clip_box(FClip.Rect.x1, FClip.Rect.y1, FClip.Rect.x2, FClip.Rect.y2);
    FRas.add_path(Source);
    if (FClip.Mask) {
      agg::rendering_buffer MaskBuf(FClip.Mask->data(), unsigned(FWidth), unsigned(FHeight), FWidth);
      TMask Mask(MaskBuf);
      TMaskedScanline Sl(Mask);
      RenderPaint(FRas, Sl, FRen, Paint, Mode);
    } else if (Paint.Kind == TAggPaint::pkSolid && Mode == bmBlend) {
      // Packed scanlines hand the runs of equal cover inside a figure over as one span.
      RenderPaint(FRas, FSolidSl, FRen, Paint, Mode);
    } else {
      RenderPaint(FRas, FSl, FRen, Paint, Mode);
    }
  }

  // Puts the premultiplied colour C on every pixel of the device rectangle [X1, X2) ×
  // [Y1, Y2) (whole pixels), as Fill with a copy paint there would (full cover replaces the
  // pixel), but without rasterising: only when the clip is a rectangle of whole pixels
  // without a mask (false, nothing drawn, otherwise).
  bool CopyColorRect(double X1, double Y1, double X2, double Y2, const agg::rgba8& C) {
    if (!Attached()) return true;
    if (FClip.Mask) return false;
    const agg::rect_d& R = FClip.Rect;
    if (R.x1 != std::floor(R.x1) || R.y1 != std::floor(R.y1) || R.x2 != std::floor(R.x2) || R.y2 != std::floor(R.y2))
      return false;
    X1 = std::max({X1, R.x1, 0.0});
    Y1 = std::max({Y1, R.y1, 0.0});
    X2 = std::min({X2, R.x2, double(FWidth)});
    Y2 = std::min({Y2, R.y2, double(FHeight)});
    if (!(X2 > X1) || !(Y2 > Y1)) return true;
    uint8_t Pixel[4];
    Pixel[TPixFmt::order_type::R] = C.r;
    Pixel[TPixFmt::order_type::G] = C.g;
    Pixel[TPixFmt::order_type::B] = C.b;
    Pixel[TPixFmt::order_type::A] = C.a;
    const int32_t L = int32_t(X1), T = int32_t(Y1), W = int32_t(X2) - L, B = int32_t(Y2);
    for (int32_t Y = T; Y < B; ++Y) {
      uint8_t* P = FRen.ren().row_ptr(Y) + size_t(L) * 4;
      for (int32_t I = 0; I < W; ++I, P += 4) std::memcpy(P, Pixel, 4);
    }
    return true;
  }

  // Blends premultiplied BGRA rows whose pixel (0, 0) lies on device pixel (OX, OY) into
  // the device rectangle [X1, X2) × [Y1, Y2) as Fill with an image paint there would, but
  // without rasterising: only when the clip is a rectangle of whole pixels without a mask
  // (false, nothing drawn, otherwise).
  bool BlitImage(const uint8_t* Bits, int32_t Stride, int32_t W, int32_t H, int32_t OX, int32_t OY, int32_t X1,
                 int32_t Y1, int32_t X2, int32_t Y2, unsigned Opacity) {
    if (!Attached()) return true;
    if (FClip.Mask) return false;
    const agg::rect_d& C = FClip.Rect;
    if (C.x1 != std::floor(C.x1) || C.y1 != std::floor(C.y1) || C.x2 != std::floor(C.x2) || C.y2 != std::floor(C.y2))
      return false;
    X1 = std::max({X1, int32_t(C.x1), 0, OX});
    Y1 = std::max({Y1, int32_t(C.y1), 0, OY});
    X2 = std::min({X2, int32_t(C.x2), FWidth, OX + W});
    Y2 = std::min({Y2, int32_t(C.y2), FHeight, OY + H});
    if (X2 <= X1 || Y2 <= Y1) return true;
    const unsigned Len = unsigned(X2 - X1);
    FRow.resize(Len);
    for (int32_t Y = Y1; Y < Y2; ++Y) {
      const uint8_t* Src = Bits + ptrdiff_t(Y - OY) * Stride + ptrdiff_t(X1 - OX) * 4;
      if (Opacity >= 255) {
        // What the blend does with each pixel, by runs: opaque pixels are copied, clear ones
        // leave the target, the rest are blended. Source and target share the byte order.
        uint8_t* Dst = FRen.ren().row_ptr(Y) + size_t(X1) * 4;
        const uint8_t* const End = Src + size_t(Len) * 4;
        while (Src < End) {
          const uint8_t* Run = Src;
          const uint8_t A = Src[TPixFmt::order_type::A];
          if (A == 255) {
            Src = SkipAlpha<255>(Src, End);
            std::memcpy(Dst, Run, size_t(Src - Run));
          } else if (A == 0) {
            Src = SkipAlpha<0>(Src, End);
          } else {
            unsigned N = 0;
            while (Src < End && Src[TPixFmt::order_type::A] != 255 && Src[TPixFmt::order_type::A] != 0) {
              agg::rgba8& P = FRow[N++];
              P.r = Src[TPixFmt::order_type::R];
              P.g = Src[TPixFmt::order_type::G];
              P.b = Src[TPixFmt::order_type::B];
              P.a = Src[TPixFmt::order_type::A];
              Src += 4;
            }
            FRen.ren().blend_color_hspan(X1 + int32_t((Run - (End - size_t(Len) * 4)) / 4), Y, N, FRow.data(), nullptr,
                                         agg::cover_full);
          }
          Dst += Src - Run;
        }
        continue;
      }
      for (unsigned I = 0; I < Len; ++I, Src += 4) {
        agg::rgba8& P = FRow[I];
        P.r = Src[TPixFmt::order_type::R];
        P.g = Src[TPixFmt::order_type::G];
        P.b = Src[TPixFmt::order_type::B];
        P.a = Src[TPixFmt::order_type::A];
        if (Opacity < 255) {
          P.r = MulDiv255(P.r, Opacity);
          P.g = MulDiv255(P.g, Opacity);
          P.b = MulDiv255(P.b, Opacity);
          P.a = MulDiv255(P.a, Opacity);
        }
      }
      FRen.ren().blend_color_hspan(X1, Y, Len, FRow.data(), nullptr, agg::cover_full);
    }
    return true;
  }

  // The first pixel of the row from Src on (End if none) whose alpha is not Alpha. The
  // alphas are read four pixels at a time while all four have it: a buffer or a cached
  // picture is mostly long runs of opaque (or clear) pixels.
  template <uint8_t Alpha>
  static const uint8_t* SkipAlpha(const uint8_t* Src, const uint8_t* End) noexcept {
    constexpr unsigned AI = TPixFmt::order_type::A;
    // The alpha bytes of two pixels read as one 64-bit word.
    constexpr uint64_t Mask = std::endian::native == std::endian::little
                                  ? (uint64_t(0xFF) << (8 * AI)) | (uint64_t(0xFF) << (8 * (AI + 4)))
                                  : (uint64_t(0xFF) << (8 * (7 - AI))) | (uint64_t(0xFF) << (8 * (3 - AI)));
    while (End - Src >= 16) {
      uint64_t W1, W2;
      std::memcpy(&W1, Src, 8);
      std::memcpy(&W2, Src + 8, 8);
      if (Alpha == 255 ? (W1 & W2 & Mask) != Mask : ((W1 | W2) & Mask) != 0) break;
      Src += 16;
    }
    while (Src < End && Src[AI] == Alpha) Src += 4;
    return Src;
  }

  // Every pixel of the target set to C, whatever the clip.
  void Clear(agg::rgba8 C) {
    if (Attached()) FRen.clear(C);
  }

 private:
  static agg::rect_d DeviceBounds(const agg::trans_affine& M, const agg::rect_d& R) {
    double Xs[4] = {R.x1, R.x2, R.x2, R.x1}, Ys[4] = {R.y1, R.y1, R.y2, R.y2};
    for (int I = 0; I < 4; ++I) M.transform(&Xs[I], &Ys[I]);
    return agg::rect_d(*std::min_element(Xs, Xs + 4), *std::min_element(Ys, Ys + 4), *std::max_element(Xs, Xs + 4),
                       *std::max_element(Ys, Ys + 4));
  }

  std::vector<uint8_t>& OwnMask() {
    if (!FClip.Mask)
      FClip.Mask = std::make_shared<std::vector<uint8_t>>(size_t(FWidth) * size_t(FHeight), uint8_t(255));
    else if (FClip.Mask.use_count() > 1)
      FClip.Mask = std::make_shared<std::vector<uint8_t>>(*FClip.Mask);
    return *FClip.Mask;
  }

  // The anti-aliased coverage of a rectangle through the matrix, one byte per pixel.
  void RasterizeCover(const agg::trans_affine& M, const agg::rect_d& R, std::vector<uint8_t>& Cover) {
    agg::path_storage P;
    P.move_to(R.x1, R.y1);
    P.line_to(R.x2, R.y1);
    P.line_to(R.x2, R.y2);
    P.line_to(R.x1, R.y2);
    P.close_polygon();
    agg::trans_affine Mtx = M;
    agg::conv_transform<agg::path_storage> T(P, Mtx);
    FRas.reset();
    FRas.filling_rule(agg::fill_non_zero);
    FRas.clip_box(0, 0, FWidth, FHeight);
    FRas.add_path(T);
    if (!FRas.rewind_scanlines()) return;
    FSl.reset(FRas.min_x(), FRas.max_x());
    while (FRas.sweep_scanline(FSl)) {
      const int Y = FSl.y();
      if (Y < 0 || Y >= FHeight) continue;
      unsigned N = FSl.num_spans();
      for (auto Span = FSl.begin(); N; --N, ++Span) {
        for (int I = 0; I < Span->len; ++I) {
          const int X = Span->x + I;
          if (X >= 0 && X < FWidth) Cover[size_t(Y) * size_t(FWidth) + size_t(X)] = Span->covers[I];
        }
      }
    }
  }

  agg::rendering_buffer FBuffer;
  TPixFmt FPixFmt{FBuffer};
  TRenBase FRen{FPixFmt};
  TRasterizer FRas;
  agg::scanline_u8 FSl;
  agg::scanline_p8 FSolidSl;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TAggClip FClip;
  std::vector<agg::rgba8> FRow;  // BlitImage's row, kept between draws
};

}  // namespace

// ---------------------------------------------------------------------------
// Geometry through the matrix: fills and strokes of local paths
// ---------------------------------------------------------------------------

namespace {

struct TAggStrokeStyle {
  double Width = 1;
  agg::line_cap_e Cap = agg::butt_cap;
  agg::line_join_e Join = agg::miter_join;
  double MiterLimit = 4;
  std::vector<double> Dashes;  // dash, gap, dash, gap... in local units
  double DashOffset = 0;
};

// How much larger than local units device pixels are (the square root of the area scale).
double DeviceScale(const agg::trans_affine& M) noexcept {
  const double S = std::sqrt(std::fabs(M.determinant()));
  return S > 1e-9 ? S : 1;
}

// Fills a local path (curves allowed) through M: the control points are transformed
// first, so curves are flattened at device resolution.
template <class TVertexSource>
void FillLocal(TAggSurface& Surface, TVertexSource& Local, const agg::trans_affine& M, const TAggPaint& Paint,
               TBlendMode Mode = bmBlend, agg::filling_rule_e Rule = agg::fill_non_zero) {
  agg::trans_affine Mtx = M;
  agg::conv_transform<TVertexSource> T(Local, Mtx);
  agg::conv_curve<agg::conv_transform<TVertexSource>> C(T);
  Surface.Fill(C, Paint, Mode, Rule);
}

// Strokes a local path: the outline is built in local units (so the pen takes the
// matrix's scale and skew) and then transformed.
template <class TVertexSource>
void StrokeLocal(TAggSurface& Surface, TVertexSource& Local, const agg::trans_affine& M, const TAggStrokeStyle& Style,
                 const TAggPaint& Paint) {
  if (!(Style.Width > 0)) return;
  const double Scale = DeviceScale(M);
  using TCurve = agg::conv_curve<TVertexSource>;
  TCurve C(Local);
  C.approximation_scale(Scale);
  auto Finish = [&](auto& Stroke) {
    Stroke.width(Style.Width);
    Stroke.line_cap(Style.Cap);
    Stroke.line_join(Style.Join);
    Stroke.miter_limit(Style.MiterLimit);
    Stroke.approximation_scale(Scale);
    using TStroke = std::remove_reference_t<decltype(Stroke)>;
    agg::trans_affine Mtx = M;
    agg::conv_transform<TStroke> T(Stroke, Mtx);
    Surface.Fill(T, Paint);
  };
  bool Dashed = false;
  for (size_t I = 0; I + 1 < Style.Dashes.size(); I += 2)
    if (Style.Dashes[I + 1] > 0) Dashed = true;
  if (!Dashed) {
    agg::conv_stroke<TCurve> S(C);
    Finish(S);
    return;
  }
  agg::conv_dash<TCurve> D(C);
  for (size_t I = 0; I + 1 < Style.Dashes.size(); I += 2) D.add_dash(Style.Dashes[I], Style.Dashes[I + 1]);
  D.dash_start(Style.DashOffset);
  agg::conv_stroke<agg::conv_dash<TCurve>> S(D);
  Finish(S);
}

// The geometry of a gradient paint over the local rectangle R. Linear: from Start to Stop, both
// relative to R (0..1); radial: out from R's centre to the ellipse inscribed in R.
// M maps local units to device pixels; false when the gradient has no extent (nothing painted).
bool GradientPaint(TAggPaint& Paint, bool Radial, const agg::rect_d& R, double StartX, double StartY, double StopX,
                   double StopY, const agg::trans_affine& M) {
  const double W = R.x2 - R.x1, H = R.y2 - R.y1;
  agg::trans_affine G;  // gradient space → local
  if (Radial) {
    if (!(W > 0 && H > 0)) return false;
    G = agg::trans_affine_scaling(W / 2 / kGradientLength, H / 2 / kGradientLength) *
        agg::trans_affine_translation(R.x1 + W / 2, R.y1 + H / 2);
  } else {
    const double X0 = R.x1 + StartX * W, Y0 = R.y1 + StartY * H;
    const double X1 = R.x1 + StopX * W, Y1 = R.y1 + StopY * H;
    const double Len = std::hypot(X1 - X0, Y1 - Y0);
    if (!(Len > 1e-9)) return false;
    G = agg::trans_affine_scaling(Len / kGradientLength) * agg::trans_affine_rotation(std::atan2(Y1 - Y0, X1 - X0)) *
        agg::trans_affine_translation(X0, Y0);
  }
  G *= M;
  if (std::fabs(G.determinant()) < 1e-12) return false;
  G.invert();
  Paint.Kind = TAggPaint::pkGradient;
  Paint.Radial = Radial;
  Paint.ToGradient = G;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Brushes and paths of the class library as AGG paints and paths
// ---------------------------------------------------------------------------

namespace {

agg::rect_d ToAgg(const TRectF& R) noexcept { return agg::rect_d(R.Left, R.Top, R.Right, R.Bottom); }

// A path as AGG's path storage (cubic curves kept as curves). A figure that does not
// start with MoveTo starts at (0, 0).
void ToAggPath(const TPathData& Path, agg::path_storage& Out) {
  Out.remove_all();
  const std::vector<TPathPoint>& Pts = Path.PointList();
  bool Open = false;
  for (size_t I = 0; I < Pts.size(); ++I) {
    const TPathPoint& P = Pts[I];
    switch (P.Kind) {
      case TPathPointKind::MoveTo:
        Out.move_to(P.Point.X, P.Point.Y);
        Open = true;
        break;
      case TPathPointKind::LineTo:
        if (!Open) Out.move_to(0, 0);
        Out.line_to(P.Point.X, P.Point.Y);
        Open = true;
        break;
      case TPathPointKind::CurveTo:
        if (!Open) Out.move_to(0, 0);
        Open = true;
        if (I + 2 < Pts.size() && Pts[I + 1].Kind == TPathPointKind::CurveTo &&
            Pts[I + 2].Kind == TPathPointKind::CurveTo) {
          Out.curve4(P.Point.X, P.Point.Y, Pts[I + 1].Point.X, Pts[I + 1].Point.Y, Pts[I + 2].Point.X,
                     Pts[I + 2].Point.Y);
          I += 2;
        } else {
          Out.line_to(P.Point.X, P.Point.Y);  // a curve cut short: its points as lines
        }
        break;
      case TPathPointKind::Close:
        if (Open) Out.close_polygon();
        Open = false;
        break;
    }
  }
}

// The bounds of a path's points (control points included).
agg::rect_d PathBounds(const TPathData& Path) { return ToAgg(Path.GetBounds()); }

// Placed glyph outlines read as an AGG vertex source: the vertices ToAggPath makes of the
// path that holds the outlines' points one outline after the other, each moved by its
// place (a curve's three points may even span two outlines).
class TGlyphOutlineSource {
 public:
  explicit TGlyphOutlineSource(const std::vector<TPlacedGlyphOutline>& Outlines) : FOutlines(Outlines) {}

  void rewind(unsigned) {
    FAt = Skip({0, 0});
    FOpen = false;
    FHead = FCount = 0;
  }

  unsigned vertex(double* X, double* Y) {
    if (FHead == FCount) {
      FHead = FCount = 0;
      Produce();
      if (FCount == 0) return agg::path_cmd_stop;
    }
    const TVertex& V = FQueue[FHead++];
    *X = V.X;
    *Y = V.Y;
    return V.Cmd;
  }

 private:
  // A place in the points: outline Seg's point I.
  struct TCursor {
    size_t Seg;
    size_t I;
  };
  struct TVertex {
    double X, Y;
    unsigned Cmd;
  };

  bool AtEnd(const TCursor& C) const { return C.Seg >= FOutlines.size(); }
  // The cursor moved past the ends of outlines (past the last one: the end).
  TCursor Skip(TCursor C) const {
    while (!AtEnd(C) && C.I >= FOutlines[C.Seg].Outline->size()) C = {C.Seg + 1, 0};
    return C;
  }
  TCursor Next(const TCursor& C) const { return Skip({C.Seg, C.I + 1}); }
  TPathPoint PointAt(const TCursor& C) const {
    const TPlacedGlyphOutline& O = FOutlines[C.Seg];
    const TGlyphPathPoint& P = (*O.Outline)[C.I];
    // The sums in float, as the path's points hold them.
    return {TPathPointKind(uint8_t(P.Verb)), TPointF{P.Point.X + O.X, P.Point.Y + O.Y}};
  }
  void Push(double X, double Y, unsigned Cmd) { FQueue[FCount++] = {X, Y, Cmd}; }

  // Queues the vertices of the next point that makes any (ToAggPath's rules).
  void Produce() {
    while (!AtEnd(FAt)) {
      const TPathPoint P = PointAt(FAt);
      FAt = Next(FAt);
      switch (P.Kind) {
        case TPathPointKind::MoveTo:
          Push(P.Point.X, P.Point.Y, agg::path_cmd_move_to);
          FOpen = true;
          return;
        case TPathPointKind::LineTo:
          if (!FOpen) Push(0, 0, agg::path_cmd_move_to);
          Push(P.Point.X, P.Point.Y, agg::path_cmd_line_to);
          FOpen = true;
          return;
        case TPathPointKind::CurveTo: {
          if (!FOpen) Push(0, 0, agg::path_cmd_move_to);
          FOpen = true;
          const TCursor C2 = FAt, C3 = AtEnd(C2) ? C2 : Next(C2);
          if (!AtEnd(C3)) {
            const TPathPoint P2 = PointAt(C2), P3 = PointAt(C3);
            if (P2.Kind == TPathPointKind::CurveTo && P3.Kind == TPathPointKind::CurveTo) {
              Push(P.Point.X, P.Point.Y, agg::path_cmd_curve4);
              Push(P2.Point.X, P2.Point.Y, agg::path_cmd_curve4);
              Push(P3.Point.X, P3.Point.Y, agg::path_cmd_curve4);
              FAt = Next(C3);
              return;
            }
          }
          Push(P.Point.X, P.Point.Y, agg::path_cmd_line_to);  // a curve cut short: its points as lines
          return;
        }
        case TPathPointKind::Close:
          if (FOpen) {
            FOpen = false;
            Push(0, 0, unsigned(agg::path_cmd_end_poly) | unsigned(agg::path_flags_close));
            return;
          }
          break;
      }
    }
  }

  const std::vector<TPlacedGlyphOutline>& FOutlines;
  TCursor FAt{0, 0};
  bool FOpen = false;
  TVertex FQueue[4];
  unsigned FHead = 0, FCount = 0;
};

// Pixels of another bitmap mapped for reading while a paint uses them.
using TMappedSource = TBitmapMapping;

agg::line_cap_e ToAgg(TStrokeCap C) noexcept { return C == TStrokeCap::Round ? agg::round_cap : agg::butt_cap; }

agg::line_join_e ToAgg(TStrokeJoin J) noexcept {
  switch (J) {
    case TStrokeJoin::Round: return agg::round_join;
    case TStrokeJoin::Bevel: return agg::bevel_join;
    case TStrokeJoin::Miter: break;
  }
  return agg::miter_join;
}

// Dash lengths are in units of the thickness; an odd count repeats the pattern once more
// so that dashes and gaps alternate.
TAggStrokeStyle ToStrokeStyle(const TStrokeBrush& B) {
  TAggStrokeStyle S;
  S.Width = B.Thickness();
  S.Cap = ToAgg(B.Cap());
  S.Join = ToAgg(B.Join());
  const TDashArray& D = B.DashArray();
  if (!D.empty()) {
    TDashArray Pattern = D;
    if (Pattern.size() % 2) Pattern.insert(Pattern.end(), D.begin(), D.end());
    for (float V : Pattern) S.Dashes.push_back(std::max(0.0, double(V) * S.Width));
    S.DashOffset = double(B.DashOffset()) * S.Width;
  }
  return S;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCanvasAggPas
// ---------------------------------------------------------------------------

struct TCanvasAggPas::TImpl {
  TAggSurface Surface;
  // The bitmap's pixels are mapped on the first operation of a scene that needs them,
  // not by BeginScene: code that holds the pixels mapped for writing may open a scene
  // without drawing, and a second writable mapping would give the bitmap a copy of its
  // pixels that the first writer does not see.
  bool InScene = false;
  bool MapTried = false;
  TBitmapData Data;
  bool Mapped = false;
  agg::path_storage Path;  // reused between operations
  // The colour table of the last gradient painted, and what it was made from.
  std::vector<std::pair<TAlphaColor, float>> LutStops;
  unsigned LutOpacity = 0;
  std::vector<agg::rgba8> Lut;

  // Maps the pixels when the scene has not yet; false when there is nothing to draw on.
  bool Ready(TBitmap* B);

  // The current logical → device transform: the canvas matrix, then the bitmap's scale.
  agg::trans_affine Device(const TCanvas& C) const {
    const double S = C.Scale();
    return ToAgg(C.Matrix()) * agg::trans_affine_scaling(S > 0 ? S : 1);
  }

  const std::vector<agg::rgba8>& GradientLut(const TGradient& G, unsigned Opacity) {
    std::vector<std::pair<TAlphaColor, float>> Stops;
    TGradientPoints* Pts = G.Points();
    for (int32_t I = 0; I < Pts->Count(); ++I) Stops.emplace_back(Pts->Points(I)->Color(), Pts->Points(I)->Offset());
    if (Lut.empty() || Stops != LutStops || Opacity != LutOpacity) {
      Lut.resize(kGradientLutSize);
      for (int I = 0; I < kGradientLutSize; ++I)
        Lut[size_t(I)] = PremultipliedColor(G.InterpolateColor(float(I) / float(kGradientLutSize - 1)), Opacity);
      LutStops = std::move(Stops);
      LutOpacity = Opacity;
    }
    return Lut;
  }

  // The paint of a brush over a shape with local bounds R; false when it paints nothing.
  bool MakePaint(const TBrush& B, const agg::rect_d& R, const agg::trans_affine& M, float Opacity, TAggPaint& P,
                 TMappedSource& Source) {
    const unsigned O = OpacityByte(Opacity);
    if (O == 0) return false;
    switch (B.Kind()) {
      case TBrushKind::Solid:
        P.Kind = TAggPaint::pkSolid;
        P.Color = PremultipliedColor(B.Color(), O);
        return P.Color.a > 0;
      case TBrushKind::Gradient: {
        const TGradient& G = *B.Gradient();
        if (!GradientPaint(P, G.Style() == TGradientStyle::Radial, R, G.StartPosition()->X(), G.StartPosition()->Y(),
                           G.StopPosition()->X(), G.StopPosition()->Y(), M))
          return false;
        P.Lut = &GradientLut(G, O);
        return true;
      }
      case TBrushKind::Bitmap: {
        TBitmap* Bmp = B.Bitmap()->Bitmap();
        if (!Bmp || !Source.Map(*Bmp)) return false;
        const TBitmapData& D = Source.Data();
        P.Kind = TAggPaint::pkImage;
        P.Bits = static_cast<const uint8_t*>(D.Data);
        P.Width = D.Width();
        P.Height = D.Height();
        P.Stride = D.Pitch;
        P.Opacity = O;
        agg::trans_affine ToLocal;
        switch (B.Bitmap()->WrapMode()) {
          case TWrapMode::Tile:
          case TWrapMode::TileOriginal: {
            const double S = Bmp->BitmapScale() > 0 ? Bmp->BitmapScale() : 1;
            ToLocal = agg::trans_affine_scaling(1 / S);
            P.Wrap = B.Bitmap()->WrapMode() == TWrapMode::Tile ? TAggPaint::iwRepeat : TAggPaint::iwTransparent;
            break;
          }
          case TWrapMode::TileStretch:
            if (!(R.x2 > R.x1 && R.y2 > R.y1)) return false;
            ToLocal = agg::trans_affine_scaling((R.x2 - R.x1) / P.Width, (R.y2 - R.y1) / P.Height);
            P.Wrap = TAggPaint::iwClamp;
            break;
        }
        ToLocal *= agg::trans_affine_translation(R.x1, R.y1);
        ToLocal *= M;
        if (std::fabs(ToLocal.determinant()) < 1e-12) return false;
        P.ToImage = ToLocal.invert();
        return true;
      }
      case TBrushKind::None:
      case TBrushKind::Resource: break;  // the base class hands over effective brushes only
    }
    return false;
  }
};

TCanvasAggPas::TCanvasAggPas(TBitmap* ABitmap) : TCanvas(ABitmap, CanvasClassRec()), FImpl(std::make_unique<TImpl>()) {}

TCanvasAggPas::~TCanvasAggPas() {
  if (FImpl->Mapped && Bitmap()) Bitmap()->Unmap(FImpl->Data);
}

TCanvasClass TCanvasAggPas::CanvasClassRec() {
  static const TCanvasClassRec Rec{
      u"TCanvasAggPas", [](TBitmap& B) -> std::unique_ptr<TCanvas> { return std::make_unique<TCanvasAggPas>(&B); },
      16384};
  return &Rec;
}

bool TCanvasAggPas::DoBeginScene() {
  if (!Bitmap()) return false;
  FImpl->InScene = true;
  FImpl->MapTried = false;
  return true;
}

void TCanvasAggPas::DoEndScene() {
  FImpl->InScene = false;
  FImpl->Surface.Detach();
  if (FImpl->Mapped) {
    FImpl->Mapped = false;
    Bitmap()->Unmap(FImpl->Data);
  }
}

bool TCanvasAggPas::TImpl::Ready(TBitmap* B) {
  if (!InScene) return false;
  if (!MapTried) {
    MapTried = true;
    Mapped = B->Map(TMapAccess::ReadWrite, Data);
    if (Mapped) Surface.Attach(static_cast<uint8_t*>(Data.Data), Data.Width(), Data.Height(), Data.Pitch);
  }
  return Surface.Attached();
}

void TCanvasAggPas::DoClear(TAlphaColor AColor) {
  if (FImpl->Ready(Bitmap())) FImpl->Surface.Clear(PremultipliedColor(AColor, 255));
}

void TCanvasAggPas::DoClearRect(const TRectF& ARect, TAlphaColor AColor) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap())) return;
  // Device pixels, moved by the matrix's translation only.
  const double S = Scale() > 0 ? Scale() : 1;
  const double DX = double(Matrix().m31) * S, DY = double(Matrix().m32) * S;
  const double L = ARect.Left + DX, T = ARect.Top + DY, R = ARect.Right + DX, B = ARect.Bottom + DY;
  // A rectangle of whole pixels is every pixel inside it at full cover: no rasteriser needed.
  if (L == std::floor(L) && T == std::floor(T) && R == std::floor(R) && B == std::floor(B) && L <= R && T <= B &&
      I.Surface.CopyColorRect(L, T, R, B, PremultipliedColor(AColor, 255)))
    return;
  agg::path_storage& P = I.Path;
  P.remove_all();
  P.move_to(ARect.Left + DX, ARect.Top + DY);
  P.line_to(ARect.Right + DX, ARect.Top + DY);
  P.line_to(ARect.Right + DX, ARect.Bottom + DY);
  P.line_to(ARect.Left + DX, ARect.Bottom + DY);
  P.close_polygon();
  TAggPaint Paint;
  Paint.Color = PremultipliedColor(AColor, 255);
  FillLocal(I.Surface, P, agg::trans_affine(), Paint, bmCopy);
}

void TCanvasAggPas::DoFillRect(const TRectF& ARect, float AOpacity, const TBrush& ABrush) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap())) return;
  const agg::trans_affine M = I.Device(*this);
  TAggPaint Paint;
  TMappedSource Source;
  if (!I.MakePaint(ABrush, ToAgg(ARect), M, AOpacity, Paint, Source)) return;
  agg::path_storage& P = I.Path;
  P.remove_all();
  P.move_to(ARect.Left, ARect.Top);
  P.line_to(ARect.Right, ARect.Top);
  P.line_to(ARect.Right, ARect.Bottom);
  P.line_to(ARect.Left, ARect.Bottom);
  P.close_polygon();
  FillLocal(I.Surface, P, M, Paint);
}

void TCanvasAggPas::DoFillEllipse(const TRectF& ARect, float AOpacity, const TBrush& ABrush) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap())) return;
  const agg::trans_affine M = I.Device(*this);
  TAggPaint Paint;
  TMappedSource Source;
  if (!I.MakePaint(ABrush, ToAgg(ARect), M, AOpacity, Paint, Source)) return;
  agg::ellipse E;
  E.approximation_scale(DeviceScale(M));
  E.init((ARect.Left + ARect.Right) / 2.0, (ARect.Top + ARect.Bottom) / 2.0, std::fabs(ARect.Width()) / 2.0,
         std::fabs(ARect.Height()) / 2.0);
  FillLocal(I.Surface, E, M, Paint);
}

void TCanvasAggPas::DoFillPath(const TPathData& APath, float AOpacity, const TBrush& ABrush) {
  FillPathByRule(APath, AOpacity, ABrush, false);
}

void TCanvasAggPas::FillPathNonZero(const TPathData& APath, float AOpacity, TAlphaColor AColor) {
  // What FillPath checks before it fills: an empty path and no opacity draw nothing.
  if (!(AOpacity > 0) || APath.IsEmpty()) return;
  const TBrush Brush(TBrushKind::Solid, AColor);
  FillPathByRule(APath, std::min(AOpacity, 1.0f), Brush, true);
}

void TCanvasAggPas::FillPathByRule(const TPathData& APath, float AOpacity, const TBrush& ABrush, bool NonZero) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap())) return;
  const agg::trans_affine M = I.Device(*this);
  TAggPaint Paint;
  TMappedSource Source;
  if (!I.MakePaint(ABrush, PathBounds(APath), M, AOpacity, Paint, Source)) return;
  ToAggPath(APath, I.Path);
  FillLocal(I.Surface, I.Path, M, Paint, bmBlend, NonZero ? agg::fill_non_zero : agg::fill_even_odd);
}

void TCanvasAggPas::FillGlyphOutlines(const std::vector<TPlacedGlyphOutline>& Outlines, float AOpacity,
                                      TAlphaColor AColor) {
  // What FillPath checks before it fills: an empty path and no opacity draw nothing.
  if (!(AOpacity > 0)) return;
  bool Empty = true;
  for (size_t K = 0; Empty && K < Outlines.size(); ++K) Empty = Outlines[K].Outline->empty();
  if (Empty) return;
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap())) return;
  const unsigned O = OpacityByte(std::min(AOpacity, 1.0f));
  if (O == 0) return;
  TAggPaint Paint;
  Paint.Kind = TAggPaint::pkSolid;
  Paint.Color = PremultipliedColor(AColor, O);
  if (Paint.Color.a == 0) return;
  // Fonts define their outlines by the non-zero rule: contours that overlap (variable
  // fonts, composite glyphs) fill as one, where even-odd would cut holes into them.
  TGlyphOutlineSource Source(Outlines);
  FillLocal(I.Surface, Source, I.Device(*this), Paint, bmBlend, agg::fill_non_zero);
}

void TCanvasAggPas::DoDrawPath(const TPathData& APath, float AOpacity, const TStrokeBrush& ABrush) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap())) return;
  const agg::trans_affine M = I.Device(*this);
  const TAggStrokeStyle Style = ToStrokeStyle(ABrush);
  // Gradients and bitmaps of a stroke span the outline's bounds, pen included.
  agg::rect_d R = PathBounds(APath);
  const double H = Style.Width / 2;
  R = agg::rect_d(R.x1 - H, R.y1 - H, R.x2 + H, R.y2 + H);
  TAggPaint Paint;
  TMappedSource Source;
  if (!I.MakePaint(ABrush, R, M, AOpacity, Paint, Source)) return;
  ToAggPath(APath, I.Path);
  StrokeLocal(I.Surface, I.Path, M, Style, Paint);
}

void TCanvasAggPas::DoDrawBitmap(TBitmap& ABitmap, const TRectF& SrcRect, const TRectF& DstRect, float AOpacity,
                                 bool HighSpeed) {
  TImpl& I = *FImpl;
  if (!I.Ready(Bitmap())) return;
  const unsigned O = OpacityByte(AOpacity);
  if (O == 0) return;
  TMappedSource Source;
  if (!Source.Map(ABitmap)) return;
  const TBitmapData& D = Source.Data();
  // The source rectangle within the bitmap, and the whole pixels around it: the
  // interpolation repeats the edge pixels of that block instead of reading past them.
  const double SX1 = std::max(0.0, double(SrcRect.Left)), SY1 = std::max(0.0, double(SrcRect.Top));
  const double SX2 = std::min(double(D.Width()), double(SrcRect.Right));
  const double SY2 = std::min(double(D.Height()), double(SrcRect.Bottom));
  if (!(SX2 > SX1 && SY2 > SY1)) return;
  const double DW = DstRect.Right - DstRect.Left, DH = DstRect.Bottom - DstRect.Top;
  if (DW == 0 || DH == 0) return;
  // The part of the destination the clipped source covers.
  const double KX = DW / (double(SrcRect.Right) - SrcRect.Left), KY = DH / (double(SrcRect.Bottom) - SrcRect.Top);
  const double DX1 = DstRect.Left + (SX1 - SrcRect.Left) * KX, DY1 = DstRect.Top + (SY1 - SrcRect.Top) * KY;
  const double DX2 = DX1 + (SX2 - SX1) * KX, DY2 = DY1 + (SY2 - SY1) * KY;
  const int32_t BX1 = int32_t(std::floor(SX1)), BY1 = int32_t(std::floor(SY1));
  const int32_t BX2 = int32_t(std::ceil(SX2)), BY2 = int32_t(std::ceil(SY2));
  TAggPaint Paint;
  Paint.Kind = TAggPaint::pkImage;
  Paint.Bits = static_cast<const uint8_t*>(D.GetPixelAddr(BX1, BY1));
  Paint.Width = BX2 - BX1;
  Paint.Height = BY2 - BY1;
  Paint.Stride = D.Pitch;
  Paint.Wrap = TAggPaint::iwClamp;
  Paint.Nearest = HighSpeed;
  Paint.Opacity = O;
  const agg::trans_affine M = I.Device(*this);
  agg::trans_affine ToDevice = agg::trans_affine_translation(BX1 - SX1, BY1 - SY1);
  ToDevice *= agg::trans_affine_scaling(KX, KY);
  ToDevice *= agg::trans_affine_translation(DX1, DY1);
  ToDevice *= M;
  if (std::fabs(ToDevice.determinant()) < 1e-12) return;
  // Unscaled on whole device pixels (a buffer, a cached picture): the pixels are blended
  // row by row, the same values the image fill below gives there.
  if (IsWholePixelTranslation(ToDevice)) {
    double X1 = DX1, Y1 = DY1, X2 = DX2, Y2 = DY2;
    M.transform(&X1, &Y1);
    M.transform(&X2, &Y2);
    if (IsWholePixel(X1) && IsWholePixel(Y1) && IsWholePixel(X2) && IsWholePixel(Y2) &&
        I.Surface.BlitImage(Paint.Bits, Paint.Stride, Paint.Width, Paint.Height, int32_t(std::lround(ToDevice.tx)),
                            int32_t(std::lround(ToDevice.ty)), int32_t(std::lround(std::min(X1, X2))),
                            int32_t(std::lround(std::min(Y1, Y2))), int32_t(std::lround(std::max(X1, X2))),
                            int32_t(std::lround(std::max(Y1, Y2))), O))
      return;
  }
  Paint.ToImage = ToDevice.invert();
  agg::path_storage& P = I.Path;
  P.remove_all();
  P.move_to(DX1, DY1);
  P.line_to(DX2, DY1);
  P.line_to(DX2, DY2);
  P.line_to(DX1, DY2);
  P.close_polygon();
  FillLocal(I.Surface, P, M, Paint);
}

void TCanvasAggPas::IntersectClipRect(const TRectF& ARect) {
  if (FImpl->Ready(Bitmap())) FImpl->Surface.IntersectClip(FImpl->Device(*this), ToAgg(ARect));
}

void TCanvasAggPas::ExcludeClipRect(const TRectF& ARect) {
  if (FImpl->Ready(Bitmap())) FImpl->Surface.ExcludeClip(FImpl->Device(*this), ToAgg(ARect));
}

// Outside a scene there is no clip to save (nullptr: RestoreState leaves the clip).
std::shared_ptr<void> TCanvasAggPas::DoSaveClip() {
  if (!FImpl->Ready(Bitmap())) return nullptr;
  return std::make_shared<TAggClip>(FImpl->Surface.Clip());
}

void TCanvasAggPas::DoRestoreClip(const std::shared_ptr<void>& Clip) {
  if (Clip && FImpl->Ready(Bitmap())) FImpl->Surface.SetClip(*static_cast<const TAggClip*>(Clip.get()));
}

void RegisterCanvasAggPas() { TCanvasManager::SetDefaultCanvas(TCanvasAggPas::CanvasClassRec()); }
