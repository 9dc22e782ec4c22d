// The value cache of a DrawingML geometry: every evaluated token's value with the names it
// was computed from, so that a changed input removes exactly what depended on it.
#pragma once
#include <unordered_map>
#include <vector>

#include "System.h"

// The tokens a cached value was computed from, in the order of its formula's arguments.
using TCacheDependencyList = std::vector<String>;

class ICachedMLValue : public virtual IInterface {
 public:
  virtual float GetValue() = 0;
  virtual TCacheDependencyList GetDependencies() = 0;
};

class TCachedValue : public TInterfacedObject, public ICachedMLValue {
 public:
  TCachedValue(float Value, TCacheDependencyList Dependencies);
  float GetValue() override;
  TCacheDependencyList GetDependencies() override;

 private:
  float FValue;
  TCacheDependencyList FDependencies;
};

class IMLValueCache : public virtual IInterface {
 public:
  // Raises EListError "Duplicates not allowed" when ValueName is cached already.
  virtual void Add(const String& ValueName, float ValueResult, const TCacheDependencyList& Dependencies) = 0;
  virtual bool TryGetValue(const String& Val, Ref<ICachedMLValue>& CachedValue) = 0;
  // Removes the names and, transitively, every value computed from a removed one. Nothing
  // happens for an empty array or one holding only the empty string.
  virtual void Remove(const std::vector<String>& Vals) = 0;
  virtual void Clear() = 0;
};

class TMLValueCache : public TInterfacedObject, public IMLValueCache {
 public:
  TMLValueCache();
  void Add(const String& ValueName, float ValueResult, const TCacheDependencyList& Dependencies) override;
  bool TryGetValue(const String& Val, Ref<ICachedMLValue>& CachedValue) override;
  // TryGetValue for the value alone, without taking a reference to the entry (the
  // evaluator's hot path).
  bool TryGetFloat(const String& Val, float& Value);
  void Remove(const std::vector<String>& Vals) override;
  void Clear() override;

 private:
  // Keys are exact (case-sensitive) token texts.
  // The value beside its entry, so that a lookup of the value reads no entry.
  struct TSlot {
    float Value;
    Ref<ICachedMLValue> Entry;
  };
  std::unordered_map<String, TSlot> FValues;
  // For each name, the keys of the values whose dependency lists hold it (a key appears once
  // per mention); kept beside FValues so that a removal need not scan every entry.
  std::unordered_map<String, std::vector<String>> FDependants;
};

Ref<IMLValueCache> NewMLValueCache();
