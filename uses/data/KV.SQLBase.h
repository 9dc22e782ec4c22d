// The engine-neutral half of a database connection: statements, nested transactions
// with auto-commit, the cross-process write lock of a database folder
// ("kvTranMutex.lck"), the per-table revision counters, record writes of a data set, and
// the SQL text routines. The engine side is TkvSQLiteDB (KV.SQLiteDB).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "KV.Base.h"
#include "KV.CriticalSection.h"
#include "KV.DateUtils.h"
#include "KV.Mutex.h"
#include "System.h"

class TkvDataSet;
class TkvBlobList;
class TkvSQLBase;
class IkvMsgHandle;

LMR_DECLARE_EXCEPTION(ESQLException, Exception);

// Called for every changed row after its revision is queued: (sender, operation as the
// engine reports it, database name, table name, row id).
using TSQLUpdateEvent = std::function<void(TkvSQLBase* Sender, int32_t Operation, const String& DBName,
                                           const String& TableName, int64_t RowID)>;

// A statement prepared once on a connection and run many times with values bound to its
// "?" parameters (numbered from 1): the path of loops that write or read row after row,
// which neither format nor parse SQL per row and never paste a value into the text. A
// write statement (INSERT, UPDATE, DELETE as ExecSQL tells them) runs in the same
// transaction rules as through ExecSQL. The bound values stay for the next run. The
// statement must not outlive its connection.
class TkvSQLStatement {
 public:
  virtual ~TkvSQLStatement() = default;
  TkvSQLStatement(const TkvSQLStatement&) = delete;
  TkvSQLStatement& operator=(const TkvSQLStatement&) = delete;

  virtual void BindInt64(int32_t Index, int64_t Value) = 0;
  virtual void BindString(int32_t Index, const String& Value) = 0;
  // A copy of Size bytes at Data (NULL for none).
  virtual void BindBlob(int32_t Index, const void* Data, int32_t Size) = 0;
  // Runs the statement to its end and answers the rows it changed; raises ESQLException
  // when it fails.
  virtual int32_t Exec() = 0;
  // Runs it and answers the first column of its first row, 0 without a row or for NULL.
  virtual int64_t ExecResultInt() = 0;
  // Runs a reading statement and calls Row for each result row, during which ColumnText
  // answers the text of a column of that row (empty for NULL or out of range).
  virtual void ExecRows(const std::function<void()>& Row) = 0;
  virtual String ColumnText(int32_t Index) const = 0;
  const String& SQL() const noexcept { return FSQL; }

 protected:
  explicit TkvSQLStatement(const String& ASQL) : FSQL(ASQL) {}

 private:
  String FSQL;
};

class TkvSQLBase : public TkvObject {
 public:
  explicit TkvSQLBase(const String& FileName);
  ~TkvSQLBase() override;

  const String& DBFileName() const { return FDBFileName; }
  // A connection opened on a set of databases names the file its owner watches here.
  void SetDBFileName(const String& Value) { FDBFileName = Value; }
  const String& DBFilePath() const { return FDBFilePath; }
  const String& MainDBFileName() const { return FMainDBFileName; }
  const String& MainDBName() const { return FMainDBName; }
  int32_t RevKey() const { return FRevKey; }
  const TSQLUpdateEvent& OnUpdateEvent() const { return FOnUpdateEvent; }
  void SetOnUpdateEvent(TSQLUpdateEvent Value) { FOnUpdateEvent = std::move(Value); }
  // Depth of the open transactions (0: none).
  int32_t TransCount() const { return FTransCount; }

  void Lock() { FLock->Enter(); }
  void UnLock() { FLock->Leave(); }

  // "main" for the main file's alias (any case), otherwise Prefix unchanged.
  String SQLDBPrefix(const String& Prefix) const;
  // The schema name under which FileName is open here ("main" or an attached name); with
  // Partial only the file-name parts are compared. Empty when the file is not open.
  String GetAttachName(const String& FileName, bool Partial);

  // Statements. A text whose first seven characters (blanks trimmed) are "INSERT ",
  // "UPDATE " or "DELETE " (any case) is a write: it runs in a transaction of its own
  // unless one is open, where it counts towards the auto-commit count.
  void ExecSQL(const String& SQL);
  void ExecSQLBlob(const String& SQL, TkvBlobList* BlobList);
  std::unique_ptr<TkvDataSet> ExecSQLResultTable(const String& SQL);
  int64_t ExecSQLResultInt(const String& SQL);
  String ExecSQLResultString(const String& SQL);
  // One statement, prepared now (ESQLException when it cannot be), for runs with bound values.
  virtual std::unique_ptr<TkvSQLStatement> PrepareStatement(const String& SQL) = 0;
  // The calling thread's statement of this text on this connection, prepared on its first
  // use and kept until the connection closes: for loops that run the same statements call
  // after call. Only the calling thread uses it (each thread has its own).
  virtual TkvSQLStatement& CachedStatement(const String& SQL) = 0;
  // Runs Statement as a write statement: in a transaction of its own unless one is open,
  // where it counts towards the auto-commit count. LastInsertID, when given, receives the
  // engine's last row id right after it (before any commit).
  void RunWrite(const std::function<void()>& Statement, int64_t* LastInsertID = nullptr);

  // Transactions nest; only the outermost level reaches the engine. An immediate begin
  // holds the folder's lock file only while it begins, retrying every second; on the main
  // thread the calls queued for it run meanwhile (a worker holding the database may wait for one).
  void BeginTransaction(int32_t AutoCommitCount = 0);
  void BeginTransactionImmediate(int32_t AutoCommitCount = 0);
  // One attempt of an immediate begin, without the pause: false (nothing begun) while another
  // connection holds the database. For a call the main thread runs inside a wait of its own,
  // where the holder may be this thread, lower on its stack.
  bool TryBeginTransactionImmediate(int32_t AutoCommitCount = 0);
  void Commit();
  void Rollback();

  // The current record of Table as an INSERT, UPDATE or DELETE of TableName.
  void Insert(TkvDataSet& Table, const String& TableName, const String& KeyField);
  void Update(TkvDataSet& Table, const String& TableName, const String& KeyField);
  void Delete(TkvDataSet& Table, const String& TableName, const String& KeyField);

  // Revisions.
  void AddRevisionTableToUpdate(const String& TableName, int32_t DefaultKey);
  void ForceRevisionTableToUpdate(const String& TableName, int32_t DefaultKey);
  int32_t GetRevision(const String& TableName, int32_t Key);
  static void UpdateRevisions(TkvSQLBase& DB, const String& DBName, const String& TableName, const String& Key);
  static void UpdateRevisions(TkvSQLBase& DB, const String& TableName, const String& Key) {
    UpdateRevisions(DB, String(), TableName, Key);
  }

  // Revision monitors of this database (TkvSQLRevisions): Handle receives message 36869 with
  // wParam = Data and lParam = the new counter when the counter of (TableName, Key) differs
  // from Revision after the file changed.
  void AddRevisionMonitor(const String& TableName, const Ref<IkvMsgHandle>& Handle, int32_t Data, int32_t Revision,
                          int32_t Key = 0);
  void RemoveRevisionMonitor(const String& TableName, int32_t Key = 0);
  // Also waits for a counter read of this database that the monitor thread has in progress.
  void RemoveAllMonitors();

  // Engine operations.
  [[noreturn]] virtual void RaiseSQLError(const String& Message, const String& Detail);
  virtual bool TryBeginImmediate() { return false; }
  virtual int64_t GetLastInsertRowID() = 0;
  virtual int32_t GetRowsAffected() = 0;
  virtual int32_t ExecSQLLow(const String& SQL, TkvBlobList* BlobList) = 0;
  virtual void ExecSQLWithTable(const String& SQL, TkvDataSet& Table, bool Append) = 0;

  // The pause between two attempts of an immediate begin (1000 ms); tests shorten it.
  void SetImmediateRetryPause(uint32_t Ms) { FImmediateRetryPause = Ms; }

 protected:
  // The engine reports a changed row: queues the watched table's revision, then calls
  // OnUpdateEvent.
  void HandleRowUpdate(int32_t Operation, const String& DBName, const String& TableName, int64_t RowID);
  // Counts one write statement towards the auto-commit count.
  void CountWriteAction();
  // What the destructor of the base would do while the engine is still there: removes the
  // revision monitors of this database (waiting for a counter read in progress) and rolls
  // back one open transaction level. Subclasses call it first in their destructor.
  void CloseTransactions();

 private:
  // ESQLException naming the transaction lock file and why it could not be taken.
  [[noreturn]] void RaiseTranMutexError();
  bool BeginImmediateLow(int32_t AutoCommitCount, bool Wait);
  // Runs a write statement in the transaction rules (RunWrite).
  void ExecWrite(const String& SQL, TkvBlobList* BlobList, int64_t* LastInsertID);
  void ApplyRevisionUpdates();
  void MarkTableForRevisionUpdate(const String& Entry);

  int32_t FAutoCommitCount = 0;
  int32_t FActionCount = 0;
  String FDBFileName;
  String FDBFilePath;
  String FMainDBFileName;
  String FMainDBName;
  int32_t FTransCount = 0;
  bool FTranImmediate = false;
  std::set<String> FTablesToWatchForUpdate;  // lower case "table,key"
  // FQueueLock guards FTablesThatNeedUpdating (row reports may come from any statement).
  std::mutex FQueueLock;
  std::vector<String> FTablesThatNeedUpdating;  // lower case "[schema.]table,key", in order
  TSQLUpdateEvent FOnUpdateEvent;
  Ref<TkvCriticalSection> FLock;      // held while one statement runs
  Ref<TkvCriticalSection> FLockTran;  // held from the outermost begin to its end
  Ref<IkvMutex> FTranMutex;
  int32_t FRevKey = 0;
  uint32_t FImmediateRetryPause = 1000;
};

// SQL text routines.
// Whether the text's first seven characters (blanks trimmed) are "INSERT ", "UPDATE " or
// "DELETE " (any case): a write statement in the transaction rules.
bool SQLIsWriteStatement(const String& SQL);
String SQLFormat(const String& Format, TVarRecs Args);
String SQLQuotedName(const String& Name);
String SQLIntOrNull(int64_t Value);
int64_t DateTimeToSQLTime(TDateTime Value);
int64_t DateTimeToSQLTimeUTC(TDateTime Value);
int64_t FileTimeToSQLTime(const TFileTime& FileTime);
// "schema.table" -> ("schema.", "table"); no "." -> ("", name).
void SplitDBTableName(const String& Name, String& Prefix, String& Table);

// The revision monitor belongs to this module.
#include "KV.SQLRevisions.h"
