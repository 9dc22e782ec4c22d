#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "KV.Bitmap.h"
#include "KV.BitmapFromMediaDetailFFmpeg.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.FFmpeg.Player.h"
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
    for (std::thread& Th : T) Th.join();
  }
  EXPECT_TRUE(Ok[0]);
  EXPECT_TRUE(Ok[1]);
  EXPECT_EQ(Bitmaps[0].Width(), 320);
  EXPECT_EQ(Bitmaps[1].Width(), 160);
  EXPECT_EQ(Info[1].aStreamCount, 1);
}

// The threads of this process now.
size_t ThreadCount() {
  size_t N = 0;
  std::error_code E;
  for (std::filesystem::directory_iterator It("/proc/self/task", E), End; !E && It != End; It.increment(E)) ++N;
  return N;
}

TEST(KVPosterFrameThreads, AnInformationOpenStartsNoRendererThreads) {
  // A player opened for information that reads pictures at three places holds its
  // demultiplexing thread and no more; the renderers' threads come with playback.
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  for (const lmrtest::TMediaFixture& F : lmrtest::MediaFixtures()) {
    SCOPED_TRACE(F.Name);
    const String File = UTF8ToUTF16(lmrtest::MediaFixture(F.Name));
    const size_t Before = ThreadCount();
    TkvFFmpegPlayer Info;
    Info.SetDisableAudio(true);
    ASSERT_TRUE(Info.OpenFileInfoOnly(File));
    if (Info.VideoStreamCount() == 0) continue;
    ASSERT_TRUE(Info.InitInfoReader());
    for (const int64_t Pos : {int64_t(0), Info.Duration() / 3, Info.Duration() * 2 / 3}) {
      TkvBitmap B;
      (void)Info.GetBitmapAtPos(&B, Pos, false);
      EXPECT_FALSE(B.IsEmpty()) << Pos;
    }
    const size_t Read = ThreadCount();
    EXPECT_LE(Read, Before + 1);
    ASSERT_TRUE(Info.InitPlayerNoStart());
    EXPECT_GT(ThreadCount(), Read);
  }
}

}  // namespace
