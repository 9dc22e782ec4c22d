// Facts and poster frames of media files, and the disc id and readable title of a DVD.
#pragma once

#include <cstdint>

#include "KV.MediaDetailInfoTypes.h"
#include "KV.VideoAlphaChannelTypes.h"
#include "System.h"

class TkvBitmap;

// The file's details into MediaDetailInfo (may be nil; zeroed first) and, when Bitmap is
// given, a representative frame: at StartPos (100-ns units), or for -1 at half the duration
// (but at least 8 s before the end), stepping 2 s at a time while the picture is nearly uniform
// (over 85 % of it within 16 luminance levels). False for a file that cannot be read, has
// neither video nor audio only, or whose frame has a side above the texture limit (the bitmap is
// then untouched); a frame that cannot be decoded leaves a blank bitmap of the video's size.
// Any thread; each call has its own player.
bool BitmapFromMediaFile(const String& FileName, int64_t StartPos, TkvBitmap* Bitmap,
                         TkvVideoAlphaChannelMode AlphaChannelMode, TkvMediaDetailInfo* MediaDetailInfo);

// The 32-character disc id of the DVD-Video in Drive: a device path (its mounted VIDEO_TS
// folder when it is mounted, else the disc read directly), a disc image, or a folder that
// holds a VIDEO_TS folder. Empty when there is no readable DVD-Video. Never raises.
String GetDVDDiscID(const String& Drive);

// A volume label made readable: "_" becomes a blank, a trailing "(...)" that starts at the
// first "(" goes, and the ends are trimmed ("MY_MOVIE_(DISC_1)" gives "MY MOVIE").
String CleanDVDVolumeName(const String& Name);
