// Test support: an Xvfb of the test's own on a free display number, and running one test of
// the current executable again in a child process with its own environment (a display, a
// scale: what a library reads once per process).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace lmrtest {

// An X server for the test; Display() is "" when it did not start.
class TXvfb {
 public:
  TXvfb() {
    int P[2];
    if (pipe(P) != 0) return;
    FPid = fork();
    if (FPid == 0) {
      close(P[0]);
      const std::string Fd = std::to_string(P[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(P[1]);
    std::string Number;
    char C = 0;
    while (read(P[0], &C, 1) == 1 && C != '\n') Number.push_back(C);
    close(P[0]);
    if (!Number.empty()) FDisplay = ":" + Number;
  }
  ~TXvfb() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      int S = 0;
      waitpid(FPid, &S, 0);
    }
  }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  const std::string& Display() const { return FDisplay; }

 private:
  pid_t FPid = -1;
  std::string FDisplay;
};

// Runs this executable with --gtest_filter=TestName and the environment changed by Env ("" unsets);
// the child's exit code (its output goes to the parent's).
inline int RunTestInChild(const std::string& TestName, const std::map<std::string, std::string>& Env) {
  char Self[4096];
  const ssize_t N = readlink("/proc/self/exe", Self, sizeof(Self) - 1);
  if (N <= 0) return -1;
  Self[N] = 0;
  std::string Filter = "--gtest_filter=" + TestName;
  char* Argv[] = {Self, Filter.data(), nullptr};
  std::vector<std::string> Vars;
  for (char** E = environ; *E; ++E) {
    const std::string V = *E;
    if (!Env.count(V.substr(0, V.find('=')))) Vars.push_back(V);
  }
  for (const auto& [K, V] : Env)
    if (!V.empty()) Vars.push_back(K + "=" + V);
  std::vector<char*> EnvP;
  for (std::string& S : Vars) EnvP.push_back(S.data());
  EnvP.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Self, nullptr, nullptr, Argv, EnvP.data()) != 0) return -1;
  int WaitStatus = 0;
  if (waitpid(Pid, &WaitStatus, 0) != Pid) return -1;
  return WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
}

// The full name of the running test ("Suite.Name").
inline std::string CurrentTestName() {
  const ::testing::TestInfo* I = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(I->test_suite_name()) + "." + I->name();
}

}  // namespace lmrtest
