// What every DrawingML module shares: its exceptions, the conversions between EMU,
// pixels, DrawingML angles and radians, and small routines on geometry XML nodes; and the
// routines with which the editor turns any DrawingML shape into custom geometry (a flat
// copy, an editable copy with point handles, a copy into another geometry), the texts of
// preset shapes from a process-wide cache, and the strongest fill mode of a shape's paths.
#pragma once
#include <array>
#include <cstdint>

#include "KV.Shape.Intf.h"
#include "System.h"
#include "Xml.XMLDoc.h"

// Invalid shapes, geometry and point edits.
LMR_DECLARE_EXCEPTION(EkvDrawingMLException, Exception);
// Guide formulas the evaluator cannot read.
LMR_DECLARE_EXCEPTION(EkvDrawingMLFmlaException, Exception);
// Guide values that are missing, refer to themselves or cannot be computed.
LMR_DECLARE_EXCEPTION(EkvDrawingMLValException, Exception);

// An EMU is 1/914400 inch, a pixel 1/96 inch; DrawingML angles are 60000ths of a degree.
float EmuToPixels(float Value);
float PixelsToEmu(float Value);
double MLAngleToRadians(double Value);
double RadiansToMLAngle(double Value);

// The nearest whole number, halves to even; a value that is not finite or lies beyond the
// 64-bit range raises EkvDrawingMLValException. Every integer written into geometry from a
// float goes through here.
int64_t RoundToInt64(double Value);

// The attribute read as a number with "." whatever the locale; text that is no number or
// a value beyond the float range raises EkvDrawingMLValException.
float ReadNumberAttribute(const IXMLNodeRef& Node, const String& Name);

// S with every run of spaces shortened to one space.
String CollapseSpaces(const String& S);

// Copies "fill", "stroke", then "w" and "h" when WithSize, then "penEdit", where Source has them.
void CopyPathAttributes(const IXMLNodeRef& Source, const IXMLNodeRef& Dest, bool WithSize);

// A deep copy of Source's elements and attributes as a new child of Dest (text and other node
// types are dropped). A Source named "xml" is not copied itself: its content goes into Dest.
// An attribute named "xmlns" is left out unless KeepNamespaceAttributes.
void CopyXMLNode(const IXMLNodeRef& Dest, const IXMLNodeRef& Source, bool KeepNamespaceAttributes);
void CopyXMLNode(const IXMLNodeRef& Dest, const IXMLNodeRef& Source);

// A new last child element of Parent in Parent's namespace, with its prefix.
IXMLNodeRef AddDrawingMLChild(const IXMLNodeRef& Parent, const String& LocalName);

// The penEdit flag of the path element that holds Node (false when there is none).
bool PathIsPenEdit(const IXMLNodeRef& Node);
// Node is the last drawing command of a path whose penEdit is true.
bool IsPenEditPathEnd(const IXMLNodeRef& Node);
// The path's last child that is a drawing command, else null.
IXMLNodeRef LastPathCommand(const IXMLNodeRef& PathNode);

// The main namespaces of DrawingML (prefix a) and PresentationML (prefix p).
inline constexpr const char16_t* DrawingMLNamespace = u"http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char16_t* PresentationMLNamespace =
    u"http://schemas.openxmlformats.org/presentationml/2006/main";

// The lightest fill mode of the paths below Node (spfsClear when none is filled): a path
// counts its fill ("norm" when absent) and hides its children; with Shape, a prstGeom
// stands for its preset's definition.
TkvShapePaintFillStyle MaxPathFillMode(IkvShapeDrawingMLSupport* Shape, const IXMLNodeRef& Node);

// Splits the cubic curve (Start, C1, C2, End) at the sample nearest to Point (10000
// samples, the first of equal distances; never at either end) into Left (its two control
// points and the split point) and Right (its control points and End).
void SplitCubicAtNearestPoint(const TPointF& Start, const TPointF& C1, const TPointF& C2, const TPointF& End,
                              const TPointF& Point, std::array<TPointF, 3>& Left, std::array<TPointF, 3>& Right);

// A new shape whose geometry is Shape's drawn geometry as plain custom paths (formulas,
// arcs and presets evaluated), and in OffsetX/OffsetY the EMU position of the copy's origin
// in Shape's frame. With Flatten the drawn bounds (which may reach beyond the frame) become
// the copy's frame; without, the copy keeps Shape's EMU extent and the offsets are 0.
// EkvDrawingMLException "Shape does not support DrawingML" for other shapes.
Ref<IkvShape> ShapeToCustomGeometry(const Ref<IkvShape>& Shape, bool Flatten, float& OffsetX, float& OffsetY);
// The flattened copy; Transformer (may be null) is moved by the offsets, keeping Shape.
Ref<IkvShape> ConvertToCustomGeometry(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer);
// Questions about a shape's geometry; false for shapes that are no DrawingML shapes.
bool ShapeIsCustomGeometry(const Ref<IkvShape>& Shape);
bool ShapeIsPreset(const Ref<IkvShape>& Shape);
bool ShapeLosesGeometryOnHandleMove(const Ref<IkvShape>& Shape);
// A new shape of Shape's flattened geometry made editable, with the default paint style.
Ref<IkvShape> NewEditableShape(const Ref<IkvShape>& Shape, float& OffsetX, float& OffsetY);
// Shape becomes its editable copy; Transformer (may be null) is handed the copy.
void ConvertToEditableShape(Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer);
// Shape's own geometry becomes its flattened geometry made editable; the shape object and
// its paint style stay. Transformer's inside handles are cleared and it is handed the
// shape again with its new origin. EkvDrawingMLException "Invalid shape for this
// procedure" for other shapes, "Transformer can not be nil" without a transformer.
void PrepareShapeForPointEdit(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer);
// Dest is reset and receives Shape's geometry (not flattened) made editable, at Shape's
// extent. Transformer's inside handles are cleared; it is not moved.
void CopyShapeGeometryTo(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer,
                         const Ref<IkvShapeDrawingML>& Dest);
// Shape's geometry for an edit; raises "Transformer can not be nil" and "Shape does not
// support DrawingML".
void GetShapeDrawingML(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer,
                       Ref<IkvShapeDrawingML>& DrawingML);

// The shape container text of the preset as custom geometry marked with its name.
String PresetShapeXML(const String& Name);
// The same from a process-wide cache, safe from any thread: a name is built once, inside
// the cache's lock, and kept for the life of the process.
String PresetShapeXMLCached(const String& Name);
// How many texts PresetShapeXMLCached has built since the process started.
int64_t PresetShapeXMLCacheBuilds();
// XMLText, or when it references a preset (a prstGeom with prst) the cached custom
// geometry text of that preset; any failure gives XMLText back.
String ExpandPresetShapeXML(const String& XMLText);
