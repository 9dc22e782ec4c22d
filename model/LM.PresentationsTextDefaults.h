// The text-default cache: each text element keeps, per text style, the resolved text defaults
// and the style revision they were built for; the sets themselves are shared through a hash
// table so that equal sets are stored once. Sets travel only as counted wrappers, so an
// element's cache and the table can hold the same set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "KV.InterfaceObjectWrapper.h"
#include "KV.PropertySet.h"

// A property set that carries the hash of its text-default values.
class TkvTextDefaultPropertySet : public TkvPropertySet {
 public:
  uint32_t Hash() const { return FHash; }
  void SetHash(uint32_t Value) { FHash = Value; }
  // FNV-1a over the text forms of the 31 text-default values (HashKeys), an empty or missing
  // value as the bytes FF FF 1F 00. The hash lives only in memory.
  void BuildHash();
  // Whether both sets hold the same text forms for every key that is hashed.
  bool SameValues(const TkvTextDefaultPropertySet& Other) const;

  // The keys in hash order ("Text_Alignment" twice).
  static const std::vector<String>& HashKeys();

 private:
  uint32_t FHash = 0;
};

using IkvTextDefaultPropSet = IkvInterfaceObjectWrapper<TkvTextDefaultPropertySet>;
using TkvTextDefaultPropSetWrapper = TkvInterfaceObjectWrapper<TkvTextDefaultPropertySet>;

// Shared by every element of a presentation or a show controller; FLock covers each operation
// as a whole, including the reference-count test.
class TkvTextDefaultHashTable {
 public:
  TkvTextDefaultHashTable() = default;
  TkvTextDefaultHashTable(const TkvTextDefaultHashTable&) = delete;
  TkvTextDefaultHashTable& operator=(const TkvTextDefaultHashTable&) = delete;

  // When the table holds a set of the same hash and equal values, PropertySet becomes that
  // set (the caller's own is dropped); otherwise the caller's set joins the table, beside any
  // unequal set of the same hash.
  void SetPropSet(Ref<IkvTextDefaultPropSet>& PropertySet);
  // Removes the caller's set from the table when only the table and the caller hold it;
  // otherwise (others use it, or it is not in the table) nothing.
  void ClearPropSet(const Ref<IkvTextDefaultPropSet>& PropertySet);
  // The sets held, over all hashes.
  int32_t Count();

 private:
  std::mutex FLock;
  std::unordered_map<uint32_t, std::vector<Ref<IkvTextDefaultPropSet>>> FTable;
};

class TkvTextDefaultItems;

class TkvTextDefaultItem {
 public:
  explicit TkvTextDefaultItem(TkvTextDefaultItems* AOwner) : Owner(AOwner) {}
  // Lets go of its set in the owner's table first.
  ~TkvTextDefaultItem();
  TkvTextDefaultItem(const TkvTextDefaultItem&) = delete;
  TkvTextDefaultItem& operator=(const TkvTextDefaultItem&) = delete;

  TkvTextDefaultItems* Owner;
  int64_t Revision = 0;
  Ref<IkvTextDefaultPropSet> PropertySet;
};

// One element's cache from text style number to its item; owns the items. Used only by that
// element's text-style resolution (no lock).
class TkvTextDefaultItems {
 public:
  TkvTextDefaultItems() = default;
  TkvTextDefaultItems(const TkvTextDefaultItems&) = delete;
  TkvTextDefaultItems& operator=(const TkvTextDefaultItems&) = delete;

  TkvTextDefaultHashTable* HashTable() const { return FHashTable; }
  void SetHashTable(TkvTextDefaultHashTable* Value) { FHashTable = Value; }

  // A new wrapper around a new, empty set for the caller to fill and hash.
  static Ref<IkvTextDefaultPropSet> CreatePropSet();
  // 0 when the style has no item.
  int64_t GetRevision(int32_t TextStyle) const;
  // Nil when the style has no item.
  Ref<IkvTextDefaultPropSet> GetPropSet(int32_t TextStyle) const;
  // Stores the set for the style at Revision: the style's former set leaves the table first,
  // then the new one goes through the table, which may swap it for an equal shared one.
  void AddPropSet(Ref<IkvTextDefaultPropSet>& PropertySet, int32_t TextStyle, int64_t Revision);
  // Frees every item (each letting go of its set), as a change of master requires.
  void Clear() { FItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

 private:
  // Declared first so that the items, freed before it, still reach the table.
  TkvTextDefaultHashTable* FHashTable = nullptr;
  std::map<int32_t, std::unique_ptr<TkvTextDefaultItem>> FItems;
};
