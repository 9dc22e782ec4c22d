/*
 * Checks glyph bitmaps from the moment GlyphCoverage returns them to the pixels BlendGlyphCoverage
 * writes. Glyph turns a character into a font file and glyph index, which the tests pass on with a
 * pixel size and outline options to get a coverage bitmap of one byte per pixel, placed relative
 * to the pen. The blend is checked over white first and then against a slow model over random
 * input. Equal pointers stand for one kept entry, within a thread and across eight.
 */
#include "Text.GlyphBitmaps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

namespace {

struct TGlyph {
  TTextFontFileRef File;
  uint32_t Index = 0;
};

// The face is used under the file's lock, which is released on return, so the tests call
// GlyphCoverage without holding it. A character the font lacks comes back as index 0, FreeType's
// missing glyph.
TGlyph Glyph(char32_t Ch) {
  TTextMatch M = TTextFaces::Match(u"DejaVu Sans", false, false);
  EXPECT_TRUE(M.File);
  std::lock_guard<std::mutex> G(M.File->Lock());
  return {M.File, FT_Get_Char_Index(M.File->Face(), Ch)};
}

// accumulate adds in the type of its start value, so the int64_t keeps the whole sum in 64 bits.
int64_t Ink(const TTextGlyphCoverage& C) { return std::accumulate(C.Bits.begin(), C.Bits.end(), int64_t(0)); }

}  // namespace

TEST(GlyphBitmaps, CoverageSitsOnTheBaselineAndIsKept) {
  const TGlyph H = Glyph(U'H'), P = Glyph(U'p'), Space = Glyph(U' ');
  TTextOutlineOptions Plain;
  Plain.Hinted = true;
  const TTextGlyphCoverageRef A = GlyphCoverage(H.File, 32, H.Index, Plain);
  ASSERT_TRUE(A);
  // A capital stands on the baseline: its bottom edge at the pen's y, its top well above.
  EXPECT_LT(A->Top, -15);
  // Rows count downwards from the pen, so Top + Height is the row just past the bitmap: a Top of
  // -24 with 24 rows ends at 0.
  EXPECT_EQ(A->Top + A->Height, 0);
  EXPECT_GT(A->Width, 10);
  EXPECT_EQ(A->Bits.size(), size_t(A->Width) * size_t(A->Height));
  // The hinted stems are whole pixels of full coverage.
  EXPECT_NE(std::find(A->Bits.begin(), A->Bits.end(), 255), A->Bits.end());
  // A descender reaches below the baseline.
  const TTextGlyphCoverageRef D = GlyphCoverage(P.File, 32, P.Index, Plain);
  EXPECT_GT(D->Top + D->Height, 4);
  // The same request is the same bitmap; a space has none.
  EXPECT_EQ(GlyphCoverage(H.File, 32, H.Index, Plain).get(), A.get());
  const TTextGlyphCoverageRef S = GlyphCoverage(Space.File, 32, Space.Index, Plain);
  EXPECT_EQ(S->Width, 0);
  EXPECT_TRUE(S->Bits.empty());
  // A synthetic bold inks more; other sizes and options are other entries.
  TTextOutlineOptions Bold = Plain;
  Bold.SyntheticBold = true;
  const TTextGlyphCoverageRef B = GlyphCoverage(H.File, 32, H.Index, Bold);
  EXPECT_NE(B.get(), A.get());
  EXPECT_GT(Ink(*B), Ink(*A) * 11 / 10);
  // Twice the size covers about four times the area; the factor 3 leaves room for hinting and
  // rounding.
  EXPECT_GT(Ink(*GlyphCoverage(H.File, 64, H.Index, Plain)), Ink(*A) * 3);
  EXPECT_EQ(GlyphCoverage(nullptr, 32, H.Index, Plain), nullptr);
}

TEST(GlyphBitmaps, BlendPaintsTheColourInsideTheClipOnly) {
  const TGlyph H = Glyph(U'H');
  TTextOutlineOptions Plain;
  Plain.Hinted = true;
  const TTextGlyphCoverage& C = *GlyphCoverage(H.File, 24, H.Index, Plain);
  for (int32_t Bpp : {3, 4}) {
    for (bool BottomUp : {false, true}) {
      const int32_t W = 40, Ht = 40, RowBytes = W * Bpp + 2;
      std::vector<uint8_t> Mem(size_t(RowBytes) * Ht, 0xFF);  // white, opaque
      // Row0 is the top row of the picture either way. Bottom-up, that is the last row in memory,
      // and the negative pitch walks back towards the start of Mem.
      uint8_t* Row0 = BottomUp ? Mem.data() + size_t(RowBytes) * (Ht - 1) : Mem.data();
      const int32_t Pitch = BottomUp ? -RowBytes : RowBytes;
      const TRect Clip(0, 0, 20, 40);  // the right half stays as it was
      BlendGlyphCoverage(Row0, Pitch, W, Ht, Bpp, C, 5, 30, 0x0000FF /* red */, Clip);
      int FullRed = 0;
      for (int32_t Y = 0; Y < Ht; ++Y)
        for (int32_t X = 0; X < W; ++X) {
          const uint8_t* Px = Row0 + int64_t(Y) * Pitch + X * Bpp;
          // From picture to bitmap coordinates: take off the pen (5, 30), then the bitmap's own
          // offset. With a Left of 2, picture column 7 is bitmap column 0.
          const int32_t Cx = X - 5 - C.Left, Cy = Y - 30 - C.Top;
          const bool Inside = Cx >= 0 && Cy >= 0 && Cx < C.Width && Cy < C.Height;
          const uint8_t K = Inside ? C.Bits[size_t(Cy * C.Width + Cx)] : 0;
          // The clip's right edge is exclusive: column 19 may be painted, column 20 may not.
          if (X >= 20 || K == 0) {
            ASSERT_EQ(Px[0], 0xFF) << X << "," << Y;
            ASSERT_EQ(Px[1], 0xFF);
            ASSERT_EQ(Px[2], 0xFF);
          } else if (K == 255) {
            ASSERT_EQ(Px[0], 0);  // blue
            ASSERT_EQ(Px[1], 0);  // green
            ASSERT_EQ(Px[2], 255);
            ++FullRed;
          } else {
            ASSERT_EQ(Px[2], 255);
            // Over white, a channel the colour lacks drops by exactly the coverage: K = 100 leaves
            // 155.
            ASSERT_EQ(Px[0], uint8_t(255 - 255 * K / 255));
          }
        }
      // Without this a blend that met no fully covered pixel would pass the loop unnoticed.
      EXPECT_GT(FullRed, 20) << Bpp << BottomUp;
      for (int32_t Y = 0; Y < Ht; ++Y) {  // the row padding is never written
        const uint8_t* Pad = Row0 + int64_t(Y) * Pitch + W * Bpp;
        ASSERT_EQ(Pad[0], 0xFF);
        ASSERT_EQ(Pad[1], 0xFF);
      }
    }
  }
}

// Against a per-pixel model of the blend: random coverage (with runs of 0 and 255) placed
// across the edges and the clip, over random pixels of both sizes, either way up.
TEST(GlyphBitmaps, BlendMatchesAPerPixelModel) {
  // The fixed seed makes each trial repeatable, so a reported trial number can be run again.
  std::mt19937 Rng(7);
  auto Byte = [&] {
    const uint32_t R = Rng() % 8;
    return R == 0 ? uint8_t(0) : R == 1 ? uint8_t(255) : uint8_t(Rng());
  };
  for (int Trial = 0; Trial < 300; ++Trial) {
    TTextGlyphCoverage C;
    C.Width = 1 + int32_t(Rng() % 23);
    C.Height = 1 + int32_t(Rng() % 9);
    C.Left = int32_t(Rng() % 7) - 3;
    C.Top = -int32_t(Rng() % 9);
    C.Bits.resize(size_t(C.Width * C.Height));
    for (uint8_t& K : C.Bits) K = Byte();
    const int32_t Bpp = 3 + int32_t(Rng() % 2), W = 19, Ht = 11, RowBytes = W * Bpp + 3;
    const bool BottomUp = Rng() % 2 == 0;
    std::vector<uint8_t> Mem(size_t(RowBytes) * Ht);
    for (uint8_t& V : Mem) V = uint8_t(Rng());
    std::vector<uint8_t> Want = Mem;
    const int32_t PenX = int32_t(Rng() % 25) - 4, PenY = int32_t(Rng() % 15);
    const uint32_t RGB = Rng() & 0xFFFFFF;
    // The clip may reach one pixel outside the picture on every side, so the blend has to cut to
    // the picture as well as to the clip.
    const TRect Clip(int32_t(Rng() % 6) - 1, int32_t(Rng() % 4) - 1, W + 1 - int32_t(Rng() % 6),
                     Ht + 1 - int32_t(Rng() % 4));
    uint8_t* Row0 = BottomUp ? Mem.data() + size_t(RowBytes) * (Ht - 1) : Mem.data();
    const int32_t Pitch = BottomUp ? -RowBytes : RowBytes;
    const uint8_t Colour[3] = {uint8_t(RGB >> 16), uint8_t(RGB >> 8), uint8_t(RGB)};  // B, G, R
    for (int32_t Y = std::max(Clip.Top, 0); Y < std::min(Clip.Bottom, Ht); ++Y)
      for (int32_t X = std::max(Clip.Left, 0); X < std::min(Clip.Right, W); ++X) {
        const int32_t Cx = X - PenX - C.Left, Cy = Y - PenY - C.Top;
        if (Cx < 0 || Cy < 0 || Cx >= C.Width || Cy >= C.Height) continue;
        const int32_t K = C.Bits[size_t(Cy * C.Width + Cx)];
        if (K == 0) continue;
        // The model finds the row by its place in memory instead of by Row0 and Pitch, so a
        // mistake in those would not be repeated here: bottom-up, Y = 0 is memory row 10 of 11.
        uint8_t* P = &Want[size_t((BottomUp ? Ht - 1 - Y : Y) * RowBytes + X * Bpp)];
        // Adding 127 rounds to the nearest value: 10 under colour 20 at K = 200 gives 4550 / 255 =
        // 17.8, stored as 18.
        for (int I = 0; I < 3; ++I) P[I] = uint8_t((P[I] * (255 - K) + Colour[I] * K + 127) / 255);
        // Painted pixels become opaque; those with no coverage were skipped above and keep their
        // random fourth byte.
        if (Bpp == 4) P[3] = 255;
      }
    BlendGlyphCoverage(Row0, Pitch, W, Ht, Bpp, C, PenX, PenY, RGB, Clip);
    // The whole buffer is compared, so a write into the row padding or outside the clip fails too.
    ASSERT_EQ(Mem, Want) << "trial " << Trial << ", " << Bpp << " bytes";
  }
}

// Eight threads asking for the same glyphs get one bitmap per glyph.
TEST(GlyphBitmaps, ThreadsShareOneEntryPerGlyph) {
  const TGlyph First = Glyph(U'a');
  TTextOutlineOptions Plain;
  // The outer vector has its final size before the threads start and each thread appends only to
  // its own element, so the results need no lock.
  std::vector<std::vector<const TTextGlyphCoverage*>> Seen(8);
  std::vector<std::thread> Threads;
  for (int T = 0; T < 8; ++T)
    Threads.emplace_back([&, T] {
      // No other test in these cases asks for size 19, so the threads compete to make these
      // entries and do not just find them.
      for (uint32_t G = 0; G < 60; ++G)
        Seen[size_t(T)].push_back(GlyphCoverage(First.File, 19, First.Index + G, Plain).get());
    });
  for (auto& Th : Threads) Th.join();
  for (int T = 1; T < 8; ++T) EXPECT_EQ(Seen[size_t(T)], Seen[0]);
}
