// Point editing of custom geometry: points and control points are adjust values moved by
// ahXY handles, so that edited geometry stays plain DrawingML. Here: making a flat custom
// geometry editable, the point edits the editor calls (deleting and inserting points,
// adding, closing and deleting paths), promoting a line to a curve when one of its control
// points first moves, the pen-path flag and the path commands a point handle stands for.
#pragma once
#include <cstdint>
#include <vector>

#include "KV.Shape.Intf.h"
#include "System.Variants.h"
#include "System.h"
#include "Xml.XMLDoc.h"

// The first point of the sub-path being copied.
struct TPathStart {
  bool Valid = false;
  bool PenEdit = false;
  int32_t PointNum = -1;
  int32_t X = 0;
  int32_t Y = 0;

  void Clear();
  void Init(int32_t aPointNum, int32_t aX, int32_t aY, bool aPenEdit);
};

// Copies flat paths (moveTo, lnTo, cubicBezTo, close with integer coordinates) into an
// editable geometry: every point becomes the adjust values x<n>/y<n> with a point handle,
// every line and curve gets two control-point handles. The counters run over the whole
// copy, so that every guide and handle name it writes is unique. One Execute per object.
class TCopyGeomEditable {
 public:
  TCopyGeomEditable(const IXMLNodeRef& SourcePathListNode, const IXMLNodeRef& DestPathListNode,
                    const IXMLNodeRef& DestAdjustHandleListNode, const IXMLNodeRef& DestAdjustValueListNode);
  // Empties the destination handle and adjust value lists, then copies. Commands other than
  // the four raise EkvDrawingMLException; coordinates that are no integers raise the
  // variant's conversion error.
  void Execute();

 private:
  void CopyChildren(const IXMLNodeRef& Source, const IXMLNodeRef& Dest, bool PenEdit);
  // The point of a moveTo or lnTo (its first pt) as a new pt of DestCommand. True when the
  // point was resolved to the path start (its guides are the start's).
  bool MakePoint(const IXMLNodeRef& SourceCommand, const IXMLNodeRef& DestCommand, bool IsLast, bool PenEdit);
  bool MakeCurvePoint(const IXMLNodeRef& SourcePt, const IXMLNodeRef& DestPt, bool IsLast, bool PenEdit);
  void AddLineControlPoints(const IXMLNodeRef& DestLine, bool Closing, bool PenEdit);
  void CopyCurve(const IXMLNodeRef& Source, const IXMLNodeRef& Dest, bool IsLast, bool PenEdit);
  void AddGuide(const String& Name, const String& Formula);
  IXMLNodeRef AddHandle(const String& RefX, const String& RefY, const String& PosX, const String& PosY, bool PenEdit);

  TPathStart FPathStart;
  int32_t FPointCount = 0;
  int32_t FPromoLineCount = 0;
  int32_t FCtlPointCount = 0;
  int32_t FCurX = 0;
  int32_t FCurY = 0;
  IXMLNodeRef FSourcePathListNode;
  IXMLNodeRef FDestPathListNode;
  IXMLNodeRef FDestAdjustHandleListNode;
  IXMLNodeRef FDestAdjustValueListNode;
};

void CopyEditableGeometry(const IXMLNodeRef& SourcePathList, const IXMLNodeRef& DestPathList,
                          const IXMLNodeRef& DestAdjustHandleList, const IXMLNodeRef& DestAdjustValueList);

// True with the handle's kvLineToPromoID when it has one.
bool GetLineToPromoID(const IXMLNodeRef& HandleNode, String& ID);
// Turns the lnTo of that ID (searched depth first below PathList) into a cubicBezTo whose
// control points are the line's control-point guides, and takes the ID off every handle
// of HandleNodes that carries it, so that it happens once.
void PromoteLineTo(const String& ID, const IXMLNodeRef& PathList, const std::vector<IXMLNodeRef>& HandleNodes);
// The handle belongs to a path drawn with the pen (its inPenEditPath reads as true).
bool HandleIsInPenEditPath(const IXMLNodeRef& HandleNode);
// Writes the path's fill attribute ("none" for spfsClear).
void SetPathFillMode(const IXMLNodeRef& PathNode, TkvShapePaintFillStyle Mode);
// The drawing commands whose end point is the point a point handle moves (its gdRefX/Y
// equal its pos x/y); none for other handles. With SegmentTest, only paths of more than
// two segments (three when closed) take part, as a point can be deleted from those alone.
std::vector<IXMLNodeRef> GetPointHandleCommands(const IXMLNodeRef& HandleNode, const IXMLNodeRef& PathList,
                                                bool SegmentTest);

// The edits on an editable geometry's path list, behind the geometry's point-edit methods.
// Deletes the commands of a point handle (GetPointHandleCommands with the segment test):
// every command is checked first, and when one of them cannot go (a moveTo that starts
// the only segment left) nothing changes and the result is false. True also when there
// is no command. The handle itself is the caller's to remove.
bool GeomEditDeletePoint(const IXMLNodeRef& HandleNode, const IXMLNodeRef& PathList,
                         const IXMLNodeRef& AdjustValueList);
// Splits the line or curve Node ends at (X, Y) (path coordinates, rounded); false for other
// commands. A curve's neighbours are evaluated through DrawingML.
bool GeomEditInsertPoint(IkvShapeDrawingML& DrawingML, const IXMLNodeRef& Node, float X, float Y);
// A new path of the given size in the path list, starting with a moveTo at (X, Y), unfilled.
IXMLNodeRef GeomEditAddPath(const IXMLNodeRef& PathList, const TSizeF& EmuExtent, int32_t X, int32_t Y);
IXMLNodeRef GeomEditAddLineTo(const IXMLNodeRef& PathNode, int32_t X, int32_t Y);
// The path's last child when it is a close, else a new close appended.
IXMLNodeRef GeomEditClosePath(const IXMLNodeRef& PathNode);
void GeomEditDeleteLastCommand(const IXMLNodeRef& PathNode);
bool GeomEditDeletePath(const IXMLNodeRef& PathList, const IXMLNodeRef& PathNode);
// The first path of the list whose attribute equals Value as variants.
IXMLNodeRef GeomEditFindPath(const IXMLNodeRef& PathList, const String& AttrName, const Variant& Value);

// The point edits the editor calls on a shape's geometry. Each gives false or null when the
// geometry is no TkvShapeDrawingML, is a preset or has no custom path list and cannot be
// given one.
bool DrawingMLDeletePoint(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& HandleNode);
bool DrawingMLInsertPoint(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node, float X, float Y);
IXMLNodeRef DrawingMLAddPath(const Ref<IkvShapeDrawingML>& DrawingML, int32_t X, int32_t Y);
bool DrawingMLDeletePath(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& PathNode);
bool DrawingMLDeleteLastCommand(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& PathNode);
IXMLNodeRef DrawingMLClosePath(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& PathNode);
IXMLNodeRef DrawingMLFindPath(const Ref<IkvShapeDrawingML>& DrawingML, const String& AttrName, const Variant& Value);
IXMLNodeRef DrawingMLAddLineTo(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& PathNode, int32_t X,
                               int32_t Y);
