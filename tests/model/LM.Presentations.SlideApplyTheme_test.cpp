// Apply to theme and revert to theme on a song presentation following a theme slide "SONG"
// with two child slides, on a real undo stack: what moves into the theme, what is dropped,
// what is left alone, and how one undo step puts it back; the second child painted on real GL
// (llvmpipe) before, after and undone.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.SlideElementColor.h"
#include "LM.SlideElementVideo.h"
#include "ModelTestSupport.h"
#include "System.Variants.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestRenderer;

constexpr int32_t OutW = 320, OutH = 180;

TColor ColorOf(TkvShowResource* R) {
  auto* C = dynamic_cast<TkvColorResource*>(R);
  return C ? C->Color() : TColor(0xDEADBEEF);
}

TkvSlideElement* AddElement(TkvSlide* S, const String& UID, TkvSlideElementType Type = etImage) {
  TkvSlideElement* E = S->CreateElement(Type, -1);
  E->SetUID(UID);
  E->SetPositionLow(0.1f, 0.1f, 0.3f, 0.3f);
  return E;
}

// The element's own value in the section, clear when it holds none.
Variant Own(TkvSlideElement* E, const String& Section, const String& Key) {
  return E->StyleProperties()->GetPropertyValue(Section, Key, Unassigned());
}
Variant Own(TkvSlide* S, const String& Section, const String& Key) {
  return S->StyleProperties()->GetPropertyValue(Section, Key, Unassigned());
}

void SetOwn(TkvSlideElement* E, const String& Section, const String& Key, int64_t V) {
  E->StyleProperties()->Field(Section, Key, true, dtInt64)->SetAsVariant(Variant(V));
}

// A song presentation P whose slides S1 and S2 follow the theme slide M ("SONG" of Theme,
// itself following the theme's "MASTER" slide TM, which holds a "TITLE" too); M holds "TITLE"
// and "PHOTO".
class ApplyTheme : public ::testing::Test {
 protected:
  void SetUp() override {
    SC.SetSizes(OutW, OutH);
    P = SC.List()->CreatePresentation(ptSong);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    Theme = new TkvPresentation(P->Themes(), ptSongTheme);
    TM = AddSlide(Theme, u"MASTER");
    AddElement(TM, u"TITLE", etText);
    M = AddSlide(Theme, u"SONG");
    AddElement(M, u"TITLE", etText);
    AddElement(M, u"PHOTO");
    M->SetMasterSlide(TM);
    S1 = AddSlide(P, u"S1");
    S2 = AddSlide(P, u"S2");
    P->InitUndoStackInfo(Stack);
    Theme->InitUndoStackInfo(Stack);
    S1->SetMasterSlide(M);
    S2->SetMasterSlide(M);
    Stack->Clear();
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  size_t Steps() const { return Stack->GetAllUndoSeqInfosFromBookmarkDown().size(); }
  static TkvShowResource* Fg(TkvSlideElement* E) { return E->ForegroundPainter()->Resource(); }
  static TkvShowResource* OwnFg(TkvSlideElement* E) { return E->ForegroundPainter()->OwnResource(); }

  TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation *P = nullptr, *Theme = nullptr;
  TkvSlide *TM = nullptr, *M = nullptr, *S1 = nullptr, *S2 = nullptr;
  Ref<IkvUndoStack> Stack;
};

// The slide background's own colour and an element's own border move into the theme's
// elements in one undo step; the other child then shows them; undo puts everything back on
// the first slide, key by key and resource by resource.
TEST_F(ApplyTheme, TheSlideMovesIntoTheThemeInOneUndoStep) {
  TkvSlideElement* Bk1 = S1->FindElementByUID(u"BACKGROUND");
  TkvSlideElement* MBk = M->FindElementByUID(u"BACKGROUND");
  TkvSlideElement* Title1 = S1->FindElementByUID(u"TITLE");
  TkvSlideElement* MTitle = M->FindElementByUID(u"TITLE");
  ASSERT_TRUE(Bk1 && MBk && Title1 && MTitle);
  ASSERT_EQ(Title1->MasterElement(), MTitle);
  TkvShowResource* Red = TkvPresentationsLoaderOps::SetElementColor(Bk1, 0x0000FF, false, true);
  ASSERT_TRUE(Bk1->IsMasterOverride(mofForeground));
  SetOwn(Title1, u"Border", u"Width", 7);
  Stack->Clear();

  S1->ApplySlideToTheme();
  EXPECT_EQ(Steps(), 1u);
  EXPECT_EQ(OwnFg(MBk), Red);
  EXPECT_TRUE(MBk->IsMasterOverride(mofForeground));
  EXPECT_FALSE(Bk1->IsMasterOverride(mofForeground));
  EXPECT_EQ(OwnFg(Bk1), nullptr);
  EXPECT_EQ(ColorOf(Fg(S2->FindElementByUID(u"BACKGROUND"))), TColor(0x0000FF));
  EXPECT_EQ(Own(MTitle, u"Border", u"Width").AsInt64(), 7);
  EXPECT_TRUE(VarIsEmpty(Own(Title1, u"Border", u"Width")));
  EXPECT_EQ(S2->FindElementByUID(u"TITLE")->GetStylePropertyValue(u"Border", u"Width").AsInt64(), 7);

  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(OwnFg(Bk1), Red);
  EXPECT_EQ(Red->Element(), Bk1);
  EXPECT_TRUE(Bk1->IsMasterOverride(mofForeground));
  EXPECT_EQ(OwnFg(MBk), nullptr);
  EXPECT_FALSE(MBk->IsMasterOverride(mofForeground));
  EXPECT_EQ(Own(Title1, u"Border", u"Width").AsInt64(), 7);
  EXPECT_TRUE(VarIsEmpty(Own(MTitle, u"Border", u"Width")));
}

// A video the background carries of its own goes to the theme's "BACKGROUND" with the
// foreground override there; the second child resolves to it.
TEST_F(ApplyTheme, AVideoBackgroundMovesToTheThemesBackground) {
  TkvSlideElement* Bk1 = S1->FindElementByUID(u"BACKGROUND");
  TkvSlideElement* MBk = M->FindElementByUID(u"BACKGROUND");
  auto* Video = new TkvVideoResource();
  Bk1->ForegroundPainter()->SetResource(Video);
  Bk1->AddMasterOverride(mofForeground, false);
  Stack->Clear();
  S1->ApplySelectedFillToTheme(fsBackground, true);  // the background is reached unselected
  EXPECT_EQ(OwnFg(MBk), Video);
  EXPECT_EQ(Video->Element(), MBk);
  EXPECT_TRUE(MBk->IsMasterOverride(mofForeground));
  EXPECT_FALSE(Bk1->IsMasterOverride(mofForeground));
  EXPECT_EQ(Fg(S2->FindElementByUID(u"BACKGROUND")), Video);
  EXPECT_EQ(Fg(Bk1), Video);
}

// Which elements the commands reach: a hidden selected one is skipped by the selection's
// apply but not by the slide's, which with "Element" removes the visible theme element (a
// theme element: hidden and kept); an element of the slide's own is left alone by all.
TEST_F(ApplyTheme, HiddenAndOwnElements) {
  TkvSlideElement* Photo1 = S1->FindElementByUID(u"PHOTO");
  TkvSlideElement* MPhoto = M->FindElementByUID(u"PHOTO");
  TkvSlideElement* Mine = AddElement(S1, u"MINE");
  for (TkvSlideElement* E : {Photo1, Mine}) {
    E->SetSelected(true);
    SetOwn(E, u"Shadow", u"Size", 3);
    SetOwn(E, u"Element", u"Opacity", 50);
  }
  Photo1->SetHidden(true);
  Stack->Clear();

  S1->ApplySelectedToTheme();
  EXPECT_EQ(Own(Photo1, u"Shadow", u"Size").AsInt64(), 3);
  EXPECT_TRUE(VarIsEmpty(Own(MPhoto, u"Shadow", u"Size")));
  EXPECT_FALSE(MPhoto->Hidden());

  S1->ApplySlideToTheme();
  EXPECT_TRUE(VarIsEmpty(Own(Photo1, u"Shadow", u"Size")));
  EXPECT_EQ(M->FindElementByUID(u"PHOTO"), MPhoto);
  EXPECT_TRUE(MPhoto->Hidden());
  for (const char16_t* Section : {u"Shadow", u"Element"}) {
    EXPECT_FALSE(VarIsEmpty(Own(Mine, Section, Section == String(u"Shadow") ? u"Size" : u"Opacity")));
  }
  S1->ResetSlide();
  EXPECT_EQ(Own(Mine, u"Shadow", u"Size").AsInt64(), 3);
}

// While the presentation is edited as a theme, the apply commands change and log nothing.
TEST_F(ApplyTheme, InsideAThemeTheApplyCommandsDoNothing) {
  TkvSlideElement* MTitle = M->FindElementByUID(u"TITLE");
  ASSERT_TRUE(MTitle->HasMasterSource(1, true));
  SetOwn(MTitle, u"Border", u"Width", 4);
  M->FindElementByUID(u"TITLE")->SetSelected(true);
  Stack->Clear();
  M->ApplySlideToTheme();
  M->ApplySelectedToTheme();
  M->ApplySelectedFillToTheme(fsBackground, false);
  M->ApplySectionsToTheme({u"Border"}, false, true);
  EXPECT_EQ(Steps(), 0u);
  EXPECT_EQ(Own(MTitle, u"Border", u"Width").AsInt64(), 4);
}

// Revert: the sections go on hidden elements as well, the fill revert skips them; a reset
// is one undo step that puts back each own value.
TEST_F(ApplyTheme, RevertDropsTheOverrides) {
  TkvSlideElement* Title1 = S1->FindElementByUID(u"TITLE");
  TkvSlideElement* Photo1 = S1->FindElementByUID(u"PHOTO");
  TkvShowResource* Green = TkvPresentationsLoaderOps::SetElementColor(Photo1, 0x00FF00, true, true);
  ASSERT_TRUE(Photo1->IsMasterOverride(mofBackground));
  Photo1->SetHidden(true);
  SetOwn(Photo1, u"Shadow", u"Size", 3);
  SetOwn(Title1, u"Border", u"Width", 9);
  S1->StyleProperties()->Field(u"TransitionIn", u"Duration", true, dtInt64)->SetAsVariant(Variant(int64_t(5)));
  Stack->Clear();

  S1->ResetSelectedFill(fsElement, false);
  EXPECT_EQ(Photo1->BackgroundPainter()->OwnResource(), Green);
  EXPECT_TRUE(Photo1->IsMasterOverride(mofBackground));

  S1->ResetSections({u"Shadow", u"TransitionIn"}, false);
  EXPECT_TRUE(VarIsEmpty(Own(Photo1, u"Shadow", u"Size")));
  EXPECT_TRUE(VarIsEmpty(Own(S1, u"TransitionIn", u"Duration")));
  EXPECT_EQ(S1->FindElementByUID(u"PHOTO"), Photo1);  // nothing removed
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Own(Photo1, u"Shadow", u"Size").AsInt64(), 3);
  EXPECT_EQ(Own(S1, u"TransitionIn", u"Duration").AsInt64(), 5);

  Photo1->SetHidden(false);
  Stack->Clear();
  S1->ResetSlide();
  EXPECT_EQ(Steps(), 1u);
  EXPECT_EQ(Photo1->BackgroundPainter()->OwnResource(), nullptr);
  EXPECT_FALSE(Photo1->IsMasterOverride(mofBackground));
  EXPECT_TRUE(VarIsEmpty(Own(Title1, u"Border", u"Width")));
  EXPECT_TRUE(VarIsEmpty(Own(Photo1, u"Shadow", u"Size")));
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Photo1->BackgroundPainter()->OwnResource(), Green);
  EXPECT_EQ(Green->Element(), Photo1);
  EXPECT_TRUE(Photo1->IsMasterOverride(mofBackground));
  EXPECT_EQ(Own(Title1, u"Border", u"Width").AsInt64(), 9);
}

// After a theme change every element loses its own dims; the background and audio elements
// drop a painter override only where the master's painter has a resource.
TEST_F(ApplyTheme, ResetThemeChangedClearsDimsEverywhereAndOverridesOnlyWhereTheMasterHasOne) {
  TkvSlideElement* MBk = M->FindElementByUID(u"BACKGROUND");
  TkvPresentationsLoaderOps::SetElementColor(MBk, 0x123456, false, false);
  struct TCase {
    const char16_t* UID;
    bool ForegroundKept;
  };
  const TCase Cases[] = {{u"BACKGROUND", false}, {u"AUDIO", true}, {u"PHOTO", true}};
  for (const TCase& C : Cases) {
    TkvSlideElement* E = S1->FindElementByUID(C.UID);
    E->AddMasterOverride(mofDims, false);
    E->AddMasterOverride(mofForeground, false);
    SetOwn(E, u"Foreground", u"Opacity", 20);
  }
  S1->FindElementByUID(u"PHOTO")->SetHidden(true);
  S1->ResetThemeChanged();
  for (const TCase& C : Cases) {
    TkvSlideElement* E = S1->FindElementByUID(C.UID);
    SCOPED_TRACE(UTF16ToUTF8(C.UID));
    EXPECT_FALSE(E->IsMasterOverride(mofDims));
    EXPECT_EQ(E->IsMasterOverride(mofForeground), C.ForegroundKept);
    EXPECT_EQ(VarIsEmpty(Own(E, u"Foreground", u"Opacity")), !C.ForegroundKept);
  }
  EXPECT_FALSE(S1->FindElementByUID(u"PHOTO")->Hidden());
}

// A modified theme slide: a reset only restores its backup (one undo step); the check after a
// revert restores it only once it holds nothing of its own at its level.
TEST_F(ApplyTheme, AModifiedThemeSlideIsRestoredFromItsBackup) {
  M->SaveThemeIfNeeded();
  ASSERT_TRUE(M->IsModifiedTheme());
  ASSERT_NE(M->FindBackupSlide(), nullptr);
  TkvSlideElement* MTitle = M->FindElementByUID(u"TITLE");
  SetOwn(MTitle, u"Border", u"Width", 4);
  MTitle->StyleProperties()->Field(u"Border", u"@changed", true, dtBoolean)->SetAsVariant(Variant(true));
  EXPECT_FALSE(M->RestoreThemeIfNotModifed());
  EXPECT_TRUE(M->IsModifiedTheme());
  Stack->Clear();

  M->ResetSlide();
  EXPECT_EQ(Steps(), 1u);
  EXPECT_FALSE(M->IsModifiedTheme());
  EXPECT_EQ(M->FindBackupSlide(), nullptr);
  EXPECT_TRUE(VarIsEmpty(Own(M->FindElementByUID(u"TITLE"), u"Border", u"Width")));
  ASSERT_TRUE(Stack->Undo());
  EXPECT_TRUE(M->IsModifiedTheme());

  // Nothing of its own left: the check restores it.
  M->FindElementByUID(u"TITLE")->StyleProperties()->Remove(u"Border", u"@changed");
  EXPECT_TRUE(M->RestoreThemeIfNotModifed());
  EXPECT_FALSE(M->IsModifiedTheme());
  EXPECT_FALSE(S1->RestoreThemeIfNotModifed());  // outside theme editing never

  // A modified theme slide without a backup and with nothing of its own: the reset that the
  // check inside the reset starts again returns at once, and the slide stays modified.
  TkvSlide* N = AddSlide(Theme, u"N");
  N->InitUndoStackInfo(Stack);
  N->SetMasterSlide(TM);
  N->SetIsModifiedTheme(true);
  N->ResetSlide();
  EXPECT_TRUE(N->IsModifiedTheme());
}

// The commands that may undo a theme slide's last value of its own put it back to its theme:
// showing again the element it hid, and an element reset.
TEST_F(ApplyTheme, UndoingTheLastOwnValueRestoresTheThemeSlide) {
  struct TCase {
    const char* Name;
    void (*Change)(TkvSlide*);
    void (*Revert)(TkvSlide*);
  };
  const TCase Cases[] = {
      {"theme element visibility", [](TkvSlide* S) { S->ShowHideThemeElement(u"PHOTO", false); },
       [](TkvSlide* S) { S->ShowHideThemeElement(u"PHOTO", true); }},
      {"element reset",
       [](TkvSlide* S) {
         S->SaveThemeIfNeeded();
         TkvSlideElement* E = S->FindElementByUID(u"PHOTO");
         E->SetStylePropertyValue(u"Shadow", u"Size", dtInt, Variant(int32_t(9)));
       },
       [](TkvSlide* S) { S->FindElementByUID(u"PHOTO")->ResetElement(true); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Change(M);
    ASSERT_TRUE(M->IsModifiedTheme());
    ASSERT_NE(M->FindBackupSlide(), nullptr);
    C.Revert(M);
    EXPECT_FALSE(M->IsModifiedTheme());
    EXPECT_EQ(M->FindBackupSlide(), nullptr);
    EXPECT_FALSE(M->FindElementByUID(u"PHOTO")->Hidden());
  }
}

// Applying a theme with the layout reset drops what the former theme left on the slides.
TEST_F(ApplyTheme, ALayoutResetClearsTheThemeChangedState) {
  for (TkvSlide* S : {S1, S2}) S->FindElementByUID(u"TITLE")->AddMasterOverride(mofDims, false);
  P->UpdateTheme(nullptr, nullptr, false);
  EXPECT_TRUE(S1->FindElementByUID(u"TITLE")->IsMasterOverride(mofDims));
  P->UpdateTheme(nullptr, nullptr, true);
  for (TkvSlide* S : {S1, S2}) EXPECT_FALSE(S->FindElementByUID(u"TITLE")->IsMasterOverride(mofDims));
}

// The presentation's commands over its selected slides: a reset of the selected ones or of
// every visible one (a hidden backup never), each one undo step; the selection's apply as
// one undo step; nothing applied while the presentation is edited as a theme.
TEST_F(ApplyTheme, ThePresentationFansOutOverTheSelectedSlides) {
  TkvSlide* S3 = AddSlide(P, u"S3");
  S3->InitUndoStackInfo(Stack);
  S3->SetMasterSlide(M);
  TkvSlide* Backup = AddSlide(P, u"$S3");
  Backup->InitUndoStackInfo(Stack);
  Backup->SetHidden(true);
  Backup->SetMasterSlide(M);
  TkvSlide* const Slides[] = {S1, S2, S3, Backup};
  for (TkvSlide* S : Slides) {
    TkvSlideElement* Title = S->FindElementByUID(u"TITLE");
    ASSERT_NE(Title, nullptr);
    SetOwn(Title, u"Border", u"Width", 6);
    Title->SetSelected(true);
  }
  S2->SetSelected(true);
  S3->SetSelected(true);
  ASSERT_FALSE(S1->Selected());
  auto Kept = [&](TkvSlide* S) { return !VarIsEmpty(Own(S->FindElementByUID(u"TITLE"), u"Border", u"Width")); };
  Stack->Clear();

  P->ResetSlide(true);
  EXPECT_EQ(Steps(), 1u);
  EXPECT_EQ((std::vector<bool>{Kept(S1), Kept(S2), Kept(S3), Kept(Backup)}),
            (std::vector<bool>{true, false, false, true}));
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ((std::vector<bool>{Kept(S1), Kept(S2), Kept(S3), Kept(Backup)}),
            (std::vector<bool>{true, true, true, true}));
  P->ResetSlide(false);
  EXPECT_EQ((std::vector<bool>{Kept(S1), Kept(S2), Kept(S3), Kept(Backup)}),
            (std::vector<bool>{false, false, false, true}));
  ASSERT_TRUE(Stack->Undo());

  Stack->Clear();
  P->ApplySelectedToTheme();
  EXPECT_EQ(Steps(), 1u);
  EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().front().Tag, String(u"p-undo-apply-to-theme-seq"));
  EXPECT_EQ((std::vector<bool>{Kept(S1), Kept(S2), Kept(S3)}), (std::vector<bool>{true, false, false}));
  EXPECT_EQ(Own(M->FindElementByUID(u"TITLE"), u"Border", u"Width").AsInt64(), 6);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_TRUE(Kept(S2) && Kept(S3));

  // The other rows reach the selected slides alone (in the slides' own undo steps).
  struct TRow {
    const char* Name;
    void (*Command)(TkvPresentation*);
  };
  const TRow Rows[] = {
      {"ResetSelected", [](TkvPresentation* Pr) { Pr->ResetSelected(); }},
      {"ResetSections", [](TkvPresentation* Pr) { Pr->ResetSections({u"Border"}); }},
      {"ApplySelectedSlidesToTheme", [](TkvPresentation* Pr) { Pr->ApplySelectedSlidesToTheme(); }},
      {"ApplySectionsToTheme", [](TkvPresentation* Pr) { Pr->ApplySectionsToTheme({u"Border"}); }},
  };
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Name);
    Stack->Clear();
    R.Command(P);
    EXPECT_EQ((std::vector<bool>{Kept(S1), Kept(S2), Kept(S3)}), (std::vector<bool>{true, false, false}));
    while (Stack->CanUndo()) ASSERT_TRUE(Stack->Undo());
    EXPECT_EQ((std::vector<bool>{Kept(S1), Kept(S2), Kept(S3)}), (std::vector<bool>{true, true, true}));
  }

  // The theme's own fan-out applies nothing.
  TkvSlideElement* MTitle = M->FindElementByUID(u"TITLE");
  SetOwn(MTitle, u"Border", u"Width", 8);
  MTitle->SetSelected(true);
  M->SetSelected(true);
  Stack->Clear();
  Theme->ApplySelectedToTheme();
  Theme->ApplySelectedSlidesToTheme();
  Theme->ApplySelectedFillToTheme(fsElement);
  Theme->ApplySectionsToTheme({u"Border"});
  EXPECT_EQ(Steps(), 0u);
  EXPECT_EQ(Own(MTitle, u"Border", u"Width").AsInt64(), 8);
}

// Painted: the second child shows the first slide's background colour only after the apply.
TEST_F(ApplyTheme, TheSecondChildPaintsTheAppliedBackground) {
  TkvSlideElement* Bk1 = S1->FindElementByUID(u"BACKGROUND");
  TkvPresentationsLoaderOps::SetElementColor(Bk1, 0x2060C0, false, true);  // GDI: orange-brown
  Stack->Clear();
  namespace fs = std::filesystem;
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  auto Paint = [&](const char* Name) {
    S2->UnPrepared();
    S2->InitResourceData();
    S2->AquireResourceData();
    S2->PrepareSlide(false);
    const std::vector<uint32_t> Px = Renderer.Render(OutW, OutH, 0xFF000000, [&] { S2->Paint(false, 0); });
    S2->ReleaseResourceData();
    TBitmapSurface Out(OutW, OutH);
    for (int32_t Y = 0; Y < OutH; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * OutW], size_t(OutW) * 4);
    EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
    return Px[size_t(OutH / 2) * OutW + OutW / 2];
  };
  auto Near = [](uint32_t A, uint32_t B) {
    for (int32_t Shift = 0; Shift < 32; Shift += 8)
      if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > 3) return false;
    return true;
  };
  const uint32_t Applied = 0xFFC06020;  // the GDI colour as ARGB
  const uint32_t Before = Paint("theme-apply-before.png");
  EXPECT_FALSE(Near(Before, Applied)) << std::hex << Before;
  S1->ApplySlideToTheme();
  const uint32_t After = Paint("theme-apply-after.png");
  EXPECT_TRUE(Near(After, Applied)) << std::hex << After;
  ASSERT_TRUE(Stack->Undo());
  const uint32_t Undone = Paint("theme-apply-undone.png");
  EXPECT_TRUE(Near(Undone, Before)) << std::hex << Undone;
}

}  // namespace
