/*
 * Walks a geometry's XML depth first and turns it into a stream of callbacks. VisitNode picks the
 * handler by element name: paths go to VisitPath, drawing commands to VisitCommand and VisitArc,
 * and unknown elements are just entered. Coordinates and arc values are evaluated by the
 * IkvShapeDrawingML being parsed. The callback sees shape begin, then for each path its begin,
 * commands and end in document order, then shape end. The geometry, its extent and the counters
 * are members, so one parser can't run two parses at the same time.
 */
#include "KV.Shape.DrawingML.Parser.h"

#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "System.Variants.h"

namespace {

// None of these elements holds drawing commands, so their whole subtree is left out of the walk.
bool IsSkipped(const String& Name) {
  return Name == u"xfrm" || Name == u"cxnLst" || Name == u"ahLst" || Name == u"ahPolar" || Name == u"avLst" ||
         Name == u"gdLst" || Name == u"prstTxWarp";
}

bool IsCommand(const String& Name) {
  return Name == u"moveTo" || Name == u"lnTo" || Name == u"cubicBezTo" || Name == u"quadBezTo" || Name == u"arcTo" ||
         Name == u"close";
}

// DrawingML counts angles in 60000ths of a degree: 5400000 is 90 degrees, about 1.5708 radians.
float AngleToRadians(float MLAngle) { return float(MLAngleToRadians(MLAngle)); }

}  // namespace

TkvShapeDrawingMLParser::TkvShapeDrawingMLParser(const Ref<IkvShapeDrawingMLParserCallback>& Callback)
    : FCallback(Callback) {}

void TkvShapeDrawingMLParser::ParseDrawingML(const Ref<IkvShapeDrawingML>& DrawingML) {
  // The counters are reset here because a parse that raised inside a path leaves them as they were
  // at that moment.
  FMoveToCount = 0;
  FCloseCount = 0;
  FDrawingML = DrawingML;
  IXMLNodeRef ShapeNode = FDrawingML->GetShapeNode();
  FEmuExtents = FDrawingML->GetEmuExtent();
  FCallback->Path_ShapeBegin(FEmuExtents);
  // Without a shape node the callback still gets a matching begin and end, with nothing between
  // them.
  if (ShapeNode) VisitNode(ShapeNode);
  FCallback->Path_ShapeEnd();
}

void TkvShapeDrawingMLParser::VisitChildren(const IXMLNodeRef& Node) {
  if (!Node || !Node->HasChildNodes()) return;
  // Text and comment nodes between elements are passed over. Sibling order is drawing order, so it
  // must be kept.
  for (IXMLNodeRef C = Node->ChildNodes()->First(); C; C = C->NextSibling())
    if (C->NodeType() == ntElement) VisitNode(C);
}

void TkvShapeDrawingMLParser::VisitNode(const IXMLNodeRef& Node) {
  const String Name = Node->LocalName();
  if (IsSkipped(Name)) return;
  // The name has two meanings: the text rectangle, and the preset called "rect", whose element
  // CopyPresetGeometry places inside a custGeom. Entering the children is what gets that preset
  // drawn.
  if (Name == u"rect") {
    VisitChildren(Node);  // the text rectangle has none
  } else if (Name == u"prstGeom") {
    // The element only names a preset, so the walk continues in the preset's definition instead of
    // its own children. VisitChildren accepts null, in which case nothing is drawn.
    VisitChildren(FDrawingML->GetPresetGeomNode());
  } else if (Name == u"pathLst") {
    FCallback->Path_ListNew(Node);
    VisitChildren(Node);
  } else if (Name == u"path") {
    VisitPath(Node);
  } else if (IsCommand(Name)) {
    VisitCommand(Node, Name);
  } else {
    VisitChildren(Node);
  }
}

void TkvShapeDrawingMLParser::VisitPath(const IXMLNodeRef& Node) {
  // A path without its own size uses the shape's extent as its coordinate space, each axis on its
  // own.
  const float W = Node->HasAttribute(u"w") ? ReadNumberAttribute(Node, u"w") : FEmuExtents.cx;
  const float H = Node->HasAttribute(u"h") ? ReadNumberAttribute(Node, u"h") : FEmuExtents.cy;
  FCallback->Path_PathBegin(Node, TSizeF(W, H));
  // Each path counts its own moves and closes; the outer values are put back once its children are
  // done.
  const int32_t SavedMoveTo = FMoveToCount, SavedClose = FCloseCount;
  FMoveToCount = 0;
  FCloseCount = 0;
  VisitChildren(Node);
  const int32_t MoveTos = FMoveToCount, Closes = FCloseCount;
  FMoveToCount = SavedMoveTo;
  FCloseCount = SavedClose;
  // The attributes are read after the commands were reported, so an unknown fill raises between
  // the last command and the path end. Missing attributes mean a normal fill and a stroke.
  const TkvShapePaintFillStyle Fill =
      FillModeFromString(Node->HasAttribute(u"fill") ? VarToStr(Node->Attributes(u"fill")) : String(u"norm"));
  const bool Stroke = !(Node->HasAttribute(u"stroke") && VarToStr(Node->Attributes(u"stroke")) == u"false");
  // The last argument says whether every figure was closed: two moveTo with two close give true,
  // two with one give false, and a path with neither gives true.
  FCallback->Path_PathEnd(Node, Fill, Stroke, MoveTos == Closes);
}

void TkvShapeDrawingMLParser::VisitCommand(const IXMLNodeRef& Node, const String& Name) {
  // close and arcTo are handled first because they carry no pt children to evaluate.
  if (Name == u"close") {
    FCallback->Path_Close(Node);
    ++FCloseCount;
    return;
  }
  if (Name == u"arcTo") {
    VisitArc(Node);
    return;
  }
  TkvDrawingMLPoints Pts;
  // Points beyond the number a command needs are ignored; too few raise before the callback is
  // made.
  const int32_t Count = FDrawingML->GetChildPosValues(Node, Pts);
  if (Name == u"moveTo") {
    if (Count < 1) throw EkvDrawingMLException(u"moveTo must contain a pt");
    FCallback->Path_MoveTo(Node, Pts[0].X, Pts[0].Y);
    ++FMoveToCount;
  } else if (Name == u"lnTo") {
    if (Count < 1) throw EkvDrawingMLException(u"lnTo must contain a pt");
    FCallback->Path_LineTo(Node, Pts[0].X, Pts[0].Y);
  } else if (Name == u"cubicBezTo") {
    if (Count < 3) throw EkvDrawingMLException(u"cubicBezTo must contain 3 pts");
    FCallback->Path_CubicCurveTo(Node, Pts[0].X, Pts[0].Y, Pts[1].X, Pts[1].Y, Pts[2].X, Pts[2].Y);
  } else {  // quadBezTo
    if (Count < 2) throw EkvDrawingMLException(u"quadBezTo must contain 2 pts");
    FCallback->Path_QuadCurveTo(Node, Pts[0].X, Pts[0].Y, Pts[1].X, Pts[1].Y);
  }
}

void TkvShapeDrawingMLParser::VisitArc(const IXMLNodeRef& Node) {
  if (!Node->HasAttribute(u"hR") || !Node->HasAttribute(u"stAng") || !Node->HasAttribute(u"swAng") ||
      !Node->HasAttribute(u"wR"))
    throw EkvDrawingMLException(u"arcTo Missing attributes");
  float HR = FDrawingML->CalcValue(VarToStr(Node->Attributes(u"hR")), IXMLNodeRef());
  float WR = FDrawingML->CalcValue(VarToStr(Node->Attributes(u"wR")), IXMLNodeRef());
  // An arc with no size in either direction draws nothing. This test must precede the clamping
  // below, which would hide the zeros.
  if (HR == 0 && WR == 0) return;
  const float St = AngleToRadians(FDrawingML->CalcValue(VarToStr(Node->Attributes(u"stAng")), IXMLNodeRef()));
  const float Sw = AngleToRadians(FDrawingML->CalcValue(VarToStr(Node->Attributes(u"swAng")), IXMLNodeRef()));
  // Written as a negated comparison so that NaN is raised to 0.1 along with small and negative
  // radii. With wR 0 and hR 50 the callback gets 0.1 and 50.
  if (!(HR >= 0.1f)) HR = 0.1f;
  if (!(WR >= 0.1f)) WR = 0.1f;
  FCallback->Path_ArcTo(Node, WR, HR, St, Sw);
}

Ref<IkvShapeDrawingMLParser> NewShapeDrawingMLParser(const Ref<IkvShapeDrawingMLParserCallback>& Callback) {
  return Ref<IkvShapeDrawingMLParser>(new TkvShapeDrawingMLParser(Callback));
}
