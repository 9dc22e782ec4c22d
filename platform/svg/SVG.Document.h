// TSVGDocument: one parsed SVG document, on librsvg 2.54 with cairo. The bytes are
// parsed without a base file, so the document never loads anything outside itself: no
// other file, no network. It reports its intrinsic dimensions and geometry, and renders
// the whole document or one element into premultiplied BGRA memory (a bitmap's mapped
// pixels) through a matrix and a viewport.
//
// librsvg lays a dashed stroke out dash by dash, to measure it as to draw it. A document
// whose dashed strokes would make more than kSVGMaxDashes dashes (each dashed outline's
// length, measured as if it were solid, over its pattern's period) is refused when parsed:
// it measures and renders nothing, as an empty picture, and Parse writes one line to stderr.
//
// Threads: one thread at a time uses a document (librsvg's handle is not shared).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "System.Math.Vectors.h"
#include "System.SysUtils.h"
#include "System.h"

// The document's bytes do not parse; the message is librsvg's reason.
LMR_DECLARE_EXCEPTION(ESVGError, Exception);

inline constexpr int64_t kSVGMaxDashes = 4'000'000;

// A rectangle of double-precision coordinates (librsvg's own).
struct TSVGRect {
  double X = 0;
  double Y = 0;
  double Width = 0;
  double Height = 0;
  bool IsEmpty() const noexcept { return !(Width > 0) || !(Height > 0); }
};

// A length of the outer element: its number and whether it is a percentage (a missing
// width or height is 100 %).
struct TSVGLength {
  double Length = 0;
  bool Percent = false;
};

struct TSVGIntrinsicDimensions {
  bool HasWidth = false;
  TSVGLength Width;
  bool HasHeight = false;
  TSVGLength Height;
  bool HasViewBox = false;
  TSVGRect ViewBox;
};

// Premultiplied BGRA pixels (cairo's ARGB32 on this little-endian machine), top row first.
struct TSVGPixels {
  void* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Pitch = 0;
};

class TSVGDocument : public TInterfacedObject {
 public:
  // Parses the bytes; ESVGError when they are no SVG document.
  static Ref<TSVGDocument> Parse(const void* Data, size_t Size);
  ~TSVGDocument() override;
  TSVGDocument(const TSVGDocument&) = delete;
  TSVGDocument& operator=(const TSVGDocument&) = delete;

  TSVGIntrinsicDimensions IntrinsicDimensions() const;
  // The outer element's size in pixels; false when it has none of its own (a width or a
  // height that is a percentage or missing).
  bool IntrinsicSizeInPixels(double& Width, double& Height) const;
  // The ink extent (strokes included) of the whole document laid into Viewport; false
  // when librsvg cannot measure it.
  bool InkRectForViewport(const TSVGRect& Viewport, TSVGRect& Ink) const;
  // The intrinsic size in pixels as (0, 0, width, height), else the ink extent for a
  // 300 × 300 viewport (measured once).
  TSVGRect IntrinsicBounds() const;
  // The viewport IntrinsicBounds was measured in: (0, 0, width, height) of the intrinsic
  // size, else (0, 0, 300, 300).
  TSVGRect IntrinsicViewport() const;
  // Whether the document paints nothing: an empty ink extent for a 300 × 300 viewport.
  bool IsEmpty() const;
  // The ink and logical extents of the element Id names ("#id"), measured as if it stood
  // alone (at the origin of its own user space); false when no element has that id.
  bool GeometryForElement(const std::string& Id, TSVGRect& Ink, TSVGRect& Logical) const;

  // Paints the document laid into Viewport (its view box and aspect rules) over Pixels,
  // every coordinate first taken through Matrix. False when librsvg refuses (a render
  // limit, a memory shortage); what it painted so far stays.
  bool RenderDocument(const TSVGPixels& Pixels, const TMatrix& Matrix, const TSVGRect& Viewport) const;
  // One element (Id: "#id") fitted into Viewport by its own bounds.
  bool RenderElement(const TSVGPixels& Pixels, const TMatrix& Matrix, const std::string& Id,
                     const TSVGRect& Viewport) const;
  // Whether the document was refused for its dashes (see above).
  bool Refused() const noexcept { return FRefused; }

  struct THandle;  // librsvg's handle (SVG.Document.cpp)

 private:
  explicit TSVGDocument(THandle* Handle);
  THandle* FHandle;
  bool FRefused = false;
  void Measure() const;
  // The intrinsic layout and the ink extent for 300 × 300, measured on first use.
  mutable bool FMeasured = false;
  mutable bool FHasPixelSize = false;
  mutable TSVGRect FPixelSize;
  mutable bool FInkValid = false;
  mutable TSVGRect FInk;
};
