#include "KV.FFmpegswr.h"

#include "KV.AudioContext.Data.h"

#include <cstdint>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// The record's mask as swresample's layout. A mask that does not name exactly Channels channels
// (or none) becomes FFmpeg's default for the count: the resampler must never see more channels
// than the block has planes, or it would write or read past them.
AVChannelLayout LayoutOf(const TkvAudioContextFormat& AFormat) {
  AVChannelLayout Layout{};
  if (AFormat.ChannelLayout != 0 && kvChannelLayoutChannels(AFormat.ChannelLayout) == AFormat.Channels &&
      av_channel_layout_from_mask(&Layout, uint64_t(AFormat.ChannelLayout)) == 0)
    return Layout;
  av_channel_layout_default(&Layout, int(AFormat.Channels));
  return Layout;
}

}  // namespace

TkvFFmpegswr::TkvFFmpegswr(const TkvAudioContextFormat& AFormat) : FDstFormat(AFormat) {}

TkvFFmpegswr::~TkvFFmpegswr() {
  if (FSwrCtx) swr_free(&FSwrCtx);
}

Ref<IkvAudioContextData> TkvFFmpegswr::ScaleAudio(const Ref<IkvAudioContextData>& ASrcData, uint32_t ASrcSamples) {
  if (!ASrcData) return nullptr;
  const TkvAudioContextFormat Src = ASrcData->Format();
  if (!FSwrCtx || Src != FLastFormat) {
    swr_free(&FSwrCtx);
    FLastFormat = Src;
    AVChannelLayout DstLayout = LayoutOf(FDstFormat);
    AVChannelLayout SrcLayout = LayoutOf(Src);
    const int Alloc =
        swr_alloc_set_opts2(&FSwrCtx, &DstLayout, AVSampleFormat(FDstFormat.Format), int(FDstFormat.Frequency),
                            &SrcLayout, AVSampleFormat(Src.Format), int(Src.Frequency), 0, nullptr);
    av_channel_layout_uninit(&DstLayout);
    av_channel_layout_uninit(&SrcLayout);
    if (Alloc < 0 || !FSwrCtx) return nullptr;
    // A context that failed to initialise stays: this source format keeps giving nothing until
    // the format changes.
    if (swr_init(FSwrCtx) < 0) return nullptr;
  }
  // An uninitialised context has no usable rate to measure its delay with.
  if (!swr_is_initialized(FSwrCtx)) return nullptr;
  // Never more than the block holds.
  if (ASrcSamples > ASrcData->SampleCapacity()) ASrcSamples = ASrcData->SampleCapacity();

  const int64_t Delay = swr_get_delay(FSwrCtx, int64_t(Src.Frequency));
  const int64_t Out =
      av_rescale_rnd(Delay + int64_t(ASrcSamples), int64_t(FDstFormat.Frequency), int64_t(Src.Frequency), AV_ROUND_UP);
  if (Out <= 0 || Out > INT32_MAX) return nullptr;

  Ref<TkvAudioContextData> Dst(new TkvAudioContextData(FDstFormat));
  if (!Dst->AllocSamples(uint32_t(Out))) return nullptr;
  const int N =
      swr_convert(FSwrCtx, Dst->SwrPtr(), int(Out), const_cast<const uint8_t**>(ASrcData->SwrPtr()), int(ASrcSamples));
  if (N < 0) return nullptr;
  // FFmpeg has no size for 0 samples (it reports an error): an empty result is 0 bytes.
  Dst->SetBufferSize(N > 0 ? Dst->CalculateBufferSize(uint32_t(N), 1) : 0);
  Dst->SetSampleCapacity(uint32_t(N));
  return Dst;
}
