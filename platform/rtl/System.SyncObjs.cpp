/*
 * Implements the event and the read/write lock as plain fields under a mutex, with a condition
 * variable that waiting threads sleep on. Waits test their condition again after each wake-up, so
 * a spurious one does no harm. In the read/write lock, per-thread read counts tell a nested call
 * from a first one.
 */
#include "System.SyncObjs.h"

#include <cassert>
#include <chrono>

void TEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> L(FLock);
    FSet = true;
  }
  if (FManualReset)
    FCond.notify_all();
  else
    FCond.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> L(FLock);
  FSet = false;
}

TWaitResult TEvent::WaitFor(uint32_t Timeout) {
  std::unique_lock<std::mutex> L(FLock);
  auto IsSet = [this] { return FSet; };
  if (Timeout == INFINITE)
    FCond.wait(L, IsSet);
  else if (!FCond.wait_for(L, std::chrono::milliseconds(Timeout), IsSet))
    return wrTimeout;
  // Still under FLock, so of several threads woken together only one finds FSet true; the rest
  // sleep on.
  if (!FManualReset) FSet = false;
  return wrSignaled;
}

// ---------------------------------------------------------------------------------------------
// TMultiReadExclusiveWriteSynchronizer
// ---------------------------------------------------------------------------------------------

int32_t TMultiReadExclusiveWriteSynchronizer::ReadsOf(std::thread::id Id) const {
  auto It = FReadCounts.find(Id);
  return It == FReadCounts.end() ? 0 : It->second;
}

void TMultiReadExclusiveWriteSynchronizer::BeginRead() {
  const std::thread::id Me = std::this_thread::get_id();
  std::unique_lock<std::mutex> L(FLock);
  if (FWriter == Me) {
    ++FReadCounts[Me];
    return;
  }
  // Only a first read waits. A nested one must pass even with a writer queued, since that writer
  // waits for this thread's reads to end.
  if (ReadsOf(Me) == 0) FChanged.wait(L, [this] { return FWriteDepth == 0 && FWaitingWriters == 0; });
  ++FReadCounts[Me];
  ++FReaders;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() {
  const std::thread::id Me = std::this_thread::get_id();
  std::lock_guard<std::mutex> L(FLock);
  auto It = FReadCounts.find(Me);
  assert(It != FReadCounts.end() && It->second > 0 && "EndRead without BeginRead");
  if (It == FReadCounts.end()) return;
  if (--It->second == 0) FReadCounts.erase(It);
  // The writer's reads are not in FReaders at this point; EndWrite adds back those still held.
  if (FWriter == Me) return;
  if (--FReaders == 0) FChanged.notify_all();
}

bool TMultiReadExclusiveWriteSynchronizer::BeginWrite() {
  const std::thread::id Me = std::this_thread::get_id();
  std::unique_lock<std::mutex> L(FLock);
  if (FWriter == Me) {
    ++FWriteDepth;
    return true;
  }
  // A reader's own reads do not keep it from writing.
  const int32_t Mine = ReadsOf(Me);
  FReaders -= Mine;
  // Another writer may have been waiting for just these reads to go.
  if (Mine > 0 && FReaders == 0) FChanged.notify_all();
  const uint64_t Before = FWriteCount;
  ++FWaitingWriters;
  FChanged.wait(L, [this] { return FWriteDepth == 0 && FReaders == 0; });
  --FWaitingWriters;
  FWriter = Me;
  FWriteDepth = 1;
  // With Before = 4, an undisturbed call gets 5 and true; another writer in between makes it 6 and
  // false.
  return ++FWriteCount == Before + 1;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() {
  const std::thread::id Me = std::this_thread::get_id();
  std::lock_guard<std::mutex> L(FLock);
  assert(FWriter == Me && FWriteDepth > 0 && "EndWrite without BeginWrite");
  if (FWriter != Me || FWriteDepth == 0) return;
  if (--FWriteDepth > 0) return;
  FWriter = std::thread::id();
  // Reads the thread still holds count as a reader's again.
  FReaders += ReadsOf(Me);
  FChanged.notify_all();
}
