#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.Presentations.h"
#include "LM.PresentationsDefaults.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;
using lmrtest::TTestShowController;

void Put(TkvSlide* S, const String& Section, const String& Key, TkvFieldType T, const Variant& V) {
  S->StyleProperties()->Field(Section, Key, true, T)->SetAsVariant(V);
}

int64_t Rev(const TkvSlide* S, const String& Section) {
  return S->StyleProperties()->GetPropertyValue(Section, u"$revision$", Variant(int64_t(0))).AsInt64();
}

bool HasChanged(const TkvSlide* S, const String& Section) {
  return S->StyleProperties()->Contains(Section, u"@changed");
}

// The last action of the newest undo step.
Ref<IkvUndoActionPropSet> LastAction(const Ref<IkvUndoStack>& Stack) {
  TkvUndoSequenceInfo Info;
  if (!Stack->GetUndoSeqInfo(Info)) return nullptr;
  return Ref<IkvUndoActionPropSet>(dynamic_cast<IkvUndoActionPropSet*>(Info.LastInSequence.get()));
}

// A slide S on a master M1 on a master M2, all in one presentation of the controller.
class SlideStyles : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    M2 = AddSlide(P, u"M2");
    M1 = AddSlide(P, u"M1");
    S = AddSlide(P, u"S");
    P->InitUndoStackInfo(Stack);
    M2->AddChildSlide(M1);
    M1->AddChildSlide(S);
    Stack->Clear();
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }

  TModelController SC;
  TkvPresentation* P = nullptr;
  TkvSlide *M2 = nullptr, *M1 = nullptr, *S = nullptr;
  Ref<IkvUndoStack> Stack;
};

TEST_F(SlideStyles, ChildLinksSetMasterThemeAndThemeSlideAndComeApartAgain) {
  EXPECT_EQ(S->MasterSlide(), M1);
  EXPECT_EQ(M1->MasterSlide(), M2);
  EXPECT_EQ(S->Theme(), P);
  EXPECT_EQ(S->ThemeSlideUID(), u"M1");
  EXPECT_EQ(M1->ChildSlides(), std::vector<TkvSlide*>{S});
  EXPECT_EQ(P->ChildSlides(), (std::vector<TkvSlide*>{M1, S}));
  M1->AddChildSlide(S);  // once only
  EXPECT_EQ(M1->ChildSlides(), std::vector<TkvSlide*>{S});
  M1->RemoveChildSlide(S);
  EXPECT_EQ(S->MasterSlide(), nullptr);
  EXPECT_EQ(S->Theme(), nullptr);
  EXPECT_TRUE(M1->ChildSlides().empty());
  EXPECT_EQ(P->ChildSlides(), std::vector<TkvSlide*>{M1});
  // Taken over by another master, a slide is listed by that one only.
  M1->AddChildSlide(S);
  M2->AddChildSlide(S);
  EXPECT_TRUE(M1->ChildSlides().empty());
  EXPECT_EQ(M2->ChildSlides(), (std::vector<TkvSlide*>{M1, S}));
  M2->RemoveChildSlide(S);
  // A freed master leaves its children without master and its theme's users without it.
  M1->AddChildSlide(S);
  TkvSlide* Other = AddSlide(P, u"O");
  M1->AddChildSlide(Other);
  delete M1;
  EXPECT_EQ(S->MasterSlide(), nullptr);
  EXPECT_EQ(Other->MasterSlide(), nullptr);
  EXPECT_TRUE(M2->ChildSlides().empty());
  EXPECT_TRUE(P->ChildSlides().empty());
  EXPECT_EQ(P->FindSlideByUID(u"M1"), nullptr);
  // A freed theme leaves the slides that used it without theme and master.
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  TkvSlide* ThemeSlide = AddSlide(Theme, u"SONG");
  ThemeSlide->AddChildSlide(S);
  EXPECT_EQ(S->Theme(), Theme);
  EXPECT_EQ(Theme->ChildSlides(), std::vector<TkvSlide*>{S});
  delete Theme;
  EXPECT_EQ(S->Theme(), nullptr);
  EXPECT_EQ(S->MasterSlide(), nullptr);
}

TEST_F(SlideStyles, ABackupSlideIsFoundByItsDollarUID) {
  EXPECT_EQ(S->FindBackupSlide(), nullptr);
  TkvSlide* Backup = AddSlide(P, u"$S");
  EXPECT_EQ(S->FindBackupSlide(), Backup);
  EXPECT_EQ(M1->FindBackupSlide(), nullptr);
}

TEST_F(SlideStyles, ValuesResolveOwnThenMastersThenDefaults) {
  Put(M2, u"SlideAdvance", u"Delay", dtInt, 700);
  Put(M1, u"Shadow", u"Radius", dtInt, 9);
  Put(S, u"Shadow", u"Radius", dtInt, 3);
  Put(M2, u"TransitionIn", u"Value-Angle", dtInt, 45);
  Put(M2, u"TransitionInBlack", u"UID", dtStr, u"kvDXWipe");
  Put(M2, u"TransitionInBlack", u"Value-Angle", dtInt, 90);
  Put(M2, u"TransitionInBlack", u"Duration", dtInt, 800);
  Put(S, u"TransitionInBlack", u"UID", dtStr, u"kvDXSlide");
  const struct {
    TkvSlide* Slide;
    const char16_t* Section;
    const char16_t* Key;
    Variant Expected;  // clear for none
  } Cases[] = {
      {S, u"Shadow", u"Radius", 3},
      {M1, u"Shadow", u"Radius", 9},
      {M2, u"Shadow", u"Radius", 5},  // the default
      {S, u"SlideAdvance", u"Delay", 700},
      {S, u"Shadow", u"NoSuchKey", Variant()},
      // The same transition on every level: its parameters are inherited.
      {S, u"TransitionIn", u"Value-Angle", 45},
      // S uses another transition than its master: parameters come from the defaults, other
      // keys still from the master.
      {S, u"TransitionInBlack", u"Value-Angle", Variant()},
      {S, u"TransitionInBlack", u"Duration", 800},
      {M1, u"TransitionInBlack", u"Value-Angle", 90},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(UTF16ToUTF8(C.Slide->UID() + u" " + C.Section + u"/" + C.Key));
    const Variant V = C.Slide->GetStylePropertyValue(C.Section, C.Key);
    if (VarIsClear(C.Expected))
      EXPECT_TRUE(VarIsClear(V));
    else
      EXPECT_TRUE(V == C.Expected) << UTF16ToUTF8(VarToStr(V));
  }
}

TEST_F(SlideStyles, ARevisionIsTheChainsGreatestAndOneWhenNeverWritten) {
  EXPECT_EQ(S->GetStylePropertyValue(u"Border", u"$revision$").AsInt64(), 1);
  Put(M2, u"Border", u"$revision$", dtInt64, int64_t(40));
  Put(M1, u"Border", u"$revision$", dtInt64, int64_t(7));
  Put(S, u"Border", u"$revision$", dtInt64, int64_t(12));
  EXPECT_EQ(S->GetStylePropertyValue(u"Border", u"$revision$").AsInt64(), 40);
  Put(S, u"Border", u"$revision$", dtInt64, int64_t(55));
  EXPECT_EQ(S->GetStylePropertyValue(u"Border", u"$revision$").AsInt64(), 55);
  // Any case of the key is a revision read: a number, never clear.
  EXPECT_EQ(S->GetStylePropertyValue(u"Border", u"$REVISION$").AsInt64(), 1);
  // A stored revision that is no number reads as 1 and stays stored.
  Put(M2, u"Shadow", u"$revision$", dtStr, u"not a number");
  EXPECT_EQ(S->GetStylePropertyValue(u"Shadow", u"$revision$").AsInt64(), 1);
  EXPECT_EQ(M2->StyleProperties()->GetPropertyValue(u"Shadow", u"$revision$", Variant()).AsString(), u"not a number");
}

TEST(SlideStyleDefaults, AlwaysResetDependsOnTheTopPresentationsType) {
  const struct {
    TkvPresentationType Type;
    bool Expected;
  } Cases[] = {{ptPresentation, false}, {ptPresentationTheme, false},
               {ptSong, true},          {ptScripture, true},
               {ptVideo, true},         {ptTheme, true}};
  for (const auto& C : Cases) {
    TkvPresentation Top(nullptr, C.Type);
    // A theme of the presentation answers by the presentation's type, not its own.
    auto* Theme = new TkvPresentation(Top.Themes(), ptSongTheme);
    TkvSlide* S = AddSlide(Theme);
    for (const char16_t* Section : {u"TransitionIn", u"TransitionInClear"})
      EXPECT_EQ(S->GetStylePropertyValue(Section, u"AlwaysReset").AsBoolean(), C.Expected) << int(C.Type);
    EXPECT_EQ(S->AlwaysStartFromBeginning(), C.Expected);
    Put(S, u"TransitionIn", u"AlwaysReset", dtBoolean, !C.Expected);
    EXPECT_EQ(S->AlwaysStartFromBeginning(), !C.Expected);
    EXPECT_TRUE(VarIsClear(S->GetStylePropertyValue(u"SlideAdvance", u"AlwaysReset")));
  }
}

TEST_F(SlideStyles, AValueEqualToTheInheritedOneIsNotStoredYetLoggedAndRevised) {
  Put(M1, u"Shadow", u"Radius", dtInt, 9);
  const int64_t Before = NextStyleRevision();
  EXPECT_FALSE(S->SetStylePropertyValue(u"Shadow", u"Radius", dtInt, 9));
  EXPECT_FALSE(S->StyleProperties()->Contains(u"Shadow", u"Radius"));
  EXPECT_GT(Rev(S, u"Shadow"), Before);
  Ref<IkvUndoActionPropSet> A = LastAction(Stack);
  ASSERT_TRUE(A);
  EXPECT_EQ(Stack->UndoCaption(), u"Slide Property Change");
  EXPECT_EQ(A->Caption(), u"Style Property Change");
  TkvPropertySet* V = A->PropSet();
  EXPECT_EQ(V->GetPropertyValue(u"spc-styleprop-section", Variant()).AsString(), u"Shadow");
  EXPECT_EQ(V->GetPropertyValue(u"spc-styleprop-field", Variant()).AsString(), u"Radius");
  EXPECT_EQ(V->GetPropertyValue(u"spc-styleprop-newvalue", Variant()).AsInteger(), 9);
  EXPECT_FALSE(V->GetPropertyValue(u"spc-styleprop-valueexisted", Variant()).AsBoolean());
  EXPECT_FALSE(V->Contains(u"spc-styleprop-oldvalue"));

  // An own value that differs is stored; its old value is logged with the written type.
  EXPECT_TRUE(S->SetStylePropertyValue(u"Shadow", u"Radius", dtInt, 4));
  EXPECT_TRUE(S->SetStylePropertyValue(u"Shadow", u"Radius", dtInt, 6));
  V = LastAction(Stack)->PropSet();
  EXPECT_TRUE(V->GetPropertyValue(u"spc-styleprop-valueexisted", Variant()).AsBoolean());
  EXPECT_EQ(V->Field(u"spc-styleprop-oldvalue")->FieldType(), dtInt);
  EXPECT_EQ(V->GetPropertyValue(u"spc-styleprop-oldvalue", Variant()).AsInteger(), 4);
  // Writing back the inherited value drops the own one.
  EXPECT_FALSE(S->SetStylePropertyValue(u"Shadow", u"Radius", dtInt, 9));
  EXPECT_FALSE(S->StyleProperties()->Contains(u"Shadow", u"Radius"));

  // An integer 100 equals the default byte 100; forcing styles stores it anyway.
  EXPECT_FALSE(S->SetStylePropertyValue(u"Background", u"Opacity", dtInt, 100));
  P->SetForceStyles(true);
  EXPECT_TRUE(S->SetStylePropertyValue(u"Background", u"Opacity", dtInt, 100));
  EXPECT_EQ(S->StyleProperties()->Field(u"Background", u"Opacity")->FieldType(), dtInt);
}

TEST_F(SlideStyles, WritingTheRevisionStoresTheCounterUnpreparesAndLogsNothing) {
  TkvSlideElement* E = S->Elements(0);
  E->SetPreparedTree(true);
  const int32_t Actions = Stack->ActionCount();
  const int64_t Before = NextStyleRevision();
  EXPECT_FALSE(S->SetStylePropertyValue(u"Border", u"$revision$", dtInt64, int64_t(5)));
  EXPECT_GT(Rev(S, u"Border"), Before);
  EXPECT_FALSE(E->PreparedFlag());
  EXPECT_EQ(Stack->ActionCount(), Actions);
  EXPECT_FALSE(HasChanged(S, u"Border"));  // no change check
}

TEST_F(SlideStyles, ANewTransitionDropsTheParametersOfTheOldOne) {
  Put(S, u"TransitionIn", u"UID", dtStr, u"kvDXWipe");
  Put(S, u"TransitionIn", u"Value-Angle", dtInt, 30);
  Put(S, u"TransitionIn", u"Value-Soft", dtBoolean, true);
  Put(S, u"TransitionIn", u"Duration", dtInt, 900);
  EXPECT_TRUE(S->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, u"kvDXWipe2"));
  TkvPropertySet* T = S->StyleProperties()->Field(u"TransitionIn")->GetPropSet();
  EXPECT_FALSE(T->Contains(u"Value-Angle"));
  EXPECT_FALSE(T->Contains(u"Value-Soft"));
  EXPECT_TRUE(T->Contains(u"Duration"));
  // The same transition again keeps them.
  Put(S, u"TransitionIn", u"Value-Angle", dtInt, 30);
  EXPECT_TRUE(S->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, u"kvDXWipe2"));
  EXPECT_TRUE(T->Contains(u"Value-Angle"));
  // A parameter of a transition the master does not use is stored even when equal to the
  // default (clear would not be, so write the master's value of another transition).
  Put(M1, u"TransitionInBlack", u"Value-Angle", dtInt, 10);
  Put(S, u"TransitionInBlack", u"UID", dtStr, u"kvDXOther");
  EXPECT_TRUE(S->SetStylePropertyValue(u"TransitionInBlack", u"Value-Angle", dtInt, 10));
}

TEST_F(SlideStyles, OneWriteIsOneAnnouncement) {
  SC.GoLive(lsSlide, S, false, true);
  SC.ClearCalls();
  EXPECT_TRUE(S->SetStylePropertyValue(u"Shadow", u"Enabled", dtBoolean, true));
  std::vector<std::string> Names = SC.CallNames();
  EXPECT_EQ(std::count(Names.begin(), Names.end(), "RepaintIfSlideChanged"), 1);
}

TEST_F(SlideStyles, ChangedFlagsFollowTheSlidesKindAndWaitForABatch) {
  // Over a master, holding only the revision is no change; an own key is.
  M1->CheckForChange(u"Shadow");
  S->CheckForChange(u"Shadow");
  EXPECT_FALSE(HasChanged(S, u"Shadow"));
  EXPECT_TRUE(S->SetStylePropertyValue(u"Shadow", u"Radius", dtInt, 2));
  EXPECT_TRUE(HasChanged(S, u"Shadow"));
  EXPECT_FALSE(S->SetStylePropertyValue(u"Shadow", u"Radius", dtInt, 5));
  EXPECT_FALSE(HasChanged(S, u"Shadow"));
  // A slide without master is changed by any write.
  M2->SetStylePropertyValue(u"Shadow", u"Radius", dtInt, 5);
  EXPECT_TRUE(HasChanged(M2, u"Shadow"));
  // In a batch the check waits for its end.
  S->BeginUpdate();
  S->StyleProperties()->Field(u"Reflection", u"Size", true, dtInt)->SetAsVariant(Variant(3));
  S->CheckForChange(u"Reflection");
  EXPECT_FALSE(HasChanged(S, u"Reflection"));
  S->EndUpdate();
  EXPECT_TRUE(HasChanged(S, u"Reflection"));
  // Levels are ORed along the chain; all plain slides are level 1.
  EXPECT_EQ(S->GetStylePropertySetLevel(u"Shadow").AsInteger(), 1);
  EXPECT_EQ(S->GetStylePropertySetLevel(u"Border").AsInteger(), 0);
  S->ClearChangedFlag();
  M2->ClearChangedFlag();
  EXPECT_EQ(S->GetStylePropertySetLevel(u"Shadow").AsInteger(), 0);
}

TEST(SlideThemeStyles, ThemeSlidesCompareWithTheirBackupAndReportTheirLevels) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  auto* Global = new TkvPresentation(P->Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  TkvSlide* GM = AddSlide(Global, u"MASTER");
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  TkvSlide* TM = AddSlide(Theme, u"MASTER");
  TkvSlide* TS = AddSlide(Theme, u"SONG");
  GM->AddChildSlide(TM);
  TM->AddChildSlide(TS);
  // A theme slide without a backup counts as changed.
  TS->CheckForChange(u"Border");
  EXPECT_TRUE(HasChanged(TS, u"Border"));
  TkvSlide* Backup = AddSlide(Theme, u"$SONG");
  Put(Backup, u"Border", u"Size", dtInt, 8);
  Put(TS, u"Border", u"Size", dtInt, 8);
  TS->CheckForChange(u"Border");
  EXPECT_FALSE(HasChanged(TS, u"Border"));
  Put(TS, u"Border", u"Size", dtInt, 9);
  TS->CheckForChange(u"Border");
  EXPECT_TRUE(HasChanged(TS, u"Border"));
  // Theme slides count only once modified: 2 for a slide, 4 for "MASTER", 8 for "GLOBAL".
  for (TkvSlide* Sl : {GM, TM}) Put(Sl, u"Border", u"@changed", dtBoolean, true);
  EXPECT_EQ(TS->GetStylePropertySetLevel(u"Border").AsInteger(), 0);
  for (TkvSlide* Sl : {GM, TM, TS}) Sl->SetIsModifiedTheme(true);
  EXPECT_EQ(TS->GetStylePropertySetLevel(u"Border").AsInteger(), 2 | 4 | 8);
  // A reset inside theme editing restores the backup's section.
  Put(TS, u"Border", u"Color", dtInt, 255);
  TS->ResetStyleProperties(u"Border");
  TkvPropertySet* B = TS->StyleProperties()->Field(u"Border")->GetPropSet();
  EXPECT_EQ(B->GetPropertyValue(u"Size", Variant()).AsInteger(), 8);
  EXPECT_FALSE(B->Contains(u"Color"));
  // Without a backup it changes nothing, not even the revision.
  Put(TM, u"Border", u"Color", dtInt, 255);
  const int64_t Before = Rev(TM, u"Border");
  TM->ResetStyleProperties(u"Border");
  EXPECT_EQ(Rev(TM, u"Border"), Before);
  EXPECT_TRUE(TM->StyleProperties()->Contains(u"Border", u"Color"));
}

TEST_F(SlideStyles, ApplyMergesASectionAndResetDropsIt) {
  TkvSlide* From = AddSlide(P, u"F");
  // An absent section changes nothing, not even the revision.
  S->ApplyStyleProperties(u"Shadow", From);
  EXPECT_FALSE(S->StyleProperties()->Contains(u"Shadow"));
  Put(S, u"Shadow", u"Radius", dtInt, 1);
  Put(S, u"Shadow", u"Angle", dtInt, 90);
  Put(From, u"Shadow", u"Radius", dtInt, 7);
  Put(From, u"Shadow", u"Color", dtInt, 255);
  const int64_t Before = NextStyleRevision();
  S->ApplyStyleProperties(u"Shadow", From);
  TkvPropertySet* Own = S->StyleProperties()->Field(u"Shadow")->GetPropSet();
  EXPECT_EQ(Own->GetPropertyValue(u"Radius", Variant()).AsInteger(), 7);
  EXPECT_EQ(Own->GetPropertyValue(u"Color", Variant()).AsInteger(), 255);
  EXPECT_EQ(Own->GetPropertyValue(u"Angle", Variant()).AsInteger(), 90);
  EXPECT_GT(Rev(S, u"Shadow"), Before);
  EXPECT_TRUE(HasChanged(S, u"Shadow"));
  // Applying another transition drops the old one's parameters first.
  Put(S, u"TransitionIn", u"Value-Angle", dtInt, 30);
  Put(From, u"TransitionIn", u"UID", dtStr, u"kvDXWipe");
  S->ApplyStyleProperties(u"TransitionIn", From);
  EXPECT_FALSE(S->StyleProperties()->Contains(u"TransitionIn", u"Value-Angle"));
  EXPECT_EQ(S->GetStylePropertyValue(u"TransitionIn", u"UID").AsString(), u"kvDXWipe");
  // Outside theme editing a reset makes the slide inherit again, with a new revision.
  S->ResetStyleProperties(u"Shadow");
  EXPECT_FALSE(S->StyleProperties()->Contains(u"Shadow", u"Radius"));
  EXPECT_GT(Rev(S, u"Shadow"), Before);
  EXPECT_EQ(S->GetStylePropertyValue(u"Shadow", u"Radius").AsInteger(), 5);
}

}  // namespace
