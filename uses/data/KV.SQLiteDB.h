// The SQLite connection: one SQLite 3 connection (bound at run time, KV.SQLite3) to one
// database file, with the ICU collation "UTF8_U_CI", the row-change reports behind the
// revision counters, busy retries, and query results read into data sets and id lists.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "KV.Collator.h"
#include "KV.IntList.h"
#include "KV.SQLBase.h"
#include "KV.SQLite3.h"

class TStream;
class TkvInt32List;
class TkvInt64List;

class TkvThread;

// While one lives on a thread, a statement that thread runs on any connection fails (as
// interrupted) once Thread's abort flag is set: a refresh pass stops inside a long query.
class TkvSQLAbortScope {
 public:
  explicit TkvSQLAbortScope(const TkvThread* Thread) noexcept;
  ~TkvSQLAbortScope();
  TkvSQLAbortScope(const TkvSQLAbortScope&) = delete;
  TkvSQLAbortScope& operator=(const TkvSQLAbortScope&) = delete;

 private:
  const TkvThread* FPrevious;
};

class TkvSQLiteDB : public TkvSQLBase {
 public:
  // Opens FileName (read-write, created when missing; or read-only) with the collator of
  // ICULocaleID (empty: the root order). Untrusted is for files that come from outside
  // (packages): their schema is not trusted to run functions and the engine's defensive
  // mode is on. A read-only connection is opened in serialized mode, so that threads may
  // share it.
  TkvSQLiteDB(const String& FileName, bool ReadOnly, const String& ICULocaleID, bool Untrusted = false);
  ~TkvSQLiteDB() override;

  static String GetCustomCollationIdentifier() { return u"UTF8_U_CI"; }
  static String SQLiteErrorToStr(int32_t Code) { return ::SQLiteErrorToStr(Code); }

  String ICULocaleID();
  // A new collator for the locale, then "REINDEX UTF8_U_CI", inside a transaction.
  void ResetICULocaleID(const String& ICULocaleID);

  void ExecSQLWithIntArray(const String& SQL, TkvInt32List& IDArray, bool Append, TkvListAssignOp AssignOp);
  void ExecSQLWithIntArray(const String& SQL, TkvInt64List& IDArray, bool Append, TkvListAssignOp AssignOp);
  // Binds the whole stream to the statement's first "?" and runs it; the rows changed.
  int32_t UpdateBlob(const String& SQL, TStream& BlobData);

  // One statement on this connection, prepared once for runs with bound values.
  std::unique_ptr<TkvSQLStatement> PrepareStatement(const String& SQL) override;
  TkvSQLStatement& CachedStatement(const String& SQL) override;

  [[noreturn]] void RaiseSQLError(const String& Message, const String& Detail) override;
  bool TryBeginImmediate() override;
  int64_t GetLastInsertRowID() override;
  int32_t GetRowsAffected() override;
  int32_t ExecSQLLow(const String& SQL, TkvBlobList* BlobList) override;
  void ExecSQLWithTable(const String& SQL, TkvDataSet& Table, bool Append) override;

  SQLite3::sqlite3* Handle() const { return FDB; }
  // Any thread: the statement running on the connection stops with an error.
  void Interrupt() noexcept;

  // Tests only: the collator behind "UTF8_U_CI" (one that raises, say).
  void SetCollatorForTesting(Ref<IkvCollator> Collator) { FCollator = std::move(Collator); }

 private:
  friend class TkvSQLiteStatement;

  static int CompareUTF8(void* Arg, int Len1, const void* Str1, int Len2, const void* Str2);
  static int CompareUTF16(void* Arg, int Len1, const void* Str1, int Len2, const void* Str2);
  static int ProgressHandler(void* Arg);
  static void UpdateHook(void* Arg, int Op, const char* DBName, const char* TableName, SQLite3::sqlite3_int64 RowID);
  // One step; on busy or locked the statement is reset and, unless NoWait, stepped again.
  // An exception a callback caught during the step is raised here, after the engine
  // call has returned.
  int StepStatement(SQLite3::sqlite3_stmt* Stmt, bool NoWait);
  // Called inside a callback's catch: keeps the first exception and stops the statement,
  // since an exception must never unwind through the engine's frames (it would leave
  // the connection's own mutex held).
  void CallbackFailed();
  // Prepares the first statement of Text, retrying while the engine is busy.
  int Prepare(const char16_t* Text, SQLite3::sqlite3_stmt** Stmt, const char16_t** Tail);
  template <typename TList>
  void ReadIntArray(const String& SQL, TList& IDArray, bool Append, TkvListAssignOp AssignOp, bool Wide);

  Ref<IkvCollator> FCollator;
  SQLite3::sqlite3* FDB = nullptr;
  // Guarded by the database lock (callbacks run inside a locked step): the exception a
  // callback caught during the current step.
  std::exception_ptr FCallbackError;
  // FStatementsLock guards FStatements: the cached statements by thread and text.
  std::mutex FStatementsLock;
  std::map<std::pair<std::thread::id, String>, std::unique_ptr<TkvSQLStatement>> FStatements;
};
