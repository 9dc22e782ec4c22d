// The database connection class every caller creates: the SQLite connection as it is.
#pragma once

#include "KV.SQLiteDB.h"

class TkvSQLDB : public TkvSQLiteDB {
 public:
  using TkvSQLiteDB::TkvSQLiteDB;
  // The revision monitor's thread may be reading a counter through this object: its
  // registrations go, and that read ends, before any part of the object is taken down.
  ~TkvSQLDB() override { RemoveAllMonitors(); }
};
