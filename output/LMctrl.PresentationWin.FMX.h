// The control every slide-showing window is built from: a handle control whose native child
// the render thread draws into, owning one output renderer and the show controllers it paints
// in layer order (main, message, nursery, final). Input arrives here as control events; mouse
// positions reach the main layer in output pixels (local units times the display scale).
//
// Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "FMX.Menus.h"
#include "FMX.Types.h"
#include "KV.DragDrop.DataObject.h"
#include "KV.UndoIntf.h"
#include "KVctrl.HandleControl.FMX.h"
#include "LM.PresentationsTypes.h"
#include "LM.PresentationsWinResponder.h"
#include "LM.ShowControllerBase.h"

class TkvBaseSelector;
class TkvPresentationsRenderer;
class TkvShowController;
class TkvShowResourceData;
class TkvTextResourceData;
class TkvSlide;
class TkvSlideElement;

class TkvPresentationWin : public TkvHandleControl, public IkvPresWinResponder, public IkvUndoAwareObject {
 public:
  explicit TkvPresentationWin(TComponent* AOwner);
  ~TkvPresentationWin() override;

  // --- Set-up -------------------------------------------------------------------------------
  // Builds the renderer (sharing MasterShowController's context when given) and the layers;
  // nothing when the renderer exists. Needs the native window: call after parenting.
  void Init(TkvPresentationDisplayType DisplayType, TkvShowController* MasterShowController);
  // Frees the layers (main, message, nursery, final), then the renderer.
  void DeInit();

  bool WantMessageLayer() const noexcept { return FWantMessageLayer; }
  void SetWantMessageLayer(bool Value) noexcept { FWantMessageLayer = Value; }
  bool WantNurseryLayer() const noexcept { return FWantNurseryLayer; }
  void SetWantNurseryLayer(bool Value) noexcept { FWantNurseryLayer = Value; }
  bool SimpleOutput() const noexcept { return FSimpleOutput; }
  void SetSimpleOutput(bool Value) noexcept { FSimpleOutput = Value; }
  bool CanDrag() const noexcept { return FCanDrag; }
  void SetCanDrag(bool Value) noexcept { FCanDrag = Value; }
  bool ShowMouse() const noexcept { return FShowMouse; }
  void SetShowMouse(bool Value) noexcept { FShowMouse = Value; }
  TControl* FocusedControl() const noexcept { return FFocusedControl; }
  void SetFocusedControl(TControl* Value) noexcept { FFocusedControl = Value; }

  // The main layer's, else the stored one.
  TkvPresentationDisplayMode DisplayMode() const;
  void SetDisplayMode(TkvPresentationDisplayMode Value);
  // The renderer's, else the stored one ((0, 0, 640, 480) at first).
  TRect OutputSize() const;
  void SetOutputSize(const TRect& Value);
  TRect TargetSize() const;
  void SetTargetSize(const TRect& Value);
  TkvContextMarshMode MarshMode() const noexcept { return FMarshMode; }
  void SetMarshMode(TkvContextMarshMode Value);
  float Zoom() const;
  void SetZoom(float Value);
  // The bounds rounded: the rounded top-left and the rounded size.
  TRect PreviewRect() const;

  TkvPresentationsRenderer* Renderer() const noexcept { return FRenderer; }
  TkvShowController* ShowController() const noexcept { return FShowController; }
  TkvShowController* ShowControllerMessage() const noexcept { return FShowControllerMessage; }
  TkvShowController* ShowControllerNursery() const noexcept { return FShowControllerNursery; }
  TkvShowController* ShowControllerFinal() const noexcept { return FShowControllerFinal; }
  // Renderer, its context and the main layer exist: input, zoom and scroll are passed on.
  bool HasContext() const;

  // --- Locking and batching -----------------------------------------------------------------
  // The renderer's lock, then main, nursery, message and final (those that exist), then the
  // update batch; UnLock undoes it in the reverse order.
  void Lock();
  void UnLock();
  // One batch over main, nursery, message and final: their changes are announced once, when
  // the outermost batch closes.
  void BeginUpdate() override;
  void EndUpdate() override;

  // --- IkvPresWinResponder -----------------------------------------------------------------
  void ResetCursor() override;
  TPointF ClientToScreen(const TPointF& Point) override;
  TPointF ScreenToClient(const TPointF& Point) override;

  // --- IkvUndoAwareObject: the window keeps no undo actions of its own ----------------------
  TGUID UndoObjectID() override { return FUndoObjectID; }
  Ref<IkvUndoStack> UndoStack() override { return FUndoStack; }
  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) override;
  bool UndoAction(const Ref<IkvUndoAction>&) override { return false; }
  bool RedoAction(const Ref<IkvUndoAction>&) override { return false; }
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override { FUndoStack = AUndoStack; }
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) override;

  // --- Input --------------------------------------------------------------------------------
  // The input path without the class library's own handling (a preview frame forwards clicks
  // through these); AShowMouse keeps the cursor whatever the mode.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, TCursor& Cursor, bool AShowMouse);
  void MouseMove(TShiftState Shift, float X, float Y, TCursor& Cursor, bool AShowMouse);
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y, TCursor& Cursor, bool AShowMouse);
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  bool ShowContextMenu(const TPointF& ScreenPosition) override;
  // The click timer is waiting to step a build.
  bool ClickPending() const;
  // Keys go to the main layer (a typed character also as text); drags into the window go to
  // it in local units, and the main layer takes the drop when it chose an operation.
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void DragEnter(const TDragObject& Data, const TPointF& Point) override;
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;
  void DragDrop(const TDragObject& Data, const TPointF& Point) override;
  void DragLeave() override;
  // The popup the last context menu request built (the main layer's items, then the window's
  // own PopupMenu); nil before the first.
  TPopupMenu* ContextPopup() const noexcept { return FContextPopup; }
  // The current drag is the main layer's to drop.
  bool DropInShowController() const noexcept { return FDropInShowController; }

  // --- Editing (the main layer's current presentation and slide) -----------------------------
  // Each runs under the main layer's lock and the window's update batch.
  // A new slide (a copy of the selected ones when asked); none without a current presentation.
  TkvSlide* AddSlide(bool DuplicateSelected);
  // Deletes the slide at SlideIndex; the only visible slide is deleted only after a new one was
  // added, unless AllowEmptyPresentation.
  void DeleteSlide(int32_t SlideIndex, bool AllowEmptyPresentation);
  void DeleteSelectedSlides();
  // A new element of Width × Height output pixels centred on the current slide, the only one
  // selected; none without a current slide.
  TkvSlideElement* AddElement(TkvSlideElementType ElementType, float Width, float Height);

  // A shape element of Width x Height in the middle of the current slide, with the shape
  // override and a new shape resource: empty (for drawing; SessionUserCreated starts the pen),
  // or loaded from a shape container text. Selected; nil without a current slide.
  TkvSlideElement* AddEmptyShape(float Width, float Height, bool SessionUserCreated);
  TkvSlideElement* AddXMLShape(const String& KVShapeXML, float Width, float Height);

  // --- Library items dropped onto the current slide (through the presentations loader) ------
  // Each runs under the main layer's lock and the window's update batch, in the current slide's
  // batch after SaveThemeIfNeeded; nothing (nil) without a current slide. The loader's failures
  // reach the caller with the batches closed and the lock released.
  //
  // The media rows selected in MediaSelector, in list order, as new selected elements (the
  // others unselected): the first at DropPoint, each further one 25 × 25 pixels on; Centered
  // spreads them around the middle of the slide instead. Nothing without a selected row.
  void AddMedia(TkvBaseSelector* MediaSelector, const TPointF& DropPoint, bool Centered);
  // The passage selected in ScriptureSelector, filled into Element or, when nil, into a new
  // element of Width × Height pixels at DropPoint (Centered: in the middle of the slide). The
  // other elements are unselected. Answers the element filled.
  TkvSlideElement* AddScripture(TkvBaseSelector* ScriptureSelector, const TPointF& DropPoint, float Width, float Height,
                                bool Centered, TkvSlideElement* Element);
  // The theme of PresentationSelector's focused row, loaded into the current presentation's
  // themes and applied with reset to every slide (AllSlides) or to the current slide. Nothing
  // when no row is focused or the row gives no theme.
  void AddTheme(TkvBaseSelector* PresentationSelector, bool AllSlides);
  // ThemeSlide's theme slide applied to each selected slide in order, inside the presentation's
  // batch and each slide's own.
  void AddTheme(TkvSlide* ThemeSlide, bool WantResetTheme);

  // Runs the context resize a resize asked for (also what the next paint does).
  void ResizeContext();

  // --- Events, selection, zoom and scroll, focus ---------------------------------------------
  // Fired after the main layer laid itself out for a new size or scale.
  TNotifyEvent OnPresentationResize() const { return FOnPresentationResize; }
  void SetOnPresentationResize(TNotifyEvent Value) { FOnPresentationResize = std::move(Value); }
  // Fired when a layer's slide extent changed (the editor's scroll bars follow it).
  TNotifyEvent OnScrollDimsChanged() const { return FOnScrollDimsChanged; }
  void SetOnScrollDimsChanged(TNotifyEvent Value) { FOnScrollDimsChanged = std::move(Value); }
  // Asked before an editor window that lost the focus ends the main layer's editing.
  TkvShowKillFocusEvent OnShowKillFocus() const { return FOnShowKillFocus; }
  void SetOnShowKillFocus(TkvShowKillFocusEvent Value) { FOnShowKillFocus = std::move(Value); }
  // Alert layers show their options themes rather than their displays (set before Init).
  bool WantOptions() const noexcept { return FWantOptions; }
  void SetWantOptions(bool Value) noexcept { FWantOptions = Value; }
  // The renderer's, with a context; false and (0, 0) without (and writes are dropped).
  bool ZoomAuto() const;
  void SetZoomAuto(bool Value);
  TPointF ScrollPos() const;
  void SetScrollPos(const TPointF& Value);
  // The resource data selected on the main layer's current slide, or none; the text form only
  // for text.
  TkvShowResourceData* SelectedResource() const;
  TkvTextResourceData* SelectedTextResource() const;
  // In the editor, when the window does not have the focus: OnShowKillFocus may keep the
  // editing, otherwise the main layer's KillFocus ends it.
  void CheckForKillFocus();
  // The window lies partly outside its display's work area: every move repaints it whole.
  bool WantMoveFix() const noexcept { return FWantMoveFix; }

 protected:
  virtual void ApplyOutputSize(const TRect& Value);
  virtual void DoMouseDown(TMouseButton Button, TShiftState Shift, float X, float Y, TCursor& Cursor,
                           bool FromContextMenu, bool AShowMouse);
  void Paint() override;
  void DoResized() override;

 private:
  TkvShowController* CreateShowController(TkvPresentationDisplayType DisplayType);
  void FreeLayer(TkvShowController*& Layer);
  // The layers that exist, in locking order: main, nursery, message, final.
  int32_t Layers(TkvShowController* (&Out)[4]) const;
  float WindowScale() const;
  void MouseTimerFired(TObject* Sender);
  void ClickBuild(TMouseButton Button);
  void ApplyCursorRule(TCursor& Cursor, bool AShowMouse);
  void DoResizing();
  void DoScrollDimsChanged(TObject* Sender);
  // The focus subscription exists while the stored display mode is dmEdit.
  void SubscribeFocusChange();
  void UnsubscribeFocusChange();
  void FocusChanging(TMessageBase* M);
  // The kill-focus check with the focus known (the class library announces the change before
  // it makes it).
  void KillFocusUnlessFocused(bool HasFocus);
  void FormScaleChanged(TMessageBase* M);
  void FormMoved(TMessageBase* M);
  void MoveFix();
  // Drags the current slide's thumbnail out of the window through the platform's drag service.
  void StartDrag();
  // Input forwarding: the local point in output pixels; the data of a drag from the desktop
  // as the program's data object (nil for a drag made inside the program).
  TPointF PixelPoint(float X, float Y) const;
  Ref<IkvDataObject> DragDataObject(const TDragObject& Data);
  bool HandlesDragOver() const override { return true; }

  TkvPresentationsRenderer* FRenderer = nullptr;
  TkvShowController* FShowController = nullptr;
  TkvShowController* FShowControllerNursery = nullptr;
  TkvShowController* FShowControllerMessage = nullptr;
  TkvShowController* FShowControllerFinal = nullptr;
  TkvPresentationDisplayMode FDisplayMode = dmEdit;
  bool FWantMessageLayer = false;
  bool FWantNurseryLayer = false;
  bool FSimpleOutput = false;
  TRect FOutputSize{0, 0, 640, 480};
  TRect FTargetSize{0, 0, 0, 0};
  TkvContextMarshMode FMarshMode = dxmmAuto;
  TTimer* FMouseTimer = nullptr;
  TMouseButton FMouseButton = mbLeft;
  bool FMouseClicked = false;
  uint32_t FMouseClickedTime = 0;
  TControl* FFocusedControl = nullptr;
  bool FWantResizeContext = false;
  float FLastWidth = 0, FLastHeight = 0, FLastScale = 1;
  float FLastResizeWidth = 0, FLastResizeHeight = 0, FLastResizeScale = 1;
  bool FCanDrag = false;
  bool FWantDrag = false;
  TPointF FClickPoint{};
  bool FShowMouse = false;
  TGUID FUndoObjectID = TGUID::NewGuid();
  Ref<IkvUndoStack> FUndoStack;
  // Per open batch: whether it opened the layers' batches.
  std::vector<bool> FLayerBatches;
  bool FWantOptions = false;
  bool FWantMoveFix = false;
  TNotifyEvent FOnPresentationResize, FOnScrollDimsChanged;
  TkvShowKillFocusEvent FOnShowKillFocus;
  int32_t FFocusChangeId = 0, FScaleChangedId = 0, FFormMovedId = 0;
  // Input forwarding.
  TPopupMenu* FContextPopup = nullptr;
  bool FDropInShowController = false;
  Ref<IkvDataObject> FDragData;
  // The key KeyDown just passed on and left unconsumed; the dialog key that follows for the
  // same press does not pass it again.
  uint16_t FKeyOffered = 0;
};
