/*
 * Implements the locking, batching and hash caching that concrete property sets build on. A setter
 * opens a batch, stores its value and calls Changed, which drops the cached hash and marks the
 * batch. The outermost EndUpdate then calls Changed again, now at depth 0, to reach the handler.
 * Copying locks both sets first and asks the subclass to copy only when the hashes differ.
 */
#include "KV.Devices.Props.h"

#include <cassert>
#include <thread>

#include "KV.PolygonWrap.h"

namespace {

// Holds a critical section for a scope.
class TSectionHold {
 public:
  explicit TSectionHold(TCriticalSection& Section) : FSection(Section) { FSection.Enter(); }
  ~TSectionHold() { FSection.Leave(); }
  TSectionHold(const TSectionHold&) = delete;
  TSectionHold& operator=(const TSectionHold&) = delete;

 private:
  TCriticalSection& FSection;
};

}  // namespace

TCriticalSection& DevicePropsGroupLock() {
  static TCriticalSection Lock;
  return Lock;
}

bool TkvDeviceProps::TryLock() { return FLock.TryEnter(); }

void TkvDeviceProps::Lock() { FLock.Enter(); }

void TkvDeviceProps::UnLock() { FLock.Leave(); }

void TkvDeviceProps::BeginUpdate() {
  Lock();
  ++FUpdating;
}

bool TkvDeviceProps::EndUpdate() {
  assert(FUpdating > 0 && "EndUpdate without BeginUpdate");
  // Depth and mark are read before UnLock, because afterwards another thread may open a batch of
  // its own.
  --FUpdating;
  const bool Done = FUpdating == 0;
  const bool Raise = Done && FWantChange;
  UnLock();
  if (Raise) Changed();
  return Done;
}

void TkvDeviceProps::Changed() {
  TNotifyEvent Handler;
  bool Outside;
  {
    THold Hold(*this);
    FHashValid = false;
    // Inside a batch this sets the mark; the call at depth 0 clears it, so the next batch starts
    // unmarked.
    FWantChange = FUpdating != 0;
    Outside = FUpdating == 0;
    if (Outside) Handler = FOnChange;
  }
  if (Outside && Handler) Handler(this);
}

void TkvDeviceProps::ClearProps() {
  BeginUpdate();
  try {
    ClearPropsLow();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Neither thread ever blocks on one set while holding the other's lock: a thread that gets
// the target but not the source lets the target go and tries again.
void TkvDeviceProps::TryLockGroup(TkvDeviceProps* Src) {
  for (;;) {
    {
      TSectionHold Group(DevicePropsGroupLock());
      if (TryLock()) {
        if (Src->TryLock()) return;
        UnLock();
      }
    }
    std::this_thread::yield();
  }
}

void TkvDeviceProps::AssignLocked(TkvDeviceProps* Src, bool RaiseChange) {
  TryLockGroup(Src);
  BeginUpdate();
  try {
    // A subclass value left out of UpdateHashLow would not be copied when it alone differs.
    if (Hash() != Src->Hash()) {
      AssignLow(Src);
      if (!RaiseChange) FWantChange = false;
    }
  } catch (...) {
    UnLock();
    Src->UnLock();
    EndUpdate();
    throw;
  }
  // These two calls undo TryLockGroup. BeginUpdate's own hold keeps the target locked until
  // EndUpdate, and the source is released before the handler can run.
  UnLock();
  Src->UnLock();
  EndUpdate();
}

void TkvDeviceProps::Assign(TkvDeviceProps* Src) {
  if (!Src) {
    ClearProps();
    return;
  }
  AssignLocked(Src, true);
}

void TkvDeviceProps::AssignNoChange(TkvDeviceProps* Src) {
  if (Src) {
    AssignLocked(Src, false);
    return;
  }
  Lock();
  BeginUpdate();
  try {
    // The batch opened above keeps the depth above 0, so ClearProps cannot raise the event itself
    // and the mark can still be dropped below.
    ClearProps();
  } catch (...) {
    UnLock();
    EndUpdate();
    throw;
  }
  FWantChange = false;
  UnLock();
  EndUpdate();
}

void TkvDeviceProps::Assign(TkvDataSet& Src) {
  BeginUpdate();
  try {
    AssignFromDataSetLow(Src);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvDeviceProps::AssignTo(TkvDataSet& Src) {
  THold Hold(*this);
  AssignToDataSetLow(Src);
}

uint32_t TkvDeviceProps::Hash() {
  THold Hold(*this);
  if (!FHashValid) {
    FHash = FNVHashInit();
    UpdateHashLow(FHash);
    FHashValid = true;
  }
  return FHash;
}

void TkvDeviceProps::HashLE(uint64_t Value, int32_t Bytes, uint32_t& Hash) {
  assert(Bytes >= 0 && Bytes <= 8 && "HashLE folds at most 8 bytes");
  uint8_t B[8];
  // Shifting makes the byte order the same on every machine: 0x1234 in 2 bytes gives 34 12.
  for (int32_t i = 0; i < Bytes; ++i) B[i] = uint8_t(Value >> (8 * i));
  FNVHashUpdate(B, Bytes, Hash);
}

int32_t TkvDeviceProps::ConnectionID() const { return ReadField(FConnectionID); }

void TkvDeviceProps::SetConnectionID(int32_t Value) { SetField(FConnectionID, Value); }

TNotifyEvent TkvDeviceProps::OnChange() const { return ReadField(FOnChange); }

void TkvDeviceProps::SetOnChange(TNotifyEvent Value) {
  THold Hold(*this);
  FOnChange = std::move(Value);
}
