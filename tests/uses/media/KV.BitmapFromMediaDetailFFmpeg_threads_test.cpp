/*
 * Two threads grab a frame from different media files at the same time, each writing to its own
 * slot of shared arrays; the sizes 320 and 160 show that the results are not mixed up.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "KV.Bitmap.h"
#include "KV.BitmapFromMediaDetailFFmpeg.h"
#include "KV.FFmpeg.Dependecies.h"
#include "TestMediaFiles.h"

namespace {

TEST(KVPosterFrameThreads, TwoGrabsInParallelEachGetTheirFrame) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  const String Files[2] = {UTF8ToUTF16(lmrtest::MediaFixture("coded.mp4")),
                           UTF8ToUTF16(lmrtest::MediaFixture("h264_aac.mkv"))};
  bool Ok[2] = {};
  TkvMediaDetailInfo Info[2];
  TkvBitmap Bitmaps[2];
  {
    std::thread T[2];
    for (int I = 0; I < 2; ++I)
      T[I] = std::thread([&, I] {
        for (int Round = 0; Round < 3; ++Round)
          Ok[I] = BitmapFromMediaFile(Files[I], -1, &Bitmaps[I], acmAuto, &Info[I]);
      });
    // Both joins must come before the array ends, since destroying a joinable std::thread
    // terminates the process.
    for (std::thread& Th : T) Th.join();
  }
  EXPECT_TRUE(Ok[0]);
  EXPECT_TRUE(Ok[1]);
  EXPECT_EQ(Bitmaps[0].Width(), 320);
  EXPECT_EQ(Bitmaps[1].Width(), 160);
  EXPECT_EQ(Info[1].aStreamCount, 1);
}

}  // namespace
