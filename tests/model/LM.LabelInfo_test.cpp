// Song-part labels recognised in slide lines against a set of the default labels.
#include <gtest/gtest.h>

#include <memory>

#include "LM.LabelInfo.h"
#include "System.SysUtils.h"

namespace {

class LMLabelInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    struct TItem {
      const Char* Name;
      TAlphaColor BK;
      const Char* ShortCut;
    };
    const TItem Items[] = {{u"Verse", 0xFF3366FF, u"86"},       {u"Chorus", 0xFF993366, u"67"},
                           {u"Pre-Chorus", 0xFF993366, u"82"},  {u"Bridge", 0xFF800080, u"66, 110"},
                           {u"End", 0xFF000080, u"69, 110"},    {u"Ending", 0xFF800000, u"69, 110"},
                           {u"<scripture>", 0xFF8C0000, u"83"}, {u"<other>", 0xFF3366FF, u""}};
    for (const TItem& I : Items) Labels.AddLabelInfo(I.Name, I.BK, 0xFFFFFFFF, I.BK, 0xFFFFFFFF, I.ShortCut);
  }
  TlmLabelInfos Labels;
};

TEST_F(LMLabelInfo, SpecialNamesSortLastAndLongerNamesAreTriedFirst) {
  String Order;
  for (const auto& [Name, Info] : LabelInfosLargestFirst(Labels)) Order += Name + u"|";
  EXPECT_EQ(Order, u"PRE-CHORUS|BRIDGE|CHORUS|ENDING|VERSE|END|<SCRIPTURE>|<OTHER>|");
}

TEST_F(LMLabelInfo, LabelLinesGiveTheirLabelShortcutAndNumber) {
  struct TCase {
    const Char* Text;
    int32_t Style;
    bool WantOther;
    const Char* Label;  // nullptr: none
    const Char* ShortCut;
    const Char* Number;
  };
  const TCase Cases[] = {
      {u"Verse 2", 0, false, u"VERSE", u"86", u"2"},
      {u"2 verse", 0, false, u"VERSE", u"86", u"2"},
      {u"  VERSE\u00A012\u2029", 0, false, u"VERSE", u"86", u"12"},
      {u"Chorus (softly)", 0, false, u"CHORUS", u"67", u""},
      {u"Chorus [x2] 3", 0, false, u"CHORUS", u"67", u"3"},
      {u"Pre-Chorus", 0, false, u"PRE-CHORUS", u"82", u""},
      {u"Ending", 0, false, u"ENDING", u"69, 110", u""},
      {u"Verse \u0662", 0, false, u"VERSE", u"86", u"\u0662"},  // an Arabic-Indic digit
      {u"Verse 2a", 0, false, nullptr, u"", u""},
      {u"Verse 2a", 0, true, u"<OTHER>", u"", u""},
      {u"Amazing grace", 0, false, nullptr, u"", u""},
      {u"Amazing grace", 0, true, u"<OTHER>", u"", u""},
      {u"John 3:16", 202, false, u"<SCRIPTURE>", u"", u""},
      {u"", 202, false, u"<SCRIPTURE>", u"", u""},
      {u"", 0, true, nullptr, u"", u""},
      {u"   ", 0, true, nullptr, u"", u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(String(C.Text).empty() ? std::string("(empty)") : UTF16ToUTF8(C.Text));
    String ShortCut = u"stale", Number = u"stale";
    auto L = ParseLabelInfo(C.Text, C.Style, ShortCut, Number, false, C.WantOther, Labels);
    if (C.Label == nullptr) {
      EXPECT_EQ(L, nullptr);
    } else {
      ASSERT_NE(L, nullptr);
      EXPECT_EQ(L->LabelName, C.Label);
    }
    if (C.Style != 202) {
      EXPECT_EQ(ShortCut, C.ShortCut);
      EXPECT_EQ(Number, C.Number);
    }
    EXPECT_EQ(IsLabelName(C.Text, false, Labels), C.Label != nullptr && C.Style == 0 && String(C.Label) != u"<OTHER>");
  }
}

TEST_F(LMLabelInfo, FoundLabelIsACopyWithTheSetsColours) {
  auto L = FindLabelInfo(u"bridge", false, Labels);
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->LabelName, u"BRIDGE");
  EXPECT_EQ(L->FBKColor[0], 0xFF800080u);
  EXPECT_EQ(L->ShortCut, u"66, 110");
  L->LabelName = u"changed";
  TlmLabelInfo Stored;
  ASSERT_TRUE(Labels.Find(u"Bridge", Stored));
  EXPECT_EQ(Stored.LabelName, u"BRIDGE");
  EXPECT_EQ(FindLabelInfo(u"Bri", false, Labels), nullptr);
}

TEST_F(LMLabelInfo, OtherLanguagesAndTheParserOnlyLabels) {
  struct TCase {
    const Char* Text;
    bool UseParser;
    const Char* Label;  // nullptr: none
    TAlphaColor BK;
    const Char* Number;
  };
  const TCase Cases[] = {
      // Another language's name takes the colours of the set's label of its kind.
      {u"Refrein 2", false, u"Refrein", 0xFF993366, u"2"},
      {u"Vers 3", false, u"Vers", 0xFF3366FF, u"3"},
      {u"2 Couplet", true, u"Couplet", 0xFF3366FF, u"2"},
      // A kind the set has no label for: only with the parser, background 0 and white text.
      {u"Interlude", false, nullptr, 0, u""},
      {u"Interlude 2", true, u"Interlude", 0, u"2"},
      {u"Tussenspel", true, u"Tussenspel", 0, u""},
      {u"Hello 2", true, nullptr, 0, u""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Text));
    String ShortCut, Number;
    auto L = ParseLabelInfo(C.Text, 0, ShortCut, Number, C.UseParser, false, Labels);
    if (C.Label == nullptr) {
      EXPECT_EQ(L, nullptr);
      continue;
    }
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(L->LabelName, C.Label);
    EXPECT_EQ(L->FBKColor[0], C.BK);
    EXPECT_EQ(Number, C.Number);
    if (C.BK == 0) {
      EXPECT_EQ(L->FTXColor[0], 0xFFFFFFFFu);
      EXPECT_EQ(L->FBKColor[1], 0u);
      EXPECT_EQ(L->FTXColor[1], 0xA4B7B7B7u);
      EXPECT_EQ(L->ShortCut, u"");
    }
  }
}

TEST_F(LMLabelInfo, EmptyAndSlideLabels) {
  EXPECT_EQ(GetEmptyLabelInfo(Labels), nullptr);
  EXPECT_EQ(GetSlideLabelInfo(Labels), nullptr);
  Labels.AddLabelInfo(u"<empty>", 0, 0xFF000000, 0, 0, u"");
  Labels.AddLabelInfo(u"slide", 0xFF3366FF, 0xFFFFFFFF, 0, 0, u"");
  auto E = GetEmptyLabelInfo(Labels);
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->LabelName, u"<EMPTY>");
  EXPECT_EQ(E->FTXColor[0], 0xFF000000u);
  auto S = GetSlideLabelInfo(Labels);
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->LabelName, u"SLIDE");
}

}  // namespace
