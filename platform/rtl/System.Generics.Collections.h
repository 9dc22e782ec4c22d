// Generic containers of the run-time library on the standard library: TList<T>,
// TObjectList<T> (owning T*), TDictionary<K,V>, TObjectDictionary<K,V> (owning keys and/or
// values), TQueue<T> and TStack<T>, with the class library's errors and ownership rules.
// Dictionary enumeration order is unspecified (as the class library's is).
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <deque>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "System.Generics.Defaults.h"
#include "System.h"

enum TCollectionNotification : uint8_t { cnAdded, cnRemoved, cnExtracted };

namespace lmr_generics_detail {

[[noreturn]] inline void RaiseArgumentOutOfRange() { throw EArgumentOutOfRangeException(u"Argument out of range"); }
[[noreturn]] inline void RaiseDuplicate() { throw EListError(u"Duplicates not allowed"); }
[[noreturn]] inline void RaiseNotFound() { throw EListError(u"Item not found"); }
[[noreturn]] inline void RaiseUnbalanced() { throw EListError(u"Unbalanced stack or queue operation"); }

// Whether A and B are the same value, for types that can tell; false otherwise.
template <typename T>
bool SameValue(const T& A, const T& B) {
  if constexpr (std::equality_comparable<T>)
    return A == B;
  else
    return false;
}

}  // namespace lmr_generics_detail

// ---------------------------------------------------------------------------
// TList<T>
// ---------------------------------------------------------------------------

template <typename T>
class TList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  TList() = default;
  // The comparer orders Sort and BinarySearch and decides equality (0) for IndexOf.
  explicit TList(IComparer<T> AComparer) : FComparer(std::move(AComparer)) {}
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  virtual ~TList() = default;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  int32_t Capacity() const { return static_cast<int32_t>(FItems.capacity()); }
  void SetCapacity(int32_t N) {
    if (N > 0) FItems.reserve(static_cast<size_t>(N));
  }

  const T& Items(int32_t Index) const {
    Check(Index);
    return FItems[static_cast<size_t>(Index)];
  }
  const T& operator[](int32_t Index) const { return Items(Index); }
  // Replaces an item: the old one is notified as removed (an owning list frees it unless
  // it is the very item stored again), the new one as added.
  void SetItems(int32_t Index, const T& Value) {
    Check(Index);
    T Old = FItems[static_cast<size_t>(Index)];
    FItems[static_cast<size_t>(Index)] = Value;
    if (!lmr_generics_detail::SameValue(Old, Value)) Notify(Old, cnRemoved);
    Notify(Value, cnAdded);
  }
  const T& First() const { return Items(0); }
  const T& Last() const { return Items(Count() - 1); }

  // Returns the new item's index.
  int32_t Add(const T& Value) {
    FItems.push_back(Value);
    Notify(FItems.back(), cnAdded);
    return Count() - 1;
  }
  int32_t Add(T&& Value) {
    FItems.push_back(std::move(Value));
    Notify(FItems.back(), cnAdded);
    return Count() - 1;
  }
  void AddRange(std::initializer_list<T> Values) {
    for (const T& V : Values) Add(V);
  }
  void AddRange(const std::vector<T>& Values) {
    for (const T& V : Values) Add(V);
  }
  // Index may be Count (append).
  void Insert(int32_t Index, const T& Value) {
    if (Index < 0 || Index > Count()) lmr_generics_detail::RaiseArgumentOutOfRange();
    auto It = FItems.insert(FItems.begin() + Index, Value);
    Notify(*It, cnAdded);
  }
  void Delete(int32_t Index) {
    Check(Index);
    T Old = std::move(FItems[static_cast<size_t>(Index)]);
    FItems.erase(FItems.begin() + Index);
    Notify(Old, cnRemoved);
  }
  void DeleteRange(int32_t AIndex, int32_t ACount) {
    if (AIndex < 0 || ACount < 0 || AIndex > Count() - ACount) lmr_generics_detail::RaiseArgumentOutOfRange();
    std::vector<T> Old(std::make_move_iterator(FItems.begin() + AIndex),
                       std::make_move_iterator(FItems.begin() + AIndex + ACount));
    FItems.erase(FItems.begin() + AIndex, FItems.begin() + AIndex + ACount);
    for (T& V : Old) Notify(V, cnRemoved);
  }
  // Removes the first item equal to Value; returns its former index, -1 when absent.
  int32_t Remove(const T& Value) {
    int32_t I = IndexOf(Value);
    if (I >= 0) Delete(I);
    return I;
  }
  // Takes the first item equal to Value out without freeing it; returns it (or T{}).
  T Extract(const T& Value) {
    int32_t I = IndexOf(Value);
    if (I < 0) return T{};
    return ExtractAt(I);
  }
  T ExtractAt(int32_t Index) {
    Check(Index);
    T Old = std::move(FItems[static_cast<size_t>(Index)]);
    FItems.erase(FItems.begin() + Index);
    Notify(Old, cnExtracted);
    return Old;
  }
  void Clear() {
    std::vector<T> Old;
    Old.swap(FItems);
    for (T& V : Old) Notify(V, cnRemoved);
  }

  int32_t IndexOf(const T& Value) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (Same(FItems[i], Value)) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t LastIndexOf(const T& Value) const {
    for (size_t i = FItems.size(); i-- > 0;)
      if (Same(FItems[i], Value)) return static_cast<int32_t>(i);
    return -1;
  }
  bool Contains(const T& Value) const { return IndexOf(Value) >= 0; }

  void Exchange(int32_t Index1, int32_t Index2) {
    Check(Index1);
    Check(Index2);
    std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
  }
  void Move(int32_t CurIndex, int32_t NewIndex) {
    Check(CurIndex);
    Check(NewIndex);
    if (CurIndex == NewIndex) return;
    T V = std::move(FItems[static_cast<size_t>(CurIndex)]);
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, std::move(V));
  }
  void Reverse() { std::reverse(FItems.begin(), FItems.end()); }

  // Not stable (as the class library's quick sort).
  void Sort() { SortWith(Comparer()); }
  void Sort(const IComparer<T>& AComparer) { SortWith(AComparer); }
  // Binary search of a sorted list: true when found; FoundIndex is the first equal item,
  // or the index where Item would be inserted.
  bool BinarySearch(const T& Item, int32_t& FoundIndex) const { return Search(Item, FoundIndex, Comparer()); }
  bool BinarySearch(const T& Item, int32_t& FoundIndex, const IComparer<T>& AComparer) const {
    return Search(Item, FoundIndex, AComparer);
  }

  std::vector<T> ToArray() const { return FItems; }
  // The underlying storage (the class library's List property).
  const std::vector<T>& List() const { return FItems; }
  const_iterator begin() const { return FItems.begin(); }
  const_iterator end() const { return FItems.end(); }

 protected:
  // Called after an item entered or left the list.
  virtual void Notify(const T& /*Item*/, TCollectionNotification /*Action*/) {}

 private:
  void Check(int32_t Index) const {
    if (Index < 0 || Index >= Count()) lmr_generics_detail::RaiseArgumentOutOfRange();
  }
  bool Same(const T& A, const T& B) const {
    if (FComparer) return FComparer(A, B) == 0;
    return A == B;
  }
  IComparer<T> Comparer() const { return FComparer ? FComparer : TComparer<T>::Default(); }
  void SortWith(const IComparer<T>& C) {
    std::sort(FItems.begin(), FItems.end(), [&C](const T& A, const T& B) { return C(A, B) < 0; });
  }
  bool Search(const T& Item, int32_t& FoundIndex, const IComparer<T>& C) const {
    int32_t L = 0, H = Count() - 1;
    bool Found = false;
    while (L <= H) {
      int32_t Mid = L + ((H - L) >> 1);
      int32_t Cmp = C(FItems[static_cast<size_t>(Mid)], Item);
      if (Cmp < 0) {
        L = Mid + 1;
      } else {
        H = Mid - 1;
        if (Cmp == 0) Found = true;
      }
    }
    FoundIndex = L;
    return Found;
  }

  IComparer<T> FComparer;
  std::vector<T> FItems;
};

// A list of T* that, with OwnsObjects (the default), deletes every object that leaves it
// by Delete, Remove, Clear, SetItems or destruction; Extract hands one back unfreed.
template <typename T>
class TObjectList : public TList<T*> {
 public:
  explicit TObjectList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
  TObjectList(IComparer<T*> AComparer, bool AOwnsObjects = true)
      : TList<T*>(std::move(AComparer)), FOwnsObjects(AOwnsObjects) {}
  ~TObjectList() override { this->Clear(); }

  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool V) { FOwnsObjects = V; }

 protected:
  void Notify(T* const& Item, TCollectionNotification Action) override {
    if (FOwnsObjects && Action == cnRemoved) delete Item;
  }

 private:
  bool FOwnsObjects;
};

// ---------------------------------------------------------------------------
// TDictionary<K, V>
// ---------------------------------------------------------------------------

namespace lmr_generics_detail {

template <typename K>
struct THashAdapter {
  IEqualityComparer<K> C;
  size_t operator()(const K& Key) const { return C.GetHashCode(Key); }
};
template <typename K>
struct TEqualAdapter {
  IEqualityComparer<K> C;
  bool operator()(const K& A, const K& B) const { return C.Equals(A, B); }
};

}  // namespace lmr_generics_detail

template <typename K, typename V>
class TDictionary {
  using TMap = std::unordered_map<K, V, lmr_generics_detail::THashAdapter<K>, lmr_generics_detail::TEqualAdapter<K>>;

 public:
  using const_iterator = typename TMap::const_iterator;

  TDictionary() : TDictionary(TEqualityComparer<K>::Default()) {}
  // Keys hash and compare through AComparer (e.g. TStringComparer::OrdinalIgnoreCase()).
  explicit TDictionary(const IEqualityComparer<K>& AComparer)
      : FMap(16, lmr_generics_detail::THashAdapter<K>{AComparer}, lmr_generics_detail::TEqualAdapter<K>{AComparer}) {}
  TDictionary(const TDictionary&) = delete;
  TDictionary& operator=(const TDictionary&) = delete;
  virtual ~TDictionary() = default;

  int32_t Count() const { return static_cast<int32_t>(FMap.size()); }

  // Raises EListError "Duplicates not allowed" when the key is present.
  void Add(const K& Key, const V& Value) {
    auto [It, Inserted] = FMap.try_emplace(Key, Value);
    if (!Inserted) lmr_generics_detail::RaiseDuplicate();
    KeyNotify(It->first, cnAdded);
    ValueNotify(It->second, cnAdded);
  }
  void AddOrSetValue(const K& Key, const V& Value) {
    auto It = FMap.find(Key);
    if (It == FMap.end()) {
      Add(Key, Value);
      return;
    }
    ReplaceValue(It, Value);
  }
  // Raises EListError "Item not found" when the key is absent.
  const V& Items(const K& Key) const {
    auto It = FMap.find(Key);
    if (It == FMap.end()) lmr_generics_detail::RaiseNotFound();
    return It->second;
  }
  const V& operator[](const K& Key) const { return Items(Key); }
  void SetItems(const K& Key, const V& Value) {
    auto It = FMap.find(Key);
    if (It == FMap.end()) lmr_generics_detail::RaiseNotFound();
    ReplaceValue(It, Value);
  }
  bool TryGetValue(const K& Key, V& Value) const {
    auto It = FMap.find(Key);
    if (It == FMap.end()) {
      Value = V{};
      return false;
    }
    Value = It->second;
    return true;
  }
  bool ContainsKey(const K& Key) const { return FMap.find(Key) != FMap.end(); }
  bool ContainsValue(const V& Value) const {
    for (const auto& P : FMap)
      if (P.second == Value) return true;
    return false;
  }
  // Removes the key (nothing when absent); an owning dictionary frees what it owns.
  void Remove(const K& Key) {
    auto It = FMap.find(Key);
    if (It == FMap.end()) return;
    std::pair<K, V> Old(std::move(It->first), std::move(It->second));
    FMap.erase(It);
    KeyNotify(Old.first, cnRemoved);
    ValueNotify(Old.second, cnRemoved);
  }
  // Takes the pair out without freeing anything; {Key, V{}} when absent.
  std::pair<K, V> ExtractPair(const K& Key) {
    auto It = FMap.find(Key);
    if (It == FMap.end()) return {Key, V{}};
    std::pair<K, V> Old(It->first, std::move(It->second));
    FMap.erase(It);
    KeyNotify(Old.first, cnExtracted);
    ValueNotify(Old.second, cnExtracted);
    return Old;
  }
  void Clear() {
    TMap Old(0, FMap.hash_function(), FMap.key_eq());
    Old.swap(FMap);
    for (auto& P : Old) {
      KeyNotify(P.first, cnRemoved);
      ValueNotify(P.second, cnRemoved);
    }
  }

  // Snapshots of the keys and values (in the dictionary's order).
  std::vector<K> Keys() const {
    std::vector<K> R;
    R.reserve(FMap.size());
    for (const auto& P : FMap) R.push_back(P.first);
    return R;
  }
  std::vector<V> Values() const {
    std::vector<V> R;
    R.reserve(FMap.size());
    for (const auto& P : FMap) R.push_back(P.second);
    return R;
  }
  // Range-for gives std::pair<const K, V>: for (const auto& [Key, Value] : Dict).
  const_iterator begin() const { return FMap.begin(); }
  const_iterator end() const { return FMap.end(); }

 protected:
  virtual void KeyNotify(const K& /*Key*/, TCollectionNotification /*Action*/) {}
  virtual void ValueNotify(const V& /*Value*/, TCollectionNotification /*Action*/) {}

 private:
  void ReplaceValue(typename TMap::iterator It, const V& Value) {
    V Old = It->second;
    It->second = Value;
    // Storing the very value again must not free it.
    if (!lmr_generics_detail::SameValue(Old, Value)) ValueNotify(Old, cnRemoved);
    ValueNotify(It->second, cnAdded);
  }

  TMap FMap;
};

enum TDictionaryOwnership : uint8_t { doOwnsKeys, doOwnsValues };
using TDictionaryOwnerships = TSet<TDictionaryOwnership>;

// A dictionary that deletes its keys and/or values (which must then be pointers) when
// they leave it by Remove, Clear, replacement or destruction; ExtractPair frees nothing.
template <typename K, typename V>
class TObjectDictionary : public TDictionary<K, V> {
 public:
  explicit TObjectDictionary(TDictionaryOwnerships AOwnerships) : FOwnerships(AOwnerships) { CheckOwnerships(); }
  TObjectDictionary(TDictionaryOwnerships AOwnerships, const IEqualityComparer<K>& AComparer)
      : TDictionary<K, V>(AComparer), FOwnerships(AOwnerships) {
    CheckOwnerships();
  }
  ~TObjectDictionary() override { this->Clear(); }

 protected:
  void KeyNotify(const K& Key, TCollectionNotification Action) override {
    if constexpr (std::is_pointer_v<K>)
      if (Action == cnRemoved && FOwnerships.Contains(doOwnsKeys)) delete Key;
    (void)Key;
    (void)Action;
  }
  void ValueNotify(const V& Value, TCollectionNotification Action) override {
    if constexpr (std::is_pointer_v<V>)
      if (Action == cnRemoved && FOwnerships.Contains(doOwnsValues)) delete Value;
    (void)Value;
    (void)Action;
  }

 private:
  void CheckOwnerships() const {
    assert((std::is_pointer_v<K> || !FOwnerships.Contains(doOwnsKeys)) && "owned keys must be pointers");
    assert((std::is_pointer_v<V> || !FOwnerships.Contains(doOwnsValues)) && "owned values must be pointers");
  }
  TDictionaryOwnerships FOwnerships;
};

// ---------------------------------------------------------------------------
// TQueue<T>, TStack<T>
// ---------------------------------------------------------------------------

template <typename T>
class TQueue {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void Enqueue(const T& Value) { FItems.push_back(Value); }
  // Dequeue and Peek of an empty queue raise EListError.
  T Dequeue() {
    if (FItems.empty()) lmr_generics_detail::RaiseUnbalanced();
    T V = std::move(FItems.front());
    FItems.pop_front();
    return V;
  }
  const T& Peek() const {
    if (FItems.empty()) lmr_generics_detail::RaiseUnbalanced();
    return FItems.front();
  }
  void Clear() { FItems.clear(); }

 private:
  std::deque<T> FItems;
};

template <typename T>
class TStack {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void Push(const T& Value) { FItems.push_back(Value); }
  // Pop and Peek of an empty stack raise EListError.
  T Pop() {
    if (FItems.empty()) lmr_generics_detail::RaiseUnbalanced();
    T V = std::move(FItems.back());
    FItems.pop_back();
    return V;
  }
  const T& Peek() const {
    if (FItems.empty()) lmr_generics_detail::RaiseUnbalanced();
    return FItems.back();
  }
  void Clear() { FItems.clear(); }

 private:
  std::vector<T> FItems;
};
