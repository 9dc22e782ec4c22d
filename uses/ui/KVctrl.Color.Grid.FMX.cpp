#include "KVctrl.Color.Grid.FMX.h"

#include <algorithm>

#include "FMX.Objects.h"
#include "KV.Bitmap.h"
#include "KVctrl.Color.Quad.FMX.h"
#include "System.Math.h"
#include "System.TypInfo.h"

namespace {

// The hues of the columns in degrees and the lightness offsets of rows 1 … 7 in percent.
constexpr float SColumnHues[TkvColorGrid::ColCount] = {360, 339, 288, 255, 230, 208, 188, 162, 131, 85, 39, 24};
constexpr float SRowOffsets[TkvColorGrid::RowCount - 1] = {-27, -18, -9, 0, 9, 18, 27};

}  // namespace

TkvColorGrid::TkvColorGrid(TComponent* AOwner) : TkvColorBaseCtrl(AOwner) {
  RegisterKVColorGridClasses();
  BuildColorArray();
  SetStyleLookup(GetDefaultStyleLookupName());
}

void TkvColorGrid::BuildColorArray() {
  for (int32_t Col = 0; Col < ColCount; ++Col) {
    TkvColorHSLA& Grey = FColorArray[size_t(Col)];
    Grey = TkvColorHSLA();
    Grey.L = float(11 - Col) / 11;
    for (int32_t Row = 1; Row < RowCount; ++Row) {
      TkvColorHSLA& C = FColorArray[size_t(Row * ColCount + Col)];
      C = TkvColorHSLA();
      C.H = SColumnHues[Col] / 360;
      C.S = FBaseSat;
      C.L = SRowOffsets[Row - 1] / 100 + FBaseLum;
    }
  }
  // Each swatch equals exactly what its colour converts to, so FindCell finds a colour
  // that came in as RGB. The alpha stays 0: it is never used.
  for (TkvColorHSLA& C : FColorArray) {
    TkvColorHSLA N(HSLToAlphaColor(C.H, C.S, C.L));
    N.A = 0;
    C = N;
  }
}

TkvColorHSLA TkvColorGrid::CellColor(int32_t Col, int32_t Row) const {
  TkvColorHSLA C = FColorArray[size_t(Row * ColCount + Col)];
  if (Row == 0) {
    C.H = Hue();
    C.S = 0;
  }
  return C;
}

void TkvColorGrid::CellAt(float X, float Y, int32_t& Col, int32_t& Row) const {
  Col = FColSize > 0 ? int32_t(std::clamp<int64_t>(Trunc(X / FColSize), 0, ColCount - 1)) : 0;
  Row = FRowSize > 0 ? int32_t(std::clamp<int64_t>(Trunc(Y / FRowSize), 0, RowCount - 1)) : 0;
}

bool TkvColorGrid::FindCell(const TkvColorHSLA& Color, int32_t& Col, int32_t& Row) const {
  for (Row = 0; Row < RowCount; ++Row)
    for (Col = 0; Col < ColCount; ++Col) {
      const TkvColorHSLA& C = FColorArray[size_t(Row * ColCount + Col)];
      if (Row == 0 && (Color.S == 0 || Color.L == 0 || Color.L == 1) && C.L == Color.L) return true;
      if (C.H == Color.H && C.S == Color.S && C.L == Color.L) return true;
    }
  Col = Row = -1;
  return false;
}

void TkvColorGrid::UpdateBitmap() {
  FColSize = Width() / ColCount;
  FRowSize = Height() / RowCount;
  TkvColorBaseCtrl::UpdateBitmap();
  PlaceSelection();
}

void TkvColorGrid::PaintBitmap(TkvBitmap& ABitmap) {
  TBitmapData Data;
  if (!ABitmap.Map(TMapAccess::Write, Data)) return;
  // The cell sizes of the picture itself: the background may differ from the control.
  const float CW = float(Data.Width()) / ColCount;
  const float RH = float(Data.Height()) / RowCount;
  TAlphaColor Cells[RowCount][ColCount];
  for (int32_t Row = 0; Row < RowCount; ++Row)
    for (int32_t Col = 0; Col < ColCount; ++Col) {
      TkvColorHSLA C = CellColor(Col, Row);
      Cells[Row][Col] = HSLToAlphaColor(C.H, C.S, C.L);
    }
  for (int32_t j = 0; j < Data.Height(); ++j) {
    auto* Line = static_cast<uint32_t*>(Data.GetScanline(j));
    const int32_t Row = std::min<int32_t>(int32_t(float(j) / RH), RowCount - 1);
    for (int32_t i = 0; i < Data.Width(); ++i)
      Line[i] = Cells[Row][std::min<int32_t>(int32_t(float(i) / CW), ColCount - 1)];
  }
  ABitmap.Unmap(Data);
}

void TkvColorGrid::ApplyStyle() {
  TkvColorBaseCtrl::ApplyStyle();
  FSelection = nullptr;
  FSelectionBK = nullptr;
  if (FindStyleResource<TControl>(u"selection", FSelection)) {
    FSelection->SetAlign(TAlignLayout::None);
    FSelectionBK = dynamic_cast<TShape*>(FSelection->FindStyleResource(u"fillcolor"));
  }
  PlaceSelection();
  RecalcUpdateRect();
}

void TkvColorGrid::FreeStyle() {
  FSelection = nullptr;
  FSelectionBK = nullptr;
  TkvColorBaseCtrl::FreeStyle();
}

void TkvColorGrid::PlaceSelection() {
  FSelectionSize = TSizeF(FColSize, FRowSize);
  if (!FSelection) return;
  FSelection->SetSize(FSelectionSize.cx, FSelectionSize.cy);
  int32_t Col, Row;
  if (Alpha() != 1 || !FindCell(ColorHSLA(), Col, Row)) {
    FSelection->SetVisible(false);
  } else {
    FSelection->Position()->SetPoint(TPointF(float(Col) * FColSize, float(Row) * FRowSize));
    FSelection->SetVisible(true);
  }
  if (FSelectionBK) {
    FSelectionBK->Fill()->SetKind(TBrushKind::Solid);
    FSelectionBK->Fill()->SetColor(Color() | 0xFF000000u);
  }
}

void TkvColorGrid::ColorChanged(TkvColorChangeFlags Flags, bool FireChange) {
  TkvColorBaseCtrl::ColorChanged(Flags, FireChange);
  PlaceSelection();
}

TRectF TkvColorGrid::DoGetUpdateRect() const {
  return GrownUpdateRect(*this, TkvColorBaseCtrl::DoGetUpdateRect(), FSelectionSize);
}

bool TkvColorGrid::PointInObjectLocal(float X, float Y) const {
  const float MW = FSelectionSize.cx / 2;
  const float MH = FSelectionSize.cy / 2;
  return X > -MW && X < Width() + MW && Y > -MH && Y < Height() + MH;
}

void TkvColorGrid::SetBaseLum(float Value) {
  if (Value == FBaseLum) return;
  FBaseLum = Value;
  UpdateBitmap();
}

void TkvColorGrid::SetBaseSat(float Value) {
  if (Value == FBaseSat) return;
  FBaseSat = Value;
  UpdateBitmap();
}

void TkvColorGrid::PickAt(float X, float Y, bool FireChange, bool Preview) {
  int32_t Col, Row;
  CellAt(X, Y, Col, Row);
  const TkvColorHSLA Cell = CellColor(Col, Row);
  if (!Preview) {
    SetColors(Cell.H, Cell.S, Cell.L, 1, FireChange);
    return;
  }
  if (!OnPreview) return;
  const TkvColorHSLA C = TkvColorHSLA::Create(Cell.H, Cell.S, Cell.L, 1);
  if (C == FLastPreviewColor) return;
  FLastPreviewColor = C;
  OnPreview(this, C);
}

void TkvColorGrid::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  PickAt(X, Y, true, false);
  TkvColorBaseCtrl::MouseDown(Button, Shift, X, Y);
}

void TkvColorGrid::MouseMove(TShiftState Shift, float X, float Y) {
  PickAt(X, Y, true, !Pressed());
  TkvColorBaseCtrl::MouseMove(Shift, X, Y);
}

void TkvColorGrid::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  PickAt(X, Y, true, false);
  TkvColorBaseCtrl::MouseUp(Button, Shift, X, Y);
}

void RegisterKVColorGridClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVColorBaseClasses();
  Publish<TkvColorGrid, TkvColorBaseCtrl>()
      .Float(u"BaseLum", &TkvColorGrid::BaseLum, &TkvColorGrid::SetBaseLum, 0.5)
      .Float(u"BaseSat", &TkvColorGrid::BaseSat, &TkvColorGrid::SetBaseSat, double(0.8f));
  RegisterClass<TkvColorGrid>(u"TkvColorGrid");
}
