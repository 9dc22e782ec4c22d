#include "KV.HashedStringList.h"

#include <algorithm>

#include "System.SysUtils.h"

TkvStringHash::TkvStringHash(uint32_t Size) : Buckets(std::max<uint32_t>(Size, 1), nullptr) {}

TkvStringHash::~TkvStringHash() { Clear(); }

uint32_t TkvStringHash::HashOf(const String& Key) const {
  uint32_t H = 0;
  for (Char C : Key) H = ((H << 2) | (H >> 30)) ^ static_cast<uint32_t>(C);
  return H;
}

void TkvStringHash::Add(const String& Key, int32_t Value) {
  const size_t B = HashOf(Key) % Buckets.size();
  Buckets[B] = new THashItem{Buckets[B], Key, Value};
}

void TkvStringHash::Remove(const String& Key) {
  THashItem** P = &Buckets[HashOf(Key) % Buckets.size()];
  for (; *P != nullptr; P = &(*P)->Next) {
    if ((*P)->Key == Key) {
      THashItem* Item = *P;
      *P = Item->Next;
      delete Item;
      return;
    }
  }
}

int32_t TkvStringHash::ValueOf(const String& Key) const {
  for (const THashItem* P = Buckets[HashOf(Key) % Buckets.size()]; P != nullptr; P = P->Next)
    if (P->Key == Key) return P->Value;
  return -1;
}

void TkvStringHash::Clear() {
  for (THashItem*& Head : Buckets) {
    while (Head != nullptr) {
      THashItem* Next = Head->Next;
      delete Head;
      Head = Next;
    }
  }
}

TkvHashedStringList::~TkvHashedStringList() = default;

void TkvHashedStringList::Changed() {
  TStringList::Changed();
  FHashValid = false;
}

void TkvHashedStringList::UpdateHash() const {
  if (FHashValid && FHashCaseSensitive == CaseSensitive()) return;
  FHash.reset();
  const int32_t N = Count();
  FHash = std::make_unique<TkvStringHash>(static_cast<uint32_t>(std::max(N / 4, 1)));
  FHashCaseSensitive = CaseSensitive();
  for (int32_t I = 0; I < N; ++I) FHash->Add(FHashCaseSensitive ? Get(I) : AnsiUpperCase(Get(I)), I);
  FHashValid = true;
}

int32_t TkvHashedStringList::IndexOf(const String& S) const {
  UpdateHash();
  return FHash->ValueOf(CaseSensitive() ? S : AnsiUpperCase(S));
}

int32_t IndexOfObjectValue(const TStrings& Strings, int32_t Value, int32_t Default) {
  const int32_t N = Strings.Count();
  if (N == 0) return -1;
  for (int32_t I = 0; I < N; ++I)
    if (static_cast<int32_t>(static_cast<uint32_t>(ObjectToInt(Strings.Objects(I)))) == Value) return I;
  return Default;
}
