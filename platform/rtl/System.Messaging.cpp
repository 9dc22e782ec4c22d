#include "System.Messaging.h"

TMessageManager& TMessageManager::DefaultManager() {
  static TMessageManager* M = new TMessageManager;  // never destroyed: listeners may unsubscribe late
  return *M;
}

int32_t TMessageManager::SubscribeToMessage(const std::type_info& AMessageClass, TMessageListener AListener) {
  std::lock_guard<std::mutex> L(FLock);
  auto S = std::make_shared<TSubscription>();
  S->Id = ++FLastId;
  S->Listener = std::move(AListener);
  auto& List = FListeners[std::type_index(AMessageClass)];
  List.emplace_hint(List.end(), S->Id, std::move(S));
  return FLastId;
}

void TMessageManager::Unsubscribe(const std::type_info& AMessageClass, int32_t Id, bool /*Immediate*/) {
  std::shared_ptr<TSubscription> Gone;  // released outside the lock: the listener may hold anything
  std::lock_guard<std::mutex> L(FLock);
  auto It = FListeners.find(std::type_index(AMessageClass));
  if (It == FListeners.end()) return;
  auto& List = It->second;
  if (auto S = List.find(Id); S != List.end()) {
    S->second->Removed = true;
    Gone = std::move(S->second);
    List.erase(S);
  }
  if (List.empty()) FListeners.erase(It);
}

void TMessageManager::SendMessage(TObject* Sender, TMessageBase* AMessage, bool ADispose) {
  std::unique_ptr<TMessageBase> Owned(ADispose ? AMessage : nullptr);
  if (!AMessage) return;
  std::vector<std::shared_ptr<TSubscription>> Snapshot;
  {
    std::lock_guard<std::mutex> L(FLock);
    auto It = FListeners.find(std::type_index(typeid(*AMessage)));
    if (It == FListeners.end()) return;
    Snapshot.reserve(It->second.size());
    for (const auto& Entry : It->second) Snapshot.push_back(Entry.second);
  }
  for (auto& S : Snapshot) {
    {
      std::lock_guard<std::mutex> L(FLock);
      if (S->Removed) continue;
    }
    S->Listener(Sender, AMessage);
  }
}
