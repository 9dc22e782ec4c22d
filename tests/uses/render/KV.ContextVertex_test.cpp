/*
 * Checks the vertex buffers built for textured quads: plain, nine-sliced, fitted by aspect, turned
 * and clipped. A builder returns or refills a buffer, and the tests compare positions and texture
 * coordinates vertex by vertex with values worked out by hand. Four vertices form one quad in
 * strip order, so quad n starts at index 4n and the second and third vertices are opposite
 * corners. Clipping to a view port has two implementations, chosen by vertex format, and the last
 * test holds them to the same result.
 */
#include "KV.ContextVertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Str(const TPointF& P) { return "(" + std::to_string(P.X) + ", " + std::to_string(P.Y) + ")"; }

// The bound is inclusive, so an Eps of 0 asks for equal values. A and B are evaluated more than
// once and must have no side effects.
#define EXPECT_PT_NEAR(A, B, Eps) \
  EXPECT_TRUE(std::fabs((A).X - (B).X) <= (Eps) && std::fabs((A).Y - (B).Y) <= (Eps)) << Str(A) << " vs " << Str(B)

TPointF Pos(const TVertexBuffer& V, int32_t i) { return TPointF(V.Vertices(i).X, V.Vertices(i).Y); }

// The quad from Start: its corners and texture coordinates in strip order.
void ExpectQuad(const TVertexBuffer& V, int32_t Start, float L, float T, float R, float B, TPointF T1, TPointF T2,
                float Eps = 1e-6f) {
  SCOPED_TRACE("quad at " + std::to_string(Start));
  // Strip order is left top, right top, left bottom, right bottom. T1 belongs to the first corner
  // and T2 to the last, and the two between mix their parts.
  const TPointF P[4] = {{L, T}, {R, T}, {L, B}, {R, B}};
  const TPointF X[4] = {{T1.X, T1.Y}, {T2.X, T1.Y}, {T1.X, T2.Y}, {T2.X, T2.Y}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_PT_NEAR(Pos(V, Start + i), P[i], Eps);
    EXPECT_PT_NEAR(V.TexCoord0(Start + i), X[i], Eps);
    // White and flat is how the builders leave a quad, so this helper does not fit a buffer after
    // SetColor or a Translate in Z.
    EXPECT_EQ(V.Color0(Start + i), 0xFFFFFFFFu);
    EXPECT_EQ(V.Vertices(Start + i).Z, 0);
  }
}

TEST(KVContextVertex, PlainQuadAndItsLayout) {
  auto V = TkvVertexBuffer::Create3D(TkvVectorRectF(0, 0, 2, 1));
  ASSERT_EQ(V->Length(), 4);
  ExpectQuad(*V, 0, 0, 0, 2, 1, {0, 0}, {1, 1});
  // Position takes 12 bytes, colour 4 and the two texture coordinates 8 each: 12 + 4 + 8 + 8 = 32.
  // The offsets below are the running sums.
  EXPECT_EQ(V->VertexSize(), 32);
  const TVertexDeclaration Expected{{TVertexFormat::Vertex, 0},
                                    {TVertexFormat::Color0, 12},
                                    {TVertexFormat::TexCoord0, 16},
                                    {TVertexFormat::TexCoord1, 24}};
  EXPECT_EQ(V->GetVertexDeclarations(), Expected);

  V->SetTexCoord1(TPointF(0.1f, 0.2f), TPointF(0.3f, 0.4f));
  // Vertex 1 is the right top corner, so it takes X from the second point and Y from the first.
  EXPECT_EQ(V->TexCoord1(1), TPointF(0.3f, 0.2f));
  EXPECT_EQ(V->TexCoord1(2), TPointF(0.1f, 0.4f));
}

TEST(KVContextVertex, EditingOperations) {
  auto V = TkvVertexBuffer::Create3D(TkvVectorRectF(0, 0, 1, 1));
  V->SetAlpha(128);
  // 128 is 0x80. It replaces the top byte and leaves the three colour bytes alone, as the next
  // colour shows, where 0x11 becomes 0xFF.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(V->Color0(i), 0x80FFFFFFu);
  V->SetColor(0x11223344);
  V->SetAlpha(0xFF);
  EXPECT_EQ(V->Color0(3), 0xFF223344u);

  V->Tile(3, 2);
  EXPECT_EQ(V->TexCoord0(0), TPointF(0, 0));  // zeros are left alone
  EXPECT_EQ(V->TexCoord0(1), TPointF(3, 0));
  EXPECT_EQ(V->TexCoord0(2), TPointF(0, 2));
  EXPECT_EQ(V->TexCoord0(3), TPointF(3, 2));

  V->Translate(1, -2, 0.5f);
  // Vertex 3 began at (1, 1, 0), and adding (1, -2, 0.5) gives this.
  EXPECT_EQ(V->Vertices(3), TPoint3D(2, -1, 0.5f));

  TPointF T1, T2;
  // This constructor takes a corner, a width and a height, so the part runs from 25 to 75 of 100
  // across and from 10 to 30 of 40 down: a quarter to three quarters both ways.
  TkvVertexBuffer::FixTexCoords(TkvVectorRectF(TPointF(25, 10), 50, 20), TkvVectorRectF(TPointF(0, 0), 100, 40), T1,
                                T2);
  EXPECT_PT_NEAR(T1, TPointF(0.25f, 0.25f), 1e-6f);
  EXPECT_PT_NEAR(T2, TPointF(0.75f, 0.75f), 1e-6f);
}

TEST(KVContextVertex, NineSlices) {
  // 16-texel corners of a 64-texel texture on a 200 x 100 rectangle with 20-unit corners.
  auto V = TkvVertexBuffer::CreateCutVertices(TkvVectorRectF(0, 0, 200, 100), TPointF(20, 20), TPointF(16, 16),
                                              TPointF(64, 64));
  // Nine slices of four vertices. Corners start at 0, 8, 20 and 28, edges at 4, 12, 16 and 24, and
  // the centre comes last at 32.
  ASSERT_EQ(V->Length(), 36);
  // The cut in texture terms is 16 / 64 = 0.25, and du is the width of one texel.
  const float u = 0.25f, du = 1.0f / 64;
  ExpectQuad(*V, 0, 0, 0, 20, 20, {0, 0}, {u, u});
  ExpectQuad(*V, 4, 20, 0, 180, 20, {u, 0}, {1 - u, u});
  ExpectQuad(*V, 16, 180, 20, 200, 80, {1 - u, u}, {1, 1 - u});
  ExpectQuad(*V, 28, 180, 80, 200, 100, {1 - u, 1 - u}, {1, 1});
  ExpectQuad(*V, 32, 20, 20, 180, 80, {u + du, u + du}, {1 - u - du, 1 - u - du});  // centre inset a texel

  // A cut of half the rectangle leaves the edges and the centre without area.
  auto H = TkvVertexBuffer::CreateCutVertices(TkvVectorRectF(0, 0, 100, 50), TPointF(50, 25), TPointF(16, 16),
                                              TPointF(64, 64));
  // The first and last vertices of a quad are opposite corners, so two positions give the area,
  // with a sign that would reveal a slice turned inside out.
  auto Area = [&](int32_t Start) {
    const TPointF A = Pos(*H, Start), D = Pos(*H, Start + 3);
    return (D.X - A.X) * (D.Y - A.Y);
  };
  // Cuts of 50 and 25 use up the whole 100 by 50, so the corners meet. The other slices stay in
  // the buffer with no area, and the indices do not move.
  for (int32_t Start : {4, 12, 16, 24, 32}) EXPECT_EQ(Area(Start), 0) << "slice at " << Start;
  for (int32_t Start : {0, 8, 20, 28}) EXPECT_EQ(Area(Start), 50 * 25) << "corner at " << Start;
}

TEST(KVContextVertex, AspectFits) {
  struct Case {
    const char* Name;
    TkvVectorRectF Paint;
    TPointF Size;
    TAspectRatio Flag;
    // The rectangle that the call is expected to leave in its Paint argument.
    TkvVectorRectF Covered;
    TPointF T1, T2;
  };
  // Zoom fills the square and cuts the picture: of 200 texels 100 are seen, from 0.25 to 0.75, and
  // of 400 again 100, from 0.375 to 0.625. Maintain halves 200 by 100 to 100 by 50 and centres it,
  // leaving 25 above and below.
  const Case Cases[] = {
      {"zoom crops horizontally",
       TkvVectorRectF(0, 0, 100, 100),
       {200, 100},
       arZoom,
       TkvVectorRectF(0, 0, 100, 100),
       {0.25f, 0},
       {0.75f, 1}},
      {"zoom crops vertically",
       TkvVectorRectF(0, 0, 100, 100),
       {100, 400},
       arZoom,
       TkvVectorRectF(0, 0, 100, 100),
       {0, 0.375f},
       {1, 0.625f}},
      {"maintain letterboxes",
       TkvVectorRectF(0, 0, 100, 100),
       {200, 100},
       arMaintain,
       TkvVectorRectF(0, 25, 100, 75),
       {0, 0},
       {1, 1}},
      {"stretch fills",
       TkvVectorRectF(10, 10, 110, 60),
       {200, 100},
       arStretch,
       TkvVectorRectF(10, 10, 110, 60),
       {0, 0},
       {1, 1}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // A copy, because the call writes the covered rectangle back into it.
    TkvVectorRectF Paint = C.Paint;
    auto V = TkvVertexBuffer::CreateVerticesWithAspect(Paint, C.Size, C.Flag);
    EXPECT_TRUE(Paint.EqualsTo(C.Covered, 1e-4f));
    ExpectQuad(*V, 0, C.Covered.Left, C.Covered.Top, C.Covered.GetRight(), C.Covered.GetBottom(), C.T1, C.T2, 1e-4f);
  }
  TkvVectorRectF Paint(0, 0, 100, 100);
  auto V = TkvVertexBuffer::CreateVerticesWithAspect(Paint, TPointF(100, 100), arMaintain, TPointF(5, 2));
  // The picture already has the shape of the rectangle, so just the last argument acts: it widens
  // by 5 on both sides and by 2 above and below.
  EXPECT_TRUE(Paint.EqualsTo(TkvVectorRectF(-5, -2, 105, 102), 1e-4f));
}

TEST(KVContextVertex, ClipVerticesTurnedAQuarter) {
  // A square turned by 90 degrees covers itself; the corners move one place round and the
  // texture follows them, upside down unless flipped.
  const TkvVectorRectF Square(0, 0, 10, 10);
  TPointF P[4];
  Square.GetAnglePts(90, P[0], P[1], P[2], P[3]);
  struct Case {
    bool Flip;
    TPointF Tex[4];
  };
  // The square has a side of 10, so dividing by 10 turns a corner into its texture coordinate.
  auto Norm = [](TPointF Q) { return TPointF(Q.X / 10, Q.Y / 10); };
  // Flipped, a vertex takes the texture coordinate of its own place. Plain, the first strip pair
  // swaps with the second, which turns the picture over.
  const Case Cases[] = {
      {true, {Norm(P[0]), Norm(P[1]), Norm(P[3]), Norm(P[2])}},
      {false, {Norm(P[3]), Norm(P[2]), Norm(P[0]), Norm(P[1])}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Flip ? "flipped" : "plain");
    // The clip rectangle holds the whole square, so turning is tested without cutting.
    auto V = TkvVertexBuffer::CreateClipVertices(TkvVectorRectF(-100, -100, 100, 100), Square, C.Flip, 90);
    ASSERT_EQ(V->Length(), 4);
    // GetAnglePts gives the corners round the outline, whereas a strip needs the last two
    // exchanged.
    const TPointF Strip[4] = {P[0], P[1], P[3], P[2]};
    for (int i = 0; i < 4; ++i) {
      EXPECT_PT_NEAR(Pos(*V, i), Strip[i], 1e-4f);
      EXPECT_PT_NEAR(V->TexCoord0(i), C.Tex[i], 1e-4f);
    }
  }
  // The turned corner positions are a permutation of the square's own.
  for (const TPointF& Q : P) {
    EXPECT_TRUE((std::fabs(Q.X) < 1e-4f || std::fabs(Q.X - 10) < 1e-4f) &&
                (std::fabs(Q.Y) < 1e-4f || std::fabs(Q.Y - 10) < 1e-4f))
        << Str(Q);
  }
  EXPECT_FALSE(P[0] == TPointF(0, 0));  // turned, not left in place
}

TEST(KVContextVertex, ClipVerticesCoverOnlyTheOverlap) {
  // The area of the strip's quad (strip order 0, 1, 3, 2 round the outline).
  auto Area = [](const TVertexBuffer& V) {
    // The sum below needs the corners in order round the outline; in strip order the sides would
    // cross and parts of the area would cancel.
    const TPointF Q[4] = {Pos(V, 0), Pos(V, 1), Pos(V, 3), Pos(V, 2)};
    double A = 0;
    // Cross products of neighbouring corners add up to twice the area. For 5 to 10 by 0 to 10 they
    // are 0, 100, 50 and -50, together 100, so the area is 50. The sign depends on the direction
    // round, hence the fabs.
    for (int i = 0; i < 4; ++i) A += double(Q[i].X) * Q[(i + 1) % 4].Y - double(Q[(i + 1) % 4].X) * Q[i].Y;
    return std::fabs(A) / 2;
  };
  struct Case {
    const char* Name;
    TkvVectorRectF Clip, Paint;
    double Area;
  };
  const Case Cases[] = {
      {"overlapping", TkvVectorRectF(0, 0, 10, 10), TkvVectorRectF(5, 0, 15, 10), 50},
      {"paint right of the clip", TkvVectorRectF(0, 0, 10, 10), TkvVectorRectF(20, 0, 30, 10), 0},
      {"paint below the clip", TkvVectorRectF(0, 0, 10, 10), TkvVectorRectF(0, 25, 10, 35), 0},
      {"mirrored, apart", TkvVectorRectF(10, 0, 0, 10), TkvVectorRectF(40, 0, 30, 10), 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The painted rectangles are squares of side 10, so a quarter turn must leave the covered area
    // as it was.
    for (int32_t Angle : {0, 90}) {
      auto V = TkvVertexBuffer::CreateClipVertices(C.Clip, C.Paint, false, Angle);
      // No overlap still yields four vertices, with an area of 0, unlike AssignWithViewPort, which
      // drops the quad.
      ASSERT_EQ(V->Length(), 4);
      EXPECT_NEAR(Area(*V), C.Area, 1e-3) << "angle " << Angle;
    }
  }
}

TEST(KVContextVertex, AssignWithViewPortDropsAndClipsQuads) {
  TkvVertexBuffer Source(TkvVertexBuffer::QuadFormat(), 12);
  Source.SetQuad(0, TkvVectorRectF(0, 0, 10, 10), {0, 0}, {1, 1});
  Source.SetQuad(4, TkvVectorRectF(100, 0, 110, 10), {0, 0}, {1, 1});
  Source.SetQuad(8, TkvVectorRectF(20, 0, 30, 10), {0, 0}, {0.5f, 1});
  // Colour and depth are changed in the source so that the check for white and flat results proves
  // they are not carried over.
  Source.SetColor(0x80112233);
  Source.Translate(0, 0, 3);

  TkvVertexBuffer V(TkvVertexBuffer::QuadFormat(), 0);
  V.AssignWithViewPort(Source, TkvVectorRectF(0, 0, 50, 50));
  // The quad at 100 lies outside and is dropped, and the third one moves up to index 4.
  ASSERT_EQ(V.Length(), 8);
  ExpectQuad(V, 0, 0, 0, 10, 10, {0, 0}, {1, 1});  // white and flat again
  ExpectQuad(V, 4, 20, 0, 30, 10, {0, 0}, {0.5f, 1});

  // A view port through the middle of the first quad keeps its left half, texture too.
  V.AssignWithViewPort(Source, TkvVectorRectF(-5, 2, 5, 8));
  ASSERT_EQ(V.Length(), 4);
  // The view port spans -5 to 5 and 2 to 8, which leaves 0 to 5 by 2 to 8 of the quad. Over a side
  // of 10 that gives texture 0 to 0.5 and 0.2 to 0.8. The buffer is refilled, not appended to.
  ExpectQuad(V, 0, 0, 2, 5, 8, {0, 0.2f}, {0.5f, 0.8f});

  // World-space quads (y upwards, negative heights) clip the same way.
  TkvVertexBuffer World(TkvVertexBuffer::QuadFormat(), 4);
  World.SetQuad(0, TkvVectorRectF(-0.5f, 0.5f, 0.5f, -0.5f), {0, 0}, {1, 1});
  V.AssignWithViewPort(World, TkvVectorRectF(0, 0.5f, 0.5f, -0.5f));
  ASSERT_EQ(V.Length(), 4);
  ExpectQuad(V, 0, 0, 0.5f, 0.5f, -0.5f, {0.5f, 0}, {1, 1});

  V.AssignWithViewPort(Source, TkvVectorRectF(200, 200, 300, 300));
  EXPECT_EQ(V.Length(), 0);
}

// The quad-format buffers take a path of their own; a buffer with one more member takes
// the general one. Both must keep and clip the same quads, for view ports of each
// direction, quads of each direction, edges touching or crossing, and in place.
TEST(KVContextVertex, AssignWithViewPortQuadFormatMatchesTheGeneralPath) {
  TVertexFormats Wide = TkvVertexBuffer::QuadFormat();
  Wide += TVertexFormats{TVertexFormat::Normal};
  const float E[] = {-2, -1, -0.5f, 0, 1, 1.5f, 2.5f};  // the view ports' edges among them
  std::vector<TkvVectorRectF> Quads;
  // Seven values for each of four edges give 2401 quads, among them mirrored ones and ones without
  // width or height.
  for (float L : E)
    for (float R : E)
      for (float T : E)
        for (float B : E) Quads.emplace_back(L, T, R, B);
  const int32_t N = int32_t(Quads.size()) * 4;
  TkvVertexBuffer Packed(TkvVertexBuffer::QuadFormat(), N), General(Wide, N);
  for (size_t q = 0; q < Quads.size(); ++q) {
    // The remainders by 3 and by 5 combine into 15 texture ranges. Where T2.Y is 0 it lies below
    // T1.Y, so ranges that run backwards are clipped too.
    const TPointF T1(float(q % 3) * 0.25f, 0.1f), T2(1, float(q % 5) * 0.2f);
    Packed.SetQuad(int32_t(q) * 4, Quads[q], T1, T2);
    General.SetQuad(int32_t(q) * 4, Quads[q], T1, T2);
  }
  // One area in its four directions, then a view port without width, then one that contains all
  // the quads.
  const TkvVectorRectF Ports[] = {{-1, -1, 1.5f, 1.5f}, {1.5f, -1, -1, 1.5f}, {-1, 1.5f, 1.5f, -1},
                                  {1.5f, 1.5f, -1, -1}, {0, 0, 0, 1},         {-3, -3, 3, 3}};
  for (const auto& Port : Ports) {
    SCOPED_TRACE("view port " + Str(TPointF(Port.Left, Port.Top)) + " size " + Str(TPointF(Port.Width, Port.Height)));
    TkvVertexBuffer Fast(TkvVertexBuffer::QuadFormat(), 0), Slow(Wide, 0);
    Fast.AssignWithViewPort(Packed, Port);
    Slow.AssignWithViewPort(General, Port);
    TkvVertexBuffer InPlace(TkvVertexBuffer::QuadFormat(), N);
    // The call below overwrites its own source, so each view port needs a fresh copy. Format and
    // length are the same, so the raw bytes can be copied.
    std::memcpy(InPlace.Buffer(), Packed.Buffer(), size_t(Packed.Size()));
    InPlace.AssignWithViewPort(InPlace, Port);
    // Stops the test on a mismatch, since the loop below uses one index for all three buffers.
    ASSERT_EQ(Fast.Length(), Slow.Length());
    ASSERT_EQ(InPlace.Length(), Fast.Length());
    for (int32_t i = 0; i < Fast.Length(); ++i) {
      EXPECT_PT_NEAR(Pos(Fast, i), Pos(Slow, i), 1e-6f);
      EXPECT_PT_NEAR(Fast.TexCoord0(i), Slow.TexCoord0(i), 1e-6f);
      // In-place positions must be equal, not just close.
      EXPECT_PT_NEAR(Pos(InPlace, i), Pos(Fast, i), 0);
      EXPECT_PT_NEAR(InPlace.TexCoord0(i), Fast.TexCoord0(i), 1e-6f);
      EXPECT_EQ(Fast.Color0(i), 0xFFFFFFFFu);
      EXPECT_EQ(Fast.Vertices(i).Z, 0);
    }
  }
}

}  // namespace
