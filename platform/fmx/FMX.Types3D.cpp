/*
 * Packs the present vertex members back to back by walking one ordered table, from which the free
 * functions and the buffer's constructor both derive matching offsets and strides.
 */
#include "FMX.Types3D.h"

#include <cassert>
#include <cstring>

namespace {

// This order fixes the memory layout; a new member needs an entry here, a size below and a slot in
// FOffsets.
constexpr TVertexFormat kMembers[] = {TVertexFormat::Vertex, TVertexFormat::Normal, TVertexFormat::Color0,
                                      TVertexFormat::TexCoord0, TVertexFormat::TexCoord1};

}  // namespace

int32_t VertexFormatSize(TVertexFormat Format) noexcept {
  switch (Format) {
    case TVertexFormat::Vertex:
    case TVertexFormat::Normal: return 12;
    case TVertexFormat::Color0: return 4;
    case TVertexFormat::TexCoord0:
    case TVertexFormat::TexCoord1: return 8;
  }
  return 0;
}

int32_t VertexSize(const TVertexFormats& AFormat) noexcept {
  int32_t Size = 0;
  for (TVertexFormat M : kMembers)
    if (AFormat.Contains(M)) Size += VertexFormatSize(M);
  return Size;
}

// With Vertex, Color0 and TexCoord0 present, TexCoord0 lies at 12 + 4 = 16.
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

TVertexBuffer::TVertexBuffer(const TVertexFormats& AFormat, int32_t ALength) : FFormat(AFormat), FVertexSize(0) {
  // One pass: each member present starts where the ones before it end.
  for (TVertexFormat M : kMembers)
    if (AFormat.Contains(M)) {
      // Absent members keep the -1 that At asserts against.
      FOffsets[size_t(M)] = FVertexSize;
      FVertexSize += VertexFormatSize(M);
    }
  // Needs the final stride, which sizes the allocation.
  SetLength(ALength);
}

void TVertexBuffer::SetLength(int32_t ALength) {
  assert(ALength >= 0 && "negative vertex count");
  FLength = ALength < 0 ? 0 : ALength;
  // Growing may reallocate, so pointers taken earlier from Buffer() must be fetched again.
  FBuffer.resize(size_t(FLength) * size_t(FVertexSize), 0);
}
