// TkvShapeDrawingML: validation, the geometry's nodes and the free constructors.
#include "KV.Shape.DrawingML.h"

#include <cmath>
#include <numbers>
#include <unordered_map>
#include <utility>

#include "KV.Shape.DrawingML.GeomEdit.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

// The document element of a private preset copy, in a namespace of the program's own.
const char16_t* const PresetLocalNodeName = u"PresetLocalNode";
const char16_t* const PresetLocalNamespace = u"urn:x-lumorascene:drawingml:preset-local";

// The p:spPr holds a bare custGeom, which is enough to pass Validate's check for a geometry node.
// The xfrm, ext and avLst missing here are added by Validate.
const char16_t* const EmptyCustomGeometrySnippet =
    u"<p:spPr xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
    u"xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:custGeom/></p:spPr>";

// Accepts a null node and answers false for it, so callers can test the end of a list directly.
// The prefix and namespace are not compared: a:custGeom and custGeom both match u"custGeom".
bool IsElement(const IXMLNodeRef& N, const char16_t* LocalName) {
  return N && N->NodeType() == ntElement && N->LocalName() == LocalName;
}

// N must not be null. A node without a parent gives an empty string, which matches none of the
// list names it is compared with.
String ParentName(const IXMLNodeRef& N) {
  IXMLNodeRef P = N->ParentNode();
  return P ? P->LocalName() : String();
}

// cx and cy are written with "." whatever the locale, integral values without a fraction.
String NumberText(float V) {
  static const TFormatSettings FS = TFormatSettings::Invariant();
  // The bound keeps the cast to int64_t in range. 914400.0 becomes "914400", while 0.5 goes on to
  // FloatToStr with the invariant format.
  if (std::nearbyint(V) == V && std::fabs(V) < 1e15f) return IntToStr(static_cast<int64_t>(V));
  return FloatToStr(V, FS);
}

// Matches by node identity, not by name, and takes out the first match. A node that is not listed
// leaves the list as it was.
void RemoveNode(std::vector<IXMLNodeRef>& List, const IXMLNodeRef& Node) {
  for (auto I = List.begin(); I != List.end(); ++I)
    if ((*I)->IsSameNode(Node)) {
      // Erasing invalidates the iterator, so the function has to return before the loop advances
      // it.
      List.erase(I);
      return;
    }
}

}  // namespace

TkvShapeDrawingML::TkvShapeDrawingML(const String& XMLSnippet) { LoadSnippet(XMLSnippet); }

// Works on a copy in a document of its own, so later edits do not reach the caller's nodes. With a
// null ParentNode no root is made, and Validate stops after clearing its state.
TkvShapeDrawingML::TkvShapeDrawingML(const IXMLNodeRef& ParentNode, bool ChildrenOnly)
    : FSourceDocument(std::make_unique<TXMLDocument>()) {
  FSourceDocument->SetActive(true);
  FSourceDocument->SetVersion(u"1.0");
  FSourceDocument->SetOptions({doNodeAutoIndent, doAutoPrefix, doNamespaceDecl});
  if (ParentNode) {
    // This "xml" element is a wrapper that CopyXMLNode sees through by name: SerializeTo writes
    // its children and not the wrapper itself. LoadSnippet wraps its text in the same way.
    FRootNode = FSourceDocument->AddChild(u"xml");
    if (ChildrenOnly) {
      for (IXMLNodeRef C = ParentNode->ChildNodes()->First(); C; C = C->NextSibling())
        if (C->NodeType() == ntElement) CopyXMLNode(FRootNode, C);
    } else {
      CopyXMLNode(FRootNode, ParentNode);
    }
  }
  ResetAndValidate();
}

// Parsing happens in a local document before a field is touched, so an exception from the parser
// leaves the current geometry in place.
void TkvShapeDrawingML::LoadSnippet(const String& XMLSnippet) {
  auto Doc = std::make_unique<TXMLDocument>();
  // The wrapper gives the text a single document element even when the snippet holds several
  // siblings or none.
  Doc->LoadFromXML(u"<xml>" + XMLSnippet + u"</xml>");
  Doc->SetVersion(u"1.0");
  // Validate builds a preset copy only when none is held. Keeping the old one would give the new
  // snippet the guides and handles of the former preset.
  FPresetGeomDoc.reset();
  FPresetName.clear();
  FSourceDocument = std::move(Doc);
  FRootNode = FSourceDocument->DocumentElement();
  ResetAndValidate();
}

void TkvShapeDrawingML::ResetAndValidate() {
  FValues.ResetCache();
  Validate();
}

// Rebuilds the node references and the value lists from the tree in one walk, then fills in what a
// writable shape needs: an xfrm with an ext, and an avLst. It edits the document as well as
// reading it, and throws when there is no geometry node.
void TkvShapeDrawingML::Validate() {
  FAdjustValuesParentNode = nullptr;
  FAdjustHandlesParentNode = nullptr;
  FTextRectNode = nullptr;
  FShapeGeomNode = nullptr;
  // The default has to be in place before the walk, because an ext that lacks cx or cy takes the
  // missing number from the extent held at that moment.
  FValues.LoadEmuExtent(DefaultEmuExtent, DefaultEmuExtent);
  std::vector<IXMLNodeRef>& AdjustValues = FValues.AdjustValues();
  std::vector<IXMLNodeRef>& Guides = FValues.Guides();
  AdjustValues.clear();
  Guides.clear();
  FAdjustHandleNodes.clear();
  FEmuExtNode = nullptr;
  // A shape made from a null node ends here, with empty lists and the default extent, and without
  // an exception.
  if (!FRootNode) return;

  // The adjust value now listed under each name: a later one (the shape's own after the
  // preset's default) takes its place.
  std::unordered_map<String, IXMLNodeRef> AdjustValueByName;
  auto NameOf = [](const IXMLNodeRef& N) { return VarToStr(N->Attributes(u"name")); };
  auto Find = [&](std::unordered_map<String, IXMLNodeRef>& Map, const String& Name) {
    auto I = Map.find(Name);
    return I == Map.end() ? IXMLNodeRef() : I->second;
  };

  IXMLNodeRef GeomParent, Xfrm;
  // Depth first, each element before its children; the flag marks the preset copy.
  std::vector<std::pair<IXMLNodeRef, bool>> Stack{{FRootNode, false}};
  while (!Stack.empty()) {
    // The entry is moved out before pop_back destroys it; the pushes further down may also
    // reallocate the stack.
    auto [Node, InPreset] = std::move(Stack.back());
    Stack.pop_back();
    const String Name = Node->LocalName();
    IXMLNodeRef PresetNode;
    // The preset copy supplies guides, handles and the text rectangle only. The extent, the
    // geometry node and the two parent lists must come from the shape's own document, since that
    // is what gets serialized and written to.
    if (!InPreset) {
      if (Name == u"xfrm") {
        if (!GeomParent) GeomParent = Node->ParentNode();
        if (!Xfrm) Xfrm = Node;
      } else if (Name == u"ext") {
        IXMLNodeRef P = Node->ParentNode();
        // An ext counts only directly under the first xfrm met; an element of the same name
        // elsewhere in the tree is passed over.
        if (Xfrm && P && P->IsSameNode(Xfrm)) {
          FEmuExtNode = Node;
          TSizeF E = FValues.EmuExtent();
          // A missing cx or cy falls back to the extent held so far and is then written into the
          // node, so that document and FValues agree. An attribute that is present but not a
          // number makes ReadNumberAttribute throw.
          float cx = Node->HasAttribute(u"cx") ? ReadNumberAttribute(Node, u"cx") : E.cx;
          float cy = Node->HasAttribute(u"cy") ? ReadNumberAttribute(Node, u"cy") : E.cy;
          if (!Node->HasAttribute(u"cx")) Node->SetAttribute(u"cx", Variant(NumberText(E.cx)));
          if (!Node->HasAttribute(u"cy")) Node->SetAttribute(u"cy", Variant(NumberText(E.cy)));
          FValues.LoadEmuExtent(cx, cy);
        }
      } else if (Name == u"prstGeom") {
        if (!GeomParent) GeomParent = Node->ParentNode();
        if (FShapeGeomNode) throw EkvDrawingMLException(u"Invalid document. Cannot have two shape geometry nodes.");
        String Prst = VarToStr(Node->Attributes(u"prst"));
        if (Prst.empty()) throw EkvDrawingMLException(u"prstGeom must define the prst attribute");
        FShapeGeomNode = Node;
        // The copy survives a later Validate, so revalidating after an edit does not build it
        // again, and adjust values already held by the shape still override it.
        if (!FPresetGeomDoc) {
          // Made whole before it is kept, so that a preset that cannot be copied leaves none.
          auto Doc = std::make_unique<TXMLDocument>();
          Doc->SetActive(true);
          Doc->SetVersion(u"1.0");
          Doc->SetDocumentElement(Doc->CreateElement(PresetLocalNodeName, PresetLocalNamespace));
          CopyPresetGeometry(Doc->DocumentElement(), Prst);
          FPresetGeomDoc = std::move(Doc);
          FPresetName = Prst;
        }
        // Not walked here but pushed at the end of this round, above the children of prstGeom. The
        // preset's defaults are therefore listed before the shape's own avLst is reached.
        PresetNode = FPresetGeomDoc->DocumentElement();
      } else if (Name == u"custGeom") {
        if (!GeomParent) GeomParent = Node->ParentNode();
        FShapeGeomNode = Node;
      } else if (Name == u"avLst") {
        // The first avLst of the shape itself is where changed adjust values are stored; one from
        // the preset copy never gets here.
        if (!FAdjustValuesParentNode) FAdjustValuesParentNode = Node;
      } else if (Name == u"ahLst") {
        if (!FAdjustHandlesParentNode) FAdjustHandlesParentNode = Node;
      }
    }
    if (Name == u"rect") {
      // The first rect without child nodes wins. For a preset shape this is normally the one from
      // the copy, which is walked early.
      if (!FTextRectNode && !Node->HasChildNodes()) FTextRectNode = Node;
    } else if (Name == u"gd") {
      String Parent = ParentName(Node);
      String GdName = NameOf(Node);
      if (Parent == u"avLst") {
        // If the preset lists adj1 and the shape's avLst has adj1 too, the preset's node leaves
        // the list and the shape's is appended, so adj1 is listed once, with the shape's value.
        IXMLNodeRef Found = Find(AdjustValueByName, GdName);
        if (Found) RemoveNode(AdjustValues, Found);
        AdjustValues.push_back(Node);
        AdjustValueByName[GdName] = Node;
      } else if (Parent == u"gdLst") {
        // A guide defined again keeps its earlier definition: the guides between read it
        // (the published presets do this), later ones and the paths read the new one.
        Guides.push_back(Node);
      }
    } else if (Name == u"ahXY" || Name == u"ahPolar") {
      if (ParentName(Node) == u"ahLst") FAdjustHandleNodes.push_back(Node);
    }
    // Children in document order: pushed last first; the preset copy comes before them.
    std::vector<IXMLNodeRef> Children;
    for (IXMLNodeRef C = Node->ChildNodes()->First(); C; C = C->NextSibling())
      if (C->NodeType() == ntElement) Children.push_back(C);
    // The stack hands back the last entry pushed, so reversing the children makes them come out in
    // document order. The override of adjust values depends on that order.
    for (auto I = Children.rbegin(); I != Children.rend(); ++I) Stack.emplace_back(*I, InPreset);
    if (PresetNode) Stack.emplace_back(PresetNode, true);
  }

  // The lists were filled through references, behind the back of FValues, so it is told once they
  // are complete.
  FValues.ListsChanged();
  if (!FShapeGeomNode)
    throw EkvDrawingMLException(u"No geometry node defined. A valid shape must have a custGeom or prstGeom node.");
  if (!Xfrm) {
    // The xfrm belongs beside the geometry, so it goes under the parent of the first xfrm or
    // geometry node met, with the root as the fallback.
    IXMLNodeRef Parent = GeomParent ? GeomParent : FRootNode;
    IXMLNodeRef NewXfrm;
    try {
      Parent->DeclareNamespace(u"a", DrawingMLNamespace);
      NewXfrm = Parent->AddChild(u"a:xfrm", DrawingMLNamespace);
    } catch (const EXMLDocError&) {
      // The parent has "a" for another namespace: the document picks a prefix.
      NewXfrm = Parent->AddChild(u"xfrm", DrawingMLNamespace);
    }
    // AddChild has put the node last; DrawingML expects xfrm ahead of the geometry in spPr.
    Parent->ChildNodes()->Insert(0, NewXfrm);
    // No ext was read in this case, so the default extent loaded at the start is what gets
    // written.
    FEmuExtNode = AddDrawingMLChild(NewXfrm, u"ext");
    WriteEmuExtent();
  } else if (!FEmuExtNode) {
    // An xfrm without an ext gets one, so that the extent can be written back.
    FEmuExtNode = AddDrawingMLChild(Xfrm, u"ext");
    WriteEmuExtent();
  }
  // From here on a validated shape has an avLst of its own, which EnsureAdjustValueInShape relies
  // on as its target. It is moved to the front, since avLst is the first child in the DrawingML
  // schema.
  if (!FAdjustValuesParentNode) {
    FAdjustValuesParentNode = AddDrawingMLChild(FShapeGeomNode, u"avLst");
    FShapeGeomNode->ChildNodes()->Insert(0, FAdjustValuesParentNode);
  }
}

// Brings the document in line with FValues, which holds the extent the guides are calculated from.
// Without an ext node it does nothing.
void TkvShapeDrawingML::WriteEmuExtent() {
  if (!FEmuExtNode) return;
  TSizeF E = FValues.EmuExtent();
  FEmuExtNode->SetAttribute(u"cx", Variant(NumberText(E.cx)));
  FEmuExtNode->SetAttribute(u"cy", Variant(NumberText(E.cy)));
}

IXMLNodeRef TkvShapeDrawingML::GetPresetGeomNode() {
  return FPresetGeomDoc ? FPresetGeomDoc->DocumentElement() : IXMLNodeRef();
}

TSizeF TkvShapeDrawingML::GetEmuExtent() { return FValues.EmuExtent(); }

// The ext node is rewritten only when FValues reports that the extent changed.
void TkvShapeDrawingML::SetEmuExtent(float cx, float cy) {
  if (FValues.ChangeEmuExtent(cx, cy)) WriteEmuExtent();
}

bool TkvShapeDrawingML::DefinesTextRect() { return FTextRectNode != nullptr; }

// The attributes of a rect may be guide names as well as numbers, so each goes through CalcValue.
// Without a rect the guides l, t, r and b stand in, which makes the shape's frame the text
// rectangle.
void TkvShapeDrawingML::GetEmuTextRect(float& l, float& t, float& r, float& b) {
  if (FTextRectNode) {
    l = CalcValue(VarToStr(FTextRectNode->Attributes(u"l")), IXMLNodeRef());
    t = CalcValue(VarToStr(FTextRectNode->Attributes(u"t")), IXMLNodeRef());
    r = CalcValue(VarToStr(FTextRectNode->Attributes(u"r")), IXMLNodeRef());
    b = CalcValue(VarToStr(FTextRectNode->Attributes(u"b")), IXMLNodeRef());
  } else {
    l = CalcValue(u"l", IXMLNodeRef());
    t = CalcValue(u"t", IXMLNodeRef());
    r = CalcValue(u"r", IXMLNodeRef());
    b = CalcValue(u"b", IXMLNodeRef());
  }
}

IXMLNodeRef TkvShapeDrawingML::GetShapeNode() { return FShapeGeomNode ? FShapeGeomNode : FRootNode; }

// Looks among the direct children first and one level deeper second, and creates a list only on
// request. It throws for anything but a custGeom, so callers that may hold a preset have to test
// for that first.
IXMLNodeRef TkvShapeDrawingML::GetCustGeomPathLstNode(bool CreateIfNotExists) {
  if (!IsElement(FShapeGeomNode, u"custGeom")) throw EkvDrawingMLException(u"Invalid geometry node.");
  std::vector<IXMLNodeRef> Children;
  for (IXMLNodeRef C = FShapeGeomNode->ChildNodes()->First(); C; C = C->NextSibling()) {
    if (IsElement(C, u"pathLst")) return C;
    Children.push_back(C);
  }
  // A preset copied as custom geometry keeps its preset element between.
  for (const IXMLNodeRef& Child : Children)
    for (IXMLNodeRef C = Child->ChildNodes()->First(); C; C = C->NextSibling())
      if (IsElement(C, u"pathLst")) return C;
  if (!CreateIfNotExists) return IXMLNodeRef();
  return AddDrawingMLChild(FShapeGeomNode, u"pathLst");
}

std::vector<IXMLNodeRef>& TkvShapeDrawingML::GetAdjustHandleNodes() { return FAdjustHandleNodes; }

// Gives the points in document order, as calculated values. A pt or pos without both x and y is
// skipped, so the count can be lower than the number of child elements.
int32_t TkvShapeDrawingML::GetChildPosValues(const IXMLNodeRef& Node, TkvDrawingMLPoints& PointValueList) {
  PointValueList.clear();
  for (IXMLNodeRef C = Node->ChildNodes()->First(); C; C = C->NextSibling()) {
    if (!IsElement(C, u"pt") && !IsElement(C, u"pos")) continue;
    if (!C->HasAttribute(u"x") || !C->HasAttribute(u"y")) continue;
    float X = CalcValue(VarToStr(C->Attributes(u"x")), IXMLNodeRef());
    float Y = CalcValue(VarToStr(C->Attributes(u"y")), IXMLNodeRef());
    PointValueList.emplace_back(X, Y);
  }
  return static_cast<int32_t>(PointValueList.size());
}

float TkvShapeDrawingML::CalcValue(const String& Val, const IXMLNodeRef& CurrentNode) {
  return FValues.CalcValue(Val, CurrentNode);
}

// An axis counts when the handle names its guide and has at least one limit. With gdRefX and minX
// but a gdRefY without limits the result is srhsX. The polar styles are tested first and win over
// X and Y.
TkvShapeRenderHandleStyle TkvShapeDrawingML::GetHandleAdjustStyle(const IXMLNodeRef& HandleNode) {
  if (!HandleNode) return srhsInvalid;
  auto Axis = [&](const char16_t* Ref, const char16_t* Min, const char16_t* Max) {
    return HandleNode->HasAttribute(Ref) && (HandleNode->HasAttribute(Min) || HandleNode->HasAttribute(Max));
  };
  const bool X = Axis(u"gdRefX", u"minX", u"maxX"), Y = Axis(u"gdRefY", u"minY", u"maxY");
  const bool R = Axis(u"gdRefR", u"minR", u"maxR"), A = Axis(u"gdRefAng", u"minAng", u"maxAng");
  if (R && A) return srhsRA;
  if (R) return srhsR;
  if (A) return srhsA;
  if (X && Y) return srhsXY;
  if (X) return srhsX;
  if (Y) return srhsY;
  return srhsInvalid;
}

bool TkvShapeDrawingML::GetCanDeletePoint(const IXMLNodeRef& HandleNode) {
  // This test has to come first: GetCustGeomPathLstNode throws when the geometry node is a
  // prstGeom.
  if (GetPresetGeomNode()) return false;
  return !GetPointHandleCommands(HandleNode, GetCustGeomPathLstNode(true), true).empty();
}

void TkvShapeDrawingML::AdjustHandle(const IXMLNodeRef& HandleNode, float TargetXEmus, float TargetYEmus,
                                     float ToleranceEmus) {
  // A null handle yields an empty name and so ends in the exception below instead of being
  // dereferenced.
  const String Name = HandleNode ? HandleNode->LocalName() : String();
  if (Name == u"ahXY")
    AdjustXYHandle(HandleNode, TargetXEmus, TargetYEmus, ToleranceEmus);
  else if (Name == u"ahPolar")
    AdjustPolarHandle(HandleNode, TargetXEmus, TargetYEmus, ToleranceEmus);
  else
    throw EkvDrawingMLException(Format(u"Invalid adjustment handle %s", {Name}));
}

// A missing limit counts as 0. A handle that has only maxX="50000" is therefore solved over the
// range 0 to 50000.
float TkvShapeDrawingML::HandleLimit(const IXMLNodeRef& HandleNode, const char16_t* Name) {
  if (!HandleNode->HasAttribute(Name)) return 0;
  return CalcValue(VarToStr(HandleNode->Attributes(Name)), IXMLNodeRef());
}

// Treats the axes one after the other: for each, the adjust value named by the handle is searched
// until the guide giving the handle's position comes near the target. X is written before Y is
// solved.
void TkvShapeDrawingML::AdjustXYHandle(const IXMLNodeRef& HandleNode, float TargetX, float TargetY, float Tolerance) {
  String PosX, PosY;
  GetHandlePosRefs(HandleNode, PosX, PosY);
  auto MoveAxis = [&](const char16_t* Ref, const char16_t* Min, const char16_t* Max, const String& PosRef,
                      float Target) {
    if (!HandleNode->HasAttribute(Ref) || !(HandleNode->HasAttribute(Min) || HandleNode->HasAttribute(Max))) return;
    float BuiltIn;
    // A built-in guide such as l does not depend on an adjust value, so there is nothing to search
    // for.
    if (FValues.TryGetBuiltInGuide(PosRef, BuiltIn)) return;
    const float Lo = HandleLimit(HandleNode, Min), Hi = HandleLimit(HandleNode, Max);
    IXMLNodeRef Adjust = FValues.FindGuideNode(VarToStr(HandleNode->Attributes(Ref)), IXMLNodeRef(), true);
    if (!Adjust || Lo == Hi) return;
    SolveAdjustValue(Adjust, Lo, Hi, PosRef, Target, Tolerance);
    // Needed after solving because the node may belong to the preset copy, which is not
    // serialized. A value left there would be lost on saving.
    EnsureAdjustValueInShape(Adjust);
  };
  MoveAxis(u"gdRefX", u"minX", u"maxX", PosX, TargetX);
  MoveAxis(u"gdRefY", u"minY", u"maxY", PosY, TargetY);
}

// The angle is handled before the radius. A limited angle range is solved like an XY handle,
// through the position guides, while a wide one is computed straight from the pointer's direction.
void TkvShapeDrawingML::AdjustPolarHandle(const IXMLNodeRef& HandleNode, float TargetX, float TargetY,
                                          float Tolerance) {
  String PosX, PosY;
  GetHandlePosRefs(HandleNode, PosX, PosY);
  // Solves against the pos guides that are guides (built-ins and numbers do not move).
  auto SolveThroughPos = [&](const IXMLNodeRef& Adjust, float Lo, float Hi) {
    // Both passes write the same adjust value, so when both positions are guides the result of the
    // Y pass is the one that stays.
    if (FValues.FindGuideNode(PosX, IXMLNodeRef(), false)) SolveAdjustValue(Adjust, Lo, Hi, PosX, TargetX, Tolerance);
    if (FValues.FindGuideNode(PosY, IXMLNodeRef(), false)) SolveAdjustValue(Adjust, Lo, Hi, PosY, TargetY, Tolerance);
  };
  if (HandleNode->HasAttribute(u"gdRefAng") &&
      (HandleNode->HasAttribute(u"minAng") || HandleNode->HasAttribute(u"maxAng"))) {
    const float Lo = HandleLimit(HandleNode, u"minAng"), Hi = HandleLimit(HandleNode, u"maxAng");
    IXMLNodeRef Adjust = FValues.FindGuideNode(VarToStr(HandleNode->Attributes(u"gdRefAng")), IXMLNodeRef(), true);
    if (Adjust && Lo != Hi) {
      // Angles count 60000 to the degree, so the threshold is 225 degrees. A range of 0 to
      // 21599999 is nearly a full circle and takes the other branch, since a position coordinate
      // there is matched by more than one angle and bisection could settle on either.
      if (double(Hi) - Lo < 13500000) {
        SolveThroughPos(Adjust, Lo, Hi);
      } else {
        // A wide range: the angle of the pointer about the shape's centre.
        const TSizeF E = FValues.EmuExtent();
        const double Dx = double(TargetX) - E.cx / 2, Dy = double(TargetY) - E.cy / 2;
        // A pointer exactly on the centre has no direction, so the value is left as it is.
        if (Dx != 0 || Dy != 0) {
          double Angle = Dx == 0 ? (Dy < 0 ? 3 * std::numbers::pi / 2 : std::numbers::pi / 2) : std::atan2(Dy, Dx);
          // atan2 returns negative angles for the upper half, as y grows downwards. A pointer up
          // and to the right at -45 degrees becomes 315, which is 18900000 in file units.
          if (Angle < 0) Angle += 2 * std::numbers::pi;
          double ML = std::max(std::min(RadiansToMLAngle(Angle), double(Hi)), double(Lo));
          Adjust->SetAttribute(u"fmla", Variant(u"val " + IntToStr(RoundToInt64(ML))));
          // This branch bypasses SolveAdjustValue, which clears the cache itself. Without the
          // removal, guides could go on using the angle from before.
          FValues.CachedValues()->Remove({VarToStr(Adjust->Attributes(u"name"))});
        }
      }
    }
    if (Adjust) EnsureAdjustValueInShape(Adjust);
  }
  if (HandleNode->HasAttribute(u"gdRefR") && (HandleNode->HasAttribute(u"minR") || HandleNode->HasAttribute(u"maxR"))) {
    const float Lo = HandleLimit(HandleNode, u"minR"), Hi = HandleLimit(HandleNode, u"maxR");
    IXMLNodeRef Adjust = FValues.FindGuideNode(VarToStr(HandleNode->Attributes(u"gdRefR")), IXMLNodeRef(), true);
    if (Adjust && Lo != Hi) SolveThroughPos(Adjust, Lo, Hi);
    if (Adjust) EnsureAdjustValueInShape(Adjust);
  }
}

// Bisects between Min and Max, trying values as an override and keeping the half whose end lies
// nearer to Target. Comparing distances instead of signs lets it work for guides that fall as well
// as rise. If the guide equals the value, with range 0 to 100, Target 30 and Tolerance 1, it tries
// 50, 25, 38, 31, 28, 30 and 30, then stores "val 30".
void TkvShapeDrawingML::SolveAdjustValue(const IXMLNodeRef& AdjustNode, float Min, float Max, const String& PosRef,
                                         float Target, float Tolerance) {
  const String Name = VarToStr(AdjustNode->Attributes(u"name"));
  IXMLNodeRef PosGuide = FValues.FindGuideNode(PosRef, IXMLNodeRef(), false);
  if (!PosGuide) throw EkvDrawingMLException(u"Undefined guide: " + PosRef);
  Ref<IMLValueCache> Cache = FValues.CachedValues();
  // The override ends however the solver leaves, and no value computed from a trial value
  // stays cached.
  struct TOverrideEnd {
    TkvDrawingMLGuides& Values;
    const Ref<IMLValueCache>& Cache;
    const String& Name;
    ~TOverrideEnd() {
      Values.SetOverrideAdjustHandle(IXMLNodeRef(), 0);
      Cache->Remove({Name});
    }
  } OverrideEnd{FValues, Cache, Name};
  // Read before the override is set, so this is the value the node really has. It is put back as
  // the override after each trial.
  float Current = FValues.CalcValue(Name, IXMLNodeRef());
  FValues.SetOverrideAdjustHandle(AdjustNode, Current);
  auto F = [&](double V) {
    // A cached value for this name would hide the override, and the trial would return the earlier
    // result.
    Cache->Remove({Name});
    FValues.SetOverrideAdjustHandle(AdjustNode, float(V));
    TCacheDependencyList Dependencies;
    const float R = FValues.EvaluateGuide(PosGuide, Dependencies);
    // NaN makes the comparisons in the search false, which would steer it to an arbitrary value;
    // the exception leaves the node's formula unchanged.
    if (!std::isfinite(R)) throw EkvDrawingMLValException(Format(u"Value of \"%s\" is not finite", {PosRef}));
    FValues.SetOverrideAdjustHandle(AdjustNode, Current);
    return double(R);
  };
  double Lo = Min, Hi = Max;
  // The limits themselves are evaluated first. Their positions are kept apart from FLo and FHi,
  // which move with the search, for the snap at the end.
  double FLo = F(Lo), FHi = F(Hi);
  const double EndLo = FLo, EndHi = FHi;
  double Mid = Lo, FMid = FLo;
  // The cap ends the search when FLo and FHi cannot come within Tolerance, as happens when
  // neighbouring whole values place the guide further apart than that.
  for (int32_t I = 0; I < 1000; ++I) {
    Mid = (Lo + Hi) / 2;
    // The trial uses the rounded value because the formula stores a whole number. The range itself
    // is halved unrounded.
    FMid = F(double(RoundToInt64(Mid)));
    // Tested after Mid is evaluated, so on leaving the loop Mid and FMid belong together.
    if (std::fabs(FLo - FHi) <= Tolerance) break;
    if (std::fabs(Target - FHi) > std::fabs(Target - FLo)) {
      Hi = Mid;
      FHi = FMid;
    } else {
      Lo = Mid;
      FLo = FMid;
    }
  }
  double Result = Mid;
  // A result that lands within Tolerance of an end position is replaced by the limit itself, so
  // dragging past the end stores exactly Min or Max. If the whole range moves the guide by less
  // than Tolerance, Min is stored.
  if (std::fabs(FMid - EndLo) <= Tolerance)
    Result = Min;
  else if (std::fabs(FMid - EndHi) <= Tolerance)
    Result = Max;
  Cache->Remove({Name});
  AdjustNode->SetAttribute(u"fmla", Variant(u"val " + IntToStr(RoundToInt64(Result))));
}

// Gives the shape its own copy of an adjust value that so far came from the preset, and repoints
// AdjustNode to it. A node already in the shape's avLst is left alone.
void TkvShapeDrawingML::EnsureAdjustValueInShape(IXMLNodeRef& AdjustNode) {
  IXMLNodeRef Parent = AdjustNode->ParentNode();
  if (Parent && FAdjustValuesParentNode && Parent->IsSameNode(FAdjustValuesParentNode)) return;
  IXMLNodeRef Own = AddDrawingMLChild(FAdjustValuesParentNode, AdjustNode->LocalName());
  // The copy includes fmla, so the new value must already be written to the node, which is why
  // callers solve first.
  IXMLNodeListRef Attrs = AdjustNode->AttributeNodes();
  for (int32_t I = 0, N = Attrs->Count(); I < N; ++I) {
    IXMLNodeRef A = Attrs->Nodes(I);
    Own->SetAttribute(A->NodeName(), Variant(A->Text()));
  }
  std::vector<IXMLNodeRef>& List = FValues.AdjustValues();
  // The copy replaces the preset's node in the list, as it would in Validate. Keeping both would
  // list one name twice.
  RemoveNode(List, AdjustNode);
  List.push_back(Own);
  FValues.ListsChanged();
  AdjustNode = Own;
}

bool TkvShapeDrawingML::ContainsVariableGeometry() {
  return !FValues.Guides().empty() || !FValues.AdjustValues().empty();
}

bool TkvShapeDrawingML::GuideValueExists(const String& GuideName, float* Val) {
  return FValues.GuideValueExists(GuideName, Val);
}

void TkvShapeDrawingML::SerializeTo(const IXMLNodeRef& ParentNode) {
  // The root is the "xml" wrapper, so its children are added to ParentNode directly. The preset
  // copy lives in another document and is not written.
  if (FRootNode) CopyXMLNode(ParentNode, FRootNode);
}

// Validate sets the name together with the preset copy, and LoadSnippet clears both.
bool TkvShapeDrawingML::IsPreset() { return !FPresetName.empty(); }

bool TkvShapeDrawingML::IsCustomGeometry() {
  if (!FShapeGeomNode) throw EkvDrawingMLException(u"Shape geometry node not validated.");
  return FShapeGeomNode->LocalName() == u"custGeom";
}

bool TkvShapeDrawingML::IsEmptyGeometry() {
  IXMLNodeRef Shape = GetShapeNode();
  // This test comes before IsCustomGeometry, which throws when there is no geometry node, so a
  // shape made from a null node simply counts as empty.
  if (!Shape || !Shape->HasChildNodes()) return true;
  if (IsElement(Shape, u"prstGeom")) return false;
  // The existence of a pathLst decides. One without a path in it already counts as geometry.
  return !IsCustomGeometry() || !GetCustGeomPathLstNode(false);
}

// Custom geometry qualifies only if it carries a non-empty kvmlFromDMLPreset attribute.
bool TkvShapeDrawingML::PreserveGeometryAfterHandleMovement() {
  if (IsPreset()) return true;
  if (!IsElement(FShapeGeomNode, u"custGeom")) return false;
  return !VarToStr(FShapeGeomNode->Attributes(u"kvmlFromDMLPreset")).empty();
}

bool TkvShapeDrawingML::CanEditPoints() {
  if (IsPreset() || !IsElement(FShapeGeomNode, u"custGeom")) return false;
  // The query can change the document: a missing pathLst is created, and afterwards
  // IsEmptyGeometry answers false for this custGeom.
  return GetCustGeomPathLstNode(true) != nullptr;
}

IXMLNodeRef TkvShapeDrawingML::AddPath(int32_t X, int32_t Y) {
  if (!CanEditPoints()) return nullptr;
  return GeomEditAddPath(GetCustGeomPathLstNode(true), GetEmuExtent(), X, Y);
}

IXMLNodeRef TkvShapeDrawingML::AddLineTo(const IXMLNodeRef& Path, int32_t X, int32_t Y) {
  if (!CanEditPoints() || !Path) return nullptr;
  return GeomEditAddLineTo(Path, X, Y);
}

IXMLNodeRef TkvShapeDrawingML::ClosePath(const IXMLNodeRef& Path) {
  if (!CanEditPoints() || !Path) return nullptr;
  return GeomEditClosePath(Path);
}

// The result tells whether the geometry can be edited, not whether a command was removed: a null
// Path also gives true.
bool TkvShapeDrawingML::DeleteLastCommand(const IXMLNodeRef& Path) {
  if (!CanEditPoints()) return false;
  if (Path) GeomEditDeleteLastCommand(Path);
  return true;
}

bool TkvShapeDrawingML::DeletePath(const IXMLNodeRef& Path) {
  return CanEditPoints() && GeomEditDeletePath(GetCustGeomPathLstNode(true), Path);
}

bool TkvShapeDrawingML::DeletePoint(const IXMLNodeRef& HandleNode) {
  if (!CanEditPoints()) return false;
  IXMLNodeRef PathList = GetCustGeomPathLstNode(false);
  // A handle that no path command uses needs no deletion, and this counts as success.
  if (GetPointHandleCommands(HandleNode, PathList, true).empty()) return true;
  if (!GeomEditDeletePoint(HandleNode, PathList, FAdjustValuesParentNode)) return false;
  // The deletion is given the avLst to work on, so values cached under its guide names may no
  // longer apply.
  FValues.CachedValues()->Clear();
  IXMLNodeRef Parent = HandleNode->ParentNode();
  if (Parent && FAdjustHandlesParentNode && Parent->IsSameNode(FAdjustHandlesParentNode))
    Parent->ChildNodes()->Remove(HandleNode);
  // Validate is not run here, so the list it filled has to be corrected by hand or it would still
  // offer the deleted handle.
  RemoveNode(FAdjustHandleNodes, HandleNode);
  return true;
}

IXMLNodeRef TkvShapeDrawingML::FindPath(const String& AttrName, const Variant& Value) {
  if (!CanEditPoints()) return nullptr;
  return GeomEditFindPath(GetCustGeomPathLstNode(true), AttrName, Value);
}

bool TkvShapeDrawingML::InsertPoint(const IXMLNodeRef& Node, float X, float Y) {
  return CanEditPoints() && GeomEditInsertPoint(*this, Node, X, Y);
}

Ref<IkvShapeDrawingML> NewShapeDrawingML(const String& XMLSnippet) { return MakeRef<TkvShapeDrawingML>(XMLSnippet); }

Ref<IkvShapeDrawingML> NewShapeDrawingMLFromNode(const IXMLNodeRef& Node, bool ChildrenOnly) {
  return MakeRef<TkvShapeDrawingML>(Node, ChildrenOnly);
}

// The result has no root and no geometry node: IsEmptyGeometry gives true, while IsCustomGeometry
// throws. NewEmptyValidShapeDrawingML gives one that paths can be added to.
Ref<IkvShapeDrawingML> NewEmptyShapeDrawingML() { return MakeRef<TkvShapeDrawingML>(IXMLNodeRef(), false); }

Ref<IkvShapeDrawingML> NewEmptyValidShapeDrawingML() { return NewShapeDrawingML(EmptyCustomGeometrySnippet); }

// Source must have neither guides nor adjust values and must not be a preset; Dest must be a
// custGeom without handles and without a pathLst. These checks run before Dest is changed.
void CopyCustomGeometry(const Ref<IkvShapeDrawingML>& Source, const Ref<IkvShapeDrawingML>& Dest) {
  if (Source->ContainsVariableGeometry()) throw EkvDrawingMLException(u"Source contains variable geometry");
  if (Source->IsPreset()) throw EkvDrawingMLException(u"Source is a preset shape");
  auto* D = dynamic_cast<TkvShapeDrawingML*>(Dest.get());
  if (!D || !IsElement(D->GetShapeNode(), u"custGeom")) throw EkvDrawingMLException(u"Invalid geometry node.");
  auto DirectChild = [](const IXMLNodeRef& Parent, const char16_t* Name) {
    IXMLNodeRef Found;
    for (IXMLNodeRef C = Parent ? Parent->ChildNodes()->First() : IXMLNodeRef(); C && !Found; C = C->NextSibling())
      if (IsElement(C, Name)) Found = C;
    return Found;
  };
  IXMLNodeRef DestShape = D->GetShapeNode();
  // Looks at direct children, so it does not create a pathLst the way CanEditPoints would.
  if (DirectChild(DestShape, u"pathLst") || !D->GetAdjustHandleNodes().empty())
    throw EkvDrawingMLException(u"Destination DrawingML is not empty");
  IXMLNodeRef SourcePaths = DirectChild(Source->GetShapeNode(), u"pathLst");
  // A source without paths leaves Dest untouched.
  if (!SourcePaths) return;
  IXMLNodeRef Values = D->AdjustValuesParentNode();
  if (!Values) {
    Values = AddDrawingMLChild(DestShape, u"avLst");
    DestShape->ChildNodes()->Insert(0, Values);
  }
  IXMLNodeRef Handles = DirectChild(DestShape, u"ahLst");
  if (!Handles) Handles = AddDrawingMLChild(DestShape, u"ahLst");
  // Appended after ahLst, because the DrawingML schema places pathLst last in a custGeom.
  IXMLNodeRef Paths = AddDrawingMLChild(DestShape, u"pathLst");
  CopyEditableGeometry(SourcePaths, Paths, Handles, Values);
  // The copy names guides anew: nothing cached before may stand for them.
  D->ResetAndValidate();
}

void RemoveTrailingMoveTo(const Ref<IkvShapeDrawingML>& DrawingML) {
  IXMLNodeRef Shape = DrawingML->GetShapeNode();
  if (!IsElement(Shape, u"custGeom")) return;
  IXMLNodeRef PathLst = DrawingML->GetCustGeomPathLstNode(false);
  if (!PathLst) return;
  // The paths are collected first, since removing one while stepping through its siblings would
  // break the walk.
  std::vector<IXMLNodeRef> Paths;
  for (IXMLNodeRef C = PathLst->ChildNodes()->First(); C; C = C->NextSibling())
    if (IsElement(C, u"path")) Paths.push_back(C);
  for (const IXMLNodeRef& Path : Paths) {
    IXMLNodeListRef Commands = Path->ChildNodes();
    // Last is read again after each removal, so a run of several moveTo commands goes completely.
    // On an emptied path IsElement gets a null node and ends the loop.
    for (IXMLNodeRef Last = Commands->Last(); IsElement(Last, u"moveTo"); Last = Commands->Last())
      Commands->Remove(Last);
    // A path made up of nothing but moveTo commands is now empty and is dropped from the list.
    if (!Path->HasChildNodes()) PathLst->ChildNodes()->Remove(Path);
  }
}

// Replaces the content inside the existing object, so whoever holds a reference to it sees the
// emptied geometry too.
void ResetToEmptyCustomGeometry(const Ref<IkvShapeDrawingML>& DrawingML) {
  auto* G = dynamic_cast<TkvShapeDrawingML*>(DrawingML.get());
  if (!G) throw EkvDrawingMLException(u"Invalid geometry node.");
  G->LoadSnippet(EmptyCustomGeometrySnippet);
}
