/*
 * Keeps one process-wide record, the registered create method and a weak pointer to the open
 * window, behind free functions. CreateOptionsForm runs the method, wraps the result in a holder
 * and makes its interface the active one. The holder owns the object; resetting it does not touch
 * the active pointer, so that has to be cleared separately.
 */
#include "LM.Form.Options.Intf.h"

#include <cassert>

#include "FMX.Forms.h"
#include "LM.Profile.Themes.h"
#include "LMform.LumorasceneMain.FMX.h"
#include "System.Thread.h"

namespace {

struct TFormOptionsState {
  TkvFormOptionsCreateMethod CreateMethod;
  IkvFormOptions* Active = nullptr;  // weak
};

// Built on first use, so a registration made during static initialisation finds it ready.
TFormOptionsState& State() {
  static TFormOptionsState S;
  return S;
}

void AssertMainThread() { assert(IsMainThread() && "the options window is used on the main thread only"); }

}  // namespace

TlmFormOptionsThemes TlmFormOptionsThemes::FromProfile() {
  TlmFormOptionsThemes T;
  T.Live = TlmProfileThemes::GetTheme(ptcLive, pttNormal);
  T.Alt = TlmProfileThemes::GetTheme(ptcAlternate, pttNormal);
  T.FoldBack = TlmProfileThemes::GetTheme(ptcFoldBack, pttNormal);
  T.LiveNursery = TlmProfileThemes::GetTheme(ptcLive, pttNursery);
  T.LiveMessage = TlmProfileThemes::GetTheme(ptcLive, pttMessage);
  T.FoldBackMessage = TlmProfileThemes::GetTheme(ptcFoldBack, pttMessage);
  T.AltNursery = TlmProfileThemes::GetTheme(ptcAlternate, pttNursery);
  T.AltMessage = TlmProfileThemes::GetTheme(ptcAlternate, pttMessage);
  return T;
}

TkvFormOptionsHolder::TkvFormOptionsHolder(std::unique_ptr<TObject> Object) : FObject(std::move(Object)) {
  FIntf = dynamic_cast<IkvFormOptions*>(FObject.get());
  if (!FIntf) FObject.reset();
}

void TkvFormOptionsHolder::reset() noexcept {
  // Cleared first, so get() already gives null while the window's destructor runs.
  FIntf = nullptr;
  FObject.reset();
}

void RegisterFormOptionsCreateMethod(TkvFormOptionsCreateMethod CreateMethod) {
  AssertMainThread();
  State().CreateMethod = std::move(CreateMethod);
}

bool FormOptionsAvailable() { return bool(State().CreateMethod); }

TkvFormOptionsHolder CreateOptionsForm(TComponent* AOwner) {
  AssertMainThread();
  TFormOptionsState& S = State();
  if (!S.CreateMethod) return {};
  TkvFormOptionsHolder Form(S.CreateMethod(AOwner));
  // An empty holder leaves the earlier active pointer in place.
  if (Form) S.Active = Form.get();
  return Form;
}

IkvFormOptions* ActiveOptionsForm() { return State().Active; }

void SetActiveOptionsForm(IkvFormOptions* Form) { State().Active = Form; }

void ClearActiveOptionsForm(IkvFormOptions* Form) {
  TFormOptionsState& S = State();
  // The comparison keeps a window that goes away late from clearing the pointer of a newer one.
  if (!Form || S.Active == Form) S.Active = nullptr;
}

TFormLumorasceneMain* FindMainWindow(TComponent* From) {
  // From itself is tested before its owners; a null From goes straight to the main form.
  for (TComponent* C = From; C; C = C->Owner())
    if (auto* M = dynamic_cast<TFormLumorasceneMain*>(C)) return M;
  return dynamic_cast<TFormLumorasceneMain*>(Application()->MainForm());
}
