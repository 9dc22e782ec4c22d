// The outline that text elements wrap around a shape: the polygons of its filled paths, or
// for a shape without DrawingML geometry (or without filled paths) its text rectangle.
#pragma once

#include "KV.Shape.Intf.h"

// Null without a shape. A DrawingML shape's fills are turned into polygons by a 1 x 1
// memory renderer, which must support that ("Unexpected invalid renderer." otherwise).
// Without polygons the text rectangle is one closed polygon of five points: (left, top),
// (right, top), (right, bottom), (left, bottom), (left, top).
Ref<IkvPolygonWrap> NewShapePolygonWrap(const Ref<IkvShape>& Shape);
