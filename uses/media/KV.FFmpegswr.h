// TkvFFmpegswr converts sample blocks of whatever format they arrive in into one fixed
// destination format (sample format, rate and channel layout) through swresample. It keeps one
// resampler context and rebuilds it only when the source's sample format, rate or channel count
// change, so a stream of blocks is converted continuously with the resampler's delay carried
// from block to block. Samples the resampler holds back come out with later calls; nothing
// flushes them at the end of a stream. No lock: one thread uses one converter.
#pragma once

#include <cstdint>

#include "KV.AudioContext.Intf.h"
#include "System.h"

struct SwrContext;

class TkvFFmpegswr : public TObject {
 public:
  // No context yet: the first conversion builds it.
  explicit TkvFFmpegswr(const TkvAudioContextFormat& AFormat);
  ~TkvFFmpegswr() override;

  // Converts the first ASrcSamples samples of ASrcData (at most its SampleCapacity) into a new
  // block of the destination format that owns its samples; nullptr when the context cannot be
  // built for the source's format, the output cannot be allocated, the conversion fails or there
  // is nothing to put out. Nothing is raised or logged.
  Ref<IkvAudioContextData> ScaleAudio(const Ref<IkvAudioContextData>& ASrcData, uint32_t ASrcSamples);

  TkvAudioContextFormat DstFormat() const { return FDstFormat; }

 private:
  SwrContext* FSwrCtx = nullptr;
  TkvAudioContextFormat FDstFormat;
  TkvAudioContextFormat FLastFormat;
};
