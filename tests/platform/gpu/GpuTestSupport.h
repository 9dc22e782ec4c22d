// What the GPU tests share: the process's display on Mesa's software rasteriser, a fixture
// with a context current on the test's thread, pixel read-back with a tolerance, fresh runs
// of the test executable (the display is chosen once per process) and an X server of the
// test's own.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GPU.Display.h"
#include "GPU.GL.h"

namespace gputest {

// The display, opened with llvmpipe forced so every machine draws the same pixels.
inline TGpuDisplay* SoftwareDisplay() {
  static TGpuDisplay* D = [] {
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    return TGpuDisplay::Get();
  }();
  return D;
}

// A test with a context of the share group current on its thread. Tests keep their GL
// objects in locals, so they go while the context is still current.
class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Display = SoftwareDisplay();
    ASSERT_NE(Display, nullptr) << TGpuDisplay::Error();
    Context = Display->CreateContext();
    ASSERT_NE(Context, nullptr) << TGpuDisplay::LastEGLError();
    ASSERT_TRUE(Context->MakeCurrent()) << TGpuDisplay::LastEGLError();
  }
  void TearDown() override {
    TGpuContext::ReleaseCurrent();
    Context.reset();
  }
  TGpuDisplay* Display = nullptr;
  std::unique_ptr<TGpuContext> Context;
};

// The bound read framebuffer's pixels as 0xAARRGGBB words, row 0 first.
inline std::vector<uint32_t> ReadPixels(int Width, int Height) {
  std::vector<uint32_t> Px(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  GL().PixelStorei(GL_PACK_ALIGNMENT, 4);
  GL().ReadPixels(0, 0, Width, Height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, Px.data());
  return Px;
}

inline std::string Hex(uint32_t V) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%08X", V);
  return Buf;
}

// Whether every channel of Got is within Tolerance of Want.
inline ::testing::AssertionResult PixelNear(uint32_t Got, uint32_t Want, int Tolerance = 1) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    const int G = static_cast<int>((Got >> Shift) & 0xFF), W = static_cast<int>((Want >> Shift) & 0xFF);
    if (G - W > Tolerance || W - G > Tolerance)
      return ::testing::AssertionFailure() << "got " << Hex(Got) << ", want " << Hex(Want);
  }
  return ::testing::AssertionSuccess();
}

// Runs this executable again with the tests of Filter only, the environment changed as
// given; answers the child's exit code (-1 when it could not run).
inline int RunSelf(const std::string& Filter, const std::map<std::string, std::string>& Set,
                   const std::vector<std::string>& Unset) {
  std::map<std::string, std::string> Env;
  for (char** e = environ; *e; ++e) {
    std::string Kv = *e;
    const size_t Eq = Kv.find('=');
    if (Eq != std::string::npos) Env[Kv.substr(0, Eq)] = Kv.substr(Eq + 1);
  }
  for (const std::string& U : Unset) Env.erase(U);
  for (const auto& [K, V] : Set) Env[K] = V;
  std::vector<std::string> EnvText;
  for (const auto& [K, V] : Env) EnvText.push_back(K + "=" + V);
  std::vector<char*> EnvP;
  for (std::string& T : EnvText) EnvP.push_back(T.data());
  EnvP.push_back(nullptr);
  std::string Exe = "/proc/self/exe", FilterArg = "--gtest_filter=" + Filter;
  char* Argv[] = {Exe.data(), FilterArg.data(), nullptr};
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Exe.c_str(), nullptr, nullptr, Argv, EnvP.data()) != 0) return -1;
  int WaitStatus = 0;
  if (waitpid(Pid, &WaitStatus, 0) != Pid) return -1;
  return WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : 128 + WTERMSIG(WaitStatus);
}

// An X server of the test's own on a display number it picks, stopped at the end.
class TXvfb {
 public:
  TXvfb() {
    int Fds[2];
    if (pipe(Fds) != 0) return;
    std::string Exe = "Xvfb", DisplayFd = "-displayfd", Fd = std::to_string(Fds[1]), NoTcp = "-nolisten", Tcp = "tcp",
                Screen = "-screen", Zero = "0", Size = "320x240x24";
    char* Argv[] = {Exe.data(),    DisplayFd.data(), Fd.data(),   NoTcp.data(), Tcp.data(),
                    Screen.data(), Zero.data(),      Size.data(), nullptr};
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

}  // namespace gputest
