/*
 * Carries messages from a decode thread to a decoder and decides when the resulting frames may be
 * shown. Enqueue fills FQueue, RunMessageLoop sleeps until an event gives a reason to work, and
 * ProcessMessages then does one step under FLock, handing packets to the derived class's
 * RenderPacket. Derived classes can test and wait for frames with CheckFrameTime, FrameNotLate and
 * WaitForPresentTime, all of which read the host's clock. State changes go through setters that
 * recompute the matching events, so a flag written directly needs its update call as well. A
 * stream must be set before any level can be entered, and the loop must be paused before another
 * thread takes FLock for long.
 */
#include "KV.FFmpeg.Renderer.Base.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <vector>

#include "KV.HighResTickCount.h"
#include "KV.MediaUtils.h"
#include "KV.ThreadBoost.Linux.h"
#include "System.Clock.h"
#include "System.Math.h"

namespace {

// Index of the abort event in WaitForEvent's array. The same value is returned when an event of
// the set is missing, so callers treat both cases alike and stop.
constexpr uint32_t WaitAbort = 0;
constexpr int64_t ResyncLimit = 3000000;       // 3 s off the clock
constexpr int64_t FarAheadLimit = 15000000;    // a frame up to 15 s ahead is waited for
constexpr int64_t PendingDrainDelay = 500000;  // pending packet 0.5 s behind the clock
// A queue holding this many messages or fewer is not full by count, whatever its duration.
constexpr int32_t FullQueueMessages = 25;
constexpr uint16_t FirstCustomMsg = 20;  // a renderer's own messages: ProcessCustomMessage

// 0 when either is not positive, else the smaller.
int64_t PositiveMin(int64_t A, int64_t B) { return (A <= 0 || B <= 0) ? 0 : (A < B ? A : B); }

// Frees the packet of a message taken from the queue when the step ends.
struct TTakenPacket {
  // Owns the packet from the moment it is assigned, so each way out of a step, an exception
  // included, releases it.
  AVPacket* P = nullptr;
  ~TTakenPacket() { FreeAVPacket(P); }
};

}  // namespace

TkvFFmpegPlayerBaseRenderer::TkvFFmpegPlayerBaseRenderer()
    : FLock(new TkvCriticalSection),
      FValueLock(new TkvCriticalSection),
      FPlayingEvent(new TkvEventObj(false)),
      FWantFrameEvent(new TkvEventObj(false)),
      FWantSeekTargetEvent(new TkvEventObj(false)),
      FWantPreLoadEvent(new TkvEventObj(false)),
      FSafeEvent(new TkvEventObj(true)) {
  FQueue = std::make_unique<TkvFFmpegMessageQueue>(GetQueueCapacity(), true);
}

// The derived part is already destroyed here, so the hooks reached from this call are the base's
// own. A derived class whose DoDeInit overrides must run has to leave its levels in its own
// destructor.
TkvFFmpegPlayerBaseRenderer::~TkvFFmpegPlayerBaseRenderer() {
  DeInitBasicInfo();
  SetPlayer(nullptr);
}

// ---------------------------------------------------------------------------
// Levels
// ---------------------------------------------------------------------------

bool TkvFFmpegPlayerBaseRenderer::InitBasicInfo() {
  if (FBasicInfoInited) return true;
  if (!FStream) return false;
  FBasicInfoInited = DoInitBasicInfo();
  return FBasicInfoInited;
}

// Needs FStream and an open FCodecCtx, hence the call after the codec is opened. The first rate
// with a usable denominator wins, in the order real, average, decoder, and 30 stands in when there
// is none.
void TkvFFmpegPlayerBaseRenderer::ComputeStreamTimes() {
  const AVRational R = FStream->r_frame_rate, A = FStream->avg_frame_rate, C = FCodecCtx->CodecCtx()->framerate;
  // The decoder context's frame rate is 0/1 when the decoder has none: that counts as none.
  FFrameRateValid = true;
  if (R.den != 0)
    FFrameRate = static_cast<float>(R.num) / static_cast<float>(R.den);
  else if (A.den != 0)
    FFrameRate = static_cast<float>(A.num) / static_cast<float>(A.den);
  else if (C.den != 0 && C.num != 0)
    FFrameRate = static_cast<float>(C.num) / static_cast<float>(C.den);
  else {
    FFrameRate = 30;
    FFrameRateValid = false;
  }
  // A numerator of 0 passes the denominator tests above, so the rate can still be 0. The divisions
  // below are guarded for that case.
  if (FFrameRate == 0) FFrameRateValid = false;

  FGOPDelay = 0;
  // A temporary context supplies gop_size, and at least 1 is used. At 25 frames a second and a
  // gop_size of 12 the result is 40000 * 12 = 480000 microseconds. H.264 streams keep 0.
  if (FFrameRate != 0 && FStream->codecpar->codec_id != AV_CODEC_ID_H264) {
    AVCodecContext* Tmp = avcodec_alloc_context3(nullptr);
    if (Tmp && avcodec_parameters_to_context(Tmp, FStream->codecpar) >= 0)
      FGOPDelay = Round(1000000.0 / FFrameRate) * std::max(Tmp->gop_size, 1);
    avcodec_free_context(&Tmp);
  }
  // Microseconds per frame: 25 frames a second give 1000 / 25 * 1000 = 40000.
  FFrameDelay = FFrameRate != 0 ? Round(1000.0 / FFrameRate * 1000.0) : 0;
  FDuration = StreamDurationOrZero(FStream);
}

bool TkvFFmpegPlayerBaseRenderer::InitReader() {
  if (FReaderInited) return true;
  if (!InitBasicInfo()) return false;
  FCodecCtx = TkvFFmpegStreamCodec::OpenStreamCodec(FStream, FDecodeThreads);
  // Updated before the null test, so that a codec that failed to open also leaves Valid() false.
  UpdateValid();
  if (!FCodecCtx) return false;
  ComputeStreamTimes();
  FReaderInited = DoInitReader();
  return FReaderInited;
}

bool TkvFFmpegPlayerBaseRenderer::InitRenderer() {
  if (FRendererInited) return true;
  if (!InitReader()) return false;
  // The frames exist before the derived class's hook runs; DeInitRenderer mirrors this and frees
  // them after its hook.
  AllocFrames();
  FRendererInited = DoInitRenderer();
  return FRendererInited;
}

// The events and the seek-target flag get their starting state before StartLoop, because the
// thread begins to wait on them at once.
bool TkvFFmpegPlayerBaseRenderer::InitPlayer() {
  if (FPlayerInited) return true;
  if (!InitRenderer()) return false;
  if (DoInitPlayer()) {
    TkvEventObj::Default(FWantFrameEvent);
    TkvEventObj::Default(FSafeEvent);
    FWantSeekTarget = false;
    StartLoop();
    FPlayerInited = true;
  }
  return FPlayerInited;
}

void TkvFFmpegPlayerBaseRenderer::DeInitPlayer() {
  if (!FPlayerInited) return;
  // The thread has to stand still before the hook and the flush, else a step could use what they
  // take away.
  PauseLoop();
  DoDeInitPlayer();
  FlushQueue();
  FInSeekTarget = false;
  TkvEventObj::Default(FWantFrameEvent);
  SetWantSeekTarget(false);
  SetWantPreLoad(false);
  TkvEventObj::Default(FSafeEvent);
  FPlayerInited = false;
}

void TkvFFmpegPlayerBaseRenderer::DeInitRenderer() {
  if (!FRendererInited) return;
  DeInitPlayer();
  DoDeInitRenderer();
  FreeFrames();
  FRendererInited = false;
}

void TkvFFmpegPlayerBaseRenderer::DeInitReader() {
  if (!FReaderInited) return;
  // The upper levels go first: FreeFrames, which DeInitRenderer calls, works through FCodecCtx and
  // would do nothing after the reset below.
  DeInitRenderer();
  DoDeInitReader();
  FValid = false;
  FCodecCtx.reset();
  FGOPDelay = 0;
  FReaderInited = false;
}

void TkvFFmpegPlayerBaseRenderer::DeInitBasicInfo() {
  if (!FBasicInfoInited) return;
  DeInitReader();
  DoDeInitBasicInfo();
  FBasicInfoInited = false;
}

void TkvFFmpegPlayerBaseRenderer::AllocFrames() {
  if (FCodecCtx) FCodecCtx->AllocFrames();
}

void TkvFFmpegPlayerBaseRenderer::FreeFrames() {
  if (FCodecCtx) FCodecCtx->FreeFrames();
}

void TkvFFmpegPlayerBaseRenderer::FlushBuffers() {
  // Besides dropping buffered data, this makes a drained decoder accept packets again; after a
  // drain FFmpeg answers AVERROR_EOF until it is flushed.
  if (FCodecCtx && FCodecCtx->CodecCtx()) avcodec_flush_buffers(FCodecCtx->CodecCtx());
}

// ---------------------------------------------------------------------------
// Stream and player
// ---------------------------------------------------------------------------

void TkvFFmpegPlayerBaseRenderer::SetStream(AVStream* Value) {
  // True only when one stream replaces another or is taken away. A first stream, or the same one
  // set again, does not signal the abort, though the levels are still taken down and rebuilt.
  const bool Changes = FStream && Value != FStream;
  if (Changes) TkvEventObj::SetEvent(GetAbortEvent());
  // The renderer's thread takes FLock for each of its steps: it is paused before FLock is held
  // here, else each pause below (SafeStop's two and the de-initialisation's) waited its whole
  // time-out for a thread that waited for this lock.
  PauseLoop();
  std::lock_guard<TkvCriticalSection> L(*FLock);
  SafeStop();
  // Remembers the highest level reached. The basic level needs no entry since it is tried in any
  // case, and the player level counts only while a host is bound.
  enum { lvNone, lvReader, lvRenderer, lvPlayer } Level = lvNone;
  if (FPlayer && FPlayerInited)
    Level = lvPlayer;
  else if (FRendererInited)
    Level = lvRenderer;
  else if (FReaderInited)
    Level = lvReader;
  // The renderer comes back to its level whatever the flush did; what it raised follows.
  std::exception_ptr Raised;
  try {
    if (Changes) FlushQueueAndCodec();
    DeInitBasicInfo();
  } catch (...) {
    Raised = std::current_exception();
  }
  FStream = Value;
  UpdateValid();
  // With a null stream this fails, and so does the level call below, which leaves the renderer at
  // no level.
  InitBasicInfo();
  switch (Level) {
    case lvPlayer: InitPlayer(); break;
    case lvRenderer: InitRenderer(); break;
    case lvReader: InitReader(); break;
    case lvNone: break;
  }
  if (Raised) std::rethrow_exception(Raised);
}

void TkvFFmpegPlayerBaseRenderer::SetPlayer(TObject* Value) {
  auto* Host = dynamic_cast<TkvFFmpegRendererHost*>(Value);
  if (Host) {
    FPlayer = Host;
    // The host's duration only fills a gap: a duration the stream already supplied is kept.
    if (FStream && FDuration == 0) {
      const int64_t D = Host->FileDuration();
      if (D != NoMediaTime) FDuration = D;
    }
    FQueue->SetSharedDequeueEvent(Host->DequeueEvent());
    FWantResyncEvent = Host->WantResyncEvent();
    FWantSeekEvent = Host->WantSeekEvent();
    FInSeekingEvent = Host->InSeekingEvent();
    FOnSeekTargetEvent = Host->OnSeekTargetEvent();
  } else {
    FQueue->SetSharedDequeueEvent(nullptr);
    // Without these events WaitForEvent(true, ...) answers WaitAbort at once, so nothing waits on
    // a host that is gone.
    FWantResyncEvent = nullptr;
    FWantSeekEvent = nullptr;
    FInSeekingEvent = nullptr;
    FOnSeekTargetEvent = nullptr;
    FPlayer = nullptr;
  }
}

void TkvFFmpegPlayerBaseRenderer::SetName(const String& Value) {
  FName = Value;
  FQueue->SetName(Value);
}

int32_t TkvFFmpegPlayerBaseRenderer::StreamIndex() const { return FStream ? FStream->index : -1; }

// The answer is the FFmpeg codec id, not a media type; without a stream it is 0, which is
// AV_CODEC_ID_NONE.
int32_t TkvFFmpegPlayerBaseRenderer::StreamType() const { return FStream ? FStream->codecpar->codec_id : 0; }

Ref<IkvEventObj> TkvFFmpegPlayerBaseRenderer::DequeueEvent() const { return FQueue->DequeueEvent(); }

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

void TkvFFmpegPlayerBaseRenderer::SetPlaying(bool Value) {
  if (FPlaying == Value) return;
  FPlaying = Value;
  UpdatePlayingEvent();
}

void TkvFFmpegPlayerBaseRenderer::SetReady(bool Value) {
  if (FReady == Value) return;
  FReady = Value;
  // Readiness is part of the playing condition. With a host the recomputation is left to it,
  // otherwise UpdateWantSeekTargetEvent falls through to UpdatePlayingEvent.
  UpdateWantSeekTargetEvent();
}

void TkvFFmpegPlayerBaseRenderer::SetWantSeekTarget(bool Value) {
  // A new target replaces a pre-load under way. ChangeWantSeekTarget alone leaves the pre-load
  // wish as it is.
  if (ChangeWantSeekTarget(Value) && Value) SetWantPreLoad(false);
}

bool TkvFFmpegPlayerBaseRenderer::ChangeWantSeekTarget(bool Value) {
  if (FWantSeekTarget == Value) return false;
  FWantSeekTarget = Value;
  if (Value) {
    // The last frame belongs to the position before the target and must not count as its result.
    InvalidateLastFrame();
    SetPreLoadCompleted(false);
  }
  UpdateWantSeekTargetEvent();
  return true;
}

void TkvFFmpegPlayerBaseRenderer::SetWantPreLoad(bool Value) {
  if (FWantPreLoad == Value) return;
  FWantPreLoad = Value;
  if (Value) {
    InvalidateLastFrame();
    SetPreLoadCompleted(false);
  }
  UpdatePreLoadEvent();
}

void TkvFFmpegPlayerBaseRenderer::SetPreLoadCompleted(bool Value) {
  if (FPreLoadCompleted == Value) return;
  FPreLoadCompleted = Value;
  // Completion also ends the target the pre-load was heading for; withdrawing it discards the
  // frame kept for it.
  if (Value)
    ClearSeekTarget();
  else
    InvalidateLastFrame();
}

void TkvFFmpegPlayerBaseRenderer::GotoStartWakeup() {
  if (!Valid() || FWantSeekTarget) return;
  // Set directly and not through ChangeWantSeekTarget, which would invalidate the last frame and
  // withdraw a completed pre-load. Both survive this wake-up.
  FWantSeekTarget = true;
  SetWantPreLoad(false);
  UpdateWantSeekTargetEvent();
}

void TkvFFmpegPlayerBaseRenderer::ResetEvents() {
  if (!Valid()) return;
  TkvEventObj::ResetEvent(FWantFrameEvent);
  SetWantSeekTarget(false);
  SetWantPreLoad(false);
}

void TkvFFmpegPlayerBaseRenderer::ClearSeekTarget() {
  // A frame step asked for while the target was on its way is meant for the frame after it: the
  // end of the target leaves it set.
  if (!FInSeekTarget.exchange(false)) {
    // No target was under way, so a pending frame step is cleared too. The exchange lets only one
    // of two simultaneous callers see the target as still set.
    ResetEvents();
  } else if (Valid()) {
    SetWantSeekTarget(false);
    SetWantPreLoad(false);
  }
}

void TkvFFmpegPlayerBaseRenderer::UpdatePlayingEvent() {
  // Reading the flags and setting the event happen under one lock. Otherwise a thread that
  // computed an older answer could overwrite a newer one.
  std::lock_guard<TkvCriticalSection> L(*FValueLock);
  const bool PlayerWantsTarget = FPlayer && FPlayer->WantSeekTarget();
  if (FPlaying && !FEOF && FReady && !PlayerWantsTarget)
    FPlayingEvent->SetEvent();
  else
    FPlayingEvent->ResetEvent();
}

void TkvFFmpegPlayerBaseRenderer::UpdateWantSeekTargetEvent() {
  {
    // The inner block releases FValueLock before the host's UpdateSeekTargetEvent is called.
    std::lock_guard<TkvCriticalSection> L(*FValueLock);
    if (FWantSeekTarget)
      FWantSeekTargetEvent->SetEvent();
    else
      FWantSeekTargetEvent->ResetEvent();
  }
  if (FPlayer)
    FPlayer->UpdateSeekTargetEvent();
  else
    UpdatePlayingEvent();
}

void TkvFFmpegPlayerBaseRenderer::UpdatePreLoadEvent() {
  std::lock_guard<TkvCriticalSection> L(*FValueLock);
  if (FWantPreLoad)
    FWantPreLoadEvent->SetEvent();
  else
    FWantPreLoadEvent->ResetEvent();
}

// ---------------------------------------------------------------------------
// Queue
// ---------------------------------------------------------------------------

bool TkvFFmpegPlayerBaseRenderer::Enqueue(const TOmniMessage& Value) {
  if (!FQueue) return false;
  const bool Result = FQueue->Enqueue(Value);
  SetReady(true);
  if ((Value.MsgID == MSG_DRAIN_FORCE || Value.MsgID >= 20) && !FEOF) ResetEOF();
  return Result;
}

void TkvFFmpegPlayerBaseRenderer::MarkReadyBehindTarget() {
  // Not ready until something follows the target; what the decode thread queued behind it already
  // (a short file read whole before the target was taken) counts, since no later Enqueue may come:
  // the decode thread waits for room that only this renderer's play makes. Set false first, so
  // that an Enqueue after the count still leaves it ready.
  SetReady(false);
  if (FQueue && FQueue->Count() != 0) SetReady(true);
}

bool TkvFFmpegPlayerBaseRenderer::TryDequeue(TOmniMessage& Msg) { return FQueue && FQueue->TryDequeue(Msg); }

void TkvFFmpegPlayerBaseRenderer::ResetQueueEvents() {
  if (FQueue) FQueue->ResetEvents();
}

void TkvFFmpegPlayerBaseRenderer::LockQueue() {
  if (FQueue) FQueue->FlushLockEnter();
}

void TkvFFmpegPlayerBaseRenderer::UnLockQueue() {
  if (FQueue) FQueue->FlushLockLeave();
}

void TkvFFmpegPlayerBaseRenderer::FlushQueue() {
  if (FQueue) FQueue->FlushQueue(-1);
}

void TkvFFmpegPlayerBaseRenderer::FlushQueueAndCodec() {
  if (!Valid()) return;
  // Callers such as SafeStop already hold FLock, so the lock has to be re-entrant.
  std::lock_guard<TkvCriticalSection> L(*FLock);
  FlushQueue();
  FlushBuffers();
  // A drain state left set would keep ProcessMessages from dequeuing and go on draining a decoder
  // that was just flushed. A pending mark would refer to a packet that is gone.
  FDrainState = dsNone;
  FPending = false;
}

void TkvFFmpegPlayerBaseRenderer::SafeStop() {
  // Paused before FLock is taken, since the thread needs that lock to finish its step.
  PauseLoop();
  {
    std::lock_guard<TkvCriticalSection> L(*FLock);
    SetReady(false);
    FlushQueueAndCodec();
  }
  PauseLoop();
}

bool TkvFFmpegPlayerBaseRenderer::IsQueueEmpty() {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  return FQueue->Count() == 0;
}

bool TkvFFmpegPlayerBaseRenderer::IsDoneRendering() {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  // At the end of stream, messages still queued do not count as work left, since they may belong
  // to the next round of a loop. A running drain does count.
  return FDrainState == dsNone && (FQueue->Count() == 0 || FEOF);
}

bool TkvFFmpegPlayerBaseRenderer::IsDoneRendering(TkvFFmpegPlayerBaseRenderer* R1, TkvFFmpegPlayerBaseRenderer* R2) {
  return R1->IsDoneRendering() && R2->IsDoneRendering();
}

bool TkvFFmpegPlayerBaseRenderer::IsDoneRendering(TkvFFmpegPlayerBaseRenderer* R1, TkvFFmpegPlayerBaseRenderer* R2,
                                                  TkvFFmpegPlayerBaseRenderer* R3) {
  return R1->IsDoneRendering() && R2->IsDoneRendering() && R3->IsDoneRendering();
}

bool TkvFFmpegPlayerBaseRenderer::IsQueueEmpty(TkvFFmpegPlayerBaseRenderer* R1, TkvFFmpegPlayerBaseRenderer* R2) {
  return R1->IsQueueEmpty() && R2->IsQueueEmpty();
}

// Reading pauses when both queues are full or their bytes together reach QueueFullBytes. One full
// queue is not enough: the other stream may still be short of data, and the byte limit bounds how
// far reading runs on for it.
bool TkvFFmpegPlayerBaseRenderer::IsQueueFull(TkvFFmpegPlayerBaseRenderer* R1, TkvFFmpegPlayerBaseRenderer* R2) {
  auto Full = [](TkvFFmpegPlayerBaseRenderer* R) {
    const AVStream* S = R->FStream;
    // A renderer that is not valid (a sound stream without a sound device) is sent nothing: its
    // queue never fills, and reading would run on without bound.
    if (!S || !R->FValid || (S->disposition & AV_DISPOSITION_ATTACHED_PIC)) return true;
    if (R->FQueue->Count() <= FullQueueMessages) return false;
    const int64_t D = R->FQueue->Duration();
    // More than one second must be queued: 90000 ticks of 1/90000 s are exactly 1.0 and not yet
    // full, 90001 are. A duration of 0 gives no measure, so the message count alone decides.
    return D == 0 || D * av_q2d(S->time_base) > 1.0;
  };
  if (uint64_t(R1->FQueue->Size()) + uint64_t(R2->FQueue->Size()) >= QueueFullBytes) return true;
  return Full(R1) && Full(R2);
}

// Only the pointers change places. No frame data is copied and no reference is added, so each
// owner now answers for the other's frame.
void TkvFFmpegPlayerBaseRenderer::SwapFrames(AVFrame*& dst, AVFrame*& src) { std::swap(dst, src); }

// ---------------------------------------------------------------------------
// Waiting
// ---------------------------------------------------------------------------

uint32_t TkvFFmpegPlayerBaseRenderer::WaitForEvent(bool SeekEvents, uint32_t Timeout) {
  // The two sets share the abort, frame-step and seek-target events, but the last two at different
  // indexes. A result other than WaitAbort or WAIT_TIMEOUT therefore has meaning only together
  // with SeekEvents.
  const Ref<IkvEventObj> Events[5] = {
      GetAbortEvent(),
      SeekEvents ? FWantResyncEvent : FPlayingEvent,
      SeekEvents ? FWantSeekEvent : FWantFrameEvent,
      SeekEvents ? FWantFrameEvent : FWantSeekTargetEvent,
      SeekEvents ? FWantSeekTargetEvent : FWantPreLoadEvent,
  };
  for (const auto& E : Events)
    if (!E) return WaitAbort;
  return TkvEventObj::WaitForMultipleObjects(5, Events, false, Timeout);
}

bool TkvFFmpegPlayerBaseRenderer::ValidMessageLoop() {
  // A poll with no wait: true when there is a reason to work and no abort.
  const uint32_t R = WaitForEvent(false, 0);
  return R != WaitAbort && R != WAIT_TIMEOUT;
}

bool TkvFFmpegPlayerBaseRenderer::WantFrameIsSet() {
  return TkvEventObj::IsSet(FWantFrameEvent) || TkvEventObj::IsSet(FWantSeekTargetEvent);
}

// Waits about two seconds at most for the loop to be idle with nothing left to wake it. The caller
// isn't told whether that was reached, and a renderer that keeps playing uses up the whole time.
void TkvFFmpegPlayerBaseRenderer::WaitForSafeEvent() {
  if (!FSafeEvent) return;
  const uint64_t Start = ClockTicks64();
  bool Safe = FSafeEvent->WaitForSet(0);
  auto Busy = [&] {
    return !Safe || TkvEventObj::IsSet(GetAbortEvent()) || FPlayingEvent->IsSet() || FWantFrameEvent->IsSet() ||
           FWantSeekTargetEvent->IsSet() || TkvEventObj::IsSet(FWantSeekEvent) || TkvEventObj::IsSet(FInSeekingEvent);
  };
  while (Busy() && ClockTicks64() - Start < 2000) {
    ClockSleep(10);
    Safe = FSafeEvent->WaitForSet(100);
  }
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

void TkvFFmpegPlayerBaseRenderer::RunMessageLoop(uint32_t Timeout) {
  if (!Valid() || !FPlayer) return;
  // Idle again when the loop ends, also when a step raised.
  struct TSetOnExit {
    IkvEventObj& E;
    ~TSetOnExit() { E.SetEvent(); }
  } SafeAgain{*FSafeEvent};
  for (;;) {
    FSafeEvent->SetEvent();
    if (WaitForEvent(false, Timeout) == WaitAbort) break;
    FSafeEvent->ResetEvent();
    // The check is repeated inside because the state can change between the wake-up and getting
    // FLock, for instance while another thread stops the renderer.
    ProcessMessages(true);
  }
}

bool TkvFFmpegPlayerBaseRenderer::ProcessMessages(bool CheckForValidLoop) {
  std::lock_guard<TkvCriticalSection> L(*FLock);
  if (CheckForValidLoop && !ValidMessageLoop()) return false;
  // A pre-loaded frame goes out before the queue is touched, as it precedes everything still
  // queued.
  if (ShowPreLoadedFrame()) return true;
  TOmniMessage Msg;
  bool Taken = false;
  // While a drain runs nothing is dequeued, so messages behind it are handled only after the
  // decoder has given up its frames.
  if (FDrainState == dsNone) Taken = TryDequeue(Msg);
  const bool Result = Taken;
  if (!Taken && FDrainState == dsNone) {
    // The queue ran dry, so there is nothing more to pre-load and the wish is dropped.
    if (FWantPreLoad) {
      SetWantPreLoad(false);
      return false;
    }
    // The packets for the target are still to come; draining now would end the decoder's input too
    // early.
    if (FWantSeekTarget) return false;
    // Starts a drain without a message for it, in two cases. At the end of play, frames held by
    // the decoder are fetched if it was fed since the last end. Otherwise a forced drain frees a
    // stuck packet: one pending at 10.0 s with an empty queue and no frame wanted is drained once
    // the clock passes 10.5 s.
    if (EOFTimeoutReached(true) && FNeedDrain)
      SetDrainState(dsDrain);
    else if (FPending && FQueue->Count() == 0 && !WantFrameIsSet() && FPlayer &&
             FPlayer->CurrentPosition() > FPendingPacketTime + PendingDrainDelay)
      SetDrainState(dsDrainForce);
  }
  // The decoder got no packet since the last end, so it holds nothing to drain. The message still
  // counts as handled.
  if (Taken && Msg.MsgID == MSG_DRAIN && !FNeedDrain) return true;
  if (!Taken && FDrainState == dsNone) return false;

  // Both flags are read once, before decoding, so the whole step follows the same rules even if
  // another thread changes them meanwhile.
  const bool InSeekTarget = FInSeekTarget;
  const bool WantFrame = TkvEventObj::IsSet(FWantFrameEvent);
  uint16_t MsgID;
  TTakenPacket Packet;
  if (Taken && Msg.MsgID != MSG_DRAIN && Msg.MsgID != MSG_DRAIN_FORCE) {
    MsgID = Msg.MsgID;
  } else {
    if (Taken) SetDrainState(MsgIDToDrainState(Msg.MsgID));
    MsgID = DrainStateToMsgID(FDrainState);
    // FFmpeg takes a packet without data as the end of input. Each drain step gets a new one, and
    // FDrainState carries the drain over to the next step.
    Packet.P = av_packet_alloc();
    if (!Packet.P) return false;
    Packet.P->stream_index = StreamIndex();
  }

  switch (MsgID) {
    case MSG_PACKET:
    case MSG_DRAIN:
    case MSG_DRAIN_FORCE: {
      if (MsgID == MSG_PACKET) {
        FNeedDrain = true;
        Packet.P = static_cast<AVPacket*>(Msg.MsgData.AsPointer());
        if (!Packet.P) break;
      }
      FPending = false;
      const bool Timed = FDrainState != dsDrainForce;
      int32_t Rc = 0;
      if (RenderPacket(Packet.P, Rc, Timed, InSeekTarget, WantFrame)) {
        FPending = false;
      } else if (Rc == AVERROR_EOF || Packet.P->pts == AV_NOPTS_VALUE) {
        FPending = false;
      } else {
        // The decoder took the packet but no frame came of it yet. Its time is kept for the
        // forced-drain test above. Drain packets have no timestamp and so don't get here.
        FPending = true;
        const int64_t T = FPlayer ? FPlayer->StreamTimeToPosition(FStream, Packet.P->pts) : Packet.P->pts;
        FPendingPacketTime = std::min<int64_t>(T, FDuration);
      }
      if (Rc == AVERROR_EOF && FDrainState != dsNone) {
        // The drain is complete. If the clock has reached the end too, the last frame is shown and
        // the end of stream set; otherwise play goes on with the next message.
        if (EOFTimeoutReached(false)) {
          ShowLastFrame();
          SetEOF(true);
        } else {
          ClearSeekTarget();
          SetDrainState(dsNone);
        }
      }
      break;
    }
    case MSG_SEEK_TARGET: {
      const int64_t Target = Msg.MsgData.AsInt64();
      MarkReadyBehindTarget();
      ResetEOF();
      FRenderedSinceReset = false;
      // The target is stored before the flag, so a thread that sees FInSeekTarget set also finds
      // the new target.
      FSeekTarget = Target;
      FInSeekTarget = true;
      SetWantSeekTarget(true);
      FWantAdjustForLoop = false;
      break;
    }
    case MSG_RESET_CODEC:
      FlushBuffers();
      FreeFrames();
      AllocFrames();
      break;
    case MSG_EOF: SetEOFState(true, true); break;
    // The marker has just been taken, so what remains queued is the restart of the loop and must
    // not be flushed.
    case MSG_EOF_PRELOAD: SetEOFState(true, false); break;
    // Unlike an ordinary target this leaves the end-of-stream state alone, and a pre-load under
    // way goes on. FWantAdjustForLoop lets frames of the new round pass CheckFrameTime while the
    // clock still stands near the old end.
    case MSG_LOOP_SEEK_TARGET: {
      const int64_t Target = Msg.MsgData.AsInt64();
      MarkReadyBehindTarget();
      FSeekTarget = Target;
      FInSeekTarget = true;
      if (!FWantPreLoad) ChangeWantSeekTarget(true);
      FWantAdjustForLoop = true;
      break;
    }
    default:
      if (MsgID >= 20) ProcessCustomMessage(Msg);
      break;
  }
  return Result;
}

void TkvFFmpegPlayerBaseRenderer::ProcessAllMessages() {
  if (!Valid()) return;
  std::lock_guard<TkvCriticalSection> L(*FLock);
  // With false the steps run without an event set, so queued messages are handled even while the
  // renderer is not playing.
  while (ProcessMessages(false)) {
  }
}

// Milliseconds until the nearer of the play range's end and the stream's duration, with the last
// frame's length taken off. With the clock at 9 s, a 40 ms frame, a range end of 10 s and a
// duration of 12 s, the answer is 960. Delayed takes off half the frame, so the end is reached
// later. INFINITE means that nothing is active.
uint32_t TkvFFmpegPlayerBaseRenderer::GetEOFTimeout(bool Delayed) {
  if (!ValidMessageLoop() || !FPlayer) return INFINITE;
  const int64_t T =
      FPlayer->CurrentPosition() + (Delayed ? FLastFrameDuration.load() / 2 : FLastFrameDuration.load()) * 1000;
  const int64_t D =
      PositiveMin(PositiveMin(std::numeric_limits<int64_t>::max(), FPlayer->ActualEndPos() - T), FDuration - T);
  // Less than a millisecond left becomes 0 and counts as reached.
  return static_cast<uint32_t>(D / 1000);
}

void TkvFFmpegPlayerBaseRenderer::SetEOFState(bool Value, bool FlushToMarker) {
  {
    std::lock_guard<TkvCriticalSection> L(*FLock);
    // Repeating the current state does nothing, so a second end mark neither flushes again nor
    // renews the pre-load wish.
    if (FEOF == Value) return;
    FEOF = Value;
    // FLastFrameDuration is in milliseconds: a last frame at 9960000 that lasts 40 ms puts the end
    // of data at 10000000.
    FEndOfData = Value && FRenderedSinceReset ? FLastFrameTime.load() + FLastFrameDuration.load() * 1000
                                              : std::numeric_limits<int64_t>::max();
    if (Value) {
      FDrainState = dsNone;
      FPending = false;
      FNeedDrain = false;
      ClearSeekTarget();
      // A renderer's own messages carry state, not media: those queued behind the end are
      // applied, not dropped (a menu button's activation sent while the menu's picture drained
      // was lost, and the button stayed in its selection colour).
      std::vector<TOmniMessage> Kept;
      FPreLoadReady = FlushToMarker ? FQueue->FlushQueue(MSG_EOF_PRELOAD, FirstCustomMsg, Kept) : true;
      FlushAtEnd();
      // The pre-load is requested only by the renderer with exactly this name, so the string given
      // to SetName matters here.
      if (FName == u"Video") SetWantPreLoad(FPreLoadReady && FPlayer && FPlayer->CanPreLoad());
      for (const TOmniMessage& Msg : Kept) ProcessCustomMessage(Msg);
    }
  }
  UpdatePlayingEvent();
  if (FPlayer) FPlayer->UpdateWantEOFEvent();
}

void TkvFFmpegPlayerBaseRenderer::ResetEOF() {
  FEOF = false;
  FEndOfData = std::numeric_limits<int64_t>::max();
  UpdatePlayingEvent();
  if (FPlayer) FPlayer->UpdateWantEOFEvent();
  // Leaving the end of stream also withdraws the pre-load, which is asked for only at the end.
  SetWantPreLoad(false);
}

// ---------------------------------------------------------------------------
// Frame timing
// ---------------------------------------------------------------------------

bool TkvFFmpegPlayerBaseRenderer::CheckFrameTime(int64_t& FrameTime, int64_t FrameDuration, bool InSeekTarget,
                                                 bool WantFrame) {
  assert(FPlayer && "frame timing needs the player's clock");
  const int64_t EndPos = FPlayer->ActualEndPos();
  // Frames on the way to the target are skipped until one reaches past it by at least 2
  // microseconds. With a target of 10000000 and 40000 per frame, a frame at 9960001 is skipped and
  // one at 9960002 is shown. A frame that reaches EndPos is shown even short of the target, so a
  // target behind the last frame still gets a picture.
  if (InSeekTarget && FrameTime + FrameDuration - 2 < FSeekTarget && FrameTime + FrameDuration < EndPos) return false;
  // A target or a frame step asks for this picture itself, so the clock has no say.
  if (InSeekTarget || WantFrame) return true;
  if (FrameTime > EndPos || FrameTime < 0) {
    // FrameTime is also an output: a time outside the range comes back as the end position along
    // with the refusal.
    FrameTime = EndPos;
    ClearSeekTarget();
    return false;
  }
  if (FWantAdjustForLoop) return true;
  // A clock that ran past the end is held at EndPos, so a frame exactly at the end is not judged
  // late.
  const int64_t C = std::min(FPlayer->CurrentPosition(), EndPos);
  // Only the primary renderer may ask for a resync. With the clock at 10 s, a frame at 14 s
  // triggers one if allowed; if not, it is accepted because it lies less than 15 s ahead, while a
  // frame at 6 s is refused.
  if (FPrimary && std::llabs(C - FrameTime) > ResyncLimit) {
    if (FPlayer->AllowResync()) {
      TkvEventObj::SetEvent(FWantResyncEvent);
      return false;
    }
    return C < FrameTime && FrameTime < C + FarAheadLimit;
  }
  return FrameTime >= C;
}

bool TkvFFmpegPlayerBaseRenderer::FrameNotLate(int64_t FrameTime) {
  assert(FPlayer && "frame timing needs the player's clock");
  // Half the last frame's length is tolerated: with the clock at 10 s and 40 ms frames, times from
  // 9.98 s on are not late.
  return FrameTime >= FPlayer->CurrentPosition() - (FLastFrameDuration * 1000) / 2;
}

bool TkvFFmpegPlayerBaseRenderer::WaitForPresentTime(int64_t FrameTime, int32_t OffsetMs) {
  assert(FPlayer && "frame timing needs the player's clock");
  // A frame already due returns before the thread's priority is raised.
  if (FPlayer->CurrentPosition() / 1000 >= FrameTime / 1000 - OffsetMs) return true;
  TkvThreadBoost Boost(THREAD_PRIORITY_HIGHEST);
  while (FPlayingEvent->IsSet()) {
    const int64_t Remaining = FrameTime / 1000 - FPlayer->CurrentPosition() / 1000 - OffsetMs;
    if (Remaining <= 0) return true;
    // A minute or more ahead is not waited for.
    if (Remaining >= 60000) return false;
    // An abort, a resync, a seek or a frame step ends the wait at once, and the caller must not
    // present the frame.
    if (WaitForEvent(true, 0) != WAIT_TIMEOUT) return false;
    // The wait gets finer as the time nears, since a sleep can overshoot. With 500 ms left it
    // waits 380 ms on the events, from 120 ms it sleeps at most 4 ms at a time, and the last 4 ms
    // are spun.
    if (Remaining <= 4)
      SpinPause(1);
    else if (Remaining <= 120)
      ClockSleep(static_cast<uint32_t>(std::min<int64_t>(Remaining - 4, 4)));
    else if (WaitForEvent(true, static_cast<uint32_t>(Remaining - 120)) != WAIT_TIMEOUT)
      return false;
  }
  return true;
}
