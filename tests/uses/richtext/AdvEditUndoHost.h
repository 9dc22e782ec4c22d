// The owner of a real undo stack in the input manager's tests: it hands each step to the
// editor whose id the step carries, as a host does.
#pragma once

#include <cstdint>
#include <map>

#include "KV.AdvEditInputManager.h"
#include "KV.UndoStack.h"

namespace aetest {

class TUndoHost : public IkvUndoAwareObject {
 public:
  int32_t _AddRef() noexcept override { return -1; }
  int32_t _Release() noexcept override { return -1; }
  TGUID UndoObjectID() override { return FID; }
  Ref<IkvUndoStack> UndoStack() override { return Stack; }
  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& Object) override {
    if (ID != FID && !Editors.count(ID)) return false;
    Object = this;
    return true;
  }
  bool UndoAction(const Ref<IkvUndoAction>& Action) override {
    auto It = Editors.find(Action->UndoObjectID());
    return It != Editors.end() && It->second->Undo(Action);
  }
  bool RedoAction(const Ref<IkvUndoAction>& Action) override {
    auto It = Editors.find(Action->UndoObjectID());
    return It != Editors.end() && It->second->Redo(Action);
  }
  void InitUndoStackInfo(const Ref<IkvUndoStack>&) override {}
  void InitUndoStackInfo(const Ref<IkvUndoStack>&, const TGUID&) override {}

  void Add(TaeInputManager& M) {
    const TGUID ID = TGUID::NewGuid();
    Editors[ID] = &M;
    M.SetUndoStack(Stack, ID);
  }
  size_t SequenceCount() { return Stack->GetAllUndoSeqInfosFromBookmarkDown().size(); }

  TGUID FID = TGUID::NewGuid();
  Ref<IkvUndoStack> Stack = CreateUndoStack(this);
  std::map<TGUID, TaeInputManager*> Editors;
};

}  // namespace aetest
