// LM.Presentations: a resource data's change travelling down from the controller's presentation
// list to the painters that show the data, and an element handing its content to the elements
// that follow it as their master element.
#include "LM.Presentations.h"

#include <vector>

#include "LM.ShowControllerBase.h"

// ---------------------------------------------------------------------------------------------
// Resource data changes, from the presentation list down to the painters
// ---------------------------------------------------------------------------------------------

void TkvPresentationList::ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) {
  // The controller's lock is held for the whole walk, since the levels below (presentation, slide
  // list, slide, element, painter) take no lock of their own here and go through lists by index.
  TkvShowControllerLock L(ShowController());
  for (int32_t I = 0; I < Count(); ++I) Items(I)->ResourceDataChanged(Data, Flags);
}

void TkvPresentation::ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) {
  // Themes are told before the slides, so a master element in a theme has handed on its content by
  // the time the slides' own elements are visited.
  FThemes->ResourceDataChanged(Data, Flags);
  FSlideList->ResourceDataChanged(Data, Flags);
}

void TkvSlideList::ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->ResourceDataChanged(Data, Flags);
}

void TkvSlide::ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) {
  FElementList->ResourceDataChanged(Data, Flags);
}

void TkvSlideElementList::ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->ResourceDataChanged(Data, Flags);
}

void TkvSlideElement::ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) {
  // An element may lack some of its three painters, so each is tested before it is told.
  for (TkvElementPainter* Painter : {BackgroundPainter(), ForegroundPainter(), ShapePainter()})
    if (Painter) Painter->ResourceDataChanged(Data, Flags);
}

void TkvElementPainter::ResourceDataChanged(TkvShowResourceData* Data, TkvShowResourceChangeFlags Flags) {
  // A painter without data holds null as well, so a null Data has to be refused first or it would
  // match such painters.
  if (Data == nullptr || Data != FResourceData) return;
  // A content or size change outranks a mere repaint: with cfChanged and cfInvalidate both set,
  // only this branch runs. The children get the new content before the element reports its own
  // change.
  if (Flags.Contains(cfChanged) || Flags.Contains(cfDimsChanged)) {
    FElement->UpdateChildElements();
    FElement->Changed();
  } else if (Flags.Contains(cfInvalidate)) {
    FElement->Invalidate1();
  }
}

// ---------------------------------------------------------------------------------------------
// Content handed to child elements
// ---------------------------------------------------------------------------------------------

void TkvSlideElement::UpdateChildElements() {
  if (!DoUpdateAction(eufUpdateChildElements) || !HasEditable()) return;
  // A copy: an assignment's notifications may relink the children.
  const std::vector<TkvSlideElement*> Children = FChildElements;
  if (HasText()) {
    // Own may be null. Nothing is assigned to the children then, but the slide's duplicate text
    // and the auto-size text below are still brought up to date.
    TkvShowResource* Own = ForegroundPainter() ? ForegroundPainter()->Resource() : nullptr;
    const bool Static = StaticElement();
    for (TkvSlideElement* Child : Children) {
      if (!Child->HasText()) continue;
      // A static element hands its text to each child that has text. Otherwise theme elements and
      // children that override the master's text keep what they have.
      if (!Static && (Child->IsThemeType() || Child->IsMasterOverride(mofText))) continue;
      TkvShowResource* Target = Child->ForegroundPainter() ? Child->ForegroundPainter()->Resource() : nullptr;
      // A child's painter may answer with its master's resource instead of one of its own, so
      // Target can be Own itself, which must not be assigned to itself.
      if (Own && Target && Target != Own) Target->Assign(Own);
    }
    if (TkvSlide* S = Slide()) S->DuplicateText(this);
    TkvUpdateBatch U(ShowController());
    InvalidateAutoSizeText();
  }
  if (HasShape()) {
    TkvShowResource* Own = ShapePainter() ? ShapePainter()->Resource() : nullptr;
    for (TkvSlideElement* Child : Children) {
      // Unlike the text above, being static makes no difference here: a child that overrides the
      // shape keeps it.
      if (!Child->HasShape() || Child->IsMasterOverride(mofShape)) continue;
      TkvShowResource* Target = Child->ShapePainter() ? Child->ShapePainter()->Resource() : nullptr;
      if (Own && Target && Target != Own) Target->Assign(Own);
    }
  }
}
