#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementFoldBackTarget.h"
#include "LM.SlideElementVideo.h"
#include "LM.TokenData.h"
#include "ModelTestSupport.h"
#include "System.SysUtils.h"
#include "System.Variants.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

TkvSlideElement* AddElement(TkvSlide* S, const String& UID) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetUID(UID);
  return E;
}

TkvColorResource* NewColor(TColor Value) {
  auto* C = new TkvColorResource();
  C->SetColor(Value);
  return C;
}

TColor ColorOf(TkvShowResource* R) {
  auto* C = dynamic_cast<TkvColorResource*>(R);
  return C != nullptr ? C->Color() : TColor(0xDEAD);
}

// Marks the section as holding a value of the object's own.
void MarkChanged(TkvSlideElement* E, const String& Section) {
  E->StyleProperties()->Field(Section, u"@changed", true, dtBoolean)->SetAsVariant(Variant(true));
}
void MarkChanged(TkvSlide* S, const String& Section) {
  S->StyleProperties()->Field(Section, u"@changed", true, dtBoolean)->SetAsVariant(Variant(true));
}

// ---------------------------------------------------------------------------------------------
// Set levels
// ---------------------------------------------------------------------------------------------

// A song slide S following the theme slide "SONG"; each element holds a value of its own in
// a section no other element sets, so each output names the elements it gathered:
//   BACKGROUND linked, unselected: "Background"
//   TITLE      linked, selected (a theme-type element): "Border" and "Text"
//   B          linked, unselected: "Shadow" and the lyrics text style
//   C          linked, selected but static: "Reflection"
//   D          from theme (its counterpart is on the backup), unselected: "Shape"
//   F          the slide's own, unselected: "Text_Format"
class SetLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    Theme = new TkvPresentation(P->Themes(), ptSongTheme);
    ThemeSong = AddSlide(Theme, u"SONG");
    S = AddSlide(P, u"S");
    ThemeSong->AddChildSlide(S);
    TkvSlide* Backup = AddSlide(P, u"$S");
    Backup->SetHidden(true);
    auto Linked = [&](const String& UID) {
      TkvSlideElement* E = S->FindElementByUID(UID);
      if (!E) E = AddElement(S, UID);
      TkvSlideElement* M = ThemeSong->FindElementByUID(UID);
      if (!M) M = AddElement(ThemeSong, UID);
      E->SetMasterElement(M);
      return E;
    };
    Bk = Linked(u"BACKGROUND");
    Title = Linked(u"TITLE");
    B = Linked(u"B");
    C = Linked(u"C");
    D = AddElement(S, u"D");
    AddElement(Backup, u"D");
    F = AddElement(S, u"F");
    Title->SetInternalSelected(true);
    C->SetInternalSelected(true);
    C->SetStaticElement(true);
    MarkChanged(Bk, u"Background");
    MarkChanged(Title, u"Border");
    MarkChanged(Title, u"Text");
    MarkChanged(B, u"Shadow");
    MarkChanged(B, u"Text_Style_101");
    MarkChanged(C, u"Reflection");
    MarkChanged(D, u"Shape");
    MarkChanged(F, u"Text_Format");
  }

  TModelController SC;
  TkvPresentation *P = nullptr, *Theme = nullptr;
  TkvSlide *ThemeSong = nullptr, *S = nullptr;
  TkvSlideElement *Bk = nullptr, *Title = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *F = nullptr;
};

TEST_F(SetLevels, EachFlagGathersItsElements) {
  using L = TkvSlide::TSetLevels;
  const struct {
    int32_t Flag;
    L Expected;
  } Cases[] = {
      // Slide, BK, advance, transition, element, EBK, EFG, border, shadow, reflection, text,
      // text styles, shape.
      {0, L{1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1}},  // linked or from theme
      {1, L{1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0}},  // TITLE alone; its "Text" does not count
      {2, L{1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1}},  // B and D (and the background rule)
      {3, L{1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1}},  // everything, F's text format too
      {4, L{1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0}},  // linked: no shape of D
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Flag);
    int32_t O[13];
    S->GetSetLevels(O[0], O[1], O[2], O[3], O[4], O[5], O[6], O[7], O[8], O[9], O[10], O[11], O[12], Case.Flag);
    const L& E = Case.Expected;
    const int32_t Want[13] = {E.SlideSetLevel,   E.BackgroundSetLevel, E.SlideAdvance,      E.TransitionSetLevel,
                              E.ElementSetLevel, E.ElementBKSetLevel,  E.ElementFGSetLevel, E.BorderSetLevel,
                              E.ShadowSetLevel,  E.ReflectionSetLevel, E.TextSetLevel,      E.TextStylesSetLevel,
                              E.ShapeSetLevel};
    EXPECT_EQ(std::vector<int32_t>(O, O + 13), std::vector<int32_t>(Want, Want + 13));
  }
  // Flag 3 alone sees F: only its text format tells 3 from 0.
  Title->StyleProperties()->Clear();
  B->StyleProperties()->Clear();
  C->StyleProperties()->Clear();
  D->StyleProperties()->Clear();
  Bk->StyleProperties()->Clear();
  EXPECT_EQ(S->GetSetLevels(0).SlideSetLevel, 0);
  EXPECT_EQ(S->GetSetLevels(3).TextSetLevel, 1);
  // The theme-type rule is about ordinary presentations only: an ordinary element's "Text"
  // counts.
  F->StyleProperties()->Clear();
  MarkChanged(F, u"Text");
  EXPECT_EQ(S->GetSetLevels(3).TextSetLevel, 1);
}

TEST_F(SetLevels, NothingOfItsOwnGivesZeroWhateverTheFlag) {
  for (TkvSlideElement* E : {Bk, Title, B, C, D, F}) E->StyleProperties()->Clear();
  for (int32_t Flag = 0; Flag <= 4; ++Flag) {
    const TkvSlide::TSetLevels L = S->GetSetLevels(Flag);
    EXPECT_EQ(L.SlideSetLevel, 0) << Flag;
  }
  // The slide's own advance and transition count for every flag and reach the slide level.
  MarkChanged(S, u"SlideAdvance");
  MarkChanged(S, u"TransitionIn");
  for (int32_t Flag = 0; Flag <= 4; ++Flag) {
    const TkvSlide::TSetLevels L = S->GetSetLevels(Flag);
    EXPECT_EQ(L.SlideAdvance, 1) << Flag;
    EXPECT_EQ(L.TransitionSetLevel, 1) << Flag;
    EXPECT_EQ(L.SlideSetLevel, 1) << Flag;
    EXPECT_EQ(L.ElementSetLevel, 0) << Flag;
  }
}

TEST(SetLevelsInThemes, AThemeSlidesOwnElementAddsItsLevelAndTheGlobalLevelIsNotOwn) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  auto* Global = new TkvPresentation(P->Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  TkvSlide* GMaster = AddSlide(Global, u"MASTER");
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  TkvSlide* TMaster = AddSlide(Theme, u"MASTER");
  TkvSlide* TSong = AddSlide(Theme, u"SONG");
  GMaster->AddChildSlide(TMaster);
  TMaster->AddChildSlide(TSong);
  for (TkvSlide* Sl : {GMaster, TMaster, TSong}) Sl->SetIsModifiedTheme(true);
  for (const char16_t* UID : {u"BACKGROUND", u"AUDIO"}) {
    TSong->FindElementByUID(UID)->SetMasterElement(TMaster->FindElementByUID(UID));
    TMaster->FindElementByUID(UID)->SetMasterElement(GMaster->FindElementByUID(UID));
  }
  EXPECT_EQ(TSong->Level(), 2);
  EXPECT_EQ(TSong->GetSetLevels(0).SlideSetLevel, 0);
  EXPECT_TRUE(TSong->IsDefault());
  // The global theme's value reaches the theme slide at bit 8, which is not its own.
  MarkChanged(GMaster, u"SlideAdvance");
  EXPECT_EQ(TSong->GetSetLevels(0).SlideSetLevel, 8);
  EXPECT_TRUE(TSong->IsDefault());
  // An element that only this theme slide has adds the slide's level whatever it holds, unless
  // it is gathered itself: the default check gathers every element, the theme-default check
  // the linked ones only.
  AddElement(TSong, u"OWN");
  EXPECT_EQ(TSong->GetSetLevels(0).SlideSetLevel, 8 | 2);
  EXPECT_TRUE(TSong->IsDefault());
  EXPECT_FALSE(TSong->IsThemeDefault());
  // The master slide's own values are at bit 4.
  MarkChanged(TMaster->FindElementByUID(u"AUDIO"), u"Border");
  EXPECT_EQ(TSong->GetSetLevels(4).BorderSetLevel, 4);
}

TEST_F(SetLevels, DefaultChecksIgnoreTheGlobalLevelAndNeverHoldForAHiddenSlide) {
  for (TkvSlideElement* E : {Bk, Title, B, C, D, F}) E->StyleProperties()->Clear();
  EXPECT_TRUE(S->IsDefault());
  EXPECT_TRUE(S->IsThemeDefault());
  // An own value of an unlinked element: not default, still theme-default.
  MarkChanged(F, u"Border");
  EXPECT_FALSE(S->IsDefault());
  EXPECT_TRUE(S->IsThemeDefault());
  F->StyleProperties()->Clear();
  // A linked element's own value: neither.
  MarkChanged(B, u"Border");
  EXPECT_FALSE(S->IsDefault());
  EXPECT_FALSE(S->IsThemeDefault());
  B->StyleProperties()->Clear();
  S->SetHidden(true);
  EXPECT_FALSE(S->IsDefault());
  EXPECT_FALSE(S->IsThemeDefault());
}

TEST(PresentationDefaultChecks, EverySlideMustBeDefault) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  EXPECT_TRUE(P->IsDefault());
  EXPECT_TRUE(P->IsThemeDefault());
  EXPECT_TRUE(P->IsSongDefault());
  AddSlide(P, u"A");
  TkvSlide* B = AddSlide(P, u"B");
  EXPECT_TRUE(P->IsSongDefault());
  MarkChanged(B, u"SlideAdvance");
  EXPECT_FALSE(P->IsDefault());
  EXPECT_FALSE(P->IsThemeDefault());  // the slide's own sections count for both
  B->StyleProperties()->Clear();
  P->SetLooping(true);
  EXPECT_TRUE(P->IsDefault());
  EXPECT_FALSE(P->IsSongDefault());
}

// ---------------------------------------------------------------------------------------------
// Master slide
// ---------------------------------------------------------------------------------------------

// A theme slide with the given theme elements (after its default two), hidden when asked.
TkvSlide* ThemeSlide(TkvPresentation* Theme, const String& UID, std::initializer_list<const char16_t*> Elements,
                     bool Hidden = false) {
  TkvSlide* S = AddSlide(Theme, UID);
  for (const char16_t* E : Elements) AddElement(S, E);
  S->SetHidden(Hidden);
  return S;
}

String UIDOf(const TkvSlide* S) { return S ? S->UID() : String(u"(none)"); }

TEST(FindMasterSlide, TheGlobalThemeGivesTheKindSlideByTypeAndOutput) {
  const struct {
    TkvPresentationType Type;
    TkvPresentationDisplayType Display;
    const char16_t* SlideUID;
    const char16_t* Expected;
  } Cases[] = {
      {ptSong, dtMain, u"S", u"SONG"},
      {ptSongTheme, dtMain, u"S", u"SONG"},
      {ptScripture, dtFoldBack, u"S", u"SCRIPTURE"},
      {ptPresentation, dtMain, u"S", u"PRESENTATION"},
      {ptVideo, dtFoldBack, u"X", u"PRESENTATION"},
      {ptPowerPoint, dtAltOutput, u"S", u"PRESENTATION"},
      {ptVideo, dtMain, u"X", u"X"},  // its own uid
      {ptVideo, dtMain, u"S", u"MASTER"},
      {ptImage, dtMain, u"MASTER", u"MASTER"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(testing::Message() << int(C.Type) << "/" << int(C.Display) << "/" << UTF16ToUTF8(C.SlideUID));
    TkvPresentation P(nullptr, C.Type);
    P.SetDisplayType(C.Display);
    auto* Global = new TkvPresentation(P.Themes(), ptTheme);
    Global->SetUID(u"GLOBAL");
    for (const char16_t* UID : {u"MASTER", u"SONG", u"SCRIPTURE", u"PRESENTATION", u"X"}) AddSlide(Global, UID);
    TkvSlide* S = AddSlide(&P, C.SlideUID);
    EXPECT_EQ(UIDOf(S->FindMasterSlide(Global, u"MASTER")), String(C.Expected));
  }
  // A kind slide the theme lacks: none.
  TkvPresentation P(nullptr, ptSong);
  auto* Global = new TkvPresentation(P.Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  AddSlide(Global, u"MASTER");
  EXPECT_EQ(AddSlide(&P)->FindMasterSlide(Global, u"SONG"), nullptr);
}

TEST(FindMasterSlide, OtherThemesNameTheSlideOrChooseByLayout) {
  // The slide's layout: TITLE and CONTENT_SONG (and its two default elements).
  const struct {
    const char* Name;
    std::vector<std::vector<const char16_t*>> ThemeSlides;  // each: uid, then its elements
    const char16_t* ThemeSlideUID;
    const char16_t* Expected;
  } Cases[] = {
      {"exact bits beat more bits",
       {{u"MASTER"}, {u"T3", u"TITLE", u"SUBTITLE", u"CONTENT_SONG"}, {u"T2", u"TITLE", u"CONTENT_SONG"}},
       u"MASTER",
       u"T2"},
      {"most shared bits",
       {{u"MASTER"}, {u"T1", u"TITLE"}, {u"T3", u"TITLE", u"CONTENT_SONG", u"PHOTO"}},
       u"MASTER",
       u"T3"},
      {"first of equals", {{u"MASTER"}, {u"A", u"TITLE", u"PHOTO"}, {u"B", u"TITLE", u"FOOTER"}}, u"MASTER", u"A"},
      {"a named slide wins", {{u"MASTER"}, {u"T2", u"TITLE", u"CONTENT_SONG"}, {u"P", u"PHOTO"}}, u"P", u"P"},
      {"an unknown name falls to the layout",
       {{u"MASTER"}, {u"P", u"PHOTO"}, {u"T2", u"TITLE", u"CONTENT_SONG"}},
       u"NONE",
       u"T2"},
      {"the content slide",
       {{u"MASTER"}, {u"P", u"PHOTO", u"FOOTER"}, {u"C", u"CONTENT_SONG", u"SLIDENO"}},
       u"MASTER",
       u"C"},
      {"one visible slide: the first",
       {{u"ONLY", u"PHOTO"}, {u"H", u"TITLE", u"CONTENT_SONG", u"+hidden"}},
       u"MASTER",
       u"ONLY"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvPresentation P(nullptr, ptSong);
    auto* Theme = new TkvPresentation(P.Themes(), ptSongTheme);
    for (const auto& Row : C.ThemeSlides) {
      TkvSlide* TS = AddSlide(Theme, Row[0]);
      for (size_t I = 1; I < Row.size(); ++I) {
        if (String(Row[I]) == u"+hidden")
          TS->SetHidden(true);
        else
          AddElement(TS, Row[I]);
      }
    }
    TkvSlide* S = AddSlide(&P, u"S");
    AddElement(S, u"TITLE");
    AddElement(S, u"CONTENT_SONG");
    EXPECT_EQ(UIDOf(S->FindMasterSlide(Theme, C.ThemeSlideUID)), String(C.Expected));
  }
  // No slide shares a bit: none.
  TkvPresentation P(nullptr, ptSong);
  auto* Theme = new TkvPresentation(P.Themes(), ptSongTheme);
  AddSlide(Theme, u"MASTER");
  for (const char16_t* UID : {u"A", u"B"}) {
    TkvSlide* TS = AddSlide(Theme, UID);
    while (TS->ElementCount() > 0) TS->ElementList()->DeleteElement(0);
    AddElement(TS, u"PHOTO");
  }
  TkvSlide* S = AddSlide(&P, u"S");
  while (S->ElementCount() > 0) S->ElementList()->DeleteElement(0);
  AddElement(S, u"TITLE");
  EXPECT_EQ(S->FindMasterSlide(Theme, u"MASTER"), nullptr);
  EXPECT_EQ(S->FindMasterSlide(nullptr, u"MASTER"), nullptr);
}

// The theme's "SONG" slide M (TITLE, CONTENT_SONG) under its "MASTER" slide (FOOTER), and a
// song slide S of the presentation with an undo stack.
class MasterSlide : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    Theme = new TkvPresentation(P->Themes(), ptSongTheme);
    TM = ThemeSlide(Theme, u"MASTER", {u"FOOTER"});
    M = ThemeSlide(Theme, u"SONG", {u"TITLE", u"CONTENT_SONG"});
    M->SetMasterSlide(TM);
    S = AddSlide(P, u"S");
    P->InitUndoStackInfo(Stack);
    Stack->Clear();
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  std::vector<String> UIDs(const TkvSlide* Sl) const {
    std::vector<String> R;
    for (int32_t I = 0; I < Sl->ElementCount(); ++I) R.push_back(Sl->Elements(I)->UID());
    return R;
  }
  std::vector<String> Tags() const {
    std::vector<String> R;
    for (const TkvUndoSequenceInfo& I : Stack->GetAllUndoSeqInfosFromBookmarkDown()) R.push_back(I.Tag);
    return R;
  }

  TModelController SC;
  TkvPresentation *P = nullptr, *Theme = nullptr;
  TkvSlide *TM = nullptr, *M = nullptr, *S = nullptr;
  Ref<IkvUndoStack> Stack;
};

TEST_F(MasterSlide, ElementsFollowTheMastersOrderAndFormerMasterElementsGo) {
  TkvSlideElement* Pinned = AddElement(S, u"PINNED");
  Pinned->AddMasterOverride(mofLayerOrder, false);
  AddElement(S, u"MINE");
  TkvSlideElement* Content = AddElement(S, u"CONTENT_SONG");  // made by the user: kept, linked
  TkvSlideElement* Old = AddElement(S, u"OLD");
  Old->SetFromMaster(true);  // from a former master, no counterpart here
  TkvSlideElement* Footer = AddElement(S, u"FOOTER");
  Footer->SetFromMaster(true);  // its counterpart is further up and it shows only defaults
  TkvSlideElement* OwnFooter = AddElement(S, u"FOOTER:2");
  Stack->Clear();
  S->SetMasterSlide(M);
  EXPECT_EQ(UIDs(S),
            (std::vector<String>{u"BACKGROUND", u"AUDIO", u"PINNED", u"TITLE", u"CONTENT_SONG", u"MINE", u"FOOTER:2"}));
  EXPECT_EQ(S->MasterSlide(), M);
  EXPECT_EQ(M->ChildSlides(), std::vector<TkvSlide*>{S});
  EXPECT_EQ(S->Theme(), Theme);
  for (const char16_t* UID : {u"BACKGROUND", u"AUDIO", u"TITLE", u"CONTENT_SONG"})
    EXPECT_EQ(S->FindElementByUID(UID)->MasterElement(), M->FindElementByUID(UID)) << UTF16ToUTF8(UID);
  EXPECT_TRUE(S->FindElementByUID(u"TITLE")->FromMaster());
  EXPECT_FALSE(Content->FromMaster());
  EXPECT_EQ(Pinned->MasterElement(), nullptr);
  EXPECT_EQ(OwnFooter->MasterElement(), nullptr);
  // The creation, the deletions and the move went onto the undo stack, the newest first.
  const std::vector<String> T = Tags();
  for (const char16_t* Tag : {u"sel-create-element", u"sel-delete", u"sl-reorder-element-low"})
    EXPECT_NE(std::find(T.begin(), T.end(), String(Tag)), T.end()) << UTF16ToUTF8(Tag);
  // Linking again changes nothing.
  const std::vector<String> Before = UIDs(S);
  S->SetMasterSlide(M);
  EXPECT_EQ(UIDs(S), Before);
}

TEST_F(MasterSlide, ATakenOverDimsAndAMasterOfItsOwnElementsInATheme) {
  TkvSlideElement* MT = M->FindElementByUID(u"TITLE");
  MT->SetPositionLow(0.1f, 0.2f, 0.3f, 0.4f);
  S->SetMasterSlide(M);
  TkvSlideElement* Title = S->FindElementByUID(u"TITLE");
  EXPECT_EQ(Title->Dims().Left, 0.1f);
  EXPECT_EQ(Title->Height(), 0.4f);
  // Inside a theme no copies of theme elements are made; other elements are.
  TkvSlide* TS = ThemeSlide(Theme, u"OTHER", {});
  AddElement(TM, u"LOGO");
  TS->SetMasterSlide(TM);
  EXPECT_EQ(TS->FindElementByUID(u"FOOTER"), nullptr);
  ASSERT_NE(TS->FindElementByUID(u"LOGO"), nullptr);
  EXPECT_EQ(TS->FindElementByUID(u"LOGO")->MasterElement(), TM->FindElementByUID(u"LOGO"));
  // Dropping the master: the links go, the elements stay.
  S->SetMasterSlide(nullptr);
  EXPECT_EQ(S->MasterSlide(), nullptr);
  EXPECT_TRUE(M->ChildSlides().empty());
  EXPECT_EQ(Title->MasterElement(), nullptr);
}

TEST_F(MasterSlide, AMasterWhoseChainComesBackIsRefused) {
  // Theme slides naming each other: A follows B, and B would follow A.
  TkvSlide* A = ThemeSlide(Theme, u"A", {});
  TkvSlide* B = ThemeSlide(Theme, u"B", {});
  A->SetMasterSlide(B);
  ASSERT_EQ(A->MasterSlide(), B);
  B->SetMasterSlide(A);
  EXPECT_EQ(B->MasterSlide(), nullptr);
  B->SetMasterSlide(B);  // itself
  EXPECT_EQ(B->MasterSlide(), nullptr);
  // A longer loop: C under A under B; B under C is refused.
  TkvSlide* C = ThemeSlide(Theme, u"C", {});
  C->SetMasterSlide(A);
  B->SetMasterSlide(C);
  EXPECT_EQ(B->MasterSlide(), nullptr);
  // The walks up the chain end.
  EXPECT_EQ(C->GetStylePropertySetLevel(u"Border").AsInteger(), 0);
  EXPECT_NE(C->FindElementByUID(u"BACKGROUND")->FindMasterElement(), nullptr);
}

TEST_F(MasterSlide, FixingTheConnectionFindsTheThemeAndWaitsForTheBatch) {
  AddElement(S, u"TITLE");
  AddElement(S, u"CONTENT_SONG");
  // No theme of its own: the nearest, which is the list's only theme.
  S->FixThemeConnection(true);
  EXPECT_EQ(S->MasterSlide(), M);
  EXPECT_FALSE(S->WantFixThemeConnection());
  // Inside a batch of the presentation the fix waits for its end.
  TkvSlide* S2 = AddSlide(P, u"S2");
  AddElement(S2, u"TITLE");
  AddElement(S2, u"CONTENT_SONG");
  P->BeginUpdate();
  S2->FixThemeConnection(true);
  EXPECT_EQ(S2->MasterSlide(), nullptr);
  EXPECT_TRUE(S2->WantFixThemeConnection());
  P->EndUpdate();
  EXPECT_EQ(S2->MasterSlide(), M);
  EXPECT_FALSE(S2->WantFixThemeConnection());
  // A theme slide uid naming nothing and no layout match: no master, no theme.
  TkvSlide* Lone = AddSlide(P, u"L");
  while (Lone->ElementCount() > 0) Lone->ElementList()->DeleteElement(0);
  AddElement(Lone, u"PHOTO");
  while (M->ElementCount() > 0) M->ElementList()->DeleteElement(0);
  Lone->SetThemeSlideUID(u"NOTHING");
  EXPECT_EQ(Lone->MasterSlide(), nullptr);
  EXPECT_EQ(Lone->Theme(), nullptr);
}

TEST_F(MasterSlide, AWaitingFixIsMadeBeforeASlideGoesLive) {
  TkvSlide* S2 = AddSlide(P, u"S2");
  for (TkvSlide* Sl : {S, S2}) {
    AddElement(Sl, u"TITLE");
    AddElement(Sl, u"CONTENT_SONG");
  }
  SC.FCurrentState->SetSlide(S);  // the controller shows this presentation
  P->BeginUpdate();
  S2->FixThemeConnection(true);
  EXPECT_EQ(S2->MasterSlide(), nullptr);
  P->SetCurrentSlideNum(2);
  EXPECT_EQ(S2->MasterSlide(), M);  // before the batch ends
  EXPECT_EQ(SC.FCurrentState->Slide(), S2);
  P->EndUpdate();
  SC.FCurrentState->Clear();
  SC.FActiveState->Clear();
}

TEST_F(MasterSlide, DestroyingAMasterLeavesItsChildrenWithoutIt) {
  TkvSlide* Other = AddSlide(P, u"O");
  S->SetMasterSlide(M);
  Other->SetMasterSlide(M);
  ASSERT_EQ(M->ChildSlides().size(), 2u);
  Theme->RemoveSlide(Theme->SlideList()->IndexOf(M));  // frees M
  EXPECT_EQ(S->MasterSlide(), nullptr);
  EXPECT_EQ(Other->MasterSlide(), nullptr);
  EXPECT_EQ(S->FindElementByUID(u"TITLE")->MasterElement(), nullptr);
  EXPECT_EQ(TM->ChildSlides(), std::vector<TkvSlide*>{});
}

// ---------------------------------------------------------------------------------------------
// Presentation themes
// ---------------------------------------------------------------------------------------------

TEST(PresentationThemes, WithoutAGlobalThemeThereAreNoGlobalsAndWritesFail) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  new TkvPresentation(P->Themes(), ptSongTheme);
  EXPECT_EQ(P->GlobalTheme(), nullptr);
  EXPECT_EQ(P->Globals(), nullptr);
  EXPECT_FALSE(P->SetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"ScrollSpeed", dtInt, Variant(9)));
  // The default set answers.
  const Variant Default = P->GetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"ScrollSpeed");
  EXPECT_FALSE(VarIsEmpty(Default));
  auto* Global = new TkvPresentation(P->Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  EXPECT_EQ(P->Globals(), Global->GlobalsPtr());
  EXPECT_TRUE(P->SetGlobalStylePropertyValue(u"P", u"Message_Attributes", u"ScrollSpeed", dtInt,
                                             Variant(Default.AsInteger() + 1)));
  EXPECT_EQ(P->MessageScrollSpeed(), Default.AsInteger() + 1);
  // The value went into the global theme's own set, not into the defaults.
  EXPECT_EQ(Global->GlobalsPtr()
                ->Field(u"P")
                ->GetPropSet()
                ->GetPropertyValue(u"Message_Attributes", u"ScrollSpeed", Variant())
                .AsInteger(),
            Default.AsInteger() + 1);
  TkvPresentation Other(nullptr, ptSong);
  EXPECT_EQ(Other.MessageScrollSpeed(), Default.AsInteger());
  P->SetMessageAlertOptionEnabled(true);
  EXPECT_TRUE(P->MessageAlertOptionEnabled());
}

TEST(PresentationThemes, DominantAndNearestThemes) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  EXPECT_EQ(P->DominantTheme(), nullptr);
  auto* Global = new TkvPresentation(P->Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  auto* A = new TkvPresentation(P->Themes(), ptSongTheme);
  auto* B = new TkvPresentation(P->Themes(), ptSongTheme);
  std::vector<TkvSlide*> Slides;
  for (int I = 0; I < 5; ++I) Slides.push_back(AddSlide(P));
  // No slide has a theme: none dominates; the nearest is the first theme after "GLOBAL".
  EXPECT_EQ(P->DominantTheme(), nullptr);
  EXPECT_EQ(P->GetNearestTheme(2), A);
  Slides[3]->SetThemeLow(B);
  EXPECT_EQ(P->GetNearestTheme(1), B);  // the next slide with a theme
  Slides[0]->SetThemeLow(A);
  EXPECT_EQ(P->GetNearestTheme(1), A);  // the previous slide's at the place
  EXPECT_EQ(P->GetNearestTheme(3), B);  // its own
  EXPECT_EQ(P->GetNearestTheme(4), B);
  EXPECT_EQ(P->GetNearestTheme(9), A);  // outside the list: the last slide's, none, so the list's
  // A, B, B, A: the first met wins the tie.
  Slides[1]->SetThemeLow(B);
  Slides[4]->SetThemeLow(A);
  EXPECT_EQ(P->DominantTheme(), A);
  Slides[2]->SetThemeLow(B);
  EXPECT_EQ(P->DominantTheme(), B);
}

class ThemeList : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    Global = new TkvPresentation(P->Themes(), ptTheme);
    Global->SetUID(u"GLOBAL");
    T = new TkvPresentation(P->Themes(), ptSongTheme);
    TSlide = AddSlide(T, u"SONG");
    S = AddSlide(P, u"S");
    P->InitUndoStackInfo(Stack);
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }

  TModelController SC;
  TkvPresentation *P = nullptr, *Global = nullptr, *T = nullptr;
  TkvSlide *TSlide = nullptr, *S = nullptr;
  Ref<IkvUndoStack> Stack;
};

TEST_F(ThemeList, AThemeStaysWhileUsedOrModifiedAndGoesIntoTheLimboOtherwise) {
  S->SetMasterSlide(TSlide);
  P->DeleteThemeIfNotUsed(T);  // used through the master slide
  EXPECT_EQ(T->Owner(), P->Themes());
  P->DeleteThemeIfNotUsed(Global);  // "GLOBAL" always counts as used
  EXPECT_EQ(Global->Owner(), P->Themes());
  // Unlinking the last slide drops the theme: into the limbo, held by the undo action.
  S->SetMasterSlide(nullptr);
  EXPECT_EQ(P->Themes()->IndexOf(T), -1);
  EXPECT_EQ(P->UndoLimboList(), std::vector<TkvPresentation*>{T});
  EXPECT_TRUE(T->InUndoLimbo());
  EXPECT_EQ(T->Owner(), nullptr);
  // The presentation still finds it for undo.
  IkvUndoAwareObject* Found = nullptr;
  EXPECT_TRUE(P->FindUndoObject(T->UndoObjectID(), Found));
  EXPECT_EQ(Found, static_cast<IkvUndoAwareObject*>(T));
  // The stack lets the theme go with the action; it leaves the limbo list as it goes.
  Stack->Clear();
  EXPECT_TRUE(P->UndoLimboList().empty());
}

TEST_F(ThemeList, AModifiedThemeIsKeptAndWithoutUndoAnUnusedOneIsFreed) {
  TSlide->SetIsModifiedTheme(true);
  P->DeleteThemeIfNotUsed(T);
  EXPECT_EQ(T->Owner(), P->Themes());
  TSlide->SetIsModifiedTheme(false);
  Stack->SetOwner(nullptr);
  SC.List()->SetUndoStack(nullptr);
  P->InitUndoStackInfo(nullptr);
  const int32_t Before = P->Themes()->Count();
  P->DeleteThemeIfNotUsed(T);
  EXPECT_EQ(P->Themes()->Count(), Before - 1);
  EXPECT_TRUE(P->UndoLimboList().empty());
}

TEST_F(ThemeList, APresentationFreedBeforeItsLimboThemesLeavesThemSafe) {
  S->SetMasterSlide(TSlide);
  S->SetMasterSlide(nullptr);
  ASSERT_TRUE(T->InUndoLimbo());
  // The undo action outlives the presentation; freeing it afterwards must not touch the
  // freed limbo list.
  Stack->SetOwner(nullptr);
  SC.List()->DeletePresentationByUID(P->UID(), u"");
  Stack->Clear();
}

TEST_F(ThemeList, UpdatingAFoldBackPresentationKeepsOnlyTheGlobalThemeAndTheRemovedOnesWaitInTheLimbo) {
  SC.FDisplayType = dtFoldBack;
  auto* B = new TkvPresentation(P->Themes(), ptSongTheme);
  TkvSlide* BSlide = AddSlide(B, u"SONG");
  TkvSlide* S2 = AddSlide(P, u"S2");
  P->InitUndoStackInfo(Stack);
  S->SetMasterSlide(TSlide);
  S2->SetMasterSlide(BSlide);
  ASSERT_EQ(P->Themes()->Count(), 3);
  Stack->Clear();
  P->UpdateTheme(nullptr, nullptr, false);
  ASSERT_EQ(P->Themes()->Count(), 1);
  EXPECT_EQ(P->Themes()->Items(0), Global);
  for (TkvSlide* Sl : {S, S2}) {
    EXPECT_EQ(Sl->Theme(), nullptr);
    EXPECT_EQ(Sl->MasterSlide(), nullptr);
  }
  // The slides' logged links name the removed themes: those stay alive in the limbo, held by
  // the step's actions, and still reach the undo stack through the presentation.
  std::vector<TkvPresentation*> Limbo = P->UndoLimboList();
  std::sort(Limbo.begin(), Limbo.end());
  std::vector<TkvPresentation*> Removed{T, B};
  std::sort(Removed.begin(), Removed.end());
  EXPECT_EQ(Limbo, Removed);
  IkvUndoAwareObject* Found = nullptr;
  EXPECT_TRUE(P->FindUndoObject(BSlide->UndoObjectID(), Found));
  EXPECT_TRUE(Stack->CanUndo());
  // Dropping the step frees them, each leaving the limbo.
  Stack->Clear();
  EXPECT_TRUE(P->UndoLimboList().empty());
  const std::vector<std::string> Calls = SC.CallNames();
  EXPECT_NE(std::find(Calls.begin(), Calls.end(), "Pause"), Calls.end());
}

TEST_F(ThemeList, UpdatingWithADefaultThemePointsEverySlideAtACopyOfIt) {
  TkvPresentation Source(nullptr, ptSongTheme);
  Source.SetUID(u"NEW-THEME");
  AddSlide(&Source, u"SONG");
  AddElement(S, u"CONTENT_SONG");
  P->UpdateTheme(nullptr, &Source, false);
  TkvPresentation* Copy = P->Themes()->FindPresentationByUID(u"NEW-THEME", u"");
  ASSERT_NE(Copy, nullptr);
  EXPECT_NE(Copy, &Source);
  EXPECT_EQ(S->Theme(), Copy);
  EXPECT_EQ(S->MasterSlide(), Copy->FindSlideByUID(u"SONG"));
  // The theme no slide uses any more has gone.
  EXPECT_EQ(P->Themes()->IndexOf(T), -1);
  // Applied again, the copy is found, not made a second time.
  P->UpdateTheme(nullptr, &Source, false);
  EXPECT_EQ(P->Themes()->FindPresentationByUID(u"NEW-THEME", u""), Copy);
}

TEST_F(ThemeList, UpdatingReFitsTheScriptureSlidesToTheirScriptureContent) {
  TkvPresentation Source(nullptr, ptSongTheme);
  Source.SetUID(u"NEW-THEME");
  AddSlide(&Source, u"SONG");
  // A scripture slide whose content was hidden and a title shown, and a slide without scripture.
  TkvSlideElement* Scripture = AddElement(S, u"CONTENT_SCRIPTURE");
  TkvSlideElement* Title = AddElement(S, u"TITLE");
  Scripture->SetHidden(true);
  TkvSlide* Other = AddSlide(P, u"OTHER");
  TkvSlideElement* OtherTitle = AddElement(Other, u"TITLE");
  for (bool Reset : {false, true}) {
    SCOPED_TRACE(Reset);
    Scripture->SetHidden(true);
    Title->SetHidden(false);
    P->UpdateTheme(nullptr, &Source, Reset);
    EXPECT_FALSE(Scripture->Hidden());
    EXPECT_TRUE(Title->Hidden());
    EXPECT_FALSE(S->FindElementByUID(u"BACKGROUND")->Hidden());
    EXPECT_FALSE(OtherTitle->Hidden());
  }
}

// ---------------------------------------------------------------------------------------------
// Backups of theme slides
// ---------------------------------------------------------------------------------------------

TEST(ThemeBackups, ASaveKeepsTheSlideAndItsRowAndARestoreBringsThemBack) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  Ref<IkvUndoStack> Stack = CreateUndoStack(P);
  SC.List()->SetUndoStack(Stack);
  auto* Theme = new TkvPresentation(P->Themes(), ptSongTheme);
  TkvSlide* TS = AddSlide(Theme, u"SONG");
  TS->SetRowID(77);
  TkvSlideElement* X = AddElement(TS, u"X");
  X->StyleProperties()->Field(u"Border", u"Size", true, dtInt)->SetAsVariant(Variant(8));
  P->InitUndoStackInfo(Stack);
  ASSERT_TRUE(Theme->IsThemeEdit());
  TS->SaveThemeIfNeeded();
  TS->SaveThemeIfNeeded();  // once only
  EXPECT_EQ(Theme->SlideCount(), 2);
  TkvSlide* Backup = TS->FindBackupSlide();
  ASSERT_NE(Backup, nullptr);
  EXPECT_EQ(Backup->UID(), u"$SONG");
  EXPECT_TRUE(Backup->Hidden());
  EXPECT_EQ(Backup->RowID(), 77);
  EXPECT_EQ(
      Backup->FindElementByUID(u"X")->StyleProperties()->GetPropertyValue(u"Border", u"Size", Variant()).AsInteger(),
      8);
  EXPECT_LT(TS->RowID(), 0);
  EXPECT_TRUE(TS->IsModifiedTheme());
  // Changed, hidden and restored: the saved content, row and visibility come back.
  X->StyleProperties()->Field(u"Border", u"Size", true, dtInt)->SetAsVariant(Variant(9));
  AddElement(TS, u"NEW");
  TS->SetHidden(true);
  EXPECT_TRUE(TS->RestoreThemeIfNeeded());
  EXPECT_EQ(TS->RowID(), 77);
  EXPECT_FALSE(TS->Hidden());
  EXPECT_FALSE(TS->IsModifiedTheme());
  EXPECT_EQ(TS->UID(), u"SONG");
  EXPECT_EQ(TS->FindElementByUID(u"NEW"), nullptr);
  EXPECT_EQ(TS->FindElementByUID(u"X")->StyleProperties()->GetPropertyValue(u"Border", u"Size", Variant()).AsInteger(),
            8);
  EXPECT_EQ(TS->FindBackupSlide(), nullptr);
  EXPECT_EQ(Theme->SlideCount(), 1);
  EXPECT_FALSE(TS->RestoreThemeIfNeeded());  // nothing to restore
  // Neither the global theme nor an ordinary presentation backs up.
  auto* Global = new TkvPresentation(P->Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  TkvSlide* GS = AddSlide(Global, u"MASTER");
  GS->SaveThemeIfNeeded();
  TkvSlide* S = AddSlide(P, u"S");
  S->SaveThemeIfNeeded();
  EXPECT_EQ(Global->SlideCount(), 1);
  EXPECT_EQ(P->SlideCount(), 1);
  EXPECT_FALSE(GS->IsModifiedTheme());
  EXPECT_FALSE(S->IsModifiedTheme());
  Stack->SetOwner(nullptr);
  SC.List()->SetUndoStack(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Copies
// ---------------------------------------------------------------------------------------------

TEST(SlideCopies, RowIDsUIDsAndThumbnails) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* Src = AddSlide(P, u"SRC");
  Src->SetRowID(5);
  Src->SetTitle(u"Verse");
  AddElement(Src, u"A");
  const struct {
    int64_t NewRowID;
    const char16_t* NewUID;
    int64_t RowID;
    const char16_t* UID;
  } Cases[] = {{0, u"", 5, u"SRC"}, {42, u"$SRC", 42, u"$SRC"}};
  for (const auto& C : Cases) {
    TkvSlide* D = AddSlide(P);
    D->Assign(Src, C.NewRowID, C.NewUID, {});
    EXPECT_EQ(D->RowID(), C.RowID);
    EXPECT_EQ(D->UID(), String(C.UID));
    EXPECT_EQ(D->Title(), u"Verse");
    EXPECT_EQ(D->ElementCount(), 3);
    EXPECT_NE(D->FindElementByUID(u"A"), Src->FindElementByUID(u"A"));
  }
  // A thumbnail is never replaced by an empty one by a copy; a merge always takes the source's.
  TkvSlide* D = AddSlide(P);
  D->Thumbnail()->SetSize(4, 3);
  D->Assign(Src, {});
  EXPECT_FALSE(D->Thumbnail()->IsEmpty());
  D->Merge(Src);
  EXPECT_TRUE(D->Thumbnail()->IsEmpty());
}

TEST(SlideCopies, TheThemeTravelsWithTheCopyButNotToAnotherDisplayType) {
  TModelController SC;
  TkvPresentation* From = SC.List()->CreatePresentation(ptSong);
  auto* Theme = new TkvPresentation(From->Themes(), ptSongTheme);
  Theme->SetUID(u"THEME-1");
  TkvSlide* M = ThemeSlide(Theme, u"SONG", {u"TITLE"});
  TkvSlide* Src = AddSlide(From, u"S");
  Src->SetMasterSlide(M);
  // Into another presentation: the theme is copied into its list and the copy follows the
  // copied theme's slide of the same uid.
  TkvPresentation* To = SC.List()->CreatePresentation(ptSong);
  TkvSlide* D = AddSlide(To);
  D->Assign(Src, {patWantTheme});
  ASSERT_NE(D->Theme(), nullptr);
  EXPECT_NE(D->Theme(), Theme);
  EXPECT_EQ(D->Theme()->UID(), u"THEME-1");
  EXPECT_EQ(D->Theme()->Owner(), To->Themes());
  ASSERT_NE(D->MasterSlide(), nullptr);
  EXPECT_EQ(D->MasterSlide()->Presentation(), D->Theme());
  EXPECT_EQ(D->MasterSlide()->UID(), u"SONG");
  EXPECT_EQ(D->FindElementByUID(u"TITLE")->MasterElement(), D->MasterSlide()->FindElementByUID(u"TITLE"));
  // A second copy finds the theme there instead of copying it again.
  TkvSlide* D2 = AddSlide(To);
  D2->Assign(Src, {patWantTheme});
  EXPECT_EQ(D2->Theme(), D->Theme());
  EXPECT_EQ(To->Themes()->Count(), 1);
  // Another display type: no theme and no master come along.
  TkvPresentation Alt(nullptr, ptSong);
  Alt.SetDisplayType(dtFoldBack);
  TkvSlide* A = AddSlide(&Alt);
  A->Assign(Src, {patWantTheme});
  EXPECT_EQ(A->MasterSlide(), nullptr);
  EXPECT_EQ(Alt.Themes()->Count(), 0);
}

TEST(SlideCopies, AMergeTakesTheSourcesOrderAndKeepsItsOwnExtras) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* D = AddSlide(P, u"S");
  AddElement(D, u"A")->StyleProperties()->Field(u"Border", u"Size", true, dtInt)->SetAsVariant(Variant(1));
  AddElement(D, u"B");
  AddElement(D, u"MINE");
  TkvSlide* Src = AddSlide(P, u"S");
  while (Src->ElementCount() > 2) Src->ElementList()->DeleteElement(2);
  AddElement(Src, u"B");
  TkvSlideElement* SA = AddElement(Src, u"A");
  SA->StyleProperties()->Field(u"Border", u"Size", true, dtInt)->SetAsVariant(Variant(2));
  SA->StyleProperties()->Field(u"Border", u"Color", true, dtInt)->SetAsVariant(Variant(255));
  AddElement(Src, u"C");
  D->Merge(Src);
  std::vector<String> UIDs;
  for (int32_t I = 0; I < D->ElementCount(); ++I) UIDs.push_back(D->Elements(I)->UID());
  EXPECT_EQ(UIDs, (std::vector<String>{u"BACKGROUND", u"AUDIO", u"B", u"A", u"C", u"MINE"}));
  // The slide's own values stay, the source fills what it lacks.
  TkvSlideElement* A = D->FindElementByUID(u"A");
  EXPECT_EQ(A->StyleProperties()->GetPropertyValue(u"Border", u"Size", Variant()).AsInteger(), 1);
  EXPECT_EQ(A->StyleProperties()->GetPropertyValue(u"Border", u"Color", Variant()).AsInteger(), 255);
}

std::vector<String> ElementUIDs(const TkvSlide* S) {
  std::vector<String> R;
  for (int32_t I = 0; I < S->ElementCount(); ++I) R.push_back(S->Elements(I)->UID());
  return R;
}

TEST(OutputCopies, AFoldBackSongCopyShowsTheContentOnlyAndFallsBackToScripture) {
  TModelController SC;
  TkvPresentation* Song = SC.List()->CreatePresentation(ptSong);
  TkvSlide* Src = AddSlide(Song, u"V1");
  for (const char16_t* UID : {u"TITLE", u"CONTENT_SONG", u"CONTENT_SCRIPTURE", u"COPYRIGHT"}) {
    TkvSlideElement* E = AddElement(Src, UID);
    E->SetPositionLow(0.2f, 0.2f, 0.3f, 0.3f);
    E->StyleProperties()->Field(u"Border", u"Size", true, dtInt)->SetAsVariant(Variant(4));
  }
  TkvPresentation FoldBack(nullptr, ptSong);
  FoldBack.SetDisplayType(dtFoldBack);
  TkvSlide* D = AddSlide(&FoldBack);
  D->Assign(Src, {patWantTheme});
  // The copied texts, then the texts a fold-back output generates, each with a text of its own.
  EXPECT_EQ(ElementUIDs(D), (std::vector<String>{u"BACKGROUND", u"AUDIO", u"TITLE", u"CONTENT_SONG", u"NEXT_SLIDE",
                                                 u"FOLDBACK_CLOCK", u"FOLDBACK_SI"}));
  EXPECT_EQ(D->FindElementByUID(u"FOLDBACK_CLOCK")->ElementStyleType(), estFoldBackClock);
  for (const char16_t* UID : {u"NEXT_SLIDE", u"FOLDBACK_CLOCK", u"FOLDBACK_SI"})
    EXPECT_TRUE(D->FindElementByUID(UID)->HasText()) << UTF16ToUTF8(UID);
  TkvSlideElement* Title = D->FindElementByUID(u"TITLE");
  TkvSlideElement* Content = D->FindElementByUID(u"CONTENT_SONG");
  EXPECT_TRUE(Title->Hidden());
  EXPECT_FALSE(Content->Hidden());
  // The whole output, the element's own look reset, its text its own.
  EXPECT_EQ(Content->X(), 0.0f);
  EXPECT_EQ(Content->Width(), 1.0f);
  EXPECT_FALSE(Content->StyleProperties()->Contains(u"Border", u"Size"));
  EXPECT_EQ(Content->MasterOverrides(), TkvMasterOverrides{mofText});
  // A song slide whose lyrics are hidden shows its scripture instead.
  Src->FindElementByUID(u"CONTENT_SONG")->SetHidden(true);
  D->Assign(Src, {patWantTheme});
  EXPECT_EQ(ElementUIDs(D), (std::vector<String>{u"BACKGROUND", u"AUDIO", u"TITLE", u"CONTENT_SCRIPTURE", u"NEXT_SLIDE",
                                                 u"FOLDBACK_CLOCK", u"FOLDBACK_SI"}));
}

TEST(OutputCopies, AFoldBackSlideShowCopyShowsATargetInsteadOfTheSlideShow) {
  auto Previous = TkvPresentationsLoaderOps::RegisterCreateResource([](uint8_t Type, const String& UID) {
    TkvShowResource* R = Type == rtFoldBackTarget ? new TkvFoldBackTargetResource() : nullptr;
    if (R) R->SetUID(UID);
    return R;
  });
  TModelController SC;
  TkvPresentation* Show = SC.List()->CreatePresentation(ptPowerPoint);
  TkvSlide* Src = AddSlide(Show, u"P1");
  Src->CreateElement(etPowerPoint, -1)->SetUID(u"POWERPOINT");
  AddElement(Src, u"TITLE");
  AddElement(Src, u"NOTE");
  TkvPresentation FoldBack(nullptr, ptPowerPoint);
  FoldBack.SetDisplayType(dtFoldBack);
  TkvSlide* D = AddSlide(&FoldBack);
  D->Assign(Src, {});
  TkvPresentationsLoaderOps::RegisterCreateResource(Previous);
  for (int32_t I = 0; I < D->ElementCount(); ++I) EXPECT_NE(D->Elements(I)->ElementType(), etPowerPoint);
  EXPECT_TRUE(D->FindElementByUID(u"TITLE")->Hidden());
  ASSERT_NE(D->FindElementByUID(u"NOTE"), nullptr);
  TkvSlideElement* Target = D->FindElementByUID(u"FOLDBACK_TARGET");
  ASSERT_NE(Target, nullptr);
  EXPECT_EQ(Target->ElementType(), etFoldBackTarget);
  EXPECT_EQ(Target->ElementStyleType(), estFoldBack);
  EXPECT_EQ(ColorOf(Target->BackgroundPainter()->Resource()), TColor(0));
  ASSERT_NE(Target->ForegroundPainter()->Resource(), nullptr);
  EXPECT_EQ(Target->ForegroundPainter()->Resource()->ResourceType(), rtFoldBackTarget);
  EXPECT_EQ(D->ThemeSlideUID(), u"PRESENTATION");
}

TEST(OutputCopies, AnAlternateOutputKeepsAnInteractiveForegroundAndDropsAPlainOne) {
  TModelController SC;
  TkvPresentation* Src = SC.List()->CreatePresentation(ptPresentation);
  auto* Global = new TkvPresentation(Src->Themes(), ptTheme);
  Global->SetUID(u"GLOBAL");
  Src->SetGlobalStylePropertyValue(u"C", u"Alt_Output_Monitor", u"Show_Background", dtBoolean, Variant(false));
  Src->SetGlobalStylePropertyValue(u"C", u"Alt_Output_Monitor", u"Show_Foreground", dtBoolean, Variant(true));
  TkvSlide* S = AddSlide(Src, u"S");
  TkvSlideElement* Video = S->CreateElement(etVideo, -1);
  Video->SetUID(u"CONTENT");
  Video->ForegroundPainter()->SetResource(new TkvVideoResource());
  Video->StyleProperties()->Field(u"Foreground", u"Interactive", true, dtBoolean)->SetAsVariant(Variant(true));
  TkvSlideElement* Photo = S->CreateElement(etImage, -1);
  Photo->SetUID(u"PHOTO");
  Photo->ForegroundPainter()->SetResource(new TkvImageResource());
  for (TkvSlideElement* E : {Video, Photo}) E->SetMasterOverrides({mofForeground});
  ASSERT_TRUE(Video->ForegroundPainter()->Interactive());
  ASSERT_FALSE(Photo->ForegroundPainter()->Interactive());
  TkvPresentation Alt(nullptr, ptPresentation);
  Alt.SetDisplayType(dtAltOutput);
  TkvSlide* D = AddSlide(&Alt);
  D->Assign(S, {});
  ASSERT_NE(D->FindElementByUID(u"CONTENT"), nullptr);
  EXPECT_EQ(D->FindElementByUID(u"PHOTO"), nullptr);
  TkvSlideElement* Kept = D->FindElementByUID(u"CONTENT");
  // Both outputs play the same media, the copy over the whole output.
  EXPECT_EQ(Kept->ForegroundPainter()->MatchedUID(), Video->ForegroundPainter()->MatchedUID());
  EXPECT_EQ(Kept->MasterOverrides(), TkvMasterOverrides{mofForeground});
  EXPECT_EQ(Kept->Height(), 1.0f);
}

TEST(ElementCopies, FromMasterFlattenDimsAndTheMergesForcedParts) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvSlide* MS = AddSlide(P, u"M");
  TkvSlide* S = AddSlide(P, u"S");
  TkvSlideElement* Top = AddElement(MS, u"X");
  Top->StyleProperties()->Field(u"Shadow", u"Radius", true, dtInt)->SetAsVariant(Variant(7));
  TkvSlideElement* Src = AddElement(S, u"X");
  Src->SetMasterElement(Top);
  Src->SetPositionLow(0.1f, 0.1f, 0.5f, 0.5f);
  Src->StyleProperties()->Field(u"Border", u"Size", true, dtInt)->SetAsVariant(Variant(3));
  Src->SetElementStyleType(estTitle);
  Src->AddMasterOverride(mofDims, false);
  TkvSlide* D = AddSlide(P, u"D");
  // A plain copy takes style set, overrides and dims.
  TkvSlideElement* Plain = AddElement(D, u"Y");
  Plain->Assign(Src, {});
  EXPECT_EQ(Plain->UID(), u"X");
  EXPECT_EQ(Plain->ElementStyleType(), estTitle);
  EXPECT_EQ(Plain->StyleProperties()->GetPropertyValue(u"Border", u"Size", Variant()).AsInteger(), 3);
  EXPECT_FALSE(Plain->StyleProperties()->Contains(u"Shadow"));
  EXPECT_TRUE(Plain->IsMasterOverride(mofDims));
  EXPECT_EQ(Plain->Width(), 0.5f);
  // Flattened: what Src inherits from its master is baked in.
  TkvSlideElement* Flat = AddElement(D, u"Z");
  Flat->Assign(Src, {patFlatten});
  EXPECT_EQ(Flat->StyleProperties()->GetPropertyValue(u"Shadow", u"Radius", Variant()).AsInteger(), 7);
  EXPECT_FALSE(Flat->FromMaster());
  // From the master: only uid and dims (unless overridden); the element's own style stays.
  TkvSlideElement* Child = AddElement(D, u"C");
  Child->StyleProperties()->Field(u"Border", u"Size", true, dtInt)->SetAsVariant(Variant(9));
  Child->Assign(Src, {patFromMaster});
  EXPECT_EQ(Child->UID(), u"X");
  EXPECT_EQ(Child->StyleProperties()->GetPropertyValue(u"Border", u"Size", Variant()).AsInteger(), 9);
  EXPECT_EQ(Child->Width(), 0.5f);
  Child->AddMasterOverride(mofDims, false);
  Src->SetPositionLow(0.2f, 0.2f, 0.6f, 0.6f);
  Child->Assign(Src, {patFromMaster});
  EXPECT_EQ(Child->Width(), 0.5f);  // its own dims
  // Equal dims invalidate nothing: the slide hears of no change in its element list.
  Plain->Assign(Src, {});
  const int64_t Before = D->LayoutRev();
  Plain->Assign(Src, {});
  EXPECT_EQ(D->LayoutRev(), Before);
  Src->SetPositionLow(0.3f, 0.2f, 0.6f, 0.6f);
  Plain->Assign(Src, {});
  EXPECT_NE(D->LayoutRev(), Before);
  // A merge: the part the element forced changed against its master keeps its resource.
  TkvSlideElement* Mine = AddElement(D, u"X2");
  Src->BackgroundPainter()->SetResource(NewColor(0x111111));
  Src->ForegroundPainter()->SetResource(NewColor(0x222222));
  Mine->BackgroundPainter()->SetResource(NewColor(0x333333));
  Mine->ForegroundPainter()->SetResource(NewColor(0x444444));
  Mine->SetMasterOverrides({mofBackground, mofForeground});
  Mine->StyleProperties()->Field(u"Background", u"@mofChanged", true, dtBoolean)->SetAsVariant(Variant(true));
  Mine->Merge(Src);
  EXPECT_EQ(ColorOf(Mine->BackgroundPainter()->OwnResource()), TColor(0x333333));
  EXPECT_EQ(ColorOf(Mine->ForegroundPainter()->OwnResource()), TColor(0x222222));
}

TEST(PresentationCopies, DeepCopiesMergesAndSavedRowIDs) {
  TModelController SC;
  TkvPresentation* Src = SC.List()->CreatePresentation(ptSong);
  Src->SetTitle(u"Hymn");
  auto* Theme = new TkvPresentation(Src->Themes(), ptSongTheme);
  TkvSlide* M = ThemeSlide(Theme, u"SONG", {u"TITLE"});
  for (const char16_t* UID : {u"1", u"2", u"3"}) {
    TkvSlide* S = AddSlide(Src, UID);
    S->SetRowID(100 + S->SlideNo());
    S->SetMasterSlide(M);
  }
  TkvPresentation* D = SC.List()->CreatePresentation(ptSong);
  D->Assign(Src, true, false);
  EXPECT_EQ(D->Title(), u"Hymn");
  EXPECT_EQ(D->UID(), Src->UID());
  ASSERT_EQ(D->SlideCount(), 3);
  EXPECT_EQ(D->Themes()->Count(), 1);
  EXPECT_EQ(D->Slides(1)->Theme(), D->Themes()->Items(0));
  EXPECT_EQ(D->Slides(1)->MasterSlide(), D->Themes()->Items(0)->FindSlideByUID(u"SONG"));
  // The copies have new row ids; the saved copy gives them back, unless its layout changed.
  for (int32_t I = 0; I < 3; ++I) D->Slides(I)->SetRowID(-1 - I);
  D->SetLayoutRev(Src->LayoutRev());
  D->UpdateRowIDsAndSelected(Src, false);
  EXPECT_EQ(D->Slides(2)->RowID(), 103);
  D->Slides(2)->SetRowID(-9);
  Src->SetLayoutRev(Src->LayoutRev() + 1);
  D->UpdateRowIDsAndSelected(Src, false);
  EXPECT_EQ(D->Slides(2)->RowID(), -9);
  // A merge with a source in another order: the source's order, new slides added.
  TkvPresentation Newer(nullptr, ptSong);
  Newer.Assign(Src, true, false);
  Newer.MoveSlide(2, 0);
  AddSlide(&Newer, u"4");
  D->Merge(&Newer);
  std::vector<String> UIDs;
  for (int32_t I = 0; I < D->SlideCount(); ++I) UIDs.push_back(D->Slides(I)->UID());
  EXPECT_EQ(UIDs, (std::vector<String>{u"3", u"1", u"2", u"4"}));
}

// A copy takes the source's tokens in place of its own, row ids included; a merge adds only the
// tokens it lacks, without row ids, and keeps its own values.
TEST(PresentationCopies, ACopyTakesTheTokensAndAMergeAddsOnlyTheMissingOnes) {
  TModelController SC;
  auto Token = [](TkvPresentation* P, const String& UID, const String& Value, int64_t RowID) {
    TkvTokenItem Item;
    Item.UID = UID;
    Item.Value = Value;
    P->TokenData()->AddUpdate(Item);
    P->TokenData()->FindTokenItem(UID)->RowID = RowID;
  };
  auto Tokens = [](TkvPresentation* P) {
    std::vector<std::string> R;
    TkvTokenDictionary& Data = P->TokenData()->LockData();
    for (const auto& [UID, Item] : Data)
      R.push_back(UTF16ToUTF8(UID + u"=" + VarToStr(Item->Value) + u"#" + IntToStr(Item->RowID)));
    P->TokenData()->UnLockData();
    return R;
  };
  TkvPresentation* Src = SC.List()->CreatePresentation(ptSong);
  Token(Src, u"SPEAKER", u"Anna", 5);
  Token(Src, u"HOST", u"Carl", 6);
  TkvPresentation* Copy = SC.List()->CreatePresentation(ptSong);
  Token(Copy, u"SPEAKER", u"Ben", 9);
  Token(Copy, u"OWN", u"x", 10);
  TkvPresentation* Merged = SC.List()->CreatePresentation(ptSong);
  Token(Merged, u"SPEAKER", u"Ben", 9);

  Copy->Assign(Src, false, false);
  EXPECT_EQ(Tokens(Copy), (std::vector<std::string>{"HOST=Carl#6", "SPEAKER=Anna#5"}));
  Merged->Merge(Src);
  EXPECT_EQ(Tokens(Merged), (std::vector<std::string>{"HOST=Carl#0", "SPEAKER=Ben#9"}));
}

TEST(PresentationCopies, ANewSlideAtTheFrontFollowsTheThemesTitleContentSlide) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  auto* Theme = new TkvPresentation(P->Themes(), ptPresentationTheme);
  TkvSlide* Title = ThemeSlide(Theme, u"TITLE", {u"TITLE", u"SUBTITLE"});
  TkvSlide* TitleContent = ThemeSlide(Theme, u"TITLE_CONTENT", {u"TITLE", u"CONTENT_PRESENTATION"});
  TkvSlide* First = AddSlide(P, u"F");
  First->SetMasterSlide(TitleContent);
  TkvSlide* New = P->CreateSlideAtIndex(0, true);
  EXPECT_EQ(P->Slides(0), New);
  EXPECT_EQ(New->MasterSlide(), TitleContent);
  EXPECT_EQ(New->ThemeSlideUID(), u"TITLE_CONTENT");
  EXPECT_EQ(P->CurrentSlideNum(), 1);
  // After a title slide the title-and-content slide follows.
  First->SetMasterSlide(Title);
  TkvSlide* Next = P->CreateSlideAtIndex(2, true);
  EXPECT_EQ(Next->MasterSlide(), TitleContent);
  // Unthemed, the theme connection is found as for any slide.
  TkvSlide* Plain = P->CreateSlideAtIndex(3, false);
  EXPECT_EQ(Plain->Theme(), Theme);
}

TEST(PresentationCopies, TheLoaderInsertsCopiesAtAnIndex) {
  TModelController SC;
  TkvPresentation* Src = SC.List()->CreatePresentation(ptSong);
  for (const char16_t* UID : {u"a", u"b"}) AddSlide(Src, UID);
  TkvPresentation* Dest = SC.List()->CreatePresentation(ptSong);
  AddSlide(Dest, u"x");
  AddSlide(Dest, u"y");
  int32_t Index = 1;
  EXPECT_THROW(Dest->AddPresentationAtIndex(Src, Index, false), EInvalidOperation);
  auto Previous = TkvPresentationsLoaderOps::RegisterAddPresentationAtIndex(
      [](TkvPresentation* From, TkvPresentation* To, int32_t& At, bool ReUseRowIDs) {
        for (int32_t I = 0; I < From->SlideCount(); ++I) {
          auto* S = new TkvSlide(To->SlideList());
          To->SlideList()->Insert(At++, S);
          S->Assign(From->Slides(I), ReUseRowIDs ? 0 : -7, u"", {patWantTheme});
        }
      });
  Dest->AddPresentationAtIndex(Src, Index, false);
  TkvPresentationsLoaderOps::RegisterAddPresentationAtIndex(Previous);
  EXPECT_EQ(Index, 3);
  std::vector<String> UIDs;
  for (int32_t I = 0; I < Dest->SlideCount(); ++I) UIDs.push_back(Dest->Slides(I)->UID());
  EXPECT_EQ(UIDs, (std::vector<String>{u"x", u"a", u"b", u"y"}));
  EXPECT_EQ(Dest->Slides(1)->RowID(), -7);
}

}  // namespace
