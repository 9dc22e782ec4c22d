// The transport commands of a show controller: play, pause, stop, chapters, fast forward and
// rewind on the seek timer, and the position drag. All run on the main thread; a master gives
// each command to its children after itself.
#include <algorithm>
#include <iterator>

#include "LM.Presentations.h"
#include "LM.ShowController.h"
#include "System.Clock.h"

namespace {

// How fast a held fast-forward or rewind button moves the position (thousandths of real time)
// once it has been held for at least that long.
struct TSeekSpeedRow {
  uint64_t HeldMs;
  int64_t Speed;
};
constexpr TSeekSpeedRow SeekSpeeds[] = {{0, 250},     {250, 500},   {500, 1000},   {1000, 2000},
                                        {2000, 4000}, {3000, 8000}, {6000, 16000}, {8000, 32000}};

int64_t SeekSpeed(uint64_t HeldMs) {
  for (size_t I = std::size(SeekSpeeds); I-- > 0;)
    if (HeldMs >= SeekSpeeds[I].HeldMs) return SeekSpeeds[I].Speed;
  return SeekSpeeds[0].Speed;
}

// The flags a transport command gives the slide: a command of the operator.
constexpr uint8_t TransportFlags = 4;

}  // namespace

// ---------------------------------------------------------------------------
// Play, pause, stop and chapters
// ---------------------------------------------------------------------------

void TkvShowController::StartPlayback(uint8_t Flags) {
  FPlayState = pbsPlaying;
  PlayBackStateChanged();
  TkvShowControllerLock L(this);
  if (TkvSlide* S = CurrentSlide()) {
    S->Play(Flags);
    if (FPreviewMode) PlayBackStateChanged();
  }
}

void TkvShowController::PausePlayback(uint8_t Flags) {
  FPlayState = pbsPaused;
  PlayBackStateChanged();
  TkvShowControllerLock L(this);
  if (TkvSlide* S = CurrentSlide()) S->Pause(Flags);
}

void TkvShowController::Play() {
  StartPlayback(TransportFlags);
  FChildren.DoProcForObject(&TkvShowController::Play);
}

void TkvShowController::Pause() {
  PausePlayback(TransportFlags);
  FChildren.DoProcForObject(&TkvShowController::Pause);
}

void TkvShowController::Stop() {
  FPreviewMode = false;
  FPlayState = pbsStopped;
  {
    TkvShowControllerLock L(this);
    TkvSlide* S = CurrentSlide();
    if (!S) return;
    S->Stop();
  }
  PlayBackStateChanged();
  FChildren.DoProcForObject(&TkvShowController::Stop);
}

void TkvShowController::PlayPrev() {
  {
    TkvShowControllerLock L(this);
    TkvSlide* S = CurrentSlide();
    if (!S) return;
    S->PlayPrev();
  }
  FChildren.DoProcForObject(&TkvShowController::PlayPrev);
}

void TkvShowController::PlayNext() {
  {
    TkvShowControllerLock L(this);
    TkvSlide* S = CurrentSlide();
    if (!S) return;
    S->PlayNext();
  }
  FChildren.DoProcForObject(&TkvShowController::PlayNext);
}

// ---------------------------------------------------------------------------
// Seeking
// ---------------------------------------------------------------------------

void TkvShowController::SeekForward() {
  if (CurrentSlide()) SeekStart(false);
}

void TkvShowController::SeekRewind() {
  if (CurrentSlide()) SeekStart(true);
}

void TkvShowController::SeekStart(bool Rewinding) {
  {
    TkvShowControllerLock L(this);
    TkvSlide* S = CurrentSlide();
    if (!S) return;
    if (Rewinding ? S->Progress() <= 0 : S->Progress() >= S->Duration()) return;
  }
  FInSeek = true;
  FSeekStartTick = ClockTicks64();
  FSeekTimer->SetInterval(15);
  FSeekRewinding = Rewinding;
  FLastSeekPos = FProgress;
  // Counted outside the controller lock, which comes after the renderer's.
  StartAnimation();
  // A child follows its master's position.
  if (FMasterShowController) return;
  bool Seeks = false;
  {
    TkvShowControllerLock L(this);
    if (TkvSlide* S = CurrentSlide()) Seeks = S->SeekStart(Rewinding);
  }
  FSeekTimer->SetEnabled(Seeks);
}

void TkvShowController::SeekTimerTick() {
  if (!CurrentSlide()) return;
  const int64_t Step = SeekSpeed(ClockTicks64() - FSeekStartTick) * int64_t(FSeekTimer->Interval()) * 10;
  FLastSeekPos = FSeekRewinding ? FLastSeekPos - Step : FLastSeekPos + Step;
  FLastSeekPos = std::clamp<int64_t>(FLastSeekPos, 0, std::max<int64_t>(FDuration, 0));
  SetProgress(FLastSeekPos);
}

void TkvShowController::SeekEnd() {
  if (!FInSeek) return;
  FInSeek = false;
  FSeekTimer->SetEnabled(false);
  {
    TkvShowControllerLock L(this);
    if (TkvSlide* S = CurrentSlide()) S->SeekEnd();
  }
  // Also when the slide has left the output meanwhile.
  StopAnimation();
}

// ---------------------------------------------------------------------------
// Position drag
// ---------------------------------------------------------------------------

void TkvShowController::ProgressStart() {
  if (!CurrentSlide() || FInProgress) return;
  FInProgress = true;
  StartAnimation();
  {
    TkvShowControllerLock L(this);
    if (TkvSlide* S = CurrentSlide()) S->ProgressStart();
  }
  FChildren.DoProcForObject(&TkvShowController::ProgressStart);
}

void TkvShowController::ProgressEnd() {
  if (!FInProgress) return;
  FInProgress = false;
  FLastCalculateProgress = 0;
  FLastCalculateDuration = 0;
  {
    TkvShowControllerLock L(this);
    if (TkvSlide* S = CurrentSlide()) {
      S->ProgressEnd();
      if (FBlackScreen || FLogoScreen) {
        FBlackLogoSlide = S;
        S->SaveBookMark();
      }
    }
  }
  StopAnimation();
  FChildren.DoProcForObject(&TkvShowController::ProgressEnd);
}
