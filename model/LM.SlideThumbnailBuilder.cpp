/*
 * Builds thumbnails of slides and media for a number of list handles and keeps them in memory and
 * in two database files. BuildThumbnail queues a request; the handle's own thread takes one at a
 * time, builds its picture, caches it, tells the lists, and has the builder write cached pictures
 * out in FlushAll. The builder lock guards the handle list and the handles' wanted, cached and
 * change lists, and the flush lock is taken before it. Deletions are queued and carried out when
 * the outermost builder lock is left. The handle's TryLock lets a thread that is being stopped
 * give up instead of waiting.
 */
#include "LM.SlideThumbnailBuilder.h"

#include "KV.Bitmap.h"
#include "KV.DataSet.h"
#include "KV.SQLSavepoint.h"
#include "KV.SQLFilter.h"
#include "LM.FileMgr.h"
#include "LM.Presentations.h"
#include "LM.PresentationsUtils.h"
#include "LM.ShowControllerBase.h"
#include "OS.Rename.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Made on first use, so it does not depend on the order in which source files are initialized.
// Readers and writers hold CreateScriptHookLock and copy the hook out before they call it.
std::function<void(int32_t)>& CreateScriptHook() {
  static std::function<void(int32_t)> Hook;
  return Hook;
}
std::mutex& CreateScriptHookLock() {
  static std::mutex M;
  return M;
}

// Leaves the builder lock at the end of a scope; the unlock carries out queued deletions,
// whose error reaches the caller unless another one is already on its way.
struct TBuilderUnlock {
  TkvSlideThumbnailBuilder* B;
  // A destructor is noexcept unless told otherwise, and an error from UnLock would then end the
  // program. A second exception thrown during unwinding would do the same, hence the swallowing
  // branch.
  ~TBuilderUnlock() noexcept(false) {
    if (std::uncaught_exceptions() == 0) {
      B->UnLock();
      return;
    }
    try {
      B->UnLock();
    } catch (...) {
    }
  }
};

// Relies on the default floating-point rounding mode: 134.5 gives 134 and 135.5 gives 136.
int32_t RoundHalfEven(double V) { return static_cast<int32_t>(std::nearbyint(V)); }

// Deletes the entries outright instead of calling Release: a list is the sole owner of its
// entries, and references are counted only once a flush has taken an entry out of the cache.
void FreeInfoList(std::vector<TkvSlideThumbnailInfo*>& List) {
  for (TkvSlideThumbnailInfo* I : List) delete I;
  List.clear();
}

// CreateCacheFile leaves an existing file as it is, so a change to these tables takes effect only
// together with a new SlideCacheVersion, which is part of the file name.
const std::vector<String>& SlideCacheScript() {
  static const std::vector<String> S = {
      u"CREATE TABLE info (rowid integer PRIMARY KEY NOT NULL, last_global_rev_uid text)",
      u"CREATE TABLE thumbnails (rowid integer PRIMARY KEY NOT NULL UNIQUE, item_type int8, item_id integer, "
      u"slide_uid text, item_revision integer, thumbnail_size integer, thumbnail img, global_rev_uid text)",
      u"CREATE INDEX thumbnails_Index01 ON thumbnails (item_type, item_id, slide_uid, thumbnail_size)"};
  return S;
}

// This table has a valid column but no item_type, slide_uid or global_rev_uid. Code that serves
// both caches therefore asks whether a field exists or branches on the item type.
const std::vector<String>& MediaCacheScript() {
  static const std::vector<String> S = {
      u"CREATE TABLE thumbnails (rowid integer PRIMARY KEY NOT NULL, item_id integer, item_revision integer, "
      u"thumbnail_size integer, thumbnail img, valid boolean DEFAULT 1)",
      u"CREATE INDEX thumbnails_Index01 ON thumbnails (item_id, thumbnail_size)"};
  return S;
}

// The id list of a slide's revisions: the entry at Index, the last one beyond the end,
// 1 for an empty list.
int64_t RevisionAt(TkvField* Field, int32_t Index) {
  // With the revisions 4, 7 and 9, index 1 gives 7 and index 5 gives 9.
  TkvInt64List* L = Field ? Field->GetInt64List() : nullptr;
  if (L == nullptr || L->Count() == 0) return 1;
  if (Index >= L->Count()) Index = L->Count() - 1;
  return static_cast<int64_t>(L->Items()[Index]);
}

}  // namespace

// ---------------------------------------------------------------------------
// TkvSlideThumbnailInfo
// ---------------------------------------------------------------------------

TkvSlideThumbnailInfo::TkvSlideThumbnailInfo() = default;
TkvSlideThumbnailInfo::~TkvSlideThumbnailInfo() = default;

// The save mark and the reference count are not copied, since they belong to the one object and
// its place in a list. The extra data is cloned, so each request can be freed by itself.
void TkvSlideThumbnailInfo::Assign(const TkvSlideThumbnailInfo& Source) {
  if (&Source == this) return;
  Handle = Source.Handle;
  PresentationType = Source.PresentationType;
  PresentationUID = Source.PresentationUID;
  PresentationRevUID = Source.PresentationRevUID;
  SlideUID = Source.SlideUID;
  Revision = Source.Revision;
  Size = Source.Size;
  AspectRatio = Source.AspectRatio;
  RowID = Source.RowID;
  PresRowID = Source.PresRowID;
  SlideRowID = Source.SlideRowID;
  ThumbItemType = Source.ThumbItemType;
  ThumbRowID = Source.ThumbRowID;
  DataEx.reset();
  if (Source.DataEx) DataEx = Source.DataEx->Clone();
  AssignImage(Source);
}

void TkvSlideThumbnailInfo::AssignImage(const TkvSlideThumbnailInfo& Source) {
  // Must come before the locks, because one mutex may not be locked twice by the same thread.
  if (&Source == this) return;
  GlobalRevUID = Source.GlobalRevUID;
  // Both locks, in address order, so that two requests copied into each other on two
  // threads cannot wait on each other.
  std::scoped_lock L(FLock, Source.FLock);
  if (Source.FImage) {
    if (!FImage) FImage = TkvBitmap::CreateBitmap(btGUI);
    FImage->Assign(Source.FImage.get());
  } else {
    FImage.reset();
  }
  if (Source.FStream) {
    if (!FStream) FStream = std::make_unique<TMemoryStream>();
    Source.FStream->SetPosition(0);
    FStream->LoadFromStream(*Source.FStream);
  } else {
    FStream.reset();
  }
}

// The caller owns the result. The unique_ptr holds it until the copying is done, so an exception
// on the way leaks nothing.
TkvSlideThumbnailInfo* TkvSlideThumbnailInfo::Clone() const {
  auto R = std::make_unique<TkvSlideThumbnailInfo>();
  R->Assign(*this);
  return R.release();
}

void TkvSlideThumbnailInfo::AddRef() noexcept { FLockCount.fetch_add(1, std::memory_order_relaxed); }

void TkvSlideThumbnailInfo::Release() noexcept {
  // fetch_sub returns the old count, so one less is the new one, and whoever brings it to 0
  // deletes the request. The comparison also covers a count that was already 0.
  if (FLockCount.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) delete this;
}

// Makes an empty bitmap on first use, so the result is not null; HasImage asks without creating
// one. The request keeps ownership.
TkvBitmap* TkvSlideThumbnailInfo::Image() {
  std::lock_guard<std::mutex> L(FLock);
  if (!FImage) FImage = TkvBitmap::CreateBitmap(btGUI);
  return FImage.get();
}

// The JPEG is made on the first call and kept, so the picture should be final by then. Without a
// picture the stream is empty but not null.
TMemoryStream* TkvSlideThumbnailInfo::Stream() {
  std::lock_guard<std::mutex> L(FLock);
  if (!FStream) {
    auto S = std::make_unique<TMemoryStream>();
    if (FImage && !FImage->IsEmpty()) FImage->SaveToStream(*S, u".jpg");
    S->SetPosition(0);
    FStream = std::move(S);
  }
  return FStream.get();
}

bool TkvSlideThumbnailInfo::HasImage() const {
  std::lock_guard<std::mutex> L(FLock);
  return FImage && !FImage->IsEmpty();
}

// ---------------------------------------------------------------------------
// TkvThumbThread
// ---------------------------------------------------------------------------

TkvThumbThread::TkvThumbThread(TkvThreadOnLoopEvent OnLoop) : FLoop(TThread::Create<TkvThreadLoopProc>(true)) {
  FLoop->SetName(u"SlideThumbBuilder");
  FLoop->SetPriority(tpIdle);
  // The loop is started while the handle behind OnLoop is still under construction, when a derived
  // ThreadBuildImage is not in place yet. Passes therefore do nothing until UnPauseThread has set
  // the flag.
  FLoop->SetOnLoop([Woken = FWoken, OnLoop = std::move(OnLoop)] {
    if (Woken->load()) OnLoop();
  });
  FLoop->UnPauseThread();
}

TkvThumbThread::~TkvThumbThread() { Disconnect(); }

void TkvThumbThread::Disconnect() {
  TThreadPtr<TkvThreadLoopProc> Loop;
  {
    std::lock_guard<std::mutex> L(FLock);
    // Moved out under the lock, so a second call finds nothing to end. The wait for the thread
    // then runs without FLock, which the thread's own calls to this object may need.
    Loop = std::move(FLoop);
  }
  if (!Loop) return;
  Loop->SetAbortThread(true);
  TkvThread::DestroyNoWait(Loop, TkvSlideThumbnailBuilderHandle::ThreadDisconnectWait);
}

bool TkvThumbThread::AbortThread() {
  std::lock_guard<std::mutex> L(FLock);
  if (!FLoop) return true;
  FLoop->SetAbortThread(true);
  // Answers whether the loop came to rest within the wait; a missing loop counts as stopped.
  // Trying again is up to the caller, as the builder's Reset does.
  return FLoop->WaitForPauseNoEvents(TkvSlideThumbnailBuilderHandle::ThreadAbortWait);
}

void TkvThumbThread::UnPauseThread() {
  std::lock_guard<std::mutex> L(FLock);
  // Set before the loop is resumed; otherwise its first pass could still read false and do
  // nothing.
  FWoken->store(true);
  if (FLoop) FLoop->UnPauseThread();
}

TkvThreadLoopProc* TkvThumbThread::ThreadLoopProc() {
  std::lock_guard<std::mutex> L(FLock);
  return FLoop.get();
}

TThreadID TkvThumbThread::ThreadID() {
  std::lock_guard<std::mutex> L(FLock);
  return FLoop ? FLoop->ThreadID() : 0;
}

Ref<IkvEventObj> TkvThumbThread::AbortEvent() {
  std::lock_guard<std::mutex> L(FLock);
  return FLoop ? FLoop->AbortEvent() : nullptr;
}

// ---------------------------------------------------------------------------
// TkvSlideThumbnailBuilderHandle
// ---------------------------------------------------------------------------

TkvSlideThumbnailBuilderHandle::TkvSlideThumbnailBuilderHandle(TkvSlideThumbnailBuilder* Owner)
    : FOwner(Owner),
      FChangeList(std::make_unique<TkvInt64List>()),
      FSaveImageQueue(std::make_unique<TOmniMessageQueue>(static_cast<int32_t>(SaveImageQueueSize))),
      FMsgHandler(TkvMsgHandler::CreateMethodHandle()) {
  StartThumbThread();
}

TkvSlideThumbnailBuilderHandle::~TkvSlideThumbnailBuilderHandle() {
  // Cleared before the thread is stopped, so a pass that asks for one of these events from now on
  // gets none.
  SetOnFindImage(nullptr);
  SetOnThreadBuildImage(nullptr);
  SetOnChange(nullptr);
  SetOnThreadQuickAddImage(nullptr);
  if (TkvSTNBNotifyEvent E = OnDestroy()) E(this);
  StopThumbThread();
  TkvMsgHandler::RemoveHandle(FMsgHandler);
  if (FSaveImageQueue) {
    // Every queued pointer carries a reference taken in QueueSaveImage. What was not delivered is
    // given back here, after the thread that also reads the queue has been stopped.
    TOmniMessage M;
    while (FSaveImageQueue->TryDequeue(M)) static_cast<TkvSlideThumbnailInfo*>(M.MsgData.AsPointer())->Release();
    FSaveImageQueue.reset();
  }
  // Tells CloseHandle that destruction is under way: it then takes the handle off the builder's
  // list without deleting it a second time.
  FDestroying = true;
  if (FOwner) {
    TkvSlideThumbnailBuilderHandle* Self = this;
    FOwner.load()->CloseHandle(Self);
  }
  FreeLists();
}

// Needs the handle's thread stopped, because that thread uses FThreadThumbnailWanted outside the
// lock while it builds.
void TkvSlideThumbnailBuilderHandle::FreeLists() {
  FreeInfoList(FWantedList);
  FreeInfoList(FThumbsCached);
  FCachedByRow.clear();
  delete FThreadThumbnailWanted;
  FThreadThumbnailWanted = nullptr;
}

// Takes the entry out without deleting it, so the caller owns it afterwards. The map entry goes
// only if it points to this very request, since a newer one may stand there for the same row.
void TkvSlideThumbnailBuilderHandle::EraseCached(size_t Index) {
  TkvSlideThumbnailInfo* I = FThumbsCached[Index];
  auto It = FCachedByRow.find(I->RowID);
  if (It != FCachedByRow.end() && It->second == I) FCachedByRow.erase(It);
  FThumbsCached.erase(FThumbsCached.begin() + static_cast<ptrdiff_t>(Index));
}

void TkvSlideThumbnailBuilderHandle::ThreadBuildImage(TkvSlideThumbnailInfo* ThumbnailInfo) {
  if (TkvSTNBOnThreadBuildImage E = OnThreadBuildImage()) E(this, ThumbnailInfo);
}

void TkvSlideThumbnailBuilderHandle::NewImages(TkvInt64List& List) {
  if (TkvSTNBOnNewImages E = OnNewImages()) E(this, List);
}

TkvSlideThumbnailInfo* TkvSlideThumbnailBuilderHandle::CreateThumbnailInfo(TkvSQLDB& DB, int64_t RowID,
                                                                           int64_t PresRowID, int64_t SlideRowID,
                                                                           int32_t Size) {
  auto R = std::make_unique<TkvSlideThumbnailInfo>();
  R->Handle = this;
  R->RowID = RowID;
  R->PresRowID = PresRowID;
  R->SlideRowID = SlideRowID;
  R->Size = Size;
  R->ThumbItemType = sttPresentation;
  std::unique_ptr<TkvDataSet> P = DB.ExecSQLResultTable(
      Format(u"SELECT presentation_type, presentation_uid, presentation_rev_uid, thumbnail_desired_rev FROM "
             u"presentation WHERE rowid=%d LIMIT 1",
             {PresRowID}));
  if (P->RecordCount() > 0) {
    P->First();
    int32_t Kind = P->FieldByName(u"presentation_type")->AsInteger();
    // A number outside the known range becomes ptNone, so no undefined enum value gets into a
    // request.
    R->PresentationType = (Kind >= 0 && Kind <= ptMessage) ? static_cast<TkvPresentationType>(Kind) : ptNone;
    R->PresentationUID = P->FieldByName(u"presentation_uid")->AsString();
    R->Revision = P->FieldByName(u"thumbnail_desired_rev")->AsInt64();
    if (PresentationTypeHasRevUID(R->PresentationType))
      R->PresentationRevUID = P->FieldByName(u"presentation_rev_uid")->AsString();
    if (SlideRowID != 0) {
      std::unique_ptr<TkvDataSet> S = DB.ExecSQLResultTable(
          Format(u"SELECT slide_uid, thumbnail_desired_rev FROM slide WHERE rowid=%d LIMIT 1", {SlideRowID}));
      if (S->RecordCount() > 0) {
        S->First();
        R->SlideUID = S->FieldByName(u"slide_uid")->AsString();
        // The slide's revision replaces the presentation's. If the slide has no row, SlideUID
        // stays empty and the request describes the presentation's picture.
        R->Revision = S->FieldByName(u"thumbnail_desired_rev")->AsInt64();
      }
    }
  }
  return R.release();
}

TkvSlideThumbnailInfo* TkvSlideThumbnailBuilderHandle::CreateThumbnailInfoForPresSelector(TkvSQLDB& DB, int64_t RowID,
                                                                                          int64_t PresRowID,
                                                                                          int32_t Size) {
  TkvSlideThumbnailInfo* R = CreateThumbnailInfo(DB, RowID, PresRowID, 0, Size);
  R->ThumbItemType = sttPresentation;
  // RemoveDeleted matches requests by this id together with the item type; a request whose id is 0
  // is passed over there.
  R->ThumbRowID = PresRowID;
  return R;
}

TkvSlideThumbnailInfo* TkvSlideThumbnailBuilderHandle::CreateThumbnailInfoForFileSelector(
    int64_t RowID, int32_t Size, float AspectRatio, TkvPresentationType PresentationType, const String& UID,
    int64_t Revision) {
  auto R = std::make_unique<TkvSlideThumbnailInfo>();
  R->Handle = this;
  R->RowID = RowID;
  R->Size = Size;
  R->AspectRatio = AspectRatio;
  R->PresentationType = PresentationType;
  R->PresentationUID = UID;
  R->Revision = Revision;
  R->ThumbItemType = sttMedia;
  R->ThumbRowID = RowID;
  return R.release();
}

void TkvSlideThumbnailBuilderHandle::Lock() { FOwner.load()->Lock(); }
void TkvSlideThumbnailBuilderHandle::UnLock() { FOwner.load()->UnLock(); }

bool TkvSlideThumbnailBuilderHandle::TryLock() {
  const TThreadID Ctx = FThreadContext.load();
  // Any thread other than the handle's own simply waits here and returns with the lock held. The
  // polling below is for the handle's thread alone.
  if (Ctx == 0 || GetCurrentThreadId() != Ctx) {
    FOwner.load()->Lock();
    return true;
  }
  Ref<IkvEventObj> Abort = AbortEvent();
  // The thread must not block on the builder lock: whoever stops it may hold that lock, as the
  // builder's destructor does, and both would wait for each other. Between tries it waits on the
  // abort event, so a stop wakes it.
  for (;;) {
    if (!Abort || Abort->IsSet() || FThreadContext.load() == 0) return false;
    if (FOwner.load()->TryLock()) {
      // Asked again once the lock is won, because the stop may have come after the first test. The
      // lock is then given back and the caller must not go on.
      if (Abort->IsSet() || FThreadContext.load() == 0) {
        FOwner.load()->UnLock();
        return false;
      }
      return true;
    }
    Abort->WaitFor(TryLockPollWait);
  }
}

bool TkvSlideThumbnailBuilderHandle::GetThumbnail(TkvSlideThumbnailInfo* ThumbnailInfo, TkvBitmap* Image,
                                                  bool ConditionalLoad) {
  {
    Lock();
    TBuilderUnlock U{FOwner.load()};
    if (Image) Image->SetSize(0, 0);
    // Level 0 wants the same revision uid, level 1 takes any revision of the presentation. Each
    // level asks this handle first and then the others. A picture with another revision uid may
    // fill Image but does not count as valid.
    for (int32_t Level = 0; Level <= 1; ++Level) {
      if (FindThumbnailInCache(ThumbnailInfo, Image, Level)) return true;
      for (TkvSlideThumbnailBuilderHandle* H : FOwner.load()->Handles())
        if (H != this && H->FindThumbnailInCache(ThumbnailInfo, Image, Level)) return true;
    }
  }
  if (FindThumbnailInSelector(ThumbnailInfo, Image)) return true;
  std::vector<TkvSlideThumbnailBuilderHandle*> Others;
  {
    Lock();
    // The list is copied so that OnFindImage, which runs the lists' own code, is called without
    // the builder lock. The database comes last, after the places in memory.
    Others = FOwner.load()->Handles();
    UnLock();
  }
  for (TkvSlideThumbnailBuilderHandle* H : Others)
    if (H != this && H->FindThumbnailInSelector(ThumbnailInfo, Image)) return true;
  return FOwner.load()->FindThumbnailInDB(ThumbnailInfo, Image, ConditionalLoad);
}

bool TkvSlideThumbnailBuilderHandle::GetExistsInResourceCache(TkvSlideThumbnailInfo* ThumbnailInfo,
                                                              bool ConditionalLoad) {
  // Without an image to fill, only the stored row's values are compared and no picture is loaded.
  return FOwner.load()->FindThumbnailInDB(ThumbnailInfo, nullptr, ConditionalLoad);
}

bool TkvSlideThumbnailBuilderHandle::FindThumbnailInCache(TkvSlideThumbnailInfo* ThumbnailInfo, TkvBitmap* Image,
                                                          int32_t IndirectLevel) {
  const bool Own = ThumbnailInfo->Handle == this;
  TkvSlideThumbnailInfo* Best = nullptr;
  if (Own) {
    // The handle's own requests are found by row alone. One entry per row is enough, since
    // AddNewCachedThumbnailLow removes the older ones.
    auto It = FCachedByRow.find(ThumbnailInfo->RowID);
    if (It != FCachedByRow.end()) Best = It->second;
  }
  for (TkvSlideThumbnailInfo* I : FThumbsCached) {
    if (Own) break;
    if (!TkvSlideThumbnailBuilder::SameThumbnail(I, ThumbnailInfo, IndirectLevel)) continue;
    if (I->Size == ThumbnailInfo->Size) {
      Best = I;
      break;
    }
    // With 100 wanted and 60, 200 and 150 cached in that order, the choice goes from 60 to 200 and
    // ends at 150. An entry of exactly 100 would have ended the search.
    if (Best == nullptr) {
      Best = I;
    } else if (I->Size > ThumbnailInfo->Size) {
      // The smallest taller one; a taller one always beats one that is not taller.
      if (Best->Size < ThumbnailInfo->Size || I->Size < Best->Size) Best = I;
    } else if (Best->Size < ThumbnailInfo->Size && I->Size > Best->Size) {
      Best = I;  // none taller yet: the tallest
    }
  }
  if (Best == nullptr) return false;
  const bool Valid = Best->PresentationRevUID == ThumbnailInfo->PresentationRevUID &&
                     Best->Revision == ThumbnailInfo->Revision && Best->Size == ThumbnailInfo->Size &&
                     Best->GlobalRevUID == FOwner.load()->GlobalRevUIDLocked();
  // An outdated or differently sized picture is used only while Image is empty, so it does not
  // replace one found earlier. The answer is still false, which tells the caller to ask for a
  // build.
  if (Image && (Valid || Image->IsEmpty())) {
    if (Best->HasImage()) Image->Assign(Best->Image());
  }
  return Valid;
}

bool TkvSlideThumbnailBuilderHandle::FindThumbnailInSelector(TkvSlideThumbnailInfo* ThumbnailInfo, TkvBitmap* Image) {
  TkvSTNBOnFindImage E = OnFindImage();
  return E ? E(this, ThumbnailInfo, Image) : false;
}

// A request for the same row and size is updated in place, so it keeps its turn and is not queued
// twice. Otherwise a copy goes to the end and the caller keeps its own object. The index returned
// holds only for the moment of the call, as the thread removes entries.
int32_t TkvSlideThumbnailBuilderHandle::BuildThumbnail(TkvSlideThumbnailInfo* ThumbnailInfo) {
  int32_t Index = -1;
  Lock();
  for (size_t i = 0; i < FWantedList.size(); ++i)
    if (FWantedList[i]->RowID == ThumbnailInfo->RowID && FWantedList[i]->Size == ThumbnailInfo->Size) {
      FWantedList[i]->Assign(*ThumbnailInfo);
      Index = static_cast<int32_t>(i);
      break;
    }
  if (Index < 0) {
    FWantedList.push_back(ThumbnailInfo->Clone());
    Index = static_cast<int32_t>(FWantedList.size()) - 1;
  }
  UnLock();
  WakeThumbThread(false);
  return Index;
}

void TkvSlideThumbnailBuilderHandle::WakeThumbThread(bool Force) {
  // While the builder is inactive no thread is woken, which keeps the threads at rest while Reset
  // waits for them.
  if (!FOwner || !FOwner.load()->Active() || !TryLock()) return;
  // Force is for work outside the wanted list: QueueSaveImage uses it to have saved pictures
  // delivered although nothing may be waiting to be built.
  const bool Wake = Force || !FWantedList.empty();
  UnLock();
  if (Wake)
    if (Ref<IkvThumbThread> T = ThumbThread()) T->UnPauseThread();
}

void TkvSlideThumbnailBuilderHandle::RemoveInvalidWantedThumbnails(const TkvIsRowIDInViewFuncType& IsRowIDInViewFunc) {
  Lock();
  // Runs from the end, so erasing does not shift entries still to be looked at. A build in
  // progress works on a clone and is not affected.
  for (size_t i = FWantedList.size(); i-- > 0;)
    if (!IsRowIDInViewFunc(FWantedList[i]->RowID)) {
      delete FWantedList[i];
      FWantedList.erase(FWantedList.begin() + static_cast<ptrdiff_t>(i));
    }
  UnLock();
}

std::unique_ptr<TkvInt64List> TkvSlideThumbnailBuilderHandle::GetAndClearChangeList() {
  Lock();
  // The full list is taken and an empty one put in its place under one lock, so no row added by a
  // thread falls between the two steps.
  std::unique_ptr<TkvInt64List> R = std::move(FChangeList);
  FChangeList = std::make_unique<TkvInt64List>();
  UnLock();
  return R;
}

Ref<IkvThumbThread> TkvSlideThumbnailBuilderHandle::ThumbThread() {
  std::lock_guard<std::mutex> L(FRefLock);
  return FThumbThread;
}

Ref<IkvEventObj> TkvSlideThumbnailBuilderHandle::AbortEvent() {
  std::lock_guard<std::mutex> L(FRefLock);
  return FAbortEvent;
}

void TkvSlideThumbnailBuilderHandle::StopThumbThread() {
  Ref<IkvThumbThread> T;
  {
    std::lock_guard<std::mutex> L(FRefLock);
    if (!FThumbThread) return;
    // Cleared first, so a thread polling in TryLock sees it and gives up.
    FThreadContext.store(0);
    T = std::move(FThumbThread);
    FThumbThread = nullptr;
  }
  // Runs without FRefLock, because the thread takes that lock whenever it asks for ThumbThread or
  // AbortEvent. The abort event is dropped only afterwards, since the thread still tests it until
  // it ends.
  T->Disconnect();
  std::lock_guard<std::mutex> L(FRefLock);
  FAbortEvent = nullptr;
}

void TkvSlideThumbnailBuilderHandle::StartThumbThread() {
  Ref<TkvThumbThread> T(new TkvThumbThread([this] { ThumbThreadLoop(); }));
  std::lock_guard<std::mutex> L(FRefLock);
  // Set under the same lock as FThumbThread, so whoever gets the thread also finds its id and
  // abort event. The loop does no work until it is woken.
  FThreadContext.store(T->ThreadID());
  FAbortEvent = T->AbortEvent();
  FThumbThread = T;
}

bool TkvSlideThumbnailBuilderHandle::AbortThumbThread() {
  Ref<IkvThumbThread> T = ThumbThread();
  return T ? T->AbortThread() : true;
}

void TkvSlideThumbnailBuilderHandle::Reset(bool WantSave) {
  // The thread must be gone before the lists are freed. A flush fits in between, while the cached
  // pictures still exist; without WantSave they are dropped unsaved.
  StopThumbThread();
  if (WantSave && FOwner) FOwner.load()->FlushAll();
  Lock();
  FreeLists();
  UnLock();
  if (!ThumbThread()) StartThumbThread();
}

bool TkvSlideThumbnailBuilderHandle::ResetIfNeeded(bool WantSave) {
  const TThreadID Ctx = FThreadContext.load();
  // A thread cannot wait for its own end, so a call from the handle's thread is refused, as is one
  // made when no thread is running.
  if (Ctx == 0 || Ctx == GetCurrentThreadId()) return false;
  Reset(WantSave);
  return true;
}

void TkvSlideThumbnailBuilderHandle::QueueSaveImage(TkvSlideThumbnailInfo* ThumbnailInfo) {
  if (!OnThreadSaveImages() || !FSaveImageQueue) return;
  // Taken before the request is queued, because the receiving thread may take it out and release
  // it at once.
  ThumbnailInfo->AddRef();
  // A full queue keeps no reference: the list misses this picture in its own database and
  // builds it again later.
  if (!FSaveImageQueue->Enqueue(TOmniMessage(0, TOmniValue(static_cast<void*>(ThumbnailInfo))))) {
    ThumbnailInfo->Release();
    return;
  }
  WakeThumbThread(true);
}

// The caller holds the builder lock. Both lists are searched, so a deleted item is neither shown
// from memory nor built again from an older request.
void TkvSlideThumbnailBuilderHandle::RemoveDeleted(TkvSlideThumbnailType ItemType, const TkvInt64List& List) {
  auto Drop = [&](std::vector<TkvSlideThumbnailInfo*>& V) {
    for (size_t i = V.size(); i-- > 0;) {
      TkvSlideThumbnailInfo* I = V[i];
      if (I->ThumbRowID != 0 && I->ThumbItemType == ItemType &&
          List.IndexOf(static_cast<uint64_t>(I->ThumbRowID)) >= 0) {
        delete I;
        V.erase(V.begin() + static_cast<ptrdiff_t>(i));
      }
    }
  };
  Drop(FWantedList);
  Drop(FThumbsCached);
  // The map may still point to requests just deleted, so it is rebuilt from the entries that are
  // left.
  FCachedByRow.clear();
  for (TkvSlideThumbnailInfo* I : FThumbsCached) FCachedByRow[I->RowID] = I;
}

void TkvSlideThumbnailBuilderHandle::DeliverSavedImages() {
  if (!FSaveImageQueue) return;
  const TkvSTNBOnThreadSaveImages Save = OnThreadSaveImages();
  bool Any = false;
  TOmniMessage M;
  // The queue is emptied even when no handler is set, so the references held by its entries are
  // given back either way.
  while (FSaveImageQueue->TryDequeue(M)) {
    TkvSlideThumbnailInfo* I = static_cast<TkvSlideThumbnailInfo*>(M.MsgData.AsPointer());
    Any = true;
    // Gives the reference back at the end of each round, even when the handler throws.
    struct TRelease {
      TkvSlideThumbnailInfo* I;
      ~TRelease() { I->Release(); }
    } R{I};
    if (Save) Save(this, I);
  }
  // A null request after the last picture marks the end of the batch; it is sent only if there was
  // at least one picture.
  if (Any && Save) Save(this, nullptr);
}

bool TkvSlideThumbnailBuilderHandle::IsBuildingElsewhere(TkvSlideThumbnailInfo* ThumbnailInfo) {
  for (TkvSlideThumbnailBuilderHandle* H : FOwner.load()->Handles()) {
    if (H == this || H->FThreadThumbnailWanted == nullptr) continue;
    if (TkvSlideThumbnailBuilder::SameThumbnail(H->FThreadThumbnailWanted, ThumbnailInfo, 0) &&
        H->FThreadThumbnailWanted->Size == ThumbnailInfo->Size)
      return true;
  }
  return false;
}

// False means that the thread is being stopped. True with a null FThreadThumbnailWanted means that
// nothing is left that this thread can take now.
bool TkvSlideThumbnailBuilderHandle::ChooseNextWanted() {
  if (!TryLock()) return false;
  delete FThreadThumbnailWanted;
  FThreadThumbnailWanted = nullptr;
  for (TkvSlideThumbnailInfo* I : FWantedList) {
    // A request that another handle's thread is building right now is passed over;
    // AddNewCachedThumbnailIndirect can later put the finished picture into it and wake this
    // thread. One that already has a picture is taken in any case, as only the caching is left.
    if (!I->HasImage() && IsBuildingElsewhere(I)) continue;
    // Built from a clone, so the list's entry may be updated or removed while the build runs
    // without the lock.
    FThreadThumbnailWanted = I->Clone();
    break;
  }
  UnLock();
  return true;
}

void TkvSlideThumbnailBuilderHandle::ThumbThreadLoop() {
  Ref<IkvThumbThread> Thread = ThumbThread();
  Ref<IkvEventObj> Abort = AbortEvent();
  if (!Thread || !Abort) return;
  DeliverSavedImages();
  if (!ChooseNextWanted()) return;
  for (;;) {
    // Only this thread replaces FThreadThumbnailWanted; others read it under the lock.
    TkvSlideThumbnailInfo* Wanted = FThreadThumbnailWanted;
    if (Abort->IsSet() || Wanted == nullptr) break;
    // A request that got its picture from another handle skips the build and goes straight to the
    // cache.
    if (!Wanted->HasImage()) ThreadBuildImage(Wanted);
    AddNewCachedThumbnail(Wanted);
    if (Abort->IsSet()) return;
    FOwner.load()->FlushIfNeeded();
    DeliverSavedImages();
    if (!ChooseNextWanted()) return;
  }
  // With nothing left to build, all cached pictures are written out, even fewer than
  // FlushThreshold. The flush may queue pictures for this handle, so they are delivered once more.
  if (!Abort->IsSet()) {
    FOwner.load()->FlushAll();
    DeliverSavedImages();
  }
}

void TkvSlideThumbnailBuilderHandle::AddNewCachedThumbnailLow(TkvSlideThumbnailInfo* ThumbnailInfo) {
  if (!TryLock()) return;
  // Older pictures of the row go whatever their size, which keeps one cached entry per row for
  // FCachedByRow.
  for (size_t i = FThumbsCached.size(); i-- > 0;)
    if (FThumbsCached[i]->RowID == ThumbnailInfo->RowID) {
      TkvSlideThumbnailInfo* Old = FThumbsCached[i];
      EraseCached(i);
      delete Old;
    }
  TkvSlideThumbnailInfo* C = ThumbnailInfo->Clone();
  // Stamped with the uid that holds now; once SetGlobalRevUID changes it, FindThumbnailInCache no
  // longer takes the picture as valid.
  C->GlobalRevUID = FOwner.load()->GlobalRevUID();
  FThumbsCached.push_back(C);
  FCachedByRow[C->RowID] = C;
  for (size_t i = FWantedList.size(); i-- > 0;)
    if (FWantedList[i]->RowID == ThumbnailInfo->RowID) {
      delete FWantedList[i];
      FWantedList.erase(FWantedList.begin() + static_cast<ptrdiff_t>(i));
    }
  // Noted under the same lock as the caching and the removal from the wanted list, so another
  // thread sees all three changes or none.
  FChangeList->Add(ThumbnailInfo->RowID);
  UnLock();
}

void TkvSlideThumbnailBuilderHandle::AddNewCachedThumbnail(TkvSlideThumbnailInfo* ThumbnailInfo) {
  AddNewCachedThumbnailLow(ThumbnailInfo);
  Ref<IkvThumbThread> Thread = ThumbThread();
  Ref<IkvEventObj> Abort = AbortEvent();
  // The picture is in this handle's cache by now, but a thread that is being stopped tells nobody
  // about it.
  if (!Thread || !Abort || Abort->IsSet()) return;
  QuickAddThumbnail(ThumbnailInfo);
  PostChange();
  // The other handles' wanted lists are walked in the call below, so the builder lock must be held
  // for the whole round.
  if (TryLock()) {
    if (!Abort->IsSet())
      for (TkvSlideThumbnailBuilderHandle* H : FOwner.load()->Handles())
        if (H != this) H->AddNewCachedThumbnailIndirect(ThumbnailInfo);
    UnLock();
  }
}

void TkvSlideThumbnailBuilderHandle::AddNewCachedThumbnailIndirect(TkvSlideThumbnailInfo* ThumbnailInfo) {
  bool Given = false;
  for (TkvSlideThumbnailInfo* I : FWantedList)
    if (TkvSlideThumbnailBuilder::SameThumbnail(I, ThumbnailInfo, 0) && I->Revision == ThumbnailInfo->Revision &&
        I->Size == ThumbnailInfo->Size && !I->HasImage()) {
      // The waiting request gets the picture itself; its own thread then finds HasImage true and
      // only has to cache it.
      I->AssignImage(*ThumbnailInfo);
      Given = true;
    }
  if (Given) {
    WakeThumbThread(false);
  } else if (FWantAllOnChange) {
    // The row id is that of the handle that built the picture, so this serves lists that treat any
    // change as a reason to look again.
    FChangeList->Add(ThumbnailInfo->RowID);
    PostChange();
  }
}

void TkvSlideThumbnailBuilderHandle::QuickAddThumbnail(TkvSlideThumbnailInfo* ThumbnailInfo) {
  TkvSTNBOnThreadQuickAddImage E = OnThreadQuickAddImage();
  if (E) E(this, ThumbnailInfo);
}

void TkvSlideThumbnailBuilderHandle::PostChange() {
  int64_t Expected = 0;
  // The step from 0 to 1 succeeds for the first caller only. Further changes wait in the change
  // list and go out with the notice already queued.
  if (!FDoChangeWaiting.compare_exchange_strong(Expected, 1)) return;
  TkvMsgHandler::Queue(FMsgHandler, [this] { DoChange(); });
}

void TkvSlideThumbnailBuilderHandle::DoChange() {
  // Cleared before the change list is taken: a picture finished in between queues another notice,
  // at worst with an empty list. Cleared afterwards, that picture's notice could be lost.
  FDoChangeWaiting.exchange(0);
  if (TkvSTNBNotifyEvent E = OnChange()) E(this);
  std::unique_ptr<TkvInt64List> L = GetAndClearChangeList();
  NewImages(*L);
}

// ---------------------------------------------------------------------------
// TkvSlideThumbnailBuilder
// ---------------------------------------------------------------------------

TkvSlideThumbnailBuilder::TkvSlideThumbnailBuilder()
    : FLock(new TkvCriticalSection()),
      FFlushLock(new TkvCriticalSection()),
      FDeleteQueue(static_cast<int32_t>(DeleteQueueSize)) {}

TkvSlideThumbnailBuilder::~TkvSlideThumbnailBuilder() {
  Reset(true);
  Lock();
  // The handles leave the list and lose their owner while the lock is held, so their destructors,
  // which run after it is left, do not call back into the builder.
  std::vector<TkvSlideThumbnailBuilderHandle*> Left = std::move(FHandleList);
  FHandleList.clear();
  for (TkvSlideThumbnailBuilderHandle* H : Left) {
    // Its thread reaches the builder: it ends before the handle loses its owner.
    H->StopThumbThread();
    H->FOwner.store(nullptr);
  }
  UnLock();
  for (TkvSlideThumbnailBuilderHandle* H : Left) delete H;
  CloseConnections();
  TkvThumbnailDeletion D;
  // Entries still queued own their id lists. Taking them out frees the lists; the databases are
  // closed by now and are not touched.
  while (TakeDeletion(D)) {
  }
}

bool TkvSlideThumbnailBuilder::TakeDeletion(TkvThumbnailDeletion& Deletion) {
  TOmniMessage M;
  if (!FDeleteQueue.TryDequeue(M)) return false;
  Deletion.ItemType = static_cast<TkvSlideThumbnailType>(M.MsgID);
  // The message carried a bare pointer; from here the deletion owns the list, and a list left from
  // an earlier call is freed.
  Deletion.List.reset(static_cast<TkvInt64List*>(M.MsgData.AsPointer()));
  return true;
}

void TkvSlideThumbnailBuilder::SetCreateScriptHookForTesting(std::function<void(int32_t)> Hook) {
  std::lock_guard<std::mutex> L(CreateScriptHookLock());
  CreateScriptHook() = std::move(Hook);
}

void TkvSlideThumbnailBuilder::CreateCacheFile(const String& FileName, const std::vector<String>& Script) {
  if (FileExists(FileName)) return;
  // The cache is made under a name with the process id and renamed when complete, so no other
  // process opens a half-made file. A leftover of the same name is deleted first.
  const String Temp = FileName + u"." + IntToStr(static_cast<int64_t>(::getpid())) + u".tmp";
  DeleteFile(Temp);
  std::function<void(int32_t)> Hook;
  {
    std::lock_guard<std::mutex> L(CreateScriptHookLock());
    Hook = CreateScriptHook();
  }
  try {
    {
      // The inner block closes the connection before the file is renamed.
      TkvSQLDB DB(Temp, false, String());
      for (size_t i = 0; i < Script.size(); ++i) {
        if (Hook) Hook(static_cast<int32_t>(i));
        DB.ExecSQL(Script[i]);
      }
    }
    // Another process may have made the file meanwhile: its file stays.
    if (!OSRenameNoReplace(Temp, FileName)) DeleteFile(Temp);
  } catch (...) {
    DeleteFile(Temp);
    throw;
  }
}

void TkvSlideThumbnailBuilder::CloseConnections() {
  FDB.reset();
  FDBShared.reset();
  FDBSongs.reset();
  FDBMedia.reset();
}

void TkvSlideThumbnailBuilder::Init(const TlmFileMgr& FileMgr) {
  // A second Init first brings the threads to rest, as they use the connections replaced below.
  // Pictures not yet saved are dropped.
  if (FActive.load()) Reset(false);
  FActive.store(true);
  CloseConnections();
  FDataPath = FileMgr.DataPath();
  const String SlideName =
      FileMgr.SharedDataOptionsThumbnailPath() + u"slide.thumb." + IntToStr(SlideCacheVersion) + u".db";
  ForceDirectories(ExtractFilePath(SlideName));
  CreateCacheFile(SlideName, SlideCacheScript());
  FThumbDBFileName = SlideName;
  const String MediaName = FileMgr.ThumbnailPath() + u"media.thumb." + IntToStr(MediaCacheVersion) + u".db";
  ForceDirectories(ExtractFilePath(MediaName));
  CreateCacheFile(MediaName, MediaCacheScript());
  FMediaThumbDBFileName = MediaName;
  FDB = std::make_unique<TkvSQLDB>(SlideName, false, String());
  // FDBShared is the cache of media pictures, while FDB holds those of songs, slides and
  // presentations. Flush and look-up choose between them by item type.
  FDBShared = std::make_unique<TkvSQLDB>(MediaName, false, String());
  // ResolveCacheKey uses this connection for songs and also for presentations and slides.
  FDBSongs = TlmDatabase::OpenFileTypeDB(FDataPath, ptSong);
  FDBMedia = std::make_unique<TkvSQLDB>(FDataPath + u"Media.db", false, String());
}

void TkvSlideThumbnailBuilder::DeInit() {
  Reset(true);
  Lock();
  CloseConnections();
  UnLock();
}

void TkvSlideThumbnailBuilder::Reset(bool WantSave) {
  FActive.store(false);
  // A thread may need the builder lock to come to rest, so the lock is given up after each round
  // and the request repeated until every thread has stopped.
  for (;;) {
    bool All = true;
    Lock();
    for (TkvSlideThumbnailBuilderHandle* H : FHandleList)
      if (!H->AbortThumbThread()) All = false;
    UnLock();
    if (All) break;
    std::this_thread::yield();
  }
  if (WantSave) FlushAll();
  Lock();
  // The flush, if one was wanted, is done, so each handle drops its lists without saving again and
  // starts a new thread.
  for (TkvSlideThumbnailBuilderHandle* H : FHandleList) H->Reset(false);
  UnLock();
}

void TkvSlideThumbnailBuilder::Lock() {
  FLock->Enter();
  // Changed only while the lock is held, so it needs no protection of its own. The lock can be
  // entered again by the same thread, and this counts the levels.
  ++FLockDepth;
}

bool TkvSlideThumbnailBuilder::TryLock() {
  if (!FLock->TryEnter()) return false;
  ++FLockDepth;
  return true;
}

void TkvSlideThumbnailBuilder::UnLock() {
  std::vector<TkvThumbnailDeletion> Deletions;
  // Only the outermost level takes deletions. The handles' lists are cleaned while the lock is
  // still held, and the slower database work follows after it is left. An UnLock at depth 2 just
  // counts down to 1.
  if (FLockDepth == 1) Deletions = TakeDeletions();
  --FLockDepth;
  FLock->Leave();
  if (!Deletions.empty()) DeleteFromCaches(Deletions);
}

std::vector<TkvThumbnailDeletion> TkvSlideThumbnailBuilder::TakeDeletions() {
  std::vector<TkvThumbnailDeletion> R;
  TkvThumbnailDeletion D;
  while (TakeDeletion(D)) {
    for (TkvSlideThumbnailBuilderHandle* H : FHandleList) H->RemoveDeleted(D.ItemType, *D.List);
    R.push_back(std::move(D));
  }
  return R;
}

void TkvSlideThumbnailBuilder::SetGlobalRevUID(const String& GlobalRevUID) {
  if (!FThumbDBFileName.empty()) {
    TkvSQLDB DB(FThumbDBFileName, false, String());
    InImmediateTransaction(DB, [&] {
      // Compared and replaced in one immediate transaction, so two processes that set a uid at the
      // same time do not mix their steps and the table keeps one row.
      if (DB.ExecSQLResultString(u"SELECT last_global_rev_uid FROM info LIMIT 1") != GlobalRevUID) {
        DB.ExecSQL(u"DELETE FROM info");
        DB.ExecSQL(Format(u"INSERT INTO info (last_global_rev_uid) VALUES(%s)", {QuotedStr(GlobalRevUID)}));
      }
    });
  }
  Lock();
  // From here on, cached pictures stamped with another uid no longer count as valid.
  FLastGlobalRevUID = GlobalRevUID;
  UnLock();
}

String TkvSlideThumbnailBuilder::GlobalRevUID() {
  Lock();
  String R = FLastGlobalRevUID;
  UnLock();
  return R;
}

TkvSlideThumbnailBuilderHandle* TkvSlideThumbnailBuilder::CreateHandle() {
  auto H = std::make_unique<TkvSlideThumbnailBuilderHandle>(this);
  RegisterHandle(H.get());
  return H.release();
}

// A handle's constructor does not enter it here. Until it is registered, flushes, deletions and
// the other handles' searches do not see it.
void TkvSlideThumbnailBuilder::RegisterHandle(TkvSlideThumbnailBuilderHandle* Handle) {
  Lock();
  Handle->FOwner.store(this);
  FHandleList.push_back(Handle);
  UnLock();
}

void TkvSlideThumbnailBuilder::CloseHandle(TkvSlideThumbnailBuilderHandle*& Handle) {
  if (Handle == nullptr) return;
  Lock();
  for (size_t i = 0; i < FHandleList.size(); ++i)
    if (FHandleList[i] == Handle) {
      FHandleList.erase(FHandleList.begin() + static_cast<ptrdiff_t>(i));
      break;
    }
  UnLock();
  // When called from outside, the handle is deleted here, and its destructor calls in a second
  // time through its own copy of the pointer with FDestroying set; that call finds nothing to
  // remove. The caller's pointer becomes null.
  if (!Handle->FDestroying) {
    delete Handle;
    Handle = nullptr;
  }
}

void TkvSlideThumbnailBuilder::DeleteThumbnails(TkvSlideThumbnailType ItemType, const TkvInt64List& List) {
  // Copied because the deletion may be carried out after the caller's list is gone.
  auto Copy = std::make_unique<TkvInt64List>();
  Copy->Assign(List);
  if (FDeleteQueue.Enqueue(TOmniMessage(ItemType, TOmniValue(static_cast<void*>(Copy.get()))))) {
    (void)Copy.release();  // the queue's entry owns it now
    // Held elsewhere: the holder carries the deletion out at its next unlock.
    if (TryLock()) UnLock();
    return;
  }
  // The queue is full: wait for the lock and carry this one out with the queued ones.
  Lock();
  std::vector<TkvThumbnailDeletion> Deletions = TakeDeletions();
  TkvThumbnailDeletion Own;
  Own.ItemType = ItemType;
  Own.List = std::move(Copy);
  // The caller's own deletion did not fit into the queue, so TakeDeletions has not applied it to
  // the handles' lists.
  for (TkvSlideThumbnailBuilderHandle* H : FHandleList) H->RemoveDeleted(ItemType, *Own.List);
  Deletions.push_back(std::move(Own));
  UnLock();
  DeleteFromCaches(Deletions);
}

void TkvSlideThumbnailBuilder::DeleteThumbnail(TkvSlideThumbnailType ItemType, int64_t RowID) {
  TkvInt64List L;
  L.Add(RowID);
  DeleteThumbnails(ItemType, L);
}

void TkvSlideThumbnailBuilder::DeleteFromCaches(std::vector<TkvThumbnailDeletion>& Deletions) {
  // Each cache gets at most one transaction, begun with its first matching deletion, so a cache
  // with nothing to delete is not locked.
  for (const bool Media : {true, false}) {
    TkvSQLDB* DB = Media ? FDBShared.get() : FDB.get();
    if (!DB) continue;
    bool Tran = false;
    try {
      for (TkvThumbnailDeletion& D : Deletions) {
        if ((D.ItemType == sttMedia) != Media) continue;
        if (!Tran) {
          DB->BeginTransaction();
          Tran = true;
        }
        String SQL = Format(u"DELETE FROM thumbnails WHERE %s", {IDListToSQLFilter(*D.List, u"item_id")});
        // The slide cache stores several item types whose row ids may coincide, so the id alone
        // would also hit other items. The media table has no such column.
        if (!Media) SQL += Format(u" AND item_type=%d", {static_cast<int32_t>(D.ItemType)});
        DB->ExecSQL(SQL);
      }
      if (Tran) DB->Commit();
    } catch (...) {
      // Undoes the deletions in the cache at hand. Media deletions committed in the first round
      // stay when the slide cache fails.
      if (Tran) DB->Rollback();
      throw;
    }
  }
}

void TkvSlideThumbnailBuilder::ClearThumbnails() {
  // No flush may hold a cache's transaction while it waits for the builder lock.
  std::lock_guard<TkvCriticalSection> F(*FFlushLock);
  Lock();
  TBuilderUnlock U{this};
  for (TkvSQLDB* DB : {FDBShared.get(), FDB.get()}) {
    if (!DB) continue;
    InImmediateTransaction(*DB, [&] { DB->ExecSQL(u"DELETE FROM thumbnails"); });
    // Stands outside the transaction above, because SQLite refuses VACUUM within one.
    DB->ExecSQL(u"VACUUM");
  }
}

int32_t TkvSlideThumbnailBuilder::GetThumbnailHeight(float aScale) {
  // Scale 1 stands for 384 pixels, so 0.25 gives 96.
  return RoundHalfEven(static_cast<double>(aScale) * 384.0);
}

bool TkvSlideThumbnailBuilder::CompatibleItemTypes(TkvSlideThumbnailType A, TkvSlideThumbnailType B) noexcept {
  // All types except media form one family: a request may be marked as a presentation while
  // ResolveCacheKey finds it to be a song or a slide.
  return A == B || (A != sttMedia && B != sttMedia);
}

// Compares identity only; size and revision number are left to the caller. At IndirectLevel 1 the
// revision uid is ignored too.
bool TkvSlideThumbnailBuilder::SameThumbnail(const TkvSlideThumbnailInfo* A, const TkvSlideThumbnailInfo* B,
                                             int32_t IndirectLevel) {
  return A->PresentationUID == B->PresentationUID &&
         (IndirectLevel == 1 || A->PresentationRevUID == B->PresentationRevUID) && A->SlideUID == B->SlideUID &&
         CompatibleItemTypes(A->ThumbItemType, B->ThumbItemType);
}

// Finds the item type and library row id under which a picture is stored. ItemID stays 0 when the
// item is missing, its library is not open or a checked revision differs. Flushes pass
// CheckRevision so that an outdated picture is not stored; look-ups pass false and compare the
// cache row's revision instead.
void TkvSlideThumbnailBuilder::ResolveCacheKey(TkvSlideThumbnailInfo* Info, bool CheckRevision,
                                               TkvSlideThumbnailType& ItemType, int64_t& ItemID) {
  ItemID = 0;
  if (Info->PresentationType == ptSong) {
    ItemType = sttSong;
    if (!FDBSongs) return;
    std::unique_ptr<TkvDataSet> R = FDBSongs->ExecSQLResultTable(
        Format(u"SELECT song.rowid, word.slide_uids, word.slide_revisions FROM song LEFT JOIN word on "
               u"song.rowid=word.song_id WHERE song_item_uid=%s LIMIT 1",
               {QuotedStr(Info->PresentationUID)}));
    if (R->RecordCount() == 0) return;
    R->First();
    const int64_t ID = R->GetField(0)->AsInt64();
    if (ID == 0) return;
    if (!CheckRevision || Info->SlideUID.empty()) {
      ItemID = ID;
      return;
    }
    const String UIDs = R->FieldByName(u"slide_uids") ? R->FieldByName(u"slide_uids")->AsString() : String();
    // The uids are separated by commas, and a uid's position is its index in slide_revisions. For
    // a,b,c and the wanted b, the second piece matches and Index becomes 1. An empty text gives
    // one empty piece, which matches no slide.
    int32_t Index = -1, Piece = 0;
    size_t Start = 0;
    for (;;) {
      const size_t Comma = UIDs.find(u',', Start);
      const String Part = UIDs.substr(Start, Comma == String::npos ? String::npos : Comma - Start);
      if (SameText(Part, Info->SlideUID)) {
        Index = Piece;
        break;
      }
      if (Comma == String::npos) break;
      Start = Comma + 1;
      ++Piece;
    }
    if (Index < 0) return;
    if (RevisionAt(R->FieldByName(u"slide_revisions"), Index) != Info->Revision) return;
    ItemID = ID;
    return;
  }
  if (Info->ThumbItemType == sttMedia) {
    ItemType = sttMedia;
    if (!FDBMedia) return;
    std::unique_ptr<TkvDataSet> R =
        FDBMedia->ExecSQLResultTable(Format(u"SELECT rowid, revision FROM %s WHERE %s=%s LIMIT 1",
                                            {u"media", u"media_uid", QuotedStr(Info->PresentationUID)}));
    if (R->RecordCount() == 0) return;
    R->First();
    if (CheckRevision && R->FieldByName(u"revision")->AsInt64() != Info->Revision) return;
    ItemID = R->GetField(0)->AsInt64();
    return;
  }
  ItemType = sttPresentation;
  if (!FDBSongs) return;
  // Without a revision uid in the request, any revision of the presentation may be the row found.
  std::unique_ptr<TkvDataSet> R = FDBSongs->ExecSQLResultTable(
      Info->PresentationRevUID.empty()
          ? Format(u"SELECT rowid, thumbnail_desired_rev FROM presentation WHERE presentation_uid=%s LIMIT 1",
                   {QuotedStr(Info->PresentationUID)})
          : Format(u"SELECT rowid, thumbnail_desired_rev FROM presentation WHERE presentation_uid=%s AND "
                   u"presentation_rev_uid=%s LIMIT 1",
                   {QuotedStr(Info->PresentationUID), QuotedStr(Info->PresentationRevUID)}));
  if (R->RecordCount() == 0) return;
  R->First();
  const int64_t PresID = R->GetField(0)->AsInt64();
  if (PresID == 0) return;
  if (!Info->SlideUID.empty()) {
    ItemType = sttSlide;
    // R now holds the slide's row, so the revision test and the id below are the slide's. Both
    // queries must therefore return rowid first and thumbnail_desired_rev by name.
    R = FDBSongs->ExecSQLResultTable(
        Format(u"SELECT rowid, thumbnail_desired_rev FROM slide WHERE presentation_id=%d AND slide_uid=%s LIMIT 1",
               {PresID, QuotedStr(Info->SlideUID)}));
    if (R->RecordCount() == 0) return;
    R->First();
  }
  if (CheckRevision && R->FieldByName(u"thumbnail_desired_rev")->AsInt64() != Info->Revision) return;
  ItemID = R->GetField(0)->AsInt64();
}

bool TkvSlideThumbnailBuilder::FindThumbnailInDB(TkvSlideThumbnailInfo* Info, TkvBitmap* Image, bool ConditionalLoad) {
  const String Global = GlobalRevUID();
  TkvSlideThumbnailType Type = sttPresentation;
  int64_t ID = 0;
  ResolveCacheKey(Info, false, Type, ID);
  if (ID == 0) return false;
  TkvSQLDB* DB = Type == sttMedia ? FDBShared.get() : FDB.get();
  if (!DB) return false;
  std::unique_ptr<TkvDataSet> R;
  // The stored size nearest to the wanted one is taken: for 96, a row of 90 is 6 away and wins
  // over one of 150, which is 54 away. It is not valid, but can be shown until the right one is
  // built.
  if (Type == sttMedia)
    R =
        DB->ExecSQLResultTable(Format(u"SELECT rowid, valid, item_revision, thumbnail_size FROM thumbnails WHERE "
                                      u"item_id=%d ORDER BY ABS(thumbnail_size-%d) LIMIT 1",
                                      {ID, Info->Size}));
  else
    R = DB->ExecSQLResultTable(
        Format(u"SELECT rowid, item_revision, thumbnail_size, global_rev_uid FROM thumbnails WHERE item_type=%d AND "
               u"item_id=%d AND slide_uid=%s ORDER BY ABS(thumbnail_size-%d) LIMIT 1",
               {static_cast<int32_t>(Type), ID, QuotedStr(Info->SlideUID), Info->Size}));
  if (R->RecordCount() == 0) return false;
  R->First();
  bool Valid = R->FieldByName(u"item_revision")->AsInt64() == Info->Revision &&
               R->FieldByName(u"thumbnail_size")->AsInt64() == Info->Size;
  // Each of these two fields exists in just one of the caches; the missing one leaves the result
  // as it is.
  if (TkvField* F = R->FieldByName(u"valid")) Valid = Valid && F->AsBoolean();
  if (TkvField* F = R->FieldByName(u"global_rev_uid")) Valid = Valid && F->AsString() == Global;
  // ConditionalLoad asks for the answer alone. An outdated picture is loaded only while Image is
  // empty, so it does not cover a better one.
  if (Image && !ConditionalLoad && (Valid || Image->IsEmpty())) {
    const int64_t RowID = R->GetField(0)->AsInt64();
    try {
      TkvDataSet T;
      TkvField* F = T.AddDefaultField(u"thumbnail", dtIMG, false);
      F->SetWantIsTransparent(Image->WantIsTransparent());
      DB->ExecSQLWithTable(Format(u"SELECT thumbnail FROM thumbnails WHERE rowid=%d LIMIT 1", {RowID}), T, false);
      TkvFieldBitmap* B = (T.RecordCount() > 0 && T.First()) ? T.FieldByName(u"thumbnail")->GetBitmap() : nullptr;
      // A row without a usable picture counts as not found even if its revision and size match.
      if (B == nullptr || B->IsEmpty()) {
        Image->SetSize(0, 0);
        return false;
      }
      Image->Assign(static_cast<TkvBitmap*>(B));
    } catch (const Exception&) {
      // A picture that cannot be read counts as not found, so the list asks for a build.
      Image->SetSize(0, 0);
      return false;
    }
  }
  return Valid;
}

void TkvSlideThumbnailBuilder::FlushIfNeeded() {
  // Counts over all handles, since one flush writes for all of them. Pictures already marked are
  // left to the flush that marked them.
  int32_t Pending = 0;
  Lock();
  for (TkvSlideThumbnailBuilderHandle* H : FHandleList)
    for (TkvSlideThumbnailInfo* I : H->FThumbsCached)
      if (!I->WantSave) ++Pending;
  UnLock();
  if (Pending >= FlushThreshold) FlushAll();
}

void TkvSlideThumbnailBuilder::FlushAll() {
  // Lets one flush run at a time. It is taken before the builder lock, in the same order as in
  // ClearThumbnails.
  std::lock_guard<TkvCriticalSection> F(*FFlushLock);
  Lock();
  // Marking fixes the set to be written: pictures cached from now on wait for the next flush, so
  // this one ends even while threads go on building.
  for (TkvSlideThumbnailBuilderHandle* H : FHandleList)
    for (TkvSlideThumbnailInfo* I : H->FThumbsCached) I->WantSave = true;
  UnLock();
  SaveCachedThumbnails();
}

namespace {

// "?,?,…,?" for N values.
String Placeholders(size_t N) {
  String P;
  // N marks and N-1 commas fit into 2N characters: three values need five.
  P.reserve(N * 2);
  for (size_t i = 0; i < N; ++i) P += i == 0 ? u"?" : u",?";
  return P;
}

// A picture whose cache key ResolveCacheKey finds in the media library.
bool IsMediaPicture(const TkvSlideThumbnailInfo* Info) {
  // Must keep the order of ResolveCacheKey, which tests for a song before it looks at the media
  // type.
  return Info->PresentationType != ptSong && Info->ThumbItemType == sttMedia;
}

}  // namespace

void TkvSlideThumbnailBuilder::LookUpFlushMedia(TFlushKeys& Keys) {
  if (!FDBMedia) return;
  std::vector<String> UIDs;
  // The uids are collected once each under the lock and looked up after it is left. MediaAsked
  // also remembers uids without a row, so a missing item can be told from one that was not asked
  // for.
  Lock();
  for (TkvSlideThumbnailBuilderHandle* H : FHandleList) {
    if (!H->FWantSaveCache) continue;
    for (TkvSlideThumbnailInfo* I : H->FThumbsCached)
      if (I->WantSave && IsMediaPicture(I) && Keys.MediaAsked.emplace(I->PresentationUID, true).second)
        UIDs.push_back(I->PresentationUID);
  }
  UnLock();
  // Goes in chunks to limit the values bound to one statement. If the chunk were 100, 250 uids
  // would take rounds of 100, 100 and 50.
  for (size_t From = 0; From < UIDs.size(); From += FlushLookUpChunk) {
    const size_t N = std::min(FlushLookUpChunk, UIDs.size() - From);
    // Lowest row first: of two rows with one uid the first is the one a single look-up finds.
    std::unique_ptr<TkvSQLStatement> St = FDBMedia->PrepareStatement(
        u"SELECT rowid, revision, media_uid FROM media WHERE media_uid IN (" + Placeholders(N) + u") ORDER BY rowid");
    for (size_t i = 0; i < N; ++i) St->BindString(static_cast<int32_t>(i + 1), UIDs[From + i]);
    St->ExecRows([&] {
      // emplace leaves an existing entry alone, so the first row read for a uid is the one kept.
      Keys.MediaByUID.emplace(St->ColumnText(2),
                              TFlushKeys::TMediaItem{StrToInt64Def(St->ColumnText(0), 0),
                                                     StrToInt64Def(St->ColumnText(1), 0)});
    });
  }
}

void TkvSlideThumbnailBuilder::ReadFlushMediaRows(TFlushKeys& Keys) {
  // Starts afresh each time, since it runs again after other connections may have changed the
  // table. The write count restarts with it.
  Keys.MediaRows.clear();
  Keys.MediaRowsRead = true;
  Keys.MediaWrites = 0;
  std::vector<int64_t> IDs;
  for (const auto& [UID, Item] : Keys.MediaByUID)
    if (Item.ID != 0) IDs.push_back(Item.ID);
  // Sorted so that equal ids stand side by side and unique can drop them; each id is then bound
  // once.
  std::sort(IDs.begin(), IDs.end());
  IDs.erase(std::unique(IDs.begin(), IDs.end()), IDs.end());
  for (size_t From = 0; From < IDs.size(); From += FlushLookUpChunk) {
    const size_t N = std::min(FlushLookUpChunk, IDs.size() - From);
    std::unique_ptr<TkvSQLStatement> St = FDBShared->PrepareStatement(
        u"SELECT rowid, item_id, thumbnail_size FROM thumbnails WHERE item_id IN (" + Placeholders(N) +
        u") ORDER BY rowid");
    for (size_t i = 0; i < N; ++i) St->BindInt64(static_cast<int32_t>(i + 1), IDs[From + i]);
    St->ExecRows([&] {
      const std::pair<int64_t, int32_t> Key{StrToInt64Def(St->ColumnText(1), 0),
                                            static_cast<int32_t>(StrToInt64Def(St->ColumnText(2), 0))};
      // Keyed by item and size. Of several rows with the same key the lowest rowid is kept, as
      // later ones do not replace it.
      Keys.MediaRows.emplace(Key, StrToInt64Def(St->ColumnText(0), 0));
    });
  }
}

void TkvSlideThumbnailBuilder::SaveCachedThumbnails() {
  bool SlideTran = false, MediaTran = false;
  TFlushRows Rows;
  TFlushKeys Keys;
  try {
    LookUpFlushMedia(Keys);
    // Each round takes one marked picture out of a cache under the lock and writes it without the
    // lock, so the lists stay usable during a long flush.
    for (;;) {
      TkvSlideThumbnailInfo* Info = nullptr;
      bool WantSaveCache = false;
      Lock();
      for (TkvSlideThumbnailBuilderHandle* H : FHandleList) {
        auto& V = H->FThumbsCached;
        for (size_t i = 0; i < V.size(); ++i)
          if (V[i]->WantSave) {
            Info = V[i];
            // The entry now belongs to this loop. It leaves memory whether or not its handle wants
            // it stored.
            H->EraseCached(i);
            WantSaveCache = H->FWantSaveCache;
            break;
          }
        if (Info) break;
      }
      if (Info) {
        // Held before the picture is offered to the handles, whose threads may release theirs at
        // once. The guard below gives this one back after the write.
        Info->AddRef();
        for (TkvSlideThumbnailBuilderHandle* H : FHandleList) H->QueueSaveImage(Info);
      }
      UnLock();
      if (!Info) break;
      struct TRelease {
        TkvSlideThumbnailInfo* I;
        ~TRelease() { I->Release(); }
      } R{Info};
      if (WantSaveCache) SaveThumbnailToCache(Info, SlideTran, MediaTran, Rows, Keys);
    }
    if (SlideTran && FDB) FDB->Commit();
    if (MediaTran && FDBShared) FDBShared->Commit();
  } catch (...) {
    // Undoes what has not been committed yet in both caches. The pictures taken out of memory
    // until then are gone and have to be built again when wanted.
    if (SlideTran && FDB) FDB->Rollback();
    if (MediaTran && FDBShared) FDBShared->Rollback();
    throw;
  }
}

void TkvSlideThumbnailBuilder::SaveThumbnailToCache(TkvSlideThumbnailInfo* Info, bool& SlideTran, bool& MediaTran,
                                                    TFlushRows& Rows, TFlushKeys& Keys) {
  TkvSlideThumbnailType Type = sttPresentation;
  int64_t ID = 0;
  // A media picture the flush looked up at its start is answered from that look-up.
  const bool Looked = IsMediaPicture(Info) && FDBMedia && Keys.MediaAsked.count(Info->PresentationUID) != 0;
  if (Looked) {
    Type = sttMedia;
    const auto It = Keys.MediaByUID.find(Info->PresentationUID);
    // The same revision test that ResolveCacheKey makes with CheckRevision; a difference leaves
    // the id at 0.
    if (It != Keys.MediaByUID.end() && It->second.Revision == Info->Revision) ID = It->second.ID;
  } else {
    ResolveCacheKey(Info, true, Type, ID);
  }
  // An id of 0 means that the item is gone or has moved on to another revision, so the picture is
  // not stored.
  if (ID == 0 || !CompatibleItemTypes(Type, Info->ThumbItemType)) return;
  const bool Media = Type == sttMedia;
  TkvSQLDB* DB = Media ? FDBShared.get() : FDB.get();
  if (!DB) return;
  bool& Tran = Media ? MediaTran : SlideTran;
  // The slide cache's transaction always begins first, so that two flushes never take the
  // two connections' transaction locks in opposite orders.
  if (Media && !SlideTran && FDB) {
    FDB->BeginTransactionImmediate(FlushAutoCommitCount);
    SlideTran = true;
  }
  if (!Tran) {
    DB->BeginTransactionImmediate(FlushAutoCommitCount);
    Tran = true;
  }
  // Every column a row is written with is set below for each picture; the key only where a
  // row is replaced (an insert or update leaves no field marked as changed).
  std::unique_ptr<TkvDataSet>& T = Media ? Rows.Media : Rows.Slide;
  if (!T) {
    // LIMIT 0 brings the columns without any rows. The one record added here is filled again for
    // each picture of this cache in the flush.
    T = DB->ExecSQLResultTable(u"SELECT * FROM thumbnails LIMIT 0");
    T->AddRecord();
  }
  T->FieldByName(u"item_id")->SetAsInt64(ID);
  T->FieldByName(u"item_revision")->SetAsInt64(Info->Revision);
  T->FieldByName(u"thumbnail_size")->SetAsInt64(Info->Size);
  TkvField* Pic = T->FieldByName(u"thumbnail");
  Pic->GetBitmap()->Assign(Info->Image());
  // The picture is changed through its bitmap and not through a setter of the field, so the change
  // is marked by hand.
  Pic->SetModified(true);
  if (TkvField* F = T->FieldByName(u"valid")) F->SetAsBoolean(true);
  if (TkvField* F = T->FieldByName(u"global_rev_uid")) F->SetAsString(Info->GlobalRevUID);
  int64_t Existing = 0;
  // The rows read inside the transaction: a commit every FlushAutoCommitCount writes lets
  // other connections in, so the rows are read again after as many writes.
  const bool FromRows = Media && Looked;
  if (FromRows) {
    // If FlushAutoCommitCount were 100, the rows would be read before the first write, the 101st
    // and the 201st.
    if (!Keys.MediaRowsRead || Keys.MediaWrites >= FlushAutoCommitCount) ReadFlushMediaRows(Keys);
    const auto It = Keys.MediaRows.find({ID, Info->Size});
    if (It != Keys.MediaRows.end()) Existing = It->second;
    ++Keys.MediaWrites;
  } else if (Media) {
    Existing = DB->ExecSQLResultInt(
        Format(u"SELECT rowid FROM thumbnails WHERE item_id=%d AND thumbnail_size=%d", {ID, Info->Size}));
  } else {
    // These two columns exist in the slide cache only, and they are part of what identifies a row
    // there.
    T->FieldByName(u"item_type")->SetAsInteger(static_cast<int32_t>(Type));
    T->FieldByName(u"slide_uid")->SetAsString(Info->SlideUID);
    Existing =
        DB->ExecSQLResultInt(Format(u"SELECT rowid FROM thumbnails WHERE item_type=%d AND item_id=%d AND "
                                    u"slide_uid=%s AND thumbnail_size=%d",
                                    {static_cast<int32_t>(Type), ID, QuotedStr(Info->SlideUID), Info->Size}));
  }
  if (Existing != 0) {
    // The update finds its row by this key.
    T->FieldByName(u"rowid")->SetAsInt64(Existing);
    // A row read at the start that a deletion of its item took meanwhile stays gone.
    DB->Update(*T, u"thumbnails", u"rowid");
    return;
  }
  // The prepared insert names the valid column, so it is used only if the table has one; otherwise
  // the general Insert below does the work.
  if (FromRows && T->FieldByName(u"valid")) {
    // The columns and values the record writes, through one statement prepared once: the
    // picture encoded as its field encodes it.
    TkvBlobList Blobs;
    Blobs.AddField(*Pic);
    Blobs.Prepare();
    TStream* S = Blobs.Items(0)->BlobStream();
    std::vector<uint8_t> Bytes;
    if (S && S->Size() > 0) {
      Bytes.resize(static_cast<size_t>(S->Size()));
      S->SetPosition(0);
      S->ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    }
    TkvSQLStatement& Ins = DB->CachedStatement(
        u"INSERT INTO thumbnails (item_id, item_revision, thumbnail_size, thumbnail, valid) VALUES (?, ?, ?, ?, 1) "
        u"RETURNING rowid");
    Ins.BindInt64(1, ID);
    Ins.BindInt64(2, Info->Revision);
    Ins.BindInt64(3, Info->Size);
    Ins.BindBlob(4, Bytes.empty() ? nullptr : Bytes.data(), static_cast<int32_t>(Bytes.size()));
    // Remembered so that a second picture of the same item and size in this flush updates the row
    // instead of adding another.
    Keys.MediaRows[{ID, Info->Size}] = Ins.ExecResultInt();
    // The insert went past the record, so its change marks are cleared by hand before the next
    // picture fills it.
    T->ClearModified();
    return;
  }
  DB->Insert(*T, u"thumbnails", u"rowid");
  if (FromRows) Keys.MediaRows[{ID, Info->Size}] = T->FieldByName(u"rowid")->AsInt64();
}

// ---------------------------------------------------------------------------
// Operations for the lists' events
// ---------------------------------------------------------------------------

namespace {

// The presentation is the request's item: same uid and, for the kinds that carry one
// (and when the request has one), the same revision uid.
bool IsRequestedPresentation(TkvPresentation* P, TkvSlideThumbnailInfo* Info, bool RevUIDOnlyWhenGiven) {
  if (P->UID() != Info->PresentationUID) return false;
  // In this mode a request without a revision uid fits any revision of the presentation. The
  // strict mode below requires equal revision uids for the kinds that carry one.
  if (RevUIDOnlyWhenGiven) return Info->PresentationRevUID.empty() || Info->PresentationRevUID == P->RevUID();
  return !PresentationTypeHasRevUID(P->PresentationType()) || Info->PresentationRevUID == P->RevUID();
}

}  // namespace

bool TkvSlideThumbnailBuilderHandle::FindImageInPresentation(TkvPresentation* aPresentation,
                                                             TkvSlideThumbnailInfo* ThumbnailInfo, TkvBitmap* Image) {
  if (aPresentation == nullptr || ThumbnailInfo->ThumbItemType == sttMedia ||
      !IsRequestedPresentation(aPresentation, ThumbnailInfo, false))
    return false;
  TkvBitmap* Pic = nullptr;
  if (!ThumbnailInfo->SlideUID.empty()) {
    TkvSlide* S = aPresentation->FindSlideByUID(ThumbnailInfo->SlideUID);
    if (S && S->ThumbRev() == ThumbnailInfo->Revision) Pic = S->Thumbnail();
  } else if (aPresentation->ThumbRev() == ThumbnailInfo->Revision) {
    Pic = aPresentation->Thumbnail();
  }
  // Size is a height, so only the height is compared and the width may differ. With a null Image
  // the method just tells whether a fitting picture exists.
  if (Pic == nullptr || Pic->IsEmpty() || Pic->Height() != ThumbnailInfo->Size) return false;
  if (Image) Image->Assign(Pic);
  return true;
}

bool TkvSlideThumbnailBuilderHandle::QuickAddImageToPresentation(TkvPresentation* aPresentation,
                                                                 TkvSlideThumbnailInfo* ThumbnailInfo) {
  if (aPresentation == nullptr || !IsRequestedPresentation(aPresentation, ThumbnailInfo, true)) return false;
  // The presentation gets a copy of its own, because the request's image is still offered to the
  // other handles afterwards.
  auto Copy = [&] {
    auto B = TkvBitmap::CreateBitmap(btGUI);
    B->Assign(ThumbnailInfo->Image());
    return B;
  };
  if (!ThumbnailInfo->SlideUID.empty()) {
    TkvSlide* S = aPresentation->FindSlideByUID(ThumbnailInfo->SlideUID);
    if (S == nullptr) return false;
    // A picture is taken only while one is due and only in the desired revision. With revision 3
    // present and 5 desired, a picture of revision 4 is refused and one of 5 accepted; after that
    // both are 5 and a repeat is refused.
    const int64_t Desired = S->ThumbDesiredRev();
    if (Desired == S->ThumbRev() || Desired != ThumbnailInfo->Revision) return false;
    S->SetThumbnail(Copy());
    S->SetThumbRev(ThumbnailInfo->Revision);
    return true;
  }
  const int64_t Desired = aPresentation->ThumbDesiredRev();
  if (Desired == aPresentation->ThumbRev() || Desired != ThumbnailInfo->Revision) return false;
  aPresentation->SetThumbnail(Copy());
  aPresentation->SetThumbRev(ThumbnailInfo->Revision);
  return true;
}

namespace {

// Reads the controller's result flag of its last thumbnail paint, which the controller
// keeps to itself; the member pointer names it through a class derived from the base.
struct TThumbnailResultReader : TkvShowControllerBase {
  // A pointer to an inherited member has the base class as its type, so it can be applied to any
  // controller, while naming it through this struct satisfies the access rule. No object of this
  // struct is needed.
  static bool Read(const TkvShowControllerBase& C) { return C.*(&TThumbnailResultReader::FThumbnailResultGood); }
};

TkvPresentation* FindInList(TkvPresentationList* List, TkvSlideThumbnailInfo* Info) {
  if (List == nullptr) return nullptr;
  // The database id decides when the request has one; otherwise the uid together with the revision
  // uid.
  return Info->PresRowID != 0 ? List->FindPresentationByDBID(Info->PresRowID)
                              : List->FindPresentationByUID(Info->PresentationUID, Info->PresentationRevUID);
}

void MakeBlack(TkvSlideThumbnailInfo* Info, int32_t Width, int32_t Height) {
  TkvBitmap* B = Info->Image();
  B->SetSize(Width, Height);
  B->Clear(0xFF000000u);
}

}  // namespace

bool TkvSlideThumbnailBuilderHandle::BuildThumbnailForShowController(TkvShowControllerBase* aShowController,
                                                                     float aAspectRatio,
                                                                     TkvSlideThumbnailInfo* ThumbnailInfo) {
  const int32_t Width = RoundHalfEven(static_cast<double>(ThumbnailInfo->Size) * aAspectRatio);
  const int32_t Height = ThumbnailInfo->Size;
  TkvPresentation* P = nullptr;
  switch (ThumbnailInfo->PresentationType) {
    case ptTheme:
    case ptPresentationTheme:
    case ptSongTheme:
    case ptScriptureTheme: {
      auto InThemesOf = [&](TkvPresentation* Owner) -> TkvPresentation* {
        if (Owner == nullptr) return nullptr;
        if (Owner->UID() == ThumbnailInfo->PresentationUID && Owner->RevUID() == ThumbnailInfo->PresentationRevUID)
          return Owner;
        return FindInList(Owner->Themes(), ThumbnailInfo);
      };
      // A theme is searched for in the current presentation first, as that presentation itself or
      // among its themes, then the same way in the first one of the list. The search of the whole
      // list below is the last resort.
      P = InThemesOf(aShowController->CurrentPresentation());
      TkvPresentationList* List = aShowController->PresentationList();
      if (P == nullptr && List != nullptr && List->Count() > 0) P = InThemesOf(List->Items(0));
      break;
    }
    default: break;
  }
  if (P == nullptr) P = FindInList(aShowController->PresentationList(), ThumbnailInfo);
  // A missing presentation ends with a black picture and true, the same answer as a good paint. A
  // slide id that is not found is treated alike.
  if (P == nullptr) {
    MakeBlack(ThumbnailInfo, Width, Height);
    return true;
  }
  TkvSlide* Slide = nullptr;
  if (ThumbnailInfo->SlideRowID != 0) {
    for (int32_t I = 0; I < P->SlideCount() && Slide == nullptr; ++I)
      if (P->Slides(I)->RowID() == ThumbnailInfo->SlideRowID) Slide = P->Slides(I);
    if (Slide == nullptr) {
      MakeBlack(ThumbnailInfo, Width, Height);
      return true;
    }
  } else {
    Slide = P->ThumbSlide();
  }
  if (P->IsTheme() || P->PresentationType() == ptPresentationTheme) P->ThemeContextChanged();
  // Row id 0 asks for the presentation's own picture instead of one slide's. The choice of Pic
  // after the paint must follow the same rule.
  P->SetWantThumbnail(ThumbnailInfo->SlideRowID == 0);
  aShowController->SetOutputSize(TRect(0, 0, Width, Height));
  // Going live may move the presentation's current slide, so its number is kept and put back on
  // both ways out, with or without an exception.
  const int32_t SlideNum = P->CurrentSlideNum();
  try {
    aShowController->GoLive(lsSlide, Slide, false, true);
  } catch (...) {
    P->SetCurrentSlideNumLow(SlideNum);
    throw;
  }
  P->SetCurrentSlideNumLow(SlideNum);
  // The paint leaves its result in the presentation or the slide, from where it is copied into the
  // request. Without a picture the request's image is emptied.
  TkvBitmap* Pic = ThumbnailInfo->SlideRowID == 0 ? P->Thumbnail() : (Slide ? Slide->Thumbnail() : nullptr);
  TkvBitmap* Out = ThumbnailInfo->Image();
  if (Pic)
    Out->Assign(Pic);
  else
    Out->SetSize(0, 0);
  return TThumbnailResultReader::Read(*aShowController);
}

TkvSlideThumbnailInfo* TkvSlideThumbnailBuilderHandle::CreateThumbnailInfo(TkvPresentation* Presentation,
                                                                           int32_t Size) {
  auto R = std::make_unique<TkvSlideThumbnailInfo>();
  R->Handle = this;
  // Row and presentation id are the same here; the overload for a slide starts from this request
  // and replaces the row.
  R->RowID = Presentation->dbid();
  R->PresRowID = Presentation->dbid();
  R->Size = Size;
  R->ThumbItemType = sttPresentation;
  R->PresentationType = Presentation->PresentationType();
  R->PresentationUID = Presentation->UID();
  R->Revision = Presentation->ThumbDesiredRev();
  if (PresentationTypeHasRevUID(R->PresentationType)) R->PresentationRevUID = Presentation->RevUID();
  return R.release();
}

TkvSlideThumbnailInfo* TkvSlideThumbnailBuilderHandle::CreateThumbnailInfo(TkvSlide* Slide, int32_t Size) {
  TkvPresentation* P = Slide->Presentation();
  std::unique_ptr<TkvSlideThumbnailInfo> R(CreateThumbnailInfo(P, Size));
  R->RowID = Slide->RowID();
  R->SlideRowID = Slide->RowID();
  // The media kinds' slides show their presentation's picture.
  if (P->PresentationType() < ptVideo || P->PresentationType() > ptAudio) {
    // Relies on the order of the enum. The kinds from ptVideo to ptAudio keep an empty SlideUID
    // and the presentation's revision, so their slides lead to one shared picture while each keeps
    // its own row id.
    R->SlideUID = Slide->UID();
    R->Revision = Slide->ThumbDesiredRev();
  }
  return R.release();
}
