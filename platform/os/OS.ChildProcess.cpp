#include "OS.ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "OS.Fd.h"

namespace {

// The child's status once it has ended; false when waitpid fails for another reason.
bool Reap(pid_t Pid, int& Status) {
  while (::waitpid(Pid, &Status, 0) < 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

std::string TOSChildOutcome::Describe(int TimeoutMs) const {
  switch (Kind) {
    case ckExited: return "exit code " + std::to_string(Code);
    case ckSignalled: {
      // sigdescr_np, unlike strsignal, never writes a buffer another thread may be reading.
      const char* Name = ::sigdescr_np(Code);
      return "signal " + std::to_string(Code) + " (" + (Name ? Name : "unknown signal") + ")";
    }
    case ckTimedOut: return "no answer within " + std::to_string(TimeoutMs) + " ms";
    case ckNotStarted: break;
  }
  char Buf[128];
  return std::string("not started: ") + ::strerror_r(Code, Buf, sizeof Buf);
}

TOSChildOutcome OSRunInChild(const std::function<int(int AnswerFd)>& Body, int TimeoutMs) {
  TOSChildOutcome R;
  int P[2];
  if (::pipe2(P, O_CLOEXEC) != 0) {
    R.Code = errno;
    return R;
  }
  TOSFd Read(P[0]), Write(P[1]);
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  const pid_t Pid = ::fork();
  if (Pid < 0) {
    R.Code = errno;
    return R;
  }
  if (Pid == 0) {
    // The answer pipe becomes descriptor 3; everything above it is closed.
    int Fd = Write.Get();
    if (Fd != 3) {
      if (::dup2(Fd, 3) < 0) ::_exit(126);
      Fd = 3;
    }
    ::close_range(4, ~0U, 0);
    int Rc = 125;
    try {
      Rc = Body(Fd);
    } catch (...) {
      // Rc stays 125: the child must reach _exit, never unwind into the code it was forked from.
    }
    ::_exit(Rc);
  }
  Write.Reset();
  bool TimedOut = false;
  char Buf[16384];
  for (;;) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    if (Left <= 0) {
      TimedOut = true;
      break;
    }
    pollfd Pf{Read.Get(), POLLIN, 0};
    const int N = ::poll(&Pf, 1, int(std::min<long long>(Left, 60'000)));
    if (N < 0 && errno != EINTR) break;
    if (N <= 0) continue;
    const ssize_t Got = OSReadSome(Read.Get(), Buf, sizeof Buf);
    if (Got <= 0) break;  // the child closed its end: it has ended or is ending
    R.Answer.append(Buf, size_t(Got));
  }
  if (TimedOut) ::kill(Pid, SIGKILL);
  int Status = 0;
  if (!Reap(Pid, Status)) {
    R.Kind = TOSChildOutcome::ckNotStarted;
    R.Code = errno;
    return R;
  }
  if (TimedOut) {
    R.Kind = TOSChildOutcome::ckTimedOut;
  } else if (WIFSIGNALED(Status)) {
    R.Kind = TOSChildOutcome::ckSignalled;
    R.Code = WTERMSIG(Status);
  } else {
    R.Kind = TOSChildOutcome::ckExited;
    R.Code = WEXITSTATUS(Status);
  }
  return R;
}
