// The clock and a token set read from several threads, as text is prepared on worker threads,
// while the main thread saves the week and reloads it after another writer's change.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KV.MsgHandler.h"
#include "KV.SQLDB.h"
#include "LM.Clock.h"
#include "LM.Database.h"
#include "LM.TokenData.h"
#include "System.DateUtils.h"
#include "TestRoot.h"
#include "TestWait.h"

namespace {

using lmrtest::PumpUntil;

int32_t Count(TlmClock& Clock) {
  const auto n = static_cast<int32_t>(Clock.LockServiceIntervals().size());
  Clock.UnLockServiceIntervals();
  return n;
}

TEST(LmClockThreads, ReadersNeverSeeTheWeekHalfReplaced) {
  const String File = UTF8ToUTF16(lmrtest::MakeTempDir("clock")) + u"/ServiceIntervals.db";
  ASSERT_TRUE(TlmDatabase::CreateProfileDB(6, File));
  TkvSQLDB Other(File, false, String());
  Other.AddRevisionTableToUpdate(u"interval", 0);
  TlmClock Clock;
  Clock.ConnectToServiceIntervals(File);
  ASSERT_TRUE(
      Clock.AddServiceInterval(EncodeDateTime(2000, 1, 16, 10, 0, 0, 0), EncodeDateTime(2000, 1, 16, 11, 0, 0, 0)));
  Clock.SaveServiceIntervals();

  TkvTokenData Set;
  TkvTokenItem auto_;
  auto_.UID = u"SERVICE";
  auto_.TokenType = ttServiceAuto;
  auto_.Format = u"hh:nn:ss";
  Set.AddUpdate(auto_);

  std::atomic<bool> stop{false};
  std::atomic<int32_t> bad{0}, reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        bool expired = false;
        if (Clock.GetCountDownAuto(u"hh:nn:ss", 0, false, expired) == u"!") ++bad;
        Clock.Now();
        Set.CheckResourceChanged(u"R");
        ++reads;
      }
    });
  }
  for (int round = 0; round < 4; ++round) {
    // The options page's way of saving: cleared and refilled under the lock.
    Clock.LockServiceIntervals();
    Clock.ClearServiceIntervals();
    for (int k = 0; k <= round % 3; ++k)
      Clock.AddServiceInterval(EncodeDateTime(2000, 1, 10 + k, 9, 0, 0, 0),
                               EncodeDateTime(2000, 1, 10 + k, 10, 0, 0, 0));
    Clock.SaveServiceIntervals();
    Clock.UnLockServiceIntervals();
    // Another writer adds a Sunday service: the clock reloads on the main thread.
    const int32_t before = Count(Clock);
    Other.ExecSQL(
        Format(u"INSERT INTO interval (start_time, end_time, start_time_fixed, end_time_fixed) VALUES (%d, %d, %d, %d)",
               {DateTimeToSQLTimeUTC(EncodeDateTime(2000, 1, 16, 18, 0, 0, 0)),
                DateTimeToSQLTimeUTC(EncodeDateTime(2000, 1, 16, 19, 0, 0, 0)),
                DateTimeToSQLTime(EncodeDateTime(2000, 1, 16, 18, 0, 0, 0)),
                DateTimeToSQLTime(EncodeDateTime(2000, 1, 16, 19, 0, 0, 0))}));
    EXPECT_TRUE(PumpUntil([&] { return Count(Clock) == before + 1; }));
  }
  EXPECT_TRUE(PumpUntil([&] { return reads.load() > 100; }));
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  Clock.DisconnectFromServiceIntervals();
  PumpUntil([] { return TkvMsgHandler::QueuedCount() == 0; });
}

}  // namespace
