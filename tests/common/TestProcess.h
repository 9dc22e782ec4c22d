// Test support: child processes made with fork and a byte channel between processes.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <functional>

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
