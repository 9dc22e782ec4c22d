#include "KV.ThreadBoost.Linux.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<uint32_t> GClass{NORMAL_PRIORITY_CLASS};
thread_local int32_t GThreadPriority = THREAD_PRIORITY_NORMAL;

int ClassNice(uint32_t Class) {
  switch (Class) {
    case IDLE_PRIORITY_CLASS: return 15;
    case BELOW_NORMAL_PRIORITY_CLASS: return 5;
    case ABOVE_NORMAL_PRIORITY_CLASS: return -5;
    case HIGH_PRIORITY_CLASS: return -10;
    case REALTIME_PRIORITY_CLASS: return -15;
    default: return 0;
  }
}

// Applies the class and the calling thread's priority as its nice value; refusals are ignored.
void Apply() {
  int Nice;
  if (GThreadPriority <= THREAD_PRIORITY_IDLE)
    Nice = 19;
  else if (GThreadPriority >= THREAD_PRIORITY_TIME_CRITICAL)
    Nice = -20;
  else
    Nice = std::clamp(ClassNice(GClass.load()) - 2 * GThreadPriority, -20, 19);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Nice);
}

}  // namespace

TkvThreadBoost::TkvThreadBoost(int32_t ThreadPriority) : TkvThreadBoost(0, ThreadPriority) {}

TkvThreadBoost::TkvThreadBoost(uint32_t ClassPriority, int32_t ThreadPriority)
    : FClassPriority(GClass.load()), FThreadPriority(GThreadPriority) {
  if (ClassPriority != 0) GClass.store(ClassPriority == REALTIME_PRIORITY_CLASS ? HIGH_PRIORITY_CLASS : ClassPriority);
  GThreadPriority = ThreadPriority;
  Apply();
}

TkvThreadBoost::~TkvThreadBoost() {
  GClass.store(FClassPriority);
  GThreadPriority = FThreadPriority;
  Apply();
}

uint32_t TkvThreadBoost::PriorityClass() noexcept { return GClass.load(); }

int32_t TkvThreadBoost::ThreadPriority() noexcept { return GThreadPriority; }
