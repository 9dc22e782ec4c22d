// The splitter panel: TkvSplitterPanel divides its area between two items
// (TkvSplitterItem, "kvSplitterItem" + the first free number when missing) with a bar
// between them (its own TkvInternalSplitterBar, or a TkvSplitterBar placed on an item's
// edge). It carries the main window's layout and its nested splits.
//
// Layout: slVertical puts item 1 above item 2 (lengths are heights), slHorizontal item 1
// left of item 2. Percent is item 1's length over the layout length less the bar
// (0.5 at creation); the bar is SplitterSize thick while open (1) and SplitterSizeClosed
// (10) while Percent is exactly 0 or 1 (IsClosed), never taking the mouse over less than 8
// (its touch area is widened). Item 1's length is aligned to device pixels, rounding with
// a bias of 0.0001.
//
// Rules of the position, in this order: a snapped item keeps its snapped length; else,
// while the window is resized on screen, stGrow1 keeps item 2's length, stGrow2 item 1's,
// stPercent the percentage; unsnapped, item 1 stays between SplitterSnap1 and the length
// less SplitterSnap2; then the first limit that applies: below SplitterMin1 is raised to
// it, above L - SplitterMin2 - bar is lowered to it, SplitterMax1 and SplitterMax2 (0 is
// none) cap the items.
//
// Dragging the bar: an item dragged shorter than its snap length is pulled up to it above
// a third of it and collapses to 0 below (a bar inside the item counts as a second snap
// length); a collapsed item stays collapsed through window resizes until the next drag.
//
// Popup: with PopupIndex 1 or 2, Popup slides that item in over the other as an overlay
// PopupSize long, eased (quadratic in and out) over 0.3 s on the timer service's clock,
// both items drawn from snapshots meanwhile; one popup at a time in the whole program. A
// press outside the popup item and its bar (unless OnCloseupException answers true for the
// control or one of its parents) and any application activation close it with the slide
// back (CloseUp).
//
// SplitterSize 1 and SplitterSizeClosed 10 are not written to form files. User-interface
// thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "FMX.Controls.h"
#include "FMX.Graphics.h"
#include "System.Messaging.h"

class TkvSplitterPanel;

enum TkvSplitterLayout : uint8_t { slVertical, slHorizontal };
enum TkvSplitterType : uint8_t { stPercent, stGrow1, stGrow2, stPopup };

using TkvSplitterCloseupExceptionEvent = std::function<bool(TObject* Sender, TControl* Control)>;

class TkvSplitterItem : public TStyledControl {
 public:
  explicit TkvSplitterItem(TComponent* AOwner);
  ~TkvSplitterItem() override;

  int32_t LayoutIndex() const noexcept { return FLayoutIndex; }
  void SetLayoutIndex(int32_t Value) { FLayoutIndex = Value; }
  // While locked the item draws a snapshot of itself and its children instead of them.
  void LockBackground();
  void UnLockBackground();
  bool BackgroundLocked() const noexcept { return bool(FBackground); }
  // Ignored while the parent is a splitter panel: the panel places its items itself.
  void SetBounds(float X, float Y, float AWidth, float AHeight) override;
  void SetBoundsFromPanel(const TRectF& R) { TStyledControl::SetBounds(R.Left, R.Top, R.Width(), R.Height()); }

 protected:
  void DoPaint() override;
  void PaintChildren() override;

 private:
  std::unique_ptr<TBitmap> FBackground;
  int32_t FLayoutIndex = -1;
};

class TkvSplitterBar : public TStyledControl {
 public:
  explicit TkvSplitterBar(TComponent* AOwner);

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  bool Sizing() const noexcept { return FSizing; }
  float Split() const noexcept { return FSplit; }

 protected:
  friend class TkvSplitterPanel;
  void ApplyStyle() override;
  // The panel this bar sizes: its parent, or the panel of the item on whose inner edge it
  // sits; nullptr when none.
  TkvSplitterPanel* FindPanel() const;
  // 0 for the panel's own bar, 1 for a bar inside item 1, 2 inside item 2.
  int32_t Place(TkvSplitterPanel* APanel) const;
  void MoveStep(float X, float Y);
  // The new length of item 1 for the proposed position X along the axis (FSplit).
  void DragCompute(TkvSplitterPanel* APanel, float X);
  void ApplyStep(TkvSplitterPanel* APanel);

  TkvSplitterPanel* FSplitterPanel = nullptr;
  bool FSizing = false;
  TPointF FDownPoint;
  float FSplit = 0;
};

class TkvInternalSplitterBar : public TkvSplitterBar {
 public:
  explicit TkvInternalSplitterBar(TComponent* AOwner);
  String GetDefaultStyleLookupName() const override;
};

class TkvSplitterPanel : public TStyledControl {
 public:
  explicit TkvSplitterPanel(TComponent* AOwner);
  ~TkvSplitterPanel() override;

  bool DefaultSnapped1() const noexcept { return FDefaultSnapped1; }
  void SetDefaultSnapped1(bool Value) { FDefaultSnapped1 = Value; }
  bool DefaultSnapped2() const noexcept { return FDefaultSnapped2; }
  void SetDefaultSnapped2(bool Value) { FDefaultSnapped2 = Value; }
  float Percent() const noexcept { return FPercent; }
  void SetPercent(float Value);
  int32_t PopupIndex() const noexcept { return FPopupIndex; }
  void SetPopupIndex(int32_t Value) { FPopupIndex = Value; }
  float PopupSize() const noexcept { return FPopupSize; }
  void SetPopupSize(float Value);
  TAlphaColor SplitterColor() const noexcept { return FSplitterColor; }
  void SetSplitterColor(TAlphaColor Value) { FSplitterColor = Value; }
  TkvSplitterLayout SplitterLayout() const noexcept { return FSplitterLayout; }
  void SetSplitterLayout(TkvSplitterLayout Value);
  float SplitterMin1() const noexcept { return FSplitterMin1; }
  void SetSplitterMin1(float Value) { SetLength(FSplitterMin1, Value); }
  float SplitterMin2() const noexcept { return FSplitterMin2; }
  void SetSplitterMin2(float Value) { SetLength(FSplitterMin2, Value); }
  float SplitterMax1() const noexcept { return FSplitterMax1; }
  void SetSplitterMax1(float Value) { SetLength(FSplitterMax1, Value); }
  float SplitterMax2() const noexcept { return FSplitterMax2; }
  void SetSplitterMax2(float Value) { SetLength(FSplitterMax2, Value); }
  float SplitterSize() const noexcept { return FSplitterSize; }
  void SetSplitterSize(float Value) { SetLength(FSplitterSize, Value); }
  float SplitterSizeClosed() const noexcept { return FSplitterSizeClosed; }
  void SetSplitterSizeClosed(float Value) { SetLength(FSplitterSizeClosed, Value); }
  float SplitterSnap1() const noexcept { return FSplitterSnap1; }
  void SetSplitterSnap1(float Value) { FSplitterSnap1 = Value; }
  float SplitterSnap2() const noexcept { return FSplitterSnap2; }
  void SetSplitterSnap2(float Value) { FSplitterSnap2 = Value; }
  TkvSplitterType SplitterType() const noexcept { return FSplitterType; }
  void SetSplitterType(TkvSplitterType Value) { FSplitterType = Value; }

  float ActualSplitterSize() const;
  float MouseSplitterSize() const;
  bool BarSnapped() const noexcept { return FBarSnapped; }
  float LayoutSize() const { return FSplitterLayout == slHorizontal ? Width() : Height(); }
  bool IsClosed() const noexcept { return FIsClosed; }
  const TRectF& PopupAbsoluteRect() const noexcept { return FPopupAbsoluteRect; }
  TkvSplitterItem* SplitterItem1() const;
  TkvSplitterItem* SplitterItem2() const;
  TkvSplitterBar* SplitterBar() const noexcept { return FSplitterBar; }
  TkvSplitterItem* PopupPanel() const noexcept { return FPopupPanel; }
  float SplitterSnapped1() const noexcept { return FSplitterSnapped1; }
  float SplitterSnapped2() const noexcept { return FSplitterSnapped2; }
  // The splitter panel whose popup shows, anywhere in the program (nullptr when none).
  static TkvSplitterPanel* ShownPopup();

  void Popup();
  void CloseUp();
  void ResizePanels(bool ScreenSizing);
  float SnapPercent(float DefaultPercent) const;
  void ApplyStyleLookup() override;
  String GetDefaultStyleLookupName() const override { return u"kv.splitterpanel.style"; }

  TNotifyEvent OnChange;
  TNotifyEvent OnPopup;
  TNotifyEvent OnClose;
  TNotifyEvent OnAnimate;
  TNotifyEvent OnAfterSize;
  TkvSplitterCloseupExceptionEvent OnCloseupException;

 protected:
  friend class TkvSplitterBar;
  void Loaded() override;
  void DoAddObject(TFmxObject* AObject) override;
  void DoInsertObject(int32_t Index, TFmxObject* AObject) override;
  void DoRemoveObject(TFmxObject* AObject) override;
  void ChangeChildren() override;
  void AncestorVisibleChanged(bool Visible) override;
  void Resize() override;
  void ApplyStyle() override;

 private:
  void SetLength(float& Field, float Value);
  // Where a control added to the panel goes: the item holding its top-left point, or
  // nullptr to keep it on the panel.
  TkvSplitterItem* RedirectTarget(TFmxObject* AObject) const;
  void ResolveItems() const;
  void EnsureItems();
  String FreeName(const String& Prefix) const;
  bool Showing() const;
  float CalcPercent(float L);
  // The minimum and maximum rules for item 1's length Pos.
  float ApplyLimits(float Pos, float L, float Bar) const;
  void Remember(float L, float Result);
  void InternalSetPercent(float Value);
  void SetIsClosed(bool Value);
  float AlignToPixel(float P) const;
  void HookMessage(TObject* Sender, TMessageBase* M);
  void PopupPositions(float& Start, float& End) const;
  void PlacePopup(float V, bool Events);
  void Slide(float From, float To, bool PrePlace);
  void HideStyleElements();

  TkvSplitterBar* FSplitterBar = nullptr;  // a child
  mutable TkvSplitterItem* FSplitterItem1 = nullptr;
  mutable TkvSplitterItem* FSplitterItem2 = nullptr;
  mutable bool FSplitterItemsResolved = false;
  TkvSplitterItem* FPopupPanel = nullptr;
  TRectF FPopupAbsoluteRect;
  TAlphaColor FSplitterColor = 0;
  TkvSplitterLayout FSplitterLayout = slVertical;
  float FSplitterMin1 = 0;
  float FSplitterMin2 = 0;
  float FSplitterMax1 = 0;
  float FSplitterMax2 = 0;
  float FSplitterSize = 1;
  float FSplitterSizeClosed = 10;
  float FSplitterSnap1 = 0;
  float FSplitterSnap2 = 0;
  TkvSplitterType FSplitterType = stPercent;
  float FSplitterSnapped1 = -1;
  float FSplitterSnapped2 = -1;
  bool FDefaultSnapped1 = false;
  bool FDefaultSnapped2 = false;
  bool FBarSnapped = false;
  bool FIsClosed = false;
  bool FInSplitterMove = false;
  float FPercent = 0.5f;
  float FLastSplitterPos = -1;
  float FLastPercent = -1;
  float FLastPos = 0;
  float FLastOFB = 0;
  int32_t FPopupIndex = 0;
  float FPopupSize = 0;
  float FPopupStartPos = 0;
  float FPopupEndPos = 0;
  bool FScreenSizing = false;
  bool FInResize = false;
  bool FEnsuring = false;
  int32_t FMouseHookId = 0;
  int32_t FActivateHookId = 0;
};

// Registers the splitter panel, its item and bar classes with their published
// properties, once.
void RegisterKVSplitterPanelClasses();
