// The helper connection's tests: a connection of the test's own (its server on "LMR_PIPE_8"),
// the recording helper program as the program folder's helper, its record, a message handle
// that collects what the server posts, and the end of every helper the test started.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "KV.MsgHandler.h"
#include "LM.HelperConnection.h"
#include "OS.Process.h"
#include "System.Threading.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace lmrtest {

struct TPosted {
  int64_t Msg, W, L;
  bool operator==(const TPosted&) const = default;
};

class HelperConnectionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(RecordPath().c_str());
    std::remove(ConfigPath().c_str());
    OSSetProgramFolder(UTF8ToUTF16(LMR_RECORDING_HELPER_DIR));
    Connection = std::make_unique<TkvHelperConnection>();
    ASSERT_TRUE(Connection->Serving());
    Target = TkvMsgHandler::CreateMsgHandle([this](const Ref<IkvMsgHandleMsg>& M) {
      std::lock_guard<std::mutex> L(PostedLock);
      Posted.push_back({M->Msg(), M->wParam(), M->lParam()});
    });
  }
  void TearDown() override {
    // Every send task has run; every helper this test started ends.
    TThreadPool::Default().WaitForIdle();
    for (pid_t Pid : StartedPids()) ::kill(Pid, SIGKILL);
    EXPECT_TRUE(WaitUntil([] { return !TkvHelperConnection::HelperRunning(); }));
    TkvMsgHandler::RemoveHandle(Target);
    Connection.reset();
    OSSetProgramFolder(u"");
  }

  static std::string RecordPath() { return TestRoot() + "/helper-record.txt"; }
  static std::string ConfigPath() { return TestRoot() + "/helper-config.txt"; }
  static void Configure(const std::string& Text) { WriteFileBytes(ConfigPath(), Text); }

  // The record's lines.
  static std::vector<std::string> Record() {
    std::vector<std::string> Lines;
    std::istringstream S(ReadFileBytes(RecordPath()));
    for (std::string L; std::getline(S, L);) Lines.push_back(L);
    return Lines;
  }
  static bool Recorded(const std::string& Line) {
    for (const std::string& L : Record())
      if (L == Line) return true;
    return false;
  }
  static int CountRecorded(const std::string& Prefix) {
    int N = 0;
    for (const std::string& L : Record())
      if (L.rfind(Prefix, 0) == 0) ++N;
    return N;
  }
  // The process ids of the "started" lines.
  static std::vector<pid_t> StartedPids() {
    std::vector<pid_t> Pids;
    for (const std::string& L : Record())
      if (L.rfind("started ", 0) == 0 || L.rfind("second ", 0) == 0)
        Pids.push_back(pid_t(std::stol(L.substr(L.find(' ') + 1))));
    return Pids;
  }
  // True when Pid is gone from the process table: ended and reaped, no zombie left.
  static bool Gone(pid_t Pid) { return ::kill(Pid, 0) != 0 && errno == ESRCH; }

  std::vector<TPosted> TakePosted() {
    std::lock_guard<std::mutex> L(PostedLock);
    return std::move(Posted);
  }

  std::unique_ptr<TkvHelperConnection> Connection;
  Ref<IkvMsgHandle> Target;
  std::mutex PostedLock;  // guards Posted
  std::vector<TPosted> Posted;
};

}  // namespace lmrtest
