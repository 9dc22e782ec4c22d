// The class library's visual control: TControl with its geometry (position, size, scale,
// rotation and the matrices between local, parent and absolute coordinates), alignment of
// children, visibility, enabling, hit testing, focus and tab order, mouse and key input,
// drag and drop, and painting culled to the scene's update rectangles. Beside it the
// interfaces that forms, scenes and containers implement, the abstract popup menu, and
// TRootControls, the half of a root (a form, a popup, a test root) that keeps its focused,
// captured and hovered controls and routes the root's input and painting to its controls.
//
// Coordinates: a control's local space has its top-left corner at (0, 0) and its size;
// its local matrix maps local points to its parent control's space (scale, then rotation
// by RotationAngle degrees about RotationCenter, a fraction of the scaled size, then the
// translation by Position). The absolute matrix maps to the root's space (the product of
// the local matrices up to the last parent that is a control). The scene (IScene) maps the
// root's space to the screen; without a scene the two are the same.
//
// Alignment: a control's children with an Align other than None are placed by DoRealign,
// in this order, within the control's rectangle less its Padding, each child keeping its
// Margins as the gap to what it is placed against:
//   MostTop, MostBottom, MostLeft, MostRight: against the edges of the padded rectangle,
//     full length, before everything else; the space they take is gone for the rest;
//   Top, Bottom, Left, Right: against the edges of what is left, in child order;
//   Client: fills what is left;
//   Contents: fills the control's whole rectangle, ignoring padding and the siblings;
//   Center: its size kept, centred in what is left;
//   VertCenter / HorzCenter: centred vertically (width stretched) / horizontally (height
//     stretched);
//   Horizontal / Vertical: stretched across what is left, the other axis kept;
//   Scale: position and size follow the control's own size in proportion to the size it
//     had at the previous realign;
//   Fit, FitLeft, FitRight: the largest size of the child's aspect ratio that fits what is
//     left, centred, at the left or at the right (centred vertically).
// Invisible children take no part. Realign runs DoRealign at once unless the control is
// updating (BeginUpdate/EndUpdate) or in a realign: then it runs once when the last
// EndUpdate or the running realign ends. Size, Padding, and a child's Align, Margins,
// size and visibility changing realign the control.
//
// Painting: a root paints its controls through TRootControls::PaintRects; each control
// paints (PaintInternal) with the canvas's matrix set to its absolute matrix: Painting,
// then Paint and OnPaint (DoPaint), then its children in child order (clipped to its local
// rectangle when ClipChildren), then AfterPaint. A child that is not visible, whose update
// rectangle meets none of the update rectangles, or that lies outside its clipping
// parent, is not painted. The update rectangle is the absolute bounding box of the local
// rectangle, widened by the enabled effects, joined with the children's when the control
// does not clip them. Shapes paint with AbsoluteOpacity, the product of the opacities up
// the tree.
//
// Input: TRootControls routes the root's input. Mouse events go to the captured control
// when there is one, else to the topmost control under the point (ObjectAtPoint) whose
// HitTest is on (a control with HitTest off lets the point through to what lies below
// it). Moving the mouse makes the control under it the hovered one (DoMouseLeave on the
// old one, then DoMouseEnter on the new); while a control holds the capture the hovered
// control does not change, and on releasing it the hover follows the mouse again. The
// wheel goes to the captured or hovered control and up its parents until one handles it.
// A key goes first to the focused control's KeyDown; a Key and KeyChar both set to 0 there
// are consumed. Otherwise the key becomes a dialog key (DialogKey) for the root's tree,
// then AfterDialogKey for the tree, each stopping at the first control that sets Key to 0;
// a Tab still unconsumed moves the focus to the next control in tab order (Shift-Tab: the
// previous), and is consumed. A right button release over a control with a popup menu (its
// own or an ancestor's) shows that menu.
//
// A control freed, or taken out of its root, while it (or a control inside it) is
// focused, captured or hovered is dropped from its root first: the root forgets it and no
// event reaches it.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "FMX.Types.h"
#include "System.Classes.h"
#include "System.Math.Vectors.h"
#include "System.Messaging.h"
#include "System.Types.h"
#include "System.UITypes.h"
#include "System.Variants.h"

class TCanvas;
class TControl;
class TCustomPopupMenu;
class TEffect;
class TTextSettings;

// ---------------------------------------------------------------------------
// Enumerations and event types
// ---------------------------------------------------------------------------

enum class TAlignLayout : uint8_t {
  None,
  Top,
  Left,
  Right,
  Bottom,
  MostTop,
  MostBottom,
  MostLeft,
  MostRight,
  Client,
  Contents,
  Center,
  VertCenter,
  HorzCenter,
  Horizontal,
  Vertical,
  Scale,
  Fit,
  FitLeft,
  FitRight
};

enum class TDragOperation : uint8_t { None, Move, Copy, Link };

// What is dragged: the control or object it comes from, files, or a value.
struct TDragObject {
  TObject* Source = nullptr;
  std::vector<String> Files;
  Variant Data;
  // The desktop's data of a drag that came through the platform (an IFMXDragData, FMX.DragDrop):
  // its formats by name; none for a drag made inside the program.
  Ref<IInterface> PlatformData;
  // The modifier keys held at this move or drop, as the drag event carries them (empty for a
  // drag the program makes up itself).
  TShiftState Shift;
};

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, float X, float Y)>;
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int32_t WheelDelta, bool& Handled)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift)>;
using TDragEnterEvent = std::function<void(TObject* Sender, const TDragObject& Data, const TPointF& Point)>;
using TDragOverEvent =
    std::function<void(TObject* Sender, const TDragObject& Data, const TPointF& Point, TDragOperation& Operation)>;
using TDragDropEvent = std::function<void(TObject* Sender, const TDragObject& Data, const TPointF& Point)>;
using TOnPaintEvent = std::function<void(TObject* Sender, TCanvas* Canvas, const TRectF& ARect)>;

// ---------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------

// A control as the root and other controls see it (TControl implements it).
class IControl : public virtual IInterface {
 public:
  virtual TFmxObject* GetObject() = 0;
  virtual void SetFocus() = 0;
  virtual bool GetIsFocused() const = 0;
  virtual bool GetCanFocus() const = 0;
  virtual bool GetCanParentFocus() const = 0;
  virtual bool GetEnabled() const = 0;
  virtual bool GetAbsoluteEnabled() const = 0;
  virtual bool GetVisible() const = 0;
  virtual bool GetHitTest() const = 0;
  virtual bool GetLocked() const = 0;
  virtual TCursor GetCursor() const = 0;
  // The cursor shown over the control: its own, else the nearest ancestor's.
  virtual TCursor GetInheritedCursor() const = 0;
  virtual TCustomPopupMenu* GetPopupMenu() const = 0;
  virtual TPointF AbsoluteToLocal(const TPointF& Point) const = 0;
  virtual TPointF LocalToAbsolute(const TPointF& Point) const = 0;
  virtual TPointF ScreenToLocal(const TPointF& Point) const = 0;
  virtual TPointF LocalToScreen(const TPointF& Point) const = 0;
  virtual IControl* ObjectAtPoint(const TPointF& AScreenPoint) = 0;
  // Local coordinates.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) = 0;
  virtual void MouseMove(TShiftState Shift, float X, float Y) = 0;
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) = 0;
  virtual void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) = 0;
  virtual void MouseClick(TMouseButton Button, TShiftState Shift, float X, float Y) = 0;
  virtual void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) = 0;
  virtual void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) = 0;
  virtual void DialogKey(uint16_t& Key, TShiftState Shift) = 0;
  virtual void AfterDialogKey(uint16_t& Key, TShiftState Shift) = 0;
  virtual void DoEnter() = 0;
  virtual void DoExit() = 0;
  virtual void DoMouseEnter() = 0;
  virtual void DoMouseLeave() = 0;
  // Point in local coordinates.
  virtual void DragEnter(const TDragObject& Data, const TPointF& Point) = 0;
  virtual void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) = 0;
  virtual void DragDrop(const TDragObject& Data, const TPointF& Point) = 0;
  virtual void DragLeave() = 0;
  virtual void DragEnd() = 0;
  virtual bool ShowContextMenu(const TPointF& ScreenPosition) = 0;
};

// A control that is the scrolled content of a container.
class IContent : public virtual IInterface {
 public:
  virtual void ParentContentChanged() = 0;
};

// An object with a size of its own that children align to.
class IContainerObject : public virtual IInterface {
 public:
  virtual float GetContainerWidth() const = 0;
  virtual float GetContainerHeight() const = 0;
};

// An object whose items (menu items, list items) are its children of a kind.
class IItemsContainer : public virtual IInterface {
 public:
  virtual int32_t GetItemsCount() const = 0;
  virtual TFmxObject* GetItem(int32_t AIndex) const = 0;
  virtual TFmxObject* GetObject() = 0;
};

// An object with a caption text.
class ICaption : public virtual IInterface {
 public:
  virtual String GetText() const = 0;
  virtual void SetText(const String& Value) = 0;
  virtual bool TextStored() const { return true; }
};

// The parts of a control's text settings that its style supplies (the others are the
// control's own).
enum class TStyledSetting : uint8_t { Family, Size, Style, FontColor, Other };
using TStyledSettings = TSet<TStyledSetting>;
inline constexpr TStyledSettings AllStyledSettings{TStyledSetting::Family, TStyledSetting::Size, TStyledSetting::Style,
                                                   TStyledSetting::FontColor, TStyledSetting::Other};

// A control with text settings: its own (TextSettings), the defaults it starts from, and
// the ones it draws with (ResultingTextSettings: the style's for the StyledSettings, its
// own for the rest).
class ITextSettings : public virtual IInterface {
 public:
  virtual TTextSettings* GetDefaultTextSettings() const = 0;
  virtual TTextSettings* GetTextSettings() const = 0;
  virtual void SetTextSettings(TTextSettings* Value) = 0;
  virtual TTextSettings* GetResultingTextSettings() const = 0;
  virtual TStyledSettings GetStyledSettings() const = 0;
  virtual void SetStyledSettings(const TStyledSettings& Value) = 0;
};

// The surface a root paints on: its canvas and the rectangles (root coordinates) that
// need painting.
class IScene : public virtual IInterface {
 public:
  virtual TFmxObject* GetObject() = 0;
  virtual TCanvas* GetCanvas() = 0;
  virtual float GetSceneScale() const = 0;
  virtual void AddUpdateRect(const TRectF& R) = 0;
  virtual int32_t GetUpdateRectsCount() const = 0;
  virtual TRectF GetUpdateRect(int32_t Index) const = 0;
  virtual TPointF LocalToScreen(const TPointF& P) const = 0;
  virtual TPointF ScreenToLocal(const TPointF& P) const = 0;
  virtual void ChangeScrollingState(TControl* AControl, bool AActive) = 0;
  virtual void DisableUpdating() = 0;
  virtual void EnableUpdating() = 0;
};

// A root that paints itself (a form's surface).
class IPaintControl : public virtual IInterface {
 public:
  virtual void PaintRects(const std::vector<TRectF>& UpdateRects) = 0;
  virtual uintptr_t GetContextHandle() const = 0;
  virtual void SetContextHandle(uintptr_t Value) = 0;
};

// The focused, captured and hovered controls of a root; TRootControls keeps them.
class IRootControls : public virtual IInterface {
 public:
  virtual IControl* GetFocused() const = 0;
  virtual void SetFocused(IControl* Value) = 0;
  virtual IControl* GetCaptured() const = 0;
  virtual void SetCaptured(IControl* Value) = 0;
  virtual IControl* GetHovered() const = 0;
  virtual void SetHovered(IControl* Value) = 0;
  // Forgets AControl and every control inside it as focused, captured, hovered and drag
  // target, without calling them (they are being freed or leave the root).
  virtual void ForgetControl(TControl* AControl) = 0;
};

// ---------------------------------------------------------------------------
// TCustomPopupMenu
// ---------------------------------------------------------------------------

// A menu shown at a screen point; the menus of the user interface derive from it.
// PopupComponent is the control whose context menu it was asked to be.
class TCustomPopupMenu : public TFmxObject {
 public:
  explicit TCustomPopupMenu(TComponent* AOwner) : TFmxObject(AOwner) {}
  virtual void Popup(float X, float Y) = 0;
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }

 private:
  TComponent* FPopupComponent = nullptr;
};

// ---------------------------------------------------------------------------
// TControlSize
// ---------------------------------------------------------------------------

// Width and height, never below 0. Setting a value that differs calls OnChange once;
// SetSize changes both and calls it once.
class TControlSize : public TPersistent {
 public:
  explicit TControlSize(const TSizeF& ADefaultValue = TSizeF());
  void Assign(TPersistent* Source) override;
  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  void SetWidth(float Value);
  void SetHeight(float Value);
  TSizeF Size() const { return {FWidth, FHeight}; }
  void SetSize(const TSizeF& Value);
  const TSizeF& DefaultValue() const { return FDefaultValue; }
  // Without OnChange.
  void SetSizeWithoutNotification(const TSizeF& Value);

  TNotifyEvent OnChange;

 private:
  float FWidth = 0;
  float FHeight = 0;
  TSizeF FDefaultValue;
};

// ---------------------------------------------------------------------------
// TControl
// ---------------------------------------------------------------------------

class TStyledControl;
class IStyleBookOwner;

class TControl : public TFmxObject, public IControl, public IContainerObject {
 public:
  TControl* AsControlObject() noexcept override { return this; }
  // This control as a styled one (nullptr for others), without a type search.
  virtual TStyledControl* AsStyledControlObject() noexcept { return nullptr; }
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TFmxObject* GetObject() override { return this; }
  // The nearest parent that is a control; nullptr when the parent is none or a root.
  TControl* ParentControl() const { return FParentControl; }
  IScene* Scene() const { return FScene; }
  // The root's focused, captured and hovered controls (nullptr when the root keeps none).
  IRootControls* RootControls() const;
  // The scene's canvas (the one PaintTo draws on while it runs).
  TCanvas* Canvas() const;

  // --- Geometry ---
  TPosition* Position() const { return FPosition.get(); }
  TControlSize* Size() const { return FSize.get(); }
  float Width() const { return FSize->Width(); }
  float Height() const { return FSize->Height(); }
  void SetWidth(float Value) { SetSize(Value, Height()); }
  void SetHeight(float Value) { SetSize(Width(), Value); }
  void SetSize(float AWidth, float AHeight);
  // The base bounds setter every move and resize goes through.
  virtual void SetBounds(float X, float Y, float AWidth, float AHeight);
  void SetBoundsRect(const TRectF& Value) { SetBounds(Value.Left, Value.Top, Value.Width(), Value.Height()); }
  TPosition* Scale() const { return FScale.get(); }
  float RotationAngle() const { return FRotationAngle; }
  void SetRotationAngle(float Value);
  TPosition* RotationCenter() const { return FRotationCenter.get(); }
  TBounds* Margins() const { return FMargins.get(); }
  TBounds* Padding() const { return FPadding.get(); }
  // Grows the rectangle that takes the mouse beyond the local rectangle (hit testing only).
  TBounds* TouchTargetExpansion() const { return FTouchTargetExpansion.get(); }
  TAlignLayout Align() const { return FAlign; }
  void SetAlign(TAlignLayout Value);
  // Position and size in the parent's coordinates (rotation and scale not applied).
  TRectF BoundsRect() const;
  TRectF LocalRect() const { return TRectF(0, 0, Width(), Height()); }
  // The bounding box of the local rectangle in root coordinates.
  TRectF AbsoluteRect() const;
  const TMatrix& LocalMatrix() const { return FLocalMatrix; }
  const TMatrix& AbsoluteMatrix() const;
  const TMatrix& InvertAbsoluteMatrix() const;
  // The absolute scale along each axis (the scales up the tree multiplied).
  TPointF AbsoluteScale() const;
  TPointF AbsoluteToLocal(const TPointF& Point) const override;
  TPointF LocalToAbsolute(const TPointF& Point) const override;
  TRectF AbsoluteToLocal(const TRectF& R) const;
  TRectF LocalToAbsolute(const TRectF& R) const;
  TPointF ScreenToLocal(const TPointF& Point) const override;
  TPointF LocalToScreen(const TPointF& Point) const override;
  // From AControl's local coordinates to this control's, and back.
  TPointF ConvertLocalPointFrom(const TControl* AControl, const TPointF& AControlLocalPoint) const;
  TPointF ConvertLocalPointTo(const TControl* AControl, const TPointF& ALocalPoint) const;
  // Absolute point.
  bool PointInObject(float X, float Y) const;
  // Local point: in the local rectangle grown by TouchTargetExpansion.
  virtual bool PointInObjectLocal(float X, float Y) const;
  // The rectangle (root coordinates) painting this control and its unclipped children
  // touches; cached until the geometry, the children or the effects change.
  TRectF UpdateRect() const;
  virtual TSizeF GetDefaultSize() const { return TSizeF(50, 50); }

  // --- Alignment ---
  void Realign();
  // Places the aligned controls among AParent's children (a form's, whose client area is
  // ASize) by the rules at the top of this file within ASize less APadding; Scale-aligned
  // ones follow ASize in proportion to ALastSize, which becomes ASize.
  static void AlignChildren(TFmxObject* AParent, const TSizeF& ASize, const TBounds& APadding, TSizeF& ALastSize);
  // Whether DoRealign is running. (BringToFront and SendToBack come from TFmxObject; the
  // new order repaints and realigns through ChangeOrder.)
  bool Realigning() const { return FDisableAlign; }

  // --- State ---
  bool Visible() const { return FVisible; }
  bool GetVisible() const override { return FVisible; }
  void SetVisible(bool Value) { DoSetVisible(Value); }
  // Visible, and so is every parent control.
  bool ParentedVisible() const;
  // Whether Visible is written to streams (only when it is off, the default being on).
  virtual bool VisibleStored() const { return !FVisible; }
  bool Enabled() const { return FEnabled; }
  bool GetEnabled() const override { return FEnabled; }
  void SetEnabled(bool Value);
  // Enabled, and so is every parent control.
  bool AbsoluteEnabled() const { return FAbsoluteEnabled; }
  bool GetAbsoluteEnabled() const override { return FAbsoluteEnabled; }
  bool HitTest() const { return FHitTest; }
  bool GetHitTest() const override { return FHitTest; }
  void SetHitTest(bool Value) { FHitTest = Value; }
  bool ClipChildren() const { return FClipChildren; }
  void SetClipChildren(bool Value);
  float Opacity() const { return FOpacity; }
  void SetOpacity(float Value);
  float AbsoluteOpacity() const;
  bool Locked() const { return FLocked; }
  bool GetLocked() const override { return FLocked; }
  void SetLocked(bool Value) { FLocked = Value; }
  TCursor Cursor() const { return FCursor; }
  TCursor GetCursor() const override { return FCursor; }
  void SetCursor(TCursor Value) { FCursor = Value; }
  TCursor GetInheritedCursor() const override;
  bool AutoCapture() const { return FAutoCapture; }
  void SetAutoCapture(bool Value) { FAutoCapture = Value; }
  bool IsMouseOver() const { return FIsMouseOver; }
  bool IsDragOver() const { return FIsDragOver; }
  bool Pressed() const { return FPressed; }

  // --- Focus ---
  bool CanFocus() const { return GetCanFocus(); }
  void SetCanFocus(bool Value) { FCanFocus = Value; }
  // CanFocus is the flag with the control visible up the tree and enabled.
  bool GetCanFocus() const override;
  bool GetCanParentFocus() const override { return FCanParentFocus; }
  void SetCanParentFocus(bool Value) { FCanParentFocus = Value; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value) { FTabStop = Value; }
  // Position among the sibling controls in tab order (0 first).
  int32_t TabOrder() const { return FTabOrder; }
  void SetTabOrder(int32_t Value);
  bool IsFocused() const { return FIsFocused; }
  bool GetIsFocused() const override { return FIsFocused; }
  void SetFocus() override;
  // Takes the focus away from this control (the root keeps none).
  void ResetFocus();
  // Mouse capture through the root.
  void Capture();
  void ReleaseCapture();

  // --- Popup menu ---
  TCustomPopupMenu* PopupMenu() const { return FPopupMenu; }
  TCustomPopupMenu* GetPopupMenu() const override { return FPopupMenu; }
  void SetPopupMenu(TCustomPopupMenu* Value);
  // Shows the popup menu of this control or of the nearest ancestor control with one at
  // ScreenPosition; false when none has one.
  bool ShowContextMenu(const TPointF& ScreenPosition) override;

  // --- Input (local coordinates) ---
  IControl* ObjectAtPoint(const TPointF& AScreenPoint) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;
  void MouseClick(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) override;
  // The children controls (visible and enabled, the topmost first) until one sets Key to 0.
  void DialogKey(uint16_t& Key, TShiftState Shift) override;
  void AfterDialogKey(uint16_t& Key, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;
  void DragEnter(const TDragObject& Data, const TPointF& Point) override;
  void DragOver(const TDragObject& Data, const TPointF& Point, TDragOperation& Operation) override;
  void DragDrop(const TDragObject& Data, const TPointF& Point) override;
  void DragLeave() override;
  void DragEnd() override;
  // True in a class that overrides DragOver; the root offers drags only to those and to
  // controls with an OnDragOver.
  virtual bool HandlesDragOver() const { return false; }
  virtual void Click();
  virtual void DblClick();

  // --- Painting ---
  // Before painting the tree: a control may bring its state up to date (the root calls it
  // on every control, parents first).
  virtual void PrepareForPaint();
  // The child controls the preparation passes on to after this one, pushed onto Stack last
  // first (so that they are prepared in child order): here all of them. A control that
  // paints only some of its children (a list's rows in view) pushes only those.
  virtual void PushControlsToPrepare(std::vector<TControl*>& Stack) const;
  // Adds ARect (local coordinates) to the scene's update rectangles.
  void InvalidateRect(const TRectF& ARect);
  // Whether ARect (local coordinates) meets the update rectangles of the paint running, or
  // else the scene's: a control that paints in parts skips the parts that do not.
  bool IsInUpdateRects(const TRectF& ARect) const;
  // Adds the update rectangle to the scene's.
  void Repaint();
  // An effect of this control changed: the update rectangle is computed anew and painted.
  void UpdateEffects();
  // Paints this control and its children on ACanvas with the local rectangle mapped onto
  // ARect, without the scene's update rectangles.
  void PaintTo(TCanvas* ACanvas, const TRectF& ARect, TFmxObject* AParent = nullptr);
  // Painting, DoPaint, the children, AfterPaint (see the top of this file).
  void PaintInternal();
  // Painted controls, counted for tests and benchmarks of the culling.
  static uint64_t PaintedCount();
  // Takes a new value whenever this control or a control inside it asks to be repainted
  // (Repaint, InvalidateRect), moves, or gains or loses children; never the same for two
  // controls. A picture made of the control (an effect's) stays good while it is unchanged.
  uint64_t ContentStamp() const { return FContentStamp; }

  // --- IContainerObject ---
  float GetContainerWidth() const override { return Width(); }
  float GetContainerHeight() const override { return Height(); }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TNotifyEvent OnResized;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TMouseWheelEvent OnMouseWheel;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TDragEnterEvent OnDragEnter;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TNotifyEvent OnDragLeave;
  TNotifyEvent OnDragEnd;
  TOnPaintEvent OnPainting;
  TOnPaintEvent OnPaint;

 protected:
  // Sets the size from GetDefaultSize: constructors of classes that override it call this.
  void ApplyDefaultSize();
  virtual void DoSetVisible(bool Value);
  // Told to every descendant control when an ancestor's visibility changed.
  virtual void AncestorVisibleChanged(bool Visible);
  // Recomputes AbsoluteEnabled here and below.
  virtual void RecalcEnabled();
  virtual void RecalcOpacity();
  // Forgets the cached absolute matrix here and below (after a move up the tree).
  void RecalcAbsolute();
  void RecalcUpdateRect();
  virtual TRectF DoGetUpdateRect() const;
  virtual void DoMatrixChanged(TObject* Sender);
  virtual void Resize();
  virtual void DoResized();
  virtual void DoRealign();
  // Places the children by their Align (the rules at the top of this file).
  void AlignObjects();
  virtual void Painting();
  virtual void Paint() {}
  virtual void DoPaint();
  virtual void AfterPaint() {}
  virtual void PaintChildren();
  // Draws the highlight of a control that a drag is over (a frame on the local rectangle).
  virtual void DrawDragHighlight();
  virtual void DoAddObject(TFmxObject* AObject) override;
  virtual void DoInsertObject(int32_t Index, TFmxObject* AObject) override;
  virtual void DoRemoveObject(TFmxObject* AObject) override;
  void ParentChanged() override;
  void ChangeOrder() override;
  void ChangeChildren() override;
  void DoRootChanged() override;
  void DoEndUpdate() override;
  void Loaded() override;
  // The popup menu being freed is forgotten.
  void FreeNotification(TObject* AObject) override;
  // Whether the point test and the hit test let this control take the point.
  bool ShouldTestMouseHits() const;

 private:
  friend class TRootControls;
  friend class TStyledControl;
  friend void RegisterFmxControlsClasses();
  void MatrixChanged();
  // A new content stamp for this control and its parent controls up the tree.
  void ContentChanged();
  void SizeChanged(TObject* Sender);
  void PositionChanged(TObject* Sender);
  void MarginsChanged(TObject* Sender);
  void PaddingChanged(TObject* Sender);
  void ParentRealign();
  static void AlignChild(TControl* Child, TAlignLayout Layout, TRectF& R, const TRectF& Whole, const TSizeF& Size,
                         const TSizeF& LastSize);
  void DropFromRoot(IRootControls* R);
  TRectF UpdateRectFor(const TSizeF& S) const;
  void UpdateScene();
  void RenumberTabOrders();
  std::vector<TControl*> SiblingControls() const;
  void PaintChildControl(TControl* Child);

  std::unique_ptr<TPosition> FPosition;
  std::unique_ptr<TControlSize> FSize;
  std::unique_ptr<TPosition> FScale;
  std::unique_ptr<TPosition> FRotationCenter;
  std::unique_ptr<TBounds> FMargins;
  std::unique_ptr<TBounds> FPadding;
  std::unique_ptr<TBounds> FTouchTargetExpansion;
  float FRotationAngle = 0;
  TAlignLayout FAlign = TAlignLayout::None;
  TMatrix FLocalMatrix;
  mutable TMatrix FAbsoluteMatrix;
  // Worked out from FAbsoluteMatrix when first asked for (painting never asks), valid
  // while FInvAbsoluteValid.
  mutable TMatrix FInvAbsoluteMatrix;
  mutable bool FInvAbsoluteValid = false;
  mutable bool FRecalcAbsolute = true;
  mutable TRectF FUpdateRect;
  mutable bool FRecalcUpdateRect = true;
  // The control children that worked out their absolute matrix or update rectangle since
  // they were last marked (each once, in no order), and this control's place among its
  // parent control's (-1: none). Marking walks only these: the rows of a long list that
  // were never painted are not visited when the list scrolls.
  mutable std::vector<TControl*> FWorkedOutChildren;
  mutable int32_t FWorkedOutSlot = -1;
  // Puts this control among its parent's worked-out children (a cache was just filled).
  void NoteWorkedOut() const;
  void LeaveWorkedOut();
  // Whether an effect was ever given to this control as a child (set before it joins,
  // so that its own hooks see it). Without one, the effect walks of painting and update
  // rectangles pass a list's content of thousands of rows without looking at them.
  bool FHadEffectChild = false;
  // The size at the last realign, which Scale-aligned children scale from.
  TSizeF FLastAlignSize{-1, -1};
  // The size the last size change left (the old size at the next one).
  TSizeF FLastSize{50, 50};
  bool FVisible = true;
  bool FEnabled = true;
  bool FAbsoluteEnabled = true;
  bool FHitTest = true;
  bool FClipChildren = false;
  float FOpacity = 1;
  bool FLocked = false;
  TCursor FCursor = crDefault;
  bool FAutoCapture = false;
  bool FCanFocus = false;
  bool FCanParentFocus = false;
  bool FTabStop = true;
  int32_t FTabOrder = -1;
  bool FIsFocused = false;
  bool FIsMouseOver = false;
  bool FIsDragOver = false;
  bool FPressed = false;
  bool FDoubleClick = false;
  TCustomPopupMenu* FPopupMenu = nullptr;
  TControl* FParentControl = nullptr;
  IScene* FScene = nullptr;
  IRootControls* FRootControls = nullptr;
  // The root and its style-book owner, kept with the scene (StyleScene reads them).
  IRoot* FRoot = nullptr;
  IStyleBookOwner* FStyleBookOwner = nullptr;
  bool FDisableAlign = false;
  bool FNeedAlign = false;
  TCanvas* FPaintToCanvas = nullptr;
  const TMatrix* FPaintToMatrix = nullptr;
  uint64_t FContentStamp;
};

// ---------------------------------------------------------------------------
// TRootControls
// ---------------------------------------------------------------------------

// The controls' side of a root. A root (a TFmxObject implementing IRoot and, to paint, an
// IScene) holds one, made with itself, implements IRootControls by forwarding to it, and
// hands its input to it: points in the root's coordinates. See the top of this file.
class TRootControls : public IRootControls {
 public:
  explicit TRootControls(TFmxObject* ARoot) : FRoot(ARoot) {}
  // The root's controls forget it (they outlive it: the root's base frees them).
  virtual ~TRootControls();
  TRootControls(const TRootControls&) = delete;
  TRootControls& operator=(const TRootControls&) = delete;

  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  // The old focused control's DoExit, then the new one's DoEnter.
  IControl* GetFocused() const override { return FFocused; }
  void SetFocused(IControl* Value) override;
  IControl* GetCaptured() const override { return FCaptured; }
  void SetCaptured(IControl* Value) override;
  // The old hovered control's DoMouseLeave, then the new one's DoMouseEnter.
  IControl* GetHovered() const override { return FHovered; }
  void SetHovered(IControl* Value) override;

  // The topmost control under the point (root coordinates) that takes the mouse.
  IControl* ObjectAtPoint(const TPointF& P) const;
  void MouseMove(TShiftState Shift, float X, float Y);
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled);
  // The mouse left the root: the hovered control is left.
  void MouseLeave();
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  void KeyUp(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  // Moves the focus to the next (or, with Backward, previous) control in tab order from
  // the focused one, round the end; false when no control can take it.
  bool SelectNext(bool Backward = false);
  // The controls that can take the focus by Tab, in tab order.
  std::vector<TControl*> TabList() const;

  // Drags over the root: the control under the point that handles drags gets DragEnter
  // when the drag reaches it, DragOver while it moves, DragLeave when it leaves.
  void DragOver(const TDragObject& Data, const TPointF& P, TDragOperation& Operation);
  void DragDrop(const TDragObject& Data, const TPointF& P);
  void DragLeave();

  // Calls PrepareForPaint on every control (parents first), then paints the visible
  // controls that meet an update rectangle on ACanvas, in child order, clipped to the
  // rectangle around the update rectangles. Without APrepare the caller has prepared
  // them (PrepareControlsForPaint) for this paint.
  void PaintRects(TCanvas* ACanvas, const std::vector<TRectF>& UpdateRects, bool APrepare = true);
  void PrepareControlsForPaint();

  void ForgetControl(TControl* AControl) override;

 private:
  std::vector<TControl*> RootControlsList() const;
  void AfterCaptureReleased(float X, float Y);

  TFmxObject* FRoot;
  IControl* FFocused = nullptr;
  IControl* FCaptured = nullptr;
  IControl* FHovered = nullptr;
  TControl* FDragTarget = nullptr;
  TPointF FMousePos;
};

// ---------------------------------------------------------------------------
// TStyleBook
// ---------------------------------------------------------------------------

class TStyleBook;

// A root (a form, a scene) whose controls look in a style book first.
class IStyleBookOwner : public virtual IInterface {
 public:
  virtual TStyleBook* GetStyleBook() const = 0;
  virtual void SetStyleBook(TStyleBook* Value) = 0;
};

// A style for the controls of one scene. Style is the container read last (nullptr
// before any); reading a stream that fails (EReadError with its line) keeps the style
// there was. With UseStyleManager on, the book's style is merged into the style manager's
// active style and serves every scene (FMX.Styles.h); off, only the controls of the scenes
// whose style book it is look in it, before the active style. Loading or clearing sends
// TStyleChangedMessage.
class TStyleBook : public TFmxObject {
 public:
  explicit TStyleBook(TComponent* AOwner);
  ~TStyleBook() override;

  TFmxObject* Style() const { return FStyle.get(); }
  bool UseStyleManager() const { return FUseStyleManager; }
  void SetUseStyleManager(bool Value);
  void LoadFromText(const String& Text);
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const String& FileName);
  // A built-in stream by name; false (and nothing changes) when there is none.
  bool LoadFromResource(const String& ResourceName);
  // Takes AStyle as the book's style (nullptr: none).
  void SetStyle(std::unique_ptr<TFmxObject> AStyle);
  void Clear() { SetStyle(nullptr); }
  // A style book in a form stream names its style by the built-in stream (ResourceName)
  // or the file (FileName) it reads: set outside a stream, the book reads it at once; read
  // from a stream, at Loaded (a file that does not read raises EReadError there).
  const String& ResourceName() const { return FResourceName; }
  void SetResourceName(const String& Value);
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& Value);

 protected:
  void Loaded() override;

 private:
  std::unique_ptr<TFmxObject> FStyle;
  bool FUseStyleManager = false;
  String FResourceName;
  String FFileName;
};

// ---------------------------------------------------------------------------
// TStyledControl
// ---------------------------------------------------------------------------

// A control whose look is a clone of a style object. ApplyStyleLookup finds the style
// object (GetStyleObject), frees the old clone (FreeStyle first, while it is still in
// place), puts the new clone in as the resource link (the first child: locked, not stored,
// no hit test, aligned Contents), calls ApplyStyle, then DoApplyStyleLookup and
// OnApplyStyleLookup. Without a style object the control has no resource link and
// ApplyStyle is not called.
//
// Lookup order (GetStyleObject): for each name in turn, StyleLookup, then
// GetDefaultStyleLookupName, then the class names up the class chain ("T" dropped,
// "style" added, lower case: TLabel looks for "labelstyle", then its base's name), the
// first object found wins, searched in:
//   the scene's style book (IStyleBookOwner), unless it merges into the style manager;
//   the style manager's merged styles and active style (TStyleManager::FindStyleResource);
// and when none of the names is found there, the same names in the platform style.
//
// NeedStyleLookup marks the style stale: the next PrepareForPaint (or an explicit
// ApplyStyleLookup) restyles, once however many times it was called. A new control, a
// changed StyleLookup, a new root and every TStyleChangedMessage mark it.
// NeedStyleReapply is for a change that leaves every style object as it was (the
// interface colour scheme, whose colours the looks' own objects follow): when the
// restyle finds the style object the look was copied from, it keeps the look in place
// and applies it again (FreeStyle, ApplyStyle, DoApplyStyleLookup) instead of copying the
// style anew. A NeedStyleLookup before that restyle makes it a full one.
//
// FindStyleResource searches the resource link depth first by StyleName (not into the
// children of a styled control inside it whose SearchInto is false); a part that is
// missing is nullptr, and the control goes without that feature. StylesData reads and
// writes "part.Property" (the part by style name, the property a dotted path) by
// reflection; a missing part or property reads as an empty Variant and is not written.
//
// Triggers: entering and leaving with the mouse (IsMouseOver) and the focus (IsFocused)
// start the trigger animations and apply the trigger effects in the clone and the rest of
// the control's children.
class TStyledControl : public TControl {
 public:
  TStyledControl* AsStyledControlObject() noexcept override { return this; }
  explicit TStyledControl(TComponent* AOwner);
  ~TStyledControl() override;

  const String& StyleLookup() const { return FStyleLookup; }
  void SetStyleLookup(const String& Value);
  virtual String GetDefaultStyleLookupName() const { return String(); }
  // The style object found by the lookup order; a clone the caller owns when Clone.
  virtual TFmxObject* GetStyleObject(bool Clone);
  TFmxObject* GetStyleObject() { return GetStyleObject(true); }
  virtual void ApplyStyleLookup();
  void NeedStyleLookup();
  void NeedStyleReapply();
  bool IsNeedStyleLookup() const { return FIsNeedStyleLookup; }
  // The clone in place (nullptr without one), and the same as a control.
  TFmxObject* ResourceLink() const { return FResourceLink; }
  TControl* ResourceControl() const { return dynamic_cast<TControl*>(FResourceLink); }

  TFmxObject* FindStyleResource(const String& AStyleLookup, bool Clone = false) override;
  template <typename T>
  bool FindStyleResource(const String& AStyleLookup, T*& Resource) {
    TFmxObject* Found = FindStyleResource(AStyleLookup, false);
    // A control part is asked for at each restyle: the virtual answer, not a type search.
    if constexpr (std::is_same_v<T, TControl>)
      Resource = Found ? Found->AsControlObject() : nullptr;
    else
      Resource = dynamic_cast<T*>(Found);
    return Resource != nullptr;
  }
  Variant StylesData(const String& Index);
  void SetStylesData(const String& Index, const Variant& Value);
  // Whether a style search from an enclosing styled control goes into this control.
  virtual bool SearchInto() const { return true; }

  virtual void StartTriggerAnimation(TFmxObject* AInstance, const String& ATrigger);
  virtual void ApplyTriggerEffect(TFmxObject* AInstance, const String& ATrigger);

  void PrepareForPaint() override;
  IControl* ObjectAtPoint(const TPointF& AScreenPoint) override;
  void DoEnter() override;
  void DoExit() override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;

  TNotifyEvent OnApplyStyleLookup;

  // The style names of the class chain of AObject, from its own class up to (without)
  // TStyledControl: TLabel gives "labelstyle" first.
  static std::vector<String> ClassStyleNames(const TObject* AObject);

 protected:
  virtual void ApplyStyle() {}
  virtual void FreeStyle() {}
  virtual void DoApplyStyleLookup();
  // The class-chain names GetStyleObject tries after the default name.
  virtual std::vector<String> ClassStyleLookupNames() const { return ClassStyleNames(this); }
  // The scene whose style book the lookup reads first (the root by default).
  virtual TObject* StyleScene() const;
  void DoRootChanged() override;
  // The resource link freed by someone else is forgotten (FreeStyle first).
  void FreeNotification(TObject* AObject) override;
  // The copy of the style resource Source that GetStyleObject hands out: a clone by
  // default; an override may give a look of the same resource kept from before.
  virtual TFmxObject* CloneStyleResource(TFmxObject* Source) { return Source->Clone(nullptr); }
  // Takes the look away from the control (FreeStyle first) and gives it to the caller,
  // with the style resource it was copied from (nullptr when that is not known); the
  // control is left without a look. nullptr without one. With AHolder (a holder below an
  // object of this control's root, FMX.Types.h) the look moves into it in one step,
  // staying in its root; else it leaves the tree.
  TFmxObject* DetachResourceLink(TFmxObject*& Source, TFmxObject* AHolder = nullptr);

 private:
  void StyleChanged(TMessageBase* M);
  void FreeResourceLink();

  String FStyleLookup;
  TFmxObject* FResourceLink = nullptr;  // a child, freed with the control
  // The style resource the look was copied from, while GetStyleObject's answer is used;
  // never dereferenced once the look is in place.
  TFmxObject* FResourceSource = nullptr;
  TFmxObject* FFoundSource = nullptr;
  bool FIsNeedStyleLookup = true;
  // The pending restyle may keep the look in place (NeedStyleReapply).
  bool FKeepLook = false;
  bool FApplyingStyle = false;
  int32_t FStyleChangedId = 0;
};

// Registers the classes of this module with the class registry and publishes their
// properties, once.
void RegisterFmxControlsClasses();
