/*
 * Checks glyph outlines as the AGG and FMX glyph path caches hand them out, mostly through a
 * helper that fetches an AGG copy. Geometry is judged by walking the vertices: contour closure,
 * bounds, and equality with a path built directly from the decomposed glyph. Caching is judged by
 * how the miss, hit and entry counts move around a fetch. The AGG cache is shared between the
 * tests, so those that depend on an exact entry count clear it first, and miss counts are compared
 * with a value read just before. The remaining checks cover the size calculation and the cache
 * key's equality and hash.
 */
#include "KV.AdvEditTrueTypeGlyphs.Linux.h"

#include <gtest/gtest.h>

#include "KV.AdvEditAttributes.h"
#include "KV.AdvEditGlyphPathsAGG.Linux.h"
#include "KV.AdvEditGlyphPathsFMX.Linux.h"
#include "KV.AdvEditGlyphPaths_common.h"
#include "Text.Outlines.h"

namespace {

using glyphtest::GlyphOf;
using glyphtest::Vertices;
using TAgg = TaeTrueTypeWinGlyphToAggPath;

// Returns a reference to the shared cache, so entries left by one test are still there for the
// next unless it calls Clear.
auto& Agg() { return TAgg::Cache(); }

// The result belongs to the caller and may be changed freely. The defaults, 12 points at 96 DPI,
// give 16 pixels per em; the style flag after Bold stays false for every fetch made here.
std::unique_ptr<agg::path_storage> Fetch(const String& Font, uint32_t Glyph, bool Bold = false, bool Hinted = false,
                                         int32_t Size = 12, int32_t Dpi = 96) {
  return Agg().CreateOrCopyGlyphPathFromCache(Font, Size, Dpi, Bold, false, Glyph, Hinted);
}

// Starts inside out, so the first vertex sets both corners. A path without vertices keeps X1 above
// X2, and its width comes out as a large negative number.
struct TBounds {
  double X1 = 1e9, Y1 = 1e9, X2 = -1e9, Y2 = -1e9;
};

// Curve control points count as vertices too, so the box can be larger than the drawn shape.
TBounds BoundsOf(agg::path_storage& P) {
  TBounds B;
  // The test for a vertex matters because AGG stores an end-of-polygon command with coordinates 0,
  // 0, which would otherwise pull the box to the origin.
  for (const auto& V : Vertices(P))
    if (agg::is_vertex(V.Cmd)) {
      B.X1 = std::min(B.X1, V.X), B.Y1 = std::min(B.Y1, V.Y);
      B.X2 = std::max(B.X2, V.X), B.Y2 = std::max(B.Y2, V.Y);
    }
  return B;
}

TEST(GlyphOutlines, DejaVuOHasTwoClosedContoursAboveTheBaselineAndASpaceIsEmpty) {
  // Glyph 0 is the font's missing-glyph shape, so a zero here means the font has no "o" and the
  // checks below would measure the wrong outline.
  uint32_t O = GlyphOf(u"DejaVu Sans", U'o');
  ASSERT_NE(O, 0u);
  auto Path = Fetch(u"DejaVu Sans", O);
  auto V = Vertices(*Path);
  int Moves = 0, Ends = 0;
  for (size_t I = 0; I < V.size(); ++I) {
    if (agg::is_move_to(V[I].Cmd)) {
      ++Moves;
      // The contour ends where it started, then its end.
      size_t J = I + 1;
      while (J < V.size() && !agg::is_end_poly(V[J].Cmd)) ++J;
      // Reaching the end of the list means the contour was never closed, so the test stops there.
      ASSERT_LT(J, V.size());
      EXPECT_FLOAT_EQ(float(V[J - 1].X), float(V[I].X));
      EXPECT_FLOAT_EQ(float(V[J - 1].Y), float(V[I].Y));
    }
    // Ends are counted apart from the moves, so an end without a contour of its own also shows up
    // as a wrong total.
    if (agg::is_end_poly(V[I].Cmd)) ++Ends;
  }
  EXPECT_EQ(Moves, 2);
  EXPECT_EQ(Ends, 2);
  // 12 points at 96 pixels per inch is 16 pixels per em: an "o" is about 9 pixels high,
  // above the baseline, so y grows downward.
  TBounds B = BoundsOf(*Path);
  // Y1 is the top edge because up is negative: a height of 9 gives -9, between the two limits. The
  // bottom gets half a pixel of tolerance around the baseline.
  EXPECT_LT(B.Y1, -7.5);
  EXPECT_GT(B.Y1, -10.5);
  EXPECT_NEAR(B.Y2, 0, 0.5);
  EXPECT_GT(B.X2 - B.X1, 6);

  auto Fmx = TaeTrueTypeWinGlyphToFMXPath::Cache().CreateOrCopyGlyphPathFromCache(u"DejaVu Sans", 12, 96, false, false,
                                                                                  O, false);
  // The FMX path comes from a separate cache but must describe the same shape: one Close per
  // contour and the same top edge.
  int Closes = 0;
  for (const TPathPoint& P : Fmx->PointList()) Closes += P.Kind == TPathPointKind::Close;
  EXPECT_EQ(Closes, 2);
  EXPECT_NEAR(Fmx->GetBounds().Top, B.Y1, 0.01);

  uint32_t Space = GlyphOf(u"DejaVu Sans", U' ');
  ASSERT_NE(Space, 0u);
  EXPECT_EQ(Fetch(u"DejaVu Sans", Space)->total_vertices(), 0u);
  EXPECT_TRUE(TaeTrueTypeWinGlyphToFMXPath::Cache()
                  .CreateOrCopyGlyphPathFromCache(u"DejaVu Sans", 12, 96, false, false, Space, false)
                  ->IsEmpty());
}

TEST(GlyphOutlines, KeysDifferingInHintingOrNameCaseAreTwoEntries) {
  Agg().Clear();
  uint32_t A = GlyphOf(u"DejaVu Sans", U'a');
  // The first three steps each introduce a new key and must miss; the last three repeat those keys
  // and must hit, which shows that no step replaced another's entry.
  struct {
    String Font;
    bool Hinted;
    bool Miss;
  } Steps[] = {
      {u"DejaVu Sans", false, true},  {u"DejaVu Sans", true, true},  {u"dejavu sans", false, true},
      {u"DejaVu Sans", false, false}, {u"DejaVu Sans", true, false}, {u"dejavu sans", false, false},
  };
  for (const auto& S : Steps) {
    int64_t Misses = Agg().CacheMisses(), Hits = Agg().CacheHits();
    auto P = Fetch(S.Font, A, false, S.Hinted);
    EXPECT_GT(P->total_vertices(), 0u);
    EXPECT_EQ(Agg().CacheMisses() - Misses, S.Miss ? 1 : 0) << UTF16ToUTF8(S.Font) << S.Hinted;
    EXPECT_EQ(Agg().CacheHits() - Hits, S.Miss ? 0 : 1) << UTF16ToUTF8(S.Font) << S.Hinted;
  }
  EXPECT_EQ(Agg().CacheCount(), 3);
  // The copies are the caller's: changing one leaves the cached outline as it was.
  auto First = Fetch(u"DejaVu Sans", A);
  auto Expected = Vertices(*First);
  First->remove_all();
  auto Again = Fetch(u"DejaVu Sans", A);
  EXPECT_EQ(Vertices(*Again), Expected);
  // Hinted outlines are grid-fitted, so they differ from the design outline.
  auto Hinted = Fetch(u"DejaVu Sans", A, false, true);
  EXPECT_NE(Vertices(*Hinted), Expected);
}

// The copies handed out when a glyph is converted and when it is found again equal its
// outline decomposed straight into a path storage, every contour closed with a line back to
// its start when it ends elsewhere: the same commands and the same coordinates.
TEST(GlyphOutlines, CopiesEqualTheOutlineDecomposedStraightIntoAPath) {
  // Builds the expected path without any cache. It remembers the contour's start and the last
  // point reached, since the closing rule needs both.
  class TReferenceSink : public TTextOutlineSink {
   public:
    agg::path_storage P;
    void MoveTo(double X, double Y) override {
      P.move_to(X, Y);
      SX = LX = X, SY = LY = Y;
    }
    void LineTo(double X, double Y) override { P.line_to(X, Y), LX = X, LY = Y; }
    void ConicTo(double CX, double CY, double X, double Y) override { P.curve3(CX, CY, X, Y), LX = X, LY = Y; }
    void CubicTo(double AX, double AY, double BX, double BY, double X, double Y) override {
      P.curve4(AX, AY, BX, BY, X, Y), LX = X, LY = Y;
    }
    void Close() override {
      // Compared as float, so a gap too small for float adds no line: 1.00000001 and 1 count as
      // the same point.
      if (float(LX) != float(SX) || float(LY) != float(SY)) P.line_to(SX, SY);
      P.close_polygon();
    }
    double SX = 0, SY = 0, LX = 0, LY = 0;
  };
  struct TCase {
    const char16_t* Family;
    bool Bold, Hinted;
    int32_t Size, Dpi;
  };
  // The second case differs from the first in DPI only.
  for (const TCase& C : {TCase{u"DejaVu Sans", false, false, 12, 96}, TCase{u"DejaVu Sans", false, false, 12, 144},
                         TCase{u"DejaVu Serif", false, true, 11, 96}, TCase{u"Liberation Sans", true, false, 30, 96},
                         TCase{u"Noto Sans Coptic", true, true, 20, 96}}) {
    SCOPED_TRACE(testing::Message() << UTF16ToUTF8(C.Family) << " bold " << C.Bold << " hinted " << C.Hinted << " dpi "
                                    << C.Dpi);
    const TTextMatch M = TTextFaces::Match(C.Family, C.Bold, false);
    ASSERT_TRUE(M.File);
    const TTextOutlineOptions Options{C.Hinted, M.SyntheticBold, M.SyntheticOblique};
    // Starting empty makes the first pass convert each glyph and the second find it.
    Agg().Clear();
    size_t Drawn = 0;
    for (uint32_t G = 0; G < 160; ++G) {
      TReferenceSink Ref;
      // A failed decomposition may already have added commands; dropping them makes the expected
      // path empty, as the cache's answer must be.
      if (!DecomposeGlyph(*M.File, TextPixelSize(C.Size, C.Dpi), G, Options, Ref)) Ref.P.remove_all();
      const auto Want = Vertices(Ref.P);
      Drawn += !Want.empty();
      for (int Pass = 0; Pass < 2; ++Pass)  // converted, then found
        ASSERT_EQ(Vertices(*Fetch(C.Family, G, C.Bold, C.Hinted, C.Size, C.Dpi)), Want)
            << "glyph " << G << " pass " << Pass;
    }
    // Guards against a comparison that passes merely because nearly every glyph was empty on both
    // sides.
    EXPECT_GT(Drawn, 20u);
  }
}

// Two fetches of the same failing key may cost one miss together, so the failure itself is
// remembered. The glyph number 0xFFFFFF is beyond the 65535 a TrueType font can hold.
TEST(GlyphOutlines, AGlyphThatDoesNotLoadIsCachedEmpty) {
  for (const String& Font : {String(u"DejaVu Sans"), String(u"No Such Family")}) {
    int64_t Misses = Agg().CacheMisses();
    EXPECT_EQ(Fetch(Font, 0xFFFFFF)->total_vertices(), 0u);
    EXPECT_EQ(Fetch(Font, 0xFFFFFF)->total_vertices(), 0u);
    EXPECT_EQ(Agg().CacheMisses() - Misses, 1) << UTF16ToUTF8(Font);
  }
}

TEST(GlyphOutlines, SyntheticBoldWidensAFamilyWithoutABoldFace) {
  TTextMatch Bold = TTextFaces::Match(u"Noto Sans Coptic", true, false);
  ASSERT_TRUE(Bold.File);
  // Makes sure the family itself was matched; a substitute font could have a real bold face and
  // say nothing about synthesis.
  EXPECT_EQ(Bold.File->Family(), u"Noto Sans Coptic");
  EXPECT_TRUE(Bold.SyntheticBold);
  uint32_t G = GlyphOf(u"Noto Sans Coptic", U'\u2C80');
  ASSERT_NE(G, 0u);
  // At 48 points and 96 DPI an em is 64 pixels, large enough for the emboldening to exceed the 1.5
  // pixel margin clearly.
  TBounds R = BoundsOf(*Fetch(u"Noto Sans Coptic", G, false, false, 48));
  TBounds B = BoundsOf(*Fetch(u"Noto Sans Coptic", G, true, false, 48));
  EXPECT_GT(B.X2 - B.X1, R.X2 - R.X1 + 1.5);
  // DejaVu has a bold face of its own: nothing is synthesised.
  EXPECT_FALSE(TTextFaces::Match(u"DejaVu Sans", true, false).SyntheticBold);
}

// Halves go to the even neighbour: 10.5 gives 10 but 11.5 gives 12. Scaling is rounded before the
// 65 percent is taken, so 20 gives 13 for superscript and subscript alike.
TEST(GlyphOutlines, SizeIsTheScaledSizeRoundedAndSuperscriptAsks65Percent) {
  struct {
    float Size, Scale;
    bool Super, Sub;
    int32_t Want;
  } Cases[] = {
      {20, 1, true, false, 13},     {20, 1, false, true, 13},     {20, 1, false, false, 20},
      {10, 1.5f, false, false, 15}, {10.5f, 1, false, false, 10}, {11.5f, 1, false, false, 12},
      {11, 1.5f, true, false, 10},  // 16.5 rounds to 16, then 10.4 to 10
      {1, 1, true, false, 1},       // 0.65 rounds up
  };
  for (const auto& C : Cases) {
    TaeTextAttributes A;
    A.SetSize(C.Size);
    A.SetScaleFactor(C.Scale);
    A.SetSuperscript(C.Super);
    A.SetSubscript(C.Sub);
    EXPECT_EQ(TrueTypeGlyphSize(A), C.Want) << C.Size << " x " << C.Scale;
  }
  // The run's own font, or the fallback font given.
  Agg().Clear();
  TaeTextAttributes A;
  A.SetFont(u"DejaVu Sans");
  A.SetSize(20);
  A.SetSuperscript(true);
  A.SetBold(false);  // the built-in default style is bold
  Ref<IkvDPIHelper> Dpi(new TkvDPIHelper);
  uint32_t G = GlyphOf(u"DejaVu Sans", U'x');
  auto ViaAttributes = TAgg::CreateGlyphPathDataAGG(A, u"", Dpi, G, false);
  // The attributes ask for 20 as superscript, so the direct fetch must use 13, with the DPI taken
  // from the same helper, to reach the same entry.
  EXPECT_EQ(Vertices(*ViaAttributes),
            Vertices(*Agg().CreateOrCopyGlyphPathFromCache(u"DejaVu Sans", 13, Dpi->GetDPI(), false, false, G, false)));
  EXPECT_GT(TAgg::GetCacheHits(), 0);
  int64_t Misses = TAgg::GetCacheMisses();
  TAgg::CreateGlyphPathDataAGG(A, u"Liberation Serif", Dpi, G, false);
  EXPECT_EQ(TAgg::GetCacheMisses(), Misses + 1);
  // One entry per font, both at size 13.
  EXPECT_EQ(TAgg::GetCacheCount(), 2);
}

TEST(GlyphOutlines, After800GlyphsThe500UsedLastRemain) {
  Agg().Clear();
  for (uint32_t G = 1; G <= 800; ++G) Fetch(u"DejaVu Sans", G);
  EXPECT_EQ(Agg().CacheCount(), 500);
  int64_t Misses = Agg().CacheMisses();
  // Glyphs 301 to 800 are the last 500 fetched, so asking for them again must not add a miss; 300
  // is the newest one dropped.
  for (uint32_t G = 301; G <= 800; ++G) Fetch(u"DejaVu Sans", G);
  EXPECT_EQ(Agg().CacheMisses(), Misses);
  Fetch(u"DejaVu Sans", 300);
  EXPECT_EQ(Agg().CacheMisses(), Misses + 1);
  // Below the threshold Clean keeps everything; TrimTo 0 clears.
  Agg().Clean(800, 10);
  // The count is 501 because glyph 300 was converted again on top of the 500 kept: trimming does
  // not follow every new entry.
  EXPECT_EQ(Agg().CacheCount(), 501);
  Agg().Clean(1, 0);
  EXPECT_EQ(Agg().CacheCount(), 0);
}

TEST(GlyphOutlines, KeysAreEqualOnlyWhenEveryFieldIs) {
  TGlyphIDEqualityComparer C;
  TaeTrueTypeGlyphID Base{u"DejaVu Sans", 12, 1, 42, true, 96};
  // Each copy changes a single field, so a field left out of the comparison or the hash fails on
  // its own entry.
  std::vector<TaeTrueTypeGlyphID> Others(6, Base);
  Others[0].Name = u"DejaVu sans";
  Others[1].Size = 13;
  Others[2].Styles = 3;
  Others[3].GlyphIndex = 43;
  Others[4].Hinted = false;
  Others[5].CanvasDPI = 72;
  TaeTrueTypeGlyphID Same = Base;
  EXPECT_TRUE(C.Equals(Base, Same));
  EXPECT_EQ(C.GetHashCode(Base), C.GetHashCode(Same));
  for (const auto& O : Others) {
    EXPECT_FALSE(C.Equals(Base, O));
    // Unequal keys may legally share a hash, so this holds for these particular values; a
    // different hash function could need other samples.
    EXPECT_NE(C.GetHashCode(Base), C.GetHashCode(O));
  }
}

}  // namespace
