// A layout control that hosts a native child window (the context host, IkvContextHandle: a
// native surface of the class library's Qt host) inside a form and keeps the window in step
// with the control: visibility, stacking among the form's other hosted windows, bounds,
// enabled state (the window never takes input unless WantHandledEnabled), the window's
// shape (the part of the control that is really visible) and its title (the control's Name).
//
// Native changes are collected in pending flags and applied by Prepare, which the control's
// paint runs; a control that becomes invisible posts a Prepare to itself so that its window
// hides without a paint. Invalidate may be called from any thread: a worker's requests become
// at most one queued main-thread repaint at a time. PaintNowOrInvalidate paints on the
// calling thread unless a prepare is pending or the last paint is less than 30 ms old.
//
// TkvZOrderManager stacks the hosted windows of one form in the order the class library
// paints their controls and places them over their controls.
//
// Main thread, but for Invalidate and PaintNowOrInvalidate.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "FMX.Layouts.h"
#include "KV.Context.h"
#include "KV.MsgHandler.h"

class INativeSurface;
class TCommonCustomForm;

// The links between a form's handle controls and their native windows.
class TkvZOrderManager {
 public:
  // The manager of the form (made on first use; it goes with the form's last link).
  static TkvZOrderManager* ForForm(TCommonCustomForm* AForm);
  // The manager that holds AControl's link, none when it is linked nowhere.
  static TkvZOrderManager* ManagerOf(TControl* AControl);

  void AddOrSetLink(TControl* AControl, INativeSurface* ASurface);
  // Forgets AControl's link (this manager may go with it).
  void RemoveLink(TControl* AControl);
  // Forgets the links of AControl and every control inside it.
  void RemoveLinksForControlTree(TControl* AControl);
  bool IsLinked(TControl* AControl) const { return FLinks.count(AControl) > 0; }
  INativeSurface* LinkedSurface(TControl* AControl) const;
  // Restacks the form's linked windows (AControl's among them) in the controls' paint order:
  // a window of a control painted later lies above.
  void UpdateOrder(TControl* AControl);
  // Places AControl's window over the control's absolute rectangle.
  void UpdateBounds(TControl* AControl);

 private:
  explicit TkvZOrderManager(TCommonCustomForm* AForm) : FForm(AForm) {}
  TCommonCustomForm* FForm;
  std::map<TControl*, INativeSurface*> FLinks;
};

class TkvHandleControl : public TLayout {
 public:
  explicit TkvHandleControl(TComponent* AOwner);
  ~TkvHandleControl() override;

  // Asks for a repaint; any thread.
  virtual void Invalidate();
  // Applies the pending native changes (main thread).
  virtual void Prepare();
  // Paints at once on the calling thread, or asks for a repaint when a prepare is pending or
  // the last paint is less than 30 ms old; for frame-driven callers.
  void PaintNowOrInvalidate();
  // From now on the hosted surface is drawn into the control's canvas.
  void SwitchToFMXNativePainting();
  // BringToFront, then the handle controls of this subtree ask for order and bounds again.
  void BringToFrontNative();

  bool Inited() const { return FInited; }
  void SetInited(bool Value);
  bool WantBKPainting() const { return FWantBKPainting; }
  void SetWantBKPainting(bool Value);
  bool WantHandledEnabled() const { return FWantHandleEnabled; }
  void SetWantHandledEnabled(bool Value) { FWantHandleEnabled = Value; }
  // Visible, and with an update rectangle of some size, visible through all its parents.
  bool AbsoluteVisible() const;
  const Ref<IkvContextHandle>& Handle() const { return FHandle; }
  // The window of the handle, none without one (or while it paints through the canvas).
  INativeSurface* NativeSurface() const;
  TkvZOrderManager* ZOrderManager() const;
  bool FMXNativePainting() const { return FHandle && FHandle->GetFMXNativePainting(); }
  bool UsesZOrderManager() const;
  // The form the native window lives on (the first the control was parented to).
  TCustomForm* HostForm() const { return FForm; }

  void SetName(const String& NewName) override;

 protected:
  // Draws the hosted surface through the canvas when the handle paints that way.
  virtual void DoPaintHandle();
  virtual void NativeVisibleChanged() {}
  virtual void NativeOrderChanged() {}
  virtual void NativeBoundsChanged() {}
  // After the native window exists: enabled state, visibility and title.
  virtual void HandleCreated();

  void Loaded() override;
  void ParentChanged() override;
  void DoRootChanged() override;
  void ChangeOrder() override;
  void Paint() override;
  void DoSetVisible(bool Value) override;
  void AncestorVisibleChanged(bool Visible) override;
  void RecalcEnabled() override;
  TRectF DoGetUpdateRect() const override;
  void Resize() override;
  void DoMatrixChanged(TObject* Sender) override;

  bool Destroying() const;
  // The native changes the next Prepare applies.
  void AskForOrderAndBounds(bool AOrder, bool ABounds);

 private:
  void CreateNativeHandle();
  void ReleaseNativeHandle();
  // 1 when the native visibility changed.
  int32_t CheckVisible();
  void ApplyOrder();
  void ApplyBounds();
  void ApplyOrderAndBounds();
  void LockOSPaint();
  void UnLockOSPaint(bool Push);
  void UpdateWindowRegion();
  void UpdateWindowText();
  void HideNativeNow();
  void Unlink();
  void RefreshNativeTree();
  void RefreshNative();
  // With Inited as pending changes plus a repaint, before that at once.
  void AskOrApplyBounds();
  // Drops the subscriptions; with ARelease the native window too (the control then hides).
  void UnsubscribeMessages(bool ARelease);
  void FormClosed(TObject* Sender, TMessageBase* M);
  void PopupRectChanged(TObject* Sender, TMessageBase* M);
  void ScaleChanged(TObject* Sender, TMessageBase* M);
  float DisplayScale() const;

  TCustomForm* FForm = nullptr;
  bool FInited = false;
  Ref<IkvContextHandle> FHandle;
  // Set on the main thread, read by frame threads.
  std::atomic<bool> FWantFMXNativePainting{false};
  bool FLastVisible = false;
  bool FWantUpdateOrder = false;
  bool FWantUpdateBounds = false;
  bool FWantVisibleChange = false;
  // Read and written by any thread.
  std::atomic<int64_t> FInvalidated{0};
  std::atomic<int64_t> FWaitingInvalidateMsg{0};
  std::atomic<int64_t> FWantingPrepare{0};
  std::atomic<int64_t> FLastPaintTime{0};
  Ref<IkvMsgHandle> FMsgHandle;
  bool FWantBKPainting = false;
  bool FWantHandleEnabled = false;
  std::atomic<int32_t> FLockOSPaintCount{0};
  TRectF FLastUpdateRect;
  bool FSubscribedToMessages = false;
  // The subscriptions on the default message manager.
  int32_t FFormClosedId = 0;
  int32_t FPopupRectId = 0;
  int32_t FScaleChangedId = 0;
  // Paint is running (main thread): DoPaintHandle may draw on the form's canvas.
  bool FInPaint = false;
  // The last region given to the window, so that an unchanged one is not sent again.
  TRect FLastRegion{0, 0, -1, -1};
};
