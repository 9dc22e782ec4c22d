#include "FMX.Platform.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The readable C++ name of a service interface, for messages.
String ServiceName(const std::type_info& Type) {
  int Status = 0;
  char* Demangled = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &Status);
  std::string Name = Status == 0 && Demangled ? Demangled : Type.name();
  std::free(Demangled);
  return UTF8ToUTF16(Name);
}

}  // namespace

void TPlatformServices::AddPlatformService(const std::type_info& AServiceType, const Ref<IInterface>& AService) {
  AddEntry(AServiceType, AService, nullptr);
}

void TPlatformServices::AddEntry(const std::type_info& AServiceType, const Ref<IInterface>& AService, void* ATyped) {
  std::lock_guard<std::mutex> Guard(FLock);
  if (Find(AServiceType))
    throw EServiceAlreadyRegistered(u"Service " + ServiceName(AServiceType) + u" already registered");
  FServices.push_back({&AServiceType, AService, ATyped});
  FGeneration.fetch_add(1, std::memory_order_acq_rel);
}

const TPlatformServices::TEntry* TPlatformServices::Find(const std::type_info& AServiceType) const {
  // Within one program typeid gives one object per type, so the address usually matches;
  // comparing type names (string compares against every entry before the match) is left
  // for a type that came through another shared object.
  for (const TEntry& E : FServices)
    if (E.Type == &AServiceType) return &E;
  for (const TEntry& E : FServices)
    if (*E.Type == AServiceType) return &E;
  return nullptr;
}

void TPlatformServices::RemovePlatformService(const std::type_info& AServiceType) {
  Ref<IInterface> Removed;  // released outside the lock: a service's destructor may use the registry
  {
    std::lock_guard<std::mutex> Guard(FLock);
    for (auto It = FServices.begin(); It != FServices.end(); ++It) {
      if (*It->Type == AServiceType) {
        Removed = std::move(It->Service);
        FServices.erase(It);
        FGeneration.fetch_add(1, std::memory_order_acq_rel);
        break;
      }
    }
  }
}

Ref<IInterface> TPlatformServices::GetPlatformService(const std::type_info& AServiceType) const {
  std::lock_guard<std::mutex> Guard(FLock);
  const TEntry* E = Find(AServiceType);
  return E ? E->Service : Ref<IInterface>();
}

// ---------------------------------------------------------------------------
// TFakeTimerService
// ---------------------------------------------------------------------------

TFmxHandle TFakeTimerService::CreateTimer(int32_t Interval, TTimerProc TimerFunc) {
  // A zero interval would fall due forever at one instant; the shortest is a millisecond.
  const int64_t Step = Interval < 1 ? 1 : Interval;
  const TFmxHandle Handle = FNextHandle++;
  FTimers.emplace(Handle, std::make_shared<TTimerEntry>(TTimerEntry{Step, FNow + Step, std::move(TimerFunc)}));
  return Handle;
}

bool TFakeTimerService::DestroyTimer(TFmxHandle Timer) { return FTimers.erase(Timer) > 0; }

void TFakeTimerService::Advance(int64_t Milliseconds) {
  const int64_t Target = FNow + (Milliseconds > 0 ? Milliseconds : 0);
  for (;;) {
    // The earliest due timer; the first created among equals (the map is in handle order).
    TFmxHandle Next = 0;
    int64_t NextDue = Target + 1;
    for (const auto& [Handle, Entry] : FTimers) {
      if (Entry->Due < NextDue) {
        NextDue = Entry->Due;
        Next = Handle;
      }
    }
    if (Next == 0) break;
    FNow = NextDue;
    // The entry is held while its procedure runs: the timer may be destroyed inside it.
    std::shared_ptr<TTimerEntry> Entry = FTimers[Next];
    Entry->Due += Entry->Interval;
    TTimerProc Proc = Entry->Proc;
    Proc();
  }
  FNow = Target;
}

// ---------------------------------------------------------------------------
// TEventFilterList
// ---------------------------------------------------------------------------

int32_t TEventFilterList::Add(THostEventFilter AFilter) {
  std::lock_guard<std::mutex> Guard(FLock);
  const int32_t Id = FNextId++;
  FFilters.push_back(
      {Id, std::make_shared<THostEventFilter>(std::move(AFilter)), std::make_shared<std::atomic<bool>>(true)});
  return Id;
}

void TEventFilterList::Remove(int32_t Id) {
  std::vector<TEntry> Gone;  // released outside the lock: a filter may hold anything
  std::lock_guard<std::mutex> Guard(FLock);
  for (auto It = FFilters.begin(); It != FFilters.end();) {
    if (It->Id == Id) {
      It->Live->store(false, std::memory_order_release);
      Gone.push_back(std::move(*It));
      It = FFilters.erase(It);
    } else {
      ++It;
    }
  }
}

int32_t TEventFilterList::Count() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return int32_t(FFilters.size());
}

bool TEventFilterList::Dispatch(THostEvent& Event) {
  // A copy: a filter may add or remove filters. A removed one is skipped from then on.
  std::vector<TEntry> Snapshot;
  {
    std::lock_guard<std::mutex> Guard(FLock);
    if (FFilters.empty()) return false;
    Snapshot = FFilters;
  }
  for (const TEntry& E : Snapshot) {
    if (!E.Live->load(std::memory_order_acquire)) continue;
    (*E.Filter)(Event);
    if (Event.Handled) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The Windows record of a host event
// ---------------------------------------------------------------------------

namespace {

uint64_t MouseKeyFlags(const THostEvent& E) {
  uint64_t Flags = 0;
  if (E.Shift.Contains(ssLeft)) Flags |= MK_LBUTTON;
  if (E.Shift.Contains(ssRight)) Flags |= MK_RBUTTON;
  if (E.Shift.Contains(ssShift)) Flags |= MK_SHIFT;
  if (E.Shift.Contains(ssCtrl)) Flags |= MK_CONTROL;
  if (E.Shift.Contains(ssMiddle)) Flags |= MK_MBUTTON;
  return Flags;
}

// The point as Windows packs it: two signed 16-bit coordinates, x low.
int64_t PackPoint(const TPointF& P, float Scale) {
  const auto X = int16_t(std::lround(double(P.X) * Scale));
  const auto Y = int16_t(std::lround(double(P.Y) * Scale));
  return int64_t(uint32_t(uint16_t(X)) | uint32_t(uint16_t(Y)) << 16);
}

uint32_t ButtonMessage(const THostEvent& E) {
  const bool Double = E.Shift.Contains(ssDouble);
  if (E.XButton != 0) {
    if (E.Kind == THostEventKind::MouseUp) return WM_XBUTTONUP;
    return Double ? WM_XBUTTONDBLCLK : WM_XBUTTONDOWN;
  }
  // Down, up and double click of each button lie three apart.
  const uint32_t Base = E.Button == mbLeft ? WM_LBUTTONDOWN : E.Button == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  if (E.Kind == THostEventKind::MouseUp) return Base + 1;
  return Double ? Base + 2 : Base;
}

}  // namespace

void WriteHostMessage(THostEvent& Event, float Scale) {
  TWinMessage& M = Event.Message;
  M = TWinMessage();
  const bool Alt = Event.Shift.Contains(ssAlt);
  switch (Event.Kind) {
    case THostEventKind::MouseMove:
      M.Msg = WM_MOUSEMOVE;
      M.WParam = MouseKeyFlags(Event);
      M.LParam = PackPoint(Event.ScreenPos, Scale);
      break;
    case THostEventKind::MouseDown:
    case THostEventKind::MouseUp: {
      M.Msg = ButtonMessage(Event);
      uint64_t Flags = MouseKeyFlags(Event);
      if (Event.XButton != 0) {
        // The extra buttons are not in the shift state: the flag of the one pressed is down.
        if (Event.Kind == THostEventKind::MouseDown) Flags |= Event.XButton == 1 ? MK_XBUTTON1 : MK_XBUTTON2;
        Flags |= uint64_t(Event.XButton) << 16;
      }
      M.WParam = Flags;
      M.LParam = PackPoint(Event.ScreenPos, Scale);
      break;
    }
    case THostEventKind::MouseWheel:
      M.Msg = Event.Horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
      M.WParam = MouseKeyFlags(Event) | uint64_t(uint16_t(int16_t(Event.WheelDelta))) << 16;
      M.LParam = PackPoint(Event.ScreenPos, Scale);
      break;
    case THostEventKind::MouseLeave: M.Msg = WM_MOUSELEAVE; break;
    case THostEventKind::KeyDown:
      if (Event.Key != 0) {
        M.Msg = Alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        M.WParam = Event.Key;
      } else {
        M.Msg = Alt ? WM_SYSCHAR : WM_CHAR;
        M.WParam = Event.KeyChar;
      }
      M.LParam = 1;
      break;
    case THostEventKind::KeyUp:
      M.Msg = Alt ? WM_SYSKEYUP : WM_KEYUP;
      M.WParam = Event.Key;
      // Repeat count 1, the key was down before and is being released.
      M.LParam = int64_t(0xC0000001u);
      break;
    case THostEventKind::Activate:
    case THostEventKind::Deactivate:
      M.Msg = WM_NCACTIVATE;
      M.WParam = Event.Kind == THostEventKind::Activate ? 1 : 0;
      break;
    case THostEventKind::AppActivate:
    case THostEventKind::AppDeactivate:
      M.Msg = WM_ACTIVATEAPP;
      M.WParam = Event.Kind == THostEventKind::AppActivate ? 1 : 0;
      break;
  }
}

// ---------------------------------------------------------------------------
// TTextService
// ---------------------------------------------------------------------------

void TTextService::SetMarkedText(const String& AText, int32_t ACursor) {
  const int32_t Length = int32_t(AText.size());
  const int32_t Cursor = ACursor < 0 ? 0 : ACursor > Length ? Length : ACursor;
  if (AText == FMarkedText && Cursor == FMarkedTextCursor) return;
  FMarkedText = AText;
  FMarkedTextCursor = Cursor;
  if (FOwner) FOwner->IMEStateUpdated();
}

void TTextService::Commit(const String& AText) {
  // A copy first: AText may be the marked text itself (a composition committed as it
  // stands), which is cleared below.
  const String Committed = AText;
  const bool HadMarked = HasMarkedText();
  FMarkedText.clear();
  FMarkedTextCursor = 0;
  if (HadMarked && FOwner) FOwner->IMEStateUpdated();
  if (!Committed.empty() && FOwner) FOwner->CommitText(Committed);
}
