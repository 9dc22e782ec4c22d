/*
 * Fills a bitmap from picture planes by one of two routes, chosen in ConvertVideoPlanesToBitmap.
 * An ordinary picture goes through the scaler at unchanged size; one with packed alpha is merged
 * pixel by pixel, with a detour through a temporary bitmap when its format is neither BGRA nor
 * BGR24. The texture and bitmap entry points describe their source as a single borrowed plane, so
 * the source stays locked or mapped until the conversion returns. A bitmap that cannot be mapped,
 * or a missing scaler, ends the conversion without an error.
 */
#include "KV.VideoFrameBitmap.h"

#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "KV.Bitmap.h"
#include "KV.BitmapTypes.h"

namespace {

// The planes scaled at W × H into Bitmap (resized to that), premultiplied when asked.
void PlainConversion(const TkvVideoPlanes& Planes, int32_t SrcFormat, TkvBitmap* Bitmap, int32_t W, int32_t H,
                     bool Premultiply) {
  if (!Bitmap || W <= 0 || H <= 0) return;
  Bitmap->SetSize(W, H);
  const int32_t DstFormat = PixelFormatToAVPixelFormat(Bitmap->PixelFormat());
  // Checked before Map, so this early return leaves nothing to unmap.
  if (DstFormat == AV_PIX_FMT_NONE) return;
  TBitmapData Data;
  if (!Bitmap->Map(TMapAccess::Write, Data)) return;
  // Source and destination sizes are equal, so the scaler changes the pixel format and brings
  // subsampled chroma up to full size.
  SwsContext* Ctx = sws_getContext(W, H, AVPixelFormat(SrcFormat), W, H, AVPixelFormat(DstFormat), SWS_BICUBLIN,
                                   nullptr, nullptr, nullptr);
  if (Ctx) {
    // The scaler's vector code may write past the end of a row whose width is no multiple
    // of 16 pixels (an 8 x 4 frame corrupted the heap behind the bitmap), so such frames
    // go through padded rows.
    const bool Padded = W % 16 != 0;
    // The pitch is rounded up to whole groups of 16 pixels: W = 20 gives RowBytes 80 and
    // PaddedPitch 2 × 64 = 128. Both count 4 bytes per pixel, so the bitmap's format has to be a
    // 32-bit one.
    const int32_t RowBytes = W * 4, PaddedPitch = ((W + 15) / 16) * 64;
    // One row more than the picture has, as room behind the last row.
    std::vector<uint8_t> Scratch(Padded ? size_t(PaddedPitch) * size_t(H + 1) : 0);
    uint8_t* const Dst[4] = {Padded ? Scratch.data() : static_cast<uint8_t*>(Data.Data), nullptr, nullptr, nullptr};
    const int DstStride[4] = {Padded ? PaddedPitch : Data.Pitch, 0, 0, 0};
    int SrcStride[8];
    for (int I = 0; I < 8; ++I) SrcStride[I] = Planes.LineSize[I];
    sws_scale(Ctx, Planes.Data, SrcStride, 0, H, Dst, DstStride);
    sws_freeContext(Ctx);
    // Just the RowBytes of real pixels are copied, so the padding never reaches the bitmap.
    if (Padded)
      for (int32_t Y = 0; Y < H; ++Y)
        std::memcpy(Data.GetScanline(Y), Scratch.data() + size_t(Y) * size_t(PaddedPitch), size_t(RowBytes));
    if (Premultiply) PremultiplyBitmapData(TkvBitmapData::Create(Data));
  }
  Bitmap->Unmap(Data);
}

// The colour picture times the red byte of the alpha picture, into premultiplied BGRA.
void PackedAlpha(const uint8_t* Src, int32_t L, int32_t PixelSize, TkvBitmap* Bitmap, int32_t W, int32_t H,
                 TkvVideoAlphaChannelMode Mode) {
  if (!Bitmap || !Src) return;
  // For 1920 × 1080 side by side, OW is 960 and the alpha starts 960 pixels to the right. An odd
  // size loses its last row or column: H = 1081 gives 540 colour rows, alpha from row 540, and row
  // 1080 unread.
  int32_t OW = W, OH = H, AlphaDX = 0, AlphaDY = 0;
  if (Mode == acmTopToBottom) {
    OH = H / 2;
    AlphaDY = H / 2;
  } else if (Mode == acmSideBySide) {
    OW = W / 2;
    AlphaDX = W / 2;
  }
  if (OW <= 0 || OH <= 0) return;
  Bitmap->SetSize(OW, OH);
  TBitmapData Data;
  if (!Bitmap->Map(TMapAccess::Write, Data)) return;
  for (int32_t Y = 0; Y < OH; ++Y) {
    const uint8_t* Colour = Src + int64_t(Y) * L;
    // Same place in the alpha picture. The 64-bit product keeps large offsets from overflowing and
    // also works with a negative L.
    const uint8_t* Alpha = Src + int64_t(Y + AlphaDY) * L + int64_t(AlphaDX) * PixelSize;
    uint8_t* Out = static_cast<uint8_t*>(Data.GetScanline(Y));
    for (int32_t X = 0; X < OW; ++X, Colour += PixelSize, Alpha += PixelSize, Out += 4) {
      const uint32_t A = Alpha[2];
      // Shifting by 8 stands in for dividing by 255: 255 × 255 = 65025 gives 254. The result never
      // exceeds A, as premultiplied colour requires.
      Out[0] = uint8_t((Colour[0] * A) >> 8);
      Out[1] = uint8_t((Colour[1] * A) >> 8);
      Out[2] = uint8_t((Colour[2] * A) >> 8);
      Out[3] = uint8_t(A);
    }
  }
  Bitmap->Unmap(Data);
}

}  // namespace

void ConvertVideoPlanesToBitmap(const TkvVideoPlanes& Planes, int32_t SrcFormat, TkvBitmap* Bitmap, int32_t W,
                                int32_t H, bool /*NativeAlpha*/, TkvVideoAlphaChannelMode AlphaChannelMode,
                                bool AlphaRasterize, bool Premultiply) {
  // Premultiply matters on this route alone; the merged route premultiplies in any case.
  if (AlphaChannelMode == acmAuto || !AlphaRasterize) {
    PlainConversion(Planes, SrcFormat, Bitmap, W, H, Premultiply);
    return;
  }
  if (SrcFormat == AV_PIX_FMT_BGRA || SrcFormat == AV_PIX_FMT_BGR24) {
    PackedAlpha(Planes.Data[0], Planes.LineSize[0], SrcFormat == AV_PIX_FMT_BGRA ? 4 : 3, Bitmap, W, H,
                AlphaChannelMode);
    return;
  }
  // Another format: converted to BGRA first, then merged from there.
  auto Local = std::make_unique<TkvBitmap>(W, H);
  // Not premultiplied here, because PackedAlpha multiplies the colour itself and a second
  // multiplication would darken it.
  PlainConversion(Planes, SrcFormat, Local.get(), W, H, false);
  TBitmapData Data;
  if (!Local->Map(TMapAccess::Read, Data)) return;
  PackedAlpha(static_cast<const uint8_t*>(Data.Data), Data.Pitch, 4, Bitmap, W, H, AlphaChannelMode);
  Local->Unmap(Data);
}

bool VideoFrameToBitmap(const Ref<IkvTexture>& Texture, TkvBitmap* Bitmap, bool NativeAlpha,
                        TkvVideoAlphaChannelMode AlphaChannelMode, bool AlphaRasterize) {
  if (!Texture) return false;
  const Ref<IkvTextureLock> Lock = Texture->LockRect(nullptr, {tlfReadOnly, tlfNoSysLock});
  if (!Lock) return false;
  // Planes holds bare pointers into the locked texture, so Lock has to live until the conversion
  // is done.
  TkvVideoPlanes Planes;
  Planes.Data[0] = static_cast<const uint8_t*>(Lock->GetData());
  Planes.LineSize[0] = Lock->GetPitch();
  ConvertVideoPlanesToBitmap(Planes, AV_PIX_FMT_BGRA, Bitmap, int32_t(Texture->GetWidth()),
                             int32_t(Texture->GetHeight()), NativeAlpha, AlphaChannelMode, AlphaRasterize, false);
  return true;
}

// Dest must be another bitmap than Source, since it is resized and written while Source is still
// mapped.
void ExtractPackedAlpha(TkvBitmap& Source, TkvBitmap* Dest, TkvVideoAlphaChannelMode Mode) {
  TBitmapData Data;
  if (!Source.Map(TMapAccess::Read, Data)) return;
  TkvVideoPlanes Planes;
  Planes.Data[0] = static_cast<const uint8_t*>(Data.Data);
  Planes.LineSize[0] = Data.Pitch;
  ConvertVideoPlanesToBitmap(Planes, PixelFormatToAVPixelFormat(Source.PixelFormat()), Dest, Source.Width(),
                             Source.Height(), false, Mode, true, false);
  Source.Unmap(Data);
}
