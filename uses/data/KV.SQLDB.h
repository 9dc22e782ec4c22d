// The database connection class every caller creates: the SQLite connection as it is.
#pragma once

#include "KV.SQLiteDB.h"

class TkvSQLDB : public TkvSQLiteDB {
 public:
  using TkvSQLiteDB::TkvSQLiteDB;
};
