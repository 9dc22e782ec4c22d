// Work run in a forked child process, so that a fault in a library the work calls (a
// crash, a hang) ends the child and not the program. The child gets a pipe to answer on;
// the parent collects the answer until the child closes it, the child's end and, past a
// time-out, kills and reaps it.
//
// The child is a fork of a program that may run many threads: it inherits no other
// thread, so the work must not need a lock another thread of the parent could have held
// (glibc's allocator and stdio are safe). Every descriptor but the standard three and the
// answer pipe is closed in the child, so that a pipe another thread is making at the same
// time is never held open by it. The child ends with _exit: no static destructors, no
// atexit handlers, no leak check.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TOSChildOutcome {
  enum TKind : uint8_t {
    ckExited,      // Code: the exit code
    ckSignalled,   // Code: the signal that ended it
    ckTimedOut,    // killed after the time-out
    ckNotStarted,  // Code: errno of pipe or fork
  };
  TKind Kind = ckNotStarted;
  int Code = 0;
  std::string Answer;  // what the child wrote, also when it ended badly
  // "exit code 3", "signal 11 (Segmentation fault)", "no answer within 500 ms", "fork: ..."
  std::string Describe(int TimeoutMs) const;
};

// Runs Body(AnswerFd) in a forked child, which exits with Body's result (125 when Body
// throws). TimeoutMs counts from the fork on the steady clock.
TOSChildOutcome OSRunInChild(const std::function<int(int AnswerFd)>& Body, int TimeoutMs);
