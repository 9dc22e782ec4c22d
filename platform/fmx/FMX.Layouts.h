// TLayout: a control that paints nothing of its own and only holds and aligns children;
// it takes no mouse of its own (HitTest off), so points between its children reach what
// lies beneath.
//
// TCustomScrollBox / TScrollBox: a styled control whose children live in its Content (a
// TScrollContent, IContent), which moves under the box's viewport. Controls added to the
// box (the stored ones: not its look, its scroll bars or its content) are moved into the
// content; the content tells the box of every child it gains or loses (ContentAddObject,
// ContentInsertObject, ContentBeforeRemoveObject, ContentRemoveObject) and the box
// realigns.
//
// Realigning the box (RealignContent): ContentBounds is the rectangle from (0, 0) around
// the content's visible child controls, which OnCalcContentBounds may change. The
// viewport is the box less its padding and less the scroll bars shown: the vertical one
// (VScrollBar, at the right, 18 wide) when the content is taller than the viewport, the
// horizontal one (HScrollBar, at the bottom, 18 high) when it is wider, each only with
// ShowScrollBars. The content is as large as ContentBounds and at least as large as the
// viewport, and sits at the viewport's corner moved by −ViewportPosition; the viewport
// position stays within 0 … content size − viewport size. DoRealignContent(R) runs last
// with the content's rectangle. The scroll bars show the content's size (Max), the
// viewport's (ViewportSize) and the position (Value); moving one moves the viewport
// position (and the vertical one calls OnVScrollChange).
//
// ScrollBy(Dx, Dy) moves the content by (Dx, Dy): the viewport position by (−Dx, −Dy).
// The wheel scrolls by 48 pixels a notch (WheelDelta 120), vertically (horizontally with
// Shift or without a vertical scroll range), and is handled when something moved.
//
// The box clips its children, so only the part of the content in the viewport paints.
#pragma once

#include <functional>
#include <memory>

#include "FMX.Controls.h"
#include "FMX.StdCtrls.h"

class TLayout : public TControl {
 public:
  explicit TLayout(TComponent* AOwner) : TControl(AOwner) { SetHitTest(false); }
};

class TCustomScrollBox;

class TScrollContent : public TControl, public IContent {
 public:
  explicit TScrollContent(TComponent* AOwner);
  TCustomScrollBox* ScrollBox() const { return FScrollBox; }
  void ParentContentChanged() override;

 protected:
  void DoAddObject(TFmxObject* AObject) override;
  void DoInsertObject(int32_t Index, TFmxObject* AObject) override;
  void DoRemoveObject(TFmxObject* AObject) override;
  void ParentChanged() override;
  void DoRealign() override;
  // The box may paint the children itself (PaintContentChildren), else as any control.
  void PaintChildren() override;
  // The box may name the children to prepare (PushContentToPrepare), else all of them.
  void PushControlsToPrepare(std::vector<TControl*>& Stack) const override;

 private:
  friend class TCustomScrollBox;
  TCustomScrollBox* FScrollBox = nullptr;
};

using TCalcContentBoundsEvent = std::function<void(TObject* Sender, TRectF& ContentBounds)>;

class TCustomScrollBox : public TStyledControl {
 public:
  explicit TCustomScrollBox(TComponent* AOwner);
  ~TCustomScrollBox() override;

  TScrollContent* Content() const { return FContent; }
  const TRectF& ContentBounds() const { return FContentBounds; }
  // The viewport's corner in content coordinates.
  const TPointF& ViewportPosition() const { return FViewportPosition; }
  void SetViewportPosition(const TPointF& Value);
  // The viewport's rectangle in the box's coordinates.
  TRectF ViewportRect() const { return FViewportRect; }
  void ScrollBy(float Dx, float Dy);
  TScrollBar* VScrollBar() const { return FVScrollBar; }
  TScrollBar* HScrollBar() const { return FHScrollBar; }
  bool ShowScrollBars() const { return FShowScrollBars; }
  void SetShowScrollBars(bool Value);
  // Realigns the content and the scroll bars (see the top of this file).
  void RealignContent();

  void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) override;

  TCalcContentBoundsEvent OnCalcContentBounds;
  TNotifyEvent OnVScrollChange;
  TNotifyEvent OnHScrollChange;
  TNotifyEvent OnViewportPositionChange;

 protected:
  friend class TScrollContent;
  virtual TScrollContent* CreateContent();
  virtual TRectF DoCalcContentBounds();
  virtual void DoRealignContent(const TRectF& /*R*/) {}
  virtual void ContentAddObject(TFmxObject* /*AObject*/) { RealignContent(); }
  virtual void ContentInsertObject(int32_t /*Index*/, TFmxObject* /*AObject*/) { RealignContent(); }
  virtual void ContentBeforeRemoveObject(TFmxObject* /*AObject*/) {}
  virtual void ContentRemoveObject(TFmxObject* /*AObject*/) { RealignContent(); }
  // Paints the content's children in a way of the box's own and answers true, or answers
  // false for the content's usual painting (here: always false).
  virtual bool PaintContentChildren() { return false; }
  // Pushes the content's children that the paint preparation passes on to (as
  // TControl::PushControlsToPrepare does) and answers true, or answers false for all of
  // them (here: always false).
  virtual bool PushContentToPrepare(std::vector<TControl*>& /*Stack*/) const { return false; }
  virtual void DoViewportPositionChange() {
    if (OnViewportPositionChange) OnViewportPositionChange(this);
  }
  void DoAddObject(TFmxObject* AObject) override;
  void DoInsertObject(int32_t Index, TFmxObject* AObject) override;
  void DoRealign() override;
  void Resize() override;
  // Whether AObject is one of the box's own children (look, content, scroll bars).
  bool IsOwnChild(TFmxObject* AObject) const;

 private:
  void ScrollBarChanged(TScrollBar* Bar);
  void UpdateScrollBars();

  TScrollContent* FContent = nullptr;  // a child
  TScrollBar* FVScrollBar = nullptr;   // a child
  TScrollBar* FHScrollBar = nullptr;   // a child
  TRectF FContentBounds;
  TRectF FViewportRect;
  TPointF FViewportPosition;
  bool FShowScrollBars = true;
  bool FRealigningContent = false;
  bool FUpdatingBars = false;
};

class TScrollBox : public TCustomScrollBox {
 public:
  using TCustomScrollBox::TCustomScrollBox;
};

// Registers the classes of this module with the class registry, once.
void RegisterFmxLayoutsClasses();
