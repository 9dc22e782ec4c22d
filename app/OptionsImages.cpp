// Writes the two background pictures of the output options' sample slides, 1920 x 1080 JPEGs:
// a deep blue rising to violet with a glow at the upper right, and a dark teal sinking to
// night blue with a glow at the lower left. Run by the build, which puts them beside every
// program that builds themes.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "System.h"

namespace {

struct TRGB {
  double R, G, B;
};

// From Top to Bottom down the picture, lightened towards (GlowX, GlowY) (fractions).
bool WritePicture(const char* FileName, TRGB Top, TRGB Bottom, double GlowX, double GlowY) {
  constexpr int32_t W = 1920, H = 1080;
  TBitmapSurface Picture(W, H);
  for (int32_t Y = 0; Y < H; ++Y) {
    uint8_t* Row = Picture.Scanline(Y);
    const double T = double(Y) / (H - 1);
    for (int32_t X = 0; X < W; ++X) {
      const double DX = double(X) / W - GlowX, DY = (double(Y) / H - GlowY) * H / W;
      const double Glow = 0.55 * std::exp(-(DX * DX + DY * DY) * 6.0);
      auto Channel = [&](double A, double B) {
        const double V = A + (B - A) * T;
        return uint8_t(std::lround(std::fmin(255.0, V + (255.0 - V) * Glow)));
      };
      uint8_t* Px = Row + size_t(X) * 4;
      Px[0] = Channel(Top.B, Bottom.B);
      Px[1] = Channel(Top.G, Bottom.G);
      Px[2] = Channel(Top.R, Bottom.R);
      Px[3] = 255;
    }
  }
  TBitmapCodecSaveParams Params;
  Params.Quality = 92;
  return TBitmapCodecManager::SaveToFile(UTF8ToUTF16(FileName), Picture.Data(), &Params);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s optionsbk.jpg optionsbk2.jpg\n", argv[0]);
    return 2;
  }
  if (!WritePicture(argv[1], {18, 34, 92}, {84, 28, 110}, 0.8, 0.2) ||
      !WritePicture(argv[2], {8, 72, 76}, {14, 22, 58}, 0.2, 0.8)) {
    std::fprintf(stderr, "%s: the pictures could not be written\n", argv[0]);
    return 1;
  }
  return 0;
}
