/*
 * Converts between channel counts and FFmpeg channel masks and answers questions about a format
 * record from its stored fields, with no state kept between calls; Create takes a missing layout
 * from the channel count.
 */
#include "KV.AudioContext.Intf.h"

#include <bit>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

int64_t kvDefaultChannelLayout(uint32_t Channels) {
  // A 64-bit mask names at most 64 channels; the bound also keeps the cast to int in range.
  if (Channels == 0 || Channels > 64) return 0;
  AVChannelLayout Layout{};
  av_channel_layout_default(&Layout, int(Channels));
  // A count without a native layout gets an unspecified order, which has no mask.
  int64_t Mask = Layout.order == AV_CHANNEL_ORDER_NATIVE ? int64_t(Layout.u.mask) : 0;
  av_channel_layout_uninit(&Layout);
  return Mask;
}

// One set bit is one channel: mask 0x3 gives 2, mask 0 gives 0.
uint32_t kvChannelLayoutChannels(int64_t ChannelLayout) { return uint32_t(std::popcount(uint64_t(ChannelLayout))); }

TkvAudioContextFormat TkvAudioContextFormat::Create(int32_t AFormat, uint32_t AFrequency, uint32_t AChannels,
                                                    int64_t AChannelLayout, uint32_t AFrameSize,
                                                    uint32_t AFrameSizeInMS) {
  TkvAudioContextFormat Result;
  Result.Format = AFormat;
  Result.Frequency = AFrequency;
  Result.Channels = AChannels;
  // A nonzero layout is stored as given, not compared with AChannels. The result can still be 0
  // when the count has no native layout.
  Result.ChannelLayout = AChannelLayout != 0 ? AChannelLayout : kvDefaultChannelLayout(AChannels);
  Result.FrameSize = AFrameSize;
  Result.FrameSizeInMS = AFrameSizeInMS;
  return Result;
}

uint32_t TkvAudioContextFormat::BytesPerSample() const {
  return uint32_t(av_get_bytes_per_sample(AVSampleFormat(Format)));
}

bool TkvAudioContextFormat::IsPlanarFormat() const {
  // NONE and unknown numbers reach the default, so IsInterleavedFormat reports true for them.
  switch (Format) {
    case AV_SAMPLE_FMT_U8P:
    case AV_SAMPLE_FMT_S16P:
    case AV_SAMPLE_FMT_S32P:
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_DBLP:
    case AV_SAMPLE_FMT_S64P: return true;
    default: return false;
  }
}

bool TkvAudioContextFormat::IsFloatFormat() const {
  switch (Format) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_DBLP: return true;
    default: return false;
  }
}

uint32_t TkvAudioContextFormat::GetFrameSizeForFrequency(uint32_t AFrameSize, uint32_t AFrequency) const {
  // Without a rate of its own the ratio is undefined: no samples rather than an infinite count.
  if (Frequency == 0) return 0;
  // Doubles keep the fraction until the rounding: 1024 samples at 48000 Hz scaled to 44100 Hz give
  // 940.8, returned as 941.
  const double Scaled = double(AFrameSize) * (double(AFrequency) / double(Frequency));
  return uint32_t(std::nearbyint(Scaled));  // the default rounding mode rounds halves to even
}
