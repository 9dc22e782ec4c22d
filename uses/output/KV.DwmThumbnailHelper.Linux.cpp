#include "KV.DwmThumbnailHelper.Linux.h"

void ReleaseDwmThumbnail(HTHUMBNAIL& Thumbnail) {
  // Nothing is ever registered: only the handle is cleared.
  Thumbnail = 0;
}

int32_t UpdateDwmThumbnail(HTHUMBNAIL& Thumbnail, TControl* /*Layout*/, TControl* /*SourceControl*/,
                           TCommonCustomForm* /*SourceForm*/, uint64_t /*SourceWindow*/, const TRect& /*SourceRect*/,
                           bool /*ClipToVisible*/) {
  // No compositor service mirrors a window here (DwmServicesAvailable is false on this
  // platform): composition counts as off, and nothing stays registered.
  ReleaseDwmThumbnail(Thumbnail);
  return -1;
}

int32_t UpdateDwmThumbnailOfControl(HTHUMBNAIL& Thumbnail, TControl* Layout, TControl* SourceControl,
                                    const TRect& SourceRect, bool ClipToVisible) {
  return UpdateDwmThumbnail(Thumbnail, Layout, SourceControl, nullptr, 0, SourceRect, ClipToVisible);
}
