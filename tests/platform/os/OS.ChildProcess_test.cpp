#include "OS.ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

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
      {"echo", "/bin/sh", {"-c", "cat; printf '|%s' \"$0\"; exit 3", "arg zero"}, "input", 60'000,
       TOSChildOutcome::ckExited, 3, "input|arg zero", "exit code 3"},
      {"more than a pipe holds", "/bin/cat", {}, Big, 60'000, TOSChildOutcome::ckExited, 0, Big, "exit code 0"},
      {"signal", "/bin/sh", {"-c", "printf partial; kill -SEGV $$"}, "", 60'000, TOSChildOutcome::ckSignalled,
       SIGSEGV, "partial", "signal 11 (Segmentation fault)"},
      {"hang", "/bin/sleep", {"60"}, "", 300, TOSChildOutcome::ckTimedOut, 0, "", "no answer within 300 ms"},
      {"closed its output", "/bin/sh", {"-c", "printf early; exec >&-; sleep 60"}, "", 300,
       TOSChildOutcome::ckTimedOut, 0, "early", "no answer within 300 ms"},
      {"missing", "/nonexistent/program", {}, "", 60'000, TOSChildOutcome::ckNotStarted, ENOENT, "",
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
  struct sigaction Ignore {}, OldPipe {};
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

}  // namespace
