// The audio family's interfaces: the sample block (IkvAudioContextData) and its format record,
// the output device, the producer that fills chunks, and the audio context that joins them.
//
// Sample formats are FFmpeg's AVSampleFormat numbers kept as 32-bit signed values (NONE -1,
// U8 0, S16 1, S32 2, FLT 3, DBL 4, U8P 5, S16P 6, S32P 7, FLTP 8, DBLP 9, S64 10, S64P 11);
// channel layouts are FFmpeg's 64-bit channel masks.
#pragma once

#include <array>
#include <cstdint>

#include "KV.EventObj.h"
#include "System.h"

// {A1B2C3D4-E5F6-4789-ABCD-EF0123456789}
inline constexpr TGUID IID_IkvAudioContextData{0xA1B2C3D4,
                                               0xE5F6,
                                               0x4789,
                                               {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}};
// {3BCCFD7B-52B1-4026-A808-3931B0C645DE}
inline constexpr TGUID IID_IkvAudioContext{0x3BCCFD7B,
                                           0x52B1,
                                           0x4026,
                                           {0xA8, 0x08, 0x39, 0x31, 0xB0, 0xC6, 0x45, 0xDE}};
// {3E9002C4-7E58-40A1-89E6-2BA384632106}
inline constexpr TGUID IID_IkvAudioOutput{0x3E9002C4, 0x7E58, 0x40A1, {0x89, 0xE6, 0x2B, 0xA3, 0x84, 0x63, 0x21, 0x06}};
// {03BD1DBD-F062-4426-8272-09ABA4571E10}
inline constexpr TGUID IID_IkvAudioInput{0x03BD1DBD, 0xF062, 0x4426, {0x82, 0x72, 0x09, 0xAB, 0xA4, 0x57, 0x1E, 0x10}};

// FFmpeg's default channel mask for a channel count; 0 when FFmpeg has none that is a mask.
int64_t kvDefaultChannelLayout(uint32_t Channels);
// The number of channels a channel mask names.
uint32_t kvChannelLayoutChannels(int64_t ChannelLayout);

// The description of a piece of PCM audio, copied by value.
struct TkvAudioContextFormat {
  int32_t Format = -1;     // AVSampleFormat
  uint32_t Frequency = 0;  // Hz
  uint32_t Channels = 0;
  int64_t ChannelLayout = 0;   // FFmpeg channel mask
  uint32_t FrameSize = 0;      // samples per output chunk
  uint32_t FrameSizeInMS = 0;  // nominal chunk length, informational

  // All six fields; a ChannelLayout of 0 becomes the default layout for Channels.
  static TkvAudioContextFormat Create(int32_t AFormat, uint32_t AFrequency, uint32_t AChannels, int64_t AChannelLayout,
                                      uint32_t AFrameSize, uint32_t AFrameSizeInMS);

  uint32_t BufferSampleSize() const { return FrameSize; }
  // Bytes of one sample of one channel; 0 for an unknown format.
  uint32_t BytesPerSample() const;
  uint32_t BitsPerSample() const { return 8 * BytesPerSample(); }
  bool IsPlanarFormat() const;
  bool IsInterleavedFormat() const { return !IsPlanarFormat(); }
  bool IsFloatFormat() const;
  // aFrameSize samples at this format's rate scaled to aFrequency, rounded half to even; 0 when
  // this format has no rate.
  uint32_t GetFrameSizeForFrequency(uint32_t AFrameSize, uint32_t AFrequency) const;

  // Format, rate and channel count only: layout and chunk sizes are not compared.
  bool operator==(const TkvAudioContextFormat& O) const {
    return Format == O.Format && Frequency == O.Frequency && Channels == O.Channels;
  }
  bool operator!=(const TkvAudioContextFormat& O) const { return !(*this == O); }
};

// The plane pointers of a raw planar buffer: a raw planar buffer serves at most 8 channels.
inline constexpr uint32_t kvAudioMaxPlanes = 8;
using TkvAudioPlanarArray = std::array<uint8_t*, kvAudioMaxPlanes>;

// A reference-counted block of samples in FFmpeg's layouts. Counts and offsets are samples per
// channel; BufferSize, ChannelStride, FrameSize and BytesPerSec are bytes.
class IkvAudioContextData : public virtual IInterface {
 public:
  virtual TkvAudioContextFormat Format() = 0;
  // The first plane, or the interleaved buffer; nullptr without samples.
  virtual uint8_t* Buffer() = 0;
  virtual uint32_t BufferSize() = 0;
  virtual void SetBufferSize(uint32_t Value) = 0;
  // The plane-pointer array as FFmpeg's sample functions take it; nullptr without samples.
  virtual uint8_t** SwrPtr() = 0;
  virtual uint32_t SampleCapacity() = 0;
  virtual void SetSampleCapacity(uint32_t Value) = 0;
  virtual uint32_t ChannelStride() = 0;
  virtual void SetChannelStride(uint32_t Value) = 0;
  virtual uint32_t RenderedSamples() = 0;
  virtual void SetRenderedSamples(uint32_t Value) = 0;
  // Bytes of one sample on all channels.
  virtual uint32_t FrameSize() = 0;
  virtual uint32_t BytesPerSec() = 0;
  virtual int32_t BufferID() = 0;
  virtual double TestTonePhase() = 0;
  virtual void SetTestTonePhase(double Value) = 0;

  virtual void Init() = 0;
  virtual bool AllocSamples(uint32_t ASampleSize) = 0;
  virtual void FreeMemory() = 0;
  virtual void Clear() = 0;
  virtual void SetFrameBuffer(uint8_t** ABuffer, uint32_t ABufferSize, uint32_t ASampleCapacity,
                              uint32_t AChannelStride) = 0;
  virtual void SetRawBuffer(uint8_t* ABuffer, uint32_t ABufferSize, uint32_t AChannelStride) = 0;
  virtual void TakeRawBuffer(uint8_t* ABuffer, uint32_t AAllocSize, uint32_t ABufferSize, uint32_t AChannelStride) = 0;
  virtual Ref<IkvAudioContextData> Clone() = 0;
  virtual uint32_t CalculateBufferSize(uint32_t Samples, int32_t Align) = 0;
  virtual uint32_t CopyFrom(const Ref<IkvAudioContextData>& ASrcData, uint32_t ASrcSampleOffset, uint32_t ASampleOffset,
                            uint32_t ANumSamples) = 0;
  virtual uint32_t AddSilence2() = 0;
  virtual uint32_t AddSilence2(uint32_t ASampleOffset, uint32_t ASampleLength) = 0;
  virtual void MixFrom(const Ref<IkvAudioContextData>& ASrcData, uint32_t ASrcSampleOffset, uint32_t ASampleOffset,
                       uint32_t ANumSamples, float AVolume) = 0;
  virtual void GenerateTestTone(uint32_t ASampleOffset, uint32_t ANumSamples) = 0;
};

// The sound card's side: a ring of chunks the play thread fills one at a time.
class IkvAudioOutput : public virtual IInterface {
 public:
  // Creates the device.
  virtual bool Open() = 0;
  // Creates the ring for a format; may change the caller's record to what the device plays.
  virtual bool InitFormat(TkvAudioContextFormat& AFormat) = 0;
  // Percent.
  virtual void SetVolume(int32_t AVolume) = 0;
  // Waits for the next free chunk and lends its memory to AData.
  virtual bool BeginWrite(const Ref<IkvAudioContextData>& AData) = 0;
  // Hands the written chunk back to the device.
  virtual void EndWrite(const Ref<IkvAudioContextData>& AData, uint64_t ATimeStamp) = 0;
  virtual TkvAudioContextFormat Format() = 0;
  // Whether the play thread keeps asking the input until it renders something.
  virtual bool WaitsForInput() = 0;
};

// A producer of samples.
class IkvAudioInput : public virtual IInterface {
 public:
  // Fills AData, counting what it filled in AData's RenderedSamples; may report the time stamp
  // of what it delivered.
  virtual void FillBuffer(const Ref<IkvAudioContextData>& AData, uint64_t& ATimeStamp) = 0;
  // Told after every change of the context's Playing state.
  virtual void PlayingChanged(bool APlaying) = 0;
};

// The path to the sound card: an output device, a play thread and an optional input.
class IkvAudioContext : public virtual IInterface {
 public:
  // Its setting ends the producer's waits.
  virtual Ref<IkvEventObj> AbortEvent() = 0;
  virtual void SetAbortEvent(const Ref<IkvEventObj>& Value) = 0;
  virtual bool Playing() = 0;
  virtual void SetPlaying(bool Value) = 0;
  // Percent, 0..100.
  virtual int32_t Volume() = 0;
  virtual void SetVolume(int32_t Value) = 0;
  // An output device exists.
  virtual bool Valid() = 0;
  virtual Ref<IkvAudioInput> Input() = 0;
  virtual void SetInput(const Ref<IkvAudioInput>& Value) = 0;
  virtual bool InitFormat(TkvAudioContextFormat& Format) = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
};
