#include "FMX.Types.h"

#include <cstring>

#include "FMX.PixelFormats.h"

TAlphaColor TBitmapData::GetPixel(int32_t X, int32_t Y) const noexcept {
  return PixelToAlphaColor(GetPixelAddr(X, Y), FPixelFormat);
}

void TBitmapData::SetPixel(int32_t X, int32_t Y, TAlphaColor Color) noexcept {
  AlphaColorToPixel(Color, GetPixelAddr(X, Y), FPixelFormat);
}

void TBitmapData::Copy(const TBitmapData& Source) noexcept {
  const int32_t Bytes = BytesPerLine();
  for (int32_t Row = 0; Row < FHeight; ++Row)
    std::memcpy(GetScanline(Row), Source.GetScanline(Row), size_t(Bytes));
}
