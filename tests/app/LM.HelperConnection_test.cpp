#include "LM.HelperConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "HelperConnectionFixture.h"
#include "KV.Globals.h"
#include "KV.LogList.h"
#include "LM.Database.h"
#include "OS.Pipe.h"

namespace {

using namespace std::chrono_literals;
using lmrtest::HelperConnectionFixture;
using lmrtest::TPosted;
using lmrtest::WaitUntil;

class HelperConnection : public HelperConnectionFixture {};

// A data change with no helper running starts the helper (with its one argument) and is
// delivered within four attempts to a helper that was just started: two unanswered attempts
// are retried, four are the end. A running helper gets one attempt.
TEST_F(HelperConnection, DataChangedStartsTheHelperAndRetriesOnlyAfterAStart) {
  const struct {
    const char* Name;
    std::string Config;
    bool Delivered;
    int Dropped;
  } Cases[] = {
      {"answered at once", "", true, 0},
      {"two attempts unanswered", "drop 1 2", true, 2},
      {"server up late (the connect waits)", "delay 400", true, 0},
      {"four attempts unanswered", "drop 1 2 3 4", false, 4},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    Configure(K.Config);
    ASSERT_FALSE(TkvHelperConnection::HelperRunning());
    Connection->DataChanged(u"Default", ptSong, 42);
    ASSERT_TRUE(WaitUntil([] { return CountRecorded("started ") == 1; }));
    TThreadPool::Default().WaitForIdle();
    EXPECT_EQ(Recorded("1 Default 6 42"), K.Delivered);
    EXPECT_EQ(CountRecorded("dropped "), K.Dropped);
    EXPECT_EQ(Record()[0].substr(Record()[0].rfind(' ') + 1), "AUTO");
    TearDown();
    SetUp();
  }

  // The helper runs: one attempt, not retried when unanswered.
  Connection->DataChanged(u"Default", ptNone, 0);
  ASSERT_TRUE(WaitUntil([] { return Recorded("1 Default 0 0"); }));
  Configure("drop 2");
  Connection->DataChanged(u"Other", ptTheme, 7);
  TThreadPool::Default().WaitForIdle();
  EXPECT_EQ(CountRecorded("started "), 1);
  EXPECT_TRUE(Recorded("dropped 2"));
  EXPECT_FALSE(Recorded("1 Other 11 7"));
  EXPECT_EQ(CountRecorded("dropped "), 1);
}

// Closing asks a running helper to exit, and the helper, ended, leaves no zombie; with no
// helper it starts nothing. Showing sends message 1 and nothing else.
TEST_F(HelperConnection, CloseAndShowSendTheirMessagesOnly) {
  Connection->CloseHelper();
  TThreadPool::Default().WaitForIdle();
  EXPECT_TRUE(Record().empty());
  EXPECT_FALSE(TkvHelperConnection::HelperRunning());

  ASSERT_TRUE(Connection->CreateHelper());
  ASSERT_TRUE(WaitUntil([] { return TkvHelperConnection::HelperRunning(); }));
  // Running: no second start.
  EXPECT_TRUE(Connection->CreateHelper());
  Connection->ShowHelper();
  ASSERT_TRUE(WaitUntil([] { return Recorded("2 1 0"); }));
  Connection->CloseHelper();
  ASSERT_TRUE(WaitUntil([] { return Recorded("2 2 0"); }));
  const std::vector<pid_t> Pids = StartedPids();
  ASSERT_EQ(Pids.size(), 1u);
  EXPECT_TRUE(WaitUntil([&] { return Gone(Pids[0]); }, 30s));
  EXPECT_FALSE(TkvHelperConnection::HelperRunning());
  std::vector<std::string> Requests;
  for (const std::string& L : Record())
    if (L[0] == '1' || L[0] == '2') Requests.push_back(L);
  EXPECT_EQ(Requests, (std::vector<std::string>{"2 1 0", "2 2 0"}));
}

// What the server of "LMR_PIPE_8" does with each request: the logs, the posted messages and
// the pending file; types 2 and 3 are dropped while there is no target; every request taken
// is answered 1, and one without its keys is refused, logged and unanswered.
TEST_F(HelperConnection, ServerHandlesEachRequestType) {
  std::mutex LogLock;
  std::vector<std::string> PipeLog;
  const TOSPipeLogSink Old = OSSetPipeLogSink([&](const String& L) {
    std::lock_guard<std::mutex> G(LogLock);
    PipeLog.push_back(UTF16ToUTF8(L));
  });
  SetPendingOpenFile(u"");
  auto Send = [](std::initializer_list<std::pair<const char16_t*, String>> Texts,
                 std::initializer_list<std::pair<const char16_t*, int32_t>> Numbers, int32_t& Result) {
    TOSPipeRecord Q, A;
    for (const auto& [N, V] : Numbers) Q.SetInteger(N, V);
    for (const auto& [N, V] : Texts) Q.SetString(N, V);
    const bool Ok = OSPipeSend(cMainPipeName, Q, A, 2500, 2000);
    Result = A.Integer(u"Result", -1);
    return Ok;
  };
  int32_t Result = 0;

  // Before any target: answered, nothing posted, no file taken.
  EXPECT_TRUE(Send({{u"CommandLineFile", u"/tmp/early.lmsx"}}, {{u"RequestType", 3}}, Result));
  EXPECT_EQ(Result, 1);
  EXPECT_TRUE(Send({}, {{u"RequestType", 2}, {u"MessageID", 4}, {u"MessageValue", 0}}, Result));
  EXPECT_EQ(TakePendingOpenFile(), u"");

  Connection->SetTargetHandle(Target);
  const struct {
    const char* Name;
    std::vector<std::pair<const char16_t*, String>> Texts;
    std::vector<std::pair<const char16_t*, int32_t>> Numbers;
    bool Answered;
    std::vector<TPosted> Posted;
    String PendingFile;
    String TroubleshootingTail;  // the newest entry's text, when it must be new
    String PowerPointText;
  } Cases[] = {
      {"message",
       {},
       {{u"RequestType", 2}, {u"MessageID", 4}, {u"MessageValue", 17}},
       true,
       {{36901, 4, 17}},
       u"",
       u"",
       u""},
      {"file",
       {{u"CommandLineFile", u"/tmp/Psalm 23.lmsx"}},
       {{u"RequestType", 3}},
       true,
       {{36926, 0, 0}},
       u"/tmp/Psalm 23.lmsx",
       u"",
       u""},
      {"empty file", {{u"CommandLineFile", u""}}, {{u"RequestType", 3}}, true, {{36926, 0, 0}}, u"", u"", u""},
      {"helper log", {{u"HelperLog", u"job done"}}, {{u"RequestType", 5}}, true, {}, u"", u"Helper: job done", u""},
      {"empty helper log", {{u"HelperLog", u""}}, {{u"RequestType", 5}}, true, {}, u"", u"", u""},
      {"PowerPoint log",
       {{u"PPTLog", u"slide show ready"}},
       {{u"RequestType", 4}},
       true,
       {},
       u"",
       u"",
       u"slide show ready"},
      {"unknown type", {}, {{u"RequestType", 99}}, true, {}, u"", u"", u""},
      {"no type", {{u"HelperLog", u"x"}}, {}, false, {}, u"", u"", u""},
      {"file without its key", {}, {{u"RequestType", 3}}, false, {}, u"", u"", u""},
      {"message without its value", {}, {{u"RequestType", 2}, {u"MessageID", 4}}, false, {}, u"", u"", u""},
      {"log of the wrong type", {}, {{u"RequestType", 5}, {u"HelperLog", 3}}, false, {}, u"", u"", u""},
  };
  for (const auto& K : Cases) {
    SCOPED_TRACE(K.Name);
    const String LogBefore = TroubleshootingLog().GetText();
    const String PPTBefore = PowerPointLog().GetText();
    TOSPipeRecord Q, A;
    for (const auto& [N, V] : K.Numbers) Q.SetInteger(N, V);
    for (const auto& [N, V] : K.Texts) Q.SetString(N, V);
    EXPECT_EQ(OSPipeSend(cMainPipeName, Q, A, 2500, K.Answered ? 5000 : 300), K.Answered);
    if (K.Answered) {
      EXPECT_EQ(A.Integer(u"Result"), 1);
      EXPECT_EQ(A.Count(), 1);
    }
    if (!K.Posted.empty()) {
      EXPECT_TRUE(lmrtest::PumpUntil([&] {
        std::lock_guard<std::mutex> G(PostedLock);
        return !Posted.empty();
      }));
    }
    CheckSynchronize(10);
    EXPECT_EQ(TakePosted(), K.Posted);
    EXPECT_EQ(TakePendingOpenFile(), K.PendingFile);
    const String LogAfter = TroubleshootingLog().GetText();
    if (K.TroubleshootingTail.empty())
      EXPECT_EQ(LogAfter, LogBefore);
    else
      EXPECT_EQ(LogAfter.substr(LogAfter.size() - K.TroubleshootingTail.size()), K.TroubleshootingTail);
    if (K.PowerPointText.empty())
      EXPECT_EQ(PowerPointLog().GetText(), PPTBefore);
    else
      EXPECT_NE(PowerPointLog().GetText().find(K.PowerPointText), String::npos);
    if (!K.Answered) {
      std::lock_guard<std::mutex> G(LogLock);
      ASSERT_FALSE(PipeLog.empty());
      EXPECT_NE(PipeLog.back().find("refused a request"), std::string::npos) << PipeLog.back();
    }
  }
  OSSetPipeLogSink(Old);
}

}  // namespace
