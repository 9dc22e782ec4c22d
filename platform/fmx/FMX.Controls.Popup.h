// The class library's popup control TPopup: a styled control that, opened, shows itself on
// a popup form (TCustomPopupForm) placed against its placement target.
//
// Popup(AShowModal) does nothing while the popup is open. Otherwise it makes the form
// (the virtual CreatePopupForm: a TCustomPopupForm with the popup's placement, target (the
// parent control when there is none),
// rectangle, offsets, style book and drag setting, as large as the popup plus BorderWidth
// on every side), moves the popup onto the form at (BorderWidth, BorderWidth) and shows it,
// calls DoPopup (OnPopup), then shows the form: modally with AShowModal, returning the
// modal result, else at once (returning mrNone). While open, IsOpen is true and PopupForm
// is the form.
//
// ClosePopup closes the form. However the form closes (ClosePopup, Escape through
// DialogKey, TCustomPopupForm::ClosePopupForms, the form's own Close), the popup goes back
// to its old parent and position, hidden, IsOpen turns false and DoClosePopup
// (OnClosePopup) runs; the form then frees itself by a queued call. Hide closes an open
// popup too. A popup freed while open closes its form without its events. An old parent
// freed while the popup is open is forgotten: the popup closes without a parent and can
// be opened again.
//
// Everything here runs on the main thread.
#pragma once

#include <memory>

#include "FMX.Controls.h"
#include "FMX.Forms.h"

class TPopup : public TStyledControl {
 public:
  explicit TPopup(TComponent* AOwner);
  ~TPopup() override;

  TModalResult Popup(bool AShowModal = false);
  void ClosePopup();
  bool IsOpen() const { return FIsOpen; }
  TCustomPopupForm* PopupForm() const { return FPopupForm; }
  void Hide();

  TPlacement Placement() const { return FPlacement; }
  void SetPlacement(TPlacement Value) { FPlacement = Value; }
  TControl* PlacementTarget() const { return FPlacementTarget; }
  void SetPlacementTarget(TControl* Value);
  TBounds* PlacementRectangle() const { return FPlacementRectangle.get(); }
  float HorizontalOffset() const { return FHorizontalOffset; }
  void SetHorizontalOffset(float Value) { FHorizontalOffset = Value; }
  float VerticalOffset() const { return FVerticalOffset; }
  void SetVerticalOffset(float Value) { FVerticalOffset = Value; }
  float BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(float Value) { FBorderWidth = Value < 0 ? 0 : Value; }
  TStyleBook* StyleBook() const { return FStyleBook; }
  void SetStyleBook(TStyleBook* Value);
  bool DragWithParent() const { return FDragWithParent; }
  void SetDragWithParent(bool Value) { FDragWithParent = Value; }
  // The popup form's modal result (mrNone while closed).
  TModalResult ModalResult() const { return FPopupForm ? FPopupForm->ModalResult() : mrNone; }
  void SetModalResult(TModalResult Value);

  // Escape closes an open popup (and is consumed).
  void DialogKey(uint16_t& Key, TShiftState Shift) override;

  TNotifyEvent OnPopup;
  TNotifyEvent OnClosePopup;

 protected:
  virtual TCustomPopupForm* CreatePopupForm();
  virtual void DoPopup();
  virtual void DoClosePopup();
  // A closed popup paints nothing (it is not visible); an open one as any control.
  void Painting() override;
  void FreeNotification(TObject* AObject) override;

 private:
  void FormClosed();
  void Detach();
  // Drops the free notification of AObject unless another field still names it.
  void Unwatch(TFmxObject* AObject);

  TPlacement FPlacement = TPlacement::Bottom;
  TControl* FPlacementTarget = nullptr;
  std::unique_ptr<TBounds> FPlacementRectangle;
  float FHorizontalOffset = 0;
  float FVerticalOffset = 0;
  float FBorderWidth = 0;
  TStyleBook* FStyleBook = nullptr;
  bool FDragWithParent = false;
  bool FIsOpen = false;
  TCustomPopupForm* FPopupForm = nullptr;
  // The parent to go back to, watched while open (nullptr once it was freed).
  TFmxObject* FSaveParent = nullptr;
  TPointF FSavePosition;
};

// Registers TPopup with the class registry and publishes its properties, once.
void RegisterFmxPopupClasses();
