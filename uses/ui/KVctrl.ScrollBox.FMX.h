// TkvScrollBox: the program's scroll box, the class library's TScrollBox with the style
// "kv.scrollbox.style" (StyleLookup stored only when it differs), which
//   - scrolls a child into view when it takes the focus (AutoScrollFocus, on after
//     creation): a direct child of the content scrolls in itself, a control whose parent
//     is such a child scrolls that parent in; deeper descendants do not move the box;
//   - keeps a right margin free for the vertical scroll bar (AutoScrollMargin) so that the
//     content does not jump when the bar shows: the content is narrowed by the width of a
//     hidden bar, by nothing while the bar shows (it takes its own room), and by the
//     platform's scroll bar width (GetScrollBarWidth) when the style has no bar;
//   - lets the vertical scroll bar take a point before anything else does;
//   - scrolls rectangles into view: with ScrollToTop the rectangle's top goes to the top
//     of the viewport; otherwise the box moves as little as brings the rectangle in (a
//     rectangle larger than the viewport shows its top-left corner). The look-ahead form
//     keeps PrevDiff above or NextDiff below the rectangle in view, by the direction of
//     travel since its last call (down at the start).
// Rectangles are in the box's coordinates relative to the viewport's corner. Children
// aligned across the content (Top, Bottom, Client, ...) follow its width and do not widen
// it.
//
// TkvScrollListScrollBox fires OnAddRemObject after a control joined or left its content.
//
// Main thread only.
#pragma once

#include "FMX.Layouts.h"

class TkvScrollBox : public TScrollBox {
 public:
  explicit TkvScrollBox(TComponent* AOwner);
  ~TkvScrollBox() override;

  bool AutoScrollFocus() const { return FAutoScrollFocus; }
  void SetAutoScrollFocus(bool Value);
  bool AutoScrollMargin() const { return FAutoScrollMargin; }
  void SetAutoScrollMargin(bool Value);

  void ScrollInView(TControl* AControl) { ScrollIntoView(AControl, false); }
  void ScrollIntoView(TControl* AControl, bool ScrollToTop);
  void ScrollIntoView(const TRectF& ScrollRect, bool ScrollToTop);
  void ScrollIntoView(const TRectF& ScrollRect, float PrevDiff, float NextDiff);
  void ResetToTop();
  // The vertical scroll bar's width; 0 without one.
  float GetVScrollBarSize() const;
  // The room kept free on the right of the content (see the top of this file).
  float GetAutoMarginSize() const;
  // The nearest TkvScrollBox among the control's parents; nullptr when none.
  static TkvScrollBox* GetParentScrollBox(TFmxObject* Control);

  IControl* ObjectAtPoint(const TPointF& AScreenPoint) override;
  void PrepareForPaint() override;
  String GetDefaultStyleLookupName() const override { return u"kv.scrollbox.style"; }
  bool StyleLookupStored() const { return StyleLookup() != GetDefaultStyleLookupName(); }

  TNotifyEvent OnPrepareForPaint;

 protected:
  virtual void SubscribeFocusChange();
  virtual void UnsubscribeFocusChange();
  virtual void DoScrollInView(TControl* Control);
  void DoRealignContent(const TRectF& R) override;
  TRectF DoCalcContentBounds() override;

 private:
  void FocusChanging(TMessageBase* M);
  float ScrollDx(const TRectF& R) const;

  bool FAutoScrollFocus = false;
  bool FAutoScrollMargin = false;
  float FLastScrollTop = 0;
  float FLastScrollDir = -1;
  int32_t FFocusChangeId = 0;
};

class TkvScrollListScrollBox : public TkvScrollBox {
 public:
  using TkvScrollBox::TkvScrollBox;
  TNotifyEvent OnAddRemObject;

 protected:
  void ContentAddObject(TFmxObject* AObject) override;
  void ContentInsertObject(int32_t Index, TFmxObject* AObject) override;
  void ContentRemoveObject(TFmxObject* AObject) override;

 private:
  void Changed();
};

// Registers the scroll boxes with the class registry and publishes their properties, once.
void RegisterKVScrollBoxClasses();
