#include "KV.SQLite3.h"

#include <cstring>

#include "System.SysUtils.h"

namespace SQLite3 {

#define KV_SQLITE3_DEFINE(Name, Result, Params) T##Name Name = nullptr;
KV_SQLITE3_ENTRY_POINTS(KV_SQLITE3_DEFINE)
#undef KV_SQLITE3_DEFINE
Tsqlite3_db_config sqlite3_db_config = nullptr;

}  // namespace SQLite3

namespace {

using namespace SQLite3;

// Binds the names in table order and stops at the first missing one. The library
// must also be an SQLite of major version 3: the calls' layouts are version 3's.
bool FixupSQLite3(void* H) {
#define KV_SQLITE3_BIND(Name, Result, Params) \
  if (!TkvLibLoader::FixupStub(H, u"" #Name, Name)) return false;
  KV_SQLITE3_ENTRY_POINTS(KV_SQLITE3_BIND)
#undef KV_SQLITE3_BIND
  if (!TkvLibLoader::FixupStub(H, u"sqlite3_db_config", sqlite3_db_config)) return false;
  const char* version = sqlite3_libversion();
  return version && std::strncmp(version, "3.", 2) == 0;
}

void UnfixSQLite3() {
#define KV_SQLITE3_CLEAR(Name, Result, Params) Name = nullptr;
  KV_SQLITE3_ENTRY_POINTS(KV_SQLITE3_CLEAR)
#undef KV_SQLITE3_CLEAR
  sqlite3_db_config = nullptr;
}

struct TSQLite3Module {
  TkvLibHandles Handles;
  String Errors;
  bool Loaded = false;

  TSQLite3Module() { DoLoad(u""); }
  ~TSQLite3Module() { DoUnload(); }

  bool DoLoad(const String& Folder) {
    Loaded = TkvLibLoader::Load(Folder, Handles, SQLite3Libraries(), Errors);
    if (Loaded && (Handles.empty() || !Handles[0])) {
      TkvLibLoader::Unload(Handles, SQLite3Libraries());
      Loaded = false;
    }
    return Loaded;
  }
  void DoUnload() {
    TkvLibLoader::Unload(Handles, SQLite3Libraries());
    Errors.clear();
    Loaded = false;
  }
};

TSQLite3Module& Module() {
  static TSQLite3Module module;
  return module;
}

}  // namespace

const TkvLibItems& SQLite3Libraries() {
  static const TkvLibItems items = {{u"libsqlite3.so.0", FixupSQLite3, UnfixSQLite3, {}, {}}};
  return items;
}

bool SQLite3LoadLibraries(const String& Folder) {
  TSQLite3Module& m = Module();
  m.DoUnload();
  return m.DoLoad(Folder);
}

void SQLite3UnloadLibraries() { Module().DoUnload(); }

bool SQLite3Loaded() { return Module().Loaded; }

void TkvSQLite3Dependecies::CheckForErrors() {
  TSQLite3Module& m = Module();
  if (!m.Loaded) TkvLibLoader::RaiseException(m.Errors);
}

String SQLiteErrorToStr(int32_t Code) {
  switch (Code) {
    case 0: return u"Successful result";
    case 1: return u"SQL error or missing database";
    case 2: return u"An internal logic error in SQLite";
    case 3: return u"Access permission denied";
    case 4: return u"Callback routine requested an abort";
    case 5: return u"The database file is locked";
    case 6: return u"A table in the database is locked";
    case 7: return u"A malloc() failed";
    case 8: return u"Attempt to write a readonly database";
    case 9: return u"Operation terminated by sqlite_interrupt()";
    case 10: return u"Disk I/O error occurred";
    case 11: return u"The database disk image is malformed";
    case 12: return u"(Internal Only) Table or record not found";
    case 13: return u"Insertion failed because database is full";
    case 14: return u"Unable to open the database file";
    case 15: return u"Database lock protocol error";
    case 16: return u"(Internal Only) Database table is empty";
    case 17: return u"The database schema changed";
    case 18: return u"Too much data for one row of a table";
    case 19: return u"Abort due to contraint violation";
    case 20: return u"Data type mismatch";
    case 21: return u"Library used incorrectly";
    case 22: return u"Used OS features not supported on host";
    case 23: return u"Authorization denied";
    case 100: return u"sqlite_step() has another row ready";
    case 101: return u"sqlite_step() has finished executing";
    default: return Format(u"Unknown DB error (%d)", {Code});
  }
}
