// TkvThreadMsg: a thread that runs queued methods one after another, optionally replacing a
// pending call of the same method. The thread starts with the first queued call.
#pragma once

#include "KV.ThreadLoop.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>

// A method to run on a message thread, with the identity of its code, which IndexOfMsg and
// Unique compare: the member function of a bound method (whatever object it is bound to), the
// address of a function, or the type of a closure (one per lambda expression, whatever it
// captured). A std::function counts as the function it holds; one holding anything else, and a
// std::bind result, has no identity that can be told (one bind type serves every function of one
// signature): such methods never match another.
class TkvThreadMsgMethod {
 public:
  TkvThreadMsgMethod() = default;

  template <typename C, typename O>
  requires std::is_base_of_v<C, O> TkvThreadMsgMethod(O* Obj, void (C::*Method)())
      : FProc([Obj, Method] { (Obj->*Method)(); }) {
    static_assert(sizeof(Method) <= 2 * sizeof(void*), "member function pointer fits the key");
    SetCode(&typeid(Method), &Method, sizeof(Method));
  }

  template <typename F>
  requires(std::is_invocable_v<F&> && !std::is_same_v<std::decay_t<F>, TkvThreadMsgMethod>) TkvThreadMsgMethod(F Fn) {
    if constexpr (std::is_same_v<std::decay_t<F>, TThreadMethod>) {
      // The function pointer it holds, when it holds one.
      if (auto* const* P = Fn.template target<void (*)()>()) SetCode(&typeid(void (*)()), P, sizeof(*P));
    } else if constexpr (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>) {
      SetCode(&typeid(F), &Fn, sizeof(Fn));
    } else if constexpr (!std::is_bind_expression_v<F>) {
      FCode.Type = &typeid(F);
    }
    FProc = std::move(Fn);
  }

  void operator()() const { FProc(); }
  explicit operator bool() const noexcept { return bool(FProc); }
  // The same code (the objects are not compared); false when either has no identity.
  bool SameCode(const TkvThreadMsgMethod& Other) const noexcept {
    return FCode.Type && Other.FCode.Type && *FCode.Type == *Other.FCode.Type && FCode.Bytes == Other.FCode.Bytes;
  }

 private:
  struct TCode {
    const std::type_info* Type = nullptr;  // null: no identity
    std::array<unsigned char, 2 * sizeof(void*)> Bytes{};
  };
  void SetCode(const std::type_info* Type, const void* Bytes, size_t Size) noexcept {
    FCode.Type = Type;
    std::memcpy(FCode.Bytes.data(), Bytes, std::min(Size, FCode.Bytes.size()));
  }
  TThreadMethod FProc;
  TCode FCode;
};

// A queued call; Event is null for an entry nobody waits for.
struct TkvMsgObject {
  TkvThreadMsgMethod Proc;
  Ref<IkvEventObj> Event;
};

class TkvThreadMsg : public TkvThreadLoop {
 public:
  using TMsgList = std::deque<std::shared_ptr<TkvMsgObject>>;

  // Created suspended; priority normal.
  TkvThreadMsg();
  // Entries still listed are freed without running (after the thread ended).
  ~TkvThreadMsg() override;

  // Appends a call (with Unique, first removing a pending call of the same method) and wakes the
  // thread.
  void RunNoWait(TkvThreadMsgMethod Proc, bool Unique = false);
  // As RunNoWait, then waits until the call has run or the thread is aborted. A waiter whose
  // pending call a later Unique call removed is released too. On the main thread the wait keeps
  // running the main-thread call queue.
  void RunWait(TkvThreadMsgMethod Proc, bool Unique = false);
  // The index of the first pending call of the same method; -1 when none.
  int32_t IndexOfMsg(const TkvThreadMsgMethod& Proc);

  // The list lock (re-entrant).
  void Lock() { FLock.lock(); }
  void UnLock() { FLock.unlock(); }
  // The pending calls; read under Lock.
  const TMsgList& MsgList() const noexcept { return FMsgList; }

 protected:
  // Runs the pending calls in order until the list is empty or the thread is terminated. A call
  // that raises is passed over; its waiter is released as if it had run.
  void DoLoop() override;

 private:
  void Add(const std::shared_ptr<TkvMsgObject>& Entry, bool Unique);

  // FLock guards FMsgList.
  std::recursive_mutex FLock;
  TMsgList FMsgList;
};
