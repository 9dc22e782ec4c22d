// The resolved style values of one element, kept while nothing they may depend on changed:
// every style set is a watched property set, and the links between elements, slides and
// presentations note their changes in the same revision (TkvPropertySet::WatchedRevision).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "System.h"
#include "System.Variants.h"

class TkvStyleValueCache {
 public:
  // The value kept for the key at Revision; false when there is none (the cache is then
  // emptied when it was filled at another revision).
  bool Find(const String& Section, const String& FieldName, uint64_t Revision, Variant& Value);
  // Keeps Value when Revision (read before the value was resolved) is still the latest.
  void Store(const String& Section, const String& FieldName, uint64_t Revision, const Variant& Value);
  void Clear();

  // Reads on this thread skip every cache while a scope is open (the reference of the checks).
  class TBypass {
   public:
    TBypass() { ++Depth(); }
    ~TBypass() { --Depth(); }
    TBypass(const TBypass&) = delete;
    TBypass& operator=(const TBypass&) = delete;
    static bool Active() { return Depth() != 0; }

   private:
    static int32_t& Depth() {
      thread_local int32_t D = 0;
      return D;
    }
  };

 private:
  static uint64_t Hash(const String& Section, const String& FieldName) noexcept;

  struct TEntry {
    String Section, FieldName;
    Variant Value;
  };
  // FLock guards FRevision, FHashes and FEntries: readers on the prepare and render threads
  // share them. The hashes lie side by side for the search; FEntries[I] belongs to FHashes[I].
  std::mutex FLock;
  uint64_t FRevision = 0;
  std::vector<uint64_t> FHashes;
  std::vector<TEntry> FEntries;
};
