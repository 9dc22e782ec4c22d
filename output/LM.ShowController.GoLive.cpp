// Going live: a request is recorded in the prepare state under the controller lock, the slide
// is prepared on the caller's thread or on the prepare thread, and a prepared slide becomes the
// paint state (or, while its media is not ready, the delayed state) for the renderer. The black,
// logo and clear switches and the bookmark take the same road.
#include <cassert>

#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "LM.TokenData.h"
#include "System.ResStrings.h"
#include "System.Variants.h"

namespace {

// The fold-back output's next-item text while the options sample is on screen.
constexpr TResStringRec SNextLine{u"SNextLine", u"next line"};
constexpr TResStringRec SNextLine1{u"SNextLine1", u"next line 1"};
constexpr TResStringRec SNextLine2{u"SNextLine2", u"next line 2"};

// The sample text for the number of lines the fold-back output's next-item element shows.
String NextLineSample(TkvSlide* Slide) {
  const Variant Lines = Slide->GetStylePropertyValue(u"NextLine_Attributes", u"Line_Count");
  // A missing or null Line_Count counts as 0. Counts up to 1 give the single-line sample, and
  // larger ones the two-line sample: a count of 3 still shows two lines.
  const int32_t Count = VarIsEmpty(Lines) || VarIsNull(Lines) ? 0 : Lines.AsInteger();
  if (Count <= 1) return LoadResString(SNextLine);
  return LoadResString(SNextLine1) + u"\r\n" + LoadResString(SNextLine2);
}

bool Prepares(TkvPresentationDisplayMode Mode) { return Mode == dmLive || Mode == dmFoldBack; }

// The modes whose paints go through the render thread.
bool PaintsThroughThread(TkvPresentationDisplayMode Mode) {
  // A range test on the enumeration's order: a mode declared between these two ends is taken in
  // without being named here.
  return Mode >= dmEdit && Mode <= dmPreviewEditorTransition;
}

TkvPresentation* PresentationOf(TkvSlide* Slide) { return Slide ? Slide->Presentation() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Requests
// ---------------------------------------------------------------------------

void TkvShowController::GoLive(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool StorePrevious, bool WantPrepare) {
  GoLiveLow(GoLiveState, Slide, StorePrevious, false, WantPrepare);
}

// A basic change: the play state is left alone, the request is recorded as lsPaint and its paint
// is synchronous. A slide of the current presentation counts as lsSlide, which keeps the bookmark.
// Another presentation, or null, counts as lsNextPresentation, which clears it.
void TkvShowController::SetCurrentSlide(TkvSlide* Value) {
  TkvUpdateBatch Batch(this);
  TkvShowControllerLock L(this);
  const bool SamePresentation = Value && PresentationOf(Value) == CurrentPresentation();
  GoLiveLow(SamePresentation ? lsSlide : lsNextPresentation, Value, false, true, true);
}

void TkvShowController::SetBlackScreen(bool Value) {
  // The switch itself is turned in RecordRequest, so it stays as it was when the request is
  // refused, for example when there is no black slide to show.
  if (Value != FBlackScreen) GoLive(Value ? lsBlack : lsUnBlack, nullptr, false, true);
}

void TkvShowController::SetLogoScreen(bool Value) {
  if (Value != FLogoScreen) GoLive(Value ? lsLogo : lsUnLogo, nullptr, false, true);
}

void TkvShowController::SetClearScreen(bool Value) {
  // Thumbnails take the value as a plain setting: nothing is recorded, prepared or painted for it
  // here.
  if (FDisplayMode == dmThumbs) {
    FClearScreen = Value;
    return;
  }
  if (Value != FClearScreen) GoLive(Value ? lsClear : lsUnClear, nullptr, false, true);
}

void TkvShowController::ResetBlackLogoClearState() { GoLive(lsReset, nullptr, false, true); }

// Moves the first-slide flag within the current presentation while its current slide has not been
// shown yet. If slide 1 carries the flag unshown and slide 3 is requested, the flag goes to slide
// 3. Once slide 1 is showing, slide 3 does not get it. A slide of another presentation, or one
// requested with nothing current, gets the flag at once.
void TkvShowController::MarkFirstSlide(TkvSlide* Slide) {
  if (!Slide) return;
  TkvSlide* Current = CurrentSlide();
  if (PresentationOf(Slide) == CurrentPresentation() && Current) {
    if (Current->Showing() || !Current->FirstSlide()) return;
    Current->SetFirstSlide(false);
    Slide->SetFirstSlide(true);
    return;
  }
  Slide->SetFirstSlide(true);
}

// Notes the outgoing presentation without flagging it yet: GoLiveLow calls SetDeleted at the next
// request, so the request that replaces a presentation does not delete it. The black and logo
// presentations and the one the bookmark returns to are spared.
void TkvShowController::MarkCurrentForDeletion() {
  TkvPresentation* P = CurrentPresentation();
  if (!P || P == FBlackPresentation || P == FLogoPresentation) return;
  if (FBookMarkState->Slide() && PresentationOf(FBookMarkState->Slide()) == P) return;
  FDeletePresentation = P;
}

void TkvShowController::ApplyPlayStateRule() {
  if (FDisplayMode == dmPreviewEdit || FDisplayMode == dmLive || FDisplayMode == dmFoldBack) {
    FPlayState = pbsPlaying;
  } else {
    FPreviewMode = false;
    FPlayState = pbsStopped;
  }
}

// Sets the state before asking for CurrentPresentation(), so that the presentation's own current
// slide is set once the new slide is in place. Progress worked out for the previous slide no
// longer holds.
void TkvShowController::MakeCurrent(TkvSlide* Slide) {
  FCurrentState->SetSlide(Slide);
  if (TkvPresentation* P = CurrentPresentation()) P->SetCurrentSlideLow(Slide);
  FProgressValid = false;
}

// Turns a request into controller state and puts the slide to prepare into FPrepareState. False
// means there is nothing to prepare, not that nothing changed: lsClear under a black screen turns
// its switch and still returns false. GoLiveState is a reference because lsRestoreOptions may turn
// it into lsBlack or lsLogo, and the caller goes on with the changed value. The caller holds the
// controller lock.
bool TkvShowController::RecordRequest(TkvGoLiveState& GoLiveState, TkvSlide* Slide, bool BasicChange) {
  const auto SaveBookMarkOf = [](TkvSlide* S) {
    if (S) S->SaveBookMark();
  };
  // MarkFirstSlide and MarkCurrentForDeletion look at the outgoing slide and presentation, so both
  // must run before MakeCurrent replaces them.
  const auto PrepareNext = [&](bool Cleanup) {
    MarkFirstSlide(Slide);
    if (!BasicChange) ApplyPlayStateRule();
    if (Cleanup && CurrentSlide() != Slide && FDisplayMode != dmEdit && FAutoCleanup && CurrentSlide())
      MarkCurrentForDeletion();
    MakeCurrent(Slide);
    if (TkvPresentation* P = CurrentPresentation()) P->ResetSlidesToStart();
    if (TkvPresentation* P = PresentationOf(Slide)) P->SlideMinMaxChanged();
    Slide->SetSlideStartPos();
    FPrepareState->SetSlide(Slide);
    PlayBackTypeChange();
  };
  const auto HoldBelow = [&](TkvPresentation* Screen) {
    // The slide live now is remembered, unless the other screen switch already did so.
    if (TkvSlide* S = CurrentSlide()) {
      S->SaveBookMark();
      FBlackLogoSlide = S;
    }
    (void)Screen;
  };
  TkvSlide* Current = CurrentSlide();
  switch (GoLiveState) {
    case lsNextPresentation:
      // Moving on without a bookmark gives up the one held, and with automatic cleanup its
      // presentation as well. This happens even when no slide was given.
      if (FAutoCleanup)
        if (TkvPresentation* B = PresentationOf(FBookMarkState->Slide())) B->SetDeleted(true);
      FBookMarkState->Clear();
      if (!Slide) return false;
      PrepareNext(true);
      return true;
    case lsNextPresSaveBookMark:
      // An active bookmark is not overwritten. When A is interrupted by B and B by C, the bookmark
      // still leads back to A.
      if (!BookMarkActive() && Current && CurrentPresentation() != FBlackPresentation)
        FBookMarkState->SetSlide(Current);
      // Under black or logo the position was already saved when the screen came on, in HoldBelow;
      // saving again would replace it.
      if (!FBlackScreen && !FLogoScreen) SaveBookMarkOf(Current);
      if (!Slide) return false;
      PrepareNext(true);
      return true;
    case lsOptions:
      if (!Slide) return false;
      Slide->SetFirstSlide(true);
      // The switches and the next-item text are saved on entering the options alone. A second
      // lsOptions request would otherwise save the cleared switches and the sample text, and
      // lsRestoreOptions would bring those back.
      if (!FOptionsActive) {
        if (Current) {
          FBookMarkOptionsPresentation = CurrentPresentation();
          if (!FBlackScreen && !FLogoScreen) Current->SaveBookMark();
        }
        FOptionsSavBlackScreen = FBlackScreen;
        FOptionsSavLogoScreen = FLogoScreen;
        FOptionsSavClearScreen = FClearScreen;
        FOptionsSavFoldBackNextItem = FFoldBackNextItem;
        FBlackScreen = FLogoScreen = FClearScreen = false;
      }
      FFoldBackNextItem = NextLineSample(Slide);
      FOptionsActive = true;
      PrepareNext(false);
      return true;
    case lsSlide: {
      if (!Slide) return false;
      MarkFirstSlide(Slide);
      TkvSlide* Active = FActiveState->Slide();
      // With the logo up and a slide from the presentation of the active slide, just that
      // presentation's own current slide moves; the controller's current state stays. AbortGoLive
      // reads the lsLogo mark in PresState to let such a slide become active although the logo is
      // on.
      if (FLogoScreen && Active && PresentationOf(Slide) == PresentationOf(Active)) {
        FPrepareState->PresState = lsLogo;
        PresentationOf(Slide)->SetCurrentSlideLow(Slide);
      } else {
        FPrepareState->PresState = lsNone;
        if (!FBlackScreen && !FLogoScreen) SaveBookMarkOf(Current);
        MakeCurrent(Slide);
      }
      if (TkvPresentation* P = PresentationOf(Slide)) P->SlideMinMaxChanged();
      Slide->SetSlideStartPos();
      FPrepareState->SetSlide(Slide);
      PlayBackTypeChange();
      return true;
    }
    case lsBlack: {
      TkvSlide* Black = FBlackPresentation ? FBlackPresentation->CurrentSlide() : nullptr;
      if (FBlackScreen || !Black) return false;
      // Coming from the logo, the slide beneath was already remembered when the logo went up. The
      // current state is not touched here, so lsUnBlack finds that slide again through
      // CurrentSlide().
      if (!FLogoScreen) HoldBelow(FBlackPresentation);
      FBlackScreen = true;
      FLogoScreen = false;
      FPrepareState->SetSlide(Black);
      PlayBackTypeChange();
      return true;
    }
    case lsLogo: {
      TkvSlide* Logo = FLogoPresentation ? FLogoPresentation->CurrentSlide() : nullptr;
      if (FLogoScreen || !Logo) return false;
      if (!FBlackScreen) HoldBelow(FLogoPresentation);
      FLogoScreen = true;
      FBlackScreen = false;
      // The logo presentation starts again at slide number 1 each time. Its current slide is read
      // anew below, since Logo was fetched before this step.
      FLogoPresentation->SetCurrentSlideNumLow(1);
      FPrepareState->SetSlide(FLogoPresentation->CurrentSlide());
      if (!BasicChange) {
        if (FOptionsActive) {
          FPreviewMode = false;
          FPlayState = pbsStopped;
        } else {
          ApplyPlayStateRule();
        }
      }
      PlayBackTypeChange();
      return true;
    }
    case lsUnBlack:
    case lsUnLogo: {
      // Black and logo exclude each other: turning one on turns the other off, so lifting one
      // uncovers the slide itself.
      bool& Switch = GoLiveState == lsUnBlack ? FBlackScreen : FLogoScreen;
      if (!Switch || !Current) return false;
      Switch = false;
      FPrepareState->SetSlide(Current);
      // GoLiveLow leaves the delayed state alone for these two requests. A delayed slide is kept
      // if it is the one being uncovered; any other is dropped.
      if (FDelayedState->Slide() != Current) FDelayedState->Clear();
      // Playback resumes from the saved position if the slide is still the one that was covered.
      // If slide 4 was covered and slide 6 was chosen meanwhile, slide 6 gets no saved position.
      if (Current == FBlackLogoSlide) Current->SetStartPlayBackBookMarks(Current);
      PlayBackTypeChange();
      return true;
    }
    case lsClear:
    case lsUnClear: {
      const bool On = GoLiveState == lsClear;
      if (FClearScreen == On || !Current) return false;
      FClearScreen = On;
      // The switch is kept for later, but the black or logo screen stays up, so nothing is
      // prepared.
      if (FBlackScreen || FLogoScreen) return false;
      if (Slide) {
        MakeCurrent(Slide);
        FPrepareState->SetSlide(Slide);
      } else {
        FPrepareState->SetSlide(Current);
      }
      return true;
    }
    case lsRestoreBookMark: {
      if (!BookMarkActive()) return false;
      // Runs while the bookmark is still set, because MarkCurrentForDeletion compares against it:
      // a bookmark into the current presentation keeps that presentation alive.
      if (FAutoCleanup && FDisplayMode != dmEdit && Current) MarkCurrentForDeletion();
      if (!BasicChange) FPlayState = pbsPlaying;
      TkvSlide* Marked = FBookMarkState->Slide();
      FCurrentState->Assign(*FBookMarkState);
      FBookMarkState->Clear();
      if (TkvPresentation* P = CurrentPresentation()) P->SetCurrentSlideLow(Marked);
      FProgressValid = false;
      Marked->SetStartPlayBackBookMarks(Marked);
      if (TkvPresentation* P = PresentationOf(Marked)) P->SlideMinMaxChanged();
      FPrepareState->SetSlide(Marked);
      PlayBackTypeChange();
      return true;
    }
    case lsRestoreOptions: {
      if (!FOptionsActive) return false;
      FOptionsActive = false;
      FBlackScreen = FOptionsSavBlackScreen;
      FLogoScreen = FOptionsSavLogoScreen;
      FClearScreen = FOptionsSavClearScreen;
      FFoldBackNextItem = FOptionsSavFoldBackNextItem;
      // A black or logo screen that was up before the options comes back first, black being tried
      // before logo. The slide beneath still becomes current below, so lifting the screen later
      // leads to it.
      if (FBlackScreen && FBlackPresentation) {
        GoLiveState = lsBlack;
        FPrepareState->SetSlide(FBlackPresentation->CurrentSlide());
      } else if (FLogoScreen && FLogoPresentation) {
        GoLiveState = lsLogo;
        FPrepareState->SetSlide(FLogoPresentation->CurrentSlide());
      }
      TkvSlide* Restore = FBookMarkOptionsPresentation ? FBookMarkOptionsPresentation->CurrentSlide() : nullptr;
      FBookMarkOptionsPresentation = nullptr;
      if (!BasicChange) FPlayState = pbsPlaying;
      FCurrentState->SetSlide(Restore);
      if (TkvPresentation* P = CurrentPresentation()) {
        P->SetCurrentSlideLow(Restore);
        P->SlideMinMaxChanged();
      }
      if (!FBlackScreen && !FLogoScreen) FPrepareState->SetSlide(Restore);
      PlayBackTypeChange();
      return FPrepareState->Slide() != nullptr;
    }
    case lsReset:
      if (!(FBlackScreen || FLogoScreen || FClearScreen) || !Current) return false;
      FBlackScreen = FLogoScreen = FClearScreen = false;
      FPrepareState->SetSlide(Current);
      PlayBackTypeChange();
      return true;
    default: return false;
  }
}

// Records the request under the lock and then, if wanted, prepares it. With WantPrepare false the
// request stays in FPrepareState until something prepares it.
void TkvShowController::GoLiveLow(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool StorePrevious, bool BasicChange,
                                  bool WantPrepare) {
  (void)StorePrevious;
  if (GoLiveState == lsNone) return;
  if (FDisplayMode == dmEdit) KillFocus();
  bool Recorded = false;
  {
    TkvShowControllerLock L(this);
    BeginUpdate();
    try {
      // A new request replaces whatever was waiting to be prepared or painted, and a running
      // prepare pass is told to abort. Lifting black or logo is the exception for the delayed
      // slide, which may be the very one to be uncovered; RecordRequest decides.
      if (GoLiveState != lsUnBlack && GoLiveState != lsUnLogo) FDelayedState->Clear();
      FPrepareState->Clear();
      FPaintState->Clear();
      if (FInThreadPrepareSlide && FThreadPrepareSlide) FThreadPrepareSlide->SetAbortThread(true);
      // The presentation left by an earlier request is flagged now. Live and fold-back outputs do
      // not free flagged presentations at this point; the other modes do so straight away.
      if (FDeletePresentation) {
        FDeletePresentation->SetDeleted(true);
        FDeletePresentation = nullptr;
      }
      if (!Prepares(FDisplayMode)) FreeDeletedPresentations();
      Recorded = RecordRequest(GoLiveState, Slide, BasicChange) && FPrepareState->Slide();
      if (Recorded) {
        // Live, fold-back and transition-preview outputs show the tokens' values; the editor,
        // the other previews and thumbnails their names.
        if (TkvPresentation* P = FPrepareState->Slide()->Presentation()) {
          const bool Shows =
              FDisplayMode == dmLive || FDisplayMode == dmFoldBack || FDisplayMode == dmPreviewTransition;
          TkvTokenData* Tokens = P->TokenData();
          Tokens->Lock();  // the prepare thread and the alerts read the mode under the set's lock
          Tokens->SetEditMode(Shows ? temDisplay : temEdit);
          Tokens->UnLock();
        }
        UpdateFoldBackNextItem(FFoldBackNextItem);
        // A basic change is recorded as lsPaint whatever was asked; GoLivePrepare still gets the
        // request itself as a parameter.
        FPrepareState->State = BasicChange ? lsPaint : GoLiveState;
      } else {
        FPrepareState->Clear();
      }
    } catch (...) {
      RemoveUpdateFlag(scuPaint);
      EndUpdate();
      throw;
    }
    // A paint flagged while recording is dropped before the update ends, since GoLivePrepare asks
    // for the paint once the slide is prepared.
    RemoveUpdateFlag(scuPaint);
    EndUpdate();
  }
  if (Recorded && WantPrepare) GoLivePrepare(GoLiveState, BasicChange);
}

void TkvShowController::FreeDeletedPresentations() {
  if (FPresentationList) FPresentationList->FreeDeletedPresentations();
}

// ---------------------------------------------------------------------------
// Preparing
// ---------------------------------------------------------------------------

void TkvShowController::RequestPaint(bool Synchronous) {
  TkvPresentationsRenderer* R = Renderer();
  if (!R) return;
  if (Synchronous)
    R->Paint();
  else
    R->PaintThread();
}

// Chooses the road for the recorded slide. Without children, a prepared slide, or any slide in a
// mode other than live and fold-back, goes straight to painting. Otherwise a running pass is
// aborted to start over, a basic change, thumbnail or reset is prepared here, and the rest is left
// to the prepare thread. For example, an unprepared slide going live by lsSlide wakes the thread,
// while the same slide in the editor is painted at once.
void TkvShowController::GoLivePrepare(TkvGoLiveState GoLiveState, bool BasicChange) {
  Lock();
  BeginUpdate();
  bool Released = false;
  // Undoes the lock and the update once, however often it is called: if PrepareSlides throws after
  // the early call, the handler calls it again without effect.
  const auto Leave = [&] {
    if (Released) return;
    Released = true;
    RemoveUpdateFlag(scuPaint);
    EndUpdate();
    UnLock();
  };
  try {
    TkvSlide* S = FPrepareState->Slide();
    if (S)
      if (TkvPresentation* P = S->Presentation()) P->PaintEvent()->ResetEvent();
    if (FChildren.Count() == 0 && S && (S->Prepared() || !Prepares(FDisplayMode))) {
      // Thumbnails skip the paint state: the slide becomes active directly.
      if (FDisplayMode == dmThumbs) {
        FActiveState->Assign(*FPrepareState);
        FPrepareState->Clear();
        if (TkvPresentationsRenderer* R = Renderer()) R->SafePaint();
      } else {
        FPaintState->Assign(*FPrepareState);
        FPrepareState->Clear();
        if (FDisplayMode == dmPreview || FDisplayMode == dmPreviewEdit)
          if (TkvSlide* P = FPaintState->Slide()) P->SetViewPercent(1);
        RequestPaint(BasicChange || !PaintsThroughThread(FDisplayMode) || GoLiveState == lsReset);
      }
    } else {
      if (S) S->PrepareEvent()->ResetEvent();
      if (FInThreadPrepareSlide) {
        // The running pass starts over with the request. When it has taken the request up
        // already (it was recorded while the pass prepared another slide), the pass is working
        // on it: an abort now would drop it.
        if (FThreadPrepareSlide && FPrepareState->State != lsNone) FThreadPrepareSlide->SetAbortThread(true);
      } else if (BasicChange || FDisplayMode == dmThumbs || GoLiveState == lsReset) {
        // PrepareSlides takes the lock itself and calls FreezeOutput outside it, so this method's
        // hold must end first.
        Leave();
        PrepareSlides(BasicChange, false);
      } else if (FThreadPrepareSlide) {
        FThreadPrepareSlide->UnPauseThread();
      }
    }
  } catch (...) {
    Leave();
    throw;
  }
  Leave();
}

void TkvShowController::PrepareSlide(TkvSlide* Slide, bool InThread) {
  if (Slide) Slide->PrepareSlide(InThread);
}

// Works off requests until none is left: each round moves the request from FPrepareState into
// Work, prepares it and hands it to the paint or the delayed state. A request recorded meanwhile
// is picked up by the next round, and the finished slide is then discarded unpainted.
void TkvShowController::PrepareSlides(bool BasicChange, bool InThread) {
  TkvShowControllerRenderState Work;
  Ref<IkvEventObj> Event;
  bool First = true;
  bool Locked = false;
  // Releases whoever waits for the slide's prepare event. It is also called at the start of the
  // next round, on leaving and on an exception, so a delayed, aborted or failed slide does not
  // leave a waiter hanging.
  const auto SignalEvent = [&] {
    if (Event) Event->SetEvent();
    Event = nullptr;
  };
  try {
    for (;;) {
      // Switching live between two slide shows keeps the old show's last frame on screen
      // until the new one paints. The renderer waits for that frame, so no lock is held here.
      if (SwitchesSlideShows()) {
        if (TkvPresentationsRenderer* R = Renderer()) R->FreezeOutput();
      }
      Lock();
      Locked = true;
      SignalEvent();
      Work.Clear();
      if (FPrepareState->State == lsNone) {
        // Called with nothing requested, the children are still prepared. After a round with a
        // request they have had their turn.
        if (First) {
          FChildren.PrepareLow(BasicChange, InThread);
          FChildren.UnLockRenderer();
        }
        FInThreadPrepareSlide = false;
        break;
      }
      First = false;
      FDelayedState->Clear();
      if (!Renderer()) {
        FPrepareState->Clear();
        break;
      }
      FInThreadPrepareSlide = true;
      TkvSlide* S = FPrepareState->Slide();
      if (S) Event = S->PrepareEvent();
      Work.Assign(*FPrepareState);
      FPrepareState->Clear();
      // The abort belonged to the request before this one. Left set, it would make the check after
      // preparing discard the slide just taken up.
      if (FThreadPrepareSlide) FThreadPrepareSlide->SetAbortThread(false);
      if (TkvSlide* W = Work.Slide()) {
        // The delete lock and the resource data are held for the whole preparation and given back
        // in reverse order, also when it throws.
        TkvPresentation* P = W->Presentation();
        if (P) P->AquireDeleteLock();
        W->AquireResourceData();
        try {
          PrepareSlide(W, InThread);
        } catch (...) {
          W->ReleaseResourceData();
          if (P) P->ReleaseDeleteLock();
          throw;
        }
        W->ReleaseResourceData();
        if (P) P->ReleaseDeleteLock();
      }
      if ((FThreadPrepareSlide && FThreadPrepareSlide->AbortThread()) || FPrepareState->State != lsNone) {
        FInThreadPrepareSlide = false;
        UnLock();
        Locked = false;
        continue;
      }
      // Readiness counts on the prepare thread alone. On the caller's thread the slide goes to the
      // paint state in any case; on the prepare thread an unready one waits in FDelayedState for
      // SlidePrepared.
      const bool Ready = InThread ? (Work.Slide() ? Work.Slide()->Ready() : true) : true;
      FChildren.PrepareLow(BasicChange, InThread);
      if (Ready) {
        SignalEvent();
        FPaintState->Assign(Work);
        Work.Clear();
        FChildren.UnLockRenderer();
        RequestPaint(BasicChange || !PaintsThroughThread(FDisplayMode));
      } else {
        FDelayedState->Assign(Work);
        Work.Clear();
        FChildren.UnLockRenderer();
      }
      FInThreadPrepareSlide = false;
      UnLock();
      Locked = false;
    }
  } catch (...) {
    FInThreadPrepareSlide = false;
    if (Locked) UnLock();
    Work.Clear();
    SignalEvent();
    throw;
  }
  FInThreadPrepareSlide = false;
  if (Locked) UnLock();
  Work.Clear();
  SignalEvent();
}

// Takes the lock itself, because PrepareSlides calls it before locking. True needs a live output,
// two different PowerPoint presentations and running show data that the next slide does not share.
// A next slide that has no show data yet also counts as a switch.
bool TkvShowController::SwitchesSlideShows() {
  TkvShowControllerLock L(this);
  if (FDisplayMode != dmLive) return false;
  TkvSlide* Next = FPrepareState->Slide();
  TkvSlide* Shown = FActiveState->Slide();
  if (!Next || !Shown) return false;
  TkvPresentation* NextShow = Next->Presentation();
  TkvPresentation* ShownShow = Shown->Presentation();
  if (!NextShow || !ShownShow || NextShow == ShownShow) return false;
  if (NextShow->PresentationType() != ptPowerPoint || ShownShow->PresentationType() != ptPowerPoint) return false;
  TkvPowerPointResourceData* Running = Shown->GetLivePowerPointResourceData();
  return Running && Running != Next->GetLivePowerPointResourceData();
}

// Moves the delayed slide on to painting. For a slide that is no longer the delayed one the states
// stay as they are, but the renderer still checks its readiness and a paint is requested.
void TkvShowController::SlidePrepared(TkvSlide* Slide) {
  TkvShowControllerLock L(this);
  if (Slide && Slide == FDelayedState->Slide()) {
    FPaintState->Assign(*FDelayedState);
    FDelayedState->Clear();
  }
  if (TkvPresentationsRenderer* R = Renderer()) {
    R->CheckReadyState();
    RequestPaint(!PaintsThroughThread(FDisplayMode));
  }
}

// Cuts the preparation short and settles the states at once. Animation is paused before the lock
// is taken and resumed after it is released.
void TkvShowController::AbortGoLive() {
  Reset();
  TkvPresentationsRenderer* R = Renderer();
  if (R) R->PauseAnimation();
  {
    TkvShowControllerLock L(this);
    // A slide already prepared for painting goes before one still waiting to be prepared.
    TkvShowControllerRenderState& Source = FPaintState->Slide() ? *FPaintState : *FPrepareState;
    // Under black or logo, a pending slide that is not that screen's own request is parked in the
    // paused state, so the screen stays up. With black on, a pending lsSlide request is parked,
    // while a pending lsBlack goes on to become active.
    if ((FBlackScreen && Source.State != lsBlack) ||
        (FLogoScreen && Source.State != lsLogo && Source.PresState != lsLogo)) {
      FPausedState->Assign(Source);
      if (TkvSlide* S = FPausedState->Slide()) S->PrepareShow();
    } else if (Source.Slide() && Source.Slide() != FActiveState->Slide()) {
      // The slide on show is hidden before the pending one takes its place.
      if (TkvSlide* A = FActiveState->Slide()) {
        A->HideSlide();
        FActiveState->Clear();
      }
      FActiveState->Assign(Source);
    }
    FDelayedState->Clear();
    FPrepareState->Clear();
    FPaintState->Clear();
    Paint();
  }
  if (R) R->ResumeAnimation();
}
