// TkvColorGrid: the swatch grid of the colour picker, 12 columns by 8 rows. Row 0 holds
// greys from white (column 0) to black (column 11); rows 1 … 7 hold twelve hues at
// saturation BaseSat and lightness BaseLum − 0.27 … BaseLum + 0.27. A grey swatch keeps the
// current hue when picked. The style's "selection" frames the swatch equal to the colour
// (shown only while the colour is opaque and matches one exactly), its "fillcolor" filled
// with the colour.
//
// Mouse as the quad: press, drag and release pick the swatch under the mouse (always
// opaque, with OnChange); hovering previews it through OnPreview, once per swatch.
// Style "kv.color.grid.style".
//
// Main thread only.
#pragma once

#include <array>
#include <functional>

#include "KVctrl.Color.Base.FMX.h"

class TShape;

using TkvColorGridPreviewEvent = std::function<void(TObject* Sender, const TkvColorHSLA& Color)>;

class TkvColorGrid : public TkvColorBaseCtrl {
 public:
  static constexpr int32_t ColCount = 12;
  static constexpr int32_t RowCount = 8;

  explicit TkvColorGrid(TComponent* AOwner);

  String GetDefaultStyleLookupName() const override { return u"kv.color.grid.style"; }
  bool PointInObjectLocal(float X, float Y) const override;
  void UpdateBitmap() override;

  float BaseLum() const { return FBaseLum; }
  void SetBaseLum(float Value);
  float BaseSat() const { return FBaseSat; }
  void SetBaseSat(float Value);

  // The colour a swatch gives (A 0: unused); a grey row cell takes the current hue.
  TkvColorHSLA CellColor(int32_t Col, int32_t Row) const;
  // The swatch under a local point, forced into the grid.
  void CellAt(float X, float Y, int32_t& Col, int32_t& Row) const;
  // The first swatch equal to Color; false when none.
  bool FindCell(const TkvColorHSLA& Color, int32_t& Col, int32_t& Row) const;
  TControl* Selection() const { return FSelection; }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  TkvColorGridPreviewEvent OnPreview;

 protected:
  void ApplyStyle() override;
  void FreeStyle() override;
  void PaintBitmap(TkvBitmap& ABitmap) override;
  void ColorChanged(TkvColorChangeFlags Flags, bool FireChange) override;
  TRectF DoGetUpdateRect() const override;

 private:
  void BuildColorArray();
  void PlaceSelection();
  void PickAt(float X, float Y, bool FireChange, bool Preview);

  TControl* FSelection = nullptr;
  TShape* FSelectionBK = nullptr;
  TSizeF FSelectionSize;
  float FBaseLum = 0.5f;
  float FBaseSat = 0.8f;
  float FColSize = 0;
  float FRowSize = 0;
  std::array<TkvColorHSLA, ColCount * RowCount> FColorArray{};
  TkvColorHSLA FLastPreviewColor;
};

void RegisterKVColorGridClasses();
