// TkvAudioContextData, the sample block behind IkvAudioContextData (the format record is declared
// with the interfaces in KV.AudioContext.Intf.h). A block keeps its samples in FFmpeg's layouts
// so that FFmpeg's sample functions work on it, and is in one of four storage states:
//   empty                 - no samples (SwrPtr nullptr);
//   owned sample array    - AllocSamples: FFmpeg's pointer array and samples, freed by the block;
//   borrowed plane array  - SetFrameBuffer or a decoded frame: never freed by the block;
//   raw buffer            - one contiguous buffer (interleaved, or planes one after another) with
//                           plane pointers into it; freed by the block only when adopted
//                           (TakeRawBuffer with a non-zero alloc size; memory from av_malloc).
// A block has no lock: one thread uses it at a time. Only the serial-number counter is shared.
#pragma once

#include <cstdint>

#include "KV.AudioContext.Intf.h"
#include "System.h"

struct AVFrame;

class TkvAudioContextData : public TInterfacedObject, public IkvAudioContextData {
 public:
  // An empty block of that format with a new BufferID.
  explicit TkvAudioContextData(const TkvAudioContextFormat& AFormat);
  // A raw-buffer block over caller memory, never freed by the block. A zero ABufferSize or
  // AChannelStride is worked out from ASamples.
  TkvAudioContextData(const TkvAudioContextFormat& AFormat, uint8_t* ABuffer, uint32_t ABufferSize,
                      uint32_t AChannelStride, uint32_t ASamples);
  // A block over a decoded frame's planes; it must not outlive the frame's data.
  explicit TkvAudioContextData(AVFrame* AFrame);
  ~TkvAudioContextData() override;

  TkvAudioContextFormat Format() override { return FFormat; }
  uint8_t* Buffer() override;
  // Sets the raw buffer and its plane pointers (see the header comment); nullptr clears them.
  // Raises for a planar format with ChannelStride 0 or more than 8 channels, keeping the
  // pointer with cleared plane pointers.
  void SetBuffer(uint8_t* Value);
  uint32_t BufferSize() override { return FBufferSize; }
  void SetBufferSize(uint32_t Value) override { FBufferSize = Value; }
  uint8_t** SwrPtr() override;
  uint32_t SampleCapacity() override { return FSampleCapacity; }
  void SetSampleCapacity(uint32_t Value) override { FSampleCapacity = Value; }
  uint32_t ChannelStride() override { return FChannelStride; }
  void SetChannelStride(uint32_t Value) override { FChannelStride = Value; }
  uint32_t RenderedSamples() override { return FRenderedSamples; }
  void SetRenderedSamples(uint32_t Value) override { FRenderedSamples = Value; }
  uint32_t FrameSize() override { return FFrameSize; }
  uint32_t BytesPerSec() override { return FBytesPerSec; }
  int32_t BufferID() override { return FBufferID; }
  double TestTonePhase() override { return FTestTonePhase; }
  void SetTestTonePhase(double Value) override { FTestTonePhase = Value; }

  void Init() override;
  bool AllocSamples(uint32_t ASampleSize) override;
  void FreeMemory() override;
  void Clear() override;
  void SetFrameBuffer(uint8_t** ABuffer, uint32_t ABufferSize, uint32_t ASampleCapacity,
                      uint32_t AChannelStride) override;
  void SetRawBuffer(uint8_t* ABuffer, uint32_t ABufferSize, uint32_t AChannelStride) override;
  void TakeRawBuffer(uint8_t* ABuffer, uint32_t AAllocSize, uint32_t ABufferSize, uint32_t AChannelStride) override;
  Ref<IkvAudioContextData> Clone() override;
  // av_samples_get_buffer_size for this block's channels and format; Align 0 is FFmpeg's default
  // alignment, 1 none. 0 when FFmpeg refuses (an unknown format, no channels).
  uint32_t CalculateBufferSize(uint32_t Samples, int32_t Align) override;
  uint32_t CalculateBufferSize(uint32_t Samples, int32_t Align, int32_t& LineSize);
  uint32_t CopyFrom(const Ref<IkvAudioContextData>& ASrcData, uint32_t ASrcSampleOffset, uint32_t ASampleOffset,
                    uint32_t ANumSamples) override;
  uint32_t AddSilence2() override;
  uint32_t AddSilence2(uint32_t ASampleOffset, uint32_t ASampleLength) override;
  void MixFrom(const Ref<IkvAudioContextData>& ASrcData, uint32_t ASrcSampleOffset, uint32_t ASampleOffset,
               uint32_t ANumSamples, float AVolume) override;
  void GenerateTestTone(uint32_t ASampleOffset, uint32_t ANumSamples) override;

 private:
  bool SameSampleLayout(const Ref<IkvAudioContextData>& ASrcData);
  TkvAudioContextFormat FFormat;
  uint32_t FAllocSize = 0;  // bytes of an adopted raw buffer; 0: the raw buffer is borrowed
  uint8_t* FBuffer = nullptr;
  uint32_t FBufferSize = 0;
  uint32_t FChannelStride = 0;
  uint32_t FRenderedSamples = 0;
  int32_t FBufferID = 0;
  uint32_t FSampleCapacity = 0;
  double FTestTonePhase = 0;
  uint8_t** FFrameBuffer = nullptr;
  bool FOwnsFrameBuffer = false;
  TkvAudioPlanarArray FPlanePtrs{};
  uint32_t FFrameSize = 0;    // bytes of one sample on all channels, no alignment
  uint32_t FBytesPerSec = 0;  // bytes of Frequency samples, no alignment
};
