// 2D affine and 3D matrices in the row-vector convention (a point is multiplied from the
// left: P' = P × M), single precision, with the run-time library's names. Angles are in
// radians.
#pragma once

#include <cmath>

#include "System.Types.h"

struct TPoint3D {
  float X = 0;
  float Y = 0;
  float Z = 0;

  constexpr TPoint3D() noexcept = default;
  constexpr TPoint3D(float AX, float AY, float AZ) noexcept : X(AX), Y(AY), Z(AZ) {}
  constexpr bool operator==(const TPoint3D&) const noexcept = default;
};

// 3 × 3; the third column is (0, 0, 1) for affine transforms. Row 3 holds the translation.
struct TMatrix {
  float m11 = 1, m12 = 0, m13 = 0;
  float m21 = 0, m22 = 1, m23 = 0;
  float m31 = 0, m32 = 0, m33 = 1;

  static constexpr TMatrix Identity() noexcept { return TMatrix{}; }
  static TMatrix CreateRotation(float Angle) noexcept {
    TMatrix M;
    const float S = std::sin(Angle), C = std::cos(Angle);
    M.m11 = C;
    M.m12 = S;
    M.m21 = -S;
    M.m22 = C;
    return M;
  }
  static constexpr TMatrix CreateTranslation(float DX, float DY) noexcept {
    TMatrix M;
    M.m31 = DX;
    M.m32 = DY;
    return M;
  }
  static constexpr TMatrix CreateScaling(float SX, float SY) noexcept {
    TMatrix M;
    M.m11 = SX;
    M.m22 = SY;
    return M;
  }

  constexpr TMatrix operator*(const TMatrix& B) const noexcept {
    TMatrix R;
    R.m11 = m11 * B.m11 + m12 * B.m21 + m13 * B.m31;
    R.m12 = m11 * B.m12 + m12 * B.m22 + m13 * B.m32;
    R.m13 = m11 * B.m13 + m12 * B.m23 + m13 * B.m33;
    R.m21 = m21 * B.m11 + m22 * B.m21 + m23 * B.m31;
    R.m22 = m21 * B.m12 + m22 * B.m22 + m23 * B.m32;
    R.m23 = m21 * B.m13 + m22 * B.m23 + m23 * B.m33;
    R.m31 = m31 * B.m11 + m32 * B.m21 + m33 * B.m31;
    R.m32 = m31 * B.m12 + m32 * B.m22 + m33 * B.m32;
    R.m33 = m31 * B.m13 + m32 * B.m23 + m33 * B.m33;
    return R;
  }
  constexpr bool operator==(const TMatrix&) const noexcept = default;

  constexpr float Determinant() const noexcept {
    return m11 * (m22 * m33 - m23 * m32) - m12 * (m21 * m33 - m23 * m31) + m13 * (m21 * m32 - m22 * m31);
  }
  // The inverse; the identity when the determinant is below 1e-40 in magnitude.
  constexpr TMatrix Inverse() const noexcept {
    const float Det = Determinant();
    if ((Det < 0 ? -Det : Det) < 1e-40f) return Identity();
    TMatrix R;
    R.m11 = (m22 * m33 - m23 * m32) / Det;
    R.m12 = (m13 * m32 - m12 * m33) / Det;
    R.m13 = (m12 * m23 - m13 * m22) / Det;
    R.m21 = (m23 * m31 - m21 * m33) / Det;
    R.m22 = (m11 * m33 - m13 * m31) / Det;
    R.m23 = (m13 * m21 - m11 * m23) / Det;
    R.m31 = (m21 * m32 - m22 * m31) / Det;
    R.m32 = (m12 * m31 - m11 * m32) / Det;
    R.m33 = (m11 * m22 - m12 * m21) / Det;
    return R;
  }
  // The lengths of the transformed unit vectors along x and y.
  TPointF ExtractScale() const noexcept { return {std::hypot(m11, m12), std::hypot(m21, m22)}; }
  constexpr bool IsIdentity() const noexcept { return *this == Identity(); }
};

// P × M (affine: the third coordinate of P is 1).
constexpr TPointF operator*(const TPointF& P, const TMatrix& M) noexcept {
  return {P.X * M.m11 + P.Y * M.m21 + M.m31, P.X * M.m12 + P.Y * M.m22 + M.m32};
}

struct TMatrix3D {
  float m11 = 1, m12 = 0, m13 = 0, m14 = 0;
  float m21 = 0, m22 = 1, m23 = 0, m24 = 0;
  float m31 = 0, m32 = 0, m33 = 1, m34 = 0;
  float m41 = 0, m42 = 0, m43 = 0, m44 = 1;

  static constexpr TMatrix3D Identity() noexcept { return TMatrix3D{}; }
  static constexpr TMatrix3D CreateTranslation(const TPoint3D& T) noexcept {
    TMatrix3D M;
    M.m41 = T.X;
    M.m42 = T.Y;
    M.m43 = T.Z;
    return M;
  }
  static TMatrix3D CreateRotationX(float Angle) noexcept {
    TMatrix3D M;
    const float S = std::sin(Angle), C = std::cos(Angle);
    M.m22 = C;
    M.m23 = S;
    M.m32 = -S;
    M.m33 = C;
    return M;
  }
  static TMatrix3D CreateRotationY(float Angle) noexcept {
    TMatrix3D M;
    const float S = std::sin(Angle), C = std::cos(Angle);
    M.m11 = C;
    M.m13 = -S;
    M.m31 = S;
    M.m33 = C;
    return M;
  }
  // Turns in the X-Y plane as TMatrix::CreateRotation does.
  static TMatrix3D CreateRotationZ(float Angle) noexcept {
    TMatrix3D M;
    const float S = std::sin(Angle), C = std::cos(Angle);
    M.m11 = C;
    M.m12 = S;
    M.m21 = -S;
    M.m22 = C;
    return M;
  }
  // Yaw turns in the X-Y plane (about Z), pitch about X, roll about Y; applied to a
  // point in the order roll, pitch, yaw.
  static TMatrix3D CreateRotationYawPitchRoll(float Yaw, float Pitch, float Roll) noexcept {
    return CreateRotationY(Roll) * CreateRotationX(Pitch) * CreateRotationZ(Yaw);
  }
  // Left-handed perspective projection for row vectors: AFOV is the vertical field of
  // view (the horizontal one when AHorizontalFOV), AAspect width / height; z maps to
  // 0 at ANearZ and 1 at AFarZ after the division by w (w = view z).
  static TMatrix3D CreatePerspectiveFovLH(float AFOV, float AAspect, float ANearZ, float AFarZ,
                                          bool AHorizontalFOV = false) noexcept {
    float YScale, XScale;
    if (AHorizontalFOV) {
      XScale = 1.0f / std::tan(AFOV / 2);
      YScale = XScale * AAspect;
    } else {
      YScale = 1.0f / std::tan(AFOV / 2);
      XScale = YScale / AAspect;
    }
    TMatrix3D M;
    M.m11 = XScale;
    M.m22 = YScale;
    M.m33 = AFarZ / (AFarZ - ANearZ);
    M.m34 = 1;
    M.m43 = -ANearZ * AFarZ / (AFarZ - ANearZ);
    M.m44 = 0;
    return M;
  }
  // Left-handed view matrix for row vectors: the eye at ASource looks at ATarget, ACeiling
  // points up.
  static TMatrix3D CreateLookAtLH(const TPoint3D& ASource, const TPoint3D& ATarget, const TPoint3D& ACeiling) noexcept {
    auto Sub = [](const TPoint3D& A, const TPoint3D& B) { return TPoint3D(A.X - B.X, A.Y - B.Y, A.Z - B.Z); };
    auto Dot = [](const TPoint3D& A, const TPoint3D& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; };
    auto Cross = [](const TPoint3D& A, const TPoint3D& B) {
      return TPoint3D(A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X);
    };
    auto Normalize = [&](const TPoint3D& A) {
      const float L = std::sqrt(Dot(A, A));
      return L == 0 ? A : TPoint3D(A.X / L, A.Y / L, A.Z / L);
    };
    const TPoint3D ZAxis = Normalize(Sub(ATarget, ASource));
    const TPoint3D XAxis = Normalize(Cross(ACeiling, ZAxis));
    const TPoint3D YAxis = Cross(ZAxis, XAxis);
    TMatrix3D M;
    M.m11 = XAxis.X, M.m12 = YAxis.X, M.m13 = ZAxis.X, M.m14 = 0;
    M.m21 = XAxis.Y, M.m22 = YAxis.Y, M.m23 = ZAxis.Y, M.m24 = 0;
    M.m31 = XAxis.Z, M.m32 = YAxis.Z, M.m33 = ZAxis.Z, M.m34 = 0;
    M.m41 = -Dot(XAxis, ASource), M.m42 = -Dot(YAxis, ASource), M.m43 = -Dot(ZAxis, ASource);
    M.m44 = 1;
    return M;
  }

  constexpr TMatrix3D operator*(const TMatrix3D& B) const noexcept {
    const float a[16] = {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
    const float b[16] = {B.m11, B.m12, B.m13, B.m14, B.m21, B.m22, B.m23, B.m24,
                         B.m31, B.m32, B.m33, B.m34, B.m41, B.m42, B.m43, B.m44};
    float r[16] = {};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    TMatrix3D R;
    R.m11 = r[0], R.m12 = r[1], R.m13 = r[2], R.m14 = r[3];
    R.m21 = r[4], R.m22 = r[5], R.m23 = r[6], R.m24 = r[7];
    R.m31 = r[8], R.m32 = r[9], R.m33 = r[10], R.m34 = r[11];
    R.m41 = r[12], R.m42 = r[13], R.m43 = r[14], R.m44 = r[15];
    return R;
  }
  constexpr bool operator==(const TMatrix3D&) const noexcept = default;
};

// P × M with w = 1 (the result is not divided by w: affine matrices only).
constexpr TPoint3D operator*(const TPoint3D& P, const TMatrix3D& M) noexcept {
  return {P.X * M.m11 + P.Y * M.m21 + P.Z * M.m31 + M.m41, P.X * M.m12 + P.Y * M.m22 + P.Z * M.m32 + M.m42,
          P.X * M.m13 + P.Y * M.m23 + P.Z * M.m33 + M.m43};
}

// A homogeneous point (X, Y, Z, W) for full projective transforms.
struct TVector3D {
  float X = 0;
  float Y = 0;
  float Z = 0;
  float W = 1;

  constexpr TVector3D() noexcept = default;
  constexpr TVector3D(float AX, float AY, float AZ, float AW = 1) noexcept : X(AX), Y(AY), Z(AZ), W(AW) {}
  constexpr explicit TVector3D(const TPoint3D& P, float AW = 1) noexcept : X(P.X), Y(P.Y), Z(P.Z), W(AW) {}
  constexpr bool operator==(const TVector3D&) const noexcept = default;
  // X, Y and Z divided by W.
  constexpr TPoint3D ToPoint3D() const noexcept { return {X / W, Y / W, Z / W}; }
};

// V × M with all four rows and columns.
constexpr TVector3D operator*(const TVector3D& V, const TMatrix3D& M) noexcept {
  return {V.X * M.m11 + V.Y * M.m21 + V.Z * M.m31 + V.W * M.m41, V.X * M.m12 + V.Y * M.m22 + V.Z * M.m32 + V.W * M.m42,
          V.X * M.m13 + V.Y * M.m23 + V.Z * M.m33 + V.W * M.m43, V.X * M.m14 + V.Y * M.m24 + V.Z * M.m34 + V.W * M.m44};
}
