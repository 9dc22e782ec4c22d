// The power service on real buses: a private dbus-daemon stands for the session bus with a test
// screen saver on it, a second one for the system bus with a test logind. Showing inhibits the
// screen saver (its cookie given back on hide) and holds logind's inhibitor descriptor until
// hide; no bus, a missing service or an ill-typed reply writes one log line and inhibits
// nothing.
#include "OS.Power.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestRoot.h"

extern char** environ;

namespace {

// A bus daemon of the test's own, listening on a socket in a fresh folder; Address() is ""
// when it did not start.
class TPrivateBus {
 public:
  TPrivateBus() {
    const std::string Dir = lmrtest::MakeTempDir("bus");
    int Out[2];
    if (pipe(Out) != 0) return;
    std::string Exe = "dbus-daemon", Session = "--session", NoFork = "--nofork", Print = "--print-address=1",
                Address = "--address=unix:path=" + Dir + "/bus";
    char* Argv[] = {Exe.data(), Session.data(), NoFork.data(), Print.data(), Address.data(), nullptr};
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
    posix_spawn_file_actions_addclose(&Actions, Out[0]);
    if (posix_spawnp(&FPid, "dbus-daemon", &Actions, nullptr, Argv, environ) != 0) FPid = 0;
    posix_spawn_file_actions_destroy(&Actions);
    close(Out[1]);
    // The daemon prints its address once it listens.
    std::string Line;
    pollfd P{Out[0], POLLIN, 0};
    char C = 0;
    while (FPid && poll(&P, 1, 20000) == 1 && read(Out[0], &C, 1) == 1 && C != '\n') Line += C;
    close(Out[0]);
    FAddress = Line;
  }
  ~TPrivateBus() {
    if (!FPid) return;
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
  TPrivateBus(const TPrivateBus&) = delete;
  TPrivateBus& operator=(const TPrivateBus&) = delete;
  const std::string& Address() const { return FAddress; }

 private:
  pid_t FPid = 0;
  std::string FAddress;
};

// A service on a bus, answering on its own thread: the screen saver (Inhibit, UnInhibit) or
// logind's manager (Inhibit giving a descriptor). With IllTyped its Inhibit answers a string.
class TTestService {
 public:
  enum TKind { ScreenSaver, Login };
  TTestService(const std::string& Address, TKind Kind, bool IllTyped) : FKind(Kind), FIllTyped(IllTyped) {
    int R = sd_bus_new(&FBus);
    if (R >= 0) R = sd_bus_set_address(FBus, Address.c_str());
    if (R >= 0) R = sd_bus_set_bus_client(FBus, 1);
    if (R >= 0) R = sd_bus_start(FBus);
    const bool Saver = Kind == ScreenSaver;
    if (R >= 0)
      R = sd_bus_add_object_vtable(FBus, nullptr, Saver ? "/org/freedesktop/ScreenSaver" : "/org/freedesktop/login1",
                                   Saver ? "org.freedesktop.ScreenSaver" : "org.freedesktop.login1.Manager",
                                   Saver ? SaverTable(IllTyped) : LoginTable(IllTyped), this);
    if (R >= 0)
      R = sd_bus_request_name(FBus, Saver ? "org.freedesktop.ScreenSaver" : "org.freedesktop.login1", 0);
    FReady = R >= 0;
    if (FReady) FThread = std::thread([this] { Run(); });
  }
  ~TTestService() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    sd_bus_flush_close_unref(FBus);
    for (int Fd : FHeld) close(Fd);
  }
  bool Ready() const { return FReady; }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> L(FLock);
    return FCalls;
  }
  // The service's end of the inhibitor it handed out last: hung up once the client closed its end.
  bool InhibitorReleased(int TimeoutMs = 5000) {
    int Fd;
    {
      std::lock_guard<std::mutex> L(FLock);
      if (FHeld.empty()) return false;
      Fd = FHeld.back();
    }
    // Hung up, or at the end of the pipe: every write end is closed (the bus daemon's copy too).
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
      const int Left = int(std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now())
                               .count());
      pollfd P{Fd, POLLIN, 0};
      const int R = poll(&P, 1, std::max(Left, 0));
      if (R < 0 && errno == EINTR) continue;
      if (R <= 0) return false;
      char C;
      if ((P.revents & POLLHUP) || read(Fd, &C, 1) == 0) return true;
      if (Left <= 0) return false;
    }
  }

 private:
  void Run() {
    while (!FStop) {
      const int R = sd_bus_process(FBus, nullptr);
      if (R < 0) break;
      if (R == 0) sd_bus_wait(FBus, 20000);
    }
  }
  void Record(const std::string& Call) {
    std::lock_guard<std::mutex> L(FLock);
    FCalls.push_back(Call);
  }
  static int SaverInhibit(sd_bus_message* M, void* Self, sd_bus_error*) {
    auto* S = static_cast<TTestService*>(Self);
    const char *App = nullptr, *Reason = nullptr;
    if (sd_bus_message_read(M, "ss", &App, &Reason) < 0) return -EINVAL;
    S->Record(std::string("Inhibit ") + App + " / " + Reason);
    if (S->FIllTyped) return sd_bus_reply_method_return(M, "s", "not a cookie");
    return sd_bus_reply_method_return(M, "u", uint32_t(42));
  }
  static int SaverUnInhibit(sd_bus_message* M, void* Self, sd_bus_error*) {
    uint32_t Cookie = 0;
    if (sd_bus_message_read(M, "u", &Cookie) < 0) return -EINVAL;
    static_cast<TTestService*>(Self)->Record("UnInhibit " + std::to_string(Cookie));
    return sd_bus_reply_method_return(M, "");
  }
  static int LoginInhibit(sd_bus_message* M, void* Self, sd_bus_error*) {
    auto* S = static_cast<TTestService*>(Self);
    const char *What = nullptr, *Who = nullptr, *Why = nullptr, *Mode = nullptr;
    if (sd_bus_message_read(M, "ssss", &What, &Who, &Why, &Mode) < 0) return -EINVAL;
    S->Record(std::string("Inhibit ") + What + " / " + Who + " / " + Mode);
    if (S->FIllTyped) return sd_bus_reply_method_return(M, "u", uint32_t(7));
    int Fds[2];
    if (pipe2(Fds, O_CLOEXEC) != 0) return -errno;
    {
      // Kept before the reply goes: the client may look at it as soon as it has the reply.
      std::lock_guard<std::mutex> L(S->FLock);
      S->FHeld.push_back(Fds[0]);
    }
    const int R = sd_bus_reply_method_return(M, "h", Fds[1]);
    close(Fds[1]);
    return R;
  }
  // The ill-typed services declare the reply they send (the bus library sends no other).
  static const sd_bus_vtable* SaverTable(bool IllTyped) {
    static const sd_bus_vtable T[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ss", "u", SaverInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("UnInhibit", "u", "", SaverUnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    static const sd_bus_vtable Ill[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ss", "s", SaverInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("UnInhibit", "u", "", SaverUnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    return IllTyped ? Ill : T;
  }
  static const sd_bus_vtable* LoginTable(bool IllTyped) {
    static const sd_bus_vtable T[] = {
        SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Inhibit", "ssss", "h", LoginInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    static const sd_bus_vtable Ill[] = {
        SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Inhibit", "ssss", "u", LoginInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    return IllTyped ? Ill : T;
  }

  TKind FKind;
  bool FIllTyped;
  sd_bus* FBus = nullptr;
  bool FReady = false;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  std::mutex FLock;  // guards FCalls, FHeld
  std::vector<std::string> FCalls;
  std::vector<int> FHeld;
};

class OSPower : public ::testing::Test {
 protected:
  void SetUp() override {
    OSSetPowerLogSink([this](const String& Line) {
      std::lock_guard<std::mutex> L(Lock);
      Lines.push_back(UTF16ToUTF8(Line));
    });
  }
  void TearDown() override { OSSetPowerLogSink(nullptr); }
  std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> L(Lock);
    return Lines;
  }
  std::mutex Lock;  // guards Lines
  std::vector<std::string> Lines;
};

TEST_F(OSPower, ShowingInhibitsTheScreenSaverAndSleepUntilHidden) {
  TPrivateBus Session, System;
  ASSERT_FALSE(Session.Address().empty()) << "dbus-daemon did not start";
  ASSERT_FALSE(System.Address().empty()) << "dbus-daemon did not start";
  TTestService Saver(Session.Address(), TTestService::ScreenSaver, false);
  TTestService Login(System.Address(), TTestService::Login, false);
  ASSERT_TRUE(Saver.Ready());
  ASSERT_TRUE(Login.Ready());

  TOSSdBusPower Power(Session.Address(), System.Address());
  Power.SetKeepAwake(true);
  EXPECT_TRUE(Power.KeepAwake());
  EXPECT_TRUE(Power.ScreenSaverInhibited());
  EXPECT_TRUE(Power.SleepInhibited());
  EXPECT_EQ(Saver.Calls(), std::vector<std::string>{"Inhibit Lumorascene / Live output is showing"});
  EXPECT_EQ(Login.Calls(), std::vector<std::string>{"Inhibit idle:sleep / Lumorascene / block"});
  // Showing again asks nothing more.
  Power.SetKeepAwake(true);
  EXPECT_EQ(Saver.Calls().size(), 1u);
  // The inhibitor is held while the output shows: the service's end is not hung up.
  EXPECT_FALSE(Login.InhibitorReleased(0));

  Power.SetKeepAwake(false);
  EXPECT_FALSE(Power.KeepAwake());
  EXPECT_FALSE(Power.ScreenSaverInhibited());
  EXPECT_FALSE(Power.SleepInhibited());
  EXPECT_EQ(Saver.Calls(),
            (std::vector<std::string>{"Inhibit Lumorascene / Live output is showing", "UnInhibit 42"}));
  EXPECT_TRUE(Login.InhibitorReleased());
  EXPECT_TRUE(LogLines().empty());
}

struct TFailCase {
  const char* Name;
  bool SessionBus, SaverService, SystemBus, LoginService, IllTyped;
  const char* SaverError;
  const char* SleepError;
};

TEST_F(OSPower, NoBusNoServiceOrAnIllTypedReplyLogsOneLineAndInhibitsNothing) {
  const TFailCase Cases[] = {
      {"no bus at all", false, false, false, false, false, "no session bus", "no system bus"},
      {"buses without the services", true, false, true, false, false, "ServiceUnknown", "ServiceUnknown"},
      {"ill-typed replies", true, true, true, true, true, "unexpected reply s", "unexpected reply u"},
  };
  for (const TFailCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    {
      std::lock_guard<std::mutex> L(Lock);
      Lines.clear();
    }
    std::unique_ptr<TPrivateBus> Session, System;
    std::unique_ptr<TTestService> Saver, Login;
    std::string SessionAddress = "unix:path=" + lmrtest::MakeTempDir("nobus") + "/none";
    std::string SystemAddress = SessionAddress;
    if (C.SessionBus) {
      Session = std::make_unique<TPrivateBus>();
      ASSERT_FALSE(Session->Address().empty());
      SessionAddress = Session->Address();
      if (C.SaverService) Saver = std::make_unique<TTestService>(SessionAddress, TTestService::ScreenSaver, C.IllTyped);
    }
    if (C.SystemBus) {
      System = std::make_unique<TPrivateBus>();
      ASSERT_FALSE(System->Address().empty());
      SystemAddress = System->Address();
      if (C.LoginService) Login = std::make_unique<TTestService>(SystemAddress, TTestService::Login, C.IllTyped);
    }
    TOSSdBusPower Power(SessionAddress, SystemAddress);
    Power.SetKeepAwake(true);
    EXPECT_TRUE(Power.KeepAwake());
    EXPECT_FALSE(Power.ScreenSaverInhibited());
    EXPECT_FALSE(Power.SleepInhibited());
    const std::vector<std::string> L = LogLines();
    ASSERT_EQ(L.size(), 1u);
    EXPECT_EQ(L[0].rfind("Keep awake: ", 0), 0u) << L[0];
    EXPECT_NE(L[0].find(C.SaverError), std::string::npos) << L[0];
    EXPECT_NE(L[0].find(C.SleepError), std::string::npos) << L[0];
    Power.SetKeepAwake(false);
    EXPECT_EQ(LogLines().size(), 1u);
    // Nothing was held, so nothing is given back.
    if (Saver) {
      EXPECT_EQ(Saver->Calls().size(), 1u);
    }
  }
}

}  // namespace
