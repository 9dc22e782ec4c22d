// The show controller's editor input on a real output renderer (GL on llvmpipe, surfaceless
// EGL) with a real prepare thread and a real undo stack, the tick count on the test clock:
// the drag threshold, entering an element by a quick second click, cloning with Alt, snapping
// switched by Ctrl mid-drag, Escape, the arrows, Delete, text drops, and the answers without a
// slide. Points are output pixels of a 640 × 480 output.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../model/ModelTestSupport.h"
#include "FMX.Menus.h"
#include "InputTestSupport.h"
#include "KV.DragDrop.DataObject.Linux.h"
#include "KV.UndoStack.h"
#include "KV.Utils.h"
#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.SlideElementText.h"
#include "RendererTestSupport.h"
#include "System.Clock.h"
#include "TestMediaKind.h"
#include "TestWait.h"

namespace {

using lmrtest::WaitUntil;

using inputtest::OutH;
using inputtest::OutW;

class ShowControllerInput : public inputtest::TInputTest {
 protected:
  // An element at a rectangle of output pixels.
  TkvSlideElement* Add(const String& UID, float L, float T, float W, float H, TkvSlideElementType Type = etImage) {
    TkvShowControllerLock G(SC.get());
    TkvSlideElement* E = S->CreateElement(Type, -1);
    E->SetUID(UID);
    E->SetPositionLow(L / OutW, T / OutH, W / OutW, H / OutH);
    if (Type == etText) {
      TkvTextResource* Text = TkvPresentation::CreateTextResource(E, NewGUIDString(), nullptr);
      Text->SetPlainText(u"Words to edit");
      E->AddMasterOverride(mofText, false);
    }
    return E;
  }
  // The slide shown and prepared, so that its elements have their data.
  void Show() {
    SC->SetCurrentSlide(S);
    ASSERT_TRUE(WaitUntil([&] {
      TkvShowControllerLock L(SC.get());
      return SC->CurrentSlide() == S && S->Prepared();
    }));
    Stack->Clear();
  }
  bool Down(TPointF Pt, TShiftState Shift = {}, TMouseButton B = mbLeft) {
    TCursor C = crDefault;
    return SC->MouseDown(B, Shift, Pt, C, false);
  }
  bool Move(TPointF Pt, TShiftState Shift = {}) {
    TCursor C = crDefault;
    return SC->MouseMove(Shift, Pt, C);
  }
  bool Up(TPointF Pt, TShiftState Shift = {}, TMouseButton B = mbLeft) {
    TCursor C = crDefault;
    return SC->MouseUp(B, Shift, Pt, C);
  }
  // A press and release on Pt with HoldMs between them on the test clock.
  void Click(TPointF Pt, uint32_t HoldMs = 50) {
    TTestClock Clock;
    Down(Pt);
    Clock.Advance(HoldMs);
    Up(Pt);
  }
  uint16_t Key(uint16_t K, TShiftState Shift = {}) {
    SC->KeyDown(K, Shift);
    return K;
  }
  static std::string Screen(const TkvSlideElement* E) {
    const TkvVectorRectF R = E->ScreenDims();
    char B[96];
    std::snprintf(B, sizeof B, "%.1f %.1f %.1f %.1f", R.Left, R.Top, R.Width, R.Height);
    return B;
  }
  int32_t Count() {
    TkvShowControllerLock L(SC.get());
    return S->ElementCount();
  }
};

// A press on a selected element that moves up to 6 × the window scale is still a click (a quick
// one enters the text); further, it drags the element and its release no longer enters it.
TEST_F(ShowControllerInput, ThePressMovesPastSixTimesTheScaleBeforeItDrags) {
  struct TCase {
    const char* Name;
    float Scale, Move;
    bool Drags;
  };
  const TCase Cases[] = {
      {"5 × scale 1", 1, 5, false},
      {"7 × scale 1", 1, 7, true},
      {"5 × scale 1.5", 1.5f, 7.5f, false},
      {"7 × scale 1.5", 1.5f, 10.5f, true},
      {"9 units, 6 × 1.5 is 9", 1.5f, 9, false},
  };
  TkvSlideElement* T = Add(u"T", 100, 100, 200, 80, etText);
  Show();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    SC->SetWindowScale(C.Scale);
    {
      TkvShowControllerLock L(SC.get());
      T->SetFocused(false);
      S->SelectSingleElement(T);
      T->SetPositionLow(100 / OutW, 100 / OutH, 200 / OutW, 80 / OutH);
    }
    TTestClock Clock;
    Down({150, 140});
    EXPECT_TRUE(SC->MouseCanDrag());
    // Ctrl: no snapping, the element follows the mouse exactly.
    Move({150 + C.Move, 140}, {ssCtrl});
    EXPECT_EQ(SC->MouseDragging(), C.Drags);
    Clock.Advance(100);
    const bool Handled = Up({150 + C.Move, 140});
    if (C.Drags) {
      EXPECT_TRUE(Handled) << "the drag took the release";
    }
    TkvShowControllerLock L(SC.get());
    EXPECT_EQ(T->Focused(), !C.Drags) << "a drag's release does not enter the element";
    EXPECT_TRUE(T->Selected());
    EXPECT_NEAR(T->ScreenDims().Left, C.Drags ? 100 + C.Move : 100, 0.6) << Screen(T);
    EXPECT_FALSE(SC->MouseDragging());
  }
}

// The second press on a selected text enters it when it lasts at most 400 ms, and only unless
// the editor takes the element over; the first press selects it alone, as one undo step.
TEST_F(ShowControllerInput, AQuickSecondClickEntersTheTextUnlessTheEditorTakesIt) {
  struct TCase {
    const char* Name;
    uint32_t HoldMs;
    bool EditorTakes;
    bool Focused;
  };
  const TCase Cases[] = {
      {"400 ms", 400, false, true},
      {"401 ms", 401, false, false},
      {"the editor takes it", 50, true, false},
  };
  TkvSlideElement* T = Add(u"T", 100, 100, 200, 80, etText);
  TkvSlideElement* Other = Add(u"O", 400, 100, 100, 100);
  Show();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    {
      TkvShowControllerLock L(SC.get());
      T->SetFocused(false);
      S->SelectSingleElement(Other);
    }
    Stack->Clear();
    int32_t Asked = 0;
    SC->OnEditElement = [&](TObject*, TkvSlideElement* E) {
      ++Asked;
      EXPECT_EQ(E, T);
      return C.EditorTakes;
    };
    Click({150, 140});
    EXPECT_TRUE(T->Selected());
    EXPECT_FALSE(Other->Selected());
    EXPECT_FALSE(T->Focused()) << "the first click only selects";
    // One undo step for the selection: undone, the selection before it is back.
    ASSERT_TRUE(Stack->Undo());
    EXPECT_FALSE(Stack->CanUndo());
    EXPECT_TRUE(Other->Selected());
    EXPECT_FALSE(T->Selected());
    ASSERT_TRUE(Stack->Redo());
    ASSERT_TRUE(T->Selected());
    Click({150, 140}, C.HoldMs);
    EXPECT_EQ(Asked, C.HoldMs <= 400 ? 1 : 0);
    EXPECT_EQ(T->Focused(), C.Focused);
    EXPECT_TRUE(T->Selected());
    EXPECT_EQ(SC->MouseDownTime(), C.HoldMs);
  }
  SC->OnEditElement = nullptr;
}

// Entering a text by a quick second click first clears the selection: the element entered is
// marked as gaining focus while its content hears it unselected (another selected element's is
// not), and the mark is gone once the element is focused and selected again.
TEST_F(ShowControllerInput, TheElementEnteredIsMarkedGainingFocusWhileTheSelectionClears) {
  TkvSlideElement* T = Add(u"T", 100, 100, 200, 80, etText);
  TkvSlideElement* M = Add(u"M", 400, 100, 100, 100);
  // Shared with the logs, which outlive the test's body until the slide goes.
  auto Seen = std::make_shared<std::vector<std::string>>();
  for (TkvSlideElement* E : {T, M}) {
    auto* Medium = new lmrtest::TTestMediaResource(rtVideo, E->UID());
    Medium->Log()->OnSelectedChanged = [Seen, E](bool Selected) {
      Seen->push_back(UTF16ToUTF8(E->UID()) + (Selected ? " selected" : " unselected") +
                      (E->GainingFocus() ? ", gaining focus" : ""));
    };
    TkvShowControllerLock L(SC.get());
    E->BackgroundPainter()->SetResource(Medium);
    E->AddMasterOverride(mofBackground, false);
  }
  Show();
  {
    TkvShowControllerLock L(SC.get());
    S->SelectSingleElement(T);
    M->SetSelected(true);
  }
  Seen->clear();
  Click({150, 140});
  EXPECT_TRUE(T->Focused());
  EXPECT_TRUE(T->Selected());
  EXPECT_FALSE(M->Selected());
  EXPECT_FALSE(T->GainingFocus());
  const std::vector<std::string> Want = {"T unselected, gaining focus", "M unselected", "T selected"};
  EXPECT_EQ(*Seen, Want);
  Seen->clear();
}

// Alt held when the drag starts clones the selection once and moves the copy; Alt pressed
// later clones nothing. Either drag is one undo step.
TEST_F(ShowControllerInput, AltAtTheDragsStartClonesTheSelectionOnce) {
  struct TCase {
    const char* Name;
    TShiftState First, Later;
    int32_t Clones;
  };
  const TCase Cases[] = {
      {"Alt from the start", {ssAlt}, {ssAlt}, 1},
      {"Alt only later", {}, {ssAlt}, 0},
  };
  TkvSlideElement* A = Add(u"A", 100, 100, 80, 80);
  Show();
  const int32_t Start = Count();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    {
      TkvShowControllerLock L(SC.get());
      A->SetPositionLow(100 / OutW, 100 / OutH, 80 / OutW, 80 / OutH);
      S->SelectSingleElement(A);
    }
    Stack->Clear();
    const int32_t Before = Count();
    Down({140, 140}, C.First);
    Move({170, 140}, C.First);
    Move({200, 140}, C.Later);
    EXPECT_EQ(SC->CloningElements(), C.Clones == 1);
    Up({200, 140}, C.Later);
    EXPECT_FALSE(SC->CloningElements());
    ASSERT_EQ(Count(), Before + C.Clones);
    TkvShowControllerLock L(SC.get());
    TkvSlideElement* Moved = S->Elements(S->ElementCount() - 1);
    EXPECT_NEAR(Moved->ScreenDims().Left, 160, 0.6) << Screen(Moved);
    if (C.Clones) {
      EXPECT_NEAR(A->ScreenDims().Left, 100, 0.6) << "the original stays: " << Screen(A);
      EXPECT_TRUE(Moved->Selected());
      EXPECT_FALSE(A->Selected());
    }
    ASSERT_TRUE(Stack->Undo());
    EXPECT_FALSE(Stack->CanUndo()) << "the drag is one step";
    EXPECT_NEAR(A->ScreenDims().Left, 100, 0.6) << Screen(A);
  }
  EXPECT_EQ(Count(), Start) << "undo took the clone away";
}

// Snapping follows Ctrl the moment it is pressed or released, without a move of the mouse.
TEST_F(ShowControllerInput, CtrlMidDragSwitchesSnappingAtOnce) {
  Add(u"G", 100, 100, 64, 64);
  TkvSlideElement* A = Add(u"A", 300, 250, 40, 40);
  Show();
  {
    TkvShowControllerLock L(SC.get());
    S->SelectSingleElement(A);
  }
  Down({320, 270});
  // Left edge at 167: three pixels from the guide's right edge at 164.
  Move({187, 270});
  ASSERT_TRUE(SC->MouseDragging());
  EXPECT_NEAR(A->ScreenDims().Left, 164, 0.6) << "snapped: " << Screen(A);
  EXPECT_EQ(Key(vkControl, {ssCtrl}), vkControl) << "the modifier stays for the window";
  EXPECT_NEAR(A->ScreenDims().Left, 167, 0.6) << "Ctrl lets go of the guide: " << Screen(A);
  uint16_t K = vkControl;
  SC->KeyUp(K, {});
  EXPECT_NEAR(A->ScreenDims().Left, 164, 0.6) << "snapped again: " << Screen(A);
  Up({187, 270});
}

// Escape first leaves the focused text, then clears the selection, then is left to the window.
// The arrows nudge the selection without snapping, 10 pixels with Shift, and stay unconsumed.
TEST_F(ShowControllerInput, EscapeLeavesThenClearsAndTheArrowsNudge) {
  TkvSlideElement* T = Add(u"T", 100, 100, 200, 80, etText);
  TkvSlideElement* A = Add(u"A", 102, 200, 40, 40);
  Show();
  {
    TkvShowControllerLock L(SC.get());
    S->SelectSingleElement(T);
  }
  Click({150, 140});
  ASSERT_TRUE(T->Focused());
  EXPECT_EQ(Key(vkEscape), 0);
  EXPECT_FALSE(T->Focused());
  EXPECT_TRUE(T->Selected());
  EXPECT_EQ(Key(vkEscape), 0);
  EXPECT_FALSE(T->Selected());
  EXPECT_EQ(Key(vkEscape), vkEscape) << "nothing left to clear";

  // Two pixels from the text's left edge: a snapping move would land on it.
  {
    TkvShowControllerLock L(SC.get());
    A->SetPositionLow(102 / OutW, 200 / OutH, 40 / OutW, 40 / OutH);
    S->SelectSingleElement(A);
  }
  struct TCase {
    uint16_t Key;
    TShiftState Shift;
    float DX, DY;
  };
  const TCase Cases[] = {
      {vkLeft, {}, -1, 0}, {vkRight, {ssShift}, 10, 0}, {vkUp, {ssShift}, 0, -10},
      {vkDown, {}, 0, 1},  {vkLeft, {ssShift}, -10, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Key);
    const TkvVectorRectF Before = A->ScreenDims();
    EXPECT_EQ(Key(C.Key, C.Shift), C.Key);
    EXPECT_NEAR(A->ScreenDims().Left - Before.Left, C.DX, 0.05) << Screen(A);
    EXPECT_NEAR(A->ScreenDims().Top - Before.Top, C.DY, 0.05) << Screen(A);
  }
}

// Delete and Backspace remove the selected elements (one undo step) unless an element is being
// edited, whose text then takes the key.
TEST_F(ShowControllerInput, DeleteAndBackspaceRemoveTheSelection) {
  TkvSlideElement* Targets[] = {Add(u"A1", 100, 100, 40, 40), Add(u"A2", 200, 100, 40, 40)};
  Add(u"B", 300, 100, 40, 40);
  TkvSlideElement* T = Add(u"T", 100, 200, 200, 80, etText);
  Show();
  const uint16_t Keys[] = {vkDelete, vkBack};
  for (int32_t I = 0; I < 2; ++I) {
    const uint16_t K = Keys[I];
    TkvSlideElement* A = Targets[I];
    SCOPED_TRACE(K);
    {
      TkvShowControllerLock L(SC.get());
      S->SelectSingleElement(A);
    }
    Stack->Clear();
    const int32_t Before = Count();
    EXPECT_EQ(Key(K), 0);
    EXPECT_EQ(Count(), Before - 1);
    ASSERT_TRUE(Stack->Undo());
    EXPECT_FALSE(Stack->CanUndo()) << "one step";
    EXPECT_EQ(Count(), Before);
    ASSERT_TRUE(Stack->Redo());
    EXPECT_EQ(Count(), Before - 1);
  }
  {
    TkvShowControllerLock L(SC.get());
    S->SelectSingleElement(T);
  }
  Click({150, 240});
  ASSERT_TRUE(T->Focused());
  const int32_t Before = Count();
  EXPECT_EQ(Key(vkDelete), 0) << "the text takes the key";
  EXPECT_EQ(Count(), Before);
}

// Media playing in the editor are asked to stop when the gesture leaves their element's
// editing: a press beside every element, a press selecting another element, Escape leaving a
// focused element, the editor losing the focus. A press on the selected element and Escape
// clearing a selection leave them playing.
TEST_F(ShowControllerInput, GesturesLeavingTheEditingStopTheMediaPreviews) {
  TkvSlideElement* T = Add(u"T", 100, 100, 200, 80, etText);
  TkvSlideElement* M = Add(u"M", 400, 100, 100, 100);
  auto* Medium = new lmrtest::TTestMediaResource(rtVideo, u"playing");
  {
    TkvShowControllerLock L(SC.get());
    M->BackgroundPainter()->SetResource(Medium);
    M->AddMasterOverride(mofBackground, false);
  }
  Show();
  auto Select = [&](TkvSlideElement* E, bool Focus) {
    TkvShowControllerLock L(SC.get());
    S->UnFocusElements();
    S->SelectSingleElement(E);
    if (Focus) E->SetFocused(true);
  };
  struct TCase {
    const char* Name;
    std::function<void()> Arrange, Act;
    int32_t Stops;
  };
  const TCase Cases[] = {
      {"a press beside every element", [&] { Select(M, false); },
       [&] {
         Click({600, 400});
       },
       1},
      {"a press selecting another element", [&] { Select(M, false); },
       [&] {
         Click({150, 140});
       },
       1},
      {"a press on the selected element", [&] { Select(M, false); },
       [&] {
         Click({450, 150});
       },
       0},
      {"Escape leaving the focused text", [&] { Select(T, true); }, [&] { EXPECT_EQ(Key(vkEscape), 0); }, 1},
      {"Escape clearing the selection", [&] { Select(M, false); }, [&] { EXPECT_EQ(Key(vkEscape), 0); }, 0},
      {"the editor losing the focus", [&] { Select(M, false); }, [&] { SC->KillFocus(); }, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    C.Arrange();
    Medium->Log()->Taken();
    C.Act();
    const std::vector<std::string> Calls = Medium->Log()->Taken();
    EXPECT_EQ(std::count(Calls.begin(), Calls.end(), "StopMediaPreview"), C.Stops);
  }
}

// Only drags that carry text are taken; a drag of an image file is not, and a new drag
// replaces what the last one left.
TEST_F(ShowControllerInput, OnlyTextDragsAreTaken) {
  Add(u"T", 100, 100, 200, 80, etText);
  Show();
  InitDragDropLinux();
  Ref<IkvDataObject> Text = TkvDataObjectWin::CreateDragObject(nullptr);
  Text->SetAsString(13, u"dropped words");
  Ref<IkvDataObject> Image = TkvDataObjectWin::CreateDragObject(nullptr);
  TStringList Files;
  Files.Add(u"/tmp/picture.png");
  Image->SetAsStringList(15, Files);
  ASSERT_TRUE(Image->IsValidType(15));

  SC->DragEnter(Text, {150, 140});
  EXPECT_EQ(SC->DragDataObject(), Text);
  TDragOperation Op = TDragOperation::None;
  SC->DragOver(Text, {600, 340}, Op);
  EXPECT_EQ(Op, TDragOperation::None) << "no element there";
  SC->DragEnter(Image, {150, 140});
  EXPECT_EQ(SC->DragDataObject(), nullptr);
  SC->DragOver(Image, {150, 140}, Op);
  EXPECT_EQ(Op, TDragOperation::None);
  SC->DragEnter(Text, {150, 140});
  SC->DragLeave();
  EXPECT_EQ(SC->DragDataObject(), nullptr);

  SC->SetDisplayMode(dmPreview);
  SC->DragEnter(Text, {150, 140});
  EXPECT_EQ(SC->DragDataObject(), nullptr) << "drops edit only in the editor";
}

// While a text drag is over a text that takes it, the text shows the drop caret; over an
// element that refuses it or over empty space there is none, and the drop and the drag
// leaving take it away. The drop goes into the text.
TEST_F(ShowControllerInput, TheDropCaretFollowsTheTextTheDragIsOver) {
  TkvSlideElement* T = Add(u"T", 100, 100, 200, 80, etText);
  Add(u"A", 400, 100, 100, 100);
  Show();
  InitDragDropLinux();
  Ref<IkvDataObject> Text = TkvDataObjectWin::CreateDragObject(nullptr);
  Text->SetAsString(13, u"dropped");
  struct TCase {
    const char* Name;
    TPointF At;
    bool Caret;
  };
  const TCase Cases[] = {
      {"over the text", {150, 140}, true},       {"over the picture", {450, 150}, false},
      {"over the text again", {200, 140}, true}, {"over empty space", {600, 400}, false},
      {"back over the text", {150, 140}, true},
  };
  SC->DragEnter(Text, {150, 140});
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TDragOperation Op = TDragOperation::None;
    SC->DragOver(Text, C.At, Op);
    EXPECT_EQ(Op != TDragOperation::None, C.Caret);
    EXPECT_EQ(SC->DragCaretElement(), C.Caret ? T : nullptr);
  }
  SC->DragLeave();
  EXPECT_EQ(SC->DragCaretElement(), nullptr) << "the drag left";

  SC->DragEnter(Text, {150, 140});
  TDragOperation Op = TDragOperation::None;
  SC->DragOver(Text, {150, 140}, Op);
  ASSERT_EQ(SC->DragCaretElement(), T);
  SC->DragDrop(Text, {150, 140});
  EXPECT_EQ(SC->DragCaretElement(), nullptr) << "dropped";
  TkvShowControllerLock L(SC.get());
  auto* R = dynamic_cast<TkvTextResource*>(T->ForegroundPainter()->Resource());
  ASSERT_NE(R, nullptr);
  EXPECT_GT(Pos(u"dropped", R->PlainText()), 0) << UTF16ToUTF8(R->PlainText());
}

// Without a current slide every input is ignored (false), the menu answers true so that the
// window shows the popup; outside the editor the menu answer is true as well.
TEST_F(ShowControllerInput, WithoutASlideNothingIsHandledAndTheMenuAnswersTrue) {
  TPopupMenu Menu(nullptr);
  EXPECT_FALSE(Down({10, 10}));
  EXPECT_FALSE(Move({20, 20}));
  EXPECT_FALSE(Up({20, 20}));
  EXPECT_EQ(Key(vkDelete), vkDelete);
  EXPECT_TRUE(SC->ContextMenu({10, 10}, &Menu));
  Add(u"A", 100, 100, 40, 40);
  Show();
  SC->SetDisplayMode(dmPreview);
  EXPECT_TRUE(SC->ContextMenu({120, 120}, &Menu));
  EXPECT_EQ(Menu.ItemsCount(), 0);
}

// A press on empty space starts a rubber band that selects what it spans; a press beside the
// selection with Shift keeps it.
TEST_F(ShowControllerInput, ARubberBandSelectsWhatItSpans) {
  TkvSlideElement* A = Add(u"A", 100, 100, 40, 40);
  TkvSlideElement* B = Add(u"B", 300, 100, 40, 40);
  Show();
  Down({50, 50});
  EXPECT_TRUE(SC->MouseHighlight());
  EXPECT_TRUE(Move({200, 200}));
  EXPECT_TRUE(A->Selected());
  EXPECT_FALSE(B->Selected());
  Up({200, 200});
  EXPECT_FALSE(SC->MouseHighlight());
  Down({600, 300}, {ssShift});
  Up({600, 300}, {ssShift});
  EXPECT_TRUE(A->Selected()) << "Shift keeps the selection";
  Down({600, 300});
  Up({600, 300});
  EXPECT_FALSE(A->Selected());
}

// Losing the focus ends the editing in the editor only: the elements leave their text and the
// selection in one step; another mode keeps them.
TEST_F(ShowControllerInput, KillFocusEndsTheEditingInTheEditorOnly) {
  TkvSlideElement* T = Add(u"T", 100, 100, 200, 80, etText);
  TkvSlideElement* A = Add(u"A", 400, 100, 40, 40);
  Show();
  {
    TkvShowControllerLock L(SC.get());
    S->SelectSingleElement(T);
  }
  Click({150, 140});
  ASSERT_TRUE(T->Focused());
  A->SetSelected(true);
  SC->SetDisplayMode(dmPreviewEdit);
  SC->KillFocus();
  EXPECT_TRUE(T->Focused());
  SC->SetDisplayMode(dmEdit);
  Stack->Clear();
  SC->KillFocus();
  EXPECT_FALSE(T->Focused());
  EXPECT_FALSE(T->Selected());
  EXPECT_FALSE(A->Selected());
  ASSERT_TRUE(Stack->Undo());
  EXPECT_FALSE(Stack->CanUndo()) << "one selection step";
  EXPECT_TRUE(A->Selected());
}

// The mouse's change bracket opens once however often it is asked and holds the owner's
// change event back until it closes; the text's reports reach their events.
TEST_F(ShowControllerInput, TheMouseChangeBracketOpensOnceAndTheReportsArePassedOn) {
  SC->MouseChangeBegin();
  SC->MouseChangeBegin();
  EXPECT_TRUE(SC->InChange());
  SC->MouseChangeEnd();
  EXPECT_FALSE(SC->InChange()) << "a second begin did not nest";
  EXPECT_FALSE(SC->InMouseChange());
  SC->MouseChangeEnd();
  EXPECT_FALSE(SC->InChange());

  EXPECT_EQ(SC->GetDragStartControl(), nullptr);
  TComponent Start(nullptr);
  SC->OnGetDragStartControl = [&](TObject* Sender) -> TComponent* {
    EXPECT_EQ(Sender, SC.get());
    return &Start;
  };
  EXPECT_EQ(SC->GetDragStartControl(), &Start);

  TPopupMenu Menu(nullptr);
  SC->MisspelledWordRightClicked(nullptr, u"wrod", 3, &Menu);
  String Word;
  int32_t Index = -1;
  void* Popup = nullptr;
  SC->OnMisspelledWordRightClick = [&](TObject*, const String& W, int32_t I, void* M) {
    Word = W;
    Index = I;
    Popup = M;
  };
  SC->MisspelledWordRightClicked(nullptr, u"wrod", 3, &Menu);
  EXPECT_EQ(Word, u"wrod");
  EXPECT_EQ(Index, 3);
  EXPECT_EQ(Popup, &Menu);
}

}  // namespace
