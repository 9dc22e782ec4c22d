// The list control's link to its search and locate box, the reports of selection changes,
// the focus tick and the control's timers.
#include "KVctrl.BaseSelector.FMX.h"

#include "KV.HighResTickCount.h"

// --- The search locator --------------------------------------------------------------------

namespace {

// The locator forgets this control: no selector, no look-up, check or navigation.
void UnlinkLocator(TkvSearchLocator* Locator) {
  Locator->SetSelector(nullptr);
  Locator->SetOnLookupValue(nullptr);
  Locator->SetOnValidateData(nullptr);
  Locator->SetOnProcessKeyDown(nullptr);
  Locator->SetOnProcessKeyUp(nullptr);
  Locator->OnGroupNavigate = nullptr;
}

}  // namespace

void TkvBaseSelector::SetSearchLocator(TkvSearchLocator* Value) {
  if (FSearchLocator == Value) return;
  if (FSearchLocator) Notification(FSearchLocator, opRemove);
  FSearchLocator = Value;
  // Told when the locator is freed (its own destructor drops the component link first).
  if (FSearchLocator) FSearchLocator->AddFreeNotify(this);
  AttachSearchLocator();
}

void TkvBaseSelector::AttachSearchLocator() {
  if (!FSearchLocator) return;
  // Its parts must exist to take the events; a look in place stays (the user may be typing).
  if (FSearchLocator->IsNeedStyleLookup()) FSearchLocator->ApplyStyleLookup();
  FSearchLocator->SetSelector(this);
  FSearchLocator->SetOnLookupValue([this](int32_t CellNumber, String& Text, int32_t& NewSelStart) {
    return LookUpValue(CellNumber, Text, NewSelStart);
  });
  FSearchLocator->SetOnValidateData(
      [this](String& Text, String& FormatMap, int32_t& NewSelStart) { ValidateData(Text, FormatMap, NewSelStart); });
  FSearchLocator->SetOnProcessKeyDown(
      [this](uint16_t& Key, char16_t& KeyChar, TShiftState Shift) { return ProcessKeyDown(Key, KeyChar, Shift); });
  FSearchLocator->SetOnProcessKeyUp(
      [this](uint16_t& Key, char16_t& KeyChar, TShiftState Shift) { return ProcessKeyUp(Key, KeyChar, Shift); });
  FSearchLocator->OnGroupNavigate = [this](TObject*, TkvLookupGroupNavOp NavOp) { GroupNavigate(NavOp); };
}

void TkvBaseSelector::Notification(TComponent* AComponent, TOperation Operation) {
  TStyledControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == FSearchLocator) {
    // A locator being destroyed is only forgotten: nothing of it may be called any more.
    if (AComponent->ComponentState().Contains(csDestroying)) {
      FSearchLocator = nullptr;
      return;
    }
    UnlinkSearchLocator();
    return;
  }
  for (int32_t I = 0; I < LayoutCount(); ++I) GetLayouts(I)->Notification(AComponent, Operation);
}

void TkvBaseSelector::FreeNotification(TObject* AObject) {
  // A look freed by someone else has lost its parts already: FreeStyle only forgets them.
  FStyleFreed = AObject && AObject == ResourceLink();
  TStyledControl::FreeNotification(AObject);
  FStyleFreed = false;
  if (AObject && AObject == FSearchLocator) FSearchLocator = nullptr;
}

bool TkvBaseSelector::LookUpValue(int32_t CellNumber, String& Text, int32_t& NewSelStart) {
  return FDataSource && FDataSource->LookUpValue(CellNumber, Text, NewSelStart);
}

void TkvBaseSelector::ValidateData(String& Text, String& FormatMap, int32_t& NewSelStart) {
  if (FDataSource) FDataSource->ValidateData(Text, FormatMap, NewSelStart);
}

void TkvBaseSelector::UpdateLocatorValue() {
  if (FDataSource) FDataSource->UpdateLocatorValue();
}

void TkvBaseSelector::GroupNavigate(TkvLookupGroupNavOp NavOp) {
  if (FDataSource) FDataSource->NavigateSelection(NavOp);
}

void TkvBaseSelector::LocatorFocusChanged(TObject*) {
  if (FActiveLayout) InvalidateRect(ContentRect());
}

// --- Selection reports ---------------------------------------------------------------------

void TkvBaseSelector::FirePreSelChange() {
  FWantPreSelChange = false;
  UpdateLocatorValue();
  // The item a typed word finds does not end the word.
  if (FInQuickLocate) return;
  FQuickLocateTimer->SetEnabled(false);
  FQuickLocateString.clear();
}

void TkvBaseSelector::FireSelChange() {
  if (FWantPreSelChange) FirePreSelChange();
  if (FWantSelChange) {
    FInMouseSelect = FWantInMouseSelect;
    FWantInMouseSelect = false;
  }
  FWantSelChange = false;
  if (FOnSelChange) FOnSelChange(this);
}

// --- Focus and timers ----------------------------------------------------------------------

void TkvBaseSelector::DoEnter() {
  TStyledControl::DoEnter();
  FFocusTickCount = HighResTickCount();
  if (FSearchLocator) FSearchLocator->SetAlwaysShowHighlight(true);
}

void TkvBaseSelector::DoExit() {
  TStyledControl::DoExit();
  if (FSearchLocator) FSearchLocator->SetAlwaysShowHighlight(false);
}

void TkvBaseSelector::CreateTimers() {
  const auto Make = [](uint32_t Interval) {
    auto T = std::make_unique<TTimer>(nullptr);
    T->SetEnabled(false);
    T->SetInterval(Interval);
    return T;
  };
  FQuickPaintTimer = Make(30);
  FTimerEdit = Make(480);
  FDragOverTimer = Make(500);
  FDragScrollTimer = Make(10);
  FQuickLocateTimer = Make(1250);
  FQuickLocateTimer->SetOnTimer([this](TObject*) {
    FQuickLocateTimer->SetEnabled(false);
    FQuickLocateString.clear();
  });
}

void TkvBaseSelector::UnlinkSearchLocator() {
  if (!FSearchLocator) return;
  FSearchLocator->RemoveFreeNotify(this);
  UnlinkLocator(FSearchLocator);
  FSearchLocator = nullptr;
}
