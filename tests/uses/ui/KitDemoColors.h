// Test support: the demo form's section of colour controls (see KitDemo.h), made with the
// kit's control styles (the controls section's style book supplies them).
//
//   quad     the saturation/lightness plane of a blue hue with its marker;
//   grid     the swatches with the frame on the chosen one;
//   boxes    the swatch alone, a new/current pair side by side, a translucent swatch;
//   hex      the hex colour edit.
// The quad, the grid, the first box and the hex edit are one colour group, so they all
// show the grid's chosen swatch.
//
// RenderKitDemoColorPicker opens the colour picker under a button of a small form, with
// "None" and opacity offered, on each of its pages in turn, and writes the open popup to
// <Prefix>-swatches.png, -spectrum.png and -values.png, the first also as <Prefix>.png,
// and the custom colour form as it shows to <Prefix>-custom.png.
#pragma once

#include <string>
#include <vector>

#include "KVctrl.Button.FMX.h"
#include "KVctrl.Popup.FMX.h"
#include "LMframe.ColorPicker.FMX.h"
#include "System.Thread.h"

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

// The pictures' sizes (width, height) as written, for the caller to check.
inline std::vector<TSize> RenderKitDemoColorPicker(const std::string& Prefix) {
  RegisterLMframeColorPickerClasses();
  RegisterKVFormsClasses();
  std::vector<TSize> Sizes;
  std::unique_ptr<TkvForm> Host(TCommonCustomForm::CreateNew<TkvForm>(nullptr));
  Host->SetBoundsF(100, 100, 400, 500);
  Host->Show();
  auto* Target = new TControl(Host.get());
  Target->SetParent(Host.get());
  Target->SetBounds(20, 20, 80, 24);
  const char* Pages[] = {"swatches", "spectrum", "values"};
  for (int32_t Page = 0; Page < 3; ++Page) {
    std::unique_ptr<TFrame_ColorPicker> F(TFrame::Create<TFrame_ColorPicker>(nullptr));
    TFrame_BasePopup::AdoptFrame(F.get(), Host.get());
    F->SetSelectedColor(0xFF3A7BD5);
    F->FitToContent();
    TFrame_ColorPicker* Raw = F.get();
    TThread::ForceQueue(nullptr, [Raw, Page, &Pages, &Prefix, &Sizes] {
      TCustomPopupForm* W = Raw->Popup_Main->PopupForm();
      if (W) {
        W->PaintRects({TRectF(0, 0, float(W->Width()), float(W->Height()))});
        TkvButton* Buttons[] = {Raw->Button_Swatches, Raw->Button_Spectrum, Raw->Button_Values};
        Buttons[Page]->Click();
        W->Invalidate();
        W->PaintUpdateRects();
        const std::string Name = Prefix + "-" + Pages[Page] + ".png";
        W->Buffer()->SaveToFile(UTF8ToUTF16(Name));
        if (Page == 0) W->Buffer()->SaveToFile(UTF8ToUTF16(Prefix + ".png"));
        Sizes.push_back(TSize(W->Buffer()->Width(), W->Buffer()->Height()));
      }
      Raw->SetPopupResult(mrCancel);
    });
    F->Popup(Target, TPlacement::Bottom, false);
  }
  std::unique_ptr<TForm_CustomColorPicker> Custom(TForm_CustomColorPicker::CreatePicker(Host.get(), 0xFF3A7BD5));
  Custom->Show();
  Custom->Invalidate();
  Custom->PaintUpdateRects();
  Custom->Buffer()->SaveToFile(UTF8ToUTF16(Prefix + "-custom.png"));
  Sizes.push_back(TSize(Custom->Buffer()->Width(), Custom->Buffer()->Height()));
  Custom->Hide();
  return Sizes;
}

}  // namespace lmrtest
