/*
 * Ties a show controller to its own handle on the slide-thumbnail builder. The handle's callbacks
 * search, fill and render from the presentation list, taking the controller lock around each use
 * of it. RequestThumbnail answers from pictures the handle already has, or queues a build that
 * comes back through ThreadBuildImage and ends in the new-image callback. Loading, updating and
 * changing the output size first reset the handle, before the controller lock is taken, because
 * the build thread needs that lock to finish.
 */
#include "LM.ShowControllerShared.FMX.h"

#include "KV.Bitmap.h"
#include "LM.Presentations.h"
#include "LM.PresentationsLoaderOps.h"
#include "LM.PresentationsRenderer.h"

#include <cmath>

TkvShowControllerShared::TkvShowControllerShared(TkvSlideThumbnailBuilder& Builder, bool WantSaveCache) {
  TkvSlideThumbnailBuilderHandle* H = Builder.CreateHandle();
  H->SetWantSaveCache(WantSaveCache);
  // Clears the pointer when the handle goes first, so that later calls find no builder instead of
  // a dead one.
  H->SetOnDestroy([this](TkvSlideThumbnailBuilderHandle*) { FThumbnailBuilder.store(nullptr); });
  H->SetOnFindImage([this](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* Info, TkvBitmap* Image) {
    Lock();
    bool Found = false;
    TkvPresentationList* List = PresentationList();
    for (int32_t I = 0; List && I < List->Count() && !Found; ++I)
      Found = TkvSlideThumbnailBuilderHandle::FindImageInPresentation(List->Items(I), Info, Image);
    UnLock();
    return Found;
  });
  H->SetOnThreadQuickAddImage([this](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* Info) {
    Lock();
    TkvPresentationList* List = PresentationList();
    for (int32_t I = 0; List && I < List->Count(); ++I)
      TkvSlideThumbnailBuilderHandle::QuickAddImageToPresentation(List->Items(I), Info);
    UnLock();
  });
  H->SetOnThreadBuildImage(
      [this](TkvSlideThumbnailBuilderHandle*, TkvSlideThumbnailInfo* Info) { ThreadBuildImage(Info); });
  H->SetOnNewImages([this](TkvSlideThumbnailBuilderHandle*, TkvInt64List& List) {
    if (FOnNewImages) FOnNewImages(this, List);
  });
  // Stored last, with the callbacks already in place: until then ThumbnailBuilder() gives null and
  // callers skip the builder.
  FThumbnailBuilder.store(H);
}

TkvShowControllerShared::~TkvShowControllerShared() {
  // The handle's thread renders through this controller: it ends with the handle, before
  // the controller goes.
  delete FThumbnailBuilder.exchange(nullptr);
  // Let go after the handle, since ResetContext reaches the renderer from the build thread.
  SetRenderer(nullptr);
}

TkvPresentation* TkvShowControllerShared::Presentation() {
  Lock();
  TkvPresentationList* List = PresentationList();
  // RequestThumbnail and ThreadBuildImage call this with the lock already held and keep it while
  // they use the result, so the lock has to be re-entrant on one thread.
  TkvPresentation* P = (List && List->Count() > 0) ? List->Items(0) : nullptr;
  UnLock();
  return P;
}

float TkvShowControllerShared::OutputAspect() {
  Lock();
  const float R = FOutputAspect;
  UnLock();
  return R;
}

TkvPresentation* TkvShowControllerShared::LoadFromPresentation(TkvPresentation* aPresentation) {
  // Done before Lock: the reset waits for the build thread, and a render there may be waiting for
  // this lock.
  if (TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder()) H->Reset(true);
  Lock();
  TkvPresentation* Copy = nullptr;
  try {
    // Emptying the list first keeps the rule of at most one held presentation.
    ClearPresentations();
    // AddPresentation takes the source's lock with this controller's.
    Copy = AddPresentation(aPresentation);
    if (Copy) Copy->SetCurrentSlideNumLow(aPresentation->CurrentSlideNum());
  } catch (...) {
    UnLock();
    throw;
  }
  UnLock();
  return Copy;
}

TkvPresentation* TkvShowControllerShared::UpdatePresentation(TkvPresentation* aPresentation) {
  TkvPresentation* Held = Presentation();
  if (Held == nullptr || aPresentation == nullptr || Held->UID() != aPresentation->UID())
    return LoadFromPresentation(aPresentation);
  // Pictures of the old contents are neither served nor built further.
  if (TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder()) H->Reset(true);
  const TkvShowControllerPair Locks = LockShowControllers(this, aPresentation->ShowController());
  BeginLoad();
  try {
    // Read again under both locks, as the held presentation may have changed since the uid check.
    Held = Presentation();
    if (Held != nullptr) {
      TkvPresentationsLoaderOps::UpdatePresentation(Held, aPresentation);
      Held->SetCurrentSlideNumLow(aPresentation->CurrentSlideNum());
    }
  } catch (...) {
    EndLoad();
    UnLockShowControllers(Locks);
    throw;
  }
  EndLoad();
  UnLockShowControllers(Locks);
  return Held;
}

std::unique_ptr<TkvBitmap> TkvShowControllerShared::RequestThumbnail(int64_t PresRowID, int64_t SlideRowID,
                                                                     float Size) {
  TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder();
  if (H == nullptr) return nullptr;
  const int32_t Height = static_cast<int32_t>(std::lround(Size));
  std::unique_ptr<TkvSlideThumbnailInfo> Info;
  Lock();
  TkvPresentation* P = Presentation();
  // A row id of another presentation leaves Info empty, which ends the request with neither a
  // picture nor a build.
  if (P != nullptr && P->dbid() == PresRowID) {
    if (SlideRowID != 0) {
      if (TkvSlide* S = P->FindSlideByID(SlideRowID)) Info.reset(H->CreateThumbnailInfo(S, Height));
    } else {
      Info.reset(H->CreateThumbnailInfo(P, Height));
    }
  }
  UnLock();
  if (!Info) return nullptr;
  std::unique_ptr<TkvBitmap> Image = TkvBitmap::CreateBitmap(btGUI);
  if (H->GetThumbnail(Info.get(), Image.get(), false)) return Image;
  // On a miss the blank bitmap is dropped and the build queued; the caller asks again once the new
  // picture is announced.
  H->BuildThumbnail(Info.get());
  return nullptr;
}

void TkvShowControllerShared::ApplyOutputSize(const TRect& Value) {
  if (TkvSlideThumbnailBuilderHandle* H = ThumbnailBuilder()) H->ResetIfNeeded();
  TkvShowController::ApplyOutputSize(Value);
  Lock();
  const TRect R = OutputSize();
  // A zero height keeps the previous aspect and avoids the division; 1920 by 1080 gives about
  // 1.78.
  if (R.Height() != 0) FOutputAspect = static_cast<float>(R.Width()) / static_cast<float>(R.Height());
  UnLock();
}

bool TkvShowControllerShared::RenderThumbnail(TkvSlideThumbnailInfo* ThumbnailInfo) {
  // Reads the aspect without locking because ThreadBuildImage calls this under the controller
  // lock.
  return TkvSlideThumbnailBuilderHandle::BuildThumbnailForShowController(this, FOutputAspect, ThumbnailInfo);
}

bool TkvShowControllerShared::ResetContext() {
  TkvPresentationsRenderer* R = Renderer();
  if (R == nullptr || !R->Context()) return false;
  return R->Context()->ResetNow();
}

void TkvShowControllerShared::ThreadBuildImage(TkvSlideThumbnailInfo* ThumbnailInfo) {
  // One reset between two attempts: a render that keeps failing would otherwise hold this
  // thread for ever, and the handle's Reset on the main thread waits for it.
  for (int32_t Attempt = 0; Attempt < 2; ++Attempt) {
    Lock();
    bool Good = false;
    try {
      // The presentation may have been cleared between the queueing of the request and its turn on
      // this thread.
      if (Presentation() == nullptr) {
        UnLock();
        return;
      }
      Good = RenderThumbnail(ThumbnailInfo);
    } catch (...) {
      UnLock();
      throw;
    }
    UnLock();
    if (Good) {
      // Called after the unlock, so the receiver runs without this thread holding the controller
      // lock.
      if (FOnThreadNewImage) FOnThreadNewImage(this, ThumbnailInfo);
      return;
    }
    // The reset waits for the main thread, which may want this controller's lock meanwhile.
    if (Attempt == 0 && !ResetContext()) return;
  }
}
