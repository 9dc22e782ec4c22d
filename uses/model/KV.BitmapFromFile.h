// Pictures and frames of media files as bitmaps: a picture file is decoded by the bitmap's
// codecs and, when it is a JPEG photograph, turned upright by its EXIF orientation; anything
// else (videos, audio, GIF and PNG files, which may be animated, and pictures that fail to
// decode) gets a frame grab; the result is fitted within a size of at most 1920 x 1080.
#pragma once

#include <cstdint>

#include "KV.MediaDetailInfoTypes.h"
#include "KV.VideoAlphaChannelTypes.h"
#include "System.h"

class TkvBitmap;

// The largest picture that becomes a texture unless the caller asks for less.
inline constexpr int32_t kvMaxBitmapFromFileWidth = 1920;
inline constexpr int32_t kvMaxBitmapFromFileHeight = 1080;

// FileName into Bitmap. MaxWidth and MaxHeight are capped at 1920 x 1080; when either is not
// 0 the picture is fitted within them keeping its aspect ratio, else only a picture larger
// than 1920 x 1080 is fitted within that. A ".lnk" name stands for its target. A missing
// file, or one that neither decodes nor grabs, gives a MaxWidth x MaxHeight bitmap of colour
// 0. Position (100-ns units, -1: the grab chooses) and AlphaChannelMode go to the frame grab;
// MediaDetailInfo (may be nil) is zeroed and receives the details, its width and height the
// picture's before the fit (halved for packed alpha). Never raises for a bad file.
void BitmapFromFile(const String& FileName, TkvBitmap& Bitmap, int32_t MaxWidth, int32_t MaxHeight,
                    TkvVideoAlphaChannelMode AlphaChannelMode, int64_t Position, TkvMediaDetailInfo* MediaDetailInfo);

// The EXIF orientation of a picture file (tag 0x0112 of IFD 0): the clockwise angle (0, 90,
// 180 or -90) and whether the picture is mirrored after turning. False, with 0 and no
// mirror, for orientation 1, a value out of range, no EXIF data or data that cannot be read.
bool ReadExifOrientation(const String& FileName, int32_t& Angle, bool& Mirror);
