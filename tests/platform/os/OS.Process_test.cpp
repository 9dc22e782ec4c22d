#include "OS.Process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "TestWait.h"

namespace {

// The child reads its input and answers; its end is told as it came: an exit code, a
// signal, the time-out (also for a child that closed its output and runs on), or a
// program that could not be started.
TEST(OSChildProcess, AnswersAndEndsAreToldAsTheyCame) {
  std::string Big(3 << 20, '\0');
  for (size_t I = 0; I < Big.size(); ++I) Big[I] = char(I * 7 + I / 4096);
  const struct {
    const char* Name;
    std::string Program;
    std::vector<std::string> Args;
    std::string Input;
    int TimeoutMs;
    TOSChildOutcome::TKind Kind;
    int Code;
    std::string Answer;
    const char* Describe;
  } Cases[] = {
      {"echo",
       "/bin/sh",
       {"-c", "cat; printf '|%s' \"$0\"; exit 3", "arg zero"},
       "input",
       60'000,
       TOSChildOutcome::ckExited,
       3,
       "input|arg zero",
       "exit code 3"},
      {"more than a pipe holds", "/bin/cat", {}, Big, 60'000, TOSChildOutcome::ckExited, 0, Big, "exit code 0"},
      {"signal",
       "/bin/sh",
       {"-c", "printf partial; kill -SEGV $$"},
       "",
       60'000,
       TOSChildOutcome::ckSignalled,
       SIGSEGV,
       "partial",
       "signal 11 (Segmentation fault)"},
      {"hang", "/bin/sleep", {"60"}, "", 300, TOSChildOutcome::ckTimedOut, 0, "", "no answer within 300 ms"},
      {"closed its output",
       "/bin/sh",
       {"-c", "printf early; exec >&-; sleep 60"},
       "",
       300,
       TOSChildOutcome::ckTimedOut,
       0,
       "early",
       "no answer within 300 ms"},
      {"missing",
       "/nonexistent/program",
       {},
       "",
       60'000,
       TOSChildOutcome::ckNotStarted,
       ENOENT,
       "",
       "not started: No such file or directory"},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    const auto Start = std::chrono::steady_clock::now();
    const TOSChildOutcome R = OSRunProgram(K.Program, K.Args, K.Input, K.TimeoutMs);
    EXPECT_EQ(R.Kind, K.Kind);
    EXPECT_EQ(R.Code, K.Code);
    EXPECT_TRUE(R.Answer == K.Answer) << R.Answer.size() << " bytes";
    EXPECT_EQ(R.Describe(K.TimeoutMs), K.Describe);
    // A killed child is not waited for much past its time-out.
    if (K.Kind == TOSChildOutcome::ckTimedOut) {
      EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(30));
    }
  }
}

// The child is a fresh process: of the parent's descriptors it has only its input, its
// answer and the standard error; signals the parent blocks or ignores are its defaults.
TEST(OSChildProcess, TheChildHasNoneOfTheParentsDescriptorsOrSignalState) {
  const int Null = ::open("/dev/null", O_RDONLY);
  const int Open = ::fcntl(Null, F_DUPFD, 100);  // without close-on-exec
  ::close(Null);
  ASSERT_GE(Open, 100);
  sigset_t Block, Old;
  sigemptyset(&Block);
  sigaddset(&Block, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &Block, &Old), 0);
  struct sigaction Ignore {
  }, OldPipe{};
  Ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGPIPE, &Ignore, &OldPipe), 0);
  // The programs' own listing and status, inherited straight from the start.
  const TOSChildOutcome Fds = OSRunProgram("/bin/ls", {"/proc/self/fd"}, "", 60'000);
  const TOSChildOutcome R = OSRunProgram("/bin/grep", {"-E", "^(SigBlk|SigIgn)", "/proc/self/status"}, "", 60'000);
  ::sigaction(SIGPIPE, &OldPipe, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  ::close(Open);
  EXPECT_EQ(Fds.Kind, TOSChildOutcome::ckExited);
  EXPECT_EQ(Fds.Answer, "0\n1\n2\n3\n");  // 3: the folder ls reads
  EXPECT_EQ(R.Kind, TOSChildOutcome::ckExited);
  EXPECT_EQ(R.Answer.rfind("SigBlk:\t0000000000000000\n", 0), 0U) << R.Answer;
  // SIGPIPE (bit 13) is not handed on.
  const size_t Ign = R.Answer.find("SigIgn:\t");
  ASSERT_NE(Ign, std::string::npos) << R.Answer;
  const unsigned long long Ignored = std::stoull(R.Answer.substr(Ign + 8, 16), nullptr, 16);
  EXPECT_EQ(Ignored & (1ULL << (SIGPIPE - 1)), 0U) << R.Answer;
}

std::string ProcLink(pid_t Pid, const std::string& Name) {
  std::error_code E;
  return std::filesystem::read_symlink("/proc/" + std::to_string(Pid) + "/" + Name, E).string();
}

// A started program runs on its own: in a process group of its own, its input /dev/null, no
// descriptor of the parent but the standard output and error; it is not waited for, yet no
// zombie stays once it ends. A program that cannot be started is told at once.
TEST(OSStartProgram, RunsInItsOwnGroupWithoutOurDescriptorsAndIsReaped) {
  const int Null = ::open("/dev/null", O_RDONLY);
  const int Open = ::fcntl(Null, F_DUPFD, 100);  // without close-on-exec
  ::close(Null);
  ASSERT_GE(Open, 100);
  const pid_t Pid = OSStartProgram("/bin/sleep", {"0.5"});
  ::close(Open);
  ASSERT_GT(Pid, 0);
  // Right after the start the program's loader may still hold a library it maps (as the
  // descriptor after the standard three); ours never goes, so the list settles without it.
  const std::vector<std::string> Standard{"0", "1", "2"};
  std::vector<std::string> Fds;
  for (int Try = 0; Try < 80; ++Try) {
    Fds.clear();
    std::error_code E;
    for (const auto& F : std::filesystem::directory_iterator("/proc/" + std::to_string(Pid) + "/fd", E))
      Fds.push_back(F.path().filename().string());
    std::sort(Fds.begin(), Fds.end());
    if (Fds == Standard) break;
    ::usleep(5'000);
  }
  EXPECT_EQ(Fds, Standard);
  EXPECT_EQ(ProcLink(Pid, "fd/0"), "/dev/null");
  EXPECT_EQ(::getpgid(Pid), Pid);
  EXPECT_NE(::getpgid(Pid), ::getpgid(0));
  // Gone from the process table (reaped, not a zombie) soon after it ends.
  EXPECT_TRUE(lmrtest::WaitUntil([&] { return ::kill(Pid, 0) != 0 && errno == ESRCH; }, std::chrono::seconds(30)));

  errno = 0;
  EXPECT_EQ(OSStartProgram("/nonexistent/LumorasceneHelper", {"AUTO"}), -1);
  EXPECT_EQ(errno, ENOENT);
}

// The program folder is the running program's, with a trailing separator, unless a test set
// another.
TEST(OSStartProgram, ProgramFolderComesFromTheRunningProgramUnlessSet) {
  const std::string Exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const String Own = UTF8ToUTF16(Exe.substr(0, Exe.rfind('/') + 1));
  EXPECT_EQ(OSProgramFolder(), Own);
  OSSetProgramFolder(u"/opt/elsewhere");
  EXPECT_EQ(OSProgramFolder(), u"/opt/elsewhere/");
  OSSetProgramFolder(u"");
  EXPECT_EQ(OSProgramFolder(), Own);
}

}  // namespace
