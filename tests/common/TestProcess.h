// Test support: child processes made with fork and a byte channel between processes.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "TestRoot.h"

namespace lmrtest {

// Forks a child that runs Body and exits with its result (100 when Body throws).
// A child makes its own lock and mutex objects: a descriptor inherited through fork
// would share the parent's locks.
inline pid_t ForkChild(const std::function<int()>& Body) {
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 100;
    try {
      rc = Body();
    } catch (...) {
      // rc stays 100, which tells the parent that Body threw: the child must reach _exit, never
      // unwind into the test code it was forked from.
    }
    _exit(rc);
  }
  return pid;
}

// The child's exit code, 128 + the signal when it was killed, -1 when it cannot be waited for.
inline int WaitChild(pid_t Pid) {
  int status = 0;
  if (waitpid(Pid, &status, 0) != Pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int RunChild(const std::function<int()>& Body) { return WaitChild(ForkChild(Body)); }

// The user and group a child drops to when root's rights would hide a refusal ("nobody").
inline constexpr uid_t kUnprivilegedId = 65534;

// Makes Path (a file, or a folder with everything in it, below the test root) the
// unprivileged user's and lets that user reach it: the folders above it up to the test root
// get search (not read) permission for others; those above the test root are left as they
// are and must let others search them. Without root it changes nothing: the files are the
// user's already.
inline bool GiveToUnprivileged(const std::string& Path) {
  if (::geteuid() != 0) return true;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path Root = fs::absolute(TestRoot(), ec).lexically_normal();
  const fs::path Abs = fs::absolute(Path, ec).lexically_normal();
  if (Abs.string().rfind(Root.string() + "/", 0) != 0) return false;
  bool ok = ::chown(Path.c_str(), kUnprivilegedId, kUnprivilegedId) == 0;
  if (fs::is_directory(Path, ec))
    for (const auto& E : fs::recursive_directory_iterator(Path, ec))
      ok = ::lchown(E.path().c_str(), kUnprivilegedId, kUnprivilegedId) == 0 && ok;
  for (fs::path P = Abs.parent_path(); !P.empty() && P != P.root_path(); P = P.parent_path()) {
    struct stat st;
    if (::stat(P.c_str(), &st) != 0) return false;
    if (st.st_mode & S_IXOTH) continue;
    const bool InRoot = P == Root || P.string().rfind(Root.string() + "/", 0) == 0;
    ok = InRoot && ::chmod(P.c_str(), (st.st_mode & 07777) | S_IXOTH) == 0 && ok;
  }
  return ok;
}

// Runs Body in a forked child that, when the test runs as root, first drops to the
// unprivileged user and group, so that permission bits refuse it as they refuse any user.
// The child's exit code as RunChild gives it; 101 when the rights could not be dropped.
inline int RunChildUnprivileged(const std::function<int()>& Body) {
  return RunChild([&] {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0))
      return 101;
    return Body();
  });
}

// RunChild with Body on a thread of the child whose stack is StackBytes: a recursion that
// runs away in Body ends the child (by a signal or a sanitizer's report), whatever the
// stack limit of the process. 101 when the thread cannot be made.
inline int RunChildOnStack(size_t StackBytes, const std::function<int()>& Body) {
  struct TRun {
    const std::function<int()>* Body;
    int Rc = 100;
    static void* Main(void* P) {
      auto* R = static_cast<TRun*>(P);
      try {
        R->Rc = (*R->Body)();
      } catch (...) {
        R->Rc = 100;
      }
      return nullptr;
    }
  };
  return RunChild([&] {
    TRun Run{&Body};
    pthread_attr_t Attr;
    if (pthread_attr_init(&Attr) != 0) return 101;
    pthread_t Thread;
    const bool Made =
        pthread_attr_setstacksize(&Attr, StackBytes) == 0 && pthread_create(&Thread, &Attr, &TRun::Main, &Run) == 0;
    pthread_attr_destroy(&Attr);
    if (!Made) return 101;
    pthread_join(Thread, nullptr);
    return Run.Rc;
  });
}

// A one-way channel of single bytes between processes; Receive gives up after 20 s
// and then answers 0.
class TPipe {
 public:
  TPipe() { EXPECT_EQ(pipe(FFd), 0); }
  ~TPipe() {
    close(FFd[0]);
    close(FFd[1]);
  }
  TPipe(const TPipe&) = delete;
  TPipe& operator=(const TPipe&) = delete;
  void Send(char C) { EXPECT_EQ(write(FFd[1], &C, 1), 1); }
  char Receive() {
    pollfd p{FFd[0], POLLIN, 0};
    if (poll(&p, 1, 20000) != 1) return 0;
    char c = 0;
    return read(FFd[0], &c, 1) == 1 ? c : 0;
  }

 private:
  int FFd[2] = {-1, -1};
};

}  // namespace lmrtest
