// A list of adjustment handles, as the renderer hands them to the transformer.
#pragma once
#include <vector>

#include "KV.Shape.Intf.h"

class TkvAdjustmentHandleList : public TInterfacedObject, public IkvShapeAdjustmentHandles {
 public:
  TkvAdjustmentHandleList() = default;
  Ref<IkvShapeAdjustmentHandle> GetHandle(int32_t Index) override;  // EListError out of range
  int32_t GetHandleCount() override;
  void AddHandle(const Ref<IkvShapeAdjustmentHandle>& aHandle) override;
  void Clear() override;

 private:
  std::vector<Ref<IkvShapeAdjustmentHandle>> FHandles;
};

Ref<IkvShapeAdjustmentHandles> NewAdjustmentHandleList();
