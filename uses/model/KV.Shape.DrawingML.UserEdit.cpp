/*
 * Applies a user's point and pen edits to the DrawingML geometry of a shape. An edit fetches the
 * geometry, changes its XML nodes through the DrawingML helper functions and stores the result,
 * with WriteBack or, when a pen path ends, with PrepareShapeForPointEdit. Nothing is remembered
 * here between calls: an unfinished pen path is found again by its penEdit attribute, and its
 * moving end by the transformer's pen handle. A pen path therefore begins with PenAddNewPath,
 * grows with PenAddNewPointToPath and ends with PenFinishPath or PenCancelPath.
 */
#include "KV.Shape.DrawingML.UserEdit.h"

#include <algorithm>
#include <limits>

#include "KV.Shape.DrawingML.GeomEdit.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "System.Variants.h"

namespace {

const char16_t* const SPenEditAttr = u"penEdit";

// A transformer without the interface raises here, so callers can use the result without a null
// test. A missing path extension is a different case, which they answer with false.
Ref<IkvShapeTransformerPathExtSupport> PathExtSupportOf(const Ref<IkvShapeTransformer>& Transformer) {
  auto Support = Supports<IkvShapeTransformerPathExtSupport>(Transformer);
  if (!Support) throw EkvDrawingMLException(u"Invalid transformer for adding a point");
  return Support;
}

// A device point in the shape's user units as the whole numbers the geometry stores.
void ToUserUnits(const Ref<IkvShapeTransformer>& Transformer, float X, float Y, int32_t& UX, int32_t& UY) {
  // X and Y are by-value parameters, so converting them in place leaves the caller's device point
  // as it was.
  Transformer->TransformPointToShapeUser(X, Y);
  auto Whole = [](float V) {
    // The value is rounded to 64 bits and clamped before the cast, so a coordinate outside the
    // 32-bit range sticks at the limit: 3000000000 becomes 2147483647.
    const int64_t R = RoundToInt64(V);
    return int32_t(std::clamp<int64_t>(R, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  };
  UX = Whole(X);
  UY = Whole(Y);
}

// Counts element nodes only, so white space or comments between the commands of a path do not pass
// for commands.
int32_t ElementChildCount(const IXMLNodeRef& Node) {
  int32_t N = 0;
  for (IXMLNodeRef C = Node->ChildNodes()->First(); C; C = C->NextSibling()) N += C->NodeType() == ntElement;
  return N;
}

// The path extension hits strokes of a width, half of it either side of the outline.
constexpr float SegmentHitWidth = 2 * TkvShapeDMLUserEdit::SegmentHitPixels;

void RemoveAttribute(const IXMLNodeRef& Node, const String& Name) {
  IXMLNodeListRef Attributes = Node->AttributeNodes();
  const int32_t I = Attributes->IndexOf(Name);
  if (I >= 0) Attributes->Delete(I);
}

// The edited geometry becomes the shape's editable custom geometry again.
void WriteBack(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer,
               const Ref<IkvShapeDrawingML>& DrawingML) {
  CopyShapeGeometryTo(Shape, Transformer, DrawingML);
}

}  // namespace

bool TkvShapeDMLUserEdit::CanAddPointToPath(const Ref<IkvShape>& Shape, float X, float Y,
                                            const Ref<IkvShapeTransformer>& Transformer) {
  Ref<IkvShapeDrawingML> DrawingML;
  GetShapeDrawingML(Shape, Transformer, DrawingML);
  Ref<IkvShapeTransformerPathExt> PathExt = PathExtSupportOf(Transformer)->GetPathExt(false);
  if (!PathExt) return false;
  // A point is already there.
  Ref<IkvShapeAdjustmentHandle> Handle = Transformer->GetHandleAtXY(X, Y);
  // Only a handle of kind hskInternal blocks the spot. This test is not repeated in
  // AddPointToPath, so a caller that wants to avoid a second point on the same place asks here
  // first.
  if (Handle && Handle->GetHandleKind() == hskInternal) return false;
  float UX = 0, UY = 0;
  // Only the presence of a node matters here; the position in UX and UY is used by AddPointToPath.
  return bool(PathExt->PathDrawingMLNodeAtXY(X, Y, SegmentHitWidth, UX, UY));
}

bool TkvShapeDMLUserEdit::AddPointToPath(const Ref<IkvShape>& Shape, float X, float Y,
                                         const Ref<IkvShapeTransformer>& Transformer) {
  Ref<IkvShapeDrawingML> DrawingML;
  GetShapeDrawingML(Shape, Transformer, DrawingML);
  Ref<IkvShapeTransformerPathExt> PathExt = PathExtSupportOf(Transformer)->GetPathExt(false);
  if (!PathExt) return false;
  float UX = 0, UY = 0;
  // The hit test gives both the node of the segment and, in UX and UY, the place on it. These go
  // on as floats and do not pass through ToUserUnits as pen points do.
  IXMLNodeRef Node = PathExt->PathDrawingMLNodeAtXY(X, Y, SegmentHitWidth, UX, UY);
  if (!Node) return false;
  if (!DrawingMLInsertPoint(DrawingML, Node, UX, UY)) return false;
  WriteBack(Shape, Transformer, DrawingML);
  return true;
}

bool TkvShapeDMLUserEdit::DeletePointForHandle(const Ref<IkvShape>& Shape,
                                               const Ref<IkvShapeAdjustmentHandle>& AdjustmentHandle,
                                               const Ref<IkvShapeTransformer>& Transformer) {
  Ref<IkvShapeDrawingML> DrawingML;
  GetShapeDrawingML(Shape, Transformer, DrawingML);
  // The point is identified by the XML node behind the handle, not by its position.
  IXMLNodeRef Node = AdjustHandleSourceDocument(AdjustmentHandle);
  if (!Node) throw EkvDrawingMLException(u"Unable to get XML Node for adjustment handle");
  if (!DrawingMLDeletePoint(DrawingML, Node)) return false;
  WriteBack(Shape, Transformer, DrawingML);
  return true;
}

bool TkvShapeDMLUserEdit::PenAddNewPath(const Ref<IkvShape>& Shape, float X, float Y,
                                        const Ref<IkvShapeTransformer>& Transformer) {
  Ref<IkvShapeDrawingML> DrawingML;
  GetShapeDrawingML(Shape, Transformer, DrawingML);
  int32_t UX = 0, UY = 0;
  // The moveTo and the following lnTo share this one converted point, so the path starts as a line
  // of zero length.
  ToUserUnits(Transformer, X, Y, UX, UY);
  IXMLNodeRef Path = DrawingMLAddPath(DrawingML, UX, UY);
  if (!Path) return false;
  // PenEditPath and PenEditPathSegmentCount find the path by this mark in later calls;
  // PenFinishPath takes it off.
  Path->SetAttribute(SPenEditAttr, Variant(true));
  // The point that follows the pointer until the next click fixes it.
  DrawingMLAddLineTo(DrawingML, Path, UX, UY);
  WriteBack(Shape, Transformer, DrawingML);
  return true;
}

bool TkvShapeDMLUserEdit::PenAddNewPointToPath(const Ref<IkvShape>& Shape,
                                               const Ref<IkvShapeTransformer>& Transformer) {
  Ref<IkvShapeDrawingML> DrawingML;
  GetShapeDrawingML(Shape, Transformer, DrawingML);
  IXMLNodeRef Path = PenEditPath(DrawingML, Transformer);
  // PenEditPath has already raised if there is no pen handle, so it must run before this unchecked
  // use.
  const TPointF At = Transformer->GetPenEditAdjustHandle(false)->GetPoint();
  int32_t UX = 0, UY = 0;
  ToUserUnits(Transformer, At.X, At.Y, UX, UY);
  // The last lnTo becomes a fixed point simply because another one is appended behind it. A moveTo
  // and one lnTo become a moveTo and two lnTo, which is one fixed segment.
  if (!DrawingMLAddLineTo(DrawingML, Path, UX, UY)) return false;
  WriteBack(Shape, Transformer, DrawingML);
  return true;
}

// A moveTo with three lnTo has four elements and so two fixed segments. A moveTo alone gives 1 - 2
// = -1, which is raised to 0.
int32_t TkvShapeDMLUserEdit::PenEditPathSegmentCount(const Ref<IkvShape>& Shape) {
  auto Support = Supports<IkvShapeDrawingMLSupport>(Shape);
  if (!Support) return 0;
  IXMLNodeRef Path = DrawingMLFindPath(Support->GetDrawingML(), SPenEditAttr, Variant(true));
  if (!Path) return 0;
  // A pen path from a file may lack its following point.
  return std::max(0, ElementChildCount(Path) - 2);
}

bool TkvShapeDMLUserEdit::PenCancelPath(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer) {
  Ref<IkvShapeDrawingML> DrawingML;
  GetShapeDrawingML(Shape, Transformer, DrawingML);
  IXMLNodeRef Path = PenEditPath(DrawingML, Transformer);
  if (!DrawingMLDeletePath(DrawingML, Path)) return false;
  PrepareShapeForPointEdit(Shape, Transformer);
  return true;
}

bool TkvShapeDMLUserEdit::PenFinishPath(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer,
                                        bool ClosePath, TkvShapePaintFillStyle FillStyle) {
  Ref<IkvShapeDrawingML> DrawingML;
  GetShapeDrawingML(Shape, Transformer, DrawingML);
  IXMLNodeRef Path = PenEditPath(DrawingML, Transformer);
  bool Result;
  // Three elements are the least that hold a fixed segment: the moveTo, one fixed lnTo and the
  // following lnTo.
  if (ElementChildCount(Path) > 2) {
    // The point that followed the pointer is no part of the path drawn.
    DrawingMLDeleteLastCommand(DrawingML, Path);
    // The close is appended after the deletion; in the other order the deletion would take the
    // close and leave the following point in the path.
    if (ClosePath) DrawingMLClosePath(DrawingML, Path);
    RemoveAttribute(Path, SPenEditAttr);
    SetPathFillMode(Path, FillStyle);
    Result = true;
  } else {
    // Only the first click: no zero-length line is kept.
    Result = DrawingMLDeletePath(DrawingML, Path);
  }
  // Both branches end the pen path, so the shape goes back to point editing either way; a refused
  // deletion leaves the shape alone.
  if (Result) PrepareShapeForPointEdit(Shape, Transformer);
  return Result;
}

// Never returns null, so the pen operations use the node directly. The handle is tested before the
// geometry is searched.
IXMLNodeRef TkvShapeDMLUserEdit::PenEditPath(const Ref<IkvShapeDrawingML>& DrawingML,
                                             const Ref<IkvShapeTransformer>& Transformer) {
  if (!Transformer->GetPenEditAdjustHandle(false)) throw EkvDrawingMLException(u"Pen handle is not valid.");
  IXMLNodeRef Path = DrawingMLFindPath(DrawingML, SPenEditAttr, Variant(true));
  if (!Path) throw EkvDrawingMLException(u"Invalid path data for pen editing");
  return Path;
}
