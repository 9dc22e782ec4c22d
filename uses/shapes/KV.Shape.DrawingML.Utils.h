// What every DrawingML module shares: its exceptions, the conversions between EMU,
// pixels, DrawingML angles and radians, and small routines on geometry XML nodes.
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
