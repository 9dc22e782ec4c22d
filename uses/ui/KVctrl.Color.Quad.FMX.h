// TkvColorQuad: the saturation/lightness plane of the colour picker for the current hue.
// Saturation grows from 0 at the left edge to 1 at the right, lightness falls from 1 at
// the top to 0 at the bottom; the picture is rebuilt only when the hue or the size
// changes. The style's "colorpicker" element is the marker, centred on (S × width,
// (1 − L) × height) and filled (its "fillcolor") with the colour made opaque; the marker
// can be grabbed half its size beyond the edges, and the control repaints that far out.
//
// Mouse: a press, a drag and the release pick the colour under the mouse (with OnChange);
// hovering without a press only previews it through OnPreview. Style "kv.color.quad.style".
//
// Main thread only.
#pragma once

#include <functional>

#include "KVctrl.Color.Base.FMX.h"

class TBitmap;
class TShape;

using TkvColorQuadPreviewEvent = std::function<void(TObject* Sender, const TkvColorHSLA& Color)>;

class TkvColorQuad : public TkvColorBaseCtrl {
 public:
  explicit TkvColorQuad(TComponent* AOwner);

  String GetDefaultStyleLookupName() const override { return u"kv.color.quad.style"; }
  bool PointInObjectLocal(float X, float Y) const override;
  // The marker, its fill, its size (zero without a marker in the style).
  TControl* ColorPicker() const { return FColorPicker; }
  TShape* ColorPickerBK() const { return FColorPickerBK; }
  TSizeF ColorPickerSize() const { return FColorPickerSize; }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  TkvColorQuadPreviewEvent OnPreview;

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  void PaintBitmap(TkvBitmap& ABitmap) override;
  void ColorChanged(TkvColorChangeFlags Flags, bool FireChange) override;
  TRectF DoGetUpdateRect() const override;

 private:
  void PlaceMarker();
  void PickAt(float X, float Y, bool FireChange, bool Preview);

  TControl* FColorPicker = nullptr;
  TShape* FColorPickerBK = nullptr;
  TSizeF FColorPickerSize;
};

// Paints the quad's picture of hue H into Bitmap (each pixel (i, j) the opaque colour of
// (H, i / width, 1 − j / height)); shared with the benchmark.
void PaintColorQuadBitmap(TBitmap& Bitmap, float H);

// The whole picture of a control grown by Size on every side, in root coordinates.
TRectF GrownUpdateRect(const TControl& Control, const TRectF& Base, const TSizeF& Size);

void RegisterKVColorQuadClasses();
