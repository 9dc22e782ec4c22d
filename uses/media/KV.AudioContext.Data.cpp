/*
 * Holds a block of audio samples and allocates, borrows, copies, mixes, silences and fills it. The
 * sample operations reach the data through SwrPtr, which hides whether the planes come from an
 * FFmpeg pointer array or from one raw buffer. Whatever attaches new storage to an existing block
 * goes through FreeMemory first, so a block never has two kinds of storage at once. Offsets and
 * lengths are counted in samples per channel and are cut to the capacity, so a request that is too
 * long is shortened rather than refused.
 */
#include "KV.AudioContext.Data.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace {

// The process's block counter: every block takes the next value, so the first block is 1.
std::atomic<int32_t> GBufferCounter{0};

constexpr double kTestToneStep = 2764.601535159018;  // 2 pi x 440 Hz
constexpr double kTwoPi = 6.283185307179586;

template <typename T>
T* SampleAt(uint8_t* Plane, size_t Index) {
  return reinterpret_cast<T*>(Plane) + Index;
}

// Walks Count samples of every channel on both sides: each plane from the offset for a planar
// format, Count x Channels consecutive values from offset x Channels for an interleaved one.
template <typename T, typename Op>
void MixSamples(uint8_t** Dst, uint8_t** Src, bool Planar, uint32_t Channels, uint32_t SrcOffset, uint32_t DstOffset,
                uint32_t Count, Op Combine) {
  // In a planar format each channel is a separate run of values, so the offsets apply to each
  // plane unscaled.
  if (Planar) {
    for (uint32_t Ch = 0; Ch < Channels; ++Ch) {
      T* D = SampleAt<T>(Dst[Ch], DstOffset);
      const T* S = SampleAt<T>(Src[Ch], SrcOffset);
      for (uint32_t I = 0; I < Count; ++I) D[I] = Combine(D[I], S[I]);
    }
    return;
  }
  // The cast to size_t comes before the multiplication, so a large offset times the channels does
  // not wrap at 32 bits.
  T* D = SampleAt<T>(Dst[0], size_t(DstOffset) * Channels);
  const T* S = SampleAt<T>(Src[0], size_t(SrcOffset) * Channels);
  const size_t Values = size_t(Count) * Channels;
  for (size_t I = 0; I < Values; ++I) D[I] = Combine(D[I], S[I]);
}

// Integer mixing: the source scaled by Gain / 256 (the product in 64 bits), the sum saturated.
template <typename T>
T MixInteger(T D, T S, int64_t Gain) {
  // The shift rounds down, also for negative products: a sample of -3 at gain 128 gives -384 >> 8
  // = -2. Two 16-bit samples of 20000 at gain 256 add up to 40000 and are stored as 32767.
  const int64_t Sum = int64_t(D) + ((int64_t(S) * Gain) >> 8);
  return T(std::clamp<int64_t>(Sum, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

// Writes one value to all channels of a frame. Frame 3 of an interleaved stereo block is the
// values at index 6 and 7.
template <typename T>
void WriteToneFrame(uint8_t** Planes, bool Planar, uint32_t Channels, uint32_t Frame, T Value) {
  for (uint32_t Ch = 0; Ch < Channels; ++Ch) {
    if (Planar)
      *SampleAt<T>(Planes[Ch], Frame) = Value;
    else
      *SampleAt<T>(Planes[0], size_t(Frame) * Channels + Ch) = Value;
  }
}

}  // namespace

// Init runs in the body because it needs FFormat; the other constructors delegate here, so they
// can already rely on the corrected channel layout. No sample memory is attached yet.
TkvAudioContextData::TkvAudioContextData(const TkvAudioContextFormat& AFormat)
    : FFormat(AFormat), FBufferID(GBufferCounter.fetch_add(1, std::memory_order_relaxed) + 1) {
  Init();
}

TkvAudioContextData::TkvAudioContextData(const TkvAudioContextFormat& AFormat, uint8_t* ABuffer, uint32_t ABufferSize,
                                         uint32_t AChannelStride, uint32_t ASamples)
    : TkvAudioContextData(AFormat) {
  FChannelStride = AChannelStride;
  FBufferSize = ABufferSize;
  FSampleCapacity = ASamples;
  // The size without padding is assumed unless the given stride matches FFmpeg's padded line. For
  // 1000 samples of planar 16-bit stereo the plain size is 4000; a stride of 2048 equals the
  // padded line, so the size becomes 4096.
  if (ABufferSize == 0) {
    FBufferSize = CalculateBufferSize(ASamples, 1);
    if (AChannelStride != 0) {
      int32_t AlignedLine = 0;
      const uint32_t Aligned = CalculateBufferSize(ASamples, 0, AlignedLine);
      if (uint32_t(AlignedLine) == AChannelStride) FBufferSize = Aligned;
    }
  }
  if (AChannelStride == 0) {
    if (FFormat.IsPlanarFormat()) {
      FChannelStride = ASamples * FFormat.BytesPerSample();
    } else {
      int32_t Line = 0;
      // An interleaved line depends on whether the buffer is padded: if the unpadded size differs
      // from FBufferSize, the padded line is used.
      if (CalculateBufferSize(ASamples, 1, Line) != FBufferSize) CalculateBufferSize(ASamples, 0, Line);
      FChannelStride = uint32_t(Line);
    }
  }
  // Has to come last, since the plane pointers are computed from FChannelStride. FAllocSize is
  // still 0, which marks the memory as the caller's.
  SetBuffer(ABuffer);
}

TkvAudioContextData::TkvAudioContextData(AVFrame* AFrame)
    : TkvAudioContextData(TkvAudioContextFormat::Create(
          AFrame->format, uint32_t(AFrame->sample_rate), uint32_t(AFrame->ch_layout.nb_channels),
          // A layout that is not a mask (custom or unspecified order) counts as the default one.
          AFrame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? int64_t(AFrame->ch_layout.u.mask) : 0, 0, 0)) {
  // extended_data lists every plane of the frame, so the 8 pointers of FPlanePtrs set no limit
  // here. Size and stride are calculated with FFmpeg's default alignment and not read from the
  // frame.
  FFrameBuffer = AFrame->extended_data;
  FOwnsFrameBuffer = false;
  int32_t Line = 0;
  FBufferSize = CalculateBufferSize(uint32_t(AFrame->nb_samples), 0, Line);
  FChannelStride = uint32_t(Line);
  FSampleCapacity = uint32_t(AFrame->nb_samples);
}

TkvAudioContextData::~TkvAudioContextData() { FreeMemory(); }

// For a planar format this is the first channel's plane only.
uint8_t* TkvAudioContextData::Buffer() {
  uint8_t** Planes = SwrPtr();
  return Planes ? Planes[0] : nullptr;
}

void TkvAudioContextData::SetBuffer(uint8_t* Value) {
  FBuffer = Value;
  // Cleared before the checks, so that an exception leaves no pointers into the previous buffer
  // and SwrPtr returns nullptr.
  FPlanePtrs.fill(nullptr);
  if (!Value) return;
  if (FFormat.IsPlanarFormat()) {
    if (FChannelStride == 0) throw Exception(u"Planar buffer requires non-zero ChannelStride");
    // Only 8 plane pointers exist: more channels would make FFmpeg read past them.
    if (FFormat.Channels > kvAudioMaxPlanes) throw Exception(u"Planar buffer supports at most 8 channels");
    // With a stride of 2048 the second channel starts 2048 bytes after Value.
    for (uint32_t I = 0; I < FFormat.Channels; ++I) FPlanePtrs[I] = Value + size_t(I) * FChannelStride;
  } else {
    FPlanePtrs[0] = Value;
  }
}

uint8_t** TkvAudioContextData::SwrPtr() {
  // A plane array takes precedence over a raw buffer.
  if (FFrameBuffer) return FFrameBuffer;
  // A raw buffer whose write was refused keeps the pointer but has no planes to hand out.
  if (FBuffer && FPlanePtrs[0]) return FPlanePtrs.data();
  return nullptr;
}

void TkvAudioContextData::Init() {
  // A layout whose channel count contradicts Channels is replaced by the default one, so the two
  // agree from here on.
  if (FFormat.ChannelLayout == 0 || kvChannelLayoutChannels(FFormat.ChannelLayout) != FFormat.Channels)
    FFormat.ChannelLayout = kvDefaultChannelLayout(FFormat.Channels);
  // Alignment 1 matters: FFmpeg's default would round the single sample up to 32. 16-bit stereo
  // gives 4 bytes here, and 192000 per second at 48000.
  FFrameSize = CalculateBufferSize(1, 1);
  FBytesPerSec = CalculateBufferSize(FFormat.Frequency, 1);
}

uint32_t TkvAudioContextData::CalculateBufferSize(uint32_t Samples, int32_t Align) {
  int32_t Line = 0;
  return CalculateBufferSize(Samples, Align, Line);
}

uint32_t TkvAudioContextData::CalculateBufferSize(uint32_t Samples, int32_t Align, int32_t& LineSize) {
  int Line = 0;
  const int Size =
      av_samples_get_buffer_size(&Line, int(FFormat.Channels), int(Samples), AVSampleFormat(FFormat.Format), Align);
  LineSize = Size < 0 ? 0 : Line;
  // FFmpeg's error (an unknown format, no channels) is no size.
  return Size < 0 ? 0 : uint32_t(Size);
}

bool TkvAudioContextData::AllocSamples(uint32_t ASampleSize) {
  // The old samples are released even if the allocation below fails, so their content is lost
  // either way.
  FreeMemory();
  FOwnsFrameBuffer = true;
  const int Size = av_samples_alloc_array_and_samples(&FFrameBuffer, nullptr, int(FFormat.Channels), int(ASampleSize),
                                                      AVSampleFormat(FFormat.Format), 0);
  // FFmpeg leaves the array null when it fails and returns a negative code, which must not end up
  // as a size.
  FBufferSize = FFrameBuffer ? uint32_t(Size) : 0;
  int32_t Line = 0;
  CalculateBufferSize(ASampleSize, 0, Line);
  FChannelStride = uint32_t(Line);
  FSampleCapacity = ASampleSize;
  return FFrameBuffer != nullptr;
}

// Releases what the block owns, forgets what it borrows and can be called repeatedly. Stride,
// capacity and rendered count keep their values, so an empty block is recognised by SwrPtr, not by
// its capacity.
void TkvAudioContextData::FreeMemory() {
  if (FOwnsFrameBuffer && FFrameBuffer) {
    // All planes lie in one allocation that starts at plane 0, so this frees every channel's
    // samples. It must precede freeing the array that holds the pointer.
    av_freep(&FFrameBuffer[0]);
    av_freep(&FFrameBuffer);
  }
  FOwnsFrameBuffer = false;
  // A borrowed plane array is only forgotten: the block is empty afterwards and never reaches
  // into a frame that may be gone.
  FFrameBuffer = nullptr;
  // A non-zero FAllocSize is the only mark of ownership for a raw buffer, so it may be reset only
  // after this test.
  if (FAllocSize != 0 && FBuffer) av_freep(&FBuffer);
  SetBuffer(nullptr);
  FBufferSize = 0;
  FAllocSize = 0;
}

// Storage and capacity stay; only the contents and the rendered count are reset.
void TkvAudioContextData::Clear() {
  if (FFrameBuffer)
    av_samples_set_silence(FFrameBuffer, 0, int(FSampleCapacity), int(FFormat.Channels),
                           AVSampleFormat(FFormat.Format));
  else if (FBuffer)
    std::memset(FBuffer, 0, FBufferSize);
  FRenderedSamples = 0;
}

void TkvAudioContextData::SetFrameBuffer(uint8_t** ABuffer, uint32_t ABufferSize, uint32_t ASampleCapacity,
                                         uint32_t AChannelStride) {
  // Frees an array the block owns, so ABuffer must not be this block's own allocated array.
  FreeMemory();
  FFrameBuffer = ABuffer;
  FOwnsFrameBuffer = false;
  FBufferSize = ABufferSize;
  FSampleCapacity = ASampleCapacity;
  FChannelStride = AChannelStride;
}

void TkvAudioContextData::SetRawBuffer(uint8_t* ABuffer, uint32_t ABufferSize, uint32_t AChannelStride) {
  TakeRawBuffer(ABuffer, 0, ABufferSize, AChannelStride);
}

void TkvAudioContextData::TakeRawBuffer(uint8_t* ABuffer, uint32_t AAllocSize, uint32_t ABufferSize,
                                        uint32_t AChannelStride) {
  // Must run before FAllocSize is set: it uses the old value to decide whether the old buffer is
  // freed, then resets it. Passing the buffer the block has already adopted would free it here.
  FreeMemory();
  FBufferSize = ABufferSize;
  FAllocSize = AAllocSize;
  const bool Planar = FFormat.IsPlanarFormat();
  const uint32_t Channels = FFormat.Channels;
  const uint32_t BytesPerSample = FFormat.BytesPerSample();
  if (AChannelStride != 0) {
    FChannelStride = AChannelStride;
  } else {
    const uint32_t Bytes = AAllocSize != 0 ? AAllocSize : FBufferSize;
    // A planar buffer without a given stride is split evenly: 8192 bytes for two channels give
    // 4096 per plane, which is 2048 samples of 16 bits.
    FChannelStride = Planar ? (Channels != 0 ? Bytes / Channels : 0) : Bytes;
  }
  if (Planar) {
    FSampleCapacity = BytesPerSample != 0 ? FChannelStride / BytesPerSample : 0;
    // A stride too large for the buffer would place the last planes past its end: only the
    // samples that every plane holds inside the buffer count.
    const uint64_t Bytes = AAllocSize != 0 ? AAllocSize : FBufferSize;
    // Example: two 16-bit planes in 8192 bytes with a stride of 6000. The stride alone would allow
    // 3000 samples, but the last plane starts at 6000 and has 2192 bytes left, so the capacity is
    // 1096.
    const uint64_t LastPlane = Channels != 0 ? uint64_t(Channels - 1) * FChannelStride : 0;
    if (BytesPerSample != 0 && Channels != 0)
      FSampleCapacity =
          LastPlane >= Bytes ? 0 : std::min<uint64_t>(FSampleCapacity, (Bytes - LastPlane) / BytesPerSample);
  } else
    FSampleCapacity = BytesPerSample * Channels != 0 ? FBufferSize / (BytesPerSample * Channels) : 0;
  // Needs the stride set above. If it raises, an adopted buffer already belongs to the block and
  // is freed with it.
  SetBuffer(ABuffer);
}

// Copies the samples into memory the clone owns, so the clone of a borrowed frame may outlive that
// frame. It has a BufferID of its own; the rendered count and the tone phase are not carried over
// and start at 0.
Ref<IkvAudioContextData> TkvAudioContextData::Clone() {
  Ref<TkvAudioContextData> Result(new TkvAudioContextData(FFormat));
  if (FFrameBuffer) {
    if (Result->AllocSamples(FSampleCapacity))
      av_samples_copy(Result->FFrameBuffer, FFrameBuffer, 0, 0, int(FSampleCapacity), int(FFormat.Channels),
                      AVSampleFormat(FFormat.Format));
  } else if (FBuffer) {
    // The clone adopts this memory and releases it with av_freep, so it has to come from FFmpeg's
    // allocator.
    auto* Copy = static_cast<uint8_t*>(av_malloc(FBufferSize));
    if (Copy) {
      std::memcpy(Copy, FBuffer, FBufferSize);
      Result->TakeRawBuffer(Copy, FBufferSize, FBufferSize, FChannelStride);
    }
  }
  // The source's figures replace those worked out during the copy, because they may have been set
  // separately through the setters.
  Result->FBufferSize = FBufferSize;
  Result->FChannelStride = FChannelStride;
  Result->FSampleCapacity = FSampleCapacity;
  return Ref<IkvAudioContextData>(Result);
}

uint32_t TkvAudioContextData::AddSilence2() { return AddSilence2(0, FSampleCapacity); }

// Returns how many samples were silenced. With a capacity of 1024, offset 1000 and length 100 give
// 24. The rendered count is not changed.
uint32_t TkvAudioContextData::AddSilence2(uint32_t ASampleOffset, uint32_t ASampleLength) {
  uint8_t** Planes = SwrPtr();
  if (!Planes || ASampleLength == 0 || ASampleOffset >= FSampleCapacity) return 0;
  const uint32_t Length = std::min(ASampleLength, FSampleCapacity - ASampleOffset);
  av_samples_set_silence(Planes, int(ASampleOffset), int(Length), int(FFormat.Channels),
                         AVSampleFormat(FFormat.Format));
  return Length;
}

// Samples move between blocks only in one sample format and channel count: a source with
// fewer planes or channels would be read past its end, a different format misread.
bool TkvAudioContextData::SameSampleLayout(const Ref<IkvAudioContextData>& ASrcData) {
  const TkvAudioContextFormat Src = ASrcData->Format();
  // Sample rate and channel layout are not compared, so samples of another rate are taken over
  // without conversion.
  return Src.Format == FFormat.Format && Src.Channels == FFormat.Channels;
}

// Returns the number of samples copied, 0 when nothing fits or the layouts differ. RenderedSamples
// is left to the caller.
uint32_t TkvAudioContextData::CopyFrom(const Ref<IkvAudioContextData>& ASrcData, uint32_t ASrcSampleOffset,
                                       uint32_t ASampleOffset, uint32_t ANumSamples) {
  if (!ASrcData || ANumSamples == 0 || ASampleOffset >= FSampleCapacity || !SameSampleLayout(ASrcData)) return 0;
  const uint32_t SrcCapacity = ASrcData->SampleCapacity();
  if (ASrcSampleOffset >= SrcCapacity) return 0;
  uint8_t** Dst = SwrPtr();
  uint8_t** Src = ASrcData->SwrPtr();
  if (!Dst || !Src) return 0;
  // The early returns above ensure that neither subtraction goes below zero. A source with 500
  // samples left, room for 300 and a request of 1024 give 300.
  const uint32_t Count = std::min({SrcCapacity - ASrcSampleOffset, FSampleCapacity - ASampleOffset, ANumSamples});
  const size_t BytesPerSample = FFormat.BytesPerSample();
  if (Dst == Src) {
    // A copy inside one block: the ranges may overlap.
    if (FFormat.IsPlanarFormat()) {
      for (uint32_t Ch = 0; Ch < FFormat.Channels; ++Ch)
        std::memmove(Dst[Ch] + ASampleOffset * BytesPerSample, Dst[Ch] + ASrcSampleOffset * BytesPerSample,
                     Count * BytesPerSample);
    } else {
      const size_t Frame = BytesPerSample * FFormat.Channels;
      std::memmove(Dst[0] + ASampleOffset * Frame, Dst[0] + ASrcSampleOffset * Frame, Count * Frame);
    }
  } else {
    av_samples_copy(Dst, Src, int(ASampleOffset), int(ASrcSampleOffset), int(Count), int(FFormat.Channels),
                    AVSampleFormat(FFormat.Format));
  }
  return Count;
}

void TkvAudioContextData::MixFrom(const Ref<IkvAudioContextData>& ASrcData, uint32_t ASrcSampleOffset,
                                  uint32_t ASampleOffset, uint32_t ANumSamples, float AVolume) {
  if (!ASrcData || ANumSamples == 0 || ASampleOffset >= FSampleCapacity || !SameSampleLayout(ASrcData)) return;
  const uint32_t SrcCapacity = ASrcData->SampleCapacity();
  if (ASrcSampleOffset >= SrcCapacity) return;
  uint8_t** Dst = SwrPtr();
  uint8_t** Src = ASrcData->SwrPtr();
  if (!Dst || !Src) return;
  const uint32_t Count = std::min({SrcCapacity - ASrcSampleOffset, FSampleCapacity - ASampleOffset, ANumSamples});
  if (Count == 0) return;
  const bool Planar = FFormat.IsPlanarFormat();
  const uint32_t Channels = FFormat.Channels;
  // Integer formats use the volume in steps of 1/256: 1.0 becomes 256 and 0.5 becomes 128. The
  // float case uses AVolume unrounded.
  const int64_t Gain = std::llrint(double(AVolume) * 256.0);
  switch (FFormat.Format) {
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
      MixSamples<int16_t>(Dst, Src, Planar, Channels, ASrcSampleOffset, ASampleOffset, Count,
                          [Gain](int16_t D, int16_t S) { return MixInteger<int16_t>(D, S, Gain); });
      break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
      MixSamples<int32_t>(Dst, Src, Planar, Channels, ASrcSampleOffset, ASampleOffset, Count,
                          [Gain](int32_t D, int32_t S) { return MixInteger<int32_t>(D, S, Gain); });
      break;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
      MixSamples<float>(Dst, Src, Planar, Channels, ASrcSampleOffset, ASampleOffset, Count,
                        [AVolume](float D, float S) {
                          // The sum is limited to full scale: 0.8 plus 0.6 at volume 0.5 is 1.1
                          // and is stored as 1.0.
                          return float(std::clamp(double(D) + double(S) * double(AVolume), -1.0, 1.0));
                        });
      break;
    default: break;  // U8, DBL and 64-bit blocks are not mixed
  }
}

// Continues the sine from FTestTonePhase, so successive calls join without a jump. To carry the
// tone into another block, pass the phase on through TestTonePhase and SetTestTonePhase.
void TkvAudioContextData::GenerateTestTone(uint32_t ASampleOffset, uint32_t ANumSamples) {
  uint8_t** Planes = SwrPtr();
  // Without a rate the step would be infinite.
  if (!Planes || ANumSamples == 0 || ASampleOffset >= FSampleCapacity || FFormat.Frequency == 0) return;
  // Added in 64 bits, because the 32-bit sum could wrap and pass the test.
  if (uint64_t(ASampleOffset) + ANumSamples > FSampleCapacity) ANumSamples = FSampleCapacity - ASampleOffset;
  // At 48000 the step is about 0.0576 radians, which makes a period of roughly 109 samples.
  const double Step = kTestToneStep / FFormat.Frequency;
  const bool Planar = FFormat.IsPlanarFormat();
  const uint32_t Channels = FFormat.Channels;
  for (uint32_t I = 0; I < ANumSamples; ++I) {
    const float V = float(std::sin(FTestTonePhase));
    FTestTonePhase += Step;
    // Keeps the phase small so that it does not lose precision over a long tone. One subtraction
    // is enough while the step is below a full turn, which holds for rates above 440.
    if (FTestTonePhase >= kTwoPi) FTestTonePhase -= kTwoPi;
    const uint32_t Frame = ASampleOffset + I;
    switch (FFormat.Format) {
      case AV_SAMPLE_FMT_S16:
      case AV_SAMPLE_FMT_S16P:
        WriteToneFrame<int16_t>(Planes, Planar, Channels, Frame, int16_t(std::lrint(double(V) * 32767.0)));
        break;
      case AV_SAMPLE_FMT_S32:
      case AV_SAMPLE_FMT_S32P:
        // Scaled as double, because a float cannot hold 2147483647 and would round it up to
        // 2147483648, beyond the range of int32_t.
        WriteToneFrame<int32_t>(Planes, Planar, Channels, Frame, int32_t(std::llrint(double(V) * 2147483647.0)));
        break;
      case AV_SAMPLE_FMT_FLT:
      case AV_SAMPLE_FMT_FLTP: WriteToneFrame<float>(Planes, Planar, Channels, Frame, V); break;
      default: break;  // other formats are left unchanged
    }
  }
}
