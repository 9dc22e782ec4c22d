// The program itself, started as real processes on a fresh installation: the first start
// writes and compiles the shipped transitions before its main window, a second start with a
// file ends at once with exit code 0 without a window of its own, and a program asked to end
// by signal closes and ends with exit code 0 (in the address-sanitizer build: with nothing
// left allocated).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LM.FileMgr.h"
#include "LM.PresentationsTransition8.h"
#include "TestRoot.h"

namespace {

namespace fs = std::filesystem;

// Starts the program with Args on the offscreen platform.
pid_t StartProgram(const std::vector<std::string>& Args) {
  const pid_t Pid = fork();
  if (Pid == 0) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::vector<char*> Argv{const_cast<char*>(LMR_PROGRAM)};
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    ::execv(LMR_PROGRAM, Argv.data());
    _exit(127);
  }
  return Pid;
}

// The exit code once the process ends within Seconds; -1 when it is still running.
int WaitExit(pid_t Pid, int Seconds) {
  for (int I = 0;; ++I) {
    int Status = 0;
    if (::waitpid(Pid, &Status, WNOHANG) == Pid)
      return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    if (I >= Seconds * 20) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

size_t CompiledTransitions(const fs::path& Folder) {
  size_t N = 0;
  std::error_code Ec;
  for (const auto& E : fs::directory_iterator(Folder, Ec))
    if (E.is_regular_file() && E.path().string().ends_with(".hlsl.dfx")) ++N;
  return N;
}

TEST(Program, TheFirstStartCompilesTheTransitionsAndASecondStartEndsAtOnce) {
  const char* Old = std::getenv("LUMORASCENE_ROOT");
  const std::string OldRoot = Old ? Old : "";
  const std::string Root = lmrtest::MakeTempDir("program");
  ::setenv("LUMORASCENE_ROOT", Root.c_str(), 1);
  // The program's folders, as a file manager of this root names them.
  const fs::path Transitions = UTF16ToUTF8(TlmFileMgr::CreateQuick(0)->TransitionsPath());
  const size_t Shipped = TkvPresentationsTransition::ShippedSources().size();
  ASSERT_GT(Shipped, 0u);

  const pid_t First = StartProgram({});
  bool Compiled = false;
  for (int I = 0; I < 1200 && !Compiled; ++I) {
    Compiled = CompiledTransitions(Transitions) == Shipped;
    if (!Compiled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(Compiled) << CompiledTransitions(Transitions) << " of " << Shipped << " in " << Transitions;
  EXPECT_EQ(WaitExit(First, 0), -1) << "the first start ended";

  const std::string File = Root + "/service.lmsx";
  lmrtest::WriteFileBytes(File, "x");
  const pid_t Second = StartProgram({File});
  EXPECT_EQ(WaitExit(Second, 30), 0);

  ::kill(First, SIGKILL);
  WaitExit(First, 30);
  ::setenv("LUMORASCENE_ROOT", OldRoot.c_str(), 1);
}

// SIGTERM and SIGINT close the main form; the program ends as after a close by the user.
TEST(Program, EndsWithExitCodeZeroWhenAskedToByASignal) {
  const char* Old = std::getenv("LUMORASCENE_ROOT");
  const std::string OldRoot = Old ? Old : "";
  for (int Signal : {SIGTERM, SIGINT}) {
    const std::string Root = lmrtest::MakeTempDir("program-signal");
    ::setenv("LUMORASCENE_ROOT", Root.c_str(), 1);
    const fs::path Transitions = UTF16ToUTF8(TlmFileMgr::CreateQuick(0)->TransitionsPath());
    const size_t Shipped = TkvPresentationsTransition::ShippedSources().size();
    const pid_t Pid = StartProgram({});
    // The transitions are compiled just before the main form is made.
    bool Compiled = false;
    for (int I = 0; I < 1200 && !Compiled; ++I) {
      Compiled = CompiledTransitions(Transitions) == Shipped;
      if (!Compiled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(Compiled) << Signal;
    ::kill(Pid, Signal);
    const int Code = WaitExit(Pid, 120);
    EXPECT_EQ(Code, 0) << "signal " << Signal;
    if (Code == -1) {
      ::kill(Pid, SIGKILL);
      WaitExit(Pid, 30);
    }
  }
  ::setenv("LUMORASCENE_ROOT", OldRoot.c_str(), 1);
}

}  // namespace
