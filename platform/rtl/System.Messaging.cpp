#include "System.Messaging.h"

#include <algorithm>

TMessageManager& TMessageManager::DefaultManager() {
  static TMessageManager* M = new TMessageManager;  // never destroyed: listeners may unsubscribe late
  return *M;
}

TMessageManager::TClassListeners* TMessageManager::Find(const std::type_info& AMessageClass, bool Create) {
  auto A = FByAddress.find(&AMessageClass);
  if (A != FByAddress.end()) return A->second;
  TClassListeners* List;
  if (Create) {
    List = &FListeners[std::type_index(AMessageClass)];
  } else {
    auto It = FListeners.find(std::type_index(AMessageClass));
    if (It == FListeners.end()) return nullptr;
    List = &It->second;
  }
  FByAddress.emplace(&AMessageClass, List);
  return List;
}

int32_t TMessageManager::SubscribeToMessage(const std::type_info& AMessageClass, TMessageListener AListener) {
  std::lock_guard<std::mutex> L(FLock);
  auto S = std::make_shared<TSubscription>();
  S->Id = ++FLastId;
  S->Listener = std::move(AListener);
  Find(AMessageClass, true)->Items.push_back(std::move(S));
  return FLastId;
}

void TMessageManager::Unsubscribe(const std::type_info& AMessageClass, int32_t Id, bool /*Immediate*/) {
  // Released outside the lock: a listener may hold anything.
  std::shared_ptr<TSubscription> Gone;
  std::vector<std::shared_ptr<TSubscription>> Markers;
  std::lock_guard<std::mutex> L(FLock);
  TClassListeners* Found = Find(AMessageClass, false);
  if (!Found) return;
  TClassListeners& List = *Found;
  auto S = std::lower_bound(List.Items.begin(), List.Items.end(), Id,
                            [](const std::shared_ptr<TSubscription>& E, int32_t V) { return E->Id < V; });
  if (S == List.Items.end() || (*S)->Id != Id || (*S)->Removed.load(std::memory_order_relaxed)) return;
  // The subscription itself goes now (what its listener holds is released at once); a
  // marker keeps its place until the sweep. A send running on another thread keeps its own
  // reference, so a listener in the middle of its call stays alive.
  (*S)->Removed.store(true, std::memory_order_release);
  auto Marker = std::make_shared<TSubscription>();
  Marker->Id = Id;
  Marker->Removed.store(true, std::memory_order_relaxed);
  Gone = std::move(*S);
  *S = std::move(Marker);
  ++List.RemovedCount;
  if (List.RemovedCount == List.Items.size()) {
    // The class keeps its (empty) entry: a class that is subscribed to once is usually
    // subscribed to again.
    Markers = std::move(List.Items);
    List.Items.clear();
    List.RemovedCount = 0;
    return;
  }
  if (List.RemovedCount * 2 < List.Items.size() || List.RemovedCount < 16) return;
  // Sweep: the markers leave, the rest keep their order.
  size_t Kept = 0;
  for (auto& E : List.Items)
    if (!E->Removed.load(std::memory_order_relaxed)) List.Items[Kept++] = std::move(E);
  List.Items.resize(Kept);
  List.RemovedCount = 0;
}

void TMessageManager::SendMessage(TObject* Sender, TMessageBase* AMessage, bool ADispose) {
  std::unique_ptr<TMessageBase> Owned(ADispose ? AMessage : nullptr);
  if (!AMessage) return;
  std::vector<std::shared_ptr<TSubscription>> Snapshot;
  {
    std::lock_guard<std::mutex> L(FLock);
    const TClassListeners* Found = Find(typeid(*AMessage), false);
    if (!Found || Found->Items.empty()) return;
    const TClassListeners& List = *Found;
    Snapshot.reserve(List.Items.size() - List.RemovedCount);
    for (const auto& E : List.Items)
      if (!E->Removed.load(std::memory_order_relaxed)) Snapshot.push_back(E);
  }
  // A listener unsubscribed by an earlier one (or by another thread) before its turn is
  // not called.
  for (auto& S : Snapshot)
    if (!S->Removed.load(std::memory_order_acquire)) S->Listener(Sender, AMessage);
}
