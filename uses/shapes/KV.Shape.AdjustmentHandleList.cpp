#include "KV.Shape.AdjustmentHandleList.h"

#include "System.Classes.h"
#include "System.SysUtils.h"

Ref<IkvShapeAdjustmentHandle> TkvAdjustmentHandleList::GetHandle(int32_t Index) {
  if (Index < 0 || size_t(Index) >= FHandles.size())
    throw EListError(Format(u"List index out of bounds (%d)", {Index}));
  return FHandles[size_t(Index)];
}

int32_t TkvAdjustmentHandleList::GetHandleCount() { return int32_t(FHandles.size()); }
void TkvAdjustmentHandleList::AddHandle(const Ref<IkvShapeAdjustmentHandle>& aHandle) { FHandles.push_back(aHandle); }
void TkvAdjustmentHandleList::Clear() { FHandles.clear(); }

Ref<IkvShapeAdjustmentHandles> NewAdjustmentHandleList() {
  return Ref<IkvShapeAdjustmentHandles>(new TkvAdjustmentHandleList());
}
