/*
 * Presents a DrawingML geometry as a shape by forwarding to the IkvShapeDrawingML it holds. That
 * object works in EMU and callers work in pixels, so sizes and the text rectangle are converted at
 * this boundary. The paint style is kept beside the geometry and filled in on first request.
 * Loading from XML swaps the geometry object for a new one, so a reference obtained earlier from
 * GetDrawingML keeps pointing at the old geometry.
 */
#include "KV.Shape.DrawingML.Shape.h"

#include <cmath>

#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.Utils.h"
#include "KV.Shape.DrawingML.h"

TkvDrawingMLShape::TkvDrawingMLShape(const Ref<IkvShapeDrawingML>& DrawingML) : FDrawingML(DrawingML) {}
TkvDrawingMLShape::TkvDrawingMLShape(const String& XMLSnippet) : FDrawingML(NewShapeDrawingML(XMLSnippet)) {}
TkvDrawingMLShape::TkvDrawingMLShape(const IXMLNodeRef& Node, bool ChildrenOnly)
    : FDrawingML(NewShapeDrawingMLFromNode(Node, ChildrenOnly)) {}

Ref<TkvDrawingMLShape> TkvDrawingMLShape::CreateEmpty() {
  return Ref<TkvDrawingMLShape>(new TkvDrawingMLShape(NewEmptyShapeDrawingML()));
}

Ref<TkvDrawingMLShape> TkvDrawingMLShape::CreateEmptyValidML() {
  return Ref<TkvDrawingMLShape>(new TkvDrawingMLShape(NewEmptyValidShapeDrawingML()));
}

TSizeF TkvDrawingMLShape::GetSize() { return DesignedDims(); }
void TkvDrawingMLShape::SetSize(const TSizeF& Value) { SetDesignedDims(Value.cx, Value.cy); }
float TkvDrawingMLShape::GetWidth() { return DesignedDims().cx; }
// The other axis is read in pixels and written back; rounding to whole EMU in SetDesignedDims
// absorbs small conversion errors.
void TkvDrawingMLShape::SetWidth(float Value) { SetDesignedDims(Value, GetHeight()); }
float TkvDrawingMLShape::GetHeight() { return DesignedDims().cy; }
void TkvDrawingMLShape::SetHeight(float Value) { SetDesignedDims(GetWidth(), Value); }
bool TkvDrawingMLShape::GetDefinesTextRect() { return FDrawingML->DefinesTextRect(); }

TRectF TkvDrawingMLShape::GetTextRect() {
  float L = 0, T = 0, R = 0, B = 0;
  FDrawingML->GetEmuTextRect(L, T, R, B);
  // Rounds to a whole EMU before converting. At 9525 EMU per pixel, 95250.4 becomes 95250 and then
  // 10 pixels.
  auto Px = [](float Emu) { return EmuToPixels(float(RoundToInt64(Emu))); };
  return TRectF(Px(L), Px(T), Px(R), Px(B));
}

bool TkvDrawingMLShape::GetIsEmpty() { return FDrawingML->IsEmptyGeometry(); }
bool TkvDrawingMLShape::GetCanRenderLayers() { return true; }

TSizeF TkvDrawingMLShape::DesignedDims() {
  const TSizeF E = FDrawingML->GetEmuExtent();
  return TSizeF(EmuToPixels(E.cx), EmuToPixels(E.cy));
}

void TkvDrawingMLShape::SetDesignedDims(float cx, float cy) {
  // Extents are stored as whole EMU: 33.33 pixels are about 317468.25 EMU and are stored as
  // 317468.
  FDrawingML->SetEmuExtent(float(RoundToInt64(PixelsToEmu(cx))), float(RoundToInt64(PixelsToEmu(cy))));
}

Ref<IkvShapeDrawingML> TkvDrawingMLShape::GetDrawingML() { return FDrawingML; }
// Null is accepted here, unlike in SetShapePaintStyle, and makes the next GetPaintStyle fetch the
// default again.
void TkvDrawingMLShape::SetPaintStyle(const Ref<IkvShapePaintStyle>& PaintStyle) { FPaintStyle = PaintStyle; }

Ref<IkvShapePaintStyle> TkvDrawingMLShape::GetPaintStyle() {
  // The default arrives as a separate copy, so changing it affects this shape alone, and a default
  // registered later doesn't reach a shape that already has its style.
  if (!FPaintStyle) FPaintStyle = DefaultShapePaintStyle();
  return FPaintStyle;
}

bool TkvDrawingMLShape::DoCustomFinishMovement(const Ref<IkvShapeTransformer>& Transformer) {
  if (FDrawingML->PreserveGeometryAfterHandleMovement()) return false;
  // Makes a counted reference from this, so the shape must already be held by a Ref; otherwise
  // dropping the temporary would destroy it.
  PrepareShapeForPointEdit(Ref<IkvShape>(this), Transformer);
  return true;
}

void TkvDrawingMLShape::SaveToXML(const IXMLNodeRef& ParentNode) { FDrawingML->SerializeTo(ParentNode); }

void TkvDrawingMLShape::LoadFromXML(const IXMLNodeRef& ParentNode) {
  // The new geometry is built before the assignment, so if that raises, the shape keeps its old
  // one. The paint style stays in either case.
  FDrawingML = NewShapeDrawingMLFromNode(ParentNode, true);
}

Ref<IkvShape> NewDrawingMLShape(const String& XMLSnippet) { return Ref<IkvShape>(new TkvDrawingMLShape(XMLSnippet)); }

Ref<IkvShape> NewDrawingMLShapeFromNode(const IXMLNodeRef& Node, bool ChildrenOnly) {
  return Ref<IkvShape>(new TkvDrawingMLShape(Node, ChildrenOnly));
}

Ref<IkvShape> NewBlankDrawingMLShape() { return TkvDrawingMLShape::CreateEmpty(); }
Ref<IkvShape> NewEmptyDrawingMLShape() { return TkvDrawingMLShape::CreateEmptyValidML(); }

Ref<IkvShape> NewDrawingMLShapeFromDocument(TXMLDocument& Document) {
  IXMLNodeListRef Top = Document.ChildNodes();
  IXMLNodeRef Found;
  // An XML declaration can carry the node name "xml" as well, so the first match may not be the
  // element. For a declaration followed by the root, the loop steps past the first and takes the
  // second.
  IXMLNodeRef N = Top->FindNode(u"xml");
  for (; N; N = N->NextSibling())
    if (N->NodeType() == ntElement && N->NodeName() == u"xml") {
      Found = N;
      break;
    }
  // Found is still null when no such element exists, and is passed on that way.
  return NewDrawingMLShapeFromNode(Found, true);
}
