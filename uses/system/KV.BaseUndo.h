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
class TkvBeginEndUndoObject : public TkvBeginEndObject, public IkvUndoAwareObject {
 public:
  // Detached, with a fresh id.
  TkvBeginEndUndoObject();
  // When this object is still its stack's owner, the stack is detached from it first.
  ~TkvBeginEndUndoObject() override;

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

// The same without update batches.
class TkvUndoObject : public TkvObject, public IkvUndoAwareObject {
 public:
  TkvUndoObject();
  ~TkvUndoObject() override;

  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }

  TGUID UndoObjectID() override { return FUndoObjectID; }
  Ref<IkvUndoStack> UndoStack() override { return FUndoStack; }
  TkvUndoLogState* UndoLogState() const { return FUndoLogState.get(); }

  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) override;
  bool UndoAction(const Ref<IkvUndoAction>& Action) override;
  bool RedoAction(const Ref<IkvUndoAction>& Action) override;
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override;
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack, const TGUID& ID) override;

 private:
  TGUID FUndoObjectID;
  Ref<IkvUndoStack> FUndoStack;
  std::unique_ptr<TkvUndoLogState> FUndoLogState;
};
