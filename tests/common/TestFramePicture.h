// Test support: writes a decoded FFmpeg picture as a PNG into the build folder, beside the
// test program, for a person to look at (converted to opaque BGRA by swscale).
#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FMX.Codecs.h"
#include "FMX.Types.h"

namespace lmrtest {

inline void SaveFramePicture(const AVFrame* F, const std::string& Name) {
  SwsContext* Sws = sws_getContext(F->width, F->height, static_cast<AVPixelFormat>(F->format), F->width, F->height,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  ASSERT_TRUE(Sws);
  std::vector<uint8_t> Pixels(size_t(F->width) * F->height * 4);
  uint8_t* Dst[4] = {Pixels.data(), nullptr, nullptr, nullptr};
  int DstPitch[4] = {F->width * 4, 0, 0, 0};
  sws_scale(Sws, F->data, F->linesize, 0, F->height, Dst, DstPitch);
  sws_freeContext(Sws);
  for (size_t I = 3; I < Pixels.size(); I += 4) Pixels[I] = 255;
  TBitmapData Data(F->width, F->height, TPixelFormat::BGRA);
  Data.Data = Pixels.data();
  Data.Pitch = F->width * 4;
  const std::string Path = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / Name).string();
  EXPECT_TRUE(TBitmapCodecManager::SaveToFile(UTF8ToUTF16(Path), Data)) << Path;
}

}  // namespace lmrtest
