// TkvThreadBoost: raises the process priority class and the calling thread's priority for as long
// as the object lives. On Linux both become the calling thread's nice value (a priority class
// is kept as a process-wide setting; threads have no class of their own); a refusal by the
// system (raising without the right to) is ignored. Freeing a boost puts back the nice value
// the thread really had when the boost was made, whoever set it.
#pragma once

#include <sys/types.h>

#include <cstdint>

// Priority classes (the values of the Windows constants, as callers pass them).
inline constexpr uint32_t IDLE_PRIORITY_CLASS = 0x40;
inline constexpr uint32_t BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
inline constexpr uint32_t NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr uint32_t ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
inline constexpr uint32_t HIGH_PRIORITY_CLASS = 0x80;
inline constexpr uint32_t REALTIME_PRIORITY_CLASS = 0x100;
// Thread priorities within a class.
inline constexpr int32_t THREAD_PRIORITY_IDLE = -15;
inline constexpr int32_t THREAD_PRIORITY_LOWEST = -2;
inline constexpr int32_t THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int32_t THREAD_PRIORITY_NORMAL = 0;
inline constexpr int32_t THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int32_t THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int32_t THREAD_PRIORITY_TIME_CRITICAL = 15;

class TkvThreadBoost {
 public:
  // Create(0, ThreadPriority): the class stays.
  explicit TkvThreadBoost(int32_t ThreadPriority);
  // Saves the current class and the calling thread's priority; sets the class when ClassPriority
  // is not 0 (the real-time class lowered to the high class) and the thread priority.
  TkvThreadBoost(uint32_t ClassPriority, int32_t ThreadPriority);
  // Restores both, and the thread's nice value as it was read when the boost was made. Destroy
  // it on the thread that created it (asserted).
  ~TkvThreadBoost();
  TkvThreadBoost(const TkvThreadBoost&) = delete;
  TkvThreadBoost& operator=(const TkvThreadBoost&) = delete;

  // The process priority class as last set (NORMAL_PRIORITY_CLASS at start).
  static uint32_t PriorityClass() noexcept;
  // The calling thread's priority as last set through this module (normal at start).
  static int32_t ThreadPriority() noexcept;

 private:
  pid_t FhThread;  // the kernel id of the thread that made the boost
  uint32_t FClassPriority;
  int32_t FThreadPriority;
  int FNice;  // that thread's nice value before the boost
};
