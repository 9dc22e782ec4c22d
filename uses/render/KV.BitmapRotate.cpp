#include "KV.BitmapRotate.h"

#include <cmath>
#include <cstring>

#include "KV.Types.h"

namespace {

// Fixed point with 20 fractional bits: the step between neighbouring source positions.
constexpr int32_t kFixShift = 20;

struct TSrcPoint {
  double X, Y;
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

  const double Rad = double(Angle) * double(kvDegToRad);
  const double c = std::cos(Rad), s = std::sin(Rad);
  const double cx = (double(l) - double(l) * c + double(b) * s) / 2;
  const double cy = (double(b) - double(l) * s - double(b) * c) / 2;
  // Rotation about the centre of Src. The corners are kept exact and each pixel's position is
  // rounded to the nearest source pixel on its own: corners rounded first (and positions then
  // cut toward zero) put the last row or column of a destination that lies inside the turned
  // source a pixel outside it, and left it unfilled.
  auto SourceOf = [&](int32_t x, int32_t y) {
    return TSrcPoint{double(x) * c - double(y) * s + cx, double(x) * s + double(y) * c + cy};
  };
  const TSrcPoint TL = SourceOf(Left, Top), TR = SourceOf(Right, Top), BL = SourceOf(Left, Bottom);
  const auto Fix = [](double V) { return int64_t(std::llround(V * double(int64_t(1) << kFixShift))); };

  // Dest's last pixel of a row (and of a column) lands on the region's last corner: the
  // corner-to-corner difference is spread over width - 1 (height - 1) steps.
  const double StepsX = Dest.Width > 1 ? Dest.Width - 1 : 1;
  const double StepsY = Dest.Height > 1 ? Dest.Height - 1 : 1;
  const int64_t PixDX = Fix((TR.X - TL.X) / StepsX);
  const int64_t PixDY = Fix((TR.Y - TL.Y) / StepsX);
  const int64_t RowDX = Fix((BL.X - TL.X) / StepsY);
  const int64_t RowDY = Fix((BL.Y - TL.Y) / StepsY);

  // Never more than a Dest pixel holds, should the formats differ.
  const int32_t Bpp = Src.BytesPerPixel < Dest.BytesPerPixel ? Src.BytesPerPixel : Dest.BytesPerPixel;
  // Half a pixel ahead, so that the shift below rounds to the nearest pixel.
  const int64_t Half = int64_t(1) << (kFixShift - 1);
  int64_t RowX = Fix(TL.X) + Half, RowY = Fix(TL.Y) + Half;
  for (int32_t y = 0; y < Dest.Height; ++y, RowX += RowDX, RowY += RowDY) {
    uint8_t* D = Dest.GetScanLine(y);
    int64_t PX = RowX, PY = RowY;
    for (int32_t x = 0; x < Dest.Width; ++x, PX += PixDX, PY += PixDY, D += Dest.BytesPerPixel) {
      // The arithmetic shift rounds down, also below zero.
      const int64_t SX = PX >> kFixShift, SY = PY >> kFixShift;
      if (SX < 0 || SX > l || SY < 0 || SY > b) continue;
      std::memcpy(D, Src.GetScanLine(int32_t(SY)) + SX * Bpp, size_t(Bpp));
    }
  }
}
