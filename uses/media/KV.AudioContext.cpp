#include "KV.AudioContext.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <cstring>
#include <thread>

#include "KV.AudioContext.DS8.h"
#include "KV.AudioContext.Data.h"

namespace {
// How long a pause or the destruction waits for the play thread to finish its chunk.
constexpr uint32_t PauseWaitMs = 1000;
// The longest wait for the input after a step that found nothing in it.
constexpr uint32_t kInputWaitMs = 5;
}  // namespace

TkvDSAudioThread::TkvDSAudioThread(TkvAudioContext* AParent) : TkvThreadLoop(true), FParent(AParent) {}

void TkvDSAudioThread::DoLoop() {
  while (!AbortThread()) FParent->RenderStep();
}

TkvAudioContext::TkvAudioContext() {
  FDSAudioThread = TThread::Create<TkvDSAudioThread>(this);
  FDSAudioThread->SetName(u"OSAudio");
  // Best effort: without the right to raise it the thread keeps its priority.
  FDSAudioThread->SetPriority(tpTimeCritical);
  FAbortEvent = FDSAudioThread->AbortEvent();
  Ref<TkvAudioContextDS8> Output(new TkvAudioContextDS8());
  if (Output->Open()) {
    Output->SetAbortEvent(FDSAudioThread->AbortEvent());
    FDS8 = Output.get();
    FOutput = Output;
  }
}

TkvAudioContext::~TkvAudioContext() {
  StopPlayThread();
  FInput = nullptr;
  FOutput = nullptr;
}

void TkvAudioContext::StopPlayThread() {
  if (!FDSAudioThread) return;
  FDSAudioThread->SetAbortThread(true);
  if (FDS8) FDS8->Wake();
  FDSAudioThread->WaitForPause(PauseWaitMs);
  FDSAudioThread.reset();
  std::lock_guard<std::mutex> Lock(FEventLock);
  FAbortEvent = nullptr;
}

Ref<IkvEventObj> TkvAudioContext::AbortEvent() {
  std::lock_guard<std::mutex> Lock(FEventLock);
  return FAbortEvent;
}

void TkvAudioContext::SetAbortEvent(const Ref<IkvEventObj>& Value) {
  std::lock_guard<std::mutex> Lock(FEventLock);
  FAbortEvent = Value;
}

Ref<IkvAudioInput> TkvAudioContext::Input() {
  std::lock_guard<std::mutex> Lock(FEventLock);
  return FInput;
}

void TkvAudioContext::SetInput(const Ref<IkvAudioInput>& Value) {
  std::lock_guard<std::mutex> Lock(FEventLock);
  FInput = Value;
}

void TkvAudioContext::SetPlaying(bool Value) {
  std::lock_guard<std::recursive_mutex> Lock(FStateLock);
  if (Value != FPlaying.load()) DoSetPlaying(Value);
}

void TkvAudioContext::DoSetPlaying(bool APlaying) {
  if (!FOutput || !FDSAudioThread) return;
  FPlaying.store(APlaying);
  if (APlaying) {
    FOutput->SetVolume(FVolume.load());
    FDSAudioThread->SetAbortThread(false);
    FDSAudioThread->UnPauseThread();
  } else {
    FOutput->SetVolume(0);
    FDSAudioThread->SetAbortThread(true);
    FDS8->Wake();
    FDSAudioThread->WaitForPause(PauseWaitMs);
    // What the server still holds would play after the next Play: stale chunks.
    FDS8->Flush();
  }
  if (Ref<IkvAudioInput> In = Input()) In->PlayingChanged(APlaying);
}

void TkvAudioContext::SetVolume(int32_t Value) {
  std::lock_guard<std::recursive_mutex> Lock(FStateLock);
  if (Value != FVolume.load()) DoSetVolume(Value);
}

void TkvAudioContext::DoSetVolume(int32_t AVolume) {
  FVolume.store(AVolume);
  if (FOutput) FOutput->SetVolume(AVolume);
}

bool TkvAudioContext::InitFormat(TkvAudioContextFormat& Format) { return FOutput && FOutput->InitFormat(Format); }

bool TkvAudioContext::IsPlanarFormat(int32_t AFormat) { return av_sample_fmt_is_planar(AVSampleFormat(AFormat)) == 1; }

bool TkvAudioContext::IsFloatFormat(int32_t AFormat) {
  return AFormat == AV_SAMPLE_FMT_FLT || AFormat == AV_SAMPLE_FMT_DBL || AFormat == AV_SAMPLE_FMT_FLTP ||
         AFormat == AV_SAMPLE_FMT_DBLP;
}

uint32_t TkvAudioContext::AddRawSilence(uint32_t BufferPos, uint8_t* AudioPtr, uint32_t AudioBytes) {
  if (BufferPos >= AudioBytes) return BufferPos;
  std::memset(AudioPtr + BufferPos, 0, AudioBytes - BufferPos);
  return AudioBytes;
}

void TkvAudioContext::WaitForInput(uint32_t) {}

bool TkvAudioContext::PlayedOut(const std::function<bool()>& InputEmpty) {
  const uint64_t Before = FStepCount.load();
  if (Before % 2 != 0 || !InputEmpty()) return false;
  if (FDS8 && !FDS8->PlayedOut()) {
    // All of the input was written: the server plays what it holds, also when that is less than
    // the pre-buffer it waits for (a short last write, or one after the stream ran dry, would
    // stay there unheard).
    if (FStepCount.load() == Before) FDS8->PlayHeld();
    return false;
  }
  return FStepCount.load() == Before;
}

void TkvAudioContext::RenderStep() {
  IkvAudioOutput* Out = FOutput.get();
  if (!Out) return;
  Ref<IkvAudioContextData> Block(new TkvAudioContextData(Out->Format()));
  if (!Out->BeginWrite(Block)) return;
  struct TStep {
    std::atomic<uint64_t>& Count;
    explicit TStep(std::atomic<uint64_t>& C) : Count(C) { ++Count; }
    ~TStep() { ++Count; }
  };
  uint64_t TimeStamp = 0;
  const Ref<IkvEventObj> Abort = AbortEvent();
  bool Empty;
  {
    const TStep Step(FStepCount);
    try {
      Ref<IkvAudioInput> In = Input();
      if (In && Block->SampleCapacity() != 0) {
        Block->SetRenderedSamples(0);
        In->FillBuffer(Block, TimeStamp);
        while (!TkvEventObj::IsSet(Abort) && Out->WaitsForInput() && Block->RenderedSamples() == 0) {
          std::this_thread::yield();
          In->FillBuffer(Block, TimeStamp);
        }
      } else {
        Block->SetRenderedSamples(Block->AddSilence2());
      }
    } catch (...) {
      Out->EndWrite(Block, TimeStamp);
      throw;
    }
    Empty = Block->RenderedSamples() == 0;
    Out->EndWrite(Block, TimeStamp);
  }
  // The output has room for more than the input holds: without a wait the thread would spin.
  if (Empty && Input()) WaitForInput(kInputWaitMs);
}
