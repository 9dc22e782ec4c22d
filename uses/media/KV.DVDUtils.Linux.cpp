/*
 * Answers a removable-media prompt by testing ContentType against a bit mask: 0x6 is cancelled,
 * 0x1 allowed.
 */
#include "KV.DVDUtils.Linux.h"

int32_t TAutoPlayInhibitor::AllowAutoPlay(void* /*Wnd*/, uint32_t ContentType, const String& /*Label*/,
                                          uint32_t /*SerialNumber*/) {
  constexpr uint32_t Cancelled = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200;
  return (ContentType & Cancelled) != 0 ? S_FALSE_ : S_OK_;
}
