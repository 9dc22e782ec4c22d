#include "KV.BitmapFromFile.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libexif/exif-log.h>

#include <cstdarg>

#include <algorithm>
#include <cstring>
#include <memory>

#include "KV.Bitmap.h"
#include "KV.BitmapFromMediaDetailFFmpeg.h"
#include "KV.FileUtils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

namespace {

// The picture files the bitmap decodes itself. GIF and PNG files may be animated: they take
// the frame grab, which reads their first frame as a video's.
bool IsStillPictureFile(const String& ExtLower) {
  static const char16_t* const Pictures[] = {u".bmp", u".jpg", u".jpeg", u".tif", u".ico"};
  return std::any_of(std::begin(Pictures), std::end(Pictures), [&](const char16_t* E) { return ExtLower == E; });
}

bool LoadPicture(const String& FileName, TkvBitmap& Bitmap) {
  try {
    return Bitmap.LoadFromFile(FileName);
  } catch (...) {
    // A picture that does not decode is tried as media.
    return false;
  }
}

struct TExifDataDeleter {
  void operator()(ExifData* D) const { exif_data_unref(D); }
};
struct TExifLoaderDeleter {
  void operator()(ExifLoader* L) const { exif_loader_unref(L); }
};
struct TExifLogDeleter {
  void operator()(ExifLog* L) const { exif_log_unref(L); }
};

// The library reads on past what it finds wrong (an entry count beyond the block, an offset
// out of range) and only says so in its log: any such report makes the data unreadable.
void NoteExifError(ExifLog*, ExifLogCode Code, const char*, const char*, va_list, void* Data) {
  if (Code == EXIF_LOG_CODE_CORRUPT_DATA || Code == EXIF_LOG_CODE_NO_MEMORY) *static_cast<bool*>(Data) = true;
}

// The orientation value of IFD 0, or 0 when there is none. The block is parsed without the
// library's corrections, which could add entries the file does not have.
int ExifOrientationValue(const String& FileName) {
  bool Failed = false;
  std::unique_ptr<ExifLog, TExifLogDeleter> Log(exif_log_new());
  if (!Log) return 0;
  exif_log_set_func(Log.get(), NoteExifError, &Failed);
  std::unique_ptr<ExifLoader, TExifLoaderDeleter> Loader(exif_loader_new());
  if (!Loader) return 0;
  exif_loader_log(Loader.get(), Log.get());
  exif_loader_write_file(Loader.get(), UTF16ToUTF8(FileName).c_str());
  const unsigned char* Buf = nullptr;
  unsigned int Size = 0;
  exif_loader_get_buf(Loader.get(), &Buf, &Size);
  if (!Buf || Size == 0) return 0;
  std::unique_ptr<ExifData, TExifDataDeleter> Data(exif_data_new());
  if (!Data) return 0;
  exif_data_unset_option(Data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(Data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_log(Data.get(), Log.get());
  exif_data_load_data(Data.get(), Buf, Size);
  if (Failed) return 0;
  ExifContent* Ifd0 = Data->ifd[EXIF_IFD_0];
  if (!Ifd0) return 0;
  ExifEntry* E = exif_content_get_entry(Ifd0, EXIF_TAG_ORIENTATION);
  if (!E || !E->data || E->components < 1) return 0;
  const ExifByteOrder Order = exif_data_get_byte_order(Data.get());
  if (E->format != EXIF_FORMAT_SHORT || E->size < 2) return 0;
  return exif_get_short(E->data, Order);
}

// Turns Bitmap clockwise by a right angle (90, 180 or -90), pixel for pixel: the picture the
// bitmap's general rotation gives at these angles, without filtering every pixel. The turn
// goes in tiles so that the column reads stay in the cache.
void TurnRightAngle(TkvBitmap& Bitmap, int32_t Angle) {
  const int32_t W = Bitmap.Width(), H = Bitmap.Height();
  const bool Swap = Angle != 180;
  const int32_t DW = Swap ? H : W, DH = Swap ? W : H;
  std::unique_ptr<TkvBitmap> T = TkvBitmap::CreateSameBitmap(Bitmap);
  T->SetSize(DW, DH);
  TBitmapData S, D;
  if (!Bitmap.Map(TMapAccess::Read, S)) return;
  bool Done = false;
  if (S.BytesPerPixel() == 4 && T->Map(TMapAccess::Write, D)) {
    if (D.BytesPerPixel() == 4) {
      constexpr int32_t Tile = 64;
      for (int32_t Y0 = 0; Y0 < DH; Y0 += Tile)
        for (int32_t X0 = 0; X0 < DW; X0 += Tile)
          for (int32_t Y = Y0; Y < std::min(Y0 + Tile, DH); ++Y) {
            auto* Row = static_cast<uint32_t*>(D.GetPixelAddr(0, Y));
            for (int32_t X = X0; X < std::min(X0 + Tile, DW); ++X) {
              // The source pixel that lands on (X, Y).
              int32_t SX, SY;
              if (Angle == 90) {
                SX = Y, SY = H - 1 - X;
              } else if (Angle == -90) {
                SX = W - 1 - Y, SY = X;
              } else {
                SX = W - 1 - X, SY = H - 1 - Y;
              }
              std::memcpy(&Row[X], S.GetPixelAddr(SX, SY), 4);
            }
          }
      Done = true;
    }
    T->Unmap(D);
  }
  Bitmap.Unmap(S);
  // Pixels of another size take the general rotation.
  if (Done)
    Bitmap.Assign(T.get());
  else
    Bitmap.Rotate(float(Angle));
}

}  // namespace

bool ReadExifOrientation(const String& FileName, int32_t& Angle, bool& Mirror) {
  Angle = 0;
  Mirror = false;
  int Value = 0;
  try {
    Value = ExifOrientationValue(FileName);
  } catch (...) {
    return false;
  }
  switch (Value) {
    case 2: Mirror = true; break;
    case 3: Angle = 180; break;
    case 4: Angle = 180, Mirror = true; break;
    case 5: Angle = 90, Mirror = true; break;
    case 6: Angle = 90; break;
    case 7: Angle = -90, Mirror = true; break;
    case 8: Angle = -90; break;
    default: return false;
  }
  return true;
}

void BitmapFromFile(const String& FileName, TkvBitmap& Bitmap, int32_t MaxWidth, int32_t MaxHeight,
                    TkvVideoAlphaChannelMode AlphaChannelMode, int64_t Position, TkvMediaDetailInfo* MediaDetailInfo) {
  if (MediaDetailInfo) *MediaDetailInfo = TkvMediaDetailInfo();
  MaxWidth = std::min(MaxWidth, kvMaxBitmapFromFileWidth);
  MaxHeight = std::min(MaxHeight, kvMaxBitmapFromFileHeight);
  auto Blank = [&] {
    Bitmap.SetSize(std::max(MaxWidth, 0), std::max(MaxHeight, 0));
    Bitmap.Clear(TAlphaColor(0));
  };
  const String Name = ResolveLinkOrAlias(FileName, true);
  if (Name.empty() || !FileOrFolderExists(Name)) {
    Blank();
    return;
  }
  const String Ext = LowerCase(ExtractFileExt(Name));
  bool Loaded = false;
  if (IsStillPictureFile(Ext) && LoadPicture(Name, Bitmap)) {
    Loaded = true;
    if (Ext == u".jpg" || Ext == u".jpeg") {
      int32_t Angle;
      bool Mirror;
      ReadExifOrientation(Name, Angle, Mirror);
      if (Angle != 0) TurnRightAngle(Bitmap, Angle);
      if (Mirror) Bitmap.FlipHorizontal();
    }
  }
  if (!Loaded) {
    // A file the grab accepts but that gives no picture (sound alone, a frame of no size) is
    // not loaded either: the caller's old pixels must not stand for it.
    Bitmap.SetSize(0, 0);
    try {
      Loaded = BitmapFromMediaFile(Name, Position, &Bitmap, AlphaChannelMode, MediaDetailInfo) && !Bitmap.IsEmpty();
    } catch (...) {
      Loaded = false;
    }
  }
  if (!Loaded) {
    Blank();
    return;
  }
  if (MediaDetailInfo) {
    MediaDetailInfo->Width = Bitmap.Width() / (AlphaChannelMode == acmSideBySide ? 2 : 1);
    MediaDetailInfo->Height = Bitmap.Height() / (AlphaChannelMode == acmTopToBottom ? 2 : 1);
  }
  if (MaxWidth != 0 || MaxHeight != 0)
    Bitmap.ResizeMaintainScale(MaxWidth, MaxHeight);
  else if (Bitmap.Width() > kvMaxBitmapFromFileWidth || Bitmap.Height() > kvMaxBitmapFromFileHeight)
    Bitmap.ResizeMaintainScale(kvMaxBitmapFromFileWidth, kvMaxBitmapFromFileHeight);
}
