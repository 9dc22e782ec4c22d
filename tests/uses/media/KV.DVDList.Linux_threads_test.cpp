/*
 * Checks the Linux drive list against folders and ISO images that play the part of drives. A
 * fixture prepares two drives with the same disc and two without a movie, and counts the
 * drive-change messages that reach its handle. Tests swap the drive strings in a shared, locked
 * TDrives, then either call a scan themselves or let the monitor find the change. Messages are
 * posted, so a count is right only after the queue has been drained on the test's thread.
 */
#include "KV.DVDList.Linux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KV.DVD.h"
#include "KV.MsgHandler.h"
#include "System.DateUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"
#include "TestDVDCopy.h"
#include "TestDVDDisc.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

String U(const std::string& S) { return UTF8ToUTF16(S); }

// The drives a test list sees; changed by the test, read by the list and its monitor.
class TDrives {
 public:
  explicit TDrives(std::vector<String> D) : FDrives(std::move(D)) {}
  std::vector<String> Get() {
    std::lock_guard<std::mutex> L(FLock);
    return FDrives;
  }
  // Changes only what the next scan will see; a list that already exists keeps its items until it
  // scans again.
  void Set(std::vector<String> D) {
    std::lock_guard<std::mutex> L(FLock);
    FDrives = std::move(D);
  }

 private:
  std::mutex FLock;
  std::vector<String> FDrives;
};

// Opens the scans to the tests and feeds the list from D. The callback holds D by reference, so D
// must outlive the list; each test declares it first for that reason. A PollMs of 60000 keeps
// polling out of a short test, while 50 lets the monitor find changes quickly.
class TTestList : public TkvDVDListLinux {
 public:
  TTestList(TDrives& D, int32_t PollMs) : TkvDVDListLinux([&D] { return D.Get(); }, PollMs) {}
  using TkvDVDListBase::DeviceChangeScan;
  using TkvDVDListBase::FullScan;
};

// Handling one call or message may queue another, so both queues are looked at again until neither
// has anything left.
void Drain() {
  while (CheckSynchronize(0) || TkvMsgHandler::QueuedCount() > 0) {
  }
}

class KvDVDList : public ::testing::Test {
 protected:
  void SetUp() override {
    DiscId = String(TkvDVDVideo(U(lmrtest::AuthoredDVDDisc())).DiscID());
    const std::string Copy = lmrtest::CopyVideoTS("dvdlist");
    // The copy's path ends in a slash, so the first parent_path only strips that and the second
    // steps up: /t/x/VIDEO_TS/ becomes /t/x/VIDEO_TS, then /t/x, the disc's root.
    Folder = std::filesystem::path(Copy).parent_path().parent_path().string();
    Image = lmrtest::AuthoredDVDImage();
    DataFolder = lmrtest::MakeTempDir("data-drive");
    lmrtest::WriteFileBytes(DataFolder + "/notes.txt", "no movie");
    DataImage = DataFolder + ".iso";
    ASSERT_EQ(std::system(("genisoimage -quiet -o '" + DataImage + "' '" + DataFolder + "' 2>/dev/null").c_str()), 0);
    Handle = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& M) {
      if (M->Msg() == TkvDVDListBase::DriveChangeMsg && M->wParam() == 0 && M->lParam() == 0) ++Changes;
    });
  }
  void TearDown() override {
    // Messages still queued would run a handler that uses this fixture, so they are delivered
    // before the handle goes.
    Drain();
    TkvMsgHandler::RemoveHandle(Handle);
  }

  String DiscId;
  std::string Folder, Image, DataFolder, DataImage;
  Ref<IkvMsgHandle> Handle;
  std::atomic<int> Changes{0};
};

TEST_F(KvDVDList, FoldersAndImagesAsDrivesGiveTheirDiscIds) {
  TDrives D({U(Folder), U(Image), U(DataFolder), U(DataImage)});
  TTestList List(D, 60000);
  ASSERT_EQ(DiscId.size(), 32u);
  EXPECT_EQ(List.GetSerialNumber(U(Folder)), DiscId);
  EXPECT_EQ(List.GetSerialNumber(U(Image)), DiscId);
  // An empty string means a known drive without a movie disc; "0" means a drive that is not in the
  // list.
  EXPECT_EQ(List.GetSerialNumber(U(DataFolder)), u"") << "a data folder";
  EXPECT_EQ(List.GetSerialNumber(U(DataImage)), u"") << "a data disc image";
  EXPECT_EQ(List.GetSerialNumber(u"/dev/sr9"), u"0");

  EXPECT_EQ(List.IndexOfDrive(U(Image)), 1);
  EXPECT_EQ(List.IndexOfDrive(UpperCase(U(Image))), 1) << "drives compare caselessly";
  EXPECT_EQ(List.IndexOfDrive(u"/dev/sr9"), -1);
  // The folder and the image hold the same disc, so its id is found at 0, the lower of the two
  // indexes.
  EXPECT_EQ(List.IndexOfSerialNumber(DiscId), 0);
  EXPECT_EQ(List.IndexOfSerialNumber(LowerCase(DiscId)), -1) << "disc ids compare exactly";
  EXPECT_EQ(List.GetDrive(DiscId), U(Folder)) << "the first drive holding the disc";
  EXPECT_EQ(List.GetDrive(u"0123456789ABCDEF0123456789ABCDEF"), u"");

  // The last added of equal times is the first; marking one makes it the last.
  const String First = List.LastDrive();
  EXPECT_FALSE(First.empty());
  List.SetLastDrive(UpperCase(U(DataImage)));
  EXPECT_EQ(List.LastDrive(), First) << "LastDrive is set only by its exact drive";
  // Now() counts whole milliseconds: the mark must come after the scan's times.
  for (const TDateTime T0 = Now(); Now() <= T0;) {
  }
  List.SetLastDrive(U(DataImage));
  EXPECT_EQ(List.LastDrive(), U(DataImage));
}

TEST_F(KvDVDList, AMachineWithoutDrivesHasAnEmptyList) {
  TDrives D({});
  TTestList List(D, 60000);
  EXPECT_EQ(List.LastDrive(), u"");
  EXPECT_EQ(List.GetSerialNumber(U(Folder)), u"0");
  EXPECT_EQ(List.GetDrive(DiscId), u"");
  EXPECT_EQ(List.IndexOfDrive(u""), -1);
}

TEST_F(KvDVDList, ADeviceChangeScanKeepsEmptiedDrivesDropsGoneOnesAndPostsOnce) {
  TDrives D({U(Folder), U(Image)});
  TTestList List(D, 60000);
  List.AddNotifyHandle(Handle);
  List.AddNotifyHandle(Handle);  // registered once
  const String Last = List.LastDrive();

  // The disc taken out of the first drive.
  std::filesystem::rename(Folder + "/VIDEO_TS", Folder + "/OLD_TS");
  List.DeviceChangeScan();
  EXPECT_EQ(Changes.load(), 0) << "posted, not sent";
  Drain();
  // One message for one scan, although two drives were scanned and the handle was added twice.
  EXPECT_EQ(Changes.load(), 1);
  EXPECT_EQ(List.IndexOfDrive(U(Folder)), 0) << "the drive stays";
  EXPECT_EQ(List.GetSerialNumber(U(Folder)), u"");
  EXPECT_EQ(List.GetDrive(DiscId), U(Image));
  EXPECT_EQ(List.LastDrive(), Last) << "a device-change scan keeps the items' times";

  // The second drive unplugged.
  D.Set({U(Folder)});
  // Here the drive string itself is gone, so the item is dropped and its serial number turns from
  // empty to "0".
  List.DeviceChangeScan();
  Drain();
  EXPECT_EQ(Changes.load(), 2);
  EXPECT_EQ(List.IndexOfDrive(U(Image)), -1);
  EXPECT_EQ(List.GetSerialNumber(U(Image)), u"0");

  // A plain scan posts once per drive; a removed handle gets nothing.
  List.FullScan();
  Drain();
  // Only the folder is left in the list, so one message per drive adds one: 2 becomes 3.
  EXPECT_EQ(Changes.load(), 3);
  List.RemoveNotifyHandle(Handle);
  List.DeviceChangeScan();
  Drain();
  EXPECT_EQ(Changes.load(), 3);
}

TEST_F(KvDVDList, TheMonitorRescansWhenADiscChanges) {
  TDrives D({U(Folder), U(Image)});
  TTestList List(D, 50);
  List.AddNotifyHandle(Handle);
  std::filesystem::rename(Folder + "/VIDEO_TS", Folder + "/OLD_TS");
  // At least one, not exactly one, because the monitor may scan more than once before the wait
  // looks.
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return Changes.load() >= 1; }));
  EXPECT_EQ(List.GetSerialNumber(U(Folder)), u"");

  std::filesystem::rename(Folder + "/OLD_TS", Folder + "/VIDEO_TS");
  // The counter has already passed 1, so this wait asks the list itself whether the disc is back.
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return List.GetSerialNumber(U(Folder)) == DiscId; }));
  D.Set({U(Folder)});
  ASSERT_TRUE(lmrtest::PumpUntil([&] { return List.IndexOfDrive(U(Image)) == -1; }));
}

TEST_F(KvDVDList, AntiSpinDownSwitchesTheKeepAliveThread) {
  TDrives D({U(Image)});
  TTestList List(D, 60000);
  EXPECT_FALSE(List.AntiSpinDown());
  List.SetAntiSpinDown(true);
  EXPECT_TRUE(List.AntiSpinDown());
  List.SetAntiSpinDown(false);
  EXPECT_FALSE(List.AntiSpinDown());
}

TEST_F(KvDVDList, LookupsOnAWorkerDuringScans) {
  TDrives D({U(Folder), U(Image), U(DataFolder)});
  TTestList List(D, 60000);
  std::atomic<bool> Stop{false};
  std::atomic<int> Lookups{0};
  std::thread Worker([&] {
    while (!Stop.load()) {
      const String S = List.GetSerialNumber(U(Image));
      // The image is either listed with its disc or not listed at all. An empty answer would mean
      // that a half-updated item was seen.
      EXPECT_TRUE(S == DiscId || S == u"0") << UTF16ToUTF8(S);
      (void)List.GetDrive(DiscId);
      (void)List.LastDrive();
      List.SetLastDrive(U(DataFolder));
      ++Lookups;
    }
  });
  for (int I = 0; I < 6; ++I) {
    // Even rounds take the image away and odd rounds bring it back, so round 5 ends with both
    // drives. The data folder is gone from the first round on, which makes the worker mark a drive
    // that is no longer listed.
    D.Set(I % 2 ? std::vector<String>{U(Folder), U(Image)} : std::vector<String>{U(Folder)});
    List.DeviceChangeScan();
    List.SetAntiSpinDown(I % 2 == 0);
  }
  // The scans may finish before the worker has really begun; this makes sure that lookups took
  // place.
  ASSERT_TRUE(lmrtest::WaitUntil([&] { return Lookups.load() > 10; }));
  Stop = true;
  // The worker uses List and D by reference, so it must end before they are destroyed.
  Worker.join();
}

TEST_F(KvDVDList, TheSystemsDrivesAndTheUdevMonitor) {
  // The machine's own drives: usually none on a build machine.
  TkvDVDListLinux List;
  // With no drives the loop has no rounds, and the test then only shows that the list can be built
  // and destroyed.
  for (const String& Drive : List.GetDVDDriveStrings()) EXPECT_NE(List.IndexOfDrive(Drive), -1);
  if (!List.UdevListening()) GTEST_SKIP() << "no udev daemon runs here: disc changes are found by polling only";
  EXPECT_TRUE(List.UdevListening());
}

}  // namespace
