#include "KV.WordKeys.h"

#include "KV.AdvEditUtils.h"
#include "KV.SQLBase.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

int64_t SelectRowID(TkvSQLBase& DB, const String& Table, const String& Column, const String& Value) {
  return DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM %s WHERE %s=%s LIMIT 1", {Table, Column, QuotedStr(Value)}));
}

}  // namespace

int64_t FindOrInsertRowID(TkvSQLBase& DB, const String& Table, const String& Column, const String& Value) {
  int64_t id = SelectRowID(DB, Table, Column, Value);
  if (id != 0) return id;
  try {
    DB.ExecSQL(SQLFormat(u"INSERT INTO %s (%s) VALUES (%s)", {Table, Column, QuotedStr(Value)}));
  } catch (const ESQLException&) {
    // Another writer may have inserted the same value since the look-up: read it again.
  }
  return SelectRowID(DB, Table, Column, Value);
}

void AddWordKeys(TkvSQLBase& DB, int64_t LinkID, const TStrings& Words) { AddWordKeys(DB, LinkID, Words, String()); }

void AddWordKeys(TkvSQLBase& DB, int64_t LinkID, const TStrings& Words, const String& KeysDB) {
  const String Prefix = KeysDB.empty() ? String() : KeysDB + u".";
  for (int32_t i = 0; i < Words.Count(); ++i) {
    const int64_t wordID = FindOrInsertRowID(DB, Prefix + u"word_list", u"word", Words.Get(i));
    if (wordID == 0) continue;
    DB.ExecSQL(SQLFormat(u"INSERT OR REPLACE INTO %sword_key (link_id, word_list_id, field_flag) VALUES (%d, %d, %d)",
                         {Prefix, LinkID, wordID, WordListFlag(Words, i) & 0xFF}));
  }
}
