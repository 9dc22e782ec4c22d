// The placeholder shape that stands in for a shape whose text is empty, does not parse or
// is not valid: a red box with both diagonals, one pixel wide, at the size it is given.
#pragma once

#include "KV.Shape.Intf.h"

// The p:spPr fragment of the placeholder: custom geometry with an empty adjust list and
// three unfilled paths of width and height 1 (the box, then the two diagonals).
String PlaceholderShapeXML();
// A new DrawingML shape of that geometry with its own paint style: a clone of the default
// style with stroke colour opaque red and stroke size 1.0.
Ref<IkvShape> NewPlaceholderShape();
