#include "KV.FFmpeg.Renderer.Subpicture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

bool TkvFFmpegPlayerSubpictureRenderer::RenderPacket(AVPacket* Packet, int32_t& Result, bool, bool, bool) {
  if (!CodecCtx()) {
    Result = AVERROR(EINVAL);
    return false;
  }
  AVSubtitle Sub{};
  int32_t Got = 0;
  Result = CodecCtx()->DecodeSubtitlePacket(Packet, &Sub, &Got);
  if (Got) avsubtitle_free(&Sub);
  return Result >= 0 && Got != 0;
}
