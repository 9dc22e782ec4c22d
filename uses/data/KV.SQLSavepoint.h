// A write that can be undone inside a transaction that goes on: the savepoint bracket of
// SQLite reached through ExecSQL.
#pragma once

#include "KV.SQLDB.h"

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
