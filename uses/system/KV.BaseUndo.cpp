#include "KV.BaseUndo.h"

namespace {

// The stack keeps a plain pointer to its owner; an owner that goes first must not leave it
// dangling.
void DetachOwner(const Ref<IkvUndoStack>& Stack, IkvUndoAwareObject* Obj) {
  if (Stack && Stack->Owner() == Obj) Stack->SetOwner(nullptr);
}

}  // namespace

template <typename TBase>
TkvUndoAwareBase<TBase>::TkvUndoAwareBase()
    : FUndoObjectID(TGUID::NewGuid()), FUndoLogState(std::make_unique<TkvUndoLogState>(this)) {}

template <typename TBase>
TkvUndoAwareBase<TBase>::~TkvUndoAwareBase() {
  DetachOwner(FUndoStack, this);
  FUndoLogState.reset();
}

template <typename TBase>
bool TkvUndoAwareBase<TBase>::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  if (ID != FUndoObjectID) return false;
  UndoAwareObject = this;
  return true;
}

template <typename TBase>
bool TkvUndoAwareBase<TBase>::UndoAction(const Ref<IkvUndoAction>&) {
  return false;
}

template <typename TBase>
bool TkvUndoAwareBase<TBase>::RedoAction(const Ref<IkvUndoAction>&) {
  return false;
}

template <typename TBase>
void TkvUndoAwareBase<TBase>::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) {
  FUndoStack = AUndoStack;
}

template <typename TBase>
void TkvUndoAwareBase<TBase>::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) {
  FUndoObjectID = ID;
  InitUndoStackInfo(AUndoStack);
}

template class TkvUndoAwareBase<TkvBeginEndObject>;
template class TkvUndoAwareBase<TkvObject>;
