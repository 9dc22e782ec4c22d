// The threading library's message record and bounded message queue: TOmniMessage and
// TOmniMessageQueue, a fixed-capacity first-in first-out queue that many threads may fill and
// empty at once without a lock (a ring of cells with sequence numbers).
#pragma once

#include "OtlCommon.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

struct TOmniMessage {
  uint16_t MsgID = 0;
  TOmniValue MsgData;

  TOmniMessage() = default;
  explicit TOmniMessage(uint16_t AMsgID) : MsgID(AMsgID) {}
  TOmniMessage(uint16_t AMsgID, TOmniValue AMsgData) : MsgID(AMsgID), MsgData(std::move(AMsgData)) {}
};

namespace rtl_detail {

// Bounded multi-producer multi-consumer queue of exactly Capacity entries. Each cell carries a
// sequence number that says whose turn it is: Seq == 2 Pos the cell is free for the producer at
// position Pos, Seq == 2 Pos + 1 it holds the entry for the consumer at Pos. (Doubling keeps the
// two states apart also for a capacity of 1.)
template <typename T>
class TBoundedQueue {
  static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>,
                "entries move without throwing");

 public:
  explicit TBoundedQueue(size_t Capacity) : FCapacity(Capacity ? Capacity : 1), FCells(new TCell[FCapacity]) {
    for (size_t i = 0; i < FCapacity; ++i) FCells[i].Seq.store(2 * i, std::memory_order_relaxed);
  }
  ~TBoundedQueue() {
    T Dummy;
    while (TryDequeue(Dummy)) {
    }
  }
  TBoundedQueue(const TBoundedQueue&) = delete;
  TBoundedQueue& operator=(const TBoundedQueue&) = delete;

  // Takes Value when there is room; when full it leaves Value as it was (also an rvalue).
  template <typename U>
  bool Enqueue(U&& Value) {
    if constexpr (std::is_nothrow_constructible_v<T, U&&>) {
      return Put(std::forward<U>(Value));
    } else {
      // Copy first: a copy that throws after a cell was claimed would block the ring for good.
      T Copy(std::forward<U>(Value));
      return Put(std::move(Copy));
    }
  }

  bool TryDequeue(T& Out) {
    uint64_t Pos = FDequeuePos.load(std::memory_order_relaxed);
    for (;;) {
      TCell& C = FCells[Pos % FCapacity];
      uint64_t Seq = C.Seq.load(std::memory_order_acquire);
      auto Diff = static_cast<int64_t>(Seq - (2 * Pos + 1));
      if (Diff == 0) {
        if (FDequeuePos.compare_exchange_weak(Pos, Pos + 1, std::memory_order_relaxed)) {
          T* P = std::launder(reinterpret_cast<T*>(C.Storage));
          Out = std::move(*P);
          P->~T();
          C.Seq.store(2 * (Pos + FCapacity), std::memory_order_release);
          return true;
        }
      } else if (Diff < 0) {
        return false;  // empty
      } else {
        Pos = FDequeuePos.load(std::memory_order_relaxed);
      }
    }
  }

  // A snapshot; exact when no other thread works on the queue.
  size_t Count() const noexcept {
    uint64_t D = FDequeuePos.load(std::memory_order_acquire);
    uint64_t E = FEnqueuePos.load(std::memory_order_acquire);
    if (E <= D) return 0;
    return static_cast<size_t>(std::min<uint64_t>(E - D, FCapacity));
  }
  size_t Capacity() const noexcept { return FCapacity; }

 private:
  template <typename U>
  bool Put(U&& Value) noexcept {
    uint64_t Pos = FEnqueuePos.load(std::memory_order_relaxed);
    for (;;) {
      TCell& C = FCells[Pos % FCapacity];
      uint64_t Seq = C.Seq.load(std::memory_order_acquire);
      auto Diff = static_cast<int64_t>(Seq - 2 * Pos);
      if (Diff == 0) {
        if (FEnqueuePos.compare_exchange_weak(Pos, Pos + 1, std::memory_order_relaxed)) {
          ::new (static_cast<void*>(C.Storage)) T(std::forward<U>(Value));
          C.Seq.store(2 * Pos + 1, std::memory_order_release);
          return true;
        }
      } else if (Diff < 0) {
        return false;  // the cell still holds the entry of the previous round: full
      } else {
        Pos = FEnqueuePos.load(std::memory_order_relaxed);
      }
    }
  }

  struct TCell {
    std::atomic<uint64_t> Seq;
    alignas(T) unsigned char Storage[sizeof(T)];
  };
  const size_t FCapacity;
  std::unique_ptr<TCell[]> FCells;
  alignas(64) std::atomic<uint64_t> FEnqueuePos{0};
  alignas(64) std::atomic<uint64_t> FDequeuePos{0};
};

}  // namespace rtl_detail

class TOmniMessageQueue : public TObject {
 public:
  // Room for NumMessages entries. With CreateEventObserver the queue keeps an eventfd that each
  // successful Enqueue makes readable (NewMessageEvent); the reader resets it by reading it.
  explicit TOmniMessageQueue(int32_t NumMessages, bool CreateEventObserver = false);
  ~TOmniMessageQueue() override;

  // False when the queue is full; the entry is then not taken.
  bool Enqueue(const TOmniMessage& Value);
  bool Enqueue(TOmniMessage&& Value);
  // Takes the oldest entry; false when the queue is empty (Value unchanged).
  bool TryDequeue(TOmniMessage& Value) { return FQueue.TryDequeue(Value); }
  bool IsEmpty() const noexcept { return FQueue.Count() == 0; }
  bool IsFull() const noexcept { return FQueue.Count() >= FQueue.Capacity(); }
  int32_t Count() const noexcept { return static_cast<int32_t>(FQueue.Count()); }
  int32_t Capacity() const noexcept { return static_cast<int32_t>(FQueue.Capacity()); }
  // Drops every entry.
  void Empty();
  // The eventfd of the event observer, -1 without one.
  int NewMessageEvent() const noexcept { return FEventFd; }

 private:
  void Signal();
  rtl_detail::TBoundedQueue<TOmniMessage> FQueue;
  int FEventFd = -1;
};
