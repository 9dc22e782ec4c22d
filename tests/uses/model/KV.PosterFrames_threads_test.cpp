#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KV.Bitmap.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.PosterFrames.h"
#include "TestMediaFiles.h"
#include "TestProcess.h"
#include "TestRoot.h"

namespace {

// Two processes that ask for the frame of one uid at the same moment each get the picture,
// and the cache ends with one whole file under its final name (the uid's lock file lets one
// make it at a time; the frame is renamed into place).
TEST(KVPosterFramesProcesses, TwoProcessesMakingOneFrameLeaveOneWholeFile) {
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  const std::string Media = lmrtest::MediaFixture("coded.mp4");
  ASSERT_FALSE(Media.empty());
  const std::string Dir = lmrtest::MakeTempDir("pfproc");
  const String Path = UTF8ToUTF16(Dir + "/");
  for (int Round = 0; Round < 4; ++Round) {
    SCOPED_TRACE("round " + std::to_string(Round));
    TkvPosterFrames::DeletePosterFrame(Path, u"both");
    lmrtest::TPipe Go[2];
    pid_t Child[2];
    for (int I = 0; I < 2; ++I)
      Child[I] = lmrtest::ForkChild([&, I] {
        if (Go[I].Receive() != 'g') return 2;
        std::unique_ptr<TkvBitmap> B;
        TkvMediaDetailInfo Info;
        TkvPosterFrames::GetPosterFrame(Path, UTF8ToUTF16(Media), u"both", -1, B, acmAuto, &Info);
        return B && B->Width() == 320 && B->Height() == 240 && Info.Width == 320 && Info.vStreamCount == 1 ? 0 : 1;
      });
    Go[0].Send('g');
    Go[1].Send('g');
    EXPECT_EQ(lmrtest::WaitChild(Child[0]), 0);
    EXPECT_EQ(lmrtest::WaitChild(Child[1]), 0);

    std::vector<std::string> Frames;
    for (const auto& E : std::filesystem::directory_iterator(Dir)) Frames.push_back(E.path().filename().string());
    ASSERT_EQ(Frames.size(), 1u) << "no lock file, no half-written picture left";
    TkvMediaDetailInfo Info;
    EXPECT_TRUE(ParsePosterFrameName(UTF8ToUTF16(Frames[0]), Info)) << Frames[0];
    EXPECT_EQ(Info.Width, 320);
    TkvBitmap Stored;
    EXPECT_NO_THROW(Stored.LoadFromFile(UTF8ToUTF16(Dir + "/" + Frames[0])));
    EXPECT_EQ(Stored.Width(), 320);
    EXPECT_EQ(Stored.Height(), 240);
  }
}

}  // namespace
