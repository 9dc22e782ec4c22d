/*
 * Plays audio blocks through one PulseAudio stream and converts between the audio context's format
 * record and the wave header. Open has to succeed before InitFormat, and InitFormat before
 * BeginWrite, because each checks a flag that the earlier call sets. Every chunk then takes a pair
 * of calls: BeginWrite points the block at memory to fill, and EndWrite sends what was rendered
 * and detaches the block again. The stream spec that InitFormat keeps lets BeginWrite build the
 * same stream again after the server was lost.
 */
#include "KV.AudioContext.DS8.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>

#include "Audio.Pulse.h"
#include "KV.AudioContext.Data.h"
#include "System.Clock.h"

namespace {

// Shifts make the result independent of the host's byte order: the bytes 0x44, 0xAC give 0xAC44,
// which is 44100.
uint16_t Get16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }
uint32_t Get32(const uint8_t* P) { return uint32_t(Get16(P)) | uint32_t(Get16(P + 2)) << 16; }
void Put16(uint8_t* P, uint16_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
}
void Put32(uint8_t* P, uint32_t V) {
  Put16(P, uint16_t(V));
  Put16(P + 2, uint16_t(V >> 16));
}

// Only interleaved formats have a counterpart here, so a planar one must be packed first, as
// AudioContextToWaveFormat does.
bool PulseFormatOf(int32_t Format, TPulseSampleFormat& Out) {
  switch (Format) {
    case AV_SAMPLE_FMT_U8: Out = TPulseSampleFormat::U8; return true;
    case AV_SAMPLE_FMT_S16: Out = TPulseSampleFormat::S16; return true;
    case AV_SAMPLE_FMT_S32: Out = TPulseSampleFormat::S32; return true;
    case AV_SAMPLE_FMT_FLT: Out = TPulseSampleFormat::Float32; return true;
    default: return false;
  }
}

}  // namespace

void WAVEFORMATEX::WriteTo(uint8_t* Out) const {
  Put16(Out, wFormatTag);
  Put16(Out + 2, nChannels);
  Put32(Out + 4, nSamplesPerSec);
  Put32(Out + 8, nAvgBytesPerSec);
  Put16(Out + 12, nBlockAlign);
  Put16(Out + 14, wBitsPerSample);
  Put16(Out + 16, cbSize);
}

WAVEFORMATEX WAVEFORMATEX::ReadFrom(const uint8_t* In) {
  WAVEFORMATEX W;
  W.wFormatTag = Get16(In);
  W.nChannels = Get16(In + 2);
  W.nSamplesPerSec = Get32(In + 4);
  W.nAvgBytesPerSec = Get32(In + 8);
  W.nBlockAlign = Get16(In + 12);
  W.wBitsPerSample = Get16(In + 14);
  W.cbSize = Get16(In + 16);
  return W;
}

TkvAudioContextDS8::TkvAudioContextDS8() : FPulse(std::make_unique<TPulsePlayback>()) {}

TkvAudioContextDS8::~TkvAudioContextDS8() = default;

bool TkvAudioContextDS8::Open() {
  FValid = FPulse->Connect("Lumorascene");
  return FValid;
}

// Linear above 0: 100 gives 0, 50 gives -2000 and 1 gives -3960. A volume of 0 leaves that line,
// which would end at -4000.
int32_t TkvAudioContextDS8::VolumeToAttenuation(int32_t AVolume) {
  if (AVolume == 0) return -10000;
  return int32_t(std::nearbyint((1.0 - AVolume / 100.0) * -4000.0));
}

// Also changes the caller's record: a planar format is replaced by its packed twin, and the header
// describes that one.
WAVEFORMATEX TkvAudioContextDS8::AudioContextToWaveFormat(TkvAudioContextFormat& AFormat) {
  if (AFormat.IsPlanarFormat() && AFormat.Format >= 0)
    AFormat.Format = av_get_packed_sample_fmt(AVSampleFormat(AFormat.Format));
  WAVEFORMATEX W;
  W.wFormatTag = AFormat.IsFloatFormat() ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  W.wBitsPerSample = uint16_t(AFormat.BitsPerSample());
  W.nChannels = uint16_t(AFormat.Channels);
  W.nSamplesPerSec = AFormat.Frequency;
  // 16-bit stereo at 48000 gives blocks of 4 bytes and 192000 bytes per second.
  W.nBlockAlign = uint16_t(std::lround(W.nChannels * W.wBitsPerSample / 8.0));
  W.nAvgBytesPerSec = W.nSamplesPerSec * W.nBlockAlign;
  W.cbSize = 0;
  return W;
}

TkvAudioContextFormat TkvAudioContextDS8::WaveToAudioContextFormat(const WAVEFORMATEX& AFormat) {
  int32_t F;
  if (AFormat.wFormatTag == WAVE_FORMAT_PCM) {
    switch (AFormat.wBitsPerSample) {
      case 8: F = AV_SAMPLE_FMT_U8; break;
      case 16: F = AV_SAMPLE_FMT_S16; break;
      case 64: F = AV_SAMPLE_FMT_S64; break;
      default: F = AV_SAMPLE_FMT_S32; break;
    }
  } else {
    // Every tag other than PCM is read as floating point.
    F = AFormat.wBitsPerSample == 64 ? AV_SAMPLE_FMT_DBL : AV_SAMPLE_FMT_FLT;
  }
  return TkvAudioContextFormat::Create(F, AFormat.nSamplesPerSec, AFormat.nChannels, 0, 1024, 22);
}

bool TkvAudioContextDS8::InitFormat(TkvAudioContextFormat& AFormat) {
  // Called for its effect on AFormat, which is interleaved afterwards; the returned header is not
  // needed.
  AudioContextToWaveFormat(AFormat);
  // The server has no 64-bit samples: doubles play as floats, 64-bit integers as 32-bit ones.
  if (AFormat.Format == AV_SAMPLE_FMT_DBL) AFormat.Format = AV_SAMPLE_FMT_FLT;
  if (AFormat.Format == AV_SAMPLE_FMT_S64) AFormat.Format = AV_SAMPLE_FMT_S32;
  if (!FValid) return false;
  TPulseSampleFormat PF;
  if (!PulseFormatOf(AFormat.Format, PF)) return false;
  const uint64_t Chunk = uint64_t(AFormat.BytesPerSample()) * AFormat.Channels * AFormat.BufferSampleSize();
  // Testing 8 chunks keeps FBufferBytes below within 32 bits. Stereo floats with 1024 samples make
  // a chunk of 4 x 2 x 1024 = 8192 bytes and a buffer of 65536.
  if (Chunk == 0 || Chunk * 8 > UINT32_MAX) return false;
  if (FPulse->Lost() && !FPulse->Connect("Lumorascene")) return false;
  const TPulseStreamSpec Spec{PF, AFormat.Frequency, AFormat.Channels, uint32_t(Chunk)};
  if (!FPulse->CreateStream(Spec)) return false;
  // The members change only once the stream exists, so a refused format leaves the earlier spec
  // and counters as they were.
  FStreamSpec = Spec;
  FNumBuffer = 8;
  FAudioBytesPerFrame = uint32_t(Chunk);
  FBufferBytes = FAudioBytesPerFrame * FNumBuffer;
  FFormat = AFormat;
  FHasStream = true;
  FWrittenSamples.store(0);
  FHeldPlayedAt.store(0);
  return true;
}

void TkvAudioContextDS8::SetVolume(int32_t AVolume) {
  if (!FValid) return;
  FPulse->SetVolume(VolumeToAttenuation(AVolume));
}

void TkvAudioContextDS8::SetAbortEvent(const Ref<IkvEventObj>& Value) { FAbortEvent = Value; }

void TkvAudioContextDS8::Wake() { FPulse->Wake(); }

void TkvAudioContextDS8::Flush() { FPulse->Flush(); }

void TkvAudioContextDS8::PlayHeld() {
  const uint64_t Written = FWrittenSamples.load();
  // The exchange stores the new count and yields the old one in a single step, so of several calls
  // without a write between them only the first starts the server. Before the first write both
  // counts are 0 and nothing happens.
  if (FHeldPlayedAt.exchange(Written) != Written) FPulse->PlayHeld();
}

bool TkvAudioContextDS8::Reconnect() {
  const auto Aborted = [this] { return TkvEventObj::IsSet(FAbortEvent); };
  return FPulse->Connect("Lumorascene", Aborted) && FPulse->CreateStream(FStreamSpec, Aborted);
}

bool TkvAudioContextDS8::BeginWrite(const Ref<IkvAudioContextData>& AData) {
  if (!FValid || !FHasStream || !AData) return false;
  const auto Aborted = [this] { return TkvEventObj::IsSet(FAbortEvent); };
  if (FPulse->Lost() && !Reconnect()) {
    // The server is away: try again after a chunk's time, or at once when aborted.
    const uint32_t ChunkMs =
        FFormat.Frequency ? std::max<uint32_t>(1, FFormat.FrameSize * 1000 / FFormat.Frequency) : 20;
    // A FrameSize of 1024 at 48000 waits 21 ms.
    if (FAbortEvent)
      FAbortEvent->WaitFor(ChunkMs);
    else
      ClockSleep(ChunkMs);
    return false;
  }
  if (FPulse->WaitWritable(Aborted) != TPulsePlayback::pwWritable) return false;
  void* Data = nullptr;
  size_t Len = 0;
  if (!FPulse->BeginWrite(FAudioBytesPerFrame, Data, Len)) return false;
  // A loan shorter than a chunk is handed back, and the block gets FChunk instead. EndWrite sends
  // both kinds of memory through the same Write call; FLent only tells it whether there is a loan
  // to cancel.
  FLent = Len >= FAudioBytesPerFrame;
  if (!FLent) {
    FPulse->CancelWrite();
    FChunk.resize(FAudioBytesPerFrame);
    Data = FChunk.data();
  }
  AData->SetRawBuffer(static_cast<uint8_t*>(Data), FAudioBytesPerFrame, 0);
  return true;
}

void TkvAudioContextDS8::EndWrite(const Ref<IkvAudioContextData>& AData, uint64_t) {
  if (!FValid || !AData) return;
  const uint32_t Bytes =
      uint32_t(std::min<uint64_t>(uint64_t(AData->RenderedSamples()) * AData->FrameSize(), AData->BufferSize()));
  const uint8_t* Data = AData->Buffer();
  // Only a successful write adds to WrittenSamples. When nothing was rendered or the write failed,
  // a loan still open is cancelled.
  if (Data && Bytes != 0 && FPulse->Write(Data, Bytes))
    FWrittenSamples.fetch_add(Bytes / std::max<uint32_t>(1, AData->FrameSize()));
  else if (FLent)
    FPulse->CancelWrite();
  FLent = false;
  // The block must not keep pointing into memory that now belongs to the server.
  AData->SetRawBuffer(nullptr, 0, 0);
}
