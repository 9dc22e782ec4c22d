// Duplicating slides: a slide taking another's content under its own uid and row id, and the
// presentation's add-or-duplicate command with its selection, current slide and undo step.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <string>

#include "KV.UndoStack.h"
#include "LM.PresentationsLoaderOps.h"
#include "ModelTestSupport.h"
#include "System.SysUtils.h"

namespace {

using lmrtest::AddSlide;

// A presentation of five slides "S1".."S5", each with a text element "E1".."E5" of its own.
class SlideDuplicate : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptPresentation);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    for (int I = 1; I <= 5; ++I) {
      TkvSlide* S = AddSlide(P, u"S" + IntToStr(I));
      S->SetRowID(100 + I);
      S->InitUndoStackInfo(Stack);
      TkvPresentationsLoaderOps::CreateTextElement(S, u"E" + IntToStr(I));
    }
    Stack->Clear();
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  // Per slide its own element's uid, "*" after a selected slide: "E1 E2* ...".
  std::string Slides() const {
    std::string R;
    for (int32_t I = 0; I < P->SlideList()->Count(); ++I) {
      TkvSlide* S = P->SlideList()->Items(I);
      R += (R.empty() ? "" : " ") + (S->ElementCount() > 2 ? UTF16ToUTF8(S->Elements(2)->UID()) : std::string("?"));
      if (S->Selected()) R += "*";
    }
    return R;
  }

  lmrtest::TModelController SC;
  TkvPresentation* P = nullptr;
  Ref<IkvUndoStack> Stack;
};

TEST_F(SlideDuplicate, ACopyTakesTheContentAndKeepsItsIdentity) {
  TkvSlide* Src = P->SlideList()->Items(0);
  TkvSlide* Dest = P->SlideList()->Items(4);
  Src->SetStylePropertyValue(u"SlideAdvance", u"Delay", dtInt, Variant(7));
  TkvPresentation* Theme = new TkvPresentation(P->Themes(), ptPresentationTheme);
  TkvSlide* Master = AddSlide(Theme, u"TITLE");
  Master->AddChildSlide(Src);
  Dest->CopySlide(Src);
  EXPECT_EQ(UTF16ToUTF8(Dest->UID()), "S5");
  EXPECT_EQ(Dest->RowID(), 105);
  EXPECT_EQ(Dest->ElementCount(), Src->ElementCount());
  EXPECT_EQ(UTF16ToUTF8(Dest->Elements(2)->UID()), "E1");
  EXPECT_EQ(Dest->GetStylePropertyValue(u"SlideAdvance", u"Delay").AsInteger(), 7);
  EXPECT_EQ(Dest->MasterSlide(), Master) << "the theme link comes along";
  EXPECT_FALSE(P->Loading());
  EXPECT_FALSE(Dest->IsUpdating());
}

TEST_F(SlideDuplicate, DuplicatingPutsCopiesAfterTheLastSelectedAndSelectsThemAlone) {
  P->SetCurrentSlideNumLow(2);
  P->SlideList()->Items(3)->SetSelected(true);
  Stack->Clear();
  ASSERT_EQ(Slides(), "E1 E2* E3 E4* E5");
  TkvSlide* Last = P->AddSlide(true);
  EXPECT_EQ(Slides(), "E1 E2 E3 E4 E2* E4* E5");
  EXPECT_EQ(P->CurrentSlide(), Last);
  EXPECT_EQ(P->CurrentSlideNum(), 6);
  EXPECT_EQ(P->SlideList()->IndexOf(Last), 5);
  EXPECT_NE(Last->UID(), u"S4") << "a copy is a slide of its own";
  // One undo step takes both copies away and brings the selection and current slide back.
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Slides(), "E1 E2* E3 E4* E5");
  EXPECT_EQ(P->CurrentSlideNum(), 2);
  EXPECT_FALSE(Stack->CanUndo());
}

TEST_F(SlideDuplicate, AddingPutsANewSlideAfterTheCurrentOne) {
  P->SetCurrentSlideNumLow(3);
  P->SlideList()->Items(0)->SetSelected(true);
  TkvSlide* New = P->AddSlide(false);
  EXPECT_EQ(P->SlideList()->IndexOf(New), 3);
  EXPECT_EQ(P->CurrentSlide(), New);
  EXPECT_EQ(P->SlideList()->SelectedCount(), 1) << "only the new current slide";
  // Duplicating with nothing but the current slide selected copies the current slide.
  P->SetCurrentSlideNumLow(2);
  TkvSlide* Copy = P->AddSlide(true);
  EXPECT_EQ(P->SlideList()->IndexOf(Copy), 2);
  EXPECT_EQ(UTF16ToUTF8(Copy->Elements(2)->UID()), "E2");
}

}  // namespace
