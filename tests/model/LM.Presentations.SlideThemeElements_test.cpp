// The theme elements a slide offers: the list with visibility, showing one (copied from the
// master when missing), hiding one (an untouched copy from the master leaves into the undo
// step), and clearing a slide down to background, audio and title. Real undo stack.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <string>

#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsShared.h"
#include "LM.SlideElementText.h"
#include "ModelTestSupport.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::AddSlide;

// A song slide S following the theme slide "SONG", which follows a slide of the "GLOBAL" theme.
//   GLOBAL slide: PHOTO:2
//   SONG:         TITLE, SUBTITLE, COPYRIGHT, NEXT_SLIDE (a row without hint)
//   S:            TITLE, COPYRIGHT (hidden), PHOTO (no counterpart), NEXT_SLIDE
class ThemeElements : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    Global = new TkvPresentation(P->Themes(), ptTheme);
    Global->SetUID(u"GLOBAL");
    GlobalSlide = AddSlide(Global, u"SONG");
    Theme = new TkvPresentation(P->Themes(), ptSongTheme);
    ThemeSong = AddSlide(Theme, u"SONG");
    GlobalSlide->AddChildSlide(ThemeSong);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    S = AddSlide(P, u"S");
    ThemeSong->AddChildSlide(S);
    S->InitUndoStackInfo(Stack);
    Text(GlobalSlide, u"PHOTO:2");
    for (const char16_t* UID : {u"TITLE", u"SUBTITLE", u"COPYRIGHT", u"NEXT_SLIDE"}) Text(ThemeSong, UID);
    for (const char16_t* UID : {u"TITLE", u"COPYRIGHT", u"PHOTO", u"NEXT_SLIDE"}) {
      TkvSlideElement* E = Text(S, UID);
      if (TkvSlideElement* M = ThemeSong->FindElementByUID(UID)) E->SetMasterElement(M);
    }
    S->FindElementByUID(u"COPYRIGHT")->SetHidden(true);
    Stack->Clear();
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  static TkvSlideElement* Text(TkvSlide* Slide, const String& UID) {
    TkvSlideElement* E = TkvPresentationsLoaderOps::CreateTextElement(Slide, UID);
    E->SetUID(UID);
    return E;
  }
  // "UID+" for a visible entry, "UID-" for a hidden one; each title must be its row's hint.
  static std::string Listing(const TkvThemeElementList& Items) {
    std::string R;
    for (const auto& Item : Items) {
      EXPECT_EQ(Item->Title, GetThemeElementInfo(Item->UID).HintText) << UTF16ToUTF8(Item->UID);
      EXPECT_FALSE(Item->Title.empty());
      R += (R.empty() ? "" : " ") + UTF16ToUTF8(Item->UID) + (Item->Visible ? "+" : "-");
    }
    return R;
  }
  // The slide's element uids in order, hidden ones in brackets.
  std::string Elements() const {
    std::string R;
    for (int32_t I = 0; I < S->ElementCount(); ++I) {
      TkvSlideElement* E = S->Elements(I);
      const std::string U = UTF16ToUTF8(E->UID());
      R += (R.empty() ? "" : " ") + (E->Hidden() ? "(" + U + ")" : U);
    }
    return R;
  }

  lmrtest::TModelController SC;
  TkvPresentation *P = nullptr, *Global = nullptr, *Theme = nullptr;
  TkvSlide *GlobalSlide = nullptr, *ThemeSong = nullptr, *S = nullptr;
  Ref<IkvUndoStack> Stack;
};

TEST_F(ThemeElements, TheListOffersTheRowsWithHintsFoundOnTheSlideOrItsMasters) {
  // PHOTO has no counterpart on the masters, NEXT_SLIDE no hint, PHOTO:2 lies beyond "GLOBAL".
  EXPECT_EQ(Listing(S->CreateThemeElementList()), "TITLE+ SUBTITLE- COPYRIGHT-");
  TkvThemeElementList Items;
  S->LoadThemeElementList(Items, false);
  EXPECT_EQ(Listing(Items), "TITLE- SUBTITLE- COPYRIGHT-") << "without the hidden check nothing is visible";
  S->LoadThemeElementList(Items, true);
  EXPECT_EQ(Items.size(), 3u) << "a uid is listed once";
  // On a theme the slide's own elements are offered without a master counterpart.
  TkvSlide* Own = AddSlide(Theme, u"OWN");
  Text(Own, u"PHOTO");
  Text(Own, u"NEXT_SLIDE");
  EXPECT_EQ(Listing(Own->CreateThemeElementList()), "PHOTO+");
}

TEST_F(ThemeElements, ShowingAMasterOnlyElementAppendsALinkedCopy) {
  S->ShowHideThemeElement(u"SUBTITLE", true);
  EXPECT_EQ(Elements(), "BACKGROUND AUDIO TITLE (COPYRIGHT) PHOTO NEXT_SLIDE SUBTITLE");
  TkvSlideElement* E = S->FindElementByUID(u"SUBTITLE");
  EXPECT_EQ(E->MasterElement(), ThemeSong->FindElementByUID(u"SUBTITLE"));
  EXPECT_TRUE(E->FromMaster());
  EXPECT_EQ(E->ElementStyleType(), estSubTitle);
  EXPECT_EQ(Listing(S->CreateThemeElementList()), "TITLE+ SUBTITLE+ COPYRIGHT-");
  // The master walk of a copy does not stop at the global theme; a uid no master has makes nothing.
  EXPECT_NE(S->CreateThemeElement(u"PHOTO:2"), nullptr);
  EXPECT_EQ(S->CreateThemeElement(u"FOOTER"), nullptr);
  // Showing a hidden one only shows it.
  S->ShowHideThemeElement(u"COPYRIGHT", true);
  EXPECT_FALSE(S->FindElementByUID(u"COPYRIGHT")->Hidden());
}

TEST_F(ThemeElements, HidingAnUntouchedCopyFromTheMasterTakesItOutUntilUndone) {
  S->ShowHideThemeElement(u"SUBTITLE", true);
  TkvSlideElement* Sub = S->FindElementByUID(u"SUBTITLE");
  S->ElementList()->MoveElement(S->ElementList()->IndexOf(Sub), 3);
  const std::string Shown = Elements();
  ASSERT_EQ(Shown, "BACKGROUND AUDIO TITLE SUBTITLE (COPYRIGHT) PHOTO NEXT_SLIDE");
  Stack->Clear();
  S->ShowHideThemeElement(u"SUBTITLE", false);
  EXPECT_EQ(Elements(), "BACKGROUND AUDIO TITLE (COPYRIGHT) PHOTO NEXT_SLIDE");
  EXPECT_EQ(Listing(S->CreateThemeElementList()), "TITLE+ SUBTITLE- COPYRIGHT-");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Elements(), Shown) << "back at its index, shown";
  EXPECT_EQ(S->FindElementByUID(u"SUBTITLE"), Sub);
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(S->FindElementByUID(u"SUBTITLE"), nullptr);

  // The slide's own element, and a copy with a value of its own, are only hidden.
  S->ShowHideThemeElement(u"TITLE", false);
  S->ShowHideThemeElement(u"SUBTITLE", true);
  TkvSlideElement* Edited = S->FindElementByUID(u"SUBTITLE");
  Edited->StyleProperties()->Field(u"Border", u"@changed", true, dtBoolean)->SetAsBoolean(true);
  S->ShowHideThemeElement(u"SUBTITLE", false);
  EXPECT_EQ(Elements(), "BACKGROUND AUDIO (TITLE) (COPYRIGHT) PHOTO NEXT_SLIDE (SUBTITLE)");
}

TEST_F(ThemeElements, SwitchingAPushSourcePushesTheTextsAgain) {
  // The copyright line along the bottom tenth pushes the content's text up by that much.
  TkvSlideElement* Content = Text(S, u"CONTENT");
  Content->SetPositionLow(0, 0, 1, 1);
  ThemeSong->FindElementByUID(u"COPYRIGHT")->SetPositionLow(0, 0.9f, 1, 0.1f);
  TkvSlideElement* Copyright = S->FindElementByUID(u"COPYRIGHT");
  dynamic_cast<TkvTextResource*>(Copyright->ForegroundPainter()->Resource())->SetPlainText(u"(c) 2026");
  auto Push = [&] {
    return Content->StyleProperties()->GetPropertyValue(u"Text_Margins", u"$bottom$", Variant(-1.0)).AsDouble();
  };
  S->ShowHideThemeElement(u"COPYRIGHT", true);
  EXPECT_NEAR(Push(), 0.1, 1e-6);
  S->ShowHideThemeElement(u"COPYRIGHT", false);
  EXPECT_NEAR(Push(), 0.0, 1e-6);
}

TEST_F(ThemeElements, TwoSwitchesInARowAreOneUndoStep) {
  const std::string Before = Elements();
  S->ShowHideThemeElement(u"TITLE", false);
  S->ShowHideThemeElement(u"COPYRIGHT", true);
  EXPECT_EQ(Elements(), "BACKGROUND AUDIO (TITLE) COPYRIGHT PHOTO NEXT_SLIDE");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Elements(), Before);
  EXPECT_FALSE(Stack->CanUndo());
}

TEST_F(ThemeElements, HideAllKeepsBackgroundAudioAndTitleHidesCopiesAndFreesTheRest) {
  S->ShowHideThemeElement(u"SUBTITLE", true);
  Stack->Clear();
  S->HideAllElements();
  EXPECT_EQ(Elements(), "BACKGROUND AUDIO (TITLE) (SUBTITLE)");
}

}  // namespace
