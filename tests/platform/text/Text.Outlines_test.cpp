/*
 * Compares the project's own outline walk with FreeType's decomposition, call for call. TRecorder
 * stores what a sink receives, so two walks agree when their recorded lists are equal. Hand-made
 * outlines go through WalkOutline and FreeTypeDecompose; real glyphs go through DecomposeGlyphInto
 * and DecomposeGlyph. Both tests also hold the recorded calls to the vertex bound that
 * MaxWalkVertices gives for the outline.
 */
#include "Text.Outlines.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Every call a sink gets, in order, with its coordinates.
struct TCall {
  char Kind;  // M, L, Q, C, Z
  std::vector<double> Values;
  // Values compare exactly, with no tolerance. Coordinates in 64ths of a pixel are exact in a
  // double, so correct walks do not differ by rounding.
  bool operator==(const TCall&) const = default;
};

class TRecorder : public TTextOutlineSink {
 public:
  std::vector<TCall> Calls;
  void MoveTo(double X, double Y) override { Calls.push_back({'M', {X, Y}}); }
  void LineTo(double X, double Y) override { Calls.push_back({'L', {X, Y}}); }
  void ConicTo(double CX, double CY, double X, double Y) override { Calls.push_back({'Q', {CX, CY, X, Y}}); }
  void CubicTo(double AX, double AY, double BX, double BY, double X, double Y) override {
    Calls.push_back({'C', {AX, AY, BX, BY, X, Y}});
  }
  void Close() override { Calls.push_back({'Z', {}}); }
};

// FreeType's own decomposition of an outline, into the sink's terms.
bool FreeTypeDecompose(const FT_Outline& O, TRecorder& R) {
  // FreeType reports no end of contour. Open remembers that one has begun, so that a close can be
  // sent before the next move and once more after the last contour.
  struct TState {
    TRecorder* R;
    bool Open = false;
  } S{&R};
  // The lambdas capture nothing, as FreeType takes plain function pointers, and reach the state
  // through the user pointer. Dividing by 64 turns 26.6 fixed point into pixels, and the minus
  // sign turns FreeType's upward y into the sink's downward one.
  static const FT_Outline_Funcs Funcs{[](const FT_Vector* To, void* U) {
                                        auto* St = static_cast<TState*>(U);
                                        if (St->Open) St->R->Close();
                                        St->Open = true;
                                        St->R->MoveTo(To->x / 64.0, -To->y / 64.0);
                                        return 0;
                                      },
                                      [](const FT_Vector* To, void* U) {
                                        static_cast<TState*>(U)->R->LineTo(To->x / 64.0, -To->y / 64.0);
                                        return 0;
                                      },
                                      [](const FT_Vector* C, const FT_Vector* To, void* U) {
                                        static_cast<TState*>(U)->R->ConicTo(C->x / 64.0, -C->y / 64.0, To->x / 64.0,
                                                                            -To->y / 64.0);
                                        return 0;
                                      },
                                      [](const FT_Vector* A, const FT_Vector* B, const FT_Vector* To, void* U) {
                                        static_cast<TState*>(U)->R->CubicTo(A->x / 64.0, -A->y / 64.0, B->x / 64.0,
                                                                            -B->y / 64.0, To->x / 64.0, -To->y / 64.0);
                                        return 0;
                                      },
                                      0,
                                      0};
  // FT_Outline_Decompose takes a non-const pointer. The copy is shallow and still uses the
  // caller's points, tags and contour ends.
  FT_Outline Copy = O;
  // On an error the recorder keeps the calls made up to that point, so a caller must not read them
  // as a whole outline.
  if (FT_Outline_Decompose(&Copy, &Funcs, &S) != 0) return false;
  if (S.Open) R.Close();
  return true;
}

// The vertices a path-storage sink writes for the calls at most: one per point a segment
// passes, two for a close (the line back to the start and the end mark).
size_t VerticesOf(const std::vector<TCall>& Calls) {
  size_t N = 0;
  // Values hold x and y pairs, so half their number is the points: M, L, Q, Z counts 1 + 1 + 2 + 2
  // = 6.
  for (const TCall& C : Calls) N += C.Kind == 'Z' ? 2 : C.Values.size() / 2;
  return N;
}

}  // namespace

// The direct walk gives FreeType's segments for hand-made outlines of every shape a
// contour can take, odd coordinates included (the implied midpoints truncate), and refuses
// what FreeType refuses.
TEST(Outlines, WalkMatchesFreeTypeOnHandMadeOutlines) {
  constexpr char On = FT_CURVE_TAG_ON, Conic = FT_CURVE_TAG_CONIC, Cubic = FT_CURVE_TAG_CUBIC;
  struct TCase {
    const char* Name;
    std::vector<FT_Vector> Points;
    std::vector<char> Tags;
    // The index of each contour's last point, not a count: {2, 5} is two contours of three points.
    std::vector<short> Ends;
    bool Valid;
  };
  // In the implied midpoints case, the controls (101, 7) and (203, -100) meet at (152, -46): -93 /
  // 2 truncates towards zero, where a shift would give -47. A contour with both ends off the curve
  // starts midway between them, here (-33, 7) and (1, 641), at (-16, 324).
  const std::vector<TCase> Cases = {
      {"lines", {{0, 0}, {640, 0}, {640, 640}}, {On, On, On}, {2}, true},
      {"one point", {{64, -64}}, {On}, {0}, true},
      {"conics with implied midpoints",
       {{0, 0}, {101, 7}, {203, -100}, {301, 301}, {0, 640}},
       {On, Conic, Conic, Conic, On},
       {4},
       true},
      {"conic closing to the start", {{0, 0}, {640, 0}, {640, 640}}, {On, On, Conic}, {2}, true},
      {"starts off the curve, last on", {{33, 0}, {640, 0}, {640, 640}, {0, 640}}, {Conic, On, On, On}, {3}, true},
      {"starts and ends off the curve", {{-33, 7}, {640, 0}, {640, 640}, {1, 641}}, {Conic, On, On, Conic}, {3}, true},
      {"cubic", {{0, 0}, {100, 200}, {300, 400}, {640, 0}}, {On, Cubic, Cubic, On}, {3}, true},
      {"cubic closing to the start", {{0, 0}, {100, 200}, {300, 400}}, {On, Cubic, Cubic}, {2}, true},
      {"two contours",
       {{0, 0}, {640, 0}, {640, 640}, {100, 100}, {150, 130}, {200, 100}},
       {On, On, On, On, Conic, On},
       {2, 5},
       true},
      {"starts with a cubic", {{0, 0}, {100, 200}, {640, 0}}, {Cubic, On, On}, {2}, false},
      {"lone cubic control", {{0, 0}, {100, 200}, {640, 0}}, {On, Cubic, On}, {2}, false},
      {"conic then cubic", {{0, 0}, {100, 200}, {150, 250}, {640, 0}}, {On, Conic, Cubic, On}, {3}, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // FT_Outline holds non-const pointers, so the const table is copied. The copies must outlive
    // O, which only points into them.
    std::vector<FT_Vector> Points = C.Points;
    std::vector<char> Tags = C.Tags;
    std::vector<short> Ends = C.Ends;
    FT_Outline O{};
    O.n_points = short(Points.size());
    O.n_contours = short(Ends.size());
    O.points = Points.data();
    O.tags = Tags.data();
    O.contours = Ends.data();
    TRecorder Want, Got;
    const bool FreeTypeOk = FreeTypeDecompose(O, Want);
    // This checks the table against FreeType itself; the next line then holds the walk to
    // FreeType's answer, not to the table's.
    EXPECT_EQ(FreeTypeOk, C.Valid);
    EXPECT_EQ(WalkOutline(O, Got), FreeTypeOk);
    // For a refused outline only the refusal has to match, not the calls made before it.
    if (FreeTypeOk) {
      EXPECT_EQ(Got.Calls, Want.Calls);
      EXPECT_LE(VerticesOf(Got.Calls), MaxWalkVertices(O));
    }
  }
}

// And for real glyphs: the first 400 of three families, hinted or not, with the synthetic
// styles, through the registry either way.
TEST(Outlines, WalkMatchesFreeTypeOnRealGlyphs) {
  struct TCase {
    const char16_t* Family;
    TTextOutlineOptions Options;
    int32_t PixelSize;
  };
  const TCase Cases[] = {{u"DejaVu Sans", {false, false, false}, 16},
                         {u"DejaVu Serif", {true, false, false}, 15},
                         {u"Liberation Sans", {false, true, true}, 40},
                         {u"Noto Sans Coptic", {true, true, false}, 27}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Family));
    const TTextMatch M = TTextFaces::Match(C.Family, false, false);
    ASSERT_TRUE(M.File);
    // Counts the glyphs that gave any calls, so that a run of empty outlines cannot pass as
    // agreement.
    size_t Drawn = 0;
    for (uint32_t G = 0; G < 400; ++G) {
      TRecorder Want, Got;
      const bool Ok = DecomposeGlyph(*M.File, C.PixelSize, G, C.Options, Want);
      // Ok may be false for a glyph; the two ways must then fail alike and still have recorded the
      // same calls.
      ASSERT_EQ(DecomposeGlyphInto(*M.File, C.PixelSize, G, C.Options, Got), Ok) << G;
      ASSERT_EQ(Got.Calls, Want.Calls) << G;
      {
        // Both decompositions above run without this lock held here. It is taken for choosing the
        // size and loading the outline, and O is read only before the block ends and releases it.
        std::lock_guard<std::mutex> L(M.File->Lock());
        ASSERT_TRUE(M.File->ActivatePixelSize(C.PixelSize));
        // A glyph that yields no outline here has no bound to check and is passed over.
        if (const FT_Outline* O = LoadGlyphOutlineLocked(*M.File, G, C.Options)) {
          EXPECT_LE(VerticesOf(Got.Calls), MaxWalkVertices(*O)) << G;
        }
      }
      Drawn += !Want.Calls.empty();
    }
    EXPECT_GT(Drawn, 100u);
  }
}
