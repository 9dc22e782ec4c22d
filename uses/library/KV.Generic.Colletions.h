// TkvObjectDictionaryOrdered: a dictionary of string keys to objects that keeps the order in
// which pairs were added. A hash map finds a value by key; two lists, keys and values, keep
// insertion order, so GetItem(Index) is the Index-th value added (and not removed). Removing
// or extracting a pair finds its position by a forward search of the key list. Owning (the
// default), it frees a value when the pair is removed, replaced, cleared or destroyed;
// extraction hands the value back without freeing it. Keys are compared exactly: callers
// that want names without case pass them upper-cased.
//
// Errors: GetItem outside 0 .. ItemCount - 1 raises EArgumentOutOfRangeException "Argument out
// of range"; Add of a present key raises EListError "Duplicates not allowed"; Items of a
// missing key raises EListError "Item not found".
//
// One thread at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "System.Generics.Collections.h"
#include "System.h"

template <typename T>
class TkvObjectDictionaryOrdered {
 public:
  explicit TkvObjectDictionaryOrdered(bool OwnsValues = true) : FOwnsValues(OwnsValues) {}
  TkvObjectDictionaryOrdered(const TkvObjectDictionaryOrdered&) = delete;
  TkvObjectDictionaryOrdered& operator=(const TkvObjectDictionaryOrdered&) = delete;
  virtual ~TkvObjectDictionaryOrdered() { Clear(); }

  bool OwnsValues() const noexcept { return FOwnsValues; }
  int32_t Count() const noexcept { return static_cast<int32_t>(FValues.size()); }
  int32_t ItemCount() const noexcept { return Count(); }

  void Add(const String& Key, T* Value) {
    if (FMap.count(Key)) lmr_generics_detail::RaiseDuplicate();
    FMap.emplace(Key, Value);
    FKeys.push_back(Key);
    FValues.push_back(Value);
  }
  // A present key keeps its position and takes the new value (the old one is freed).
  void AddOrSetValue(const String& Key, T* Value) {
    auto It = FMap.find(Key);
    if (It == FMap.end()) {
      Add(Key, Value);
      return;
    }
    T* Old = It->second;
    It->second = Value;
    FValues[static_cast<size_t>(PositionOf(Key))] = Value;
    if (FOwnsValues && Old != Value) delete Old;
  }
  T* Items(const String& Key) const {
    auto It = FMap.find(Key);
    if (It == FMap.end()) lmr_generics_detail::RaiseNotFound();
    return It->second;
  }
  bool TryGetValue(const String& Key, T*& Value) const {
    auto It = FMap.find(Key);
    Value = It == FMap.end() ? nullptr : It->second;
    return It != FMap.end();
  }
  // The value of Key, nil when none.
  T* Find(const String& Key) const {
    auto It = FMap.find(Key);
    return It == FMap.end() ? nullptr : It->second;
  }
  bool ContainsKey(const String& Key) const { return FMap.count(Key) != 0; }

  void Remove(const String& Key) {
    T* Value = Extract(Key);
    if (FOwnsValues) delete Value;
  }
  // Takes the pair out and returns its value (nil when the key is missing), not freed.
  T* Extract(const String& Key) {
    auto It = FMap.find(Key);
    if (It == FMap.end()) return nullptr;
    T* Value = It->second;
    FMap.erase(It);
    const int32_t P = PositionOf(Key);
    if (P >= 0) {
      FKeys.erase(FKeys.begin() + P);
      FValues.erase(FValues.begin() + P);
    }
    return Value;
  }
  void Clear() {
    std::vector<T*> Values;
    Values.swap(FValues);
    FKeys.clear();
    FMap.clear();
    if (FOwnsValues)
      for (T* V : Values) delete V;
  }

  // The value at a position of the insertion order.
  T* GetItem(int32_t Index) const {
    if (Index < 0 || Index >= Count()) lmr_generics_detail::RaiseArgumentOutOfRange();
    return FValues[static_cast<size_t>(Index)];
  }
  T* GetItemSafe(int32_t Index) const noexcept {
    return Index < 0 || Index >= Count() ? nullptr : FValues[static_cast<size_t>(Index)];
  }
  const String& GetKey(int32_t Index) const {
    if (Index < 0 || Index >= Count()) lmr_generics_detail::RaiseArgumentOutOfRange();
    return FKeys[static_cast<size_t>(Index)];
  }
  // The position of a value in the insertion order, -1 when it is not held.
  int32_t IndexOfValue(const T* Value) const noexcept {
    auto It = std::find(FValues.begin(), FValues.end(), Value);
    return It == FValues.end() ? -1 : static_cast<int32_t>(It - FValues.begin());
  }

 private:
  int32_t PositionOf(const String& Key) const noexcept {
    for (size_t I = 0; I < FKeys.size(); ++I)
      if (FKeys[I] == Key) return static_cast<int32_t>(I);
    return -1;
  }

  bool FOwnsValues;
  std::unordered_map<String, T*> FMap;
  std::vector<String> FKeys;
  std::vector<T*> FValues;
};
