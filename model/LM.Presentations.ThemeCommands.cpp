// The presentation's apply-to-theme and revert-to-theme commands: the slide's command on each
// selected slide, as one announcement and (where named) one undo step.
#include <cstdint>
#include <vector>

#include "LM.Presentations.h"

// Each command hands the slide's own command to ForEachSelectedSlide, which runs it on the
// selected slides. The commands that write to the theme do nothing while the presentation is in
// theme editing; the revert commands have no such test. ResetSlide and ApplySelectedToTheme name
// an undo step for the whole run.
void TkvPresentation::ResetSlide(bool SelectedOnly) {
  ForEachSelectedSlide(
      u"sl-revert-to-theme-seq", u"Revert to Theme (Slide Level)", [](TkvSlide* S) { S->ResetSlide(); }, SelectedOnly);
}

void TkvPresentation::ResetSelectedFill(TkvFillSection FillSection) {
  ForEachSelectedSlide(u"", u"", [&](TkvSlide* S) { S->ResetSelectedFill(FillSection, true); });
}

void TkvPresentation::ResetSections(const std::vector<String>& Section) {
  ForEachSelectedSlide(u"", u"", [&](TkvSlide* S) { S->ResetSections(Section, true); });
}

void TkvPresentation::ResetSelected() {
  ForEachSelectedSlide(u"", u"", [](TkvSlide* S) { S->ResetSelected(); });
}

void TkvPresentation::ApplySelectedSlidesToTheme() {
  if (IsThemeEdit()) return;
  ForEachSelectedSlide(u"", u"", [](TkvSlide* S) { S->ApplySlideToTheme(); });
}

void TkvPresentation::ApplySelectedFillToTheme(TkvFillSection FillSection) {
  if (IsThemeEdit()) return;
  ForEachSelectedSlide(u"", u"", [&](TkvSlide* S) { S->ApplySelectedFillToTheme(FillSection, true); });
}

void TkvPresentation::ApplySectionsToTheme(const std::vector<String>& Section) {
  if (IsThemeEdit()) return;
  ForEachSelectedSlide(u"", u"", [&](TkvSlide* S) { S->ApplySectionsToTheme(Section, true, false); });
}

void TkvPresentation::ApplySelectedToTheme() {
  if (IsThemeEdit()) return;
  // Static, so the list is built once and the lambda below can use it without a capture.
  static const std::vector<String> Sections = {u"Border", u"Stroke",      u"Shadow",       u"Reflection",
                                               u"Text",   u"Text_Format", u"Text_Margins", u"Text_Layout",
                                               u"Shape",  u"Element",     u"Foreground"};
  ForEachSelectedSlide(u"p-undo-apply-to-theme-seq", u"Apply to Theme", [](TkvSlide* S) {
    // Fill and sections are applied in one callback, so a slide is finished before the next one
    // starts and both parts belong to the same named step.
    S->ApplySelectedFillToTheme(fsElement, true);
    S->ApplySectionsToTheme(Sections, true, false);
  });
}
