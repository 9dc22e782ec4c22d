// The shape object of a DrawingML shape: one geometry and one paint style, its size in
// pixels (the geometry's extent at 96 per inch), and its geometry saved into and loaded
// from a parent XML node.
#pragma once
#include <memory>

#include "KV.Shape.Intf.h"
#include "Xml.XMLDoc.h"

class TkvDrawingMLShape : public TInterfacedObject,
                          public IkvShapeXMLSerialization,
                          public IkvShapeCustomFinishMovement,
                          public IkvShapeDrawingMLSupport,
                          public IkvShape {
 public:
  // The geometry's validation errors propagate.
  explicit TkvDrawingMLShape(const String& XMLSnippet);
  TkvDrawingMLShape(const IXMLNodeRef& Node, bool ChildrenOnly);
  // No document.
  static Ref<TkvDrawingMLShape> CreateEmpty();
  // An empty custom geometry.
  static Ref<TkvDrawingMLShape> CreateEmptyValidML();

  TSizeF GetSize() override;
  void SetSize(const TSizeF& Value) override;
  float GetWidth() override;
  void SetWidth(float Value) override;
  float GetHeight() override;
  void SetHeight(float Value) override;
  bool GetDefinesTextRect() override;
  TRectF GetTextRect() override;
  bool GetIsEmpty() override;
  bool GetCanRenderLayers() override;
  TSizeF DesignedDims() override;

  Ref<IkvShapeDrawingML> GetDrawingML() override;
  void SetPaintStyle(const Ref<IkvShapePaintStyle>& PaintStyle) override;
  // Stores the default style on first request.
  Ref<IkvShapePaintStyle> GetPaintStyle() override;

  // The geometry's elements become children of ParentNode; loading replaces the geometry
  // by ParentNode's children. The paint style is not part of the XML.
  void SaveToXML(const IXMLNodeRef& ParentNode) override;
  void LoadFromXML(const IXMLNodeRef& ParentNode) override;

  // After a handle move: false when the geometry keeps its form (a preset, or custom
  // geometry copied from one), so that the transformer finishes the move; else the
  // geometry becomes plain editable custom geometry in place and the result is true.
  bool DoCustomFinishMovement(const Ref<IkvShapeTransformer>& Transformer) override;

  // Pixels to a whole number of EMU per axis; a 0 leaves that axis as it was.
  void SetDesignedDims(float cx, float cy);

 private:
  explicit TkvDrawingMLShape(const Ref<IkvShapeDrawingML>& DrawingML);

  Ref<IkvShapeDrawingML> FDrawingML;
  Ref<IkvShapePaintStyle> FPaintStyle;
};

Ref<IkvShape> NewDrawingMLShape(const String& XMLSnippet);
Ref<IkvShape> NewDrawingMLShapeFromNode(const IXMLNodeRef& Node, bool ChildrenOnly);
Ref<IkvShape> NewBlankDrawingMLShape();
Ref<IkvShape> NewEmptyDrawingMLShape();
// The shape of the first element named "xml" among the document's top-level nodes (its
// children); with none, a shape of no node.
Ref<IkvShape> NewDrawingMLShapeFromDocument(TXMLDocument& Document);
