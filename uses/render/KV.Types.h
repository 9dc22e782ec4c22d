// Geometry and colour helpers of the drawing code: the floating rectangle that remembers
// mirroring (TkvVectorRectF), aspect-ratio fitting, rotation of points, rectangles and
// sizes, aspect-ratio texts, and conversions and blends of alpha and GDI colours. Pure
// computation, callable from any thread.
#pragma once

#include <cstdint>

#include "FMX.Types.h"
#include "System.Math.Vectors.h"
#include "System.Types.h"
#include "System.UITypes.h"
#include "System.h"

// How content is placed in an area. arAuto and arMaintain fit the whole content,
// centred; arStretch fills the area; arZoom fills the area and crops, centred.
enum TAspectRatio : uint8_t { arAuto, arMaintain, arStretch, arZoom };

// Degrees to radians, the factor held as a 32-bit float.
inline constexpr float kvDegToRad = float(3.14159265358979323846 / 180.0);

// ---------------------------------------------------------------------------
// TkvVectorRectF
// ---------------------------------------------------------------------------

// Origin and extent; a negative extent is a rectangle mirrored on that axis. x1, y1, x2,
// y2 (x2, y2 = the extent), Location/pt1 and Size/pt2 are accessor aliases.
struct TkvVectorRectF {
  bool FXFlipped = false;
  bool FYFlipped = false;
  float Left = 0;
  float Top = 0;
  float Width = 0;
  float Height = 0;

  TkvVectorRectF() noexcept = default;
  explicit TkvVectorRectF(const TPointF& Origin) noexcept : Left(Origin.X), Top(Origin.Y) {}
  TkvVectorRectF(const TPointF& Origin, float AWidth, float AHeight) noexcept
      : Left(Origin.X), Top(Origin.Y), Width(AWidth), Height(AHeight) {}
  // Width = Right - Left, Height = Bottom - Top (negative when reversed).
  TkvVectorRectF(float ALeft, float ATop, float ARight, float ABottom) noexcept
      : Left(ALeft), Top(ATop), Width(ARight - ALeft), Height(ABottom - ATop) {}
  // Origin pt1, extent pt2 - pt1.
  TkvVectorRectF(const TPointF& pt1, const TPointF& pt2) noexcept
      : Left(pt1.X), Top(pt1.Y), Width(pt2.X - pt1.X), Height(pt2.Y - pt1.Y) {}
  // Implicit from integer and float rectangles.
  TkvVectorRectF(const TRect& R) noexcept  // NOLINT(google-explicit-constructor)
      : Left(float(R.Left)), Top(float(R.Top)), Width(float(R.Width())), Height(float(R.Height())) {}
  TkvVectorRectF(const TRectF& R) noexcept  // NOLINT(google-explicit-constructor)
      : TkvVectorRectF(R.Left, R.Top, R.Right, R.Bottom) {}

  static TkvVectorRectF Empty() noexcept { return {}; }
  static TkvVectorRectF Full() noexcept { return TkvVectorRectF(TPointF(0, 0), 1, 1); }

  // Aliases.
  float x1() const noexcept { return Left; }
  float y1() const noexcept { return Top; }
  float x2() const noexcept { return Width; }
  float y2() const noexcept { return Height; }
  TPointF Location() const noexcept { return {Left, Top}; }
  TPointF pt1() const noexcept { return Location(); }
  TPointF Size() const noexcept { return {Width, Height}; }
  TPointF pt2() const noexcept { return Size(); }
  void SetLocation(float X, float Y) noexcept {
    Left = X;
    Top = Y;
  }
  void SetLocation(const TPointF& P) noexcept { SetLocation(P.X, P.Y); }
  void SetLocation(const TPoint& P) noexcept { SetLocation(float(P.X), float(P.Y)); }
  void SetSize(const TPointF& P) noexcept {
    Width = P.X;
    Height = P.Y;
  }

  // Derived edges.
  float GetRight() const noexcept { return Left + Width; }
  float GetBottom() const noexcept { return Top + Height; }
  void SetRight(float X) noexcept { Width = X - Left; }
  void SetBottom(float Y) noexcept { Height = Y - Top; }
  // Move the left (top) edge, keeping the right (bottom) edge.
  void SetLeft(float X) noexcept {
    Width = Width + (Left - X);
    Left = X;
  }
  void SetTop(float Y) noexcept {
    Height = Height + (Top - Y);
    Top = Y;
  }
  void SetTopLeft(const TPointF& P) noexcept {
    SetLeft(P.X);
    SetTop(P.Y);
  }
  TPointF GetBottomRight() const noexcept { return {GetRight(), GetBottom()}; }
  void SetBottomRight(const TPointF& P) noexcept {
    SetRight(P.X);
    SetBottom(P.Y);
  }

  // Location and Size compared within 1.25e-6 × the larger magnitude; flags ignored.
  friend bool operator==(const TkvVectorRectF& A, const TkvVectorRectF& B) noexcept;
  friend bool operator!=(const TkvVectorRectF& A, const TkvVectorRectF& B) noexcept { return !(A == B); }
  friend TkvVectorRectF operator+(const TkvVectorRectF& A, const TkvVectorRectF& B) noexcept { return Union(A, B); }
  friend TkvVectorRectF operator*(const TkvVectorRectF& A, const TkvVectorRectF& B) noexcept { return Intersect(A, B); }
  friend TkvVectorRectF operator*(const TkvVectorRectF& R, float Factor) noexcept;
  friend TkvVectorRectF operator*(float Scalar, const TkvVectorRectF& R) noexcept { return R * Scalar; }
  friend TkvVectorRectF operator/(const TkvVectorRectF& R, float Scalar) noexcept;

  // Conversions.
  // Origin rounded, then width and height rounded separately and added.
  TRect ToRect() const noexcept;
  TRectF ToRectF() const noexcept { return {Left, Top, Left + Width, Top + Height}; }
  operator TRect() const noexcept { return ToRect(); }    // NOLINT(google-explicit-constructor)
  operator TRectF() const noexcept { return ToRectF(); }  // NOLINT(google-explicit-constructor)
  TRect Ceiling() const noexcept;
  TRect Truncate() const noexcept;
  TRect Round() const noexcept;
  TRect Floor() const noexcept;

  // Width = 0 or Height = 0 (negative extents are not empty).
  bool IsEmpty() const noexcept { return Width == 0 || Height == 0; }
  bool SameCoordinateSystem(const TkvVectorRectF& R) const noexcept;
  void NormalizeRect() noexcept;
  void UndoNormalizeRect() noexcept;
  void AddDistance(const TkvVectorRectF& D) noexcept;
  bool EqualsTo(const TkvVectorRectF& R, float Epsilon) const noexcept;

  // This rectangle (the content) fitted into Area.
  TkvVectorRectF FitInto(const TkvVectorRectF& Area, int32_t Precision) const;
  TkvVectorRectF FitInto(const TkvVectorRectF& Area, TAspectRatio AspectRatioFlag, int32_t Precision) const;
  // Src moved so that its centre is the centre of Bounds.
  static TkvVectorRectF RectCenter(const TkvVectorRectF& Src, const TkvVectorRectF& Bounds) noexcept;
  TkvVectorRectF RectCenter(const TkvVectorRectF& Bounds) const noexcept { return RectCenter(*this, Bounds); }

  // This top-left corner lies in R (bounds inclusive, either order), in the same
  // coordinate system.
  bool IntersectsWith(const TkvVectorRectF& R) const noexcept;
  // The overlap in R1's orientation. False (Rect untouched; Empty from the other forms) when
  // the coordinate systems differ or the overlap has no extent of R1's sign on an axis.
  static bool Intersect(TkvVectorRectF& Rect, const TkvVectorRectF& R1, const TkvVectorRectF& R2) noexcept;
  static TkvVectorRectF Intersect(const TkvVectorRectF& R1, const TkvVectorRectF& R2) noexcept;
  void Intersect(const TkvVectorRectF& R) noexcept;
  static bool Union(TkvVectorRectF& Rect, const TkvVectorRectF& R1, const TkvVectorRectF& R2) noexcept;
  static TkvVectorRectF Union(const TkvVectorRectF& R1, const TkvVectorRectF& R2) noexcept;
  void Union(const TkvVectorRectF& R) noexcept;

  void Offset(float DX, float DY) noexcept {
    Left += DX;
    Top += DY;
  }
  void Offset(const TPointF& P) noexcept { Offset(P.X, P.Y); }
  TPointF CenterPoint() const noexcept { return {Left + Width / 2, Top + Height / 2}; }
  // Left and top inclusive, right and bottom exclusive; a mirrored rectangle contains nothing.
  bool Contains(const TPointF& PT) const noexcept;
  bool Contains(const TRectF& R) const noexcept;
  bool Contains(const TkvVectorRectF& R) const noexcept;
  void Inflate(float DX, float DY) noexcept;
  void Inflate(float DL, float DT, float DR, float DB) noexcept;
  // The bottom edge mirrored about the horizontal line through CenterPoint; extent kept.
  void FlipV(const TPointF& ACenterPoint) noexcept;

  // Rotation by whole degrees (positive = counter-clockwise on screen) about CenterPoint.
  TPointF GetAnglePt(int32_t Angle, const TPointF& pt, const TPointF& ACenterPoint) const noexcept;
  TPointF GetAnglePt(int32_t Angle, const TPointF& pt) const noexcept { return GetAnglePt(Angle, pt, CenterPoint()); }
  // The corners (Left,Top), (Right,Top), (Right,Bottom), (Left,Bottom) rotated.
  void GetAnglePts(int32_t Angle, TPointF& p1, TPointF& p2, TPointF& p3, TPointF& p4,
                   const TPointF& ACenterPoint) const noexcept;
  void GetAnglePts(int32_t Angle, TPointF& p1, TPointF& p2, TPointF& p3, TPointF& p4) const noexcept {
    GetAnglePts(Angle, p1, p2, p3, p4, CenterPoint());
  }
  TkvVectorRectF GetAngleRect(int32_t Angle, const TPointF& ACenterPoint) const noexcept;
  TkvVectorRectF GetAngleRect(int32_t Angle) const noexcept { return GetAngleRect(Angle, CenterPoint()); }
  TMatrix GetAngleMatrix(int32_t Angle, const TPointF& ACenterPoint) const noexcept;
  TMatrix GetAngleMatrix(int32_t Angle) const noexcept { return GetAngleMatrix(Angle, CenterPoint()); }
  TMatrix3D GetAngleMatrix3D(int32_t Angle, const TPointF& ACenterPoint) const noexcept;
  TMatrix3D GetAngleMatrix3D(int32_t Angle) const noexcept { return GetAngleMatrix3D(Angle, CenterPoint()); }
  TMatrix3D GetAngleXMatrix3D(int32_t Angle) const noexcept;
  TMatrix3D GetAngleYMatrix3D(int32_t Angle, const TPointF& ACenterPoint) const noexcept;
  TMatrix3D GetAngleYMatrix3D(int32_t Angle) const noexcept { return GetAngleYMatrix3D(Angle, CenterPoint()); }
  TMatrix3D GetAngleZMatrix3D(int32_t Angle) const noexcept;
};

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

// clNone → 0, clDefault → 1; otherwise red and blue exchanged and alpha 255.
TAlphaColor GDIColorToAlphaColor(TColor Color) noexcept;
// 0 → clNone, 1 → clDefault; otherwise alpha dropped and red and blue exchanged.
TColor AlphaColorToGDIColor(TAlphaColor Color) noexcept;
// Per channel (alpha included): C1 + floor(Amount × (C2 - C1) / 256), Amount 0..256.
TAlphaColor BlendAlphaColors(TAlphaColor C1, TAlphaColor C2, int32_t Amount) noexcept;
// BlendAlphaColors(C1, C2, 255 - trunc(T × 255)): T = 1 gives C1.
TAlphaColor BlendAlphaColorsF(TAlphaColor C1, TAlphaColor C2, float T) noexcept;
TColor BlendGDIColors(TColor C1, TColor C2, int32_t Amount) noexcept;

// ---------------------------------------------------------------------------
// Numbers, fitting and rotation
// ---------------------------------------------------------------------------

int32_t InterpolateInt(int32_t A, int32_t B, float T) noexcept;
float InterpolateSingle(float A, float B, float T) noexcept;
// A / B, or 0 when B = 0.
float SafeDivide(float A, float B) noexcept;

void FitSizeCentered(TRect& R, int32_t BoundsW, int32_t BoundsH, int32_t ContentW, int32_t ContentH, bool KeepOrigin,
                     int32_t Precision);
TRect FitSizeInRect(const TRect& Bounds, int32_t ContentW, int32_t ContentH, TAspectRatio Mode, int32_t Precision);
TRectF FitSizeInRectF(const TRectF& Area, const TSizeF& Content, TAspectRatio Mode, int32_t Precision);
TRect FitRectToRatio(const TRect& R, float Ratio, TAspectRatio Mode, int32_t Precision);

void RotatedSize(int32_t& W, int32_t& H, int32_t Angle) noexcept;
TRectF RotatedBoundsF(const TRectF& R, int32_t Angle) noexcept;
TMatrix RectRotationMatrix(int32_t Angle, const TRectF& R) noexcept;
// (Radius·cos A, -Radius·sin A), A in degrees.
TPointF PolarToPointF(float Angle, float Radius) noexcept;
TPointF RotatePointF(float Angle, const TPointF& P) noexcept;
TRectF BoundsOfPoints(const TPointF& P1, const TPointF& P2, const TPointF& P3, const TPointF& P4) noexcept;
// (abs(360 - A) + B) mod 360.
int32_t AddAngles(int32_t A, int32_t B) noexcept;
// The part of an output area spanning several screens side by side that one screen shows.
TRectF SingleScreenRect(const TRectF& R) noexcept;

// "16:9", "16 x 9", "1.7778" ... into W and H.
void ParseAspectRatioText(const String& Text, float& W, float& H, bool Snap);
// W / H of the text rounded to 4 decimals, or 0 when H = 0.
float AspectRatioFromText(const String& Text);
