// Test support: a concrete show controller on the model's controller base. Every operation the
// output subsystem gives a body is recorded here with the thread that called it, so that a test
// can ask which notifications the model sent, in which order and from where.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LM.ShowControllerBase.h"

namespace lmrtest {

struct TTestControllerCall {
  std::string Name;
  std::thread::id Thread;
};

class TTestShowController : public TkvShowControllerBase {
 public:
  TTestShowController() = default;

  // Makes Master (or nil) this controller's master: its lock becomes the master's.
  void SetMaster(TTestShowController* Master) { FMasterShowController = Master; }

  // The calls recorded so far, in order.
  std::vector<TTestControllerCall> Calls() const;
  // The names alone, in order.
  std::vector<std::string> CallNames() const;
  void ClearCalls();

  TRect OutputSize() override { return FOutputSize; }
  void SetOutputSize(const TRect& Value) override;
  TRect TargetSize() override { return FTargetSize; }
  TRect ActualTargetSize() override { return FActualTargetSize; }
  float Zoom() override { return FZoom; }
  float OutputScale() override { return 1; }

  void RepaintIfSlideChanged() override { Record("RepaintIfSlideChanged"); }
  void SlideUpdated() override { Record("SlideUpdated"); }
  void SelectionChanged() override { Record("SelectionChanged"); }
  void CurrentSlideChanged() override { Record("CurrentSlideChanged"); }
  void SlideMinMaxChanged(bool WantInline) override {
    Record(WantInline ? "SlideMinMaxChanged(inline)" : "SlideMinMaxChanged");
  }
  void Invalidate() override { Record("Invalidate"); }
  void ShowEnded() override { Record("ShowEnded"); }
  void ResourceDataChanged(TkvShowResourceData*, TkvShowResourceChangeFlags) override { Record("ResourceDataChanged"); }
  void NotifyResourceData(TkvShowResourceData*, TkvShowResourceChangeFlags) override { Record("NotifyResourceData"); }
  void PlayBackTypeChange() override { Record("PlayBackTypeChange"); }
  void GoLive(TkvGoLiveState GoLiveState, TkvSlide* Slide, bool StorePrevious, bool WantPrepare) override;
  void SlidePrepared(TkvSlide*) override { Record("SlidePrepared"); }
  void AbortThreads() override { Record("AbortThreads"); }
  void CalculateProgress(bool) override { Record("CalculateProgress"); }
  void StartAnimation() override;
  void StopAnimation() override;
  bool GraphComplete() override {
    Record("GraphComplete");
    return true;
  }
  bool CanSkipFrameRender(int32_t&) override { return false; }
  void KillFocus() override { Record("KillFocus"); }
  void Pause() override { Record("Pause"); }
  void Play() override { Record("Play"); }
  void SetMute(bool Value) override { FMute = Value; }
  void SetVolume(int32_t Value) override { FVolume = Value; }
  void SetCaretElement(TkvSlideElement* Value) override { FCaretElement = Value; }
  void UpdateFoldBackNextItem(const String& Text) override { FFoldBackNextItem = Text; }
  Ref<IkvTexture> GetCheckerBoardTexture() override { return nullptr; }
  Ref<IkvTexture> RotateIconTexture() override { return nullptr; }
  Ref<IkvTexture> LockedSizerIconTexture() override { return nullptr; }

  // The zoom Zoom answers (1 by default).
  float FZoom = 1;

 protected:
  void ProcessUpdateFlags(uint32_t Flags) override;
  void Record(std::string Name);

 private:
  mutable std::mutex FCallsLock;
  std::vector<TTestControllerCall> FCalls;
};

}  // namespace lmrtest
