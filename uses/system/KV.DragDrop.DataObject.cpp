#include "KV.DragDrop.DataObject.h"

#include <atomic>

namespace {
std::atomic<TkvDataObjectCreateMethod>& Creator() {
  static std::atomic<TkvDataObjectCreateMethod> C{nullptr};
  return C;
}
}  // namespace

Ref<IkvDataObject> TkvDataObject::Create(void* DataObject) {
  const TkvDataObjectCreateMethod M = Creator().load(std::memory_order_acquire);
  if (!M)
    throw Exception(
        u"No default DataObject loaded. Include KV.DragDrop.DataObject.WIN or KV.DragDrop.DataObject.MAC in your "
        u"uses clause.");
  return M(DataObject);
}

void TkvDataObject::RegisterDefaultCreateMethod(TkvDataObjectCreateMethod CreateMethod) noexcept {
  Creator().store(CreateMethod, std::memory_order_release);
}
