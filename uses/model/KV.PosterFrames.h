// The cache of poster frames: the still picture that stands for a video, an audio file or an
// animated picture wherever it is not played, stored once per media uid as a picture file
// whose name also carries the media's details, so that both are read back without opening
// the media: uid + ".d=<duration>.w=<width>.h=<height>.v=<video streams>.a=<audio streams>
// .tv=<video codec>.ta=<audio codec>.pa=<audio profile>." + "png" (any pixel not opaque) or
// "jpg". Frames are made on worker threads and in several processes at once: a lock file per
// uid ("pf.<uid>.lck") serialises making and deleting; a frame gets its final name only by a
// rename, so readers need no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "KV.FileUtils.h"
#include "KV.MediaDetailInfoTypes.h"
#include "KV.VideoAlphaChannelTypes.h"
#include "System.h"

class TkvBitmap;

// The details of a poster-frame file name (without its folder): every "."-separated part
// "key=value" with one of the eight keys sets its field, the value read as a 64-bit integer
// (0 when it is not a number). True only when exactly eight such parts were counted; Info is
// changed only then.
bool ParsePosterFrameName(const String& Name, TkvMediaDetailInfo& Info);
// UID + the details part + "." + Extension (without its dot).
String PosterFrameFileName(const String& UID, const TkvMediaDetailInfo& Info, const String& Extension);

// Each operation exists twice: as a method that works in the instance's folder, and as a
// class operation with the folder as its first argument. With an empty folder nothing is
// cached: frames are neither read nor stored and lookups go to the media. Any thread.
class TkvPosterFrames {
 public:
  TkvPosterFrames() = default;
  TkvPosterFrames(const TkvPosterFrames&) = delete;
  TkvPosterFrames& operator=(const TkvPosterFrames&) = delete;

  // The cache folder (ends in '/'; empty for none). Set by the main window when a profile's
  // data is loaded, cleared when there is no active profile.
  String PosterFramePath() const;
  void SetPosterFramePath(const String& Value);

  // The poster frame of UID into Bitmap (a new user-interface bitmap when nil; emptied
  // first), made from FileName and stored when none is stored or the stored one cannot be
  // read (that file is deleted). StartPos (100-ns units, -1: the grab chooses) matters only
  // when the frame is made. MediaDetailInfo (may be nil) is zeroed and receives the details;
  // when they are asked for, a stored frame whose name does not carry all eight is not used.
  void GetPosterFrame(const String& FileName, const String& UID, int64_t StartPos, std::unique_ptr<TkvBitmap>& Bitmap,
                      TkvVideoAlphaChannelMode AlphaChannelMode, TkvMediaDetailInfo* MediaDetailInfo) const;
  static void GetPosterFrame(const String& Path, const String& FileName, const String& UID, int64_t StartPos,
                             std::unique_ptr<TkvBitmap>& Bitmap, TkvVideoAlphaChannelMode AlphaChannelMode,
                             TkvMediaDetailInfo* MediaDetailInfo);
  // Stores Bitmap as the poster frame of UID with the details MediaDetailInfo, replacing
  // every other frame of UID. The caller holds the uid's lock when others may make the same
  // frame. Raises EBitmapSavingFailed or EFCreateError when it cannot be written (nothing is
  // left behind then).
  void SavePosterFrame(const String& UID, const TkvMediaDetailInfo& MediaDetailInfo, TkvBitmap& Bitmap) const;
  static void SavePosterFrame(const String& Path, const String& UID, const TkvMediaDetailInfo& MediaDetailInfo,
                              TkvBitmap& Bitmap);
  // Deletes every poster frame of UID, under the uid's lock.
  void DeletePosterFrame(const String& UID) const;
  static void DeletePosterFrame(const String& Path, const String& UID);
  // The details from a stored frame's name (a PNG first, else a JPEG), else from the media
  // file itself (no frame is decoded or stored).
  void GetMediaDetailInfo(TkvMediaDetailInfo& MediaDetailInfo, const String& FileName, const String& UID,
                          TkvVideoAlphaChannelMode AlphaChannelMode) const;
  static void GetMediaDetailInfo(const String& Path, TkvMediaDetailInfo& MediaDetailInfo, const String& FileName,
                                 const String& UID, TkvVideoAlphaChannelMode AlphaChannelMode);
  // Takes the lock file of UID, waiting without a time limit; false when it cannot be made
  // (no folder, a read-only one). UnLockUID releases it.
  bool LockUID(const String& UID, TkvLockFileInfo& LockInfo) const;
  static bool LockUID(const String& Path, const String& UID, TkvLockFileInfo& LockInfo);
  static void UnLockUID(TkvLockFileInfo& LockInfo);

 private:
  mutable std::mutex FLock;  // guards FPosterFramePath
  String FPosterFramePath;
};

// The process's instance, made on first use.
TkvPosterFrames& GlobalPosterFrames();
