#include "KV.StyleResourceSelector.FMX.h"

#include <vector>

#include "System.TypInfo.h"

namespace {

struct TStateRow {
  const char16_t* State;
  bool Default;
  const char16_t* Trigger;
};

// The trigger table, by control type, in creation order.
const std::vector<TStateRow>& StateRows(TkvControlType AType) {
  static const std::vector<TStateRow> Auto = {
      {u"normal", true, u"IsButton=true;IsNormal=true"},
      {u"hot", false, u"IsButton=true;IsHot=true"},
      {u"hotdown", false, u"IsButton=true;IsHotDown=true"},
      {u"hotselected", false, u"IsButton=true;IsHotSelected=true"},
      {u"selected", false, u"IsButton=true;IsSelectedEx=true"},
      {u"focused", false, u"IsButton=true;IsFramed=true"},
      {u"normal", false, u"IsSelected=false"},
      {u"selected", false, u"IsSelected=true"},
      {u"normal", true, u"IsEdit=true;IsFocused=false"},
      {u"focused", false, u"IsEdit=true;IsFocused=true"},
  };
  static const std::vector<TStateRow> Button = {
      {u"normal", true, u"IsMouseOver=false;IsPressed=false;IsFocused=false"},
      {u"hot", false, u"IsMouseOver=true;IsPressed=false"},
      {u"selected", false, u"IsPressed=true"},
      {u"focused", false, u"IsFramed=true"},
  };
  static const std::vector<TStateRow> Edit = {
      {u"normal", true, u"IsFocused=false"},
      {u"focused", false, u"IsFocused=true"},
  };
  static const std::vector<TStateRow> MouseOver = {
      {u"normal", true, u"IsMouseOver=false;IsPressed=false"},
      {u"hot", false, u"IsMouseOver=true;IsPressed=false"},
      {u"selected", false, u"IsPressed=true"},
  };
  switch (AType) {
    case ctButton: return Button;
    case ctEdit: return Edit;
    case ctMouseOver: return MouseOver;
    case ctAuto: break;
  }
  return Auto;
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvStyleResourceAniValues
// ---------------------------------------------------------------------------

TkvStyleResourceAniValues::TkvStyleResourceAniValues(TkvStyleResourceSelector* AOwner, float ADelay, float ADuration)
    : FOwner(AOwner), FDelay(ADelay), FDuration(ADuration), FDefaultDelay(ADelay), FDefaultDuration(ADuration) {}

void TkvStyleResourceAniValues::Assign(TPersistent* Source) {
  if (auto* S = dynamic_cast<TkvStyleResourceAniValues*>(Source)) {
    FDelay = S->FDelay;
    FDuration = S->FDuration;
    FInterpolation = S->FInterpolation;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TkvStyleResourceAniValues::SetDelay(float Value) {
  if (Value == FDelay) return;
  FDelay = Value;
  Changed();
}

void TkvStyleResourceAniValues::SetDuration(float Value) {
  if (Value == FDuration) return;
  FDuration = Value;
  Changed();
}

void TkvStyleResourceAniValues::SetInterpolation(TInterpolationType Value) {
  if (Value == FInterpolation) return;
  FInterpolation = Value;
  Changed();
}

void TkvStyleResourceAniValues::Changed() {
  if (FOwner) FOwner->UpdateStateAnimations();
}

// ---------------------------------------------------------------------------
// TkvStyleResourceSelector
// ---------------------------------------------------------------------------

TkvStyleResourceSelector::TkvStyleResourceSelector(TComponent* AOwner)
    : TFmxObject(AOwner),
      FStyleResource(std::make_unique<TkvStyleResource>()),
      FAnimationHot(std::make_unique<TkvStyleResourceAniValues>(this, 0, 0)),
      FAnimationSelected(std::make_unique<TkvStyleResourceAniValues>(this, 0, 0.2f)) {
  FStyleResource->OnChanged = [this](TObject*) { ResourceChanged(); };
}

TkvStyleResourceSelector::~TkvStyleResourceSelector() {
  Destroying();
  FreeStateAnimations();
  FStyleResource->OnChanged = nullptr;
}

void TkvStyleResourceSelector::ResourceChanged() {
  if (ComponentState().Contains(csDestroying))
    FreeStateAnimations();
  else
    CreateStateAnimations();
}

void TkvStyleResourceSelector::SetControlType(TkvControlType Value) {
  if (Value == FControlType) return;
  FControlType = Value;
  UpdateStateAnimations();
}

void TkvStyleResourceSelector::SetPropertyName(const String& Value) {
  if (Value == FPropertyName) return;
  FPropertyName = Value;
  UpdateStateAnimations();
}

void TkvStyleResourceSelector::SetStyleResource(TkvStyleResource* Value) {
  FStyleResource->Assign(Value);
  ResourceChanged();
}

void TkvStyleResourceSelector::AssignTo(TPersistent* Dest) {
  if (auto* D = dynamic_cast<TkvStyleResourceSelector*>(Dest)) {
    D->SetStyleResource(FStyleResource.get());
    return;
  }
  TFmxObject::AssignTo(Dest);
}

std::vector<TkvStyleResourceAnimationInternal*> TkvStyleResourceSelector::StateAnimations() const {
  std::vector<TkvStyleResourceAnimationInternal*> Result;
  if (!Parent()) return Result;
  for (TFmxObject* Child : Parent()->Children())
    if (auto* A = dynamic_cast<TkvStyleResourceAnimationInternal*>(Child))
      if (A->Owner() == this) Result.push_back(A);
  return Result;
}

void TkvStyleResourceSelector::FreeStateAnimations() {
  const auto Animations = StateAnimations();
  for (auto It = Animations.rbegin(); It != Animations.rend(); ++It) delete *It;
}

void TkvStyleResourceSelector::CreateStateAnimations() {
  FreeStateAnimations();
  if (!Parent()) return;
  for (const TStateRow& Row : StateRows(FControlType)) {
    auto* A = new TkvStyleResourceAnimationInternal(this);
    A->SetStored(false);
    A->SetStyleName(StyleName());
    A->SetDefaultStyle(Row.Default);
    A->SetBlend(false);
    A->SetStartFromCurrent(true);
    A->SetTrigger(Row.Trigger);
    A->StopValue()->SetStyleState(Row.State);
    A->StopValue()->SetStyleLookup(StyleLookup());
    A->MarkLoaded();
    A->SetParent(Parent());
  }
  UpdateStateAnimations();
}

void TkvStyleResourceSelector::UpdateStateAnimations() {
  for (TkvStyleResourceAnimationInternal* A : StateAnimations()) {
    const TkvStyleResourceAniValues* V = A->StyleName() == u"selected" ? FAnimationSelected.get() : FAnimationHot.get();
    A->SetDelay(V->Delay());
    A->SetDuration(V->Duration());
    A->SetInterpolation(V->Interpolation());
    A->SetPropertyName(FPropertyName);
  }
}

void TkvStyleResourceSelector::DoDefaultAction() {
  for (TkvStyleResourceAnimationInternal* A : StateAnimations()) A->DoDefaultAction();
}

void TkvStyleResourceSelector::DoUpdateAction() {
  for (TkvStyleResourceAnimationInternal* A : StateAnimations()) A->DoUpdateAction();
}

void RegisterKVStyleResourceSelectorClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  RegisterKVStyleResourceAnimationClasses();
  const TTypeInfo* ControlType =
      RegisterEnumTypeInfo(u"TkvControlType", {u"ctAuto", u"ctButton", u"ctEdit", u"ctMouseOver"});
  const TTypeInfo* Interp = RegisterEnumTypeInfo(u"TInterpolationType", {});
  Publish<TkvStyleResourceAniValues, TPersistent>()
      .Float(u"Delay", &TkvStyleResourceAniValues::Delay, &TkvStyleResourceAniValues::SetDelay)
      .Stored([](TkvStyleResourceAniValues& V) { return V.Delay() != V.DefaultDelay(); })
      .Float(u"Duration", &TkvStyleResourceAniValues::Duration, &TkvStyleResourceAniValues::SetDuration)
      .Stored([](TkvStyleResourceAniValues& V) { return V.Duration() != V.DefaultDuration(); })
      .Enum(u"Interpolation", Interp, &TkvStyleResourceAniValues::Interpolation,
            &TkvStyleResourceAniValues::SetInterpolation, TInterpolationType::Linear);
  Publish<TkvStyleResourceSelector, TFmxObject>()
      .Enum(u"ControlType", ControlType, &TkvStyleResourceSelector::ControlType,
            &TkvStyleResourceSelector::SetControlType, ctAuto)
      .Str(u"PropertyName", &TkvStyleResourceSelector::PropertyName, &TkvStyleResourceSelector::SetPropertyName)
      .Str(u"StyleLookup", &TkvStyleResourceSelector::StyleLookup, &TkvStyleResourceSelector::SetStyleLookup)
      .Object(u"AnimationHot", &TkvStyleResourceSelector::AnimationHot, nullptr)
      .Object(u"AnimationSelected", &TkvStyleResourceSelector::AnimationSelected, nullptr);
  RegisterClass<TkvStyleResourceSelector>(u"TkvStyleResourceSelector");
}
