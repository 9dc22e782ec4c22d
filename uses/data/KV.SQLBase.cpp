#include "KV.SQLBase.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "KV.DataSet.h"
#include "KV.MutexCP.h"
#include "KV.Utils.h"
#include "System.IOUtils.h"
#include "System.SysUtils.h"
#include "System.Thread.h"

namespace {

String RevisionEntry(const String& Name, int32_t Key) { return LowerCase(Name + u"," + IntToStr(Key)); }

// Releases one level of a critical section when it goes out of scope.
struct TLeaveGuard {
  TkvCriticalSection* CS;
  ~TLeaveGuard() { CS->Leave(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Text routines
// ---------------------------------------------------------------------------

String SQLFormat(const String& Format, TVarRecs Args) { return FormatSafe(Format, Args); }

String SQLQuotedName(const String& Name) {
  String r = u"\"";
  for (char16_t c : Name) {
    if (c == u'"') r += u'"';
    r += c;
  }
  return r + u"\"";
}

String SQLIntOrNull(int64_t Value) { return Value == 0 ? String(u"NULL") : IntToStr(Value); }

int64_t DateTimeToSQLTime(TDateTime Value) { return FileTimeToInt64(DateTimeToFileTime(Value)); }

int64_t DateTimeToSQLTimeUTC(TDateTime Value) { return FileTimeToInt64(LocalDateTimeToFileTime(Value)); }

int64_t FileTimeToSQLTime(const TFileTime& FileTime) { return FileTimeToInt64(FileTime); }

void SplitDBTableName(const String& Name, String& Prefix, String& Table) {
  const size_t dot = Name.rfind(u'.');
  if (dot == String::npos) {
    Prefix.clear();
    Table = Name;
    return;
  }
  Prefix = Name.substr(0, dot + 1);
  Table = Name.substr(dot + 1);
}

// ---------------------------------------------------------------------------
// TkvSQLBase
// ---------------------------------------------------------------------------

TkvSQLBase::TkvSQLBase(const String& FileName)
    : FDBFileName(FileName),
      FDBFilePath(ExtractFilePath(FileName)),
      FMainDBFileName(FileName),
      FMainDBName(LowerCase(ChangeFileExt(ExtractFileName(FileName), u""))),
      FLock(new TkvCriticalSection()),
      FLockTran(new TkvCriticalSection()) {
  FTranMutex = TkvMutexCP::Create(FDBFilePath + u"kvTranMutex.lck");
}

TkvSQLBase::~TkvSQLBase() { RemoveAllMonitors(); }

void TkvSQLBase::CloseTransactions() {
  RemoveAllMonitors();
  if (FTransCount > 0) {
    try {
      Rollback();
    } catch (const Exception&) {
      // The engine discards the rest when the connection closes.
    }
  }
}

String TkvSQLBase::SQLDBPrefix(const String& Prefix) const {
  return LowerCase(Prefix) == FMainDBName ? String(u"main") : Prefix;
}

String TkvSQLBase::GetAttachName(const String& FileName, bool Partial) {
  if (SameText(FileName, FDBFileName) || (Partial && SameText(FileName, ExtractFileName(FDBFileName)))) return u"main";
  std::unique_ptr<TkvDataSet> list = ExecSQLResultTable(u"pragma database_list");
  TkvField* name = list->FindField(u"name");
  TkvField* file = list->FindField(u"file");
  if (!name || !file) return String();
  for (int32_t r = 1; r <= list->RecordCount(); ++r) {
    list->SetRecNo(r);
    const String f = file->AsString();
    if (SameText(FileName, f) || (Partial && SameText(FileName, ExtractFileName(f)))) return name->AsString();
  }
  return String();
}

// -- Statements --------------------------------------------------------------

void TkvSQLBase::ExecSQL(const String& SQL) { ExecSQLBlob(SQL, nullptr); }

void TkvSQLBase::ExecSQLBlob(const String& SQL, TkvBlobList* BlobList) {
  if (SQLIsWriteStatement(SQL))
    ExecWrite(SQL, BlobList, nullptr);
  else
    ExecSQLLow(SQL, BlobList);
}

void TkvSQLBase::ExecWrite(const String& SQL, TkvBlobList* BlobList, int64_t* LastInsertID) {
  RunWrite([&] { ExecSQLLow(SQL, BlobList); }, LastInsertID);
}

void TkvSQLBase::RunWrite(const std::function<void()>& Statement, int64_t* LastInsertID) {
  FLockTran->Enter();
  TLeaveGuard leave{FLockTran.get()};
  const bool own = FTransCount == 0;
  if (own) BeginTransaction(0);
  try {
    Statement();
    if (LastInsertID) *LastInsertID = GetLastInsertRowID();
  } catch (...) {
    if (own) Rollback();
    throw;
  }
  if (own) {
    try {
      Commit();
    } catch (...) {
      // A transaction of our own must not stay open after its commit failed.
      if (FTransCount > 0) Rollback();
      throw;
    }
  } else {
    CountWriteAction();
  }
}

std::unique_ptr<TkvDataSet> TkvSQLBase::ExecSQLResultTable(const String& SQL) {
  auto table = std::make_unique<TkvDataSet>();
  ExecSQLWithTable(SQL, *table, false);
  return table;
}

int64_t TkvSQLBase::ExecSQLResultInt(const String& SQL) {
  std::unique_ptr<TkvDataSet> t = ExecSQLResultTable(SQL);
  if (t->RecordCount() == 0 || t->FieldCount() == 0) return 0;
  t->First();
  return t->GetField(0)->AsInt64();
}

String TkvSQLBase::ExecSQLResultString(const String& SQL) {
  std::unique_ptr<TkvDataSet> t = ExecSQLResultTable(SQL);
  if (t->RecordCount() == 0 || t->FieldCount() == 0) return String();
  t->First();
  return t->GetField(0)->AsString();
}

// -- Transactions ------------------------------------------------------------

void TkvSQLBase::BeginTransaction(int32_t AutoCommitCount) {
  FLockTran->Enter();
  if (FTransCount == 0) {
    try {
      FActionCount = 0;
      FAutoCommitCount = AutoCommitCount;
      ExecSQLLow(u"BEGIN TRANSACTION;", nullptr);
      FTranImmediate = false;
    } catch (...) {
      FAutoCommitCount = 0;
      FLockTran->Leave();
      throw;
    }
  }
  ++FTransCount;
}

void TkvSQLBase::BeginTransactionImmediate(int32_t AutoCommitCount) {
  BeginImmediateLow(AutoCommitCount, true);
}

bool TkvSQLBase::TryBeginTransactionImmediate(int32_t AutoCommitCount) {
  return BeginImmediateLow(AutoCommitCount, false);
}

bool TkvSQLBase::BeginImmediateLow(int32_t AutoCommitCount, bool Wait) {
  FLockTran->Enter();
  if (FTransCount == 0) {
    try {
      for (;;) {
        // Waits without limit only while another connection holds the lock file; one that
        // cannot be created (a read-only folder) fails within a second.
        if (!FTranMutex->Lock(0xFFFFFFFF)) RaiseTranMutexError();
        bool begun = false;
        try {
          begun = TryBeginImmediate();
        } catch (...) {
          FTranMutex->UnLock(false);
          throw;
        }
        FTranMutex->UnLock(false);
        if (begun) break;
        if (!Wait) {
          FLockTran->Leave();
          return false;
        }
        // On the main thread the pause keeps running the main-thread call queue: the writer
        // holding the database may be a worker that waits in Synchronize before it commits
        // (the file builder tells the main window of changed media that way).
        WaitForHandlesServicingSync({}, static_cast<uint32_t>(FImmediateRetryPause));
      }
      // Set once begun: a call run in the pause may begin and end a transaction of its own on
      // this connection (the lock is re-entrant), which ends with the counts cleared.
      FActionCount = 0;
      FAutoCommitCount = AutoCommitCount;
      FTranImmediate = true;
    } catch (...) {
      FAutoCommitCount = 0;
      FLockTran->Leave();
      throw;
    }
  }
  ++FTransCount;
  return true;
}

void TkvSQLBase::RaiseTranMutexError() {
  auto* mutex = dynamic_cast<TkvMutexCP*>(FTranMutex.get());
  const int32_t err = mutex && mutex->LastError() != 0 ? mutex->LastError() : EIO;
  throw ESQLException(Format(u"Cannot begin a transaction: the lock file \"%s\" cannot be created. %s",
                             {FDBFilePath + u"kvTranMutex.lck", SysErrorMessage(err)}));
}

void TkvSQLBase::Commit() {
  if (FTransCount == 0) return;
  if (FTransCount == 1) {
    // A failure leaves the depth at 1, the queue full and the lock held: the caller
    // ends the transaction with Rollback.
    ApplyRevisionUpdates();
    ExecSQLLow(u"COMMIT;", nullptr);
    FActionCount = 0;
    FAutoCommitCount = 0;
  }
  --FTransCount;
  FLockTran->Leave();
}

void TkvSQLBase::Rollback() {
  if (FTransCount == 0) return;
  if (FTransCount == 1) {
    FAutoCommitCount = 0;
    try {
      ExecSQLLow(u"ROLLBACK;", nullptr);
    } catch (...) {
      // The engine may have ended the transaction itself; the level ends all the same.
      --FTransCount;
      FLockTran->Leave();
      throw;
    }
  }
  --FTransCount;
  FLockTran->Leave();
}

void TkvSQLBase::CountWriteAction() {
  if (FAutoCommitCount == 0) return;
  ++FActionCount;
  if (FActionCount < FAutoCommitCount) return;
  const int32_t count = FAutoCommitCount;
  const bool immediate = FTranImmediate;
  Commit();
  if (immediate)
    BeginTransactionImmediate(count);
  else
    BeginTransaction(count);
}

// -- Records -----------------------------------------------------------------

void TkvSQLBase::Insert(TkvDataSet& Table, const String& TableName, const String& KeyField) {
  TkvBlobList blobs;
  String columns, values;
  for (int32_t i = 0; i < Table.FieldCount(); ++i) {
    TkvField* f = Table.GetField(i);
    if (!f->Modified() || f->Calculated()) continue;
    if (!columns.empty()) {
      columns += u",";
      values += u",";
    }
    columns += SQLQuotedName(f->FieldName());
    values += blobs.AddField(*f) ? String(u"?") : f->AsDBString();
  }
  if (columns.empty()) return;
  int64_t id = 0;
  ExecWrite(SQLFormat(u"INSERT INTO %s (%s) VALUES (%s)", {TableName, columns, values}), &blobs, &id);
  if (TkvField* key = Table.FindField(KeyField)) key->SetAsInt64(id);
  Table.ClearModified();
}

void TkvSQLBase::Update(TkvDataSet& Table, const String& TableName, const String& KeyField) {
  TkvBlobList blobs;
  String sets;
  for (int32_t i = 0; i < Table.FieldCount(); ++i) {
    TkvField* f = Table.GetField(i);
    if (!(f->Dirty() || f->Modified()) || f->Calculated() || SameText(f->FieldName(), KeyField)) continue;
    if (!sets.empty()) sets += u",";
    const String name = SQLQuotedName(f->FieldName());
    if (f->Dirty())
      sets += name + u"=" + name + u"+1";
    else if (blobs.AddField(*f))
      sets += name + u"=?";
    else
      sets += name + u"=" + f->AsDBString();
  }
  if (sets.empty()) return;
  TkvField* key = Table.FindField(KeyField);
  const int64_t id = key ? key->AsInt64() : 0;
  ExecSQLBlob(SQLFormat(u"UPDATE %s SET %s WHERE %s=%d", {TableName, sets, KeyField, id}), &blobs);
  Table.ClearModified();
}

void TkvSQLBase::Delete(TkvDataSet& Table, const String& TableName, const String& KeyField) {
  TkvField* key = Table.FindField(KeyField);
  const int64_t id = key ? key->AsInt64() : 0;
  ExecSQL(SQLFormat(u"DELETE FROM %s WHERE %s=%d", {TableName, KeyField, id}));
}

// -- Revisions ---------------------------------------------------------------

void TkvSQLBase::AddRevisionTableToUpdate(const String& TableName, int32_t DefaultKey) {
  std::lock_guard<std::mutex> g(FQueueLock);
  FRevKey = DefaultKey;
  FTablesToWatchForUpdate.insert(RevisionEntry(TableName, DefaultKey));
}

void TkvSQLBase::ForceRevisionTableToUpdate(const String& TableName, int32_t DefaultKey) {
  MarkTableForRevisionUpdate(RevisionEntry(TableName, DefaultKey));
}

void TkvSQLBase::MarkTableForRevisionUpdate(const String& Entry) {
  std::lock_guard<std::mutex> g(FQueueLock);
  if (std::find(FTablesThatNeedUpdating.begin(), FTablesThatNeedUpdating.end(), Entry) == FTablesThatNeedUpdating.end())
    FTablesThatNeedUpdating.push_back(Entry);
}

void TkvSQLBase::HandleRowUpdate(int32_t Operation, const String& DBName, const String& TableName, int64_t RowID) {
  for (const String& name : {DBName + u"." + TableName, TableName}) {
    String entry;
    {
      std::lock_guard<std::mutex> g(FQueueLock);
      entry = RevisionEntry(name, FRevKey);
      if (!FTablesToWatchForUpdate.count(entry)) continue;
    }
    MarkTableForRevisionUpdate(entry);
  }
  if (FOnUpdateEvent) FOnUpdateEvent(this, Operation, DBName, TableName, RowID);
}

void TkvSQLBase::ApplyRevisionUpdates() {
  std::vector<String> queue;
  {
    std::lock_guard<std::mutex> g(FQueueLock);
    queue = FTablesThatNeedUpdating;
  }
  for (const String& entry : queue) {
    const size_t comma = entry.find(u',');
    String prefix, table;
    SplitDBTableName(entry.substr(0, comma), prefix, table);
    UpdateRevisions(*this, prefix, table, comma == String::npos ? String(u"0") : entry.substr(comma + 1));
  }
  std::lock_guard<std::mutex> g(FQueueLock);
  // Entries queued while the bumps ran stay for the next commit.
  FTablesThatNeedUpdating.erase(FTablesThatNeedUpdating.begin(),
                                FTablesThatNeedUpdating.begin() + static_cast<std::ptrdiff_t>(queue.size()));
}

void TkvSQLBase::UpdateRevisions(TkvSQLBase& DB, const String& DBName, const String& TableName, const String& Key) {
  const String quoted = QuotedStr(TableName);
  DB.ExecSQLLow(SQLFormat(u"UPDATE %srevision SET revision_num = revision_num + 1 WHERE tablename=%s AND key=%s",
                          {DBName, quoted, Key}),
                nullptr);
  if (DB.GetRowsAffected() == 0)
    DB.ExecSQLLow(
        SQLFormat(u"INSERT INTO %srevision (tablename, key, revision_num) VALUES (%s, %s, 1)", {DBName, quoted, Key}),
        nullptr);
}

int32_t TkvSQLBase::GetRevision(const String& TableName, int32_t Key) {
  String prefix, table;
  SplitDBTableName(TableName, prefix, table);
  return static_cast<int32_t>(ExecSQLResultInt(SQLFormat(
      u"SELECT revision_num FROM %srevision WHERE tablename=%s AND key=%d", {prefix, QuotedStr(table), Key})));
}

void TkvSQLBase::AddRevisionMonitor(const String& TableName, const Ref<IkvMsgHandle>& Handle, int32_t Data,
                                    int32_t Revision, int32_t Key) {
  SQLRevisions().AddMonitor(this, TableName, Key, Handle, Data, Revision);
}

void TkvSQLBase::RemoveRevisionMonitor(const String& TableName, int32_t Key) {
  if (TkvSQLRevisions* R = SQLRevisionsIfMade()) R->RemoveMonitor(this, TableName, Key);
}

void TkvSQLBase::RemoveAllMonitors() {
  if (TkvSQLRevisions* R = SQLRevisionsIfMade()) R->RemoveAllMonitorsForDB(this);
}

void TkvSQLBase::RaiseSQLError(const String& Message, const String& Detail) {
  throw ESQLException(Message + u" \"" + Detail + u"\"");
}

bool SQLIsWriteStatement(const String& SQL) {
  const String head = UpperCase(Trim(SQL).substr(0, 7));
  return head == u"INSERT " || head == u"UPDATE " || head == u"DELETE ";
}
