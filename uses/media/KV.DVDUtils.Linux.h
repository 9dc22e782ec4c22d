// The removable-media prompt guard. Linux desktops have no common switch for their own
// removable-media prompts, and the user's desktop settings are not the program's to change, so
// the guard registers nothing; AllowAutoPlay still answers which content it would cancel.
#pragma once

#include <cstdint>

#include "System.h"

class TAutoPlayInhibitor : public TInterfacedObject {
 public:
  static constexpr int32_t S_OK_ = 0;
  static constexpr int32_t S_FALSE_ = 1;

  TAutoPlayInhibitor() = default;
  // Nothing was registered, so there is nothing to revoke.
  void Disconnect() {}
  // S_FALSE_ (cancel) for autorun, audio CD, DVD movie, blank CD or DVD, unknown content,
  // pictures, music or video; else S_OK_.
  int32_t AllowAutoPlay(void* Wnd, uint32_t ContentType, const String& Label, uint32_t SerialNumber);
};
