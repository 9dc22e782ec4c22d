#include "KV.Shape.DrawingML.GeomEdit.h"

#include "KV.Shape.DrawingML.Utils.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

bool IsElement(const IXMLNodeRef& N, const char16_t* LocalName) {
  return N && N->NodeType() == ntElement && N->LocalName() == LocalName;
}

String Attr(const IXMLNodeRef& N, const char16_t* Name) { return VarToStr(N->Attributes(Name)); }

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

IXMLNodeRef AddPoint(const IXMLNodeRef& Command, const String& X, const String& Y) {
  IXMLNodeRef Pt = AddDrawingMLChild(Command, u"pt");
  Pt->SetAttribute(u"x", Variant(X));
  Pt->SetAttribute(u"y", Variant(Y));
  return Pt;
}

// The end point of a command: the only pt of a moveTo or lnTo, the third of a cubicBezTo
// with exactly three; null otherwise.
IXMLNodeRef EndPoint(const IXMLNodeRef& Command) {
  std::vector<IXMLNodeRef> Pts;
  for (IXMLNodeRef C = Command->ChildNodes()->First(); C; C = C->NextSibling())
    if (IsElement(C, u"pt") && C->HasAttribute(u"x") && C->HasAttribute(u"y")) Pts.push_back(C);
  if ((IsElement(Command, u"moveTo") || IsElement(Command, u"lnTo")) && Pts.size() == 1) return Pts[0];
  if (IsElement(Command, u"cubicBezTo") && Pts.size() == 3) return Pts[2];
  return nullptr;
}

}  // namespace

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
  for (const char16_t* U : Uses)
    if (!Line->HasAttribute(U)) throw EkvDrawingMLException(u"invalid lineTo");
  IXMLNodeRef End = Line->ChildNodes()->First();
  while (End && End->NodeType() != ntElement) End = End->NextSibling();
  if (!End) throw EkvDrawingMLException(u"invalid lineTo");

  IXMLNodeRef Path = Line->ParentNode();
  IXMLNodeListRef Siblings = Path->ChildNodes();
  const int32_t Index = Siblings->Remove(Line);
  IXMLNodeRef Curve = AddDrawingMLChild(Path, u"cubicBezTo");
  Siblings->Remove(Curve);
  Siblings->Insert(Index, Curve);
  AddPoint(Curve, Attr(Line, Uses[0]), Attr(Line, Uses[1]));
  AddPoint(Curve, Attr(Line, Uses[2]), Attr(Line, Uses[3]));
  IXMLNodeRef EndCopy = AddDrawingMLChild(Curve, End->LocalName());
  IXMLNodeListRef Attrs = End->AttributeNodes();
  for (int32_t I = 0, N = Attrs->Count(); I < N; ++I) {
    IXMLNodeRef A = Attrs->Nodes(I);
    EndCopy->SetAttribute(A->NodeName(), Variant(A->Text()));
  }

  for (const IXMLNodeRef& H : HandleNodes)
    if (H && H->HasAttribute(u"kvLineToPromoID") && Attr(H, u"kvLineToPromoID") == ID)
      H->SetAttribute(u"kvLineToPromoID", Null());
}

bool HandleIsInPenEditPath(const IXMLNodeRef& HandleNode) {
  if (!HandleNode || !HandleNode->HasAttribute(u"inPenEditPath")) return false;
  bool B = false;
  return TryStrToBool(Attr(HandleNode, u"inPenEditPath"), B) && B;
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
  if (!Pos || !Pos->HasAttribute(u"x") || !Pos->HasAttribute(u"y") || Attr(Pos, u"x") != RefX ||
      Attr(Pos, u"y") != RefY)
    return Commands;

  for (IXMLNodeRef Path = PathList->ChildNodes()->First(); Path; Path = Path->NextSibling()) {
    if (!IsElement(Path, u"path")) continue;
    if (SegmentTest) {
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
      if (End && Attr(End, u"x") == RefX && Attr(End, u"y") == RefY) Commands.push_back(C);
    }
  }
  return Commands;
}
