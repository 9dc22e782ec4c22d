// Point editing of custom geometry: points and control points are adjust values moved by
// ahXY handles. Here: the routines the handle move and the renderer call on edited
// geometry (promoting a line to a curve when one of its control points first moves, the
// pen-path flag, the path commands a point handle stands for).
#pragma once
#include <vector>

#include "System.h"
#include "Xml.XMLDoc.h"

// True with the handle's kvLineToPromoID when it has one.
bool GetLineToPromoID(const IXMLNodeRef& HandleNode, String& ID);
// Turns the lnTo of that ID (searched depth first below PathList) into a cubicBezTo whose
// control points are the line's control-point guides, and takes the ID off every handle
// of HandleNodes that carries it, so that it happens once.
void PromoteLineTo(const String& ID, const IXMLNodeRef& PathList, const std::vector<IXMLNodeRef>& HandleNodes);
// The handle belongs to a path drawn with the pen (its inPenEditPath reads as true).
bool HandleIsInPenEditPath(const IXMLNodeRef& HandleNode);
// The drawing commands whose end point is the point a point handle moves (its gdRefX/Y
// equal its pos x/y); none for other handles. With SegmentTest, only paths of more than
// two segments (three when closed) take part, as a point can be deleted from those alone.
std::vector<IXMLNodeRef> GetPointHandleCommands(const IXMLNodeRef& HandleNode, const IXMLNodeRef& PathList,
                                                bool SegmentTest);
