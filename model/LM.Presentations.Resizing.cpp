// The output of a controller was resized or its visible part changed, passed down from the
// presentation to every element: a resize marks each element resizing and unprepared, so the
// next prepare lays it out again for the new size; a clipping change lets each painter's
// resource decide whether what it drew was cut and must be prepared again.
#include "LM.Presentations.h"

void TkvPresentation::Resizing() { FSlideList->Resizing(); }

void TkvPresentation::UpdateClipping() { FSlideList->UpdateClipping(); }

void TkvSlideList::Resizing() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->Resizing();
}

void TkvSlideList::UpdateClipping() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->UpdateClipping();
}

void TkvSlide::Resizing() { FElementList->Resizing(); }

void TkvSlide::UpdateClipping() { FElementList->UpdateClipping(); }

void TkvSlideElementList::Resizing() {
  for (int32_t I = 0; I < Count(); ++I) {
    TkvSlideElement* E = Items(I);
    E->FResizing = true;
    E->FPrepared = false;
  }
}

void TkvSlideElementList::UpdateClipping() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->UpdateClipping();
}

void TkvSlideElement::UpdateClipping() {
  for (TkvElementPainter* P : {FBackgroundPainter.get(), FForegroundPainter.get(), FShapePainter.get()})
    if (P) P->UpdateClipping();
}
