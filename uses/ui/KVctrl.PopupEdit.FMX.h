// TkvPopupEdit: a small modal text editor over a target rectangle (the in-place rename of
// a list cell). The popup (style "kv.edit.popup.bk.style", absolute placement at
// ClientRect of its owner, no border) holds one edit ("kv.edit.embedded.style") that takes
// the focus with all of its text selected when the popup shows.
//   ShowModal  answers 1 (confirm) when Enter closed it or the edit lost the focus (a click
//              elsewhere), 2 (cancel) when Escape closed it; the form's active control
//              before the popup is active again afterwards, also when the run fails, and
//              when the popup is freed.
//   SetTextMargins(X, Y)  the edit's margins: left X, top Y, right and bottom 1.
// Main thread only.
#pragma once

#include "KVctrl.Edit.FMX.h"
#include "KVctrl.Popup.FMX.h"

class TkvPopupEdit : public TkvPopup {
 public:
  static constexpr TModalResult ResultConfirm = 1;
  static constexpr TModalResult ResultCancel = 2;

  TkvPopupEdit(TComponent* AOwner, const TRectF& ClientRect);
  ~TkvPopupEdit() override;

  bool Showing() const { return FShowing; }
  TModalResult ShowModal();
  void SetTextMargins(float X, float Y);
  String Text() const { return FEdit->Text(); }
  void SetText(const String& Value) { FEdit->SetText(Value); }
  TkvEdit* Edit() const { return FEdit; }

  void DialogKey(uint16_t& Key, TShiftState Shift) override;

 protected:
  TCustomPopupForm* CreatePopupFormInstance(bool AOverlay, TStyleBook* AStyleBook) override;
  void DoPopup() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  void RestoreActiveControl();

  bool FShowing = false;
  TCommonCustomForm* FParentForm = nullptr;
  TControl* FSavActiveControl = nullptr;
  TkvEdit* FEdit = nullptr;  // owned by the popup (a child)
};

void RegisterKVPopupEditClasses();
