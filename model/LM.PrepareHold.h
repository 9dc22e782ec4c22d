// The put-off free of an object that a prepare pass reads without its controller's lock.
//
// The pass holds the object (Begin/End) around its unlocked work; an undo step or a list may
// delete the object meanwhile. The object's destroying operator delete asks DeferFree first:
// while a hold is out it only marks the object, and the last End tells its caller to free it.
// Count and mark are guarded by the hold's own mutex, as the deleting thread need not hold the
// controller's lock either.
#pragma once

#include <cassert>
#include <cstdint>
#include <mutex>
#include <new>

class TkvPrepareHold {
 public:
  void Begin() {
    std::lock_guard<std::mutex> G(FLock);
    ++FHolds;
  }

  // Ends one hold. True when it was the last one and the object was deleted while held: the
  // caller then frees the object.
  [[nodiscard]] bool End() {
    std::lock_guard<std::mutex> G(FLock);
    assert(FHolds > 0 && "EndPrepareHold without BeginPrepareHold");
    return --FHolds == 0 && FFreeWhenUnheld;
  }

  // From the destroying delete: true when a hold is out, so the free waits for the last End.
  [[nodiscard]] bool DeferFree() {
    std::lock_guard<std::mutex> G(FLock);
    if (FHolds == 0) return false;
    FFreeWhenUnheld = true;
    return true;
  }

 private:
  std::mutex FLock;
  int32_t FHolds = 0;
  bool FFreeWhenUnheld = false;
};

// Runs the destructor of the most derived object and gives back its whole memory: the body of a
// destroying operator delete of a polymorphic class.
template <class T>
void DestroyWholeObject(T* Object) {
  void* Memory = dynamic_cast<void*>(Object);
  Object->~T();
  ::operator delete(Memory);
}
