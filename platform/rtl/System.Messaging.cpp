#include "System.Messaging.h"

#include <algorithm>

TMessageManager& TMessageManager::DefaultManager() {
  static TMessageManager* M = new TMessageManager;  // never destroyed: listeners may unsubscribe late
  return *M;
}

int32_t TMessageManager::SubscribeToMessage(const std::type_info& AMessageClass, TMessageListener AListener) {
  std::lock_guard<std::mutex> L(FLock);
  auto S = std::make_shared<TSubscription>();
  S->Id = ++FLastId;
  S->Listener = std::move(AListener);
  FListeners[std::type_index(AMessageClass)].push_back(std::move(S));
  return FLastId;
}

void TMessageManager::Unsubscribe(const std::type_info& AMessageClass, int32_t Id, bool /*Immediate*/) {
  std::shared_ptr<TSubscription> Gone;  // released outside the lock: the listener may hold anything
  std::lock_guard<std::mutex> L(FLock);
  auto It = FListeners.find(std::type_index(AMessageClass));
  if (It == FListeners.end()) return;
  auto& List = It->second;
  // Ids rise with every subscription and a list only ever appends, so it is sorted by id.
  auto S = std::lower_bound(List.begin(), List.end(), Id,
                            [](const std::shared_ptr<TSubscription>& A, int32_t B) { return A->Id < B; });
  if (S != List.end() && (*S)->Id == Id) {
    (*S)->Removed = true;
    Gone = std::move(*S);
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
    Snapshot = It->second;
  }
  for (auto& S : Snapshot) {
    {
      std::lock_guard<std::mutex> L(FLock);
      if (S->Removed) continue;
    }
    S->Listener(Sender, AMessage);
  }
}
