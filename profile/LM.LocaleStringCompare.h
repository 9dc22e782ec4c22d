// Text comparison in the sort order of the active library: a comparer bound to the
// sort-order locale of the profile that is active when it is created (ICU collation
// with numeric ordering).
#pragma once
#include <cstdint>
#include "KV.Collator.h"
#include "System.h"

class IkvLocaleStringCompare : public virtual IInterface {
 public:
  // Negative, 0 or positive.
  virtual int32_t CompareText(const String& Left, const String& Right) = 0;
};

class TkvLocaleStringCompare : public TInterfacedObject, public IkvLocaleStringCompare {
 public:
  explicit TkvLocaleStringCompare(Ref<IkvCollator> Collator) : FCollator(std::move(Collator)) {}
  int32_t CompareText(const String& Left, const String& Right) override { return FCollator->Compare(Left, Right); }

 private:
  Ref<IkvCollator> FCollator;
};

// A new comparer for the active profile's desired locale; the root order when no profile
// is active or it wants none. A later profile switch does not change it. Raises the
// collator's error for a locale ICU cannot open.
Ref<IkvLocaleStringCompare> CreateLocaleStringCompare();
