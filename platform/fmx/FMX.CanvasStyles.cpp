/*
 * Keeps the process-wide set of canvas classes marked as not clipping; a class absent from it
 * clips, so the set starts empty. Both functions hold GLock while touching it, and a null class is
 * never stored.
 */
#include "FMX.CanvasStyles.h"

#include <mutex>
#include <set>

namespace {

// GLock guards GNoClipClasses: the classes marked as not clipping.
std::mutex GLock;
std::set<TCanvasClass>& NoClipClasses() {
  static std::set<TCanvasClass> Classes;
  return Classes;
}

}  // namespace

bool CanvasClassSupportsClipRects(TCanvasClass AClass) noexcept {
  if (!AClass) return true;
  std::lock_guard<std::mutex> L(GLock);
  return NoClipClasses().count(AClass) == 0;
}

void SetCanvasClassSupportsClipRects(TCanvasClass AClass, bool Value) {
  if (!AClass) return;
  std::lock_guard<std::mutex> L(GLock);
  if (Value)
    NoClipClasses().erase(AClass);
  else
    NoClipClasses().insert(AClass);
}
