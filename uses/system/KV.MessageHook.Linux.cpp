#include "KV.MessageHook.Linux.h"

#include <array>
#include <atomic>
#include <mutex>

#include "FMX.Platform.h"
#include "KV.MessageHook.FMX.h"

namespace {

constexpr int32_t HookTypes = 15;

struct THookTable {
  // Lock guards Counts, WindowProcUsers, Service and FilterId.
  std::mutex Lock;
  std::array<int32_t, HookTypes> Counts{};
  int32_t WindowProcUsers = 0;
  Ref<IFMXEventFilterService> Service;
  int32_t FilterId = 0;
  // Read by the filter without the lock.
  std::atomic<bool> MouseHook{false};
  std::atomic<bool> WindowProc{false};
};

THookTable& Table() {
  static THookTable* T = new THookTable;  // never destroyed: subscriptions may end late
  return *T;
}

}  // namespace

// Sets the current input shift state for the filter's call.
class TkvCurrentInputShift {
 public:
  explicit TkvCurrentInputShift(TShiftState S) : FPrevious(TkvMessageHookLinux::FCurrentShift) {
    TkvMessageHookLinux::FCurrentShift = S;
  }
  ~TkvCurrentInputShift() { TkvMessageHookLinux::FCurrentShift = FPrevious; }
  TkvCurrentInputShift(const TkvCurrentInputShift&) = delete;
  TkvCurrentInputShift& operator=(const TkvCurrentInputShift&) = delete;

 private:
  TShiftState FPrevious;
};

namespace {

void HostFilter(THostEvent& E) {
  if (!E.Form) return;
  THookTable& T = Table();
  TkvCurrentInputShift Shift(E.Shift);
  switch (E.Kind) {
    case THostEventKind::MouseDown:
    case THostEventKind::MouseUp:
    case THostEventKind::MouseMove:
    case THostEventKind::MouseWheel:
      if (T.MouseHook.load(std::memory_order_acquire) && !TkvMessageHook::ProcessMessageGlobal(E.Form, E.Message))
        E.Handled = true;
      break;
    case THostEventKind::KeyDown:
    case THostEventKind::KeyUp:
      if (T.WindowProc.load(std::memory_order_acquire) &&
          !TkvMessageHook::ProcessMessageKey(E.Form, E.Message, E.Message.Msg, E.Key, E.KeyChar, E.Shift))
        E.Handled = true;
      break;
    default:
      if (T.WindowProc.load(std::memory_order_acquire) && !TkvMessageHook::ProcessMessage(E.Form, E.Message))
        E.Handled = true;
      break;
  }
}

// Adds or removes the host filter as the counts now need; under T.Lock.
void UpdateFilter(THookTable& T) {
  const bool Mouse = T.Counts[WH_MOUSE] > 0;
  const bool WindowProc = T.WindowProcUsers > 0;
  T.MouseHook.store(Mouse, std::memory_order_release);
  T.WindowProc.store(WindowProc, std::memory_order_release);
  const bool Needed = Mouse || WindowProc;
  if (Needed && T.FilterId == 0) {
    Ref<IFMXEventFilterService> S = TPlatformServices::Current().GetPlatformService<IFMXEventFilterService>();
    if (!S) return;
    T.Service = S;
    T.FilterId = S->AddEventFilter(HostFilter);
  } else if (!Needed && T.FilterId != 0) {
    T.Service->RemoveEventFilter(T.FilterId);
    T.Service = nullptr;
    T.FilterId = 0;
  }
}

}  // namespace

void TkvMessageHookLinux::AddHook(int32_t HookType) {
  if (HookType < 0 || HookType >= HookTypes) return;
  THookTable& T = Table();
  std::lock_guard<std::mutex> G(T.Lock);
  ++T.Counts[size_t(HookType)];
  UpdateFilter(T);
}

void TkvMessageHookLinux::RemHook(int32_t HookType) {
  if (HookType < 0 || HookType >= HookTypes) return;
  THookTable& T = Table();
  std::lock_guard<std::mutex> G(T.Lock);
  --T.Counts[size_t(HookType)];
  UpdateFilter(T);
}

void TkvMessageHookLinux::CloseAllHooks() {
  THookTable& T = Table();
  std::lock_guard<std::mutex> G(T.Lock);
  T.Counts.fill(0);
  T.WindowProcUsers = 0;
  UpdateFilter(T);
}

void TkvMessageHookLinux::AttachWindowProc() {
  THookTable& T = Table();
  std::lock_guard<std::mutex> G(T.Lock);
  ++T.WindowProcUsers;
  UpdateFilter(T);
}

void TkvMessageHookLinux::DetachWindowProc() {
  THookTable& T = Table();
  std::lock_guard<std::mutex> G(T.Lock);
  --T.WindowProcUsers;
  UpdateFilter(T);
}

bool TkvMessageHookLinux::HookInstalled(int32_t HookType) {
  return HookType == WH_MOUSE && Table().MouseHook.load(std::memory_order_acquire) && FilterInstalled();
}

int32_t TkvMessageHookLinux::HookCount(int32_t HookType) {
  if (HookType < 0 || HookType >= HookTypes) return 0;
  THookTable& T = Table();
  std::lock_guard<std::mutex> G(T.Lock);
  return T.Counts[size_t(HookType)];
}

bool TkvMessageHookLinux::FilterInstalled() {
  THookTable& T = Table();
  std::lock_guard<std::mutex> G(T.Lock);
  return T.FilterId != 0;
}

TPointF TkvMessageHookLinux::CursorPos() {
  Ref<IFMXMouseService> M = TPlatformServices::Current().GetPlatformService<IFMXMouseService>();
  return M ? M->GetMousePos() : TPointF();
}
