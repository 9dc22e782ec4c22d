// The song-part label set: dark colours, shortcuts by label kind, copies and refills.
#include "LM.LabelInfos.h"

#include <gtest/gtest.h>

#include "KV.InterfaceColor.FMX.h"
#include "KV.MenuUtils.FMX.h"
#include "System.SysUtils.h"

namespace {

// Each dark channel is base + floor((channel - base) * f), with base 0x36 (54) and f about 0.645,
// while alpha is only scaled. For 0xFF3366FF, red 51 is 3 below the base, -1.9 floors to -2 and
// gives 52 (0x34); green 102 gives 54 + 30 = 84 (0x54). Black gives 54 - 35 = 19 (0x13), where
// truncation would give 20. Only a value of exactly 0 skips the blend, as the last case, with
// alpha 1, shows.
TEST(LMLabelInfos, DarkColoursFollowTheBlendFormula) {
  struct TCase {
    TAlphaColor Light, Dark;
  };
  const TCase Cases[] = {
      {0xFF3366FFu, 0xA43454B7u},  // a red channel below the base moves down
      {0xFFFFFFFFu, 0xA4B7B7B7u},  // white
      {0u, 0u},                    // no colour stays none
      {0xFF000000u, 0xA4131313u},  // every channel below the base: floor, not truncation
      {0x00363636u, 0x00363636u},  // the base itself
      {0x01000000u, 0x00131313u},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(TlmLabelInfos::GetBKColorDK(C.Light), C.Dark) << std::hex << C.Light;
    EXPECT_EQ(TlmLabelInfos::GetTXColorDK(C.Light), C.Dark) << std::hex << C.Light;
    // The light getters hand the colour back unchanged, so the blend belongs to the DK pair alone.
    EXPECT_EQ(TlmLabelInfos::GetBKColor(C.Light), C.Light);
    EXPECT_EQ(TlmLabelInfos::GetTXColor(C.Light), C.Light);
  }
}

TEST(LMLabelInfos, PartShortcutsComeFromTheFirstHotKeyOfTheLabelKind) {
  TlmLabelInfos Labels;
  // The colour arguments run light background, light text, dark background, dark text. The kind is
  // matched on the whole name, so a name that merely contains "Chorus" must not supply the chorus
  // shortcut.
  Labels.AddLabelInfo(u"Pre-Chorus", 1, 2, 3, 4, u"82");  // not the chorus
  EXPECT_EQ(Labels.ChorusShortCut(), 0);
  Labels.AddLabelInfo(u"Refrein", 1, 2, 3, 4, u"C-67, 110");
  EXPECT_EQ(Labels.ChorusShortCut(), HotKeyStrToShortCut(u"C-67"));
  Labels.AddLabelInfo(u"Verse", 1, 2, 3, 4, u"86");
  EXPECT_EQ(Labels.VerseShortCut(), TShortCut(86));
  // A label of the right kind but without a hot key yields 0, and it must not block the next label
  // of that kind, which supplies 83 below.
  Labels.AddLabelInfo(u"slide", 1, 2, 3, 4, u"");
  EXPECT_EQ(Labels.SlideShortCut(), 0);
  Labels.AddLabelInfo(u"Skyfie", 1, 2, 3, 4, u"83");
  EXPECT_EQ(Labels.SlideShortCut(), TShortCut(83));

  // A lower-case add updates the label already there and keeps one entry.
  Labels.AddLabelInfo(u"verse", 5, 6, 7, 8, u"87");
  EXPECT_EQ(Labels.Count(), 5);
  // Lookup ignores case and names are held in upper case; an unknown name gives nullptr, hence the
  // assertion before the fields are read.
  auto V = Labels.CreateLabelInfo(u"VeRsE");
  ASSERT_NE(V, nullptr);
  EXPECT_EQ(V->LabelName, u"VERSE");
  EXPECT_EQ(V->FBKColor[0], 5u);
  EXPECT_EQ(V->FTXColor[1], 8u);
  EXPECT_EQ(V->ShortCut, u"87");
  EXPECT_EQ(Labels.VerseShortCut(), TShortCut(87));
  EXPECT_EQ(Labels.CreateLabelInfo(u"Bridge"), nullptr);
}

// Plain order is by character code, so "<" comes before the letters. The other two orders put
// bracketed names last, whatever their length: <SCRIPTURE> has 11 characters yet follows TAG.
// Equal lengths fall back to the alphabet, as END before TAG.
TEST(LMLabelInfos, ToArrayOrders) {
  TlmLabelInfos Labels;
  for (const Char* Name : {u"<other>", u"Verse", u"Bridge", u"End", u"<scripture>", u"Pre-Chorus", u"tag"})
    Labels.AddLabelInfo(Name, 0, 0, 0, 0, u"");
  auto Names = [&](TlmLabelInfoSortFlag Flag) {
    String S;
    for (const auto& [Name, Info] : Labels.ToArray(Flag)) S += Name + u"|";
    return S;
  };
  EXPECT_EQ(Names(lisfNone), u"<OTHER>|<SCRIPTURE>|BRIDGE|END|PRE-CHORUS|TAG|VERSE|");
  EXPECT_EQ(Names(lisfSorted), u"BRIDGE|END|PRE-CHORUS|TAG|VERSE|<OTHER>|<SCRIPTURE>|");
  EXPECT_EQ(Names(lisfLargestFirst), u"PRE-CHORUS|BRIDGE|VERSE|END|TAG|<SCRIPTURE>|<OTHER>|");
}

TEST(LMLabelInfos, SortedPairsFollowEveryChange) {
  TlmLabelInfos A, B;
  auto Names = [](TlmLabelInfos& L) {
    String S;
    for (const auto& [Name, Info] : *L.SortedPairs(lisfLargestFirst))
      S += Name + u"=" + IntToStr(Info.FBKColor[0]) + u"|";
    return S;
  };
  A.AddLabelInfo(u"Verse", 1, 0, 0, 0, u"");
  // Holding this list keeps it alive, so the later size check reads the old snapshot and not a
  // rebuilt one.
  const auto Before = A.SortedPairs(lisfLargestFirst);
  EXPECT_EQ(A.SortedPairs(lisfLargestFirst), Before);  // one list until the set changes
  A.AddLabelInfo(u"Chorus", 2, 0, 0, 0, u"");
  EXPECT_EQ(Names(A), u"CHORUS=2|VERSE=1|");
  EXPECT_EQ(Before->size(), 1u);  // a list handed out stays as it was
  // The count stays the same here, so a cached list checked by size alone would still show
  // VERSE=1.
  A.AddLabelInfo(u"verse", 3, 0, 0, 0, u"");
  EXPECT_EQ(Names(A), u"CHORUS=2|VERSE=3|");
  B.AddLabelInfo(u"Tag", 4, 0, 0, 0, u"");
  EXPECT_EQ(Names(B), u"TAG=4|");
  // B already has a cached list with TAG, and A has one with two labels; both must be dropped by
  // the move.
  B.TakeList(A);
  EXPECT_EQ(Names(B), u"CHORUS=2|VERSE=3|");
  EXPECT_EQ(Names(A), u"");
  A.Assign(B);
  EXPECT_EQ(Names(A), u"CHORUS=2|VERSE=3|");
  EXPECT_EQ(A.ToArray(lisfSorted).size(), 2u);
}

// TakeList moves the labels out and leaves the source empty but usable, whereas Assign leaves its
// source as it was.
TEST(LMLabelInfos, TakeListEmptiesItsSourceAndAssignCopies) {
  TlmLabelInfos A, B, C;
  A.AddLabelInfo(u"Chorus", 1, 2, 3, 4, u"67");
  A.AddLabelInfo(u"Bridge", 1, 2, 3, 4, u"66");
  B.TakeList(A);
  EXPECT_EQ(A.Count(), 0);
  EXPECT_EQ(B.Count(), 2);
  EXPECT_EQ(B.ChorusShortCut(), TShortCut(67));
  // The emptied source is still a working set.
  A.AddLabelInfo(u"Verse", 1, 2, 3, 4, u"86");
  EXPECT_EQ(A.Count(), 1);
  EXPECT_NE(A.CreateLabelInfo(u"verse"), nullptr);

  C.Assign(B);
  EXPECT_EQ(C.Count(), 2);
  EXPECT_EQ(B.Count(), 2);
  EXPECT_EQ(C.ChorusShortCut(), TShortCut(67));
  B.AddLabelInfo(u"Chorus", 9, 9, 9, 9, u"68");
  EXPECT_EQ(C.CreateLabelInfo(u"Chorus")->FBKColor[0], 1u);  // a copy, not shared
  // Assigning a set to itself must not clear the labels before they are copied.
  C.Assign(C);
  EXPECT_EQ(C.Count(), 2);
}

TEST(LMLabelInfos, ColoursFollowTheInterfaceScheme) {
  // The active scheme is shared by the whole process, so it is reset here and again at the end to
  // keep other tests independent of this one.
  ResetInterfaceColorState();
  TlmLabelInfos Labels;
  Labels.AddLabelInfo(u"Verse", 0xFF3366FFu, 0xFFFFFFFFu, 0xA43454B7u, 0xA4B7B7B7u, u"86");
  auto Light = Labels.CreateLabelInfo(u"Verse");
  ASSERT_NE(Light, nullptr);
  EXPECT_EQ(Light->BKColor(), 0xFF3366FFu);
  EXPECT_EQ(Light->TXColor(), 0xFFFFFFFFu);

  TkvInterfaceColorSelector Selector(nullptr);
  Selector.SetActiveColor(icDark);
  EXPECT_EQ(Light->BKColor(), 0xA43454B7u);  // the copy made before the change follows it too
  EXPECT_EQ(Light->TXColor(), 0xA4B7B7B7u);
  // Distinct numbers show which argument is read: background is the pair 1 and 3, text the pair 2
  // and 4, and the scheme picks within the pair at each call.
  const TlmLabelInfo Plain(u"X", 1, 2, 3, 4, u"");
  EXPECT_EQ(Plain.BKColor(), 3u);
  EXPECT_EQ(Plain.TXColor(), 4u);

  Selector.SetActiveColor(icLight);
  EXPECT_EQ(Plain.BKColor(), 1u);
  EXPECT_EQ(Plain.TXColor(), 2u);
  ResetInterfaceColorState();
}

}  // namespace
