// TkvScrollList<T>: a vertical list of item frames of one class T in a scroll box
// (TkvScrollListScrollBox, aligned Client, style "kv.scrollbox.empty.style") inside a
// styled layout. Each list of frames in the program is one instantiation.
//
// Items are the content's controls whose class is exactly T, in content order; the list
// keeps them in a cache that any child joining or leaving the content drops. AddItem puts
// a control below the last control of the content (PlaceBelow, tab order one higher), or
// at its top margin with tab order 0 in an empty list, aligned Top. ItemIndex is the first
// item whose IkvFrameListItem says it is selected (−1 when none); setting it selects that
// item and deselects the rest. AddItems clears the list and calls DoAddItems, in which a
// derived list creates its frames; the constructor calls it once.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

#include "KV.Forms.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "KVctrl.ScrollBox.FMX.h"
#include "System.h"

// {2228B368-A22D-40B5-A024-1588AA4EA713}
inline constexpr TGUID IID_IkvFrameListItem{0x2228B368,
                                            0xA22D,
                                            0x40B5,
                                            {0xA0, 0x24, 0x15, 0x88, 0xAA, 0x4E, 0xA7, 0x13}};

// Implemented by item frames of a scroll list.
class IkvFrameListItem : public virtual IInterface {
 public:
  virtual bool GetSelected() = 0;
  virtual void SetSelected(bool Value) = 0;
};

template <typename T>
class TkvScrollList : public TkvStyledLayout {
 public:
  explicit TkvScrollList(TComponent* AOwner) : TkvStyledLayout(AOwner) {
    FScrollBox = new TkvScrollListScrollBox(this);
    FScrollBox->SetStored(false);
    FScrollBox->SetAlign(TAlignLayout::Client);
    FScrollBox->SetStyleLookup(u"kv.scrollbox.empty.style");
    FScrollBox->SetParent(this);
    FScrollBox->OnAddRemObject = [this](TObject*) { FList.reset(); };
    FScrollBox->OnVScrollChange = [this](TObject*) {
      if (OnScroll) OnScroll(this);
    };
    FScrollBox->OnCalcContentBounds = [this](TObject* Sender, TRectF& R) {
      if (OnCalcContentBounds) OnCalcContentBounds(Sender, R);
    };
    // What AddItems does for this class (its DoAddItems adds nothing), without the virtual
    // call: the compiler may bind it to a derived DoAddItems that runs on members not yet
    // made. A derived list whose DoAddItems creates frames calls AddItems from its own
    // constructor.
    FScrollBox->BeginUpdate();
    ClearItems();
    FScrollBox->EndUpdate();
  }

  TkvScrollListScrollBox* ScrollBox() const { return FScrollBox; }

  virtual void AddItems() {
    FScrollBox->BeginUpdate();
    try {
      ClearItems();
      DoAddItems();
    } catch (...) {
      FScrollBox->EndUpdate();
      throw;
    }
    FScrollBox->EndUpdate();
  }

  void AddItem(TControl* Item) {
    TControl* Last = LastContentControl();
    if (Last) {
      PlaceBelow(Last, Item);
      Item->SetTabOrder(Last->TabOrder() + 1);
    } else {
      Item->Position()->SetY(Item->Margins()->Top());
      Item->SetTabOrder(0);
    }
    Item->SetAlign(TAlignLayout::Top);
    Item->SetParent(FScrollBox);
  }

  void ClearItems() {
    FScrollBox->BeginUpdate();
    std::vector<TControl*> Controls = ContentControls();
    for (auto It = Controls.rbegin(); It != Controls.rend(); ++It) delete *It;
    FList.reset();
    FScrollBox->EndUpdate();
  }

  void RemoveItem(int32_t Index) {
    T* Item = Items(Index);
    if (!Item) return;
    BeginUpdate();
    FList.reset();
    Item->SetParent(nullptr);
    delete Item;
    EndUpdate();
  }

  int32_t Count() { return int32_t(List().size()); }
  T* Items(int32_t Index) {
    const std::vector<T*>& L = List();
    return Index >= 0 && size_t(Index) < L.size() ? L[size_t(Index)] : nullptr;
  }

  int32_t ItemIndex() {
    const std::vector<T*>& L = List();
    for (size_t I = 0; I < L.size(); ++I)
      if (auto* F = dynamic_cast<IkvFrameListItem*>(L[I]); F && F->GetSelected()) return int32_t(I);
    return -1;
  }
  void SetItemIndex(int32_t Value) {
    const std::vector<T*>& L = List();
    for (size_t I = 0; I < L.size(); ++I)
      if (auto* F = dynamic_cast<IkvFrameListItem*>(L[I])) F->SetSelected(int32_t(I) == Value);
  }
  void SetSelectedItem(IkvFrameListItem* Frame) {
    for (T* Item : List())
      if (auto* F = dynamic_cast<IkvFrameListItem*>(Item)) F->SetSelected(F == Frame);
  }

  // The greatest outer bottom among the first ACount items.
  float CalcHeight(int32_t ACount) {
    float H = 0;
    const std::vector<T*>& L = List();
    for (size_t I = 0; I < L.size() && int32_t(I) < ACount; ++I) H = std::max(H, GetOuterBottom(L[I]));
    return H;
  }

  void ScrollIntoView(int32_t Index) {
    if (T* Item = Items(Index)) FScrollBox->ScrollIntoView(Item, true);
  }

  // The viewport's top as a share of the scrolling range.
  float ScrollPos() const {
    const float Range = FScrollBox->VScrollBar()->Max() - FScrollBox->ViewportRect().Height();
    return Range > 0 ? FScrollBox->ViewportPosition().Y / Range : 0;
  }
  bool AutoScrollMargin() const { return FScrollBox->AutoScrollMargin(); }
  void SetAutoScrollMargin(bool Value) { FScrollBox->SetAutoScrollMargin(Value); }
  float GetVScrollBarSize() const { return FScrollBox->GetVScrollBarSize(); }

  TNotifyEvent OnScroll;
  TCalcContentBoundsEvent OnCalcContentBounds;

 protected:
  virtual void DoAddItems() {}

 private:
  std::vector<TControl*> ContentControls() const {
    std::vector<TControl*> R;
    if (TScrollContent* C = FScrollBox->Content())
      for (TFmxObject* O : C->Children())
        if (auto* Ctl = dynamic_cast<TControl*>(O)) R.push_back(Ctl);
    return R;
  }
  TControl* LastContentControl() const {
    std::vector<TControl*> C = ContentControls();
    return C.empty() ? nullptr : C.back();
  }
  const std::vector<T*>& List() {
    if (!FList) {
      FList = std::make_unique<std::vector<T*>>();
      for (TControl* C : ContentControls())
        if (typeid(*C) == typeid(T)) FList->push_back(static_cast<T*>(C));
    }
    return *FList;
  }

  std::unique_ptr<std::vector<T*>> FList;  // nullptr when stale
  TkvScrollListScrollBox* FScrollBox = nullptr;
};
