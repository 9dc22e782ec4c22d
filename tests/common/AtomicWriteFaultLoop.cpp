/*
 * Puts a caller's file writer through twelve runs, one for each pairing of a replacement step with
 * a kind of fault. A hook set just before the write and cleared just after it makes the chosen
 * step fail. Comparing the folder's names from before and after the write exposes leftover
 * temporary files, and the caller's check then judges the target's content.
 */
#include "AtomicWriteFaultLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "System.Clock.h"

namespace lmrtest {

namespace {

std::set<std::string> NamesIn(const std::string& Folder) {
  std::set<std::string> R;
  std::error_code Ec;
  for (const auto& E : std::filesystem::directory_iterator(Folder, Ec)) R.insert(E.path().filename().string());
  return R;
}

const char* StepName(TOSAtomicStep S) {
  switch (S) {
    case TOSAtomicStep::Create: return "create";
    case TOSAtomicStep::Write: return "write";
    case TOSAtomicStep::Flush: return "flush";
    case TOSAtomicStep::Rename: return "rename";
  }
  return "?";
}

}  // namespace

std::string FaultRunName(const TFaultRun& Run) {
  const char* Kind = Run.Kind == TFaultKind::Transient    ? "transient"
                     : Run.Kind == TFaultKind::Persistent ? "persistent"
                                                          : "crash";
  return std::string(Kind) + " failure at " + StepName(Run.Step) + (Run.Threw ? " (raised)" : " (no exception)");
}

void RunAtomicWriteFaultLoop(const std::string& Folder, const std::function<void()>& Prepare,
                             const std::function<void()>& Write, const std::function<void(const TFaultRun&)>& Check) {
  for (TOSAtomicStep Step :
       {TOSAtomicStep::Create, TOSAtomicStep::Write, TOSAtomicStep::Flush, TOSAtomicStep::Rename}) {
    for (TFaultKind Kind : {TFaultKind::Transient, TFaultKind::Persistent, TFaultKind::Crash}) {
      Prepare();
      const std::set<std::string> Before = NamesIn(Folder);
      std::atomic<int> Reached{0};
      // A false return fails the step and true lets it go on. Reached counts arrivals at the
      // chosen step, retries included: a transient fault answers false, true, true, a persistent
      // one false each time, and a crash throws on the first arrival.
      SetAtomicFileFaultHookForTesting([&](TOSAtomicStep S) {
        if (S != Step) return true;
        const int N = ++Reached;
        if (Kind == TFaultKind::Crash && N == 1) throw TSimulatedCrash();
        return Kind == TFaultKind::Persistent ? false : N > 1;
      });
      TFaultRun Run{Step, Kind, false};
      {
        TTestClock Clock;
        try {
          Write();
        } catch (...) {
          Run.Threw = true;
        }
      }
      // The hook refers to locals of this iteration, and Check may use the atomic writer itself,
      // so it is cleared before both.
      SetAtomicFileFaultHookForTesting(nullptr);
      SCOPED_TRACE(FaultRunName(Run));
      EXPECT_GT(Reached.load(), 0) << "the write never reached this step of the atomic replacement";
      const std::set<std::string> After = NamesIn(Folder);
      for (const std::string& Name : After) {
        if (Before.count(Name)) continue;
        const bool Temp = Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".tmp") == 0;
        // If this file stayed, the next run would list it in Before and overlook a leftover of the
        // same name.
        if (Kind == TFaultKind::Crash && Temp) {
          std::error_code Ec;
          std::filesystem::remove(std::filesystem::path(Folder) / Name, Ec);  // what a crash leaves
        } else if (Temp) {
          ADD_FAILURE() << "left behind: " << Name;
        }
      }
      Check(Run);
    }
  }
}

}  // namespace lmrtest
