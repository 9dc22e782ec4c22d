#include "System.Actions.h"

#include <algorithm>

#include "System.TypInfo.h"

// ---------------------------------------------------------------------------
// TContainedAction
// ---------------------------------------------------------------------------

TContainedAction::TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

template <typename F>
void TContainedAction::ForEachLink(F Apply) {
  // A copy: a client may drop its link while being told.
  std::vector<TBasicActionLink*> Links = FClients;
  for (TBasicActionLink* L : Links)
    if (std::find(FClients.begin(), FClients.end(), L) != FClients.end())
      if (auto* CL = dynamic_cast<TContainedActionLink*>(L)) Apply(*CL);
}

bool TContainedAction::Execute() {
  if (Suspended()) return false;
  if (FActionList && FActionList->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

bool TContainedAction::Update() {
  if (FActionList && FActionList->UpdateAction(this)) return true;
  return TBasicAction::Update();
}

bool TContainedAction::Suspended() const { return FActionList && FActionList->State() != asNormal; }

void TContainedAction::SetActionList(TContainedActionList* Value) {
  if (FActionList == Value) return;
  if (FActionList) FActionList->RemoveAction(this);
  if (Value) Value->AddAction(this);
}

int32_t TContainedAction::Index() const {
  if (!FActionList) return -1;
  auto& L = FActionList->FActions;
  auto It = std::find(L.begin(), L.end(), this);
  return It == L.end() ? -1 : static_cast<int32_t>(It - L.begin());
}

void TContainedAction::SetIndex(int32_t Value) {
  int32_t Cur = Index();
  if (Cur < 0) return;
  auto& L = FActionList->FActions;
  Value = std::clamp(Value, 0, static_cast<int32_t>(L.size()) - 1);
  if (Value == Cur) return;
  L.erase(L.begin() + Cur);
  L.insert(L.begin() + Value, this);
}

void TContainedAction::SetCategory(const String& Value) {
  if (FCategory == Value) return;
  FCategory = Value;
  if (FActionList) FActionList->Change();
}

void TContainedAction::SetAutoCheck(bool Value) {
  if (FAutoCheck == Value) return;
  ForEachLink([&](TContainedActionLink& L) { L.SetAutoCheck(Value); });
  FAutoCheck = Value;
  Change();
}

void TContainedAction::SetCaption(const String& Value) {
  if (FCaption == Value) return;
  ForEachLink([&](TContainedActionLink& L) {
    if (L.IsCaptionLinked()) L.SetCaption(Value);
  });
  FCaption = Value;
  Change();
}

void TContainedAction::SetChecked(bool Value) {
  if (FChecking || FChecked == Value) return;
  FChecking = true;
  try {
    ForEachLink([&](TContainedActionLink& L) {
      if (L.IsCheckedLinked()) L.SetChecked(Value);
    });
    FChecked = Value;
    if (FGroupIndex > 0 && FChecked && FActionList) {
      std::vector<TContainedAction*> Group;
      for (TContainedAction* A : FActionList->FActions)
        if (A != this && A->FGroupIndex == FGroupIndex) Group.push_back(A);
      for (TContainedAction* A : Group) A->SetChecked(false);
    }
    Change();
  } catch (...) {
    FChecking = false;
    throw;
  }
  FChecking = false;
}

void TContainedAction::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  ForEachLink([&](TContainedActionLink& L) {
    if (L.IsEnabledLinked()) L.SetEnabled(Value);
  });
  FEnabled = Value;
  Change();
}

void TContainedAction::SetGroupIndex(int32_t Value) {
  if (FGroupIndex == Value) return;
  ForEachLink([&](TContainedActionLink& L) {
    if (L.IsGroupIndexLinked()) L.SetGroupIndex(Value);
  });
  FGroupIndex = Value;
  Change();
}

void TContainedAction::SetHint(const String& Value) {
  if (FHint == Value) return;
  ForEachLink([&](TContainedActionLink& L) {
    if (L.IsHintLinked()) L.SetHint(Value);
  });
  FHint = Value;
  Change();
}

void TContainedAction::SetImageIndex(int32_t Value) {
  if (FImageIndex == Value) return;
  ForEachLink([&](TContainedActionLink& L) {
    if (L.IsImageIndexLinked()) L.SetImageIndex(Value);
  });
  FImageIndex = Value;
  Change();
}

void TContainedAction::SetShortCut(TShortCut Value) {
  if (FShortCut == Value) return;
  ForEachLink([&](TContainedActionLink& L) {
    if (L.IsShortCutLinked()) L.SetShortCut(Value);
  });
  FShortCut = Value;
  Change();
}

void TContainedAction::SetVisible(bool Value) {
  if (FVisible == Value) return;
  ForEachLink([&](TContainedActionLink& L) {
    if (L.IsVisibleLinked()) L.SetVisible(Value);
  });
  FVisible = Value;
  Change();
}

TComponent* TContainedAction::GetParentComponent() const { return FActionList; }
bool TContainedAction::HasParent() const { return FActionList != nullptr; }

void TContainedAction::SetParentComponent(TComponent* AParent) {
  if (auto* List = dynamic_cast<TContainedActionList*>(AParent)) SetActionList(List);
}

// ---------------------------------------------------------------------------
// TContainedActionLink, TCustomAction
// ---------------------------------------------------------------------------

bool TContainedActionLink::LinkedAction() const { return dynamic_cast<TContainedAction*>(FAction) != nullptr; }
bool TContainedActionLink::IsCaptionLinked() { return LinkedAction(); }
bool TContainedActionLink::IsCheckedLinked() { return LinkedAction(); }
bool TContainedActionLink::IsEnabledLinked() { return LinkedAction(); }
bool TContainedActionLink::IsGroupIndexLinked() { return LinkedAction(); }
bool TContainedActionLink::IsHintLinked() { return LinkedAction(); }
bool TContainedActionLink::IsImageIndexLinked() { return LinkedAction(); }
bool TContainedActionLink::IsShortCutLinked() { return LinkedAction(); }
bool TContainedActionLink::IsVisibleLinked() { return LinkedAction(); }

bool TCustomAction::Execute() {
  if (Suspended()) return false;
  Update();
  if (Enabled() && AutoCheck())
    if (!Checked() || GroupIndex() == 0) SetChecked(!Checked());
  return Enabled() && TContainedAction::Execute();
}

// ---------------------------------------------------------------------------
// TContainedActionList
// ---------------------------------------------------------------------------

TContainedActionList::TContainedActionList(TComponent* AOwner) : TComponent(AOwner) {}

TContainedActionList::~TContainedActionList() {
  while (!FActions.empty()) FActions.back()->SetActionList(nullptr);
}

TContainedAction* TContainedActionList::Actions(int32_t Index) const {
  if (Index < 0 || Index >= ActionCount()) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  return FActions[static_cast<size_t>(Index)];
}

bool TContainedActionList::ExecuteAction(TBasicAction* Action) {
  bool Handled = false;
  if (OnExecute) OnExecute(Action, Handled);
  return Handled;
}

bool TContainedActionList::UpdateAction(TBasicAction* Action) {
  bool Handled = false;
  if (OnUpdate) OnUpdate(Action, Handled);
  return Handled;
}

void TContainedActionList::SetState(TActionListState Value) {
  if (FState == Value) return;
  FState = Value;
  if (FState == asSuspendedEnabled)
    for (TContainedAction* A : FActions) A->SetEnabled(true);
}

void TContainedActionList::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  for (TContainedAction* A : FActions)
    if (A->Owner() == Root) Proc(A);
}

void TContainedActionList::SetChildOrder(TComponent* Component, int32_t Order) {
  if (auto* A = dynamic_cast<TContainedAction*>(Component); A && A->ActionList() == this) A->SetIndex(Order);
}

void TContainedActionList::Change() {
  if (OnChange) OnChange(this);
}

void TContainedActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove)
    if (auto It = std::find(FActions.begin(), FActions.end(), AComponent); It != FActions.end()) {
      (*It)->FActionList = nullptr;
      FActions.erase(It);
    }
}

void TContainedActionList::AddAction(TContainedAction* Action) {
  FActions.push_back(Action);
  Action->FActionList = this;
  // The list hears when an action of another owner is freed.
  Action->FreeNotification(this);
  Change();
}

void TContainedActionList::RemoveAction(TContainedAction* Action) {
  auto It = std::find(FActions.begin(), FActions.end(), Action);
  if (It == FActions.end()) return;
  FActions.erase(It);
  Action->FActionList = nullptr;
  Action->RemoveFreeNotification(this);
  Change();
}

void RegisterActionClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  Publish<TBasicAction, TComponent>()
      .Event(u"OnExecute", &TBasicAction::OnExecute)
      .Event(u"OnUpdate", &TBasicAction::OnUpdate);
  Publish<TContainedAction, TBasicAction>()
      .Ordinal(u"AutoCheck", &TContainedAction::AutoCheck, &TContainedAction::SetAutoCheck, false)
      .Str(u"Caption", &TContainedAction::Caption, &TContainedAction::SetCaption)
      .Str(u"Category", &TContainedAction::Category, &TContainedAction::SetCategory)
      .Ordinal(u"Checked", &TContainedAction::Checked, &TContainedAction::SetChecked, false)
      .Ordinal(u"Enabled", &TContainedAction::Enabled, &TContainedAction::SetEnabled, true)
      .Ordinal(u"GroupIndex", &TContainedAction::GroupIndex, &TContainedAction::SetGroupIndex, 0)
      .Str(u"Hint", &TContainedAction::Hint, &TContainedAction::SetHint)
      .Ordinal(u"ImageIndex", &TContainedAction::ImageIndex, &TContainedAction::SetImageIndex, -1)
      .Ordinal(u"ShortCut", &TContainedAction::ShortCut, &TContainedAction::SetShortCut, TShortCut(0))
      .Ordinal(u"Visible", &TContainedAction::Visible, &TContainedAction::SetVisible, true);
  Publish<TContainedActionList, TComponent>();
  RegisterClass<TContainedActionList>(u"TContainedActionList");
  RegisterClass<TCustomAction>(u"TCustomAction");
}
