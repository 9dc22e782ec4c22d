// The scripture flow over John 3:16-18 (and Romans 5:8 for a second passage) on the real
// formatter with DejaVu Sans: slides, their texts, references, range ids, hidden reference
// paragraphs, reflow and the fits.
#include "LM.ScriptureFlow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.AdvEditAttributes.h"
#include "KV.AdvEditTextData.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"

namespace {

// The tests build their expected slide texts from these same constants, so the wording is written
// down once. The length matters too: ReflowPiecesAndReferences needs the three John verses to
// overflow a 500 by 180 box.
const String V16 =
    u"For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him should not "
    u"perish, but have everlasting life.";
const String V17 =
    u"For God sent not his Son into the world to condemn the world; but that the world through him might be saved.";
const String V18 =
    u"He that believeth on him is not condemned: but he that believeth not is condemned already, because he hath not "
    u"believed in the name of the only begotten Son of God.";
const String R58 = u"But God commendeth his love toward us, in that, while we were yet sinners, Christ died for us.";

// These ids go into each group's BibleIDRec and are expected back, unchanged, from the RangeID of
// the flowed slides.
constexpr uint8_t cKJV = 3, cJohn = 43, cRomans = 45;

// Texts holds one string per verse, in verse order, and the last verse number follows from its
// size: First 16 with three texts gives ThruVerse 18, First 8 with one text gives 8. An empty
// Texts would put ThruVerse before First.
std::unique_ptr<TkvScriptureGroup> Group(const String& Book, const String& Abbrev, uint8_t BookNo, int32_t Chapter,
                                         int32_t First, std::vector<String> Texts) {
  auto G = std::make_unique<TkvScriptureGroup>();
  G->Translation = u"KJV";
  G->BookName = Book;
  G->AbbrevName = Abbrev;
  G->ChapterNo = Chapter;
  G->VerseNo = First;
  G->ThruVerse = First + int32_t(Texts.size()) - 1;
  for (const String& T : Texts) G->Scripture->Add(T);
  // The id record names the first verse only, so the end verse that the tests read from a RangeID
  // has to come from the flow. Chapter and verse are narrowed to 8 bits here and must stay below
  // 256.
  G->BibleIDRec.Translation = cKJV;
  G->BibleIDRec.BookNo = BookNo;
  G->BibleIDRec.ChapterNo = uint8_t(Chapter);
  G->BibleIDRec.VerseNo = uint8_t(First);
  return G;
}

// The defaults describe the plain case: no division by verse, full book names, a visible reference
// after the text. Each test changes only the settings it is about, so changing a default shifts
// the meaning of several tests at once.
struct TFlowArgs {
  bool ShowVerseNumbers = false;
  bool VersePerSlide = false;
  bool ShowEntireReference = true;
  bool ShowReference = true;
  TkvScriptureReferenceLocation Location = srfAfterSlide;
  bool ShowCompletePassage = false;
  bool AllowReflow = false;
  float Width = 1600, Height = 900;
  // MaxPt equals the size set on FText in SetUp. MinPt is the limit the reflow test relies on:
  // without reflow the text is expected to end up smaller than this.
  int32_t MaxPt = 40, MinPt = 30;
  bool Romans = false;
};

class ScriptureFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    FPresentation = FController.List()->CreatePresentation(ptScripture);
    TkvSlide* S = lmrtest::AddSlide(FPresentation);
    FElement = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SCRIPTURE");
    FText.SetFont(u"DejaVu Sans");
    FText.SetSize(40);
    // The two style numbers only have to differ. WholePassageOnOneSlide looks for 201 in the verse
    // text and 202 in the reference to see which attributes each paragraph was given.
    FText.SetTemplateStyle(201);
    FRef.SetFont(u"DejaVu Sans");
    FRef.SetSize(24);
    FRef.SetTemplateStyle(202);
  }

  // Runs the real flow over John 3:16-18, plus Romans 5:8 when asked, against the element made in
  // SetUp. Groups ends with this call while the tests go on reading the returned list, so the
  // result must not depend on it.
  std::unique_ptr<TkvFlowedScriptureTextList> Flow(const TFlowArgs& A) {
    TkvScriptureGroupList Groups;
    Groups.Add(Group(u"John", u"Jn", cJohn, 3, 16, {V16, V17, V18}).release());
    if (A.Romans) Groups.Add(Group(u"Romans", u"Rom", cRomans, 5, 8, {R58}).release());
    TkvFormatElementTargetDims Dims;
    Dims.Size = TSizeF(A.Width, A.Height);
    // The arguments are positional, and neighbouring ones share a type: four flags stand before
    // Location, two after it, and MaxPt comes before MinPt. Swapping two of them still compiles
    // and silently tests something else.
    return TkvFlowedScriptureTextList::NewFlowedScriptureTextList(
        FPresentation->DPIHelper(), Groups, &FRef, nullptr, &FText, nullptr, nullptr, A.MaxPt, A.MinPt, FElement, Dims,
        A.ShowVerseNumbers, A.VersePerSlide, A.ShowEntireReference, A.ShowReference, A.Location, A.ShowCompletePassage,
        A.AllowReflow);
  }

  // The reference paragraph of a slide: its last paragraph, or its first before the slide.
  static TaeRawParagraph* RefPara(const TkvFlowedScriptureTextItem& Item, TkvScriptureReferenceLocation Location) {
    // Only srfBeforeSlide selects the first paragraph; srfAfterSlide and srfGroup both look at the
    // last one.
    const TaeTextData& T = *Item.TextData;
    return T.Paragraphs(Location == srfBeforeSlide ? 0 : T.ParagraphCount() - 1);
  }
  // Drops a single closing paragraph separator (U+2029) so that a paragraph compares equal to a
  // plain string. The empty check comes first because back() on an empty string is undefined.
  static String Plain(const TaeRawParagraph* P) {
    String S = P->Text();
    if (!S.empty() && S.back() == u'\u2029') S.pop_back();
    return S;
  }
  // The verse text of a slide: every paragraph but the reference.
  static String VerseText(const TkvFlowedScriptureTextItem& Item, TkvScriptureReferenceLocation Location) {
    const TaeTextData& T = *Item.TextData;
    String S;
    // This must pick the same paragraph as RefPara, or the reference would be counted as verse
    // text. The separators stay in the result, and the caller filters them out.
    const int32_t Skip = Location == srfBeforeSlide ? 0 : T.ParagraphCount() - 1;
    for (int32_t I = 0; I < T.ParagraphCount(); ++I)
      if (I != Skip) S += T.Paragraphs(I)->Text();
    return S;
  }

  lmrtest::TFullHDModelController FController;
  TkvPresentation* FPresentation = nullptr;
  TkvSlideElement* FElement = nullptr;
  TaeTextAttributes FText, FRef;
};

TEST_F(ScriptureFlow, WholePassageOnOneSlide) {
  auto L = Flow({});
  ASSERT_EQ(L->Count(), 1);
  const TkvFlowedScriptureTextItem& I = *L->GetItem(0);
  ASSERT_EQ(I.TextData->ParagraphCount(), 2);
  // A no-break space ties each number to its verse, while an ordinary space joins one verse to the
  // next.
  EXPECT_EQ(Plain(I.TextData->Paragraphs(0)), u"16\u00A0" + V16 + u" 17\u00A0" + V17 + u" 18\u00A0" + V18);
  EXPECT_EQ(Plain(I.TextData->Paragraphs(1)), u"John 3:16-18 (KJV)");
  EXPECT_FALSE(I.TextData->Paragraphs(1)->WYSIWYGHidden());
  EXPECT_EQ(I.Reference, u"John 3:16-18 (KJV)");
  const TkvBibleIDRec R = ParseBibleIDRange(uint64_t(I.RangeID));
  EXPECT_EQ(R, (TkvBibleIDRec{cKJV, cJohn, 3, 16, 18, 0, 0}));

  // Verse numbers in their own superscript runs, spelling ignored throughout.
  const TaeRawParagraph* P = I.TextData->Paragraphs(0);
  // The paragraph starts with "16", a no-break space and "For", so position 1 falls in the number
  // and position 5 in the word "For".
  EXPECT_TRUE(P->GetAttributesAtPos(1)->IsSuperscript());
  EXPECT_FALSE(P->GetAttributesAtPos(5)->IsSuperscript());
  EXPECT_TRUE(P->GetAttributesAtPos(5)->SpellingIgnored());
  EXPECT_EQ(P->GetAttributesAtPos(5)->TemplateStyle(), 201);
  EXPECT_EQ(I.TextData->Paragraphs(1)->GetAttributesAtPos(1)->TemplateStyle(), 202);
}

TEST_F(ScriptureFlow, VersePerSlideReferences) {
  // Shown is what the reference paragraph reads, References what the item itself reports. They
  // part only in the complete passage case, where each slide displays 3:16-18 but its item still
  // names its single verse.
  struct {
    const char* Name;
    bool Complete, Entire;
    std::vector<String> Shown, References;
  } Cases[] = {
      {"per slide",
       false,
       true,
       {u"John 3:16 (KJV)", u"John 3:17 (KJV)", u"John 3:18 (KJV)"},
       {u"John 3:16 (KJV)", u"John 3:17 (KJV)", u"John 3:18 (KJV)"}},
      {"complete passage shown",
       true,
       true,
       {u"John 3:16-18 (KJV)", u"John 3:16-18 (KJV)", u"John 3:16-18 (KJV)"},
       {u"John 3:16 (KJV)", u"John 3:17 (KJV)", u"John 3:18 (KJV)"}},
      {"abbreviated names",
       false,
       false,
       {u"Jn 3:16 (KJV)", u"Jn 3:17 (KJV)", u"Jn 3:18 (KJV)"},
       {u"Jn 3:16 (KJV)", u"Jn 3:17 (KJV)", u"Jn 3:18 (KJV)"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Fresh arguments for each case keep one case's flags from leaking into the next.
    TFlowArgs A;
    A.VersePerSlide = true;
    A.ShowCompletePassage = C.Complete;
    A.ShowEntireReference = C.Entire;
    auto L = Flow(A);
    ASSERT_EQ(L->Count(), 3);
    for (int32_t K = 0; K < 3; ++K) {
      const TkvFlowedScriptureTextItem& I = *L->GetItem(K);
      EXPECT_EQ(Plain(RefPara(I, srfAfterSlide)), C.Shown[size_t(K)]);
      EXPECT_EQ(I.Reference, C.References[size_t(K)]);
      // A slide with a single verse has an end verse of 0, not a repeat of the start: the second
      // slide gives verse 17 and then 0.
      EXPECT_EQ(ParseBibleIDRange(uint64_t(I.RangeID)), (TkvBibleIDRec{cKJV, cJohn, 3, uint8_t(16 + K), 0, 0, 0}));
    }
    EXPECT_EQ(Plain(L->GetItem(1)->TextData->Paragraphs(0)), u"17\u00A0" + V17);
  }
}

// With the reference in front, the verse text moves to paragraph 1. Its first three characters are
// the two digits and the no-break space.
TEST_F(ScriptureFlow, AbbreviatedNamesAndBeforeSlide) {
  TFlowArgs A;
  A.ShowEntireReference = false;
  A.Location = srfBeforeSlide;
  auto L = Flow(A);
  ASSERT_EQ(L->Count(), 1);
  EXPECT_EQ(Plain(L->GetItem(0)->TextData->Paragraphs(0)), u"Jn 3:16-18 (KJV)");
  EXPECT_EQ(L->GetItem(0)->Reference, u"Jn 3:16-18 (KJV)");
  EXPECT_EQ(Plain(L->GetItem(0)->TextData->Paragraphs(1)).substr(0, 3), u"16\u00A0");
}

// A box that the passage cannot fill at the smallest size: divided with reflow, squeezed
// without.
TEST_F(ScriptureFlow, ReflowPiecesAndReferences) {
  struct {
    const char* Name;
    TkvScriptureReferenceLocation Location;
  } Cases[] = {{"every slide", srfAfterSlide}, {"group", srfGroup}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFlowArgs A;
    A.AllowReflow = true;
    A.Location = C.Location;
    A.Width = 500;
    A.Height = 180;
    auto L = Flow(A);
    // The count must be at least 2, otherwise the checks on neighbouring pieces below would pass
    // without testing a division.
    ASSERT_GE(L->Count(), 2);
    String All;
    int32_t NextVerse = 16;
    for (int32_t K = 0; K < L->Count(); ++K) {
      SCOPED_TRACE(K);
      const TkvFlowedScriptureTextItem& I = *L->GetItem(K);
      const TaeRawParagraph* R = RefPara(I, C.Location);
      All += VerseText(I, C.Location);
      const TkvBibleIDRec Range = ParseBibleIDRange(uint64_t(I.RangeID));
      // Pieces follow each other: a piece starts with the verse the last one ended with or the next.
      EXPECT_TRUE(Range.VerseNo == NextVerse || Range.VerseNo == NextVerse - 1) << int(Range.VerseNo);
      // An end verse of 0 means the piece holds one verse. A piece over 16-17 makes the next
      // expected verse 18, and a piece with only 16 makes it 17. If verse 16 is split, the
      // following piece starts at 16 again, which is NextVerse - 1.
      NextVerse = (Range.ThruVerse ? Range.ThruVerse : Range.VerseNo) + 1;
      const bool Last = K == L->Count() - 1;
      if (C.Location == srfGroup) {
        EXPECT_EQ(Plain(R), u"John 3:16-18 (KJV)");
        // In group mode every piece carries the whole passage's reference, but it is visible on
        // the last one only.
        EXPECT_EQ(R->WYSIWYGHidden(), !Last);
      } else {
        EXPECT_EQ(Plain(R), I.Reference);
        EXPECT_FALSE(R->WYSIWYGHidden());
      }
    }
    // Verse 18 plus one: the last piece reached the end of the passage.
    EXPECT_EQ(NextVerse, 19);
    // Nothing lost or doubled by the division (paragraph breaks aside).
    String Want = u"16\u00A0" + V16 + u" 17\u00A0" + V17 + u" 18\u00A0" + V18, Got;
    // Ordinary spaces are dropped on both sides, so a space lost or kept at a division does not
    // matter. No-break spaces stay in, so a verse number repeated on a continued piece would still
    // show as a difference.
    for (char16_t Ch : All)
      if (Ch != u'\u2029' && Ch != u' ') Got += Ch;
    String WantPlain;
    for (char16_t Ch : Want)
      if (Ch != u' ') WantPlain += Ch;
    EXPECT_EQ(Got, WantPlain);
  }

  // Without reflow: one slide, its text fitted below the smallest size.
  TFlowArgs A;
  A.Width = 500;
  A.Height = 180;
  auto L = Flow(A);
  ASSERT_EQ(L->Count(), 1);
  EXPECT_EQ(L->GetItem(0)->Reference, u"John 3:16-18 (KJV)");
  // Position 5 lies in the verse text, past the number, so this is the fitted size of the words.
  // It must fall below the MinPt of 30.
  const float Size = L->GetItem(0)->TextData->Paragraphs(0)->GetAttributesAtPos(5)->SizeScaled();
  EXPECT_LT(Size, 30.0f);
  EXPECT_GE(Size, 1.0f);
}

// Turning the reference off does not remove its paragraph: it stays in the text data with its full
// wording and is only marked hidden, so paragraph positions are the same as with the reference on.
TEST_F(ScriptureFlow, ReferenceOffIsAHiddenParagraph) {
  for (bool PerSlide : {false, true}) {
    TFlowArgs A;
    A.ShowReference = false;
    A.VersePerSlide = PerSlide;
    auto L = Flow(A);
    ASSERT_EQ(L->Count(), PerSlide ? 3 : 1);
    for (int32_t K = 0; K < L->Count(); ++K) {
      const TaeRawParagraph* R = RefPara(*L->GetItem(K), srfAfterSlide);
      EXPECT_TRUE(R->WYSIWYGHidden());
      EXPECT_EQ(Plain(R), L->GetItem(K)->Reference);
    }
  }
}

// VersePerSlide is off here, so the break between the slides comes from the change of passage
// alone.
TEST_F(ScriptureFlow, PassagesNeverShareASlide) {
  TFlowArgs A;
  A.Romans = true;
  auto L = Flow(A);
  ASSERT_EQ(L->Count(), 2);
  EXPECT_EQ(L->GetItem(0)->Reference, u"John 3:16-18 (KJV)");
  EXPECT_EQ(L->GetItem(1)->Reference, u"Romans 5:8 (KJV)");
  EXPECT_EQ(Plain(L->GetItem(1)->TextData->Paragraphs(0)), u"8\u00A0" + R58);
  EXPECT_EQ(ParseBibleIDRange(uint64_t(L->GetItem(1)->RangeID)), (TkvBibleIDRec{cKJV, cRomans, 5, 8, 0, 0, 0}));
  // One fit for all slides: the same size on both.
  EXPECT_FLOAT_EQ(L->GetItem(0)->TextData->Paragraphs(0)->GetAttributesAtPos(5)->SizeScaled(),
                  L->GetItem(1)->TextData->Paragraphs(0)->GetAttributesAtPos(5)->SizeScaled());
}

// The two flows differ in ShowVerseNumbers only. The small box makes the comparison cover both
// paths, divided with reflow and squeezed without it.
TEST_F(ScriptureFlow, VerseNumbersFlagChangesNothing) {
  TFlowArgs Off, On;
  On.ShowVerseNumbers = true;
  for (bool Reflow : {false, true}) {
    Off.AllowReflow = On.AllowReflow = Reflow;
    Off.Width = On.Width = 500;
    Off.Height = On.Height = 180;
    auto A = Flow(Off), B = Flow(On);
    // This has to stop the test on a mismatch, because the loop uses the count of A to index B as
    // well. The paragraph counts below are guarded for the same reason.
    ASSERT_EQ(A->Count(), B->Count());
    for (int32_t K = 0; K < A->Count(); ++K) {
      EXPECT_EQ(A->GetItem(K)->Reference, B->GetItem(K)->Reference);
      EXPECT_EQ(A->GetItem(K)->RangeID, B->GetItem(K)->RangeID);
      const TaeTextData &TA = *A->GetItem(K)->TextData, &TB = *B->GetItem(K)->TextData;
      ASSERT_EQ(TA.ParagraphCount(), TB.ParagraphCount());
      for (int32_t P = 0; P < TA.ParagraphCount(); ++P) {
        EXPECT_EQ(TA.Paragraphs(P)->Text(), TB.Paragraphs(P)->Text());
        EXPECT_EQ(TA.Paragraphs(P)->WYSIWYGHidden(), TB.Paragraphs(P)->WYSIWYGHidden());
        EXPECT_EQ(TA.Paragraphs(P)->RunCount(), TB.Paragraphs(P)->RunCount());
      }
      // Position 1 is inside the leading verse number, so the flag must leave the size of the
      // numbers alone too.
      EXPECT_FLOAT_EQ(TA.Paragraphs(0)->GetAttributesAtPos(1)->SizeScaled(),
                      TB.Paragraphs(0)->GetAttributesAtPos(1)->SizeScaled());
    }
  }
}

}  // namespace
