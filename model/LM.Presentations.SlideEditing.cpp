// The editor's entry points on a slide: selecting and focusing its elements, and the drag
// bookmark the controller's mouse handling takes when the mouse goes down.
#include "LM.Presentations.h"

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Element list: focus and the drag bookmark
// ---------------------------------------------------------------------------------------------

TkvSlideElementType TkvSlideElementList::FocusedType() const {
  TkvSlideElement* E = SelectedElement();
  return E && E->Focused() ? E->ElementType() : etNone;
}

void TkvSlideElementList::UnFocusOthers(TkvSlideElement* Keep) {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I) != Keep) Items(I)->SetFocused(false);
}

void TkvSlideElementList::SaveBookMarkDims() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->SaveBookMarkDims();
}

void TkvSlideElementList::KillFocus() {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->KillFocus();
}

// ---------------------------------------------------------------------------------------------
// Slide: selection and focus of the elements
// ---------------------------------------------------------------------------------------------

TkvSlideElementTypes TkvSlide::SelectedTypes() const { return FElementList->SelectedTypes(); }

TkvSlideElementType TkvSlide::FocusedType() const { return FElementList->FocusedType(); }

void TkvSlide::SelectSingleElement(TkvSlideElement* Element) {
  BeginUndoLog(true, GenericSelectionUndoTag, u"Element Selection");
  try {
    UnSelectElements();
    if (Element) Element->SetSelected(true);
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

void TkvSlide::UnSelectElements() {
  BeginUndoLog(true, u"sl-unselect-elements", u"Unselect Elements");
  try {
    UnSelectElementsLow(true);
  } catch (...) {
    EndUndoLog();
    throw;
  }
  EndUndoLog();
}

void TkvSlide::UnSelectElementsLow(bool Internal) {
  TkvUpdateBatch SlideBatch(this);
  for (int32_t I = 0; I < FElementList->Count(); ++I) {
    TkvSlideElement* E = FElementList->Items(I);
    E->SetSelected(false);
    if (Internal) E->SetInternalSelected(false);
  }
}

void TkvSlide::UnFocusElements() { FElementList->UnFocusOthers(nullptr); }

void TkvSlide::BookMarkElements() { FElementList->SaveBookMarkDims(); }

// ---------------------------------------------------------------------------------------------
// Volume mix
// ---------------------------------------------------------------------------------------------

int32_t TkvSlideElementList::GetVolumeMix(TkvShowResourceData* Data) {
  int32_t Result = 0;
  for (int32_t I = 0; I < Count(); ++I) Result = std::max(Result, Items(I)->GetVolumeMix(Data));
  return Result;
}

int32_t TkvSlide::GetVolumeMix(TkvShowResourceData* Data) { return FElementList->GetVolumeMix(Data); }
