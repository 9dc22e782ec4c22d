#include "KV.AdvEditTrueTypeGlyphs.Linux.h"

#include <cmath>
#include <cstring>
#include <thread>

#include "KV.AdvEditAttributes.h"
#include "System.Math.h"
#include "Text.Faces.h"

namespace {

// Equal names, compared as bytes (char16_t's traits compare unit by unit).
bool SameName(std::u16string_view A, std::u16string_view B) noexcept {
  return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(char16_t)) == 0;
}

// The reader locks alive, by id: a thread's slots are handed back at its exit only to a lock
// that still exists. Guarded by LiveLock; never freed.
std::mutex LiveLock;
auto* Live = new std::unordered_map<uint64_t, TaeGlyphCacheReaders*>();
std::atomic<uint64_t> NextReadersId{1};

}  // namespace

const TaeGlyphCacheFontName& GlyphCacheFontName(std::u16string_view Name) {
  // Most fetches name the font the thread named last.
  thread_local const TaeGlyphCacheFontName* Last = nullptr;
  if (Last && SameName(Last->Name, Name)) return *Last;
  static std::mutex Lock;
  // Guarded by Lock; the names are never freed.
  static auto* Names = new std::unordered_map<String, std::unique_ptr<TaeGlyphCacheFontName>>();
  std::lock_guard<std::mutex> G(Lock);
  auto [It, Added] = Names->try_emplace(String(Name));
  if (Added) {
    It->second = std::make_unique<TaeGlyphCacheFontName>();
    It->second->Name = It->first;
    It->second->Hash = HashLittle(Name.data(), Name.size() * sizeof(char16_t), 0);
  }
  Last = It->second.get();
  return *Last;
}

// The slots a thread holds, handed back when it ends.
struct TaeGlyphCacheThreadSlots {
  std::vector<std::pair<uint64_t, TaeGlyphCacheReaders::TSlot*>> Slots;
  ~TaeGlyphCacheThreadSlots() {
    std::lock_guard<std::mutex> G(LiveLock);
    for (auto [Id, Slot] : Slots)
      if (auto It = Live->find(Id); It != Live->end()) It->second->ReleaseSlot(*Slot);
  }
};

TaeGlyphCacheReaders::TaeGlyphCacheReaders() : FId(NextReadersId.fetch_add(1)) {
  std::lock_guard<std::mutex> G(LiveLock);
  Live->emplace(FId, this);
}

TaeGlyphCacheReaders::~TaeGlyphCacheReaders() {
  {
    std::lock_guard<std::mutex> G(LiveLock);
    Live->erase(FId);
  }
  for (TSlot* S = FSlots.load(std::memory_order_relaxed); S;) delete std::exchange(S, S->Next);
}

TaeGlyphCacheReaders::TSlot& TaeGlyphCacheReaders::RegisterThread() {
  thread_local TaeGlyphCacheThreadSlots Held;
  for (auto [Id, Slot] : Held.Slots)
    if (Id == FId) return *Slot;
  TSlot* Slot = nullptr;
  {
    std::lock_guard<std::mutex> G(FSlotLock);
    for (TSlot* S = FSlots.load(std::memory_order_relaxed); S && !Slot; S = S->Next)
      if (!S->Taken) Slot = S;
    if (!Slot) {
      Slot = new TSlot;
      Slot->Next = FSlots.load(std::memory_order_relaxed);
      // Sequentially consistent with the writer's look at the list: a writer that does not
      // see the new slot is seen by the slot's first read.
      FSlots.store(Slot, std::memory_order_seq_cst);
    }
    Slot->Taken = true;
  }
  Held.Slots.emplace_back(FId, Slot);
  return *Slot;
}

void TaeGlyphCacheReaders::ReleaseSlot(TSlot& S) {
  std::lock_guard<std::mutex> G(FSlotLock);
  S.Taken = false;
}

void TaeGlyphCacheReaders::EnterWrite() {
  FWriterLock.lock();
  FWriting.store(true, std::memory_order_seq_cst);
  for (TSlot* S = FSlots.load(std::memory_order_seq_cst); S; S = S->Next)
    while (S->Reading.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

void TaeGlyphCacheReaders::LeaveWrite() {
  FWriting.store(false, std::memory_order_release);
  FWriterLock.unlock();
}

int64_t TaeGlyphCacheReaders::Hits() const {
  std::lock_guard<std::mutex> G(FSlotLock);
  int64_t Sum = 0;
  for (TSlot* S = FSlots.load(std::memory_order_relaxed); S; S = S->Next)
    Sum += S->Hits.load(std::memory_order_relaxed);
  return Sum;
}

bool TrueTypeGlyphSource(const TaeTrueTypeGlyphID& Key, const TTextFontFile*& File, int32_t& PixelSize,
                         TTextOutlineOptions& Options) {
  // Runs ask for many glyphs of one font in a row: each thread keeps its last match.
  thread_local String LastName;
  thread_local uint8_t LastStyles = 0xFF;
  thread_local TTextMatch Last;
  if (Key.Styles != LastStyles || !SameName(Key.Name, LastName)) {
    Last = TTextFaces::Match(Key.Name, (Key.Styles & 1) != 0, (Key.Styles & 2) != 0);
    LastName = Key.Name;
    LastStyles = Key.Styles;
  }
  if (!Last.File) return false;
  File = Last.File.get();
  // And its last pixel size, which takes a division to work out.
  thread_local int32_t LastSize = 0, LastDPI = 0, LastPixelSize = TextPixelSize(0, 0);
  if (Key.Size != LastSize || Key.CanvasDPI != LastDPI) [[unlikely]] {
    LastPixelSize = TextPixelSize(Key.Size, Key.CanvasDPI);
    LastSize = Key.Size;
    LastDPI = Key.CanvasDPI;
  }
  PixelSize = LastPixelSize;
  Options = {Key.Hinted, Last.SyntheticBold, Last.SyntheticOblique};
  return true;
}

bool FetchTrueTypeGlyphOutline(const TaeTrueTypeGlyphID& Key, TTextOutlineSink& Sink) {
  const TTextFontFile* File;
  int32_t PixelSize;
  TTextOutlineOptions Options;
  return TrueTypeGlyphSource(Key, File, PixelSize, Options) &&
         DecomposeGlyph(*File, PixelSize, Key.GlyphIndex, Options, Sink);
}

int32_t TrueTypeGlyphSize(const TaeTextAttributes& Attributes) {
  int32_t Size = int32_t(Round(double(Attributes.SizeScaled())));
  if (Attributes.IsSuperscript() || Attributes.IsSubscript()) Size = MulDiv(Size, 65, 100);
  return Size;
}
