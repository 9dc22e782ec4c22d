// The media player's DVD side: opening a disc, menu input through the file handle, the
// bookmark hand-over to the decode thread, the segment and prohibited-operation notices, and
// the decode thread's answers to the DVD decoder's navigation changes (synchronisation waits,
// stills, colour tables and button highlights for the subpicture renderer).
#include <algorithm>

#include "KV.FFmpeg.Player.h"
#include "KV.MediaUtils.h"
#include "System.Clock.h"
#include "System.Thread.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

constexpr uint32_t DVDWaitSleepMs = 10;
constexpr uint32_t InfiniteStill = 0xFFFFFFFFu;
constexpr uint64_t StillDrainMs = 2000;  // the longest wait for the renderers' drain before a still

template <class I>
I* DecoderAs(TkvFFmpegDecoder* Decoder) {
  return Decoder ? dynamic_cast<I*>(Decoder) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// File handle
// ---------------------------------------------------------------------------

IkvDVDPlayer* TkvFFmpegFileHandle::DVDPlayer() const { return DecoderAs<IkvDVDPlayer>(FDecoder.get()); }
IkvDVDControl* TkvFFmpegFileHandle::DVDControl() const { return DecoderAs<IkvDVDControl>(FDecoder.get()); }
IkvDVDInfo* TkvFFmpegFileHandle::DVDInfo() const { return DecoderAs<IkvDVDInfo>(FDecoder.get()); }
IkvDVDState* TkvFFmpegFileHandle::DVDState() const { return DecoderAs<IkvDVDState>(FDecoder.get()); }

void TkvFFmpegFileHandle::UpdateFileDuration() {
  const int64_t D = FDecoder ? FDecoder->Duration() : NoMediaTime;
  FFileDuration = D == NoMediaTime ? 0 : D;
}

void TkvFFmpegFileHandle::SubpictureStreamSelected() {
  if (FReaderInited && FSubpicRenderer->Stream() && !FSubpicRenderer->Valid()) FSubpicRenderer->InitReader();
}

void TkvFFmpegFileHandle::AudioStreamSelected() {
  if (FReaderInited && FAudioRenderer->Stream() && !FAudioRenderer->Valid()) FAudioRenderer->InitReader();
}

bool TkvFFmpegFileHandle::KeyDown(uint16_t& Key, TShiftState Shift) {
  IkvDVDPlayer* DVD = DVDPlayer();
  if (!DVD || !DVD->KeyDown(Key, Shift)) return false;
  FSubpicRenderer->SetHilightActive(true);
  return true;
}

bool TkvFFmpegFileHandle::MapDVDPoint(TPointF& pt) const {
  IkvDVDInfo* Info = DVDInfo();
  if (!Info) return false;
  const TPoint Size = FVideoRenderer->Size();
  const TSize Res = Info->GetCurrentStorageResolution();
  if (Size.X < 1 || Size.Y < 1 || Res.cx < 1 || Res.cy < 1) return false;
  pt.X = float(double(pt.X) * Res.cx / Size.X);
  pt.Y = float(double(pt.Y) * Res.cy / Size.Y);
  return pt.X >= 0 && pt.X <= Res.cx && pt.Y >= 0 && pt.Y <= Res.cy;
}

bool TkvFFmpegFileHandle::MouseDown(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor) {
  IkvDVDPlayer* DVD = DVDPlayer();
  if (!DVD) return false;
  bool Result = false;
  DVD->Lock();
  try {
    if (MapDVDPoint(pt)) Result = DVD->MouseDown(Button, Shift, pt, Cursor);
  } catch (...) {
    DVD->Unlock();
    throw;
  }
  DVD->Unlock();
  if (Result) FSubpicRenderer->SetHilightActive(true);
  return Result;
}

bool TkvFFmpegFileHandle::MouseMove(TShiftState Shift, TPointF pt, TCursor& Cursor) {
  IkvDVDPlayer* DVD = DVDPlayer();
  if (!DVD) return false;
  bool Result = false;
  DVD->Lock();
  try {
    if (MapDVDPoint(pt)) Result = DVD->MouseMove(Shift, pt, Cursor);
  } catch (...) {
    DVD->Unlock();
    throw;
  }
  DVD->Unlock();
  return Result;
}

bool TkvFFmpegFileHandle::MouseUp(TMouseButton Button, TShiftState Shift, TPointF pt, TCursor& Cursor) {
  IkvDVDPlayer* DVD = DVDPlayer();
  if (!DVD) return false;
  bool Result = false;
  DVD->Lock();
  try {
    if (MapDVDPoint(pt)) Result = DVD->MouseUp(Button, Shift, pt, Cursor);
  } catch (...) {
    DVD->Unlock();
    throw;
  }
  DVD->Unlock();
  return Result;
}

// ---------------------------------------------------------------------------
// Player
// ---------------------------------------------------------------------------

bool TkvFFmpegPlayer::OpenDVDNoStart(const String& Drive) {
  String Root = Drive;
  while (!Root.empty() && Root.back() == u'/') Root.pop_back();
  return OpenFileNoStart(Root + u"/VIDEO_TS/VIDEO_TS.IFO");
}

bool TkvFFmpegPlayer::OpenDVD(const String& Drive) {
  if (!OpenDVDNoStart(Drive)) return false;
  QueueFirstFrame();
  return true;
}

void TkvFFmpegPlayer::SubpictureStreamSelected() {
  TkvFFmpegFileHandle::SubpictureStreamSelected();
  TkvFFmpegPlayerSubpictureRenderer* S = SubpicRenderer();
  if (FPlayerInited && S->Valid() && !S->PlayerInited()) {
    S->InitPlayer();
    UpdatePlaying();
  }
  if (!S->Stream()) return;
  std::lock_guard<std::mutex> L(FDVDColorTableLock);
  if (FDVDColorTableValid) S->SetColorTable(FDVDColorTable);
}

void TkvFFmpegPlayer::AudioStreamSelected() {
  TkvFFmpegFileHandle::AudioStreamSelected();
  TkvFFmpegPlayerBaseRenderer* A = AudioRenderer();
  if (FPlayerInited && A->Valid() && !A->PlayerInited()) {
    A->InitPlayer();
    // Without a sound device: dropped as at the open, else it is sent packets nobody takes and
    // the waits for the renderers to finish never end.
    if (!A->PlayerInited()) A->DeInitReader();
    UpdatePlaying();
  }
}

void TkvFFmpegPlayer::NoteDVDPlace(const AVPacket* Packet) {
  IkvDVDInfo* Info = DVDInfo();
  const AVStream* Stream = VideoRenderer()->Stream();
  if (!Info || !Stream || Packet->pts == AV_NOPTS_VALUE) return;
  int32_t Title = 0, Chapter = 0;
  if (!Info->GetCurrentTitleInfo(Title, Chapter)) return;
  std::lock_guard<std::mutex> L(FDVDPlaceLock);
  if (Title == FDVDReadPlace.Title && Chapter == FDVDReadPlace.Chapter) return;
  FDVDReadPlace = TDVDPlace{StreamTimeToPosition(Stream, Packet->pts), Title, Chapter};
  FDVDPlaceMarks.push_back(FDVDReadPlace);
}

void TkvFFmpegPlayer::SettleDVDPlaces(bool Flushed) {
  std::lock_guard<std::mutex> L(FDVDPlaceLock);
  if (!Flushed && !FDVDPlaceMarks.empty()) FDVDShownPlace = FDVDPlaceMarks.back();
  FDVDPlaceMarks.clear();
  // Reading goes on from the navigation machine's new place: its first picture gets a mark.
  FDVDReadPlace = FDVDShownPlace;
}

void TkvFFmpegPlayer::ClearDVDPlaces() {
  std::lock_guard<std::mutex> L(FDVDPlaceLock);
  FDVDPlaceMarks.clear();
  FDVDShownPlace = FDVDReadPlace = TDVDPlace();
}

bool TkvFFmpegPlayer::GetShownDVDTitleInfo(int32_t& Title, int32_t& Chapter) {
  IkvDVDInfo* Info = DVDInfo();
  Title = Chapter = 0;
  if (!Info) return false;
  {
    // The last picture's time: the clock reaches a chapter's start a decode before its picture,
    // and pictures dropped as late (a loaded machine) move the last judged frame's time on while
    // the picture before them stays on the screen.
    const int64_t Now = VideoRenderer()->Valid() ? VideoRenderer()->LastShownFrameTime() : CurrentPosition();
    std::lock_guard<std::mutex> L(FDVDPlaceLock);
    while (!FDVDPlaceMarks.empty() && FDVDPlaceMarks.front().Position <= Now) {
      FDVDShownPlace = FDVDPlaceMarks.front();
      FDVDPlaceMarks.pop_front();
    }
    if (FDVDShownPlace.Title >= 0) {
      Title = FDVDShownPlace.Title;
      Chapter = FDVDShownPlace.Chapter;
      return true;
    }
  }
  return Info->GetCurrentTitleInfo(Title, Chapter);
}

void TkvFFmpegPlayer::FreeWantDVDBookMark() {
  std::lock_guard<TkvCriticalSection> L(*FDVDBookmarkLock);
  FWantDVDBookMark.reset();
}

TkvDVDBookmarkNotify TkvFFmpegPlayer::OnDVDNewSegment() const {
  std::lock_guard<std::mutex> L(FDVDNotifyLock);
  return FOnDVDNewSegment;
}

void TkvFFmpegPlayer::SetOnDVDNewSegment(TkvDVDBookmarkNotify Value) {
  std::lock_guard<std::mutex> L(FDVDNotifyLock);
  FOnDVDNewSegment = std::move(Value);
}

TkvDVDProhibitedUOPSChangeNotify TkvFFmpegPlayer::OnDVDProhibitedUOPSChange() const {
  std::lock_guard<std::mutex> L(FDVDNotifyLock);
  return FOnDVDProhibitedUOPSChanged;
}

void TkvFFmpegPlayer::SetOnDVDProhibitedUOPSChange(TkvDVDProhibitedUOPSChangeNotify Value) {
  std::lock_guard<std::mutex> L(FDVDNotifyLock);
  FOnDVDProhibitedUOPSChanged = std::move(Value);
}

void TkvFFmpegPlayer::DoOnDVDNewSegment() {
  if (!OnDVDNewSegment()) return;
  IkvDVDPlayer* DVD = DVDPlayer();
  if (!DVD) return;
  TkvDVD_VM_Bookmark Bookmark;
  DVD->GetBookmark(Bookmark);
  Bookmark.PGCPositionPTS = 0;
  // The handler is looked up when the notice runs: one taken off meanwhile is not called.
  TThread::Queue(this, [this, Bookmark] {
    if (const TkvDVDBookmarkNotify Notify = OnDVDNewSegment()) Notify(this, Bookmark);
  });
}

void TkvFFmpegPlayer::DoOnDVDNewProhibitedUOPS(const TkvDVD_UOPS& UOPS) {
  if (!OnDVDProhibitedUOPSChange()) return;
  TThread::Queue(this, [this, UOPS] {
    if (const TkvDVDProhibitedUOPSChangeNotify Notify = OnDVDProhibitedUOPSChange()) Notify(this, UOPS);
  });
}

// ---------------------------------------------------------------------------
// Decode thread
// ---------------------------------------------------------------------------

uint32_t TkvFFmpegPlayerDecodeThread::WaitForStill(uint32_t Timeout) {
  TkvFFmpegPlayer& P = *FPlayer;
  const Ref<IkvEventObj> Still = P.Decoder() ? P.Decoder()->WantStillTimeoutEvent() : nullptr;
  TkvEventObjArray A;
  uint32_t N = 0;
  for (const Ref<IkvEventObj>& E : {AbortEvent(), P.FWantResyncEvent, P.FWantSeekEvent, Still, P.FWantDVDBookmarkEvent})
    if (E) A[N++] = E;
  const uint32_t R = TkvEventObj::WaitForMultipleObjects(N, A, false, Timeout);
  TkvEventObj::ResetEvent(Still);
  return R;
}

void TkvFFmpegPlayerDecodeThread::ApplyDVDBookmark() {
  TkvFFmpegPlayer& P = *FPlayer;
  TkvDVD_VM_Bookmark Bookmark;
  bool SetClipProps;
  std::unique_ptr<TkvDVDClipProps> Props;
  {
    std::lock_guard<TkvCriticalSection> L(*P.FDVDBookmarkLock);
    Bookmark = P.FWantDVDBookMarkLow;
    SetClipProps = P.FWantSetClipPropsLow;
    Props = std::move(P.FDVDSetClipPropsLow);
    P.FWantDVDBookmarkEvent->ResetEvent();
  }
  IkvDVDPlayer* DVD = P.DVDPlayer();
  if (DVD && DVD->SetBookmark(Bookmark) && SetClipProps && Props) {
    DVD->DVDSetAngle(int32_t(Props->DVDClipAngle()));
    DVD->SetDVDAudioByTrack(int32_t(Props->DVDClipAudio()));
    DVD->SetDVDSubpictureByTrack(int32_t(Props->DVDClipSubPicture()));
  }
}

bool TkvFFmpegPlayerDecodeThread::ProcessDVDStateChange() {
  using T = TkvFFmpegDVDDecoderStateChangeType;
  TkvFFmpegPlayer& P = *FPlayer;
  IkvDVDState* DVDState = P.DVDState();
  TkvFFmpegDecoderStateChangeInfo Info;
  if (!DVDState || !DVDState->CheckState(Info)) return false;
  TkvFFmpegDecoder* const Decoder = P.Decoder();
  TkvFFmpegPlayerBaseRenderer *V = P.VideoRenderer(), *A = P.AudioRenderer();
  TkvFFmpegPlayerSubpictureRenderer* S = P.SubpicRenderer();

  if (Info.WaitSync) {
    const bool StillWait =
        (Info.State == T::StillWait || Info.State == T::NavWait || Info.State == T::Jump) && Info.InButtonMenu;
    P.FDequeueEvent->ResetEvent();
    if (!TkvFFmpegPlayerBaseRenderer::IsDoneRendering(V, A, S)) {
      if (FSentSinceDrain) {
        SendToAll(TOmniMessage(MSG_DRAIN_FORCE));
        FSentSinceDrain = false;
      }
      ClockSleep(DVDWaitSleepMs);
      WaitForDecodeEvents(INFINITE, P.FDequeueEvent, StillWait);
      Info.NavWaitAborted = StillWait && TkvEventObj::IsSet(Decoder->WantStillTimeoutEvent());
      // The decoder reports the same change again on a later round.
      if (!Info.NavWaitAborted) return true;
      if (!TkvFFmpegPlayerBaseRenderer::IsDoneRendering(V, A, S)) return true;
    }
  }

  if (Info.HopFlush && !P.FSeekLock) {
    V->FlushQueueAndCodec();
    A->FlushQueueAndCodec();
    S->FlushQueueAndCodec();
    S->ClearSubpicture();
    ClearPendingMessages();
    P.SettleDVDPlaces(true);
    // The first picture of where the disc went is shown as it comes and the clock set to it:
    // judged against the clock set below to its time, it was late by its decode.
    if (V->Valid()) TkvEventObj::SetEvent(V->WantFrameEvent());
  }

  if (Info.State == T::Jump) {
    P.UpdateFileDuration();
    if (!FFirstStateHandled) {
      FFirstStateHandled = true;
      P.DoOnDVDNewSegment();
    }
    P.FOnSeekTargetEvent->SetEvent();
  }

  if (Info.State == T::StillWait) {
    P.UpdateFileDuration();
    // What is left of the still goes back to the decoder: at 0 the disc leaves the still.
    uint32_t& StillTimeMS = Info.StillTimeMS;
    const bool Finite = StillTimeMS != InfiniteStill;
    // The still ends on the player's clock, which keeps running while the renderers are held;
    // the end is fixed here, where the still begins: the decoder's duration is now the still's
    // own length, no longer the end of what played before it. A seek inside the still moves the
    // clock, and the remaining time with it.
    const int64_t StillEnd = P.CurrentPosition() + int64_t(StillTimeMS) * 1000;
    auto Remaining = [&P, StillEnd] { return uint32_t(std::max<int64_t>(0, (StillEnd - P.CurrentPosition()) / 1000)); };
    if (Finite) StillTimeMS = Remaining();
    SendToRenderer(rVideo, TOmniMessage(MSG_DRAIN_FORCE), true);
    SendToRenderer(rAudio, TOmniMessage(MSG_DRAIN_FORCE), false);
    // The pictures the codec still holds are shown before the renderers are held: held at once,
    // the video renderer kept the cell's last picture back until the still had ended. A stop or
    // seek, or a renderer that does not drain (paused), ends the wait; so does its bound.
    const uint64_t DrainStart = ClockTicks64();
    while (!TkvFFmpegPlayerBaseRenderer::IsDoneRendering(V, A) && ClockTicks64() - DrainStart < StillDrainMs) {
      P.FDequeueEvent->ResetEvent();
      if (TkvFFmpegPlayerBaseRenderer::IsDoneRendering(V, A)) break;
      if (WaitForDecodeEvents(DVDWaitSleepMs, P.FDequeueEvent, false) != WAIT_TIMEOUT &&
          (AbortThread() || P.FWantSeekEvent->IsSet() || P.FWantResyncEvent->IsSet()))
        break;
    }
    // Held first: a renderer that plays never reaches its safe point, and the wait would run
    // its full time for each renderer, with this thread deaf to Stop meanwhile.
    P.SetPlayLocked(true);
    P.WaitForSafeEvent();
    try {
      for (;;) {
        const uint32_t R = WaitForStill(StillTimeMS);
        P.ResetEOF();
        if (Finite) StillTimeMS = Remaining();
        if (StillTimeMS == 0 || StillTimeMS == InfiniteStill) break;
        if (P.FWantSeekEvent->IsSet() || R == WAIT_TIMEOUT) {
          // A seek inside the still moves the clock, and the remaining time with it.
          P.FWantSeekEvent->ResetEvent();
          continue;
        }
        break;
      }
    } catch (...) {
      P.SetPlayLocked(false);
      throw;
    }
    P.SetPlayLocked(false);
  }

  if (Info.SetCLUT) {
    {
      std::lock_guard<std::mutex> L(P.FDVDColorTableLock);
      P.FDVDColorTableValid = true;
      P.FDVDColorTable = Info.SetCLUTValue;
    }
    S->SetColorTable(Info.SetCLUTValue);
  }
  if (Info.SetButton) S->SetHilightState(Info.SetButtonValue);
  if (Info.UOPSChanged) P.DoOnDVDNewProhibitedUOPS(Info.UOPSChangedValue);

  DVDState->UpdateState(
      Info, [&P] { return P.InitStreams(); },
      [&P](bool Audio, bool Subpicture) { P.UpdateStreams(Audio, Subpicture); });
  P.ResetEOF();

  if (Info.State == T::StateChanged) {
    if (P.PlayClipMode() == TkvVideoPlayerPlayClipMode::Off) P.ResetClip();
    P.DoOnDVDNewSegment();
    FFirstStateHandled = true;
    FStreamCount = Decoder->StreamCount();
  }
  if (Info.SetProgress) {
    // The clock goes to the new place (maybe on another time line): what was read before has
    // been played out or flushed.
    P.SettleDVDPlaces(false);
    P.SetPositionInternal(Info.SetProgressValue);
    S->UpdateTiming();
    // The clock restarts here, before the new place's first picture is read and decoded (a
    // change of chain opens the new input first): that picture is shown as it comes and the
    // clock set to it, as after a hop's flush. Judged against this clock it was late by its
    // decode and dropped, even at a quarter of the speed.
    if (!P.FSeekLock && V->Valid()) TkvEventObj::SetEvent(V->WantFrameEvent());
  }
  if (!FFirstStateHandled) {
    FFirstStateHandled = true;
    P.DoOnDVDNewSegment();
    P.FOnSeekTargetEvent->SetEvent();
  }
  return false;
}
