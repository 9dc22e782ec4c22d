// The DVD clip editor under load (the class library's fake platform, GL on llvmpipe, the
// authored disc's ISO image as the drive): the disc changes chains again and again, so that
// its decode thread reports segments and prohibited operations, and the editor is closed and
// freed while reports are still queued for the main thread. Nothing may race, and no report
// may reach the freed editor.
#include "LMform.DVDEditor.FMX.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "../common/TestDVDDisc.h"
#include "../common/TestMediaLibrary.h"
#include "../platform/gpu/GpuTestSupport.h"
#include "FMX.Platform.Fakes.h"
#include "KV.Context.DX9.Host.h"
#include "KV.Context.DX9.h"
#include "KV.DVDList.Linux.h"
#include "KV.FFmpeg.Dependecies.h"
#include "KV.VideoPlayerWrapper.h"
#include "LM.PresentationsLoader.h"
#include "LM.SlideElementVideo.h"
#include "LMctrl.FileSelector.FMX.h"
#include "LMctrl.PresentationWin.FMX.h"
#include "System.Classes.h"

using namespace lmrtest;

namespace {

bool PumpUntil(const std::function<bool()>& Done, int Seconds = 20) {
  const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > GiveUp) return false;
    CheckSynchronize(10);
  }
  return true;
}

TEST(DVDEditorThreads, ClosedWhileTheDiscReportsSegments) {
  ASSERT_NE(gputest::SoftwareDisplay(), nullptr) << TGpuDisplay::Error();
  StartContextDX9();
  StartContextDX9Host();
  ASSERT_TRUE(TkvFFmpegDependecies::Load());
  InitPresentationsLoader();
  TFakePlatform Platform;
  const String Image = UTF8ToUTF16(AuthoredDVDImage());
  TkvDVDListLinux List([Image] { return std::vector<String>{Image}; }, 60000);
  TkvVideoResourceData::SetDVDList(&List);
  {
    TMediaLibrary Lib;
    const String Data = IncludeTrailingPathDelimiter(Lib.FM->DataPath());
    ASSERT_TRUE(TlmDatabase::CreateDB(4, Data + u"MediaKeys.db", u""));
    for (int Round = 0; Round < 3; ++Round) {
      SCOPED_TRACE(Round);
      TkvFileSelector Selector(nullptr);
      Selector.Init(String(), Data, String(), {mtDVD});
      Selector.RefreshDataInline(nullptr);
      auto Form = std::unique_ptr<TForm_DVDEditor>(
          TForm_DVDEditor::Create(nullptr, TRect(0, 0, 320, 180), &Selector, false, nullptr));
      Form->SetBoundsF(0, 0, 1000, 560);
      Form->Show();
      Form->PaintRects({TRectF(0, 0, 1000, 560)});
      ASSERT_TRUE(PumpUntil([&] { return Form->DVDResourceData() && !Form->PrepareNotifyPending(); }));
      ASSERT_TRUE(Form->Playing());
      TkvVideoResourceData* D = Form->DVDResourceData();
      // The player's answers under the data lock, as the controller's threads use it.
      const auto Locked = [D](auto Call) {
        D->Lock();
        const auto Result = Call(D->VideoPlayer());
        D->UnLock();
        return Result;
      };
      // Chains change on the disc's thread; the main thread takes some reports, not all.
      for (int I = 0; I < 6; ++I) {
        const int32_t Title = 1 + I % 2;
        ASSERT_TRUE(PumpUntil([&] { return Locked([&](TkvVideoPlayerWrapper* P) { return P->DVDSetTitle(Title); }); }));
        ASSERT_TRUE(PumpUntil([&] { return Locked([](TkvVideoPlayerWrapper* P) { return P->DVDTitle(); }) == Title; }));
        CheckSynchronize(0);
      }
      // The last change's reports are queued while the editor goes.
      Locked([](TkvVideoPlayerWrapper* P) { return P->DVDSetTitle(1); });
      std::this_thread::sleep_for(std::chrono::milliseconds(50 + 40 * Round));
      Form->Hide();
      Form.reset();
      for (int I = 0; I < 40; ++I) CheckSynchronize(5);
    }
  }
  TkvVideoResourceData::SetDVDList(nullptr);
}

}  // namespace
