#include "FMX.DragDrop.h"

uint32_t TFakeDragDropService::BeginDragDrop(const Ref<IFMXDragData>& Data, uint32_t AllowedEffects,
                                             const TBitmap* Image, const TPointF& HotSpot) {
  LastData = Data;
  LastEffects = AllowedEffects;
  LastHadImage = Image != nullptr;
  LastHotSpot = HotSpot;
  ++Drags;
  return Result & AllowedEffects;
}
