// TkvUndoActionPropSet: the standard undo action, which keeps the data of one change in a
// property set and, when needed, objects in two dictionaries.
#pragma once

#include "KV.PropertySet.h"
#include "KV.UndoIntf.h"
#include "System.Generics.Collections.h"

#include <memory>

// Objects put into the owning dictionary are deleted with the action (or when removed or
// replaced); those in the reference dictionary are not.
using TkvUndoObjectDictionary = TObjectDictionary<String, TObject*>;
using TkvUndoObjectRefDictionary = TDictionary<String, TObject*>;

class IkvUndoActionPropSet : public virtual IkvUndoAction {
 public:
  // The values of the change, owned by the action.
  virtual TkvPropertySet* PropSet() = 0;
  // Both created on first request.
  virtual TkvUndoObjectDictionary* ObjectDictionary() = 0;
  virtual TkvUndoObjectRefDictionary* ObjectRefDictionary() = 0;
};

class TkvUndoActionPropSet : public TInterfacedObject, public IkvUndoActionPropSet {
 public:
  TkvUndoActionPropSet(const TGUID& AOwnerID, const String& ACaption);
  ~TkvUndoActionPropSet() override;

  TGUID UndoObjectID() override { return FUndoObjectID; }
  String Caption() override { return FCaption; }
  TkvPropertySet* PropSet() override { return FPropSet.get(); }
  TkvUndoObjectDictionary* ObjectDictionary() override;
  TkvUndoObjectRefDictionary* ObjectRefDictionary() override;

 private:
  TGUID FUndoObjectID;
  String FCaption;
  std::unique_ptr<TkvPropertySet> FPropSet;
  std::unique_ptr<TkvUndoObjectDictionary> FObjectDictionary;
  std::unique_ptr<TkvUndoObjectRefDictionary> FObjectRefDictionary;
};

// A new action for the object with id AOwnerID, with an empty property set.
Ref<IkvUndoActionPropSet> CreateUndoActionPropSet(const TGUID& AOwnerID, const String& ACaption);
