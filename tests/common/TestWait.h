// Test support: waiting for what other threads do, with generous limits (the waits of the
// tests end much sooner; a limit only keeps a broken test from hanging).
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "System.Thread.h"

namespace lmrtest {

// Runs the main thread's call queue, as its loop would, until Done holds (each round waits
// up to SyncTimeoutMs for a call); false after Timeout.
template <typename Pred>
bool PumpUntil(Pred Done, std::chrono::milliseconds Timeout = std::chrono::seconds(20), int32_t SyncTimeoutMs = 10) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    CheckSynchronize(SyncTimeoutMs);
  }
  return true;
}

// Polls Done without running the call queue, pausing Pause between polls; false after
// Timeout.
template <typename Pred>
bool WaitUntil(Pred Done, std::chrono::milliseconds Timeout = std::chrono::seconds(20),
               std::chrono::milliseconds Pause = std::chrono::milliseconds(1)) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > Deadline) return false;
    std::this_thread::sleep_for(Pause);
  }
  return true;
}

// Waits until Value gives the same reading twice, For apart: a count that has stopped growing
// (one that a thread held up for a moment on a loaded machine would not have); false after
// Timeout.
template <typename Read>
bool WaitUntilSteady(Read Value, std::chrono::milliseconds For,
                     std::chrono::milliseconds Timeout = std::chrono::seconds(20)) {
  return WaitUntil(
      [&] {
        const auto Seen = Value();
        std::this_thread::sleep_for(For);
        return Value() == Seen;
      },
      Timeout);
}

// Waits (without running the call queue) until thread Tid sleeps, i.e. is blocked; false
// when Stop turns true first or after 20 s.
template <typename Pred>
bool WaitUntilBlocked(pid_t Tid, Pred Stop) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < Deadline && !Stop()) {
    std::ifstream F("/proc/self/task/" + std::to_string(Tid) + "/stat");
    std::string Line;
    std::getline(F, Line);
    const auto P = Line.rfind(')');
    if (P != std::string::npos && P + 2 < Line.size() && Line[P + 2] == 'S') return true;
    std::this_thread::yield();
  }
  return false;
}

// Waits until thread Tid sleeps in a condition variable's wait (the kernel's bit-set futex
// wait, which the C library's condition waits use; a contended mutex sleeps in a plain futex
// wait instead), so a thread that is still on its way to the wait is not taken for waiting;
// false after 20 s.
inline bool WaitUntilInConditionWait(pid_t Tid) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < Deadline) {
    std::ifstream F("/proc/self/task/" + std::to_string(Tid) + "/syscall");
    long Nr = -1;
    unsigned long Addr = 0, Op = 0;
    if (F >> Nr >> std::hex >> Addr >> Op && Nr == SYS_futex && (Op & 0x7F) == 9 /* FUTEX_WAIT_BITSET */) return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace lmrtest
