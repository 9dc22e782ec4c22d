// Test support for the main window's remote control: a remote-control front that stands for
// the server and its delegate and records what the window tells it, with a server whose
// clients, revisions and availability a test sets; and the going-live window made with it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "GoLiveFixture.h"
#include "KV.Bitmap.h"
#include "LM.Main.Fronts.h"

namespace lmrtest {

// The delegate copies the pictures it is handed (on any thread) and keeps the answers; the
// server is "available" (it would listen when switched on) unless a test says otherwise.
class TRecordingRemoteDelegate : public TRecordingRemoteFront {
 public:
  struct TImage {
    TkvRSRecordType RecType;
    int64_t PresRowID, SlideRowID;
    int32_t Width, Height;
    std::shared_ptr<TkvBitmap> Copy;
  };

  bool CreateDelegate(IkvMain* Main) override {
    std::lock_guard<std::mutex> G(FLock);
    FMain = Main;
    FHasDelegate = true;
    return true;
  }
  void FreeDelegate() override {
    std::lock_guard<std::mutex> G(FLock);
    FHasDelegate = false;
    FWish = false;
    FMain = nullptr;
  }
  bool HasDelegate() override {
    std::lock_guard<std::mutex> G(FLock);
    return FHasDelegate;
  }
  bool Active() override {
    std::lock_guard<std::mutex> G(FLock);
    return FHasDelegate && FWish && ServerAvailable;
  }
  void SetActive(bool Value) override {
    std::lock_guard<std::mutex> G(FLock);
    FWish = Value;
    ++SetActiveCalls;
  }
  int32_t ClientCount() override {
    EXPECT_GT(LockDepth, 0) << "the server's counts are read under its lock";
    return Connected;
  }
  void Lock() override { ++LockDepth; }
  void UnLock() override {
    EXPECT_GT(LockDepth, 0);
    --LockDepth;
  }
  void SetDisplayName(const String& Value) override { DisplayName = Value; }
  int32_t NonPairedCount() override {
    EXPECT_GT(LockDepth, 0);
    return NonPaired;
  }
  int64_t ChangeRev() override {
    EXPECT_GT(LockDepth, 0);
    return ChangeRevision;
  }
  int64_t NonPairedRev() override {
    EXPECT_GT(LockDepth, 0);
    return NonPairedRevision;
  }
  bool LivePreview() override { return WantsLivePreview; }
  void SetClearScreen(bool Value) override { ClearScreens.push_back(Value); }
  void UpdateSlideImage(TkvRSRecordType RecType, int64_t PresRowID, int64_t SlideRowID, int32_t Width, int32_t Height,
                        TkvBitmap* Bitmap) override {
    ASSERT_NE(Bitmap, nullptr);
    std::shared_ptr<TkvBitmap> Copy = TkvBitmap::CreateBitmap(btSafe);
    Copy->Assign(Bitmap);
    std::lock_guard<std::mutex> G(FLock);
    // A delegate that has gone queues nothing.
    if (!FHasDelegate) return;
    Images.push_back({RecType, PresRowID, SlideRowID, Width, Height, std::move(Copy)});
  }
  void UpdateSlideInfo(const TkvRSSlideInfo& Info) override { Answers.push_back({true, Info}); }
  void SlideInfoError(const TkvRSSlideInfo& Info) override { Answers.push_back({false, Info}); }

  std::vector<TImage> TakeImages() {
    std::lock_guard<std::mutex> G(FLock);
    std::vector<TImage> R;
    R.swap(Images);
    return R;
  }
  size_t ImageCount() {
    std::lock_guard<std::mutex> G(FLock);
    return Images.size();
  }
  IkvMain* Main() {
    std::lock_guard<std::mutex> G(FLock);
    return FMain;
  }

  // The server as a test sets it (main thread).
  std::atomic<bool> ServerAvailable{true};
  int32_t Connected = 0;
  int32_t NonPaired = 0;
  int64_t ChangeRevision = 0;
  int64_t NonPairedRevision = 0;
  bool WantsLivePreview = false;
  // What the window did.
  int32_t LockDepth = 0;
  int32_t SetActiveCalls = 0;
  String DisplayName;
  std::vector<bool> ClearScreens;
  struct TAnswer {
    bool Found;
    TkvRSSlideInfo Info;
  };
  std::vector<TAnswer> Answers;

 private:
  // FLock guards the delegate's switch and the pictures (the thumbnail thread hands them in).
  std::mutex FLock;
  bool FHasDelegate = false;
  bool FWish = false;
  IkvMain* FMain = nullptr;
  std::vector<TImage> Images;
};

// The going-live window made with the recording delegate.
class RemoteTest : public GoLiveTest {
 protected:
  std::unique_ptr<IlmRemoteControlFront> MakeRemoteFront() override {
    auto R = std::make_unique<TRecordingRemoteDelegate>();
    Remote = R.get();
    return R;
  }
  TRecordingRemoteDelegate* Remote = nullptr;
};

}  // namespace lmrtest
