// Device messages arriving while a feed prepares, starts and stops on the controller's prepare
// thread: the inputs' property notices and the registry's device-list notices are handled on the
// main thread under the same locks, in the same order (data, then the registry's input lock), so
// every pass ends, the input lock is given back each time and the feed keeps its devices.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "FeedTestDevices.h"
#include "KV.ImageList.h"
#include "LM.MediaKindNames.h"
#include "LM.SlideElementFeed.h"
#include "ModelTestSupport.h"
#include "System.Thread.h"
#include "TestShowController.h"
#include "TestWait.h"

TEST(FeedDataThreads, DeviceMessagesDuringAFeedsPrepareStartAndStop) {
  lmrtest::TTestRenderer Renderer;
  ASSERT_TRUE(Renderer.FContext);
  auto IconOwner = std::make_unique<TComponent>(nullptr);
  CreateFeedIconCollections(IconOwner.get());
  Ref<lmrtest::TFakeRegistry> Registry(new lmrtest::TFakeRegistry);
  Ref<lmrtest::TFakeDevice> Cam = Registry->Add(u"cam");
  Registry->Add(u"mic");
  RegisterDeviceRegistry(Registry);
  {
    lmrtest::TModelController Controller(&Renderer);
    Controller.SetSizes(160, 90);
    Controller.FDisplayMode = dmLive;
    TkvFeedResource Resource;
    Resource.SetVideoDeviceID(u"cam");
    Resource.SetAudioDeviceID(u"mic");
    auto D = std::make_unique<TkvFeedResourceData>(Controller.ResourceDataList());
    int32_t Pass = 0;
    Controller.OnPrepare = [&] {
      switch (Pass++ % 4) {
        case 0: D->Assign(&Resource); break;
        case 1: D->Prepare(true, nullptr, &Resource); break;
        case 2: D->StopFeed(); break;
        default: D->PreparePlay(true); break;
      }
    };
    constexpr int32_t Passes = 200;
    std::atomic<bool> PassesDone{false};
    std::thread Preparer([&] {
      for (int32_t I = 0; I < Passes; ++I) EXPECT_TRUE(Controller.PrepareOnce());
      PassesDone = true;
    });
    std::atomic<bool> StopDevices{false};
    std::thread DeviceSide([&] {
      for (int32_t I = 0; !StopDevices.load(); ++I) {
        // Kept to a short queue, so that the notices interleave with the passes.
        if (TkvMsgHandler::QueuedCount() > 50) {
          std::this_thread::yield();
          continue;
        }
        if (Ref<lmrtest::TFakeVideoInput> V = Cam->LastVideo()) V->DevicePropsChange(I % 5);
        Registry->DevicesChanged();
        std::this_thread::yield();
      }
    });
    // The main thread delivers the messages as they come.
    while (!PassesDone.load()) CheckSynchronize(1);
    StopDevices = true;
    DeviceSide.join();
    Preparer.join();
    Controller.OnPrepare = nullptr;
    while (CheckSynchronize()) {
    }
    EXPECT_EQ(Registry->InputLocks.load(), 0);
    EXPECT_EQ(D->VideoDeviceID(), u"cam");
    EXPECT_EQ(D->AudioDeviceID(), u"mic");
    EXPECT_TRUE(D->FeedRunning()) << "the last pass started the feed";
    EXPECT_TRUE(D->VideoDeviceFound());
    EXPECT_TRUE(D->AudioDeviceFound());
    EXPECT_FALSE(D->DeviceAquireErrored());
    Controller.OnPrepare = [&] { D.reset(); };
    EXPECT_TRUE(Controller.PrepareOnce());
    Controller.OnPrepare = nullptr;
    while (CheckSynchronize()) {
    }
  }
  RegisterDeviceRegistry(nullptr);
  IconOwner.reset();
  WatchFeedIcons();
}
