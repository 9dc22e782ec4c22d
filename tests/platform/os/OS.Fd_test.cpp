#include "OS.Fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

bool IsOpen(int Fd) { return ::fcntl(Fd, F_GETFD) != -1; }

TEST(OSFd, TheGuardClosesOnceAndHandsOnOwnership) {
  int P[2];
  ASSERT_EQ(::pipe(P), 0);
  ::close(P[1]);
  {
    TOSFd A(P[0]);
    TOSFd B(std::move(A));
    EXPECT_FALSE(A.Valid());
    EXPECT_EQ(B.Get(), P[0]);
    TOSFd C;
    C = std::move(B);
    EXPECT_TRUE(IsOpen(P[0]));
  }
  EXPECT_FALSE(IsOpen(P[0]));

  ASSERT_EQ(::pipe(P), 0);
  {
    TOSFd R(P[0]), W(P[1]);
    EXPECT_EQ(W.Close(), 0);
    EXPECT_FALSE(W.Valid());
    EXPECT_EQ(W.Close(), 0);  // an empty guard closes nothing
    const int Raw = R.Release();
    EXPECT_EQ(Raw, P[0]);
    R.Reset(Raw);  // taken back
  }
  EXPECT_FALSE(IsOpen(P[0]));
  EXPECT_FALSE(IsOpen(P[1]));
}

// A signal handler without SA_RESTART makes a blocked read or write fail with EINTR.
void OnAlarm(int) {}

TEST(OSFd, WholeReadsAndWritesSurviveSignalsAndShortTransfers) {
  struct sigaction Sa {
  }, Old{};
  Sa.sa_handler = OnAlarm;
  sigemptyset(&Sa.sa_mask);
  Sa.sa_flags = 0;
  ASSERT_EQ(::sigaction(SIGUSR1, &Sa, &Old), 0);

  int P[2];
  ASSERT_EQ(::pipe(P), 0);
  TOSFd R(P[0]), W(P[1]);
  // Far more than a pipe holds: the writer blocks, is interrupted and writes in pieces.
  std::string Data(4 << 20, '\0');
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<char>(I * 7 + I / 4096);
  const pthread_t Self = pthread_self();
  std::string Got;
  std::thread Reader([&] {
    char Buf[1000];
    for (int I = 0; I < 20; ++I) {
      ::pthread_kill(Self, SIGUSR1);
      const ssize_t N = OSReadAll(R.Get(), Buf, sizeof(Buf));
      ASSERT_EQ(N, static_cast<ssize_t>(sizeof(Buf)));
      Got.append(Buf, sizeof(Buf));
    }
    std::string Rest;
    ASSERT_TRUE(OSReadToEnd(R.Get(), Rest));
    Got += Rest;
  });
  EXPECT_TRUE(OSWriteAll(W.Get(), Data.data(), Data.size()));
  W.Reset();
  Reader.join();
  EXPECT_TRUE(Got == Data);
  ::sigaction(SIGUSR1, &Old, nullptr);

  // Reading past the end gives what there is; errors come back with errno.
  ASSERT_EQ(::pipe(P), 0);
  TOSFd R2(P[0]), W2(P[1]);
  ASSERT_TRUE(OSWriteAll(W2.Get(), "abc", 3));
  W2.Reset();
  char Buf[10];
  EXPECT_EQ(OSReadAll(R2.Get(), Buf, sizeof(Buf)), 3);
  EXPECT_EQ(OSReadAll(R2.Get(), Buf, sizeof(Buf)), 0);
  errno = 0;
  EXPECT_FALSE(OSWriteAll(R2.Get(), "x", 1));
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(OSReadSome(-1, Buf, 1), -1);
}

// A poll interrupted by signals goes on waiting: an unlimited wait ends only when the
// descriptor is readable, a timed one only when its whole time is up.
TEST(OSFd, PollSurvivesSignalsAndKeepsItsTime) {
  struct sigaction Sa {
  }, Old{};
  Sa.sa_handler = OnAlarm;
  sigemptyset(&Sa.sa_mask);
  Sa.sa_flags = 0;  // no restart: every signal interrupts the poll
  ASSERT_EQ(::sigaction(SIGUSR1, &Sa, &Old), 0);
  int P[2];
  ASSERT_EQ(::pipe(P), 0);
  TOSFd R(P[0]), W(P[1]);
  const pthread_t Self = pthread_self();
  std::atomic<bool> Stop{false}, Write{false};
  std::thread Kicker([&] {
    // Signals come every few milliseconds; the byte only after twenty more of them.
    for (int Armed = 0; !Stop;) {
      ::pthread_kill(Self, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      if (Write && ++Armed == 20) {
        ASSERT_TRUE(OSWriteAll(W.Get(), "x", 1));
      }
    }
  });

  using Clock = std::chrono::steady_clock;
  pollfd Pf{R.Get(), POLLIN, 0};
  const auto Start = Clock::now();
  EXPECT_EQ(OSPoll(&Pf, 1, 120), 0);
  EXPECT_GE(Clock::now() - Start, std::chrono::milliseconds(120));

  Write = true;
  Pf.revents = 0;
  EXPECT_EQ(OSPoll(&Pf, 1, -1), 1);
  EXPECT_TRUE(Pf.revents & POLLIN);
  Stop = true;
  Kicker.join();
  ::sigaction(SIGUSR1, &Old, nullptr);
}

TEST(OSFd, PositionedReadsLeaveTheFilePosition) {
  char Name[] = "/tmp/lmr-osfd-XXXXXX";
  TOSFd F(::mkstemp(Name));
  ASSERT_TRUE(F);
  ::unlink(Name);
  ASSERT_TRUE(OSWriteAll(F.Get(), "0123456789", 10));
  ASSERT_EQ(::lseek(F.Get(), 3, SEEK_SET), 3);
  struct Case {
    off_t Offset;
    size_t Len;
    ssize_t Got;
    const char* Bytes;
  };
  const Case Cases[] = {{0, 4, 4, "0123"}, {6, 4, 4, "6789"}, {8, 4, 2, "89"}, {10, 4, 0, ""}, {20, 4, 0, ""}};
  for (const Case& C : Cases) {
    char Buf[8] = {};
    EXPECT_EQ(OSPreadAll(F.Get(), Buf, C.Len, C.Offset), C.Got) << C.Offset;
    EXPECT_EQ(std::string(Buf, size_t(std::max<ssize_t>(C.Got, 0))), C.Bytes) << C.Offset;
  }
  EXPECT_EQ(::lseek(F.Get(), 0, SEEK_CUR), 3);
  char Buf[4];
  errno = 0;
  EXPECT_EQ(OSPreadAll(-1, Buf, 4, 0), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(OSPreadAll(F.Get(), Buf, 4, -1), -1);
  EXPECT_EQ(errno, EINVAL);
}

}  // namespace
