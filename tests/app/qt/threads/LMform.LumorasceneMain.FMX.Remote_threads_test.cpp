// Remote control switched on and off while slide pictures arrive: the shared show controller
// builds pictures on its thumbnail thread and a second thread hands one in every millisecond
// as that thread does, while the main thread switches remote control on and off, the server's
// client list changes, and at last the window closes with pictures still arriving. The
// picture path touches no state of the window; the delegate copies under its own lock.
#include "LMform.LumorasceneMain.FMX.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <thread>

#include "../RemoteFixture.h"
#include "KV.Bitmap.h"
#include "LM.ShowControllerShared.FMX.h"
#include "LM.SlideThumbnailBuilder.h"

namespace {

using lmrtest::RunUntil;
using MainWindowRemoteThreads = lmrtest::RemoteTest;

TEST_F(MainWindowRemoteThreads, PicturesArriveWhileRemoteControlSwitchesAndTheWindowCloses) {
  TkvPresentation* Song = MakeSong(u"Song A", 3);
  Song->Setdbid(41);
  Form->SetGoLiveContext(glcResource);
  Form->GoLivePresentation(Song, false, false, false);
  TkvPresentation* Held = Form->ShowControllerShared()->Presentation();
  ASSERT_NE(Held, nullptr);
  const int64_t Slide = Held->Slides(0)->RowID();
  Remote->WantsLivePreview = true;

  std::atomic<bool> Stop{false};
  std::atomic<int> HandedIn{0};
  std::thread Pictures([&] {
    while (!Stop) {
      TkvSlideThumbnailInfo Info;
      Info.PresRowID = 41;
      Info.SlideRowID = Slide;
      Info.Image()->SetSize(16, 9);
      Info.Image()->Clear(0xFF2040A0);
      Form->OnLiveSharedThreadNewImage(nullptr, &Info);
      ++HandedIn;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  for (int32_t I = 0; I < 100; ++I) {
    Form->SetRemoteControlActive(I % 2 == 0);
    if (I % 25 == 0) Form->SetRemoteControlEnabled(I % 50 != 0);
    if (I % 7 == 0) {
      Remote->Connected = I % 3;
      Remote->ChangeRevision = I;
      Form->RemoteServerChanged();
    }
    // Now and then a picture the shared controller has to build on its thread.
    if (I % 20 == 0) Form->RemoteGetSlideImageByRowID(rsrtLive, 41, Slide, 0, 400 + I);
    ASSERT_EQ(Remote->LockDepth, 0);
    ASSERT_EQ(Form->LockSlideSelector_LiveSelChange(), 0);
    QCoreApplication::processEvents();
    CheckSynchronize();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  EXPECT_GT(HandedIn.load(), 0);
  EXPECT_GT(Remote->TakeImages().size(), 0u) << "pictures reached the delegate";

  // The window closes (the delegate goes, then the shared controller) while pictures arrive.
  Form->SetRemoteControlActive(true);
  Form->Close();
  ASSERT_TRUE(Form->Closed());
  // (The default song theme went with the window's shutdown.)
  Slot = nullptr;
  EXPECT_FALSE(Remote->HasDelegate());
  (void)Remote->TakeImages();
  const int AtClose = HandedIn;
  EXPECT_TRUE(RunUntil([&] { return HandedIn >= AtClose + 20; }, 20000));
  Stop = true;
  Pictures.join();
  EXPECT_EQ(Remote->ImageCount(), 0u) << "nothing is queued once the delegate has gone";
}

}  // namespace
