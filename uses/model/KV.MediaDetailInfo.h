// The details of a media file for the library loader and the helper program's media-detail
// job, through the global poster-frame cache.
#pragma once

#include <cstdint>

#include "KV.MediaDetailInfoTypes.h"
#include "KV.VideoAlphaChannelTypes.h"
#include "System.h"

// MediaDetailInfo of FileName (the media item UID):
// - LoadBitmap: the file is loaded as BitmapFromFile loads it (a picture's size, or the
//   details and a frame grab of media), automatic alpha, the grab's own position; nothing is
//   stored;
// - else InfoOnly: from the stored poster frame's name, else from the media without a frame;
// - else: as GetPosterFrame gives them, storing a poster frame on the way when none exists.
void LoadMediaDetailInfo(TkvMediaDetailInfo& MediaDetailInfo, const String& FileName, const String& UID,
                         int64_t StartPos, TkvVideoAlphaChannelMode AlphaChannelMode, bool LoadBitmap, bool InfoOnly);
