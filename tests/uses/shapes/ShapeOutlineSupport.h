// Shape tests against the DrawingML formulas' own outline: figures of points worked out
// from a preset's formulas in the test (curves and arcs sampled finely), filled by the
// even-odd rule at 4 × 4 samples a pixel, compared with what the renderer painted, and
// drawn beside it into test-output/shapes/ in the build folder for a person to look at.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "KV.Bitmap.Agg.FMX.h"
#include "System.SysUtils.h"
#include "TestPixels.h"

namespace shapetest {

struct TFigurePoint {
  double X, Y;
};
using TFigure = std::vector<TFigurePoint>;
using TOutline = std::vector<TFigure>;

// The points of the elliptical arc about (CX, CY) from angle A0 by Swing (radians, y
// down, the ellipse's own angles), appended to F.
inline void AddEllipseArc(TFigure& F, double CX, double CY, double RX, double RY, double A0, double Swing) {
  const int N = std::max(2, int(std::fabs(Swing) / (std::numbers::pi / 360)) + 1);
  for (int I = 0; I <= N; ++I) {
    const double A = A0 + Swing * I / N;
    F.push_back({CX + RX * std::cos(A), CY + RY * std::sin(A)});
  }
}

// The points of the cubic from the figure's last point, appended.
inline void AddCubic(TFigure& F, TFigurePoint P1, TFigurePoint P2, TFigurePoint P3) {
  const TFigurePoint P0 = F.back();
  for (int I = 1; I <= 64; ++I) {
    const double t = I / 64.0, u = 1 - t;
    F.push_back({u * u * u * P0.X + 3 * u * u * t * P1.X + 3 * u * t * t * P2.X + t * t * t * P3.X,
                 u * u * u * P0.Y + 3 * u * u * t * P1.Y + 3 * u * t * t * P2.Y + t * t * t * P3.Y});
  }
}

// The outline's coverage of each pixel of a W × H picture, 0 to 1, row by row: at each
// sample row the figures' crossings, sorted; a sample is inside after an odd number.
inline std::vector<double> Coverage(const TOutline& O, int32_t W, int32_t H) {
  std::vector<double> C(size_t(W) * size_t(H), 0);
  std::vector<double> Cross;
  for (int32_t Y = 0; Y < H; ++Y)
    for (int SY = 0; SY < 4; ++SY) {
      const double SampleY = Y + (SY + 0.5) / 4;
      Cross.clear();
      for (const TFigure& F : O)
        for (size_t I = 0, J = F.size() - 1; I < F.size(); J = I++) {
          const TFigurePoint &A = F[I], &B = F[J];
          if ((A.Y > SampleY) != (B.Y > SampleY)) Cross.push_back((B.X - A.X) * (SampleY - A.Y) / (B.Y - A.Y) + A.X);
        }
      std::sort(Cross.begin(), Cross.end());
      for (int32_t X = 0; X < W; ++X)
        for (int SX = 0; SX < 4; ++SX) {
          const double SampleX = X + (SX + 0.5) / 4;
          const size_t Before = size_t(std::lower_bound(Cross.begin(), Cross.end(), SampleX) - Cross.begin());
          if (Before % 2) C[size_t(Y) * size_t(W) + size_t(X)] += 1.0 / 16;
        }
    }
  return C;
}

// How far a picture's alpha is from the outline's coverage: the summed difference, in
// pixels, and the area of what either covers.
struct TOutlineMatch {
  double Difference = 0;
  double Union = 0;
  std::vector<double> Want, Got;  // the outline's coverage and the picture's alpha
  double IoU() const { return Union > 0 ? 1 - Difference / Union : 1; }
};

inline std::vector<double> Alphas(TBitmap& B) {
  std::vector<double> A(size_t(B.Width()) * size_t(B.Height()));
  TBitmapData D;
  EXPECT_TRUE(B.TBitmap::Map(TMapAccess::Read, D));
  for (int32_t Y = 0; Y < B.Height(); ++Y)
    for (int32_t X = 0; X < B.Width(); ++X) {
      uint32_t P;
      std::memcpy(&P, D.GetPixelAddr(X, Y), 4);
      A[size_t(Y) * size_t(B.Width()) + size_t(X)] = (P >> 24) / 255.0;
    }
  B.TBitmap::Unmap(D);
  return A;
}

// Compares the picture with the outline and writes both side by side (the picture as it is
// on white on the left, the outline in grey on the right) to test-output/shapes/Name.png.
inline TOutlineMatch CompareWithOutline(TBitmap& Picture, const TOutline& O, const std::string& Name) {
  const int32_t W = Picture.Width(), H = Picture.Height();
  const std::vector<double> Want = Coverage(O, W, H), Got = Alphas(Picture);
  TOutlineMatch M;
  M.Want = Want;
  M.Got = Got;
  for (size_t I = 0; I < Want.size(); ++I) {
    M.Difference += std::fabs(Got[I] - Want[I]);
    M.Union += std::max(Got[I], Want[I]);
  }
  TkvBitmapAgg Sheet(2 * W + 8, H);
  TBitmapData S, P;
  EXPECT_TRUE(Sheet.TBitmap::Map(TMapAccess::Write, S));
  EXPECT_TRUE(Picture.TBitmap::Map(TMapAccess::Read, P));
  for (int32_t Y = 0; Y < H; ++Y)
    for (int32_t X = 0; X < 2 * W + 8; ++X) {
      uint32_t Out = 0xFFFFFFFFu;
      if (X < W) {
        uint32_t Px;
        std::memcpy(&Px, P.GetPixelAddr(X, Y), 4);
        // Premultiplied over white.
        const uint32_t A = Px >> 24;
        auto Over = [&](int Shift) { return std::min<uint32_t>(255, ((Px >> Shift) & 0xFF) + 255 - A) << Shift; };
        Out = 0xFF000000u | Over(16) | Over(8) | Over(0);
      } else if (X >= W + 8) {
        const uint32_t G = 255 - uint32_t(std::lround(Want[size_t(Y) * size_t(W) + size_t(X - W - 8)] * 191));
        Out = 0xFF000000u | G << 16 | G << 8 | G;
      }
      std::memcpy(S.GetPixelAddr(X, Y), &Out, 4);
    }
  Picture.TBitmap::Unmap(P);
  Sheet.TBitmap::Unmap(S);
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "shapes";
  std::filesystem::create_directories(Dir);
  Sheet.SaveToFile(UTF8ToUTF16((Dir / (Name + ".png")).string()));
  return M;
}

}  // namespace shapetest
