// The class library's forms, frames, application and screen: TCommonCustomForm (a root of
// controls on a top-level window of the window service), TCustomForm and TForm, TFrame,
// the popup form TCustomPopupForm with the process-wide list of open popup forms and the
// placement arithmetic, TApplication (Application()) and TScreen (Screen()).
//
// Creating: TCommonCustomForm::Create<T>(Owner) makes a T, calls InitializeNewForm, reads
// the form streams of T and of its registered ancestors (the most basic first, each over
// the one before: InitInheritedComponent), then DoCreate (OnCreate). CreateNew<T>(Owner)
// does the same without reading a stream. A form is owned by its owner, or by the caller
// when the owner is nullptr; Release frees it by a call queued to the main thread
// (nothing happens when it was freed before that call runs). TFrame::Create<T> reads the
// frame's own streams the same way; a frame written inline in a form's stream reads them
// while the form's stream is read.
//
// Showing: the first Show (SetVisible(true)) sends TFormBeforeShownMessage with
// TFmxFormState::Showing in FormState, creates the window (CreateHandle) when there is
// none, places the form by its Position, then shows the window; every Show then calls
// DoShow (OnShow), takes Showing off and focuses ActiveControl. Painting (PaintRects, from
// the host) calls PrepareForPaint first, then paints Fill and the controls on the form's
// canvas. Hide calls DoHide (OnHide) and hides the window.
//
// Closing: Close on a modal form sets ModalResult to mrCancel. Otherwise (and when a modal
// run ends) CloseQuery (OnCloseQuery) decides; then DoClose (OnClose) may change the close
// action from caHide: caNone keeps the form (a modal run goes on), caHide hides it,
// caMinimize minimises it, caFree releases it (Release: a queued free, never inside the
// close event); closing the main form terminates the application.
//
// Modal runs: ShowModal raises EInvalidOperation "Cannot make a visible window modal" for
// a visible or modal form and EUnsupportedPlatformService "No window service" without a
// window service. Before it shows the form it asks every modal callback (AddModalCallBack,
// in the order added) in turn, handling the application's messages while one answers true
// (wait); a ModalResult set meanwhile (or the application terminating) ends the run before
// the form is shown. Then it shows and activates the form and runs the window service's
// modal loop until ModalResult is set (and the close confirms it) or the application
// terminates; the other windows stay enabled only when the form is the most recently
// opened popup form. The form is hidden afterwards unless the application terminated or
// the close released it.
//
// Bounds are logical pixels in screen coordinates. SetBounds (whole pixels) and SetBoundsF
// are virtual; both keep Constraints (a limit of 0 is none) and resize the window. The
// client area is the window less the frame margins; controls align within it less
// Padding.
//
// Focus: setting the focused control sends TFormChangingFocusControl (the old and the new
// control) before the change. ActiveControl is the focused control; set while the form is
// hidden, it takes the focus at the next Show. A control freed or leaving the form stops
// being the focused, captured, hovered or active control.
//
// Screen: the displays of the multi-display service; without the service, without
// displays, or with displays of no size (a headless host), one display of 1920 × 1080 at
// scale 1. Display lookups by point and rectangle take the display that holds the point
// or overlaps the rectangle most, else the nearest one. FindGlobalComponent finds a form
// of the screen by its name.
//
// Popup forms: a popup form joins the list of open popup forms when it is shown and leaves
// it when it is hidden or freed. ClosePopupForms closes them, the most recent first. Its
// placement puts it against the target rectangle (PlacementTarget's rectangle in screen
// coordinates, or PlacementRectangle within the target when that is not empty, or
// PlacementRectangle on the screen without a target; the mouse position for Mouse and
// MouseCenter), moved by Offset away from the target (Absolute: at the target's top-left
// corner moved by Offset; Center: centred on it); the display is the
// preferred one when it exists, else the one of the target rectangle. When the form would
// cross an edge of that display's work area it flips to the other side of the target
// (Bottom/Top, Left/Right, their centred forms, and Mouse/MouseCenter around the mouse),
// then it is moved into the work area and its corner rounded to the display's device
// pixels. A popup form shown modally becomes a normal form.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "FMX.Platform.h"
#include "FMX.Types.h"
#include "System.Classes.h"
#include "System.Messaging.h"
#include "System.Thread.h"

class TCommonCustomForm;

enum class TFmxFormBorderStyle : uint8_t { None, Single, Sizeable, ToolWindow, SizeToolWin };
enum TBorderIcon : uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum class TFmxFormStyle : uint8_t { Normal, Popup, StayOnTop };
enum class TFormPosition : uint8_t {
  Designed,
  Default,
  DefaultPosOnly,
  DefaultSizeOnly,
  ScreenCenter,
  DesktopCenter,
  MainFormCenter,
  OwnerFormCenter
};
enum TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
enum class TFmxFormState : uint8_t {
  Recreating,
  Modal,
  Released,
  InDesigner,
  WasNotShown,
  Showing,
  UpdateBorder,
  Activation,
  Closing,
  Engaged
};
using TFmxFormStates = TSet<TFmxFormState>;

enum class TPlacement : uint8_t {
  Bottom,
  Top,
  Left,
  Right,
  Center,
  BottomCenter,
  TopCenter,
  LeftCenter,
  RightCenter,
  Absolute,
  Mouse,
  MouseCenter
};

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// Sent (through the default message manager) before a form is shown the first time.
class TFormBeforeShownMessage : public TMessage<TCommonCustomForm*> {
 public:
  using TMessage::TMessage;
};

// Sent before a form's focused control changes.
class TFormChangingFocusControl : public TMessageBase {
 public:
  TFormChangingFocusControl(IControl* APrevious, IControl* ANew) : FPrevious(APrevious), FNew(ANew) {}
  IControl* PreviousFocusedControl() const { return FPrevious; }
  IControl* NewFocusedControl() const { return FNew; }

 private:
  IControl* FPrevious;
  IControl* FNew;
};

// Minimum and maximum width and height; 0 is no limit.
class TSizeConstraints : public TPersistent {
 public:
  void Assign(TPersistent* Source) override;
  float MinWidth() const { return FMinWidth; }
  float MinHeight() const { return FMinHeight; }
  float MaxWidth() const { return FMaxWidth; }
  float MaxHeight() const { return FMaxHeight; }
  void SetMinWidth(float Value) { Set(FMinWidth, Value); }
  void SetMinHeight(float Value) { Set(FMinHeight, Value); }
  void SetMaxWidth(float Value) { Set(FMaxWidth, Value); }
  void SetMaxHeight(float Value) { Set(FMaxHeight, Value); }
  // The size within the limits (a maximum below its minimum gives way to the minimum).
  TSizeF Apply(const TSizeF& Size) const;

  TNotifyEvent OnChange;

 private:
  void Set(float& Field, float Value);
  float FMinWidth = 0;
  float FMinHeight = 0;
  float FMaxWidth = 0;
  float FMaxHeight = 0;
};

// Answers, each time a modal run polls it before showing Form, whether to keep waiting.
using TModalCallBack = std::function<bool(TCommonCustomForm* Form)>;
int32_t AddModalCallBack(TModalCallBack ACallBack);
void RemoveModalCallBack(int32_t Id);

// ---------------------------------------------------------------------------
// TCommonCustomForm
// ---------------------------------------------------------------------------

class TCommonCustomForm : public TFmxObject,
                          public IRoot,
                          public IScene,
                          public IRootControls,
                          public IPaintControl,
                          public IStyleBookOwner {
 public:
  explicit TCommonCustomForm(TComponent* AOwner);
  ~TCommonCustomForm() override;

  template <typename T>
  static T* CreateNew(TComponent* AOwner) {
    auto* F = new T(AOwner);
    F->FinishCreate(false);
    return F;
  }
  template <typename T>
  static T* Create(TComponent* AOwner) {
    auto* F = new T(AOwner);
    F->FinishCreate(true);
    return F;
  }

  TFmxObject* GetObject() override { return this; }

  // --- Showing and closing ---
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  void Close();
  virtual bool CloseQuery();
  void Release();
  TModalResult ShowModal();
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  TFmxFormStates FormState() const { return FFormState; }

  // --- Window ---
  bool HandleAllocated() const { return FHandleAllocated; }
  void HandleNeeded();
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& Value);
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value);
  TFormPosition Position() const { return FPosition; }
  void SetPosition(TFormPosition Value) { FPosition = Value; }
  TFmxFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFmxFormBorderStyle Value) { FBorderStyle = Value; }
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(const TBorderIcons& Value) { FBorderIcons = Value; }
  TFmxFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFmxFormStyle Value) { FFormStyle = Value; }
  // The window has per-pixel transparency (what the form leaves transparent shows what lies
  // below); read when the window is made.
  bool Transparency() const { return FTransparency; }
  void SetTransparency(bool Value) { FTransparency = Value; }
  // The form this one is embedded in or kept above (DoParentFormChanged when it changes).
  TCommonCustomForm* ParentForm() const { return FParentForm; }
  void SetParentForm(TCommonCustomForm* Value);

  // --- Bounds ---
  int32_t Left() const { return int32_t(FBounds.Left); }
  int32_t Top() const { return int32_t(FBounds.Top); }
  int32_t Width() const { return int32_t(FBounds.Width()); }
  int32_t Height() const { return int32_t(FBounds.Height()); }
  void SetLeft(int32_t Value) { SetBounds(Value, Top(), Width(), Height()); }
  void SetTop(int32_t Value) { SetBounds(Left(), Value, Width(), Height()); }
  void SetWidth(int32_t Value) { SetBounds(Left(), Top(), Value, Height()); }
  void SetHeight(int32_t Value) { SetBounds(Left(), Top(), Width(), Value); }
  TRectF BoundsF() const { return FBounds; }
  virtual void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight);
  virtual void SetBoundsF(float ALeft, float ATop, float AWidth, float AHeight);
  void SetBoundsF(const TRectF& R) { SetBoundsF(R.Left, R.Top, R.Width(), R.Height()); }
  // The client area's size (the window less its frame).
  TSizeF ClientSize() const;
  int32_t ClientWidth() const { return int32_t(ClientSize().cx); }
  int32_t ClientHeight() const { return int32_t(ClientSize().cy); }
  void SetClientWidth(int32_t Value);
  void SetClientHeight(int32_t Value);
  TPointF ClientToScreen(const TPointF& P) const;
  TPointF ScreenToClient(const TPointF& P) const;
  TBounds* Padding() const { return FPadding.get(); }
  TSizeConstraints* Constraints() const { return FConstraints.get(); }
  // The window's scale (device pixels per logical pixel).
  float WindowScale() const;
  // Places the aligned controls in the client area.
  void Realign();

  // --- Focus and input ---
  bool Active() const { return FActive; }
  TControl* ActiveControl() const;
  void SetActiveControl(TControl* Value);
  IControl* Focused() const { return FRootControls.GetFocused(); }
  IControl* Captured() const { return FRootControls.GetCaptured(); }
  IControl* Hovered() const { return FRootControls.GetHovered(); }
  // The host's entry points; points in client coordinates.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  virtual void MouseMove(TShiftState Shift, float X, float Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
  virtual void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled);
  virtual void MouseLeave();
  virtual void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  virtual void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void DragOver(const TDragObject& Data, const TPointF& P, TDragOperation& Operation);
  void DragDrop(const TDragObject& Data, const TPointF& P);
  void DragLeave();
  // The control under the screen point AScreenPoint that a drag of Data would go to.
  virtual IControl* FindTarget(const TPointF& AScreenPoint, const TDragObject& Data);
  // The input method's preedit and committed text, for the focused control when it takes
  // text (ITextInput); false when it does not.
  bool TextInputPreedit(const String& AText, int32_t ACursor);
  bool TextInputCommit(const String& AText);
  // The window was activated or deactivated (by the host or the window service).
  void Activate();
  void Deactivate();
  // The window's scale may have changed (the host: the window moved to another display).
  void ScaleChanged();
  // The user started resizing the window by its frame (the host calls it).
  virtual void StartWindowResize() {}
  virtual void EndWindowResize() {}

  // --- Painting ---
  TBrush* Fill() const { return FFill.get(); }
  TStyleBook* StyleBook() const { return FStyleBook; }
  // The styled controls restyle at their next paint.
  void SetStyleBook(TStyleBook* Value) override;
  TStyleBook* GetStyleBook() const override { return FStyleBook; }
  // The picture the form paints on, the client area's size.
  TBitmap* Buffer() const { return FBuffer.get(); }
  void Invalidate();
  // IPaintControl: PrepareForPaint (the form's, then its controls'), then the form's fill
  // and its controls. What preparing the controls invalidates inside UpdateRects is
  // painted now, so it is not asked for again.
  void PaintRects(const std::vector<TRectF>& UpdateRects) override;
  uintptr_t GetContextHandle() const override { return FContextHandle; }
  void SetContextHandle(uintptr_t Value) override { FContextHandle = Value; }
  // The update rectangles collected since the last paint; painting them forgets them.
  void PaintUpdateRects();

  // --- IScene ---
  TCanvas* GetCanvas() override;
  float GetSceneScale() const override { return WindowScale(); }
  void AddUpdateRect(const TRectF& R) override;
  int32_t GetUpdateRectsCount() const override { return int32_t(FUpdateRects.size()); }
  TRectF GetUpdateRect(int32_t Index) const override { return FUpdateRects[size_t(Index)]; }
  TPointF LocalToScreen(const TPointF& P) const override { return ClientToScreen(P); }
  TPointF ScreenToLocal(const TPointF& P) const override { return ScreenToClient(P); }
  void ChangeScrollingState(TControl* /*AControl*/, bool /*AActive*/) override {}
  void DisableUpdating() override { ++FDisableUpdating; }
  void EnableUpdating() override;

  // --- IRootControls ---
  IControl* GetFocused() const override { return FRootControls.GetFocused(); }
  void SetFocused(IControl* Value) override;
  IControl* GetCaptured() const override { return FRootControls.GetCaptured(); }
  void SetCaptured(IControl* Value) override;
  IControl* GetHovered() const override { return FRootControls.GetHovered(); }
  void SetHovered(IControl* Value) override { FRootControls.SetHovered(Value); }
  void ForgetControl(TControl* AControl) override;
  TRootControls& RootControls() { return FRootControls; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnResize;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;

 protected:
  virtual void InitializeNewForm();
  virtual void DoCreate();
  virtual void CreateHandle();
  virtual void DestroyHandle();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoClose(TCloseAction& CloseAction);
  virtual void DoScaleChanged() {}
  virtual void DoParentFormChanged() {}
  virtual void DoActivate();
  virtual void DoDeactivate();
  virtual void Resize();
  // Before a paint (every one): the form may bring its state up to date.
  virtual void PrepareForPaint() {}
  // Places the form by Position (the first show).
  virtual void DoApplyPosition();
  // The last mouse position the form was told of, in client coordinates.
  TPointF MousePos() const { return FMousePos; }
  void ChangeChildren() override;
  void Loaded() override;
  // The style book being freed is forgotten.
  void FreeNotification(TObject* AObject) override;

 private:
  void FinishCreate(bool ReadResource);
  // Runs CloseQuery and DoClose for a modal form whose ModalResult was set: false keeps it.
  bool CloseModal();
  void ApplyCloseAction(TCloseAction Action);
  void ResizeBuffer();
  Ref<IFMXWindowService> WindowService() const;

  TRootControls FRootControls;
  String FCaption;
  TRectF FBounds{0, 0, 640, 480};
  std::unique_ptr<TBounds> FPadding;
  std::unique_ptr<TSizeConstraints> FConstraints;
  std::unique_ptr<TBrush> FFill;
  std::unique_ptr<TBitmap> FBuffer;
  TStyleBook* FStyleBook = nullptr;
  TCommonCustomForm* FParentForm = nullptr;
  TControl* FActiveControl = nullptr;
  TFmxFormBorderStyle FBorderStyle = TFmxFormBorderStyle::Sizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TFmxFormStyle FFormStyle = TFmxFormStyle::Normal;
  bool FTransparency = false;
  TFormPosition FPosition = TFormPosition::DefaultPosOnly;
  TWindowState FWindowState = wsNormal;
  TModalResult FModalResult = mrNone;
  TFmxFormStates FFormState{TFmxFormState::WasNotShown};
  bool FVisible = false;
  bool FActive = false;
  bool FHandleAllocated = false;
  bool FCloseFreed = false;
  float FLastScale = 1;
  int32_t FDisableUpdating = 0;
  uintptr_t FContextHandle = 0;
  TPointF FMousePos;
  TSizeF FLastAlignSize{-1, -1};
  std::vector<TRectF> FUpdateRects;
  // The rectangles of the paint whose controls are being prepared (styled, laid out).
  const std::vector<TRectF>* FPreparingRects = nullptr;
  // Cleared when the form is freed: a queued Release checks it.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TCustomForm : public TCommonCustomForm {
 public:
  using TCommonCustomForm::TCommonCustomForm;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// A control with a form stream of its own, placed in forms (inline in their streams).
class TFrame : public TControl {
 public:
  explicit TFrame(TComponent* AOwner);
  template <typename T>
  static T* Create(TComponent* AOwner) {
    auto* F = new T(AOwner);
    InitInheritedComponent(F, ClassOf<TFrame>());
    return F;
  }
};

// ---------------------------------------------------------------------------
// TCustomPopupForm
// ---------------------------------------------------------------------------

class TCustomPopupForm : public TCustomForm {
 public:
  explicit TCustomPopupForm(TComponent* AOwner, TStyleBook* AStyleBook = nullptr, TControl* APlacementTarget = nullptr);
  ~TCustomPopupForm() override;

  TPlacement Placement() const { return FPlacement; }
  void SetPlacement(TPlacement Value) { FPlacement = Value; }
  TControl* PlacementTarget() const { return FPlacementTarget; }
  void SetPlacementTarget(TControl* Value);
  // Within the target (local coordinates), or on the screen without a target.
  const TRectF& PlacementRectangle() const { return FPlacementRectangle; }
  void SetPlacementRectangle(const TRectF& Value) { FPlacementRectangle = Value; }
  const TPointF& Offset() const { return FOffset; }
  void SetOffset(const TPointF& Value) { FOffset = Value; }
  // The size the placement gives the form.
  const TSizeF& PopupSize() const { return FPopupSize; }
  void SetPopupSize(const TSizeF& Value) { FPopupSize = Value; }
  // The display to place on (its index), -1 for the target's.
  int32_t PreferedDisplayIndex() const { return FPreferedDisplayIndex; }
  void SetPreferedDisplayIndex(int32_t Value) { FPreferedDisplayIndex = Value; }
  bool DragWithParent() const { return FDragWithParent; }
  void SetDragWithParent(bool Value) { FDragWithParent = Value; }
  // The bounds the placement gives, in screen coordinates.
  TRectF CalcPlacementBounds() const;
  // Moves the form to CalcPlacementBounds.
  void ApplyPlacement();

  // The open popup forms, the earliest first.
  static const std::vector<TCustomPopupForm*>& OpenPopupForms();
  // Closes the open popup forms, the most recent first.
  static void ClosePopupForms();

 protected:
  void InitializeNewForm() override;
  void DoShow() override;
  void DoHide() override;
  // A popup form frees itself when it closes unless OnClose says otherwise.
  void DoClose(TCloseAction& CloseAction) override;
  void DoApplyPosition() override { ApplyPlacement(); }
  void FreeNotification(TObject* AObject) override;

 private:
  void LeaveOpenList();

  TPlacement FPlacement = TPlacement::Bottom;
  TControl* FPlacementTarget = nullptr;
  TRectF FPlacementRectangle;
  TPointF FOffset;
  TSizeF FPopupSize{320, 200};
  int32_t FPreferedDisplayIndex = -1;
  bool FDragWithParent = false;
};

// ---------------------------------------------------------------------------
// TApplication, TScreen
// ---------------------------------------------------------------------------

class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner) : TComponent(AOwner) {}

  TCommonCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCommonCustomForm* Value) { FMainForm = Value; }
  // Creates a form of class T owned by the application (the first becomes MainForm).
  template <typename T>
  void CreateForm(T*& Reference) {
    Reference = TCommonCustomForm::Create<T>(this);
    if (!FMainForm) FMainForm = Reference;
  }
  // Shows the main form and handles messages until Terminate.
  void Run();
  // Handles what is pending; true when there was something.
  bool HandleMessage();
  // Handles everything pending.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const;
  // Hands the exception being handled to OnException, or writes it to stderr.
  void HandleException(TObject* Sender);
  String Title() const;
  void SetTitle(const String& Value);

  std::function<void(TObject* Sender, const std::exception& E)> OnException;

 private:
  TCommonCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
  String FTitle;
};

class TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;

  int32_t FormCount() const { return int32_t(FForms.size()); }
  TCommonCustomForm* Forms(int32_t Index) const { return FForms[size_t(Index)]; }
  TCommonCustomForm* ActiveForm() const { return FActiveForm; }
  void SetActiveForm(TCommonCustomForm* Value) { FActiveForm = Value; }

  int32_t DisplayCount() const;
  TDisplay Displays(int32_t Index) const;
  TDisplay DisplayFromPoint(const TPointF& P) const;
  TDisplay DisplayFromRect(const TRectF& R) const;
  TDisplay DisplayFromForm(const TCommonCustomForm* AForm) const;
  // The primary display's work area, and the rectangle around all displays.
  TRectF WorkAreaRect() const;
  TRectF DesktopRect() const;
  TSizeF Size() const;
  // The mouse service's position ((0, 0) without the service).
  TPointF MousePos() const;
  // The form of that name, or nullptr.
  TCommonCustomForm* FindForm(const String& AName) const;

  // Forms join at creation and leave when freed.
  void AddForm(TCommonCustomForm* AForm);
  void RemoveForm(TCommonCustomForm* AForm);

 private:
  std::vector<TDisplay> CurrentDisplays() const;
  std::vector<TCommonCustomForm*> FForms;
  TCommonCustomForm* FActiveForm = nullptr;
};

// The process's application and screen (created on first use).
TApplication* Application();
TScreen* Screen();

// Registers the classes of this module with the class registry and publishes their
// properties, once.
void RegisterFmxFormsClasses();
