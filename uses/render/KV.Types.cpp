/*
 * Does the geometry, colour and aspect-ratio arithmetic on plain values, with no state beyond the
 * flip flags of a rectangle. A rectangle is an origin plus a signed width and height, and the sign
 * gives the direction of the axis, so fitting and combining first check that two rectangles run
 * the same way. The fitting functions compare aspect ratios rounded to a given number of digits,
 * then shrink or enlarge the content and centre it. Rotations share one convention, degrees that
 * turn counter-clockwise with Y pointing down, which the matrix builders reach by passing 360
 * minus the angle.
 */
#include "KV.Types.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "KV.Utils.h"
#include "System.Math.h"
#include "System.SysUtils.h"

namespace {

float Rad(float Degrees) noexcept { return Degrees * kvDegToRad; }

// Precision counts decimals and is negated for RoundToDigits: 16/9 at Precision 3 becomes 1.778.
double RoundAt(double X, int32_t Precision) { return RoundToDigits(X, int8_t(-Precision)); }

// Rotation about C by Angle degrees: positive turns counter-clockwise on screen.
TPointF RotateAbout(const TPointF& P, const TPointF& C, float Angle) noexcept {
  // With Y pointing down, the point (1, 0) turned by 90 about (0, 0) lands at (0, -1), above the
  // centre.
  const float A = Rad(Angle);
  const float S = std::sin(A), Co = std::cos(A);
  const float DX = P.X - C.X, DY = P.Y - C.Y;
  return {C.X + DX * Co + DY * S, C.Y - DX * S + DY * Co};
}

// Moves C to the origin, rotates and moves back, in that order; without the two translations the
// turn would be about (0, 0). The angle is passed as 360 - Angle so that the matrix turns the same
// way as RotateAbout.
TMatrix RotationMatrixAbout(int32_t Angle, const TPointF& C) noexcept {
  return TMatrix::CreateTranslation(-C.X, -C.Y) * TMatrix::CreateRotation(Rad(float(360 - Angle))) *
         TMatrix::CreateTranslation(C.X, C.Y);
}

int32_t I32(int64_t V) noexcept { return int32_t(V); }

}  // namespace

// ---------------------------------------------------------------------------
// TkvVectorRectF
// ---------------------------------------------------------------------------

bool operator==(const TkvVectorRectF& A, const TkvVectorRectF& B) noexcept {
  return SameCoordinate(A.Left, B.Left) && SameCoordinate(A.Top, B.Top) && SameCoordinate(A.Width, B.Width) &&
         SameCoordinate(A.Height, B.Height);
}

TkvVectorRectF operator*(const TkvVectorRectF& R, float Factor) noexcept {
  TkvVectorRectF Res = R;
  Res.Left *= Factor, Res.Top *= Factor, Res.Width *= Factor, Res.Height *= Factor;
  return Res;
}

TkvVectorRectF operator/(const TkvVectorRectF& R, float Scalar) noexcept {
  TkvVectorRectF Res = R;
  Res.Left /= Scalar, Res.Top /= Scalar, Res.Width /= Scalar, Res.Height /= Scalar;
  return Res;
}

// Position and size are rounded separately, so the size does not change as the rectangle moves by
// fractions. The right edge can therefore differ from the rounded right edge: Left 0.4 and Width
// 0.4 give 0 to 0, although 0.8 alone would round to 1.
TRect TkvVectorRectF::ToRect() const noexcept {
  const int32_t L = I32(::Round(Left)), T = I32(::Round(Top));
  return {L, T, L + I32(::Round(Width)), T + I32(::Round(Height))};
}

// Rounds the size up by itself as well: Left 0.5 and Width 1.2 give 1 to 3, not 1 to 2.
TRect TkvVectorRectF::Ceiling() const noexcept {
  const int32_t L = int32_t(std::ceil(Left)), T = int32_t(std::ceil(Top));
  return {L, T, L + int32_t(std::ceil(Width)), T + int32_t(std::ceil(Height))};
}

// Cuts towards zero, unlike Floor: a Left of -1.5 becomes -1 here and -2 there.
TRect TkvVectorRectF::Truncate() const noexcept {
  const int32_t L = int32_t(Left), T = int32_t(Top);
  return {L, T, L + int32_t(Width), T + int32_t(Height)};
}

TRect TkvVectorRectF::Round() const noexcept { return ToRect(); }

TRect TkvVectorRectF::Floor() const noexcept {
  const int32_t L = int32_t(std::floor(Left)), T = int32_t(std::floor(Top));
  return {L, T, L + int32_t(std::floor(Width)), T + int32_t(std::floor(Height))};
}

// An empty rectangle has no direction and matches any other; otherwise the signs of both extents
// must agree.
bool TkvVectorRectF::SameCoordinateSystem(const TkvVectorRectF& R) const noexcept {
  if (IsEmpty() || R.IsEmpty()) return true;
  if ((Width < 0) != (R.Width < 0)) return false;
  if ((Height < 0) != (R.Height < 0)) return false;
  return true;
}

// Makes both extents non-negative while covering the same area: Top 10 with Height -4 becomes Top
// 6 with Height 4. The flags record which axes were turned and are set afresh on each call, so
// normalizing twice forgets the first flip and UndoNormalizeRect then restores nothing.
void TkvVectorRectF::NormalizeRect() noexcept {
  if (Top > GetBottom()) {
    Top = GetBottom();
    Height = -Height;
    FYFlipped = true;
  } else {
    FYFlipped = false;
  }
  if (Left > GetRight()) {
    Left = GetRight();
    Width = -Width;
    FXFlipped = true;
  } else {
    FXFlipped = false;
  }
}

// The edge is read before the extent changes sign: Top 6 with Height 4 goes back to Top 10 with
// Height -4. Clearing the flag makes a second call do nothing.
void TkvVectorRectF::UndoNormalizeRect() noexcept {
  if (FXFlipped) {
    Left = GetRight();
    Width = -Width;
    FXFlipped = false;
  }
  if (FYFlipped) {
    Top = GetBottom();
    Height = -Height;
    FYFlipped = false;
  }
}

void TkvVectorRectF::AddDistance(const TkvVectorRectF& D) noexcept {
  Left += D.Left, Top += D.Top, Width += D.Width, Height += D.Height;
}

bool TkvVectorRectF::EqualsTo(const TkvVectorRectF& R, float Epsilon) const noexcept {
  return std::fabs(Left - R.Left) <= Epsilon && std::fabs(Top - R.Top) <= Epsilon &&
         std::fabs(Width - R.Width) <= Epsilon && std::fabs(Height - R.Height) <= Epsilon;
}

TkvVectorRectF TkvVectorRectF::FitInto(const TkvVectorRectF& Area, int32_t Precision) const {
  return FitInto(Area, arMaintain, Precision);
}

// The fitting is worked out on absolute sizes and the direction of Area is put back at the end. An
// empty rectangle comes back unchanged, while an empty Area or one that runs the other way gives
// Empty().
TkvVectorRectF TkvVectorRectF::FitInto(const TkvVectorRectF& Area, TAspectRatio AspectRatioFlag,
                                       int32_t Precision) const {
  if (IsEmpty()) return *this;
  if (Area.IsEmpty() || !SameCoordinateSystem(Area)) return Empty();
  const float aw = std::fabs(Area.Width), ah = std::fabs(Area.Height);
  const float cw = std::fabs(Width), ch = std::fabs(Height);
  if ((aw == cw && ah == ch) || AspectRatioFlag == arStretch) return Area;
  // Ratios that agree after rounding count as equal and Area is filled completely, which avoids
  // thin strips at the edges at the price of a slight distortion. A lower Precision widens that
  // tolerance.
  if (RoundAt(double(aw) / ah, Precision) == RoundAt(double(cw) / ch, Precision)) return Area;

  TkvVectorRectF Res;
  // Compares the ratios by cross-multiplying: content 200 x 100 in an area 100 x 100 gives 20000 >
  // 10000, so it is the wider one.
  const bool Wider = double(cw) * ah > double(ch) * aw;
  if (AspectRatioFlag == arZoom) {
    if (Wider) {
      // Zoom covers the whole area and overshoots on one axis: content 200 x 100 in 100 x 100
      // keeps height 100 and gets width 200, 50 beyond each side once centred.
      const float w = cw * ah / ch;
      Res = TkvVectorRectF(TPointF((aw - w) / 2, 0), w, ah);
    } else {
      const float h = ch * aw / cw;
      Res = TkvVectorRectF(TPointF(0, (ah - h) / 2), aw, h);
    }
  } else {
    // The tighter axis sets the scale, so that both fit: 200 x 100 in 100 x 100 gives s = 2 and a
    // result of 100 x 50.
    const float s = Wider ? cw / aw : ch / ah;
    if (s == 0) return *this;
    Res = TkvVectorRectF(TPointF(0, 0), cw / s, ch / s);
  }
  // Res needs the sign of Area's width before centring, because RectCenter subtracts signed half
  // extents.
  if (Area.Width < 0) {
    Res.Left = Res.GetRight();
    Res.Width = -Res.Width;
  }
  if (Area.Height < 0) {
    Res.Top = Res.GetBottom();
    Res.Height = -Res.Height;
  }
  return RectCenter(Res, Area);
}

// Src contributes only its size, since its own position is taken out first. Signed extents work
// too: Width -50 in bounds with Left 100 and Width -100 gives Left 75, running down to 25.
TkvVectorRectF TkvVectorRectF::RectCenter(const TkvVectorRectF& Src, const TkvVectorRectF& Bounds) noexcept {
  TkvVectorRectF R = Src;
  R.Offset(-Src.Left, -Src.Top);
  R.Offset(Bounds.Width / 2 - Src.Width / 2, Bounds.Height / 2 - Src.Height / 2);
  R.Offset(Bounds.Left, Bounds.Top);
  return R;
}

bool TkvVectorRectF::IntersectsWith(const TkvVectorRectF& R) const noexcept {
  if (!SameCoordinateSystem(R)) return false;
  return IsBetween(Left, R.Left, R.GetRight()) && IsBetween(Top, R.Top, R.GetBottom());
}

// The result tells whether there is an overlap, and Rect should be read only when it is true: it
// becomes Empty() when the directions differ, but keeps its former value when the rectangles
// merely do not meet.
bool TkvVectorRectF::Intersect(TkvVectorRectF& Rect, const TkvVectorRectF& R1, const TkvVectorRectF& R2) noexcept {
  if (!R1.SameCoordinateSystem(R2)) {
    Rect = Empty();
    return false;
  }
  TkvVectorRectF P = R1;
  // With a negative width Left is the larger coordinate, so the comparisons are mirrored. Left 10
  // with Width -10 and Left 6 with Width -10 overlap from 6 down to 0.
  if (R1.Width < 0) {
    if (R2.Left < P.Left) P.SetLeft(R2.Left);
    if (R2.GetRight() > P.GetRight()) P.SetRight(R2.GetRight());
  } else {
    if (R2.Left > P.Left) P.SetLeft(R2.Left);
    if (R2.GetRight() < P.GetRight()) P.SetRight(R2.GetRight());
  }
  if (R1.Height < 0) {
    if (R2.Top < P.Top) P.SetTop(R2.Top);
    if (R2.GetBottom() > P.GetBottom()) P.SetBottom(R2.GetBottom());
  } else {
    if (R2.Top > P.Top) P.SetTop(R2.Top);
    if (R2.GetBottom() < P.GetBottom()) P.SetBottom(R2.GetBottom());
  }
  // The overlap must keep R1's orientation: an extent that turned over (or went to 0) means
  // the rectangles do not meet on that axis.
  const bool WidthKept = R1.Width < 0 ? P.Width < 0 : P.Width > 0;
  const bool HeightKept = R1.Height < 0 ? P.Height < 0 : P.Height > 0;
  if (!WidthKept || !HeightKept) return false;
  Rect = P;
  return true;
}

// Without an overlap on some axis, R stays as default-constructed.
TkvVectorRectF TkvVectorRectF::Intersect(const TkvVectorRectF& R1, const TkvVectorRectF& R2) noexcept {
  TkvVectorRectF R;
  Intersect(R, R1, R2);
  return R;
}

void TkvVectorRectF::Intersect(const TkvVectorRectF& R) noexcept { *this = Intersect(*this, R); }

// Rect receives R1 before R2 is read, so Rect must not be the same object as R2. When the
// directions differ, that copy of R1 is what the caller is left with, along with false.
bool TkvVectorRectF::Union(TkvVectorRectF& Rect, const TkvVectorRectF& R1, const TkvVectorRectF& R2) noexcept {
  Rect = R1;
  if (!R1.SameCoordinateSystem(R2)) return false;
  TkvVectorRectF P = R1;
  // An empty rectangle must not stretch the union towards its position, so the other one is taken
  // alone.
  if (R1.IsEmpty()) {
    P = R2;
  } else if (!R2.IsEmpty()) {
    // Mirrored for a negative width, as in Intersect, but picking the outer edges.
    if (R1.Width < 0) {
      if (R2.Left > P.Left) P.SetLeft(R2.Left);
      if (R2.GetRight() < P.GetRight()) P.SetRight(R2.GetRight());
    } else {
      if (R2.Left < P.Left) P.SetLeft(R2.Left);
      if (R2.GetRight() > P.GetRight()) P.SetRight(R2.GetRight());
    }
    if (R1.Height < 0) {
      if (R2.Top > P.Top) P.SetTop(R2.Top);
      if (R2.GetBottom() < P.GetBottom()) P.SetBottom(R2.GetBottom());
    } else {
      if (R2.Top < P.Top) P.SetTop(R2.Top);
      if (R2.GetBottom() > P.GetBottom()) P.SetBottom(R2.GetBottom());
    }
  }
  if (P.IsEmpty()) {
    Rect = Empty();
    return false;
  }
  Rect = P;
  return true;
}

TkvVectorRectF TkvVectorRectF::Union(const TkvVectorRectF& R1, const TkvVectorRectF& R2) noexcept {
  TkvVectorRectF R;
  Union(R, R1, R2);
  return R;
}

void TkvVectorRectF::Union(const TkvVectorRectF& R) noexcept { *this = Union(*this, R); }

// Left and top edges belong to the rectangle, right and bottom do not, so rectangles side by side
// never both claim a point. With a negative width or height no point qualifies; such a rectangle
// has to be normalized first.
bool TkvVectorRectF::Contains(const TPointF& PT) const noexcept {
  return PT.X >= Left && PT.X < GetRight() && PT.Y >= Top && PT.Y < GetBottom();
}

// The bottom-right corner is held to the same half-open rule, so a rectangle that reaches the
// right or bottom edge does not count as contained.
bool TkvVectorRectF::Contains(const TRectF& R) const noexcept {
  return Contains(R.TopLeft()) && Contains(R.BottomRight());
}

bool TkvVectorRectF::Contains(const TkvVectorRectF& R) const noexcept {
  return Contains(R.Location()) && Contains(R.GetBottomRight());
}

// The extents grow by twice the distance because the origin has already moved out by one: Left 10
// with Width 20 and DX 5 becomes Left 5 with Width 30.
void TkvVectorRectF::Inflate(float DX, float DY) noexcept {
  Left -= DX, Top -= DY;
  Width += 2 * DX, Height += 2 * DY;
}

void TkvVectorRectF::Inflate(float DL, float DT, float DR, float DB) noexcept {
  Left -= DL, Top -= DT;
  SetBottomRight(TPointF(GetRight() + DR, GetBottom() + DB));
}

// The mirrored bottom edge becomes the new top and Height keeps its sign: 10 to 14 mirrored about
// Y 20 becomes 26 to 30.
void TkvVectorRectF::FlipV(const TPointF& ACenterPoint) noexcept { Top = 2 * ACenterPoint.Y - GetBottom(); }

TPointF TkvVectorRectF::GetAnglePt(int32_t Angle, const TPointF& pt, const TPointF& ACenterPoint) const noexcept {
  return RotateAbout(pt, ACenterPoint, float(Angle));
}

void TkvVectorRectF::GetAnglePts(int32_t Angle, TPointF& p1, TPointF& p2, TPointF& p3, TPointF& p4,
                                 const TPointF& ACenterPoint) const noexcept {
  p1 = GetAnglePt(Angle, {Left, Top}, ACenterPoint);
  p2 = GetAnglePt(Angle, {GetRight(), Top}, ACenterPoint);
  p3 = GetAnglePt(Angle, {GetRight(), GetBottom()}, ACenterPoint);
  p4 = GetAnglePt(Angle, {Left, GetBottom()}, ACenterPoint);
}

// Gives the upright box around the rotated corners. Whole turns return early, which keeps the
// coordinates exact instead of passing them through sine and cosine.
TkvVectorRectF TkvVectorRectF::GetAngleRect(int32_t Angle, const TPointF& ACenterPoint) const noexcept {
  if (Angle % 360 == 0) return *this;
  TPointF P[4];
  GetAnglePts(Angle, P[0], P[1], P[2], P[3], ACenterPoint);
  float MinX = P[0].X, MaxX = P[0].X, MinY = P[0].Y, MaxY = P[0].Y;
  for (const TPointF& Q : P) {
    MinX = std::min(MinX, Q.X), MaxX = std::max(MaxX, Q.X);
    MinY = std::min(MinY, Q.Y), MaxY = std::max(MaxY, Q.Y);
  }
  // The minimum and maximum have lost the direction of the rectangle; the edges are swapped so
  // that a negative width or height stays negative.
  const float L = Width < 0 ? MaxX : MinX, R = Width < 0 ? MinX : MaxX;
  const float T = Height < 0 ? MaxY : MinY, B = Height < 0 ? MinY : MaxY;
  return TkvVectorRectF(L, T, R, B);
}

TMatrix TkvVectorRectF::GetAngleMatrix(int32_t Angle, const TPointF& ACenterPoint) const noexcept {
  return RotationMatrixAbout(Angle, ACenterPoint);
}

TMatrix3D TkvVectorRectF::GetAngleMatrix3D(int32_t Angle, const TPointF& ACenterPoint) const noexcept {
  return TMatrix3D::CreateTranslation({-ACenterPoint.X, -ACenterPoint.Y, 0}) *
         TMatrix3D::CreateRotationYawPitchRoll(Rad(float(360 - Angle)), 0, 0) *
         TMatrix3D::CreateTranslation({ACenterPoint.X, ACenterPoint.Y, 0});
}

// Has no translations, so the turn is about the X axis through the origin, and a caller wanting
// another centre must add them.
TMatrix3D TkvVectorRectF::GetAngleXMatrix3D(int32_t Angle) const noexcept {
  return TMatrix3D::CreateRotationX(Rad(float(360 - Angle)));
}

TMatrix3D TkvVectorRectF::GetAngleYMatrix3D(int32_t Angle, const TPointF& ACenterPoint) const noexcept {
  return TMatrix3D::CreateTranslation({-ACenterPoint.X, -ACenterPoint.Y, 0}) *
         TMatrix3D::CreateRotationY(Rad(float(360 - Angle))) *
         TMatrix3D::CreateTranslation({ACenterPoint.X, ACenterPoint.Y, 0});
}

TMatrix3D TkvVectorRectF::GetAngleZMatrix3D(int32_t Angle) const noexcept {
  return TMatrix3D::CreateRotationZ(Rad(float(360 - Angle)));
}

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

TAlphaColor GDIColorToAlphaColor(TColor Color) noexcept {
  // clNone and clDefault travel as the alpha colours 0 and 1, which no ordinary colour can produce
  // because its alpha is set to 0xFF. The rest swaps the red and blue bytes: 0x000000FF becomes
  // 0xFFFF0000.
  if (Color == clNone) return 0;
  if (Color == clDefault) return 1;
  return 0xFF000000u | ((Color & 0xFF) << 16) | (Color & 0xFF00) | ((Color >> 16) & 0xFF);
}

// Alpha is dropped, so a half-transparent red and an opaque one give the same result; only the
// exact values 0 and 1 turn into the special colours.
TColor AlphaColorToGDIColor(TAlphaColor Color) noexcept {
  if (Color == 0) return clNone;
  if (Color == 1) return clDefault;
  return ((Color & 0xFF) << 16) | (Color & 0xFF00) | ((Color >> 16) & 0xFF);
}

// Amount is the share of C2 in 256ths: 0 gives C1 and 256 gives exactly C2, while 255 takes a
// channel from 0 only to 254. Alpha is blended like the other channels. Amount should stay within
// 0 to 256, since a channel that leaves its byte is wrapped by the mask, not clamped.
TAlphaColor BlendAlphaColors(TAlphaColor C1, TAlphaColor C2, int32_t Amount) noexcept {
  TAlphaColor R = 0;
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const int32_t A = int32_t((C1 >> Shift) & 0xFF), B = int32_t((C2 >> Shift) & 0xFF);
    // floor(Amount × (B - A) / 256) with an arithmetic shift.
    const int32_t V = A + ((Amount * (B - A)) >> 8);
    R |= TAlphaColor(V & 0xFF) << Shift;
  }
  return R;
}

// T is the share of C1, the reverse of Amount: 1 gives Amount 0 and thus C1, 0.5 gives 255 - 127 =
// 128.
TAlphaColor BlendAlphaColorsF(TAlphaColor C1, TAlphaColor C2, float T) noexcept {
  return BlendAlphaColors(C1, C2, 255 - int32_t(std::trunc(T * 255)));
}

// Two ordinary colours stay opaque during the blend and so cannot come back as clNone or
// clDefault; clNone itself enters as transparent black.
TColor BlendGDIColors(TColor C1, TColor C2, int32_t Amount) noexcept {
  return AlphaColorToGDIColor(BlendAlphaColors(GDIColorToAlphaColor(C1), GDIColorToAlphaColor(C2), Amount));
}

// ---------------------------------------------------------------------------
// Numbers, fitting and rotation
// ---------------------------------------------------------------------------

int32_t InterpolateInt(int32_t A, int32_t B, float T) noexcept { return A + I32(::Round(double(T) * (double(B) - A))); }

float InterpolateSingle(float A, float B, float T) noexcept { return A + (B - A) * T; }

// The zero result lets the ratio code treat a missing height as ratio 0 instead of handling
// infinity.
float SafeDivide(float A, float B) noexcept { return B == 0 ? 0 : A / B; }

// Of R only Left and Top are used, as an origin to add when KeepOrigin is true; Right and Bottom
// are overwritten.
void FitSizeCentered(TRect& R, int32_t BoundsW, int32_t BoundsH, int32_t ContentW, int32_t ContentH, bool KeepOrigin,
                     int32_t Precision) {
  const double rcExact = SafeDivide(float(ContentW), float(ContentH));
  const double rb = RoundAt(SafeDivide(float(BoundsW), float(BoundsH)), Precision);
  const double rc = RoundAt(rcExact, Precision);
  double W, H;
  // Rounded ratios decide only whether the shapes count as equal; the size comes from the
  // unrounded one, so Precision does not distort it.
  if (rb == rc) {
    W = BoundsW, H = BoundsH;
  } else if (int64_t(BoundsW) * ContentH > int64_t(BoundsH) * ContentW) {
    H = BoundsH, W = BoundsH * rcExact;
  } else {
    // Content without a height has ratio 0 and gets H = 0 instead of a division by zero.
    W = BoundsW, H = rcExact == 0 ? 0 : BoundsW / rcExact;
  }
  if (!KeepOrigin) R.Left = 0, R.Top = 0;
  R.Left += I32(::Round((BoundsW - W) / 2));
  R.Top += I32(::Round((BoundsH - H) / 2));
  R.Right = R.Left + I32(::Round(W));
  R.Bottom = R.Top + I32(::Round(H));
}

// A zero side in either size gives the rectangle 0, 0, 0, 0, which also protects the divisions
// below.
TRect FitSizeInRect(const TRect& Bounds, int32_t ContentW, int32_t ContentH, TAspectRatio Mode, int32_t Precision) {
  const int32_t bw = Bounds.Width(), bh = Bounds.Height();
  if (bw == 0 || bh == 0 || ContentW == 0 || ContentH == 0) return {0, 0, 0, 0};
  if ((bw == ContentW && bh == ContentH) || Mode == arStretch) return Bounds;
  if (RoundAt(double(bw) / bh, Precision) == RoundAt(double(ContentW) / ContentH, Precision)) return Bounds;
  if (Mode != arZoom) {
    TRect R = Bounds;
    // KeepOrigin is true because R still carries the corner of Bounds. The ratios are compared
    // again there, always with 2 decimals, so shapes that differ under a finer Precision here can
    // still fill Bounds.
    FitSizeCentered(R, bw, bh, ContentW, ContentH, true, 2);
    return R;
  }
  TRect R;
  if (int64_t(bw) * ContentH < int64_t(bh) * ContentW) {
    // Content 200 x 100 over bounds 100 x 100 gives m = 200 and runs from -50 to 150, so the
    // caller has to clip the excess.
    const int32_t m = I32(::Round(double(bh) * ContentW / ContentH));
    R.Left = (bw - m) / 2, R.Top = 0, R.Right = R.Left + m, R.Bottom = bh;
  } else {
    const int32_t m = I32(::Round(double(bw) * ContentH / ContentW));
    R.Left = 0, R.Top = (bh - m) / 2, R.Right = bw, R.Bottom = R.Top + m;
  }
  R.Left += Bounds.Left, R.Right += Bounds.Left, R.Top += Bounds.Top, R.Bottom += Bounds.Top;
  return R;
}

TRectF FitSizeInRectF(const TRectF& Area, const TSizeF& Content, TAspectRatio Mode, int32_t Precision) {
  const float aw = std::fabs(Area.Width()), ah = std::fabs(Area.Height());
  const float cw = std::fabs(Content.cx), ch = std::fabs(Content.cy);
  if (aw == 0 || ah == 0 || cw == 0 || ch == 0) return {0, 0, 0, 0};
  const bool SameSize = aw == cw && ah == ch;
  if (SameSize || Mode == arStretch || RoundAt(double(aw) / ah, Precision) == RoundAt(double(cw) / ch, Precision))
    return Area;
  // The work is done from the smaller coordinates, so an area given bottom to top is fitted like
  // an upright one and its vertical direction is restored at the end.
  const float AL = std::min(Area.Left, Area.Right), AT = std::min(Area.Top, Area.Bottom);
  TRectF R;
  if (Mode == arZoom) {
    if (double(cw) * ah > double(ch) * aw) {
      const float w = cw * ah / ch;
      R = TRectF(AL + (aw - w) / 2, AT, AL + (aw - w) / 2 + w, AT + ah);
    } else {
      const float h = ch * aw / cw;
      R = TRectF(AL, AT + (ah - h) / 2, AL + aw, AT + (ah - h) / 2 + h);
    }
  } else {
    // The larger quotient is the one that makes both sides fit: 200 x 100 in 100 x 100 gives 2, a
    // size of 100 x 50 and a top offset of 25.
    const float Ratio = std::max(cw / aw, ch / ah);
    const float w = cw / Ratio, h = ch / Ratio;
    const float L = AL + (aw - w) / 2, T = AT + (ah - h) / 2;
    R = TRectF(L, T, L + w, T + h);
  }
  if (Area.Height() < 0) std::swap(R.Top, R.Bottom);
  return R;
}

// Builds a size of the wanted ratio by shortening one side of R, then has it fitted. A square of
// 100 with Ratio 2 gives 100 x 50, centred for arMaintain, or enlarged to 200 x 100 for arZoom.
// Ratio 0 leads to width 0 and so to 0, 0, 0, 0.
TRect FitRectToRatio(const TRect& R, float Ratio, TAspectRatio Mode, int32_t Precision) {
  int32_t h = R.Height(), w = R.Width();
  if (w < I32(::Round(double(h) * Ratio)))
    h = I32(::Round(double(w) / Ratio));
  else
    w = I32(::Round(double(h) * Ratio));
  return FitSizeInRect(R, w, h, Mode, Precision);
}

void RotatedSize(int32_t& W, int32_t& H, int32_t Angle) noexcept {
  const float A = Rad(float(Angle));
  const double C = std::fabs(std::cos(A)), S = std::fabs(std::sin(A));
  // Both results need both old sizes, so they are saved before W is overwritten: 30 x 10 turned by
  // 90 becomes 10 x 30.
  const int32_t W0 = W, H0 = H;
  W = I32(::Round(W0 * C + H0 * S));
  H = I32(::Round(W0 * S + H0 * C));
}

TRectF RotatedBoundsF(const TRectF& R, int32_t Angle) noexcept {
  if (Angle == 0) return R;
  const TPointF C((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2);
  const TPointF P[4] = {RotateAbout({R.Left, R.Top}, C, float(Angle)), RotateAbout({R.Right, R.Top}, C, float(Angle)),
                        RotateAbout({R.Right, R.Bottom}, C, float(Angle)),
                        RotateAbout({R.Left, R.Bottom}, C, float(Angle))};
  // The box comes back with ordered edges whatever the direction of R, so a reversed rectangle
  // needs its edges swapped again.
  TRectF B = BoundsOfPoints(P[0], P[1], P[2], P[3]);
  if (R.Width() < 1) std::swap(B.Left, B.Right);
  if (R.Height() < 1) std::swap(B.Top, B.Bottom);
  return B;
}

TMatrix RectRotationMatrix(int32_t Angle, const TRectF& R) noexcept {
  return RotationMatrixAbout(Angle, TPointF((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2));
}

// The sine is negated because Y points down: angle 90 with radius 10 gives (0, -10), straight up.
TPointF PolarToPointF(float Angle, float Radius) noexcept {
  const float A = Rad(Angle);
  return {Radius * std::cos(A), -Radius * std::sin(A)};
}

TPointF RotatePointF(float Angle, const TPointF& P) noexcept { return RotateAbout(P, TPointF(0, 0), Angle); }

TRectF BoundsOfPoints(const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& P4) noexcept {
  return {std::min({P1.X, P2.X, P3.X, P4.X}), std::min({P1.Y, P2.Y, P3.Y, P4.Y}), std::max({P1.X, P2.X, P3.X, P4.X}),
          std::max({P1.Y, P2.Y, P3.Y, P4.Y})};
}

// A enters as its distance from 360: 90 and 30 give (270 + 30) % 360 = 300.
int32_t AddAngles(int32_t A, int32_t B) noexcept { return (std::abs(360 - A) + B) % 360; }

// Divides the width by 1 to 6 and returns the leftmost piece for the first divisor whose shape
// lies strictly between 0.5 and 2. A size of 3840 x 1080 gives 3.6 and then 1.8, so the piece is
// 1920 wide. A zero height gives ratio 0 for every divisor and ends in the fallback below.
TRectF SingleScreenRect(const TRectF& R) noexcept {
  const float W = R.Width(), H = R.Height();
  for (int i = 1; i <= 6; ++i) {
    const float w = W / float(i);
    const double Ratio = RoundAt(SafeDivide(w, H), 1);
    if (Ratio > 0.5 && Ratio < 2) return {R.Left, R.Top, R.Left + w, R.Top + H};
  }
  TRectF Res = R;
  Res.Right = R.Left + W / (16.0f / 9.0f);
  return Res;
}

namespace {

// The invariant format is tried first so that "1.85" means the same whatever the user's locale.
// Text that no format accepts gives 0, just like empty text, so the caller cannot tell the two
// apart.
double TextToFloat(const String& S) {
  double V = 0;
  if (S.empty()) return 0;
  if (TryStrToFloat(S, V, TFormatSettings::Invariant())) return V;
  if (TryStrToFloat(S, V, FormatSettings())) return V;
  TFormatSettings Comma = TFormatSettings::Invariant();
  Comma.DecimalSeparator = u',';
  Comma.ThousandSeparator = u'.';
  if (TryStrToFloat(S, V, Comma)) return V;
  return 0;
}

struct TCommonRatio {
  int32_t A, B;
};
// The pairs are returned as written, not reduced: 1.6 gives 16 and 10, not 8 and 5.
constexpr TCommonRatio CommonRatios[] = {{16, 9}, {4, 3}, {16, 10}, {5, 4}, {21, 9}, {32, 9}, {48, 9}, {8, 3}, {12, 3}};

}  // namespace

void ParseAspectRatioText(const String& Text, float& W, float& H, bool Snap) {
  String First, Second;
  bool Separator = false;
  // The first character that is no digit, dot or space switches to the second number, and later
  // ones are skipped, so "16:9:2" reads as 16 and 92. Spaces do not separate: "16 9" is the single
  // number 169.
  for (char16_t C : Text) {
    if ((C >= u'0' && C <= u'9') || C == u'.')
      (Separator ? Second : First) += C;
    else if (C != u' ')
      Separator = true;
  }
  W = float(TextToFloat(First));
  H = float(TextToFloat(Second));
  // Two numbers are returned as typed, even with Snap; snapping applies only to a single number.
  if (Separator) return;
  if (!Snap) {
    H = 1;
    return;
  }
  // Compares at 3 decimals, so 1.778 is recognised as 16:9 but 1.78 is not, and an unrecognised
  // number gives 0 and 0.
  const double Wr = RoundAt(W, 3);
  for (const TCommonRatio& R : CommonRatios) {
    if (RoundAt(double(R.A) / R.B, 3) == Wr) {
      W = float(R.A);
      H = float(R.B);
      return;
    }
  }
  W = 0;
  H = 0;
}

// Parses without snapping, so a single number is divided by 1 and keeps its value. "16:9" gives
// 1.7778, while "16:" has no second number and gives 0.
float AspectRatioFromText(const String& Text) {
  float W = 0, H = 0;
  ParseAspectRatioText(Text, W, H, false);
  if (H == 0) return 0;
  return float(RoundAt(double(W) / H, 4));
}
