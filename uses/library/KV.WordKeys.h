// The word-key index of a library database: each distinct word once in "word_list", and
// per library row the words it holds with the fields they occur in ("word_key").
#pragma once

#include <cstdint>

#include "System.h"

class TkvSQLBase;
class TStrings;

// The rowid of the row of Table whose Column equals Value; when there is none, a row with
// that value is inserted and its rowid returned; when that insert fails (another writer
// inserted the same unique value in between) the rowid is read again. Value is written
// as an SQL string literal; Table and Column are fixed names of the program.
int64_t FindOrInsertRowID(TkvSQLBase& DB, const String& Table, const String& Column, const String& Value);

// Stores the keys of one row: for each word of Words (lower-case, without duplicates,
// each carrying the OR of its field bits as object value) its word_list id, then
// "INSERT OR REPLACE" of the key with the low 8 bits of the bits. A word without an id is
// skipped. Runs inside the caller's transaction when one is open.
void AddWordKeys(TkvSQLBase& DB, int64_t LinkID, const TStrings& Words);

// The same in the keys database attached as KeysDB ("presentationkeys"), for a connection on
// which several keys databases are open; empty: the tables as the connection finds them.
void AddWordKeys(TkvSQLBase& DB, int64_t LinkID, const TStrings& Words, const String& KeysDB);
