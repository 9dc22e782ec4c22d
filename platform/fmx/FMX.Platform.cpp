#include "FMX.Platform.h"

#include <cxxabi.h>

#include <algorithm>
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

TPlatformServices& TPlatformServices::Current() {
  static TPlatformServices Services;
  return Services;
}

void TPlatformServices::AddPlatformService(const std::type_info& AServiceType, const Ref<IInterface>& AService) {
  std::lock_guard<std::mutex> Guard(FLock);
  auto [It, Inserted] = FServices.try_emplace(std::type_index(AServiceType), AService);
  if (!Inserted) throw EServiceAlreadyRegistered(u"Service " + ServiceName(AServiceType) + u" already registered");
}

void TPlatformServices::RemovePlatformService(const std::type_info& AServiceType) {
  Ref<IInterface> Removed;  // released outside the lock: a service's destructor may use the registry
  {
    std::lock_guard<std::mutex> Guard(FLock);
    auto It = FServices.find(std::type_index(AServiceType));
    if (It == FServices.end()) return;
    Removed = std::move(It->second);
    FServices.erase(It);
  }
}

Ref<IInterface> TPlatformServices::GetPlatformService(const std::type_info& AServiceType) const {
  std::lock_guard<std::mutex> Guard(FLock);
  auto It = FServices.find(std::type_index(AServiceType));
  return It == FServices.end() ? Ref<IInterface>() : It->second;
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
  const int32_t Id = FNextId++;
  FFilters.push_back({Id, std::make_shared<THostEventFilter>(std::move(AFilter))});
  return Id;
}

void TEventFilterList::Remove(int32_t Id) {
  std::erase_if(FFilters, [Id](const TEntry& E) { return E.Id == Id; });
}

bool TEventFilterList::Dispatch(THostEvent& Event) {
  // A copy: a filter may add or remove filters. A removed one is skipped from then on.
  const std::vector<TEntry> Snapshot = FFilters;
  for (const TEntry& E : Snapshot) {
    const bool Live = std::any_of(FFilters.begin(), FFilters.end(), [&](const TEntry& F) { return F.Id == E.Id; });
    if (!Live) continue;
    (*E.Filter)(Event);
    if (Event.Handled) return true;
  }
  return false;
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
  const bool HadMarked = HasMarkedText();
  FMarkedText.clear();
  FMarkedTextCursor = 0;
  if (HadMarked && FOwner) FOwner->IMEStateUpdated();
  if (!AText.empty() && FOwner) FOwner->CommitText(AText);
}
