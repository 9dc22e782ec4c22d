// Test support: the fault loop every writer that replaces a file through OS.AtomicFile runs.
// For each step of the replacement (create, write, flush, rename) it runs the writer three
// times, with that step failing
//   Transient   once (the next time the step is reached it succeeds),
//   Persistent  every time,
//   Crash       by an exception that no writer catches as an error (as a crash stops it);
// before each run Prepare puts the old content in place, and after it Check is called with
// what happened; Check asserts that the target holds the old content or the new, never a
// mix (a writer that retries must hold the new content after a transient fault).
// The loop itself fails the test when the writer never reaches a step (it does not write
// through OS.AtomicFile) or when a run that failed without a crash leaves a file behind in
// Folder. A test clock is installed for each run, so retry pauses take no time.
#pragma once

#include <functional>
#include <string>

#include "OS.AtomicFile.h"

namespace lmrtest {

enum class TFaultKind { Transient, Persistent, Crash };

struct TFaultRun {
  TOSAtomicStep Step;
  TFaultKind Kind;
  bool Threw;  // the writer raised (any exception)
};

// What the hook throws for a Crash run.
struct TSimulatedCrash {};

std::string FaultRunName(const TFaultRun& Run);

// Folder is where the target lives (UTF-8 path).
void RunAtomicWriteFaultLoop(const std::string& Folder, const std::function<void()>& Prepare,
                             const std::function<void()>& Write, const std::function<void(const TFaultRun&)>& Check);

}  // namespace lmrtest
