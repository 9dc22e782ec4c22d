// TkvFFmpegPlayerDecodeThread: reads the player's packets into the renderer queues, carries out
// seeks and resyncs, marks the end of the stream and queues the start behind it for a repeat.
#include "KV.FFmpeg.Player.h"

#include <algorithm>
#include <exception>

#include "KV.FFmpeg.Decoder.DVD.h"
#include "KV.MediaUtils.h"
#include "System.Clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr uint32_t RoomLimitMs = 120;  // a renderer this close to running dry gets room at once
constexpr uint32_t ReadRetryMs = 10;

}  // namespace

TkvFFmpegPlayerDecodeThread::TkvFFmpegPlayerDecodeThread(TkvFFmpegPlayer* Player)
    : TkvThreadLoop(true), FPlayer(Player) {
  SetName(u"FFmpegPlayer.Decode");
}

TkvFFmpegPlayerBaseRenderer* TkvFFmpegPlayerDecodeThread::Renderer(int32_t Which) const {
  switch (Which) {
    case rVideo: return FPlayer->VideoRenderer();
    case rAudio: return FPlayer->AudioRenderer();
    default: return FPlayer->SubpicRenderer();
  }
}

bool TkvFFmpegPlayerDecodeThread::StepPending() const {
  TkvFFmpegPlayerBaseRenderer* R = FPlayer->ActiveRenderer();
  return R && R->WantFrameIsSet();
}

bool TkvFFmpegPlayerDecodeThread::DVDChangePending() const {
  IkvDVDState* State = FPlayer->DVDState();
  TkvFFmpegDecoderStateChangeInfo Info;
  return State && State->CheckState(Info);
}

void TkvFFmpegPlayerDecodeThread::LoopProcedure() {
  ClearPendingMessages();
  FSentSinceDrain = false;
  FPlayer->ResetEOF();
  FFirstStateHandled = false;
  int32_t LastRead = 0;
  AVPacket* Packet = av_packet_alloc();
  if (!Packet) return;
  TkvFFmpegDecoder* const Decoder = FPlayer->Decoder();
  FStreamCount = Decoder ? Decoder->StreamCount() : 0;
  TkvFFmpegPlayerBaseRenderer *V = FPlayer->VideoRenderer(), *A = FPlayer->AudioRenderer(),
                              *S = FPlayer->SubpicRenderer();
  try {
    while (!AbortThread() && Decoder) {
      FPlayer->FGraphRunningEvent->SetEvent();
      // While the DVD decoder reports a navigation change, the disc moves on by itself (to the
      // next chain, a still or a menu): the end of what played before is not acted on. The
      // clock ran on through a still, so it lies past the end of the picture before it; ending
      // that here would send the disc to the end of the chain it has just entered.
      FAtEOF = FPlayer->IsEOF() && !DVDChangePending();
      if (FAtEOF && !FPlayer->FWantExternalEOFEvent->IsSet()) {
        bool DoDefault = true;
        if (FPlayer->FOnGraphComplete) FPlayer->FOnGraphComplete(this, FPlayer->Duration() * 10, DoDefault);
        if (DoDefault && FPlayer->ActualRepeating() && FPlayer->TkvFFmpegFileHandle::FileDuration() != 0)
          FPlayer->GotoStart();
        FAtEOF = FPlayer->IsEOF();
      }
      if (CheckWantSeek()) {
        DoSeek();
        FAtEOF = false;
      }
      if (FAtEOF) {
        DoEndOfMedia();
        continue;
      }
      if (FPlayer->FWantDVDBookmarkEvent->IsSet()) {
        ApplyDVDBookmark();
        continue;
      }
      if (FPending[rVideo].MsgID || FPending[rAudio].MsgID || FPending[rSubpic].MsgID) {
        for (int32_t I : {rVideo, rAudio, rSubpic}) {
          if (!FPending[I].MsgID) continue;
          const TOmniMessage Msg = FPending[I];
          SendToRenderer(I, Msg, I != rAudio);
        }
        continue;
      }
      if (LastRead == TkvFFmpegDVDDecoder::kStateChangeCode) {
        LastRead = 0;
        if (ProcessDVDStateChange()) continue;
      }
      FPlayer->FDequeueEvent->ResetEvent();
      if (TkvFFmpegPlayerBaseRenderer::IsQueueFull(V, A)) {
        if (!FPlayer->FSeekLock && !FAtEOF && !WaitForRendererRoom())
          WaitForDecodeEvents(INFINITE, FPlayer->FDequeueEvent, false);
        continue;
      }
      LastRead = FPlayer->ReadFrame(Packet);
      if (Decoder->StreamCount() > FStreamCount) {
        FStreamCount = Decoder->StreamCount();
        if (!S->Stream()) FPlayer->SelectSubpictureStream();
      }
      if (LastRead == AVERROR_EOF || LastRead == -1) {
        if (FPlayer->TkvFFmpegFileHandle::CanPreLoad()) {
          // The end marks, then the start of the file behind them: a repeat needs no seek.
          SendToAll(TOmniMessage(MSG_DRAIN));
          SendToAll(TOmniMessage(MSG_EOF_PRELOAD));
          SendToAll(TOmniMessage(MSG_LOOP_SEEK_TARGET, FPlayer->StartPosOffset()));
          Decoder->SeekFile(FPlayer->StartPosOffset(), true);
        } else {
          if (FSentSinceDrain) {
            FSentSinceDrain = false;
            SendToAll(TOmniMessage(MSG_DRAIN));
            SendToAll(TOmniMessage(MSG_EOF));
          }
          WaitForIdle(INFINITE, FPlayer->GraphComplete(), true);
        }
      } else if (LastRead == TkvFFmpegDVDDecoder::kStateChangeCode) {
        // A navigation change waits; the next round takes it.
      } else if (LastRead < 0) {
        if (Decoder->Error() != 0) {
          av_packet_unref(Packet);
          break;
        }
        ClockSleep(ReadRetryMs);
      } else {
        const int32_t Index = Packet->stream_index;
        int32_t Which = -1;
        if (V->Valid() && Index == V->StreamIndex())
          Which = rVideo;
        else if (FPlayer->AudioRenderer()->AudioValid() && A->Valid() && Index == A->StreamIndex())
          Which = rAudio;
        else if (FPlayer->SubpicRenderer()->SubpicValid() && Index == S->StreamIndex())
          Which = rSubpic;
        if (Which == rVideo) FPlayer->NoteDVDPlace(Packet);
        if (Which >= 0) {
          FSentSinceDrain = true;
          if (AVPacket* Copy = CloneAVPacket(Packet))
            SendToRenderer(Which, TOmniMessage(MSG_PACKET, static_cast<void*>(Copy)), Which != rAudio);
        }
      }
      av_packet_unref(Packet);
    }
  } catch (...) {
    av_packet_free(&Packet);
    FPlayer->FInSeekingEvent->ResetEvent();
    ClearPendingMessages();
    throw;
  }
  FPlayer->FlushQueues();
  ClearPendingMessages();
  av_packet_free(&Packet);
}

bool TkvFFmpegPlayerDecodeThread::CheckWantSeek() {
  FPlayer->FInSeekingEvent->SetEvent();
  const bool Resync = FPlayer->AllowResync() && FPlayer->FWantResyncEvent->IsSet();
  const bool Seek = FPlayer->FWantSeekEvent->IsSet();
  const bool Result = !StepPending() && (Seek || Resync);
  if (!Result) FPlayer->FInSeekingEvent->ResetEvent();
  return Result;
}

void TkvFFmpegPlayerDecodeThread::DoSeek() {
  const bool Resync = FPlayer->AllowResync() && FPlayer->FWantResyncEvent->IsSet();
  FPlayer->FWantResyncEvent->ResetEvent();
  FPlayer->FWantSeekEvent->ResetEvent();
  // A send the seek cut short left its packet pending: it belongs before the target, and the
  // target's own send below would overwrite it.
  ClearPendingMessages();
  for (int32_t I : {rVideo, rAudio, rSubpic}) Renderer(I)->SetReady(false);
  for (int32_t I : {rVideo, rAudio, rSubpic}) Renderer(I)->FlushQueueAndCodec();
  FPlayer->SettleDVDPlaces(true);
  if (Resync)
    FPlayer->SetPositionInternal(FPlayer->CurrentPosition());
  else
    FPlayer->ResyncStartClock();
  FPlayer->FOnSeekTargetEvent->ResetEvent();
  const int64_t Target = std::min(FPlayer->FPosition.load(), FPlayer->TkvFFmpegFileHandle::ActualEndPos());
  // The picture's target first: the audio waits for it.
  const bool Audio = FPlayer->AudioFile();
  for (int32_t I : {rVideo, rSubpic, rAudio}) {
    if ((Audio && I != rAudio) || !Renderer(I)->Valid()) continue;
    Renderer(I)->SetWantSeekTarget(true);
    SendToRenderer(I, TOmniMessage(MSG_SEEK_TARGET, Target), I != rAudio);
  }
  FPlayer->Decoder()->SeekFile(Target, true);
  ++FSeekCount;
  FPlayer->FInSeekingEvent->ResetEvent();
  FAtEOF = false;
  FPlayer->ResetEOF();
  ClearPendingMessages();
}

void TkvFFmpegPlayerDecodeThread::DoEndOfMedia() {
  FPlayer->FlushQueues();
  // The picture codecs may hold the start of the media queued for a repeat that does not come; a
  // packet of it left pending would be drained by force half a second later and show the first
  // frame after the end. (The sound's tail may still be playing: its renderer keeps its queue.)
  for (int32_t I : {rVideo, rSubpic}) Renderer(I)->FlushQueueAndCodec();
  ClearPendingMessages();
  for (int32_t I : {rVideo, rAudio, rSubpic}) Renderer(I)->ResetEvents();
  FPlayer->FGraphRunningEvent->ResetEvent();
  IkvDVDPlayer* DVD = FPlayer->DVDPlayer();
  if (DVD && !FPlayer->FWantExternalEOFEvent->IsSet())
    DVD->ForceEndPGC();
  else
    WaitForIdle(INFINITE, true, false);
  FPlayer->ResetEOF();
}

void TkvFFmpegPlayerDecodeThread::SendToAll(const TOmniMessage& Msg) {
  SendToRenderer(rVideo, Msg, true);
  SendToRenderer(rAudio, Msg, false);
  SendToRenderer(rSubpic, Msg, true);
}

void TkvFFmpegPlayerDecodeThread::SendToRenderer(int32_t Which, const TOmniMessage& Msg, bool ProcessNow) {
  TkvFFmpegPlayerBaseRenderer* R = Renderer(Which);
  TOmniMessage& Pending = FPending[Which];
  if (!R->Valid()) {
    // Nobody takes it: a packet it carries is freed here.
    TOmniMessage Dropped = Msg;
    TkvFFmpegMessageQueue::ClearMsgPacket(Dropped);
    Pending = TOmniMessage();
    return;
  }
  if (StepPending() && FPlayer->FSeekLock) {
    // Scrubbing with a frame step: the renderer makes room on this thread.
    std::lock_guard<TkvCriticalSection> L(R->Lock());
    while (!R->Enqueue(Msg)) R->ProcessMessages(false);
    // Only while the step still waits: past it the renderer, not playing, would show the next
    // frame at once.
    if (ProcessNow && StepPending()) R->ProcessMessages(false);
    Pending = TOmniMessage();
    return;
  }
  R->ResetQueueEvents();
  for (;;) {
    if (R->Enqueue(Msg)) {
      Pending = TOmniMessage();
      return;
    }
    if (!FPlayer->FSeekLock && !FAtEOF && WaitForRendererRoom() && R->Enqueue(Msg)) {
      Pending = TOmniMessage();
      return;
    }
    WaitForDecodeEvents(INFINITE, R->DequeueEvent(), false);
    R->ResetQueueEvents();
    if (!StepPending() && (FPlayer->FWantResyncEvent->IsSet() || FPlayer->FWantSeekEvent->IsSet() || AbortThread())) {
      if (Msg.MsgID == MSG_PACKET || Msg.MsgID == MSG_DRAIN || Msg.MsgID == MSG_DRAIN_FORCE)
        Pending = Msg;
      else
        Pending = TOmniMessage();
      return;
    }
    if (FPlayer->FWantEOFEvent->IsSet() || FPlayer->FWantExternalEOFEvent->IsSet()) {
      Pending = Msg;
      return;
    }
    R->ResetQueueEvents();
  }
}

bool TkvFFmpegPlayerDecodeThread::WaitForRendererRoom() {
  uint32_t T = INFINITE;
  for (int32_t I : {rVideo, rAudio})
    if (Renderer(I)->Valid()) T = std::min(T, Renderer(I)->GetEOFTimeout(false));
  if (T >= RoomLimitMs) return false;
  if (T / 2 > 5) ClockSleep(T / 2);
  return true;
}

namespace {

uint32_t WaitForAny(std::initializer_list<Ref<IkvEventObj>> Events, uint32_t Timeout) {
  TkvEventObjArray A;
  uint32_t N = 0;
  for (const Ref<IkvEventObj>& E : Events)
    if (E) A[N++] = E;
  return TkvEventObj::WaitForMultipleObjects(N, A, false, Timeout);
}

}  // namespace

uint32_t TkvFFmpegPlayerDecodeThread::WaitForDecodeEvents(uint32_t Timeout, const Ref<IkvEventObj>& Event,
                                                          bool WithStill) {
  TkvFFmpegPlayer& P = *FPlayer;
  return WaitForAny({AbortEvent(), P.FWantEOFEvent, P.FWantExternalEOFEvent, Event, P.FWantResyncEvent,
                     P.FWantSeekEvent, P.FWantDVDBookmarkEvent,
                     WithStill && P.Decoder() ? P.Decoder()->WantStillTimeoutEvent() : nullptr},
                    Timeout);
}

uint32_t TkvFFmpegPlayerDecodeThread::WaitForIdle(uint32_t Timeout, bool WithGraphRunning, bool WithEOF) {
  TkvFFmpegPlayer& P = *FPlayer;
  return WaitForAny({AbortEvent(), P.FWantResyncEvent, P.FWantSeekEvent, P.FWantDVDBookmarkEvent,
                     WithEOF ? P.FWantEOFEvent : nullptr,
                     WithEOF ? P.FWantExternalEOFEvent : nullptr, WithGraphRunning ? P.FGraphRunningEvent : nullptr},
                    Timeout);
}

void TkvFFmpegPlayerDecodeThread::ClearPendingMessages() {
  for (TOmniMessage& M : FPending) {
    if (M.MsgID == MSG_PACKET) TkvFFmpegMessageQueue::ClearMsgPacket(M);
    M = TOmniMessage();
  }
}
