// The undo-aware base classes: TkvBeginEndUndoObject (with update batches) and TkvUndoObject
// (without). Each carries its undo object id, the stack it logs to and its log state.
#pragma once

#include "KV.Base.h"
#include "KV.UndoIntf.h"
#include "KV.UndoLogState.h"

#include <memory>

// Not reference-counted: _AddRef and _Release answer -1 and the owner deletes the object. A
// subclass extends FindUndoObject to the objects it contains, performs UndoAction and
// RedoAction, and passes the stack on to its children in InitUndoStackInfo (overriding the
// one-argument form, with `using` to keep the other visible; the two-argument form calls it).
// TBase is the object class below it: with or without update batches.
template <typename TBase>
class TkvUndoAwareBase : public TBase, public IkvUndoAwareObject {
 public:
  // Detached, with a fresh id.
  TkvUndoAwareBase();
  // When this object is still its stack's owner, the stack is detached from it first.
  ~TkvUndoAwareBase() override;

  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  TGUID UndoObjectID() override { return FUndoObjectID; }
  Ref<IkvUndoStack> UndoStack() override { return FUndoStack; }
  TkvUndoLogState* UndoLogState() const { return FUndoLogState.get(); }

  // Finds this object when ID is its id.
  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) override;
  // Both answer false here.
  bool UndoAction(const Ref<IkvUndoAction>& Action) override;
  bool RedoAction(const Ref<IkvUndoAction>& Action) override;
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override;
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) override;

 private:
  TGUID FUndoObjectID;
  Ref<IkvUndoStack> FUndoStack;
  std::unique_ptr<TkvUndoLogState> FUndoLogState;
};

extern template class TkvUndoAwareBase<TkvBeginEndObject>;
extern template class TkvUndoAwareBase<TkvObject>;

// With update batches.
class TkvBeginEndUndoObject : public TkvUndoAwareBase<TkvBeginEndObject> {};

// The same without update batches.
class TkvUndoObject : public TkvUndoAwareBase<TkvObject> {};
