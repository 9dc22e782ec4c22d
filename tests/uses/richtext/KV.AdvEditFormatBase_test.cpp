#include "KV.AdvEditFormatBase.h"

#include <gtest/gtest.h>

#include "System.SysUtils.h"

namespace {

// The base alone: no measuring.
class TTestFormatter : public TaeTextFormatterBase {
 public:
  using TaeTextFormatterBase::SetFormatted;
  using TaeTextFormatterBase::TaeTextFormatterBase;
  float GetMaxBulletWidth(int32_t) override { return 0; }
};

struct TPrepared {
  String Display, Shaping;
  bool Empty;
};

TPrepared Prepare(const TTestFormatter& F, const String& Text) {
  TPrepared P;
  F.PrepareParagraphText(Text, P.Display, P.Shaping, P.Empty);
  return P;
}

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

TEST(FormatBase, CapitalisationTransforms) {
  TTestFormatter F;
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
    F.SetTransforms(C.T);
    TPrepared P = Prepare(F, C.Text);
    EXPECT_EQ(P.Display, C.Want) << UTF16ToUTF8(C.Text);
    EXPECT_EQ(P.Shaping.size(), P.Display.size());
  }
}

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
      {0, lbtNumberPeriod, 0, false, u"f", u"7.", true},  // the level's counter resumes
      {0, lbtRomanUpperParen, 0, false, u"g", u"I)", true},  // another type restarts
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
    if (P.Override) R->ParagraphAttributes().SetListIndexOverride(P.Override);
    R->SetWYSIWYGHidden(P.Hidden);
  }
  TTestFormatter F;
  F.BuildFormattingBullets(Doc);
  ASSERT_EQ(F.FormattingBulletCount(), int32_t(std::size(Paras)));
  for (int32_t I = 0; I < F.FormattingBulletCount(); ++I) {
    TaeFormattingBullet B = F.GetFormattingBullet(I);
    EXPECT_EQ(B.Text, Paras[I].Want) << I;
    EXPECT_EQ(B.VisibleBullet, Paras[I].Visible) << I;
    EXPECT_EQ(B.ValidBullet, !Paras[I].Hidden && Paras[I].Type != lbtNone) << I;
    EXPECT_EQ(B.Level, Paras[I].Hidden ? -1 : Paras[I].Level) << I;
    EXPECT_EQ(bool(B.RunAttributes), B.ValidBullet) << I;
    if (B.RunAttributes) {
      EXPECT_FALSE(B.RunAttributes->IsUnderline() || B.RunAttributes->IsStrikethrough());
    }
  }
  EXPECT_THROW(F.GetFormattingBullet(int32_t(std::size(Paras))), EListError);
  EXPECT_THROW(F.GetFormattingBullet(-1), EListError);
}

TEST(FormatBase, BulletTextsForEveryType) {
  struct {
    TaeListBulletType Type;
    int32_t N;
    String Want;
  } Cases[] = {
      {lbtNone, 3, u""},          {lbtBullet, 3, u"*"},         {lbtNumberPeriod, 12, u"12."},
      {lbtNumberParen, 3, u"3)"}, {lbtNumberDblParen, 3, u"(3)"}, {lbtRomanUpperPeriod, 4, u"IV."},
      {lbtRomanUpperDblParen, 9, u"(IX)"}, {lbtRomanLowerParen, 14, u"xiv)"}, {lbtLatinUpperPeriod, 27, u"AA."},
      {lbtLatinLowerDblParen, 2, u"(b)"},  {lbtLatinLowerParen, 26, u"z)"},
  };
  for (const auto& C : Cases) EXPECT_EQ(TaeTextFormatterBase::BulletTextFor(C.Type, C.N, u"*"), C.Want) << int(C.Type);
}

TEST(FormatBase, SettingsHashAndInvalidation) {
  TTestFormatter F;
  EXPECT_TRUE(F.WordWrap());
  EXPECT_FLOAT_EQ(F.AutoListLevelMargin(), 75.0f);
  EXPECT_FLOAT_EQ(F.FormatWidth(), 300.0f);
  EXPECT_FLOAT_EQ(F.FontScale(), 1.0f);
  EXPECT_EQ(F.FormatMode(), fmWYSIWYG);
  int Invalidated = 0;
  F.OnInvalidateSelectionPoints = [&](TObject*) { ++Invalidated; };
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

TEST(FormatBase, FormatDiffComparesWidthOrPolygon) {
  TTestFormatter F;
  TkvFormatElementTargetDims D;
  D.Size = TSizeF(300, 100);
  EXPECT_FALSE(F.FormatDiff(D));
  D.Size.cx = 301;
  EXPECT_TRUE(F.FormatDiff(D));
  F.ReplaceTargetDimsLow(D);
  EXPECT_FALSE(F.FormatDiff(D));
  auto Wrap = [](float W) {
    return Ref<IkvPolygonWrap>(new TkvPolygonWrap(TkvPolygons{TPolygon{{0, 0}, {W, 0}, {W, 50}, {0, 50}}}));
  };
  TkvFormatElementTargetDims P;
  P.PolygonWrap = Wrap(200.4f);
  EXPECT_TRUE(F.FormatDiff(P));
  F.ReplaceTargetDimsLow(P);
  EXPECT_FALSE(F.FormatDiff(P));
  EXPECT_FLOAT_EQ(F.FormatWidth(), 200);
  EXPECT_TRUE(F.FormatDiff(D));  // a width now, after a polygon
  TkvFormatElementTargetDims Other = P;
  Other.VAlignPoly = fvaBottom;
  EXPECT_TRUE(F.FormatDiff(Other));
  Other = P;
  Other.PolygonWrap = Wrap(250);
  EXPECT_TRUE(F.FormatDiff(Other));
  Other.PolygonWrap = Wrap(200.4f);
  EXPECT_FALSE(F.FormatDiff(Other));
}

}  // namespace
