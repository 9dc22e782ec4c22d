/*
 * Checks how slides, slide lists and slide elements behave in the presentation model: default
 * content, lookups, undo, repaint requests and revision stamps. The first tests build a slide or
 * presentation on the stack with no controller, so they cover state that needs no wiring. The rest
 * share a fixture that joins a test controller, a presentation, one slide and an undo stack. They
 * change the slide, then read the outcome from the undo stack, the controller's recorded calls or
 * the revision numbers.
 */
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;
using lmrtest::TTestShowController;

// Keeps the elements' own order, so comparing the result checks positions as well as membership.
std::vector<String> UIDs(const TkvSlide* S) {
  std::vector<String> Result;
  for (int32_t I = 0; I < S->ElementCount(); ++I) Result.push_back(S->Elements(I)->UID());
  return Result;
}

// The presentation comes from the controller's list and the slide is added to that presentation,
// so the fixture holds both as plain pointers and deletes neither. Only the stack is held by a
// counted reference.
class SlideModel : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptPresentation);
    Stack = CreateUndoStack(P);
    // The list gets the stack before the slide is added, and the slide is then given the same
    // stack, so its undo sections land where the tests look.
    SC.List()->SetUndoStack(Stack);
    S = AddSlide(P);
    S->InitUndoStackInfo(Stack);
  }
  void TearDown() override {
    // The stack and the list are unlinked from each other while both still exist. Members die in
    // reverse order, so the stack reference is released before the controller.
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }

  TModelController SC;
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  Ref<IkvUndoStack> Stack;
};

TEST(Slide, ANewSlideHasItsDefaultElementsAndFreshStamps) {
  TkvPresentation P(nullptr, ptSong);
  TkvSlide* S = AddSlide(&P);
  ASSERT_EQ(S->ElementCount(), 2);
  struct Case {
    const char16_t* UID;
    TkvSlideElementType Type;
  };
  const Case Cases[] = {{u"BACKGROUND", etNone}, {u"AUDIO", etAudio}};
  for (int32_t I = 0; I < 2; ++I) {
    TkvSlideElement* E = S->Elements(I);
    EXPECT_EQ(E->UID(), Cases[I].UID);
    EXPECT_EQ(E->ElementType(), Cases[I].Type);
    EXPECT_EQ(E->X(), 0);
    EXPECT_EQ(E->Y(), 0);
    EXPECT_EQ(E->Width(), 1);
    EXPECT_EQ(E->Height(), 1);
    EXPECT_EQ(E->Slide(), S);
  }
  EXPECT_EQ(S->UID().substr(0, 2), u"1-");
  // The prefix "1-" takes two characters, which leaves 36 for the rest.
  EXPECT_EQ(S->UID().size(), 38u);
  EXPECT_LT(S->LayoutRev(), S->ThumbRev());
  // Desired and actual thumbnail revisions start out equal; a later change raises the desired one.
  EXPECT_EQ(S->ThumbDesiredRev(), S->ThumbRev());
  EXPECT_EQ(S->Presentation(), &P);
  EXPECT_FALSE(S->IsBackup());

  // Without a list the slide has no presentation and no lock.
  TkvSlide Loose(nullptr);
  EXPECT_EQ(Loose.Presentation(), nullptr);
  EXPECT_EQ(Loose.ShowController(), nullptr);
  EXPECT_FALSE(Loose.TryLock());
  EXPECT_EQ(Loose.Level(), 1);
  EXPECT_EQ(Loose.ElementCount(), 2);
}

TEST(Slide, TitlesAndBackups) {
  TkvSlide S(nullptr);
  S.SetTitle(u"Verse 1");
  EXPECT_EQ(S.ThemeTitle(), u"Verse 1");
  S.SetIsModifiedTheme(true);
  // The suffix is added when the theme title is read with the modified flag set; the title passed
  // in was plain "Verse 1".
  EXPECT_EQ(S.ThemeTitle(), u"Verse 1 (modified)");
  S.SetUID(u"$MASTER");
  EXPECT_TRUE(S.IsBackup());
  S.SetUID(u"");
  EXPECT_FALSE(S.IsBackup());
}

TEST(SlideList, CountsAndLookups) {
  TkvPresentation P(nullptr, ptPresentation);
  TkvSlideList* L = P.SlideList();
  EXPECT_EQ(L->BackupCount(), 0);
  EXPECT_EQ(L->NonBackupCount(), 0);
  EXPECT_EQ(L->VisibleCount(), 0);
  EXPECT_EQ(L->SelectedCount(), 0);

  TkvSlide* A = AddSlide(&P, u"TITLE");
  TkvSlide* B = AddSlide(&P, u"$TITLE");
  TkvSlide* C = AddSlide(&P, u"END");
  A->SetRowID(10);
  B->SetRowID(20);
  C->SetRowID(30);
  // The hidden slide is also the one with the "$" uid, so of three slides one is a backup, two are
  // not, and two are visible.
  B->SetHidden(true);
  EXPECT_EQ(L->BackupCount(), 1);
  EXPECT_EQ(L->NonBackupCount(), 2);
  EXPECT_EQ(L->VisibleCount(), 2);
  EXPECT_EQ(L->FindSlideByUID(u"TITLE"), A);
  // Uid lookup is case-sensitive.
  EXPECT_EQ(L->FindSlideByUID(u"title"), nullptr);
  EXPECT_EQ(L->FindSlideByID(30), C);
  EXPECT_EQ(L->IndexOfSlideByID(99), -1);
  struct Case {
    int64_t RowID;
    int32_t Expected;
  };
  // The hidden second slide is passed over: the third is the second visible one.
  const Case Cases[] = {{10, 0}, {20, -1}, {30, 1}, {99, -1}};
  for (const Case& K : Cases) EXPECT_EQ(L->VisibleIndexOfSlideByID(K.RowID), K.Expected) << K.RowID;
  // A later visible slide with the hidden one's row id is found.
  AddSlide(&P, u"AGAIN")->SetRowID(20);
  // The visible slides are now TITLE at 0, END at 1 and the new one at 2; the hidden slide with
  // the same row id comes earlier but does not end the search.
  EXPECT_EQ(L->VisibleIndexOfSlideByID(20), 2);

  // A slide freed by the list leaves it; one prepared for destruction is out of it already.
  C->PrepareForDestroy();
  EXPECT_EQ(L->IndexOf(C), -1);
  EXPECT_EQ(C->Presentation(), nullptr);
  // The list has already let go of the slide, so the test must delete it. Four slides were added,
  // which leaves three.
  delete C;
  EXPECT_EQ(L->Count(), 3);
}

TEST_F(SlideModel, StyleSnapshotsUndoToBeforeAndRedoToAfter) {
  TkvPropertySet* Styles = S->StyleProperties();
  // Set before any section opens, so 1 is the value that the first undo step must bring back.
  Styles->Field(u"Background", u"Color", true, dtInt)->SetAsInteger(1);
  S->BeginUndoLog(false, u"sl-test-styles", u"Styles");
  // True records the state before the change and false the state after it. Both calls must sit
  // between BeginUndoLog and EndUndoLog, with the edit between them.
  S->LogAllProperties(true);
  Styles->Field(u"Background", u"Color", true, dtInt)->SetAsInteger(2);
  S->LogAllProperties(false);
  S->EndUndoLog();

  S->BeginUndoLog(false, u"sl-test-section", u"Section");
  S->LogProperties(u"Text", true);
  EXPECT_TRUE(Styles->Contains(u"Text"));  // an empty section recorded, and left in place
  Styles->Field(u"Text", u"Size", true, dtInt)->SetAsInteger(30);
  S->LogProperties(u"Text", false);
  S->EndUndoLog();
  EXPECT_EQ(S->LoggingUndoAction(), 0);

  // Both readers fetch the value anew on each call and fall back to 0, so a size removed by undo
  // reads as 0.
  auto Color = [&] { return Styles->GetPropertyValue(u"Background", u"Color", Variant(0)).AsInteger(); };
  auto Size = [&] { return Styles->GetPropertyValue(u"Text", u"Size", Variant(0)).AsInteger(); };
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Size(), 0);
  // Undoing the section step leaves the other section alone: the colour stays 2 until the second
  // undo.
  EXPECT_EQ(Color(), 2);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Color(), 1);
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(Color(), 2);
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(Size(), 30);
}

TEST_F(SlideModel, LoggingOutsideASectionOrWhileUndoingRecordsNothing) {
  S->LogAllProperties(true);  // no section open
  EXPECT_FALSE(Stack->CanUndo());
  S->UndoLogState()->BeginProcessUndoAction();
  EXPECT_FALSE(S->BeginUndoLog(false, u"t", u"c"));
  // The count is 1 even though BeginUndoLog returned false, so the matching EndUndoLog is still
  // needed to bring it back to 0.
  EXPECT_EQ(S->LoggingUndoAction(), 1);
  S->EndUndoLog();
  S->UndoLogState()->EndProcessUndoAction();
  EXPECT_EQ(S->LoggingUndoAction(), 0);
  EXPECT_FALSE(Stack->CanUndo());
}

TEST_F(SlideModel, ClearingElementsIsOneUndoStep) {
  TkvSlideElement* Text = S->CreateElement(etText, -1);
  Text->SetUID(u"TITLE");
  TkvSlideElement* Background = S->Elements(0);
  // Drops whatever the setup recorded, so the single step counted below can only come from
  // ClearElements.
  Stack->Clear();
  S->ClearElements();
  EXPECT_EQ(UIDs(S), (std::vector<String>{u"BACKGROUND", u"AUDIO"}));
  // The default elements are built anew rather than kept. Undo then brings back the very same
  // objects, not copies.
  EXPECT_NE(S->Elements(0), Background);
  EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().size(), 1u);
  EXPECT_EQ(Stack->UndoCaption(), u"Clear Elements");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(UIDs(S), (std::vector<String>{u"BACKGROUND", u"AUDIO", u"TITLE"}));
  EXPECT_EQ(S->Elements(0), Background);
  EXPECT_EQ(S->Elements(2), Text);
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(S->ElementCount(), 2);
  // After the redo the removed element belongs to the undo action, which is why the pointer can
  // still be used here.
  EXPECT_TRUE(Text->OwnedByUndoAction());
}

TEST_F(SlideModel, OnlyTheCurrentSlideAsksForRepaints) {
  TkvSlide* Other = AddSlide(P);
  SC.GoLive(lsSlide, S, false, true);
  // Going live may record calls of its own, so they are cleared before the slides are asked to
  // repaint.
  SC.ClearCalls();
  Other->Invalidate();
  Other->SelectionChanged();
  EXPECT_TRUE(SC.CallNames().empty());
  EXPECT_TRUE(S->IsCurrentSlide());
  // Requests inside the update bracket are merged: two Invalidate calls and one SelectionChanged
  // reach the controller as one of each.
  S->BeginUpdate();
  S->Invalidate();
  S->SelectionChanged();
  S->Invalidate();
  S->EndUpdate();
  EXPECT_EQ(SC.CallNames(), (std::vector<std::string>{"Invalidate", "SelectionChanged"}));
}

TEST_F(SlideModel, TheCurrentSlidesNewAudioElementChangesThePlaybackType) {
  auto PlayBackTypeChanges = [&] {
    std::vector<std::string> Names = SC.CallNames();
    return std::count(Names.begin(), Names.end(), "PlayBackTypeChange");
  };
  TkvSlideElement* Media = S->CreateElement(etAudio, -1);
  // Another slide goes live first, so that the same renaming can be tried on a slide that is not
  // current.
  SC.GoLive(lsSlide, AddSlide(P), false, true);
  S->CreateElement(etAudio, -1)->SetUID(u"AUDIO");  // S is not the current slide
  EXPECT_EQ(PlayBackTypeChanges(), 0);
  SC.GoLive(lsSlide, S, false, true);
  Media->SetUID(u"AUDIO");
  EXPECT_EQ(PlayBackTypeChanges(), 1);
  // The element that bore the uid went; the renamed one took its place.
  EXPECT_EQ(S->ElementCount(), 2);
  EXPECT_EQ(S->Elements(1), Media);
}

TEST_F(SlideModel, UnpreparingAndForcingThumbnails) {
  TkvSlide* Second = AddSlide(P);
  // Every element is marked as prepared first, so the cleared flags below show the work of
  // UnprepareSlides.
  for (TkvSlide* Slide : {S, Second})
    for (int32_t I = 0; I < Slide->ElementCount(); ++I) Slide->Elements(I)->SetPreparedTree(true);
  P->UnprepareSlides();
  for (TkvSlide* Slide : {S, Second})
    for (int32_t I = 0; I < Slide->ElementCount(); ++I) EXPECT_FALSE(Slide->Elements(I)->PreparedFlag());

  const int64_t SlideThumb = S->ThumbDesiredRev();
  const int64_t Thumb = P->ThumbDesiredRev();
  P->ForceThumbnailUpdates();
  EXPECT_GT(S->ThumbDesiredRev(), SlideThumb);
  EXPECT_GT(Second->ThumbDesiredRev(), SlideThumb);
  // The presentation's own stamp must pass the second slide's new one as well as its old value, so
  // it is taken after that slide's.
  EXPECT_GT(P->ThumbDesiredRev(), std::max(Thumb, Second->ThumbDesiredRev()));
}

TEST_F(SlideModel, ChangesWhileLoadingKeepTheSlidesRevision) {
  const int64_t Layout = S->LayoutRev();
  const int64_t Thumb = S->ThumbDesiredRev();
  P->BeginLoad();
  S->Changed();
  P->EndLoad();
  // The change made during loading is dropped, not postponed: the revision is still the old one
  // after EndLoad.
  EXPECT_EQ(S->LayoutRev(), Layout);
  EXPECT_EQ(S->ThumbDesiredRev(), Thumb);
  S->Changed();
  const int64_t After = S->LayoutRev();
  EXPECT_GT(After, Layout);
  // Reading the revision does not advance it; a second read gives the same number.
  EXPECT_EQ(S->LayoutRev(), After);
  EXPECT_GT(S->ThumbDesiredRev(), Thumb);
  // A thumbnail change alone leaves the layout alone.
  S->ThumbnailChanged();
  EXPECT_EQ(S->LayoutRev(), After);
}

}  // namespace
