// TkvFFmpegPlayerSubpictureRenderer: the media player's renderer of the subtitle stream. Only the
// DVD decoder gives a subtitle stream; without one the renderer is never valid. Decoded subtitles
// are let go: showing them comes with the DVD playback.
#pragma once

#include "KV.FFmpeg.Renderer.Base.h"

class TkvFFmpegPlayerSubpictureRenderer : public TkvFFmpegPlayerBaseRenderer {
 public:
  ~TkvFFmpegPlayerSubpictureRenderer() override { DeInitBasicInfo(); }

 protected:
  // Decodes the subtitle packet; true when a subtitle came out (and was let go).
  bool RenderPacket(AVPacket* Packet, int32_t& Result, bool Timed, bool InSeekTarget, bool WantFrame) override;
};
