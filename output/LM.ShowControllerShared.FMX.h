#pragma once

// A show controller that holds a private copy of one presentation and renders pictures of
// its slides on request, through its own handle on the slide-thumbnail builder. Remote
// clients and the presentation inspector ask it for slide pictures; pictures not cached yet
// are built on the handle's thread and announced through OnThreadNewImage.

#include "LM.ShowController.h"
#include "LM.SlideThumbnailBuilder.h"

#include <functional>
#include <memory>

class TkvShowControllerShared;

using TkvSCSOnNewImages = std::function<void(TkvShowControllerShared* Sender, TkvInt64List& aList)>;
using TkvSCSOnThreadNewImage =
    std::function<void(TkvShowControllerShared* Sender, TkvSlideThumbnailInfo* ThumbnailInfo)>;

class TkvShowControllerShared : public TkvShowController {
 public:
  // A new handle on Builder, saving built pictures to its cache when WantSaveCache.
  TkvShowControllerShared(TkvSlideThumbnailBuilder& Builder, bool WantSaveCache);
  ~TkvShowControllerShared() override;

  // The held presentation (the controller holds at most one), nil when none.
  TkvPresentation* Presentation();
  // Replaces the held copy with a copy of aPresentation, at its current slide; the copy.
  TkvPresentation* LoadFromPresentation(TkvPresentation* aPresentation);
  // Brings the held copy up to aPresentation's contents and current slide in place when both
  // have the same uid, else loads a copy of it; the held copy.
  TkvPresentation* UpdatePresentation(TkvPresentation* aPresentation);
  // A picture of the held presentation (SlideRowID 0) or of its slide, Size pixels high, that
  // the caller frees; nil when it is not cached yet (then a build is queued) or when the row
  // ids name nothing held (then nothing is queued).
  std::unique_ptr<TkvBitmap> RequestThumbnail(int64_t PresRowID, int64_t SlideRowID, float Size);

  // Drops the handle's pictures (their proportions follow the output size) before applying.
  void ApplyOutputSize(const TRect& Value) override;

  TkvSlideThumbnailBuilderHandle* ThumbnailBuilder() const noexcept { return FThumbnailBuilder.load(); }
  float OutputAspect();

  // Set before requests are made; called on the handle's thread.
  void SetOnThreadNewImage(TkvSCSOnThreadNewImage Value) { FOnThreadNewImage = std::move(Value); }
  void SetOnNewImages(TkvSCSOnNewImages Value) { FOnNewImages = std::move(Value); }

 protected:
  // The handle's thread: renders the request under the controller lock. A failed render
  // resets the context once (the lock released, the reset waits for the main thread) and
  // renders again; a second failure ends the build without a picture.
  void ThreadBuildImage(TkvSlideThumbnailInfo* ThumbnailInfo);
  // The render itself (a class derived for tests may wrap it).
  virtual bool RenderThumbnail(TkvSlideThumbnailInfo* ThumbnailInfo);
  // Asks the rendering context to reset itself: false when there is none or it failed.
  virtual bool ResetContext();

 private:
  std::atomic<TkvSlideThumbnailBuilderHandle*> FThumbnailBuilder{nullptr};
  TkvSCSOnNewImages FOnNewImages;
  TkvSCSOnThreadNewImage FOnThreadNewImage;
  // Guarded by the controller lock.
  float FOutputAspect = 1.0f;
};
