#include "KV.WordKeys.h"

#include <memory>
#include <vector>

#include "KV.AdvEditRTF.h"
#include "KV.AdvEditUtils.h"
#include "KV.DataSet.h"
#include "KV.Int64List.h"
#include "KV.SQLBase.h"
#include "KV.SQLiteDB.h"
#include "KV.SearchUtils.h"
#include "KV.Thread.h"
#include "System.Classes.h"
#include "System.SysUtils.h"

namespace {

int64_t SelectRowID(TkvSQLBase& DB, const String& Table, const String& Column, const String& Value) {
  return DB.ExecSQLResultInt(SQLFormat(u"SELECT rowid FROM %s WHERE %s=%s LIMIT 1", {Table, Column, QuotedStr(Value)}));
}

// The statements that store a row's words, prepared once per connection and thread and
// bound per word: the same look-up, insert and look-up again as FindOrInsertRowID, on one
// keys database.
class TWordKeyWriter {
 public:
  TWordKeyWriter(TkvSQLBase& DB, const String& Prefix)
      : FDB(DB),
        FSelectSQL(SQLFormat(u"SELECT rowid FROM %sword_list WHERE word=? LIMIT 1", {Prefix})),
        FInsertSQL(SQLFormat(u"INSERT INTO %sword_list (word) VALUES (?)", {Prefix})),
        FReplaceSQL(SQLFormat(u"INSERT OR REPLACE INTO %sword_key (link_id, word_list_id, field_flag) VALUES (?, ?, ?)",
                              {Prefix})),
        FMergeSQL(
            SQLFormat(u"UPDATE %sword_key SET field_flag=field_flag|? WHERE link_id=? AND word_list_id=?", {Prefix})),
        FAddSQL(SQLFormat(u"INSERT INTO %sword_key (link_id, word_list_id, field_flag) VALUES (?, ?, ?)", {Prefix})) {}

  int64_t WordID(const String& Word) {
    TkvSQLStatement& select = FDB.CachedStatement(FSelectSQL);
    select.BindString(1, Word);
    const int64_t id = select.ExecResultInt();
    if (id != 0) return id;
    TkvSQLStatement& insert = FDB.CachedStatement(FInsertSQL);
    insert.BindString(1, Word);
    try {
      insert.Exec();
    } catch (const ESQLException&) {
      // Another writer may have inserted the same word since the look-up: read it again.
    }
    return select.ExecResultInt();
  }

  // INSERT OR REPLACE of the key.
  void ReplaceKey(int64_t LinkID, int64_t WordID, int64_t Flag) {
    TkvSQLStatement& replace = FDB.CachedStatement(FReplaceSQL);
    Bind3(replace, LinkID, WordID, Flag);
    replace.Exec();
  }

  // A new key with Flag, or Flag OR-ed into the key the row has for the word.
  void MergeKey(int64_t LinkID, int64_t WordID, int64_t Flag) {
    TkvSQLStatement& merge = FDB.CachedStatement(FMergeSQL);
    Bind3(merge, Flag, LinkID, WordID);
    if (merge.Exec() > 0) return;
    TkvSQLStatement& add = FDB.CachedStatement(FAddSQL);
    Bind3(add, LinkID, WordID, Flag);
    add.Exec();
  }

 private:
  static void Bind3(TkvSQLStatement& St, int64_t A, int64_t B, int64_t C) {
    St.BindInt64(1, A);
    St.BindInt64(2, B);
    St.BindInt64(3, C);
  }

  TkvSQLBase& FDB;
  const String FSelectSQL, FInsertSQL, FReplaceSQL, FMergeSQL, FAddSQL;
};

bool Aborted(const TkvThread* Thread) { return Thread != nullptr && Thread->AbortThread(); }

// The dataset field of a word-key record: by its name, else by the part after its first ".".
TkvField* RecordField(TkvDataSet& DataSet, const String& Field) {
  if (TkvField* f = DataSet.FindField(Field)) return f;
  const size_t dot = Field.find(u'.');
  return dot == String::npos ? nullptr : DataSet.FindField(Field.substr(dot + 1));
}

// The condition on w.word for a search word. LIKE folds ASCII case only and compares the
// rest as it is, and both the stored words and the search words are lower-case, so a word
// without a wildcard matches as "w.word=..." and a pure prefix ("gr%") as the range
// "w.word>='gr' AND w.word<'gs'": the same rows, but found through the word's index where
// the LIKE would scan every key. Any other word keeps the LIKE (without an escape
// character: a backslash is an ordinary character).
String WordCondition(const String& Word) {
  const size_t wild = Word.find(u'%');
  if (wild == String::npos) return u"w.word=" + QuotedStr(Word);
  if (wild + 1 == Word.size() && wild > 0) {
    const String prefix = Word.substr(0, wild);
    // The upper bound: the prefix with its last code point raised by one (code-point order
    // is the order of the stored UTF-8).
    size_t at = prefix.size() - 1, len = 1;
    if (at > 0 && prefix[at] >= 0xDC00 && prefix[at] <= 0xDFFF) --at;
    const char32_t last = CodePointAt(prefix, at, len);
    const bool lone = len == 1 && last >= 0xD800 && last <= 0xDFFF;
    if (!lone && last < 0x10FFFF) {
      const char32_t next = last == 0xD7FF ? 0xE000 : last + 1;
      String upper = prefix.substr(0, at);
      if (next < 0x10000) {
        upper.push_back(static_cast<char16_t>(next));
      } else {
        upper.push_back(static_cast<char16_t>(0xD800 + ((next - 0x10000) >> 10)));
        upper.push_back(static_cast<char16_t>(0xDC00 + ((next - 0x10000) & 0x3FF)));
      }
      return u"w.word>=" + QuotedStr(prefix) + u" AND w.word<" + QuotedStr(upper);
    }
  }
  return u"w.word like " + QuotedStr(Word);
}

String FieldAlias(const String& Field) {
  String alias = Field;
  for (char16_t& c : alias)
    if (c == u'.') c = u'_';
  return alias;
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
  if (Words.Count() == 0) return;
  const String Prefix = KeysDB.empty() ? String() : KeysDB + u".";
  TWordKeyWriter writer(DB, Prefix);
  for (int32_t i = 0; i < Words.Count(); ++i) {
    const int64_t wordID = writer.WordID(Words.Get(i));
    if (wordID == 0) continue;
    writer.ReplaceKey(LinkID, wordID, WordListFlag(Words, i) & 0xFF);
  }
}

void UpdateModifiedWordKeys(TkvSQLBase& DB, TkvDataSet& DataSet, const String& KeysAlias, int64_t LinkID,
                            const TkvWordKeyFlags WordKeyFlags[], int32_t High) {
  const String Prefix = DB.SQLDBPrefix(KeysAlias);
  TStringList words(dupIgnore, true, false);
  for (int32_t i = 0; i <= High; ++i) {
    const TkvWordKeyFlags& rec = WordKeyFlags[i];
    TkvField* field = RecordField(DataSet, rec.Field);
    if (!field || !field->Modified()) continue;
    DB.ExecSQL(SQLFormat(u"UPDATE %s.word_key SET field_flag=field_flag-%d WHERE link_id=%d and field_flag&%d=%d;",
                         {Prefix, rec.Flag, LinkID, rec.Flag, rec.Flag}));
    SplitWordsToList(field->AsString(), rec.Flag, words);
  }
  if (words.Count() == 0) return;
  TWordKeyWriter writer(DB, Prefix + u".");
  for (int32_t i = 0; i < words.Count(); ++i) {
    const int64_t wordID = writer.WordID(words.Get(i));
    if (wordID == 0) continue;
    writer.MergeKey(LinkID, wordID, WordListFlag(words, i) & 0xFF);
  }
}

void SearchWordKeys(const TkvThread* Thread, TkvSQLiteDB& DB, const String& Table, const TkvSearchData& Search,
                    int32_t Flags, TkvInt64List& IDs, const TkvWordKeyFlags WordKeyFlags[], int32_t High) {
  if (!Search.SearchList) {
    IDs.Clear();
    return;
  }
  {
    TkvInt64List found;
    for (int32_t i = 0; i < Search.SearchList->Count(); ++i) {
      if (Aborted(Thread)) return;
      // Once nothing is left, no further word can add a row.
      if (IDs.Count() == 0) break;
      DB.ExecSQLWithIntArray(
          SQLFormat(u"SELECT k.link_id FROM word_list w JOIN word_key k ON w.rowid=k.word_list_id WHERE %s AND "
                    u"k.field_flag & %d",
                    {WordCondition(Search.SearchList->Get(i)), Flags}),
          found, false, slaCopy);
      IDs.Assign(found, slaAnd);
    }
  }
  if (IDs.Count() == 0 || !Search.Phrases || Search.Phrases->Count() == 0) return;

  // The fields to read: those of the mask, in table order.
  std::vector<const TkvWordKeyFlags*> records;
  String columns, joins;
  for (int32_t i = 0; i <= High; ++i) {
    const TkvWordKeyFlags& rec = WordKeyFlags[i];
    if ((rec.Flag & Flags) == 0) continue;
    records.push_back(&rec);
    if (!columns.empty()) columns += u",";
    columns += rec.Field + u" AS " + FieldAlias(rec.Field);
    if (!rec.Join.empty()) {
      if (!joins.empty()) joins += u" ";
      joins += rec.Join;
    }
  }
  // Ids judged not matching are dropped in one pass at the end (the list's order kept).
  std::vector<bool> keep(static_cast<size_t>(IDs.Count()), false);
  // One statement for every id, the id bound; one that cannot be prepared matches nothing.
  std::unique_ptr<TkvSQLStatement> query;
  if (!columns.empty()) {
    try {
      query = DB.PrepareStatement(SQLFormat(u"SELECT %s FROM %s %s WHERE %s.rowid=?", {columns, Table, joins, Table}));
    } catch (const ESQLException&) {
    }
  }
  int32_t i = IDs.Count() - 1;
  for (; i >= 0; --i) {
    if (Aborted(Thread)) break;
    if (!query) continue;
    bool match = false;
    try {
      query->BindInt64(1, static_cast<int64_t>(IDs.Items()[i]));
      query->ExecRows([&] {
        // A join may give several rows for one id (one per slide text element).
        for (size_t c = 0; c < records.size() && !match; ++c) {
          const String text = query->ColumnText(static_cast<int32_t>(c));
          match = PhrasesMatchText(Search, records[c]->RTF ? RTFToPlainText(text, false) : text);
        }
      });
    } catch (const ESQLException&) {
      match = false;  // a row whose fields cannot be read does not match
    }
    keep[static_cast<size_t>(i)] = match;
  }
  // After an abort the ids not yet checked stay; the caller discards the list.
  for (int32_t j = i; j >= 0; --j) keep[static_cast<size_t>(j)] = true;
  uint64_t* items = IDs.Items();
  int32_t w = 0;
  for (int32_t j = 0; j < IDs.Count(); ++j)
    if (keep[static_cast<size_t>(j)]) items[w++] = items[j];
  IDs.SetCount(w);
}

bool PhrasesMatchText(const TkvSearchData& Search, const String& Text) {
  return Search.PhrasesExists(LowerCaseSimple(TkvSearchData::TextToPlainPaddedText(Text)), nullptr);
}
