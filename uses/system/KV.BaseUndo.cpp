#include "KV.BaseUndo.h"

namespace {

// The stack keeps a plain pointer to its owner; an owner that goes first must not leave it
// dangling.
void DetachOwner(const Ref<IkvUndoStack>& Stack, IkvUndoAwareObject* Obj) {
  if (Stack && Stack->Owner() == Obj) Stack->SetOwner(nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvBeginEndUndoObject
// ---------------------------------------------------------------------------

TkvBeginEndUndoObject::TkvBeginEndUndoObject()
    : FUndoObjectID(TGUID::NewGuid()), FUndoLogState(std::make_unique<TkvUndoLogState>(this)) {}

TkvBeginEndUndoObject::~TkvBeginEndUndoObject() {
  DetachOwner(FUndoStack, this);
  FUndoLogState.reset();
}

bool TkvBeginEndUndoObject::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  if (ID != FUndoObjectID) return false;
  UndoAwareObject = this;
  return true;
}

bool TkvBeginEndUndoObject::UndoAction(const Ref<IkvUndoAction>&) { return false; }

bool TkvBeginEndUndoObject::RedoAction(const Ref<IkvUndoAction>&) { return false; }

void TkvBeginEndUndoObject::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) { FUndoStack = AUndoStack; }

void TkvBeginEndUndoObject::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) {
  FUndoObjectID = ID;
  InitUndoStackInfo(AUndoStack);
}

// ---------------------------------------------------------------------------
// TkvUndoObject
// ---------------------------------------------------------------------------

TkvUndoObject::TkvUndoObject()
    : FUndoObjectID(TGUID::NewGuid()), FUndoLogState(std::make_unique<TkvUndoLogState>(this)) {}

TkvUndoObject::~TkvUndoObject() {
  DetachOwner(FUndoStack, this);
  FUndoLogState.reset();
}

bool TkvUndoObject::FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) {
  if (ID != FUndoObjectID) return false;
  UndoAwareObject = this;
  return true;
}

bool TkvUndoObject::UndoAction(const Ref<IkvUndoAction>&) { return false; }

bool TkvUndoObject::RedoAction(const Ref<IkvUndoAction>&) { return false; }

void TkvUndoObject::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) { FUndoStack = AUndoStack; }

void TkvUndoObject::InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) {
  FUndoObjectID = ID;
  InitUndoStackInfo(AUndoStack);
}
