// The editor's work on a slide's elements through a controller painting on real GL (llvmpipe)
// with a real undo stack: focus and the caret, selection steps, hiding what is focused.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestMediaLog;
using lmrtest::TTestMediaResource;
using lmrtest::TTestRenderer;

class TEditController : public lmrtest::TModelController {
 public:
  explicit TEditController(TTestRenderer* Renderer) : TModelController(Renderer) {}
  // A target of Width x Height with the output filling it.
  void SetSizes(int32_t Width, int32_t Height) {
    FTargetSize = TRect(0, 0, Width, Height);
    FRenderer->FContext->Resize(float(Width), float(Height), 1);
    TTestShowController::SetOutputSize(FTargetSize);
    FRenderer->FContext->GetDims()->SetOutputSize(TkvVectorRectF(TPointF(0, 0), float(Width), float(Height)));
  }
};

class SlideEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    SC.SetSizes(640, 360);
    P = SC.List()->CreatePresentation(ptPresentation);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    S = AddSlide(P, u"S");
    S->InitUndoStackInfo(Stack);
  }
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  TkvSlideElement* Add(TkvSlideElementType Type, const String& UID, float X = 0.1f, float Y = 0.1f, float W = 0.2f,
                       float H = 0.2f) {
    TkvSlideElement* E = S->CreateElement(Type, -1);
    E->SetUID(UID);
    E->SetPositionLow(X, Y, W, H);
    return E;
  }
  // Gives E background data that records what reaches it.
  std::shared_ptr<TTestMediaLog> Watch(TkvSlideElement* E) {
    auto* R = new TTestMediaResource(rtImage, E->UID());
    E->BackgroundPainter()->SetResource(R);
    E->AddMasterOverride(mofBackground, false);
    E->BackgroundPainter()->InitResourceData();
    EXPECT_NE(E->BackgroundPainter()->ResourceData(), nullptr);
    auto Log = R->Log();
    Log->Taken();
    return Log;
  }
  // Which of Elements are focused, selected: "A B".
  static std::string Who(const std::vector<TkvSlideElement*>& Elements, bool Focus) {
    std::string R;
    for (TkvSlideElement* E : Elements)
      if (Focus ? E->Focused() : E->Selected()) R += (R.empty() ? "" : " ") + UTF16ToUTF8(E->UID());
    return R;
  }
  std::string Caret() const { return SC.CaretElement() ? UTF16ToUTF8(SC.CaretElement()->UID()) : "none"; }

  TTestRenderer Renderer;
  TEditController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  Ref<IkvUndoStack> Stack;
};

TEST_F(SlideEditing, FocusUnfocusesTheSiblingsAndMovesTheCaret) {
  TkvSlideElement* A = Add(etText, u"A");
  TkvSlideElement* B = Add(etText, u"B");
  TkvSlideElement* Photo = Add(etImage, u"PHOTO");
  auto Log = Watch(Photo);
  const std::vector<TkvSlideElement*> All{A, B, Photo};
  struct Step {
    TkvSlideElement* Element;
    bool Focus;
    const char* Focused;
    const char* Caret;
  } Steps[] = {
      {A, true, "A", "A"},
      {B, true, "B", "B"},
      // A picture takes focus without a caret; the text that lost focus gave its caret up.
      {Photo, true, "PHOTO", "none"},
      {A, true, "A", "A"},
      {A, false, "", "none"},
  };
  for (const Step& St : Steps) {
    St.Element->SetFocused(St.Focus);
    SCOPED_TRACE(UTF16ToUTF8(St.Element->UID()) + (St.Focus ? " focused" : " unfocused"));
    EXPECT_EQ(Who(All, true), St.Focused);
    EXPECT_EQ(Caret(), St.Caret);
  }
  EXPECT_EQ(Log->Taken(), (std::vector<std::string>{"Focused", "Unfocused"}));

  // The type the slide reports is that of the one selected element while it is focused.
  B->SetSelected(true);
  EXPECT_EQ(S->FocusedType(), etNone);
  B->SetFocused(true);
  EXPECT_TRUE(B->TextFocused() == B->HasTextData());
  EXPECT_EQ(S->FocusedType(), etText);
  EXPECT_TRUE(S->SelectedTypes().Contains(etText));
  S->UnFocusElements();
  EXPECT_EQ(Who(All, true), "");
  EXPECT_EQ(Caret(), "none");

  // In the theme editor a theme's own element takes focus without a caret, another with it.
  SC.SetThemeEditor(true);
  TkvSlideElement* Title = Add(etText, u"TITLE");
  ASSERT_TRUE(Title->IsThemeType());
  Title->SetFocused(true);
  EXPECT_TRUE(Title->Focused());
  EXPECT_EQ(Caret(), "none");
  A->SetFocused(true);
  EXPECT_FALSE(Title->Focused());
  EXPECT_EQ(Caret(), "A");
  A->SetFocused(false);
  SC.SetThemeEditor(false);
}

TEST_F(SlideEditing, SelectionsShareOneStepFocusesEachTheirOwn) {
  TkvSlideElement* A = Add(etText, u"A");
  TkvSlideElement* B = Add(etText, u"B");
  TkvSlideElement* C = Add(etImage, u"C");
  auto Log = Watch(C);
  const std::vector<TkvSlideElement*> All{A, B, C};
  Stack->Clear();
  for (TkvSlideElement* E : All) E->SetSelected(true);
  EXPECT_EQ(Log->Taken(), std::vector<std::string>{"Selected"});
  EXPECT_EQ(Stack->UndoCaption(), u"Element Selection");
  const int32_t Actions = Stack->ActionCount();
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Who(All, false), "");
  EXPECT_FALSE(Stack->CanUndo()) << "three selections are one step";
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(Who(All, false), "A B C");
  EXPECT_EQ(Stack->ActionCount(), Actions) << "nothing is logged while undoing";
  EXPECT_EQ(Log->Taken(), (std::vector<std::string>{"Unselected", "Selected"}));

  // Setting what is already set is no step.
  A->SetSelected(true);
  EXPECT_EQ(Stack->ActionCount(), Actions);

  Stack->Clear();
  A->SetFocused(true);
  B->SetFocused(true);
  EXPECT_EQ(Stack->UndoCaption(), u"Element Focus");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Who(All, true), "A");
  EXPECT_EQ(Caret(), "A");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Who(All, true), "");
  EXPECT_EQ(Caret(), "none");
  EXPECT_FALSE(Stack->CanUndo()) << "each focus is its own step";
  ASSERT_TRUE(Stack->Redo());
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(Who(All, true), "B");
  EXPECT_EQ(Caret(), "B");
}

TEST_F(SlideEditing, SelectingOneElementExtendsTheSelectionStepUntilAnotherCommand) {
  TkvSlideElement* A = Add(etText, u"A");
  TkvSlideElement* B = Add(etText, u"B");
  const std::vector<TkvSlideElement*> All{A, B};
  B->SetInternalSelected(true);
  Stack->Clear();
  S->SelectSingleElement(A);
  S->SelectSingleElement(B);
  EXPECT_EQ(Who(All, false), "B");
  EXPECT_FALSE(B->InternalSelected());
  EXPECT_EQ(Stack->UndoCaption(), u"Element Selection");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Who(All, false), "");
  EXPECT_FALSE(Stack->CanUndo()) << "two single selections are one step";
  ASSERT_TRUE(Stack->Redo());

  // A move in between: the next selection is a step of its own.
  B->SetPosition(0.3f, 0.3f, 0.2f, 0.2f);
  S->SelectSingleElement(A);
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Who(All, false), "B");
  EXPECT_NEAR(B->X(), 0.3f, 1e-6f);

  // Unselecting everything is its own step.
  Stack->Clear();
  S->UnSelectElements();
  EXPECT_EQ(Who(All, false), "");
  EXPECT_EQ(Stack->UndoCaption(), u"Unselect Elements");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Who(All, false), "B");
}

TEST_F(SlideEditing, HidingAFocusedSelectedElementLetsBothGo) {
  TkvSlideElement* A = Add(etText, u"A");
  auto Log = Watch(A);
  A->SetSelected(true);
  A->SetFocused(true);
  ASSERT_EQ(Caret(), "A");
  Log->Taken();
  Stack->Clear();
  A->SetHidden(true);
  EXPECT_FALSE(A->Focused());
  EXPECT_FALSE(A->Selected());
  EXPECT_EQ(Caret(), "none");
  EXPECT_EQ(Log->Taken(), (std::vector<std::string>{"KillFocus", "Unfocused", "Unselected", "HiddenChanged"}));
  // One step, which shows the element again.
  EXPECT_EQ(Stack->UndoCaption(), u"Set Hidden");
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(A->Hidden());
  EXPECT_FALSE(Stack->CanUndo());
  EXPECT_EQ(Log->Taken(), std::vector<std::string>{"HiddenChanged"});

  // Going back to the master's visibility also takes the focus.
  A->SetFocused(true);
  Log->Taken();
  A->ResetHidden();
  EXPECT_FALSE(A->Focused());
  EXPECT_EQ(Log->Taken(), (std::vector<std::string>{"KillFocus", "Unfocused", "HiddenChanged"}));
}

}  // namespace
