// Test support: a media player as its stream renderers see it. Real events; the media clock is
// HighResTickCountUS from where the host was made (so a test clock drives it); settable answers;
// a record of the calls the renderers make.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "KV.EventObj.h"
#include "KV.FFmpeg.Renderer.Base.h"
#include "KV.HighResTickCount.h"
#include "KV.MediaUtils.h"
#include "System.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace lmrtest {

class TTestRendererHost : public TObject, public TkvFFmpegRendererHost {
 public:
  TTestRendererHost() : Start(HighResTickCountUS()) {}

  int64_t CurrentPosition() override { return HighResTickCountUS() - Start + Offset.load(); }
  int64_t ActualEndPos() override { return EndPos.load(); }
  // Positions count from the stream's first timestamp.
  int64_t StreamTimeToPosition(const AVStream* Stream, int64_t Timestamp) override {
    const int64_t From = Stream->start_time == AV_NOPTS_VALUE ? 0 : Stream->start_time;
    return av_rescale_q(Timestamp - From, Stream->time_base, AV_TIME_BASE_Q);
  }
  int64_t FileDuration() override { return Duration.load(); }
  bool CanPreLoad() override { return PreLoad.load(); }
  bool WantSeekTarget() override { return SeekTarget.load(); }
  // As the player does: every renderer's playing event follows.
  void UpdateSeekTargetEvent() override {
    ++SeekTargetEventUpdates;
    std::lock_guard<std::mutex> L(RenderersLock);
    for (TkvFFmpegPlayerBaseRenderer* R : Renderers) R->UpdatePlayingEvent();
  }
  void UpdateWantEOFEvent() override { ++WantEOFEventUpdates; }
  bool AllowResync() override { return Resync.load(); }
  Ref<IkvEventObj> DequeueEvent() override { return Dequeue; }
  Ref<IkvEventObj> WantResyncEvent() override { return WantResync; }
  Ref<IkvEventObj> WantSeekEvent() override { return WantSeek; }
  Ref<IkvEventObj> InSeekingEvent() override { return InSeeking; }
  Ref<IkvEventObj> OnSeekTargetEvent() override { return OnSeekTarget; }
  int32_t ActualVolume() override { return Volume.load(); }
  double PlaybackSpeed() override { return Speed.load(); }
  double AudioPitch() override { return Pitch.load(); }
  double SemiToneOffset() override { return SemiTones.load(); }
  void SetRendererPosition(int64_t Value) override {
    ++RendererPositions;
    SetPosition(Value);
  }
  Ref<IkvContext> RenderContext() override { return Context; }
  TkvSafeIntf<IkvTexture>& VideoTexture() override { return Texture; }
  bool PersistVideoProperties() override { return PersistVideo.load(); }
  bool VideoFlip() override { return Flip.load(); }
  void FrameUpdated() override { ++FramesUpdated; }

  // The renderers whose events UpdateSeekTargetEvent recomputes; Detach before one goes.
  void Attach(TkvFFmpegPlayerBaseRenderer* R) {
    std::lock_guard<std::mutex> L(RenderersLock);
    Renderers.push_back(R);
  }
  void Detach(TkvFFmpegPlayerBaseRenderer* R) {
    std::lock_guard<std::mutex> L(RenderersLock);
    Renderers.erase(std::remove(Renderers.begin(), Renderers.end(), R), Renderers.end());
  }

  // Moves the media clock so that it reads Position now.
  void SetPosition(int64_t Position) { Offset = Position - (HighResTickCountUS() - Start); }

  const int64_t Start;
  std::atomic<int64_t> Offset{0};
  std::atomic<int64_t> EndPos{INT64_MAX / 2};
  std::atomic<int64_t> Duration{NoMediaTime};
  std::atomic<bool> PreLoad{false};
  std::atomic<bool> SeekTarget{false};
  std::atomic<bool> Resync{true};
  std::atomic<int> SeekTargetEventUpdates{0};
  std::atomic<int> WantEOFEventUpdates{0};
  std::atomic<int32_t> Volume{100};
  std::atomic<double> Speed{1.0};
  std::atomic<double> Pitch{1.0};
  std::atomic<double> SemiTones{0.0};
  std::atomic<int> RendererPositions{0};
  Ref<IkvContext> Context;  // set before the renderers run
  TkvSafeIntf<IkvTexture> Texture;
  std::atomic<bool> PersistVideo{false};
  std::atomic<bool> Flip{false};
  std::atomic<int> FramesUpdated{0};
  std::mutex RenderersLock;  // guards Renderers
  std::vector<TkvFFmpegPlayerBaseRenderer*> Renderers;
  const Ref<IkvEventObj> Dequeue{new TkvEventObj(false)};
  const Ref<IkvEventObj> WantResync{new TkvEventObj(false)};
  const Ref<IkvEventObj> WantSeek{new TkvEventObj(false)};
  const Ref<IkvEventObj> InSeeking{new TkvEventObj(false)};
  const Ref<IkvEventObj> OnSeekTarget{new TkvEventObj(false)};
};

}  // namespace lmrtest
