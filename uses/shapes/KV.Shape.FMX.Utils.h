// Operations on the class library's path data that the shape renderer and the handle
// painting need: bounds along the curves, the start of the last figure, DrawingML's
// elliptical arc as cubic curves, and a path written back as DrawingML path commands.
#pragma once
#include <array>

#include "FMX.Graphics.h"
#include "System.Math.Vectors.h"
#include "System.Types.h"
#include "Xml.XMLDoc.h"

// (0, 0, 0, 0) for an empty path. PointsOnly: every point but closes, control points too;
// otherwise the box of the outline: a curve's ends and the points where it turns.
TRectF PathBounds(const TPathData& Path, bool PointsOnly);
// The point of the last move-to; (0, 0) when there is none.
TPointF LastSubpathStart(const TPathData& Path);
// The DrawingML arc from the path's last point: radii in the path's units, angles in
// radians, y down; a negative swing runs anticlockwise on screen. The arc sweeps exactly
// its swing: none for 0, whole turns kept (past three turns two or three, of the same
// parity and direction: the same outline and fill). Nothing for an empty path.
void AddArcTo(TPathData& Path, float WidthRadius, float HeightRadius, float StartAngle, float SwingAngle);
// A circular arc about (0, 0) as at most four cubic curves mapped by Matrix, appended to
// Path; equal angles make a full turn. Returns the final angle.
float AddArcSegments(TPathData& Path, float Radius, float StartAngle, float EndAngle, bool Clockwise,
                     const TMatrix& Matrix);
// The cubic of the circular arc about (0, 0): start, control 1, control 2, end.
std::array<TPointF, 4> ArcSegment(float Radius, float StartAngle, float EndAngle);
// Alike becomes Path with every figure turning the same way (clockwise on screen, by its enclosed area):
// by the even-odd rule it fills what Path fills, and figures that share an edge, which
// would cancel each other's anti-aliased coverage along it when they turn opposite ways,
// meet without a seam.
void FiguresTurningAlike(const TPathData& Path, TPathData& Alike);
// Appends moveTo, lnTo, cubicBezTo and close children to PathNode, coordinates rounded to
// whole numbers (halves to even; beyond the 64-bit range EkvDrawingMLValException).
void WritePathToDrawingML(const TPathData& Path, const IXMLNodeRef& PathNode);
