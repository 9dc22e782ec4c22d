// Test support for getting started: a recording stand-in of the cloud browser (a layout the
// window owns, which records how it was set up and lets the test play the page's part) and a
// cloud front that makes it and fetches the welcome page as the test says.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "FMX.Layouts.h"
#include "LM.Main.Fronts.h"

namespace lmrtest {

class TRecordingBrowser : public TLayout, public IlmCloudBrowser {
 public:
  explicit TRecordingBrowser(TComponent* AOwner, bool* Destroyed) : TLayout(AOwner), FDestroyed(Destroyed) {}
  ~TRecordingBrowser() override {
    if (FDestroyed) *FDestroyed = true;
  }
  TControl* Control() override { return this; }
  void SetDefaultBackgroundTransparent(bool Value) override { Transparent = Value; }
  void SetContextMenuEnabled(bool Value) override { ContextMenu = Value; }
  void SetStatusBarEnabled(bool Value) override { StatusBar = Value; }
  void SetOnWebMessage(std::function<void(const String&)> Handler) override { OnWebMessage = std::move(Handler); }
  void SetOnPreferredSize(std::function<void(int32_t, int32_t)> Handler) override {
    OnPreferredSize = std::move(Handler);
  }
  void SetOnCloseRequest(std::function<void()> Handler) override { OnCloseRequest = std::move(Handler); }
  void Navigate(const String& URL) override { Navigated.push_back(URL); }
  void SetFocus() override { ++Focused; }

  bool Transparent = false;
  bool ContextMenu = true;
  bool StatusBar = true;
  std::vector<String> Navigated;
  int32_t Focused = 0;
  std::function<void(const String&)> OnWebMessage;
  std::function<void(int32_t, int32_t)> OnPreferredSize;
  std::function<void()> OnCloseRequest;

 private:
  bool* FDestroyed;
};

class TOnboardingCloudFront : public IlmCloudFront {
 public:
  void Init() override {}
  void StartFileDownloads(std::function<void()>) override {}
  void AbortTransfers() override {}
  void SetPopupClosedHook(std::function<void()>) override {}
  void CloseDB() override {}
  void InitWebBrowser() override {}
  void StopWebBrowser() override {}
  String WebBaseAddress() override { return String(); }
  IlmCloudBrowser* CreateBrowser(TComponent* Owner) override {
    if (!WithBrowser) return nullptr;
    BrowserDestroyed = false;
    Browser = new TRecordingBrowser(Owner, &BrowserDestroyed);
    return Browser;
  }
  // On the refresh's thread.
  bool UpdateFile(const String& RemoteURL, const String& LocalFile, const Ref<IkvEventObj>& Abort) override {
    {
      std::lock_guard<std::mutex> L(Lock);
      Remote = RemoteURL;
      Local = LocalFile;
    }
    Updates.fetch_add(1);
    if (Fetch) return Fetch(LocalFile, Abort);
    return false;
  }

  bool WithBrowser = true;
  TRecordingBrowser* Browser = nullptr;
  bool BrowserDestroyed = false;
  // Set before the refresh starts; runs on the refresh's thread.
  std::function<bool(const String& LocalFile, const Ref<IkvEventObj>& Abort)> Fetch;
  std::mutex Lock;
  String Remote, Local;
  std::atomic<int32_t> Updates{0};
};

}  // namespace lmrtest
