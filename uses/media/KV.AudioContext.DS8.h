// TkvAudioContextDS8: the audio context's output device, a playback stream on PulseAudio (the
// name is the design's). The "ring" is the stream's buffer: 2 chunks of target length, 8 at
// most, written one chunk at a time into the stream's own memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Audio.Pulse.h"
#include "KV.AudioContext.Intf.h"

// The 18-byte wave-format header of capture devices and format exchange, little-endian.
struct WAVEFORMATEX {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;

  static constexpr uint32_t Size = 18;
  void WriteTo(uint8_t* Out) const;
  static WAVEFORMATEX ReadFrom(const uint8_t* In);
};

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;

class TkvAudioContextDS8 : public TInterfacedObject, public IkvAudioOutput {
 public:
  TkvAudioContextDS8();
  ~TkvAudioContextDS8() override;

  // Connects to the sound server without starting one; false when there is none.
  bool Open() override;
  // A playback stream for the format; the caller's record becomes what is played (planar
  // formats interleaved, DBL as FLT, S64 as S32). False for a format the server cannot play.
  bool InitFormat(TkvAudioContextFormat& AFormat) override;
  void SetVolume(int32_t AVolume) override;
  // Waits for room for a chunk (the abort event ends the wait) and lends the stream's memory
  // to AData. A lost server is connected again here; while it stays away the wait is a chunk's
  // time, so the caller never spins.
  bool BeginWrite(const Ref<IkvAudioContextData>& AData) override;
  // Writes AData's RenderedSamples (at most its BufferSize) and ends the loan.
  void EndWrite(const Ref<IkvAudioContextData>& AData, uint64_t ATimeStamp) override;
  TkvAudioContextFormat Format() override { return FFormat; }
  bool WaitsForInput() override { return false; }

  // The event whose setting ends a wait of BeginWrite (the play thread's abort event); Wake
  // makes a waiting BeginWrite look at it.
  void SetAbortEvent(const Ref<IkvEventObj>& Value);
  void Wake();
  // Drops what the server still holds to play.
  void Flush();
  // The server holds nothing more to play (or is gone).
  bool PlayedOut() const { return FPulse->PlayedOut(); }
  // Starts what the server holds short of its pre-buffer, once for what was written since the
  // last call (see TPulsePlayback::PlayHeld).
  void PlayHeld();
  // Times the stream ran dry at the server since it was made (see TPulsePlayback::Underflows).
  uint32_t Underflows() const noexcept { return FPulse->Underflows(); }
  // Samples written since InitFormat.
  uint64_t WrittenSamples() const noexcept { return FWrittenSamples.load(); }

  // Hundredths of a decibel for a volume in percent: -10000 for 0.
  static int32_t VolumeToAttenuation(int32_t AVolume);
  static WAVEFORMATEX AudioContextToWaveFormat(TkvAudioContextFormat& AFormat);
  static TkvAudioContextFormat WaveToAudioContextFormat(const WAVEFORMATEX& AFormat);

 private:
  bool Reconnect();

  TkvAudioContextFormat FFormat;
  std::unique_ptr<TPulsePlayback> FPulse;
  TPulseStreamSpec FStreamSpec;  // what InitFormat made, made again after a loss
  // WrittenSamples at the last PlayHeld that started the server.
  std::atomic<uint64_t> FHeldPlayedAt{0};
  uint32_t FAudioBytesPerFrame = 0;
  uint32_t FNumBuffer = 8;
  uint32_t FBufferBytes = 0;
  bool FValid = false;
  bool FHasStream = false;  // InitFormat made a stream (made again after a loss)
  Ref<IkvEventObj> FAbortEvent;
  // A chunk of our own when the server lends less than a chunk.
  std::vector<uint8_t> FChunk;
  bool FLent = false;  // the block of the current write holds the stream's memory
  std::atomic<uint64_t> FWrittenSamples{0};
};
