// A small anti-aliased 2D drawer on AGG 2.6 over an attached pixel buffer (BGRA or RGBA
// with premultiplied alpha, or 8-bit grey), with signed strides: lines, rectangles,
// rounded rectangles, ellipses and polygons, filled and stroked, and a current path
// (move, line, curves, whole path storages added) drawn filled by the non-zero winding
// rule, stroked, or both. Coordinates pass through the drawer's affine transform (the
// identity after attaching) into pixels, (0, 0) the top-left corner of the top row;
// drawing is clipped to the clip box.
//
// Attaching always resets the drawer: identity transform, clip box = the whole buffer,
// fill colour opaque white, line colour opaque black, line width 1, round caps and joins,
// miter limit 4, coverage linear (no gamma). Out of memory is std::bad_alloc.
#pragma once

#include <cstdint>
#include <memory>

// The outline storage the drawer adds to its path: AGG's agg::path_storage, declared here
// without AGG's headers (only the drawer's own file and those who make paths include them).
namespace agg {
template <class T, unsigned BlockShift, unsigned BlockPool>
class vertex_block_storage;
template <class VertexContainer>
class path_base;
}  // namespace agg
using TAggPathStorage = agg::path_base<agg::vertex_block_storage<double, 8, 256>>;

// An affine transform: x' = sx*x + shx*y + tx, y' = shy*x + sy*y + ty.
struct TAggTransformations {
  double sx = 1, shy = 0, shx = 0, sy = 1, tx = 0, ty = 0;
  constexpr bool operator==(const TAggTransformations&) const noexcept = default;
};

struct TAggRectD {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  constexpr bool operator==(const TAggRectD&) const noexcept = default;
};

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
enum TAggLineCap : uint8_t { lcButt, lcSquare, lcRound };
// What DrawPath does with the current path.
enum TAggDrawPathFlag : uint8_t { dpfFillOnly, dpfStrokeOnly, dpfFillAndStroke, dpfFillWithLineColor };

// The bounding rectangle of every vertex of Path; false (and R untouched) when it has none.
bool AggPathBounds(const TAggPathStorage& Path, TAggRectD& R);

// Stack blur of an 8-bit buffer in place, the same radius both ways; a radius above 254
// is taken as 254, 0 does nothing. Buf is the lowest address, Stride signed as in Attach.
void AggStackBlurGray8(uint8_t* Buf, uint32_t Width, uint32_t Height, int32_t Stride, unsigned Radius);

class TAgg2D {
 public:
  explicit TAgg2D(TAggPixelFormat Format = apfBGRA);
  virtual ~TAgg2D();
  TAgg2D(const TAgg2D&) = delete;
  TAgg2D& operator=(const TAgg2D&) = delete;

  // Buf is the lowest address of the memory; a negative Stride means row 0 (the top row)
  // is the last one in memory. Resets the drawer (see above).
  void Attach(uint8_t* Buf, uint32_t Width, uint32_t Height, int32_t Stride);
  TAggPixelFormat PixelFormat() const noexcept { return FFormat; }
  uint32_t Width() const noexcept;
  uint32_t Height() const noexcept;

  // Every pixel of the buffer set to C's bytes as they are (not premultiplied), ignoring
  // the clip box.
  void ClearAll(TAggColor C);

  // Transforms. Scale and Translate are appended to (applied after) the current ones.
  void ResetTransformations() noexcept;
  TAggTransformations Transformations() const noexcept;
  void SetTransformations(const TAggTransformations& T) noexcept;
  void Scale(double SX, double SY) noexcept;
  void Translate(double X, double Y) noexcept;
  // Appends an arbitrary affine transform.
  void Affine(const TAggTransformations& T) noexcept;
  // A point through the current transform.
  void WorldToScreen(double& X, double& Y) const noexcept;
  // A pixel point back through the inverse transform.
  void ScreenToWorld(double& X, double& Y) const noexcept;
  // Moves a world point so that it lands on the centre of its pixel.
  void AlignPoint(double& X, double& Y) const noexcept;

  // The clip box in pixels (x1, y1 inclusive, x2, y2 exclusive), cut to the buffer.
  void ClipBox(double X1, double Y1, double X2, double Y2) noexcept;
  TAggRectD GetClipBox() const noexcept;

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
  void LineCap(TAggLineCap C) noexcept { FLineCap = C; }
  void MiterLimit(double M) noexcept { FMiterLimit = M; }
  double GetLineWidth() const noexcept { return FLineWidth; }
  TAggColor GetFillColor() const noexcept { return FFillColor; }
  TAggColor GetLineColor() const noexcept { return FLineColor; }
  TAggLineJoin GetLineJoin() const noexcept { return FLineJoin; }
  TAggLineCap GetLineCap() const noexcept { return FLineCap; }
  double GetMiterLimit() const noexcept { return FMiterLimit; }

  // The current path, in world coordinates (the transform applies when it is drawn).
  void ResetPath() noexcept;
  void MoveTo(double X, double Y);
  void LineTo(double X, double Y);
  void QuadricCurveTo(double XCtrl, double YCtrl, double XTo, double YTo);
  void CubicCurveTo(double XCtrl1, double YCtrl1, double XCtrl2, double YCtrl2, double XTo, double YTo);
  void ClosePolygon();
  // Appends every vertex of Path (its curves included) to the current path.
  void AddPath(const TAggPathStorage& Path);
  const TAggPathStorage& Path() const noexcept;
  // Draws the current path (curves flattened, then transformed); the path is kept.
  void DrawPath(TAggDrawPathFlag Flag = dpfFillAndStroke);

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
  // Fills Path (unless NoFill or !Fill), then strokes it (unless NoLine), both through
  // the transform.
  template <class TPath>
  void DrawShape(TPath& Path, bool Fill, bool Stroke, bool FillWithLine = false);
  void ResetState() noexcept;
  std::unique_ptr<TImpl> FImpl;
  TAggPixelFormat FFormat;
  TAggColor FLineColor{0, 0, 0, 255};
  TAggColor FFillColor{255, 255, 255, 255};
  bool FNoLine = false;
  bool FNoFill = false;
  double FLineWidth = 1.0;
  TAggLineJoin FLineJoin = ljRound;
  TAggLineCap FLineCap = lcRound;
  double FMiterLimit = 4.0;
};
