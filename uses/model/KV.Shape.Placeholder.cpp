/*
 * Builds the placeholder in two steps: PlaceholderShapeXML writes the geometry as text, and
 * NewPlaceholderShape makes a shape of it and gives it a red outline.
 */
#include "KV.Shape.Placeholder.h"

#include "KV.Shape.Color.h"
#include "KV.Shape.DrawingML.PaintStyle.h"
#include "KV.Shape.DrawingML.Shape.h"
#include "KV.Shape.DrawingML.Utils.h"

String PlaceholderShapeXML() {
  // Coordinates are 0 or 1.
  auto Cmd = [](const char16_t* Name, int X, int Y) {
    const String N = Name;
    // Adding the coordinate to the character 0 gives its digit, which works for single digits
    // only.
    return u"<a:" + N + u"><a:pt x=\"" + String(1, char16_t(u'0' + X)) + u"\" y=\"" + String(1, char16_t(u'0' + Y)) +
           u"\"/></a:" + N + u">";
  };
  auto Path = [](const String& Commands) {
    // A path size of 1 by 1 makes the coordinates fractions of the shape, so 1 is its right or
    // bottom edge at any size.
    return u"<a:path w=\"1\" h=\"1\" fill=\"none\">" + Commands + u"</a:path>";
  };
  return String(u"<p:spPr xmlns:p=\"") + PresentationMLNamespace + u"\" xmlns:a=\"" + DrawingMLNamespace +
         u"\"><a:custGeom><a:avLst/><a:pathLst>" +
         Path(Cmd(u"moveTo", 0, 0) + Cmd(u"lnTo", 0, 1) + Cmd(u"lnTo", 1, 1) + Cmd(u"lnTo", 1, 0) + u"<a:close/>") +
         Path(Cmd(u"moveTo", 0, 0) + Cmd(u"lnTo", 1, 1)) + Path(Cmd(u"moveTo", 1, 0) + Cmd(u"lnTo", 0, 1)) +
         u"</a:pathLst></a:custGeom></p:spPr>";
}

Ref<IkvShape> NewPlaceholderShape() {
  Ref<IkvShape> Shape = NewDrawingMLShape(PlaceholderShapeXML());
  Ref<IkvShapePaintStyle> Style = DefaultShapePaintStyle();  // a clone already
  // The style is a clone, so these changes do not reach the default style.
  Style->SetStrokeColor(ShapeColorRGBA(255, 0, 0, 255));
  Style->SetStrokeSize(1.0f);
  SetShapePaintStyle(Shape, Style);
  return Shape;
}
