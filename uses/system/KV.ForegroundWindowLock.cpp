#include "KV.ForegroundWindowLock.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <mutex>
#include <vector>

#include "KV.MessageHook.FMX.h"
#include "OS.X11.h"

namespace {

struct TLockState {
  std::vector<uint32_t> Processes;
  int32_t DeactivateCount = 0;
  int32_t Subscription = 0;
};

// GLock guards State.
std::mutex& GLock() {
  static std::mutex* M = new std::mutex;
  return *M;
}
std::unique_ptr<TLockState>& State() {
  static auto* S = new std::unique_ptr<TLockState>;
  return *S;
}

TLockState& Ensure() {
  std::unique_ptr<TLockState>& S = State();
  if (!S) S = std::make_unique<TLockState>();
  return *S;
}

bool Idle(const TLockState& S) { return S.Processes.empty() && S.DeactivateCount == 0; }

// Under GLock.
void Subscribe(TLockState& S) {
  if (S.Subscription == 0)
    S.Subscription = TkvMessageHook::SubscribeOther(TkvForegroundWindowLock::ActivateNCListener, etActivateNC);
}
void Unsubscribe(TLockState& S) {
  if (S.Subscription == 0) return;
  TkvMessageHook::UnsubscribeOther(S.Subscription, etActivateNC, false);
  S.Subscription = 0;
}

}  // namespace

void TkvForegroundWindowLock::Init() {
  std::lock_guard<std::mutex> G(GLock());
  Ensure();
}

void TkvForegroundWindowLock::DeInit() {
  std::lock_guard<std::mutex> G(GLock());
  std::unique_ptr<TLockState>& S = State();
  if (!S) return;
  Unsubscribe(*S);
  S.reset();
}

void TkvForegroundWindowLock::AddProcessLock(uint32_t ProcessID) {
  std::lock_guard<std::mutex> G(GLock());
  TLockState& S = Ensure();
  if (Idle(S)) Subscribe(S);
  S.Processes.push_back(ProcessID);
}

void TkvForegroundWindowLock::RemProcessLock(uint32_t ProcessID) {
  std::lock_guard<std::mutex> G(GLock());
  std::unique_ptr<TLockState>& P = State();
  if (!P) return;
  TLockState& S = *P;
  auto It = std::find(S.Processes.begin(), S.Processes.end(), ProcessID);
  if (It != S.Processes.end()) S.Processes.erase(It);
  if (Idle(S)) Unsubscribe(S);
}

bool TkvForegroundWindowLock::IsProcessLocked(uint32_t ProcessID) {
  std::lock_guard<std::mutex> G(GLock());
  const std::unique_ptr<TLockState>& S = State();
  return S && std::find(S->Processes.begin(), S->Processes.end(), ProcessID) != S->Processes.end();
}

bool TkvForegroundWindowLock::IsHandleLocked(uint64_t Handle) {
  // The X server is asked outside the lock.
  const uint32_t Pid = osx11::WindowProcessId(Handle);
  return Pid != 0 && IsProcessLocked(Pid);
}

void TkvForegroundWindowLock::EnterDeactivateLock() {
  std::lock_guard<std::mutex> G(GLock());
  TLockState& S = Ensure();
  if (Idle(S)) Subscribe(S);
  ++S.DeactivateCount;
}

void TkvForegroundWindowLock::LeaveDeactivateLock() {
  std::lock_guard<std::mutex> G(GLock());
  std::unique_ptr<TLockState>& P = State();
  if (!P) return;
  TLockState& S = *P;
  assert(S.DeactivateCount > 0 && "LeaveDeactivateLock without EnterDeactivateLock");
  if (S.DeactivateCount > 0) --S.DeactivateCount;
  if (Idle(S)) Unsubscribe(S);
}

bool TkvForegroundWindowLock::IsDeactivateLock() {
  std::lock_guard<std::mutex> G(GLock());
  const std::unique_ptr<TLockState>& S = State();
  return S && S->DeactivateCount > 0;
}

bool TkvForegroundWindowLock::Listening() {
  std::lock_guard<std::mutex> G(GLock());
  const std::unique_ptr<TLockState>& S = State();
  return S && S->Subscription != 0;
}

void TkvForegroundWindowLock::ActivateNCListener(TObject* /*Sender*/, TMessageBase* Message) {
  auto* M = dynamic_cast<TkvHookMsgActNC*>(Message);
  if (!M || M->Handled() || M->Active()) return;
  // A deactivation. The window manager paints the caption whatever the program answers, and
  // which window of another process has the focus cannot be learnt: nothing is marked
  // handled, so the form deactivates as usual.
}
