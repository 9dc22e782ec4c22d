/*
 * Tracks which object started the running drag, and supplies a fake drag service that records its
 * last call and answers at once with a preset result.
 */
#include "FMX.DragDrop.h"

uint32_t TFakeDragDropService::BeginDragDrop(const Ref<IFMXDragData>& Data, uint32_t AllowedEffects,
                                             const TBitmap* Image, const TPointF& HotSpot) {
  LastData = Data;
  LastEffects = AllowedEffects;
  LastHadImage = Image != nullptr;
  LastHotSpot = HotSpot;
  ++Drags;
  // Masked so that only allowed effects come back: Result 3 with AllowedEffects 1 gives 1.
  return Result & AllowedEffects;
}

namespace {

TObject* GActiveDragSource = nullptr;

}  // namespace

TObject* ActiveDragSource() noexcept { return GActiveDragSource; }

uint32_t RunDragFrom(IFMXDragDropService& Service, TObject* Source, const Ref<IFMXDragData>& Data,
                     uint32_t AllowedEffects, const TBitmap* Image, const TPointF& HotSpot) {
  // Restores the previous source even when the service raises, so a nested drag leaves the outer
  // one's source intact.
  struct TActive {
    TObject* Saved;
    explicit TActive(TObject* S) : Saved(GActiveDragSource) { GActiveDragSource = S; }
    ~TActive() { GActiveDragSource = Saved; }
  } Active(Source);
  return Service.BeginDragDrop(Data, AllowedEffects, Image, HotSpot);
}
