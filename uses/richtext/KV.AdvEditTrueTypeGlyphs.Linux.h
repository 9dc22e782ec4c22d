// TaeTrueTypeGlyphPaths<T, TStored>: a process-wide cache of glyph outlines handed out as
// a path type T (agg::path_storage, TPathData), keyed by font, size, style, glyph, hinting
// and DPI. Entries are kept as TStored (T itself, or a compact form the cloner builds a T
// from); the caller owns what it gets. Outlines come from the face registry of
// platform/text (fontconfig match, FreeType outline at MulDiv(Size, DPI, 72) pixels per
// em, synthetic bold and oblique where the matched file lacks the style), y growing
// downward from the baseline at 0. A glyph that does not load (or has no outline, a space)
// is cached as an empty path.
//
// Fetches run on any thread. The dictionary and the counters but hits change under FLock only;
// converting runs outside it, so two threads may convert the same glyph, and the later
// result is dropped (a create collision). Fetches hold FCleanSRWLock shared; Clean and
// Clear hold it exclusively. The fetch that ends the last running fetch cleans: past 800
// entries the cache keeps the 500 used last. Freed entries are freed outside every lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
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

template <typename TStored>
class TaeTTFConvertedPathCacheWrap {
 public:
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

  TaeTrueTypeGlyphPaths(TaeTTFConvertor AConvertor, TaeTTFGlyphCloner ACloner)
      : FConvertor(AConvertor), FCloner(ACloner) {
    FGlyphCache.reserve(BucketsReserved);
  }
  ~TaeTrueTypeGlyphPaths() {
    // Waits for running fetches.
    std::unique_lock<std::shared_mutex> G(FCleanSRWLock);
  }
  TaeTrueTypeGlyphPaths(const TaeTrueTypeGlyphPaths&) = delete;
  TaeTrueTypeGlyphPaths& operator=(const TaeTrueTypeGlyphPaths&) = delete;

  std::unique_ptr<T> CreateOrCopyGlyphPathFromCache(const String& FontName, int32_t Size, int32_t CanvasDPI, bool Bold,
                                                    bool Italic, uint32_t GlyphIndex, bool Hinted) {
    FGettingThreadCount.fetch_add(1);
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
    {
      std::shared_lock<std::shared_mutex> Shared(FCleanSRWLock);
      TWrap* Entry = nullptr;
      {
        std::lock_guard<std::mutex> G(FLock);
        if (auto It = FGlyphCache.find(Key); It != FGlyphCache.end()) Entry = &It->second;
      }
      std::unique_ptr<TStored> Dropped;
      if (Entry) {
        // Counted outside the lock: a hit holds it only for the lookup.
        FCacheHits.fetch_add(1, std::memory_order_relaxed);
      } else {
        std::unique_ptr<TStored> New = FConvertor(ConvertorID(Key), Result);
        std::lock_guard<std::mutex> G(FLock);
        Increment(FCacheMisses);
        // try_emplace leaves New alone when the key is there already.
        auto [It, Added] = FGlyphCache.try_emplace(Key, std::move(New));
        if (Added) {
          Increment(FCacheCountLocal);
        } else {
          Increment(FCacheCreateCollisions);
          Dropped = std::move(New);
        }
        Entry = &It->second;
      }
      // Entries leave the dictionary only under the exclusive lock, so Entry stays valid.
      // An entry that is already the one used last keeps its stamp: fetches of one glyph
      // from many threads then only read the shared stamp.
      const int64_t Latest = FLastAccessStamp.load(std::memory_order_relaxed);
      if (Latest == 0 || Entry->FLastAccess.load(std::memory_order_relaxed) != Latest)
        Entry->FLastAccess.store(FLastAccessStamp.fetch_add(1, std::memory_order_relaxed) + 1,
                                 std::memory_order_relaxed);
      // A copy the conversion made equals one of the entry, also of another thread's entry
      // for the same key.
      if (!Result) Result = FCloner(*Entry->FPathData);
    }
    if (FGettingThreadCount.fetch_sub(1) == 1) Clean(800, 500);
    return Result;
  }

  void Clean(int32_t Threshold, int32_t TrimTo) {
    if (FCacheCountLocal.load() < Threshold) return;
    if (TrimTo <= 0) {
      Clear();
      return;
    }
    std::vector<typename TMap::node_type> Extracted;
    {
      std::unique_lock<std::shared_mutex> Exclusive(FCleanSRWLock);
      std::lock_guard<std::mutex> G(FLock);
      if (int64_t(FGlyphCache.size()) < Threshold) return;
      std::vector<std::pair<int64_t, typename TMap::iterator>> Pairs;
      Pairs.reserve(FGlyphCache.size());
      for (auto It = FGlyphCache.begin(); It != FGlyphCache.end(); ++It)
        Pairs.emplace_back(It->second.FLastAccess.load(std::memory_order_relaxed), It);
      std::sort(Pairs.begin(), Pairs.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
      size_t Remove = Pairs.size() - size_t(TrimTo);
      Extracted.reserve(Remove);
      for (size_t I = 0; I < Remove; ++I) Extracted.push_back(FGlyphCache.extract(Pairs[I].second));
      FCacheCountLocal.store(int64_t(FGlyphCache.size()));
    }
    // Extracted frees the entries here, outside the locks.
  }

  void Clear() {
    TMap Old;
    Old.reserve(BucketsReserved);  // becomes the dictionary
    {
      std::unique_lock<std::shared_mutex> Exclusive(FCleanSRWLock);
      std::lock_guard<std::mutex> G(FLock);
      FCacheCountLocal.store(0);
      Old.swap(FGlyphCache);
    }
  }

  int64_t CacheHits() const noexcept { return FCacheHits.load(); }
  int64_t CacheMisses() const noexcept { return FCacheMisses.load(); }
  int64_t CacheCreateCollisions() const noexcept { return FCacheCreateCollisions.load(); }
  int32_t CacheCount() const noexcept { return int32_t(FCacheCountLocal.load()); }

 private:
  using TWrap = TaeTTFConvertedPathCacheWrap<TStored>;
  // Enough for the trimming threshold, so that the dictionary does not grow bucket by bucket.
  static constexpr size_t BucketsReserved = 1024;
  // The dictionary's own hash (not GetHashCode's chain): lookup3 over the other fields
  // packed, seeded with the name's.
  static uint32_t DictionaryHash(uint32_t NameHash, int32_t Size, uint8_t Styles, uint32_t GlyphIndex, bool Hinted,
                                 int32_t CanvasDPI) noexcept {
    const uint32_t Fields[4] = {uint32_t(Size), GlyphIndex, uint32_t(CanvasDPI),
                                uint32_t(Styles) | (Hinted ? 0x100u : 0u)};
    return HashLittle(Fields, sizeof Fields, NameHash);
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
  struct TKeyHash {
    size_t operator()(const TKey& K) const noexcept { return K.Hash; }
  };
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
  // Entries live in the nodes, whose addresses do not change while they are in the map.
  using TMap = std::unordered_map<TKey, TWrap, TKeyHash>;

  // Each on a cache line of its own: fetches on many threads change them all the time.
  alignas(64) std::atomic<int64_t> FGettingThreadCount{0};
  alignas(64) std::atomic<int64_t> FLastAccessStamp{0};
  alignas(64) std::atomic<int64_t> FCacheHits{0};
  // Changed under FLock.
  alignas(64) std::atomic<int64_t> FCacheMisses{0}, FCacheCreateCollisions{0};
  std::atomic<int64_t> FCacheCountLocal{0};
  TaeTTFConvertor FConvertor;
  TaeTTFGlyphCloner FCloner;
  // FLock guards FGlyphCache.
  alignas(64) std::mutex FLock;
  TMap FGlyphCache;
  alignas(64) std::shared_mutex FCleanSRWLock;
};

// The key size of a run: its size × scale factor rounded (ties to even), × 65 / 100 for
// superscript and subscript.
class TaeTextAttributes;
int32_t TrueTypeGlyphSize(const TaeTextAttributes& Attributes);
