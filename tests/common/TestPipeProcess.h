// Test support: a program run as a child process with its standard input and output on pipes,
// for tests that talk to another program line by line (a child running the Qt host's loop,
// xclip), and small helpers those tests share.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lmrtest {

// A child process with its standard input and output on pipes (standard error inherited, or
// discarded with Quiet).
struct TPipeProcess {
  pid_t Pid = -1;
  int In = -1, Out = -1;

  static TPipeProcess Start(const std::vector<std::string>& Argv, const std::string& Display, bool Quiet = false) {
    int I[2], O[2];
    EXPECT_EQ(pipe2(I, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(O, O_CLOEXEC), 0);
    TPipeProcess P;
    P.Pid = fork();
    if (P.Pid == 0) {
      dup2(I[0], 0);
      dup2(O[1], 1);
      if (Quiet) {
        const int Null = open("/dev/null", O_WRONLY);
        dup2(Null, 2);
      }
      setenv("DISPLAY", Display.c_str(), 1);
      std::vector<char*> A;
      for (const std::string& S : Argv) A.push_back(const_cast<char*>(S.c_str()));
      A.push_back(nullptr);
      execvp(A[0], A.data());
      _exit(127);
    }
    close(I[0]);
    close(O[1]);
    P.In = I[1];
    P.Out = O[0];
    return P;
  }
  void Send(const std::string& S) const { EXPECT_EQ(write(In, S.data(), S.size()), ssize_t(S.size())); }
  void CloseInput() {
    if (In >= 0) close(In);
    In = -1;
  }
  // One line of output; empty after TimeoutMs.
  std::string ReadLine(int TimeoutMs = 30000) const {
    std::string Line;
    pollfd P{Out, POLLIN, 0};
    while (poll(&P, 1, TimeoutMs) == 1) {
      char C;
      if (read(Out, &C, 1) != 1 || C == '\n') break;
      Line.push_back(C);
    }
    return Line;
  }
  std::string ReadAll() const {
    std::string S;
    char Buf[4096];
    ssize_t N;
    while ((N = read(Out, Buf, sizeof Buf)) > 0) S.append(Buf, size_t(N));
    return S;
  }
  // The exit code; nullopt when it still runs after TimeoutMs.
  std::optional<int> Wait(int TimeoutMs = 30000) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (Pid > 0 && std::chrono::steady_clock::now() < End) {
      int S = 0;
      if (waitpid(Pid, &S, WNOHANG) == Pid) {
        Pid = -1;
        return WIFEXITED(S) ? WEXITSTATUS(S) : 128 + WTERMSIG(S);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
  }
  void Stop() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      Wait();
    }
    CloseInput();
    if (Out >= 0) close(Out);
    Out = -1;
  }
};

// Two hexadecimal digits a byte back to bytes; "-" stands for none.
inline std::string Unhex(const std::string& H) {
  if (H == "-") return std::string();
  std::string Out;
  for (size_t K = 0; K + 1 < H.size(); K += 2) Out.push_back(char(std::stoi(H.substr(K, 2), nullptr, 16)));
  return Out;
}

inline bool OnPath(const char* Program) {
  const std::string Command = std::string("command -v ") + Program + " >/dev/null 2>&1";
  return std::system(Command.c_str()) == 0;
}

}  // namespace lmrtest
