// The program's drop-down panels: selectors, pickers and option panels that open in a
// frameless window at a target control and close when the user clicks elsewhere, switches
// to another application, presses Escape or when the owning window moves.
//
// TkvPopup, the control that describes a popup on a form or frame, adds to the class
// library's TPopup: size limits for its content (Constraints, copied to the window with
// twice the border added to each limit that is not 0), overlay windows (Overlay), an
// Escape mark for popups shown modally (EscapeKeyPressed, cleared at each Popup), a height
// limit at the owning form's bottom edge (LimitHeight on every AdjustHeight,
// LimitHeightOnPopup once when it opens), first-paint hooks like the base form's
// (OnSetInitialState at the first painting, OnStartLoading when the message it posts
// arrives; once in the popup's life) and a modal callback polled before a modal popup
// shows (OnModalCallBack).
//
// TkvOverlayForm is the window: Escape and Enter end in its key handling; an overlay with
// Absolute placement covers exactly its placement rectangle less its padding, whatever
// bounds are asked for; SafeSetFocus focuses a control after the current event. From its
// creation to its close it holds the foreground window's deactivate lock, so that the
// other windows' captions stay active while it is.
//
// TkvPopupForm, the window of ordinary popups, keeps the process-wide stack of open popups
// (the last is the active one): a form joins it when it is made and leaves when it closes
// (or is freed). CloseActivePopups closes from the top down to a given form (all with
// none), stopping at the first close-locked one. While the stack is not empty, a press
// outside the active popup closes the popups above the window pressed (all of them for a
// window that is not a popup) and then reaches that window; deactivating the application
// closes them all.
//
// Main thread only; the stack's lock is reentrant so that the close handler, the close
// operations and the push and pop can nest.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "FMX.Controls.Popup.h"
#include "FMX.Forms.h"
#include "System.h"

class IkvMsgHandle;
class IkvMsgHandleMsg;
class TkvPopup;
class TkvPopupForm;

using TkvPopupDialogKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TkvPopupOnModalCallBackEvent = std::function<void(TkvPopup* Popup, bool& Wait)>;

class TkvPopup : public TPopup {
 public:
  static constexpr int64_t MsgInitialShown = 36915;

  explicit TkvPopup(TComponent* AOwner);
  ~TkvPopup() override;

  TModalResult Popup(bool AShowModal = false);
  TModalResult Overlay(bool AShowModal = false);
  void CloseUp();
  void Hide();
  // Sets the window's height, limited to the owning form's bottom with LimitHeight; the
  // popup (on the window) takes that height less the border.
  void AdjustHeight(int32_t NewHeight);
  // The height a window at the popup form's top may have without passing the owning
  // form's bottom edge (ANewHeight when there is no such form).
  float LimitedHeight(float ANewHeight) const;

  TSizeConstraints* Constraints() const { return FConstraints.get(); }
  bool WantOverlay() const { return FWantOverlay; }
  bool EscapeKeyPressed() const { return FEscapeKeyPressed; }
  bool LimitHeight() const { return FLimitHeight; }
  void SetLimitHeight(bool Value) { FLimitHeight = Value; }
  bool LimitHeightOnPopup() const { return FLimitHeight || FLimitHeightOnPopUp; }
  void SetLimitHeightOnPopup(bool Value) { FLimitHeightOnPopUp = Value; }
  bool Painted() const { return FPainted; }

  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  virtual bool DoModalCallBack();

  TkvPopupDialogKeyEvent OnDialogKey;
  TNotifyEvent OnSetInitialState;
  TNotifyEvent OnStartLoading;
  TkvPopupOnModalCallBackEvent OnModalCallBack;

 protected:
  virtual TCustomPopupForm* CreatePopupFormInstance(bool AOverlay, TStyleBook* AStyleBook);
  virtual void DoSetInitialState();
  virtual void DoStartLoading();
  void DoSetVisible(bool Value) override;
  void Painting() override;
  void DoPopup() override;
  TCustomPopupForm* CreatePopupForm() override;

 private:
  void MsgEvent(const Ref<IkvMsgHandleMsg>& Msg);
  TPointF BorderSize() const;
  float LimitedHeightAt(float ATop, float ANewHeight) const;

  bool FLockVisible = false;
  std::unique_ptr<TSizeConstraints> FConstraints;
  bool FWantOverlay = false;
  bool FPainted = false;
  Ref<IkvMsgHandle> FMsgHandle;
  bool FEscapeKeyPressed = false;
  bool FLimitHeight = false;
  bool FLimitHeightOnPopUp = false;
};

class TkvOverlayForm : public TCustomPopupForm {
 public:
  static constexpr int64_t MsgFocusControl = 36916;

  explicit TkvOverlayForm(TComponent* AOwner);
  ~TkvOverlayForm() override;

  void SafeSetFocus(TControl* Control);
  virtual void CloseUp();
  bool CanRoundWndSize() const { return FCanRoundWndSize; }
  void SetCanRoundWndSize(bool Value) { FCanRoundWndSize = Value; }

  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void SetBoundsF(float ALeft, float ATop, float AWidth, float AHeight) override;
  using TCommonCustomForm::SetBoundsF;

 protected:
  void InitializeNewForm() override;
  void DoClose(TCloseAction& CloseAction) override;
  void DoParentFormChanged() override;

 private:
  void MsgEvent(const Ref<IkvMsgHandleMsg>& Msg);
  void LeaveForegroundLock();

  bool FCanRoundWndSize = true;
  Ref<IkvMsgHandle> FMsgHandle;
  bool FInForegroundLock = false;
  std::vector<std::pair<int64_t, std::shared_ptr<TObject>>> FPendingFocus;
  int64_t FFocusSerial = 0;
};

class TkvPopupForm : public TkvOverlayForm {
 public:
  explicit TkvPopupForm(TComponent* AOwner) : TkvOverlayForm(AOwner) {}
  ~TkvPopupForm() override;

  TkvPopup* Popup() const { return FPopup; }
  void SetPopup(TkvPopup* Value) { FPopup = Value; }

  // Closes the open popups from the top down to Form (all with nullptr), stopping at the
  // first close-locked one; deactivates and hides each first when asked.
  static void CloseActivePopups(TCommonCustomForm* Form, bool aWantDeactivate, bool aWantHide);
  static TkvPopupForm* GetActivePopupForm();
  static void LockActivePopup();
  static void UnLockActivePopup();
  static bool InModalCallBack(TCommonCustomForm* Form);
  // The open popups, the earliest first (a copy).
  static std::vector<TkvPopupForm*> ActivePopupForms();

  void LockClose();
  void UnLockClose();
  bool IsCloseLocked() const;
  void CloseUp() override;
  virtual bool DoModalCallBack();

 protected:
  void InitializeNewForm() override;
  void DoClose(TCloseAction& CloseAction) override;

 private:
  TkvPopup* FPopup = nullptr;
  int32_t FLockCloseCount = 0;
  TCloseAction FLastCloseAction = caNone;
};

// Registers the popup classes with the class registry and publishes their properties, once.
void RegisterKVPopupClasses();
