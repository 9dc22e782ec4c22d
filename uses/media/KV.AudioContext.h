// TkvAudioContext: the path to the sound card. It owns the output (a PulseAudio stream, see
// KV.AudioContext.DS8.h) and the play thread "OSAudio", which fills the output chunk by chunk
// from the input, or with silence when there is none; a step that found nothing in the input
// waits for it (WaitForInput) before the next.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "KV.AudioContext.Intf.h"
#include "KV.ThreadLoop.h"

class TkvAudioContext;
class TkvAudioContextDS8;

class TkvDSAudioThread : public TkvThreadLoop {
 public:
  explicit TkvDSAudioThread(TkvAudioContext* AParent);

 protected:
  // Render steps back to back until AbortThread is set.
  void DoLoop() override;

 private:
  TkvAudioContext* FParent;
};

class TkvAudioContext : public TInterfacedObject, public virtual IkvAudioContext {
 public:
  TkvAudioContext();
  ~TkvAudioContext() override;

  Ref<IkvEventObj> AbortEvent() override;
  void SetAbortEvent(const Ref<IkvEventObj>& Value) override;
  bool Playing() override { return FPlaying.load(); }
  void SetPlaying(bool Value) override;
  int32_t Volume() override { return FVolume.load(); }
  void SetVolume(int32_t Value) override;
  bool Valid() override { return bool(FOutput); }
  Ref<IkvAudioInput> Input() override;
  void SetInput(const Ref<IkvAudioInput>& Value) override;
  // The output's InitFormat: the record comes back as what is played.
  bool InitFormat(TkvAudioContextFormat& Format) override;
  void Play() override { SetPlaying(true); }
  void Stop() override { Pause(); }
  void Pause() override { SetPlaying(false); }

  // The output, nil without a device.
  const Ref<IkvAudioOutput>& Output() const noexcept { return FOutput; }
  // Everything the play thread wrote has left the output for the sink (no device: true), and no
  // play step is under way; InputEmpty is asked in between, so that a step that took the input's
  // last samples and has not written them yet is seen. With the input empty and the server still
  // holding samples, it starts them (TkvAudioContextDS8::PlayHeld).
  bool PlayedOut(const std::function<bool()>& InputEmpty);

  static bool IsInterleavedFormat(int32_t AFormat) { return !IsPlanarFormat(AFormat); }
  static bool IsPlanarFormat(int32_t AFormat);
  static bool IsFloatFormat(int32_t AFormat);
  // Zero-fills bytes BufferPos..AudioBytes-1; returns AudioBytes, or BufferPos when it is at or
  // past AudioBytes (nothing filled).
  static uint32_t AddRawSilence(uint32_t BufferPos, uint8_t* AudioPtr, uint32_t AudioBytes);

 protected:
  virtual void DoSetPlaying(bool APlaying);
  virtual void DoSetVolume(int32_t AVolume);
  // After a step the input filled nothing of: waits up to Ms for it to have more, or for the
  // abort event. An input filled on demand has nothing to wait for: the base returns at once.
  virtual void WaitForInput(uint32_t Ms);
  // Stops the play thread for good (up to 1000 ms); the destructor of a subclass calls it
  // before its own fields go, since the thread runs into them.
  void StopPlayThread();
  // FStateLock orders play-state changes (a nested pause from the input included).
  std::recursive_mutex FStateLock;

 private:
  friend class TkvDSAudioThread;
  // One chunk: borrow it from the output, fill it from the input (or with silence), hand it back.
  void RenderStep();

  TThreadPtr<TkvDSAudioThread> FDSAudioThread;
  // FEventLock guards FAbortEvent and FInput.
  std::mutex FEventLock;
  Ref<IkvEventObj> FAbortEvent;
  std::atomic<bool> FPlaying{false};
  // Odd while a play step fills and writes a chunk.
  std::atomic<uint64_t> FStepCount{0};
  std::atomic<int32_t> FVolume{100};
  Ref<IkvAudioOutput> FOutput;
  TkvAudioContextDS8* FDS8 = nullptr;  // FOutput as its class
  Ref<IkvAudioInput> FInput;
};
