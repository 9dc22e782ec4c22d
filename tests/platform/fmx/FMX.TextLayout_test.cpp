#include "FMX.TextLayout.h"

#include <gtest/gtest.h>
#include <hb.h>
#include <unicode/ubrk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "FMX.Canvas.AggPas.h"
#include "FMX.FontFaces.h"
#include "TestRoot.h"

namespace {

const std::string kDejaVuDir = "/usr/share/fonts/truetype/dejavu/";
constexpr float kSize = 20;

std::unique_ptr<TTextLayout> MakeLayout(const String& Text, const String& Family = u"DejaVu Sans", float Size = kSize,
                                        TFontStyles Style = {}) {
  auto L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  L->BeginUpdate();
  L->Font()->SetFamily(Family);
  L->Font()->SetSize(Size);
  L->Font()->SetStyle(Style);
  L->SetText(Text);
  L->EndUpdate();
  return L;
}

// The width HarfBuzz gives Text in a DejaVu file at Size, shaped as one left-to-right run
// in design units and scaled: the reference the layout's widths are checked against.
float ReferenceWidth(const String& Text, const std::string& File = "DejaVuSans.ttf", float Size = kSize) {
  hb_blob_t* Blob = hb_blob_create_from_file((kDejaVuDir + File).c_str());
  hb_face_t* Face = hb_face_create(Blob, 0);
  hb_font_t* Font = hb_font_create(Face);
  const unsigned Upem = hb_face_get_upem(Face);
  hb_font_set_scale(Font, int(Upem), int(Upem));
  hb_buffer_t* Buf = hb_buffer_create();
  hb_buffer_add_utf16(Buf, reinterpret_cast<const uint16_t*>(Text.data()), int(Text.size()), 0, int(Text.size()));
  hb_buffer_guess_segment_properties(Buf);
  hb_shape(Font, Buf, nullptr, 0);
  unsigned N = 0;
  const hb_glyph_position_t* Pos = hb_buffer_get_glyph_positions(Buf, &N);
  double Sum = 0;
  for (unsigned I = 0; I < N; ++I) Sum += Pos[I].x_advance;
  hb_buffer_destroy(Buf);
  hb_font_destroy(Font);
  hb_face_destroy(Face);
  hb_blob_destroy(Blob);
  return float(Sum * Size / Upem);
}

// DejaVu Sans's line height at kSize from its horizontal header, read by HarfBuzz.
float ReferenceLineHeight() {
  hb_blob_t* Blob = hb_blob_create_from_file((kDejaVuDir + "DejaVuSans.ttf").c_str());
  hb_face_t* Face = hb_face_create(Blob, 0);
  hb_font_t* Font = hb_font_create(Face);
  hb_font_extents_t E{};
  hb_font_get_h_extents(Font, &E);
  const float Upem = float(hb_face_get_upem(Face));
  hb_font_destroy(Font);
  hb_face_destroy(Face);
  hb_blob_destroy(Blob);
  return float(E.ascender - E.descender + E.line_gap) * kSize / Upem;
}

TRectF RangeRect(TTextLayout& L, int32_t Pos, int32_t Len) {
  TRegion R = L.RegionForRange(TTextRange(Pos, Len));
  EXPECT_EQ(R.size(), 1u) << "range " << Pos << "+" << Len;
  return R.empty() ? TRectF() : R[0];
}

// The text of each laid-out line, found from the line each cluster's rectangle is on.
std::vector<String> LineTexts(TTextLayout& L) {
  const float LineHeight = ReferenceLineHeight();
  std::map<int, String> Lines;
  std::vector<int32_t> Stops = L.CaretStops();
  for (size_t I = 0; I + 1 < Stops.size(); ++I) {
    TRegion R = L.RegionForRange(TTextRange(Stops[I], Stops[I + 1] - Stops[I]));
    if (R.empty()) continue;
    int Line = int(std::lround((R[0].Top - L.TextRect().Top) / LineHeight));
    Lines[Line] += L.Text().substr(size_t(Stops[I]), size_t(Stops[I + 1] - Stops[I]));
  }
  std::vector<String> Out;
  for (auto& [N, S] : Lines) Out.push_back(S);
  return Out;
}

std::string Utf8(const std::vector<String>& Lines) {
  std::string S;
  for (auto& L : Lines) S += "[" + UTF16ToUTF8(L) + "]";
  return S;
}

// ---------------------------------------------------------------------------
// Faces
// ---------------------------------------------------------------------------

TEST(FontFaces, FamilyAndStyleChooseTheFileAndMissingFamiliesFallBackToDejaVuSans) {
  struct TCase {
    const char16_t* Family;
    TFontStyles Style;
    const char* File;
  } Cases[] = {
      {u"DejaVu Sans", {}, "DejaVuSans.ttf"},
      {u"dejavu sans", {fsBold}, "DejaVuSans-Bold.ttf"},
      {u"DejaVu Serif", {fsItalic}, "DejaVuSerif-Italic.ttf"},
      {u"DejaVu Sans Mono", {fsBold, fsItalic, fsUnderline}, "DejaVuSansMono-BoldOblique.ttf"},
      {u"No Such Family", {}, "DejaVuSans.ttf"},
      {u"No Such Family", {fsBold}, "DejaVuSans-Bold.ttf"},
      {u"", {}, "DejaVuSans.ttf"},
  };
  for (const TCase& C : Cases) {
    TFontFaceRef F = TFontFaces::Find(C.Family, C.Style, kSize);
    ASSERT_TRUE(F) << UTF16ToUTF8(C.Family);
    EXPECT_EQ(std::filesystem::path(F->FileName()).filename().string(), C.File) << UTF16ToUTF8(C.Family);
    EXPECT_FALSE(F->SyntheticOblique());
  }
  // A missing family lays out exactly as DejaVu Sans.
  EXPECT_FLOAT_EQ(MakeLayout(u"Fallback text", u"No Such Family")->TextWidth(),
                  MakeLayout(u"Fallback text")->TextWidth());
}

TEST(FontFaces, CharactersTheFontLacksComeFromTheFallbackOrder) {
  // DejaVu Sans has no mathematical script capital A; the DejaVu math face has.
  const String Script = u"\U0001D49C";
  EXPECT_FALSE(TFontFaces::Find(u"DejaVu Sans", {}, kSize)->HasChar(0x1D49C));
  TFontFaceRef F = TFontFaces::FindForChar(u"DejaVu Sans", {}, kSize, 0x1D49C);
  ASSERT_TRUE(F);
  EXPECT_EQ(std::filesystem::path(F->FileName()).filename().string(), "DejaVuMathTeXGyre.ttf");
  EXPECT_FALSE(TFontFaces::FindForChar(u"DejaVu Sans", {}, kSize, 0x1FAE0));  // in no pinned face
  EXPECT_NEAR(MakeLayout(u"a" + Script + u"b")->TextWidth(),
              ReferenceWidth(u"a") + ReferenceWidth(Script, "DejaVuMathTeXGyre.ttf") + ReferenceWidth(u"b"), 0.02f);
}

// A face remembers which ASCII characters it has: the remembered answers are HarfBuzz's
// for the file, whichever thread asked first (four threads ask a fresh face at once).
TEST(FontFaces, AsciiAnswersAreTheFilesAlsoWhenRemembered) {
  for (const char* File : {"DejaVuSans.ttf", "DejaVuMathTeXGyre.ttf"}) {
    SCOPED_TRACE(File);
    hb_blob_t* Blob = hb_blob_create_from_file((kDejaVuDir + File).c_str());
    hb_face_t* HbFace = hb_face_create(Blob, 0);
    hb_font_t* HbFont = hb_font_create(HbFace);
    std::vector<bool> Has(128);
    for (char32_t Ch = 0; Ch < 128; ++Ch) {
      hb_codepoint_t G = 0;
      Has[Ch] = hb_font_get_nominal_glyph(HbFont, Ch, &G) && G != 0;
    }
    hb_font_destroy(HbFont);
    hb_face_destroy(HbFace);
    hb_blob_destroy(Blob);
    ASSERT_TRUE(Has['A']);
    // A size no other test uses: a face of its own, nothing remembered yet.
    TFontFaceRef F = TFontFaces::OpenFirst({{kDejaVuDir + File, 0}}, 17.25f);
    ASSERT_TRUE(F);
    std::vector<std::vector<bool>> Seen(4, std::vector<bool>(128));
    std::vector<std::thread> Threads;
    for (size_t T = 0; T < Seen.size(); ++T)
      Threads.emplace_back([&, T] {
        for (int Round = 0; Round < 2; ++Round)
          for (char32_t Ch = 0; Ch < 128; ++Ch) Seen[T][Ch] = F->HasChar(Ch);
      });
    for (auto& T : Threads) T.join();
    for (const auto& S : Seen) EXPECT_EQ(S, Has);
  }
}

TEST(FontFaces, FilesFreeTypeRefusesAreSkipped) {
  const std::string Dir = lmrtest::MakeTempDir("fonts");
  const std::string Broken = Dir + "/Broken.ttf";
  const char Junk[] = "\0\1\0\0 this is no font";
  lmrtest::WriteFileBytes(Broken, std::string(Junk, sizeof Junk - 1));
  const std::string Mono = kDejaVuDir + "DejaVuSansMono.ttf";
  TFontFaceRef F = TFontFaces::OpenFirst({{Broken, 0}, {Dir + "/Missing.ttf", 0}, {Mono, 0}}, kSize);
  ASSERT_TRUE(F);
  EXPECT_EQ(F->FileName(), Mono);
  EXPECT_FALSE(TFontFaces::OpenFirst({{Broken, 0}}, kSize));
  // A face index the file does not have is refused too.
  EXPECT_FALSE(TFontFaces::OpenFirst({{Mono, 7}}, kSize));
}

TEST(FontFaces, AFamilyWithoutItalicIsSlantedByTheFace) {
  TFontFaceRef Roman = TFontFaces::Find(u"DejaVu Math TeX Gyre", {}, kSize);
  TFontFaceRef Slanted = TFontFaces::Find(u"DejaVu Math TeX Gyre", {fsItalic}, kSize);
  ASSERT_TRUE(Roman && Slanted);
  EXPECT_EQ(Roman->FileName(), Slanted->FileName());
  EXPECT_FALSE(Roman->SyntheticOblique());
  ASSERT_TRUE(Slanted->SyntheticOblique());
  // "l" is upright: slanted, its top leans right of the roman top by about a fifth of its height.
  std::vector<TShapedGlyph> G;
  Roman->Shape(u"l", 0, 1, false, "", G);
  ASSERT_EQ(G.size(), 1u);
  auto TopX = [&](const TGlyphPath& P) {
    TPointF Top = P.at(0).Point;
    for (auto& Pt : P)
      if (Pt.Point.Y < Top.Y || (Pt.Point.Y == Top.Y && Pt.Point.X > Top.X)) Top = Pt.Point;
    return Top;
  };
  TPointF R = TopX(Roman->GlyphPath(G[0].GlyphIndex, false)), S = TopX(Slanted->GlyphPath(G[0].GlyphIndex, false));
  EXPECT_NEAR(S.X - R.X, -R.Y * 0.2f, 0.1f);
}

TEST(FontFaces, HintedOutlinesAreGridFittedAndKeptApartFromUnhintedOnes) {
  TFontFaceRef F = TFontFaces::Find(u"DejaVu Sans", {}, 12);
  std::vector<TShapedGlyph> G;
  F->Shape(u"x", 0, 1, false, "", G);
  ASSERT_EQ(G.size(), 1u);
  auto Top = [](const TGlyphPath& P) {
    float T = 0;
    for (auto& Pt : P) T = std::min(T, Pt.Point.Y);
    return T;
  };
  // The x-height is 1120 of 2048 units: 6.5625 pixels at 12, a whole pixel when hinted.
  const float Unhinted = Top(F->GlyphPath(G[0].GlyphIndex, false));
  const float Hinted = Top(F->GlyphPath(G[0].GlyphIndex, true));
  EXPECT_NEAR(Unhinted, -12 * 1120.0f / 2048, 0.02f);
  EXPECT_EQ(Hinted, std::round(Hinted));
  EXPECT_EQ(Top(F->GlyphPath(G[0].GlyphIndex, false)), Unhinted);
}

// ---------------------------------------------------------------------------
// Measuring
// ---------------------------------------------------------------------------

TEST(TextLayout, WidthsMatchHarfBuzzAdvancesOfDejaVuSans) {
  const char16_t* Texts[] = {u"Hello",
                             u"AVATAR Wavy",  // kerned pairs
                             u"office affluent",
                             u"Straße 12:30",
                             u"Ελληνικά Привет",
                             u"e\u0301le\u0300ve",  // combining accents
                             u"  padded  "};
  for (const char16_t* T : Texts) EXPECT_NEAR(MakeLayout(T)->TextWidth(), ReferenceWidth(T), 0.02f) << UTF16ToUTF8(T);
  // A tab is blank and four spaces wide.
  EXPECT_NEAR(MakeLayout(u"a\tb")->TextWidth(), ReferenceWidth(u"a    b"), 0.02f);
  TPathData Tab;
  MakeLayout(u"\t")->ConvertToPath(Tab);
  EXPECT_TRUE(Tab.IsEmpty());
  // Widths scale with the size; bold and mono are their own files.
  EXPECT_NEAR(MakeLayout(u"Hello", u"DejaVu Sans", 33)->TextWidth(), ReferenceWidth(u"Hello", "DejaVuSans.ttf", 33),
              0.02f);
  EXPECT_NEAR(MakeLayout(u"Hello", u"DejaVu Sans", kSize, {fsBold})->TextWidth(),
              ReferenceWidth(u"Hello", "DejaVuSans-Bold.ttf"), 0.02f);
  EXPECT_NEAR(MakeLayout(u"Hello", u"DejaVu Sans Mono")->TextWidth(), 5 * ReferenceWidth(u"x", "DejaVuSansMono.ttf"),
              0.02f);
}

TEST(TextLayout, HeightsCountLinesAndHardBreaks) {
  const float H = ReferenceLineHeight();
  struct TCase {
    const char16_t* Text;
    int Lines;
  } Cases[] = {{u"", 1}, {u"one", 1}, {u"a\nb", 2}, {u"a\r\nb\rc", 3}, {u"a\n", 2}, {u"\n\n", 3}, {u"a\u2029b", 2}};
  for (const TCase& C : Cases) {
    auto L = MakeLayout(C.Text);
    EXPECT_NEAR(L->TextHeight(), C.Lines * H, 0.01f) << UTF16ToUTF8(C.Text);
  }
  auto L = MakeLayout(u"short\nlonger line");
  EXPECT_NEAR(L->TextWidth(), ReferenceWidth(u"longer line"), 0.02f);
  EXPECT_EQ(Utf8(LineTexts(*L)), "[short][longer line]");
}

TEST(TextLayout, ChangesInsideABatchApplyAtItsEnd) {
  auto L = MakeLayout(u"abc");
  const float W = L->TextWidth();
  L->BeginUpdate();
  L->SetText(u"abcabc");
  L->Font()->SetSize(2 * kSize);
  EXPECT_FLOAT_EQ(L->TextWidth(), W);
  L->EndUpdate();
  EXPECT_NEAR(L->TextWidth(), 4 * W, 0.05f);
  // Outside a batch a change shows at the next read, through the font too.
  L->Font()->SetSize(kSize);
  EXPECT_NEAR(L->TextWidth(), 2 * W, 0.05f);
}

TEST(TextLayout, AlignmentPlacesTheTextRectInsideMaxSize) {
  const float W = ReferenceWidth(u"Align"), H = ReferenceLineHeight();
  const TPointF Room{200, 100}, Origin{10, 20};
  struct TCase {
    TTextAlign Horz, Vert;
    bool RightToLeft;
    float Left, Top;
  } Cases[] = {
      {TTextAlign::Leading, TTextAlign::Leading, false, 0, 0},
      {TTextAlign::Center, TTextAlign::Center, false, (200 - W) / 2, (100 - H) / 2},
      {TTextAlign::Trailing, TTextAlign::Trailing, false, 200 - W, 100 - H},
      {TTextAlign::Leading, TTextAlign::Leading, true, 200 - W, 0},
      {TTextAlign::Trailing, TTextAlign::Leading, true, 0, 0},
  };
  for (const TCase& C : Cases) {
    auto L = MakeLayout(u"Align");
    L->SetTopLeft(Origin);
    L->SetMaxSize(Room);
    L->SetHorizontalAlign(C.Horz);
    L->SetVerticalAlign(C.Vert);
    L->SetRightToLeft(C.RightToLeft);
    TRectF R = L->TextRect();
    EXPECT_NEAR(R.Left, Origin.X + C.Left, 0.02f) << int(C.Horz) << C.RightToLeft;
    EXPECT_NEAR(R.Top, Origin.Y + C.Top, 0.02f) << int(C.Vert);
    EXPECT_NEAR(R.Width(), W, 0.02f);
    EXPECT_NEAR(R.Height(), H, 0.02f);
  }
}

// ---------------------------------------------------------------------------
// Wrapping and trimming
// ---------------------------------------------------------------------------

TEST(TextLayout, WrappingBreaksAtSpacesAndCutsWordsWiderThanTheRoom) {
  struct TCase {
    const char16_t* Text;
    const char16_t* Fits;  // the room is this text's width and a little
    const char* Lines;
  } Cases[] = {
      {u"alpha beta gamma", u"alpha beta", "[alpha beta ][gamma]"},
      {u"alpha beta gamma", u"gamma", "[alpha ][beta ][gamma]"},
      {u"alpha   beta", u"alpha", "[alpha   ][beta]"},  // spaces hang at the break
      {u"abcdefghij", u"abcd", "[abcd][efgh][ij]"},
      {u"go abcdefghij", u"abcd", "[go ][abcd][efgh][ij]"},
      {u"well-known words", u"well-known", "[well-known ][words]"},
      {u"one\ntwo three", u"three", "[one][two ][three]"},
      {u"e\u0301e\u0301e\u0301", u"e\u0301", "[e\u0301][e\u0301][e\u0301]"},  // never inside a cluster
  };
  for (const TCase& C : Cases) {
    auto L = MakeLayout(C.Text);
    const float Room = ReferenceWidth(C.Fits) + 0.5f;
    L->SetWordWrap(true);
    L->SetMaxSize({Room, 1000});
    EXPECT_EQ(Utf8(LineTexts(*L)), C.Lines) << UTF16ToUTF8(C.Text);
    EXPECT_LE(L->TextWidth(), Room) << UTF16ToUTF8(C.Text);
  }
  // A room narrower than one cluster still shows one cluster per line.
  auto L = MakeLayout(u"abc");
  L->SetWordWrap(true);
  L->SetMaxSize({1, 1000});
  EXPECT_EQ(Utf8(LineTexts(*L)), "[a][b][c]");
}

TEST(TextLayout, TrimmingEndsWithAnEllipsisAfterACharacterOrAWord) {
  struct TCase {
    TTextTrimming Trimming;
    const char16_t* Text;
    const char16_t* Fits;
    const char16_t* Shown;
  } Cases[] = {
      {TTextTrimming::Character, u"Lorem ipsum dolor", u"Lorem ipsum do\u2026", u"Lorem ipsum do\u2026"},
      {TTextTrimming::Word, u"Lorem ipsum dolor", u"Lorem ipsum do\u2026", u"Lorem ipsum\u2026"},
      {TTextTrimming::Word, u"Lorem ipsum dolor", u"Lore\u2026", u"Lore\u2026"},   // no whole word fits
      {TTextTrimming::Character, u"Lorem MMMM", u"Lorem \u2026", u"Lorem\u2026"},  // no space before it
      {TTextTrimming::Character, u"Fits", u"Fits", u"Fits"},
      {TTextTrimming::None, u"Lorem ipsum dolor", u"Lorem", u"Lorem ipsum dolor"},
  };
  for (const TCase& C : Cases) {
    auto L = MakeLayout(C.Text);
    L->SetTrimming(C.Trimming);
    L->SetMaxSize({ReferenceWidth(C.Fits) + 0.1f, 1000});
    EXPECT_NEAR(L->TextWidth(), ReferenceWidth(C.Shown), 0.05f) << UTF16ToUTF8(C.Text) << " " << int(C.Trimming);
  }
  // Right to left the ellipsis ends the line on its left; the first letter stays rightmost.
  {
    const String Hebrew = u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
    auto R = MakeLayout(Hebrew);
    R->SetRightToLeft(true);
    R->SetTrimming(TTextTrimming::Character);
    R->SetMaxSize({ReferenceWidth(Hebrew.substr(0, 7) + u"\u2026") + 0.1f, 1000});
    EXPECT_NEAR(R->TextWidth(), ReferenceWidth(Hebrew.substr(0, 7) + u"\u2026"), 0.05f);
    EXPECT_NEAR(RangeRect(*R, 0, 1).Right, R->TextRect().Right, 0.02f);
    EXPECT_EQ(R->PositionAtPoint({R->TextRect().Left + 0.5f, 5}), int32_t(Hebrew.size()));
  }
  // Wrapped lines below the room are dropped; the last one shown ends in an ellipsis.
  const float H = ReferenceLineHeight();
  auto L = MakeLayout(u"one two three four");
  L->SetWordWrap(true);
  L->SetMaxSize({ReferenceWidth(u"one two") + 0.5f, 2 * H + 1});
  EXPECT_EQ(Utf8(LineTexts(*L)), "[one two ][three ][four]");
  L->SetTrimming(TTextTrimming::Word);
  EXPECT_NEAR(L->TextHeight(), 2 * H, 0.01f);
  TRegion Last = L->RegionForRange(TTextRange(8, 5));  // "three", with the ellipsis after it
  ASSERT_EQ(Last.size(), 1u);
  EXPECT_NEAR(Last[0].Top - L->TextRect().Top, H, 0.01f);
  EXPECT_NEAR(Last[0].Width(), ReferenceWidth(u"three"), 0.05f);
  EXPECT_EQ(L->PositionAtPoint({L->TextRect().Right, L->TextRect().Bottom - 1}), 18);  // the ellipsis hides "four"
  // A caret in the hidden text stands after the ellipsis.
  TRegion Hidden = L->RegionForRange(TTextRange(16, 0));
  ASSERT_EQ(Hidden.size(), 1u);
  EXPECT_NEAR(Hidden[0].Left, L->TextRect().Left + ReferenceWidth(u"three\u2026"), 0.05f);
}

// ---------------------------------------------------------------------------
// Carets, bidi and hit testing
// ---------------------------------------------------------------------------

TEST(TextLayout, CaretStopsFallBetweenGraphemeClusters) {
  struct TCase {
    const char16_t* Text;
    std::vector<int32_t> Stops;
  } Cases[] = {
      {u"", {0}},
      {u"abc", {0, 1, 2, 3}},
      {u"e\u0301x", {0, 2, 3}},                                  // e + combining acute
      {u"\U0001F468\u200D\U0001F469\u200D\U0001F467", {0, 8}},   // family: ZWJ sequence
      {u"\U0001F44D\U0001F3FD!", {0, 4, 5}},                     // thumbs up, skin tone
      {u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", {0, 4, 8}},  // two flags
      {u"a\r\nb", {0, 1, 3, 4}},                                 // CR LF is one
  };
  for (const TCase& C : Cases) {
    auto L = MakeLayout(C.Text);
    EXPECT_EQ(L->CaretStops(), C.Stops) << UTF16ToUTF8(C.Text);
  }
  auto L = MakeLayout(u"e\u0301x");
  EXPECT_EQ(L->NextCaretPosition(0), 2);
  EXPECT_EQ(L->NextCaretPosition(1), 2);
  EXPECT_EQ(L->NextCaretPosition(3), 3);
  EXPECT_EQ(L->PriorCaretPosition(3), 2);
  EXPECT_EQ(L->PriorCaretPosition(2), 0);
  EXPECT_EQ(L->PriorCaretPosition(0), 0);
  // Hit testing across the whole width never lands inside a cluster.
  auto E = MakeLayout(u"e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467e\u0301");
  const std::vector<int32_t> Stops = E->CaretStops();
  for (float X = -5; X < E->TextWidth() + 5; X += 0.5f) {
    int32_t P = E->PositionAtPoint({X, 5});
    EXPECT_TRUE(std::binary_search(Stops.begin(), Stops.end(), P)) << X << " -> " << P;
  }
}

// Plain ASCII text finds its caret stops without ICU's iterator: the same stops as ICU
// gives, over every pair of ASCII characters and every mix of CR, LF and a letter.
TEST(TextLayout, AsciiCaretStopsAreIcusGraphemeBoundaries) {
  UErrorCode E = U_ZERO_ERROR;
  UBreakIterator* B = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &E);
  ASSERT_TRUE(U_SUCCESS(E));
  auto Icu = [&](const String& S) {
    std::vector<int32_t> R{0};
    UErrorCode SE = U_ZERO_ERROR;
    ubrk_setText(B, reinterpret_cast<const UChar*>(S.data()), int32_t(S.size()), &SE);
    for (int32_t P = ubrk_next(B); P != UBRK_DONE; P = ubrk_next(B)) R.push_back(P);
    return R;
  };
  auto Layout = MakeLayout(u"");
  TTextLayout& L = *Layout;
  std::vector<String> Texts;
  for (char16_t A = 0; A < 0x80; ++A)
    for (char16_t C = 0; C < 0x80; ++C) Texts.push_back(String{A, C, u'x'});
  const char16_t Mix[] = {u'\r', u'\n', u'a'};
  for (int N = 1; N <= 4; ++N)
    for (int K = 0; K < int(std::pow(3, N)); ++K) {
      String S;
      for (int I = 0, V = K; I < N; ++I, V /= 3) S += Mix[V % 3];
      Texts.push_back(S);
    }
  for (const String& S : Texts) {
    L.SetText(S);
    ASSERT_EQ(L.CaretStops(), Icu(S)) << "units " << int(S[0]) << " " << (S.size() > 1 ? int(S[1]) : -1);
  }
  ubrk_close(B);
}

TEST(TextLayout, HebrewRunsReadRightToLeft) {
  // Alef, bet, gimel: each letter lies left of the one before it.
  for (bool RightToLeft : {false, true}) {
    auto L = MakeLayout(u"\u05D0\u05D1\u05D2");
    L->SetRightToLeft(RightToLeft);
    TRectF A = RangeRect(*L, 0, 1), B = RangeRect(*L, 1, 1), G = RangeRect(*L, 2, 1);
    EXPECT_GT(A.Left, B.Left);
    EXPECT_GT(B.Left, G.Left);
    EXPECT_NEAR(A.Left, B.Right, 0.02f);
  }
  // Within left-to-right text the Hebrew word reads right to left between the Latin ones.
  auto M = MakeLayout(u"ab \u05D0\u05D1 cd");
  TRectF a = RangeRect(*M, 0, 1), b = RangeRect(*M, 1, 1), Alef = RangeRect(*M, 3, 1), Bet = RangeRect(*M, 4, 1),
         c = RangeRect(*M, 6, 1);
  EXPECT_LT(a.Left, b.Left);
  EXPECT_LT(b.Right, Bet.Left);
  EXPECT_LT(Bet.Left, Alef.Left);
  EXPECT_LT(Alef.Right, c.Left);
  // Right to left, the Latin words move to the sides: "cd" leftmost, "ab" rightmost.
  M->SetRightToLeft(true);
  EXPECT_LT(RangeRect(*M, 6, 1).Left, RangeRect(*M, 3, 1).Left);
  EXPECT_LT(RangeRect(*M, 3, 1).Left, RangeRect(*M, 0, 1).Left);
  EXPECT_NEAR(M->TextWidth(), ReferenceWidth(u"ab \u05D0\u05D1 cd"), 0.05f);
}

TEST(TextLayout, PositionAtPointAndRegionForRangeAgree) {
  struct TCase {
    const char16_t* Text;
    bool RightToLeft;
    bool Wrap;
  } Cases[] = {
      {u"Plain text, office", false, false},
      {u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", true, false},
      {u"ab \u05D0\u05D1\u05D2 cd", false, false},
      {u"several words wrapped over lines", false, true},
      {u"e\u0301te\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 done", false, true},
  };
  for (const TCase& C : Cases) {
    auto L = MakeLayout(C.Text);
    L->SetTopLeft({7, 9});
    L->SetRightToLeft(C.RightToLeft);
    L->SetWordWrap(C.Wrap);
    L->SetMaxSize({C.Wrap ? ReferenceWidth(u"several") + 1 : 1000, 1000});
    const std::vector<int32_t> Stops = L->CaretStops();
    for (size_t I = 0; I + 1 < Stops.size(); ++I) {
      const int32_t S = Stops[I], E = Stops[I + 1];
      if (L->Text()[size_t(S)] == u' ') continue;  // a hanging space has no room of its own
      TRegion R = L->RegionForRange(TTextRange(S, E - S));
      ASSERT_EQ(R.size(), 1u) << UTF16ToUTF8(C.Text) << " at " << S;
      const float Y = (R[0].Top + R[0].Bottom) / 2;
      const int32_t AtLeft = L->PositionAtPoint({R[0].Left + 0.2f, Y});
      const int32_t AtRight = L->PositionAtPoint({R[0].Right - 0.2f, Y});
      EXPECT_EQ(std::minmax(AtLeft, AtRight), std::minmax(S, E)) << UTF16ToUTF8(C.Text) << " at " << S;
      // The caret at each edge stands on that edge.
      TRegion Caret = L->RegionForRange(TTextRange(AtLeft, 0));
      ASSERT_EQ(Caret.size(), 1u);
      if (AtLeft == S) {
        EXPECT_NEAR(Caret[0].Left, R[0].Left, 0.02f) << UTF16ToUTF8(C.Text) << " at " << S;
      }
      EXPECT_EQ(Caret[0].Width(), 0);
    }
  }
  // Outside the text: the nearest line, then its nearest end.
  auto L = MakeLayout(u"first\nsecond");
  L->SetTopLeft({10, 10});
  EXPECT_EQ(L->PositionAtPoint({-100, -100}), 0);
  EXPECT_EQ(L->PositionAtPoint({1000, -100}), 5);
  EXPECT_EQ(L->PositionAtPoint({-100, 1000}), 6);
  EXPECT_EQ(L->PositionAtPoint({1000, 1000}), 12);
  EXPECT_EQ(MakeLayout(u"")->PositionAtPoint({50, 50}), 0);
  // Whole words: the point's word start, the range widened to its words.
  EXPECT_EQ(L->PositionAtPoint({10 + ReferenceWidth(u"fir"), 15}, true), 0);
  TRegion W = L->RegionForRange(TTextRange(7, 2), true);
  ASSERT_EQ(W.size(), 1u);
  EXPECT_NEAR(W[0].Width(), ReferenceWidth(u"second"), 0.02f);
  // A range over two lines gives a rectangle on each.
  EXPECT_EQ(L->RegionForRange(TTextRange(3, 5)).size(), 2u);
}

// ---------------------------------------------------------------------------
// Outlines
// ---------------------------------------------------------------------------

TEST(TextLayout, OutlinesArePlacedOnTheBaselineAsClosedFigures) {
  auto Figures = [](const TPathData& P) {
    int N = 0;
    for (const TPathPoint& Pt : P.PointList()) N += Pt.Kind == TPathPointKind::Close;
    return N;
  };
  auto L = MakeLayout(u"o");
  L->SetTopLeft({100, 50});
  TPathData P;
  L->ConvertToPath(P);
  EXPECT_EQ(Figures(P), 2);  // the outer and the inner contour
  TRectF B = P.GetBounds();
  TFontFaceRef F = TFontFaces::Find(u"DejaVu Sans", {}, kSize);
  const float Baseline = 50 + F->Metrics().Ascent + F->Metrics().LineGap / 2;
  EXPECT_NEAR(B.Bottom, Baseline, 0.5f);              // "o" sits on the baseline, overshooting a little
  EXPECT_GT(B.Top, 50 + 0.3f * F->Metrics().Ascent);  // and reaches x-height only
  EXPECT_GT(B.Left, 100);
  EXPECT_LT(B.Right, 100 + ReferenceWidth(u"o"));
  TPathData Space;
  MakeLayout(u"   ")->ConvertToPath(Space);
  EXPECT_TRUE(Space.IsEmpty());
  // Underline adds one bar below the baseline, as wide as the text.
  TPathData U;
  auto UL = MakeLayout(u"o", u"DejaVu Sans", kSize, {fsUnderline});
  UL->SetTopLeft({100, 50});
  UL->ConvertToPath(U);
  EXPECT_EQ(Figures(U), 3);
  EXPECT_GT(U.GetBounds().Bottom, Baseline);
  EXPECT_NEAR(U.GetBounds().Width(), ReferenceWidth(u"o"), 0.05f);
}

// Drawing builds the layout's outlines in one block rather than point by point as
// ConvertToPath does: the two must give the same picture, byte for byte.
TEST(TextLayout, DrawingFillsTheSameOutlinesAsConvertToPath) {
  struct TCase {
    const char* Name;
    String Text;
    TFontStyles Style;
    bool WordWrap;
    TTextTrimming Trimming;
    bool RightToLeft;
  };
  const TCase Cases[] = {
      {"plain", u"Amazing grace, how sweet", {}, false, TTextTrimming::None, false},
      {"bars", u"Underlined and struck", {fsUnderline, fsStrikeOut}, false, TTextTrimming::None, false},
      {"wrapped",
       u"Amazing grace how sweet the sound that saved a wretch like me",
       {fsBold},
       true,
       TTextTrimming::None,
       false},
      {"paragraphs", u"First line\nsecond\r\n\nfourth", {fsItalic}, false, TTextTrimming::None, false},
      {"hebrew", u"\u05E9\u05DC\u05D5\u05DD and 123 \u05E2\u05D5\u05DC\u05DD", {}, false, TTextTrimming::None, true},
      {"fallback", u"Grace \u4E2D\u6587 e\u0301 \u2603 office", {}, false, TTextTrimming::None, false},
      {"trimmed", u"Amazing grace how sweet the sound that saved a wretch", {}, false, TTextTrimming::Character, false},
      {"empty", u"", {}, false, TTextTrimming::None, false},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    auto L = MakeLayout(K.Text, u"DejaVu Sans", 31, K.Style);
    L->BeginUpdate();
    L->SetTopLeft({7.3f, 5.6f});
    L->SetMaxSize({330, 150});
    L->SetWordWrap(K.WordWrap);
    L->SetTrimming(K.Trimming);
    L->SetRightToLeft(K.RightToLeft);
    L->EndUpdate();
    L->SetColor(0xFF203040);
    L->SetOpacity(0.9f);
    TBitmap Drawn(340, 160), Filled(340, 160);
    ASSERT_TRUE(Drawn.Canvas()->BeginScene());
    Drawn.Canvas()->Clear(0);
    L->RenderLayout(Drawn.Canvas());
    L->RenderLayout(Drawn.Canvas());  // the kept outlines a second time
    Drawn.Canvas()->EndScene();
    TPathData Path;
    L->ConvertToPath(Path);
    ASSERT_TRUE(Filled.Canvas()->BeginScene());
    Filled.Canvas()->Clear(0);
    auto* Agg = dynamic_cast<TCanvasAggPas*>(Filled.Canvas());
    ASSERT_NE(Agg, nullptr);
    if (!Path.IsEmpty())
      for (int Twice = 0; Twice < 2; ++Twice) Agg->FillPathNonZero(Path, 0.9f, 0xFF203040);
    Filled.Canvas()->EndScene();
    EXPECT_EQ(K.Text.empty(), Path.IsEmpty());
    TBitmapData A, B;
    ASSERT_TRUE(Drawn.Map(TMapAccess::Read, A));
    ASSERT_TRUE(Filled.Map(TMapAccess::Read, B));
    int32_t Differ = 0, Inked = 0;
    for (int32_t Y = 0; Y < A.Height(); ++Y) {
      Differ += std::memcmp(A.GetPixelAddr(0, Y), B.GetPixelAddr(0, Y), size_t(A.Width()) * 4) != 0;
      for (int32_t X = 0; X < A.Width(); ++X) Inked += static_cast<const uint8_t*>(A.GetPixelAddr(X, Y))[3] != 0;
    }
    Drawn.Unmap(A);
    Filled.Unmap(B);
    EXPECT_EQ(Differ, 0) << "rows differ";
    EXPECT_EQ(Inked > 0, !K.Text.empty());
  }
}

// A bar drawn across the glyphs (strikeout, underline through descenders) only adds ink:
// where it crosses a stem the two fill as one, as the font's non-zero rule has it, instead
// of cancelling into a hole.
TEST(TextLayout, BarsAcrossGlyphsAddInkAndCutNoHoles) {
  for (const TFontStyles Style : {TFontStyles{fsStrikeOut}, TFontStyles{fsUnderline}}) {
    SCOPED_TRACE(Style.Contains(fsStrikeOut) ? "struck" : "underlined");
    auto Picture = [&](TFontStyles S) {
      auto L = MakeLayout(u"HIjgpqy", u"DejaVu Sans", 40, S);
      L->SetTopLeft({4, 2});
      L->SetColor(0xFF000000);
      auto B = std::make_unique<TBitmap>(220, 60);
      EXPECT_TRUE(B->Canvas()->BeginScene());
      B->Canvas()->Clear(0xFFFFFFFF);
      L->RenderLayout(B->Canvas());
      B->Canvas()->EndScene();
      return B;
    };
    const std::unique_ptr<TBitmap> Plain = Picture({}), Barred = Picture(Style);
    const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "text-layout";
    std::filesystem::create_directories(Dir);
    Barred->SaveToFile(
        UTF8ToUTF16((Dir / (Style.Contains(fsStrikeOut) ? "bars-struck.png" : "bars-underlined.png")).string()));
    TBitmapData A, B;
    ASSERT_TRUE(Plain->Map(TMapAccess::Read, A));
    ASSERT_TRUE(Barred->Map(TMapAccess::Read, B));
    int32_t Lighter = 0, Darker = 0;
    for (int32_t Y = 0; Y < A.Height(); ++Y)
      for (int32_t X = 0; X < A.Width(); ++X) {
        const int P = static_cast<const uint8_t*>(A.GetPixelAddr(X, Y))[0];
        const int Q = static_cast<const uint8_t*>(B.GetPixelAddr(X, Y))[0];
        Lighter += Q > P + 2;  // ink taken away by the bar
        Darker += Q + 2 < P;
      }
    Plain->Unmap(A);
    Barred->Unmap(B);
    EXPECT_EQ(Lighter, 0) << "pixels the bar made lighter";
    EXPECT_GT(Darker, 100) << "the bar is drawn";
  }
}

// The software canvas fills a layout's kept outlines where they lie instead of a path of
// their copies: on a moved, scaled, turned and clipped canvas, in other faces and sizes,
// and after the layout changed since it was last drawn, the picture must be that of
// FillPath over ConvertToPath, byte for byte.
TEST(TextLayout, DrawingOnATransformedClippedCanvasFillsAsConvertToPath) {
  struct TCase {
    const char* Name;
    const char16_t* Family;
    float Size;
    TFontStyles Style;
    TMatrix Matrix;
    TRectF Clip;  // empty: none
    float Scale;
  };
  const TCase Cases[] = {
      {"sans", u"DejaVu Sans", 13, {}, TMatrix::CreateTranslation(0.4f, 0.7f), {}, 1},
      {"serif",
       u"Liberation Serif",
       22,
       {fsUnderline},
       TMatrix::CreateScaling(1.25f, 1.25f),
       {20.5f, 3, 250, 70.5f},
       1},
      {"liberation sans", u"Liberation Sans", 17, {fsBold, fsStrikeOut}, TMatrix::Identity(), {}, 2},
      {"turned",
       u"DejaVu Serif",
       19,
       {fsItalic},
       TMatrix::CreateRotation(-0.15f) * TMatrix::CreateTranslation(5, 30),
       {10, 10, 200, 90},
       1.5f},
  };
  for (const TCase& K : Cases) {
    SCOPED_TRACE(K.Name);
    auto L = MakeLayout(u"Hymn 1234: Amazing grace\nhow sweet the sound", K.Family, K.Size, K.Style);
    L->SetTopLeft({3.3f, 2.2f});
    L->SetColor(0xE0304050);
    auto ExpectSamePicture = [&](const char* Step) {
      SCOPED_TRACE(Step);
      auto Picture = [&](bool ByLayout) {
        auto B = std::make_unique<TBitmap>(int32_t(300 * K.Scale), int32_t(100 * K.Scale));
        B->SetBitmapScale(K.Scale);
        TCanvas* C = B->Canvas();
        EXPECT_TRUE(C->BeginScene());
        C->Clear(0x20FFFFFF);
        C->SetMatrix(K.Matrix);
        if (!K.Clip.IsEmpty()) C->IntersectClipRect(K.Clip);
        if (ByLayout) {
          L->RenderLayout(C);
        } else {
          TPathData Path;
          L->ConvertToPath(Path);
          static_cast<TCanvasAggPas*>(C)->FillPathNonZero(Path, L->Opacity(), L->Color());
        }
        C->EndScene();
        return B;
      };
      const std::unique_ptr<TBitmap> Drawn = Picture(true), Filled = Picture(false);
      TBitmapData A, B;
      EXPECT_TRUE(Drawn->Map(TMapAccess::Read, A));
      EXPECT_TRUE(Filled->Map(TMapAccess::Read, B));
      int32_t Rows = 0;
      for (int32_t Y = 0; Y < A.Height(); ++Y)
        Rows += std::memcmp(A.GetScanline(Y), B.GetScanline(Y), size_t(A.Width()) * 4) != 0;
      Drawn->Unmap(A);
      Filled->Unmap(B);
      EXPECT_EQ(Rows, 0) << "rows differ";
    };
    ExpectSamePicture("first");
    ExpectSamePicture("kept");
    L->SetText(u"Psalm 23: The Lord is my shepherd");
    ExpectSamePicture("new text");
    L->SetTopLeft({40.6f, 12.1f});
    L->SetOpacity(0.45f);
    ExpectSamePicture("moved");
    L->Font()->SetSize(K.Size * 1.5f);
    ExpectSamePicture("new size");
  }
}

// ---------------------------------------------------------------------------
// The canvas's text operations
// ---------------------------------------------------------------------------

TEST(CanvasText, MeasureTextLaysOutInTheRectWithTheCanvasFont) {
  TCanvas C(nullptr, nullptr);
  C.Font()->SetFamily(u"DejaVu Sans");
  C.Font()->SetSize(kSize);
  const float W = ReferenceWidth(u"Hello"), H = ReferenceLineHeight();
  EXPECT_NEAR(C.TextWidth(u"Hello"), W, 0.02f);
  EXPECT_NEAR(C.TextHeight(u"Hello"), H, 0.01f);
  EXPECT_EQ(C.TextWidth(u""), 0);
  struct TCase {
    bool WordWrap;
    TFillTextFlags Flags;
    TTextAlign Horz, Vert;
    TRectF Expected;
  } Cases[] = {
      {false, {}, TTextAlign::Leading, TTextAlign::Leading, TRectF(10, 20, 10 + W, 20 + H)},
      {false,
       {},
       TTextAlign::Center,
       TTextAlign::Center,
       TRectF(10 + (100 - W) / 2, 20 + (50 - H) / 2, 10 + (100 + W) / 2, 20 + (50 + H) / 2)},
      {false,
       {TFillTextFlag::RightToLeft},
       TTextAlign::Leading,
       TTextAlign::Trailing,
       TRectF(110 - W, 70 - H, 110, 70)},
  };
  for (const TCase& T : Cases) {
    TRectF R(10, 20, 110, 70);
    C.MeasureText(R, u"Hello", T.WordWrap, T.Flags, T.Horz, T.Vert);
    EXPECT_NEAR(R.Left, T.Expected.Left, 0.02f);
    EXPECT_NEAR(R.Top, T.Expected.Top, 0.02f);
    EXPECT_NEAR(R.Right, T.Expected.Right, 0.02f);
    EXPECT_NEAR(R.Bottom, T.Expected.Bottom, 0.02f);
  }
  // Wrapped in a rectangle one word wide: a line per word.
  TRectF R(0, 0, ReferenceWidth(u"Hello") + 1, 1000);
  C.MeasureText(R, u"Hello Hello Hello", true, {}, TTextAlign::Leading, TTextAlign::Leading);
  EXPECT_NEAR(R.Height(), 3 * H, 0.01f);
  // Every setting of the font counts, however often the same text was measured before.
  for (int Round = 0; Round < 2; ++Round) {
    C.Font()->SetSize(2 * kSize);
    EXPECT_NEAR(C.TextWidth(u"Hello"), 2 * W, 0.04f);
    C.Font()->SetStyle({fsBold});
    EXPECT_NEAR(C.TextWidth(u"Hello"), ReferenceWidth(u"Hello", "DejaVuSans-Bold.ttf", 2 * kSize), 0.04f);
    C.Font()->SetFamily(u"DejaVu Sans Mono");
    EXPECT_NEAR(C.TextWidth(u"Hello"), 5 * ReferenceWidth(u"x", "DejaVuSansMono-Bold.ttf", 2 * kSize), 0.04f);
    C.Font()->SetFamily(u"DejaVu Sans");
    C.Font()->SetStyle({});
    C.Font()->SetSize(kSize);
    EXPECT_NEAR(C.TextWidth(u"Hello"), W, 0.02f);
  }
}

// What FillText left in a bitmap: the bounds of its ink, how many pixels it touched,
// the largest alpha, and the colours of the fully covered pixels.
struct TInk {
  TRect Bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  int32_t Pixels = 0;
  float Coverage = 0;  // the alphas summed, in whole pixels
  uint8_t MaxAlpha = 0;
  std::vector<uint32_t> Opaque;
};

TInk InkOf(TBitmap& B) {
  TInk I;
  TBitmapData D;
  EXPECT_TRUE(B.Map(TMapAccess::Read, D));
  for (int32_t Y = 0; Y < D.Height(); ++Y)
    for (int32_t X = 0; X < D.Width(); ++X) {
      uint32_t P;
      std::memcpy(&P, D.GetPixelAddr(X, Y), 4);
      const uint8_t A = uint8_t(P >> 24);
      if (!A) continue;
      ++I.Pixels;
      I.Coverage += float(A) / 255;
      I.MaxAlpha = std::max(I.MaxAlpha, A);
      if (A == 255) I.Opaque.push_back(P);
      I.Bounds = TRect(std::min(I.Bounds.Left, X), std::min(I.Bounds.Top, Y), std::max(I.Bounds.Right, X + 1),
                       std::max(I.Bounds.Bottom, Y + 1));
    }
  B.Unmap(D);
  return I;
}

// Draws Text with the canvas font at kSize into a transparent 240 × 60 bitmap at Scale,
// Setup choosing the fill; writes the picture into the build folder.
std::unique_ptr<TBitmap> DrawText(const std::string& Name, float Scale, float Opacity,
                                  const std::function<void(TCanvas&)>& Setup, TRectF* Measured = nullptr,
                                  TTextAlign Horz = TTextAlign::Leading, const String& Text = u"Amazing grace") {
  auto B = std::make_unique<TBitmap>(int32_t(240 * Scale), int32_t(60 * Scale));
  B->SetBitmapScale(Scale);
  TCanvas* C = B->Canvas();
  EXPECT_TRUE(C);
  if (!C) return B;
  C->Font()->SetFamily(u"DejaVu Sans");
  C->Font()->SetSize(kSize);
  C->Fill()->SetKind(TBrushKind::Solid);
  Setup(*C);
  const TRectF Room(10, 10, 230, 50);
  EXPECT_TRUE(C->BeginScene());
  C->Clear(0);
  C->FillText(Room, Text, false, Opacity, {}, Horz, TTextAlign::Center);
  C->EndScene();
  if (Measured) {
    *Measured = Room;
    C->MeasureText(*Measured, Text, false, {}, Horz, TTextAlign::Center);
  }
  const std::filesystem::path Dir = std::filesystem::path(LMR_TEST_BINARY_DIR) / "test-output" / "text-layout";
  std::filesystem::create_directories(Dir);
  B->SaveToFile(UTF8ToUTF16((Dir / (Name + ".png")).string()));
  return B;
}

TEST(CanvasText, FillTextFillsTheGlyphsInsideTheMeasuredRect) {
  TRectF R;
  auto B = DrawText(
      "solid-x1", 1, 1, [](TCanvas& C) { C.Fill()->SetColor(0xFF2040C0); }, &R);
  TInk Ink = InkOf(*B);
  // The ink stays in the text's rectangle (a pixel of anti-aliasing aside) and spans most of its width.
  EXPECT_GE(Ink.Bounds.Left, int32_t(std::floor(R.Left)) - 1);
  EXPECT_LE(Ink.Bounds.Right, int32_t(std::ceil(R.Right)) + 1);
  EXPECT_GE(Ink.Bounds.Top, int32_t(std::floor(R.Top)) - 1);
  EXPECT_LE(Ink.Bounds.Bottom, int32_t(std::ceil(R.Bottom)) + 1);
  EXPECT_GT(Ink.Bounds.Right - Ink.Bounds.Left, R.Width() - 4);
  EXPECT_GT(Ink.Pixels, int32_t(R.Width() * R.Height() * 0.1f));
  EXPECT_LT(Ink.Pixels, int32_t(R.Width() * R.Height() * 0.6f));
  ASSERT_FALSE(Ink.Opaque.empty());
  for (uint32_t P : Ink.Opaque) EXPECT_EQ(P, 0xFF2040C0u);
  // The same text again in another colour (the layout kept from the first draw).
  TInk Red = InkOf(*DrawText("solid-red", 1, 1, [](TCanvas& C) { C.Fill()->SetColor(0xFFD02010); }));
  ASSERT_EQ(Red.Opaque.size(), Ink.Opaque.size());
  for (uint32_t P : Red.Opaque) EXPECT_EQ(P, 0xFFD02010u);
  // Half opacity: coverage at most half; twice the scale: four times the coverage.
  TInk Half = InkOf(*DrawText("solid-half", 1, 0.5f, [](TCanvas& C) { C.Fill()->SetColor(0xFF2040C0); }));
  EXPECT_LE(Half.MaxAlpha, 128);
  EXPECT_EQ(Half.Pixels, Ink.Pixels);
  TInk Double = InkOf(*DrawText("solid-x2", 2, 1, [](TCanvas& C) { C.Fill()->SetColor(0xFF2040C0); }));
  EXPECT_NEAR(Double.Coverage / Ink.Coverage, 4.0f, 0.1f);
  EXPECT_NEAR(Double.Bounds.Left, 2 * Ink.Bounds.Left, 2);
  // Trailing alignment moves the ink to the right edge of the room.
  TInk Right = InkOf(*DrawText(
      "solid-trailing", 1, 1, [](TCanvas& C) { C.Fill()->SetColor(0xFF2040C0); }, nullptr, TTextAlign::Trailing));
  EXPECT_NEAR(Right.Bounds.Right, 230, 2);
  EXPECT_NEAR(Right.Coverage, Ink.Coverage, Ink.Coverage * 0.01f);
}

TEST(CanvasText, FillTextWithAGradientOrNothingToDraw) {
  // A gradient fill shades the glyphs from one colour to the other.
  TInk G = InkOf(*DrawText("gradient", 1, 1, [](TCanvas& C) {
    C.Fill()->SetKind(TBrushKind::Gradient);
    C.Fill()->Gradient()->SetColor(0xFFFF0000);
    C.Fill()->Gradient()->SetColor1(0xFF0000FF);
  }));
  ASSERT_FALSE(G.Opaque.empty());
  auto [Lo, Hi] = std::minmax_element(G.Opaque.begin(), G.Opaque.end(),
                                      [](uint32_t A, uint32_t B) { return (A >> 16 & 0xFF) < (B >> 16 & 0xFF); });
  EXPECT_GT(int(*Hi >> 16 & 0xFF) - int(*Lo >> 16 & 0xFF), 100);
  // Mixed directions and a combining accent draw (the picture is there to look at).
  EXPECT_GT(InkOf(*DrawText(
                      "mixed", 1, 1, [](TCanvas&) {}, nullptr, TTextAlign::Center,
                      u"Psalm \u05EA\u05D4\u05D9\u05DC\u05D9\u05DD 23 e\u0301"))
                .Coverage,
            100);
  // No brush, no text, spaces only: nothing drawn.
  EXPECT_EQ(InkOf(*DrawText("none", 1, 1, [](TCanvas& C) { C.Fill()->SetKind(TBrushKind::None); })).Pixels, 0);
  EXPECT_EQ(InkOf(*DrawText(
                      "empty", 1, 1, [](TCanvas&) {}, nullptr, TTextAlign::Leading, u""))
                .Pixels,
            0);
  EXPECT_EQ(InkOf(*DrawText(
                      "spaces", 1, 1, [](TCanvas&) {}, nullptr, TTextAlign::Leading, u"   "))
                .Pixels,
            0);
}

TEST(CanvasText, FourThreadsDrawTextIntoTheirOwnBitmaps) {
  // Sizes no other test uses: the threads open the faces while they draw.
  const String Texts[] = {u"First thread", u"\u05E9\u05DC\u05D5\u05DD second", u"Third e\u0301", u"Fourth, wrapped"};
  auto Draw = [](const String& Text, float Size) {
    TBitmap B(160, 80);
    TCanvas* C = B.Canvas();
    C->Font()->SetSize(Size);
    C->Fill()->SetKind(TBrushKind::Solid);
    C->Fill()->SetColor(0xFF000000);
    C->BeginScene();
    C->Clear(0);
    C->FillText(TRectF(0, 0, 160, 80), Text, true, 1, {}, TTextAlign::Center, TTextAlign::Center);
    C->EndScene();
    return InkOf(B).Coverage;
  };
  std::vector<std::vector<float>> Got(4);
  std::vector<std::thread> Threads;
  for (size_t T = 0; T < 4; ++T)
    Threads.emplace_back([&, T] {
      for (int Round = 0; Round < 10; ++Round) Got[T].push_back(Draw(Texts[T], 13.25f + float(Round % 3)));
    });
  for (auto& T : Threads) T.join();
  for (size_t T = 0; T < 4; ++T)
    for (int Round = 0; Round < 10; ++Round) {
      EXPECT_GT(Got[T][size_t(Round)], 50) << T;
      EXPECT_EQ(Got[T][size_t(Round)], Draw(Texts[T], 13.25f + float(Round % 3))) << T << " " << Round;
    }
}

// ---------------------------------------------------------------------------
// Layout classes
// ---------------------------------------------------------------------------

TEST(TextLayoutManager, CanvasClassesWithoutALayoutClassGetTheDefault) {
  static const TCanvasClassRec CanvasA{u"A", nullptr};
  static const TCanvasClassRec CanvasB{u"B", nullptr};
  static const TTextLayoutClassRec Own{u"Own", nullptr};
  TTextLayoutClass Default = TTextLayoutManager::DefaultTextLayout();
  ASSERT_TRUE(Default);
  EXPECT_EQ(TTextLayoutManager::TextLayoutByCanvas(&CanvasA), Default);
  TTextLayoutManager::RegisterTextLayout(&Own, &CanvasA);
  EXPECT_EQ(TTextLayoutManager::TextLayoutByCanvas(&CanvasA), &Own);
  EXPECT_EQ(TTextLayoutManager::TextLayoutByCanvas(&CanvasB), Default);
  EXPECT_EQ(TTextLayoutManager::TextLayoutByCanvas(nullptr), Default);
  TTextLayoutManager::UnregisterTextLayout(&Own);
  EXPECT_EQ(TTextLayoutManager::TextLayoutByCanvas(&CanvasA), Default);
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

TEST(TextLayout, LayoutsOnFourThreadsShareFacesAndAgree) {
  // Sizes and families no other test uses, so the threads also race to open the faces.
  struct TJob {
    String Text;
    String Family;
    float Size;
    TFontStyles Style;
  };
  const std::vector<TJob> Jobs = {
      {u"Threads share faces", u"DejaVu Sans", 14.5f, {}},
      {u"\u05E9\u05DC\u05D5\u05DD abc", u"DejaVu Sans", 17.5f, {}},
      {u"Serif and bold", u"DejaVu Serif", 14.5f, {fsBold}},
      {u"e\u0301 \U0001F468\u200D\U0001F469 mono", u"DejaVu Sans Mono", 11.5f, {fsItalic}},
      {u"Fallback family", u"Nowhere Else", 23.5f, {}},
  };
  struct TResult {
    float Width = 0;
    std::vector<TPathPoint> Path;
    int32_t Hit = 0;
    bool operator==(const TResult&) const = default;
  };
  auto Run = [](const TJob& J) {
    auto L = MakeLayout(J.Text, J.Family, J.Size, J.Style);
    L->SetWordWrap(true);
    L->SetMaxSize({120, 500});
    TPathData P;
    L->ConvertToPath(P);
    return TResult{L->TextWidth(), P.PointList(), L->PositionAtPoint({40, 5})};
  };
  constexpr int kThreads = 4, kRounds = 20;
  std::vector<std::vector<TResult>> Got(kThreads);
  std::vector<std::thread> Threads;
  for (int T = 0; T < kThreads; ++T)
    Threads.emplace_back([&, T] {
      for (int Round = 0; Round < kRounds; ++Round)
        Got[size_t(T)].push_back(Run(Jobs[size_t(T + Round) % Jobs.size()]));
    });
  for (auto& T : Threads) T.join();
  for (int T = 0; T < kThreads; ++T)
    for (int Round = 0; Round < kRounds; ++Round) {
      const TJob& J = Jobs[size_t(T + Round) % Jobs.size()];
      EXPECT_TRUE(Got[size_t(T)][size_t(Round)] == Run(J)) << "thread " << T << " " << UTF16ToUTF8(J.Text);
    }
}

}  // namespace
