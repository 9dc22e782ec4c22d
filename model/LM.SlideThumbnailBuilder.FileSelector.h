#pragma once

#include <cstdint>
#include <memory>

#include "KV.VideoAlphaChannelTypes.h"
#include "LM.SlideThumbnailBuilder.h"
#include "System.Types.h"

class TkvSQLDB;
class TlmFileMgr;

// The extra data of a media request: where its picture comes from.
class TkvFileSelectorThumbnailDataEx : public TkvSlideThumbnailInfoDataEx {
 public:
  std::unique_ptr<TkvSlideThumbnailInfoDataEx> Clone() const override;

  String ThumbnailURL;   // a ready picture of the item; empty when none
  String FileName;       // the media file, absolute
  int64_t StartPos = 0;  // 100-ns units: the poster frame and frames come from there
  TkvVideoAlphaChannelMode AlphaChannelMode = acmAuto;
};

// The thumbnail handle of the media lists: turns a media uid into a request and makes the
// media pictures itself on its thread (downloaded picture, DVD still, feed icon, poster frame,
// or the file's picture or frame).
class TlmSTBFileSelectorHandle : public TkvSlideThumbnailBuilderHandle {
 public:
  // Downloads of ready pictures give up after this long.
  static constexpr int32_t DownloadWait = 10000;

  // Opens the media library of FileMgr's data folder; FileMgr makes stored relative paths
  // absolute and must outlive the handle.
  TlmSTBFileSelectorHandle(TkvSlideThumbnailBuilder* Owner, const TlmFileMgr& FileMgr);
  ~TlmSTBFileSelectorHandle() override;

  void ThreadBuildImage(TkvSlideThumbnailInfo* ThumbnailInfo) override;

  // The picture of a media item when a valid one is at hand (the caller owns it), else nil
  // after its build is queued; nil with aRowID unchanged when the uid has no media row.
  std::unique_ptr<TkvBitmap> RequestThumbnailFromUID(const String& UID, float Size, float AspectRatio, int64_t& aRowID);

  TRect TargetSize() const noexcept { return FTargetSize; }
  void SetTargetSize(const TRect& Value) noexcept { FTargetSize = Value; }
  int64_t UserID() const noexcept { return FUserID.load(); }
  void SetUserID(int64_t Value) noexcept { FUserID.store(Value); }

 private:
  // Used by the list's thread (requests) and the handle's thread (builds) under FDBLock.
  std::mutex FDBLock;
  std::unique_ptr<TkvSQLDB> FDB;
  const TlmFileMgr& FFileMgr;
  TRect FTargetSize{};
  std::atomic<int64_t> FUserID{0};
};
