// The class library's image codecs: BMP (our own reader and writer, run-length pictures
// included), PNG (libpng), JPEG (TurboJPEG, and libjpeg for the chroma subsamplings TurboJPEG
// cannot name), GIF (giflib; colours beyond 256 quantised by libimagequant) and TIFF (libtiff).
// PNG colours are converted only when the file states its gamma. Decoders fill a
// premultiplied-BGRA surface; encoders take premultiplied-BGRA pixels. Every size and offset
// read from a file is checked before it is used, and a damaged or cut-off file makes the
// call answer false; nothing is printed. All operations are reentrant and callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FMX.Surfaces.h"
#include "FMX.Types.h"
#include "System.Classes.h"

struct TBitmapCodecSaveParams {
  int32_t Quality = 90;  // JPEG quality 1..100
};

class TBitmapCodecManager {
 public:
  // Pictures wider or higher than this, or with more pixels than MaxPixels, are refused
  // before any pixel memory is reserved for them.
  static constexpr int32_t MaxSide = 1 << 18;
  static constexpr int64_t MaxPixels = int64_t(1) << 28;

  // The picture type of Header as a lower-case file extension with its dot (".png",
  // ".jpg", ".bmp", ".gif", ".tiff"), empty when the bytes belong to no type we read.
  static String TypeFromHeader(const uint8_t* Header, size_t Size) noexcept;
  // Whether Extension (".png", "png", a file name) names a format that can be written.
  static bool CodecExists(const String& Extension);

  // Decodes the picture held by [Data, Data + Size) into Bitmap. The type comes from the
  // content, or from FallbackExtension when the content matches none. A picture larger
  // than MaxSizeLimit on a side (0: no limit) is scaled down to fit, aspect kept.
  // False (Bitmap unchanged) on a damaged, cut-off, unknown or oversized picture.
  static bool LoadFromMemory(const uint8_t* Data, size_t Size, TBitmapSurface& Bitmap, int32_t MaxSizeLimit = 0,
                             const String& FallbackExtension = u"");
  // The rest of Stream from its position; the position ends after the bytes read.
  static bool LoadFromStream(TStream& Stream, TBitmapSurface& Bitmap, int32_t MaxSizeLimit = 0);
  // Type from the content, else from the file name's extension. False also when the file
  // cannot be opened.
  static bool LoadFromFile(const String& FileName, TBitmapSurface& Bitmap, int32_t MaxSizeLimit = 0);

  // Encodes Bitmap (BGRA premultiplied, any pitch) as Extension's format and writes it to
  // Stream. False for an unknown extension, an empty picture or a failing encoder; a
  // stream that raises passes its exception on.
  static bool SaveToStream(TStream& Stream, const TBitmapData& Bitmap, const String& Extension,
                           const TBitmapCodecSaveParams* SaveParams = nullptr);
  static bool SaveToFile(const String& FileName, const TBitmapData& Bitmap,
                         const TBitmapCodecSaveParams* SaveParams = nullptr);
  // The encoded bytes (empty on failure).
  static TBytes Encode(const TBitmapData& Bitmap, const String& Extension,
                       const TBitmapCodecSaveParams* SaveParams = nullptr);
};
