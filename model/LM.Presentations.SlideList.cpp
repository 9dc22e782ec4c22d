/*
 * Answers questions about a list of slides by walking it from the front, with nothing cached, so a
 * result reflects the slides' order and flags at that moment. Searches stop at the first match,
 * and a miss is -1 from the index methods or null from the pointer ones. Undo and volume requests
 * are handed on to the slides.
 */
#include "LM.Presentations.h"

#include <algorithm>
#include <cstdint>

// The cast is unchecked, so whatever is stored in this list must really be a TkvSlide.
TkvSlide* TkvSlideList::Items(int32_t Index) const { return static_cast<TkvSlide*>(TkvObjectList::Items(Index)); }

void TkvSlideList::PutItems(int32_t Index, TkvSlide* Slide) { SetItems(Index, Slide); }

int32_t TkvSlideList::BackupCount() const {
  int32_t N = 0;
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->IsBackup()) ++N;
  return N;
}

int32_t TkvSlideList::SelectedCount() const {
  int32_t N = 0;
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->Selected()) ++N;
  return N;
}

int32_t TkvSlideList::VisibleCount() const {
  int32_t Hidden = 0;
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->Hidden()) ++Hidden;
  return Count() - Hidden;
}

int32_t TkvSlideList::IndexOfSlideByUID(const String& UID) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->UID() == UID) return I;
  return -1;
}

TkvSlide* TkvSlideList::FindSlideByUID(const String& UID) const {
  int32_t I = IndexOfSlideByUID(UID);
  return I < 0 ? nullptr : Items(I);
}

int32_t TkvSlideList::IndexOfSlideByID(int64_t aRowID) const {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->RowID() == aRowID) return I;
  return -1;
}

TkvSlide* TkvSlideList::FindSlideByID(int64_t aRowID) const {
  int32_t I = IndexOfSlideByID(aRowID);
  return I < 0 ? nullptr : Items(I);
}

// Counts only the slides that aren't hidden: with the second of three hidden, the third gives 1
// and the second gives -1.
int32_t TkvSlideList::VisibleIndexOfSlideByID(int64_t aRowID) const {
  int32_t Visible = 0;
  for (int32_t I = 0; I < Count(); ++I) {
    TkvSlide* S = Items(I);
    if (S->Hidden()) continue;
    if (S->RowID() == aRowID) return Visible;
    ++Visible;
  }
  return -1;
}

bool TkvSlideList::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  for (int32_t I = 0; I < Count(); ++I)
    if (Items(I)->FindUndoObject(ID, UndoAwareObject)) return true;
  return false;
}

// Reaches only the slides present now; one added later isn't covered by this call.
void TkvSlideList::SetUndoStack(const Ref<IkvUndoStack>& AUndoStack) {
  for (int32_t I = 0; I < Count(); ++I) Items(I)->InitUndoStackInfo(AUndoStack);
}

int32_t TkvSlideList::GetVolumeMix(TkvShowResourceData* Data) {
  int64_t Sum = 0;
  for (int32_t I = 0; I < Count(); ++I) Sum += Items(I)->GetVolumeMix(Data);
  // Summing in 64 bits lets two slides of 2000000000 reach 4000000000 and be capped at 2147483647
  // instead of overflowing.
  return int32_t(std::min<int64_t>(Sum, INT32_MAX));
}
