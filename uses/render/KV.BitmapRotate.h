// Nearest-neighbour rotation of pixel views by whole degrees, in 16.15 fixed point: the
// gradient painter turns pictures painted at an off-grid angle into place with it.
#pragma once

#include <cstdint>

#include "KV.BitmapTypes.h"

// Turns Src by Angle degrees about its centre into Dest. Without Crop, Dest is centred on
// Src (a smaller Dest shows the middle of the turned picture, a larger one leaves a
// border); with Crop the whole of Src is scaled onto Dest. Dest pixels whose source lies
// outside Src are left as they are; each copied pixel is BytesPerPixel bytes of Src (both
// views are expected to share a format). Nothing happens when either view is empty.
void RotateBitmapData(const TkvBitmapData& Dest, const TkvBitmapData& Src, int32_t Angle, bool Crop) noexcept;
