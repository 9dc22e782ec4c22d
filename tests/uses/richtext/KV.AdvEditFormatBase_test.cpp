/*
 * Checks the formatter base through TTestFormatter, whose fixed character sizes let positions and
 * bounds be worked out by hand. Small documents are formatted to a width or a polygon, and the
 * tests read back items, bullets, hashes, selection points and the recorded calls. Most tests walk
 * a table of cases and stream the case into the failure message, so a failing row can be found.
 * The navigation tests share a fixture that lays out the same document afresh for each test.
 * Several tests alter item data after the format, which works because the layout is not rebuilt
 * until the next format.
 */
#include "KV.AdvEditFormatBase.h"

#include <gtest/gtest.h>

#include "KV.AdvEditFormatBase_common.h"
#include "KV.PolygonWrap.h"
#include "System.SysUtils.h"

namespace {

// A rectangle from the origin, W wide and 50 high. Each call makes a new object, so two calls with
// the same W give equal shapes at different addresses.
Ref<IkvPolygonWrap> BoxWrap(float W) {
  return Ref<IkvPolygonWrap>(new TkvPolygonWrap(TkvPolygons{TPolygon{{0, 0}, {W, 0}, {W, 50}, {0, 50}}}));
}

// Gathers the three output parameters of PrepareParagraphText so that a case can be checked in one
// go.
struct TPrepared {
  String Display, Shaping;
  bool Empty;
};

TPrepared Prepare(const TTestFormatter& F, const String& Text) {
  TPrepared P;
  F.PrepareParagraphText(Text, P.Display, P.Shaping, P.Empty);
  return P;
}

// Display and Shaping must match character for character, since an index into one is used as an
// index into the other: the separators U+2028 and U+2029 turn into one space each. A separator
// already present is not doubled. A lone space counts as an empty paragraph, while two spaces are
// kept as text.
TEST(FormatBase, PrepareParagraphTextAddsTheSeparatorAndKeepsLengths) {
  TTestFormatter F;
  struct {
    String Text, Display, Shaping;
    bool Empty;
  } Cases[] = {
      {u"", u"\u2029", u" ", true},
      {u" ", u"\u2029", u" ", true},
      {u"\u2029", u"\u2029", u" ", true},
      {u"ab", u"ab\u2029", u"ab ", false},
      {u"ab\u2029", u"ab\u2029", u"ab ", false},
      {u"a\u2028b", u"a\u2028b\u2029", u"a b ", false},
      {u"  ", u"  \u2029", u"   ", false},
  };
  for (const auto& C : Cases) {
    TPrepared P = Prepare(F, C.Text);
    EXPECT_EQ(P.Display, C.Display) << UTF16ToUTF8(C.Text);
    EXPECT_EQ(P.Shaping, C.Shaping) << UTF16ToUTF8(C.Text);
    EXPECT_EQ(P.Empty, C.Empty) << UTF16ToUTF8(C.Text);
  }
}

// Capitalising must not change the length of the text, or positions in the document would shift;
// that is why ß stays as it is instead of becoming SS.
TEST(FormatBase, CapitalisationTransforms) {
  TTestFormatter F;
  // The list is separated by commas and matched against whole words: "lord" changes, "lords" and
  // "xlord" do not. A word already in capitals is left alone.
  F.AssignCapWords(u"lord,god");
  struct {
    TaeFormatTransforms T;
    String Text, Want;
  } Cases[] = {
      {{ftCapAll}, u"stra\u00DFe lord", u"STRA\u00DFE LORD\u2029"},  // ß keeps its length
      {{ftCapAll, ftCapCertainWords, ftCapFirstLineChar}, u"\u00E9t\u00E9", u"\u00C9T\u00C9\u2029"},
      {{ftCapCertainWords}, u"the lord is my lords god", u"the Lord is my lords God\u2029"},
      {{ftCapCertainWords}, u"LORD xlord", u"LORD xlord\u2029"},
      {{ftCapFirstLineChar}, u"  \u00E9the lord", u"  \u00C9the lord\u2029"},
      {{ftCapFirstLineChar}, u"1a", u"1a\u2029"},
      {{ftCapCertainWords, ftCapFirstLineChar}, u"lord", u"Lord\u2029"},
  };
  for (const auto& C : Cases) {
    // Each call replaces the former set, so one formatter can serve all cases. For the first
    // character of a line, leading spaces are passed over, but a digit ends the search, which
    // leaves "1a" unchanged.
    F.SetTransforms(C.T);
    TPrepared P = Prepare(F, C.Text);
    EXPECT_EQ(P.Display, C.Want) << UTF16ToUTF8(C.Text);
    EXPECT_EQ(P.Shaping.size(), P.Display.size());
  }
}

// The paragraphs form one running list, so a row's expected number depends on the rows above it.
// The override sets b to 5, c follows with 6, the two deeper items count 1 and 2, and f goes on
// with 7. Inserting a row changes what the later ones should expect.
TEST(FormatBase, BulletsCountPerLevelAndRestart) {
  TaeTextData Doc;
  struct {
    int32_t Level;
    TaeListBulletType Type;
    int32_t Override;
    bool Hidden;
    String Text;
    String Want;
    bool Visible;
  } Paras[] = {
      {0, lbtNumberPeriod, 0, false, u"a", u"1.", true},
      {0, lbtNumberPeriod, 5, false, u"b", u"5.", true},
      {0, lbtNumberPeriod, 0, false, u"c", u"6.", true},
      {1, lbtNumberPeriod, 0, false, u"d", u"1.", true},
      {1, lbtNumberPeriod, 0, false, u"e", u"2.", true},
      {0, lbtNumberPeriod, 0, false, u"f", u"7.", true},      // the level's counter resumes
      {0, lbtRomanUpperParen, 0, false, u"g", u"I)", true},   // another type restarts
      {0, lbtRomanUpperParen, 0, false, u"", u"II)", false},  // empty: drawn not, counted not
      {0, lbtRomanUpperParen, 0, false, u"h", u"II)", true},
      {0, lbtRomanUpperParen, 0, true, u"i", u"", false},  // hidden: resets
      {0, lbtRomanUpperParen, 0, false, u"j", u"I)", true},
      {0, lbtNone, 0, false, u"k", u"", false},
  };
  for (const auto& P : Paras) {
    TaeRawParagraph* R = Doc.NewParagraph(-1, paNew);
    R->AppendText(P.Text, nullptr, false);
    R->ParagraphAttributes().SetListLevel(P.Level);
    R->ParagraphAttributes().SetListBulletType(P.Type);
    // Zero in the table stands for no override, so the setter is skipped and the counter runs on.
    if (P.Override) R->ParagraphAttributes().SetListIndexOverride(P.Override);
    R->SetWYSIWYGHidden(P.Hidden);
  }
  TTestFormatter F;
  // Bullets can be built straight from the document; no items or lines are needed.
  F.BuildFormattingBullets(Doc);
  // There is one entry per paragraph, including hidden ones and those without a bullet, so a
  // paragraph's index is also its bullet's index.
  ASSERT_EQ(F.FormattingBulletCount(), int32_t(std::size(Paras)));
  for (int32_t I = 0; I < F.FormattingBulletCount(); ++I) {
    TaeFormattingBullet B = F.GetFormattingBullet(I);
    EXPECT_EQ(B.Text, Paras[I].Want) << I;
    EXPECT_EQ(B.VisibleBullet, Paras[I].Visible) << I;
    // Valid and visible differ: the empty paragraph has a valid bullet with the text "II)" that is
    // not shown, and the next paragraph takes "II)" again.
    EXPECT_EQ(B.ValidBullet, !Paras[I].Hidden && Paras[I].Type != lbtNone) << I;
    EXPECT_EQ(B.Level, Paras[I].Hidden ? -1 : Paras[I].Level) << I;
    // The run attributes are null where there is no valid bullet, so callers have to test the
    // pointer before using it.
    EXPECT_EQ(bool(B.RunAttributes), B.ValidBullet) << I;
    if (B.RunAttributes) {
      // Underline and strikethrough belong to the text and must not carry over to the bullet.
      EXPECT_FALSE(B.RunAttributes->IsUnderline() || B.RunAttributes->IsStrikethrough());
    }
  }
  // The first index past the end and -1 are the two nearest invalid ones; both must raise instead
  // of returning an empty bullet.
  EXPECT_THROW(F.GetFormattingBullet(int32_t(std::size(Paras))), EListError);
  EXPECT_THROW(F.GetFormattingBullet(-1), EListError);
}

// The symbol passed in is used for lbtBullet alone, where the number has no effect. Latin
// numbering goes on with two letters after Z, so 27 gives AA, and 26 is still a single z.
TEST(FormatBase, BulletTextsForEveryType) {
  struct {
    TaeListBulletType Type;
    int32_t N;
    String Want;
  } Cases[] = {
      {lbtNone, 3, u""},
      {lbtBullet, 3, u"*"},
      {lbtNumberPeriod, 12, u"12."},
      {lbtNumberParen, 3, u"3)"},
      {lbtNumberDblParen, 3, u"(3)"},
      {lbtRomanUpperPeriod, 4, u"IV."},
      {lbtRomanUpperDblParen, 9, u"(IX)"},
      {lbtRomanLowerParen, 14, u"xiv)"},
      {lbtLatinUpperPeriod, 27, u"AA."},
      {lbtLatinLowerDblParen, 2, u"(b)"},
      {lbtLatinLowerParen, 26, u"z)"},
  };
  for (const auto& C : Cases) EXPECT_EQ(TaeTextFormatterBase::BulletTextFor(C.Type, C.N, u"*"), C.Want) << int(C.Type);
}

// Settings fall into two groups. Both change the hash, but only those marked true also drop the
// layout and notify the holders of selection points.
TEST(FormatBase, SettingsHashAndInvalidation) {
  TTestFormatter F;
  EXPECT_TRUE(F.WordWrap());
  EXPECT_FLOAT_EQ(F.AutoListLevelMargin(), 75.0f);
  EXPECT_FLOAT_EQ(F.FormatWidth(), 300.0f);
  EXPECT_FLOAT_EQ(F.FontScale(), 1.0f);
  EXPECT_EQ(F.FormatMode(), fmWYSIWYG);
  int Invalidated = 0;
  F.OnInvalidateSelectionPoints = [&](TObject*) { ++Invalidated; };
  // Taken while F still has its defaults. Each case starts from a new formatter, so a different
  // hash can come only from that case's one change.
  const uint32_t H0 = F.FormatSettingsHash();
  struct {
    const char* What;
    std::function<void(TTestFormatter&)> Change;
    bool Invalidates;
  } Cases[] = {
      {"word wrap", [](auto& X) { X.SetWordWrap(false); }, true},
      {"transforms", [](auto& X) { X.SetTransforms({ftCapAll}); }, true},
      {"format mode", [](auto& X) { X.SetFormatMode(fmOutline); }, true},
      {"tags", [](auto& X) { X.SetTagFormatting(false); }, true},
      {"scrolling", [](auto& X) { X.SetTextScrolling(tstScrolling); }, true},
      {"list indent", [](auto& X) { X.SetAutoListLevelIndent(false); }, true},
      {"list margin", [](auto& X) { X.SetAutoListLevelMargin(50); }, true},
      {"platform fonts", [](auto& X) { X.SetFormatFontsForPlatformRender(true); }, true},
      {"cap words", [](auto& X) { X.AssignCapWords(u"lord"); }, true},
      {"font scale", [](auto& X) { X.SetFontScale(2); }, false},
      {"line height", [](auto& X) { X.SetFixedLineHeight(12); }, false},
      {"DPI", [](auto& X) { X.DPIHelper()->SetDPI(144); }, false},
  };
  for (const auto& C : Cases) {
    TTestFormatter G;
    // Marks the formatter as laid out without formatting a document; the notice is sent only when
    // there is a layout to lose.
    G.SetFormatted();
    int Count = 0;
    G.OnInvalidateSelectionPoints = [&](TObject*) { ++Count; };
    C.Change(G);
    EXPECT_NE(G.FormatSettingsHash(), H0) << C.What;
    EXPECT_EQ(Count, C.Invalidates ? 1 : 0) << C.What;
    EXPECT_FALSE(G.Formatted() && C.Invalidates) << C.What;
    // The same value again changes nothing.
    G.SetFormatted();
    C.Change(G);
    EXPECT_EQ(Count, C.Invalidates ? 1 : 0) << C.What;
    // Settings copy over, and so the hash.
    TTestFormatter Copy(G.DPIHelper());
    Copy.AssignSettings(G);
    EXPECT_EQ(Copy.FormatSettingsHash(), G.FormatSettingsHash()) << C.What;
  }
  // The list margin counts only while list levels are indented.
  TTestFormatter N;
  // Turning the indent off invalidates by itself, so the formatter is marked as formatted and the
  // counter attached only afterwards.
  N.SetAutoListLevelIndent(false);
  N.SetFormatted();
  int Count = 0;
  N.OnInvalidateSelectionPoints = [&](TObject*) { ++Count; };
  N.SetAutoListLevelMargin(10);
  EXPECT_EQ(Count, 0);
  // No layout, no notice.
  F.SetWordWrap(false);
  EXPECT_EQ(Invalidated, 0);
  EXPECT_FALSE(F.Formatted());
}

// FormatDiff tells whether new target dimensions call for another layout. ReplaceTargetDimsLow
// stores dimensions without formatting, which lets the comparison be tested alone.
TEST(FormatBase, FormatDiffComparesWidthOrPolygon) {
  TTestFormatter F;
  TkvFormatElementTargetDims D;
  // 300 is the default format width, so a formatter that has not formatted anything yet sees no
  // difference.
  D.Size = TSizeF(300, 100);
  EXPECT_FALSE(F.FormatDiff(D));
  D.Size.cx = 301;
  EXPECT_TRUE(F.FormatDiff(D));
  F.ReplaceTargetDimsLow(D);
  EXPECT_FALSE(F.FormatDiff(D));
  auto Wrap = BoxWrap;
  TkvFormatElementTargetDims P;
  // The fraction is deliberate: the format width becomes the whole number 200, yet comparing the
  // same dimensions again must not report a difference.
  P.PolygonWrap = Wrap(200.4f);
  EXPECT_TRUE(F.FormatDiff(P));
  F.ReplaceTargetDimsLow(P);
  EXPECT_FALSE(F.FormatDiff(P));
  EXPECT_FLOAT_EQ(F.FormatWidth(), 200);
  EXPECT_TRUE(F.FormatDiff(D));  // a width now, after a polygon
  TkvFormatElementTargetDims Other = P;
  // The polygon is unchanged here; its vertical alignment alone is enough to make a difference.
  Other.VAlignPoly = fvaBottom;
  EXPECT_TRUE(F.FormatDiff(Other));
  Other = P;
  Other.PolygonWrap = Wrap(250);
  EXPECT_TRUE(F.FormatDiff(Other));
  // A new object with the same points counts as equal, so polygons are compared by their content
  // and not by address.
  Other.PolygonWrap = Wrap(200.4f);
  EXPECT_FALSE(F.FormatDiff(Other));
}

// Follows one formatter through a first format, a change of width and a polygon, checking which
// events and passes each step causes and in what order.
TEST(FormatBase, FormatCycleAndReformatOrder) {
  auto Doc = MakeDoc({u"ab cd", u"ef"});
  TTestFormatter F;
  std::vector<String> Events;
  F.OnInvalidateSelectionPoints = [&](TObject*) { Events.push_back(u"invalidate"); };
  F.OnBeforeReformatWidth = [&](TObject*) { Events.push_back(u"before"); };
  F.OnAfterReformatWidth = [&](TObject*) { Events.push_back(u"after"); };
  TkvFormatElementTargetDims Dims;
  // At 40 the two words of the first paragraph, 30 wide each, need a line apiece. With the second
  // paragraph that makes three lines of 20, hence the height of 60.
  Dims.Size = TSizeF(40, 100);
  // Set beforehand so that the -1 values read later prove that the format cleared the range.
  F.SetSelectionCharsForRenderer(1, 2);
  F.Format(*Doc, Dims);  // the selection holders hear of every format, a first one too
  EXPECT_TRUE(F.Formatted());
  EXPECT_EQ(Events, std::vector<String>{u"invalidate"});
  int32_t First, Last;
  F.GetSelectionCharsForRenderer(First, Last);
  EXPECT_EQ(First, -1);
  EXPECT_EQ(Last, -1);
  EXPECT_EQ(F.FormattingBulletCount(), 2);
  EXPECT_EQ(F.Items.size(), 3u);
  EXPECT_FLOAT_EQ(F.FormatHeight(), 60);  // "ab " and "cd" do not share 40

  Events.clear();
  F.Calls.clear();
  Dims.Size.cx = 200;
  // The items survive a change of width, so the holders get a before and an after event and no
  // invalidation. At 200 the first paragraph fits on one line, which leaves two lines and a height
  // of 40.
  F.ReformatDims(Dims);
  EXPECT_EQ(Events, (std::vector<String>{u"before", u"after"}));
  EXPECT_EQ(F.Calls, std::vector<String>{u"relayout 200"});
  EXPECT_FLOAT_EQ(F.FormatHeight(), 40);

  TkvFormatElementTargetDims Poly;
  Poly.PolygonWrap = BoxWrap(100);
  Poly.VAlignPoly = fvaCenter;
  F.Calls.clear();
  F.Format(*Doc, Poly);
  // The dimensions equal those just formatted, yet the relayout still runs: ReformatDims does not
  // skip work on its own.
  F.ReformatDims(Poly);
  EXPECT_EQ(F.Calls, (std::vector<String>{u"polygon", u"relayout polygon"}));
  EXPECT_EQ(F.PolygonWrapVAlign(), fvaCenter);
  EXPECT_EQ(F.FormatPolygonWrap(), Poly.PolygonWrap);
}

// Attributes are compared by pointer here, because the point is which objects are shared and not
// just whether their values agree.
TEST(FormatBase, RenderAttributeHooksShareCopies) {
  auto Doc = MakeDoc({u"a", u"b", u"c", u"d"});
  TTestFormatter F;
  F.Format(*Doc, 300.0f);
  // Without events: one shared copy for equal attributes, not the document's own.
  EXPECT_EQ(F.Items[0]->Data().Attributes, F.Items[3]->Data().Attributes);
  // Without a hook, the attributes for rendering are the very same object as the plain ones, so
  // changing one in place changes the other.
  EXPECT_EQ(F.Items[0]->Data().RenderAttributes, F.Items[0]->Data().Attributes);
  EXPECT_NE(F.Items[0]->Data().Attributes.get(), Doc->Paragraphs(0)->GetRunAttributes(0));

  // Substitutes that hash alike are one object; the document keeps its colour.
  const TColor Original = Doc->Paragraphs(0)->GetRunAttributes(0)->Color();
  // Gives a and c one colour and b and d another, so four separate substitutions should end up as
  // two shared objects.
  F.OnGetRenderRunAttribtues = [](TObject*, const TaeRawParagraph& P, TaeTextAttributes& A) {
    A.SetColor(P.Text()[0] == u'a' || P.Text()[0] == u'c' ? 0x0000FF : 0x00FF00);
  };
  int ParagraphCalls = 0;
  // Turns paragraphs without bullets into a numbered list. The bullets must be built from these
  // substitutes for the fourth paragraph to get "4)".
  F.OnGetRenderParagraphAttribtues = [&](TObject*, const TaeRawParagraph&, TaeParagraphAttributes& A) {
    ++ParagraphCalls;
    A.SetListLevel(0);
    A.SetListBulletType(lbtNumberParen);
  };
  F.Format(*Doc, 300.0f);
  const auto& I = F.Items;
  EXPECT_EQ(I[0]->Data().RenderAttributes, I[2]->Data().RenderAttributes);
  EXPECT_EQ(I[1]->Data().RenderAttributes, I[3]->Data().RenderAttributes);
  EXPECT_NE(I[0]->Data().RenderAttributes, I[1]->Data().RenderAttributes);
  EXPECT_EQ(I[0]->Data().RenderAttributes->Color(), 0x0000FFu);
  EXPECT_EQ(I[0]->Data().Attributes->Color(), Original);
  EXPECT_EQ(Doc->Paragraphs(0)->GetRunAttributes(0)->Color(), Original);
  // The bullets follow the substituted paragraph attributes; the document's stay.
  EXPECT_EQ(F.GetFormattingBullet(3).Text, u"4)");
  EXPECT_EQ(Doc->Paragraphs(3)->ParagraphAttributes().ListBulletType(), lbtNone);
  // Checks only that the hook ran, as the number of calls per paragraph is not part of the
  // contract.
  EXPECT_GT(ParagraphCalls, 0);

  // With no colour event, the answer is the colour from the render attributes; once the event
  // below is set, its result takes their place.
  EXPECT_EQ(F.GetRunRenderTextColor(I[1]), 0x00FF00u);
  F.OnGetRunRenderTextColor = [](TObject*, const Ref<IaeFormattedItem>& Item) {
    // An item's text includes the paragraph separator, so comparing with a bare "d" would not
    // match.
    return Item->GetText() == u"d\u2029" ? TColor(7) : TColor(8);
  };
  EXPECT_EQ(F.GetRunRenderTextColor(I[3]), 7u);
  EXPECT_EQ(F.GetRunRenderTextColor(I[0]), 8u);
}

// The delta is what margins, level indent and bullet take off the line, as a negative number.
// Level 2 gives 2 × 75 = 150 and the bullet 30 + 6 = 36, so -(30 + 150 + 36) = -216. At scale 2
// the margins, indent and text indent double but the measured 30 does not: -(60 + 300 + 42) =
// -402. With nothing measured the bullet width is 0, while the delta still includes the 6: -(30 +
// 75 + 6) = -111.
TEST(FormatBase, BulletIndentsAndWidthDelta) {
  struct {
    int32_t Level;
    TaeListBulletType Type;
    bool AutoIndent;
    float Scale, MaxBullet;
    float LevelIndent, BulletWidth, Delta;
  } Cases[] = {
      // Margins 10 + 20 and a bullet text indent of 6 throughout.
      {-1, lbtNumberPeriod, true, 1, 30, 0, 0, -30},    {0, lbtNumberPeriod, true, 1, 30, 0, 36, -66},
      {2, lbtNumberPeriod, true, 1, 30, 150, 36, -216}, {2, lbtNumberPeriod, false, 1, 30, 0, 36, -66},
      {2, lbtNumberPeriod, true, 2, 30, 300, 42, -402},  // margins and indents scale
      {1, lbtNumberPeriod, true, 1, 0, 75, 0, -111},     // nothing measured: no indent
      {1, lbtNone, true, 1, 30, 75, 0, -105},            // zero-width bullet
  };
  for (const auto& C : Cases) {
    auto Doc = MakeDoc({u"x"});
    TaeParagraphAttributes& A = Doc->Paragraphs(0)->ParagraphAttributes();
    A.SetListLevel(C.Level);
    A.SetListBulletType(C.Type);
    A.SetBulletText(u"*");
    A.SetBulletTextIndent(6);
    A.SetMarginLeftRaw(10);
    A.SetMarginRightRaw(20);
    A.SetScaleFactor(C.Scale);
    TTestFormatter F;
    F.SetAutoListLevelIndent(C.AutoIndent);
    F.BulletWidth = C.MaxBullet;
    // The format builds the bullets, which CalcBulletIndents looks up by paragraph index.
    F.Format(*Doc, 300.0f);
    // No case expects -1, so an output left unwritten fails the comparison.
    float LevelIndent = -1, BulletWidth = -1;
    F.CalcBulletIndents(A, 0, LevelIndent, BulletWidth);
    EXPECT_FLOAT_EQ(LevelIndent, C.LevelIndent) << C.Level << " " << C.Scale;
    EXPECT_FLOAT_EQ(BulletWidth, C.BulletWidth) << C.Level << " " << C.Scale;
    EXPECT_FLOAT_EQ(F.GetBulletAdjustedWidthDelta(A), C.Delta) << C.Level << " " << C.Scale;
    // The document has one paragraph, so index 1 is the first one out of range.
    EXPECT_THROW(F.CalcBulletIndents(A, 1, LevelIndent, BulletWidth), EListError);
  }
}

// Items of {"ab cd", "", "ef gh ij"} at width 30, one line each:
// 0 "ab " 1-3 · 1 "cd¶" 4-6 · 2 "¶" 7 (empty) · 3 "ef " 8-10 · 4 "gh " 11-13 · 5 "ij¶" 14-16.
class FormatBaseNavigation : public ::testing::Test {
 protected:
  // Three characters are exactly 30 wide, so every full item fills its line and the next one must
  // wrap.
  void SetUp() override {
    Doc = MakeDoc({u"ab cd", u"", u"ef gh ij"});
    F.Format(*Doc, 30.0f);
    ASSERT_EQ(F.Items.size(), 6u);
  }
  // Converts to the interface reference that the selection points hold.
  Ref<IaeFormattedItem> Item(int32_t I) { return F.Items[size_t(I)]; }
  // Lets the cases name items by number. A null reference, or an item from another layout, gives
  // -1.
  int32_t IndexOf(const Ref<IaeFormattedItem>& X) {
    for (size_t I = 0; I < F.Items.size(); ++I)
      if (Ref<IaeFormattedItem>(F.Items[I]) == X) return int32_t(I);
    return -1;
  }
  // Declared before the formatter, so it is destroyed after it.
  std::unique_ptr<TaeTextData> Doc;
  TTestFormatter F;
};

// Positions run from 1 to 16. Both ends of several items are probed, and 0 and 99 lie outside the
// text, where the first and the last item answer.
TEST_F(FormatBaseNavigation, ItemAtCharPosFindsTheHolderOrTheClosestProbe) {
  struct {
    int32_t CharPos, Item;
  } Cases[] = {{1, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {8, 3}, {13, 4}, {16, 5}, {0, 0}, {99, 5}};
  for (const auto& C : Cases) EXPECT_EQ(IndexOf(F.GetItemPtrAtCharPos(C.CharPos)), C.Item) << C.CharPos;
}

// A point counts the characters of its item that lie before it, while a position names one
// character and a side of it. Item 1 starts at 4, so two characters in is before character 6;
// three characters in has no character of its own to follow, so it becomes the far side of 6.
TEST_F(FormatBaseNavigation, PointAndPositionConversions) {
  struct {
    int32_t Item, After;
    int32_t TextPos;
    bool AfterChar;
    int32_t BackAfter;  // the point the position converts back to
  } Cases[] = {
      {1, 0, 4, false, 0}, {1, 2, 6, false, 2}, {1, 3, 6, true, 3},
      {2, 0, 7, false, 0}, {2, 1, 7, true, 0},  // an empty paragraph is always at 0
      {5, 3, 16, true, 3},
  };
  for (const auto& C : Cases) {
    TaeSelectionPos Pos = F.GetSelectionPosFromSelectionPoint({Item(C.Item), C.After});
    EXPECT_EQ(Pos.TextPos, C.TextPos) << C.Item << "/" << C.After;
    EXPECT_EQ(Pos.AfterChar, C.AfterChar) << C.Item << "/" << C.After;
    TaeSelectionPoint Back = F.GetSelectionPointFromSelectionPos(Pos);
    EXPECT_EQ(IndexOf(Back.Item), C.Item) << C.Item << "/" << C.After;
    EXPECT_EQ(Back.AfterCharPos, C.BackAfter) << C.Item << "/" << C.After;
  }
  // Outside every item: the closest one, at a place inside it.
  struct {
    TaeSelectionPos Pos;
    int32_t Item, After;
  } Outside[] = {{{-1, false}, 0, 0}, {{0, true}, 0, 0}, {{40, false}, 5, 3}};
  for (const auto& C : Outside) {
    TaeSelectionPoint P = F.GetSelectionPointFromSelectionPos(C.Pos);
    EXPECT_EQ(IndexOf(P.Item), C.Item) << C.Pos.TextPos;
    EXPECT_EQ(P.AfterCharPos, C.After) << C.Pos.TextPos;
  }
  // Not formatted: no position, no item.
  F.InvalidateFormatting();
  EXPECT_EQ(F.GetSelectionPosFromSelectionPoint({Item(1), 1}).TextPos, -1);
  EXPECT_FALSE(F.GetSelectionPointFromSelectionPos({5, false}).Item);
  EXPECT_FALSE(F.GetSelectionPointForParagraph(0).Item);
}

// The flag of the start and end moves decides what happens at a point already on the boundary:
// without it the point stays, with it the move goes on into the neighbouring paragraph. Inside a
// paragraph the flag makes no difference. Next in the last paragraph goes to the end of the text,
// and previous in the first one to its start.
TEST_F(FormatBaseNavigation, ParagraphMoves) {
  using Op = std::function<TaeSelectionPoint(const TaeSelectionPoint&)>;
  struct {
    const char* What;
    // The lambdas refer to the fixture's formatter, so they all work on the one layout made in
    // SetUp.
    Op Move;
    int32_t Item, After, WantItem, WantAfter;
  } Cases[] = {
      {"start", [&](auto& P) { return F.SelectionPointParaStart(P, false); }, 1, 1, 0, 0},
      {"start at 0", [&](auto& P) { return F.SelectionPointParaStart(P, false); }, 3, 0, 3, 0},
      {"start, previous allowed", [&](auto& P) { return F.SelectionPointParaStart(P, true); }, 3, 0, 2, 0},
      {"start, previous allowed, inside", [&](auto& P) { return F.SelectionPointParaStart(P, true); }, 4, 1, 3, 0},
      {"end", [&](auto& P) { return F.SelectionPointParaEnd(P, false); }, 0, 1, 1, 3},
      {"end at end", [&](auto& P) { return F.SelectionPointParaEnd(P, false); }, 1, 3, 1, 3},
      {"end, next allowed", [&](auto& P) { return F.SelectionPointParaEnd(P, true); }, 1, 3, 2, 1},
      {"end, next allowed, inside", [&](auto& P) { return F.SelectionPointParaEnd(P, true); }, 3, 1, 5, 3},
      {"previous, inside", [&](auto& P) { return F.SelectionPointParaPrev(P); }, 4, 0, 3, 0},
      {"previous, at start", [&](auto& P) { return F.SelectionPointParaPrev(P); }, 3, 0, 2, 0},
      {"previous, first", [&](auto& P) { return F.SelectionPointParaPrev(P); }, 1, 2, 0, 0},
      {"next", [&](auto& P) { return F.SelectionPointParaNext(P); }, 0, 0, 2, 0},
      {"next, last paragraph", [&](auto& P) { return F.SelectionPointParaNext(P); }, 4, 0, 5, 3},
  };
  for (const auto& C : Cases) {
    TaeSelectionPoint R = C.Move({Item(C.Item), C.After});
    EXPECT_EQ(IndexOf(R.Item), C.WantItem) << C.What;
    EXPECT_EQ(R.AfterCharPos, C.WantAfter) << C.What;
  }
}

TEST_F(FormatBaseNavigation, EndPointsSkipInvisibleItems) {
  EXPECT_EQ(IndexOf(F.GetFirstSelectionPoint().Item), 0);
  EXPECT_EQ(F.GetLastSelectionPoint().AfterCharPos, 3);
  EXPECT_EQ(IndexOf(F.GetSelectionPointForParagraph(1).Item), 2);
  EXPECT_EQ(IndexOf(F.GetSelectionPointForParagraph(2).Item), 3);
  EXPECT_EQ(IndexOf(F.GetSelectionPointForParagraph(9).Item), 5);  // past the end: the last
  // Hidden directly on the finished layout. The neighbour links keep the values from Measure,
  // which ran while all items were visible.
  for (int32_t I : {0, 3, 5}) F.Items[size_t(I)]->Data().Invisible = true;
  EXPECT_EQ(IndexOf(F.GetFirstSelectionPoint().Item), 1);
  TaeSelectionPoint Last = F.GetLastSelectionPoint();
  EXPECT_EQ(IndexOf(Last.Item), 4);
  EXPECT_EQ(Last.AfterCharPos, 3);
  // Item 3 opens the paragraph but is hidden, so the next visible item stands in for it.
  EXPECT_EQ(IndexOf(F.GetSelectionPointForParagraph(2).Item), 4);
  // This hides the last visible item of the third paragraph, so the end of the text moves back to
  // the empty second one.
  F.Items[4]->Data().Invisible = true;
  EXPECT_EQ(IndexOf(F.GetLastSelectionPoint().Item), 2);
  EXPECT_EQ(F.GetLastSelectionPoint().AfterCharPos, 0);  // an empty paragraph
  // Nothing visible after the paragraph's first item: that item.
  EXPECT_EQ(IndexOf(F.GetSelectionPointForParagraph(2).Item), 3);
}

// A range names the first and last selected character, both included. Item 3 starts at 8, so from
// one to two characters in selects just character 9. The end of item 1 and the start of item 2 are
// the same place in the text, so nothing is selected between them.
TEST_F(FormatBaseNavigation, SelectionRangeForRenderers) {
  struct {
    int32_t AnchorItem, AnchorAfter, CaretItem, CaretAfter;
    bool Selects;
    int32_t First, Last;
    bool Reversed;
  } Cases[] = {
      {3, 1, 3, 2, true, 9, 9, false},   // one character
      {5, 2, 3, 1, true, 9, 15, true},   // caret before anchor
      {0, 0, 5, 3, true, 1, 16, false},  // everything
      {1, 3, 2, 0, false, 0, 0, false},  // the same place, told two ways
      {4, 2, 4, 2, false, 0, 0, false},
  };
  for (const auto& C : Cases) {
    TaeSelectionInfo Info{{Item(C.AnchorItem), C.AnchorAfter}, {Item(C.CaretItem), C.CaretAfter}};
    // The starting values match no expected result, which shows that the outputs are written even
    // when nothing is selected.
    int32_t First = -1, Last = -1;
    bool Reversed = true;
    EXPECT_EQ(F.GetSelectionCharsFromSelectionInfo(Info, First, Last, Reversed), C.Selects) << C.First;
    EXPECT_EQ(First, C.First);
    EXPECT_EQ(Last, C.Last);
    EXPECT_EQ(Reversed, C.Reversed);
    // A range left over from before must be replaced by -1 when the new selection is empty, not
    // kept.
    F.SetSelectionCharsForRenderer(3, 4);
    F.SetSelectionInfoForRenderer(Info);
    F.GetSelectionCharsForRenderer(First, Last);
    EXPECT_EQ(First, C.Selects ? C.First : -1);
    EXPECT_EQ(Last, C.Selects ? C.Last : -1);
  }
  F.ClearSelectionInfoForRenderer();
  EXPECT_EQ(F.GetSelectedItemsBoundsForRenderer(), TRectF());
  F.SetSelectionCharsForRenderer(5, 8);  // items 1, 2 and 3
  // Whole items count even when partly selected: 5 lies inside item 1 and 8 is the first character
  // of item 3. They stand on the second to fourth lines, hence 20 to 80.
  EXPECT_EQ(F.GetSelectedItemsBoundsForRenderer(), TRectF(0, 20, 30, 80));
  // Left padding extends the bounds outwards, so the left edge moves from 0 to -5.
  F.Items[2]->Data().Padding = TRectF(5, 0, 0, 0);
  EXPECT_EQ(F.GetSelectedItemsBoundsForRenderer(), TRectF(-5, 20, 30, 80));
  // An invalidated layout has no range.
  F.InvalidateFormatting();
  int32_t First, Last;
  F.GetSelectionCharsForRenderer(First, Last);
  EXPECT_EQ(First, -1);
}

TEST(FormatBase, ItemsLayoutBoundsLeaveOutWhatShowsNothing) {
  TTestFormatter F;
  EXPECT_EQ(F.CalcItemsLayoutBounds(), TRectF());
  auto Doc = MakeDoc({u"ab cd", u""});  // "ab " and "cd¶" on one line, then an empty paragraph
  F.Format(*Doc, 300.0f);
  // Two items of 30 make 60. The empty paragraph stands on a second line but does not extend the
  // height to 40.
  EXPECT_EQ(F.CalcItemsLayoutBounds(), TRectF(0, 0, 60, 20));
  // An item with this flag drops out with its full width, which leaves the 30 of the first one.
  F.Items[1]->Data().NoRenderEndingWhitespace = true;
  EXPECT_EQ(F.CalcItemsLayoutBounds(), TRectF(0, 0, 30, 20));
  // With no item left that shows anything, the result is the same empty rectangle as for no items.
  F.Items[0]->Data().Invisible = true;
  EXPECT_EQ(F.CalcItemsLayoutBounds(), TRectF());
}

TEST(FormatBase, CaretDimensionsAreMeasuredOncePerFormatHash) {
  TTestFormatter F;
  auto Doc = MakeDoc({u"a"});
  TaeTextAttributes A;
  A.SetSize(12);
  TaeCaretDims D = F.GetCaretDimsForAttributes(A, Doc->Paragraphs(0));
  EXPECT_FLOAT_EQ(D.Height, 12);
  EXPECT_FLOAT_EQ(D.Offset, 2);
  // The paragraph is null this time and the answer still comes from the cache, so the paragraph is
  // not part of the key.
  F.GetCaretDimsForAttributes(A, nullptr);
  EXPECT_EQ(F.CaretMeasures, 1);
  TaeTextAttributes B;
  // Another size changes the format hash and needs a measurement of its own.
  B.SetSize(20);
  EXPECT_FLOAT_EQ(F.GetCaretDimsForAttributes(B, nullptr).Height, 20);
  EXPECT_EQ(F.CaretMeasures, 2);
  F.Format(*Doc, 100.0f);  // a format keeps the cache
  B.SetColor(0x123456);    // so does what does not change the format hash
  EXPECT_FLOAT_EQ(F.GetCaretDimsForAttributes(A, nullptr).Height, 12);
  EXPECT_FLOAT_EQ(F.GetCaretDimsForAttributes(B, nullptr).Height, 20);
  EXPECT_EQ(F.CaretMeasures, 2);
}

// The clip test has to allow for more than the layout box, since glyphs, strokes and shadows can
// reach outside it; a box test alone would cut them off at the edge of a repaint.
TEST(FormatBase, ClipTestAllowsForHeightStrokeAndShadow) {
  auto Doc = MakeDoc({u"ab"});  // one item: (0, 0, 30, 20)
  TTestFormatter F;
  F.Format(*Doc, 300.0f);
  Ref<IaeFormattedItem> Item = F.Items[0];
  // Changed in place after the format, so the effects vary from case to case while the item's
  // layout box stays the same.
  TaeTextAttributes& A = *F.Items[0]->Data().RenderAttributes;
  A.SetStrokeWidthFactor(0.25f);
  A.SetShadowRadiusFactor(0.25f);
  A.SetShadowOffsetFactor(0.5f);
  IkvDPIHelper& DPI = *F.DPIHelper();
  // Read through the scaled getters, so the expected limits hold without repeating the scaling
  // rules here.
  const float S = float(A.GetStrokeWidthScaled(DPI)), R = float(A.GetShadowRadiusScaled(DPI)),
              D = float(A.GetShadowOffsetScaled(DPI));
  // The probes lie one unit inside or outside a limit. If the stroke or offset were that small, a
  // case could pass without the effect being taken into account.
  ASSERT_GT(S, 2);
  ASSERT_GT(D, 2);
  struct {
    const char* What;
    bool Stroke, Shadow;
    int32_t Angle;
    float ClipLeft, ClipTop;  // a 5 × 10 clip rectangle
    bool Hits;
  } Cases[] = {
      // With its height around it the item spans -20 … 50 across and -20 … 40 down.
      {"inside the height", false, false, 0, 49, 0, true},
      {"beyond the height", false, false, 0, 51, 0, false},
      {"within the stroke", true, false, 0, 50 + S - 1, 0, true},
      {"beyond the stroke", true, false, 0, 50 + S + 1, 0, false},
      {"shadow cast right", false, true, 0, 50 + R + D - 1, 0, true},
      {"shadow cast left", false, true, 180, 50 + R + D - 1, 0, false},
      {"shadow cast up", false, true, 90, 0, -29 - R - D, true},
      {"shadow cast down", false, true, 270, 0, -29 - R - D, false},
      {"stroke and shadow", true, true, 0, 50 + S + R + D - 1, 0, true},
      {"beyond stroke and shadow", true, true, 0, 50 + S + R + D + 1, 0, false},
  };
  for (const auto& C : Cases) {
    A.SetStroke(C.Stroke);
    A.SetShadow(C.Shadow);
    // Angle 0 casts to the right and 90 upwards. For the upward case the clip's bottom is at -19 -
    // R - D and the reach ends at -20 - R - D, so they overlap by one; at 270 the shadow goes the
    // other way and misses.
    A.SetShadowAngle(C.Angle);
    EXPECT_EQ(F.ItemIntersectsRect(Item, TRectF(C.ClipLeft, C.ClipTop, C.ClipLeft + 5, C.ClipTop + 10)), C.Hits)
        << C.What;
  }
}

}  // namespace
