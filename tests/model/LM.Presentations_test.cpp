/*
 * Exercises the presentation model (the list, presentations with their nested themes, slides and
 * elements) against a controller that records the names of the notifications it gets. A typical
 * test changes a model object and then compares the recorded calls, layout revisions, undo steps
 * or delete lock counts with expected values. The controller hears only about its current
 * presentation, so tests of notifications first make a slide live and clear the record. Other
 * tests build lists, presentations or slides without a controller to pin down what the links and
 * locks answer then. The last ones cover how update batches close when handlers throw.
 */
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "LM.Presentations.Scopes.h"
#include "LM.TokenData.h"
#include "ModelTestSupport.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;
using lmrtest::TTestShowController;

// A presentation of a controller's list with an undo stack it owns.
class PresentationsModel : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    // The stack is created for P but logging goes through the list, so the list must be given the
    // stack before a test edits P.
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
  }
  void TearDown() override {
    // The owner is cut first, so the stack no longer refers to P while the rest is taken down. The
    // fixture's reference keeps the stack alive past the list's release; members then go in
    // reverse order, the stack before the controller.
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  // Makes Slide the controller's current slide and forgets what was recorded.
  void MakeCurrent(TkvSlide* Slide) {
    // Going live may notify the controller as well, so the record is cleared afterwards and later
    // checks see only what the test itself caused.
    SC.GoLive(lsSlide, Slide, false, true);
    SC.ClearCalls();
  }

  TModelController SC;
  TkvPresentation* P = nullptr;
  Ref<IkvUndoStack> Stack;
};

// ---------------------------------------------------------------------------------------------
// Presentation list
// ---------------------------------------------------------------------------------------------

TEST(PresentationList, ThemeListsFollowTheirPresentationsController) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptSongTheme);
  // This makes two levels of themes, P, Theme and NestedTheme, so the checks below show that the
  // controller and top presentation are found through the whole chain and not just one step up.
  TkvPresentation* NestedTheme = Theme->Themes()->CreatePresentation(ptTheme);
  EXPECT_EQ(P->ShowController(), &SC);
  EXPECT_TRUE(P->Themes()->IsThemeList());
  EXPECT_EQ(P->Themes()->ShowController(), &SC);
  EXPECT_EQ(NestedTheme->ShowController(), &SC);
  EXPECT_EQ(NestedTheme->TopPresentation(), P);
  EXPECT_TRUE(Theme->IsTheme());
  EXPECT_FALSE(P->IsTheme());
  // A theme shares its top presentation's DPI helper, which is the controller's.
  EXPECT_EQ(NestedTheme->DPIHelper().get(), SC.DPIHelper().get());

  // A presentation without a list has no controller to reach, and neither do its themes, yet it
  // still supplies a DPI helper of its own.
  TkvPresentation Free(nullptr, ptSong);
  TkvPresentation* FreeTheme = Free.Themes()->CreatePresentation(ptTheme);
  EXPECT_EQ(Free.Themes()->ShowController(), nullptr);
  EXPECT_EQ(FreeTheme->ShowController(), nullptr);
  EXPECT_NE(Free.DPIHelper(), nullptr);
}

// A renderer without a context of its own, enough to follow the links.
class TPlainRenderer : public TkvPresentationsRendererBase {
 public:
  void SetFoldBackFrozen(bool Value) override { FFoldBackFrozen = Value; }
  void UpdateFoldBackDurationLeft(int64_t) override {}
  std::unique_ptr<TkvBitmap> CreateBitmapFromBrowser() override { return nullptr; }
  void GoLiveWeb(const String&, bool) override {}
  bool WebKeyDown(uint16_t&, TShiftState) override { return false; }
  bool WebMouseDown(TMouseButton, TShiftState, const TPointF&, TCursor&) override { return false; }
  bool WebMouseMove(TShiftState, const TPointF&, TCursor&) override { return false; }
  bool WebMouseUp(TMouseButton, TShiftState, const TPointF&, TCursor&) override { return false; }
  void InvalidateFrameSkipCache() override {}
};

// An element reaches the renderer by way of its slide, presentation and controller. A missing link
// anywhere gives null rather than a failure, so callers have to check the result.
TEST(PresentationList, LinksEndWhereTheChainEnds) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptSongTheme);
  TkvSlide* S = AddSlide(Theme);
  TkvSlideElement* E = S->CreateElement(etText, -1);
  EXPECT_EQ(E->Renderer(), nullptr);
  EXPECT_EQ(E->Context(), nullptr);
  TPlainRenderer R;
  SC.FRenderer = &R;
  EXPECT_EQ(E->ShowController(), &SC);
  EXPECT_EQ(E->Renderer(), &R);
  EXPECT_EQ(S->Renderer(), &R);
  EXPECT_EQ(E->Context(), nullptr);  // the renderer has no context yet
  EXPECT_EQ(E->DPIHelper().get(), SC.DPIHelper().get());
  // R is declared after SC and so is destroyed before it. Clearing the pointer keeps the
  // controller from going down with a renderer that no longer exists.
  SC.FRenderer = nullptr;

  // A slide with no presentation already has an element at index 0 without CreateElement being
  // called; that element finds neither a presentation nor a DPI helper.
  TkvSlide Loose(nullptr);
  EXPECT_EQ(Loose.Renderer(), nullptr);
  EXPECT_EQ(Loose.Elements(0)->Presentation(), nullptr);
  EXPECT_EQ(Loose.Elements(0)->DPIHelper(), nullptr);
}

// With no controller there is no lock to take: the list's TryLock reports success, while a
// presentation's and a slide's report failure. False from those two therefore does not have to
// mean that another thread holds the lock.
TEST(PresentationList, LocksWithoutAControllerAnswerDifferently) {
  TkvPresentationList List(nullptr);
  TkvPresentation* P = List.CreatePresentation(ptSong);
  TkvSlide* S = AddSlide(P);
  EXPECT_TRUE(List.TryLock());
  EXPECT_FALSE(P->TryLock());
  EXPECT_FALSE(S->TryLock());
  P->Lock();  // nothing to take
  P->UnLock();

  TModelController SC;
  TkvPresentation* Q = SC.List()->CreatePresentation(ptSong);
  // With a controller, the presentation's lock is the controller's own, which is why its depth
  // goes from 0 to 1 and back.
  ASSERT_TRUE(Q->TryLock());
  EXPECT_EQ(SC.LockDepth(), 1);
  Q->UnLock();
  EXPECT_EQ(SC.LockDepth(), 0);
}

// A revision, when given, has to match along with the UID: "r2" skips A and finds B, and "r3"
// finds nothing although two presentations carry the UID "same".
TEST(PresentationList, FindsByUIDWithAndWithoutRevision) {
  TkvPresentationList List(nullptr);
  TkvPresentation* A = List.CreatePresentation(ptSong);
  TkvPresentation* B = List.CreatePresentation(ptSong);
  TkvPresentation* C = List.CreatePresentation(ptSong);
  A->SetUID(u"same");
  A->SetRevUID(u"r1");
  B->SetUID(u"same");
  B->SetRevUID(u"r2");
  C->Setdbid(42);
  struct Case {
    const char16_t* UID;
    const char16_t* RevUID;
    TkvPresentation* Expected;
  };
  const Case Cases[] = {{u"same", u"", A}, {u"same", u"r2", B}, {u"same", u"r3", nullptr}, {u"other", u"", nullptr}};
  for (const Case& K : Cases)
    EXPECT_EQ(List.FindPresentationByUID(K.UID, K.RevUID), K.Expected) << UTF16ToUTF8(K.RevUID);
  EXPECT_EQ(List.FindPresentationByDBID(42), C);
  EXPECT_EQ(List.IndexOfPresentationByDBID(7), -1);
  // Only B matches both values, so the count goes from 3 to 2 and A stays although it shares the
  // UID.
  List.DeletePresentationByUID(u"same", u"r2");
  EXPECT_EQ(List.Count(), 2);
  EXPECT_EQ(List.FindPresentationByUID(u"same", u"r2"), nullptr);
}

// Marking a presentation deleted does not free it; FreeDeletedPresentations does, and it passes
// over those that a render state still holds. Of the four here, Free goes, Held and Active are
// marked but held, and Kept was never marked, which leaves three in their old order.
TEST(PresentationList, FreeDeletedKeepsHeldAndActivePresentations) {
  TModelController SC;
  TkvPresentation* Held = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Active = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Free = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Kept = SC.List()->CreatePresentation(ptSong);
  // Giving a state a slide takes a delete lock on the slide's presentation, seen as the count of 1
  // below.
  SC.FPausedState->SetSlide(AddSlide(Held));
  SC.FActiveState->SetSlide(AddSlide(Active));
  EXPECT_EQ(Held->DeleteLockCount(), 1);
  for (TkvPresentation* P : {Held, Active, Free}) P->SetDeleted(true);
  SC.List()->FreeDeletedPresentations();
  ASSERT_EQ(SC.List()->Count(), 3);
  EXPECT_EQ(SC.List()->Items(0), Held);
  EXPECT_EQ(SC.List()->Items(1), Active);
  EXPECT_EQ(SC.List()->Items(2), Kept);
  // Once the paused state lets its slide go, the presentation can go too.
  SC.FPausedState->Clear();
  EXPECT_EQ(Held->DeleteLockCount(), 0);
  SC.List()->FreeDeletedPresentations();
  // Held has been freed by now, so the pointer serves only as an address to look for and must not
  // be dereferenced.
  EXPECT_EQ(SC.List()->IndexOf(Held), -1);
}

TEST(PresentationList, NoStateHoldsAFreedSlide) {
  // Every render state, the last active one included, holds a slide of the list (one of them
  // a theme's); ClearAll, and freeing the presentation itself, leave every state empty.
  for (bool ByClearAll : {true, false}) {
    TModelController SC;
    TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
    TkvPresentation* Theme = P->Themes()->CreatePresentation(ptSongTheme);
    TkvPresentation* Other = SC.List()->CreatePresentation(ptSong);
    std::vector<TkvShowControllerRenderState*> States = SC.States();
    // The state at index 3 gets a slide of the theme and the others get slides of P, so clearing
    // has to reach slides of nested theme lists as well.
    for (size_t I = 0; I < States.size(); ++I) States[I]->SetSlide(AddSlide(I == 3 ? Theme : P));
    SC.FBookMarkOptionsPresentation = P;
    SC.ClearCalls();
    if (ByClearAll) {
      SC.List()->ClearAll();
      EXPECT_EQ(SC.List()->Count(), 0);
      // The abort has to come first, before slides that the controller's threads may be using are
      // freed.
      EXPECT_EQ(SC.CallNames().front(), "AbortThreads");
    } else {
      // Deleting a presentation directly also takes it out of its list, so the count falls from 2
      // to 1 and Other remains.
      delete P;
      EXPECT_EQ(SC.List()->Count(), 1);
      EXPECT_EQ(SC.List()->Items(0), Other);
      EXPECT_EQ(SC.FBookMarkOptionsPresentation, nullptr);
    }
    for (size_t I = 0; I < States.size(); ++I) EXPECT_EQ(States[I]->Slide(), nullptr) << ByClearAll << " " << I;
  }
}

// Extracting hands ownership to the caller without freeing the presentation. The current state
// lets go of its slide, which brings the delete lock count back to 0, so the caller may delete it
// afterwards.
TEST(PresentationList, ExtractingTheCurrentPresentationEmptiesTheCurrentState) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  SC.GoLive(lsSlide, AddSlide(P), false, true);
  ASSERT_EQ(SC.CurrentPresentation(), P);
  SC.List()->ExtractPresentation(P);
  EXPECT_EQ(SC.CurrentSlide(), nullptr);
  EXPECT_EQ(P->DeleteLockCount(), 0);
  EXPECT_EQ(SC.List()->Count(), 0);
  delete P;  // no longer the list's
}

// ---------------------------------------------------------------------------------------------
// Presentation
// ---------------------------------------------------------------------------------------------

TEST_F(PresentationsModel, ABatchAnnouncesEachFlagOnceInItsOrder) {
  MakeCurrent(AddSlide(P));
  P->BeginUpdate();
  // Ten calls in two rounds end as five announcements. Their order is fixed by the flag processing
  // and not by the calls: Invalidate is called first and announced last, and Changed arrives as
  // RepaintIfSlideChanged.
  for (int Round = 0; Round < 2; ++Round) {
    P->Invalidate();
    P->SelectionChanged();
    P->CurrentSlideChanged();
    P->Changed();
    P->SlideMinMaxChanged();
  }
  EXPECT_TRUE(SC.CallNames().empty());
  P->EndUpdate();
  const std::vector<std::string> Expected = {"SlideMinMaxChanged", "RepaintIfSlideChanged", "CurrentSlideChanged",
                                             "SelectionChanged", "Invalidate"};
  EXPECT_EQ(SC.CallNames(), Expected);

  // A presentation that is not current tells the controller nothing.
  TkvPresentation* Other = SC.List()->CreatePresentation(ptSong);
  Other->Changed();
  Other->Invalidate();
  EXPECT_EQ(SC.CallNames(), Expected);
}

// UpdateTokenValue returns whether the value differed, whichever presentation is current. Changing
// Anna to Ben in Other returns true without a call, setting Anna again in P returns false, and
// only the real change in P invalidates.
TEST_F(PresentationsModel, ATokenValueChangeInvalidatesOnlyTheCurrentPresentation) {
  MakeCurrent(AddSlide(P));
  TkvTokenItem Item;
  Item.UID = u"Speaker";
  Item.Value = String(u"Anna");
  P->TokenData()->AddUpdate(Item);
  TkvPresentation* Other = SC.List()->CreatePresentation(ptSong);
  Other->TokenData()->AddUpdate(Item);
  SC.ClearCalls();

  EXPECT_TRUE(Other->TokenData()->UpdateTokenValue(String(u"Speaker"), String(u"Ben")));
  EXPECT_TRUE(SC.CallNames().empty());
  EXPECT_FALSE(P->TokenData()->UpdateTokenValue(String(u"Speaker"), String(u"Anna")));
  EXPECT_TRUE(SC.CallNames().empty());
  EXPECT_TRUE(P->TokenData()->UpdateTokenValue(String(u"Speaker"), String(u"Ben")));
  EXPECT_EQ(SC.CallNames(), std::vector<std::string>{"Invalidate"});
}

// Changed spoils the layout stamp and the next read replaces it with a higher one; reads in
// between give the same number. Edits made between BeginLoad and EndLoad are kept but neither
// spoil the stamp nor set Modified.
TEST_F(PresentationsModel, ChangesWhileLoadingKeepModifiedAndLayoutRevision) {
  const int64_t Layout = P->LayoutRev();
  EXPECT_EQ(P->LayoutRev(), Layout);
  P->BeginLoad();
  P->SetTitle(u"Loaded");
  P->Changed();
  P->EndLoad();
  EXPECT_FALSE(P->Modified());
  EXPECT_EQ(P->LayoutRev(), Layout);
  EXPECT_EQ(P->Title(), u"Loaded");

  P->Changed();
  EXPECT_TRUE(P->Modified());
  const int64_t After = P->LayoutRev();
  EXPECT_GT(After, Layout);
  EXPECT_EQ(P->LayoutRev(), After);
  // Setting the stamp it has does not clear a spoil.
  P->Changed();
  P->SetLayoutRev(P->LayoutRev());
  P->Changed();
  // P holds a newer stamp than After by now, so this does replace it and drops the pending spoil.
  // That is why the next read returns After and not a fresh, higher number.
  P->SetLayoutRev(After);
  EXPECT_EQ(P->LayoutRev(), After);

  // Updating the revision clears Modified and also moves the layout stamp on.
  P->UpdateRevision();
  EXPECT_FALSE(P->Modified());
  EXPECT_GT(P->LayoutRev(), After);
}

// EndLoad passes on a failing announcement; the load scope keeps it inside its destructor, and
// the presentation is loaded again either way.
TEST(PresentationLoadScope, AFailingEndLoadStaysInsideTheScope) {
  struct TFailingController : TModelController {
    bool Fail = false;
    void RepaintIfSlideChanged() override {
      if (Fail) throw std::runtime_error("repaint failed");
    }
  } SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  // The slide goes live before Fail is set, so the setup cannot throw; P has to be current for its
  // change to reach the failing override at all.
  SC.GoLive(lsSlide, AddSlide(P), false, true);
  SC.Fail = true;
  P->BeginLoad();
  P->Changed();
  EXPECT_THROW(P->EndLoad(), std::runtime_error);
  EXPECT_FALSE(P->Loading());
  {
    TkvPresentationLoadScope Load(P);
    P->Changed();
  }
  EXPECT_FALSE(P->Loading());
  // The scope accepts null and then has nothing to load or end.
  TkvPresentationLoadScope None(nullptr);
}

// A change climbs from Nested through Theme to P, marking each one modified on the way, while the
// loading state is looked up in the other direction, from the theme to its owners.
TEST_F(PresentationsModel, AThemesChangeMarksItsOwner) {
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptSongTheme);
  TkvPresentation* Nested = Theme->Themes()->CreatePresentation(ptTheme);
  const int64_t OwnerLayout = P->LayoutRev();
  Nested->Changed();
  EXPECT_TRUE(Theme->Modified());
  EXPECT_TRUE(P->Modified());
  EXPECT_GT(P->LayoutRev(), OwnerLayout);
  // A theme loads with its owner.
  P->BeginLoad();
  EXPECT_TRUE(Nested->Loading());
  P->EndLoad();
  EXPECT_FALSE(Nested->Loading());
}

// One change on an element renews the slide's stamp, marks the presentation modified and reaches
// the controller as a single repaint request, not one for each level it passes.
TEST_F(PresentationsModel, AnElementsChangeReachesSlidePresentationAndControllerOnce) {
  TkvSlide* S = AddSlide(P);
  TkvSlideElement* E = S->CreateElement(etText, -1);
  MakeCurrent(S);
  const int64_t SlideLayout = S->LayoutRev();
  ASSERT_FALSE(P->Modified());
  E->Changed();
  EXPECT_GT(S->LayoutRev(), SlideLayout);
  EXPECT_TRUE(P->Modified());
  EXPECT_EQ(SC.CallNames(), std::vector<std::string>{"RepaintIfSlideChanged"});

  // Inside the element's batch its flags are handled once each, the repaint request last.
  SC.ClearCalls();
  E->BeginUpdate();
  E->Invalidate1();
  E->Changed();
  E->Invalidate1();
  E->Changed();
  EXPECT_TRUE(SC.CallNames().empty());
  E->EndUpdate();
  const std::vector<std::string> Expected = {"RepaintIfSlideChanged", "Invalidate"};
  EXPECT_EQ(SC.CallNames(), Expected);

  // Dims changed: the prepared state goes and, in edit mode, the slide's bounds are announced.
  SC.ClearCalls();
  // The flag is set first so that InvalidatePrepared has something to clear.
  E->SetPreparedTree(true);
  E->InvalidatePrepared();
  EXPECT_FALSE(E->PreparedFlag());
  const std::vector<std::string> AfterDims = {"RepaintIfSlideChanged", "SlideMinMaxChanged"};
  EXPECT_EQ(SC.CallNames(), AfterDims);
}

// Consecutive edits of the same property merge into one step, so three title calls and one
// provider change leave two steps. Undo takes back the provider first, and redoing the title goes
// straight to the "(v2)" text without stopping at the first edit.
TEST_F(PresentationsModel, TwoTitleEditsAreOneUndoStep) {
  P->SetTitle(u"Amazing Grace");
  P->SetTitle(u"Amazing Grace (v2)");
  P->SetTitle(u"Amazing Grace (v2)");  // equal: nothing logged
  P->SetProviderID(7);                 // another kind: a step of its own
  EXPECT_EQ(Stack->GetAllUndoSeqInfosFromBookmarkDown().size(), 2u);
  EXPECT_EQ(Stack->UndoCaption(), u"Set Reporting Provider");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(P->ProviderID(), 0);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(P->Title(), u"");
  EXPECT_FALSE(Stack->CanUndo());
  // Undo logged nothing of its own: both steps are there to redo.
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(P->Title(), u"Amazing Grace (v2)");
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(P->ProviderID(), 7);
  EXPECT_FALSE(Stack->CanRedo());
}

// An object checks that an action is meant for it before applying it, by kind and by object ID. A
// mismatch throws, so an action sent to the wrong object cannot change it.
TEST_F(PresentationsModel, ObjectsRefuseActionsOfOthers) {
  TkvSlide* S = AddSlide(P);
  TkvSlideElement* E = S->CreateElement(etText, -1);
  Ref<IkvUndoAction> SlideAction = CreateSlideUndoAction(S->UndoObjectID(), u"x");
  // This one is of the right kind for P but carries a new GUID, so it is the ID alone that makes P
  // refuse it.
  Ref<IkvUndoAction> OtherPresentation = CreatePresentationUndoAction(TGUID::NewGuid(), u"x");
  // The list belongs to S itself, yet S still refuses its actions: an element list has an undo ID
  // separate from its slide's.
  Ref<IkvUndoAction> ListAction = CreateElementListUndoAction(S->ElementList()->UndoObjectID(), u"x");
  EXPECT_THROW(P->UndoAction(SlideAction), Exception);
  EXPECT_THROW(P->RedoAction(OtherPresentation), Exception);
  EXPECT_THROW(S->UndoAction(ListAction), Exception);
  EXPECT_THROW(S->ElementList()->UndoAction(SlideAction), Exception);
  EXPECT_THROW(E->CheckUndoAction(ListAction), Exception);
  try {
    S->ElementList()->RedoAction(SlideAction);
  } catch (const Exception& X) {
    EXPECT_EQ(X.Message(), u"Incorrect undo object");
  }
  // Undo processing was left each time: the objects still log.
  P->SetTitle(u"After");
  EXPECT_TRUE(Stack->CanUndo());
  // The slide's action of a kind it does not know is not handled.
  Ref<IkvUndoActionPropSet> Unknown = CreateSlideUndoAction(S->UndoObjectID(), u"x");
  Unknown->PropSet()->SetPropertyValue(u"sl-undo-action", dtStr, Variant(u"sl-unknown"));
  // The object ID matches here, so the check passes and the unknown kind gives false instead of an
  // exception.
  EXPECT_FALSE(S->UndoAction(Unknown));
}

TEST(Presentation, LevelsAndKinds) {
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptSong);
  TkvPresentation* Global = P->Themes()->CreatePresentation(ptTheme);
  // This UID is what makes a theme the global one, with level 8. A slide with the UID MASTER has
  // level 4 in an ordinary theme, but 8 in the global theme and 1 in a plain presentation, where
  // the UID makes no difference.
  Global->SetUID(u"GLOBAL");
  TkvPresentation* Theme = P->Themes()->CreatePresentation(ptSongTheme);
  TkvSlide* Master = AddSlide(Theme, u"MASTER");
  TkvSlide* ThemeSlide = AddSlide(Theme, u"SONG");
  TkvSlide* GlobalSlide = AddSlide(Global, u"MASTER");
  TkvSlide* Plain = AddSlide(P, u"MASTER");
  struct Case {
    const char* Name;
    int32_t Level;
    int32_t Expected;
  };
  // The levels are read while this table is built, before the theme editor is switched on below
  // and raises P and Plain from 1 to 4.
  const Case Cases[] = {{"presentation", P->Level(), 1},
                        {"global theme", Global->Level(), 8},
                        {"theme", Theme->Level(), 4},
                        {"master slide", Master->Level(), 4},
                        {"theme slide", ThemeSlide->Level(), 2},
                        {"global slide", GlobalSlide->Level(), 8},
                        {"plain slide", Plain->Level(), 1}};
  for (const Case& C : Cases) EXPECT_EQ(C.Level, C.Expected) << C.Name;
  EXPECT_EQ(P->Themes()->FindGlobalTheme(), Global);
  EXPECT_TRUE(Theme->IsThemeType());
  EXPECT_FALSE(P->IsThemeType());
  // A theme editor edits every presentation it shows as a theme.
  SC.SetThemeEditor(true);
  EXPECT_EQ(P->Level(), 4);
  EXPECT_EQ(Plain->Level(), 4);
}

// An update batch closes its object's batch however its scope is left: what the closing
// EndUpdate raises reaches the caller (a destructor that let it out unchecked ended the
// program), and while the scope is left by an exception that exception goes on and the batch is
// closed all the same.
class TRaisingBatch : public TkvBeginEndObject {
 public:
  int32_t Processed = 0;

 protected:
  void ProcessUpdateFlags(uint32_t) override {
    // Counting comes before the throw, so a test can tell that the handler ran even when its
    // exception is swallowed.
    ++Processed;
    throw Exception(u"change handler failed");
  }
};

TEST(UpdateBatchScope, WhatTheClosingEndUpdateRaisesReachesTheCaller) {
  TRaisingBatch Object;
  try {
    TkvUpdateBatch Batch(&Object);
    // Inside the batch the flag is only noted; the handler runs, and throws, when Batch is
    // destroyed at the end of the block.
    Object.AddUpdateFlag(1);
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"change handler failed");
  }
  EXPECT_EQ(Object.Processed, 1);
  EXPECT_FALSE(Object.IsUpdating());

  try {
    TkvUpdateBatch Batch(&Object);
    Object.AddUpdateFlag(1);
    // While this exception unwinds the scope, the closing EndUpdate raises a second one. Letting
    // that out of the destructor would end the program through std::terminate, so it is dropped
    // and the first one arrives.
    throw Exception(u"the scope's own failure");
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), u"the scope's own failure");
  }
  // The count going from 1 to 2 shows that the batch was closed during unwinding too.
  EXPECT_EQ(Object.Processed, 2);
  EXPECT_FALSE(Object.IsUpdating());
}

}  // namespace
