/*
 * Keeps evaluated values by name in one map and, in a second map, the keys computed from each
 * name, so that removing a name also takes out what was built on it. Add writes both maps, Remove
 * follows the second one breadth first and repairs it as it goes, and the lookups read the first
 * alone.
 */
#include "KV.Shape.DrawingML.ValueCache.h"

#include <algorithm>
#include <deque>

#include "System.SysUtils.h"

TCachedValue::TCachedValue(float Value, TCacheDependencyList Dependencies)
    : FValue(Value), FDependencies(std::move(Dependencies)) {}

float TCachedValue::GetValue() { return FValue; }

TCacheDependencyList TCachedValue::GetDependencies() { return FDependencies; }

TMLValueCache::TMLValueCache() = default;

void TMLValueCache::Add(const String& ValueName, float ValueResult, const TCacheDependencyList& Dependencies) {
  if (FValues.count(ValueName)) throw EListError(u"Duplicates not allowed");
  FValues.emplace(ValueName, TSlot{ValueResult, MakeRef<TCachedValue>(ValueResult, Dependencies)});
  for (const String& D : Dependencies) FDependants[D].push_back(ValueName);
}

bool TMLValueCache::TryGetValue(const String& Val, Ref<ICachedMLValue>& CachedValue) {
  CachedValue = Ref<ICachedMLValue>();
  auto It = FValues.find(Val);
  if (It == FValues.end()) return false;
  CachedValue = It->second.Entry;
  return true;
}

bool TMLValueCache::TryGetFloat(const String& Val, float& Value) {
  auto It = FValues.find(Val);
  if (It == FValues.end()) return false;
  Value = It->second.Value;
  return true;
}

void TMLValueCache::Remove(const std::vector<String>& Vals) {
  if (Vals.empty() || (Vals.size() == 1 && Vals[0].empty())) return;
  std::deque<String> Queue(Vals.begin(), Vals.end());
  while (!Queue.empty()) {
    String Name = std::move(Queue.front());
    Queue.pop_front();
    auto It = FValues.find(Name);
    if (It != FValues.end()) {
      // The removed value no longer depends on anything: drop it from its inputs' lists.
      for (const String& D : It->second.Entry->GetDependencies()) {
        auto DIt = FDependants.find(D);
        if (DIt == FDependants.end()) continue;
        std::vector<String>& Keys = DIt->second;
        Keys.erase(std::remove(Keys.begin(), Keys.end(), Name), Keys.end());
        if (Keys.empty()) FDependants.erase(DIt);
      }
      FValues.erase(It);
    }
    // Every remaining value computed from Name goes too. The index holds present keys only,
    // so a cycle ends: each pass removes what it queues before it is dequeued again.
    auto DIt = FDependants.find(Name);
    if (DIt == FDependants.end()) continue;
    // Moved out first, because erasing the index entry destroys the list. With x1 computed from w
    // and x2 from x1, removing w queues x1, whose own turn queues x2. A key queued twice does no
    // harm: its second turn finds neither a value nor a list.
    std::vector<String> Keys = std::move(DIt->second);
    FDependants.erase(DIt);
    for (String& K : Keys)
      if (FValues.count(K)) Queue.push_back(std::move(K));
  }
}

void TMLValueCache::Clear() {
  FValues.clear();
  FDependants.clear();
}

Ref<IMLValueCache> NewMLValueCache() { return MakeRef<TMLValueCache>(); }
