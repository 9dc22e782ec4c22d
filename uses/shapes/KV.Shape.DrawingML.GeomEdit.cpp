/*
 * Turns flat paths into geometry whose coordinates are named guides with drag handles, and edits
 * the resulting command lists. TCopyGeomEditable walks the source tree once and writes three lists
 * in step: path commands that name guides, the guides themselves, and the handles that refer to
 * them. Later edits find their way back through those names: a point handle is matched to commands
 * by guide name, a line's control handles to their lnTo by a shared ID. Deletion rehearses on a
 * copy and promotion checks its line first, since both change the XML nodes directly. The
 * DrawingML functions at the end only pass calls on to TkvShapeDrawingML.
 */
#include "KV.Shape.DrawingML.GeomEdit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"
#include "System.SysUtils.h"

namespace {

// A handle may move its point anywhere within ±2^30 EMU.
const char16_t* const HandleMin = u"-1073741824";
const char16_t* const HandleMax = u"1073741823";

// A null node gives false, which lets callers pass a missing neighbour or an absent last child
// without a test of their own. The namespace prefix plays no part, as only the local name is
// compared.
bool IsElement(const IXMLNodeRef& N, const char16_t* LocalName) {
  return N && N->NodeType() == ntElement && N->LocalName() == LocalName;
}

String Attr(const IXMLNodeRef& N, const char16_t* Name) { return VarToStr(N->Attributes(Name)); }

// A snapshot in document order without text or comment nodes. Callers index it by command position
// and may remove nodes from the tree while they hold it.
std::vector<IXMLNodeRef> ElementChildren(const IXMLNodeRef& Node) {
  std::vector<IXMLNodeRef> R;
  for (IXMLNodeRef C = Node->ChildNodes()->First(); C; C = C->NextSibling())
    if (C->NodeType() == ntElement) R.push_back(C);
  return R;
}

// Tries the direct children before it descends, so for a path list the first round sees the paths
// and the next level their commands. Null when no lnTo carries the ID.
IXMLNodeRef FindLineTo(const IXMLNodeRef& Node, const String& ID) {
  for (IXMLNodeRef C = Node->ChildNodes()->First(); C; C = C->NextSibling()) {
    if (C->NodeType() != ntElement) continue;
    if (IsElement(C, u"lnTo") && C->HasAttribute(u"kvLineToPromoID") && Attr(C, u"kvLineToPromoID") == ID) return C;
  }
  for (IXMLNodeRef C = Node->ChildNodes()->First(); C; C = C->NextSibling())
    if (C->NodeType() == ntElement)
      if (IXMLNodeRef F = FindLineTo(C, ID)) return F;
  return nullptr;
}

// Appends, so the order of the calls is the order of the points: for a cubicBezTo the two control
// points, then the end.
IXMLNodeRef AddPoint(const IXMLNodeRef& Command, const String& X, const String& Y) {
  IXMLNodeRef Pt = AddDrawingMLChild(Command, u"pt");
  Pt->SetAttribute(u"x", Variant(X));
  Pt->SetAttribute(u"y", Variant(Y));
  return Pt;
}

// The pt children that carry both coordinates.
std::vector<IXMLNodeRef> Points(const IXMLNodeRef& Command) {
  // A cubicBezTo of three pts of which one lacks y counts as two points here, and so is no valid
  // curve to the functions below.
  std::vector<IXMLNodeRef> Pts;
  for (IXMLNodeRef C = Command->ChildNodes()->First(); C; C = C->NextSibling())
    if (IsElement(C, u"pt") && C->HasAttribute(u"x") && C->HasAttribute(u"y")) Pts.push_back(C);
  return Pts;
}

// Holds for a moveTo as well as a lnTo; a caller that needs a drawn segment has to test for lnTo
// besides.
bool IsValidLine(const IXMLNodeRef& C) {
  return (IsElement(C, u"moveTo") || IsElement(C, u"lnTo")) && Points(C).size() == 1;
}
bool IsValidCurve(const IXMLNodeRef& C) { return IsElement(C, u"cubicBezTo") && Points(C).size() == 3; }

// The end point of a command: the only pt of a moveTo or lnTo, the third of a cubicBezTo
// with exactly three; null otherwise.
IXMLNodeRef EndPoint(const IXMLNodeRef& Command) {
  // Null arrives here when Neighbours found no previous command.
  if (!Command) return nullptr;
  std::vector<IXMLNodeRef> Pts = Points(Command);
  if ((IsElement(Command, u"moveTo") || IsElement(Command, u"lnTo")) && Pts.size() == 1) return Pts[0];
  if (IsElement(Command, u"cubicBezTo") && Pts.size() == 3) return Pts[2];
  return nullptr;
}

// The neighbours of a command among its path's children: a closed path (its last child a
// close) wraps around, an open path's last command has no next one.
struct TNeighbours {
  IXMLNodeRef Previous, Next;
  bool NextWraps = false;
};

// Works on element children only, so text between commands does not count as a neighbour. In a
// closed path of moveTo, lnTo, lnTo, close, the moveTo has the second lnTo as its previous
// command, not the close. A command without a parent gets no neighbours.
TNeighbours Neighbours(const IXMLNodeRef& Command) {
  TNeighbours N;
  IXMLNodeRef Path = Command->ParentNode();
  if (!Path) return N;
  std::vector<IXMLNodeRef> Children = ElementChildren(Path);
  const bool Closed = !Children.empty() && IsElement(Children.back(), u"close");
  size_t I = 0;
  while (I < Children.size() && !Children[I]->IsSameNode(Command)) ++I;
  if (I == Children.size()) return N;
  if (I > 0)
    N.Previous = Children[I - 1];
  else if (Closed && Children.size() >= 2)
    N.Previous = Children[Children.size() - 2];
  // In moveTo, lnTo, lnTo, close the second lnTo has I = 2, and 2 + 2 equals the 4 children: its
  // next command is the moveTo. NextWraps marks this, so that deletion does not take the first
  // command for one that follows.
  if (Closed && I + 2 == Children.size()) {
    N.Next = Children[0];
    N.NextWraps = true;
  } else if (I + 1 < Children.size()) {
    N.Next = Children[I + 1];
  }
  return N;
}

// Position decides what a pt of a curve means, so the new one has to go to index 0 to act as the
// first control point; the second control point and the end stay as they are. Curve must have at
// least one complete pt.
void ReplaceFirstPoint(const IXMLNodeRef& Curve, const IXMLNodeRef& NewPoint) {
  std::vector<IXMLNodeRef> Pts = Points(Curve);
  IXMLNodeListRef Children = Curve->ChildNodes();
  Children->Remove(Pts[0]);
  Children->Insert(0, NewPoint);
}

// One pass of the deletion over Commands. Without Apply nothing is written into the
// adjust value list (the path list is then a scratch copy). False when a command cannot go.
bool DeleteCommands(const std::vector<IXMLNodeRef>& Commands, const IXMLNodeRef& AdjustValueList, bool Apply) {
  for (const IXMLNodeRef& Command : Commands) {
    // An earlier step took it already (a moveTo takes the command after it).
    if (!Command->ParentNode()) continue;
    // Read afresh for each command, because the step before may have removed or changed nodes
    // around this one.
    TNeighbours N = Neighbours(Command);
    if (IsElement(Command, u"moveTo")) {
      // The moveTo is the last command, or the last one before the close: there is no following
      // end point that could become the new start.
      if (!N.Next || N.NextWraps) return false;
      // The start moves on to the end of the next command, which then goes: moveTo A, lnTo B, lnTo
      // C becomes moveTo B, lnTo C. For a path that returns to its start, the closing lnTo with
      // the same guides is a later entry of Commands and is removed in its own turn.
      IXMLNodeRef Taken;
      if (IsValidLine(N.Next))
        Taken = Points(N.Next)[0];
      else if (IsValidCurve(N.Next))
        Taken = Points(N.Next)[2];
      else
        throw EkvDrawingMLException(u"Invalid DrawingML for deleting point");
      for (const IXMLNodeRef& Pt : Points(Command)) Command->ChildNodes()->Remove(Pt);
      Command->ChildNodes()->Add(Taken);
      N.Next->ParentNode()->ChildNodes()->Remove(N.Next);
    } else if (IsElement(Command, u"cubicBezTo")) {
      if (IsValidCurve(N.Next)) {
        // Two curves merge into one, which leaves the previous end with the deleted curve's first
        // control point and arrives with its own second control point and end.
        ReplaceFirstPoint(N.Next, Points(Command)[0]);
      } else if (IsValidLine(N.Next) && IsElement(N.Next, u"lnTo")) {
        // The line after the deleted point starts where the previous command ends: its
        // control points are anchored at the deleted point's guides, which now say so.
        IXMLNodeRef PreviousEnd = EndPoint(N.Previous);
        if (!PreviousEnd) throw EkvDrawingMLException(u"Invalid DrawingML for deleting point");
        if (Apply) {
          // The formula "+- x2 0 0" means x2 + 0 - 0. With point 3 deleted and point 2 before it,
          // guide x3 now yields x2, and the formulas that name x3 go on working.
          IXMLNodeRef Deleted = Points(Command)[2];
          const String Names[2] = {Attr(Deleted, u"x"), Attr(Deleted, u"y")};
          const String Targets[2] = {Attr(PreviousEnd, u"x"), Attr(PreviousEnd, u"y")};
          for (const IXMLNodeRef& Gd : ElementChildren(AdjustValueList))
            for (int32_t A = 0; A < 2; ++A)
              if (IsElement(Gd, u"gd") && Attr(Gd, u"name") == Names[A])
                Gd->SetAttribute(u"fmla", Variant(Format(u"+- %s 0 0", {Targets[A]})));
        }
      }
      // Comes last, as the steps above still read the points of this curve.
      Command->ParentNode()->ChildNodes()->Remove(Command);
    } else {  // lnTo
      // A line written by GeomEditAddLineTo or GeomEditInsertPoint has no such guides; the
      // following curve then keeps its own first control point.
      if (IsValidCurve(N.Next) && Command->HasAttribute(u"kvLineToPromoUseCP1X") &&
          Command->HasAttribute(u"kvLineToPromoUseCP1Y")) {
        // The curve after the line keeps the line's first control point as its own.
        IXMLNodeRef Pt =
            AddPoint(N.Next, Attr(Command, u"kvLineToPromoUseCP1X"), Attr(Command, u"kvLineToPromoUseCP1Y"));
        ReplaceFirstPoint(N.Next, Pt);
      }
      Command->ParentNode()->ChildNodes()->Remove(Command);
    }
  }
  return true;
}

// Where a node sits below Root, as child indexes from the top.
std::vector<int32_t> PathTo(const IXMLNodeRef& Root, const IXMLNodeRef& Node) {
  // Counts children of every node type, text included, because NodeAt looks them up in the full
  // child list. The third command of the second path gives {1, 2} when there is no text between
  // the elements. A node that is not below Root gives an empty list.
  std::vector<int32_t> Indexes;
  for (IXMLNodeRef N = Node; N && !N->IsSameNode(Root); N = N->ParentNode()) {
    IXMLNodeRef Parent = N->ParentNode();
    if (!Parent) return {};
    int32_t I = 0;
    for (IXMLNodeRef C = Parent->ChildNodes()->First(); C && !C->IsSameNode(N); C = C->NextSibling()) ++I;
    Indexes.push_back(I);
  }
  std::reverse(Indexes.begin(), Indexes.end());
  return Indexes;
}

// The reverse of PathTo. It finds the same node in a deep clone, whose child order matches the
// source, as long as neither tree has changed since the indexes were taken. No indexes give Root
// itself.
IXMLNodeRef NodeAt(const IXMLNodeRef& Root, const std::vector<int32_t>& Indexes) {
  IXMLNodeRef N = Root;
  for (int32_t I : Indexes) N = N->ChildNodes()->Nodes(I);
  return N;
}

// Moves NewNode (a child of Node's parent) to just before Node.
void InsertBefore(const IXMLNodeRef& NewNode, const IXMLNodeRef& Node) {
  IXMLNodeListRef Siblings = Node->ParentNode()->ChildNodes();
  // NewNode goes out before the counting, so that it cannot shift the index. With moveTo, lnTo A
  // and the new lnTo as children, the index of A is 1 and the new line lands between moveTo and A.
  Siblings->Remove(NewNode);
  int32_t Index = 0;
  for (IXMLNodeRef C = Siblings->First(); C && !C->IsSameNode(Node); C = C->NextSibling()) ++Index;
  Siblings->Insert(Index, NewNode);
}

// Whole numbers without a fraction, others with "." whatever the locale.
String NumberText(float V) {
  static const TFormatSettings FS = TFormatSettings::Invariant();
  // The bound keeps the cast to int64_t within range and sends infinity, which equals its own
  // rounding, to the text conversion below. 914400 gives "914400", 0.5 gives "0.5".
  if (std::nearbyint(V) == V && std::fabs(V) < 1e15f) return IntToStr(static_cast<int64_t>(V));
  return FloatToStr(V, FS);
}

// The geometry's point-edit methods test for themselves whether it can be edited.
TkvShapeDrawingML* EditableGeometry(const Ref<IkvShapeDrawingML>& DrawingML) {
  return dynamic_cast<TkvShapeDrawingML*>(DrawingML.get());
}

}  // namespace

// X and Y keep their old values, so they may be read only while Valid is true.
void TPathStart::Clear() {
  Valid = false;
  PenEdit = false;
  PointNum = -1;
}

// aPointNum is the number in the guide names x<n>/y<n> of the start, which lets a later point or
// closing line refer to the same guides.
void TPathStart::Init(int32_t aPointNum, int32_t aX, int32_t aY, bool aPenEdit) {
  Valid = true;
  PenEdit = aPenEdit;
  PointNum = aPointNum;
  X = aX;
  Y = aY;
}

TCopyGeomEditable::TCopyGeomEditable(const IXMLNodeRef& SourcePathListNode, const IXMLNodeRef& DestPathListNode,
                                     const IXMLNodeRef& DestAdjustHandleListNode,
                                     const IXMLNodeRef& DestAdjustValueListNode)
    : FSourcePathListNode(SourcePathListNode),
      FDestPathListNode(DestPathListNode),
      FDestAdjustHandleListNode(DestAdjustHandleListNode),
      FDestAdjustValueListNode(DestAdjustValueListNode) {
  FPathStart.Clear();
}

void TCopyGeomEditable::Execute() {
  // Numbering starts at 1 in a new object, so guides left from an earlier copy would clash with
  // the new x1, y1 and cpx1. The destination path list is not emptied: copied paths are appended
  // to it.
  for (const IXMLNodeRef& List : {FDestAdjustHandleListNode, FDestAdjustValueListNode}) {
    IXMLNodeListRef Children = List->ChildNodes();
    while (Children->Count() > 0) Children->Delete(0);
  }
  CopyChildren(FSourcePathListNode, FDestPathListNode, false);
}

// Called with the path list first, then by itself for each path, whose children are the commands.
// The running state (path start, current position, counters) lives in the fields, so commands have
// to be visited in document order.
void TCopyGeomEditable::CopyChildren(const IXMLNodeRef& Source, const IXMLNodeRef& Dest, bool PenEdit) {
  const std::vector<IXMLNodeRef> Children = ElementChildren(Source);
  for (size_t I = 0; I < Children.size(); ++I) {
    const IXMLNodeRef& C = Children[I];
    // The last command that draws, whether or not a close follows: in moveTo, lnTo, lnTo, close it
    // is index 2. Only there may a point be merged with the path start.
    const bool IsLast = I + 1 == Children.size() || (I + 2 == Children.size() && IsElement(Children.back(), u"close"));
    const String Name = C->LocalName();
    if (Name == u"path") {
      IXMLNodeRef Path = AddDrawingMLChild(Dest, u"path");
      CopyPathAttributes(C, Path, true);
      CopyChildren(C, Path, PathIsPenEdit(C));
    } else if (Name == u"moveTo") {
      // Cleared before the point is made, so that MakePoint records this point as the new start
      // and cannot merge it with the start of an earlier sub-path.
      FPathStart.Clear();
      IXMLNodeRef Move = AddDrawingMLChild(Dest, u"moveTo");
      MakePoint(C, Move, IsLast, PenEdit);
    } else if (Name == u"lnTo") {
      IXMLNodeRef Line = AddDrawingMLChild(Dest, u"lnTo");
      const bool Closing = MakePoint(C, Line, IsLast, PenEdit);
      AddLineControlPoints(Line, Closing, false);
    } else if (Name == u"cubicBezTo") {
      CopyCurve(C, AddDrawingMLChild(Dest, u"cubicBezTo"), IsLast, PenEdit);
    } else if (Name == u"close") {
      // Nothing is added when the last point already lies on the start, as the closing edge would
      // have no length.
      if (FPathStart.Valid && (FPathStart.X != FCurX || FPathStart.Y != FCurY)) {
        // The path ends away from its start: the closing edge becomes a line of its own,
        // with control points like any other.
        IXMLNodeRef Line = AddDrawingMLChild(Dest, u"lnTo");
        AddPoint(Line, u"x" + IntToStr(FPathStart.PointNum), u"y" + IntToStr(FPathStart.PointNum));
        // The line end takes a number although no guide of that number is written.
        // AddLineControlPoints takes FPointCount - 1 as the line's start: with start 1 and last
        // point 4 the count becomes 5, and the line runs from 4 to 1.
        ++FPointCount;
        AddLineControlPoints(Line, true, PenEdit);
      }
      AddDrawingMLChild(Dest, u"close");
      FPathStart.Clear();
    } else {
      throw EkvDrawingMLException(u"Path node name \"" + C->NodeName() +
                                  u"\" is not supported for CopyDrawingMLMakeEditablePoints");
    }
  }
}

bool TCopyGeomEditable::MakePoint(const IXMLNodeRef& SourceCommand, const IXMLNodeRef& DestCommand, bool IsLast,
                                  bool PenEdit) {
  // Only the first pt is used; any further ones are ignored.
  IXMLNodeRef SourcePt;
  for (IXMLNodeRef C = SourceCommand->ChildNodes()->First(); C && !SourcePt; C = C->NextSibling())
    if (IsElement(C, u"pt")) SourcePt = C;
  if (!SourcePt) throw EkvDrawingMLException(u"Invalid child nodes");
  return MakeCurvePoint(SourcePt, AddDrawingMLChild(DestCommand, u"pt"), IsLast, PenEdit);
}

bool TCopyGeomEditable::MakeCurvePoint(const IXMLNodeRef& SourcePt, const IXMLNodeRef& DestPt, bool IsLast,
                                       bool PenEdit) {
  // Goes up even when the point is merged with the start, so that FPointCount - 1 still names the
  // point before it. The merged point's own number then has no guides.
  ++FPointCount;
  FCurX = SourcePt->Attributes(u"x").AsInteger();
  FCurY = SourcePt->Attributes(u"y").AsInteger();
  String GX, GY;
  bool Resolved = false;
  // In a pen-edit path the returning point gets guides and a handle of its own, even on the same
  // coordinates.
  if (IsLast && FPathStart.Valid && !FPathStart.PenEdit && FPathStart.X == FCurX && FPathStart.Y == FCurY) {
    // The path returns to its start: the same guides, so that the two stay together.
    GX = u"x" + IntToStr(FPathStart.PointNum);
    GY = u"y" + IntToStr(FPathStart.PointNum);
    Resolved = true;
  } else {
    GX = u"x" + IntToStr(FPointCount);
    GY = u"y" + IntToStr(FPointCount);
    AddGuide(GX, u"val " + IntToStr(FCurX));
    AddGuide(GY, u"val " + IntToStr(FCurY));
    // Reference and position name the same guides. GetPointHandleCommands knows a point handle by
    // just this equality.
    AddHandle(GX, GY, GX, GY, PenEdit);
  }
  DestPt->SetAttribute(u"x", Variant(GX));
  DestPt->SetAttribute(u"y", Variant(GY));
  // The first point after a moveTo or close becomes the start. This follows the comparison above,
  // so a point is never merged with itself.
  if (!FPathStart.Valid) FPathStart.Init(FPointCount, FCurX, FCurY, PenEdit);
  return Resolved;
}

// Places a control point at one third of the line from each end, by formulas over the end points'
// guides, so both follow when an end moves. The line stays a lnTo that carries the names of these
// guides until PromoteLineTo makes use of them.
void TCopyGeomEditable::AddLineControlPoints(const IXMLNodeRef& DestLine, bool Closing, bool PenEdit) {
  // The line's end has been counted by now, so a count of 1 means that no point came before it.
  if (FPointCount < 2)
    throw EkvDrawingMLException(
        u"lineTo must start from a defined position in a path if we are to add control points.");
  const String ID = IntToStr(++FPromoLineCount);
  DestLine->SetAttribute(u"kvLineToPromoID", Variant(ID));
  const int32_t P = FPointCount;
  const int32_t Start = FPathStart.PointNum;
  // Each row is an anchor and the opposite end. For x running from 0 to 300 the first row gives
  // distance 300, third 100 and control point 100; the second gives -300, -100 and 200.
  const int32_t Ends[2][2] = {{P - 1, Closing ? Start : P}, {Closing ? Start : P, P - 1}};
  String CPX[2], CPY[2];
  for (int32_t I = 0; I < 2; ++I) {
    const String A = IntToStr(Ends[I][0]), B = IntToStr(Ends[I][1]);
    const String K = IntToStr(++FCtlPointCount);
    // "+- 0 xB xA" is 0 + xB - xA. The distance, its third and the position are added in this
    // order, as each formula names the guide before it.
    AddGuide(u"cpdistx" + K, Format(u"+- 0 %s %s", {u"x" + B, u"x" + A}));
    AddGuide(u"cpdisty" + K, Format(u"+- 0 %s %s", {u"y" + B, u"y" + A}));
    AddGuide(u"cpthirdx" + K, Format(u"*/ %s 1 3", {u"cpdistx" + K}));
    AddGuide(u"cpthirdy" + K, Format(u"*/ %s 1 3", {u"cpdisty" + K}));
    AddGuide(u"cpx" + K, Format(u"+- %s %s 0", {u"x" + A, u"cpthirdx" + K}));
    AddGuide(u"cpy" + K, Format(u"+- %s %s 0", {u"y" + A, u"cpthirdy" + K}));
    // The handle refers to the offset (cpthird) but sits at the position (cpx), so it is not taken
    // for a point handle. The kvmlCPLine guides name the anchor, to which the control line is
    // drawn.
    IXMLNodeRef H = AddHandle(u"cpthirdx" + K, u"cpthirdy" + K, u"cpx" + K, u"cpy" + K, PenEdit);
    H->SetAttribute(u"kvmlCPLineToX", Variant(u"x" + A));
    H->SetAttribute(u"kvmlCPLineToY", Variant(u"y" + A));
    H->SetAttribute(u"kvLineToPromoID", Variant(ID));
    CPX[I] = u"cpx" + K;
    CPY[I] = u"cpy" + K;
  }
  // CP1 belongs to the line's start and CP2 to its end, the order in which a cubicBezTo lists its
  // control points.
  DestLine->SetAttribute(u"kvLineToPromoUseCP1X", Variant(CPX[0]));
  DestLine->SetAttribute(u"kvLineToPromoUseCP1Y", Variant(CPY[0]));
  DestLine->SetAttribute(u"kvLineToPromoUseCP2X", Variant(CPX[1]));
  DestLine->SetAttribute(u"kvLineToPromoUseCP2Y", Variant(CPY[1]));
}

void TCopyGeomEditable::CopyCurve(const IXMLNodeRef& Source, const IXMLNodeRef& Dest, bool IsLast, bool PenEdit) {
  // The curve's end is not counted yet, unlike in AddLineControlPoints, so one earlier point is
  // enough here.
  if (FPointCount == 0) throw EkvDrawingMLException(u"cubicBezTo must start from a defined position in a path.");
  const std::vector<IXMLNodeRef> Pts = ElementChildren(Source);
  if (Pts.size() != 3 || !std::all_of(Pts.begin(), Pts.end(), [](const IXMLNodeRef& P) { return IsElement(P, u"pt"); }))
    throw EkvDrawingMLException(u"Invalid child nodes");
  IXMLNodeRef DestPts[3];
  // The three pts are created first to fix their order, since the end point is filled in before
  // the control points.
  for (IXMLNodeRef& D : DestPts) D = AddDrawingMLChild(Dest, u"pt");
  // MakeCurvePoint overwrites the current position, so the curve's start is saved first. With 64
  // bits the offsets below cannot overflow, even between coordinates at opposite ends of the
  // integer range.
  const int64_t SX = FCurX, SY = FCurY;
  const bool Resolved = MakeCurvePoint(Pts[2], DestPts[2], IsLast, PenEdit);
  const int64_t EX = FCurX, EY = FCurY;
  // The first control point hangs on the curve's start, the second on its end, which is the path
  // start when the end was merged with it.
  const int32_t Anchors[2] = {FPointCount - 1, Resolved ? FPathStart.PointNum : FPointCount};
  // From point 1 at (0, 0) to point 2 at (300, 0) with control points (100, 50) and (200, 50) the
  // offsets are (100, 50) and (-100, 50). The guides then give x1 + 100 = 100 and x2 - 100 = 200.
  const int64_t Offsets[2][2] = {
      {Pts[0]->Attributes(u"x").AsInteger() - SX, Pts[0]->Attributes(u"y").AsInteger() - SY},
      {Pts[1]->Attributes(u"x").AsInteger() - EX, Pts[1]->Attributes(u"y").AsInteger() - EY}};
  for (int32_t I = 0; I < 2; ++I) {
    // The control point keeps its offset from its anchor, so that it follows the anchor.
    const String A = IntToStr(Anchors[I]);
    const String K = IntToStr(++FCtlPointCount);
    AddGuide(u"relx" + K, u"val " + IntToStr(Offsets[I][0]));
    AddGuide(u"rely" + K, u"val " + IntToStr(Offsets[I][1]));
    AddGuide(u"cpx" + K, Format(u"+- %s %s 0", {u"x" + A, u"relx" + K}));
    AddGuide(u"cpy" + K, Format(u"+- %s %s 0", {u"y" + A, u"rely" + K}));
    IXMLNodeRef H = AddHandle(u"relx" + K, u"rely" + K, u"cpx" + K, u"cpy" + K, PenEdit);
    H->SetAttribute(u"kvmlCPLineToX", Variant(u"x" + A));
    H->SetAttribute(u"kvmlCPLineToY", Variant(u"y" + A));
    DestPts[I]->SetAttribute(u"x", Variant(u"cpx" + K));
    DestPts[I]->SetAttribute(u"y", Variant(u"cpy" + K));
  }
}

void TCopyGeomEditable::AddGuide(const String& Name, const String& Formula) {
  IXMLNodeRef Gd = AddDrawingMLChild(FDestAdjustValueListNode, u"gd");
  Gd->SetAttribute(u"name", Variant(Name));
  Gd->SetAttribute(u"fmla", Variant(Formula));
}

// Returns the new handle so that control points can add their line and ID attributes. The pen mark
// is written only when set, and HandleIsInPenEditPath reads its absence as false.
IXMLNodeRef TCopyGeomEditable::AddHandle(const String& RefX, const String& RefY, const String& PosX, const String& PosY,
                                         bool PenEdit) {
  IXMLNodeRef H = AddDrawingMLChild(FDestAdjustHandleListNode, u"ahXY");
  H->SetAttribute(u"gdRefX", Variant(RefX));
  H->SetAttribute(u"gdRefY", Variant(RefY));
  H->SetAttribute(u"minX", Variant(HandleMin));
  H->SetAttribute(u"maxX", Variant(HandleMax));
  H->SetAttribute(u"minY", Variant(HandleMin));
  H->SetAttribute(u"maxY", Variant(HandleMax));
  if (PenEdit) H->SetAttribute(u"inPenEditPath", Variant(u"true"));
  IXMLNodeRef Pos = AddDrawingMLChild(H, u"pos");
  Pos->SetAttribute(u"x", Variant(PosX));
  Pos->SetAttribute(u"y", Variant(PosY));
  return H;
}

// Builds a new object for each call, so numbering starts again at 1 for each destination.
void CopyEditableGeometry(const IXMLNodeRef& SourcePathList, const IXMLNodeRef& DestPathList,
                          const IXMLNodeRef& DestAdjustHandleList, const IXMLNodeRef& DestAdjustValueList) {
  TCopyGeomEditable Copy(SourcePathList, DestPathList, DestAdjustHandleList, DestAdjustValueList);
  Copy.Execute();
}

// ID is left unchanged when the result is false.
bool GetLineToPromoID(const IXMLNodeRef& HandleNode, String& ID) {
  if (!HandleNode || !HandleNode->HasAttribute(u"kvLineToPromoID")) return false;
  ID = Attr(HandleNode, u"kvLineToPromoID");
  return true;
}

void PromoteLineTo(const String& ID, const IXMLNodeRef& PathList, const std::vector<IXMLNodeRef>& HandleNodes) {
  IXMLNodeRef Line = PathList ? FindLineTo(PathList, ID) : nullptr;
  if (!Line) throw EkvDrawingMLException(Format(u"lineTo ID %s not found", {ID}));
  const char16_t* Uses[] = {u"kvLineToPromoUseCP1X", u"kvLineToPromoUseCP1Y", u"kvLineToPromoUseCP2X",
                            u"kvLineToPromoUseCP2Y"};
  // The control guides and the end point are checked before the first change, so a line refused
  // here stays in its path as it was.
  for (const char16_t* U : Uses)
    if (!Line->HasAttribute(U)) throw EkvDrawingMLException(u"invalid lineTo");
  IXMLNodeRef End = Line->ChildNodes()->First();
  while (End && End->NodeType() != ntElement) End = End->NextSibling();
  if (!End) throw EkvDrawingMLException(u"invalid lineTo");

  IXMLNodeRef Path = Line->ParentNode();
  IXMLNodeListRef Siblings = Path->ChildNodes();
  // The reference in Line keeps the node readable after its removal. AddDrawingMLChild appends, so
  // the curve is taken out again and put at the line's old index; left at the end it would be
  // drawn after the other commands.
  const int32_t Index = Siblings->Remove(Line);
  IXMLNodeRef Curve = AddDrawingMLChild(Path, u"cubicBezTo");
  Siblings->Remove(Curve);
  Siblings->Insert(Index, Curve);
  AddPoint(Curve, Attr(Line, Uses[0]), Attr(Line, Uses[1]));
  AddPoint(Curve, Attr(Line, Uses[2]), Attr(Line, Uses[3]));
  // Copied with its attributes, so the curve ends at the same guides as the line and the point
  // handle still finds it by name.
  IXMLNodeRef EndCopy = AddDrawingMLChild(Curve, End->LocalName());
  IXMLNodeListRef Attrs = End->AttributeNodes();
  for (int32_t I = 0, N = Attrs->Count(); I < N; ++I) {
    IXMLNodeRef A = Attrs->Nodes(I);
    EndCopy->SetAttribute(A->NodeName(), Variant(A->Text()));
  }

  // Both control handles of a line carry the same ID. One left with it would ask for the promotion
  // again, and that would raise, as the lnTo is gone.
  for (const IXMLNodeRef& H : HandleNodes)
    if (H && H->HasAttribute(u"kvLineToPromoID") && Attr(H, u"kvLineToPromoID") == ID)
      H->SetAttribute(u"kvLineToPromoID", Null());
}

bool HandleIsInPenEditPath(const IXMLNodeRef& HandleNode) {
  if (!HandleNode || !HandleNode->HasAttribute(u"inPenEditPath")) return false;
  bool B = false;
  // Text that is no boolean counts as false and raises nothing.
  return TryStrToBool(Attr(HandleNode, u"inPenEditPath"), B) && B;
}

void SetPathFillMode(const IXMLNodeRef& PathNode, TkvShapePaintFillStyle Mode) {
  PathNode->SetAttribute(u"fill", Variant(FillModeToString(Mode)));
}

std::vector<IXMLNodeRef> GetPointHandleCommands(const IXMLNodeRef& HandleNode, const IXMLNodeRef& PathList,
                                                bool SegmentTest) {
  std::vector<IXMLNodeRef> Commands;
  if (!HandleNode || !PathList || !HandleNode->HasAttribute(u"gdRefX") || !HandleNode->HasAttribute(u"gdRefY"))
    return Commands;
  const String RefX = Attr(HandleNode, u"gdRefX"), RefY = Attr(HandleNode, u"gdRefY");
  IXMLNodeRef Pos;
  for (IXMLNodeRef C = HandleNode->ChildNodes()->First(); C && !Pos; C = C->NextSibling())
    if (IsElement(C, u"pos")) Pos = C;
  // Rejects control-point handles: one that refers to cpthirdx1 or relx1 but sits at cpx1 moves no
  // end point of a command.
  if (!Pos || !Pos->HasAttribute(u"x") || !Pos->HasAttribute(u"y") || Attr(Pos, u"x") != RefX ||
      Attr(Pos, u"y") != RefY)
    return Commands;

  for (IXMLNodeRef Path = PathList->ChildNodes()->First(); Path; Path = Path->NextSibling()) {
    if (!IsElement(Path, u"path")) continue;
    if (SegmentTest) {
      // A closed triangle written with three lnTo has 3 segments, more than 2, and takes part; an
      // open path needs two. A path without elements leaves Last null and is passed over with 0
      // segments.
      int32_t Segments = 0;
      IXMLNodeRef Last;
      for (IXMLNodeRef C = Path->ChildNodes()->First(); C; C = C->NextSibling()) {
        if (C->NodeType() != ntElement) continue;
        Last = C;
        if (IsElement(C, u"lnTo") || IsElement(C, u"cubicBezTo")) ++Segments;
      }
      if (Segments <= (IsElement(Last, u"close") ? 2 : 1)) continue;
    }
    for (IXMLNodeRef C = Path->ChildNodes()->First(); C; C = C->NextSibling()) {
      if (C->NodeType() != ntElement) continue;
      IXMLNodeRef End = EndPoint(C);
      // Guide names are compared, not positions, so another point on the same spot is not caught
      // up in the edit. A path start shared by the closing segment gives two commands, the moveTo
      // and the last one.
      if (End && Attr(End, u"x") == RefX && Attr(End, u"y") == RefY) Commands.push_back(C);
    }
  }
  return Commands;
}

bool GeomEditDeletePoint(const IXMLNodeRef& HandleNode, const IXMLNodeRef& PathList,
                         const IXMLNodeRef& AdjustValueList) {
  const std::vector<IXMLNodeRef> Commands = GetPointHandleCommands(HandleNode, PathList, true);
  if (Commands.empty()) return true;
  // First on a scratch copy of the path list, so that a command refused after others
  // leaves the geometry as it was.
  IXMLNodeRef Scratch = PathList->CloneNode(true);
  // The copies are looked up before the rehearsal starts, as its removals would shift the child
  // indexes. An exception during the rehearsal also leaves the real path list untouched.
  std::vector<IXMLNodeRef> ScratchCommands;
  for (const IXMLNodeRef& C : Commands) ScratchCommands.push_back(NodeAt(Scratch, PathTo(PathList, C)));
  if (!DeleteCommands(ScratchCommands, AdjustValueList, false)) return false;
  return DeleteCommands(Commands, AdjustValueList, true);
}

// Writes the new coordinates as whole numbers, not guide names, and adds neither guides nor
// handles.
bool GeomEditInsertPoint(IkvShapeDrawingML& DrawingML, const IXMLNodeRef& Node, float X, float Y) {
  if (!Node) return false;
  const TPointF At(float(RoundToInt64(X)), float(RoundToInt64(Y)));
  IXMLNodeRef Path = Node->ParentNode();
  if (IsElement(Node, u"lnTo") && Path) {
    // The new line ends at the point and Node goes on from there to its old end: with a start at
    // (0, 0) and Node ending at (300, 0), a point at (100.4, 0) gives lines to (100, 0) and (300,
    // 0).
    IXMLNodeRef Line = AddDrawingMLChild(Path, u"lnTo");
    AddPoint(Line, IntToStr(RoundToInt64(At.X)), IntToStr(RoundToInt64(At.Y)));
    InsertBefore(Line, Node);
    return true;
  }
  if (!IsElement(Node, u"cubicBezTo") || !Path) return false;
  // Both commands are evaluated to numbers before the path is touched, so an exception here leaves
  // it unchanged. A curve does not store its own start; that is the last point of the command
  // before it.
  TkvDrawingMLPoints Before, Curve;
  IXMLNodeRef Previous = Neighbours(Node).Previous;
  if (!Previous || DrawingML.GetChildPosValues(Previous, Before) == 0)
    throw EkvDrawingMLException(u"Node before insertion does not contain an ending point.");
  if (DrawingML.GetChildPosValues(Node, Curve) != 3)
    throw EkvDrawingMLException(u"Node after insertion is not a valid curve.");
  // Each half holds two control points and an end, the layout of a cubicBezTo. The right half
  // starts where the left one ends.
  std::array<TPointF, 3> Left, Right;
  SplitCubicAtNearestPoint(Before.back(), Curve[0], Curve[1], Curve[2], At, Left, Right);
  auto Write = [](const IXMLNodeRef& Command, const std::array<TPointF, 3>& Pts) {
    for (const TPointF& P : Pts) AddPoint(Command, IntToStr(RoundToInt64(P.X)), IntToStr(RoundToInt64(P.Y)));
  };
  IXMLNodeRef First = AddDrawingMLChild(Path, u"cubicBezTo");
  Write(First, Left);
  InsertBefore(First, Node);
  // Node itself becomes the second half. Its old points have to go first, or the curve would end
  // up with six.
  IXMLNodeListRef Children = Node->ChildNodes();
  while (Children->Count() > 0) Children->Delete(0);
  Write(Node, Right);
  return true;
}

// w and h come from EmuExtent, so X and Y must be given in that same scale.
IXMLNodeRef GeomEditAddPath(const IXMLNodeRef& PathList, const TSizeF& EmuExtent, int32_t X, int32_t Y) {
  IXMLNodeRef Path = AddDrawingMLChild(PathList, u"path");
  Path->SetAttribute(u"w", Variant(NumberText(EmuExtent.cx)));
  Path->SetAttribute(u"h", Variant(NumberText(EmuExtent.cy)));
  SetPathFillMode(Path, spfsClear);
  AddPoint(AddDrawingMLChild(Path, u"moveTo"), IntToStr(X), IntToStr(Y));
  return Path;
}

IXMLNodeRef GeomEditAddLineTo(const IXMLNodeRef& PathNode, int32_t X, int32_t Y) {
  IXMLNodeRef Line = AddDrawingMLChild(PathNode, u"lnTo");
  AddPoint(Line, IntToStr(X), IntToStr(Y));
  return Line;
}

// Calling it twice still leaves one close. Neighbours depends on this, as it takes the child
// before the last one for the final drawing command.
IXMLNodeRef GeomEditClosePath(const IXMLNodeRef& PathNode) {
  std::vector<IXMLNodeRef> Children = ElementChildren(PathNode);
  if (!Children.empty() && IsElement(Children.back(), u"close")) return Children.back();
  return AddDrawingMLChild(PathNode, u"close");
}

// Removes whichever element is last, a close or the moveTo included; a path without elements stays
// as it is.
void GeomEditDeleteLastCommand(const IXMLNodeRef& PathNode) {
  std::vector<IXMLNodeRef> Children = ElementChildren(PathNode);
  if (!Children.empty()) PathNode->ChildNodes()->Remove(Children.back());
}

bool GeomEditDeletePath(const IXMLNodeRef& PathList, const IXMLNodeRef& PathNode) {
  IXMLNodeRef Parent = PathNode ? PathNode->ParentNode() : IXMLNodeRef();
  // Only a direct child of this very list is removed; a null node, a detached one or a path of
  // another list gives false.
  if (!Parent || !Parent->IsSameNode(PathList)) return false;
  PathList->ChildNodes()->Remove(PathNode);
  return true;
}

IXMLNodeRef GeomEditFindPath(const IXMLNodeRef& PathList, const String& AttrName, const Variant& Value) {
  for (const IXMLNodeRef& Path : ElementChildren(PathList)) {
    if (!IsElement(Path, u"path") || !Path->HasAttribute(AttrName)) continue;
    // The catch sits inside the loop so that one value that cannot be compared skips its own path
    // and the search goes on.
    try {
      if (Path->Attributes(AttrName) == Value) return Path;
    } catch (const EVariantError&) {
      // Text that cannot be compared with Value (no number where one is sought) is not it.
    }
  }
  return nullptr;
}

// Like the functions below, it hands the edit to the geometry object instead of calling the
// GeomEdit function directly, because the object tests whether it can be edited at all.
bool DrawingMLDeletePoint(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& HandleNode) {
  TkvShapeDrawingML* G = EditableGeometry(DrawingML);
  return G && G->DeletePoint(HandleNode);
}

bool DrawingMLInsertPoint(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& Node, float X, float Y) {
  TkvShapeDrawingML* G = EditableGeometry(DrawingML);
  return G && G->InsertPoint(Node, X, Y);
}

// A null result means that no path was added, so callers have to test it before they pass it on as
// PathNode.
IXMLNodeRef DrawingMLAddPath(const Ref<IkvShapeDrawingML>& DrawingML, int32_t X, int32_t Y) {
  TkvShapeDrawingML* G = EditableGeometry(DrawingML);
  return G ? G->AddPath(X, Y) : IXMLNodeRef();
}

bool DrawingMLDeletePath(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& PathNode) {
  TkvShapeDrawingML* G = EditableGeometry(DrawingML);
  return G && G->DeletePath(PathNode);
}

bool DrawingMLDeleteLastCommand(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& PathNode) {
  TkvShapeDrawingML* G = EditableGeometry(DrawingML);
  return G && G->DeleteLastCommand(PathNode);
}

IXMLNodeRef DrawingMLClosePath(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& PathNode) {
  TkvShapeDrawingML* G = EditableGeometry(DrawingML);
  return G ? G->ClosePath(PathNode) : IXMLNodeRef();
}

// Null stands both for a geometry of another class and for a search without a match.
IXMLNodeRef DrawingMLFindPath(const Ref<IkvShapeDrawingML>& DrawingML, const String& AttrName, const Variant& Value) {
  TkvShapeDrawingML* G = EditableGeometry(DrawingML);
  return G ? G->FindPath(AttrName, Value) : IXMLNodeRef();
}

IXMLNodeRef DrawingMLAddLineTo(const Ref<IkvShapeDrawingML>& DrawingML, const IXMLNodeRef& PathNode, int32_t X,
                               int32_t Y) {
  TkvShapeDrawingML* G = EditableGeometry(DrawingML);
  return G ? G->AddLineTo(PathNode, X, Y) : IXMLNodeRef();
}
