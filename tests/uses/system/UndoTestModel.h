// A small undo-aware model for the undo tests: items with one text value that log their
// changes as property-set actions, inside a container that finds them by id.
#pragma once

#include "KV.BaseUndo.h"
#include "KV.UndoActionPropSet.h"
#include "KV.UndoStack.h"

#include <memory>
#include <vector>

namespace undotest {

// Every change of Value is logged (when the log state allows) as an action with the old and
// the new text in its property set. Journal records "undo <caption>" and "redo <caption>".
class TTestItem : public TkvUndoObject {
 public:
  explicit TTestItem(std::vector<String>* AJournal = nullptr) : FJournal(AJournal) {}

  const String& Value() const { return FValue; }
  void SetValue(const String& V, const String& Caption = u"Set value") {
    if (V == FValue) return;
    if (UndoLogState()->CanLogAction()) {
      Ref<IkvUndoActionPropSet> A = CreateUndoActionPropSet(UndoObjectID(), Caption);
      A->PropSet()->SetPropertyValue(u"Old", dtStr, Variant(FValue));
      A->PropSet()->SetPropertyValue(u"New", dtStr, Variant(V));
      UndoStack()->Push(A);
    }
    FValue = V;
  }

  bool UndoAction(const Ref<IkvUndoAction>& Action) override { return Apply(Action, u"Old", u"undo "); }
  bool RedoAction(const Ref<IkvUndoAction>& Action) override { return Apply(Action, u"New", u"redo "); }

  // Answer false to the next undo / redo.
  bool FailUndo = false;
  bool FailRedo = false;
  // Runs inside every undo and redo of this item (with the stack processing).
  std::function<void()> OnApply;

 private:
  bool Apply(const Ref<IkvUndoAction>& Action, const char16_t* Key, const char16_t* Verb) {
    Ref<IkvUndoActionPropSet> PS = Supports<IkvUndoActionPropSet>(Action);
    if (!PS) return false;
    if (Key[0] == u'O' ? FailUndo : FailRedo) return false;
    if (FJournal) FJournal->push_back(Verb + Action->Caption());
    if (OnApply) OnApply();
    UndoLogState()->BeginProcessUndoAction();
    SetValue(PS->PropSet()->GetPropertyValue(Key, Variant(String())).AsString());
    UndoLogState()->EndProcessUndoAction();
    return true;
  }

  String FValue;
  std::vector<String>* FJournal;
};

// Owns its items; finds them by id and attaches them to its stack.
class TTestModel : public TkvBeginEndUndoObject {
 public:
  explicit TTestModel(int Count, std::vector<String>* Journal = nullptr) {
    for (int I = 0; I < Count; ++I) Items.push_back(std::make_unique<TTestItem>(Journal));
  }

  using TkvBeginEndUndoObject::InitUndoStackInfo;
  bool FindUndoObject(const TGUID& ID, IkvUndoAwareObject*& UndoAwareObject) override {
    if (TkvBeginEndUndoObject::FindUndoObject(ID, UndoAwareObject)) return true;
    for (auto& Item : Items)
      if (Item->FindUndoObject(ID, UndoAwareObject)) return true;
    return false;
  }
  void InitUndoStackInfo(const Ref<IkvUndoStack>& AUndoStack) override {
    TkvBeginEndUndoObject::InitUndoStackInfo(AUndoStack);
    for (auto& Item : Items) Item->InitUndoStackInfo(AUndoStack);
  }

  TTestItem& operator[](size_t I) { return *Items[I]; }

  std::vector<std::unique_ptr<TTestItem>> Items;

 protected:
  void ProcessUpdateFlags(uint32_t) override {}
};

}  // namespace undotest
