// Transaction brackets over a database: a write made whole under an immediate begin, and a
// write that can be undone inside a transaction that goes on (the savepoint bracket of SQLite
// reached through ExecSQL).
#pragma once

#include "KV.SQLDB.h"

// Body runs inside an immediate transaction (the write lock taken at the begin, so no other
// writer gets in between the body's reads and writes; see BeginTransactionImmediate for its
// waits), which commits when Body returns. When Body or the commit fails, the transaction is
// rolled back and the failure passes on.
template <typename TBody>
void InImmediateTransaction(TkvSQLBase& DB, TBody&& Body, int32_t AutoCommitCount = 0) {
  DB.BeginTransactionImmediate(AutoCommitCount);
  try {
    Body();
    DB.Commit();
  } catch (...) {
    DB.Rollback();
    throw;
  }
}

// Write runs inside a transaction level of its own (the auto-commit of the caller's
// transaction cannot end it, and with it the savepoint, meanwhile) and under the savepoint
// Name. When Write fails, what it wrote is rolled back to the savepoint and the failure passes
// on; the caller's transaction stays open. A database without a rollback journal undoes
// nothing this way (see PRAGMA journal_mode).
template <typename TWrite>
void WriteUndoable(TkvSQLDB& DB, const String& Name, TWrite&& Write) {
  DB.BeginTransaction();
  DB.ExecSQL(u"SAVEPOINT " + Name);
  try {
    Write();
    DB.ExecSQL(u"RELEASE " + Name);
  } catch (...) {
    try {
      DB.ExecSQL(u"ROLLBACK TO " + Name);
      DB.ExecSQL(u"RELEASE " + Name);
    } catch (...) {
      DB.Rollback();
      throw;
    }
    DB.Commit();
    throw;
  }
  DB.Commit();
}
