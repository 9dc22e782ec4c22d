// A shown slide on a test clock: the progress and duration its advance settings give, the
// automatic advance on the controller's render thread, where each showing starts (bookmarks),
// builds, transport reaching the media, and the input values of its transition.
#include "LM.Presentations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "System.Clock.h"
#include "TestMediaKind.h"

namespace {

using lmrtest::AddSlide;
using lmrtest::TModelController;
using lmrtest::TTestMediaResource;

constexpr int64_t Second = 10000000;  // 100-ns units

bool Recorded(const TModelController& SC, const std::string& Name) {
  const std::vector<std::string> Names = SC.CallNames();
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

class SlidePlayback : public ::testing::Test {
 protected:
  // An interactive video on the element's background (or foreground) painter with its data
  // bound, of the given length in 100-ns units.
  TTestMediaResource* AddMedia(TkvSlide* Slide, int64_t Length, bool Foreground = false) {
    TkvSlideElement* E = Slide->CreateElement(etVideo, -1);
    auto* R = new TTestMediaResource(rtVideo, u"clip " + IntToStr(++FMediaCount));
    TkvElementPainter* Part = Foreground ? E->ForegroundPainter() : E->BackgroundPainter();
    Part->SetResource(R);
    E->AddMasterOverride(Foreground ? mofForeground : mofBackground, false);
    E->SetStylePropertyValue(Foreground ? u"Foreground" : u"Background", u"Interactive", dtBoolean, Variant(true));
    Part->InitResourceData();
    EXPECT_NE(Part->ResourceData(), nullptr);
    if (Part->ResourceData() != nullptr) Part->ResourceData()->SetDuration(Length);
    return R;
  }
  void SetAdvance(TkvSlide* Slide, TkvSlideAdvanceType Action, int32_t DelayMs) {
    Slide->SetStylePropertyValue(u"SlideAdvance", u"Action", dtInt, Variant(int32_t(Action)));
    Slide->SetStylePropertyValue(u"SlideAdvance", u"Delay", dtInt, Variant(DelayMs));
  }
  void SetTransition(TkvSlide* Slide, const String& UID, int32_t DurationMs) {
    Slide->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, Variant(UID));
    Slide->SetStylePropertyValue(u"TransitionIn", u"Duration", dtInt, Variant(DurationMs));
  }

  // Installed before the controller and the slides, so that every slide timer reads it.
  TTestClock Clock;
  TModelController SC;
  TkvPresentation* P = SC.List()->CreatePresentation(ptPresentation);
  TkvSlide* S = AddSlide(P, u"S1");
  int32_t FMediaCount = 0;
};

// Duration and progress by advance action: click reports the longest medium (the last of
// equal ones), auto the timer against the delay or a longer transition, delay the timer
// against the longest medium or transition plus the delay; a transition counts only with a
// uid; a slide to start over reports 0.
TEST_F(SlidePlayback, CalculateProgressByAdvanceAction) {
  struct TCase {
    const char* Name;
    TkvSlideAdvanceType Action;
    int32_t DelayMs;
    const char16_t* TransitionUID;
    int32_t TransitionMs;
    std::vector<int64_t> Media;  // lengths; each stands at a tenth of its length plus its index
    bool WantGotoStart;
    int64_t Duration;
    int64_t Progress;
  } Cases[] = {
      {"auto, delay beats transition", saAuto, 5000, u"fade", 1000, {}, false, 50000000, 2 * Second},
      {"auto, transition beats delay", saAuto, 500, u"fade", 1000, {}, false, 10000000, 2 * Second},
      {"auto, transition without uid", saAuto, 500, u"", 1000, {}, false, 5000000, 2 * Second},
      {"auto ignores media", saAuto, 1000, u"", 0, {60 * Second}, false, 10000000, 2 * Second},
      {"delay, video plus delay", saDelay, 2000, u"", 0, {30 * Second}, false, 320000000, 2 * Second},
      {"delay, transition longer than video",
       saDelay,
       2000,
       u"fade",
       40000,
       {30 * Second},
       false,
       420000000,
       2 * Second},
      {"click, longest medium",
       saClick,
       9000,
       u"fade",
       1000,
       {10 * Second, 30 * Second, 20 * Second},
       false,
       30 * Second,
       3 * Second + 1},
      {"click, last of equal media",
       saClick,
       0,
       u"",
       0,
       {30 * Second, 30 * Second},
       false,
       30 * Second,
       3 * Second + 1},
      {"to start over", saAuto, 5000, u"", 0, {}, true, 50000000, 0},
  };
  SC.FPlayState = pbsPlaying;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlide* T = AddSlide(P);
    SetAdvance(T, C.Action, C.DelayMs);
    if (C.TransitionUID[0] != 0 || C.TransitionMs != 0) SetTransition(T, C.TransitionUID, C.TransitionMs);
    for (int64_t Length : C.Media) AddMedia(T, Length);
    T->ShowSlide();
    // Each medium at its own place, told apart by its index.
    int32_t Index = 0;
    for (int32_t I = 0; I < T->ElementCount(); ++I)
      if (T->Elements(I)->Duration() > 0) {
        T->Elements(I)->SetProgress(T->Elements(I)->Duration() / 10 + Index++);
      }
    Clock.Advance(2000);
    if (C.WantGotoStart) T->ResetSlideToStart();
    T->CalculateProgress();
    EXPECT_EQ(T->Duration(), C.Duration);
    EXPECT_EQ(T->Progress(), C.Progress);
    T->HideSlide();
  }
}

// A slide whose advance fired waits for the operator until it has time left again, then
// plays on.
TEST_F(SlidePlayback, AWaitingSlideWithTimeLeftPlaysOn) {
  SC.FPlayState = pbsPlaying;
  SetAdvance(S, saAuto, 1000);
  S->ShowSlide();
  Clock.Advance(1000);
  S->CalculateProgress();
  ASSERT_EQ(S->Progress(), S->Duration());
  S->SetWaitingForUserAction(true);
  S->CalculateProgress();
  EXPECT_TRUE(S->WaitingForUserAction()) << "no time left";
  SetAdvance(S, saAuto, 3000);
  S->CalculateProgress();
  EXPECT_FALSE(S->WaitingForUserAction());
}

// The progress computation after a frame runs on the render thread; at the end of an
// automatic slide it marks the slide waiting and goes live with the next one, started over.
TEST_F(SlidePlayback, TheAdvanceRunsOnTheRenderThread) {
  TkvSlide* Next = AddSlide(P, u"S2");
  for (TkvSlide* T : {S, Next})
    for (int32_t I = 0; I < T->ElementCount(); ++I) T->Elements(I)->SetPreparedTree(true);
  SetAdvance(S, saAuto, 4000);
  P->SetCurrentSlideNumLow(1);
  SC.GoLive(lsSlide, S, false, true);
  SC.FPlayState = pbsPlaying;
  S->ShowSlide();
  EXPECT_TRUE(Recorded(SC, "StartAnimation")) << "an automatic slide animates the controller";
  Next->SetWaitingForUserAction(true);
  SC.OnRender = [this] { P->UpdateProgress(true, true); };

  Clock.Advance(3999);
  ASSERT_TRUE(SC.RenderOnce());
  EXPECT_EQ(SC.CurrentSlide(), S);
  EXPECT_EQ(SC.FDuration, 4 * Second);
  EXPECT_EQ(SC.FProgress, 39990000);

  SC.ClearCalls();
  Clock.Advance(1);
  ASSERT_TRUE(SC.RenderOnce());
  SC.OnRender = nullptr;
  EXPECT_EQ(SC.CurrentSlide(), Next);
  EXPECT_TRUE(S->WaitingForUserAction());
  EXPECT_FALSE(Next->WaitingForUserAction()) << "the next slide is started over";
  bool GoneLive = false;
  for (const lmrtest::TTestControllerCall& Call : SC.Calls())
    if (Call.Name == "GoLive") {
      GoneLive = true;
      EXPECT_EQ(Call.Thread, SC.RenderThreadId());
    }
  EXPECT_TRUE(GoneLive);
  // A slide by click never advances.
  SetAdvance(Next, saClick, 0);
  P->SetCurrentSlideNumLow(2);
  SC.ClearCalls();
  Clock.Advance(60000);
  EXPECT_TRUE(P->UpdateProgress(true, true));
  EXPECT_FALSE(Recorded(SC, "GoLive"));
}

// Where a showing starts: from the beginning without a bookmark, from a saved bookmark unless
// the slide always starts from the beginning, from a copied (forced) position once whatever
// the slide says; chosen once per showing.
TEST_F(SlidePlayback, EachShowingStartsOnceFromTheBeginningOrTheBookMark) {
  struct TCase {
    const char* Name;
    bool Saved;
    bool Always;
    bool Forced;
    int64_t First;
    int64_t Second;
  } Cases[] = {
      {"no bookmark", false, false, false, 0, 0},
      {"saved", true, false, false, 5 * Second, 5 * Second},
      {"saved, always from the start", true, true, false, 0, 0},
      {"forced, always from the start", true, true, true, 7 * Second, 0},
  };
  TkvSlide* Other = AddSlide(P);
  Other->SetProgress(7 * Second);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TkvSlide* T = AddSlide(P);
    T->SetStylePropertyValue(u"TransitionIn", u"AlwaysReset", dtBoolean, Variant(C.Always));
    T->SetProgress(5 * Second);
    if (C.Saved) T->SaveBookMark();
    T->SetProgress(9 * Second);  // where it stood when last hidden
    if (C.Forced) T->SetStartPlayBackBookMarks(Other);
    T->ShowSlide();
    EXPECT_EQ(T->StartTime()->Progress(), C.First);
    T->SetProgress(3 * Second);
    T->ShowSlide();
    EXPECT_EQ(T->StartTime()->Progress(), 3 * Second) << "chosen once per showing";
    T->HideSlide();
    T->ShowSlide();
    EXPECT_EQ(T->StartTime()->Progress(), C.Second) << "the next showing";
    T->HideSlide();
  }
}

// PrevBuild on a slide whose automatic advance fired plays it again from its start; on a slide
// by click, or one not waiting, the previous slide follows.
TEST_F(SlidePlayback, PrevBuildWhileWaitingReplays) {
  TkvSlide* Second = AddSlide(P, u"S2");
  P->SetCurrentSlideNumLow(2);
  SC.GoLive(lsSlide, Second, false, true);
  SC.FPlayState = pbsPlaying;
  SetAdvance(Second, saAuto, 1000);
  Second->ShowSlide();
  Clock.Advance(1000);
  Second->SetWaitingForUserAction(true);
  SC.ClearCalls();
  P->PrevBuild();
  EXPECT_FALSE(Second->WaitingForUserAction());
  EXPECT_EQ(Second->StartTime()->Progress(), 0) << "replayed from its start";
  EXPECT_FALSE(Recorded(SC, "GoLive"));
  EXPECT_FALSE(Second->StartTime()->Paused()) << "and running";

  SetAdvance(Second, saClick, 0);
  Second->SetWaitingForUserAction(true);
  P->PrevBuild();
  EXPECT_EQ(SC.CurrentSlide(), S);
  SC.GoLive(lsSlide, Second, false, true);
  P->NextBuild();
  EXPECT_TRUE(Recorded(SC, "ShowEnded")) << "the last slide's next build ends the show";
}

// The slide timer runs only while the controller plays, and the controller's animation is
// started and stopped once per run of an automatic slide; dragging the position pauses it.
TEST_F(SlidePlayback, TheTimerRunsOnlyWhileTheControllerPlays) {
  SetAdvance(S, saDelay, 1000);
  SC.FPlayState = pbsPaused;
  S->ShowSlide();
  Clock.Advance(500);
  EXPECT_EQ(S->StartTime()->Progress(), 0);
  EXPECT_FALSE(Recorded(SC, "StartAnimation"));
  SC.FPlayState = pbsPlaying;
  S->ResumeSlideTimer();
  S->ResumeSlideTimer();
  Clock.Advance(500);
  EXPECT_EQ(S->StartTime()->Progress(), 5000000);
  EXPECT_EQ(SC.AnimationCounter(), 1);
  S->ProgressStart();
  Clock.Advance(500);
  EXPECT_EQ(S->StartTime()->Progress(), 5000000);
  EXPECT_EQ(SC.AnimationCounter(), 0);
  S->ProgressEnd();
  EXPECT_EQ(SC.AnimationCounter(), 1);
  S->HideSlide();
  EXPECT_EQ(SC.AnimationCounter(), 0);
  EXPECT_TRUE(S->StartTime()->Paused());
}

// Transport reaches the media: play and pause only while the slide shows, stop always sets
// every position to 0, chapters and seeking only through the foreground part.
TEST_F(SlidePlayback, TransportReachesTheMedia) {
  SC.FPlayState = pbsPlaying;
  TTestMediaResource* Back = AddMedia(S, 30 * Second);
  TTestMediaResource* Front = AddMedia(S, 30 * Second, true);
  Back->Log()->Taken();
  Front->Log()->Taken();

  S->Play(16);
  EXPECT_TRUE(Back->Log()->Taken().empty()) << "not shown";
  S->SetProgress(4 * Second);
  Back->Log()->Taken();
  Front->Log()->Taken();
  S->Stop();
  EXPECT_EQ(S->Progress(), 0);
  EXPECT_EQ(S->StartTime()->Progress(), 0);
  EXPECT_EQ(Back->Log()->Taken(), std::vector<std::string>{"SetProgress 0"}) << "stopped while hidden";
  EXPECT_EQ(Front->Log()->Taken(), std::vector<std::string>{"SetProgress 0"});

  EXPECT_TRUE(S->SeekStart(true));
  S->PlayNext();
  EXPECT_TRUE(Back->Log()->Taken().empty()) << "chapters and seeking skip the background";
  EXPECT_EQ(Front->Log()->Taken(), (std::vector<std::string>{"SeekStart rewinding", "PlayNext"}));

  S->ShowSlide();
  Back->Log()->Taken();
  S->Pause(16);
  S->Play(16);
  S->Stop();
  // The painter marks what it passes as interactive (8); stop also sets the position to 0.
  EXPECT_EQ(Back->Log()->Taken(), (std::vector<std::string>{"Pause 24", "Play 24", "Stop", "SetProgress 0"}));
}

// A transition's description given by a test handle.
class TTestTransition : public TkvPresentationsTransitionHandle {
 public:
  // Each input: name, type, default, and whether its display name is given.
  struct TInput {
    int32_t Number;
    const char16_t* Name;
    TkvFieldType Type;
    Variant Default;
    bool WithDisplayName;
  };
  explicit TTestTransition(const std::vector<TInput>& Inputs) {
    for (const TInput& I : Inputs) {
      TkvPropertySet* Section = FSet.Field(Format(u"inputs.%0.2d", {I.Number}), true, dtPropSet)->GetPropSet();
      Section->SetPropertyValue(u"fieldname", dtStr, Variant(String(I.Name)));
      Section->SetPropertyValue(u"fieldtype", dtInt, Variant(int32_t(I.Type)));
      Section->SetPropertyValue(u"defaultvalue", I.Type, I.Default);
      if (I.WithDisplayName) Section->SetPropertyValue(u"displayname", dtStr, Variant(String(I.Name)));
    }
  }
  TkvPropertySet* PropertySet() override { return &FSet; }

 private:
  TkvPropertySet FSet;
};

// The slide's own stored values win, then those of masters running the same transition, then
// the description's defaults; a master with another transition gives nothing, an entry
// without a display name no default, and the inputs end at the first missing number.
TEST_F(SlidePlayback, TransitionValuesMergeSlideMastersAndDefaults) {
  TTestTransition Wipe({{0, u"Angle", dtInt, Variant(45), true},
                        {1, u"Softness", dtNumeric, Variant(0.5), true},
                        {2, u"Colour", dtInt, Variant(7), false},
                        {3, u"Edge", dtInt, Variant(3), true},
                        {5, u"Beyond", dtInt, Variant(9), true}});
  TTestTransition Gap({{0, u"Angle", dtInt, Variant(45), true}, {2, u"Edge", dtInt, Variant(3), true}});
  for (const char16_t* MasterUID : {u"wipe", u"fade"}) {
    SCOPED_TRACE(std::string(UTF16ToUTF8(MasterUID)));
    TkvSlide* Master = AddSlide(P);
    TkvSlide* Child = AddSlide(P);
    Master->AddChildSlide(Child);
    Master->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, Variant(String(MasterUID)));
    Master->SetStylePropertyValue(u"TransitionIn", u"Value-Softness", dtNumeric, Variant(0.25));
    Master->SetStylePropertyValue(u"TransitionIn", u"Value-Angle", dtInt, Variant(10));
    Child->SetStylePropertyValue(u"TransitionIn", u"UID", dtStr, Variant(String(u"wipe")));
    Child->SetStylePropertyValue(u"TransitionIn", u"Value-Angle", dtInt, Variant(90));

    const bool Same = String(MasterUID) == u"wipe";
    std::unique_ptr<TkvPropertySet> R = Child->CreateTransitionValues(&Wipe, u"TransitionIn");
    EXPECT_EQ(R->GetPropertyValue(u"Angle", Variant()).AsInteger(), 90);
    EXPECT_DOUBLE_EQ(R->GetPropertyValue(u"Softness", Variant()).AsDouble(), Same ? 0.25 : 0.5);
    EXPECT_EQ(R->GetPropertyValue(u"Edge", Variant()).AsInteger(), 3);
    EXPECT_FALSE(R->Contains(u"Colour"));
    EXPECT_FALSE(R->Contains(u"Beyond"));
    EXPECT_EQ(R->Dictionary().size(), 3u);

    std::unique_ptr<TkvPropertySet> G = Master->CreateTransitionValues(&Gap, u"TransitionIn");
    EXPECT_EQ(G->GetPropertyValue(u"Angle", Variant()).AsInteger(), 10);
    EXPECT_FALSE(G->Contains(u"Edge")) << "inputs.01 is missing";
    EXPECT_EQ(G->Dictionary().size(), 2u) << "Angle and Softness, the master's own";
  }
}

// An advance action outside the enumeration reads as by click.
TEST_F(SlidePlayback, AnUnknownAdvanceActionIsByClick) {
  for (int32_t Stored : {0, 1, 2, 3, -1, 255}) {
    SCOPED_TRACE(Stored);
    S->SetStylePropertyValue(u"SlideAdvance", u"Action", dtInt, Variant(Stored));
    EXPECT_EQ(int32_t(S->GetEffectiveSlideAdvanceAction()), Stored >= 0 && Stored <= 2 ? Stored : 0);
  }
}

}  // namespace
