/*
 * Chooses between a direct load of the file and the global poster-frame cache. LoadBitmap is
 * tested first and so overrides InfoOnly.
 */
#include "KV.MediaDetailInfo.h"

#include <memory>

#include "KV.Bitmap.h"
#include "KV.BitmapFromFile.h"
#include "KV.PosterFrames.h"

void LoadMediaDetailInfo(TkvMediaDetailInfo& MediaDetailInfo, const String& FileName, const String& UID,
                         int64_t StartPos, TkvVideoAlphaChannelMode AlphaChannelMode, bool LoadBitmap, bool InfoOnly) {
  if (LoadBitmap) {
    // BitmapFromFile needs a target, but only the details leave this function; the pixels are
    // freed on return.
    std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(btSafe);
    BitmapFromFile(FileName, *B, 0, 0, acmAuto, -1, &MediaDetailInfo);
  } else if (InfoOnly) {
    GlobalPosterFrames().GetMediaDetailInfo(MediaDetailInfo, FileName, UID, AlphaChannelMode);
  } else {
    std::unique_ptr<TkvBitmap> B = TkvBitmap::CreateBitmap(btSafe);
    B->SetWantIsTransparent(true);
    GlobalPosterFrames().GetPosterFrame(FileName, UID, StartPos, B, AlphaChannelMode, &MediaDetailInfo);
  }
}
