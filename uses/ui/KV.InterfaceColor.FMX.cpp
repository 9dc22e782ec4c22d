#include "KV.InterfaceColor.FMX.h"

#include <atomic>

#include "FMX.Controls.h"
#include "KV.Forms.FMX.h"
#include "System.TypInfo.h"

namespace {

struct TInterfaceColorState {
  TkvInterfaceColorType Active = icLight;
  bool SchemeSet = false;
  String ActiveColorName = u"light";
};

TInterfaceColorState& State() {
  static TInterfaceColorState S;
  return S;
}

std::atomic<uint64_t>& Generation() { return kvInterfaceColorDetail::Generation; }

// Each child's subtree before the child itself, children in order. The style objects are
// the same in both schemes and the looks' selectors and resources have taken the new
// colours from the message already, so a look copied from the style object the control
// finds again is applied again rather than copied anew.
void RestyleTree(TFmxObject* Parent) {
  for (TFmxObject* Child : Parent->Children()) {
    RestyleTree(Child);
    if (TControl* C = Child->AsControlObject())
      if (TStyledControl* S = C->AsStyledControlObject()) S->NeedStyleReapply();
  }
}

}  // namespace

bool IsDarkInterface() { return State().Active == icDark; }

const String& InterfaceColorName() {
  static const String Light = u"light", Dark = u"dark";
  return IsDarkInterface() ? Dark : Light;
}

const String& ActiveColorName() { return State().ActiveColorName; }

void SetActiveColorName(const String& Value) { State().ActiveColorName = Value; }

bool InterfaceColorSet() { return State().SchemeSet; }

void ResetInterfaceColorState() {
  State() = TInterfaceColorState();
  Generation().fetch_add(1, std::memory_order_relaxed);
}


TkvInterfaceColorType TkvInterfaceColorSelector::ActiveColor() const { return State().Active; }

void TkvInterfaceColorSelector::SetActiveColor(TkvInterfaceColorType Value) {
  TInterfaceColorState& S = State();
  S.SchemeSet = true;
  if (Value == S.Active) return;
  S.Active = Value;
  Generation().fetch_add(1, std::memory_order_relaxed);
  if (ComponentState().Contains(csLoading)) return;
  TkvInterfaceColorChangedMessage M;
  TMessageManager::DefaultManager().SendMessage(nullptr, M);
  S.ActiveColorName = InterfaceColorName();
  if (TCommonCustomForm* Form = GetParentForm(this)) RestyleTree(Form);
}

void TkvInterfaceColorSelector::Loaded() {
  TFmxObject::Loaded();
  State().ActiveColorName = InterfaceColorName();
}

void RegisterKVInterfaceColorClasses() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  static const TTypeInfo* ColorType = RegisterEnumTypeInfo(u"TkvInterfaceColorType", {u"icLight", u"icDark"});
  Publish<TkvInterfaceColorSelector, TFmxObject>().Enum(u"ActiveColor", ColorType,
                                                        &TkvInterfaceColorSelector::ActiveColor,
                                                        &TkvInterfaceColorSelector::SetActiveColor, icLight);
  RegisterClass<TkvInterfaceColorSelector>(u"TkvInterfaceColorSelector");
}
