// The presentation's copy, cut and paste through the clipboard access object, on a real undo
// stack and the class library's clipboard service (the fake service; a factory of our own
// where the clipboard refuses or raises).
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <thread>

#include "FMX.Platform.Fakes.h"
#include "KV.Clipboard.Linux.h"
#include "KV.UndoStack.h"
#include "LM.PresentationsClipbrd.h"
#include "ModelTestSupport.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

Ref<IkvClipboard> RefusingClipboard() { return nullptr; }
Ref<IkvClipboard> RaisingClipboard() { throw Exception(u"the clipboard service is gone"); }

class PresentationClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    InitClipboardLinux();
    SetPresentationClipboardAccess(&Access);
    P = SC.List()->CreatePresentation(ptPresentation);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    S1 = AddSlide(P, u"S1");
    S2 = AddSlide(P, u"S2");
    S1->InitUndoStackInfo(Stack);
    S2->InitUndoStackInfo(Stack);
    P->SetCurrentSlideLow(S1);
    Base1 = Count(S1);
    Base2 = Count(S2);
  }
  void TearDown() override {
    SetPresentationClipboardAccess(nullptr);
    InitClipboardLinux();
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  // An element of the slide at (X, Y), selected when asked.
  TkvSlideElement* Add(TkvSlide* S, const String& UID, float X, float Y, bool Select) {
    TkvSlideElement* E = S->CreateElement(etImage, -1);
    E->SetUID(UID);
    E->SetPositionLow(X, Y, 0.2f, 0.1f);
    if (Select) E->SetSelected(true);
    return E;
  }
  // Marks the slide selected as redoing the operator's selection of it does.
  void SelectSlide(TkvSlide* S) {
    S->BeginUndoLog(false, u"sl-select", u"Slide Selection");
    Ref<IkvUndoActionPropSet> A;
    ASSERT_TRUE(S->CreateUndoAction(u"sl-select", u"Slide Selection", A));
    A->PropSet()->SetPropertyValue(u"sl-selected-before", dtBoolean, Variant(false));
    A->PropSet()->SetPropertyValue(u"sl-selected-after", dtBoolean, Variant(true));
    S->EndUndoLog();
    ASSERT_TRUE(Stack->Undo());
    ASSERT_TRUE(Stack->Redo());
    ASSERT_TRUE(S->Selected());
  }
  static int32_t Count(TkvSlide* S) { return S->ElementList()->Count(); }
  static TkvSlideElement* Last(TkvSlide* S) { return S->ElementList()->Items(Count(S) - 1); }
  // Whether the presentation's lock is free for another thread.
  bool LockFree() {
    bool Free = false;
    std::thread([&] {
      Free = P->TryLock();
      if (Free) P->UnLock();
    }).join();
    return Free;
  }

  TFakePlatform Platform;
  TFakeClipboardService& Fake = *Platform.Clipboard;
  TkvPresentationClipboardAccess Access;
  TModelController SC;
  TkvPresentation* P = nullptr;
  Ref<IkvUndoStack> Stack;
  TkvSlide* S1 = nullptr;
  TkvSlide* S2 = nullptr;
  // The elements a new slide has of itself.
  int32_t Base1 = 0, Base2 = 0;
};

TEST_F(PresentationClipboard, PastedElementsAreOneStepAndASecondPasteMovesOffTheFirst) {
  SelectSlide(S1);
  TkvSlideElement* E = Add(S1, u"PIC", 0.1f, 0.2f, true);
  Add(S1, u"OTHER", 0.5f, 0.5f, false);

  // Without the clipboard access nothing is offered and nothing happens.
  SetPresentationClipboardAccess(nullptr);
  EXPECT_FALSE(P->CanCopySelectedElements());
  EXPECT_FALSE(P->CanCopySelectedSlides());
  EXPECT_FALSE(P->CopySelectedElementsToClipboard());
  P->CutSelectedElementsToClipboard();
  EXPECT_EQ(Count(S1), Base1 + 2);
  EXPECT_EQ(Fake.SetFormatsCalls, 0);
  SetPresentationClipboardAccess(&Access);

  E->SetSelected(false);
  EXPECT_FALSE(P->CanCopySelectedElements()) << "no selected element";
  EXPECT_TRUE(P->CanCopySelectedSlides());
  E->SetSelected(true);
  ASSERT_TRUE(P->CanCopySelectedElements());
  EXPECT_FALSE(P->CanPasteElements()) << "nothing held yet";

  const String CaptionBefore = Stack->UndoCaption();
  const int32_t ActionsBefore = Stack->ActionCount();
  ASSERT_TRUE(P->CopySelectedElementsToClipboard());
  EXPECT_EQ(Stack->ActionCount(), ActionsBefore) << "the copy logs nothing";
  EXPECT_EQ(Stack->UndoCaption(), CaptionBefore);
  EXPECT_TRUE(Stack->CanAdd()) << "the block on new actions is lifted";
  EXPECT_TRUE(LockFree());
  ASSERT_NE(Access.PresentationRef(), nullptr);
  EXPECT_EQ(Access.PasteItem(), piSelectedElements);
  TkvSlide* Held = Access.PresentationRef()->CurrentSlide();
  ASSERT_NE(Held, nullptr);
  EXPECT_EQ(Held->UID(), u"S1");

  // Two pastes into the second slide: the second copy lies 0.025 right and down of the first.
  P->SetCurrentSlideLow(S2);
  ASSERT_TRUE(P->CanPasteElements());
  P->PasteElements(false);
  ASSERT_EQ(Count(S2), Base2 + 1);
  TkvSlideElement* First = Last(S2);
  EXPECT_FLOAT_EQ(First->Dims().Left, 0.1f);
  EXPECT_FLOAT_EQ(First->Dims().Top, 0.2f);
  EXPECT_NE(First->UID(), u"PIC") << "a copy bears a uid of its own";
  EXPECT_EQ(Stack->UndoCaption(), u"Paste Element(s)");
  P->PasteElements(true);
  ASSERT_EQ(Count(S2), Base2 + 2);
  EXPECT_NEAR(Last(S2)->Dims().Left, 0.125f, 1e-6);
  EXPECT_NEAR(Last(S2)->Dims().Top, 0.225f, 1e-6);
  EXPECT_FLOAT_EQ(First->Dims().Left, 0.1f) << "the first copy stays";
  // Pasting onto the source itself moves the copy off the original as well.
  P->SetCurrentSlideLow(S1);
  P->PasteElements(false);
  ASSERT_EQ(Count(S1), Base1 + 3);
  EXPECT_NEAR(Last(S1)->Dims().Left, 0.125f, 1e-6);
  EXPECT_FALSE(E->Selected()) << "the target's selection is cleared first";

  // Each paste is one undo step.
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Count(S1), Base1 + 2);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Count(S2), Base2 + 1);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Count(S2), Base2);
}

TEST_F(PresentationClipboard, HeldSlidesAreNoElementsToPaste) {
  SelectSlide(S1);
  Add(S1, u"PIC", 0.1f, 0.2f, true);
  ASSERT_TRUE(P->CopySelectedSlidesToClipboard());
  EXPECT_EQ(Access.PasteItem(), piSelectedSlides);
  EXPECT_EQ(Access.PresentationRef()->SlideCount(), 1) << "only the selected slide";
  EXPECT_TRUE(Access.ValidPaste());
  P->SetCurrentSlideLow(S2);
  EXPECT_FALSE(P->CanPasteElements());
  const int32_t Actions = Stack->ActionCount();
  P->PasteElements(false);
  EXPECT_EQ(Count(S2), Base2);
  EXPECT_EQ(Stack->ActionCount(), Actions);
  // Another program's copy ends the paste of elements too.
  SetPresentationClipboardAccess(&Access);
  P->SetCurrentSlideLow(S1);
  ASSERT_TRUE(P->CopySelectedElementsToClipboard());
  P->SetCurrentSlideLow(S2);
  EXPECT_TRUE(P->CanPasteElements());
  Fake.SetFormats({{u"CF_UNICODETEXT", TBytes{'x'}}});
  EXPECT_FALSE(P->CanPasteElements());
  P->PasteElements(false);
  EXPECT_EQ(Count(S2), Base2);
}

TEST_F(PresentationClipboard, AThemeElementHiddenOnTheTargetIsShownAndAVisibleOneGetsACopy) {
  SelectSlide(S1);
  TkvSlideElement* Source = Add(S1, u"TITLE", 0.3f, 0.4f, true);
  ASSERT_TRUE(Source->IsThemeType());
  ASSERT_TRUE(P->CopySelectedElementsToClipboard());
  P->SetCurrentSlideLow(S2);
  struct TCase {
    const char* What;
    bool HiddenOnTarget;
    int32_t Count;
  } Cases[] = {{"hidden: shown again with the source's settings", true, 1}, {"visible: a copy is added", false, 2}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    S2->ElementList()->Clear();
    TkvSlideElement* Own = Add(S2, u"TITLE", 0.7f, 0.8f, false);
    Own->SetHidden(C.HiddenOnTarget);
    ASSERT_EQ(Own->Hidden(), C.HiddenOnTarget);
    P->PasteElements(false);
    ASSERT_EQ(Count(S2), C.Count);
    // The hidden one is shown through the element now in its place.
    TkvSlideElement* Titled = S2->FindElementByUID(u"TITLE");
    ASSERT_NE(Titled, nullptr);
    EXPECT_FALSE(Titled->Hidden());
    TkvSlideElement* Pasted = C.HiddenOnTarget ? Titled : Last(S2);
    EXPECT_FLOAT_EQ(Pasted->Dims().Left, 0.3f);
    EXPECT_FLOAT_EQ(Pasted->Dims().Top, 0.4f);
    if (!C.HiddenOnTarget) {
      EXPECT_EQ(Titled, Own);
      EXPECT_FLOAT_EQ(Own->Dims().Left, 0.7f) << "the visible one is left alone";
      EXPECT_NE(Pasted->UID(), u"TITLE");
    }
  }
}

// Undoing a paste that showed a hidden theme element puts that element back hidden with its own
// settings (its values, its position, its master link); redoing shows the source's settings
// again. With a master the position is the master's.
TEST_F(PresentationClipboard, UndoingAPasteThatShowedAThemeElementPutsItsOwnSettingsBack) {
  SelectSlide(S1);
  TkvSlideElement* Source = Add(S1, u"TITLE", 0.3f, 0.4f, true);
  Source->SetStylePropertyValue(u"Element", u"Test_Setting", dtStr, Variant(String(u"pasted")));
  ASSERT_TRUE(P->CopySelectedElementsToClipboard());
  P->SetCurrentSlideLow(S2);
  TkvSlide* Master = AddSlide(P, u"M");
  TkvSlideElement* MasterTitle = Add(Master, u"TITLE", 0.1f, 0.1f, false);
  for (bool WithMaster : {false, true}) {
    SCOPED_TRACE(WithMaster);
    S2->ElementList()->Clear();
    TkvSlideElement* Own = Add(S2, u"TITLE", 0.7f, 0.8f, false);
    if (WithMaster) Own->SetMasterElement(MasterTitle);
    Own->SetHidden(true);
    Own->SetStylePropertyValue(u"Element", u"Test_Setting", dtStr, Variant(String(u"own")));
    Stack->Clear();
    const int32_t Before = Count(S2);
    auto Check = [&](bool Pasted) {
      TkvSlideElement* T = S2->FindElementByUID(u"TITLE");
      ASSERT_NE(T, nullptr);
      EXPECT_EQ(Count(S2), Before);
      EXPECT_EQ(T->Hidden(), !Pasted);
      EXPECT_EQ(T->GetStylePropertyValue(u"Element", u"Test_Setting").AsString(), Pasted ? u"pasted" : u"own");
      EXPECT_EQ(T->MasterElement(), WithMaster ? MasterTitle : nullptr);
      if (!WithMaster) {
        EXPECT_FLOAT_EQ(T->Dims().Left, Pasted ? 0.3f : 0.7f);
        EXPECT_FLOAT_EQ(T->Dims().Top, Pasted ? 0.4f : 0.8f);
      }
    };
    P->PasteElements(false);
    Check(true);
    ASSERT_TRUE(Stack->Undo());
    Check(false);
    ASSERT_TRUE(Stack->Redo());
    Check(true);
  }
}

TEST_F(PresentationClipboard, APositionTooLargeToMoveStaysWhereItIs) {
  // 0.025 is lost in single precision at 1e9: the copy cannot move off the element there.
  SelectSlide(S1);
  Add(S1, u"FAR", 1e9f, 1e9f, true);
  ASSERT_TRUE(P->CopySelectedElementsToClipboard());
  P->SetCurrentSlideLow(S2);
  Add(S2, u"THERE", 1e9f, 1e9f, false);
  P->PasteElements(false);
  ASSERT_EQ(Count(S2), Base2 + 2);
  EXPECT_EQ(Last(S2)->Dims().Left, 1e9f);
  EXPECT_EQ(Last(S2)->Dims().Top, 1e9f);
}

TEST_F(PresentationClipboard, AClipboardThatRefusesOrRaisesLeavesUndoWorkingAndACutDeletesNothing) {
  SelectSlide(S1);
  Add(S1, u"PIC", 0.1f, 0.2f, true);
  Add(S1, u"PIC2", 0.3f, 0.2f, true);
  ASSERT_TRUE(P->CopySelectedElementsToClipboard());
  ASSERT_NE(Access.PresentationRef(), nullptr);

  TkvClipboard::RegisterDefaultCreateMethod(&RefusingClipboard);
  EXPECT_FALSE(P->CopySelectedElementsToClipboard());
  EXPECT_EQ(Access.PresentationRef(), nullptr) << "the held copy is dropped";
  P->CutSelectedElementsToClipboard();
  EXPECT_EQ(Count(S1), Base1 + 2) << "a cut the clipboard did not take deletes nothing";
  EXPECT_TRUE(Stack->CanAdd());
  EXPECT_TRUE(LockFree());

  TkvClipboard::RegisterDefaultCreateMethod(&RaisingClipboard);
  EXPECT_THROW(P->CopySelectedSlidesToClipboard(), Exception);
  EXPECT_THROW(P->CutSelectedElementsToClipboard(), Exception);
  EXPECT_EQ(Count(S1), Base1 + 2);
  EXPECT_TRUE(Stack->CanAdd()) << "a copy that raised lifted its block";
  EXPECT_TRUE(LockFree());
  // Undo still logs.
  Add(S1, u"NEW", 0.6f, 0.6f, false);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Count(S1), Base1 + 2);

  // With a clipboard that takes the copy the cut deletes the selected elements.
  InitClipboardLinux();
  P->CutSelectedElementsToClipboard();
  EXPECT_EQ(Count(S1), Base1);
  ASSERT_NE(Access.PresentationRef(), nullptr);
  EXPECT_EQ(Access.PresentationRef()->CurrentSlide()->ElementList()->Count(), Base1 + 2);
  P->SetCurrentSlideLow(S2);
  P->PasteElements(false);
  EXPECT_EQ(Count(S2), Base2 + 2);
}

}  // namespace
