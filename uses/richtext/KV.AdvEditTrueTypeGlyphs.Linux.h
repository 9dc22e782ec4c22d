// TaeTrueTypeGlyphPaths<T>: a process-wide cache of glyph outlines converted into a path
// type T (agg::path_storage, TPathData), keyed by font, size, style, glyph, hinting and DPI,
// handed out as copies the caller owns. Outlines come from the face registry of
// platform/text (fontconfig match, FreeType outline at MulDiv(Size, DPI, 72) pixels per
// em, synthetic bold and oblique where the matched file lacks the style), y growing
// downward from the baseline at 0. A glyph that does not load (or has no outline, a space)
// is cached as an empty path.
//
// Fetches run on any thread. The dictionary is touched under FLock only; converting runs
// outside it, so two threads may convert the same glyph, and the later result is dropped
// (a create collision). Fetches hold FCleanSRWLock shared; Clean and Clear hold it
// exclusively. The fetch that ends the last running fetch cleans: past 800 entries the
// cache keeps the 500 used last. Freed entries are freed outside every lock.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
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

template <typename T>
class TaeTTFConvertedPathCacheWrap {
 public:
  explicit TaeTTFConvertedPathCacheWrap(std::unique_ptr<T> APathData) : FPathData(std::move(APathData)) {}
  std::unique_ptr<T> FPathData;
  std::atomic<int64_t> FLastAccess{0};
};

template <typename T>
class TaeTrueTypeGlyphPaths {
 public:
  // Makes the path of a key: the outline, or an empty path when it cannot be fetched.
  using TaeTTFConvertor = std::unique_ptr<T> (*)(const TaeTrueTypeGlyphID& Key);
  using TaeTTFGlyphCloner = std::unique_ptr<T> (*)(const T& Source);

  TaeTrueTypeGlyphPaths(TaeTTFConvertor AConvertor, TaeTTFGlyphCloner ACloner)
      : FConvertor(AConvertor), FCloner(ACloner) {}
  ~TaeTrueTypeGlyphPaths() {
    // Waits for running fetches.
    std::unique_lock<std::shared_mutex> G(FCleanSRWLock);
  }
  TaeTrueTypeGlyphPaths(const TaeTrueTypeGlyphPaths&) = delete;
  TaeTrueTypeGlyphPaths& operator=(const TaeTrueTypeGlyphPaths&) = delete;

  std::unique_ptr<T> CreateOrCopyGlyphPathFromCache(const String& FontName, int32_t Size, int32_t CanvasDPI, bool Bold,
                                                    bool Italic, uint32_t GlyphIndex, bool Hinted) {
    FGettingThreadCount.fetch_add(1);
    TKey Key{{FontName, Size, uint8_t((Bold ? 1 : 0) | (Italic ? 2 : 0)), GlyphIndex, Hinted, CanvasDPI}, 0};
    Key.Hash = TGlyphIDEqualityComparer().GetHashCode(Key.ID);
    std::unique_ptr<T> Result;
    {
      std::shared_lock<std::shared_mutex> Shared(FCleanSRWLock);
      TWrap* Entry = nullptr;
      {
        std::lock_guard<std::mutex> G(FLock);
        if (auto It = FGlyphCache.find(Key); It != FGlyphCache.end()) Entry = It->second.get();
      }
      std::unique_ptr<TWrap> Dropped;
      if (Entry) {
        FCacheHits.fetch_add(1, std::memory_order_relaxed);
      } else {
        FCacheMisses.fetch_add(1, std::memory_order_relaxed);
        auto New = std::make_unique<TWrap>(FConvertor(Key.ID));
        std::lock_guard<std::mutex> G(FLock);
        auto [It, Added] = FGlyphCache.try_emplace(Key, nullptr);
        if (Added) {
          It->second = std::move(New);
          FCacheCountLocal.fetch_add(1);
        } else {
          FCacheCreateCollisions.fetch_add(1, std::memory_order_relaxed);
          Dropped = std::move(New);
        }
        Entry = It->second.get();
      }
      // Entries leave the dictionary only under the exclusive lock, so Entry stays valid.
      Entry->FLastAccess.store(FLastAccessStamp.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
      Result = FCloner(*Entry->FPathData);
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
    std::vector<std::unique_ptr<TWrap>> Extracted;
    {
      std::unique_lock<std::shared_mutex> Exclusive(FCleanSRWLock);
      std::lock_guard<std::mutex> G(FLock);
      if (int64_t(FGlyphCache.size()) < Threshold) return;
      FCacheCountLocal.store(TrimTo);
      std::vector<std::pair<int64_t, typename TMap::iterator>> Pairs;
      Pairs.reserve(FGlyphCache.size());
      for (auto It = FGlyphCache.begin(); It != FGlyphCache.end(); ++It)
        Pairs.emplace_back(It->second->FLastAccess.load(std::memory_order_relaxed), It);
      std::sort(Pairs.begin(), Pairs.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
      size_t Remove = Pairs.size() - size_t(TrimTo);
      Extracted.reserve(Remove);
      for (size_t I = 0; I < Remove; ++I) {
        Extracted.push_back(std::move(Pairs[I].second->second));
        FGlyphCache.erase(Pairs[I].second);
      }
      FCacheCountLocal.store(int64_t(FGlyphCache.size()));
    }
    // Extracted frees the entries here, outside the locks.
  }

  void Clear() {
    TMap Old;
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
  using TWrap = TaeTTFConvertedPathCacheWrap<T>;
  // The key with its hash, computed once per fetch for both the lookup and the insertion.
  struct TKey {
    TaeTrueTypeGlyphID ID;
    uint32_t Hash;
  };
  struct TKeyHash {
    size_t operator()(const TKey& K) const noexcept { return K.Hash; }
  };
  struct TKeyEqual {
    bool operator()(const TKey& L, const TKey& R) const noexcept {
      return L.Hash == R.Hash && TGlyphIDEqualityComparer().Equals(L.ID, R.ID);
    }
  };
  using TMap = std::unordered_map<TKey, std::unique_ptr<TWrap>, TKeyHash, TKeyEqual>;

  // Each on a cache line of its own: fetches on many threads change them all the time.
  alignas(64) std::atomic<int64_t> FGettingThreadCount{0};
  alignas(64) std::atomic<int64_t> FLastAccessStamp{0};
  alignas(64) std::atomic<int64_t> FCacheHits{0};
  std::atomic<int64_t> FCacheMisses{0}, FCacheCreateCollisions{0};
  alignas(64) std::atomic<int64_t> FCacheCountLocal{0};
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
