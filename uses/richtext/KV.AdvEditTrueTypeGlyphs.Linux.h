// TaeTrueTypeGlyphPaths<T, TStored>: a process-wide cache of glyph outlines handed out as
// a path type T (agg::path_storage, TPathData), keyed by font, size, style, glyph, hinting
// and DPI. Entries are kept as TStored (T itself, or a compact form the cloner builds a T
// from); the caller owns what it gets. Outlines come from the face registry of
// platform/text (fontconfig match, FreeType outline at MulDiv(Size, DPI, 72) pixels per
// em, synthetic bold and oblique where the matched file lacks the style), y growing
// downward from the baseline at 0. A glyph that does not load (or has no outline, a space)
// is cached as an empty path.
//
// Fetches run on any thread. A hit takes no lock and writes only a line of its own thread
// (see TaeGlyphCacheReaders), plus the stamps when the entry is not the one used last.
// Entries are added under FLock, and a miss converts before taking it, so two threads may
// convert the same glyph, and the later result is dropped (a create collision). Clean and
// Clear shut fetches out and wait for the running ones. A fetch that ends with 800 entries
// or more cleans: the cache keeps the 500 used last. Freed entries are freed outside every
// lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "KV.UndoStack.h"
#include "System.h"
#include "Text.Outlines.h"

struct TaeTrueTypeGlyphID {
  String Name;         // compared case-sensitively
  int32_t Size = 0;    // points, after scaling
  uint8_t Styles = 0;  // bold bit 0, italic bit 1
  uint32_t GlyphIndex = 0;
  bool Hinted = false;
  int32_t CanvasDPI = 0;
};

struct TGlyphIDEqualityComparer {
  bool Equals(const TaeTrueTypeGlyphID& L, const TaeTrueTypeGlyphID& R) const noexcept {
    return L.GlyphIndex == R.GlyphIndex && L.CanvasDPI == R.CanvasDPI && L.Size == R.Size && L.Styles == R.Styles &&
           L.Hinted == R.Hinted && L.Name == R.Name;
  }
  // lookup3 chained over the name's UTF-16 units, Size, Styles, GlyphIndex, Hinted and
  // CanvasDPI, each step seeded with the previous result.
  uint32_t GetHashCode(const TaeTrueTypeGlyphID& K) const noexcept {
    uint32_t H = HashLittle(K.Name.data(), K.Name.size() * sizeof(char16_t), 0);
    H = HashLittle(&K.Size, 4, H);
    H = HashLittle(&K.Styles, 1, H);
    H = HashLittle(&K.GlyphIndex, 4, H);
    uint8_t Hinted = K.Hinted ? 1 : 0;
    H = HashLittle(&Hinted, 1, H);
    return HashLittle(&K.CanvasDPI, 4, H);
  }
  bool operator()(const TaeTrueTypeGlyphID& L, const TaeTrueTypeGlyphID& R) const noexcept { return Equals(L, R); }
  size_t operator()(const TaeTrueTypeGlyphID& K) const noexcept { return GetHashCode(K); }
};

// Writes the outline of Key's glyph into Sink: the registry's file for (Name, bold,
// italic), Size points at CanvasDPI. False when there is no font or the glyph does not load
// (the sink may then hold part of an outline).
bool FetchTrueTypeGlyphOutline(const TaeTrueTypeGlyphID& Key, TTextOutlineSink& Sink);

// The registry's file (kept to the end of the process), pixel size and outline options for
// Key; false when there is no font.
bool TrueTypeGlyphSource(const TaeTrueTypeGlyphID& Key, const TTextFontFile*& File, int32_t& PixelSize,
                         TTextOutlineOptions& Options);

// FetchTrueTypeGlyphOutline into a sink of any type with the sink's five members, called
// directly (the same outline, walked as FreeType walks it).
template <typename TSink>
bool FetchTrueTypeGlyphOutlineInto(const TaeTrueTypeGlyphID& Key, TSink& Sink) {
  const TTextFontFile* File;
  int32_t PixelSize;
  TTextOutlineOptions Options;
  return TrueTypeGlyphSource(Key, File, PixelSize, Options) &&
         DecomposeGlyphInto(*File, PixelSize, Key.GlyphIndex, Options, Sink);
}

// A font name the glyph caches key by: one for each distinct name in the process, kept to
// its end, with the name's lookup3 hash. The same name (compared case-sensitively) gives
// the same object, so keys compare names by address.
struct TaeGlyphCacheFontName {
  String Name;
  uint32_t Hash = 0;
};
const TaeGlyphCacheFontName& GlyphCacheFontName(std::u16string_view Name);

// The cache's reader/writer lock, for fetches many threads make at once: a reader marks a
// slot of its own thread (one cache line, registered on the thread's first fetch) and
// checks that no writer is in, so readers never write a line another reader writes. A
// writer shuts new readers out and waits until every slot is unmarked; readers arriving
// meanwhile wait on the writer's mutex. Each slot also counts its thread's hits. A slot
// outlives its thread (the next thread to register takes it over, hits and all), so the
// sum over the slots is every hit the cache has counted.
class TaeGlyphCacheReaders {
 public:
  struct alignas(64) TSlot {
    std::atomic<uint32_t> Reading{0};
    std::atomic<int64_t> Hits{0};  // written by the slot's thread only
    bool Taken = false;            // guarded by FSlotLock
    TSlot* Next = nullptr;         // set before the slot is published, then fixed
  };

  TaeGlyphCacheReaders();
  ~TaeGlyphCacheReaders();
  TaeGlyphCacheReaders(const TaeGlyphCacheReaders&) = delete;
  TaeGlyphCacheReaders& operator=(const TaeGlyphCacheReaders&) = delete;

  // This thread's slot.
  TSlot& Slot() {
    thread_local uint64_t LastOwner = 0;
    thread_local TSlot* Last = nullptr;
    if (LastOwner != FId) {
      Last = &RegisterThread();
      LastOwner = FId;
    }
    return *Last;
  }
  void EnterRead(TSlot& S) {
    for (;;) {
      // Sequentially consistent against the writer's flag: either this reader sees the
      // writer, or the writer sees this slot marked.
      S.Reading.store(1, std::memory_order_seq_cst);
      if (!FWriting.load(std::memory_order_seq_cst)) return;
      S.Reading.store(0, std::memory_order_release);
      std::lock_guard<std::mutex> Wait(FWriterLock);
    }
  }
  void LeaveRead(TSlot& S) { S.Reading.store(0, std::memory_order_release); }
  static void CountHit(TSlot& S) {
    S.Hits.store(S.Hits.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  // Not from a thread that is reading.
  void EnterWrite();
  void LeaveWrite();
  int64_t Hits() const;

 private:
  TSlot& RegisterThread();
  friend struct TaeGlyphCacheThreadSlots;
  void ReleaseSlot(TSlot& S);

  const uint64_t FId;  // unique in the process, never 0
  alignas(64) std::atomic<bool> FWriting{false};
  alignas(64) std::mutex FWriterLock;  // held by the writer throughout
  // FSlotLock guards the slots' Taken flags and additions to the list.
  mutable std::mutex FSlotLock;
  std::atomic<TSlot*> FSlots{nullptr};
};

template <typename TStored>
class TaeTTFConvertedPathCacheWrap {
 public:
  TaeTTFConvertedPathCacheWrap() = default;
  explicit TaeTTFConvertedPathCacheWrap(std::unique_ptr<TStored> APathData) : FPathData(std::move(APathData)) {}
  std::unique_ptr<TStored> FPathData;
  std::atomic<int64_t> FLastAccess{0};
};

template <typename T, typename TStored = T>
class TaeTrueTypeGlyphPaths {
 public:
  // Makes the entry of a key: the outline, or an empty one when it cannot be fetched. It may
  // also set Copy to the caller's path of it, which then is not cloned from the entry.
  using TaeTTFConvertor = std::unique_ptr<TStored> (*)(const TaeTrueTypeGlyphID& Key, std::unique_ptr<T>& Copy);
  // Makes the caller's path from an entry.
  using TaeTTFGlyphCloner = std::unique_ptr<T> (*)(const TStored& Source);

  // Capacity: the table's first size, a power of two; it doubles past half full.
  TaeTrueTypeGlyphPaths(TaeTTFConvertor AConvertor, TaeTTFGlyphCloner ACloner, size_t Capacity = InitialCapacity)
      : FConvertor(AConvertor), FCloner(ACloner) {
    assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0 && "capacity not a power of two");
    FTable.store(NewTable(Capacity), std::memory_order_relaxed);
  }
  ~TaeTrueTypeGlyphPaths() {
    // Waits for running fetches.
    FReaders.EnterWrite();
    TTable* Table = FTable.load(std::memory_order_relaxed);
    for (size_t I = 0; I <= Table->Mask; ++I) delete Table->Slots[I].load(std::memory_order_relaxed);
    FreeTables(Table);
    while (FFreeNodes) delete std::exchange(FFreeNodes, FFreeNodes->NextFree);
    FReaders.LeaveWrite();
  }
  TaeTrueTypeGlyphPaths(const TaeTrueTypeGlyphPaths&) = delete;
  TaeTrueTypeGlyphPaths& operator=(const TaeTrueTypeGlyphPaths&) = delete;

  std::unique_ptr<T> CreateOrCopyGlyphPathFromCache(const String& FontName, int32_t Size, int32_t CanvasDPI, bool Bold,
                                                    bool Italic, uint32_t GlyphIndex, bool Hinted) {
    const TaeGlyphCacheFontName& Name = GlyphCacheFontName(FontName);
    const uint8_t Styles = uint8_t((Bold ? 1 : 0) | (Italic ? 2 : 0));
    const TKey Key{&Name,
                   Size,
                   Styles,
                   GlyphIndex,
                   Hinted,
                   CanvasDPI,
                   DictionaryHash(Name.Hash, Size, Styles, GlyphIndex, Hinted, CanvasDPI)};
    std::unique_ptr<T> Result;
    std::unique_ptr<TStored> Dropped;
    TaeGlyphCacheReaders::TSlot& Slot = FReaders.Slot();
    FReaders.EnterRead(Slot);
    // Entries leave the table only while no fetch reads, so Entry stays valid to the end.
    TNode* Entry = Find(*FTable.load(std::memory_order_acquire), Key);
    if (Entry) {
      TaeGlyphCacheReaders::CountHit(Slot);
    } else {
      std::unique_ptr<TStored> New = FConvertor(ConvertorID(Key), Result);
      std::lock_guard<std::mutex> G(FLock);
      Increment(FCacheMisses);
      // A fetch that read the table before another thread's insertion comes here too.
      Entry = Find(*FTable.load(std::memory_order_relaxed), Key);
      if (Entry) {
        Increment(FCacheCreateCollisions);
        Dropped = std::move(New);
      } else {
        Entry = InsertLocked(Key, std::move(New));
        Increment(FCacheCountLocal);
      }
    }
    // An entry that is already the one used last keeps its stamp: fetches of one glyph
    // from many threads then only read the shared stamp.
    const int64_t Latest = FLastAccessStamp.load(std::memory_order_relaxed);
    if (Latest == 0 || Entry->FLastAccess.load(std::memory_order_relaxed) != Latest)
      Entry->FLastAccess.store(FLastAccessStamp.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    // A copy the conversion made equals one of the entry, also of another thread's entry
    // for the same key.
    if (!Result) Result = FCloner(*Entry->FPathData);
    FReaders.LeaveRead(Slot);
    // Trimmed by the fetch that finds the threshold reached once it has left; the trim waits
    // for the fetches still running.
    if (FCacheCountLocal.load(std::memory_order_relaxed) >= CleanThreshold) Clean(CleanThreshold, CleanTrimTo);
    return Result;
  }

  void Clean(int32_t Threshold, int32_t TrimTo) {
    if (FCacheCountLocal.load() < Threshold) return;
    if (TrimTo <= 0) {
      Clear();
      return;
    }
    std::vector<TNode*> Removed;
    TTable* Retired = nullptr;
    FReaders.EnterWrite();
    {
      std::lock_guard<std::mutex> G(FLock);
      TTable* Table = FTable.load(std::memory_order_relaxed);
      // Another fetch may have cleaned meanwhile.
      if (FCacheCountLocal.load(std::memory_order_relaxed) >= Threshold) {
        std::vector<TNode*> Nodes = TakeAll(*Table);
        std::sort(Nodes.begin(), Nodes.end(), [](const TNode* A, const TNode* B) {
          return A->FLastAccess.load(std::memory_order_relaxed) < B->FLastAccess.load(std::memory_order_relaxed);
        });
        const size_t Remove = Nodes.size() - size_t(TrimTo);
        Removed.assign(Nodes.begin(), Nodes.begin() + ptrdiff_t(Remove));
        for (size_t I = Remove; I < Nodes.size(); ++I) Place(*Table, Nodes[I]);
        FCacheCountLocal.store(int64_t(Nodes.size() - Remove));
      }
      Retired = std::exchange(Table->Retired, nullptr);
    }
    FReaders.LeaveWrite();
    // The entries and the tables a growth replaced are freed here, outside the locks.
    FreeTables(Retired);
    Recycle(Removed);
  }

  void Clear() {
    std::vector<TNode*> Removed;
    TTable* Retired = nullptr;
    FReaders.EnterWrite();
    {
      std::lock_guard<std::mutex> G(FLock);
      TTable* Table = FTable.load(std::memory_order_relaxed);
      Removed = TakeAll(*Table);
      FCacheCountLocal.store(0);
      Retired = std::exchange(Table->Retired, nullptr);
    }
    FReaders.LeaveWrite();
    FreeTables(Retired);
    Recycle(Removed);
  }

  int64_t CacheHits() const noexcept { return FReaders.Hits(); }
  int64_t CacheMisses() const noexcept { return FCacheMisses.load(); }
  int64_t CacheCreateCollisions() const noexcept { return FCacheCreateCollisions.load(); }
  int32_t CacheCount() const noexcept { return int32_t(FCacheCountLocal.load()); }

 private:
  using TWrap = TaeTTFConvertedPathCacheWrap<TStored>;
  static constexpr int32_t CleanThreshold = 800, CleanTrimTo = 500;
  // Twice the trimming threshold, so that the table is at most half full before a trim.
  static constexpr size_t InitialCapacity = 2048;
  // The table's own hash (not GetHashCode's chain, which runs lookup3 six times): the
  // fields packed into two words, multiplied and folded, seeded with the name's hash.
  static uint32_t DictionaryHash(uint32_t NameHash, int32_t Size, uint8_t Styles, uint32_t GlyphIndex, bool Hinted,
                                 int32_t CanvasDPI) noexcept {
    uint64_t H = ((uint64_t(NameHash) << 32) | GlyphIndex) * 0x9E3779B97F4A7C15ull;
    H ^= ((uint64_t(uint32_t(Size)) << 32) | uint32_t(CanvasDPI)) * 0xC2B2AE3D27D4EB4Full;
    H ^= uint64_t(Styles) | (Hinted ? 0x100u : 0u);
    H ^= H >> 29;
    H *= 0xBF58476D1CE4E5B9ull;
    H ^= H >> 32;
    return uint32_t(H);
  }
  // The key: the interned name and the other fields, with the hash computed once per fetch
  // for both the lookup and the insertion.
  struct TKey {
    const TaeGlyphCacheFontName* Name;
    int32_t Size;
    uint8_t Styles;
    uint32_t GlyphIndex;
    bool Hinted;
    int32_t CanvasDPI;
    uint32_t Hash;
    bool operator==(const TKey& R) const noexcept {
      return Hash == R.Hash && GlyphIndex == R.GlyphIndex && Name == R.Name && CanvasDPI == R.CanvasDPI &&
             Size == R.Size && Styles == R.Styles && Hinted == R.Hinted;
    }
  };
  // An entry with its key. Nodes out of the table wait on a free list for the next miss.
  struct TNode : TWrap {
    TKey Key{};
    TNode* NextFree = nullptr;
  };
  // An open-addressed table of entries, linear probing. Fetches read it without a lock;
  // entries are added under FLock and removed only while no fetch reads. When a table
  // grows, fetches still reading the old one may miss an entry there and then find it
  // again under FLock; the old table is freed by the next trim or clear.
  struct TTable {
    size_t Mask = 0;
    std::unique_ptr<std::atomic<TNode*>[]> Slots;
    TTable* Retired = nullptr;  // the tables this one replaced
  };
  static TTable* NewTable(size_t Capacity) {
    auto* Table = new TTable;
    Table->Mask = Capacity - 1;
    Table->Slots.reset(new std::atomic<TNode*>[Capacity]);
    for (size_t I = 0; I < Capacity; ++I) Table->Slots[I].store(nullptr, std::memory_order_relaxed);
    return Table;
  }
  static void FreeTables(TTable* Table) {
    while (Table) delete std::exchange(Table, Table->Retired);
  }
  static TNode* Find(const TTable& Table, const TKey& Key) noexcept {
    for (size_t I = Key.Hash & Table.Mask;; I = (I + 1) & Table.Mask) {
      TNode* N = Table.Slots[I].load(std::memory_order_acquire);
      if (!N || N->Key == Key) return N;
    }
  }
  // Puts N into the first free place of its probe sequence (under FLock); published with a
  // release store, after N is complete.
  static void Place(TTable& Table, TNode* N) noexcept {
    size_t I = N->Key.Hash & Table.Mask;
    while (Table.Slots[I].load(std::memory_order_relaxed)) I = (I + 1) & Table.Mask;
    Table.Slots[I].store(N, std::memory_order_release);
  }
  // Empties the table (no fetch reading) and returns its entries.
  static std::vector<TNode*> TakeAll(TTable& Table) {
    std::vector<TNode*> Nodes;
    for (size_t I = 0; I <= Table.Mask; ++I)
      if (TNode* N = Table.Slots[I].exchange(nullptr, std::memory_order_relaxed)) Nodes.push_back(N);
    return Nodes;
  }
  TNode* InsertLocked(const TKey& Key, std::unique_ptr<TStored> Data) {
    TTable* Table = FTable.load(std::memory_order_relaxed);
    if (size_t(FCacheCountLocal.load(std::memory_order_relaxed) + 1) * 2 > Table->Mask + 1) {
      TTable* Grown = NewTable((Table->Mask + 1) * 2);
      for (size_t I = 0; I <= Table->Mask; ++I)
        if (TNode* N = Table->Slots[I].load(std::memory_order_relaxed)) Place(*Grown, N);
      Grown->Retired = Table;
      FTable.store(Grown, std::memory_order_release);
      Table = Grown;
    }
    TNode* N = FFreeNodes ? std::exchange(FFreeNodes, FFreeNodes->NextFree) : new TNode;
    N->NextFree = nullptr;
    N->Key = Key;
    N->FLastAccess.store(0, std::memory_order_relaxed);
    N->FPathData = std::move(Data);
    Place(*Table, N);
    return N;
  }
  // Frees removed entries' paths outside the locks and keeps their nodes for later misses.
  void Recycle(std::vector<TNode*>& Removed) {
    if (Removed.empty()) return;
    for (TNode* N : Removed) N->FPathData.reset();
    std::lock_guard<std::mutex> G(FLock);
    for (TNode* N : Removed) N->NextFree = std::exchange(FFreeNodes, N);
  }
  // The key as the convertor takes it; this thread's copy, its name assigned only when it
  // changes.
  static const TaeTrueTypeGlyphID& ConvertorID(const TKey& K) {
    thread_local TaeTrueTypeGlyphID ID;
    thread_local const TaeGlyphCacheFontName* IDName = nullptr;
    if (IDName != K.Name) {
      ID.Name = K.Name->Name;
      IDName = K.Name;
    }
    ID.Size = K.Size;
    ID.Styles = K.Styles;
    ID.GlyphIndex = K.GlyphIndex;
    ID.Hinted = K.Hinted;
    ID.CanvasDPI = K.CanvasDPI;
    return ID;
  }
  // A counter changed only under FLock and read without it.
  static void Increment(std::atomic<int64_t>& Counter) noexcept {
    Counter.store(Counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  TaeTTFConvertor FConvertor;
  TaeTTFGlyphCloner FCloner;
  // Read by every fetch, changed by growth only.
  alignas(64) std::atomic<TTable*> FTable{nullptr};
  // Read by every fetch, raised when a fetch stamps an entry not used last.
  alignas(64) std::atomic<int64_t> FLastAccessStamp{0};
  // Changed under FLock.
  alignas(64) std::atomic<int64_t> FCacheMisses{0}, FCacheCreateCollisions{0};
  std::atomic<int64_t> FCacheCountLocal{0};
  // FLock guards additions to the table, the table's growth and FFreeNodes.
  std::mutex FLock;
  TNode* FFreeNodes = nullptr;
  TaeGlyphCacheReaders FReaders;
};

// The key size of a run: its size × scale factor rounded (ties to even), × 65 / 100 for
// superscript and subscript.
class TaeTextAttributes;
int32_t TrueTypeGlyphSize(const TaeTextAttributes& Attributes);
