// A string list whose IndexOf looks the text up in a hash table, rebuilt after changes;
// a chained string hash; and the lookup of a list item by the number kept in its object.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "System.Classes.h"

struct THashItem {
  THashItem* Next = nullptr;
  String Key;
  int32_t Value = 0;
};

class TkvStringHash : public TObject {
 public:
  // Size buckets (at least one).
  explicit TkvStringHash(uint32_t Size = 256);
  ~TkvStringHash() override;
  TkvStringHash(const TkvStringHash&) = delete;
  TkvStringHash& operator=(const TkvStringHash&) = delete;

  // h := (h rotated left by 2) xor code unit, over the UTF-16 code units.
  virtual uint32_t HashOf(const String& Key) const;
  // Puts a new item at the head of its bucket's chain; nothing checks for duplicates.
  void Add(const String& Key, int32_t Value);
  // Unlinks the first item whose key equals Key exactly.
  void Remove(const String& Key);
  // The value of the first item whose key equals Key exactly; -1 when there is none.
  int32_t ValueOf(const String& Key) const;
  void Clear();

 private:
  std::vector<THashItem*> Buckets;
};

// IndexOf finds a string that occurs more than once at its last index, not its first.
// A case-insensitive list compares the texts upper-cased by ICU's root locale (one to one
// per character). On Linux, where file names differ by case, two paths that differ only
// in case are then one entry of such a list.
class TkvHashedStringList : public TStringList {
 public:
  TkvHashedStringList() = default;
  ~TkvHashedStringList() override;

  int32_t IndexOf(const String& S) const override;

 protected:
  void Changed() override;

 private:
  void UpdateHash() const;

  mutable std::unique_ptr<TkvStringHash> FHash;
  mutable bool FHashValid = false;
  mutable bool FHashCaseSensitive = false;  // the mode the hash was built in
};

// -1 for an empty list; else the index of the first item whose object, read as a signed
// 32-bit number (its low 32 bits), equals Value; Default when none does.
int32_t IndexOfObjectValue(const TStrings& Strings, int32_t Value, int32_t Default);
