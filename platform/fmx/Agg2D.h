// A small anti-aliased 2D drawer on AGG 2.6 over an attached pixel buffer (BGRA or RGBA
// with premultiplied alpha, or 8-bit grey), with signed strides: lines, rectangles,
// rounded rectangles, ellipses and polygons, filled and stroked. Coordinates are pixels,
// (0, 0) the top-left corner of the top row.
#pragma once

#include <cstdint>
#include <memory>

enum TAggPixelFormat : uint8_t { apfRGBA, apfBGRA, apfGray8 };

// A straight (not premultiplied) colour; the drawer premultiplies it for the buffer.
struct TAggColor {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;
  constexpr bool operator==(const TAggColor&) const noexcept = default;
};

enum TAggLineJoin : uint8_t { ljMiter, ljRound, ljBevel };

class TAgg2D {
 public:
  explicit TAgg2D(TAggPixelFormat Format = apfBGRA);
  virtual ~TAgg2D();
  TAgg2D(const TAgg2D&) = delete;
  TAgg2D& operator=(const TAgg2D&) = delete;

  // Buf is the lowest address of the memory; a negative Stride means row 0 (the top row)
  // is the last one in memory.
  void Attach(uint8_t* Buf, uint32_t Width, uint32_t Height, int32_t Stride);
  TAggPixelFormat PixelFormat() const noexcept { return FFormat; }

  void LineColor(TAggColor C) noexcept {
    FLineColor = C;
    FNoLine = false;
  }
  void FillColor(TAggColor C) noexcept {
    FFillColor = C;
    FNoFill = false;
  }
  void NoLine() noexcept { FNoLine = true; }
  void NoFill() noexcept { FNoFill = true; }
  void LineWidth(double W) noexcept { FLineWidth = W; }
  void LineJoin(TAggLineJoin J) noexcept { FLineJoin = J; }
  double GetLineWidth() const noexcept { return FLineWidth; }

  // A stroked segment (no fill).
  void Line(double X1, double Y1, double X2, double Y2);
  // Filled and stroked shapes.
  void Rectangle(double X1, double Y1, double X2, double Y2);
  void RoundedRect(double X1, double Y1, double X2, double Y2, double R);
  void Ellipse(double CX, double CY, double RX, double RY);
  // Xy holds NumPoints (x, y) pairs; the polygon is closed.
  void Polygon(const double* Xy, int NumPoints);
  // An open path of NumPoints points, stroked (no fill).
  void Polyline(const double* Xy, int NumPoints);

 private:
  struct TImpl;
  // Fills Path (unless NoFill or !Fill), then strokes it (unless NoLine).
  template <class TPath>
  void DrawPath(TPath& Path, bool Fill);
  std::unique_ptr<TImpl> FImpl;
  TAggPixelFormat FFormat;
  TAggColor FLineColor{0, 0, 0, 255};
  TAggColor FFillColor{255, 255, 255, 255};
  bool FNoLine = false;
  bool FNoFill = false;
  double FLineWidth = 1.0;
  TAggLineJoin FLineJoin = ljRound;
};
