// TFrame_VolumePopup: the volume slider (0 to 100) that the transport bars pop up at their
// volume drop-down button. Every value the user slides to goes to OnVolumeChange; releasing
// the slider closes the popup.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "KVframe.Popup.FMX.h"

class TkvTrackBar;

using TkvVolumeChangeEvent = std::function<void(TObject* Sender, int32_t Volume)>;

class TFrame_VolumePopup : public TFrame_Popup {
 public:
  using TFrame_Popup::TFrame_Popup;

  TkvTrackBar* VolumeBar = nullptr;

  // The slider rounded; written without events.
  int32_t Volume() const;
  void SetVolume(int32_t Value);
  const TkvVolumeChangeEvent& OnVolumeChange() const noexcept { return FOnVolumeChange; }
  void SetOnVolumeChange(TkvVolumeChangeEvent Value) { FOnVolumeChange = std::move(Value); }

  void VolumeBarTracking(TObject* Sender);
  // Sets the popup's result to 1, which closes it.
  void VolumeBarMouseUp(TObject* Sender);

 protected:
  void Loaded() override;

 private:
  TkvVolumeChangeEvent FOnVolumeChange;
};

// Registers TFrame_VolumePopup with the class registry (and the popup frames it derives
// from), once.
void RegisterLMframeVolumePopupClasses();
