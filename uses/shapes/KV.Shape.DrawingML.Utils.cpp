/*
 * Converts units and angles, copies XML nodes, and turns shapes into plain custom geometry whose
 * points can be edited. ShapeToCustomGeometry is the centre of the conversions: it has a renderer
 * redraw a shape into a new one and reports how far the frame moved. The editing functions feed
 * that flat copy to CopyCustomGeometry, after giving the destination the same extent, and pass the
 * offsets on when a transformer has to take over the result. Preset texts are kept in one cache
 * for the whole program, guarded by a mutex.
 */
#include "KV.Shape.DrawingML.Utils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <mutex>
#include <unordered_map>

#include "KV.Shape.Container.h"
#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.PresetGeom.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.DrawingML.h"
#include "KV.Shape.Transformer.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

// A flag's text read as a Boolean ("true" in any case, or a non-zero number); text that
// reads as neither is false, so a malformed flag in foreign geometry does not raise.
bool FlagIsTrue(const Variant& V) {
  if (VarIsNull(V) || VarIsEmpty(V)) return false;
  bool B = false;
  return TryStrToBool(VarToStr(V), B) && B;
}

bool IsDrawingCommand(const String& Name) {
  return Name == u"arcTo" || Name == u"cubicBezTo" || Name == u"quadBezTo" || Name == u"moveTo" || Name == u"lnTo" ||
         Name == u"close";
}

// Calls CopyXMLNode for each child element, which calls back here, so the two walk the tree
// together. Text and comment nodes are not copied.
void CopyChildrenAndAttributes(const IXMLNodeRef& Target, const IXMLNodeRef& Source, bool KeepNamespaceAttributes,
                               bool WithAttributes) {
  if (WithAttributes) {
    IXMLNodeListRef Attrs = Source->AttributeNodes();
    for (int32_t I = 0, N = Attrs->Count(); I < N; ++I) {
      IXMLNodeRef A = Attrs->Nodes(I);
      String Name = A->NodeName();
      // Only the bare default declaration is held back; a prefixed one such as xmlns:a is copied
      // like other attributes.
      if (Name == u"xmlns" && !KeepNamespaceAttributes) continue;
      Target->SetAttribute(Name, Variant(A->Text()));
    }
  }
  IXMLNodeListRef Children = Source->ChildNodes();
  for (int32_t I = 0, N = Children->Count(); I < N; ++I) {
    IXMLNodeRef C = Children->Nodes(I);
    if (C->NodeType() == ntElement) CopyXMLNode(Target, C, KeepNamespaceAttributes);
  }
}

Ref<IkvShapeDrawingMLSupport> DrawingMLSupportOf(const Ref<IkvShape>& Shape, const char16_t* Message) {
  auto Support = Supports<IkvShapeDrawingMLSupport>(Shape);
  if (!Support) throw EkvDrawingMLException(Message);
  return Support;
}

// The interface is not tested for null, so callers pass shapes that were checked before or that
// come from NewEmptyDrawingMLShape.
Ref<IkvShapeDrawingML> GeometryOf(const Ref<IkvShape>& Shape) {
  return Supports<IkvShapeDrawingMLSupport>(Shape)->GetDrawingML();
}

void ClearInsideHandles(const Ref<IkvShapeTransformer>& Transformer) {
  if (auto Inside = Supports<IkvShapeInsideAdjustHandles>(Transformer)) Inside->ClearInsideAdjustHandles();
}

// The preset texts built so far. Entries are never removed.
struct TPresetXMLCache {
  std::mutex Lock;
  // Guarded by Lock.
  std::unordered_map<String, String> Texts;
  // Counts the texts actually built; a lookup answered from Texts leaves it unchanged.
  int64_t Builds = 0;
};

TPresetXMLCache& PresetXMLCache() {
  // Constructed on first use, which the language makes safe when several threads arrive at once.
  static TPresetXMLCache Cache;
  return Cache;
}

// The prst of the last prstGeom found depth first, where a match ends the search among
// its siblings.
void FindPresetName(const IXMLNodeRef& Node, String& Name) {
  for (IXMLNodeRef C = Node->ChildNodes()->First(); C; C = C->NextSibling()) {
    if (C->NodeType() != ntElement) continue;
    if (C->LocalName() == u"prstGeom" && C->HasAttribute(u"prst")) {
      Name = VarToStr(C->Attributes(u"prst"));
      break;
    }
    FindPresetName(C, Name);
  }
}

}  // namespace

// 914400 EMU make an inch and 96 pixels do too, so 9525 EMU are one pixel.
float EmuToPixels(float Value) { return Value * 96 / 914400; }
float PixelsToEmu(float Value) { return Value * 914400 / 96; }
// Angles in the file count 60000 to the degree: 5400000 is 90 degrees, or half of pi.
double MLAngleToRadians(double Value) { return Value / 60000 * std::numbers::pi / 180; }
double RadiansToMLAngle(double Value) { return Value * 180 / std::numbers::pi * 60000; }

// Shortens each run of spaces to one, also at the start and end, which are not trimmed. Tabs and
// line breaks are kept.
String CollapseSpaces(const String& S) {
  String R;
  R.reserve(S.size());
  for (char16_t C : S)
    if (C != u' ' || R.empty() || R.back() != u' ') R.push_back(C);
  return R;
}

// An attribute missing in Source is not written, so Dest keeps the one it may already have.
void CopyPathAttributes(const IXMLNodeRef& Source, const IXMLNodeRef& Dest, bool WithSize) {
  auto Copy = [&](const String& Name) {
    if (Source->HasAttribute(Name)) Dest->SetAttribute(Name, Source->Attributes(Name));
  };
  Copy(u"fill");
  Copy(u"stroke");
  if (WithSize) {
    Copy(u"w");
    Copy(u"h");
  }
  Copy(u"penEdit");
}

void CopyXMLNode(const IXMLNodeRef& Dest, const IXMLNodeRef& Source, bool KeepNamespaceAttributes) {
  String Name = Source->LocalName();
  // An element named "xml" is the wrapper TkvShapeDrawingML puts around its content. Its children
  // go straight into Dest and its attributes are dropped.
  if (Name == u"xml") {
    CopyChildrenAndAttributes(Dest, Source, KeepNamespaceAttributes, false);
    return;
  }
  IXMLNodeRef Target = Dest->AddChild(Name);
  CopyChildrenAndAttributes(Target, Source, KeepNamespaceAttributes, true);
}

void CopyXMLNode(const IXMLNodeRef& Dest, const IXMLNodeRef& Source) { CopyXMLNode(Dest, Source, false); }

// The nearest path decides, counting Node itself, so the function can be asked about a pt inside a
// command as well as about the command.
bool PathIsPenEdit(const IXMLNodeRef& Node) {
  for (IXMLNodeRef N = Node; N; N = N->ParentNode())
    if (N->NodeType() == ntElement && N->LocalName() == u"path") return FlagIsTrue(N->Attributes(u"penEdit"));
  return false;
}

bool IsPenEditPathEnd(const IXMLNodeRef& Node) {
  IXMLNodeRef Parent = Node ? Node->ParentNode() : IXMLNodeRef();
  // Looks at the direct parent alone, so Node has to be a command of the path. A pt inside a
  // command gives false.
  if (!Parent || !FlagIsTrue(Parent->Attributes(u"penEdit"))) return false;
  IXMLNodeRef Last = LastPathCommand(Parent);
  return Last && Last->IsSameNode(Node);
}

// Walks backwards past nodes that are not drawing commands, and returns null when the path has
// none.
IXMLNodeRef LastPathCommand(const IXMLNodeRef& PathNode) {
  for (IXMLNodeRef N = PathNode->ChildNodes()->Last(); N; N = N->PreviousSibling())
    if (N->NodeType() == ntElement && IsDrawingCommand(N->LocalName())) return N;
  return IXMLNodeRef();
}

int64_t RoundToInt64(double Value) {
  // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 37.5 gives 38.
  // NaN fails both comparisons of the check below and so throws as well.
  const double R = std::nearbyint(Value);
  // 2^63 is exactly representable; everything below it converts without overflow.
  if (!(R >= -9223372036854775808.0 && R < 9223372036854775808.0))
    throw EkvDrawingMLValException(Format(u"Value %s is out of range", {FloatToStr(Value)}));
  return int64_t(R);
}

// Takes prefix and namespace from the parent, so that avLst under a:custGeom becomes a:avLst in
// the same namespace.
IXMLNodeRef AddDrawingMLChild(const IXMLNodeRef& Parent, const String& LocalName) {
  String Prefix = Parent->Prefix();
  return Parent->AddChild(Prefix.empty() ? LocalName : Prefix + u":" + LocalName, Parent->NamespaceURI());
}

float ReadNumberAttribute(const IXMLNodeRef& Node, const String& Name) {
  static const TFormatSettings FS = TFormatSettings::Invariant();
  String Text = VarToStr(Node->Attributes(Name));
  double V;
  if (!TryStrToFloat(Text, V, FS))
    throw EkvDrawingMLValException(Format(u"Invalid number \"%s\" for %s", {Text, Name}));
  // The number has to be finite as a float too: 1e39 is a valid double but beyond the range of
  // float.
  if (!std::isfinite(V) || !std::isfinite(static_cast<float>(V)))
    throw EkvDrawingMLValException(Format(u"Value of \"%s\" is not finite", {Name}));
  return static_cast<float>(V);
}

TkvShapePaintFillStyle MaxPathFillMode(IkvShapeDrawingMLSupport* Shape, const IXMLNodeRef& Node) {
  TkvShapePaintFillStyle Max = spfsClear;
  if (!Node || Node->NodeType() != ntElement) return Max;
  const String Name = Node->LocalName();
  if (Name == u"path") {
    // A path without a fill attribute counts as "norm", the default in DrawingML.
    return FillModeFromString(Node->HasAttribute(u"fill") ? VarToStr(Node->Attributes(u"fill")) : String(u"norm"));
  }
  // A prstGeom contains no paths itself, so the preset copy is searched in its place. Passing
  // nullptr for Shape keeps the lookup from happening again inside the copy, and a missing copy
  // gives spfsClear.
  if (Name == u"prstGeom" && Shape) return MaxPathFillMode(nullptr, Shape->GetDrawingML()->GetPresetGeomNode());
  for (IXMLNodeRef C = Node->ChildNodes()->First(); C; C = C->NextSibling())
    Max = std::max(Max, MaxPathFillMode(Shape, C));
  return Max;
}

// Finds the nearest point by sampling the curve and then splits it there by repeated
// interpolation. Each half is two control points followed by its end; the left one starts at Start
// and the right one at the last point of Left.
void SplitCubicAtNearestPoint(const TPointF& Start, const TPointF& C1, const TPointF& C2, const TPointF& End,
                              const TPointF& Point, std::array<TPointF, 3>& Left, std::array<TPointF, 3>& Right) {
  constexpr int32_t Samples = 10000;
  constexpr double Step = 0.0001;
  // The curve as a polynomial a t^3 + b t^2 + c t + s per axis.
  const double CX = 3.0 * (double(C1.X) - Start.X), BX = 3.0 * (double(C2.X) - C1.X) - CX,
               AX = double(End.X) - Start.X - CX - BX;
  const double CY = 3.0 * (double(C1.Y) - Start.Y), BY = 3.0 * (double(C2.Y) - C1.Y) - CY,
               AY = double(End.Y) - Start.Y - CY - BY;
  int32_t Best = 0;
  double BestDistance = 0;
  for (int32_t I = 0; I < Samples; ++I) {
    const double T = I * Step;
    const double X = ((AX * T + BX) * T + CX) * T + Start.X, Y = ((AY * T + BY) * T + CY) * T + Start.Y;
    const double D = std::hypot(X - Point.X, Y - Point.Y);
    // The strict comparison keeps the earliest sample when several are equally near.
    if (I == 0 || D < BestDistance) {
      Best = I;
      BestDistance = D;
    }
  }
  // Neither half may be empty.
  Best = std::clamp(Best, 1, Samples - 2);
  // After clamping, T lies between 0.0001 and 0.9998.
  const double T = Best * Step;
  auto Lerp = [T](const TPointF& A, const TPointF& B) {
    return TPointF(float(A.X + (double(B.X) - A.X) * T), float(A.Y + (double(B.Y) - A.Y) * T));
  };
  // On one axis with points 0, 10, 20, 30 and T = 0.5 these are 5, 15, 25, the next pair is 10 and
  // 20, and Mid is 15. Left becomes 5, 10, 15 and Right 20, 25, 30.
  const TPointF P01 = Lerp(Start, C1), P12 = Lerp(C1, C2), P23 = Lerp(C2, End);
  const TPointF P012 = Lerp(P01, P12), P123 = Lerp(P12, P23);
  const TPointF Mid = Lerp(P012, P123);
  Left = {P01, P012, Mid};
  Right = {P123, P23, End};
}

// With Flatten the new frame is the box of what is really drawn; otherwise it is the shape's own
// extent and both offsets end as zero.
Ref<IkvShape> ShapeToCustomGeometry(const Ref<IkvShape>& Shape, bool Flatten, float& OffsetX, float& OffsetY) {
  Ref<IkvShapeDrawingMLSupport> Support = DrawingMLSupportOf(Shape, u"Shape does not support DrawingML");
  Ref<IkvShapeRenderToDrawingMLSupport> Renderer = TkvShapeFlattenFactory::NewDrawingMLShapeToDrawingMLShape();
  TRectF R;
  if (Flatten) {
    // The first rendering goes into a throwaway shape, only to learn the drawn bounds needed to
    // shift the second.
    Ref<IkvShape> Scratch = NewEmptyDrawingMLShape();
    Scratch->SetSize(Shape->GetSize());
    const TRectF Drawn = Renderer->RenderToDrawingMLShape(Shape, Scratch, true, 0, 0, 1);
    R = TRectF(float(RoundToInt64(Drawn.Left)), float(RoundToInt64(Drawn.Top)), float(RoundToInt64(Drawn.Right)),
               float(RoundToInt64(Drawn.Bottom)));
    OffsetX = -R.Left;
    OffsetY = -R.Top;
  } else {
    const TSizeF E = Support->GetDrawingML()->GetEmuExtent();
    R = TRectF(0, 0, E.cx, E.cy);
    OffsetX = 0;
    OffsetY = 0;
  }
  Ref<IkvShape> Result = NewEmptyDrawingMLShape();
  Ref<IkvShapeDrawingML> Geometry = GeometryOf(Result);
  // An empty frame gives no usable extent, so the size of the source shape is taken over.
  if (R.IsEmpty())
    Result->SetSize(Shape->GetSize());
  else
    Geometry->SetEmuExtent(R.Width(), R.Height());
  // The paths in EMU, moved so that the frame's top-left is the origin.
  Renderer->RenderToDrawingMLShape(Shape, Result, false, OffsetX, OffsetY, 1);
  RemoveTrailingMoveTo(Geometry);
  // The shift into the new frame is turned into the position of that frame. With a drawn left edge
  // of -500 the paths move by 500 and the caller receives -500.
  OffsetX = -OffsetX;
  OffsetY = -OffsetY;
  return Result;
}

Ref<IkvShape> ConvertToCustomGeometry(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer) {
  // Called for its exception alone, so that an unsupported shape is refused before any rendering.
  DrawingMLSupportOf(Shape, u"Shape does not support DrawingML");
  float OffsetX, OffsetY;
  Ref<IkvShape> Result = ShapeToCustomGeometry(Shape, true, OffsetX, OffsetY);
  if (Transformer) ReplaceTransformerShape(Transformer, Shape, OffsetX, OffsetY);
  return Result;
}

bool ShapeIsCustomGeometry(const Ref<IkvShape>& Shape) {
  auto Support = Supports<IkvShapeDrawingMLSupport>(Shape);
  return Support && Support->GetDrawingML()->IsCustomGeometry();
}

bool ShapeIsPreset(const Ref<IkvShape>& Shape) {
  auto Support = Supports<IkvShapeDrawingMLSupport>(Shape);
  return Support && Support->GetDrawingML()->IsPreset();
}

bool ShapeLosesGeometryOnHandleMove(const Ref<IkvShape>& Shape) {
  auto Support = Supports<IkvShapeDrawingMLSupport>(Shape);
  // A shape without DrawingML support gives false, as it has no such geometry to lose.
  return Support && !Support->GetDrawingML()->PreserveGeometryAfterHandleMovement();
}

Ref<IkvShape> NewEditableShape(const Ref<IkvShape>& Shape, float& OffsetX, float& OffsetY) {
  Ref<IkvShape> Flat = ShapeToCustomGeometry(Shape, true, OffsetX, OffsetY);
  Ref<IkvShape> Result = NewEmptyDrawingMLShape();
  const TSizeF E = GeometryOf(Flat)->GetEmuExtent();
  // The paths are copied with their coordinates as they are, so the extent they were drawn for has
  // to be set as well.
  GeometryOf(Result)->SetEmuExtent(E.cx, E.cy);
  CopyCustomGeometry(GeometryOf(Flat), GeometryOf(Result));
  return Result;
}

void ConvertToEditableShape(Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer) {
  DrawingMLSupportOf(Shape, u"Shape does not support DrawingML");
  float OffsetX, OffsetY;
  // The caller's reference now points to a new object, while other holders keep the old shape.
  // PrepareShapeForPointEdit instead changes the shape in place.
  Shape = NewEditableShape(Shape, OffsetX, OffsetY);
  if (Transformer) ReplaceTransformerShape(Transformer, Shape, OffsetX, OffsetY);
}

void PrepareShapeForPointEdit(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer) {
  ClearInsideHandles(Transformer);
  DrawingMLSupportOf(Shape, u"Invalid shape for this procedure");
  // Checked before the shape changes, which it could not be handed back without.
  if (!Transformer) throw EkvDrawingMLException(u"Transformer can not be nil");
  float OffsetX, OffsetY;
  // The flat copy has to be taken before the reset below, which erases the geometry it is drawn
  // from.
  Ref<IkvShape> Flat = ShapeToCustomGeometry(Shape, true, OffsetX, OffsetY);
  Ref<IkvShapeDrawingML> Geometry = GeometryOf(Shape);
  ResetToEmptyCustomGeometry(Geometry);
  const TSizeF E = GeometryOf(Flat)->GetEmuExtent();
  Geometry->SetEmuExtent(E.cx, E.cy);
  CopyCustomGeometry(GeometryOf(Flat), Geometry);
  ReplaceTransformerShape(Transformer, Shape, OffsetX, OffsetY);
}

void CopyShapeGeometryTo(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer,
                         const Ref<IkvShapeDrawingML>& Dest) {
  ClearInsideHandles(Transformer);
  float OffsetX, OffsetY;
  // Without flattening the frame stays that of the source, so no offset has to be passed to the
  // transformer.
  Ref<IkvShape> Flat = ShapeToCustomGeometry(Shape, false, OffsetX, OffsetY);
  ResetToEmptyCustomGeometry(Dest);
  // The copied paths are in the flat copy's EMU space: the destination takes its extent.
  const TSizeF E = GeometryOf(Flat)->GetEmuExtent();
  Dest->SetEmuExtent(E.cx, E.cy);
  CopyCustomGeometry(GeometryOf(Flat), Dest);
}

void GetShapeDrawingML(const Ref<IkvShape>& Shape, const Ref<IkvShapeTransformer>& Transformer,
                       Ref<IkvShapeDrawingML>& DrawingML) {
  // Cleared before the checks, so that after an exception the caller does not hold an earlier
  // geometry.
  DrawingML = nullptr;
  if (!Transformer) throw EkvDrawingMLException(u"Transformer can not be nil");
  DrawingML = DrawingMLSupportOf(Shape, u"Shape does not support DrawingML")->GetDrawingML();
}

String PresetShapeXML(const String& Name) { return ShapeToXMLText(CreatePresetShape(Name, true)); }

String PresetShapeXMLCached(const String& Name) {
  TPresetXMLCache& Cache = PresetXMLCache();
  // Held while the text is built, so two threads asking for one name build it once. PresetShapeXML
  // must not call back into the cache, since std::mutex is not recursive. If the build throws,
  // neither the count nor the map changes.
  std::lock_guard<std::mutex> Guard(Cache.Lock);
  auto Found = Cache.Texts.find(Name);
  if (Found != Cache.Texts.end()) return Found->second;
  String Text = PresetShapeXML(Name);
  ++Cache.Builds;
  Cache.Texts.emplace(Name, Text);
  return Text;
}

int64_t PresetShapeXMLCacheBuilds() {
  TPresetXMLCache& Cache = PresetXMLCache();
  std::lock_guard<std::mutex> Guard(Cache.Lock);
  return Cache.Builds;
}

// When a preset name is found, the result is the full text of that preset. Nothing but the name is
// carried over from XMLText.
String ExpandPresetShapeXML(const String& XMLText) {
  try {
    TXMLDocument Document;
    Document.LoadFromXML(XMLText);
    String Name;
    if (IXMLNodeRef Root = Document.DocumentElement()) FindPresetName(Root, Name);
    if (!Name.empty()) return PresetShapeXMLCached(Name);
  } catch (const std::exception&) {
    // Text that does not parse or names no known preset is kept as it is.
  }
  return XMLText;
}
