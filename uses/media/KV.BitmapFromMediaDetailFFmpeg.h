// Facts and poster frames of media files, and the disc id and readable title of a DVD.
#pragma once

#include "System.h"

// The 32-character disc id of the DVD-Video in Drive: a device path (its mounted VIDEO_TS
// folder when it is mounted, else the disc read directly), a disc image, or a folder that
// holds a VIDEO_TS folder. Empty when there is no readable DVD-Video. Never raises.
String GetDVDDiscID(const String& Drive);

// A volume label made readable: "_" becomes a blank, a trailing "(...)" that starts at the
// first "(" goes, and the ends are trimmed ("MY_MOVIE_(DISC_1)" gives "MY MOVIE").
String CleanDVDVolumeName(const String& Name);
