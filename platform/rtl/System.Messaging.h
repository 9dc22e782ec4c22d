// The run-time library's message manager: publish/subscribe keyed by the message's class.
// A message goes to the listeners subscribed to its exact class, in the order they subscribed.
#pragma once

#include "System.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

class TMessageBase : public TObject {
 public:
  ~TMessageBase() override = default;
};

// A message carrying one value.
template <typename T>
class TMessage : public TMessageBase {
 public:
  TMessage() = default;
  explicit TMessage(T AValue) : FValue(std::move(AValue)) {}
  const T& Value() const noexcept { return FValue; }

 protected:
  T FValue{};
};

using TMessageListener = std::function<void(TObject* Sender, TMessageBase* M)>;

class TMessageManager : public TObject {
 public:
  TMessageManager() = default;
  ~TMessageManager() override = default;

  // The process-wide manager (created on first use).
  static TMessageManager& DefaultManager();

  // Returns the subscription id (unique within this manager, starting at 1).
  int32_t SubscribeToMessage(const std::type_info& AMessageClass, TMessageListener AListener);
  template <typename TMsg>
  int32_t SubscribeToMessage(TMessageListener AListener) {
    return SubscribeToMessage(typeid(TMsg), std::move(AListener));
  }
  // Removes the subscription; allowed from inside a send (the listener is not called again,
  // also not later in the same send). Immediate is accepted for the class library's signature.
  void Unsubscribe(const std::type_info& AMessageClass, int32_t Id, bool Immediate = false);
  template <typename TMsg>
  void Unsubscribe(int32_t Id, bool Immediate = false) {
    Unsubscribe(typeid(TMsg), Id, Immediate);
  }

  // Calls the listeners of AMessage's class; listeners subscribed during the send are called
  // from the next send on. With ADispose the manager deletes AMessage afterwards (also when a
  // listener raised). An exception from a listener ends the send and reaches the sender.
  void SendMessage(TObject* Sender, TMessageBase* AMessage, bool ADispose = true);
  void SendMessage(TObject* Sender, TMessageBase& AMessage) { SendMessage(Sender, &AMessage, false); }

 private:
  struct TSubscription {
    int32_t Id;
    TMessageListener Listener;
    // Set under FLock; a send reads it without the lock just before the call.
    std::atomic<bool> Removed{false};
  };
  // One class's subscriptions by id (ids grow, so this is the order of subscription).
  // Unsubscribing leaves a removed marker in the entry's place; the markers are swept out
  // once they are half the list, so a restyle that drops and makes thousands at once stays
  // linear, and a send walks a flat array.
  struct TClassListeners {
    std::vector<std::shared_ptr<TSubscription>> Items;
    size_t RemovedCount = 0;
  };
  // The entry of a class (made when Create), found by the address of its type_info first;
  // the name-keyed map is the fallback for a class whose type_info sits at another address
  // (a second copy in another shared object). Entries are never erased, so the addresses
  // kept in FByAddress stay valid.
  TClassListeners* Find(const std::type_info& AMessageClass, bool Create);
  // FLock guards FListeners, FByAddress and FLastId.
  std::mutex FLock;
  std::map<std::type_index, TClassListeners> FListeners;
  std::unordered_map<const std::type_info*, TClassListeners*> FByAddress;
  int32_t FLastId = 0;
};
