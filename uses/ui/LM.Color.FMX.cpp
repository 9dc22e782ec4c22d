/*
 * Keeps short colour lists with the newest entry first, and holds the one callback that tells
 * where the web pages are.
 */
#include "LM.Color.FMX.h"

#include <cassert>

namespace {

// A local static is built on first use, so registration does not depend on initialisation order.
TkvColorPickerWebFolderFunc& WebFolderFunc() {
  static TkvColorPickerWebFolderFunc Func;
  return Func;
}

}  // namespace

TAlphaColor TkvColorList::Get(int32_t Index) const {
  assert(Index >= 0 && Index < Count() && "colour list index out of range");
  return FItems[size_t(Index)];
}

void TkvColorList::Put(int32_t Index, TAlphaColor Value) {
  assert(Index >= 0 && Index < Count() && "colour list index out of range");
  FItems[size_t(Index)] = Value;
}

void TkvColorList::AddColor(TAlphaColor Value) {
  FItems.insert(FItems.begin(), Value);
  // A negative limit means no limit. With limit 8, a ninth colour drops the oldest.
  if (FLimit >= 0 && Count() > FLimit) FItems.resize(size_t(FLimit));
}

void RegisterColorPickerWebFolder(TkvColorPickerWebFolderFunc Func) { WebFolderFunc() = std::move(Func); }

String ColorPickerWebFolder() { return WebFolderFunc() ? WebFolderFunc()() : String(); }
