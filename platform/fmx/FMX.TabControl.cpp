/*
 * Keeps a list of page items in step with the control's children, shows the content of the active
 * one and lays the tabs out along a strip. An item creates its content layout when it is built;
 * ParentChanged moves that layout into the tab control, where ShowActive sets its visibility and
 * DoRealign its bounds. FTabs is rebuilt from the children when a page is added, inserted or
 * removed. FTabIndex points into that list, so it has to be corrected after a rebuild.
 */
#include "FMX.TabControl.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "FMX.Layouts.h"
#include "FMX.TextLayout.h"
#include "System.TypInfo.h"

namespace {

constexpr float StripHeight = 24;
constexpr float TabExtra = 20;

float TabTextWidth(const TTabItem* Item) {
  // An item without text measures 0, which leaves its tab 20 wide.
  if (Item->Text().empty()) return 0;
  std::unique_ptr<TTextLayout> L = TTextLayoutManager::DefaultTextLayout()->Create(nullptr);
  TFont F;
  F.SetFamily(u"DejaVu Sans");
  F.SetSize(12);
  L->BeginUpdate();
  L->SetText(Item->Text());
  L->SetFont(&F);
  L->SetWordWrap(false);
  L->SetMaxSize(TTextLayout::MaxLayoutSize);
  L->EndUpdate();
  // Rounded up to whole pixels: a text of 30.2 gives 31, and its tab is 51 wide.
  return std::ceil(L->TextWidth());
}

}  // namespace

// ===========================================================================
// TTabItem
// ===========================================================================

TTabItem::TTabItem(TComponent* AOwner) : TTextControl(AOwner) {
  ApplyDefaultSize();
  auto* C = new TLayout(nullptr);
  C->SetStored(false);
  C->SetLocked(true);
  C->SetVisible(false);
  FContent = C;
  FContent->SetParent(this);
  FContent->AddFreeNotify(this);
}

TTabItem::~TTabItem() {
  // Out of the tab control while still a page, so that it can pick the next one.
  if (Parent()) Parent()->RemoveObject(this);
  // The member is cleared and the notification withdrawn before the delete, so the content's end
  // does not reach back into this item.
  if (TControl* C = FContent) {
    FContent = nullptr;
    C->RemoveFreeNotify(this);
    delete C;
  }
}

void TTabItem::FreeNotification(TObject* AObject) {
  TTextControl::FreeNotification(AObject);
  if (AObject == FContent) FContent = nullptr;
}

TTabControl* TTabItem::TabControl() const { return FTabControl; }

int32_t TTabItem::Index() const {
  if (!FTabControl) return -1;
  const auto& T = FTabControl->FTabs;
  const auto It = std::find(T.begin(), T.end(), this);
  return It == T.end() ? -1 : int32_t(It - T.begin());
}

bool TTabItem::IsOwnChild(TFmxObject* AObject) const {
  // These stay direct children of the item: its content, its resource link, whatever is not stored
  // and whatever is not a control. Other children are passed on to the content.
  return AObject == FContent || AObject == ResourceLink() || !AObject->Stored() || !dynamic_cast<TControl*>(AObject);
}

void TTabItem::DoAddObject(TFmxObject* AObject) {
  if (FContent && !IsOwnChild(AObject)) {
    FContent->AddObject(AObject);
    return;
  }
  TTextControl::DoAddObject(AObject);
}

void TTabItem::DoInsertObject(int32_t Index, TFmxObject* AObject) {
  if (FContent && !IsOwnChild(AObject)) {
    FContent->AddObject(AObject);
    return;
  }
  TTextControl::DoInsertObject(Index, AObject);
}

void TTabItem::ParentChanged() {
  TTextControl::ParentChanged();
  FTabControl = dynamic_cast<TTabControl*>(Parent());
  if (!FContent) return;
  // The page's content lives in the tab control's page area, else with the item, hidden.
  TFmxObject* Home = FTabControl ? static_cast<TFmxObject*>(FTabControl) : this;
  if (FContent->Parent() != Home) {
    // Hidden before the move, so the page does not appear in its new home until ShowActive turns
    // it on.
    FContent->SetVisible(false);
    FContent->SetParent(Home);
  }
}

void TTabItem::DoTextChanged() {
  TTextControl::DoTextChanged();
  // The tab's width follows its text, so the tabs after it move as well.
  if (FTabControl) FTabControl->Realign();
}

void TTabItem::SetIsSelected(bool Value) {
  if (Value == FIsSelected) return;
  FIsSelected = Value;
  StartTriggerAnimation(this, u"IsSelected");
  ApplyTriggerEffect(this, u"IsSelected");
  Repaint();
}

bool TTabItem::WithoutStrip() const { return FTabControl && FTabControl->TabPosition() == TTabPosition::None; }

void TTabItem::DoPaint() {
  if (!WithoutStrip()) TTextControl::DoPaint();
}

// The item's children are its look (the page's content lives with the tab control).
void TTabItem::PaintChildren() {
  if (!WithoutStrip()) TTextControl::PaintChildren();
}

void TTabItem::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TTextControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft && FTabControl) FTabControl->SetActiveTab(this);
}

// ===========================================================================
// TTabControl
// ===========================================================================

TTabControl::TTabControl(TComponent* AOwner) : TStyledControl(AOwner) {
  ApplyDefaultSize();
  SetClipChildren(true);
}

TTabControl::~TTabControl() { FDestroying = true; }

TTabItem* TTabControl::Tabs(int32_t Index) const {
  return Index >= 0 && size_t(Index) < FTabs.size() ? FTabs[size_t(Index)] : nullptr;
}

void TTabControl::TabsChanged() {
  FTabs.clear();
  for (TFmxObject* O : Children())
    if (auto* T = dynamic_cast<TTabItem*>(O)) FTabs.push_back(T);
}

void TTabControl::DoAddObject(TFmxObject* AObject) {
  TStyledControl::DoAddObject(AObject);
  if (!dynamic_cast<TTabItem*>(AObject)) return;
  // Read before the rebuild, while FTabIndex still fits the old list. The same page stays active
  // afterwards; if there was none, page 0 is activated.
  TTabItem* Active = ActiveTab();
  TabsChanged();
  FTabIndex = Active ? Active->Index() : -1;
  if (FTabIndex < 0) SetTabIndex(0);
  ShowActive();
  Realign();
}

void TTabControl::DoInsertObject(int32_t Index, TFmxObject* AObject) {
  TStyledControl::DoInsertObject(Index, AObject);
  if (!dynamic_cast<TTabItem*>(AObject)) return;
  // As in DoAddObject, but here the active page can shift: a page inserted at 0 while page 1 is
  // active turns FTabIndex into 2.
  TTabItem* Active = ActiveTab();
  TabsChanged();
  FTabIndex = Active ? Active->Index() : -1;
  if (FTabIndex < 0) SetTabIndex(0);
  ShowActive();
  Realign();
}

void TTabControl::DoRemoveObject(TFmxObject* AObject) {
  auto* T = dynamic_cast<TTabItem*>(AObject);
  // Taken before the base class removes the item, because Index() needs the item's link to this
  // control, which ParentChanged renews.
  const int32_t K = T ? T->Index() : -1;
  TStyledControl::DoRemoveObject(AObject);
  if (K < 0 || FDestroying) {
    if (K >= 0) TabsChanged();
    return;
  }
  T->SetIsSelected(false);
  TabsChanged();
  if (K == FTabIndex) {
    // Set to -1 first, so that SetTabIndex sees a change even if the next page takes the same
    // index. Of three pages, removing active page 1 activates the new page 1, and removing active
    // page 2 gives min(2, 1) = 1. When the only page goes, SetTabIndex finds -1 already set and
    // returns early, hence the direct DoChange.
    FTabIndex = -1;
    SetTabIndex(std::min(K, TabCount() - 1));
    if (FTabIndex < 0) DoChange();
  } else if (K < FTabIndex) {
    // The active page is still the same one, now one place lower, so no visibility changes.
    --FTabIndex;
  }
  Realign();
}

void TTabControl::SetTabIndex(int32_t Value) {
  if (Value < 0 || Value >= TabCount()) Value = -1;
  if (Value == FTabIndex) return;
  FTabIndex = Value;
  // The pages are switched before OnChange runs, so a handler finds the new one showing.
  ShowActive();
  DoChange();
}

void TTabControl::SetActiveTab(TTabItem* Value) {
  const auto It = std::find(FTabs.begin(), FTabs.end(), Value);
  // Null or an item of another control is not in the list and selects no page.
  SetTabIndex(It == FTabs.end() ? -1 : int32_t(It - FTabs.begin()));
}

void TTabControl::SetTabPosition(TTabPosition Value) {
  if (Value == FTabPosition) return;
  FTabPosition = Value;
  Realign();
}

TRectF TTabControl::PageRect() const {
  switch (FTabPosition) {
    // In a control lower than the strip the page area is empty rather than inverted: a height of
    // 10 gives a top of min(24, 10) = 10.
    case TTabPosition::Top: return TRectF(0, std::min(StripHeight, Height()), Width(), Height());
    case TTabPosition::Bottom: return TRectF(0, 0, Width(), std::max(0.f, Height() - StripHeight));
    case TTabPosition::None: break;
  }
  return LocalRect();
}

void TTabControl::DoChange() {
  if (OnChange) OnChange(this);
}

void TTabControl::ShowActive() {
  for (int32_t K = 0; K < TabCount(); ++K) {
    TTabItem* T = FTabs[size_t(K)];
    T->SetIsSelected(K == FTabIndex);
    if (TControl* C = T->Content()) C->SetVisible(K == FTabIndex);
  }
  Repaint();
}

void TTabControl::DoRealign() {
  TStyledControl::DoRealign();
  const float Top = FTabPosition == TTabPosition::Bottom ? std::max(0.f, Height() - StripHeight) : 0;
  float X = 0;
  for (TTabItem* T : FTabs) {
    if (FTabPosition == TTabPosition::None || !T->Visible()) {
      // No strip: the tabs take no room and no point.
      T->SetBounds(0, Top, 0, 0);
    } else {
      const float W = TabTextWidth(T) + TabExtra;
      T->SetBounds(X, Top, W, StripHeight);
      X += W;
    }
    // Hidden pages are sized too, so ShowActive can switch between pages without a realign.
    if (TControl* C = T->Content()) C->SetBoundsRect(PageRect());
  }
}

// ===========================================================================
// Registration
// ===========================================================================

void RegisterFmxTabControlClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterFmxStdCtrlsClasses();
  // Published without a setter and not stored: SetIsSelected names it for its triggers, while the
  // selection itself is set through the tab control.
  Publish<TTabItem, TTextControl>().Ordinal(u"IsSelected", &TTabItem::IsSelected, nullptr).Stored(false);
  Publish<TTabControl, TStyledControl>()
      .Ordinal(u"TabIndex", &TTabControl::TabIndex, &TTabControl::SetTabIndex, -1)
      .Enum(u"TabPosition", RegisterEnumTypeInfo(u"TTabPosition", {u"Top", u"Bottom", u"None"}),
            &TTabControl::TabPosition, &TTabControl::SetTabPosition, TTabPosition::Top)
      .Event(u"OnChange", &TTabControl::OnChange);
  RegisterClass<TTabItem>(u"TTabItem");
  RegisterClass<TTabControl>(u"TTabControl");
}
