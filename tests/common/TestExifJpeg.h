// Test support: JPEG files with an EXIF orientation, encoded by the bitmap layer and given an
// APP1 block right after the start-of-image marker that holds one IFD 0 entry, tag 0x0112.
#pragma once

#include <cstdint>
#include <string>

#include "KV.Bitmap.h"
#include "System.Classes.h"

namespace lmrtest {

// The APP1 segment (marker, length, "Exif\0\0", TIFF header, IFD 0 with the orientation as a
// SHORT), little-endian ("II") or big-endian ("MM").
inline std::string ExifOrientationSegment(uint16_t Orientation, bool BigEndian = false) {
  std::string T;
  auto Put16 = [&](uint16_t V) {
    if (BigEndian) {
      T.push_back(char(V >> 8)), T.push_back(char(V & 0xFF));
    } else {
      T.push_back(char(V & 0xFF)), T.push_back(char(V >> 8));
    }
  };
  auto Put32 = [&](uint32_t V) {
    if (BigEndian) {
      Put16(uint16_t(V >> 16)), Put16(uint16_t(V & 0xFFFF));
    } else {
      Put16(uint16_t(V & 0xFFFF)), Put16(uint16_t(V >> 16));
    }
  };
  T += BigEndian ? "MM" : "II";
  Put16(42);
  Put32(8);  // IFD 0 follows the header
  Put16(1);  // one entry
  Put16(0x0112);
  Put16(3);  // SHORT
  Put32(1);
  Put16(Orientation);
  Put16(0);  // the value's padding to four bytes
  Put32(0);  // no next IFD
  const std::string Body = std::string("Exif\0\0", 6) + T;
  const size_t Len = Body.size() + 2;
  return std::string("\xFF\xE1", 2) + char(Len >> 8) + char(Len & 0xFF) + Body;
}

// The JPEG encoding of Bitmap.
inline std::string JpegBytes(TkvBitmap& Bitmap) {
  TMemoryStream M;
  Bitmap.SaveToStream(M, u".jpg");
  return std::string(static_cast<const char*>(M.Memory()), size_t(M.Size()));
}

// Jpeg (starting with FF D8) with Segment inserted after its start-of-image marker.
inline std::string InsertAfterSOI(const std::string& Jpeg, const std::string& Segment) {
  return Jpeg.substr(0, 2) + Segment + Jpeg.substr(2);
}

}  // namespace lmrtest
