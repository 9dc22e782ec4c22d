// Window thumbnails through the desktop compositor. No compositor service on Linux offers
// them (DwmServicesAvailable is false), so UpdateDwmThumbnail answers -1 and registers
// nothing, and callers fall back to paint-buffer previews.
#pragma once

#include <cstdint>

#include "System.Types.h"

class TControl;
class TCommonCustomForm;

// A registered thumbnail; 0 = none.
using HTHUMBNAIL = uint64_t;

// 0: placed; 1: nothing of it visible (unregistered); -1: no composition or the registration
// failed (unregistered).
int32_t UpdateDwmThumbnail(HTHUMBNAIL& Thumbnail, TControl* Layout, TControl* SourceControl,
                           TCommonCustomForm* SourceForm, uint64_t SourceWindow, const TRect& SourceRect,
                           bool ClipToVisible);
// The same with the source control's own form and its native window.
int32_t UpdateDwmThumbnailOfControl(HTHUMBNAIL& Thumbnail, TControl* Layout, TControl* SourceControl,
                                    const TRect& SourceRect, bool ClipToVisible);
// Unregisters a registered thumbnail and clears the handle.
void ReleaseDwmThumbnail(HTHUMBNAIL& Thumbnail);
