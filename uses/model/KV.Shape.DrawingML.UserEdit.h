// The geometry edits a user makes on a DrawingML shape in the editor: inserting a point
// into a path segment, deleting a point, and drawing a new path point by point with the
// pen, finished open or closed. Each edit that changed the geometry writes it back into
// the shape as editable custom geometry, so that shape, transformer and handles agree.
//
// The pen path is the path of the custom geometry whose "penEdit" attribute is true: a
// moveTo at the first point, one lnTo per fixed point and a last lnTo that follows the
// pointer (the transformer's pen handle). Points arrive in device units and enter the
// geometry in the shape's user units, rounded to whole numbers.
#pragma once
#include <cstdint>

#include "KV.Shape.Intf.h"

class TkvShapeDMLUserEdit {
 public:
  TkvShapeDMLUserEdit() = delete;

  // The distance in device pixels from an outline within which a point counts as on its segment.
  static constexpr float SegmentHitPixels = 6.0f;

  // Each operation first takes the shape's geometry, raising EkvDrawingMLException
  // "Transformer can not be nil" or "Shape does not support DrawingML".

  // True when the transformer has drawn a path extension, no point handle lies at (X, Y)
  // and a segment passes within SegmentHitPixels. A transformer without path extension
  // support raises "Invalid transformer for adding a point".
  static bool CanAddPointToPath(const Ref<IkvShape>& Shape, float X, float Y,
                                const Ref<IkvShapeTransformer>& Transformer);
  // Splits the segment within SegmentHitPixels of (X, Y) at its nearest point; false when
  // there is none or the segment cannot be split.
  static bool AddPointToPath(const Ref<IkvShape>& Shape, float X, float Y, const Ref<IkvShapeTransformer>& Transformer);
  // Deletes the point the handle stands for; false when the geometry refuses. A handle
  // without a geometry node raises "Unable to get XML Node for adjustment handle".
  static bool DeletePointForHandle(const Ref<IkvShape>& Shape, const Ref<IkvShapeAdjustmentHandle>& AdjustmentHandle,
                                   const Ref<IkvShapeTransformer>& Transformer);
  // Starts a pen path at (X, Y): a moveTo and the lnTo that will follow the pointer, both
  // there. False when the geometry takes no new path (a preset).
  static bool PenAddNewPath(const Ref<IkvShape>& Shape, float X, float Y, const Ref<IkvShapeTransformer>& Transformer);
  // Fixes the pen point where the pen handle is now and appends the next one there.
  static bool PenAddNewPointToPath(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer);
  // The fixed segments of the pen path (its commands less the moveTo and the following
  // point, never below 0); 0 without DrawingML or pen path. Needs no transformer.
  static int32_t PenEditPathSegmentCount(const Ref<IkvShape>& Shape);
  // Removes the pen path and makes the shape ready for point editing again.
  static bool PenCancelPath(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer);
  // With at least one fixed segment: the following point goes, a close is appended when
  // ClosePath, the pen mark goes and the path is filled with FillStyle. A path without
  // fixed segments is removed instead. When either happened the shape is made ready for
  // point editing again and the result is true.
  static bool PenFinishPath(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer, bool ClosePath,
                            TkvShapePaintFillStyle FillStyle);

 private:
  // The pen path node; raises "Pen handle is not valid." when the transformer has no pen
  // handle and "Invalid path data for pen editing" when the geometry has no pen path.
  static IXMLNodeRef PenEditPath(const Ref<IkvShapeDrawingML>& DrawingML, const Ref<IkvShapeTransformer>& Transformer);
};
