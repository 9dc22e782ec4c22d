/*
 * Builds one entry from its stream and turns a click on its button into a call of FOnChange with
 * the entry and its row id. The creator sets the row id and the handler after Create.
 */
#include "LMframe.PopupMessageSelectorItem.FMX.h"

#include "KVctrl.Button.FMX.h"
#include "KVctrl.Layouts.FMX.h"
#include "LmrStreams_alerts.h"

namespace {

template <typename T>
T* Find(TComponent* Owner, const char16_t* Name) {
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

}  // namespace

TFrame_PopupMessageSelectorItem* TFrame_PopupMessageSelectorItem::Create(TComponent* AOwner) {
  RegisterLMframePopupMessageSelectorItemClasses();
  return TFrame::Create<TFrame_PopupMessageSelectorItem>(AOwner);
}

void TFrame_PopupMessageSelectorItem::Loaded() {
  TFrame::Loaded();
  Panel_Main = Find<TkvStyledLayout>(this, u"Panel_Main");
  Button_Item = Find<TkvSpeedButton>(this, u"Button_Item");
  if (Button_Item) Button_Item->OnClick = [this](TObject* S) { Button_ItemClick(S); };
}

void TFrame_PopupMessageSelectorItem::Button_ItemClick(TObject*) {
  // Without a handler the click does nothing. The row id is 0 until SetRowID is called.
  if (FOnChange) FOnChange(this, FRowID);
}

void RegisterLMframePopupMessageSelectorItemClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  LmrRegisterStreams_alerts();
  RegisterClass<TFrame_PopupMessageSelectorItem>(u"TFrame_PopupMessageSelectorItem");
}
