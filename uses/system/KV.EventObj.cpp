#include "KV.EventObj.h"
#include "OS.Fd.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kv_detail {

// One waiting call; registered with every event it waits on, which wake it when they are set.
// Each registration carries the index of its entry in the wait: a set marks that entry as fired,
// so a waiter registered when the event was set is released even when the event is reset before
// the waiter runs again.
struct TkvWaiter {
  // The index of a registration that only wakes (the main-thread queue's event).
  static constexpr uint32_t WakeOnly = 0xFFFFFFFFu;
  // Lock guards Woken and Fired.
  std::mutex Lock;
  std::condition_variable Cond;
  bool Woken = false;
  uint64_t Fired = 0;  // bit i: entry i was set while registered

  void Wake(uint32_t Index) {
    {
      std::lock_guard<std::mutex> L(Lock);
      Woken = true;
      if (Index < 64) Fired |= uint64_t{1} << Index;
    }
    Cond.notify_one();
  }
  // The lowest entry that fired, or -1.
  int FirstFired() {
    std::lock_guard<std::mutex> L(Lock);
    return Fired ? __builtin_ctzll(Fired) : -1;
  }
};

// The state of an event of this process. Lock order: a core's Lock before a waiter's Lock; the
// cores of one wait-all check are locked in address order.
struct TkvEventCore {
  // Lock guards Set, Waiters and Fd.
  std::mutex Lock;
  bool Set;
  std::vector<std::pair<TkvWaiter*, uint32_t>> Waiters;  // waiter, index of its entry
  int Fd = -1;                                           // eventfd that mirrors Set, made on first request

  explicit TkvEventCore(bool InitialSet) : Set(InitialSet) {}
  ~TkvEventCore() {
    if (Fd >= 0) close(Fd);
  }

  void SetEvent() {
    std::lock_guard<std::mutex> L(Lock);
    if (!Set) {
      Set = true;
      if (Fd >= 0) {
        uint64_t One = 1;
        while (write(Fd, &One, sizeof One) < 0 && errno == EINTR) {
        }
      }
    }
    // Under Lock, so a waiter cannot unregister (and end) while it is woken.
    for (const auto& [W, Index] : Waiters) W->Wake(Index);
  }

  void ResetEvent() {
    std::lock_guard<std::mutex> L(Lock);
    if (Set) {
      Set = false;
      if (Fd >= 0) {
        uint64_t V;
        while (read(Fd, &V, sizeof V) < 0 && errno == EINTR) {
        }
      }
    }
  }

  bool IsSet() {
    std::lock_guard<std::mutex> L(Lock);
    return Set;
  }

  int EnsureFd() {
    std::lock_guard<std::mutex> L(Lock);
    if (Fd < 0) Fd = eventfd(Set ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    return Fd;
  }

  void Add(TkvWaiter* W, uint32_t Index) {
    std::lock_guard<std::mutex> L(Lock);
    Waiters.emplace_back(W, Index);
  }
  // Every registration of W.
  void Remove(TkvWaiter* W) {
    std::lock_guard<std::mutex> L(Lock);
    std::erase_if(Waiters, [W](const auto& R) { return R.first == W; });
  }
};

struct TkvEventAccess {
  static TkvEventCore* Core(TkvEventObj* E) noexcept { return E->FCore; }
};

}  // namespace kv_detail

using kv_detail::TkvEventAccess;
using kv_detail::TkvEventCore;
using kv_detail::TkvWaiter;

namespace {

using Clock = std::chrono::steady_clock;

bool FdReadable(int Fd) {
  pollfd P{Fd, POLLIN, 0};
  const int R = OSPoll(&P, 1, 0);
  return R == 1 && (P.revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL));
}

// One entry of a wait: an own state, or a borrowed descriptor.
struct TWaitEntry {
  TkvEventCore* Core = nullptr;  // null for a borrowed descriptor
  int Borrowed = -1;
};

TkvEventCore* SyncCore();

class TMultiWait {
 public:
  TMultiWait(std::vector<TWaitEntry> Entries, bool WaitAll, uint32_t Timeout, bool InputEnds)
      : FEntries(std::move(Entries)), FWaitAll(WaitAll), FTimeout(Timeout), FInputEnds(InputEnds) {
    for (const auto& E : FEntries)
      if (!E.Core) FPolls = true;
    FMain = IsMainThread();
  }

  uint32_t Run() {
    uint32_t R = Check();
    if (R != WAIT_TIMEOUT || FTimeout == 0) {
      if (R == WAIT_TIMEOUT && FMain && FInputEnds && FdReadable(SyncEventHandle()))
        return WAIT_OBJECT_0 + static_cast<uint32_t>(FEntries.size());
      return R;
    }
    FDeadline = Clock::now() + std::chrono::milliseconds(FTimeout);
    return FPolls ? RunPoll() : RunCond();
  }

 private:
  // The state now: WAIT_OBJECT_0 + index of the first set entry (any), WAIT_OBJECT_0 when all
  // are set at one moment (all), WAIT_TIMEOUT otherwise.
  uint32_t Check() {
    if (!FWaitAll) {
      for (size_t i = 0; i < FEntries.size(); ++i) {
        const TWaitEntry& E = FEntries[i];
        if (E.Core ? E.Core->IsSet() : FdReadable(E.Borrowed)) return WAIT_OBJECT_0 + static_cast<uint32_t>(i);
      }
      return WAIT_TIMEOUT;
    }
    std::vector<TkvEventCore*> Cores;
    for (const auto& E : FEntries)
      if (E.Core) Cores.push_back(E.Core);
    std::sort(Cores.begin(), Cores.end());
    Cores.erase(std::unique(Cores.begin(), Cores.end()), Cores.end());
    std::vector<std::unique_lock<std::mutex>> Locks;
    Locks.reserve(Cores.size());
    bool All = true;
    for (TkvEventCore* C : Cores) {
      Locks.emplace_back(C->Lock);
      All = All && C->Set;
    }
    for (const auto& E : FEntries)
      if (All && !E.Core) All = FdReadable(E.Borrowed);
    return All ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }

  // Milliseconds left (INFINITE without a limit), 0 when the time is up.
  int64_t Left() const {
    if (FTimeout == INFINITE) return -1;
    auto L = std::chrono::duration_cast<std::chrono::milliseconds>(FDeadline - Clock::now()).count();
    return L > 0 ? L : 0;
  }
  bool Expired() const { return FTimeout != INFINITE && Clock::now() >= FDeadline; }

  // On the main thread: true when calls wait in the main-thread queue. Unless they end the wait
  // (InputEnds), they are run here.
  enum TSync { sNone, sRan, sInput };
  TSync ServiceSync() {
    if (!FMain || !FdReadable(SyncEventHandle())) return sNone;
    if (FInputEnds) return sInput;
    CheckSynchronize(0);
    return sRan;
  }

  uint32_t RunCond() {
    TkvWaiter W;
    std::vector<TkvEventCore*> Registered;
    struct TUnregister {
      TkvWaiter& W;
      std::vector<TkvEventCore*>& R;
      ~TUnregister() {
        for (TkvEventCore* C : R) C->Remove(&W);
      }
    } Unregister{W, Registered};
    for (size_t i = 0; i < FEntries.size(); ++i) {
      TkvEventCore* C = FEntries[i].Core;
      // The same event twice in one wait is registered once (Remove takes all at once).
      if (std::find(Registered.begin(), Registered.end(), C) == Registered.end()) Registered.push_back(C);
      C->Add(&W, static_cast<uint32_t>(i));
    }
    if (FMain) {
      SyncCore()->Add(&W, TkvWaiter::WakeOnly);
      Registered.push_back(SyncCore());
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> L(W.Lock);
        W.Woken = false;
      }
      uint32_t R = Check();
      if (R != WAIT_TIMEOUT) return R;
      // An event set while this wait was registered counts, even when it was reset since.
      // (Waiting for all needs all set at one moment: there only the state counts.)
      if (!FWaitAll) {
        if (int F = W.FirstFired(); F >= 0) return WAIT_OBJECT_0 + static_cast<uint32_t>(F);
      }
      TSync S = ServiceSync();
      if (S == sInput) return WAIT_OBJECT_0 + static_cast<uint32_t>(FEntries.size());
      if (S == sRan) continue;
      if (Expired()) return WAIT_TIMEOUT;
      std::unique_lock<std::mutex> L(W.Lock);
      if (FTimeout == INFINITE)
        W.Cond.wait(L, [&] { return W.Woken; });
      else
        W.Cond.wait_until(L, FDeadline, [&] { return W.Woken; });
    }
  }

  uint32_t RunPoll() {
    std::vector<pollfd> Fds;
    for (const auto& E : FEntries) {
      int Fd = E.Core ? E.Core->EnsureFd() : E.Borrowed;
      if (Fd < 0) return WAIT_FAILED;
      Fds.push_back(pollfd{Fd, POLLIN, 0});
    }
    if (FMain) Fds.push_back(pollfd{SyncEventHandle(), POLLIN, 0});
    const size_t N = FEntries.size();
    for (;;) {
      uint32_t R = Check();
      if (R != WAIT_TIMEOUT) return R;
      TSync S = ServiceSync();
      if (S == sInput) return WAIT_OBJECT_0 + static_cast<uint32_t>(N);
      if (S == sRan) continue;
      if (Expired()) return WAIT_TIMEOUT;
      // Waiting for all: only the entries not set yet can complete the set, so poll those
      // (polling a readable one would return at once).
      for (size_t i = 0; i < N; ++i) {
        Fds[i].events = POLLIN;
        if (FWaitAll && FdReadable(Fds[i].fd)) Fds[i].events = 0;
      }
      for (auto& P : Fds) P.revents = 0;
      int64_t L = Left();
      int Wait = L < 0 ? -1 : static_cast<int>(std::min<int64_t>(L + 1, 0x7FFFFFFF));
      if (poll(Fds.data(), Fds.size(), Wait) < 0 && errno != EINTR) return WAIT_FAILED;
    }
  }

  std::vector<TWaitEntry> FEntries;
  const bool FWaitAll;
  const uint32_t FTimeout;
  const bool FInputEnds;
  bool FPolls = false;
  bool FMain = false;
  Clock::time_point FDeadline{};
};

}  // namespace

// ---------------------------------------------------------------------------
// TkvEventObj
// ---------------------------------------------------------------------------

TkvEventObj::TkvEventObj(bool InitialSet) : FCore(new TkvEventCore(InitialSet)), FInitialSet(InitialSet) {}

TkvEventObj::TkvEventObj(TBorrowed Borrowed) : FCore(new TkvEventCore(false)), FInitialSet(false) {
  FBorrowed.store(Borrowed.Handle);
  FHandleOverride.store(true);
}

TkvEventObj::~TkvEventObj() { delete FCore; }

void TkvEventObj::Default() {
  if (FInitialSet)
    SetEvent();
  else
    ResetEvent();
}

void TkvEventObj::SetEvent() {
  if (!FHandleOverride.load()) FCore->SetEvent();
}

void TkvEventObj::ResetEvent() {
  if (!FHandleOverride.load()) FCore->ResetEvent();
}

uint32_t TkvEventObj::WaitFor(uint32_t Timeout) {
  TWaitEntry E;
  if (FHandleOverride.load())
    E.Borrowed = FBorrowed.load();
  else
    E.Core = FCore;
  return TMultiWait({E}, false, Timeout, false).Run();
}

THandle TkvEventObj::Handle() {
  if (FHandleOverride.load()) return FBorrowed.load();
  return FCore->EnsureFd();
}

void TkvEventObj::SetHandle(THandle Value) {
  FBorrowed.store(Value);
  FHandleOverride.store(true);
}

void TkvEventObj::Default(const Ref<IkvEventObj>& Event) {
  if (Ref<IkvEventObj> E = Event) E->Default();
}
void TkvEventObj::SetEvent(const Ref<IkvEventObj>& Event) {
  if (Ref<IkvEventObj> E = Event) E->SetEvent();
}
void TkvEventObj::ResetEvent(const Ref<IkvEventObj>& Event) {
  if (Ref<IkvEventObj> E = Event) E->ResetEvent();
}
bool TkvEventObj::IsSet(const Ref<IkvEventObj>& Event) {
  Ref<IkvEventObj> E = Event;
  return E ? E->IsSet() : false;
}
bool TkvEventObj::IsAbandoned(const Ref<IkvEventObj>& Event) {
  Ref<IkvEventObj> E = Event;
  return E ? E->IsAbandoned() : true;
}
uint32_t TkvEventObj::WaitFor(const Ref<IkvEventObj>& Event, uint32_t Timeout) {
  Ref<IkvEventObj> E = Event;
  return E ? E->WaitFor(Timeout) : WAIT_ABANDONED;
}
bool TkvEventObj::WaitForSet(const Ref<IkvEventObj>& Event, uint32_t Timeout) {
  Ref<IkvEventObj> E = Event;
  return E ? E->WaitForSet(Timeout) : false;
}

uint32_t TkvEventObj::QuickCheck(uint32_t Count, const Ref<IkvEventObj>* EventObjs, bool bWaitAll) {
  uint32_t Result = WAIT_TIMEOUT;
  for (uint32_t i = 0; i < Count; ++i) {
    Ref<IkvEventObj> E = EventObjs[i];
    if (!E) continue;
    uint32_t R = E->WaitFor(0);
    if (R == WAIT_OBJECT_0) {
      if (!bWaitAll) return WAIT_OBJECT_0 + i;
    } else if (R == WAIT_TIMEOUT) {
      if (bWaitAll) return WAIT_TIMEOUT;
    } else {
      return R;
    }
    Result = R;
  }
  return Result;
}

TkvEventHandlesArray TkvEventObj::GetEventHandles(uint32_t Count, const Ref<IkvEventObj>* EventObjs) {
  TkvEventHandlesArray H;
  H.fill(-1);
  for (uint32_t i = 0; i < std::min(Count, MAXIMUM_WAIT_OBJECTS); ++i)
    if (Ref<IkvEventObj> E = EventObjs[i]) H[i] = E->Handle();
  return H;
}

namespace {

uint32_t WaitMany(uint32_t Count, const Ref<IkvEventObj>* EventObjs, bool WaitAll, uint32_t Timeout, bool InputEnds) {
  if (Count < 1 || Count > MAXIMUM_WAIT_OBJECTS || !EventObjs) return WAIT_FAILED;
  // References held for the length of the wait.
  std::vector<Ref<IkvEventObj>> Held(EventObjs, EventObjs + Count);
  std::vector<TWaitEntry> Entries;
  Entries.reserve(Count);
  for (const auto& E : Held) {
    auto* Obj = dynamic_cast<TkvEventObj*>(E.get());
    if (!Obj) return WAIT_FAILED;
    TWaitEntry W;
    if (Obj->HandleOverride())
      W.Borrowed = Obj->Handle();
    else
      W.Core = TkvEventAccess::Core(Obj);
    Entries.push_back(W);
  }
  // The poll lets an event that is set already win in the order of the array. It reads one
  // event after another, so for a wait on all it could see each set at a different moment;
  // that wait's own check holds every event's lock at once instead.
  if (!WaitAll) {
    const uint32_t R = TkvEventObj::QuickCheck(Count, Held.data(), false);
    if (R != WAIT_TIMEOUT) return R;
  }
  return TMultiWait(std::move(Entries), WaitAll, Timeout, InputEnds).Run();
}

}  // namespace

uint32_t TkvEventObj::WaitForMultipleObjects(uint32_t Count, const Ref<IkvEventObj>* EventObjs, bool bWaitAll,
                                             uint32_t Timeout) {
  return WaitMany(Count, EventObjs, bWaitAll, Timeout, false);
}

uint32_t TkvEventObj::MsgWaitForMultipleObjects(uint32_t Count, const Ref<IkvEventObj>* EventObjs, bool fWaitAll,
                                                uint32_t Timeout, uint32_t dwWakeMask) {
  return WaitMany(Count, EventObjs, fWaitAll, Timeout, dwWakeMask != 0);
}

// ---------------------------------------------------------------------------
// SyncEventObj
// ---------------------------------------------------------------------------

namespace {

// Never destroyed: workers may queue calls (and so set the event) while the program ends.
Ref<IkvEventObj>* MakeSyncEventObj() {
  auto* R = new Ref<IkvEventObj>(MakeRef<TkvEventObj>(false));
  TkvEventObj* E = static_cast<TkvEventObj*>(R->get());
  // The hooks are swapped, then chained with the ones installed before.
  TWakeMainThreadProc PrevWake = SetWakeMainThread(nullptr);
  SetWakeMainThread([E, PrevWake] {
    E->SetEvent();
    if (PrevWake) PrevWake();
  });
  TWakeMainThreadProc PrevReset = SetSyncResetHook(nullptr);
  SetSyncResetHook([E, PrevReset] {
    E->ResetEvent();
    if (PrevReset) PrevReset();
  });
  // Calls queued before the hooks were in place.
  if (FdReadable(SyncEventHandle())) E->SetEvent();
  return R;
}

TkvEventCore* SyncCore() { return TkvEventAccess::Core(static_cast<TkvEventObj*>(SyncEventObj().get())); }

// The event exists from the start of the program (it only uses function-local statics).
[[maybe_unused]] const bool GSyncEventObjReady = (SyncEventObj(), true);

}  // namespace

const Ref<IkvEventObj>& SyncEventObj() {
  static Ref<IkvEventObj>* P = MakeSyncEventObj();
  return *P;
}

// ---------------------------------------------------------------------------
// TkvNamedEventObj
// ---------------------------------------------------------------------------

namespace {

// The open named events; an entry goes with its event (or is replaced when a name is opened
// again while its old event is on the way out).
struct TNamedEvents {
  std::mutex Lock;
  std::unordered_map<String, TkvNamedEventObj*> Map;  // guarded by Lock
};

TNamedEvents& NamedEvents() {
  static TNamedEvents N;
  return N;
}

}  // namespace

Ref<IkvEventObj> TkvNamedEventObj::Create(const String& Name, bool InitialSet) {
  TNamedEvents& N = NamedEvents();
  std::lock_guard<std::mutex> L(N.Lock);
  auto It = N.Map.find(Name);
  if (It != N.Map.end()) {
    // Only an event that still has a reference may get another: one whose count reached 0 is
    // being destroyed.
    TkvNamedEventObj* E = It->second;
    int32_t Count = E->FRefCount.load(std::memory_order_relaxed);
    while (Count > 0)
      if (E->FRefCount.compare_exchange_weak(Count, Count + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
        return Ref<IkvEventObj>::Adopt(E);
  }
  auto* E = new TkvNamedEventObj(Name, InitialSet);
  N.Map[Name] = E;
  return Ref<IkvEventObj>(E);
}

TkvNamedEventObj::~TkvNamedEventObj() {
  TNamedEvents& N = NamedEvents();
  std::lock_guard<std::mutex> L(N.Lock);
  auto It = N.Map.find(FName);
  if (It != N.Map.end() && It->second == this) N.Map.erase(It);
}
