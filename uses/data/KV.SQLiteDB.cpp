/*
 * Runs SQL for the database base class on one SQLite connection. The direct calls take the
 * database lock, compile the text with Prepare, step it through StepStatement and leave cleanup to
 * TStatementScope, while a TkvSQLiteStatement keeps its compiled form between runs and locks
 * around each use. SQLite calls back into the object during a step to compare text, report changed
 * rows and ask whether to stop. A C++ exception must not cross the engine's C frames, so those
 * callbacks park it in FCallbackError and StepStatement rethrows it once the engine has returned.
 */
#include "KV.SQLiteDB.h"

#include "KV.Thread.h"

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KV.DataSet.h"
#include "KV.Int32List.h"
#include "KV.Int64List.h"
#include "System.Classes.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

using namespace SQLite3;

namespace {

// This pause comes on top of the engine's own wait: with busy_timeout at 1000, a step blocked by a
// file lock can take about a second to report busy, then a second here before the next try.
constexpr uint32_t kBusyStepPause = 1000;  // ms between two steps of a busy statement

void SleepMs(uint32_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

// A random pause of 5 to 14 ms, so that concurrent writers spread their retries.
void BusyBackOff() {
  // One generator per thread needs no lock, and seeding each from random_device keeps threads from
  // pausing in step with each other.
  thread_local std::minstd_rand rng{std::random_device{}()};
  SleepMs(5 + static_cast<uint32_t>(rng() % 10));
}

// Compares the whole declared type, ignoring case, so "VARCHAR(20)" matches nothing and becomes
// dtStr. So does the empty text of an expression column such as count(*), for which SQLite has no
// declared type.
TkvFieldType FieldTypeOfDecl(const String& Decl) {
  const String d = UpperCase(Decl);
  if (d == u"INT8" || d == u"BYTE") return dtByte;
  if (d == u"INT16" || d == u"INT32") return dtInt;
  // INTEGER maps to 64 bits, unlike INT32, because SQLite stores up to 64 bits in such a column
  // and rowids use that range.
  if (d == u"INTEGER" || d == u"INT64") return dtInt64;
  if (d == u"DATETIME") return dtDateTime;
  if (d == u"DOUBLE") return dtNumeric;
  if (d == u"BLOB") return dtBlob;
  if (d == u"INT32A") return dtInt32a;
  if (d == u"INT64A") return dtInt64a;
  if (d == u"JPEG") return dtJPEG;
  if (d == u"BMP") return dtBMP;
  if (d == u"PNG") return dtPNG;
  if (d == u"IMG") return dtIMG;
  if (d == u"BOOLEAN") return dtBoolean;
  if (d == u"RTF") return dtRTF;
  return dtStr;
}

// SQLite answers null where a column has no declared type, which gives an empty string here. The
// text is copied at once because the engine's pointer lasts only until the statement moves on or
// is finalised.
String Text16(const void* P) { return P ? String(static_cast<const char16_t*>(P)) : String(); }

// A stream lent the bytes of a column without copying them.
class TBorrowedStream : public TMemoryStream {
 public:
  // The bytes belong to the statement's current row, so the stream may only be read, and only
  // before the next step. The const_cast is there because SetPointer takes a writable pointer.
  TBorrowedStream(const void* Bytes, int Size) { SetPointer(const_cast<void*>(Bytes), Size); }
};

// Leaves the database lock, finalises the statement and clears the loading flag on exit.
struct TStatementScope {
  // The creator must already hold the lock, since the scope only gives it back. Code that
  // finalises Stmt itself or hands it to another owner must set it to null, or the scope would
  // finalise it a second time.
  TkvSQLBase* DB;
  sqlite3_stmt* Stmt = nullptr;
  TkvDataSet* Loading = nullptr;
  ~TStatementScope() {
    // Finalising comes first so that it still happens under the database lock.
    if (Stmt) sqlite3_finalize(Stmt);
    if (Loading) Loading->SetLoadingData(false);
    DB->UnLock();
  }
};

}  // namespace

TkvSQLiteDB::TkvSQLiteDB(const String& FileName, bool ReadOnly, const String& ICULocaleID, bool Untrusted)
    : TkvSQLBase(FileName) {
  TkvSQLite3Dependecies::CheckForErrors();
  const std::string path = UTF16ToUTF8(FileName);
  // A read-only open needs an existing file, while sqlite3_open creates a missing one. FULLMUTEX
  // makes the engine serialise calls that several threads make on this connection.
  const int rc = ReadOnly ? sqlite3_open_v2(path.c_str(), &FDB, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr)
                          : sqlite3_open(path.c_str(), &FDB);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and it still has to be
    // closed.
    if (FDB) sqlite3_close(FDB);
    FDB = nullptr;
    throw ESQLException(u"Failed to open database: " + FileName);
  }
  try {
    // The collator must exist before the collation is registered, because the compare callbacks
    // use FCollator without testing it.
    FCollator = CreateICUComparer(ICULocaleID, true);
    const std::string name = UTF16ToUTF8(GetCustomCollationIdentifier());
    // The same name is registered for UTF-8 and UTF-16, so the engine can pick the function that
    // fits the stored text. Both registrations, and the hooks below, keep a raw pointer to this
    // object, which must therefore outlive the open connection.
    int r = sqlite3_create_collation(FDB, name.c_str(), SQLITE_UTF8, this, &TkvSQLiteDB::CompareUTF8);
    if (r != SQLITE_OK) throw Exception(u"Unable to create SQLITE_UTF8 collation: " + SQLiteErrorToStr(r));
    r = sqlite3_create_collation(FDB, name.c_str(), SQLITE_UTF16, this, &TkvSQLiteDB::CompareUTF16);
    if (r != SQLITE_OK) throw Exception(u"Unable to create SQLITE_UTF16 collation: " + SQLiteErrorToStr(r));
    if (Untrusted) {
      // Defensive mode refuses SQL that could corrupt the file by ordinary means, such as direct
      // writes to the schema table. Turning trusted_schema off limits which functions and virtual
      // tables the views, triggers and other schema objects of the file may use.
      sqlite3_db_config(FDB, SQLITE_DBCONFIG_DEFENSIVE, 1, static_cast<int*>(nullptr));
      ExecSQLLow(u"PRAGMA trusted_schema=OFF;", nullptr);
    }
    ExecSQLLow(u"PRAGMA foreign_keys=ON;", nullptr);
    ExecSQLLow(u"PRAGMA busy_timeout=1000;", nullptr);
    Lock();
    sqlite3_update_hook(FDB, &TkvSQLiteDB::UpdateHook, this);
    // The engine asks the handler roughly every 1000 virtual machine instructions, which bounds
    // how long a running statement takes to notice an abort.
    sqlite3_progress_handler(FDB, 1000, &TkvSQLiteDB::ProgressHandler, this);
    UnLock();
  } catch (...) {
    // When a constructor throws, its own destructor does not run, so the connection has to be
    // closed here.
    sqlite3_close(FDB);
    FDB = nullptr;
    throw;
  }
}

TkvSQLiteDB::~TkvSQLiteDB() {
  // Before the connection closes: a counter read in progress on the monitor thread ends.
  RemoveAllMonitors();
  if (!FDB) return;
  // The cached statements are finalised before the connection closes.
  {
    // Destroying a cached statement takes the database lock while FStatementsLock is held. Code
    // that holds the database lock must therefore not wait for FStatementsLock, or the two could
    // deadlock. A statement left unfinalised would make sqlite3_close refuse to close the
    // connection.
    std::lock_guard<std::mutex> g(FStatementsLock);
    FStatements.clear();
  }
  Lock();
  // The callbacks go before CloseTransactions, so that work done while closing is neither reported
  // to HandleRowUpdate nor stopped by a thread's abort flag.
  sqlite3_update_hook(FDB, nullptr, nullptr);
  sqlite3_progress_handler(FDB, 0, nullptr, nullptr);
  UnLock();
  CloseTransactions();
  sqlite3_close(FDB);
  FDB = nullptr;
}

// -- Callbacks ---------------------------------------------------------------

int TkvSQLiteDB::CompareUTF8(void* Arg, int Len1, const void* Str1, int Len2, const void* Str2) {
  auto* self = static_cast<TkvSQLiteDB*>(Arg);
  // Compares the common length first and then the lengths: "ab" against "abc" is equal over 2
  // bytes, so the result is 2 - 3 = -1 and the shorter text sorts first.
  const auto ByteOrder = [&] {
    const int r = std::memcmp(Str1, Str2, static_cast<size_t>(std::min(Len1, Len2)));
    return r != 0 ? r : Len1 - Len2;
  };
  try {
    return self->FCollator->CompareUTF8(Len1, static_cast<const char*>(Str1), Len2, static_cast<const char*>(Str2));
  } catch (const Exception&) {
    // Invalid UTF-8 falls back to byte order.
    return ByteOrder();
  } catch (...) {
    // The engine needs some answer even now, so byte order is returned. The result does not
    // matter, since the statement is being interrupted and StepStatement will rethrow the failure.
    self->CallbackFailed();
    return ByteOrder();
  }
}

int TkvSQLiteDB::CompareUTF16(void* Arg, int Len1, const void* Str1, int Len2, const void* Str2) {
  auto* self = static_cast<TkvSQLiteDB*>(Arg);
  try {
    // SQLite passes lengths in bytes and the collator counts UTF-16 units, so 8 bytes become 4
    // units.
    return self->FCollator->CompareUTF16(Len1 / 2, static_cast<const char16_t*>(Str1), Len2 / 2,
                                         static_cast<const char16_t*>(Str2));
  } catch (...) {
    self->CallbackFailed();
    const int r = std::memcmp(Str1, Str2, static_cast<size_t>(std::min(Len1, Len2)));
    return r != 0 ? r : Len1 - Len2;
  }
}

namespace {
// The thread whose abort flag stops the statements of this thread (TkvSQLAbortScope).
thread_local const TkvThread* GAbortWatchThread = nullptr;
}  // namespace

// Scopes nest: each one remembers the thread watched before it and restores it on exit, so they
// must end in reverse order on the thread that made them. A null Thread switches the watch off for
// the inner scope.
TkvSQLAbortScope::TkvSQLAbortScope(const TkvThread* Thread) noexcept : FPrevious(GAbortWatchThread) {
  GAbortWatchThread = Thread;
}

TkvSQLAbortScope::~TkvSQLAbortScope() { GAbortWatchThread = FPrevious; }

// Runs on the thread that is stepping the statement, which is why the thread-local pointer finds
// the right abort flag. A non-zero answer makes the step fail as interrupted, and the caller then
// raises that as an SQL error.
int TkvSQLiteDB::ProgressHandler(void*) {
  const TkvThread* Thread = GAbortWatchThread;
  return Thread && Thread->AbortThread() ? 1 : 0;
}

// Takes no database lock, because the statement to be stopped may be running under it. The
// connection must not be closed during the call.
void TkvSQLiteDB::Interrupt() noexcept {
  if (FDB) sqlite3_interrupt(FDB);
}

// Called by the engine in the middle of a step, for each row inserted, updated or deleted in a
// rowid table. The handler must not run SQL on this connection from here.
void TkvSQLiteDB::UpdateHook(void* Arg, int Op, const char* DBName, const char* TableName, sqlite3_int64 RowID) {
  auto* self = static_cast<TkvSQLiteDB*>(Arg);
  try {
    self->HandleRowUpdate(Op, UTF8ToUTF16(DBName ? DBName : ""), UTF8ToUTF16(TableName ? TableName : ""), RowID);
  } catch (...) {
    self->CallbackFailed();
  }
}

// Must be called from a catch block, as it picks up the exception being handled. Only the first
// failure is kept, because later ones may merely follow from it before the interrupt takes effect.
void TkvSQLiteDB::CallbackFailed() {
  if (!FCallbackError) FCallbackError = std::current_exception();
  sqlite3_interrupt(FDB);
}

// -- Engine operations -------------------------------------------------------

void TkvSQLiteDB::RaiseSQLError(const String& Message, const String& Detail) {
  // This text remains when the engine has no error to report, for example when blank SQL compiled
  // without fault but gave no statement.
  String err = u"Unknown SQL Error.";
  if (FDB) {
    // The connection's own mutex keeps another thread's statement from replacing the text
    // while it is read.
    sqlite3_mutex* M = sqlite3_db_mutex(FDB);
    // SQLite returns a null mutex for a connection that is not in serialised mode. The mutex is
    // recursive, so the error calls below can take it again.
    if (M) sqlite3_mutex_enter(M);
    if (sqlite3_errcode(FDB) != SQLITE_OK) err = UTF8ToUTF16(sqlite3_errmsg(FDB));
    if (M) sqlite3_mutex_leave(M);
  }
  throw ESQLException(Message + u" \"" + Detail + u"\" : " + err);
}

// The text must match the one ExecSQLLow compares with, character for character, since that is
// what makes it return -1 instead of waiting. False means the lock is held elsewhere, while other
// errors throw.
bool TkvSQLiteDB::TryBeginImmediate() { return ExecSQLLow(u"BEGIN IMMEDIATE;", nullptr) != -1; }

int64_t TkvSQLiteDB::GetLastInsertRowID() {
  Lock();
  // The value belongs to the connection, not to the calling thread: it is the latest insert made
  // by whichever thread used this connection.
  const int64_t id = sqlite3_last_insert_rowid(FDB);
  UnLock();
  return id;
}

int32_t TkvSQLiteDB::GetRowsAffected() {
  Lock();
  // Counts the rows of the latest completed insert, update or delete, without those changed by
  // triggers or foreign key actions. A select in between leaves the number as it was.
  const int32_t n = sqlite3_changes(FDB);
  UnLock();
  return n;
}

// Returns SQLITE_ROW, SQLITE_DONE or an error code for the caller to judge. Busy and locked come
// back only with NoWait; otherwise the step is retried without limit.
int TkvSQLiteDB::StepStatement(sqlite3_stmt* Stmt, bool NoWait) {
  for (;;) {
    const int r = sqlite3_step(Stmt);
    // Tested before the result code, because the interrupted step itself reports only that it was
    // interrupted, and the parked exception holds the real cause.
    if (FCallbackError) {
      // The statement was interrupted; the caller's scope finalises it and unlocks.
      sqlite3_reset(Stmt);
      // The exchange empties the slot as it rethrows, so the next statement does not fail with an
      // old error.
      std::rethrow_exception(std::exchange(FCallbackError, nullptr));
    }
    if (r != SQLITE_BUSY && r != SQLITE_LOCKED) return r;
    // The reset ends the blocked attempt and keeps the bound parameters, so the next try needs no
    // new binding.
    sqlite3_reset(Stmt);
    if (NoWait) return r;
    // On the main thread the pause runs the main-thread call queue, as an immediate begin's
    // does (TkvSQLBase): the writer holding the file may be a worker waiting in Synchronize.
    WaitForHandlesServicingSync({}, kBusyStepPause);
  }
}

int TkvSQLiteDB::Prepare(const char16_t* Text, sqlite3_stmt** Stmt, const char16_t** Tail) {
  const void* tail = nullptr;
  // Compiles the first statement in the text only and points tail just past it. Callers that pass
  // no Tail never run what follows that statement.
  int rc = sqlite3_prepare16_v2(FDB, Text, -1, Stmt, &tail);
  while (rc == SQLITE_BUSY) {
    BusyBackOff();
    rc = sqlite3_prepare16_v2(FDB, Text, -1, Stmt, &tail);
  }
  if (Tail) *Tail = static_cast<const char16_t*>(tail);
  return rc;
}

// A prepared statement of the connection; every engine call on it runs under the
// connection's statement lock, as the connection's own statements do.
class TkvSQLiteStatement final : public TkvSQLStatement {
 public:
  // Takes ownership of Stmt. DB is held by reference, so the statement must be destroyed before
  // the database object.
  TkvSQLiteStatement(TkvSQLiteDB& DB, sqlite3_stmt* Stmt, const String& ASQL)
      : TkvSQLStatement(ASQL), FDB(DB), FStmt(Stmt), FWrite(SQLIsWriteStatement(ASQL)) {}
  ~TkvSQLiteStatement() override {
    FDB.Lock();
    sqlite3_finalize(FStmt);
    FDB.UnLock();
  }

  void BindInt64(int32_t Index, int64_t Value) override {
    Bound(Index, [&] { return sqlite3_bind_int64(FStmt, Index, Value); });
  }
  void BindString(int32_t Index, const String& Value) override {
    Bound(Index, [&] {
      // The engine reads the bound text in place: the statement keeps its own copy.
      if (Index < 1 || Index > sqlite3_bind_parameter_count(FStmt)) return sqlite3_bind_null(FStmt, Index);
      if (FTexts.size() < static_cast<size_t>(Index)) FTexts.resize(static_cast<size_t>(Index));
      String& Text = FTexts[static_cast<size_t>(Index) - 1];
      Text = Value;
      // The length is in bytes, so 3 UTF-16 units are passed as 6.
      return sqlite3_bind_text16(FStmt, Index, Text.data(), static_cast<int>(Text.size() * sizeof(char16_t)),
                                 SQLITE_STATIC);
    });
  }
  // Null data or a negative size binds null. An index outside the statement's parameters also goes
  // to sqlite3_bind_null, whose range error Bound turns into an exception before FBlobs is
  // touched.
  void BindBlob(int32_t Index, const void* Data, int32_t Size) override {
    Bound(Index, [&] {
      // As with text, the statement keeps its own copy for the engine to read in place.
      if (!Data || Size < 0 || Index < 1 || Index > sqlite3_bind_parameter_count(FStmt))
        return sqlite3_bind_null(FStmt, Index);
      // Growing the outer vector moves the inner ones but not their heap bytes, so the addresses
      // given to the engine for other parameters still hold.
      if (FBlobs.size() < static_cast<size_t>(Index)) FBlobs.resize(static_cast<size_t>(Index));
      std::vector<uint8_t>& Bytes = FBlobs[static_cast<size_t>(Index) - 1];
      const auto* P = static_cast<const uint8_t*>(Data);
      Bytes.assign(P, P + Size);
      return sqlite3_bind_blob(FStmt, Index, Bytes.data(), Size, SQLITE_STATIC);
    });
  }
  // A write goes through RunWrite of the database, a read runs directly and answers 0.
  int32_t Exec() override {
    int32_t Changed = 0;
    if (FWrite)
      FDB.RunWrite([&] { Changed = Run(nullptr); });
    else
      Changed = Run(nullptr);
    return Changed;
  }
  // Calls Row for each result row with the database lock held, so Row should be brief and must not
  // run this same statement again. If Row throws, the statement is reset and the exception passes
  // on.
  void ExecRows(const std::function<void()>& Row) override {
    FDB.Lock();
    TUnlock unlock{FDB};
    int r;
    try {
      while ((r = FDB.StepStatement(FStmt, false)) == SQLITE_ROW) Row();
    } catch (...) {
      sqlite3_reset(FStmt);
      throw;
    }
    if (r != SQLITE_DONE) {
      // RaiseSQLError throws every time; the catch lets it read the error text first and resets
      // the statement afterwards.
      try {
        FDB.RaiseSQLError(u"Error executing SQL", SQL());
      } catch (...) {
        sqlite3_reset(FStmt);
        throw;
      }
    }
    sqlite3_reset(FStmt);
  }
  // Columns count from 0, whereas parameters count from 1. The text is that of the current row, so
  // this is meant to be called from within the Row callback of ExecRows.
  String ColumnText(int32_t Index) const override {
    if (Index < 0 || Index >= sqlite3_column_count(FStmt)) return String();
    const void* P = sqlite3_column_text16(FStmt, Index);
    if (!P) return String();
    // The size is asked for after the text, because fetching the text may convert it and change
    // its length. Using the size keeps text that contains a null character whole.
    return String(static_cast<const char16_t*>(P),
                  static_cast<size_t>(sqlite3_column_bytes16(FStmt, Index)) / sizeof(char16_t));
  }
  // The result stays 0 when the statement gives no row, and a null first column also reads as 0.
  int64_t ExecResultInt() override {
    int64_t Result = 0;
    if (FWrite)
      FDB.RunWrite([&] { Run(&Result); });
    else
      Run(&Result);
    return Result;
  }

 private:
  template <typename TBind>
  void Bound(int32_t Index, TBind Bind) {
    // Runs leave the statement reset, which matters here because SQLite refuses to bind to one
    // that is partway through its rows.
    FDB.Lock();
    TUnlock unlock{FDB};
    if (Bind() != SQLITE_OK) FDB.RaiseSQLError(Format(u"Error binding parameter %d", {Index}), SQL());
  }
  // Steps to the end; Result, when given, gets the first column of the first row. Answers
  // the rows the statement changed.
  int32_t Run(int64_t* Result) {
    FDB.Lock();
    TUnlock unlock{FDB};
    int r;
    bool first = true;
    try {
      // Steps on after the first row although only that one is read, so the statement runs to
      // completion.
      while ((r = FDB.StepStatement(FStmt, false)) == SQLITE_ROW) {
        if (first && Result) *Result = sqlite3_column_int64(FStmt, 0);
        first = false;
      }
    } catch (...) {
      sqlite3_reset(FStmt);
      throw;
    }
    if (r != SQLITE_DONE) {
      // The error text is read before the reset, which the next run needs.
      try {
        FDB.RaiseSQLError(u"Error executing SQL", SQL());
      } catch (...) {
        sqlite3_reset(FStmt);
        throw;
      }
    }
    // After a read, sqlite3_changes would still hold the count of some earlier write, so 0 is
    // answered instead. For a write it is read before the lock is left, so another thread's write
    // cannot replace it.
    const int32_t Changed = FWrite ? sqlite3_changes(FDB.FDB) : 0;
    sqlite3_reset(FStmt);
    return Changed;
  }
  struct TUnlock {
    TkvSQLiteDB& DB;
    ~TUnlock() { DB.UnLock(); }
  };

  TkvSQLiteDB& FDB;
  sqlite3_stmt* FStmt;
  const bool FWrite;
  std::vector<String> FTexts;  // the bound texts, by parameter
  std::vector<std::vector<uint8_t>> FBlobs;  // the bound blobs, by parameter
};

std::unique_ptr<TkvSQLStatement> TkvSQLiteDB::PrepareStatement(const String& SQL) {
  Lock();
  TStatementScope scope{this};
  const int rc = Prepare(SQL.c_str(), &scope.Stmt, nullptr);
  if (rc != SQLITE_OK) RaiseSQLError(u"Error executing SQL", SQL);
  // SQL holding only blanks or comments compiles without error but yields no statement.
  if (!scope.Stmt) RaiseSQLError(u"Could not prepare SQL statement", SQL);
  auto Result = std::make_unique<TkvSQLiteStatement>(*this, scope.Stmt, SQL);
  // The new object owns the statement now, and clearing the pointer keeps the scope from
  // finalising it.
  scope.Stmt = nullptr;
  return Result;
}

TkvSQLStatement& TkvSQLiteDB::CachedStatement(const String& SQL) {
  // The thread is part of the key, so two threads using the same SQL get a statement each and do
  // not disturb each other's parameters or rows.
  auto key = std::make_pair(std::this_thread::get_id(), SQL);
  {
    std::lock_guard<std::mutex> g(FStatementsLock);
    auto it = FStatements.find(key);
    if (it != FStatements.end()) return *it->second;
  }
  // Compiled without holding FStatementsLock, because PrepareStatement takes the database lock and
  // the destructor takes these two in the opposite order.
  std::unique_ptr<TkvSQLStatement> st = PrepareStatement(SQL);
  std::lock_guard<std::mutex> g(FStatementsLock);
  return *FStatements.emplace(std::move(key), std::move(st)).first->second;
}

// Runs each statement in the text in turn, discarding any rows. Returns -1 when an immediate begin
// found the database busy, otherwise the engine's change count.
int32_t TkvSQLiteDB::ExecSQLLow(const String& SQL, TkvBlobList* BlobList) {
  Lock();
  TStatementScope scope{this};
  if (BlobList) BlobList->Prepare();
  const bool noWait = SQL == u"BEGIN IMMEDIATE;";
  const String text = SQL;  // null-terminated copy
  const char16_t* p = text.c_str();
  int rc = SQLITE_OK;
  bool busy = false;
  int32_t nextBlob = 0;
  std::vector<std::vector<uint8_t>> copies;  // blobs of streams without memory of their own
  while (rc == SQLITE_OK && *p) {
    const char16_t* tail = nullptr;
    rc = Prepare(p, &scope.Stmt, &tail);
    if (rc != SQLITE_OK) break;
    if (scope.Stmt) {
      // The blobs bind before the first step; the list runs on across the statements.
      const int params = sqlite3_bind_parameter_count(scope.Stmt);
      // With two statements of 2 and 1 parameters and three blobs, items 0 and 1 go to the first
      // and item 2 to the second. Parameters left over once the list is used up stay null.
      for (int i = 1; i <= params && BlobList && nextBlob < BlobList->Count(); ++i) {
        TStream* s = BlobList->Items(nextBlob++)->BlobStream();
        int br;
        if (!s || s->Size() == 0) {
          br = sqlite3_bind_null(scope.Stmt, i);
        } else if (auto* ms = dynamic_cast<TCustomMemoryStream*>(s)) {
          // Bound in place and from the start of the memory, whatever the stream's position, so
          // the stream must not change until the statement is finalised.
          br = sqlite3_bind_blob(scope.Stmt, i, ms->Memory(), static_cast<int>(ms->Size()), SQLITE_STATIC);
        } else {
          // Adding another copy may move the vectors in the list but not their bytes, so blobs
          // bound earlier keep their address.
          std::vector<uint8_t>& buf = copies.emplace_back(static_cast<size_t>(s->Size()));
          s->SetPosition(0);
          s->ReadBuffer(buf.data(), static_cast<int64_t>(buf.size()));
          br = sqlite3_bind_blob(scope.Stmt, i, buf.data(), static_cast<int>(buf.size()), SQLITE_STATIC);
        }
        if (br != SQLITE_OK) RaiseSQLError(u"Error binding blob to database", SQL);
      }
      int step;
      do {
        step = StepStatement(scope.Stmt, noWait);
      } while (step == SQLITE_ROW);
      busy = step == SQLITE_BUSY || step == SQLITE_LOCKED;
      // Finalising reports the error of the last step again, which is how a failed step reaches rc
      // and ends the loop.
      rc = sqlite3_finalize(scope.Stmt);
      scope.Stmt = nullptr;
      // Busy is an expected answer to an immediate begin, so it is cleared here and reported
      // through the return value rather than as an error.
      if (busy && (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)) rc = SQLITE_OK;
    }
    if (!tail || tail == p) break;
    p = tail;
    while (*p == u' ') ++p;
  }
  if (rc != SQLITE_OK) RaiseSQLError(u"Error executing SQL", SQL);
  return busy ? -1 : sqlite3_changes(FDB);
}

namespace {

// Reads column C of the statement's current row into F by the field's type (a null
// column leaves the field null; Text is a scratch buffer kept across calls).
void ReadColumn(sqlite3_stmt* St, int C, TkvField& F, std::string& Text) {
  // The caller has already skipped null columns. Each case hands SetData a variable of the width
  // its field type needs, so the two must be changed together.
  switch (F.FieldType()) {
    case dtInt: {
      const int32_t v = sqlite3_column_int(St, C);
      F.SetData(&v);
      break;
    }
    case dtByte: {
      const auto v = static_cast<uint8_t>(sqlite3_column_int(St, C));
      F.SetData(&v);
      break;
    }
    case dtInt64:
    case dtDateTime: {
      const int64_t v = sqlite3_column_int64(St, C);
      F.SetData(&v);
      break;
    }
    case dtNumeric: {
      const double v = sqlite3_column_double(St, C);
      F.SetData(&v);
      break;
    }
    case dtStr:
    case dtRTF: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(St, C));
      // The byte count is taken after the text call, which may convert the value to UTF-8, and it
      // keeps text with embedded null characters whole.
      Text.assign(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(St, C)));
      F.SetData(&Text);
      break;
    }
    case dtBoolean: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(St, C));
      const String s = UTF8ToUTF16(t ? t : "");
      // Y and N are decided here; other text is left to StrToBool.
      const bool v = s == u"N" ? false : (s == u"Y" ? true : StrToBool(s));
      F.SetData(&v);
      break;
    }
    case dtBlob: {
      const void* b = sqlite3_column_blob(St, C);
      const int n = sqlite3_column_bytes(St, C);
      // An empty blob writes nothing to the field.
      if (n > 0)
        if (TMemoryStream* ms = F.GetBlobStream()) {
          ms->SetPosition(0);
          ms->WriteBuffer(b, n);
        }
      break;
    }
    case dtInt32a:
    case dtInt64a: {
      const void* b = sqlite3_column_blob(St, C);
      TBorrowedStream bytes(b, sqlite3_column_bytes(St, C));
      if (F.FieldType() == dtInt32a) {
        if (TkvInt32List* l = F.GetInt32List()) l->LoadFromStream(bytes);
      } else if (TkvInt64List* l = F.GetInt64List()) {
        l->LoadFromStream(bytes);
      }
      break;
    }
    case dtJPEG:
    case dtBMP:
    case dtPNG:
    case dtIMG: {
      const void* b = sqlite3_column_blob(St, C);
      const int n = sqlite3_column_bytes(St, C);
      if (n > 0)
        if (TkvFieldBitmap* bmp = F.GetBitmap()) {
          bmp->SetWantIsTransparent(F.WantIsTransparent());
          TBorrowedStream bytes(b, n);
          // A stored picture that does not decode leaves this row's field without a picture;
          // the rest of the row and the other rows still read.
          try {
            bmp->LoadFromStream(bytes);
          } catch (const EBitmapLoadingFailed&) {
            bmp->Clear(0, 0);
          }
        }
      break;
    }
    default: break;
  }
}

}  // namespace

void TkvSQLiteDB::ExecSQLWithTable(const String& SQL, TkvDataSet& Table, bool Append) {
  Table.SetLoadingData(true);
  Lock();
  // From here the scope clears the loading flag and leaves the lock on each way out, including the
  // exceptions below.
  TStatementScope scope{this, nullptr, &Table};
  if (!Append) Table.ClearData();
  const int rc = Prepare(SQL.c_str(), &scope.Stmt, nullptr);
  if (rc != SQLITE_OK) RaiseSQLError(u"Error executing SQL", SQLiteErrorToStr(rc));
  if (!scope.Stmt) RaiseSQLError(u"Could not prepare SQL statement", SQL);
  sqlite3_stmt* st = scope.Stmt;

  // The first step comes before the columns are examined, because SQLite may recompile the
  // statement in it after a schema change. The fields are added even when there are no rows.
  int r = StepStatement(st, false);
  const int cols = sqlite3_column_count(st);
  std::vector<TkvField*> fields(static_cast<size_t>(cols));
  for (int c = 0; c < cols; ++c) {
    const String name = LowerCase(Text16(sqlite3_column_name16(st, c)));
    fields[static_cast<size_t>(c)] = Table.AddField(name, FieldTypeOfDecl(Text16(sqlite3_column_decltype16(st, c))));
  }
  std::string text;
  while (r != SQLITE_DONE) {
    if (r != SQLITE_ROW) RaiseSQLError(Format(u"Could not retrieve data <0x%x>", {r}), SQL);
    Table.AddRecord();
    for (int c = 0; c < cols; ++c) {
      TkvField* f = fields[static_cast<size_t>(c)];
      if (!f || sqlite3_column_type(st, c) == SQLITE_NULL) continue;  // the new record is null
      ReadColumn(st, c, *f, text);
    }
    r = StepStatement(st, false);
  }
  if (!Append) Table.First();
}

// Reads the first column in one of two ways: a blob column holds a packed list in each row, an
// integer column holds one item per row.
template <typename TList>
void TkvSQLiteDB::ReadIntArray(const String& SQL, TList& IDArray, bool Append, TkvListAssignOp AssignOp, bool Wide) {
  if (!Append) IDArray.Clear();
  Lock();
  TStatementScope scope{this};
  const int rc = Prepare(SQL.c_str(), &scope.Stmt, nullptr);
  if (rc != SQLITE_OK) RaiseSQLError(u"Error executing SQL", SQLiteErrorToStr(rc));
  if (!scope.Stmt) RaiseSQLError(u"Could not prepare SQL statement", SQL);
  sqlite3_stmt* st = scope.Stmt;
  int r = StepStatement(st, false);
  if (sqlite3_column_count(st) < 1) return;
  const String decl = UpperCase(Text16(sqlite3_column_decltype16(st, 0)));
  const String listType = Wide ? u"INT64A" : u"INT32A";
  const bool blob = decl == u"BLOB" || decl == listType;
  // Other types leave the list without new items and skip the final combining step. An expression
  // such as max(ID) ends here too, having no declared type.
  if (!blob && decl != u"INT8" && decl != u"INT16" && decl != u"INT32" && decl != u"INTEGER") return;

  // Integer rows must be gathered before a set operation. With a list of 1, 2, 3 and rows 2 and 3,
  // "and" should leave 2 and 3; applied row by row, it would leave 2 and then nothing.
  const bool viaTemp = !blob && Append && AssignOp != slaCopy;
  TList temp;
  TList& target = viaTemp ? temp : IDArray;
  bool anyRow = false;
  while (r != SQLITE_DONE) {
    if (r != SQLITE_ROW) RaiseSQLError(Format(u"Could not retrieve data <0x%x>", {r}), SQL);
    anyRow = true;
    if (blob) {
      const int n = sqlite3_column_bytes(st, 0);
      if (n > 0) {
        TBorrowedStream bytes(sqlite3_column_blob(st, 0), n);
        IDArray.LoadFromStream(bytes, true, AssignOp);
      }
    } else if (Wide) {
      target.Add(static_cast<typename TList::TItem>(sqlite3_column_int64(st, 0)));
    } else {
      target.Add(static_cast<typename TList::TItem>(sqlite3_column_int(st, 0)));
    }
    r = StepStatement(st, false);
  }
  // No row still combines for the set operations ("and" with nothing empties the list); an
  // appending copy of nothing leaves the list as it was.
  if (viaTemp || (!anyRow && AssignOp != slaCopy)) IDArray.Assign(temp, AssignOp);
}

void TkvSQLiteDB::ExecSQLWithIntArray(const String& SQL, TkvInt32List& IDArray, bool Append, TkvListAssignOp AssignOp) {
  ReadIntArray(SQL, IDArray, Append, AssignOp, false);
}

void TkvSQLiteDB::ExecSQLWithIntArray(const String& SQL, TkvInt64List& IDArray, bool Append, TkvListAssignOp AssignOp) {
  ReadIntArray(SQL, IDArray, Append, AssignOp, true);
}

// Writes the whole stream to the first parameter of SQL and returns the number of rows changed.
// Empty data is stored as null, not as a blob of length zero.
int32_t TkvSQLiteDB::UpdateBlob(const String& SQL, TStream& BlobData) {
  if (SQL.find(u'?') == String::npos) RaiseSQLError(u"SQL must include a '?' parameter", SQL);
  int32_t changed = 0;
  {
    Lock();
    TStatementScope scope{this};
    const int rc = Prepare(SQL.c_str(), &scope.Stmt, nullptr);
    if (rc != SQLITE_OK) RaiseSQLError(u"Error executing SQL", SQL);
    if (!scope.Stmt) RaiseSQLError(u"Could not prepare SQL statement", SQL);
    std::vector<uint8_t> buffer;
    const int64_t size = BlobData.Size();
    try {
      buffer.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      throw Exception(u"Error getting memory to save blob");
    }
    if (auto* ms = dynamic_cast<TCustomMemoryStream*>(&BlobData)) {
      if (size > 0) std::memcpy(buffer.data(), ms->Memory(), buffer.size());
    } else if (size > 0) {
      // Streams without memory of their own are rewound and read through, so their position
      // changes; a memory stream is copied without moving it.
      BlobData.SetPosition(0);
      BlobData.ReadBuffer(buffer.data(), size);
    }
    const int br = buffer.empty() ? sqlite3_bind_null(scope.Stmt, 1)
                                  : sqlite3_bind_blob(scope.Stmt, 1, buffer.data(), static_cast<int>(buffer.size()),
                                                      SQLITE_STATIC);
    if (br != SQLITE_OK) RaiseSQLError(u"Error binding blob to database", SQL);
    if (StepStatement(scope.Stmt, false) != SQLITE_DONE) {
      sqlite3_reset(scope.Stmt);
      RaiseSQLError(u"Error executing SQL statement", SQL);
    }
    changed = sqlite3_changes(FDB);
  }
  // Reached only after a successful write, once the scope has finalised the statement and left the
  // lock.
  CountWriteAction();
  return changed;
}

String TkvSQLiteDB::ICULocaleID() {
  Lock();
  // The extra reference keeps this collator alive after the lock is left, even if ResetICULocaleID
  // replaces it meanwhile.
  const Ref<IkvCollator> c = FCollator;
  UnLock();
  return c->GetICULocaleID();
}

void TkvSQLiteDB::ResetICULocaleID(const String& ICULocaleID) {
  BeginTransaction(0);
  try {
    // Made before the member is touched, so a locale that cannot be created leaves the present
    // collator in use.
    Ref<IkvCollator> c = CreateICUComparer(ICULocaleID, true);
    Lock();  // no comparison runs while the collator is replaced
    FCollator = c;
    UnLock();
    // Existing indexes are sorted by the old locale's order. Searching them with the new
    // comparison could miss rows, so every index using this collation is rebuilt.
    ExecSQL(u"REINDEX UTF8_U_CI");
  } catch (...) {
    Commit();
    throw;
  }
  Commit();
}
