// Test support for the model's tests: a recording controller that owns a presentation list,
// as the output subsystem's does, and slides added to a presentation.
#pragma once

#include <vector>

#include "LM.Presentations.h"
#include "TestShowController.h"

namespace lmrtest {

class TModelController : public TTestShowController {
 public:
  TModelController() { FPresentationList = new TkvPresentationList(this); }
  ~TModelController() override { delete FPresentationList; }
  TkvPresentationList* List() const { return FPresentationList; }
  // The eight render states, for checks that none holds a freed slide.
  std::vector<TkvShowControllerRenderState*> States() const {
    return {FCurrentState.get(), FActiveState.get(), FPrepareState.get(),    FDelayedState.get(),
            FPaintState.get(),   FPausedState.get(), FLastActiveState.get(), FBookMarkState.get()};
  }
};

// A new slide appended to P's slide list, with UID when one is given.
inline TkvSlide* AddSlide(TkvPresentation* P, const String& UID = u"") {
  auto* S = new TkvSlide(P->SlideList());
  P->SlideList()->Add(S);
  if (!UID.empty()) S->SetUID(UID);
  return S;
}

}  // namespace lmrtest
