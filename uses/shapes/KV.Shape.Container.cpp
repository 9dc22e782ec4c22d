/*
 * Wraps a shape's own XML in a small document and reads it back. Writing picks the element name
 * from the interfaces the shape supports; reading goes the other way, from the name to an empty
 * shape of the matching class, which then loads itself from the element found. What lies inside
 * the element is left to the shape.
 */
#include "KV.Shape.Container.h"

#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.FMX.DrawingMLRender.h"
#include "KV.Shape.SVG.h"
#include "Xml.XMLDoc.h"

namespace {

Ref<IkvShapeXMLSerialization> SerializationOf(const Ref<IkvShape>& Shape) {
  auto S = Supports<IkvShapeXMLSerialization>(Shape);
  if (!S) throw Exception(u"Shape does not support XML");
  return S;
}

// Depth first in document order; the first shape element wins.
Ref<IkvShape> FindShape(const IXMLNodeListRef& Nodes, IXMLNodeRef& Found) {
  for (int32_t I = 0; I < Nodes->Count(); ++I) {
    const IXMLNodeRef N = Nodes->Nodes(I);
    if (N->NodeType() != ntElement) continue;
    // The local name leaves out any prefix, so a prefixed shape element matches too.
    const String Name = N->LocalName();
    if (Name == u"SVGShape") {
      Found = N;
      return TkvShapeEmptySVGFactory::NewUninitializedSVGShape();
    }
    if (Name == u"DMLShape") {
      Found = N;
      return Ref<IkvShape>(TkvDrawingMLShape::CreateEmpty());
    }
    // Only elements that are not shapes themselves are searched further. Found is set together
    // with the returned shape and stays untouched when there is none.
    if (N->HasChildNodes())
      if (Ref<IkvShape> S = FindShape(N->ChildNodes(), Found)) return S;
  }
  return nullptr;
}

}  // namespace

String ShapeToXMLText(const Ref<IkvShape>& Shape) {
  TXMLDocument Doc;
  Doc.SetActive(true);
  Doc.SetVersion(u"1.0");
  TXMLDocOptions Options = Doc.Options();
  Options.Include(doNodeAutoIndent);
  Options.Include(doAutoPrefix);
  Options.Include(doNamespaceDecl);
  Doc.SetOptions(Options);
  const IXMLNodeRef Root = Doc.AddChild(u"xml");
  const auto Serialization = SerializationOf(Shape);
  // SVG is asked first, so a shape supporting both is written as SVGShape. FindShape does not
  // match UnknownShape itself and looks only at its children.
  const String Name = Supports<IkvShapeSVGSupport>(Shape)         ? u"SVGShape"
                      : Supports<IkvShapeDrawingMLSupport>(Shape) ? u"DMLShape"
                                                                  : u"UnknownShape";
  // The shape element declares the container's namespace as its default, with no
  // generated prefix; what the shape adds below it may take prefixes.
  TXMLDocOptions NoPrefix = Options;
  NoPrefix.Exclude(doAutoPrefix);
  Doc.SetOptions(NoPrefix);
  const IXMLNodeRef Node = Root->AddChild(Name, kShapeContainerNamespace);
  // Restored before the shape saves itself, since SaveToXML adds its nodes under the options in
  // force at that time.
  Doc.SetOptions(Options);
  Serialization->SaveToXML(Node);
  // The declaration names the version only, as the container has always been written.
  String Text = Doc.XML();
  const String Declared = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  // Replaced only when the text starts with exactly this declaration; otherwise it is returned as
  // it is.
  if (Text.compare(0, Declared.size(), Declared) == 0) Text.replace(0, Declared.size(), u"<?xml version=\"1.0\"?>");
  return Text;
}

Ref<IkvShape> ShapeFromXMLText(const String& XMLText) {
  TXMLDocument Doc;
  Doc.LoadFromXML(XMLText);
  IXMLNodeRef Found;
  Ref<IkvShape> Shape = FindShape(Doc.ChildNodes(), Found);
  if (!Shape) return nullptr;
  SerializationOf(Shape)->LoadFromXML(Found);
  return Shape;
}

Ref<IkvShape> TkvShapeEmptySVGFactory::NewUninitializedSVGShape() { return Ref<IkvShape>(new TkvBVESVGShape()); }

Ref<IkvShapeRenderToDrawingMLSupport> TkvShapeFlattenFactory::NewDrawingMLShapeToDrawingMLShape() {
  return Ref<IkvShapeRenderToDrawingMLSupport>(TkvDrawingMLShapeFMXRender::CreateMem(1, 1).get());
}
