// The vocabulary of vector shapes: the interfaces through which shapes, their geometry,
// paint styles, colours, handles, renderers and the transformer talk to each other, and the
// enumerations, sets, array and event types they exchange. Declarations only.
// Interfaces are queried with dynamic_cast; a failed query is an ordinary answer.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "KV.PolygonWrap.h"
#include "System.Math.Vectors.h"
#include "System.Types.h"
#include "System.UITypes.h"
#include "System.h"
#include "Xml.XMLDoc.h"

// The invalid value is 0, so a zero-initialised style reads as invalid and not as a usable
// direction.
enum TkvShapeRenderHandleStyle : uint8_t { srhsInvalid, srhsR, srhsA, srhsRA, srhsX, srhsY, srhsXY };
// Coarser than TkvShapeHandleKind: it says what a drag changes, not which handle is dragged. A
// handle reports both.
enum TkvShapeRenderHandleMovement : uint8_t {
  srhmInvalid,
  srhmSizeShape,
  srhmMoveShape,
  srhmRotateShape,
  srhmInsideAdjustHandle
};
// The corner and side handles run row by row from hskTopLeft (4) to hskBottomRight (11), with no
// entry for the middle. Code that compares ranges or indexes a table by kind depends on this
// order.
enum TkvShapeHandleKind : uint8_t {
  hskNone,
  hskInternal,
  hskRotation,
  hskMove,
  hskTopLeft,
  hskTop,
  hskTopRight,
  hskLeft,
  hskRight,
  hskBottomLeft,
  hskBottom,
  hskBottomRight
};
// Passed as a set, so one render call can ask for the fill and stroke without the handles.
enum TkvShapeRenderLayer : uint8_t { srlFill, srlStroke, srlHandles };
enum TkvShapePaintStrokeAlignment : uint8_t { ssaCenter, ssaOutside, ssaInside };
enum TkvShapePaintLineCap : uint8_t { slcButt, slcRound, slcSquare };
enum TkvShapePaintLineJoin : uint8_t { sljMiter, sljRound, sljBevel };
// DrawingML path fill modes "none", "darken", "darkenLess", "norm", "lightenLess", "lighten".
enum TkvShapePaintFillStyle : uint8_t { spfsClear, spfsDarken, spfsDarkenLess, spfsNorm, spfsLightenLess, spfsLighten };
// Members of a set, not exclusive choices: nothing in the type stops a set from holding both
// stfAllControlPoints and stfHideControlPoints.
enum TkvShapeTransformerHandle : uint8_t {
  stfBorder,
  stfRotation,
  stfInsideAdjust,
  stfAllControlPoints,
  stfHideControlPoints
};

using TkvShapeRenderLayers = TSet<TkvShapeRenderLayer>;
using TkvShapeTransformerHandles = TSet<TkvShapeTransformerHandle>;

using TkvDrawingMLPoints = std::vector<TPointF>;

// Named ahead because the interfaces refer to each other: the renderer takes a transformer that is
// declared much further down, and the callback types below need IkvShape before its definition.
class IkvShape;
class IkvShapeDrawingML;
class IkvShapePaintStyle;
class IkvShapeColor;
class IkvShapeTransformer;
class IkvShapeAdjustmentHandle;
class IkvShapeAdjustmentHandles;
class IkvShapeAdjustmentHandleVisibleProperties;
class IkvShapeTransformerPathExt;

// The transformer moved the shape's origin / changed the shape.
using TkvShapeTransformerMove = std::function<void(const Ref<IkvShape>& Shape, const TPointF& NewOrigin)>;
using TkvShapeTransformerUpdate = std::function<void(const Ref<IkvShape>& Shape)>;

// The virtual base, used throughout these interfaces, gives an object that implements several of
// them one IInterface part. Without it, converting such an object to IInterface would be
// ambiguous.
class IkvShape : public virtual IInterface {
 public:
  virtual TSizeF GetSize() = 0;
  virtual void SetSize(const TSizeF& Value) = 0;
  virtual float GetWidth() = 0;
  virtual void SetWidth(float Value) = 0;
  virtual float GetHeight() = 0;
  virtual void SetHeight(float Value) = 0;
  // Ask this before GetTextRect, whose plain rectangle has no separate way to say that none is
  // defined.
  virtual bool GetDefinesTextRect() = 0;
  virtual TRectF GetTextRect() = 0;
  virtual bool GetIsEmpty() = 0;
  virtual bool GetCanRenderLayers() = 0;
  // Has no setter, unlike the size above, so it is a figure to read and not a second way to
  // resize.
  virtual TSizeF DesignedDims() = 0;
};

// Both directions take the parent node, so the shape's own element is found or made beneath it.
class IkvShapeXMLSerialization : public virtual IInterface {
 public:
  virtual void SaveToXML(const IXMLNodeRef& ParentNode) = 0;
  virtual void LoadFromXML(const IXMLNodeRef& ParentNode) = 0;
};

class IkvShapeRenderer : public virtual IInterface {
 public:
  // Neither Render nor Calculate takes a transformer, so one that is to affect them has to be set
  // beforehand.
  virtual void SetTransformer(const Ref<IkvShapeTransformer>& aTransformer) = 0;
  // Overloads with the longer form below, which adds origin, zoom and window scale. A class that
  // overrides just one of the two hides the other from calls made through that class's own type.
  virtual void Render(const Ref<IkvShape>& Shape, TkvShapeRenderLayers RenderLayers) = 0;
  virtual void Render(const Ref<IkvShape>& Shape, const TPointF& Origin, TkvShapeRenderLayers RenderLayers, float Zoom,
                      float aWindowScale) = 0;
  virtual void RenderMask(const Ref<IkvShape>& Shape, const TPointF& Origin, TkvShapeRenderLayers RenderLayers,
                          float Zoom, float aWindowScale) = 0;
  // Takes no layer set, unlike the render calls.
  virtual TRectF Calculate(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom, float aWindowScale) = 0;
  // Gives two boxes: one as the result and one written to FillOnly, so a caller can tell the
  // extent of the fill from the whole.
  virtual TRectF Calculate2(const Ref<IkvShape>& Shape, const TPointF& Origin, TRectF& FillOnly, float Zoom,
                            float aWindowScale) = 0;
};

// Apart from IkvShapeRenderer, so code that holds a renderer has to query for this ability and
// handle a null answer.
class IkvShapeRenderToDrawingMLSupport : public virtual IInterface {
 public:
  // The offsets are in EMU, 914400 to the inch, so half an inch is 457200. Source and target are
  // both shapes: the output goes into TargetShape and the result is a rectangle.
  virtual TRectF RenderToDrawingMLShape(const Ref<IkvShape>& SourceShape, const Ref<IkvShape>& TargetShape,
                                        bool Stretch, float EMUOffX, float EMUOffY, float aWindowScale) = 0;
};

// Another ability to query for. It gives the fills as polygons by value, with no origin or zoom to
// choose.
class IkvShapeRenderFillsToPolygonsSupport : public virtual IInterface {
 public:
  virtual TkvPolygons RenderFillsToPolygons(const Ref<IkvShape>& SourceShape) = 0;
};

// A shape that is an SVG picture: its parsed document (a TSVGDocument); raises when the
// shape holds none.
class IkvShapeSVGSupport : public virtual IInterface {
 public:
  // Typed as the base interface, which keeps the SVG classes out of this header; the caller casts
  // the result to the document type.
  virtual Ref<IInterface> GetSVGObject() = 0;
};

// The DrawingML geometry of a shape.
class IkvShapeDrawingML : public virtual IInterface {
 public:
  // Returns nothing, so a caller has no result to test after the call.
  virtual void Validate() = 0;
  virtual IXMLNodeRef GetPresetGeomNode() = 0;
  virtual TSizeF GetEmuExtent() = 0;
  // A float holds whole numbers exactly up to 16777216, which in EMU is about 18.3 inches; larger
  // extents can be rounded to a neighbouring value.
  virtual void SetEmuExtent(float cx, float cy) = 0;
  virtual bool DefinesTextRect() = 0;
  // The four sides come back through the references, in EMU; DefinesTextRect tells beforehand
  // whether the geometry has such a rectangle.
  virtual void GetEmuTextRect(float& l, float& t, float& r, float& b) = 0;
  virtual IXMLNodeRef GetShapeNode() = 0;
  // Pass false to look without adding to the geometry, and be ready for null; pass true when paths
  // are about to be written.
  virtual IXMLNodeRef GetCustGeomPathLstNode(bool CreateIfNotExists) = 0;
  // The geometry's own list of ahXY and ahPolar elements (shared, not a copy).
  virtual std::vector<IXMLNodeRef>& GetAdjustHandleNodes() = 0;
  // Delivers in two ways: a number as the result, and the points in the caller's list, which is
  // changed in place.
  virtual int32_t GetChildPosValues(const IXMLNodeRef& Node, TkvDrawingMLPoints& PointValueList) = 0;
  // Takes text because a DrawingML coordinate is either a literal such as 21600 or the name of a
  // guide such as hc. CurrentNode supplies the place in the geometry from which the text is read.
  virtual float CalcValue(const String& Val, const IXMLNodeRef& CurrentNode) = 0;
  // Solves the adjust values of an ahXY or ahPolar element so that its position comes as
  // near the target (EMU) as the tolerance allows.
  virtual void AdjustHandle(const IXMLNodeRef& HandleNode, float TargetXEmus, float TargetYEmus,
                            float ToleranceEmus) = 0;
  // Whether the handle stands for a path point that can be deleted (never in a preset).
  virtual bool GetCanDeletePoint(const IXMLNodeRef& HandleNode) = 0;
  // Classifies the element by the directions in which it can be adjusted; srhsInvalid is there for
  // one that fits none.
  virtual TkvShapeRenderHandleStyle GetHandleAdjustStyle(const IXMLNodeRef& HandleNode) = 0;
  virtual bool ContainsVariableGeometry() = 0;
  // Val is a pointer where the other methods use references, so look at the implementation before
  // passing null.
  virtual bool GuideValueExists(const String& GuideName, float* Val) = 0;
  virtual void SerializeTo(const IXMLNodeRef& ParentNode) = 0;
  // These are separate questions, not one enumeration, so the interface itself does not promise
  // that exactly one of them is true.
  virtual bool IsPreset() = 0;
  virtual bool IsCustomGeometry() = 0;
  virtual bool IsEmptyGeometry() = 0;
  virtual bool PreserveGeometryAfterHandleMovement() = 0;
};

// The way from a shape to its geometry and paint. Shapes of another sort, such as SVG pictures,
// need not have it, so the query may fail.
class IkvShapeDrawingMLSupport : public virtual IInterface {
 public:
  virtual Ref<IkvShapeDrawingML> GetDrawingML() = 0;
  // Hands over a reference; a style meant for one shape alone should be cloned before it is set.
  virtual void SetPaintStyle(const Ref<IkvShapePaintStyle>& PaintStyle) = 0;
  virtual Ref<IkvShapePaintStyle> GetPaintStyle() = 0;
};

// Preset shapes by position or by name, such as rect. GetShapeXMLByName spares the caller the
// lookup of an index first.
class IkvShapeDrawingMLPresetGeoms : public virtual IInterface {
 public:
  virtual int32_t GetShapeCount() = 0;
  virtual String GetShapeName(int32_t Index) = 0;
  virtual String GetShapeXML(int32_t Index) = 0;
  virtual String GetShapeXMLByName(const String& ShapeName) = 0;
  // The result is signed, so test it for a negative value before using it as an index.
  virtual int32_t IndexOfShapeName(const String& ShapeName) = 0;
};

// A changeable object held by reference, not a value: a setter is felt by every holder of the same
// object.
class IkvShapeColor : public virtual IInterface {
 public:
  virtual bool GetIsClear() = 0;
  // Alpha is the top byte: red with alpha 200 (0xC8) is 0xC8FF0000, and opaque red is 0xFFFF0000.
  virtual uint32_t GetAlphaColor() = 0;  // ARGB
  virtual void SetAlphaColor(uint32_t Value) = 0;
  // Has no alpha argument; use SetRGBA when the opacity matters too.
  virtual void SetRGB(int32_t R, int32_t G, int32_t B) = 0;
  virtual void GetRGB(int32_t& R, int32_t& G, int32_t& B) = 0;
  virtual void SetRGBA(int32_t R, int32_t G, int32_t B, int32_t A) = 0;
  virtual void GetRGBA(int32_t& R, int32_t& G, int32_t& B, int32_t& A) = 0;
  // Lightness comes before saturation. The arguments are all int32_t, so writing them in H, S, L
  // order compiles without complaint and gives another colour.
  virtual void SetHLSA(int32_t H, int32_t L, int32_t S, int32_t A) = 0;
  virtual void GetHLSA(int32_t& H, int32_t& L, int32_t& S, int32_t& A) = 0;
  // The way to vary a colour without touching other holders of the original.
  virtual Ref<IkvShapeColor> Clone() = 0;
};

class IkvShapePaintStyle : public virtual IInterface {
 public:
  // The colour for one DrawingML path fill mode, so a single style can serve paths that are
  // lightened or darkened. The overload without an argument leaves the mode out.
  virtual Ref<IkvShapeColor> GetFillColor(TkvShapePaintFillStyle FillMode) = 0;
  virtual Ref<IkvShapeColor> GetFillColor() = 0;
  virtual Ref<IkvShapeColor> GetStrokeColor() = 0;
  virtual float GetStrokeSize() = 0;
  // Separate from the colour and the size, so stroking can be switched off and on without losing
  // either.
  virtual bool GetAllowStroke() = 0;
  virtual bool GetAllowFill() = 0;
  virtual bool GetTracePaths() = 0;
  virtual bool GetAlwaysTracePenPathEnd() = 0;
  virtual Ref<IkvShapeColor> GetTraceColor() = 0;
  virtual TkvShapePaintLineCap GetLineCap() = 0;
  virtual TkvShapePaintLineJoin GetLineJoin() = 0;
  virtual TkvShapePaintStrokeAlignment GetStrokeAlignment() = 0;
  virtual void SetFillColor(const Ref<IkvShapeColor>& ShapeColor) = 0;
  virtual void SetStrokeColor(const Ref<IkvShapeColor>& ShapeColor) = 0;
  // Measured in pixels, not in the EMU of the geometry.
  virtual void SetStrokeSize(float PixelWidth) = 0;
  virtual void SetAllowStroke(bool Value) = 0;
  virtual void SetAllowFill(bool Value) = 0;
  virtual void SetTracePaths(bool Value) = 0;
  virtual void SetAlwaysTracePenPathEnd(bool Value) = 0;
  virtual void SetTraceColor(const Ref<IkvShapeColor>& ShapeColor) = 0;
  virtual void SetLineCap(TkvShapePaintLineCap LineCap) = 0;
  virtual void SetLineJoin(TkvShapePaintLineJoin LineJoin) = 0;
  virtual void SetStrokeAlignment(TkvShapePaintStrokeAlignment StrokeAlignment) = 0;
  // Gives a style of its own to a caller who wants to change settings without affecting others
  // that hold this one.
  virtual Ref<IkvShapePaintStyle> Clone() = 0;
};

// Returns nothing: what a geometry contains is told step by step through the events of
// IkvShapeDrawingMLParserCallback.
class IkvShapeDrawingMLParser : public virtual IInterface {
 public:
  virtual void ParseDrawingML(const Ref<IkvShapeDrawingML>& DrawingML) = 0;
};

// The events nest: a shape's begin and end enclose its paths, and a path's begin and end enclose
// its moves, lines and curves. State kept for one path must be reset at the next Path_PathBegin.
class IkvShapeDrawingMLParserCallback : public virtual IInterface {
 public:
  virtual void Path_ShapeBegin(const TSizeF& ShapeEmuExtents) = 0;
  virtual void Path_ShapeEnd() = 0;
  // Each path brings its own extents, which may differ from the shape's: a path 100 wide in a
  // shape of 914400 EMU needs its x values scaled by 9144.
  virtual void Path_PathBegin(const IXMLNodeRef& PathNode, const TSizeF& PathEmuExtents) = 0;
  // The fill style and stroke flag arrive here, after the segments, so a receiver has to collect
  // the path first and paint it now.
  virtual void Path_PathEnd(const IXMLNodeRef& PathNode, TkvShapePaintFillStyle FillStyle, bool Stroke,
                            bool PathWasClosed) = 0;
  virtual void Path_ListNew(const IXMLNodeRef& PathListNode) = 0;
  virtual void Path_Close(const IXMLNodeRef& Node) = 0;
  virtual void Path_MoveTo(const IXMLNodeRef& Node, float x, float y) = 0;
  virtual void Path_LineTo(const IXMLNodeRef& Node, float x, float y) = 0;
  // Angles are already in radians, where DrawingML stores 60000ths of a degree: 5400000 is 90
  // degrees, about 1.5708. The arc starts at the current point, as AddArcTo expects; no centre is
  // given.
  virtual void Path_ArcTo(const IXMLNodeRef& Node, float WidthRadius, float HeightRadius, float StartRadians,
                          float SwingRadians) = 0;
  // Two control points, then the end point; the start is wherever the previous segment ended.
  virtual void Path_CubicCurveTo(const IXMLNodeRef& Node, float x1, float y1, float x2, float y2, float x3,
                                 float y3) = 0;
  // One control point, then the end. Stored as a cubic, each control lies two thirds of the way
  // from an end to it: from 0 through 3 to 9 the cubic's controls are 2 and 5.
  virtual void Path_QuadCurveTo(const IXMLNodeRef& Node, float x1, float y1, float x2, float y2) = 0;
};

// Mostly a read-only description of one handle; the three Transformer calls at the end are the way
// to move it.
class IkvShapeAdjustmentHandle : public virtual IInterface {
 public:
  virtual float GetSize() = 0;
  virtual float GetX() = 0;
  virtual float GetY() = 0;
  virtual TPointF GetPoint() = 0;
  virtual float GetLineToX() = 0;
  virtual float GetLineToY() = 0;
  // Check this before GetLineToX and GetLineToY, since a plain float cannot say that there is no
  // line.
  virtual bool GetHasLineTo() = 0;
  virtual TkvShapeRenderHandleStyle GetHandleStyle() = 0;
  virtual TkvShapeRenderHandleMovement GetHandleMovement() = 0;
  virtual TkvShapeHandleKind GetHandleKind() = 0;
  virtual TCursor GetCursor() = 0;
  virtual bool GetCanDeletePoint() = 0;
  virtual TPointF GetShapeOrigin() = 0;
  // Takes one axis, so the other coordinate has no new value here; TransformerMoveXY carries both
  // in a single call.
  virtual void TransformerMoveX(float aValue) = 0;
  virtual void TransformerMoveY(float aValue) = 0;
  virtual void TransformerMoveXY(float aX, float aY) = 0;
};

// Handles can be added or cleared together, but not removed singly: to drop one, clear the list
// and add the rest again. An index kept from before a Clear no longer identifies the same handle.
class IkvShapeAdjustmentHandles : public virtual IInterface {
 public:
  virtual Ref<IkvShapeAdjustmentHandle> GetHandle(int32_t Index) = 0;
  virtual int32_t GetHandleCount() = 0;
  virtual void AddHandle(const Ref<IkvShapeAdjustmentHandle>& aHandle) = 0;
  virtual void Clear() = 0;
};

// Colours travel as shared references and sizes as plain floats, so changing a fetched colour
// changes the setting, while changing a fetched size does not.
class IkvShapeAdjustmentHandleVisibleProperties : public virtual IInterface {
 public:
  virtual Ref<IkvShapeColor> GetOuterStrokeColor() = 0;
  virtual void SetOuterStrokeColor(const Ref<IkvShapeColor>& Value) = 0;
  virtual Ref<IkvShapeColor> GetOuterBoundsLineColor() = 0;
  virtual void SetOuterBoundsLineColor(const Ref<IkvShapeColor>& Value) = 0;
  virtual float GetOuterBoundsLineWidth() = 0;
  virtual void SetOuterBoundsLineWidth(float Value) = 0;
  virtual Ref<IkvShapeColor> GetOuterOuterFillColor() = 0;
  virtual void SetOuterOuterFillColor(const Ref<IkvShapeColor>& Value) = 0;
  virtual Ref<IkvShapeColor> GetPointStrokeColor() = 0;
  virtual void SetPointStrokeColor(const Ref<IkvShapeColor>& Value) = 0;
  virtual Ref<IkvShapeColor> GetPointFillColor() = 0;
  virtual void SetPointFillColor(const Ref<IkvShapeColor>& Value) = 0;
  virtual float GetPointSize() = 0;
  virtual void SetPointSize(float Value) = 0;
  virtual float GetPointStrokeWidth() = 0;
  virtual void SetPointStrokeWidth(float Value) = 0;
  virtual Ref<IkvShapeColor> GetControlLineColor() = 0;
  virtual void SetControlLineColor(const Ref<IkvShapeColor>& Value) = 0;
  virtual float GetControlLineWidth() = 0;
  virtual void SetControlLineWidth(float Value) = 0;
  virtual Ref<IkvShapeColor> GetControlPointStrokeColor() = 0;
  virtual void SetControlPointStrokeColor(const Ref<IkvShapeColor>& Value) = 0;
  virtual Ref<IkvShapeColor> GetControlPointFillColor() = 0;
  virtual void SetControlPointFillColor(const Ref<IkvShapeColor>& Value) = 0;
};

// Keeps the last pen path point apart from the list, with a setter of its own, so code that
// replaces the list must also consider that point.
class IkvShapeInsideAdjustHandles : public virtual IInterface {
 public:
  virtual Ref<IkvShapeAdjustmentHandles> InsideAdjustHandles() = 0;
  virtual Ref<IkvShapeAdjustmentHandle> InsideAdjustHandleLastPenPathPoint() = 0;
  virtual void SetInsideAdjustHandles(const Ref<IkvShapeAdjustmentHandles>& AdjustmentHandles) = 0;
  virtual void SetInsideAdjustHandleLastPenPathPoint(const Ref<IkvShapeAdjustmentHandle>& AdjustmentHandle) = 0;
  virtual void ClearInsideAdjustHandles() = 0;
};

// Offers no setters, unlike its inside counterpart: callers read these handles and do not supply
// them.
class IkvShapeOutsideAdjustHandles : public virtual IInterface {
 public:
  virtual Ref<IkvShapeAdjustmentHandles> BoundsAdjustHandles() = 0;
  virtual Ref<IkvShapeAdjustmentHandle> RotationAdjustHandle() = 0;
  virtual Ref<IkvShapeAdjustmentHandle> BorderHandle() = 0;
};

// Hit tests on the paths the renderer built, in device coordinates.
class IkvShapeTransformerPathExt : public virtual IInterface {
 public:
  // The hit object comes back as the base interface, so a caller who wants more than hit or miss
  // has to query it.
  virtual Ref<IInterface> ShapeFillHit(float DeviceX, float DeviceY, bool OnlyMLFilled) = 0;
  virtual Ref<IInterface> ShapePathHit(float DeviceX, float DeviceY, float StrokeDevicePixels) = 0;
  // Gives the DrawingML node and, through the references, the position in user coordinates, so the
  // caller need not convert the point itself.
  virtual IXMLNodeRef PathDrawingMLNodeAtXY(float DeviceX, float DeviceY, float Pixels, float& UserX, float& UserY) = 0;
  virtual bool ShapeFillIntersectsRect(const TRectF& Rect, bool OnlyMLFilled) = 0;
  virtual bool ShapeStrokeIntersectsRect(const TRectF& Rect, float StrokePixels) = 0;
};

// CreateNew chooses between asking for an existing hit tester and having one made; check for null
// when passing false.
class IkvShapeTransformerPathExtSupport : public virtual IInterface {
 public:
  virtual Ref<IkvShapeTransformerPathExt> GetPathExt(bool CreateNew) = 0;
};

// Points, distances and sizes are changed in place.
class IkvShapeTransformMatrix : public virtual IInterface {
 public:
  // The inputs are overwritten, so copy them first if the untransformed values are still needed.
  virtual void TransformPointToDevice(float& X, float& Y) = 0;
  virtual void TransformPointToDevice(TPointF& Point) = 0;
  virtual void TransformPointToShape(float& X, float& Y) = 0;
  virtual void TransformPointToShape(TPointF& Point) = 0;
  // A distance has no position, so the origin must not enter into it: at zoom 2 with the origin at
  // 100, the point 10 maps to 120 but the distance 10 to 20.
  virtual void TransformDistanceToDevice(float& X, float& Y) = 0;
  virtual void TransformDistanceToShape(float& X, float& Y) = 0;
  virtual void TransformSizeToDevice(float& X, float& Y) = 0;
  virtual void TransformSizeToShape(float& X, float& Y) = 0;
  // One way only: this interface has no matching call from user coordinates back to the device.
  virtual void TransformPointToShapeUser(float& X, float& Y) = 0;
  virtual TPointF Transform_GetOrigin() = 0;
};

// Receives the whole transformer, so the shape can read the selected handle, rotation and size
// when a movement ends. The result tells the caller whether the shape dealt with it.
class IkvShapeCustomFinishMovement : public virtual IInterface {
 public:
  virtual bool DoCustomFinishMovement(const Ref<IkvShapeTransformer>& Transformer) = 0;
};

// Is itself a transform matrix, so it can be passed wherever only conversions are needed.
class IkvShapeTransformer : public virtual IkvShapeTransformMatrix {
 public:
  virtual Ref<IkvShapeAdjustmentHandleVisibleProperties> GetHandleVisibleProperties() = 0;
  virtual void SetHandleVisibleProperties(const Ref<IkvShapeAdjustmentHandleVisibleProperties>& Value) = 0;
  virtual void InitShape(const Ref<IkvShape>& Shape, const TPointF& Origin, float Zoom) = 0;
  // Takes a complete matrix in place of the origin and zoom of InitShape.
  virtual void InitShapeUserMatrix(const Ref<IkvShape>& Shape, const TMatrix& ToUserMatrix) = 0;
  virtual float GetRotation() = 0;
  virtual void SetRotation(float Value) = 0;
  // For callers that change the angle without wanting the update that goes with SetRotation.
  virtual void SetRotationNoUpdate(float Value) = 0;
  virtual float GetCenterX() = 0;
  virtual float GetCenterY() = 0;
  virtual TPointF GetLiveAdjustmentTranslate() = 0;
  virtual TPointF GetOrigin() = 0;
  // Needed because (0, 0) is a valid origin, so GetOrigin alone cannot show that none was set.
  virtual bool GetOriginSet() = 0;
  virtual float GetZoom() = 0;
  virtual TSizeF GetLastSize() = 0;
  virtual void ResetCenter() = 0;
  virtual bool GetResetCenterOnNewSize() = 0;
  virtual void SetResetCenterOnNewSize(bool Value) = 0;
  virtual bool GetIsFlipped() = 0;
  virtual void SetIsFlipped(bool Value) = 0;
  virtual Ref<IkvShapeAdjustmentHandle> GetSelectedHandle() = 0;
  virtual void SetSelectedHandle(const Ref<IkvShapeAdjustmentHandle>& Value) = 0;
  virtual Ref<IkvShapeAdjustmentHandle> GetPenEditAdjustHandle(bool Select) = 0;
  virtual TkvShapeTransformerUpdate GetOnShapeUpdate() = 0;
  // The function may be empty, and calling an empty std::function throws, so test it before the
  // call; the same holds for the move callback.
  virtual void SetOnShapeUpdate(const TkvShapeTransformerUpdate& Value) = 0;
  virtual TkvShapeTransformerMove GetOnShapeMove() = 0;
  virtual void SetOnShapeMove(const TkvShapeTransformerMove& Value) = 0;
  virtual TkvShapeTransformerHandles GetSupportHandles() = 0;
  virtual void SetSupportHandles(TkvShapeTransformerHandles Value) = 0;
  // Origin is a flag here, not a point as in InitShape.
  virtual void AdjustDeviceWidth(float Width, bool Origin) = 0;
  virtual void AdjustDeviceHeight(float Height, bool Origin) = 0;
  virtual void AdjustDeviceOrigin(float X, float Y) = 0;
  virtual void GetProperties(float& Rotation, float& Zoom, float& Width, float& Height) = 0;
  virtual void GetDeviceCenter(float& X, float& Y) = 0;
  // Four points and not a rectangle, because the corners of a rotated shape no longer line up with
  // the axes.
  virtual void GetDeviceCorners(TPointF& TopLeft, TPointF& TopRight, TPointF& BottomLeft, TPointF& BottomRight) = 0;
  virtual void GetShapeCorners(TPointF& TopLeft, TPointF& TopRight, TPointF& BottomLeft, TPointF& BottomRight) = 0;
  virtual void MoveHandleX(const Ref<IkvShapeAdjustmentHandle>& Handle, float aValue) = 0;
  virtual void MoveHandleY(const Ref<IkvShapeAdjustmentHandle>& Handle, float aValue) = 0;
  virtual void MoveHandleXY(const Ref<IkvShapeAdjustmentHandle>& Handle, float aX, float aY) = 0;
  // Closes a run of MoveHandle calls; AllowShapeCustom relates to shapes with
  // IkvShapeCustomFinishMovement.
  virtual void FinishMovement(bool AllowShapeCustom, bool ForceNewOrigin) = 0;
  // Test the result for null before using it, since a position need not lie on a handle.
  virtual Ref<IkvShapeAdjustmentHandle> GetHandleAtXY(float X, float Y) = 0;
  virtual bool IsPointInFill(float X, float Y) = 0;
  // Extra widens the test around the stroke, so that a thin line can still be picked.
  virtual bool IsPointInStroke(float X, float Y, float Extra) = 0;
  virtual bool RectIntersectsFill(const TRectF& aRect) = 0;
  virtual bool RectIntersectsStroke(const TRectF& aRect, float Extra) = 0;
};
