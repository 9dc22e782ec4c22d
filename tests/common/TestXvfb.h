// Test support: an Xvfb of the test's own on a free display number, and running one test of
// the current executable again in a child process with its own environment (a display, a
// scale: what a library reads once per process).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "TestRoot.h"

extern char** environ;

namespace lmrtest {

// What the child's JSON report (--gtest_output=json) says: how many tests ran, how many of
// them skipped.
struct TChildTests {
  int Run = 0, Skipped = 0;
};
inline TChildTests ReadChildTests(const std::string& JsonFile) {
  std::ifstream F(JsonFile);
  const std::string Text((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
  auto Count = [&](const std::string& What) {
    int N = 0;
    for (size_t P = Text.find(What); P != std::string::npos; P = Text.find(What, P + 1)) ++N;
    return N;
  };
  return {Count("\"status\": \"RUN\""), Count("\"result\": \"SKIPPED\"")};
}

// Runs this executable again with the tests of Filter only, the environment changed as
// given (Set added or replaced, Unset removed); answers the child's exit code (-1 when it
// could not run; 128 + the signal when one ended it; -2 when it ran no test or skipped one,
// which a renamed or misplaced child suite would otherwise pass as). Its output goes to the
// parent's.
inline int RunSelf(const std::string& Filter, const std::map<std::string, std::string>& Set,
                   const std::vector<std::string>& Unset) {
  std::map<std::string, std::string> Env;
  for (char** e = environ; *e; ++e) {
    std::string Kv = *e;
    const size_t Eq = Kv.find('=');
    if (Eq != std::string::npos) Env[Kv.substr(0, Eq)] = Kv.substr(Eq + 1);
  }
  // A sharded parent's shard would leave the child's one test out of the child's shard.
  for (const char* Shard : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"}) Env.erase(Shard);
  for (const std::string& U : Unset) Env.erase(U);
  for (const auto& [K, V] : Set) Env[K] = V;
  std::vector<std::string> EnvText;
  for (const auto& [K, V] : Env) EnvText.push_back(K + "=" + V);
  std::vector<char*> EnvP;
  for (std::string& T : EnvText) EnvP.push_back(T.data());
  EnvP.push_back(nullptr);
  const std::string Json = MakeTempDir("child") + "/tests.json";
  std::string Exe = "/proc/self/exe", FilterArg = "--gtest_filter=" + Filter, OutputArg = "--gtest_output=json:" + Json;
  char* Argv[] = {Exe.data(), FilterArg.data(), OutputArg.data(), nullptr};
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Exe.c_str(), nullptr, nullptr, Argv, EnvP.data()) != 0) return -1;
  int WaitStatus = 0;
  if (waitpid(Pid, &WaitStatus, 0) != Pid) return -1;
  const int Rc = WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
  if (Rc != 0) return Rc;
  const TChildTests Tests = ReadChildTests(Json);
  if (Tests.Run == 0 || Tests.Skipped != 0) {
    ADD_FAILURE() << "the child run of " << Filter << " ran " << Tests.Run << " tests and skipped " << Tests.Skipped;
    return -2;
  }
  return 0;
}

// RunSelf with one map: an empty value unsets the variable.
inline int RunTestInChild(const std::string& TestName, const std::map<std::string, std::string>& Env) {
  std::map<std::string, std::string> Set;
  std::vector<std::string> Unset;
  for (const auto& [K, V] : Env) {
    if (V.empty())
      Unset.push_back(K);
    else
      Set[K] = V;
  }
  return RunSelf(TestName, Set, Unset);
}

// An X server of the test's own on a display number it picks, stopped at the end;
// Display() is "" when it did not start.
class TXvfb {
 public:
  explicit TXvfb(const std::string& ScreenSize = "1280x800x24") {
    int Fds[2];
    if (pipe(Fds) != 0) return;
    std::string Exe = "Xvfb", DisplayFd = "-displayfd", Fd = std::to_string(Fds[1]), NoTcp = "-nolisten", Tcp = "tcp",
                Screen = "-screen", Zero = "0", Size = ScreenSize, NoReset = "-noreset";
    char* Argv[] = {Exe.data(),    DisplayFd.data(), Fd.data(),   NoTcp.data(),   Tcp.data(),
                    Screen.data(), Zero.data(),      Size.data(), NoReset.data(), nullptr};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addclose(&Actions, Fds[0]);
    if (posix_spawnp(&FPid, "Xvfb", &Actions, nullptr, Argv, environ) != 0) FPid = 0;
    posix_spawn_file_actions_destroy(&Actions);
    close(Fds[1]);
    // The server writes its display number and a newline once it accepts connections.
    std::string Number;
    pollfd P{Fds[0], POLLIN, 0};
    char C = 0;
    while (FPid && poll(&P, 1, 20000) == 1 && read(Fds[0], &C, 1) == 1 && C != '\n') Number += C;
    close(Fds[0]);
    if (!Number.empty()) FDisplay = ":" + Number;
  }
  ~TXvfb() {
    if (!FPid) return;
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  const std::string& Display() const { return FDisplay; }

 private:
  pid_t FPid = 0;
  std::string FDisplay;
};

// Runs the tests of Filter again in a child on an Xvfb of their own (ScreenSize), on the Qt
// host's X11 platform (LMR_TEST_QT_PLATFORM=xcb) with software GL; the leak checker passes
// over what D-Bus and the software GL driver keep past the run (reported from inside those
// libraries only). The child's exit code as RunSelf answers it; -1 without a server.
inline int RunOnXvfb(const std::string& Filter, const std::string& ScreenSize = "1280x800x24") {
  TXvfb X(ScreenSize);
  if (X.Display().empty()) {
    ADD_FAILURE() << "Xvfb did not start";
    return -1;
  }
  const std::string Suppressions = MakeTempDir("lsan") + "/xcb.supp";
  WriteFileBytes(Suppressions, "leak:libdbus-1.so\nleak:swrast_dri.so\n");
  return RunTestInChild(Filter, {{"LMR_TEST_QT_PLATFORM", "xcb"},
                                 {"DISPLAY", X.Display()},
                                 {"WAYLAND_DISPLAY", ""},
                                 {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                 {"LSAN_OPTIONS", "suppressions=" + Suppressions}});
}

// The full name of the running test ("Suite.Name").
inline std::string CurrentTestName() {
  const ::testing::TestInfo* I = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(I->test_suite_name()) + "." + I->name();
}

}  // namespace lmrtest
