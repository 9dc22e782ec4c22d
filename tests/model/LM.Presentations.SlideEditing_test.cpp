// The editor's work on a slide's elements through a controller painting on real GL (llvmpipe)
// with a real undo stack: focus and the caret, selection steps, hiding what is focused.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Surfaces.h"
#include "KV.DebugInspector.h"
#include "KV.UndoStack.h"
#include "LM.PresentationsUndo.h"
#include "LM.PresentationsWinResponder.h"
#include "ModelTestSupport.h"
#include "TestMediaKind.h"
#include "TestShowController.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TTestMediaLog;
using lmrtest::TTestMediaResource;
using lmrtest::TTestRenderer;

// What painters of the tagged kind below were asked, as "<tag> <call>", and how they answer:
// the painter tagged Handler handles every event (and offers a drop effect); the call that
// reads ThrowOn raises.
struct TPainterTrace {
  // Entries from every painter that shares the trace, in the order the calls arrived, so one
  // string comparison checks both who was asked and in what order.
  std::vector<std::string> Calls;
  // Matched against the whole tag. The empty default equals none of the tags the tests use, so no
  // painter handles anything until a test names one.
  std::string Handler;
  // Compared with the complete entry, such as "fg Focused". An entry always contains the space
  // between tag and call, so the empty default can't match and nothing is raised.
  std::string ThrowOn;
  // Whether the handler's content claims the points it is asked about.
  bool ClaimHits = true;
  // The entry is stored before the exception is raised, so the failing call itself still shows up
  // in Taken. AFailingPainterLeavesNoBatchOrStepOpen relies on that to see where the round
  // stopped.
  void Add(const std::string& Tag, const std::string& Call) {
    Calls.push_back(Tag + " " + Call);
    if (Tag + " " + Call == ThrowOn) throw Exception(u"painter fault");
  }
  // Empties the list as it reads it, so each check sees only what happened since the previous one.
  // Tests also call it and drop the result, to discard calls made while setting a case up.
  std::string Taken() {
    std::string R;
    for (const std::string& C : Calls) R += (R.empty() ? "" : ", ") + C;
    Calls.clear();
    return R;
  }
};

// Resource data that stands behind one painter and turns each call into a trace entry. The
// overrides with an answer give the one Log returns, namely whether this tag is the trace's
// current handler; the focus, selection and drag-leave notifications have no answer and are only
// recorded.
class TTaggedData : public TkvShowResourceData {
 public:
  TTaggedData(const Ref<IkvShowResourceDataList>& Owner, std::string Tag, TPainterTrace* Trace)
      : TkvShowResourceData(Owner), FTag(std::move(Tag)), FTrace(Trace) {}
  // Looked up at the time of the call, not when the data is made, so a test can move the handler
  // from painter to painter between cases without rebuilding any data.
  bool Handles() const { return FTrace->Handler == FTag; }
  bool KeyDown(uint16_t&, TShiftState) override { return Log("KeyDown"); }
  bool MouseDown(TMouseButton, TShiftState, TPointF, TCursor&) override { return Log("MouseDown"); }
  bool MouseMove(TShiftState, TPointF, TCursor&) override { return Log("MouseMove"); }
  bool MouseUp(TMouseButton, TShiftState, TPointF, TCursor&) override { return Log("MouseUp"); }
  // Log stands on the left of the && so that the question is recorded even when ClaimHits is off.
  // With ClaimHits off the handler answers 0 as well, which leaves the element's own rectangle as
  // the only way to be hit.
  int32_t HitTest(TPointF) override { return Log("HitTest") && FTrace->ClaimHits ? 1 : 0; }
  // DragOver returns nothing, so the answer travels in Effect: nonzero from the handler, 0 from
  // the others. The value is written on every call, which overwrites whatever an earlier painter
  // left there.
  void DragOver(IkvDataObject*, TPointF, uint32_t& Effect) override { Effect = Log("DragOver") ? 4 : 0; }
  bool DragDrop(IkvDataObject*, TPointF) override { return Log("DragDrop"); }
  void DragLeave() override { Log("DragLeave"); }
  bool ContextPopup(TPointF&, TPopupMenu*) override { return Log("ContextPopup"); }
  void FocusChanged(bool Focused) override { Log(Focused ? "Focused" : "Unfocused"); }
  void SelectedChanged(bool Selected) override { Log(Selected ? "Selected" : "Unselected"); }

 private:
  // Add may raise for the entry named in ThrowOn; in that case no answer is returned and the
  // exception goes up through the painter's caller.
  bool Log(const std::string& Call) {
    FTrace->Add(FTag, Call);
    return Handles();
  }
  std::string FTag;
  // Borrowed, not owned: it points at a trace that a test keeps as a local variable and that
  // several painters write to.
  TPainterTrace* FTrace;
};

// Resource whose only content is its tag. A painter that holds it gets TTaggedData through
// CreateResourceData when InitResourceData runs.
class TTaggedResource : public TkvShowResource {
 public:
  TTaggedResource(std::string Tag, TPainterTrace* Trace) : FTag(std::move(Tag)), FTrace(Trace) {
    SetResourceType(rtImage);
  }
  // The tag is what tells two of these resources apart. Painters with equal content share one data
  // object, as the volume test below shows, so "fg" and "bg", or "L-fg" and "U-fg", must hash
  // differently for each painter to answer for itself.
  void UpdateDataHash(uint32_t& Hash) override { FNVHashUpdateResourceString(UTF8ToUTF16(FTag), Hash); }
  // The data is made for the controller's own data list and is given the hash it was requested
  // under before it takes over this resource.
  TkvShowResourceData* CreateResourceData(uint32_t ADataHash) override {
    auto* D = new TTaggedData(ShowController()->ResourceDataList(), FTag, FTrace);
    D->SetDataHash(ADataHash);
    D->Assign(this);
    return D;
  }

 private:
  std::string FTag;
  TPainterTrace* FTrace;
};

// Fixture with one presentation, one slide and an undo stack on a controller that has a renderer.
// The slide starts out with two elements of its own, BACKGROUND and AUDIO; those a test adds come
// after them and lie on top.
class SlideEditing : public ::testing::Test {
 protected:
  // The size fixes the arithmetic of the whole fixture: positions are fractions of the slide, so x
  // 0.1 is 64 screen units and y 0.1 is 36. The stack is given to the list, the presentation and
  // the slide, and setup leaves its own entries in place, which is why tests that count steps call
  // Stack->Clear first.
  void SetUp() override {
    SC.SetSizes(640, 360);
    P = SC.List()->CreatePresentation(ptPresentation);
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
    S = AddSlide(P, u"S");
    S->InitUndoStackInfo(Stack);
  }
  // Cuts the links in both directions, from the stack to the presentation that owns it and from
  // the list to the stack, while the presentation and the controller still exist. The members are
  // destroyed only after this.
  void TearDown() override {
    Stack->SetOwner(nullptr);
    SC.List()->SetUndoStack(nullptr);
  }
  // Places the element in fractions of the slide. The defaults give a box from (64, 36) that is
  // 128 wide and 72 high, the same for each call, so elements added without a position lie exactly
  // on top of each other.
  TkvSlideElement* Add(TkvSlideElementType Type, const String& UID, float X = 0.1f, float Y = 0.1f, float W = 0.2f,
                       float H = 0.2f) {
    TkvSlideElement* E = S->CreateElement(Type, -1);
    E->SetUID(UID);
    E->SetPositionLow(X, Y, W, H);
    return E;
  }
  // Gives E background (or foreground) data that records what reaches it.
  std::shared_ptr<TTestMediaLog> Watch(TkvSlideElement* E, bool Foreground = false) {
    // The resource is named after the element's UID, so two watched elements don't end up with one
    // shared data object. The log is emptied before it is returned, which keeps the calls made
    // while attaching the data out of the test's expectations.
    auto* R = new TTestMediaResource(rtImage, E->UID());
    TkvElementPainter* Painter = Foreground ? E->ForegroundPainter() : E->BackgroundPainter();
    Painter->SetResource(R);
    E->AddMasterOverride(Foreground ? mofForeground : mofBackground, false);
    Painter->InitResourceData();
    EXPECT_NE(Painter->ResourceData(), nullptr);
    auto Log = R->Log();
    Log->Taken();
    return Log;
  }
  // Which of Elements are focused, selected: "A B".
  static std::string Who(const std::vector<TkvSlideElement*>& Elements, bool Focus) {
    // Lists names in the order of Elements, not in the order they were focused or selected. With
    // Focus true, more than one name in the result would mean that siblings kept their focus.
    std::string R;
    for (TkvSlideElement* E : Elements)
      if (Focus ? E->Focused() : E->Selected()) R += (R.empty() ? "" : " ") + UTF16ToUTF8(E->UID());
    return R;
  }
  // Asks the controller, not the elements: the caret is held in one place for the whole show, and
  // can therefore disagree with the elements' own focus flags if a change updates only one of
  // them.
  std::string Caret() const { return SC.CaretElement() ? UTF16ToUTF8(SC.CaretElement()->UID()) : "none"; }

  // Declared before SC because SC's initializer takes its address. Members are destroyed in
  // reverse order, so the controller is gone before the renderer it points to.
  TTestRenderer Renderer;
  lmrtest::TModelController SC{&Renderer};
  TkvPresentation* P = nullptr;
  TkvSlide* S = nullptr;
  Ref<IkvUndoStack> Stack;
};

// The steps build on each other, each starting from the focus the previous one left, so their
// order matters. Element flags and the controller's caret are checked after each step because they
// are separate state.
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
  // Steps three and four are the only ones that concern PHOTO: it gains focus, then loses it to A.
  // The last step unfocuses A and must not tell the picture a second time, which would add another
  // "Unfocused".
  EXPECT_EQ(Log->Taken(), (std::vector<std::string>{"Focused", "Unfocused"}));

  // The type the slide reports is that of the one selected element while it is focused.
  B->SetSelected(true);
  // Nothing is focused at this point, since the last step unfocused A. A selected element alone
  // doesn't give the slide a focused type.
  EXPECT_EQ(S->FocusedType(), etNone);
  B->SetFocused(true);
  EXPECT_FALSE(B->TextFocused()) << "focused, but without text data";
  EXPECT_EQ(S->FocusedType(), etText);
  EXPECT_TRUE(S->SelectedTypes().Contains(etText));
  S->UnFocusElements();
  EXPECT_EQ(Who(All, true), "");
  EXPECT_EQ(Caret(), "none");

  // In the theme editor a theme's own element takes focus without a caret, another with it.
  SC.SetThemeEditor(true);
  TkvSlideElement* Title = Add(etText, u"TITLE");
  // Guards the premise: the checks below mean something only if this element counts as a theme
  // type. A and B serve as the other kind, which gets the caret even in the theme editor.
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

// Covers the two ways out of the list: freed on the spot with logging disabled, and moved into an
// undo action that keeps the element alive. In both the controller must drop its caret, or it
// would go on pointing at an element the slide no longer has.
TEST_F(SlideEditing, TheCaretLeavesAnElementThatLeavesItsSlide) {
  TkvSlideElementList* L = S->ElementList();
  // Freed at once, as when no step can be logged.
  TkvSlideElement* A = Add(etText, u"A");
  A->SetFocused(true);
  ASSERT_EQ(Caret(), "A");
  L->UndoLogState()->DisableUndoLog();
  // A is a dangling pointer from here on, so only the count and the controller's caret are looked
  // at. The count is 0 and not 2 because the slide's own BACKGROUND and AUDIO go as well.
  L->ClearWithUndo();
  L->UndoLogState()->EnableUndoLog();
  EXPECT_EQ(S->ElementCount(), 0);
  EXPECT_EQ(Caret(), "none");
  // Kept by a step, which may be freed with the stack's history later.
  TkvSlideElement* B = Add(etText, u"B");
  B->SetFocused(true);
  ASSERT_EQ(Caret(), "B");
  // Made by hand instead of by a command, so the test itself holds the action that keeps B. B
  // stays alive while it is out of the list.
  Ref<IkvUndoActionPropSet> Keep = CreateElementListUndoAction(L->UndoObjectID(), u"keep");
  ASSERT_TRUE(L->MoveElementToUndo(B, Keep));
  EXPECT_EQ(Caret(), "none");
  // Puts B back into the slide's list before Keep is released at the end of the test.
  ASSERT_TRUE(L->RestoreElementFromUndo(Keep));
}

// Two grouping rules side by side. Consecutive selections merge into one step, so one undo clears
// A, B and C together; each focus stays separate, so undo walks back from B to A to nothing.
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
  // Taken after the three selections and compared again after undo and redo, and after a repeated
  // selection. Neither replaying a step nor setting an unchanged value may add an action.
  const int32_t Actions = Stack->ActionCount();
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Who(All, false), "");
  EXPECT_FALSE(Stack->CanUndo()) << "three selections are one step";
  ASSERT_TRUE(Stack->Redo());
  EXPECT_EQ(Who(All, false), "A B C");
  EXPECT_EQ(Stack->ActionCount(), Actions) << "nothing is logged while undoing";
  // The painter's data is told about changes made by undo and redo just as about direct ones: one
  // "Unselected" from the undo and one "Selected" from the redo.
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

// Single selections merge while they follow each other directly. Selecting A and then B is undone
// in one go to the state before A, not to A selected; a move in between ends the merging.
TEST_F(SlideEditing, SelectingOneElementExtendsTheSelectionStepUntilAnotherCommand) {
  TkvSlideElement* A = Add(etText, u"A");
  TkvSlideElement* B = Add(etText, u"B");
  const std::vector<TkvSlideElement*> All{A, B};
  // Leftover state that SelectSingleElement has to clear: afterwards B is selected in the normal
  // way and its internal selection is gone.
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
  // Takes back only the selection of A. B is selected again but stays at x 0.3, which shows that
  // the move before it remained a step of its own.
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

// Hiding has side effects on focus and selection, and they belong to the same command. Undo brings
// back only the visibility: A stays unfocused and unselected, so the data hears a single
// "HiddenChanged".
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
  // The order is part of the contract: focus goes first, then the selection, and the data learns
  // of the new visibility last.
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
  // A was focused again but not selected, since undoing SetHidden didn't restore the selection.
  // That is why "Unselected" is absent here, unlike in the first half.
  A->ResetHidden();
  EXPECT_FALSE(A->Focused());
  EXPECT_EQ(Log->Taken(), (std::vector<std::string>{"KillFocus", "Unfocused", "HiddenChanged"}));
}

// Gives each painter of E tagged data (Prefix and "shape", "fg", "bg").
void TagPainters(TkvSlideElement* E, TPainterTrace* Trace, const std::string& Prefix = "") {
  // The three tags share the prefix and differ in their ending, so every painter gets data of its
  // own. A test with two elements must pass different prefixes, or the trace could not tell them
  // apart.
  E->ShapePainter()->SetResource(new TTaggedResource(Prefix + "shape", Trace));
  E->ForegroundPainter()->SetResource(new TTaggedResource(Prefix + "fg", Trace));
  E->BackgroundPainter()->SetResource(new TTaggedResource(Prefix + "bg", Trace));
  E->AddMasterOverride(mofBackground, false);
  // The data objects must exist before any input is sent, since they are what records the calls.
  // The assertion inside the loop is possible because this helper returns void.
  for (TkvElementPainter* P : {E->ShapePainter(), E->ForegroundPainter(), E->BackgroundPainter()}) {
    P->InitResourceData();
    ASSERT_NE(P->ResourceData(), nullptr);
  }
}

// Drives one element through every kind of input and compares the exact list of painters asked.
// The order is shape, foreground, background; a handler ends the round, so the painters after it
// are missing from the expected string. DragLeave is the exception and reaches all three.
TEST_F(SlideEditing, InputIsOfferedToThePaintersInTheirOrder) {
  TkvSlideElement* E = Add(etText, u"T");
  TPainterTrace Trace;
  TagPainters(E, &Trace);
  // The middle of the element, so the point lies inside it whatever the operation. Only the
  // painters' answers decide the outcome.
  const TPointF At = E->ScreenDims().CenterPoint();
  // Maps the name used in the cases to a call on the element. Each entry reduces its operation to
  // handled or not: DragOver by a nonzero Effect, DragLeave to a fixed false because it has no
  // answer.
  const std::vector<std::pair<const char*, std::function<bool()>>> Ops = {
      {"KeyDown",
       [&] {
         uint16_t Key = 13;
         return E->KeyDown(Key, TShiftState());
       }},
      {"MouseDown",
       [&] {
         TCursor C = 0;
         return E->MouseDown(mbLeft, TShiftState(), At, C);
       }},
      {"MouseMove",
       [&] {
         TCursor C = 0;
         return E->MouseMove(TShiftState(), At, C);
       }},
      {"MouseUp",
       [&] {
         TCursor C = 0;
         return E->MouseUp(mbLeft, TShiftState(), At, C);
       }},
      {"ContextPopup",
       [&] {
         TPointF P = At;
         return E->ContextMenu(P, nullptr);
       }},
      {"HitTest", [&] { return E->HitTestContent(At); }},
      {"DragOver",
       [&] {
         uint32_t Effect = 0;
         E->DragOver(nullptr, At, Effect);
         return Effect != 0;
       }},
      {"DragDrop", [&] { return E->DragDrop(nullptr, At); }},
      {"DragLeave",
       [&] {
         E->DragLeave();
         return false;
       }},
  };
  // One row is an operation, whether the element is static, the tag that handles, the exact calls
  // expected and the result. An empty Asked means the element turned the input away without
  // consulting a painter. In the row MouseUp with handler "bg" the background would accept, but it
  // isn't asked, so the result is false.
  struct Case {
    const char* Op;
    bool Static;
    const char* Handler;
    const char* Asked;
    bool Handled;
  } Cases[] = {
      {"KeyDown", false, "", "shape KeyDown, fg KeyDown, bg KeyDown", false},
      // The background gets a key only when no other painter took it.
      {"KeyDown", false, "fg", "shape KeyDown, fg KeyDown", true},
      {"KeyDown", false, "bg", "shape KeyDown, fg KeyDown, bg KeyDown", true},
      {"KeyDown", true, "bg", "shape KeyDown, fg KeyDown, bg KeyDown", true},
      {"MouseDown", false, "", "shape MouseDown, fg MouseDown", false},
      {"MouseDown", false, "shape", "shape MouseDown", true},
      {"MouseMove", false, "", "shape MouseMove, fg MouseMove, bg MouseMove", false},
      {"MouseMove", false, "bg", "shape MouseMove, fg MouseMove, bg MouseMove", true},
      {"MouseUp", false, "bg", "shape MouseUp, fg MouseUp", false},
      // A static element takes no mouse down, move or up, but menus, hits and drops.
      {"MouseDown", true, "shape", "", false},
      {"MouseMove", true, "shape", "", false},
      {"MouseUp", true, "shape", "", false},
      {"ContextPopup", false, "bg", "shape ContextPopup, fg ContextPopup", false},
      {"ContextPopup", true, "fg", "shape ContextPopup, fg ContextPopup", true},
      {"HitTest", true, "bg", "shape HitTest, fg HitTest, bg HitTest", true},
      {"DragOver", false, "fg", "shape DragOver, fg DragOver", true},
      {"DragDrop", true, "", "shape DragDrop, fg DragDrop, bg DragDrop", false},
      {"DragLeave", false, "shape", "shape DragLeave, fg DragLeave, bg DragLeave", false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Op) + (C.Static ? " static" : "") + " handled by '" + C.Handler + "'");
    E->SetStaticElement(C.Static);
    Trace.Handler = C.Handler;
    // Drops anything recorded by the previous case or by switching the static flag, so that only
    // the operation itself is compared.
    Trace.Taken();
    bool Handled = false;
    // Names are compared by content. A name in Cases that matches no entry in Ops would run
    // nothing and leave Handled false with an empty trace, so new rows must use the exact
    // spelling.
    for (const auto& [Name, Run] : Ops)
      if (std::string(Name) == C.Op) Handled = Run();
    EXPECT_EQ(Trace.Taken(), C.Asked);
    EXPECT_EQ(Handled, C.Handled);
  }
}

// An exception from a painter passes through SetFocused and SetSelected to the caller. What both
// opened on the way, the controller's update batch and the logging of the undo action, must be
// closed again, or later changes would stay stuck inside it.
TEST_F(SlideEditing, AFailingPainterLeavesNoBatchOrStepOpen) {
  TkvSlideElement* E = Add(etText, u"T");
  TPainterTrace Trace;
  TagPainters(E, &Trace);
  for (const char* Call : {"Focused", "Selected"}) {
    SCOPED_TRACE(Call);
    // Lets the foreground fail. Notifications go to the background first, then the foreground,
    // then the shape, so the failure comes in the middle: one painter has been told and one is
    // never reached.
    Trace.ThrowOn = std::string("fg ") + Call;
    if (std::string(Call) == "Focused")
      EXPECT_THROW(E->SetFocused(true), Exception);
    else
      EXPECT_THROW(E->SetSelected(true), Exception);
    EXPECT_FALSE(SC.IsUpdating());
    EXPECT_EQ(E->LoggingUndoAction(), 0);
    // The background heard first, then the foreground's failure stopped the round.
    EXPECT_EQ(Trace.Taken(), std::string("bg ") + Call + ", fg " + Call);
  }
  // With the fault removed the element works as before: giving up focus and selection reaches all
  // three painters. Their order here, background first, differs from the order in which input is
  // offered, where the shape comes first.
  Trace.ThrowOn.clear();
  E->SetFocused(false);
  E->SetSelected(false);
  EXPECT_EQ(Trace.Taken(),
            "bg Unfocused, fg Unfocused, shape Unfocused, bg Unselected, fg Unselected, shape Unselected");
}

// A screen point is taken relative to the element's centre (250, 150), turned back by the
// painter's rotation, then mirrored in x if flipped. For 90 degrees, (200, 100) is (-50, -50) from
// the centre, turns back to (-50, 50) and lands at (0, 100); mirrored across the width of 100 it
// becomes (100, 100).
TEST_F(SlideEditing, PointsReachAPainterInItsOwnTurnedAndMirroredFrame) {
  // A square of 100 x 100 screen units at (200, 100).
  TkvSlideElement* E = Add(etImage, u"PHOTO", 200.0f / 640, 100.0f / 360, 100.0f / 640, 100.0f / 360);
  const TkvVectorRectF D = E->ScreenDims();
  // The cases are written in round numbers that hold only for a square of exactly 100 units, so
  // the test stops here if the fractions didn't produce one.
  ASSERT_NEAR(D.Width, 100, 1e-3);
  ASSERT_NEAR(D.Height, 100, 1e-3);
  TkvElementPainter* Bg = E->BackgroundPainter();
  struct Case {
    int32_t Rotation;
    bool Flipped;
    TPointF Screen, Painter;
  } Cases[] = {
      {0, false, {200, 100}, {0, 0}},
      {0, false, {300, 200}, {100, 100}},
      {0, true, {200, 100}, {100, 0}},
      {90, false, {200, 100}, {0, 100}},
      // Turned a quarter and mirrored, the top-left lands on the far side of the width.
      {90, true, {200, 100}, {100, 100}},
      {180, false, {210, 120}, {90, 80}},
      {-90, false, {200, 100}, {100, 0}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Rotation) + (C.Flipped ? " flipped" : ""));
    E->SetRotation(C.Rotation);
    Bg->SetIsFlipped(C.Flipped);
    // The painter reports its rotation within 0 to 359: -90 becomes (-90 + 360) % 360 = 270.
    ASSERT_EQ(Bg->PaintRotation(), (C.Rotation + 360) % 360);
    ASSERT_EQ(Bg->IsPaintFlipped(), C.Flipped);
    // A copy, because ScreenToResourceXY converts the point in place and the case's own value
    // should stay as written.
    TPointF P = C.Screen;
    E->ScreenToResourceXY(P, Bg);
    EXPECT_NEAR(P.X, C.Painter.X, 1e-3);
    EXPECT_NEAR(P.Y, C.Painter.Y, 1e-3);
  }
}

// A host window whose client area starts at (1000, 500) on the desktop.
class THostWindow : public TInterfacedObject, public IkvPresWinResponder {
 public:
  void ResetCursor() override {}
  // Together with ScreenToClient an exact inverse pair, differing only in the sign of the offset
  // (1000, 500). The large offset makes a missed or doubled conversion obvious in the result.
  TPointF ClientToScreen(const TPointF& Point) override { return TPointF(Point.X + 1000, Point.Y + 500); }
  TPointF ScreenToClient(const TPointF& Point) override { return TPointF(Point.X - 1000, Point.Y - 500); }
};

// A content point goes through two conversions, from content to the controller's units and from
// there to the desktop. The element's middle is (250, 150), so with the host's offset the expected
// point is (1250, 650).
TEST_F(SlideEditing, ContentPointsReachTheDesktopThroughTheHostWindow) {
  TkvSlideElement* E = Add(etImage, u"PHOTO", 200.0f / 640, 100.0f / 360, 100.0f / 640, 100.0f / 360);
  Watch(E, true);
  TkvElementPainter* Fg = E->ForegroundPainter();
  // The data's one content pixel spans the element: its middle is the element's middle.
  TPointF P(0.5f, 0.5f);
  E->ResourceXYToScreen(Fg, P);
  EXPECT_EQ(P.X, 0.5f) << "without a host window the point stays";
  Ref<THostWindow> Host = MakeRef<THostWindow>();
  // The controller gets a bare pointer while Host holds the reference. It is taken out again with
  // nullptr at the end of the test, before Host goes out of scope.
  SC.SetParentWinResponder(Host.get());
  E->ResourceXYToScreen(Fg, P);
  EXPECT_NEAR(P.X, 1000 + 250, 1e-3);
  EXPECT_NEAR(P.Y, 500 + 150, 1e-3);
  TPointF Q(0.5f, 0.5f);
  // Without a painter there is no content frame to convert from, so the point is left untouched
  // even though a host window is set.
  E->ResourceXYToScreen(nullptr, Q);
  EXPECT_EQ(Q.X, 0.5f);
  SC.SetParentWinResponder(nullptr);
}

// The point travels both ways through ContextMenu. On the way in (210, 130) is 10 and 30 units
// into a box of 100 showing one pixel, so the data sees (0.1, 0.3); on the way out its answer
// (0.5, 0.5) becomes (250, 150).
TEST_F(SlideEditing, AMenuPlaceComesBackInScreenUnits) {
  TkvSlideElement* E = Add(etImage, u"PHOTO", 200.0f / 640, 100.0f / 360, 100.0f / 640, 100.0f / 360);
  auto Log = Watch(E, true);
  // The data (1 x 1 content pixel) shows its menu at the middle of its content.
  auto* Data = dynamic_cast<lmrtest::TTestMediaData*>(E->ForegroundPainter()->ResourceData());
  ASSERT_NE(Data, nullptr);
  Data->SetAnswers(true, 0, 1, 0, TPointF(0.5f, 0.5f), {});
  // Input and output at once: the click goes in and the place for the menu comes back in the same
  // variable.
  TPointF P(210, 130);
  ASSERT_TRUE(E->ContextMenu(P, nullptr));
  EXPECT_NEAR(P.X, 250, 1e-3);
  EXPECT_NEAR(P.Y, 150, 1e-3);
  // The data saw the click in its own pixels.
  EXPECT_EQ(Log->Taken(), std::vector<std::string>{"ContextPopup 0.1,0.3"});
}

// The three elements share the centre (320, 180), which lets the single helper Turned compute
// expected points for all of them. Each turned check has a counterpart turned the other way, so a
// wrong sign in the rotation would fail.
TEST_F(SlideEditing, IntersectionFollowsTheTurnedElementAndItsRotateHandle) {
  // 200 x 100 screen units centred at (320, 180).
  TkvSlideElement* E = Add(etImage, u"PHOTO", 220.0f / 640, 130.0f / 360, 200.0f / 640, 100.0f / 360);
  TkvSlideElement* Audio = Add(etAudio, u"SOUND", 220.0f / 640, 130.0f / 360, 200.0f / 640, 100.0f / 360);
  // A box of one unit with its top-left corner at the given point, small enough to act as a point
  // for a function that takes rectangles.
  auto Dot = [](float X, float Y) { return TRectF(X, Y, X + 1, Y + 1); };
  // Unturned: the element grown by 4 units, and the rotate handle above it.
  const TkvVectorRectF Icon = E->RotateIconRect();
  ASSERT_FALSE(Icon.IsEmpty());
  const TPointF OnIcon = Icon.CenterPoint();
  ASSERT_LT(OnIcon.Y, 130 - 5) << "the handle lies clear of the element";
  EXPECT_TRUE(E->IntersectsWith(Dot(OnIcon.X, OnIcon.Y)));
  EXPECT_FALSE(Audio->IntersectsWith(Dot(OnIcon.X, OnIcon.Y))) << "audio has no rotate handle to hit";
  // The left and top edges at 220 and 130 move out to 216 and 126. A box starting at (218, 128)
  // therefore meets the grown element, while one from (214, 124) to (215, 125) ends before it.
  EXPECT_TRUE(E->IntersectsWith(Dot(218, 128)));
  EXPECT_FALSE(E->IntersectsWith(Dot(214, 124)));
  // Turned clockwise by 30 degrees, as it is painted: the far right corner moves down.
  E->SetRotation(30);
  const TPointF C(320, 180);
  // Because y grows downwards, this formula turns clockwise on the screen for positive degrees.
  auto Turned = [&](float X, float Y, float Degrees) {
    const float A = Degrees * kvDegToRad;
    return TPointF(C.X + (X - C.X) * std::cos(A) - (Y - C.Y) * std::sin(A),
                   C.Y + (X - C.X) * std::sin(A) + (Y - C.Y) * std::cos(A));
  };
  // The corner is (100, 50) from the centre. Turned by 30 degrees it comes to about (381.6,
  // 273.3); turned by -30 it would be near (431.6, 173.3), which the element doesn't cover.
  const TPointF Corner = Turned(420, 230, 30), Mirrored = Turned(420, 230, -30);
  EXPECT_TRUE(E->IntersectsWith(Dot(Corner.X - 0.5f, Corner.Y - 0.5f)));
  EXPECT_FALSE(E->IntersectsWith(Dot(Mirrored.X + 3, Mirrored.Y + 3)));
  // A narrow element turned a quarter clockwise carries its handle to its right, clear of it.
  TkvSlideElement* Tall = Add(etImage, u"TALL", 300.0f / 640, 130.0f / 360, 40.0f / 640, 100.0f / 360);
  const TPointF TallIcon = Tall->RotateIconRect().CenterPoint();
  Tall->SetRotation(90);
  const TPointF Right = Turned(TallIcon.X, TallIcon.Y, 90), Left = Turned(TallIcon.X, TallIcon.Y, -90);
  // Turned a quarter, the 40 by 100 element reaches from 270 to 370 in x, and to 374 when grown.
  // The handle has to lie beyond that, or the next check would hit the element's body and prove
  // nothing about the handle.
  ASSERT_GT(Right.X, 320 + 50 + 4);
  EXPECT_TRUE(Tall->IntersectsWith(Dot(Right.X - 0.5f, Right.Y - 0.5f)));
  EXPECT_FALSE(Tall->IntersectsWith(Dot(Left.X - 0.5f, Left.Y - 0.5f)));
  EXPECT_FALSE(Tall->IntersectsWith(Dot(TallIcon.X, TallIcon.Y)));
  // Rectangles of no number, asked or stored, meet nothing; any stored angle is safe.
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(E->IntersectsWith(TRectF(NaN, NaN, NaN, NaN)));
  EXPECT_FALSE(E->IntersectsWith(TRectF(0, 0, NaN, 360)));
  // The smallest int32_t has no positive counterpart, so code that negates the angle or takes its
  // absolute value would overflow. The centre is tested because it stays in place under any
  // rotation.
  E->SetRotation(std::numeric_limits<int32_t>::min());
  EXPECT_TRUE(E->IntersectsWith(Dot(320, 180)));
  // Here the stored rectangle is the one without a number. Even a query of two million units on
  // each side must not meet it.
  E->SetPositionLow(NaN, 0.1f, 0.2f, 0.2f);
  EXPECT_FALSE(E->IntersectsWith(TRectF(-1e6f, -1e6f, 1e6f, 1e6f)));
}

// Within the element the louder painter counts, max(30, 70) = 70, and slides add up, 70 + 50 =
// 120. Muting the foreground leaves 30 + 50 = 80, and showing the second slide at half gives 30 +
// 50 * 0.5 = 55. The controller's mute overrides them all with 0.
TEST_F(SlideEditing, TheDataPlaysAtItsLoudestPainterSummedOverSlides) {
  // Painters showing the same content share one data object.
  auto Share = [](TkvElementPainter* P, int32_t Volume) {
    // The fixed name "hymn" gives separate resource objects equal content, which is what leads
    // them to one data object.
    P->SetResource(new TTestMediaResource(rtAudio, u"hymn"));
    P->SetVolume(Volume);
  };
  TkvSlideElement* E = Add(etImage, u"A");
  Share(E->BackgroundPainter(), 30);
  Share(E->ForegroundPainter(), 70);
  E->AddMasterOverride(mofBackground, false);
  E->AddMasterOverride(mofForeground, false);
  TkvSlide* S2 = AddSlide(P, u"S2");
  TkvSlideElement* E2 = S2->CreateElement(etImage, -1);
  Share(E2->BackgroundPainter(), 50);
  E2->AddMasterOverride(mofBackground, false);
  for (TkvElementPainter* Pt : {E->BackgroundPainter(), E->ForegroundPainter(), E2->BackgroundPainter()})
    Pt->InitResourceData();
  TkvShowResourceData* Data = E->BackgroundPainter()->ResourceData();
  ASSERT_NE(Data, nullptr);
  // Without this sharing each painter would have its own volume and the sums below would not test
  // anything, so it is asserted before they are.
  ASSERT_EQ(E->ForegroundPainter()->ResourceData(), Data);
  ASSERT_EQ(E2->BackgroundPainter()->ResourceData(), Data);
  S->SetViewPercent(1);
  S2->SetViewPercent(1);
  EXPECT_EQ(E->GetVolumeMix(Data), 70);
  EXPECT_EQ(Data->VolumeMix(), 70 + 50);
  E->ForegroundPainter()->SetMute(true);
  EXPECT_EQ(Data->VolumeMix(), 30 + 50);
  S2->SetViewPercent(0.5f);
  EXPECT_EQ(Data->VolumeMix(), 30 + 25);
  SC.SetMute(true);
  EXPECT_EQ(Data->VolumeMix(), 0);
  SC.SetMute(false);
  // Data that no painter shows plays at nothing.
  TkvShowResourceData Other(SC.ResourceDataList());
  EXPECT_EQ(Other.VolumeMix(), 0);
}

// ---------------------------------------------------------------------------------------------
// Hit testing, sizers and range selection
// ---------------------------------------------------------------------------------------------

TEST_F(SlideEditing, TheElementAtAPointPrefersAudioThenCommentsAndSkipsWhatCannotBeHit) {
  // Text over a shown audio icon, a picture over a comment, a static and a hidden element.
  TkvSlideElement* Audio = Add(etAudio, u"SOUND", 0.1f, 0.1f, 0.1f, 0.1f);
  // The icon covers (64, 36) to (128, 72) and the text added after it covers (32, 18) to (224,
  // 126). Plain stacking order would therefore pick the text at the icon's middle.
  Watch(Audio, true);
  const TPointF OnAudio = Audio->ScreenDims().CenterPoint();
  Add(etText, u"T", 0.05f, 0.05f, 0.3f, 0.3f);
  Add(etComment, u"NOTE", 0.5f, 0.5f, 0.2f, 0.2f);
  Add(etImage, u"PHOTO", 0.45f, 0.45f, 0.3f, 0.3f);
  TkvSlideElement* Fixed = Add(etImage, u"FIXED", 0.8f, 0.1f, 0.1f, 0.1f);
  Fixed->SetStaticElement(true);
  TkvSlideElement* Gone = Add(etImage, u"GONE", 0.8f, 0.5f, 0.1f, 0.1f);
  Gone->SetHidden(true);
  // The slide's own background and audio elements stretch over everything.
  TkvSlideElement* Background = S->FindElementByUID(u"BACKGROUND");
  TkvSlideElement* SlideAudio = S->FindElementByUID(u"AUDIO");
  ASSERT_NE(Background, nullptr);
  ASSERT_NE(SlideAudio, nullptr);
  // Stretched over the slide so that they lie under every point asked about. If either counted as
  // a hit when it should not, the answers "none" below would turn into its name.
  for (TkvSlideElement* E : {Background, SlideAudio}) E->SetPositionLow(0, 0, 1, 1);
  Watch(Background);
  // Turns a missing element into "none", so hits and misses are compared in the same way.
  auto Name = [&](TPointF At, bool WantStatic) {
    TkvSlideElement* E = S->GetElementAtPoint(At, WantStatic);
    return E ? UTF16ToUTF8(E->UID()) : std::string("none");
  };
  auto At = [](float X, float Y) { return TPointF(X * 640, Y * 360); };
  EXPECT_EQ(Name(OnAudio, false), "SOUND");
  // The point (0.6, 0.6) lies in both the comment and the picture above it, and the comment wins.
  // The comment ends at 0.7, so (0.72, 0.72) is inside the picture alone.
  EXPECT_EQ(Name(At(0.6f, 0.6f), false), "NOTE");
  EXPECT_EQ(Name(At(0.72f, 0.72f), false), "PHOTO");
  EXPECT_EQ(Name(At(0.85f, 0.15f), false), "none") << "static only when asked for";
  EXPECT_EQ(Name(At(0.85f, 0.15f), true), "FIXED");
  EXPECT_EQ(Name(At(0.85f, 0.55f), true), "none") << "hidden, and never the background";
  // An audio icon without its sound gives way to what lies above it.
  Audio->ForegroundPainter()->SetResource(nullptr);
  EXPECT_EQ(Name(OnAudio, false), "T");
  // The slide's audio element counts once one of its painters holds something.
  Watch(SlideAudio);
  // Taken from the element's screen rectangle instead of from the position set above, and printed
  // on failure.
  const TPointF OnSlideAudio = SlideAudio->ScreenDims().CenterPoint();
  EXPECT_EQ(Name(OnSlideAudio, false), "AUDIO") << OnSlideAudio.X << "," << OnSlideAudio.Y;
}

// Three units past the corner (420, 230) still finds its sizer at scale 1, while five units to the
// side do not; at scale 1.5 five units are enough. The handles need a selected and unfocused
// element.
TEST_F(SlideEditing, SizersAreFoundWithinTheScaledToleranceInTheTurnedFrame) {
  // 200 x 100 screen units from (220, 130) to (420, 230).
  TkvSlideElement* E = Add(etImage, u"PHOTO", 220.0f / 640, 130.0f / 360, 200.0f / 640, 100.0f / 360);
  auto Sizer = [&](float X, float Y) {
    // A pointer that is neither null nor an element, so the check below shows that GetSizerAtPoint
    // always writes it: the element on a hit, null for esNone. It is only compared, never
    // followed.
    TkvSlideElement* Hit = reinterpret_cast<TkvSlideElement*>(1);
    const TkvSlideElementSizer R = S->GetSizerAtPoint(TPointF(X, Y), Hit);
    EXPECT_EQ(Hit, R == esNone ? nullptr : E);
    return R;
  };
  EXPECT_EQ(Sizer(423, 233), esNone) << "not selected";
  E->SetInternalSelected(true);
  EXPECT_EQ(Sizer(423, 233), esNone) << "an internal selection is no selection";
  E->SetSelected(true);
  struct Case {
    float Scale;
    TPointF At;
    TkvSlideElementSizer Expected;
  } Cases[] = {
      {1, {423, 233}, esBottomRight}, {1, {425, 230}, esNone},       {1.5f, {425, 235}, esBottomRight},
      {1, {217, 127}, esTopLeft},     {1, {320, 128}, esTopCenter},  {1, {220, 183}, esLeftCenter},
      {1, {419, 178}, esRightCenter}, {1, {218, 232}, esBottomLeft}, {1, {320, 180}, esNone},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::to_string(C.At.X) + "," + std::to_string(C.At.Y) + " at " + std::to_string(C.Scale));
    // The tolerance depends on the controller's window scale. It goes back to 1 after the loop
    // because the later points are chosen for that scale.
    SC.FWindowScale = C.Scale;
    EXPECT_EQ(Sizer(C.At.X, C.At.Y), C.Expected);
  }
  SC.FWindowScale = 1;
  const TPointF Icon = E->RotateIconRect().CenterPoint();
  EXPECT_EQ(Sizer(Icon.X, Icon.Y), esRotate);

  // Turned a quarter clockwise, the bottom-right corner lies at (270, 280); hit from outside
  // it is named as the turned element shows it.
  E->SetRotation(90);
  EXPECT_EQ(int(Sizer(268, 282)), int(esTopRight));
  // Just outside the corner as it lay before the turn. Turned, the element reaches only to x 370,
  // so nothing is left to hit here.
  EXPECT_EQ(Sizer(422, 232), esNone);

  // Over content that claims the point: a move away from the handles, which lie a tolerance
  // further out.
  E->SetRotation(0);
  auto Log = Watch(E);
  auto* Data = dynamic_cast<lmrtest::TTestMediaData*>(E->BackgroundPainter()->ResourceData());
  ASSERT_NE(Data, nullptr);
  // From here the content answers hits. The middle of the element was esNone in the table above,
  // when it had no content to claim the point, and is now esMove.
  Data->SetAnswers(true, 0, 1, 0, {}, {});
  EXPECT_EQ(Sizer(320, 180), esMove);
  // Two units inside the corner, which would be within reach of a handle for an element without
  // content. The move wins here, and the handle is found further out, at (424, 234).
  EXPECT_EQ(Sizer(418, 228), esMove);
  EXPECT_EQ(Sizer(424, 234), esBottomRight);
  // A focused element shows no handles.
  E->SetFocused(true);
  EXPECT_EQ(Sizer(320, 180), esNone);
}

// One step is 45 degrees and the angle is rounded to the nearest step: 20 gives none, 23 gives
// one. Positive steps go from top centre to top left, left centre, bottom left and on round the
// ring. Thus 540 degrees are twelve steps, four after a full round, and take bottom right to top
// left. Sizers outside the ring come back unchanged.
TEST_F(SlideEditing, RotatingASizerStepsByEighthsOfATurn) {
  struct Case {
    TkvSlideElementSizer Sizer;
    int32_t Rotation;
    TkvSlideElementSizer Expected;
  } Cases[] = {
      {esTopCenter, 90, esLeftCenter},
      {esTopCenter, -90, esRightCenter},
      {esTopCenter, 20, esTopCenter},
      {esTopCenter, 23, esTopLeft},
      {esTopCenter, -23, esTopRight},
      {esTopLeft, 360, esTopLeft},
      {esBottomLeft, 45, esBottomCenter},
      {esLeftCenter, 315, esTopLeft},
      {esBottomRight, 540, esTopLeft},
      // The most negative angle: 128 degrees beyond whole turns, three steps back.
      {esTopLeft, std::numeric_limits<int32_t>::min(), esRightCenter},
      {esMove, 90, esMove},
      {esRotate, -45, esRotate},
      {esNone, 180, esNone},
      {esHandle, 90, esHandle},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(TkvSlide::RotateSizer(C.Sizer, C.Rotation), C.Expected) << int(C.Sizer) << " turned by " << C.Rotation;
}

// A covers (64, 36) to (128, 72) and B (256, 36) to (320, 72). Inversion is measured against the
// bookmarked selection, not the current one: A is selected in the bookmark and stays off through
// both larger rectangles, where flipping the current state each time would turn it on again.
TEST_F(SlideEditing, ADraggedRectangleInvertsTheSelectionItMeetsAndRestoresWhatItLeaves) {
  TkvSlideElement* A = Add(etImage, u"A", 0.1f, 0.1f, 0.1f, 0.1f);
  TkvSlideElement* B = Add(etImage, u"B", 0.4f, 0.1f, 0.1f, 0.1f);
  TkvSlideElement* Note = Add(etComment, u"NOTE", 0.1f, 0.1f, 0.1f, 0.1f);
  const std::vector<TkvSlideElement*> All{A, B, Note};
  A->SetSelected(true);
  Stack->Clear();
  // Must come before the first range call, as it records the selection that the drag inverts and
  // restores.
  S->BookMarkElements();
  const TPointF Start(40, 20);
  // Growing over A, then over both, then back off both.
  S->SelectElementsInRange(Start, TPointF(100, 60));
  EXPECT_EQ(Who(All, false), "");
  // The corners are passed the other way round, so a drag may run in any direction. The comment
  // lies exactly on A and is met as well, yet it doesn't become selected.
  S->SelectElementsInRange(TPointF(330, 60), Start);
  EXPECT_EQ(Who(All, false), "B");
  S->SelectElementsInRange(Start, TPointF(45, 25));
  EXPECT_EQ(Who(All, false), "A");
  // Ends the drag on a changed selection. Had it ended on the restored one, the undo below would
  // have no visible effect to check.
  S->SelectElementsInRange(TPointF(330, 60), Start);
  // One step for the whole drag, back to where it began.
  ASSERT_TRUE(Stack->Undo());
  EXPECT_EQ(Who(All, false), "A");
  EXPECT_FALSE(Stack->CanUndo());
}

// Compares the complete list of names in order, so a field added to the slide's dump must be
// entered in Expected too, at its alphabetical place.
TEST_F(SlideEditing, TheSlideDumpsItsStateUnderItsNames) {
  S->SetHidden(true);
  TMemoryStream* Stream = new TMemoryStream;
  Ref<IKVDebugWriter> W = MakeRef<TKVDebugWriter>(Stream, TWriteJSONMode::Loose, true);
  S->DebugInspect(W);
  // Built with an explicit length, since the stream's memory isn't a zero-terminated string.
  const std::string Text(static_cast<const char*>(Stream->Memory()), size_t(Stream->Size()));
  std::vector<std::string> Names;
  // Requires a letter right after exactly two spaces, so only the slide's own fields match. Names
  // of nested objects are indented further and are skipped.
  const std::regex Line("\r\n  ([A-Za-z]+): ");
  for (auto It = std::sregex_iterator(Text.begin(), Text.end(), Line); It != std::sregex_iterator(); ++It)
    Names.push_back((*It)[1]);
  const std::vector<std::string> Expected{"BookMarkValid",
                                          "CheckForChangeSections",
                                          "Content",
                                          "Destroying",
                                          "Duration",
                                          "FirstSlide",
                                          "ForceBookMark",
                                          "ForcePrepare",
                                          "Hidden",
                                          "InDuplicateText",
                                          "IsModifiedTheme",
                                          "LayoutFlag",
                                          "LayoutRev",
                                          "LockPaintCount",
                                          "MaintainSpacing",
                                          "MasterSlide",
                                          "PlayBackBookMark",
                                          "Progress",
                                          "Resetting",
                                          "RowID",
                                          "Selected",
                                          "Showing",
                                          "SlideAdvanceStarted",
                                          "SlideStartPosSet",
                                          "SpoilLayoutRev",
                                          "SpoilThumbRev",
                                          "Style",
                                          "StyleProperties",
                                          "ThemeSlideUID",
                                          "ThumbDesiredRev",
                                          "ThumbRev",
                                          "Title",
                                          "UID",
                                          "ViewPercent",
                                          "WaitingForUserAction",
                                          "WantFixThemeConnection",
                                          "WantFixThemeElements",
                                          "WantGotoStart"};
  EXPECT_EQ(Names, Expected) << Text;
  EXPECT_NE(Text.find("UID: \"S\""), std::string::npos) << Text;
  EXPECT_NE(Text.find("Hidden: True"), std::string::npos) << Text;
  EXPECT_NE(Text.find("MasterSlide: nil"), std::string::npos) << Text;
  S->SetHidden(false);
}

// The slide looks at each element from the top down. One whose box contains the point gets the
// event; one that doesn't is asked by HitTest whether its content claims the point. BACKGROUND and
// AUDIO have no tagged painters, so they don't appear in the trace.
TEST_F(SlideEditing, TheSlideOffersInputToTheElementsUnderThePointTopmostFirst) {
  // Lower from (64, 36) to (320, 180), Upper from (192, 108) to (448, 252).
  TkvSlideElement* Lower = Add(etText, u"L", 0.1f, 0.1f, 0.4f, 0.4f);
  TkvSlideElement* Upper = Add(etText, u"U", 0.3f, 0.3f, 0.4f, 0.4f);
  TPainterTrace Trace;
  TagPainters(Lower, &Trace, "L-");
  TagPainters(Upper, &Trace, "U-");
  // Otherwise the painter named as handler would claim points outside its element, and the
  // mouse-down cases could not show the effect of the element's box.
  Trace.ClaimHits = false;
  auto Down = [&](float X, float Y) {
    // A nonzero start value, so that the check for 0 shows the slide resets the cursor even when
    // no element handles the event.
    TCursor Cursor = 7;
    const bool Handled = S->MouseDown(mbLeft, TShiftState(), TPointF(X, Y), Cursor);
    EXPECT_EQ(Cursor, 0);
    return Handled;
  };
  EXPECT_FALSE(Down(250, 150));
  // Each element offers the event to its shape and foreground only. The lower one gets its turn
  // because nobody above handled it; in the next case "U-fg" handles it and the lower one isn't
  // asked.
  EXPECT_EQ(Trace.Taken(), "U-shape MouseDown, U-fg MouseDown, L-shape MouseDown, L-fg MouseDown");
  Trace.Handler = "U-fg";
  EXPECT_TRUE(Down(250, 150));
  EXPECT_EQ(Trace.Taken(), "U-shape MouseDown, U-fg MouseDown");
  // Only what lies under the point, or whose content claims it.
  Trace.Handler = "L-fg";
  EXPECT_TRUE(Down(100, 50));
  // (100, 50) is outside the upper element, so its three painters are asked for a hit and decline.
  // The lower one contains the point and gets the mouse down without a hit test.
  EXPECT_EQ(Trace.Taken(), "U-shape HitTest, U-fg HitTest, U-bg HitTest, L-shape MouseDown, L-fg MouseDown");
  // A mouse up goes to every element, wherever it is.
  Trace.Handler = "U-fg";
  TCursor Cursor = 0;
  EXPECT_TRUE(S->MouseUp(mbLeft, TShiftState(), TPointF(600, 340), Cursor));
  EXPECT_EQ(Trace.Taken(), "U-shape MouseUp, U-fg MouseUp");
  // Turned a quarter, the upper element covers (256, 52) to (384, 308).
  Upper->SetRotation(90);
  Trace.Handler.clear();
  EXPECT_FALSE(Down(370, 290));
  EXPECT_EQ(Trace.Taken(), "U-shape MouseDown, U-fg MouseDown, L-shape HitTest, L-fg HitTest, L-bg HitTest");
  // (440, 120) is inside the upper element's box as it was before the turn. Both elements are
  // asked for hits, which shows that the turned outline is used and not the stored rectangle.
  EXPECT_FALSE(Down(440, 120));
  EXPECT_EQ(Trace.Taken(), "U-shape HitTest, U-fg HitTest, U-bg HitTest, L-shape HitTest, L-fg HitTest, L-bg HitTest");
  // Keys and text go from the topmost down, wherever the pointer is.
  uint16_t Key = 40;
  Trace.Handler = "L-bg";
  EXPECT_TRUE(S->KeyDown(Key, TShiftState()));
  EXPECT_EQ(Trace.Taken(), "U-shape KeyDown, U-fg KeyDown, U-bg KeyDown, L-shape KeyDown, L-fg KeyDown, L-bg KeyDown");
  // Leaving runs the other way, from the lowest element up, and goes to all six painters even
  // though "L-bg" is still the handler.
  S->DragLeave();
  EXPECT_EQ(Trace.Taken(),
            "L-shape DragLeave, L-fg DragLeave, L-bg DragLeave, U-shape DragLeave, U-fg DragLeave, "
            "U-bg DragLeave");
  // Without a renderer the pointer reaches nothing.
  lmrtest::TModelController Bare;
  TkvPresentation* BareP = Bare.List()->CreatePresentation(ptPresentation);
  TkvSlide* BareS = AddSlide(BareP);
  BareS->CreateElement(etText, -1)->SetPositionLow(0, 0, 1, 1);
  // The element covers the whole slide, so the point would hit it; the missing renderer alone
  // makes the answer false.
  EXPECT_FALSE(BareS->MouseDown(mbLeft, TShiftState(), TPointF(10, 10), Cursor));
}

// ---------------------------------------------------------------------------------------------
// Frames and sizing handles, read back from real GL
// ---------------------------------------------------------------------------------------------

constexpr int32_t PW = 640, PH = 360;
// With channels at 128, both light and dark paint lie well beyond the default tolerance of 40.
constexpr TAlphaColor Grey = 0xFF808080;

using TPixels = std::vector<uint32_t>;

// More than Tolerance apart in a channel (the faint selection frame moves grey by about 13).
bool Differs(uint32_t A, uint32_t B, int32_t Tolerance = 40) {
  // Compares all four channels, alpha included, and converts to signed before subtracting, since
  // an unsigned difference would wrap. A faint frame pixel 13 away from grey is below 40 but above
  // 8, so tests that look for the frame pass 8 and tests for handles leave the default.
  for (int32_t Shift : {0, 8, 16, 24})
    if (std::abs(int32_t((A >> Shift) & 0xFF) - int32_t((B >> Shift) & 0xFF)) > Tolerance) return true;
  return false;
}

// The pixels inside Window where A and B differ: their box (empty for none), number and
// centre of mass.
struct TDiff {
  // Starting at the opposite extremes makes the first pixel set all four edges. With no pixel they
  // stay that way, and Width and Height check Count first because subtracting them would overflow.
  int32_t Left = INT32_MAX, Top = INT32_MAX, Right = INT32_MIN, Bottom = INT32_MIN;
  int32_t Count = 0;
  double SumX = 0, SumY = 0;
  int32_t Width() const { return Count ? Right - Left + 1 : 0; }
  int32_t Height() const { return Count ? Bottom - Top + 1 : 0; }
  // The half moves from pixel index to pixel centre: columns 10 to 18 average 14 and give 14.5. It
  // needs at least one differing pixel, as it divides by Count.
  TPointF Centre() const { return TPointF(float(SumX / Count + 0.5), float(SumY / Count + 0.5)); }
};

TDiff Diff(const TPixels& A, const TPixels& B, TRect Window = TRect(0, 0, PW, PH), int32_t Tolerance = 40) {
  TDiff D;
  // The window is cut to the image, so callers may pass one that reaches past an edge. Its right
  // and bottom are exclusive, while the box collected in D includes its last column and row.
  for (int32_t Y = std::max(0, Window.Top); Y < std::min(PH, Window.Bottom); ++Y)
    for (int32_t X = std::max(0, Window.Left); X < std::min(PW, Window.Right); ++X) {
      const size_t I = size_t(Y) * PW + size_t(X);
      if (!Differs(A[I], B[I], Tolerance)) continue;
      D.Left = std::min(D.Left, X), D.Right = std::max(D.Right, X);
      D.Top = std::min(D.Top, Y), D.Bottom = std::max(D.Bottom, Y);
      ++D.Count;
      D.SumX += X, D.SumY += Y;
    }
  return D;
}

TRect Around(TPointF P, int32_t Radius) {
  // Gives a window of 2 * Radius + 1 pixels a side with P's pixel in the middle, so radius 5 is 11
  // by 11.
  const int32_t X = int32_t(std::floor(P.X)), Y = int32_t(std::floor(P.Y));
  return TRect(X - Radius, Y - Radius, X + Radius + 1, Y + Radius + 1);
}

void SavePng(const TPixels& Px, const char* Name) {
  namespace fs = std::filesystem;
  // The images are there to be looked at and are compared with nothing, but failing to write one
  // fails the test.
  const fs::path Dir = fs::path(LMR_TEST_BINARY_DIR) / "test-output" / "model";
  fs::create_directories(Dir);
  TBitmapSurface Out(PW, PH);
  for (int32_t Y = 0; Y < PH; ++Y) std::memcpy(Out.Scanline(Y), &Px[size_t(Y) * PW], size_t(PW) * 4);
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16((Dir / Name).string()), Out.Data()));
}

// Turned clockwise on the screen by Degrees about C, as elements are painted.
TPointF TurnedOnScreen(TPointF P, TPointF C, double Degrees) {
  // With y pointing down, 90 degrees take a point right of C to the same distance below it. The
  // tests also pass negative degrees to turn a pixel back.
  const double A = Degrees * 3.14159265358979323846 / 180, Co = std::cos(A), Si = std::sin(A);
  return TPointF(float(C.X + (P.X - C.X) * Co - (P.Y - C.Y) * Si), float(C.Y + (P.X - C.X) * Si + (P.Y - C.Y) * Co));
}

// Isolates the handles by painting the same element twice, with and without the dragging flag, and
// comparing the two images. The frame is in both and cancels out, so what differs is handles and
// the rotate icon.
class SlideHandles : public SlideEditing {
 protected:
  // Each call starts from a fresh grey image. Its size matches the controller size set in SetUp,
  // so screen units are pixel positions and ScreenDims can be used as indices.
  TPixels Draw(const std::function<void()>& Paint) { return Renderer.Render(PW, PH, Grey, Paint); }
  // E's frame and handles, and what the same call paints while the mouse drags (the frame
  // alone for an element without shape).
  std::pair<TPixels, TPixels> WithAndWithoutHandles(TkvSlideElement* E) {
    TPixels With = Draw([&] { E->PaintSizers(); });
    SC.FMouseDragging = true;
    TPixels Without = Draw([&] { E->PaintSizers(); });
    // Must be cleared again, or the next picture with handles would come out without them.
    SC.FMouseDragging = false;
    return {With, Without};
  }
  // The eight handle points of R as the handles are placed, unturned.
  static std::vector<TPointF> HandlePoints(const TkvVectorRectF& R) {
    // Right and bottom are the last pixel inside, hence the -1. For a box of 200 x 100 at (220,
    // 130) the corners are (220, 130), (220, 229), (419, 229) and (419, 130). The order counts:
    // index 4 is the top middle, which the rotation test skips.
    const float L = R.Left, T = R.Top, W = R.Width, H = R.Height, Rt = R.GetRight() - 1, B = R.GetBottom() - 1;
    return {{L, T}, {L, B}, {Rt, B}, {Rt, T}, {L + W / 2, T}, {L + W / 2, B}, {L, T + H / 2}, {Rt, T + H / 2}};
  }
};

// The window round each point is one pixel larger on every side than the expected square, 11 for 9
// and 15 for 13. A square that is too big or off its place therefore shows up in the measured size
// or centre.
TEST_F(SlideHandles, HandlesAreOddSquaresAtTheCornersAndEdgeMiddles) {
  struct Case {
    float Scale;
    int32_t Size;
    const char* Png;
  } Cases[] = {{1, 9, "handles-1.0.png"}, {1.5f, 13, nullptr}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Scale);
    SC.FWindowScale = C.Scale;
    TkvSlideElement* E = Add(etImage, u"PHOTO", 220.0f / 640, 130.0f / 360, 200.0f / 640, 100.0f / 360);
    E->SetSelected(true);
    const auto [With, Without] = WithAndWithoutHandles(E);
    if (C.Png) SavePng(With, C.Png);
    for (const TPointF& H : HandlePoints(E->ScreenDims())) {
      // One pixel round the handle, clear of the rotate icon that stands on the top middle.
      const TDiff D = Diff(With, Without, Around(H, (C.Size - 1) / 2 + 1));
      SCOPED_TRACE(std::to_string(H.X) + "," + std::to_string(H.Y));
      EXPECT_EQ(D.Width(), C.Size);
      EXPECT_EQ(D.Height(), C.Size);
      EXPECT_NEAR(D.Centre().X, H.X + 0.5f, 0.6f);
      EXPECT_NEAR(D.Centre().Y, H.Y + 0.5f, 0.6f);
    }
    // The rotate icon sits above the top edge's middle.
    const TkvVectorRectF R = E->ScreenDims();
    // Looks at the strip from 30 pixels above the top edge down to just short of the handles. At
    // scale 1 the handles begin 4 rows above the edge, and the strip ends before the row 5 above
    // it.
    const TDiff Icon =
        Diff(With, Without,
             TRect(int32_t(R.Left), int32_t(R.Top) - 30, int32_t(R.GetRight()), int32_t(R.Top) - C.Size / 2 - 1));
    EXPECT_GT(Icon.Count, 0);
    EXPECT_NEAR(Icon.Centre().X, R.Left + R.Width / 2, 1.0f);
    // The next scale's element stands alone.
    E->SetSelected(false);
    E->SetHidden(true);
  }
  SC.FWindowScale = 1;
}

// Checks three things about the turn: where each handle lies, that the square itself is turned and
// not merely moved, and that the rotate icon travels along.
TEST_F(SlideHandles, HandlesTurnWithTheElement) {
  SC.FWindowScale = 1.5f;
  TkvSlideElement* E = Add(etImage, u"PHOTO", 220.0f / 640, 130.0f / 360, 200.0f / 640, 100.0f / 360);
  E->SetSelected(true);
  E->SetRotation(30);
  const auto [With, Without] = WithAndWithoutHandles(E);
  SavePng(With, "handles-1.5-rotated.png");
  const TkvVectorRectF R = E->ScreenDims();
  const TPointF C = R.CenterPoint();
  const std::vector<TPointF> Points = HandlePoints(R);
  for (size_t K = 0; K < Points.size(); ++K) {
    // The top middle one has the rotate icon at its side.
    if (K == 4) continue;
    const TPointF T = TurnedOnScreen(Points[K], C, 30);
    SCOPED_TRACE(std::to_string(T.X) + "," + std::to_string(T.Y));
    // The 25-pixel window holds the turned square with room to spare: half of its diagonal is 6.5
    // * 1.41, about 9.2.
    const TDiff D = Diff(With, Without, Around(T, 12));
    ASSERT_GT(D.Count, 0);
    EXPECT_NEAR(D.Centre().X, T.X + 0.5f, 1.0f);
    EXPECT_NEAR(D.Centre().Y, T.Y + 0.5f, 1.0f);
    // The square itself is turned the same way: a pixel well inside it turned clockwise and
    // well outside it turned the other way is painted, and the reverse is not.
    int32_t Inside = 0, Outside = 0;
    const int32_t CX = int32_t(std::floor(T.X)), CY = int32_t(std::floor(T.Y));
    for (int32_t Y = CY - 10; Y <= CY + 10; ++Y)
      for (int32_t X = CX - 10; X <= CX + 10; ++X) {
        // The pixel's centre against the square's, which lies half a pixel past T.
        const TPointF Px(X + 0.5f, Y + 0.5f), Mid(T.X + 0.5f, T.Y + 0.5f);
        // Turns the pixel back by Degrees and tests it against an upright square of half size 6.5.
        // A positive margin shrinks the square and a negative one enlarges it, so In(a, 0.75)
        // means well inside and !In(b, -0.75) well outside. Blended pixels along the edges fall
        // into neither group.
        auto In = [&](double Degrees, double Margin) {
          const TPointF Q = TurnedOnScreen(Px, Mid, -Degrees);
          return std::fabs(Q.X - Mid.X) < 6.5 - Margin && std::fabs(Q.Y - Mid.Y) < 6.5 - Margin;
        };
        const size_t I = size_t(Y) * PW + size_t(X);
        if (In(30, 0.75) && !In(-30, -0.75)) {
          EXPECT_TRUE(Differs(With[I], Without[I])) << X - CX << "," << Y - CY;
          ++Inside;
        }
        if (In(-30, 0.75) && !In(30, -0.75)) {
          EXPECT_FALSE(Differs(With[I], Without[I])) << X - CX << "," << Y - CY;
          ++Outside;
        }
      }
    // Both groups must have members, or the pixel checks above would have passed without checking
    // anything.
    EXPECT_GT(Inside, 0);
    EXPECT_GT(Outside, 0);
  }
  // The rotate icon goes round the element's centre with it.
  const TPointF Unturned(R.Left + R.Width / 2, R.Top - 6 - 4);
  // The icon's spot at (320, 120) is 60 above the centre (320, 180). Turned by 30 degrees it comes
  // to about (350, 128), and the old spot must be empty.
  EXPECT_GT(Diff(With, Without, Around(TurnedOnScreen(Unturned, C, 30), 4)).Count, 0);
  EXPECT_EQ(Diff(With, Without, Around(Unturned, 4)).Count, 0);
  SC.FWindowScale = 1;
}

// Four states that change what PaintSizers adds to the frame: static, focused, dragged and audio.
// Where no handles are expected, the pictures with and without dragging must be identical.
TEST_F(SlideHandles, LockedIconsForStaticAndNoHandlesWhileFocusedDraggedOrForAudio) {
  TkvSlideElement* E = Add(etImage, u"PHOTO", 220.0f / 640, 130.0f / 360, 200.0f / 640, 100.0f / 360);
  E->SetSelected(true);
  E->SetStaticElement(true);
  {
    const auto [With, Without] = WithAndWithoutHandles(E);
    SavePng(With, "handles-locked.png");
    const TkvVectorRectF R = E->ScreenDims();
    for (const TPointF& H : HandlePoints(R)) {
      SCOPED_TRACE(std::to_string(H.X) + "," + std::to_string(H.Y));
      const TDiff D = Diff(With, Without, Around(H, 9));
      EXPECT_EQ(D.Width(), 8);
      EXPECT_EQ(D.Height(), 8);
      // The locked icon's orange middle.
      const uint32_t Middle = With[size_t(int32_t(H.Y)) * PW + size_t(int32_t(H.X))];
      EXPECT_FALSE(Differs(Middle, 0xFFFF8000)) << std::hex << Middle;
    }
    // The strip above the element holds the rotate icon for an ordinary element and must be empty
    // here. It ends 5 pixels above the edge, clear of the 8-pixel locked icons.
    EXPECT_EQ(
        Diff(With, Without, TRect(int32_t(R.Left), int32_t(R.Top) - 30, int32_t(R.GetRight()), int32_t(R.Top) - 5))
            .Count,
        0)
        << "no rotate handle";
  }
  E->SetStaticElement(false);
  // Focused, an element shows its frame only, as while dragging.
  E->SetFocused(true);
  {
    const auto [With, Without] = WithAndWithoutHandles(E);
    EXPECT_EQ(Diff(With, Without).Count, 0);
    // Equal pictures could also mean that nothing was painted at all. Comparing with an empty one,
    // at the lower tolerance of 8, shows that the frame was.
    EXPECT_GT(Diff(With, Draw([] {}), TRect(0, 0, PW, PH), 8).Count, 0) << "the frame is there";
  }
  E->SetFocused(false);
  TkvSlideElement* Audio = Add(etAudio, u"SOUND", 0.2f, 0.2f, 0.2f, 0.2f);
  Audio->SetSelected(true);
  const auto [With, Without] = WithAndWithoutHandles(Audio);
  EXPECT_EQ(Diff(With, Without).Count, 0) << "audio has no handles";
}

TEST_F(SlideHandles, TheFrameGivesWayToABorderAndToAShapeWhileDragging) {
  const TPixels Nothing = Draw([] {});
  // Answers whether PaintSizers leaves any mark on an otherwise empty picture. The elements aren't
  // selected, and the low tolerance lets even the faint frame count.
  auto Frame = [&](TkvSlideElement* E, bool Dragging) {
    SC.FMouseDragging = Dragging;
    const TPixels Px = Draw([&] { E->PaintSizers(); });
    SC.FMouseDragging = false;
    return Diff(Px, Nothing, TRect(0, 0, PW, PH), 8).Count > 0;
  };
  TkvSlideElement* Plain = Add(etImage, u"PLAIN", 0.3f, 0.3f, 0.3f, 0.3f);
  EXPECT_TRUE(Frame(Plain, false));
  EXPECT_TRUE(Frame(Plain, true));
  // A visible border stands for the frame.
  Plain->SetBorder(ebLine);
  Plain->SetBorderSize(4);
  ASSERT_TRUE(Plain->HasVisibleBorder());
  EXPECT_FALSE(Frame(Plain, false));
  Plain->SetHidden(true);
  // A shape is framed, whatever its border, but not while the mouse drags it.
  TkvSlideElement* Shape = Add(etShape, u"SHAPE", 0.3f, 0.3f, 0.3f, 0.3f);
  Shape->ShapePainter()->SetResource(new TTestMediaResource(rtShape, u"shape"));
  // Guards the second half: it is the resource in the shape painter that makes this element follow
  // the rule for shapes instead of the one for borders.
  ASSERT_TRUE(Shape->HasShape());
  Shape->SetBorder(ebLine);
  Shape->SetBorderSize(4);
  EXPECT_TRUE(Frame(Shape, false));
  EXPECT_FALSE(Frame(Shape, true));
}

// PaintElementFrames picks the elements itself. While editing, the selected and the empty element
// get a frame, and in the theme editor the filled one too; a hidden element and the slide's own
// two get none even when selected.
TEST_F(SlideHandles, FramesArePaintedForWhatIsEditedOnly) {
  // Takes pixel positions and gives each element a box of 60 by 40. The gaps between them are wide
  // enough that the search windows used below don't overlap.
  auto Place = [](TkvSlideElement* E, float X, float Y) { E->SetPositionLow(X / PW, Y / PH, 60.0f / PW, 40.0f / PH); };
  TkvSlideElement* Selected = Add(etImage, u"SEL");
  Place(Selected, 40, 40);
  Watch(Selected);
  Selected->SetSelected(true);
  TkvSlideElement* Empty = Add(etImage, u"EMPTY");
  Place(Empty, 160, 40);
  TkvSlideElement* Shown = Add(etImage, u"SHOWN");
  Place(Shown, 280, 40);
  Watch(Shown);
  TkvSlideElement* Hidden = Add(etImage, u"HIDDEN");
  Place(Hidden, 400, 40);
  Hidden->SetHidden(true);
  Hidden->SetSelected(true);
  TkvSlideElement* Background = S->FindElementByUID(u"BACKGROUND");
  Place(Background, 40, 200);
  Background->SetSelected(true);
  TkvSlideElement* SlideAudio = S->FindElementByUID(u"AUDIO");
  Place(SlideAudio, 400, 200);
  SlideAudio->SetSelected(true);
  const TPixels Nothing = Draw([] {});
  auto Painted = [&](const TPixels& Px, TkvSlideElement* E) {
    const TkvVectorRectF R = E->ScreenDims();
    // The margins take in what is painted outside the box: 12 pixels for the handles and 30 above
    // for the rotate icon.
    return Diff(Px, Nothing,
                TRect(int32_t(R.Left) - 12, int32_t(R.Top) - 30, int32_t(R.GetRight()) + 12,
                      int32_t(R.GetBottom()) + 12),
                8)
               .Count > 0;
  };
  struct Case {
    const char* Name;
    TkvPresentationDisplayMode Mode;
    bool ThemeEditor;
    const char* Expected;  // SEL EMPTY SHOWN HIDDEN BACKGROUND AUDIO
  } Cases[] = {
      {"editing", dmEdit, false, "110000"},
      {"editing a theme", dmEdit, true, "111000"},
      {"thumbnails", dmThumbs, false, "000000"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SC.FDisplayMode = C.Mode;
    SC.SetThemeEditor(C.ThemeEditor);
    const TPixels Px = Draw([&] { S->PaintElementFrames(); });
    std::string Got;
    // Writes one digit per element in the order given beside Expected, so "110000" means that only
    // SEL and EMPTY were framed.
    for (TkvSlideElement* E : {Selected, Empty, Shown, Hidden, Background, SlideAudio})
      Got += Painted(Px, E) ? '1' : '0';
    EXPECT_EQ(Got, C.Expected);
  }
  SC.FDisplayMode = dmEdit;
  SC.SetThemeEditor(false);
}

}  // namespace
