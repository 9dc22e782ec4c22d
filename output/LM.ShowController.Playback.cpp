// The playback state of a show controller: play state, volume and mute, repeat, progress, the
// transport attributes of what is on screen, and the change reports that reach the main thread.
// A master passes its settings on to its children.
#include "LM.Presentations.h"
#include "LM.ShowController.h"

namespace {

// The attributes a slide offers through how it advances.
TkvPlayBackAttributes SlideAdvanceAttributes(TkvPresentation* P, TkvSlide* S) {
  TkvPlayBackAttributes A;
  if (P) switch (P->PresentationType()) {
      case ptSong:
      case ptScripture:
      case ptPresentation:
      case ptWeb:
      case ptPowerPoint: A.Include(pbaNextPrev); break;
      default: break;
    }
  if (S && S->GetEffectiveSlideAdvanceAction() != saClick)
    for (TkvPlayBackAttribute B : {pbaSeeking, pbaProgress, pbaProgressEnabled, pbaPlayPause, pbaRepeating})
      A.Include(B);
  return A;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

void TkvShowController::SetPlayState(TkvPlayBackState Value) {
  if (Value == FPlayState) return;
  FPlayState = Value;
  switch (Value) {
    case pbsStopped: Stop(); break;
    case pbsPaused: Pause(); break;
    case pbsPlaying: Play(); break;
  }
}

void TkvShowController::SetPreviewMode(bool Value) {
  FPreviewMode = Value;
  // The preview's switch plays and pauses the slide's media with a flag of its own (16; the
  // transport's commands use 4).
  constexpr uint8_t PreviewModeFlags = 16;
  if (Value && FPlayState != pbsPlaying)
    StartPlayback(PreviewModeFlags);
  else if (!Value && FPlayState == pbsPlaying)
    PausePlayback(PreviewModeFlags);
  FChildren.ApplyBoolean(&TkvShowController::SetPreviewMode, Value);
}

void TkvShowController::SetMute(bool Value) {
  if (Value == FMute) return;
  FMute = Value;
  PlayBackStateChanged();
  VolumeChanged();
}

void TkvShowController::SetVolume(int32_t Value) {
  if (Value != FVolume) {
    FVolume = Value;
    PlayBackStateChanged();
    VolumeChanged();
  }
  FChildren.ApplyInteger(&TkvShowController::SetVolume, Value);
}

void TkvShowController::VolumeChanged() {
  if (TkvSlide* S = CurrentSlide()) S->VolumeChanged();
}

bool TkvShowController::Repeating() {
  TkvSlide* S = CurrentSlide();
  return S && S->Looping();
}

void TkvShowController::SetRepeating(bool Value) {
  if (TkvSlide* S = CurrentSlide()) S->SetLooping(Value);
  FLastUpdateProgress = FLastCalculateProgress = FLastUpdateDuration = FLastCalculateDuration = 0;
  PlayBackStateChanged();
  FChildren.ApplyBoolean(&TkvShowController::SetRepeating, Value);
}

void TkvShowController::SetProgress(int64_t Value) {
  {
    TkvShowControllerLock L(this);
    if (TkvSlide* S = CurrentSlide()) {
      S->SetProgress(Value);
      if (FBlackScreen || FLogoScreen) {
        FBlackLogoSlide = S;
        S->SaveBookMark();
      }
    }
  }
  FChildren.ApplyInt64(&TkvShowController::SetProgress, Value);
  UpdateProgress();
}

// ---------------------------------------------------------------------------
// Progress
// ---------------------------------------------------------------------------

void TkvShowController::UpdateProgress() {
  // The frames write the progress under the controller's (recursive) lock: it is read under it.
  TkvShowControllerLock L(this);
  if (FDestroying || FMasterShowController || !FProgressValid) return;
  if (FProgress == FLastUpdateProgress && FDuration == FLastUpdateDuration) return;
  FLastUpdateProgress = FProgress;
  FLastUpdateDuration = FDuration;
  if (OnProgressChange) OnProgressChange(this);
}

void TkvShowController::CalculateProgress(bool Advance) { (void)CalculateProgressLow(Advance); }

bool TkvShowController::CalculateProgressLow(bool Advance) {
  TkvPresentation* P = CurrentPresentation();
  if (!P) return false;
  const bool Result = P->UpdateProgress(Advance, true);
  if (FLogoScreen)
    if (TkvSlide* A = FActiveState->Slide(); A && A != CurrentSlide())
      if (TkvPresentation* LP = A->Presentation()) LP->UpdateProgress(Advance, false);
  return Result;
}

bool TkvShowController::GraphComplete() {
  // Comes on the decode thread: no controller lock here (a stop under it waits for that
  // thread), and the seek's end belongs to the main thread, where its timer lives.
  const bool Repeats = Repeating();
  if (TkvSlide* S = CurrentSlide()) {
    FMsgHandle->Queue(TkvMsgMethod([this] { SeekEnd(); }));
    if (Repeats)
      S->GotoStart(false);
    else
      S->SetAtEndOfSlide();
  }
  FChildren.GraphComplete();
  return !Repeats;
}

// ---------------------------------------------------------------------------
// Attributes and reports
// ---------------------------------------------------------------------------

void TkvShowController::PlayBackTypeChange() {
  PlayBackStateChanged();
  {
    TkvShowControllerLock L(this);
    if (TkvPresentation* P = CurrentPresentation()) {
      P->SetPlayBackAttributes({});
      if (TkvSlide* S = CurrentSlide()) {
        TkvPlayBackAttributes A;
        int32_t MediaCount = 0;
        bool MenuAllowed = true;
        for (int32_t I = 0; I < S->ElementCount(); ++I) {
          TkvSlideElement* E = S->Elements(I);
          if (E->Hidden()) continue;
          for (TkvElementPainter* Painter : {E->BackgroundPainter(), E->ForegroundPainter()}) {
            if (!Painter || !Painter->Resource()) continue;
            TkvPlayBackAttributes Own = Painter->Resource()->PlayBackAttributes();
            if (TkvShowResourceData* D = Painter->ResourceData()) Own += D->PlayBackAttributes();
            if (Own.Empty()) continue;
            if (!Painter->Interactive() && !Painter->InteractivePreview() && Own.Contains(pbaAudio)) {
              // Background sound offers no transport of its own beyond being audio.
              A.Include(pbaAudio);
            } else if (Painter->RepeatingType() == tsTrue) {
              // Repeating media never hands out its chapters or menu.
              A += Own.Exclude(pbaChapters).Exclude(pbaMenu);
            } else {
              A += Own;
              // A menu belongs to one medium: with two on the slide, neither offers it.
              if (MediaCount > 0) MenuAllowed = false;
              ++MediaCount;
            }
          }
        }
        if (!MenuAllowed) A.Exclude(pbaMenu);
        P->SetPlayBackAttributes(A + SlideAdvanceAttributes(P, S));
      }
    }
  }
  PlayBackTypeChanged();
}

TkvPlayBackAttributes TkvShowController::HotPlayBackAttributes() {
  TkvPlayBackAttributes A;
  {
    TkvShowControllerLock L(this);
    if (TkvSlide* S = CurrentSlide()) {
      for (int32_t I = 0; I < S->ElementCount(); ++I) {
        TkvSlideElement* E = S->Elements(I);
        if (E->Hidden()) continue;
        for (TkvElementPainter* Painter : {E->BackgroundPainter(), E->ForegroundPainter()})
          if (Painter && Painter->ResourceData()) A = A + Painter->ResourceData()->PlayBackAttributes();
      }
      A = A + SlideAdvanceAttributes(S->Presentation(), S);
    }
  }
  if (FBlackScreen || FLogoScreen) A.Include(pbaBlackOrLogo);
  return A;
}

void TkvShowController::PlayBackStateChanged() {
  if (FMasterShowController) return;
  if (!DoUpdateAction(scuPlayBackStateChanged)) return;
  if (!OnPlayBackStateChange) return;
  FWantPlayBackStateChange = true;
  int64_t Expected = 0;
  if (FWaitingPlaybackStateChangeMsg.compare_exchange_strong(Expected, 1))
    FMsgHandle->PostMessage(scmPlayBackStateChanged, 0, 0);
}

void TkvShowController::PlayBackTypeChanged() {
  if (!DoUpdateAction(scuPlayBackTypeChanged)) return;
  if (!OnPlayBackTypeChange) return;
  FWantPlayBackTypeChange = true;
  FMsgHandle->PostMessage(scmPlayBackTypeChanged, 0, 0);
}

void TkvShowController::DoPlayBackStateChange() {
  if (OnPlayBackStateChange) OnPlayBackStateChange(this);
  if (OnAfterStateChange) OnAfterStateChange(this);
}

void TkvShowController::DoPlayBackTypeChange() {
  if (OnPlayBackTypeChange) OnPlayBackTypeChange(this);
}
