/*
 * Compares the byte layout computed from a vertex format with the places where TVertexBuffer's
 * typed setters put their data. One test works on formats alone; the other writes a vertex through
 * the setters and reads the raw bytes back with memcpy.
 */
#include "FMX.Types3D.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const TVertexFormats kQuadFormat{TVertexFormat::Vertex, TVertexFormat::Color0, TVertexFormat::TexCoord0,
                                 TVertexFormat::TexCoord1};

TEST(FMXTypes3D, LayoutOfTheQuadFormat) {
  // Three position floats, a four-byte colour and two float pairs: 12 + 4 + 8 + 8 = 32.
  EXPECT_EQ(VertexSize(kQuadFormat), 32);
  const TVertexDeclaration Expected{{TVertexFormat::Vertex, 0},
                                    {TVertexFormat::Color0, 12},
                                    {TVertexFormat::TexCoord0, 16},
                                    {TVertexFormat::TexCoord1, 24}};
  EXPECT_EQ(GetVertexDeclaration(kQuadFormat), Expected);
  // A format without colour packs the texture coordinates right after the position.
  const TVertexFormats NoColor{TVertexFormat::Vertex, TVertexFormat::TexCoord0};
  EXPECT_EQ(VertexSize(NoColor), 20);
  EXPECT_EQ(VertexOffset(NoColor, TVertexFormat::TexCoord0), 12);
  // An absent element gives -1, because 0 is the real offset of the position.
  EXPECT_EQ(VertexOffset(NoColor, TVertexFormat::Color0), -1);
}

TEST(FMXTypes3D, VertexMembersLandAtTheirOffsets) {
  TVertexBuffer B(kQuadFormat, 2);
  EXPECT_EQ(B.Size(), 64);
  B.SetVertices(1, TPoint3D(1.5f, -2, 3));
  B.SetColor0(1, 0x80FF0102);
  B.SetTexCoord0(1, TPointF(0.25f, 0.75f));
  B.SetTexCoord1(1, TPointF(2, 4));
  // Vertex 1 starts one 32-byte stride into the buffer.
  const uint8_t* V = B.Buffer() + 32;
  float F[3];
  std::memcpy(F, V, 12);
  EXPECT_EQ(F[0], 1.5f);
  EXPECT_EQ(F[2], 3.0f);
  uint32_t C;
  std::memcpy(&C, V + 12, 4);
  EXPECT_EQ(C, 0x80FF0102u);
  // Offset 24 is TexCoord1, so F[1] becomes its Y.
  std::memcpy(F, V + 24, 8);
  EXPECT_EQ(F[1], 4.0f);
  EXPECT_EQ(B.TexCoord0(1), TPointF(0.25f, 0.75f));
  // Vertex 0 is untouched and zero.
  EXPECT_EQ(B.Vertices(0), TPoint3D());
  EXPECT_EQ(B.Color0(0), 0u);

  B.SetLength(3);  // growing keeps the old vertices and zeroes the new
  EXPECT_EQ(B.Color0(1), 0x80FF0102u);
  EXPECT_EQ(B.Color0(2), 0u);
  B.SetLength(1);
  EXPECT_EQ(B.Size(), 32);
}

}  // namespace
