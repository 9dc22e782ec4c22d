#include "KV.FFmpeg.Renderer.Audio.h"

#include <algorithm>
#include <cmath>

#include "KV.AudioContext.Data.h"
#include "KV.AudioContext.h"
#include "KV.HighResTickCount.h"
#include "System.Clock.h"
#include "System.Threading.h"

extern "C" {
#include <SoundTouchDLL.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

namespace {

// The channel count to try next when the device refuses one (0: give up), by the current count.
constexpr uint32_t kChannelFallback[8] = {0, 0, 1, 6, 2, 6, 4, 6};

// The first SoundTouch release whose automatic sequence and seek window the renderer relies on.
constexpr unsigned kSoundTouchMinVersion = 20301;
// SoundTouch's settings: sequence length, seek window, overlap (published numbers).
constexpr int kSettingSequenceMs = 3;
constexpr int kSettingSeekWindowMs = 4;
constexpr int kSettingOverlapMs = 5;
// SoundTouch's initial processing latency in samples (read only).
constexpr int kSettingInitialLatency = 8;

// Microseconds a frame without a duration counts for.
constexpr int64_t kDefaultFrameDurationUS = 2133;

// How far ahead of the clock a block is queued, at most.
constexpr int64_t kQueueLeadUS = 120000;
// The output's queue blocks the lead leaves free: the queue drops its oldest block when full.
constexpr int64_t kQueueSpareBlocks = 3;
// The shortest round whose start is queued behind its end: the start's blocks queued before the
// clock's return span at most the lead and a block (up to 85 ms of FLAC's), and the clock before
// the end and after its return to the start must lie far apart (a round of 300 ms leaves 95 ms
// between them). A shorter round goes on at the clock's return, its first blocks possibly late.
constexpr int64_t kLoopAheadMinRoundUS = 300000;

int64_t DefaultChannelLayout(uint32_t Channels) {
  AVChannelLayout L;
  av_channel_layout_default(&L, int(Channels));
  const int64_t Mask = L.order == AV_CHANNEL_ORDER_NATIVE ? int64_t(L.u.mask) : 0;
  av_channel_layout_uninit(&L);
  return Mask;
}

}  // namespace

TkvFFmpegPlayerAudioRenderer::~TkvFFmpegPlayerAudioRenderer() { DeInitBasicInfo(); }

bool TkvFFmpegPlayerAudioRenderer::DoInitRenderer() {
  if (!TkvFFmpegPlayerBaseRenderer::DoInitRenderer()) return false;
  SetLastFrameDuration(10);
  return InitAudio();
}

void TkvFFmpegPlayerAudioRenderer::DoDeInitRenderer() {
  TkvFFmpegPlayerBaseRenderer::DoDeInitRenderer();
  FreeAudio();
}

bool TkvFFmpegPlayerAudioRenderer::InitAudio() {
  bool Ok = false;
  [&] {
    AVCodecContext* C = CodecCtx() ? CodecCtx()->CodecCtx() : nullptr;
    if (!C || C->sample_rate <= 0) return;
    // The decoder moves a frame's time past the samples it leaves out at the start (an encoder's
    // priming: Opus, MP3) only when it knows the packets' time base; otherwise the first frame
    // keeps its time before 0 and is dropped as out of the play.
    if (Stream() && C->pkt_timebase.num == 0) C->pkt_timebase = Stream()->time_base;
    // Stereo without the down-mix channels.
    const int64_t Layout = DefaultChannelLayout(2) & ~int64_t(AV_CH_STEREO_LEFT | AV_CH_STEREO_RIGHT);
    const uint32_t Channels = kvChannelLayoutChannels(Layout);
    if (Channels == 0) return;
    FIAudioContext = Ref<IkvAudioContextQueue>(new TkvAudioContextQueue);
    // A frame size above one second of samples is no chunk length: such headers keep 1024.
    const uint32_t FrameSize =
        C->frame_size > 1024 && C->frame_size <= C->sample_rate ? uint32_t(C->frame_size) : 1024u;
    // swresample scales its down-mix matrix down for integer output so that the sum cannot clip,
    // which plays a surround stream quieter than FFmpeg's own down-mix: a down-mix plays in floats.
    const bool DownMix = C->ch_layout.nb_channels > int(Channels);
    const int32_t DeviceFormat =
        DownMix && !TkvAudioContext::IsFloatFormat(C->sample_fmt) ? int32_t(AV_SAMPLE_FMT_FLT) : int32_t(C->sample_fmt);
    FFormat = TkvAudioContextFormat::Create(DeviceFormat, uint32_t(C->sample_rate), Channels, Layout, FrameSize, 22);
    while (!FIAudioContext->InitFormat(FFormat)) {
      const uint32_t Next = kChannelFallback[std::min<uint32_t>(FFormat.Channels, 7)];
      if (Next == 0) return;
      FFormat.Channels = Next;
      FFormat.ChannelLayout = DefaultChannelLayout(Next);
    }
    FSwrCtxDevice = std::make_unique<TkvFFmpegswr>(FFormat);
    if (FSwrCtxDevice->DstFormat().Frequency == 0 || FSwrCtxDevice->DstFormat().Channels == 0) return;
    FThread = TThread::Create<TkvThreadLoopProc>(true);
    FThread->SetName(u"FFmpegPlayer.Audio");
    FThread->SetPriority(tpHighest);
    FThread->SetOnLoop([this] { AudioLoop(); });
    Ok = true;
  }();
  if (!Ok) FreeAudio();
  FAudioValid = Ok;
  return Ok;
}

void TkvFFmpegPlayerAudioRenderer::FreeAudio() {
  PauseLoop();
  FThread.reset();
  FAudioValid = false;
  if (FIAudioContext) {
    // Its destruction may wait for its play thread.
    TTask::Run([Context = std::move(FIAudioContext)]() mutable { Context = nullptr; });
    FIAudioContext = nullptr;
  }
  FLastScaledData = nullptr;
  FHeldBlocks.clear();
  FLoopAhead = false;
  FSwrCtxDevice.reset();
  FSwrCtxSoundTouch.reset();
  DestroySoundTouch();
}

void TkvFFmpegPlayerAudioRenderer::DestroySoundTouch() {
  if (!FSoundTouch) return;
  soundtouch_destroyInstance(FSoundTouch);
  FSoundTouch = nullptr;
}

void TkvFFmpegPlayerAudioRenderer::StartLoop() {
  if (!FAudioValid || !FThread) return;
  {
    std::lock_guard<std::mutex> L(FPendingPause->Lock);
    if (Ref<IkvAudioContextQueue> Pending = std::move(FPendingPause->Context)) Pending->Pause();
    FIAudioContext->Play();
  }
  FThread->SetAbortThread(false);
  FThread->UnPauseThread();
}

void TkvFFmpegPlayerAudioRenderer::PauseLoop() {
  if (!FAudioValid || !FThread) return;
  FThread->SetAbortThread(true);
  FThread->WaitForPause(1000);
  if (!FIAudioContext) return;
  {
    std::lock_guard<std::mutex> L(FPendingPause->Lock);
    FPendingPause->Context = FIAudioContext;
  }
  TTask::Run([Pending = FPendingPause] {
    std::lock_guard<std::mutex> L(Pending->Lock);
    if (Ref<IkvAudioContextQueue> Context = std::move(Pending->Context)) Context->Pause();
  });
}

bool TkvFFmpegPlayerAudioRenderer::PlayedOut() {
  {
    std::lock_guard<TkvCriticalSection> L(Lock());
    if (!FHeldBlocks.empty()) return false;
  }
  return !FIAudioContext || FIAudioContext->PlayedOut();
}

Ref<IkvEventObj> TkvFFmpegPlayerAudioRenderer::GetAbortEvent() { return FThread ? FThread->AbortEvent() : nullptr; }

void TkvFFmpegPlayerAudioRenderer::FlushBuffers() {
  // The decoder forgets what it held too, so that nothing from before a seek comes out after it.
  TkvFFmpegPlayerBaseRenderer::FlushBuffers();
  FHeldBlocks.clear();
  FLoopAhead = false;
  if (FIAudioContext) FIAudioContext->FlushAudioQueue();
}

void TkvFFmpegPlayerAudioRenderer::FlushAtEnd() {
  // A repeat's start follows the end without a pause: nothing goes in between, and the start's
  // blocks queued behind the end's go on from them.
  const bool Repeats = Player() && Player()->RepeatsAtEnd();
  // A decoder flushed does not always decode the start as it did from scratch (AAC's first frame
  // after its priming differs): for the start, it is opened again.
  if (!Repeats || !CodecCtx() || !Stream() || !CodecCtx()->ReopenWithOption(Stream()->codecpar, nullptr, {}))
    TkvFFmpegPlayerBaseRenderer::FlushBuffers();
  FEndSilence = Player() && !Repeats;
  FLoopAhead = Repeats && Player()->CanPreLoad() && Player()->RoundLength() >= kLoopAheadMinRoundUS;
  FLoopAheadQueued = false;
}

bool TkvFFmpegPlayerAudioRenderer::DecodePacket(AVPacket* Packet, int32_t& Len, int32_t& aResult) {
  int32_t Got = 0;
  const int32_t Ret = CodecCtx() ? CodecCtx()->DecodePacket(Packet, &Got) : AVERROR(EINVAL);
  Len = Ret;
  aResult = Ret;
  return Ret >= 0 && Got != 0;
}

int64_t TkvFFmpegPlayerAudioRenderer::GetCurrentPTS() {
  const AVFrame* F = CodecCtx() ? CodecCtx()->pOutFrame : nullptr;
  if (!F) return AV_NOPTS_VALUE;
  return F->pts != AV_NOPTS_VALUE ? F->pts : F->best_effort_timestamp;
}

int64_t TkvFFmpegPlayerAudioRenderer::GetCurrentPKTDuration() {
  const AVFrame* F = CodecCtx() ? CodecCtx()->pOutFrame : nullptr;
  return F ? F->pkt_duration : 0;
}

void TkvFFmpegPlayerAudioRenderer::AudioLoop() {
  if (!Valid() || !Player() || !SafeEvent()) return;
  struct TSetOnExit {
    IkvEventObj& E;
    ~TSetOnExit() { E.SetEvent(); }
  } SafeAgain{*SafeEvent()};
  while (!FThread->AbortThread()) {
    FIAudioContext->SetVolume(Player()->ActualVolume());
    SafeEvent()->SetEvent();
    // Looping ahead, the renderer is at its end mark (nothing it waits for is set) and goes on
    // with the start's messages all the same.
    if (LoopingAhead() && !Player()->RepeatsAtEnd()) EndLoopAheadForNoRepeat();
    const bool Ahead = LoopingAhead();
    if (!Ahead && FLoopAhead.load()) FLoopAhead = false;
    if (FEndSilence.load()) QueueEndSilence();
    if (WaitForEvent(false, Ahead ? 2 : INFINITE) == 0) break;
    SafeEvent()->ResetEvent();
    // The play starts with the blocks the seek before it reached (under the lock a seek's flush
    // takes to drop them).
    {
      std::lock_guard<TkvCriticalSection> L(Lock());
      QueueHeldBlocks();
    }
    FAudioResult = -1;
    ProcessMessages(!Ahead);
    QueueLastScaledData();
  }
}

void TkvFFmpegPlayerAudioRenderer::QueueHeldBlocks() {
  size_t Done = 0;
  for (; Done < FHeldBlocks.size(); ++Done) {
    if (!Playing() || !PlayingEvent()->IsSet()) break;
    const THeldBlock& H = FHeldBlocks[Done];
    // The first at once: the play starts with it.
    if (Done != 0) {
      const int64_t Dur = H.Time - FHeldBlocks[Done - 1].Time;
      if (!WaitForPresentTime(H.Time, int32_t(QueueLead(Dur > 0 ? Dur : kDefaultFrameDurationUS) / 1000))) break;
      if (!Playing() || !PlayingEvent()->IsSet()) break;
    }
    if (Player()->ActualVolume() != 0) FIAudioContext->QueueAudio(H.Block);
  }
  FHeldBlocks.erase(FHeldBlocks.begin(), FHeldBlocks.begin() + std::ptrdiff_t(Done));
}

int64_t TkvFFmpegPlayerAudioRenderer::QueueLead(int64_t Dur) {
  // SoundTouch holds back its latency of the stream: that much more goes in ahead.
  int64_t Latency = 0;
  if (FSoundTouch && FSoundTouchRate != 0)
    Latency = int64_t(std::max(0, soundtouch_getSetting(FSoundTouch, kSettingInitialLatency))) * 1000000 /
              int64_t(FSoundTouchRate);
  return std::min(kQueueLeadUS + Latency, (TkvAudioContextQueue::QueueSize - kQueueSpareBlocks) * Dur);
}

void TkvFFmpegPlayerAudioRenderer::QueueLastScaledData() {
  if (FAudioResult >= 0 && FLastScaledData && FIAudioContext && Player() && Player()->ActualVolume() != 0)
    FIAudioContext->QueueAudio(FLastScaledData);
  FLastScaledData = nullptr;
  FAudioResult = -1;
  if (FEndSilence.load()) QueueEndSilence();
}

void TkvFFmpegPlayerAudioRenderer::QueueEndSilence() {
  FEndSilence.store(false);
  if (!FIAudioContext || !FSwrCtxDevice || !Player() || Player()->ActualVolume() == 0) return;
  const TkvAudioContextFormat F = FSwrCtxDevice->DstFormat();
  Ref<IkvAudioContextData> Silence(new TkvAudioContextData(F));
  if (F.FrameSize == 0 || !Silence->AllocSamples(F.FrameSize)) return;
  Silence->AddSilence2();
  // Behind blocks still held for the play's start it waits its turn.
  std::lock_guard<TkvCriticalSection> L(Lock());
  if (!FHeldBlocks.empty() || !Playing())
    FHeldBlocks.push_back({FHeldBlocks.empty() ? 0 : FHeldBlocks.back().Time, Silence});
  else
    FIAudioContext->QueueAudio(Silence);
}

void TkvFFmpegPlayerAudioRenderer::EndLoopAheadForNoRepeat() {
  FLoopAhead = false;
  if (FLoopAheadQueued.exchange(false) && FIAudioContext) FIAudioContext->DropSinceMark();
  FEndSilence = true;
}

bool TkvFFmpegPlayerAudioRenderer::WaitLoopAheadTime(int64_t T, int64_t Round, int64_t Lead) {
  TkvFFmpegRendererHost* P = Player();
  for (;;) {
    if (!P->RepeatsAtEnd()) {
      // Past the clock's return to the start the start's blocks are the round being played.
      if (LoopingAhead())
        EndLoopAheadForNoRepeat();
      else
        FLoopAhead = false;
      return false;
    }
    if (TkvEventObj::IsSet(GetAbortEvent()) || TkvEventObj::IsSet(WantSeekEvent()) ||
        TkvEventObj::IsSet(WantResyncEvent()))
      return false;
    // Once the end mark is reset the clock has come back to the start: the block's own time holds.
    const int64_t Due = (LoopingAhead() ? T + Round : T) - Lead;
    const int64_t Remaining = (Due - P->CurrentPosition()) / 1000;
    if (Remaining <= 0) return true;
    ClockSleep(uint32_t(std::min<int64_t>(Remaining, 4)));
  }
}

bool TkvFFmpegPlayerAudioRenderer::RenderPacket(AVPacket* Packet, int32_t& Result, bool Timed, bool InSeekTarget,
                                                bool WantFrame) {
  Result = 0;
  int64_t Remaining = Packet ? Packet->size : 0;
  bool Got = false;
  for (;;) {
    int32_t Len = 0;
    Got = DecodePacket(Packet, Len, Result);
    if (Got && Len == 0) {
      // A frame the decoder held (or a drain step's): it plays before the packet is sent again.
      FFromRemainder = true;
      FAudioResult = RenderFrame(Timed, InSeekTarget, WantFrame);
      FFromRemainder = false;
      QueueLastScaledData();
      // The seek target is reached with the first frame that played: those after it are timed.
      InSeekTarget = InSeekTarget && this->InSeekTarget();
      continue;
    }
    if (Len < 1) break;
    if (Got) {
      FAudioResult = RenderFrame(Timed, InSeekTarget, WantFrame);
      if (FAudioResult != -2) break;
      InSeekTarget = InSeekTarget && this->InSeekTarget();
    }
    Remaining -= Len;
    if (Remaining <= 0 && DrainState() == dsNone) break;
  }
  // A packet whose frame has not come out yet counts as pending, and one pending long past its
  // time forces a drain; looping ahead, the clock stands a round past the start's packets.
  return Got || LoopingAhead();
}

int32_t TkvFFmpegPlayerAudioRenderer::RenderFrame(bool Timed, bool InSeekTarget, bool WantFrame) {
  TkvFFmpegRendererHost* P = Player();
  int64_t Pts = GetCurrentPTS();
  // The decoder gives the later frames of a packet that holds several no time of their own: they
  // follow the frame before them.
  if (Pts == AV_NOPTS_VALUE && FFromRemainder) Pts = FNextPts;
  FNextPts = AV_NOPTS_VALUE;
  if (!P || Pts == AV_NOPTS_VALUE || Pts < 0) {
    ClearSeekTarget();
    return -1;
  }
  if (const AVFrame* F = CodecCtx()->pOutFrame; F->sample_rate > 0)
    FNextPts = Pts + av_rescale_q(F->nb_samples, AVRational{1, F->sample_rate}, Stream()->time_base);
  int32_t Result = -2;
  const bool WasPlaying = PlayingEvent()->IsSet();
  int64_t T = P->StreamTimeToPosition(Stream(), Pts);
  int64_t Dur = av_rescale_q(GetCurrentPKTDuration(), Stream()->time_base, AV_TIME_BASE_Q);
  if (Dur == 0) Dur = FrameDelay() != 0 ? FrameDelay() : kDefaultFrameDurationUS;

  // A block shorter than the one before it (a stream's last: 64 samples of Vorbis) goes in as far
  // ahead as that one did; with a lead of its own few blocks' time it came after the output had run
  // dry on a loaded machine, and the end was not heard.
  const int64_t Lead = QueueLead(std::max(Dur, LastFrameDuration() * 1000));
  // Blocks held from before the play go first (the play may have started during this packet).
  if (!FHeldBlocks.empty() && Playing() && PlayingEvent()->IsSet()) QueueHeldBlocks();

  bool Play = true;
  if (LoopingAhead()) {
    // The start behind the end: what lies before the loop's target is left out as at a seek, the
    // rest is queued a lead ahead of its time one round on.
    if ((InSeekTarget && T + Dur - 2 < SeekTarget()) || !WaitLoopAheadTime(T, P->RoundLength(), Lead)) {
      Play = false;
      ClearSeekTarget();
    } else if (!FLoopAheadQueued.exchange(true) && FIAudioContext) {
      // What follows in the output is the start's, until the clock comes back to it.
      FIAudioContext->MarkQueue();
    }
  } else if (Timed) {
    // A block late by less than the lead still joins the sound the output plays on with (a thread
    // that woke late at the play's start); a later one is dropped. The judged time stays within
    // the end, past which a block counts as out of the play.
    int64_t Judged = T;
    if (!InSeekTarget && !WantFrame && !WantAdjustForLoop() && T >= 0 && T <= P->ActualEndPos())
      Judged = std::min(T + Lead, P->ActualEndPos());
    if (!CheckFrameTime(Judged, Dur, InSeekTarget, WantFrame)) {
      Play = false;
    } else if (WantAdjustForLoop()) {
      SetWantAdjustForLoop(false);
      if (!FrameNotLate(T)) {
        ClearSeekTarget();
        Play = false;
      }
    } else if (!WantFrame && !InSeekTarget) {
      if (!WaitForPresentTime(T, int32_t(Lead / 1000))) Play = false;
    }
  } else {
    SetWantAdjustForLoop(false);
  }

  if (Play) {
    Result = ProcessFrame();
    // Not playing (a cue, a paused seek): kept for the play's start. Behind blocks still held
    // (the same packet's drain gave them; the play may have started since) it waits its turn.
    if (FLastScaledData && ((InSeekTarget && !Playing()) || !FHeldBlocks.empty())) {
      FHeldBlocks.push_back({T, FLastScaledData});
      FLastScaledData = nullptr;
      if (Playing() && PlayingEvent()->IsSet()) QueueHeldBlocks();
    }
    if (Primary()) {
      if (WantFrame && !InSeekTarget) P->SetRendererPosition(T);
      TkvEventObj::SetEvent(OnSeekTargetEvent());
    }
    SetLastRenderTime(int64_t(HighResTickCount64()));
    ClearSeekTarget();
  }

  SetLastFrameDuration(Dur / 1000);
  ExchangeLastFrameTime(T);
  SetWantAdjustForLoop(false);
  // A stream without a duration of its own ends only at the player's end.
  if (WasPlaying && (T + Dur >= P->ActualEndPos() || (Duration() > 0 && T + Dur >= Duration()))) {
    if (Play && FSoundTouch && FLastScaledData) QueueSoundTouchTail();
    SetEOF(true);
  }
  return Result;
}

void TkvFFmpegPlayerAudioRenderer::QueueSoundTouchTail() {
  // The last block goes first; what SoundTouch still holds becomes the last block.
  if (Player()->ActualVolume() != 0) FIAudioContext->QueueAudio(FLastScaledData);
  FLastScaledData = nullptr;
  soundtouch_flush(FSoundTouch);
  const TkvAudioContextFormat STFormat = FSwrCtxSoundTouch ? FSwrCtxSoundTouch->DstFormat() : TkvAudioContextFormat();
  const uint32_t FrameBytes = STFormat.BytesPerSample() * STFormat.Channels;
  const uint32_t Samples = soundtouch_numSamples(FSoundTouch);
  if (FrameBytes == 0 || Samples == 0) return;
  auto* Buffer = static_cast<uint8_t*>(av_malloc(size_t(Samples) * FrameBytes));
  if (!Buffer) return;
  const uint32_t Got = soundtouch_receiveSamples(FSoundTouch, reinterpret_cast<float*>(Buffer), Samples);
  Ref<IkvAudioContextData> Tail(new TkvAudioContextData(STFormat));
  Tail->TakeRawBuffer(Buffer, Samples * FrameBytes, Got * FrameBytes, 0);
  if (Got != 0) FLastScaledData = FSwrCtxDevice->ScaleAudio(Tail, Tail->SampleCapacity());
}

int32_t TkvFFmpegPlayerAudioRenderer::ProcessFrame() {
  if (!FSwrCtxDevice || !CodecCtx() || !CodecCtx()->pOutFrame) return -1;
  Ref<IkvAudioContextData> Block(new TkvAudioContextData(CodecCtx()->pOutFrame));
  int32_t Result = ProcessTempoAndPitch(Block);
  FLastScaledData = FSwrCtxDevice->ScaleAudio(Block, Block->SampleCapacity());
  if (FLastScaledData) Result = int32_t(FLastScaledData->BufferSize());
  return Result;
}

int32_t TkvFFmpegPlayerAudioRenderer::ProcessTempoAndPitch(Ref<IkvAudioContextData>& Block) {
  const int32_t Result = int32_t(Block->BufferSize());
  TkvFFmpegRendererHost* P = Player();
  const double Speed = P->PlaybackSpeed(), Pitch = P->AudioPitch(), SemiTones = P->SemiToneOffset();
  if (Speed == 1.0 && Pitch == 1.0 && SemiTones == 0.0) return Result;
  // A speed of 0 or less has no tempo: the block passes.
  if (!(Speed > 0)) return Result;
  const TkvAudioContextFormat In = Block->Format();
  const TkvAudioContextFormat STFormat = TkvAudioContextFormat::Create(
      AV_SAMPLE_FMT_FLT, std::clamp<uint32_t>(In.Frequency, 8000, 48000), In.Channels, 0, 1024, 22);
  if (STFormat.Channels == 0) return Result;
  if (!FSoundTouch && soundtouch_getVersionId() > kSoundTouchMinVersion) {
    FSoundTouch = soundtouch_createInstance();
    if (FSoundTouch) {
      soundtouch_setSetting(FSoundTouch, kSettingSequenceMs, 0);
      soundtouch_setSetting(FSoundTouch, kSettingSeekWindowMs, 0);
      soundtouch_setSetting(FSoundTouch, kSettingOverlapMs, 8);
      FSoundTouchChannels = FSoundTouchRate = 0;
      FLastPitch = FLastTempo = FLastSemiToneOffset = 0;
    }
  }
  if (!FSoundTouch) return Result;
  // Told what it gets again whenever the stream's channels or rate change: it reads the samples
  // as blocks of its channel count.
  if (FSoundTouchChannels != STFormat.Channels || FSoundTouchRate != STFormat.Frequency) {
    soundtouch_clear(FSoundTouch);
    soundtouch_setChannels(FSoundTouch, STFormat.Channels);
    soundtouch_setSampleRate(FSoundTouch, STFormat.Frequency);
    FSoundTouchChannels = STFormat.Channels;
    FSoundTouchRate = STFormat.Frequency;
  }
  if (!FSwrCtxSoundTouch || FSwrCtxSoundTouch->DstFormat() != STFormat)
    FSwrCtxSoundTouch = std::make_unique<TkvFFmpegswr>(STFormat);
  const Ref<IkvAudioContextData> Converted = FSwrCtxSoundTouch->ScaleAudio(Block, Block->SampleCapacity());
  if (!Converted) return Result;
  if (Speed != FLastTempo) {
    soundtouch_setTempo(FSoundTouch, float(Speed));
    FLastTempo = Speed;
  }
  if (Pitch != FLastPitch) {
    soundtouch_setPitch(FSoundTouch, float(Pitch));
    FLastPitch = Pitch;
  }
  if (SemiTones != FLastSemiToneOffset) {
    soundtouch_setPitchSemiTones(FSoundTouch, float(SemiTones));
    FLastSemiToneOffset = SemiTones;
  }
  const uint32_t FrameBytes = STFormat.BytesPerSample() * STFormat.Channels;
  uint32_t OutBytes = Converted->BufferSize();
  if (Speed != 1.0) OutBytes = uint32_t(std::ceil(double(OutBytes) / Speed));
  const uint32_t OutSamples = OutBytes / FrameBytes;
  if (OutSamples == 0) return Result;
  auto* Buffer = static_cast<uint8_t*>(av_malloc(OutBytes));
  if (!Buffer) return Result;
  soundtouch_putSamples(FSoundTouch, reinterpret_cast<const float*>(Converted->Buffer()),
                        Converted->BufferSize() / FrameBytes);
  const uint32_t Got = soundtouch_receiveSamples(FSoundTouch, reinterpret_cast<float*>(Buffer), OutSamples);
  Ref<IkvAudioContextData> Out(new TkvAudioContextData(STFormat));
  if (Got == 0) {
    // SoundTouch still fills up: nothing plays yet (the block unstretched would play too short).
    av_free(Buffer);
    Block = Out;
    return 0;
  }
  Out->TakeRawBuffer(Buffer, OutBytes, Got * FrameBytes, 0);
  Block = Out;
  return int32_t(Out->BufferSize());
}
