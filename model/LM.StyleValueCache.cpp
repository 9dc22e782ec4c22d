#include "LM.StyleValueCache.h"

namespace {

// The length and up to four code units from each end, packed: the names of one element's
// values differ there, and a match is confirmed by comparing the names.
uint64_t Pack(const String& S) noexcept {
  uint64_t Head = 0, Tail = 0;
  const size_t N = S.size(), K = N < 4 ? N : 4;
  for (size_t I = 0; I < K; ++I) {
    Head = Head << 16 | S[I];
    Tail = Tail << 16 | S[N - 1 - I];
  }
  return (Head * 0x9E3779B97F4A7C15ull) ^ (Tail + N * 0xC2B2AE3D27D4EB4Full);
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
    if (FHashes[I] == H && FEntries[I].Section == Section && FEntries[I].FieldName == FieldName) {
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
    if (FHashes[I] == H && FEntries[I].Section == Section && FEntries[I].FieldName == FieldName) {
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
