/*
 * Builds the volume slider once the frame is loaded and passes its movements on to the owner.
 * Sliding runs VolumeBarTracking, which hands the rounded value to the callback; letting go sets
 * the popup's result.
 */
#include "LMframe.VolumePopup.FMX.h"

#include <cmath>

#include "KVctrl.TrackBar.FMX.h"
#include "System.Classes.h"

void TFrame_VolumePopup::Loaded() {
  TFrame_Popup::Loaded();
  // Loaded may run again; the slider made the first time is kept.
  if (VolumeBar) return;
  VolumeBar = new TkvTrackBar(this);
  VolumeBar->SetName(u"VolumeBar");
  VolumeBar->SetParent(Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this);
  VolumeBar->SetAlign(TAlignLayout::Client);
  VolumeBar->SetMax(100);
  VolumeBar->SetStyleLookup(u"kv.player.trackbar.style");
  VolumeBar->OnTracking = [this](TObject* S) { VolumeBarTracking(S); };
  VolumeBar->OnMouseUp = [this](TObject* S, TMouseButton, TShiftState, float, float) { VolumeBarMouseUp(S); };
  SetSize(180, 60);
}

// Rounds to the nearest whole number, so 49.6 gives 50; before Loaded there is no slider and the
// result is 0.
int32_t TFrame_VolumePopup::Volume() const { return VolumeBar ? int32_t(std::lround(VolumeBar->Value())) : 0; }

void TFrame_VolumePopup::SetVolume(int32_t Value) {
  if (VolumeBar) VolumeBar->SetValueNoChange(float(Value));
}

void TFrame_VolumePopup::VolumeBarTracking(TObject* Sender) {
  if (FOnVolumeChange) FOnVolumeChange(Sender, Volume());
}

void TFrame_VolumePopup::VolumeBarMouseUp(TObject*) { SetPopupResult(1); }

void RegisterLMframeVolumePopupClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVframePopupClasses();
  RegisterClass<TFrame_VolumePopup>(u"TFrame_VolumePopup");
}
