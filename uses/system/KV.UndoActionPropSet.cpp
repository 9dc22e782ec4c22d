#include "KV.UndoActionPropSet.h"

TkvUndoActionPropSet::TkvUndoActionPropSet(const TGUID& AOwnerID, const String& ACaption)
    : FUndoObjectID(AOwnerID), FCaption(ACaption), FPropSet(std::make_unique<TkvPropertySet>()) {}

TkvUndoActionPropSet::~TkvUndoActionPropSet() {
  FPropSet.reset();
  FObjectDictionary.reset();
  FObjectRefDictionary.reset();
}

TkvUndoObjectDictionary* TkvUndoActionPropSet::ObjectDictionary() {
  if (!FObjectDictionary)
    FObjectDictionary = std::make_unique<TkvUndoObjectDictionary>(TDictionaryOwnerships{doOwnsValues});
  return FObjectDictionary.get();
}

TkvUndoObjectRefDictionary* TkvUndoActionPropSet::ObjectRefDictionary() {
  if (!FObjectRefDictionary) FObjectRefDictionary = std::make_unique<TkvUndoObjectRefDictionary>();
  return FObjectRefDictionary.get();
}

Ref<IkvUndoActionPropSet> CreateUndoActionPropSet(const TGUID& AOwnerID, const String& ACaption) {
  return Ref<IkvUndoActionPropSet>(new TkvUndoActionPropSet(AOwnerID, ACaption));
}
