// Video frames into bitmaps: a frame held in a context texture, or the picture planes of
// a decoded frame, converted into a TkvBitmap through libswscale (SWS_BICUBLIN); a video
// carrying its alpha as a packed second picture (below or beside the colour) comes out
// as premultiplied BGRA of the colour picture's size, its alpha the red byte of the alpha
// picture. Stateless; runs on the caller's thread.
#pragma once

#include <cstdint>

#include "KV.Context.h"
#include "KV.VideoAlphaChannelTypes.h"

class TkvBitmap;

// The scaler's description of a picture: plane addresses and their line sizes (bytes per
// row, negative for bottom-up rows); a packed picture uses the first plane only.
struct TkvVideoPlanes {
  const uint8_t* Data[8] = {};
  int32_t LineSize[8] = {};
};

// The whole texture through a read-only lock, as BGRA; false without a texture or a lock.
// NativeAlpha is accepted and not used.
bool VideoFrameToBitmap(const Ref<IkvTexture>& Texture, TkvBitmap* Bitmap, bool NativeAlpha,
                        TkvVideoAlphaChannelMode AlphaChannelMode, bool AlphaRasterize);
// SrcFormat is an FFmpeg pixel format (AV_PIX_FMT_BGRA is 28, AV_PIX_FMT_BGR24 3).
// Without packed alpha (acmAuto) or without AlphaRasterize the planes are converted at
// W × H; otherwise the colour and alpha pictures are merged into premultiplied BGRA.
void ConvertVideoPlanesToBitmap(const TkvVideoPlanes& Planes, int32_t SrcFormat, TkvBitmap* Bitmap, int32_t W,
                                int32_t H, bool NativeAlpha, TkvVideoAlphaChannelMode AlphaChannelMode,
                                bool AlphaRasterize, bool Premultiply);
// Source's pixels with their packed alpha merged into Dest (the bitmap's ExtractPackedAlpha).
void ExtractPackedAlpha(TkvBitmap& Source, TkvBitmap* Dest, TkvVideoAlphaChannelMode Mode);
