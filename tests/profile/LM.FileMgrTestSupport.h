// Test support for the file manager: a fresh installation root per test, child
// processes that share the test's folders, and small file helpers.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "System.h"
#include "TestRoot.h"

namespace lmrtest {

inline std::string S8(const String& S) { return UTF16ToUTF8(S); }
inline String S16(const std::string& S) { return UTF8ToUTF16(S); }

inline bool PathExists(const std::string& P) {
  std::error_code ec;
  return std::filesystem::exists(P, ec);
}

inline mode_t FileMode(const std::string& P) {
  struct stat st {};
  if (::stat(P.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Points LUMORASCENE_ROOT at a new empty folder for the life of the object, so every
// test sees a computer without any installation.
class TScopedRoot {
 public:
  TScopedRoot() : FRoot(MakeTempDir("root")) {
    const char* old = std::getenv("LUMORASCENE_ROOT");
    FOld = old ? old : "";
    ::setenv("LUMORASCENE_ROOT", FRoot.c_str(), 1);
  }
  ~TScopedRoot() { ::setenv("LUMORASCENE_ROOT", FOld.c_str(), 1); }
  TScopedRoot(const TScopedRoot&) = delete;
  TScopedRoot& operator=(const TScopedRoot&) = delete;

  const std::string& Path() const { return FRoot; }
  // A path below the root ("computer/Korvane/").
  std::string operator/(const std::string& Rel) const { return FRoot + "/" + Rel; }

 private:
  std::string FRoot;
  std::string FOld;
};

// A child process that runs Body(In, Out) with one pipe each way and ends with its
// result; it never runs the parent's destructors (so it never releases what the parent
// holds). Descriptors the child inherited are closed first: a lock held through an
// inherited descriptor would otherwise outlive the parent's release.
class TChildProcess {
 public:
  using TBody = std::function<int(int In, int Out)>;

  explicit TChildProcess(const TBody& Body) {
    int down[2], up[2];
    if (::pipe(down) != 0 || ::pipe(up) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      int in = ::fcntl(down[0], F_DUPFD, 100);
      int out = ::fcntl(up[1], F_DUPFD, 101);
      for (int fd = 3; fd < 100; ++fd) ::close(fd);
      int rc = 99;
      try {
        rc = Body(in, out);
      } catch (...) {
        rc = 98;
      }
      ::_exit(rc);
    }
    ::close(down[0]);
    ::close(up[1]);
    FToChild = down[1];
    FFromChild = up[0];
  }
  ~TChildProcess() {
    if (FPid > 0 && !FReaped) {
      ::kill(FPid, SIGKILL);
      int st = 0;
      ::waitpid(FPid, &st, 0);
    }
    if (FToChild >= 0) ::close(FToChild);
    if (FFromChild >= 0) ::close(FFromChild);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Started() const { return FPid > 0; }
  // One byte from the child; -1 when it ended without sending.
  int Receive() {
    unsigned char b = 0;
    return ::read(FFromChild, &b, 1) == 1 ? b : -1;
  }
  void Send(unsigned char B) { (void)!::write(FToChild, &B, 1); }
  // The child's exit code (-1 when it was killed).
  int Wait() {
    int st = 0;
    ::waitpid(FPid, &st, 0);
    FReaped = true;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  void Kill() {
    ::kill(FPid, SIGKILL);
    Wait();
  }

  // Helpers for the child's side.
  static void Put(int Out, unsigned char B) { (void)!::write(Out, &B, 1); }
  static int Get(int In) {
    unsigned char b = 0;
    return ::read(In, &b, 1) == 1 ? b : -1;
  }

 private:
  pid_t FPid = -1;
  int FToChild = -1;
  int FFromChild = -1;
  bool FReaped = false;
};

}  // namespace lmrtest
