// Tabs of the user-interface class library: TTabControl with its TTabItem pages.
//
// A tab control's TTabItem children are its pages, in child order. Each item is its page's
// tab in the strip (style "tabitemstyle", as wide as its text plus 20, side by side) and
// holds the page's controls in its Content: controls added to an item move into the
// content, which the tab control places in its page area (the control less the strip).
// Exactly the active page's content is visible; the others are hidden. TabPosition puts the
// strip at the Top or the Bottom (24 high), or shows none (None: the page area is the
// whole control, and the tabs take no room, take no point and paint nothing, their look
// included: a tab's caption would otherwise spill out of its empty bounds over the page).
//
// TabIndex is the active page's index (−1: none; an index out of range selects none);
// ActiveTab its item. A new first page becomes active; freeing the active page activates
// the one at the same index (the last one when it was the last). A click on a tab
// activates it. OnChange runs when TabIndex changes.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "FMX.Controls.h"
#include "FMX.StdCtrls.h"

class TTabControl;

enum class TTabPosition : uint8_t { Top, Bottom, None };

class TTabItem : public TTextControl {
 public:
  explicit TTabItem(TComponent* AOwner);
  ~TTabItem() override;

  TTabControl* TabControl() const;
  // The page's controls live here.
  TControl* Content() const { return FContent; }
  bool IsSelected() const { return FIsSelected; }
  int32_t Index() const;
  TSizeF GetDefaultSize() const override { return TSizeF(80, 24); }

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;

 protected:
  friend class TTabControl;
  void DoAddObject(TFmxObject* AObject) override;
  void DoInsertObject(int32_t Index, TFmxObject* AObject) override;
  void ParentChanged() override;
  void DoTextChanged() override;
  void SetIsSelected(bool Value);
  void FreeNotification(TObject* AObject) override;
  void DoPaint() override;
  void PaintChildren() override;

 private:
  bool IsOwnChild(TFmxObject* AObject) const;
  // In a tab control that shows no strip.
  bool WithoutStrip() const;
  TControl* FContent = nullptr;  // a child of the tab control, or of this item outside one
  bool FIsSelected = false;
  TTabControl* FTabControl = nullptr;
};

class TTabControl : public TStyledControl {
 public:
  explicit TTabControl(TComponent* AOwner);
  ~TTabControl() override;
  TSizeF GetDefaultSize() const override { return TSizeF(200, 200); }

  int32_t TabCount() const { return int32_t(FTabs.size()); }
  TTabItem* Tabs(int32_t Index) const;
  int32_t TabIndex() const { return FTabIndex; }
  void SetTabIndex(int32_t Value);
  TTabItem* ActiveTab() const { return Tabs(FTabIndex); }
  void SetActiveTab(TTabItem* Value);
  TTabPosition TabPosition() const { return FTabPosition; }
  void SetTabPosition(TTabPosition Value);
  // The page area (local coordinates).
  TRectF PageRect() const;

  TNotifyEvent OnChange;

 protected:
  friend class TTabItem;
  virtual void DoChange();
  void DoAddObject(TFmxObject* AObject) override;
  void DoInsertObject(int32_t Index, TFmxObject* AObject) override;
  void DoRemoveObject(TFmxObject* AObject) override;
  void DoRealign() override;

 private:
  void TabsChanged();
  void ShowActive();

  std::vector<TTabItem*> FTabs;  // children, in order
  int32_t FTabIndex = -1;
  TTabPosition FTabPosition = TTabPosition::Top;
  bool FDestroying = false;
};

// Registers the classes of this module with the class registry and publishes their
// properties, once.
void RegisterFmxTabControlClasses();
