// SQLite 3 bound at run time: the entry points of Debian's libsqlite3 (libsqlite3.so.0),
// the table that loads them, the start-up check and the result-code texts. The few
// SQLite types and constants used are declared here from SQLite's documented ABI, so
// nothing is linked against SQLite when the program is built.
#pragma once

#include <cstdint>

#include "KV.LibLoader.h"
#include "System.h"

namespace SQLite3 {

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;
struct sqlite3_context;
using sqlite3_int64 = int64_t;
using sqlite3_destructor_type = void (*)(void*);
using sqlite3_callback = int (*)(void*, int, char**, char**);
using sqlite3_collation = int (*)(void* Arg, int Len1, const void* Str1, int Len2, const void* Str2);
struct sqlite3_mutex;
using sqlite3_progress_callback = int (*)(void* Arg);
using sqlite3_update_callback = void (*)(void* Arg, int Op, const char* DBName, const char* TableName,
                                         sqlite3_int64 RowID);

constexpr int SQLITE_OK = 0;
constexpr int SQLITE_ERROR = 1;
constexpr int SQLITE_BUSY = 5;
constexpr int SQLITE_LOCKED = 6;
constexpr int SQLITE_INTERRUPT = 9;
constexpr int SQLITE_MISUSE = 21;
constexpr int SQLITE_ROW = 100;
constexpr int SQLITE_DONE = 101;
constexpr int SQLITE_INTEGER = 1;
constexpr int SQLITE_FLOAT = 2;
constexpr int SQLITE_TEXT = 3;
constexpr int SQLITE_BLOB = 4;
constexpr int SQLITE_NULL = 5;
constexpr int SQLITE_UTF8 = 1;
constexpr int SQLITE_UTF16LE = 2;
constexpr int SQLITE_UTF16BE = 3;
constexpr int SQLITE_UTF16 = 4;  // native byte order
constexpr int SQLITE_OPEN_READONLY = 0x00000001;
constexpr int SQLITE_OPEN_READWRITE = 0x00000002;
constexpr int SQLITE_OPEN_CREATE = 0x00000004;
constexpr int SQLITE_OPEN_FULLMUTEX = 0x00010000;
constexpr int SQLITE_DELETE = 9;
constexpr int SQLITE_INSERT = 18;
constexpr int SQLITE_UPDATE = 23;
constexpr int SQLITE_DBCONFIG_DEFENSIVE = 1010;
inline const sqlite3_destructor_type SQLITE_STATIC = nullptr;

// The entry points in binding order: X(name, result, parameters).
#define KV_SQLITE3_ENTRY_POINTS(X)                                                                                     \
  X(sqlite3_free, void, (void*))                                                                                       \
  X(sqlite3_clear_bindings, int, (sqlite3_stmt*))                                                                      \
  X(sqlite3_sleep, int, (int))                                                                                         \
  X(sqlite3_get_table, int, (sqlite3*, const char*, char***, int*, int*, char**))                                      \
  X(sqlite3_free_table, void, (char**))                                                                                \
  X(sqlite3_prepare, int, (sqlite3*, const char*, int, sqlite3_stmt**, const char**))                                  \
  X(sqlite3_prepare16, int, (sqlite3*, const void*, int, sqlite3_stmt**, const void**))                                \
  X(sqlite3_prepare16_v2, int, (sqlite3*, const void*, int, sqlite3_stmt**, const void**))                             \
  X(sqlite3_libversion, const char*, ())                                                                               \
  X(sqlite3_last_insert_rowid, sqlite3_int64, (sqlite3*))                                                              \
  X(sqlite3_changes, int, (sqlite3*))                                                                                  \
  X(sqlite3_total_changes, int, (sqlite3*))                                                                            \
  X(sqlite3_close, int, (sqlite3*))                                                                                    \
  X(sqlite3_busy_timeout, int, (sqlite3*, int))                                                                        \
  X(sqlite3_interrupt, void, (sqlite3*))                                                                               \
  X(sqlite3_errmsg, const char*, (sqlite3*))                                                                           \
  X(sqlite3_errmsg16, const void*, (sqlite3*))                                                                         \
  X(sqlite3_errcode, int, (sqlite3*))                                                                                  \
  X(sqlite3_open, int, (const char*, sqlite3**))                                                                       \
  X(sqlite3_open_v2, int, (const char*, sqlite3**, int, const char*))                                                  \
  X(sqlite3_open16, int, (const void*, sqlite3**))                                                                     \
  X(sqlite3_finalize, int, (sqlite3_stmt*))                                                                            \
  X(sqlite3_reset, int, (sqlite3_stmt*))                                                                               \
  X(sqlite3_global_recover, int, ())                                                                                   \
  X(sqlite3_get_autocommit, int, (sqlite3*))                                                                           \
  X(sqlite3_complete, int, (const char*))                                                                              \
  X(sqlite3_complete16, int, (const void*))                                                                            \
  X(sqlite3_exec, int, (sqlite3*, const char*, sqlite3_callback, void*, char**))                                       \
  X(sqlite3_expired, int, (sqlite3_stmt*))                                                                             \
  X(sqlite3_value_blob, const void*, (sqlite3_value*))                                                                 \
  X(sqlite3_value_bytes, int, (sqlite3_value*))                                                                        \
  X(sqlite3_value_bytes16, int, (sqlite3_value*))                                                                      \
  X(sqlite3_value_double, double, (sqlite3_value*))                                                                    \
  X(sqlite3_value_int, int, (sqlite3_value*))                                                                          \
  X(sqlite3_value_int64, sqlite3_int64, (sqlite3_value*))                                                              \
  X(sqlite3_value_text, const unsigned char*, (sqlite3_value*))                                                        \
  X(sqlite3_value_text16, const void*, (sqlite3_value*))                                                               \
  X(sqlite3_value_text16be, const void*, (sqlite3_value*))                                                             \
  X(sqlite3_value_text16le, const void*, (sqlite3_value*))                                                             \
  X(sqlite3_value_type, int, (sqlite3_value*))                                                                         \
  X(sqlite3_step, int, (sqlite3_stmt*))                                                                                \
  X(sqlite3_user_data, void*, (sqlite3_context*))                                                                      \
  X(sqlite3_aggregate_context, void*, (sqlite3_context*, int))                                                         \
  X(sqlite3_aggregate_count, int, (sqlite3_context*))                                                                  \
  X(sqlite3_column_count, int, (sqlite3_stmt*))                                                                        \
  X(sqlite3_data_count, int, (sqlite3_stmt*))                                                                          \
  X(sqlite3_column_blob, const void*, (sqlite3_stmt*, int))                                                            \
  X(sqlite3_column_bytes, int, (sqlite3_stmt*, int))                                                                   \
  X(sqlite3_column_bytes16, int, (sqlite3_stmt*, int))                                                                 \
  X(sqlite3_column_double, double, (sqlite3_stmt*, int))                                                               \
  X(sqlite3_column_int, int, (sqlite3_stmt*, int))                                                                     \
  X(sqlite3_column_int64, sqlite3_int64, (sqlite3_stmt*, int))                                                         \
  X(sqlite3_column_text, const unsigned char*, (sqlite3_stmt*, int))                                                   \
  X(sqlite3_column_text16, const void*, (sqlite3_stmt*, int))                                                          \
  X(sqlite3_column_type, int, (sqlite3_stmt*, int))                                                                    \
  X(sqlite3_column_name, const char*, (sqlite3_stmt*, int))                                                            \
  X(sqlite3_column_name16, const void*, (sqlite3_stmt*, int))                                                          \
  X(sqlite3_column_decltype, const char*, (sqlite3_stmt*, int))                                                        \
  X(sqlite3_column_decltype16, const void*, (sqlite3_stmt*, int))                                                      \
  X(sqlite3_bind_double, int, (sqlite3_stmt*, int, double))                                                            \
  X(sqlite3_bind_int, int, (sqlite3_stmt*, int, int))                                                                  \
  X(sqlite3_bind_int64, int, (sqlite3_stmt*, int, sqlite3_int64))                                                      \
  X(sqlite3_bind_null, int, (sqlite3_stmt*, int))                                                                      \
  X(sqlite3_bind_text, int, (sqlite3_stmt*, int, const char*, int, sqlite3_destructor_type))                           \
  X(sqlite3_bind_text16, int, (sqlite3_stmt*, int, const void*, int, sqlite3_destructor_type))                         \
  X(sqlite3_bind_parameter_count, int, (sqlite3_stmt*))                                                                \
  X(sqlite3_bind_parameter_name, const char*, (sqlite3_stmt*, int))                                                    \
  X(sqlite3_bind_parameter_index, int, (sqlite3_stmt*, const char*))                                                   \
  X(sqlite3_db_handle, sqlite3*, (sqlite3_stmt*))                                                                      \
  X(sqlite3_create_collation, int, (sqlite3*, const char*, int, void*, sqlite3_collation))                             \
  X(sqlite3_create_collation_v2, int, (sqlite3*, const char*, int, void*, sqlite3_collation, sqlite3_destructor_type)) \
  X(sqlite3_create_collation16, int, (sqlite3*, const void*, int, void*, sqlite3_collation))                           \
  X(sqlite3_update_hook, void*, (sqlite3*, sqlite3_update_callback, void*))                                            \
  X(sqlite3_bind_blob, int, (sqlite3_stmt*, int, const void*, int, sqlite3_destructor_type))                           \
  X(sqlite3_progress_handler, void, (sqlite3*, int, sqlite3_progress_callback, void*))                                 \
  X(sqlite3_db_mutex, sqlite3_mutex*, (sqlite3*))                                                                      \
  X(sqlite3_mutex_enter, void, (sqlite3_mutex*))                                                                       \
  X(sqlite3_mutex_leave, void, (sqlite3_mutex*))

#define KV_SQLITE3_DECLARE(Name, Result, Params) \
  using T##Name = Result(*) Params;              \
  extern T##Name Name;
KV_SQLITE3_ENTRY_POINTS(KV_SQLITE3_DECLARE)
#undef KV_SQLITE3_DECLARE

// Beyond the table above: the connection settings call, which package databases
// need for the engine's defensive mode (every SQLite since 3.26 has it).
using Tsqlite3_db_config = int (*)(sqlite3*, int, ...);
extern Tsqlite3_db_config sqlite3_db_config;

}  // namespace SQLite3

// The SQLite table: "sqlite3" as Debian's soname.
const TkvLibItems& SQLite3Libraries();

// The module's start: loads the SQLite table from Folder (empty = the system's
// library) and keeps the outcome and the error list for CheckForErrors. The first use
// of the module (CheckForErrors, SQLite3Loaded) starts it from the system's library.
bool SQLite3LoadLibraries(const String& Folder);
// The module's end: unloads the table and clears the error list.
void SQLite3UnloadLibraries();
bool SQLite3Loaded();

class TkvSQLite3Dependecies {
 public:
  TkvSQLite3Dependecies() = delete;
  // Raises LibraryLoadException with the module's error list when its load failed.
  static void CheckForErrors();
};

// The text of an SQLite result code ("Unknown DB error (%d)" for codes not listed).
String SQLiteErrorToStr(int32_t Code);
