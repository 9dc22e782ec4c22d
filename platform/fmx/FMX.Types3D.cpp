#include "FMX.Types3D.h"

#include <cassert>
#include <cstring>

namespace {

constexpr TVertexFormat kMembers[] = {TVertexFormat::Vertex, TVertexFormat::Normal,
                                      TVertexFormat::Color0, TVertexFormat::TexCoord0,
                                      TVertexFormat::TexCoord1};

template <typename V>
V Load(const uint8_t* P) noexcept {
  V Value;
  std::memcpy(&Value, P, sizeof(V));
  return Value;
}
template <typename V>
void Store(uint8_t* P, const V& Value) noexcept {
  std::memcpy(P, &Value, sizeof(V));
}

}  // namespace

int32_t VertexFormatSize(TVertexFormat Format) noexcept {
  switch (Format) {
    case TVertexFormat::Vertex:
    case TVertexFormat::Normal:
      return 12;
    case TVertexFormat::Color0:
      return 4;
    case TVertexFormat::TexCoord0:
    case TVertexFormat::TexCoord1:
      return 8;
  }
  return 0;
}

int32_t VertexSize(const TVertexFormats& AFormat) noexcept {
  int32_t Size = 0;
  for (TVertexFormat M : kMembers)
    if (AFormat.Contains(M)) Size += VertexFormatSize(M);
  return Size;
}

int32_t VertexOffset(const TVertexFormats& AFormat, TVertexFormat Member) noexcept {
  if (!AFormat.Contains(Member)) return -1;
  int32_t Offset = 0;
  for (TVertexFormat M : kMembers) {
    if (M == Member) break;
    if (AFormat.Contains(M)) Offset += VertexFormatSize(M);
  }
  return Offset;
}

TVertexDeclaration GetVertexDeclaration(const TVertexFormats& AFormat) {
  TVertexDeclaration D;
  for (TVertexFormat M : kMembers)
    if (AFormat.Contains(M)) D.push_back({M, uint32_t(VertexOffset(AFormat, M))});
  return D;
}

TVertexBuffer::TVertexBuffer(const TVertexFormats& AFormat, int32_t ALength)
    : FFormat(AFormat), FVertexSize(::VertexSize(AFormat)) {
  for (TVertexFormat M : kMembers) FOffsets[size_t(M)] = VertexOffset(AFormat, M);
  SetLength(ALength);
}

void TVertexBuffer::SetLength(int32_t ALength) {
  assert(ALength >= 0 && "negative vertex count");
  FLength = ALength < 0 ? 0 : ALength;
  FBuffer.resize(size_t(FLength) * size_t(FVertexSize), 0);
}

uint8_t* TVertexBuffer::At(int32_t Index, TVertexFormat Member) noexcept {
  assert(Index >= 0 && Index < FLength && "vertex index out of range");
  assert(FOffsets[size_t(Member)] >= 0 && "the vertex format lacks this member");
  return FBuffer.data() + size_t(Index) * size_t(FVertexSize) + size_t(FOffsets[size_t(Member)]);
}
const uint8_t* TVertexBuffer::At(int32_t Index, TVertexFormat Member) const noexcept {
  return const_cast<TVertexBuffer*>(this)->At(Index, Member);
}

TPoint3D TVertexBuffer::Vertices(int32_t Index) const noexcept {
  const uint8_t* P = At(Index, TVertexFormat::Vertex);
  return {Load<float>(P), Load<float>(P + 4), Load<float>(P + 8)};
}
void TVertexBuffer::SetVertices(int32_t Index, const TPoint3D& V) noexcept {
  uint8_t* P = At(Index, TVertexFormat::Vertex);
  Store(P, V.X), Store(P + 4, V.Y), Store(P + 8, V.Z);
}
TPoint3D TVertexBuffer::Normals(int32_t Index) const noexcept {
  const uint8_t* P = At(Index, TVertexFormat::Normal);
  return {Load<float>(P), Load<float>(P + 4), Load<float>(P + 8)};
}
void TVertexBuffer::SetNormals(int32_t Index, const TPoint3D& V) noexcept {
  uint8_t* P = At(Index, TVertexFormat::Normal);
  Store(P, V.X), Store(P + 4, V.Y), Store(P + 8, V.Z);
}
TAlphaColor TVertexBuffer::Color0(int32_t Index) const noexcept {
  return Load<TAlphaColor>(At(Index, TVertexFormat::Color0));
}
void TVertexBuffer::SetColor0(int32_t Index, TAlphaColor C) noexcept {
  Store(At(Index, TVertexFormat::Color0), C);
}
TPointF TVertexBuffer::TexCoord0(int32_t Index) const noexcept {
  const uint8_t* P = At(Index, TVertexFormat::TexCoord0);
  return {Load<float>(P), Load<float>(P + 4)};
}
void TVertexBuffer::SetTexCoord0(int32_t Index, const TPointF& T) noexcept {
  uint8_t* P = At(Index, TVertexFormat::TexCoord0);
  Store(P, T.X), Store(P + 4, T.Y);
}
TPointF TVertexBuffer::TexCoord1(int32_t Index) const noexcept {
  const uint8_t* P = At(Index, TVertexFormat::TexCoord1);
  return {Load<float>(P), Load<float>(P + 4)};
}
void TVertexBuffer::SetTexCoord1(int32_t Index, const TPointF& T) noexcept {
  uint8_t* P = At(Index, TVertexFormat::TexCoord1);
  Store(P, T.X), Store(P + 4, T.Y);
}
