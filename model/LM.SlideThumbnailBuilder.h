// The process-wide slide thumbnail builder, its two SQLite caches (slide.thumb.6.db and
// media.thumb.2.db), the per-list handles with their idle-priority building threads, and
// the request objects that carry one thumbnail between the lists, the threads and the
// caches.
//
// Locking: one re-entrant builder lock guards the handle list, every handle's waiting
// requests, built pictures, change list and current request, and the global revision uid.
// The flush lock is taken before the builder lock, never after. The lists' events run
// without the builder lock.
#pragma once

#include "KV.CriticalSection.h"
#include "KV.EventObj.h"
#include "KV.Int64List.h"
#include "KV.MsgHandler.h"
#include "KV.SQLDB.h"
#include "KV.ThreadLoop.h"
#include "LM.Database.h"
#include "OtlComm.h"
#include "System.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <unordered_map>
#include <vector>

class TkvBitmap;
class TMemoryStream;
class TlmFileMgr;
class TkvSlideThumbnailBuilder;
class TkvSlideThumbnailBuilderHandle;
class TkvPresentation;
class TkvSlide;
class TkvShowControllerBase;

enum TkvSlideThumbnailType : uint8_t { sttPresentation, sttSlide, sttSong, sttMedia };

// The extra data one kind of list attaches to its requests.
class TkvSlideThumbnailInfoDataEx {
 public:
  virtual ~TkvSlideThumbnailInfoDataEx() = default;
  virtual std::unique_ptr<TkvSlideThumbnailInfoDataEx> Clone() const = 0;
};

// One thumbnail request and, once built, its picture. Handed between threads with a
// reference count that starts at 0: the sender adds a reference, the receiver releases it,
// and the object frees itself when the count drops to 0 or below.
class TkvSlideThumbnailInfo {
 public:
  TkvSlideThumbnailInfo();
  virtual ~TkvSlideThumbnailInfo();
  TkvSlideThumbnailInfo(const TkvSlideThumbnailInfo&) = delete;
  TkvSlideThumbnailInfo& operator=(const TkvSlideThumbnailInfo&) = delete;

  // Everything but the picture, then AssignImage.
  virtual void Assign(const TkvSlideThumbnailInfo& Source);
  // GlobalRevUID, then the picture and its stream (freed when Source has none).
  virtual void AssignImage(const TkvSlideThumbnailInfo& Source);
  // A new object (count 0) with Assign(*this).
  TkvSlideThumbnailInfo* Clone() const;

  void AddRef() noexcept;
  void Release() noexcept;
  int32_t LockCount() const noexcept { return FLockCount.load(); }

  // The picture, made empty (a user-interface bitmap) on the first read.
  TkvBitmap* Image();
  // The picture as JPEG, made from Image on the first read.
  TMemoryStream* Stream();
  // Whether a picture with pixels is held.
  bool HasImage() const;

  TkvSlideThumbnailBuilderHandle* Handle = nullptr;
  TkvPresentationType PresentationType = ptNone;
  String PresentationUID;
  String PresentationRevUID;
  String SlideUID;
  int64_t Revision = 0;
  int32_t Size = 0;
  float AspectRatio = 1.0f;
  int64_t RowID = 0;
  int64_t PresRowID = 0;
  int64_t SlideRowID = 0;
  TkvSlideThumbnailType ThumbItemType = sttPresentation;
  int64_t ThumbRowID = 0;
  bool WantSave = false;
  String GlobalRevUID;
  std::unique_ptr<TkvSlideThumbnailInfoDataEx> DataEx;

 private:
  // FLock guards FImage and FStream.
  mutable std::mutex FLock;
  std::unique_ptr<TkvBitmap> FImage;
  std::unique_ptr<TMemoryStream> FStream;
  std::atomic<int32_t> FLockCount{0};
};

// A handle's building thread: one loop named "SlideThumbBuilder" at idle priority.
class IkvThumbThread : public virtual IInterface {
 public:
  // Ends the loop, waiting at most 7000 ms (a loop that does not end is logged and left).
  virtual void Disconnect() = 0;
  // Asks the loop to abort and waits at most 5 ms for it to pause: whether it paused.
  virtual bool AbortThread() = 0;
  virtual void UnPauseThread() = 0;
  virtual TkvThreadLoopProc* ThreadLoopProc() = 0;
};

class TkvThumbThread : public TInterfacedObject, public IkvThumbThread {
 public:
  explicit TkvThumbThread(TkvThreadOnLoopEvent OnLoop);
  void Disconnect() override;
  bool AbortThread() override;
  void UnPauseThread() override;
  TkvThreadLoopProc* ThreadLoopProc() override;
  TThreadID ThreadID();
  Ref<IkvEventObj> AbortEvent();

 protected:
  ~TkvThumbThread() override;

 private:
  // FLock guards FLoop against a Disconnect on another thread.
  std::mutex FLock;
  TThreadPtr<TkvThreadLoopProc> FLoop;
  // The loop runs a pass as soon as it starts: that pass does nothing until the thread was
  // first woken. Shared with the loop's event, which a loop left running may still call.
  std::shared_ptr<std::atomic<bool>> FWoken = std::make_shared<std::atomic<bool>>(false);
};

using TkvSTNBOnFindImage =
    std::function<bool(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo, TkvBitmap* Image)>;
using TkvSTNBOnThreadSaveImages =
    std::function<void(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo)>;
using TkvSTNBOnThreadBuildImage =
    std::function<void(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo)>;
using TkvSTNBOnThreadQuickAddImage =
    std::function<void(TkvSlideThumbnailBuilderHandle* Sender, TkvSlideThumbnailInfo* ThumbnailInfo)>;
using TkvSTNBOnNewImages = std::function<void(TkvSlideThumbnailBuilderHandle* Sender, TkvInt64List& aList)>;
using TkvSTNBNotifyEvent = std::function<void(TkvSlideThumbnailBuilderHandle* Sender)>;
using TkvIsRowIDInViewFuncType = std::function<bool(int64_t RowID)>;

// One list's view of the builder: its waiting requests, the pictures its thread built, and
// the thread that builds them.
class TkvSlideThumbnailBuilderHandle {
 public:
  static constexpr uint32_t ThreadDisconnectWait = 7000;
  static constexpr uint32_t ThreadAbortWait = 5;
  static constexpr uint32_t TryLockPollWait = 50;
  static constexpr size_t SaveImageQueueSize = 1000;

  explicit TkvSlideThumbnailBuilderHandle(TkvSlideThumbnailBuilder* Owner);
  virtual ~TkvSlideThumbnailBuilderHandle();
  TkvSlideThumbnailBuilderHandle(const TkvSlideThumbnailBuilderHandle&) = delete;
  TkvSlideThumbnailBuilderHandle& operator=(const TkvSlideThumbnailBuilderHandle&) = delete;

  // The list's build: calls OnThreadBuildImage.
  virtual void ThreadBuildImage(TkvSlideThumbnailInfo* ThumbnailInfo);
  virtual void NewImages(TkvInt64List& List);

  // Request factories; the caller owns the result.
  TkvSlideThumbnailInfo* CreateThumbnailInfo(TkvSQLDB& DB, int64_t RowID, int64_t PresRowID, int64_t SlideRowID,
                                             int32_t Size);
  TkvSlideThumbnailInfo* CreateThumbnailInfoForPresSelector(TkvSQLDB& DB, int64_t RowID, int64_t PresRowID,
                                                            int32_t Size);
  TkvSlideThumbnailInfo* CreateThumbnailInfoForFileSelector(int64_t RowID, int32_t Size, float AspectRatio,
                                                            TkvPresentationType PresentationType, const String& UID,
                                                            int64_t Revision);

  // Requests for objects held in memory: a presentation's own picture, or a slide's (the
  // slides of media kinds share their presentation's picture).
  TkvSlideThumbnailInfo* CreateThumbnailInfo(TkvPresentation* Presentation, int32_t Size);
  TkvSlideThumbnailInfo* CreateThumbnailInfo(TkvSlide* Slide, int32_t Size);

  // True when a valid picture was found (and copied into Image when given); on false
  // Image may hold a stale picture of the same item.
  bool GetThumbnail(TkvSlideThumbnailInfo* ThumbnailInfo, TkvBitmap* Image, bool ConditionalLoad);
  bool GetExistsInResourceCache(TkvSlideThumbnailInfo* ThumbnailInfo, bool ConditionalLoad);
  // Queues a request (the caller keeps its object); the index of the waiting request.
  int32_t BuildThumbnail(TkvSlideThumbnailInfo* ThumbnailInfo);
  void RemoveInvalidWantedThumbnails(const TkvIsRowIDInViewFuncType& IsRowIDInViewFunc);
  std::unique_ptr<TkvInt64List> GetAndClearChangeList();
  void Reset(bool WantSave = false);
  bool ResetIfNeeded(bool WantSave = false);

  void Lock();
  void UnLock();
  // Waits for the lock, but on this handle's own thread gives up when the thread aborts.
  bool TryLock();

  bool FindThumbnailInCache(TkvSlideThumbnailInfo* ThumbnailInfo, TkvBitmap* Image, int32_t IndirectLevel);
  bool FindThumbnailInSelector(TkvSlideThumbnailInfo* ThumbnailInfo, TkvBitmap* Image);
  void AddNewCachedThumbnail(TkvSlideThumbnailInfo* ThumbnailInfo);
  void AddNewCachedThumbnailLow(TkvSlideThumbnailInfo* ThumbnailInfo);
  void AddNewCachedThumbnailIndirect(TkvSlideThumbnailInfo* ThumbnailInfo);
  void QuickAddThumbnail(TkvSlideThumbnailInfo* ThumbnailInfo);
  // The builder's flush hands a picture over: a list that saves pictures gets a counted
  // reference and its thread is woken.
  void QueueSaveImage(TkvSlideThumbnailInfo* ThumbnailInfo);
  // Under the builder lock: drops the requests and pictures of deleted items.
  void RemoveDeleted(TkvSlideThumbnailType ItemType, const TkvInt64List& List);
  bool AbortThumbThread();
  void WakeThumbThread(bool Force);

  // For the lists' events (no builder lock).
  static bool FindImageInPresentation(TkvPresentation* aPresentation, TkvSlideThumbnailInfo* ThumbnailInfo,
                                      TkvBitmap* Image);
  static bool QuickAddImageToPresentation(TkvPresentation* aPresentation, TkvSlideThumbnailInfo* ThumbnailInfo);
  // Renders the request's presentation or slide through a show controller that paints
  // thumbnails: an opaque black picture (and true) when it does not hold them, else its
  // result flag of the thumbnail paint.
  static bool BuildThumbnailForShowController(TkvShowControllerBase* aShowController, float aAspectRatio,
                                              TkvSlideThumbnailInfo* ThumbnailInfo);

  TkvSlideThumbnailBuilder* Owner() const noexcept { return FOwner.load(); }
  TThreadID ThreadContext() const noexcept { return FThreadContext.load(); }

  void SetOnDestroy(TkvSTNBNotifyEvent Value) {
    std::lock_guard<std::mutex> L(FEventLock);
    FOnDestroy = std::move(Value);
  }
  TkvSTNBNotifyEvent OnDestroy() const {
    std::lock_guard<std::mutex> L(FEventLock);
    return FOnDestroy;
  }
  void SetOnFindImage(TkvSTNBOnFindImage Value) {
    std::lock_guard<std::mutex> L(FEventLock);
    FOnFindImage = std::move(Value);
  }
  TkvSTNBOnFindImage OnFindImage() const {
    std::lock_guard<std::mutex> L(FEventLock);
    return FOnFindImage;
  }
  void SetOnThreadSaveImages(TkvSTNBOnThreadSaveImages Value) {
    std::lock_guard<std::mutex> L(FEventLock);
    FOnThreadSaveImages = std::move(Value);
  }
  TkvSTNBOnThreadSaveImages OnThreadSaveImages() const {
    std::lock_guard<std::mutex> L(FEventLock);
    return FOnThreadSaveImages;
  }
  void SetOnThreadBuildImage(TkvSTNBOnThreadBuildImage Value) {
    std::lock_guard<std::mutex> L(FEventLock);
    FOnThreadBuildImage = std::move(Value);
  }
  TkvSTNBOnThreadBuildImage OnThreadBuildImage() const {
    std::lock_guard<std::mutex> L(FEventLock);
    return FOnThreadBuildImage;
  }
  void SetOnThreadQuickAddImage(TkvSTNBOnThreadQuickAddImage Value) {
    std::lock_guard<std::mutex> L(FEventLock);
    FOnThreadQuickAddImage = std::move(Value);
  }
  TkvSTNBOnThreadQuickAddImage OnThreadQuickAddImage() const {
    std::lock_guard<std::mutex> L(FEventLock);
    return FOnThreadQuickAddImage;
  }
  void SetOnChange(TkvSTNBNotifyEvent Value) {
    std::lock_guard<std::mutex> L(FEventLock);
    FOnChange = std::move(Value);
  }
  TkvSTNBNotifyEvent OnChange() const {
    std::lock_guard<std::mutex> L(FEventLock);
    return FOnChange;
  }
  void SetOnNewImages(TkvSTNBOnNewImages Value) {
    std::lock_guard<std::mutex> L(FEventLock);
    FOnNewImages = std::move(Value);
  }
  TkvSTNBOnNewImages OnNewImages() const {
    std::lock_guard<std::mutex> L(FEventLock);
    return FOnNewImages;
  }
  bool WantAllOnChange() const noexcept { return FWantAllOnChange; }
  void SetWantAllOnChange(bool Value) noexcept { FWantAllOnChange = Value; }
  bool WantSaveCache() const noexcept { return FWantSaveCache; }
  void SetWantSaveCache(bool Value) noexcept { FWantSaveCache = Value; }

 protected:
  friend class TkvSlideThumbnailBuilder;

  void ThumbThreadLoop();
  void StopThumbThread();
  void StartThumbThread();
  // Whether another handle's thread builds the same picture right now (builder lock held).
  bool IsBuildingElsewhere(TkvSlideThumbnailInfo* ThumbnailInfo);
  void PostChange();
  void DoChange();
  void DeliverSavedImages();
  // The next request to build, as a copy in FThreadThumbnailWanted; false when the lock
  // could not be had.
  bool ChooseNextWanted();
  void FreeLists();
  Ref<IkvThumbThread> ThumbThread();
  Ref<IkvEventObj> AbortEvent();

  // Read by the handle's thread while the builder unregisters the handle.
  std::atomic<TkvSlideThumbnailBuilder*> FOwner;
  // Guarded by the builder lock: FWantedList, FThumbsCached, FChangeList,
  // FThreadThumbnailWanted.
  std::vector<TkvSlideThumbnailInfo*> FWantedList;
  std::vector<TkvSlideThumbnailInfo*> FThumbsCached;
  // FThumbsCached by row id (a built picture replaces the one of its row, so each row has
  // at most one): the handle's own lookups.
  std::unordered_map<int64_t, TkvSlideThumbnailInfo*> FCachedByRow;
  void EraseCached(size_t Index);
  bool FDestroying = false;
  std::unique_ptr<TkvInt64List> FChangeList;
  bool FWantAllOnChange = false;
  bool FWantSaveCache = true;
  std::unique_ptr<TOmniMessageQueue> FSaveImageQueue;  // entries: the request as a pointer
  std::atomic<TThreadID> FThreadContext{0};
  // FEventLock guards the events: the thread reads them while the list or the destruction
  // replaces them; callers run a copy.
  mutable std::mutex FEventLock;
  TkvSTNBNotifyEvent FOnDestroy;
  TkvSTNBOnFindImage FOnFindImage;
  TkvSTNBOnThreadSaveImages FOnThreadSaveImages;
  TkvSTNBOnThreadBuildImage FOnThreadBuildImage;
  TkvSTNBOnThreadQuickAddImage FOnThreadQuickAddImage;
  TkvSTNBNotifyEvent FOnChange;
  TkvSTNBOnNewImages FOnNewImages;
  Ref<IkvMsgHandle> FMsgHandler;
  TkvSlideThumbnailInfo* FThreadThumbnailWanted = nullptr;
  std::atomic<int64_t> FDoChangeWaiting{0};

 private:
  // FRefLock guards the exchange of FThumbThread and FAbortEvent (readers take counted
  // references, so a concurrent stop cannot free them under a reader).
  std::mutex FRefLock;
  Ref<IkvThumbThread> FThumbThread;
  Ref<IkvEventObj> FAbortEvent;
};

// One pending deletion: the item type and the ids (owned by the entry).
struct TkvThumbnailDeletion {
  TkvSlideThumbnailType ItemType = sttPresentation;
  std::unique_ptr<TkvInt64List> List;
};

class TkvSlideThumbnailBuilder {
 public:
  static constexpr int32_t SlideCacheVersion = 6;
  static constexpr int32_t MediaCacheVersion = 2;
  static constexpr int32_t FlushThreshold = 40;
  static constexpr int32_t FlushAutoCommitCount = 50;
  static constexpr size_t DeleteQueueSize = 1000;
  // Values bound in one IN list of a flush's look-ups (well below SQLite's variable limit).
  static constexpr size_t FlushLookUpChunk = 500;

  TkvSlideThumbnailBuilder();
  virtual ~TkvSlideThumbnailBuilder();
  TkvSlideThumbnailBuilder(const TkvSlideThumbnailBuilder&) = delete;
  TkvSlideThumbnailBuilder& operator=(const TkvSlideThumbnailBuilder&) = delete;

  // Opens the caches and libraries of the file manager's active profile.
  void Init(const TlmFileMgr& FileMgr);
  void DeInit();
  void Reset(bool WantSave);

  void Lock();
  bool TryLock();
  // At the outermost level carries out the queued deletions: the handles drop the items'
  // requests and pictures before the lock is left, the cache rows go right after.
  void UnLock();

  void SetGlobalRevUID(const String& GlobalRevUID);
  String GlobalRevUID();
  // The same for a caller that holds the builder lock (no copy).
  const String& GlobalRevUIDLocked() const noexcept { return FLastGlobalRevUID; }

  TkvSlideThumbnailBuilderHandle* CreateHandle();
  // Registers a handle made outside (a handle of a derived kind).
  void RegisterHandle(TkvSlideThumbnailBuilderHandle* Handle);
  void CloseHandle(TkvSlideThumbnailBuilderHandle*& Handle);

  void DeleteThumbnails(TkvSlideThumbnailType ItemType, const TkvInt64List& List);
  void DeleteThumbnail(TkvSlideThumbnailType ItemType, int64_t RowID);
  void ClearThumbnails();
  static int32_t GetThumbnailHeight(float aScale);

  // The cache row of a request: its item type and id (0: no place in the caches).
  void ResolveCacheKey(TkvSlideThumbnailInfo* Info, bool CheckRevision, TkvSlideThumbnailType& ItemType,
                       int64_t& ItemID);
  static bool CompatibleItemTypes(TkvSlideThumbnailType A, TkvSlideThumbnailType B) noexcept;
  static bool SameThumbnail(const TkvSlideThumbnailInfo* A, const TkvSlideThumbnailInfo* B, int32_t IndirectLevel);
  bool FindThumbnailInDB(TkvSlideThumbnailInfo* Info, TkvBitmap* Image, bool ConditionalLoad);

  void FlushIfNeeded();
  void FlushAll();

  bool Active() const noexcept { return FActive.load(); }
  const String& ThumbDBFileName() const noexcept { return FThumbDBFileName; }
  const String& MediaThumbDBFileName() const noexcept { return FMediaThumbDBFileName; }
  const String& DataPath() const noexcept { return FDataPath; }
  // Registered handles in creation order (read under the builder lock).
  const std::vector<TkvSlideThumbnailBuilderHandle*>& Handles() const noexcept { return FHandleList; }
  // The library connections (null before Init).
  TkvSQLDB* DBSongs() const noexcept { return FDBSongs.get(); }
  TkvSQLDB* DBMedia() const noexcept { return FDBMedia.get(); }

  // Tests: called with the index of each statement of a cache file's creation script
  // before it runs (a throw fails the creation there).
  static void SetCreateScriptHookForTesting(std::function<void(int32_t Statement)> Hook);

 private:
  // Makes FileName with Script unless it exists: under a temporary name that is renamed
  // into place once the script has run and the file is closed.
  static void CreateCacheFile(const String& FileName, const std::vector<String>& Script);
  void CloseConnections();
  void SaveCachedThumbnails();
  // The record a flush writes each cache's rows through: made on first use, then filled
  // again for every picture (its shape read once per flush, not once per picture).
  struct TFlushRows {
    std::unique_ptr<TkvDataSet> Slide;
    std::unique_ptr<TkvDataSet> Media;
  };
  // What a flush looks up once for all its media pictures instead of once a picture: the
  // library rows (id, revision) of their items, and the media cache's rows by (item, size).
  struct TFlushKeys {
    struct TMediaItem {
      int64_t ID = 0;
      int64_t Revision = 0;
    };
    std::unordered_map<String, TMediaItem> MediaByUID;  // found in the library
    std::unordered_map<String, bool> MediaAsked;        // every uid looked up
    std::map<std::pair<int64_t, int32_t>, int64_t> MediaRows;
    bool MediaRowsRead = false;
    int32_t MediaWrites = 0;  // since MediaRows was read
  };
  // The library rows of the media items of every picture waiting to be saved, bound in
  // chunks of IN lists.
  void LookUpFlushMedia(TFlushKeys& Keys);
  // Inside the media cache's transaction: its rows of the items found.
  void ReadFlushMediaRows(TFlushKeys& Keys);
  void SaveThumbnailToCache(TkvSlideThumbnailInfo* Info, bool& SlideTran, bool& MediaTran, TFlushRows& Rows,
                            TFlushKeys& Keys);
  // Under the builder lock: takes every queued deletion out and drops the handles'
  // requests and pictures of those items.
  std::vector<TkvThumbnailDeletion> TakeDeletions();
  // Without the builder lock: the rows of the deleted items, one transaction per cache. A
  // flush holds its cache's transaction while it waits for the builder lock, so the rows
  // must not be deleted under that lock.
  void DeleteFromCaches(std::vector<TkvThumbnailDeletion>& Deletions);

  std::atomic<bool> FActive{false};
  String FThumbDBFileName;
  String FMediaThumbDBFileName;
  String FDataPath;
  std::unique_ptr<TkvSQLDB> FDB;
  std::unique_ptr<TkvSQLDB> FDBShared;
  std::unique_ptr<TkvSQLDB> FDBSongs;
  std::unique_ptr<TkvSQLDB> FDBMedia;
  Ref<TkvCriticalSection> FLock;
  Ref<TkvCriticalSection> FFlushLock;
  // Guarded by FLock: FHandleList, FLastGlobalRevUID, FLockDepth.
  std::vector<TkvSlideThumbnailBuilderHandle*> FHandleList;
  String FLastGlobalRevUID;
  int32_t FLockDepth = 0;
  // Entries: the item type as the message id, a TkvInt64List the queue owns as the data.
  TOmniMessageQueue FDeleteQueue;
  bool TakeDeletion(TkvThumbnailDeletion& Deletion);
};
