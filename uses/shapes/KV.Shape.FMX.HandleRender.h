// Painting what a shape transformer offers around and inside a shape on a canvas of either
// back end: the border line of the shape's frame, the eight sizing handles, the rotation
// handle, the inside handles and the control lines of control points. Every operation also
// unites what it paints (grown by its outline width) into a device-space Extent (an empty
// Extent is replaced), so that a renderer can measure without painting: with MeasureOnly
// nothing is drawn and Extent grows exactly as when painting.
#pragma once
#include <cstdint>

#include "FMX.Graphics.h"
#include "KV.Shape.Intf.h"

// Paint kinds of a handle.
inline constexpr int32_t kHandlePaintPoint = 0;       // an inside handle of kind internal, rotation or move
inline constexpr int32_t kHandlePaintOtherPoint = 1;  // another inside handle
inline constexpr int32_t kHandlePaintControl = 2;     // an inside handle with a control line
inline constexpr int32_t kHandlePaintRotation = 3;    // a circle
inline constexpr int32_t kHandlePaintSizing = 4;      // a square

// The frame through the device corners, when the border is offered.
void PaintShapeBorder(TCanvas& Canvas, const Ref<IkvShapeTransformer>& Transformer, bool MeasureOnly, TRectF& Extent);
// The outer handles, then the inside handles, as far as the transformer offers them.
void PaintShapeHandles(TCanvas& Canvas, const Ref<IkvShapeTransformer>& Transformer, bool MeasureOnly, TRectF& Extent);
// The sizing handles (with the border) then the rotation handle (with the rotation).
void PaintOuterHandles(TCanvas& Canvas, const Ref<IkvShapeTransformer>& Transformer, bool MeasureOnly, TRectF& Extent);
// The control lines (they add nothing to Extent), then the inside handles.
void PaintInsideHandles(TCanvas& Canvas, const Ref<IkvShapeTransformer>& Transformer, bool MeasureOnly, TRectF& Extent);
// One handle of side (or diameter) Size, turned by Angle radians, centred on Point.
void PaintHandle(TCanvas& Canvas, const TPointF& Point, const Ref<IkvShapeAdjustmentHandleVisibleProperties>& Props,
                 float Angle, int32_t Kind, float Size, bool MeasureOnly, TRectF& Extent);
void PaintControlLine(TCanvas& Canvas, const TPointF& From, const TPointF& To,
                      const Ref<IkvShapeAdjustmentHandleVisibleProperties>& Props);
// On an identity canvas matrix, a path to be stroked with an odd whole width moves by half
// a pixel so that its lines cover whole pixels.
void AlignPathToPixels(TCanvas& Canvas, TPathData& Path, float LineWidth);
