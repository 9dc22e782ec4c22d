/*
 * Fills a popup with one row for no transition and one for each transition in a registry, then
 * passes the rows' clicks on to the popup's callbacks. The rows are made while the form loads, so
 * the registry has to be set before loading starts. A chosen row sets the popup result to mrOk,
 * and the destructor reads that result to decide whether a preview must be withdrawn.
 */
#include "LMframe.PopupTransitionSelector.FMX.h"

#include <memory>

#include "KVctrl.ScrollBox.FMX.h"
#include "LM.PresentationsTransition8.h"
#include "LMframe.PopupTransitionSelector.Item.FMX.h"
#include "LmrStreams_app_startup.h"
#include "System.UITypes.h"

TFrame_PopupTransitionSelector* TFrame_PopupTransitionSelector::Create(TComponent* AOwner) {
  return Create(AOwner, &GlobalPresentationsTransition());
}

TFrame_PopupTransitionSelector* TFrame_PopupTransitionSelector::Create(TComponent* AOwner,
                                                                       TkvPresentationsTransition* Transitions) {
  RegisterLMframePopupTransitionSelectorClasses();
  auto* F = new TFrame_PopupTransitionSelector(AOwner);
  // Must precede InitInheritedComponent: loading the form runs Loaded and through it Populate,
  // which reads FTransitions. With the pointer still null the list would hold only the first row.
  F->FTransitions = Transitions;
  InitInheritedComponent(F, ClassOf<TFrame>());
  return F;
}

TFrame_PopupTransitionSelector::~TFrame_PopupTransitionSelector() {
  // Closing without a choice reports an empty UID, so that the listener can drop a preview it is
  // showing. After a choice nothing is reported.
  if (PopupResult() != mrOk && OnPreview) OnPreview(this, String());
}

void TFrame_PopupTransitionSelector::Loaded() {
  TFrame_Popup::Loaded();
  // The scroll box doubles as the mark that the rows exist, so a second call does not build them
  // twice.
  if (ScrollBox_Main) return;
  ScrollBox_Main = new TkvScrollBox(this);
  ScrollBox_Main->SetName(u"ScrollBox_Main");
  // Without a Layout_Main the scroll box goes straight into the popup. The cast gives both
  // branches one pointer type.
  ScrollBox_Main->SetParent(Layout_Main ? static_cast<TFmxObject*>(Layout_Main) : this);
  ScrollBox_Main->SetAlign(TAlignLayout::Client);
  ScrollBox_Main->SetStyleLookup(u"kv.scrollbox.empty.style");
  Populate();
}

void TFrame_PopupTransitionSelector::Populate() {
  ScrollBox_Main->BeginUpdate();
  try {
    // The null transition makes this the "None" row. Each later row is given the one before it
    // through Last.
    TFrame_PopupTransitionSelectorItem* Last =
        TFrame_PopupTransitionSelectorItem::Create(this, ScrollBox_Main, nullptr, this, nullptr, false, 8, false);
    FItems.push_back(Last);
    if (FTransitions) {
      bool First = true;
      for (std::unique_ptr<TkvPresentationsTransitionItem> Item = FTransitions->EnumFirstItem(); Item;
           Item = FTransitions->EnumNextItem()) {
        // Item is freed when the loop moves on, so the pointer handed over is valid only during
        // this pass. With three transitions the rows, "None" included, get 8, 8, 0 and 0.
        Last = TFrame_PopupTransitionSelectorItem::Create(this, ScrollBox_Main, Last, this, Item.get(), false,
                                                          First ? 8 : 0, FShowPreview);
        FItems.push_back(Last);
        First = false;
      }
    }
  } catch (...) {
    // Balances BeginUpdate when a row cannot be made, before the exception goes on.
    ScrollBox_Main->EndUpdate();
    throw;
  }
  ScrollBox_Main->EndUpdate();
}

// A UID that no row has is stored but marks nothing. Rows marked earlier are not cleared in this
// loop; UnSelectOtherItems does that.
void TFrame_PopupTransitionSelector::SetSelectedTransition(const String& Value) {
  if (Value == FSelectedTransition) return;
  FSelectedTransition = Value;
  for (TFrame_PopupTransitionSelectorItem* Row : FItems)
    if (Row->UID() == Value) Row->SetSelected(true);
}

void TFrame_PopupTransitionSelector::ItemSelected(TFrame_PopupTransitionSelectorItem*, const String& UID) {
  // The handler runs before the result is set, so the choice is reported before the popup is told
  // to close. mrOk also keeps the destructor from sending the empty preview.
  if (OnSelect) OnSelect(this, UID);
  SetPopupResult(mrOk);
}

void TFrame_PopupTransitionSelector::ItemPreview(TFrame_PopupTransitionSelectorItem*, const String& UID) {
  if (OnPreview) OnPreview(this, UID);
}

void TFrame_PopupTransitionSelector::UnSelectOtherItems(TFrame_PopupTransitionSelectorItem* Sender) {
  // Sender itself is left as it is, so a row can call this while it is being selected.
  for (TFrame_PopupTransitionSelectorItem* Row : FItems)
    if (Row != Sender) Row->SetSelected(false);
}

void RegisterLMframePopupTransitionSelectorClasses() {
  static bool Done = false;
  if (Done) return;
  // Set before the registrations, so repeated calls do nothing. The row class is registered here
  // too, since Populate creates rows during loading.
  Done = true;
  LmrRegisterStreams_app_startup();
  RegisterKVframePopupClasses();
  RegisterKVScrollBoxClasses();
  RegisterLMframePopupTransitionSelectorItemClasses();
  RegisterClass<TFrame_PopupTransitionSelector>(u"TFrame_PopupTransitionSelector");
}
