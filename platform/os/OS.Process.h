// Programs started as child processes, by argument vector (never a shell), and the folder
// of the running program.
//
// OSRunProgram runs a child and waits for its answer, so that a fault in what it runs (a
// crash, a hang) ends the child and not the program. Children are started with posix_spawn,
// so each is a fresh process image: nothing of the parent's threads, locks or library state comes with it
// (a bare fork of a program that runs many threads may inherit a lock another thread
// held, and the child then waits on it for ever). Input is the child's standard input, read
// from a sealed memory file, so that any amount can be given without the parent writing
// while it reads. The child's standard output is its answer, collected until the child
// closes it; its standard error is the parent's. No other descriptor of the parent is open
// in the child. Past the time-out, counted on the steady clock from the start, the child
// is killed and reaped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "System.h"

struct TOSChildOutcome {
  enum TKind : uint8_t {
    ckExited,      // Code: the exit code
    ckSignalled,   // Code: the signal that ended it
    ckTimedOut,    // killed after the time-out
    ckNotStarted,  // Code: errno of the memory file, pipe or spawn
  };
  TKind Kind = ckNotStarted;
  int Code = 0;
  std::string Answer;  // what the child wrote, also when it ended badly
  // "exit code 3", "signal 11 (Segmentation fault)", "no answer within 500 ms",
  // "not started: No such file or directory"
  std::string Describe(int TimeoutMs) const;
};

// Runs Program (a path; no search of PATH) with Args as argv[1..] (argv[0] is Program) and
// the parent's environment, Input on its standard input.
TOSChildOutcome OSRunProgram(const std::string& Program, const std::vector<std::string>& Args, const std::string& Input,
                             int TimeoutMs);

// Starts Program (a path; no search of PATH) with Args as argv[1..] and does not wait for
// it: the child gets the parent's environment and current folder, a process group of its
// own, its standard input from /dev/null, the parent's standard output and error and no
// other descriptor, no blocked signal and the default action for every signal. A waiter
// thread of the process reaps it when it ends, so that no zombie stays behind. The child's
// process id, or -1 with errno when it could not be started.
pid_t OSStartProgram(const std::string& Program, const std::vector<std::string>& Args);
// True while a child that OSStartProgram started has not been reaped: it runs (or ended a
// moment ago). False for any other process id.
bool OSProgramRunning(pid_t Pid);

// The folder of the running program with a trailing '/' (from /proc/self/exe), or the one
// set by OSSetProgramFolder; empty when unknown.
String OSProgramFolder();
// Tests only: makes Folder the program folder (a trailing '/' is added); empty restores the
// folder of /proc/self/exe.
void OSSetProgramFolder(const String& Folder);
