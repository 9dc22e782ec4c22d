// Stateless helpers of the user interface: the form of a control, focus tests, outer and
// inner sizes, placing controls next to each other with their margins, measuring content,
// keeping forms inside the work area, the part of a control the user really sees, the
// presentation editor's edge alignment and the drag-and-drop highlight frame.
//
// Geometry is in the class library's logical units; outer values include a control's
// margins, inner values exclude its padding. The form of an object is the root of its tree
// when that root is a TCustomForm (a frame not placed on a form has none).
//
// Fall-backs: no form or no window gives the scale 1.0 and the window handle 0; without
// the mouse service the mouse is at (0, 0); without the metrics service an edit is
// 150 x 22; scroll bars are 7 wide on phones, media players and tablets, else 18.
// IsKeyDownPending asks the host's input queue for key presses not yet handed to a form
// (false without that service).
//
// SafeSetFocusControl focuses later, from the main-thread call queue, and does nothing when
// the control has been freed by then.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Forms.h"
#include "System.Messaging.h"
#include "System.Types.h"
#include "System.h"

// Holds a control and forgets it (Control becomes nullptr) when the control is freed
// first: what a deferred call keeps until it runs.
class TkvControlFreeWatch : public TObject, public IFreeNotification {
 public:
  explicit TkvControlFreeWatch(TControl* AControl) : Control(AControl) { Control->AddFreeNotify(this); }
  ~TkvControlFreeWatch() override {
    if (Control) Control->RemoveFreeNotify(this);
  }
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  void FreeNotification(TObject* AObject) override {
    if (AObject == Control) Control = nullptr;
  }
  TControl* Control;
};

// --- Lookup and state ---
TCommonCustomForm* GetParentForm(TFmxObject* AObject);
uintptr_t GetControlWindowHandle(TFmxObject* AObject);
float GetControlScale(TFmxObject* AObject);
bool IsControlShowing(TFmxObject* AObject);
TControl* GetRootFocused(TFmxObject* AObject);
bool ContainsFocus(TControl* AControl);
bool IsFocusedControl(TControl* AControl);
// AObject itself or one of its parents is AParent.
bool IsChildOf(const TFmxObject* AObject, const TFmxObject* AParent);
TPointF GetMousePos();
bool IsKeyDownPending();
int32_t GetScrollBarWidth();
TSizeF GetDefaultEditSize(TControl* AControl);
float GetCaptionTextWidth(TControl* AControl);
// Prefix + n ("%s%d", n from 1) naming neither a form nor a component of AOwner.
String UniqueComponentName(TComponent* AOwner, const String& APrefix);

// --- Geometry of one control ---
float GetOuterWidth(const TControl* AControl);
float GetOuterHeight(const TControl* AControl);
TSizeF GetOuterSize(const TControl* AControl);
float GetInnerWidth(const TControl* AControl);
float GetInnerHeight(const TControl* AControl);
float GetOuterRight(const TControl* AControl);
float GetOuterBottom(const TControl* AControl);
void PlaceRightOf(const TControl* AAnchor, TControl* AControl);
void PlaceBelow(const TControl* AAnchor, TControl* AControl);
void PlaceLeftOf(const TControl* AAnchor, TControl* AControl);
bool ChildOverflowsRight(const TControl* AControl);
bool AnyChildOverflows(const TControl* ALayout);

// --- Forms ---
void CenterOnScreen(TCommonCustomForm* AForm);
void CenterInDisplay(TCommonCustomForm* AForm, const TRectF& ARect);
bool IsOutsideWorkArea(const TControl* AControl);
// Client size raised to at least 300 x 300, framed, centred on the form's centre, kept in
// the work area of its display.
void SizeFormInWorkArea(TCommonCustomForm* AForm, TSizeF AClientSize);

// --- Painting and focus ---
void InvalidateControl(TControl* AControl);
void PaintFormNow(TControl* AControl);
void SafeSetFocusControl(TControl* AControl);
// A solid frame 3 wide ($B2005ACC unless AKeepStrokeColour keeps the canvas's stroke
// colour), flat caps, mitre joins, inset 1.5, corner radius 1, on the control's canvas.
void DrawDragHighlightFrame(TControl* AControl, const TRectF& ARect, bool AKeepStrokeColour = false);

// --- Layout operations ---
// The size the container's visible children need (see the implementation's steps); true
// when a dimension the container's alignment lets it decide differs from the one passed.
bool CalcContentSize(TFmxObject* AContainer, float& AWidth, float& AHeight);
// Equal widths for the layout's visible children without a style name, placed left to
// right from the left padding with their margins, aligned Left.
void DistributeChildWidths(TControl* ALayout);
// The editor's align commands: edge and extreme 2 (left) or 3 (right).
void AlignControlEdges(const std::vector<TControl*>& AControls, const std::vector<bool>& AStretch, int32_t AEdge,
                       int32_t AExtreme);
// The part of the layout the user can see, in its own coordinates; empty when none.
TRectF GetVisibleRect(TControl* ALayout);

// ---------------------------------------------------------------------------
// TkvForm
// ---------------------------------------------------------------------------
//
// The base class of every window of the program. On top of TForm it adds:
//   - hooks around the first showing, each run at most once in the form's life:
//     BeforeShown (the class library's TFormBeforeShownMessage for this form while it is
//     being shown), SetInitialState (in the first PrepareForPaint after DoShow), and
//     StartLoading (when the initial-shown message, 36915, which that paint posts to the
//     form's message handle, is delivered: after the paint). A form freed before the
//     message arrives never starts loading.
//   - ShowModal with OnModalCallBack: before the window shows, the modal run polls
//     InModalCallBack while it answers wait; a modal result set there ends the run
//     without showing the window. The process-wide CurrentModalForm is this form during
//     the run and the previous one afterwards, also when the run raises.
//   - a paint lock (LockPaint/UnLockPaint, balanced by the caller): the step from 0 to 1
//     suppresses the window's painting when it is visible; the last unlock lets it paint
//     again. IsPaintLocked is true until StartLoading has run, and while locked.
//   - broadcasts through the default message manager: TkvScaleChangedMessage when the
//     window's scale changed, TkvFormMovedMessage when SetBoundsF moved the left or top
//     (not for a resize or a move by nothing), TkvAfterFormCloseMessage after the close
//     handling, TkvMessageSizeBegin/End around a resize drag by the frame.
//   - every move or resize closes the open popups (the class library's and the kit's,
//     but for close-locked ones).
//   - Escape and Enter end in the form's key handling: nothing after it sees them.
//   - FindTarget, the drop target: the topmost visible, enabled control under the point
//     that handles drags (an OnDragOver or a class that overrides DragOver); others are
//     passed through to the nearest enclosing one that does.
//   - a saved normal placement (WindowPlacementRect) applied when the form is first shown
//     maximised, and CheckFitInMonitorWorkArea.
//   - SafeSetFocus: focuses a control after the current event, through the form's
//     message handle (36916); a control freed meanwhile is forgotten.
// FreeInThread takes the window away at once and frees the form by a call queued to the
// main thread: its destructors unsubscribe from the main thread's message manager.
//
// Main thread only (FreeInThread's queued free included).
class TkvForm;

using TkvOnModalCallBackEvent = std::function<void(TkvForm* Form, bool& Wait)>;

class TkvScaleChangedMessage : public TMessage<TkvForm*> {
 public:
  TkvScaleChangedMessage(TkvForm* AForm, float AScale) : TMessage<TkvForm*>(AForm), FScale(AScale) {}
  float Scale() const noexcept { return FScale; }

 private:
  float FScale;
};

class TkvFormMovedMessage : public TMessage<TkvForm*> {
 public:
  using TMessage<TkvForm*>::TMessage;
};

class TkvAfterFormCloseMessage : public TMessage<TkvForm*> {
 public:
  using TMessage<TkvForm*>::TMessage;
};

class IkvMsgHandle;
class IkvMsgHandleMsg;

class TkvForm : public TForm {
 public:
  // Private messages of the form's message handle.
  static constexpr int64_t MsgInitialShown = 36915;
  static constexpr int64_t MsgFocusControl = 36916;

  explicit TkvForm(TComponent* AOwner);
  ~TkvForm() override;

  TModalResult ShowModal();
  TModalResult kvShowModal() { return ShowModal(); }
  bool CanShowModal() const;
  // The form's DoModalCallBack when it is a TkvForm, else false.
  static bool InModalCallBack(TCommonCustomForm* Form);
  // Destroys the window now, clears Form and frees the form from the main-thread queue.
  template <typename T>
  static void FreeInThread(T*& Form) {
    TkvForm* F = Form;
    Form = nullptr;
    FreeFormLater(F);
  }
  void SafeSetFocus(TControl* Control);

  void LockPaint();
  bool UnLockPaint();
  bool IsPaintLocked() const;
  int32_t LockPaintCount() const { return FLockPaintCount; }
  void CheckFitInMonitorWorkArea();

  // Whether the form is being resized and wants its content sized in proportion.
  virtual bool WantProportionalSizing() { return GetResizing(); }
  const TRect& WindowPlacementRect() const { return FWindowPlacementRect; }
  void SetWindowPlacementRect(const TRect& Value) { FWindowPlacementRect = Value; }
  bool CanMinimize() const { return FCanMinimize; }
  void SetCanMinimize(bool Value) { FCanMinimize = Value; }
  bool CanRoundWndSize() const { return FCanRoundWndSize; }
  void SetCanRoundWndSize(bool Value) { FCanRoundWndSize = Value; }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
  void MouseLeave() override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void StartWindowResize() override;
  void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
  void SetBoundsF(float ALeft, float ATop, float AWidth, float AHeight) override;
  using TCommonCustomForm::SetBoundsF;
  IControl* FindTarget(const TPointF& AScreenPoint, const TDragObject& Data) override;

  TkvOnModalCallBackEvent OnModalCallBack;

  static TkvForm* CurrentModalForm();
  static void SetCurrentModalForm(TkvForm* Value);

 protected:
  virtual void InterfaceColorChanged() {}
  virtual void BeforeShown() {}
  virtual void SetInitialState() {}
  virtual void StartLoading() {}
  virtual bool DoModalCallBack();
  virtual bool GetResizing() { return FResizing; }

  void CreateHandle() override;
  void DoShow() override;
  void DoClose(TCloseAction& CloseAction) override;
  void DoScaleChanged() override;
  void PrepareForPaint() override;

  bool Shown() const { return FShown; }
  bool InitialState() const { return FInitialState; }
  bool InitialShown() const { return FInitialShown; }
  const Ref<IkvMsgHandle>& MsgHandle() const { return FMsgHandle; }

 private:
  static void FreeFormLater(TkvForm* Form);
  void MsgEvent(const Ref<IkvMsgHandleMsg>& Msg);
  void ApplyCaptionColor();
  void FormBeforeShown(TMessageBase* M);

  float FLastScale = 0;
  float FLastLeft = 0;
  float FLastTop = 0;
  bool FResizing = false;
  bool FShown = false;
  bool FInitialState = false;
  bool FBeforeShown = false;
  Ref<IkvMsgHandle> FMsgHandle;
  bool FCanMinimize = true;
  bool FCanRoundWndSize = false;
  TRect FWindowPlacementRect;
  bool FInitialShown = false;
  int32_t FLockPaintCount = 0;
  bool FPaintSuppressed = false;  // this form's suppression of the window's painting
  int32_t FBeforeShownId = 0;
  int32_t FColorChangedId = 0;
  // Controls waiting for a deferred focus, by the serial number the message carries.
  std::vector<std::pair<int64_t, std::shared_ptr<TObject>>> FPendingFocus;
  int64_t FFocusSerial = 0;
};

// Registers TkvForm with the class registry, once.
void RegisterKVFormsClasses();
