// Scope guards around a presentation: its load batch, and two show controllers held through the
// pair lock. Both end their bracket also when the body fails. A failing EndLoad never leaves the
// load scope's destructor (where it would end the program): its announcements failed, and the
// presentation counts as loaded all the same.
#pragma once

#include <exception>

#include "LM.Presentations.h"
#include "LM.ShowControllerBase.h"

// BeginLoad / EndLoad of a presentation for a scope; a nil presentation is left alone.
class TkvPresentationLoadScope {
 public:
  explicit TkvPresentationLoadScope(TkvPresentation* P) : FPresentation(P) {
    if (FPresentation) FPresentation->BeginLoad();
  }
  ~TkvPresentationLoadScope() {
    if (!FPresentation) return;
    try {
      FPresentation->EndLoad();
    } catch (const std::exception&) {
      // See the banner: the body's own outcome stands.
    }
  }
  TkvPresentationLoadScope(const TkvPresentationLoadScope&) = delete;
  TkvPresentationLoadScope& operator=(const TkvPresentationLoadScope&) = delete;

 private:
  TkvPresentation* FPresentation;
};

// Two controllers held through the pair lock for a scope (either may be nil).
class TkvShowControllerPairScope {
 public:
  TkvShowControllerPairScope(TkvShowControllerBase* First, TkvShowControllerBase* Second)
      : FPair(LockShowControllers(First, Second)) {}
  ~TkvShowControllerPairScope() { UnLockShowControllers(FPair); }
  TkvShowControllerPairScope(const TkvShowControllerPairScope&) = delete;
  TkvShowControllerPairScope& operator=(const TkvShowControllerPairScope&) = delete;

 private:
  TkvShowControllerPair FPair;
};
