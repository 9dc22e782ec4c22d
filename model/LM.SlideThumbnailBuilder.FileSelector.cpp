/*
 * Supplies the thumbnails of media library items, asked for by uid. RequestThumbnailFromUID reads
 * the item's row, returns a valid picture if GetThumbnail has one and otherwise queues a request;
 * the handle's thread later passes it to ThreadBuildImage, which picks the picture's source by the
 * item's kind. What that build needs beyond the common request fields travels in DataEx. Both
 * threads share one database connection under FDBLock.
 */
#include "LM.SlideThumbnailBuilder.FileSelector.h"

#include <cmath>

#include "KV.Bitmap.h"
#include "KV.BitmapFromFile.h"
#include "KV.DataSet.h"
#include "KV.HttpGetFile.h"
#include "KV.PosterFrames.h"
#include "KV.SQLDB.h"
#include "KV.VideoFrameBitmap.h"
#include "LM.Database.h"
#include "LM.FileMgr.PathTokens.h"
#include "LM.FileMgr.h"
#include "LM.MediaKindNames.h"
#include "LM.PresentationsShared.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"

// A request is cloned on its way into the queue and again when the thread takes it up, so a field
// left out here would fall back to its default in the build.
std::unique_ptr<TkvSlideThumbnailInfoDataEx> TkvFileSelectorThumbnailDataEx::Clone() const {
  auto R = std::make_unique<TkvFileSelectorThumbnailDataEx>();
  R->ThumbnailURL = ThumbnailURL;
  R->FileName = FileName;
  R->StartPos = StartPos;
  R->AlphaChannelMode = AlphaChannelMode;
  return R;
}

TlmSTBFileSelectorHandle::TlmSTBFileSelectorHandle(TkvSlideThumbnailBuilder* Owner, const TlmFileMgr& FileMgr)
    : TkvSlideThumbnailBuilderHandle(Owner), FFileMgr(FileMgr) {
  FDB = TlmDatabase::OpenFileTypeDB(FileMgr.DataPath(), ptVideo);
}

TlmSTBFileSelectorHandle::~TlmSTBFileSelectorHandle() {
  // The thread builds with FDB: it must be gone before the connection closes.
  StopThumbThread();
  std::lock_guard<std::mutex> L(FDBLock);
  FDB.reset();
}

std::unique_ptr<TkvBitmap> TlmSTBFileSelectorHandle::RequestThumbnailFromUID(const String& UID, float Size,
                                                                             float AspectRatio, int64_t& aRowID) {
  std::unique_ptr<TkvSlideThumbnailInfo> Info;
  auto Data = std::make_unique<TkvFileSelectorThumbnailDataEx>();
  {
    std::lock_guard<std::mutex> L(FDBLock);
    std::unique_ptr<TkvDataSet> R = FDB->ExecSQLResultTable(
        Format(u"SELECT rowid, media_type, revision, start_pos, media_uid, path, filename, source_filename, "
               u"source_userid, thumbnail_url, alpha_channel_mode FROM media WHERE media_uid=%s LIMIT 1",
               {QuotedStr(UID)}));
    if (!R || R->Empty()) return nullptr;
    aRowID = R->FieldByName(u"rowid")->AsInt64();
    // The size is rounded to whole pixels, with halves going to the even number in the default
    // rounding mode: 96.5 gives 96.
    Info.reset(CreateThumbnailInfoForFileSelector(
        aRowID, static_cast<int32_t>(std::nearbyint(Size)), AspectRatio,
        MediaTypeToPresentationType(static_cast<TkvMediaType>(R->FieldByName(u"media_type")->AsInteger())),
        R->FieldByName(u"media_uid")->AsString(), R->FieldByName(u"revision")->AsInt64()));
    Data->StartPos = R->FieldByName(u"start_pos")->AsInt64();
    Data->ThumbnailURL = R->FieldByName(u"thumbnail_url")->AsString();
    Data->AlphaChannelMode = static_cast<TkvVideoAlphaChannelMode>(R->FieldByName(u"alpha_channel_mode")->AsInteger());
    const String Source = R->FieldByName(u"source_filename")->AsString();
    // The source path counts only if the row's user id equals the one set on this handle, which is
    // 0 until SetUserID is called. Otherwise the path is put together from the library's folder
    // and file name.
    if (!Source.empty() && R->FieldByName(u"source_userid")->AsInt64() == FUserID.load())
      Data->FileName = Source;
    else
      Data->FileName =
          IncludeTrailingPathDelimiter(RelativePathToAbsolutePath(FFileMgr, R->FieldByName(u"path")->AsString())) +
          R->FieldByName(u"filename")->AsString();
  }
  std::unique_ptr<TkvBitmap> Bitmap = TkvBitmap::CreateBitmap(btGUI);
  // Called after FDBLock is left, so the builder's lock is not waited for while holding it.
  // GetThumbnail may fill the bitmap with an outdated picture and still answer false; that picture
  // is dropped.
  if (GetThumbnail(Info.get(), Bitmap.get(), false)) return Bitmap;
  // Must come before BuildThumbnail, which queues a copy: without the extra data the thread would
  // build from an empty file name. The request itself is freed on return.
  Info->DataEx = std::move(Data);
  BuildThumbnail(Info.get());
  return nullptr;
}

namespace {

// A picture stored in a library table's image field, or nil.
std::unique_ptr<TkvBitmap> StoredPicture(TkvSQLDB& DB, const String& SQL) {
  std::unique_ptr<TkvDataSet> R = DB.ExecSQLResultTable(SQL);
  if (!R || R->Empty()) return nullptr;
  TkvField* F = R->FieldByName(u"thumbnail");
  if (!F || F->IsNull()) return nullptr;
  TkvFieldBitmap* B = F->GetBitmap();
  if (!B || B->IsEmpty()) return nullptr;
  // The field's bitmap belongs to the data set, which ends with this function, so the caller gets
  // a separate copy.
  std::unique_ptr<TkvBitmap> Copy = TkvBitmap::CreateBitmap(btGUI);
  Copy->Assign(B);
  return Copy;
}

}  // namespace

void TlmSTBFileSelectorHandle::ThreadBuildImage(TkvSlideThumbnailInfo* ThumbnailInfo) {
  // Size is the height and the width follows from the aspect ratio: 90 at 1.5 gives 135.
  const int32_t Width = static_cast<int32_t>(std::nearbyint(ThumbnailInfo->Size * ThumbnailInfo->AspectRatio));
  const int32_t Height = ThumbnailInfo->Size;
  if (ThumbnailInfo->PresentationType == ptFeed) {
    // A feed without a row keeps kind 0 and gets the icon for that kind.
    int32_t Kind = 0;
    std::unique_ptr<TkvBitmap> Stored;
    {
      std::lock_guard<std::mutex> L(FDBLock);
      const String SQL =
          Format(u"SELECT feed_type, thumbnail FROM media_feed WHERE media_id=%d LIMIT 1", {ThumbnailInfo->RowID});
      std::unique_ptr<TkvDataSet> R = FDB->ExecSQLResultTable(SQL);
      if (R && !R->Empty()) {
        Kind = R->FieldByName(u"feed_type")->AsInteger();
        // StoredPicture runs the same query again under the lock already held here, so it must not
        // take FDBLock itself.
        if (Kind == 99) Stored = StoredPicture(*FDB, SQL);
      }
    }
    if (Kind == 99) {
      if (Stored)
        ThumbnailInfo->Image()->Assign(Stored.get());
      else
        ThumbnailInfo->Image()->Clear(0, 0);
    } else {
      std::unique_ptr<TkvBitmap> Icon = FeedTypeToBitmap(Kind, Width, Height, false);
      ThumbnailInfo->Image()->Assign(Icon.get());
    }
    return;
  }

  const auto* Data = dynamic_cast<const TkvFileSelectorThumbnailDataEx*>(ThumbnailInfo->DataEx.get());
  // A request without this kind of extra data is built from the defaults: no address, no file name
  // and start position 0.
  const TkvFileSelectorThumbnailDataEx Empty;
  if (!Data) Data = &Empty;
  std::unique_ptr<TkvBitmap> Bitmap = TkvBitmap::CreateBitmap(btGUI);
  Bitmap->SetWantIsTransparent(true);
  if (!Data->ThumbnailURL.empty()) {
    try {
      TkvHttpGetFile Get;
      Get.CopyStream(Data->ThumbnailURL);
      // The abort event is passed along so that a download can be left early when the thread is
      // told to stop.
      if (Get.WaitForCopy(DownloadWait, AbortEvent())) {
        TkvHttpGetFileResults Res = Get.GetResults();
        if (!Res.Error && Res.Stream) {
          Res.Stream->SetPosition(0);
          if (!Bitmap->LoadFromStream(*Res.Stream)) Bitmap->Clear(0, 0);
        }
      } else {
        Get.AbortCopy();
      }
    } catch (const Exception&) {
      // A picture that does not decode leaves the thumbnail black.
      Bitmap->Clear(0, 0);
    }
  } else if (ThumbnailInfo->PresentationType == ptDVD) {
    std::unique_ptr<TkvBitmap> Stored;
    {
      std::lock_guard<std::mutex> L(FDBLock);
      Stored = StoredPicture(
          *FDB, Format(u"SELECT thumbnail FROM media_dvd WHERE media_id=%d LIMIT 1", {ThumbnailInfo->RowID}));
    }
    if (Stored) Bitmap->Assign(Stored.get());
  } else if (ThumbnailInfo->PresentationType == ptVideo) {
    if (Data->AlphaChannelMode == acmAuto) {
      GlobalPosterFrames().GetPosterFrame(Data->FileName, ThumbnailInfo->PresentationUID, Data->StartPos, Bitmap,
                                          acmAuto, nullptr);
    } else {
      std::unique_ptr<TkvBitmap> Frame;
      // Frame starts out null. Without a usable frame Bitmap stays empty and the thumbnail turns
      // black below.
      GlobalPosterFrames().GetPosterFrame(Data->FileName, ThumbnailInfo->PresentationUID, Data->StartPos, Frame,
                                          Data->AlphaChannelMode, nullptr);
      if (Frame && !Frame->IsEmpty()) ExtractPackedAlpha(*Frame, Bitmap.get(), Data->AlphaChannelMode);
    }
  } else {
    BitmapFromFile(Data->FileName, *Bitmap, Width, Height, acmAuto, Data->StartPos, nullptr);
  }

  TkvBitmap* Image = ThumbnailInfo->Image();
  // GetPosterFrame was handed the owning pointer itself, so null is tested as well as an empty
  // picture. Black at full size still counts as an image, so the request ends as built.
  if (!Bitmap || Bitmap->IsEmpty()) {
    Image->SetSize(Width, Height);
    Image->Clear(0xFF000000u);
  } else {
    Bitmap->ResizeMaintainScale(Width, Height);
    Image->Assign(Bitmap.get());
  }
}
