#include "KV.ThreadBoost.Linux.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>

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

// The calling thread's nice value. getpriority answers -1 both for a nice value of -1 and for
// an error, which only errno tells apart; on an error the thread counts as not reniced.
int OwnNice() {
  errno = 0;
  const int Nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return (Nice == -1 && errno != 0) ? 0 : Nice;
}

}  // namespace

TkvThreadBoost::TkvThreadBoost(int32_t ThreadPriority) : TkvThreadBoost(0, ThreadPriority) {}

TkvThreadBoost::TkvThreadBoost(uint32_t ClassPriority, int32_t ThreadPriority)
    : FhThread(gettid()), FClassPriority(GClass.load()), FThreadPriority(GThreadPriority), FNice(OwnNice()) {
  if (ClassPriority != 0) GClass.store(ClassPriority == REALTIME_PRIORITY_CLASS ? HIGH_PRIORITY_CLASS : ClassPriority);
  GThreadPriority = ThreadPriority;
  Apply();
}

TkvThreadBoost::~TkvThreadBoost() {
  assert(gettid() == FhThread && "TkvThreadBoost freed on another thread than the one it boosted");
  GClass.store(FClassPriority);
  GThreadPriority = FThreadPriority;
  setpriority(PRIO_PROCESS, static_cast<id_t>(FhThread), FNice);
}

uint32_t TkvThreadBoost::PriorityClass() noexcept { return GClass.load(); }

int32_t TkvThreadBoost::ThreadPriority() noexcept { return GThreadPriority; }
