// The current slide and its live state, operator navigation at the ends of a presentation,
// and slides removed while render states hold them.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KV.UndoStack.h"
#include "ModelTestSupport.h"
#include "System.Clock.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;

bool Recorded(const TModelController& SC, const std::string& Name) {
  const std::vector<std::string> Names = SC.CallNames();
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override {
    P = SC.List()->CreatePresentation(ptSong);
    for (int32_t I = 0; I < 3; ++I) S.push_back(AddSlide(P, u"S" + IntToStr(I + 1)));
  }
  void TearDown() override {
    if (Stack) {
      Stack->SetOwner(nullptr);
      SC.List()->SetUndoStack(nullptr);
      P->InitUndoStackInfo(nullptr);
    }
  }
  void UseUndoStack() {
    Stack = CreateUndoStack(P);
    SC.List()->SetUndoStack(Stack);
    P->InitUndoStackInfo(Stack);
  }
  // The controller shows Slide of this presentation as its current one.
  void ShowLive(TkvSlide* Slide) {
    SC.GoLive(lsSlide, Slide, false, true);
    SC.ClearCalls();
  }

  // Before the slides, whose timers run from their making.
  TTestClock Clock;
  TModelController SC;
  TkvPresentation* P = nullptr;
  std::vector<TkvSlide*> S;
  Ref<IkvUndoStack> Stack;
};

// The number moves the live state whenever the controller shows another slide of the
// presentation, also when the number itself stays; the run of changes is one undo step; numbers
// naming no slide change and log nothing.
TEST_F(Navigation, CurrentSlideNumMovesTheLiveStateAndLogsOneStep) {
  UseUndoStack();
  P->SetCurrentSlideNumLow(1);
  ShowLive(S[2]);  // the controller shows slide 3 while the number names slide 1
  SC.FActiveState->SetSlide(S[2]);
  S[2]->ShowSlide();
  ASSERT_TRUE(S[2]->Showing());

  P->SetCurrentSlideNum(1);
  EXPECT_EQ(P->CurrentSlideNum(), 1);
  EXPECT_EQ(SC.CurrentSlide(), S[0]);
  EXPECT_EQ(SC.FActiveState->Slide(), S[0]);
  EXPECT_EQ(SC.FLastActiveState->Slide(), nullptr);
  EXPECT_TRUE(S[0]->Showing());
  EXPECT_FALSE(S[2]->Showing()) << "the slide it replaced is hidden";
  EXPECT_TRUE(Recorded(SC, "KillFocus"));
  EXPECT_TRUE(Recorded(SC, "PlayBackTypeChange"));
  EXPECT_FALSE(Recorded(SC, "SelectionChanged")) << "the number did not change";
  EXPECT_EQ(Stack->UndoCaption(), u"Set Current Slide");

  SC.ClearCalls();
  const int32_t Entries = Stack->ActionCount();
  P->SetCurrentSlideNum(2);
  EXPECT_EQ(SC.CurrentSlide(), S[1]);
  EXPECT_FALSE(S[0]->Showing());
  EXPECT_TRUE(S[1]->Showing());
  EXPECT_TRUE(Recorded(SC, "SelectionChanged"));
  // The second change joins the first one's step: one action more, no new step header.
  EXPECT_EQ(Stack->ActionCount(), Entries + 1);
  EXPECT_EQ(Stack->UndoCaption(), u"Set Current Slide");

  SC.ClearCalls();
  for (int32_t Bad : {0, -1, 4}) {
    SCOPED_TRACE(Bad);
    P->SetCurrentSlideNum(Bad);
    EXPECT_EQ(P->CurrentSlideNum(), 2);
    EXPECT_TRUE(SC.CallNames().empty());
    EXPECT_EQ(Stack->ActionCount(), Entries + 1);
  }
}

// While black or the logo shows, the new slide waits in the paused state, prepared but not
// shown, and the shown slide stays as it is.
TEST_F(Navigation, UnderBlackTheNewSlideWaitsPaused) {
  P->SetCurrentSlideNumLow(1);
  ShowLive(S[0]);
  SC.FActiveState->SetSlide(S[0]);
  S[0]->ShowSlide();
  SC.FBlackScreen = true;
  P->SetCurrentSlideNum(3);
  EXPECT_EQ(SC.CurrentSlide(), S[2]);
  EXPECT_EQ(SC.FPausedState->Slide(), S[2]);
  EXPECT_EQ(SC.FActiveState->Slide(), S[0]);
  EXPECT_TRUE(S[0]->Showing());
  EXPECT_FALSE(S[2]->Showing());
  EXPECT_FALSE(Recorded(SC, "PlayBackTypeChange"));
}

// Next at the last slide: the show ends without looping; a looping single slide restarts in
// place; a looping presentation resets every slide and goes live with the first. Away from
// the controller's current presentation only the number moves.
TEST_F(Navigation, NextSlideAtTheEnd) {
  struct TCase {
    const char* Name;
    bool Looping;
    int32_t Slides;
    bool Live;
    bool ShowEnded;
    int32_t NumAfter;
  } Cases[] = {
      {"not looping", false, 3, true, true, 3},
      {"looping single slide", true, 1, true, false, 1},
      {"looping", true, 3, true, false, 3},  // the controller's going live sets the number
      {"looping, not live", true, 3, false, false, 1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    while (P->SlideCount() > C.Slides) P->RemoveSlide(P->SlideCount() - 1);
    while (P->SlideCount() < C.Slides) S[P->SlideCount()] = AddSlide(P);
    P->SetLooping(C.Looping);
    P->SetCurrentSlideNumLow(C.Slides);
    TkvSlide* Last = P->Slides(C.Slides - 1);
    SC.FCurrentState->Clear();
    if (C.Live) SC.GoLive(lsSlide, Last, false, true);
    SC.FProgressValid = true;
    for (int32_t I = 0; I < C.Slides; ++I) P->Slides(I)->SetWaitingForUserAction(true);
    SC.ClearCalls();

    P->NextSlide();
    EXPECT_EQ(Recorded(SC, "ShowEnded"), C.ShowEnded);
    EXPECT_EQ(P->CurrentSlideNum(), C.NumAfter);
    if (C.Slides == 1 && C.Looping) {
      EXPECT_FALSE(Last->WaitingForUserAction()) << "restarted";
      EXPECT_FALSE(Recorded(SC, "GoLive"));
    } else if (C.Looping && C.Live) {
      EXPECT_EQ(SC.CurrentSlide(), P->Slides(0));
      EXPECT_FALSE(SC.FProgressValid);
      for (int32_t I = 0; I < C.Slides; ++I) EXPECT_TRUE(P->Slides(I)->WantGotoStart()) << I;
    } else if (C.Looping) {
      EXPECT_FALSE(Recorded(SC, "GoLive"));
      EXPECT_TRUE(SC.FProgressValid);
    } else {
      EXPECT_EQ(SC.CurrentSlide(), Last);
      EXPECT_TRUE(Last->WaitingForUserAction());
    }
  }
}

// Moving about in the middle: live while this is the controller's presentation, the target
// started from its beginning by a forced restart.
TEST_F(Navigation, FirstLastPrevAndNextGoLive) {
  P->SetCurrentSlideNumLow(2);
  ShowLive(S[1]);
  S[2]->SetWaitingForUserAction(true);
  P->NextSlide(true);
  EXPECT_EQ(SC.CurrentSlide(), S[2]);
  EXPECT_FALSE(S[2]->WaitingForUserAction()) << "a forced restart starts the target over";
  P->SetCurrentSlideNumLow(3);
  P->PrevSlide();
  EXPECT_EQ(SC.CurrentSlide(), S[1]);
  P->SetCurrentSlideNumLow(2);
  P->FirstSlide();
  EXPECT_EQ(SC.CurrentSlide(), S[0]);
  P->SetCurrentSlideNumLow(1);
  SC.ClearCalls();
  P->FirstSlide();
  P->PrevSlide();
  EXPECT_FALSE(Recorded(SC, "GoLive")) << "already at the first slide";
  P->LastSlide();
  EXPECT_EQ(SC.CurrentSlide(), S[2]);
  EXPECT_EQ(S[0]->SlideNo(), 1);
  EXPECT_EQ(S[2]->SlideNo(), 3);
  S[1]->SetHidden(true);
  EXPECT_EQ(S[1]->SlideNo(), 0);
  EXPECT_EQ(S[2]->SlideNo(), 3) << "hidden slides still count before it";
}

// A deleted slide leaves every render state that held it, with and without undo, so no
// state reaches it freed (or outside its presentation); the shown states take the new current
// slide, and the presentation's delete lock counts only what the states still hold.
TEST_F(Navigation, DeletingASlideClearsEveryStateHoldingIt) {
  for (bool WithUndo : {false, true}) {
    for (size_t Which = 0; Which < 8; ++Which) {
      SCOPED_TRACE(std::to_string(Which) + (WithUndo ? " with undo" : " without undo"));
      if (WithUndo && !Stack) UseUndoStack();
      while (P->SlideCount() < 3) AddSlide(P);
      TkvSlide* Doomed = P->Slides(1);
      TkvSlide* Next = P->Slides(2);
      P->SetCurrentSlideNumLow(2);
      std::vector<TkvShowControllerRenderState*> States = SC.States();
      for (TkvShowControllerRenderState* St : States) St->Clear();
      ASSERT_EQ(P->DeleteLockCount(), 0);
      States[Which]->SetSlide(Doomed);
      States[Which]->State = lsSlide;
      if (Which < 2 || Which == 5) Doomed->ShowSlide();

      P->DeleteSlide(1);
      EXPECT_EQ(P->SlideCount(), 2);
      EXPECT_EQ(P->CurrentSlideNum(), 2);
      // current, active and paused take the new current slide; the others are empty.
      const bool Shown = Which == 0 || Which == 1 || Which == 5;
      EXPECT_EQ(States[Which]->Slide(), Shown ? Next : nullptr);
      for (size_t I = 0; I < States.size(); ++I)
        if (I != Which) {
          EXPECT_EQ(States[I]->Slide(), nullptr) << I;
        }
      EXPECT_EQ(P->DeleteLockCount(), Shown ? 1 : 0);
      if (Shown) {
        EXPECT_TRUE(Recorded(SC, "Invalidate"));
      }
      SC.ClearCalls();
    }
  }
  // The undo steps hold the slides deleted with undo; they go with the stack.
  EXPECT_TRUE(Stack->CanUndo());
}

// The last slide deleted moves the number back onto the new last slide.
TEST_F(Navigation, DeletingTheLastSlideMovesTheNumber) {
  P->SetCurrentSlideNumLow(3);
  SC.ClearCalls();
  P->DeleteSlide(2);
  EXPECT_EQ(P->SlideCount(), 2);
  EXPECT_EQ(P->CurrentSlideNum(), 2);
  EXPECT_EQ(P->CurrentSlide(), S[1]);
}

// Progress of a slide that is not prepared leaves the controller alone; a prepared one
// reports its progress once and then only when it changes.
TEST_F(Navigation, UpdateProgressReportsChangesOfAPreparedSlide) {
  P->SetCurrentSlideNumLow(1);
  ShowLive(S[0]);
  EXPECT_FALSE(P->UpdateProgress(true, true)) << "not prepared";
  EXPECT_FALSE(SC.FProgressValid);
  for (int32_t I = 0; I < S[0]->ElementCount(); ++I) S[0]->Elements(I)->SetPreparedTree(true);
  ASSERT_TRUE(S[0]->Prepared());
  S[0]->SetStylePropertyValue(u"SlideAdvance", u"Action", dtInt, Variant(int32_t(saAuto)));
  S[0]->SetStylePropertyValue(u"SlideAdvance", u"Delay", dtInt, Variant(3000));
  EXPECT_TRUE(P->UpdateProgress(true, true));
  EXPECT_EQ(SC.FDuration, 30000000);
  EXPECT_EQ(SC.FProgress, 0);
  EXPECT_TRUE(SC.FProgressValid);
  EXPECT_FALSE(P->UpdateProgress(true, true)) << "nothing changed";
  // Stopped playback never advances, however far the timer is.
  S[0]->SetProgress(40000000);
  EXPECT_TRUE(P->UpdateProgress(true, true));
  EXPECT_EQ(SC.FProgress, 30000000) << "the controller's progress stops at the duration";
  EXPECT_EQ(SC.CurrentSlide(), S[0]);
}

// New slides are appended with ever lower temporary row ids and become current only when
// there was none; a move keeps the current number; clearing deletes every slide as one step,
// or frees them all without a stack, and no render state keeps one.
TEST_F(Navigation, CreateMoveAndClearSlides) {
  UseUndoStack();
  TkvSlide* First = P->CreateSlide();
  EXPECT_EQ(P->SlideCount(), 4);
  EXPECT_EQ(P->Slides(3), First);
  EXPECT_LT(First->RowID(), 0);
  EXPECT_EQ(P->CurrentSlideNum(), 4);
  EXPECT_EQ(Stack->UndoCaption(), u"Create Slide");
  TkvSlide* Second = P->CreateSlide();
  EXPECT_LT(Second->RowID(), First->RowID());
  EXPECT_EQ(P->CurrentSlideNum(), 4) << "a current slide stays current";

  P->SetCurrentSlideNumLow(1);
  P->MoveSlide(0, 2);
  EXPECT_EQ(P->CurrentSlideNum(), 1);
  EXPECT_EQ(P->Slides(0), S[1]);
  EXPECT_EQ(P->Slides(2), S[0]);
  EXPECT_EQ(Stack->UndoCaption(), u"Move Slide");

  SC.FActiveState->SetSlide(P->Slides(4));
  SC.FPaintState->SetSlide(P->Slides(1));
  P->ClearSlideListWithLog();
  EXPECT_EQ(P->SlideCount(), 0);
  EXPECT_EQ(Stack->UndoCaption(), u"(clear slide list)");
  for (TkvShowControllerRenderState* St : SC.States()) EXPECT_EQ(St->Slide(), nullptr);
  EXPECT_EQ(P->DeleteLockCount(), 0);

  TkvPresentation* Plain = SC.List()->CreatePresentation(ptSong);
  AddSlide(Plain);
  SC.FActiveState->SetSlide(AddSlide(Plain));
  Plain->ClearSlideListWithLog();
  EXPECT_EQ(Plain->SlideCount(), 0);
  EXPECT_EQ(SC.FActiveState->Slide(), nullptr);
  EXPECT_EQ(Plain->DeleteLockCount(), 0);
}

// The thumbnail's slide: a theme's first photo, title-and-photo or title slide, in that
// order of preference; otherwise, and for other presentations, the first.
TEST_F(Navigation, ThumbSlidePrefersAThemesPictureSlides) {
  struct TCase {
    TkvPresentationType Type;
    std::vector<const char16_t*> UIDs;
    int32_t Want;  // index, -1 for none
  } Cases[] = {
      {ptSongTheme, {u"A", u"TITLE", u"PHOTO_VERT", u"PHOTO_HORZ"}, 3},
      {ptSongTheme, {u"A", u"TITLE", u"TITLE_CONTENT_PHOTO"}, 2},
      {ptSongTheme, {u"A", u"TITLE"}, 1},
      {ptSongTheme, {u"A", u"B"}, 0},
      {ptSong, {u"A", u"PHOTO_HORZ"}, 0},
      {ptSongTheme, {}, -1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.UIDs.size());
    TkvPresentation* T = SC.List()->CreatePresentation(C.Type);
    for (const char16_t* UID : C.UIDs) AddSlide(T, UID);
    EXPECT_EQ(T->ThumbSlide(), C.Want < 0 ? nullptr : T->Slides(C.Want));
  }
}

}  // namespace
