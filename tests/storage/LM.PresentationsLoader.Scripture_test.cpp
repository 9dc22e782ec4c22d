// Scripture passages into presentations on a small translation held by a scripture list
// double (its runs found as the scripture list finds them) and the real flow and model:
// titles, slides with their references and range ids, the gathering limit, skipped
// translations, and one element filled on a slide.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "KV.AdvEditTextData.h"
#include "KV.DataSet.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoader.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsThemes.h"
#include "LM.ScriptureFlow.h"
#include "LM.ScriptureSelectorBase.h"
#include "LM.SlideElementText.h"
#include "ScriptureTestSupport.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::TTestScriptureList;
constexpr uint8_t cKJV = lmrtest::cKJV, cMissing = 9, cJohn = lmrtest::cJohn, cRomans = lmrtest::cRomans, cLong = 70;

class ScriptureLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    InitPresentationsLoader();
    FList.AddChapter(cKJV, cJohn, 3, 14, 21);
    FList.AddChapter(cMissing, cJohn, 3, 16, 16);
    FList.AddChapter(cKJV, cRomans, 5, 6, 10);
    FList.SetText(FList.RowOf(cJohn, 3, 16), u"For God so loved the world.");
    FGlobal.reset(new TlmLiveGlobalTheme(nullptr));
    FDefault.reset(new TlmScriptureTheme(nullptr));
  }
  void SetPerSlide(bool Value) {
    FGlobal->SetGlobalStylePropertyValue(u"P", u"Scripture_Attributes", u"One_Verse_Per_Slide", dtBoolean, Value);
  }
  TkvPresentation* Build(bool WithDefault = true) {
    return TkvPresentationsLoader::ScriptureToPresentation(FController.List(), FList, FGlobal.get(),
                                                           WithDefault ? FDefault.get() : nullptr, TRect(), TRect());
  }
  // The slide's scripture elements ("CONTENT_SCRIPTURE", "CONTENT_SCRIPTURE:2", ...).
  static int32_t ScriptureElements(TkvSlide* S) {
    int32_t N = 0;
    for (int32_t I = 0; I < S->ElementCount(); ++I)
      if (S->Elements(I)->UID().rfind(u"CONTENT_SCRIPTURE", 0) == 0) ++N;
    return N;
  }
  static String SlideText(TkvSlide* S) {
    TkvTextResource* T = lmrtest::TextOf(S->FindElementByUID(u"CONTENT_SCRIPTURE"));
    return T ? T->PlainText() : String();
  }

  lmrtest::TFullHDModelController FController;
  TTestScriptureList FList;
  std::unique_ptr<TkvPresentation> FGlobal, FDefault;
};

TEST_F(ScriptureLoader, TitlesOfTheSelectedRuns) {
  struct {
    const char* Name;
    std::vector<std::vector<int32_t>> Runs;  // book, chapter, first, last
    String Title;
  } Cases[] = {
      {"one verse", {{cJohn, 3, 16, 16}}, u"John 3:16 (KJV)"},
      {"a run", {{cJohn, 3, 16, 18}}, u"John 3:16-18 (KJV)"},
      {"two runs", {{cJohn, 3, 16, 17}, {cRomans, 5, 8, 8}}, u"John 3:16-17 (KJV), Romans 5:8 (KJV)"},
      {"two runs of one chapter", {{cJohn, 3, 14, 14}, {cJohn, 3, 16, 17}}, u"John 3:14 (KJV), John 3:16-17 (KJV)"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    FList.ClearSelection();
    for (const auto& R : C.Runs) FList.Select(uint8_t(R[0]), uint8_t(R[1]), R[2], R[3]);
    TkvPresentation* P = Build();
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(P->PresentationType(), ptScripture);
    EXPECT_EQ(P->Title(), C.Title);
    ASSERT_GE(P->SlideCount(), int32_t(C.Runs.size()));
    EXPECT_EQ(P->Themes()->Count(), 2);
  }
}

TEST_F(ScriptureLoader, OneSlidePerFlowedSlideWithItsRangeID) {
  SetPerSlide(true);
  FList.Select(cJohn, 3, 16, 18);
  FList.Select(cRomans, 5, 8, 8);
  TkvPresentation* P = Build();
  ASSERT_EQ(P->SlideCount(), 4);
  const String Titles[] = {u"John 3:16 (KJV)", u"John 3:17 (KJV)", u"John 3:18 (KJV)", u"Romans 5:8 (KJV)"};
  const TkvBibleIDRec Ranges[] = {{cKJV, cJohn, 3, 16, 0, 0, 0},
                                  {cKJV, cJohn, 3, 17, 0, 0, 0},
                                  {cKJV, cJohn, 3, 18, 0, 0, 0},
                                  {cKJV, cRomans, 5, 8, 0, 0, 0}};
  TkvPresentation* SlideTheme = P->Themes()->Items(1);
  for (int32_t K = 0; K < 4; ++K) {
    SCOPED_TRACE(K);
    TkvSlide* S = P->Slides(K);
    EXPECT_EQ(S->Title(), Titles[K]);
    EXPECT_EQ(S->Theme(), SlideTheme);
    TkvSlideElement* E = S->FindElementByUID(u"CONTENT_SCRIPTURE");
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->ElementStyleType(), estScripture);
    EXPECT_EQ(S->GetScriptureRangeID(), int64_t(ParseBibleIDRangeRec(Ranges[K])));
  }
  EXPECT_NE(SlideText(P->Slides(0)).find(u"For God so loved the world."), String::npos);
  EXPECT_NE(SlideText(P->Slides(3)).find(u"Verse 8 of 45:5."), String::npos);

  // A whole run on one slide: the range id spans it.
  SetPerSlide(false);
  FList.ClearSelection();
  FList.Select(cJohn, 3, 16, 18);
  P = Build(false);
  ASSERT_EQ(P->SlideCount(), 1);
  EXPECT_EQ(P->Themes()->Count(), 1);
  EXPECT_EQ(P->Slides(0)->GetScriptureRangeID(),
            int64_t(ParseBibleIDRangeRec(TkvBibleIDRec{cKJV, cJohn, 3, 16, 18, 0, 0})));
  EXPECT_EQ(P->Slides(0)->Title(), u"John 3:16-18 (KJV)");
}

TEST_F(ScriptureLoader, NothingSelectedGivesThemesOnly) {
  TkvPresentation* P = Build();
  EXPECT_EQ(P->SlideCount(), 0);
  EXPECT_EQ(P->Themes()->Count(), 2);
  EXPECT_EQ(P->Title(), String());

  // A selected verse of a translation that is not installed counts as nothing selected.
  FList.Select(cJohn, 3, 16, 16, cMissing);
  P = Build();
  EXPECT_EQ(P->SlideCount(), 0);
  FList.Select(cRomans, 5, 8, 8);
  P = Build();
  EXPECT_EQ(P->Title(), u"Romans 5:8 (KJV)");
}

TEST_F(ScriptureLoader, GatheringStopsAfterTheRunThatPasses176Verses) {
  TTestScriptureList Long;
  for (uint8_t Chapter = 1; Chapter <= 4; ++Chapter) Long.AddChapter(cKJV, cLong, Chapter, 1, 200);

  // 100 verses, then a run of 150 taken whole, and the walk ends before the third run.
  Long.Select(cLong, 1, 1, 100);
  Long.Select(cLong, 2, 1, 150);
  Long.Select(cLong, 3, 1, 10);
  auto Groups = TkvPresentationsLoader::GatherScriptureGroups(Long);
  ASSERT_EQ(Groups->Count(), 2);
  EXPECT_EQ(Groups->GetItem(1)->ThruVerse, 150);
  EXPECT_EQ(Groups->GetItem(1)->Scripture->Count(), 150);
  EXPECT_EQ(Groups->GetItem(1)->Scripture->Strings(149), u"Verse 150 of 70:2.");

  // Single verses one apart: the 177th ends it.
  Long.ClearSelection();
  for (int32_t Row = 1; Row <= 600; Row += 2) Long.SelectRow(Row);
  Groups = TkvPresentationsLoader::GatherScriptureGroups(Long);
  ASSERT_EQ(Groups->Count(), 177);
  EXPECT_EQ(Groups->GetItem(176)->VerseNo, 153);
  EXPECT_EQ(Groups->GetItem(176)->ChapterNo, 2);
  EXPECT_EQ(Groups->GetItem(176)->ThruVerse, 153);
  EXPECT_EQ(Groups->GetItem(176)->AbbrevName, u"Lg");
}

TEST_F(ScriptureLoader, ElementFilledOnASlide) {
  TkvPresentation* P = FController.List()->CreatePresentation(ptScripture);
  TkvSlide* S = lmrtest::AddSlide(P);
  TkvSlideElement* First = TkvPresentationsLoaderOps::CreateTextElement(S, u"CONTENT_SCRIPTURE");
  TkvPresentationsLoader Loader;

  // Nothing selected: the given element, unchanged, or none.
  EXPECT_EQ(Loader.ScriptureToElementLow(S, FList, First), First);
  EXPECT_EQ(Loader.ScriptureToElementLow(S, FList, nullptr), nullptr);
  EXPECT_EQ(ScriptureElements(S), 1);

  // A new element beside the first takes the next free uid and the whole passage, even with
  // one verse per slide set.
  SetPerSlide(true);
  P->UpdateTheme(FGlobal.get(), nullptr, false);
  FList.Select(cJohn, 3, 16, 18);
  TkvSlideElement* E = Loader.ScriptureToElementLow(S, FList, nullptr);
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->UID(), u"CONTENT_SCRIPTURE:2");
  EXPECT_EQ(E->ElementStyleType(), estScripture);
  EXPECT_EQ(ScriptureElements(S), 2);
  const String Text = lmrtest::TextOf(E)->PlainText();
  EXPECT_NE(Text.find(u"For God so loved the world."), String::npos);
  EXPECT_NE(Text.find(u"Verse 18 of 43:3."), String::npos);
  EXPECT_TRUE(E->MasterOverrides().Contains(mofText));

  // The given element is filled in place.
  FList.ClearSelection();
  FList.Select(cRomans, 5, 8, 8);
  EXPECT_EQ(Loader.ScriptureToElementLow(S, FList, First), First);
  EXPECT_NE(lmrtest::TextOf(First)->PlainText().find(u"Verse 8 of 45:5."), String::npos);
  EXPECT_EQ(ScriptureElements(S), 2);

  // The model's slot is the loader's: a list that is not a scripture list changes nothing.
  EXPECT_EQ(TkvPresentationsLoaderOps::ScriptureToElementLow(S, nullptr, First), First);
}

}  // namespace
