// Test support: the demo form's section of colour controls (see KitDemo.h), made with the
// kit's control styles (the controls section's style book supplies them).
//
//   quad     the saturation/lightness plane of a blue hue with its marker;
//   grid     the swatches with the frame on the chosen one;
//   boxes    the swatch alone, a new/current pair side by side, a translucent swatch;
//   hex      the hex colour edit.
// The quad, the grid, the first box and the hex edit are one colour group, so they all
// show the grid's chosen swatch.
#pragma once

#include "FMX.Forms.h"
#include "FMX.Layouts.h"
#include "KVctrl.Color.Box.FMX.h"
#include "KVctrl.Color.Grid.FMX.h"
#include "KVctrl.Color.HexEdit.FMX.h"
#include "KVctrl.Color.Quad.FMX.h"

namespace lmrtest {

inline constexpr float KitDemoColorsWidth = 400;

// Fills Section (a column of the demo form, 28 units of title at its top) with the colour
// controls; Owner frees them.
inline void AddKitDemoColors(TComponent* Owner, TControl* Section) {
  RegisterKVColorControlClasses();
  auto Place = [&](auto* C, float X, float Y, float W, float H) {
    C->SetParent(Section);
    C->SetBounds(X, Y, W, H);
    return C;
  };
  const String Group = u"kitdemo_colors";
  auto* Quad = Place(new TkvColorQuad(Owner), 8, 36, 160, 160);
  Quad->SetGroupName(Group);
  auto* Grid = Place(new TkvColorGrid(Owner), 184, 36, 192, 128);
  Grid->SetGroupName(Group);
  auto* Box = Place(new TkvColorBox(Owner), 184, 176, 40, 24);
  Box->SetGroupName(Group);
  auto* Hex = Place(new TkvHexColorEdit(Owner), 232, 176, 120, 24);
  Hex->SetGroupName(Group);
  // Row 5 of column 3: a light blue, so the quad's hue is blue and the grid frames it.
  Grid->SetColorNoChange(Grid->CellColor(3, 5).ToAlphaColor() | 0xFF000000u);

  auto* New = Place(new TkvColorBox(Owner), 8, 212, 40, 24);
  New->SetStyleLookup(u"kv.color.box.left.style");
  New->SetColorNoChange(0xFFFF8000);
  auto* Current = Place(new TkvColorBox(Owner), 48, 212, 40, 24);
  Current->SetStyleLookup(u"kv.color.box.right.style");
  Current->SetColorNoChange(0xFF2060C0);
  auto* Translucent = Place(new TkvColorBox(Owner), 104, 212, 40, 24);
  Translucent->SetColorNoChange(0x8000A000);
}

}  // namespace lmrtest
