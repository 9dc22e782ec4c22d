#include "System.Thread.h"
#include "OS.Fd.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------------------
// Thread ids
// ---------------------------------------------------------------------------

namespace {

thread_local TThreadID GThreadID = 0;
std::atomic<TThreadID> GMainThreadID{0};

// Static initialisation runs on the thread that loads the program: that is the main thread
// unless SetMainThread says otherwise. Only an atomic is written, so order does not matter.
const bool GMainThreadCaptured = [] {
  TThreadID Expected = 0;
  GMainThreadID.compare_exchange_strong(Expected, GetCurrentThreadId());
  return true;
}();

String HexId(uint32_t V) {
  static const char Digits[] = "0123456789ABCDEF";
  String S;
  do {
    S.insert(S.begin(), static_cast<Char>(Digits[V & 0xF]));
    V >>= 4;
  } while (V);
  return S;
}

String ThreadError(int Err) {
  // The class library's thread error: "Thread Error: %s (%d)".
  return u"Thread Error: " + UTF8ToUTF16(std::strerror(Err)) + u" (" + UTF8ToUTF16(std::to_string(Err)) + u")";
}

void SignalFd(int Fd) {
  uint64_t One = 1;
  while (write(Fd, &One, sizeof One) < 0 && errno == EINTR) {
  }
}

void ResetFd(int Fd) {
  uint64_t V;
  while (read(Fd, &V, sizeof V) < 0 && errno == EINTR) {
  }
}

int NewEventFd() {
  int Fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (Fd < 0) throw EThread(ThreadError(errno));
  return Fd;
}

}  // namespace

TThreadID GetCurrentThreadId() noexcept {
  if (GThreadID == 0) GThreadID = static_cast<TThreadID>(gettid());
  return GThreadID;
}

TThreadID MainThreadID() noexcept {
  TThreadID Id = GMainThreadID.load(std::memory_order_acquire);
  if (Id == 0) {
    // Asked before static initialisation of this module: the asking thread is the main one.
    GMainThreadID.compare_exchange_strong(Id, GetCurrentThreadId());
    Id = GMainThreadID.load(std::memory_order_acquire);
  }
  return Id;
}

void SetMainThread() noexcept { GMainThreadID.store(GetCurrentThreadId(), std::memory_order_release); }

// ---------------------------------------------------------------------------
// Main-thread call queue
// ---------------------------------------------------------------------------

namespace {

struct TSyncEntry {
  TThreadMethod Proc;
  const void* Owner = nullptr;
  bool Queued = true;  // false: Synchronize, the caller waits on its own stack entry
  uint64_t Seq = 0;
  bool Done = false;         // Synchronize: set by the main thread, under the queue lock
  std::exception_ptr Error;  // Synchronize: the exception the call raised
};

struct TCallQueue {
  // Lock guards Entries, NextSeq, Signalled and the Done/Error fields of synchronized entries.
  std::mutex Lock;
  std::condition_variable DoneCond;
  std::deque<TSyncEntry*> Entries;  // queued entries are owned here, synchronized ones by their caller
  uint64_t NextSeq = 0;
  bool Signalled = false;
  int EventFd = NewEventFd();

  // WakeLock guards Wake.
  std::mutex WakeLock;
  std::shared_ptr<const TWakeMainThreadProc> Wake;
  // Guarded by Lock.
  TWakeMainThreadProc ResetHook;
  // Owners being destroyed: what they queue from now on is dropped at once (guarded by Lock).
  std::vector<const void*> Dying;

  void SignalLocked() {
    if (!Signalled) {
      Signalled = true;
      SignalFd(EventFd);
    }
  }
  void ResetLocked() {
    if (Signalled) {
      Signalled = false;
      ResetFd(EventFd);
    }
  }
  void CallWake() {
    std::shared_ptr<const TWakeMainThreadProc> W;
    {
      std::lock_guard<std::mutex> L(WakeLock);
      W = Wake;
    }
    if (W && *W) (*W)();
  }
  bool DyingLocked(const void* Owner) const {
    return Owner && std::find(Dying.begin(), Dying.end(), Owner) != Dying.end();
  }
  // False when E was not taken: a queued call of an owner being destroyed.
  bool Push(TSyncEntry* E) {
    {
      std::lock_guard<std::mutex> L(Lock);
      if (E->Queued && DyingLocked(E->Owner)) return false;
      E->Seq = NextSeq++;
      Entries.push_back(E);
      SignalLocked();
    }
    CallWake();
    return true;
  }
};

// Never destroyed: workers may still queue while the program ends.
TCallQueue& CallQueue() {
  static TCallQueue* Q = new TCallQueue;
  return *Q;
}

void QueueAsync(const void* Owner, TThreadMethod Proc) {
  auto E = std::make_unique<TSyncEntry>();
  E->Proc = std::move(Proc);
  E->Owner = Owner;
  E->Queued = true;
  if (CallQueue().Push(E.get())) E.release();
  // Otherwise dropped here, outside the queue's lock: the closure may hold anything.
}

// Calls queued for later: one process-wide thread moves each to the call queue when it is due.
// The thread lives as long as the process, as the call queue does.
struct TDelayedCalls {
  using Clock = std::chrono::steady_clock;
  struct TCall {
    Clock::time_point Due;
    uint64_t Seq;  // keeps calls due at the same time in the order they were made
    std::unique_ptr<TSyncEntry> Entry;
  };
  // Lock guards Calls, NextSeq and Started; taken before the call queue's lock, never after it.
  std::mutex Lock;
  std::condition_variable Cond;
  std::vector<TCall> Calls;
  uint64_t NextSeq = 0;
  bool Started = false;

  void Add(std::unique_ptr<TSyncEntry> E, Clock::time_point Due) {
    {
      std::lock_guard<std::mutex> L(Lock);
      Calls.push_back(TCall{Due, NextSeq++, std::move(E)});
      if (!Started) {
        Started = true;
        std::thread([this] { Run(); }).detach();
      }
    }
    Cond.notify_all();
  }
  // Takes out the waiting calls of Owner.
  void Remove(const void* Owner, std::vector<std::unique_ptr<TSyncEntry>>& Dropped) {
    for (auto It = Calls.begin(); It != Calls.end();) {
      if (It->Entry->Owner == Owner) {
        Dropped.push_back(std::move(It->Entry));
        It = Calls.erase(It);
      } else {
        ++It;
      }
    }
  }
  void Run() {
    std::unique_lock<std::mutex> L(Lock);
    for (;;) {
      if (Calls.empty()) {
        Cond.wait(L);
        continue;
      }
      auto First = std::min_element(Calls.begin(), Calls.end(), [](const TCall& A, const TCall& B) {
        return A.Due != B.Due ? A.Due < B.Due : A.Seq < B.Seq;
      });
      // A copy: the wait lets go of the lock, and a call added meanwhile may move the list.
      if (const Clock::time_point Due = First->Due; Clock::now() < Due) {
        Cond.wait_until(L, Due);
        continue;
      }
      std::unique_ptr<TSyncEntry> E = std::move(First->Entry);
      Calls.erase(First);
      // Pushed under this lock, so that a removal of its owner either finds it here or in the
      // call queue.
      if (CallQueue().Push(E.get())) {
        E.release();
      } else {
        // An owner being destroyed: the closure goes outside the lock.
        L.unlock();
        E.reset();
        L.lock();
      }
    }
  }
};

TDelayedCalls& DelayedCalls() {
  static TDelayedCalls* D = new TDelayedCalls;
  return *D;
}

// Removes the queued calls of Owner and, with Dying, drops those it queues from now on; without,
// ends that.
void MarkOwnerDying(const void* Owner, bool Dying) {
  std::vector<std::unique_ptr<TSyncEntry>> Dropped;  // destroyed outside the lock: closures may hold anything
  TDelayedCalls& D = DelayedCalls();
  std::lock_guard<std::mutex> DL(D.Lock);
  if (Dying) D.Remove(Owner, Dropped);
  TCallQueue& Q = CallQueue();
  std::lock_guard<std::mutex> L(Q.Lock);
  auto It = std::find(Q.Dying.begin(), Q.Dying.end(), Owner);
  if (!Dying) {
    if (It != Q.Dying.end()) Q.Dying.erase(It);
    return;
  }
  if (It == Q.Dying.end()) Q.Dying.push_back(Owner);
  for (auto E = Q.Entries.begin(); E != Q.Entries.end();) {
    if ((*E)->Queued && (*E)->Owner == Owner) {
      Dropped.emplace_back(*E);
      E = Q.Entries.erase(E);
    } else {
      ++E;
    }
  }
}

}  // namespace

bool CheckSynchronize(int32_t Timeout) {
  if (!IsMainThread())
    throw EThread(u"CheckSynchronize called from thread $" + HexId(GetCurrentThreadId()) +
                  u", which is NOT the main thread");
  TCallQueue& Q = CallQueue();
  if (Timeout > 0) {
    bool Empty;
    {
      std::lock_guard<std::mutex> L(Q.Lock);
      Empty = Q.Entries.empty();
    }
    if (Empty) {
      pollfd P{Q.EventFd, POLLIN, 0};
      while (poll(&P, 1, Timeout) < 0 && errno == EINTR) {
      }
    }
  }
  uint64_t Limit;
  {
    std::lock_guard<std::mutex> L(Q.Lock);
    Q.ResetLocked();
    if (Q.ResetHook) Q.ResetHook();
    Limit = Q.NextSeq;
  }
  bool Ran = false;
  for (;;) {
    TSyncEntry* E;
    {
      std::lock_guard<std::mutex> L(Q.Lock);
      if (Q.Entries.empty()) {
        // Raised again for the calls behind the last one run, and nothing is left to run.
        if (Q.Signalled) {
          Q.ResetLocked();
          if (Q.ResetHook) Q.ResetHook();
        }
        break;
      }
      if (Q.Entries.front()->Seq >= Limit) break;
      E = Q.Entries.front();
      Q.Entries.pop_front();
      // The calls behind this one keep the signal raised while it runs: a wait inside it
      // (WaitForHandlesServicingSync, an event object's wait) then runs them, as a worker
      // waiting in Synchronize behind it may hold what the call waits for.
      if (!Q.Entries.empty()) Q.SignalLocked();
    }
    Ran = true;
    if (E->Queued) {
      std::unique_ptr<TSyncEntry> Owned(E);
      try {
        if (Owned->Proc) Owned->Proc();
      } catch (...) {
        // The calls behind this one stay queued; raise the signal again so they are not forgotten.
        bool More;
        {
          std::lock_guard<std::mutex> L(Q.Lock);
          More = !Q.Entries.empty();
          if (More) Q.SignalLocked();
        }
        if (More) Q.CallWake();
        throw;
      }
    } else {
      std::exception_ptr Err;
      try {
        if (E->Proc) E->Proc();
      } catch (...) {
        Err = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> L(Q.Lock);
        E->Error = std::move(Err);
        E->Done = true;
      }
      Q.DoneCond.notify_all();
    }
  }
  return Ran;
}

TWakeMainThreadProc SetWakeMainThread(TWakeMainThreadProc Proc) {
  TCallQueue& Q = CallQueue();
  auto New = Proc ? std::make_shared<const TWakeMainThreadProc>(std::move(Proc)) : nullptr;
  std::lock_guard<std::mutex> L(Q.WakeLock);
  std::shared_ptr<const TWakeMainThreadProc> Old = std::move(Q.Wake);
  Q.Wake = std::move(New);
  return Old ? *Old : TWakeMainThreadProc();
}

TWakeMainThreadProc SetSyncResetHook(TWakeMainThreadProc Proc) {
  TCallQueue& Q = CallQueue();
  std::lock_guard<std::mutex> L(Q.Lock);
  std::swap(Q.ResetHook, Proc);
  return Proc;
}

int SyncEventHandle() noexcept { return CallQueue().EventFd; }

int32_t WaitForHandlesServicingSync(std::span<const int> Handles, uint32_t TimeoutMs) {
  using Clock = std::chrono::steady_clock;
  const bool Main = IsMainThread();
  const auto Deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
  std::vector<pollfd> Fds;
  Fds.reserve(Handles.size() + 1);
  for (int H : Handles) Fds.push_back(pollfd{H, POLLIN, 0});
  if (Main) Fds.push_back(pollfd{SyncEventHandle(), POLLIN, 0});
  for (;;) {
    int Wait = -1;
    if (TimeoutMs != INFINITE) {
      auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Clock::now()).count();
      // Round up so a wait never spins on a sub-millisecond remainder.
      Wait = Left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(Left + 1, 0x7FFFFFFF));
    }
    for (auto& P : Fds) P.revents = 0;
    const int R = OSPoll(Fds.data(), Fds.size(), Wait);
    if (R < 0) throw EThread(ThreadError(errno));
    for (size_t i = 0; i < Handles.size(); ++i)
      if (Fds[i].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) return static_cast<int32_t>(i);
    if (Main && (Fds.back().revents & POLLIN)) CheckSynchronize(0);
    if (TimeoutMs != INFINITE && Clock::now() >= Deadline) return -1;
  }
}

// ---------------------------------------------------------------------------
// TThread
// ---------------------------------------------------------------------------

namespace rtl_detail {

// What the operating-system thread shares with its object; it outlives an abandoned object.
struct TThreadState {
  enum TGate : uint8_t { gClosed, gOpen, gCancelled };
  // Lock guards every field below but Thread (JoinLock) and FinishFd (fixed).
  std::mutex Lock;
  std::condition_variable Cond;
  TGate Gate = gClosed;
  TThreadID ThreadID = 0;
  bool Started = false;
  bool InFinish = false;  // Execute returned, the thread is finishing with its object
  bool Finished = false;
  bool Abandoned = false;
  uint32_t ExitCode = 0;
  int FinishFd = NewEventFd();
  std::mutex JoinLock;
  std::thread Thread;

  ~TThreadState() { close(FinishFd); }
};

class TExternalThread final : public TThread {
 public:
  TExternalThread() : TThread(TExternalTag{}) {}

 protected:
  void Execute() override {}
};

}  // namespace rtl_detail

using rtl_detail::TThreadState;

namespace {

thread_local TThread* GCurrentThread = nullptr;
thread_local std::unique_ptr<TThread> GExternalThread;

int NiceOf(TThreadPriority P) {
  switch (P) {
    case tpIdle: return 19;
    case tpLowest: return 10;
    case tpLower: return 5;
    case tpNormal: return 0;
    case tpHigher: return -5;
    case tpHighest: return -10;
    case tpTimeCritical: return -15;
  }
  return 0;
}

// Applies P to the thread Tid. The idle priority is the kernel's idle class, which runs the
// thread only when nothing else wants the processor; where that is refused the thread gets
// nice 19 instead. Every other priority leaves the idle class again and sets its nice value. A
// refusal by the system (raising without the right) is ignored.
void ApplyPriority(TThreadID Tid, TThreadPriority P) {
  const auto Id = static_cast<pid_t>(Tid);
  sched_param Param{};
  Param.sched_priority = 0;
  if (P == tpIdle) {
    if (sched_setscheduler(Id, SCHED_IDLE, &Param) != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), NiceOf(P));
    return;
  }
  if (sched_getscheduler(Id) == SCHED_IDLE) sched_setscheduler(Id, SCHED_OTHER, &Param);
  setpriority(PRIO_PROCESS, static_cast<id_t>(Tid), NiceOf(P));
}

// The first MaxBytes bytes of S, not cutting a UTF-8 sequence.
std::string TruncateUTF8(std::string S, size_t MaxBytes) {
  if (S.size() <= MaxBytes) return S;
  size_t n = MaxBytes;
  while (n > 0 && (static_cast<uint8_t>(S[n]) & 0xC0) == 0x80) --n;
  S.resize(n);
  return S;
}

}  // namespace

TThread::TThread(bool CreateSuspended) : FState(std::make_shared<TThreadState>()), FCreateSuspended(CreateSuspended) {
  std::shared_ptr<TThreadState> S = FState;
  S->Thread = std::thread(&TThread::ThreadProc, S, this);
  std::unique_lock<std::mutex> L(S->Lock);
  S->Cond.wait(L, [&] { return S->ThreadID != 0; });
}

TThread::TThread(TExternalTag) : FState(std::make_shared<TThreadState>()), FExternalThread(true) {
  FState->ThreadID = GetCurrentThreadId();
  FState->Gate = TThreadState::gOpen;
  FState->Started = true;
}

TThread::~TThread() {
  if (FExternalThread) return;
  DropQueuedCalls();
  TThreadState& S = *FState;
  bool NeverStarted;
  {
    std::lock_guard<std::mutex> L(S.Lock);
    NeverStarted = S.Gate == TThreadState::gClosed;
  }
  if (NeverStarted) {
    OpenGate(true);
  } else if (!Finished() && GetCurrentThreadId() != ThreadID()) {
    Terminate();
    WaitForFinish(true);
  }
  Join();
  RemoveQueuedEvents(this);
  MarkOwnerDying(this, false);
}

void TThread::DropQueuedCalls() { MarkOwnerDying(this, true); }

void TThread::ThreadProc(std::shared_ptr<TThreadState> S, TThread* Self) {
  {
    std::unique_lock<std::mutex> L(S->Lock);
    S->ThreadID = GetCurrentThreadId();
    S->Cond.notify_all();
    S->Cond.wait(L, [&] { return S->Gate != TThreadState::gClosed; });
    if (S->Gate == TThreadState::gCancelled) {
      S->Finished = true;
      L.unlock();
      SignalFd(S->FinishFd);
      return;
    }
    S->Started = true;
  }
  GCurrentThread = Self;
  if (const TThreadPriority P = Self->FPriority.load(); P != tpNormal) ApplyPriority(GetCurrentThreadId(), P);
  std::exception_ptr Fatal;
  if (!Self->Terminated()) {
    try {
      Self->Execute();
    } catch (...) {
      Fatal = std::current_exception();
    }
  }
  {
    std::lock_guard<std::mutex> L(S->Lock);
    if (!S->Abandoned) S->InFinish = true;
  }
  if (S->InFinish) {  // only this thread writes InFinish; once set, nobody abandons the object
    Self->FFatalException = Fatal;
    try {
      Self->DoTerminate();
    } catch (...) {
      if (!Self->FFatalException) Self->FFatalException = std::current_exception();
    }
  }
  GCurrentThread = nullptr;
  // The object may be gone as soon as Finished is visible: read what is needed first.
  bool Free = false;
  uint32_t Code = 0;
  if (S->InFinish) {
    Free = Self->FFreeOnTerminate.load();
    Code = static_cast<uint32_t>(Self->FReturnValue.load());
  }
  {
    std::lock_guard<std::mutex> L(S->Lock);
    S->ExitCode = Code;
    S->Finished = true;
  }
  SignalFd(S->FinishFd);
  S->Cond.notify_all();
  if (Free) delete Self;
}

namespace {

// Objects of abandoned threads that were still running when their owner let them go. Never
// destroyed (their Execute may still use them); the list keeps them reachable.
std::mutex GAbandonedLock;
std::vector<TThread*>& AbandonedObjects() {
  static auto* List = new std::vector<TThread*>;
  return *List;
}

}  // namespace

void TThreadDeleter::operator()(TThread* P) const noexcept {
  if (!P) return;
  // Before the wait, which runs the main-thread call queue: the dying thread's calls never run.
  try {
    P->DropQueuedCalls();
  } catch (...) {
    // Out of memory for the mark: the calls queued meanwhile may still run.
  }
  P->BeforeDestruction();
  if (P->AbandonedRunning()) {
    P->Join();  // detaches: the thread is not waited for
    try {
      std::lock_guard<std::mutex> L(GAbandonedLock);
      AbandonedObjects().push_back(P);
    } catch (...) {
      // Out of memory: the object is kept all the same, only unlisted.
    }
    return;
  }
  delete P;
}

bool TThread::AbandonedRunning() const noexcept {
  std::lock_guard<std::mutex> L(FState->Lock);
  return FState->Abandoned && !FState->Finished;
}

void TThread::BeforeDestruction() {
  if (FExternalThread || !Started() || Finished() || GetCurrentThreadId() == ThreadID()) return;
  Terminate();
  WaitForFinish(true);
}

void TThread::OpenGate(bool Cancel) {
  {
    std::lock_guard<std::mutex> L(FState->Lock);
    if (FState->Gate != TThreadState::gClosed) return;
    FState->Gate = Cancel ? TThreadState::gCancelled : TThreadState::gOpen;
  }
  FState->Cond.notify_all();
}

void TThread::AfterConstruction() {
  if (!FCreateSuspended && !FExternalThread) OpenGate(false);
}

void TThread::Start() {
  bool CanStart;
  {
    std::lock_guard<std::mutex> L(FState->Lock);
    CanStart = !FExternalThread && FState->Gate == TThreadState::gClosed;
  }
  if (!CanStart) throw EThread(u"Cannot call Start on a running or suspended thread");
  OpenGate(false);
}

void TThread::Terminate() {
  FTerminated.store(true, std::memory_order_release);
  TerminatedSet();
}

void TThread::WaitForFinish(bool Destroying) {
  for (;;) {
    {
      std::lock_guard<std::mutex> L(FState->Lock);
      if (FState->Finished || FState->Abandoned) return;
    }
    int Fd = FState->FinishFd;
    if (!Destroying) {
      WaitForHandlesServicingSync(std::span<const int>(&Fd, 1), INFINITE);
      continue;
    }
    // A destruction cannot pass on an exception that a queued call raised while it serviced
    // the call queue: report it and go on waiting.
    try {
      WaitForHandlesServicingSync(std::span<const int>(&Fd, 1), INFINITE);
    } catch (const std::exception& E) {
      std::fprintf(stderr, "exception in a queued call while a thread was destroyed: %s\n", E.what());
    } catch (...) {
      std::fprintf(stderr, "exception in a queued call while a thread was destroyed\n");
    }
  }
}

void TThread::Join() {
  std::lock_guard<std::mutex> L(FState->JoinLock);
  if (!FState->Thread.joinable()) return;
  bool Abandoned;
  {
    std::lock_guard<std::mutex> SL(FState->Lock);
    Abandoned = FState->Abandoned;
  }
  if (Abandoned || FState->Thread.get_id() == std::this_thread::get_id())
    FState->Thread.detach();
  else
    FState->Thread.join();
}

uint32_t TThread::WaitFor() {
  if (FExternalThread) throw EThread(u"Cannot wait for an externally created thread");
  WaitForFinish();
  {
    std::lock_guard<std::mutex> L(FState->Lock);
    if (FState->Abandoned && !FState->Finished) return 0;
  }
  if (GetCurrentThreadId() != ThreadID()) Join();
  std::lock_guard<std::mutex> L(FState->Lock);
  return FState->ExitCode;
}

void TThread::Abandon() {
  if (FExternalThread) return;
  std::lock_guard<std::mutex> L(FState->Lock);
  if (!FState->InFinish && !FState->Finished && FState->Gate == TThreadState::gOpen) FState->Abandoned = true;
}

TThreadID TThread::ThreadID() const noexcept {
  std::lock_guard<std::mutex> L(FState->Lock);
  return FState->ThreadID;
}

int TThread::Handle() const noexcept { return FState->FinishFd; }

bool TThread::Started() const noexcept {
  std::lock_guard<std::mutex> L(FState->Lock);
  return FState->Started;
}

bool TThread::Finished() const noexcept {
  std::lock_guard<std::mutex> L(FState->Lock);
  return FState->Finished || FState->Abandoned;
}

bool TThread::Suspended() const noexcept {
  std::lock_guard<std::mutex> L(FState->Lock);
  return FState->Gate == TThreadState::gClosed;
}

std::exception_ptr TThread::FatalException() const {
  std::lock_guard<std::mutex> L(FState->Lock);
  return FState->Finished ? FFatalException : std::exception_ptr();
}

void TThread::SetPriority(TThreadPriority P) {
  FPriority.store(P);
  TThreadID Id = ThreadID();
  // Before the thread started, ThreadProc applies it; a refusal (raising without the right) is ignored.
  if (Id != 0 && Started()) ApplyPriority(Id, P);
}

void TThread::DoTerminate() {
  if (FOnTerminate) Synchronize(this, [this] { FOnTerminate(this); });
}

TThread* TThread::CurrentThread() {
  if (GCurrentThread) return GCurrentThread;
  if (!GExternalThread) GExternalThread = std::make_unique<rtl_detail::TExternalThread>();
  return GExternalThread.get();
}

bool TThread::CheckTerminated() {
  TThread* T = GCurrentThread;
  return T && T->Terminated();
}

void TThread::NameThreadForDebugging(const String& AThreadName, TThreadID AThreadID) {
  std::string Name = TruncateUTF8(UTF16ToUTF8(AThreadName), 15);
  if (AThreadID == 0xFFFFFFFFu || AThreadID == GetCurrentThreadId()) {
    pthread_setname_np(pthread_self(), Name.c_str());
    return;
  }
  // Another thread of this process, by its kernel id.
  std::string Path = "/proc/self/task/" + std::to_string(AThreadID) + "/comm";
  FILE* F = std::fopen(Path.c_str(), "w");
  if (!F) return;
  std::fputs(Name.c_str(), F);
  std::fclose(F);
}

void TThread::Synchronize(const void* AThread, const TThreadMethod& AMethod) {
  if (IsMainThread()) {
    if (AMethod) AMethod();
    return;
  }
  TSyncEntry E;
  E.Proc = AMethod;
  E.Owner = AThread;
  E.Queued = false;
  TCallQueue& Q = CallQueue();
  Q.Push(&E);
  std::unique_lock<std::mutex> L(Q.Lock);
  Q.DoneCond.wait(L, [&] { return E.Done; });
  if (E.Error) std::rethrow_exception(E.Error);
}

void TThread::Queue(const void* AThread, TThreadMethod AMethod) {
  if (IsMainThread()) {
    if (AMethod) AMethod();
    return;
  }
  QueueAsync(AThread, std::move(AMethod));
}

void TThread::ForceQueue(const void* AThread, TThreadMethod AMethod) { QueueAsync(AThread, std::move(AMethod)); }

void TThread::ForceQueue(const void* AThread, TThreadMethod AMethod, int32_t ADelay) {
  if (ADelay <= 0) {
    QueueAsync(AThread, std::move(AMethod));
    return;
  }
  auto E = std::make_unique<TSyncEntry>();
  E->Proc = std::move(AMethod);
  E->Owner = AThread;
  E->Queued = true;
  DelayedCalls().Add(std::move(E), TDelayedCalls::Clock::now() + std::chrono::milliseconds(ADelay));
}

void TThread::RemoveQueuedEvents(const void* AThread) {
  std::vector<std::unique_ptr<TSyncEntry>> Dropped;  // destroyed outside the lock: closures may hold anything
  TDelayedCalls& D = DelayedCalls();
  TCallQueue& Q = CallQueue();
  {
    std::lock_guard<std::mutex> DL(D.Lock);
    D.Remove(AThread, Dropped);
    std::lock_guard<std::mutex> L(Q.Lock);
    for (auto It = Q.Entries.begin(); It != Q.Entries.end();) {
      if ((*It)->Queued && (*It)->Owner == AThread) {
        Dropped.emplace_back(*It);
        It = Q.Entries.erase(It);
      } else {
        ++It;
      }
    }
  }
}
