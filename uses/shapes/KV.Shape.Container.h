// The shape XML container: the one text in which a shape leaves memory (storage, image
// collections, the gallery, the clipboard). A document element "xml" holds one shape
// element, "SVGShape" or "DMLShape" by what the shape supports ("UnknownShape" for
// anything else), in the container's default namespace; the shape's own SaveToXML fills
// it. Reading takes the first "SVGShape" or "DMLShape" in document order at any depth,
// whatever its namespace; names are compared exactly. With the container come the two
// factories: an empty SVG shape to load into, and the renderer that copies a DrawingML
// shape's transformed paths into another shape's custom geometry.
#pragma once
#include "KV.Shape.Intf.h"

// The namespace of the shape element; the gallery writes its texts in it too. Readers do
// not look at it.
inline constexpr const char16_t* kShapeContainerNamespace = u"http://www.korvane.com/2014/presentation/shapes";

// Exception "Shape does not support XML" for a shape without XML serialization.
String ShapeToXMLText(const Ref<IkvShape>& Shape);
// A new shape loaded from the first shape element; none when the text holds none.
// Malformed text raises the XML parser's EDOMParseError; the shape's own load errors pass
// through.
Ref<IkvShape> ShapeFromXMLText(const String& XMLText);

class TkvShapeEmptySVGFactory {
 public:
  TkvShapeEmptySVGFactory() = delete;
  // An uninitialised SVG shape, for LoadFromXML.
  static Ref<IkvShape> NewUninitializedSVGShape();
};

class TkvShapeFlattenFactory {
 public:
  TkvShapeFlattenFactory() = delete;
  // A DrawingML renderer over its own 1 × 1 bitmap.
  static Ref<IkvShapeRenderToDrawingMLSupport> NewDrawingMLShapeToDrawingMLShape();
};
