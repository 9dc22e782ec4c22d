#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.Presentations.h"
#include "ModelTestSupport.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

TkvSlideElement* AddElement(TkvSlide* S, const String& UID) {
  TkvSlideElement* E = S->CreateElement(etText, -1);
  E->SetUID(UID);
  return E;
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

}  // namespace
