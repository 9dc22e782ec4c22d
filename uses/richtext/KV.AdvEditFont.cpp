/*
 * Makes the font list on first use and copies it out under a lock.
 */
#include "KV.AdvEditFont.h"

#include <memory>
#include <mutex>
#include <vector>

#include "Text.Faces.h"

namespace {

// Lock guards List.
struct TFontListState {
  std::mutex Lock;
  std::unique_ptr<std::vector<String>> List;
  std::atomic<int32_t> Version{0};
};

TFontListState& State() {
  static TFontListState S;
  return S;
}

}  // namespace

void TaeFontEnumerator::GetValidFonts(TStrings& Dest) {
  TFontListState& S = State();
  std::lock_guard<std::mutex> G(S.Lock);
  // If ValidFamilies throws, List stays null and the next call tries again.
  if (!S.List) S.List = std::make_unique<std::vector<String>>(TTextFaces::ValidFamilies());
  Dest.BeginUpdate();
  try {
    Dest.Clear();
    for (const String& F : *S.List) Dest.Add(F);
  } catch (...) {
    Dest.EndUpdate();
    throw;
  }
  Dest.EndUpdate();
}

int32_t TaeFontEnumerator::GetVersion() noexcept { return State().Version.load(std::memory_order_acquire); }

void TaeFontEnumerator::Reset() {
  TFontListState& S = State();
  {
    std::lock_guard<std::mutex> G(S.Lock);
    S.List.reset();
  }
  // Raised only after the list is gone: a holder that sees the new version then cannot copy the
  // old list.
  S.Version.fetch_add(1, std::memory_order_acq_rel);
}
