#include "LM.Form.Options.Intf.h"

#include <cassert>

#include "FMX.Forms.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "System.Thread.h"

namespace {

struct TFormOptionsState {
  TlmFormOptionsCreateMethod CreateMethod;
  IlmFormOptions* Current = nullptr;  // weak
};

TFormOptionsState& State() {
  static TFormOptionsState S;
  return S;
}

void AssertMainThread() { assert(IsMainThread() && "the options window is used on the main thread only"); }

}  // namespace

void TForm_Options::RegisterDefaultCreateMethod(TlmFormOptionsCreateMethod CreateMethod) {
  AssertMainThread();
  State().CreateMethod = std::move(CreateMethod);
}

bool TForm_Options::Available() { return bool(State().CreateMethod); }

Ref<IlmFormOptions> TForm_Options::Create(TComponent* AOwner) {
  AssertMainThread();
  TFormOptionsState& S = State();
  if (!S.CreateMethod) return nullptr;
  Ref<IlmFormOptions> Form = S.CreateMethod(AOwner);
  S.Current = Form.get();
  return Form;
}

IlmFormOptions* TForm_Options::Current() { return State().Current; }

void TForm_Options::ClearCurrent() { State().Current = nullptr; }

TFormLumorasceneMain* FindMainWindow(TComponent* From) {
  for (TComponent* C = From; C; C = C->Owner())
    if (auto* M = dynamic_cast<TFormLumorasceneMain*>(C)) return M;
  return dynamic_cast<TFormLumorasceneMain*>(Application()->MainForm());
}

namespace {

IkvFormOptions*& ActiveOptionsFormCell() {
  static IkvFormOptions* Active = nullptr;  // weak
  return Active;
}

}  // namespace

IkvFormOptions* ActiveOptionsForm() { return ActiveOptionsFormCell(); }

void SetActiveOptionsForm(IkvFormOptions* Form) { ActiveOptionsFormCell() = Form; }

void ClearActiveOptionsForm(IkvFormOptions* Form) {
  if (!Form || ActiveOptionsFormCell() == Form) ActiveOptionsFormCell() = nullptr;
}
