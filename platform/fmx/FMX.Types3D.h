// The class library's GPU vocabulary: vertex formats and their memory layout, the vertex
// buffer that owns vertex memory, primitive kinds and shader sources. No device; plain
// memory, usable on any thread.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FMX.Types.h"
#include "System.Math.Vectors.h"
#include "System.Types.h"

// Members of a vertex, in layout order: a vertex holds the present members one after
// another (position 12 bytes, normal 12, colour 4, texture coordinate 8).
enum class TVertexFormat : uint8_t { Vertex, Normal, Color0, TexCoord0, TexCoord1 };
using TVertexFormats = TSet<TVertexFormat>;

// Bytes a member takes in a vertex.
int32_t VertexFormatSize(TVertexFormat Format) noexcept;
// Bytes of a vertex holding the members of AFormat (the stride).
int32_t VertexSize(const TVertexFormats& AFormat) noexcept;
// Byte offset of Member in a vertex of AFormat (-1 when AFormat lacks it).
int32_t VertexOffset(const TVertexFormats& AFormat, TVertexFormat Member) noexcept;

struct TVertexElement {
  TVertexFormat Format = TVertexFormat::Vertex;
  uint32_t Offset = 0;
  bool operator==(const TVertexElement&) const noexcept = default;
};
using TVertexDeclaration = std::vector<TVertexElement>;

// One entry per member of AFormat in layout order, each with its offset.
TVertexDeclaration GetVertexDeclaration(const TVertexFormats& AFormat);

enum class TPrimitivesKind : uint8_t { Points, Lines, Triangles };
enum class TContextShaderKind : uint8_t { VertexShader, PixelShader };
// Ordinals are stored (Undefined 0, DX9 1).
enum class TContextShaderArch : uint8_t { Undefined, DX9, GLSL };

enum class TContextShaderVariableKind : uint8_t { Float, Float2, Float3, Vector, Matrix, Texture };

struct TContextShaderVariable {
  String Name;
  TContextShaderVariableKind Kind = TContextShaderVariableKind::Float;
  int32_t Index = 0;
  int32_t Size = 0;
};

// One shader program in one architecture's form: GLSL text (UTF-8) or a compiled blob.
struct TContextShaderSource {
  TContextShaderArch Arch = TContextShaderArch::Undefined;
  std::vector<uint8_t> Code;
  std::vector<TContextShaderVariable> Variables;

  TContextShaderSource() = default;
  TContextShaderSource(TContextShaderArch AArch, std::vector<uint8_t> ACode,
                       std::vector<TContextShaderVariable> AVariables = {})
      : Arch(AArch), Code(std::move(ACode)), Variables(std::move(AVariables)) {}
  bool IsDefined() const noexcept { return Arch != TContextShaderArch::Undefined; }
};

// Vertex memory of a fixed format: Length vertices of VertexSize() bytes each, zeroed
// when made or grown. Accessors take a vertex index below Length and a member the format
// holds (asserted).
class TVertexBuffer : public TObject {
 public:
  TVertexBuffer(const TVertexFormats& AFormat, int32_t ALength);

  const TVertexFormats& Format() const noexcept { return FFormat; }
  int32_t Length() const noexcept { return FLength; }
  // Keeps the first min(old, new) vertices.
  void SetLength(int32_t ALength);
  int32_t VertexSize() const noexcept { return FVertexSize; }
  int32_t Size() const noexcept { return FLength * FVertexSize; }
  const uint8_t* Buffer() const noexcept { return FBuffer.data(); }
  uint8_t* Buffer() noexcept { return FBuffer.data(); }
  TVertexDeclaration GetVertexDeclarations() const { return GetVertexDeclaration(FFormat); }

  TPoint3D Vertices(int32_t Index) const noexcept { return Load3(At(Index, TVertexFormat::Vertex)); }
  void SetVertices(int32_t Index, const TPoint3D& V) noexcept { Store3(At(Index, TVertexFormat::Vertex), V); }
  TPoint3D Normals(int32_t Index) const noexcept { return Load3(At(Index, TVertexFormat::Normal)); }
  void SetNormals(int32_t Index, const TPoint3D& V) noexcept { Store3(At(Index, TVertexFormat::Normal), V); }
  TAlphaColor Color0(int32_t Index) const noexcept {
    TAlphaColor C;
    std::memcpy(&C, At(Index, TVertexFormat::Color0), 4);
    return C;
  }
  void SetColor0(int32_t Index, TAlphaColor C) noexcept { std::memcpy(At(Index, TVertexFormat::Color0), &C, 4); }
  TPointF TexCoord0(int32_t Index) const noexcept { return Load2(At(Index, TVertexFormat::TexCoord0)); }
  void SetTexCoord0(int32_t Index, const TPointF& P) noexcept { Store2(At(Index, TVertexFormat::TexCoord0), P); }
  TPointF TexCoord1(int32_t Index) const noexcept { return Load2(At(Index, TVertexFormat::TexCoord1)); }
  void SetTexCoord1(int32_t Index, const TPointF& P) noexcept { Store2(At(Index, TVertexFormat::TexCoord1), P); }

 private:
  uint8_t* At(int32_t Index, TVertexFormat Member) noexcept {
    assert(Index >= 0 && Index < FLength && "vertex index out of range");
    assert(FOffsets[size_t(Member)] >= 0 && "the vertex format lacks this member");
    return FBuffer.data() + size_t(Index) * size_t(FVertexSize) + size_t(FOffsets[size_t(Member)]);
  }
  const uint8_t* At(int32_t Index, TVertexFormat Member) const noexcept {
    return const_cast<TVertexBuffer*>(this)->At(Index, Member);
  }
  static TPoint3D Load3(const uint8_t* P) noexcept {
    float F[3];
    std::memcpy(F, P, 12);
    return {F[0], F[1], F[2]};
  }
  static void Store3(uint8_t* P, const TPoint3D& V) noexcept {
    const float F[3] = {V.X, V.Y, V.Z};
    std::memcpy(P, F, 12);
  }
  static TPointF Load2(const uint8_t* P) noexcept {
    float F[2];
    std::memcpy(F, P, 8);
    return {F[0], F[1]};
  }
  static void Store2(uint8_t* P, const TPointF& V) noexcept {
    const float F[2] = {V.X, V.Y};
    std::memcpy(P, F, 8);
  }

  TVertexFormats FFormat;
  int32_t FLength = 0;
  int32_t FVertexSize = 0;
  int32_t FOffsets[5] = {-1, -1, -1, -1, -1};
  std::vector<uint8_t> FBuffer;
};
