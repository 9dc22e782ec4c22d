/*
 * Turns a list of colour stops into pixels. A gradient type is mapped to an angle, the bitmap
 * overload maps the pixels, and the view overload normalises the angle, then paints directly for
 * multiples of 90 or goes through a turned work bitmap. Either way each stop becomes a band,
 * painted in turn, with one colour computed per row or column position. Positions that no band
 * covers are not written by the band painting.
 */
#include "KV.BitmapGradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "FMX.PixelFormats.h"
#include "KV.Bitmap.h"
#include "KV.BitmapRotate.h"
#include "System.Math.h"

namespace {

// A band as painted: fractions and colours after any reversal.
struct TBand {
  TAlphaColor C0, C1;
  float Start, End;
  TkvGradientRamp Ramp;
};

uint8_t Channel(TAlphaColor C, int Shift) noexcept { return uint8_t(C >> Shift); }

// The colour at t (0..1) from C0 to C1, every channel alpha included, rounded (ties to
// even), premultiplied.
TAlphaColor ColorAt(TAlphaColor C0, TAlphaColor C1, double t) {
  TAlphaColor R = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const double a = Channel(C0, Shift), b = Channel(C1, Shift);
    // Channels are interpolated before alpha is multiplied in. From 0 to 255 at t = 0.5 gives
    // 127.5, stored as 128.
    const int64_t V = Round(a - (a - b) * t);
    R |= TAlphaColor(uint8_t(V < 0 ? 0 : V > 255 ? 255 : V)) << Shift;
  }
  return PremultiplyAlpha(R);
}

// Paints one band along the view's rows (Rows) or columns.
void PaintBand(const TkvBitmapData& V, const TBand& Band, bool Rows) {
  const int32_t N = Rows ? V.Height : V.Width;
  // Both ends truncate alike, so bands sharing a fraction meet without gap or overlap: with N =
  // 100, 0..0.5 and 0.5..1 fill 0-49 and 50-99. Steps run from 1 to Count, so the last position
  // gets exactly C1 and the first is already one step past C0.
  int64_t First = int64_t(std::trunc(double(N) * double(Band.Start)));
  const int64_t Last = int64_t(std::trunc(double(N) * double(Band.End)));
  const int64_t Count = Last - First;
  int64_t i = 1;
  // Steps before the picture are skipped, not squeezed in: N = 100 with a band from -0.1 to 0.5
  // gives First -10 and Count 60, so position 0 gets step 11 of 60.
  if (First < 0) {
    i = 1 - First;
    First = 0;
  }
  const int32_t Bpp = V.BytesPerPixel;
  auto ColorOf = [&](int64_t Step) {
    double t = double(Step) / double(Count);
    // At t = 0.5 grSin gives about 0.71 and grSinRev about 0.29; both still end at 1.
    if (Band.Ramp == grSin)
      t = std::sin(t * std::numbers::pi / 2);
    else if (Band.Ramp == grSinRev)
      t = 1 - std::sin((1 - t) * std::numbers::pi / 2);
    return ColorAt(Band.C0, Band.C1, t);
  };
  if (Rows) {
    uint8_t Pixel[16];
    for (int64_t Pos = First; i <= Count && Pos < N; ++i, ++Pos) {
      AlphaColorToPixel(ColorOf(i), Pixel, V.FPixelFormat);
      uint8_t* P = V.GetScanLine(int32_t(Pos));
      for (int32_t X = 0; X < V.Width; ++X, P += Bpp) std::memcpy(P, Pixel, size_t(Bpp));
    }
    return;
  }
  // Columns: the band's part of one row is built once and copied into every row.
  const int64_t Span = std::min<int64_t>(Count - i + 1, N - First);
  // A band wholly past the edge gives a negative span, which must not reach the size_t conversion
  // below.
  if (Span <= 0) return;
  std::vector<uint8_t> Row(size_t(Span * Bpp));
  for (int64_t k = 0; k < Span; ++k) AlphaColorToPixel(ColorOf(i + k), Row.data() + k * Bpp, V.FPixelFormat);
  for (int32_t Y = 0; Y < V.Height; ++Y) std::memcpy(V.GetScanLine(Y) + First * Bpp, Row.data(), Row.size());
}

void PaintStops(const TkvBitmapData& V, const TkvGradientColors& Colors, int32_t Angle) {
  const bool Reverse = Angle == 90 || Angle == 180;
  const bool Rows = Angle == 90 || Angle == 270;
  const int32_t Count = Colors.Count();
  for (int32_t k = 0; k < Count; ++k) {
    const TkvGradientColor& G = *Colors.GetItems(Reverse ? Count - 1 - k : k);
    TBand Band{G.ColorFrom, G.ColorTo, G.PercentFrom, G.PercentTo, G.Ramp};
    if (Reverse) {
      // Mirroring turns 0.2..0.5 into 0.5..0.8. The sine ramps swap because 1 - f(1 - t) of one is
      // the other.
      Band = {G.ColorTo, G.ColorFrom, 1 - G.PercentTo, 1 - G.PercentFrom,
              G.Ramp == grSin      ? grSinRev
              : G.Ramp == grSinRev ? grSin
                                   : grLinear};
    }
    // A narrow band can pass this test and still truncate to Count 0; PaintBand then returns
    // before dividing by it.
    if (Band.End <= Band.Start) continue;
    PaintBand(V, Band, Rows);
  }
}

}  // namespace

void TkvGradientColor::Assign(const TkvGradientColor& Src) noexcept {
  ColorFrom = Src.ColorFrom;
  ColorTo = Src.ColorTo;
  PercentFrom = Src.PercentFrom;
  PercentTo = Src.PercentTo;
  Ramp = Src.Ramp;
}

void TkvGradientColors::Assign(const TkvGradientColors& Src) {
  // Clearing first would destroy the stops about to be copied.
  if (&Src == this) return;
  Clear();
  for (const auto& G : Src.FList) {
    auto C = std::make_unique<TkvGradientColor>();
    C->Assign(*G);
    FList.push_back(std::move(C));
  }
}

void TkvGradientColors::AddColor(TAlphaColor ColorFrom, TAlphaColor ColorTo, float PercentFrom, float PercentTo,
                                 TkvGradientRamp Ramp) {
  auto C = std::make_unique<TkvGradientColor>();
  C->ColorFrom = ColorFrom;
  C->ColorTo = ColorTo;
  C->PercentFrom = PercentFrom;
  C->PercentTo = PercentTo;
  C->Ramp = Ramp;
  FList.push_back(std::move(C));
}

void TkvGradientColors::AddTColor(TColor ColorFrom, TColor ColorTo, float PercentFrom, float PercentTo,
                                  TkvGradientRamp Ramp) {
  AddColor(GDIColorToAlphaColor(ColorFrom), GDIColorToAlphaColor(ColorTo), PercentFrom, PercentTo, Ramp);
}

void DrawGradientAtAngle(const TkvBitmapData& View, const TkvGradientColors& Colors, int32_t Angle) {
  if (View.Width <= 0 || View.Height <= 0 || !View.Data) return;
  Angle %= 360;
  // The remainder keeps the sign of a negative angle: -90 becomes 270.
  if (Angle < 0) Angle += 360;
  if (Angle % 90 == 0) {
    PaintStops(View, Colors, Angle);
    return;
  }
  // Painted across a work bitmap that holds the whole turned picture, then turned in.
  int32_t a = Angle % 180;
  // Folding to 0..90 keeps sine and cosine from going negative, so the sizes below are bounding
  // sizes: 200 x 100 at 30 degrees needs 223 x 187.
  if (a > 90) a = 180 - a;
  const float c = std::cos(float(a) * kvDegToRad), s = std::sin(float(a) * kvDegToRad);
  const int32_t W = int32_t(Round(float(View.Width) * c + float(View.Height) * s));
  const int32_t H = int32_t(Round(float(View.Width) * s + float(View.Height) * c));
  std::unique_ptr<TkvBitmap> Work = TkvBitmap::CreateBitmap(btLocal, W, H);
  TBitmapData D;
  if (!Work->Map(TMapAccess::Write, D)) return;
  try {
    const TkvBitmapData WorkView = TkvBitmapData::Create(D);
    // An off-grid angle matches neither test in PaintStops, so the stops run left to right here
    // and the rotation alone supplies the direction.
    PaintStops(WorkView, Colors, Angle);
    RotateBitmapData(View, WorkView, Angle, false);
  } catch (...) {
    Work->Unmap(D);
    throw;
  }
  Work->Unmap(D);
}

void DrawGradientAtAngle(TkvBitmap& Bitmap, const TkvGradientColors& Colors, int32_t Angle) {
  TBitmapData D;
  if (!Bitmap.Map(TMapAccess::Write, D)) return;
  try {
    DrawGradientAtAngle(TkvBitmapData::Create(D), Colors, Angle);
  } catch (...) {
    // Painting can throw, for instance when allocating; the mapping must be closed before the
    // exception leaves.
    Bitmap.Unmap(D);
    throw;
  }
  Bitmap.Unmap(D);
}

void DrawGradientByType(TkvBitmap& Bitmap, const TkvGradientColors& Colors, int32_t Type) {
  static constexpr int32_t Angles[] = {270, 0, 45, 135};
  if (Type < 0 || Type > 3) return;
  DrawGradientAtAngle(Bitmap, Colors, Angles[Type]);
}
