#include "KV.SQLBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "KV.FileUtils.h"
#include "KV.SQLDB.h"
#include "System.Clock.h"
#include "TestReadOnly.h"
#include "TestRoot.h"

namespace {

// A database whose folder cannot be written: the transaction lock file beside it can never
// be created, so the begin fails at once instead of waiting for a holder that does not exist.
TEST(SQLBaseTranMutex, ABeginInAReadOnlyFolderFailsWithinASecond) {
  const std::string dir = lmrtest::MakeTempDir("rodb");
  const String file = UTF8ToUTF16(dir + "/songs.db");
  {
    TkvSQLDB db(file, false, u"");
    db.ExecSQL(u"CREATE TABLE song (x INT32)");
  }
  lmrtest::TReadOnlyFolder ro(dir);
  if (!ro.Active()) GTEST_SKIP() << "no read-only folder here";
  TkvSQLDB db(file, false, u"");
  EXPECT_EQ(db.ExecSQLResultInt(u"SELECT count(*) FROM song"), 0);  // reading still works
  const auto start = std::chrono::steady_clock::now();
  TTestClock clock;
  const uint64_t clockStart = clock.Now();
  try {
    db.BeginTransactionImmediate();
    ADD_FAILURE() << "the begin passed";
  } catch (const ESQLException& e) {
    const String expected = u"Cannot begin a transaction: the lock file \"" + UTF8ToUTF16(dir) +
                            u"/kvTranMutex.lck\" cannot be created. " + SysErrorMessage(ro.ExpectedError());
    EXPECT_EQ(e.Message(), expected);
  }
  EXPECT_LE(clock.Now() - clockStart, 1000u + 499u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));  // no real waiting
  EXPECT_EQ(db.TransCount(), 0);
  // The connection is not left half inside a transaction: a later begin fails the same way.
  EXPECT_THROW(db.BeginTransactionImmediate(), ESQLException);
}

// While another connection holds the lock file, the begin waits for it (here: until the
// holder lets go), however long that takes on the clock.
TEST(SQLBaseTranMutex, ABeginWaitsForAHolderOfTheLockFile) {
  const std::string dir = lmrtest::MakeTempDir("helddb");
  const String file = UTF8ToUTF16(dir + "/songs.db");
  TkvSQLDB db(file, false, u"");
  db.ExecSQL(u"CREATE TABLE song (x INT32)");
  TkvLockFileInfo holder;
  ASSERT_TRUE(CreateLockFile(UTF8ToUTF16(dir + "/kvTranMutex.lck"), holder, 0));
  int pauses = 0;
  {
    // An hour on the clock passes before the holder lets go.
    uint64_t now = 0;
    TClockOverride clock([&] { return now; },
                         [&](uint32_t ms) {
                           now += ms;
                           if (now > 3600 * 1000 && holder.Locked) CloseLockFile(holder);
                           ++pauses;
                         });
    db.BeginTransactionImmediate();
  }
  EXPECT_GT(pauses, 3600 * 1000 / 499);
  EXPECT_EQ(db.TransCount(), 1);
  db.ExecSQL(u"INSERT INTO song VALUES (1)");
  db.Commit();
  EXPECT_EQ(db.ExecSQLResultInt(u"SELECT count(*) FROM song"), 1);
}

// Savepoints through ExecSQL inside an open immediate transaction: one rolled back to undoes
// only its own writes, also after a nested writer rolled its own level back (which only
// counts), and the transaction commits the rest.
TEST(SQLBaseSavepoints, ARolledBackSavepointUndoesOnlyItsWritesAndTheTransactionCommitsTheRest) {
  const std::string dir = lmrtest::MakeTempDir("savepointdb");
  const String file = UTF8ToUTF16(dir + "/main.db");
  TkvSQLDB db(file, false, u"");
  db.ExecSQL(u"CREATE TABLE item (x INTEGER)");
  db.BeginTransactionImmediate();
  db.ExecSQL(u"INSERT INTO item VALUES (1)");
  db.ExecSQL(u"SAVEPOINT copy");
  db.ExecSQL(u"INSERT INTO item VALUES (2)");
  db.ExecSQL(u"RELEASE copy");
  db.ExecSQL(u"SAVEPOINT copy");
  db.ExecSQL(u"DELETE FROM item WHERE x=1");
  db.BeginTransactionImmediate();  // a nested writer that fails
  db.ExecSQL(u"INSERT INTO item VALUES (3)");
  db.Rollback();
  EXPECT_EQ(db.TransCount(), 1);
  db.ExecSQL(u"ROLLBACK TO copy");
  db.ExecSQL(u"RELEASE copy");
  EXPECT_EQ(db.TransCount(), 1);
  db.Commit();
  TkvSQLDB other(file, false, u"");
  EXPECT_EQ(other.ExecSQLResultString(u"SELECT group_concat(x) FROM (SELECT x FROM item ORDER BY x)"), u"1,2");
}

}  // namespace
