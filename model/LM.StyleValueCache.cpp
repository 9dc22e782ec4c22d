#include "LM.StyleValueCache.h"

#include <cstring>

namespace {

// The length and up to four code units from each end, packed: the names of one element's
// values differ there, and a match is confirmed by comparing the names. Read as two words, not
// unit by unit: a hit costs little more than its hash and one comparison.
uint64_t Pack(const String& S) noexcept {
  const size_t N = S.size();
  uint64_t Head = 0, Tail = 0;
  if (N >= 4) {
    std::memcpy(&Head, S.data(), sizeof Head);
    std::memcpy(&Tail, S.data() + (N - 4), sizeof Tail);
  } else {
    std::memcpy(&Head, S.data(), N * sizeof(char16_t));
    Tail = Head;
  }
  return (Head * 0x9E3779B97F4A7C15ull) ^ (Tail + N * 0xC2B2AE3D27D4EB4Full);
}

// Equal names: the units compared as bytes (the traits' comparison goes unit by unit).
bool SameName(const String& A, const String& B) noexcept {
  return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(char16_t)) == 0;
}

}  // namespace

uint64_t TkvStyleValueCache::Hash(const String& Section, const String& FieldName) noexcept {
  const uint64_t A = Pack(Section), B = Pack(FieldName);
  return A ^ (B * 0xFF51AFD7ED558CCDull + (A >> 29));
}

bool TkvStyleValueCache::Find(const String& Section, const String& FieldName, uint64_t Revision, Variant& Value) {
  const uint64_t H = Hash(Section, FieldName);
  std::lock_guard L(FLock);
  if (FRevision != Revision) {
    FHashes.clear();
    FEntries.clear();
    FRevision = Revision;
    return false;
  }
  for (size_t I = 0; I < FHashes.size(); ++I)
    if (FHashes[I] == H && SameName(FEntries[I].Section, Section) && SameName(FEntries[I].FieldName, FieldName)) {
      Value = FEntries[I].Value;
      return true;
    }
  return false;
}

void TkvStyleValueCache::Store(const String& Section, const String& FieldName, uint64_t Revision,
                               const Variant& Value) {
  const uint64_t H = Hash(Section, FieldName);
  std::lock_guard L(FLock);
  if (FRevision != Revision) return;
  for (size_t I = 0; I < FHashes.size(); ++I)
    if (FHashes[I] == H && SameName(FEntries[I].Section, Section) && SameName(FEntries[I].FieldName, FieldName)) {
      FEntries[I].Value = Value;
      return;
    }
  FHashes.push_back(H);
  FEntries.push_back(TEntry{Section, FieldName, Value});
}

void TkvStyleValueCache::Clear() {
  std::lock_guard L(FLock);
  FHashes.clear();
  FEntries.clear();
  FRevision = 0;
}
