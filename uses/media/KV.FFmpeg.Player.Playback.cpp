// TkvFFmpegPlayer: the clock, the transport, end of media, volume and the frame notices.
#include "KV.FFmpeg.Player.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "FMX.Types.h"
#include "KV.Globals.h"
#include "KV.HighResTickCount.h"
#include "KV.LogList.h"
#include "KV.MediaUtils.h"
#include "System.Clock.h"
#include "System.Math.h"
#include "System.Thread.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr int64_t EOFLead = 33000;        // the end of media is reported this early
constexpr int64_t NearEndSpan = 200000;   // the seamless restart waits at most this long
constexpr uint32_t FirstFrameWait = 500;  // ms QueueFirstFrame waits for the first picture
constexpr uint32_t FirstFrameWaitDVD = 10000;
constexpr uint32_t FirstFrameAbandonPoll = 10;  // ms between a deferred wait's looks at Abandoned
constexpr uint32_t DecodeThreadPause = 1000;
// CloseFile's further wait for a decode thread Stop's wait did not see pause.
constexpr uint32_t DecodeThreadPauseAtClose = 15000;
constexpr uint32_t SeekAccelerateMs = 750;  // the fast seek speeds up after each such span
// A file's sound is heard to its end before the end is reported; an output that does not play
// out within this span after the end does not hold the end back.
constexpr int64_t SoundPlayOutLimit = 500000;

}  // namespace

TkvFFmpegPlayer::TkvFFmpegPlayer()
    : FDecodeThread(TThread::Create<TkvFFmpegPlayerDecodeThread>(this)),
      // The events live as long as the player, so that the threads never see one replaced;
      // initialising and de-initialising the player returns them to their initial states.
      FPlayingEvent(new TkvEventObj(false)),
      FInSeekingEvent(new TkvEventObj(false)),
      FWantSeekEvent(new TkvEventObj(false)),
      FWantResyncEvent(new TkvEventObj(false)),
      FWantEOFEvent(new TkvEventObj(false)),
      FWantExternalEOFEvent(new TkvEventObj(false)),
      FGraphRunningEvent(new TkvEventObj(false)),
      FDequeueEvent(new TkvEventObj(true)),
      FOnSeekTargetEvent(new TkvEventObj(false)) {}

TkvFFmpegPlayer::~TkvFFmpegPlayer() {
  FSeekTimer.reset();
  CloseFile();
  TThread::RemoveQueuedEvents(this);
  FDecodeThread.reset();
  // The renderers outlive this part of the object: they must not call back into it.
  for (TkvFFmpegPlayerBaseRenderer* R : Renderers()) R->SetPlayer(nullptr);
  FContext = nullptr;
}

std::vector<TkvFFmpegPlayerBaseRenderer*> TkvFFmpegPlayer::Renderers() const {
  return {VideoRenderer(), AudioRenderer(), SubpicRenderer()};
}

bool TkvFirstFrameWait::Wait(const std::function<bool()>& Abandoned) const {
  if (!Event) return false;
  if (!Abandoned) return Event->WaitForSet(TimeOut);
  const uint64_t Start = ClockTicks64();
  for (;;) {
    const uint64_t Spent = ClockTicks64() - Start;
    if (Spent >= TimeOut) return Event->IsSet();
    if (Event->WaitForSet(uint32_t(std::min<uint64_t>(TimeOut - Spent, FirstFrameAbandonPoll)))) return true;
    if (Abandoned()) return false;
  }
}

// ---------------------------------------------------------------------------
// Opening and closing
// ---------------------------------------------------------------------------

bool TkvFFmpegPlayer::OpenFileInfoOnly(const String& FileName) { return TkvFFmpegFileHandle::OpenFile(FileName); }

bool TkvFFmpegPlayer::OpenFileNoStart(const String& FileName) {
  if (!OpenFileInfoOnly(FileName)) return false;
  if (InitPlayerNoStart()) return true;
  CloseFile();
  return false;
}

bool TkvFFmpegPlayer::OpenFile(const String& FileName) {
  if (!OpenFileNoStart(FileName)) return false;
  QueueFirstFrame();
  return true;
}

bool TkvFFmpegPlayer::PlayFile(const String& FileName) {
  if (!OpenFile(FileName)) return false;
  Play();
  return true;
}

void TkvFFmpegPlayer::CloseFile() {
  Stop();
  // Stop's wait for the decode thread is short (a callback of that thread may need a lock
  // Stop's caller holds), but what follows frees the renderers' state and the decoder that a
  // pass still running uses: a slow pass (a disc's stream change on a loaded machine) is
  // waited for a while longer.
  FDecodeThread->WaitForPause(DecodeThreadPauseAtClose);
  DeInitPlayer();
  TkvFFmpegFileHandle::CloseFile();
  std::lock_guard<std::mutex> L(FDVDColorTableLock);
  FDVDColorTableValid = false;
}

bool TkvFFmpegPlayer::InitPlayerNoStart() {
  if (FPlayerInited) return true;
  if (!InitReaderIfNeeded()) return false;
  for (const Ref<IkvEventObj>& E :
       {FPlayingEvent, FInSeekingEvent, FWantResyncEvent, FWantEOFEvent, FWantExternalEOFEvent, FDequeueEvent})
    E->Default();
  for (TkvFFmpegPlayerBaseRenderer* R : Renderers()) R->SetPlayer(this);
  TkvFFmpegPlayerBaseRenderer* V = VideoRenderer();
  TkvFFmpegPlayerBaseRenderer* A = AudioRenderer();
  if (V->Valid()) V->InitPlayer();
  if (A->Valid()) A->InitPlayer();
  if (!V->PlayerInited() && !A->PlayerInited()) return false;
  // Logged before a renderer that cannot play is dropped, so that the entry says why.
  TroubleshootingLog().TakeList(StreamInfoLines(u"FFmpegPlayer"));
  // A renderer that cannot play alone is dropped; the others play.
  for (TkvFFmpegPlayerBaseRenderer* R : {V, A})
    if (R->Valid() && !R->PlayerInited()) R->DeInitReader();
  if (SubpicRenderer()->Valid()) SubpicRenderer()->InitPlayer();
  FInOpenMedia = true;
  bool BookmarkPending;
  {
    std::lock_guard<TkvCriticalSection> L(*FDVDBookmarkLock);
    BookmarkPending = FWantDVDBookMark != nullptr;
  }
  if (FWantPosition.load() == -1 && !BookmarkPending) FWantPosition = 0;
  FPlayerInited = true;
  return true;
}

bool TkvFFmpegPlayer::InitPlayer() {
  if (!InitPlayerNoStart()) return false;
  QueueFirstFrame();
  return true;
}

void TkvFFmpegPlayer::QueueFirstFrame(TkvFirstFrameWait* Deferred) {
  const int64_t Want = FWantPosition.exchange(-1);
  if (Want != -1) {
    SetPosition(Want);
  } else {
    // A DVD bookmark kept from before the initialisation; handing it over frees it.
    TMemoryStream* Pending;
    bool SetClipProps;
    {
      std::lock_guard<TkvCriticalSection> L(*FDVDBookmarkLock);
      Pending = FWantDVDBookMark.get();
      SetClipProps = FWantSetClipProps;
    }
    if (Pending) {
      Pending->SetPosition(0);
      SetDVDBookMarkStream(Pending, SetClipProps);
    }
  }
  // After a Stop the renderer threads are paused as well.
  for (TkvFFmpegPlayerBaseRenderer* R : Renderers())
    if (R->PlayerInited()) R->StartLoop();
  FDecodeThreadRunning = true;
  FDecodeThread->SetAbortThread(false);
  FDecodeThread->UnPauseThread();
  ResyncStartClock();
  FGraphRunningEvent->SetEvent();
  const uint32_t TimeOut = MediaType() == fmtDVD ? FirstFrameWaitDVD : FirstFrameWait;
  if (Deferred) {
    *Deferred = {FOnSeekTargetEvent, TimeOut};
    return;
  }
  FOnSeekTargetEvent->WaitForSet(TimeOut);
  FInOpenMedia = false;
}

void TkvFFmpegPlayer::DeInitPlayer() {
  if (!FPlayerInited) return;
  for (TkvFFmpegPlayerBaseRenderer* R : Renderers()) R->DeInitPlayer();
  FGraphRunningEvent->ResetEvent();
  for (const Ref<IkvEventObj>& E :
       {FPlayingEvent, FInSeekingEvent, FWantResyncEvent, FWantEOFEvent, FWantExternalEOFEvent, FDequeueEvent})
    E->Default();
  FTexture = nullptr;
  FSubpicTexture = nullptr;
  // An open whose first picture nobody waited for is over.
  FInOpenMedia = false;
  ClearDVDPlaces();
  FPlayerInited = false;
}

// ---------------------------------------------------------------------------
// Clock and position
// ---------------------------------------------------------------------------

int64_t TkvFFmpegPlayer::ClockNow() const {
  const int64_t T = HighResTickCountUS();
  const double Speed = FPlaybackSpeed.load();
  return Speed == 1.0 ? T : int64_t(std::llround(double(T) * Speed));
}

int64_t TkvFFmpegPlayer::CurrentPosition() {
  if (FLockPosInternal.load() > 0 || FTruePlayState.load() == TkvVideoPlayerState::Stopped) return FPosition.load();
  return ClockNow() - FStartClock.load();
}

void TkvFFmpegPlayer::ResyncStartClock() { FStartClock = ClockNow() - FPosition.load(); }

void TkvFFmpegPlayer::SetPositionInternal(int64_t Value) {
  Value = std::max(Value, ActualStartPos());
  Value = std::min(Value, TkvFFmpegFileHandle::ActualEndPos());
  FPosition.exchange(Value);
  ResyncStartClock();
}

void TkvFFmpegPlayer::FreezeClock() {
  if (++FLockPosInternal == 1) SetPositionInternal(ClockNow() - FStartClock.load());
}

void TkvFFmpegPlayer::UnfreezeClock() { --FLockPosInternal; }

int64_t TkvFFmpegPlayer::WrappedPosition() {
  const int64_t Offset = StartPosOffset();
  return Offset + (CurrentPosition() - Offset) % (Duration() + 1);
}

int64_t TkvFFmpegPlayer::Position() {
  if (GraphComplete()) return TkvFFmpegFileHandle::ActualEndPos();
  return std::min(CurrentPosition() - StartPosOffset(), TkvFFmpegFileHandle::FileDuration());
}

int64_t TkvFFmpegPlayer::FixPosition(int64_t Value) const {
  const int64_t D = TkvFFmpegFileHandle::FileDuration();
  if (ActualRepeating() && D == 0) return 0;
  return Value % (D + 1);
}

int32_t TkvFFmpegPlayer::TrySetPosition(int64_t Value) {
  if (Decoder() && !Decoder()->IsSafeToSeek()) return 0;
  FWantPosition = -1;
  FreeWantDVDBookMark();
  if (!FPlayerInited) {
    FWantPosition = Value;
    return 1;
  }
  const int64_t End = TkvFFmpegFileHandle::ActualEndPos();
  int64_t P = FixPosition(Value) + StartPosOffset();
  if (FrameRateValid() && P != End) {
    // Down to the start of the picture that holds P, on the grid of the pictures' own times: a
    // grid from the file's start would put P into the picture before whenever the first picture
    // starts later than the file.
    const int64_t Origin = FirstPictureTime();
    if (P >= Origin) P = Origin + SnapTimeToFrame(P - Origin, FramesPerSec(), rmDown);
  }
  if (P >= End) {
    if (!FInOpenMedia && GraphComplete()) return 0;
    P = End;
  }
  if (!FSeekLock) {
    FWantSeekEvent->ResetEvent();
    FWantResyncEvent->ResetEvent();
    // The decode thread finishes examining the request before.
    while (FInSeekingEvent->IsSet()) std::this_thread::yield();
  }
  SetPositionInternal(P);
  if (!FSeekLock) FOnSeekTargetEvent->ResetEvent();
  FWantSeekEvent->SetEvent();
  return 0;
}

// ---------------------------------------------------------------------------
// Play state
// ---------------------------------------------------------------------------

void TkvFFmpegPlayer::SetTruePlayState(TkvVideoPlayerState Value) {
  std::lock_guard<TkvCriticalSection> L(*FPlayLock);
  if (FTruePlayState.load() == Value) return;
  FTruePlayState = Value;
  UpdatePlaying();
}

void TkvFFmpegPlayer::SetPlayLocked(bool Value) {
  std::lock_guard<TkvCriticalSection> L(*FPlayLock);
  if (FPlayLocked == Value) return;
  FPlayLocked = Value;
  UpdatePlaying();
}

void TkvFFmpegPlayer::UpdatePlaying() {
  std::lock_guard<TkvCriticalSection> L(*FPlayLock);
  if (PausePos() < -1) SetPausePos(-1);
  const bool Playing = FTruePlayState.load() == TkvVideoPlayerState::Playing && !FPlayLocked;
  if (Playing)
    FPlayingEvent->SetEvent();
  else
    FPlayingEvent->ResetEvent();
  for (TkvFFmpegPlayerBaseRenderer* R : Renderers()) R->SetPlaying(Playing);
}

void TkvFFmpegPlayer::PausePlayback() {
  if (FTruePlayState.load() != TkvVideoPlayerState::Playing || FSeekLock) return;
  SetTruePlayState(TkvVideoPlayerState::Paused);
  FreezeClock();
}

void TkvFFmpegPlayer::ResumePlayback() {
  if (FTruePlayState.load() == TkvVideoPlayerState::Playing || FSeekLock) return;
  const TkvVideoPlayerState Old = FTruePlayState.load();
  ResyncStartClock();
  SetTruePlayState(TkvVideoPlayerState::Playing);
  if (Old == TkvVideoPlayerState::Paused) UnfreezeClock();
}

void TkvFFmpegPlayer::SetPlaybackSpeed(double Value) {
  if (FTruePlayState.load() == TkvVideoPlayerState::Playing && !FSeekLock) {
    PausePlayback();
    FPlaybackSpeed.store(Value);
    ResumePlayback();
  } else {
    FPlaybackSpeed.store(Value);
  }
}

// ---------------------------------------------------------------------------
// Transport
// ---------------------------------------------------------------------------

void TkvFFmpegPlayer::Play() {
  if (!FPlayerInited || FState.load() == TkvVideoPlayerState::Playing) return;
  FState = TkvVideoPlayerState::Playing;
  ResumePlayback();
}

void TkvFFmpegPlayer::Pause() {
  if (FState.load() != TkvVideoPlayerState::Playing) return;
  FState = TkvVideoPlayerState::Paused;
  PausePlayback();
}

void TkvFFmpegPlayer::StopDecodeThread() {
  FDecodeThreadRunning = false;
  FDecodeThread->SetAbortThread(true);
  FDecodeThread->WaitForPause(DecodeThreadPause);
}

void TkvFFmpegPlayer::Stop() {
  TkvFFmpegPlayerBaseRenderer *V = VideoRenderer(), *A = AudioRenderer(), *S = SubpicRenderer();
  A->PauseLoop();
  V->PauseLoop();
  StopDecodeThread();
  S->PauseLoop();
  if (FTruePlayState.load() == TkvVideoPlayerState::Stopped) return;
  FlushQueues();
  FPosition = 0;
  {
    std::lock_guard<TkvCriticalSection> L(*FPlayLock);
    FState = TkvVideoPlayerState::Stopped;
    FTruePlayState = TkvVideoPlayerState::Stopped;
    // The renderers stop playing with the clock.
    UpdatePlaying();
  }
  FLockPosInternal = 0;
  // The decoder still stands where reading stopped: the next QueueFirstFrame seeks to the start.
  FWantPosition = 0;
  FreeWantDVDBookMark();
  for (const Ref<IkvEventObj>& E : {FPlayingEvent, FWantSeekEvent, FWantResyncEvent, FInSeekingEvent, FWantEOFEvent,
                                    FWantExternalEOFEvent, FDequeueEvent, FOnSeekTargetEvent})
    E->Default();
}

int32_t TkvFFmpegPlayer::NearEnd() {
  if (FLockPosInternal.load() > 0) return 0;
  const int64_t P = CurrentPosition(), E = TkvFFmpegFileHandle::ActualEndPos();
  const int64_t B = std::min<int64_t>(Duration() / 3, NearEndSpan);
  if (E - B <= P && P <= E) return 1;
  if (E <= P && P <= E + B) return -1;
  return 0;
}

void TkvFFmpegPlayer::GotoStart() {
  bool PreLoaded = false;
  for (TkvFFmpegPlayerBaseRenderer* R : Renderers()) PreLoaded = PreLoaded || (R->Valid() && R->PreLoadReady());
  if (TkvFFmpegFileHandle::CanPreLoad() && NearEnd() != 0 && PreLoaded) {
    // The start is queued behind the end: wait for the end and go on without a seek.
    while (FLockPosInternal.load() == 0 && FTruePlayState.load() != TkvVideoPlayerState::Stopped &&
           CurrentPosition() <= TkvFFmpegFileHandle::ActualEndPos())
      SpinPause(1);
    if (CurrentPosition() > TkvFFmpegFileHandle::ActualEndPos()) {
      SetPositionInternal(WrappedPosition());
      VideoRenderer()->GotoStartWakeup();
      SubpicRenderer()->GotoStartWakeup();
      AudioRenderer()->GotoStartWakeup();
      ResetEOF();
      return;
    }
  }
  SetPosition(0);
}

void TkvFFmpegPlayer::StepToNextFrame() {
  if (FSeekLock || FState.load() != TkvVideoPlayerState::Paused) return;
  for (TkvFFmpegPlayerBaseRenderer* R : Renderers()) TkvEventObj::SetEvent(R->WantFrameEvent());
}

void TkvFFmpegPlayer::StepToPrevFrame() {
  if (FSeekLock || FState.load() != TkvVideoPlayerState::Paused || !ActiveStream()) return;
  SetPosition(Position() - (MediaType() == fmtDVD ? 3 : 1) * FrameDelay());
}

void TkvFFmpegPlayer::ProgressStart() {
  if (FSeekLock || FTruePlayState.load() == TkvVideoPlayerState::Stopped || !Decoder() || !Decoder()->IsSafeToSeek())
    return;
  Decoder()->SetInProgressSeek(true);
  PausePlayback();
  SetLockMute(true);
  FSeekLock = true;
}

void TkvFFmpegPlayer::ProgressEnd() {
  if (!FSeekLock || !Decoder() || !Decoder()->IsSafeToSeek()) return;
  WaitForSafeEvent();
  SetLockMute(false);
  FSeekLock = false;
  Decoder()->SetInProgressSeek(false);
  if (MediaType() == fmtDVD && Position() >= Duration()) SetPosition(Position() - 1);
  if (FState.load() == TkvVideoPlayerState::Playing) ResumePlayback();
  if (GraphComplete() && ActualRepeating()) SetPosition(0);
}

bool TkvFFmpegPlayer::SeekStart(bool Rewinding, bool Grouped) {
  if (FInSeek) return Grouped;
  FSeekTimer.reset();
  FInSeek = true;
  FSeekRewinding = Rewinding;
  ProgressStart();
  if (Grouped) return true;
  FSeekSpeed = Rewinding ? 1.25f : 1.5f;
  FSeekCount = 0;
  FSeekStart = HighResTickCount();
  FSeekTimer = std::make_unique<TTimer>(nullptr);
  FSeekTimer->SetInterval(MediaType() == fmtDVD ? 150 : 1);
  FSeekTimer->SetOnTimer([this](TObject* Sender) { SeekTimerTick(Sender); });
  FSeekTimer->SetEnabled(true);
  return false;
}

void TkvFFmpegPlayer::SeekEnd() {
  if (!FInSeek) return;
  FSeekTimer.reset();
  FInSeek = false;
  ProgressEnd();
}

void TkvFFmpegPlayer::SeekTimerTick(TObject*) {
  if (!ActiveStream()) return;
  const uint32_t Elapsed = HighResTickCount() - FSeekStart;
  const int64_t Step = MediaType() == fmtDVD ? (int64_t(Elapsed / 500) + 1) * FrameDelay() * 100
                                             : Round(double(FSeekSpeed) * double(FrameDelay()));
  const int64_t P = std::clamp<int64_t>(Position() + (FSeekRewinding ? -Step : Step), 0, Duration());
  AccelerateSeek();
  SetPosition(P);
  // One frame's time for the picture to follow.
  ClockSleep(uint32_t(std::max<int64_t>(FrameDelayM(), 0)));
}

void TkvFFmpegPlayer::AccelerateSeek() {
  if (FSeekSpeed >= 8.0f) return;
  if (HighResTickCount() - FSeekStart < uint32_t(FSeekCount + 1) * SeekAccelerateMs) return;
  static constexpr float Speeds[] = {1.5f, 2.0f, 4.0f, 8.0f};
  ++FSeekCount;
  FSeekSpeed = Speeds[std::min(FSeekCount, 4) - 1];
}

void TkvFFmpegPlayer::FlushQueues() {
  TkvFFmpegPlayerBaseRenderer *V = VideoRenderer(), *A = AudioRenderer(), *S = SubpicRenderer();
  V->LockQueue();
  A->LockQueue();
  S->LockQueue();
  V->FlushQueue();
  A->FlushQueue();
  S->FlushQueue();
  A->UnLockQueue();
  V->UnLockQueue();
  S->UnLockQueue();
}

// ---------------------------------------------------------------------------
// End of media
// ---------------------------------------------------------------------------

bool TkvFFmpegPlayer::IsEOF() {
  if (FWantExternalEOFEvent->IsSet()) return true;
  if (!FWantEOFEvent->IsSet() || FSeekLock || !FPlayingEvent->IsSet()) return false;
  // Every renderer is at its end mark. The end is the header's (or the clip's), or sooner where
  // the picture and sound data ended before it (a file cut short): the later of the two streams'
  // ends, known only when each valid one rendered a frame. Subpictures may end long before.
  int64_t DataEnd = 0;
  for (TkvFFmpegPlayerBaseRenderer* R : {static_cast<TkvFFmpegPlayerBaseRenderer*>(VideoRenderer()),
                                         static_cast<TkvFFmpegPlayerBaseRenderer*>(AudioRenderer())})
    if (R->Valid()) DataEnd = std::max(DataEnd, R->IsEOF() ? R->EndOfData() : std::numeric_limits<int64_t>::max());
  if (DataEnd == 0) DataEnd = std::numeric_limits<int64_t>::max();
  const int64_t End = std::min(TkvFFmpegFileHandle::ActualEndPos(), DataEnd);
  // An owner that closes the file at the notice cuts what the sound output still holds: with a
  // file's sound (not looping on to its start) the end is the sound's, heard to the last sample.
  TkvFFmpegPlayerAudioRenderer* A = AudioRenderer();
  const bool Sound = MediaType() != fmtDVD && !ActualRepeating() && A->Valid() && A->AudioValid();
  const int64_t Now = CurrentPosition();
  if (!Sound) return Now + EOFLead >= End;
  return Now >= End && (Now >= End + SoundPlayOutLimit || A->PlayedOut());
}

void TkvFFmpegPlayer::SetEOF(bool Value) {
  if (Value)
    FWantExternalEOFEvent->SetEvent();
  else
    FWantExternalEOFEvent->ResetEvent();
}

void TkvFFmpegPlayer::UpdateWantEOFEvent() {
  std::lock_guard<TkvCriticalSection> L(*FEventLock);
  if (FLockWantEOFEvent) return;
  FLockWantEOFEvent = true;
  bool Running = false;
  for (TkvFFmpegPlayerBaseRenderer* R : Renderers()) Running = Running || (R->Valid() && !R->IsEOF());
  if (Running)
    FWantEOFEvent->ResetEvent();
  else
    FWantEOFEvent->SetEvent();
  FLockWantEOFEvent = false;
}

void TkvFFmpegPlayer::ResetEOF() {
  std::lock_guard<TkvCriticalSection> L(*FEventLock);
  struct TGuard {
    bool& Flag;
    ~TGuard() { Flag = false; }
  } Guard{FLockWantEOFEvent};
  FLockWantEOFEvent = true;
  VideoRenderer()->ResetEOF();
  SubpicRenderer()->ResetEOF();
  AudioRenderer()->ResetEOF();
  FWantEOFEvent->ResetEvent();
  FWantExternalEOFEvent->ResetEvent();
}

void TkvFFmpegPlayer::UpdateSeekTargetEvent() {
  {
    std::lock_guard<TkvCriticalSection> L(*FEventLock);
    FWantSeekTarget =
        VideoRenderer()->WantSeekTarget() || AudioRenderer()->WantSeekTarget() || SubpicRenderer()->WantSeekTarget();
  }
  for (TkvFFmpegPlayerBaseRenderer* R : Renderers()) R->UpdatePlayingEvent();
}

void TkvFFmpegPlayer::DoPlayClipModeChanged() {
  if (ActualPlayClipMode() == TkvVideoPlayerPlayClipMode::Off && GraphComplete() &&
      FTruePlayState.load() == TkvVideoPlayerState::Playing) {
    ResyncStartClock();
    FGraphRunningEvent->SetEvent();
    UpdatePlaying();
  }
}

void TkvFFmpegPlayer::DoRepeatingChanged() {
  if (ActualRepeating() && GraphComplete()) SetPosition(0);
}

// ---------------------------------------------------------------------------
// Frame notices and volume
// ---------------------------------------------------------------------------

void TkvFFmpegPlayer::FrameUpdated() {
  ++FFrameCounter;
  DoOnFrameEvents();
  const int64_t PauseAt = PausePos();
  if (PauseAt >= 0 && FState.load() == TkvVideoPlayerState::Playing && Position() >= PauseAt) {
    SetPausePos(-2);
    TThread::Queue(this, [this] {
      if (PausePos() != -2) return;
      Pause();
      SetPausePos(-1);
    });
  }
}

Ref<IkvEventObj> TkvFFmpegPlayer::CreateOnFrameEvent() {
  Ref<IkvEventObj> E(new TkvEventObj(false));
  AddOnFrameEvent(E);
  return E;
}

void TkvFFmpegPlayer::AddOnFrameEvent(const Ref<IkvEventObj>& Event) {
  std::lock_guard<std::mutex> L(FFrameEventLock);
  FOnFrameEventList.push_back(Event);
}

void TkvFFmpegPlayer::RemOnFrameEvent(const Ref<IkvEventObj>& Event) {
  std::lock_guard<std::mutex> L(FFrameEventLock);
  FOnFrameEventList.erase(std::remove(FOnFrameEventList.begin(), FOnFrameEventList.end(), Event),
                          FOnFrameEventList.end());
}

void TkvFFmpegPlayer::DoOnFrameEvents() {
  std::lock_guard<std::mutex> L(FFrameEventLock);
  for (const Ref<IkvEventObj>& E : FOnFrameEventList) TkvEventObj::SetEvent(E);
}

void TkvFFmpegPlayer::UpdateActualVolume() {
  if (FMute.load() || FLockMute.load()) {
    FActualVolume = 0;
    return;
  }
  const double Fade = FVolumeFade.load();
  FActualVolume = int32_t(Round(FVolume.load() * (Fade > 1.0 ? Fade : 1.0)));
}

void TkvFFmpegPlayer::SetVolume(int32_t Value) {
  FVolume = Value;
  UpdateActualVolume();
}

void TkvFFmpegPlayer::SetMute(bool Value) {
  FMute = Value;
  UpdateActualVolume();
}

void TkvFFmpegPlayer::SetLockMute(bool Value) {
  FLockMute = Value;
  UpdateActualVolume();
}

void TkvFFmpegPlayer::SetVolumeFade(double Value) {
  FVolumeFade = Value;
  UpdateActualVolume();
}
