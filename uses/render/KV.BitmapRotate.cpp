#include "KV.BitmapRotate.h"

#include <cmath>
#include <cstring>

#include "KV.Types.h"

namespace {

// 16.15 fixed point: the step between neighbouring source positions.
constexpr int32_t kFixShift = 15;

struct TSrcPoint {
  int64_t X, Y;
};

}  // namespace

void RotateBitmapData(const TkvBitmapData& Dest, const TkvBitmapData& Src, int32_t Angle, bool Crop) noexcept {
  if (Dest.Width <= 0 || Dest.Height <= 0 || Src.Width <= 0 || Src.Height <= 0) return;
  if (!Dest.Data || !Src.Data) return;

  const int32_t l = Src.Width - 1, b = Src.Height - 1;
  // The region of Src (in its own coordinates) that Dest's first and last pixels stand for.
  int32_t Left, Top, Right, Bottom;
  if (Crop) {
    Left = 0;
    Top = 0;
    Right = l;
    Bottom = b;
  } else {
    Left = (Src.Width - Dest.Width) / 2;
    Top = (Src.Height - Dest.Height) / 2;
    Right = Left + Dest.Width - 1;
    Bottom = Top + Dest.Height - 1;
  }

  const float Rad = float(Angle) * kvDegToRad;
  const float c = std::cos(Rad), s = std::sin(Rad);
  const float cx = (float(l) - float(l) * c + float(b) * s) / 2;
  const float cy = (float(b) - float(l) * s - float(b) * c) / 2;
  // Rotation about the centre of Src, rounded to the nearest pixel (ties to even).
  auto SourceOf = [&](int32_t x, int32_t y) {
    return TSrcPoint{int64_t(std::nearbyint(float(x) * c - float(y) * s + cx)),
                     int64_t(std::nearbyint(float(x) * s + float(y) * c + cy))};
  };
  const TSrcPoint TL = SourceOf(Left, Top), TR = SourceOf(Right, Top), BL = SourceOf(Left, Bottom);

  // Dest's last pixel of a row (and of a column) lands on the region's last corner: the
  // corner-to-corner difference is spread over width - 1 (height - 1) steps.
  const int64_t StepsX = Dest.Width > 1 ? Dest.Width - 1 : 1;
  const int64_t StepsY = Dest.Height > 1 ? Dest.Height - 1 : 1;
  const int64_t PixDX = ((TR.X - TL.X) << kFixShift) / StepsX;
  const int64_t PixDY = ((TR.Y - TL.Y) << kFixShift) / StepsX;
  const int64_t RowDX = ((BL.X - TL.X) << kFixShift) / StepsY;
  const int64_t RowDY = ((BL.Y - TL.Y) << kFixShift) / StepsY;

  // Never more than a Dest pixel holds, should the formats differ.
  const int32_t Bpp = Src.BytesPerPixel < Dest.BytesPerPixel ? Src.BytesPerPixel : Dest.BytesPerPixel;
  int64_t RowX = TL.X << kFixShift, RowY = TL.Y << kFixShift;
  for (int32_t y = 0; y < Dest.Height; ++y, RowX += RowDX, RowY += RowDY) {
    uint8_t* D = Dest.GetScanLine(y);
    int64_t PX = RowX, PY = RowY;
    for (int32_t x = 0; x < Dest.Width; ++x, PX += PixDX, PY += PixDY, D += Dest.BytesPerPixel) {
      // Division rounds toward zero, as the shift of the fixed-point position is meant to.
      const int64_t SX = PX / (int64_t(1) << kFixShift), SY = PY / (int64_t(1) << kFixShift);
      if (SX < 0 || SX > l || SY < 0 || SY > b) continue;
      std::memcpy(D, Src.GetScanLine(int32_t(SY)) + SX * Bpp, size_t(Bpp));
    }
  }
}
