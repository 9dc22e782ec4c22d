// The presentation's apply-to-theme and revert-to-theme commands: the slide's command on each
// selected slide, as one announcement and (where named) one undo step.
#include <cstdint>
#include <vector>

#include "LM.Presentations.h"

namespace {

// The lock, one update of the show controller (when there is one) and of the presentation,
// and the undo sequence when one is named (never extending the one before); Command on every
// selected visible slide (every visible one without SelectedOnly), in order. Closed in reverse
// order also when a slide's command raises.
template <class TCommand>
void ForSelectedSlides(TkvPresentation* P, const char16_t* Tag, const char16_t* Caption, bool SelectedOnly,
                       TCommand Command) {
  struct TLock {
    TkvPresentation* P;
    explicit TLock(TkvPresentation* AP) : P(AP) { P->Lock(); }
    ~TLock() { P->UnLock(); }
  } Lock(P);
  TkvUpdateBatch ControllerBatch(P->ShowController());
  TkvUpdateBatch PresentationBatch(P);
  struct TSequence {
    TkvPresentation* P;
    const bool Logged;
    TSequence(TkvPresentation* AP, const char16_t* Tag, const char16_t* Caption) : P(AP), Logged(Tag != nullptr) {
      if (Logged) P->BeginUndoLog(false, Tag, Caption);
    }
    ~TSequence() {
      if (Logged) P->EndUndoLog();
    }
  } Sequence(P, Tag, Caption);
  const int32_t Count = P->VisibleSlideCount();
  for (int32_t I = 0; I < Count && I < P->SlideCount(); ++I) {
    TkvSlide* S = P->Slides(I);
    if (SelectedOnly && !S->Selected()) continue;
    Command(S);
  }
}

}  // namespace

void TkvPresentation::ResetSlide(bool SelectedOnly) {
  ForSelectedSlides(this, u"sl-revert-to-theme-seq", u"Revert to Theme (Slide Level)", SelectedOnly,
                    [](TkvSlide* S) { S->ResetSlide(); });
}

void TkvPresentation::ResetSelectedFill(TkvFillSection FillSection) {
  ForSelectedSlides(this, nullptr, nullptr, true, [&](TkvSlide* S) { S->ResetSelectedFill(FillSection, true); });
}

void TkvPresentation::ResetSections(const std::vector<String>& Section) {
  ForSelectedSlides(this, nullptr, nullptr, true, [&](TkvSlide* S) { S->ResetSections(Section, true); });
}

void TkvPresentation::ResetSelected() {
  ForSelectedSlides(this, nullptr, nullptr, true, [](TkvSlide* S) { S->ResetSelected(); });
}

void TkvPresentation::ApplySelectedSlidesToTheme() {
  if (IsThemeEdit()) return;
  ForSelectedSlides(this, nullptr, nullptr, true, [](TkvSlide* S) { S->ApplySlideToTheme(); });
}

void TkvPresentation::ApplySelectedFillToTheme(TkvFillSection FillSection) {
  if (IsThemeEdit()) return;
  ForSelectedSlides(this, nullptr, nullptr, true, [&](TkvSlide* S) { S->ApplySelectedFillToTheme(FillSection, true); });
}

void TkvPresentation::ApplySectionsToTheme(const std::vector<String>& Section) {
  if (IsThemeEdit()) return;
  ForSelectedSlides(this, nullptr, nullptr, true, [&](TkvSlide* S) { S->ApplySectionsToTheme(Section, true, false); });
}

void TkvPresentation::ApplySelectedToTheme() {
  if (IsThemeEdit()) return;
  static const std::vector<String> Sections = {u"Border", u"Stroke",      u"Shadow",       u"Reflection",
                                               u"Text",   u"Text_Format", u"Text_Margins", u"Text_Layout",
                                               u"Shape",  u"Element",     u"Foreground"};
  ForSelectedSlides(this, u"p-undo-apply-to-theme-seq", u"Apply to Theme", true, [](TkvSlide* S) {
    S->ApplySelectedFillToTheme(fsElement, true);
    S->ApplySectionsToTheme(Sections, true, false);
  });
}
