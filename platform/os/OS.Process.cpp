#include "OS.Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "OS.Fd.h"
#include "OS.KnownFolders.h"
#include "System.Clock.h"

extern char** environ;

namespace {

// The child's status once it has ended; false when waitpid fails for another reason.
bool Reap(pid_t Pid, int& Status) {
  while (::waitpid(Pid, &Status, 0) < 0)
    if (errno != EINTR) return false;
  return true;
}

// Input as a sealed memory file positioned at its start; -1 with errno on failure.
int InputFile(const std::string& Input) {
  TOSFd Fd(::memfd_create("lmr-child-input", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!Fd) return -1;
  if (!OSWriteAll(Fd.Get(), Input.data(), Input.size())) return -1;
  ::fcntl(Fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  if (::lseek(Fd.Get(), 0, SEEK_SET) != 0) return -1;
  return Fd.Release();
}

// Owns a spawn's file actions and attributes.
struct TSpawnSetup {
  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attr;
  bool HaveActions = false, HaveAttr = false;
  ~TSpawnSetup() {
    if (HaveActions) posix_spawn_file_actions_destroy(&Actions);
    if (HaveAttr) posix_spawnattr_destroy(&Attr);
  }
};

// Starts Program with Args: standard input from InFd (-1: /dev/null), standard output to
// OutFd (-1: the parent's), standard error the parent's, no other descriptor, signals as a
// fresh program has them; with OwnGroup in a process group of its own. 0, or the error.
int Spawn(const std::string& Program, const std::vector<std::string>& Args, int InFd, int OutFd, bool OwnGroup,
          pid_t& Pid) {
  TSpawnSetup S;
  int Rc = posix_spawn_file_actions_init(&S.Actions);
  S.HaveActions = Rc == 0;
  if (Rc == 0) Rc = posix_spawnattr_init(&S.Attr);
  S.HaveAttr = S.HaveActions && Rc == 0;
  // dup2 clears close-on-exec on the copies; every other descriptor is closed, so that a
  // pipe another thread is making at the same moment is never held open by the child.
  if (Rc == 0)
    Rc = InFd >= 0 ? posix_spawn_file_actions_adddup2(&S.Actions, InFd, 0)
                   : posix_spawn_file_actions_addopen(&S.Actions, 0, "/dev/null", O_RDONLY, 0);
  if (Rc == 0 && OutFd >= 0) Rc = posix_spawn_file_actions_adddup2(&S.Actions, OutFd, 1);
  if (Rc == 0) Rc = posix_spawn_file_actions_addclosefrom_np(&S.Actions, 3);
  // The child starts with no signal blocked and the default action for those the parent
  // ignores (a parent that ignores SIGPIPE must not hand that on).
  sigset_t Empty, All;
  sigemptyset(&Empty);
  sigfillset(&All);
  if (Rc == 0) Rc = posix_spawnattr_setsigmask(&S.Attr, &Empty);
  if (Rc == 0) Rc = posix_spawnattr_setsigdefault(&S.Attr, &All);
  short Flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (OwnGroup) {
    Flags |= POSIX_SPAWN_SETPGROUP;
    if (Rc == 0) Rc = posix_spawnattr_setpgroup(&S.Attr, 0);
  }
  if (Rc == 0) Rc = posix_spawnattr_setflags(&S.Attr, Flags);
  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  if (Rc == 0) Rc = posix_spawn(&Pid, Program.c_str(), &S.Actions, &S.Attr, Argv.data(), environ);
  return Rc;
}

// The children that OSStartProgram started and nobody waits for: one thread waits on their
// process descriptors and reaps each as it ends. It starts with the first child and is
// joined at exit (children still running then are left to the system).
class TReaper {
 public:
  static TReaper& Get() {
    static TReaper R;
    return R;
  }
  ~TReaper() {
    {
      std::lock_guard<std::mutex> L(FLock);
      FStop = true;
    }
    Wake();
    if (FThread.joinable()) FThread.join();
  }
  // Hands Pid over; false when it cannot be watched (the caller then reaps it itself, and
  // tells Reaped when it has).
  bool Add(pid_t Pid) {
    TOSFd PidFd(int(::syscall(SYS_pidfd_open, Pid, 0)));
    std::lock_guard<std::mutex> L(FLock);
    if (!PidFd) {
      FOthers.push_back(Pid);
      return false;
    }
    if (!FWake) {
      FWake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
      if (!FWake) return false;
      FThread = std::thread([this] { Run(); });
    }
    FChildren.push_back({Pid, std::move(PidFd)});
    Wake();
    return true;
  }
  void Reaped(pid_t Pid) {
    std::lock_guard<std::mutex> L(FLock);
    std::erase(FOthers, Pid);
  }
  // Pid was started and has not been reaped (it may have just ended).
  bool Running(pid_t Pid) {
    std::lock_guard<std::mutex> L(FLock);
    for (const TChild& C : FChildren)
      if (C.Pid == Pid) return true;
    return std::find(FOthers.begin(), FOthers.end(), Pid) != FOthers.end();
  }

 private:
  struct TChild {
    pid_t Pid;
    TOSFd PidFd;
  };
  TReaper() = default;
  void Wake() {
    const uint64_t One = 1;
    if (FWake) (void)!::write(FWake.Get(), &One, sizeof One);
  }
  void Run() {
    std::vector<pollfd> Fds;
    std::vector<pid_t> Pids;
    for (;;) {
      {
        std::lock_guard<std::mutex> L(FLock);
        if (FStop) return;
        Fds.assign(1, {FWake.Get(), POLLIN, 0});
        Pids.assign(1, 0);
        for (const TChild& C : FChildren) {
          Fds.push_back({C.PidFd.Get(), POLLIN, 0});
          Pids.push_back(C.Pid);
        }
      }
      if (OSPoll(Fds.data(), Fds.size(), -1) < 0) return;
      if (Fds[0].revents) {
        uint64_t N;
        (void)!::read(FWake.Get(), &N, sizeof N);
      }
      for (size_t I = 1; I < Fds.size(); ++I) {
        if (!Fds[I].revents) continue;
        int Status = 0;
        if (::waitpid(Pids[I], &Status, WNOHANG) == 0) continue;  // not ended after all
        std::lock_guard<std::mutex> L(FLock);
        std::erase_if(FChildren, [&](const TChild& C) { return C.Pid == Pids[I]; });
      }
    }
  }

  // FLock guards every field; the thread only reads FWake's descriptor, which never changes
  // once set.
  std::mutex FLock;
  TOSFd FWake;
  std::vector<TChild> FChildren;
  // The children without a process descriptor, until their own threads reaped them.
  std::vector<pid_t> FOthers;
  std::thread FThread;
  bool FStop = false;
};

// The folder that OSSetProgramFolder set; FolderLock guards it.
std::mutex FolderLock;
String& FolderOverride() {
  static String S;
  return S;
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

TOSChildOutcome OSRunProgram(const std::string& Program, const std::vector<std::string>& Args, const std::string& Input,
                             int TimeoutMs) {
  TOSChildOutcome R;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  TOSFd In(InputFile(Input));
  if (!In) {
    R.Code = errno;
    return R;
  }
  int P[2];
  if (::pipe2(P, O_CLOEXEC) != 0) {
    R.Code = errno;
    return R;
  }
  TOSFd Read(P[0]), Write(P[1]);

  pid_t Pid = -1;
  const int Rc = Spawn(Program, Args, In.Get(), Write.Get(), false, Pid);
  if (Rc != 0) {
    R.Code = Rc;
    return R;
  }
  Write.Reset();
  In.Reset();

  // The answer is read until the child closes it and the child's end is awaited, both
  // within the time-out: a child that closes its output and goes on running is killed too.
  // (glibc 2.36 declares pidfd_open without C linkage: the system call itself.)
  TOSFd PidFd(int(::syscall(SYS_pidfd_open, Pid, 0)));
  bool TimedOut = false, Eof = false, Ended = false;
  char Buf[16384];
  while (!Eof || (!Ended && PidFd)) {
    const auto Left =
        std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    if (Left <= 0) {
      TimedOut = true;
      break;
    }
    pollfd Pf[2];
    nfds_t N = 0;
    if (!Eof) Pf[N++] = {Read.Get(), POLLIN, 0};
    if (!Ended && PidFd) Pf[N++] = {PidFd.Get(), POLLIN, 0};
    const int Ready = OSPoll(Pf, N, int(std::min<long long>(Left, 60'000)));
    if (Ready < 0) break;
    if (Ready == 0) continue;
    for (nfds_t I = 0; I < N; ++I) {
      if (Pf[I].revents == 0) continue;
      if (Pf[I].fd == PidFd.Get()) {
        Ended = true;
        continue;
      }
      const ssize_t Got = OSReadSome(Read.Get(), Buf, sizeof Buf);
      if (Got <= 0)
        Eof = true;  // the child closed its end: it has ended or is ending
      else
        R.Answer.append(Buf, size_t(Got));
    }
  }
  int Status = 0;
  bool Reaped = false;
  if (!TimedOut && !Ended) {
    // No process descriptor (or the poll failed): the child's end is looked for without
    // blocking until the deadline, so that a child that closed its output and runs on is
    // still killed at the time-out instead of awaited for ever.
    for (;;) {
      const pid_t W = ::waitpid(Pid, &Status, WNOHANG);
      if (W == Pid) {
        Reaped = true;
        break;
      }
      if (W < 0 && errno != EINTR) break;
      if (std::chrono::steady_clock::now() >= Deadline) {
        TimedOut = true;
        break;
      }
      ClockSleep(2);
    }
  }
  if (TimedOut) ::kill(Pid, SIGKILL);
  if (!Reaped && !Reap(Pid, Status)) {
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

pid_t OSStartProgram(const std::string& Program, const std::vector<std::string>& Args) {
  pid_t Pid = -1;
  const int Rc = Spawn(Program, Args, -1, -1, true, Pid);
  if (Rc != 0) {
    errno = Rc;
    return -1;
  }
  if (!TReaper::Get().Add(Pid)) {
    // No process descriptor: a thread of its own waits for this child.
    std::thread([Pid] {
      int Status;
      Reap(Pid, Status);
      TReaper::Get().Reaped(Pid);
    }).detach();
  }
  return Pid;
}

bool OSProgramRunning(pid_t Pid) { return Pid > 0 && TReaper::Get().Running(Pid); }

String OSProgramFolder() {
  {
    std::lock_guard<std::mutex> L(FolderLock);
    if (!FolderOverride().empty()) return FolderOverride();
  }
  const String Exe = OSProgramFileName();
  const size_t Slash = Exe.rfind(u'/');
  return Slash == String::npos ? String() : Exe.substr(0, Slash + 1);
}

void OSSetProgramFolder(const String& Folder) {
  std::lock_guard<std::mutex> L(FolderLock);
  FolderOverride() = Folder.empty() || Folder.back() == u'/' ? Folder : Folder + u'/';
}
