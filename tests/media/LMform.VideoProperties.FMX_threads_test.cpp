// The media properties dialog under load (the class library's fake platform, GL on llvmpipe):
// the dialog seeks again and again and is closed while the player's threads set the frame
// event it waits on. Nothing may race, and nothing may call into the freed dialog.
#include "LMform.VideoProperties.FMX.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../common/TestMediaFiles.h"
#include "../common/TestMediaLibrary.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.VideoPlayerWrapper.h"
#include "LM.SlideElementVideo.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "System.Classes.h"

using namespace lmrtest;
using namespace lmrtest::media_detail;

namespace {

constexpr int64_t Second = 10000000;

TEST(VideoPropertiesThreads, SeeksAndCloseWhilePlayerThreadsSetTheFrameEvent) {
  ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  StartContextDX9();
  StartContextDX9Host();
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  TFakePlatform Platform;
  TMediaLibrary Lib;
  const String Data = IncludeTrailingPathDelimiter(Lib.FM->DataPath());
  ASSERT_TRUE(TlmDatabase::CreateDB(4, Data + u"MediaKeys.db", u""));
  const std::string Src = FixtureOnce("ten_seconds.mp4", Join({Pattern("160x120", 25, "10"), H264, {"-f", "mp4"}}));
  ASSERT_FALSE(Src.empty());
  std::filesystem::copy_file(Src, TMediaLibrary::In(Lib.FM->ResVideoPath(), "ten.mp4"),
                             std::filesystem::copy_options::overwrite_existing);
  Lib.AddMedia(1, mtVideo, Lib.FM->ResVideoPath(), u"ten.mp4", 160, 120);

  for (int Round = 0; Round < 3; ++Round) {
    SCOPED_TRACE(Round);
    TkvFileSelector Selector(nullptr);
    Selector.Init(String(), Data, String(), {mtVideo});
    Selector.RefreshDataInline(nullptr);
    Selector.SetSelectedIndex(Selector.DataSource()->GetIndex(1));
    auto Form = std::unique_ptr<TForm_VideoProperties>(
        TForm_VideoProperties::Create(nullptr, TRect(0, 0, 320, 180), &Selector, nullptr));
    Form->SetBoundsF(0, 0, 900, 560);
    Form->Show();
    Form->PaintRects({TRectF(0, 0, 900, 560)});
    const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Form->Resource() && std::chrono::steady_clock::now() < GiveUp) CheckSynchronize(10);
    ASSERT_NE(Form->VideoData(), nullptr);
    ASSERT_TRUE(Form->Playing());
    // Seeks through the edits, each waiting for the frame the player's threads report.
    for (int I = 0; I < 12; ++I) {
      Form->HMSFEdit_StartEnter(nullptr);
      Form->HMSFEdit_Start->SetMediaTimeNoChange((I % 8) * Second);
      uint16_t Enter = 13;
      char16_t Ch = 0;
      Form->HMSFEdit_StartKeyDown(nullptr, Enter, Ch, {});
      Form->HMSFEdit_StartExit(nullptr);
      CheckSynchronize(0);
    }
    // Closed while it plays on.
    Form->VideoData()->VideoPlayer()->Pause(false);
    Form->Hide();
    Form.reset();
    for (int I = 0; I < 20; ++I) CheckSynchronize(5);
  }
}

}  // namespace
